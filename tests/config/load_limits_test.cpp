// The memory that loading a configuration or a report can take: the
// largest accepted files of the shapes that cost the most load within
// 1 GiB, and a file one byte larger is refused without being read. Each
// load runs in a child process under an address-space limit, so a load that
// allocated past it fails instead of passing by luck.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "config/configuration_file.h"
#include "config/report_file.h"
#include "support/configuration_objects.h"
#include "support/shaped_file.h"
#include "support/temp_dir.h"

namespace {

using qw::test::TempDir;
using qw::test::WriteShape;

size_t AddressSpace() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmSize:", 0) == 0)
      return static_cast<size_t>(std::atoll(line.c_str() + 7)) * 1024;
  return 0;
}

// Runs `load` in a child whose address space may grow by `budget` bytes;
// true when it answered true (false also when it ran out of memory).
bool LoadsWithin(size_t budget, const std::function<bool()>& load) {
  pid_t child = fork();
  if (child == 0) {
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = AddressSpace() + budget;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    // Out of memory must end the child here, not let it run on with the
    // rest of the tests.
    bool loaded = false;
    try {
      loaded = load();
    } catch (...) {
      _exit(4);
    }
    _exit(loaded ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "the load died (out of memory?)";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr size_t kGiB = size_t{1} << 30;
constexpr size_t kSmall = size_t{64} << 20;

TEST(LoadLimits, TheLargestConfigurationLoadsWithinAGibAndALargerIsRefused) {
  TempDir dir;
  auto load = [&](const std::string& path, size_t rules) {
    return [path, rules, &dir] {
      qw::test::ConfigurationObjects o(dir / "key");
      bool loaded = qw::config::LoadConfiguration(path, o.target);
      if (rules == 0)  // refused, and said so
        return !loaded && o.log.Count() == 1 &&
               o.log.Entries()[0].text == qw::config::kConfigurationUnreadable;
      return loaded && o.rules.size() == rules;
    };
  };
  // Empty rules cost the most per byte of any configuration.
  const size_t limit = qw::config::kMaxConfigurationSize;
  WriteShape(dir / "max.cfg", "<Document><Rules>", "<Rule/>",
             "</Rules></Document>", limit);
  const size_t rules = (limit - 36) / 7;
  EXPECT_TRUE(LoadsWithin(kGiB, load(dir / "max.cfg", rules)));
  WriteShape(dir / "over.cfg", "<Document><Rules>", "<Rule/>",
             "</Rules></Document>", limit + 1);
  EXPECT_TRUE(LoadsWithin(kSmall, load(dir / "over.cfg", 0)));
}

// The report loader holds the file's text and walks it: whatever the
// shape, a report takes its own size and a little more, besides the
// changes the store keeps.
struct ReportLoad {
  std::string path;
  bool accepted;
  size_t changes;  // expected in the store
  // Repeats removed: a repeat loaded in another second than the change
  // before it differs from it, so a few more may stay.
  int32_t removeDup = 0;

  bool operator()() const {
    qw::platform::Relaxed<int32_t> duplicates{removeDup};
    qw::platform::Relaxed<int32_t> capacity{2147483647};
    qw::engine::CFileChangePool pool{duplicates, capacity};
    qw::engine::CChangeStatistics statistics;
    qw::engine::CMessageLog log;
    qw::config::ReportLoadTarget target{pool, statistics, log,
                                        {},   {},         &capacity};
    bool loaded = qw::config::LoadReport(path, target);
    if (!accepted)
      return !loaded && log.Count() == 1 &&
             log.Entries()[0].text == qw::config::kReportUnreadable;
    const size_t extra = removeDup ? 64 : 0;
    return loaded && pool.Count() >= changes &&
           pool.Count() <= changes + extra && log.Count() == 0;
  }
};

// Room for the loader's own few kilobytes and the allocator's arenas.
constexpr size_t kSlack = size_t{64} << 20;

TEST(LoadLimits,
     TheLargestReportLoadsInLittleMoreThanItsSizeAndALargerIsRefused) {
  TempDir dir;
  // Empty elements, which cost a tree 33 times their size, cost no more
  // than any other text.
  const size_t limit = qw::config::kMaxReportSize;
  const std::string head =
      "<Document><FileChanges><FileChange Operation='1' FilePath='/a'/>";
  const std::string tail = "</FileChanges></Document>";
  WriteShape(dir / "max.rpt", head, "<a/>", tail, limit);
  EXPECT_TRUE(
      LoadsWithin(limit + kSlack, ReportLoad{dir / "max.rpt", true, 1}));
  std::filesystem::remove(dir / "max.rpt");
  WriteShape(dir / "over.rpt", head, "<a/>", tail, limit + 1);
  EXPECT_TRUE(LoadsWithin(kSmall, ReportLoad{dir / "over.rpt", false, 0}));
}

TEST(LoadLimits, AWrittenReportOfSixtyMebibytesLoadsInLittleMoreThanItsSize) {
  TempDir dir;
  const std::string path = dir / "big.rpt";
  {
    // Through the program's own writer: the same change over and over,
    // which the store (removing repeats) keeps once, then one other.
    qw::platform::Relaxed<int32_t> removeDup{0};
    qw::platform::Relaxed<int32_t> capacity{2147483647};
    qw::engine::CFileChangePool pool{removeDup, capacity};
    const qw::engine::CFileChange same(qw::engine::ChangeType::kCreated,
                                       dir / "gone/same name.txt", 0, 0,
                                       "Unknown", ".txt", 0, 0, 0);
    for (int i = 0; i < 600000; ++i) pool.Add(same);
    pool.Add(qw::engine::CFileChange(qw::engine::ChangeType::kRemoved,
                                     dir / "gone/last.txt", 0, 0, "Unknown",
                                     ".txt", 0, 0, 0));
    ASSERT_TRUE(qw::config::WriteReport(path, pool, {"T", 0, 0}));
  }
  const size_t size = std::filesystem::file_size(path);
  ASSERT_GT(size, size_t{60} << 20);
  // The tree took about 8 times the file: 480 MiB and more.
  EXPECT_TRUE(LoadsWithin(size + kSlack, ReportLoad{path, true, 2, 1}));
}

}  // namespace
