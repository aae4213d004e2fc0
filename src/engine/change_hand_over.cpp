#include "engine/change_hand_over.h"

#include <algorithm>

#include "platform/trace.h"

namespace qw::engine {

namespace {

// While changes flow, the other side answers within microseconds: each side
// first looks for the answer this long before it sleeps, which saves the
// sleep and the wake-up on both sides.
constexpr auto kSpin = std::chrono::microseconds(15);

// Calls `ready` until it holds or `limit` has passed; its last answer.
template <class Ready>
bool SpinFor(std::chrono::microseconds limit, Ready ready) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= end) return ready();
  }
}

}  // namespace

ChangeHandOver::ChangeHandOver(std::function<void()> notify)
    : m_notify(std::move(notify)) {}

bool ChangeHandOver::Send(const CFileChange& change,
                          const std::atomic<bool>& cancelled) {
  std::unique_lock lock(m_mutex);
  if (cancelled) return false;
  m_pending = &change;
  uint64_t ticket = m_handled.load();
  lock.unlock();
  m_changed.notify_all();
  if (m_notify) m_notify();
  SpinFor(kSpin, [&] { return m_handled.load() != ticket || cancelled; });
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
  const CFileChange* change = m_pending.load();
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
  if (SpinFor(std::min(timeout, kSpin),
              [&] { return m_pending.load() && !m_handling.load(); }))
    return true;
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, timeout,
                            [&] { return m_pending && !m_handling; });
}

}  // namespace qw::engine
