#include "rules/action.h"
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

// A failed exchange shows only as the false answer: nothing is logged.
bool CEmailAction::Execute(engine::CMessageLog&) {
  try {
    return SendNotificationMail(ServerName, Port, AccountName, AccountPassword,
                                SourceEmailAddr, TargetEmailAddr, Subject,
                                Body);
  } catch (...) {
    return false;
  }
}

bool CEmailAction::Verify(engine::CMessageLog&) {
  try {
    return SendNotificationMail(ServerName, Port, AccountName, AccountPassword,
                                SourceEmailAddr, TargetEmailAddr, kTestSubject,
                                kTestBody);
  } catch (...) {
    return false;
  }
}

}  // namespace qw::rules
