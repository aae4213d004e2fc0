#pragma once
// Plugs the option sheets into the main window's Basic Options and Advanced
// Options commands.
#include "app/main_frame.h"

namespace qw::dialogs {

// Fills hooks.basicOptions and hooks.advancedOptions: the sheets ask their
// questions through the window's prompter, pick folders with the desktop's
// picker and save the configuration to the user's "Default.cfg".
void InstallOptionHooks(app::FrameHooks& hooks);

}  // namespace qw::dialogs
