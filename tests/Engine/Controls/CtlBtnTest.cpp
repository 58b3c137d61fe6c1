// The button control: clicks of push buttons, check boxes and radio groups,
// the mouse, its keys and access key, blinking, drawing and size.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"

#include <string>
#include <vector>

namespace {

// The parent is a frame that records the notifications its children send. Tests clear that record
// just before the action they measure, so notices from the set-up do not count.
class CtlBtnTest : public CtlKit {
 protected:
  void SetUp() override {
    CtlKit::SetUp();
    // The index in this list is the number the access-key test passes to Encoded: 1 gives "_Open"
    // and 0 gives "zero".
    UseStrings({u"zero", u"_Open"});
    parent = WatchingParent();
  }
  // A button of 100 x 30 at (100, 100).
  FrId Button(uint32_t style, const wchar* caption = nullptr) {
    // The caption travels as the creation parameter. The fixed rectangle makes (150, 115) the
    // button's centre and puts (600, 600) well outside it, which the mouse tests rely on.
    return Spied(CtlBtnProc, parent, style, reinterpret_cast<uintptr_t>(caption), {100, 100, 100, 30});
  }
  // Keeps the order of arrival and does not filter by sender, so it also exposes an unexpected
  // notice from a sibling.
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> out;
    for (const Notice& n : notices) out.push_back(n.code);
    return out;
  }
  uint32_t Clicks(FrId f) const {
    uint32_t n = 0;
    for (const Notice& note : notices) n += note.frame == f && note.code == CTL_NOTIFY_BTN_CLICKED;
    return n;
  }
  // Sends the release as well, so that no key is still down when the next one is tried.
  void Press(uint32_t code, uint32_t modifiers = 0) {
    Event(EVT_KEY_DOWN, {code, 0, modifiers});
    Event(EVT_KEY_UP, {code, 0, modifiers});
  }
  // Layer 6 after the repaints due.
  bool CaptionShown(FrId f) {
    // A frame of zero milliseconds repaints without moving the blink timer on.
    Frame(0);
    return !LayerModels(f, 6).empty();
  }
  FrId parent = 0;
};

TEST_F(CtlBtnTest, ClicksByKindAndState) {
  struct Case {
    const char* what;
    uint32_t style;
    bool checked, held, disabled;
    // 6 is the click, 7 the change to checked and 8 the change to unchecked. The state notice
    // comes before the click, so the parent can read the new state when the click arrives.
    std::vector<uint32_t> codes;
    uint32_t checkedAfter;
  } cases[] = {
      {"push button", 0, false, false, false, {6}, 0},
      {"held down: message 70 does nothing", 0, false, true, false, {}, 0},
      {"disabled", 0, false, false, true, {}, 0},
      {"check box checks", CTL_BTN_STYLE_CHECKBOX, false, false, false, {7, 6}, 1},
      {"check box unchecks", CTL_BTN_STYLE_CHECKBOX, true, false, false, {8, 6}, 0},
      {"disabled check box", CTL_BTN_STYLE_CHECKBOX, false, false, true, {}, 0},
      {"radio button checks", CTL_BTN_STYLE_RADIO, false, false, false, {7, 6}, 1},
      {"a checked radio button stays checked", CTL_BTN_STYLE_RADIO, true, false, false, {6}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId b = Button(c.style, nullptr);
    Frame();
    CtlSendMsg71(b, c.checked);
    // A real press at the button's centre puts it into the held-down state, which message 73
    // reports.
    if (c.held) MouseAt(EVT_MOUSE_DOWN, 150, 115, 1);
    if (c.disabled) FrEnable(b, 0);
    EXPECT_EQ(CtlGetMsg73(b), c.held ? 1u : 0u);
    // Cleared after the state is prepared, so what follows is the effect of message 70 alone.
    notices.clear();
    CtlSendMsg70(b);
    EXPECT_EQ(Codes(), c.codes);
    EXPECT_EQ(CtlGetMsg72(b), c.checkedAfter);
    // Released far outside the button, which ends the press without a click before the frame is
    // destroyed.
    if (c.held) MouseAt(EVT_MOUSE_UP, 600, 600, 0);
    FrDestroy(b);
  }
  // Message 71 sets the state and never notifies.
  FrId box = Button(CTL_BTN_STYLE_CHECKBOX, nullptr);
  notices.clear();
  CtlSendMsg71(box, 1);
  CtlSendMsg71(box, 0);
  EXPECT_TRUE(notices.empty());
}

// A group starts at a button with the group style and ends before the next such button or at a
// sibling that is no button. In the first row the group is siblings 0 to 2, so a click on 1
// unchecks 0 and 2 and leaves 3 and 4 checked.
TEST_F(CtlBtnTest, ARadioButtonUnchecksOnlyTheRestOfItsGroup) {
  constexpr uint32_t R = CTL_BTN_STYLE_RADIO, G = CTL_BTN_STYLE_GROUP, C = CTL_BTN_STYLE_CHECKBOX;
  constexpr uint32_t X = 0xFFFFFFFF;  // a sibling that is no button
  struct Case {
    const char* what;
    std::vector<uint32_t> siblings;
    // An index into the siblings. With 2 in R, X, R, R, X, R the frames at 1 and 4 close the group
    // on both sides, so only 3 is unchecked.
    size_t clicked;
    std::vector<uint32_t> checked;  // after; every button starts checked (X: not a button)
  } cases[] = {
      {"inside a group", {R | G, R, R, R | G, R}, 1, {0, 1, 0, 1, 1}},
      {"the group's first", {R | G, R, R, R | G, R}, 0, {1, 0, 0, 1, 1}},
      {"the next group's first: the walk back ends at a group start", {R | G, R, R, R | G, R}, 4, {1, 1, 1, 0, 1}},
      {"no-button siblings bound the group", {R, X, R, R, X, R}, 2, {1, X, 1, 0, X, 1}},
      {"a check box is passed over, not unchecked", {R | G, C, R}, 2, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FrId> frames;
    for (uint32_t style : c.siblings) {
      frames.push_back(style == X ? Create(parent, 1) : Button(style));
      // Message 71 sets this one button and leaves its neighbours alone, which is what allows a
      // whole radio group to start checked.
      if (style != X) CtlSendMsg71(frames.back(), 1);
    }
    notices.clear();
    CtlSendMsg70(frames[c.clicked]);
    std::vector<uint32_t> got;
    for (size_t i = 0; i < frames.size(); ++i) got.push_back(c.siblings[i] == X ? X : CtlGetMsg72(frames[i]));
    EXPECT_EQ(got, c.checked);
    // The clicked button was checked already, so it sends no 7, and the buttons it unchecks send
    // no 8.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{6})) << "the group is unchecked quietly";
    // The next case must begin without siblings, because leftovers would join its first group.
    FrDestroyChildren(parent);
  }
}

// Leaving the button while it is pressed lifts it and coming back presses it down again. What
// decides a plain button's click is where the release happens.
TEST_F(CtlBtnTest, TheMouseClicksOnReleaseOverTheButtonOrOnPress) {
  constexpr float inX = 150, inY = 115, outX = 600, outY = 600;
  struct Step {
    uint32_t type;
    bool inside;
    uint32_t held;  // expected held-down state after the step
  };
  struct Case {
    const char* what;
    uint32_t style;
    bool disabled;
    std::vector<Step> steps;
    uint32_t clicks;
  } cases[] = {
      {"press, out, back in, release",
       0,
       false,
       {{EVT_MOUSE_DOWN, true, 1}, {EVT_MOUSE_MOVE, false, 0}, {EVT_MOUSE_MOVE, true, 1}, {EVT_MOUSE_UP, true, 0}},
       1},
      {"press, out, release outside",
       0,
       false,
       {{EVT_MOUSE_DOWN, true, 1}, {EVT_MOUSE_MOVE, false, 0}, {EVT_MOUSE_UP, false, 0}},
       0},
      {"style 0x10000 clicks on the press",
       CTL_BTN_STYLE_PRESS,
       false,
       {{EVT_MOUSE_DOWN, true, 1}, {EVT_MOUSE_UP, true, 0}},
       1},
      {"disabled", 0, true, {{EVT_MOUSE_DOWN, true, 0}, {EVT_MOUSE_UP, true, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId b = Button(c.style);
    if (c.disabled) FrEnable(b, 0);
    Frame();
    notices.clear();
    for (const Step& s : c.steps) {
      // The mouse button counts as held during moves too, which makes them drags and not plain
      // hovering.
      const uint32_t held = s.type == EVT_MOUSE_UP ? 0 : 1;
      MouseAt(s.type, s.inside ? inX : outX, s.inside ? inY : outY, held);
      // The step number in the message comes from the element's address within the contiguous
      // vector.
      EXPECT_EQ(CtlGetMsg73(b), s.held) << "after step " << (&s - c.steps.data());
    }
    // Counted over the whole sequence, so for the press style it also shows that the release adds
    // no second click.
    EXPECT_EQ(Clicks(b), c.clicks);
    FrDestroy(b);
    Frame();
  }
}

TEST_F(CtlBtnTest, StyleKeysAndMessage15Click) {
  struct Case {
    const char* what;
    uint32_t style;
    std::vector<uint32_t> clicking, notClicking;
  } cases[] = {
      {"default button", CTL_BTN_STYLE_DEFAULT, {OS_KEY_ENTER, OS_KEY_PAD_ENTER, OS_KEY_SPACE}, {OS_KEY_ESC, OS_KEY_A}},
      {"Enter role", CTL_BTN_STYLE_ENTER, {OS_KEY_ENTER, OS_KEY_PAD_ENTER, OS_KEY_SPACE}, {OS_KEY_ESC}},
      {"Escape role", CTL_BTN_STYLE_ESCAPE, {OS_KEY_ESC}, {OS_KEY_ENTER, OS_KEY_SPACE}},
      {"no role", 0, {}, {OS_KEY_ENTER, OS_KEY_SPACE, OS_KEY_ESC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Created without a caption, so no access key can cause a click and the style alone decides.
    FrId b = Button(c.style);
    Frame();
    for (uint32_t key : c.clicking) {
      notices.clear();
      Press(key);
      EXPECT_EQ(Clicks(b), 1u) << "key " << key;
    }
    for (uint32_t key : c.notClicking) {
      notices.clear();
      Press(key);
      EXPECT_EQ(Clicks(b), 0u) << "key " << key;
    }
    FrDestroy(b);
  }

  // Enter of the Enter role wins over the frame with the focus.
  FrId focused = Create(parent, 1);
  FrSetRect(focused, {400, 400}, {100, 30});
  FrSetTransparent(focused, 0);
  FrId enter = Button(CTL_BTN_STYLE_ENTER);
  Frame();
  FrSetFocus(focused);
  // Fatal, because without the focus the count of 0 key messages below would prove nothing.
  ASSERT_TRUE(FrHasFocus(focused));
  notices.clear();
  ClearLog();
  Press(OS_KEY_ENTER);
  EXPECT_EQ(Clicks(enter), 1u);
  // The key is taken before the focused frame sees it, rather than being handled by both.
  EXPECT_EQ(Count(focused, FR_MSG_KEY_DOWN), 0u);

  // A focused button takes every key but clicks only on its own: Tab stays free.
  FrSetFocus(enter);
  notices.clear();
  Press(OS_KEY_TAB);
  Press(uint32_t(u'B'));
  EXPECT_EQ(Clicks(enter), 0u);

  // Message 15 with code 1 clicks and answers 1; other codes do nothing.
  for (uint32_t code : {1u, 2u}) {
    notices.clear();
    CtlBtnActivateRec rec = {0, code};
    uint32_t answer = 0;
    // Sent straight to the frame's handlers because the answer is written through the second
    // parameter. It starts at 0, so an ignored code leaves it at 0.
    FrSendToTop(&FrGetRecord(enter)->handlers, 15, reinterpret_cast<uintptr_t>(&rec),
                reinterpret_cast<uintptr_t>(&answer));
    EXPECT_EQ(answer, code == 1 ? 1u : 0u);
    EXPECT_EQ(Clicks(enter), code == 1 ? 1u : 0u);
  }
}

TEST_F(CtlBtnTest, TheAccessKeyFollowsTheFirstUnderscore) {
  struct Case {
    const char* what;
    std::u16string caption;
    uint32_t key;  // 0: none
  } cases[] = {
      {"a capital", u"_Save", uint32_t(u'S')},
      {"a small letter is made capital", u"Re_set", uint32_t(u'S')},
      {"a digit", u"Slot _5", OS_KEY_0 + 5},
      {"only the first underscore", u"a_b_c", uint32_t(u'B')},
      {"punctuation after it", u"a_.", 0},
      {"an underscore at the end", u"end_", 0},
      {"no underscore", u"Save", 0},
  };
  // Clears the notices first, so the result belongs to this one key press.
  auto clicksOf = [&](FrId b, uint32_t key, uint32_t modifiers) {
    notices.clear();
    Press(key, modifiers);
    return Clicks(b);
  };
  // Sweeps the whole key range with and without Alt. A sum of 0 therefore rules out a key
  // registered under an unexpected code as well as the obvious one.
  auto anyKeyClicks = [&](FrId b) {
    uint32_t n = 0;
    for (uint32_t key = 0; key < FR_KEY_COUNT; ++key) n += clicksOf(b, key, 0) + clicksOf(b, key, EVT_MOD_ALT);
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId b = Button(0);
    CtlBtnSetTextWithKey(b, c.caption.c_str());
    if (c.key) {
      EXPECT_EQ(clicksOf(b, c.key, 0), 1u);
      EXPECT_EQ(clicksOf(b, c.key, EVT_MOD_ALT), 1u) << "with Alt";
    } else {
      EXPECT_EQ(anyKeyClicks(b), 0u);
    }
    FrDestroy(b);
  }

  // A caption still being decoded has no key; the decoded one has.
  FrId b = Button(0, Encoded(1));
  // The encoded caption was given at creation but has not arrived yet, so there is no text to
  // search for an underscore.
  EXPECT_EQ(anyKeyClicks(b), 0u);
  Arrive();
  EXPECT_EQ(clicksOf(b, uint32_t(u'O'), 0), 1u);
  // A new caption takes the old key away.
  CtlBtnSetTextWithKey(b, u"_Save");
  EXPECT_EQ(clicksOf(b, uint32_t(u'O'), 0), 0u);
  // The key clicks both plain and with Alt, so both forms have to disappear with the old caption.
  EXPECT_EQ(clicksOf(b, uint32_t(u'O'), EVT_MOD_ALT), 0u);
  EXPECT_EQ(clicksOf(b, uint32_t(u'S'), 0), 1u);
  CtlBtnSetText(b, Encoded(0));  // "zero": no underscore
  // The full sweep also covers S, the key of the caption just replaced.
  EXPECT_EQ(anyKeyClicks(b), 0u);
  EXPECT_XQ_ASSERT(CtlBtnSetText(b, nullptr), "null");
  EXPECT_XQ_ASSERT(CtlBtnSetTextWithKey(b, nullptr), "null");
  EXPECT_XQ_ASSERT(CtlBtnSetText(0, u"x"), "null");
}

TEST_F(CtlBtnTest, PreferredSizeAndMargins) {
  // The box a skin answers to message 80.
  auto box = [](const FrMsgRec*, uintptr_t, uintptr_t p2) {
    *reinterpret_cast<CtlBtnBoxRec*>(p2) = {30, 14, 4};
    return 0u;
  };
  struct Case {
    const char* what;
    uint32_t style;
    const char16_t* caption;  // null: none
    float width, height;
  } cases[] = {
      {"a caption", 0, u"OK", 20, 20},
      {"factor 3", 0x100000, u"OK", 60, 20},
      {"factor 4.5", 0x200000, u"OK", 90, 20},
      {"factor 6", 0x300000, u"OK", 120, 20},
      {"a long caption is wider than the factor", 0x100000, u"Continue", 80, 20},
      {"no caption: a square of the line height", 0, nullptr, 20, 20},
      {"a check box adds the box and the gap", CTL_BTN_STYLE_CHECKBOX, u"OK", 38, 30},
      {"a radio button too", CTL_BTN_STYLE_RADIO, u"OK", 38, 30},
      {"no box by style", CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_NO_BOX, u"OK", 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId b = Button(c.style);
    // The box is answered for the plain buttons too, so their rows show that it is not added to
    // their size.
    Script(kSpy, 80, box);
    if (c.caption) CtlBtnSetTextWithKey(b, c.caption);
    const Vec2 size = FrGetPreferredSize(b, {0, 0});
    // The margins of 4 on both sides add 8 to each dimension.
    EXPECT_EQ(size.x, c.width + 8) << "with the margins";
    EXPECT_EQ(size.y, c.height + 8);
    FrDestroy(b);
  }
  const FrRect m = FrGetMargins(Button(0));
  EXPECT_EQ((std::vector<float>{m.x0, m.y0, m.x1, m.y1}), (std::vector<float>{4, 4, 4, 4}));

  // With an image list and no caption: the cell's size.
  HFrameImageList list = FrImgListCreate(PIXEL_ARGB8888, 7, 0, 32, 24, 0);
  FrId image = Button(0);
  // The list's handle goes as the message parameter itself, not as a pointer to it.
  CtlSendMsg75(image, reinterpret_cast<uintptr_t>(list));
  HandleClose(list);  // the button keeps its own reference
  const Vec2 size = FrGetPreferredSize(image, {0, 0});
  EXPECT_EQ(size.x, 32 + 8);
  EXPECT_EQ(size.y, 24 + 8);
}

TEST_F(CtlBtnTest, PaintPlacesTheBoxAndTheCaption) {
  FrId push = Button(0);
  CtlBtnSetTextWithKey(push, u"OK");
  FrId check = Button(CTL_BTN_STYLE_CHECKBOX);
  FrSetPos(check, {300, 100});
  Script(kSpy, 80, [](const FrMsgRec*, uintptr_t, uintptr_t p2) {
    *reinterpret_cast<CtlBtnBoxRec*>(p2) = {16, 16, 4};
    return 0u;
  }, check);
  CtlBtnSetTextWithKey(check, u"OK");
  Frame();
  // The client area is 92 x 22 inside the margins of 4.
  // Push button: the caption centred both ways.
  FrRect r = LayerBox(push, 6);
  // The caption is 20 x 20, so centring in 92 x 22 puts it at (92 - 20) / 2 = 36 and (22 - 20) / 2
  // = 1.
  EXPECT_EQ(r.x0, 36);
  EXPECT_EQ(r.y0, 1);
  EXPECT_TRUE(LayerModels(push, 4).empty()) << "no box";
  // Check box: the box vertically centred at the left (a background of kind 1
  // that the default procedure draws), the caption after the box and the gap,
  // centred vertically only.
  r = LayerBox(check, 4);
  // The box is 16 high in a client area of 22, so 3 units remain above and below it.
  EXPECT_EQ((std::vector<float>{r.x0, r.y0, r.x1, r.y1}), (std::vector<float>{0, 3, 16, 19}));
  r = LayerBox(check, 6);
  // The box's width of 16 plus the gap of 4.
  EXPECT_EQ(r.x0, 20);
  EXPECT_EQ(r.y0, 1);
}

// The size asked for and the space painted into have to agree. If painting set aside room for a
// box that measuring left out, the caption would no longer fit.
TEST_F(CtlBtnTest, APushButtonAtItsPreferredSizeShowsItsWholeCaption) {
  // Skins answer a box size for every button, as for a check box.
  struct Case {
    const char* what;
    uint32_t style;
  } cases[] = {{"a push button", 0}, {"a wide one", 0x300000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId b = Button(c.style);
    Script(kSpy, 80, [](const FrMsgRec*, uintptr_t, uintptr_t p2) {
      *reinterpret_cast<CtlBtnBoxRec*>(p2) = {18, 18, 4};
      return 0u;
    }, b);
    CtlBtnSetTextWithKey(b, u"Cancel");
    const Vec2 wish = FrGetPreferredSize(b, {0, 0});
    // Exactly the preferred size, with nothing to spare: "Cancel" is 60 wide, so the plain button
    // becomes 68 and its client area 60.
    FrSetRect(b, {100, 100}, wish);
    Frame();
    EXPECT_EQ(LayerModels(b, 6).size(), 1u) << "one line, the word not broken";
    // Centred in the client area (inside the margins of 4), not after a box.
    const FrRect r = LayerBox(b, 6);
    // For the plain button the middle is at 30. Moving the caption past a box of 18 and a gap of 4
    // would put it 22 further right, far beyond the tolerance of 1.
    EXPECT_NEAR((r.x0 + r.x1) / 2, (wish.x - 8) / 2, 1);
    FrDestroy(b);
  }
}

TEST_F(CtlBtnTest, DefaultColoursFollowTheState) {
  // Background inset by 1: checked or held, hovered, plain; caption: disabled, hovered, plain.
  FrId b = Button(0);
  CtlBtnSetTextWithKey(b, u"OK");
  Frame();
  const FrRect r = LayerBox(b, 0);  // the outer rectangle, 4 outside the client area
  // The outer rectangle runs from (-4, -4) to (96, 26) in client coordinates, and the inset of 1
  // gives these values.
  EXPECT_EQ((std::vector<float>{r.x0, r.y0, r.x1, r.y1}), (std::vector<float>{-3, -3, 95, 25}));
  EXPECT_TRUE(HasTexel(b, 0, 0xFF404040));
  EXPECT_TRUE(HasTexel(b, 6, 0xFFDCDCDC));

  MouseAt(EVT_MOUSE_MOVE, 150, 115, 0);
  Frame();
  // Fatal, because the hover colours below mean nothing unless the button knows the mouse is over
  // it.
  ASSERT_TRUE(FrIsMouseOver(b));
  EXPECT_TRUE(HasTexel(b, 0, 0xFF808080));
  EXPECT_TRUE(HasTexel(b, 6, 0xFFFFFFFF));

  CtlSendMsg71(b, 1);
  Frame();
  // The mouse is still over the button, so the checked colour takes precedence over the hovered
  // one.
  EXPECT_TRUE(HasTexel(b, 0, 0xFF8080FF));

  // Unchecked first, since checked and held share one background colour and the next check must
  // come from the press.
  CtlSendMsg71(b, 0);
  MouseAt(EVT_MOUSE_DOWN, 150, 115, 1);
  Frame();
  EXPECT_TRUE(HasTexel(b, 0, 0xFF8080FF)) << "held down";
  // Ends the press before the button is disabled, so the last check does not start from a held
  // button.
  MouseAt(EVT_MOUSE_UP, 150, 115, 0);

  FrEnable(b, 0);
  Frame();
  // The mouse has not moved away, so the disabled colour has to win over the hovered caption's
  // white.
  EXPECT_TRUE(HasTexel(b, 6, 0xFF808080));
}

TEST_F(CtlBtnTest, BlinkingHidesTheCaptionEveryOtherTickAndShowsItWhenStopped) {
  FrId b = Button(0);
  CtlBtnSetTextWithKey(b, u"OK");
  ASSERT_TRUE(CaptionShown(b));
  // The period is in seconds and Frame counts milliseconds, so Frame(100) is one tick.
  float period = 0.1f;
  // Starting hides the caption, so tick 1 shows it, tick 2 hides it and tick 3 shows it. Stopping
  // after 3 ticks finds it visible, but after 2 it is hidden and the stop itself has to bring it
  // back.
  for (int ticks : {3, 2}) {
    SCOPED_TRACE(ticks);
    // The parameter points to the period; 0 in its place stops the blinking.
    CtlSendMsg77(b, reinterpret_cast<uintptr_t>(&period));
    EXPECT_FALSE(CaptionShown(b)) << "starting flips the phase";
    for (int i = 1; i <= ticks; ++i) {
      Frame(100);
      EXPECT_EQ(CaptionShown(b), i % 2 == 1) << "tick " << i;
    }
    CtlSendMsg77(b, 0);
    EXPECT_TRUE(CaptionShown(b));
    Frame(100);
    // A timer that survived the stop would have hidden the caption during this frame.
    EXPECT_TRUE(CaptionShown(b)) << "no tick after the stop";
  }

  // A new period takes effect at the next tick.
  CtlSendMsg77(b, reinterpret_cast<uintptr_t>(&period));
  float longer = 0.5f;
  CtlSendMsg77(b, reinterpret_cast<uintptr_t>(&longer));
  EXPECT_FALSE(CaptionShown(b)) << "changing the period flips nothing";
  Frame(100);
  // The tick due after 0.1 s still comes, and it is at this tick that the timer takes over the 0.5
  // s.
  EXPECT_TRUE(CaptionShown(b)) << "the running timer keeps its period";
  Frame(100);
  // Under the old period a second tick would have hidden the caption here.
  EXPECT_TRUE(CaptionShown(b));
  Frame(300);
  EXPECT_TRUE(CaptionShown(b));
  Frame(100);
  // Since the last tick 100 + 300 + 100 ms have passed, which makes the new period complete.
  EXPECT_FALSE(CaptionShown(b)) << "0.5 s after the last tick";
}

}  // namespace
