/*
 * Turns a time into the proposed report file name by splitting its local time into six numbers and
 * formatting them into one fixed pattern.
 */
#include "app/report_name.h"

#include <cstdio>

namespace qw::app {

std::string ProposedReportName(std::time_t when) {
  int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
  std::tm local{};
  if (localtime_r(&when, &local)) {
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
  }
  // The fixed text takes 27 characters and each of the six numbers at most 11, so even the widest
  // values need 94 bytes with the terminator.
  char name[96];
  std::snprintf(name, sizeof name, "Quellwatch Report-%d-%d-%d-%d-%d-%d.rpt",
                year, month, day, hour, minute, second);
  return name;
}

}  // namespace qw::app
