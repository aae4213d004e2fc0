/*
 * Checks that BuildCommandLine puts a file path into a command as one single-quoted shell word. It
 * then runs CCommandAction with hostile names, under the action's own shell and under bash, to
 * show the name arrives as literal text and runs nothing. The table cases fix the substitution
 * rules, and the parameterized cases check the bytes printf writes and that no marker file
 * appears.
 */
#include "rules/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/message_log.h"
#include "platform/process.h"
#include "rules/action.h"
#include "support/temp_dir.h"

namespace qw::rules {
namespace {

using test::ReadFile;
using test::TempDir;

// Only the exact upper-case "${FILEPATH}" is replaced, at every occurrence, and the inserted text
// is not scanned again, so a path reading "${FILEPATH}" stays quoted as it is. An embedded quote
// becomes '\'' and a backslash is written outside the quotes as \\, so a\b turns into 'a'\\'b'. An
// empty path gives '', and a newline stays inside the quotes.
TEST(BuildCommandLine, ReplacesThePlaceholderWithOneQuotedWord) {
  struct Case {
    std::string command, filePath, line;
  } cases[] = {
      {"notepad ${FILEPATH}", "/a b/c.txt", "notepad '/a b/c.txt'"},
      {"cp ${FILEPATH} ${FILEPATH}.bak", "/x", "cp '/x' '/x'.bak"},
      {"${FILEPATH}${FILEPATH}", "a", "'a''a'"},
      {"echo ${filepath} ${FilePath}", "/x", "echo ${filepath} ${FilePath}"},
      {"echo ${FILEPATH", "/x", "echo ${FILEPATH"},
      {"echo ${FILEPATH}", "${FILEPATH}", "echo '${FILEPATH}'"},
      {"echo ${${FILEPATH}}", "/x", "echo ${'/x'}"},
      {"ls -l /tmp", "/x", "ls -l /tmp"},
      {"", "/x", ""},
      {"echo ${FILEPATH}", "", "echo ''"},
      {"rm ${FILEPATH}", "x'; touch /tmp/pwned; '",
       "rm 'x'\\''; touch /tmp/pwned; '\\'''"},
      {"rm ${FILEPATH}", "a\\b", "rm 'a'\\\\'b'"},
      {"rm ${FILEPATH}", "$(id) `id` $HOME", "rm '$(id) `id` $HOME'"},
      {"rm ${FILEPATH}", "two\nlines", "rm 'two\nlines'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildCommandLine(c.command, c.filePath), c.line)
        << c.command << " / " << c.filePath;
}

// Hostile file names reach the command as one literal word, whichever
// shell reads the line, and nothing in them runs.
class HostileNameTest : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileNameTest, ReachesTheCommandUnchanged) {
  TempDir dir;
  std::string marker = dir / "pwned";
  std::string name = GetParam();
  // The name may refer to the marker file of this test.
  for (size_t at; (at = name.find("MARK")) != std::string::npos;)
    name.replace(at, 4, marker);

  engine::CMessageLog log;
  CCommandAction action("hostile", "", "", "");
  action.FilePath = name;
  // The empty entry leaves the line to the action's own shell. The bash entry wraps the already
  // built line in a second quoted word, so bash parses exactly that line.
  for (const char* shell : {"", "bash -c "}) {
    for (const char* prefix : {"", "$"}) {
      std::string out = dir / "out";
      std::string command = std::string("printf %s ") + prefix +
                            "${FILEPATH} > " + QuoteForShell(out);
      action.Command = command;
      if (*shell) {
        // The same line read by bash, which knows $'...' escapes.
        action.Command = "exec " + std::string(shell) +
                         QuoteForShell(BuildCommandLine(command, name));
      }
      ASSERT_TRUE(action.Execute(log, nullptr)) << action.Command;
      // bash reads $'...' as one quoted word without the "$"; dash keeps it.
      std::string expected = (*shell && *prefix) ? name : prefix + name;
      EXPECT_EQ(ReadFile(out), expected) << shell << prefix;
      EXPECT_FALSE(std::filesystem::exists(marker)) << shell << prefix;
    }
  }
  EXPECT_EQ(log.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    ::testing::Values("x'; touch MARK; '", "$(touch MARK)", "`touch MARK`",
                      "a\nb; touch MARK", "a b  c\tz", "\\'; touch MARK; #",
                      "\"; touch MARK; \"", "*", "${IFS}$HOME", "-n", "", "\\",
                      "'", "''\\''", "a;touch MARK|touch MARK&"));

// Verify runs the command with TestCmd.tmp in place of the placeholder, as the expected file text
// shows.
TEST(CommandAction, EditorMadeActionRunsWithTestFileName) {
  TempDir dir;
  engine::CMessageLog log;
  // The password is ignored without a user.
  CCommandAction action("verify",
                        "printf %s ${FILEPATH} > " + QuoteForShell(dir / "out"),
                        "", "secret");
  EXPECT_TRUE(action.Verify(log));
  EXPECT_EQ(ReadFile(dir / "out"), "TestCmd.tmp");
  EXPECT_EQ(log.Count(), 0u);
}

}  // namespace
}  // namespace qw::rules
