// The portal login: what each notification of the library turns into, the
// refusals before the library is asked, the version gate and the entry
// points, and the sign-in from the portal's token to the login record
// against the loopback authentication server.
#include "Base/rtl/LogApi.h"
#include "support/fixtures/GcRig.h"
#include "Host/Portal/HostPortalApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcPortalApi.h"
#include "Net/Msg/AcctApi.h"
#include "support/loopback/LoopbackAccount.h"
#include "support/loopback/LoopbackAuthServer.h"

#include <memory>

#include <mutex>
#include <string>
#include <vector>

namespace {

// This lock guards both vectors below, which run in parallel: entry i of g_logLevels belongs to
// entry i of g_logLines. CaptureLog pushes to both under one hold and the fixture clears both
// under one hold, so LoggedLevel can use an index found in one to read the other.
std::mutex g_logLock;
std::vector<std::u16string> g_logLines;
std::vector<int> g_logLevels;
// The text is copied into a std::u16string, so a captured line does not depend on the caller's
// buffer after the sink returns.
void CaptureLog(int level, const wchar* text) {
  std::lock_guard<std::mutex> hold(g_logLock);
  g_logLines.push_back(text);
  g_logLevels.push_back(level);
}
bool Logged(const std::u16string& part) {
  std::lock_guard<std::mutex> hold(g_logLock);
  for (const std::u16string& line : g_logLines) {
    if (line.find(part) != std::u16string::npos) return true;
  }
  return false;
}
// The level of the first line holding `part`; -1 when none does.
int LoggedLevel(const std::u16string& part) {
  std::lock_guard<std::mutex> hold(g_logLock);
  for (size_t i = 0; i < g_logLines.size(); ++i) {
    if (g_logLines[i].find(part) != std::u16string::npos) return g_logLevels[i];
  }
  return -1;
}
// Widens byte by byte without decoding, so it gives the right text only for ASCII literals such as
// the log lines and language codes here.
std::u16string U(const char* s) { return std::u16string(s, s + strlen(s)); }

// Stands in for the protocol state while StartWaiting has it installed. Its answer is the same for
// every request, so a queued login stays in the queue, where GcTestQueueLength can count it.
int32_t AlwaysWait(uint32_t, uint32_t* id) {
  *id = 0;
  return GC_STATE_WAIT;
}

class GcPortalTest : public GcRigTest {
 protected:
  // The sink is added only after the vectors are emptied, so a test cannot match a line that an
  // earlier test left behind.
  void SetUp() override {
    GcRigTest::SetUp();
    HostPortalTestReset();
    {
      std::lock_guard<std::mutex> hold(g_logLock);
      g_logLines.clear();
      g_logLevels.clear();
    }
    LogAddSink(CaptureLog);
  }
  // The protocol state override goes before the rig is torn down. The sink is removed after it, so
  // lines logged during the shutdown still go to CaptureLog, and the next SetUp clears them.
  void TearDown() override {
    GcTestSetProtocolState(nullptr);
    GcRigTest::TearDown();
    LogRemoveSink(CaptureLog);
    HostPortalTestReset();
  }
  // The layer started with no authentication address; requests wait.
  void StartWaiting() {
    Start(6112);
    // The run-queue event is awaited before AlwaysWait is installed, so the start itself goes
    // through with the normal state.
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_RUN_QUEUE));
    GcTestSetProtocolState(AlwaysWait);
    // The test delivers the library's notifications itself.
    HostPortalSetScheduler(nullptr);
    // Drops what the start posted, so LastPosted finds only what the test itself causes.
    harness.ClearPosted();
  }
  // Scans the whole list and keeps the latest match. The result points into the harness's list, so
  // read it before the harness steps or is cleared; it is null when no event has the code.
  const PostedEvent* LastPosted(uint32_t code) {
    const PostedEvent* found = nullptr;
    for (const PostedEvent& e : harness.Posted()) {
      if (e.code == code) found = &e;
    }
    return found;
  }
  // Uses EXPECT because an ASSERT cannot leave a function that returns a value. A missing event
  // records a failure and yields a zeroed record, and a wrong size copies no more than the smaller
  // of the two.
  GcLoginRecord LoginRecord() {
    GcLoginRecord r{};
    const PostedEvent* e = LastPosted(GC_EVENT_LOGIN);
    EXPECT_TRUE(e);
    if (e) {
      EXPECT_EQ(e->bytes.size(), sizeof r);
      memcpy(&r, e->bytes.data(), std::min(sizeof r, e->bytes.size()));
    }
    return r;
  }
};

// Feeds GcPortalNotify one row at a time and compares what it posts, asks of the library, queues
// and logs. The notification code selects the step, then the error and the name count decide the
// outcome. For code 4, no name gives 244, error 9 gives 249, one name asks for a token and two
// names give 245. For code 0, error 42 becomes 242 while 17 passes through unchanged.
TEST_F(GcPortalTest, EachNotificationPostsItsFailureOrTakesTheNextStep) {
  const wchar* one[] = {u"game1"};
  const wchar* two[] = {u"game1", u"game2"};
  struct Row {
    const char* what;
    uint32_t code;
    uint16_t error;
    const wchar* const* names;
    uint32_t count;
    uint32_t event;      // 0: none
    uint32_t result;     // of event 14
    // Expected growth during the row, not totals: list requests, token requests and requests in
    // the queue.
    uint32_t lists, tokens, queued;
    const char* log;     // a line that must appear, or null
    int level;           // the line's level: 2 for a fault, 1 for a step the user is shown
  };
  const Row rows[] = {
      {"bad password", 0, 42, nullptr, 0, GC_EVENT_LOGIN, 242, 0, 0, 0, nullptr, 0},
      {"other login error", 0, 17, nullptr, 0, GC_EVENT_LOGIN, 17, 0, 0, 0, nullptr, 0},
      {"login accepted", 0, 0, nullptr, 0, 0, 0, 1, 0, 0, nullptr, 0},
      {"no game account", 4, 0, nullptr, 0, GC_EVENT_LOGIN, 244, 0, 0, 0, "No Xq1 account associated", 2},
      {"no game account, list failed", 4, 9, nullptr, 0, GC_EVENT_LOGIN, 249, 0, 0, 0, nullptr, 0},
      {"one game account", 4, 0, one, 1, 0, 0, 0, 1, 0, nullptr, 0},
      {"two game accounts", 4, 0, two, 2, GC_EVENT_LOGIN, 245, 0, 0, 0, "(n=2)", 1},
      {"secondary value", 1, 0, nullptr, 0, GC_EVENT_PORTAL_VALUE, 0, 0, 0, 0, nullptr, 0},
      {"secondary error", 1, 5, nullptr, 0, GC_EVENT_LOGIN, 5, 0, 0, 0, nullptr, 0},
      {"token", 2, 0, nullptr, 0, 0, 0, 0, 0, 1, "Portal login success", 1},
      {"token error", 2, 8, nullptr, 0, GC_EVENT_LOGIN, 8, 0, 0, 0, "Portal login failure", 1},
      {"ignored 6", 6, 0, nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0},
      {"unknown 3", 3, 0, nullptr, 0, GC_EVENT_LOGIN, 243, 0, 0, 0, "= PORTAL_NOTIFY_UNKNOWN_CODE", 2},
      {"unknown 5", 5, 0, nullptr, 0, GC_EVENT_LOGIN, 243, 0, 0, 0, "= PORTAL_NOTIFY_MIGRATE_ACCOUNT", 2},
      {"unknown 7", 7, 0, nullptr, 0, GC_EVENT_LOGIN, 243, 0, 0, 0, "= PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE", 2},
      {"unknown 11", 11, 0, nullptr, 0, GC_EVENT_LOGIN, 243, 0, 0, 0, "= PORTAL_NOTIFY_AUTHZ_REQUEST", 2},
      {"unknown 16", 16, 0, nullptr, 0, GC_EVENT_LOGIN, 243, 0, 0, 0, "= PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK", 2},
      {"unknown 17", 17, 0, nullptr, 0, GC_EVENT_LOGIN, 243, 0, 0, 0, "= PORTAL_NOTIFY_UNKNOWN_CODE", 2},
  };
  StartWaiting();
  // A signed-in portal so a token request is answered: the default table.
  InContext([] { GcLoginPortal(u"Acct", u"pw", u"Hero", u"form"); });
  HostPortalPump();  // login accepted: asks for the list
  HostPortalPump();  // one account: asks for a token, which is dropped here
  // The rows deliver their notifications by hand, so the token request still outstanding is
  // cancelled first. The account text from this login is still needed: the 244 and 249 rows expect
  // "Acct" in their records.
  InContext([] { GcCancelCommands(1); });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    harness.ClearPosted();
    {
      std::lock_guard<std::mutex> hold(g_logLock);
      g_logLines.clear();
      g_logLevels.clear();
    }
    // The call counters and the queue run on across rows, so each row is judged by the difference
    // from these values. Posted events and log lines are cleared instead.
    const HostPortalCalls before = HostPortalTestCalls();
    const uint32_t queuedBefore = GcTestQueueLength();
    PortalNotifyData data{};
    data.errors[0] = row.error;
    // The other three words differ from each other and from the row's error, so a record that
    // mixes up the slots shows. Slot 3 is compared below as 0x3333.
    data.errors[1] = 0x1111;
    data.errors[2] = 0x2222;
    data.errors[3] = 0x3333;
    data.value = 0xABCD;
    data.names = row.names;
    data.count = row.count;
    for (int i = 0; i < 16; ++i) data.token[i] = uint8_t(i + 1);
    InContext([&] { GcPortalNotify(row.code, &data, 0); });
    StepUntil([] { return true; });
    // Steps a fixed amount instead of waiting for an event, because several rows expect that none
    // is posted.
    harness.Step(20);
    const HostPortalCalls after = HostPortalTestCalls();
    EXPECT_EQ(after.listRequests - before.listRequests, row.lists);
    EXPECT_EQ(after.tokenRequests - before.tokenRequests, row.tokens);
    EXPECT_EQ(GcTestQueueLength() - queuedBefore, row.queued);
    // LoggedLevel gives -1 for a line that never appeared, and rows with a line expect 1 or 2, so
    // this one comparison checks both presence and level.
    if (row.log) EXPECT_EQ(LoggedLevel(U(row.log)), row.level) << row.log;
    if (row.event == 0) {
      EXPECT_FALSE(LastPosted(GC_EVENT_LOGIN));
      EXPECT_FALSE(LastPosted(GC_EVENT_PORTAL_VALUE));
    } else if (row.event == GC_EVENT_PORTAL_VALUE) {
      const PostedEvent* e = LastPosted(GC_EVENT_PORTAL_VALUE);
      ASSERT_TRUE(e);
      ASSERT_EQ(e->bytes.size(), 4u);
      uint32_t v;
      memcpy(&v, e->bytes.data(), 4);
      EXPECT_EQ(v, 0xABCDu);
    } else {
      const GcLoginRecord r = LoginRecord();
      EXPECT_EQ(r.result, row.result);
      // Results 243 and 245 are not held to the library's error words. 244 is, although its row
      // has error 0: slot 3 must still arrive.
      if (row.result != 243 && row.result != 245) {
        EXPECT_EQ(r.portalErrors[0], row.error);
        EXPECT_EQ(r.portalErrors[3], 0x3333);
      }
      if (row.result == 244 || row.result == 249) EXPECT_EQ(std::u16string(r.accountName), u"Acct");
    }
    if (row.tokens) EXPECT_EQ(std::u16string(GcPortalGameAccountName()), u"game1");
  }
  // The one token row queued the one login request.
  EXPECT_EQ(GcTestQueueLength(), 1u);
}

TEST_F(GcPortalTest, RefusalsBeforeTheLibraryIsAsked) {
  // Not initialised: 248 at once.
  Start(6112);
  // The portal is unloaded after the layer has started, so the login meets a running layer without
  // a portal.
  InContext([] { GcPortalUnload(); });
  InContext([] { GcLoginPortal(u"Acct", u"pw", nullptr, nullptr); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  EXPECT_EQ(LoginRecord().result, GC_PORTAL_RESULT_NOT_INITIALISED);
  EXPECT_EQ(HostPortalTestCalls().login, 0u);
}

TEST_F(GcPortalTest, MissingAccountOrPasswordAsksANewTokenForTheKnownGameAccount) {
  StartWaiting();
  InContext([] { GcPortalChooseGameAccount(u"mine"); });
  // Resets the library's counters after the choice, so only the two logins below are counted. The
  // chosen name is not lost with them: the token requests still carry "mine".
  HostPortalTestReset();
  InContext([] { GcLoginPortal(u"Acct", nullptr, u"Hero", u""); });
  InContext([] { GcLoginPortal(nullptr, u"pw", u"Hero", u""); });
  const HostPortalCalls calls = HostPortalTestCalls();
  EXPECT_EQ(calls.login, 0u);
  // One request for each login, the first lacking the password and the second the account.
  EXPECT_EQ(calls.tokenRequests, 2u);
  EXPECT_EQ(calls.gameAccount, u"mine");
}

TEST_F(GcPortalTest, LanguageNumbersMapToTheirCodes) {
  const char* codes[] = {"en", "ko", "fr", "de", "it", "es", "zh-Hant", "zh-Hans", "ja", "pl", "ru"};
  for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(std::u16string(GcPortalLanguageCode(i)), U(codes[i])) << i;
  // The table ends at number 10, so 11 is the first number outside it and gives null, not a
  // default language.
  EXPECT_EQ(GcPortalLanguageCode(11), nullptr);
}

TEST_F(GcPortalTest, AMissingEntryPointLeavesThePortalUnused) {
  // The entry point must be hidden before GcPortalLoad looks the functions up.
  HostPortalTestHide("PortalGetUserId");
  // Starts as true so that the check for false proves the failed load wrote to it.
  bool elevate = true;
  EXPECT_EQ(GcPortalLoad(u"", &elevate), 0u);
  EXPECT_FALSE(elevate);
  EXPECT_TRUE(Logged(u"Portal function PortalGetUserId not found in DLL"));
  // A load that lacks one function stops before it initialises the library.
  EXPECT_EQ(HostPortalTestCalls().initialize, 0u);
  // The layer starts without it, and every login is refused with 248.
  Start(6112);
  InContext([] { GcLoginPortal(u"Acct", u"pw", nullptr, nullptr); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  EXPECT_EQ(LoginRecord().result, GC_PORTAL_RESULT_NOT_INITIALISED);
  EXPECT_EQ(HostPortalTestCalls().login, 0u);
}

// An empty text initialises plainly with port 6112, while an address takes the call with
// parameters and port 6600. Each load is paired with an unload, which is why destroy ends at 2.
TEST_F(GcPortalTest, PortsDependOnThePortalText) {
  bool elevate = false;
  ASSERT_EQ(GcPortalLoad(u"", &elevate), 1u);
  EXPECT_EQ(HostPortalTestCalls().initialize, 1u);
  EXPECT_EQ(HostPortalTestCalls().port, 6112u);
  GcPortalUnload();
  ASSERT_EQ(GcPortalLoad(u"127.0.0.1", &elevate), 1u);
  EXPECT_EQ(HostPortalTestCalls().initializeWithParams, 1u);
  EXPECT_EQ(HostPortalTestCalls().port, 6600u);
  GcPortalUnload();
  EXPECT_EQ(HostPortalTestCalls().destroy, 2u);
}

// The sign-in against the loopback server, whose account checks the
// stand-in's tokens: the portal's steps run from the library's
// notifications on the context's thread.
class GcPortalSignInTest : public GcServedRigTest {
 protected:
  void SetUp() override {
    GcServedRigTest::SetUp();
    HostPortalTestReset();
    LoopbackAccount a;
    // The tests sign in as "Acct" and this account is "acct", so a successful login also depends
    // on the difference in case not mattering.
    a.name = "acct";
    // These values come back through the account getters after a login: two characters, three
    // bytes of data and content bit 0x10.
    a.characters = {{"Yara", {0xB1}, {1, 2}, 7}, {"Zed", {0xB2}, {}, 8}};
    a.data = {9, 8, 7};
    a.contentMask = 0x10;
    a.portalTokens = true;
    table = std::make_shared<LoopbackAccountTable>(a);
    LoopbackAuthOptions options;
    options.account = table;
    server = std::make_unique<LoopbackAuthServer>(options);
    std::string error;
    // Port 0 lets the system pick a free port, so the layer is started with server->Port()
    // afterwards. The resolver must already hold the loopback address by then.
    ASSERT_TRUE(server->Start("127.0.0.1", 0, &error)) << error;
    gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
    Start(server->Port());
    // Waits until the authentication connection is up, so a test's login does not race the
    // connect.
    ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));
  }
  void TearDown() override {
    Stop();
    server->Stop();
    GcServedRigTest::TearDown();
    HostPortalTestReset();
  }
  // Unlike LoginRecord, this returns a zeroed record without a failure when no event fits, so wait
  // for the login event before reading it.
  GcLoginRecord LastLogin() {
    GcLoginRecord r{};
    for (const PostedEvent& e : harness.Posted()) {
      if (e.code == GC_EVENT_LOGIN && e.bytes.size() == sizeof r) memcpy(&r, e.bytes.data(), sizeof r);
    }
    return r;
  }
  // Counts the messages with id 56 in the server's log, that is, logins that really reached the
  // server. The comparison adds 1 or 0.
  size_t LoginsSeen() {
    size_t n = 0;
    for (const LoopbackMessage& m : server->Log().Messages()) n += m.id == 56;
    return n;
  }
  std::shared_ptr<LoopbackAccountTable> table;
  std::unique_ptr<LoopbackAuthServer> server;
};

TEST_F(GcPortalSignInTest, ATokenFromThePortalSignsInAndIsGoodOnce) {
  InContext([] { GcLoginPortal(u"Acct", u"pw", u"Yara", u"form"); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  const GcLoginRecord r = LastLogin();
  EXPECT_EQ(r.result, GC_RESULT_OK);
  EXPECT_EQ(GcGetCharacterCount(), 2u);
  EXPECT_EQ(GcGetContentMask(0) & 0x10, 0x10u);
  uint8_t data[8];
  EXPECT_EQ(GcGetAccountData(data, sizeof data), 3u);
  // Message 56 carried the portal's user id for the account.
  uint8_t user[16];
  HostPortalUserId(u"acct", user);
  bool sawUser = false;
  for (const LoopbackMessage& m : server->Log().Messages()) {
    // The user id fills bytes 8 to 23, hence the minimum of 24. The flag is overwritten at each
    // message 56, so the last one decides.
    if (m.id == 56) sawUser = m.record.size() >= 24 && memcmp(m.record.data() + 8, user, 16) == 0;  // after the id and the command
  }
  EXPECT_TRUE(sawUser);
  EXPECT_EQ(HostPortalTestCalls().language, u"en");
  // The same token again is refused.
  std::vector<uint8_t> sent;
  for (const LoopbackMessage& m : server->Log().Messages()) {
    if (m.id == 56) sent = m.record;
  }
  // The token follows the user id in bytes 24 to 39, so the record needs at least 40 bytes before
  // both can be read from it.
  ASSERT_GE(sent.size(), 40u);
  // Replays the captured user id and token straight through GcLoginRequest. Going through the
  // portal again would request a token anew and not test the reuse.
  InContext([&] { GcLoginRequest(sent.data() + 8, sent.data() + 24, u"Acct", u"Yara", u""); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN, 2));
  EXPECT_EQ(LastLogin().result, 5u);
}

TEST_F(GcPortalSignInTest, ATokenForAnotherGameAccountIsRefusedWithTheServersCode) {
  HostPortalAccount account;
  account.name = u"acct";
  account.password = u"pw";
  // The portal account signs in with the right password but owns only a game account the server
  // does not know, so the portal's steps pass and the refusal is left to the server.
  account.gameAccounts = {u"someone-else"};
  HostPortalSetAccounts({account});
  InContext([] { GcLoginPortal(u"Acct", u"pw", u"Yara", u""); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  EXPECT_EQ(LastLogin().result, 5u);
  // One login message shows that the 5 answers a request that was sent, not a portal step that
  // failed earlier.
  EXPECT_EQ(LoginsSeen(), 1u);
}

TEST_F(GcPortalSignInTest, CancelDuringThePortalStepsSendsNoLogin) {
  // The delay holds the library's notifications back, and both calls below share one InContext, so
  // the cancel comes before the login is answered.
  HostPortalSetDelay(50);
  InContext([] {
    GcLoginPortal(u"Acct", u"pw", u"Yara", u"");
    GcCancelCommands(1);
  });
  // No event is expected, so there is nothing to wait for. The steps give a late notification the
  // chance to ask for the list or queue a login, which the checks below would catch.
  for (int i = 0; i < 20; ++i) harness.Step(20);
  EXPECT_EQ(HostPortalTestCalls().cancel, 1u);
  EXPECT_EQ(HostPortalTestCalls().listRequests, 0u);
  EXPECT_EQ(LoginsSeen(), 0u);
  EXPECT_EQ(GcTestQueueLength(), 0u);
}

// The server in its own process checks the token with nothing shared.
TEST_F(GcPortalTest, SignsInAgainstTheServerInAnotherProcess) {
  gcrig::ServerProcess program({"--auth-portal-account=acct"});
  ASSERT_NE(program.port, 0);
  gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
  Start(program.port);
  ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));
  InContext([] { GcLoginPortal(u"Acct", u"pw", u"Hero", u""); });
  EXPECT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  EXPECT_EQ(LoginRecord().result, GC_RESULT_OK);
  EXPECT_EQ(GcGetCharacterCount(), 2u);  // the demo account's Hero and Sage
  // The client is stopped before the server process, whose exit code is then checked.
  Stop();
  EXPECT_EQ(program.Stop(), 0);
}

}  // namespace
