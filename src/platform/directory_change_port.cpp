#include "platform/directory_change_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/change_backlog.h"
#include "platform/event_translation.h"
#include "platform/fd_io.h"
#include "platform/inotify_backlog.h"
#include "platform/notify_filter.h"
#include "platform/port_problems.h"
#include "platform/watch_map.h"

namespace qw::platform {

// The port: the wake-up channel, the folder, the armed read, and the parts
// that keep the folder's watches, read the kernel's events, translate them
// and hand them to reads.
struct DirectoryChangePort::Impl {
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
  bool failed = false;  // the failed read has been delivered

  PortProblems problems;
  WatchMap watches{problems};
  InotifyBacklog raw;
  ChangeBacklog changes;
  EventTranslator translator{watches, raw, changes};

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
    failed = false;
    watches.Reset(-1, {});
    raw.Clear();
    changes.Clear();
    translator.Reset(-1);
    problems.Forget();
  }

  // Takes every event the kernel holds and translates it, placing the
  // watches of new folders at once. While the changes waiting to be handed
  // on fill their bound, the kernel keeps its events (and reports an
  // overflow once its own queue is full).
  void Drain() {
    if (notifyFd < 0 || !watchesPlaced) return;
    if (translator.RootGone()) {
      // Nothing more to tell: keep the descriptor from staying readable.
      raw.ReadFrom(notifyFd);
      raw.Clear();
      return;
    }
    while (!changes.Full() && raw.ReadFrom(notifyFd)) translator.TranslateAll();
  }

  bool TakeWakeUp() {
    if (wakeFd < 0) return false;
    uint64_t value = 0;
    return RetryInterrupted([&] {
             return read(wakeFd, &value, sizeof(value));
           }) == sizeof(value);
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
  d.watches.Reset(notifyFd, path);
  d.watches.SetDrain([&d] { d.raw.ReadFrom(d.notifyFd); });
  d.translator.Reset(notifyFd);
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
  const uint32_t mask = KernelMaskFor(filter);
  d.filter = filter;
  d.translator.SetFilter(filter);
  if (!d.watchesPlaced) {
    d.watches.SetKernelMask(mask);
    // Nothing before the watches matters; events lost while they are
    // placed are looked for from here on.
    d.raw.MarkDrained();
    if (!d.watches.WatchTree("")) return false;
    d.watchesPlaced = true;
    // From here the watches hold the folder. An open descriptor would keep
    // its removal from being signalled until it is closed.
    close(d.dirFd);
    d.dirFd = -1;
  } else if (mask != d.watches.KernelMask()) {
    d.watches.SetKernelMask(mask);
    d.watches.UpdateMasks();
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
    // Every wait empties the kernel's queue first, whatever still waits to
    // be handed on.
    d.Drain();
    if (d.armed) {
      uint32_t written = 0;
      switch (d.changes.Fill(d.buffer, d.size, written, d.problems)) {
        case ChangeBacklog::Filled::Loss:
          // Events were lost here: the read completes with zero bytes.
          d.armed = false;
          key = d.key;
          return WaitResult::Packet;
        case ChangeBacklog::Filled::Entries:
          d.armed = false;
          key = d.key;
          bytes = written;
          return WaitResult::Packet;
        case ChangeBacklog::Filled::Nothing:
          break;
      }
      if (d.translator.RootGone() && d.changes.Empty()) {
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
    const nfds_t count =
        d.armed && d.notifyFd >= 0 && !d.changes.Full() ? 2 : 1;
    int ready = poll(fds, count, remaining);
    if (ready < 0 && errno != EINTR) return WaitResult::TimedOut;
    if (ready == 0) {
      if (d.TakeWakeUp()) return WaitResult::Packet;
      return WaitResult::TimedOut;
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
  return RetryInterrupted([&] { return write(fd, &one, sizeof(one)); }) ==
         sizeof(one);
}

void DirectoryChangePort::Close() { m_impl->Close(); }

void DirectoryChangePort::SetProblemSink(
    std::function<void(const std::string&)> sink) {
  m_impl->problems.SetSink(std::move(sink));
}

std::vector<int> DirectoryChangePort::WaitHandles() const {
  std::vector<int> handles;
  for (int fd : {m_impl->wakeFd, m_impl->notifyFd})
    if (fd >= 0) handles.push_back(fd);
  return handles;
}

}  // namespace qw::platform
