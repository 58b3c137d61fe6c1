// make run's accounts on the loopback tool in its own process: each portal
// account's login reaches the authentication account it names, with that
// account's login value, characters and session script.
#include "support/fixtures/GcRig.h"
#include "Host/Portal/HostPortalApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcPortalApi.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Adds a clean portal state and a script file that holds one sign-in to the rig. The two login
// tests keep one order: start the server program, give the resolver its address, start the layer
// on the program's port, step until GcAuthCurrentId is nonzero, log in, then stop the layer before
// the server.
class GcRunAccountsTest : public GcRigTest {
 protected:
  void SetUp() override {
    GcRigTest::SetUp();
    HostPortalTestReset();
    // The process id keeps this file apart from that of another test process using the same
    // directory.
    script = testing::TempDir() + "held-" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("delay 600   # the sign-in is held\n", f);
    fclose(f);
  }
  void TearDown() override {
    // After a test that stopped the layer itself this does nothing, because Stop returns at once
    // when m_started is false. It matters for a test that left early through a failed ASSERT.
    Stop();
    GcRigTest::TearDown();
    HostPortalTestReset();
    std::remove(script.c_str());
  }
  std::string script;
};

TEST_F(GcRunAccountsTest, EachLoginIsAnsweredByTheAccountItNames) {
  // The script option spells the account "Held" and the account option "held", so the held row
  // passes only if the tool matches the two without regard to case.
  gcrig::ServerProcess program({"--auth-portal-account=demo@xq.test", "--auth-portal-account=multi-a",
                                "--auth-portal-account=check@xq.test:login-value=2",
                                "--auth-portal-account=rename@xq.test:refusal=107",
                                "--auth-portal-account=held@xq.test",
                                "--auth-portal-account=eula@xq.test:territory=0:eula=16",
                                "--auth-portal-account=card@xq.test:matrix=1",
                                "--auth-portal-account=content@xq.test:type=10", "--auth-travel=127.0.0.9",
                                "--auth-account-script=Held@xq.test=" + script});
  ASSERT_NE(program.port, 0);
  // SetUp emptied the address list, so without this an "Auth1." lookup would answer no address. It
  // is set before Start, while no layer is running to read it.
  gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
  Start(program.port);
  ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));

  struct Case {
    const char16_t* account;  // the portal's game account, the authentication account
    // Expected in GC_EVENT_LOGIN_VALUE, which is checked apart from the login record.
    uint32_t loginValue;
    // Expected in the summary of the character "Hero"; 0 where the account has no refusal option.
    uint32_t heroRefusal;
    bool held;
    // A territory the client knows (0-6) whose current agreement (17) was
    // accepted: an account signs in without the agreement step.
    int32_t territory = 0;
    uint32_t acceptedEula = 17;
    std::vector<uint32_t> cells = {};  // the matrix card's, when the login asks for them
    uint32_t accountType = 2;
  };
  const Case cases[] = {
      {u"demo@xq.test", 1, 0, false},
      {u"multi-a", 1, 0, false},
      {u"check@xq.test", 2, 0, false},
      {u"rename@xq.test", 1, 107, false},
      {u"held@xq.test", 1, 0, true},
      {u"eula@xq.test", 1, 0, false, 0, 16},
      {u"card@xq.test", 1, 0, false, 0, 17, {10, 40, 80}},
      {u"content@xq.test", 1, 0, false, 0, 17, {}, 10},
  };
  // Posted events accumulate over the loop, so the wait is for a total: the first login waits for
  // one event, the eighth for eight.
  size_t logins = 0;
  for (const Case& c : cases) {
    // Copies each char16_t into a char, which is enough for these ASCII names.
    SCOPED_TRACE(std::string(c.account, c.account + std::char_traits<char16_t>::length(c.account)));
    const auto start = std::chrono::steady_clock::now();
    InContext([&] { GcLoginPortal(c.account, u"pw", u"Hero", u""); });
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN, ++logins));
    const auto took = std::chrono::steady_clock::now() - start;
    const GcLoginRecord login = Last<GcLoginRecord>(GC_EVENT_LOGIN);
    EXPECT_EQ(login.result, GC_RESULT_OK);
    EXPECT_EQ(login.territory, c.territory);
    EXPECT_EQ(login.replyValue, c.acceptedEula);
    EXPECT_EQ(login.accountType, c.accountType);
    EXPECT_EQ(login.marker != 0, !c.cells.empty());
    if (login.marker) {
      // The marker's first 12 bytes hold three 32-bit cell numbers, 10, 40 and 80 for the card
      // account.
      std::vector<uint32_t> cells(3);
      memcpy(cells.data(), login.markerBytes, 12);
      EXPECT_EQ(cells, c.cells);
    }
    EXPECT_EQ(Last<uint32_t>(GC_EVENT_LOGIN_VALUE), c.loginValue);
    ASSERT_EQ(GcGetCharacterCount(), 2u);
    GcCharacterSummary hero{};
    ASSERT_EQ(GcGetCharacterByName(u"Hero", &hero), 1);
    EXPECT_EQ(hero.value, c.heroRefusal);
    // Checked both ways: the held login takes at least the script's 600 ms, and the other logins
    // take less.
    EXPECT_EQ(took >= std::chrono::milliseconds(600), c.held);
  }
  Stop();
  // Stop answers the raw wait status, which is 0 only after a normal exit with code 0. A server
  // killed outright by the signal would not pass.
  EXPECT_EQ(program.Stop(), 0) << "a session's script failed";
}

// A run account's page: the play-time flag in the login's content mask, one
// address for request 34, and for request 21 the play time (2 hours: 120
// minutes, whatever the account's type) in two rows. The content account's
// type is the one whose page is the content list.
TEST_F(GcRunAccountsTest, TheAccountPageGetsOneAddressAndTwoPlayTimeRows) {
  gcrig::ServerProcess program({"--auth-portal-account=content@xq.test:type=10", "--auth-travel=127.0.0.9"});
  ASSERT_NE(program.port, 0);
  gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
  Start(program.port);
  ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));
  InContext([] { GcLoginPortal(u"content@xq.test", u"pw", u"Hero", u""); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  // The shift leaves the mask's upper half, so the flag is bit 62 and the other upper bits must be
  // clear.
  EXPECT_EQ(Last<GcLoginRecord>(GC_EVENT_LOGIN).contentMask >> 32, 0x40000000u);

  InContext([] { GcRequestAddress(); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_DETAILS_LOADED));
  const GcAccountDetailsRecord details = Last<GcAccountDetailsRecord>(GC_EVENT_DETAILS_LOADED);
  EXPECT_EQ(details.result, GC_RESULT_OK);
  // Copied into strings so that the comparison is by text.
  const std::vector<std::u16string> fields = {details.details.first, details.details.second, details.details.third,
                                              details.details.fourth, details.details.fifth, details.details.sixth};
  EXPECT_EQ(fields, (std::vector<std::u16string>{u"Demo", u"Player", u"1 Loopback Lane", u"Flat 2", u"12345",
                                                 u"Localton"}));

  InContext([] { GcRequestPlayTime(); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CONTENT_LIST));
  const GcContentListRecord play = Last<GcContentListRecord>(GC_EVENT_CONTENT_LIST);
  EXPECT_EQ(play.result, GC_RESULT_OK);
  EXPECT_EQ(play.value, 120u);  // minutes
  ASSERT_EQ(play.pairCount, 2u);
  // The two rows flattened, (1, 4) and then (3, 144); the count is asserted first so that both
  // exist.
  EXPECT_EQ((std::vector<uint32_t>{play.pairs[0][0], play.pairs[0][1], play.pairs[1][0], play.pairs[1][1]}),
            (std::vector<uint32_t>{1, 4, 3, 144}));
  Stop();
  EXPECT_EQ(program.Stop(), 0);
}

TEST_F(GcRunAccountsTest, AccountOptionsTheToolRefuses) {
  const std::vector<std::vector<std::string>> refused = {
      {"--auth-portal-account=Upper"},
      {"--auth-portal-account=a:colour=2"},
      {"--auth-portal-account=a:refusal=x"},
      {"--auth-portal-account=a", "--auth-portal-account=a"},
      {"--auth-account-script=a"},
      {"--auth-account-script=a=/nonexistent/script.txt"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args.back());
    gcrig::ServerProcess program(args);
    EXPECT_EQ(program.port, 0);
  }
}

}  // namespace
