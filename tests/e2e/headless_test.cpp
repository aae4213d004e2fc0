// The built program in its headless face, run as a user would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/program_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using qw::test::TempDir;
using qw::test::WriteFile;

// The program with its output in files of the test's folder.
class Program : public qw::test::ProgramProcess {
 public:
  Program(const std::vector<std::string>& args, const TempDir& dir)
      : ProgramProcess(QW_PROGRAM, args, dir.path()) {}
};

std::vector<std::vector<std::string>> Lines(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream cells(line);
    while (std::getline(cells, field, '\t')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// True once the program records a cookie file written into `folder`:
// monitoring has started.
bool MonitoringStarted(Program& program, const std::string& folder) {
  for (int i = 0; i < 50; ++i) {
    WriteFile(folder + "/cookie" + std::to_string(i), "");
    if (program.WaitForLines(1, 100ms)) return true;
  }
  return false;
}

// Waits until standard output holds `text`.
bool WaitForText(Program& program, const std::string& text,
                 std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (program.Out().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The rows that are not about a cookie file.
std::vector<std::vector<std::string>> WithoutCookies(
    std::vector<std::vector<std::string>> rows) {
  std::erase_if(rows, [](const std::vector<std::string>& row) {
    return row.size() > 3 && row[3].find("/cookie") != std::string::npos;
  });
  return rows;
}

TEST(Headless, WithoutFoldersItSaysSoAndExits2) {
  TempDir dir;
  WriteFile(dir / "empty.cfg", "");
  Program program({"--headless", "--config", dir / "empty.cfg"}, dir);
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.Wait(), 2);
  EXPECT_EQ(program.Err(), "Please input directories to monitor!\n");
  EXPECT_EQ(program.Out(), "");
}

TEST(Headless, UnknownOptionIsRefused) {
  TempDir dir;
  Program program({"--headless", "--frobnicate"}, dir);
  EXPECT_EQ(program.Wait(), 2);
  EXPECT_NE(program.Err().find("--frobnicate"), std::string::npos);
  EXPECT_NE(program.Err().find("Usage: quellwatch"), std::string::npos);
  EXPECT_EQ(program.Out(), "");
}

TEST(Headless, PrintsOneLinePerChangeAndEndsOnSigterm) {
  TempDir dir;
  std::filesystem::create_directories(dir / "w/sub");
  Program program({"--headless", "--watch", dir / "w"}, dir);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MonitoringStarted(program, dir / "w"));
  WriteFile(dir / "w/sub/a.txt", "12345");
  std::filesystem::rename(dir / "w/sub/a.txt", dir / "w/sub/b\tc.txt");
  ASSERT_TRUE(WaitForText(program, "\tRenameto\t"));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);

  auto rows = WithoutCookies(Lines(program.Out()));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 6u);
  EXPECT_EQ(rows[0][2], "Created");
  EXPECT_EQ(rows[0][3], dir / "w/sub/a.txt");
  EXPECT_EQ(rows[0][0].size(), 10u);  // YYYY/MM/DD
  EXPECT_EQ(rows[0][1].size(), 8u);   // HH:MM:SS
  // The write, then the rename as two lines; a tab in a name is escaped.
  EXPECT_EQ(rows[rows.size() - 2][2], "Renamed");
  EXPECT_EQ(rows.back()[2], "Renameto");
  EXPECT_EQ(rows.back()[3], dir / "w/sub/b\\tc.txt");
  EXPECT_EQ(rows.back()[5], "5");
}

TEST(Headless, DurationEndsTheRunAndStoredChangesAreStillPrinted) {
  TempDir dir;
  std::filesystem::create_directories(dir / "w");
  Program program({"--headless", "--watch", dir / "w", "--duration", "1.5"},
                  dir);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MonitoringStarted(program, dir / "w"));
  for (int i = 0; i < 50; ++i) WriteFile(dir / ("w/f" + std::to_string(i)), "");
  EXPECT_EQ(program.Wait(), 0);
  size_t created = 0;
  for (const auto& row : WithoutCookies(Lines(program.Out())))
    if (row.size() == 6 && row[2] == "Created") ++created;
  EXPECT_EQ(created, 50u);
}

// One folder named in several ways is watched once: every change is
// printed once, with the folder's normal form in the path.
TEST(Headless, AFolderNamedTwiceIsWatchedOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir / "w");
  const auto current = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  Program program({"--headless", "--watch", dir / "w/", "--watch", dir / "w",
                   "--watch", "w//", "--watch", "./w"},
                  dir);
  std::filesystem::current_path(current);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MonitoringStarted(program, dir / "w"));
  WriteFile(dir / "w/x", "");
  ASSERT_TRUE(WaitForText(program, "/x\t"));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  std::vector<std::string> paths;
  for (const auto& row : Lines(program.Out()))
    if (row.size() == 6 && row[2] == "Created" && row[3].size() >= 2 &&
        row[3].compare(row[3].size() - 2, 2, "/x") == 0)
      paths.push_back(row[3]);
  EXPECT_EQ(paths, std::vector<std::string>{dir / "w/x"}) << program.Out();
}

// A burst far larger than the kernel's event queue: every file is recorded
// exactly once (duplicate removal off, an unlimited store).
TEST(Headless, AHundredThousandFilesAtOnceAreAllRecorded) {
  TempDir dir;
  std::filesystem::create_directories(dir / "w");
  WriteFile(dir / "all.cfg",
            "<Document><AdvancedSettings>"
            "<RemoveDupFSChanges Value='FALSE'/>"
            "<KeppNumInMemory Value='2147483647'/>"
            "</AdvancedSettings></Document>");
  Program program({"--headless", "--config", dir / "all.cfg", "--watch",
                   dir / "w", "--duration", "600"},
                  dir);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MonitoringStarted(program, dir / "w"));
  constexpr int kFiles = 100000;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = dir / ("w/f" + std::to_string(i));
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  WriteFile(dir / "w/last", "");
  // Everything is recorded by the time the last file is.
  auto end = std::chrono::steady_clock::now() + 120s;
  while (program.Out().find(dir / "w/last\t") == std::string::npos &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(100ms);
  // A file made after the last one is printed after it: by then any late
  // second line of a file would be out too.
  WriteFile(dir / "w/after", "");
  ASSERT_TRUE(WaitForText(program, dir / "w/after\t"));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(30s), 0);
  std::vector<int> times(kFiles, 0);
  const std::string prefix = dir / "w/f";
  for (const auto& row : Lines(program.Out())) {
    if (row.size() != 6 || row[2] != "Created" ||
        row[3].compare(0, prefix.size(), prefix) != 0)
      continue;
    ++times[std::stoi(row[3].substr(prefix.size()))];
  }
  int missing = 0, twice = 0;
  for (int n : times) {
    missing += n == 0;
    twice += n > 1;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(program.Err().find("Error"), std::string::npos) << program.Err();
}

TEST(Headless, AMissingFolderIsLoggedAndTheOthersReport) {
  TempDir dir;
  std::filesystem::create_directories(dir / "w");
  Program program(
      {"--headless", "--watch", dir / "missing", "--watch", dir / "w"}, dir);
  ASSERT_TRUE(MonitoringStarted(program, dir / "w"));
  WriteFile(dir / "w/x", "");
  ASSERT_TRUE(WaitForText(program, dir / "w/x\t"));
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_NE(program.Err().find(
                "Error\tQuellwatch:Directory Handle creation failed!\n"),
            std::string::npos);
  EXPECT_NE(program.Out().find(dir / "w/x"), std::string::npos);
}

}  // namespace
