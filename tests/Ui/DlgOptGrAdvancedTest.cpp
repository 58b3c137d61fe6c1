// The advanced graphics panel: the settings shown, what each control writes,
// post-processing by the device's capability, and auto-detect.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Map/MapApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/ui/DlgOptGrKit.h"

#include <vector>

namespace {

// The two feature bits must both be present: the post-processing test drops 0x4000 and expects a
// refusal. The memory figure is 64 times 2 to the 20th, or 67108864.
constexpr uint32_t kAdvCapable = 0x80000 | 0x4000, kAdvMemory = 64u << 20;

// Sets device options, map settings, shadow mode and preferences first, then opens the advanced
// panel, works its controls and reads the same places back. Setting a control and notifying the
// panel are separate steps, which the tests use to tell a changed control from a reported one. As
// each panel replaces the tracked id, Close comes before the next OpenPanel.
class DlgOptGrAdvancedTest : public DlgOptGrKit {
 protected:
  // The command line and parsed parameters outlive a single test, so they are put back here even
  // if a test stops early, before the base kit goes down.
  void TearDown() override {
    OsTestSetCommandLine(nullptr);
    ParamTestReset();
    DlgOptGrKit::TearDown();
  }
  // Both modes' options at once, committed.
  static void Options(std::initializer_list<std::pair<uint32_t, uint32_t>> options) {
    // Fullscreen and windowed mode get the same values, so a later difference between them can
    // only come from the panel.
    for (uint32_t mode : {kDlgOptGrFull, kDlgOptGrWindowed})
      for (const auto& [option, value] : options) GrDeviceSetOption(Device(), mode, option, value);
    // The options take effect together at the commit. A failed assertion leaves only this helper;
    // the calling test runs on, already marked as failed.
    ASSERT_EQ(GrDeviceCommitOptions(Device()), 1);
  }
  // Creates the panel and runs one frame. Settings the panel is expected to show must be in place
  // before this call.
  FrId OpenPanel() {
    page = FrCreate(host, 0, 0, DlgOptGrAdvancedProc, 0, u"Advanced");
    FrSetRect(page, {10, 10}, {500, 500});
    Frame();
    return page;
  }
  uint32_t Shown(int32_t list) const {
    const int32_t item = Selected(list);
    // ~0u marks a list without a selection, since 0 is a valid item value.
    return item < 0 ? ~0u : CtlDropListGetItemData(Child(list), item);
  }
  bool Checked(int32_t box) const {
    uint32_t checked = 0;
    FrSendMsg(Child(box), 72, 0, reinterpret_cast<uintptr_t>(&checked));
    return checked != 0;
  }
  // The player toggles a check box.
  void Toggle(int32_t box, bool on) {
    // Message 71 sets the box silently; the notification that follows, 7 for on and 8 for off, is
    // what the panel reacts to.
    FrSendMsg(Child(box), 71, on, 0);
    FrNotifyParent(Child(box), on ? 7 : 8, 0, 0);
  }
  int32_t Gamma() const {
    int32_t value = -1;
    // The slider takes the result pointer in the first parameter of message 72, whereas a check
    // box takes it in the second. Swapping them would leave the value at -1.
    FrSendMsg(Child(DLG_OPT_ADV_GAMMA), 72, reinterpret_cast<uintptr_t>(&value), 0);
    return value;
  }
  void MoveGamma(int32_t value) {
    CtlSendMsg71(Child(DLG_OPT_ADV_GAMMA), uintptr_t(value));
    // This panel applies gamma on code 7, during the move, unlike the general page's sliders,
    // which write on code 8 only.
    FrNotifyParent(Child(DLG_OPT_ADV_GAMMA), 7, uintptr_t(value), 0);
  }
  void Close() {
    FrDestroy(page);
    page = 0;
  }
};

TEST_F(DlgOptGrAdvancedTest, RefreshShowsTheCurrentSettings) {
  struct Case {
    const char* name;
    int32_t fpsPref;
    uint32_t shader, shadow, texture, filtering, vsync, gamma;
    int32_t terrain, reflection;
    bool noLod, playerResolution;
    // Shown: fps, shader, shadow, terrain, reflection, texture values; boxes; gamma slider.
    uint32_t fps, shownShader, shownShadow, shownTerrain, shownReflection, shownTexture;
    bool shownFiltering, shownVsync;
    int32_t slider;
  };
  // Gamma is 16.16 fixed point: 2u << 16 is 2.0 and stands at slider position 500. 65601 lies
  // slightly above 65536, the exact 1.0, because it is what the slider writes at its 1.0 position.
  // Terrain is held to 1 through 3, so 0 shows 1 and 4 shows 3.
  const Case cases[] = {
      {"the last frame-rate item, terrain 0 shows 1, gamma 0 is 1.0", 3, 1, 0, 2, 0, 0, 0, 0, 0, false, false,
       3, 1, 0, 1, 0, 2, false, false, DLG_OPT_ADV_GAMMA_ONE},
      {"terrain 4 shows 3; every switch on", 2, 3, 4, 0, 1, 1, 65601, 4, 3, true, true,
       2, 3, 4, 3, 3, 0, true, true, DLG_OPT_ADV_GAMMA_ONE},
      {"middle values; gamma 2.0", 0, 2, 2, 1, 0, 1, 2u << 16, 2, 1, false, true,
       0, 2, 2, 2, 1, 1, false, true, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrSetOption(PR_OPTION_FPS_LIMIT, c.fpsPref);
    // Device options by number: 9 shader, 13 texture, 12 filtering, 15 vertical sync, 4 gamma. The
    // other settings live in the preferences, the agents' shadow mode and the map, where setting 2
    // is terrain and 1 reflection.
    Options({{9, c.shader}, {13, c.texture}, {12, c.filtering}, {15, c.vsync}, {4, c.gamma}});
    UiAgentsSetShadowMode(0, c.shadow);
    MapSetSetting(2, c.terrain);
    MapSetSetting(1, c.reflection);
    PrSetBool(PR_BOOL_NO_LOD, c.noLod);
    PrSetBool(PR_BOOL_PLAYER_RESOLUTION, c.playerResolution);
    OpenPanel();
    EXPECT_EQ(Shown(DLG_OPT_ADV_FPS), c.fps);
    EXPECT_EQ(Shown(DLG_OPT_ADV_SHADER), c.shownShader);
    EXPECT_EQ(Shown(DLG_OPT_ADV_SHADOW), c.shownShadow);
    EXPECT_EQ(Shown(DLG_OPT_ADV_TERRAIN), c.shownTerrain);
    EXPECT_EQ(Shown(DLG_OPT_ADV_REFLECTION), c.shownReflection);
    EXPECT_EQ(Shown(DLG_OPT_ADV_TEXTURE), c.shownTexture);
    EXPECT_EQ(Checked(DLG_OPT_ADV_FILTERING), c.shownFiltering);
    EXPECT_EQ(Checked(DLG_OPT_ADV_VSYNC), c.shownVsync);
    EXPECT_EQ(Checked(DLG_OPT_ADV_NO_LOD), c.noLod);
    EXPECT_EQ(Checked(DLG_OPT_ADV_PLAYER_RESOLUTION), c.playerResolution);
    EXPECT_EQ(Gamma(), c.slider);
    // Message 70 shows settings changed behind the panel's back.
    MapSetSetting(1, 3);
    FrSendMsg(page, DLG_OPT_GR_MSG_REFRESH, 0, 0);
    // The first and last cases open with reflection 0 and 1, so a 3 here can only come from the
    // refresh.
    EXPECT_EQ(Shown(DLG_OPT_ADV_REFLECTION), 3u);
    Close();
  }
}

// What one change writes: the settings without a dirty bit on every apply,
// the others only from their own control.
TEST_F(DlgOptGrAdvancedTest, ApplyWritesByTheControlChanged) {
  enum Control { kTerrain, kShader, kTexture, kVsync, kGamma };
  struct Case {
    const char* name;
    Control control;
    bool shader, texture, vsync, gamma;  // the dirty-bit settings written
  };
  const Case cases[] = {
      {"terrain list", kTerrain, false, false, false, false}, {"shader list", kShader, true, false, false, false},
      {"texture list", kTexture, false, true, false, false},  {"vertical-sync box", kVsync, false, false, true, false},
      {"gamma slider", kGamma, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each starting value differs from the one its control is moved to below, for example shader 1
    // against 3 and texture 2 against 0, so a write and its absence are both visible. The
    // preferences below start at matching values.
    Options({{9, 1}, {13, 2}, {12, 0}, {15, 0}, {4, 0}});
    MapSetSetting(2, 2);
    MapSetSetting(1, 0);
    UiAgentsSetShadowMode(0, 0);
    PrSetOption(PR_OPTION_FPS_LIMIT, 1);
    PrSetOption(PR_OPTION_SHADER_QUALITY, 1);
    PrSetValue(PR_VALUE_TEXTURE_LOD, 2);
    PrSetBool(PR_BOOL_VERTICAL_SYNC, 0);
    PrSetValue(PR_VALUE_FULLSCREEN_GAMMA, 0);
    OpenPanel();
    // Drops what opening the panel may have sent, so the count further down covers this one apply.
    UiKitNotes().clear();
    // The controls change without telling the panel; only the one notified applies its dirty setting.
    CtlSendMsg81(Child(DLG_OPT_ADV_SHADER), 2);    // value 3
    CtlSendMsg81(Child(DLG_OPT_ADV_TEXTURE), 2);   // value 0
    // Message 81 takes an item's position, not its value. The two need not agree: shader item 2
    // carries value 3 and texture item 2 carries value 0.
    CtlSendMsg81(Child(DLG_OPT_ADV_SHADOW), 3);    // value 3
    CtlSendMsg81(Child(DLG_OPT_ADV_REFLECTION), 2);
    CtlSendMsg81(Child(DLG_OPT_ADV_FPS), 2);
    FrSendMsg(Child(DLG_OPT_ADV_FILTERING), 71, 1, 0);
    FrSendMsg(Child(DLG_OPT_ADV_PLAYER_RESOLUTION), 71, 1, 0);
    FrSendMsg(Child(DLG_OPT_ADV_NO_LOD), 71, 1, 0);
    FrSendMsg(Child(DLG_OPT_ADV_VSYNC), 71, 1, 0);
    CtlSendMsg71(Child(DLG_OPT_ADV_GAMMA), 500);
    // The chosen control is set once more to the value it already has, this time with a
    // notification, so exactly one apply runs.
    switch (c.control) {
      case kTerrain: Pick(DLG_OPT_ADV_TERRAIN, 2); break;
      case kShader: Pick(DLG_OPT_ADV_SHADER, 2); break;
      case kTexture: Pick(DLG_OPT_ADV_TEXTURE, 2); break;
      case kVsync: Toggle(DLG_OPT_ADV_VSYNC, true); break;
      case kGamma: MoveGamma(500); break;
    }
    // Written on every apply.
    EXPECT_EQ(PrGetOption(PR_OPTION_FPS_LIMIT), 2);
    EXPECT_EQ(UiAgentsGetShadowMode(), 3u);
    EXPECT_EQ(PrGetOption(PR_OPTION_SHADOW_QUALITY), 3);
    EXPECT_EQ(MapGetSetting(1), 2);
    EXPECT_EQ(PrGetOption(PR_OPTION_REFLECTIONS), 2);
    EXPECT_TRUE(PrGetBool(PR_BOOL_NO_LOD));
    for (uint32_t mode : {kDlgOptGrFull, kDlgOptGrWindowed}) EXPECT_EQ(Option(mode, 12), 1u);
    EXPECT_EQ(PrGetValue(PR_VALUE_TEX_FILTER_MODE), 1u);
    EXPECT_TRUE(PrGetBool(PR_BOOL_PLAYER_RESOLUTION));
    // Written from their own control only.
    for (uint32_t mode : {kDlgOptGrFull, kDlgOptGrWindowed}) {
      // The shader list shows 3 in every case, but the device keeps 1 unless the shader list
      // itself reported the change. The same holds for the three options below.
      EXPECT_EQ(Option(mode, 9), c.shader ? 3u : 1u);
      EXPECT_EQ(Option(mode, 13), c.texture ? 0u : 2u);
      EXPECT_EQ(Option(mode, 15), c.vsync ? 1u : 0u);
      EXPECT_EQ(Option(mode, 4), c.gamma ? 131072u : 0u);
    }
    EXPECT_EQ(PrGetOption(PR_OPTION_SHADER_QUALITY), c.shader ? 3 : 1);
    EXPECT_EQ(PrGetValue(PR_VALUE_TEXTURE_LOD), c.texture ? 0u : 2u);
    EXPECT_EQ(PrGetBool(PR_BOOL_VERTICAL_SYNC) != 0, c.vsync);
    EXPECT_EQ(PrGetValue(PR_VALUE_FULLSCREEN_GAMMA), c.gamma ? 131072u : 0u);
    // Every apply tells the page; the dirty bits are cleared after it.
    EXPECT_EQ(UiKitNoteCodes(host, 46), (std::vector<uint32_t>{6}));
    // A second apply from the terrain list, whose item 0 carries value 1. The shader and gamma
    // controls still show their moved values, so the unchanged device options below prove that a
    // later apply does not pick them up either.
    Pick(DLG_OPT_ADV_TERRAIN, 0);
    EXPECT_EQ(MapGetSetting(2), 1);
    EXPECT_EQ(PrGetOption(PR_OPTION_TERRAIN_QUALITY), 1);
    if (!c.shader) EXPECT_EQ(Option(kDlgOptGrFull, 9), 1u);
    if (!c.gamma) EXPECT_EQ(Option(kDlgOptGrFull, 4), 0u);
    Close();
  }
}

TEST_F(DlgOptGrAdvancedTest, GammaRoundTripsThroughTheSlider) {
  Options({{4, 0}});
  OpenPanel();
  MoveGamma(DLG_OPT_ADV_GAMMA_ONE);
  EXPECT_EQ(Option(kDlgOptGrFull, 4), 65601u);
  EXPECT_EQ(Option(kDlgOptGrWindowed, 4), 65601u);
  // The refresh makes the panel read the device option again. Without it the slider would only
  // show the position the test had just set.
  FrSendMsg(page, DLG_OPT_GR_MSG_REFRESH, 0, 0);
  EXPECT_EQ(Gamma(), DLG_OPT_ADV_GAMMA_ONE);
  MoveGamma(0);
  // The slider's lower end is 0.5 in 16.16 fixed point, half of 65536.
  EXPECT_EQ(Option(kDlgOptGrFull, 4), 32768u);
  FrSendMsg(page, DLG_OPT_GR_MSG_REFRESH, 0, 0);
  EXPECT_EQ(Gamma(), 0);
}

// Post-processing follows the device's capability, not whether it runs now.
TEST_F(DlgOptGrAdvancedTest, PostProcessingByTheDeviceCapability) {
  struct Case {
    const char* name;
    uint32_t features, memory;
    bool capable;
  };
  const Case cases[] = {
      {"capable", kAdvCapable, kAdvMemory, true},
      {"a feature missing", 0x80000, kAdvMemory, false},
      {"the refusing bit", kAdvCapable | 0x200, kAdvMemory, false},
      {"too little memory", kAdvCapable, 16u << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options({{19, c.features}, {25, c.memory}});
    // Post-processing is stopped before the panel opens, so an enabled box can only follow from
    // the features and memory set above.
    PostProcShutdown();
    PrSetBool(PR_BOOL_POST_PROCESS, 0);
    OpenPanel();
    EXPECT_FALSE(Checked(DLG_OPT_ADV_POST_PROCESS));
    EXPECT_EQ(FrIsEnabled(Child(DLG_OPT_ADV_POST_PROCESS)) != 0, c.capable);
    // The notification is sent even when the box is disabled, so the incapable cases prove that
    // the panel itself declines, leaving both the effect and its preference off.
    Toggle(DLG_OPT_ADV_POST_PROCESS, true);
    EXPECT_EQ(PostProcIsReady(), c.capable);
    EXPECT_EQ(PrGetBool(PR_BOOL_POST_PROCESS) != 0, c.capable);
    if (c.capable) {
      FrSendMsg(page, DLG_OPT_GR_MSG_REFRESH, 0, 0);
      EXPECT_TRUE(Checked(DLG_OPT_ADV_POST_PROCESS));
      Toggle(DLG_OPT_ADV_POST_PROCESS, false);
      EXPECT_FALSE(PostProcIsReady());
      EXPECT_FALSE(PrGetBool(PR_BOOL_POST_PROCESS));
      // Off is not the end of it: the box turns it on again.
      Toggle(DLG_OPT_ADV_POST_PROCESS, true);
      EXPECT_TRUE(PostProcIsReady());
    }
    Close();
  }
}

TEST_F(DlgOptGrAdvancedTest, AutoDetectSelectsTheRecommendationsAndWritesEverything) {
  // Within this test the local type hides the kit's Device(), so the device is reached through
  // Options and Option.
  struct Device {
    const char* name;
    uint32_t features, memory;
  };
  // The strong device has all sixteen upper feature bits plus 0x4000, the weak one none, which
  // gives the recommendations two very different inputs.
  const Device devices[] = {{"strong", kAdvCapable | 0xFFFF0000u, 512u << 20}, {"weak", 0, 16u << 20}};
  for (const Device& d : devices) {
    SCOPED_TRACE(d.name);
    Options({{19, d.features}, {25, d.memory}, {15, 0}, {4, 0}});
    // Both switches start on and vertical sync starts off, the opposite of what auto-detect must
    // leave behind.
    PrSetBool(PR_BOOL_PLAYER_RESOLUTION, 1);
    PrSetBool(PR_BOOL_NO_LOD, 1);
    OpenPanel();
    // Moves gamma away from 1.0 so that its return is visible. This move is itself an apply, which
    // is why the notes are cleared after it and before the click.
    MoveGamma(900);
    uint32_t want[PR_DEVICE_DEFAULT_COUNT] = {};
    // The expected values are asked for after the device options are committed, so they describe
    // the same device the panel will judge.
    PrGetRecommendedGraphics(true, want);
    UiKitNotes().clear();
    Click(Child(DLG_OPT_ADV_AUTO_DETECT));
    EXPECT_EQ(Shown(DLG_OPT_ADV_SHADOW), want[PR_DEVICE_SHADOW_QUALITY]);
    EXPECT_EQ(Shown(DLG_OPT_ADV_TERRAIN), want[PR_DEVICE_TERRAIN_QUALITY]);
    EXPECT_EQ(Shown(DLG_OPT_ADV_REFLECTION), want[PR_DEVICE_REFLECTIONS]);
    EXPECT_EQ(Shown(DLG_OPT_ADV_TEXTURE), want[PR_DEVICE_TEXTURE_LOD]);
    EXPECT_EQ(Checked(DLG_OPT_ADV_FILTERING), want[PR_DEVICE_SIXTH] != 0);
    EXPECT_TRUE(Checked(DLG_OPT_ADV_VSYNC));
    EXPECT_FALSE(Checked(DLG_OPT_ADV_PLAYER_RESOLUTION));
    EXPECT_FALSE(Checked(DLG_OPT_ADV_NO_LOD));
    EXPECT_EQ(Gamma(), DLG_OPT_ADV_GAMMA_ONE);
    // Every setting written, the dirty ones too.
    EXPECT_EQ(UiAgentsGetShadowMode(), want[PR_DEVICE_SHADOW_QUALITY]);
    EXPECT_EQ(uint32_t(MapGetSetting(2)), want[PR_DEVICE_TERRAIN_QUALITY]);
    EXPECT_EQ(Option(kDlgOptGrFull, 13), want[PR_DEVICE_TEXTURE_LOD]);
    EXPECT_EQ(Option(kDlgOptGrWindowed, 15), 1u);
    EXPECT_EQ(Option(kDlgOptGrFull, 4), 65601u);
    EXPECT_FALSE(PrGetBool(PR_BOOL_PLAYER_RESOLUTION));
    EXPECT_FALSE(PrGetBool(PR_BOOL_NO_LOD));
    // Many controls change in one click, yet the page is told only once.
    EXPECT_EQ(UiKitNoteCodes(host, 46), (std::vector<uint32_t>{6}));
    Close();
  }
}

TEST_F(DlgOptGrAdvancedTest, FrameRateSwitchLocksTheListAndInterfaceTextByBackEnd) {
  PrSetOption(PR_OPTION_FPS_LIMIT, 2);
  for (bool onCommandLine : {false, true}) {
    SCOPED_TRACE(onCommandLine);
    // The earlier round's parameters are cleared before the new command line is parsed, and both
    // happen before the panel opens and looks at the switch.
    ParamTestReset();
    OsTestSetCommandLine(onCommandLine ? u"\"/opt/xq/Xq\" -fps=60" : u"\"/opt/xq/Xq\"");
    ParamParse();
    OpenPanel();
    EXPECT_EQ(FrIsEnabled(Child(DLG_OPT_ADV_FPS)) != 0, !onCommandLine);
    // The list keeps showing the preference, item value 2, even when the switch gives 60; the
    // switch only locks it.
    EXPECT_EQ(Shown(DLG_OPT_ADV_FPS), 2u);
    // This child exists only with back end kind 1, whatever the command line says.
    EXPECT_EQ(Child(DLG_OPT_ADV_INTERFACE) != 0, GrDeviceGetBackEndKind() == 1);
    Close();
  }
}

}  // namespace
