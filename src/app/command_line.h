#pragma once
// The program's command line: which face runs (the window, the headless
// mode, the update check) and its options. One parser for all of them.
#include <optional>
#include <string>
#include <vector>

#include "app/headless_output.h"

namespace qw::app {

struct WindowOptions {
  // Folders that replace the configuration's folder list.
  std::vector<std::string> watchFolders;
  // Start monitoring once the window is shown.
  bool start = false;
};

// How long the rules of the changes still stored may run after a stop
// signal before running actions are ended: well under the 60 s systemd
// waits for a service to stop.
inline constexpr double kDefaultStopTimeoutSeconds = 20;

struct HeadlessOptions {
  // The configuration file; the default configuration when none.
  std::optional<std::string> configFile;
  // Folders that replace the configuration's folder list.
  std::vector<std::string> watchFolders;
  // Where the reports go: a file (numbered parts beside it), or a folder
  // (Save Report's names in it).
  std::optional<std::string> reportFile;
  std::optional<double> durationSeconds;
  double stopTimeoutSeconds = kDefaultStopTimeoutSeconds;
  OutputFormat format = OutputFormat::Text;
};

enum class Face { Window, Headless, UpdateCheck, Help, Version };

struct CommandLine {
  Face face = Face::Window;
  WindowOptions window;
  HeadlessOptions headless;
  bool updateYes = false;  // --check-for-updates --yes
};

// Parses the arguments after the program name. False with `error` set (one
// line) for an unknown option, a missing or bad value, or an option of
// another face than the one chosen.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line,
                      std::string& error);

// The usage of every face and option, for --help and after an error.
const char* UsageText();

// "Quellwatch <version>".
std::string ProgramVersionLine();

}  // namespace qw::app
