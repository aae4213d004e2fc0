// Nasty inputs to both loaders: a clear failure or a sound load, never a
// crash or a hang, and the program's objects stay usable afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "config/configuration_file.h"
#include "config/report_file.h"
#include "support/configuration_objects.h"
#include "support/temp_dir.h"

namespace {

using qw::test::ReadFile;
using qw::test::TempDir;
using qw::test::WriteFile;

// Configuration objects plus a report load target that fills the same pool and log; the target
// holds a pointer to settings.Advanced.KeppNumInMemory, so changing that setting later, as
// LargeFiles does, affects every later report load. statistics is declared before report because
// report is built with it.
struct Objects : qw::test::ConfigurationObjects {
  using ConfigurationObjects::ConfigurationObjects;
  qw::engine::CChangeStatistics statistics;
  qw::config::ReportLoadTarget report{
      pool, statistics, log, {}, {}, &settings.Advanced.KeppNumInMemory};

  bool LoadReport(const std::string& text) {
    return qw::config::LoadReportText(text.data(), text.size(), report);
  }
  // What was loaded saves, and the saved file loads to the same bytes.
  void ExpectUsable() {
    // Saving, loading that text and saving again must give identical bytes, showing that whatever
    // an earlier load left, failed or not, still round-trips; ASSERT_* here returns only from this
    // helper.
    std::string saved, again;
    ASSERT_TRUE(qw::config::ConfigurationText(target, saved));
    ASSERT_TRUE(Load(saved));
    ASSERT_TRUE(qw::config::ConfigurationText(target, again));
    EXPECT_EQ(saved, again);
  }
};

// Each element holds something awkward: an empty piece and a repeated folder in WatchDirs, an
// escaped ampersand, a mask with a leading space and a trailing letter, a plain email password, a
// tab written as a character reference, a password in the sealed form and a catch-all rule; loaded
// whole it gives two actions.
const char kConfig[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<Document>\n"
    "    <WatchDirs Value=\"/a;;/b &amp; c;/a\"/>\n"
    "    <MonitorMask Value=\" 9x\"/>\n"
    "    <Actions>\n"
    "        <Action Name=\"M\" Type=\"Email\" Port=\"25\" "
    "AccountPassword=\"plain\"/>\n"
    "        <Action Name=\"C\" Type=\"Command\" Command=\"ls &#x9;\" "
    "Password=\"qwprotected:v1:AAAA\"/>\n"
    "    </Actions>\n"
    "    <Rules>\n"
    "        <Rule Name=\"r\" Object=\"0\" Operator=\"0\" Value=\".*\" "
    "Action=\"C\"/>\n"
    "    </Rules>\n"
    "    <AdvancedSettings><KeppNumInMemory Value=\"100\"/>"
    "</AdvancedSettings>\n"
    "</Document>\n";

// A summary with a filter plus three changes, one of an unknown operation and one with a newline
// character reference in its path; loaded whole, it leaves two changes in the pool.
const char kReport[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<Document>\n"
    "    <Summary><FilterType Value=\"1\"/><Filter Value=\"txt\"/></Summary>\n"
    "    <FileChanges>\n"
    "        <FileChange Operation=\"1\" FilePath=\"/w/a.txt\"/>\n"
    "        <FileChange Operation=\"9\" FilePath=\"/w/b.txt\"/>\n"
    "        <FileChange Operation=\"5\" FilePath=\"/w/&#xA;c\"/>\n"
    "    </FileChanges>\n"
    "</Document>\n";

// The same objects serve every prefix length, so a failed load must also clear the actions and
// rules left by an earlier prefix that loaded.
TEST(BadInput, EveryTruncationLoadsOrFailsCleanly) {
  TempDir dir;
  Objects o(dir / "key");
  const std::string config = kConfig, report = kReport;
  // n runs up to size inclusive, so the empty text and the full text are both tried.
  for (size_t n = 0; n <= config.size(); ++n) {
    if (!o.Load(config.substr(0, n))) {
      EXPECT_TRUE(o.actions.empty());
      EXPECT_TRUE(o.rules.empty());
    }
  }
  EXPECT_TRUE(o.Load(config));
  EXPECT_EQ(o.actions.size(), 2u);
  o.ExpectUsable();
  for (size_t n = 0; n <= report.size(); ++n) {
    // A failed report load must leave the pool empty even after an earlier prefix filled it.
    if (!o.LoadReport(report.substr(0, n))) {
      EXPECT_EQ(o.pool.Count(), 0u);
    }
  }
  EXPECT_TRUE(o.LoadReport(report));
  EXPECT_EQ(o.pool.Count(), 2u);
}

TEST(BadInput, RandomBytesAndMutationsNeverHurt) {
  TempDir dir;
  Objects o(dir / "key");
  // A fixed seed makes every round repeat exactly, so a failure can be reproduced.
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Odd rounds use up to 2048 random bytes; even rounds change 1 to 5 bytes of a valid file, the
    // configuration when round % 4 is 2 and the report when it is 0. Positions may repeat, so
    // fewer bytes may differ.
    if (round % 2) {
      std::uniform_int_distribution<size_t> length(0, 2048);
      text.resize(length(random));
      for (char& c : text) c = static_cast<char>(byte(random));
    } else {
      // A valid file with a few bytes changed.
      text = round % 4 ? kConfig : kReport;
      std::uniform_int_distribution<size_t> at(0, text.size() - 1);
      for (int k = 0; k < 1 + round % 5; ++k)
        text[at(random)] = static_cast<char>(byte(random));
    }
    // Every text goes to both loaders whatever it was made from, and the results are ignored: only
    // a crash, a hang or unusable objects fail this case.
    o.Load(text);
    o.LoadReport(text);
  }
  // Checked once after all 3000 rounds, on the objects every round has loaded into.
  o.ExpectUsable();
}

TEST(BadInput, NotWellFormedAndStrangeDocuments) {
  TempDir dir;
  const std::string deep =
      "<Document>" + std::string(200000, 'x') + "</Document>";
  // nested opens 100000 a elements inside Actions and never closes them.
  std::string nested = "<Document><Actions>";
  for (int i = 0; i < 100000; ++i) nested += "<a>";
  // configLoads is what the configuration loader must return; the report loader's result is not
  // checked. Among the cases, a UTF-8 byte order mark is accepted while a UTF-16 one is refused, a
  // CDATA section that spells Actions is text and not an element, and a Document below the top is
  // not found.
  struct Case {
    std::string text;
    bool configLoads;
  } cases[] = {
      {"<Document><Actions></Document>", false},
      {"<Document><Action Name=x Type='Beep'/></Document>", false},
      {"<Document><Action Name='a' Name='b'/></Document>", false},
      {"<Document", false},
      {"<Document><!-- never closed", false},
      // Unknown entities stay as they are written; none is ever expanded.
      {"<Document><WatchDirs Value='&foo;'/></Document>", true},
      {"<Document><WatchDirs Value='&#xFFFFFFFF;'/></Document>", true},
      {"<Document><WatchDirs "
       "Value='&#x110000;&#0;&#xD800;&#;&#x;'/></Document>",
       true},
      {"<!DOCTYPE d [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]>"
       "<Document><WatchDirs Value='&b;'/></Document>",
       true},
      {"\xEF\xBB\xBF<Document><MonitorMask Value='3'/></Document>", true},
      {std::string("\xFF\xFE<\0D\0o\0c\0>\0", 12), false},
      {"<Document><![CDATA[<Actions>]]><Actions><Action Type='Beep'/>"
       "</Actions></Document>",
       true},
      {"<Document Value='x'><WatchDirs>text<Value/></WatchDirs></Document>",
       true},
      {deep, true},
      {nested, false},  // deeper than the parser goes
      {"<a><b><Document><Actions><Action Type='Beep'/></Actions></Document>"
       "</b></a>",
       false},  // "Document" must be at the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    // Each case gets fresh objects so one case's load cannot hide another's.
    Objects o(dir / "key");
    // Both loaders together must finish within 5 seconds, the bound that catches a loader stuck on
    // entity expansion or deep nesting.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(o.Load(c.text), c.configLoads);
    o.LoadReport(c.text);
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::seconds(5));
    // Even after a refused load the objects must still save and reload to the same bytes.
    o.ExpectUsable();
  }
}

TEST(BadInput, LargeFiles) {
  TempDir dir;
  Objects o(dir / "key");
  // A configuration this large is refused before it is read (a sparse
  // file: nothing needs to be written to show it).
  {
    std::ofstream out(dir / "big.cfg", std::ios::binary);
    out << "<Document><WatchDirs Value=\"";
  }
  // Only the start of a WatchDirs element was written; resize_file extends the file with zero
  // bytes to 100u << 20, 104857600 bytes.
  std::filesystem::resize_file(dir / "big.cfg", 100u << 20);
  // An action present beforehand lets the next checks show that the refused load still empties the
  // list.
  o.actions.push_back(std::make_unique<qw::rules::CBeepAction>("old"));
  EXPECT_FALSE(qw::config::LoadConfiguration(dir / "big.cfg", o.target));
  EXPECT_TRUE(o.actions.empty());
  // The refusal is the last log entry, kConfigurationUnreadable.
  EXPECT_EQ(o.log.Entries().back().text, qw::config::kConfigurationUnreadable);

  // A report larger than the limit is refused before it is read (sparse
  // too) ...
  {
    std::ofstream out(dir / "big.rpt", std::ios::binary);
    out << "<Document><FileChanges><FileChange Operation='1' FilePath='/a'/>";
  }
  // One byte over kMaxReportSize is enough to be refused.
  std::filesystem::resize_file(dir / "big.rpt", qw::config::kMaxReportSize + 1);
  // The report target reads this limit through its pointer, so it applies to the loads below.
  o.settings.Advanced.KeppNumInMemory = 1000;
  // Putting /before in the pool first shows that the refused file load empties it.
  o.LoadReport(
      "<Document><FileChanges><FileChange Operation='1' "
      "FilePath='/before'/></FileChanges></Document>");
  EXPECT_FALSE(qw::config::LoadReport(dir / "big.rpt", o.report));
  EXPECT_EQ(o.pool.Count(), 0u);
  EXPECT_EQ(o.log.Entries().back().text, qw::config::kReportUnreadable);
  // ... while one of 100 MB is read: a path of 50 MB, a long comment and a
  // few changes.
  std::string report = "<Document><!--";
  // 50 << 20 is 52428800: a comment of that many spaces, then a path of that many p characters,
  // give a text over 100 MiB passed straight to LoadReportText.
  report.append(50u << 20, ' ');
  report += "--><FileChanges><FileChange Operation='2' FilePath='/gone/";
  report.append(50u << 20, 'p');
  report +=
      "'/><FileChange Operation='1' FilePath='/gone/b'/>"
      "</FileChanges></Document>";
  EXPECT_TRUE(o.LoadReport(report));
  ASSERT_EQ(o.pool.Count(), 2u);
  qw::engine::CFileChange change;
  ASSERT_TRUE(o.pool.At(0, change));
  // The path is "/gone/" plus 52428800 p's, 6 + 52428800 = 52428806 bytes, kept whole.
  EXPECT_EQ(change.path.size(), (50u << 20) + 6);
  // The FileChange has no Owner attribute, and the owner reads Unknown.
  EXPECT_EQ(change.owner, "Unknown");
}

TEST(BadInput, ManyFoldersAreCapped) {
  TempDir dir;
  Objects o(dir / "key");
  std::string dirs;
  // Every folder is followed by ';', kMaxWatchedFolders + 10 distinct folders /f0, /f1 and so on.
  for (size_t i = 0; i < qw::config::kMaxWatchedFolders + 10; ++i)
    dirs += "/f" + std::to_string(i) + ";";
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(o.Load("<Document><WatchDirs Value='" + dirs + "'/></Document>"));
  // The load must stay fast even with more folders than the cap.
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(5));
  EXPECT_EQ(o.watcher.Count(), qw::config::kMaxWatchedFolders);
  // Every folder stays in the text, so that a save loses none of them.
  dirs.pop_back();
  // The trailing ';' is dropped because the loader stores the pieces joined without one; every
  // folder, watched or not, stays in the text.
  EXPECT_EQ(o.settings.WatchDirs, dirs);
  // The overflow is logged once, not once per folder left out.
  EXPECT_EQ(o.log.Count(), 1u);
}

}  // namespace
