/*
 * Turns SIGINT and SIGTERM into a two-step stop. The constructor blocks both signals, and Start
 * opens a signalfd and an eventfd and starts a thread that polls them. A first signal or
 * RequestStop sets the stop flag and a deadline `budget` ahead. A second signal, or reaching that
 * deadline, calls the cut-off callback once. The same thread pings the service watchdog every half
 * interval while the main loop has beaten within the interval or is busy. The destructor wakes the
 * thread through the eventfd so it can be joined.
 */
#include "app/headless_stop.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/service_notify.h"

namespace qw::app {

namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

int64_t Ticks(HeadlessStop::Clock::time_point when) {
  return when.time_since_epoch().count();
}

}  // namespace

HeadlessStop::HeadlessStop(std::chrono::duration<double> budget,
                           std::function<void()> cutOff)
    : m_budget(budget),
      m_cutOffAction(std::move(cutOff)),
      m_lastBeat(Ticks(Clock::now())) {
  const sigset_t signals = StopSignals();
  // Without this block a stop signal would take its default action and end the process instead of
  // waiting to be read from the signalfd.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

HeadlessStop::~HeadlessStop() {
  if (m_thread.joinable()) {
    // The flag is set before the write, so the thread sees it as soon as the poll returns.
    m_quit = true;
    const uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
    m_thread.join();
  }
  if (m_signalFd >= 0) close(m_signalFd);
  if (m_wakeFd >= 0) close(m_wakeFd);
  // The signals stay blocked: one that comes as the run ends must not end
  // the program with its default action after the report is written.
}

bool HeadlessStop::Start() {
  const sigset_t signals = StopSignals();
  m_signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_signalFd < 0 || m_wakeFd < 0) return false;
  try {
    m_thread = std::thread(&HeadlessStop::Run, this);
  } catch (const std::system_error& e) {
    // The thread's error travels in errno, as the caller reports it with strerror.
    errno = e.code().value();
    return false;
  }
  return true;
}

void HeadlessStop::RequestStop() {
  BeginStop();
  const uint64_t one = 1;
  if (m_wakeFd >= 0) (void)!write(m_wakeFd, &one, sizeof one);
}

void HeadlessStop::Beat(bool busy) {
  m_busy = busy;
  m_lastBeat = Ticks(Clock::now());
}

void HeadlessStop::BeginStop() {
  std::lock_guard lock(m_mutex);
  // Only the first stop sets the deadline: a later RequestStop or signal does not push it back.
  if (m_stopRequested.exchange(true)) return;
  m_deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(m_budget);
  platform::NotifyStopping("Stopping: handing on the stored changes");
}

void HeadlessStop::CutOff() {
  // The callback runs at most once, whether the deadline or a second signal comes first.
  if (m_cutOff.exchange(true)) return;
  if (m_cutOffAction) m_cutOffAction();
}

void HeadlessStop::Run() {
  const auto watchdog = platform::WatchdogInterval();
  auto nextPing = Clock::now();
  for (;;) {
    const auto now = Clock::now();
    Clock::time_point wake = Clock::time_point::max();
    {
      // The deadline is read under the mutex because RequestStop may write it from the main
      // thread.
      std::lock_guard lock(m_mutex);
      if (m_stopRequested && !m_cutOff) wake = m_deadline;
    }
    if (m_stopRequested && !m_cutOff && now >= wake) {
      CutOff();
      // After the cut-off there is no deadline left, so the poll waits only for the descriptors or
      // the next ping.
      wake = Clock::time_point::max();
    }
    if (watchdog.count() > 0) {
      if (now >= nextPing) {
        // A loop that has not been seen for a whole interval is stuck: the
        // pings stop and the service manager steps in. Waiting on an action
        // is no sign of that.
        const auto beat = Clock::time_point(Clock::duration(m_lastBeat.load()));
        if (m_busy || now - beat < watchdog) platform::NotifyWatchdog();
        nextPing = now + watchdog / 2;
      }
      wake = std::min(wake, nextPing);
    }
    int timeout = -1;
    if (wake != Clock::time_point::max()) {
      // Rounding up keeps the poll from waking just before the deadline and looping. For example,
      // 1.2 ms left gives a 2 ms timeout. A past deadline clamps to 0, and the upper bound keeps
      // the value within an int.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
      timeout = int(std::clamp<int64_t>(left.count(), 0, 1 << 30));
    }
    pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) return;
    // Reading the eventfd resets it; otherwise it would stay readable and the poll would return at
    // once forever.
    if (fds[1].revents & POLLIN) {
      uint64_t value = 0;
      (void)!read(m_wakeFd, &value, sizeof value);
    }
    if (m_quit) return;
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      // The descriptor is non-blocking, so the loop ends once every pending signal is read. Two
      // signals read in one pass begin the stop and then cut off.
      while (read(m_signalFd, &info, sizeof info) == sizeof info) {
        if (m_stopRequested)
          CutOff();
        else
          BeginStop();
      }
    }
  }
}

}  // namespace qw::app
