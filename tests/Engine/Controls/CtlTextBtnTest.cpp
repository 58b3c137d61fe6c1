// The text button: clicks from the mouse and the keys, its decoded or literal
// text, the hover colour and notifications, and the kept, tinted models.
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"

#include <string>
#include <vector>

namespace {

// Drives a text button with synthetic mouse and key events and compares what it reports, shows and
// holds with exact expected values. SetUp() loads two strings and makes the parent, TextButton()
// puts the button under it, and the tests then read the kit's recorded notices, the texels of
// layer 6 or the button's own messages. An encoded text reads as empty until Arrive() has run,
// while a literal one can be read at once. The notices pile up across steps, so a test clears them
// before the step it measures.
class CtlTextBtnTest : public CtlKit {
 protected:
  void SetUp() override {
    CtlKit::SetUp();
    // Encoded(0) stands for "zero" and Encoded(1) for "Hello" in the tests below.
    UseStrings({u"zero", u"Hello"});
    parent = WatchingParent();
  }
  // A text button of 100 x 30 at (100, 100).
  FrId TextButton(uint32_t style, const wchar* text = nullptr) {
    return Spied(CtlTextBtnProc, parent, style, reinterpret_cast<uintptr_t>(text), {100, 100, 100, 30});
  }
  void Mouse(uint32_t type, bool inside, uint32_t buttons, uint32_t flags = 0) {
    // (150, 115) is the centre of the button's 100 x 30 box at (100, 100); (600, 600) lies well
    // outside it.
    MouseAt(type, inside ? 150 : 600, inside ? 115 : 600, buttons, flags);
  }
  std::u16string Text(FrId f, uint32_t capacity = 64) {
    // Filled with '#' so that an empty result proves the call wrote a terminator; a zeroed buffer
    // would read as empty even if left untouched.
    std::vector<wchar> buffer(capacity + 1, u'#');
    CtlTextBtnGetText(f, buffer.data(), capacity);
    return std::u16string(buffer.data());
  }
  static std::vector<uint32_t> PartColours(FrId f) {
    std::vector<uint32_t> out;
    // Reads the colour held in each model's first part, not texels, so a change shows without a
    // new frame.
    for (HGrModel m : LayerModels(f, 6)) out.push_back(GrModelFromHandle(m)->parts[0].color);
    return out;
  }
  // The notices without the frame.
  struct Note {
    uint32_t code, value, data;
    bool operator==(const Note&) const = default;
  };
  std::vector<Note> Notes() const {
    std::vector<Note> out;
    for (const Notice& n : notices) out.push_back({n.code, n.value, n.data});
    return out;
  }
  FrId parent = 0;
};

constexpr uint32_t kClicked = CTL_NOTIFY_TEXTBTN_CLICKED;

TEST_F(CtlTextBtnTest, TheMouseClicksOnReleaseInsideOrOnThePress) {
  struct Step {
    uint32_t type;
    bool inside;
    uint32_t flags;
  };
  struct Case {
    const char* what;
    uint32_t style;
    std::vector<Step> steps;
    std::vector<Note> clicks;
  } cases[] = {
      {"press, out, back in, release",
       0,
       {{EVT_MOUSE_DOWN, true, 0}, {EVT_MOUSE_MOVE, false, 0}, {EVT_MOUSE_MOVE, true, 0}, {EVT_MOUSE_UP, true, 0}},
       {{kClicked, 0, 0}}},
      {"press, out, release", 0, {{EVT_MOUSE_DOWN, true, 0}, {EVT_MOUSE_MOVE, false, 0}, {EVT_MOUSE_UP, false, 0}}, {}},
      {"on the press",
       CTL_TEXTBTN_STYLE_PRESS,
       {{EVT_MOUSE_DOWN, true, 0}, {EVT_MOUSE_UP, true, 0}},
       {{kClicked, 0, 0}}},
      {"a double click on the press",
       CTL_TEXTBTN_STYLE_PRESS,
       {{EVT_MOUSE_DOWN, true, OS_INPUT_DOUBLE_CLICK}, {EVT_MOUSE_UP, true, 0}},
       {{kClicked, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId b = TextButton(c.style);
    Frame();
    notices.clear();
    // Every step but the release has button 1 held, so the moves out and back in count as part of
    // the press.
    for (const Step& s : c.steps) Mouse(s.type, s.inside, s.type == EVT_MOUSE_UP ? 0 : 1, s.flags);
    std::vector<Note> clicks;
    // Moving in and out also sends hover notices, so only the clicks are compared.
    for (const Note& n : Notes())
      if (n.code == kClicked) clicks.push_back(n);
    EXPECT_EQ(clicks, c.clicks);
    // The next case puts its button on the same spot, so this one has to go first.
    FrDestroy(b);
    Frame();
  }
}

TEST_F(CtlTextBtnTest, EnterSpaceAndKeypadEnterClickOnReleaseOrOnThePress) {
  for (uint32_t style : {0u, CTL_TEXTBTN_STYLE_PRESS}) {
    FrId b = TextButton(style | CTL_STYLE_TAB_STOP);
    Frame();
    FrSetFocus(b);
    ASSERT_TRUE(FrHasFocus(b));
    for (uint32_t key : {OS_KEY_ENTER, OS_KEY_SPACE, OS_KEY_PAD_ENTER}) {
      SCOPED_TRACE(testing::Message() << "style " << style << " key " << key);
      notices.clear();
      Event(EVT_KEY_DOWN, {key, 0, 0});
      // With the press style the one click is already there, and the list checked after the key
      // goes up must still hold just that one; without it the count goes from 0 to 1 on release.
      EXPECT_EQ(notices.size(), style ? 1u : 0u) << "down";
      Event(EVT_KEY_UP, {key, 0, 0});
      EXPECT_EQ(Notes(), (std::vector<Note>{{kClicked, 0, 0}}));
    }
    notices.clear();
    Event(EVT_KEY_DOWN, {OS_KEY_ESC, 0, 0});
    Event(EVT_KEY_UP, {OS_KEY_ESC, 0, 0});
    EXPECT_TRUE(notices.empty());
    FrDestroy(b);
  }
  // Message 70 reports a click unless its flags word has bit 0.
  FrId b = TextButton(0);
  // The value 2 shows that other bits don't hold the click back.
  for (uint32_t flags : {0u, 1u, 2u}) {
    notices.clear();
    CtlSendMsg(b, 70, reinterpret_cast<uintptr_t>(&flags));
    EXPECT_EQ(notices.size(), flags & 1 ? 0u : 1u) << flags;
  }
}

TEST_F(CtlTextBtnTest, DecodedAndLiteralTexts) {
  FrId b = TextButton(0, Encoded(1));
  EXPECT_EQ(CtlTextBtnGetTextLength(b), 0u) << "not decoded yet";
  EXPECT_EQ(Text(b), u"");
  EXPECT_EQ(FrGetPreferredSize(b, {0, 0}).x, 0);
  Arrive();
  EXPECT_EQ(Notes(), (std::vector<Note>{{CTL_NOTIFY_TEXTBTN_ARRIVED, 0, 0}}));
  EXPECT_EQ(CtlTextBtnGetTextLength(b), 5u);
  EXPECT_EQ(Text(b), u"Hello");
  // A capacity of 3 counts the terminator, which leaves room for two characters.
  EXPECT_EQ(Text(b, 3), u"He") << "cut to the buffer";
  const Vec2 size = FrGetPreferredSize(b, {0, 0});
  // Five characters at 10 units each.
  EXPECT_EQ(size.x, 50);
  EXPECT_EQ(size.y, 20);

  // Fonts changed: decoded again with the broadcast's value; a literal text stays.
  FrId literal = TextButton(0);
  // The limit cuts the ten characters to "0123", and the length reported is that of the cut text.
  CtlTextBtnSetLiteralText(literal, u"0123456789", 4);
  EXPECT_EQ(Text(literal), u"0123");
  EXPECT_EQ(CtlTextBtnGetTextLength(literal), 4u);
  notices.clear();
  FrSetFontSet(0, 1 | 2);
  // Two buttons exist but one notice comes: the literal text has nothing to decode again. Its
  // value is 1, where the first arrival gave 0.
  EXPECT_EQ(Notes(), (std::vector<Note>{{CTL_NOTIFY_TEXTBTN_ARRIVED, 1, 0}}));
  EXPECT_EQ(Text(b), u"Hello");
  EXPECT_EQ(Text(literal), u"0123");

  // A new encoded text replaces the literal one once decoded.
  CtlTextBtnSetText(literal, Encoded(0));
  // Read with no Arrive() in between, so this text has to be decoded by the time the setter
  // returns.
  EXPECT_EQ(Text(literal), u"zero");

  EXPECT_XQ_ASSERT(CtlTextBtnGetText(b, nullptr, 4), "null");
  EXPECT_XQ_ASSERT(CtlSendMsg(b, 74, 0), "null");
  EXPECT_XQ_ASSERT(CtlTextBtnSetText(b, nullptr), "null");
  EXPECT_XQ_ASSERT(CtlTextBtnSetLiteralText(b, nullptr, 3), "null");
}

TEST_F(CtlTextBtnTest, TheHoverColourShowsOnlyWhileTheMouseIsOver) {
  FrId b = TextButton(0);
  // The limit of 100 exceeds the text, which then ends at its terminator.
  CtlTextBtnSetLiteralText(b, u"link", 100);
  Frame();
  uint32_t normal = 0, hover = 0;
  CtlSendMsg(b, 71, reinterpret_cast<uintptr_t>(&normal));
  CtlSendMsg(b, 72, reinterpret_cast<uintptr_t>(&hover));
  EXPECT_EQ(normal, 0xFF64BEEBu);
  EXPECT_EQ(hover, 0xFF78D2FFu);
  EXPECT_TRUE(HasTexel(b, 6, normal));

  notices.clear();
  Mouse(EVT_MOUSE_MOVE, true, 0);
  Frame();
  EXPECT_TRUE(HasTexel(b, 6, hover));
  EXPECT_FALSE(HasTexel(b, 6, normal));
  const uint32_t red = 0xFFFF0000;
  // No mouse move or FrInvalidate() follows, so the message itself has to ask for the repaint.
  CtlSendMsg(b, 77, reinterpret_cast<uintptr_t>(&red));
  Frame();
  EXPECT_TRUE(HasTexel(b, 6, red)) << "a new hover colour repaints at once";

  Mouse(EVT_MOUSE_MOVE, false, 0);
  Frame();
  EXPECT_TRUE(HasTexel(b, 6, normal));
  // One notice on entering with value 1 and one on leaving with 0; changing the colour in between
  // adds none.
  EXPECT_EQ(Notes(), (std::vector<Note>{{CTL_NOTIFY_TEXTBTN_HOVER, 1, 0}, {CTL_NOTIFY_TEXTBTN_HOVER, 0, 0}}));
}

TEST_F(CtlTextBtnTest, KeptModelsAreThoseOnScreenAndTakeTheTint) {
  FrId b = TextButton(CTL_TEXTBTN_STYLE_KEEP);
  CtlTextBtnSetLiteralText(b, u"link", 100);
  Frame();
  ASSERT_EQ(LayerModels(b, 6).size(), 1u);
  EXPECT_EQ(PartColours(b), (std::vector<uint32_t>{0xFFFFFFFF})) << "no tint given yet: the models keep their colour";
  // A reference of the test's own keeps this model alive after the button drops it, so its count
  // can still be read.
  HGrModel first = HandleDuplicate(LayerModels(b, 6)[0]);
  for (int i = 0; i < 10; ++i) {
    FrInvalidate(b);
    Frame();
  }
  // A count of 1 means that only the test's handle is left; a button that gathered models from
  // paint to paint would hold it higher.
  EXPECT_EQ(GrModelFromHandle(first)->RefCount(), 1) << "the earlier paints' models are let go";
  HandleClose(first);

  const uint32_t tint = 0x80102030;
  CtlSendMsg(b, 78, reinterpret_cast<uintptr_t>(&tint));
  // Checked before any frame, so the message must recolour the models already on screen.
  EXPECT_EQ(PartColours(b), (std::vector<uint32_t>{tint})) << "at once";
  FrInvalidate(b);
  Frame();
  // A repaint brings new models, so the button has to remember the tint and apply it to them too.
  EXPECT_EQ(PartColours(b), (std::vector<uint32_t>{tint})) << "and at every paint";
}

}  // namespace
