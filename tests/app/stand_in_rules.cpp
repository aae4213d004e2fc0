// Link stand-in for the rule evaluation and the action-result record while
// they are not part of this tree: a rule fires when its value equals the
// change's path and records "Succcess" under its name. Only linked when
// src/rules/rule.cpp is absent.
#include "engine/file_change.h"
#include "rules/action_results.h"
#include "rules/rule.h"

namespace qw::rules {

bool CActionResults::AddActionResult(const std::string& name,
                                     const std::string& date,
                                     const std::string& time,
                                     const std::string& result) {
  std::shared_ptr<Listener> listener;
  ActionResult row{name, date, time, result};
  {
    std::lock_guard lock(m_mutex);
    m_rows.push_back(row);
    listener = m_listener;
  }
  if (listener && *listener) (*listener)(row);
  return true;
}

std::vector<ActionResult> CActionResults::Rows() const {
  std::lock_guard lock(m_mutex);
  return m_rows;
}

void CActionResults::SetListener(Listener listener) {
  auto next = listener ? std::make_shared<Listener>(std::move(listener))
                       : std::shared_ptr<Listener>();
  std::lock_guard lock(m_mutex);
  m_listener = std::move(next);
}

bool InvokeRule(const CRule& rule, const engine::CFileChange& change,
                RuleContext& context) {
  if (rule.Value != change.path) return false;
  context.results.AddActionResult(rule.Name, change.date, change.time,
                                  "Succcess");
  return true;
}

}  // namespace qw::rules
