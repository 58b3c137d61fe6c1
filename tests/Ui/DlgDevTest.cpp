// The developer dialogs: the text styles' descriptions and the rows of the
// text dialog; the sound dialog's sliders, value texts, the distance
// defaults handed to the sound system, and one dialog at a time.
#include "Ui/DlgDevApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsSound.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Creates the two developer dialogs under the kit's host frame and reads the results back from
// their children: shown texts, styles, handler flags, slider values and geometry. The description
// builder is first pinned against literal strings, and the text dialog's rows are then compared
// with that same builder. The sound tests move sliders and notify the dialog, then look at the
// texts and at the logged Set3dDefaults calls. The sound dialog's distances and its open state
// live outside the frame, so that fixture resets them before and after a test.
std::string DlgDevTestDescribe(uint32_t index, const ConstTextStyleRec& style, float height) {
  char out[512];
  DlgDevTextDescribe(index, style, height, out, sizeof out);
  return out;
}

std::u16string DlgDevTestWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// An empty array is turned into an empty string first, so its data pointer is not read as text.
std::u16string DlgDevTestShown(FrId text) {
  Array<wchar> shown;
  CtlTextGetDisplayText(text, &shown);
  return shown.IsEmpty() ? std::u16string() : std::u16string(shown.Data());
}

// The handler flags a procedure was pushed with, or ~0 when it is not there.
uint32_t DlgDevTestHandlerFlags(FrId frame, FrProc proc) {
  const FrHandlerEntries& entries = FrGetRecord(frame)->handlers.entries;
  for (uint32_t i = 0; i < entries.Count(); ++i)
    if (entries[i].proc == proc) return entries[i].flags & ~FR_HANDLER_ATTACHED;
  // A found entry cannot give this value, because the attached bit has been cleared from its
  // flags.
  return ~0u;
}

// Effect bits are named from bit 0 upwards, so 0x11 (bits 0 and 4) reads Bold, Shadow and 0x100
// (bit 8) reads Underline. Bits above those nine add a single "?", as in 0x201, and zero prints as
// a plain 0 without a list. Style 11 and font 7 still have names, while 12 and 8 fall back to "?".
// The height 21.25 is an exact tie at one decimal and comes out as 21.2, the even digit.
TEST(DlgDevTextDescribeTest, StyleFontEffectsColourAndHeight) {
  const std::string styleZero = "    * Style: BODY (0)\n    * Font: BODY (0)\n";
  // The channels are packed red first: 10, 20, 30 are 0x0A, 0x14, 0x1E, and the leading zero is
  // not printed, which gives 0xA141E.
  const std::string colour = "    * Color (RGB): 0xA141E (10, 20, 30)\n";
  struct Case {
    uint32_t index, font, effects;
    float height;
    std::string expected;
  };
  const Case cases[] = {
      {0, 0, 0, 20, styleZero + "    * Effects: 0\n" + colour + "    * Height: 20.0\n\n"},
      {0, 0, 0x11, 20, styleZero + "    * Effects: 0x11 (Bold, Shadow)\n" + colour + "    * Height: 20.0\n\n"},
      {0, 0, 0x201, 20, styleZero + "    * Effects: 0x201 (Bold, ?)\n" + colour + "    * Height: 20.0\n\n"},
      {0, 0, 0x200, 20, styleZero + "    * Effects: 0x200 (?)\n" + colour + "    * Height: 20.0\n\n"},
      {0, 0, 0x1FF, 20,
       styleZero + "    * Effects: 0x1ff (Bold, Hotkey, Inverse, Outline, Shadow, Shadow Inverse, Shadow Soft, "
                   "Strikeout, Underline)\n" +
           colour + "    * Height: 20.0\n\n"},
      {11, 7, 0x100, 15.5f,
       "    * Style: CINECAPTION (11)\n    * Font: BANNER (7)\n    * Effects: 0x100 (Underline)\n" + colour +
           "    * Height: 15.5\n\n"},
      {12, 8, 0, 21.25f,
       "    * Style: ? (12)\n    * Font: ? (8)\n    * Effects: 0\n" + colour + "    * Height: 21.2\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const ConstTextStyleRec style = {c.index, c.font, c.effects, 10, 20, 30, ""};
    EXPECT_EQ(DlgDevTestDescribe(c.index, style, c.height), c.expected);
  }
  // A buffer too small keeps what fits, terminated.
  char small[8];
  DlgDevTextDescribe(0, {0, 0, 0, 10, 20, 30, ""}, 20, small, sizeof small);
  // Eight bytes hold seven characters and the terminator: four spaces, the star, a space and the
  // S.
  EXPECT_EQ(std::string(small), "    * S");
}

class DlgDevTextTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
  }
};

// The list holds two items for each style, the sample at 2 * i and its description at 2 * i + 1,
// followed by the 15 colour rows. Style 3, for instance, is at items 6 and 7, so a change in the
// order or number of rows shifts the indices used below.
TEST_F(DlgDevTextTest, EveryStyleWithItsDescriptionThenEveryNamedColour) {
  const FrId dialog = FrCreate(host, 0, 1, DlgDevTextProc, 0, u"DevText");
  FrSetRect(dialog, {100, 100}, {500, 600});
  Frame();
  EXPECT_EQ(FrTestStyle(dialog, DLG_DEV_CLASS_FLAG), DLG_DEV_CLASS_FLAG);
  EXPECT_EQ(DlgDevTestHandlerFlags(dialog, UiCtlDlgProc), 89u);
  EXPECT_EQ(std::u16string(FrGetTitle(dialog)), u"DlgDevText");
  const FrId view = FrGetChild(dialog, 0);
  ASSERT_NE(view, 0u);
  EXPECT_TRUE(FrHasHandler(view, UiCtlViewProc));
  // Only the low 20 bits are compared; style bits above them may differ without failing the test.
  EXPECT_EQ(FrTestStyle(view, ~0u) & 0xFFFFF, 0x20380u);
  const FrId list = CtlViewGetContent(view);
  ASSERT_TRUE(FrHasHandler(list, CtlFrameListProc));

  const std::vector<FrId> items = UiKitChildren(list);
  ASSERT_EQ(items.size(), 2 * CONST_TEXT_STYLE_COUNT + 15);
  for (uint32_t i = 0; i < CONST_TEXT_STYLE_COUNT; ++i) {
    SCOPED_TRACE(i);
    const FrId sample = items[2 * i], description = items[2 * i + 1];
    EXPECT_TRUE(FrHasHandler(sample, CtlTextProc));
    EXPECT_EQ(FrGetRecord(sample)->textStyle, i);
    EXPECT_EQ(DlgDevTestShown(sample), u"Text 41");
    EXPECT_EQ(CtlGetMsg71(description), 0xFFC7F0FEu);
    // The expected text comes from the same builder the first test pins, so this checks which
    // index, style record and line height belong to the row, not the format itself. The literal
    // head checked after the loop ties the first row to known text.
    EXPECT_EQ(DlgDevTestShown(description),
              DlgDevTestWide(DlgDevTestDescribe(i, *ConstGetTextStyle(i), FrGetStyleLineHeight(int32_t(i)))));
  }
  const std::u16string bodyHead = u"    * Style: BODY (0)\n    * Font: BODY (0)\n";
  EXPECT_EQ(DlgDevTestShown(items[1]).substr(0, bodyHead.size()), bodyHead);
  const char16_t* colours[] = {u"@CinName",    u"@ItemCommon", u"@ItemEnhance",  u"@ItemUncommon", u"@ItemRare",
                               u"@ItemUnique", u"@ItemDull",   u"@ItemBasic",    u"@ItemBonus",    u"@ItemAssign",
                               u"@ItemCustom", u"@ItemRestrict", u"@Label",      u"@Quest",        u"@Warning"};
  for (uint32_t k = 0; k < 15; ++k) {
    SCOPED_TRACE(k);
    const FrId row = items[2 * CONST_TEXT_STYLE_COUNT + k];
    EXPECT_TRUE(FrHasHandler(row, CtlTextMlProc));
    EXPECT_EQ(FrGetRecord(row)->textStyle, 9u);
    // The source text is read rather than the shown one because the colour markup has to be part
    // of the comparison.
    Array<wchar> source;
    CtlTextMlGetSourceText(row, &source);
    // Each name is written in its own colour, for example <c=@Quest>@Quest</c>, before it goes
    // into the format string.
    const std::u16string markup = std::u16string(u"<c=") + colours[k] + u">" + colours[k] + u"</c>";
    const wchar* expected = TextFormatId(8, 7, markup.c_str(), 0);
    EXPECT_EQ(std::u16string(source.Data()), std::u16string(expected));
  }
  // Its preferred size is the view's.
  const Vec2 offered = {400, 300};
  Vec2 answer = {};
  // The procedure answers through the pointer in this record, so answer must outlive the direct
  // call below.
  const FrPreferredSizeRec rec = {offered.x, offered.y, &answer};
  const FrMsgRec msg = {dialog, FR_MSG_PREFERRED_SIZE, nullptr, 0, 0, 0};
  DlgDevTextProc(&msg, reinterpret_cast<uintptr_t>(&rec), 0);
  const Vec2 viewSize = FrGetPreferredSize(view, offered);
  EXPECT_EQ(answer.x, viewSize.x);
  EXPECT_EQ(answer.y, viewSize.y);
}

class DlgDevSoundTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
    DlgDevSoundTestReset();
    Sound().Start();
  }
  // The host goes first, so that a dialog still open under it is detached before the sound
  // dialog's state is reset. Zeroing host keeps the destroyed id from reaching the base teardown.
  void TearDown() override {
    FrDestroy(host);
    host = 0;
    DlgDevSoundTestReset();
    UiKit::TearDown();
  }
  FrId Open() {
    const FrId dialog = FrCreate(host, 0, 1, DlgDevSoundProc, 0, u"DevSound");
    Frame();
    return dialog;
  }
  // The slider moved to `value` as a drag moves it: set, then reported.
  static void MoveSlider(FrId dialog, int32_t child, int32_t value) {
    const FrId slider = FrGetChild(dialog, child);
    // Widening through intptr_t keeps the sign, so a class value such as -1500 survives the trip
    // through the unsigned parameter. Setting the value does not update the dialog's texts; that
    // takes the notification that follows.
    CtlSendMsg71(slider, uintptr_t(intptr_t(value)));
    FrNotifyParent(slider, CTL_NOTIFY_SLIDER_CHANGED, uintptr_t(intptr_t(value)), 0);
  }
  static std::u16string Shown(FrId dialog, int32_t child) { return DlgDevTestShown(FrGetChild(dialog, child)); }
  // The log keeps growing during a test, so callers compare counts with an earlier reading or look
  // at the last line.
  static std::vector<std::string> Defaults() {
    std::vector<std::string> sent;
    for (const std::string& line : WsSound::Log())
      if (line.find("Set3dDefaults") != std::string::npos) sent.push_back(line);
    return sent;
  }
};

// Each slider sits between its label, one child id below, and its value text, one above. The four
// distance sliders are therefore at 1, 4, 7 and 10, and class k has its slider at
// DLG_DEV_SOUND_CLASS + 3 * k + 1.
TEST_F(DlgDevSoundTest, SlidersRangesAndStartingTexts) {
  const FrId dialog = Open();
  EXPECT_EQ(FrTestStyle(dialog, DLG_DEV_CLASS_FLAG), DLG_DEV_CLASS_FLAG);
  EXPECT_TRUE(FrHasHandler(dialog, UiCtlTipProc));
  EXPECT_EQ(std::u16string(FrGetTitle(dialog)), u"DlgDevSound");
  struct Row {
    int32_t slider;
    const char16_t* label;
    int32_t minimum, maximum, value;
    const char16_t* text;
  };
  // The units differ by row: fall-off counts hundredths (100 shows 1.00), the minimum and maximum
  // are percentages of the default distance, and the default distance itself is shown with a foot
  // mark.
  std::vector<Row> rows = {{1, u"FallOff", 0, 1000, 100, u"1.00"},
                           {4, u"MinDist", 0, 100, 30, u"30%"},
                           {7, u"MaxDist", 1, 10000, 1200, u"1200%"},
                           {10, u"DefDist", 0, 500, 90, u"90'"}};
  const char16_t* classes[DLG_DEV_SOUND_CLASSES] = {
      u"default", u"fires",  u"watfall", u"shrine",  u"skillb",  u"skills",  u"skillw",  u"axehit",
      u"hamhit",  u"swohit", u"arrhit",  u"maghit",  u"woosh",   u"plyvoc",  u"monvoc",  u"ambloop",
      u"ambone",  u"feet",   u"chamhit", u"caxehit", u"cmaghit", u"carrhit", u"speech"};
  for (uint32_t k = 0; k < DLG_DEV_SOUND_CLASSES; ++k)
    rows.push_back({DLG_DEV_SOUND_CLASS + 3 * int32_t(k) + 1, classes[k], -4000, 0, 0, u"0"});
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "slider " << r.slider);
    const FrId slider = FrGetChild(dialog, r.slider);
    ASSERT_NE(slider, 0u);
    EXPECT_TRUE(FrHasHandler(slider, UiCtlSliderSkinProc));
    EXPECT_EQ(Shown(dialog, r.slider - 1), r.label);
    EXPECT_EQ(Shown(dialog, r.slider + 1), r.text);
    // This start value lies outside all the ranges above, so a slider that leaves the query
    // unanswered fails the comparison.
    int32_t value = 12345;
    FrSendMsg(slider, 72, reinterpret_cast<uintptr_t>(&value), 0);
    EXPECT_EQ(value, r.value);
    // Both ends are inside the range, one step beyond either is not.
    CtlSendMsg71(slider, uintptr_t(intptr_t(r.minimum)));
    CtlSendMsg71(slider, uintptr_t(intptr_t(r.maximum)));
    EXPECT_XQ_ASSERT(CtlSendMsg71(slider, uintptr_t(intptr_t(r.maximum + 1))), "outside the range");
    EXPECT_XQ_ASSERT(CtlSendMsg71(slider, uintptr_t(intptr_t(r.minimum - 1))), "outside the range");
  }
  // The loop left the sliders at their maximum but never notified the dialog, so the texts still
  // follow from the starting values: 90 * 30% = 27 and 90 * 1200% = 1080.
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_DEF_MIN_TEXT), u"DefMinDist: 27.00'");
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_DEF_MAX_TEXT), u"DefMaxDist: 1080.00'");
  // Rows of 24 units from the form built in memory.
  Vec2 pos = {}, size = {}, parentSize = {};
  uint32_t flags = 0;
  FrGetGeometry(FrGetChild(dialog, DLG_DEV_SOUND_CLASS + 1), &pos, &size, &parentSize, &flags);
  Vec2 pos2 = {};
  FrGetGeometry(FrGetChild(dialog, DLG_DEV_SOUND_CLASS + 4), &pos2, &size, &parentSize, &flags);
  // The two frames are the sliders of classes 0 and 1, three child ids apart. The absolute
  // difference is taken so the check holds whichever way y runs.
  EXPECT_FLOAT_EQ(std::abs(pos2.y - pos.y), 24);
  EXPECT_FLOAT_EQ(size.y, 24);
}

TEST_F(DlgDevSoundTest, DistanceSlidersSetTheSoundDefaultsAndClassSlidersOnlyTheirText) {
  // Starting the sound system may already have logged defaults, so the later checks count from
  // here.
  const std::vector<std::string> atStart = Defaults();
  const FrId dialog = Open();
  EXPECT_EQ(Defaults(), atStart) << "opening changes nothing";
  MoveSlider(dialog, DLG_DEV_SOUND_DEFAULT, 100);
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_DEFAULT + 1), u"100'");
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_DEF_MIN_TEXT), u"DefMinDist: 30.00'");
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_DEF_MAX_TEXT), u"DefMaxDist: 1200.00'");
  ASSERT_EQ(Defaults().size(), atStart.size() + 1);
  // The first three arguments are slider values divided by 100: fall-off 100 gives 1, minimum 30
  // gives 0.3 and maximum 1200 gives 12.
  EXPECT_EQ(Defaults().back(), "first.Set3dDefaults(1,0.3,12,1200)");

  MoveSlider(dialog, DLG_DEV_SOUND_FALLOFF, 250);
  MoveSlider(dialog, DLG_DEV_SOUND_MIN, 50);
  MoveSlider(dialog, DLG_DEV_SOUND_MAX, 800);
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_FALLOFF + 1), u"2.50");
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_MIN + 1), u"50%");
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_MAX + 1), u"800%");
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_DEF_MIN_TEXT), u"DefMinDist: 50.00'");
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_DEF_MAX_TEXT), u"DefMaxDist: 800.00'");
  // The fourth argument stays at 1200 although the maximum slider now puts the DefMaxDist text at
  // 100 * 800% = 800.
  EXPECT_EQ(Defaults().back(), "first.Set3dDefaults(2.5,0.5,8,1200)");

  const size_t sent = Defaults().size();
  // This is the slider of class 5, "skills"; its text is the next child id, and moving it must not
  // add a call to the log.
  MoveSlider(dialog, DLG_DEV_SOUND_CLASS + 3 * 5 + 1, -1500);
  EXPECT_EQ(Shown(dialog, DLG_DEV_SOUND_CLASS + 3 * 5 + 2), u"-1500");
  EXPECT_EQ(Defaults().size(), sent);

  // The distances outlive the dialog: the next one starts from them.
  FrDestroy(dialog);
  const FrId again = Open();
  EXPECT_EQ(Shown(again, DLG_DEV_SOUND_DEFAULT + 1), u"100'");
  EXPECT_EQ(Shown(again, DLG_DEV_SOUND_FALLOFF + 1), u"2.50");
  // The slider's own value is queried too, since a restored text alone would not show that the
  // slider was set.
  int32_t value = 0;
  FrSendMsg(FrGetChild(again, DLG_DEV_SOUND_MAX), 72, reinterpret_cast<uintptr_t>(&value), 0);
  EXPECT_EQ(value, 800);
}

// The procedure is called directly with hand-made messages, so no second frame is created. The
// attach must assert before it stores anything in slot. The detach carries that empty slot and
// must assert even though a dialog is open, because the slot does not belong to it. Neither failed
// call may disturb the open dialog, which the normal close and reopening at the end confirm.
TEST_F(DlgDevSoundTest, ASecondDialogOrAnUnmatchedEndIsFatal) {
  const FrId dialog = Open();
  uintptr_t slot = 0, datum = 0;
  const FrMsgRec attach = {host, FR_MSG_ATTACH, &slot, 0, 0, 0};
  EXPECT_XQ_ASSERT(DlgDevSoundProc(&attach, reinterpret_cast<uintptr_t>(&datum), 0), "second sound dialog");
  EXPECT_EQ(slot, 0u);
  const FrMsgRec detach = {host, FR_MSG_DETACH, &slot, 0, 0, 0};
  EXPECT_XQ_ASSERT(DlgDevSoundProc(&detach, 0, 0), "not open");
  // The open one ends normally, and another may open after it.
  FrDestroy(dialog);
  EXPECT_NE(Open(), 0u);
}

}  // namespace
