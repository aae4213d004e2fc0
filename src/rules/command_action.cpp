#include "platform/data_protection.h"
#include "platform/known_folders.h"
#include "platform/logon.h"
#include "platform/process.h"
#include "rules/action.h"
#include "rules/command_line.h"
#include "rules/deadline_texts.h"

namespace qw::rules {

namespace {

constexpr char kExecutionFailed[] = "CommandAction:Command execution failed!";
constexpr char kLoginFailed[] = "CommandAction:User Login failed!";
constexpr char kImpersonateFailed[] =
    "CommandAction:ImpersonateLoggedOnUser failed!";
constexpr char kStartAsUserFailed[] =
    "CommandAction:CreateProcessAsUser failed!";

bool Fail(engine::CMessageLog& log, const char* text) {
  log.LogError(text);
  return false;
}

// As the current user, in the program's folder.
bool RunAsCurrentUser(const std::string& line, engine::CMessageLog& log,
                      const platform::Cancellation* cancel) {
  platform::ShellRun run =
      platform::RunShellLine(line, platform::ProgramFolder(), cancel);
  if (run.cutOff) return Fail(log, kCommandEndedAtDeadline);
  if (!run.started || run.exitCode != 0) return Fail(log, kExecutionFailed);
  return true;
}

// As `user` once its password was checked and its session opened, in the
// program's folder with the account's login environment. A command that
// ends with a code other than 0 fails here as well.
bool RunAsAccount(const std::string& line, const std::string& user,
                  const std::string& password, engine::CMessageLog& log,
                  const platform::Cancellation* cancel) {
  // A password still sealed (its key could not be used) is no password:
  // it is never tried.
  if (platform::DataProtection::IsProtected(password))
    return Fail(log, kLoginFailed);
  auto account = platform::FindLocalAccount(user);
  if (!account) return Fail(log, kLoginFailed);
  auto logon = platform::AccountLogon::LogOn(user, password);
  if (!logon) return Fail(log, kLoginFailed);
  if (!platform::MayRunAs(*account)) return Fail(log, kImpersonateFailed);
  if (!logon->OpenSession()) return Fail(log, kLoginFailed);
  platform::RunAsResult run = platform::RunShellLineAs(
      *account, line, platform::ProgramFolder(),
      platform::LoginEnvironment(*account, logon->SessionVariables()), cancel);
  // The session ends with the command, before the answer is given, also
  // when the command was cut off.
  logon.reset();
  if (run.cutOff) return Fail(log, kCommandEndedAtDeadline);
  if (!run.started) return Fail(log, kStartAsUserFailed);
  if (run.exitCode != 0) return Fail(log, kExecutionFailed);
  return true;
}

bool Run(const CCommandAction& action, engine::CMessageLog& log,
         const platform::Cancellation* cancel) {
  try {
    // Past the stop deadline nothing is started, not even a logon.
    if (platform::IsCancelled(cancel))
      return Fail(log, kCommandEndedAtDeadline);
    std::string line = BuildCommandLine(action.Command, action.FilePath);
    if (action.User.empty()) return RunAsCurrentUser(line, log, cancel);
    return RunAsAccount(line, action.User, action.Password, log, cancel);
  } catch (...) {
    return Fail(log, kExecutionFailed);
  }
}

}  // namespace

CCommandAction::CCommandAction(std::string name, std::string command,
                               std::string user, std::string password)
    : Command(std::move(command)),
      User(std::move(user)),
      Password(std::move(password)),
      FilePath("TestCmd.tmp") {
  Name = std::move(name);
}

bool CCommandAction::Execute(engine::CMessageLog& log,
                             const platform::Cancellation* cancel) {
  return Run(*this, log, cancel);
}

bool CCommandAction::Verify(engine::CMessageLog& log) {
  return Run(*this, log, nullptr);
}

}  // namespace qw::rules
