#pragma once
// Local accounts: logging one on with its password, and running a command
// line as the account in its login environment.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cancellation.h"

namespace qw::platform {

// Where the password check looks for its PAM service file.
struct PamSettings {
  std::string service = "quellwatch";
  // A folder holding the service file, instead of /etc/pam.d; empty for the
  // system's own.
  std::string confdir;
};

// The settings every check uses; tests may change them and must put them
// back with ResetPamSettings().
PamSettings CurrentPamSettings();
void SetPamSettings(const PamSettings& settings);
void ResetPamSettings();

// A local account logged on through PAM. Ending the logon (destroying the
// object) closes the session if one was opened, deletes the credentials
// that were established and ends the PAM transaction.
class AccountLogon {
 public:
  // Logs `user` on when PAM accepts `password` for the local account and
  // the account may be used now (authentication and account management
  // both pass; an empty password is never accepted); nullptr otherwise.
  // Neither the password nor anything PAM says is logged, and the password
  // is not kept once it was checked.
  static std::unique_ptr<AccountLogon> LogOn(
      const std::string& user, const std::string& password,
      const PamSettings& settings = CurrentPamSettings());

  ~AccountLogon();
  AccountLogon(const AccountLogon&) = delete;
  AccountLogon& operator=(const AccountLogon&) = delete;

  // Establishes the account's credentials and opens its session, as a login
  // does before it starts the account's shell. False when PAM refuses
  // either, or when called again; what was established is undone at once.
  bool OpenSession();

  // The variables ("NAME=value") that PAM's modules set for the logon.
  std::vector<std::string> SessionVariables() const;

 private:
  struct State;
  explicit AccountLogon(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

struct LocalAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;   // home folder; may be empty
  std::string shell;  // login shell; may be empty
};

// The account of that name from the account database.
std::optional<LocalAccount> FindLocalAccount(const std::string& user);

// True when this process can start a process as `account`: it runs as root,
// or already as that account.
bool MayRunAs(const LocalAccount& account);

struct RunAsResult {
  bool started = false;   // false: the process could not be made
  int exitCode = 0xFFFF;  // exit status; 128 + signal when a signal ended it
  // True when the cancellation ended the command, or kept it from starting
  // (then `started` is false); `exitCode` then tells nothing.
  bool cutOff = false;
};

// The environment a login gives `account`: HOME, USER, LOGNAME, SHELL
// (/bin/sh when the account names none) and the standard PATH (with the
// system folders first for uid 0), then `sessionVariables` ("NAME=value";
// one of them replaces a default of the same name, a later one an earlier;
// entries without a name are left out). Nothing of this program's own
// environment.
std::vector<std::string> LoginEnvironment(
    const LocalAccount& account,
    const std::vector<std::string>& sessionVariables);

// Runs `/bin/sh -c line` as `account` (its supplementary groups, group and
// user id, checked after the switch, and no way back to root), in a new
// session in `workingFolder` (in "/" when the account may not enter it),
// standard input, output and error on /dev/null,
// no other descriptor inherited, with exactly `environment` ("NAME=value"),
// and waits for it. The password is not checked here. Without `cancel` the
// wait has no time limit; with it, the command is not started when `cancel`
// is already set and its whole process group is ended as soon as it is set
// (as RunShellLine does; ending another account's processes needs the root
// this runs as).
RunAsResult RunShellLineAs(const LocalAccount& account, const std::string& line,
                           const std::string& workingFolder,
                           const std::vector<std::string>& environment,
                           const Cancellation* cancel = nullptr);

}  // namespace qw::platform
