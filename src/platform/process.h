#pragma once
// Running a command line through the shell and waiting for it, or cutting
// it short when a stop is asked for.
#include <chrono>
#include <string>

#include "platform/cancellation.h"

namespace qw::platform {

struct ShellRun {
  bool started = false;   // false: the process could not be made
  int exitCode = 0xFFFF;  // exit status; 128 + signal when a signal ended it
  int error = 0;          // errno when it could not be started
  // True when the cancellation ended the command, or kept it from starting
  // (then `started` is false); `exitCode` then tells nothing.
  bool cutOff = false;
};

// How long a cut-off command has between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds kStopGrace{1000};

// Runs `/bin/sh -c line` without a terminal (new session, standard input,
// output and error on /dev/null, no other descriptor inherited), in
// `workingFolder`, with this program's environment, and waits for it.
// Without `cancel` the wait has no time limit. With it, the command is not
// started at all when `cancel` is already set, and is ended (see
// WaitForGroupLeader) as soon as it is set while the command runs.
ShellRun RunShellLine(const std::string& line, const std::string& workingFolder,
                      const Cancellation* cancel = nullptr);

// Waits for a child to end, through interrupted waits. The exit status, or
// 128 + signal; 0xFFFF when the status cannot be had.
int WaitForExit(int pid);

struct ChildEnd {
  int exitCode = 0xFFFF;  // as WaitForExit answers
  bool cutOff = false;    // true: `cancel` ended it
};

// Waits for `pid`, a child of this process that leads its own process
// group, and reaps it. Without `cancel` as WaitForExit. When `cancel` is set
// before the child has ended: SIGTERM to the whole group, up to kStopGrace
// for the child to end, then SIGKILL to the whole group, so that nothing the
// child started in its group is left running. The wait sleeps until one of
// these happens; it does not poll in a loop.
ChildEnd WaitForGroupLeader(int pid, const Cancellation* cancel);

}  // namespace qw::platform
