#include "engine/change_hand_over.h"

#include "platform/trace.h"

namespace qw::engine {

ChangeHandOver::ChangeHandOver(std::function<void()> notify)
    : m_notify(std::move(notify)) {}

bool ChangeHandOver::Send(const CFileChange& change,
                          const std::atomic<bool>& cancelled) {
  std::unique_lock lock(m_mutex);
  if (cancelled) return false;
  m_pending = &change;
  uint64_t ticket = m_handled;
  lock.unlock();
  m_changed.notify_all();
  if (m_notify) m_notify();
  lock.lock();
  // A change that is being handled is waited for even when cancelled: the
  // consumer reads it in place.
  m_changed.wait(
      lock, [&] { return m_handled != ticket || (cancelled && !m_handling); });
  bool handled = m_handled != ticket;
  m_pending = nullptr;
  return handled;
}

void ChangeHandOver::Interrupt() {
  { std::lock_guard lock(m_mutex); }
  m_changed.notify_all();
}

bool ChangeHandOver::HandlePending(
    const std::function<void(const CFileChange&)>& handler) {
  std::unique_lock lock(m_mutex);
  if (!m_pending || m_handling) return false;
  const CFileChange* change = m_pending;
  m_handling = true;
  lock.unlock();
  try {
    handler(*change);
  } catch (...) {
    // The change counts as handled: the update thread must go on.
    platform::Trace("hand-over",
                    "the handler of " + change->path +
                        " failed: " + platform::CurrentExceptionText());
  }
  lock.lock();
  m_handling = false;
  m_pending = nullptr;
  ++m_handled;
  lock.unlock();
  m_changed.notify_all();
  return true;
}

bool ChangeHandOver::WaitPending(std::chrono::microseconds timeout) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, timeout,
                            [&] { return m_pending && !m_handling; });
}

}  // namespace qw::engine
