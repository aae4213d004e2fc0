// The one parser of the program's command line, and the lines the headless
// face prints.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/headless_output.h"

namespace qw::app {
namespace {

// One accepted command line and the face that ParseCommandLine must choose for it.
struct Accepted {
  std::vector<std::string> args;
  Face face;
};

TEST(CommandLine, EachFaceTakesItsOwnOptions) {
  // Window options may repeat and mix the --watch forms. An option of a face may come before that
  // face's own flag, as --config does before --headless. --help or -h wins over --headless.
  const Accepted cases[] = {
      {{}, Face::Window},
      {{"--watch", "/a", "--start", "--watch=/b"}, Face::Window},
      {{"--headless"}, Face::Headless},
      {{"--config", "c.cfg", "--headless", "--watch", "/a", "--report", "r",
        "--duration", "1.5", "--stop-timeout", "0", "--format", "json"},
       Face::Headless},
      {{"--check-for-updates"}, Face::UpdateCheck},
      {{"--check-for-updates", "--yes"}, Face::UpdateCheck},
      {{"--help"}, Face::Help},
      {{"--headless", "-h"}, Face::Help},
      {{"--version"}, Face::Version},
  };
  for (const Accepted& c : cases) {
    CommandLine line;
    std::string error;
    // The parser's reason is printed when a case is refused, so the failing case can be seen.
    ASSERT_TRUE(ParseCommandLine(c.args, line, error)) << error;
    EXPECT_EQ(line.face, c.face);
  }
  CommandLine line;
  std::string error;
  ASSERT_TRUE(
      ParseCommandLine({"--config", "c.cfg", "--headless", "--watch", "/a",
                        "--report", "r", "--duration", "1.5", "--stop-timeout",
                        "0", "--format", "json", "--watch", "/b"},
                       line, error));
  EXPECT_EQ(line.headless.configFile, "c.cfg");
  // Each --watch adds one folder, in the order given; a later one does not replace an earlier one.
  EXPECT_EQ(line.headless.watchFolders, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(line.headless.reportFile, "r");
  EXPECT_EQ(line.headless.durationSeconds, 1.5);
  EXPECT_EQ(line.headless.stopTimeoutSeconds, 0);
  EXPECT_EQ(line.headless.format, OutputFormat::Json);
  // `line` still holds the parse above, so these checks also show that a new parse resets every
  // field. The config file given before is gone, and the stop timeout and the format fall back to
  // their defaults.
  ASSERT_TRUE(ParseCommandLine({"--headless"}, line, error));
  EXPECT_EQ(line.headless.stopTimeoutSeconds, kDefaultStopTimeoutSeconds);
  EXPECT_EQ(line.headless.format, OutputFormat::Text);
  EXPECT_FALSE(line.headless.configFile);
  ASSERT_TRUE(ParseCommandLine({"--watch", "/a", "--start"}, line, error));
  EXPECT_EQ(line.window.watchFolders, (std::vector<std::string>{"/a"}));
  EXPECT_TRUE(line.window.start);
}

TEST(CommandLine, AnythingElseIsRefusedWithAReason) {
  // Unknown options, a stray word, an option without its value, and numbers that fail to parse or
  // are negative are refused. So are a second --config and options given to the wrong face:
  // --start or --yes with --headless, --watch or --headless with --check-for-updates, and --config
  // without --headless.
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"},
      {"--headless", "--frobnicate"},
      {"stray"},
      {"--watch"},
      {"--headless", "--duration", "soon"},
      {"--headless", "--duration", "-1"},
      {"--headless", "--stop-timeout", "-3"},
      {"--headless", "--format", "xml"},
      {"--headless", "--config", "a", "--config", "b"},
      {"--headless", "--start"},
      {"--headless", "--yes"},
      {"--config", "a.cfg"},
      {"--check-for-updates", "--watch", "/a"},
      {"--check-for-updates", "--headless"},
  };
  for (const auto& args : cases) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, line, error)) << args[0];
    EXPECT_FALSE(error.empty());
    // Every reason is non-empty and fits on a single line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(CommandLine, UsageNamesEveryOption) {
  const std::string usage = UsageText();
  for (const char* option :
       {"--watch", "--start", "--headless", "--config", "--report",
        "--duration", "--stop-timeout", "--format", "--check-for-updates",
        "--yes", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// An input with its expected escaping in the text format and as a JSON string literal.
struct Escaped {
  std::string raw, text, json;
};

TEST(HeadlessOutput, ControlBytesAndBrokenUtf8AreEscapedReversibly) {
  const Escaped cases[] = {
      {"plain/ä/€/😀", "plain/ä/€/😀", "\"plain/ä/€/😀\""},
      {"a\tb\nc\rd\\e\"f", "a\\tb\\nc\\rd\\\\e\"f",
       "\"a\\tb\\nc\\rd\\\\e\\\"f\""},
      {"\x1b[31mred\x7f\x01", "\\x1b[31mred\\x7f\\x01",
       "\"\\u001b[31mred\\u007f\\u0001\""},
      // C1 controls: raw (not UTF-8) and encoded as UTF-8.
      {"\x9b"
       "2J\xc2\x9b",
       "\\x9b2J\\xc2\\x9b", "\"\\udc9b2J\\u009b\""},
      // Latin-1, overlong, surrogate, cut-short and out-of-range bytes.
      {"caf\xe9", "caf\\xe9", "\"caf\\udce9\""},
      {"\xc0\xaf", "\\xc0\\xaf", "\"\\udcc0\\udcaf\""},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\udced\\udca0\\udc80\""},
      {"\xe2\x82", "\\xe2\\x82", "\"\\udce2\\udc82\""},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",
       "\"\\udcf4\\udc90\\udc80\\udc80\""},
      {std::string("a\0b", 3), "a\\x00b", "\"a\\u0000b\""},
  };
  for (const Escaped& c : cases) {
    EXPECT_EQ(EscapeField(c.raw), c.text);
    EXPECT_EQ(JsonString(c.raw), c.json);
  }
}

TEST(HeadlessOutput, LinesInBothFormats) {
  // 0x20 appears as attributes 32 in JSON, 12 as the size, and 100, 200 and 300 as the three
  // times; the text line drops the attributes and times. The tab inside the path is escaped as \t,
  // so the tab-separated fields of the text line stay apart.
  engine::CFileChange change(engine::ChangeType::kCreated, "/w/a\tb.txt", 0x20,
                             12, "alice", ".txt", 100, 200, 300);
  change.date = "2026/12/15";
  change.time = "09:05:07";
  EXPECT_EQ(ChangeLine(change, OutputFormat::Text),
            "2026/12/15\t09:05:07\tCreated\t/w/a\\tb.txt\talice\t12");
  EXPECT_EQ(ChangeLine(change, OutputFormat::Json),
            "{\"type\":\"change\",\"date\":\"2026/12/15\",\"time\":"
            "\"09:05:07\",\"operation\":\"Created\",\"path\":\"/w/a\\tb.txt\","
            "\"owner\":\"alice\",\"size\":12,\"attributes\":32,"
            "\"creationTime\":100,\"lastAccessTime\":200,"
            "\"lastWriteTime\":300}");
  // Fields in order: name, date, time, result. The newline in the name is escaped in both formats.
  rules::ActionResult row{"mail\n", "2026/12/15", "09:05:08", "Fail"};
  EXPECT_EQ(ActionLine(row, OutputFormat::Text),
            "Action\tmail\\n\t2026/12/15\t09:05:08\tFail");
  EXPECT_EQ(ActionLine(row, OutputFormat::Json),
            "{\"type\":\"action\",\"name\":\"mail\\n\",\"date\":"
            "\"2026/12/15\",\"time\":\"09:05:08\",\"result\":\"Fail\"}");
  engine::CLogEntry entry{engine::CLogEntry::Error, "Quellwatch:\x1b!"};
  EXPECT_EQ(LogLine(entry, OutputFormat::Text), "Error\tQuellwatch:\\x1b!");
  EXPECT_EQ(LogLine(entry, OutputFormat::Json),
            "{\"type\":\"log\",\"level\":\"error\",\"text\":"
            "\"Quellwatch:\\u001b!\"}");
}

}  // namespace
}  // namespace qw::app
