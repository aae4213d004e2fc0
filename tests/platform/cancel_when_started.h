#pragma once
// For tests of commands cut short: a thread that waits until the command's
// shell has written its pid ("echo $$ > FILE") and then sets the
// cancellation, remembering the pid and the moment.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/cancellation.h"
#include "support/process_group.h"

namespace qw::test {

class CancelWhenStarted {
 public:
  using Clock = std::chrono::steady_clock;

  CancelWhenStarted(platform::Cancellation& cancel, std::string pidFile)
      : m_thread([this, &cancel, file = std::move(pidFile)] {
          // At most 10 s for the command to start; cancel anyway after.
          const auto giveUp = Clock::now() + std::chrono::seconds(10);
          while (Clock::now() < giveUp) {
            std::ifstream in(file);
            std::string line;
            if (std::getline(in, line) && in.good() && !line.empty()) {
              m_pid = std::stoi(line);
              break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          // Long enough for the command to be past its first line.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          m_cancelledAt = Clock::now();
          cancel.Cancel();
        }) {}

  ~CancelWhenStarted() { Join(); }

  // Waits for the thread; the shell's pid (its process group), 0 when the
  // command never wrote it.
  int Pid() {
    Join();
    return m_pid;
  }
  // When Cancel was called.
  Clock::time_point CancelledAt() {
    Join();
    return m_cancelledAt;
  }

 private:
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }

  int m_pid = 0;
  Clock::time_point m_cancelledAt;
  std::thread m_thread;
};

}  // namespace qw::test
