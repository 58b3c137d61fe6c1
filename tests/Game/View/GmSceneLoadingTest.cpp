// The loading frame on the road into the game view, joined: the Game frame
// shows the real loading frame when the mission connects, the frame counts
// the map's files down as the file client reports them arriving (the real
// download layer's tracker over a file-client stand-in), the player's agent
// reports itself, the game view comes up and the loading frame fades out
// over 1.5 s on the fake clock and is gone.
#include "Archive/DnApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/View/LdApi.h"
#include "Ui/UiGameApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the file client reports: the map's files asked for, and how many
// have arrived and been expanded.
FcStats g_gmLoadingStats{};

const DnFcOps kGmLoadingFiles = {
    [](const uint32_t*, uint32_t, uint32_t) { return 1u; },
    [](uint32_t) { return 1u; },
    [](uint32_t) {},
    [](uint32_t) {},
    [](FcStats* out) {
      *out = g_gmLoadingStats;
      return 2u;  // connected
    },
    [] { return 0; },
    [](bool) {},
};

// The game view's stand-in: made, not drawn.
uint32_t g_gmLoadingViews = 0;
uint32_t GmLoadingViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH) ++g_gmLoadingViews;
  return FrCallNextProc(msg, p1, p2);
}
uint32_t GmLoadingPregameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
const UiNeighbourTable kGmLoadingScreens = {.gmViewProc = GmLoadingViewProc};
const UiNeighbourTable kGmLoadingRealView = {.gmViewProc = GmViewProcOwn};

class GmSceneLoadingTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    g_gmLoadingStats = FcStats{};
    g_gmLoadingViews = 0;
    enabled_ = DnIsEnabled();
    DnTestSetFcOps(&kGmLoadingFiles);
    DnTestReset();
    UiGameTestSetPregameProc(GmLoadingPregameProc);
    UiNeighbourUnfill(kGmLoadingRealView);
    UiNeighbourFill(kGmLoadingScreens);
    game_ = FrCreate(FrGetRoot(), FR_STYLE_FILL, 2, UiGameProc, 0, u"Game");
  }
  void TearDown() override {
    if (game_ && FrExists(game_)) FrDestroy(game_);
    UiNeighbourUnfill(kGmLoadingScreens);
    UiNeighbourFill(kGmLoadingRealView);
    UiGameTestSetPregameProc(nullptr);
    DnTestReset();
    DnInit(enabled_);  // the reset enables the layer: the tests after find it as it was
    DnTestSetFcOps(nullptr);
    GmUiKit::TearDown();
  }
  FrId Loading() const { return FrGetChild(game_, UI_GAME_LOADING); }
  std::string FilesText() const {
    Array<wchar> source;
    FrSendMsg(FrGetChild(Loading(), LD_CHILD_FILES), 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : "";
  }
  // Frames at 30 a second throughout: the frames' fades run on the smoothed
  // frame time, which a change of pace would bend.
  void Steps(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) AdvanceMs(kMs), Frame(kMs);
  }
  static constexpr uint32_t kMs = 33;

  FrId game_ = 0;
  bool enabled_ = false;
};

TEST_F(GmSceneLoadingTest, TheFilesCountDownThenTheFrameFadesOnceTheAgentReports) {
  GameEvtMissionConnectingRec connecting{33, 0, 0};
  GameEvtSend<GameEvtMissionConnecting>(&connecting);
  ASSERT_NE(Loading(), 0u);
  Steps(3);

  // Five files of the map asked for; one arrives and is expanded every six
  // frames. The frame's status updates at most every 100 ms.
  g_gmLoadingStats.created = 5;
  std::vector<std::string> shown;
  for (uint32_t arrived = 0; arrived < 5; ++arrived) {
    g_gmLoadingStats.settled = g_gmLoadingStats.released = arrived;
    g_gmLoadingStats.totalBytes = 20000 * arrived;
    Steps(6);
    if (shown.empty() || shown.back() != FilesText()) shown.push_back(FilesText());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"686{1:5}", "686{1:4}", "686{1:3}", "686{1:2}", "686{1:1}"}));
  g_gmLoadingStats.settled = g_gmLoadingStats.released = 5;
  Steps(6);
  EXPECT_EQ(g_gmLoadingViews, 0u) << "the view before the player's agent reported";

  // The player's agent reports itself: the game view comes up under the
  // loading frame, which fades out over 1.5 s and is gone.
  const FrId loading = Loading();
  GameEvtSend<GameEvtCharAgentInit>();
  EXPECT_EQ(g_gmLoadingViews, 1u);
  ASSERT_TRUE(FrExists(loading));
  Steps(23);  // 0.76 s
  EXPECT_NEAR(FrGetOpacity(loading), 0.5f, 0.05f) << "half way through the fade";
  Steps(20);  // 1.42 s
  EXPECT_TRUE(FrExists(loading)) << "gone before 1.5 s";
  for (uint32_t i = 0; i < 4 && FrExists(loading); ++i) Steps(1);  // to 1.55 s
  EXPECT_FALSE(FrExists(loading)) << "still there 1.5 s after the view came up";
  EXPECT_EQ(Loading(), 0u);
}

}  // namespace
