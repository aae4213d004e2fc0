#pragma once
// Walks an XML text start tag by start tag without building a tree, and
// judges it exactly as tinyxml2's document parser does: the same texts are
// well-formed, and the elements it meets are the ones that parser puts in
// its tree, at the same places. Holds no more than the chain of open
// elements (at most 98), so a text of any size is walked in bounded memory.
#include <cstddef>
#include <string_view>
#include <vector>

namespace qw::config {

// One element as the scanner meets it: its start tag, or its end.
struct XmlTag {
  std::string_view name;
  // 1 for an element at the top of the document, 2 for its children...
  int level = 0;
  // A start tag written as <name ...>, whose element ends at a later end
  // tag; false for <name .../>.
  bool hasContent = false;
  // Where the tag begins (its "<") in the text.
  size_t offset = 0;
  // The text of its attributes (after the name, before ">" or "/>").
  std::string_view attributes;

  // The raw value of the named attribute, between its quotes, entities
  // and line ends as written; false when the tag has none.
  bool RawAttribute(std::string_view attributeName,
                    std::string_view& value) const;
};

// A copy of a scanner walks on from where the original stands.
class XmlScanner {
 public:
  enum class Event {
    kStartTag,  // Tag() is an element's start tag
    kEndTag,    // the element at Tag().level has ended (only elements
                // with content end this way)
    kEnd,       // the document is over and well-formed (Next repeats it)
    kError      // the text is not well-formed (Next repeats it)
  };

  // `text` of `size` bytes, which must outlive the scanner. As for the tree
  // parser, the text ends at its first NUL byte.
  XmlScanner(const char* text, size_t size);

  // Steps to the next start or end of an element.
  Event Next();
  // The element of the last kStartTag or kEndTag.
  const XmlTag& Tag() const { return m_tag; }
  // Bytes of the text walked so far.
  size_t Offset() const { return static_cast<size_t>(m_p - m_text); }

 private:
  Event Fail();
  Event Finish();
  Event ReadTag(const char* open);
  bool DuplicateAttribute(const char* begin, const char* end,
                          std::string_view name);
  // Where `pattern` next occurs from `from`, or null.
  const char* Find(const char* from, std::string_view pattern) const;
  bool StartsWith(const char* at, std::string_view pattern) const;
  char At(const char* at) const { return at < m_end ? *at : '\0'; }
  const char* SkipSpace(const char* at) const;

  const char* m_text;
  const char* m_end;
  const char* m_p;
  std::vector<std::string_view> m_open;  // names of the open elements
  // Names of the attributes of the tag being read, while few enough.
  std::vector<std::string_view> m_attributeNames;
  // The document already holds a node other than a declaration.
  bool m_topHasContent = false;
  bool m_over = false;
  Event m_result = Event::kEnd;
  XmlTag m_tag;
};

}  // namespace qw::config
