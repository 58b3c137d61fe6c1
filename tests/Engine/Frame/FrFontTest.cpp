// The font table: fallbacks of sets, levels and slots, the built-in font of an
// empty table, registration errors, and the text scale with what a change of
// font set or UI scale does to the screen metrics, the layout and listeners.
#include "support/TestAssert.h"
#include "support/frame/FrTextKit.h"

namespace {

class FrFontTest : public FrTextKit {
 protected:
  // A font without names: the built-in font at the slot's size.
  static void Plain(uint32_t set, uint32_t level, uint32_t slot, int32_t size, uint32_t flags = 0) {
    const int32_t desc[2] = {size / 2, size};
    FrFontRegister(set, level, slot, flags, desc, 0, nullptr, nullptr);
  }
  // Sets 0 and 1 with slot 0 of 20 and 24 pixels, and a frame laid out once.
  FrId TwoSetsAndAFrame() {
    Plain(0, 0, 0, 20);
    Plain(1, 0, 0, 24);
    FrId f = Create(0, 0);
    FrSetRect(f, {10, 10}, {100, 50});
    Frame();
    return f;
  }
  static CIGrFont* FontOf(uint32_t slot) {
    HGrFont font = nullptr;
    FrFontLookup(slot, &font, nullptr, nullptr);
    CIGrFont* f = GrFontFromHandle(font);
    HandleClose(font);
    return f;
  }
};

TEST_F(FrFontTest, SetsLevelsAndSlotsFallBack) {
  Plain(0, 0, 0, 20, 0x1);
  Plain(0, 0, 2, 30, 0x40);
  UseTestFont(0, 1, 0, 24, 0x8);
  struct Case {
    const char* what;
    uint32_t set;
    int32_t level;
    uint32_t slot;
    float size;
    uint32_t flags;
    uint32_t sameFontAs;  // the slot (of the same selection) whose font it shares
  };
  const Case cases[] = {
      {"a defined slot", 0, 0, 0, 20, 0x1, 0},
      {"an undefined slot takes the nearest lower one, flags 0", 0, 0, 1, 20, 0, 0},
      {"another defined slot", 0, 0, 2, 30, 0x40, 2},
      {"a slot above the highest takes the highest, flags 0", 0, 0, 9, 30, 0, 2},
      {"an unregistered set uses set 0", 5, 0, 2, 30, 0x40, 2},
      {"a level above the set's takes its highest", 0, 7, 0, 24, 0x8, 0},
      {"a negative level uses level 0", 0, -1, 1, 20, 0, 0},
      {"a font with names is sized by its metrics", 3, 1, 4, 24, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrFontSelectSet(c.set);
    FrFontSelectLevel(c.level);
    HGrFont font = nullptr;
    float size = 0;
    uint32_t flags = 99;
    FrFontLookup(c.slot, &font, &size, &flags);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(GrFontFromHandle(font), FontOf(c.sameFontAs));
    HandleClose(font);
  }
  FrFontSelectLevel(0);
  EXPECT_NE(FontOf(0), FontOf(2)) << "slots of their own have fonts of their own";
}

TEST_F(FrFontTest, AnEmptyTableGivesTheBuiltInFontAtFourteenPixelsForEverySlot) {
  for (uint32_t slot : {0u, 3u, 40u}) {
    SCOPED_TRACE(slot);
    float size = 0;
    uint32_t flags = 99;
    FrFontLookup(slot, nullptr, &size, &flags);
    EXPECT_EQ(size, 14);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(FontOf(slot)->metrics[1], GR_BUILTIN_LINE_HEIGHT);
  }
  EXPECT_EQ(FontOf(3), FontOf(0));
  EXPECT_EQ(FrGetTextScale(), 1);
}

TEST_F(FrFontTest, FaultyRegistrationsAreFatalAndChangeNothing) {
  Plain(0, 0, 0, 20);
  UseTestFont(0, 0, 1, 16, 0x8);
  const wchar* names[] = {u"x"};
  const FrFontRange ranges[] = {{33, 128}};
  const int32_t zero[2] = {10, 0}, desc[2] = {10, 30};
  EXPECT_XQ_ASSERT(FrFontRegister(0, 0, 5, 0, zero, 0, nullptr, nullptr), "size 0");
  EXPECT_XQ_ASSERT(FrFontRegister(0, 0, 5, 0, desc, 1, names, nullptr), "missing");
  EXPECT_XQ_ASSERT(FrFontRegister(0, 0, 5, 0, desc, 1, nullptr, ranges), "missing");
  EXPECT_XQ_ASSERT(FrFontRegister(0, 0, 1, 0, desc, 1, names, ranges), "twice");
  EXPECT_XQ_ASSERT(FrFontRegister(0, 0x7FFFFFFF, 0, 0, desc, 0, nullptr, nullptr), "out of range");
  EXPECT_XQ_ASSERT(FrFontLookup(0xFFFFFFFFu, nullptr, nullptr, nullptr), "out of range");
  float size = 0;
  uint32_t flags = 0;
  FrFontLookup(5, nullptr, &size, &flags);
  EXPECT_EQ(size, 16) << "slot 5 stays undefined";
  FrFontLookup(1, nullptr, &size, &flags);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(flags, 0x8u);
  EXPECT_EQ(FontOf(1)->ranges.Count(), 3u) << "the first registration's ranges only";
}

TEST_F(FrFontTest, TextScaleFollowsTheLevelAndTheSetsSlotZero) {
  Plain(0, 0, 0, 20);
  Plain(0, 1, 0, 25);
  Plain(1, 0, 0, 24);
  Plain(2, 0, 0, 20);
  struct Case {
    uint32_t set;
    int32_t level;
    float scale;
  };
  const Case cases[] = {
      {0, 0, 1}, {0, -1, 0.9f}, {0, -9, 0.1f}, {1, -1, 0.9f}, {1, 0, 1.2f}, {0, 1, 1.25f}, {2, 0, 1}, {7, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.set) + " " + std::to_string(c.level));
    FrFontSelectSet(c.set);
    FrFontSelectLevel(c.level);
    EXPECT_FLOAT_EQ(FrGetTextScale(), c.scale);
  }
  FrFontSelectLevel(-10);
  EXPECT_XQ_ASSERT(FrGetTextScale(), "below -9");
  FrFontSelectLevel(0);
}

TEST_F(FrFontTest, UiScaleAndFontSetReRunTheMetricsAndTheLayout) {
  FrId f = TwoSetsAndAFrame();
  ASSERT_TRUE(FrTestFlags(FrGetRecord(f), FR_STATE_LAID_OUT));
  const Vec2 screen = FrGetScreenSize();

  FrSetUiScale(-1);
  EXPECT_EQ(FrGetUiScale(), -1);
  EXPECT_EQ(FrIsUiScaleAuto(), 0);
  EXPECT_FLOAT_EQ(FrGetPixelUnit(), 1 / 0.9f);
  EXPECT_FLOAT_EQ(FrGetScreenSize().x, screen.x / 0.9f);
  EXPECT_FALSE(FrTestFlags(FrGetRecord(f), FR_STATE_LAID_OUT)) << "the whole tree is laid out anew";
  float size = 0;
  FrFontLookup(0, nullptr, &size, nullptr);
  EXPECT_FLOAT_EQ(size, 20 / 0.9f) << "level-0 fonts in frame units of the smaller scale";

  FrSetUiScale(0);
  Frame();
  ASSERT_TRUE(FrTestFlags(FrGetRecord(f), FR_STATE_LAID_OUT));
  FrListen(f, FR_BCAST_FONT_SET);
  ClearLog();
  FrSetFontSet(1, 2);
  EXPECT_FLOAT_EQ(FrGetPixelUnit(), 1 / 1.2f);
  EXPECT_FALSE(FrTestFlags(FrGetRecord(f), FR_STATE_LAID_OUT));
  ASSERT_EQ(CallsOf({FR_BCAST_FONT_SET}).size(), 1u);
  EXPECT_EQ(calls.back().p1, 1u);
  EXPECT_EQ(calls.back().p2, 1u) << "flags bit 1";
}

TEST_F(FrFontTest, FontSetWithBitZeroKeepsFontsAndLayoutButStillBroadcasts) {
  FrId f = TwoSetsAndAFrame();
  const CIGrFont* before = FontOf(0);
  FrListen(f, FR_BCAST_FONT_SET);
  ClearLog();
  FrSetFontSet(1, 1);
  EXPECT_EQ(FontOf(0), before) << "the resolved font stays";
  EXPECT_EQ(FrGetPixelUnit(), 1);
  EXPECT_TRUE(FrTestFlags(FrGetRecord(f), FR_STATE_LAID_OUT)) << "nothing laid out anew";
  ASSERT_EQ(CallsOf({FR_BCAST_FONT_SET}).size(), 1u);
  EXPECT_EQ(calls.back().p1, 1u);
  EXPECT_EQ(calls.back().p2, 0u);
}

}  // namespace
