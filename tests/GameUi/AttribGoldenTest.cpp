// The attributes window drawn through the whole chain into pixels, in the
// content set's art and texts: the header with Hero's name and professions,
// the experience bar with its two statistics, and the factions and titles pages.
#include "support/gameui/GmAttribKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class AttribGoldenTest : public GmWindowGoldenOn<GmAttribKit> {
 protected:
  AttribGoldenTest() { ownStrings = false; }
};

TEST_F(AttribGoldenTest, TheFactionsPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Counters({{0, 1500}, {1, 1200}, {2, 3400}, {3, 800}, {4, 2100}, {5, 450}, {6, 900}, {9, 3}, {11, 2500},
            {12, 7300}, {13, 12}, {14, 40}});
  for (uint32_t f = 0; f < ATTRIB_FACTIONS; ++f) FactionValue(f, f == 2 ? 10000 : 5000);
  Professions(1, 6);
  Open();
  FrSendMsg(FrGetChild(Pages(), ~ATTRIB_PAGE_FACTIONS), 70, 0, 0);
  Place(window, Vec2{380, 420}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/AttribFactions.png", 396, 436, 2);
}

// The titles page with four rows: one at its top tier, two in progress (the
// displayed one checked), one without a tier.
TEST_F(AttribGoldenTest, TheTitlesPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Counters({{0, 1500}, {9, 3}, {13, 12}, {14, 40}});
  Professions(1, 6);
  Tier(0, 0, "");
  Tier(1, 1, "Novice");
  Tier(2, 2, "Adept");
  Tier(3, 3, "Master");
  Tier(4, 1, "Tipsy");
  Title(3, {0, 5000, 3, 4000, 3, ATTRIB_TITLE_TOP, 0, 0});
  Title(5, {0, 1500, 1, 1000, 2, 2500, 0, 0});
  Title(7, {ATTRIB_TITLE_GOAL_LABEL, 130, 1, 100, 2, 200, 0, 0});
  Title(9, {0, 40, 0, 0, 4, 100, 0, 0});
  Displayed(1);
  Open();
  FrSendMsg(FrGetChild(Pages(), ~ATTRIB_PAGE_TITLES), 70, 0, 0);
  Place(window, Vec2{380, 420}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/AttribTitles.png", 396, 436, 2);
}

// The attribute list of Hero's first profession: a rank never bought (no
// lower button), two plain ones, one lifted by a bonus (blue) and one pressed
// by a penalty (red), with 10 points to spend.
TEST_F(AttribGoldenTest, TheAttributeList) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const std::string agent = N(kGmAttribKitAgent);
  Send(56, {{1, agent}, {2, "10"}, {3, "0"}});
  Send(184, {{1, agent}, {2, "1"}, {3, "6"}, {4, "0"}});
  const uint32_t ranks[][3] = {{1, 0, 1}, {2, 5, 5}, {3, 3, 5}, {4, 4, 2}, {5, 2, 2}};
  for (const auto& r : ranks) Send(60, {{1, agent}, {2, N(r[0])}, {3, N(r[1])}, {4, N(r[2])}});
  Send(57, {{1, agent}, {2, "10"}});
  window = view().Open(kGmAttribKitChild, AttribListProc, 0, 0x20, u"Attributes");
  FrSendMsg(window, ATTRIB_LIST_MSG_AGENT, kGmAttribKitAgent, 0);
  Place(window, Vec2{280, 200}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/AttribList.png", 296, 216, 2);
}

}  // namespace
