// Names of new reports and the retention of old ones.
#include "config/report_naming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using qw::config::IsInReportFolder;
using qw::config::ProposedReportName;
using qw::config::PruneReportFolder;
using qw::config::SaveReport;
using qw::test::ReadFile;
using qw::test::TempDir;
using qw::test::WriteFile;

// Fields come out in plain decimal, with the year as tm_year plus 1900 and the month as tm_mon
// plus 1. So tm_mon 11 gives 12, and 9:05:07 gives 9-5-7.
TEST(ReportNaming, ProposedNameHasNoLeadingZeros) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(ProposedReportName(&t), "Quellwatch Report-2026-12-14-9-5-7.rpt");
  // Resetting t leaves tm_mon at 0, which gives month 1.
  t = {};
  t.tm_year = 2027 - 1900;
  t.tm_mday = 1;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 0;
  EXPECT_EQ(ProposedReportName(&t), "Quellwatch Report-2027-1-1-23-59-0.rpt");
  // A null time gives 0 for each date field and -1 for hour, minute and second, each minus sign
  // following a dash.
  EXPECT_EQ(ProposedReportName(nullptr),
            "Quellwatch Report-0-0-0--1--1--1.rpt");
  // Without an argument the name begins with a year starting with 20.
  EXPECT_EQ(ProposedReportName().rfind("Quellwatch Report-20", 0), 0u);
}

// Choices 1 to 4 map to keeping 1000, 100, 10 or 3 reports. 0 and anything outside 1 to 4 give -1,
// meaning no limit.
TEST(ReportNaming, LimitsOfEveryChoice) {
  const std::pair<int32_t, int64_t> limits[] = {
      {0, -1}, {1, 1000}, {2, 100}, {3, 10}, {4, 3}, {5, -1}, {-1, -1}};
  for (auto [keep, limit] : limits)
    EXPECT_EQ(qw::config::ReportLimit(keep), limit) << keep;
}

// A plain, case-sensitive prefix test, so a sibling folder whose name extends the folder's counts
// as inside. An empty folder matches nothing.
TEST(ReportNaming, APathIsInsideWhenItBeginsWithTheFolder) {
  const std::string folder = "/home/u/Documents/Quellwatch";
  EXPECT_TRUE(IsInReportFolder(folder + "/r.rpt", folder));
  EXPECT_TRUE(IsInReportFolder(folder + "/sub/r.rpt", folder));
  EXPECT_TRUE(IsInReportFolder(folder + "2/r.rpt", folder));  // a sibling
  EXPECT_FALSE(IsInReportFolder("/home/u/Documents/quellwatch/r.rpt", folder));
  EXPECT_FALSE(IsInReportFolder("/home/u/r.rpt", folder));
  EXPECT_FALSE(IsInReportFolder("/home/u/Documents/Quell", folder));
  EXPECT_FALSE(IsInReportFolder("/r.rpt", ""));
}

// A report folder whose reports were created one after the other.
struct ReportFolder {
  TempDir dir;
  std::string folder = dir / "Quellwatch";
  qw::engine::CMessageLog log;
  qw::platform::Relaxed<int32_t> removeDup{1}, capacity{1000};
  qw::engine::CFileChangePool pool{removeDup, capacity};
  qw::config::AdvancedSettings settings;

  // Each file is written 15 ms after the last, so creation times differ and pruning can order
  // files by age rather than by name.
  explicit ReportFolder(const std::vector<std::string>& namesInCreationOrder) {
    std::filesystem::create_directory(folder);
    settings.ReportFolder = folder;
    settings.KeepReportFiles = 4;  // keep the last 3
    for (const auto& name : namesInCreationOrder) {
      WriteFile(folder + "/" + name, "old");
      // Creation times a clock tick apart.
      std::this_thread::sleep_for(15ms);
    }
  }
  // Sorted so comparisons do not depend on the directory listing order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // SaveReport prunes the report folder according to the settings and writes the report, logging
  // to the fixture's log.
  bool Save(const std::string& path) {
    return SaveReport(path, settings, pool, {"T", 0, 0}, log);
  }
};

std::vector<std::string> Reports(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("r" + std::to_string(i) + ".rpt");
  return names;
}

// Pruning counts the reports already present before the new one is written. Three old ones stay at
// the limit; a fourth makes the oldest go.
TEST(ReportNaming, KeepLast3DeletesTheOldestOnlyAboveTheLimit) {
  {
    ReportFolder f({"c.rpt", "a.rpt", "b.rpt"});
    ASSERT_TRUE(f.Save(f.folder + "/new.rpt"));
    EXPECT_EQ(f.Names(),
              (std::vector<std::string>{"a.rpt", "b.rpt", "c.rpt", "new.rpt"}));
  }
  {
    // Created first is "c.rpt", whatever the names say.
    ReportFolder f({"c.rpt", "a.rpt", "b.rpt", "d.rpt"});
    ASSERT_TRUE(f.Save(f.folder + "/new.rpt"));
    EXPECT_EQ(f.Names(),
              (std::vector<std::string>{"a.rpt", "b.rpt", "d.rpt", "new.rpt"}));
    // The second save removes a.rpt, which is now the oldest.
    ASSERT_TRUE(f.Save(f.folder + "/newer.rpt"));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"b.rpt", "d.rpt", "new.rpt",
                                                   "newer.rpt"}));
  }
  {
    // Ten left from a higher limit: each save swaps the oldest for the new.
    ReportFolder f(Reports(10));
    ASSERT_TRUE(f.Save(f.folder + "/new.rpt"));
    auto names = f.Names();
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "r0.rpt"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "new.rpt"), 1);
  }
}

// A report has the extension .rpt in any letter case; a.rpt.bak, notes.txt and the folder sub are
// ignored. PruneReportFolder returns the deleted path, or an empty string when nothing went.
TEST(ReportNaming, OnlyReportsCountAndAnyLetterCaseIsAReport) {
  ReportFolder f({"x.RPT", "notes.txt", "a.rpt.bak", "b.Rpt", "c.rpt"});
  std::filesystem::create_directory(f.folder + "/sub");
  EXPECT_EQ(PruneReportFolder(f.folder, 4, f.log), "");  // three reports
  WriteFile(f.folder + "/d.rpt", "");
  // d.rpt makes four reports, one over the limit of three, so the oldest, x.RPT, is deleted.
  EXPECT_EQ(PruneReportFolder(f.folder, 4, f.log), f.folder + "/x.RPT");
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"a.rpt.bak", "b.Rpt", "c.rpt",
                                                 "d.rpt", "notes.txt", "sub"}));
}

// A link named .rpt counts as a report and is deleted as one, but a folder named .rpt is neither
// counted nor deleted.
TEST(ReportNaming, OnlyFilesAndLinksAreDeletedAndCounted) {
  // Made first, so the oldest entry of all: a folder and a link to a file
  // outside the report folder.
  TempDir dir;
  ReportFolder f({});
  std::filesystem::create_directory(f.folder + "/old.rpt");
  std::this_thread::sleep_for(15ms);
  WriteFile(dir / "outside.rpt", "outside");
  std::filesystem::create_symlink(dir / "outside.rpt", f.folder + "/link.rpt");
  for (const auto& name : Reports(3)) {
    std::this_thread::sleep_for(15ms);
    WriteFile(f.folder + "/" + name, "old");
  }
  // The link goes first, never what it names.
  ASSERT_TRUE(f.Save(f.folder + "/new.rpt"));
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"new.rpt", "old.rpt", "r0.rpt",
                                                 "r1.rpt", "r2.rpt"}));
  EXPECT_EQ(ReadFile(dir / "outside.rpt"), "outside");
  // The folder stays and the reports keep to the limit of three plus the new.
  for (const std::string name : {"a.rpt", "b.rpt", "c.rpt"}) {
    std::this_thread::sleep_for(15ms);
    ASSERT_TRUE(f.Save(f.folder + "/" + name));
  }
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"a.rpt", "b.rpt", "c.rpt",
                                                 "new.rpt", "old.rpt"}));
  // Nor does the folder count as a report: three reports stay.
  ASSERT_TRUE(std::filesystem::remove(f.folder + "/new.rpt"));
  // a, b and c are three reports, within the limit, and the old.rpt folder does not tip them over.
  EXPECT_EQ(PruneReportFolder(f.folder, 4, f.log), "");
  EXPECT_EQ(f.Names().size(), 4u);
}

// A report saved outside the folder leaves it untouched. A report saved in a sibling whose name
// starts with the folder path, or in a subfolder, prunes the report folder.
TEST(ReportNaming, OutsideTheFolderNothingIsDeletedButASiblingCountsAsInside) {
  {
    ReportFolder f(Reports(5));
    std::filesystem::create_directory(f.dir / "elsewhere");
    ASSERT_TRUE(f.Save(f.dir / "elsewhere/new.rpt"));
    EXPECT_EQ(f.Names().size(), 5u);
    EXPECT_TRUE(std::filesystem::exists(f.dir / "elsewhere/new.rpt"));
  }
  {
    ReportFolder f(Reports(5));
    std::filesystem::create_directory(f.folder + "-old");
    ASSERT_TRUE(f.Save(f.folder + "-old/new.rpt"));
    // The report folder is pruned; the new report is in the sibling.
    EXPECT_EQ(f.Names().size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(f.folder + "/r0.rpt"));
  }
  {
    ReportFolder f(Reports(5));
    std::filesystem::create_directory(f.folder + "/sub");
    ASSERT_TRUE(f.Save(f.folder + "/sub/new.rpt"));
    EXPECT_FALSE(std::filesystem::exists(f.folder + "/r0.rpt"));
  }
}

// The oldest, r0, is deleted before the new report is written under its name. So r0 holds the new
// report and r1 is untouched.
TEST(ReportNaming, SavingOverTheOldestDeletesItAndWritesItAnew) {
  ReportFolder f(Reports(4));
  ASSERT_TRUE(f.Save(f.folder + "/r0.rpt"));
  EXPECT_EQ(f.Names(), Reports(4));
  EXPECT_NE(ReadFile(f.folder + "/r0.rpt").find("<Document>"),
            std::string::npos);
  EXPECT_EQ(ReadFile(f.folder + "/r1.rpt"), "old");
}

// Choice 0 keeps everything silently. 5, -1 and 100 are invalid: they delete nothing and log one
// line, yet the save still succeeds.
TEST(ReportNaming, KeepAllAndInvalidChoicesDeleteNothing) {
  for (int32_t keep : {0, 5, -1, 100}) {
    ReportFolder f(Reports(5));
    f.settings.KeepReportFiles = keep;
    ASSERT_TRUE(f.Save(f.folder + "/new.rpt"));
    EXPECT_EQ(f.Names().size(), 6u) << keep;
    std::vector<std::string> logged;
    for (auto& e : f.log.Entries()) logged.push_back(e.text);
    if (keep == 0)
      EXPECT_TRUE(logged.empty());
    else
      EXPECT_EQ(logged, std::vector<std::string>{
                            "OnFileSaveReport:m_nKeepReportFiles is invalid"});
  }
}

// A missing folder returns an empty string and logs nothing.
TEST(ReportNaming, AMissingReportFolderIsNoFault) {
  TempDir dir;
  qw::engine::CMessageLog log;
  EXPECT_EQ(PruneReportFolder(dir / "none", 4, log), "");
  EXPECT_EQ(log.Count(), 0u);
}

}  // namespace
