// Report files: written from the store, loaded back into it.
#include "config/report_file.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "engine/file_change.h"
#include "support/temp_dir.h"

namespace {

using qw::config::LoadReport;
using qw::config::LoadReportText;
using qw::config::ReportLoadTarget;
using qw::config::ReportSummary;
using qw::config::ReportText;
using qw::config::WriteReport;
using qw::engine::CFileChange;
using qw::engine::ChangeType;
using qw::engine::FilterKind;
using qw::test::ReadFile;
using qw::test::TempDir;
using qw::test::WriteFile;

// Bundles one change pool with its repeat switch and capacity, a statistics object, a message log
// and a load target wired to all of them. The target's two callbacks count how often a load clears
// the list and rebuilds the tree. Members are built in declaration order, so the pool and the
// target must come after the members they are given.
struct Store {
  // Nonzero lets the pool drop repeated changes; the list test sets it to 0 to keep them.
  qw::platform::Relaxed<int32_t> removeDup{1};
  // Upper bound on stored changes. The capacity test lowers it after the pool is built and still
  // expects the new value to apply at load time.
  qw::platform::Relaxed<int32_t> capacity{1000};
  qw::engine::CFileChangePool pool{removeDup, capacity};
  qw::engine::CChangeStatistics statistics;
  qw::engine::CMessageLog log;
  int listCleared = 0, treeRebuilt = 0;
  // The callbacks capture this, so the counts land in this Store. A copy of a Store would leave
  // the copy's target on the original's members.
  ReportLoadTarget target{pool, statistics, log, [this] { ++listCleared; },
                          [this] { ++treeRebuilt; }};

  // Every added change gets attribute bits 0x80, the extension taken from its path, and 1, 2 and 3
  // for the last three arguments. Only the type, path, size and owner vary between tests.
  void Add(ChangeType type, const std::string& path, uint64_t size = 0,
           const std::string& owner = "alice") {
    pool.Add(CFileChange(type, path, 0x80, size, owner,
                         qw::engine::ExtensionOfPath(path), 1, 2, 3));
  }
  // Copies the pool out in index order. At fills c and returns false past the last index, which
  // ends the loop.
  std::vector<CFileChange> Changes() const {
    std::vector<CFileChange> all;
    CFileChange c;
    for (size_t i = 0; pool.At(i, c); ++i) all.push_back(c);
    return all;
  }
  // Keeps only the texts, so tests compare messages and ignore the other entry fields.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const auto& e : log.Entries()) texts.push_back(e.text);
    return texts;
  }
};

// Walks Document, Summary and the named child with no null checks. It is used only on reports that
// carry a full Summary, as written ones do.
const char* Value(const tinyxml2::XMLDocument& doc, const char* name) {
  return doc.FirstChildElement("Document")
      ->FirstChildElement("Summary")
      ->FirstChildElement(name)
      ->Attribute("Value");
}

// Pairs each FileChange's Operation code with its FilePath, in document order, so whole lists can
// be compared at once.
std::vector<std::pair<int, std::string>> FileChanges(
    const tinyxml2::XMLDocument& doc) {
  std::vector<std::pair<int, std::string>> out;
  for (auto* e = doc.FirstChildElement("Document")
                     ->FirstChildElement("FileChanges")
                     ->FirstChildElement("FileChange");
       e; e = e->NextSiblingElement("FileChange"))
    out.emplace_back(e->IntAttribute("Operation"), e->Attribute("FilePath"));
  return out;
}

// Writes one Created and one Renameto change whose paths hold characters XML must escape. The
// expected text pins the declaration, the four-space indent, the element order and the ReportTilte
// spelling as written. Operations come out as 1 and 5. The tab is written as &#x9; so a parser
// does not normalise it to a space.
TEST(ReportFile, WritesEveryElementInOrderWithExactBytes) {
  Store s;
  s.Add(ChangeType::kCreated, "/w/a & b.txt");
  s.Add(ChangeType::kRenameto, "/w/<c>\t\"d\"");
  // The summary is title, start and stop; with start and stop both 100 the run has zero length,
  // giving ProcessTime 0 and Performance 0.000000.
  const std::string text =
      ReportText(s.pool, ReportSummary{"My \"Report\"", 100, 100});
  // Dates and times are those of the records and of the writing.
  std::string masked =
      std::regex_replace(text, std::regex(R"(\d{4}/\d{2}/\d{2})"), "DATE");
  masked =
      std::regex_replace(masked, std::regex(R"(\d{2}:\d{2}:\d{2})"), "TIME");
  EXPECT_EQ(masked,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
            "<Document>\n"
            "    <ReportTilte Value=\"My &quot;Report&quot;\"/>\n"
            "    <Summary>\n"
            "        <ReportDate Value=\"DATE\"/>\n"
            "        <ReportTime Value=\"TIME\"/>\n"
            "        <TotalChanges Value=\"2\"/>\n"
            "        <Performance Value=\"0.000000\"/>\n"
            "        <ProcessTime Value=\"0\"/>\n"
            "        <FilterType Value=\"0\"/>\n"
            "        <Filter Value=\"\"/>\n"
            "    </Summary>\n"
            "    <FileChanges>\n"
            "        <FileChange Date=\"DATE\" Time=\"TIME\" Operation=\"1\" "
            "FilePath=\"/w/a &amp; b.txt\"/>\n"
            "        <FileChange Date=\"DATE\" Time=\"TIME\" Operation=\"5\" "
            "FilePath=\"/w/&lt;c&gt;&#x9;&quot;d&quot;\"/>\n"
            "    </FileChanges>\n"
            "</Document>\n");
}

// ProcessTime is stop minus start in seconds, and Performance is changes per second with six
// decimals. For example, 60 changes in 30 s give 2.000000 and 7 in 3 s give 2.333333. A
// zero-length run reports 0.000000 rather than dividing by zero. No changes over 10 s still report
// 10 seconds.
TEST(ReportFile, SummaryOfARunOfKnownLength) {
  struct Case {
    int changes;
    int64_t start, stop;
    const char* processTime;
    const char* performance;
  } cases[] = {
      {60, 1000, 1030, "30", "2.000000"},  // 30 s, 60 changes
      {60, 0, 0, "0", "0.000000"},         // no run since start
      {7, 50, 53, "3", "2.333333"},
      {0, 10, 20, "10", "0.000000"},
  };
  for (const Case& c : cases) {
    Store s;
    for (int i = 0; i < c.changes; ++i)
      s.Add(ChangeType::kModified, "/w/f" + std::to_string(i));
    tinyxml2::XMLDocument doc;
    std::string text = ReportText(s.pool, {"T", c.start, c.stop});
    ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(Value(doc, "ProcessTime"), c.processTime);
    EXPECT_STREQ(Value(doc, "Performance"), c.performance);
    // A std::string on one side makes EXPECT_EQ compare contents rather than pointers.
    EXPECT_EQ(Value(doc, "TotalChanges"), std::to_string(c.changes));
    EXPECT_EQ(FileChanges(doc).size(), static_cast<size_t>(c.changes));
  }
}

// Five changes are filtered by change type on value 5, and only the two Renameto changes pass. The
// file lists just those two, while TotalChanges still counts all five.
TEST(ReportFile, AFilterWritesOnlyWhatPassesAndLoadingRestoresIt) {
  TempDir dir;
  Store s;
  s.Add(ChangeType::kCreated, "/w/a.txt");
  s.Add(ChangeType::kRenamed, "/w/a.txt");
  s.Add(ChangeType::kRenameto, "/w/b.txt");
  s.Add(ChangeType::kRemoved, "/w/c.log");
  s.Add(ChangeType::kRenameto, "/w/d.log");
  s.pool.SetFilter(FilterKind::kChangeType, "5");
  ASSERT_TRUE(WriteReport(dir / "r.rpt", s.pool, {"T", 0, 0}));
  EXPECT_EQ(s.pool.ReadCursor(), 5);  // the read leaves the cursor at the end

  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.LoadFile((dir / "r.rpt").c_str()), tinyxml2::XML_SUCCESS);
  EXPECT_STREQ(Value(doc, "TotalChanges"), "5");
  // The change-type filter kind is written as 2.
  EXPECT_STREQ(Value(doc, "FilterType"), "2");
  EXPECT_STREQ(Value(doc, "Filter"), "5");
  using P = std::pair<int, std::string>;
  EXPECT_EQ(FileChanges(doc),
            (std::vector<P>{P{5, "/w/b.txt"}, P{5, "/w/d.log"}}));

  // The loading store starts with a change already counted in its statistics. This shows that a
  // load clears both the pool and the statistics before it adds anything.
  Store loaded;
  loaded.Add(ChangeType::kModified, "/old/change");
  loaded.statistics.Count(loaded.Changes()[0]);
  ASSERT_TRUE(LoadReport(dir / "r.rpt", loaded.target));
  // Each callback runs exactly once per load.
  EXPECT_EQ(loaded.listCleared, 1);
  EXPECT_EQ(loaded.treeRebuilt, 1);
  EXPECT_TRUE(loaded.statistics.Read().byChangeType.empty());
  // The filter kind and value come back from the Summary, so the reloaded pool filters as the
  // writer's did.
  EXPECT_EQ(loaded.pool.FilterKind(), FilterKind::kChangeType);
  EXPECT_EQ(loaded.pool.FilterValue(), "5");
  // Only the two written changes return; what the filter hid at writing time is not in the file at
  // all.
  auto changes = loaded.Changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].type, ChangeType::kRenameto);
  EXPECT_EQ(changes[0].path, "/w/b.txt");
  // A file that is gone has the facts of a missing file.
  EXPECT_EQ(changes[0].owner, "Unknown");
  EXPECT_EQ(changes[0].attributes, 0u);
  EXPECT_EQ(changes[0].size, 0u);
  EXPECT_EQ(changes[0].lastWriteTime, 0);
  // The extension is derived from the path, not read from the report.
  EXPECT_EQ(changes[0].extension, ".txt");
  EXPECT_EQ(changes[1].extension, ".log");
  // A sound report leaves nothing in the log.
  EXPECT_TRUE(loaded.LogTexts().empty());
}

// A report of a list of changes (a part the headless mode lets go of) is the
// report of a store holding exactly them: repeats and all, no filter.
TEST(ReportFile, AListOfChangesWritesAsAStoreOfThemWould) {
  TempDir dir;
  Store kept;
  kept.removeDup = 0;  // the list keeps repeats; so must the store
  kept.Add(ChangeType::kCreated, "/w/a & b.txt");
  kept.Add(ChangeType::kModified, "/w/a & b.txt");
  kept.Add(ChangeType::kModified, "/w/a & b.txt");
  kept.Add(ChangeType::kRenameto, "/w/<c>\t\"d\"");
  // Four changes, two of them identical Modified ones, because removeDup is off.
  const std::vector<CFileChange> list = kept.Changes();
  const ReportSummary summary{"Part", 100, 160};
  ASSERT_TRUE(WriteReport(dir / "list.rpt", list, summary));
  ASSERT_TRUE(WriteReport(dir / "store.rpt", kept.pool, summary));
  // The report's own date and time are the writing's.
  const std::regex written("<Report(Date|Time) Value=\"[^\"]*\"/>");
  // Per-change dates and times come from the records, so they match in both files; only the
  // report's own stamp is removed before comparing.
  EXPECT_EQ(std::regex_replace(ReadFile(dir / "list.rpt"), written, ""),
            std::regex_replace(ReadFile(dir / "store.rpt"), written, ""));
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.LoadFile((dir / "list.rpt").c_str()), tinyxml2::XML_SUCCESS);
  // Repeats count toward TotalChanges.
  EXPECT_STREQ(Value(doc, "TotalChanges"), "4");
  // A list carries no filter, so the kind is written as 0.
  EXPECT_STREQ(Value(doc, "FilterType"), "0");
  EXPECT_EQ(FileChanges(doc).size(), 4u);
  // An empty list is a report of no changes.
  ASSERT_TRUE(
      WriteReport(dir / "empty.rpt", std::vector<CFileChange>{}, summary));
  ASSERT_EQ(doc.LoadFile((dir / "empty.rpt").c_str()), tinyxml2::XML_SUCCESS);
  EXPECT_STREQ(Value(doc, "TotalChanges"), "0");
  EXPECT_TRUE(FileChanges(doc).empty());
}

// Changes read from a report take size, attributes, owner and write time from the file system at
// load time. Their date and time are those of the loading, not the ones stored in the report.
TEST(ReportFile, LoadedChangesGetTodaysFactsAndTheLoadingTime) {
  TempDir dir;
  WriteFile(dir / "here.dat", "12345");
  const std::string report =
      "<?xml version=\"1.0\" ?><Document><FileChanges>"
      "<FileChange Date=\"1999/01/01\" Time=\"01:02:03\" Operation=\"3\" "
      "FilePath=\"" +
      dir / "here.dat" + "\"/></FileChanges></Document>";
  Store s;
  ASSERT_TRUE(LoadReportText(report.data(), report.size(), s.target));
  auto changes = s.Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].size, 5u);
  EXPECT_EQ(changes[0].attributes, 0x80u);
  EXPECT_NE(changes[0].owner, "Unknown");
  EXPECT_NE(changes[0].lastWriteTime, 0);
  // The date is today's local date; the stored 1999 date is dropped.
  EXPECT_EQ(changes[0].date, qw::engine::LocalDateText(
                                 static_cast<int64_t>(std::time(nullptr))));
  EXPECT_NE(changes[0].time, "01:02:03");
}

// The loader stops adding once the pool is full. With capacity 4, the first four changes in file
// order stay and the other six are dropped.
TEST(ReportFile, MoreChangesThanTheCapacityKeepsTheFirstOnes) {
  Store writer;
  for (int i = 0; i < 10; ++i)
    writer.Add(ChangeType::kCreated, "/w/f" + std::to_string(i));
  std::string text = ReportText(writer.pool, {"T", 0, 0});
  Store s;
  // Lowered after the pool is built; the load still keeps only four, so the pool sees the shared
  // value when it adds.
  s.capacity = 4;
  ASSERT_TRUE(LoadReportText(text.data(), text.size(), s.target));
  auto changes = s.Changes();
  ASSERT_EQ(changes.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(changes[i].path, "/w/f" + std::to_string(i));
}

// Each case starts with filter kind 1 (kExtension), value x and one change. The outcome therefore
// shows whether the load emptied the pool, replaced the filter and what it logged. Unparsable text
// or a missing Document fails with a single unreadable line; otherwise the load succeeds and keeps
// whatever is sound.
TEST(ReportFile, DefectiveReportsLoadWhatIsSoundAndSayWhatIsNot) {
  struct Case {
    const char* name;
    std::string text;
    bool loaded;
    int filterKind;  // expected; the store starts with 1 "x"
    std::vector<std::string> paths;
    std::vector<std::string> log;
  } cases[] = {
      {"not XML",
       "<Document><Summary>",
       false,
       1,
       {},
       {qw::config::kReportUnreadable}},
      {"empty", "", false, 1, {}, {qw::config::kReportUnreadable}},
      {"no Document",
       "<Report/>",
       false,
       1,
       {},
       {qw::config::kReportUnreadable}},
      {"no Summary",
       "<Document><FileChanges><FileChange Operation='1' "
       "FilePath='/a'/></FileChanges></Document>",
       true,
       1,
       {"/a"},
       {}},
      {"FilterType without Value",
       "<Document><Summary><FilterType/><Filter "
       "Value='z'/></Summary></Document>",
       true,
       1,
       {},
       {}},
      {"FilterType out of range",
       "<Document><Summary><FilterType Value='5'/><Filter "
       "Value='z'/></Summary></Document>",
       true,
       1,
       {},
       {}},
      {"FilterType without Filter",
       "<Document><Summary><FilterType Value=' 4x'/></Summary></Document>",
       true,
       4,
       {},
       {}},
      {"operations out of range or missing",
       "<Document><FileChanges>"
       "<FileChange Operation='0' FilePath='/zero'/>"
       "<FileChange Operation='6' FilePath='/six'/>"
       "<FileChange Operation='-1' FilePath='/neg'/>"
       "<FileChange FilePath='/none'/>"
       "<FileChange Operation='2' FilePath='/two'/>"
       "<FileChange Operation=' 5 and more'/>"
       "<Other Operation='1' FilePath='/other'/>"
       "</FileChanges></Document>",
       true,
       1,
       {"/two", ""},
       {qw::config::kReportBadOperation}},
  };
  // A FilterType is taken only when its Value reads as a kind in range. A missing Value or a 5
  // leaves kind 1, while ' 4x' reads as 4 despite the blank and trailing text. Operations 0, 6, -1
  // and a missing one are skipped, with a single log line for all of them. ' 5 and more' reads as
  // 5 and loads with an empty path, and elements other than FileChange are ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s;
    s.pool.SetFilter(FilterKind::kExtension, "x");
    s.Add(ChangeType::kCreated, "/before");
    EXPECT_EQ(LoadReportText(c.text.data(), c.text.size(), s.target), c.loaded);
    // The list is cleared exactly once, even when the load fails.
    EXPECT_EQ(s.listCleared, 1);
    EXPECT_EQ(qw::engine::ToInt(s.pool.FilterKind()), c.filterKind);
    std::vector<std::string> paths;
    for (const auto& change : s.Changes()) paths.push_back(change.path);
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(s.LogTexts(), c.log);
  }
}

// A path that is missing or names a folder fails to load. It still empties the pool and logs the
// unreadable line once.
TEST(ReportFile, AMissingOrUnreadableFileEmptiesTheStoreAndSaysSo) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  for (std::string path : {dir / "missing.rpt", dir / "folder"}) {
    Store s;
    s.Add(ChangeType::kCreated, "/before");
    EXPECT_FALSE(LoadReport(path, s.target));
    EXPECT_EQ(s.pool.Count(), 0u);
    EXPECT_EQ(s.LogTexts(),
              std::vector<std::string>{qw::config::kReportUnreadable});
  }
  Store s;
  // Writing into a folder that does not exist fails; WriteReport does not create folders.
  EXPECT_FALSE(WriteReport(dir / "missing/r.rpt", s.pool, {"T", 0, 0}));
}

}  // namespace
