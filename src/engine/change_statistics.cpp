#include "engine/change_statistics.h"

namespace qw::engine {

void CChangeStatistics::Count(const CFileChange& change) {
  std::string extension = change.ExtensionNoDot();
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

}  // namespace qw::engine
