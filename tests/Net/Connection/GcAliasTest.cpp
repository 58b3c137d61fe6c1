// The screens' and game modules' names for the connection layer: every name
// exists with its callers' signature, the requests under those names reach
// the loopback server's account table, and the state readers answer as the
// functions they stand for.
#include "support/fixtures/GcRig.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Connection/GcPortalApi.h"
#include "Net/Msg/AcctApi.h"
#include "support/loopback/LoopbackAuthServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;

// Sixteen distinct non-zero bytes, used wherever a call takes a key. The state test also relies on
// it matching no mail entry while nothing is logged in.
const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Reads four bytes in the machine's own byte order. The copy goes through memcpy because the
// offset need not be aligned for a uint32_t. There is no bounds check, so the caller must pass an
// offset with at least four bytes after it in the record.
uint32_t U32(const std::vector<uint8_t>& rec, size_t offset) {
  uint32_t v;
  memcpy(&v, rec.data() + offset, 4);
  return v;
}

// Most of this test happens at compile time. A function name converts only to a pointer of its own
// return and parameter types, so changing a signature stops the build at the matching line here. A
// new name needs a typed pointer and an entry in the list below.
TEST(GcAliases, EveryNameHasItsCallersSignature) {
  uint32_t (*const ping[])(uint32_t*, uint32_t*) = {GcLatencyQuery, GcFriendQuery};
  int32_t (*const region)(int32_t*) = GcGetAuthRegion;
  int (*const characterRecord)(const wchar*, GcCharacterEntry*) = GcGetCharacterRecord;
  void (*const changeEmail)(const wchar*, const wchar*) = GcChangeEmail;
  void (*const chooseAccount)(const wchar*) = GcChooseGameAccount;
  uint32_t (*const gameAccounts)(const wchar* const**, uint32_t*) = GcGetGameAccounts;
  void (*const secondaryAuth)(const wchar*, uint32_t) = GcSendSecondaryAuth;
  uint32_t (*const prefBlock)(uint8_t*, uint32_t) = GcGetAccountPrefBlock;
  uint32_t (*const renamesUsed)() = GcGetPaidRenamesUsed;
  void (*const noArguments[])() = {GcIncPaidRenamesUsed, GcQueryOffer,           GcRequestAddress,
                                   GcRequestPlayTime,    GcResendValidation,     GcStoreRequestData,
                                   GcStoreRequestGuestData, GcStoreRequestClose};
  void (*const instanceCounts)(uint32_t, uint32_t, uint32_t) = GcQueryInstanceCounts;
  void (*const setAddress)(const GcAccountDetails&) = GcSetAddress;
  void (*const oneText[])(const wchar*) = {GcRequestPasswordReset, GcSendMatrixAnswer};
  void (*const summary)(const wchar*, const uint8_t*, uint32_t, const uint8_t*) = GcSendCharacterSummary;
  void (*const paidRename)(const wchar*, const wchar*) = GcPaidRenameCharacter;
  void (*const friendMove)(const uint8_t*, const wchar*, uint32_t) = GcFriendMove;
  void (*const friendAdd)(const wchar*, const wchar*, uint32_t) = GcFriendAdd;
  void (*const friendRename)(const uint8_t*, const wchar*) = GcFriendRename;
  int32_t (*const playerStatus)(uint32_t) = GcSetPlayerStatus;
  int (*const findRecord)(const uint8_t*, GcMailEntry*) = GcFindRecordByKey;
  int (*const filterPending)() = GcChatFilterPending;
  void (*const missionValue)(uint32_t) = GcSetMissionValue;
  void (*const storeOpen)(uint32_t) = GcStoreRequestOpen;
  void (*const storeAccount)(const GcStoreOrderArgs&) = GcStoreRequestCreateAccount;
  void (*const storeLogin)(const wchar*, const wchar*) = GcStoreRequestLogin;
  void (*const storePurchase)(const GcStorePaymentArgs&) = GcStoreRequestPurchase;
  void (*const phonePurchase)(uint32_t, uint32_t, uint32_t, const wchar*) = GcStoreRequestPhonePurchase;
  void (*const phoneInfo)(uint32_t, uint32_t) = GcStoreRequestPhoneInfo;
  void (*const quote)(uint32_t, const uint32_t*, const uint32_t*) = GcStoreRequestQuote;
  void (*const setConnection[])(MsgConn*) = {AgSetConnection, AgWorldSetConnection};
  int (*const keyed)(void*, uint32_t) = GcGameOnKeyed;
  void (*const closed)() = GcGameOnClosed;

  // Function pointers do not convert to void pointers implicitly, hence the casts. The four arrays
  // decay to ordinary object pointers and go in without one.
  const void* const all[] = {
      ping, reinterpret_cast<const void*>(region), reinterpret_cast<const void*>(characterRecord),
      reinterpret_cast<const void*>(changeEmail), reinterpret_cast<const void*>(chooseAccount),
      reinterpret_cast<const void*>(gameAccounts), reinterpret_cast<const void*>(secondaryAuth),
      reinterpret_cast<const void*>(prefBlock), reinterpret_cast<const void*>(renamesUsed), noArguments,
      reinterpret_cast<const void*>(instanceCounts), reinterpret_cast<const void*>(setAddress), oneText,
      reinterpret_cast<const void*>(summary), reinterpret_cast<const void*>(paidRename),
      reinterpret_cast<const void*>(friendMove), reinterpret_cast<const void*>(friendAdd),
      reinterpret_cast<const void*>(friendRename), reinterpret_cast<const void*>(playerStatus),
      reinterpret_cast<const void*>(findRecord), reinterpret_cast<const void*>(filterPending),
      reinterpret_cast<const void*>(missionValue), reinterpret_cast<const void*>(storeOpen),
      reinterpret_cast<const void*>(storeAccount), reinterpret_cast<const void*>(storeLogin),
      reinterpret_cast<const void*>(storePurchase), reinterpret_cast<const void*>(phonePurchase),
      reinterpret_cast<const void*>(phoneInfo), reinterpret_cast<const void*>(quote), setConnection,
      reinterpret_cast<const void*>(keyed), reinterpret_cast<const void*>(closed)};
  for (const void* p : all) EXPECT_NE(p, nullptr);
  // The two names must be one type, not just two alike, so that an entry filled under one name can
  // be passed under the other.
  static_assert(std::is_same_v<GcCharacterEntry, GcCharacterSummary>);
}

// Without a connection: the state the names read and write.
TEST(GcAliases, StateReadersAnswerAsTheirFunctions) {
  // Samples, counters and the mission value outlive a test, so the checks below start from a
  // reset. The exact count of 2 further down depends on it.
  GcTestReset();
  // The mean stops at the first zero sample: 30 alone, not 30 and 50.
  for (uint32_t s : {50u, 0u, 30u}) GcAddPingSample(s);
  // Both names must give the same three answers. Averaging 50 and 30 would give 40, and counting
  // the zero as a sample would give 26, so a mean of 30 proves the stop at zero.
  for (auto query : {GcLatencyQuery, GcFriendQuery}) {
    uint32_t latest = 0, mean = 0;
    EXPECT_EQ(query(&latest, &mean), 30u);
    EXPECT_EQ(latest, 30u);
    EXPECT_EQ(mean, 30u);
  }
  // The mission value travels as a uint32_t that holds the bits of a float. A numeric conversion
  // would turn 0.75 into 0, so the bits are copied instead. They come back unchanged, which is why
  // an exact comparison works.
  float load = 0.75f;
  uint32_t bits;
  memcpy(&bits, &load, 4);
  GcSetMissionValue(bits);
  EXPECT_EQ(GcGetServerLoad(), 0.75f);

  // Two increments, read back through both names, show that the readers share one counter.
  GcIncPaidRenamesUsed();
  GcIncPaidRenamesUsed();
  EXPECT_EQ(GcGetPaidRenamesUsed(), 2u);
  EXPECT_EQ(GcGetAccountCounter(), 2u);

  // The region starts at 0 so that the -1 can only have been written by the call, which also
  // returns non-zero here.
  int32_t region = 0;
  EXPECT_NE(GcGetAuthRegion(&region), 0);
  EXPECT_EQ(region, -1);
  EXPECT_NE(GcSetPlayerStatus(1), 0);  // no connection to say it to

  GcCharacterEntry entry;
  // The 0xAA fill makes stale bytes visible. An unknown name returns 0 but must still clear the
  // entry, and the sum below is non-zero if either field keeps its fill.
  memset(&entry, 0xAA, sizeof entry);
  EXPECT_EQ(GcGetCharacterRecord(u"Nobody", &entry), 0);
  EXPECT_EQ(entry.status + entry.name[0], 0u);
  GcMailEntry mail;
  EXPECT_EQ(GcFindRecordByKey(kKey, &mail), 0);

  // No fixed value is expected here: the answer must be 1 exactly when the status is non-zero,
  // whatever the status is.
  EXPECT_EQ(GcChatFilterPending(), GcGetMotdStatus() != 0);
  GcTestReset();
}

// Kept at namespace scope because the hook is a plain function pointer, and a lambda converts to
// one only if it captures nothing.
std::vector<MsgConn*> g_handedOver;

TEST(GcAliases, TheAgentWorldGetsTheConnectionThroughItsHook) {
  static const GcGameHooks hooks = {nullptr, [](MsgConn* c) { g_handedOver.push_back(c); }};
  g_handedOver.clear();
  // A made-up address. The hook only stores it and the test only compares it, so it must not be
  // dereferenced.
  MsgConn* const fake = reinterpret_cast<MsgConn*>(uintptr_t(0x1000));
  AgSetConnection(fake);  // no hook yet: nobody is told
  GcGameSetHooks(&hooks);
  AgSetConnection(fake);
  AgSetConnection(nullptr);
  // Two entries from three calls: the one made before the hooks were set adds nothing, and the
  // null is passed on like any other value.
  EXPECT_EQ(g_handedOver, (std::vector<MsgConn*>{fake, nullptr}));
  // Takes the hooks away again so that later tests do not append to the list.
  GcGameSetHooks(nullptr);
}

// The requests under their callers' names against the loopback server's
// account table: each row queues one and checks the event it is answered by.
class GcAliasRequestTest : public GcServedRigTest {
 protected:
  // The client stops before the server it talks to, and the base class cleans up last. The test
  // also calls Stop at its own end, so this call covers the early returns and is a second one
  // otherwise.
  void TearDown() override {
    Stop();
    server.Stop();
    GcServedRigTest::TearDown();
  }
  // The rows and the final checks depend on these values: the password is sent again by the e-mail
  // change, the mail is looked up by its 0xC1 key, and the three catalogue items are counted.
  static LoopbackAccount Account() {
    LoopbackAccount a;
    a.name = "acct";
    AcctPasswordDigest(u"pw", u"acct", a.digest);
    a.characters = {{"Yara", {0xB1}, {1, 2, 3}, 7}};
    a.mail = {{4, 40000, {0xC1}, "Ann", "Bo", "hello"}};
    for (uint32_t i = 0; i < 3; ++i) a.catalogue.push_back({100 + i, {{uint8_t(i)}, {}, {}}, "item"});
    return a;
  }
  // Shared with the server, so the test can take snapshots of what a request changed. It must stay
  // declared before the server, since members are initialised in declaration order and the
  // server's options copy this pointer.
  std::shared_ptr<LoopbackAccountTable> table = std::make_shared<LoopbackAccountTable>(Account());
  LoopbackAuthServer server{[this] {
    LoopbackAuthOptions options;
    options.nonce = 77;
    options.account = table;
    return options;
  }()};
};

TEST_F(GcAliasRequestTest, RequestsReachTheAccountTable) {
  std::string error;
  // Port 0 lets the system choose a free port, so the server has to start before its port can be
  // handed to the client.
  ASSERT_TRUE(server.Start("127.0.0.1", 0, &error)) << error;
  gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
  Start(server.Port());
  // Requests are queued only once the connection has a non-zero id.
  ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));

  const uint32_t items[2] = {5, 6}, counts[2] = {1, 1};
  const uint8_t summary[2] = {7, 8};
  GcAccountDetails address{};
  // Eight bytes are three two-byte characters and the terminator.
  memcpy(address.first, u"Ada", 8);
  GcStoreOrderArgs order{};
  // The loop variable is a reference to the pointer, so each text in the order itself is set and
  // none stays null.
  for (const wchar*& t : order.texts) t = u"x";
  // The rows share one account and build on each other, so their order matters: the paid rename
  // needs the Nova that the character summary creates. Some lambdas capture locals by reference,
  // so those must outlive the run.
  const std::vector<RequestRow> rows = {
      {"login", [] { GcLoginRequest(kKey, kKey, u"acct", u"", u""); }, GC_EVENT_LOGIN, 0, nullptr},
      {"resend validation", [] { GcResendValidation(); }, GC_EVENT_VALIDATION, 0, nullptr},
      {"password reset", [] { GcRequestPasswordReset(u"Ada@Example.com"); }, GC_EVENT_ACCOUNT_TEXT, 0,
       [](const std::vector<uint8_t>& r) {
         GcAccountTextRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         // The address was sent in mixed case and is expected back in lower case.
         EXPECT_EQ(Text(rec.text), u"ada@example.com");
       }},
      {"change e-mail", [] { GcChangeEmail(u"New@Example.com", u"pw"); }, GC_EVENT_ACCOUNT_RENAMED, 0,
       [&](const std::vector<uint8_t>&) { EXPECT_EQ(table->Snapshot().name, "new@example.com"); }},
      {"set address", [&] { GcSetAddress(address); }, GC_EVENT_DETAILS_SAVED, 0, nullptr},
      {"request address", [] { GcRequestAddress(); }, GC_EVENT_DETAILS_LOADED, 0, nullptr},
      {"play time", [] { GcRequestPlayTime(); }, GC_EVENT_CONTENT_LIST, 0, nullptr},
      {"instance counts", [] { GcQueryInstanceCounts(3, 0, 0); }, GC_EVENT_DISTRICT_COUNTS, 0, nullptr},
      {"character summary", [&] { GcSendCharacterSummary(u"Nova", kKey, 2, summary); }, GC_EVENT_CHARACTER_CREATED,
       0, [&](const std::vector<uint8_t>&) { EXPECT_EQ(table->Snapshot().characters.back().name, "Nova"); }},
      {"paid rename", [] { GcPaidRenameCharacter(u"Nova", u"Orla"); }, GC_EVENT_CHARACTER_RENAMED_ALT, 0,
       [&](const std::vector<uint8_t>&) {
         // The lookup must find the new name on the client's side, not just in the server's table.
         GcCharacterEntry entry;
         EXPECT_TRUE(GcGetCharacterRecord(u"Orla", &entry));
       }},
      {"friend add", [] { GcFriendAdd(u"Me", u"Pal", 3); }, GC_EVENT_FRIEND_LIST, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 4), 3u); }},
      {"friend rename", [] { GcFriendRename(kKey, u""); }, GC_EVENT_FRIEND_NAME, 0, nullptr},
      {"store open", [] { GcStoreRequestOpen(1); }, GC_EVENT_STORE, 0, nullptr},
      {"store guest data", [] { GcStoreRequestGuestData(); }, GC_EVENT_CATALOGUE, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 12), 3u); }},  // the item count
      {"store account", [&] { GcStoreRequestCreateAccount(order); }, GC_EVENT_STORE, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 4), 31u); }},
      {"store login", [] { GcStoreRequestLogin(u"who", u"pin"); }, GC_EVENT_STORE, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 4), 36u); }},
      {"phone purchase", [] { GcStoreRequestPhonePurchase(4, 5, 6, u"1"); }, GC_EVENT_STORE_PHONE, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 12), 1001u); }},  // the order number
      {"phone info", [] { GcStoreRequestPhoneInfo(8, 9); }, GC_EVENT_STORE_CHECKOUT, 0,
       [](const std::vector<uint8_t>& r) { EXPECT_EQ(U32(r, 4), 9u); }},  // the route flag sent back
      {"quote", [&] { GcStoreRequestQuote(2, items, counts); }, GC_EVENT_STORE_CART, 0,
       [](const std::vector<uint8_t>& r) {
         GcCartRecord rec;
         memcpy(&rec, r.data(), sizeof rec);
         EXPECT_EQ(rec.count, 2u);
         // The second item of the request, 6, must come back in second place.
         EXPECT_EQ(rec.items[1], 6u);
       }},
      {"close", [] { GcStoreRequestClose(); }, GC_EVENT_STORE_STATUS, 0, nullptr},
      {"offer", [] { GcQueryOffer(); }, GC_EVENT_SELECT_INFO, 0, nullptr},
      {"matrix answer", [] { GcSendMatrixAnswer(u"CODE"); }, GC_EVENT_CODE, 0, nullptr},
  };
  RunRequestRows(rows);
  // A fatal assertion inside a helper only leaves that helper, so the test has to check for it and
  // stop itself.
  if (HasFatalFailure()) return;
  // The mail entry of a key and the preference block the login brought.
  GcMailEntry mail;
  // The remaining fifteen bytes are zero, as in the key of the account's mail entry.
  uint8_t key[16] = {0xC1};
  InContext([&] {
    EXPECT_EQ(GcFindRecordByKey(key, &mail), 1);
    EXPECT_EQ(Text(mail.nameA), u"Ann");
  });
  // Problems the server noted are reported as non-fatal failures, so each one is shown and Stop
  // still runs.
  for (const std::string& f : server.Log().Failures()) ADD_FAILURE() << f;
  Stop();
}

}  // namespace
