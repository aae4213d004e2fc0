#pragma once
// Telling the service manager how a service run is going (systemd's
// notification protocol). When the program was not started with a
// notification socket every call does nothing.
#include <chrono>
#include <string>

namespace qw::platform {

// Startup is complete: everything the service does is in place.
void NotifyReady(const std::string& status);
// The service has begun to stop.
void NotifyStopping(const std::string& status);
// A keep-alive for the service manager's watchdog.
void NotifyWatchdog();
// How often the watchdog wants to hear from the service; zero when the
// service manager keeps no watchdog for it.
std::chrono::microseconds WatchdogInterval();

}  // namespace qw::platform
