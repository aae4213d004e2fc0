#pragma once
// Saving "Default.cfg" after an option sheet's OK.
#include "dialogs/options_environment.h"
#include "engine/message_log.h"

namespace qw::dialogs {

// Runs the environment's save; a failure is logged, never shown.
inline void SaveConfiguration(const OptionsEnvironment& env,
                              engine::CMessageLog& log) {
  if (env.saveConfiguration && !env.saveConfiguration())
    log.LogError("Options:Saving the configuration failed!");
}

}  // namespace qw::dialogs
