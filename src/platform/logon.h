#pragma once
// Local accounts: checking a password, and running a command line as the
// account.
#include <sys/types.h>

#include <optional>
#include <string>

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

// True when PAM accepts `password` for the local account `user` and the
// account may be used now (authentication and account management both
// pass; an empty password is never accepted). Neither the password nor
// anything PAM says is logged.
bool CheckAccountPassword(const std::string& user, const std::string& password,
                          const PamSettings& settings = CurrentPamSettings());

struct LocalAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The account of that name from the account database.
std::optional<LocalAccount> FindLocalAccount(const std::string& user);

// True when this process can start a process as `account`: it runs as root,
// or already as that account.
bool MayRunAs(const LocalAccount& account);

struct RunAsResult {
  bool started = false;   // false: the process could not be made
  int exitCode = 0xFFFF;  // exit status; 128 + signal when a signal ended it
};

// Runs `/bin/sh -c line` as `account` (its supplementary groups, group and
// user id, checked after the switch, and no way back to root), in a new
// session in `workingFolder` (in "/" when the account may not enter it),
// standard input, output and error on /dev/null,
// no other descriptor inherited, with this program's environment, and waits
// for it without a time limit. The password is not checked here.
RunAsResult RunShellLineAs(const LocalAccount& account, const std::string& line,
                           const std::string& workingFolder);

}  // namespace qw::platform
