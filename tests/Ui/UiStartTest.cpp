// The start and stop of the user interface on a graphics adapter of the
// test's (the recording executor behind the real back end): display modes,
// the mode choice with its fall-backs, the adapter check, the whole start
// and what the stop undoes after a start that went any distance.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiKitAdapter.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using UiStartModeList = std::vector<HostGfxMode>;
constexpr HostGfxMode UiStartMode32(uint32_t w, uint32_t h, uint32_t refresh) {
  return {w, h, refresh, HOST_GFX_FMT_X8R8G8B8};
}
constexpr HostGfxMode UiStartMode16(uint32_t w, uint32_t h, uint32_t refresh) {
  return {w, h, refresh, HOST_GFX_FMT_R5G6B5};
}

// Without a mission client (contexts get one by default): its language
// changes write its cache into the kit's read-only archive.
class UiStartTest : public UiKit {
 protected:
  void SetUp() override {
    MsCliShutdown();
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    prefs = std::make_unique<PrDefaultsScope>();
    UiNeighbourNullTestReset();
    UiStartTestReset();
    // The start brings the framework up itself, with fonts and styles of its own.
    FrShutdown();
    FrTestReset();
    FrFontTestReset();  // the kit's test font
    EvtGrTestRunExitHook();
  }
  void TearDown() override {
    UiStop();
    try {
      EvtGrTestRunExitHook();  // the context's exit lets a started device go
    } catch (const XqAssertion&) {
      // No start got as far as the framework.
    }
    UiStartTestReset();
    UiNeighbourNullTestReset();
    AvRecorder::Get().compositeDataLoaded = true;
    start.reset();
    prefs.reset();
    UiKit::TearDown();
    MsCliStartup();
  }
  // The adapter and the switches of the start; the preferences are set after.
  void Begin(UiStartModeList modes, UiKitStartSpec spec = {}) {
    auto adapter = std::make_shared<UiKitAdapter>();
    if (!modes.empty()) adapter->desc.modes = std::move(modes);
    adapter->desc.id.vendorId = adapter->desc.id.deviceId = 0;  // as on Linux: no warning
    spec.adapter = adapter;
    start = std::make_unique<UiKitStartScope>(spec);
  }
  // The next `count` commits fail. A commit tries several ways to make its
  // device; how many, the first commit that fails them all tells.
  void FailCommits(uint32_t count) {
    if (!count) return;
    if (!triesPerCommit) {
      start->Gfx()->AddFault(HOST_GFX_ERR_NOT_AVAILABLE, UiStartIsCreation, 0);
      HGrDevice probe = GrDeviceCreate(0, 0, nullptr);
      ASSERT_TRUE(probe);
      start->Gfx()->ClearLog();
      EXPECT_EQ(GrDeviceCommitOptions(probe), 0);
      triesPerCommit = uint32_t(start->Gfx()->CountCalls(HostGfxOp::CreateDevice));
      ASSERT_GT(triesPerCommit, 0u);
      HandleClose(probe);
      start->Gfx()->ClearFaults();
    }
    start->Gfx()->AddFault(HOST_GFX_ERR_NOT_AVAILABLE, UiStartIsCreation, count * triesPerCommit);
  }
  static bool UiStartIsCreation(const HostGfxCall& c) { return c.op == HostGfxOp::CreateDevice || c.op == HostGfxOp::Reset; }
  uint32_t triesPerCommit = 0;
  // Whether the context was asked to close (taking the request).
  static bool CloseAsked() {
    bool closing = false;
    EvtQueueReader reader;
    EvtQueueReadBegin(&reader, &EvtGetContext()->posted);
    uint32_t type = 0, length = 0;
    bool marked = false;
    while (EvtQueueReadNext(&reader, &type, &length, &marked)) closing |= type == EVT_SHUTDOWN;
    EvtQueueReadEnd(&reader);
    return closing;
  }
  bool LogSays(const std::string& text) {
    bool found = false;
    for (const std::string& line : TakeLog()) found |= line.find(text) != std::string::npos;
    return found;
  }
  static std::array<uint32_t, 3> FullScreenMode(HGrDevice d) {
    return {GrDeviceGetModeOption(d, 0, 10), GrDeviceGetModeOption(d, 0, 11), GrDeviceGetModeOption(d, 0, 8)};
  }

  std::unique_ptr<PrDefaultsScope> prefs;
  std::unique_ptr<UiKitStartScope> start;
};

TEST_F(UiStartTest, TheFullScreenModeIsThePreferredSizeAtDepth24WhenOffered) {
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

TEST_F(UiStartTest, TheFirstModeThatCommitsWins) {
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

TEST_F(UiStartTest, TheBorderlessWindowIsAskedOnce) {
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

TEST_F(UiStartTest, AdaptersBelowTheRequirementsAreWarnedAbout) {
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

TEST_F(UiStartTest, AWarnedPlayerMayStopOrGoOn) {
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

TEST_F(UiStartTest, AWholeStartBringsTheInterfaceUpAndTheStopTakesItDown) {
  Begin({UiStartMode32(1024, 768, 60)}, {.flags = {{PARAM_NOUI, 1}}});
  PrSetValue(PR_VALUE_LANGUAGE, 2);
  PrSetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT, 0);
  PrSetValue(PR_VALUE_LANGUAGE_AUDIO, 3);
  ExeClientSettings settings = {};
  std::copy_n(kUiKitPassword, 12, settings.password);
  settings.volMaster = 50;
  ASSERT_TRUE(UiStart(&settings));
  EXPECT_TRUE(FrIsStarted());
  EXPECT_TRUE(UiContextGet());
  EXPECT_EQ(UiLangGetChosen(UI_LANG_TEXT), 2u);
  EXPECT_EQ(UiLangGetChosen(UI_LANG_AUDIO), 3u);
  EXPECT_EQ(UiNeighbourNullState().gmContexts, 1u);
  EXPECT_EQ(UiNeighbourNullState().agentHides, 1u) << "noui";
  for (uint32_t i = 0; i < CONST_TEXT_STYLE_COUNT; ++i) {
    const ConstTextStyleRec* style = ConstGetTextStyle(i);
    if (!style->name || !style->name[0]) continue;
    const std::string name = style->name;
    EXPECT_EQ(FrFindTextStyle(std::u16string(name.begin(), name.end()).c_str()), int32_t(style->index)) << name;
  }
  EXPECT_EQ(UiGetClientSettings()->volMaster, 50);
  EXPECT_FALSE(CloseAsked());
  UiCreateRoot();
  EXPECT_TRUE(UiKitFind("Root"));

  // A device error during play.
  UiKitAlertAnswers alerts;
  TakeLog();
  Event(UI_EVT_DEVICE_ERROR, {});
  EXPECT_EQ(alerts.raised, 1u);
  EXPECT_TRUE(LogSays("Driver internal error encountered."));
  EXPECT_TRUE(CloseAsked());

  UiStop();
  EXPECT_FALSE(FrIsStarted());
  EXPECT_EQ(UiNeighbourNullState().gmContexts, 0u);
  EXPECT_XQ_ASSERT(UiContextGet(), "no UI context");
  EXPECT_EQ(UiGetClientSettings()->password[0], 0) << "the password is wiped at the stop";
  Event(UI_EVT_DEVICE_ERROR, {});
  EXPECT_EQ(alerts.raised, 1u) << "the handler went with the stop";
}

// Installed in territory 5 or 6, the login screen allows only text language
// 7, which no text can use: the text system still gets a language.
TEST_F(UiStartTest, WithoutAnAllowedTextLanguageTheStartUsesLanguageZero) {
  Begin({UiStartMode32(1024, 768, 60)}, {.territory = 5});
  PrSetValue(PR_VALUE_LANGUAGE, 2);
  TakeLog();
  const ExeClientSettings settings = {};
  ASSERT_TRUE(UiStart(&settings));
  EXPECT_TRUE(LogSays("no text language is allowed; language 0 is used"));
  EXPECT_EQ(UiLangGetChosen(UI_LANG_TEXT), 0u);
  EXPECT_EQ(UiLangGetChosen(UI_LANG_AUDIO), 0u) << "audio 0 is allowed there";
}

// Each failed start tells the player once, asks the context to close (once
// per context: the close ends its queue) and leaves a stop with nothing
// more to undo than the start did.
struct UiStartFailure {
  bool composites;
  uint32_t failures;
  uint32_t vendor, device;
  std::vector<UiKitAlertAnswer> answers;
  bool contexts;
};

class UiStartFailTest : public UiStartTest {
 protected:
  void Fail(const UiStartFailure& f) {
    auto adapter = std::make_shared<UiKitAdapter>();
    adapter->desc.id.vendorId = f.vendor;
    adapter->desc.id.deviceId = f.device;
    start = std::make_unique<UiKitStartScope>(UiKitStartSpec{.adapter = adapter});
    FailCommits(f.failures);
    AvRecorder::Get().compositeDataLoaded = f.composites;
    start->Gfx()->ClearLog();
    UiKitAlertAnswers alerts;
    alerts.queued.assign(f.answers.begin(), f.answers.end());
    const ExeClientSettings settings = {};
    EXPECT_FALSE(UiStart(&settings));
    EXPECT_EQ(alerts.raised, 1u);
    EXPECT_TRUE(CloseAsked());
    EXPECT_EQ(UiNeighbourNullState().gmContexts, f.contexts ? 1u : 0u);
    if (!f.composites) EXPECT_EQ(start->Gfx()->CountCalls(HostGfxOp::CreateDevice), 0u) << "before any window";
    UiStop();  // the shutdown handler runs after a failed start too
    EXPECT_FALSE(FrIsStarted());
    EXPECT_EQ(UiNeighbourNullState().gmContexts, 0u);
    Event(UI_EVT_DEVICE_ERROR, {});
    EXPECT_EQ(alerts.raised, 1u) << "no handler was registered";
  }
};

TEST_F(UiStartFailTest, WithoutTheCompositeCatalogue) { Fail({false, 0, 0, 0, {}, false}); }
TEST_F(UiStartFailTest, WhenNoModeCommits) { Fail({true, 7, 0, 0, {}, true}); }
TEST_F(UiStartFailTest, WhenTheAdapterWarningIsDeclined) { Fail({true, 0, 0x5333, 0x8A26, {UiKitAlertAnswer::No}, true}); }

}  // namespace
