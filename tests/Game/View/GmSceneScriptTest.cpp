// The scene of `make run` played as one script, through the game view's own
// per-frame handlers: look around and zoom, hover and click a monster, cycle
// the targets and clear them, click the NPC's name plate, walk with the
// forward key, turn, run with a double tap, stop, click the ground, leave.
// The game server's recorded requests equal the hand-written list beside the
// driver, and the script run twice gives the same requests and frames.
#include "Engine/Frame/FrApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Label/AtApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/View/GmViewInternal.h"
#include "Game/View/GmWalkApi.h"
#include "support/agentview/AvSceneKit.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmInputDriver.h"
#include "support/gameui/GmSceneRequests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GmSceneScriptTest : public AvSceneKit {
 protected:
  void SetUp() override {
    AvSceneKit::SetUp();
    ViewDrives();
  }

  // What a run of the script leaves: the requests the server recorded and
  // the frames it captured, raw (none without a drawing chain).
  struct Run {
    std::vector<std::vector<uint8_t>> requests;
    std::vector<std::vector<uint8_t>> frames;
  };

  void Capture(Run* run) {
    if (!chain || !chain->Ready()) return;
    const PngImage shot = GrChain::Screen(FrGetDevice());
    run->frames.push_back(shot.rgb);
  }

  // The whole script; the requests recorded from its first frame.
  Run Play() {
    Run run;
    const uint32_t grub = GM_SCENE_MONSTER_AGENTS[0];
    requests.clear();
    AsExplorable();
    // Arrived: the camera settles behind the player, who faces north.
    ViewFrames(40, 33);
    Capture(&run);
    // Looking around and zooming send nothing.
    GmCamMouseDrag(FrMaskRight, 40, 0);
    GmCamZoomSteps(2);
    ViewFrames(30, 33);
    Capture(&run);
    // The pointer over Grub, then a click on it: its default action.
    Look(eye, target);
    PointAt(ScreenOf(grub));
    ViewFrames(4, 33);
    ClickAgent(grub);
    ViewFrames(5, 33);
    Capture(&run);
    // The target keys: nearest, next twice, clear.
    for (uint32_t action : {147u, 149u, 149u, 227u}) {
      Action(action);
      ViewFrames(1, 33);
    }
    // The NPC's name plate (the names of allies and NPCs held), clicked.
    Press(137);
    ViewFrames(3, 33);
    if (const FrId plate = FrGetChild(ViewStandIn(), int32_t(GmViewChildId(GM_CHILD_NAME_BASE, GM_SCENE_NPC_AGENT)))) {
      Vec2 pos{}, size{};
      FrGetGeometry(plate, &pos, &size, nullptr, nullptr);
      const Vec2 inside{pos.x + 3, pos.y + size.y - 3};
      GmInputDriver input;
      input.Move(inside);
      ViewFrames(1, 33);
      input.Click(FrButtonLeft, inside);
      ViewFrames(1, 33);
      input.Move(Vec2{5, 5});
      ViewFrames(1, 33);
    } else {
      ADD_FAILURE() << "no name plate over the NPC";
    }
    Release(137);
    ViewFrames(10, 33);
    // The double tap switched on (preference 66, off by default), as the
    // game view applies it.
    GmWalkEnableDoubleTap(1);
    // Two seconds of the forward key, then its release.
    Press(173);
    ViewFrames(60, 33);
    Release(173);
    ViewFrames(15, 33);
    // A quarter turn to the right with the turn key.
    Press(163);
    ViewFrames(23, 33);
    Release(163);
    ViewFrames(45, 33);
    // A double tap of forward runs on; the auto-run key stops it.
    Press(173);
    ViewFrames(1, 33);
    Release(173);
    ViewFrames(1, 33);
    Press(173);
    ViewFrames(1, 33);
    Release(173);
    ViewFrames(30, 33);
    Action(183);
    ViewFrames(15, 33);
    // A click on the ground ahead walks the player there.
    Look(eye, target);
    GmViewClickPick(ViewStandIn(), Vec2{0, 0.1f}, 0);
    GmWalkLeftRelease();
    ViewFrames(90, 33);
    Capture(&run);
    Leave();
    ViewFrames(3, 33);
    run.requests = requests;
    return run;
  }
};

// The requests equal the hand-written list: the moves of the walk and the
// run, the stops, the turn, the walk to the ground click, the default
// actions on the monster and the NPC and no selection; nothing for looking,
// zooming, hovering or targeting.
TEST_F(GmSceneScriptTest, TheServerHearsTheExpectedRequests) {
  std::vector<GmSceneRequest> want;
  std::string error;
  ASSERT_TRUE(GmSceneRequestsLoad(GM_SCENE_REQUESTS, &want, &error)) << error;
  const Run run = Play();
  const std::string diff = GmSceneRequestsDiff(want, run.requests);
  EXPECT_TRUE(diff.empty()) << diff;
}

// The same script on the demo map, drawn: run twice in one process on the
// fake clocks, it gives the same requests and byte-equal frames.
class GmSceneScriptTwiceTest : public GmSceneScriptTest {
 protected:
  bool OnScreen() const override { return true; }
  bool OnDemoMap() const override { return true; }
  void SetUp() override {
    AvSceneKit::SetUp();
    if (!chain || !chain->Ready()) return;
    DrawsTheWorldAt512x384();
  }
};

TEST_F(GmSceneScriptTwiceTest, TwoRunsGiveTheSameRequestsAndFrames) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const Run first = Play();
  TearDown();
  SetUp();
  ASSERT_TRUE(chain && chain->Ready());
  const Run second = Play();
  ASSERT_FALSE(first.requests.empty());
  EXPECT_EQ(first.requests, second.requests);
  ASSERT_EQ(first.frames.size(), 4u);
  ASSERT_EQ(second.frames.size(), 4u);
  EXPECT_NE(first.frames[0], first.frames[3]) << "the captures show nothing of the walk";
  for (size_t i = 0; i < first.frames.size(); ++i) {
    ASSERT_FALSE(first.frames[i].empty());
    EXPECT_TRUE(first.frames[i] == second.frames[i]) << "frame " << i << " differs";
  }
}

}  // namespace
