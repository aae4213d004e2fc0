/*
 * Wraps one non-blocking TCP socket to a mail server. Every wait goes through WaitFor, which polls
 * the socket together with the cancellation's descriptor, so either a deadline or the cancellation
 * ends any step; once abandoned, every later call fails at once. Received bytes collect in
 * m_pending, ReadLine cuts lines from it and ReadReply joins those lines into one reply. Connect
 * must succeed before anything is sent or read.
 */
#include "rules/smtp_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "rules/resolve_host.h"

namespace qw::rules {
namespace {

// Gives the milliseconds left for poll. Once the deadline has passed this is 0, so poll only
// checks readiness; the value is capped at 2^30 so it fits an int.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return int(std::min<long long>(left.count(), 1 << 30));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "ddd", "ddd text" or "ddd-text" with a code of 100..599.
bool ParseReplyLine(const std::string& line, int& code, bool& more,
                    std::string& text) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) ||
      !IsDigit(line[2]))
    return false;
  // Only a first digit of 1 to 5 passes, which keeps the code within 100..599. Example: "250-SIZE
  // 100" gives code 250, more true and text "SIZE 100"; a bare "250" gives empty text.
  if (line[0] < '1' || line[0] > '5') return false;
  code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  more = false;
  if (line.size() > 3) {
    if (line[3] == '-')
      more = true;
    else if (line[3] != ' ')
      return false;
    text = line.substr(4);
  } else {
    text.clear();
  }
  return true;
}

}  // namespace

SmtpConnection::SmtpConnection(const SmtpTimeouts& timeouts,
                               const platform::Cancellation* cancel)
    : m_timeouts(timeouts), m_cancel(cancel) {}

SmtpConnection::~SmtpConnection() { Close(); }

void SmtpConnection::Close() {
  if (m_socket >= 0) ::close(m_socket);
  m_socket = -1;
  m_pending.clear();
}

bool SmtpConnection::WaitFor(short events, Clock::time_point deadline) {
  if (m_abandoned) return false;
  const int cancelFd = m_cancel ? m_cancel->Fd() : -1;
  for (;;) {
    // Without a cancellation, the second entry's descriptor is -1, which poll ignores, so its
    // revents stays 0.
    pollfd entries[2] = {{m_socket, events, 0}, {cancelFd, POLLIN, 0}};
    int rc = ::poll(entries, 2, RemainingMs(deadline));
    if (rc > 0 && entries[1].revents) {
      m_abandoned = true;
      return false;
    }
    if (rc > 0) return true;  // ready, or an error the next call will see
    if (rc == 0) return false;
    // An interrupted poll is repeated, and its timeout is worked out again from the same deadline,
    // so the total wait does not grow.
    if (errno != EINTR) return false;
  }
}

bool SmtpConnection::Connect(const std::string& host, int port) {
  Close();
  if (m_abandoned) return false;
  const auto deadline = Clock::now() + m_timeouts.connect;
  std::vector<ResolvedAddress> addresses;
  switch (ResolveHost(host, port, m_timeouts.connect, addresses, m_cancel)) {
    case HostLookup::Found:
      break;
    case HostLookup::Abandoned:
      m_abandoned = true;
      return false;
    case HostLookup::NotFound:
      return false;
  }

  for (const ResolvedAddress& address : addresses) {
    if (m_abandoned || Clock::now() >= deadline) return false;
    m_socket =
        ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0) continue;
    int rc =
        ::connect(m_socket, reinterpret_cast<const sockaddr*>(&address.address),
                  address.length);
    if (rc == 0) return true;
    // A non-blocking connect normally reports EINPROGRESS. Writability then marks the end of the
    // attempt, and SO_ERROR tells whether it succeeded.
    if (errno == EINPROGRESS && WaitFor(POLLOUT, deadline)) {
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
          error == 0)
        return true;
    }
    Close();
  }
  return false;
}

bool SmtpConnection::SendRaw(std::string_view data) {
  if (m_socket < 0 || m_abandoned) return false;
  // All of `data` must go out within one reply limit, however many partial sends that takes.
  const auto deadline = Clock::now() + m_timeouts.reply;
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a connection closed by the server into an error return instead of a
    // SIGPIPE.
    ssize_t sent = ::send(m_socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data.remove_prefix(size_t(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        WaitFor(POLLOUT, deadline))
      continue;
    return false;
  }
  return true;
}

bool SmtpConnection::SendLine(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  return SendRaw(text);
}

bool SmtpConnection::ReadLine(std::string& line, Clock::time_point deadline) {
  for (;;) {
    size_t end = m_pending.find('\n');
    if (end != std::string::npos) {
      // A line longer than kMaxLineBytes fails the read even when its end has arrived. Bytes after
      // the line feed stay in m_pending for the next call, and both CR LF and a bare LF end a
      // line.
      if (end > kMaxLineBytes) return false;
      line.assign(m_pending, 0, end);
      m_pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (m_pending.size() > kMaxLineBytes) return false;
    if (!WaitFor(POLLIN, deadline)) return false;
    char chunk[4096];
    ssize_t got = ::recv(m_socket, chunk, sizeof chunk, 0);
    if (got == 0) return false;  // the server closed the connection
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    m_pending.append(chunk, size_t(got));
  }
}

bool SmtpConnection::ReadReply(SmtpReply& reply) {
  reply = {};
  if (m_socket < 0 || m_abandoned) return false;
  // With the default reply limit of 10000 ms, each line must come within 10000 ms and the whole
  // reply within 20000 ms; each line's deadline is whichever of the two comes first.
  const auto replyDeadline =
      Clock::now() + m_timeouts.reply * kReplyLimitsPerReply;
  size_t totalBytes = 0;
  for (;;) {
    auto lineDeadline =
        std::min(replyDeadline, Clock::now() + m_timeouts.reply);
    std::string line;
    if (!ReadLine(line, lineDeadline)) return false;
    totalBytes += line.size();
    int code = 0;
    bool more = false;
    std::string text;
    if (!ParseReplyLine(line, code, more, text)) return false;
    // Every line of a reply must carry the code of its first line.
    if (reply.lines.empty())
      reply.code = code;
    else if (code != reply.code)
      return false;
    reply.lines.push_back(std::move(text));
    if (!more) return true;
    if (reply.lines.size() >= kMaxReplyLines || totalBytes > kMaxReplyBytes)
      return false;
  }
}

void SmtpConnection::QuitAndClose() {
  if (m_socket < 0) return;
  // Unread input would make the close reset the connection and drop the
  // QUIT, so take what has already arrived (a bounded amount) first.
  char chunk[4096];
  // At most 16 reads of 4096 bytes (64 KiB in all) are drained, and none of them waits.
  for (int i = 0; i < 16; ++i) {
    if (::recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT) <= 0) break;
  }
  static constexpr char kQuit[] = "QUIT\r\n";
  // One attempt without waiting: the answer is not needed.
  (void)::send(m_socket, kQuit, sizeof kQuit - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(m_socket, SHUT_WR);
  // Closing the write side after QUIT tells the server that no more commands follow.
  Close();
}

}  // namespace qw::rules
