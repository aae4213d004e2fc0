// Peak memory of loading configuration and report files of a given size,
// each loaded in a child process of its own: the worst shapes a hand-made
// file can take, and a report as the program writes it (once with every
// change kept by the store, once with the store keeping almost nothing, which
// shows the loader's own memory).
//   bench_load_memory [MiB]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/configuration_file.h"
#include "config/report_file.h"
#include "support/configuration_objects.h"
#include "support/shaped_file.h"

namespace {

using namespace qw;
using test::WriteShape;

// Loads into fresh objects whose key file sits beside the loaded file, then prints the loader's
// result and how much it built.
void LoadConfigurationFile(const std::string& path) {
  test::ConfigurationObjects o(path + ".key");
  bool loaded = config::LoadConfiguration(path, o.target);
  std::printf("  loaded=%d actions=%zu rules=%zu", loaded, o.actions.size(),
              o.rules.size());
}

void LoadReportFile(const std::string& path, bool removeRepeats) {
  // removeRepeats turns into removeDup 1. The capacity is also handed to the target through a
  // pointer.
  platform::Relaxed<int32_t> removeDup{removeRepeats ? 1 : 0};
  platform::Relaxed<int32_t> capacity{2147483647};
  engine::CFileChangePool pool{removeDup, capacity};
  engine::CChangeStatistics statistics;
  engine::CMessageLog log;
  config::ReportLoadTarget target{pool, statistics, log, {}, {}, &capacity};
  bool loaded = config::LoadReport(path, target);
  std::printf("  loaded=%d changes=%zu", loaded, pool.Count());
}

enum class Kind { kConfiguration, kReport, kReportRepeatsRemoved };

void Measure(const char* name, const std::string& path, Kind kind) {
  // stdout is flushed before fork; otherwise any buffered text would be copied into the child and
  // printed twice.
  std::fflush(stdout);
  double fileMiB =
      static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  auto start = std::chrono::steady_clock::now();
  // Each load runs in its own forked child, so the rusage that wait4 returns describes that load
  // alone.
  pid_t child = fork();
  if (child == 0) {
    std::printf("%-22s", name);
    if (kind == Kind::kConfiguration)
      LoadConfigurationFile(path);
    else
      LoadReportFile(path, kind == Kind::kReportRepeatsRemoved);
    std::fflush(stdout);
    // _exit skips stdio flushing in the child, which is why the explicit fflush comes just before
    // it.
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  // ru_maxrss is in KiB on Linux, so dividing by 1024 gives MiB. For example, 524288 KiB is 512
  // MiB, which for a 16 MiB file reads as 32.0 per MiB.
  double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::printf("  file=%.1f MiB peak=%.0f MiB (%.1f per MiB) %.2f s\n", fileMiB,
              peakMiB, peakMiB / fileMiB, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  // The argument is truncated to whole MiB before multiplying: "2.5" becomes 2, giving 2097152
  // bytes.
  const size_t bytes =
      static_cast<size_t>(argc > 1 ? std::atof(argv[1]) : 16) * (1 << 20);
  std::string pattern =
      (std::filesystem::temp_directory_path() / "qwmem-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const std::string dir = pattern;

  const std::string cfg = dir + "/c.cfg";
  WriteShape(cfg, "<Document><Actions>", "<Action Type='Email'/>",
             "</Actions></Document>", bytes);
  // cfg is rewritten before each Measure, so each load reads the shape written just before it.
  Measure("cfg email actions", cfg, Kind::kConfiguration);
  WriteShape(cfg, "<Document><Actions>", "<Action Type='Beep'/>",
             "</Actions></Document>", bytes);
  Measure("cfg beep actions", cfg, Kind::kConfiguration);
  WriteShape(cfg, "<Document><Rules>", "<Rule/>", "</Rules></Document>", bytes);
  Measure("cfg rules", cfg, Kind::kConfiguration);
  WriteShape(cfg, "<Document><Actions>", "<Action/>", "</Actions></Document>",
             bytes);
  Measure("cfg unknown actions", cfg, Kind::kConfiguration);
  WriteShape(cfg, "<Document>", "<a/>", "</Document>", bytes);
  Measure("cfg empty elements", cfg, Kind::kConfiguration);

  const std::string rpt = dir + "/r.rpt";
  WriteShape(rpt,
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" "
             "?>\n<Document>\n    <Summary>\n    </Summary>\n    "
             "<FileChanges>\n",
             "        <FileChange Date=\"2024/01/01\" Time=\"12:00:00\" "
             "Operation=\"1\" FilePath=\"/gone/a.txt\"/>\n",
             "    </FileChanges>\n</Document>\n", bytes);
  // Both loads read the same file. Only removeDup differs between them: 0 for the first and 1 for
  // the second.
  Measure("rpt as written", rpt, Kind::kReport);
  Measure("rpt written, repeats", rpt, Kind::kReportRepeatsRemoved);
  WriteShape(rpt, "<Document><FileChanges>",
             "<FileChange Operation='1' FilePath='/a'/>",
             "</FileChanges></Document>", bytes);
  Measure("rpt short changes", rpt, Kind::kReport);
  WriteShape(rpt, "<Document><FileChanges>", "<a/>",
             "</FileChanges></Document>", bytes);
  Measure("rpt empty elements", rpt, Kind::kReport);

  // The head opens the FilePath attribute and the tail closes it, so everything WriteShape puts
  // between them belongs to a single path.
  WriteShape(rpt, "<Document><FileChanges><FileChange Operation='1' FilePath='",
             "/long", "'/></FileChanges></Document>", bytes);
  Measure("rpt one long path", rpt, Kind::kReport);

  std::filesystem::remove_all(dir);
  return 0;
}
