#pragma once
// The record of what the actions did: one row per fired rule, shown by the
// Action Console and printed by the headless runner.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qw::rules {

struct ActionResult {
  std::string name;
  std::string date;    // "%Y/%m/%d"
  std::string time;    // "%H:%M:%S"
  std::string result;  // "Succcess" or "Fail"
};

class ActionResults {
 public:
  using Listener = std::function<void(const ActionResult&)>;

  // Appends a row; answers true.
  bool AddActionResult(const std::string& name, const std::string& date,
                       const std::string& time, const std::string& result);
  std::vector<ActionResult> Rows() const;
  // Forgets every row (the listener has seen them).
  void Clear();
  // Called after each new row, outside the lock, on the adding thread.
  void SetListener(Listener listener);

 private:
  mutable std::mutex m_mutex;
  std::vector<ActionResult> m_rows;
  std::shared_ptr<Listener> m_listener;
};

}  // namespace qw::rules
