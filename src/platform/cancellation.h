#pragma once
// A one-way "stop now" signal for work that must end at a deadline: any
// thread (or a signal handler) sets it, the work tests it cheaply or waits
// for it together with its own descriptors.
#include <atomic>

namespace qw::platform {

class Cancellation {
 public:
  // Makes the descriptor; throws std::system_error when the system has none
  // to give.
  Cancellation();
  ~Cancellation();
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  // Sets the signal; it stays set for the object's life. Safe from any
  // thread and from a signal handler; calling it again changes nothing.
  void Cancel() noexcept;

  // True once Cancel was called.
  bool IsCancelled() const noexcept {
    return m_cancelled.load(std::memory_order_acquire);
  }

  // A descriptor for poll: readable (POLLIN) from Cancel on, for every
  // waiter and every later wait. Owned by this object; never read from it.
  int Fd() const noexcept { return m_fd; }

 private:
  std::atomic<bool> m_cancelled{false};
  int m_fd = -1;
};

// True when `cancel` is set; false for none.
inline bool IsCancelled(const Cancellation* cancel) noexcept {
  return cancel && cancel->IsCancelled();
}

}  // namespace qw::platform
