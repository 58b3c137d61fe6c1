/*
 * Drives the battle music by placing characters of chosen level, flags and distance, advancing
 * time with AvMusicStep, and reading back the facts, the music state and the sound variables.
 * Enemy threat over party strength gives a ratio, which together with engagement and the time
 * since the last combat moment moves the music into state 2 and back to 0. The same music state
 * gates the cues, kept per agent in seven classes and aged by a clock that runs in states 1 and 3.
 * The state lasts between calls, so the loops over timelines and cue cases call AvMusicStart again
 * to begin afresh.
 */
#include "Client/Mission/MsCliApi.h"
#include "Engine/Sound/SndApi.h"
#include "AgentView/AvInternal.h"
#include "AgentView/AvSeqInternal.h"
#include "support/agentview/AvKit.h"
#include "support/agentview/AvKitMission.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMusicHostile = 3, kMusicAlly = 1;
constexpr uint32_t kMusicPlayerNumber = 4;
// An animation key of each cue class.
constexpr uint32_t kMusicCueKeys[AV_MUSIC_CUE_CLASSES] = {0x363540B9, 0x303BDCAA, 0x31939CBB, 0x36B83630,
                                                          0x31D95054, 0xBD7C136B, 0x9D210D0E};
// Playing a known key in slot 12 gives a player a cue; playing key 0 in slot 2 afterwards takes it
// away.
constexpr uint32_t kMusicEmoteSlot = 12;
constexpr uint32_t kMusicStandSlot = 2;

// The battle music started with the sound system on the recording device
// (whose variables it sets), a mission client for the instance type, the
// camera at the origin.
class AvMusicTest : public AvKit {
 protected:
  // The music starts last because it works through the sound system, setting its variables and
  // answering its script callback. TearDown stops it first, while the kit is still up.
  void SetUp() override {
    MsCliStartup();
    AvKit::SetUp();
    sound.Start();
    AvMusicStart();
  }
  void TearDown() override {
    AvMusicStop();
    AvMapReset();
    AvKit::TearDown();
  }

  // A character view of a new agent `x` units from the camera along x.
  AvCharView* Char(uint32_t id, uint32_t allegiance, uint32_t level, float x, uint32_t charFlags = 0,
                   uint32_t player = 0) {
    Agent(id, x, 0);
    auto* v = new AvCharView(id, 0, allegiance, player);
    if (!AvManagerAdd(v)) return nullptr;
    // Levels are held in a byte; 255, the largest, is the one the threat treats as not known.
    v->data->level = uint8_t(level);
    v->position = {x, 0, 0};
    // The flags are added to those the view already has, not put in their place.
    v->charFlags |= charFlags;
    return v;
  }
  // A failed ASSERT here ends this helper alone; the calling test runs on with the old instance
  // type.
  static void InstanceType(uint32_t type) { ASSERT_TRUE(AvKitSetInstanceType(type)); }
  // Plays the part of the scripts: the state set here is the one SndGetFixedVar reads back and the
  // one that decides whether cues are kept.
  static void MusicState(uint32_t state) { SndMusicPlayVars(state, 0); }
  static uint32_t Var(uint32_t id) { return SndGetVar(id); }
  // The agents come oldest cue first, and the tests compare that order too.
  static std::vector<uint32_t> ClassAgents(uint32_t cueClass) {
    Array<uint32_t> agents;
    AvMusicClassAgents(cueClass, &agents);
    return {agents.begin(), agents.end()};
  }
};

// ---- Strength and threat ----------------------------------------------------------------------

TEST_F(AvMusicTest, ThreatWeighsHostileLevelsByDistanceAndBosses) {
  struct Enemy {
    uint32_t level;
    float x;
    uint32_t flags;
  };
  struct Case {
    const char* name;
    std::vector<Enemy> enemies;
    uint32_t threat;
    bool boss;
  } cases[] = {
      {"none", {}, 0, false},
      {"near ones count whole", {{10, 100, 0}, {7, 1199, 0}}, 17, false},
      {"a third between 1200 and 2400, rounded down", {{10, 1500, 0}, {9, 2399, 0}}, 6, false},
      {"nothing beyond 2400", {{30, 2400, 0}, {30, 5000, 0}}, 0, false},
      {"a boss counts four times", {{5, 100, AV_CHAR_GLOW_SET}}, 20, true},
      {"a far boss: four times, then a third", {{5, 2000, AV_CHAR_GLOW_SET}}, 6, true},
      {"a level not known weighs nothing", {{255, 100, 0}, {4, 100, 0}}, 4, false},
  };
  uint32_t id = 10;
  // The far boss fixes the order of the sums: 5 * 4 = 20, and 20 / 3 rounds down to 6, while
  // taking the third first would give 1 * 4 = 4. The band edges are exact: 1199 counts whole, 2399
  // a third and 2400 nothing.
  for (const Case& c : cases) {
    std::vector<AvCharView*> made;
    // Ids run on from case to case, so no agent id is used twice.
    for (const Enemy& e : c.enemies) made.push_back(Char(id++, kMusicHostile, e.level, e.x, e.flags));
    // Allies and the dead are not enemies.
    made.push_back(Char(id++, kMusicAlly, 50, 100));
    made.push_back(Char(id++, kMusicHostile, 50, 100, AV_CHAR_DEAD));
    // Starts as the opposite of the expected answer, so the call has to write the flag in both
    // cases.
    bool boss = !c.boss;
    EXPECT_EQ(AvMusicEnemyThreat(&boss), c.threat) << c.name;
    EXPECT_EQ(boss, c.boss) << c.name;
    for (AvCharView* v : made) AvManagerRemove(v);
  }
}

TEST_F(AvMusicTest, StrengthSumsThePartysLevelsAndIsAtLeastOne) {
  // With no party the strength is 1 and not 0, which keeps it usable as the ratio's divisor.
  EXPECT_EQ(AvMusicPartyStrength(), 1u);
  AvCharView* outsider = Char(20, kMusicAlly, 30, 100);
  EXPECT_EQ(AvMusicPartyStrength(), 1u);
  Char(21, kMusicAlly, 12, 100, AV_CHAR_PARTY);
  Char(22, kMusicAlly, 8, 9000, AV_CHAR_PARTY);  // however far
  Char(23, kMusicHostile, 40, 100, AV_CHAR_PARTY);
  // 12 + 8 = 20: the hostile of level 40 is left out in spite of its party flag, and so is the
  // ally without one.
  EXPECT_EQ(AvMusicPartyStrength(), 20u);
  outsider->charFlags |= AV_CHAR_PARTY;
  EXPECT_EQ(AvMusicPartyStrength(), 50u);
}

TEST_F(AvMusicTest, TheRatioIsRecomputedOnceASecondAndIsZeroAtInstanceTypeZero) {
  InstanceType(1);
  Char(30, kMusicAlly, 10, 100, AV_CHAR_PARTY);
  AvCharView* enemy = Char(31, kMusicHostile, 20, 100);
  // The ratio waits until a whole second has added up: 0.5 s leaves it at 0, the next 0.5 s gives
  // 20 / 10 = 2. The step lengths are exact in binary, so their sums reach 1 without rounding.
  AvMusicStep(0.5f);
  EXPECT_EQ(AvMusicGetFacts().ratio, 0);
  AvMusicStep(0.5f);
  EXPECT_EQ(AvMusicGetFacts().ratio, 2);
  enemy->data->level = 5;
  AvMusicStep(0.75f);
  // The enemy's new level is not seen yet; the last quarter second brings 5 / 10 = 0.5.
  EXPECT_EQ(AvMusicGetFacts().ratio, 2);
  AvMusicStep(0.25f);
  EXPECT_EQ(AvMusicGetFacts().ratio, 0.5f);
  InstanceType(0);
  // Instance type 0 clears the ratio at this step, without waiting for the second to fill.
  AvMusicStep(0.1f);
  EXPECT_EQ(AvMusicGetFacts().ratio, 0);
}

// ---- Switching into and out of battle ---------------------------------------------------------

TEST_F(AvMusicTest, BattleSwitchingTimelines) {
  // For each step, before runs first, then elapsed seconds pass in a single AvMusicStep, then
  // battle and state are checked.
  struct Step {
    const char* what;
    std::function<void()> before;
    float elapsed;
    bool battle;
    uint32_t state;  // the music state after the step
  };
  // A timeline without steps is the one below the threshold; the loop treats it apart, with a
  // party of 100.
  struct Timeline {
    const char* name;
    uint32_t enemyLevel;  // against a party of 20, near the camera
    uint32_t enemyFlags;
    std::vector<Step> steps;
    uint32_t boss, intense;  // the variables at the end
  };
  const auto engage = [] { AvManagerEngage(); };
  const auto disengage = [] { AvManagerDisengage(); };
  const auto combat = [] { AvMusicResetCombatTimer(); };
  const auto nothing = [] {};
  // The lambdas below capture enemyId by reference, so a step that removes the enemy finds the
  // current timeline's agent although the table is built before the ids advance. Both ids go up by
  // 2, so one stays even, the other odd, and they do not meet.
  uint32_t partyId = 40, enemyId = 41;  // new agents for each timeline
  Timeline timelines[] = {
      {"after entering a map nothing starts until a combat moment",
       10,
       0,
       {{"engaged at ratio 0.5", engage, 1, false, 0},
        {"29 s on", nothing, 28, false, 0},
        {"a combat moment", combat, 1, true, 2}},
       0,
       0},
      {"ratio 0.49 does not start", 49, 0, {}, 0, 0},  // against a party of 100: below
      {"nobody engaged for 30 s ends it",
       10,
       0,
       {{"engaged", [&] { engage(); combat(); }, 1, true, 2},
        {"disengaged", disengage, 1, true, 2},
        {"29 s without a combat moment", nothing, 27, true, 2},
        {"30 s", nothing, 1, false, 0}},
       0,
       0},
      {"a one-sided fight ends 5 s after its last combat moment",
       10,
       0,
       {{"engaged", [&] { engage(); combat(); }, 1, true, 2},
        {"the enemy goes", [&] { AvManagerRemove(AvGetCharView(enemyId)); }, 1, true, 2},
        {"4 s", nothing, 2, true, 2},
        {"5 s", nothing, 1, false, 0}},
       0,
       0},
      {"normal music returns only from state 2",
       10,
       0,
       {{"engaged", [&] { engage(); combat(); }, 1, true, 2},
        {"the scripts move on to state 3", [&] { disengage(); MusicState(3); }, 30, false, 3}},
       0,
       0},
      {"a lone boss of level 20 against 20 is intense when the battle ends",
       20,
       AV_CHAR_GLOW_SET,
       {{"engaged", [&] { engage(); combat(); }, 1, true, 2},
        {"disengaged for 29 s", disengage, 28, true, 2},
        {"the battle ends", nothing, 1, false, 0}},
       1,
       1},
  };
  for (const Timeline& t : timelines) {
    SCOPED_TRACE(t.name);
    AvMusicStart();
    MusicState(0);
    // 7 is a value the music does not leave behind in these timelines, so a variable it failed to
    // write would show.
    SndSetVar(AV_MUSIC_VAR_BOSS, 7);
    SndSetVar(AV_MUSIC_VAR_INTENSE, 7);
    InstanceType(1);
    const bool weak = t.steps.empty();
    partyId += 2;
    enemyId += 2;
    // Level 10 against 20 gives exactly 0.5, which is enough to start; 49 against 100 gives 0.49,
    // which is not.
    AvCharView* party = Char(partyId, kMusicAlly, weak ? 100 : 20, 100, AV_CHAR_PARTY);
    AvCharView* enemy = Char(enemyId, kMusicHostile, t.enemyLevel, 100, t.enemyFlags);
    if (weak) {
      engage();
      combat();
      AvMusicStep(1);
      EXPECT_FALSE(AvMusicGetFacts().battle);
      EXPECT_NEAR(AvMusicGetFacts().ratio, 0.49f, 1e-6);
      disengage();
    }
    for (const Step& s : t.steps) {
      s.before();
      // Times count from the last combat moment, which comes before its own step. In the one-sided
      // fight 1 + 1 + 2 = 4 s keeps the battle and one more second ends it; with nobody engaged, 1
      // + 1 + 27 = 29 s keeps it and the 30th ends it.
      AvMusicStep(s.elapsed);
      EXPECT_EQ(AvMusicGetFacts().battle, s.battle) << s.what;
      // Leaving battle puts the state back to 0 only when it is still 2; a state 3 set by the
      // scripts meanwhile is kept.
      EXPECT_EQ(SndGetFixedVar(), s.state) << s.what;
      EXPECT_EQ(Var(AV_MUSIC_VAR_BATTLE), s.battle ? 1u : 0u) << s.what;
      if (s.state == 2 && s.battle) {
        // Starting the battle music clears both.
        EXPECT_EQ(Var(AV_MUSIC_VAR_BOSS), 0u) << s.what;
        EXPECT_EQ(Var(AV_MUSIC_VAR_INTENSE), 0u) << s.what;
      }
    }
    if (!weak) {
      // Both are written as the battle ends: the boss of level 20 weighs 80 against 20 and leaves
      // 1 and 1, the weaker enemies leave 0.
      EXPECT_EQ(Var(AV_MUSIC_VAR_BOSS), t.boss);
      EXPECT_EQ(Var(AV_MUSIC_VAR_INTENSE), t.intense);
    }
    while (AvManagerEngaged()) disengage();
    AvManagerRemove(party);
    // One timeline has already removed its enemy, so the pointer may be used only while the id
    // still finds a view.
    if (AvGetCharView(enemyId)) AvManagerRemove(enemy);
  }
}

TEST_F(AvMusicTest, TheScriptsCallbackEndsAOneSidedBattleInState2) {
  InstanceType(1);
  Char(50, kMusicAlly, 10, 100, AV_CHAR_PARTY);
  AvCharView* enemy = Char(51, kMusicHostile, 10, 100);
  AvManagerEngage();
  AvMusicResetCombatTimer();
  AvMusicStep(1);
  ASSERT_TRUE(AvMusicGetFacts().battle);
  ASSERT_EQ(SndGetFixedVar(), 2u);
  SndInvokeCallback(AV_MUSIC_CALLBACK);  // ratio 1: the battle goes on
  EXPECT_TRUE(AvMusicGetFacts().battle);
  enemy->data->level = 2;
  // A full second is needed for the ratio to drop to 2 / 10. Just 2 s have passed since the combat
  // moment, too few for the step itself to end the battle, so what follows is the callback's
  // doing.
  AvMusicStep(1);  // ratio 0.2
  MusicState(3);
  SndInvokeCallback(AV_MUSIC_CALLBACK);  // not in state 2
  EXPECT_TRUE(AvMusicGetFacts().battle);
  MusicState(2);
  SndInvokeCallback(AV_MUSIC_CALLBACK);
  EXPECT_FALSE(AvMusicGetFacts().battle);
  EXPECT_EQ(SndGetFixedVar(), 0u);
  // Stopped, the music no longer hears the scripts.
  enemy->data->level = 10;
  // Builds the battle up again at ratio 1 and then weakens the enemy, so the callback would end it
  // if the music were still listening.
  AvMusicResetCombatTimer();
  AvMusicStep(1);
  enemy->data->level = 2;
  AvMusicStep(1);
  ASSERT_TRUE(AvMusicGetFacts().battle);
  // TearDown stops the music once more, so a second stop has to be accepted.
  AvMusicStop();
  SndInvokeCallback(AV_MUSIC_CALLBACK);
  EXPECT_TRUE(AvMusicGetFacts().battle);
  AvManagerDisengage();
}

// ---- Cues -------------------------------------------------------------------------------------

TEST_F(AvMusicTest, CuesAreKeptOnlyInStates1And3NearTheCameraForKnownKeys) {
  struct Case {
    uint32_t state;
    uint32_t key;
    float x;
    int32_t cueClass;  // -1: none
  } cases[] = {
      {0, kMusicCueKeys[0], 100, -1},   {2, kMusicCueKeys[0], 100, -1}, {1, kMusicCueKeys[0], 100, 0},
      {3, 0x43394F1D, 100, 2},          {1, 0x12345678, 100, -1},       {1, kMusicCueKeys[6], 1800, 6},
      {1, kMusicCueKeys[6], 1800.5f, -1},
  };
  for (const Case& c : cases) {
    // Starting again empties the cues, so agent 7 has none left from the case before.
    AvMusicStart();
    MusicState(c.state);
    AvMusicAddCue(7, {c.x, 0, 0}, c.key);
    // 1800 units is still near enough and 1800.5 is not. Class 2 is reached here by a key other
    // than the one in kMusicCueKeys, so a class can have several keys.
    EXPECT_EQ(AvMusicCueOf(7), c.cueClass) << c.state << " " << std::hex << c.key << " " << c.x;
  }
}

TEST_F(AvMusicTest, AClassKeepsItsFourNewestAndAnAgentOneCue) {
  MusicState(1);
  // The fifth cue pushes out the oldest, agent 1's.
  for (uint32_t agent = 1; agent <= 5; ++agent) AvMusicAddCue(agent, {0, 0, 0}, kMusicCueKeys[2]);
  EXPECT_EQ(ClassAgents(2), (std::vector<uint32_t>{2, 3, 4, 5}));
  AvMusicAddCue(3, {0, 0, 0}, kMusicCueKeys[4]);  // a second cue replaces the first
  EXPECT_EQ(ClassAgents(2), (std::vector<uint32_t>{2, 4, 5}));
  EXPECT_EQ(ClassAgents(4), (std::vector<uint32_t>{3}));
  AvMusicRemoveCue(4);
  // An agent without a cue is ignored.
  AvMusicRemoveCue(99);
  EXPECT_EQ(ClassAgents(2), (std::vector<uint32_t>{2, 5}));
  // Every class full takes all 28 records; more keep taking the oldest's.
  for (uint32_t k = 0; k < AV_MUSIC_CUE_CLASSES; ++k)
    for (uint32_t i = 0; i < 5; ++i) AvMusicAddCue(100 + k * 10 + i, {0, 0, 0}, kMusicCueKeys[k]);
  const AvMusicFacts f = AvMusicGetFacts();
  // Seven classes of four use all 28 records. The cues left from above, agents 2 and 5 in class 2
  // and agent 3 in class 4, are older and have been pushed out.
  EXPECT_EQ(f.freeCues, 0u);
  for (uint32_t k = 0; k < AV_MUSIC_CUE_CLASSES; ++k) {
    EXPECT_EQ(f.classCounts[k], 4u) << k;
    EXPECT_EQ(ClassAgents(k), (std::vector<uint32_t>{101 + k * 10, 102 + k * 10, 103 + k * 10, 104 + k * 10}));
  }
}

TEST_F(AvMusicTest, CuesExpireAfter12SecondsOfTheCueClock) {
  MusicState(1);
  AvMusicAddCue(1, {0, 0, 0}, kMusicCueKeys[0]);
  AvMusicStep(6);
  // Agent 1's cue dates from clock 0 and this one from clock 6, so they fall due at 12 and 18.
  AvMusicAddCue(2, {0, 0, 0}, kMusicCueKeys[0]);
  // The cue clock stands outside states 1 and 3 (classes 0 and 1 stay).
  MusicState(0);
  AvMusicStep(20);
  EXPECT_EQ(AvMusicGetFacts().cueClock, 6);
  EXPECT_EQ(ClassAgents(0), (std::vector<uint32_t>{1, 2}));
  MusicState(3);
  // 6 + 5.9 = 11.9, just short of agent 1's 12; the 20 s spent in state 0 did not count.
  AvMusicStep(5.9f);
  EXPECT_EQ(ClassAgents(0), (std::vector<uint32_t>{1, 2}));
  AvMusicStep(0.1f);
  EXPECT_EQ(ClassAgents(0), (std::vector<uint32_t>{2}));
  AvMusicStep(6);
  EXPECT_EQ(ClassAgents(0), (std::vector<uint32_t>{}));
  EXPECT_EQ(AvMusicGetFacts().freeCues, AV_MUSIC_CUES);
}

TEST_F(AvMusicTest, LeavingStates1And3WithAnyOfClasses2To6EmptiesAll) {
  for (uint32_t busy = 0; busy < AV_MUSIC_CUE_CLASSES; ++busy) {
    AvMusicStart();
    MusicState(1);
    AvMusicAddCue(1, {0, 0, 0}, kMusicCueKeys[0]);
    AvMusicAddCue(2, {0, 0, 0}, kMusicCueKeys[busy]);
    MusicState(2);
    AvMusicStep(0.1f);
    const bool emptied = busy >= 2;
    // Agent 1's class 0 cue shows the reach of the rule: alone or beside class 1 it stays, but a
    // single cue of class 2 or above takes it along. The two cues belong to different agents, so
    // two records are in use even when busy is 0.
    EXPECT_EQ(AvMusicGetFacts().freeCues, emptied ? AV_MUSIC_CUES : AV_MUSIC_CUES - 2) << busy;
  }
}

TEST_F(AvMusicTest, APlayersEmoteSlotAddsAndRemovesItsCue) {
  MusicState(1);
  AvCharView* player = Char(60, kMusicAlly, 10, 100, 0, kMusicPlayerNumber);
  // Made with player number 0, which marks it as no player, so the same animation gives it no cue.
  AvCharView* other = Char(61, kMusicAlly, 10, 100);
  AvCharPlaySlot(player, kMusicEmoteSlot, kMusicCueKeys[3], -1, AV_SEQ_NATURAL);
  AvCharPlaySlot(other, kMusicEmoteSlot, kMusicCueKeys[3], -1, AV_SEQ_NATURAL);
  EXPECT_EQ(AvMusicCueOf(60), 3);
  EXPECT_EQ(AvMusicCueOf(61), -1);  // not a player
  AvCharPlaySlot(player, kMusicStandSlot, 0, -1, AV_SEQ_NATURAL);
  EXPECT_EQ(AvMusicCueOf(60), -1);
  AvCharPlaySlot(player, kMusicEmoteSlot, kMusicCueKeys[1], -1, AV_SEQ_NATURAL);
  EXPECT_EQ(AvMusicCueOf(60), 1);
  AvManagerRemove(player);  // the view goes with its cue
  EXPECT_EQ(AvMusicCueOf(60), -1);
  // Removing the view must hand its record back, or the free count would stay one short.
  EXPECT_EQ(AvMusicGetFacts().freeCues, AV_MUSIC_CUES);
}

}  // namespace
