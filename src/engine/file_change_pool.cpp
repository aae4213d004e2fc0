#include "engine/file_change_pool.h"

#include <cstdlib>

namespace qw::engine {

CFileChangePool::CFileChangePool(
    const platform::Relaxed<int32_t>& removeDupFSChanges,
    const platform::Relaxed<int32_t>& capacity)
    : m_removeDup(removeDupFSChanges), m_capacity(capacity) {}

bool CFileChangePool::Add(const CFileChange& change) {
  std::function<void()> tell;
  {
    std::lock_guard lock(m_lock);
    if (m_removeDup.load() && !m_changes.empty() &&
        IsSameChange(change, m_changes.back()))
      return true;
    int32_t capacity = m_capacity.load();
    if (capacity > 0 && m_changes.size() < static_cast<size_t>(capacity)) {
      m_changes.push_back(change);
    } else if (!m_fullTold) {
      m_fullTold = true;
      tell = m_fullListener;
    }
  }
  if (tell) tell();
  m_changeEvent.Set();
  return true;
}

void CFileChangePool::SetFullListener(std::function<void()> listener) {
  std::lock_guard lock(m_lock);
  m_fullListener = std::move(listener);
}

bool CFileChangePool::ReadNext(CFileChange& out, bool filtered) {
  std::lock_guard lock(m_lock);
  if (m_readCursor < 0) return false;
  bool knownKind = m_filterKind >= kFilterNone && m_filterKind <= kFilterOwner;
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
  if (position.index >= m_changes.size()) return false;
  out = m_changes[position.index++];
  return true;
}

bool CFileChangePool::IsReadToEnd(const Position& position) const {
  std::lock_guard lock(m_lock);
  size_t index = position.generation == m_generation ? position.index : 0;
  return index >= m_changes.size();
}

bool CFileChangePool::Clear() {
  std::lock_guard lock(m_lock);
  m_changes.clear();
  m_fullTold = false;
  ++m_generation;
  m_readCursor = 0;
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

void CFileChangePool::SetFilter(int kind, std::string value) {
  m_filterKind = kind;
  m_filterNumber = std::atoi(value.c_str());
  m_filterValue = std::move(value);
}

bool CFileChangePool::ResetFilter() {
  SetFilter(kFilterNone, std::string());
  return true;
}

bool CFileChangePool::IsFilteredOut(const CFileChange& change) const {
  return !Matches(change);
}

bool CFileChangePool::Matches(const CFileChange& change) const {
  switch (m_filterKind) {
    case kFilterNone:
      return true;
    case kFilterExtension: {
      // Compare the extension without its dot, without building a string.
      const std::string& ext = change.extension;
      if (ext.empty()) return m_filterValue.empty();
      return ext.compare(1, std::string::npos, m_filterValue) == 0;
    }
    case kFilterChangeType:
      return change.type == m_filterNumber;
    case kFilterSizeBand:
      return change.SizeBand() == m_filterNumber;
    case kFilterOwner:
      return change.owner == m_filterValue;
    default:
      return false;
  }
}

}  // namespace qw::engine
