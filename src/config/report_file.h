#pragma once
// The report file: the changes of the in-memory store with a short summary
// of the monitoring run, as one XML document.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/change_statistics.h"
#include "engine/file_change_pool.h"
#include "engine/file_facts.h"
#include "engine/message_log.h"
#include "platform/relaxed.h"

namespace qw::config {

// What a report says about the run besides its changes.
struct ReportSummary {
  std::string title;      // DefaultReportTitle
  int64_t startTime = 0;  // the watcher's start and stop times, in seconds
  int64_t stopTime = 0;
};

// The document text: summary, then every change that passes the store's
// list filter, in store order. Moves the store's read cursor to its end.
std::string ReportText(engine::CFileChangePool& pool,
                       const ReportSummary& summary);
// Writes the report to `path`, replacing the file there. False when the
// file cannot be written; `reason`, when given, then says why in one line.
bool WriteReport(const std::string& path, engine::CFileChangePool& pool,
                 const ReportSummary& summary, std::string* reason = nullptr);

// What loading a report empties and fills.
struct ReportLoadTarget {
  engine::CFileChangePool& pool;
  engine::CChangeStatistics& statistics;
  engine::CMessageLog& log;
  // Deletes every row of the change list (the window; none headless).
  std::function<void()> clearList;
  // Rebuilds the statistics tree for the chosen category.
  std::function<void()> rebuildTree;
  // The store's capacity (KeppNumInMemory): once the store is full, the
  // rest of the report is not examined, as the store would drop it anyway.
  const platform::Relaxed<int32_t>* capacity = nullptr;
};

// The largest report file that is read; a larger one is refused with
// kReportUnreadable before anything is read. Loading holds the file and its
// parsed tree: at most about 33 times the file's size (a file of nothing but
// empty elements), so loading any accepted file takes less than 1 GiB
// besides the changes the store keeps (at most KeppNumInMemory of them). A
// report as the program writes it takes about 8 times its size with the
// store unlimited; 24 MiB hold about 250 000 changes.
inline constexpr size_t kMaxReportSize = size_t{24} << 20;

// The message logged when a report cannot be read.
inline constexpr const char* kReportUnreadable =
    "LoadReport:The report file cannot be read!";
// The message logged (once per load) when changes with an operation
// outside 1 to 5 were left out.
inline constexpr const char* kReportBadOperation =
    "LoadReport:Changes with an unknown operation were skipped!";

// Empties the list, the store and the statistics, then restores the list
// filter and puts the report's changes into the store, with the facts their
// files have now and the date and time of loading. False when the file
// cannot be read or parsed or has no "Document" (nothing is loaded then).
bool LoadReport(const std::string& path, ReportLoadTarget& target);
// The same from a text in memory (no larger than kMaxReportSize).
bool LoadReportText(const char* text, size_t size, ReportLoadTarget& target);

}  // namespace qw::config
