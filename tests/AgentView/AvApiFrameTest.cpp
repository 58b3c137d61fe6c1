// The agent view's door each frame: focus and cycling, the update and the
// draw collection, music themes, deferred actions, gadget and item notices,
// and the walked-path grid.
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Map/MapApi.h"
#include "AgentView/AvCharActInternal.h"
#include "AgentView/AvFootprintInternal.h"
#include "Client/Item/ItCliApi.h"
#include "support/agentview/AvApiKit.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/loopback/LoopbackScript.h"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Filled by a plain function pointer, which can carry no state, so the list sits at namespace
// scope. It keeps growing across calls, and a test must clear it before the call it wants to
// measure.
std::vector<std::string> s_avApiFrameTestSteps;
void AvApiFrameTestTrace(const char* step) { s_avApiFrameTestSteps.push_back(step); }

// Counts runs of an action that takes no arguments. The test sets it back to 0 first, because it
// outlives a single test.
uint32_t s_avApiFrameTestDeferred = 0;
void AvApiFrameTestDeferredAction() { ++s_avApiFrameTestDeferred; }

// Characters drawn in a frame cast shadows, which read the preferences.
class AvApiFrameTest : public AvApiKit {
 protected:
  void SetUp() override {
    AvApiKit::SetUp();
    prefs_.emplace();
  }
  // The reverse of SetUp: the base is torn down while the preferences still stand, so whatever it
  // releases can still read them.
  void TearDown() override {
    AvApiKit::TearDown();
    prefs_.reset();
  }

 private:
  // Optional, so that the scope begins after the base's SetUp and ends after its TearDown, not
  // with the fixture object's own lifetime.
  std::optional<PrDefaultsScope> prefs_;
};

// Three kinds of focus are taken in turn, then the target cycler. The steps build on each other:
// agent 4 has a view from the start, but gets its client entry only from the message sent halfway.
TEST_F(AvApiFrameTest, FocusCameraAndCycling) {
  events.Start();
  ActChar(4);
  AvSetFocusAgent(4);
  EXPECT_EQ(AvGetFocusAgent(), 4u);
  const auto focus = events.Of<GameEvtAvFocusAgent>();
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0]->Value(), 4u);
  // An agent the character client has no entry for is refused with a line.
  log.Clear();
  AvSetFocusAgentEntry(4);
  EXPECT_TRUE(log.Has("has no entry"));
  EXPECT_TRUE(events.Of<GameEvtAvEntryFocus>().empty());
  // The refusal must leave no half-set focus: no event above, and still 0 here.
  EXPECT_EQ(AvGetFocusEntryAgent(), 0u);
  // With its entry the focus goes to it, broadcast with the entry's position.
  Send(141, {{1, "4"}, {2, std::to_string(std::bit_cast<uint32_t>(1.5f))}, {3, "2"}});
  AvSetFocusAgentEntry(4);
  EXPECT_EQ(AvGetFocusEntryAgent(), 4u);
  // The two focuses exclude each other: taking the entry clears the agent focus set at the start.
  EXPECT_EQ(AvGetFocusAgent(), 0u);
  const auto entry = events.Of<GameEvtAvEntryFocus>();
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(entry[0]->RecordAs<GameEvtAvEntryFocus>()->agent, 4u);
  // The position travelled as the decimal text of its bits: 1.5 is 0x3FC00000, sent as 1069547520.
  // It therefore comes back exactly, and a plain equality will do.
  EXPECT_EQ(entry[0]->RecordAs<GameEvtAvEntryFocus>()->x, 1.5f);
  EXPECT_EQ(entry[0]->RecordAs<GameEvtAvEntryFocus>()->plane, 2u);

  const Vec3 at{1, 2, 3};
  AvSetFocusPosition(&at);
  EXPECT_TRUE(AvManagerFreeCamera());
  AvSetFocusPosition(nullptr);
  EXPECT_FALSE(AvManagerFreeCamera());
  AvSetCamera({0, 0, 0}, {0, 10, 0});
  // The direction is a unit vector: looking from the origin to (0, 10, 0) gives y = 10 / 10 = 1.
  EXPECT_FLOAT_EQ(AvSeqCameraDirection().y, 1);

  // The cycler's choice becomes the chosen target; none when nothing qualifies.
  ActChar(5);
  // Agents 4 and 5 are both candidates. The check ties the answer to the stored target and does
  // not say which of them wins.
  const uint32_t chosen = AvCycleTargetNearest(0xFF | AV_KIND_CHAR);
  EXPECT_EQ(chosen, AvGetChosenTarget());
  // An empty mask matches no kind. The earlier choice must be dropped as well, not kept as a stale
  // target.
  EXPECT_EQ(AvCycleTargetNext(0), 0u);
  EXPECT_EQ(AvGetChosenTarget(), 0u);
}

TEST_F(AvApiFrameTest, UpdateOfZeroDoesNothingAndTheCollectionReturnsTheViewsRange) {
  AvCharView* v = ActChar(4);
  AvTriggerStep(1);
  const double clock = AvTriggerClock();
  // Agent 50 has no view, so its energy lives in pending data starting at 1. At -0.5 a second,
  // half a second takes it to 1 - 0.25 = 0.75, while an update of 0 leaves it at 1.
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
  // One NaN or infinity added to a running clock would stay in it for good, so such steps have to
  // be turned away before any clock sees them.
  for (float bad : {-1.0f, NAN, INFINITY}) AvUpdate(bad);
  EXPECT_DOUBLE_EQ(AvTriggerClock(), clock + 0.5) << "a step the clocks cannot take advances nothing";

  s_avApiFrameTestSteps.clear();
  AvApiSetTrace(AvApiFrameTestTrace);
  AvUpdate(0);
  EXPECT_TRUE(s_avApiFrameTestSteps.empty()) << "not even the agent clock";
  AvUpdate(0.016f);
  AvApiSetTrace(nullptr);
  // Comparing whole vectors fixes the order of the steps as well as their presence. A step added
  // to or moved within the update has to be changed here too.
  EXPECT_EQ(s_avApiFrameTestSteps,
            (std::vector<std::string>{"AgClockAdvance", "AvCharRetryPendingGhosts", "AvMusicStep", "AvTriggerStep",
                                      "AvManagerUpdate", "AvWalkedGridStep", "AvSelectStep",
                                      "AvShadowApplyPending"}));

  // Height grows towards negative z, so this camera stands 300 units west of the character and 200
  // above it, looking at it.
  Look({v->position.x - 300, v->position.y, v->position.z - 200}, v->position);
  drawn.SetCount(0);
  // Neither 99 is a plausible answer here, so the checks below show that the call wrote both
  // outputs.
  uint32_t first = 99, count = 99;
  s_avApiFrameTestSteps.clear();
  AvApiSetTrace(AvApiFrameTestTrace);
  const uint32_t returned = AvRenderCollect(&drawn, &first, 0.016f, &count);
  AvApiSetTrace(nullptr);
  // Footprints and ghosts are collected before the manager's views, projectiles and streaks after
  // them. That order is why the views need a start index as well as a count.
  EXPECT_EQ(s_avApiFrameTestSteps,
            (std::vector<std::string>{"CpsPollComposites", "AvShadowDistribute", "AvFootprintCollect", "AvGhostCollect", "AvManagerCollect",
                                      "AvProjCollect", "AvStreakCollect"}));
  EXPECT_EQ(first, 0u) << "no prints or ghosts before the views";
  EXPECT_EQ(returned, count);
  EXPECT_GT(count, 0u) << "the character's model";
  // Not an equality, since the collectors that run after the views may append more to the same
  // list.
  EXPECT_LE(first + count, drawn.Count());

  // A step the models cannot take moves nothing: a projectile in flight stays put.
  wchar file[FILE_NAME_CHARS];
  FileIdToName(AV_KIT_CHARACTER_FILE, file);
  const Vec3 to{v->position.x + 300, v->position.y, v->position.z};
  // The smallest positive float still passes a plain test for more than zero, yet dividing by it
  // overflows. The launch must answer null instead of making a projectile.
  EXPECT_EQ(AvProjLaunch(file, v->position, to, std::numeric_limits<float>::denorm_min(), 0), nullptr)
      << "a flight too short for any frame to place";
  ASSERT_NE(AvProjLaunch(file, v->position, to, 1, 0), nullptr);
  for (float bad : {-INFINITY, NAN, -1.0f}) {
    drawn.SetCount(0);
    AvRenderCollect(&drawn, &first, bad, &count);
  }
  ASSERT_NE(AvProjActiveList().First(), nullptr);
  // Exact equality also catches NaN, which equals nothing, so a single bad step leaking into the
  // elapsed time fails here.
  EXPECT_EQ(AvProjActiveList().First()->elapsed, 0.0f);
  drawn.SetCount(0);
}

TEST_F(AvApiFrameTest, MusicThemesBelow23AndTheLogLine) {
  sound.Start();
  // Known values go in first, so that a refused theme can be seen to leave both variables as they
  // were.
  SndMusicPlayVars(77, 88);
  // The count itself is the first index out of range. The loop further down covers the valid end,
  // count - 1.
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

TEST_F(AvApiFrameTest, DeferredActionsRunAtOnceWhileNoActionIsQueued) {
  s_avApiFrameTestDeferred = 0;
  AvDeferAction(AvApiFrameTestDeferredAction);
  EXPECT_EQ(s_avApiFrameTestDeferred, 1u);
  AvCharView* v = ActChar(4);
  // This action stays in the view's queue and holds the deferred call back. Flushing the queue
  // lets it run, taking the counter from 1 to 2.
  AvCharAction2(4);
  AvDeferAction(AvApiFrameTestDeferredAction);
  EXPECT_EQ(s_avApiFrameTestDeferred, 1u) << "waits behind the queued action";
  AvCharFlushQueue(v);
  EXPECT_EQ(s_avApiFrameTestDeferred, 2u);
}

TEST_F(AvApiFrameTest, ItemsAndGadgetsReplaceOtherViews) {
  ActChar(4);
  log.Clear();
  MakeItem(900, 0);
  AvCreateItemView(4, 900);
  // The number in the line is the kind of the view that goes: a character's here, and the item's
  // 1024 when the gadget takes over.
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
  // One line from each of the three calls above, the type query included, which also answers 0.
  EXPECT_EQ(log.Count("no gadget view"), 3u);
  AvGadgetAction12(5, 1, 2);  // dropped without a line
  AvGadgetView* g = Gadget(6, AV_KIT_GADGET_FILE, 0x6);
  EXPECT_EQ(AvGetGadgetType(6), 0x6u);
  AvGadgetSetOwnFlag(6, 1);
  EXPECT_TRUE(g->flags & AV_FLAG_PLAYER_SIDE);

  // Taken items: a character taker keeps it, a gadget holds it.
  Item(20, 901);
  Item(21, 902);
  AvAgentTakeItem(20, 5);
  AvItemKeep(20, 5);
  AvAgentTakeItem(21, 6);
  EXPECT_TRUE(AvItemIsTaken(20));
  EXPECT_EQ(AvItemKeeperOf(20), 5u);
  // A gadget becomes the holder by the taking alone, whereas the character above is recorded as
  // keeper through a separate call. The owner set next is a third, independent value.
  EXPECT_EQ(AvItemHolderOf(21), 6u);
  AvItemSetOwner(21, 5);
  EXPECT_EQ(static_cast<AvItemView*>(AvGetItemView(21))->owner, 5u);
  AvRemoveItemView(21);
  EXPECT_EQ(AvGetItemView(21), nullptr);
  // The items were made in the item client, apart from their views, so removing a view does not
  // stand in for freeing them.
  ItCliItemFree(900);
  ItCliItemFree(901);
  ItCliItemFree(902);
}

TEST_F(AvApiFrameTest, WalkedPathGridKeepsSparsePointsOfTheOwnCharacter) {
  const MapRect r = MapGetRect();
  uint32_t columns = 0, rows = 0;
  const uint16_t* cells = AvGetWalkedPathGrid(&columns, &rows);
  ASSERT_NE(cells, nullptr);
  // Cells are 1,152 units wide, and the extra one takes in the far edge: a width of 2,304 gives 2
  // + 1 = 3 columns.
  EXPECT_EQ(columns, uint32_t(std::floor((r.x1 - r.x0) / 1152)) + 1);
  EXPECT_EQ(rows, uint32_t(std::floor((r.y1 - r.y0) / 1152)) + 1);
  // Cells are stored row by row. The pointer is fetched once and read after every change, so it
  // must keep showing the live grid.
  const auto cell = [&](float x, float y) {
    return cells[uint32_t((y - r.y0) / 1152) * columns + uint32_t((x - r.x0) / 1152)];
  };

  // The first point of a cell enters with its place in 63rds.
  const float x = r.x0 + 100, y = r.y0 + 200;
  EXPECT_TRUE(AvWalkedGridEnter(x, y));
  // Bit 0x8000 marks the cell as used, the y place sits above the low six bits and the x place in
  // them. With truncation, 100 / 1152 * 63 gives 5 and 200 / 1152 * 63 gives 10, so the cell holds
  // 0x8285.
  EXPECT_EQ(cell(x, y), 0x8000 + (10 << 6) + 5);
  struct Row {
    const char* why;
    float x, y;
    bool enters;
  };
  // The rows run in order against one grid. The point 1,100 east falls in an empty cell but is too
  // near the first one. The next, 1,160 east and 500 on, is about 1,263 away and enters. The last
  // accepted point is about 1,248 from that one.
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
  v->position.x += 10;
  AvWalkedGridStep();
  EXPECT_NE(cell(v->position.x, v->position.y), 0);
  // 3,000 units is more than two cells, so neither a taken cell nor a near point explains the
  // refusal: the foreign focus alone must keep the point out.
  v->position.y -= 3000;
  AvManagerSetGlobalFlags(AV_GLOBAL_FOREIGN_FOCUS, true);
  AvWalkedGridStep();
  EXPECT_EQ(cell(v->position.x, v->position.y), 0) << "the camera follows another agent";
}

}  // namespace
