#pragma once
// Attribute values as tinyxml2 hands them out, decoded from their raw text
// (see XmlTag::RawAttribute) byte for byte as that parser does: line ends
// normalised to LF, the five named entities and character references
// replaced, and its oddities kept (a reference beyond U+1FFFFF vanishes, a
// "&" that starts no known entity may come out as another byte of the
// value, the value ends at the first NUL a reference makes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qw::config {

class XmlValueReader {
 public:
  explicit XmlValueReader(std::string_view raw) : m_raw(raw) {}
  // The next byte of the decoded value (a NUL included); false at its end.
  bool Next(char& c);

 private:
  char At(size_t i) const { return i < m_raw.size() ? m_raw[i] : '\0'; }
  // Decodes the reference "&#..." at m_read into m_pending; false when it
  // is not one (the "&" is then taken as it is).
  bool CharacterReference();

  std::string_view m_raw;
  size_t m_read = 0;     // next raw byte to decode
  size_t m_written = 0;  // decoded bytes handed out
  char m_pending[4] = {};
  size_t m_pendingSize = 0;
  size_t m_pendingNext = 0;
};

// The decoded value as the parser's text: up to its first NUL.
std::string XmlValueText(std::string_view raw);
// The decoded value read as ReadDecimal reads a text, without holding it.
int32_t XmlValueDecimal(std::string_view raw);

}  // namespace qw::config
