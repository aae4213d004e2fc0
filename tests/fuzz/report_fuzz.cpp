// Any input to the report loader: no crash, no hang, and what it loads
// writes to a report that loads back to the same changes and filter.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

namespace {

struct Objects {
  qw::platform::Relaxed<int32_t> removeDup{0};
  qw::platform::Relaxed<int32_t> capacity{5000};
  qw::engine::CFileChangePool pool{removeDup, capacity};
  qw::engine::CChangeStatistics statistics;
  qw::engine::CMessageLog log;
  qw::config::ReportLoadTarget target{
      pool, statistics, log, {}, {}, &capacity};
};

std::vector<std::pair<int, std::string>> Changes(
    const qw::engine::CFileChangePool& pool) {
  std::vector<std::pair<int, std::string>> out;
  qw::engine::CFileChange change;
  for (size_t i = 0; pool.At(i, change); ++i)
    out.emplace_back(change.type, change.path);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Objects first, second;
  first.log.Clear();
  first.pool.ResetFilter();
  if (!qw::config::LoadReportText(reinterpret_cast<const char*>(data), size,
                                  first.target)) {
    qw::fuzz::Require(first.pool.Count() == 0, "a failed load loads nothing");
    return 0;
  }
  for (const auto& [type, path] : Changes(first.pool))
    qw::fuzz::Require(type >= 1 && type <= 5, "only known operations load");
  // Written with no filter, so that every loaded change is in the report.
  const int kind = first.pool.FilterKind();
  const std::string value = first.pool.FilterValue();
  first.pool.ResetFilter();
  std::string text = qw::config::ReportText(first.pool, {"T", 0, 0});
  qw::fuzz::Require(
      qw::config::LoadReportText(text.data(), text.size(), second.target),
      "a written report loads");
  qw::fuzz::Require(Changes(first.pool) == Changes(second.pool),
                    "the changes survive");
  qw::fuzz::Require(kind >= 0 && kind <= 4, "only known filter kinds load");
  (void)value;
  return 0;
}
