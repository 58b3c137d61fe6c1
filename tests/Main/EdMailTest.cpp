// The crash mail against a loopback relay, and the dialog that sends it from
// a failing child process.
#include "EdCrashTestUtil.h"
#include "Main/EdApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The commands a complete mail opens with, up to the point where the message text starts. The two
// rcpt lines come from the single recipient string that UseRelay sets: it is split at the
// semicolons, the blank before each address is dropped, and the empty piece after the last
// semicolon yields no recipient.
constexpr const char* kHead =
    "helo client.xq.test\r\n"
    "mail from:<crash@xq.test>\r\n"
    "rcpt to:<a@xq.test>\r\n"
    "rcpt to:<b@xq.test>\r\n"
    "data\r\n";

// Mail settings and the reply address outlast a single test, so SetUp and TearDown bracket each
// case. A test points the settings at its own SmtpRelay with UseRelay, sends through Mail, which
// returns 0 when the message was accepted and 1 when it was not, and then examines what the relay
// received.
class EdMail : public testing::Test {
 protected:
  void SetUp() override {
    EdTestReset();
    EdSetReplyAddress(u"player@xq.test");
  }
  void TearDown() override {
    // The relay of a finished test is gone, so the settings must not keep its address. Names under
    // .invalid are reserved and never resolve.
    EdSetMailSettings("bugs.quellbrook.invalid:6112", "crash@quellbrook.invalid",
                      "bugs@quellbrook.invalid", "client.quellbrook.invalid", 0);
    EdSetReplyAddress(u"");
  }

  static void UseRelay(const std::string& relay, uint32_t timeLimitMs = 10000) {
    // The leading blank and the trailing semicolon are deliberate input: the To header repeats
    // this string unchanged, while the rcpt commands carry bare addresses.
    EdSetMailSettings(relay.c_str(), "crash@xq.test", " a@xq.test; b@xq.test;", "client.xq.test",
                      timeLimitMs);
  }

  // Mails `report` on this thread; the buffer is sized as the crash report's.
  static uint32_t Mail(const std::string& report, const char* notes, bool includeReply,
                       size_t bufferSize = ED_REPORT_BYTES) {
    // Filling with zeros supplies the terminator: std::string::copy writes none, and the next line
    // copies at most bufferSize - 1 bytes, so the last byte stays zero even for an oversized
    // report.
    buffer_.assign(bufferSize, 0);
    report.copy(buffer_.data(), std::min(report.size(), bufferSize - 1));
    // The path mixes both kinds of separator, and the subject must still show only Widget.cpp.
    return EdMailReport("Xq", "Assertion", "src\\Ui/Widget.cpp", 42, notes, bufferSize,
                        buffer_.data(), includeReply, nullptr);
  }

  // The message text between "data" and the final dot.
  static std::string Body(const std::string& transcript) {
    size_t start = transcript.find("data\r\n");
    size_t end = transcript.find("\r\n.\r\n");
    if (start == std::string::npos || end == std::string::npos) return {};
    // The 6 skips "data\r\n", and the 2 keeps the line end of the last text line. For
    // "data\r\nHi\r\n.\r\n", start is 0 and end is 8, so 4 bytes from offset 6 are returned:
    // "Hi\r\n".
    return transcript.substr(start + 6, end + 2 - start - 6);
  }

  static inline std::vector<char> buffer_;
};

TEST_F(EdMail, TranscriptIsExact) {
  SmtpRelay relay;
  UseRelay(relay.address());
  const std::string report = "*--> Crash <--*\r\nAssertion: x\r\n";
  ASSERT_EQ(Mail(report, "It froze", true), 0u);
  // The whole conversation is compared, so an added header, a changed blank line or a different
  // order fails here. The blank line ahead of the "Email from" heading is extra, since the report
  // already ends its own last line.
  std::string expected = std::string("\n") + kHead +
                         "From: crash@xq.test <crash@xq.test>\r\n"
                         "To:  a@xq.test; b@xq.test;\r\n"
                         "Subject: Error:Assertion Xq (Widget.cpp:42) (notes)\r\n"
                         "Content-Type: text/plain; charset=\"utf-8\"\r\n"
                         "\r\n" +
                         report +
                         "\r\n*--> Email from <--*\r\n"
                         "player@xq.test\r\n"
                         "\r\n"
                         "User notes:\r\nIt froze\r\n"
                         "\r\n"
                         ".\r\n"
                         "quit\r\n";
  EXPECT_EQ(relay.Transcript(), expected);
}

// The two inputs act independently: non-empty notes add the "(notes)" suffix and the notes
// section, while includeReply picks the address under the "Email from" heading, the player's or
// else the crash sender's.
TEST_F(EdMail, NotesAndReplyBoxChangeSubjectAndSender) {
  struct Case {
    const char* notes;
    bool includeReply;
    const char* subject;
    const char* from;
  };
  const Case cases[] = {
      {"", true, "Subject: Error:Assertion Xq (Widget.cpp:42)\r\n", "player@xq.test"},
      {"n", false, "Subject: Error:Assertion Xq (Widget.cpp:42) (notes)\r\n", "crash@xq.test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notes);
    SmtpRelay relay;
    UseRelay(relay.address());
    ASSERT_EQ(Mail("r", c.notes, c.includeReply), 0u);
    std::string body = Body(relay.Transcript());
    EXPECT_NE(body.find(c.subject), std::string::npos) << body;
    EXPECT_NE(body.find(std::string("*--> Email from <--*\r\n") + c.from + "\r\n"),
              std::string::npos)
        << body;
    EXPECT_EQ(body.find("User notes:") != std::string::npos, c.notes[0] != 0) << body;
  }
}

// In SMTP a hyphen after the reply code announces further lines, and a blank marks the last one. A
// client that answered after "220-relay.xq.test" would talk before its turn, which spokeEarly
// reports.
TEST_F(EdMail, WaitsForTheLastLineOfMultiLineReplies) {
  SmtpScript script;
  script.greeting = "220-relay.xq.test\r\n220-no spam\r\n220 ready\r\n";
  script.heloReply = "250-relay.xq.test\r\n250-SIZE 1000000\r\n250 HELP\r\n";
  SmtpRelay relay(script);
  UseRelay(relay.address());
  ASSERT_EQ(Mail("r", "", true), 0u);
  std::string transcript = relay.Transcript();
  EXPECT_FALSE(relay.spokeEarly());
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(transcript.rfind(std::string("\n") + kHead, 0), 0u) << transcript;
  EXPECT_NE(transcript.find("\r\n.\r\nquit\r\n"), std::string::npos);
}

TEST_F(EdMail, FailuresAreNotSent) {
  struct Case {
    const char* name;
    SmtpScript script;
    uint32_t timeLimitMs;
  };
  SmtpScript refused;
  refused.rcptReply = "550 no such user\r\n";
  SmtpScript dropped;
  dropped.dropAfterData = true;
  SmtpScript silent;
  silent.silent = true;
  const Case cases[] = {
      {"recipient refused", refused, 10000},
      {"connection dropped before the final reply", dropped, 10000},
      {"relay never answers", silent, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpRelay relay(c.script);
    UseRelay(relay.address(), c.timeLimitMs);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Mail("r", "", true), 1u);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    // A refusal ends the mail at once; silence ends it at the time limit.
    EXPECT_LT(ms, c.script.silent ? 3000 : 2000);
    if (c.script.silent) {
      // The lower bound sits a little under the 300 ms limit to tolerate timer rounding; it shows
      // that the client really waited instead of failing at once.
      EXPECT_GE(ms, 250);
    }
    std::string transcript = relay.Transcript();
    // After a failure the client leaves without the closing command, so "quit" in a transcript
    // marks a mail that went through.
    EXPECT_EQ(transcript.find("quit"), std::string::npos) << transcript;
  }
}

TEST_F(EdMail, NoRelayListeningFails) {
  uint16_t port;
  {
    SmtpRelay closed;  // a port that nothing listens on once it is gone
    port = closed.port();
  }
  UseRelay("127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(Mail("r", "", true), 1u);
}

TEST_F(EdMail, LinesAreDotStuffedAndKeptUnderTheLimit) {
  SmtpRelay relay;
  UseRelay(relay.address());
  std::string longLine(2500, 'y');
  // Covers a dot at the start of the text, after a CRLF, after a lone LF (which must become CRLF
  // first) and as an unterminated last line. The 2500 y's need at least three lines of 998 or
  // fewer.
  std::string report = ".hidden\r\n..two\r\nplain\n.bare\r\n" + longLine + "\r\n.";
  ASSERT_EQ(Mail(report, ".\r\n.notes", true), 0u);
  std::string transcript = relay.Transcript();
  std::string body = Body(transcript);
  EXPECT_NE(body.find("\r\n..hidden\r\n...two\r\nplain\r\n..bare\r\n"), std::string::npos)
      << body;
  EXPECT_NE(body.find("\r\n..\r\n*--> Email from"), std::string::npos) << body;
  EXPECT_NE(body.find("User notes:\r\n..\r\n..notes\r\n"), std::string::npos) << body;
  // Exactly one end of the message, at its end.
  EXPECT_EQ(transcript.find("\r\n.\r\n"), transcript.size() - 11);
  size_t ys = 0;
  for (size_t start = 0; start < body.size();) {
    size_t end = body.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 998u);
    std::string line = body.substr(start, end - start);
    // Adds up the lines made of y's alone; empty lines pass too but add 0. A total of 2500 shows
    // that splitting lost nothing.
    if (line.find_first_not_of('y') == std::string::npos) ys += line.size();
    start = end + 2;
  }
  EXPECT_EQ(ys, longLine.size());
}

TEST_F(EdMail, ReportIsCutWhereTheParameterBlockBegins) {
  SmtpRelay relay;
  UseRelay(relay.address());
  const size_t size = 8192;
  ASSERT_EQ(Mail(std::string(size, 'r'), "", true, size), 0u);
  std::string body = Body(relay.Transcript());
  size_t rs = size_t(std::count(body.begin(), body.end(), 'r'));
  // "crash@" and "Error:" hold an r each; the report keeps what lies before
  // the 8-aligned block of about 2.3 KB at the buffer's end.
  EXPECT_GT(rs, size - 2400);
  // With 8192 bytes the count must lie between 5793 and 5891, though Mail put 8191 r's into the
  // buffer.
  EXPECT_LT(rs, size - 2300);
}

TEST(EdCrashDialogDeathTest, AssertionMailsTheReportWhenThePlayerSends) {
  SmtpRelay relay;
  // The child reaches the parent's relay through the environment.
  if (!getenv("XQ_TEST_RELAY")) setenv("XQ_TEST_RELAY", relay.address().c_str(), 1);
  std::string address = getenv("XQ_TEST_RELAY");
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        CrashTestUseDir();
        EdSetMailSettings(address.c_str(), "crash@xq.test", "bugs@xq.test", "client.xq.test",
                          10000);
        EdSetCrashChoiceProc([](const char* kind, const char*, EdCrashChoice* choice) {
          // Sending depends on the kind, so a failure reported as anything else would not produce
          // the expected "sent" message.
          choice->send = strcmp(kind, "Assertion") == 0;
          snprintf(choice->notes, sizeof choice->notes, "%s", "clicked twice");
        });
        EdAssertFail("mailed", "Mailer.cpp", 9);
      },
      testing::ExitedWithCode(1), "Your error log has been sent to Quellbrook");
  // Left set, the variable would hand this relay's address to the next test that checks it.
  unsetenv("XQ_TEST_RELAY");
  std::string transcript = relay.Transcript();
  EXPECT_NE(transcript.find("Subject: Error:Assertion "), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("(Mailer.cpp:9) (notes)\r\n"), std::string::npos);
  EXPECT_NE(transcript.find("*--> Crash <--*\r\nAssertion: mailed\r\nMailer.cpp(9)\r\n"),
            std::string::npos);
  EXPECT_NE(transcript.find("User notes:\r\nclicked twice\r\n"), std::string::npos);
  EXPECT_NE(transcript.find("\r\n.\r\nquit\r\n"), std::string::npos);
  // The log holds the report whatever the mail did.
  EXPECT_NE(CrashTestReadLog().find("Assertion: mailed"), std::string::npos);
}

TEST(EdCrashDialogDeathTest, HeadlessDefaultDoesNotSend) {
  SmtpRelay relay;
  if (!getenv("XQ_TEST_RELAY")) setenv("XQ_TEST_RELAY", relay.address().c_str(), 1);
  std::string address = getenv("XQ_TEST_RELAY");
  // The child inherits the environment, so a value set outside the test run must not influence the
  // default choice.
  unsetenv("XQ_CRASH_SEND");
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        CrashTestUseDir();
        EdSetMailSettings(address.c_str(), nullptr, nullptr, nullptr, 10000);
        EdAssertFail("kept", "Kept.cpp", 1);
      },
      testing::ExitedWithCode(1), "A serious error has occurred");
  unsetenv("XQ_TEST_RELAY");
  // An empty transcript shows that not even a greeting command reached the relay, while the log
  // below still received the report.
  EXPECT_EQ(relay.Stop(), "");
  EXPECT_NE(CrashTestReadLog().find("Assertion: kept"), std::string::npos);
}

}  // namespace
