// The portal stand-in: what each account of the table answers, in order,
// and the game tokens the authentication side checks.
#include "Host/Portal/HostPortalApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the portal's answers to logins, game account lists and token requests, and whether a game
// token stands up to checking. Portal calls only queue notifications; the pump then delivers them
// to a callback, which copies each one into a global list that the tests read. A test therefore
// makes its calls, pumps once, and compares the list with the calls in the order they were made.
// The fixture resets the portal around each test, so accounts set in one do not reach the next.
struct Seen {
  uint32_t code;
  uint16_t error;
  uint32_t value;
  std::vector<std::u16string> names;
  uint8_t token[PORTAL_TOKEN_SIZE];
};
std::vector<Seen> g_seen;

// The user value must come back exactly as it was registered. Names and token are copied out, so a
// test can still compare them after the callback has returned.
void Record(uint32_t code, const PortalNotifyData* d, uintptr_t user) {
  EXPECT_EQ(user, 7u);
  Seen s{code, d->errors[0], d->value, {}, {}};
  for (uint32_t i = 0; i < d->count; ++i) s.names.push_back(d->names[i]);
  memcpy(s.token, d->token, sizeof s.token);
  g_seen.push_back(s);
}

class HostPortalTest : public testing::Test {
 protected:
  void SetUp() override {
    HostPortalTestReset();
    g_seen.clear();
    PortalRegisterNotify(Record, 7);
  }
  void TearDown() override { HostPortalTestReset(); }
  // The notifications the calls so far queued; none arrive before the pump.
  std::vector<Seen> Pump() {
    // Cleared before each pump, so the result holds only what this pump delivered. It is returned
    // by value, so a later pump does not change a list that a test has kept.
    g_seen.clear();
    HostPortalPump();
    return g_seen;
  }
};

TEST_F(HostPortalTest, TheTableAnswersEachStepOfTheLogin) {
  HostPortalAccount plain{u"Ann", u"pw", {u"ann1"}};
  // The numbers after the game accounts are the error words for login, list and token, in that
  // order, and the last field asks for secondary authentication. This account signs in normally
  // but gets error 9 when its game accounts are listed.
  HostPortalAccount none{u"bo", u"pw", {}, 0, 9};
  HostPortalAccount refused{u"cy", u"pw", {u"cy1"}, 17};
  HostPortalAccount secondary{u"di", u"pw", {u"di1", u"di2"}, 0, 0, 0, true};
  HostPortalSetAccounts({plain, none, refused, secondary});
  struct Case {
    const char16_t *account, *password;
    uint32_t code;
    uint16_t error;
  };
  // The account name matches in any case, the password does not. The row for "di" has to stay
  // last, because the calls after the loop complete its unfinished login.
  const Case logins[] = {
      {u"ANN", u"pw", PORTAL_NOTIFY_LOGIN, 0},
      {u"ann", u"PW", PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_BAD_PASSWORD},
      {u"nobody", u"pw", PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_BAD_PASSWORD},
      {u"cy", u"pw", PORTAL_NOTIFY_LOGIN, 17},
      {u"di", u"pw", PORTAL_NOTIFY_SECONDARY, 0},
  };
  for (const Case& c : logins) {
    SCOPED_TRACE(std::string(c.account, c.account + std::char_traits<char16_t>::length(c.account)));
    PortalLogin(c.account, c.password, u"en");
    const std::vector<Seen> seen = Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, c.code);
    EXPECT_EQ(seen[0].error, c.error);
  }
  // Secondary authentication completes the login; the list has both names.
  PortalLoginSecondaryAuth(u"0815", 1);
  // Asked for before the login's notification has been pumped. One pump then delivers both, in the
  // order of the calls.
  PortalListGameAccounts(u"xq1");
  std::vector<Seen> seen = Pump();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].code, PORTAL_NOTIFY_LOGIN);
  EXPECT_EQ(seen[0].error, 0);
  EXPECT_EQ(seen[1].names, (std::vector<std::u16string>{u"di1", u"di2"}));
  // A game account the portal account does not own gets no token.
  PortalRequestGameToken(u"xq1", u"ann1");
  seen = Pump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].error, PORTAL_ERROR_UNKNOWN_GAME_ACCOUNT);
  // An account without game accounts lists none, with its error word.
  PortalLogin(u"bo", u"pw", nullptr);
  PortalListGameAccounts(u"xq1");
  seen = Pump();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].names.empty());
  EXPECT_EQ(seen[1].error, 9);
  // A cancel drops what was not delivered yet.
  PortalLogin(u"ann", u"pw", nullptr);
  // The login would have succeeded, so an empty pump shows that its notification was dropped.
  PortalCancelLogin(1);
  EXPECT_TRUE(Pump().empty());
}

// No table is set here. An empty password is still refused, and the one game account is the
// account name in lower case, "Someone" giving "someone".
TEST_F(HostPortalTest, WithoutATableANonEmptyPasswordSignsInWithOneGameAccount) {
  PortalLogin(u"Someone", u"", nullptr);
  PortalLogin(u"Someone", u"x", nullptr);
  PortalListGameAccounts(u"xq1");
  const std::vector<Seen> seen = Pump();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].error, PORTAL_ERROR_BAD_PASSWORD);
  EXPECT_EQ(seen[1].error, 0);
  EXPECT_EQ(seen[2].names, (std::vector<std::u16string>{u"someone"}));
}

TEST_F(HostPortalTest, TokensProveTheUserTheGameAccountAndEveryByte) {
  PortalLogin(u"ann", u"pw", nullptr);
  // Two requests for the same game account, written in different case, to get two tokens that
  // differ in their counter.
  PortalRequestGameToken(u"xq1", u"Ann");
  PortalRequestGameToken(u"xq1", u"ann");
  const std::vector<Seen> seen = Pump();
  ASSERT_EQ(seen.size(), 3u);
  uint8_t user[PORTAL_USER_ID_SIZE];
  // Computed from "ANN" while the login used "ann": the user id must not depend on case.
  HostPortalUserId(u"ANN", user);
  EXPECT_EQ(memcmp(PortalGetUserId(), user, sizeof user), 0);
  const uint8_t* first = seen[1].token;
  const uint8_t* second = seen[2].token;
  uint32_t counter = 0;
  EXPECT_TRUE(HostPortalTokenValid(user, u"ann", first, &counter));
  EXPECT_EQ(counter, 1u);
  EXPECT_TRUE(HostPortalTokenValid(user, u"ANN", second, &counter));
  EXPECT_EQ(counter, 2u);  // each token its own counter, so a server can refuse a replay
  // A token holds only for the game account and the user it was issued to, so each is swapped in
  // turn. The counter is optional and may be null.
  EXPECT_FALSE(HostPortalTokenValid(user, u"bob", first, nullptr));
  uint8_t otherUser[PORTAL_USER_ID_SIZE];
  HostPortalUserId(u"bob", otherUser);
  EXPECT_FALSE(HostPortalTokenValid(otherUser, u"ann", first, nullptr));
  // Flips one bit in each byte in turn. A byte that the check ignored would let its changed token
  // through.
  for (size_t i = 0; i < PORTAL_TOKEN_SIZE; ++i) {
    uint8_t bent[PORTAL_TOKEN_SIZE];
    memcpy(bent, first, sizeof bent);
    bent[i] ^= 0x01;
    EXPECT_FALSE(HostPortalTokenValid(user, u"ann", bent, nullptr)) << i;
  }
  const uint8_t zero[PORTAL_TOKEN_SIZE] = {};
  EXPECT_FALSE(HostPortalTokenValid(user, u"ann", zero, nullptr));
}

// Hiding an entry point must make that one name unfindable and leave the others in place. A name
// the portal does not offer is not found either.
TEST_F(HostPortalTest, EveryEntryPointIsFoundByNameUnlessHidden) {
  const char* names[] = {"PortalInitialize", "PortalInitializeWithParams", "PortalStartCleanup", "PortalDestroy",
                         "PortalRegisterNotify", "PortalLogin", "PortalLoginSecondaryAuth", "PortalGetUserId",
                         "PortalListGameAccounts", "PortalRequestGameToken", "PortalCancelLogin",
                         "PortalGetGameAccountList"};
  for (const char* n : names) EXPECT_TRUE(HostPortalFind(n)) << n;
  EXPECT_FALSE(HostPortalFind("PortalLogout"));
  HostPortalTestHide("PortalLogin");
  EXPECT_FALSE(HostPortalFind("PortalLogin"));
  EXPECT_TRUE(HostPortalFind("PortalDestroy"));
}

}  // namespace
