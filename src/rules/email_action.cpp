#include "platform/trace.h"
#include "rules/action.h"
#include "rules/deadline_texts.h"
#include "rules/smtp_client.h"

namespace qw::rules {

namespace {

constexpr char kTestSubject[] = "Quellwatch Email Notification Test";
constexpr char kTestBody[] = "Test mail for Quellwatch.";

}  // namespace

CEmailAction::CEmailAction(std::string name, std::string serverName,
                           int32_t port, std::string accountName,
                           std::string accountPassword,
                           std::string sourceEmailAddr,
                           std::string targetEmailAddr)
    : ServerName(std::move(serverName)),
      Port(port),
      AccountName(std::move(accountName)),
      AccountPassword(std::move(accountPassword)),
      SourceEmailAddr(std::move(sourceEmailAddr)),
      TargetEmailAddr(std::move(targetEmailAddr)) {
  Name = std::move(name);
}

// A failed exchange shows only as the false answer: nothing is logged (the
// developer trace says why). A mail given up at the stop deadline is
// logged, so that it is not taken for a server's refusal.
bool CEmailAction::Execute(engine::CMessageLog& log,
                           const platform::Cancellation* cancel) {
  try {
    MailOutcome outcome = MailOutcome::Failed;
    bool sent = SendNotificationMail(
        ServerName, Port, AccountName, AccountPassword, SourceEmailAddr,
        TargetEmailAddr, Subject, Body, {}, cancel, &outcome);
    if (outcome == MailOutcome::Abandoned)
      log.LogError(kMailAbandonedAtDeadline);
    return sent;
  } catch (...) {
    platform::Trace("smtp", "the mail of " + Name + " was not sent: " +
                                platform::CurrentExceptionText());
    return false;
  }
}

bool CEmailAction::Verify(engine::CMessageLog&) {
  try {
    return SendNotificationMail(ServerName, Port, AccountName, AccountPassword,
                                SourceEmailAddr, TargetEmailAddr, kTestSubject,
                                kTestBody);
  } catch (...) {
    platform::Trace("smtp", "the test mail of " + Name + " was not sent: " +
                                platform::CurrentExceptionText());
    return false;
  }
}

}  // namespace qw::rules
