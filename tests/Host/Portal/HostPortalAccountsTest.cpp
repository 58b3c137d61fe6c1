// The portal stand-in's accounts file (XQ_PORTAL_ACCOUNTS): which lines
// become accounts, what a bad line logs, and the table a run then signs in
// from.
#include "Host/Portal/HostPortalApi.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks how the text of an accounts file turns into accounts and log lines, and how a file named
// by an environment variable decides who can sign in. The parser tests work on text in memory. The
// run tests go through the real steps, and their order matters: write the file, set the variable,
// initialise the portal, log in, then pump, which delivers the notification that carries the error
// word. Environment, file and portal state outlive a single test, so the fixture clears them
// before or after each one.
std::string Repeat(char c, size_t n) { return std::string(n, c); }

// An empty reason means that nothing about the accounts file may be logged. That covers kept lines
// and also comments and blank lines, which are dropped silently. A reason may be just the
// beginning of the logged text, as in the row with the missing password.
struct LineCase {
  const char* what;
  std::string line;
  bool kept;
  std::string logged;  // the reason of a refused line
};

TEST(HostPortalAccountsFile, EachLineIsAnAccountOrALoggedReason) {
  // Several rows sit right at a limit: a name of 64 characters is kept and one of 65 refused, and
  // 65536 is one above the largest error word. Numbers are decimal only, so 0x10 is refused. The
  // overlong line would be a valid account by its words, but its 7 + 1100 bytes exceed 1024.
  const LineCase cases[] = {
      {"plain", "demo@xq.test any demo@xq.test", true, ""},
      {"blanks and a carriage return", "\t a  b \tg1,g2 \r", true, ""},
      {"comment", "# name password games", false, ""},
      {"blank line", "   ", false, ""},
      {"missing games", "a b", false, "fewer than a name, a password and game accounts"},
      {"missing password", "a", false, "fewer than a name"},
      {"empty game account", "a b g1,,g2", false, "an empty game account"},
      {"trailing comma", "a b g1,", false, "an empty game account"},
      {"unknown flag", "a b g1 matrix", false, "an unknown flag"},
      {"flag without its number", "a b g1 login", false, "an error word other than 1 to 65535"},
      {"error word 0", "a b g1 list=0", false, "an error word other than 1 to 65535"},
      {"error word too big", "a b g1 token=65536", false, "an error word other than 1 to 65535"},
      {"error word not a number", "a b g1 login=0x10", false, "an error word other than 1 to 65535"},
      {"empty code", "a b g1 second=", false, "an empty second-check code"},
      {"overlong name", Repeat('n', 65) + " b g1", false, "a word longer than 64 characters"},
      {"longest name", Repeat('n', 64) + " b g1", true, ""},
      {"overlong game account", "a b " + Repeat('g', 20), false, "a game account longer than 19 characters"},
      {"too many game accounts", "a b g1,g2,g3,g4,g5,g6,g7,g8,g9", false, "more than 8 game accounts"},
      {"not ASCII", "a p\xc3\xa4ss g1", false, "a character other than printable ASCII"},
      {"overlong line", "a b g1 " + Repeat(' ', 1100), false, "longer than 1024 bytes"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    LogLines log;
    const std::string text = "# first line\n" + c.line + "\n";
    const std::vector<HostPortalAccount> got = HostPortalParseAccounts(text.data(), text.size());
    EXPECT_EQ(got.size(), c.kept ? 1u : 0u);
    if (c.logged.empty()) {
      EXPECT_FALSE(log.Has("accounts file")) << (log.Lines().empty() ? "" : log.Lines()[0]);
    } else {
      EXPECT_TRUE(log.Has("accounts file line 2 ignored: " + c.logged)) << (log.Lines().empty() ? "" : log.Lines()[0]);
    }
  }
}

// The flag "second" may stand alone or carry a code. Alone it still turns the second check on and
// leaves the code empty. The three error words are given different numbers so that a mix-up
// between them would show.
TEST(HostPortalAccountsFile, FlagsAndGameAccountsReachTheAccount) {
  const std::string text =
      "multi@xq.test pw one,two,three\n"
      "code@xq.test pw code second=00123 login=7 list=8 token=9\n"
      "card@xq.test pw card second\n";
  const std::vector<HostPortalAccount> got = HostPortalParseAccounts(text.data(), text.size());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, u"multi@xq.test");
  EXPECT_EQ(got[0].password, u"pw");
  EXPECT_EQ(got[0].gameAccounts, (std::vector<std::u16string>{u"one", u"two", u"three"}));
  EXPECT_FALSE(got[0].secondaryAuth);
  EXPECT_TRUE(got[1].secondaryAuth);
  EXPECT_EQ(got[1].secondaryCode, u"00123") << "leading zeros are part of a code";
  EXPECT_EQ(got[1].loginError, 7u);
  EXPECT_EQ(got[1].listError, 8u);
  EXPECT_EQ(got[1].tokenError, 9u);
  EXPECT_TRUE(got[2].secondaryAuth);
  EXPECT_EQ(got[2].secondaryCode, u"") << "any code";
}

TEST(HostPortalAccountsFile, TheTableIsCapped) {
  LogLines log;
  std::string text = "dup pw g\nDUP pw g\n";
  // Five more accounts than the table can hold, on top of the two "dup" lines, of which only the
  // first is kept because names are compared without regard to case.
  for (size_t i = 0; i < PORTAL_ACCOUNTS_MAX + 5; ++i) text += "a" + std::to_string(i) + " pw g\n";
  const std::vector<HostPortalAccount> got = HostPortalParseAccounts(text.data(), text.size());
  EXPECT_EQ(got.size(), PORTAL_ACCOUNTS_MAX);
  EXPECT_TRUE(log.Has("line 2 ignored: an account named twice"));
  // The first "dup" takes one place, so PORTAL_ACCOUNTS_MAX - 1 of the added lines fit and 6 of
  // the PORTAL_ACCOUNTS_MAX + 5 are left over.
  EXPECT_EQ(log.Count("more accounts than the table holds"), 6u);
  EXPECT_TRUE(log.Has("line " + std::to_string(PORTAL_ACCOUNTS_MAX + 2) + " ignored: more accounts"));
  // No word of a line, passwords among them, reaches the log.
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("pw"), std::string::npos) << line;
}

class HostPortalAccountsRunTest : public testing::Test {
 protected:
  void SetUp() override {
    HostPortalTestReset();
    unsetenv(PORTAL_ACCOUNTS_VARIABLE);
    // The process id keeps test processes that run at the same time from sharing a file.
    path = testing::TempDir() + "portal-accounts-" + std::to_string(getpid()) + ".txt";
    PortalRegisterNotify(Record, 0);
  }
  void TearDown() override {
    unsetenv(PORTAL_ACCOUNTS_VARIABLE);
    std::remove(path.c_str());
    HostPortalTestReset();
  }
  // Binary mode writes the bytes as given. A failed ASSERT here leaves only this function, not the
  // test that called it.
  void Write(const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  // The login's first error word (0: signed in).
  static uint16_t Login(const char16_t* account, const char16_t* password) {
    // A value that no test here expects, so a login that brings no notification cannot pass for
    // success or repeat the result of the login before.
    last = 0xFFFF;
    PortalLogin(account, password, u"en");
    HostPortalPump();
    return last;
  }
  // Static, and so is the value it fills, because the portal takes a plain function pointer that
  // has no access to the fixture object.
  static void Record(uint32_t, const PortalNotifyData* d, uintptr_t) { last = d->errors[0]; }
  static inline uint16_t last = 0;
  std::string path;
};

TEST_F(HostPortalAccountsRunTest, TheFileIsTheTableOnceTheLibraryIsInitialised) {
  // Without the variable any account with a password signs in, as before.
  EXPECT_FALSE(HostPortalUseAccountsFromEnvironment());
  PortalInitialize(0);
  EXPECT_EQ(Login(u"anyone", u"x"), 0u);

  Write("demo@xq.test any demo@xq.test\nheld@xq.test pw held login=3039\n");
  setenv(PORTAL_ACCOUNTS_VARIABLE, path.c_str(), 1);
  // The file is picked up by this second initialisation; setting the variable alone is not what
  // the test relies on.
  PortalInitialize(0);
  // The name matches in any case. The password is compared as written, and an unknown account gets
  // the same answer as a wrong password.
  EXPECT_EQ(Login(u"Demo@XQ.test", u"any"), 0u);
  EXPECT_EQ(Login(u"demo@xq.test", u"other"), PORTAL_ERROR_BAD_PASSWORD);
  EXPECT_EQ(Login(u"anyone", u"x"), PORTAL_ERROR_BAD_PASSWORD) << "an account the file lacks";
  // The password is right, yet the file's login= number is returned in place of success.
  EXPECT_EQ(Login(u"held@xq.test", u"pw"), 3039u);
}

// A file that is named but unusable must not fall back to the state without a table, in which any
// non-empty password signs in.
TEST_F(HostPortalAccountsRunTest, AFileThatCannotBeReadRefusesEveryLogin) {
  const struct {
    const char* what;
    std::string text;  // empty: no file
    std::string logged;
  } cases[] = {
      {"missing", "", "cannot be read (No such file or directory)"},
      {"too long", Repeat('#', PORTAL_ACCOUNTS_BYTES + 1), "cannot be read (File too large)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the path first, so that the "missing" case really finds no file there.
    std::remove(path.c_str());
    if (!c.text.empty()) Write(c.text);
    setenv(PORTAL_ACCOUNTS_VARIABLE, path.c_str(), 1);
    LogLines log;
    // The other way to initialise has to read the accounts file as well.
    PortalInitializeWithParams(1, 0, nullptr, 0, u"xq");
    EXPECT_TRUE(log.Has(c.logged));
    EXPECT_EQ(Login(u"anyone", u"x"), PORTAL_ERROR_BAD_PASSWORD);
  }
}

}  // namespace
