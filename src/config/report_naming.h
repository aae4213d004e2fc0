#pragma once
// The names proposed for new reports and the retention of old ones in the
// report folder.
#include <cstdint>
#include <ctime>
#include <string>

#include "config/report_file.h"
#include "config/settings.h"
#include "engine/file_change_pool.h"
#include "engine/message_log.h"

namespace qw::config {

// "Quellwatch Report-Y-M-D-h-m-s.rpt" for a local time, each number without
// leading zeros; for no time (null) "Quellwatch Report-0-0-0--1--1--1.rpt".
std::string ProposedReportName(const std::tm* localTime);
// The same for the current local time.
std::string ProposedReportName();

// The logged text for a KeepReportFiles outside 0 to 4.
inline constexpr const char* kInvalidKeepReportFiles =
    "OnFileSaveReport:m_nKeepReportFiles is invalid";

// The number of reports above which the oldest is deleted: -1 for never
// (0 and every invalid value).
int64_t ReportLimit(int32_t keepReportFiles);

// True when `chosenPath` begins with `reportFolder`, byte for byte. A path
// in a subfolder, and one in a sibling whose name merely extends the
// folder's, count as inside. An empty report folder holds nothing.
bool IsInReportFolder(const std::string& chosenPath,
                      const std::string& reportFolder);

// Counts the files and links of the report folder whose names end in ".rpt"
// (in any letter case; a folder of such a name is no report and neither
// counts nor goes) and, when there are more than the limit allows, deletes
// the one created first (birth time, else the change time; the first listed
// among equal times); a link goes, not what it names. At most one file
// goes. Logs an invalid `keepReportFiles`. The path deleted, or empty.
std::string PruneReportFolder(const std::string& reportFolder,
                              int32_t keepReportFiles,
                              engine::CMessageLog& log);

// What Save Report does once the path is chosen: prunes the report folder
// when the path lies in it, then writes the report. False when the report
// could not be written (`reason`, when given, then says why in one line).
bool SaveReport(const std::string& path, const AdvancedSettings& settings,
                engine::CFileChangePool& pool, const ReportSummary& summary,
                engine::CMessageLog& log, std::string* reason = nullptr);

}  // namespace qw::config
