/*
 * Serves one client on loopback. The constructor binds a system-chosen port and starts a thread
 * that accepts a single connection, hands it to the script as a Peer, drains what the client still
 * sends until it closes, and keeps every byte received. Received and ClientConnected first call
 * Finish, which sets m_stopping and joins the thread, so the stored results are read only after
 * the thread is done.
 */
#include "scripted_smtp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qw::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps a past deadline to 0, so poll only checks readiness without waiting.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Waits for `events` on `fd` until `deadline`.
bool Ready(int fd, short events, Clock::time_point deadline) {
  // An interrupted wait restarts with the time still left. A timeout or any other error returns
  // false.
  for (;;) {
    pollfd entry{fd, events, 0};
    int rc = poll(&entry, 1, RemainingMs(deadline));
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) return false;
  }
}

}  // namespace

// The whole text shares one three-second deadline, and a partial send drops what went out before
// looping. MSG_NOSIGNAL keeps a closed client from raising SIGPIPE.
bool ScriptedSmtpServer::Peer::Send(std::string_view text) {
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (!text.empty()) {
    if (!Ready(m_socket, POLLOUT, deadline)) return false;
    ssize_t sent =
        send(m_socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0)
      text.remove_prefix(size_t(sent));
    else if (sent < 0 && errno != EAGAIN && errno != EINTR)
      return false;
  }
  return true;
}

// A buffered line is returned before any read, with a trailing CR removed, so "EHLO x\r\n" gives
// "EHLO x" and later bytes wait in m_pending. A timeout, end of stream or error gives nullopt, and
// m_received keeps every byte read.
std::optional<std::string> ScriptedSmtpServer::Peer::ReadLine(
    std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    size_t end = m_pending.find('\n');
    if (end != std::string::npos) {
      std::string line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (!Ready(m_socket, POLLIN, deadline)) return std::nullopt;
    char chunk[4096];
    ssize_t got = recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0) return std::nullopt;
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return std::nullopt;
    }
    m_pending.append(chunk, size_t(got));
    m_received.append(chunk, size_t(got));
  }
}

void ScriptedSmtpServer::Peer::ReadUntilClosed(
    std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (!Ready(m_socket, POLLIN, deadline)) return;
    char chunk[4096];
    ssize_t got = recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0) return;
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return;
    }
    m_received.append(chunk, size_t(got));
  }
}

ScriptedSmtpServer::ScriptedSmtpServer(Script script) {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // On failure the socket is closed before throwing, since no destructor runs for a half-built
  // object.
  if (m_listener < 0 ||
      bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
          0 ||
      listen(m_listener, 4) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    if (m_listener >= 0) close(m_listener);
    throw std::runtime_error("cannot listen on loopback");
  }
  m_port = ntohs(address.sin_port);
  // The thread starts last, after m_port is set.
  m_thread = std::thread([this, script = std::move(script)] { Run(script); });
}

// Finish joins the thread before the listener is closed, so Run never polls a closed descriptor.
ScriptedSmtpServer::~ScriptedSmtpServer() {
  Finish();
  close(m_listener);
}

void ScriptedSmtpServer::Run(Script script) {
  // Wait for the client in short steps, so a test that expects no
  // connection ends at once; a last look catches one already queued.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  int client = -1;
  while (client < 0 && Clock::now() < deadline) {
    bool last = m_stopping.load();
    if (Ready(
            m_listener, POLLIN,
            last ? Clock::now() : Clock::now() + std::chrono::milliseconds(20)))
      client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (last) break;
  }
  if (client < 0) return;
  m_connected = true;
  Peer peer(client);
  script(peer);
  peer.ReadUntilClosed();  // whatever else the client sends, QUIT included
  close(client);
  // m_received is written only here on the thread, and it is read after the join in Finish.
  m_received = peer.received();
}

void ScriptedSmtpServer::Finish() {
  m_stopping = true;
  if (m_thread.joinable()) m_thread.join();
}

std::string ScriptedSmtpServer::Received() {
  Finish();
  return m_received;
}

bool ScriptedSmtpServer::ClientConnected() {
  Finish();
  return m_connected;
}

}  // namespace qw::test
