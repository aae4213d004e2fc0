#include "config/configuration_location.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/errno_text.h"
#include "platform/known_folders.h"

namespace qw::config {

namespace {

// True when something (of any kind) is at `path`, or when it cannot be told
// because a folder on the way may not be searched: then the file is the
// user's and its failure must be reported, not replaced by another file.
bool SomethingAt(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

// Makes `folder` and every missing folder above it with mode 0700.
bool MakeFolders(const std::string& folder, std::string& reason) {
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    reason = folder + ": Not a directory";
    return false;
  }
  size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 &&
      !MakeFolders(folder.substr(0, slash), reason))
    return false;
  if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  reason = platform::ErrnoText(folder, errno);
  return false;
}

}  // namespace

DefaultConfigurationFiles DefaultConfigurationPaths(
    const std::string& programFolder) {
  DefaultConfigurationFiles files;
  const std::string config = platform::ConfigFolder();
  if (!config.empty())
    files.write =
        config + "/" + kConfigurationFolderName + "/" + kConfigurationFileName;
  const std::string beside =
      (programFolder.empty() ? platform::ProgramFolder() : programFolder) +
      "/" + kConfigurationFileName;
  if (!files.write.empty() && SomethingAt(files.write))
    files.read = files.write;
  else if (SomethingAt(beside))
    files.read = beside;
  else
    files.read = files.write;
  return files;
}

std::string DefaultConfigurationPath() {
  return DefaultConfigurationPaths().read;
}

bool PrepareConfigurationFolder(const std::string& path, std::string& reason) {
  if (path.empty()) {
    reason =
        "no configuration folder: neither XDG_CONFIG_HOME nor a home folder "
        "is known";
    return false;
  }
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  return MakeFolders(path.substr(0, slash), reason);
}

}  // namespace qw::config
