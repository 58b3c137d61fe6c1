#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapParamsApi.h"
#include "AgentView/AvManagerInternal.h"
#include "support/CpuClock.h"
#include "support/agentview/AvKit.h"
#include "support/fakes/AllocCounter.h"

#include <cmath>

namespace {

class AvManagerTest : public AvKit {
 protected:
  // The camera 600 units behind (x, y) on the ground, 300 up, looking at it.
  void LookAt(float x, float y) {
    const float z = Ground(x, y);
    Look({x - 600, y, z - 300}, {x, y, z - 40});
  }
};

TEST_F(AvManagerTest, TheTableGrowsToTheIdAndShrinksPastTrailingEmpties) {
  const Vec2 p = Flat();
  AvTestView* a = View(3, p.x, p.y);
  AvTestView* b = View(10, p.x, p.y);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(AvManagerViewCount(), 11u);
  EXPECT_EQ(AvGetCharView(3), a);
  EXPECT_EQ(AvGetGadgetView(3), nullptr);
  EXPECT_EQ(AvGetAgentView(11), nullptr);
  View(7, p.x, p.y, AV_KIND_GADGET);
  EXPECT_NE(AvGetGadgetView(7), nullptr);
  AvManagerRemove(b);
  EXPECT_EQ(AvManagerViewCount(), 8u);
  AvManagerRemove(AvGetAgentView(7));
  EXPECT_EQ(AvManagerViewCount(), 4u);
  // An id past the agent tables' limit is refused, logged once.
  EXPECT_FALSE(AvManagerAdd(new AvTestView(AG_AGENT_ID_LIMIT, AV_KIND_CHAR, 0)));
  EXPECT_FALSE(AvManagerAdd(new AvTestView(AG_AGENT_ID_LIMIT + 9, AV_KIND_CHAR, 0)));
  EXPECT_EQ(AvManagerViewCount(), 4u);
  size_t lines = 0;
  for (const std::string& l : log.Lines())
    if (l.find("agent ids stop at") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1u);
}

// The frame walks the live views and character data, not the id range: one
// character of agent id 60,000 costs the update what one of id 9 does.
TEST_F(AvManagerTest, AHighAgentIdCostsTheUpdateNoMoreThanALowOne) {
  const Vec2 p = Flat();
  for (uint32_t id = 1; id <= 8; ++id) {
    View(id, p.x, p.y);
    AvCharDataGet(id, true);
  }
  const auto cost = [] {
    return LeastCpuTime(15, [] {
      for (int i = 0; i < 20; ++i) AvManagerUpdate(0.016f);
    });
  };
  AvTestView* low = View(9, p.x, p.y);
  AvCharDataGet(9, true);
  const std::chrono::nanoseconds lowCost = cost();
  AvManagerRemove(low);
  View(60000, p.x, p.y);
  AvCharDataGet(60000, true);
  EXPECT_LT(cost(), lowCost * 3);
}

TEST_F(AvManagerTest, ListsFilterByKindInTableOrderAndByRectangle) {
  const Vec2 p = Flat();
  View(4, p.x, p.y);
  View(2, p.x + 2000, p.y, AV_KIND_GADGET);
  View(9, p.x + 100, p.y);
  Array<uint32_t> ids;
  AvManagerList(AV_KIND_CHAR, &ids);
  ASSERT_EQ(ids.Count(), 2u);
  EXPECT_EQ(ids[0], 4u);
  EXPECT_EQ(ids[1], 9u);
  ids.SetCount(0);
  const float rect[4] = {p.x - 50, p.y - 50, p.x + 150, p.y + 50};
  AvManagerListRect(rect, AV_KIND_CHAR | AV_KIND_GADGET, &ids);
  ASSERT_EQ(ids.Count(), 2u);  // the gadget lies cells away
}

// The partition's bounds over a map's rectangle: at most 512 cells an axis,
// taken from the west and the north; no map: one cell.
TEST_F(AvManagerTest, APartitionWiderThanTheLimitCoversItsFirstCells) {
  struct Case {
    MapRect rect;
    float expected[4];
    bool logged;
  };
  const float cell = 768, most = 512 * cell;
  const Case cases[] = {
      {{-1000, -2000, 3000, 4000}, {-1000, -2000, 3000, 4000}, false},
      {{0, 0, 600 * cell, 100 * cell}, {0, 0, most, 100 * cell}, true},
      {{0, 0, 100 * cell, 700 * cell}, {0, 700 * cell - most, 100 * cell, 700 * cell}, true},
      {{0, 0, 0, 0}, {0, 0, cell, cell}, false},  // no map: one cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect.x1);
    log.Clear();
    float bounds[4];
    AvManagerPartitionBounds(c.rect, bounds);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bounds[i], c.expected[i]);
    EXPECT_EQ(log.Has("more than 512 an axis"), c.logged);
    uint32_t columns = 0, rows = 0;
    PartitionCounts(bounds, AV_PARTITION_FACTOR, &columns, &rows);
    EXPECT_LE(columns, PARTITION_MAX_CELLS);
    EXPECT_LE(rows, PARTITION_MAX_CELLS);
  }
}

// The widest map the import takes (its extent is the partition's 512 cells)
// is covered whole, with nothing logged: a view in its last cell has that
// cell. Wider maps are refused when their parameters are read, so the
// manager's own clip is reached only through the bounds table above.
TEST_F(AvManagerTest, OnTheWidestMapEveryCellIsCovered) {
  const float cell = 768;
  ASSERT_EQ(MAP_MAX_EXTENT, PARTITION_MAX_CELLS * cell);
  log.Clear();
  LoadBareMap(PARTITION_MAX_CELLS * cell, 4 * cell);
  EXPECT_FALSE(log.Has("more than 512 an axis"));
  const Partition& partition = g_avManager.partition;
  EXPECT_EQ(partition.columns, PARTITION_MAX_CELLS);
  EXPECT_EQ(partition.rows, 4u);
  auto* first = new AvTestView(3, AV_KIND_CHAR, 0);
  auto* last = new AvTestView(4, AV_KIND_CHAR, 0);
  first->position = {0.5f * cell, 2 * cell, 0};
  last->position = {511.5f * cell, 2 * cell, 0};
  ASSERT_TRUE(AvManagerAdd(first) && AvManagerAdd(last));
  Array<uint32_t> ids;
  const float all[4] = {0, 0, PARTITION_MAX_CELLS * cell, 4 * cell};
  AvManagerListRect(all, AV_KIND_CHAR, &ids);
  ASSERT_EQ(ids.Count(), 2u);
  EXPECT_EQ(AvGetCharView(4), last);
}

// The update closes the models released since the last one, then moves each
// view with its agent and places it again in the partition.
TEST_F(AvManagerTest, UpdateClosesDeferredModelsAndReplacesMovedViews) {
  const Vec2 p = Flat();
  AvTestView* v = View(3, p.x, p.y);
  HModel other = AvKitModel(AV_KIT_PART_FILE, v->position);
  v->SetModel(other);  // the old model waits for the update; the cube gives no picking radius
  HandleClose(other);
  EXPECT_EQ(g_avManager.deferredClose.Count(), 1u);
  AgWorldClear(1);
  Agent(3, p.x + 2000, p.y);
  AvManagerUpdate(0.016f);
  EXPECT_EQ(g_avManager.deferredClose.Count(), 0u);
  Array<uint32_t> ids;
  const float there[4] = {p.x + 1990, p.y - 10, p.x + 2010, p.y + 10};
  AvManagerListRect(there, AV_KIND_CHAR, &ids);
  ASSERT_EQ(ids.Count(), 1u);
  ids.SetCount(0);
  const float before[4] = {p.x - 10, p.y - 10, p.x + 10, p.y + 10};
  AvManagerListRect(before, AV_KIND_CHAR, &ids);
  EXPECT_EQ(ids.Count(), 0u);
}

// The entry focus: no focus view, the point at the agent on its ground; an
// agent the agent world does not know changes nothing.
TEST_F(AvManagerTest, TheEntryFocusTakesTheAgentsPlace) {
  const Vec2 p = Flat();
  View(3, p.x, p.y);
  AvManagerSetFocus(3);
  Agent(40, p.x + 100, p.y);
  AvManagerSetEntryFocus(40);
  EXPECT_EQ(AvManagerFocusAgent(), 0u);
  EXPECT_EQ(AvManagerEntryFocusAgent(), 40u);
  EXPECT_TRUE(AvManagerTestGlobal(AV_GLOBAL_FOREIGN_FOCUS));
  const Vec3 f = AvManagerFocusPoint();
  EXPECT_EQ(f.x, p.x + 100);
  EXPECT_EQ(f.z, Ground(p.x + 100, p.y, 0));
  AvManagerSetEntryFocus(41);
  EXPECT_EQ(AvManagerEntryFocusAgent(), 40u);
  EXPECT_TRUE(log.Has("does not know the agent"));
}

TEST_F(AvManagerTest, TwoHidesAndOneShowStayHidden) {
  const Vec2 p = Flat();
  AvTestView* v = View(3, p.x, p.y);
  AvHideAll();
  AvHideAll();
  EXPECT_TRUE(v->flags & AV_FLAG_HIDDEN);
  AvShowAll();
  EXPECT_FALSE(AvViewsShown());
  EXPECT_TRUE(v->flags & AV_FLAG_HIDDEN);
  AvShowAll();
  EXPECT_TRUE(AvViewsShown());
  EXPECT_FALSE(v->flags & AV_FLAG_HIDDEN);
}

TEST_F(AvManagerTest, LabelFiltersSetTheirFlagsOnChange) {
  const Vec2 p = Flat();
  AvTestView* c = View(3, p.x, p.y);
  AvTestView* g = View(4, p.x, p.y, AV_KIND_GADGET);
  AvSetLabelFilterA(AV_KIND_CHAR);
  EXPECT_TRUE(c->flags & AV_FLAG_FILTER_A);
  EXPECT_FALSE(g->flags & AV_FLAG_FILTER_A);
  AvSetLabelFilterB(AV_KIND_GADGET);
  EXPECT_TRUE(g->flags & AV_FLAG_FILTER_B);
  AvTestView* later = View(5, p.x, p.y);
  EXPECT_TRUE(later->flags & AV_FLAG_FILTER_A);
  // The same mask again leaves the flags alone; 0 clears them.
  c->passes = false;
  AvSetLabelFilterA(AV_KIND_CHAR);
  EXPECT_TRUE(c->flags & AV_FLAG_FILTER_A);
  // A focus change asks the old and the new focus views again.
  AvManagerSetFocus(3);
  EXPECT_FALSE(c->flags & AV_FLAG_FILTER_A);
  later->passes = false;
  AvManagerSetFocus(4);
  EXPECT_TRUE(later->flags & AV_FLAG_FILTER_A);  // neither old nor new focus
  AvSetLabelFilterA(0);
  EXPECT_FALSE(later->flags & AV_FLAG_FILTER_A);
}

TEST_F(AvManagerTest, CollectionDrawsVisibleViewsAndClosesLastFramesParts) {
  const Vec2 p = Flat();
  AvTestView* near = View(3, p.x, p.y, AV_KIND_CHAR, 2);
  AvTestView* far = View(4, 2900, -2900);  // the far corner, beyond 5000
  LookAt(p.x, p.y);
  AvManagerUpdate(0.016f);
  Collect();
  EXPECT_FALSE(near->lastSkip);
  EXPECT_TRUE(near->DrawnThisFrame());
  EXPECT_EQ(near->partCount, 3u) << "its model and its two parts";
  EXPECT_TRUE(far->lastSkip || far->currentOpacity == 0);
  const uint32_t first = drawn.Count();
  EXPECT_GT(first, 0u);
  // A rectangle query between collections leaves the drawn view drawn.
  Array<uint32_t> ids;
  const float rect[4] = {p.x - 10, p.y - 10, p.x + 10, p.y + 10};
  AvManagerListRect(rect, AV_KIND_CHAR, &ids);
  EXPECT_TRUE(near->DrawnThisFrame());
  // Steady frames allocate nothing.
  Collect();
  AvManagerUpdate(0.016f);
  AllocCounter counter;
  for (int i = 0; i < 3; ++i) {
    AvManagerUpdate(0.016f);
    Collect(0.016f * float(i));
  }
  EXPECT_EQ(counter.Stop().allocs, 0u);
  EXPECT_EQ(AvManagerPartModels().Count(), 3u);
}

TEST_F(AvManagerTest, PickingTakesTheDrawnViewUnderThePoint) {
  const Vec2 p = Flat();
  AvTestView* v = View(3, p.x, p.y);
  LookAt(p.x, p.y);
  AvManagerUpdate(0.016f);
  Collect();
  ASSERT_TRUE(v->DrawnThisFrame());
  // The screen point of the view's middle.
  Vec3 mid{v->position.x, v->position.y, v->position.z - AV_KIT_PICK_HEIGHT / 2};
  GrTransTransformPoints(GR_STACK_VIEW, 0, 1, &mid);
  Vec4 h{mid.x, mid.y, mid.z, 1};
  GrTransProjectPoints4(1, &h);
  const float sx = h.x / h.w, sy = h.y / h.w;
  EXPECT_EQ(AvPickView(AV_KIND_CHAR, sx, sy), v);
  EXPECT_TRUE(v->flags & AV_FLAG_HIGHLIGHT);
  EXPECT_EQ(AvPickView(AV_KIND_GADGET, sx, sy), nullptr);
  EXPECT_FALSE(v->flags & AV_FLAG_HIGHLIGHT);
  EXPECT_EQ(AvPickView(AV_KIND_CHAR, -0.95f, 0.95f), nullptr);
  // A focus view nearer than the hit pushes the near limit past it.
  View(4, p.x + 200, p.y);
  AvManagerSetFocus(4);
  EXPECT_EQ(AvPickView(AV_KIND_CHAR, sx, sy), nullptr);
}

TEST_F(AvManagerTest, TheCyclerStepsByScoreAndWraps) {
  const Vec2 p = Flat();
  View(1, p.x, p.y);
  AvManagerSetFocus(1);
  AvTestView* a = View(2, p.x + 100, p.y);
  AvTestView* b = View(3, p.x + 300, p.y);
  AvTestView* c = View(4, p.x + 600, p.y);
  AvManagerUpdate(0);
  for (AvTestView* v : {a, b, c}) v->priority = 0;
  AvTestView* focus = static_cast<AvTestView*>(AvGetAgentView(1));
  focus->passes = false;
  EXPECT_EQ(AvCycleNearest(AV_KIND_CHAR), a);
  EXPECT_EQ(AvCycleNext(AV_KIND_CHAR), b);
  EXPECT_EQ(AvCycleNext(AV_KIND_CHAR), c);
  EXPECT_EQ(AvCycleNext(AV_KIND_CHAR), a);  // all visited: again from the first
  EXPECT_EQ(AvCyclePrevious(AV_KIND_CHAR), c);
  // A visited view that fails is unlinked on the way.
  b->passes = false;
  EXPECT_EQ(AvCyclePrevious(AV_KIND_CHAR), a);
  EXPECT_FALSE(ListLinkIsLinked(&b->links.cycleLink));
  // Removing the current view moves the cycler on.
  AvManagerRemove(a);
  EXPECT_EQ(AvCycleCurrent(), c);
  // Without a focus view nothing is chosen.
  AvManagerSetFocus(99);
  EXPECT_EQ(AvCycleNext(AV_KIND_CHAR), nullptr);
}

TEST_F(AvManagerTest, AScoreOfExactly4500IsReachedByNextButNotByNearest) {
  const Vec2 p = Flat();
  View(1, p.x, p.y);
  AvManagerSetFocus(1);
  static_cast<AvTestView*>(AvGetAgentView(1))->passes = false;
  // Straight ahead (angle 0), priority 3: 2250 + distance 2250 = 4500.
  AvTestView* edge = View(2, p.x + 2250, p.y);
  edge->priority = 3;
  AvManagerUpdate(0);
  EXPECT_EQ(AvCycleNearest(AV_KIND_CHAR), nullptr);
  float score = 0;  // around the focus the cycler took
  ASSERT_TRUE(AvCycleScore(edge, AV_KIND_CHAR, &score));
  EXPECT_EQ(score, 4500.0f);
  EXPECT_EQ(AvCycleNext(AV_KIND_CHAR), edge);
  edge->priority = 4;
  EXPECT_FALSE(AvCycleScore(edge, AV_KIND_CHAR, &score));
}

TEST_F(AvManagerTest, EngagedCounterAndGlobalFlags) {
  EXPECT_FALSE(AvManagerEngaged());
  AvManagerEngage();
  EXPECT_TRUE(AvManagerEngaged());
  AvManagerDisengage();
  EXPECT_FALSE(AvManagerEngaged());
  AvManagerSetFocus(12);  // not the player's agent
  EXPECT_TRUE(AvManagerForeignFocus());
  EXPECT_EQ(AvManagerFocusAgent(), 0u);  // no view
}

TEST_F(AvManagerTest, RecordPoolsUnlinkOnFree) {
  IAgentView::ActionChar* action = AvNewActionChar();
  IAgentView::EffectChar* effect = AvNewEffectChar();
  action->effects.AddTail(effect);
  effect->action = action;
  AvFreeActionChar(action);
  EXPECT_EQ(effect->action, nullptr);
  EXPECT_FALSE(ListLinkIsLinked(&effect->actionLink));
  AvFreeEffectChar(effect);
}

}  // namespace
