#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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
  ChangeType type;
  std::string path;
  bool operator==(const Record&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << "{" << ToInt(r.type) << ", " << r.path << "}";
}

struct WatcherFixture : ::testing::Test {
  TempDir root;
  Relaxed<uint32_t> monitorMask{15};
  Relaxed<uint32_t> eventMask{0x17F};
  Relaxed<int32_t> removeDup{0};
  Relaxed<int32_t> capacity{1000000};
  CFileChangePool pool{removeDup, capacity};
  CMessageLog log;
  CDirectoryWatcher watcher{eventMask, DecodeContext{monitorMask, pool, log},
                            log};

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

  WriteFile(w + "/a/b/f1.txt", "hello");              // created, written
  fs::rename(w + "/a/b/f1.txt", w + "/a/b/f2.txt");   // renamed in place
  fs::rename(w + "/a/b/f2.txt", w + "/a/f2.txt");     // between folders
  fs::rename(outside + "/in.txt", w + "/a/in.txt");   // moved in
  fs::rename(w + "/a/f2.txt", outside + "/out.txt");  // moved out
  fs::remove(w + "/a/in.txt");                        // deleted
  fs::create_directories(w + "/n1/n2");               // new folders
  Touch(w + "/n1/n2/g.txt");                          // made at once

  std::vector<Record> expected = {
      {ChangeType::kCreated, w + "/a/b/f1.txt"},
      {ChangeType::kModified, w + "/a/b/f1.txt"},
      {ChangeType::kRenamed, w + "/a/b/f1.txt"},
      {ChangeType::kRenameto, w + "/a/b/f2.txt"},
      {ChangeType::kRemoved, w + "/a/b/f2.txt"},
      {ChangeType::kCreated, w + "/a/f2.txt"},
      {ChangeType::kCreated, w + "/a/in.txt"},
      {ChangeType::kRemoved, w + "/a/f2.txt"},
      {ChangeType::kRemoved, w + "/a/in.txt"},
      {ChangeType::kCreated, w + "/n1"},
      {ChangeType::kCreated, w + "/n1/n2"},
      {ChangeType::kCreated, w + "/n1/n2/g.txt"},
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
  EXPECT_EQ(watcher.State(), WatcherState::kRunning);
  EXPECT_EQ(watcher.Start(), 0);  // already running

  watcher.Pause();
  EXPECT_EQ(watcher.State(), WatcherState::kPaused);
  Touch(a + "/during-pause-1");
  Touch(b + "/during-pause-2");
  std::this_thread::sleep_for(400ms);  // both folders served in the pause
  EXPECT_EQ(pool.Count(), 0u);

  EXPECT_EQ(watcher.Start(), 1);  // resume
  EXPECT_EQ(watcher.State(), WatcherState::kRunning);
  Touch(a + "/after-1");
  Touch(b + "/after-2");
  // One thread serves the folders in turn: order across folders may vary.
  auto records = RecordsAfter(2);
  std::sort(records.begin(), records.end(),
            [](const Record& x, const Record& y) { return x.path < y.path; });
  EXPECT_EQ(records,
            (std::vector<Record>{{ChangeType::kCreated, a + "/after-1"},
                                 {ChangeType::kCreated, b + "/after-2"}}));

  watcher.Pause();
  EXPECT_EQ(watcher.Stop(), 1);  // stop while paused
  EXPECT_EQ(watcher.State(), WatcherState::kStopped);
  EXPECT_GE(watcher.StopTime(), watcher.StartTime());
  Touch(a + "/after-stop");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(pool.Count(), 2u);
  EXPECT_EQ(watcher.Stop(), 1);  // stop while stopped

  // A new run watches again with fresh ports.
  ASSERT_EQ(watcher.Start(), 1);
  Touch(b + "/second-run");
  EXPECT_EQ(RecordsAfter(3).back(),
            (Record{ChangeType::kCreated, b + "/second-run"}));
}

TEST_F(WatcherFixture, FolderListRules) {
  EXPECT_EQ(watcher.Start(), 0);  // no folder
  EXPECT_EQ(watcher.State(), WatcherState::kStopped);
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
  EXPECT_EQ(watcher.State(), WatcherState::kRunning);
  const std::vector<std::string> perBadFolder = {
      "Quellwatch:Directory Handle creation failed!",
      " Quellwatch:Completion port creation failed!",
      "Quellwatch:Directoy changes reading failed!"};
  std::vector<std::string> expected = perBadFolder;
  expected.insert(expected.end(), perBadFolder.begin(), perBadFolder.end());
  EXPECT_EQ(LogTexts(), expected);
  Touch(good + "/still-reported");
  EXPECT_EQ(
      RecordsAfter(1),
      (std::vector<Record>{{ChangeType::kCreated, good + "/still-reported"}}));
}

TEST_F(WatcherFixture, EmptyEventMaskFailsTheRead) {
  eventMask = 0;
  watcher.AddFolder(Folder("w"));
  ASSERT_EQ(watcher.Start(), 1);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{
                            "Quellwatch:Directoy changes reading failed!"});
  EXPECT_EQ(watcher.State(), WatcherState::kRunning);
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
  EXPECT_EQ(records.back(), (Record{ChangeType::kCreated, kept + "/after"}));
  EXPECT_EQ(watcher.State(), WatcherState::kRunning);
  EXPECT_EQ(watcher.Stop(), 1);
}

// A watched folder removed, moved away or replaced by a file while its
// backlog is decoded: one log line names it, the other folder keeps
// reporting, nothing hangs.
TEST_F(WatcherFixture, AFolderGoneWhileItsBacklogIsDecodedIsLoggedOnce) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> end;
  } cases[] = {
      {"removed", [](const std::string& w) { fs::remove_all(w); }},
      {"moved away",
       [&](const std::string& w) { fs::rename(w, root / "elsewhere"); }},
      {"replaced by a file",
       [](const std::string& w) {
         fs::remove_all(w);
         WriteFile(w, "x");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "elsewhere");
    log.Clear();
    pool.Clear();
    std::string doomed = Folder("doomed"), kept = Folder("kept");
    watcher.ClearFolders();
    watcher.AddFolder(doomed);
    watcher.AddFolder(kept);
    ASSERT_EQ(watcher.Start(), 1);
    for (int i = 0; i < 3000; ++i) Touch(doomed + "/f" + std::to_string(i));
    c.end(doomed);
    Touch(kept + "/after");
    auto end = std::chrono::steady_clock::now() + 10s;
    while (LogTexts().empty() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(LogTexts(), std::vector<std::string>{
                              "Quellwatch:The watched folder " + doomed +
                              " is gone (removed, moved away or unmounted); "
                              "it is watched again at the next start!"});
    bool afterSeen = false;
    for (const auto& r : Records()) afterSeen |= r.path == kept + "/after";
    EXPECT_TRUE(afterSeen);
    EXPECT_EQ(watcher.Stop(), 1);
    fs::remove_all(doomed);
    fs::remove_all(kept);
  }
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
            (std::vector<Record>{{ChangeType::kRemoved, w + "/ignored"}}));
}

// Sets fs.inotify.max_queued_events for the ports made meanwhile (an
// inotify instance takes the limit when it is made).
class QueueLimit {
 public:
  explicit QueueLimit(int events) {
    std::ifstream(kKnob) >> m_saved;
    std::ofstream out(kKnob);
    m_ok = static_cast<bool>(out << events) && static_cast<bool>(out.flush());
  }
  ~QueueLimit() { Restore(); }
  void Restore() {
    if (!m_saved.empty()) std::ofstream(kKnob) << m_saved;
  }
  bool ok() const { return m_ok; }

 private:
  static constexpr const char* kKnob = "/proc/sys/fs/inotify/max_queued_events";
  std::string m_saved;
  bool m_ok = false;
};

// Events the kernel could not queue are never lost silently: one log line
// names the folder, the tree is walked again, what was written meanwhile is
// recorded, and a folder made during the gap is watched afterwards.
TEST_F(WatcherFixture, OverflowIsLoggedAndTheTreeIsWalkedAgain) {
  std::string w = Folder("w");
  Touch(w + "/old");  // before the gap: not reported again
  std::this_thread::sleep_for(100ms);
  {
    QueueLimit limit(16);
    if (!limit.ok()) GTEST_SKIP() << "needs root";
    watcher.AddFolder(w);
    ASSERT_EQ(watcher.Start(), 1);
  }
  // More events than the queue holds, faster than anyone reads them.
  for (int i = 0; i < 300; ++i) Touch(w + "/burst" + std::to_string(i));
  fs::create_directories(w + "/gap/deeper");
  Touch(w + "/gap/deeper/inside");

  auto end = std::chrono::steady_clock::now() + 10s;
  auto recorded = [&](const std::string& path) {
    for (const auto& r : Records())
      if (r.path == path) return true;
    return false;
  };
  while (!(recorded(w + "/burst299") && recorded(w + "/gap/deeper/inside")) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  for (int i = 0; i < 300; ++i)
    EXPECT_TRUE(recorded(w + "/burst" + std::to_string(i))) << i;
  EXPECT_TRUE(recorded(w + "/gap/deeper/inside"));
  EXPECT_FALSE(recorded(w + "/old"));
  auto texts = LogTexts();
  ASSERT_FALSE(texts.empty());
  for (const auto& text : texts) {
    EXPECT_NE(text.find("Quellwatch:Changes in " + w + " were lost"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("removals cannot be known"), std::string::npos);
  }

  // The folder made in the gap has its watch.
  const size_t before = pool.Count();
  Touch(w + "/gap/deeper/after");
  auto records = RecordsAfter(before + 1);
  EXPECT_EQ(records.back(),
            (Record{ChangeType::kCreated, w + "/gap/deeper/after"}));
  watcher.Stop();
}

// A change in the last of ten folders is recorded as fast as one in the
// first: the thread waits on every folder at once.
TEST_F(WatcherFixture, TenFoldersAreServedAsFastAsOne) {
  std::vector<std::string> folders;
  for (int i = 0; i < 10; ++i) {
    folders.push_back(Folder("f" + std::to_string(i)));
    watcher.AddFolder(folders.back());
  }
  ASSERT_EQ(watcher.Start(), 1);
  std::this_thread::sleep_for(200ms);  // every folder idle in its wait
  std::vector<long> latencies;
  for (int round = 0; round < 7; ++round) {
    const size_t before = pool.Count();
    auto start = std::chrono::steady_clock::now();
    Touch(folders.back() + "/x" + std::to_string(round));
    while (pool.Count() == before &&
           std::chrono::steady_clock::now() - start < 5s)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    latencies.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
    std::this_thread::sleep_for(150ms);
  }
  std::sort(latencies.begin(), latencies.end());
  EXPECT_LT(latencies[latencies.size() / 2], 30000) << "microseconds";
  watcher.Stop();
}

// A folder made while thousands of changes wait to be decoded is watched at
// once: what is written inside it is not lost.
TEST_F(WatcherFixture, NewFolderIsWatchedWhileABacklogWaits) {
  std::string w = Folder("w");
  watcher.AddFolder(w);
  ASSERT_EQ(watcher.Start(), 1);
  for (int i = 0; i < 5000; ++i) Touch(w + "/many" + std::to_string(i));
  fs::create_directory(w + "/new");
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(300ms);
    std::ofstream(w + "/new/file", std::ios::app) << "x";
  }
  auto records = RecordsAfter(5000 + 2 + 5);
  size_t modified = 0;
  for (const auto& r : records)
    if (r.path == w + "/new/file" && r.type == ChangeType::kModified)
      ++modified;
  EXPECT_EQ(modified, 5u);
  watcher.Stop();
}

// A watched folder given as a symbolic link is watched through it, its
// subfolders included; links below it are still not followed.
TEST_F(WatcherFixture, AFolderGivenAsALinkIsWatchedThroughIt) {
  std::string real = Folder("real");
  fs::create_directories(real + "/a/b/c");
  std::string outside = Folder("outside");
  fs::create_directory_symlink(outside, real + "/a/out");
  // Loops below the watched folder are never walked into.
  fs::create_directory_symlink("..", real + "/a/b/up");
  fs::create_symlink("self", real + "/a/self");
  const std::string link = root / "link";
  fs::create_directory_symlink(real, link);
  watcher.AddFolder(link);
  // Start places every watch before it returns.
  ASSERT_EQ(watcher.Start(), 1);
  WriteFile(link + "/a/b/c/deep.txt", "12345");
  Touch(outside + "/not-seen");
  auto records = RecordsAfter(2);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0],
            (Record{ChangeType::kCreated, link + "/a/b/c/deep.txt"}));
  for (const auto& r : records)
    EXPECT_EQ(r.path.find("not-seen"), std::string::npos) << r.path;
  EXPECT_TRUE(LogTexts().empty());
  watcher.Stop();
}

}  // namespace
}  // namespace qw::engine
