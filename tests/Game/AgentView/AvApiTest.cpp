// The agent view's door: start and stop, the cinematic view, character views
// made and removed, the queries with and without views, focus, the frame,
// gadgets and items, and the walked-path grid.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapApi.h"
#include "Game/AgentView/AvCharActInternal.h"
#include "Game/AgentView/AvFootprintInternal.h"
#include "Item/ItCliApi.h"
#include "support/agentview/AvApiKit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Steps in the order they ran, filled by the trace function below. The list lives at file scope
// because the hook takes a plain function that receives nothing but the step's name.
std::vector<std::string> s_avApiTestSteps;
void AvApiTestTrace(const char* step) { s_avApiTestSteps.push_back(step); }

// Outlives a single test, so the test that counts runs sets it back to 0 first.
uint32_t s_avApiTestDeferred = 0;
void AvApiTestDeferredAction() { ++s_avApiTestDeferred; }

class AvApiTest : public AvApiKit {};

// A character, a gadget and a stepped trigger clock exist before the shutdown, so the emptiness
// checked afterwards is the shutdown's work. Both step lists are compared whole: a step added,
// dropped or moved in AvShutdown or AvStartup has to change here too.
TEST_F(AvApiTest, StartAndStopRunTheirStepsInOrder) {
  CharAgent(9);
  AvCreateCharView(9, 0);
  ActChar(10);
  Gadget(11);
  AvTriggerStep(2);
  AvApiSetTrace(AvApiTestTrace);
  s_avApiTestSteps.clear();
  AvShutdown();
  EXPECT_EQ(s_avApiTestSteps,
            (std::vector<std::string>{"AgWorldClear", "AvRemoveAllViews", "AvGhostShutdown", "AvStreakShutdown",
                                      "AvProjShutdown", "AvMusicStop", "AvSoundShutdown", "AvTriggerShutdown",
                                      "AvFlagShutdown", "AvItemListsReset", "AvCharShutdown", "AvMannequinDestroyAll",
                                      "AvAnimSetCacheClear", "AvFootprintShutdown", "AvMapReset",
                                      "AvManagerShutdown"}));
  EXPECT_FALSE(AgIsAgentPresent(9)) << "the agent world is cleared";
  EXPECT_EQ(AvManagerViewCount(), 0u);
  EXPECT_EQ(AvCharTemplate(), nullptr);
  EXPECT_FALSE(AvCharBarResourcesExist());
  EXPECT_EQ(AvTriggerLiveCount(), 0u);
  // With the map reset the instance type reads 2; the startup further down takes it from the
  // mission client again.
  EXPECT_EQ(AvMapGetInstanceType(), 2u);
  // Starts at 1 so that the 0 read back proves the call writes the size even when it returns no
  // grid.
  uint32_t columns = 1, rows = 1;
  EXPECT_EQ(AvGetWalkedPathGrid(&columns, &rows), nullptr);
  EXPECT_EQ(columns, 0u);

  // Without this the startup's names would follow the shutdown's sixteen and the second comparison
  // would fail.
  s_avApiTestSteps.clear();
  AvStartup();
  AvApiSetTrace(nullptr);
  EXPECT_EQ(s_avApiTestSteps,
            (std::vector<std::string>{"AvManagerInit", "AvMapStartup", "AvFootprintInit", "AvSeqStartup",
                                      "AvCharCreateTemplate", "AvSelectStartup", "AvSoundStartup", "AvMusicStart",
                                      "AvTriggerResetClock"}));
  EXPECT_EQ(AvTriggerClock(), 0.0);
  EXPECT_EQ(AvMapGetInstanceType(), MsCliGetInstanceType());
  EXPECT_NE(AvCharTemplate(), nullptr);
  EXPECT_TRUE(AvCharBarResourcesExist());
  EXPECT_NE(AvGetWalkedPathGrid(&columns, &rows), nullptr);
}

TEST_F(AvApiTest, CinematicViewHidesAndPutsCharactersBackInTheirIdle) {
  AvCharView* v = ActChar(4);
  ASSERT_EQ(AvCharPlayCinematicSequence(4, AV_ACT_KIT_PLAIN, 1, 0), 0);
  ASSERT_EQ(v->animSlot, uint32_t(AV_SLOT_CINEMATIC_LOOP));
  // Mode 4 is the value to be remembered: the cinematic view forces 1 while it lasts, and its end
  // must bring back 4, not a fixed default.
  AvSetShadowMode(0, 4);
  AvBeginCinematicView();
  EXPECT_TRUE(AvIsCinematicView());
  EXPECT_FALSE(AvViewsShown());
  EXPECT_EQ(AvGetShadowMode(0), 1u);
  AvEndCinematicView();
  EXPECT_FALSE(AvIsCinematicView());
  EXPECT_TRUE(AvViewsShown());
  EXPECT_EQ(AvGetShadowMode(0), 4u);
  // The character was left in the cinematic loop above, and nothing but the end of the view moves
  // it to its idle slot.
  EXPECT_EQ(v->animSlot, AvCharIdleSlot(v));
  AvSetShadowMode(0, 7);
  EXPECT_EQ(AvGetShadowMode(0), 4u) << "a mode outside 0-4 is refused";
  AvSetShadowMode(0, 3);
}

TEST_F(AvApiTest, CharacterViewsComeOnlyForTheAgentWorldsCharacters) {
  // Capture begins before the first view is made, since both creation events are counted below.
  events.Start();
  AvCharView* npc = DoorChar(7);
  ASSERT_NE(npc, nullptr);
  EXPECT_EQ(npc->kind, AV_KIND_CHAR);
  // A character view holds an allegiance from 1 to 6; 7 is kept for the answer when there is no
  // character view, as the query table in the next test shows.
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
    // Emptied on each round, or the line logged for agent 9 would also satisfy the checks for
    // 70000 and 0.
    log.Clear();
    AvCreateCharView(agent, 0);
    EXPECT_EQ(AvGetAgentView(agent), nullptr) << agent;
    EXPECT_TRUE(log.Has("not a character of the agent world")) << agent;
  }
  // Still the two from agents 7 and 8: a refused creation sends no event.
  EXPECT_EQ(events.Of<GameEvtCharViewCreated>().size(), 2u);

  // Removal broadcasts in every case, but removes only a character view.
  Gadget(11);
  // Agent 7 has a character view, 12345 has no view and 11 has a gadget view. Each call sends its
  // event, so three arrive in call order, but only 7 loses its view.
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
    bool hasView, logged;
  };
  // Expected answers per agent. The last two columns differ for the gadget: AvHasView is false for
  // it, yet none of the queries logs a missing view.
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
    // Filled with 9s so that a query that leaves its output untouched fails; without a view the
    // position must be written as zeros and the facing's x as 1.
    Vec3 p{9, 9, 9};
    AvGetAgentPos(r.agent, &p);
    // Finds gadgets as well as characters, so agent 11 is held to its real position, facing and
    // height although the character queries treat it as having no view.
    const AvAgent* v = AvGetAgentView(r.agent);
    EXPECT_EQ(p.x, v ? v->position.x : 0);
    EXPECT_EQ(p.z, v ? v->position.z : 0);
    Vec2 f{9, 9};
    AvGetAgentFacing(r.agent, &f);
    EXPECT_EQ(f.x, v ? v->facing.x : 1);
    EXPECT_EQ(AvGetAgentHeight(r.agent), v ? v->PickBound().height : 0);
    EXPECT_EQ(log.Has("no view"), r.logged);
    // The low byte is fully set, yet the gadget must still fail: the kind in the filter has to
    // match too.
    EXPECT_EQ(AvAgentPassesFilter(r.agent, AV_KIND_CHAR | 0xFF), r.kind == AV_KIND_CHAR);
  }
  EXPECT_EQ(AvGetCharLevel(40), 255u);
  EXPECT_EQ(AvGetCharPlayerNumber(40), 0u);
  EXPECT_FALSE(AvIsCharEntryFlag4(40));
  log.Clear();
  EXPECT_EQ(AvGetCharDisplayState(11), 0u);
  EXPECT_TRUE(log.Has("no character view"));

  // The velocity's vertical part is 10 x the height over the ground, kept in the view.
  const float ground = Ground(c->position.x, c->position.y);
  // The product is signed: 10 x (z - ground) = 10 x -5 = -50.
  c->position.z = ground - 5;
  Vec3 velocity{};
  AvGetAgentVelocity(7, &velocity);
  EXPECT_FLOAT_EQ(velocity.z, -50);
  EXPECT_FLOAT_EQ(c->velocity.z, -50);
  // The vector still holds -50 from agent 7, so the 0 shows that the call writes it even without a
  // view.
  AvGetAgentVelocity(40, &velocity);
  EXPECT_EQ(velocity.z, 0);
}

TEST_F(AvApiTest, BarRecordsFromTheViewOrThePendingData) {
  AvCharView* c = DoorChar(7);
  ASSERT_NE(c, nullptr);
  // Rate 0.25, ceiling 0.5, value 0.75 and maximum 300: the record's fraction is min(0.75, 0.5) =
  // 0.5.
  c->shown.health = AvCharLevel{0, 0.25f, 0.5f, 0.75f, 300};
  AvBarRecord r;
  AvGetCharHealth(7, &r);
  EXPECT_FLOAT_EQ(r.fraction, 0.5f) << "the smaller of value and ceiling";
  EXPECT_EQ(r.maximum, 300u);
  EXPECT_FLOAT_EQ(r.valueRate, 0.25f);
  EXPECT_FLOAT_EQ(r.ceiling, 0.5f);
  // The smaller of 3 and -2 is -2, which is raised to 0, so both the fraction and the ceiling read
  // 0.
  c->shown.health.ceiling = -2;
  c->shown.health.value = 3;
  AvGetCharHealth(7, &r);
  EXPECT_EQ(r.fraction, 0.0f);
  EXPECT_EQ(r.ceiling, 0.0f) << "not below 0";
  // Death overrides the stored bar: the ceiling reads 1 although -2 is still stored, and the
  // fraction and rate read 0.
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
  // Pending data alone makes this true, so a true answer does not promise that AvGetAgentView
  // finds a view.
  EXPECT_TRUE(AvHasView(50));
  // With the record gone the defaults return: a full bar, maximum 0 and level 255.
  AvClearPendingCharData(50);
  AvGetCharEnergy(50, &r);
  EXPECT_EQ(r.fraction, 1.0f);
  EXPECT_EQ(r.maximum, 0u);
  EXPECT_EQ(AvGetCharLevel(50), 255u);
}

TEST_F(AvApiTest, FocusCameraAndCycling) {
  events.Start();
  ActChar(4);
  AvSetFocusAgent(4);
  EXPECT_EQ(AvGetFocusAgent(), 4u);
  const auto focus = events.Of<GameEvtAvFocusAgent>();
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0]->Value(), 4u);
  // An agent the character client has no entry for is refused with a line.
  log.Clear();
  // Agent 4 has a view and already holds the plain focus, but the entry focus also needs an entry
  // in the character client. The refusal sends no event and leaves the entry focus at 0.
  AvSetFocusAgentEntry(4);
  EXPECT_TRUE(log.Has("has no entry"));
  EXPECT_TRUE(events.Of<GameEvtAvEntryFocus>().empty());
  EXPECT_EQ(AvGetFocusEntryAgent(), 0u);

  const Vec3 at{1, 2, 3};
  AvSetFocusPosition(&at);
  EXPECT_TRUE(AvManagerFreeCamera());
  AvSetFocusPosition(nullptr);
  EXPECT_FALSE(AvManagerFreeCamera());
  // Looking from the origin to a point 10 along y gives a direction of length 1, so y is 1 and not
  // 10.
  AvSetCamera({0, 0, 0}, {0, 10, 0});
  EXPECT_FLOAT_EQ(AvSeqCameraDirection().y, 1);

  // The cycler's choice becomes the chosen target; none when nothing qualifies.
  ActChar(5);
  const uint32_t chosen = AvCycleTargetNearest(0xFF | AV_KIND_CHAR);
  EXPECT_EQ(chosen, AvGetChosenTarget());
  // An empty filter matches nothing, and the failed search also clears the target chosen just
  // before.
  EXPECT_EQ(AvCycleTargetNext(0), 0u);
  EXPECT_EQ(AvGetChosenTarget(), 0u);
}

TEST_F(AvApiTest, UpdateOfZeroDoesNothingAndTheCollectionReturnsTheViewsRange) {
  AvCharView* v = ActChar(4);
  AvTriggerStep(1);
  const double clock = AvTriggerClock();
  // No value is set, so the bar starts at the default 1. The 0.5 second step then gives 1 - 0.5 x
  // 0.5 = 0.75, while the zero step leaves it at 1.
  AvCharSetBarValueRate(50, 0, -0.5f);  // pending data the manager's update advances
  AvUpdate(0);
  EXPECT_EQ(AvTriggerClock(), clock);
  AvBarRecord r;
  AvGetCharEnergy(50, &r);
  EXPECT_EQ(r.fraction, 1.0f);
  AvUpdate(0.5f);
  EXPECT_DOUBLE_EQ(AvTriggerClock(), clock + 0.5);
  AvGetCharEnergy(50, &r);
  EXPECT_FLOAT_EQ(r.fraction, 0.75f);
  for (float bad : {-1.0f, NAN, INFINITY}) AvUpdate(bad);
  EXPECT_DOUBLE_EQ(AvTriggerClock(), clock + 0.5) << "a step the clocks cannot take advances nothing";

  // The camera is aimed at the character so that its model is among what is collected.
  Look({v->position.x - 300, v->position.y, v->position.z - 200}, v->position);
  drawn.SetCount(0);
  uint32_t first = 99, count = 99;
  const uint32_t returned = AvRenderCollect(&drawn, &first, 0.016f, &count);
  EXPECT_EQ(first, 0u) << "no prints or ghosts before the views";
  EXPECT_EQ(returned, count);
  EXPECT_GT(count, 0u) << "the character's model";
  EXPECT_LE(first + count, drawn.Count());
  drawn.SetCount(0);
}

TEST_F(AvApiTest, MusicThemesBelow23AndTheLogLine) {
  sound.Start();
  // Marker values: a refused theme must leave both variables as they are. The count itself is the
  // first refused theme, and count - 1 in the loop below is the last accepted one.
  SndMusicPlayVars(77, 88);
  AvPlayMusicTheme(CONST_MUSIC_STATE_COUNT);
  AvPlayMusicTheme(0xFFFFFFFF);
  EXPECT_EQ(SndGetVar(SND_VAR_MUSIC_AREA), 77u);
  EXPECT_EQ(SndGetVar(SND_VAR_MUSIC_STATE), 88u);
  for (uint32_t theme : {0u, 5u, CONST_MUSIC_STATE_COUNT - 1}) {
    uint32_t area = 0, state = 0;
    ConstGetMusicTheme(theme, &area, &state);
    AvPlayMusicTheme(theme);
    EXPECT_EQ(SndGetVar(SND_VAR_MUSIC_AREA), area) << theme;
    EXPECT_EQ(SndGetVar(SND_VAR_MUSIC_STATE), state) << theme;
  }
  log.Clear();
  AvLogSaved();
  EXPECT_TRUE(log.Has("AgentView log saved to disk"));
}

TEST_F(AvApiTest, DeferredActionsRunAtOnceWhileNoActionIsQueued) {
  s_avApiTestDeferred = 0;
  AvDeferAction(AvApiTestDeferredAction);
  EXPECT_EQ(s_avApiTestDeferred, 1u);
  AvCharView* v = ActChar(4);
  // Queues an action, so the next deferral has to wait; flushing the queue runs the waiting
  // function as well.
  AvCharAction2(4);
  AvDeferAction(AvApiTestDeferredAction);
  EXPECT_EQ(s_avApiTestDeferred, 1u) << "waits behind the queued action";
  AvCharFlushQueue(v);
  EXPECT_EQ(s_avApiTestDeferred, 2u);
}

TEST_F(AvApiTest, ItemsAndGadgetsReplaceOtherViews) {
  ActChar(4);
  log.Clear();
  MakeItem(900, 0);
  AvCreateItemView(4, 900);
  // The number is the type of the view being replaced, so the same agent logs a different one when
  // the gadget later takes the item's place.
  EXPECT_TRUE(log.Has("Agentview type 219 replaced by item"));
  EXPECT_EQ(AvGetAgentKind(4), AV_KIND_ITEM);
  EXPECT_EQ(AvGetItemViewItemId(4), 900u);
  log.Clear();
  AvCreateGadgetView(4, 0);
  EXPECT_TRUE(log.Has("Agentview type 1024 replaced by gadget"));
  EXPECT_EQ(AvGetAgentKind(4), AV_KIND_GADGET);
  AvRemoveGadgetView(4);
  EXPECT_EQ(AvGetAgentView(4), nullptr);

  // Gadget notices for an agent without a gadget view log and do nothing.
  ActChar(5);
  log.Clear();
  AvGadgetPlayActivate(5, 0);
  AvGadgetSetOwnFlag(5, 1);
  EXPECT_EQ(AvGetGadgetType(5), 0u);
  // One line from each of the three calls above, the type query included.
  EXPECT_EQ(log.Count("no gadget view"), 3u);
  AvGadgetAction12(5, 1, 2);  // dropped without a line
  AvGadgetView* g = Gadget(6, AV_KIT_GADGET_FILE, 0x6);
  EXPECT_EQ(AvGetGadgetType(6), 0x6u);
  AvGadgetSetOwnFlag(6, 1);
  EXPECT_TRUE(g->flags & AV_FLAG_PLAYER_SIDE);

  // Taken items: a character taker keeps it, a gadget holds it.
  Item(20, 901);
  Item(21, 902);
  // Both items are taken, but only item 20 is also kept, by character 5. Item 21 goes to gadget 6,
  // which is reported as its holder; the owner set below is a separate field.
  AvAgentTakeItem(20, 5);
  AvItemKeep(20, 5);
  AvAgentTakeItem(21, 6);
  EXPECT_TRUE(AvItemIsTaken(20));
  EXPECT_EQ(AvItemKeeperOf(20), 5u);
  EXPECT_EQ(AvItemHolderOf(21), 6u);
  AvItemSetOwner(21, 5);
  EXPECT_EQ(static_cast<AvItemView*>(AvGetItemView(21))->owner, 5u);
  AvRemoveItemView(21);
  EXPECT_EQ(AvGetItemView(21), nullptr);
  ItCliItemFree(900);
  ItCliItemFree(901);
  ItCliItemFree(902);
}

TEST_F(AvApiTest, WalkedPathGridKeepsSparsePointsOfTheOwnCharacter) {
  const MapRect r = MapGetRect();
  uint32_t columns = 0, rows = 0;
  const uint16_t* cells = AvGetWalkedPathGrid(&columns, &rows);
  ASSERT_NE(cells, nullptr);
  // One cell is 1,152 units wide. The 1 added covers the remainder: a map 3,000 wide gives
  // floor(2.6) + 1 = 3 columns.
  EXPECT_EQ(columns, uint32_t(std::floor((r.x1 - r.x0) / 1152)) + 1);
  EXPECT_EQ(rows, uint32_t(std::floor((r.y1 - r.y0) / 1152)) + 1);
  // Cells are stored row by row. The casts cut towards zero, so this helper is meant for points
  // inside the map.
  const auto cell = [&](float x, float y) {
    return cells[uint32_t((y - r.y0) / 1152) * columns + uint32_t((x - r.x0) / 1152)];
  };

  // The first point of a cell enters with its place in 63rds.
  const float x = r.x0 + 100, y = r.y0 + 200;
  EXPECT_TRUE(AvWalkedGridEnter(x, y));
  // 0x8000 marks the cell as taken, so even a point in its corner differs from an empty 0. Row
  // place 200 x 63 / 1152 = 10 sits above the low six bits, and column place 100 x 63 / 1152 = 5
  // fills them.
  EXPECT_EQ(cell(x, y), 0x8000 + (10 << 6) + 5);
  struct Row {
    const char* why;
    float x, y;
    bool enters;
  };
  // Order matters, because accepted points stay in the grid. The third row's point is about 1,263
  // from the first; the fourth lies 1,144 across and 500 up from the third, about 1,249, so it
  // still clears the 1,152 limit.
  const Row rowsOfCases[] = {
      {"its cell is taken", r.x0 + 900, r.y0 + 900, false},
      {"nearer than 1,152 to a point next door", x + 1100, y, false},
      {"far enough in the next cell", x + 1160, y + 500, true},
      {"two cells away", x + 2304, y, true},
      {"west of the map", r.x0 - 1, y, false},
      {"past the map's north edge", x, r.y1 + 1, false},
      {"not a number", NAN, y, false},
  };
  for (const Row& c : rowsOfCases) EXPECT_EQ(AvWalkedGridEnter(c.x, c.y), c.enters) << c.why;

  // Each frame the own character moves while the camera follows it.
  AvCharView* v = ActChar(4);
  AvManagerSetFocus(4);
  AvManagerSetGlobalFlags(AV_GLOBAL_FOREIGN_FOCUS, false);  // the focus is the own agent
  AvWalkedGridStep();
  EXPECT_EQ(cell(v->position.x, v->position.y), 0) << "standing still";
  // Ten units are enough: the step asks only for movement, and this cell is still empty.
  v->position.x += 10;
  AvWalkedGridStep();
  EXPECT_NE(cell(v->position.x, v->position.y), 0);
  // 3,000 units is more than two cells, so neither a taken cell nor a near point can refuse this
  // one; the foreign focus flag alone keeps it out.
  v->position.y -= 3000;
  AvManagerSetGlobalFlags(AV_GLOBAL_FOREIGN_FOCUS, true);
  AvWalkedGridStep();
  EXPECT_EQ(cell(v->position.x, v->position.y), 0) << "the camera follows another agent";
}

}  // namespace
