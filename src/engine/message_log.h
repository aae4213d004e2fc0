#pragma once
// The message log: every failure that needs no answer is recorded here. Safe
// to call from any thread; a listener (the console window, the headless
// runner) hears of each entry on the logging thread and must not block.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qw::engine {

struct CLogEntry {
  enum Kind : int { Message = 0, Error = 1 };
  int kind = Error;
  std::string text;
};

class CMessageLog {
 public:
  using Listener = std::function<void(const CLogEntry&)>;

  // Records an entry of kind Error; answers 1.
  int LogError(const std::string& text);
  // Frees every entry.
  void Clear();
  // A copy of the entries, oldest first.
  std::vector<CLogEntry> Entries() const;
  size_t Count() const;
  // The listener is called after each new entry, outside the log's lock,
  // on the thread that logged. An empty function removes it.
  void SetListener(Listener listener);

 private:
  mutable std::mutex m_mutex;
  std::vector<CLogEntry> m_entries;
  std::shared_ptr<Listener> m_listener;
};

}  // namespace qw::engine
