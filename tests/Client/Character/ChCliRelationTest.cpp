// How agents relate to the player and which pass the target filters, over
// characters the agent world made with their stances and records.
#include "Client/Character/ChCliInternal.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "support/TestAssert.h"
#include "support/worldstate/ChCliKit.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kRelAnimal = 0x616E696D;
constexpr uint32_t kRelNeutralA = 0x6E6F6E63;
constexpr uint32_t kRelNeutralB = 0x6E6F6E6E;
constexpr uint32_t kRelFoe = 0x99;

class ChCliRelationTest : public ChCliObjKit {
 protected:
  // A character of the given side whose record carries `flags`: a player
  // (number = agent) or an NPC (record index = agent).
  void Character(uint32_t agent, bool player, uint32_t stance, uint32_t flags, uint32_t state = 0) {
    if (player) {
      if (ctx->players.Count() <= agent) ctx->players.GrowToCount(agent + 1);
      ctx->players[agent].character.data[CH_CLI_DATA_FLAGS] = flags;
    } else {
      if (ctx->npcRecords.Count() <= agent) ctx->npcRecords.GrowToCount(agent + 1);
      ctx->npcRecords[agent].data[CH_CLI_DATA_FLAGS] = flags;
    }
    Create(agent, (player ? CH_CLI_ID_PLAYER : CH_CLI_ID_NPC) + agent, stance);
    ChCliBaseOf(agent)->stateFlags = state;
  }
};

TEST_F(ChCliRelationTest, RelationFollowsStanceAndRecordFlags) {
  struct Case {
    const char* name;
    bool player;
    uint32_t stance, flags, relation, friendly;
  };
  const Case cases[] = {
      {"player of the side, any flags", true, kChCliKitStance, 0x300, 1, 1},
      {"NPC of the side", false, kChCliKitStance, 0, 4, 1},
      {"NPC 0x100", false, kChCliKitStance, 0x100, 5, 1},
      {"NPC 0x300", false, kChCliKitStance, 0x300, 6, 1},
      {"NPC 0x200", false, kChCliKitStance, 0x200, 6, 1},
      {"NPC 0x10", false, kChCliKitStance, 0x10, 1, 1},
      {"NPC 0x120", false, kChCliKitStance, 0x120, 1, 1},
      {"animal", false, kRelAnimal, 0, 2, 1},
      {"neutral c", false, kRelNeutralA, 0, 6, 1},
      {"neutral n", true, kRelNeutralB, 0, 6, 1},
      {"foe", true, kRelFoe, 0x100, 3, 0},
  };
  uint32_t agent = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Character(agent, c.player, c.stance, c.flags);
    EXPECT_EQ(ChCliGetAgentRelation(agent), c.relation);
    EXPECT_EQ(ChCliRelationIsFriendly(c.relation), c.friendly);
    ++agent;
  }
  for (uint32_t r : {0u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(ChCliRelationIsFriendly(r), 0u) << r;
  EXPECT_XQ_ASSERT(ChCliGetAgentRelation(99), "not a character");
}

// A stance notice hands the new relation to the agent view.
TEST_F(ChCliRelationTest, StanceNoticeTellsTheView) {
  Character(60, true, kChCliKitStance, 0);
  AgFind(AgWorldGet(), AG_WORLD_CLIENT, 60)->stanceCode = kRelFoe;
  Notice(AG_NOTICE_STANCE, 60, kRelFoe);
  const auto calls = av->CallsOf("AvSetAgentRelation");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[1].u32, 3u);
}

// Every filter kind over one population: the own character, a living and a
// dead party member, friends and foes of several records.
TEST_F(ChCliRelationTest, FiltersOverOnePopulation) {
  Own();                                                                      // 30
  Character(31, true, kChCliKitStance, 0);                                    // another player
  Character(32, true, kChCliKitStance, 0, CH_CLI_STATE_CANNOT_ACT);           // dead party member
  Character(33, false, kChCliKitStance, 0x4308);                              // NPC: bits 3, 8, 9, 14
  Character(34, false, kChCliKitStance, 0x8, CH_CLI_STATE_CANNOT_ACT);        // dead party NPC
  Character(35, true, kRelFoe, 0);                                            // a foe
  Character(36, false, kChCliKitStance, 0x8, CH_CLI_STATE_CANNOT_ACT | CH_CLI_STATE_NO_REVIVE);
  Character(37, false, kRelFoe, 0x8, CH_CLI_STATE_CANNOT_ACT);                // a dead foe
  Character(38, true, kChCliKitStance, 0, CH_CLI_STATE_CANNOT_ACT);           // dead, not in the party
  Send(471, {{1, "5"}});
  Send(464, {{1, "5"}, {2, "32"}, {3, "0"}});
  Send(472, {{1, "5"}});
  Send(439, {{1, "5"}, {2, "0"}});
  PyCliAddExtraAgent(5, 34);

  // Agents 30 to 38, one character per column: 1 passes.
  const std::pair<uint32_t, std::string> cases[] = {
      {0, "100000000"},  {1, "110101000"},  {2, "010101000"},  {3, "110100000"},  {4, "010100000"},
      {5, "000001000"},  {6, "001010000"},  {7, "000000000"},  {8, "000000000"},  {9, "000100000"},
      {10, "000000000"}, {11, "000010010"}, {12, "110001000"}, {13, "010001000"}, {14, "000100000"},
      {15, "001010101"}, {16, "000001000"}, {18, "000100000"}, {19, "000100000"},
  };
  for (const auto& [kind, want] : cases) {
    std::string got;
    for (uint32_t agent = 30; agent <= 38; ++agent) got += ChCliTargetFilter(kind, agent) ? '1' : '0';
    EXPECT_EQ(got, want) << "filter " << kind;
  }
  EXPECT_EQ(ChCliTargetFilter(1, 99), 0u) << "an agent the world does not know";
  EXPECT_XQ_ASSERT(ChCliTargetFilter(17, 31), "no such filter");
  EXPECT_XQ_ASSERT(ChCliTargetFilter(20, 31), "no such filter");
  EXPECT_XQ_ASSERT(ChCliTargetFilter(1, 0), "agent 0");
}

// The server may report the own agent as another kind: nothing passes, and
// a player without a character is the caller's fault.
TEST_F(ChCliRelationTest, FilterWithoutAnOwnCharacter) {
  Character(31, true, kChCliKitStance, 0);
  EXPECT_XQ_ASSERT(ChCliTargetFilter(1, 31), "no character");
  ctx->players.GrowToCount(2);
  ctx->players[1].agentId = kChCliKitOwn;
  // A gadget: its kind is the gadget client's, which this test's context may
  // lack; any object of another kind than a character's will do.
  AgRegisterKind(2, [](uint32_t, uint32_t, uint32_t) { return AgKindAgent{[](const AgNotice*) {}, nullptr}; });
  CreateAgent(kChCliKitOwn, 2, 0);
  Deliver();
  EXPECT_EQ(ChCliTargetFilter(1, 31), 0u);
}

}  // namespace
