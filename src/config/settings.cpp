#include "config/settings.h"

#include <sys/stat.h>

#include "platform/known_folders.h"
#include "platform/normal_path.h"

namespace qw::config {

AdvancedSettings::AdvancedSettings() : ReportFolder(WorkOutReportFolder()) {}

std::string WorkOutReportFolder() {
  // In its normal form: a documents folder written "$HOME/" (how a disabled
  // one is marked) must not give "//" in the middle, or no saved report
  // would be seen as inside the folder.
  std::string documents = platform::DocumentsFolder();
  if (documents.empty()) {
    std::string home = platform::HomeFolder();
    return platform::NormalPath((home.empty() ? std::string("/") : home) +
                                "/Quellwatch");
  }
  std::string folder = platform::NormalPath(documents + "/Quellwatch");
  mkdir(folder.c_str(), 0755);  // an existing folder is fine
  return folder;
}

}  // namespace qw::config
