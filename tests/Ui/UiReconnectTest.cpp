// The reconnect dialog on the fake clock: its children, the countdown that
// holds the yes button back, its answers, the shared icon list; and the
// countdown operations.
#include "Ui/UiReconnectApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int32_t kUiReconnectTestChild = 9;

std::u16string UiReconnectTestEnc(const wchar* text) { return std::u16string(text); }

// The text a text control was given to decode.
std::u16string UiReconnectTestSource(FrId control) {
  Array<wchar> text;
  FrSendMsg(control, 70, 0, reinterpret_cast<uintptr_t>(&text));
  return text.IsEmpty() ? std::u16string() : std::u16string(text.Data());
}

std::u16string UiReconnectTestTimer(const char16_t* minutes, const char16_t* seconds) {
  return std::u16string(TextFormatId(1130, 7, minutes, 8, seconds, 0));
}

class UiReconnectTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
    UseUiForms();
  }
  FrId Open(uint32_t countdown, int32_t childId = kUiReconnectTestChild) {
    UiReconnectCreateRec rec{countdown, TextFromId(47343)};
    return FrCreate(host, 32, childId, UiReconnectProc, reinterpret_cast<uintptr_t>(&rec), u"Reconnect");
  }
  std::vector<uint32_t> HostCodes() const {
    std::vector<uint32_t> codes;
    for (uint32_t code : UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY))
      if (code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(code);
    return codes;
  }
};

TEST_F(UiReconnectTest, ChildrenWithAndWithoutTheCountdown) {
  for (uint32_t countdown : {0u, 1u}) {
    SCOPED_TRACE(countdown);
    const FrId dialog = Open(countdown);
    EXPECT_TRUE(FrHasHandler(dialog, UiCtlDlgProc));
    EXPECT_EQ(FrTestStyle(dialog, UI_RECONNECT_CLASS_FLAG), UI_RECONNECT_CLASS_FLAG);
    struct Child {
      int32_t id;
      const char16_t* name;
      FrProc proc;
      uint32_t style;
    };
    for (const Child& c : std::vector<Child>{{0, u"ImgIcon", CtlImageListProc, 0},
                                             {1, u"TxtMessage", UiCtlViewProc, 0x20000},
                                             {3, u"BtnYes", UiCtlBtnProc, 0x224000},
                                             {4, u"BtnNo", UiCtlBtnProc, 0x222000}}) {
      const FrId child = FrGetChild(dialog, c.id);
      ASSERT_NE(child, 0u) << c.id;
      EXPECT_EQ(Find(std::string("UiKitHost/Reconnect/") + std::to_string(c.id)), child);
      EXPECT_TRUE(FrHasHandler(child, c.proc)) << c.id;
      EXPECT_EQ(FrTestStyle(child, 0xFFF000), c.style) << c.id;
    }
    EXPECT_EQ(TextSentToDraw(FrGetChild(dialog, 3), 79), u"Text 25");
    EXPECT_EQ(TextSentToDraw(FrGetChild(dialog, 4), 79), u"Text 26");
    EXPECT_EQ(bool(FrIsEnabled(FrGetChild(dialog, 3))), countdown == 0);
    EXPECT_TRUE(FrIsEnabled(FrGetChild(dialog, 4)));
    const FrId timer = FrGetChild(dialog, 2);
    if (countdown) {
      ASSERT_NE(timer, 0u);
      EXPECT_TRUE(FrHasHandler(timer, CtlTextProc));
      EXPECT_EQ(FrTestStyle(timer, 0xFFF000), 0x28000u);
      EXPECT_EQ(UiReconnectTestSource(timer), UiReconnectTestTimer(u"00", u"03"));
    } else {
      EXPECT_EQ(timer, 0u);
    }
    FrDestroy(dialog);
  }
}

// Yes is held back 3 seconds; the timer text counts 03, 02, 01 and goes.
TEST_F(UiReconnectTest, CountdownOnTheClock) {
  const FrId dialog = Open(1);
  const FrId yes = FrGetChild(dialog, 3);
  struct Step {
    uint32_t untilMs;
    const char16_t* seconds;  // null: the timer text is gone
  };
  uint32_t elapsed = 0;
  for (const Step& s : std::vector<Step>{{500, u"03"}, {1000, u"02"}, {2000, u"01"}, {2500, u"01"}, {3000, nullptr}}) {
    SCOPED_TRACE(s.untilMs);
    while (elapsed < s.untilMs) {
      Frame(500);
      elapsed += 500;
    }
    const FrId timer = FrGetChild(dialog, 2);
    if (s.seconds) {
      ASSERT_NE(timer, 0u);
      EXPECT_EQ(UiReconnectTestSource(timer), UiReconnectTestTimer(u"00", s.seconds));
      EXPECT_FALSE(FrIsEnabled(yes));
    } else {
      EXPECT_EQ(timer, 0u);
      EXPECT_TRUE(FrIsEnabled(yes));
    }
  }
  // The subscription ended: more ticks change nothing.
  Frame(500);
  EXPECT_EQ(FrGetChild(dialog, 2), 0u);
  EXPECT_TRUE(FrIsEnabled(yes));
}

TEST_F(UiReconnectTest, ButtonsNotifyAndTheDialogStays) {
  const FrId dialog = Open(1);
  EXPECT_EQ(Click(FrGetChild(dialog, 4)), 1u);  // no, during the countdown
  EXPECT_EQ(HostCodes(), std::vector<uint32_t>{7});
  EXPECT_TRUE(FrExists(dialog));
  for (int i = 0; i < 6; ++i) Frame(500);
  UiKitNotes().clear();
  EXPECT_EQ(Click(FrGetChild(dialog, 3)), 1u);
  EXPECT_EQ(HostCodes(), std::vector<uint32_t>{6});
  EXPECT_TRUE(FrExists(dialog));
}

TEST_F(UiReconnectTest, IconListSharedByDialogs) {
  const FrId first = Open(0, 9);
  const FrId second = Open(0, 10);
  for (FrId dialog : {first, second}) EXPECT_NE(FrGetChild(dialog, 0), 0u);
  // A second load while the list lives is a program error.
  const FrMsgRec firstUse = {0, FR_MSG_CLASS_FIRST_USE, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiReconnectProc(&firstUse, 0, 0), "loaded twice");
  FrDestroy(first);
  FrDestroy(second);
  // Reopening after the last one went loads the list again without fault.
  EXPECT_NE(Open(0), 0u);
}

// Its layout object holds no nodes, so it never overrides the size: the
// dialog asks for the form's default size inside the dialog skin's margins,
// cut to the room when less is offered.
TEST_F(UiReconnectTest, PreferredSizeIsTheFormsWithinTheSkin) {
  for (uint32_t countdown : {0u, 1u}) {
    SCOPED_TRACE(countdown);
    const FrId dialog = Open(countdown, 9 + int32_t(countdown));
    const std::array<float, 4> m = MarginsOf(dialog);
    const Vec2 unbounded = FrGetPreferredSize(dialog, {0, 0});
    EXPECT_EQ(unbounded.x, 300 + m[0] + m[2]);  // the content set's "DlgReconnect" is 300 x 120
    EXPECT_EQ(unbounded.y, 120 + m[1] + m[3]);
    const Vec2 roomy = FrGetPreferredSize(dialog, {500, 300});
    EXPECT_EQ(roomy.x, unbounded.x);
    EXPECT_EQ(roomy.y, unbounded.y);
    const Vec2 tight = FrGetPreferredSize(dialog, {200, 100});
    EXPECT_EQ(tight.x, 200.0f);
    EXPECT_EQ(tight.y, 100.0f);
  }
}

// Laid out by its form at its preferred size and larger: every part inside
// the dialog's content and none over another, the icon left of the message
// with the countdown under it, yes left of no on the bottom row at the right.
TEST_F(UiReconnectTest, TheFormPlacesEveryPartApart) {
  const FrId dialog = Open(1);
  const std::array<float, 4> m = MarginsOf(dialog);
  const Vec2 preferred = FrGetPreferredSize(dialog, {0, 0});
  for (const Vec2 size : {preferred, Vec2{preferred.x + 200, preferred.y + 100}}) {
    SCOPED_TRACE(size.x);
    FrSetRect(dialog, {0, 0}, size);
    Frame();
    const Vec2 content = {size.x - m[0] - m[2], size.y - m[1] - m[3]};
    // Each part's rectangle in the content, y up.
    std::array<FrRect, 5> r;
    for (int32_t id = 0; id < 5; ++id) {
      ASSERT_NE(FrGetChild(dialog, id), 0u) << id;
      Vec2 pos{}, extent{};
      FrGetGeometry(FrGetChild(dialog, id), &pos, &extent, nullptr, nullptr);
      r[size_t(id)] = {pos.x, pos.y, pos.x + extent.x, pos.y + extent.y};
      EXPECT_GE(pos.x, 0) << id;
      EXPECT_GE(pos.y, 0) << id;
      EXPECT_LE(pos.x + extent.x, content.x) << id;
      EXPECT_LE(pos.y + extent.y, content.y) << id;
      EXPECT_GT(extent.x, 0) << id;
      EXPECT_GT(extent.y, 0) << id;
    }
    for (size_t a = 0; a < r.size(); ++a)
      for (size_t b = a + 1; b < r.size(); ++b)
        EXPECT_TRUE(r[a].x1 <= r[b].x0 || r[b].x1 <= r[a].x0 || r[a].y1 <= r[b].y0 || r[b].y1 <= r[a].y0)
            << a << " over " << b;
    const FrRect icon = r[0], message = r[1], timer = r[2], yes = r[3], no = r[4];
    EXPECT_LE(icon.x1, message.x0);
    EXPECT_GE(icon.y0, timer.y1);
    EXPECT_GE(message.y0, yes.y1);
    EXPECT_EQ(yes.y0, no.y0);
    EXPECT_LT(yes.x1, no.x0);
    EXPECT_EQ(content.x - no.x1, 10.0f) << "no keeps its place at the right edge";
    EXPECT_EQ(content.y - icon.y1, 10.0f) << "the icon keeps its place at the top";
  }
}

TEST_F(UiReconnectTest, MissingCreationRecordIsFatal) {
  // Called as the framework calls it, so a frame half made is not left behind.
  uintptr_t slot = 0, datum = 0;
  const FrMsgRec attach = {host, FR_MSG_ATTACH, &slot, 32, 0, 0};
  EXPECT_XQ_ASSERT(UiReconnectProc(&attach, reinterpret_cast<uintptr_t>(&datum), 0), "no creation record");
  EXPECT_EQ(slot, 0u);
}

TEST(UiTimerTest, WholeSecondsRoundDownAndChangesAreReported) {
  float countdown = 0;
  UiTimerSet(&countdown, -3);
  EXPECT_EQ(UiTimerSeconds(countdown), -3);
  struct Step {
    float add;
    int32_t whole;
    bool changed;
  };
  for (const Step& s : std::vector<Step>{
           {0.5f, -3, false}, {0.5f, -2, true}, {0.75f, -2, false}, {0.25f, -1, true}, {0.5f, -1, false},
           {0.5f, 0, true}, {0.5f, 0, false}, {-0.75f, -1, true}, {1.0f, 0, true}}) {
    EXPECT_EQ(UiTimerAdd(&countdown, s.add), s.changed) << countdown;
    EXPECT_EQ(UiTimerSeconds(countdown), s.whole) << countdown;
  }
  EXPECT_EQ(UiTimerSeconds(-0.25f), -1);
  EXPECT_EQ(UiTimerSeconds(2.75f), 2);
}

class UiTimerFormatTest : public UiKit {};

TEST_F(UiTimerFormatTest, MinutesAndSecondsOfTheAbsoluteValue) {
  struct Case {
    int32_t seconds;
    const char16_t *minutes, *secs;
  };
  for (const Case& c : std::vector<Case>{
           {75, u"01", u"15"}, {-75, u"01", u"15"}, {-3, u"00", u"03"}, {0, u"00", u"00"}, {6000, u"100", u"00"}})
    EXPECT_EQ(UiReconnectTestEnc(UiTimerFormat(c.seconds)), UiReconnectTestTimer(c.minutes, c.secs)) << c.seconds;
  // Both values are in the text.
  EXPECT_NE(UiReconnectTestTimer(u"01", u"15"), UiReconnectTestTimer(u"99", u"15"));
}

}  // namespace
