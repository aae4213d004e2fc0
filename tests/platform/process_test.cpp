#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qw::platform {
namespace {

using test::ReadFile;
using test::TempDir;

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
  for (const Case& c : cases) {
    ShellRun run = RunShellLine(c.line, "/");
    EXPECT_TRUE(run.started) << c.line;
    EXPECT_EQ(run.exitCode, c.code) << c.line;
  }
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
