#include "rules/smtp_client.h"

#include <ctime>

#include "platform/data_protection.h"
#include "rules/base64.h"
#include "rules/cram_md5.h"
#include "rules/mail_date.h"
#include "rules/smtp_auth_mechanisms.h"
#include "rules/smtp_connection.h"
#include "rules/smtp_message.h"

namespace qw::rules {
namespace {

constexpr char kAnnouncedName[] = "localhost";

bool HasLineBreakOrNul(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// An address goes between angle brackets in MAIL FROM and RCPT TO: a
// bracket of its own could add parameters to the command.
bool IsUsableAddress(const std::string& address) {
  return !HasLineBreakOrNul(address) &&
         address.find_first_of("<>") == std::string::npos;
}

bool Is2xx(const SmtpReply& reply) {
  return reply.code >= 200 && reply.code <= 299;
}

// Sends `command` and reads the reply; true when its code is in
// [low, high].
bool Command(SmtpConnection& connection, const std::string& command, int low,
             int high, SmtpReply& reply) {
  return connection.SendLine(command) && connection.ReadReply(reply) &&
         reply.code >= low && reply.code <= high;
}

bool Command(SmtpConnection& connection, const std::string& command, int low,
             int high) {
  SmtpReply reply;
  return Command(connection, command, low, high, reply);
}

// EHLO, or HELO when EHLO is refused; the AUTH mechanisms offered.
bool Greet(SmtpConnection& connection, std::vector<std::string>& mechanisms) {
  mechanisms.clear();
  SmtpReply reply;
  if (!connection.SendLine(std::string("EHLO ") + kAnnouncedName) ||
      !connection.ReadReply(reply))
    return false;
  if (Is2xx(reply)) {
    mechanisms = CollectAuthMechanisms(reply.lines);
    return true;
  }
  return Command(connection, std::string("HELO ") + kAnnouncedName, 200, 299);
}

bool AuthenticateCramMd5(SmtpConnection& connection, const std::string& account,
                         const std::string& password) {
  SmtpReply reply;
  if (!Command(connection, "AUTH CRAM-MD5", 334, 334, reply)) return false;
  std::string answer;
  if (!CramMd5Answer(reply.lines.front(), account, password, answer))
    return false;
  return Command(connection, answer, 235, 235);
}

bool AuthenticateLogin(SmtpConnection& connection, const std::string& account,
                       const std::string& password) {
  return Command(connection, "AUTH LOGIN", 334, 334) &&
         Command(connection, Base64Encode(account), 334, 334) &&
         Command(connection, Base64Encode(password), 235, 235);
}

bool Exchange(SmtpConnection& connection, const std::string& serverName,
              int32_t port, const std::string& accountName,
              const std::string& accountPassword,
              const std::string& senderAddress,
              const std::string& recipientAddress, const std::string& subject,
              const std::string& body) {
  if (!connection.Connect(serverName, port)) return false;
  SmtpReply greeting;
  if (!connection.ReadReply(greeting) || !Is2xx(greeting)) return false;

  std::vector<std::string> mechanisms;
  if (!Greet(connection, mechanisms)) return false;
  switch (ChooseAuthMechanism(mechanisms)) {
    case SmtpAuthMechanism::CramMd5:
      if (!AuthenticateCramMd5(connection, accountName, accountPassword))
        return false;
      break;
    case SmtpAuthMechanism::Login:
      if (!AuthenticateLogin(connection, accountName, accountPassword))
        return false;
      break;
    case SmtpAuthMechanism::None:
      return false;
  }

  if (!Command(connection, "MAIL FROM:<" + senderAddress + ">", 200, 299) ||
      !Command(connection, "RCPT TO:<" + recipientAddress + ">", 200, 299) ||
      !Command(connection, "DATA", 354, 354))
    return false;
  std::string data = BuildMailData(senderAddress, recipientAddress, subject,
                                   FormatMailDate(std::time(nullptr)), body);
  SmtpReply accepted;
  return connection.SendRaw(data) && connection.ReadReply(accepted) &&
         Is2xx(accepted);
}

MailOutcome Send(const std::string& serverName, int32_t port,
                 const std::string& accountName,
                 const std::string& accountPassword,
                 const std::string& senderAddress,
                 const std::string& recipientAddress,
                 const std::string& subject, const std::string& body,
                 const SmtpTimeouts& timeouts,
                 const platform::Cancellation* cancel) {
  // Past the stop deadline nothing is started.
  if (platform::IsCancelled(cancel)) return MailOutcome::Abandoned;
  // Refused before anything is sent: a line break in a value that goes
  // into a command line or a header could add commands or fields of its
  // own. Authentication is required, so it needs both credentials.
  if (port < 1 || port > 65535) return MailOutcome::Failed;
  if (serverName.empty() || HasLineBreakOrNul(serverName))
    return MailOutcome::Failed;
  if (accountName.empty() || accountPassword.empty())
    return MailOutcome::Failed;
  // A password still sealed (its key could not be used) is no password:
  // it is never sent.
  if (platform::DataProtection::IsProtected(accountPassword))
    return MailOutcome::Failed;
  if (HasLineBreakOrNul(accountName) || !IsUsableAddress(senderAddress) ||
      !IsUsableAddress(recipientAddress))
    return MailOutcome::Failed;

  SmtpConnection connection(timeouts, cancel);
  bool sent =
      Exchange(connection, serverName, port, accountName, accountPassword,
               senderAddress, recipientAddress, subject, body);
  connection.QuitAndClose();
  if (sent) return MailOutcome::Sent;
  return connection.Abandoned() ? MailOutcome::Abandoned : MailOutcome::Failed;
}

}  // namespace

bool SendNotificationMail(
    const std::string& serverName, int32_t port, const std::string& accountName,
    const std::string& accountPassword, const std::string& senderAddress,
    const std::string& recipientAddress, const std::string& subject,
    const std::string& body, const SmtpTimeouts& timeouts,
    const platform::Cancellation* cancel, MailOutcome* outcome) {
  MailOutcome result = MailOutcome::Failed;
  try {
    result = Send(serverName, port, accountName, accountPassword, senderAddress,
                  recipientAddress, subject, body, timeouts, cancel);
  } catch (...) {
    result = MailOutcome::Failed;
  }
  if (outcome) *outcome = result;
  return result == MailOutcome::Sent;
}

}  // namespace qw::rules
