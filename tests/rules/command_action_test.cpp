#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "../platform/cancel_when_started.h"
#include "engine/message_log.h"
#include "platform/cancellation.h"
#include "platform/known_folders.h"
#include "platform/logon.h"
#include "platform/process.h"
#include "rules/action.h"
#include "rules/command_line.h"
#include "rules/deadline_texts.h"
#include "support/temp_dir.h"

namespace qw::rules {
namespace {

using test::CancelWhenStarted;
using test::GroupIsGone;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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
    EXPECT_EQ(action.Execute(log, nullptr), c.ok) << c.command;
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
  ASSERT_TRUE(action.Execute(log, nullptr));
  std::string expected =
      std::filesystem::canonical("/proc/self/exe").parent_path().string();
  EXPECT_EQ(ReadFile(dir / "pwd"), expected + "\n");
  EXPECT_EQ(platform::ProgramFolder(), expected);
}

// A stop ends the command and everything it started; the action fails with
// one line that says why. One started after the stop runs nothing.
TEST(CommandActionAsCurrentUser, AStopEndsTheCommand) {
  struct Case {
    const char* command;
    std::chrono::milliseconds limit;  // from Cancel to the answer
  } cases[] = {
      {"sleep 20", 1500ms},
      {"trap '' TERM; sleep 20 & sleep 20", 2000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempDir dir;
    platform::Cancellation cancel;
    CancelWhenStarted canceller(cancel, dir / "pid");
    engine::CMessageLog log;
    CCommandAction action(
        "cmd", std::string("echo $$ > ${FILEPATH}; ") + c.command, "", "");
    action.FilePath = dir / "pid";
    EXPECT_FALSE(action.Execute(log, &cancel));
    const auto answered = Clock::now();
    ASSERT_GT(canceller.Pid(), 0);
    EXPECT_LT(answered - canceller.CancelledAt(), c.limit);
    EXPECT_TRUE(GroupIsGone(canceller.Pid()));
    EXPECT_EQ(Texts(log), std::vector<std::string>{kCommandEndedAtDeadline});
  }
}

TEST(CommandActionAsCurrentUser, NothingRunsAfterTheStop) {
  TempDir dir;
  platform::Cancellation cancel;
  cancel.Cancel();
  engine::CMessageLog log;
  CCommandAction action("cmd", "touch ${FILEPATH}", "", "");
  action.FilePath = dir / "ran";
  EXPECT_FALSE(action.Execute(log, &cancel));
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
  EXPECT_EQ(Texts(log), std::vector<std::string>{kCommandEndedAtDeadline});
  // The editor's test run knows no stop.
  EXPECT_TRUE(action.Verify(log));
  EXPECT_TRUE(std::filesystem::exists(dir / "ran"));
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
    // The session gets one variable from PAM, and every open and close of
    // a session is written to a log the account may also write to.
    WriteFile(pamDir + "/env", "QW_FROM_PAM=session-value\n");
    WriteFile(pamDir + "/env.conf", "");
    sessionLog = shared + "/sessions";
    WriteFile(sessionLog, "");
    chmod(sessionLog.c_str(), 0666);
    WriteFile(pamDir + "/hook", "#!/bin/sh\necho \"$PAM_TYPE\" >> " +
                                    QuoteForShell(sessionLog) + "\n");
    chmod((pamDir + "/hook").c_str(), 0755);
    std::string session =
        "session required pam_unix.so\n"
        "session required pam_env.so readenv=1 envfile=" +
        pamDir + "/env conffile=" + pamDir +
        "/env.conf\n"
        "session required pam_exec.so quiet " +
        pamDir + "/hook\n";
    WriteFile(pamDir + "/quellwatch",
              "auth required pam_unix.so nodelay\n"
              "account required pam_unix.so\n" +
                  session);
    // Accepts any password for any account.
    WriteFile(pamDir + "/permit",
              "auth required pam_permit.so\n"
              "account required pam_permit.so\n" +
                  session);
    // The password is right but no session is granted.
    WriteFile(pamDir + "/nosession",
              "auth required pam_unix.so nodelay\n"
              "account required pam_unix.so\n"
              "session required pam_deny.so\n");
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
  std::string user, password, shared, pamDir, sessionLog;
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
  ASSERT_TRUE(action.Execute(log, nullptr))
      << ::testing::PrintToString(Texts(log));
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
      {user, password, "nosession"},
  };
  for (const Case& c : cases) {
    platform::SetPamSettings({c.service, pamDir});
    engine::CMessageLog log;
    CCommandAction action("as", "touch " + QuoteForShell(shared + "/ran"),
                          c.user, c.password);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(action.Execute(log, nullptr)) << c.user << " " << c.service;
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(3));
    EXPECT_EQ(Texts(log), std::vector<std::string>{kLoginFailed});
    EXPECT_FALSE(std::filesystem::exists(shared + "/ran"));
    EXPECT_EQ(ReadFile(sessionLog), "") << c.user << " " << c.service;
  }
}

// A password still sealed (its key could not be used) is never tried, even
// where it would be the account's password.
TEST_F(RunAsTest, ASealedPasswordIsNeverTried) {
  const std::string sealed = "qwprotected:v1:" + std::to_string(uid) + "AbC=";
  ASSERT_EQ(Shell("printf '%s\\n' " + QuoteForShell(user + ":" + sealed) +
                  " | chpasswd"),
            0);
  ASSERT_TRUE(platform::AccountLogon::LogOn(user, sealed));
  engine::CMessageLog log;
  CCommandAction action("as", "touch " + QuoteForShell(shared + "/ran"), user,
                        sealed);
  EXPECT_FALSE(action.Execute(log, nullptr));
  EXPECT_EQ(Texts(log), std::vector<std::string>{kLoginFailed});
  EXPECT_FALSE(std::filesystem::exists(shared + "/ran"));
}

TEST_F(RunAsTest, NonZeroExitFails) {
  engine::CMessageLog log;
  CCommandAction action("as", "exit 3", user, password);
  EXPECT_FALSE(action.Execute(log, nullptr));
  EXPECT_EQ(Texts(log), std::vector<std::string>{kExecutionFailed});
}

// The "NAME=value" lines that `env` wrote.
std::map<std::string, std::string> Variables(const std::string& text) {
  std::map<std::string, std::string> variables;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t equals = line.find('=');
    if (equals != std::string::npos)
      variables[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return variables;
}

// Sets a variable of this program for one test and puts it back.
struct ScopedVariable {
  std::string name;
  std::optional<std::string> saved;
  ScopedVariable(std::string n, const std::string& value) : name(std::move(n)) {
    if (const char* old = getenv(name.c_str())) saved = old;
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (saved)
      setenv(name.c_str(), saved->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST_F(RunAsTest, TheCommandGetsALoginEnvironmentAndNothingOfOurs) {
  ScopedVariable secret("QW_SECRET_TOKEN", "do-not-pass");
  ScopedVariable proxy("http_proxy", "http://me:proxy-password@127.0.0.1:3128");
  ScopedVariable home("HOME", "/root");
  ScopedVariable path("PATH", "/opt/caller/bin:/usr/bin:/bin");
  struct passwd* rootEntry = getpwnam("root");
  ASSERT_TRUE(rootEntry);
  std::string rootShell = rootEntry->pw_shell;
  struct passwd* entry = getpwnam(user.c_str());
  ASSERT_TRUE(entry);
  std::string userHome = entry->pw_dir;

  struct Case {
    std::string user, password, service;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {user,
       password,
       "quellwatch",
       {{"HOME", userHome},
        {"USER", user},
        {"LOGNAME", user},
        {"SHELL", "/usr/sbin/nologin"},
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"QW_FROM_PAM", "session-value"}}},
      // The superuser's own folders come first on its PATH.
      {"root",
       "any",
       "permit",
       {{"HOME", "/root"},
        {"USER", "root"},
        {"LOGNAME", "root"},
        {"SHELL", rootShell},
        {"PATH",
         "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"},
        {"QW_FROM_PAM", "session-value"}}},
  };
  for (const Case& c : cases) {
    platform::SetPamSettings({c.service, pamDir});
    std::filesystem::remove(shared + "/env");
    engine::CMessageLog log;
    CCommandAction action("as", "env > ${FILEPATH}", c.user, c.password);
    action.FilePath = shared + "/env";
    ASSERT_TRUE(action.Execute(log, nullptr))
        << c.user << " " << ::testing::PrintToString(Texts(log));
    auto variables = Variables(ReadFile(shared + "/env"));
    // The shell adds its current folder by itself.
    variables.erase("PWD");
    variables.erase("OLDPWD");
    EXPECT_EQ(variables, c.expected) << c.user;
  }
}

TEST_F(RunAsTest, TheSessionIsOpenWhileTheCommandRunsAndClosedAfterIt) {
  struct Case {
    std::string command, password;
    std::vector<std::string> texts;
    std::string sessions;
  } cases[] = {
      {"echo command >> ${FILEPATH}",
       password,
       {},
       "open_session\ncommand\nclose_session\n"},
      {"echo command >> ${FILEPATH}; exit 3",
       password,
       {kExecutionFailed},
       "open_session\ncommand\nclose_session\n"},
      {"echo command >> ${FILEPATH}", password + "x", {kLoginFailed}, ""},
  };
  for (const Case& c : cases) {
    WriteFile(sessionLog, "");
    engine::CMessageLog log;
    CCommandAction action("as", c.command, user, c.password);
    action.FilePath = sessionLog;
    EXPECT_EQ(action.Execute(log, nullptr), c.texts.empty()) << c.command;
    EXPECT_EQ(Texts(log), c.texts) << c.command;
    EXPECT_EQ(ReadFile(sessionLog), c.sessions) << c.command;
  }
}

// The account's command is ended as the current user's is, and its session
// is still closed; after the stop no logon is even tried.
TEST_F(RunAsTest, AStopEndsTheCommandAndClosesTheSession) {
  struct Case {
    const char* command;
    std::chrono::milliseconds limit;  // from Cancel to the answer
  } cases[] = {
      {"sleep 20", 1500ms},
      {"trap '' TERM; sleep 20 & sleep 20", 2000ms},
  };
  const std::string pidFile = shared + "/pid";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    WriteFile(sessionLog, "");
    std::filesystem::remove(pidFile);
    platform::Cancellation cancel;
    CancelWhenStarted canceller(cancel, pidFile);
    engine::CMessageLog log;
    CCommandAction action("as",
                          std::string("echo $$ > ${FILEPATH}; ") + c.command,
                          user, password);
    action.FilePath = pidFile;
    EXPECT_FALSE(action.Execute(log, &cancel));
    const auto answered = Clock::now();
    ASSERT_GT(canceller.Pid(), 0);
    EXPECT_LT(answered - canceller.CancelledAt(), c.limit);
    EXPECT_TRUE(GroupIsGone(canceller.Pid()));
    EXPECT_EQ(Texts(log), std::vector<std::string>{kCommandEndedAtDeadline});
    EXPECT_EQ(ReadFile(sessionLog), "open_session\nclose_session\n");
  }

  WriteFile(sessionLog, "");
  platform::Cancellation stopped;
  stopped.Cancel();
  engine::CMessageLog log;
  CCommandAction action("as", "touch " + QuoteForShell(shared + "/ran"), user,
                        password);
  EXPECT_FALSE(action.Execute(log, &stopped));
  EXPECT_EQ(Texts(log), std::vector<std::string>{kCommandEndedAtDeadline});
  EXPECT_FALSE(std::filesystem::exists(shared + "/ran"));
  EXPECT_EQ(ReadFile(sessionLog), "");
}

// Runs the action in a child process that has become `uid` and `gid`; the
// child reports the first logged text and the number of texts.
std::string RunAsOtherProcess(uid_t uid, gid_t gid, CCommandAction& action) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(report[0]);
    if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
      _exit(2);
    engine::CMessageLog log;
    bool ok = action.Execute(log, nullptr);
    std::string text = log.Count() ? log.Entries()[0].text : "";
    text += "|" + std::to_string(log.Count()) + (ok ? "|ok" : "|failed");
    ssize_t n = write(report[1], text.data(), text.size());
    (void)n;
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return "child failed: " + text;
  return text;
}

TEST_F(RunAsTest, WithoutRootThePasswordIsCheckedBeforeTheSwitch) {
  const uid_t nobody = 65534;
  struct Case {
    const char* caller;
    uid_t uid;
    gid_t gid;
    std::string service, password, report, sessions;
    bool ran;
  } cases[] = {
      {"nobody, wrong password", nobody, nobody, "quellwatch", password + "x",
       std::string(kLoginFailed) + "|1|failed", "", false},
      // A password PAM accepts, but the process may not switch.
      {"nobody, accepted password", nobody, nobody, "permit", password,
       std::string(kImpersonateFailed) + "|1|failed", "", false},
      {"the account, wrong password", uid, gid, "quellwatch", password + "x",
       std::string(kLoginFailed) + "|1|failed", "", false},
      // Already the account: nothing to switch, the command runs.
      {"the account, right password", uid, gid, "quellwatch", password, "|0|ok",
       "open_session\nclose_session\n", true},
  };
  for (const Case& c : cases) {
    platform::SetPamSettings({c.service, pamDir});
    WriteFile(sessionLog, "");
    std::filesystem::remove(shared + "/ran");
    CCommandAction action("as", "touch " + QuoteForShell(shared + "/ran"), user,
                          c.password);
    EXPECT_EQ(RunAsOtherProcess(c.uid, c.gid, action), c.report) << c.caller;
    EXPECT_EQ(std::filesystem::exists(shared + "/ran"), c.ran) << c.caller;
    EXPECT_EQ(ReadFile(sessionLog), c.sessions) << c.caller;
  }
}

}  // namespace
}  // namespace qw::rules
