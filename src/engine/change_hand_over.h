#pragma once
// The synchronous hand-over of one change from the update thread to the
// thread that owns the views and the rules (the window thread, or the
// headless runner's main thread). The update thread waits until the change
// was handled; a stop abandons a hand-over that has not started, so a
// stop can never deadlock against it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "engine/file_change.h"

namespace qw::engine {

class ChangeHandOver {
 public:
  // `notify` is called on the update thread each time a change starts to
  // wait; it must not block (a queued call to the consumer thread).
  explicit ChangeHandOver(std::function<void()> notify = {});

  // Update thread: offers the change and waits until it was handled (true),
  // or until `cancelled` holds and the hand-over was interrupted (false).
  bool Send(const CFileChange& change, const std::atomic<bool>& cancelled);
  // Wakes a waiting Send so that it reads its cancel flag again.
  void Interrupt();

  // Consumer thread: handles the waiting change, if any.
  bool HandlePending(const std::function<void(const CFileChange&)>& handler);
  // Consumer thread: waits at most `timeout` for a change to wait.
  bool WaitPending(std::chrono::microseconds timeout);

 private:
  std::function<void()> m_notify;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  // Written under the mutex; read without it while a side spins.
  std::atomic<const CFileChange*> m_pending{nullptr};
  std::atomic<bool> m_handling{false};
  std::atomic<uint64_t> m_handled{0};
};

}  // namespace qw::engine
