#include "rules/smtp_client.h"

#include <ctime>

#include "platform/data_protection.h"
#include "platform/trace.h"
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
  // Every way the exchange can end without the message is traced, with the
  // step it ended at (never with what was sent).
  SmtpReply last;
  auto failed = [&](const char* step) {
    if (platform::TraceOn())
      platform::Trace("smtp",
                      serverName + ":" + std::to_string(port) +
                          ": the mail was not sent: " + step +
                          (last.code ? " (the server answered " +
                                           std::to_string(last.code) + ")"
                                     : ""));
    return false;
  };
  auto command = [&](const std::string& text, int low, int high) {
    last = {};
    return Command(connection, text, low, high, last);
  };
  if (!connection.Connect(serverName, port))
    return failed("no connection could be made");
  if (!connection.ReadReply(last) || !Is2xx(last))
    return failed("no welcome from the server");
  last = {};  // the steps below say their own answer, where they keep one

  std::vector<std::string> mechanisms;
  if (!Greet(connection, mechanisms)) return failed("EHLO and HELO failed");
  switch (ChooseAuthMechanism(mechanisms)) {
    case SmtpAuthMechanism::CramMd5:
      if (!AuthenticateCramMd5(connection, accountName, accountPassword))
        return failed("CRAM-MD5 authentication failed");
      break;
    case SmtpAuthMechanism::Login:
      if (!AuthenticateLogin(connection, accountName, accountPassword))
        return failed("LOGIN authentication failed");
      break;
    case SmtpAuthMechanism::None:
      return failed("the server offers neither CRAM-MD5 nor LOGIN");
  }

  if (!command("MAIL FROM:<" + senderAddress + ">", 200, 299))
    return failed("the sender was refused");
  if (!command("RCPT TO:<" + recipientAddress + ">", 200, 299))
    return failed("the recipient was refused");
  if (!command("DATA", 354, 354)) return failed("DATA was refused");
  std::string data = BuildMailData(senderAddress, recipientAddress, subject,
                                   FormatMailDate(std::time(nullptr)), body);
  last = {};
  if (!connection.SendRaw(data) || !connection.ReadReply(last) || !Is2xx(last))
    return failed("the message was not accepted");
  return true;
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
  // own. Authentication is required, so it needs both credentials. A
  // password still sealed (its key could not be used) is no password: it
  // is never sent.
  const char* refusal = nullptr;
  if (port < 1 || port > 65535)
    refusal = "the port is out of range";
  else if (serverName.empty() || HasLineBreakOrNul(serverName))
    refusal = "the server name is empty or holds a line break";
  else if (accountName.empty() || accountPassword.empty())
    refusal = "the account name or password is empty";
  else if (platform::DataProtection::IsProtected(accountPassword))
    refusal = "the password is still sealed";
  else if (HasLineBreakOrNul(accountName) || !IsUsableAddress(senderAddress) ||
           !IsUsableAddress(recipientAddress))
    refusal = "the account name or an address holds a line break or a bracket";
  if (refusal) {
    platform::Trace("smtp", std::string("the mail was not sent: ") + refusal);
    return MailOutcome::Failed;
  }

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
    platform::Trace(
        "smtp", "the mail was not sent: " + platform::CurrentExceptionText());
    result = MailOutcome::Failed;
  }
  if (outcome) *outcome = result;
  return result == MailOutcome::Sent;
}

}  // namespace qw::rules
