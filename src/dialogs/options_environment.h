#pragma once
// What the option sheets need from the window that opens them.
#include <functional>

#include "dialogs/dialog_prompter.h"
#include "dialogs/folder_picker.h"

namespace qw::dialogs {

struct OptionsEnvironment {
  app::IPrompter& prompter;
  IFolderPicker& folderPicker;
  // Writes the whole configuration to "Default.cfg"; called after OK.
  std::function<bool()> saveConfiguration;
};

}  // namespace qw::dialogs
