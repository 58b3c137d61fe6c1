// The frame loop's pacing on each screen of a run: the program started
// in-process against the loopback servers on a device whose present returns
// at once (as a software rasterizer's does), and the frames it runs counted
// over a second of the test clock on the login screen, the character select
// and the map, focused, unfocused and with every window hidden. Nothing but
// the loop's own waits holds the frames back, so a screen that draws
// unpaced shows as hundreds of frames.
#include "Game/View/GmViewApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/gameui/GmRoadKit.h"
#include "support/ui/UiKitAdapter.h"
#include "support/ui/UiLoopbackKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class GmRoadPacingTest : public GmRoadKit {
 protected:
  // The frames of a second at each state of the window, on the screen now up.
  void ExpectRates(const char* screen, uint32_t focused, uint32_t unfocused, uint32_t hidden) {
    struct Case {
      const char* what;
      bool focus;
      int hide;
      uint32_t frames;
    } cases[] = {
        {"focused", true, 0, focused},
        {"unfocused", false, 0, unfocused},
        {"hidden, focused", true, 1, hidden},
        {"hidden, unfocused", false, 1, hidden},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(screen) + ", " + c.what);
      Focus(c.focus);
      HideWindows(c.hide);
      const uint32_t frames = FramesInASecond();
      EXPECT_GE(frames + 1, c.frames);
      EXPECT_LE(frames, c.frames + 1);
    }
    HideWindows(0);
    Focus(true);
  }
};

TEST_F(GmRoadPacingTest, EachScreenRunsAtTheRateItsWindowAsks) {
  struct Run {
    const char* what;
    int32_t limit;  // the frame-rate preference: 0 none, 1 at most 30
    uint32_t focused, unfocused, hidden;
  };
  // The device's present does not wait, so with synchronisation on the loop
  // paces a focused window at the display's refresh (60) or the lower limit;
  // an unfocused one at the background rate, a hidden one at the lowest.
  const Run runs[] = {
      {"no limit", 0, 60, 60, 15},
      {"at most 30", 1, 30, 30, 15},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    auto adapter = std::make_shared<UiKitAdapter>();
    adapter->desc.id.vendorId = adapter->desc.id.deviceId = 0;  // no warning about the card
    adapter->desc.caps.presentWaitsForRefresh = 0;
    UiKitStartSpec spec;
    spec.adapter = adapter;
    Begin({}, spec);
    InContext([&] { PrSetOption(PR_OPTION_FPS_LIMIT, run.limit); });
    LockstepGameServer();
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
    ExpectRates("login", run.focused, run.unfocused, run.hidden);
    ASSERT_EQ(SignIn(kUiLoopbackKitAddress), 1u);
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
    ExpectRates("select", run.focused, run.unfocused, run.hidden);
    ASSERT_NO_FATAL_FAILURE(Play());
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_GAME)) << "no game view";
    ASSERT_TRUE(StepUntil([] { return GmViewGetFrame() != 0; }));
    ExpectRates("map", run.focused, run.unfocused, run.hidden);
    End();
  }
}

}  // namespace
