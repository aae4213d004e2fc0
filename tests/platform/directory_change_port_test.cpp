/*
 * Tests DirectoryChangePort, which watches a folder tree and hands out change records as packets
 * from Wait, laid out as chained FileNotifyInformation entries in a buffer the caller supplies.
 * The Watch helper owns one port: it arms a read with ReadDirectoryChanges, waits for packets
 * under kKey, parses the buffer and arms again, while packets with key 0 are wake-ups from
 * PostWakeUp. The tests cover nested names, creation, rename and move order, the notify filter,
 * timeouts, the watched folder vanishing, names with arbitrary bytes, symbolic links, kernel queue
 * overflow, and problem lines. Cases that need another account or a lower limit run in a forked
 * child and report through a pipe.
 */
#include "platform/directory_change_port.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace qw::platform {
namespace {

using Clock = std::chrono::steady_clock;
using Result = DirectoryChangePort::WaitResult;
using qw::test::TempDir;

// Any nonzero key will do: Associate refuses 0, and wake-up packets carry 0.
constexpr uintptr_t kKey = 2;
// Both name filters together, so creations, removals and renames of files and folders are all
// reported.
constexpr uint32_t kNames = kNotifyFileName | kNotifyDirName;

// One parsed record: the action code and the name relative to the watched folder. The ordering
// lets tests sort entries and put them in a set.
struct Entry {
  uint32_t action;
  std::string name;
  bool operator==(const Entry&) const = default;
  bool operator<(const Entry& o) const {
    return std::tie(action, name) < std::tie(o.action, o.name);
  }
};

// gtest uses this to print entries in failure messages. Bytes outside printable ASCII print as \x
// escapes, so names with newlines or raw bytes stay readable.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.action << ", \"";
  for (unsigned char c : e.name) {
    if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      snprintf(hex, sizeof(hex), "\\x%02x", c);
      *os << hex;
    } else {
      *os << c;
    }
  }
  *os << "\"}";
}

long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                               start)
      .count();
}

// ---- file operations, one system call each where it matters ----------------

bool WriteOnce(const std::string& path, const std::string& data) {
  // One open and at most one write call. In the expected lists, a new file written with data gives
  // a creation and a write, while Touch, which writes nothing, gives only the creation.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok =
      write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  // The close result is checked as well, so a failed close also counts as failure.
  return close(fd) == 0 && ok;
}
bool Touch(const std::string& path) { return WriteOnce(path, ""); }
bool Mkdir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }
bool Move(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

// A port over one folder with its read buffer, collecting entries over as
// many reads as it takes.
class Watch {
 public:
  // The buffer is held as 32-bit words so that it is 4-byte aligned for the entries; bufferSize is
  // in bytes, so 256 gives 64 words.
  Watch(const std::string& root, uint32_t filter, uint32_t bufferSize = 4096)
      : m_filter(filter), m_buffer(bufferSize / 4) {
    // Problem lines from the port are collected here for the tests to compare.
    port.SetProblemSink(
        [this](const std::string& p) { problems.push_back(p); });
    // opened is true only if creating the port, opening the folder and associating the key all
    // succeed, in that order.
    opened = port.Create() && port.OpenDirectory(root) && port.Associate(kKey);
  }

  bool Arm() {
    // Zeroed before each read so a zero-byte completion can be checked not to have written into
    // it.
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    m_armed =
        port.ReadDirectoryChanges(m_buffer.data(), BufferBytes(), m_filter);
    return m_armed;
  }

  // Collects until `count` entries arrived (or `maxMs` passed), then keeps
  // listening until `quietMs` pass without a packet, so that extra entries
  // show up too.
  std::vector<Entry> Collect(size_t count, int quietMs = 150,
                             int maxMs = 5000) {
    std::vector<Entry> got;
    auto start = Clock::now();
    // A read failure ends this phase early, because no more entries can come.
    while (got.size() < count && MsSince(start) < maxMs && !readFailed) {
      if (!m_armed && !Arm()) {
        fault = "re-arm failed";
        break;
      }
      // The wait gets the time left of maxMs; with maxMs 5000 and 1200 ms gone, it waits at most
      // 3800 ms.
      TakeOne(static_cast<int>(maxMs - MsSince(start)), got);
    }
    // The quiet timer restarts on every packet, so this phase ends only after quietMs with none.
    // With count 0 it just checks that nothing arrives.
    for (auto quiet = Clock::now(); MsSince(quiet) < quietMs && !readFailed;) {
      if (!m_armed && !Arm()) break;
      if (TakeOne(quietMs, got)) quiet = Clock::now();
    }
    return got;
  }

  // One wait; true when a completed read was taken.
  bool TakeOne(int timeoutMs, std::vector<Entry>& got) {
    // Sentinel values show whether Wait filled in key and bytes.
    uintptr_t key = 99;
    uint32_t bytes = 99;
    Result r = port.Wait(timeoutMs, key, bytes);
    if (r == Result::ReadFailed) {
      readFailed = true;
      m_armed = false;
      return false;
    }
    // Time-outs and wake-ups (key 0) leave the read armed and count as no read taken.
    if (r != Result::Packet || key == 0) return false;
    if (key != kKey) fault = "wrong key";
    // A completed packet ends the read, so the next round of Collect arms again.
    m_armed = false;
    packetBytes.push_back(bytes);
    // A zero-byte completion is recorded in packetBytes like any other, and the buffer must still
    // hold the zeros Arm wrote.
    if (bytes == 0) {
      if (std::any_of(m_buffer.begin(), m_buffer.end(),
                      [](uint32_t w) { return w != 0; }))
        fault = "zero-byte packet wrote into the buffer";
      return true;
    }
    Parse(bytes, got);
    return true;
  }

  uint32_t BufferBytes() const {
    return static_cast<uint32_t>(m_buffer.size() * 4);
  }

  DirectoryChangePort port;
  bool opened = false;
  bool readFailed = false;
  std::string fault;
  std::vector<std::string> problems;
  std::vector<uint32_t> packetBytes;

 private:
  void Parse(uint32_t bytes, std::vector<Entry>& got) {
    // Walks the entry chain. Each entry must start 4-byte aligned, have its header and name inside
    // the buffer, and carry an action from 1 to 5. A NextEntryOffset of 0 ends the chain, and the
    // last entry must end exactly at the reported byte count.
    const auto* base = reinterpret_cast<const unsigned char*>(m_buffer.data());
    size_t offset = 0;
    for (;;) {
      if (offset % 4 ||
          offset + sizeof(FileNotifyInformation) > BufferBytes()) {
        fault = "entry misplaced";
        return;
      }
      const auto* info =
          reinterpret_cast<const FileNotifyInformation*>(base + offset);
      // The end of this entry's header and name; it serves as the bound, and on the last entry it
      // must equal bytes.
      size_t end = offset + sizeof(*info) + info->FileNameLength;
      if (end > BufferBytes() || info->Action < 1 || info->Action > 5) {
        fault = "entry malformed";
        return;
      }
      got.push_back({info->Action, info->Name()});
      if (info->NextEntryOffset == 0) {
        if (end != bytes) fault = "byte count differs from the entries";
        return;
      }
      offset += info->NextEntryOffset;
    }
  }

  uint32_t m_filter;
  std::vector<uint32_t> m_buffer;
  bool m_armed = false;
};

// Runs `body` in a child process (bounded to 20 s); its exit code, or -1.
// `report` receives what the child wrote to its pipe.
int RunInChild(const std::function<int(int)>& body, std::string& report) {
  // The child closes the read end, runs body on the write end and leaves with _exit, which skips
  // atexit handlers and static destructors in the child.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    _exit(body(fds[1]));
  }
  close(fds[1]);
  int status = 0;
  auto start = Clock::now();
  // Polls every 5 ms instead of blocking, so a child still running after 20 s can be killed and
  // the test gets -1.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (MsSince(start) > 20000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(fds[0]);
      return -1;
    }
    usleep(5000);
  }
  char chunk[512];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof(chunk))) > 0) report.append(chunk, n);
  close(fds[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Say(int fd, const std::string& text) {
  std::string line = text + "\n";
  (void)!write(fd, line.data(), line.size());
}

std::string Describe(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries)
    out += std::to_string(e.action) + " " + e.name + "; ";
  return out;
}

// Exit code a child returns when it cannot set up the needed conditions; the parent turns it into
// a skipped test.
constexpr int kSkip = 77;

class DirectoryChangePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The watched folder and a sibling outside it sit in one temporary folder, so renames across
    // the watch boundary stay on one file system.
    ASSERT_TRUE(Mkdir(root));
    ASSERT_TRUE(Mkdir(outside));
  }
  std::string At(const std::string& rel) const { return root + "/" + rel; }

  TempDir tmp;
  std::string root = tmp / "watched";
  std::string outside = tmp / "outside";
};

// ---- the main paths
// ----------------------------------------------------------

TEST_F(DirectoryChangePortTest, ScriptedWorkloadAcrossThreeLevels) {
  for (const char* dir : {"d1", "d1/d2", "d1/d2/d3", "d1/gone"})
    ASSERT_TRUE(Mkdir(At(dir)));
  ASSERT_TRUE(WriteOnce(At("d1/e.txt"), "old"));
  ASSERT_TRUE(WriteOnce(outside + "/c.txt", "c"));

  // A small buffer: entries that do not fit one read come with the next.
  Watch w(root, kNames | kNotifyLastWrite, 256);
  ASSERT_TRUE(w.opened);
  ASSERT_TRUE(w.Arm());

  // Everything at once, before anything is read.
  ASSERT_TRUE(WriteOnce(At("d1/d2/d3/a.txt"), "x"));
  ASSERT_TRUE(WriteOnce(At("d1/e.txt"), "more"));
  ASSERT_TRUE(Move(At("d1/d2/d3/a.txt"), At("d1/d2/d3/b.txt")));
  ASSERT_TRUE(Move(At("d1/d2/d3/b.txt"), At("d1/b.txt")));
  ASSERT_TRUE(Move(outside + "/c.txt", At("d1/d2/c.txt")));
  ASSERT_TRUE(Move(At("d1/b.txt"), outside + "/b.txt"));
  ASSERT_TRUE(unlink(At("d1/d2/c.txt").c_str()) == 0);
  ASSERT_TRUE(Move(At("d1/d2/d3"), At("d1/d3r")));
  ASSERT_TRUE(WriteOnce(At("d1/d3r/z.txt"), "z"));
  ASSERT_TRUE(rmdir(At("d1/gone").c_str()) == 0);
  // Listed in the order the changes were made. A creation is 1 and a write 3; a rename inside the
  // tree is 4 for the old name, then 5 for the new. A move out is 2, a move in is 1, and every
  // name is relative to the watched folder.
  std::vector<Entry> expected = {
      {1, "d1/d2/d3/a.txt"}, {3, "d1/d2/d3/a.txt"}, {3, "d1/e.txt"},
      {4, "d1/d2/d3/a.txt"}, {5, "d1/d2/d3/b.txt"}, {2, "d1/d2/d3/b.txt"},
      {1, "d1/b.txt"},       {1, "d1/d2/c.txt"},    {2, "d1/b.txt"},
      {2, "d1/d2/c.txt"},    {2, "d1/d2/d3"},       {1, "d1/d3r"},
      {1, "d1/d3r/z.txt"},   {3, "d1/d3r/z.txt"},   {2, "d1/gone"},
  };
  EXPECT_EQ(w.Collect(expected.size()), expected);
  // About nine of these entries fit one read.
  EXPECT_GE(w.packetBytes.size(), 2u) << "all entries came in one read";
  // No read may report more bytes than its 256-byte buffer holds.
  for (uint32_t bytes : w.packetBytes) EXPECT_LE(bytes, 256u);

  // A new folder with folders and files made at once inside it: all of
  // them, each once, parents first.
  ASSERT_TRUE(Mkdir(At("d1/n")));
  ASSERT_TRUE(Mkdir(At("d1/n/m")));
  ASSERT_TRUE(Mkdir(At("d1/n/m/k")));
  for (const char* f : {"d1/n/f1", "d1/n/m/f2", "d1/n/m/k/f3", "d1/n/m/k/f4"})
    ASSERT_TRUE(Touch(At(f)));
  // Seven creations: three nested folders and four files among them.
  std::vector<Entry> got = w.Collect(7);
  std::vector<Entry> sorted = got;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<Entry>{{1, "d1/n"},
                                        {1, "d1/n/f1"},
                                        {1, "d1/n/m"},
                                        {1, "d1/n/m/f2"},
                                        {1, "d1/n/m/k"},
                                        {1, "d1/n/m/k/f3"},
                                        {1, "d1/n/m/k/f4"}}));
  for (size_t i = 0; i < got.size(); ++i) {
    // The text before the last slash; d1/n/m/f2 gives d1/n/m.
    std::string parent = got[i].name.substr(0, got[i].name.rfind('/'));
    if (parent == "d1") continue;
    auto at = std::find(got.begin(), got.end(), Entry{1, parent});
    // Each parent must come before its child in arrival order; children of d1 are skipped because
    // d1 existed before the watch.
    EXPECT_LT(at - got.begin(), static_cast<long>(i)) << got[i].name;
  }

  // The folder renamed: its subtree is reported under the new name.
  ASSERT_TRUE(Move(At("d1/n"), At("d1/n2")));
  ASSERT_TRUE(WriteOnce(At("d1/n2/m/k/g"), "g"));
  // The rename of n itself comes as 4 and 5, and the write inside it is already reported under the
  // new name n2.
  EXPECT_EQ(
      w.Collect(4),
      (std::vector<Entry>{
          {4, "d1/n"}, {5, "d1/n2"}, {1, "d1/n2/m/k/g"}, {3, "d1/n2/m/k/g"}}));

  // Moved out: nothing more from it. Moved back in elsewhere: only the
  // folder itself is reported, and its subtree is watched again.
  ASSERT_TRUE(Move(At("d1/n2"), outside + "/n2"));
  ASSERT_TRUE(Touch(outside + "/n2/m/h"));
  ASSERT_TRUE(Move(outside + "/n2", At("d1/d2/back")));
  ASSERT_TRUE(Touch(At("d1/d2/back/m/k/w")));
  // The move out is a removal, and the file touched while outside goes unreported. The move back
  // in is one creation, with nothing for the folder's existing contents, yet a later change deep
  // inside it is reported.
  EXPECT_EQ(w.Collect(3),
            (std::vector<Entry>{
                {2, "d1/n2"}, {1, "d1/d2/back"}, {1, "d1/d2/back/m/k/w"}}));
  ASSERT_TRUE(Move(At("d1/d2/back"), outside + "/back"));
  EXPECT_EQ(w.Collect(1), (std::vector<Entry>{{2, "d1/d2/back"}}));
  ASSERT_TRUE(Touch(outside + "/back/m/k/late"));
  // Count 0 only waits out the quiet period, showing that nothing comes from the folder after it
  // left.
  EXPECT_EQ(w.Collect(0), std::vector<Entry>{});

  EXPECT_EQ(w.fault, "");
  EXPECT_TRUE(w.problems.empty());
}

// Folders and files made while the port is reading: every creation is
// reported exactly once, whether the scan of a new folder or its own event
// saw it first.
TEST_F(DirectoryChangePortTest, TreesBuiltWhileReadingAreReportedOnce) {
  Watch w(root, kNames);
  ASSERT_TRUE(w.opened);
  ASSERT_TRUE(w.Arm());
  std::vector<std::string> made;
  // Each of 80 rounds makes a folder, its subfolder b with ten files, and five files in the
  // folder: 17 paths each, 1360 in all, created by another thread while the port reads.
  for (int i = 0; i < 80; ++i) {
    std::string a = "a" + std::to_string(i);
    made.push_back(a);
    made.push_back(a + "/b");
    for (int f = 0; f < 10; ++f) made.push_back(a + "/b/f" + std::to_string(f));
    for (int g = 0; g < 5; ++g) made.push_back(a + "/g" + std::to_string(g));
  }
  std::atomic<bool> writerOk{true};
  std::thread writer([&] {
    for (const std::string& rel : made) {
      // Paths containing /f or /g are files and the rest are folders; creation order puts every
      // folder before its contents.
      bool isDir = rel.find("/f") == std::string::npos &&
                   rel.find("/g") == std::string::npos;
      if (!(isDir ? Mkdir(At(rel)) : Touch(At(rel)))) writerOk = false;
    }
  });
  // A 300 ms quiet period and at most 10 s for the whole burst.
  std::vector<Entry> got = w.Collect(made.size(), 300, 10000);
  writer.join();
  ASSERT_TRUE(writerOk);
  std::map<std::string, int> seen;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].action, kActionAdded) << got[i].name;
    ++seen[got[i].name];
    size_t slash = got[i].name.rfind('/');
    if (slash != std::string::npos) {
      std::string parent = got[i].name.substr(0, slash);
      // A parent must already have been reported, whether the child was found by scanning the new
      // folder or through its own event.
      EXPECT_TRUE(seen.count(parent)) << got[i].name << " before its folder";
    }
  }
  // Every path exactly once, and the size check rules out extra entries.
  for (const std::string& rel : made) EXPECT_EQ(seen[rel], 1) << rel;
  EXPECT_EQ(got.size(), made.size());
  EXPECT_EQ(w.fault, "");
}

TEST_F(DirectoryChangePortTest, NotifyFilterDecidesWhatIsReported) {
  struct Case {
    const char* what;
    uint32_t filter;
    std::function<bool(const std::string&)> act;
    std::vector<Entry> expected;
  };
  // Makes a folder and a file, so each name filter can be shown to report only its own kind.
  auto makeBoth = [](const std::string& r) {
    return Mkdir(r + "/newdir") && Touch(r + "/newfile");
  };
  // Each case gets a fresh folder with sub, e.txt and sub/e.txt, arms with only its filter, and
  // expects exactly the listed entries.
  std::vector<Case> cases = {
      {"file names: files only", kNotifyFileName, makeBoth, {{1, "newfile"}}},
      {"dir names: folders only", kNotifyDirName, makeBoth, {{1, "newdir"}}},
      {"last write: writes, no creations",
       kNotifyLastWrite,
       [](const std::string& r) {
         // Only the write to the existing file shows; under this filter creating g and h adds
         // nothing.
         return WriteOnce(r + "/sub/e.txt", "more") && Touch(r + "/g") &&
                Mkdir(r + "/h");
       },
       {{3, "sub/e.txt"}}},
      {"size: writes",
       kNotifySize,
       [](const std::string& r) { return WriteOnce(r + "/e.txt", "more"); },
       {{3, "e.txt"}}},
      {"last access: reads",
       kNotifyLastAccess,
       [](const std::string& r) {
         // Reading the file counts as an access.
         return qw::test::ReadFile(r + "/sub/e.txt") == "old";
       },
       {{3, "sub/e.txt"}}},
      {"attributes: chmod",
       kNotifyAttributes,
       [](const std::string& r) {
         // chmod is reported under the attributes filter and, in the next case, under the security
         // filter.
         return chmod((r + "/e.txt").c_str(), 0600) == 0;
       },
       {{3, "e.txt"}}},
      {"security: chmod",
       kNotifySecurity,
       [](const std::string& r) {
         return chmod((r + "/e.txt").c_str(), 0600) == 0;
       },
       {{3, "e.txt"}}},
      {"no attributes: chmod unseen",
       kNames | kNotifyLastWrite,
       [](const std::string& r) {
         // Without either of those filters, the same chmod produces nothing.
         return chmod((r + "/e.txt").c_str(), 0600) == 0;
       },
       {}},
      {"file names: a file rename",
       kNotifyFileName,
       [](const std::string& r) { return Move(r + "/e.txt", r + "/e2.txt"); },
       {{4, "e.txt"}, {5, "e2.txt"}}},
      {"dir names: a file rename unseen",
       kNotifyDirName,
       [](const std::string& r) { return Move(r + "/e.txt", r + "/e2.txt"); },
       {}},
      {"file names: a file deleted",
       kNotifyFileName,
       [](const std::string& r) { return unlink((r + "/e.txt").c_str()) == 0; },
       {{2, "e.txt"}}},
      {"dir names: a folder deleted",
       kNotifyDirName,
       [](const std::string& r) {
         // The file removal is not a folder change, so only the removal of sub appears.
         return unlink((r + "/sub/e.txt").c_str()) == 0 &&
                rmdir((r + "/sub").c_str()) == 0;
       },
       {{2, "sub"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(Mkdir(dir / "sub"));
    ASSERT_TRUE(WriteOnce(dir / "e.txt", "old"));
    ASSERT_TRUE(WriteOnce(dir / "sub/e.txt", "old"));
    Watch w(dir.path(), c.filter);
    ASSERT_TRUE(w.opened);
    ASSERT_TRUE(w.Arm());
    ASSERT_TRUE(c.act(dir.path()));
    // A 100 ms quiet period keeps the cases that expect nothing short.
    EXPECT_EQ(w.Collect(c.expected.size(), 100), c.expected);
    EXPECT_EQ(w.fault, "");
  }
}

TEST_F(DirectoryChangePortTest, ArmingNeedsFilterFolderAndKey) {
  // alignas(4) gives the buffer the alignment that entries need.
  alignas(4) unsigned char buffer[256] = {};
  DirectoryChangePort port;
  // Each precondition is checked in turn: no port yet, no folder, no association, key 0, an empty
  // filter, a read already pending, and the port closed.
  EXPECT_FALSE(port.ReadDirectoryChanges(buffer, sizeof(buffer), kNames));
  EXPECT_FALSE(port.Associate(kKey)) << "no port, no folder";
  ASSERT_TRUE(port.Create());
  ASSERT_TRUE(port.OpenDirectory(root));
  EXPECT_FALSE(port.ReadDirectoryChanges(buffer, sizeof(buffer), kNames))
      << "not associated";
  EXPECT_FALSE(port.Associate(0));
  ASSERT_TRUE(port.Associate(kKey));
  EXPECT_FALSE(port.ReadDirectoryChanges(buffer, sizeof(buffer), 0));
  EXPECT_TRUE(port.ReadDirectoryChanges(buffer, sizeof(buffer), kNames));
  EXPECT_FALSE(port.ReadDirectoryChanges(buffer, sizeof(buffer), kNames))
      << "already armed";
  // Closing a second time is accepted.
  port.Close();
  port.Close();
  EXPECT_FALSE(port.ReadDirectoryChanges(buffer, sizeof(buffer), kNames));
}

TEST_F(DirectoryChangePortTest, OpenDirectoryRefusesFilesAndMissingFolders) {
  ASSERT_TRUE(Touch(At("file")));
  DirectoryChangePort port;
  ASSERT_TRUE(port.Create());
  // errno is cleared so the value checked is the one the failed open left.
  errno = 0;
  EXPECT_FALSE(port.OpenDirectory(At("file")));
  EXPECT_EQ(errno, ENOTDIR);
  errno = 0;
  EXPECT_FALSE(port.OpenDirectory(At("missing")));
  EXPECT_EQ(errno, ENOENT);
  // No folder was opened, so there is nothing to associate.
  EXPECT_FALSE(port.Associate(kKey));
}

// ---- waiting
// --------------------------------------------------------------------

TEST_F(DirectoryChangePortTest, WakeUpsComeFirstOnePerPost) {
  Watch w(root, kNames);
  ASSERT_TRUE(w.opened);
  ASSERT_TRUE(w.Arm());
  uintptr_t key = 99;
  uint32_t bytes = 99;

  // From another thread while Wait blocks.
  auto start = Clock::now();
  // The post comes from another thread while Wait blocks, and must wake it well before the 3 s
  // timeout.
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w.port.PostWakeUp();
  });
  EXPECT_EQ(w.port.Wait(3000, key, bytes), Result::Packet);
  poster.join();
  // A wake-up carries key 0 and 0 bytes.
  EXPECT_EQ(key, 0u);
  EXPECT_EQ(bytes, 0u);
  EXPECT_LT(MsSince(start), 1000);

  // Two posts and a change: two wake-ups, then the completed read.
  ASSERT_TRUE(Touch(At("f")));
  // Both wake-ups are posted after the change was made, yet they come out before the completed
  // read.
  ASSERT_TRUE(w.port.PostWakeUp());
  ASSERT_TRUE(w.port.PostWakeUp());
  for (int i = 0; i < 2; ++i) {
    key = 99;
    EXPECT_EQ(w.port.Wait(1000, key, bytes), Result::Packet);
    EXPECT_EQ(key, 0u);
  }
  std::vector<Entry> got;
  EXPECT_TRUE(w.TakeOne(1000, got));
  EXPECT_EQ(got, (std::vector<Entry>{{1, "f"}}));

  // Nothing armed: the change waits in the queue; the next read takes it at
  // once.
  ASSERT_TRUE(Touch(At("g")));
  start = Clock::now();
  // With no read armed, the change stays queued and this wait times out after about 100 ms.
  EXPECT_EQ(w.port.Wait(100, key, bytes), Result::TimedOut);
  EXPECT_GE(MsSince(start), 95);
  ASSERT_TRUE(w.Arm());
  got.clear();
  // Arming finds the queued change and completes at once, so a zero timeout is enough.
  EXPECT_TRUE(w.TakeOne(0, got));
  EXPECT_EQ(got, (std::vector<Entry>{{1, "g"}}));
}

TEST_F(DirectoryChangePortTest, WaitHonoursItsTimeout) {
  DirectoryChangePort bare;  // nothing created: sleeps, never spins
  Watch w(root, kNames);
  ASSERT_TRUE(w.opened);
  ASSERT_TRUE(w.Arm());
  // Both a port never created and a working one must time out no more than 1 ms early and less
  // than 40 ms late.
  for (DirectoryChangePort* port : {&bare, &w.port}) {
    for (int timeout : {0, 30, 120}) {
      uintptr_t key;
      uint32_t bytes;
      auto start = Clock::now();
      EXPECT_EQ(port->Wait(timeout, key, bytes), Result::TimedOut);
      long took = MsSince(start);
      EXPECT_GE(took, timeout - 1);
      EXPECT_LT(took, timeout + 40);
    }
  }
  // Without Create there is nothing to post to.
  EXPECT_FALSE(bare.PostWakeUp());
}

TEST_F(DirectoryChangePortTest, ChangeCompletesWaitingReadPromptly) {
  Watch w(root, kNames);
  ASSERT_TRUE(w.opened);
  std::vector<long> latencies;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(w.Arm());
    Clock::time_point made;
    // The file appears about 20 ms into the wait, so each latency runs from its creation to the
    // read completing.
    std::thread maker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      made = Clock::now();
      Touch(At("f" + std::to_string(i)));
    });
    std::vector<Entry> got;
    EXPECT_TRUE(w.TakeOne(3000, got));
    auto done = Clock::now();
    maker.join();
    latencies.push_back(
        std::chrono::duration_cast<std::chrono::microseconds>(done - made)
            .count());
  }
  std::sort(latencies.begin(), latencies.end());
  // The median of five latencies must stay under 20 ms.
  EXPECT_LT(latencies[2], 20000) << "median latency in microseconds";
}

// ---- failures and odd names
// ---------------------------------------------------

TEST_F(DirectoryChangePortTest, WatchedFolderGoneFailsTheReadOnce) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&, const std::string&)> act;
  };
  std::vector<Case> cases = {
      {"removed",
       [](const std::string& r, const std::string&) {
         return std::filesystem::remove_all(r) > 0;
       }},
      {"moved away",
       [](const std::string& r, const std::string& out) {
         // The file goes first, so its removal is reported before the folder leaves.
         return unlink((r + "/f").c_str()) == 0 && Move(r, out + "/away");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string r = dir / "root";
    ASSERT_TRUE(Mkdir(r));
    ASSERT_TRUE(Touch(r + "/f"));
    Watch w(r, kNames);
    ASSERT_TRUE(w.opened);
    ASSERT_TRUE(w.Arm());
    ASSERT_TRUE(c.act(r, dir.path()));
    // What was pending is delivered first, then the read fails.
    EXPECT_EQ(w.Collect(1, 0), (std::vector<Entry>{{2, "f"}}));
    // If the failure already came within Collect, it is not expected again; otherwise arm once
    // more and expect it now.
    if (!w.readFailed) {
      ASSERT_TRUE(w.Arm());
      uintptr_t key;
      uint32_t bytes;
      EXPECT_EQ(w.port.Wait(1000, key, bytes), Result::ReadFailed);
    }
    uintptr_t key;
    uint32_t bytes;
    // The failure is reported once. Later waits time out and arming is refused, but wake-ups still
    // come through.
    EXPECT_EQ(w.port.Wait(50, key, bytes), Result::TimedOut);
    EXPECT_FALSE(w.Arm());
    ASSERT_TRUE(w.port.PostWakeUp());
    key = 99;
    EXPECT_EQ(w.port.Wait(50, key, bytes), Result::Packet);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(w.port.Wait(20, key, bytes), Result::TimedOut);
  }
}

TEST_F(DirectoryChangePortTest, NamesSurviveByteForByte) {
  ASSERT_TRUE(Mkdir(At("sub")));
  Watch w(root, kNames);
  ASSERT_TRUE(w.opened);
  ASSERT_TRUE(w.Arm());
  // Names with a newline and with the bytes in invalid, including a folder and a file inside it,
  // must come back byte for byte.
  const std::string newline = "line\nbreak.txt";
  const std::string invalid = "\xff\xfe.txt";
  const std::string folder = "\xc3\x28\ndir";
  ASSERT_TRUE(Touch(At(newline)));
  ASSERT_TRUE(Touch(At("sub/" + invalid)));
  ASSERT_TRUE(Mkdir(At(folder)));
  ASSERT_TRUE(Touch(At(folder + "/" + invalid)));
  ASSERT_TRUE(Move(At(newline), At(invalid)));
  EXPECT_EQ(w.Collect(6), (std::vector<Entry>{{1, newline},
                                              {1, "sub/" + invalid},
                                              {1, folder},
                                              {1, folder + "/" + invalid},
                                              {4, newline},
                                              {5, invalid}}));
  EXPECT_EQ(w.fault, "");
}

TEST_F(DirectoryChangePortTest, SymbolicLinksAreNeverFollowed) {
  ASSERT_TRUE(Mkdir(At("sub")));
  // A relative link to the parent and an absolute link to the root; both would loop if followed.
  ASSERT_EQ(symlink("..", At("sub/loop").c_str()), 0);
  ASSERT_EQ(symlink(root.c_str(), At("abs").c_str()), 0);
  Watch w(root, kNames);
  ASSERT_TRUE(w.opened);
  auto start = Clock::now();
  ASSERT_TRUE(w.Arm());
  // Arming must not walk through the loops, so it finishes within a second.
  EXPECT_LT(MsSince(start), 1000);
  ASSERT_EQ(symlink(".", At("self").c_str()), 0);
  ASSERT_TRUE(Mkdir(At("n")));
  ASSERT_EQ(symlink("..", At("n/loop").c_str()), 0);
  ASSERT_EQ(symlink("../n", At("n/again").c_str()), 0);
  std::vector<Entry> got = w.Collect(4);
  ASSERT_EQ(got.size(), 4u) << Describe(got);
  EXPECT_EQ(got[0], (Entry{1, "self"}));
  EXPECT_EQ(got[1], (Entry{1, "n"}));
  // The two links in n may arrive in either order, through the scan of n or through their own
  // events, so they are sorted.
  std::sort(got.begin() + 2, got.end());
  EXPECT_EQ(got[2], (Entry{1, "n/again"}));
  EXPECT_EQ(got[3], (Entry{1, "n/loop"}));
  // A file made through a link lands where the link points, once.
  ASSERT_TRUE(Touch(At("sub/loop/through")));
  // sub/loop leads back to the root, so the new file is reported once, under its real name.
  EXPECT_EQ(w.Collect(1), (std::vector<Entry>{{1, "through"}}));
  EXPECT_TRUE(w.problems.empty());
}

// The kernel queue overflows while no read is armed: the next read
// completes with zero bytes, and folders made meanwhile are watched.
TEST_F(DirectoryChangePortTest, KernelOverflowCompletesWithZeroBytes) {
  long limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  // Skipped when the limit cannot be read or is above 200000.
  if (limit <= 0 || limit > 200000)
    GTEST_SKIP() << "kernel queue size " << limit;
  Watch w(root, kNames | kNotifyLastWrite);
  ASSERT_TRUE(w.opened);
  ASSERT_TRUE(w.Arm());
  ASSERT_TRUE(Touch(At("start")));
  // Read well after it was made: it lies before the last complete read by
  // more than the margin the walk allows for coarse file times.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::vector<Entry> got;
  // Taking this packet leaves no read armed, so the burst below stays in the kernel queue.
  ASSERT_TRUE(w.TakeOne(1000, got));  // no read armed from here

  // Writes to two files in turn: no two neighbouring events merge.
  int fds[2] = {open(At("a").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644),
                open(At("b").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
  ASSERT_GE(fds[0], 0);
  ASSERT_GE(fds[1], 0);
  // limit + 100 one-byte writes, alternating between the two files, outrun the queue by 100
  // events.
  for (long i = 0; i < limit + 100; ++i)
    ASSERT_EQ(write(fds[i % 2], "x", 1), 1);
  close(fds[0]);
  close(fds[1]);
  ASSERT_TRUE(Mkdir(At("late")));  // its event is lost with the burst

  // What the kernel did queue comes first, then one read completes with
  // zero bytes where events were lost.
  got.clear();
  w.packetBytes.clear();
  // Arm and wait again and again until one zero-byte completion shows up, for at most 5 s.
  for (auto start = Clock::now();
       std::count(w.packetBytes.begin(), w.packetBytes.end(), 0u) == 0 &&
       MsSince(start) < 5000;) {
    if (!w.Arm()) break;
    w.TakeOne(1000, got);
  }
  ASSERT_EQ(std::count(w.packetBytes.begin(), w.packetBytes.end(), 0u), 1);
  // The queued events arrive before the zero-byte completion, and they name only a and b.
  EXPECT_GT(got.size(), 1000u);
  for (const Entry& e : got)
    EXPECT_TRUE(e.name == "a" || e.name == "b") << e.name;

  // Then the walk: what changed since the last complete read, once each;
  // "start" was read before and is not told again.
  std::vector<Entry> walked = w.Collect(3);
  std::sort(walked.begin(), walked.end());
  // a, b and late are reported as creations once each.
  EXPECT_EQ(walked, (std::vector<Entry>{{1, "a"}, {1, "b"}, {1, "late"}}));
  // The walk itself causes no second overflow.
  EXPECT_EQ(std::count(w.packetBytes.begin(), w.packetBytes.end(), 0u), 1);

  // The folder made in the gap is watched.
  ASSERT_TRUE(WriteOnce(At("late/after"), "x"));
  EXPECT_EQ(w.Collect(2),
            (std::vector<Entry>{{1, "late/after"}, {3, "late/after"}}));
  EXPECT_EQ(w.fault, "");
}

// Reading a folder is an access to it: a walk of a tree far larger than the
// kernel's queue must not fill that queue by itself, or it would overflow
// and be walked again without end.
TEST_F(DirectoryChangePortTest, WalkingALargeTreeLosesNothing) {
  // The kernel queue limit is lowered to 64 for this test only; writing it needs root, otherwise
  // the test is skipped.
  const char* knob = "/proc/sys/fs/inotify/max_queued_events";
  std::string saved;
  std::ifstream(knob) >> saved;
  {
    std::ofstream out(knob);
    if (!(out << 64) || !out.flush()) GTEST_SKIP() << "needs root";
  }
  // 40 folders with 50 subfolders each, 2040 in all, far more than 64 queued events.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(Mkdir(At("d" + std::to_string(i))));
    for (int j = 0; j < 50; ++j)
      ASSERT_TRUE(
          Mkdir(At("d" + std::to_string(i) + "/e" + std::to_string(j))));
  }
  Watch w(root, kNames | kNotifyLastAccess);
  // The lowered limit is in force while the Watch is constructed and is restored right after.
  std::ofstream(knob) << saved;
  ASSERT_TRUE(w.opened);
  ASSERT_TRUE(w.Arm());
  ASSERT_TRUE(Touch(At("d39/e49/deep")));
  EXPECT_EQ(w.Collect(1), (std::vector<Entry>{{1, "d39/e49/deep"}}));
  // No zero-byte completion may appear, so setting up the watch and walking never overflowed the
  // queue.
  EXPECT_EQ(std::count(w.packetBytes.begin(), w.packetBytes.end(), 0u), 0);
  EXPECT_EQ(w.fault, "");
}

// ---- problems -------------------------------------------------------------

// A subfolder the account may not read: one problem line, the rest keeps
// reporting. Root reads everything, so the port runs in a child process
// under an unprivileged account.
TEST_F(DirectoryChangePortTest, UnreadableSubfolderIsReportedOnce) {
  const uid_t nobody = 65534;
  for (const char* dir : {"open", "closed", "closed/inner"})
    ASSERT_TRUE(Mkdir(At(dir)));
  // As root, the tree is handed to nobody so the child, once it drops to that account, can reach
  // everything except closed.
  if (geteuid() == 0) {
    for (const std::string& p :
         {tmp.path(), root, At("open"), At("closed"), At("closed/inner")})
      ASSERT_EQ(chown(p.c_str(), nobody, nobody), 0);
  }
  // Mode 0 on closed denies the unprivileged child any reading of it.
  ASSERT_EQ(chmod(At("closed").c_str(), 0), 0);
  std::string report;
  int code = RunInChild(
      [&](int out) {
        // Root in the child drops supplementary groups, then its group, then its user; if any step
        // fails, the test is skipped.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 ||
                               setgid(nobody) != 0 || setuid(nobody) != 0))
          return kSkip;
        // If closed can still be read, the condition cannot be set up, so skip.
        if (access(At("closed").c_str(), R_OK) == 0) return kSkip;
        Watch w(root, kNames);
        if (!w.opened || !w.Arm()) return 1;
        if (!Touch(At("open/x")) || !Touch(At("y"))) return 2;
        std::vector<Entry> got = w.Collect(2);
        for (const std::string& p : w.problems) Say(out, "problem: " + p);
        Say(out, "entries: " + Describe(got));
        std::vector<std::string> problem = {
            "Quellwatch:Subfolder cannot be watched (permission denied): " +
            At("closed")};
        // Each failed step has its own exit code, and the parent shows the pipe report beside it.
        if (w.problems != problem) return 3;
        if (got != std::vector<Entry>{{1, "open/x"}, {1, "y"}}) return 4;
        return 0;
      },
      report);
  if (code == kSkip) GTEST_SKIP() << "cannot run as an unprivileged account";
  EXPECT_EQ(code, 0) << report;
}

// The watch limit reached: one line per folder left out, naming the
// setting to raise; the watched folders keep reporting. The limit is
// lowered only inside a user namespace of a child process.
TEST_F(DirectoryChangePortTest, WatchLimitIsReportedAndTheRestWorks) {
  const std::vector<std::string> subs = {"a", "b", "c", "d"};
  for (const std::string& s : subs) ASSERT_TRUE(Mkdir(At(s)));
  std::string report;
  int code = RunInChild(
      [&](int out) {
        // A new user namespace lets the child lower the watch limit; if that cannot be done, skip.
        if (unshare(CLONE_NEWUSER) != 0) return kSkip;
        {
          std::ofstream limit("/proc/sys/user/max_inotify_watches");
          // Room for three watches.
          limit << 3;
          if (!limit.flush()) return kSkip;
        }
        Watch w(root, kNames);
        if (!w.opened || !w.Arm()) return 1;
        for (const std::string& p : w.problems) Say(out, "problem: " + p);
        // One line for the whole tree, however many folders miss a watch.
        const std::vector<std::string> expectedProblems = {
            "Quellwatch:Watch limit reached (raise "
            "fs.inotify.max_user_watches), subfolders of " +
            root + " are not watched!"};
        // Exactly one problem line, naming the root, however many subfolders go without a watch.
        if (w.problems != expectedProblems) return 2;
        if (!Touch(At("top"))) return 4;
        for (const std::string& s : subs)
          if (!Touch(At(s + "/f"))) return 4;
        // The watched folder and two of its subfolders fill the limit.
        std::vector<Entry> got = w.Collect(3);
        Say(out, "entries: " + Describe(got));
        std::set<Entry> distinct(got.begin(), got.end());
        // Three distinct entries, top among them. Each of the other two must be a one-letter
        // subfolder followed by /f; which two subfolders were watched is not fixed.
        if (got.size() != 3 || distinct.size() != 3 ||
            !distinct.count({1, "top"}))
          return 5;
        for (const Entry& e : got)
          if (e.name != "top" &&
              (e.action != 1 || e.name.size() != 3 || e.name.substr(1) != "/f"))
            return 5;
        return 0;
      },
      report);
  if (code == kSkip) GTEST_SKIP() << "no user namespace to lower the limit in";
  EXPECT_EQ(code, 0) << report;
}

}  // namespace
}  // namespace qw::platform
