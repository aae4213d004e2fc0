#pragma once
// One complete SMTP exchange: connect, greet, authenticate (CRAM-MD5, else
// LOGIN), send one message, quit.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/cancellation.h"

namespace qw::rules {

struct SmtpTimeouts {
  std::chrono::milliseconds connect{5000};  // for the TCP connection
  std::chrono::milliseconds reply{10000};   // for each reply line
};

enum class MailOutcome {
  Sent,
  Failed,     // refused, unreachable, a bad or late reply
  Abandoned,  // given up because the cancellation was set
};

// True when the server accepted the message. Logs nothing. A password that
// is still sealed (platform::DataProtection::IsProtected) fails before any
// connection is made: it is never sent. When `cancel` is set the exchange is
// given up at once, wherever it is waiting (the name lookup included), and
// nothing is started when it is set already. `outcome`, when given, tells an
// abandoned mail from a failed one.
bool SendNotificationMail(const std::string& serverName, int32_t port,
                          const std::string& accountName,
                          const std::string& accountPassword,
                          const std::string& senderAddress,
                          const std::string& recipientAddress,
                          const std::string& subject, const std::string& body,
                          const SmtpTimeouts& timeouts = {},
                          const platform::Cancellation* cancel = nullptr,
                          MailOutcome* outcome = nullptr);

}  // namespace qw::rules
