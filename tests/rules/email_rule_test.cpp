// A rule that fires an email action: the notification reaches a real mail
// server, and the Action Console row tells the outcome.
#include <gtest/gtest.h>

#include "rules/rule.h"
#include "support/exim_server.h"

namespace qw::rules {
namespace {

using test::EximServer;

// Skips when no local Exim can be started. Otherwise one rule whose value "txt" matches the
// change's ".txt" extension fires the email action against that server.
TEST(EmailRule, FiringRuleDeliversTheNotificationAndAddsASuccessRow) {
  std::string why;
  if (!EximServer::Available(&why)) GTEST_SKIP() << why;
  EximServer server({{"CRAM-MD5", "LOGIN"}});
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  CEmailAction action("mail admin", EximServer::kHost, server.port(),
                      EximServer::kAccount, EximServer::kPassword,
                      "watcher@example.org", "admin@test.local");
  CRule rule{kObjectExtension, kOperatorEqualTo, "txt", &action, "txt files"};
  engine::CFileChange change(engine::ChangeType::kModified,
                             "/srv/data/.hidden.txt", 0x80, 10, "ann", ".txt",
                             0, 0, 0);
  engine::CMessageLog log;
  ActionResults results;
  RuleContext context{log, results};
  ASSERT_TRUE(InvokeRule(rule, change, context));

  auto rows = results.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "mail admin");
  EXPECT_EQ(rows[0].result, "Succcess");
  auto messages = server.WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  // The stored message ends its lines in CRLF, while the action's own Body uses bare newlines. The
  // date and time come from the row, not from the change.
  const std::string expectedBody =
      "Dear\r\n"
      "This is email notification from the Quellwatch.\r\n"
      "The blow event has occured:\r\n"
      "\tEvent Date:" +
      rows[0].date +
      "\r\n"
      "\tEvent Time:" +
      rows[0].time +
      "\r\n"
      "\tFile Path:/srv/data/.hidden.txt\r\n"
      "\tOperation:Modified\r\n";
  const std::string& stored = messages[0];
  // The first empty line ends the headers, so the body starts four bytes after it.
  size_t bodyStart = stored.find("\r\n\r\n");
  ASSERT_NE(bodyStart, std::string::npos);
  EXPECT_EQ(stored.substr(bodyStart + 4), expectedBody);
  EXPECT_NE(stored.find("\r\nSubject: Quellwatch email Notification\r\n"),
            std::string::npos);
  EXPECT_EQ(log.Count(), 0u);

  // A wrong password: the row says "Fail" and nothing is logged.
  action.AccountPassword = "wrong";
  // The same rule and change are reused, so the new row is appended after the success row and is
  // read with back().
  ASSERT_TRUE(InvokeRule(rule, change, context));
  EXPECT_EQ(results.Rows().back().result, "Fail");
  EXPECT_EQ(log.Count(), 0u);
}

}  // namespace
}  // namespace qw::rules
