#pragma once
// The file name Save Report proposes.
#include <ctime>
#include <string>

namespace qw::app {

// "Quellwatch Report-<year>-<month>-<day>-<hour>-<minute>-<second>.rpt" in
// local time, no leading zeros; 0-0-0--1--1--1 when the local time cannot
// be worked out.
std::string ProposedReportName(std::time_t when);

}  // namespace qw::app
