#include "config/xml_scanner.h"

#include <cstring>

namespace qw::config {

namespace {

// The tree parser's character classes: bytes of 128 and above are never
// blanks and always name characters.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsNameStart(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 128 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
         u == ':' || u == '_';
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// The parser gives up on an element that opens at this depth of nesting.
constexpr size_t kMaxOpenElements = 99;
// Attribute names kept for the duplicate test; a tag with more is read
// again from its start instead.
constexpr size_t kKeptAttributeNames = 32;

// Calls `take(name, value)` for each attribute of an already checked
// attribute text, in order, until it answers false.
template <typename Take>
void EachAttribute(std::string_view text, Take take) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (;;) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end || !IsNameStart(*p)) return;
    const char* name = p;
    while (p < end && IsNameChar(*p)) ++p;
    std::string_view attributeName(name, static_cast<size_t>(p - name));
    while (p < end && *p != '\'' && *p != '"') ++p;  // blanks and "="
    if (p == end) return;
    const char quote = *p++;
    const char* value = p;
    while (p < end && *p != quote) ++p;
    if (!take(attributeName,
              std::string_view(value, static_cast<size_t>(p - value))))
      return;
    if (p < end) ++p;
  }
}

}  // namespace

bool XmlTag::RawAttribute(std::string_view attributeName,
                          std::string_view& value) const {
  bool found = false;
  EachAttribute(attributes, [&](std::string_view name, std::string_view raw) {
    if (name != attributeName) return true;
    value = raw;
    found = true;
    return false;
  });
  return found;
}

XmlScanner::XmlScanner(const char* text, size_t size)
    : m_text(text), m_end(text), m_p(text) {
  const void* nul = size ? std::memchr(text, '\0', size) : nullptr;
  m_end = nul ? static_cast<const char*>(nul) : text + size;
  // Blanks, then an optional byte order mark; nothing else is empty.
  m_p = SkipSpace(m_p);
  if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) m_p += 3;
  if (m_p == m_end) Fail();
}

const char* XmlScanner::SkipSpace(const char* at) const {
  while (at < m_end && IsBlank(*at)) ++at;
  return at;
}

bool XmlScanner::StartsWith(const char* at, std::string_view pattern) const {
  return static_cast<size_t>(m_end - at) >= pattern.size() &&
         std::memcmp(at, pattern.data(), pattern.size()) == 0;
}

const char* XmlScanner::Find(const char* from, std::string_view pattern) const {
  if (from >= m_end) return nullptr;
  const void* hit = memmem(from, static_cast<size_t>(m_end - from),
                           pattern.data(), pattern.size());
  return static_cast<const char*>(hit);
}

XmlScanner::Event XmlScanner::Fail() {
  m_over = true;
  m_result = Event::kError;
  return m_result;
}

XmlScanner::Event XmlScanner::Finish() {
  m_over = true;
  m_result = Event::kEnd;
  return m_result;
}

XmlScanner::Event XmlScanner::Next() {
  while (!m_over) {
    const char* p = SkipSpace(m_p);
    if (p == m_end)  // an element still open is never closed
      return m_open.empty() ? Finish() : Fail();
    if (StartsWith(p, "<?")) {
      // Declarations: only at the top, before any other node.
      const char* close = Find(p + 2, "?>");
      if (!close || !m_open.empty() || m_topHasContent) return Fail();
      m_p = close + 2;
    } else if (StartsWith(p, "<!--")) {
      const char* close = Find(p + 4, "-->");
      if (!close) return Fail();
      m_p = close + 3;
      if (m_open.empty()) m_topHasContent = true;
    } else if (StartsWith(p, "<![CDATA[")) {
      const char* close = Find(p + 9, "]]>");
      if (!close) return Fail();
      m_p = close + 3;
      if (m_open.empty()) m_topHasContent = true;
    } else if (StartsWith(p, "<!")) {
      const char* close = Find(p + 2, ">");
      if (!close) return Fail();
      m_p = close + 1;
      if (m_open.empty()) m_topHasContent = true;
    } else if (*p == '<') {
      return ReadTag(p);
    } else {
      // Text runs up to the next "<", which must not end the document.
      const char* open = Find(p, "<");
      if (!open || open + 1 == m_end) return Fail();
      m_p = open;
      if (m_open.empty()) m_topHasContent = true;
    }
  }
  return m_result;
}

XmlScanner::Event XmlScanner::ReadTag(const char* open) {
  const char* p = SkipSpace(open + 1);
  bool closing = false;
  if (At(p) == '/') {
    closing = true;
    ++p;
  }
  if (!IsNameStart(At(p))) return Fail();
  const char* name = p;
  while (IsNameChar(At(p))) ++p;
  const std::string_view tagName(name, static_cast<size_t>(p - name));
  const char* attributes = p;
  m_attributeNames.clear();
  bool hasContent;
  for (;;) {
    p = SkipSpace(p);
    const char c = At(p);
    if (IsNameStart(c)) {
      const char* attribute = p;
      while (IsNameChar(At(p))) ++p;
      const std::string_view attributeName(attribute,
                                           static_cast<size_t>(p - attribute));
      if (p == m_end) return Fail();
      p = SkipSpace(p);
      if (At(p) != '=') return Fail();
      p = SkipSpace(p + 1);
      const char quote = At(p);
      if (quote != '"' && quote != '\'') return Fail();
      const void* close =
          std::memchr(p + 1, quote, static_cast<size_t>(m_end - (p + 1)));
      if (!close || DuplicateAttribute(attributes, attribute, attributeName))
        return Fail();
      p = static_cast<const char*>(close) + 1;
    } else if (c == '>') {
      hasContent = true;
      break;
    } else if (c == '/' && At(p + 1) == '>') {
      // Also for "</name/>": the parser takes that for an empty element.
      closing = false;
      hasContent = false;
      break;
    } else {
      return Fail();
    }
  }
  m_tag.name = tagName;
  m_tag.offset = static_cast<size_t>(open - m_text);
  m_tag.attributes =
      std::string_view(attributes, static_cast<size_t>(p - attributes));
  m_tag.hasContent = hasContent;
  m_p = p + (hasContent ? 1 : 2);

  if (closing) {
    // An end tag at the top ends the document there: the parser reads
    // nothing after it.
    if (m_open.empty()) return Finish();
    if (m_open.back() != tagName) return Fail();
    m_tag.level = static_cast<int>(m_open.size());
    m_open.pop_back();
    if (m_open.empty()) m_topHasContent = true;
    return Event::kEndTag;
  }
  m_tag.level = static_cast<int>(m_open.size()) + 1;
  if (!hasContent) {
    if (m_open.empty()) m_topHasContent = true;
    return Event::kStartTag;
  }
  if (m_p == m_end) return Fail();
  m_open.push_back(tagName);
  if (m_open.size() >= kMaxOpenElements) return Fail();
  return Event::kStartTag;
}

bool XmlScanner::DuplicateAttribute(const char* begin, const char* end,
                                    std::string_view name) {
  if (m_attributeNames.size() < kKeptAttributeNames) {
    for (std::string_view earlier : m_attributeNames)
      if (earlier == name) return true;
    m_attributeNames.push_back(name);
    return false;
  }
  bool duplicate = false;
  EachAttribute(std::string_view(begin, static_cast<size_t>(end - begin)),
                [&](std::string_view earlier, std::string_view) {
                  duplicate = earlier == name;
                  return !duplicate;
                });
  return duplicate;
}

}  // namespace qw::config
