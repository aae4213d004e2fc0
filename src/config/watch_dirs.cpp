/*
 * Converts the watched folders between their ";"-joined text and a list; splitting drops empty
 * pieces and leaves the rest to platform::NormalPaths.
 */
#include "config/watch_dirs.h"

#include "platform/normal_path.h"

namespace qw::config {

std::vector<std::string> SplitWatchDirs(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // "<=" lets the piece after the last ";" be taken; "a;;b;" gives "a" and "b", and "" gives
  // nothing.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return platform::NormalPaths(pieces);
}

std::string JoinWatchDirs(const std::vector<std::string>& folders) {
  std::string text;
  for (const auto& folder : folders) {
    if (!text.empty()) text += ';';
    text += folder;
  }
  return text;
}

}  // namespace qw::config
