// The character view at instance type 1: the party flag from the party and
// character clients, and the level a view takes from its character entry.
#include "Client/Character/ChCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"
#include "support/agentview/AvKitMission.h"

namespace {

class AvCharPartyTest : public AvKit {
 protected:
  void SetUp() override {
    MsCliStartup();  // contexts made from here on hold a mission client (the instance type)
    AvKit::SetUp();
    ASSERT_TRUE(AvKitSetInstanceType(1));
  }
  AvCharView* Char(uint32_t id, uint32_t player = 0, uint32_t entry = 0) {
    Agent(id, Flat().x, Flat().y);
    auto* v = new AvCharView(id, entry, 1, player);
    return AvManagerAdd(v) ? v : nullptr;
  }
};

// With instance type 1 a player counts by its number in the own party's
// members, a follower by its agent in the party's named agents, a henchman
// by its agent among the party's followers, anyone else when the character
// client lists it; each only in its own list.
TEST_F(AvCharPartyTest, ThePartyFlagThroughEachOfTheFourLookups) {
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
    if (c.list == kFollowers) p->followers.Add(PyCliFollower{id, 1, 0, 0, 0, 0});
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
TEST_F(AvCharPartyTest, AnUnknownLevelComesFromTheEntryAndIsKept) {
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
