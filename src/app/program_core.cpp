/*
 * Implements the ProgramCore helpers that tie the settings to the watcher, to the rules and to the
 * configuration and report files.
 */
#include "app/program_core.h"

#include "config/watch_dirs.h"
#include "platform/normal_path.h"

namespace qw::app {

void ProgramCore::SetWatchedFolders(const std::vector<std::string>& folders) {
  watcher.ClearFolders();
  // The same normalized list feeds the watcher and the saved WatchDirs text, so the two hold the
  // same paths.
  const std::vector<std::string> normal = platform::NormalPaths(folders);
  for (const auto& folder : normal) watcher.AddFolder(folder);
  settings.WatchDirs = config::JoinWatchDirs(normal);
}

void ProgramCore::RunRules(const engine::CFileChange& change) {
  // Every rule shares one context: the log, the action results and the stop token.
  rules::RuleContext context{log, actionResults, actionStop};
  for (const auto& rule : rules) rules::InvokeRule(rule, change, context);
}

config::ConfigurationTarget ProgramCore::Configuration() {
  return {settings, actions, rules, watcher, log, protection};
}

config::ReportSummary ProgramCore::ReportSummary() const {
  return {settings.Advanced.DefaultReportTitle, watcher.StartTime(),
          watcher.StopTime()};
}

}  // namespace qw::app
