/*
 * Rebuilds the report loader's older behaviour for tests: tinyxml2 parses the whole text into a
 * tree, then WholeTreeLoadDocument walks the Document root, applies the Summary filter and turns
 * each FileChange element into a CFileChange in target.pool. WholeTreeLoadReportText and
 * WholeTreeLoadReport differ only in where the document comes from. Both first reset the views
 * through WholeTreeResetViews, so a failed read or parse leaves the list, pool and statistics
 * empty. Errors go to target.log. False comes back only for an oversized text, a failed read or
 * parse, or a missing Document root.
 */
#pragma once
// The report loader as it was before it walked the text: tinyxml2 builds
// the whole document's tree and the loader reads the tree. Kept as the
// reference that the program's loader must agree with on every input.
#include <tinyxml2.h>

#include <algorithm>
#include <string>

#include "config/report_file.h"
#include "config/xml_reading.h"
#include "engine/file_change.h"

namespace qw::test {

// Returns false only when there is no Document root. A document without FileChanges still succeeds
// and keeps whatever filter the Summary set.
inline bool WholeTreeLoadDocument(const tinyxml2::XMLDocument& document,
                                  config::ReportLoadTarget& target) {
  using config::Child;
  using config::ReadDecimal;
  using config::TextOf;
  using config::ValueOf;
  using tinyxml2::XMLElement;
  const XMLElement* root = document.FirstChildElement("Document");
  if (!root) {
    target.log.LogError(config::kReportUnreadable);
    return false;
  }
  const XMLElement* summary = Child(root, "Summary");
  if (const char* kind = ValueOf(summary, "FilterType")) {
    int32_t filterKind = ReadDecimal(kind);
    // Filter kinds outside 0..4 are dropped without a log line, so FilterType 7 leaves the pool's
    // filter as it was.
    if (filterKind >= 0 && filterKind <= 4)
      target.pool.SetFilter(engine::FilterKind{filterKind},
                            TextOf(Child(summary, "Filter"), "Value"));
  }
  const XMLElement* changes = Child(root, "FileChanges");
  // Returning before Clear means this function alone does not empty the pool for a report without
  // changes; the text and file loaders have already cleared it in WholeTreeResetViews.
  if (!changes) return true;
  target.pool.Clear();
  engine::CFileFacts facts(&target.log);
  bool skipped = false;
  for (const XMLElement* e = changes->FirstChildElement("FileChange"); e;
       e = e->NextSiblingElement("FileChange")) {
    // With a shared capacity, loading stops once the pool holds that many changes, and elements
    // after that are not read or checked. A negative capacity is clamped to 0, so nothing is
    // added. For example, capacity 2 with five valid elements adds the first two and breaks.
    if (target.capacity &&
        target.pool.Count() >=
            static_cast<size_t>(std::max<int32_t>(0, target.capacity->load())))
      break;
    int32_t number = ReadDecimal(e->Attribute("Operation"));
    // Operations outside 1..5 are skipped but remembered, so a single error is logged after the
    // loop however many elements were bad.
    if (number < 1 || number > 5) {
      skipped = true;
      continue;
    }
    const engine::ChangeType type{number};
    std::string path = TextOf(e, "FilePath");
    // When Gather fails, the change is still kept with zero attributes, size and times, owner
    // "Unknown", and the extension taken from the path text alone.
    if (facts.Gather(path)) {
      std::string owner = facts.LookupOwner();
      target.pool.Add(engine::CFileChange(
          type, std::move(path), facts.attributes, facts.size, owner,
          facts.Extension(), facts.creationTime, facts.lastAccessTime,
          facts.lastWriteTime));
    } else {
      // The extension is computed on its own line, before path is moved into the CFileChange;
      // inside one argument list the order of evaluation is unspecified, and the move could empty
      // path first.
      std::string extension = engine::ExtensionOfPath(path);
      target.pool.Add(engine::CFileChange(type, std::move(path), 0, 0,
                                          "Unknown", std::move(extension), 0, 0,
                                          0));
    }
  }
  if (skipped) target.log.LogError(config::kReportBadOperation);
  return true;
}

inline void WholeTreeResetViews(config::ReportLoadTarget& target) {
  // Both callbacks are optional. The pool and statistics are cleared between them, so a rebuilt
  // tree sees empty data.
  if (target.clearList) target.clearList();
  target.pool.Clear();
  target.statistics.Clear();
  if (target.rebuildTree) target.rebuildTree();
}

// What LoadReportText did: parse the whole text, then read the tree.
inline bool WholeTreeLoadReportText(const char* text, size_t size,
                                    config::ReportLoadTarget& target) {
  WholeTreeResetViews(target);
  tinyxml2::XMLDocument document;
  // Oversized text is refused before parsing, so tinyxml2 never sees more than kMaxReportSize
  // bytes.
  if (size > config::kMaxReportSize ||
      document.Parse(text, size) != tinyxml2::XML_SUCCESS) {
    target.log.LogError(config::kReportUnreadable);
    return false;
  }
  return WholeTreeLoadDocument(document, target);
}

// What LoadReport did with a file.
inline bool WholeTreeLoadReport(const std::string& path,
                                config::ReportLoadTarget& target) {
  WholeTreeResetViews(target);
  tinyxml2::XMLDocument document;
  if (config::LoadXmlFile(path, document, config::kMaxReportSize) !=
      config::XmlFileResult::kLoaded) {
    target.log.LogError(config::kReportUnreadable);
    return false;
  }
  return WholeTreeLoadDocument(document, target);
}

}  // namespace qw::test
