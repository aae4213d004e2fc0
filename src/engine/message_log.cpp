/*
 * Keeps error entries in a vector under one mutex and passes each new entry to an optional
 * listener held by a shared pointer.
 */
#include "engine/message_log.h"

#include <memory>

namespace qw::engine {

int CMessageLog::LogError(const std::string& text) {
  CLogEntry entry{CLogEntry::Error, text};
  std::shared_ptr<Listener> listener;
  {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
    // Copying the shared pointer under the lock lets SetListener replace the listener while this
    // call still runs it outside the lock.
    listener = m_listener;
  }
  if (listener && *listener) (*listener)(entry);
  return 1;
}

void CMessageLog::Clear() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
}

std::vector<CLogEntry> CMessageLog::Entries() const {
  std::lock_guard lock(m_mutex);
  return m_entries;
}

size_t CMessageLog::Count() const {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

void CMessageLog::SetListener(Listener listener) {
  auto next = listener ? std::make_shared<Listener>(std::move(listener))
                       : std::shared_ptr<Listener>();
  std::lock_guard lock(m_mutex);
  m_listener = std::move(next);
}

}  // namespace qw::engine
