// The agent view's door: start and stop, the cinematic view, character views
// made and removed, and the queries with and without views.
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "AgentView/AvCharActInternal.h"
#include "support/agentview/AvApiKit.h"
#include "support/agentview/AvTestView.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the agent view through its entry points on agents made by the fixture, and checks return
// values, view fields, log lines and broadcast events. The first test records step names through a
// trace callback into one file-wide vector, which has to be emptied before each half. The others
// write view fields directly and compare the query answers with those fields, with fixed neutral
// values where no view exists, or with a second query that must agree. Output arguments are often
// filled with odd values beforehand, so that an answer of zero shows the call wrote it.
std::vector<std::string> s_avApiTestSteps;
// A free function has no test object to write to, hence the file-wide vector. Each name is copied
// into a string, so the caller's pointer need not outlive the call.
void AvApiTestTrace(const char* step) { s_avApiTestSteps.push_back(step); }

class AvApiTest : public AvApiKit {};

TEST_F(AvApiTest, StartAndStopRunTheirStepsInOrder) {
  CharAgent(9);
  AvCreateCharView(9, 0);
  ActChar(10);
  Gadget(11);
  // Moves the trigger clock off zero, so that the 0.0 expected after the startup shows a reset and
  // not an untouched clock.
  AvTriggerStep(2);
  AvApiSetTrace(AvApiTestTrace);
  s_avApiTestSteps.clear();
  AvShutdown();
  // The whole vector is compared, so a step that is missing, added, repeated or moved fails here.
  // Whoever changes the stop sequence has to change this list with it.
  EXPECT_EQ(s_avApiTestSteps,
            (std::vector<std::string>{"AgWorldClear", "AvRemoveAllViews", "AvGhostShutdown", "AvStreakShutdown",
                                      "AvProjShutdown", "AvMusicStop", "AvSoundShutdown", "AvTriggerShutdown",
                                      "AvFlagShutdown", "AvItemListsReset", "AvCharShutdown", "AvMannequinDestroyAll",
                                      "AvAnimSetCacheClear", "AvFootprintShutdown", "AvShadowShutdown", "AvMapReset",
                                      "AvManagerShutdown"}));
  EXPECT_FALSE(AgIsAgentPresent(9)) << "the agent world is cleared";
  EXPECT_EQ(AvManagerViewCount(), 0u);
  EXPECT_EQ(AvCharTemplate(), nullptr);
  EXPECT_FALSE(AvCharBarResourcesExist());
  EXPECT_EQ(AvTriggerLiveCount(), 0u);
  EXPECT_EQ(AvMapGetInstanceType(), 2u);
  // Both begin at 1, so the 0 read from columns below can only have been written by the call, even
  // though it returns no grid.
  uint32_t columns = 1, rows = 1;
  EXPECT_EQ(AvGetWalkedPathGrid(&columns, &rows), nullptr);
  EXPECT_EQ(columns, 0u);

  s_avApiTestSteps.clear();
  AvStartup();
  // The trace comes off before the checks, so that nothing done later appends to the vector.
  AvApiSetTrace(nullptr);
  EXPECT_EQ(s_avApiTestSteps,
            (std::vector<std::string>{"AvManagerInit", "AvMapStartup", "AvFootprintInit", "AvShadowInit", "AvSeqStartup",
                                      "AvCharCreateTemplate", "AvSelectStartup", "AvSoundStartup", "AvMusicStart",
                                      "AvTriggerResetClock"}));
  EXPECT_EQ(AvTriggerClock(), 0.0);
  EXPECT_EQ(AvMapGetInstanceType(), MsCliGetInstanceType());
  EXPECT_NE(AvCharTemplate(), nullptr);
  EXPECT_TRUE(AvCharBarResourcesExist());
  EXPECT_NE(AvGetWalkedPathGrid(&columns, &rows), nullptr);
}

TEST_F(AvApiTest, CinematicViewHidesAndPutsCharactersBackInTheirIdle) {
  // The view is first brought into the cinematic loop slot. Without that, finding it in its idle
  // slot after the end would prove nothing.
  AvCharView* v = ActChar(4);
  ASSERT_EQ(AvCharPlayCinematicSequence(4, AV_ACT_KIT_PLAIN, 1, 0), 0);
  ASSERT_EQ(v->animSlot, uint32_t(AV_SLOT_CINEMATIC_LOOP));
  // Mode 4 differs from the 1 that holds during the cinematic view, so reading 4 again afterwards
  // shows that the earlier mode was kept and put back.
  AvSetShadowMode(0, 4);
  AvBeginCinematicView();
  EXPECT_TRUE(AvIsCinematicView());
  EXPECT_FALSE(AvViewsShown());
  EXPECT_EQ(AvGetShadowMode(0), 1u);
  AvEndCinematicView();
  EXPECT_FALSE(AvIsCinematicView());
  EXPECT_TRUE(AvViewsShown());
  EXPECT_EQ(AvGetShadowMode(0), 4u);
  EXPECT_EQ(v->animSlot, AvCharIdleSlot(v));
  AvSetShadowMode(0, 7);
  EXPECT_EQ(AvGetShadowMode(0), 4u) << "a mode outside 0-4 is refused";
  AvSetShadowMode(0, 3);
}

TEST_F(AvApiTest, CharacterViewsComeOnlyForTheAgentWorldsCharacters) {
  // Collecting starts before the first view is made, because the exact number of creation events
  // is checked below.
  events.Start();
  AvCharView* npc = DoorChar(7);
  ASSERT_NE(npc, nullptr);
  EXPECT_EQ(npc->kind, AV_KIND_CHAR);
  // A character's allegiance lies in 1 to 6. The value 7 is thereby free to mean no character
  // view, as the query table further down expects.
  EXPECT_GE(npc->allegiance, 1u);
  EXPECT_LE(npc->allegiance, 6u);
  EXPECT_EQ(AvGetCharAllegiance(7), npc->allegiance);
  EXPECT_FALSE(AvCharIsPlayer(7));
  AvCharView* player = DoorChar(8, 3);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(AvGetCharPlayerNumber(8), 3u);
  EXPECT_TRUE(AvCharIsPlayer(8));
  const auto created = events.Of<GameEvtCharViewCreated>();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0]->Value(), 7u);
  EXPECT_EQ(created[1]->Value(), 8u);

  // A plain agent, an unknown one and agent 0 are no characters: no view, a line.
  Agent(9, 0, 0);
  for (uint32_t agent : {9u, 70000u, 0u}) {
    // Cleared on each pass, so the line found belongs to this agent and not to the one before.
    log.Clear();
    AvCreateCharView(agent, 0);
    EXPECT_EQ(AvGetAgentView(agent), nullptr) << agent;
    EXPECT_TRUE(log.Has("not a character of the agent world")) << agent;
  }
  // Still the two from above: a refused creation broadcasts nothing.
  EXPECT_EQ(events.Of<GameEvtCharViewCreated>().size(), 2u);

  // Removal broadcasts in every case, but removes only a character view.
  Gadget(11);
  // A character view, an unknown agent and a gadget, in that order; destroyed[1] below relies on
  // it.
  for (uint32_t agent : {7u, 12345u, 11u}) AvRemoveCharView(agent);
  EXPECT_EQ(AvGetCharView(7), nullptr);
  EXPECT_NE(AvGetGadgetView(11), nullptr);
  const auto destroyed = events.Of<GameEvtAgentViewDestroyed>();
  ASSERT_EQ(destroyed.size(), 3u);
  EXPECT_EQ(destroyed[1]->Value(), 12345u);
}

TEST_F(AvApiTest, QueriesAnswerFromTheViewOrNeutrally) {
  AvCharView* c = DoorChar(7);
  ASSERT_NE(c, nullptr);
  AvGadgetView* g = Gadget(11);
  ASSERT_NE(g, nullptr);
  struct Row {
    uint32_t agent;
    uint32_t kind, viewed, allegiance;
    // hasView is the answer of AvHasView, not whether a view object exists. The gadget has a view
    // and answers false, while agent 50 in the bar test has only pending data and answers true.
    bool hasView, logged;
  };
  const Row rows[] = {
      {7, AV_KIND_CHAR, 1, c->allegiance, true, false},
      {11, AV_KIND_GADGET, 0, 7, false, false},  // a gadget answers the character queries as no view
      {40, 0, 0, 7, false, true},
      {0, 0, 0, 7, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.agent);
    log.Clear();
    EXPECT_EQ(AvGetAgentKind(r.agent), r.kind);
    EXPECT_EQ(AvViewedAgentFlag(r.agent), r.viewed);
    EXPECT_EQ(AvGetCharAllegiance(r.agent), r.allegiance);
    EXPECT_EQ(AvHasView(r.agent), r.hasView);
    Vec3 p{9, 9, 9};
    AvGetAgentPos(r.agent, &p);
    // AvGetAgentView finds the gadget too, so position, facing and height come from its view
    // although the character queries treat it as none. Agents 40 and 0 give position 0, facing x 1
    // and height 0.
    const AvAgent* v = AvGetAgentView(r.agent);
    EXPECT_EQ(p.x, v ? v->position.x : 0);
    EXPECT_EQ(p.z, v ? v->position.z : 0);
    Vec2 f{9, 9};
    AvGetAgentFacing(r.agent, &f);
    EXPECT_EQ(f.x, v ? v->facing.x : 1);
    EXPECT_EQ(AvGetAgentHeight(r.agent), v ? v->PickBound().height : 0);
    EXPECT_EQ(log.Has("no view"), r.logged);
    EXPECT_EQ(AvAgentPassesFilter(r.agent, AV_KIND_CHAR | 0xFF), r.kind == AV_KIND_CHAR);
  }
  EXPECT_EQ(AvGetCharLevel(40), 255u);
  EXPECT_EQ(AvGetCharPlayerNumber(40), 0u);
  EXPECT_FALSE(AvIsCharEntryFlag4(40));
  log.Clear();
  // The gadget has a view but not a character view, so the logged text differs from the "no view"
  // matched in the loop; neither text contains the other.
  EXPECT_EQ(AvGetCharDisplayState(11), 0u);
  EXPECT_TRUE(log.Has("no character view"));

  // The velocity's vertical part is 10 x the height over the ground the view
  // stands on, kept in the view: 0 for a view standing there.
  const float ground = Ground(c->position.x, c->position.y) - AV_GROUND_LIFT;
  Vec3 velocity{};
  c->position.z = ground;
  AvGetAgentVelocity(7, &velocity);
  EXPECT_FLOAT_EQ(velocity.z, 0);
  // Five less than the ground value gives 10 x -5 = -50.
  c->position.z = ground - 5;
  AvGetAgentVelocity(7, &velocity);
  EXPECT_FLOAT_EQ(velocity.z, -50);
  EXPECT_FLOAT_EQ(c->velocity.z, -50);
  // velocity still holds -50 from the call before, so the 0 shows that the output is written for
  // an agent without a view as well.
  AvGetAgentVelocity(40, &velocity);
  EXPECT_EQ(velocity.z, 0);
}

// One walk for several filters lists what one listing per filter would,
// in the same order, after what the lists held.
TEST_F(AvApiTest, ListingSeveralFiltersAtOnceAnswersAsOneListingEach) {
  struct Made {
    uint32_t agent, allegiance, charFlags, entryFlags;
  };
  const Made chars[] = {{7, 1, 0, 0},
                        {8, 3, AV_CHAR_DEAD, AV_ENTRY_DEAD_PICKABLE},
                        {9, 6, AV_CHAR_BANG, 0},
                        {10, 2, 0, AV_ENTRY_NEVER_LISTED}};
  for (const Made& m : chars) {
    AvCharView* c = DoorChar(m.agent);
    ASSERT_NE(c, nullptr) << m.agent;
    c->allegiance = m.allegiance;
    // Or-ed in, so that flags set when the view was made stay. The allegiance above is replaced
    // instead.
    c->charFlags |= m.charFlags;
    c->entryFlags |= m.entryFlags;
  }
  ASSERT_NE(Gadget(11), nullptr);
  ASSERT_NE(Item(12, 3), nullptr);
  // The order matters: one[7] and one[8] below are the lists for 0xDB and 0x4.
  const uint32_t filters[] = {0xFC0008, 0x140900, 0x40001, 0x1F8D0, 0x1F808, 0x5F900, 0x801,
                              0xDB,     0x4,      AV_KIND_GADGET, AV_KIND_ITEM, 0xFFFFFFFF};
  constexpr uint32_t kCount = uint32_t(std::size(filters));
  Array<uint32_t> each[kCount], one[kCount];
  for (uint32_t i = 0; i < kCount; ++i) {
    // 99 is no agent made here. It stands for earlier contents, and a listing that cleared its
    // output would lose it.
    each[i].Add(99);
    one[i].Add(99);
    AvListAgents(filters[i], &one[i]);
  }
  AvListAgentsEach(filters, kCount, each);
  for (uint32_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::vector<uint32_t>(each[i].begin(), each[i].end()),
              std::vector<uint32_t>(one[i].begin(), one[i].end()));
  }
  // The filters do tell the views apart.
  EXPECT_EQ(std::vector<uint32_t>(one[7].begin(), one[7].end()), (std::vector<uint32_t>{99, 7, 8, 9}));
  EXPECT_EQ(std::vector<uint32_t>(one[8].begin(), one[8].end()), (std::vector<uint32_t>{99, 9}));
}

TEST_F(AvApiTest, BarRecordsFromTheViewOrThePendingData) {
  AvCharView* c = DoorChar(7);
  ASSERT_NE(c, nullptr);
  // Value 0.75 and ceiling 0.5 give a fraction of 0.5.
  c->shown.health = AvCharLevel{0, 0.25f, 0.5f, 0.75f, 300};
  AvBarRecord r;
  AvGetCharHealth(7, &r);
  EXPECT_FLOAT_EQ(r.fraction, 0.5f) << "the smaller of value and ceiling";
  EXPECT_EQ(r.maximum, 300u);
  EXPECT_FLOAT_EQ(r.valueRate, 0.25f);
  EXPECT_FLOAT_EQ(r.ceiling, 0.5f);
  // The smaller of 3 and -2 is -2, which is raised to 0 for the fraction and the ceiling alike.
  c->shown.health.ceiling = -2;
  c->shown.health.value = 3;
  AvGetCharHealth(7, &r);
  EXPECT_EQ(r.fraction, 0.0f);
  EXPECT_EQ(r.ceiling, 0.0f) << "not below 0";
  // Death overrides the shown levels: fraction and rate become 0 and the ceiling 1, whatever the
  // view holds.
  c->data->stateFlags = AV_STATE_DEAD;
  AvGetCharHealth(7, &r);
  EXPECT_EQ(r.state, AV_STATE_DEAD);
  EXPECT_EQ(r.fraction, 0.0f);
  EXPECT_EQ(r.valueRate, 0.0f);
  EXPECT_EQ(r.ceiling, 1.0f);

  // Pending data of an agent without a view.
  AvCharSetBarValue(50, 0, 0.3f);
  AvCharSetBarValueRate(50, 0, -0.1f);
  AvCharSetBarMax(50, 0, 120);
  AvGetCharEnergy(50, &r);
  EXPECT_FLOAT_EQ(r.fraction, 0.3f);
  EXPECT_FLOAT_EQ(r.valueRate, -0.1f);
  EXPECT_EQ(r.maximum, 120u);
  EXPECT_TRUE(AvHasView(50));
  // With the pending data gone the record falls back to a full bar with maximum 0, and the level
  // to 255.
  AvClearPendingCharData(50);
  AvGetCharEnergy(50, &r);
  EXPECT_EQ(r.fraction, 1.0f);
  EXPECT_EQ(r.maximum, 0u);
  EXPECT_EQ(AvGetCharLevel(50), 255u);
}

// The one query of the view flag and both records answers as the three
// queries do: a character view (alive and dead), a test view of the
// character kind (the pending data), an agent gone from the world, a gadget,
// pending data without a view.
TEST_F(AvApiTest, ViewedBarsAnswerAsTheSeparateQueries) {
  AvCharView* alive = DoorChar(7);
  ASSERT_NE(alive, nullptr);
  alive->shown.health = AvCharLevel{0, 0.25f, 0.5f, 0.75f, 300};
  alive->shown.energy = AvCharLevel{0, -0.1f, 1, 0.4f, 40};
  AvCharView* dead = DoorChar(8);
  ASSERT_NE(dead, nullptr);
  dead->shown.health = AvCharLevel{0, 0.25f, 1, 0.5f, 300};
  dead->data->stateFlags = AV_STATE_DEAD;
  CharAgent(9);
  // The manager takes the new view, and the test does not delete it. The view has the character
  // kind without being an AvCharView, which is why its bars have to come from pending data.
  ASSERT_TRUE(AvManagerAdd(new AvTestView(9, AV_KIND_CHAR, 0)));
  AvCharSetBarValue(9, 1, 0.3f);
  AvCharSetBarMax(9, 1, 120);
  ASSERT_NE(DoorChar(10), nullptr);
  AgRemoveAgent(10);
  Gadget(11);
  AvCharSetBarValue(50, 0, 0.3f);
  for (uint32_t agent : {7u, 8u, 9u, 10u, 11u, 50u, 60u}) {
    SCOPED_TRACE(agent);
    // These start values let the byte comparison below notice a write to the energy record for an
    // agent without a view.
    AvBarRecord energy{0.5f, 9, 9, 9, 9}, health = energy, wantEnergy, wantHealth;
    const AvBarRecord untouched = energy;
    const uint32_t viewed = AvViewedAgentFlag(agent);
    ASSERT_EQ(AvGetViewedCharBars(agent, &energy, &health), viewed);
    // Both records may be null; the call then answers the flag alone.
    EXPECT_EQ(AvGetViewedCharBars(agent, nullptr, nullptr), viewed);
    AvGetCharEnergy(agent, &wantEnergy);
    AvGetCharHealth(agent, &wantHealth);
    if (!viewed) {
      EXPECT_EQ(std::memcmp(&energy, &untouched, sizeof energy), 0) << "nothing written without a view";
      continue;
    }
    // Compared byte by byte, so the floats must be identical and not merely close.
    EXPECT_EQ(std::memcmp(&energy, &wantEnergy, sizeof energy), 0);
    EXPECT_EQ(std::memcmp(&health, &wantHealth, sizeof health), 0);
  }
  // Makes sure the loop reached the record comparison for these three agents; if every flag were
  // 0, the loop would pass by skipping it.
  EXPECT_EQ(AvViewedAgentFlag(7) + AvViewedAgentFlag(8) + AvViewedAgentFlag(9), 3u) << "the cases with a view";
}

}  // namespace
