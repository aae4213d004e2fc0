#pragma once
// Everything the program runs on, without any window: settings, log, pool,
// statistics, watcher, update thread, actions, rules and their results. The
// window and the headless runner are two faces over one of these.
#include "config/configuration_file.h"
#include "config/report_file.h"
#include "config/settings.h"
#include "engine/change_statistics.h"
#include "engine/directory_watcher.h"
#include "engine/file_change_pool.h"
#include "engine/message_log.h"
#include "engine/update_thread.h"
#include "platform/cancellation.h"
#include "platform/data_protection.h"
#include "rules/action.h"
#include "rules/action_results.h"
#include "rules/rule.h"

namespace qw::app {

struct ProgramCore {
  engine::CMessageLog log;
  config::Settings settings;
  // The pool outlives both threads that add to or read from it.
  engine::CFileChangePool pool{settings.Advanced.RemoveDupFSChanges,
                               settings.Advanced.KeppNumInMemory};
  engine::CChangeStatistics statistics;
  rules::ActionResults actionResults;
  rules::ActionList actions;
  rules::RuleList rules;
  engine::CDirectoryWatcher watcher{
      settings.EventMask,
      engine::DecodeContext{settings.MonitorMask, pool, log}, log};
  engine::CUpdateThread updater{pool, log};
  // Opens and seals the passwords of the configuration file.
  platform::DataProtection protection;
  // When set, the actions of the rules end (and later ones fail at once)
  // once it is cancelled; none in the window.
  const platform::Cancellation* actionStop = nullptr;

  // Replaces the folder table (and its text) with the given folders, each in
  // its normal form and once.
  void SetWatchedFolders(const std::vector<std::string>& folders);
  // Runs every rule, in order, for one change.
  void RunRules(const engine::CFileChange& change);
  // What a configuration file replaces: the settings, both lists and the
  // watcher's folder table.
  config::ConfigurationTarget Configuration();
  // The summary of the last monitoring run for a report.
  config::ReportSummary ReportSummary() const;
};

}  // namespace qw::app
