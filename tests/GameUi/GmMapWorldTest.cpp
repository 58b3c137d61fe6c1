// The world map control over the fixture continents: how it opens (mode,
// zoom, cursor), which locations get tags for the visible rect, the
// gestures that pan and zoom out, and the travel a double click asks for.
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Map/GmMapTagApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Map/GmMapWorldApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the world map control inside a live frame tree and checks its mode, zoom, child frames
// and the travel events it sends. Tests put the player's map, unlocks and position in place first,
// then Open creates, sizes and shows the control and runs one frame, so what they read is the
// state after an update. They then feed input or move the viewport, step time with Frame, and read
// the control's fields or find its children by id. A loop that opens a control per row destroys it
// and zeroes frame_ before the next row; TearDown destroys one still open.
class GmMapWorldTest : public GmMapKit {
 protected:
  void SetUp() override {
    GmMapKit::SetUp();
    XqInstallThrowingAssertHook();
    events.Start();
  }
  // A nonzero frame_ means the test left its control open, so a row that destroys its own must
  // also zero the field or the frame would be destroyed twice. The control goes before the base
  // teardown because its parent is the kit's view frame.
  void TearDown() override {
    if (frame_) FrDestroy(frame_);
    GmMapKit::TearDown();
  }
  // The control as the game view opens it, laid out at `size`.
  GmMapWorldCtl* Open(uint32_t region, Vec2 size = Vec2{800, 600}) {
    frame_ = FrCreate(view().frame(), 160, int32_t(GM_CHILD_WORLD_MAP), GmMapWorldProc, region, nullptr);
    FrSetRect(frame_, Vec2{0, 0}, size);
    FrShow(frame_, 1);
    FrSendMsg(frame_, GM_MAP_WORLD_MSG_SHOWN, 1, 0);
    Frame();
    return GmMapWorldCtlOf(frame_);
  }
  // The player's own agent standing at map point `m` of map `map`.
  void PlayerAt(uint32_t map, Vec2 m) {
    MapWorld();
    OnMap(map);
    OwnCharacter(0);
    av->DeclareView(kGmMapKitAgent);
    // The caller gives a point in map coordinates while an agent stands in world coordinates, so
    // the map's own mission area converts it.
    const GmMapRectI area = GmMapMissionArea(map);
    const Vec2 world = GmMapMapToWorld(area, m);
    av->SetPosition(kGmMapKitAgent, Vec3{world.x, world.y, 0});
  }
  FrId frame_ = 0;
};

TEST_F(GmMapWorldTest, OpensInDetailOrOverviewByContinentAndPlayerPoint) {
  struct Row {
    const char* name;
    uint32_t region;
    bool playerKnown;
    uint32_t mode;
    float zoom;
  };
  // The row with a known point comes last because nothing in the loop removes the agent that
  // PlayerAt places; a row after it could no longer count on having no point.
  const Row rows[] = {
      {"small continent, no point: detail", kGdWorldDemo, false, GM_MAP_WORLD_DETAIL, 1},
      {"big continent, no point: overview", kGdWorldBig, false, GM_MAP_WORLD_OVERVIEW, 0},
      {"big continent, the player's point: detail", kGdWorldBig, true, GM_MAP_WORLD_DETAIL, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.playerKnown) PlayerAt(kGdMapFixElsewhere, Vec2{700, 700});
    else OnMap(kGdMapFixPlain);
    GmMapWorldCtl* w = Open(r.region);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mode, r.mode);
    EXPECT_EQ(w->viewport.zoom, r.zoom);
    // bigWorld follows the continent and not the mode: the last two rows both expect 1 though one
    // opens in the overview and the other in detail.
    EXPECT_EQ(w->bigWorld, r.region == kGdWorldBig ? 1u : 0u);
    EXPECT_NE(FrGetChild(frame_, GM_MAP_WORLD_CHILD_CLOSE), 0u);
    EXPECT_NE(FrGetChild(frame_, GM_MAP_WORLD_CHILD_TITLE), 0u);
    EXPECT_NE(FrGetChild(frame_, GM_MAP_WORLD_CHILD_ARROW), 0u);
    FrDestroy(frame_);
    frame_ = 0;
    Frame();
  }
}

// The title names the player's map; observing, or on a map the server
// started without naming it, it names none (and, with no current area, no arrow shows).
TEST_F(GmMapWorldTest, TheTitleNamesTheMapWhenThereIsOne) {
  // The expected title in the form GmTextSpy prints: code 688 carries the map's title text as its
  // argument, while the rows without a name expect 689 with no argument.
  const std::string named = "688{10:" + std::to_string(GmMapMissionOf(kGdMapFixPlain).titleText()) + "{}}+698{}";
  struct Row {
    const char* name;
    bool named, observing;
    std::string title;
    bool arrow;
  };
  // The observing row last: the server's record sets that flag for the session.
  const Row rows[] = {
      {"no map named yet", false, false, "689{}+698{}", false},
      {"the player's map", true, false, named, true},
      {"observing", true, true, "689{}+698{}", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The first row makes no OnMap call at all, so it has to run before any row that names a map.
    if (r.named) OnMap(kGdMapFixPlain, 0, r.observing);
    Open(kGdWorldDemo);
    Array<wchar> title;
    // The title child fills the array through the pointer passed as the message's last argument,
    // so the array must outlive the call.
    FrSendMsg(FrGetChild(frame_, GM_MAP_WORLD_CHILD_TITLE), 70, 0, reinterpret_cast<uintptr_t>(&title));
    EXPECT_EQ(title.Count() > 1 ? GmTextSpy(title.Data()) : "", r.title);
    EXPECT_EQ(FrIsVisible(FrGetChild(frame_, GM_MAP_WORLD_CHILD_ARROW)) != 0, r.arrow);
    FrDestroy(frame_);
    frame_ = 0;
    Frame();
  }
}

TEST_F(GmMapWorldTest, TagsForTheLocationsInTheWidenedView) {
  OnMap(kGdMapFixPlain);
  Unlock({kGdDemoLocations[0], kGdDemoLocations[1], kGdDemoLocations[2], kGdDemoLocations[3], kGdDemoLocations[4],
          kGdDemoLocations[5]});
  GmMapWorldCtl* w = Open(kGdWorldDemo, Vec2{300, 200});
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->mode, GM_MAP_WORLD_DETAIL);
  // Lists the locations that have a tag frame, found by the tag base id plus the map number. Both
  // this and expected() walk kGdDemoLocations in the same order, so equal sets give equal strings.
  const auto tagged = [&] {
    std::string s;
    for (uint32_t m : kGdDemoLocations)
      if (FrGetChild(frame_, GM_MAP_WORLD_CHILD_TAG + int32_t(m))) s += std::to_string(m) + " ";
    return s;
  };
  const auto expected = [&] {
    const GmMapRectF r = GmMapViewportVisibleRect(&w->viewport);
    // Map units per frame pixel, which turns the pixel margins of 200 at the sides and 100 above
    // and below into map units. A visible rect 600 wide in a 300 pixel frame gives 2, so tags
    // reach 400 map units past each side.
    const float scale = (r.right - r.left) / w->size.x;
    std::string s;
    for (uint32_t m : kGdDemoLocations) {
      const Vec2 p = GmMapWorldLocationPoint(m);
      if (!GmMapWorldWantsTag(m, kGdWorldDemo, true, false)) continue;
      if (p.x >= r.left - 200 * scale && p.x <= r.right + 200 * scale && p.y >= r.top - 100 * scale &&
          p.y <= r.bottom + 100 * scale)
        s += std::to_string(m) + " ";
    }
    return s;
  };
  EXPECT_EQ(tagged(), expected());
  // Without this the comparison above would also pass with both lists empty.
  EXPECT_NE(tagged(), "") << "the view starts on the content's centre, near the locations";
  // Tags sit centred on their points.
  for (uint32_t m : kGdDemoLocations) {
    const FrId tag = FrGetChild(frame_, GM_MAP_WORLD_CHILD_TAG + int32_t(m));
    if (!tag) continue;
    Vec2 pos{0, 0}, size{0, 0};
    FrGetGeometry(tag, &pos, &size, nullptr, nullptr);
    const Vec2 at = GmMapWorldMapToFrame(w, GmMapWorldLocationPoint(m));
    EXPECT_NEAR(pos.x + size.x / 2, at.x, 1.0f) << m;
    EXPECT_NEAR(pos.y + size.y / 2, at.y, 1.0f) << m;
  }
  // Panning far to one side changes which locations are tagged, by the same rule.
  GmMapViewportSetTarget(&w->viewport, Vec2{1900, 100}, true);
  // Tags are brought up to date by a frame, not by setting the target. expected() reads the
  // viewport again, so both sides describe the moved view.
  Frame();
  EXPECT_EQ(tagged(), expected());
}

TEST_F(GmMapWorldTest, TravelByKindOfLocation) {
  struct Row {
    const char* name;
    uint32_t map;
    uint32_t sent;
    uint32_t travelMap;
  };
  // The result tells what was sent: 2 for a district move, 1 for a guild hall request, 0 for
  // nothing. The redirect row expects its target in the event, not the map that was asked for.
  const Row rows[] = {
      {"a plain location moves there", kGdMapFixPlain, 2, kGdMapFixPlain},
      {"a redirect moves to its target", kGdMapFixRedirect, 2, kGdMapFixPlain},
      {"a port sends nothing", kGdMapFixPort, 0, 0},
      {"a guild hall asks for the hall", kGdMapOfKind[4], 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Empties the events of the row before, so the counts below belong to this row alone.
    events.Take();
    EXPECT_EQ(GmMapWorldTravel(0, r.map, 1, 2, 3), r.sent);
    const auto moves = events.Of<GameEvtUiDistrictMove>();
    const auto halls = events.Of<GameEvtGmTravelGuildHall>();
    EXPECT_EQ(moves.size(), r.sent == 2 ? 1u : 0u);
    EXPECT_EQ(halls.size(), r.sent == 1 ? 1u : 0u);
    // The size is tested again because a failed EXPECT above does not stop the test, and moves[0]
    // would then read past an empty list.
    if (r.sent == 2 && moves.size() == 1) {
      const auto* rec = moves[0]->RecordAs<GameEvtUiDistrictMove>();
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(rec->map, r.travelMap);
      // Territory, language and district were passed as 1, 2 and 3, all different, so two swapped
      // arguments would show here.
      EXPECT_EQ(rec->territory, 1);
      EXPECT_EQ(rec->language, 2);
      EXPECT_EQ(rec->district, 3);
    }
  }
}

TEST_F(GmMapWorldTest, LeftPressZoomsOutUnlessItBecomesADrag) {
  struct Row {
    const char* name;
    float move;
    uint32_t mode;
  };
  const Row rows[] = {
      {"a 2-pixel move still zooms out", 2, GM_MAP_WORLD_ZOOM_OUT},
      {"a 3-pixel move pans", 3, GM_MAP_WORLD_DRAGGING},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PlayerAt(kGdMapFixElsewhere, Vec2{700, 700});
    GmMapWorldCtl* w = Open(kGdWorldBig);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->mode, GM_MAP_WORLD_DETAIL);
    const FrRect rect = GmInputDriver::RootRect(frame_);
    const Vec2 start{rect.x0 + 400, rect.y0 + 300};
    const Vec2 before = w->viewport.spring.current;
    input().Press(0, start);
    input().Move(Vec2{start.x + r.move, start.y});
    // The button stays down for these 300 ms, so the zoom out has to start from the held press,
    // without waiting for the release.
    for (int i = 0; i < 3; ++i) Frame(100);
    EXPECT_EQ(w->mode, r.mode);
    if (r.mode == GM_MAP_WORLD_DRAGGING) {
      input().Move(Vec2{start.x + 50, start.y});
      // Dragging right carries the picture right, so the map point at the view's centre moves left
      // and its x falls.
      EXPECT_LT(w->viewport.spring.current.x, before.x) << "the picture follows the cursor";
    }
    input().Release(0, Vec2{start.x + 50, start.y});
    if (r.mode == GM_MAP_WORLD_DRAGGING) EXPECT_EQ(w->mode, GM_MAP_WORLD_DETAIL);
    FrDestroy(frame_);
    frame_ = 0;
    Frame();
  }
}

TEST_F(GmMapWorldTest, MiddleDragPansASmallContinentTheRightButtonNothing) {
  struct Row {
    const char* name;
    uint32_t button;
    bool pans;
  };
  // Both rows make the same moves and differ in the button alone, so any difference in panning
  // comes from the button.
  const Row rows[] = {{"the middle button drags", FrButtonMiddle, true}, {"the right button does nothing", FrButtonRight, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OnMap(kGdMapFixPlain);
    GmMapWorldCtl* w = Open(kGdWorldDemo, Vec2{400, 300});
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->bigWorld, 0u);
    const FrRect rect = GmInputDriver::RootRect(frame_);
    const Vec2 start{rect.x0 + 200, rect.y0 + 150};
    const float before = w->viewport.spring.current.x;
    input().Press(r.button, start);
    for (int i = 1; i <= 4; ++i) input().Move(Vec2{start.x + 20.0f * float(i), start.y});
    EXPECT_EQ(w->mode, r.pans ? GM_MAP_WORLD_DRAGGING : GM_MAP_WORLD_DETAIL);
    // The margin of one unit keeps tiny shifts from counting as a pan; the cursor itself travels
    // 80 pixels.
    EXPECT_EQ(w->viewport.spring.current.x < before - 1, r.pans) << "the picture follows the cursor";
    input().Release(r.button, Vec2{start.x + 80, start.y});
    // These 400 ms outlast the 0.2 s after which a left press on the big continent zooms out, so a
    // zoom started by mistake would show in the mode.
    for (int i = 0; i < 4; ++i) Frame(100);
    EXPECT_EQ(w->mode, GM_MAP_WORLD_DETAIL) << "never zooms out";
    FrDestroy(frame_);
    frame_ = 0;
    Frame();
  }
}
TEST_F(GmMapWorldTest, ModeLooksAlongTheTransitions) {
  struct Row {
    uint32_t mode;
    float progress;
    uint32_t fadeStep;
    float zoom;
    uint32_t overview, enabled;
  };
  // Zooming out uses the smoothstep of 1 - progress, so the two directions share values: s08 is
  // the zoom at 0.8 going in and at 0.2 going out.
  const float s02 = GmMapSmoothstep(0.2f), s08 = GmMapSmoothstep(0.8f);
  const Row rows[] = {
      {GM_MAP_WORLD_DETAIL, 1, 0, 1, 0, 1},
      {GM_MAP_WORLD_OVERVIEW, 1, 2, 0, 1, 1},
      {GM_MAP_WORLD_DRAGGING, 1, 0, -1, 0, 0},
      {GM_MAP_WORLD_CONSTRUCTED, 1, 3, -1, 0, 1},
      // Zooming in: overview look while fadeStep is 2 (below 0.4).
      {GM_MAP_WORLD_ZOOM_IN, 0.2f, 2, s02, 1, 0},
      {GM_MAP_WORLD_ZOOM_IN, 0.4f, 1, GmMapSmoothstep(0.4f), 0, 0},
      {GM_MAP_WORLD_ZOOM_IN, 0.8f, 0, s08, 0, 0},
      // Zooming out: overview look once fadeStep is 1 or 2 (from 0.2).
      {GM_MAP_WORLD_ZOOM_OUT, 0.1f, 0, GmMapSmoothstep(0.9f), 0, 0},
      {GM_MAP_WORLD_ZOOM_OUT, 0.2f, 1, s08, 1, 0},
      {GM_MAP_WORLD_ZOOM_OUT, 0.6f, 2, GmMapSmoothstep(0.4f), 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.mode) + " at " + std::to_string(r.progress));
    // fadeStep is passed in, not worked out from the progress, and its meaning depends on
    // direction: step 1 gives the detail look while zooming in but the overview look while zooming
    // out.
    const GmMapWorldModeLook look = GmMapWorldModeOf(r.mode, r.progress, r.fadeStep);
    EXPECT_FLOAT_EQ(look.zoom, r.zoom);
    EXPECT_EQ(look.overview, r.overview);
    EXPECT_EQ(look.enabled, r.enabled);
  }
}

TEST_F(GmMapWorldTest, ZoomsOutToTheOverviewAndBackIn) {
  PlayerAt(kGdMapFixElsewhere, Vec2{700, 700});
  GmMapWorldCtl* w = Open(kGdWorldBig);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->mode, GM_MAP_WORLD_DETAIL);
  const FrRect rect = GmInputDriver::RootRect(frame_);
  const Vec2 at{rect.x0 + 400, rect.y0 + 300};
  input().Press(FrButtonLeft, at);
  input().Release(FrButtonLeft, at);
  Frame(100);
  Frame(100);
  // Two frames of 100 ms only reach 200 ms; this one carries the time past the 0.2 s wait to 217
  // ms.
  Frame(17);
  ASSERT_EQ(w->mode, GM_MAP_WORLD_ZOOM_OUT) << "0.2 s after the press";
  // Stepped at 1/60 s the zoom follows smoothstep(1 - progress) down to the overview.
  float last = 2;
  // The limit of 40 frames, 680 ms in all, ends the loop if the transition never finishes; the
  // mode check after it then fails.
  for (int i = 0; i < 40 && w->mode == GM_MAP_WORLD_ZOOM_OUT; ++i) {
    Frame(17);
    EXPECT_LE(w->viewport.zoom, last);
    last = w->viewport.zoom;
  }
  EXPECT_EQ(w->mode, GM_MAP_WORLD_OVERVIEW);
  EXPECT_EQ(w->viewport.zoom, 0);
  EXPECT_EQ(w->fadeStep, 2u);
  // A click in the overview zooms in on the clicked point.
  input().Press(FrButtonLeft, at);
  // Unlike the zoom out, the zoom in starts on the press itself, before any frame has run.
  EXPECT_EQ(w->mode, GM_MAP_WORLD_ZOOM_IN);
  input().Release(FrButtonLeft, at);
  for (int i = 0; i < 40 && w->mode == GM_MAP_WORLD_ZOOM_IN; ++i) Frame(17);
  EXPECT_EQ(w->mode, GM_MAP_WORLD_DETAIL);
  EXPECT_EQ(w->viewport.zoom, 1);
  EXPECT_EQ(w->fadeStep, 0u);
}
TEST_F(GmMapWorldTest, TagsReachTwoHundredPixelsBeyondTheSides) {
  const uint32_t heron = kGdDemoLocations[1];  // its point (480, 360)
  OnMap(kGdMapFixPlain);
  Unlock({heron});
  GmMapWorldCtl* w = Open(kGdWorldDemo);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->viewport.zoom, 1);
  // At zoom 1 a frame pixel is a map pixel: the visible rect is the frame's size around the centre.
  const float hx = w->size.x / 2;
  struct Row {
    const char* name;
    uint32_t map;
    Vec2 centre;
    bool tagged;
  };
  const Row rows[] = {
      {"199 beyond the left edge", heron, {480 + 199 + hx, 500}, true},
      {"201 beyond the left edge", heron, {480 + 201 + hx, 500}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GmMapViewportSetTarget(&w->viewport, r.centre, true);
    Frame();
    // Had the viewport held the centre back at a content limit, the edge would not lie at the
    // distance the row names and the tag check would prove nothing.
    ASSERT_NEAR(w->viewport.spring.current.x, r.centre.x, 0.01f) << "not clamped";
    EXPECT_EQ(FrGetChild(frame_, GM_MAP_WORLD_CHILD_TAG + int32_t(r.map)) != 0, r.tagged);
  }
}

}  // namespace
