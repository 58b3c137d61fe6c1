// The login screen's own roads, driven as a player drives them in the
// program started in-process: the "Create an account" link clicked with the
// mouse, and a sign-in with a wrong password. Each must end in a screen of
// words: no crash, no id shown in place of a text, no tag the text layer
// could not resolve.
#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/ui/UiRoadKit.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

// The text layer's complaints while a test runs (any thread may log).
std::mutex g_uiRoadLinksLogLock;
std::vector<std::u16string> g_uiRoadLinksComplaints;
void UiRoadLinksSink(int, const wchar* text) {
  const std::u16string line(text);
  if (line.find(u"Invalid text fixup") == std::u16string::npos &&
      line.find(u"invalid string") == std::u16string::npos)
    return;
  std::lock_guard<std::mutex> hold(g_uiRoadLinksLogLock);
  g_uiRoadLinksComplaints.push_back(line);
}

// A shown text that is an id of the demo content's ("Text 78") rather than words.
bool UiRoadLinksIsId(const std::u16string& text) { return text.find(u"Text ") != std::u16string::npos; }

class UiRoadLoginLinksTest : public UiRoadKit {
 protected:
  void SetUp() override {
    g_uiRoadLinksComplaints.clear();
    LogAddSink(UiRoadLinksSink);
  }
  void TearDown() override {
    UiRoadKit::TearDown();
    LogRemoveSink(UiRoadLinksSink);
  }
  // A left click as the mouse gives it: pressed and released inside the frame.
  void MouseClick(const std::string& path) {
    InContext([&] {
      const FrId frame = UiKitFind(path);
      ASSERT_NE(frame, 0u) << path;
      FrMouseMsgRec press{};
      press.value = FrButtonLeft;
      press.inside = 1;
      press.held = FrMaskLeft;
      FrSendToTop(FrStackFromId(frame), FR_MSG_MOUSE_DOWN, uintptr_t(&press), 0);
      FrMouseMsgRec release = press;
      release.held = 0;
      FrSendToTop(FrStackFromId(frame), FR_MSG_MOUSE_UP, uintptr_t(&release), 0);
    });
  }
  std::vector<std::u16string> Complaints() {
    std::lock_guard<std::mutex> hold(g_uiRoadLinksLogLock);
    return g_uiRoadLinksComplaints;
  }
};

TEST_F(UiRoadLoginLinksTest, CreateAnAccountOpensTheWizardInWords) {
  Begin({});
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
  // The greeting's region reaches the login frame, which hands it on with the click.
  int32_t region = -1;
  ASSERT_TRUE(StepUntil([&] { return GcGetServerRegion(&region) == 0 && region >= 0; }));
  ASSERT_GT(region, 0) << "a region that is no null record";
  Steps(2);
  MouseClick("Root/Game/5/0/11/3");
  FrId wizard = 0;
  ASSERT_TRUE(StepUntil([&] { return (wizard = UiKitFind("Root/Game/1")) != 0; })) << "the account wizard";
  Steps(5);
  InContext([&] {
    // Its title and the start page's header.
    const FrId start = FrGetChild(wizard, 9);
    ASSERT_NE(start, 0u) << "the start page";
    const std::vector<std::u16string> shown = {UiKitControlText(FrGetChild(wizard, 14)),
                                               UiKitControlText(FrGetChild(start, 6))};
    for (const std::u16string& text : shown) {
      EXPECT_FALSE(text.empty());
      EXPECT_FALSE(UiRoadLinksIsId(text)) << std::string(text.begin(), text.end());
    }
  });
  EXPECT_EQ(Complaints(), std::vector<std::u16string>{});
}

TEST_F(UiRoadLoginLinksTest, AWrongPasswordSaysSoInWords) {
  Begin({});
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
  FrId account = 0, password = 0, button = 0;
  InContext([&] {
    const FrId dialog = UiKitFind("Root/Game/5/0/11");
    const FrId page = CtlPageGetPage(FrGetChild(FrGetChild(dialog, 1), 0), 0);
    account = FrGetChild(page, 1), password = FrGetChild(page, 4), button = FrGetChild(dialog, 2);
  });
  Type(account, kUiLoopbackKitAddress);
  Type(password, u"not-the-password");
  EXPECT_EQ(Click(button), 1u);
  FrId error = 0;
  ASSERT_TRUE(StepUntil([&] { return (error = UiKitFind("Root/Game/5/0/11/12")) != 0; })) << "the error dialog";
  Steps(2);
  InContext([&] {
    Array<wchar> message;
    CtlTextMlGetDisplayText(FrGetChild(FrGetChild(error, 0), DLG_MSG_CHILD_VIEW), &message);
    ASSERT_FALSE(message.IsEmpty());
    const std::u16string text(message.Data());
    EXPECT_FALSE(UiRoadLinksIsId(text)) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(u"password"), std::u16string::npos) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(u"(code 242)"), std::u16string::npos) << std::string(text.begin(), text.end());
  });
  EXPECT_EQ(Complaints(), std::vector<std::u16string>{});
}

}  // namespace
