#pragma once
// The user's settings with their defaults. Written on the window thread while
// monitoring is stopped; the values that worker threads read are Relaxed.
#include <cstdint>
#include <string>

#include "platform/relaxed.h"

namespace qw::config {

inline constexpr int32_t kUnlimitedChanges = 2147483647;

struct AdvancedSettings {
  // Takes the defaults and works out the report folder.
  AdvancedSettings();

  platform::Relaxed<int32_t> RemoveDupFSChanges{1};
  int32_t AuotCheckForUpdates = 1;
  int32_t StartMinimized = 0;
  int32_t ShowMainToolbar = 1;
  int32_t ProxyType = 0;  // 0 auto-detect, 1 direct, 2 manual
  std::string ProxyServer;
  int32_t ProxyPort = 80;
  std::string ProxyUserName;
  std::string ProxyPassword;
  int32_t KeepReportFiles = 0;  // 0 all, 1: 1000, 2: 100, 3: 10, 4: 3
  std::string DefaultReportTitle = "Quellwatch Monitoring Report";
  platform::Relaxed<int32_t> KeppNumInMemory{1000};
  std::string ReportFolder;
};

// The capacity entered in the options: 0 or less means no practical limit.
inline int32_t CapacityFromEntry(int32_t entered) {
  return entered <= 0 ? kUnlimitedChanges : entered;
}

// The documents folder + "/Quellwatch", created (one level) when the
// documents folder is known; else the fallback, not created.
std::string WorkOutReportFolder();

struct Settings {
  std::string WatchDirs;  // folder paths joined with ";"
  platform::Relaxed<uint32_t> MonitorMask{15};
  platform::Relaxed<uint32_t> EventMask{0x17F};
  AdvancedSettings Advanced;
};

}  // namespace qw::config
