// The game window on a graphics adapter of the test's (the recording
// executor behind the real back end): the display modes, the mode choice
// with its fall-backs, and the adapter check.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiStartApi.h"
#include "support/ui/UiKitAdapter.h"
#include "support/ui/UiStartKit.h"

#include <array>
#include <memory>
#include <vector>

namespace {

using UiStartModeList = std::vector<HostGfxMode>;
using UiStartWindowTest = UiStartKit;

TEST_F(UiStartWindowTest, TheFullScreenModeIsThePreferredSizeAtDepth24WhenOffered) {
  const struct {
    const char* name;
    UiStartModeList modes;
    uint32_t width, height, refresh, safeStart;
    std::array<uint32_t, 3> chosen;
  } cases[] = {
      {"offered", {UiStartMode32(1024, 768, 60), UiStartMode32(1024, 768, 75)}, 1024, 768, 75, 0, {1024, 768, 75}},
      {"refresh not offered", {UiStartMode32(1024, 768, 60)}, 1024, 768, 85, 0, {1024, 768, 0}},
      {"size only at depth 16", {UiStartMode32(800, 600, 60), UiStartMode16(1280, 1024, 60)}, 1280, 1024, 60, 0,
       {800, 600, 0}},
      {"safe start", {UiStartMode32(1024, 768, 60), UiStartMode32(800, 600, 60)}, 1024, 768, 60, 1, {800, 600, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Begin(c.modes);
    PrSetValue(PR_VALUE_SCREEN_SIZE_X, c.width);
    PrSetValue(PR_VALUE_SCREEN_SIZE_Y, c.height);
    PrSetValue(PR_VALUE_REFRESH, c.refresh);
    PrSetBool(PR_BOOL_WINDOWED, 0);
    PrSetValue(PR_VALUE_TEX_FILTER_MODE, 1);
    HGrDevice d = nullptr;
    ASSERT_TRUE(UiCreateWindow(&d, c.safeStart));
    EXPECT_EQ(GrDeviceGetMode(d), 0u) << "full screen first";
    EXPECT_EQ(FullScreenMode(d), c.chosen);
    EXPECT_EQ(GrDeviceGetModeOption(d, 0, 12), 1u) << "the texture filter";
    EXPECT_EQ(GrDeviceGetModeOption(d, 2, 12), 1u);
    HandleClose(d);
    start.reset();
  }
}

TEST_F(UiStartWindowTest, TheFirstModeThatCommitsWins) {
  struct Case {
    const char* name;
    uint32_t failures;
    bool windowedPref;
    uint32_t multiSample;
    std::vector<std::pair<uint32_t, uint32_t>> flags;
    bool ok;
    uint32_t mode, width, height, depth;
  };
  const Case cases[] = {
      {"full screen", 0, false, 0, {}, true, 0, 1024, 768, 0},
      {"windowed after full screen", 1, false, 0, {}, true, 2, 0, 0, 0},
      {"windowed by preference", 0, true, 0, {}, true, 2, 0, 0, 0},
      {"windowed by switch", 0, false, 0, {{PARAM_WINDOWED, 1}}, true, 2, 0, 0, 0},
      {"mce forces full screen", 0, true, 0, {{PARAM_MCE, 1}}, true, 0, 1024, 768, 0},
      {"first fall-back", 2, false, 0, {}, true, 0, 1024, 768, 32},
      {"second fall-back", 3, false, 0, {}, true, 0, 1024, 768, 16},
      {"third fall-back", 4, false, 0, {}, true, 0, 800, 600, 32},
      {"fourth fall-back", 5, false, 0, {}, true, 0, 800, 600, 16},
      {"last fall-back", 6, false, 0, {}, true, 0, 640, 480, 16},
      {"windowed first, then the fall-backs", 1, true, 0, {}, true, 0, 1024, 768, 32},
      {"multisampling the adapter refuses", 0, false, 2, {}, true, 0, 1024, 768, 32},
      {"nothing commits", 7, false, 0, {}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every fall-back mode is offered: only the injected failures refuse one.
    Begin({UiStartMode32(1024, 768, 60), UiStartMode16(1024, 768, 60), UiStartMode32(800, 600, 60),
           UiStartMode16(800, 600, 60), UiStartMode16(640, 480, 60)},
          {.flags = c.flags});
    PrSetValue(PR_VALUE_SCREEN_SIZE_X, 1024);
    PrSetValue(PR_VALUE_SCREEN_SIZE_Y, 768);
    PrSetBool(PR_BOOL_WINDOWED, c.windowedPref);
    PrSetOption(PR_OPTION_MULTI_SAMPLE, int32_t(c.multiSample));
    FailCommits(c.failures);
    HGrDevice d = nullptr;
    EXPECT_EQ(UiCreateWindow(&d, 0), c.ok);
    ASSERT_TRUE(d);
    EXPECT_EQ(GrDeviceGetMode(d), c.mode);
    if (c.width) EXPECT_EQ(FullScreenMode(d)[0], c.width);
    if (c.height) EXPECT_EQ(FullScreenMode(d)[1], c.height);
    if (c.depth) EXPECT_EQ(GrDeviceGetModeOption(d, 0, 0), c.depth);
    if (c.depth) {
      EXPECT_EQ(GrDeviceGetModeOption(d, 0, 5), 0u) << "no multisampling in the safe modes";
      EXPECT_EQ(GrDeviceGetModeOption(d, 2, 5), 0u);
      EXPECT_EQ(FullScreenMode(d)[2], 0u) << "the device's refresh";
    }
    HandleClose(d);
    start.reset();
  }
}

TEST_F(UiStartWindowTest, TheBorderlessWindowIsAskedOnce) {
  Begin({UiStartMode32(1024, 768, 60)});
  PrSetBool(PR_BOOL_WINDOWED, 1);
  PrSetBool(PR_BOOL_WINDOWED_FULLSCREEN, 1);
  HGrDevice d = nullptr;
  ASSERT_TRUE(UiCreateWindow(&d, 0));
  EXPECT_EQ(PrGetValue(PR_VALUE_SCREEN_BORDERLESS), 2u);
  EXPECT_EQ(PrGetBool(PR_BOOL_WINDOWED_FULLSCREEN), 0u);
  EXPECT_EQ(GrDeviceGetModeOption(d, 2, 16), 2u);
  HandleClose(d);
}

TEST_F(UiStartWindowTest, AdaptersBelowTheRequirementsAreWarnedAbout) {
  const struct {
    const char* name;
    uint32_t vendor, device, seen;
    bool warned;
    uint32_t seenAfter;
  } cases[] = {
      {"always warned, first of a range", 0x10DE, 0x0028, 0x0028, true, 0x0028},
      {"always warned, last of a range", 0x10DE, 0x002D, 0x002D, true, 0x002D},
      {"always warned, S3", 0x5333, 0x8D04, 0, true, 0},
      {"listed, not seen before", 0x1002, 0x4C5A, 0, true, 0x4C5A},
      {"listed, seen before", 0x1002, 0x4C5A, 0x4C5A, false, 0x4C5A},
      {"unlisted Intel", 0x8086, 0x2E22, 0, false, 0x2E22},
      {"listed Intel range end", 0x8086, 0x712A, 0, true, 0x712A},
      {"listed nVidia", 0x10DE, 0x0110, 0, true, 0x0110},
      {"unknown maker", 0x1234, 0x0001, 0, true, 0x0001},
      {"no ids (Linux) with the default", 0, 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto adapter = std::make_shared<UiKitAdapter>();
    adapter->desc.id.vendorId = c.vendor;
    adapter->desc.id.deviceId = c.device;
    start = std::make_unique<UiKitStartScope>(UiKitStartSpec{.adapter = adapter});
    HGrDevice d = nullptr;
    ASSERT_TRUE(UiCreateWindow(&d, 0));
    PrSetValue(PR_VALUE_LAST_DEVICE, c.seen);
    UiKitAlertAnswers alerts;
    alerts.queued = {UiKitAlertAnswer::Ok};
    EXPECT_TRUE(UiCheckDisplayAdapter(d));
    EXPECT_EQ(alerts.raised, c.warned ? 1u : 0u);
    EXPECT_EQ(PrGetValue(PR_VALUE_LAST_DEVICE), c.seenAfter);
    HandleClose(d);
    start.reset();
  }
}

TEST_F(UiStartWindowTest, AWarnedPlayerMayStopOrGoOn) {
  auto adapter = std::make_shared<UiKitAdapter>();
  adapter->desc.id.vendorId = 0x5333;
  adapter->desc.id.deviceId = 0x8A26;
  start = std::make_unique<UiKitStartScope>(UiKitStartSpec{.adapter = adapter});
  HGrDevice d = nullptr;
  ASSERT_TRUE(UiCreateWindow(&d, 0));
  UiKitAlertAnswers alerts;
  alerts.queued = {UiKitAlertAnswer::No, UiKitAlertAnswer::Ok};
  EXPECT_FALSE(UiCheckDisplayAdapter(d)) << "No";
  EXPECT_TRUE(UiCheckDisplayAdapter(d)) << "Yes: the window comes back and the device commits";
  EXPECT_EQ(alerts.raised, 2u);
  HandleClose(d);
}

}  // namespace
