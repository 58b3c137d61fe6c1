// Frame text with the fixed-advance test font (advance 10, line height 20,
// pixel unit 1): line breaking, alignment and snapping, the layout outputs,
// text models in content layers, text styles and decoded-text delivery.
#include "Engine/Text/TextApi.h"
#include "support/TestAssert.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/TextStringFiles.h"
#include "support/fakes/AllocCounter.h"
#include "support/frame/FrTextKit.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A std::pair compares and prints in a test failure without further help.
std::pair<float, float> Pair(Vec2 v) { return {v.x, v.y}; }

// One laid-out line as plain numbers. `start` is an index into the text, `visible` counts the
// characters shown and `used` those consumed, with the spaces or line feed at the break; the next
// line begins at start + used. The top is left out because Lines checks the height of each box
// itself.
struct LineBox {
  uint32_t start, visible, used;
  float left, bottom, right;
  bool operator==(const LineBox&) const = default;
};

// Lets a failed comparison print the numbers of a line instead of its bytes.
std::ostream& operator<<(std::ostream& os, const LineBox& l) {
  return os << "{" << l.start << ", " << l.visible << ", " << l.used << ", " << l.left << ", " << l.bottom << ", "
            << l.right << "}";
}

class FrTextTest : public FrTextKit {
 protected:
  // The font and the slots are set up before the frame that the tests lay text out for.
  void SetUp() override {
    FrTextKit::SetUp();
    UseTestFont(0, 0, 0, 20);
    PrepareSlots(1);
    frame = Create(0, 0);
  }

  // The lines of `text` laid out in (0, 0, width, height).
  std::vector<LineBox> Lines(const std::u16string& text, float width, uint32_t flags, float height = 200,
                             float* indent = nullptr) {
    Array<FrTextLine> lines(16);
    // The indent is asked for only when the caller passes one. It is both input and output: the
    // layout starts from it and writes back where the text ended.
    FrTextLayoutOut out = {FR_TEXT_OUT_LINES | (indent ? FR_TEXT_OUT_INDENT : 0u), nullptr, nullptr, &lines, indent, 0};
    const float rect[4] = {0, 0, width, height};
    FrLayoutText(frame, text.data(), uint32_t(text.size()), rect, flags, -1, 0, 0, &out, nullptr);
    std::vector<LineBox> got;
    for (const FrTextLine& l : lines) {
      // The boxes are 20 high, although successive lines are 22 apart.
      EXPECT_EQ(l.top - l.bottom, 20);
      // A line points into the caller's text; the difference gives the index.
      got.push_back({uint32_t(l.start - text.data()), l.visible, l.used, l.left, l.bottom, l.right});
    }
    return got;
  }

  FrId frame = 0;
};

// A letter is 10 wide. In width 40, "ab c" is full, so the break goes back to the space: the first
// line shows 2 characters and uses 3. Where a break is forbidden the line gives up more: of the
// ideographs, three fit in 30, but the full stop may not begin a line, so the third moves down
// with it. In "ab( cd" no break is allowed after the bracket, so the line breaks inside the word
// at 50.
TEST_F(FrTextTest, LinesBreakAtSpacesLineFeedsAndBetweenIdeographs) {
  struct Case {
    const char* what;
    std::u16string text;
    float width;
    uint32_t flags;
    std::vector<LineBox> lines;
  };
  // Y grows upwards from the bottom of a box 200 high. The first line's bottom is 200 - 20 = 180
  // and the next is 22 lower, at 158. Two lines are 42 high, so centring puts the lower one at
  // (200 - 42) / 2 = 79 and the upper one at 101. Centring "abc" in 45 gives 7.5, snapped to 8. A
  // zero character ends the text early: of the 8 characters passed, 5 are laid out.
  const Case cases[] = {
      {"two words", u"ab cd", 40, 0, {{0, 2, 3, 0, 180, 20}, {3, 2, 2, 0, 158, 20}}},
      {"everything fits", u"ab cd", 50, 0, {{0, 5, 5, 0, 180, 50}}},
      {"a line feed is used up", u"ab\ncd", 100, 0, {{0, 2, 3, 0, 180, 20}, {3, 2, 2, 0, 158, 20}}},
      {"spaces before a line feed are not visible", u"ab  \ncd", 100, 0,
       {{0, 2, 5, 0, 180, 20}, {5, 2, 2, 0, 158, 20}}},
      {"a last line feed makes no empty line", u"ab\n", 100, 0, {{0, 2, 3, 0, 180, 20}}},
      {"two line feeds make an empty line", u"a\n\nb", 100, 0,
       {{0, 1, 2, 0, 180, 10}, {2, 0, 1, 0, 158, 0}, {3, 1, 1, 0, 136, 10}}},
      {"a long word breaks where the line is full", u"abcdefgh", 40, 0,
       {{0, 4, 4, 0, 180, 40}, {4, 4, 4, 0, 158, 40}}},
      {"the length ends the text", std::u16string(u"ab cd\0ef", 8), 100, 0, {{0, 5, 5, 0, 180, 50}}},
      {"single line takes exactly what fits", u"ab cd", 30, FR_TEXT_SINGLE_LINE, {{0, 3, 3, 0, 180, 30}}},
      {"single line ignores line feeds", u"ab\ncd", 100, FR_TEXT_SINGLE_LINE, {{0, 5, 5, 0, 180, 50}}},
      {"ideographs break anywhere, not before a full stop", u"一二三。五", 30, 0,
       {{0, 2, 2, 0, 180, 20}, {2, 3, 3, 0, 158, 30}}},
      {"nor after an opening bracket", u"一二「三", 30, 0, {{0, 2, 2, 0, 180, 20}, {2, 2, 2, 0, 158, 20}}},
      {"a Latin word after an ideograph", u"一ab", 20, 0, {{0, 1, 1, 0, 180, 10}, {1, 2, 2, 0, 158, 20}}},
      {"no break after an opening bracket, even at a space", u"ab( cd", 50, 0,
       {{0, 5, 5, 0, 180, 50}, {5, 1, 1, 0, 158, 10}}},
      {"right aligned", u"ab cd", 40, FR_TEXT_RIGHT, {{0, 2, 3, 20, 180, 40}, {3, 2, 2, 20, 158, 40}}},
      {"right wins over centred", u"ab cd", 40, FR_TEXT_RIGHT | FR_TEXT_CENTRE,
       {{0, 2, 3, 20, 180, 40}, {3, 2, 2, 20, 158, 40}}},
      {"centred, snapped to the pixel", u"abc", 45, FR_TEXT_CENTRE, {{0, 3, 3, 8, 180, 38}}},
      {"at the bottom", u"ab cd", 40, FR_TEXT_BOTTOM, {{0, 2, 3, 0, 22, 20}, {3, 2, 2, 0, 0, 20}}},
      {"bottom wins over centred", u"ab cd", 40, FR_TEXT_BOTTOM | FR_TEXT_VCENTRE,
       {{0, 2, 3, 0, 22, 20}, {3, 2, 2, 0, 0, 20}}},
      {"centred vertically", u"ab cd", 40, FR_TEXT_VCENTRE, {{0, 2, 3, 0, 101, 20}, {3, 2, 2, 0, 79, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lines(c.text, c.width, c.flags), c.lines);
  }
}

TEST_F(FrTextTest, BoxesSnapToAPixelUnitOfTheUiScale) {
  FrSetUiScale(-1);  // 1 / 0.9 units a pixel; the font's 20 pixels are 22.2 units
  PrepareSlots(1);
  // The font's line is 20 pixels whatever the scale, so its height in units is 20 times the pixel
  // unit, about 22.2.
  const float unit = FrGetPixelUnit(), h = 20 * unit;
  ASSERT_FLOAT_EQ(unit, 1 / 0.9f);
  Array<FrTextLine> lines(4);
  FrTextLayoutOut out = {FR_TEXT_OUT_LINES, nullptr, nullptr, &lines, nullptr, 0};
  const float rect[4] = {0, 0, 45, 200};
  FrLayoutText(frame, u"abc", 3, rect, FR_TEXT_CENTRE, -1, 0, 0, &out, nullptr);
  ASSERT_EQ(lines.Count(), 1u);
  // Unsnapped the line starts at 22.5 - 16.67 = 5.83 and ends its box at 200 - 22.2.
  EXPECT_FLOAT_EQ(lines[0].left, 5 * unit);
  // Three letters of 10 pixels each: the width keeps whole pixels too.
  EXPECT_FLOAT_EQ(lines[0].right - lines[0].left, 30 * unit);
  EXPECT_FLOAT_EQ(lines[0].bottom, std::round((200 - h) / unit) * unit);
  EXPECT_FLOAT_EQ(lines[0].top - lines[0].bottom, h);
}

// n lines need 20 + 22 * (n - 1) units. A height of 43 holds two lines (42) and 200 holds nine
// (196). A height of 0 still gives one line, and a negative one gives none. At 4194303 all 1200
// lines come out, while one unit more limits the result to 1000.
TEST_F(FrTextTest, LineSlotsFollowTheHeight) {
  std::u16string text;
  // Each line is a letter and a line feed, so line i starts at character 2 * i, which the order
  // check at the end relies on.
  for (int i = 0; i < 1200; ++i) text += u"a\n";
  struct Case {
    float height;
    size_t lines;
  };
  // An inverted rectangle has no width: nothing fits.
  const Case cases[] = {{0, 1}, {-5, 0}, {20, 1}, {43, 2}, {200, 9}, {4194303, 1200}, {4194304, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(Lines(text, 100, 0, c.height).size(), c.lines);
  }
  EXPECT_EQ(Lines(u"ab cd", 0, 0).size(), 0u) << "nothing fits a line: no empty lines";
  // Lines beyond the few a layout keeps at hand stay in order.
  const std::vector<LineBox> all = Lines(text, 100, 0, 4194303);
  // ASSERT stops at the first line out of place instead of reporting up to 1200 failures.
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i].start, 2 * i) << "line " << i;
}

// A label measured every frame: a layout of a few lines takes no heap call.
TEST_F(FrTextTest, MeasuringAFewLinesTakesNoHeapCall) {
  const float box[4] = {0, 0, 40, 200};
  FrMeasureText(frame, u"ab cd ef", 8, box, 0, -1, 0, nullptr);  // the font's first use
  // Counting starts after the warm-up call and is read before the size is checked, so it covers a
  // single measurement.
  AllocCounter counter;
  const Vec2 size = FrMeasureText(frame, u"ab cd ef", 8, box, 0, -1, 0, nullptr);
  EXPECT_EQ(counter.Stop().allocs, 0u);
  // Width 40 breaks the text at both spaces: 3 * 20 for the lines and 2 * 2 between them make 64.
  EXPECT_EQ(size.y, 64.0f) << "three lines";
}

TEST_F(FrTextTest, IndentMovesTheFirstLineAndIsUpdated) {
  // A word that does not fit after the indent leaves the first line empty.
  float indent[2] = {20, 0};
  // After an indent of 20, two letters still fit, but the word is moved whole rather than split
  // there. The first line stays empty at x 20, and the word is then broken at the full width of 40
  // into four letters and two.
  EXPECT_EQ(Lines(u"abcdef", 40, 0, 200, indent),
            (std::vector<LineBox>{{0, 0, 0, 20, 180, 20}, {0, 4, 4, 0, 158, 40}, {4, 2, 2, 0, 136, 20}}));
  // On return x is the right end of the last line and y the way from the top of the box down to
  // that line's top: 136 + 20 = 156, which is 44 below 200.
  EXPECT_EQ(indent[0], 20);
  EXPECT_EQ(indent[1], -44);
  // Text that fits goes on after the indent; the top comes down by indent y.
  float more[2] = {20, -22};
  // The first line's top is 200 - 22 = 178, so its bottom is 158. "a" takes 20 to 30, "bcd" no
  // longer fits in the 10 left and goes to the next line. The values written back have the same
  // form as those given, so another text can go on from them.
  EXPECT_EQ(Lines(u"a bcd", 40, 0, 200, more), (std::vector<LineBox>{{0, 1, 2, 20, 158, 30}, {2, 3, 3, 0, 136, 30}}));
  EXPECT_EQ(more[0], 30);
  EXPECT_EQ(more[1], -44);
  float centred[2] = {20, 0};
  // Centring alone would start the 20 wide text at (40 - 20) / 2 = 10; half of the indent adds 10
  // more.
  EXPECT_EQ(Lines(u"ab", 40, FR_TEXT_CENTRE, 200, centred), (std::vector<LineBox>{{0, 2, 2, 20, 180, 40}}))
      << "half the indent when centring";
}

// Goes through the outputs one kind at a time: the rectangle and the count together, the measured
// size, the character hit at an x, and last the calls that are refused.
TEST_F(FrTextTest, OutputsRectangleCountAndHitIndex) {
  float rect[4] = {};
  uint32_t count = 0;
  FrTextLayoutOut out = {FR_TEXT_OUT_RECT | FR_TEXT_OUT_COUNT, rect, &count, nullptr, nullptr, 0};
  const float box[4] = {5, 0, 45, 100};
  FrLayoutText(frame, u"ab cd ef", 8, box, 0, -1, 0, 0, &out, nullptr);
  EXPECT_EQ(count, 8u);
  // Three lines with bottoms at 80, 58 and 36, each 20 wide from x 5.
  EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{5, 36, 25, 100})) << "the union of the boxes";

  // The width of the widest line, not of the box, and the height from the first line's top to the
  // last one's bottom: 20 + 22 = 42.
  EXPECT_EQ(Pair(FrMeasureText(frame, u"ab cd", 5, box, 0, -1, 0, nullptr)), Pair({20, 42}));
  EXPECT_EQ(Pair(FrMeasureText(frame, u"", 0, box, 0, -1, 0, nullptr)), Pair({0, 0}));
  uint32_t measured = 0;
  FrTextLayoutOut countOnly = {FR_TEXT_OUT_COUNT, nullptr, &measured, nullptr, nullptr, 0};
  FrMeasureText(frame, u"ab cd", 5, box, 0, -1, 0, &countOnly);
  EXPECT_EQ(measured, 5u) << "the given record is filled too";

  struct Hit {
    float x;
    uint32_t index;
  };
  // A letter covers x from 10 * i up to but not including 10 * (i + 1): 35 hits letter 3 and 10
  // already belongs to letter 1. An x left of the text gives 0, and one beyond its end gives the
  // length, 6.
  for (const Hit& h : {Hit{35, 3}, Hit{-1, 0}, Hit{0, 0}, Hit{10, 1}, Hit{500, 6}}) {
    SCOPED_TRACE(h.x);
    // A value that none of the cases expects, so an output left unwritten is noticed.
    uint32_t index = 99;
    // The index is returned through the same pointer that takes the count in the calls above; the
    // last field is the x to look up.
    FrTextLayoutOut hit = {FR_TEXT_OUT_HIT, nullptr, &index, nullptr, nullptr, h.x};
    const float wide[4] = {0, 0, 200, 100};
    FrLayoutText(frame, u"abcdef", 6, wide, 0, -1, 0, 0, &hit, nullptr);
    EXPECT_EQ(index, h.index);
  }

  // The flag asks for lines but the record has no array to put them in. The call after the next
  // one has neither an output record nor a models array, so its work could reach nobody.
  FrTextLayoutOut missing = {FR_TEXT_OUT_LINES, nullptr, nullptr, nullptr, nullptr, 0};
  EXPECT_XQ_ASSERT(FrLayoutText(frame, u"a", 1, box, 0, -1, 0, 0, &missing, nullptr), "lines wanted");
  EXPECT_XQ_ASSERT(FrLayoutText(frame, u"a", 1, box, 0, -1, 0, 0, nullptr, nullptr), "without output");
  EXPECT_XQ_ASSERT(FrLayoutText(frame, nullptr, 1, box, 0, -1, 0, 0, &out, nullptr), "null text");
  EXPECT_XQ_ASSERT(FrMeasureText(0, u"a", 1, box, 0, -1, 0, nullptr), "frame id 0");
}

TEST_F(FrTextTest, RenderFlagsKeepOneOfTheExclusiveBits) {
  // Bold is the one that widens: 1 more unit a letter.
  struct Case {
    uint32_t given, style;
    float width;
  };
  // The given flags and the style's are taken together. Bold shows in the width, 2 * (10 + 1) =
  // 22, whichever of the two it comes from, and it is also the one that stays when glow and
  // outline are present. Glow with a shadow leaves the plain 20.
  const Case cases[] = {
      {0, 0, 20}, {GR_TEXT_BOLD, 0, 22}, {0, GR_TEXT_BOLD, 22}, {GR_TEXT_GLOW | GR_TEXT_BOLD, GR_TEXT_OUTLINE, 22},
      {GR_TEXT_GLOW | GR_TEXT_SHADOW_DOWN, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given | c.style);
    Style(3, 0, c.style);
    const float box[4] = {0, 0, 200, 100};
    // Style 3 is named in the call, so the frame's own style plays no part.
    EXPECT_EQ(FrMeasureText(frame, u"ab", 2, box, 0, 3, c.given, nullptr).x, c.width);
  }
}

TEST_F(FrTextTest, ModelsOnePerLineAtTheSnappedBoxInTheColour) {
  Style(0, 0, 0, 0xFF33CC66);
  Array<HGrModel> models(4);
  FrTextLayoutOut none = {};
  // The box starts 0.4 off the pixel grid, so the vertices checked below start at 0 only if the
  // line was snapped.
  const float box[4] = {0.4f, 0, 40.4f, 100};
  FrLayoutText(frame, u"ab cd", 5, box, 0, -1, 0, 0, &none, &models);
  ASSERT_EQ(models.Count(), 2u);
  // The box is 100 high: 100 - 20 = 80 for the first line and 22 lower for the second.
  const float bottoms[2] = {80, 58};
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Start values outside any real vertex, so that the first vertex replaces them.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const FrKitVertex& v : ModelVertices(models[i])) {
      x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    }
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, bottoms[i]);
    // Only a lower limit: the model may be wider than its glyphs, while its height is exactly that
    // of the line.
    EXPECT_GE(x1, 20) << "the glyphs of the line";
    EXPECT_EQ(y1, bottoms[i] + 20);
    uint32_t w = 0, h = 0;
    // The colour is in the model's texels, so the test searches them instead of the vertices.
    const std::vector<uint32_t> texels = ModelTexels(models[i], &w, &h);
    EXPECT_NE(std::find(texels.begin(), texels.end(), 0xFF33CC66u), texels.end()) << "the style's colour";
  }
  // The layout leaves the handles with the caller, who closes them.
  for (HGrModel m : models) HandleClose(m);

  // The handles in the array are closed by now; emptying it keeps them out of the next count and
  // the next loop.
  models.SetCount(0);
  FrLayoutText(frame, u"ab", 2, box, 0, -1, 0, 0x80112233, &none, &models);
  ASSERT_EQ(models.Count(), 1u);
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> texels = ModelTexels(models[0], &w, &h);
  // The texel's alpha is 0x88 where 0x80 was given. Held in four bits, 0x80 becomes 8 and spreads
  // back to 0x88, while 0x11, 0x22 and 0x33 come through unchanged.
  EXPECT_NE(std::find(texels.begin(), texels.end(), 0x88112233u), texels.end()) << "a given colour";
  HandleClose(models[0]);

  models.SetCount(0);
  FrLayoutText(frame, u"a\n\nb", 4, box, 0, -1, 0, 0, &none, &models);
  EXPECT_EQ(models.Count(), 3u) << "an empty line has its model too";
  for (HGrModel m : models) HandleClose(m);
}

TEST_F(FrTextTest, AddTextHandsTheModelsToTheLayerBeingPainted) {
  Style(0, 0);
  // The frame gets this green style, while FrAddText below names style 0. Green texels in the
  // second text therefore show that a record without a colour takes the frame's style.
  Style(2, 0, 0, 0xFF00FF00);
  FrSetTextStyle(frame, 2);
  uint32_t added = 0, addedRec = 0;
  Array<HGrModel> kept(4);
  // Text is added from inside the paint message, while the frame's layers are being filled. The
  // results are kept in locals and checked after Frame() has returned.
  Script(0, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    const float box[4] = {0, 0, 40, 100};
    // The last argument is the content layer. The two models go to layer 2 and also into `kept`.
    added = FrAddText(msg->frameId, u"ab cd", 5, box, 0, 0, 0, 0, nullptr, &kept, 2);
    // The record names no layer; its model is found in layer 6 below.
    const FrTextRec rec = {u"abc", 3, {0, 0, 100, 100}, 0, 0, 0, nullptr, nullptr};
    addedRec = FrAddTextRec(msg->frameId, &rec);
    return 0u;
  }, frame);
  FrSetRect(frame, {0, 0}, {200, 200});
  Frame();
  EXPECT_EQ(added, 2u);
  EXPECT_EQ(kept.Count(), 2u) << "the caller's array keeps its models";
  EXPECT_EQ(LayerModels(frame, 2).size(), 2u);
  ASSERT_EQ(addedRec, 1u);
  const std::vector<HGrModel> rec = LayerModels(frame, 6);
  ASSERT_EQ(rec.size(), 1u);
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> texels = ModelTexels(rec[0], &w, &h);
  EXPECT_NE(std::find(texels.begin(), texels.end(), 0xFF00FF00u), texels.end()) << "the frame's style colour";
  // These are the caller's handles; the ones held by the layers are not closed here.
  for (HGrModel m : kept) HandleClose(m);
}

TEST_F(FrTextTest, SendTextMsgPacksTheRecord) {
  const FrTextRec* got = nullptr;
  FrTextRec copy = {};
  // The fields are copied while the message is handled, and the checks below read the copy. The
  // pointer itself is afterwards only compared with null.
  Script(0, 80, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    got = reinterpret_cast<const FrTextRec*>(p1);
    copy = *got;
    return 7u;
  });
  const float box[4] = {1, 2, 3, 4};
  // The 7 is the handler's answer, passed back to the sender.
  EXPECT_EQ(FrSendTextMsg(frame, 80, u"hi", 2, box, 5, 6, 9, nullptr, nullptr), 7u);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::u16string(copy.text, copy.length), u"hi");
  EXPECT_EQ(std::vector<float>(copy.rect, copy.rect + 4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(copy.layoutFlags, 5u);
  EXPECT_EQ(copy.renderFlags, 6u);
  EXPECT_EQ(copy.value, 9u);
  // Message 53 belongs to the framework and is refused, where 80 above goes through.
  EXPECT_XQ_ASSERT(FrSendTextMsg(frame, 53, u"hi", 2, box, 0, 0, 0, nullptr, nullptr), "framework message");
  EXPECT_XQ_ASSERT(FrSendTextMsg(frame, 80, nullptr, 2, box, 0, 0, 0, nullptr, nullptr), "null text");
}

TEST_F(FrTextTest, StylesAreFoundByNameAndInheritedByNewFrames) {
  Style(0, 0, 0, 0xFFFFFFFF, u"Body");
  Style(2, 0, 0, 0xFFFFFFFF, u"Emphasis");
  Style(4, 0, 0, 0xFFFFFFFF, u"");
  Style(5, 0, 0, 0xFFFFFFFF, u"EMPHASIS");
  // Styles 2 and 5 both match when case is ignored; the lower index wins.
  EXPECT_EQ(FrFindTextStyle(u"emphasis"), 2);
  EXPECT_EQ(FrFindTextStyle(u"BODY"), 0);
  // The whole name has to match, not just its beginning.
  EXPECT_EQ(FrFindTextStyle(u"Bod"), -1);
  EXPECT_EQ(FrFindTextStyle(u""), -1) << "unnamed styles never match";
  EXPECT_EQ(FrFindTextStyle(u"Émphasis"), -1) << "only ASCII letters fold";
  EXPECT_XQ_ASSERT(FrFindTextStyle(nullptr), "null style name");
  const uint8_t clear[4] = {255, 255, 255, 0};
  EXPECT_XQ_ASSERT(FrDefineTextStyle(9, 0, 0, clear, u"Clear"), "transparent");
  // The refused style has not been stored under its name.
  EXPECT_EQ(FrFindTextStyle(u"Clear"), -1);

  ClearLog();
  FrSetTextStyle(frame, 5);
  // Setting the style sends this one message to the frame.
  EXPECT_EQ(Messages(frame), (std::vector<uint32_t>{FR_MSG_TEXT_STYLE_CHANGED}));
  // A new frame takes its parent's style at creation: 5 from `frame`, and for a top-level frame
  // the root's 0.
  FrId child = Create(frame, 1);
  EXPECT_EQ(FrGetRecord(child)->textStyle, 5u);
  EXPECT_EQ(FrGetRecord(Create(0, 1))->textStyle, 0u) << "the root's";
  EXPECT_XQ_ASSERT(FrSetTextStyle(0, 1), "frame id 0");
}

TEST_F(FrTextTest, LineHeightsComeFromTheStylesFonts) {
  // Style 1 uses font 2 with lines of 30, style 0 keeps the fixture's font with 20, so the height
  // tells which style was asked.
  UseTestFont(0, 0, 2, 30);
  Style(0, 0);
  Style(1, 2);
  FrSetTextStyle(frame, 1);
  EXPECT_EQ(FrGetLineHeight(frame), 30);
  EXPECT_EQ(FrGetStyleLineHeight(0), 20);
  // Style 1 is the last one defined, so 7 gives its 30. A negative index is refused here, although
  // the layout calls accept -1 as a style.
  EXPECT_EQ(FrGetStyleLineHeight(7), 30) << "an index above the last takes the last style";
  EXPECT_XQ_ASSERT(FrGetStyleLineHeight(-1), "-1");
  EXPECT_XQ_ASSERT(FrGetLineHeight(0), "frame id 0");
}

// Decoded text: string files of language 0 in an in-memory archive.
class FrSetTextTest : public FrTextTest {
 protected:
  void SetUp() override {
    // The default archive is chosen outside any event context.
    m_archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_TRUE(m_archiveHandle);
    // The text system's files are then read from this archive, which the tests fill and make ready
    // step by step.
    FileSetDefaultArchive(m_archiveHandle);
    FrTextTest::SetUp();
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    std::vector<TextFiles::Bytes> records;
    for (const char16_t* s : {u"zero", u"one", u"two"}) records.push_back(TextFiles::PlainRecord(s));
    // The file is filled up with empty texts to its full number of strings, so the next file
    // begins exactly at id TEXT_STRINGS_PER_FILE.
    for (uint32_t i = 3; i < TEXT_STRINGS_PER_FILE; ++i) records.push_back(TextFiles::PlainRecord(u""));
    // A second file (string ids from TEXT_STRINGS_PER_FILE on) arrives on its own.
    std::vector<TextFiles::Bytes> later(TEXT_STRINGS_PER_FILE, TextFiles::PlainRecord(u""));
    later[0] = TextFiles::PlainRecord(u"later");
    TextFiles::RegisterArchiveLanguage(&m_archive, 0, kFile, {TextFiles::Join(records), TextFiles::Join(later)},
                                       false);
    // Stands for all frames and records who got which text under which key. The text is copied
    // into the entry, so the checks do not depend on the record after the message.
    Script(0, FR_MSG_TEXT_READY, [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p1);
      delivered.push_back({msg->frameId, rec->key, rec->text});
      return 0u;
    });
  }
  void TearDown() override {
    // The reverse of SetUp: the frames and the text system go first, then the archive they were
    // reading from.
    FrTextTest::TearDown();
    HandleClose(m_archiveHandle);
  }
  // The encoded string of a string id, kept.
  const wchar* Encoded(uint32_t id) {
    // The formatted string is copied, so a later call to TextFormatId cannot change it. When the
    // outer vector grows it moves the inner ones with their buffers, so pointers returned earlier
    // stay valid.
    m_texts.push_back(WordsOfText(TextFormatId(id, 0)));
    return m_texts.back().data();
  }
  static std::vector<wchar> WordsOfText(const wchar* text) { return std::vector<wchar>(text, TextTermOf(text)); }
  // Two steps: the file becomes readable, then the text system is made to look. Requests waiting
  // for the first file are answered inside the update.
  void Arrive() {
    m_archive.SetReady(kFile, 0, true);
    TextCacheUpdate(16);
  }
  // The second file is there, but the text system has not looked yet.
  void SecondFileOnDisk() { m_archive.SetReady(kFile + 1, 0, true); }

  struct Delivery {
    FrId frame;
    uint32_t key;
    std::u16string text;
    bool operator==(const Delivery&) const = default;
  };
  std::vector<Delivery> delivered;

 private:
  static constexpr uint32_t kFile = 1000;
  MemArchive m_archive;
  HArchive m_archiveHandle = nullptr;
  std::vector<std::vector<wchar>> m_texts;
};

// A pending request is known by its frame and key together. "one" under key 7 gives way to "two",
// while key 8 and the other frame's key 7 are left alone.
TEST_F(FrSetTextTest, ANewerTextWithTheSameKeyReplacesOneNotYetDelivered) {
  FrId other = Create(0, 0);
  FrSetText(frame, Encoded(1), 7);
  FrSetText(frame, Encoded(2), 7);
  FrSetText(frame, Encoded(0), 8);
  FrSetText(other, Encoded(1), 7);
  EXPECT_TRUE(delivered.empty());
  Arrive();
  // In the order the text system finishes them.
  std::sort(delivered.begin(), delivered.end(),
            [](const Delivery& a, const Delivery& b) { return std::pair(a.frame, a.key) < std::pair(b.frame, b.key); });
  EXPECT_EQ(delivered, (std::vector<Delivery>{{frame, 7, u"two"}, {frame, 8, u"zero"}, {other, 7, u"one"}}));
  // Cached now: delivered before FrSetText returns.
  delivered.clear();
  FrSetText(frame, Encoded(1), 3);
  EXPECT_EQ(delivered, (std::vector<Delivery>{{frame, 3, u"one"}}));
  EXPECT_XQ_ASSERT(FrSetText(frame, nullptr, 1), "null text");
}

// More requests in flight than the records kept for reuse, some replaced
// before they finish, then as many again answered at once: each key gets its
// own text once.
TEST_F(FrSetTextTest, ManyTextsInFlightEachArriveOnceUnderTheirKey) {
  // The 150 keys alternate between two frames, and every fifth key first asks for "zero". For key
  // 5 that request is replaced by string 5 % 3 = 2, so "two" alone may arrive.
  FrId other = Create(0, 0);
  std::vector<Delivery> expected;
  for (uint32_t key = 0; key < 150; ++key) {
    const FrId to = key % 2 ? other : frame;
    if (key % 5 == 0) FrSetText(to, Encoded(0), key);  // replaced below
    FrSetText(to, Encoded(key % 3), key);
    expected.push_back({to, key, key % 3 == 0 ? u"zero" : key % 3 == 1 ? u"one" : u"two"});
  }
  EXPECT_TRUE(delivered.empty());
  Arrive();
  auto byKey = [](const Delivery& a, const Delivery& b) { return a.key < b.key; };
  std::sort(delivered.begin(), delivered.end(), byKey);
  EXPECT_EQ(delivered, expected);
  delivered.clear();
  // No sort this time: `expected` is in request order, and a cached text is delivered during its
  // own request.
  for (const Delivery& d : expected) FrSetText(d.frame, Encoded(d.key % 3), d.key);
  EXPECT_EQ(delivered, expected) << "cached: each answered before its request returns";
}

// A decode left running for the destroyed frame would show up as an extra delivery, under the old
// id or under that of the frame created after it. The other frame's request must still be
// answered.
TEST_F(FrSetTextTest, ReleasingTheFrameCancelsItsDecodes) {
  FrId other = Create(0, 0);
  FrSetText(frame, Encoded(1), 1);
  FrSetText(other, Encoded(2), 1);
  FrDestroy(frame);
  Frame();  // the id may be recycled now
  FrId reused = Create(0, 0);
  Arrive();
  EXPECT_EQ(delivered, (std::vector<Delivery>{{other, 1, u"two"}})) << "nothing for the dead id " << reused;
}

TEST_F(FrSetTextTest, AFrameDestroyedByItsTextStopsNothingElse) {
  FrId other = Create(0, 0);
  // This handler applies to `frame` and destroys it on its first text, so nothing is recorded for
  // it. Its second request is still pending then and has to be dropped without upsetting the one
  // for `other`.
  Script(0, FR_MSG_TEXT_READY, Destroy(), frame);
  FrSetText(frame, Encoded(1), 1);
  FrSetText(frame, Encoded(2), 2);
  FrSetText(other, Encoded(0), 1);
  Arrive();
  EXPECT_FALSE(FrExists(frame));
  EXPECT_EQ(delivered, (std::vector<Delivery>{{other, 1, u"zero"}}));
}

// A text answered from the kept texts lets the decodes waiting in the text
// system finish first; one of those may set the same frame's text under the
// same key again. The newer text wins and the replaced request is answered
// never, instead of being answered (and freed) after it was replaced.
TEST_F(FrSetTextTest, ATextReplacedWhileItIsAnsweredFromTheKeptTextsIsNotDelivered) {
  FrId other = Create(0, 0);
  FrSetText(other, Encoded(1), 1);
  FrSetText(other, Encoded(2), 2);
  Arrive();  // "one" and "two" are kept now
  // This string is in the second file, so the request stays waiting in the text system while "one"
  // and "two" can be answered at once.
  FrSetText(other, Encoded(TEXT_STRINGS_PER_FILE), 5);
  Script(0, FR_MSG_TEXT_READY, [&](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p1);
    delivered.push_back({msg->frameId, rec->key, rec->text});
    // Runs inside the FrSetText call below, before that call has answered, and asks for another
    // text under the same frame and key.
    if (rec->key == 5) FrSetText(frame, Encoded(2), 9);
    return 0u;
  }, other);
  SecondFileOnDisk();
  delivered.clear();
  // Asking for the kept "one" first lets the waiting "later" finish. Its handler requests "two"
  // under key 9, which replaces "one", so the log holds "later" and "two" alone.
  FrSetText(frame, Encoded(1), 9);
  EXPECT_EQ(delivered, (std::vector<Delivery>{{other, 5, u"later"}, {frame, 9, u"two"}}));
  // The records stay sound: more texts under the same key arrive once each.
  delivered.clear();
  // Nothing is replaced here although the key is the same: each text is kept and delivered before
  // the next request is made. The Arrive after the loop must add no second delivery.
  for (uint32_t id : {0u, 1u, 2u}) FrSetText(frame, Encoded(id), 9);
  Arrive();
  EXPECT_EQ(delivered, (std::vector<Delivery>{{frame, 9, u"zero"}, {frame, 9, u"one"}, {frame, 9, u"two"}}));
}

// ---- Titles and key names -------------------------------------------------------------

class FrTitleTest : public FrSetTextTest {
 protected:
  // Two drawn frames (an invalidation repaints them): the fixture's with
  // title 1, the one returned with key name 2.
  FrId TitleAndKeyOnly() {
    // Each of the two frames has one kind of text, so a test can tell a repaint caused by titles
    // from one caused by key names.
    FrId keyOnly = Create(0, 0);
    for (FrId f : {frame, keyOnly}) {
      FrSetRect(f, {10, 10}, {100, 20});
      FrSetTransparent(f, 0);
    }
    FrSetTitle(frame, Encoded(1));
    FrSetTitleKey(keyOnly, Encoded(2));
    return keyOnly;
  }
  bool Painted(FrId f) const {
    // Looks at the messages logged since the log was last cleared; clear it after the first
    // Frame(), or the first paint counts as a repaint.
    auto m = Messages(f);
    return std::find(m.begin(), m.end(), uint32_t(FR_MSG_PAINT_LAYERS)) != m.end();
  }
};

TEST_F(FrTitleTest, ATitleIsEmptyUntilItsDisplayTextArrivesAndTheFrameThenRepaints) {
  FrId keyOnly = TitleAndKeyOnly();
  // Gets the first paint out of the way before the log is cleared, so a paint seen later is due to
  // the arrived text.
  Frame();
  ClearLog();
  EXPECT_EQ(std::u16string(FrGetTitle(frame)), u"");
  Arrive();
  EXPECT_EQ(std::u16string(FrGetTitle(frame)), u"one");
  EXPECT_EQ(std::u16string(FrGetTitleKey(frame)), u"") << "only a title was set";
  EXPECT_EQ(std::u16string(FrGetTitleKey(keyOnly)), u"two");
  EXPECT_EQ(std::u16string(FrGetTitle(keyOnly)), u"") << "only a key name was set";
  EXPECT_EQ(std::u16string(FrGetTitle(Create(0, 0))), u"") << "no entry";
  Frame();
  EXPECT_TRUE(Painted(frame));
  EXPECT_TRUE(Painted(keyOnly));
  // Cached now: at once, and the other text of the entry stays.
  FrSetTitleKey(frame, Encoded(0));
  EXPECT_EQ(std::u16string(FrGetTitleKey(frame)), u"zero");
  EXPECT_EQ(std::u16string(FrGetTitle(frame)), u"one");
  EXPECT_XQ_ASSERT(FrSetTitle(frame, nullptr), "null encoded title");
  EXPECT_XQ_ASSERT(FrSetTitleKey(frame, nullptr), "null encoded title");
  EXPECT_XQ_ASSERT(FrGetTitle(0), "frame id 0");
}

// Both texts are replaced while their first requests are pending, the title by one that is settled
// at once and the key name by another that still has to wait. Neither first text may turn up after
// Arrive.
TEST_F(FrTitleTest, ANewTitleWhileTheOldOneIsPendingNeverShowsTheOldText) {
  FrSetTitle(frame, Encoded(1));
  FrSetTitleKey(frame, Encoded(2));
  FrSetTitle(frame, u"plain");  // not an encoded string: the empty text, at once
  TakeLog();
  FrSetTitleKey(frame, Encoded(0));
  EXPECT_EQ(std::u16string(FrGetTitle(frame)), u"");
  Arrive();
  EXPECT_EQ(std::u16string(FrGetTitle(frame)), u"") << "the first title's text never lands";
  EXPECT_EQ(std::u16string(FrGetTitleKey(frame)), u"zero");
}

TEST_F(FrTitleTest, AFontSetChangeDecodesTitlesAgainButNotKeyNames) {
  FrId keyOnly = TitleAndKeyOnly();
  // Both texts arrive and are painted before the log is cleared, so what is painted next comes
  // from the font set change.
  Arrive();
  Frame();
  ClearLog();
  FrSetFontSet(0, 1);  // no relayout: only the decodes repaint
  Frame();
  EXPECT_TRUE(Painted(frame));
  // The key name was not decoded again, so its frame has no reason to repaint; its text is still
  // there.
  EXPECT_FALSE(Painted(keyOnly));
  EXPECT_EQ(std::u16string(FrGetTitle(frame)), u"one");
  EXPECT_EQ(std::u16string(FrGetTitleKey(keyOnly)), u"two");
}

TEST_F(FrTitleTest, ADestroyedFramesPendingTitlesMakeNoCallback) {
  FrSetTitle(frame, Encoded(1));
  FrSetTitleKey(frame, Encoded(2));
  FrDestroy(frame);
  Frame();
  // Likely in the same record: a late callback for the old frame would land here.
  FrId reused = Create(0, 0);
  // The new frame sets a title but no key name. A late callback for the old frame would put "one"
  // over "zero" or fill the key name with "two".
  FrSetTitle(reused, Encoded(0));
  Arrive();
  EXPECT_EQ(std::u16string(FrGetTitle(reused)), u"zero");
  EXPECT_EQ(std::u16string(FrGetTitleKey(reused)), u"");
}

}  // namespace

namespace {

// Draws through the real screen output and compares the picture, where the tests above check
// numbers from the test font.
class FrTextGoldenTest : public FrTextKit {
 protected:
  bool OnScreen() const override { return true; }
};

TEST_F(FrTextGoldenTest, ParagraphLeftCentredAndRightInTheBuiltInFont) {
  // The empty font table: the built-in font at 14 units a line.
  Script(0, FR_MSG_PAINT_LAYERS, [](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    const char16_t text[] = u"Frames show text.\nA wrapped word: extraordinary";
    // std::size counts the closing zero of the literal, which is not part of the text.
    const uint32_t length = uint32_t(std::size(text) - 1);
    const uint32_t aligns[3] = {0, FR_TEXT_CENTRE, FR_TEXT_RIGHT};
    for (uint32_t i = 0; i < 3; ++i) {
      // Three boxes 150 wide start at x 8, 176 and 344. The last ends at 494, inside the frame's
      // 512, with 18 units between neighbours.
      const float box[4] = {8 + 168.0f * float(i), 16, 8 + 168.0f * float(i) + 150, 120};
      // Three lines in each box: the line feed ends the first and the second sentence wraps once.
      // The alignment must not change that count.
      EXPECT_EQ(FrAddText(msg->frameId, text, length, box, aligns[i], -1, 0, 0xFFE0E0E0, nullptr, nullptr, 1), 3u);
    }
    return 0u;
  });
  FrId f = Create(0, 0);
  FrSetRect(f, {0, 0}, {512, 128});
  Frame();
  // Three paragraphs of three lines, one model each. The count is asserted before the picture is
  // compared, so missing lines are reported as such.
  ASSERT_EQ(LayerModels(f, 1).size(), 9u);
  ExpectScreenGolden("TextAligned");
}

}  // namespace
