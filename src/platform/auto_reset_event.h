#pragma once
// An auto-reset event: Set wakes one waiter (or the next one to wait) and the
// event falls back to unsignalled as soon as a wait has taken it.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qw::platform {

class AutoResetEvent {
 public:
  explicit AutoResetEvent(bool initiallySignalled = false)
      : m_signalled(initiallySignalled) {}
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Set() {
    {
      std::lock_guard lock(m_mutex);
      m_signalled = true;
    }
    m_cv.notify_one();
  }

  void Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
  }

  // Waits until signalled; takes the signal.
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
  }

  // Waits at most the given time; true when the signal was taken.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, timeout, [this] { return m_signalled; }))
      return false;
    m_signalled = false;
    return true;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_signalled;
};

}  // namespace qw::platform
