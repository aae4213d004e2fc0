/*
 * Holds changes in a chunked store under one mutex and serves two kinds of reader. The shared read
 * cursor walks stored indices and can apply the list filter. Per-reader Positions count from the
 * first change since the last Clear, so they survive TakeFront. Add may block on the room
 * condition while waiting is on, and TakeFront, Clear and SetWaitForRoom wake it. The filter
 * fields are not guarded by the mutex.
 */
#include "engine/file_change_pool.h"

#include <algorithm>
#include <cstdlib>

namespace qw::engine {

CFileChangePool::CFileChangePool(
    const platform::Relaxed<int32_t>& removeDupFSChanges,
    const platform::Relaxed<int32_t>& capacity)
    : m_removeDup(removeDupFSChanges), m_capacity(capacity) {}

bool CFileChangePool::Add(const CFileChange& change) {
  std::function<void()> tell;
  {
    std::unique_lock lock(m_lock);
    // Only the most recent stored change is compared, so a repeat with another change between them
    // is still stored.
    if (m_removeDup.load() && !m_changes.empty() &&
        IsSameChange(change, m_changes.back()))
      return true;
    int32_t capacity = m_capacity.load();
    auto hasRoom = [&] {
      return capacity > 0 && m_changes.size() < static_cast<size_t>(capacity);
    };
    // Capacity is read again after each wake, so a raised capacity lets the adder in. A capacity
    // of 0 or less never waits and never stores.
    while (m_waitForRoom && capacity > 0 && !hasRoom()) {
      // The reader has yet to take this: make sure it is awake.
      m_changeEvent.Set();
      m_room.wait(lock);
      capacity = m_capacity.load();
    }
    if (hasRoom()) {
      m_changes.push_back(change);
    } else if (!m_fullTold) {
      m_fullTold = true;
      // The listener is copied under the lock and called after the lock is released, so it may
      // call back into the pool.
      tell = m_fullListener;
    }
  }
  if (tell) tell();
  // The event is set even when a full pool dropped the change.
  m_changeEvent.Set();
  return true;
}

void CFileChangePool::SetWaitForRoom(bool wait) {
  {
    std::lock_guard lock(m_lock);
    m_waitForRoom = wait;
  }
  m_room.notify_all();
}

void CFileChangePool::TakeFront(size_t count, std::vector<CFileChange>& out) {
  {
    std::lock_guard lock(m_lock);
    count = std::min(count, m_changes.size());
    out.reserve(out.size() + count);
    for (size_t i = 0; i < count; ++i) out.push_back(m_changes[i]);
    m_changes.erase_front(count);
    m_taken += count;
    // Shifts the cursor down by the number removed so it still names the same change. A cursor
    // inside the taken part becomes 0, and a negative cursor stays negative. For example, cursor 7
    // with 3 taken becomes 4.
    m_readCursor = m_readCursor < 0
                       ? m_readCursor
                       : std::max<int32_t>(0, m_readCursor - int32_t(count));
  }
  m_room.notify_all();
}

void CFileChangePool::SetFullListener(std::function<void()> listener) {
  std::lock_guard lock(m_lock);
  m_fullListener = std::move(listener);
}

bool CFileChangePool::ReadNext(CFileChange& out, bool filtered) {
  std::lock_guard lock(m_lock);
  if (m_readCursor < 0) return false;
  // A filter kind outside the enum makes every read fail, though the loop still advances the
  // cursor to the end.
  bool knownKind = m_filterKind >= engine::FilterKind::kNone &&
                   m_filterKind <= engine::FilterKind::kOwner;
  while (static_cast<size_t>(m_readCursor) < m_changes.size()) {
    const CFileChange& change = m_changes[m_readCursor++];
    if (knownKind && (!filtered || Matches(change))) {
      out = change;
      return true;
    }
  }
  return false;
}

void CFileChangePool::SetReadCursor(int32_t cursor) {
  std::lock_guard lock(m_lock);
  m_readCursor = cursor;
}

int32_t CFileChangePool::ReadCursor() const {
  std::lock_guard lock(m_lock);
  return m_readCursor;
}

bool CFileChangePool::ReadNextFrom(Position& position, CFileChange& out) const {
  std::lock_guard lock(m_lock);
  if (position.generation != m_generation) position = {m_generation, 0};
  // A reader left behind by a take goes on with the first change kept.
  if (position.index < m_taken) position.index = m_taken;
  // Indices are absolute: with 5 taken and 3 stored, index 6 reads stored element 1, and index 8
  // is the end.
  if (position.index - m_taken >= m_changes.size()) return false;
  out = m_changes[position.index - m_taken];
  ++position.index;
  return true;
}

bool CFileChangePool::IsReadToEnd(const Position& position) const {
  std::lock_guard lock(m_lock);
  size_t index = position.generation == m_generation ? position.index : 0;
  return index >= m_taken + m_changes.size();
}

bool CFileChangePool::Clear() {
  {
    std::lock_guard lock(m_lock);
    m_changes.clear();
    m_taken = 0;
    m_fullTold = false;
    ++m_generation;
    m_readCursor = 0;
  }
  m_room.notify_all();
  return true;
}

size_t CFileChangePool::Count() const {
  std::lock_guard lock(m_lock);
  return m_changes.size();
}

bool CFileChangePool::At(size_t index, CFileChange& out) const {
  std::lock_guard lock(m_lock);
  if (index >= m_changes.size()) return false;
  out = m_changes[index];
  return true;
}

void CFileChangePool::SetFilter(engine::FilterKind kind, std::string value) {
  m_filterKind = kind;
  // atoi gives 0 for text that is not a number, so such a value makes the change-type and
  // size-band filters compare against 0.
  m_filterNumber = std::atoi(value.c_str());
  m_filterValue = std::move(value);
}

bool CFileChangePool::ResetFilter() {
  SetFilter(engine::FilterKind::kNone, std::string());
  return true;
}

bool CFileChangePool::IsFilteredOut(const CFileChange& change) const {
  return !Matches(change);
}

bool CFileChangePool::Matches(const CFileChange& change) const {
  switch (m_filterKind) {
    case engine::FilterKind::kNone:
      return true;
    case engine::FilterKind::kExtension: {
      // Compare the extension without its dot, without building a string.
      const std::string& ext = change.extension;
      if (ext.empty()) return m_filterValue.empty();
      // Compares from position 1 to skip the dot; an empty extension matches only an empty filter
      // value.
      return ext.compare(1, std::string::npos, m_filterValue) == 0;
    }
    case engine::FilterKind::kChangeType:
      return ToInt(change.type) == m_filterNumber;
    case engine::FilterKind::kSizeBand:
      return change.SizeBand() == m_filterNumber;
    case engine::FilterKind::kOwner:
      return change.owner == m_filterValue;
    default:
      return false;
  }
}

}  // namespace qw::engine
