// The graphics options page: the confirmation's countdown, failed commits,
// the quality slider, the interface scale, broadcasts and the relayout.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"
#include "support/ui/DlgOptGrKit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Builds the options page on a scripted graphics device, changes its controls as a player would,
// and compares the device options, list selections and stored preferences afterwards. The device's
// modes and current display are set before the page opens, because the page takes its entries and
// selections from them. The confirmation tests begin with a size change already pending, while the
// settings tests open the page themselves. Frames are advanced by hand, so countdowns and delayed
// layout take a known time.
class DlgOptGrSettingsTest : public DlgOptGrKit {};

// ---- Confirmation -------------------------------------------------------------------

class DlgOptGrConfirmTest : public DlgOptGrKit {
 protected:
  // Leaves each test with 1280 x 1024 applied and its confirmation waiting. Entries 0 to 2 are the
  // windowed kinds, so the two modes are entries 3 and 4 and the pick of 4 is a real full-screen
  // change.
  void SetUp() override {
    DlgOptGrKit::SetUp();
    Modes({{1024, 768, 32, 60}, {1280, 1024, 32, 60}});
    SetDisplay({kDlgOptGrFull, 1024, 768, 60, 0});
    // Option 19 holds the capability bits, and 1024 offers level 1. Option 5 is the level in use;
    // it starts at 1 rather than 0, so an undo that reset it would be noticed.
    GrDeviceSetOption(Device(), kDlgOptGrFull, 19, 1024);
    GrDeviceSetOption(Device(), kDlgOptGrFull, 5, 1);
    GrDeviceSetOption(Device(), kDlgOptGrWindowed, 5, 1);
    // Committed before the page opens, so this is the state the undo has to return to.
    ASSERT_EQ(GrDeviceCommitOptions(Device()), 1);
    Open();
    Pick(DLG_OPT_GR_RESOLUTION, 4);
  }
  // Gives 0 once the dialog is gone, which the tests use as the sign that it closed.
  FrId Dialog() const { return FrGetChild(page, DLG_OPT_GR_CONFIRM); }
  void ExpectSize(uint32_t width, uint32_t height) {
    EXPECT_EQ(Option(kDlgOptGrFull, 10), width);
    EXPECT_EQ(Option(kDlgOptGrFull, 11), height);
  }
};

TEST_F(DlgOptGrConfirmTest, UnansweredItCountsDownFifteenSecondsAndUndoes) {
  const FrId dialog = Dialog();
  ASSERT_NE(dialog, 0u);
  EXPECT_TRUE(FrHasHandler(dialog, DlgTimeoutProc));
  EXPECT_EQ(FrTestStyle(dialog, 0x14000), 0x14000u);
  // The seconds each timer leaves, as the dialog computes them.
  std::vector<long> left;
  // The probe passes on what it does not script, so the dialog keeps working beneath it.
  ScriptPassOn(3, dialog);
  Script(
      3, FR_MSG_TIMER,
      [&](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
        // Rounding absorbs the small drift of frame times: an id of 15 with 2.1 seconds elapsed
        // counts as 13 left.
        const auto* t = reinterpret_cast<const FrTimerRec*>(p1);
        left.push_back(long(t->id) - std::lround(t->elapsed));
        return FrCallNextProc(msg, p1, p2);
      },
      dialog);
  FrAddHandler(dialog, Proc(3), 0);
  UiKitWatch(page);
  // 56 frames of 250 ms make 14 seconds, one short of the limit, so the new size must still stand.
  for (int i = 0; i < 4 * 14; ++i) Frame(250);
  ExpectSize(1280, 1024);
  EXPECT_NE(Dialog(), 0u);
  // Up to two more seconds carry the time past 15. The loop ends as soon as the dialog closes.
  for (int i = 0; i < 4 * 2 && Dialog(); ++i) Frame(250);
  EXPECT_EQ(Dialog(), 0u);
  std::vector<long> expected;
  // Sixteen values, 15 down to 0: a skipped, repeated or late timer changes the list and fails the
  // comparison.
  for (long s = 15; s >= 0; --s) expected.push_back(s);
  EXPECT_EQ(left, expected);
  ExpectSize(1024, 768);
  EXPECT_EQ(Selected(DLG_OPT_GR_RESOLUTION), 3);
  // Multisampling stays as it was.
  EXPECT_EQ(Selected(DLG_OPT_GR_MULTISAMPLE), 1);
  EXPECT_EQ(Option(kDlgOptGrFull, 5), 1u);
}

TEST_F(DlgOptGrConfirmTest, TheConfirmingButtonKeepsTheNewSize) {
  ASSERT_NE(Dialog(), 0u);
  // Child 6 confirms. The 80 frames that follow are 20 seconds, well past the countdown, so a
  // timer left running would undo the size.
  Click(FrGetChild(Dialog(), 6));
  for (int i = 0; i < 4 * 20; ++i) Frame(250);
  EXPECT_EQ(Dialog(), 0u);
  ExpectSize(1280, 1024);
  // What was kept is what a later failure goes back to.
  FailCommits(1);
  // This pick fails to commit, and the page returns to the confirmed 1280 x 1024 at entry 4, not
  // to the 1024 x 768 it was opened with.
  Pick(DLG_OPT_GR_RESOLUTION, 3);
  ExpectSize(1280, 1024);
  EXPECT_EQ(Selected(DLG_OPT_GR_RESOLUTION), 4);
}

TEST_F(DlgOptGrConfirmTest, AFailedCommitIsUndoneAndTold) {
  // Confirming first settles 1280 x 1024, so the failure below belongs to a new change and not to
  // the pending one.
  Click(FrGetChild(Dialog(), 6));
  Frame();
  // One failure hits the change itself; the commit that undoes it succeeds, which is why the page
  // only reports the failure and stays open.
  FailCommits(1);
  Pick(DLG_OPT_GR_RESOLUTION, 3);
  ExpectSize(1280, 1024);
  EXPECT_EQ(Selected(DLG_OPT_GR_RESOLUTION), 4);
  const FrId told = FrGetChild(page, DLG_OPT_GR_FAILED);
  ASSERT_NE(told, 0u);
  EXPECT_TRUE(FrHasHandler(told, UiCtlMsgDlgProc));
  EXPECT_TRUE(FrHasHandler(told, UiCtlDlgProc));
  // A change that never took effect leaves nothing to confirm.
  EXPECT_EQ(FrGetChild(page, DLG_OPT_GR_CONFIRM), 0u);
  EXPECT_FALSE(UiKitCloseAsked());
}

TEST_F(DlgOptGrConfirmTest, ASecondFailedCommitShowsTheAlertAndClosesTheContext) {
  UiKitAlertAnswers alerts;
  Click(FrGetChild(Dialog(), 6));
  Frame();
  // Enough failures to cover both the change and its undo, so no working state can be reached.
  FailCommits(100);
  Pick(DLG_OPT_GR_RESOLUTION, 3);
  EXPECT_EQ(alerts.raised, 1u);
  EXPECT_TRUE(UiKitCloseAsked());
}

TEST_F(DlgOptGrConfirmTest, AFailedUndoShowsTheAlertAndClosesTheContext) {
  UiKitAlertAnswers alerts;
  FailCommits(100);
  // Child 4 refuses the new size. The change itself was committed in SetUp, so here it is the undo
  // that fails.
  Click(FrGetChild(Dialog(), 4));
  EXPECT_EQ(alerts.raised, 1u);
  EXPECT_TRUE(UiKitCloseAsked());
}

// ---- Quality, scale, broadcasts -------------------------------------------------------------

TEST_F(DlgOptGrSettingsTest, TheQualitySliderSetsEveryDetailSettingAndItsPreference) {
  struct Case {
    int32_t level;
    int32_t terrain, reflection;
    uint32_t shader, filtering, texture, shadow;
    bool postProcess, playerResolution;
  };
  // The levels jump about instead of rising, so terrain, reflection, shader, shadow and
  // post-processing differ from the row before and a setting left unwritten shows.
  const Case cases[] = {
      {3, 3, 3, 3, 1, 0, 4, true, true},
      {0, 1, 0, 1, 0, 1, 1, false, false},
      {2, 3, 2, 3, 0, 0, 3, true, false},
      {1, 2, 1, 2, 0, 0, 2, false, false},
  };
  Open();
  const FrId advanced = Child(DLG_OPT_GR_ADVANCED);
  ScriptPassOn(2, advanced);
  FrAddHandler(advanced, Proc(2), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ClearLog();
    // Setting the value and then notifying the parent with code 7 together stand for the player's
    // move.
    CtlSendMsg71(Child(DLG_OPT_GR_QUALITY), uintptr_t(c.level));
    FrNotifyParent(Child(DLG_OPT_GR_QUALITY), 7, uintptr_t(c.level), 0);
    EXPECT_EQ(MapGetSetting(2), c.terrain);
    EXPECT_EQ(MapGetSetting(1), c.reflection);
    // Shader, filtering and texture detail go to both modes, whichever one is in use.
    for (uint32_t mode : {kDlgOptGrWindowed, kDlgOptGrFull}) {
      EXPECT_EQ(Option(mode, 9), c.shader) << mode;
      EXPECT_EQ(Option(mode, 12), c.filtering) << mode;
      EXPECT_EQ(Option(mode, 13), c.texture) << mode;
    }
    EXPECT_EQ(UiNeighbourNullState().shadowMode, c.shadow);
    EXPECT_EQ(PostProcIsReady(), c.postProcess);
    EXPECT_EQ(PrGetOption(PR_OPTION_TERRAIN_QUALITY), c.terrain);
    EXPECT_EQ(PrGetOption(PR_OPTION_REFLECTIONS), c.reflection);
    EXPECT_EQ(PrGetOption(PR_OPTION_SHADER_QUALITY), int32_t(c.shader));
    EXPECT_EQ(PrGetValue(PR_VALUE_TEX_FILTER_MODE), c.filtering);
    EXPECT_EQ(PrGetOption(PR_OPTION_SHADOW_QUALITY), int32_t(c.shadow));
    EXPECT_EQ(PrGetValue(PR_VALUE_TEXTURE_LOD), c.texture);
    EXPECT_EQ(PrGetBool(PR_BOOL_POST_PROCESS), uint32_t(c.postProcess));
    EXPECT_EQ(PrGetBool(PR_BOOL_PLAYER_RESOLUTION), uint32_t(c.playerResolution));
    const std::vector<uint32_t> got = Messages(advanced);
    // One move changes many settings but must refresh the advanced panel once; the log is cleared
    // for each row so the count is its own.
    EXPECT_EQ(std::count(got.begin(), got.end(), DLG_OPT_GR_MSG_REFRESH), 1);
  }
}

TEST_F(DlgOptGrSettingsTest, TheSliderShowsTheLevelOfTheCurrentSettings) {
  struct Case {
    int32_t terrain, reflection;
    uint32_t shadow;
    bool postProcess;
    int32_t level;
  };
  // Terrain gives the base level: 0 and 1 show 0, 2 shows 1, 3 and 4 show 2. Post-processing lifts
  // the low settings of the sixth row to 2. Level 3 needs reflection 3 and shadow 4 together;
  // either alone at terrain 2 stays at 1.
  const Case cases[] = {
      {0, 0, 1, false, 0}, {1, 0, 1, false, 0}, {2, 1, 2, false, 1}, {3, 2, 3, false, 2}, {4, 2, 3, false, 2},
      {1, 0, 1, true, 2},  {2, 3, 3, false, 1}, {2, 2, 4, false, 1}, {2, 3, 4, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.terrain << " " << c.reflection << " " << c.shadow << " " << c.postProcess);
    // The settings are written to their owners directly, so the page has to work the level out
    // when it opens.
    MapSetSetting(2, c.terrain);
    MapSetSetting(1, c.reflection);
    UiAgentsSetShadowMode(0, c.shadow);
    if (c.postProcess) PostProcInit();
    else PostProcShutdown();
    Open();
    EXPECT_EQ(Slider(), c.level);
    FrDestroy(page);
    page = 0;
  }
}

TEST_F(DlgOptGrSettingsTest, TheInterfaceScaleIsOfferedAbove800By600AndChosenWithItsPreference) {
  SetDisplay({kDlgOptGrWindowed, 800, 600, 0, 0});
  Open();
  // The first item, ~0u, is the one shown while scaling is not offered. Levels therefore sit one
  // item later: item 1 is level 0 and item 3 is level 2.
  EXPECT_EQ(Values(DLG_OPT_GR_SCALE), (std::vector<uint32_t>{~0u, 0, 1, 2}));
  EXPECT_FALSE(FrIsEnabled(Child(DLG_OPT_GR_SCALE)));
  EXPECT_EQ(Selected(DLG_OPT_GR_SCALE), 0);

  SetDisplay({kDlgOptGrWindowed, 1024, 768, 0, 0});
  // The broadcast makes the open page look at the display size again without being rebuilt.
  FrSendToTop(FrStackFromId(page), FR_BCAST_SCREEN_PIXELS, 0, 0);
  EXPECT_TRUE(FrIsEnabled(Child(DLG_OPT_GR_SCALE)));
  EXPECT_EQ(Selected(DLG_OPT_GR_SCALE), 1);  // level 0
  Pick(DLG_OPT_GR_SCALE, 3);
  EXPECT_EQ(FrGetUiScale(), 2);
  EXPECT_EQ(PrGetOption(PR_OPTION_UI_SCALE), 2);

  SetDisplay({kDlgOptGrWindowed, 800, 600, 0, 0});
  FrSendToTop(FrStackFromId(page), FR_BCAST_SCREEN_PIXELS, 0, 0);
  EXPECT_FALSE(FrIsEnabled(Child(DLG_OPT_GR_SCALE)));
  EXPECT_EQ(Selected(DLG_OPT_GR_SCALE), 0);
}

TEST_F(DlgOptGrSettingsTest, FullScreenLosingMultisamplingRefreshesTheList) {
  Modes({{1024, 768, 32, 60}});
  SetDisplay({kDlgOptGrFull, 1024, 768, 60, 0});
  // Levels 1 and 2 are offered, so level 2 is item 2. Option 2 at 0 lets full screen use
  // multisampling, so the list starts unlocked.
  GrDeviceSetOption(Device(), kDlgOptGrFull, 19, 1024 | 2048);
  GrDeviceSetOption(Device(), kDlgOptGrFull, 5, 2);
  GrDeviceSetOption(Device(), kDlgOptGrFull, 2, 0);
  ASSERT_EQ(GrDeviceCommitOptions(Device()), 1);
  Open();
  EXPECT_EQ(Selected(DLG_OPT_GR_MULTISAMPLE), 2);
  EXPECT_TRUE(FrIsEnabled(Child(DLG_OPT_GR_MULTISAMPLE)));
  // An input method of class 3 opens: the framework turns full-screen
  // multisampling off and tells the frames.
  Event(19, {0, 1, 3});
  EXPECT_EQ(Selected(DLG_OPT_GR_MULTISAMPLE), 0);
  EXPECT_FALSE(FrIsEnabled(Child(DLG_OPT_GR_MULTISAMPLE)));
}

TEST_F(DlgOptGrSettingsTest, PlacementNoticesBeforeTheTimerGiveOneRelayout) {
  Open();
  ScriptPassOn(2, page);
  FrAddHandler(page, Proc(2), 0);
  // Lets the work left over from opening finish, so the log starts from a quiet page.
  Frame();
  ClearLog();
  for (int32_t child : {1, 7, 0}) FrRefreshPlacement(Child(child));
  // Children from 8 up are not watched.
  FrRefreshPlacement(Child(DLG_OPT_GR_HEADER));
  // The second frame gives a surplus timer the chance to show itself.
  Frame();
  Frame();
  const auto timers = CallsOf({FR_MSG_TIMER});
  EXPECT_EQ(timers.size(), 1u);
  EXPECT_EQ(CallsOf({FR_MSG_SIZE_CHANGED}).size(), 1u);
}

}  // namespace
