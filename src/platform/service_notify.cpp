/*
 * Sends readiness, stopping, status and watchdog keep-alive messages to the service manager
 * through sd_notify, and reads the watchdog interval it expects.
 */
#include "platform/service_notify.h"

#include <systemd/sd-daemon.h>

namespace qw::platform {

void NotifyReady(const std::string& status) {
  sd_notify(0, ("READY=1\nSTATUS=" + status).c_str());
}

void NotifyStopping(const std::string& status) {
  sd_notify(0, ("STOPPING=1\nSTATUS=" + status).c_str());
}

void NotifyWatchdog() { sd_notify(0, "WATCHDOG=1"); }

std::chrono::microseconds WatchdogInterval() {
  uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) <= 0) return {};
  return std::chrono::microseconds(usec);
}

}  // namespace qw::platform
