#pragma once
// The Date field of a mail: "Tue, 15 Dec 2026 04:32:08 +0100".
#include <ctime>
#include <string>

namespace qw::rules {

// `when` in local time with the zone's numeric offset (daylight saving
// included). Day and month names are English whatever the locale.
std::string FormatMailDate(std::time_t when);

}  // namespace qw::rules
