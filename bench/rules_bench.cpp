// One change tested against ten rules, none of which fires.
#include <benchmark/benchmark.h>

#include "engine/message_log.h"
#include "rules/action.h"
#include "rules/action_results.h"
#include "rules/rule.h"

namespace {

using namespace qw;

// The check after the timing loop turns any result row or log entry into an error, so the timing
// stands only for runs where no rule fired.
void BM_InvokeTenRules(benchmark::State& state) {
  engine::CFileChange change(engine::ChangeType::kModified,
                             "/home/alice/projects/quellwatch/src/notes.txt",
                             0x20, 123456, "alice", ".txt", 1781395200,
                             1781398800, 1781402400);
  rules::CBeepAction beep("beep");
  rules::CCommandAction command("cmd", "cp ${FILEPATH} /backup", "", "");
  rules::CEmailAction mail("mail", "127.0.0.1", 25, "u", "p", "a@b.c", "d@e.f");
  const rules::RuleList rules = {
      {rules::kObjectFileName, rules::kOperatorMatch, R"(.*\.docx?)", &beep,
       "docs"},
      {rules::kObjectFileSize, rules::kOperatorMatch, R"(\d{9,})", &command,
       "big"},
      {rules::kObjectFileOwner, rules::kOperatorMatch, "root|admin", &beep,
       "admins"},
      {rules::kObjectModificationTime, rules::kOperatorMatch, R"(01/\d\d/2027)",
       &command, "january"},
      {rules::kObjectExtension, rules::kOperatorMatch, "(exe|dll|so)", &beep,
       "binaries"},
      {rules::kObjectFileName, rules::kOperatorEqualTo, "passwd", &command,
       "passwd"},
      {rules::kObjectFileSize, rules::kOperatorBiggerThan, "9", &beep, "size"},
      {rules::kObjectFileOwner, rules::kOperatorEqualTo, "bob", &mail, "bob"},
      {rules::kObjectCreationTime, rules::kOperatorLessThan, "01/01/2000",
       &mail, "old"},
      {rules::kObjectExtension, rules::kOperatorEqualTo, "log", &mail, "logs"},
  };
  engine::CMessageLog log;
  rules::ActionResults results;
  // The context carries the log and results that are checked once timing ends.
  rules::RuleContext context{log, results};
  for (auto _ : state) {
    // fired adds up the returns from InvokeRule and is passed to DoNotOptimize, so the calls
    // cannot be optimised away.
    int fired = 0;
    for (const rules::CRule& rule : rules)
      fired += rules::InvokeRule(rule, change, context);
    benchmark::DoNotOptimize(fired);
  }
  if (!results.Rows().empty() || log.Count())
    state.SkipWithError("a rule fired or logged");
}
BENCHMARK(BM_InvokeTenRules);

}  // namespace
