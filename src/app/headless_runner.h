#pragma once
// The headless face: monitoring without a window, one line per change on
// standard output, action results and log entries on standard error.
#include "app/command_line.h"

namespace qw::app {

// Exit codes of a headless run.
inline constexpr int kExitDone = 0;
inline constexpr int kExitReportNotWritten = 1;
inline constexpr int kExitBadStart = 2;  // command line, configuration, folders
inline constexpr int kExitActionsCutOff = 3;

// Runs until SIGINT, SIGTERM or the duration, then hands on what is stored
// (its rules running until the stop deadline) and writes the report; the
// exit code. While it runs, the store never stops it: whenever the store
// is full, the changes already handed on leave memory (written as a report
// part when the run has a report destination).
int RunHeadless(const HeadlessOptions& options);

}  // namespace qw::app
