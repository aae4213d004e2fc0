#include "platform/cancellation.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/fd_io.h"

namespace qw::platform {

static_assert(std::atomic<bool>::is_always_lock_free,
              "Cancel must stay usable from a signal handler");

Cancellation::Cancellation() {
  m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_fd < 0)
    throw std::system_error(errno, std::generic_category(),
                            "cannot make the stop signal's descriptor");
}

Cancellation::~Cancellation() {
  if (m_fd >= 0) close(m_fd);
}

void Cancellation::Cancel() noexcept {
  if (m_cancelled.exchange(true, std::memory_order_acq_rel)) return;
  // The counter is never read, so the descriptor stays readable.
  const uint64_t one = 1;
  int saved = errno;  // a signal handler must leave errno as it found it
  RetryInterrupted([&] { return write(m_fd, &one, sizeof one); });
  errno = saved;
}

}  // namespace qw::platform
