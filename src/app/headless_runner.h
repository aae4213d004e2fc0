#pragma once
// The headless face: monitoring without a window, one line per change on
// standard output, action results and log entries on standard error.
#include <optional>
#include <string>
#include <vector>

namespace qw::app {

struct HeadlessOptions {
  // The configuration file; the program folder's Default.cfg when none.
  std::optional<std::string> configFile;
  // Folders that replace the configuration's folder list.
  std::vector<std::string> watchFolders;
  // The report written at the end, as Save Report writes it.
  std::optional<std::string> reportFile;
  std::optional<double> durationSeconds;
};

// Parses the command line after "--headless". False with `error` set when
// an option is unknown or lacks its value.
bool ParseHeadlessOptions(const std::vector<std::string>& args,
                          HeadlessOptions& options, std::string& error);

// Runs until SIGINT, SIGTERM or the duration; the exit code.
int RunHeadless(const HeadlessOptions& options);

// Makes a text safe for one tab-separated line: tab, line feed, carriage
// return and backslash become \t, \n, \r and \\.
std::string EscapeField(const std::string& text);

}  // namespace qw::app
