#pragma once
// The shell line a command action runs.
#include <string>

namespace qw::rules {

// The placeholder a command may hold for the changed file's path.
inline constexpr char kFilePathPlaceholder[] = "${FILEPATH}";

// `text` as one shell word in single quotes, each ' written as '\'' and each
// backslash as '\\'.
std::string QuoteForShell(const std::string& text);

// The line handed to `/bin/sh -c`: `command` with every "${FILEPATH}"
// (case-sensitive, left to right, inserted text not searched again) replaced
// by `filePath` quoted for the shell. The path therefore always reaches the
// command as one literal word; the placeholder must be written bare, not
// inside quotes of the command's own.
std::string BuildCommandLine(const std::string& command,
                             const std::string& filePath);

}  // namespace qw::rules
