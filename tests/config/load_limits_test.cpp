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
#include <fstream>
#include <functional>
#include <string>

#include "config/configuration_file.h"
#include "config/report_file.h"
#include "support/temp_dir.h"

namespace {

using qw::test::TempDir;

// `head`, `unit` repeated, `tail`: exactly `bytes` long (filled up with
// blanks before the tail).
void WriteShape(const std::string& path, const std::string& head,
                const std::string& unit, const std::string& tail,
                size_t bytes) {
  std::string block;
  while (block.size() < (1 << 20)) block += unit;
  std::ofstream out(path, std::ios::binary);
  out << head;
  size_t written = head.size() + tail.size();
  while (written + block.size() <= bytes) {
    out << block;
    written += block.size();
  }
  while (written + unit.size() <= bytes) {
    out << unit;
    written += unit.size();
  }
  out << std::string(bytes - written, ' ') << tail;
}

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
    _exit(load() ? 0 : 1);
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
      qw::config::Settings settings;
      qw::engine::CMessageLog log;
      qw::engine::CFileChangePool pool{settings.Advanced.RemoveDupFSChanges,
                                       settings.Advanced.KeppNumInMemory};
      qw::engine::CDirectoryWatcher watcher{
          settings.EventMask, {settings.MonitorMask, pool, log}, log};
      qw::rules::ActionList actions;
      qw::rules::RuleList ruleList;
      qw::platform::DataProtection protection(dir / "key");
      qw::config::ConfigurationTarget target{settings, actions, ruleList,
                                             watcher,  log,     protection};
      bool loaded = qw::config::LoadConfiguration(path, target);
      if (rules == 0)  // refused, and said so
        return !loaded && log.Count() == 1 &&
               log.Entries()[0].text == qw::config::kConfigurationUnreadable;
      return loaded && ruleList.size() == rules;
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

TEST(LoadLimits, TheLargestReportLoadsWithinAGibAndALargerIsRefused) {
  TempDir dir;
  auto load = [](const std::string& path, bool accepted) {
    return [path, accepted] {
      qw::platform::Relaxed<int32_t> removeDup{0};
      qw::platform::Relaxed<int32_t> capacity{2147483647};
      qw::engine::CFileChangePool pool{removeDup, capacity};
      qw::engine::CChangeStatistics statistics;
      qw::engine::CMessageLog log;
      qw::config::ReportLoadTarget target{
          pool,     statistics, log, {}, {},
          &capacity};
      bool loaded = qw::config::LoadReport(path, target);
      if (!accepted)
        return !loaded && log.Count() == 1 &&
               log.Entries()[0].text == qw::config::kReportUnreadable;
      return loaded && pool.Count() == 1;
    };
  };
  // Empty elements cost the most per byte of any report.
  const size_t limit = qw::config::kMaxReportSize;
  const std::string head =
      "<Document><FileChanges><FileChange Operation='1' FilePath='/a'/>";
  const std::string tail = "</FileChanges></Document>";
  WriteShape(dir / "max.rpt", head, "<a/>", tail, limit);
  EXPECT_TRUE(LoadsWithin(kGiB, load(dir / "max.rpt", true)));
  WriteShape(dir / "over.rpt", head, "<a/>", tail, limit + 1);
  EXPECT_TRUE(LoadsWithin(kSmall, load(dir / "over.rpt", false)));
}

}  // namespace
