#include "rules/command_line.h"

#include <cstring>

namespace qw::rules {

std::string QuoteForShell(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  for (char c : text) {
    // A quote or backslash leaves the quotes: no quoted span then holds
    // either, so the word reads the same after a "$" in shells that know
    // $'...' escapes.
    if (c == '\'')
      quoted += "'\\''";
    else if (c == '\\')
      quoted += "'\\\\'";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string BuildCommandLine(const std::string& command,
                             const std::string& filePath) {
  const size_t length = std::strlen(kFilePathPlaceholder);
  std::string line;
  std::string quoted;
  size_t from = 0;
  for (;;) {
    size_t at = command.find(kFilePathPlaceholder, from);
    if (at == std::string::npos) break;
    if (quoted.empty()) quoted = QuoteForShell(filePath);
    line.append(command, from, at - from);
    line += quoted;
    from = at + length;
  }
  line.append(command, from, std::string::npos);
  return line;
}

}  // namespace qw::rules
