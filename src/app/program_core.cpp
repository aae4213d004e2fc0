#include "app/program_core.h"

namespace qw::app {

void ProgramCore::SetWatchedFolders(const std::vector<std::string>& folders) {
  watcher.ClearFolders();
  settings.WatchDirs.clear();
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    watcher.AddFolder(folder);
    if (!settings.WatchDirs.empty()) settings.WatchDirs += ';';
    settings.WatchDirs += folder;
  }
}

void ProgramCore::RunRules(const engine::CFileChange& change) {
  rules::RuleContext context{log, actionResults};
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
