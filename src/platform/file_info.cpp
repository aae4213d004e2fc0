/*
 * Fills FileInfo from statx on the entry itself, mapping mode and name to attribute bits, and
 * resolves a user id to its account name through getpwuid_r.
 */
#include "platform/file_info.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qw::platform {

namespace {

uint32_t AttributesOf(const std::string& path, uint32_t mode) {
  uint32_t attributes = 0;
  if (S_ISDIR(mode)) attributes |= kAttributeDirectory;
  if (S_ISLNK(mode)) attributes |= kAttributeReparsePoint;
  if (!(mode & S_IWUSR)) attributes |= kAttributeReadOnly;
  size_t slash = path.find_last_of('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  // A leading '.' in the last component marks the entry hidden; a path ending in '/' has start at
  // its end and is not hidden.
  if (start < path.size() && path[start] == '.') attributes |= kAttributeHidden;
  // A writable regular file sets no bit and gets kAttributeNormal alone.
  return attributes ? attributes : kAttributeNormal;
}

}  // namespace

bool StatEntry(const std::string& path, FileInfo& info) {
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
            STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return false;
  info.attributes = AttributesOf(path, sx.stx_mode);
  info.size = sx.stx_size;
  info.birthTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : 0;
  info.accessTime = sx.stx_atime.tv_sec;
  info.writeTime = sx.stx_mtime.tv_sec;
  info.changeTime = sx.stx_ctime.tv_sec;
  info.uid = sx.stx_uid;
  return true;
}

bool AccountName(uint32_t uid, std::string& name, int& error) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 1024);
  int rc;
  // ERANGE doubles the buffer (1024, 2048, ...) until it reaches 1 MiB; an ERANGE after that is
  // reported as the error.
  while ((rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) ==
             ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (rc != 0 || !found) {
    // No match gives rc 0 with found null, which is reported as ENOENT.
    error = rc != 0 ? rc : ENOENT;
    return false;
  }
  name = found->pw_name;
  return true;
}

}  // namespace qw::platform
