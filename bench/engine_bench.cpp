// The engine's hot paths: pool add and read, decoding one entry, memory per
// stored change, and the time from a change on disk to its record.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/decode_notification.h"
#include "engine/directory_watcher.h"
#include "engine/file_change_pool.h"

namespace {

using namespace qw::engine;
using qw::platform::Relaxed;

// Every sample shares its type, attributes, size, owner and extension. Only the number in the file
// name differs, so each i gives a distinct path.
CFileChange Sample(size_t i) {
  return CFileChange(
      ChangeType::kModified,
      "/home/user/projects/data/file" + std::to_string(i) + ".txt", 0x80, 4096,
      "user", ".txt", 1, 2, 3);
}

// removeDup and capacity are declared before pool, so they are constructed before the pool is
// built from them.
struct FilledPool {
  Relaxed<int32_t> removeDup{1};
  // This is the int32_t maximum, so the capacity is set as high as its type allows.
  Relaxed<int32_t> capacity{2147483647};
  CFileChangePool pool{removeDup, capacity};
  explicit FilledPool(size_t n) {
    for (size_t i = 0; i < n; ++i) pool.Add(Sample(i));
  }
};

void BM_PoolAdd_1M(benchmark::State& state) {
  FilledPool filled(1000000);
  size_t i = 1000000;
  CFileChange change = Sample(0);
  for (auto _ : state) {
    // The path equals that of the preloaded file0, so only the rising size, starting at 1000000,
    // tells successive adds apart.
    change.size = i++;  // no duplicate
    filled.pool.Add(change);
  }
}
BENCHMARK(BM_PoolAdd_1M)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PoolReadNext_1M(benchmark::State& state) {
  FilledPool filled(1000000);
  CFileChangePool::Position position;
  CFileChange out;
  for (auto _ : state) {
    // When ReadNextFrom reports nothing left, the position returns to its default. Reads then wrap
    // to the start, and every iteration times a read rather than a stop at the end.
    if (!filled.pool.ReadNextFrom(position, out)) position = {};
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PoolReadNext_1M)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PoolFilteredFullRead_1M(benchmark::State& state) {
  FilledPool filled(1000000);
  // No sample carries the extension log, so the filter matches none of the million changes.
  filled.pool.SetFilter(FilterKind::kExtension, "log");
  CFileChange out;
  for (auto _ : state) {
    // The cursor goes back to 0 each iteration, so every pass walks the whole pool again.
    filled.pool.SetReadCursor(0);
    while (filled.pool.ReadNext(out, true)) {
    }
  }
}
BENCHMARK(BM_PoolFilteredFullRead_1M)->Unit(benchmark::kMillisecond);

// Resident bytes per stored change, the path's own bytes left out: the
// pool's blocks come from the kernel, the paths from the heap.
size_t ResidentBytes() {
  // The first two fields of statm are total and resident pages. Resident pages times the page size
  // gives resident bytes.
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void BM_PoolMemoryPerChange(benchmark::State& state) {
  for (auto _ : state) {
    size_t before = ResidentBytes();
    size_t pathBytes = 0;
    {
      Relaxed<int32_t> removeDup{0};
      Relaxed<int32_t> capacity{2147483647};
      auto pool = std::make_unique<CFileChangePool>(removeDup, capacity);
      for (size_t i = 0; i < 1000000; ++i) {
        CFileChange change = Sample(i);
        // Summing the path lengths lets them be taken out of the growth. For example, 120e6 bytes
        // of growth with 50e6 bytes of path text gives (120e6 - 50e6) / 1e6 = 70 bytes per change.
        pathBytes += change.path.size();
        pool->Add(change);
      }
      // This is read while the pool is still alive inside the block; closing the block destroys
      // it.
      size_t after = ResidentBytes();
      state.counters["bytes_per_change"] =
          static_cast<double>(after - before - pathBytes) / 1e6;
    }
  }
}
BENCHMARK(BM_PoolMemoryPerChange)->Iterations(1)->Unit(benchmark::kMillisecond);

// One entry of an existing file: facts and owner, the owner pause left out.
void BM_DecodeExistingFile(benchmark::State& state) {
  std::string dir = std::filesystem::temp_directory_path() / "qw-bench-XXXXXX";
  // mkdtemp replaces the X's in place in dir's own buffer, so afterwards dir names the created
  // folder.
  mkdtemp(dir.data());
  { std::ofstream(dir + "/some file.txt") << "content"; }
  Relaxed<uint32_t> monitorMask{15};
  Relaxed<int32_t> removeDup{0};
  Relaxed<int32_t> capacity{2147483647};
  CFileChangePool pool{removeDup, capacity};
  CMessageLog log;
  DecodeContext context{monitorMask, pool, log};
  // A zeroed, 8-byte-aligned 64-byte buffer holds the single entry: the header fields set below,
  // then the 13-byte name copied after them.
  alignas(8) unsigned char buffer[64] = {};
  auto* entry = reinterpret_cast<qw::platform::FileNotifyInformation*>(buffer);
  const std::string name = "some file.txt";
  entry->Action = 3;
  entry->FileNameLength = name.size();
  std::memcpy(buffer + 12, name.data(), name.size());
  for (auto _ : state) DecodeNotification(*entry, dir, context);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DecodeExistingFile)->Repetitions(5)->ReportAggregatesOnly(true);

// From a file created in a watched folder to its record in the pool, with
// 1 or 10 watched folders (the change in the last one).
void BM_ChangeToPoolLatency(benchmark::State& state) {
  std::string base = std::filesystem::temp_directory_path() / "qw-bench-XXXXXX";
  mkdtemp(base.data());
  Relaxed<uint32_t> monitorMask{15};
  Relaxed<uint32_t> eventMask{0x1};
  Relaxed<int32_t> removeDup{0};
  Relaxed<int32_t> capacity{2147483647};
  CFileChangePool pool{removeDup, capacity};
  CMessageLog log;
  CDirectoryWatcher watcher{eventMask, DecodeContext{monitorMask, pool, log},
                            log};
  std::string dir;
  // state.range(0) is 1 or 10. dir is left naming the last folder made, and every file below is
  // created there.
  for (int64_t n = 0; n < state.range(0); ++n) {
    dir = base + "/folder" + std::to_string(n);
    std::filesystem::create_directory(dir);
    watcher.AddFolder(dir);
  }
  // Start is called only after every AddFolder, so all folders are registered before watching
  // begins.
  watcher.Start();
  size_t i = 0;
  std::vector<double> latencies;
  for (auto _ : state) {
    // The count taken before the create is the baseline. The spin below yields until the pool
    // grows past it, which marks the arrival of the record.
    size_t before = pool.Count();
    auto start = std::chrono::steady_clock::now();
    int fd = ::open((dir + "/f" + std::to_string(i++)).c_str(),
                    O_CREAT | O_WRONLY, 0644);
    ::close(fd);
    while (pool.Count() == before) std::this_thread::yield();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    latencies.push_back(seconds);
    // With UseManualTime, the create-to-record span measured here is the only time reported for
    // the iteration.
    state.SetIterationTime(seconds);
  }
  std::sort(latencies.begin(), latencies.end());
  // The latencies are sorted and the middle one is taken: with 1000 iterations that is index 500.
  state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
  // The watcher is shut down before its folders are removed, so it no longer watches them when
  // they go.
  watcher.Shutdown();
  std::filesystem::remove_all(base);
}
BENCHMARK(BM_ChangeToPoolLatency)
    ->Arg(1)
    ->Arg(10)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
