#pragma once
// A stand-in for the service manager's notification socket, as systemd
// offers it to a Type=notify service through NOTIFY_SOCKET.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace qw::test {

class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : m_path(path) {
    m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                  path.c_str());
    m_bound =
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~NotifySocket() { close(m_fd); }
  bool Bound() const { return m_bound; }
  // The next message, or "" when none comes within `limit`.
  std::string Next(std::chrono::milliseconds limit) {
    pollfd entry{m_fd, POLLIN, 0};
    if (poll(&entry, 1, int(limit.count())) != 1) return "";
    char buffer[4096];
    ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, size_t(got)) : "";
  }
  // Waits for a message holding `text`; the messages seen on the way.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit,
               std::vector<std::string>* seen = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      std::string message = Next(std::chrono::milliseconds(10));
      if (seen && !message.empty()) seen->push_back(message);
      if (message.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::string m_path;
  int m_fd = -1;
  bool m_bound = false;
};

}  // namespace qw::test
