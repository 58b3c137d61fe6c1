#include "Client/Event/GameEventApi.h"
#include "Engine/Map/MapOverlayInternal.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/agentview/AvGhostKit.h"

#include <array>
#include <cmath>

namespace {

class AvSelectTest : public AvGhostKit {
 protected:
  void SetUp() override {
    AvGhostKit::SetUp();
    AvMapReset();  // instance type 2: agents are selectable
    AvSelectStartup();
    focus = {Flat().x, Flat().y, AV_KIT_GROUND};
    AvManagerSetFocusPoint(focus);
    AvSeqSetCamera(focus, {focus.x + 1, focus.y, focus.z});  // looking along +x
  }

  // A test view `dx`, `dy` from the focus point.
  AvTestView* Near(uint32_t id, float dx, float dy) {
    AvTestView* v = View(id, focus.x + dx, focus.y + dy);
    v->position = {focus.x + dx, focus.y + dy, focus.z};
    return v;
  }
  // The targets' records broadcast since the last call.
  std::vector<std::array<uint32_t, 6>> Broadcast() {
    std::vector<std::array<uint32_t, 6>> out;
    for (const GameEvtKept* e : events.Of<GameEvtAvTargets>()) {
      const GameEvtAvTargetsRec& r = *e->RecordAs<GameEvtAvTargets>();
      out.push_back({r.current, r.currentChanged, r.automatic, r.automaticChanged, r.chosen, r.chosenChanged});
    }
    events.Take();
    return out;
  }
  static uint32_t Flags(uint32_t id) { return AvGetAgentView(id)->flags & (AV_FLAG_TARGET | AV_FLAG_AUTO_TARGET); }

  Vec3 focus{};
};

using Record = std::array<uint32_t, 6>;

// The target flag goes with the current target and the automatic marker
// with an automatic target that is not current, unless the current target
// is a hostile character; one record per change.
TEST_F(AvSelectTest, TargetsMoveTheirFlagsAndBroadcastOnce) {
  Near(11, 100, 0);
  Near(12, 200, 0);
  Agent(13, focus.x, focus.y + 300);
  ASSERT_TRUE(AvManagerAdd(new AvCharView(13, 0, 3, 0)));
  events.Take();
  struct Step {
    uint32_t chosen, automatic;
    uint32_t flags11, flags12, flags13;
    std::vector<Record> records;
  };
  const Step steps[] = {
      {0, 11, AV_FLAG_TARGET, 0, 0, {{11, 1, 11, 1, 0, 0}}},
      {12, 11, AV_FLAG_AUTO_TARGET, AV_FLAG_TARGET, 0, {{12, 1, 11, 0, 12, 1}}},
      {12, 11, AV_FLAG_AUTO_TARGET, AV_FLAG_TARGET, 0, {}},
      {13, 11, 0, 0, AV_FLAG_TARGET, {{13, 1, 11, 0, 13, 1}}},
      {11, 11, AV_FLAG_TARGET, 0, 0, {{11, 1, 11, 0, 11, 1}}},
      {11, 12, AV_FLAG_TARGET, AV_FLAG_AUTO_TARGET, 0, {{11, 0, 12, 1, 11, 0}}},
      {0, 0, 0, 0, 0, {{0, 1, 0, 1, 0, 1}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.chosen << ", " << s.automatic);
    AvSetTargets(s.chosen, s.automatic);
    EXPECT_EQ(Flags(11), s.flags11);
    EXPECT_EQ(Flags(12), s.flags12);
    EXPECT_EQ(Flags(13), s.flags13);
    EXPECT_EQ(Broadcast(), s.records);
    EXPECT_EQ(AvGetTarget(), s.chosen ? s.chosen : s.automatic);
  }
  // An agent without a view changes nothing.
  AvSetTargets(99, 0);
  AvTargetSet(98);
  EXPECT_EQ(AvGetChosenTarget(), 0u);
  EXPECT_TRUE(Broadcast().empty());
  EXPECT_EQ(log.Count("the agent has no view; ignored"), 2u);
}

TEST_F(AvSelectTest, HidingForgetsTargetsAndShowingRestoresTheSelectable) {
  Near(11, 100, 0);
  Near(12, 200, 0);
  Agent(13, focus.x, focus.y + 300);
  auto* unlisted = new AvCharView(13, 0, 1, 0);
  ASSERT_TRUE(AvManagerAdd(unlisted));
  AvSetTargets(11, 12);
  AvHoverSet(12);
  AvHideAll();
  EXPECT_EQ(AvGetTarget(), 0u);
  EXPECT_EQ(AvGetHoverAgent(), 0u);
  EXPECT_EQ(Flags(11), 0u);
  events.Take();
  // Hidden: nothing changes, nothing is said.
  AvSetTargets(12, 0);
  AvHoverSet(11);
  EXPECT_EQ(AvGetTarget(), 0u);
  EXPECT_EQ(AvGetHoverAgent(), 0u);
  EXPECT_TRUE(Broadcast().empty());
  AvShowAll();
  EXPECT_EQ(AvGetChosenTarget(), 11u);
  EXPECT_EQ(AvGetAutoTarget(), 0u);
  EXPECT_EQ(AvGetHoverAgent(), 12u);
  EXPECT_TRUE(AvGetAgentView(12)->flags & AV_FLAG_HOVERED);
  // A character never listed is not chosen again.
  unlisted->entryFlags |= AV_ENTRY_NEVER_LISTED;
  AvSetTargets(13, 0);
  AvHideAll();
  AvShowAll();
  EXPECT_EQ(AvGetTarget(), 0u);
}

TEST_F(AvSelectTest, AChosenCharacterThatLeavesViewIsChosenAgainWhenItComesBack) {
  Agent(20, focus.x + 50, focus.y);
  ASSERT_TRUE(AvManagerAdd(new AvCharView(20, 0, 1, 0)));
  AvTestView* other = Near(21, 60, 0);
  AvSetTargets(20, 21);
  AvHoverSet(20);
  AvManagerRemove(AvGetAgentView(20));
  EXPECT_EQ(AvGetChosenTarget(), 0u);
  EXPECT_EQ(AvGetAutoTarget(), 21u);
  EXPECT_EQ(AvGetHoverAgent(), 0u);
  EXPECT_TRUE(other->flags & AV_FLAG_TARGET);
  ASSERT_TRUE(AvManagerAdd(new AvCharView(20, 0, 1, 0)));
  EXPECT_EQ(AvGetChosenTarget(), 20u);
  EXPECT_TRUE(AvGetAgentView(20)->flags & AV_FLAG_TARGET);
  // A removed automatic target or other view is not remembered.
  AvSetTargets(0, 21);
  AvManagerRemove(other);
  EXPECT_EQ(AvGetTarget(), 0u);
  Agent(22, focus.x, focus.y);
  ASSERT_TRUE(AvManagerAdd(new AvCharView(22, 0, 1, 0)));
  EXPECT_EQ(AvGetTarget(), 0u);
}

TEST_F(AvSelectTest, RefreshSetsARoleAgainSoTheViewRebuildsIt) {
  AvTestView* v = Near(11, 100, 0);
  AvSetTargets(11, 0);
  Broadcast();
  AvSelectRefresh(11);
  EXPECT_EQ(Broadcast(), (std::vector<Record>{{0, 1, 0, 0, 0, 1}, {11, 1, 0, 0, 11, 1}}));
  EXPECT_TRUE(v->flags & AV_FLAG_TARGET);
  AvSelectRefresh(12);
  EXPECT_TRUE(Broadcast().empty());
}

// The scored choice's formula at chosen points, looking along +x.
TEST_F(AvSelectTest, TheScoreFollowsClosenessDirectionAndDistance) {
  struct Case {
    const char* name;
    float dx, dy;
    float score;
  };
  const float g100 = 68 * 0.005952381f, f100 = (12499.997f - 100) * 0.00008000002f;
  const Case cases[] = {
      {"on the focus", 0, 0, 1.2f * 0.8333333f},
      {"close ahead", 100, 0, ((1 - (1 - g100) * (1 - g100)) * 0.2f + f100) * 0.8333333f},
      {"close behind", -100, 0, ((1 - (1 - g100) * (1 - g100)) * 0.2f + g100) * 0.8333333f},
      {"1250 ahead", 1250, 0, 0.9f * 0.8333333f},
      {"1250.01 ahead", 1250.01f, 0, 0},
      {"1250 behind", -1250, 0, 0},
      {"beside", 0, 500, 0},
      {"u = 0.75", 750, 661.4378f, 0.125f * 0.92f * 0.8333333f},
      {"u = 0.5", 500, 866.0254f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(AvSelectScore(c.dx, c.dy, std::hypot(c.dx, c.dy), {1, 0}), c.score, 2e-5f);
  }
}

// Within 0.2 s of a change the automatic target keeps its place against a
// candidate that does not beat it by k = 1 + timer x 0.5; a score of 0
// never wins; evaluations come every other frame.
TEST_F(AvSelectTest, TheAutomaticTargetHoldsItsPlaceRightAfterAChange) {
  AvTestView* a = Near(11, 300, 0);
  AvTestView* b = Near(12, 330, 0);
  Near(13, -1000, 0);  // behind: score 0
  AvSetAutoTargetMode(true);
  EXPECT_EQ(AvGetAutoTarget(), 11u);
  EXPECT_FLOAT_EQ(AvSelectChangeTimer(), 0.2f);
  // b a little better (by less than k = 1.1 at 0.2 s): a stays.
  const float scoreA = AvSelectScore(300, 0, 300, {1, 0});
  b->position.x = focus.x + 290;
  ASSERT_GT(AvSelectScore(290, 0, 290, {1, 0}), scoreA);
  ASSERT_LT(AvSelectScore(290, 0, 290, {1, 0}), scoreA * 1.1f);
  AvSelectStep(0);
  EXPECT_EQ(AvGetAutoTarget(), 11u);
  // Once the timer has run out, b wins; only every other frame is evaluated.
  AvSelectStep(0.25f);
  EXPECT_EQ(AvGetAutoTarget(), 11u);
  AvSelectStep(0.25f);
  EXPECT_EQ(AvGetAutoTarget(), 12u);
  // Far better wins within the timer too.
  a->position.x = focus.x + 20;
  AvSelectStep(0.01f);
  AvSelectStep(0.01f);
  EXPECT_EQ(AvGetAutoTarget(), 11u);
  // With nothing to score, the near choice; off, none.
  a->position.x = b->position.x = focus.x - 150;
  AvSetAutoTargetNear(true);
  EXPECT_EQ(AvGetAutoTarget(), 11u);
  AvSetAutoTargetNear(false);
  AvSetAutoTargetMode(false);
  EXPECT_EQ(AvGetAutoTarget(), 0u);
}

// The near choice: the nearest within 200 units (three dimensions), the
// first of equals.
TEST_F(AvSelectTest, TheNearChoiceTakesTheNearestWithin200Units) {
  struct Case {
    const char* name;
    Vec3 a, b;
    uint32_t expected;
  };
  const Case cases[] = {
      {"199 and 150", {199, 0, 0}, {0, 150, 0}, 12},
      {"200 exactly", {200, 0, 0}, {0, 300, 0}, 11},
      {"201 and above", {201, 0, 0}, {0, 0, -201}, 0},
      {"equals", {0, 120, 0}, {120, 0, 0}, 11},
      {"height counts", {0, 0, -180}, {190, 0, 0}, 11},
  };
  AvTestView* a = Near(11, 0, 0);
  AvTestView* b = Near(12, 0, 0);
  AvSetAutoTargetNear(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a->position = {focus.x + c.a.x, focus.y + c.a.y, focus.z + c.a.z};
    b->position = {focus.x + c.b.x, focus.y + c.b.y, focus.z + c.b.z};
    AvSelectStep(0);
    AvSelectStep(0);
    EXPECT_EQ(AvGetAutoTarget(), c.expected);
  }
}

// The move marker stands on the ground, plays its natural length and
// clears itself; hidden views show none; a missing file shows none.
TEST_F(AvSelectTest, TheMoveMarkerStandsOnTheGroundUntilItEnds) {
  const Vec2 at{Flat().x + 40, Flat().y};
  AvShowMoveMarker(at.x, at.y, 0);
  AvGhost* marker = AvSelectMoveMarker();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->position.z, Ground(at.x, at.y, 0));
  wchar name[FILE_NAME_CHARS];
  ModelGetFileName(marker->model, FILE_NAME_CHARS, name);
  EXPECT_EQ(std::u16string(name), std::u16string(Name(AV_SELECT_MARKER_FILE)));
  // A second replaces the first.
  AvShowMoveMarker(at.x + 10, at.y, 0);
  EXPECT_FALSE(marker->active);
  marker = AvSelectMoveMarker();
  AvTriggerStep(1.01f);  // the marker's sequence lasts 1 s
  EXPECT_FALSE(marker->active);
  EXPECT_EQ(AvSelectMoveMarker(), nullptr);
  AvHideAll();
  AvShowMoveMarker(at.x, at.y, 0);
  EXPECT_EQ(AvSelectMoveMarker(), nullptr);
  AvShowAll();
}

TEST_F(AvSelectTest, AMoveMarkerWithoutItsFileShowsNothing) {
  archive.Remove(AV_SELECT_MARKER_FILE, MDL_STREAM_BLOATED_MODEL);
  AvShowMoveMarker(Flat().x, Flat().y, 0);
  EXPECT_EQ(AvSelectMoveMarker(), nullptr);
  EXPECT_TRUE(log.Has("AvShowMoveMarker: file 9097 makes no model"));
}

// The three ring kinds: their layers, flags and values.
TEST_F(AvSelectTest, EachRingKindHasItsLayers) {
  struct Case {
    uint32_t kind;
    std::vector<uint32_t> flags;
    std::vector<MapOverlayValue> values;
  };
  const Case cases[] = {
      {0, {18}, {{0, 6, 0.7853982f}}},
      {1, {6, 6}, {{0, 3, 0.25f}, {0, 5, 0.33333334f}, {1, 3, 0.25f}, {1, 5, 0.33333334f}, {1, 4, 1.5f}}},
      {2, {2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    HMapOverlay ring = AvSelectCreateRing(c.kind, 0xFF00FF00, 25);
    ASSERT_NE(ring, nullptr);
    const MapOverlay* o = MapOverlayFromHandle(ring);
    EXPECT_EQ(o->radius, 25);
    ASSERT_EQ(o->layers.size(), c.flags.size());
    // Against an overlay of the same layers without values set: the other slots keep their defaults.
    const HandleRec* textures[2] = {o->layers[0].texture, o->layers.back().texture};
    HMapOverlay plain = MapOverlayCreate(uint32_t(c.flags.size()), textures, 25, c.flags.data());
    const MapOverlay* p = MapOverlayFromHandle(plain);
    for (uint32_t l = 0; l < c.flags.size(); ++l) {
      EXPECT_EQ(o->layers[l].flags, c.flags[l]);
      for (uint32_t slot = 0; slot < MAP_OVERLAY_VALUES; ++slot) {
        bool listed = false;
        for (const MapOverlayValue& v : c.values) listed |= v.layer == l && v.index == slot;
        if (!listed) EXPECT_EQ(o->layers[l].values[slot], p->layers[l].values[slot]) << l << "/" << slot;
      }
    }
    for (const MapOverlayValue& v : c.values) EXPECT_EQ(o->layers[v.layer].values[v.index], v.value);
    HandleClose(plain);
    HandleClose(ring);
  }
  // A view shows the ring of its style while hovered or targeted.
  AvTestView* v = Near(11, 100, 0);
  AvHoverSet(11);
  ASSERT_NE(v->ring, nullptr);
  uint32_t colour = 0, kind = 0;
  v->GetRingStyle(false, &colour, &kind);
  const MapOverlay* shown = MapOverlayFromHandle(v->ring);
  EXPECT_EQ(shown->layers.size(), kind == 1 ? 2u : 1u);
  EXPECT_EQ(shown->colour[0], uint8_t(colour >> 16));
  EXPECT_EQ(shown->colour[3], uint8_t(colour >> 24));
  AvHoverSet(0);
  EXPECT_EQ(v->ring, nullptr);
}

}  // namespace
