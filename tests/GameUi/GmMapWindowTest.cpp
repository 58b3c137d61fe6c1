// The area map window as the game view's row opens it: the zoom kept in 1 to
// 3.5 whatever the wheel and a right drag do, clicks offered to the layers
// last to first, the game events passed to every layer in order, following
// the player (held after a drag, and only near the edge while observing),
// the fixed kind of the embedded map, drops of payload kind 0 inside the
// map's world, the arrow and the callout.
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Map/MapApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/View/GmContextApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A layer that writes what it got into a shared log and takes clicks when told.
struct SpyLayer : GmMapLayer {
  std::string name;
  std::vector<std::string>* log = nullptr;
  uint32_t takes = 0;
};

SpyLayer* Spy(GmMapLayer* l) { return static_cast<SpyLayer*>(l); }

const GmMapLayerOps kSpyOps = {
    [](GmMapLayer* l, uint32_t free) {
      if (free) delete Spy(l);
    },
    nullptr,
    [](GmMapLayer* l, const void*) -> uint32_t {
      Spy(l)->log->push_back("click " + Spy(l)->name);
      return Spy(l)->takes;
    },
    nullptr,
    [](GmMapLayer* l, uint32_t event, const void*) {
      Spy(l)->log->push_back(Spy(l)->name + " " + std::to_string(event - 0x10000000));
    },
    [](GmMapLayer* l) { Spy(l)->log->push_back("zoom " + Spy(l)->name); },
    nullptr,
    nullptr,
};

// The map window's parent in the drop and callout tests: the drop
// notification's world point, copied while it lives.
struct DropHeard {
  uint32_t count = 0;
  Vec2 world{0, 0};
};
DropHeard s_dropHeard;
uint32_t DropParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->code == GM_MAP_WINDOW_NOTIFY_DROP && rec->p1) {
      ++s_dropHeard.count;
      s_dropHeard.world = *reinterpret_cast<const Vec2*>(rec->p1);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

class GmMapWindowTest : public GmMapKit {
 protected:
  // The followed agent (a character view) standing at map point `m` of the current map.
  void Walk(Vec2 m) {
    if (!av->View(kFollowed)) av->DeclareView(kFollowed);
    av->SetFocusAgent(kFollowed);
    const Vec2 w = WorldOf(m);
    av->SetPosition(kFollowed, Vec3{w.x, w.y, 0});
  }
  FrId Open(bool observing = false) {
    OnMap(kGdMapFixPlain, 0, observing);
    const FrId w = view().Open(GM_CHILD_WINDOW_FIRST + 23, GmMapWindowProc);
    FrSetRect(w, Vec2{100, 100}, Vec2{400, 300});
    Frame();
    v_ = GmMapWindowOf(w);
    return w;
  }
  SpyLayer* AddSpy(const char* name, uint32_t takes = 0) {
    auto* s = new SpyLayer;
    s->ops = &kSpyOps;
    s->projection = v_->projection;
    s->name = name;
    s->log = &log_;
    s->takes = takes;
    GmMapWindowAddLayer(v_, s);
    return s;
  }
  static Vec2 Centre(FrId w) {
    Vec2 size{0, 0};
    FrGetGeometry(w, nullptr, &size, nullptr, nullptr);
    const Vec2 at = FrMapPoint(w, Vec2{0, 0}, 0);
    return {at.x + size.x / 2, at.y + size.y / 2};
  }
  static constexpr uint32_t kFollowed = 40;
  GmMapAreaView* v_ = nullptr;
  std::vector<std::string> log_;
};

// With no current map (observing, or between maps) the area map opens over
// no mission instead of looking 877 up: run on the real fatal path.
using GmMapWindowDeathTest = GmMapWindowTest;
TEST_F(GmMapWindowDeathTest, OpensWithoutACurrentMap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [this] {
    XQ_REAL_ASSERTS();
    OnMap(kGdMapFixPlain, 0, true);
    MsCliGetContext()->mapId = MS_CLI_MAP_NONE;
    const FrId w = view().Open(GM_CHILD_WINDOW_FIRST + 23, GmMapWindowProc);
    FrSetRect(w, Vec2{100, 100}, Vec2{400, 300});
    Frame();
    return w != 0 && GmMapWindowOf(w) != nullptr;
  };
  EXPECT_EXIT(std::_Exit(run() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(GmMapWindowTest, WheelAndRightDragKeepTheZoomInItsLimits) {
  const FrId w = Open();
  ASSERT_NE(v_, nullptr);
  struct Row {
    const char* what;
    float start;
    std::vector<int32_t> notches;  // wheel deltas
    float want;
  };
  const Row rows[] = {
      {"one notch adds 0.5", 1, {120}, 1.5f},
      {"one notch back takes 0.5", 2, {-120}, 1.5f},
      {"many notches stop at 3.5", 1, {120, 120, 120, 120, 120, 120, 120}, 3.5f},
      {"many back stop at 1", 3, {-120, -120, -120, -120, -120, -120}, 1},
      {"a half notch", 1, {60}, 1.25f},
      {"out past the top and back one", 3.5f, {240, -120}, 3.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GmMapProjectionSetZoom(v_->projection, r.start);
    for (int32_t d : r.notches) input().Wheel(d, Centre(w));
    EXPECT_NEAR(GmContextMapZoom(), r.want, 1e-4f);
  }
  // A right drag of 0.4 frame heights' halves (60 of 300 pixels) adds 0.1, and stops at 3.5.
  for (const auto& [start, want] : {std::pair{2.0f, 2.1f}, std::pair{3.45f, 3.5f}}) {
    GmMapProjectionSetZoom(v_->projection, start);
    const Vec2 c = Centre(w);
    input().Press(FrButtonRight, c);
    const Vec2 to{c.x, c.y + (FrMapPoint(w, Vec2{0, 1}, 0).y > FrMapPoint(w, Vec2{0, 0}, 0).y ? 60.0f : -60.0f)};
    input().Move(to);
    input().Release(FrButtonRight, to);
    EXPECT_NEAR(GmContextMapZoom(), want, 1e-4f) << start;
  }
}

TEST_F(GmMapWindowTest, ZoomOutlivesTheWindow) {
  FrId w = Open();
  GmMapProjectionSetZoom(v_->projection, 3);
  FrDestroy(w);
  EXPECT_EQ(GmMapWindowOf(w), nullptr);
  w = view().Open(GM_CHILD_WINDOW_FIRST + 23, GmMapWindowProc);
  EXPECT_FLOAT_EQ(GmContextMapZoom(), 3);
  EXPECT_FLOAT_EQ(GmMapWindowOf(w)->projection->ops->zoom(GmMapWindowOf(w)->projection), 3);
}

TEST_F(GmMapWindowTest, ClickOfferedLastToFirstAndATakenClickStartsNoDrag) {
  const FrId w = Open();
  AddSpy("a", 1);
  AddSpy("b", 0);
  input().Press(FrButtonLeft, Centre(w));
  EXPECT_EQ(log_, (std::vector<std::string>{"click b", "click a"}));
  EXPECT_EQ(v_->active, 0u);
  input().Release(FrButtonLeft, Centre(w));

  // No layer takes it: a drag starts and ends with the button.
  Spy(v_->layers.back())->takes = 0;
  Spy(v_->layers[v_->layers.size() - 2])->takes = 0;
  input().Press(FrButtonLeft, Centre(w));
  EXPECT_EQ(v_->active, 1u);
  input().Release(FrButtonLeft, Centre(w));
  EXPECT_EQ(v_->active, 0u);
}

// A left press with Control and Shift on a map of mission flag 2 sends the
// map test request (96) and nothing else; any other press starts a drag
// whose cursor the button's release clears.
TEST_F(GmMapWindowTest, TestRequestNeedsBothModifiersAndFlag2AndReleaseClearsTheCursor) {
  const FrId w = Open();
  struct Row {
    const char* what;
    uint32_t modifiers;  // 2 Control, 4 Shift
    bool flag2;
    bool request;
  };
  const Row rows[] = {
      {"both modifiers with flag 2", 6, true, true},
      {"both modifiers and Alt with flag 2", 7, true, true},
      {"Control only", 2, true, false},
      {"Shift only", 4, true, false},
      {"both modifiers without flag 2", 6, false, false},
      {"no modifier", 0, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MsCliContext* ms = MsCliGetContext();
    ms->instanceFlags = r.flag2 ? (ms->instanceFlags | MS_CLI_FLAG_PATH_1) : (ms->instanceFlags & ~MS_CLI_FLAG_PATH_1);
    SentIds();
    input().MouseModifiers(r.modifiers);
    input().Press(FrButtonLeft, Centre(w));
    const std::vector<uint32_t> sent = SentIds();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 96u), r.request ? 1 : 0);
    EXPECT_EQ(v_->active, r.request ? 0u : 1u) << "a request starts no drag";
    EXPECT_EQ(FrFromIdOrNull(w)->cursor.cursor != nullptr, !r.request) << "the drag's cursor";
    input().Release(FrButtonLeft, Centre(w));
    EXPECT_EQ(v_->active, 0u);
    EXPECT_EQ(FrFromIdOrNull(w)->cursor.cursor, nullptr) << "cleared on release";
  }
  input().MouseModifiers(0);
}

TEST_F(GmMapWindowTest, LeftDragMovesTheCentreWithTheCursor) {
  const FrId w = Open();
  // A view smaller than the bounds so that the centre can move.
  GmMapProjectionSetZoom(v_->projection, 3.5f);
  const Vec2 before = v_->projection->spring.current;
  const Vec2 c = Centre(w);
  input().Press(FrButtonLeft, c);
  ASSERT_EQ(v_->active, 1u);
  input().Move(Vec2{c.x - 10, c.y});
  input().Move(Vec2{c.x - 20, c.y});
  input().Release(FrButtonLeft, Vec2{c.x - 20, c.y});
  const Vec2 after = v_->projection->spring.current;
  // The picture follows the cursor left, so the centre moves right.
  EXPECT_GT(after.x, before.x);
  EXPECT_FLOAT_EQ(after.y, before.y);
}

TEST_F(GmMapWindowTest, EveryListenedEventReachesEveryLayerInOrder) {
  const FrId w = Open();
  AddSpy("a");
  AddSpy("b");
  for (uint32_t e : {0x1000008Eu, 0x1000009Fu, 0x1000014Bu}) {
    log_.clear();
    FrSendMsg(w, e, 0, 0);
    const std::string n = std::to_string(e - 0x10000000);
    EXPECT_EQ(log_, (std::vector<std::string>{"a " + n, "b " + n})) << std::hex << e;
  }
}

// The query answers only for payload kind 0 and only inside the map's world;
// the drop that follows tells the parent the world point under the cursor.
TEST_F(GmMapWindowTest, DropsOfKindZeroInsideTheWorldReachTheParent) {
  MapWorld();
  OnMap(kGdMapFixPlain);
  Walk({200, 350});  // the view clamps to x 200..800 at zoom 1: the left half lies west of the map
  const FrId parent = FrCreate(view().frame(), 0, 99, DropParentProc, 0, nullptr);
  FrSetRect(parent, Vec2{50, 50}, Vec2{600, 500});
  const FrId w = FrCreate(parent, 0, 6, GmMapWindowProc, 0, nullptr);
  FrSetRect(w, Vec2{50, 50}, Vec2{400, 300});
  Frame();
  v_ = GmMapWindowOf(w);
  ASSERT_NE(v_, nullptr);
  GmMapProjectionSetZoom(v_->projection, 1);
  ASSERT_NEAR(v_->projection->spring.current.x, 200, 1e-3f);
  Vec2 at{0, 0}, size{0, 0};
  at = FrMapPoint(w, Vec2{0, 0}, 0);
  FrGetGeometry(w, nullptr, &size, nullptr, nullptr);
  struct Row {
    const char* what;
    uint32_t kind;
    float frameX;  // -1..1 across the window
    bool heard;
  };
  const Row rows[] = {
      {"kind 0 inside the world", 0, 0.75f, true},
      {"kind 0 west of the world", 0, -0.5f, false},
      {"kind 5 inside the world", 5, 0.75f, false},
      {"kind 1 west of the world", 1, -0.5f, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    s_dropHeard = {};
    const uint32_t payload = 5;
    const Vec2 to{at.x + (r.frameX + 1) / 2 * size.x, at.y + size.y / 2};
    input().DragPayload(view().frame(), r.kind, &payload, sizeof payload, Vec2{2, 2}, to);
    ASSERT_EQ(s_dropHeard.count, r.heard ? 1u : 0u);
    if (!r.heard) continue;
    const Vec2 want = GmMapProjectionMapToWorld(v_->projection, GmMapProjectionScreenToMap(v_->projection, {r.frameX, 0}));
    EXPECT_NEAR(s_dropHeard.world.x, want.x, 1);
    EXPECT_NEAR(s_dropHeard.world.y, want.y, 1);
    EXPECT_GT(s_dropHeard.world.x, 0);
  }
  FrDestroy(parent);
}

// A walking player is followed; a left drag holds the view until a second
// after the player's last step during it; standing still, the view stays
// where it was dragged.
TEST_F(GmMapWindowTest, FollowsTheWalkingPlayerAndHoldsASecondAfterADrag) {
  MapWorld();
  OnMap(kGdMapFixPlain);
  Walk({400, 300});
  const FrId w = Open();
  GmMapProjectionSetZoom(v_->projection, 2);  // 200 x 150 map pixels in view
  GmMapProjection* p = v_->projection;
  const auto target = [p] { return p->spring.target; };
  ASSERT_NEAR(target().x, 400, 1e-3f);

  Walk({450, 300});
  GmMapWindowStep(v_, 0.1f);
  EXPECT_NEAR(target().x, 450, 1e-3f) << "followed";

  input().Press(FrButtonLeft, Centre(w));
  ASSERT_EQ(v_->active, 1u);
  Walk({460, 300});
  GmMapWindowStep(v_, 0.1f);
  EXPECT_NEAR(target().x, 450, 1e-3f) << "not during the drag";
  input().Release(FrButtonLeft, Centre(w));
  EXPECT_FLOAT_EQ(v_->followHold, 1);
  struct Step {
    float x, dt, want;
  };
  const Step steps[] = {{470, 0.5f, 450}, {480, 0.4f, 450}, {490, 0.2f, 490}};
  for (const Step& s : steps) {
    Walk({s.x, 300});
    GmMapWindowStep(v_, s.dt);
    EXPECT_NEAR(target().x, s.want, 1e-3f) << "player at " << s.x;
  }

  // A drag that pans (40 of 400 frame pixels at zoom 2: 20 map pixels); the
  // player stands still: the view stays.
  const Vec2 before = p->spring.current;
  const Vec2 c = Centre(w);
  input().Press(FrButtonLeft, c);
  input().Move(Vec2{c.x - 40, c.y});
  input().Release(FrButtonLeft, Vec2{c.x - 40, c.y});
  const Vec2 panned = target();
  EXPECT_NEAR(panned.x, before.x + 20, 0.01f);
  for (int i = 0; i < 30; ++i) GmMapWindowStep(v_, 0.1f);
  EXPECT_NEAR(target().x, panned.x, 1e-3f);
}

// While observing, the view moves only when the followed point comes within
// an eighth of the smaller visible side of the edge, and not within six
// seconds of a drag.
TEST_F(GmMapWindowTest, ObservingRecentresOnlyNearTheEdgeAndNotSoonAfterADrag) {
  MapWorld();
  OnMap(kGdMapFixPlain, 0, true);
  Walk({500, 500});
  const FrId w = Open(true);
  ASSERT_EQ(v_->projection->missionArea.right, 1000) << "the map's own pixels while observing";
  GmMapProjectionSetZoom(v_->projection, 2);  // 200 x 150 in view: the margin is 150 / 8 = 18.75
  GmMapProjection* p = v_->projection;
  ASSERT_NEAR(p->spring.current.x, 500, 1e-3f);
  struct Step {
    const char* what;
    float x, dt, want;
  };
  const Step steps[] = {
      {"well inside", 560, 0.1f, 500},
      {"18.75 + 0.5 from the edge", 580.75f, 0, 500},
      {"within the margin", 582, 0, 582},
  };
  for (const Step& s : steps) {
    Walk({s.x, 500});
    GmMapWindowStep(v_, s.dt);
    EXPECT_NEAR(p->spring.target.x, s.want, 1e-3f) << s.what;
  }
  p->ops->setCentre(p, p->spring.target, true);

  input().Press(FrButtonLeft, Centre(w));
  GmMapWindowStep(v_, 0.1f);
  input().Release(FrButtonLeft, Centre(w));
  EXPECT_FLOAT_EQ(v_->followHold, 6);
  Walk({800, 500});
  GmMapWindowStep(v_, 5.9f);
  EXPECT_NEAR(p->spring.target.x, 582, 1e-3f) << "5.9 s after the drag";
  GmMapWindowStep(v_, 0.2f);
  EXPECT_NEAR(p->spring.target.x, 800, 1e-3f) << "6.1 s after the drag";
}

// The embedded map (style 4864) draws at zoom 1 whatever the game's map zoom,
// and always shows its area's centre: neither the player nor a drag moves it.
TEST_F(GmMapWindowTest, TheFixedKindStaysOnItsAreaAtZoomOne) {
  MapWorld();
  OnMap(kGdMapFixPlain);
  Walk({300, 250});
  GmContextMapZoom() = 3;
  const FrId parent = FrCreate(view().frame(), 0, 99, DropParentProc, 0, nullptr);
  FrSetRect(parent, Vec2{50, 50}, Vec2{600, 500});
  const FrId w = FrCreate(parent, 4864, 6, GmMapWindowProc, 0, nullptr);
  FrSetRect(w, Vec2{100, 100}, Vec2{200, 150});
  Frame();
  v_ = GmMapWindowOf(w);
  ASSERT_NE(v_, nullptr);
  GmMapProjection* p = v_->projection;
  ASSERT_EQ(p->ops, &GmMapProjectionFixed);
  EXPECT_EQ(p->ops->zoom(p), 1);
  const Vec2 middle{400, 300};  // the area (300, 200, 500, 400)
  const auto expectMiddle = [&](const char* what) {
    EXPECT_NEAR(p->spring.current.x, middle.x, 1e-3f) << what;
    EXPECT_NEAR(p->spring.current.y, middle.y, 1e-3f) << what;
  };
  expectMiddle("at creation");
  Walk({450, 350});
  GmMapWindowStep(v_, 1);
  expectMiddle("the player walked");
  const Vec2 c = Centre(w);
  input().Press(FrButtonLeft, c);
  input().Move(Vec2{c.x - 50, c.y + 30});
  input().Release(FrButtonLeft, Vec2{c.x - 50, c.y + 30});
  GmMapWindowStep(v_, 1);
  expectMiddle("after a drag");
  input().Wheel(240, c);
  EXPECT_EQ(p->ops->zoom(p), 1);
  FrDestroy(parent);
}

// The arrow: the quad and texture span as built, its picture by the
// observing flag, placed at the followed point (the camera's target while
// observing), turned along the camera's horizontal view and scaled 1/zoom.
TEST_F(GmMapWindowTest, ArrowPointsAlongTheCameraAtTheFollowedPoint) {
  MapWorld();
  GmCamera* cam = GmCamGet();
  struct Row {
    const char* what;
    bool observing;
    Vec3 eye, target;
    float zoom;
    uint32_t file;
  };
  const Row rows[] = {
      {"playing, looking north", false, {0, 0, 10}, {0, 100, 0}, 1, GM_MAP_ARROW_FILE},
      {"playing, looking east at zoom 2", false, {0, 0, 10}, {100, 0, 0}, 2, GM_MAP_ARROW_FILE},
      {"observing, looking south-west", true, {48000, 48000, 10}, {47900, 47900, 0}, 3.5f, GM_MAP_ARROW_FILE_MISSION},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    cam->state.eye.current = r.eye;
    cam->state.target.current = r.target;
    OnMap(kGdMapFixPlain, 0, r.observing);
    Walk({420, 320});
    const FrId w = Open(r.observing);
    GmMapProjectionSetZoom(v_->projection, r.zoom);
    GmMapWindowStep(v_, 0.016f);
    EXPECT_EQ(v_->arrowFile, r.file);
    const Vec2 point = r.observing ? GmMapWorldToMap(v_->projection->missionArea, {r.target.x, r.target.y})
                                   : v_->projection->lastPoint;
    const float dx = r.target.x - r.eye.x, dy = r.target.y - r.eye.y, len = std::sqrt(dx * dx + dy * dy);
    CIGrModel* arrow = GrModelFromHandle(v_->arrow);
    const GrMatrix* m = GrModelGetTransform(arrow, 0);
    EXPECT_NEAR(m->m[0][3], point.x, 1e-2f);
    EXPECT_NEAR(m->m[1][3], -point.y, 1e-2f);
    // The quad's +y (its tip) along the heading, 1/zoom long.
    EXPECT_NEAR(m->m[0][1], dx / len / r.zoom, 1e-4f);
    EXPECT_NEAR(m->m[1][1], dy / len / r.zoom, 1e-4f);
    const auto* geoset = static_cast<CIGrGeoset*>(GrModelGetPartGeometry(arrow, 0));
    const CIGrGeosetData* d = geoset->data;
    ASSERT_EQ(d->vertexCount, 4u);
    float lo[4] = {1e9f, 1e9f, 1e9f, 1e9f}, hi[4] = {-1e9f, -1e9f, -1e9f, -1e9f};
    for (uint32_t i = 0; i < 4; ++i) {
      float xyzuv[5];
      std::memcpy(xyzuv, d->vertices.Data() + size_t(i) * d->vertexSize, sizeof xyzuv);
      const float got[4] = {xyzuv[0], xyzuv[1], xyzuv[3], xyzuv[4]};
      for (int k = 0; k < 4; ++k) lo[k] = std::min(lo[k], got[k]), hi[k] = std::max(hi[k], got[k]);
    }
    const GmMapArrowQuad& q = GM_MAP_ARROW_QUAD;
    EXPECT_EQ(std::vector<float>(lo, lo + 4), (std::vector<float>{-16, -11.5f, 0.015625f, 0.015625f}));
    EXPECT_EQ(std::vector<float>(hi, hi + 4), (std::vector<float>{16, 20.5f, 0.984375f, 0.984375f}));
    EXPECT_EQ(q.y1 - q.y0, 32);
    FrDestroy(w);
  }
}

// The arrow is drawn over a map with an area and not at all when the
// mission area is empty.
TEST_F(GmMapWindowTest, ArrowDrawnOnlyWithAMissionArea) {
  MapWorld();
  OnMap(kGdMapFixPlain);
  Walk({420, 320});
  const FrId w = Open();
  ASSERT_NE(v_, nullptr);
  const uint32_t arrow = GrModelFromHandle(v_->arrow)->parts[0].modelId;
  struct Row {
    const char* what;
    bool empty;
    size_t draws;
  };
  const GmMapRectI area = v_->projection->missionArea;
  ASSERT_FALSE(GmMapRectEmpty(area));
  const Row rows[] = {{"with its area", false, 1}, {"an empty area", true, 0}, {"its area again", false, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The empty area's corner at the player's map point, in sight, where
    // an arrow drawn regardless would stand.
    const Vec2 at = v_->projection->lastPoint;
    const GmMapRectI corner{int32_t(at.x), int32_t(at.y), int32_t(at.x), int32_t(at.y)};
    v_->projection->missionArea = r.empty ? corner : area;
    Frame();
    capture->Clear();
    Frame();
    size_t draws = 0;
    for (const GrTypedRecord& rec : capture->Records())
      draws += rec.type == GR_CMD_DRAW_GEOSET_PART && rec.fields[0] == arrow;
    EXPECT_EQ(draws, r.draws);
  }
  FrDestroy(w);
}

// Worked for the frame rect (0, 0, 200, 100) moved in to (5, 3, 196, 96),
// y up: each side the anchor lies past gets one triangle to that edge's ends.
TEST(GmMapCalloutTest, TrianglesJoinTheAnchorToTheFacingEdges) {
  const FrRect frame{0, 0, 200, 100};
  using Tri = std::vector<float>;  // anchor, then the two ends: x, y each
  struct Row {
    const char* what;
    Vec2 anchor;
    std::vector<Tri> want;
  };
  const Row rows[] = {
      {"above", {100, 150}, {{100, 150, 5, 96, 196, 96}}},
      {"below", {100, -40}, {{100, -40, 5, 3, 196, 3}}},
      {"left", {-30, 50}, {{-30, 50, 5, 3, 5, 96}}},
      {"right", {260, 50}, {{260, 50, 196, 3, 196, 96}}},
      {"above and right", {260, 150}, {{260, 150, 5, 96, 196, 96}, {260, 150, 196, 3, 196, 96}}},
      {"below and left", {-30, -40}, {{-30, -40, 5, 3, 196, 3}, {-30, -40, 5, 3, 5, 96}}},
      {"inside", {100, 50}, {}},
      {"in the band the inset leaves", {2, 50}, {{2, 50, 5, 3, 5, 96}}},
  };
  for (const Row& r : rows) {
    const GmMapCallout c = GmMapCalloutTriangles(r.anchor, frame);
    std::vector<Tri> got;
    for (uint32_t t = 0; t < c.count; ++t) {
      Tri tri;
      for (const Vec2& p : c.triangles[t]) tri.push_back(p.x), tri.push_back(p.y);
      got.push_back(tri);
    }
    EXPECT_EQ(got, r.want) << r.what;
  }
}

TEST(GmMapArrowTest, AlphaIsTheOpacityTimesTheFadeWithTheFractionDropped) {
  struct Row {
    float opacity, fade;
    uint32_t alpha;
  };
  const Row rows[] = {{1, 1, 255}, {0.5f, 1, 127}, {1, 0.5f, 127}, {0.5f, 0.5f, 63}, {0, 1, 0}, {1, 0.999f, 254}};
  for (const Row& r : rows) {
    const uint32_t c = GmMapArrowColour(r.opacity, r.fade);
    EXPECT_EQ(c >> 24, r.alpha) << r.opacity << " x " << r.fade;
    EXPECT_EQ(c & 0xFFFFFFu, 0xFFFFFFu);
  }
}

}  // namespace
