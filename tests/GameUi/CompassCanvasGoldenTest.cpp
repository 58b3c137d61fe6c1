// What players put on the compass, drawn through the whole chain into the
// lower-left 128 x 128: the party's flag (yellow) and hero 1's flag ringed
// for the marker under it, a ping's ripple and ring, an own stroke, a party
// member's stroke still fading in, the path in yellow, and the flag buttons
// above the ring with hero 1's placed (green) and hero 3's selected (yellow).
#include "Base/rtl/TimeApi.h"
#include "Game/Compass/CompassCanvasInternal.h"
#include "support/chain/GrChain.h"
#include "support/gameui/CompassGoldenKit.h"

#include <gtest/gtest.h>

#include <memory>

void ChCliMarkerSet(uint32_t number, const MsgPoint* point, uint32_t kind, uint32_t valueA, uint32_t valueB,
                    const wchar* name);

namespace {

class CompassCanvasGoldenTest : public CompassGoldenKit {
 protected:
  CompassCanvasGoldenTest() : CompassGoldenKit(1) {}
  void Later(uint32_t ms) {
    TimeAdvanceFake(ms);
    Frame(ms);
  }
  static void Hero(uint32_t n, Vec2 flag) {
    ChCliActiveHero h{};
    h.heroId = n;
    h.agentId = 500 + n;
    h.moveX = flag.x;
    h.moveY = flag.y;
    ChCliGetContext()->heroes.active.Add(h);
  }
};

TEST_F(CompassCanvasGoldenTest, FlagsPingsStrokesAndButtons) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  PutUiArt();
  PrSetBool(92, 1);  // north up
  GmCamera* cam = GmCamGet();
  cam->state.eye.current = Vec3{0, 0, -1};
  cam->state.target.current = Vec3{0, 1, 0};
  av->DeclareView(1);
  av->SetFocusAgent(1);
  const Vec2 near{-2000, -1500};
  const MsgPoint marker{near.x, near.y, 0, 0};
  ChCliMarkerSet(1, &marker, 0, 0x3, 0, nullptr);
  Hero(1, Vec2{INFINITY, INFINITY});
  Hero(2, Vec2{INFINITY, INFINITY});
  Hero(3, Vec2{INFINITY, INFINITY});
  backdrop_ = std::make_unique<GmBackdrop>(view().frame(), 0xFF505050, -8);
  compass_ = view().Open(13, CompassProc);
  FrSetRect(compass_, Vec2{0, 0}, Vec2{116.36f, 128});
  Frame();
  // The server's flags: the party's, and hero 1's on the marker.
  ChCliGetContext()->waypoint = AgPos{1500, 1800, 0, 0};
  GameEvtCharMapPoint party{1500, 1800, 0, 0};
  GameEvtSend<GameEvtCharWaypointSet>(&party);
  ChCliGetContext()->heroes.active[0].moveX = near.x;
  ChCliGetContext()->heroes.active[0].moveY = near.y;
  GameEvtCharHeroMoveRec hero{501, GameEvtCharMapPoint{near.x, near.y, 0, 0}};
  GameEvtSend<GameEvtCharHeroMove>(&hero);
  FrSendMsg(compass_, COMPASS_MSG_FLAG_KEY, 3, 0);
  Later(300);  // hero 3's flag selected
  CompassTestState s{};
  ASSERT_TRUE(CompassTestRead(&s));
  auto* canvas = dynamic_cast<CompassCanvasLayer*>(s.canvas);
  ASSERT_NE(canvas, nullptr);
  // A white own stroke to the north-west, the yellow path to the east.
  canvas->BeginStroke(Vec2{58, 58});
  for (int i = 1; i <= 6; ++i) {
    TimeAdvanceFake(30);
    canvas->ContinueStroke(Vec2{58 - 4.0f * float(i), 58 + 3.0f * float(i) + (i % 2 ? 2.0f : 0.0f)});
  }
  canvas->EndStroke();
  const Vec2 path[4] = {{0, 0}, {1200, -300}, {2000, -1200}, {3200, -1400}};
  FrSendMsg(compass_, COMPASS_MSG_SHOW_PATH, 4, reinterpret_cast<uintptr_t>(path));
  canvas->PingPoint(Vec2{1000, -2600}, 0xFFFF4040u);
  // A party member's stroke across the south-west, its last points still to come.
  GameEvtCharCompassPair cells[8];
  for (int i = 0; i < 8; ++i) cells[i] = {-30 + 3 * i, -8 - 2 * i};
  GameEvtCharCompassNoticeRec rec{4, 1, 8, cells};
  GameEvtSend<GameEvtCharCompassNotice>(&rec);
  Later(125);
  Later(0);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/CompassCanvas.png", 128, 128, 2);
}

}  // namespace
