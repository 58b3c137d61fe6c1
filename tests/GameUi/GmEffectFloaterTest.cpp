// The effect floater: the value of a track at a time, the end of the
// animation (one notification, no more ticks) and the transform and colour
// it gives its picture.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Windows/Effects/GmEffectsApi.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/gameui/GmUiKit.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Notifications() picks out the floater by this child id, so a floater whose end is to be counted
// must be opened under it.
constexpr int32_t kFloaterTestChild = 0x3000;

// A plain parent of a chosen size.
uint32_t GmFloaterTestParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return FrCallNextProc(msg, p1, p2);
}

// Every record a test builds draws the same picture_, and the tests read the floater's result back
// from that model, not from the floater itself.
class GmEffectFloaterTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    HGrMaterial material = GrBuildSolidMaterialDefault(0xFFFFFFFF);
    // A unit square, so the transform's effect can be read straight off its points: (0.5, 0.5) is
    // the picture's centre and (1, 1) its far corner.
    picture_ = GmCtlSkImageDrawIcon(FrRect{0, 0, 1, 1}, material, Vec2{0, 0}, Vec2{1, 1});
    HandleClose(material);
  }
  void TearDown() override {
    if (picture_) HandleClose(picture_);
    GmUiKit::TearDown();
  }
  // The record points into the callers' vectors and copies no keys, so they must be named
  // variables that stay alive and unresized while the record is in use.
  GmEffectFloaterRec Rec(const std::vector<GmEffectFloaterKey>& opacity,
                         const std::vector<GmEffectFloaterPosKey>& position,
                         const std::vector<GmEffectFloaterKey>& scale) const {
    return {picture_,         FrRect{0, 0, 1, 1},     Vec2{1, 1},   opacity.data(), uint32_t(opacity.size()),
            position.data(),  uint32_t(position.size()), scale.data(), uint32_t(scale.size())};
  }
  // Counts over the view's recorded calls, so the result is a running total: a later 1 after an
  // earlier 1 means nothing new came.
  size_t Notifications() {
    size_t n = 0;
    for (const GmStandInCall& c : view().CallsOf(FR_MSG_CHILD_NOTIFY))
      n += c.word0 == uint32_t(kFloaterTestChild) && c.word1 == GM_EFFECT_FLOATER_DONE;
    return n;
  }
  // The floater's picture as its last paint left it: its transform and colour.
  static const GrMatrix& TransformOf(HGrModel m) { return *GrModelGetTransform(GrModelFromHandle(m), 0); }
  static uint32_t ColourOf(HGrModel m) { return GrModelFromHandle(m)->parts[0].color; }

  HGrModel picture_ = nullptr;
};

struct FloaterTrackCase {
  const char* what;
  // Each key is time, kind, value. The kind shapes the stretch that leads up to its key from the
  // one before.
  std::vector<GmEffectFloaterKey> keys;
  float t, value;
};

TEST_F(GmEffectFloaterTest, TrackValues) {
  // For the counted times, the third key is due at 0.2 + 0.3 = 0.5 s; at 0.35 s half of its 0.3 s
  // stretch is over, giving 1 + 0.5 * (4 - 1) = 2.5.
  const FloaterTrackCase cases[] = {
      {"linear, the middle", {{0, 0, 2}, {1, 1, 10}}, 0.5f, 6},
      {"cubic: A + 0.125 (B - A)", {{0, 0, 2}, {1, 2, 10}}, 0.5f, 3},
      {"cube root: A + 0.794 (B - A)", {{0, 0, 2}, {1, 3, 10}}, 0.5f, 2 + 8 * std::cbrt(0.5f)},
      {"kind 0 holds A before the key", {{0, 0, 2}, {1, 0, 10}}, 0.99f, 2},
      {"kind 0 jumps at the key", {{0, 0, 2}, {1, 0, 10}}, 1.0f, 10},
      {"times count from the previous key", {{0, 0, 0}, {0.2f, 1, 1}, {0.3f, 1, 4}}, 0.35f, 2.5f},
      {"past the last key: its value", {{0, 0, 0}, {0.2f, 1, 1}, {0.3f, 1, 4}}, 0.9f, 4},
      {"one key holds", {{5, 1, 7}}, 3, 7},
      {"the first key's time and kind are not used", {{0.7f, 3, 2}, {1, 1, 4}}, 0.5f, 3},
      {"two keys at one time: no division by 0", {{0, 1, 2}, {0, 1, 4}}, 0, 4},
  };
  for (const FloaterTrackCase& c : cases)
    EXPECT_NEAR(GmEffectFloaterTrackValue(c.keys.data(), uint32_t(c.keys.size()), c.t), c.value, 1e-5f) << c.what;
}

// The effect icons' appear record: opacity keys 0 and 0.2, scale keys 0, 0.2
// and 0.3 end together after 0.5 s.
TEST_F(GmEffectFloaterTest, EndsOnceAfterTheLongestTrack) {
  const std::vector<GmEffectFloaterKey> opacity{{0, 0, 0}, {0.2f, 1, 1}};
  const std::vector<GmEffectFloaterPosKey> position{{0, 0, 0.5f, 0.5f}};
  // This track sets the length: 0.2 + 0.3 = 0.5 s, against 0.2 s for opacity and a single constant
  // key for position.
  const std::vector<GmEffectFloaterKey> scale{{0, 0, 4}, {0.2f, 2, 1}, {0.3f, 1, 1}};
  const GmEffectFloaterRec rec = Rec(opacity, position, scale);
  const FrId f = view().Open(kFloaterTestChild, GmEffectFloaterProc, reinterpret_cast<uintptr_t>(&rec),
                             GM_EFFECT_FLOATER_STYLE_PARENT);
  FrSetRect(f, Vec2{10, 10}, Vec2{52, 52});
  const HGrModel picture = picture_;  // the floater draws the same model through a handle of its own
  // 8 * 50 ms = 0.4 s, short of the end; the next four frames reach 0.6 s, past it.
  for (int i = 0; i < 8; ++i) Frame(50);
  EXPECT_EQ(Notifications(), 0u) << "0.4 s in";
  for (int i = 0; i < 4; ++i) Frame(50);
  EXPECT_EQ(Notifications(), 1u);
  Frame(50), Frame(50);  // the last tick asked for a repaint
  ASSERT_EQ(GmSkIconModels(f, GM_EFFECT_FLOATER_LAYER).size(), 1u);
  // A copy, because TransformOf returns a reference into the model: kept as a reference, the later
  // memcmp would compare the matrix with itself.
  const GrMatrix last = TransformOf(picture);
  EXPECT_EQ(ColourOf(picture), 0xFFFFFFFFu) << "opacity 1 at the end";
  for (int i = 0; i < 10; ++i) Frame(50);
  EXPECT_EQ(Notifications(), 1u) << "no ticks after the end";
  EXPECT_EQ(std::memcmp(&TransformOf(picture), &last, sizeof last), 0) << "drawn in its last state";
  FrDestroy(f);
  // Looks the model up through the fixture's handle once the floater is gone.
  EXPECT_NO_THROW(ColourOf(picture)) << "the floater released only its own handle";
}

// Style 0x1000 on a parent of 200 x 100: position (0.5, 0.5) is its centre and
// base size 1 x 1 at scale 2 twice its size; opacity 0.5 is alpha 128.
TEST_F(GmEffectFloaterTest, PaintTransformAndColour) {
  const FrId parent = view().Open(kFloaterTestChild + 1, GmFloaterTestParentProc);
  FrSetRect(parent, Vec2{10, 10}, Vec2{200, 100});
  // With one key per track the values are constant, so the number of frames run below does not
  // affect the results.
  const std::vector<GmEffectFloaterKey> opacity{{0, 0, 0.5f}}, scale{{0, 0, 2}};
  const std::vector<GmEffectFloaterPosKey> position{{0, 0, 0.5f, 0.5f}};
  for (uint32_t style : {GM_EFFECT_FLOATER_STYLE_PARENT, 0u}) {
    const GmEffectFloaterRec rec = Rec(opacity, position, scale);
    const FrId f = FrCreate(parent, style, 1, GmEffectFloaterProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    FrSetRect(f, Vec2{0, 0}, Vec2{200, 100});
    for (int i = 0; i < 5; ++i) Frame(16);
    // Shows that this pass's floater has drawn; picture_ is shared, so its transform could
    // otherwise be left from the pass before.
    ASSERT_EQ(GmSkIconModels(f, GM_EFFECT_FLOATER_LAYER).size(), 1u);
    const GrMatrix& t = TransformOf(picture_);
    const Vec3 centre = GrMatrixTransformPoint(t, Vec3{0.5f, 0.5f, 0});
    const Vec3 corner = GrMatrixTransformPoint(t, Vec3{1, 1, 0});
    // Centre to corner is half the extent, hence the doubling: with the parent style 2 * (300 -
    // 100) = 400, which is base 1 * scale 2 * width 200.
    const Vec2 size{2 * (corner.x - centre.x), 2 * (corner.y - centre.y)};
    if (style) {
      EXPECT_FLOAT_EQ(centre.x, 100);
      EXPECT_FLOAT_EQ(centre.y, 50);
      EXPECT_FLOAT_EQ(size.x, 400);
      EXPECT_FLOAT_EQ(size.y, 200);
    } else {
      EXPECT_FLOAT_EQ(centre.x, 0.5f) << "in the frame's own units";
      EXPECT_FLOAT_EQ(size.x, 2);
    }
    // 0.5 * 255 = 127.5 rounds up to 0x80 in the top byte; the white below it is unchanged.
    EXPECT_EQ(ColourOf(picture_), 0x80FFFFFFu);
    // Frees child id 1 for the next style and leaves one floater at a time writing to the shared
    // picture.
    FrDestroy(f);
  }
}

}  // namespace
