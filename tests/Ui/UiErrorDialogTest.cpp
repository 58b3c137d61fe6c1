// Error dialogs and the message box under a recording parent: which dialog a
// code gets, its styles and captions, and what its buttons and links do.
#include "Base/rtl/UrlApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiReauthApi.h"
#include "support/TestAssert.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiKitLoginHooks.h"
#include "support/worldstate/WsEventRecorder.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kUiErrDlgTestChild = 17;
constexpr uint32_t kUiErrDlgTestInnerStyles = 0x7FF000;  // the message dialog's style bits

class UiErrorDialogTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
    // The account container's dialog reads the preferences and the account.
    prefs = std::make_unique<PrDefaultsScope>();
    loginHooks = std::make_unique<UiKitLoginHooksScope>();
  }
  void TearDown() override {
    if (FrExists(host)) FrDestroyChildren(host);
    loginHooks.reset();
    prefs.reset();
    UiKit::TearDown();
  }
  std::unique_ptr<PrDefaultsScope> prefs;
  std::unique_ptr<UiKitLoginHooksScope> loginHooks;
  FrId Dialog() const { return FrGetChild(host, kUiErrDlgTestChild); }
  FrId Inner() const { return FrGetChild(Dialog(), 0); }
  std::vector<uint32_t> HostCodes() const {
    std::vector<uint32_t> codes;
    for (uint32_t code : UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY))
      if (code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(code);
    return codes;
  }
  // The message the inner dialog shows, as it was given.
  std::u16string Message() const {
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(Inner(), DLG_MSG_CHILD_VIEW), &text);
    return text.IsEmpty() ? std::u16string() : std::u16string(text.Data());
  }
  std::vector<std::string> PagesOpened() {
    std::vector<std::string> pages;
    for (const auto* sent : Events().Of<GameEvtUiTextMsg>()) {
      const GameEvtUiTextMsgRec* rec = sent->RecordAs<GameEvtUiTextMsg>();
      pages.emplace_back(rec->text, rec->size ? rec->size - 1 : 0);
    }
    return pages;
  }
};

// Which dialog each code gets, and the parent's codes for its two answers
// (the inner dialog's reports, or its buttons when it has them).
TEST_F(UiErrorDialogTest, DialogByCode) {
  struct Case {
    uint32_t code;
    FrProc proc;
    uint32_t style;       // the frame's
    uint32_t innerStyle;  // 0: not a message dialog
    int32_t firstButton, secondButton;  // clicked; -1 for a report of the inner dialog
    uint32_t firstReport, secondReport;
    uint32_t firstCode, secondCode;     // what the parent hears
  };
  const std::vector<Case> cases = {
      {104, UiErrorAskDlgProc, 0xA0, 0x49000, 5, 2, 0, 0, 7, 6},
      {14, UiErrorAccountDlgProc, 128, 0, -1, -1, 6, 7, 7, 6},
      {227, UiMsgBoxProc, 0x20A0, 0x588000, 5, 5, 0, 0, 6, 6},
      {5, UiMsgBoxProc, 0xA0, 0x188000, 5, 5, 0, 0, 6, 6},
  };
  for (const Case& c : cases)
    for (bool second : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.code << (second ? " second" : " first"));
      UiKitNotes().clear();
      const FrId dialog = UiErrorShowCode(host, kUiErrDlgTestChild, c.code);
      ASSERT_EQ(Dialog(), dialog);
      EXPECT_TRUE(FrHasHandler(dialog, c.proc));
      EXPECT_EQ(FrTestStyle(dialog, 0xFFF0), c.style);
      const FrId inner = Inner();
      ASSERT_NE(inner, 0u);
      EXPECT_TRUE(FrHasHandler(inner, UiCtlDlgProc));
      if (c.innerStyle) {
        EXPECT_EQ(FrTestStyle(inner, kUiErrDlgTestInnerStyles), c.innerStyle);
        EXPECT_EQ(TextSentToDraw(FrGetChild(inner, 5), 79), u"Text 23");
        if (c.code == 104) EXPECT_EQ(TextSentToDraw(FrGetChild(inner, 2), 79), u"Text 24");
        // The message box appends the code; the question shows the text alone.
        const wchar* base = UiErrorBaseText(c.code, nullptr);
        EXPECT_EQ(Message(), std::u16string(c.code == 104 ? base : UiErrorAppendCode(c.code, base)));
      } else {
        EXPECT_TRUE(FrHasHandler(inner, ActDlgAuthProc));
      }
      const int32_t button = second ? c.secondButton : c.firstButton;
      if (button >= 0) {
        ASSERT_NE(FrGetChild(inner, button), 0u);
        EXPECT_EQ(Click(FrGetChild(inner, button)), 1u);
      } else {
        FrNotifyParent(inner, second ? c.secondReport : c.firstReport, 0, 0);
      }
      EXPECT_EQ(HostCodes(), std::vector<uint32_t>{second ? c.secondCode : c.firstCode});
      EXPECT_FALSE(FrExists(dialog));
    }
}

// The message box's styles by its two flags; the button tells the parent 6 and the box goes.
TEST_F(UiErrorDialogTest, MessageBoxStylesAndButton) {
  struct Case {
    uint32_t noIcon, wide, style, innerStyle;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, 0xA0, 0x188000}, {1, 0, 0x10A0, 0x108000}, {0, 1, 0x20A0, 0x588000}, {1, 1, 0x30A0, 0x508000}}) {
    SCOPED_TRACE(testing::Message() << c.noIcon << c.wide);
    UiKitNotes().clear();
    const FrId box = UiMessageBoxCreate(host, kUiErrDlgTestChild, TextFromId(1258), c.noIcon, c.wide);
    EXPECT_EQ(Message(), std::u16string(TextFromId(1258)));
    EXPECT_EQ(FrTestStyle(box, 0xFFF0), c.style);
    EXPECT_EQ(FrTestStyle(Inner(), kUiErrDlgTestInnerStyles), c.innerStyle);
    EXPECT_EQ(Click(FrGetChild(Inner(), 5)), 1u);
    EXPECT_EQ(HostCodes(), std::vector<uint32_t>{6});
    EXPECT_FALSE(FrExists(box));
  }
}

// Links 1 to 9 of the message open their pages in that order; others nothing; the box stays.
TEST_F(UiErrorDialogTest, MessageBoxLinksOpenTheirPages) {
  const FrId box = UiMessageBoxCreate(host, kUiErrDlgTestChild, TextFromId(1258), 0, 0);
  std::vector<std::string> want;
  for (uint32_t page : {17, 8, 37, 13, 14, 16, 18, 11, 12}) {
    char address[256];
    UrlFormatPage(page, sizeof address, address);
    want.emplace_back(address);
  }
  for (uint32_t link : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u}) DlgMsgClose(Inner(), DLG_MSG_RESULT_LINK, link);
  EXPECT_EQ(PagesOpened(), want);
  EXPECT_TRUE(FrExists(box));
  EXPECT_TRUE(HostCodes().empty());
}

// Message 2 with a value (the box became the top popup) brings its message
// dialog to the front; without one the order stays.
TEST_F(UiErrorDialogTest, MessageBoxComesToTheFrontOnMessage2) {
  const FrId first = UiMessageBoxCreate(host, kUiErrDlgTestChild, TextFromId(1258), 0, 0);
  const FrId second = UiMessageBoxCreate(host, kUiErrDlgTestChild + 1, TextFromId(1255), 0, 0);
  const FrId firstInner = FrGetChild(first, 0), secondInner = FrGetChild(second, 0);
  Frame();
  ASSERT_GT(FrGetDrawDepth(secondInner), FrGetDrawDepth(firstInner));
  FrSendToTop(FrStackFromId(first), FR_MSG_POPUP_ACTIVATE, 0, 0);
  Frame();
  EXPECT_GT(FrGetDrawDepth(secondInner), FrGetDrawDepth(firstInner));
  FrSendToTop(FrStackFromId(first), FR_MSG_POPUP_ACTIVATE, 1, 0);
  Frame();
  EXPECT_GT(FrGetDrawDepth(firstInner), FrGetDrawDepth(secondInner));
}

TEST_F(UiErrorDialogTest, ShowForCodeNamesTheRequest) {
  const FrId dialog = UiErrorShowForCode(host, kUiErrDlgTestChild, 25, u"Someone");
  EXPECT_TRUE(FrHasHandler(dialog, UiMsgBoxProc));
  EXPECT_EQ(FrTestStyle(dialog, 0xFFF0), 128u);
  EXPECT_TRUE(FrHasHandler(UiErrorShowForCode(host, 18, 104, u"x"), UiErrorAskDlgProc));
}

}  // namespace
