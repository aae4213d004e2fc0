// The mail client against a scripted server, for what a real server never
// does: wrong or garbled replies, silence, endless or oversized replies, a
// connection dropped halfway. Also the refusals that happen before any
// connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/message_log.h"
#include "platform/cancellation.h"
#include "rules/action.h"
#include "rules/base64.h"
#include "rules/deadline_texts.h"
#include "rules/resolve_host.h"
#include "rules/smtp_client.h"
#include "scripted_smtp_server.h"
#include "support/trace_lines.h"

namespace qw::rules {
namespace {

using test::ScriptedSmtpServer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The first limit is for connecting and the second for a reply, as the silent-server and
// connect-limit tests show: 1000 ms to connect, 300 ms for each reply line.
const SmtpTimeouts kShort{1000ms, 300ms};
// This is a marker compared with a step's reply; it is never sent.
const char kClose[] = "<close>";

// Waits for a client line that starts with `expect` (none for the
// greeting), then answers `reply`, or closes the connection for kClose.
struct Step {
  // An empty expect means no client line is read: the reply goes out right after the previous one,
  // so it can reach the client before the line it answers.
  std::string expect;
  // An empty reply sends nothing, which leaves the client waiting.
  std::string reply;
};

// Runs the steps; false once the client is gone or the server closed.
bool Play(ScriptedSmtpServer::Peer& peer, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (!step.expect.empty()) {
      for (;;) {
        // Each read uses the peer's default limit of 3000 ms, so a client that goes quiet ends the
        // script.
        auto line = peer.ReadLine();
        if (!line) return false;
        // This is a prefix test. Client lines that do not match are skipped, so a step expecting
        // "MAIL" passes over the credential lines before it.
        if (line->rfind(step.expect, 0) == 0) break;
      }
    }
    // The script stops here without sending anything.
    if (step.reply == kClose) return false;
    if (!peer.Send(step.reply)) return false;
  }
  return true;
}

bool Send(int port, const SmtpTimeouts& timeouts = kShort,
          const std::string& sender = "me@example.org",
          const std::string& recipient = "you@example.org",
          const std::string& account = "ann",
          const std::string& password = "secret") {
  // The host is always the IPv4 loopback address, and the subject and body are fixed; only the
  // limits, addresses and credentials vary.
  return SendNotificationMail("127.0.0.1", port, account, password, sender,
                              recipient, "Subject", "line one\nline two\n",
                              timeouts);
}

const Step kGreeting{"", "220 fake ESMTP\r\n"};
const Step kEhloLogin{"EHLO localhost", "250-fake\r\n250 AUTH LOGIN\r\n"};
const Step kEhloCram{"EHLO localhost", "250-fake\r\n250 AUTH CRAM-MD5\r\n"};

TEST(SmtpScripted, SendsTheWholeExchangeWithCrLfLinesAndQuits) {
  ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) {
    Play(peer,
         {kGreeting,
          {"EHLO", "250-fake\r\n250-SIZE 1000\r\n250 AUTH PLAIN LOGIN\r\n"},
          {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
          {Base64Encode("ann"), "334 UGFzc3dvcmQ6\r\n"},
          {Base64Encode("secret"), "235 ok\r\n"},
          {"MAIL FROM:", "250 ok\r\n"},
          {"RCPT TO:", "250 ok\r\n"},
          {"DATA", "354 go on\r\n"},
          {".", "250 queued\r\n"}});
  });
  EXPECT_TRUE(Send(server.port()));
  std::string received = server.Received();
  // The Date value depends on the clock, so it is cut out before comparing.
  size_t date = received.find("Date: ");
  size_t dateEnd = received.find("\r\n", date);
  // If "Date: " were missing, find would give npos for both positions and this assertion stops the
  // test before the erase.
  ASSERT_NE(dateEnd, std::string::npos) << received;
  // This keeps "Date: " and its CR LF, and removes only the value in between.
  received.erase(date + 6, dateEnd - date - 6);
  // The client greets as "localhost", picks LOGIN over PLAIN, puts the addresses in angle
  // brackets, ends the data with ".\r\n" and sends QUIT after the 250.
  EXPECT_EQ(received,
            "EHLO localhost\r\n"
            "AUTH LOGIN\r\n" +
                Base64Encode("ann") + "\r\n" + Base64Encode("secret") +
                "\r\n"
                "MAIL FROM:<me@example.org>\r\n"
                "RCPT TO:<you@example.org>\r\n"
                "DATA\r\n"
                "From: me@example.org\r\n"
                "To: you@example.org\r\n"
                "Subject: Subject\r\n"
                "Date: \r\n"
                "\r\n"
                "line one\r\n"
                "line two\r\n"
                ".\r\n"
                "QUIT\r\n");
}

TEST(SmtpScripted, FailsOnEveryReplyItMustNotAccept) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string neverSent;  // what the client must not have sent
    // How what the client sent ends: QUIT closes every failed exchange.
    std::string sentLast = "QUIT\r\n";
  };
  // The greeting cases check how a reply code is read: it needs three digits in range, followed by
  // a space or a dash. A reply whose codes change midway counts as a failed EHLO. A HELO fallback,
  // or a one-line EHLO reply, gives no mechanism to authenticate with.
  const std::vector<Case> cases = {
      {"greeting refused", {{"", "554 go away\r\n"}}, "EHLO"},
      {"garbage instead of a code", {{"", "hello there\r\n"}}, "EHLO"},
      {"code with a letter", {{"", "2x0 hi\r\n"}}, "EHLO"},
      {"code out of range", {{"", "620 hi\r\n"}}, "EHLO"},
      {"no space after the code", {{"", "220hi\r\n"}}, "EHLO"},
      {"codes change inside a reply",
       {kGreeting, {"EHLO", "250-fake\r\n220 AUTH LOGIN\r\n"}},
       "AUTH"},
      {"EHLO refused, HELO accepted: no mechanism",
       {kGreeting,
        {"EHLO localhost", "502 what?\r\n"},
        {"HELO localhost", "250 fake\r\n"}},
       "AUTH"},
      {"EHLO and HELO refused",
       {kGreeting,
        {"EHLO localhost", "500 no\r\n"},
        {"HELO localhost", "550 no\r\n"}},
       "AUTH"},
      {"single-line EHLO reply: no mechanism",
       {kGreeting, {"EHLO localhost", "250 fake\r\n"}},
       "AUTH"},
      {"challenge is not Base64",
       {kGreeting, kEhloCram, {"AUTH CRAM-MD5", "334 <12.34@fake>\r\n"}},
       // Nothing answers the challenge it could not read.
       "",
       "AUTH CRAM-MD5\r\nQUIT\r\n"},
      {"LOGIN without the user prompt",
       {kGreeting, kEhloLogin, {"AUTH LOGIN", "501 no\r\n"}},
       Base64Encode("ann")},
      {"credentials refused",
       {kGreeting,
        kEhloLogin,
        {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
        {Base64Encode("ann"), "334 UGFzc3dvcmQ6\r\n"},
        {Base64Encode("secret"), "535 no\r\n"}},
       "MAIL FROM"},
      {"sender refused",
       {kGreeting,
        kEhloLogin,
        {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
        {Base64Encode("ann"), "334 UGFzc3dvcmQ6\r\n"},
        {Base64Encode("secret"), "235 ok\r\n"},
        {"MAIL FROM", "550 no\r\n"}},
       "RCPT TO"},
      {"DATA answered without 354",
       {kGreeting,
        kEhloLogin,
        {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
        {Base64Encode("ann"), "334 UGFzc3dvcmQ6\r\n"},
        {Base64Encode("secret"), "235 ok\r\n"},
        {"MAIL FROM", "250 ok\r\n"},
        {"RCPT TO", "250 ok\r\n"},
        {"DATA", "250 ok\r\n"}},
       "From:"},
  };
  // The developer trace says where each exchange ended, and never what
  // the credentials were.
  const std::map<std::string, std::string> traced = {
      {"greeting refused",
       "no welcome from the server (the server answered "
       "554)"},
      {"garbage instead of a code", "no welcome from the server"},
      {"code with a letter", "no welcome from the server"},
      {"code out of range", "no welcome from the server"},
      {"no space after the code", "no welcome from the server"},
      {"codes change inside a reply", "EHLO and HELO failed"},
      {"EHLO refused, HELO accepted: no mechanism",
       "the server offers neither CRAM-MD5 nor LOGIN"},
      {"EHLO and HELO refused", "EHLO and HELO failed"},
      {"single-line EHLO reply: no mechanism",
       "the server offers neither CRAM-MD5 nor LOGIN"},
      {"challenge is not Base64", "CRAM-MD5 authentication failed"},
      {"LOGIN without the user prompt", "LOGIN authentication failed"},
      {"credentials refused", "LOGIN authentication failed"},
      {"sender refused", "the sender was refused (the server answered 550)"},
      {"DATA answered without 354",
       "DATA was refused (the server answered 250)"},
  };
  test::TraceLines trace;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSmtpServer server(
        [&](ScriptedSmtpServer::Peer& peer) { Play(peer, c.steps); });
    EXPECT_FALSE(Send(server.port()));
    {
      // Each failed exchange must add exactly one trace line.
      const auto lines = trace.Take();
      ASSERT_EQ(lines.size(), 1u);
      // The line reads "smtp: host:port: the mail was not sent: " followed by the reason for the
      // case.
      EXPECT_EQ(lines[0], "smtp: 127.0.0.1:" + std::to_string(server.port()) +
                              ": the mail was not sent: " + traced.at(c.what));
      // Neither the password nor its Base64 form may appear in the trace.
      EXPECT_EQ(lines[0].find("secret"), std::string::npos);
      EXPECT_EQ(lines[0].find(Base64Encode("secret")), std::string::npos);
    }
    std::string received = server.Received();
    // An empty neverSent is skipped, because find("") matches at position 0 in any text.
    if (!c.neverSent.empty()) {
      EXPECT_EQ(received.find(c.neverSent), std::string::npos) << received;
    }
    // Even a refused exchange must end politely with QUIT.
    EXPECT_TRUE(received.ends_with(c.sentLast)) << received;
  }
}

TEST(SmtpScripted, EachBadServerIsLeftWithinTheTimeLimits) {
  struct Case {
    const char* what;
    ScriptedSmtpServer::Script script;
  };
  const Case cases[] = {
      {"no greeting", [](ScriptedSmtpServer::Peer&) {}},
      {"no reply to EHLO",
       [](ScriptedSmtpServer::Peer& peer) { Play(peer, {kGreeting}); }},
      {"closes after AUTH LOGIN",
       [](ScriptedSmtpServer::Peer& peer) {
         Play(peer, {kGreeting, kEhloLogin, {"AUTH LOGIN", kClose}});
       }},
      {"a reply line of 1 MB",
       [](ScriptedSmtpServer::Peer& peer) {
         // A single reply line of 1 MiB, sent at once, must not hold the client past the limits.
         peer.Send("220 " + std::string(1 << 20, 'x') + "\r\n");
       }},
      {"endless continuation lines",
       [](ScriptedSmtpServer::Peer& peer) {
         if (!Play(peer, {kGreeting, {"EHLO", "250-fake\r\n"}})) return;
         const auto end = Clock::now() + 5s;
         // Lines are sent as fast as possible for up to 5 s. The loop ends early once a send fails
         // after the client has left.
         while (Clock::now() < end && peer.Send("250-more of it\r\n")) {
         }
       }},
      {"continuation lines trickling in",
       [](ScriptedSmtpServer::Peer& peer) {
         if (!Play(peer, {kGreeting, {"EHLO", "250-fake\r\n"}})) return;
         const auto end = Clock::now() + 5s;
         // Each line arrives within the 300 ms line limit, so only the limit on the whole reply
         // can end this one.
         while (Clock::now() < end && peer.Send("250-slowly\r\n"))
           std::this_thread::sleep_for(100ms);
       }},
      {"a line without end, a byte at a time",
       [](ScriptedSmtpServer::Peer& peer) {
         const auto end = Clock::now() + 5s;
         // One byte every 20 ms never completes a line, however long it goes on.
         while (Clock::now() < end && peer.Send("2"))
           std::this_thread::sleep_for(20ms);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSmtpServer server(c.script);
    const auto start = Clock::now();
    EXPECT_FALSE(Send(server.port()));
    auto elapsed = Clock::now() - start;
    // Each line within 300 ms, a whole reply within twice that; the margin
    // is for a busy machine, the scripts go on for 5 s or more.
    EXPECT_LT(elapsed, 2500ms);
    // This waits for the script to end, which happens once its sends fail after the client leaves.
    // The time is taken before it.
    server.Received();
  }
}

TEST(SmtpScripted, ASilentServerIsLeftAfterTheReplyLimit) {
  ScriptedSmtpServer server(
      [](ScriptedSmtpServer::Peer& peer) { Play(peer, {kGreeting}); });
  const auto start = Clock::now();
  EXPECT_FALSE(Send(server.port(), {1000ms, 300ms}));
  auto elapsed = Clock::now() - start;
  // At least the whole reply limit passed before giving up; the 10 ms margin is for clock
  // granularity.
  EXPECT_GE(elapsed, 290ms);
  EXPECT_LT(elapsed, 2500ms);
  // After the missing EHLO reply, the client still said QUIT.
  EXPECT_EQ(server.Received(), "EHLO localhost\r\nQUIT\r\n");
}

TEST(SmtpScripted, AConnectionThatIsNotTakenIsLeftAfterTheConnectLimit) {
  // A listener whose queue is full drops further connection requests.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  // The port stays 0 after zero-initialisation, so bind takes a free port, which getsockname then
  // reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A backlog of 0 lets the queue fill after very few connection requests.
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // The result is ignored: a non-blocking connect normally reports that it is still in progress.
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  // This gives the kernel time to queue the filler connections before the client tries.
  std::this_thread::sleep_for(50ms);

  const auto start = Clock::now();
  // A long reply limit: only the connect limit can end this early.
  EXPECT_FALSE(Send(ntohs(address.sin_port), {300ms, 5000ms}));
  auto elapsed = Clock::now() - start;
  // The client waited out the 300 ms connect limit rather than failing at once.
  EXPECT_GE(elapsed, 290ms);
  EXPECT_LT(elapsed, 2500ms);
  for (int fd : fillers) close(fd);
  close(listener);
}

// A server that would take any mail with any password (LOGIN).
void TakesAnything(ScriptedSmtpServer::Peer& peer) {
  // The steps with an empty expect answer the username and password without reading them. The
  // "MAIL" step then skips over the credential lines.
  Play(peer, {kGreeting,
              kEhloLogin,
              {"AUTH LOGIN", "334 x\r\n"},
              {"", "334 y\r\n"},
              {"", "235 ok\r\n"},
              {"MAIL", "250 ok\r\n"},
              {"RCPT", "250 ok\r\n"},
              {"DATA", "354 go\r\n"},
              {".", "250 ok\r\n"}});
}

TEST(SmtpScripted, UnsafeAddressesOrAccountAreRefusedBeforeConnecting) {
  struct Case {
    const char* what;
    std::string sender, recipient, account;
  };
  // The cases put CR LF, a lone LF, a lone CR, a NUL or a '>' into an address, or CR LF into the
  // account.
  const Case cases[] = {
      {"sender", "me@example.org>\r\nRCPT TO:<evil@example.org",
       "you@example.org", "ann"},
      {"recipient", "me@example.org",
       "you@example.org>\r\nRCPT TO:<evil@example.org", "ann"},
      {"recipient, LF only", "me@example.org",
       "you@example.org>\nRCPT TO:<evil@example.org", "ann"},
      {"sender, CR only", "me@example.org>\rRCPT TO:<evil@example.org",
       "you@example.org", "ann"},
      {"account", "me@example.org", "you@example.org", "ann\r\nRSET"},
      {"NUL in address", "me@example.org", std::string("you\0x@a", 7), "ann"},
      {"bracket in address", "me@example.org> RET=FULL ENVID=evil",
       "you@example.org", "ann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSmtpServer server(TakesAnything);
    EXPECT_FALSE(Send(server.port(), kShort, c.sender, c.recipient, c.account));
    // The refusal happens before any connection is made.
    EXPECT_FALSE(server.ClientConnected());
    // Nothing from the injected text reached the server.
    EXPECT_EQ(server.Received().find("evil"), std::string::npos);
  }
}

// A password still sealed (its key could not be used) is never sent, not
// even to a server that would take any password.
TEST(SmtpScripted, ASealedPasswordIsNeverSent) {
  ScriptedSmtpServer server(TakesAnything);
  // The password carries the sealed form, so it must be refused before connecting.
  EXPECT_FALSE(Send(server.port(), kShort, "me@example.org", "you@example.org",
                    "ann", "qwprotected:v1:c2VhbGVkIHRleHQ="));
  EXPECT_FALSE(server.ClientConnected());
  EXPECT_EQ(server.Received(), "");
}

TEST(SmtpScripted, BadPortsAndNamesFailWithoutWaiting) {
  struct Case {
    std::string host;
    int32_t port;
  };
  // Port 0, ports past 65535 and a negative port are all refused. So are an empty host, a name in
  // the reserved .invalid domain, an IPv4 literal out of range and a host containing CR LF.
  const Case cases[] = {{"127.0.0.1", 0},   {"127.0.0.1", 70000},
                        {"127.0.0.1", -25}, {"127.0.0.1", 65536},
                        {"", 25},           {"no-such-host.invalid", 25},
                        {"999.1.1.1", 25},  {"mail\r\n.example.org", 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
    const auto start = Clock::now();
    EXPECT_FALSE(SendNotificationMail(c.host, c.port, "ann", "secret",
                                      "me@example.org", "you@example.org",
                                      "Subject", "body\n", kShort));
    // Each of these must fail quickly, without running into the connect limit.
    EXPECT_LT(Clock::now() - start, 2500ms);
  }
}

// Sets the cancellation after `delay` on its own thread, and tells when.
class CancelLater {
 public:
  CancelLater(platform::Cancellation& cancel, std::chrono::milliseconds delay)
      : m_thread([this, &cancel, delay] {
          std::this_thread::sleep_for(delay);
          // The time is taken just before cancelling, so At marks the moment the stop was set.
          m_at = Clock::now();
          cancel.Cancel();
        }) {}
  // Joining here keeps the thread from outliving the Cancellation it refers to.
  ~CancelLater() { Join(); }
  Clock::time_point At() {
    // Joining first makes the thread's write of m_at visible before it is read.
    Join();
    return m_at;
  }

 private:
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  Clock::time_point m_at;
  std::thread m_thread;
};

// Keeps the connection open and says nothing more until the client leaves.
void FallSilent(ScriptedSmtpServer::Peer& peer) { peer.ReadUntilClosed(10s); }

// A stop ends the wait for a server that has gone quiet at once, long before
// any time limit would, and the mail is reported abandoned, not failed.
TEST(SmtpScripted, AStopAbandonsTheMailWhereverItWaits) {
  struct Case {
    const char* what;
    ScriptedSmtpServer::Script script;
  };
  const Case cases[] = {
      {"no greeting", FallSilent},
      {"no answer to EHLO",
       [](ScriptedSmtpServer::Peer& peer) {
         // EHLO is read but gets no answer.
         Play(peer, {kGreeting, {"EHLO", ""}});
         FallSilent(peer);
       }},
      {"no answer to the message",
       [](ScriptedSmtpServer::Peer& peer) {
         Play(peer, {kGreeting,
                     kEhloLogin,
                     {"AUTH LOGIN", "334 x\r\n"},
                     {"", "334 y\r\n"},
                     {"", "235 ok\r\n"},
                     {"MAIL", "250 ok\r\n"},
                     {"RCPT", "250 ok\r\n"},
                     {"DATA", "354 go\r\n"},
                     {".", ""}});
         FallSilent(peer);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSmtpServer server(c.script);
    platform::Cancellation cancel;
    // The cancellation is declared before the stop, so the stop's thread is joined before the
    // cancellation is destroyed.
    CancelLater stop(cancel, 300ms);
    // The outcome starts as Sent, so the check below shows that the call overwrote it.
    MailOutcome outcome = MailOutcome::Sent;
    // Limits far beyond the test's: only the stop can end it in time.
    EXPECT_FALSE(SendNotificationMail(
        "127.0.0.1", server.port(), "ann", "secret", "me@example.org",
        "you@example.org", "Subject", "body\n", {20s, 20s}, &cancel, &outcome));
    const auto answered = Clock::now();
    EXPECT_EQ(outcome, MailOutcome::Abandoned);
    // Within 500 ms of the stop, the call had returned, far inside the 20 s limits.
    EXPECT_LT(answered - stop.At(), 500ms);
    // The stop came after the connection was made, so these cases test waits inside the exchange.
    EXPECT_TRUE(server.ClientConnected());
  }
}

// An unset cancellation changes nothing: a mail is sent or fails as before,
// and a refusal is a failure, not an abandoned mail.
TEST(SmtpScripted, WithoutAStopTheOutcomeIsTheServers) {
  struct Case {
    const char* what;
    ScriptedSmtpServer::Script script;
    MailOutcome expected;
  };
  const Case cases[] = {
      {"accepted", TakesAnything, MailOutcome::Sent},
      {"refused",
       [](ScriptedSmtpServer::Peer& peer) {
         Play(peer, {{"", "554 go away\r\n"}});
       },
       MailOutcome::Failed},
      {"silent past the reply limit", FallSilent, MailOutcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSmtpServer server(c.script);
    platform::Cancellation cancel;
    // The outcome starts as Abandoned, so a Sent or Failed result must have been written by the
    // call.
    MailOutcome outcome = MailOutcome::Abandoned;
    EXPECT_EQ(
        SendNotificationMail("127.0.0.1", server.port(), "ann", "secret",
                             "me@example.org", "you@example.org", "Subject",
                             "body\n", kShort, &cancel, &outcome),
        c.expected == MailOutcome::Sent);
    EXPECT_EQ(outcome, c.expected);
  }
}

TEST(SmtpScripted, AMailStartedAfterTheStopMakesNoConnection) {
  ScriptedSmtpServer server(TakesAnything);
  platform::Cancellation cancel;
  // The stop is set before the call starts.
  cancel.Cancel();
  MailOutcome outcome = MailOutcome::Sent;
  const auto start = Clock::now();
  EXPECT_FALSE(SendNotificationMail(
      "127.0.0.1", server.port(), "ann", "secret", "me@example.org",
      "you@example.org", "Subject", "body\n", kShort, &cancel, &outcome));
  // No connect or reply limit was waited out.
  EXPECT_LT(Clock::now() - start, 100ms);
  EXPECT_EQ(outcome, MailOutcome::Abandoned);
  EXPECT_FALSE(server.ClientConnected());

  // Nor is a name looked up.
  std::vector<ResolvedAddress> addresses;
  // The lookup also sees the stop before starting, and leaves the address list empty.
  EXPECT_EQ(ResolveHost("localhost", 25, 5s, addresses, &cancel),
            HostLookup::Abandoned);
  EXPECT_TRUE(addresses.empty());
}

// The email action says in the log that the stop deadline ended it, and
// only then: a server's refusal still shows as the false answer alone.
TEST(SmtpScripted, TheEmailActionLogsAnAbandonedMailOnly) {
  struct Case {
    const char* what;
    ScriptedSmtpServer::Script script;
    bool stop;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"stopped", FallSilent, true, {kMailAbandonedAtDeadline}},
      {"refused",
       [](ScriptedSmtpServer::Peer& peer) {
         Play(peer, {{"", "554 go away\r\n"}});
       },
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSmtpServer server(c.script);
    CEmailAction action("mail", "127.0.0.1", server.port(), "ann", "secret",
                        "me@example.org", "you@example.org");
    platform::Cancellation cancel;
    std::optional<CancelLater> stop;
    // The refused case starts no stop thread. When there is one, it is destroyed before the
    // cancellation.
    if (c.stop) stop.emplace(cancel, 300ms);
    engine::CMessageLog log;
    const auto start = Clock::now();
    EXPECT_FALSE(action.Execute(log, &cancel));
    // The action's own limits are 5 and 10 s.
    EXPECT_LT(Clock::now() - start, 2s);
    std::vector<std::string> texts;
    for (const auto& entry : log.Entries()) texts.push_back(entry.text);
    // Only the stopped case logs the abandoned-mail text; a refusal adds nothing to the log.
    EXPECT_EQ(texts, c.texts);
  }
}

}  // namespace
}  // namespace qw::rules
