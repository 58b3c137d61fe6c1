// The progress bar through the frame test kit: captions formatted, decoded
// and drawn or not, the fill of wide and tall bars, and the animation on
// the tick broadcast with its notification at either end.
#include "Engine/Graphics/GrModelInternal.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"
#include "support/controls/CtlNotes.h"

#include <string>
#include <vector>

namespace {

const CtlNote kEnd = {CTL_NOTIFY_PROGRESS_END, 0};

class CtlProgressTest : public CtlNotesKit {
 protected:
  // The rectangle is given as position and size, so the default is a bar 200 wide and 30 high at
  // (10, 10). The spy sits above the bar and passes the caption message on, so recording does not
  // change the drawing.
  FrId Bar(uint32_t style, FrRect rect = {10, 10, 200, 30}) {
    FrId f = Spied(CtlProgressProc, parent, style, 0, rect);
    // Captions as the bar draws them, read while the record lives.
    Script(kSpy, 77, [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      captions.push_back(std::u16string(rec->text));
      flags.push_back({rec->layoutFlags, rec->renderFlags});
      return FrCallNextProc(msg, p1, p2);
    });
    return f;
  }
  static void Set(FrId f, uint32_t value, uint32_t maximum) {
    CtlSendMsg74(f, maximum);
    CtlSendMsg(f, 72, value);
  }
  static void Rate(FrId f, float rate) { CtlSendMsg73Ref(f, &rate); }

  std::vector<std::u16string> captions;
  std::vector<std::pair<uint32_t, uint32_t>> flags;
};

TEST_F(CtlProgressTest, CaptionsAndFillFollowValueMaximumStyleAndHeight) {
  struct Case {
    const char* what;
    uint32_t style, value, maximum;
    float height;
    std::u16string caption;  // empty: none drawn
    float fillRight;         // the fill's right edge in a 200-wide bar
  };
  // The percentage is 50 * 100 / 200 = 25 and the fill 200 * 50 / 200 = 50. A line is 20 high, so
  // 0.85 lines are 17, where the caption begins to show. The product 100000000 * 100 would
  // overflow 32 bits. For 300 of 200 the caption says 150% while the fill is held at the bar's
  // width of 200.
  const Case cases[] = {
      {"percentage", CTL_PROGRESS_STYLE_PERCENT, 50, 200, 30, u"25%", 50},
      {"value of maximum", CTL_PROGRESS_STYLE_OF_MAX, 50, 200, 30, u"50 / 200", 50},
      {"lower than 0.85 line heights: no caption", CTL_PROGRESS_STYLE_PERCENT, 50, 200, 16, u"", 50},
      {"0.85 line heights: a caption", CTL_PROGRESS_STYLE_PERCENT, 50, 200, 17, u"25%", 50},
      {"large values do not overflow", CTL_PROGRESS_STYLE_PERCENT, 100000000, 200000000, 30, u"50%", 100},
      {"the largest values", CTL_PROGRESS_STYLE_OF_MAX, UINT32_MAX, UINT32_MAX, 30, u"4294967295 / 4294967295", 200},
      {"maximum 0: 0% and no fill", CTL_PROGRESS_STYLE_PERCENT, 5, 0, 30, u"0%", 0},
      {"a value above the maximum fills the bar only", CTL_PROGRESS_STYLE_PERCENT, 300, 200, 30, u"150%", 200},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FrId f = Bar(k.style, {10, 10, 200, k.height});
    Set(f, k.value, k.maximum);
    captions.clear(), flags.clear();
    Frame();
    // No caption means that message 77 was not sent at all, which differs from drawing an empty
    // string.
    EXPECT_EQ(captions, k.caption.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{k.caption});
    if (!k.caption.empty()) EXPECT_EQ(flags, (std::vector<std::pair<uint32_t, uint32_t>>{{21, 16}}));
    const FrRect fill = LayerBox(f, 4);
    if (k.fillRight == 0) {
      EXPECT_FALSE(fill.x1 > fill.x0) << "an empty fill";
    } else {
      EXPECT_EQ(fill.x0, 0);
      EXPECT_EQ(fill.x1, k.fillRight);
      EXPECT_EQ(fill.y1 - fill.y0, k.height);
    }
    // Both queries return what was set, also for a maximum of 0 or a value above the maximum.
    EXPECT_EQ(CtlGetMsg70(f), k.value);
    EXPECT_EQ(CtlGetMsg71Preset(f, 12345), k.maximum);
    FrDestroy(f);
  }
}

TEST_F(CtlProgressTest, PercentageSetsTheValueWithoutOverflow) {
  FrId f = Bar(0);
  CtlSendMsg74(f, 200000000);
  CtlSendMsg75(f, 25);
  // 25 * 200000000 is 5000000000, more than a uint32_t holds, so a 32-bit product would give a
  // wrong value here.
  EXPECT_EQ(CtlGetMsg70(f), 50000000u);
  CtlSendMsg74(f, 300);
  CtlSendMsg75(f, 50);
  EXPECT_EQ(CtlGetMsg70(f), 150u);
}

TEST_F(CtlProgressTest, CaptionTextDecodesOnceAndIsDrawn) {
  UseStrings({u"Loading"});
  Arrive();
  FrId f = Bar(0);
  // The count of text-ready messages at the spy stands for the number of decodes. Setting the same
  // text again adds none, while a font change adds one as long as there is a caption.
  CtlSendMsg76(f, uintptr_t(Encoded(0)));
  CtlSendMsg76(f, uintptr_t(Encoded(0)));  // the same text: no second decode
  EXPECT_EQ(Count(f, FR_MSG_TEXT_READY), 1u);
  captions.clear();
  Frame();
  EXPECT_EQ(captions, (std::vector<std::u16string>{u"Loading"}));

  FrSetFontSet(0, 1 | 2);  // fonts changed: decoded again
  EXPECT_EQ(Count(f, FR_MSG_TEXT_READY), 2u);

  CtlSendMsg76(f, 0);  // cleared
  captions.clear();
  Frame();
  EXPECT_TRUE(captions.empty());
  FrSetFontSet(0, 1 | 2);
  EXPECT_EQ(Count(f, FR_MSG_TEXT_READY), 2u) << "no caption, nothing to decode";
}

TEST_F(CtlProgressTest, CallerErrorsAreFatal) {
  FrId numeric = Bar(CTL_PROGRESS_STYLE_PERCENT);
  EXPECT_XQ_ASSERT(CtlSendMsg76(numeric, uintptr_t(u"x")), "numeric style");
  EXPECT_XQ_ASSERT(CtlSendMsg73Ref(numeric, nullptr), "null rate");
  EXPECT_XQ_ASSERT(CtlSendMsg(numeric, 70, 0), "without a result");
  EXPECT_XQ_ASSERT(CtlSendMsg(numeric, 71, 0), "without a result");
}

// A bar taller than wide is drawn as a lying bar 100 by 20 and then turned by its model's
// transform. The percentage style draws no caption here, although the height is far above 17.
TEST_F(CtlProgressTest, TallBarFillsUpwardWithoutCaption) {
  FrId f = Bar(CTL_PROGRESS_STYLE_PERCENT, {10, 10, 20, 100});
  Set(f, 50, 100);
  captions.clear();
  Frame();
  EXPECT_TRUE(captions.empty());
  const std::vector<HGrModel> models = LayerModels(f, 4);
  ASSERT_EQ(models.size(), 1u);
  // Drawn in the turned rectangle {0, -20, 100, 0}, half of it ...
  const FrRect box = LayerBox(f, 4);
  EXPECT_EQ(std::vector<float>({box.x0, box.y0, box.x1, box.y1}), std::vector<float>({0, -20, 50, 0}));
  // ... and turned back: (x, y) -> (-y, x), the lower half of the bar.
  const GrMatrix* m = GrModelGetTransform(GrModelFromHandle(models[0]), 0);
  ASSERT_NE(m, nullptr);
  const Vec3 corner = GrMatrixTransformPoint(*m, {50, -20, 0});
  EXPECT_NEAR(corner.x, 20, 1e-5);
  EXPECT_NEAR(corner.y, 50, 1e-5);
  const Vec3 origin = GrMatrixTransformPoint(*m, {0, 0, 0});
  EXPECT_NEAR(origin.x, 0, 1e-5);
  EXPECT_NEAR(origin.y, 0, 1e-5);
}

TEST_F(CtlProgressTest, AnimationRunsToEitherEndAndNotifiesOnce) {
  FrId f = Bar(0);
  Set(f, 0, 100);
  for (int i = 0; i < 5; ++i) Tick(100);  // settles the smoothed frame time
  // Ten ticks of 0.1 s at 10 per second give about 10; the tolerance takes up what the smoothing
  // leaves. After 95 more ticks the sum would be 105, so the bar stops at 100 and notifies once.
  Rate(f, 10);
  for (int i = 0; i < 10; ++i) Tick(100);
  EXPECT_NEAR(double(CtlGetMsg70(f)), 10, 1);
  EXPECT_TRUE(notes.empty());
  for (int i = 0; i < 95; ++i) Tick(100);
  EXPECT_EQ(CtlGetMsg70(f), 100u);
  EXPECT_EQ(notes, (std::vector<CtlNote>{kEnd}));
  for (int i = 0; i < 10; ++i) Tick(100);
  EXPECT_EQ(notes.size(), 1u) << "stopped: later ticks do nothing";

  Rate(f, -10);
  for (int i = 0; i < 50; ++i) Tick(100);
  CtlSendMsg(f, 72, 90);  // setting the value does not stop the animation
  // From 90 at 10 per second the way to 0 takes 9 s, and 95 ticks are 9.5 s. A stopped animation
  // would have stayed at 90.
  for (int i = 0; i < 95; ++i) Tick(100);
  EXPECT_EQ(CtlGetMsg70(f), 0u);
  EXPECT_EQ(notes, (std::vector<CtlNote>{kEnd, kEnd}));
}

TEST_F(CtlProgressTest, ValueAboveTheMaximumStopsAtTheNextTick) {
  FrId f = Bar(0);
  Set(f, 150, 100);
  Rate(f, 10);
  Tick(16);
  // The animation ends without pulling the value down to the maximum.
  EXPECT_EQ(CtlGetMsg70(f), 150u);
  EXPECT_EQ(notes, (std::vector<CtlNote>{kEnd}));
}

TEST_F(CtlProgressTest, PreferredSizeIsTheOfferedWidthAndALineAndAHalf) {
  FrId f = Bar(0);
  Vec2 size = FrGetPreferredSize(f, {300, 0});
  EXPECT_EQ(size.x, 300);
  // One and a half lines of 20.
  EXPECT_EQ(size.y, 30);
}

}  // namespace
