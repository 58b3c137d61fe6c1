// The graphics options page: display entries from the adapter's modes, the
// current selections, applying with and without confirmation, the countdown,
// failed commits, the quality slider, the interface scale and the relayout.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiOptionsKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using DlgOptGrMode = GrCapture::Adapter::Mode;
constexpr uint32_t kDlgOptGrFull = 0, kDlgOptGrWindowed = 2;

// The device's display as the page reads it.
struct DlgOptGrDisplay {
  uint32_t mode, width, height, refresh, kind;
};

class DlgOptGrTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    scope = std::make_unique<UiOptionsScope>();
    capture->adapters = {{u"Card", 0, 256u << 20, {}}};
  }
  void TearDown() override {
    if (page) FrDestroy(page);
    capture->onRecord = nullptr;
    capture->ScriptAnswer(GR_CMD_APPLY_CHANGES, 0);
    scope.reset();
    UiKit::TearDown();
  }
  static HGrDevice Device() { return FrGetDevice(); }
  static uint32_t Option(uint32_t mode, uint32_t option) { return GrDeviceGetModeOption(Device(), mode, option); }
  static void SetDisplay(const DlgOptGrDisplay& d) {
    GrDeviceSetMode(Device(), d.mode);
    GrDeviceSetOption(Device(), d.mode, 10, d.width);
    GrDeviceSetOption(Device(), d.mode, 11, d.height);
    GrDeviceSetOption(Device(), d.mode, 8, d.refresh);
    GrDeviceSetOption(Device(), d.mode, 16, d.kind);
    ASSERT_EQ(GrDeviceCommitOptions(Device()), 1);
  }
  void Modes(std::vector<DlgOptGrMode> modes) { capture->adapters[0].modes = std::move(modes); }
  FrId Open() {
    page = FrCreate(host, 0, 1, DlgOptGrProc, 0, u"DlgOptGr");
    FrSetRect(page, {10, 10}, {700, 600});
    Frame();
    return page;
  }
  FrId Child(int32_t id) const { return FrGetChild(page, id); }
  std::vector<uint32_t> Values(int32_t list) const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < CtlDropListGetCount(Child(list)); ++i)
      out.push_back(CtlDropListGetItemData(Child(list), int32_t(i)));
    return out;
  }
  std::u16string ItemText(int32_t list, int32_t index) const {
    wchar text[64] = {};
    CtlDropListGetItemText(Child(list), index, 64, text);
    return text;
  }
  int32_t Selected(int32_t list) const { return CtlDropListGetSelection(Child(list)); }
  // The player picks an item of a list.
  void Pick(int32_t list, int32_t index) {
    CtlSendMsg81(Child(list), uintptr_t(index));
    FrNotifyParent(Child(list), 6, uintptr_t(index), 0);
  }
  int32_t Slider() const {
    int32_t value = -1;
    CtlSendMsg(Child(DLG_OPT_GR_QUALITY), 72, reinterpret_cast<uintptr_t>(&value));
    return value;
  }
  // The next `count` commits that send changes fail.
  void FailCommits(uint32_t count) {
    failing = count;
    capture->ScriptAnswer(GR_CMD_APPLY_CHANGES, 1);
    capture->onRecord = [this](uint32_t, uint32_t type) {
      if (type == GR_CMD_APPLY_CHANGES && failing && --failing == 0) capture->ScriptAnswer(GR_CMD_APPLY_CHANGES, 0);
    };
  }

  std::unique_ptr<UiOptionsScope> scope;
  FrId page = 0;
  uint32_t failing = 0;
};

// ---- Display entries -------------------------------------------------------------

TEST_F(DlgOptGrTest, DisplayEntriesFromTheAdapterModes) {
  struct Size {
    uint32_t width, height;
    std::vector<uint32_t> rates;
  };
  struct Case {
    const char* name;
    std::vector<DlgOptGrMode> modes;
    std::vector<Size> sizes;  // the full-screen entries after the three windowed kinds
  };
  const Case cases[] = {
      {"16-bit, too narrow and too low modes offer the windowed kinds alone",
       {{1024, 768, 16, 60}, {799, 600, 32, 60}, {800, 599, 32, 60}, {640, 480, 32, 60}},
       {}},
      {"one size at two rates is one entry with both rates ascending",
       {{1024, 768, 32, 75}, {1024, 768, 32, 60}},
       {{1024, 768, {60, 75}}}},
      {"sizes by width, then height; one rate of two formats once",
       {{1280, 1024, 32, 60}, {800, 600, 24, 60}, {1280, 720, 32, 60}, {1280, 720, 32, 60}, {1024, 768, 16, 85},
        {1024, 768, 32, 70}},
       {{800, 600, {60}}, {1024, 768, {70}}, {1280, 720, {60}}, {1280, 1024, {60}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modes(c.modes);
    SetDisplay({kDlgOptGrWindowed, 1024, 768, 0, 0});
    Open();
    std::vector<uint32_t> indexes;
    for (uint32_t i = 0; i < 3 + c.sizes.size(); ++i) indexes.push_back(i);
    EXPECT_EQ(Values(DLG_OPT_GR_RESOLUTION), indexes);
    const std::u16string kinds[] = {u"Text 1351", u"Text 78864", u"Text 100267"};
    // Each windowed kind has the one default rate, its list locked.
    for (int32_t kind = 0; kind < 3; ++kind) {
      Pick(DLG_OPT_GR_RESOLUTION, kind);
      Frame();
      EXPECT_EQ(ItemText(DLG_OPT_GR_RESOLUTION, kind), kinds[kind]);
      EXPECT_EQ(Values(DLG_OPT_GR_REFRESH), (std::vector<uint32_t>{0}));
      EXPECT_EQ(ItemText(DLG_OPT_GR_REFRESH, 0), u"Text 1355");
      EXPECT_FALSE(FrIsEnabled(Child(DLG_OPT_GR_REFRESH)));
    }
    // Each full-screen entry sets its size and offers its rates.
    for (uint32_t i = 0; i < c.sizes.size(); ++i) {
      Pick(DLG_OPT_GR_RESOLUTION, int32_t(3 + i));
      EXPECT_EQ(Option(kDlgOptGrFull, 10), c.sizes[i].width) << i;
      EXPECT_EQ(Option(kDlgOptGrFull, 11), c.sizes[i].height) << i;
      EXPECT_EQ(Values(DLG_OPT_GR_REFRESH), c.sizes[i].rates) << i;
      Frame();
      EXPECT_EQ(ItemText(DLG_OPT_GR_REFRESH, 0), u"Text 1354");
      EXPECT_EQ(ItemText(DLG_OPT_GR_RESOLUTION, int32_t(3 + i)), u"Text 1352");
      EXPECT_TRUE(FrIsEnabled(Child(DLG_OPT_GR_REFRESH)));
    }
    FrDestroy(page);
    page = 0;
  }
}

TEST_F(DlgOptGrTest, TheCurrentDisplayIsSelected) {
  const std::vector<DlgOptGrMode> modes = {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}};
  struct Case {
    const char* name;
    DlgOptGrDisplay display;
    int32_t entry, refreshItem;
    const char* log;
  };
  const Case cases[] = {
      {"a windowed kind", {kDlgOptGrWindowed, 1024, 768, 0, 2}, 2, 0, nullptr},
      {"a full-screen size and its rate", {kDlgOptGrFull, 1024, 768, 75, 0}, 4, 1, nullptr},
      {"a rate the entry lacks takes its first", {kDlgOptGrFull, 1024, 768, 85, 0}, 4, 0, nullptr},
      {"a size no mode has takes entry 0",
       {kDlgOptGrFull, 1280, 1024, 60, 0},
       0,
       0,
       "Current gr device mode (mode:screen, width:1280, height:1024) does not match any enumerated modes"},
  };
  Modes(modes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDisplay(c.display);
    TakeLog();
    Open();
    EXPECT_EQ(Selected(DLG_OPT_GR_RESOLUTION), c.entry);
    EXPECT_EQ(Selected(DLG_OPT_GR_REFRESH), c.refreshItem);
    EXPECT_EQ(FrIsEnabled(Child(DLG_OPT_GR_REFRESH)) != 0, c.entry >= 3);
    bool logged = false;
    for (const std::string& line : TakeLog()) logged |= c.log && line.find(c.log) != std::string::npos;
    EXPECT_EQ(logged, c.log != nullptr);
    FrDestroy(page);
    page = 0;
  }
}

TEST_F(DlgOptGrTest, MultisampleLevelsFollowTheCapabilitiesAndFullScreenLock) {
  Modes({{1024, 768, 32, 60}});
  struct Case {
    const char* name;
    uint32_t mode, caps, noFullMultisample, level;
    std::vector<uint32_t> offered;
    int32_t item;
    bool enabled;
  };
  const Case cases[] = {
      {"no capability: level 0 alone", kDlgOptGrWindowed, 0, 0, 0, {0}, 0, true},
      {"levels 1 and 3 offered, 3 current", kDlgOptGrWindowed, 1024 | 4096, 0, 3, {0, 1, 3}, 2, true},
      {"every level", kDlgOptGrFull, 1024 | 2048 | 4096 | 8192, 0, 4, {0, 1, 2, 3, 4}, 4, true},
      {"full screen without multisampling: locked", kDlgOptGrFull, 1024, 1, 0, {0, 1}, 0, false},
      {"windowed while full screen cannot: open", kDlgOptGrWindowed, 1024, 1, 1, {0, 1}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDisplay({c.mode, 1024, 768, 60, 0});
    GrDeviceSetOption(Device(), c.mode, 19, c.caps);
    GrDeviceSetOption(Device(), c.mode, 5, c.level);
    GrDeviceSetOption(Device(), kDlgOptGrFull, 2, c.noFullMultisample);
    ASSERT_EQ(GrDeviceCommitOptions(Device()), 1);
    Open();
    EXPECT_EQ(Values(DLG_OPT_GR_MULTISAMPLE), c.offered);
    EXPECT_EQ(Selected(DLG_OPT_GR_MULTISAMPLE), c.item);
    EXPECT_EQ(FrIsEnabled(Child(DLG_OPT_GR_MULTISAMPLE)) != 0, c.enabled);
    FrDestroy(page);
    page = 0;
  }
}

// ---- Applying ------------------------------------------------------------------------

TEST_F(DlgOptGrTest, ApplyWritesTheOptionsAndAsksForConfirmationOnlyForFullScreenChanges) {
  const std::vector<DlgOptGrMode> modes = {{1024, 768, 32, 60}, {1280, 1024, 32, 60}};
  struct Written {
    uint32_t mode, option, value;
  };
  struct Case {
    const char* name;
    DlgOptGrDisplay from;
    int32_t entry;  // 3: 1024 x 768, 4: 1280 x 1024
    uint32_t modeAfter;
    bool confirm;
    std::vector<Written> options;
    uint32_t refreshPref, borderlessPref, windowedPref;
  };
  const Case cases[] = {
      {"a new full-screen size", {kDlgOptGrFull, 1024, 768, 60, 0}, 4, kDlgOptGrFull, true,
       {{0, 10, 1280}, {0, 11, 1024}, {0, 8, 60}}, 60, 0, 0},
      {"another windowed kind", {kDlgOptGrWindowed, 1024, 768, 0, 0}, 1, kDlgOptGrWindowed, false,
       {{2, 16, 1}}, 0, 1, 0},
      {"windowed to full screen at the same size", {kDlgOptGrWindowed, 1024, 768, 60, 0}, 3, kDlgOptGrFull, true,
       {{0, 10, 1024}, {0, 11, 768}}, 0, 0, 0},
      {"full screen to windowed", {kDlgOptGrFull, 1024, 768, 60, 0}, 0, kDlgOptGrWindowed, false,
       {{2, 16, 0}}, 0, 0, 1},
  };
  Modes(modes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both modes start from the case's display, so only the change shows.
    SetDisplay({c.from.mode == kDlgOptGrFull ? kDlgOptGrWindowed : kDlgOptGrFull, c.from.width, c.from.height,
                c.from.refresh, c.from.kind});
    SetDisplay(c.from);
    PrSetValue(PR_VALUE_REFRESH, 0);
    PrSetValue(PR_VALUE_SCREEN_BORDERLESS, 0);
    PrSetBool(PR_BOOL_WINDOWED, 0);
    Open();
    Pick(DLG_OPT_GR_RESOLUTION, c.entry);
    EXPECT_EQ(GrDeviceGetMode(Device()), c.modeAfter);
    for (const Written& w : c.options) EXPECT_EQ(Option(w.mode, w.option), w.value) << w.mode << "/" << w.option;
    EXPECT_EQ(FrGetChild(page, DLG_OPT_GR_CONFIRM) != 0, c.confirm);
    EXPECT_EQ(PrGetValue(PR_VALUE_REFRESH), c.refreshPref);
    EXPECT_EQ(PrGetValue(PR_VALUE_SCREEN_BORDERLESS), c.borderlessPref);
    EXPECT_EQ(PrGetBool(PR_BOOL_WINDOWED), c.windowedPref);
    FrDestroy(page);
    page = 0;
  }
}

TEST_F(DlgOptGrTest, MultisampleGoesToBothModesUnlessFullScreenCannot) {
  Modes({{1024, 768, 32, 60}});
  for (uint32_t noFull : {0u, 1u}) {
    SCOPED_TRACE(noFull);
    SetDisplay({kDlgOptGrWindowed, 1024, 768, 0, 0});
    GrDeviceSetOption(Device(), kDlgOptGrWindowed, 19, 1024 | 2048);
    GrDeviceSetOption(Device(), kDlgOptGrWindowed, 5, 0);
    GrDeviceSetOption(Device(), kDlgOptGrFull, 5, 0);
    GrDeviceSetOption(Device(), kDlgOptGrFull, 2, noFull);
    ASSERT_EQ(GrDeviceCommitOptions(Device()), 1);
    Open();
    Pick(DLG_OPT_GR_MULTISAMPLE, 2);
    EXPECT_EQ(Option(kDlgOptGrWindowed, 5), 2u);
    EXPECT_EQ(Option(kDlgOptGrFull, 5), noFull ? 0u : 2u);
    EXPECT_EQ(PrGetOption(PR_OPTION_MULTI_SAMPLE), 2);
    EXPECT_EQ(FrGetChild(page, DLG_OPT_GR_CONFIRM), 0u);
    FrDestroy(page);
    page = 0;
  }
}

// ---- Confirmation -------------------------------------------------------------------

class DlgOptGrConfirmTest : public DlgOptGrTest {
 protected:
  void SetUp() override {
    DlgOptGrTest::SetUp();
    Modes({{1024, 768, 32, 60}, {1280, 1024, 32, 60}});
    SetDisplay({kDlgOptGrFull, 1024, 768, 60, 0});
    GrDeviceSetOption(Device(), kDlgOptGrFull, 19, 1024);
    GrDeviceSetOption(Device(), kDlgOptGrFull, 5, 1);
    GrDeviceSetOption(Device(), kDlgOptGrWindowed, 5, 1);
    ASSERT_EQ(GrDeviceCommitOptions(Device()), 1);
    Open();
    Pick(DLG_OPT_GR_RESOLUTION, 4);
  }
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
  ScriptPassOn(3, dialog);
  Script(
      3, FR_MSG_TIMER,
      [&](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
        const auto* t = reinterpret_cast<const FrTimerRec*>(p1);
        left.push_back(long(t->id) - std::lround(t->elapsed));
        return FrCallNextProc(msg, p1, p2);
      },
      dialog);
  FrAddHandler(dialog, Proc(3), 0);
  UiKitWatch(page);
  for (int i = 0; i < 4 * 14; ++i) Frame(250);
  ExpectSize(1280, 1024);
  EXPECT_NE(Dialog(), 0u);
  for (int i = 0; i < 4 * 2 && Dialog(); ++i) Frame(250);
  EXPECT_EQ(Dialog(), 0u);
  std::vector<long> expected;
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
  Click(FrGetChild(Dialog(), 6));
  for (int i = 0; i < 4 * 20; ++i) Frame(250);
  EXPECT_EQ(Dialog(), 0u);
  ExpectSize(1280, 1024);
  // What was kept is what a later failure goes back to.
  FailCommits(1);
  Pick(DLG_OPT_GR_RESOLUTION, 3);
  ExpectSize(1280, 1024);
  EXPECT_EQ(Selected(DLG_OPT_GR_RESOLUTION), 4);
}

TEST_F(DlgOptGrConfirmTest, AFailedCommitIsUndoneAndTold) {
  Click(FrGetChild(Dialog(), 6));
  Frame();
  FailCommits(1);
  Pick(DLG_OPT_GR_RESOLUTION, 3);
  ExpectSize(1280, 1024);
  EXPECT_EQ(Selected(DLG_OPT_GR_RESOLUTION), 4);
  const FrId told = FrGetChild(page, DLG_OPT_GR_FAILED);
  ASSERT_NE(told, 0u);
  EXPECT_TRUE(FrHasHandler(told, UiCtlMsgDlgProc));
  EXPECT_TRUE(FrHasHandler(told, UiCtlDlgProc));
  EXPECT_EQ(FrGetChild(page, DLG_OPT_GR_CONFIRM), 0u);
  EXPECT_FALSE(UiKitCloseAsked());
}

TEST_F(DlgOptGrConfirmTest, ASecondFailedCommitShowsTheAlertAndClosesTheContext) {
  UiKitAlertAnswers alerts;
  Click(FrGetChild(Dialog(), 6));
  Frame();
  FailCommits(100);
  Pick(DLG_OPT_GR_RESOLUTION, 3);
  EXPECT_EQ(alerts.raised, 1u);
  EXPECT_TRUE(UiKitCloseAsked());
}

TEST_F(DlgOptGrConfirmTest, AFailedUndoShowsTheAlertAndClosesTheContext) {
  UiKitAlertAnswers alerts;
  FailCommits(100);
  Click(FrGetChild(Dialog(), 4));
  EXPECT_EQ(alerts.raised, 1u);
  EXPECT_TRUE(UiKitCloseAsked());
}

// ---- Quality, scale, broadcasts -------------------------------------------------------------

TEST_F(DlgOptGrTest, TheQualitySliderSetsEveryDetailSettingAndItsPreference) {
  struct Case {
    int32_t level;
    int32_t terrain, reflection;
    uint32_t shader, filtering, texture, shadow;
    bool postProcess, playerResolution;
  };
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
    CtlSendMsg71(Child(DLG_OPT_GR_QUALITY), uintptr_t(c.level));
    FrNotifyParent(Child(DLG_OPT_GR_QUALITY), 7, uintptr_t(c.level), 0);
    EXPECT_EQ(MapGetSetting(2), c.terrain);
    EXPECT_EQ(MapGetSetting(1), c.reflection);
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
    EXPECT_EQ(std::count(got.begin(), got.end(), DLG_OPT_GR_MSG_REFRESH), 1);
  }
}

TEST_F(DlgOptGrTest, TheSliderShowsTheLevelOfTheCurrentSettings) {
  struct Case {
    int32_t terrain, reflection;
    uint32_t shadow;
    bool postProcess;
    int32_t level;
  };
  const Case cases[] = {
      {0, 0, 1, false, 0}, {1, 0, 1, false, 0}, {2, 1, 2, false, 1}, {3, 2, 3, false, 2}, {4, 2, 3, false, 2},
      {1, 0, 1, true, 2},  {2, 3, 3, false, 1}, {2, 2, 4, false, 1}, {2, 3, 4, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.terrain << " " << c.reflection << " " << c.shadow << " " << c.postProcess);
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

TEST_F(DlgOptGrTest, TheInterfaceScaleIsOfferedAbove800By600AndChosenWithItsPreference) {
  SetDisplay({kDlgOptGrWindowed, 800, 600, 0, 0});
  Open();
  EXPECT_EQ(Values(DLG_OPT_GR_SCALE), (std::vector<uint32_t>{~0u, 0, 1, 2}));
  EXPECT_FALSE(FrIsEnabled(Child(DLG_OPT_GR_SCALE)));
  EXPECT_EQ(Selected(DLG_OPT_GR_SCALE), 0);

  SetDisplay({kDlgOptGrWindowed, 1024, 768, 0, 0});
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

TEST_F(DlgOptGrTest, FullScreenLosingMultisamplingRefreshesTheList) {
  Modes({{1024, 768, 32, 60}});
  SetDisplay({kDlgOptGrFull, 1024, 768, 60, 0});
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

TEST_F(DlgOptGrTest, PlacementNoticesBeforeTheTimerGiveOneRelayout) {
  Open();
  ScriptPassOn(2, page);
  FrAddHandler(page, Proc(2), 0);
  Frame();
  ClearLog();
  for (int32_t child : {1, 7, 0}) FrRefreshPlacement(Child(child));
  // Children from 8 up are not watched.
  FrRefreshPlacement(Child(DLG_OPT_GR_HEADER));
  Frame();
  Frame();
  const auto timers = CallsOf({FR_MSG_TIMER});
  EXPECT_EQ(timers.size(), 1u);
  EXPECT_EQ(CallsOf({FR_MSG_SIZE_CHANGED}).size(), 1u);
}

}  // namespace
