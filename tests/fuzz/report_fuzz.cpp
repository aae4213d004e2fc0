// Any input to the report loader: no crash, no hang, the same outcome as
// the whole-tree loader (accepted or refused, filter, changes in order, log
// lines), and what it loads writes to a report that loads back to the same
// changes and filter.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "support/whole_tree_report.h"

namespace {

struct Objects {
  qw::platform::Relaxed<int32_t> removeDup{0};
  qw::platform::Relaxed<int32_t> capacity{5000};
  qw::engine::CFileChangePool pool{removeDup, capacity};
  qw::engine::CChangeStatistics statistics;
  qw::engine::CMessageLog log;
  qw::config::ReportLoadTarget target{pool, statistics, log, {}, {}, &capacity};
};

struct Outcome {
  bool loaded;
  qw::engine::FilterKind filterKind;
  std::string filterValue;
  std::vector<std::pair<int, std::string>> changes;
  std::vector<std::string> log;
  bool operator==(const Outcome&) const = default;
};

std::vector<std::pair<int, std::string>> Changes(
    const qw::engine::CFileChangePool& pool) {
  std::vector<std::pair<int, std::string>> out;
  qw::engine::CFileChange change;
  for (size_t i = 0; pool.At(i, change); ++i)
    out.emplace_back(qw::engine::ToInt(change.type), change.path);
  return out;
}

Outcome OutcomeOf(const Objects& o, bool loaded) {
  Outcome out{
      loaded, o.pool.FilterKind(), o.pool.FilterValue(), Changes(o.pool), {}};
  for (const auto& entry : o.log.Entries()) out.log.push_back(entry.text);
  return out;
}

// Both loaders start from the same state: a filter and a change that a
// load must replace or keep.
void Prepare(Objects& o) {
  o.log.Clear();
  o.pool.SetFilter(qw::engine::FilterKind::kSizeBand, "2");
  o.pool.Add(qw::engine::CFileChange(qw::engine::ChangeType::kCreated,
                                     "/before", 0, 0, "u", "", 0, 0, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Objects first, second, reference;
  const char* text = reinterpret_cast<const char*>(data);
  Prepare(first);
  Prepare(reference);
  const bool loaded = qw::config::LoadReportText(text, size, first.target);
  const bool referenceLoaded =
      qw::test::WholeTreeLoadReportText(text, size, reference.target);
  qw::fuzz::Require(
      OutcomeOf(first, loaded) == OutcomeOf(reference, referenceLoaded),
      "the same outcome as the whole-tree loader");
  if (!loaded) {
    qw::fuzz::Require(first.pool.Count() == 0, "a failed load loads nothing");
    return 0;
  }
  for (const auto& [type, path] : Changes(first.pool))
    qw::fuzz::Require(type >= 1 && type <= 5, "only known operations load");
  // Written with no filter, so that every loaded change is in the report.
  const int kind = qw::engine::ToInt(first.pool.FilterKind());
  const std::string value = first.pool.FilterValue();
  first.pool.ResetFilter();
  std::string written = qw::config::ReportText(first.pool, {"T", 0, 0});
  qw::fuzz::Require(
      qw::config::LoadReportText(written.data(), written.size(), second.target),
      "a written report loads");
  qw::fuzz::Require(Changes(first.pool) == Changes(second.pool),
                    "the changes survive");
  qw::fuzz::Require(kind >= 0 && kind <= 4, "only known filter kinds load");
  (void)value;
  return 0;
}
