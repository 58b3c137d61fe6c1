// The dye window's rules: the mix word of the four slots, the warning that
// keeps Apply disabled (in its order), and the preview's mix colour against
// a conversion worked out here from the dye table's bytes.
#include "Client/Const/ConstApi.h"
#include "Game/Windows/Panels/GmDyeApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Slots are read from the first to the last and a dye's nibbles from the low one up; each nonzero
// nibble shifts the word left by four bits and enters at the bottom. So 0x21 gives 1, then 0x12.
// With 3, 4 and 5 behind it the word would be 0x12345, and the cut to sixteen bits leaves 0x2345.
TEST(GmDye, TheMixWordShiftsInEachSlotsColoursFromTheLowNibbleUp) {
  struct Row {
    const char* what;
    uint32_t slots[GM_DYE_SLOTS];
    uint32_t mix;
  };
  const Row rows[] = {
      {"empty", {0, 0, 0, 0}, 0},
      {"one colour in slot 3", {0, 0, 5, 0}, 0x5},
      {"two slots in order", {3, 0, 7, 0}, 0x37},
      {"a two-colour dye, low nibble first", {0x21, 0, 0, 0}, 0x12},
      {"four colours", {1, 2, 3, 4}, 0x1234},
      {"a fifth colour pushes the first out", {0x21, 3, 4, 5}, 0x2345},
  };
  for (const Row& r : rows) EXPECT_EQ(GmDyeMixWord(r.slots), r.mix) << r.what;
}

// Colour 5 met twice puts a count of 2 at bit 10, twice the colour's number. The place of a colour
// in the word is lost, which makes two mixes comparable whatever order their dyes lie in.
TEST(GmDye, TheHistogramCountsColoursInAnyOrder) {
  EXPECT_EQ(GmDyeHistogram(0x1213), GmDyeHistogram(0x3211));
  EXPECT_NE(GmDyeHistogram(0x12), GmDyeHistogram(0x11));
  EXPECT_EQ(GmDyeHistogram(0x55), 2u << 10);
}

TEST(GmDye, TheFirstWarningThatAppliesInItsOrder) {
  constexpr uint32_t kTarget = 42;
  struct Row {
    const char* what;
    GmDyeState state;
    uint32_t warning;
  };
  // A state is the target, its flags, its colour word and the four slots. Slots of 3 and 4 mix to
  // 0x34, which differs from the target's 0x43 as a word but matches it as a histogram.
  const Row rows[] = {
      {"no target, even with nothing else", {0, 0, 0, {0, 0, 0, 0}}, GM_DYE_NO_TARGET},
      {"no target before an empty mix", {0, 0, 0, {3, 0, 0, 0}}, GM_DYE_NO_TARGET},
      {"an empty mix", {kTarget, 0, 0, {0, 0, 0, 0}}, GM_DYE_EMPTY_MIX},
      {"a one-colour and a two-colour dye", {kTarget, 0, 0, {3, 0x21, 0, 0}}, GM_DYE_MIXED_KINDS},
      {"two dyes of one single colour", {kTarget, 0, 0, {3, 3, 0, 0}}, GM_DYE_ONE_COLOUR_ONLY},
      {"a two-colour dye of one colour", {kTarget, 0, 0, {0x33, 0, 0, 0}}, GM_DYE_ONE_COLOUR_ONLY},
      {"two different colours", {kTarget, 0, 0, {3, 4, 0, 0}}, GM_DYE_OK},
      {"one colour alone", {kTarget, 0, 0, {0, 6, 0, 0}}, GM_DYE_OK},
      {"a dyed target of the same colours, other order",
       {kTarget, GM_DYE_FLAG_DYED, 0x43, {3, 4, 0, 0}}, GM_DYE_SAME_AS_TARGET},
      {"the same word on a target not dyed", {kTarget, 0, 0x43, {3, 4, 0, 0}}, GM_DYE_OK},
      {"a dyed target of other colours", {kTarget, GM_DYE_FLAG_DYED, 0x53, {3, 4, 0, 0}}, GM_DYE_OK},
  };
  for (const Row& r : rows) EXPECT_EQ(GmDyeWarning(r.state), r.warning) << r.what;
}

// The table's hue, saturation and lightness bytes as the conversion reads
// them, through the usual HSL formula.
void ExpectedRgb(uint32_t dye, int out[3]) {
  const uint8_t* b = ConstGetDyeColor(dye, 0);
  // Saturation is full from byte 64 up; lightness runs from 0.25 at byte 0 to 0.75 at byte 255.
  const double h = b[2] / 255.0, s = std::min(b[3] / 64.0, 1.0), l = b[4] / 510.0 + 0.25;
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
  auto channel = [&](double t) {
    // One turn is enough to wrap, as a hue of 0 to 1 moved by a third stays between -1/3 and 4/3.
    t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    const double v = t < 1.0 / 6 ? p + (q - p) * 6 * t : t < 0.5 ? q : t < 2.0 / 3 ? p + (q - p) * (2.0 / 3 - t) * 6 : p;
    return std::clamp(int(std::lround(v * 255)), 0, 255);
  };
  out[0] = channel(h + 1.0 / 3), out[1] = channel(h), out[2] = channel(h - 1.0 / 3);
}

TEST(GmDye, TheMixColourAveragesTheTableColoursTowardWhite) {
  uint8_t rgb[3] = {};
  GmDyeMixColour(0, rgb);
  EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{128, 128, 128})) << "an empty mix is grey";
  int a[3], b[3];
  ExpectedRgb(2, a);
  ExpectedRgb(5, b);
  GmDyeMixColour(0x25, rgb);
  // The division floors the distance to white, so a half goes up: channels 200 and 101 give 255 -
  // 209 / 2 = 151.
  for (int c = 0; c < 3; ++c) {
    // 255 minus the floor of the mean of (255 - channel).
    const int want = 255 - ((255 - a[c]) + (255 - b[c])) / 2;
    EXPECT_NEAR(rgb[c], want, 1) << "channel " << c;
  }
  GmDyeMixColour(0x2, rgb);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], a[c], 1) << "one colour: its own, channel " << c;
}

}  // namespace
