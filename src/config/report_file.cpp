#include "config/report_file.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "config/xml_reading.h"
#include "config/xml_writer.h"
#include "engine/file_change.h"

namespace qw::config {

namespace {

using tinyxml2::XMLElement;

void ValueElement(XmlWriter& out, const char* name, const std::string& value) {
  out.Open(name);
  out.Attribute("Value", value);
  out.Close();
}

std::string PerformanceText(size_t total, int64_t span) {
  double performance =
      span > 0 ? static_cast<double>(total) / static_cast<double>(span) : 0.0;
  char text[512];
  std::snprintf(text, sizeof text, "%f", performance);
  return text;
}

bool LoadDocument(const tinyxml2::XMLDocument& document,
                  ReportLoadTarget& target) {
  const XMLElement* root = document.FirstChildElement("Document");
  if (!root) {
    target.log.LogError(kReportUnreadable);
    return false;
  }
  // The filter: restored only when the report names a known kind.
  const XMLElement* summary = Child(root, "Summary");
  if (const char* kind = ValueOf(summary, "FilterType")) {
    int32_t filterKind = ReadDecimal(kind);
    if (filterKind >= engine::kFilterNone && filterKind <= engine::kFilterOwner)
      target.pool.SetFilter(filterKind,
                            TextOf(Child(summary, "Filter"), "Value"));
  }
  const XMLElement* changes = Child(root, "FileChanges");
  if (!changes) return true;
  target.pool.Clear();
  engine::CFileFacts facts(&target.log);
  bool skipped = false;
  for (const XMLElement* e = changes->FirstChildElement("FileChange"); e;
       e = e->NextSiblingElement("FileChange")) {
    if (target.capacity &&
        target.pool.Count() >=
            static_cast<size_t>(std::max<int32_t>(0, target.capacity->load())))
      break;
    // A change must say what happened: without a known operation it could
    // never be shown, counted or told to a rule as what it was.
    int32_t type = ReadDecimal(e->Attribute("Operation"));
    if (type < engine::kCreated || type > engine::kRenameto) {
      skipped = true;
      continue;
    }
    std::string path = TextOf(e, "FilePath");
    if (facts.Gather(path)) {
      std::string owner = facts.LookupOwner();
      target.pool.Add(engine::CFileChange(
          type, std::move(path), facts.attributes, facts.size, owner,
          facts.Extension(), facts.creationTime, facts.lastAccessTime,
          facts.lastWriteTime));
    } else {
      std::string extension = engine::ExtensionOfPath(path);
      target.pool.Add(engine::CFileChange(type, std::move(path), 0, 0,
                                          "Unknown", std::move(extension), 0, 0,
                                          0));
    }
  }
  if (skipped) target.log.LogError(kReportBadOperation);
  return true;
}

void ResetViews(ReportLoadTarget& target) {
  if (target.clearList) target.clearList();
  target.pool.Clear();
  target.statistics.Clear();
  if (target.rebuildTree) target.rebuildTree();
}

void BuildReport(XmlWriter& out, engine::CFileChangePool& pool,
                 const ReportSummary& summary) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const size_t total = pool.Count();
  const int64_t span = summary.stopTime - summary.startTime;
  out.Open("Document");
  ValueElement(out, "ReportTilte", summary.title);
  out.Open("Summary");
  ValueElement(out, "ReportDate", engine::LocalDateText(now));
  ValueElement(out, "ReportTime", engine::LocalTimeText(now));
  ValueElement(out, "TotalChanges", std::to_string(total));
  ValueElement(out, "Performance", PerformanceText(total, span));
  ValueElement(out, "ProcessTime", std::to_string(span));
  ValueElement(out, "FilterType", std::to_string(pool.FilterKind()));
  ValueElement(out, "Filter", pool.FilterValue());
  out.Close();
  out.Open("FileChanges");
  pool.SetReadCursor(0);
  engine::CFileChange change;
  while (pool.ReadNext(change, true)) {
    out.Open("FileChange");
    out.Attribute("Date", change.date);
    out.Attribute("Time", change.time);
    out.Attribute("Operation", int64_t{change.type});
    out.Attribute("FilePath", change.path);
    out.Close();
  }
  out.Close();
  out.Close();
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

bool LoadReport(const std::string& path, ReportLoadTarget& target) {
  ResetViews(target);
  tinyxml2::XMLDocument document;
  if (LoadXmlFile(path, document, kMaxReportSize) != XmlFileResult::kLoaded) {
    target.log.LogError(kReportUnreadable);
    return false;
  }
  return LoadDocument(document, target);
}

bool LoadReportText(const char* text, size_t size, ReportLoadTarget& target) {
  ResetViews(target);
  tinyxml2::XMLDocument document;
  if (size > kMaxReportSize ||
      document.Parse(text, size) != tinyxml2::XML_SUCCESS) {
    target.log.LogError(kReportUnreadable);
    return false;
  }
  return LoadDocument(document, target);
}

}  // namespace qw::config
