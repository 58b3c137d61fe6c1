// The observer's HUD toggles: their starting states from the camera request
// and the preferences, what each toggle sends and stores, the panel's fade
// under the pointer and its width.
#include "Base/rtl/TimeApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

namespace {

// Opens the observer's HUD panel with chosen preferences and camera request, then checks its two
// boxes, what a click sends and stores, and the panel's opacity and width. The panel takes its
// starting states when it is created, so a test sets the request and preferences before Open. The
// camera request is shared state outside the panel, which is why the tear-down clears it for the
// next test.
class ObHudTest : public GmUiKit {
 protected:
  void TearDown() override {
    GmCamSetRequest(GM_CAM_REQ_OBSERVE_AUTO, 0);
    GmUiKit::TearDown();
  }
  FrId Open() { return view().Open(GM_CHILD_OBSERVE_AUTO, ObGameSelectHudProc, 0, 0, u"ObserveAuto"); }
  PrDefaultsScope prefs;
};

TEST_F(ObHudTest, TheCameraToggleStartsCheckedOnlyWithItsRequestAndPreference) {
  struct Case {
    uint32_t request, pref24, pref25;
    uint32_t camera, hide;
  } cases[] = {
      {1, 1, 0, 1, 0},
      {0, 1, 0, 0, 0},  // the preference without the request
      {1, 0, 1, 0, 1},
  };
  // The camera box needs both its request and its preference, while the hide box follows its
  // preference alone. The panel is destroyed after each case so that the next one is created from
  // the new values.
  for (const Case& c : cases) {
    GmCamSetRequest(GM_CAM_REQ_OBSERVE_AUTO, c.request);
    PrSetBool(OB_HUD_PREF_CAMERA, c.pref24);
    PrSetBool(OB_HUD_PREF_HIDE, c.pref25);
    const FrId hud = Open();
    EXPECT_EQ(CtlGetMsg72(FrGetChild(hud, OB_HUD_CHILD_CAMERA)), c.camera) << c.request << c.pref24;
    EXPECT_EQ(CtlGetMsg72(FrGetChild(hud, OB_HUD_CHILD_HIDE)), c.hide) << c.pref25;
    FrDestroy(hud);
  }
  EXPECT_EQ(SentOf(37).size(), 0u) << "the starting states send nothing";
}

TEST_F(ObHudTest, EachToggleTellsAndStores) {
  // The preference is set but the request is not, so the camera box starts unchecked and the first
  // click checks it.
  GmCamSetRequest(GM_CAM_REQ_OBSERVE_AUTO, 0);
  PrSetBool(OB_HUD_PREF_CAMERA, 1);
  const FrId hud = Open();
  const FrId camera = FrGetChild(hud, OB_HUD_CHILD_CAMERA), hide = FrGetChild(hud, OB_HUD_CHILD_HIDE);
  FrSendMsg(camera, 70, 0, 0);  // a click checks it
  EXPECT_EQ(SentOf(37), (std::vector<std::vector<uint32_t>>{{1}}));
  EXPECT_EQ(GmCamRequestValue(GM_CAM_REQ_OBSERVE_AUTO), 1u);
  EXPECT_EQ(PrGetBool(OB_HUD_PREF_CAMERA), 1u);
  FrSendMsg(camera, 70, 0, 0);
  // Holds only the second click's message, as the check above already took the first.
  EXPECT_EQ(SentOf(37), (std::vector<std::vector<uint32_t>>{{0}}));
  EXPECT_EQ(GmCamRequestValue(GM_CAM_REQ_OBSERVE_AUTO), 0u);
  EXPECT_EQ(PrGetBool(OB_HUD_PREF_CAMERA), 0u);
  FrSendMsg(hide, 70, 0, 0);
  EXPECT_EQ(PrGetBool(OB_HUD_PREF_HIDE), 1u);
  FrSendMsg(hide, 70, 0, 0);
  EXPECT_EQ(PrGetBool(OB_HUD_PREF_HIDE), 0u);
  EXPECT_EQ(SentOf(37).size(), 0u) << "the hide box tells the server nothing";
}

TEST_F(ObHudTest, ThePanelFadesInUnderThePointerAndIs130Wide) {
  const FrId hud = Open();
  const FrRect m = FrGetMargins(hud);
  // Offered 400, the panel still asks only for its fixed width plus its margins.
  EXPECT_EQ(FrGetPreferredSize(hud, Vec2{400, 0}).x - m.x0 - m.x1, OB_HUD_WIDTH) << "inside the panel's margins";
  FrSetRect(hud, Vec2{100, 100}, FrGetPreferredSize(hud, Vec2{0, 0}));
  Frame();
  EXPECT_FLOAT_EQ(FrGetOpacity(hud), 0.7f);
  // The pointer is over a child, not the panel's own surface; the panel must count that as being
  // under the pointer.
  input().HoverIn(FrGetChild(hud, OB_HUD_CHILD_CAMERA));
  // Ten frames of 100 ms give the fade a full second to finish; a single long frame might not.
  for (int i = 0; i < 10; ++i) TimeAdvanceFake(100), Frame(100);  // frame times are smoothed
  EXPECT_FLOAT_EQ(FrGetOpacity(hud), 1.0f);
  input().Move(Vec2{900, 700});  // away from the panel
  for (int i = 0; i < 10; ++i) TimeAdvanceFake(100), Frame(100);  // frame times are smoothed
  EXPECT_FLOAT_EQ(FrGetOpacity(hud), 0.7f);
}

}  // namespace
