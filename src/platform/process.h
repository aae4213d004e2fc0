#pragma once
// Running a command line through the shell and waiting for it.
#include <string>

namespace qw::platform {

struct ShellRun {
  bool started = false;   // false: the process could not be made
  int exitCode = 0xFFFF;  // exit status; 128 + signal when a signal ended it
  int error = 0;          // errno when it could not be started
};

// Runs `/bin/sh -c line` without a terminal (new session, standard input,
// output and error on /dev/null, no other descriptor inherited), in
// `workingFolder`, with this program's environment, and waits for it
// without a time limit.
ShellRun RunShellLine(const std::string& line,
                      const std::string& workingFolder);

// Waits for a child to end, through interrupted waits. The exit status, or
// 128 + signal; 0xFFFF when the status cannot be had.
int WaitForExit(int pid);

}  // namespace qw::platform
