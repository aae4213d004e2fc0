#include "config/settings.h"

#include <sys/stat.h>

#include "platform/known_folders.h"

namespace qw::config {

AdvancedSettings::AdvancedSettings() : ReportFolder(WorkOutReportFolder()) {}

std::string WorkOutReportFolder() {
  std::string documents = platform::DocumentsFolder();
  if (documents.empty()) {
    std::string home = platform::HomeFolder();
    return (home.empty() ? std::string() : home) + "/Quellwatch";
  }
  std::string folder = documents + "/Quellwatch";
  mkdir(folder.c_str(), 0755);  // an existing folder is fine
  return folder;
}

}  // namespace qw::config
