// The large progress bar on the capture back end: the colour-kind fade, the
// flash, the caption, frame, margins and size, opacity and the shared art.
#include "Ui/Controls/UiCtlProgressApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Ui/UiArtApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <cmath>
#include <vector>

namespace {

class UiCtlProgressBarTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    // The seconds the bars are told of, as the framework smooths them.
    clock = Create(host, 7);
    Script(7, FR_BCAST_TICK, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      elapsed += reinterpret_cast<const FrTickRec*>(p1)->smoothed;
      return 0u;
    });
    FrListen(clock, FR_BCAST_TICK);
  }
  FrId MakeBar(FrProc proc, float width = 300, float height = 20, uint32_t style = 0) {
    const FrId bar = FrCreate(host, style, 1, proc, 0, u"Bar");
    FrSetRect(bar, {10, 10}, {width, height});
    FrSendMsg(bar, 72, 50, 0);
    Frame();
    return bar;
  }
  // Frames of `ms` until `seconds` have been told since the last Reset.
  void RunFor(float seconds, uint32_t ms = 16) {
    while (elapsed < seconds - 1e-4f) Frame(ms);
  }
  void Reset() { elapsed = 0; }
  // The strip's colour kind by the art its texture holds; 4 for none.
  uint32_t KindShown(HGrModel model) {
    const uint32_t kinds[4] = {UI_ART_PROGRESS_BAR_KIND_0, UI_ART_PROGRESS_BAR_KIND_1, UI_ART_PROGRESS_BAR_KIND_2,
                               UI_ART_PROGRESS_BAR_KIND_3};
    for (uint32_t k = 0; k < 4; ++k)
      if (ShowsArt(model, kinds[k])) return k;
    return 4;
  }
  static uint32_t Alpha(float amount) { return uint32_t(std::lround(amount * 255)); }
  FrId clock = 0;
  float elapsed = 0;
};

TEST_F(UiCtlProgressBarTest, ColourKindFadesThePreviousOut) {
  const FrId bar = MakeBar(UiCtlProgressBarProc);
  // No kind yet: the plain bar, nothing fading.
  ASSERT_EQ(LayerModels(bar, 4).size(), 1u);
  EXPECT_EQ(GrModelFromHandle(LayerModels(bar, 4)[0])->partCount, 2u);
  FrSendMsg(bar, 82, 1, 0);
  Frame();
  EXPECT_TRUE(LayerModels(bar, 5).empty()) << "from the plain bar there is no fade";
  ASSERT_EQ(LayerModels(bar, 4).size(), 1u);
  EXPECT_EQ(KindShown(LayerModels(bar, 4)[0]), 1u);

  FrSendMsg(bar, 82, 2, 0);
  Reset();
  Frame();
  ASSERT_EQ(LayerModels(bar, 4).size(), 1u);
  EXPECT_EQ(KindShown(LayerModels(bar, 4)[0]), 2u);
  ASSERT_EQ(LayerModels(bar, 5).size(), 1u);
  HGrModel overlay = LayerModels(bar, 5)[0];
  EXPECT_EQ(KindShown(overlay), 1u);
  EXPECT_NEAR(ModelAlpha(overlay), Alpha(1 - UiProgressEase(0.3f - elapsed, 0.3f)), 1);
  EXPECT_GE(ModelAlpha(overlay), 240u) << "nearly opaque after one frame";
  RunFor(0.15f);
  ASSERT_EQ(LayerModels(bar, 5).size(), 1u);
  EXPECT_NEAR(ModelAlpha(LayerModels(bar, 5)[0]), Alpha(1 - UiProgressEase(0.3f - elapsed, 0.3f)), 1);
  EXPECT_NEAR(ModelAlpha(LayerModels(bar, 5)[0]), 128, 16);
  EXPECT_EQ(ModelAlpha(LayerModels(bar, 4)[0]), 255u);
  RunFor(0.32f);
  Frame();
  EXPECT_TRUE(LayerModels(bar, 5).empty()) << "the overlay is released once the fade is over";
  EXPECT_EQ(KindShown(LayerModels(bar, 4)[0]), 2u);

  // To the plain bar: no fade either.
  FrSendMsg(bar, 82, 4, 0);
  Frame();
  EXPECT_TRUE(LayerModels(bar, 5).empty());
  EXPECT_EQ(GrModelFromHandle(LayerModels(bar, 4)[0])->partCount, 2u);
  EXPECT_XQ_ASSERT(FrSendMsg(bar, 82, 5, 0), "colour kind above 4");
  FrDestroy(bar);
}

TEST_F(UiCtlProgressBarTest, OpacityScalesEveryAlpha) {
  const FrId bar = MakeBar(UiCtlProgressBarProc);
  FrSendMsg(bar, 82, 0, 0);
  Frame();
  FrSendMsg(bar, 82, 3, 0);
  Frame();
  FrSetOpacity(bar, 0.5f);
  Frame();
  ASSERT_EQ(LayerModels(bar, 5).size(), 1u);
  EXPECT_EQ(ModelAlpha(LayerModels(bar, 4)[0]), 128u);
  EXPECT_LE(ModelAlpha(LayerModels(bar, 5)[0]), 128u);
  EXPECT_GE(ModelAlpha(LayerModels(bar, 5)[0]), 120u);
  for (HGrModel m : LayerModels(bar, 8)) EXPECT_EQ(ModelAlpha(m), 128u);
  FrDestroy(bar);
}

TEST_F(UiCtlProgressBarTest, FlashRisesFallsAndGoesOff) {
  struct Row {
    float at;      // seconds after the flash
    float amount;  // of full
  } rows[] = {{0.1f, 0.5f}, {0.2f, 1}, {0.7f, 0.5f}};
  const uint32_t arts[2] = {UI_ART_PROGRESS_BAR_FLASH, UI_ART_PROGRESS_BAR_FLASH_ALT};
  for (uint32_t mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode);
    const FrId bar = MakeBar(UiCtlProgressBarProc);
    EXPECT_TRUE(LayerModels(bar, 9).empty());
    FrSendMsg(bar, 80 + mode, 0, 0);
    Reset();
    Frame();
    ASSERT_EQ(LayerModels(bar, 9).size(), 1u);
    EXPECT_EQ(ArtShown(LayerModels(bar, 9)[0], {arts[0], arts[1]}), arts[mode]);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.at);
      RunFor(r.at);
      const float t = elapsed;
      const float want = t < 0.2f ? UiProgressEase(0.2f - t, 0.2f) : UiProgressEase(t - 0.2f, 1);
      ASSERT_EQ(LayerModels(bar, 9).size(), 1u);
      EXPECT_NEAR(ModelAlpha(LayerModels(bar, 9)[0]), Alpha(want), 1);
      EXPECT_NEAR(ModelAlpha(LayerModels(bar, 9)[0]), Alpha(r.amount), 40);
    }
    RunFor(1.2f);
    Frame();
    EXPECT_TRUE(LayerModels(bar, 9).empty()) << "off at 1.2 s";
    FrDestroy(bar);
  }
}

TEST_F(UiCtlProgressBarTest, CaptionFrameMarginsAndSize) {
  const float line = FrGetStyleLineHeight(0);
  struct Row {
    const char* what;
    float width, height;
    bool text;
  } rows[] = {
      // The client is 4 lower than the frame.
      {"high enough", 300, std::ceil(line) + 4, true},
      {"too low", 300, std::floor(0.8f * line) + 4, false},
      {"tall", 20, 300, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const FrId bar = MakeBar(UiCtlProgressBarProc, r.width, r.height, CTL_PROGRESS_STYLE_PERCENT);
    EXPECT_EQ(!LayerModels(bar, 6).empty(), r.text);
    ASSERT_EQ(LayerModels(bar, 8).size(), 1u);
    EXPECT_TRUE(ShowsArt(LayerModels(bar, 8)[0], UI_ART_PROGRESS_BAR_FRAME));
    FrDestroy(bar);
  }
  const FrId bar = MakeBar(UiCtlProgressBarProc, 300, 20);
  EXPECT_EQ(MarginsOf(bar), (std::array<float, 4>{4, 2, 4, 2}));
  // The frame reaches 3 beyond the client's left and bottom, 4 right and 2 top.
  // The client is (0, 0, 292, 16) within the margins.
  const FrRect frame = LayerBox(bar, 8);
  EXPECT_EQ((std::array<float, 4>{frame.x0, frame.y0, frame.x1, frame.y1}), (std::array<float, 4>{-3, -3, 296, 18}));
  // Line height and 2 for the client, the margins around it.
  EXPECT_FLOAT_EQ(FrGetPreferredSize(bar, {120, 0}).y, FrGetLineHeight(bar) + 2 + 4);
  // A new value repaints the bar: the fill model is made again.
  const HGrModel before = LayerModels(bar, 4)[0];
  FrSendMsg(bar, 72, 90, 0);
  Frame();
  ASSERT_EQ(LayerModels(bar, 4).size(), 1u);
  EXPECT_NE(LayerModels(bar, 4)[0], before);
  FrDestroy(bar);
}

TEST_F(UiCtlProgressBarTest, SharedArtLivesWithTheBars) {
  const FrId a = MakeBar(UiCtlProgressBarProc), b = MakeBar(UiCtlProgressBarProc);
  FrDestroy(a);
  FrSendMsg(b, 82, 3, 0);
  Frame();
  EXPECT_EQ(KindShown(LayerModels(b, 4)[0]), 3u) << "the art stays while a bar is left";
  FrDestroy(b);
  Frame();
  // Made again for a bar after the last has gone.
  const FrId c = MakeBar(UiCtlProgressBarProc);
  FrSendMsg(c, 82, 0, 0);
  Frame();
  EXPECT_EQ(KindShown(LayerModels(c, 4)[0]), 0u);
  FrDestroy(c);
}

}  // namespace
