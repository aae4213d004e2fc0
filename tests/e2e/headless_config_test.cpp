// The built program in its headless face with a configuration file: rules
// and their command actions, the masks and the capacity from the file, and
// the report written at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "config/report_file.h"
#include "support/notify_socket.h"
#include "support/program_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using qw::test::ReadFile;
using qw::test::TempDir;
using qw::test::WriteFile;

struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

// Starts the program with HOME and the configuration folder inside `dir`,
// lets `duringRun` make its changes, and waits for the end of the run.
ProgramRun RunProgram(const TempDir& dir, const std::vector<std::string>& args,
                      const std::function<void()>& duringRun) {
  // Monitoring has started once the program tells the service manager it
  // is ready: every watch is placed by then.
  qw::test::NotifySocket manager(dir / "notify");
  qw::test::ProgramProcess program(
      QW_PROGRAM, args, dir.path(),
      {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir / "config",
       "NOTIFY_SOCKET=" + dir / "notify"});
  ProgramRun run;
  if (!program.Started()) return run;
  manager.WaitFor("READY=1", 10s);  // a run that fails to start never is
  duringRun();
  run.exitCode = program.Wait(15s);
  run.out = program.Out();
  run.err = program.Err();
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The paths of a report, loaded back as Load Report loads it.
std::vector<std::string> ReportPaths(const std::string& path) {
  qw::platform::Relaxed<int32_t> removeDup{1}, capacity{1000};
  qw::engine::CFileChangePool pool{removeDup, capacity};
  qw::engine::CChangeStatistics statistics;
  qw::engine::CMessageLog log;
  qw::config::ReportLoadTarget target{pool, statistics, log, {}, {}};
  EXPECT_TRUE(qw::config::LoadReport(path, target));
  EXPECT_EQ(log.Count(), 0u);
  std::vector<std::string> paths;
  qw::engine::CFileChange change;
  for (size_t i = 0; pool.At(i, change); ++i) {
    EXPECT_EQ(change.type, qw::engine::ChangeType::kCreated);
    paths.push_back(change.path);
  }
  return paths;
}

TEST(HeadlessConfig, CommandRuleRunsForEachMatchingChangeAndTheReportLoads) {
  TempDir dir;
  const std::string w = dir / "w";
  std::filesystem::create_directories(w);
  // The report folder: Documents/Quellwatch, with four old reports.
  const std::string reports = dir / "Documents/Quellwatch";
  std::filesystem::create_directories(reports);
  for (int i = 0; i < 4; ++i) {
    WriteFile(reports + "/old" + std::to_string(i) + ".rpt", "");
    std::this_thread::sleep_for(15ms);
  }
  // Only creations are recorded (MonitorMask 1), of names only (EventMask
  // 3); keep the last 3 reports.
  WriteFile(dir / "service.cfg",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
            "<Document>\n"
            "    <WatchDirs Value=\"" +
                dir / "elsewhere" +
                "\"/>\n"
                "    <MonitorMask Value=\"1\"/>\n"
                "    <EventMask Value=\"3\"/>\n"
                "    <Actions>\n"
                "        <Action Name=\"log it\" Type=\"Command\" "
                "Command=\"printf &apos;%s\\n&apos; ${FILEPATH} &gt;&gt; " +
                dir / "ran.log" +
                "\" User=\"\" Password=\"\"/>\n"
                "    </Actions>\n"
                "    <Rules>\n"
                "        <Rule Name=\"text files\" Object=\"0\" Operator=\"0\" "
                "Value=\".*\\.txt\" Action=\"log it\"/>\n"
                "    </Rules>\n"
                "    <AdvancedSettings>\n"
                "        <KeepReportFiles Value=\"4\"/>\n"
                "    </AdvancedSettings>\n"
                "</Document>\n");
  const std::string report = reports + "/run.rpt";
  ProgramRun run =
      RunProgram(dir,
                 {"--headless", "--config", dir / "service.cfg", "--watch", w,
                  "--duration", "2", "--report", report},
                 [&] {
                   WriteFile(w + "/a b.txt", "1");
                   WriteFile(w + "/c.log", "22");
                   WriteFile(w + "/it's.txt", "333");
                   WriteFile(w + "/d.TXT", "");
                 });
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // One line per creation, nothing else.
  auto out = Lines(run.out);
  ASSERT_EQ(out.size(), 4u) << run.out;
  for (const auto& line : out)
    EXPECT_NE(line.find("\tCreated\t"), std::string::npos) << line;
  // The command ran once per matching change, with the path as one word.
  EXPECT_EQ(Sorted(Lines(ReadFile(dir / "ran.log"))),
            Sorted({w + "/a b.txt", w + "/it's.txt"}));
  const std::regex row(
      "Action\tlog it\t\\d{4}/\\d{2}/\\d{2}\t\\d{2}:\\d{2}:\\d{2}\tSucccess");
  auto err = Lines(run.err);
  ASSERT_EQ(err.size(), 2u) << run.err;
  for (const auto& line : err) EXPECT_TRUE(std::regex_match(line, row)) << line;

  // The report holds the four changes and loads back; the oldest of the
  // old reports made room for it.
  EXPECT_EQ(
      Sorted(ReportPaths(report)),
      Sorted({w + "/a b.txt", w + "/c.log", w + "/it's.txt", w + "/d.TXT"}));
  EXPECT_FALSE(std::filesystem::exists(reports + "/old0.rpt"));
  EXPECT_TRUE(std::filesystem::exists(reports + "/old1.rpt"));
  // A run of two seconds, counted in whole seconds of the clock.
  EXPECT_TRUE(std::regex_search(ReadFile(report),
                                std::regex("<ProcessTime Value=\"[23]\"/>")));
}

TEST(HeadlessConfig, TheFileSetsTheFoldersCapacityAndPasswordsItCannotRead) {
  TempDir dir;
  const std::string w = dir / "w";
  std::filesystem::create_directories(w);
  WriteFile(
      dir / "service.cfg",
      "<Document>\n"
      "  <WatchDirs Value=\";" +
          w + ";;" + w +
          ";\"/>\n"
          "  <MonitorMask Value=\"1\"/>\n"
          "  <Actions>\n"
          "    <Action Name=\"mail\" Type=\"Email\" ServerName=\"127.0.0.1\" "
          "Port=\"1\" "
          "AccountPassword=\"qwprotected:v1:"
          "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"/>\n"
          "  </Actions>\n"
          "  <AdvancedSettings><KeppNumInMemory Value=\"2\"/>"
          "<KeepReportFiles Value=\"9\"/></AdvancedSettings>\n"
          "</Document>\n");
  // Outside the report folder nothing is pruned; the invalid retention
  // choice keeps every part and is said once. The capacity of two holds
  // nobody up: every change is printed, and the full store goes into the
  // numbered parts beside the report.
  ProgramRun run = RunProgram(dir,
                              {"--headless", "--config", dir / "service.cfg",
                               "--duration", "1.5", "--report", dir / "r.rpt"},
                              [&] {
                                for (int i = 0; i < 5; ++i)
                                  WriteFile(w + "/f" + std::to_string(i), "");
                              });
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 5u) << run.out;
  // Kept sealed, with the key file and why it could not be used.
  EXPECT_EQ(Lines(run.err)[0],
            "Error\tConfiguration:A stored password cannot be opened and is "
            "kept sealed (" +
                dir / "config/quellwatch/secret.key" +
                ": the key file is missing)!");
  std::vector<std::string> reported;
  size_t parts = 0;
  for (;
       std::filesystem::exists(dir / "r." + std::to_string(parts + 1) + ".rpt");
       ++parts) {
    for (auto& path :
         ReportPaths(dir / "r." + std::to_string(parts + 1) + ".rpt"))
      reported.push_back(path);
  }
  for (auto& path : ReportPaths(dir / "r.rpt")) reported.push_back(path);
  EXPECT_GE(parts, 2u);
  EXPECT_EQ(reported, (std::vector<std::string>{w + "/f0", w + "/f1", w + "/f2",
                                                w + "/f3", w + "/f4"}));
  const std::string err = run.err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), long(parts) + 2) << err;
  EXPECT_NE(err.find("OnFileSaveReport:m_nKeepReportFiles is invalid"),
            std::string::npos);
  EXPECT_TRUE(std::regex_search(
      err, std::regex("Error\tQuellwatch:The store was full: [12] changes "
                      "were written to " +
                      dir / "r.1.rpt" + " and let go.\n")))
      << err;
}

// Without --config a missing Default.cfg is the first start: the defaults
// stand. A file named with --config must exist and be readable, or the run
// ends at once with exit code 2 and says why.
TEST(HeadlessConfig, AMissingConfigurationIsAnErrorOnlyWhenNamed) {
  TempDir dir;
  std::filesystem::create_directories(dir / "w");
  ProgramRun run =
      RunProgram(dir, {"--headless", "--watch", dir / "w", "--duration", "1"},
                 [&] { WriteFile(dir / "w/x", "12"); });
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Default masks: the creation and the write are both recorded.
  EXPECT_GE(Lines(run.out).size(), 2u) << run.out;

  WriteFile(dir / "broken.cfg", "<Document><WatchDirs Value='");
  WriteFile(dir / "empty.cfg", "");
  const struct {
    std::string file;
    int exitCode;
    std::string err;
  } cases[] = {
      {dir / "none.cfg", 2,
       "Error\tConfiguration:The configuration file cannot be read! (" +
           dir / "none.cfg" + ": No such file or directory)\n"},
      {dir / "broken.cfg", 2,
       "Error\tConfiguration:The configuration file cannot be read!\n"},
      // An empty file is readable: the defaults stand.
      {dir / "empty.cfg", 0, ""},
  };
  for (const auto& c : cases) {
    run = RunProgram(dir,
                     {"--headless", "--config", c.file, "--watch", dir / "w",
                      "--duration", "0.5"},
                     [] {});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.file;
    EXPECT_EQ(run.err, c.err) << c.file;
    if (c.exitCode) {
      EXPECT_EQ(run.out, "") << c.file;
    }
  }
}

// A report that cannot be written ends the run with an error line and a
// non-zero code; the file that was there stays as it was.
TEST(HeadlessConfig, AReportThatCannotBeWrittenIsAnError) {
  TempDir dir;
  std::filesystem::create_directories(dir / "w");
  std::filesystem::create_directories(dir / "reports");
  WriteFile(dir / "reports/kept.rpt", "the earlier report");
  const struct {
    std::string report;
    std::string reason;
  } cases[] = {
      {dir / "missing/r.rpt", "No such file or directory"},
      {dir / "reports/kept.rpt/r.rpt", "Not a directory"},
  };
  for (const auto& c : cases) {
    ProgramRun run = RunProgram(dir,
                                {"--headless", "--watch", dir / "w",
                                 "--duration", "0.5", "--report", c.report},
                                [] {});
    EXPECT_EQ(run.exitCode, 1) << c.report;
    EXPECT_NE(run.err.find("Error\tSaveReport:The report file cannot be "
                           "written! ("),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
  EXPECT_EQ(qw::test::ReadFile(dir / "reports/kept.rpt"), "the earlier report");
}

}  // namespace
