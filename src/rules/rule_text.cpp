/*
 * Turns one property of a file change into the text a rule compares, orders texts byte by byte,
 * and writes the notification mail's body. ObjectText picks the property by code, using
 * FileNameText for names and RuleDateText for the three times.
 */
#include "rules/rule_text.h"

#include <cstring>

namespace qw::rules {

std::string FileNameText(const std::string& path) {
  // Only the last path segment is kept; its stem and its extension (from the last dot) are each
  // cut to 255 bytes, so "/a/b.c.txt" gives "b.c" plus ".txt".
  size_t slash = path.find_last_of('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = last.find_last_of('.');
  std::string name = dot == std::string::npos ? last : last.substr(0, dot);
  std::string extension =
      dot == std::string::npos ? std::string() : last.substr(dot);
  constexpr size_t kMaxPart = 255;
  if (name.size() > kMaxPart) name.resize(kMaxPart);
  if (extension.size() > kMaxPart) extension.resize(kMaxPart);
  return name + extension;
}

std::string RuleDateText(int64_t secondsSince1970) {
  return engine::FormatLocal(secondsSince1970, "%m/%d/%Y");
}

std::optional<std::string> ObjectText(int32_t object,
                                      const engine::CFileChange& change) {
  switch (object) {
    case 0:
      return FileNameText(change.path);
    case 1:
      return std::to_string(change.size);
    case 2:
      return change.owner;
    case 3:
      return RuleDateText(change.creationTime);
    case 4:
      return RuleDateText(change.lastAccessTime);
    case 5:
      return RuleDateText(change.lastWriteTime);
    case 6:
      return change.ExtensionNoDot();
    default:
      // An unknown code yields no value, which Evaluate logs as an unknown object.
      return std::nullopt;
  }
}

int CompareBytes(const std::string& a, const std::string& b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  if (common) {
    // memcmp compares unsigned bytes, not locale order; on an equal common part the shorter text
    // sorts first, so "10" < "100" and "9" > "10".
    if (int order = std::memcmp(a.data(), b.data(), common)) return order;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string NotificationBody(const std::string& date, const std::string& time,
                             const engine::CFileChange& change) {
  std::string body;
  body.reserve(160 + change.path.size());
  body += "Dear\n";
  body += "This is email notification from the Quellwatch.\n";
  body += "The blow event has occured:\n";
  body += "\tEvent Date:" + date + "\n";
  body += "\tEvent Time:" + time + "\n";
  body += "\tFile Path:" + change.path + "\n";
  body += "\tOperation:";
  body += engine::ChangeTypeWord(change.type);
  body += "\n";
  return body;
}

}  // namespace qw::rules
