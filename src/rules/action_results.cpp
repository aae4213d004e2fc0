/*
 * Stores action-result rows behind one mutex, and hands each newly added row to the optional
 * listener after the lock is released.
 */
#include "rules/action_results.h"

namespace qw::rules {

bool ActionResults::AddActionResult(const std::string& name,
                                    const std::string& date,
                                    const std::string& time,
                                    const std::string& result) {
  ActionResult row{name, date, time, result};
  std::shared_ptr<Listener> listener;
  {
    std::lock_guard lock(m_mutex);
    m_rows.push_back(row);
    // The listener is taken as a shared pointer under the lock, so a concurrent SetListener cannot
    // destroy it while it runs.
    listener = m_listener;
  }
  if (listener && *listener) (*listener)(row);
  return true;
}

void ActionResults::Clear() {
  std::lock_guard lock(m_mutex);
  m_rows.clear();
}

std::vector<ActionResult> ActionResults::Rows() const {
  std::lock_guard lock(m_mutex);
  return m_rows;
}

void ActionResults::SetListener(Listener listener) {
  auto next = listener ? std::make_shared<Listener>(std::move(listener))
                       : std::shared_ptr<Listener>();
  std::lock_guard lock(m_mutex);
  m_listener = std::move(next);
}

}  // namespace qw::rules
