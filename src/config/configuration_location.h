#pragma once
// Where the working configuration, "Default.cfg", is read and written. Each
// user has their own in the configuration folder
// ($XDG_CONFIG_HOME/quellwatch, else ~/.config/quellwatch). A "Default.cfg"
// beside the program is a starting point only: it is read by a user who has
// no file of their own yet (a portable or system-wide default) and is never
// written, so the program folder may be read-only.
#include <string>

namespace qw::config {

inline constexpr char kConfigurationFileName[] = "Default.cfg";
// The folder of the user's file inside their configuration folder.
inline constexpr char kConfigurationFolderName[] = "quellwatch";

// The message logged when the user's configuration cannot be saved: this
// text, then the reason (naming the path) in brackets, then "!".
inline constexpr char kConfigurationNotSaved[] =
    "Configuration:The configuration file cannot be written";

// The two places of "Default.cfg".
struct DefaultConfigurationFiles {
  // What a start loads: the user's file when there is anything at its path
  // (a file there that cannot be read is then reported, not passed over),
  // else the one beside the program when it exists, else the user's path
  // (missing: the defaults stand).
  std::string read;
  // What every save of the working configuration writes: the user's file.
  // Empty when neither XDG_CONFIG_HOME nor a home folder is known.
  std::string write;
};

// The places for a program in `programFolder`; empty: the folder of the
// running program. Looked up at every call, so that a save after the first
// start is read by the next one.
DefaultConfigurationFiles DefaultConfigurationPaths(
    const std::string& programFolder = {});

// DefaultConfigurationPaths().read: the file the running program loads at
// start when no other is named.
std::string DefaultConfigurationPath();

// Makes the folders up to the one that holds `path` where missing (each made
// with mode 0700; existing ones are left as they are). False with one line
// in `reason` when `path` is empty or a folder cannot be made.
bool PrepareConfigurationFolder(const std::string& path, std::string& reason);

}  // namespace qw::config
