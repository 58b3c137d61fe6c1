// The entry points that read the clients: how a map is displayed (the
// character client's bit sets and the mission records), and whether a
// player or an agent is the player's own or, while the player is dead, of
// the player's party.
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvInternal.h"
#include "Game/View/GmContextApi.h"
#include "support/agentview/AvKit.h"
#include "support/gameui/GmSeamRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

class GmContextPlayerTest : public AvKit {
 protected:
  void SetUp() override {
    MsCliStartup();  // contexts made from here on hold a mission client
    AvKit::SetUp();
    chars = ChCliGetContext();
    mission = MsCliGetContext();
    party = PyCliGetContext();
    ASSERT_NE(chars, nullptr);
    ASSERT_NE(mission, nullptr);
    ASSERT_NE(party, nullptr);
  }
  // A set of `words` words with the given bits.
  static void SetBits(Array<uint32_t>* set, uint32_t words, std::initializer_list<uint32_t> bits) {
    set->SetCount(0);
    for (uint32_t i = 0; i < words; ++i) set->Add(0);
    for (uint32_t b : bits) (*set)[b / 32] |= 1u << (b % 32);
  }
  // The first mission record that `pick` accepts; fails the test when none.
  static uint32_t FindMap(const std::function<bool(const ConstMissionRec&)>& pick) {
    for (uint32_t map = 0; map <= 876; ++map)
      if (map != 38 && pick(*ConstGetMission(map))) return map;
    ADD_FAILURE() << "no mission record fits";
    return 0;
  }

  ChCliContext* chars = nullptr;
  MsCliContext* mission = nullptr;
  PyCliContext* party = nullptr;
};

// Map 38 is revealed (5) only when each of bits 116 to 118 is set in one of
// the two sets, and a set of 3 words (bits 0 to 95) does not count.
TEST_F(GmContextPlayerTest, Map38NeedsAllThreeBitsInSetsOfMoreThanThreeWords) {
  struct Case {
    std::initializer_list<uint32_t> a, b;
    uint32_t want;
  };
  const Case cases[] = {
      {{}, {}, 10},
      {{116}, {}, 10},
      {{116, 117}, {}, 10},
      {{116, 118}, {117}, 5},
      {{}, {116, 117, 118}, 5},
  };
  for (const Case& c : cases) {
    SetBits(&chars->progressBits[2], 4, c.a);
    SetBits(&chars->progressBits[0], 4, c.b);
    EXPECT_EQ(GmMissionDisplayType(38), c.want);
  }
  // A bit beyond a set's words is clear; a short set never counts.
  SetBits(&chars->progressBits[2], 4, {116, 117});
  chars->progressBits[0].SetCount(0);
  EXPECT_EQ(GmMissionDisplayType(38), 10u);
  SetBits(&chars->progressBits[0], 3, {20});
  chars->progressBits[0][2] = ~0u;
  SetBits(&chars->progressBits[2], 4, {116, 117, 118});
  EXPECT_EQ(GmMissionDisplayType(38), 5u);
  chars->progressBits[2].SetCount(3);
  EXPECT_EQ(GmMissionDisplayType(38), 10u);
}

// A map of kind 4 or 5 with flag 0x100 in neither map set is hidden (10)
// until its word-14 bit is set in table 81; word 14 = 1440 never hides it.
TEST_F(GmContextPlayerTest, AnUnlockedMapIsHiddenUntilItsQuestBitIsSet) {
  const uint32_t map = FindMap([](const ConstMissionRec& m) {
    return (m.words[1] == 4 || m.words[1] == 5) && (m.words[4] & 0x100) && m.words[14] != 1440 && m.words[3] != 10;
  });
  const ConstMissionRec& rec = *ConstGetMission(map);
  const uint32_t bit = rec.words[14];
  SCOPED_TRACE(map);
  chars->questDoneBits.SetCount(0);
  EXPECT_EQ(GmMissionDisplayType(map), 10u) << "an empty table 81: the bit is beyond it";
  SetBits(&chars->questDoneBits, bit / 32 + 1, {});
  EXPECT_EQ(GmMissionDisplayType(map), 10u);
  SetBits(&chars->questDoneBits, bit / 32 + 1, {bit});
  EXPECT_EQ(GmMissionDisplayType(map), rec.words[3]);

  // The map in either map set shows its own type.
  chars->questDoneBits.SetCount(0);
  for (Array<uint32_t>* set : {&chars->progressBits[0], &chars->progressBits[1]}) {
    SetBits(set, map / 32 + 1, {map});
    EXPECT_EQ(GmMissionDisplayType(map), rec.words[3]);
    set->SetCount(0);
  }

  // A map outside the rule shows its word 3.
  const uint32_t plain = FindMap([](const ConstMissionRec& m) { return m.words[1] != 4 && m.words[1] != 5; });
  EXPECT_EQ(GmMissionDisplayType(plain), ConstGetMission(plain)->words[3]);
}

// The interim description is a text of the thread's buffer, which the kit's frames give.
TEST_F(GmContextPlayerTest, SkillTextIsTheRangeDescription) {
  GmSeamRecorder seam({"GmSkGetDescriptionRange"});
  EXPECT_NE(GmApiSkillText(41, 1), nullptr);
  EXPECT_EQ(seam.calls, std::vector<std::string>{"GmSkGetDescriptionRange(41, 1)"});
}

// ---- Own or party ------------------------------------------------------------------------------

constexpr uint32_t kGmOwnPlayer = 3, kGmOwnAgent = 40;
constexpr uint32_t kGmMatePlayer = 5, kGmMateAgent = 41;
constexpr uint32_t kGmFollowerAgent = 42, kGmNamedAgent = 43, kGmStrangerPlayer = 6, kGmStrangerAgent = 44;

class GmOwnOrPartyTest : public GmContextPlayerTest {
 protected:
  void SetUp() override {
    GmContextPlayerTest::SetUp();
    PyCliParty* own = party->NewParty(1);
    party->parties.GrowToCount(2);
    party->parties[0] = nullptr;
    party->parties[1] = own;
    party->ownParty = own;
    own->members.Add(PyCliMember{kGmOwnPlayer, 0, 0});
    own->members.Add(PyCliMember{kGmMatePlayer, 0, 0});
    own->followers.Add(PyCliFollower{kGmFollowerAgent, kGmOwnPlayer, 0, 0, 0, 0});
    own->namedAgents.Add(PyCliNamedAgent{kGmNamedAgent, {}, 0, 0});
    // Views of two players' characters: their agents stand for their numbers.
    for (auto [agent, player] : {std::pair{kGmMateAgent, kGmMatePlayer}, std::pair{kGmStrangerAgent, kGmStrangerPlayer}}) {
      Agent(agent, Flat().x, Flat().y);
      ASSERT_TRUE(AvManagerAdd(new AvCharView(agent, 0, 1, player)));
    }
  }
  // The player is `player` with agent `agent` (0: none), dead or not.
  void Player(uint32_t player, uint32_t agent, bool dead) {
    mission->playerNumber = player;
    chars->players.GrowToCount(player + 1);
    chars->players[player].agentId = agent;
    if (agent) AvCharSetStateWord(agent, dead ? 0x10 : 0);
  }
};

TEST_F(GmOwnOrPartyTest, ByPlayerNumber) {
  struct Case {
    const char* what;
    uint32_t player, agent;
    bool dead, observing;
    uint32_t asked, want;
  };
  const Case cases[] = {
      {"nobody", kGmOwnPlayer, kGmOwnAgent, true, false, 0, 0},
      {"observing", kGmOwnPlayer, kGmOwnAgent, false, true, kGmStrangerPlayer, 1},
      {"no own agent", kGmOwnPlayer, 0, true, false, kGmMatePlayer, 0},
      {"the own player", kGmOwnPlayer, kGmOwnAgent, false, false, kGmOwnPlayer, 1},
      {"dead, a party member", kGmOwnPlayer, kGmOwnAgent, true, false, kGmMatePlayer, 1},
      {"dead, a stranger", kGmOwnPlayer, kGmOwnAgent, true, false, kGmStrangerPlayer, 0},
      {"alive, a party member", kGmOwnPlayer, kGmOwnAgent, false, false, kGmMatePlayer, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player(c.player, c.agent, c.dead);
    mission->instanceFlags = c.observing ? MS_CLI_FLAG_OBSERVING : 0;
    EXPECT_EQ(GmIsOwnOrPartyAgent(c.asked), c.want);
  }
}

TEST_F(GmOwnOrPartyTest, ByAgent) {
  struct Case {
    const char* what;
    uint32_t agent;
    bool dead, observing;
    uint32_t asked, want;
  };
  const Case cases[] = {
      {"agent 0", kGmOwnAgent, true, true, 0, 0},
      {"observing", kGmOwnAgent, false, true, 99, 1},
      {"no own agent", 0, true, false, kGmFollowerAgent, 0},
      {"the own agent", kGmOwnAgent, false, false, kGmOwnAgent, 1},
      {"dead, a party member's character", kGmOwnAgent, true, false, kGmMateAgent, 1},
      {"dead, a stranger's character", kGmOwnAgent, true, false, kGmStrangerAgent, 0},
      {"dead, a follower", kGmOwnAgent, true, false, kGmFollowerAgent, 1},
      {"dead, a named agent", kGmOwnAgent, true, false, kGmNamedAgent, 1},
      {"dead, another agent", kGmOwnAgent, true, false, 99, 0},
      {"alive, a party member's character", kGmOwnAgent, false, false, kGmMateAgent, 0},
      {"alive, a follower", kGmOwnAgent, false, false, kGmFollowerAgent, 0},
      {"alive, a named agent", kGmOwnAgent, false, false, kGmNamedAgent, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player(kGmOwnPlayer, c.agent, c.dead);
    mission->instanceFlags = c.observing ? MS_CLI_FLAG_OBSERVING : 0;
    EXPECT_EQ(GmIsOwnOrPartyAgentId(c.asked), c.want);
  }
}

}  // namespace
