// The whole start and stop of the user interface: what a start brings up,
// a device error in play, the start without an allowed text language, and
// failed starts that tell the player, close the context and leave a stop
// with no more to undo than the start did.
#include "Client/Const/ConstApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKitAdapter.h"
#include "support/ui/UiStartKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using UiStartTest = UiStartKit;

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

class UiStartFailTest : public UiStartKit {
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
