/*
 * Builds and compares records of file-system changes. It turns a change type into its word and
 * formats a seconds count as local date or time text. Each record built with the full constructor
 * is stamped with the clock's local date and time. IsSameChange compares every field except owner
 * and extension.
 */
#include "engine/file_change.h"

#include <ctime>

namespace qw::engine {

const char* ChangeTypeWord(ChangeType type) {
  switch (type) {
    case ChangeType::kCreated:
      return "Created";
    case ChangeType::kRemoved:
      return "Removed";
    case ChangeType::kModified:
      return "Modified";
    case ChangeType::kRenamed:
      return "Renamed";
    case ChangeType::kRenameto:
      return "Renameto";
    default:
      return "";
  }
}

std::string FormatLocal(int64_t seconds, const char* format) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // localtime_r fails for an instant it cannot convert, and the answer is then empty rather than
  // text built from the zeroed tm.
  if (!localtime_r(&t, &tm)) return {};
  char text[128];
  // strftime returns 0 when the text and its terminator would not fit in 128 bytes, so an overlong
  // result comes back empty.
  size_t n = std::strftime(text, sizeof text, format, &tm);
  return std::string(text, n);
}

std::string LocalDateText(int64_t secondsSince1970) {
  return FormatLocal(secondsSince1970, "%Y/%m/%d");
}

std::string LocalTimeText(int64_t secondsSince1970) {
  return FormatLocal(secondsSince1970, "%H:%M:%S");
}

CFileChange::CFileChange(ChangeType type_, std::string path_,
                         uint32_t attributes_, uint64_t size_,
                         std::string owner_, std::string extension_,
                         int64_t creationTime_, int64_t lastAccessTime_,
                         int64_t lastWriteTime_)
    : type(type_),
      path(std::move(path_)),
      attributes(attributes_),
      size(size_),
      creationTime(creationTime_),
      lastAccessTime(lastAccessTime_),
      lastWriteTime(lastWriteTime_),
      owner(std::move(owner_)),
      extension(std::move(extension_)) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[16];
  date.assign(text, std::strftime(text, sizeof text, "%Y/%m/%d", &tm));
  time.assign(text, std::strftime(text, sizeof text, "%H:%M:%S", &tm));
}

std::string CFileChange::ExtensionNoDot() const {
  return extension.empty() ? std::string() : extension.substr(1);
}

int CFileChange::SizeBand() const {
  if (size == 0) return 0;
  // Bounds are inclusive: exactly 102400 bytes is band 1, and 102401 bytes is band 2.
  if (size <= 102400ULL) return 1;
  if (size <= 10485760ULL) return 2;
  if (size <= 1073741824ULL) return 3;
  return 4;
}

bool IsSameChange(const CFileChange& a, const CFileChange& b) {
  // Date and time are text with one-second resolution, so two otherwise equal changes recorded in
  // different seconds differ.
  return a.type == b.type && a.attributes == b.attributes && a.size == b.size &&
         a.creationTime == b.creationTime &&
         a.lastAccessTime == b.lastAccessTime &&
         a.lastWriteTime == b.lastWriteTime && a.path == b.path &&
         a.date == b.date && a.time == b.time;
}

}  // namespace qw::engine
