/*
 * Keeps four count maps keyed by extension, owner, size band and change type, all behind one
 * mutex, so counting, clearing, copying and lookups never overlap. Count adds one to an entry in
 * every map for each change, and a missing entry starts from zero.
 */
#include "engine/change_statistics.h"

namespace qw::engine {

namespace {

// The found count is written into `count` only on a hit; on a miss `count` keeps its old value.
template <class Map, class Key>
bool Find(const Map& table, const Key& key, int64_t& count) {
  auto it = table.find(key);
  if (it == table.end()) return false;
  count = it->second;
  return true;
}

}  // namespace

void CChangeStatistics::Count(const CFileChange& change) {
  // The extension is worked out before the lock is taken, so the guarded section holds only the
  // four increments.
  std::string extension = change.ExtensionNoDot();
  // Every change without an extension counts under the one kNoExtension key, so two such changes
  // give that key 2.
  if (extension.empty()) extension = kNoExtension;
  std::lock_guard lock(m_guard);
  ++m_tables.byExtension[extension];
  ++m_tables.byOwner[change.owner];
  ++m_tables.bySizeBand[change.SizeBand()];
  ++m_tables.byChangeType[change.type];
}

void CChangeStatistics::Clear() {
  std::lock_guard lock(m_guard);
  m_tables = Tables{};
}

CChangeStatistics::Tables CChangeStatistics::Read() const {
  std::lock_guard lock(m_guard);
  return m_tables;
}

bool CChangeStatistics::FindExtension(const std::string& key,
                                      int64_t& count) const {
  std::lock_guard lock(m_guard);
  return Find(m_tables.byExtension, key, count);
}

bool CChangeStatistics::FindChangeType(ChangeType type, int64_t& count) const {
  std::lock_guard lock(m_guard);
  return Find(m_tables.byChangeType, type, count);
}

bool CChangeStatistics::FindSizeBand(int band, int64_t& count) const {
  std::lock_guard lock(m_guard);
  return Find(m_tables.bySizeBand, band, count);
}

bool CChangeStatistics::FindOwner(const std::string& owner,
                                  int64_t& count) const {
  std::lock_guard lock(m_guard);
  return Find(m_tables.byOwner, owner, count);
}

}  // namespace qw::engine
