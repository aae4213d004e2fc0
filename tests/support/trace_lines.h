#pragma once
// Catches the developer trace for one test: switched on and gathered while
// the object lives, back to the environment's choice afterwards.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/trace.h"

namespace qw::test {

class TraceLines {
 public:
  TraceLines() {
    platform::SetTraceSink([this](const std::string& line) {
      std::lock_guard lock(m_mutex);
      m_lines.push_back(line);
    });
    platform::SetTraceOn(true);
  }
  ~TraceLines() { platform::ResetTrace(); }
  TraceLines(const TraceLines&) = delete;
  TraceLines& operator=(const TraceLines&) = delete;

  std::vector<std::string> Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_lines, {});
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

}  // namespace qw::test
