#pragma once
// One complete SMTP exchange: connect, greet, authenticate (CRAM-MD5, else
// LOGIN), send one message, quit.
#include <chrono>
#include <cstdint>
#include <string>

namespace qw::rules {

struct SmtpTimeouts {
  std::chrono::milliseconds connect{5000};  // for the TCP connection
  std::chrono::milliseconds reply{10000};   // for each reply line
};

// True when the server accepted the message. Logs nothing. A password that
// is still sealed (platform::DataProtection::IsProtected) fails before any
// connection is made: it is never sent.
bool SendNotificationMail(const std::string& serverName, int32_t port,
                          const std::string& accountName,
                          const std::string& accountPassword,
                          const std::string& senderAddress,
                          const std::string& recipientAddress,
                          const std::string& subject, const std::string& body,
                          const SmtpTimeouts& timeouts = {});

}  // namespace qw::rules
