// The program started in-process against the loopback servers of `make run`
// (its game-server script and walk responder), signed in, the character
// played into the demo map, and then driven only by input injected into the
// program's window with the default key map: the forward key held and let
// go, a turn key, a right-button drag, two wheel notches and a left click on
// the ground. What counts is what the server heard and where the player's
// agent went.
#include "Game/AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/View/GmViewApi.h"
#include "Host/Win/HostWinApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/gameui/GmSceneRequests.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackGameServer.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/ui/UiRoadKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPlayerAgent = 10;  // the run script's player
constexpr float kPlayerSpeed = 288;
// Set-1 scan codes of the default key map's W (forward) and D (turn right).
constexpr uint32_t kScanForward = 0x11;
constexpr uint32_t kScanTurnRight = 0x20;

class GmRoadInputTest : public UiRoadKit {
 protected:
  void TearDown() override {
    UiRoadKit::TearDown();
    // The camera module keeps the zoom and turns across views, as the
    // program does within a run; the next test starts from its defaults.
    GmCamReset();
    GmCamModuleRestart();
  }
  // The game server's recorded movement and selection requests, in order.
  // The stall reports (12, 13) are left out: they follow the server's time
  // steps, which run on real time while the context runs on its own clock.
  std::vector<std::vector<uint8_t>> MoveRequests() {
    std::vector<std::vector<uint8_t>> got;
    for (const LoopbackMessage& m : GameServer().Log().Messages())
      for (uint32_t id : {67u, 68u, 70u, 72u, 74u, 77u})
        if (m.id == id) got.push_back(m.record);
    return got;
  }
  Vec2 PlayerAt() {
    Vec3 at{};
    InContext([&] { AvGetAgentPos(kPlayerAgent, &at); });
    return {at.x, at.y};
  }
  Vec2 PlayerFacing() {
    Vec2 facing{};
    InContext([&] { AvGetAgentFacing(kPlayerAgent, &facing); });
    return facing;
  }
  // The camera's eye and the point it looks at (the player).
  struct View {
    Vec3 eye, target;
    float Distance() const {
      return std::hypot(eye.x - target.x, eye.y - target.y, eye.z - target.z);
    }
  };
  View CameraView() {
    View v{};
    InContext([&] {
      float fov = 0;
      GmCamGetView(&v.eye, &v.target, &fov);
    });
    return v;
  }
  uint32_t CameraRequest(uint32_t index) {
    uint32_t value = 0;
    InContext([&] { value = GmCamGetRequest(index); });
    return value;
  }
  static float Word(const std::vector<uint8_t>& record, size_t index) {
    float f = 0;
    if (record.size() >= 4 * (index + 1)) std::memcpy(&f, record.data() + 4 * index, 4);
    return f;
  }
};

TEST_F(GmRoadInputTest, KeysAndMouseOnTheProgramsWindowReachTheServer) {
  std::vector<GmSceneRequest> want;
  std::string error;
  ASSERT_TRUE(GmSceneRequestsLoad("tests/support/gameui/GmRoadRequests.txt", &want, &error)) << error;

  // make run's road: signed in, the first character played, the map entered.
  WalkOnGameServer();
  Begin({});
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
  ASSERT_EQ(SignIn(kUiLoopbackKitAddress), 1u);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  // Play once the cards are in and the play button takes a click (the
  // screen waits, disabled, while its requests are answered).
  FrId play = 0;
  ASSERT_TRUE(StepUntil([&] {
    play = FrGetChild(UiKitFind("Root/Game/5/1"), UI_CH_SELECT_PLAY);
    const UiChSelector* selector = UiChSelectorOf(UiKitFind("Root/Game/5/1/21"));
    if (!play || !FrIsEnabled(play) || !selector) return false;
    for (const UiChSelectorEntry* e : selector->entries)
      if (e && e->entry.name == std::u16string(u"Hero")) return true;
    return false;
  }));
  ASSERT_EQ(Click(play), 1u);
  // The travel request (41) follows the click.
  ASSERT_TRUE(StepUntil([&] { return AuthLog().Count(41) > 0; })) << "play sent no travel request";
  if (!StepUntilScreen(UI_SCREEN_GAME)) {
    std::string seen;
    for (uint32_t screen : Screens()) seen += " " + std::to_string(screen);
    for (const LoopbackMessage& m : GameServer().Log().Messages()) seen += " m" + std::to_string(m.id);
    for (const std::string& f : GameServer().Log().Failures()) seen += " F:" + f;
    for (const LoopbackMessage& m : AuthLog().Messages()) seen += " a" + std::to_string(m.id);
    for (const std::string& f : AuthLog().Failures()) seen += " AF:" + f;
    FAIL() << "no game view; screens and game messages:" << seen << " greetings " << GameServer().Greetings().size();
  }
  ASSERT_TRUE(StepUntil([] { return GmViewGetFrame() != 0; }));
  Steps(60);  // the camera settles behind the player
  const HWin win = HostWinNewestShown();
  ASSERT_NE(win, 0u) << "the program's window";
  HostInjectFocus(win, true);
  Steps(5);
  const Vec2 start = PlayerAt();
  EXPECT_NEAR(start.x, -1024, 1);
  EXPECT_NEAR(start.y, 1536, 1);
  const Vec2 facing = PlayerFacing();

  // Two seconds of the forward key: the player's agent goes 2 x its speed
  // along its facing, and stays where the release stopped it. Within a step
  // (20 ms, 5.76 units) and 1/32: a step that takes longer than 20 ms puts
  // the server's clock ahead, and the client then paces its agents up to
  // 1/32 faster.
  HostInjectKey(win, kScanForward, false, true);
  Steps(100);
  EXPECT_EQ(CameraRequest(GM_CAM_REQ_WALK), 1u) << "walking by keys";
  HostInjectKey(win, kScanForward, false, false);
  Steps(20);
  const Vec2 stopped = PlayerAt();
  const float along = (stopped.x - start.x) * facing.x + (stopped.y - start.y) * facing.y;
  const float aside = (stopped.x - start.x) * facing.y - (stopped.y - start.y) * facing.x;
  EXPECT_NEAR(along, 2 * kPlayerSpeed, 2 * kPlayerSpeed / 32 + 6);
  EXPECT_NEAR(aside, 0, 2);

  // A turn to the right with its key, in place.
  HostInjectKey(win, kScanTurnRight, false, true);
  Steps(20);
  HostInjectKey(win, kScanTurnRight, false, false);
  Steps(20);
  const Vec2 turned = PlayerFacing();
  EXPECT_GT(turned.x * facing.y - turned.y * facing.x, 0.5f) << "not turned clockwise";
  const Vec2 afterTurn = PlayerAt();
  EXPECT_NEAR(afterTurn.x, stopped.x, 1);
  EXPECT_NEAR(afterTurn.y, stopped.y, 1);

  // A right-button drag looks around (the mouse-held request up while it
  // lasts), and two wheel notches bring the camera closer: 400 to 212.5.
  uint32_t w = 0, h = 0;
  int32_t left = 0, top = 0;
  ASSERT_TRUE(HostWinGetRect(win, &left, &top, &w, &h));
  const int32_t cx = int32_t(w / 2), cy = int32_t(h / 2);
  const View settled = CameraView();
  EXPECT_NEAR(settled.Distance(), 400, 20);
  HostInjectMouseMove(win, cx, cy);
  Steps(2);
  HostInjectButton(win, 2, true, cx, cy, false);
  Steps(2);
  for (int32_t i = 1; i <= 10; ++i) {
    HostInjectMouseMove(win, cx + 4 * i, cy);
    Steps(1);
  }
  EXPECT_EQ(CameraRequest(GM_CAM_REQ_MOUSE_HELD), 1u);
  HostInjectButton(win, 2, false, cx + 40, cy, false);
  Steps(5);
  EXPECT_EQ(CameraRequest(GM_CAM_REQ_MOUSE_HELD), 0u);
  const View looked = CameraView();
  // The view turned clockwise (x east, y north), as the drag went right.
  const Vec2 before{settled.target.x - settled.eye.x, settled.target.y - settled.eye.y};
  const Vec2 after{looked.target.x - looked.eye.x, looked.target.y - looked.eye.y};
  EXPECT_GT(after.x * before.y - after.y * before.x, 0) << "the drag did not turn the view right";
  HostInjectMouseMove(win, cx, cy);
  for (int notch = 0; notch < 2; ++notch) {
    HostInjectWheel(win, 120, cx, cy);
    Steps(1);
  }
  Steps(60);
  const View zoomed = CameraView();
  EXPECT_NEAR(zoomed.Distance() / settled.Distance(), 212.5f / 400, 0.03f);

  // A left click on the ground a little above the middle: the walk there.
  const size_t beforeClick = MoveRequests().size();
  HostInjectButton(win, 0, true, cx, cy - int32_t(h / 20), false);
  Steps(1);
  HostInjectButton(win, 0, false, cx, cy - int32_t(h / 20), false);
  Steps(60);
  const std::vector<std::vector<uint8_t>> got = MoveRequests();
  const std::string diff = GmSceneRequestsDiff(want, got);
  EXPECT_TRUE(diff.empty()) << diff;
  ASSERT_EQ(got.size(), beforeClick + 1) << "one request for the click";
  // The hit lies ahead along the camera's view, and the player walked to it.
  const Vec2 hit{Word(got.back(), 1), Word(got.back(), 2)};
  const Vec2 to{hit.x - afterTurn.x, hit.y - afterTurn.y};
  const float view = std::hypot(after.x, after.y), reach = std::hypot(to.x, to.y);
  ASSERT_GT(reach, 10);
  EXPECT_GT((to.x * after.x + to.y * after.y) / (view * reach), 0.95f) << "the hit is not ahead of the view";
  const Vec2 arrived = PlayerAt();
  EXPECT_NEAR(arrived.x, hit.x, 2);
  EXPECT_NEAR(arrived.y, hit.y, 2);
  EXPECT_EQ(GameServer().Log().Failures(), std::vector<std::string>{});
}

}  // namespace
