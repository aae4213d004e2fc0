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

// Reads and parses a whole file. A file that is not a regular file or is
// larger than `maxSize` bytes is unreadable.
XmlFileResult LoadXmlFile(const std::string& path,
                          tinyxml2::XMLDocument& document, size_t maxSize);

}  // namespace qw::config
