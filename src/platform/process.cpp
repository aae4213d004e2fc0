#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace qw::platform {

namespace {

// Frees the spawn records on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool haveActions = false;
  bool haveAttributes = false;

  ~SpawnSetup() {
    if (haveActions) posix_spawn_file_actions_destroy(&actions);
    if (haveAttributes) posix_spawnattr_destroy(&attributes);
  }

  // 0 or an errno value.
  int Prepare(const std::string& workingFolder) {
    if (int e = posix_spawn_file_actions_init(&actions)) return e;
    haveActions = true;
    if (int e = posix_spawnattr_init(&attributes)) return e;
    haveAttributes = true;
    for (int fd : {0, 1, 2}) {
      int flags = fd == 0 ? O_RDONLY : O_WRONLY;
      if (int e = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                   flags, 0))
        return e;
    }
    if (int e = posix_spawn_file_actions_addclosefrom_np(&actions, 3)) return e;
    if (!workingFolder.empty()) {
      if (int e = posix_spawn_file_actions_addchdir_np(&actions,
                                                       workingFolder.c_str()))
        return e;
    }
    // A new session without a terminal; default signal handling and an
    // empty signal mask whatever this program has set for itself.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int e = posix_spawnattr_setsigmask(&attributes, &none)) return e;
    if (int e = posix_spawnattr_setsigdefault(&attributes, &all)) return e;
    return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID |
                                                     POSIX_SPAWN_SETSIGMASK |
                                                     POSIX_SPAWN_SETSIGDEF);
  }
};

}  // namespace

int WaitForExit(int pid) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, 0);
    if (done == pid) break;
    if (done < 0 && errno == EINTR) continue;
    return 0xFFFF;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0xFFFF;
}

ShellRun RunShellLine(const std::string& line,
                      const std::string& workingFolder) {
  ShellRun run;
  SpawnSetup setup;
  if (int e = setup.Prepare(workingFolder)) {
    run.error = e;
    return run;
  }
  char shell[] = "/bin/sh";
  char option[] = "-c";
  std::string text = line;
  char* argv[] = {shell, option, text.data(), nullptr};
  pid_t pid = 0;
  if (int e = posix_spawn(&pid, shell, &setup.actions, &setup.attributes, argv,
                          environ)) {
    run.error = e;
    return run;
  }
  run.started = true;
  run.exitCode = WaitForExit(pid);
  return run;
}

}  // namespace qw::platform
