// The compass drawn through the whole chain into the lower-left 128 x 128:
// the face turned 30 degrees with the camera, dots of the three styles (a
// halved red foe with the yellow target ring, a hollow blue, full green and
// yellow ones), three markers (one pinned to the rim) and the quest pointer
// on the rim; then the same north-up, where the view arrow takes the
// followed agent's dot and the face stands still.
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/Compass/CompassInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentCompassMap.h"
#include "support/content/ContentPartTexture.h"
#include "support/content/ContentUi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/CompassMapForge.h"
#include "support/gameui/GmBackdrop.h"
#include "support/gameui/CompassGoldenKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

void ChCliMarkerSet(uint32_t number, const MsgPoint* point, uint32_t kind, uint32_t valueA, uint32_t valueB,
                    const wchar* name);

namespace {

constexpr uint32_t kIconFirst = 301500;

class CompassGoldenTest : public CompassGoldenKit {
 protected:
  void TearDown() override {
    // The compass goes before the map and the forge's tiles it reads.
    if (compass_ && FrExists(compass_)) FrDestroy(compass_);
    compass_ = 0;
    CompassMapForge::Release();
    MapSetCurrent(nullptr);
    CompassGoldenKit::TearDown();
  }
  void PutArt() {
    PutUiArt();
    const uint32_t icons[3] = {0xFF30E0E0u, 0xFFE030E0u, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < 3; ++i)
      archive_.Add(kIconFirst + i, 0,
                   ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, [c = icons[i]](uint32_t x, uint32_t y, uint32_t) {
                     return std::fabs(float(x) - 15.5f) < 12 && std::fabs(float(y) - 15.5f) < 12 ? c : 0u;
                   }));
  }
  void Agent(uint32_t agent, Vec2 at, uint32_t mask, uint32_t colour) {
    av->DeclareView(agent);
    av->SetPosition(agent, Vec3{at.x, at.y, 0});
    av->Edit(agent)->listMask = mask;
    av->Edit(agent)->colour = colour;
  }
  static void Marker(uint32_t id, Vec2 at, uint32_t icon) {
    const MsgPoint p{at.x, at.y, 0, 0};
    ChCliMarkerSet(id, &p, 0, 0x3, icon, nullptr);
  }
  void Scene() {
    PutArt();
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    GmCamera* cam = GmCamGet();
    cam->state.eye.current = Vec3{0, 0, -1};
    cam->state.target.current = Vec3{s, c, 0};
    Agent(1, Vec2{0, 0}, 0x1, 0xFF40C040);
    av->SetFocusAgent(1);
    Agent(2, Vec2{1500, 800}, 0x200000, 0xFFFF4040);  // style 1: halved
    Agent(3, Vec2{-1200, -1500}, 0x10, 0xFF4080FF);   // style 2: hollow
    Agent(4, Vec2{2000, -900}, 0x801, 0xFFFFE040);
    av->SetCurrentTarget(2);
    Marker(1, Vec2{-2500, 2000}, kIconFirst);
    Marker(2, Vec2{800, -2800}, kIconFirst + 1);
    Marker(3, Vec2{9000, 4000}, kIconFirst + 2);  // beyond the range: on the rim
    backdrop_ = std::make_unique<GmBackdrop>(view().frame(), 0xFF505050, -8);
    compass_ = view().Open(13, CompassProc);
    FrSetRect(compass_, Vec2{0, 0}, Vec2{128, 140.8f});
    Frame();  // the layers are made at the first paint
    GameEvtCharQuestRec quest{9, GameEvtCharMapPoint{-7000, -8000, 0, 0}, 1, 0};
    GameEvtSend<GameEvtCharQuestAdded>(&quest);
    // Past the announcement's flash.
    for (int i = 0; i < 6; ++i) Frame(250);
    Frame(0);
  }
};

// The map under the compass: a forge map of 200 x 200 cells whose world-map
// cells start at (400, 0), so world-map tiles 0 and 1 meet 8 cells west of
// the centre and the map's top edge lies 40 cells north of it; the camera
// turned 45 degrees. A dot stands on tile 1's white square.
constexpr uint32_t kMapTileFirst = 0x33000, kMapPattern = 9153;

TEST_F(CompassGoldenTest, MapOfTwoTilesUnderTheTurnedDisc) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  PutArt();
  for (uint32_t col = 0; col < 2; ++col) archive_.Add(kMapTileFirst + col, 0, ContentMapPictureTile(col, 0));
  archive_.Add(kMapPattern, 0, ContentMapPatternDds());
  CompassMapForge::Use(kMapTileFirst, 2, 1);
  CompassMapForge::mission.words[MISSION_W_RECT1 + 0] = 400;
  CompassMapForge::mission.words[MISSION_W_RECT1 + 2] = 600;
  CompassMapForge::mission.words[MISSION_W_RECT1 + 3] = 200;
  MsProgress progress;
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 3072, 3072, &progress);
  ASSERT_TRUE(map);
  map->params.bounds = MapRect{0, 0, 19200, 19200};
  MapSetCurrent(map);
  const float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
  GmCamera* cam = GmCamGet();
  cam->state.eye.current = Vec3{0, 0, -1};
  cam->state.target.current = Vec3{s, c, 0};
  Agent(1, Vec2{120 * 96, 19200 - 40 * 96}, 0x1, 0xFF40C040);
  av->SetFocusAgent(1);
  // Tile 1's square: world-map cells 536-543 and 24-31, map cells 136-143.
  Agent(2, Vec2{140 * 96, 19200 - 28 * 96}, 0x801, 0xFFFF40FF);
  backdrop_ = std::make_unique<GmBackdrop>(view().frame(), 0xFF505050, -8);
  compass_ = view().Open(13, CompassProc);
  FrSetRect(compass_, Vec2{0, 0}, Vec2{128, 140.8f});
  Frame();
  Frame(0);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/CompassMap.png", 128, 128, 2);
}

TEST_F(CompassGoldenTest, TurnedWithTheCamera) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Scene();
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/CompassTurned.png", 128, 128, 2);
}

TEST_F(CompassGoldenTest, NorthUpWithTheViewArrow) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  PrSetBool(92, 1);
  Scene();
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/CompassNorthUp.png", 128, 128, 2);
}

}  // namespace
