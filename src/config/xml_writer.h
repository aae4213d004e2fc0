#pragma once
// The writer behind the configuration and report files: TinyXML's printer
// (declaration first, four blanks of indentation per level, one element per
// line, every value in an attribute), with one addition: control bytes in a
// value are written as character references, so that every byte from 0x01
// to 0xFF comes back unchanged when the file is read again.
#include <tinyxml2.h>

#include <cstdint>
#include <string>

namespace qw::config {

class XmlWriter : private tinyxml2::XMLPrinter {
 public:
  // Starts the document with its declaration.
  XmlWriter();

  void Open(const char* name) { OpenElement(name); }
  void Close() { CloseElement(); }
  void Attribute(const char* name, const std::string& value);
  void Attribute(const char* name, int64_t value);

  // The whole text written so far.
  const char* Text() const { return CStr(); }
  size_t Size() const { return static_cast<size_t>(CStrSize() - 1); }
  // Writes the text to `path`, replacing the file there.
  bool SaveTo(const std::string& path, bool sync,
              std::string* reason = nullptr) const;
};

// The declaration line every file of ours starts with.
inline constexpr const char* kXmlDeclaration =
    "xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ";

}  // namespace qw::config
