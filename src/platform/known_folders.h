#pragma once
// Folders the desktop knows about.
#include <string>

namespace qw::platform {

// The user's home folder ($HOME, else the account database); empty if none.
std::string HomeFolder();
// The user's documents folder from the XDG user-dirs configuration
// (XDG_DOCUMENTS_DIR), else ~/Documents when that folder exists; empty when
// neither can be had.
std::string DocumentsFolder();
// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
std::string ConfigFolder();
// The folder of the running program's executable.
std::string ProgramFolder();

}  // namespace qw::platform
