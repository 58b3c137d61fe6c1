// The compass's layers: markers (alpha by distance, the rim, explored cells,
// sheets, picking), agent dots (passes, styles, range, the ring, the view
// arrow) and the quest target (show, replay, pulse, hide).
#include "Client/Mission/MsCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Sound/SndCacheApi.h"
#include "Ui/UiArtApi.h"
#include "support/fakes/AllocCounter.h"
#include "support/gameui/CompassKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t kActive = 0x2, kAlways = 0x1;
constexpr float kUnitsPerShare = 4500 / 0.40625f;

class CompassLayersTest : public CompassKit {
 protected:
  static void Marker(uint32_t id, Vec2 at, uint32_t flags = kActive | kAlways, const wchar* name = nullptr) {
    const MsgPoint p{at.x, at.y, 0, 0};
    ChCliMarkerSet(id, &p, 0, flags, 0, name);
  }
  const CompassMarker::Slot* Slot(uint32_t id) { return State().marker->SlotOf(id); }
  // The explored-cell grid of w x h cells, all unexplored.
  static void Grid(uint32_t w, uint32_t h) {
    ChCliContext* c = ChCliGetContext();
    c->mapCellWidth = w;
    c->mapCellHeight = h;
    c->mapCellBits.SetCount(0);
    c->mapCellBits.GrowToCount((w * h + 31) / 32);
    for (uint32_t& word : c->mapCellBits) word = 0;
  }
  // An agent with a view listed by `mask`, in `colour`.
  void Agent(uint32_t agent, Vec2 at, uint32_t mask, uint32_t colour = 0xFF204080) {
    if (!av->View(agent)) av->DeclareView(agent);
    av->SetPosition(agent, Vec3{at.x, at.y, 0});
    av->Edit(agent)->listMask = mask;
    av->Edit(agent)->colour = colour;
  }
  // Two listed agents, the followed one (1) and the chosen target (2), on an open compass.
  const CompassTarget* FollowedAndTarget() {
    Follow(1, Vec2{0, 0});
    av->Edit(1)->listMask = 0x200000;
    Agent(2, Vec2{300, 0}, 0x200000);
    av->SetCurrentTarget(2);
    Open();
    CompassTestStep(0.016f);
    return State().targets;
  }
  static void QuestEvent(uint32_t quest, Vec2 at) {
    GameEvtCharQuestRec rec{quest, GameEvtCharMapPoint{at.x, at.y, 0, 0}, 1, 0};
    GameEvtSend<GameEvtCharQuestAdded>(&rec);
  }
};

TEST_F(CompassLayersTest, MarkersFadeTowardsTheCentreAndSitOnTheRimBeyondIt) {
  Follow(7, Vec2{0, 0});
  Open();
  const struct {
    float share;
    uint32_t alpha;
  } cases[] = {{0, 0},       {0.05f, 77},  {0.1015625f, 158}, {0.2f, 158},
               {0.328125f, 158}, {0.4f, 188}, {0.5f, 191}};
  uint32_t id = 1;
  for (const auto& c : cases) Marker(id++, Vec2{c.share * kUnitsPerShare, 0});
  CompassTestStep(0.016f);
  id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    ASSERT_NE(Slot(id), nullptr);
    EXPECT_EQ(Slot(id++)->alpha, c.alpha);
  }
  // 9,000 units east sits on the rim, 0.40625 of the side from the centre.
  Marker(20, Vec2{9000, 0});
  CompassTestStep(0.016f);
  const float side = State().rect.width;
  EXPECT_NEAR(Slot(20)->x, (0.5f + 0.40625f) * side, 0.01f);
  EXPECT_EQ(Slot(20)->alpha, 191u);
  // North-up, a point further north shows higher on the screen.
  Marker(21, Vec2{0, 1000});
  CompassTestStep(0.016f);
  EXPECT_GT(Slot(21)->y, side / 2);
  // The highlighted marker is opaque.
  State().marker->SetHighlighted(2);
  CompassTestStep(0.016f);
  EXPECT_EQ(Slot(2)->alpha, 255u);
}

TEST_F(CompassLayersTest, AnUnexploredMarkerWaitsForItsCellsAndOneOutsideTheGridStaysHidden) {
  // A town of map 1: the grid is framed by the mission's cell rectangle (words 18 and 19).
  const MapRect map = MapGetRect();
  const ConstMissionRec* mission = ConstGetMission(kGmViewKitMap);
  const uint32_t gx = (mission->words[18] + 0) / 32, gy = (mission->words[19] + 0) / 32;
  Grid(192, 192);
  ASSERT_LT(gx, 192u);
  ASSERT_LT(gy, 192u);
  Follow(7, Vec2{map.x0, map.y1});
  Open();
  Marker(3, Vec2{map.x0 + 10, map.y1 - 10}, kActive);
  ASSERT_NE(Slot(3), nullptr);
  EXPECT_EQ(Slot(3)->visible, 0u);
  EXPECT_NE(Slot(3)->cell, 0u);  // its cell prepared
  const uint32_t bit = gx + 192 * gy;
  ChCliGetContext()->mapCellBits[bit / 32] |= 1u << (bit % 32);
  GameEvtSend<GameEvtCharMapCellsUncovered>();
  EXPECT_EQ(Slot(3)->visible, 1u);
  // A grid too small for the server's marker: hidden, and nothing breaks.
  Grid(32, 32);
  GameEvtSend<GameEvtCharMapCellsUncovered>();
  EXPECT_EQ(Slot(3)->visible, 0u);
  // Inactive: hidden and no cell.
  Marker(5, Vec2{0, 0}, kAlways);
  EXPECT_EQ(Slot(5)->visible, 0u);
  EXPECT_EQ(Slot(5)->cell, 0u);
}

TEST_F(CompassLayersTest, TheSixteenthMarkerWithACellOpensTheSecondSheet) {
  Open();
  for (uint32_t id = 1; id <= 15; ++id) Marker(id, Vec2{float(id), 0});
  EXPECT_EQ(State().marker->SheetCount(), 1u);
  Marker(40, Vec2{0, 0});
  EXPECT_EQ(Slot(40)->cell, 16u);
  EXPECT_EQ(State().marker->SheetCount(), 2u);
  // An id far beyond the table refreshes nothing.
  CompassTestStep(0.016f);
  GameEvtSend<GameEvtCharMarkerChanged>(0xFFFFFFF0u);
  EXPECT_EQ(State().marker->SlotOf(0xFFFFFFF0u), nullptr);
}

// Picked within 3/64 of the side, the strictly nearer winning; the world
// reach is about 519 units.
TEST_F(CompassLayersTest, MarkersArePickedByTheNearestWithinTheirRadius) {
  Follow(7, Vec2{0, 0});
  Open();
  Marker(1, Vec2{0, 0});
  Marker(2, Vec2{-3000, 0});
  CompassTestStep(0.016f);
  const float side = State().rect.height;
  Vec2 at{0, 0};
  const Vec2 p1{Slot(1)->x, Slot(1)->y};
  const struct {
    float dx;
    uint32_t id;
  } cases[] = {{0, 1}, {0.046f, 1}, {0.047f, 0}, {-0.02f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    EXPECT_EQ(State().marker->AtPoint(Vec2{p1.x + c.dx * side, p1.y}, &at), c.id);
  }
  // Halfway between two markers at the same place the first keeps it.
  Marker(3, Vec2{0, 0});
  CompassTestStep(0.016f);
  EXPECT_EQ(State().marker->AtPoint(p1, &at), 1u);
  EXPECT_EQ(State().marker->NearWorldPoint(Vec2{518, 0}), 3u);  // the last reaching the minimum
  EXPECT_EQ(State().marker->NearWorldPoint(Vec2{0, 520}), 0u);
}

// Seven passes in order; style 1 halves the colour, style 2 takes the
// right half of the texture; an agent beyond the disc is not drawn.
TEST_F(CompassLayersTest, DotsComeInTheirPassesOrderAndStyles) {
  Follow(1, Vec2{0, 0});
  av->Edit(1)->listMask = 0;                        // not listed
  Agent(2, Vec2{100, 0}, 0x200000, 0xFF8040C0);     // pass 1 only (style 1)
  Agent(3, Vec2{0, 200}, 0x10, 0xFF00FF00);         // pass 4 only (style 2)
  Agent(5, Vec2{-300, 0}, 0x1, 0xFFFFFFFF);         // passes 3 (style 1) and 7 (style 0)
  Agent(4, Vec2{4600, 0}, 0x200000);                // beyond the range
  Agent(6, Vec2{0, -500}, 0x80, 0xFF123456);        // pass 4, a gadget: no display colour
  av->Edit(6)->kind = AvRecViewKind::kGadget;
  Open();
  CompassTestStep(0.016f);
  const CompassTarget* t = State().targets;
  ASSERT_EQ(t->DotCount(), 5u);
  const struct {
    uint32_t agent, colour;
    float u;
  } dots[] = {{2, 0xFF402060u, 0}, {5, 0xFF7F7F7Fu, 0}, {3, 0xFF00FF00u, 0.5f}, {6, 0xFF808080u, 0.5f},
              {5, 0xFFFFFFFFu, 0}};
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t->DotAgent(i), dots[i].agent);
    EXPECT_EQ(t->DotColour(i), dots[i].colour);
    EXPECT_FLOAT_EQ(t->DotU(i), dots[i].u);
  }
  // North-up, the agent at larger y sits above the centre; east to the right.
  const float side = State().rect.width;
  EXPECT_GT(t->DotPosition(2).y, side / 2);
  EXPECT_LT(t->DotPosition(3).y, side / 2);
  EXPECT_GT(t->DotPosition(0).x, side / 2);
  // World -> compass -> world under a turned heading.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  Look(Vec2{s, c});
  CompassTestStep(0.016f);
  const Vec2 d = State().dir;
  for (uint32_t i = 0; i < t->DotCount(); ++i) {
    const Vec2 q{t->DotPosition(i).x / side - 0.5f, t->DotPosition(i).y / side - 0.5f};
    const Vec2 back{(q.x * d.y + q.y * d.x) * kUnitsPerShare, (-q.x * d.x + q.y * d.y) * kUnitsPerShare};
    Vec3 p;
    AvGetAgentPos(t->DotAgent(i), &p);
    EXPECT_NEAR(back.x, p.x, 0.1f);
    EXPECT_NEAR(back.y, p.y, 0.1f);
  }
}

TEST_F(CompassLayersTest, AWarmFrameAllocatesNothing) {
  Follow(1, Vec2{0, 0});
  for (uint32_t id = 2; id < 40; ++id) Agent(id, Vec2{float(id) * 50, -float(id) * 30}, id % 2 ? 0x1 : 0x200000);
  for (uint32_t id = 1; id < 20; ++id) Marker(id, Vec2{float(id) * 300, 100});
  Open();
  QuestEvent(3, Vec2{2000, 2000});
  for (int i = 0; i < 3; ++i) CompassTestStep(0.016f);
  AllocCounter counter;
  CompassTestStep(0.016f);
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

TEST_F(CompassLayersTest, NorthUpTheViewArrowTakesTheFollowedAgentsDot) {
  const CompassTarget* t = FollowedAndTarget();
  EXPECT_EQ(t->DotCount(), 2u);
  PrSetBool(92, 1);
  CompassTestStep(0.016f);
  ASSERT_EQ(t->DotCount(), 1u);
  EXPECT_EQ(t->DotAgent(0), 2u);
}

// The ring sits on the chosen target's dot, or on the followed agent's while
// observing, scaled to three dot half-sides (3/128 of the side each).
TEST_F(CompassLayersTest, TheRingMarksTheTargetOrTheObservedAgent) {
  for (bool observed : {false, true}) {
    SCOPED_TRACE(observed ? "observed" : "playing");
    Observed(observed);
    const CompassTarget* t = FollowedAndTarget();
    CIGrModel* ring = GrModelFromHandle(t->RingModel());
    ASSERT_EQ(t->DotCount(), 2u);
    const uint32_t on = observed ? 1 : 2;
    const uint32_t dot = t->DotAgent(0) == on ? 0 : 1;
    ASSERT_EQ(t->DotAgent(dot), on);
    EXPECT_EQ(ring->parts[0].visible, 1u);
    const GrMatrix* m = GrModelGetTransform(ring, 0);
    EXPECT_NEAR(m->m[0][3], t->DotPosition(dot).x, 1e-3f);
    EXPECT_NEAR(m->m[1][3], t->DotPosition(dot).y, 1e-3f);
    const float side = State().rect.width;
    EXPECT_NEAR(m->m[0][0], 3 * 3 * side / 128, 1e-3f);
    EXPECT_NEAR(m->m[1][1], 3 * 3 * side / 128, 1e-3f);
    // Without a target (and not observing) there is no ring.
    av->SetCurrentTarget(0);
    CompassTestStep(0.016f);
    EXPECT_EQ(ring->parts[0].visible, observed ? 1u : 0u);
    FrDestroy(compass());
  }
}

TEST_F(CompassLayersTest, AQuestTargetShowsWithItsFlashPulsesAndHides) {
  sound.Start();
  wchar chime[FILE_NAME_CHARS];
  FileIdToName(UI_ART_COMPASS_QUEST_SOUND, chime);
  Follow(7, Vec2{0, 0});
  Open();
  ASSERT_EQ(SndCacheFind(chime, 0), nullptr);
  QuestEvent(5, Vec2{10000, 0});
  const CompassTarget* t = State().targets;
  EXPECT_EQ(t->QuestId(), 5);
  const FrId fx = FrGetChild(compass(), 0);
  EXPECT_TRUE(fx);
  EXPECT_NE(SndCacheFind(chime, 0), nullptr) << "the chime was played";
  SndCachePurge();
  // Beyond the range: a pointer on the rim pulsing between 1.4 and 1.6.
  float low = 10, high = 0;
  for (int i = 0; i < 60; ++i) {
    CompassTestStep(0.05f);
    low = std::min(low, t->Pulse()), high = std::max(high, t->Pulse());
  }
  EXPECT_GE(low, 1.4f - 1e-5f);
  EXPECT_LE(high, 1.6f + 1e-5f);
  EXPECT_GT(high - low, 0.15f);
  EXPECT_NEAR(t->QuestPosition().x, (0.5f + 0.40625f) * State().rect.width, 0.01f);
  // A second event for the same quest replays the flash and the chime.
  QuestEvent(5, Vec2{1000, 0});
  const FrId again = FrGetChild(compass(), 0);
  EXPECT_TRUE(again);
  EXPECT_NE(SndCacheFind(chime, 0), nullptr);
  low = 10, high = 0;
  for (int i = 0; i < 60; ++i) {
    CompassTestStep(0.05f);
    low = std::min(low, t->Pulse()), high = std::max(high, t->Pulse());
  }
  EXPECT_GE(low, 0.8f - 1e-5f);
  EXPECT_LE(high, 1.2f + 1e-5f);
  // Another quest's removal leaves it; its own removal hides it with the flash.
  QuestEvent(5, Vec2{1000, 0});
  GameEvtCharQuestIdRec other{6};
  GameEvtSend<GameEvtCharQuestRemoved>(&other);
  EXPECT_TRUE(FrGetChild(compass(), 0));
  GameEvtCharQuestIdRec own{5};
  GameEvtSend<GameEvtCharQuestRemoved>(&own);
  EXPECT_FALSE(FrGetChild(compass(), 0));
  // An infinite or not-a-number point hides it; so does clearing the active quest.
  for (float bad : {INFINITY, NAN}) {
    QuestEvent(5, Vec2{100, 0});
    QuestEvent(5, Vec2{bad, bad});
    EXPECT_FALSE(FrGetChild(compass(), 0));
  }
  QuestEvent(5, Vec2{100, 0});
  GameEvtSend<GameEvtCharActiveQuestCleared>();
  EXPECT_FALSE(FrGetChild(compass(), 0));
}

}  // namespace
