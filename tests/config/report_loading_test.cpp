// The report loader walks the text instead of building its tree: on every
// file it must do exactly what the whole-tree loader did (same files
// accepted and refused, same changes in the same order, same filter, same
// log lines), and it can report progress and be stopped between batches.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/report_file.h"
#include "engine/file_change.h"
#include "support/temp_dir.h"
#include "support/whole_tree_report.h"

namespace {

using qw::test::TempDir;

// Like a plain test store, but the target also gets a pointer to the capacity. Seeding is done in
// the constructor.
struct Store {
  qw::platform::Relaxed<int32_t> removeDup{1};
  qw::platform::Relaxed<int32_t> capacity{1000};
  qw::engine::CFileChangePool pool{removeDup, capacity};
  qw::engine::CChangeStatistics statistics;
  qw::engine::CMessageLog log;
  int listCleared = 0, treeRebuilt = 0;
  qw::config::ReportLoadTarget target{pool,
                                      statistics,
                                      log,
                                      [this] { ++listCleared; },
                                      [this] { ++treeRebuilt; },
                                      &capacity};

  // Each Walked or WholeTree call builds its own Store, so both loaders start from identical state
  // with the same capacity.
  explicit Store(int32_t cap = 1000) {
    capacity = cap;
    // What a load must empty, or leave as it was when it fails.
    pool.SetFilter(qw::engine::FilterKind::kExtension, "x");
    pool.Add(qw::engine::CFileChange(qw::engine::ChangeType::kCreated,
                                     "/before", 0, 0, "u", "", 0, 0, 0));
  }
};

// Everything a load leaves behind, dates and times of loading aside.
struct Outcome {
  bool loaded = false;
  qw::engine::FilterKind filterKind{};
  std::string filterValue;
  // One string per change in pool order, so order is part of the comparison.
  std::vector<std::string> changes;
  std::vector<std::string> log;
  int listCleared = 0, treeRebuilt = 0;

  // The defaulted comparison checks every member. A single differing field, change count or log
  // line fails the match.
  bool operator==(const Outcome&) const = default;
};

// Flattens each change into type|path|attributes|size|owner|extension|lastWriteTime. The change's
// own date and time are left out, since two loads a moment apart may differ there.
Outcome Result(const Store& s, bool loaded) {
  Outcome out;
  out.loaded = loaded;
  out.filterKind = s.pool.FilterKind();
  out.filterValue = s.pool.FilterValue();
  qw::engine::CFileChange c;
  for (size_t i = 0; s.pool.At(i, c); ++i)
    out.changes.push_back(std::to_string(qw::engine::ToInt(c.type)) + "|" +
                          c.path + "|" + std::to_string(c.attributes) + "|" +
                          std::to_string(c.size) + "|" + c.owner + "|" +
                          c.extension + "|" + std::to_string(c.lastWriteTime));
  for (const auto& e : s.log.Entries()) out.log.push_back(e.text);
  out.listCleared = s.listCleared;
  out.treeRebuilt = s.treeRebuilt;
  return out;
}

// Lets gtest print Outcomes in failure messages. It sits in the same namespace as Outcome, so
// lookup finds it.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "loaded=" << o.loaded << " filter=" << qw::engine::ToInt(o.filterKind)
     << ":" << o.filterValue << " changes=[";
  for (const auto& c : o.changes) os << c << "; ";
  os << "] log=[";
  for (const auto& l : o.log) os << l << "; ";
  return os << "]";
}

// Runs the text loader under test on a fresh Store.
Outcome Walked(const std::string& text, int32_t capacity = 1000) {
  Store s(capacity);
  bool loaded = qw::config::LoadReportText(text.data(), text.size(), s.target);
  return Result(s, loaded);
}

// Runs the whole-tree reference loader on a fresh Store with the same capacity.
Outcome WholeTree(const std::string& text, int32_t capacity = 1000) {
  Store s(capacity);
  bool loaded =
      qw::test::WholeTreeLoadReportText(text.data(), text.size(), s.target);
  return Result(s, loaded);
}

const std::string kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
// The Summary sets filter kind 2 with value 3, unlike the seeded kind and x. A report whose
// Summary was read therefore shows a changed filter.
const std::string kBody =
    "<Document>\n<ReportTilte Value=\"t\"/>\n<Summary>\n"
    "<FilterType Value=\"2\"/>\n<Filter Value=\"3\"/>\n</Summary>\n"
    "<FileChanges>\n";
// Its last twelve characters are exactly the closing Document tag and its newline, which the
// unclosed case cuts off.
const std::string kTail = "</FileChanges>\n</Document>\n";

// Without the declaration, for cases that put other nodes before it.
std::string Body(const std::string& changes) { return kBody + changes + kTail; }

std::string Report(const std::string& changes) {
  return kDeclaration + Body(changes);
}

// Wraps inner in depth distinct elements that close in reverse order; depth 2 gives
// <n0><n1>inner</n1></n0>.
std::string Nested(int depth, const std::string& inner) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<n" + std::to_string(i) + ">";
    close = "</n" + std::to_string(i) + ">" + close;
  }
  return open + inner + close;
}

struct Case {
  const char* name;
  std::string text;
  bool loaded;     // what the whole-tree loader answers
  size_t changes;  // how many changes it loads
};

// here names an existing file, so the first case mixes a change with live file facts and one whose
// file is missing.
std::vector<Case> NastyFiles(const std::string& here) {
  const std::string a = "<FileChange Operation='1' FilePath='/a'/>";
  // A FileChange with forty extra attributes x0 to x39, left open so cases can end it with /> or
  // append a duplicate x3.
  std::string manyAttributes = "<FileChange Operation='3' FilePath='/m'";
  for (int i = 0; i < 40; ++i)
    manyAttributes += " x" + std::to_string(i) + "='" + std::to_string(i) + "'";
  // Notable limits: 95 nested levels inside a FileChange load, but 96 are refused. A declaration
  // counts only at the very start, after blanks and one byte order mark. A NUL ends the text, but
  // a NUL first leaves nothing to load. An empty FileChanges ahead of another leaves the store
  // empty. Only the first top-level Document, and the first Summary and FileChanges in it, are
  // read.
  return {
      {"as written, a file that exists and one that does not",
       Report("<FileChange Date=\"2024/01/01\" Time=\"12:00:00\" "
              "Operation=\"3\" FilePath=\"" +
              here + "\"/>\n" + a + "\n"),
       true, 2},
      {"comments, also holding changes and markup",
       "<!-- <Document> -->" +
           Body("<!-- " + a + " -->" + a +
                "<!-- -- > <FileChange Operation='2' FilePath='/x'/> -->"
                "<FileChange Operation='2' FilePath='/b'/><!---->"),
       true, 2},
      {"CDATA and text between changes",
       Report("text <![CDATA[<FileChange Operation='1' FilePath='/c'/>]]>" + a +
              " more text &amp; &bogus; "),
       true, 1},
      {"entities and character references",
       Report("<FileChange Operation='&#49;' FilePath='/&amp;&lt;&gt;&quot;"
              "&apos;&#x41;&#66;&#x1F600;&#1114112;'/>"
              "<FileChange Operation=' &#x32;x' FilePath='&lt;&bogus;&#;z'/>"
              "<FileChange Operation='3' FilePath='&#65;&amp&#x;after'/>"
              "<FileChange Operation='4' FilePath='&#4294967361;&#x100000041;"
              "&#99999999999999999999;&#x4G;&#1a;&#X41;&#x1x2;&#1#2;&'/>"
              "<FileChange Operation='5' FilePath='a&#'/>"),
       true, 5},
      {"line ends in values",
       Report("<FileChange Operation='1' FilePath='a\r\nb\n\rc\rd\ne'/>"), true,
       1},
      {"quotes, blanks and markup inside values",
       Report("<FileChange\n\tOperation = \"2\"\tFilePath= '/q\"<>/>'  />"
              "<FileChange FilePath=\"/it's\" Operation='+5'></FileChange>"),
       true, 2},
      {"a second Document is not read", "<Document/>" + Body(a), true, 0},
      {"an element before the Document",
       "<Other><Document><FileChanges>" + a +
           "</FileChanges></Document></Other>" + Body(a),
       true, 1},
      {"changes nested where they do not belong",
       "<Document><Summary><FileChange Operation='1' FilePath='/s'/>"
       "</Summary><FileChanges><Group>" +
           a + "</Group><FileChange Operation='2' FilePath='/outer'>" +
           "<FileChange Operation='3' FilePath='/inner'/></FileChange>"
           "</FileChanges></Document>",
       true, 1},
      {"only the first FileChanges",
       "<Document><FileChanges>" + a +
           "</FileChanges><FileChanges><FileChange Operation='2' "
           "FilePath='/second'/></FileChanges></Document>",
       true, 1},
      {"an empty FileChanges empties the store",
       "<Document><FileChanges/><FileChanges>" + a +
           "</FileChanges></Document>",
       true, 0},
      {"no FileChanges keeps nothing but the filter",
       "<Document><Summary><FilterType Value='4'/><Filter "
       "Value='&lt;me&gt;'/></Summary></Document>",
       true, 0},
      {"the first FilterType counts even without a Value",
       "<Document><Summary><FilterType/><FilterType Value='2'/>"
       "<Filter Value='a'/><Filter Value='b'/></Summary></Document>",
       true, 0},
      {"the filter of the first Summary only",
       "<Document><Summary/><Summary><FilterType Value='2'/></Summary>"
       "</Document>",
       true, 0},
      {"a filter kind from a reference, a filter without Value",
       "<Document><Summary><FilterType Value=' &#52;z'/><Filter/>"
       "</Summary></Document>",
       true, 0},
      {"blanks and a byte order mark before the declaration",
       " \n\t\xEF\xBB\xBF" + Report(a) + " \n", true, 1},
      {"a second byte order mark is text",
       "\xEF\xBB\xBF \xEF\xBB\xBF" + Body(a), true, 1},
      {"a declaration after text", "\xEF\xBB\xBF \xEF\xBB\xBF" + Report(a),
       false, 0},
      {"several declarations, a DOCTYPE and text before the Document",
       "<?xml version='1.0'?><?other?><!DOCTYPE Document [<!ENTITY e 'x'>]>"
       " text " +
           Body(a),
       true, 1},
      {"an end tag at the top ends the document", Report(a) + "</x>garbage<<<&",
       true, 1},
      {"end tags with attributes or blanks, a blank after <",
       "< Document><FileChanges >< FileChange Operation='1' FilePath='/a'>"
       "</FileChange z='1'></FileChanges\n></Document >",
       true, 1},
      {"</name/> is an empty element",
       Report("</FileChange Operation='2' FilePath='/slash'/>"), true, 1},
      {"forty attributes", Report(manyAttributes + "/>"), true, 1},
      {"a NUL ends the text", Report(a) + std::string(1, '\0') + "<<garbage",
       true, 1},
      {"nesting as deep as the parser goes",
       Report("<FileChange Operation='1' FilePath='/deep'>" + Nested(95, "") +
              "</FileChange>"),
       true, 1},
      {"names of every kind",
       "<Document><FileChanges><a.b-c:d_e\xC3\xA9/><_x/><:y/>" + a +
           "</FileChanges></Document>",
       true, 1},
      // Not well-formed: nothing is loaded and the filter stays.
      {"empty", "", false, 0},
      {"blanks only", " \n\t ", false, 0},
      {"a byte order mark only", "\xEF\xBB\xBF  ", false, 0},
      {"a NUL first", std::string(1, '\0') + Report(a), false, 0},
      {"no Document", "<Report/>", false, 0},
      {"a Document that is not at the top",
       "<Other><Document><FileChanges>" + a +
           "</FileChanges></Document></Other>",
       false, 0},
      {"nesting one deeper than the parser goes",
       Report("<FileChange Operation='1' FilePath='/deep'>" + Nested(96, "") +
              "</FileChange>"),
       false, 0},
      {"unclosed", Report(a).substr(0, Report(a).size() - 12), false, 0},
      {"mismatched end tag", Report(a + "<x></y>"), false, 0},
      {"end tag with a blank after </", Report(a + "<x></ x>"), false, 0},
      {"text after the Document", Report(a) + "tail", false, 0},
      {"a lone < at the end", Report(a) + "<", false, 0},
      {"text ending in <", Report(a) + "x<", false, 0},
      {"a duplicate attribute",
       Report(a + "<FileChange Operation='1' Operation='2'/>"), false, 0},
      {"a duplicate among many attributes",
       Report(manyAttributes + " x3='again'/>"), false, 0},
      {"an attribute without quotes",
       Report("<FileChange Operation=1 FilePath='/u'/>"), false, 0},
      {"an attribute without value", Report("<FileChange Operation/>"), false,
       0},
      {"an unterminated attribute value", Report("<FileChange Operation='1/>"),
       false, 0},
      {"a declaration inside an element", Report("<?xml version='1.0'?>" + a),
       false, 0},
      {"a declaration after a comment",
       "<!-- c --><?xml version='1.0'?>" + Report(a), false, 0},
      {"a declaration after the Document", Report(a) + "<?xml?>", false, 0},
      {"an unterminated comment", Report(a + "<!-- open"), false, 0},
      {"an unterminated CDATA", Report(a + "<![CDATA[ open"), false, 0},
      {"an unterminated DOCTYPE", Report(a) + "<!DOCTYPE x", false, 0},
      {"a DOCTYPE ends at the first >", "<!DOCTYPE x" + Report(a), true, 1},
      {"/ > is no end", Report("<FileChange Operation='1' / >"), false, 0},
      {"a name starting with a digit", Report("<1a/>" + a), false, 0},
      {"an empty tag", Report("<>" + a), false, 0},
      {"a NUL inside a change",
       Report("<FileChange Operation='1" + std::string(1, '\0') + "'/>"), false,
       0},
      {"an end tag at the end of the text", "<Document></Document", false, 0},
      {"an open tag at the end of the text", "<Document>", false, 0},
      {"an attribute name at the end of the text", "<Document a", false, 0},
  };
}

TEST(ReportLoading, AgreesWithTheWholeTreeLoaderOnNastyFiles) {
  TempDir dir;
  qw::test::WriteFile(dir / "here.txt", "12345");
  for (const Case& c : NastyFiles(dir / "here.txt")) {
    SCOPED_TRACE(c.name);
    const Outcome reference = WholeTree(c.text);
    // The table says what the reference does, so that no case is vacuous.
    EXPECT_EQ(reference.loaded, c.loaded);
    EXPECT_EQ(reference.changes.size(), c.changes);
    EXPECT_EQ(Walked(c.text), reference);
    // And the same from a file.
    qw::test::WriteFile(dir / "r.rpt", c.text);
    // Fresh stores per loader, so neither sees the other's changes.
    Store walked, whole;
    bool w = qw::config::LoadReport(dir / "r.rpt", walked.target);
    bool r = qw::test::WholeTreeLoadReport(dir / "r.rpt", whole.target);
    EXPECT_EQ(Result(walked, w), Result(whole, r));
  }
}

// Three of twelve changes, at i = 1, 5 and 9, carry the unknown operation 9, leaving nine
// loadable. Capacities 8 and 9 sit either side of that count, while 0 and -5 try empty and
// negative limits.
TEST(ReportLoading, CapacityAndUnknownOperationsAsTheWholeTreeLoader) {
  std::string changes;
  for (int i = 0; i < 12; ++i) {
    const char* op = i % 4 == 1 ? "9" : "1";  // some skipped
    changes += "<FileChange Operation='" + std::string(op) + "' FilePath='/f" +
               std::to_string(i) + "'/>";
  }
  for (int32_t capacity : {0, 1, 3, 8, 9, 100, -5}) {
    SCOPED_TRACE(capacity);
    const std::string text = Report(changes);
    EXPECT_EQ(Walked(text, capacity), WholeTree(text, capacity));
  }
}

// A report of `count` changes of missing files, as the program writes it.
std::string WrittenReport(int count) {
  // Repeats are kept and the capacity is the largest int32, so all count changes reach the text.
  qw::platform::Relaxed<int32_t> removeDup{0};
  qw::platform::Relaxed<int32_t> capacity{2147483647};
  qw::engine::CFileChangePool pool{removeDup, capacity};
  // Types cycle through codes 1 to 5, and the facts are those a missing file gets, matching what a
  // load of these paths produces.
  for (int i = 0; i < count; ++i)
    pool.Add(qw::engine::CFileChange(qw::engine::ChangeType{1 + i % 5},
                                     "/gone/f" + std::to_string(i) + ".txt", 0,
                                     0, "Unknown", ".txt", 0, 0, 0));
  return qw::config::ReportText(pool, {"T", 0, 0});
}

// With 1000 changes in batches of 256, progress is called after 256, 512 and 768 changes; the last
// 232 finish the load without a call. done is a byte offset into the text, and total is its
// length.
TEST(ReportLoading, ProgressIsToldBetweenBatchesAndCanStopTheLoad) {
  const std::string text = WrittenReport(1000);
  struct Call {
    size_t done, total;
  };
  std::vector<Call> calls;
  Store s(100000);
  // Returning true lets the load go on.
  s.target.progress = [&](size_t done, size_t total) {
    calls.push_back({done, total});
    return true;
  };
  ASSERT_TRUE(qw::config::LoadReportText(text.data(), text.size(), s.target));
  EXPECT_EQ(s.pool.Count(), 1000u);
  // Between the batches of 256: after 256, 512 and 768 changes.
  ASSERT_EQ(calls.size(), 3u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].total, text.size());
    // No call follows the last batch, so done never reaches the length.
    EXPECT_LT(calls[i].done, text.size());
    if (i) {
      EXPECT_GT(calls[i].done, calls[i - 1].done);
    }
  }
  // The first call stands at the start of the 257th change.
  EXPECT_EQ(text.compare(calls[0].done, 12, "<FileChange "), 0);

  // Stopping at the second call keeps the first two batches.
  Store stopped(100000);
  int seen = 0;
  // The first call sees 1 and continues; the second sees 2 and stops the load.
  stopped.target.progress = [&](size_t, size_t) { return ++seen < 2; };
  // Stopping is not a failure: the load still returns true.
  EXPECT_TRUE(
      qw::config::LoadReportText(text.data(), text.size(), stopped.target));
  // Two full batches stay: 2 × 256 = 512 changes.
  EXPECT_EQ(stopped.pool.Count(), 512u);
  qw::engine::CFileChange last;
  ASSERT_TRUE(stopped.pool.At(511, last));
  EXPECT_EQ(last.path, "/gone/f511.txt");
  EXPECT_TRUE(stopped.log.Entries().empty());
}

// Progress is also due after kReportBatchBytes of text without a change, so the padding triggers a
// call after only one change. The callback's false then stops the load before /b.
TEST(ReportLoading, ProgressAlsoComesThroughLongStretchesWithoutChanges) {
  // Two changes with more than a batch of bytes between them.
  const std::string text =
      Report("<FileChange Operation='1' FilePath='/a'/>" +
             std::string(qw::config::kReportBatchBytes, ' ') +
             "<FileChange Operation='1' FilePath='/b'/>");
  Store s;
  int calls = 0;
  s.target.progress = [&](size_t, size_t) {
    ++calls;
    return false;
  };
  ASSERT_TRUE(qw::config::LoadReportText(text.data(), text.size(), s.target));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s.pool.Count(), 1u);
}

}  // namespace
