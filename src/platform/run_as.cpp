// Starting a command line as another local account.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/fd_io.h"
#include "platform/logon.h"
#include "platform/process.h"

#ifndef CLOSE_RANGE_CLOEXEC
// The value the Linux close_range call uses for this flag, for headers that lack the name. With
// it, the call marks descriptors close-on-exec instead of closing them.
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace qw::platform {

namespace {

// The supplementary groups of the account, its own group included.
bool GroupsOf(const LocalAccount& account, std::vector<gid_t>& groups) {
  // The buffer starts with room for 32 groups, and the function gives up after 8 tries. Each
  // failure grows it to the count getgrouplist reported in `wanted`, or doubles it when that
  // report is no larger: 32 fails with 45 wanted, so the next try uses 45.
  int count = 32;
  for (int attempt = 0; attempt < 8; ++attempt) {
    groups.resize(static_cast<size_t>(count));
    int wanted = count;
    if (getgrouplist(account.name.c_str(), account.gid, groups.data(),
                     &wanted) >= 0) {
      groups.resize(static_cast<size_t>(wanted));
      return true;
    }
    if (wanted <= count)
      count *= 2;
    else
      count = wanted;
  }
  return false;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void Fail(int reportFd) {
  // errno can still be 0 when a call failed without setting it, so the report always carries a
  // nonzero code.
  int error = errno ? errno : EPERM;
  // This write is the parent's only sign that exec never happened; whatever it returns, the child
  // exits with 127.
  ssize_t ignored = write(reportFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

[[noreturn]] void BecomeAndRun(const LocalAccount& account, bool switchIds,
                               const std::vector<gid_t>& groups,
                               const char* folder, char* const argv[],
                               char* const envp[], int reportFd) {
  // The report descriptor is moved above 0–2 so that the dup2 calls onto standard input, output
  // and error cannot overwrite it. F_DUPFD_CLOEXEC keeps it closing at exec.
  if (reportFd < 3) {
    int moved = fcntl(reportFd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) _exit(127);
    reportFd = moved;
  }
  // This runs only when the process is root. Groups come first, then the group id, then the user
  // id, because after setuid the process may no longer change its groups or group.
  if (switchIds) {
    errno = 0;
    if (setgroups(groups.size(), groups.data()) != 0) Fail(reportFd);
    if (setgid(account.gid) != 0) Fail(reportFd);
    if (setuid(account.uid) != 0) Fail(reportFd);
    // The check below fails with EPERM when any real or effective id is not the account's.
    errno = EPERM;
    if (getuid() != account.uid || geteuid() != account.uid ||
        getgid() != account.gid || getegid() != account.gid)
      Fail(reportFd);
    // For a non-root account, getting root back must fail; if either call succeeds, the privileges
    // were not dropped for good and the child gives up.
    if (account.uid != 0 && (setuid(0) == 0 || seteuid(0) == 0)) Fail(reportFd);
  }
  // A new session detaches the child from any terminal and makes it lead its own process group,
  // which WaitForGroupLeader signals as a whole.
  if (setsid() < 0) Fail(reportFd);
  // As a login does when the home folder is out of reach: an account that
  // may not enter the folder starts at the root.
  if (folder && *folder && chdir(folder) != 0 && chdir("/") != 0)
    Fail(reportFd);
  // The /dev/null descriptor is closed only when it is not itself one of 0–2.
  int null = open("/dev/null", O_RDWR);
  if (null < 0) Fail(reportFd);
  if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
    Fail(reportFd);
  if (null > 2) close(null);
  // fork keeps the parent's signal mask, and ignored signals stay ignored across exec, so both are
  // reset. sigaction fails for signals that cannot be changed, and those results are not checked.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &standard, nullptr);
  // Every descriptor from 3 up is marked close-on-exec, so that only 0–2 reach the shell. Exec
  // also closes the report end, which tells the parent the start succeeded.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  execve("/bin/sh", argv, envp);
  // Reached only when execve failed; its errno goes to the parent.
  Fail(reportFd);
}

}  // namespace

std::optional<LocalAccount> FindLocalAccount(const std::string& user) {
  // An empty name finds no account.
  if (user.empty()) return std::nullopt;
  // The buffer for the entry's strings starts at 16 KiB and is multiplied by 4 on each ERANGE, for
  // at most 6 tries, the last with 16 MiB.
  std::vector<char> buffer(16384);
  for (int attempt = 0; attempt < 6; ++attempt) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error =
        getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    // Any other error, or no entry for the name, gives no account.
    if (error != 0 || !found) return std::nullopt;
    return LocalAccount{found->pw_name, found->pw_uid, found->pw_gid,
                        found->pw_dir ? found->pw_dir : "",
                        found->pw_shell ? found->pw_shell : ""};
  }
  return std::nullopt;
}

bool MayRunAs(const LocalAccount& account) {
  // Root may run commands as any account. Any other process may run them only as itself, with both
  // its real and effective ids matching, so that no change of identity is needed.
  if (geteuid() == 0) return true;
  return getuid() == account.uid && geteuid() == account.uid;
}

std::vector<std::string> LoginEnvironment(
    const LocalAccount& account,
    const std::vector<std::string>& sessionVariables) {
  // A missing shell falls back to /bin/sh, and root also gets the sbin folders on its PATH.
  std::vector<std::string> environment = {
      "HOME=" + account.home,
      "USER=" + account.name,
      "LOGNAME=" + account.name,
      "SHELL=" +
          (account.shell.empty() ? std::string("/bin/sh") : account.shell),
      account.uid == 0
          ? "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
          : "PATH=/usr/local/bin:/usr/bin:/bin",
  };
  // Each session variable of the form NAME=value replaces an earlier entry with the same name or
  // is appended; entries with no '=' or an empty name are skipped. For example, "PATH=/opt/bin"
  // replaces the built-in PATH, and a second "LANG=C" replaces the first one.
  for (const std::string& variable : sessionVariables) {
    size_t equals = variable.find('=');
    if (equals == 0 || equals == std::string::npos) continue;
    // Matching with the '=' included keeps "PATH=" from matching "PATHX=…".
    std::string_view name(variable.data(), equals + 1);  // with the "="
    auto same = std::find_if(
        environment.begin(), environment.end(),
        [&](const std::string& known) { return known.starts_with(name); });
    if (same != environment.end())
      *same = variable;
    else
      environment.push_back(variable);
  }
  return environment;
}

RunAsResult RunShellLineAs(const LocalAccount& account, const std::string& line,
                           const std::string& workingFolder,
                           const std::vector<std::string>& environment,
                           const Cancellation* cancel) {
  RunAsResult result;
  // When a stop was asked for before the start, no process is made and `started` stays false.
  if (IsCancelled(cancel)) {
    result.cutOff = true;
    return result;
  }
  if (!MayRunAs(account)) return result;
  bool switchIds = geteuid() == 0;
  std::vector<gid_t> groups;
  if (switchIds && !GroupsOf(account, groups)) return result;

  // If the child fails before exec, the report pipe carries its errno. O_CLOEXEC closes the
  // child's write end at exec, so end of file means exec succeeded.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return result;
  // argv and envp are built completely before fork so that the child only calls async-signal-safe
  // functions; the copies give exec the writable char pointers it takes.
  std::string text = line;
  char shell[] = "/bin/sh";
  char option[] = "-c";
  char* argv[] = {shell, option, text.data(), nullptr};
  std::vector<std::string> variables = environment;
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    BecomeAndRun(account, switchIds, groups, workingFolder.c_str(), argv,
                 envp.data(), report[1]);
  }
  // The parent closes its write end so that the read below sees end of file once the child's copy
  // closes at exec or exit.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return result;
  }
  // The report pipe closes at exec; an errno on it means the child gave up.
  // Until then the child has made its own session, so from here on it leads
  // its own process group.
  int error = 0;
  const ssize_t n =
      RetryInterrupted([&] { return read(report[0], &error, sizeof error); });
  close(report[0]);
  // The child reported a failure and exited with 127; it is reaped, and the result still says it
  // did not start.
  if (n > 0) {
    WaitForExit(pid);
    return result;
  }
  // Once exec has succeeded, the child leads its own group, so a stop ends the whole group.
  ChildEnd end = WaitForGroupLeader(pid, cancel);
  result.started = true;
  result.exitCode = end.exitCode;
  result.cutOff = end.cutOff;
  return result;
}

}  // namespace qw::platform
