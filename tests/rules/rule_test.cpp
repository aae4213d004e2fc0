/*
 * Exercises InvokeRule: how each rule object is turned into text from a CFileChange and compared
 * by each operator, what is logged for bad codes and patterns, and which row each action leaves in
 * ActionResults. A fixture swaps the default beeper's sound player for a counter, so beep rules
 * fire silently and their beeps can be counted. Further tests cover the email body, passing the
 * path to a command, a cancelled evaluation, the editor's words and rows added from many threads.
 */
#include "rules/rule.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/beep.h"
#include "platform/cancellation.h"
#include "rules/command_line.h"
#include "rules/deadline_texts.h"
#include "rules/rule_text.h"
#include "support/temp_dir.h"

namespace qw::rules {
namespace {

using engine::CFileChange;
using test::ReadFile;
using test::TempDir;

// Seconds of a local calendar time.
int64_t Local(int year, int month, int day, int hour, int minute, int second) {
  // A tm_isdst of -1 lets mktime decide whether daylight saving applies, so the result is the
  // given wall-clock time in the current zone.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

// The three times fall at the first second, at midday and at the last second of one local day, so
// date comparisons must ignore the time of day. A size of 999 against "1000" exercises text order.
CFileChange Notes() {
  CFileChange change;
  change.type = engine::ChangeType::kModified;
  change.path = "/data/docs/notes.txt";
  change.size = 999;
  change.owner = "alice";
  change.extension = ".txt";
  change.creationTime = Local(2026, 12, 14, 0, 0, 1);
  change.lastAccessTime = Local(2026, 12, 14, 23, 59, 59);
  change.lastWriteTime = Local(2026, 12, 14, 12, 0, 0);
  return change;
}

// Every rule in these tests beeps through a counting sound player.
class RuleTest : public ::testing::Test {
 protected:
  // The installed player counts each beep and calls started right away, so beep actions complete
  // without real sound.
  void SetUp() override {
    platform::DefaultBeeper().SetSoundPlayer(
        [this](const platform::Beeper::StartedFn& started) {
          ++beeps;
          started(0);
        });
  }
  // Reset restores the default player, so tests outside the fixture, such as the BeepAction one,
  // reach the real sound system.
  void TearDown() override { platform::DefaultBeeper().Reset(); }

  // Keeps only the text of each log entry, so a test can compare the whole log in one expectation.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const auto& entry : log.Entries()) texts.push_back(entry.text);
    return texts;
  }

  engine::CMessageLog log;
  ActionResults results;
  RuleContext context{log, results};
  CBeepAction beep{"Beep it"};
  std::atomic<int> beeps{0};
};

// One table row holds the rule's object, operator code and value, a function that edits the
// Notes() baseline, and whether the rule should fire.
struct Case {
  const char* what;
  int32_t object;
  int32_t op;
  std::string value;
  void (*change)(CFileChange&);
  bool fires;
};

void Same(CFileChange&) {}

// Values compare as text, byte by byte. "999" is bigger than "1000" because '9' sorts after '1',
// and "10000" is less than "9". "alice" is less than "alicea" as a prefix, and 0xc3 sorts after
// 'z'. Dates are month first, so 12/14/2026 sorts after 01/01/2027. An empty extension is less
// than "\x01" but not less than "", and an empty pattern matches it.
const Case kCases[] = {
    // File name: the last component, matched whole and case-sensitively.
    {"name match whole", kObjectFileName, kOperatorMatch, R"(.*\.txt)", Same,
     true},
    {"name match part", kObjectFileName, kOperatorMatch, "txt", Same, false},
    {"name match case", kObjectFileName, kOperatorMatch, R"(.*\.txt)",
     [](CFileChange& c) { c.path = "/data/NOTES.TXT"; }, false},
    {"name equal", kObjectFileName, kOperatorEqualTo, "notes.txt", Same, true},
    {"name has no folder", kObjectFileName, kOperatorEqualTo, "docs/notes.txt",
     Same, false},
    {"name two dots", kObjectFileName, kOperatorEqualTo, "a.tar.gz",
     [](CFileChange& c) { c.path = "/x.d/a.tar.gz"; }, true},
    {"name dot file", kObjectFileName, kOperatorEqualTo, ".profile",
     [](CFileChange& c) { c.path = "/home/u/.profile"; }, true},
    {"name without folder", kObjectFileName, kOperatorEqualTo, "plain",
     [](CFileChange& c) { c.path = "plain"; }, true},
    {"name bytes", kObjectFileName, kOperatorEqualTo, "caf\xc3\xa9\xff",
     [](CFileChange& c) { c.path = "/d/caf\xc3\xa9\xff"; }, true},
    // File size: decimal text, compared as text.
    {"size 999 bigger than 1000", kObjectFileSize, kOperatorBiggerThan, "1000",
     Same, true},
    {"size 10000 bigger than 9", kObjectFileSize, kOperatorBiggerThan, "9",
     [](CFileChange& c) { c.size = 10000; }, false},
    {"size 10000 less than 9", kObjectFileSize, kOperatorLessThan, "9",
     [](CFileChange& c) { c.size = 10000; }, true},
    {"size 4 GiB", kObjectFileSize, kOperatorEqualTo, "4294967296",
     [](CFileChange& c) { c.size = 4294967296ULL; }, true},
    {"size largest", kObjectFileSize, kOperatorEqualTo, "18446744073709551615",
     [](CFileChange& c) { c.size = ~0ULL; }, true},
    {"size match", kObjectFileSize, kOperatorMatch, "[0-9]{3}", Same, true},
    {"size removed", kObjectFileSize, kOperatorEqualTo, "0",
     [](CFileChange& c) { c.size = 0; }, true},
    // Owner.
    {"owner equal", kObjectFileOwner, kOperatorEqualTo, "alice", Same, true},
    {"owner case", kObjectFileOwner, kOperatorEqualTo, "Alice", Same, false},
    {"owner less", kObjectFileOwner, kOperatorLessThan, "bob", Same, true},
    {"owner prefix sorts first", kObjectFileOwner, kOperatorLessThan, "alicea",
     Same, true},
    {"owner unknown", kObjectFileOwner, kOperatorMatch, "Unk.*",
     [](CFileChange& c) { c.owner = "Unknown"; }, true},
    // The three times: local dates "%m/%d/%Y", whatever the time of day.
    {"created", kObjectCreationTime, kOperatorEqualTo, "12/14/2026", Same,
     true},
    {"accessed", kObjectAccessTime, kOperatorEqualTo, "12/14/2026", Same, true},
    {"modified", kObjectModificationTime, kOperatorEqualTo, "12/14/2026", Same,
     true},
    {"modified match", kObjectModificationTime, kOperatorMatch,
     R"(12/\d\d/2026)", Same, true},
    {"month first: 12/14/2026 bigger than 01/01/2027", kObjectModificationTime,
     kOperatorBiggerThan, "01/01/2027", Same, true},
    {"month first: 01/01/2027 not bigger than 12/14/2026",
     kObjectModificationTime, kOperatorBiggerThan, "12/14/2026",
     [](CFileChange& c) { c.lastWriteTime = Local(2027, 1, 1, 10, 0, 0); },
     false},
    // Extension: without the dot.
    {"extension equal", kObjectExtension, kOperatorEqualTo, "txt", Same, true},
    {"extension dot", kObjectExtension, kOperatorEqualTo, ".txt", Same, false},
    {"no extension less", kObjectExtension, kOperatorLessThan, "a",
     [](CFileChange& c) { c.extension.clear(); }, true},
    {"no extension less than control byte", kObjectExtension, kOperatorLessThan,
     "\x01", [](CFileChange& c) { c.extension.clear(); }, true},
    {"no extension equal empty", kObjectExtension, kOperatorEqualTo, "",
     [](CFileChange& c) { c.extension.clear(); }, true},
    {"no extension not less than empty", kObjectExtension, kOperatorLessThan,
     "", [](CFileChange& c) { c.extension.clear(); }, false},
    {"empty match", kObjectExtension, kOperatorMatch, "",
     [](CFileChange& c) { c.extension.clear(); }, true},
    // Bytes above 0x7f sort after ASCII.
    {"high bytes bigger", kObjectFileOwner, kOperatorBiggerThan, "zzz",
     [](CFileChange& c) { c.owner = "\xc3\xa9"; }, true},
};

// Each case gets its own log and results, so the row count belongs to that case alone. A firing
// case leaves one "Succcess" row named after the beep action, a non-firing case leaves none, and
// neither writes a log line.
TEST_F(RuleTest, EveryObjectAndOperator) {
  for (const Case& c : kCases) {
    engine::CMessageLog caseLog;
    ActionResults caseResults;
    RuleContext caseContext{caseLog, caseResults};
    CFileChange change = Notes();
    c.change(change);
    CRule rule{c.object, c.op, c.value, &beep, "rule"};
    EXPECT_EQ(InvokeRule(rule, change, caseContext), c.fires) << c.what;
    auto rows = caseResults.Rows();
    ASSERT_EQ(rows.size(), c.fires ? 1u : 0u) << c.what;
    if (c.fires) {
      EXPECT_EQ(rows[0].name, "Beep it");
      EXPECT_EQ(rows[0].result, "Succcess");
    }
    EXPECT_EQ(caseLog.Count(), 0u) << c.what;
  }
}

// Zero times are the epoch shown in the local zone. At 00:00 UTC it is 19:00 of the day before in
// EST5 and 09:00 in JST-9, which gives the three dates. Three zones by three time objects give
// nine fired rules and nine beeps.
TEST_F(RuleTest, RemovedFileHasTheDateOfTheEpoch) {
  const char* saved = std::getenv("TZ");
  std::string savedTz = saved ? saved : "";
  struct Zone {
    const char* tz;
    const char* date;
  } zones[] = {
      {"UTC0", "01/01/1970"}, {"EST5", "12/31/1969"}, {"JST-9", "01/01/1970"}};
  CFileChange removed = Notes();
  removed.type = engine::ChangeType::kRemoved;
  removed.size = 0;
  removed.creationTime = removed.lastAccessTime = removed.lastWriteTime = 0;
  for (const Zone& zone : zones) {
    setenv("TZ", zone.tz, 1);
    // tzset makes the library reread TZ, so the next conversion uses the new zone.
    tzset();
    for (int32_t object :
         {kObjectCreationTime, kObjectAccessTime, kObjectModificationTime}) {
      EXPECT_EQ(ObjectText(object, removed), std::string(zone.date));
      CRule rule{object, kOperatorEqualTo, zone.date, &beep, "r"};
      EXPECT_TRUE(InvokeRule(rule, removed, context)) << zone.tz;
    }
  }
  // The checks in the loop do not abort the test, so this restore of the saved TZ runs even when
  // one of them fails.
  if (saved)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(ObjectText(kObjectFileSize, removed), std::string("0"));
  EXPECT_EQ(beeps.load(), 9);
}

// Valid objects are 0 to 6 and operators 0 to 3, as the editor word test shows. Each code outside
// those ranges gives one log line, no row and no beep. The log is cleared per case, so LogTexts
// holds only that case's line.
TEST_F(RuleTest, UnknownCodesAreLoggedAndDoNotFire) {
  struct Codes {
    int32_t object, op;
    const char* text;
  } cases[] = {{7, kOperatorEqualTo, "Rule Invoke:Unknown rule object."},
               {-1, kOperatorMatch, "Rule Invoke:Unknown rule object."},
               {kObjectFileName, 4, "Rule Invoke:Unknown rule Operator."},
               {kObjectFileSize, -2, "Rule Invoke:Unknown rule Operator."}};
  for (const Codes& c : cases) {
    log.Clear();
    CRule rule{c.object, c.op, "notes.txt", &beep, "r"};
    EXPECT_FALSE(InvokeRule(rule, Notes(), context));
    EXPECT_EQ(LogTexts(), std::vector<std::string>{c.text});
  }
  EXPECT_TRUE(results.Rows().empty());
  EXPECT_EQ(beeps.load(), 0);
}

TEST_F(RuleTest, TwoRulesOnOneBeepGiveTwoRowsWithOneTime) {
  // The evaluation time is taken per rule; retry if a second ticked between
  // the two.
  std::vector<ActionResult> rows;
  // Each attempt uses fresh results, so rows hold only that attempt's two rows. The beep count
  // grows by two per attempt, which is why it must be even.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ActionResults fresh;
    RuleContext ctx{log, fresh};
    beep.Name = "first";
    CRule a{kObjectExtension, kOperatorEqualTo, "txt", &beep, "a"};
    EXPECT_TRUE(InvokeRule(a, Notes(), ctx));
    beep.Name = "second";
    CRule b{kObjectFileName, kOperatorMatch, "notes\\..*", &beep, "b"};
    EXPECT_TRUE(InvokeRule(b, Notes(), ctx));
    rows = fresh.Rows();
    ASSERT_EQ(rows.size(), 2u);
    if (rows[0].time == rows[1].time) break;
  }
  EXPECT_EQ(rows[0].name, "first");
  EXPECT_EQ(rows[1].name, "second");
  EXPECT_EQ(rows[0].date, rows[1].date);
  EXPECT_EQ(rows[0].time, rows[1].time);
  EXPECT_EQ(beeps.load() % 2, 0);
  EXPECT_GE(beeps.load(), 2);
}

// The change's own date and time are set to other values to show that the row ignores them. The
// row must match the clock read just before or just after the call, since the second may tick in
// between.
TEST_F(RuleTest, RowsCarryTheEvaluationTimeNotTheChangeTime) {
  CFileChange change = Notes();
  change.date = "1999/01/01";
  change.time = "01:02:03";
  std::time_t before = std::time(nullptr);
  CRule rule{kObjectFileName, kOperatorMatch, ".*", &beep, "r"};
  ASSERT_TRUE(InvokeRule(rule, change, context));
  std::time_t after = std::time(nullptr);
  ActionResult row = results.Rows().at(0);
  EXPECT_TRUE(row.date == engine::LocalDateText(before) ||
              row.date == engine::LocalDateText(after));
  EXPECT_TRUE(row.time == engine::LocalTimeText(before) ||
              row.time == engine::LocalTimeText(after))
      << row.time;
  // Lengths of 8 and 10 characters pin the fixed width of the time and date texts.
  EXPECT_EQ(row.time.size(), 8u);
  EXPECT_EQ(row.date.size(), 10u);
}

// Type codes 1 to 5 map to the operation words, while 0 and 9 give an empty word. The body keeps
// the UTF-8 path bytes as they are, and its date and time equal the row's.
TEST_F(RuleTest, EmailNotificationText) {
  // Port 1 on loopback refuses: the mail fails and the row says so.
  CEmailAction mail("Mail", "127.0.0.1", 1, "user", "pw", "from@example.org",
                    "to@example.org");
  struct Kind {
    int32_t type;
    const char* word;
  } kinds[] = {{1, "Created"},  {2, "Removed"}, {3, "Modified"}, {4, "Renamed"},
               {5, "Renameto"}, {0, ""},        {9, ""}};
  for (const Kind& kind : kinds) {
    ActionResults rows;
    RuleContext ctx{log, rows};
    CFileChange change = Notes();
    change.type = engine::ChangeType{kind.type};
    change.path = "/data/a b/\xc3\xa9t\xc3\xa9.txt";
    CRule rule{kObjectExtension, kOperatorEqualTo, "txt", &mail, "r"};
    ASSERT_TRUE(InvokeRule(rule, change, ctx));
    ActionResult row = rows.Rows().at(0);
    EXPECT_EQ(row.name, "Mail");
    EXPECT_EQ(row.result, "Fail");
    EXPECT_EQ(mail.Subject, "Quellwatch email Notification");
    EXPECT_EQ(mail.Body,
              "Dear\n"
              "This is email notification from the Quellwatch.\n"
              "The blow event has occured:\n"
              "\tEvent Date:" +
                  row.date +
                  "\n"
                  "\tEvent Time:" +
                  row.time +
                  "\n"
                  "\tFile Path:/data/a b/\xc3\xa9t\xc3\xa9.txt\n"
                  "\tOperation:" +
                  kind.word + "\n");
  }
  // A failed mail logs nothing.
  EXPECT_EQ(log.Count(), 0u);
  // The action is prepared even when the rule does not fire.
  mail.Subject.clear();
  // Subject was cleared just before, so its return proves InvokeRule prepared the action although
  // the pdf rule does not fire.
  CRule miss{kObjectExtension, kOperatorEqualTo, "pdf", &mail, "r"};
  EXPECT_FALSE(InvokeRule(miss, Notes(), context));
  EXPECT_EQ(mail.Subject, "Quellwatch email Notification");
  EXPECT_NE(mail.Body.find("\tFile Path:/data/docs/notes.txt\n"),
            std::string::npos);
}

// Verify and Execute both fail against the refused port without writing to the log. Subject keeps
// "earlier", so neither call rewrites the stored texts.
TEST_F(RuleTest, EmailVerifySendsTestTextsAndLogsNothing) {
  CEmailAction mail("Mail", "127.0.0.1", 1, "user", "pw", "from@example.org",
                    "to@example.org");
  mail.Subject = "earlier";
  mail.Body = "earlier body";
  EXPECT_FALSE(mail.Verify(log));
  EXPECT_FALSE(mail.Execute(log, nullptr));
  EXPECT_EQ(mail.Subject, "earlier");
  EXPECT_EQ(log.Count(), 0u);
}

// The path holds a quote and $(...), and printf must write it back byte for byte, so it reached
// the command as one literal word. InvokeRule also leaves it in FilePath.
TEST_F(RuleTest, CommandRuleGetsThePathAndReportsTheExitCode) {
  TempDir dir;
  CCommandAction command(
      "Cmd", "printf %s ${FILEPATH} > " + QuoteForShell(dir / "out"), "", "");
  CFileChange change = Notes();
  change.path = dir / "it's $(here).txt";
  CRule rule{kObjectExtension, kOperatorEqualTo, "txt", &command, "r"};
  ASSERT_TRUE(InvokeRule(rule, change, context));
  EXPECT_EQ(ReadFile(dir / "out"), change.path);
  EXPECT_EQ(command.FilePath, change.path);

  // The second run exits with 1, so its row says "Fail" and one log line reports the failure. Rows
  // build up in the fixture's results in call order.
  command.Command = "exit 1";
  ASSERT_TRUE(InvokeRule(rule, change, context));
  auto rows = results.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].result, "Succcess");
  EXPECT_EQ(rows[1].result, "Fail");
  EXPECT_EQ(LogTexts(), std::vector<std::string>{
                            "CommandAction:Command execution failed!"});
}

// The name is 4000 "a" bytes with no "b" or "x", so the nested and alternating patterns must
// backtrack heavily. All four rules must finish within five seconds in total. The first log line
// is the invalid pattern, any further lines must say too complex, and only "a+" fires.
TEST_F(RuleTest, BadPatternsDoNotFireAndDoNotStopTheNextRule) {
  CFileChange change = Notes();
  change.path = "/d/" + std::string(4000, 'a');
  change.extension.clear();
  RuleList rules = {
      {kObjectFileName, kOperatorMatch, "([", &beep, "broken"},
      {kObjectFileName, kOperatorMatch, "(a*)*b", &beep, "catastrophic"},
      {kObjectFileName, kOperatorMatch, "(a|aa)+$x", &beep, "slow"},
      {kObjectFileName, kOperatorMatch, "a+", &beep, "fine"},
  };
  auto start = std::chrono::steady_clock::now();
  std::vector<bool> fired;
  for (const CRule& rule : rules)
    fired.push_back(InvokeRule(rule, change, context));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(fired, (std::vector<bool>{false, false, false, true}));
  auto texts = LogTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0],
            "Rule Invoke:Invalid regular expression! (rule \"broken\", "
            "value \"([\")");
  for (size_t i = 1; i < texts.size(); ++i)
    EXPECT_EQ(texts[i], "Rule Invoke:Regular expression too complex!");
  ASSERT_EQ(results.Rows().size(), 1u);
}

// Three passes over the two rules log each bad value once, two lines in total.
TEST_F(RuleTest, InvalidPatternIsReportedOncePerRuleUntilItChanges) {
  RuleList rules = {{kObjectFileName, kOperatorMatch, "*.txt", &beep, "a"},
                    {kObjectFileName, kOperatorMatch, "x)", &beep, "b"}};
  for (int i = 0; i < 3; ++i)
    for (const CRule& rule : rules)
      EXPECT_FALSE(InvokeRule(rule, Notes(), context));
  const std::string prefix = "Rule Invoke:Invalid regular expression! (rule ";
  EXPECT_EQ(LogTexts(),
            (std::vector<std::string>{prefix + "\"a\", value \"*.txt\")",
                                      prefix + "\"b\", value \"x)\")"}));

  // Edited: the new value is reported once more; a valid one fires.
  rules[0].Value = "[";
  rules[1].Value = ".*";
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(InvokeRule(rules[0], Notes(), context));
    EXPECT_TRUE(InvokeRule(rules[1], Notes(), context));
  }
  auto texts = LogTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2], prefix + "\"a\", value \"[\")");
}

TEST_F(RuleTest, RuleWithoutActionRunsNothing) {
  CRule rule{kObjectFileName, kOperatorMatch, ".*", nullptr, "orphan"};
  EXPECT_FALSE(InvokeRule(rule, Notes(), context));
  EXPECT_TRUE(results.Rows().empty());
  EXPECT_EQ(log.Count(), 0u);
}

// A loopback listener that never accepts: a connection made to it stays
// queued, so the test can tell whether there was one.
struct QuietListener {
  // The socket is made when the object is built. On any failure below, port stays 0, which the
  // test asserts against.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  QuietListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 in the address lets the system pick a free port, which getsockname then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 &&
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd, 4) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
  }
  ~QuietListener() {
    if (fd >= 0) close(fd);
  }
  // A zero timeout makes poll look once. A listening socket reads as ready while a connection
  // waits in its queue.
  bool WasConnected() const {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1;
  }
};

// Past the stop deadline a firing rule still gets its row; a command or a
// mail fails at once with one line that says why, a beep still sounds.
TEST_F(RuleTest, ACancelledEvaluationFailsCommandAndMailAtOnce) {
  // The cancellation is triggered before any rule runs, so every case starts past the deadline.
  // Each case resets beeps and uses its own log and results. After all cases, the missing "ran"
  // file and the empty queue show the command never ran and the mail never connected.
  TempDir dir;
  QuietListener listener;
  ASSERT_NE(listener.port, 0);
  CCommandAction command("Cmd", "touch " + QuoteForShell(dir / "ran"), "", "");
  CEmailAction mail("Mail", "127.0.0.1", listener.port, "user", "pw",
                    "from@example.org", "to@example.org");
  struct Case {
    CAction* action;
    const char* result;
    std::vector<std::string> texts;
    int beeps;
  } cases[] = {
      {&command, "Fail", {kCommandEndedAtDeadline}, 0},
      {&mail, "Fail", {kMailAbandonedAtDeadline}, 0},
      {&beep, "Succcess", {}, 1},
  };
  platform::Cancellation cancel;
  cancel.Cancel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action->Name);
    engine::CMessageLog caseLog;
    ActionResults caseResults;
    RuleContext stopped{caseLog, caseResults, &cancel};
    beeps = 0;
    CRule rule{kObjectExtension, kOperatorEqualTo, "txt", c.action, "r"};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(InvokeRule(rule, Notes(), stopped));
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(500));
    auto rows = caseResults.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, c.action->Name);
    EXPECT_EQ(rows[0].result, c.result);
    std::vector<std::string> texts;
    for (const auto& entry : caseLog.Entries()) texts.push_back(entry.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(beeps, c.beeps);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
  EXPECT_FALSE(listener.WasConnected());
}

// Each index past the known range, 7 or -1, gives an empty string.
TEST(RuleWords, EditorTextsAndKindWords) {
  const char* objects[] = {"File Name",        "File Size",
                           "File Owner",       "File Creation Time",
                           "File Access Time", "File Modification Time",
                           "File Extension"};
  for (int32_t i = 0; i < 7; ++i) EXPECT_STREQ(RuleObjectText(i), objects[i]);
  EXPECT_STREQ(RuleObjectText(7), "");
  const char* operators[] = {"Match", "Equal to", "Bigger than", "Less than"};
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_STREQ(RuleOperatorText(i), operators[i]);
  EXPECT_STREQ(RuleOperatorText(-1), "");
  EXPECT_STREQ(ActionKindWord(ActionKind::Email), "Email");
  EXPECT_STREQ(ActionKindWord(ActionKind::Beep), "Beep");
  EXPECT_STREQ(ActionKindWord(ActionKind::Command), "Command");
}

// Outside the fixture the default beeper keeps its real player. Both calls together must return
// true within two seconds and log nothing.
TEST(BeepAction, AnswersTrueQuicklyWithTheRealSoundSystem) {
  engine::CMessageLog log;
  CBeepAction beep("b");
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(beep.Execute(log, nullptr));
  EXPECT_TRUE(beep.Verify(log));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(log.Count(), 0u);
}

// 1 + 4 × 250 + 1 = 1002 rows. The listener counts only "Succcess" rows while it is set, so "a" is
// heard and the 1000 "Fail" rows are not. "z" comes after the listener is cleared, which leaves
// the count at 1.
TEST(ActionResults, RowsInOrderListenerAndManyThreads) {
  ActionResults results;
  std::atomic<int> heard{0};
  results.SetListener([&](const ActionResult& row) {
    if (row.result == "Succcess") ++heard;
  });
  EXPECT_TRUE(
      results.AddActionResult("a", "2026/12/14", "10:00:00", "Succcess"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i)
        results.AddActionResult("t", "d", "t", "Fail");
    });
  for (auto& thread : threads) thread.join();
  results.SetListener(nullptr);
  results.AddActionResult("z", "d", "t", "Succcess");
  auto rows = results.Rows();
  ASSERT_EQ(rows.size(), 1002u);
  EXPECT_EQ(rows.front().name, "a");
  EXPECT_EQ(rows.front().date, "2026/12/14");
  EXPECT_EQ(rows.front().time, "10:00:00");
  EXPECT_EQ(rows.back().name, "z");
  EXPECT_EQ(heard.load(), 1);
}

}  // namespace
}  // namespace qw::rules
