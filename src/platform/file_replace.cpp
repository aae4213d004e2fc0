#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/errno_text.h"
#include "platform/fd_io.h"
#include "platform/unique_fd.h"

namespace qw::platform {

namespace {

// The most links one save follows, as many as the kernel follows in one
// path.
constexpr int kMaxLinks = 40;

// Opens a folder for looking names up in it, not for reading it.
int OpenFolder(int at, const char* name) {
  UniqueFd fd(openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return -1;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fd.reset();
    errno = ENOTDIR;
    return -1;
  }
  return fd.release();
}

// The rule of protected links: a link that sits in a folder everybody may
// write to and that keeps its entries (sticky) is followed only when it
// belongs to the one following it or to the folder's owner. Anybody can
// plant a link there, naming a file of the follower's.
bool MayFollow(const struct stat& link, const struct stat& folder, uid_t uid) {
  bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link.st_uid == uid || link.st_uid == folder.st_uid;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Pushes the names of `path` onto `names`, the first name last, so that
// popping gives them in order. A path ending in "/" names a folder: a "."
// after it says so.
void PushNames(const std::string& path, std::vector<std::string>& names) {
  std::vector<std::string> ordered;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) ordered.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (!path.empty() && path.back() == '/') ordered.push_back(".");
  names.insert(names.end(), ordered.rbegin(), ordered.rend());
}

// Where a save writes: the folder that holds the file, and its name there.
struct Destination {
  UniqueFd folder;
  std::string name;
  bool exists = false;
  struct stat st {};  // the file as it is, when it exists
};

// Looks `path` up one name at a time as the kernel does, following links
// only where MayFollow allows it, so that the destination is the file that
// the path names. False with errno set when the path leads nowhere; EACCES
// and the refusal in `reason` for a link that is not followed.
bool Resolve(const std::string& path, Destination& out, std::string& reason) {
  std::vector<std::string> names;
  PushNames(path, names);
  const bool absolute = path[0] == '/';
  UniqueFd folder(OpenFolder(AT_FDCWD, absolute ? "/" : "."));
  std::string shown = absolute ? "/" : "";  // the folder, for messages
  int links = 0;
  while (folder.get() >= 0 && !names.empty()) {
    std::string name = std::move(names.back());
    names.pop_back();
    const bool last = names.empty();
    if (name == "." && !last) continue;
    if (name == ".." && !last) {
      folder.reset(OpenFolder(folder.get(), ".."));
      shown = Join(shown, name);
      continue;
    }
    struct stat st {};
    if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return false;
      out.folder.reset(dup(folder.get()));
      out.name = name;
      out.exists = false;
      return out.folder.get() >= 0;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat holder {};
      if (fstat(folder.get(), &holder) != 0) return false;
      if (!MayFollow(st, holder, geteuid())) {
        reason = "refusing to follow the symbolic link " + Join(shown, name) +
                 ": it belongs to another user and sits in a shared folder";
        errno = EACCES;
        return false;
      }
      if (++links > kMaxLinks) {
        errno = ELOOP;
        return false;
      }
      char text[PATH_MAX];
      ssize_t n = readlinkat(folder.get(), name.c_str(), text, sizeof text);
      if (n < 0) return false;
      if (n == 0 || n >= static_cast<ssize_t>(sizeof text)) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
      }
      std::string target(text, static_cast<size_t>(n));
      if (target[0] == '/') {
        folder.reset(OpenFolder(AT_FDCWD, "/"));
        shown = "/";
      }
      PushNames(target, names);
      continue;
    }
    if (last) {
      if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
      }
      out.folder.reset(dup(folder.get()));
      out.name = name;
      out.exists = true;
      out.st = st;
      return out.folder.get() >= 0;
    }
    folder.reset(OpenFolder(folder.get(), name.c_str()));
    shown = Join(shown, name);
  }
  if (folder.get() < 0) return false;
  errno = EISDIR;  // the path named the folder it started from
  return false;
}

// The name of a temporary file for saving `name`:
// "<name>.tmp<process id>-<number>-<time>".
std::string TemporaryName(const std::string& name, unsigned number) {
  return name + ".tmp" + std::to_string(getpid()) + "-" +
         std::to_string(number) + "-" +
         std::to_string(static_cast<unsigned>(std::time(nullptr)));
}

// Reads a run of digits at `p`; false when there is none.
bool Digits(const char*& p, long long& value) {
  const char* start = p;
  value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value > (LLONG_MAX - 9) / 10) return false;
    value = value * 10 + (*p++ - '0');
  }
  return p > start;
}

// True when `entry` is a name that TemporaryName gives for `name`; `pid` is
// the process that made it.
bool IsTemporaryOf(const char* entry, const std::string& name, pid_t& pid) {
  const std::string prefix = name + ".tmp";
  if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return false;
  const char* p = entry + prefix.size();
  long long id = 0, number = 0, time = 0;
  if (!Digits(p, id) || *p++ != '-' || !Digits(p, number) || *p++ != '-' ||
      !Digits(p, time) || *p != '\0')
    return false;
  if (id <= 0 || id > INT_MAX) return false;
  pid = static_cast<pid_t>(id);
  return true;
}

// True when process `pid` may still be saving: it exists, or it is this
// process, whose other threads may be saving the same file right now.
bool MayBeSaving(pid_t pid) {
  if (pid == getpid()) return true;
  return kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes the temporary files that saves of `name` killed before they were
// done left in `folder`: regular files of exactly that name shape whose
// process is gone, belonging to this user or to `owner` (the owner of the
// saved file, who gets the temporaries of saves over it). Never follows a
// link; what cannot be removed stays.
void RemoveDeadTemporaries(int folder, const std::string& name, uid_t owner) {
  const int error = errno;
  int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) close(listing);
    errno = error;
    return;
  }
  std::vector<std::string> dead;
  while (const dirent* entry = readdir(dir)) {
    pid_t pid = 0;
    if (IsTemporaryOf(entry->d_name, name, pid) && !MayBeSaving(pid))
      dead.push_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& entry : dead) {
    struct stat st {};
    if (fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == owner))
      unlinkat(folder, entry.c_str(), 0);
  }
  errno = error;
}

// Opens a new file in `folder` under a temporary name for saving `name`;
// the process umask applies to its mode.
int OpenTemporary(int folder, const std::string& name, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(name, counter++);
    int fd = openat(folder, temp.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool Replace(const std::string& path, const char* data, size_t size, bool sync,
             std::string& reason) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  Destination to;
  if (!Resolve(path, to, reason)) return false;
  const int folder = to.folder.get();
  RemoveDeadTemporaries(folder, to.name, to.exists ? to.st.st_uid : geteuid());
  std::string temp;
  int fd = OpenTemporary(folder, to.name, temp);
  if (fd < 0) return false;
  bool ok = true;
  if (to.exists) {
    ok = fchmod(fd, to.st.st_mode & 07777) == 0;
    if (ok && fchown(fd, to.st.st_uid, to.st.st_gid) != 0) {
      // Not allowed to give it away: it stays ours, with the old mode.
    }
  }
  ok = ok && WriteAll(fd, data, size) && (!sync || fsync(fd) == 0);
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && renameat(folder, temp.c_str(), folder, to.name.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlinkat(folder, temp.c_str(), 0);
    errno = error;
  }
  return ok;
}

}  // namespace

bool ReplaceFileContent(const std::string& path, const char* data, size_t size,
                        bool sync, std::string* reason) {
  std::string why;
  if (Replace(path, data, size, sync, why)) return true;
  const int error = errno;
  if (reason)
    *reason = why.empty() ? ErrnoText("cannot save " + path, error) : why;
  errno = error;
  return false;
}

}  // namespace qw::platform
