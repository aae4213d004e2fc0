// The mail client against a real mail server (a private exim).
#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <string>
#include <utility>
#include <vector>

#include "rules/smtp_client.h"
#include "support/exim_server.h"

namespace qw::rules {
namespace {

using test::EximOptions;
using test::EximServer;
using namespace std::chrono_literals;

// The usual limits: these exchanges succeed or are refused at once, so the
// limits only matter on a machine too busy to answer quickly.
const SmtpTimeouts kLimits{};
const std::string kSender = "watcher@example.org";
const std::string kRecipient = "admin@test.local";
const std::string kSubject = "Quellwatch email Notification";

// The notification a rule sends: lines end in LF only.
const std::string kNotification =
    "Dear\n"
    "This is email notification from the Quellwatch.\n"
    "The blow event has occured:\n"
    "\tEvent Date:2026/12/15\n"
    "\tEvent Time:04:32:08\n"
    "\tFile Path:/home/ann/watched/report.txt\n"
    "\tOperation:Modified\n";

// Puts a CR before every LF and leaves every other byte alone, so "a\nb" becomes "a\r\nb". An
// existing CR is not checked, so "a\r\n" would become "a\r\r\n"; callers pass LF-only text.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Fields keep their order and any duplicates, because the tests check both the count and the
// sequence of the fields.
struct StoredMail {
  std::vector<std::pair<std::string, std::string>> fields;  // name, value
  std::string body;
};

// Splits a stored message (CR LF lines) into unfolded header fields and
// body.
StoredMail ParseStored(const std::string& text) {
  StoredMail mail;
  // The first empty line ends the header. Without one, the whole text counts as header and the
  // body stays empty.
  size_t end = text.find("\r\n\r\n");
  std::string head =
      text.substr(0, end == std::string::npos ? text.size() : end);
  // Adding 4 skips the CR LF CR LF itself, so the body starts at its first byte.
  if (end != std::string::npos) mail.body = text.substr(end + 4);
  size_t start = 0;
  // The test is <= rather than <, so the last header line, which has no CR LF of its own, is still
  // read. After it, start is size + 2 and the loop ends. A head that is empty yields one empty
  // line, which is skipped.
  while (start <= head.size()) {
    size_t stop = head.find("\r\n", start);
    if (stop == std::string::npos) stop = head.size();
    std::string line = head.substr(start, stop - start);
    start = stop + 2;
    if (line.empty()) continue;
    // A line opening with a space or tab continues the previous field. It is appended with its
    // leading whitespace, so "Subject: Alert" and " Bcc: x" unfold to "Alert Bcc: x". Such a line
    // before any field is parsed as a field of its own.
    if ((line[0] == ' ' || line[0] == '\t') && !mail.fields.empty()) {
      mail.fields.back().second += line;
      continue;
    }
    size_t colon = line.find(':');
    // A line without a colon becomes a field named by the whole line, with an empty value, because
    // substr(0, npos) takes everything.
    std::string value =
        colon == std::string::npos ? "" : line.substr(colon + 1);
    // Only the single space after the colon is dropped: "To: a@b" gives "a@b", and "To:  a@b"
    // keeps one space.
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    mail.fields.emplace_back(line.substr(0, colon), value);
  }
  return mail;
}

class SmtpWithExim : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Every test of this fixture is skipped, with the reason, on a machine where the private exim
    // cannot run.
    if (!EximServer::Available(&why)) GTEST_SKIP() << why;
  }

  // Starts a server offering `mechanisms`; fails the test if it cannot.
  std::unique_ptr<EximServer> StartServer(EximOptions options) {
    auto server = std::make_unique<EximServer>(std::move(options));
    std::string error;
    // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
    // value. The failure is recorded and the server is still returned, so the calling test goes
    // on.
    EXPECT_TRUE(server->Start(&error)) << error;
    return server;
  }

  static bool Send(const EximServer& server, const std::string& account,
                   const std::string& password,
                   const std::string& subject = kSubject,
                   const std::string& body = kNotification,
                   const std::string& host = EximServer::kHost) {
    // Sender, recipient and limits are fixed here. Only the credentials, subject, body and host
    // vary between tests.
    return SendNotificationMail(host, server.port(), account, password, kSender,
                                kRecipient, subject, body, kLimits);
  }
};

TEST_F(SmtpWithExim, AuthenticatesWithCramMd5WhenOfferedElseLogin) {
  struct Case {
    std::vector<std::string> offered;
    const char* authenticator;  // as exim's log names it
  };
  // CRAM-MD5 must win whatever order the server lists it in. PLAIN is offered only beside LOGIN,
  // so LOGIN is taken then.
  const Case cases[] = {
      {{"CRAM-MD5", "LOGIN"}, "A=cram_md5:qwtest"},
      {{"LOGIN", "CRAM-MD5"}, "A=cram_md5:qwtest"},
      {{"PLAIN", "LOGIN"}, "A=login:qwtest"},
      {{"LOGIN"}, "A=login:qwtest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.authenticator);
    auto server = StartServer({c.offered});
    // The private server is on a port of its own, so the mail cannot reach a system mail server on
    // the standard port.
    ASSERT_NE(server->port(), 25);
    EXPECT_TRUE(Send(*server, EximServer::kAccount, EximServer::kPassword));
    EXPECT_EQ(server->WaitForMessages(1).size(), 1u);
    std::string log = server->MainLog();
    EXPECT_NE(log.find(c.authenticator), std::string::npos) << log;
  }
}

TEST_F(SmtpWithExim, FailsWithoutAUsableMechanismOrWithWrongCredentials) {
  struct Case {
    const char* what;
    std::vector<std::string> offered;
    std::string account;
    std::string password;
  };
  // Every case is a refusal. The "no AUTH offered" case shows the client refuses to send without
  // authenticating, even to a server that needs none.
  const Case cases[] = {
      {"only PLAIN offered",
       {"PLAIN"},
       EximServer::kAccount,
       EximServer::kPassword},
      // This server would take the mail without authentication.
      {"no AUTH offered", {}, EximServer::kAccount, EximServer::kPassword},
      {"wrong password, CRAM-MD5",
       {"CRAM-MD5"},
       EximServer::kAccount,
       "not-the-password"},
      {"wrong password, LOGIN",
       {"LOGIN"},
       EximServer::kAccount,
       "not-the-password"},
      {"unknown account",
       {"CRAM-MD5", "LOGIN"},
       "nobody",
       EximServer::kPassword},
      {"empty password", {"CRAM-MD5", "LOGIN"}, EximServer::kAccount, ""},
      {"empty account", {"CRAM-MD5", "LOGIN"}, "", EximServer::kPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = StartServer({c.offered});
    EXPECT_FALSE(Send(*server, c.account, c.password));
    // exim logs a message ("<=") before it accepts it.
    EXPECT_EQ(server->MainLog().find(" <= "), std::string::npos);
    // Only 100 ms is waited, because no message is expected; a longer wait would only slow the
    // failing path down.
    EXPECT_TRUE(server->WaitForMessages(1, 100ms).empty());
  }
}

TEST_F(SmtpWithExim, DeliversExactlyOurFieldsAndTheBodyWithCrLfLines) {
  auto server = StartServer({{"CRAM-MD5", "LOGIN"}});
  // A line of a single dot would end the message early without stuffing.
  const std::string body = kNotification + ".\n.hidden\n..two\nlast line";
  ASSERT_TRUE(Send(*server, EximServer::kAccount, EximServer::kPassword,
                   kSubject, body));
  auto messages = server->WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  StoredMail mail = ParseStored(messages[0]);

  std::vector<std::pair<std::string, std::string>> ours;
  // exim adds Received fields itself, so only the remaining fields are the client's.
  for (const auto& field : mail.fields)
    if (field.first != "Received") ours.push_back(field);
  ASSERT_EQ(ours.size(), 4u) << messages[0];
  EXPECT_EQ(ours[0], std::make_pair(std::string("From"), kSender));
  EXPECT_EQ(ours[1], std::make_pair(std::string("To"), kRecipient));
  EXPECT_EQ(ours[2], std::make_pair(std::string("Subject"), kSubject));
  EXPECT_EQ(ours[3].first, "Date");
  // Accepts dates such as "Tue, 15 Dec 2026 04:32:08 +0100": a two-digit day, a four-digit year
  // and a numeric offset.
  EXPECT_TRUE(boost::regex_match(
      ours[3].second,
      boost::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d )"
                   R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                   R"(\d{4} \d\d:\d\d:\d\d [+-]\d{4})")))
      << ours[3].second;
  // The body ends in "last line" with no LF, and the client ends that line with CR LF, so one LF
  // is appended before converting. The server removed the stuffing, so the single dots come back
  // as sent.
  EXPECT_EQ(mail.body, WithCrLf(body + "\n"));
}

TEST_F(SmtpWithExim, ALineBreakInTheSubjectAddsNoField) {
  auto server = StartServer({{"LOGIN"}});
  ASSERT_TRUE(Send(*server, EximServer::kAccount, EximServer::kPassword,
                   "Alert\r\nBcc: intruder@test.local\r\n\r\nfake body"));
  auto messages = server->WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  StoredMail mail = ParseStored(messages[0]);
  std::vector<std::string> names;
  for (const auto& field : mail.fields)
    if (field.first != "Received") names.push_back(field.first);
  EXPECT_EQ(names, (std::vector<std::string>{"From", "To", "Subject", "Date"}));
  for (const auto& field : mail.fields) {
    if (field.first == "Subject") {
      // The run of line breaks in the subject became single spaces, so the Bcc text and "fake
      // body" stay inside the Subject value.
      EXPECT_EQ(field.second, "Alert Bcc: intruder@test.local fake body");
    }
  }
  // The body is the notification alone: nothing from the subject reached it.
  EXPECT_EQ(mail.body, WithCrLf(kNotification));
}

TEST_F(SmtpWithExim, ConnectsByNameAndOverIpv6) {
  bool ipv6 = EximServer::Ipv6LoopbackAvailable();
  auto server = StartServer({{"CRAM-MD5"}, ipv6});
  std::vector<std::string> hosts = {"localhost"};
  // An IPv6 literal is tried both bare and in square brackets.
  if (ipv6) hosts.insert(hosts.end(), {"::1", "[::1]"});
  for (const std::string& host : hosts) {
    EXPECT_TRUE(Send(*server, EximServer::kAccount, EximServer::kPassword,
                     kSubject, kNotification, host))
        << host;
  }
  // One stored message is expected for each host name, so a connection that did not deliver shows
  // up as a missing message.
  EXPECT_EQ(server->WaitForMessages(hosts.size()).size(), hosts.size());
  if (ipv6) {
    // The log shows a client at [::1], so at least one mail came in over IPv6 and not only over
    // IPv4.
    EXPECT_NE(server->MainLog().find("[::1]"), std::string::npos);
  }
}

}  // namespace
}  // namespace qw::rules
