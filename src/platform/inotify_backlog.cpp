/*
 * Holds raw inotify events as contiguous bytes, with m_pos marking the first untranslated one;
 * ReadFrom drains the descriptor through Keep, which filters while copying, and the offset
 * accessors walk the entries. It also tracks the last full drain and, on an overflow, the drain
 * time before it, which TakeLossSince hands out.
 */
#include "platform/inotify_backlog.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/fd_io.h"

namespace qw::platform {

// RawEvent is filled by memcpy from the kernel's layout, so the two must match in size.
static_assert(sizeof(RawEvent) == sizeof(inotify_event));

namespace {

int64_t WallClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace

bool InotifyBacklog::ReadFrom(int fd) {
  bool any = false;
  // Taken before reading: once the queue is empty, everything the kernel
  // had by then has been read.
  const int64_t now = WallClockNs();
  const int64_t since = m_lastDrain;
  // Reading stops once kMaxBytes of untranslated events are held; the rest stays in the kernel's
  // queue.
  while (m_raw.size() - m_pos < kMaxBytes) {
    const ssize_t n =
        RetryInterrupted([&] { return read(fd, m_chunk, sizeof m_chunk); });
    if (n <= 0) {
      // Only EAGAIN, an empty queue, updates the drain time; an error or zero-byte read leaves it
      // unchanged.
      if (n < 0 && errno == EAGAIN) m_lastDrain = now;
      break;
    }
    Keep(m_chunk, static_cast<size_t>(n), since);
    any = true;
  }
  return any;
}

void InotifyBacklog::Keep(const char* data, size_t size, int64_t since) {
  for (size_t pos = 0; pos + sizeof(RawEvent) <= size;) {
    RawEvent event;
    std::memcpy(&event, data + pos, sizeof event);
    const size_t length = sizeof(RawEvent) + event.len;
    if (pos + length > size) break;
    // Only the first overflow since the last TakeLossSince sets m_lossSince, using the drain time
    // from before this read.
    if ((event.mask & IN_Q_OVERFLOW) && m_lossSince < 0) m_lossSince = since;
    // Access, modify or attribute events with an empty name, and accesses of folders, are not
    // kept.
    const bool aboutItself =
        event.len == 0 && (event.mask & (IN_ACCESS | IN_MODIFY | IN_ATTRIB));
    const bool folderRead = (event.mask & IN_ACCESS) && (event.mask & IN_ISDIR);
    if (!aboutItself && !folderRead)
      m_raw.insert(m_raw.end(), data + pos, data + pos + length);
    pos += length;
  }
}

int64_t InotifyBacklog::TakeLossSince() {
  const int64_t since = m_lossSince < 0 ? m_lastDrain : m_lossSince;
  m_lossSince = -1;
  return since;
}

void InotifyBacklog::MarkDrained() { m_lastDrain = WallClockNs(); }

void InotifyBacklog::Clear() {
  m_raw.clear();
  m_pos = 0;
  m_lossSince = -1;
}

size_t InotifyBacklog::After(size_t pos) const {
  return pos + sizeof(RawEvent) + At(pos).len;
}

void InotifyBacklog::Advance(size_t to) { m_pos = to; }

RawEvent InotifyBacklog::At(size_t pos) const {
  RawEvent event;
  std::memcpy(&event, m_raw.data() + pos, sizeof event);
  return event;
}

std::string InotifyBacklog::NameAt(size_t pos) const {
  const RawEvent event = At(pos);
  const char* name = m_raw.data() + pos + sizeof(RawEvent);
  return std::string(name, strnlen(name, event.len));
}

size_t InotifyBacklog::FindMoveTarget(uint32_t cookie, size_t from) const {
  for (size_t pos = from; pos + sizeof(RawEvent) <= m_raw.size();
       pos = After(pos)) {
    const RawEvent event = At(pos);
    if ((event.mask & IN_MOVED_TO) && event.cookie == cookie) return pos;
  }
  return kNone;
}

void InotifyBacklog::Take(size_t pos) {
  // Zeroing the mask in place marks a paired move target, so Handle skips it without shifting
  // later offsets.
  const uint32_t cleared = 0;
  std::memcpy(m_raw.data() + pos + offsetof(RawEvent, mask), &cleared,
              sizeof cleared);
}

void InotifyBacklog::Compact() {
  if (m_pos < m_raw.size()) return;
  m_raw.clear();
  if (m_raw.capacity() > (size_t{1} << 20)) m_raw.shrink_to_fit();
  m_pos = 0;
}

}  // namespace qw::platform
