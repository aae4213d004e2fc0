#pragma once
// Saving the configuration after an option sheet's OK.
#include <functional>
#include <string>

#include "config/configuration_file.h"
#include "dialogs/options_environment.h"
#include "engine/message_log.h"

namespace qw::dialogs {

// A save for OptionsEnvironment::saveConfiguration: the whole configuration
// of `target` into the file at `path`, whose folder must exist (the window
// saves to the user's "Default.cfg" with config::SaveWorkingConfiguration).
// `target` must outlive the function.
std::function<bool()> ConfigurationSaver(std::string path,
                                         config::ConfigurationTarget& target);

// Runs the environment's save; a failure is logged, never shown.
void SaveConfiguration(const OptionsEnvironment& env, engine::CMessageLog& log);

}  // namespace qw::dialogs
