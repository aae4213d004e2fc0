#pragma once
// Whether a command's process group has ended, for tests of commands that
// are cut short.
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qw::test {

// True when no process of the group is left alive. The system's first
// process here reaps orphans only every second or two, so a member that
// has died but is not yet reaped counts as gone.
inline bool GroupIsGone(int pgid) {
  if (kill(-pgid, 0) == -1 && errno == ESRCH) return true;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string text;
    if (!std::getline(in, text)) continue;
    std::istringstream fields(text.substr(text.rfind(')') + 1));
    char state = 0;
    int parent = 0, group = 0;
    if (fields >> state >> parent >> group && group == pgid && state != 'Z')
      return false;
  }
  return true;
}

}  // namespace qw::test
