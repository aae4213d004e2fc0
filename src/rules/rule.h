#pragma once
// Rules: a condition on one property of a change, bound to an action.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_change.h"
#include "engine/message_log.h"
#include "platform/cancellation.h"
#include "rules/action.h"
#include "rules/action_results.h"

namespace qw::rules {

enum RuleObject : int32_t {
  kObjectFileName = 0,
  kObjectFileSize = 1,
  kObjectFileOwner = 2,
  kObjectCreationTime = 3,
  kObjectAccessTime = 4,
  kObjectModificationTime = 5,
  kObjectExtension = 6,
};

enum RuleOperator : int32_t {
  kOperatorMatch = 0,
  kOperatorEqualTo = 1,
  kOperatorBiggerThan = 2,
  kOperatorLessThan = 3,
};

// The editor's words for the codes ("File Name", ..., "Match", ...); empty
// for an unknown code.
const char* RuleObjectText(int32_t object);
const char* RuleOperatorText(int32_t op);

// A "Match" value compiled once (see rule.cpp).
struct CompiledPattern;

struct CRule {
  int32_t Object = kObjectFileName;
  int32_t Operator = kOperatorMatch;
  std::string Value;
  CAction* Action = nullptr;  // not owned; null when the file named none
  std::string Name;
  // The compiled "Match" value, made at the first evaluation and again
  // whenever Value has changed since; whether it could be compiled is
  // remembered with it, so that a bad value is reported once, not for
  // every change. Copies share it.
  mutable std::shared_ptr<CompiledPattern> Compiled = nullptr;
};

using RuleList = std::vector<CRule>;

struct RuleContext {
  engine::CMessageLog& log;
  ActionResults& results;
  // The stop deadline, passed to every action run (see CAction::Execute);
  // null for none.
  const platform::Cancellation* cancel = nullptr;
};

// Tests one rule against one change; a firing rule runs its action and adds
// one action result. True when the rule fired.
bool InvokeRule(const CRule& rule, const engine::CFileChange& change,
                RuleContext& context);

}  // namespace qw::rules
