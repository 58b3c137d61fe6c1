// Hero commander slots: each of the player's heroes keeps one of seven
// commander slots in the game-UI context, its table sorted by hero id.
#include "Client/Event/GameEventApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmCompanionStub.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

namespace {

class GmHeroCmdTest : public GmUiKit {
 protected:
  // The table as "hero:slot@position" in table order, and the seven slots.
  static std::string Table() {
    std::string out;
    for (const GmHeroCmdEntry& e : GmContextHeroCmdTable())
      out += (out.empty() ? "" : " ") + std::to_string(e.hero) + ":" + std::to_string(e.slot) + "@" +
             std::to_string(e.partyPosition);
    out += " |";
    for (uint32_t s = 0; s < GM_CONTEXT_HEROES; ++s) out += " " + std::to_string(GmContextCommanderSlot(s));
    return out;
  }
  template <class E>
  std::vector<uint32_t> Values() {
    std::vector<uint32_t> out;
    for (const GameEvtKept* e : events.Of<E>()) out.push_back(e->Value());
    return out;
  }
  GmCompanionStub peers;
};

// The first free slot goes to a new hero; the table stays sorted and a
// search finds only heroes it holds.
TEST_F(GmHeroCmdTest, AssignTakesFirstFreeSlotAndKeepsOrder) {
  EXPECT_EQ(GmHeroCmdAssign(30)->slot, 0u);
  EXPECT_EQ(GmHeroCmdAssign(10)->slot, 1u);
  EXPECT_EQ(GmHeroCmdAssign(20)->slot, 2u);
  EXPECT_EQ(GmHeroCmdAssign(10)->slot, 1u) << "an assigned hero keeps its entry";
  EXPECT_EQ(Table(), "10:1@-1 20:2@-1 30:0@-1 | 30 10 20 0 0 0 0");
  EXPECT_EQ(GmHeroCmdFind(20)->slot, 2u);
  EXPECT_EQ(GmHeroCmdFind(15), nullptr);
  EXPECT_EQ(GmHeroCmdFind(31), nullptr);
}

// A hero that leaves and joins again while another holds a lower slot takes
// the first free slot, not its old one.
TEST_F(GmHeroCmdTest, RejoiningHeroTakesFirstFreeSlot) {
  for (uint32_t hero : {1u, 2u, 3u}) GmHeroCmdAssign(hero);
  GmHeroCmdRemove(2);
  GmHeroCmdAssign(4);
  GmHeroCmdAssign(2);
  EXPECT_EQ(Table(), "1:0@-1 2:3@-1 3:2@-1 4:1@-1 | 1 4 3 2 0 0 0");
}

// Walking the used slots, and a slot's hero.
TEST_F(GmHeroCmdTest, NextAndBySlot) {
  GmHeroCmdAssign(5);
  GmHeroCmdAssign(6);
  GmHeroCmdAssign(7);
  GmHeroCmdRemove(6);
  uint32_t it = 0;
  EXPECT_EQ(GmHeroCmdNext(&it)->hero, 5u);
  EXPECT_EQ(it, 1u);
  EXPECT_EQ(GmHeroCmdNext(&it)->hero, 7u);
  EXPECT_EQ(it, 3u);
  EXPECT_EQ(GmHeroCmdNext(&it), nullptr);
  EXPECT_EQ(GmHeroCmdBySlot(2)->hero, 7u);
  EXPECT_EQ(GmHeroCmdBySlot(1), nullptr);
  EXPECT_EQ(GmHeroCmdBySlot(7), nullptr);
  EXPECT_EQ(GmHeroCmdBySlot(0xFFFFFFFF), nullptr);
}

// Party positions count only the player's heroes; Add records it, and a
// hero the party does not hold yet is logged and left out.
TEST_F(GmHeroCmdTest, PartyPositionsAndAdd) {
  peers.Member(11, 99);
  peers.Member(12);
  peers.Member(13, 99);
  peers.Member(14);
  EXPECT_EQ(GmPartyHeroIndex(12), 0);
  EXPECT_EQ(GmPartyHeroIndex(14), 1);
  EXPECT_EQ(GmPartyHeroIndex(11), -1) << "another player's hero";
  EXPECT_EQ(GmHeroCmdAdd(14)->partyPosition, 1);
  EXPECT_EQ(GmHeroCmdAdd(15), nullptr);
  EXPECT_TRUE(log.Has("GmHeroCmdAdd (15)"));
  EXPECT_EQ(Table(), "14:0@1 | 14 0 0 0 0 0 0");

  // Hero 0 would read as a free slot: the party's entry is left out.
  peers.Member(0);
  EXPECT_EQ(GmHeroCmdAdd(0), nullptr);
  GmHeroCmdSync();
  EXPECT_EQ(Table(), "12:1@0 14:0@1 | 14 12 0 0 0 0 0");
  EXPECT_TRUE(log.Has("names hero 0"));
  EXPECT_XQ_ASSERT(GmHeroCmdAssign(0), "hero 0");
}

// A sync frees the slots of heroes gone, gives the listed ones theirs with
// their positions, and asks for the commander windows whose preference says
// they were open (slots 0-2: 51 + n, 3-6: 91 + n).
TEST_F(GmHeroCmdTest, SyncFollowsThePartyAndReopensVisibleWindows) {
  const uint32_t prefs[] = {51, 52, 53, 94, 95, 96, 97};
  for (uint32_t s = 0; s < GM_CONTEXT_HEROES; ++s) EXPECT_EQ(GmHeroCmdSlotPref(s), prefs[s]) << s;

  GmHeroCmdAssign(30);
  GmHeroCmdAssign(40);
  peers.Member(40);
  peers.Member(5, 99);
  peers.Member(20);
  peers.Member(10);
  peers.openWindows = {52, 53};
  events.Take();
  GmHeroCmdSync();
  EXPECT_EQ(Table(), "10:2@2 20:0@1 40:1@0 | 20 40 10 0 0 0 0");
  EXPECT_EQ(Values<GameEvtGmAgentCommanderShow>(), (std::vector<uint32_t>{40, 10}));
}

// Mend: a party listing more than seven of the player's heroes keeps the
// first seven and logs; an eighth slot by Assign stays a broken invariant.
TEST_F(GmHeroCmdTest, SyncKeepsSevenOfTooManyHeroes) {
  for (uint32_t hero = 1; hero <= 8; ++hero) peers.Member(hero);
  GmHeroCmdSync();
  EXPECT_EQ(Table(), "1:0@0 2:1@1 3:2@2 4:3@3 5:4@4 6:5@5 7:6@6 | 1 2 3 4 5 6 7");
  EXPECT_TRUE(log.Has("GmHeroCmdSync (): the party lists 8"));
  EXPECT_XQ_ASSERT(GmHeroCmdAssign(8), "no free commander slot");
}

// Removing the hero at position 0 of three lowers the others to 0 and 1 and
// tells each by its agent; a lowered hero without an agent is logged (mend).
TEST_F(GmHeroCmdTest, RemoveLowersLaterPositions) {
  for (uint32_t hero : {10u, 20u, 30u}) peers.Member(hero);
  for (uint32_t hero : {10u, 20u, 30u}) GmHeroCmdAdd(hero);
  peers.heroAgents = {{20, 200}, {30, 300}};
  events.Take();
  GmHeroCmdRemove(99);
  GmHeroCmdRemove(10);
  EXPECT_EQ(Table(), "20:1@0 30:2@1 | 0 20 30 0 0 0 0");
  EXPECT_EQ(Values<GameEvtGmHeroLowered>(), (std::vector<uint32_t>{200, 300}));

  peers.heroAgents.erase(30);
  events.Take();
  GmHeroCmdRemove(20);
  EXPECT_EQ(Table(), "30:2@0 | 0 0 30 0 0 0 0");
  EXPECT_TRUE(Values<GameEvtGmHeroLowered>().empty());
  EXPECT_TRUE(log.Has("GmHeroCmdRemove (20): hero 30 has no record or agent"));
}

}  // namespace
