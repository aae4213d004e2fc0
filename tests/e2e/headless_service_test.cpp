// The headless face run as a service: a store that fills never stops it,
// a stop has a deadline, failures show in the exit code, JSON lines for log
// pipelines and the service manager's notifications.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "config/report_file.h"
#include "support/notify_socket.h"
#include "support/process_group.h"
#include "support/program_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qw::test::ReadFile;
using qw::test::TempDir;
using qw::test::WriteFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The program with HOME and its configuration folder inside `dir`.
class Program : public qw::test::ProgramProcess {
 public:
  Program(const TempDir& dir, const std::vector<std::string>& args,
          std::vector<std::string> environment = {})
      : ProgramProcess(QW_PROGRAM, WithHeadless(args), dir.path(),
                       WithHome(dir, std::move(environment))) {}

  // Writes cookie files into `folder` until one is printed: monitoring has
  // started. The cookies' lines are then part of the output.
  bool WaitUntilWatching(const std::string& folder) {
    for (int i = 0; i < 100; ++i) {
      WriteFile(folder + "/cookie" + std::to_string(i), "");
      if (WaitForLines(1, 100ms)) return true;
    }
    return false;
  }

  // The resident set size in KiB now, or 0.
  long ResidentKiB() const {
    std::ifstream status("/proc/" + std::to_string(Pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
  }

 private:
  static std::vector<std::string> WithHeadless(std::vector<std::string> args) {
    args.insert(args.begin(), "--headless");
    return args;
  }
  static std::vector<std::string> WithHome(const TempDir& dir,
                                           std::vector<std::string> env) {
    env.push_back("HOME=" + dir.path());
    env.push_back("XDG_CONFIG_HOME=" + dir / "config");
    return env;
  }
};

std::string Config(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
         "<Document>\n" +
         body + "</Document>\n";
}

// The paths of a report, loaded back as Load Report loads it.
std::vector<std::string> ReportPaths(const std::string& path) {
  qw::platform::Relaxed<int32_t> removeDup{0}, capacity{1 << 30};
  qw::engine::CFileChangePool pool{removeDup, capacity};
  qw::engine::CChangeStatistics statistics;
  qw::engine::CMessageLog log;
  qw::config::ReportLoadTarget target{pool, statistics, log, {}, {}};
  EXPECT_TRUE(qw::config::LoadReport(path, target)) << path;
  std::vector<std::string> paths;
  qw::engine::CFileChange change;
  for (size_t i = 0; pool.At(i, change); ++i)
    paths.push_back(std::to_string(qw::engine::ToInt(change.type)) + " " +
                    change.path);
  return paths;
}

// The changes of a run's reports in `folder`: its numbered parts in order,
// then the last report "<name>.rpt". `parts`, when given, gets their number.
std::vector<std::string> RunReports(const std::string& folder,
                                    const std::string& name,
                                    size_t* parts = nullptr) {
  std::vector<std::string> reported;
  size_t part = 1;
  for (;; ++part) {
    const std::string path =
        folder + "/" + name + "." + std::to_string(part) + ".rpt";
    if (!std::filesystem::exists(path)) break;
    for (auto& change : ReportPaths(path)) reported.push_back(change);
  }
  if (parts) *parts = part - 1;
  for (auto& change : ReportPaths(folder + "/" + name + ".rpt"))
    reported.push_back(change);
  return reported;
}

// "<type> <path>" of every printed change line, in order.
std::vector<std::string> PrintedChanges(const std::string& out) {
  static const std::map<std::string, int> kTypes = {{"Created", 1},
                                                    {"Removed", 2},
                                                    {"Modified", 3},
                                                    {"Renamed", 4},
                                                    {"Renameto", 5}};
  std::vector<std::string> changes;
  for (const std::string& line : Lines(out)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string f; std::getline(cells, f, '\t');) fields.push_back(f);
    if (fields.size() != 6) {
      ADD_FAILURE() << line;
      continue;
    }
    changes.push_back(std::to_string(kTypes.at(fields[2])) + " " + fields[3]);
  }
  return changes;
}

// A store of 100 changes and 5 000 changes: every change is printed once,
// memory stays bounded, and with a report destination the reports of the
// run hold every change exactly once.
TEST(HeadlessService, AFullStoreNeverStopsTheRun) {
  for (bool withReport : {true, false}) {
    SCOPED_TRACE(withReport ? "with --report" : "without a report");
    TempDir dir;
    const std::string w = dir / "w";
    std::filesystem::create_directories(w);
    std::filesystem::create_directories(dir / "reports");
    WriteFile(dir / "service.cfg",
              Config("<MonitorMask Value=\"1\"/>\n"
                     "<AdvancedSettings><KeppNumInMemory Value=\"100\"/>"
                     "<RemoveDupFSChanges Value=\"0\"/>"
                     "<KeepReportFiles Value=\"0\"/></AdvancedSettings>\n"));
    std::vector<std::string> args = {"--config", dir / "service.cfg", "--watch",
                                     w};
    if (withReport) {
      args.push_back("--report");
      args.push_back(dir / "reports/run.rpt");
    }
    Program program(dir, args);
    ASSERT_TRUE(program.WaitUntilWatching(w));
    const long before = program.ResidentKiB();
    long most = before;
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i) {
      WriteFile(w + "/f" + std::to_string(i), "");
      if (i % 500 == 0) most = std::max(most, program.ResidentKiB());
    }
    ASSERT_TRUE(program.WaitForLines(kFiles + 1, 30s));
    most = std::max(most, program.ResidentKiB());
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(), 0) << program.Err().substr(0, 2000);

    const auto printed = PrintedChanges(program.Out());
    EXPECT_EQ(printed.size(), size_t(kFiles + 1));
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()).size(),
              printed.size());
    // 5 000 changes hold about 2 MB; the store keeps a hundred of them.
    EXPECT_LT(most - before, 8 * 1024) << before << " KiB at the start";
    const auto err = Lines(program.Err());
    EXPECT_GE(err.size(), size_t(kFiles / 100 - 1));
    for (const std::string& line : err)
      EXPECT_EQ(line.rfind("Error\tQuellwatch:The store was full: ", 0), 0u)
          << line;
    if (!withReport) {
      EXPECT_FALSE(std::filesystem::exists(dir / "reports/run.rpt"));
      continue;
    }
    size_t parts = 0;
    const auto reported = RunReports(dir / "reports", "run", &parts);
    EXPECT_EQ(parts, err.size());
    EXPECT_EQ(reported, printed);
  }
}

// A folder as the destination: every report gets Save Report's name, and
// the folder keeps as many as KeepReportFiles says.
TEST(HeadlessService, AReportFolderGetsNamedReportsAndIsPruned) {
  TempDir dir;
  const std::string w = dir / "w";
  std::filesystem::create_directories(w);
  std::filesystem::create_directories(dir / "reports");
  WriteFile(dir / "service.cfg",
            Config("<MonitorMask Value=\"1\"/>\n"
                   "<AdvancedSettings><KeppNumInMemory Value=\"10\"/>"
                   "<KeepReportFiles Value=\"4\"/></AdvancedSettings>\n"));
  Program program(dir, {"--config", dir / "service.cfg", "--watch", w,
                        "--report", dir / "reports/"});
  ASSERT_TRUE(program.WaitUntilWatching(w));
  for (int i = 0; i < 100; ++i) WriteFile(w + "/f" + std::to_string(i), "");
  ASSERT_TRUE(program.WaitForLines(101));
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(), 0) << program.Err();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "reports"))
    names.push_back(entry.path().filename());
  // Pruned before each write: the limit of three plus the new one.
  EXPECT_EQ(names.size(), 4u);
  for (const std::string& name : names)
    EXPECT_EQ(name.rfind("Quellwatch Report-", 0), 0u) << name;
}

// Mounts a small tmpfs at `path`; false when this machine does not let us.
bool MountTmpfs(const std::string& path, const char* options) {
  std::filesystem::create_directories(path);
  return mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
}

// A report that cannot be written, for whatever reason: an error line, a
// non-zero exit code, and the report that was there stays as it was.
TEST(HeadlessService, AReportThatCannotBeWrittenLeavesTheOldOneAndFails) {
  TempDir dir;
  const std::string w = dir / "w";
  std::filesystem::create_directories(w);
  const std::string readOnly = dir / "ro", full = dir / "full";
  if (!MountTmpfs(readOnly, "size=1m") || !MountTmpfs(full, "size=64k"))
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  struct Unmount {
    std::vector<std::string> paths;
    ~Unmount() {
      for (auto& p : paths) umount2(p.c_str(), MNT_DETACH);
    }
  } unmount{{readOnly, full}};
  WriteFile(readOnly + "/kept.rpt", "the earlier report");
  ASSERT_EQ(mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                  nullptr),
            0);
  WriteFile(full + "/kept.rpt", "the earlier report");
  {
    std::ofstream ballast(full + "/ballast");
    std::string block(4096, 'x');
    while (ballast.write(block.data(), block.size())) {
    }
  }
  const struct {
    std::string report, reason;
  } cases[] = {
      {dir / "missing/kept.rpt", "No such file or directory"},
      {readOnly + "/kept.rpt", "Read-only file system"},
      {full + "/kept.rpt", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    Program program(dir, {"--watch", w, "--report", c.report});
    ASSERT_TRUE(program.WaitUntilWatching(w));
    for (int i = 0; i < 200; ++i)
      WriteFile(w + "/a-long-name-for-a-big-report-" + std::to_string(i), "");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_NE(program.Err().find(
                  "Error\tSaveReport:The report file cannot be written! ("),
              std::string::npos)
        << program.Err();
    EXPECT_NE(program.Err().find(c.reason), std::string::npos) << program.Err();
  }
  EXPECT_EQ(ReadFile(readOnly + "/kept.rpt"), "the earlier report");
  EXPECT_EQ(ReadFile(full + "/kept.rpt"), "the earlier report");
}

// Python's json module decodes every line; the paths come back byte for
// byte through the surrogate escape.
TEST(HeadlessService, JsonLinesParseAndKeepEveryByteOfThePath) {
  TempDir dir;
  const std::string w = dir / "w";
  std::filesystem::create_directories(w);
  const std::vector<std::string> names = {
      "tab\there",        "new\nline",  "quote\"and\\back",
      "latin1-\xe9t\xe9", "esc\x1b[2J", "utf8-\xc3\xa9\xe2\x82\xac"};
  Program program(dir, {"--watch", w, "--format", "json"});
  ASSERT_TRUE(program.WaitUntilWatching(w));
  for (const std::string& name : names) WriteFile(w + "/" + name, "");
  ASSERT_TRUE(program.WaitForLines(1 + names.size()));
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(), 0);
  WriteFile(dir / "out.jsonl", program.Out());
  WriteFile(dir / "check.py",
            "import json, sys\n"
            "for line in open(sys.argv[1], 'rb'):\n"
            "    d = json.loads(line)\n"
            "    assert d['type'] == 'change', d\n"
            "    for k in ('date', 'time', 'operation', 'owner'):\n"
            "        assert isinstance(d[k], str), k\n"
            "    for k in ('size', 'attributes', 'creationTime',\n"
            "              'lastAccessTime', 'lastWriteTime'):\n"
            "        assert isinstance(d[k], int), k\n"
            "    p = d['path'].encode('utf-8', 'surrogateescape')\n"
            "    sys.stdout.write(d['operation'] + ' ' + p.hex() + '\\n')\n");
  const std::string command = "python3 " + dir / "check.py" + " " +
                              dir / "out.jsonl" + " > " + dir / "decoded";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::set<std::string> decoded;
  for (const std::string& line : Lines(ReadFile(dir / "decoded")))
    decoded.insert(line);
  auto hex = [](const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
      std::snprintf(two, sizeof two, "%02x", c);
      out += two;
    }
    return out;
  };
  for (const std::string& name : names)
    EXPECT_TRUE(decoded.count("Created " + hex(w + "/" + name))) << name;
}

// Text lines keep every control byte off the terminal, and a beep without a
// sound card adds nothing but its action row to standard error.
TEST(HeadlessService, TextLinesEscapeControlBytesAndStandardErrorHasOnlyRows) {
  TempDir dir;
  const std::string w = dir / "w";
  std::filesystem::create_directories(w);
  WriteFile(dir / "service.cfg",
            Config("<MonitorMask Value=\"1\"/>\n"
                   "<Actions><Action Name=\"bell\" Type=\"Beep\"/></Actions>\n"
                   "<Rules><Rule Name=\"odd names\" Object=\"0\" "
                   "Operator=\"0\" Value=\".*odd.*\" Action=\"bell\"/>"
                   "</Rules>\n"));
  Program program(dir, {"--config", dir / "service.cfg", "--watch", w},
                  {"PULSE_SERVER=unix:/nonexistent", "ALSA_CARD=none"});
  ASSERT_TRUE(program.WaitUntilWatching(w));
  WriteFile(w + "/odd\x1b]0;title\x07\x9b"
                "1m",
            "");
  ASSERT_TRUE(program.WaitForLines(2));
  std::this_thread::sleep_for(300ms);  // the beep plays or fails
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(), 0);
  const auto out = Lines(program.Out());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(out[1].find("\t" + w + "/odd\\x1b]0;title\\x07\\x9b1m\t"),
            std::string::npos)
      << out[1];
  for (const std::string& line : Lines(program.Out() + program.Err()))
    for (unsigned char c : line)
      ASSERT_TRUE(c == '\t' || (c >= 0x20 && c != 0x7f && c != 0x9b))
          << line << " " << int(c);
  const auto err = Lines(program.Err());
  ASSERT_FALSE(err.empty());
  for (const std::string& line : err)
    EXPECT_TRUE(line.rfind("Action\tbell\t", 0) == 0 ||
                line.rfind("Error\t", 0) == 0)
        << line;
}

// A mail server that takes the connection and never says a word.
class SilentServer {
 public:
  SilentServer() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_fd, 16);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~SilentServer() { close(m_fd); }
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

// A command that never ends (with a child of its own in the background) and
// a mail to a server that never answers: the stop deadline ends both, each
// with a Fail row and an Error line, the report is still written and no
// process of the command is left. A second signal ends them at once.
TEST(HeadlessService, AStopEndsHangingActionsAtTheDeadline) {
  const struct {
    const char* name;
    bool mailFirst;
    double budget;
    bool secondSignal;
    std::chrono::milliseconds mostAfterSignal;
  } cases[] = {
      {"command, then mail", false, 1.5, false, 3500ms},
      {"mail, then command", true, 1.5, false, 3500ms},
      {"second signal", false, 60, true, 2000ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string w = dir / "w";
    std::filesystem::create_directories(w);
    SilentServer server;
    const std::string commandRule =
        "<Rule Name=\"hang\" Object=\"0\" Operator=\"0\" "
        "Value=\"(.*/)?trigger\" Action=\"forever\"/>";
    const std::string mailRule =
        "<Rule Name=\"mail\" Object=\"0\" Operator=\"0\" "
        "Value=\"(.*/)?trigger\" Action=\"stuck\"/>";
    WriteFile(
        dir / "service.cfg",
        Config("<MonitorMask Value=\"1\"/>\n"
               "<Actions>"
               "<Action Name=\"forever\" Type=\"Command\" Command=\""
               "sleep 600 &amp; echo $$ &gt; " +
               dir / "pgid" +
               "; wait\" User=\"\" Password=\"\"/>"
               "<Action Name=\"stuck\" Type=\"Email\" "
               "ServerName=\"127.0.0.1\" Port=\"" +
               std::to_string(server.Port()) +
               "\" AccountName=\"a\" AccountPassword=\"b\" "
               "SourceEmailAddr=\"a@example.org\" "
               "TargetEmailAddr=\"b@example.org\"/>"
               "</Actions>\n<Rules>" +
               (c.mailFirst ? mailRule + commandRule : commandRule + mailRule) +
               "</Rules>\n"));
    std::ostringstream budget;
    budget << c.budget;
    Program program(dir,
                    {"--config", dir / "service.cfg", "--watch", w, "--report",
                     dir / "run.rpt", "--stop-timeout", budget.str()});
    ASSERT_TRUE(program.WaitUntilWatching(w));
    WriteFile(w + "/trigger", "");
    ASSERT_TRUE(program.WaitForLines(2)) << program.Out() << program.Err();
    if (!c.mailFirst) {
      for (int i = 0; i < 200 && !std::filesystem::exists(dir / "pgid"); ++i)
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(300ms);  // the first action waits
    program.Signal(SIGTERM);
    auto signalled = Clock::now();
    if (c.secondSignal) {
      std::this_thread::sleep_for(500ms);
      program.Signal(SIGINT);
      signalled = Clock::now();
    }
    const int code = program.Wait(60s);
    const auto took = Clock::now() - signalled;
    EXPECT_EQ(code, 3) << program.Err();
    EXPECT_LT(took, c.mostAfterSignal);
    const std::string err = program.Err();
    for (const char* row : {"Action\tforever\t", "Action\tstuck\t"}) {
      const size_t at = err.find(row);
      ASSERT_NE(at, std::string::npos) << row << err;
      EXPECT_EQ(err.substr(err.find('\n', at) - 4, 4), "Fail") << err;
    }
    EXPECT_NE(err.find("Error\tCommandAction:The command was ended at the "
                       "stop deadline!"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Error\tEmailAction:The mail was abandoned at the "
                       "stop deadline!"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Error\tQuellwatch:Actions were ended at the stop "
                       "deadline!"),
              std::string::npos)
        << err;
    // The report holds what was printed.
    EXPECT_EQ(ReportPaths(dir / "run.rpt"), PrintedChanges(program.Out()));
    if (!c.mailFirst || c.secondSignal) {
      const std::string pgid = ReadFile(dir / "pgid");
      ASSERT_FALSE(pgid.empty());
      EXPECT_TRUE(qw::test::GroupIsGone(std::stoi(pgid)));
    }
  }
}

// Stop signals at awkward moments: while the program starts, while the
// store is being let go into report parts, while the last report is being
// written. The run never hangs, and every change it printed is in its
// reports exactly once.
TEST(HeadlessService, SignalsAtAnyMomentNeitherHangNorLosePrintedChanges) {
  const struct {
    const char* name;
    std::chrono::milliseconds signalAfter;  // from the start
    int capacity;
    int files;
  } cases[] = {
      {"at once", 0ms, 100, 0},
      {"while starting", 15ms, 100, 0},
      {"while letting the store go", 0ms, 50, 4000},
      {"while writing the last report", 0ms, 100000, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string w = dir / "w";
    std::filesystem::create_directories(w);
    WriteFile(dir / "service.cfg",
              Config("<MonitorMask Value=\"1\"/>\n<AdvancedSettings>"
                     "<KeppNumInMemory Value=\"" +
                     std::to_string(c.capacity) +
                     "\"/><KeepReportFiles Value=\"0\"/>"
                     "</AdvancedSettings>\n"));
    Program program(dir, {"--config", dir / "service.cfg", "--watch", w,
                          "--report", dir / "run.rpt"});
    if (c.files == 0) {
      std::this_thread::sleep_for(c.signalAfter);
      program.Signal(SIGTERM);
      const int code = program.Wait(5s);
      // Before the program takes the signals over, SIGTERM simply ends it.
      EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << code;
      continue;
    }
    ASSERT_TRUE(program.WaitUntilWatching(w));
    for (int i = 0; i < c.files; ++i)
      WriteFile(w + "/f" + std::to_string(i), "");
    if (c.capacity > c.files) {
      // All of it stored: the signals come while the report is written.
      ASSERT_TRUE(program.WaitForLines(c.files + 1, 30s));
    }
    program.Signal(SIGTERM);
    std::this_thread::sleep_for(2ms);
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(30s), 0) << program.Err().substr(0, 1000);
    EXPECT_EQ(RunReports(dir.path(), "run"), PrintedChanges(program.Out()));
  }
}

// A report destination that is a link another user planted in a shared
// folder is not followed: nothing is written through it.
TEST(HeadlessService, APlantedLinkAsTheReportIsRefused) {
  TempDir dir;
  const std::string w = dir / "w", shared = dir / "shared";
  std::filesystem::create_directories(w);
  std::filesystem::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  WriteFile(dir / "precious", "precious");
  ASSERT_EQ(symlink((dir / "precious").c_str(), (shared + "/run.rpt").c_str()),
            0);
  ASSERT_EQ(lchown((shared + "/run.rpt").c_str(), 65534, 65534), 0);
  Program program(dir, {"--watch", w, "--report", shared + "/run.rpt"});
  ASSERT_TRUE(program.WaitUntilWatching(w));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 1);
  EXPECT_NE(program.Err().find("refusing to follow the symbolic link"),
            std::string::npos)
      << program.Err();
  EXPECT_EQ(ReadFile(dir / "precious"), "precious");
}

// READY=1 comes once a change deep in a watched folder is recorded, the
// watchdog is fed while the run is alive, and STOPPING=1 follows SIGTERM.
TEST(HeadlessService, TellsTheServiceManagerReadyWatchdogAndStopping) {
  TempDir dir;
  const std::string w = dir / "w";
  std::string deep = w;
  for (int i = 0; i < 200; ++i) {
    deep += "/d" + std::to_string(i % 10);
    std::filesystem::create_directories(deep);
  }
  qw::test::NotifySocket manager(dir / "notify");
  ASSERT_TRUE(manager.Bound());
  Program program(dir, {"--watch", w},
                  {"NOTIFY_SOCKET=" + dir / "notify", "WATCHDOG_USEC=300000"});
  ASSERT_TRUE(manager.WaitFor("READY=1", 10s));
  WriteFile(deep + "/made-at-ready", "");
  ASSERT_TRUE(program.WaitForLines(1, 5s));
  EXPECT_NE(program.Out().find(deep + "/made-at-ready"), std::string::npos);
  // Fed at least every half interval.
  EXPECT_TRUE(manager.WaitFor("WATCHDOG=1", 1s));
  EXPECT_TRUE(manager.WaitFor("WATCHDOG=1", 1s));
  program.Signal(SIGTERM);
  EXPECT_TRUE(manager.WaitFor("STOPPING=1", 5s));
  EXPECT_EQ(program.Wait(), 0);
}

}  // namespace
