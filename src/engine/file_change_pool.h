#pragma once
// The in-memory store of recorded changes, oldest first, with the list
// filter that the statistics tree sets and the change event that wakes the
// update thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/chunked_store.h"
#include "engine/file_change.h"
#include "platform/auto_reset_event.h"
#include "platform/relaxed.h"

namespace qw::engine {

enum class FilterKind : int {
  kNone = 0,
  kExtension = 1,
  kChangeType = 2,
  kSizeBand = 3,
  kOwner = 4,
};

// The number of a filter kind in reports.
constexpr int ToInt(FilterKind kind) { return static_cast<int>(kind); }
// The filter kind a number stands for; none for a number outside 0 to 4.
constexpr std::optional<FilterKind> FilterKindFromInt(int64_t value) {
  if (value < ToInt(FilterKind::kNone) || value > ToInt(FilterKind::kOwner))
    return std::nullopt;
  return static_cast<FilterKind>(value);
}

class CFileChangePool {
 public:
  // A reader's own place in the pool, counted from the first change stored
  // since the last Clear (changes taken from the front still count). A
  // Clear makes every earlier position start again at the first change.
  struct Position {
    uint64_t generation = 0;
    size_t index = 0;
  };

  // `removeDupFSChanges` and `capacity` are read at every Add.
  CFileChangePool(const platform::Relaxed<int32_t>& removeDupFSChanges,
                  const platform::Relaxed<int32_t>& capacity);
  virtual ~CFileChangePool() = default;
  CFileChangePool(const CFileChangePool&) = delete;
  CFileChangePool& operator=(const CFileChangePool&) = delete;

  // Stores the change unless it repeats the last one (duplicate removal on)
  // or the pool is full, and signals the change event unless it was a
  // duplicate. Answers true. While waiting for room is switched on, a full
  // pool makes the adding thread wait until changes are taken from the
  // front (or the waiting is switched off) instead of dropping the change.
  bool Add(const CFileChange& change);
  // Switches the waiting for room on or off; off wakes every waiting adder,
  // which then stores its change if there is room or drops it as usual.
  void SetWaitForRoom(bool wait);
  // Moves the first `count` stored changes (all when fewer are stored) into
  // `out`, oldest first, and frees their room. Positions and the shared read
  // cursor keep pointing at the same changes.
  void TakeFront(size_t count, std::vector<CFileChange>& out);
  // Called (on the adding thread, outside the pool's lock) when the pool
  // refuses its first change for being full; again only after a Clear.
  void SetFullListener(std::function<void()> listener);
  // Copies out the next change at the shared read cursor (matching the list
  // filter when `filtered`). False when the cursor is negative or at the end.
  bool ReadNext(CFileChange& out, bool filtered);
  void SetReadCursor(int32_t cursor);
  int32_t ReadCursor() const;
  // Copies out the next change at a reader's own position, unfiltered.
  bool ReadNextFrom(Position& position, CFileChange& out) const;
  // True when `position` has read every stored change.
  bool IsReadToEnd(const Position& position) const;
  // Frees every change; the read cursor becomes 0.
  bool Clear();
  size_t Count() const;
  // A copy of the change at `index`, for tests and full reads.
  bool At(size_t index, CFileChange& out) const;

  // The list filter: touched on the window thread only.
  void SetFilter(engine::FilterKind kind, std::string value);
  bool ResetFilter();
  engine::FilterKind FilterKind() const { return m_filterKind; }
  const std::string& FilterValue() const { return m_filterValue; }
  bool IsFilteredOut(const CFileChange& change) const;

  platform::AutoResetEvent& ChangeEvent() { return m_changeEvent; }

 private:
  bool Matches(const CFileChange& change) const;

  const platform::Relaxed<int32_t>& m_removeDup;
  const platform::Relaxed<int32_t>& m_capacity;
  mutable std::mutex m_lock;
  ChunkedStore<CFileChange> m_changes;
  // Changes taken from the front since the last Clear.
  size_t m_taken = 0;
  uint64_t m_generation = 0;
  bool m_waitForRoom = false;
  std::condition_variable m_room;
  int32_t m_readCursor = -1;
  engine::FilterKind m_filterKind = engine::FilterKind::kNone;
  std::string m_filterValue;
  int m_filterNumber = 0;
  platform::AutoResetEvent m_changeEvent;
  std::function<void()> m_fullListener;
  bool m_fullTold = false;
};

}  // namespace qw::engine
