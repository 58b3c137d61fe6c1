// The guild window's status page drawn through the whole chain into pixels,
// in the content set's art and texts ("[id]"): the title line, the status
// line, the travel button and the tabs above the message of the day (an
// officer's, with its Edit button) and three history lines.
#include "support/gameui/GmGuildKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

class GuildGoldenTest : public GmWindowGoldenOn<GmGuildKit> {};

TEST_F(GuildGoldenTest, TheStatusPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Member(5);
  Motd("Meet at the gate at nine.", "Ash");
  Logged(0x02D0B518, "Hero founded the guild.");
  Logged(0x0348B519, "Ash joined the guild.");
  Logged(0x03C0B51A, "Bryn joined the guild.");
  GuildContextGet()->page = GUILD_PAGE_STATUS;
  Open();
  Place(window, Vec2{560, 520}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GuildStatus.png", 576, 536, 2);
}

// The roster page: the leader, two officers (one present), three members
// seen at different times, and the collapsed guests' category; the invited
// category holds one member under its invite line and entry.
TEST_F(GuildGoldenTest, TheRosterPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Member(5);
  Person({.name = "Hero", .rank = 5, .status = 1});
  Person({.name = "ash", .rank = 4, .status = 1, .display = "Ash"});
  Person({.name = "Bryn", .rank = 4, .minutes = 45});
  Person({.name = "Cole", .rank = 3, .minutes = 200});
  Person({.name = "Dana", .rank = 3, .minutes = 2880});
  Person({.name = "Eli", .rank = 3});
  Person({.name = "Gil", .rank = 2});
  GuildContextGet()->page = GUILD_PAGE_ROSTER;
  GuildContextGet()->collapsedMembers = 1u << 2;
  Open();
  Place(window, Vec2{560, 520}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GuildRoster.png", 576, 536, 2);
}

// The alliance page of the leading guild: its own category, two allied
// guilds, one invited guild under the invite line and entry, and the
// buttons for the selected own guild.
TEST_F(GuildGoldenTest, TheAlliancePage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Member(5);
  for (const auto& [index, key, name] : {std::tuple{3u, uint8_t(0x33), "\"Elm Guard\""}, {4u, uint8_t(0x44), "\"Oak Watch\""},
                                          {5u, uint8_t(0x55), "\"Ash Grove\""}}) {
    GmGuildKitRecord r;
    r.name = name;
    r.tag = "\"EG\"";
    Record(r, index, key);
  }
  Send(281, {{1, "1"}, {2, GuildKey(kGmGuildKitKey)}, {3, "3"}, {4, "0"}});
  Send(281, {{1, "3"}, {2, GuildKey(0x33)}, {3, "2"}, {4, "0x02D0B518"}});
  Send(281, {{1, "5"}, {2, GuildKey(0x55)}, {3, "2"}, {4, "0x0348B519"}});
  Send(281, {{1, "4"}, {2, GuildKey(0x44)}, {3, "1"}, {4, "0x03C0B51A"}});
  GuildContextGet()->page = GUILD_PAGE_ALLIANCE;
  Open();
  Place(window, Vec2{560, 520}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GuildAlliance.png", 576, 536, 2);
}

}  // namespace
