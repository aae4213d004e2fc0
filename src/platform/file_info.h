#pragma once
// Facts about one directory entry, without following a final symbolic link.
#include <cstdint>
#include <string>

namespace qw::platform {

// Attribute bits, with the values other systems give them.
enum : uint32_t {
  kAttributeReadOnly = 0x1,
  kAttributeHidden = 0x2,
  kAttributeDirectory = 0x10,
  kAttributeNormal = 0x80,
  kAttributeReparsePoint = 0x400,
};

struct FileInfo {
  uint32_t attributes = 0;
  uint64_t size = 0;
  int64_t birthTime = 0;  // 0 where the file system keeps none
  int64_t accessTime = 0;
  int64_t writeTime = 0;
  int64_t changeTime = 0;
  uint32_t uid = 0;
};

// False (errno set) when the entry cannot be found.
bool StatEntry(const std::string& path, FileInfo& info);

// The account name of a user id. False when the id maps to no account;
// `error` is then the lookup's error number (ENOENT when there is none).
bool AccountName(uint32_t uid, std::string& name, int& error);

}  // namespace qw::platform
