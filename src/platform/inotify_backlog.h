#pragma once
// The kernel's inotify events of one instance, read eagerly into memory and
// kept in the kernel's own layout until they are translated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qw::platform {

// The header of one event, as the kernel lays it out.
struct RawEvent {
  int wd;
  uint32_t mask;
  uint32_t cookie;
  uint32_t len;
};

class InotifyBacklog {
 public:
  // Bytes of untranslated events held at most; the kernel keeps the rest.
  static constexpr size_t kMaxBytes = size_t{4} << 20;
  static constexpr size_t kNone = SIZE_MAX;

  // Reads whatever the kernel has queued on `fd` without blocking, up to
  // kMaxBytes untranslated. True when anything was read. Events that can
  // never become a change are left out at once: reading a folder's entries
  // (which every walk of the tree does) makes an access event on the folder
  // and on its parent, and a walk of a large tree would otherwise fill the
  // kernel's queue with them.
  bool ReadFrom(int fd);
  // Drops everything read.
  void Clear();

  // Walking the untranslated events: the current one, and the next after
  // a position.
  bool HasCurrent() const { return m_pos + sizeof(RawEvent) <= m_raw.size(); }
  size_t Current() const { return m_pos; }
  size_t After(size_t pos) const;
  void Advance(size_t to);
  bool AtEnd(size_t pos) const { return pos >= m_raw.size(); }
  size_t End() const { return m_raw.size(); }

  RawEvent At(size_t pos) const;
  std::string NameAt(size_t pos) const;
  // The IN_MOVED_TO event with this cookie at or after `from`, or kNone.
  size_t FindMoveTarget(uint32_t cookie, size_t from) const;
  // Marks an event as taken (a move target already paired): it then reads
  // as an event with an empty mask.
  void Take(size_t pos);

  // Frees the translated front once everything is translated.
  void Compact();

  // Notes that the kernel's queue holds nothing older than now (the
  // watches were just placed).
  void MarkDrained();
  // For the overflows read and not yet handled: the wall-clock time
  // (nanoseconds since 1970) after which events may be lost, that is of the
  // last read before the one that found the first of them that left the
  // kernel's queue empty. Taking it starts over.
  int64_t TakeLossSince();

 private:
  std::vector<char> m_raw;
  size_t m_pos = 0;
  // Appends the events of one read, leaving out those that never matter;
  // an overflow among them notes `since` as the time of its loss.
  void Keep(const char* data, size_t size, int64_t since);

  int64_t m_lastDrain = 0;
  int64_t m_lossSince = -1;  // none pending
  alignas(RawEvent) char m_chunk[64 * 1024];
};

}  // namespace qw::platform
