#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/unique_fd.h"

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

using Clock = std::chrono::steady_clock;

// How often a wait without a process descriptor looks at the child.
constexpr std::chrono::milliseconds kLookInterval{50};
// How long the processes a cut-off command left in its group may take to
// vanish once killed, and how often that is looked at.
constexpr std::chrono::milliseconds kGroupGoneLimit{500};
constexpr std::chrono::milliseconds kGroupGoneInterval{5};

// Milliseconds for poll: -1 for no deadline.
int PollTimeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *deadline - Clock::now());
  return int(std::clamp<long long>(left.count(), 0, 1 << 30));
}

// True once the child has ended; it is not reaped, so its id (and its
// group's) stays ours until WaitForExit.
bool HasEnded(int pid) {
  siginfo_t info{};
  if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno != EINTR;  // no such child: nothing left to wait for
  return info.si_pid != 0;
}

// A descriptor that becomes readable when the child ends; -1 when the
// kernel has none. (The C library's own wrapper is not declared for C++.)
int OpenProcessFd(int pid) { return int(syscall(SYS_pidfd_open, pid, 0u)); }

// True while a process of group `pgid` is alive. Members that have died
// but wait for their parent to reap them do not count: what a cut-off
// command left behind is reparented to the system's first process, which
// may reap it only seconds later.
bool GroupHasLiveMember(int pgid) {
  if (kill(-pgid, 0) != 0) return errno == EPERM;
  DIR* folder = opendir("/proc");
  if (!folder) return true;
  bool live = false;
  while (!live) {
    dirent* entry = readdir(folder);
    if (!entry) break;
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) continue;
    char text[512];
    const ssize_t n = read(fd.get(), text, sizeof text - 1);
    if (n <= 0) continue;
    text[n] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold anything, so
    // the fields are taken after its last ')'.
    const char* rest = std::strrchr(text, ')');
    char state = 0;
    int parent = 0, group = 0;
    if (rest &&
        std::sscanf(rest + 1, " %c %d %d", &state, &parent, &group) == 3)
      live = group == pgid && state != 'Z' && state != 'X';
  }
  closedir(folder);
  return live;
}

enum class Wake { Ended, Cancelled, TimedOut };

// Sleeps until the child has ended, `cancelFd` (-1: none) is readable or
// the deadline has passed. `pidFd` is the child's process descriptor; when
// there is none (-1, an old kernel) the child is looked at every
// kLookInterval instead.
Wake WaitForEnd(int pid, int& pidFd, int cancelFd,
                std::optional<Clock::time_point> deadline) {
  for (;;) {
    if (pidFd < 0 && HasEnded(pid)) return Wake::Ended;
    int timeout = PollTimeout(deadline);
    if (pidFd < 0) {
      int interval = int(kLookInterval.count());
      timeout = timeout < 0 ? interval : std::min(timeout, interval);
    }
    pollfd entries[2] = {{pidFd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    int rc = poll(entries, 2, timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      // The descriptor cannot be waited on: look at the child instead.
      if (pidFd >= 0) close(pidFd);
      pidFd = -1;
      continue;
    }
    if (entries[0].revents) return Wake::Ended;
    if (entries[1].revents) return Wake::Cancelled;
    if (deadline && Clock::now() >= *deadline) {
      return pidFd < 0 && HasEnded(pid) ? Wake::Ended : Wake::TimedOut;
    }
  }
}

}  // namespace

ChildEnd WaitForGroupLeader(int pid, const Cancellation* cancel) {
  if (!cancel) return {WaitForExit(pid), false};
  int pidFd = OpenProcessFd(pid);
  Wake wake = WaitForEnd(pid, pidFd, cancel->Fd(), std::nullopt);
  ChildEnd end;
  if (wake != Wake::Ended) {
    // The child is not reaped before the last kill, so the group's id
    // cannot have been given to anyone else.
    kill(-pid, SIGTERM);
    WaitForEnd(pid, pidFd, -1, Clock::now() + kStopGrace);
    kill(-pid, SIGKILL);
    end.cutOff = true;
  }
  if (pidFd >= 0) close(pidFd);
  end.exitCode = WaitForExit(pid);
  if (end.cutOff) {
    // The other members die at SIGKILL, but not at once: the caller is
    // told only once none is alive (or the short limit has passed).
    const auto until = Clock::now() + kGroupGoneLimit;
    while (GroupHasLiveMember(pid) && Clock::now() < until)
      std::this_thread::sleep_for(kGroupGoneInterval);
  }
  return end;
}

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

ShellRun RunShellLine(const std::string& line, const std::string& workingFolder,
                      const Cancellation* cancel) {
  ShellRun run;
  if (IsCancelled(cancel)) {
    run.cutOff = true;
    return run;
  }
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
  ChildEnd end = WaitForGroupLeader(pid, cancel);
  run.exitCode = end.exitCode;
  run.cutOff = end.cutOff;
  return run;
}

}  // namespace qw::platform
