// Person notices: what the friends list and the guild roster report about one
// person within two seconds becomes one chat line on channel 10.
#include "Game/Windows/Common/GmCompanionApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmCompanionStub.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

namespace {

class GmPersonTest : public GmUiKit {
 protected:
  GmCompanionStub peers;
};

std::string PersonLine(uint32_t kind, const std::string& said) {
  return std::string("10:") + (kind == 0 ? "70171" : "70172") + "{10:" + said + "}";
}

// Which names the line repeats: an alias equal to the name (ignoring ASCII
// case) is left out, as is a guild alias equal to the friend alias.
TEST_F(GmPersonTest, LineNamesEachDifferentAliasOnce) {
  struct Case {
    const char16_t* friendAlias;  // null: the friends list did not report
    const char16_t* guildAlias;   // null: the roster did not report
    const char* said;
  } cases[] = {
      {u"Annie", u"Lady Ann", R"(70169{7:"Ann",8:"Annie",9:"Lady Ann"})"},
      {u"Annie", nullptr, R"(70168{7:"Ann",8:"Annie"})"},
      {u"Annie", u"ANNIE", R"(70168{7:"Ann",8:"Annie"})"},
      {u"aNN", nullptr, R"(70167{7:"Ann"})"},
      {u"aNN", u"Lady Ann", R"(70170{7:"Ann",8:"Lady Ann"})"},
      {nullptr, u"Lady Ann", R"(70170{7:"Ann",8:"Lady Ann"})"},
      {nullptr, u"ann", R"(70167{7:"Ann"})"},
      {u"", u"", R"(70167{7:"Ann"})"},
  };
  for (const Case& c : cases) {
    if (c.friendAlias) GmPersonSetFriendAlias(0, c.friendAlias, u"Ann");
    if (c.guildAlias) GmPersonSetGuildAlias(0, c.guildAlias, u"Ann");
    GmPersonTick(2.0f);
    EXPECT_EQ(peers.TakePosted(), std::vector<std::string>{PersonLine(0, c.said)}) << c.said;
  }
}

// A friend's and a guild member's report of one person within the two
// seconds give one line; the name is the key ignoring case, and later
// reports neither restart the countdown nor make a second record.
TEST_F(GmPersonTest, ReportsWithinTwoSecondsShareOneLine) {
  GmPersonSetFriendAlias(1, u"Annie", u"Ann");
  GmPersonTick(1.5f);
  GmPersonSetGuildAlias(1, u"Lady Ann", u"ANN");
  EXPECT_EQ(GmPersonPendingCount(), 1u);
  GmPersonTick(0.4f);
  EXPECT_TRUE(peers.TakePosted().empty());
  GmPersonTick(0.1f);
  EXPECT_EQ(peers.TakePosted(), std::vector<std::string>{PersonLine(1, R"(70169{7:"Ann",8:"Annie",9:"Lady Ann"})")});
  EXPECT_EQ(GmPersonPendingCount(), 0u);

  // A later report starts afresh.
  GmPersonSetGuildAlias(1, u"Lady Ann", u"Ann");
  GmPersonTick(2.0f);
  EXPECT_EQ(peers.TakePosted(), std::vector<std::string>{PersonLine(1, R"(70170{7:"Ann",8:"Lady Ann"})")});
}

// The same name with the other kind is its own record and line, in the
// order the records were made; a countdown of 2.0 falls due on the fourth
// tick of 0.5.
TEST_F(GmPersonTest, KindsAreSeparateAndPostInOrder) {
  GmPersonSetFriendAlias(1, u"Bo", u"Bob");
  GmPersonSetFriendAlias(0, u"Bo", u"Bob");
  EXPECT_EQ(GmPersonPendingCount(), 2u);
  for (int i = 0; i < 3; ++i) GmPersonTick(0.5f);
  EXPECT_TRUE(peers.TakePosted().empty());
  GmPersonTick(0.5f);
  EXPECT_EQ(peers.TakePosted(), (std::vector<std::string>{PersonLine(1, R"(70168{7:"Bob",8:"Bo"})"),
                                                          PersonLine(0, R"(70168{7:"Bob",8:"Bo"})")}));
}

// Resetting the game-UI context drops pending records without a line.
TEST_F(GmPersonTest, ResetDropsPendingRecords) {
  GmPersonSetFriendAlias(0, u"Bo", u"Bob");
  GmPersonSetGuildAlias(1, u"Bo", u"Cy");
  GmContextReset();
  EXPECT_EQ(GmPersonPendingCount(), 0u);
  GmPersonTick(5.0f);
  EXPECT_TRUE(peers.TakePosted().empty());
}

TEST_F(GmPersonTest, MisuseIsFatal) {
  EXPECT_XQ_ASSERT(GmPersonSetFriendAlias(2, u"a", u"b"), "kind above 1");
  EXPECT_XQ_ASSERT(GmPersonSetGuildAlias(0, u"a", u""), "no name");
  EXPECT_XQ_ASSERT(GmPersonSetGuildAlias(0, nullptr, u"b"), "no alias");
  EXPECT_XQ_ASSERT(GmPersonCreate(), "the person context exists");
}

}  // namespace
