// The pieces of the mail client that need no server: Base64, the CRAM-MD5
// answer, the AUTH line of the EHLO reply, the message text and its date.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "rules/base64.h"
#include "rules/cram_md5.h"
#include "rules/mail_date.h"
#include "rules/smtp_auth_mechanisms.h"
#include "rules/smtp_message.h"

namespace qw::rules {
namespace {

// Each vector is checked in both directions: encoding, and decoding back to the original.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64Encode(plain), encoded);
    // The output starts out as "junk", so the test also shows that decoding replaces the output
    // rather than appending to it.
    std::string decoded = "junk";
    EXPECT_TRUE(Base64Decode(encoded, decoded)) << encoded;
    EXPECT_EQ(decoded, plain);
  }
  std::string bytes;
  // All 256 byte values, NUL and high bytes included, must survive a round trip.
  for (int i = 0; i < 256; ++i) bytes += char(i);
  std::string back;
  ASSERT_TRUE(Base64Decode(Base64Encode(bytes), back));
  EXPECT_EQ(back, bytes);
}

TEST(Base64, RefusesWhatIsNotBase64) {
  // Refused in turn: missing padding, a short group, too much padding, a foreign character,
  // padding inside a group, padding at the start, a space, data after padding, and a newline.
  for (const char* text : {"Zg=", "Zg", "Z===", "Zm9v!A==", "Zm=v", "=Zm9",
                           "Zm9v Zm9v", "Zg==Zg==", "Zm9\n"}) {
    std::string out = "junk";
    EXPECT_FALSE(Base64Decode(text, out)) << text;
    // A refused input leaves the output empty, never partly decoded.
    EXPECT_TRUE(out.empty());
  }
}

TEST(CramMd5, AnswersTheExampleOfTheStandard) {
  std::string answer;
  ASSERT_TRUE(
      CramMd5Answer(Base64Encode("<1896.697170952@postoffice.reston.mci.net>"),
                    "tim", "tanstaaftanstaaf", answer));
  EXPECT_EQ(answer, "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
  std::string decoded;
  // The answer decodes to the account, one space and 32 lowercase hex digits of the digest.
  ASSERT_TRUE(Base64Decode(answer, decoded));
  EXPECT_EQ(decoded, "tim b913a602c7eda7a495b4e6e7334d3890");
}

TEST(CramMd5, RefusesAChallengeThatIsNotBase64) {
  std::string answer = "junk";
  // The challenge is passed raw, not Base64-encoded, so the answer must fail and come back empty.
  EXPECT_FALSE(
      CramMd5Answer("<1896.697170952@postoffice>", "tim", "pw", answer));
  EXPECT_TRUE(answer.empty());
}

TEST(AuthMechanisms, CramMd5BeforeLoginAndNeverPlain) {
  struct Case {
    std::vector<std::string> lines;
    SmtpAuthMechanism chosen;
  };
  // Keywords are matched case-insensitively, and "AUTH=LOGIN" counts like "AUTH LOGIN". "XAUTH" is
  // not taken for AUTH, and PLAIN alone gives no mechanism.
  const Case cases[] = {
      {{"mail.test", "AUTH LOGIN CRAM-MD5"}, SmtpAuthMechanism::CramMd5},
      {{"mail.test", "AUTH CRAM-MD5 LOGIN"}, SmtpAuthMechanism::CramMd5},
      {{"mail.test", "SIZE 100", "auth plain cram-md5"},
       SmtpAuthMechanism::CramMd5},
      {{"mail.test", "AUTH PLAIN LOGIN", "8BITMIME"}, SmtpAuthMechanism::Login},
      {{"mail.test", "AUTH=LOGIN"}, SmtpAuthMechanism::Login},
      {{"mail.test", "AUTH PLAIN"}, SmtpAuthMechanism::None},
      {{"mail.test", "AUTH"}, SmtpAuthMechanism::None},
      {{"mail.test", "PIPELINING", "XAUTH CRAM-MD5"}, SmtpAuthMechanism::None},
      // The first line names the server, it is no keyword line.
      {{"AUTH CRAM-MD5"}, SmtpAuthMechanism::None},
  };
  for (const Case& c : cases) {
    // The last line of each case names the case in a failure message.
    EXPECT_EQ(ChooseAuthMechanism(CollectAuthMechanisms(c.lines)), c.chosen)
        << c.lines.back();
  }
}

TEST(MailData, HasTheFourFieldsAndCrLfLinesWithDotStuffing) {
  struct Case {
    const char* body;
    const char* sentBody;
  };
  // LF, CR LF and a lone CR each become CR LF, and a last line without a break gets one. A line
  // starting with a dot gets a second dot, while a dot inside a line is left alone. An empty body
  // adds nothing before the terminating ".\r\n".
  const Case cases[] = {
      {"one\ntwo\n", "one\r\ntwo\r\n"},
      {"one\r\ntwo", "one\r\ntwo\r\n"},
      {"lone\rcr\r", "lone\r\ncr\r\n"},
      {"mixed\n\r\n\rend", "mixed\r\n\r\n\r\nend\r\n"},
      {".\n.hidden\n..two\nmid.dle\n",
       "..\r\n..hidden\r\n...two\r\nmid.dle\r\n"},
      {"\n.", "\r\n..\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildMailData("me@a.org", "you@b.org", "Hi",
                            "Tue, 15 Dec 2026 04:32:08 +0100", c.body),
              std::string("From: me@a.org\r\nTo: you@b.org\r\nSubject: Hi\r\n"
                          "Date: Tue, 15 Dec 2026 04:32:08 +0100\r\n\r\n") +
                  c.sentBody + ".\r\n")
        << c.body;
  }
}

TEST(MailData, LineBreaksInTheSubjectBecomeSpaces) {
  std::string data =
      BuildMailData("a@b", "c@d", "Hi\r\nBcc: x@y\n\nmore\r", "D", "body\n");
  // A run of CR and LF characters becomes a single space: "x@y\n\nmore" gives "x@y more", and a
  // trailing CR leaves a trailing space.
  EXPECT_NE(data.find("Subject: Hi Bcc: x@y more \r\nDate: D\r\n\r\n"),
            std::string::npos)
      << data;
}

// Sets TZ for one test and puts the old value back.
class ZoneOverride {
 public:
  explicit ZoneOverride(const char* zone) {
    if (const char* old = std::getenv("TZ")) m_old = old;
    // The presence of TZ is recorded apart from its value, so an empty TZ is restored as set
    // rather than removed.
    m_had = std::getenv("TZ") != nullptr;
    setenv("TZ", zone, 1);
    // tzset makes the C library read the new TZ; without it, local time could still use the old
    // zone.
    tzset();
  }
  ~ZoneOverride() {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    // The zone is reloaded after restoring, so later tests see the machine's own zone again.
    tzset();
  }

 private:
  std::string m_old;
  bool m_had = false;
};

TEST(MailDate, LocalTimeWithNumericOffsetAndEnglishNames) {
  struct Case {
    const char* zone;
    std::time_t when;
    const char* text;
  };
  // The cases are POSIX TZ strings. One instant is shown in winter, summer time, a negative offset
  // and a half-hour offset; the epoch is shown in UTC.
  const Case cases[] = {
      // 2026-12-15 03:32:08 UTC
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1797305528,
       "Tue, 15 Dec 2026 04:32:08 +0100"},
      // 2026-07-01 12:00:00 UTC, daylight saving time
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1782907200,
       "Wed, 01 Jul 2026 14:00:00 +0200"},
      {"EST5EDT,M3.2.0,M11.1.0", 1797305528, "Mon, 14 Dec 2026 22:32:08 -0500"},
      {"<+0530>-5:30", 1797305528, "Tue, 15 Dec 2026 09:02:08 +0530"},
      {"UTC0", 0, "Thu, 01 Jan 1970 00:00:00 +0000"},
  };
  for (const Case& c : cases) {
    // The override lives for one iteration, so each case starts from the restored zone.
    ZoneOverride zone(c.zone);
    EXPECT_EQ(FormatMailDate(c.when), c.text) << c.zone;
  }
}

}  // namespace
}  // namespace qw::rules
