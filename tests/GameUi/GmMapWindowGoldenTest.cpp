// The embedded area map drawn through the whole chain into pixels: the
// fixed kind over the small fixture continent (its tiles flat colours of
// their own) inside a sand-coloured parent, the player's arrow on it, and
// the callout's two shaded triangles joining it to its anchor up and to the
// left.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentWorldMap.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmMapKit.h"
#include "support/gameui/GmUiArt.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The parent: one flat sand-coloured rect over its client.
uint32_t SandProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS && p1) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    if (paint->mask & 1) {
      HGrMaterial sand = GrBuildSolidMaterial(0xFFC8B080u, 0, 0);
      FrAddSolidRect(msg->frameId, &paint->client, sand, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
      HandleCloseSafe(sand);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

class GmMapWindowGoldenTest : public GmMapKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    FileSetDefaultArchive(archiveHandle_);
    GmMapKit::SetUp();
    GmUiArt::LoadInto(archive_);
  }
  void TearDown() override {
    GmMapKit::TearDown();
    if (archiveHandle_) HandleClose(archiveHandle_);
  }
  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;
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
  const FrId parent = FrCreate(view().frame(), 0, 99, SandProc, 0, nullptr);
  FrSetRect(parent, Vec2{0, 0}, Vec2{128 * u, 128 * u});
  FrShow(parent, 1);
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

}  // namespace
