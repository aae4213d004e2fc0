#pragma once
// Problems of a directory-change port that are not a failed read (a
// subfolder that cannot be watched, the watch limit): each text is handed
// to the sink once.
#include <functional>
#include <string>
#include <unordered_set>

namespace qw::platform {

class PortProblems {
 public:
  void SetSink(std::function<void(const std::string&)> sink) {
    m_sink = std::move(sink);
  }
  void Report(const std::string& text) {
    if (!m_reported.insert(text).second) return;
    if (m_sink) m_sink(text);
  }
  void Forget() { m_reported.clear(); }

 private:
  std::function<void(const std::string&)> m_sink;
  std::unordered_set<std::string> m_reported;
};

}  // namespace qw::platform
