#pragma once
// One TCP connection to a mail server: connect within a time limit, send
// command lines, read replies with bounded size, line count and time.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cancellation.h"
#include "rules/smtp_client.h"

namespace qw::rules {

struct SmtpReply {
  int code = 0;                    // 100..599
  std::vector<std::string> lines;  // the text after "ddd " or "ddd-"
};

class SmtpConnection {
 public:
  // Longest reply line accepted (the standard asks for 512 octets).
  static constexpr size_t kMaxLineBytes = 4096;
  // Most lines and bytes in one reply.
  static constexpr size_t kMaxReplyLines = 200;
  static constexpr size_t kMaxReplyBytes = 64 * 1024;
  // One reply, all its lines together, must come within this many reply
  // limits (each line also within one).
  static constexpr int kReplyLimitsPerReply = 2;

  // Every wait (lookup, connection, each send and reply) also ends at once
  // when `cancel` is set; the connection is then abandoned.
  explicit SmtpConnection(const SmtpTimeouts& timeouts,
                          const platform::Cancellation* cancel = nullptr);
  ~SmtpConnection();
  SmtpConnection(const SmtpConnection&) = delete;
  SmtpConnection& operator=(const SmtpConnection&) = delete;

  // Resolves `host` and connects to the first address that answers; the
  // lookup and the connection together take at most the connect limit.
  bool Connect(const std::string& host, int port);
  // True once a wait gave up because the cancellation was set; every call
  // after that fails at once.
  bool Abandoned() const { return m_abandoned; }

  // Sends `line` followed by CR LF.
  bool SendLine(std::string_view line);
  // Sends `data` as it is.
  bool SendRaw(std::string_view data);
  // Reads one whole reply. False for a missing, late, oversized or
  // malformed reply, or a closed connection.
  bool ReadReply(SmtpReply& reply);

  // If open: sends QUIT without waiting for the answer and closes.
  void QuitAndClose();

 private:
  using Clock = std::chrono::steady_clock;
  bool ReadLine(std::string& line, Clock::time_point deadline);
  // Waits until the socket is ready for `events`; false at the deadline
  // and, marking the connection abandoned, when the cancellation is set.
  bool WaitFor(short events, Clock::time_point deadline);
  void Close();

  SmtpTimeouts m_timeouts;
  const platform::Cancellation* m_cancel;
  bool m_abandoned = false;
  int m_socket = -1;
  std::string m_pending;  // received bytes not yet taken as a line
};

}  // namespace qw::rules
