// The body step's height slider: when it follows the character (the tenth
// rule, a missing character, a faded slider), where its parts stand, that a
// change made elsewhere moves it, and that dragging it sets the height.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrApi.h"
#include "support/gameui/CrKit.h"
#include "support/graphics/GrTexStackMark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks the height slider first as a bare decision, CrBodyScaleDecide against a table, then as
// the real control inside the creation window. The window tests write a projected bottom and top
// into the kit's shared record, run frames, and read back rectangles, opacity and value. An extent
// shows its effect once frames have run after it, and the fade needs its full second before an
// exact opacity can be compared. Height is read from both the slider and the context, so that the
// two can be held against each other.
TEST(CrBodyScaleDecide, FollowsTheCharacterOnlyPastATenthOrWhenFaded) {
  struct Case {
    // The top is the one edge compared with a remembered value: 0.52 against 0.5 is 4 % and stays,
    // 0.6 against 0.5 is 20 % and moves.
    float bottom, top, lastTop, opacity;
    CrScaleMove move;
    const char* why;
  } cases[] = {
      {0, 0, 0.5f, 1, CR_SCALE_HIDE, "no character projected"},
      {-0.5f, 1.25f, 0.5f, 1, CR_SCALE_HIDE, "top above the screen"},
      {-1.25f, 0.5f, 0.5f, 1, CR_SCALE_HIDE, "bottom below the screen"},
      {-0.5f, 0.52f, 0.5f, 1, CR_SCALE_KEEP, "4 % taller"},
      {-0.5f, 0.48f, 0.5f, 1, CR_SCALE_KEEP, "4 % shorter"},
      {-0.5f, 0.6f, 0.5f, 1, CR_SCALE_PLACE, "20 % taller"},
      {-0.5f, 0.4f, 0.5f, 1, CR_SCALE_PLACE, "20 % shorter"},
      {-0.5f, 0.52f, 0.5f, 0.1f, CR_SCALE_PLACE, "faded out: placed even when still"},
      {-0.5f, 0.52f, 0.5f, 0.2f, CR_SCALE_KEEP, "0.2 is visible enough"},
      {-0.5f, 0.5f, 0, 1, CR_SCALE_PLACE, "a stored top of 0 counts as changed"},
      {-1, 1, 1, 1, CR_SCALE_KEEP, "the screen's edges are inside"},
      {0, 0.5f, 0.5f, 1, CR_SCALE_KEEP, "a bottom of 0 alone is valid"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CrBodyScaleDecide(CrExtent{c.bottom, c.top}, c.lastTop, c.opacity), c.move) << c.why;
}

class CrBodyScaleTest : public CrKit {
 protected:
  void SetUp() override {
    CrKit::SetUp();
    sound.Start();
  }
  // The window on the body step with the character at `extent`.
  FrId Scale(float bottom, float top) {
    // Set before the window opens, so that its first frames already see this extent.
    Extent(bottom, top);
    OpenWindow();
    CrContextOnProfession(Ctx(), 1);
    Later(CR_PROFESSION_WAIT_MS);
    CrContextSetStep(Ctx(), CR_STEP_BODY);
    // Longer than the one-second fade, so callers find the opacity at its end value.
    Run(1.5f);
    return Kid(CR_CHILD_BODY_SCALE);
  }
  static void Extent(float bottom, float top) {
    CrKitSeenNow().extent[0] = bottom;
    CrKitSeenNow().extent[1] = top;
  }
  void Run(float seconds) {
    // Seconds become frames of 17 ms: 1.5 gives 90 frames or 1530 ms, 0.1 gives 6 frames or 102
    // ms.
    for (int f = 0; f < int(std::lround(seconds * 60)); ++f) Frame(17);
  }
  FrId Part(int32_t id) const { return FrGetChild(Kid(CR_CHILD_BODY_SCALE), id); }
  static int32_t SliderValue(FrId slider) {
    // Starts outside the range of StoredHeight, so a message that left the value unwritten could
    // not pass as a match.
    int32_t value = 99;
    FrSendMsg(slider, 72, reinterpret_cast<uintptr_t>(&value), 0);
    return value;
  }
  static int32_t StoredHeight(const CrContext* ctx) {
    // The height is a signed number in four bits, -8 to 7: a raw 13 has bit 3 set and reads as 13
    // - 16 = -3, while 7 stays 7.
    const uint32_t raw = CrContextGetField(ctx, CR_FIELD_HEIGHT) & 0xF;
    return raw & 8 ? int32_t(raw) - 16 : int32_t(raw);
  }
  // A part's rectangle in the window's frame, as the slider placed it.
  FrRect InWindow(FrId part) const {
    const FrRect r = GmInputDriver::RootRect(part), w = GmInputDriver::RootRect(window_);
    return FrRect{r.x0 - w.x0, r.y0 - w.y0, r.x1 - w.x0, r.y1 - w.y0};
  }
};

TEST_F(CrBodyScaleTest, PartsStandAtTheCharactersExtentAndMoveOnlyPastATenth) {
  const FrId scale = Scale(-0.6f, 0.5f);
  ASSERT_TRUE(FrIsVisible(scale));
  EXPECT_FLOAT_EQ(FrGetOpacity(scale), 1) << "faded in once the character is there";
  // Works out the wanted places from the extent through the same layout function, so this checks
  // where the parts were put; the offsets get fixed numbers further down.
  const auto expect = [&](float bottom, float top, const char* when) {
    const float y0 = FrPointFromNormalized(window_, Vec2{0, bottom}).y;
    const float y1 = FrPointFromNormalized(window_, Vec2{0, top}).y;
    const FrRect s = GmInputDriver::RootRect(scale), w = GmInputDriver::RootRect(window_);
    const float c = FrGetScreenSize().x / 2;
    EXPECT_NEAR(s.x0 - w.x0, c, 0.01) << when << ": the control takes the right half";
    const CrBodyScaleLayout at = CrBodyScaleLayoutFor(y0, y1, c);
    struct Want {
      int32_t part;
      CrBodyScaleRect rect;
      // False for the label, which is checked by position alone.
      bool sized;
    } wants[] = {{1, at.slider, true}, {2, at.marker, true}, {0, at.label, false}};
    for (const Want& want : wants) {
      const FrRect r = GmInputDriver::RootRect(Part(want.part));
      EXPECT_NEAR(r.x0 - s.x0, want.rect.pos.x, 0.01) << when << ": part " << want.part;
      EXPECT_NEAR(r.y0 - s.y0, want.rect.pos.y, 0.01) << when << ": part " << want.part;
      if (want.sized) EXPECT_NEAR(r.y1 - r.y0, want.rect.size.y, 0.01) << when << ": part " << want.part;
    }
  };
  expect(-0.6f, 0.5f, "first");
  // The offsets themselves: slider 48 above the bottom and 32 taller, at the
  // right edge inside the marker (32 wide), the label 144 in from the right
  // edge, left of them, and 82 below.
  const CrBodyScaleLayout at = CrBodyScaleLayoutFor(300, 100, 640);
  EXPECT_FLOAT_EQ(at.slider.pos.x, 608);
  EXPECT_FLOAT_EQ(at.slider.pos.y, 252);
  EXPECT_FLOAT_EQ(at.slider.size.x, 32);
  // The size is signed: top minus bottom plus 32, here 100 - 300 + 32 = -168.
  EXPECT_FLOAT_EQ(at.slider.size.y, -168);
  EXPECT_FLOAT_EQ(at.marker.pos.x, 608);
  EXPECT_FLOAT_EQ(at.marker.pos.y, 268);
  EXPECT_FLOAT_EQ(at.label.pos.x, 496);
  EXPECT_FLOAT_EQ(at.label.pos.y, 382);

  Extent(-0.6f, 0.52f);  // breathing: the slider stays
  Run(0.1f);
  expect(-0.6f, 0.5f, "within a tenth");
  // The top is now 40 % over the 0.5 last placed, so both edges must be taken up anew.
  Extent(-0.4f, 0.7f);
  Run(0.1f);
  expect(-0.4f, 0.7f, "past a tenth");
}

TEST_F(CrBodyScaleTest, WithoutACharacterTheSliderFadesOutAndComesBackWithIt) {
  const FrId scale = Scale(0, 0);
  EXPECT_FLOAT_EQ(FrGetOpacity(scale), 0) << "nothing to follow yet";
  Extent(-0.6f, 0.5f);
  Run(1.5f);
  EXPECT_FLOAT_EQ(FrGetOpacity(scale), 1);
  Extent(0, 0);
  // 30 frames make 510 ms, about half of the fade; the wide bounds below prove a gradual change
  // without fixing its curve.
  Run(0.5f);
  EXPECT_GT(FrGetOpacity(scale), 0.2f) << "fading over a second";
  EXPECT_LT(FrGetOpacity(scale), 0.8f);
  Run(1);
  EXPECT_FLOAT_EQ(FrGetOpacity(scale), 0);
}

// The track is made and then sways each frame by a texture transform built on
// the shared texture stack; neither leaves the stack changed for the next draw.
TEST_F(CrBodyScaleTest, TheSwayingTrackLeavesTheSharedTextureStackAsItWas) {
  // Taken before the window opens, so that making the track is covered as well as its swaying.
  const GrTexStackMark stack;
  const FrId scale = Scale(-0.6f, 0.5f);
  ASSERT_TRUE(FrIsVisible(scale));
  EXPECT_TRUE(stack.Kept()) << "after the track was made";
  Run(0.5f);
  EXPECT_TRUE(stack.Kept()) << "after it swayed";
}

TEST_F(CrBodyScaleTest, ChangesMadeElsewhereMoveTheSliderToTheStoredHeight) {
  Scale(-0.6f, 0.5f);
  const FrId slider = Part(1);
  EXPECT_EQ(SliderValue(slider), StoredHeight(Ctx()));
  struct Case {
    const char* what;
    // Sex and profession choose another stored word, which can hold another height, so these
    // changes must reach the slider too.
    void (*change)(CrContext*);
  } cases[] = {
      {"height -3", [](CrContext* ctx) { CrContextSetField(ctx, CR_FIELD_HEIGHT, uint32_t(-3)); }},
      {"height 7", [](CrContext* ctx) { CrContextSetField(ctx, CR_FIELD_HEIGHT, 7); }},
      {"the other sex", [](CrContext* ctx) { CrContextSetSex(ctx, 1 - CrContextGetSex(ctx)); }},
      {"profession", [](CrContext* ctx) { CrContextOnProfession(ctx, 2); }},
  };
  for (const Case& c : cases) {
    c.change(Ctx());
    // No frame runs between the change and this read: the slider has to follow at once.
    EXPECT_EQ(SliderValue(slider), StoredHeight(Ctx())) << c.what;
  }
}

TEST_F(CrBodyScaleTest, DraggingTheSliderSetsTheHeightWithItsSound) {
  Scale(-0.6f, 0.5f);
  // A known height puts the thumb at a place that can be worked out for the first grab.
  CrContextSetField(Ctx(), CR_FIELD_HEIGHT, 0);
  Frame(17);
  const FrId slider = Part(1);
  const FrRect r = GmInputDriver::RootRect(slider);
  // The thumb's centre stays 16 away from each end, which leaves the slider's height less 32 to
  // travel.
  const float x = (r.x0 + r.x1) / 2, travel = (r.y1 - r.y0) - 32;
  const float thumb = r.y0 + 16 + travel * CtlSliderFraction(CR_HEIGHT_LOWEST, CR_HEIGHT_HIGHEST, 0);
  struct Case {
    float toY;
    // Both drags end 40 beyond the slider, so the value must stop at the limit.
    int32_t expected;
  } cases[] = {{r.y0 - 40, CR_HEIGHT_LOWEST}, {r.y1 + 40, CR_HEIGHT_HIGHEST}};
  float from = thumb;
  for (const Case& c : cases) {
    sound.Forget();
    // Reading the events empties the list, so the check below sees those of this drag alone.
    Events();
    input().Drag(FrButtonLeft, Vec2{x, from}, Vec2{x, c.toY});
    EXPECT_EQ(SliderValue(slider), c.expected);
    EXPECT_EQ(StoredHeight(Ctx()), c.expected) << "the field follows the slider";
    EXPECT_TRUE(sound.Played(CR_SOUND_HEIGHT));
    const std::vector<std::string> events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "20000000:5"), events.end());
    // The next drag has to start where this one left the thumb, 16 inside the end it reached.
    from = c.expected == CR_HEIGHT_LOWEST ? r.y0 + 16 : r.y1 - 16;
  }
}

}  // namespace
