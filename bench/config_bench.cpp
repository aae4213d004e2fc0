// The configuration and report files: writing and loading a report of
// 100 000 changes, saving and loading a configuration of 1000 actions and
// 1000 rules.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/configuration_file.h"
#include "config/report_file.h"
#include "support/configuration_objects.h"

namespace {

using namespace qw;

constexpr size_t kChanges = 100000;

// A folder of the benchmark's own, removed at the end.
struct Scratch {
  std::string path;
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qwbench-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : "/tmp";
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Resident memory figures of this process, in MiB.
double StatusMiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// Starts a new peak: the high-water mark falls to what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

engine::CFileChange Sample(size_t i, const std::string& folder) {
  return engine::CFileChange(
      engine::ChangeType{1 + static_cast<int32_t>(i % 5)},
      folder + "/projects/data/subfolder/file" + std::to_string(i) + ".txt",
      0x80, 4096, "user", ".txt", 1, 2, 3);
}

struct Store {
  platform::Relaxed<int32_t> removeDup{1};
  platform::Relaxed<int32_t> capacity{2147483647};
  engine::CFileChangePool pool{removeDup, capacity};
  engine::CChangeStatistics statistics;
  engine::CMessageLog log;
};

void BM_WriteReport_100k(benchmark::State& state) {
  Scratch scratch;
  Store store;
  for (size_t i = 0; i < kChanges; ++i) store.pool.Add(Sample(i, scratch.path));
  const std::string path = scratch.path + "/r.rpt";
  double peakExtra = 0;
  for (auto _ : state) {
    double before = StatusMiB("VmRSS:");
    ResetPeak();
    config::WriteReport(path, store.pool, {"Title", 0, 30});
    peakExtra = std::max(peakExtra, StatusMiB("VmHWM:") - before);
  }
  state.counters["peak_extra_MiB"] = peakExtra;
  state.counters["peak_MiB"] = StatusMiB("VmHWM:");
  state.counters["file_MiB"] =
      static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}
BENCHMARK(BM_WriteReport_100k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Writes a report of `count` sample changes below `folder` (the files made
// too when `existing`), then loads it for every iteration.
void LoadReportRuns(benchmark::State& state, size_t count,
                    const std::string& folder, bool existing) {
  Scratch scratch;
  const std::string path = scratch.path + "/r.rpt";
  {
    Store writer;
    if (existing)
      std::filesystem::create_directories(folder + "/projects/data/subfolder");
    for (size_t i = 0; i < count; ++i) {
      engine::CFileChange change = Sample(i, folder);
      if (existing) std::ofstream(change.path) << "x";
      writer.pool.Add(change);
    }
    config::WriteReport(path, writer.pool, {"Title", 0, 30});
  }
  size_t loaded = 0;
  for (auto _ : state) {
    Store store;
    config::ReportLoadTarget target{store.pool, store.statistics, store.log, {},
                                    {},         &store.capacity};
    config::LoadReport(path, target);
    loaded = store.pool.Count();
  }
  state.counters["loaded"] = static_cast<double>(loaded);
}

void BM_LoadReport_100kMissingFiles(benchmark::State& state) {
  LoadReportRuns(state, kChanges, "/nonexistent/gone", false);
}
BENCHMARK(BM_LoadReport_100kMissingFiles)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Load Report of a report naming 20 000 files that exist: each is looked at
// again for its facts and owner.
void BM_LoadReport_20kExistingFiles(benchmark::State& state) {
  Scratch files;
  LoadReportRuns(state, 20000, files.path, true);
}
BENCHMARK(BM_LoadReport_20kExistingFiles)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The program's objects with 1000 actions and 1000 rules, and a scratch
// folder for their files.
struct Configured : Scratch, test::ConfigurationObjects {
  Configured() : ConfigurationObjects(Scratch::path + "/key") {
    settings.WatchDirs = "/srv/a;/srv/b;/home/user/incoming";
    for (int i = 0; i < 1000; ++i) {
      std::string n = std::to_string(i);
      if (i % 3 == 0)
        actions.push_back(std::make_unique<rules::CEmailAction>(
            "mail " + n, "smtp.example.org", 25, "account" + n, "password" + n,
            "from@example.org", "to@example.org"));
      else if (i % 3 == 1)
        actions.push_back(std::make_unique<rules::CBeepAction>("beep " + n));
      else
        actions.push_back(std::make_unique<rules::CCommandAction>(
            "command " + n, "cp ${FILEPATH} /backup/" + n, "user" + n,
            "secret" + n));
    }
    for (int i = 0; i < 1000; ++i)
      rules.push_back({i % 7, i % 4, ".*\\." + std::to_string(i),
                       actions[static_cast<size_t>(i)].get(),
                       "rule " + std::to_string(i)});
  }
};

void BM_SaveConfiguration_1000(benchmark::State& state) {
  Configured c;
  const std::string path = c.path + "/Default.cfg";
  for (auto _ : state) config::SaveConfiguration(path, c.target);
}
BENCHMARK(BM_SaveConfiguration_1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LoadConfiguration_1000(benchmark::State& state) {
  Configured c;
  const std::string path = c.path + "/Default.cfg";
  config::SaveConfiguration(path, c.target);
  for (auto _ : state) {
    // A fresh reader each time: every password is opened anew.
    platform::DataProtection protection(c.path + "/key");
    config::ConfigurationTarget target{c.settings, c.actions, c.rules,
                                       c.watcher,  c.log,     protection};
    config::LoadConfiguration(path, target);
  }
  state.counters["actions"] = static_cast<double>(c.actions.size());
}
BENCHMARK(BM_LoadConfiguration_1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
