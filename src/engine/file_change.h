#pragma once
// One recorded file-system change.
#include <cstdint>
#include <optional>
#include <string>

namespace qw::engine {

enum class ChangeType : int32_t {
  kCreated = 1,
  kRemoved = 2,
  kModified = 3,
  kRenamed = 4,   // the old name of a rename
  kRenameto = 5,  // the new name of a rename
};

// The number of a change type in reports and notification entries.
constexpr int32_t ToInt(ChangeType type) { return static_cast<int32_t>(type); }
// The change type a number stands for; none for a number outside 1 to 5.
constexpr std::optional<ChangeType> ChangeTypeFromInt(int64_t value) {
  if (value < ToInt(ChangeType::kCreated) ||
      value > ToInt(ChangeType::kRenameto))
    return std::nullopt;
  return static_cast<ChangeType>(value);
}

// "Created", "Removed", "Modified", "Renamed", "Renameto"; empty for any
// other value.
const char* ChangeTypeWord(ChangeType type);

struct CFileChange {
  ChangeType type{};  // 0 until a change is stored in it
  std::string path;
  uint32_t attributes = 0;
  uint64_t size = 0;
  int64_t creationTime = 0;  // seconds since 1970-01-01 00:00 UTC
  int64_t lastAccessTime = 0;
  int64_t lastWriteTime = 0;
  std::string owner;
  std::string extension;  // with its leading dot, or empty
  std::string date;       // local "%Y/%m/%d" when the record was built
  std::string time;       // local "%H:%M:%S" when the record was built

  CFileChange() = default;
  // Takes the date and time from the clock.
  CFileChange(ChangeType type, std::string path, uint32_t attributes,
              uint64_t size, std::string owner, std::string extension,
              int64_t creationTime, int64_t lastAccessTime,
              int64_t lastWriteTime);

  // The extension without its first character.
  std::string ExtensionNoDot() const;
  // 0: empty; 1: up to 100 KiB; 2: up to 10 MiB; 3: up to 1 GiB; 4: above.
  int SizeBand() const;
};

// Same type, path, attributes, size, three times, date and time.
bool IsSameChange(const CFileChange& a, const CFileChange& b);

// The given instant in local time, formatted by strftime (at most 127
// characters); empty when it cannot be converted.
std::string FormatLocal(int64_t secondsSince1970, const char* format);

// Local date "%Y/%m/%d" and time "%H:%M:%S" of the given instant.
std::string LocalDateText(int64_t secondsSince1970);
std::string LocalTimeText(int64_t secondsSince1970);

}  // namespace qw::engine
