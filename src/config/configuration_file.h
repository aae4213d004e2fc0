#pragma once
// The configuration file: the watched folders, the two masks, the actions,
// the rules and the advanced settings, as one XML document.
#include <string>

#include "config/configuration_location.h"
#include "config/settings.h"
#include "engine/directory_watcher.h"
#include "engine/message_log.h"
#include "platform/data_protection.h"
#include "rules/action.h"
#include "rules/rule.h"

namespace qw::config {

// Everything a configuration file replaces, and what loading and saving
// need besides. The window and the headless runner each make one over
// their own objects.
struct ConfigurationTarget {
  Settings& settings;
  rules::ActionList& actions;
  rules::RuleList& rules;
  engine::CDirectoryWatcher& watcher;
  engine::CMessageLog& log;
  platform::DataProtection& protection;
};

// A protected password that cannot be opened (its key file is missing,
// damaged, readable by others or another user's, or it was sealed with
// another key) is kept in its sealed form: in memory as the password, and
// written back unchanged by every save, so that it opens again once the key
// is repaired. Meanwhile the action cannot authenticate; a sealed text is
// never sent as a password.
//
// The message logged once per load when protected passwords cannot be
// opened: this text, then the key file and the reason in brackets, then
// "!".
inline constexpr const char* kUnreadablePassword =
    "Configuration:A stored password cannot be opened and is kept sealed";
// The message logged when a new password cannot be protected for saving
// (nothing is written then): this text, the reason in brackets, "!".
inline constexpr const char* kPasswordNotProtected =
    "Configuration:A password cannot be protected, the configuration was not "
    "saved";
// The message logged when a configuration file that exists cannot be read,
// is not well-formed or has no "Document". A missing or empty file is no
// fault: it is the first start.
inline constexpr const char* kConfigurationUnreadable =
    "Configuration:The configuration file cannot be read!";
// The largest configuration file that is read; a larger one is refused
// with kConfigurationUnreadable before anything is read. Loading holds the
// file, its parsed tree and the actions and rules made from it: at most
// about 50 times the file's size (a file of nothing but empty rules), so
// loading any accepted file takes well under 1 GiB. A configuration of 1000
// actions and 1000 rules takes about 0.2 MiB.
inline constexpr size_t kMaxConfigurationSize = size_t{8} << 20;
// The most folders a configuration file can put into the watcher's table.
inline constexpr size_t kMaxWatchedFolders = 1000;

// The document text for the current settings, passwords protected; a
// password that is still sealed is written as it is. False (with one log
// entry) when a password cannot be protected.
bool ConfigurationText(ConfigurationTarget& target, std::string& text);
// Writes the document to `path`, replacing the file there. False when the
// file cannot be written or a password cannot be protected; the file on
// disk is then as it was; `reason`, when given, then says why in one line
// unless the save already logged it (a password).
bool SaveConfiguration(const std::string& path, ConfigurationTarget& target,
                       std::string* reason = nullptr);

// Saves the working configuration to the user's "Default.cfg"
// (DefaultConfigurationPaths().write), making its folder (mode 0700) first.
// False when that cannot be done: the file there is then as it was and one
// line is logged: kConfigurationNotSaved with the reason, which names the
// path, in brackets (or the password's message).
bool SaveWorkingConfiguration(ConfigurationTarget& target);

// Empties both lists, then replaces the settings from the file. False when
// the file cannot be read or parsed, or has no "Document": the lists stay
// empty and every other setting keeps its value. Elements and values that
// are missing leave the settings they would set as they were.
bool LoadConfiguration(const std::string& path, ConfigurationTarget& target);
// The same from a text in memory (no larger than kMaxConfigurationSize).
bool LoadConfigurationText(const char* text, size_t size,
                           ConfigurationTarget& target);

}  // namespace qw::config
