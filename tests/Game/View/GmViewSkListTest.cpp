// The game view keeps the skill lists' owner contexts current: the owners'
// attributes when it is made, each attribute change, and a follower of the
// player's that joins.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "support/gameui/GmSkListOwner.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kOwn = 30, kHeroAgent = 41;

class GmViewSkListTest : public GmViewKit {
 protected:
  void SetUp() override {
    GmViewKit::SetUp();
    GmSkListOwnPlayer(kOwn);
  }
  void TearDown() override {
    GmSkListForgetOwners();
    GmViewKit::TearDown();
  }
  static void Attribute(uint32_t agent, uint32_t attribute, uint32_t rank) {
    ChCliContext* c = ChCliGetContext();
    if (!ChCliHasAttributeRecord(agent)) c->ChCliAttribCreate(agent, 0, 0);
    c->ChCliAttribMsg60(agent, attribute, rank, rank);
  }
  static uint32_t Open(uint32_t owner, uint32_t attribute) { return GmCtlSkListContextQuery(owner, 1, 0, attribute); }
};

TEST_F(GmViewSkListTest, AttributeGroupsOpenAsTheOwnersGainAttributes) {
  Attribute(kOwn, 5, 2);
  CreateView();
  Frame();
  EXPECT_EQ(Open(kOwn, 5), 1u) << "collected when the view was made";
  Attribute(kOwn, 9, 1);  // the character client broadcasts the change
  EXPECT_EQ(Open(kOwn, 9), 1u);
  Attribute(kOwn, 9, 0);
  EXPECT_EQ(Open(kOwn, 9), 0u);
  // A hero joins as the player's follower, with its attributes.
  ChCliActiveHero h{};
  h.heroId = 3;
  h.agentId = kHeroAgent;
  ChCliGetContext()->heroes.active.Add(h);
  ChCliGetContext()->ChCliAttribCreate(kHeroAgent, 0, 0);
  Attribute(kHeroAgent, 12, 1);
  EXPECT_EQ(Open(kHeroAgent, 12), 1u) << "the change event reaches the hero's context too";
  GmCtlSkListContextClearAll();
  EXPECT_EQ(Open(kHeroAgent, 12), 0u);
  PyCliFollower follower{kHeroAgent, 1, 0, 0, 0, 0};
  GameEvtPartyFollowerAddedRec rec{0, &follower};
  GameEvtSend<GameEvtPartyFollowerAdded>(&rec);
  EXPECT_EQ(Open(kHeroAgent, 12), 1u);
}

}  // namespace
