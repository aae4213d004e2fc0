#include "rules/rule.h"

#include <boost/regex.hpp>
#include <ctime>
#include <exception>

#include "rules/rule_text.h"

namespace qw::rules {

namespace {

constexpr char kUnknownObject[] = "Rule Invoke:Unknown rule object.";
constexpr char kUnknownOperator[] = "Rule Invoke:Unknown rule Operator.";
constexpr char kInvalidRegex[] =
    "Rule Invoke:Invalid regular expression! (rule \"";
constexpr char kRegexTooComplex[] =
    "Rule Invoke:Regular expression too complex!";
constexpr char kEvaluationFailed[] = "Rule Invoke:Rule evaluation failed!";
constexpr char kSubject[] = "Quellwatch email Notification";

}  // namespace

struct CompiledPattern {
  std::string pattern;
  bool valid = false;
  boost::regex expression;
};

namespace {

// The rule's value compiled (Perl syntax, case-sensitive), anew only when
// the value changed. A value the compiler refuses is logged here, once for
// that value of that rule.
const CompiledPattern& Compile(const CRule& rule, engine::CMessageLog& log) {
  if (rule.Compiled && rule.Compiled->pattern == rule.Value)
    return *rule.Compiled;
  auto compiled = std::make_shared<CompiledPattern>();
  compiled->pattern = rule.Value;
  try {
    compiled->expression.assign(rule.Value, boost::regex::perl);
    compiled->valid = true;
  } catch (const std::exception&) {
    log.LogError(kInvalidRegex + rule.Name + "\", value \"" + rule.Value +
                 "\")");
  }
  rule.Compiled = std::move(compiled);
  return *rule.Compiled;
}

// Whole-text match. A value that does not compile, or a text the matcher
// gives up on, does not match; giving up is logged.
bool Matches(const CRule& rule, const std::string& text,
             engine::CMessageLog& log) {
  const CompiledPattern& compiled = Compile(rule, log);
  if (!compiled.valid) return false;
  try {
    return boost::regex_match(text, compiled.expression);
  } catch (const std::exception&) {
    log.LogError(kRegexTooComplex);
    return false;
  }
}

// The evaluation's own date "%Y/%m/%d" and time "%H:%M:%S".
struct EvaluationTime {
  std::string date;
  std::string time;
};

// The current time is taken once for both texts.
EvaluationTime Now() {
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  return {engine::LocalDateText(now), engine::LocalTimeText(now)};
}

// Fills in what the action needs to know about this change.
void Prepare(CAction& action, const EvaluationTime& when,
             const engine::CFileChange& change) {
  switch (action.Kind()) {
    case ActionKind::Email: {
      auto& email = static_cast<CEmailAction&>(action);
      email.Subject = kSubject;
      email.Body = NotificationBody(when.date, when.time, change);
      break;
    }
    case ActionKind::Command:
      static_cast<CCommandAction&>(action).FilePath = change.path;
      break;
    case ActionKind::Beep:
      break;
  }
}

bool Evaluate(const CRule& rule, const engine::CFileChange& change,
              RuleContext& context) {
  std::optional<std::string> object = ObjectText(rule.Object, change);
  if (!object) {
    context.log.LogError(kUnknownObject);
    return false;
  }
  const EvaluationTime when = Now();
  // A rule whose action the configuration could not find runs nothing.
  if (rule.Action) Prepare(*rule.Action, when, change);

  bool holds = false;
  switch (rule.Operator) {
    case kOperatorMatch:
      holds = Matches(rule, *object, context.log);
      break;
    case kOperatorEqualTo:
      holds = CompareBytes(*object, rule.Value) == 0;
      break;
    case kOperatorBiggerThan:
      holds = CompareBytes(*object, rule.Value) > 0;
      break;
    case kOperatorLessThan:
      holds = CompareBytes(*object, rule.Value) < 0;
      break;
    default:
      context.log.LogError(kUnknownOperator);
      return false;
  }
  if (!holds || !rule.Action) return false;

  bool done = rule.Action->Execute(context.log, context.cancel);
  context.results.AddActionResult(rule.Action->Name, when.date, when.time,
                                  done ? "Succcess" : "Fail");
  return true;
}

}  // namespace

const char* RuleObjectText(int32_t object) {
  switch (object) {
    case kObjectFileName:
      return "File Name";
    case kObjectFileSize:
      return "File Size";
    case kObjectFileOwner:
      return "File Owner";
    case kObjectCreationTime:
      return "File Creation Time";
    case kObjectAccessTime:
      return "File Access Time";
    case kObjectModificationTime:
      return "File Modification Time";
    case kObjectExtension:
      return "File Extension";
    default:
      return "";
  }
}

const char* RuleOperatorText(int32_t op) {
  switch (op) {
    case kOperatorMatch:
      return "Match";
    case kOperatorEqualTo:
      return "Equal to";
    case kOperatorBiggerThan:
      return "Bigger than";
    case kOperatorLessThan:
      return "Less than";
    default:
      return "";
  }
}

bool InvokeRule(const CRule& rule, const engine::CFileChange& change,
                RuleContext& context) {
  try {
    return Evaluate(rule, change, context);
  } catch (...) {
    try {
      context.log.LogError(kEvaluationFailed);
    } catch (...) {
    }
    return false;
  }
}

}  // namespace qw::rules
