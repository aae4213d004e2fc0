/*
 * Finds the user's folders from the environment, the account database, the XDG user-dirs file and
 * /proc. DocumentsFolder builds on HomeFolder and ConfigFolder, and falls back to ~/Documents only
 * when that path is a folder. Each lookup returns an empty string when nothing usable is found,
 * except ProgramFolder, which falls back to "." or "/".
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace qw::platform {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: a shell-quoted
// path that may start with $HOME.
std::string DocumentsFromUserDirs(const std::string& file,
                                  const std::string& home) {
  std::ifstream in(file);
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    // compare is nonzero unless the key starts at the first non-blank character, so commented
    // lines beginning with '#' are skipped.
    if (start == std::string::npos || line.compare(start, key.size(), key))
      continue;
    std::string value = line.substr(start + key.size());
    // Only a double-quoted value is unquoted, as "\"$HOME/Docs\"" becomes "$HOME/Docs"; an
    // unclosed quote makes the whole file yield nothing.
    if (value.size() >= 2 && value.front() == '"') {
      size_t close = value.find('"', 1);
      if (close == std::string::npos) return {};
      value = value.substr(1, close - 1);
    }
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return {};
      // substr(5) drops the five characters of "$HOME", so "$HOME/Docs" with home "/home/u" gives
      // "/home/u/Docs".
      value = home + value.substr(5);
    }
    // The first matching line decides even when its value is rejected; later lines are never read.
    if (value.empty() || value.front() != '/') return {};
    return value;
  }
  return {};
}

}  // namespace

std::string HomeFolder() {
  // A HOME that is set but empty counts as unset.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found && found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string ConfigFolder() {
  // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
  if (const char* config = std::getenv("XDG_CONFIG_HOME");
      config && *config == '/')
    return config;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

std::string DocumentsFolder() {
  std::string home = HomeFolder();
  std::string config = ConfigFolder();
  if (!config.empty()) {
    std::string documents =
        DocumentsFromUserDirs(config + "/user-dirs.dirs", home);
    if (!documents.empty()) return documents;
  }
  if (!home.empty() && IsFolder(home + "/Documents"))
    return home + "/Documents";
  return {};
}

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  // readlink adds no terminator, so the string is built from the count n.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  std::string exe(buffer.data(), static_cast<size_t>(n));
  size_t slash = exe.find_last_of('/');
  // An executable directly in "/" (slash at 0) gives "/" rather than an empty string.
  return slash == std::string::npos || slash == 0 ? std::string("/")
                                                  : exe.substr(0, slash);
}

}  // namespace qw::platform
