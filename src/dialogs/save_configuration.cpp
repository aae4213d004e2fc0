/*
 * Binds a path and target into a save callback, and runs an environment's optional save callback,
 * where an unset callback does nothing and a false result is logged.
 */
#include "dialogs/save_configuration.h"

namespace qw::dialogs {

std::function<bool()> ConfigurationSaver(std::string path,
                                         config::ConfigurationTarget& target) {
  return [path = std::move(path), &target] {
    return config::SaveConfiguration(path, target);
  };
}

void SaveConfiguration(const OptionsEnvironment& env,
                       engine::CMessageLog& log) {
  if (env.saveConfiguration && !env.saveConfiguration())
    log.LogError("Options:Saving the configuration failed!");
}

}  // namespace qw::dialogs
