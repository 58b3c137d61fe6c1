// What the start applies and keeps: the frame-rate limit, the start
// settings' display, camera and sound values, and the UI context's account.
#include "Engine/Graphics/GrApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Sound/SndApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiDistrictCountsApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiKit.h"

#include <array>
#include <string>

namespace {

class UiStartSettingsTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    prefs = std::make_unique<PrDefaultsScope>();
    UiNeighbourNullTestReset();
  }
  void TearDown() override {
    UiContextsDestroy();
    UiStartTestReset();
    UiNeighbourNullTestReset();
    OsTestSetCommandLine(nullptr);
    ParamTestReset();
    prefs.reset();
    UiKit::TearDown();
  }
  std::unique_ptr<PrDefaultsScope> prefs;
};

// `waits`: the device's present waits for the display's refresh; one that
// does not has the loop pace at the refresh when synchronisation is on.
TEST_F(UiStartSettingsTest, TheFrameRateLimitFollowsTheSwitchThePreferenceAndTheDisplay) {
  const struct {
    const char* name;
    uint32_t request;
    const char16_t* commandLine;
    int32_t preference;
    uint32_t refresh, vsync;
    bool waits;
    uint32_t limit;
  } cases[] = {
      {"as fast as allowed", 0, u"Xq", 0, 60, 0, true, 400},
      {"above the ceiling", 500, u"Xq", 0, 60, 0, true, 400},
      {"below the floor", 5, u"Xq", 0, 60, 0, true, 15},
      {"preference 1 caps 400 at 30, past the floor rule", 0, u"Xq", 1, 60, 0, true, 30},
      {"preference 1 leaves 10, which the floor raises", 10, u"Xq", 1, 60, 0, true, 15},
      {"preference 2", 100, u"Xq", 2, 60, 0, true, 60},
      {"preference 3: the display's refresh", 0, u"Xq", 3, 75, 0, true, 75},
      {"preference 3 with no refresh known: 60", 0, u"Xq", 3, 0, 0, true, 60},
      {"the switch", 0, u"Xq -fps 50", 1, 60, 0, true, 50},
      {"the switch is floored too", 0, u"Xq -fps 5", 0, 60, 0, true, 15},
      {"the switch at 0 leaves the preference in charge", 0, u"Xq -fps 0", 1, 60, 0, true, 30},
      {"vertical sync at the refresh: no pacing", 0, u"Xq", 0, 60, 1, true, 0},
      {"vertical sync below the refresh paces", 30, u"Xq", 0, 60, 1, true, 30},
      {"a present that does not wait: paced at the refresh", 0, u"Xq", 0, 60, 1, false, 60},
      {"a present that does not wait: the switch at the refresh", 0, u"Xq -fps 60", 0, 60, 1, false, 60},
      {"a present that does not wait: a request above the refresh", 100, u"Xq", 0, 75, 1, false, 75},
      {"a present that does not wait: below the refresh", 30, u"Xq", 0, 60, 1, false, 30},
      {"a present that does not wait, no refresh known: 60", 0, u"Xq", 0, 0, 1, false, 60},
      {"a present that does not wait, no synchronisation", 0, u"Xq", 0, 60, 0, false, 400},
  };
  const uint32_t mode = GrDeviceGetMode(device);
  const uint32_t features = GrDeviceGetOption(device, 19);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OsTestSetCommandLine(c.commandLine);
    ParamTestReset();
    ParamParse();
    PrSetOption(PR_OPTION_FPS_LIMIT, c.preference);
    GrDeviceSetOption(device, mode, 22, c.refresh);
    GrDeviceSetOption(device, mode, 15, c.vsync);
    GrDeviceSetOption(device, mode, 19, c.waits ? features & ~0x1000000u : features | 0x1000000u);
    UiSetFrameRateLimit(c.request);
    EXPECT_EQ(EvtGetFrameRate(), c.limit);
  }
  GrDeviceSetOption(device, mode, 19, features);
}

// Every sound switch used to be restored from another preference's value.
TEST_F(UiStartSettingsTest, EachSoundSwitchReachesItsOwnSetter) {
  struct Switches {
    uint32_t hardware, eax, focus, stereo;
    bool operator==(const Switches&) const = default;
  };
  const struct {
    const char* name;
    uint32_t ExeClientSettings::*field;
    bool hardware;  // the sound system keeps EAX only with hardware mixing
    Switches reached;
  } cases[] = {
      {"hardware 3D", &ExeClientSettings::soundHardware3d, false, {1, 0, 0, 0}},
      {"EAX", &ExeClientSettings::soundEax, true, {1, 1, 0, 0}},
      {"EAX without hardware mixing", &ExeClientSettings::soundEax, false, {0, 0, 0, 0}},
      {"global focus", &ExeClientSettings::soundGlobalFocus, false, {0, 0, 1, 0}},
      {"optimised stereo", &ExeClientSettings::soundOptimizeStereo, false, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SndTestReset();
    ExeClientSettings& s = *UiGetClientSettings();
    s = {};
    s.*c.field = 1;
    if (c.hardware) s.soundHardware3d = 1;
    UiApplyClientSettings();
    EXPECT_EQ((Switches{SndGetUseHardware(), SndGetUseEax(), SndGetPrefFlag(), SndGetDeviceOption()}), c.reached);
  }
  SndTestReset();
}

TEST_F(UiStartSettingsTest, DisplayCameraAndVolumesReachTheirModules) {
  ExeClientSettings& s = *UiGetClientSettings();
  s = {};
  s.reflections = 9;     // map setting 1 takes 0-3
  s.terrainQuality = 7;  // the terrain's texture detail takes 0-4
  s.shadowQuality = 2;
  s.volMaster = 80;
  s.volBackground = 10;  // preference 24
  s.volDialog = 20;      // 25
  s.volEffect = 30;      // 26
  s.volMusic = 40;       // 27
  s.volUi = 50;          // 28
  PrSetValue(PR_VALUE_CAMERA_FOV, 70);
  PrSetValue(PR_VALUE_CAMERA_ROTATION_SPEED, 150);
  const std::array<int32_t, 2> mapBefore = {MapGetSetting(1), MapGetSetting(2)};
  TakeLog();
  UiApplyClientSettings();
  EXPECT_EQ(MapGetSetting(1), 3);
  EXPECT_EQ(MapGetSetting(2), 4);
  bool logged = false;
  for (const std::string& line : TakeLog()) logged |= line.find("map setting 2 of 7 taken as 4") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_FLOAT_EQ(UiNeighbourNullState().cameraFov, 70.0f);
  EXPECT_FLOAT_EQ(UiNeighbourNullState().cameraRate, 1.5f);
  EXPECT_EQ(UiNeighbourNullState().shadowMode, 2u);
  const float byCategory[] = {0.1f, 0.3f, 0.5f, 0.4f, 0.2f};  // categories 0 to 4
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(SndGetCategoryVolume(i), byCategory[i], 0.001f) << "kept in millibels";
    EXPECT_FLOAT_EQ(SndGetCategoryFade(i)->master, 0.8f);
  }
  MapSetSetting(1, mapBefore[0]);
  MapSetSetting(2, mapBefore[1]);
  MapSetSetting(3, 0);
  SndTestReset();
}

TEST_F(UiStartSettingsTest, AnotherAccountClearsTheCountsAndResetsTheGameContext) {
  UiContextsCreate();
  const UiDistrictCountsServer quiet = {[] { return 1u; }, [] {}, [](uint32_t, uint32_t, int32_t) {}};
  UiDistrictCountsTestSetServer(&quiet);
  const uint8_t first[16] = {1, 2, 3};
  const uint8_t second[16] = {9};
  UiContext* c = UiContextGet();
  EXPECT_EQ(c->identity[0], 0) << "zero until sign-in";

  UiContextSetAccount(first);
  EXPECT_EQ(UiNeighbourNullState().gmContextResets, 1u);
  UiDistrictCountsRequest(28, 2);
  c->playStart = c->lastPlayReminder = 1;
  UiContextSetAccount(first);
  EXPECT_EQ(UiNeighbourNullState().gmContextResets, 1u) << "the same account changes nothing";
  EXPECT_EQ(UiDistrictCountsState(28, 2), 1u);
  EXPECT_EQ(c->playStart, 1u);

  UiContextSetAccount(second);
  EXPECT_EQ(UiNeighbourNullState().gmContextResets, 2u);
  EXPECT_EQ(UiDistrictCountsState(28, 2), 0u);
  EXPECT_EQ(c->identity[0], 9);
  EXPECT_NE(c->playStart, 1u);
  EXPECT_EQ(c->playStart, c->lastPlayReminder);
  EXPECT_XQ_ASSERT(UiContextsCreate(), "exist");
  UiDistrictCountsTestSetServer(nullptr);
}

}  // namespace

namespace {

TEST(UiStartDriverTest, TheStartUpDriverCallsTheUserInterface) {
  const ExeDriverServices* svc = ExeDriverDefaultServices();
  EXPECT_EQ(svc->uiCreateRoot, &UiCreateRoot);
  EXPECT_EQ(svc->uiStop, &UiStop);
  EXPECT_EQ(svc->uiSetFrameRateLimit, &UiSetFrameRateLimit);
  EXPECT_NE(svc->uiStart, nullptr);
}

}  // namespace
