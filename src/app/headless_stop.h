#pragma once
// How a headless run stops: SIGINT and SIGTERM (or the end of the duration)
// stop it, the rules of the changes still stored may run until a deadline,
// and a second signal or the deadline ends what still runs. The same thread
// keeps the service manager's watchdog fed while the run is alive.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace qw::app {

class HeadlessStop {
 public:
  using Clock = std::chrono::steady_clock;

  // Blocks SIGINT and SIGTERM in the calling thread, so that every thread
  // started from it afterwards leaves them to this object; construct it
  // before any other thread of the run starts. `cutOff` is called once (on
  // this object's thread) when the deadline `budget` after the stop has
  // passed or a second stop signal came.
  HeadlessStop(std::chrono::duration<double> budget,
               std::function<void()> cutOff);
  // Ends the thread. The signals stay blocked in the calling thread.
  ~HeadlessStop();
  HeadlessStop(const HeadlessStop&) = delete;
  HeadlessStop& operator=(const HeadlessStop&) = delete;

  // Starts listening. False (with errno) when the thread cannot be started;
  // the signals then stay blocked and only RequestStop stops the run.
  bool Start();
  // True once a stop signal came or RequestStop was called.
  bool StopRequested() const { return m_stopRequested.load(); }
  // Stops as a first signal does (the duration is over).
  void RequestStop();
  // The run's main loop is alive; `busy` while it waits on an action.
  void Beat(bool busy = false);

 private:
  void Run();
  void BeginStop();
  void CutOff();

  std::chrono::duration<double> m_budget;
  std::function<void()> m_cutOffAction;
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_cutOff{false};
  std::atomic<int64_t> m_lastBeat;  // Clock ticks
  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_quit{false};
  std::mutex m_mutex;  // guards m_deadline
  Clock::time_point m_deadline = Clock::time_point::max();
  int m_signalFd = -1;
  int m_wakeFd = -1;
  std::thread m_thread;
};

}  // namespace qw::app
