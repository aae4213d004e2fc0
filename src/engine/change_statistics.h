#pragma once
// The four count tables of the statistics tree, with their own guard: the
// update thread counts, the window thread reads and clears.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/file_change.h"

namespace qw::engine {

// The extension key of a change without extension.
inline constexpr const char* kNoExtension = "No Extension";

class CChangeStatistics {
 public:
  struct Tables {
    std::map<std::string, int64_t> byExtension;
    std::map<ChangeType, int64_t> byChangeType;
    std::map<int, int64_t> bySizeBand;
    std::map<std::string, int64_t> byOwner;
  };

  // Counts one change in all four tables.
  void Count(const CFileChange& change);
  // Empties all four tables.
  void Clear();
  // A copy of the tables, taken under the guard.
  Tables Read() const;
  // The count of one key of one table, looked up under the guard; false
  // when the table has no entry for it.
  bool FindExtension(const std::string& key, int64_t& count) const;
  bool FindChangeType(ChangeType type, int64_t& count) const;
  bool FindSizeBand(int band, int64_t& count) const;
  bool FindOwner(const std::string& owner, int64_t& count) const;

 private:
  mutable std::mutex m_guard;
  Tables m_tables;
};

}  // namespace qw::engine
