#include "config/xml_value.h"

#include "config/xml_reading.h"

namespace qw::config {

namespace {

struct NamedEntity {
  std::string_view name;
  char value;
};
// In the order the parser tries them.
constexpr NamedEntity kNamedEntities[] = {
    {"quot", '"'}, {"amp", '&'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}};

// The parser's UTF-8 form of a code point: nothing beyond U+1FFFFF.
size_t EncodeUtf8(unsigned long code, char* out) {
  static constexpr unsigned char kFirstByteMark[] = {0x00, 0x00, 0xC0, 0xE0,
                                                     0xF0};
  size_t length = code < 0x80       ? 1
                  : code < 0x800    ? 2
                  : code < 0x10000  ? 3
                  : code < 0x200000 ? 4
                                    : 0;
  for (size_t i = length; i > 1; --i) {
    out[i - 1] = static_cast<char>((code | 0x80) & 0xBF);
    code >>= 6;
  }
  if (length) out[0] = static_cast<char>(code | kFirstByteMark[length]);
  return length;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool XmlValueReader::CharacterReference() {
  const size_t at = m_read;  // the "&" of "&#"
  m_pendingSize = m_pendingNext = 0;
  if (At(at + 2) == '\0') {  // "&#" ends the value: the "&" is dropped
    m_read = at + 1;
    return true;
  }
  // The digits are read backwards from the ";" to the nearest "x" or "#",
  // in the parser's own (wrapping) arithmetic.
  const bool hex = At(at + 2) == 'x';
  if (hex && At(at + 3) == '\0') return false;
  const size_t semicolon = m_raw.find(';', at + (hex ? 3 : 2));
  if (semicolon == std::string_view::npos) return false;
  const unsigned base = hex ? 16 : 10;
  const char stop = hex ? 'x' : '#';
  unsigned long code = 0;
  unsigned mult = 1;
  for (size_t i = semicolon - 1; m_raw[i] != stop; --i) {
    int digit =
        hex ? HexDigit(m_raw[i])
            : (m_raw[i] >= '0' && m_raw[i] <= '9' ? m_raw[i] - '0' : -1);
    if (digit < 0) return false;
    code += mult * static_cast<unsigned>(digit);
    mult *= base;
  }
  m_pendingSize = EncodeUtf8(code, m_pending);
  m_read = semicolon + 1;
  return true;
}

bool XmlValueReader::Next(char& c) {
  for (;;) {
    if (m_pendingNext < m_pendingSize) {
      c = m_pending[m_pendingNext++];
      ++m_written;
      return true;
    }
    if (m_read >= m_raw.size()) return false;
    const char raw = m_raw[m_read];
    if (raw == '\r' || raw == '\n') {
      // CR LF, LF CR, CR and LF each become one LF.
      const char other = raw == '\r' ? '\n' : '\r';
      m_read += At(m_read + 1) == other ? 2 : 1;
      c = '\n';
    } else if (raw == '&' && At(m_read + 1) == '#') {
      if (CharacterReference()) continue;
      c = '&';
      ++m_read;
    } else if (raw == '&') {
      const std::string_view rest = m_raw.substr(m_read + 1);
      const NamedEntity* found = nullptr;
      for (const NamedEntity& entity : kNamedEntities)
        if (rest.size() > entity.name.size() &&
            rest.substr(0, entity.name.size()) == entity.name &&
            rest[entity.name.size()] == ';') {
          found = &entity;
          break;
        }
      if (found) {
        c = found->value;
        m_read += found->name.size() + 2;
      } else {
        // The parser decodes in place and skips this byte without writing
        // it: what it hands out there is the raw byte at the write place.
        c = m_raw[m_written];
        ++m_read;
      }
    } else {
      c = raw;
      ++m_read;
    }
    ++m_written;
    return true;
  }
}

std::string XmlValueText(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  XmlValueReader reader(raw);
  char c;
  while (reader.Next(c) && c != '\0') text.push_back(c);
  return text;
}

int32_t XmlValueDecimal(std::string_view raw) {
  DecimalReader number;
  XmlValueReader reader(raw);
  char c;
  while (reader.Next(c) && c != '\0' && number.Feed(c)) {
  }
  return number.Value();
}

}  // namespace qw::config
