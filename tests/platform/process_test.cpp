#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "cancel_when_started.h"
#include "support/temp_dir.h"

namespace qw::platform {
namespace {

using test::CancelWhenStarted;
using test::GroupIsGone;
using test::ReadFile;
using test::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(RunShellLine, ExitCodesAndSignals) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {
      {"true", 0},
      {"", 0},
      {"exit 1", 1},
      {"exit 255", 255},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL},
      {"/no/such/program", 127},
  };
  // A cancellation that is never set changes nothing.
  Cancellation unused;
  for (const Cancellation* cancel :
       {(const Cancellation*)nullptr, (const Cancellation*)&unused}) {
    for (const Case& c : cases) {
      ShellRun run = RunShellLine(c.line, "/", cancel);
      EXPECT_TRUE(run.started) << c.line;
      EXPECT_EQ(run.exitCode, c.code) << c.line;
      EXPECT_FALSE(run.cutOff) << c.line;
    }
  }
}

// A stop ends the whole process group: the shell, what it waits for and
// what it left in the background, even when they ignore SIGTERM.
TEST(RunShellLine, ACancelEndsTheCommandAndEverythingInItsGroup) {
  struct Case {
    const char* line;
    std::chrono::milliseconds limit;  // from Cancel to the answer
  } cases[] = {
      {"sleep 20", 1500ms},
      {"sleep 20 & sleep 20", 1500ms},
      {"sleep 20 & wait", 1500ms},
      // Only SIGKILL ends these, after the grace period.
      {"trap '' TERM; sleep 20", 2000ms},
      {"trap '' TERM; sleep 20 & sleep 20", 2000ms},
      // The shell ends at SIGTERM; the child it leaves does not.
      {"(trap '' TERM; sleep 20) & wait", 2000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    Cancellation cancel;
    CancelWhenStarted canceller(cancel, dir / "pid");
    ShellRun run = RunShellLine(std::string("echo $$ > pid; ") + c.line,
                                dir.path(), &cancel);
    const auto answered = Clock::now();
    const int pgid = canceller.Pid();
    ASSERT_GT(pgid, 0);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.cutOff);
    EXPECT_LT(answered - canceller.CancelledAt(), c.limit);
    EXPECT_TRUE(GroupIsGone(pgid));
  }
}

TEST(RunShellLine, ACommandIsNotStartedOnceCancelled) {
  TempDir dir;
  Cancellation cancel;
  cancel.Cancel();
  ShellRun run = RunShellLine("touch ran", dir.path(), &cancel);
  EXPECT_FALSE(run.started);
  EXPECT_TRUE(run.cutOff);
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

// A command that ends on its own before the stop keeps its answer.
TEST(RunShellLine, ACommandThatEndsFirstIsNotCutOff) {
  TempDir dir;
  Cancellation cancel;
  ShellRun run = RunShellLine("sleep 0.2; exit 3", dir.path(), &cancel);
  cancel.Cancel();
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(run.cutOff);
  EXPECT_EQ(run.exitCode, 3);
}

TEST(RunShellLine, RunsInTheFolderWithoutTerminalOrOurDescriptors) {
  TempDir dir;
  int open_fd = open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(open_fd, 3);
  std::string line =
      "pwd > out.pwd; "
      // standard input is /dev/null: cat ends at once
      "cat > out.stdin; "
      "readlink /proc/$$/fd/1 > out.stdout; "
      "if [ -e /proc/$$/fd/" +
      std::to_string(open_fd) +
      " ]; then echo yes; else echo no; fi > out.fd; "
      // field 6 of stat is the session: a leader of its own
      "set -- $(cat /proc/$$/stat); [ \"$6\" = \"$$\" ] && echo leader > "
      "out.sid; "
      "echo \"$QW_PROCESS_TEST\" > out.env";
  setenv("QW_PROCESS_TEST", "inherited", 1);
  ShellRun run = RunShellLine(line, dir.path());
  close(open_fd);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "out.pwd"), dir.path() + "\n");
  EXPECT_EQ(ReadFile(dir / "out.stdin"), "");
  EXPECT_EQ(ReadFile(dir / "out.stdout"), dir / "out.stdout\n");
  EXPECT_EQ(ReadFile(dir / "out.fd"), "no\n");
  EXPECT_EQ(ReadFile(dir / "out.sid"), "leader\n");
  EXPECT_EQ(ReadFile(dir / "out.env"), "inherited\n");
}

TEST(RunShellLine, OutputGoesNowhereAndIgnoredSignalsAreRestored) {
  TempDir dir;
  // An ignored SIGTERM in this program must not protect the child.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &old);
  ShellRun run =
      RunShellLine("echo noise; echo noise >&2; kill -TERM $$", dir.path());
  sigaction(SIGTERM, &old, nullptr);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 128 + SIGTERM);
}

TEST(RunShellLine, MissingFolderIsAStartFailure) {
  TempDir dir;
  ShellRun run = RunShellLine("true", dir / "missing");
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.error, ENOENT);
}

}  // namespace
}  // namespace qw::platform
