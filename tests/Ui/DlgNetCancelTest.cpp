// The network wait dialog on the fake clock: hidden until its timer, shown
// with the focus, its texts and skins, its button's report.
#include "Ui/DlgNetCancelApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

namespace {

constexpr uint32_t kNetWaitParamAtOnce = 7;

class DlgNetCancelTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    m_savedAtOnce = ParamGetFlag(kNetWaitParamAtOnce);
    ParamSetFlag(kNetWaitParamAtOnce, 0);
  }
  void TearDown() override {
    ParamSetFlag(kNetWaitParamAtOnce, m_savedAtOnce);
    UiKit::TearDown();
  }
  // The dialog over a screen whose field has the keyboard focus.
  FrId Wait() {
    field = FrCreate(host, CTL_STYLE_TAB_STOP, 3, CtlEditProc, 0, u"Field");
    FrSetRect(field, {100, 100}, {200, 26});
    FrSetFocus(field);
    EXPECT_EQ(FrGetFocus(), field);
    return FrCreate(host, 0, 8, DlgNetCancelProc, 0, u"NetWait");
  }
  // The dialog took the keyboard focus: the focus group hands it on to its
  // first tab stop, or drops it when it has none.
  static bool FocusTaken(FrId wait) {
    const FrId focus = FrGetFocus();
    return focus == 0 || focus == wait || FrGetParent(focus) == wait;
  }
  // The codes of the dialog's own notifications the host heard.
  static std::vector<uint32_t> WaitCodes() {
    std::vector<uint32_t> codes;
    for (const UiKitNote& n : UiKitNotes())
      if (n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 8 && n.code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(n.code);
    return codes;
  }
  FrId field = 0;
  // Frames until `ms` have passed since the dialog was made, in steps of
  // half a second (whole in binary: the timers add them up exactly).
  void RunTo(uint32_t ms) {
    while (m_elapsed < ms) {
      const uint32_t step = std::min(500u, ms - m_elapsed);
      Frame(step);
      m_elapsed += step;
    }
  }

 private:
  uint32_t m_savedAtOnce = 0;
  uint32_t m_elapsed = 0;
};

TEST_F(DlgNetCancelTest, ShowsWithTheFocusAfterThreeSeconds) {
  const FrId wait = Wait();
  EXPECT_EQ(FrTestStyle(wait, 0x101001u), 0x101001u);
  RunTo(2900);
  EXPECT_FALSE(FrIsVisible(wait));
  RunTo(3000);
  EXPECT_TRUE(FrIsVisible(wait));
  EXPECT_TRUE(FocusTaken(wait));
  // The message dialog's skins and texts: text 342, and text 24 on its one button.
  EXPECT_TRUE(FrHasHandler(wait, UiCtlDlgProc));
  EXPECT_TRUE(FrHasHandler(wait, DlgMsgProc));
  const FrId button = FrGetChild(wait, 2);
  ASSERT_NE(button, 0u);
  EXPECT_TRUE(FrHasHandler(button, UiCtlBtnProc));
  EXPECT_EQ(TextSentToDraw(button, 79), u"Text 24");
  for (int32_t other : {4, 5, 6}) EXPECT_EQ(FrGetChild(wait, other), 0u) << other;
  Array<wchar> message;
  CtlTextMlGetDisplayText(CtlViewGetContent(FrGetChild(wait, DLG_MSG_CHILD_VIEW)), &message);
  EXPECT_EQ(std::u16string(message.Data()), u"Text 342");
  // The button reports to the creator, which ends the dialog itself.
  EXPECT_EQ(Click(button), 1u);
  EXPECT_EQ(WaitCodes(), (std::vector<uint32_t>{DLG_MSG_RESULT_BUTTON2}));
  EXPECT_TRUE(FrExists(wait));
  FrDestroy(wait);
}

TEST_F(DlgNetCancelTest, ParameterSevenShowsItAtTheFirstTick) {
  ParamSetFlag(kNetWaitParamAtOnce, 1);
  const FrId wait = Wait();
  EXPECT_FALSE(FrIsVisible(wait));
  RunTo(100);
  EXPECT_TRUE(FrIsVisible(wait));
  EXPECT_TRUE(FocusTaken(wait));
  FrDestroy(wait);
}

TEST_F(DlgNetCancelTest, ARequestDoneWithinThreeSecondsNeverShowsIt) {
  const FrId wait = Wait();
  RunTo(2000);
  EXPECT_FALSE(FrIsVisible(wait));
  FrDestroy(wait);
  RunTo(4000);
  EXPECT_FALSE(FrExists(wait));
  EXPECT_TRUE(WaitCodes().empty());
}

TEST_F(DlgNetCancelTest, ATimerItNeverSetIsFatal) {
  const FrId wait = Wait();
  const FrTimerRec timer = {1, 0.5f};
  const FrMsgRec msg = {wait, FR_MSG_TIMER, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(DlgNetCancelProc(&msg, uintptr_t(&timer), 0), "DlgNetCancel.cpp");
  EXPECT_FALSE(FrIsVisible(wait));
  FrDestroy(wait);
}

}  // namespace
