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

}  // namespace
