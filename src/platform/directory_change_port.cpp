#include "platform/directory_change_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qw::platform {

namespace {

// Always watched: what keeps the set of watches in step with the tree.
constexpr uint32_t kTreeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                               IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kAttributeFilter =
    kNotifyAttributes | kNotifyCreation | kNotifySecurity;
constexpr uint32_t kWriteFilter = kNotifySize | kNotifyLastWrite;

// How long a rename's second half may lag behind its first half.
constexpr int kMovePartnerWaitMs = 5;
// Bytes read from the kernel in one go before the queue is translated.
constexpr size_t kMaxRawBacklog = 4u << 20;

uint32_t KernelMaskFor(uint32_t filter) {
  uint32_t mask = kTreeMask;
  if (filter & kAttributeFilter) mask |= IN_ATTRIB;
  if (filter & kWriteFilter) mask |= IN_MODIFY;
  if (filter & kNotifyLastAccess) mask |= IN_ACCESS;
  return mask;
}

uint32_t NameFilterFor(bool isDir) {
  return isDir ? kNotifyDirName : kNotifyFileName;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

bool IsUnder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path[folder.size()] == '/' &&
         path.compare(0, folder.size(), folder) == 0;
}

// A path made fit for a one-line message.
std::string Printable(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

struct RawHeader {
  int wd;
  uint32_t mask;
  uint32_t cookie;
  uint32_t len;
};
static_assert(sizeof(RawHeader) == sizeof(inotify_event));

}  // namespace

struct DirectoryChangePort::Impl {
  struct Entry {
    uint32_t action;
    std::string name;
  };
  using WatchMap = std::unordered_map<int, std::string>;

  int wakeFd = -1;
  int dirFd = -1;
  int notifyFd = -1;
  std::string root;
  uintptr_t key = 0;

  // The armed read.
  bool armed = false;
  unsigned char* buffer = nullptr;
  uint32_t size = 0;
  uint32_t filter = 0;

  bool watchesPlaced = false;
  uint32_t kernelMask = 0;
  int rootWd = -1;
  WatchMap watches;  // watch descriptor -> folder relative to the root
  std::vector<int> forgotten;  // watches of folders moved out

  bool rootGone = false;         // the read is to fail once entries are out
  bool failed = false;           // the failure has been delivered
  bool overflowPending = false;  // the read is to complete with zero bytes

  std::deque<Entry> pending;  // translated entries not yet delivered

  // Kernel events read but not yet translated, in the kernel's layout.
  std::vector<char> raw;
  size_t rawPos = 0;
  uint64_t rawBase = 0;  // bytes dropped from the front of `raw` so far
  size_t overflowAt = SIZE_MAX;
  alignas(inotify_event) char chunk[64 * 1024];

  // Names reported by a scan of a new folder, keyed by watch and name, so
  // that their own creation events (queued while the scan ran) are not
  // reported a second time. Kept until the events queued by then are
  // translated.
  std::unordered_set<std::string> scanned;
  uint64_t scannedUntil = 0;

  std::function<void(const std::string&)> problemSink;
  std::unordered_set<std::string> problemsReported;

  ~Impl() { Close(); }

  bool FolderOpen() const { return dirFd >= 0 || watchesPlaced; }

  void Close() {
    for (int* fd : {&notifyFd, &dirFd, &wakeFd}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    CloseFolderState();
    key = 0;
  }

  void CloseFolderState() {
    root.clear();
    armed = false;
    buffer = nullptr;
    size = 0;
    filter = 0;
    watchesPlaced = false;
    kernelMask = 0;
    rootWd = -1;
    watches.clear();
    forgotten.clear();
    rootGone = failed = overflowPending = false;
    pending.clear();
    raw.clear();
    rawPos = 0;
    rawBase = 0;
    overflowAt = SIZE_MAX;
    scanned.clear();
    scannedUntil = 0;
    problemsReported.clear();
  }

  void Problem(const std::string& text) {
    if (!problemsReported.insert(text).second) return;
    if (problemSink) problemSink(text);
  }

  std::string FullPath(const std::string& rel) const {
    if (rel.empty()) return root;
    if (!root.empty() && root.back() == '/') return root + rel;
    return root + "/" + rel;
  }

  void Queue(uint32_t action, std::string name) {
    pending.push_back(Entry{action, std::move(name)});
  }

  static std::string ScanKey(int wd, const std::string& name) {
    std::string k(reinterpret_cast<const char*>(&wd), sizeof(wd));
    k += name;
    return k;
  }

  // ---- watches -----------------------------------------------------------

  // Adds (or refreshes) the watch on one folder; -1 when it cannot be
  // watched. A folder that vanished meanwhile is not a problem.
  int AddWatch(const std::string& rel) {
    uint32_t flags = IN_ONLYDIR | (rel.empty() ? 0 : IN_DONT_FOLLOW);
    int wd =
        inotify_add_watch(notifyFd, FullPath(rel).c_str(), kernelMask | flags);
    if (wd >= 0) return wd;
    int error = errno;
    std::string where = Printable(FullPath(rel));
    if (error == EACCES || error == EPERM) {
      Problem("Quellwatch:Subfolder cannot be watched (permission denied): " +
              where);
    } else if (error == ENOSPC) {
      Problem(
          "Quellwatch:Watch limit reached (raise fs.inotify.max_user_watches),"
          " subfolder not watched: " +
          where);
    } else if (error != ENOENT && error != ENOTDIR && error != ELOOP) {
      Problem("Quellwatch:Subfolder cannot be watched (" +
              std::string(strerror(error)) + "): " + where);
    }
    errno = error;
    return -1;
  }

  // Watches `top` and every folder below it, never following a symbolic
  // link. With `report`, everything found below `top` is queued as created,
  // parents before their children. False only when `top` itself could not
  // be watched.
  bool WatchTree(const std::string& top, bool report, WatchMap& map) {
    std::vector<std::string> todo{top};
    bool topWatched = false;
    while (!todo.empty()) {
      std::string rel = std::move(todo.back());
      todo.pop_back();
      int wd = AddWatch(rel);
      if (wd < 0) {
        if (rel == top) return false;  // errno tells why
        continue;
      }
      if (rel.empty()) rootWd = wd;
      if (rel == top) topWatched = true;
      // The same folder reached twice (a bind mount): watched already.
      if (map.count(wd)) continue;
      map.emplace(wd, rel);

      int fd = open(FullPath(rel).c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
          Problem(
              "Quellwatch:Subfolder cannot be watched (permission denied): " +
              Printable(FullPath(rel)));
        continue;
      }
      DIR* dir = fdopendir(fd);
      if (!dir) {
        close(fd);
        continue;
      }
      while (dirent* de = readdir(dir)) {
        const char* name = de->d_name;
        if (name[0] == '.' &&
            (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
          continue;
        bool isDir = de->d_type == DT_DIR;
        if (de->d_type == DT_UNKNOWN) {
          struct stat st {};
          if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
          isDir = S_ISDIR(st.st_mode);
        }
        std::string child = Join(rel, name);
        if (report) {
          if (filter & NameFilterFor(isDir)) Queue(kActionAdded, child);
          scanned.insert(ScanKey(wd, name));
        }
        if (isDir) todo.push_back(std::move(child));
      }
      closedir(dir);
    }
    return topWatched;
  }

  // A new folder appeared: watch it and report what is already inside.
  void WatchNewFolder(const std::string& rel) {
    WatchTree(rel, true, watches);
    // Whatever was created while the scan ran is queued by now; the scan
    // marks stay until those events are translated.
    ReadKernel();
    scannedUntil = rawBase + raw.size();
  }

  // Stops reporting the folders at `rel` and below. Their kernel watches go
  // once the events read so far are translated: a folder that comes back
  // within them gets the same watch again, and the events queued on it
  // after its return are not lost.
  void ForgetTree(const std::string& rel) {
    for (auto it = watches.begin(); it != watches.end();) {
      if (it->first != rootWd &&
          (it->second == rel || IsUnder(it->second, rel))) {
        forgotten.push_back(it->first);
        it = watches.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Moves the folders at `from` and below to `to`; false when `from` had
  // no watch.
  bool RenameTree(const std::string& from, const std::string& to) {
    bool found = false;
    for (auto& [wd, path] : watches) {
      if (wd == rootWd) continue;
      if (path == from) {
        path = to;
        found = true;
      } else if (IsUnder(path, from)) {
        path = to + path.substr(from.size());
      }
    }
    return found;
  }

  void UpdateMasks() {
    for (const auto& [wd, rel] : watches) {
      uint32_t flags = IN_ONLYDIR | (rel.empty() ? 0 : IN_DONT_FOLLOW);
      inotify_add_watch(notifyFd, FullPath(rel).c_str(), kernelMask | flags);
    }
  }

  // After a kernel overflow: watch what appeared unseen, drop what went.
  void Resync() {
    WatchMap fresh;
    if (!WatchTree("", false, fresh)) {
      rootGone = true;
      return;
    }
    for (const auto& [wd, rel] : watches)
      if (!fresh.count(wd)) inotify_rm_watch(notifyFd, wd);
    watches = std::move(fresh);
  }

  // ---- kernel events -----------------------------------------------------

  // Reads whatever the kernel has queued, without blocking.
  void ReadKernel() {
    while (raw.size() - rawPos < kMaxRawBacklog) {
      ssize_t n = read(notifyFd, chunk, sizeof(chunk));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      size_t start = raw.size();
      raw.insert(raw.end(), chunk, chunk + n);
      for (size_t pos = start; pos + sizeof(RawHeader) <= raw.size();) {
        RawHeader h;
        memcpy(&h, raw.data() + pos, sizeof(h));
        if (h.mask & IN_Q_OVERFLOW) overflowAt = pos;
        pos += sizeof(RawHeader) + h.len;
      }
    }
  }

  RawHeader HeaderAt(size_t pos) const {
    RawHeader h;
    memcpy(&h, raw.data() + pos, sizeof(h));
    return h;
  }

  std::string NameAt(size_t pos, const RawHeader& h) const {
    const char* name = raw.data() + pos + sizeof(RawHeader);
    return std::string(name, strnlen(name, h.len));
  }

  // The position of the IN_MOVED_TO that goes with a cookie, or SIZE_MAX.
  size_t FindMoveTarget(uint32_t cookie, size_t from) const {
    for (size_t pos = from; pos + sizeof(RawHeader) <= raw.size();) {
      RawHeader h = HeaderAt(pos);
      if ((h.mask & IN_MOVED_TO) && h.cookie == cookie) return pos;
      pos += sizeof(RawHeader) + h.len;
    }
    return SIZE_MAX;
  }

  void Translate() {
    while (rawPos + sizeof(RawHeader) <= raw.size() && !rootGone) {
      if (overflowAt != SIZE_MAX && overflowAt >= rawPos) {
        // The kernel lost events: the whole burst goes.
        rawPos = overflowAt + sizeof(RawHeader) + HeaderAt(overflowAt).len;
        overflowAt = SIZE_MAX;
        pending.clear();
        scanned.clear();
        overflowPending = true;
        Resync();
        continue;
      }
      RawHeader h = HeaderAt(rawPos);
      size_t next = rawPos + sizeof(RawHeader) + h.len;
      Handle(rawPos, h, next);
      rawPos = next;
      if (!scanned.empty() && rawBase + rawPos >= scannedUntil) scanned.clear();
    }
    for (int wd : forgotten)
      if (!watches.count(wd)) inotify_rm_watch(notifyFd, wd);
    forgotten.clear();
    if (rawPos >= raw.size() || rootGone) {
      rawBase += raw.size();
      raw.clear();
      if (raw.capacity() > (1u << 20)) raw.shrink_to_fit();  // after a burst
      rawPos = 0;
      overflowAt = SIZE_MAX;
    }
  }

  void Handle(size_t pos, const RawHeader& h, size_t next) {
    if (h.mask == 0) return;  // a move target already paired
    if (h.wd == rootWd &&
        (h.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
      rootGone = true;
      return;
    }
    auto it = watches.find(h.wd);
    if (it == watches.end()) return;  // a watch already given up
    if (h.mask & IN_IGNORED) {
      watches.erase(it);
      return;
    }
    if (h.len == 0) return;  // about a subfolder itself: its parent tells
    const std::string dir = it->second;
    std::string name = NameAt(pos, h);
    bool isDir = h.mask & IN_ISDIR;
    bool named = filter & NameFilterFor(isDir);
    std::string rel = Join(dir, name);

    if (h.mask & IN_CREATE) {
      if (!scanned.empty() && scanned.erase(ScanKey(h.wd, name))) return;
      if (named) Queue(kActionAdded, rel);
      if (isDir) WatchNewFolder(rel);
    } else if (h.mask & IN_DELETE) {
      if (!scanned.empty()) scanned.erase(ScanKey(h.wd, name));
      if (named) Queue(kActionRemoved, rel);
    } else if (h.mask & IN_MOVED_FROM) {
      if (!scanned.empty()) scanned.erase(ScanKey(h.wd, name));
      HandleMoveFrom(h, next, rel, isDir, named);
    } else if (h.mask & IN_MOVED_TO) {
      // Moved in from outside the watched tree.
      if (!scanned.empty() && scanned.erase(ScanKey(h.wd, name))) return;
      if (named) Queue(kActionAdded, rel);
      if (isDir) WatchTree(rel, false, watches);
    } else if (h.mask & (IN_MODIFY | IN_ATTRIB | IN_ACCESS)) {
      bool wanted =
          ((h.mask & IN_MODIFY) && (filter & kWriteFilter)) ||
          ((h.mask & IN_ATTRIB) && (filter & kAttributeFilter)) ||
          ((h.mask & IN_ACCESS) && !isDir && (filter & kNotifyLastAccess));
      if (wanted) Queue(kActionModified, rel);
    }
  }

  void HandleMoveFrom(const RawHeader& h, size_t next, const std::string& rel,
                      bool isDir, bool named) {
    size_t target = FindMoveTarget(h.cookie, next);
    if (target == SIZE_MAX && next >= raw.size()) {
      // The second half of a rename comes right after the first; give it
      // a moment when the queue ended in between.
      pollfd p{notifyFd, POLLIN, 0};
      if (poll(&p, 1, kMovePartnerWaitMs) > 0) {
        size_t end = raw.size();
        ReadKernel();
        target = FindMoveTarget(h.cookie, end);
      }
    }
    if (target == SIZE_MAX) {
      // Moved out of the watched tree.
      if (named) Queue(kActionRemoved, rel);
      if (isDir) ForgetTree(rel);
      return;
    }
    RawHeader t = HeaderAt(target);
    uint32_t cleared = 0;  // mark the target as taken
    memcpy(raw.data() + target + offsetof(RawHeader, mask), &cleared,
           sizeof(cleared));
    auto parent = watches.find(t.wd);
    if (parent == watches.end()) {
      // Moved into a folder that is no longer watched: gone for us.
      if (named) Queue(kActionRemoved, rel);
      if (isDir) ForgetTree(rel);
      return;
    }
    std::string toName = NameAt(target, t);
    std::string to = Join(parent->second, toName);
    bool duplicate =
        !scanned.empty() && scanned.erase(ScanKey(t.wd, toName)) > 0;
    if (named) {
      if (duplicate) {
        Queue(kActionRemoved, rel);
      } else if (t.wd == h.wd) {
        Queue(kActionRenamedOldName, rel);
        Queue(kActionRenamedNewName, to);
      } else {
        Queue(kActionRemoved, rel);
        Queue(kActionAdded, to);
      }
    }
    if (isDir && !RenameTree(rel, to) && !duplicate) {
      // The folder went before its own watch was placed: watch it now and
      // report what is inside, as for a new folder.
      WatchNewFolder(to);
    }
  }

  // ---- completion --------------------------------------------------------

  // Moves as many pending entries as fit into the armed buffer; the byte
  // count written (0 when none was written).
  uint32_t Fill() {
    uint32_t offset = 0;
    uint32_t end = 0;
    FileNotifyInformation* previous = nullptr;
    while (!pending.empty()) {
      const Entry& e = pending.front();
      size_t need = sizeof(FileNotifyInformation) + e.name.size();
      if (need > size) {
        Problem("Quellwatch:Change entry too long for the buffer, dropped: " +
                Printable(e.name));
        pending.pop_front();
        continue;
      }
      if (offset + need > size) break;
      auto* info = reinterpret_cast<FileNotifyInformation*>(buffer + offset);
      info->NextEntryOffset = 0;
      info->Action = e.action;
      info->FileNameLength = static_cast<uint32_t>(e.name.size());
      memcpy(buffer + offset + sizeof(FileNotifyInformation), e.name.data(),
             e.name.size());
      size_t aligned = (need + 3) & ~size_t{3};
      if (aligned > need && offset + aligned <= size)
        memset(buffer + offset + need, 0, aligned - need);
      if (previous)
        previous->NextEntryOffset = static_cast<uint32_t>(
            offset - (reinterpret_cast<unsigned char*>(previous) - buffer));
      previous = info;
      end = offset + static_cast<uint32_t>(need);
      offset += static_cast<uint32_t>(aligned);
      pending.pop_front();
    }
    return end;
  }

  bool TakeWakeUp() {
    if (wakeFd < 0) return false;
    uint64_t value = 0;
    for (;;) {
      ssize_t n = read(wakeFd, &value, sizeof(value));
      if (n == sizeof(value)) return true;
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  }
};

DirectoryChangePort::DirectoryChangePort() : m_impl(std::make_unique<Impl>()) {}

DirectoryChangePort::~DirectoryChangePort() { Close(); }

bool DirectoryChangePort::Create() {
  if (m_impl->wakeFd >= 0) return true;
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
  if (fd < 0) return false;
  m_impl->wakeFd = fd;
  return true;
}

bool DirectoryChangePort::OpenDirectory(const std::string& path) {
  Impl& d = *m_impl;
  int dirFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  int notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notifyFd < 0) {
    int error = errno;
    close(dirFd);
    errno = error;
    return false;
  }
  if (d.notifyFd >= 0) close(d.notifyFd);
  if (d.dirFd >= 0) close(d.dirFd);
  d.CloseFolderState();
  d.dirFd = dirFd;
  d.notifyFd = notifyFd;
  d.root = path;
  return true;
}

bool DirectoryChangePort::Associate(uintptr_t key) {
  Impl& d = *m_impl;
  if (key == 0 || d.wakeFd < 0 || !d.FolderOpen()) {
    errno = EINVAL;
    return false;
  }
  d.key = key;
  return true;
}

bool DirectoryChangePort::ReadDirectoryChanges(void* buffer, uint32_t size,
                                               uint32_t filter) {
  Impl& d = *m_impl;
  if (filter == 0 || !buffer || size < sizeof(FileNotifyInformation) ||
      d.wakeFd < 0 || !d.FolderOpen() || d.key == 0) {
    errno = EINVAL;
    return false;
  }
  if (d.armed) {
    errno = EBUSY;
    return false;
  }
  if (d.failed) {
    errno = ENOENT;
    return false;
  }
  uint32_t mask = KernelMaskFor(filter);
  d.filter = filter;
  if (!d.watchesPlaced) {
    d.kernelMask = mask;
    if (!d.WatchTree("", false, d.watches)) return false;
    d.watchesPlaced = true;
    // From here the watches hold the folder. An open descriptor would keep
    // its removal from being signalled until it is closed.
    close(d.dirFd);
    d.dirFd = -1;
  } else if (mask != d.kernelMask) {
    d.kernelMask = mask;
    d.UpdateMasks();
  }
  d.buffer = static_cast<unsigned char*>(buffer);
  d.size = size;
  d.armed = true;
  return true;
}

DirectoryChangePort::WaitResult DirectoryChangePort::Wait(int timeoutMs,
                                                          uintptr_t& key,
                                                          uint32_t& bytes) {
  using Clock = std::chrono::steady_clock;
  Impl& d = *m_impl;
  key = 0;
  bytes = 0;
  if (d.wakeFd < 0) {
    if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
    return WaitResult::TimedOut;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (bool polled = false;; polled = true) {
    if (d.TakeWakeUp()) return WaitResult::Packet;
    if (d.armed) {
      if (d.overflowPending) {
        d.overflowPending = false;
        d.armed = false;
        key = d.key;
        return WaitResult::Packet;
      }
      if (!d.pending.empty()) {
        uint32_t written = d.Fill();
        if (written > 0) {
          d.armed = false;
          key = d.key;
          bytes = written;
          return WaitResult::Packet;
        }
      }
      if (d.rootGone) {
        d.armed = false;
        d.failed = true;
        return WaitResult::ReadFailed;
      }
    }
    int remaining = -1;
    if (timeoutMs >= 0) {
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      remaining = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      // Changes that all fall outside the filter must not hold the
      // caller past its time.
      if (remaining == 0 && polled) return WaitResult::TimedOut;
    }
    pollfd fds[2] = {{d.wakeFd, POLLIN, 0}, {d.notifyFd, POLLIN, 0}};
    nfds_t count = d.armed && d.notifyFd >= 0 ? 2 : 1;
    int ready = poll(fds, count, remaining);
    if (ready < 0 && errno != EINTR) return WaitResult::TimedOut;
    if (ready == 0) {
      if (d.TakeWakeUp()) return WaitResult::Packet;
      return WaitResult::TimedOut;
    }
    if (count == 2 && (fds[1].revents & POLLIN)) {
      d.ReadKernel();
      d.Translate();
    }
  }
}

bool DirectoryChangePort::PostWakeUp() {
  int fd = m_impl->wakeFd;
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  uint64_t one = 1;
  for (;;) {
    ssize_t n = write(fd, &one, sizeof(one));
    if (n == sizeof(one)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

void DirectoryChangePort::Close() { m_impl->Close(); }

void DirectoryChangePort::SetProblemSink(
    std::function<void(const std::string&)> sink) {
  m_impl->problemSink = std::move(sink);
}

}  // namespace qw::platform
