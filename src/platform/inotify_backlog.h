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
  // kMaxBytes untranslated. True when anything was read.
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
  // Wall-clock time (nanoseconds since 1970) of the last read before the
  // latest one that left the kernel's queue empty: every event up to then
  // was read. An overflow found in the latest read means that events after
  // this time may be lost.
  int64_t DrainedBefore() const { return m_readSince; }

 private:
  std::vector<char> m_raw;
  size_t m_pos = 0;
  int64_t m_lastDrain = 0;
  int64_t m_readSince = 0;
  alignas(RawEvent) char m_chunk[64 * 1024];
};

}  // namespace qw::platform
