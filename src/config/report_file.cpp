/*
 * Writes the change store, or a plain list of changes, as one XML report, and loads such a report
 * back into the store. Both kinds of writing share the BuildReport template, which lays out the
 * summary and then calls a per-source loop once for each change. Loading first empties the views.
 * Outline then walks the whole text once, to check it and to note where the filter and FileChanges
 * lie. Only after that does LoadChanges walk again, from the saved scanner, adding changes in
 * batches.
 */
#include "config/report_file.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

#include "config/xml_reading.h"
#include "config/xml_scanner.h"
#include "config/xml_value.h"
#include "config/xml_writer.h"
#include "engine/decode_notification.h"
#include "engine/file_change.h"

namespace qw::config {

namespace {

void ValueElement(XmlWriter& out, const char* name, const std::string& value) {
  out.Open(name);
  out.Attribute("Value", value);
  out.Close();
}

// Changes per second of the run: 300 changes over a span of 60 give "5.000000". A zero or negative
// span gives "0.000000" rather than a division by it.
std::string PerformanceText(size_t total, int64_t span) {
  double performance =
      span > 0 ? static_cast<double>(total) / static_cast<double>(span) : 0.0;
  char text[512];
  std::snprintf(text, sizeof text, "%f", performance);
  return text;
}

// Where the parts of a report that loading uses lie in its text.
struct ReportOutline {
  bool document = false;  // the first top-level "Document"
  // The raw "Value"s of the first "FilterType" and "Filter" of its first
  // "Summary".
  std::optional<std::string_view> filterType;
  std::optional<std::string_view> filter;
  bool fileChanges = false;  // it has a "FileChanges"
  // Stands just after the first "FileChanges" start tag when that element
  // has content.
  std::optional<XmlScanner> changes;
};

// Walks the whole text; false when it is not well-formed.
bool Outline(const char* text, size_t size, ReportOutline& outline) {
  // Each name is taken only the first time it appears at its level, so a second Summary or
  // FileChanges is passed over. The in-flags are set only when the tag has content, so an element
  // without content never counts as the parent of the tags after it.
  XmlScanner scanner(text, size);
  bool inDocument = false, summarySeen = false, inSummary = false;
  bool filterTypeSeen = false, filterSeen = false;
  for (;;) {
    const XmlScanner::Event event = scanner.Next();
    if (event == XmlScanner::Event::kEnd) return true;
    if (event == XmlScanner::Event::kError) return false;
    const XmlTag& tag = scanner.Tag();
    if (event == XmlScanner::Event::kEndTag) {
      // Closing the Document also closes any Summary, so no later level-3 tag can be taken as a
      // filter.
      if (tag.level == 1) inDocument = inSummary = false;
      if (tag.level == 2) inSummary = false;
      continue;
    }
    if (tag.level == 1 && !outline.document && tag.name == "Document") {
      outline.document = true;
      inDocument = tag.hasContent;
    } else if (tag.level == 2 && inDocument) {
      if (!summarySeen && tag.name == "Summary") {
        summarySeen = true;
        inSummary = tag.hasContent;
      } else if (!outline.fileChanges && tag.name == "FileChanges") {
        outline.fileChanges = true;
        // A copy of the scanner as it stands just past this start tag, so that LoadChanges can
        // resume here once the rest of the text has been checked.
        if (tag.hasContent) outline.changes = scanner;
      }
    } else if (tag.level == 3 && inSummary) {
      std::string_view value;
      if (!filterTypeSeen && tag.name == "FilterType") {
        filterTypeSeen = true;
        if (tag.RawAttribute("Value", value)) outline.filterType = value;
      } else if (!filterSeen && tag.name == "Filter") {
        filterSeen = true;
        if (tag.RawAttribute("Value", value)) outline.filter = value;
      }
    }
  }
}

// Puts the "FileChange" children of "FileChanges" into the store, a batch
// at a time.
void LoadChanges(XmlScanner scanner, size_t size, ReportLoadTarget& target) {
  bool skipped = false;
  size_t inBatch = 0, batchStart = scanner.Offset();
  for (;;) {
    const XmlScanner::Event event = scanner.Next();
    const XmlTag& tag = scanner.Tag();
    // The walk starts inside FileChanges, so the first level-2 end tag is its close; end tags of
    // deeper elements are passed over.
    if (event == XmlScanner::Event::kEndTag && tag.level == 2) break;
    if (event != XmlScanner::Event::kStartTag) {
      if (event == XmlScanner::Event::kEndTag) continue;
      break;  // the text was checked whole: no end or error comes first
    }
    if (tag.level != 3 || tag.name != "FileChange") continue;
    // A negative capacity counts as 0, so a store at or over capacity stops the walk before this
    // change is added.
    if (target.capacity &&
        target.pool.Count() >=
            static_cast<size_t>(std::max<int32_t>(0, target.capacity->load())))
      break;
    // Progress is asked before the change that opens a new batch. With 300 small changes it is
    // asked once, at the 257th, with that tag's offset; a false answer stops before that change is
    // added.
    if (inBatch == kReportBatchChanges ||
        tag.offset - batchStart >= kReportBatchBytes) {
      if (target.progress && !target.progress(tag.offset, size)) break;
      inBatch = 0;
      batchStart = tag.offset;
    }
    ++inBatch;
    // A change must say what happened: without a known operation it could
    // never be shown, counted or told to a rule as what it was.
    std::string_view raw;
    // A missing Operation is passed on as 0.
    const std::optional<engine::ChangeType> type = engine::ChangeTypeFromInt(
        tag.RawAttribute("Operation", raw) ? XmlValueDecimal(raw) : 0);
    if (!type) {
      skipped = true;
      continue;
    }
    std::string path =
        tag.RawAttribute("FilePath", raw) ? XmlValueText(raw) : std::string();
    target.pool.Add(
        engine::ChangeWithFacts(*type, std::move(path), target.log));
  }
  // One message per load, however many changes were skipped, and logged even when the walk stopped
  // early.
  if (skipped) target.log.LogError(kReportBadOperation);
}

bool LoadText(const char* text, size_t size, ReportLoadTarget& target) {
  ReportOutline outline;
  // Text that is not well-formed, or that lacks a top-level Document, ends the load here, before
  // the filter or the changes are restored.
  if (!Outline(text, size, outline) || !outline.document) {
    target.log.LogError(kReportUnreadable);
    return false;
  }
  // The filter: restored only when the report names a known kind.
  if (outline.filterType) {
    const std::optional<engine::FilterKind> filterKind =
        engine::FilterKindFromInt(XmlValueDecimal(*outline.filterType));
    if (filterKind)
      target.pool.SetFilter(*filterKind, outline.filter
                                             ? XmlValueText(*outline.filter)
                                             : std::string());
  }
  // Without FileChanges the store keeps what ResetViews left it.
  if (!outline.fileChanges) return true;
  target.pool.Clear();
  if (outline.changes) LoadChanges(*outline.changes, size, target);
  return true;
}

// Runs before anything is read, so a failed load still leaves the list, store and statistics
// empty. Each callback is skipped when it is unset.
void ResetViews(ReportLoadTarget& target) {
  if (target.clearList) target.clearList();
  target.pool.Clear();
  target.statistics.Clear();
  if (target.rebuildTree) target.rebuildTree();
}

// The document of `total` changes under the list filter `kind`/`value`;
// `forEachChange(write)` calls `write` on each change the list shows, in
// order.
template <class ForEachChange>
void BuildReport(XmlWriter& out, size_t total, engine::FilterKind kind,
                 const std::string& value, const ReportSummary& summary,
                 ForEachChange forEachChange) {
  // One clock reading for both ReportDate and ReportTime, so the two cannot straddle a second or a
  // midnight.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const int64_t span = summary.stopTime - summary.startTime;
  out.Open("Document");
  ValueElement(out, "ReportTilte", summary.title);
  out.Open("Summary");
  ValueElement(out, "ReportDate", engine::LocalDateText(now));
  ValueElement(out, "ReportTime", engine::LocalTimeText(now));
  ValueElement(out, "TotalChanges", std::to_string(total));
  ValueElement(out, "Performance", PerformanceText(total, span));
  ValueElement(out, "ProcessTime", std::to_string(span));
  ValueElement(out, "FilterType", std::to_string(engine::ToInt(kind)));
  ValueElement(out, "Filter", value);
  out.Close();
  out.Open("FileChanges");
  // Each change becomes one FileChange element with its date, time, numeric operation and path as
  // attributes; LoadChanges reads back Operation and FilePath.
  forEachChange([&out](const engine::CFileChange& change) {
    out.Open("FileChange");
    out.Attribute("Date", change.date);
    out.Attribute("Time", change.time);
    out.Attribute("Operation", int64_t{engine::ToInt(change.type)});
    out.Attribute("FilePath", change.path);
    out.Close();
  });
  out.Close();
  out.Close();
}

void BuildReport(XmlWriter& out, engine::CFileChangePool& pool,
                 const ReportSummary& summary) {
  BuildReport(out, pool.Count(), pool.FilterKind(), pool.FilterValue(), summary,
              [&pool](auto write) {
                // Rewinds so that the report starts at the store's first change whatever was read
                // before; the loop leaves the cursor at the end.
                pool.SetReadCursor(0);
                engine::CFileChange change;
                while (pool.ReadNext(change, true)) write(change);
              });
}

}  // namespace

std::string ReportText(engine::CFileChangePool& pool,
                       const ReportSummary& summary) {
  XmlWriter out;
  BuildReport(out, pool, summary);
  return std::string(out.Text(), out.Size());
}

bool WriteReport(const std::string& path, engine::CFileChangePool& pool,
                 const ReportSummary& summary, std::string* reason) {
  XmlWriter out;
  BuildReport(out, pool, summary);
  return out.SaveTo(path, false, reason);
}

bool WriteReport(const std::string& path,
                 const std::vector<engine::CFileChange>& changes,
                 const ReportSummary& summary, std::string* reason) {
  XmlWriter out;
  BuildReport(out, changes.size(), engine::FilterKind::kNone, std::string(),
              summary, [&changes](auto write) {
                for (const engine::CFileChange& change : changes) write(change);
              });
  return out.SaveTo(path, false, reason);
}

bool LoadReport(const std::string& path, ReportLoadTarget& target) {
  ResetViews(target);
  std::string text;
  // The size limit goes to the reader, so a file over kMaxReportSize ends here with the same
  // message as a missing or unreadable one.
  if (ReadXmlFile(path, text, kMaxReportSize) != XmlFileResult::kLoaded) {
    target.log.LogError(kReportUnreadable);
    return false;
  }
  return LoadText(text.data(), text.size(), target);
}

bool LoadReportText(const char* text, size_t size, ReportLoadTarget& target) {
  ResetViews(target);
  // Checked after ResetViews, so an oversized text still leaves the views empty.
  if (size > kMaxReportSize) {
    target.log.LogError(kReportUnreadable);
    return false;
  }
  return LoadText(text, size, target);
}

}  // namespace qw::config
