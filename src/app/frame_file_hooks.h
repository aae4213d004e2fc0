#pragma once
// The window's configuration and report commands over the configuration
// layer: what the File menu and the start-up run once a path is chosen.
#include "app/main_frame.h"

namespace qw::app {

// Fills every empty file hook (load and save of the configuration and of
// reports) with the program's own.
void InstallDefaultFileHooks(FrameHooks& hooks);

}  // namespace qw::app
