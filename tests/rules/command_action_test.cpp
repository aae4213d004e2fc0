#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "engine/message_log.h"
#include "platform/known_folders.h"
#include "platform/logon.h"
#include "platform/process.h"
#include "rules/action.h"
#include "rules/command_line.h"
#include "support/temp_dir.h"

namespace qw::rules {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr char kExecutionFailed[] = "CommandAction:Command execution failed!";
constexpr char kLoginFailed[] = "CommandAction:User Login failed!";
constexpr char kImpersonateFailed[] =
    "CommandAction:ImpersonateLoggedOnUser failed!";

std::vector<std::string> Texts(const engine::CMessageLog& log) {
  std::vector<std::string> texts;
  for (const auto& entry : log.Entries()) texts.push_back(entry.text);
  return texts;
}

// Runs the test body with another current folder, so that a command that
// merely inherited it would be seen.
struct OtherCurrentFolder {
  std::string saved = std::filesystem::current_path().string();
  explicit OtherCurrentFolder(const std::string& folder) {
    std::filesystem::current_path(folder);
  }
  ~OtherCurrentFolder() { std::filesystem::current_path(saved); }
};

TEST(CommandActionAsCurrentUser, ExitCodeDecides) {
  struct Case {
    const char* command;
    bool ok;
  } cases[] = {{"true", true},
               {"", true},
               {"exit 1", false},
               {"kill -KILL $$", false},
               {"/no/such/program ${FILEPATH}", false}};
  for (const Case& c : cases) {
    engine::CMessageLog log;
    CCommandAction action("cmd", c.command, "", "");
    EXPECT_EQ(action.Execute(log), c.ok) << c.command;
    EXPECT_EQ(Texts(log), c.ok ? std::vector<std::string>{}
                               : std::vector<std::string>{kExecutionFailed})
        << c.command;
  }
}

TEST(CommandActionAsCurrentUser, RunsInTheProgramFolder) {
  TempDir dir;
  OtherCurrentFolder elsewhere(dir.path());
  engine::CMessageLog log;
  CCommandAction action("cmd", "pwd -P > ${FILEPATH}", "", "");
  action.FilePath = dir / "pwd";
  ASSERT_TRUE(action.Execute(log));
  std::string expected =
      std::filesystem::canonical("/proc/self/exe").parent_path().string();
  EXPECT_EQ(ReadFile(dir / "pwd"), expected + "\n");
  EXPECT_EQ(platform::ProgramFolder(), expected);
}

// A real local account made for the test and removed afterwards, and a PAM
// service of the test's own.
class RunAsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "running as another account needs root";
    std::random_device random;
    user = "qwt" + std::to_string(getpid() % 100000) + "x" +
           std::to_string(random() % 100000);
    password = "Pw-" + std::to_string(random()) + "'\" $x";
    ASSERT_EQ(Shell("useradd -M -s /usr/sbin/nologin " + user), 0);
    created = true;
    ASSERT_EQ(Shell("printf '%s\\n' " + QuoteForShell(user + ":" + password) +
                    " | chpasswd"),
              0);
    auto account = platform::FindLocalAccount(user);
    ASSERT_TRUE(account);
    uid = account->uid;
    gid = account->gid;

    chmod(dir.path().c_str(), 0711);
    shared = dir / "shared";
    std::filesystem::create_directory(shared);
    chmod(shared.c_str(), 0777);
    pamDir = dir / "pam";
    std::filesystem::create_directory(pamDir);
    WriteFile(pamDir + "/quellwatch",
              "auth required pam_unix.so nodelay\n"
              "account required pam_unix.so\n");
    WriteFile(pamDir + "/denied",
              "auth required pam_deny.so\n"
              "account required pam_deny.so\n");
    platform::SetPamSettings({"quellwatch", pamDir});
  }

  void TearDown() override {
    platform::ResetPamSettings();
    if (created) Shell("userdel " + user);
  }

  static int Shell(const std::string& line) {
    return platform::RunShellLine(line + " >/dev/null 2>&1", "/").exitCode;
  }

  TempDir dir;
  std::string user, password, shared, pamDir;
  bool created = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

TEST_F(RunAsTest, RightPasswordRunsAsTheAccountWithItsOwnGroupsOnly) {
  engine::CMessageLog log;
  CCommandAction action("as", "(id -u; id -g; id -G; pwd -P) > ${FILEPATH}",
                        user, password);
  action.FilePath = shared + "/id";
  OtherCurrentFolder elsewhere(dir.path());
  ASSERT_TRUE(action.Execute(log)) << ::testing::PrintToString(Texts(log));
  EXPECT_EQ(log.Count(), 0u);

  // The program folder, or "/" when the account may not walk to it.
  std::string program = platform::ProgramFolder();
  bool reachable = true;
  for (std::filesystem::path p = program; p != p.root_path();
       p = p.parent_path()) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) reachable = false;
  }
  std::string folder =
      reachable ? std::filesystem::canonical(program).string() : "/";
  std::string ids = std::to_string(uid) + "\n" + std::to_string(gid) + "\n";
  EXPECT_EQ(ReadFile(shared + "/id"),
            ids + std::to_string(gid) + "\n" + folder + "\n");
}

TEST_F(RunAsTest, LoginFailures) {
  struct Case {
    std::string user, password, service;
  } cases[] = {
      {user, password + "x", "quellwatch"},
      {user, "", "quellwatch"},
      {user, password.substr(0, password.size() - 1), "quellwatch"},
      {user + "nobody", password, "quellwatch"},
      // The service file comes from the folder the settings name.
      {user, password, "denied"},
  };
  for (const Case& c : cases) {
    platform::SetPamSettings({c.service, pamDir});
    engine::CMessageLog log;
    CCommandAction action("as", "touch " + QuoteForShell(shared + "/ran"),
                          c.user, c.password);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(action.Execute(log)) << c.user << " " << c.service;
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(3));
    EXPECT_EQ(Texts(log), std::vector<std::string>{kLoginFailed});
    EXPECT_FALSE(std::filesystem::exists(shared + "/ran"));
  }
}

// A password still sealed (its key could not be used) is never tried, even
// where it would be the account's password.
TEST_F(RunAsTest, ASealedPasswordIsNeverTried) {
  const std::string sealed = "qwprotected:v1:" + std::to_string(uid) + "AbC=";
  ASSERT_EQ(Shell("printf '%s\\n' " + QuoteForShell(user + ":" + sealed) +
                  " | chpasswd"),
            0);
  ASSERT_TRUE(platform::CheckAccountPassword(user, sealed));
  engine::CMessageLog log;
  CCommandAction action("as", "touch " + QuoteForShell(shared + "/ran"), user,
                        sealed);
  EXPECT_FALSE(action.Execute(log));
  EXPECT_EQ(Texts(log), std::vector<std::string>{kLoginFailed});
  EXPECT_FALSE(std::filesystem::exists(shared + "/ran"));
}

TEST_F(RunAsTest, NonZeroExitFails) {
  engine::CMessageLog log;
  CCommandAction action("as", "exit 3", user, password);
  EXPECT_FALSE(action.Execute(log));
  EXPECT_EQ(Texts(log), std::vector<std::string>{kExecutionFailed});
}

TEST_F(RunAsTest, WithoutRootTheSwitchFailsCleanly) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    gid_t nobody = 65534;
    if (setgroups(1, &nobody) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      _exit(2);
    engine::CMessageLog log;
    CCommandAction action("as", "touch " + QuoteForShell(shared + "/ran"), user,
                          password);
    bool ok = action.Execute(log);
    std::string text = log.Count() ? log.Entries()[0].text : "";
    text += "|" + std::to_string(log.Count());
    ssize_t n = write(report[1], text.data(), text.size());
    (void)n;
    _exit(ok ? 1 : 0);
  }
  close(report[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(text, std::string(kImpersonateFailed) + "|1");
  EXPECT_FALSE(std::filesystem::exists(shared + "/ran"));
}

}  // namespace
}  // namespace qw::rules
