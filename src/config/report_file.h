#pragma once
// The report file: the changes of the in-memory store with a short summary
// of the monitoring run, as one XML document.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
// Writes a report of exactly `changes`, in order, with no list filter, as
// WriteReport of a store holding only them would.
bool WriteReport(const std::string& path,
                 const std::vector<engine::CFileChange>& changes,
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
  // Optional: told between batches of changes how many bytes of the report
  // have been dealt with out of how many (done < total). Answering false
  // stops the load there: the changes loaded so far stay in the store, and
  // the load still counts as done (LoadReport answers true).
  std::function<bool(size_t done, size_t total)> progress = nullptr;
};

// A batch of changes, between two calls of ReportLoadTarget::progress: so
// many changes, or fewer when the report's text up to the next change is
// longer than kReportBatchBytes.
inline constexpr size_t kReportBatchChanges = 256;
inline constexpr size_t kReportBatchBytes = size_t{1} << 20;

// The largest report file that is read; a larger one is refused with
// kReportUnreadable before anything is read. Loading reads the file's text
// into memory (its size: read rather than mapped, so that a file cut short
// meanwhile cannot fault the program) and walks it without building a
// tree: besides the text it holds a few kilobytes and the change being
// added, which the store copies. A load thus takes the file's size and
// little more besides the changes the store keeps (at most KeppNumInMemory
// of them): under 600 MiB for the largest file, unless one path fills most
// of it, which is then held once more for the moment the store copies it.
inline constexpr size_t kMaxReportSize = size_t{512} << 20;

// The message logged when a report cannot be read.
inline constexpr const char* kReportUnreadable =
    "LoadReport:The report file cannot be read!";
// The message logged (once per load) when changes with an operation
// outside 1 to 5 were left out.
inline constexpr const char* kReportBadOperation =
    "LoadReport:Changes with an unknown operation were skipped!";

// Empties the list, the store and the statistics, then restores the list
// filter and puts the report's changes into the store, with the facts their
// files have now and the date and time of loading. The whole file must be
// well-formed XML (as tinyxml2 judges it) before anything is restored.
// False when the file cannot be read or parsed or has no "Document"
// (nothing is loaded then).
bool LoadReport(const std::string& path, ReportLoadTarget& target);
// The same from a text in memory (no larger than kMaxReportSize), which is
// read where it lies.
bool LoadReportText(const char* text, size_t size, ReportLoadTarget& target);

}  // namespace qw::config
