// The character view away from towns (instance type 1): the draw of hidden
// and targeted characters, the party flag from the party and character
// clients, and the level a view takes from its character entry.
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"

#include <cmath>

namespace {

class AvCharDrawTest : public AvKit {
 protected:
  void SetUp() override {
    AvKit::SetUp();
    AvCharCreateTemplate();
    MsCliContext* mission = MsCliGetContext();
    ASSERT_NE(mission, nullptr);
    mission->instanceType = 1;
    AvMapStartup();
  }
  AvCharView* Char(uint32_t id, uint32_t player = 0, uint32_t entry = 0) {
    Agent(id, Flat().x, Flat().y);
    auto* v = new AvCharView(id, entry, 1, player);
    return AvManagerAdd(v) ? v : nullptr;
  }
  void LookAt(const AvCharView* v) {
    Look({v->position.x - 500, v->position.y, v->position.z - 300}, v->position);
  }
};

// Hidden, a view only advances its model; drawn, a hovered character's
// bar shows, with nothing else collected than its model's and the bar.
TEST_F(AvCharDrawTest, AHiddenViewOnlyAdvancesItsModel) {
  AvCharView* v = Char(90);
  HModel blade = AvKitModel(AV_KIT_BLADE_FILE, v->position);
  v->SetModel(blade);
  HandleClose(blade);
  ModelPlaySequence(v->model, 1, MODEL_PLAY_NO_FADE | MODEL_PLAY_CLAMP);
  ModelInstance* m = ModelFromHandle(v->model);
  const int32_t start = m->primary.time;
  v->flags |= AV_FLAG_HOVERED;
  LookAt(v);
  drawn.SetCount(0);
  EXPECT_FALSE(v->CollectDraw(true, 0.1f, &drawn));
  EXPECT_EQ(drawn.Count(), 0u);
  EXPECT_FALSE(v->flags & AV_FLAG_DRAWN);
  EXPECT_EQ(m->primary.time - start, 10000);  // 0.1 s of the sequence
  EXPECT_TRUE(v->CollectDraw(false, 0.1f, &drawn));
  EXPECT_TRUE(v->flags & AV_FLAG_DRAWN);
  EXPECT_EQ(m->primary.time - start, 20000);
  EXPECT_EQ(drawn[drawn.Count() - 1], v->bar.model);
}

// The target's marker stands 29 units over the character's top, bobbing
// 2.5 units, at one and a half times its size; the bar is the large one.
TEST_F(AvCharDrawTest, TheTargetsMarkerBobsOverTheLargeBar) {
  AvCharView* v = Char(91);
  HModel body = AvKitModel(AV_KIT_CHARACTER_FILE, v->position);
  v->SetModel(body);
  HandleClose(body);
  v->flags |= AV_FLAG_TARGET;
  LookAt(v);
  const Vec3 d = AvSeqCameraDirection();
  const float top = v->position.z - v->PickBound().height;
  for (float bob : {0.0f, 1.5707963f, 4.712389f}) {
    SCOPED_TRACE(bob);
    AvCharUpdateBarBob(std::fmod(bob - AvCharBarBob() + 6.2831853f, 6.2831853f) / AV_BAR_BOB_RATE);
    drawn.SetCount(0);
    ASSERT_TRUE(v->CollectDraw(false, 0, &drawn));
    const GrMatrix* marker = GrModelGetTransform(GrModelFromHandle(v->bar.marker), 0);
    const GrMatrix* bar = GrModelGetTransform(GrModelFromHandle(v->bar.model), 0);
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(bar, nullptr);
    const float expected[3][4] = {{-d.x * 1.5f, d.y * 1.5f, 0, v->position.x},
                                  {-d.y * 1.5f, -d.x * 1.5f, 0, v->position.y},
                                  {0, 0, -1.5f, top - 29 + 2.5f * std::sin(AvCharBarBob())}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(marker->m[i][j], expected[i][j], 1e-3f) << i << "," << j;
    EXPECT_NEAR(bar->m[2][2], -AV_BAR_LARGE, 1e-5f);
    EXPECT_NEAR(bar->m[2][3], top - AV_BAR_RAISE, 1e-3f);
  }
}

// With instance type 1 a player counts by its number in the own party's
// members, a follower by its agent in the party's named agents, a henchman
// by its agent among the party's followers, anyone else when the character
// client lists it; each only in its own list.
TEST_F(AvCharDrawTest, ThePartyFlagThroughEachOfTheFourLookups) {
  PyCliContext* party = PyCliGetContext();
  ChCliContext* chars = ChCliGetContext();
  ASSERT_NE(party, nullptr);
  ASSERT_NE(chars, nullptr);
  party->ownParty = party->NewParty(1);
  enum List { kMembers, kNamed, kFollowers, kListed };
  struct Case {
    const char* what;
    uint32_t player, entryFlags;
    List list;
    bool member;
  };
  const Case cases[] = {
      {"a player among the members", 4, 0, kMembers, true},
      {"a player among the named agents", 4, 0, kNamed, false},
      {"a follower among the named agents", 0, AV_ENTRY_FOLLOWER, kNamed, true},
      {"a follower among the followers", 0, AV_ENTRY_FOLLOWER | AV_ENTRY_HENCHMAN, kFollowers, false},
      {"a henchman among the followers", 0, AV_ENTRY_HENCHMAN, kFollowers, true},
      {"a henchman listed by the character client", 0, AV_ENTRY_HENCHMAN, kListed, false},
      {"another listed by the character client", 0, 0, kListed, true},
      {"another among the followers", 0, 0, kFollowers, false},
  };
  uint32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PyCliParty* p = party->ownParty;
    p->members.SetCount(0);
    p->namedAgents.SetCount(0);
    p->followers.SetCount(0);
    chars->npcParty.SetCount(0);
    AvCharView* v = Char(++id, c.player);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->charFlags & AV_CHAR_PARTY);
    if (c.list == kMembers) p->members.Add(PyCliMember{c.player, 0, 0});
    if (c.list == kNamed) p->namedAgents.Add(PyCliNamedAgent{id, {}, 0, 0});
    if (c.list == kFollowers) p->followers.Add(PyCliFollower{id, 1, 0, 0, 0});
    if (c.list == kListed) chars->npcParty.Add(ChCliNpcPartyEntry{id, 1, 0});
    v->entryFlags = c.entryFlags;
    AvCharRecomputePartyFlag(v);
    EXPECT_EQ((v->charFlags & AV_CHAR_PARTY) != 0, c.member);
    AvManagerRemove(v);
  }
  chars->npcParty.SetCount(0);
}

// An unknown level (255) comes from the character entry (a player's, whose
// appearance makes no model here); a later view of a party member sees the
// stored level, not the entry's.
TEST_F(AvCharDrawTest, AnUnknownLevelComesFromTheEntryAndIsKept) {
  ChCliContext* chars = ChCliGetContext();
  ASSERT_NE(chars, nullptr);
  chars->players.GrowToCount(2);
  chars->players[1].character.data[CH_CLI_DATA_LEVEL] = 17;
  const uint32_t entry = CH_CLI_ID_PLAYER | 1;
  AvCharView* v = Char(120, 9, entry);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->shown.level, 17);
  EXPECT_EQ(AvCharGetLevelByte(120), 17u);
  v->charFlags |= AV_CHAR_PARTY;
  AvManagerRemove(v);
  chars->players[1].character.data[CH_CLI_DATA_LEVEL] = 30;
  auto* again = new AvCharView(120, entry, 1, 9);
  ASSERT_TRUE(AvManagerAdd(again));
  EXPECT_EQ(again->shown.level, 17);
}

}  // namespace
