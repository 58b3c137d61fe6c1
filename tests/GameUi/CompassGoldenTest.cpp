// The compass drawn through the whole chain into the lower-left 128 x 128:
// the face turned 30 degrees with the camera, dots of the three styles (a
// halved red foe with the yellow target ring, a hollow blue, full green and
// yellow ones), three markers (one pinned to the rim) and the quest pointer
// on the rim; then the same north-up, where the view arrow takes the
// followed agent's dot and the face stands still.
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/Compass/CompassInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentPartTexture.h"
#include "support/content/ContentUi.h"
#include "support/fakes/PrDefaultsScope.h"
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
