// The text control: display text from decoding or as given, its paint and
// size, colours and style flags, the kept models of style 0x100000.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"

#include <string>
#include <vector>

namespace {

// The fixture drives a text control under a parent that records notices. Strings 0 and 1 decode to
// "zero" and "Hello". A test creates the control with Text, moves decoding on with Arrive, lays
// out and paints with Frame, then reads the result back through Query, Display and the models on
// layer 6.
class CtlTextTest : public CtlKit {
 protected:
  void SetUp() override {
    CtlKit::SetUp();
    UseStrings({u"zero", u"Hello"});
    parent = WatchingParent();
  }
  // The text travels as the creation value and is treated as encoded. Plain text has to be set
  // afterwards with CtlTextSetTextLayout, so those tests pass null here.
  FrId Text(uint32_t style, const wchar* text) {
    return Spied(CtlTextProc, parent, style, reinterpret_cast<uintptr_t>(text));
  }
  std::u16string Query(FrId f, uint32_t msg) {
    Array<wchar> s(16);
    s.Add(u'x');  // replaced, not appended to
    FrSendMsg(f, msg, 0, reinterpret_cast<uintptr_t>(&s));
    return Str(s);
  }
  std::u16string Display(FrId f) {
    Array<wchar> s(16);
    CtlTextGetDisplayText(f, &s);
    return Str(s);
  }
  // Reads the colour of the first part alone, so a model whose later parts differ would go
  // unnoticed. The vector's length also tells how many models are on the layer.
  static std::vector<uint32_t> ModelColours(FrId f) {
    std::vector<uint32_t> out;
    for (HGrModel m : LayerModels(f, 6)) out.push_back(GrModelFromHandle(m)->parts[0].color);
    return out;
  }

  FrId parent = 0;
};

TEST_F(CtlTextTest, WithoutTextItDrawsNothingAndMeasuresNothingOrOneLine) {
  for (uint32_t style : {0u, CTL_TEXT_STYLE_ONE_LINE}) {
    SCOPED_TRACE(style);
    FrId f = Text(style, nullptr);
    Frame();
    EXPECT_TRUE(LayerModels(f, 6).empty());
    const Vec2 size = FrGetPreferredSize(f, {0, 0});
    EXPECT_EQ(size.x, 0);
    // The one-line style reserves a line's height of 20 even without text; the width stays 0 in
    // both cases.
    EXPECT_EQ(size.y, style ? 20 : 0);
    EXPECT_EQ(Query(f, 70), u"");
    EXPECT_EQ(Display(f), u"");
  }
}

TEST_F(CtlTextTest, ADecodedTextShowsWhenItArrivesAndTellsTheParent) {
  const wchar* encoded = Encoded(1);
  FrId f = Text(0, encoded);
  Frame();
  EXPECT_EQ(Display(f), u"") << "waiting for the decoded text";
  EXPECT_EQ(Query(f, 70), std::u16string(encoded)) << "the source";
  EXPECT_TRUE(LayerModels(f, 6).empty());
  EXPECT_EQ(FrGetPreferredSize(f, {0, 0}).x, 0);
  EXPECT_TRUE(notices.empty());

  Arrive();
  EXPECT_EQ(Display(f), u"Hello");
  EXPECT_EQ(Query(f, 70), std::u16string(encoded)) << "the source stays";
  EXPECT_EQ(notices, (std::vector<Notice>{{f, CTL_NOTIFY_TEXT_ARRIVED, 0, 0}}));
  const Vec2 size = FrGetPreferredSize(f, {0, 0});
  EXPECT_EQ(size.x, 50);
  EXPECT_EQ(size.y, 20);
  Frame();
  const FrRect box = LayerBox(f, 6);
  EXPECT_EQ(box.x0, 0);
  // Y grows upwards: the frame is 100 high, so a line at its top spans y 80 to 100.
  EXPECT_EQ(box.y1, 100) << "at the top of the frame";

  // A new text to decode: nothing shown until it arrives (cached now: at once).
  CtlTextSetText(f, Encoded(0));
  EXPECT_EQ(Display(f), u"zero");
  // The notice from the first arrival is still in the list, so 2 means one more for the new text.
  EXPECT_EQ(notices.size(), 2u);
  EXPECT_XQ_ASSERT(CtlTextSetText(f, nullptr), "null");
  EXPECT_XQ_ASSERT(CtlTextSetTextLayout(f, nullptr), "null");
  EXPECT_XQ_ASSERT(CtlTextGetDisplayText(f, nullptr), "null");
}

TEST_F(CtlTextTest, FontsChangedDecodesAgainWithTheBroadcastsValueButATextAsGivenStays) {
  FrId decoded = Text(0, Encoded(1));
  FrId given = Text(0, nullptr);
  CtlTextSetTextLayout(given, u"plain");
  Arrive();
  EXPECT_EQ(Display(given), u"plain");
  // Drops the notice of the first decode, so that the list below holds just what the font change
  // causes.
  notices.clear();
  FrSetFontSet(0, 1 | 2);  // broadcast 64 {0, 1}
  EXPECT_EQ(Display(decoded), u"Hello");
  EXPECT_EQ(Display(given), u"plain");
  EXPECT_EQ(notices, (std::vector<Notice>{{decoded, CTL_NOTIFY_TEXT_ARRIVED, 1, 0}}))
      << "one decode, with the request value";
}

TEST_F(CtlTextTest, ADecodeOverTakenByATextAsGivenNeverLands) {
  FrId f = Text(0, nullptr);
  // The order matters: the decode is still pending when the plain text replaces it, so Arrive
  // delivers a result that the control must discard without a notice.
  CtlTextSetText(f, Encoded(1));
  CtlTextSetTextLayout(f, u"newer");
  Arrive();
  EXPECT_EQ(Display(f), u"newer");
  EXPECT_TRUE(notices.empty());
}

TEST_F(CtlTextTest, TheSameColourOrStyleFlagsAgainCauseNoPaint) {
  FrId f = Text(0, nullptr);
  CtlTextSetTextLayout(f, u"ab");
  Frame();
  // The rows run in order on one control, and each "same" row relies on the value left by the row
  // before it. ClearLog makes the paint count belong to a single row.
  struct Case {
    const char* what;
    uint32_t msg, value, paints;
  } cases[] = {
      {"a new colour", 74, 0xFF00FF00, 1},
      {"the same colour", 74, 0xFF00FF00, 0},
      {"new style flags", 75, 2, 1},
      {"the same style flags", 75, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    CtlSendMsg(f, c.msg, c.value);
    Frame();
    EXPECT_EQ(Count(f, FR_MSG_PAINT_LAYERS), c.paints);
  }
  EXPECT_EQ(CtlGetMsg71(f), 0xFF00FF00u);
  EXPECT_TRUE(HasTexel(f, 6, 0xFF00FF00)) << "drawn in the colour";
}

TEST_F(CtlTextTest, TheModelVariantRecoloursItsKeptModelsWithoutANewLayout) {
  FrId f = Text(CTL_TEXT_STYLE_MODELS | CTL_TEXT_STYLE_ONE_LINE, nullptr);
  CtlTextSetTextLayout(f, u"ab");
  Frame();
  EXPECT_EQ(ModelColours(f), (std::vector<uint32_t>{0xFFFFFFFF}));
  ClearLog();
  CtlSendMsg(f, 73, 0x80FF0000);
  // Read before the next Frame, so the kept models themselves must have been recoloured by the
  // message.
  EXPECT_EQ(ModelColours(f), (std::vector<uint32_t>{0x80FF0000})) << "at once";
  Frame();
  EXPECT_EQ(Count(f, FR_MSG_PAINT_LAYERS), 0u);
  // A new layout keeps the colour, and keeps only the models on screen.
  CtlTextSetTextLayout(f, u"cd");
  Frame();
  // One entry also shows that the model of "ab" is gone; had it been kept, there would be two
  // colours.
  EXPECT_EQ(ModelColours(f), (std::vector<uint32_t>{0x80FF0000}));

  FrId plain = Text(0, nullptr);
  EXPECT_XQ_ASSERT(CtlSendMsg(plain, 73, 0xFF000000), "model colour");
}

TEST_F(CtlTextTest, StyleBitsChooseTheLayout) {
  // "ab" is 20 x 20 in a 200 x 100 frame; the long text needs two lines of it.
  const std::u16string longText = u"abcd efgh ijkl mnop qrst uvwx";
  // The free space is 200 - 20 = 180 across and 100 - 20 = 80 up. Right therefore gives x 180 and
  // centred 90; top gives y 80, centred 40 and bottom 0.
  struct Case {
    const char* what;
    uint32_t style;
    float x0, y0;
    size_t lines;
  } cases[] = {
      {"top left", 0, 0, 80, 2},
      {"bit 14: centred", 0x4000, 90, 80, 2},
      {"bit 15: right", 0x8000, 180, 80, 2},
      {"bit 16: bottom", 0x10000, 0, 0, 2},
      {"bit 17: centred vertically", 0x20000, 0, 40, 2},
      {"bit 19: one line", 0x80000, 0, 80, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId f = Text(c.style, nullptr);
    CtlTextSetTextLayout(f, u"ab");
    FrId many = Text(c.style, nullptr);
    CtlTextSetTextLayout(many, longText.c_str());
    Frame();
    const FrRect box = LayerBox(f, 6);
    EXPECT_EQ(box.x0, c.x0);
    EXPECT_EQ(box.y0, c.y0);
    // Each line makes one model, so the model count is the line count. At 10 per letter the 24
    // letters alone need 240, more than the 200 available.
    EXPECT_EQ(LayerModels(many, 6).size(), c.lines);
  }
}

}  // namespace
