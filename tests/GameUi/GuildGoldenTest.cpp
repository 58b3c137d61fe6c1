// The guild window's status page drawn through the whole chain into pixels,
// in the content set's art and texts ("[id]"): the title line, the status
// line, the travel button and the tabs above the message of the day (an
// officer's, with its Edit button) and three history lines.
#include "support/gameui/GmGuildKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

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

}  // namespace
