/*
 * Wraps one epoll instance. Add registers every wait handle of a port under its tag, and Wait
 * returns the deduplicated tags of ports with readable handles.
 */
#include "platform/port_wait_set.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fd_io.h"

namespace qw::platform {

// A failed create leaves m_epoll negative, and each method then returns false.
PortWaitSet::PortWaitSet() : m_epoll(epoll_create1(EPOLL_CLOEXEC)) {}

PortWaitSet::~PortWaitSet() {
  if (m_epoll >= 0) close(m_epoll);
}

bool PortWaitSet::Add(const DirectoryChangePort& port, uint32_t tag) {
  if (m_epoll < 0) return false;
  bool ok = true;
  for (int fd : port.WaitHandles()) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u32 = tag;
    // A handle that cannot be added makes the result false but does not stop the rest.
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) ok = false;
  }
  return ok;
}

bool PortWaitSet::Wait(int timeoutMs, std::vector<uint32_t>& ready) {
  ready.clear();
  if (m_epoll < 0) return false;
  // Without EPOLLET, handles beyond the 64 reported here stay ready for the next wait.
  epoll_event events[64];
  const int n = RetryInterrupted(
      [&] { return epoll_wait(m_epoll, events, 64, timeoutMs); });
  if (n <= 0) return false;
  for (int i = 0; i < n; ++i) ready.push_back(events[i].data.u32);
  // A port with several ready handles appears once.
  std::sort(ready.begin(), ready.end());
  ready.erase(std::unique(ready.begin(), ready.end()), ready.end());
  return true;
}

}  // namespace qw::platform
