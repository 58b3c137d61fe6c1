// The hide-interface check box on the fake clock: the wait, the countdown
// caption, hiding and showing the interface and the cursor on input, the
// single instance; the transparent-frame and cursor counts balance after
// every test.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kUiHideUiTestSpy = 4;

std::u16string UiHideUiTestEncoded(const wchar* text) { return std::u16string(text, TextTermOf(text)); }

// The caption while counting: text 50513, a blank, then the time left.
std::u16string UiHideUiTestCounting(const char16_t* seconds) {
  const std::u16string plain = UiHideUiTestEncoded(TextFromId(50513));
  const std::u16string blank = UiHideUiTestEncoded(TextFormatId(8, 7, u" ", 0));
  const std::u16string time = UiHideUiTestEncoded(TextFormatId(1130, 7, u"00", 8, seconds, 0));
  return UiHideUiTestEncoded(TextConcat(TextConcat(plain.c_str(), blank.c_str()), time.c_str()));
}

class UiCtlHideUiTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
    m_cursorAtStart = FrCursorTestVisibleCount();
    m_transparentAtStart = FrAreTransparentFramesShown();
  }
  void TearDown() override {
    FrDestroy(host);
    host = 0;
    EXPECT_EQ(FrCursorTestVisibleCount(), m_cursorAtStart) << "the cursor count is unbalanced";
    EXPECT_EQ(FrAreTransparentFramesShown(), m_transparentAtStart) << "the transparent-frame count is unbalanced";
    UiKit::TearDown();
  }
  // A button under the host with the caption spy on top.
  FrId Open(int32_t childId = 1) {
    const FrId button = FrCreate(host, 0, childId, UiCtlHideUiProc, 0, u"HideUi");
    ScriptPassOn(kUiHideUiTestSpy, button);
    Script(kUiHideUiTestSpy, 76, [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
      captions.push_back(UiHideUiTestEncoded(reinterpret_cast<const wchar*>(p1)));
      return FrCallNextProc(msg, p1, p2);
    }, button);
    FrAddHandler(button, Proc(kUiHideUiTestSpy), 0);
    return button;
  }
  // Frames of 100 ms until `seconds` have passed since the last call.
  void Wait(float seconds) {
    for (int i = 0; i < int(seconds * 10 + 0.5f); ++i) Frame(100);
  }
  bool Hidden() const {
    return FrCursorTestVisibleCount() == m_cursorAtStart - 1 && !FrAreTransparentFramesShown();
  }
  bool Shown() const { return FrCursorTestVisibleCount() == m_cursorAtStart && FrAreTransparentFramesShown(); }
  void MouseMove() { MouseEvent(EVT_MOUSE_MOVE, {0, 0, 300, 300, 0, 0}); }
  // The button's notifications to the host from code 6 up.
  std::vector<uint32_t> ProgramCodes() const {
    std::vector<uint32_t> codes;
    for (uint32_t code : UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY))
      if (code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(code);
    return codes;
  }
  std::u16string LastCaption() const { return captions.empty() ? u"(none)" : captions.back(); }

  std::vector<std::u16string> captions;
  int32_t m_cursorAtStart = 0;
  int m_transparentAtStart = 0;
};

TEST_F(UiCtlHideUiTest, ACheckBoxButtonCaptioned50513) {
  const FrId button = Open();
  EXPECT_TRUE(FrHasHandler(button, UiCtlBtnProc));
  EXPECT_EQ(FrTestStyle(button, CTL_BTN_STYLE_CHECKBOX), CTL_BTN_STYLE_CHECKBOX);
  EXPECT_EQ(TextSentToDraw(button, 79), u"Text 50513");
  EXPECT_EQ(CtlGetMsg72(button), 0u);
}

// One timeline: armed, counting, hidden, brought back by the mouse, a key
// while counting, unchecked while hidden.
TEST_F(UiCtlHideUiTest, HidesAfterTenQuietSecondsAndInputBringsItBack) {
  const FrId button = Open();
  const std::u16string plain = UiHideUiTestEncoded(TextFromId(50513));
  EXPECT_EQ(Click(button), 1u);
  EXPECT_EQ(CtlGetMsg72(button), 1u);
  EXPECT_EQ(ProgramCodes(), (std::vector<uint32_t>{7, 6}));

  Wait(0.9f);
  EXPECT_TRUE(captions.empty()) << "counting before the first second passed";
  Wait(0.1f);  // 1 s: the countdown starts at ten seconds
  EXPECT_EQ(captions, std::vector<std::u16string>{UiHideUiTestCounting(u"10")});
  Wait(0.1f);  // whole seconds are rounded up: 9.9 left shows 9
  EXPECT_EQ(LastCaption(), UiHideUiTestCounting(u"09"));
  Wait(4.0f);
  EXPECT_EQ(LastCaption(), UiHideUiTestCounting(u"05"));
  Wait(4.7f);  // 9.9 s
  EXPECT_TRUE(Shown());
  Wait(0.2f);  // 10.1 s
  EXPECT_TRUE(Hidden());
  EXPECT_EQ(LastCaption(), plain);
  Wait(5.0f);  // hidden stays hidden, lowered once
  EXPECT_TRUE(Hidden());

  // The mouse brings it back at once; the next countdown starts a second later.
  captions.clear();
  MouseMove();
  EXPECT_TRUE(Shown());
  Wait(0.9f);
  EXPECT_TRUE(captions.empty());
  Wait(0.1f);
  EXPECT_EQ(captions, std::vector<std::u16string>{UiHideUiTestCounting(u"10")});

  // A key while counting: back to armed with the plain caption.
  Wait(2.0f);
  Key(EVT_KEY_DOWN, 'A');
  EXPECT_EQ(LastCaption(), plain);
  captions.clear();
  Wait(0.9f);
  EXPECT_TRUE(captions.empty());
  Wait(0.1f);
  EXPECT_EQ(LastCaption(), UiHideUiTestCounting(u"10"));

  // Unchecked while hidden: shown, and input is no longer heard.
  Wait(9.1f);
  ASSERT_TRUE(Hidden());
  EXPECT_EQ(Click(button), 1u);
  EXPECT_TRUE(Shown());
  captions.clear();
  MouseMove();
  Wait(12.0f);
  EXPECT_TRUE(Shown());
  EXPECT_TRUE(captions.empty());
}

TEST_F(UiCtlHideUiTest, MessageSeventyOneArmsAndDisarmsWithoutANotification) {
  const FrId button = Open();
  CtlSendMsg71(button, 1);
  EXPECT_EQ(CtlGetMsg72(button), 1u);
  EXPECT_TRUE(ProgramCodes().empty());
  Wait(10.1f);
  EXPECT_TRUE(Hidden());
  CtlSendMsg71(button, 0);
  EXPECT_TRUE(Shown());
  Wait(12.0f);
  EXPECT_TRUE(Shown());
  // Checked twice over: one input handler, one timer.
  CtlSendMsg71(button, 1);
  CtlSendMsg71(button, 1);
  Wait(10.1f);
  EXPECT_TRUE(Hidden());
  Key(EVT_KEY_DOWN, 'A');
  EXPECT_TRUE(Shown());
  CtlSendMsg71(button, 0);
  Key(EVT_KEY_DOWN, 'A');
  Wait(12.0f);
  EXPECT_TRUE(Shown());
}

TEST_F(UiCtlHideUiTest, ASecondButtonDestroysTheFirstOnesFrame) {
  const FrId first = Open(1);
  CtlSendMsg71(first, 1);
  Wait(10.1f);
  ASSERT_TRUE(Hidden());
  const FrId second = Open(2);
  EXPECT_FALSE(FrExists(first));
  EXPECT_TRUE(Shown()) << "the first one's end shows the interface";
  // The newer one works alone; the older one's input handler is gone.
  CtlSendMsg71(second, 1);
  Wait(10.1f);
  EXPECT_TRUE(Hidden());
  MouseMove();
  EXPECT_TRUE(Shown());
}

TEST_F(UiCtlHideUiTest, DestroyedWhileHiddenShowsTheInterface) {
  const FrId button = Open();
  CtlSendMsg71(button, 1);
  Wait(10.1f);
  ASSERT_TRUE(Hidden());
  FrDestroy(button);
  EXPECT_TRUE(Shown());
  // Its input handler went with it.
  MouseMove();
  Key(EVT_KEY_DOWN, 'A');
  EXPECT_TRUE(Shown());
  // A new button may be made afterwards.
  CtlSendMsg71(Open(), 1);
  Wait(10.1f);
  EXPECT_TRUE(Hidden());
}

TEST_F(UiCtlHideUiTest, ATimerOtherThanOneIsFatal) {
  const FrId button = Open();
  // Called on the button's own handler entry, as the framework calls it.
  FrHandlerEntries& entries = FrGetRecord(button)->handlers.entries;
  uint32_t index = 0;
  while (index < entries.Count() && entries[index].proc != UiCtlHideUiProc) ++index;
  ASSERT_LT(index, entries.Count());
  const FrMsgRec msg = {button, FR_MSG_TIMER, &entries[index].userData, FrTestStyle(button, ~0u), 0, index};
  const FrTimerRec other = {2, 1.0f};
  EXPECT_XQ_ASSERT(UiCtlHideUiProc(&msg, reinterpret_cast<uintptr_t>(&other), 0), "timer other than 1");
  EXPECT_TRUE(captions.empty());
}

}  // namespace
