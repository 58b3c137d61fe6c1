// The world map control drawn through the whole chain into pixels: the demo
// continent in the detail look around the demo map, the tags of the
// locations near it with their labels, the player's arrow, and a location's
// info panel with its wedge.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "Game/Windows/Map/GmMapWorldApi.h"
#include "support/Png.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentWorldMap.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmMapKit.h"
#include "support/gameui/GmSceneDepth.h"
#include "support/gameui/GmUiArt.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

class GmMapWorldGoldenTest : public GmMapArchiveKit {
 protected:
  bool OnScreen() const override { return true; }
  bool WithUiArt() const override { return true; }
  PrDefaultsScope prefs_;  // the district the panel offers comes from the preferences

  // The demo continent's control over the whole screen, the player on the demo map.
  FrId OpenScene() {
    ScreenSize(1024, 1024);  // one unit a pixel; the control fills it, an eighth a side is the picture
    for (ContentUiFile& f : ContentWorldMapFiles(kGdWorldDemo, false, 8)) archive_.Add(f.id, 0, std::move(f.bytes));
    MapWorld();
    const uint32_t demo = kGdDemoLocations[0];
    OnMap(demo);
    Unlock({demo, kGdDemoLocations[3], kGdDemoLocations[4], kGdDemoLocations[5]});
    // Both missions finished (the normal pair's first set): nothing pulses, so the picture holds still.
    for (uint32_t m : {kGdDemoLocations[3], kGdDemoLocations[5]}) Send(150, {{1, N(m)}, {2, "1"}});
    OwnCharacter(0);
    av->DeclareView(kGmMapKitAgent);
    // The player at the demo map's marker point.
    const GmMapRectI area = GmMapMissionArea(demo);
    const Vec2 world = GmMapMapToWorld(area, Vec2{700, 470});
    av->SetPosition(kGmMapKitAgent, Vec3{world.x, world.y, 0});
    input().Move(Vec2{1000, 700});
    const FrId map = FrCreate(view().frame(), 160, int32_t(GM_CHILD_WORLD_MAP), GmMapWorldProc, kGdWorldDemo, nullptr);
    FrShow(map, 1);
    FrSendMsg(map, GM_MAP_WORLD_MSG_SHOWN, 1, 0);
    return map;
  }
  void Draw() {
    for (int i = 0; i < 6; ++i) Frame(100);
    Frame(0);
  }
};

TEST_F(GmMapWorldGoldenTest, DetailWithTagsAndArrow) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const FrId map = OpenScene();
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmMapWorld.png", 1024, 1024, 2, 8);
  FrDestroy(map);
}

// A click on Stonewatch's tag: its info panel beside the tag, the wedge
// pointing back at it.
TEST_F(GmMapWorldGoldenTest, TheInfoPanelAndItsWedge) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const FrId map = OpenScene();
  Draw();
  const FrId tag = FrGetChild(map, GM_MAP_WORLD_CHILD_TAG + int32_t(kGdDemoLocations[5]));
  ASSERT_NE(tag, 0u);
  FrNotifyParent(tag, 6, 0, 0);
  ASSERT_NE(FrGetChild(map, GM_MAP_WORLD_CHILD_PANEL), 0u);
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmMapWorldPanel.png", 1024, 1024, 2, 8);
  FrDestroy(map);
}

// The wedge and the panel's body overlap at the panel's rim: which covers
// which must not follow the graphics ids that earlier drawing left free. A
// solid material made first and held takes the lowest ids the wedge's
// material then shares.
TEST_F(GmMapWorldGoldenTest, TheWedgeLooksTheSameWhateverWasDrawnBefore) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const auto panelPicture = [this] {
    const FrId map = OpenScene();
    Draw();
    const FrId tag = FrGetChild(map, GM_MAP_WORLD_CHILD_TAG + int32_t(kGdDemoLocations[5]));
    EXPECT_NE(tag, 0u);
    if (tag) FrNotifyParent(tag, 6, 0, 0);
    Draw();
    PngImage picture = GrChain::Screen(FrGetDevice());
    FrDestroy(map);
    Frame(0);
    return picture;
  };
  HGrMaterial held = GrBuildSolidMaterial(GM_MAP_CALLOUT_COLOUR, GM_MAP_CALLOUT_MATERIAL_FLAGS, 0);
  const PngImage first = panelPicture();
  HandleClose(held);
  const PngImage second = panelPicture();
  ASSERT_GT(first.width, 0u);
  EXPECT_EQ(PngCountDifferent(first, second, 2), 0u);
}

// In a run the game's scene lies behind the map, its depth nearer than the
// windows' content; the wedge must draw over it whichever side of the tag
// the panel opens. A point beyond the middle of each edge that faces the
// tag lies in the wedge and darkens.
TEST_F(GmMapWorldGoldenTest, TheWedgeDrawsOverTheScenesDepthOnEitherSide) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  struct Case {
    const char* name;
    uint32_t location;  // index into kGdDemoLocations
    bool right, above;  // where the panel opens from its tag
  };
  const Case cases[] = {
      {"left and above", 5, false, true},
      {"right and below", 3, true, false},
  };
  GmSceneDepth scene(view().frame(), -8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrId map = OpenScene();
    Draw();
    const PngImage before = GrChain::Screen(FrGetDevice());
    const FrId tag = FrGetChild(map, GM_MAP_WORLD_CHILD_TAG + int32_t(kGdDemoLocations[c.location]));
    ASSERT_NE(tag, 0u);
    FrNotifyParent(tag, 6, 0, 0);
    const FrId panel = FrGetChild(map, GM_MAP_WORLD_CHILD_PANEL);
    ASSERT_NE(panel, 0u);
    Draw();
    const PngImage after = GrChain::Screen(FrGetDevice());
    ASSERT_EQ(after.width, 1024u);
    ASSERT_EQ(before.width, 1024u);
    Vec2 at, size, tagAt, tagSize;
    FrGetGeometry(panel, &at, &size, nullptr, nullptr);
    FrGetGeometry(tag, &tagAt, &tagSize, nullptr, nullptr);
    EXPECT_EQ(at.x > tagAt.x, c.right);
    EXPECT_EQ(at.y > tagAt.y, c.above);
    constexpr float kOut = 6;  // beyond the panel's edge
    const Vec2 points[2] = {
        {c.right ? at.x - kOut : at.x + size.x + kOut, at.y + size.y / 2},  // beside the panel
        {at.x + size.x / 2, c.above ? at.y - kOut : at.y + size.y + kOut},  // under or over it
    };
    for (const Vec2& p : points) {
      const uint32_t x = uint32_t(p.x), row = 1023 - uint32_t(p.y);  // frame points grow upward
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t was = before.rgb[(row * 1024 + x) * 3 + k], is = after.rgb[(row * 1024 + x) * 3 + k];
        EXPECT_LE(is * 4, was * 3 + 8) << "at " << x << ", " << p.y << " channel " << k << ": " << was << " -> " << is;
      }
    }
    FrDestroy(map);
    Frame(0);
  }
}

}  // namespace
