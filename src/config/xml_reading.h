#pragma once
// Reading values out of a parsed configuration or report file.
#include <tinyxml2.h>

#include <cstdint>
#include <string>

namespace qw::config {

// A decimal number read the way atoi reads one: leading blanks skipped, an
// optional sign, digits up to the first other byte; no digits give 0. A
// number beyond the 32-bit range gives the nearest limit.
int32_t ReadDecimal(const char* text);

// The same number fed one byte at a time, for texts that are not held
// whole.
class DecimalReader {
 public:
  // Takes the next byte; false once the number is complete (the byte is
  // not part of it), after which further bytes are ignored.
  bool Feed(char c);
  int32_t Value() const {
    return static_cast<int32_t>(m_negative ? -m_value : m_value);
  }

 private:
  enum class Stage { kBlanks, kDigits, kDone };
  Stage m_stage = Stage::kBlanks;
  bool m_negative = false;
  int64_t m_value = 0;
};

// The first child element of that name, or null.
inline const tinyxml2::XMLElement* Child(const tinyxml2::XMLNode* parent,
                                         const char* name) {
  return parent ? parent->FirstChildElement(name) : nullptr;
}

// The attribute's value; empty when the element or the attribute is missing.
inline std::string TextOf(const tinyxml2::XMLElement* element,
                          const char* attribute) {
  const char* value = element ? element->Attribute(attribute) : nullptr;
  return value ? std::string(value) : std::string();
}

// The "Value" of the named child of `parent`; null when either is missing.
inline const char* ValueOf(const tinyxml2::XMLNode* parent, const char* name) {
  const tinyxml2::XMLElement* element = Child(parent, name);
  return element ? element->Attribute("Value") : nullptr;
}

}  // namespace qw::config

namespace qw::config {

enum class XmlFileResult {
  kLoaded,
  kMissing,  // no such file
  kEmpty,    // a file of no bytes
  kUnreadable,
  kNotWellFormed
};

// Reads a whole file into `text` (kLoaded: read, not yet parsed). A file
// that is not a regular file or is larger than `maxSize` bytes is
// unreadable; one that shrinks meanwhile gives what could be read.
XmlFileResult ReadXmlFile(const std::string& path, std::string& text,
                          size_t maxSize);

// Reads and parses a whole file, as ReadXmlFile reads it.
XmlFileResult LoadXmlFile(const std::string& path,
                          tinyxml2::XMLDocument& document, size_t maxSize);

}  // namespace qw::config
