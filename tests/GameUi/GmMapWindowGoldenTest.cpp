// The embedded area map drawn through the whole chain into pixels: the
// fixed kind over the small fixture continent (its tiles flat colours of
// their own) inside a sand-coloured parent, the player's arrow on it, and
// the callout's two shaded triangles joining it to its anchor up and to the
// left.
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentCompassMap.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentWorldMap.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmMapKit.h"
#include "support/gameui/GmUiArt.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

class GmMapWindowGoldenTest : public GmMapArchiveKit {
 protected:
  bool OnScreen() const override { return true; }
  bool WithUiArt() const override { return true; }
};

TEST_F(GmMapWindowGoldenTest, EmbeddedMapWithItsCallout) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  ScreenSize(128, 128);
  for (ContentUiFile& f : ContentWorldMapFiles(kGdWorldSmall, false, 8)) archive_.Add(f.id, 0, std::move(f.bytes));
  MapWorld();
  OnMap(kGdMapFixPlain);
  Explored(64, 48, {{11, 8}, {12, 8}, {11, 9}, {12, 9}, {13, 9}, {12, 10}});
  av->DeclareView(40);
  av->SetFocusAgent(40);
  const Vec2 world = WorldOf({410, 290});
  av->SetPosition(40, Vec3{world.x, world.y, 0});
  input().Move(Vec2{127, 127});

  // Placed in shares of the screen, whatever its frame units.
  Vec2 root{0, 0};
  FrGetGeometry(0, nullptr, &root, nullptr, nullptr);
  const float u = root.x / 128;
  const FrId parent = SandParent(128 * u);
  const FrId map = FrCreate(parent, 4864, 6, GmMapWindowProc, 0, nullptr);
  FrSetRect(map, Vec2{52 * u, 8 * u}, Vec2{68 * u, 68 * u});
  FrShow(map, 1);
  const float anchor[2] = {18 * u, 110 * u};
  FrSendMsg(map, GM_MAP_WINDOW_MSG_ANCHOR, reinterpret_cast<uintptr_t>(anchor), 0);
  for (int i = 0; i < 8; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectGolden(FrGetDevice(), "tests/GameUi/data/GmMapWindowEmbedded.png");
  FrDestroy(parent);
}

// The game window on make run's map while observing: the map's own picture
// (its lake, roads and fields) under the arrow, the party's flag and a
// member's token.
TEST_F(GmMapWindowGoldenTest, OwnPictureWithArrowFlagAndToken) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  ScreenSize(128, 128);
  MsProgress progress;
  MapState* world = MapDataCreateEmpty(MAP_KIND_CLIENT, 3072, 3072, &progress);
  ASSERT_NE(world, nullptr);
  world->params.bounds = MapRect{-6144, -6144, 6144, 6144};
  MapSetCurrent(world);
  OnMap(kContentRunMap, 1, true);
  Send(115, {{1, "1"}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "0"}});
  Send(114, {{1, "1"}, {2, "15"}, {3, "8"}, {4, "1"}});
  Send(141, {{1, "15"}, {2, "-1500.0,-1500.0"}, {3, "0"}, {4, "0"}, {5, "1"}, {6, N(kContentMapMemberIconFile)},
             {7, "\"Kai\""}});
  Send(103, {{1, "-2500.0,2500.0"}});
  input().Move(Vec2{127, 127});
  Vec2 root{0, 0};
  FrGetGeometry(0, nullptr, &root, nullptr, nullptr);
  const FrId w = view().Open(GM_CHILD_WINDOW_FIRST + 23, GmMapWindowProc);
  FrSetRect(w, Vec2{0, 0}, root);
  FrShow(w, 1);
  for (int i = 0; i < 4; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectGolden(FrGetDevice(), "tests/GameUi/data/GmMapWindowOwnPicture.png");
  FrDestroy(w);
}

}  // namespace
