// The styled progress bars on the capture back end: the large bar's
// colour-kind fade, flash, caption and frame; the effect bar's layout,
// colours and flash; the status bar's art choice, fade, reserve bar, frames,
// caption with pips, markers and faint look.
#include "Ui/Controls/UiCtlProgressApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Ui/UiArtApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <cmath>
#include <vector>

namespace {

// Fixture for the progress bar tests. A test makes a bar, drives it with numbered messages, runs
// frames, then reads back the models the bar left on its layers. Fades are checked against time
// the bars were told of, not nominal time: the clock frame sums the smoothed tick seconds into
// elapsed, Reset zeroes that sum when a fade starts, RunFor steps frames until it reaches a mark,
// and the expected alpha is computed from the elapsed actually reached.
class UiCtlProgressBarTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    // The seconds the bars are told of, as the framework smooths them.
    clock = Create(host, 7);
    // Adds to elapsed instead of storing the tick, so a test can read the total since its last
    // Reset however many frames went by.
    Script(7, FR_BCAST_TICK, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      elapsed += reinterpret_cast<const FrTickRec*>(p1)->smoothed;
      return 0u;
    });
    // RunFor depends on this: elapsed grows only in the handler above, so if ticks did not reach
    // the clock its loop would not end.
    FrListen(clock, FR_BCAST_TICK);
  }
  // Returns a bar that has already been through one frame, so its layers can be read at once. That
  // frame counts towards elapsed too, which is why timed tests call Reset after making the bar.
  // The caller destroys the bar.
  FrId MakeBar(FrProc proc, float width = 300, float height = 20, uint32_t style = 0) {
    const FrId bar = FrCreate(host, style, 1, proc, 0, u"Bar");
    FrSetRect(bar, {10, 10}, {width, height});
    // Message 72 sets the value. Half full is the starting point that tests rely on when they send
    // no value of their own.
    FrSendMsg(bar, 72, 50, 0);
    Frame();
    return bar;
  }
  // Frames of `ms` until `seconds` have been told since the last Reset.
  void RunFor(float seconds, uint32_t ms = 16) {
    while (elapsed < seconds - 1e-4f) Frame(ms);
  }
  // Call it right after the message that starts a fade and before the next Frame; a frame run in
  // between would be missing from elapsed and the expected alpha would lag behind the bar.
  void Reset() { elapsed = 0; }
  // The strip's colour kind by the art its texture holds; 4 for none.
  uint32_t KindShown(HGrModel model) {
    const uint32_t kinds[4] = {UI_ART_PROGRESS_BAR_KIND_0, UI_ART_PROGRESS_BAR_KIND_1, UI_ART_PROGRESS_BAR_KIND_2,
                               UI_ART_PROGRESS_BAR_KIND_3};
    for (uint32_t k = 0; k < 4; ++k)
      if (ShowsArt(model, kinds[k])) return k;
    // 4 is also the value of message 82 that selects the plain bar, so the answer lines up with
    // the message's own range of 0 to 4.
    return 4;
  }
  // Rounds a share of full opacity to a byte, halves upwards: 0.5 gives 127.5 and so 128.
  static uint32_t Alpha(float amount) { return uint32_t(std::lround(amount * 255)); }
  FrId clock = 0;
  // Smoothed seconds since the last Reset. It runs on across bars and frames until then.
  float elapsed = 0;
};

// Layer 4 holds the strip of the current kind and layer 5 the previous one while it fades out over
// 0.3 s. Message 82 chooses the kind. A fade needs a strip at both ends, so going from or to the
// plain bar swaps at once.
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
  // UiProgressEase takes the time left and the duration, and answers the progress: 0 with all the
  // time left, 1 with none. One minus it is therefore the old strip's opacity, falling from 1 to
  // 0.
  EXPECT_NEAR(ModelAlpha(overlay), Alpha(1 - UiProgressEase(0.3f - elapsed, 0.3f)), 1);
  EXPECT_GE(ModelAlpha(overlay), 240u) << "nearly opaque after one frame";
  RunFor(0.15f);
  ASSERT_EQ(LayerModels(bar, 5).size(), 1u);
  EXPECT_NEAR(ModelAlpha(LayerModels(bar, 5)[0]), Alpha(1 - UiProgressEase(0.3f - elapsed, 0.3f)), 1);
  // RunFor stops at the first frame at or past 0.15 s, so the half-way value of 128 is met only
  // roughly; the check before this one is exact because it uses the elapsed reached.
  EXPECT_NEAR(ModelAlpha(LayerModels(bar, 5)[0]), 128, 16);
  EXPECT_EQ(ModelAlpha(LayerModels(bar, 4)[0]), 255u);
  // There was no Reset since the kind changed, so this runs on to 0.32 s in total, just past the
  // 0.3 s fade, and not for another 0.32 s.
  RunFor(0.32f);
  Frame();
  EXPECT_TRUE(LayerModels(bar, 5).empty()) << "the overlay is released once the fade is over";
  EXPECT_EQ(KindShown(LayerModels(bar, 4)[0]), 2u);

  // To the plain bar: no fade either.
  FrSendMsg(bar, 82, 4, 0);
  Frame();
  EXPECT_TRUE(LayerModels(bar, 5).empty());
  EXPECT_EQ(GrModelFromHandle(LayerModels(bar, 4)[0])->partCount, 2u);
  // Kind 4 was accepted just above, so 5 is the first value refused.
  EXPECT_XQ_ASSERT(FrSendMsg(bar, 82, 5, 0), "colour kind above 4");
  FrDestroy(bar);
}

TEST_F(UiCtlProgressBarTest, OpacityScalesEveryAlpha) {
  const FrId bar = MakeBar(UiCtlProgressBarProc);
  // A first kind has to be shown before the second is sent: from the plain bar there is no fade,
  // and layer 5 would stay empty.
  FrSendMsg(bar, 82, 0, 0);
  Frame();
  FrSendMsg(bar, 82, 3, 0);
  Frame();
  FrSetOpacity(bar, 0.5f);
  Frame();
  ASSERT_EQ(LayerModels(bar, 5).size(), 1u);
  EXPECT_EQ(ModelAlpha(LayerModels(bar, 4)[0]), 128u);
  EXPECT_LE(ModelAlpha(LayerModels(bar, 5)[0]), 128u);
  // The overlay is two frames into its fade, so its own opacity is still close to 1; halved by the
  // bar's opacity it lies just under 128.
  EXPECT_GE(ModelAlpha(LayerModels(bar, 5)[0]), 120u);
  for (HGrModel m : LayerModels(bar, 8)) EXPECT_EQ(ModelAlpha(m), 128u);
  FrDestroy(bar);
}

// Messages 80 and 81 start the same flash with different art on layer 9. It rises for 0.2 s, falls
// for 1 s, and its model is gone at 1.2 s.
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
      // Times count from the one Reset after the flash began, so the rows must stay in ascending
      // order.
      RunFor(r.at);
      const float t = elapsed;
      // The rise eases on the time left of 0.2 s. The fall passes the time gone by as if it were
      // the time left, which runs the ease backwards: at 0.2 s it gets 0 and answers 1, at 0.7 s
      // it gets 0.5 of 1 and answers about a half, at 1.2 s it answers 0.
      const float want = t < 0.2f ? UiProgressEase(0.2f - t, 0.2f) : UiProgressEase(t - 0.2f, 1);
      ASSERT_EQ(LayerModels(bar, 9).size(), 1u);
      EXPECT_NEAR(ModelAlpha(LayerModels(bar, 9)[0]), Alpha(want), 1);
      // The table's amounts are for the nominal times, and a frame can end later than those, hence
      // the wide tolerance beside the exact check above.
      EXPECT_NEAR(ModelAlpha(LayerModels(bar, 9)[0]), Alpha(r.amount), 40);
    }
    RunFor(1.2f);
    Frame();
    EXPECT_TRUE(LayerModels(bar, 9).empty()) << "off at 1.2 s";
    FrDestroy(bar);
  }
}

// The percent caption on layer 6 appears only if the bar has room for it, while the frame on layer
// 8 is there in each row. The tall row is 20 wide, which leaves 12 between the side margins of 4,
// so height alone does not bring the caption.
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
  // A new value repaints the bar: the fill is made again to its new length
  // (a model's address says nothing: a freed one's may come back).
  const FrRect before = LayerBox(bar, 4);
  FrSendMsg(bar, 72, 90, 0);
  Frame();
  ASSERT_EQ(LayerModels(bar, 4).size(), 1u);
  const FrRect after = LayerBox(bar, 4);
  EXPECT_NE(after.x1 - after.x0, before.x1 - before.x0);
  FrDestroy(bar);
}

TEST_F(UiCtlProgressBarTest, SharedArtLivesWithTheBars) {
  const FrId a = MakeBar(UiCtlProgressBarProc), b = MakeBar(UiCtlProgress);
  FrDestroy(a);
  // Sent after the other bar has gone, so the strip for kind 3 has to come from art that outlived
  // that bar.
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

// The rectangle a model made from the unit quad is scaled and moved to.
FrRect UiEffectRectOf(HGrModel model) {
  const GrMatrix* t = GrModelGetTransform(GrModelFromHandle(model), 0);
  // The unit quad runs from 0 to 1, so the translation is the low corner and translation plus
  // scale the high one: moved by 1 and scaled by 49, it spans 1 to 50. This holds for transforms
  // without rotation.
  return {t->m[0][3], t->m[1][3], t->m[0][3] + t->m[0][0], t->m[1][3] + t->m[1][1]};
}

// The back on layer 0 is the bar's size in whole pixels; the fill on layer 1 lies one pixel inside
// it. For the first row 100.4 becomes 100, the inside is 98 wide, half of that is 49, and the fill
// ends at 1 + 49 = 50. In the last row 50 units are 45 pixels, the inside is 43, and 30 % of it,
// 12.9, rounds to 13, so the fill ends at 14.
TEST_F(UiCtlProgressBarTest, EffectBarLaysOutOnWholePixels) {
  struct Row {
    const char* what;
    int32_t scale;  // the UI scale: unit 1 at 0, 1 / 0.9 at -1
    float width, height;
    uint32_t value;  // of 100
    FrRect back, fill;  // in pixel units
  } rows[] = {
      {"half", 0, 100.4f, 6, 50, {0, 0, 100, 6}, {1, 1, 50, 5}},
      // Two units high: the inner rectangle is empty, the fill still 0.001 wide.
      {"two units high, empty", 0, 100, 2, 0, {0, 0, 100, 2}, {1, 1, 1.001f, 1}},
      {"smaller scale", -1, 50, 10, 30, {0, 0, 45, 9}, {1, 1, 14, 8}},  // 13 of 43 inner units
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FrSetUiScale(r.scale);
    // Read after the scale is set, because the unit depends on it.
    const float u = FrGetPixelUnit();
    const FrId bar = MakeBar(UiCtlProgressProc, r.width, r.height);
    FrSendMsg(bar, 72, r.value, 0);
    Frame();
    ASSERT_EQ(LayerModels(bar, 0).size(), 1u);
    ASSERT_EQ(LayerModels(bar, 1).size(), 1u);
    const FrRect back = UiEffectRectOf(LayerModels(bar, 0)[0]), fill = UiEffectRectOf(LayerModels(bar, 1)[0]);
    const float got[8] = {back.x0, back.y0, back.x1, back.y1, fill.x0, fill.y0, fill.x1, fill.y1};
    const float want[8] = {r.back.x0, r.back.y0, r.back.x1, r.back.y1, r.fill.x0, r.fill.y0, r.fill.x1, r.fill.y1};
    // The table is in pixels and the models in units: at the smaller scale 45 pixels come to 45 /
    // 0.9 = 50 units.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_NEAR(got[i], want[i] * u, 1e-4f) << i;
    EXPECT_FLOAT_EQ(FrGetPreferredSize(bar, {120, 0}).y, 3 * u);
    EXPECT_EQ(MarginsOf(bar), (std::array<float, 4>{0, 0, 0, 0}));
    FrDestroy(bar);
    // Put back so that a scale of -1 does not carry over into later tests.
    FrSetUiScale(0);
  }
}

TEST_F(UiCtlProgressBarTest, EffectBarColoursAndOpacity) {
  const FrId bar = MakeBar(UiCtlProgressProc, 100, 6);
  FrSendMsg(bar, 81, 0xFF204060u, 0);
  Frame();
  // These handles are read again after the opacity change and the flash, so the test relies on the
  // bar recolouring its models in place for both.
  const HGrModel back = LayerModels(bar, 0)[0], fill = LayerModels(bar, 1)[0];
  EXPECT_EQ(GrModelFromHandle(back)->parts[0].color, 0xFF000000u);
  EXPECT_EQ(GrModelFromHandle(fill)->parts[0].color, 0xFF204060u);
  FrSetOpacity(bar, 0.5f);
  Frame();
  // Alpha is the opacity squared.
  EXPECT_EQ(GrModelFromHandle(back)->parts[0].color, 0x40000000u);
  EXPECT_EQ(GrModelFromHandle(fill)->parts[0].color, 0x40204060u);
  FrSetOpacity(bar, 1);
  FrSendMsg(bar, 80, 0, 0);
  // No frame is run between the message and this check: the message itself must recolour the fill.
  EXPECT_EQ(GrModelFromHandle(fill)->parts[0].color, 0xFFFFFFFFu) << "a flash whitens the fill at once";
  // elapsed still holds the frames run since the bar was made, so the flash has had a little less
  // than 0.3 s. The checks below need only some point part way back, not an exact time.
  RunFor(0.3f);
  // Part way back: every byte the same share of the way to white.
  const uint32_t c = GrModelFromHandle(fill)->parts[0].color;
  // Solves the share from the red byte, then predicts the other two with it. A red of 0x90 gives
  // (144 - 32) / 223, about 0.5, and so a green near 160 and a blue near 176.
  const float share = float(((c >> 16) & 0xFF) - 0x20) / (255 - 0x20);
  EXPECT_GT(share, 0.05f);
  EXPECT_LT(share, 0.95f);
  EXPECT_NEAR(double((c >> 8) & 0xFF), 0x40 + (255 - 0x40) * share, 1.5);
  EXPECT_NEAR(double(c & 0xFF), 0x60 + (255 - 0x60) * share, 1.5);
  FrDestroy(bar);
}

// The frame lengths go up to 250 ms because a decay worked out per step could overshoot on a long
// one. Red must not rise from one frame to the next, and must be nearly gone after about four
// seconds of frames, such as 16 frames of 250 ms.
TEST_F(UiCtlProgressBarTest, EffectFlashDiesAwayWithoutOvershoot) {
  for (uint32_t ms : {17u, 33u, 250u}) {
    SCOPED_TRACE(ms);
    const FrId bar = MakeBar(UiCtlProgressProc, 100, 6);
    FrSendMsg(bar, 81, 0xFF000000u, 0);  // red byte = 255 x flash
    FrSendMsg(bar, 80, 0, 0);
    const HGrModel fill = LayerModels(bar, 1)[0];
    uint32_t last = 255;
    for (uint32_t i = 0; i < 4000 / ms; ++i) {
      Frame(ms);
      const uint32_t red = (GrModelFromHandle(fill)->parts[0].color >> 16) & 0xFF;
      EXPECT_LE(red, last) << i;
      last = red;
    }
    EXPECT_LE(last, 2u) << "gone after four seconds";
    FrDestroy(bar);
  }
}

// Turns an art number of the status bar into its art constant, or 0 for numbers past the ten, such
// as the 18 that stands for the plain bar.
uint32_t UiStatusArtFile(uint32_t art) {
  const uint32_t files[10] = {UI_ART_PROGRESS_STATUS_ART_0, UI_ART_PROGRESS_STATUS_ART_1, UI_ART_PROGRESS_STATUS_ART_2,
                              UI_ART_PROGRESS_STATUS_ART_3, UI_ART_PROGRESS_STATUS_ART_4, UI_ART_PROGRESS_STATUS_ART_5,
                              UI_ART_PROGRESS_STATUS_ART_6, UI_ART_PROGRESS_STATUS_ART_7, UI_ART_PROGRESS_STATUS_ART_8,
                              UI_ART_PROGRESS_STATUS_ART_9};
  return art < 10 ? files[art] : 0;
}

// With sub-kind 8 the type picks the art. Types 7 and 8 give arts 8 and 9, skipping art 7, which
// the reserve bar uses. Type 9, or one of these types with another sub-kind, falls back to the
// plain bar.
TEST_F(UiCtlProgressBarTest, StatusArtByTypeAndSubKind) {
  struct Row {
    uint32_t type, subKind;
    uint32_t art;  // 18: the plain bar
  } rows[] = {{0, 8, 0}, {3, 8, 3}, {6, 8, 6}, {7, 8, 8}, {8, 8, 9}, {9, 8, 18}, {0, 3, 18}, {4, 0, 18}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.type << ", " << r.subKind);
    const FrId bar = MakeBar(UiCtlValueBarProc);
    FrSendMsg(bar, 85, r.subKind, 0);
    FrSendMsg(bar, 84, r.type, 0);
    Frame();
    ASSERT_EQ(LayerModels(bar, 4).size(), 1u);
    const HGrModel fill = LayerModels(bar, 4)[0];
    if (r.art == 18) {
      EXPECT_EQ(GrModelFromHandle(fill)->partCount, 2u) << "the plain magenta bar";
    } else {
      EXPECT_TRUE(ShowsArt(fill, UiStatusArtFile(r.art)));
    }
    FrDestroy(bar);
  }
  // Type 5 takes the tinted strip of its sub-kind: constants 7, 1, 2, 3, ...
  // for sub-kinds 0 to 7, so 0 and 7 look alike and 2 and 3 do not.
  auto tinted = [this](uint32_t subKind) {
    const FrId bar = MakeBar(UiCtlProgressStatusProc);
    FrSendMsg(bar, 84, 5, 0);
    FrSendMsg(bar, 85, subKind, 0);
    Frame();
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> texels;
    // The texels are copied out before the bar is destroyed. They stay empty unless layer 4 holds
    // exactly one model, which the ASSERT on t3 below would catch.
    if (LayerModels(bar, 4).size() == 1) texels = ModelTexels(LayerModels(bar, 4)[0], &w, &h);
    FrDestroy(bar);
    return texels;
  };
  const std::vector<uint32_t> t0 = tinted(0), t2 = tinted(2), t3 = tinted(3), t7 = tinted(7);
  ASSERT_FALSE(t3.empty());
  EXPECT_EQ(t0, t7);
  EXPECT_NE(t2, t3);
  const FrId bar = MakeBar(UiCtlProgressStatusProc);
  EXPECT_XQ_ASSERT(FrSendMsg(bar, 84, 10, 0), "type above 9");
  EXPECT_XQ_ASSERT(FrSendMsg(bar, 85, 9, 0), "sub-kind above 8");
  FrDestroy(bar);
}

// A change of art moves the old strip to layer 5 and fades it out over 0.2 s, but not on a faint
// bar and not from a bar without art. The reserve bar uses the same layer and takes precedence
// over the fade.
TEST_F(UiCtlProgressBarTest, StatusArtChangeFadesAndReserveBar) {
  struct Row {
    const char* what;
    uint32_t style;
    uint32_t firstType;  // 9: no art
    bool fades;
  } rows[] = {
      {"art to art", 0, 0, true},
      {"faint", UI_PROGRESS_STATUS_FAINT, 0, false},
      {"from none", 0, 9, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const FrId bar = MakeBar(UiCtlProgressStatusProc, 300, 20, r.style);
    FrSendMsg(bar, 84, r.firstType, 0);
    Frame();
    FrSendMsg(bar, 84, 1, 0);
    Reset();
    Frame();
    ASSERT_EQ(LayerModels(bar, 5).size(), r.fades ? 1u : 0u);
    if (!r.fades) {
      FrDestroy(bar);
      continue;
    }
    EXPECT_TRUE(ShowsArt(LayerModels(bar, 5)[0], UiStatusArtFile(0)));
    EXPECT_TRUE(ShowsArt(LayerModels(bar, 4)[0], UiStatusArtFile(1)));
    RunFor(0.1f);
    EXPECT_NEAR(ModelAlpha(LayerModels(bar, 5)[0]), Alpha(1 - UiProgressEase(0.2f - elapsed, 0.2f)), 1);
    // A reserve below the maximum takes layer 5 from the fade: art 7 to 40 %.
    FrSendMsg(bar, 81, 40, 0);
    Frame();
    ASSERT_EQ(LayerModels(bar, 5).size(), 1u);
    const HGrModel reserve = LayerModels(bar, 5)[0];
    EXPECT_TRUE(ShowsArt(reserve, UiStatusArtFile(7)));
    // Edge segment of width -1 at round(0.4 x 297) = 119: the strip from 113 to 131.
    const std::vector<FrKitVertex> v = ModelVertices(reserve);
    // Eight vertices are four pairs from left to right, so v[2] and v[4] are the left and right
    // sides of the middle segment.
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[2].x, 113);
    EXPECT_EQ(v[4].x, 131);
    RunFor(0.3f);
    Frame();
    ASSERT_EQ(LayerModels(bar, 5).size(), 1u) << "the reserve bar stays after the fade";
    // A reserve equal to the maximum of 100 has nothing to show, so layer 5 empties.
    FrSendMsg(bar, 81, 100, 0);
    Frame();
    EXPECT_TRUE(LayerModels(bar, 5).empty());
    FrDestroy(bar);
  }
}

TEST_F(UiCtlProgressBarTest, StatusFramesTextPipsAndMarkers) {
  struct Row {
    const char* what;
    uint32_t style;
    uint32_t frameArt;
    FrRect frame;  // around the client
    std::array<float, 4> margins;
  } rows[] = {
      {"narrow", 0, UI_ART_PROGRESS_STATUS_FRAME, {-2, -2, 298, 18}, {2, 2, 2, 2}},
      {"wide", UI_PROGRESS_STATUS_WIDE, UI_ART_PROGRESS_STATUS_FRAME_WIDE, {-7, -2, 307, 22}, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const FrId bar = MakeBar(UiCtlProgressStatusProc, 300, 24, r.style);
    const std::array<float, 4> margins = MarginsOf(bar);
    if (r.style) {
      EXPECT_EQ(margins, (std::array<float, 4>{0, 0, 0, 0})) << "the base margins stand";
    } else {
      EXPECT_EQ(margins, r.margins);
    }
    ASSERT_EQ(LayerModels(bar, 6).size(), 1u);
    EXPECT_TRUE(ShowsArt(LayerModels(bar, 6)[0], r.frameArt));
    // What the margins leave is the client, from which the expected frame is built. The narrow bar
    // keeps 296 x 20, so its frame spans -2 to 298 and -2 to 22; the wide one keeps 300 x 24 and
    // spans -7 to 307 and -2 to 26.
    const float w = 300 - margins[0] - margins[2], h = 24 - margins[1] - margins[3];
    const FrRect box = LayerBox(bar, 6);
    const float dx = r.style ? 7 : 2;
    EXPECT_EQ((std::array<float, 4>{box.x0, box.y0, box.x1, box.y1}),
              (std::array<float, 4>{-dx, -2, w + dx, h + 2}));
    FrDestroy(bar);
  }
  // Caption and pips on layer 8: the pips keep clear of the widest caption.
  const FrId bar = MakeBar(UiCtlProgressStatusProc, 300, 24, CTL_PROGRESS_STYLE_PERCENT);
  EXPECT_FALSE(LayerModels(bar, 8).empty()) << "the caption";
  // Taken before the pips are asked for. The pips' models follow the caption's on the same layer,
  // so this count is also the index of the first pip.
  const size_t captionModels = LayerModels(bar, 8).size();
  FrSendMsg(bar, 82, 2, 0);
  Frame();
  const std::vector<HGrModel> withPips = LayerModels(bar, 8);
  ASSERT_EQ(withPips.size(), captionModels + 2);
  // The first pip starts beyond half the caption's width right of the centre.
  float firstPip = 1e9f;
  for (size_t i = captionModels; i < withPips.size(); ++i)
    for (const FrKitVertex& p : ModelVertices(withPips[i])) firstPip = std::min(firstPip, p.x);
  // 148 is the middle of the client, 300 less margins of 2 and 2, halved. With a line height of 16
  // the added term is 5, so the first pip must start right of 153.
  EXPECT_GT(firstPip, 148 + 0.5f * FrGetLineHeight(bar) * 10 / 16);
  // Markers by the two bits.
  EXPECT_TRUE(LayerModels(bar, 9).empty());
  // The rows build on each other on one bar, so their order matters: the first bit alone, both
  // bits, the second alone once message 80 clears the first, then neither and no model.
  struct Mark {
    uint32_t msg, on, art;
  } marks[] = {{80, 1, UI_ART_PROGRESS_STATUS_MARK},
               {83, 1, UI_ART_PROGRESS_STATUS_MARK_BOTH},
               {80, 0, UI_ART_PROGRESS_STATUS_MARK_ALT},
               {83, 0, 0}};
  for (const Mark& m : marks) {
    SCOPED_TRACE(m.art);
    FrSendMsg(bar, m.msg, m.on, 0);
    Frame();
    if (!m.art) {
      EXPECT_TRUE(LayerModels(bar, 9).empty());
      continue;
    }
    ASSERT_EQ(LayerModels(bar, 9).size(), 1u);
    EXPECT_TRUE(ShowsArt(LayerModels(bar, 9)[0], m.art));
  }
  FrDestroy(bar);
}

// The messages fill the layers that would otherwise be empty: 80 brings the marker on layer 9, and
// 81 the reserve bar on layer 5, which a faint bar would not use for a fade. The percent style
// supplies the caption on layer 8.
TEST_F(UiCtlProgressBarTest, StatusFaintDrawsEverythingAtSixty) {
  const FrId bar = MakeBar(UiCtlProgressStatusProc, 300, 24, UI_PROGRESS_STATUS_FAINT | CTL_PROGRESS_STYLE_PERCENT);
  FrSendMsg(bar, 84, 2, 0);
  FrSendMsg(bar, 80, 1, 0);
  FrSendMsg(bar, 81, 10, 0);
  Frame();
  for (uint32_t layer : {4u, 5u, 6u, 8u, 9u}) {
    SCOPED_TRACE(layer);
    const std::vector<HGrModel> models = LayerModels(bar, layer);
    ASSERT_FALSE(models.empty());
    for (HGrModel m : models) EXPECT_EQ(ModelAlpha(m), 60u);
  }
  FrDestroy(bar);
}

// Message 81 colours the fill on layer 4 and message 80 the frame on layer 8. Both start white and
// blend to the colour sent over 0.5 s.
TEST_F(UiCtlProgressBarTest, MissionColoursBlendOverHalfASecond) {
  const FrId bar = MakeBar(UiCtlProgressMissionProc);
  EXPECT_EQ(MarginsOf(bar), (std::array<float, 4>{2, 2, 2, 2}));
  ASSERT_EQ(LayerModels(bar, 4).size(), 1u);
  ASSERT_EQ(LayerModels(bar, 8).size(), 1u);
  EXPECT_TRUE(ShowsArt(LayerModels(bar, 4)[0], UI_ART_PROGRESS_MISSION_FILL));
  EXPECT_TRUE(ShowsArt(LayerModels(bar, 5)[0], UI_ART_PROGRESS_MISSION_OVERLAY));
  EXPECT_TRUE(ShowsArt(LayerModels(bar, 8)[0], UI_ART_PROGRESS_MISSION_FRAME));
  struct Row {
    uint32_t msg, layer;
  } rows[] = {{81, 4}, {80, 8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.msg);
    const HGrModel model = LayerModels(bar, r.layer)[0];
    EXPECT_EQ(GrModelFromHandle(model)->parts[0].color, 0xFFFFFFFFu) << "white at first";
    FrSendMsg(bar, r.msg, 0xFF204060u, 0);
    Reset();
    RunFor(0.25f);
    // Progress from the start colour to the one sent. Half way, red is 255 + (32 - 255) x 0.5,
    // about 144, inside the band from 0x60 to 0xC0 checked below.
    const float e = UiProgressEase(0.5f - elapsed, 0.5f);
    const uint32_t c = GrModelFromHandle(model)->parts[0].color;
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_NEAR(double((c >> 16) & 0xFF), 255 + (0x20 - 255) * e, 1);
    EXPECT_NEAR(double(c & 0xFF), 255 + (0x60 - 255) * e, 1);
    EXPECT_GT((c >> 16) & 0xFF, 0x60u);
    EXPECT_LT((c >> 16) & 0xFF, 0xC0u);
    // A new colour half way blends on from the colour shown.
    FrSendMsg(bar, r.msg, 0xFF000000u, 0);
    // Checked before a frame runs: the new blend must start from the colour on screen, without a
    // jump to white or to the end of the blend it cut short.
    EXPECT_EQ(GrModelFromHandle(model)->parts[0].color, c);
    // Counted from the Reset before the first blend, so about 0.55 s are left for the second,
    // enough for its 0.5 s.
    RunFor(0.8f);
    EXPECT_EQ(GrModelFromHandle(model)->parts[0].color, 0xFF000000u);
    Frame();
  }
  // A repaint keeps the colour reached.
  FrSendMsg(bar, 72, 80, 0);
  Frame();
  // The models are fetched again because the new value repaints the bar; the fill must come back
  // black, not white.
  EXPECT_EQ(GrModelFromHandle(LayerModels(bar, 4)[0])->parts[0].color, 0xFF000000u);
  FrDestroy(bar);
}

TEST_F(UiCtlProgressBarTest, MissionPipsAndReversedStrips) {
  const FrId bar = MakeBar(UiCtlProgressMissionProc, 300, 24);
  EXPECT_TRUE(LayerModels(bar, 6).empty());
  FrSendMsg(bar, 82, 3, 0);
  Frame();
  const std::vector<HGrModel> pips = LayerModels(bar, 6);
  ASSERT_EQ(pips.size(), 3u);
  for (HGrModel p : pips) {
    float y0 = 1e9f, y1 = -1e9f;
    for (const FrKitVertex& v : ModelVertices(p)) y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    // Each pip is as high as a line of text, whatever the height of the bar.
    EXPECT_FLOAT_EQ(y1 - y0, FrGetLineHeight(bar));
  }
  // The strips' edge segment runs backwards (L 6, R 5); the geometry is
  // still ordered left to right at every fill.
  for (uint32_t value : {0u, 1u, 37u, 99u, 100u}) {
    SCOPED_TRACE(value);
    FrSendMsg(bar, 72, value, 0);
    Frame();
    for (uint32_t layer : {4u, 5u}) {
      const std::vector<FrKitVertex> v = ModelVertices(LayerModels(bar, layer)[0]);
      ASSERT_GE(v.size(), 4u);
      // Vertices come in pairs, so stepping by two compares the x of neighbouring pairs. Values at
      // and next to 0 and 100 are included because there the edge segment has the least room.
      for (size_t i = 2; i < v.size(); i += 2) EXPECT_LE(v[i - 2].x, v[i].x) << layer << " pair " << i / 2;
      EXPECT_EQ(v.front().x, 0);
      // The strips span the whole client at each value, 300 less margins of 2 and 2; the value
      // moves the edge between the ends, not the ends.
      EXPECT_EQ(v.back().x, 296);
    }
  }
  FrDestroy(bar);
}

}  // namespace
