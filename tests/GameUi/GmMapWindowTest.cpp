// The area map window as the game view's row opens it: the zoom kept in 1 to
// 3.5 whatever the wheel and a right drag do, clicks offered to the layers
// last to first, the game events passed to every layer in order, the drop
// of payload kind 0 on the map, and the arrow's alpha.
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Map/MapApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <algorithm>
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

class GmMapWindowTest : public GmMapKit {
 protected:
  FrId Open() {
    OnMap(kGdMapFixPlain);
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
  GmMapAreaView* v_ = nullptr;
  std::vector<std::string> log_;
};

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

// Where no map is loaded its world rect is empty: a drop of any kind is refused.
TEST_F(GmMapWindowTest, DropOutsideTheMapsWorldRectNotifiesNothing) {
  const FrId w = Open();
  for (uint32_t kind : {0u, 1u}) {
    view().TakeCodes();
    const uint32_t payload = 5;
    input().DragPayload(view().frame(), kind, &payload, sizeof payload, Vec2{2, 2}, Centre(w));
    const std::vector<uint32_t> codes = view().TakeCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), GM_MAP_WINDOW_NOTIFY_DROP), 0) << kind;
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
