#pragma once
// The objects a configuration file is loaded into and saved from, wired as
// the program wires them, for tests and the configuration loader's fuzz
// target.
#include <string>
#include <vector>

#include "config/configuration_file.h"
#include "config/settings.h"
#include "engine/directory_watcher.h"
#include "engine/file_change_pool.h"
#include "engine/message_log.h"
#include "platform/data_protection.h"
#include "rules/action.h"
#include "rules/rule.h"

namespace qw::test {

struct ConfigurationObjects {
  // `keyFile` seals the passwords of the configuration.
  explicit ConfigurationObjects(const std::string& keyFile)
      : protection(keyFile) {}

  config::Settings settings;
  engine::CMessageLog log;
  engine::CFileChangePool pool{settings.Advanced.RemoveDupFSChanges,
                               settings.Advanced.KeppNumInMemory};
  engine::CDirectoryWatcher watcher{
      settings.EventMask, {settings.MonitorMask, pool, log}, log};
  rules::ActionList actions;
  rules::RuleList rules;
  platform::DataProtection protection;
  config::ConfigurationTarget target{settings, actions, rules,
                                     watcher,  log,     protection};

  // Loads a configuration from `text`.
  bool Load(const std::string& text) {
    return config::LoadConfigurationText(text.data(), text.size(), target);
  }
  // The texts of the message log, oldest first.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const auto& entry : log.Entries()) texts.push_back(entry.text);
    return texts;
  }
};

}  // namespace qw::test
