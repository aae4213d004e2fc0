#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/directory_watcher.h"
#include "support/temp_dir.h"

namespace qw::engine {
namespace {

using namespace std::chrono_literals;
using platform::Relaxed;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

void Touch(const std::string& path) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

struct Record {
  int type;
  std::string path;
  bool operator==(const Record&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << "{" << r.type << ", " << r.path << "}";
}

struct WatcherFixture : ::testing::Test {
  TempDir root;
  Relaxed<uint32_t> monitorMask{15};
  Relaxed<uint32_t> eventMask{0x17F};
  Relaxed<int32_t> removeDup{0};
  Relaxed<int32_t> capacity{1000000};
  CFileChangePool pool{removeDup, capacity};
  CMessageLog log;
  CDirectoryWatcher watcher{eventMask,
                            DecodeContext{monitorMask, pool, log, 0ms}, log};

  std::string Folder(const std::string& name) {
    fs::create_directories(root / name);
    return root / name;
  }

  std::vector<Record> Records() {
    std::vector<Record> out;
    CFileChange c;
    for (size_t i = 0; pool.At(i, c); ++i) out.push_back({c.type, c.path});
    return out;
  }

  // Waits until `count` records are stored, then a quiet moment more so
  // that extra records would show.
  std::vector<Record> RecordsAfter(size_t count,
                                   std::chrono::milliseconds quiet = 300ms) {
    auto end = std::chrono::steady_clock::now() + 10s;
    while (pool.Count() < count && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(2ms);
    std::this_thread::sleep_for(quiet);
    return Records();
  }

  std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    for (const auto& e : log.Entries()) texts.push_back(e.text);
    return texts;
  }
};

TEST_F(WatcherFixture, WorkloadAcrossThreeLevelsGivesExactlyTheseRecords) {
  eventMask = 0x1 | 0x2 | 0x10;  // names and writes
  std::string w = Folder("watched");
  std::string outside = Folder("outside");
  fs::create_directories(w + "/a/b");
  WriteFile(outside + "/in.txt", "in");
  watcher.AddFolder(w);
  ASSERT_EQ(watcher.Start(), 1);

  WriteFile(w + "/a/b/f1.txt", "hello");                 // created, written
  fs::rename(w + "/a/b/f1.txt", w + "/a/b/f2.txt");      // renamed in place
  fs::rename(w + "/a/b/f2.txt", w + "/a/f2.txt");        // between folders
  fs::rename(outside + "/in.txt", w + "/a/in.txt");      // moved in
  fs::rename(w + "/a/f2.txt", outside + "/out.txt");     // moved out
  fs::remove(w + "/a/in.txt");                           // deleted
  fs::create_directories(w + "/n1/n2");                  // new folders
  Touch(w + "/n1/n2/g.txt");                             // made at once

  std::vector<Record> expected = {
      {kCreated, w + "/a/b/f1.txt"}, {kModified, w + "/a/b/f1.txt"},
      {kRenamed, w + "/a/b/f1.txt"}, {kRenameto, w + "/a/b/f2.txt"},
      {kRemoved, w + "/a/b/f2.txt"}, {kCreated, w + "/a/f2.txt"},
      {kCreated, w + "/a/in.txt"},   {kRemoved, w + "/a/f2.txt"},
      {kRemoved, w + "/a/in.txt"},   {kCreated, w + "/n1"},
      {kCreated, w + "/n1/n2"},      {kCreated, w + "/n1/n2/g.txt"},
  };
  EXPECT_EQ(RecordsAfter(expected.size()), expected);
  CFileChange newFolder;
  ASSERT_TRUE(pool.At(9, newFolder));
  EXPECT_EQ(newFolder.attributes, 0x10u);  // facts of the folder as it is
  CFileChange oldName;
  ASSERT_TRUE(pool.At(2, oldName));
  EXPECT_EQ(oldName.owner, "Unknown");
  watcher.Stop();
  EXPECT_TRUE(LogTexts().empty());
}

TEST_F(WatcherFixture, PauseDropsChangesAndResumeRecordsInEveryFolder) {
  eventMask = 0x1;
  std::string a = Folder("a"), b = Folder("b");
  watcher.AddFolder(a);
  watcher.AddFolder(b);
  ASSERT_EQ(watcher.Start(), 1);
  EXPECT_EQ(watcher.State(), kRunning);
  EXPECT_EQ(watcher.Start(), 0);  // already running

  watcher.Pause();
  EXPECT_EQ(watcher.State(), kPaused);
  Touch(a + "/during-pause-1");
  Touch(b + "/during-pause-2");
  std::this_thread::sleep_for(400ms);  // both folders served in the pause
  EXPECT_EQ(pool.Count(), 0u);

  EXPECT_EQ(watcher.Start(), 1);  // resume
  EXPECT_EQ(watcher.State(), kRunning);
  Touch(a + "/after-1");
  Touch(b + "/after-2");
  // One thread serves the folders in turn: order across folders may vary.
  auto records = RecordsAfter(2);
  std::sort(records.begin(), records.end(),
            [](const Record& x, const Record& y) { return x.path < y.path; });
  EXPECT_EQ(records, (std::vector<Record>{{kCreated, a + "/after-1"},
                                          {kCreated, b + "/after-2"}}));

  watcher.Pause();
  EXPECT_EQ(watcher.Stop(), 1);  // stop while paused
  EXPECT_EQ(watcher.State(), kStopped);
  EXPECT_GE(watcher.StopTime(), watcher.StartTime());
  Touch(a + "/after-stop");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(pool.Count(), 2u);
  EXPECT_EQ(watcher.Stop(), 1);  // stop while stopped

  // A new run watches again with fresh ports.
  ASSERT_EQ(watcher.Start(), 1);
  Touch(b + "/second-run");
  EXPECT_EQ(RecordsAfter(3).back(), (Record{kCreated, b + "/second-run"}));
}

TEST_F(WatcherFixture, FolderListRules) {
  EXPECT_EQ(watcher.Start(), 0);  // no folder
  EXPECT_EQ(watcher.State(), kStopped);
  watcher.AddFolder("/data/x");
  watcher.AddFolder("/data/x");
  watcher.AddFolder("/DATA/x");
  watcher.AddFolder("/data/x/");
  EXPECT_EQ(watcher.FolderPaths(),
            (std::vector<std::string>{"/data/x", "/DATA/x", "/data/x/"}));
  for (int i = 0; i < 150; ++i) watcher.AddFolder("/f" + std::to_string(i));
  EXPECT_EQ(watcher.Count(), 153u);  // no fixed limit
  watcher.ClearFolders();
  EXPECT_EQ(watcher.Count(), 0u);
}

TEST_F(WatcherFixture, BadFoldersAreLoggedAndTheOthersKeepReporting) {
  eventMask = 0x1;
  std::string good = Folder("good");
  WriteFile(root / "a-file", "x");
  watcher.AddFolder(root / "missing");
  watcher.AddFolder(root / "a-file");
  watcher.AddFolder(good);
  ASSERT_EQ(watcher.Start(), 1);
  EXPECT_EQ(watcher.State(), kRunning);
  const std::vector<std::string> perBadFolder = {
      "Quellwatch:Directory Handle creation failed!",
      " Quellwatch:Completion port creation failed!",
      "Quellwatch:Directoy changes reading failed!"};
  std::vector<std::string> expected = perBadFolder;
  expected.insert(expected.end(), perBadFolder.begin(), perBadFolder.end());
  EXPECT_EQ(LogTexts(), expected);
  Touch(good + "/still-reported");
  EXPECT_EQ(RecordsAfter(1),
            (std::vector<Record>{{kCreated, good + "/still-reported"}}));
}

TEST_F(WatcherFixture, EmptyEventMaskFailsTheRead) {
  eventMask = 0;
  watcher.AddFolder(Folder("w"));
  ASSERT_EQ(watcher.Start(), 1);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{
                            "Quellwatch:Directoy changes reading failed!"});
  EXPECT_EQ(watcher.State(), kRunning);
  EXPECT_EQ(watcher.Stop(), 1);
}

TEST_F(WatcherFixture, AWatchedFolderThatVanishesEndsOnlyItsOwnWatch) {
  eventMask = 0x1 | 0x2;
  std::string doomed = Folder("doomed"), kept = Folder("kept");
  fs::create_directories(doomed + "/sub");
  watcher.AddFolder(doomed);
  watcher.AddFolder(kept);
  ASSERT_EQ(watcher.Start(), 1);
  fs::remove_all(doomed);
  std::this_thread::sleep_for(300ms);
  size_t before = pool.Count();
  Touch(kept + "/after");
  auto records = RecordsAfter(before + 1);
  EXPECT_EQ(records.back(), (Record{kCreated, kept + "/after"}));
  EXPECT_EQ(watcher.State(), kRunning);
  EXPECT_EQ(watcher.Stop(), 1);
}

TEST_F(WatcherFixture, MonitorMaskChangesTakeEffectWithTheNextEntry) {
  eventMask = 0x1;
  std::string w = Folder("w");
  watcher.AddFolder(w);
  ASSERT_EQ(watcher.Start(), 1);
  monitorMask = 8;  // removals only
  Touch(w + "/ignored");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(pool.Count(), 0u);
  fs::remove(w + "/ignored");
  EXPECT_EQ(RecordsAfter(1),
            (std::vector<Record>{{kRemoved, w + "/ignored"}}));
}

TEST_F(WatcherFixture, OverflowingBurstLosesThatBurstOnly) {
  const char* knob = "/proc/sys/fs/inotify/max_queued_events";
  std::string saved;
  {
    std::ifstream in(knob);
    in >> saved;
  }
  {
    std::ofstream out(knob);
    if (!(out << 32) || !out.flush()) GTEST_SKIP() << "needs root";
  }
  struct Restore {
    const char* knob;
    std::string value;
    ~Restore() { std::ofstream(knob) << value; }
  } restore{knob, saved};

  eventMask = 0x1;
  std::string w = Folder("w");
  // The owner pause keeps the watcher thread busy while the burst comes.
  CDirectoryWatcher slow{eventMask,
                         DecodeContext{monitorMask, pool, log, 10ms}, log};
  slow.AddFolder(w);
  ASSERT_EQ(slow.Start(), 1);
  std::ofstream(knob) << saved;  // only the new port needed the small queue
  for (int i = 0; i < 500; ++i) Touch(w + "/burst" + std::to_string(i));
  std::this_thread::sleep_for(1500ms);
  size_t fromBurst = pool.Count();
  EXPECT_LT(fromBurst, 500u);
  Touch(w + "/next");
  auto records = RecordsAfter(fromBurst + 1);
  EXPECT_EQ(records.back(), (Record{kCreated, w + "/next"}));
  slow.Stop();
}

}  // namespace
}  // namespace qw::engine
