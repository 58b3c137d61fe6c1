// The skill icon's rules as tables: border and colour, overlay priority,
// requirement badges, key cells, the charge sweep's blinking, the clock's
// and the count-down's start values and the capture marker's envelope.
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Builds a skill record with only type, elite flag and profession set. The other tests fill the
// three trailing zeros by position: weapon bits, target condition bits and the kind byte, in that
// order. A plain skill carries 0x1 rather than 0, so a rule that took any non-zero flag word for
// elite would fail here.
GmSkIconSkill GmSkRulesSkill(uint32_t type, bool elite, uint32_t profession = 1) {
  return {type, elite ? 0x4u : 0x1u, profession, 0, 0, 0};
}

// Plain borders have even indexes and the elite one is the next odd index, and the same holds for
// the cells. Profession matters for type 6 here: profession 10 gives border 10, profession 3 gives
// border 2. With typed false, type and profession drop out and only elite counts, giving border 8
// or 9 and one grey colour.
TEST(GmCtlSkRulesTest, BorderIndexAndTypeColourFollowTypeEliteAndStyle) {
  struct Case {
    uint32_t type;
    bool elite;
    uint32_t profession;
    bool typed;
    uint32_t border, cell, colour;
  };
  const Case cases[] = {
      {4, false, 1, true, 4, 8, 0xFFE93DB5u},   {4, true, 1, true, 5, 9, 0xFFE93DB5u},
      {6, false, 10, true, 10, 10, 0xFFBE9F49u}, {6, true, 10, true, 11, 11, 0xFFBE9F49u},
      {6, false, 3, true, 2, 6, 0xFFA8D438u},   {6, true, 3, true, 3, 7, 0xFFA8D438u},
      {8, false, 1, true, 0, 4, 0xFFDFB13Eu},   {8, true, 1, true, 1, 5, 0xFFDFB13Eu},
      {13, false, 1, true, 6, 2, 0xFF4E9C49u},  {13, true, 1, true, 7, 3, 0xFF4E9C49u},
      {4, false, 1, false, 8, 0, 0xFFC3C1BBu},  {6, true, 10, false, 9, 1, 0xFFC3C1BBu},
  };
  for (const Case& c : cases) {
    const GmSkIconSkill s = GmSkRulesSkill(c.type, c.elite, c.profession);
    SCOPED_TRACE(testing::Message() << "type " << c.type << " elite " << c.elite << " typed " << c.typed);
    EXPECT_EQ(GmSkBorderIndex(&s, c.typed), c.border);
    // The cell is looked up from the expected border, not the computed one, so a wrong border
    // index does not also fail this check.
    EXPECT_EQ(GmSkBorderCell(c.border), c.cell);
    EXPECT_EQ(GmSkTypeColour(&s, c.typed), c.colour);
  }
  for (bool typed : {true, false}) {
    // Without a skill the border is the plain untyped one, 8, but the colour is full white and not
    // the untyped grey.
    EXPECT_EQ(GmSkBorderIndex(nullptr, typed), 8u);
    EXPECT_EQ(GmSkTypeColour(nullptr, typed), 0xFFFFFFFFu);
  }
}

TEST(GmCtlSkRulesTest, OneOverlayWinsAndTheHighlightOnlyShowsAlone) {
  // Every combination of children 4, 12, 9, 1, the unmet flag and the request.
  for (uint32_t bits = 0; bits < 64; ++bits) {
    // Each bit of the counter drives one input, in the order named above: 1 is the
    // half-transparent child, 2 the clock, 4 the animated one, 8 the sweep, 16 unmet and 32 the
    // highlight request.
    const GmSkOverlayIn in{(bits & 1) != 0,  (bits & 2) != 0,  (bits & 4) != 0,
                           (bits & 8) != 0,  (bits & 16) != 0, (bits & 32) != 0};
    const GmSkOverlayOut out = GmSkOverlayPriority(in);
    SCOPED_TRACE(bits);
    EXPECT_EQ(out.showHalfTransparent, in.hasHalfTransparent);
    EXPECT_EQ(out.showClock, in.hasClock && !in.hasHalfTransparent);
    // The clock hides the animated child, and a hidden animated child no longer blocks the sweep.
    // Bits 14 (clock, animated and sweep) therefore show the clock and the sweep together.
    EXPECT_EQ(out.showAnimated, in.hasAnimated && !in.hasHalfTransparent && !in.hasClock);
    // The sweep stays beside the clock but gives way to children 4 and 9.
    EXPECT_EQ(out.showSweep, in.hasSweep && !out.showHalfTransparent && !out.showAnimated);
    // The highlight needs an otherwise empty icon: bits 32 alone show it, bits 48 do not because
    // the unmet flag is set too.
    const bool anyShown = out.showHalfTransparent || out.showClock || out.showAnimated || out.showSweep;
    EXPECT_EQ(out.highlight, in.highlightRequested && !anyShown && !in.unmet);
  }
  // Clock, sweep and unmet are set together. Comparing the whole packed word pins its bit layout,
  // which the checks by name above cannot notice.
  EXPECT_EQ(GmSkOverlayPriority({false, true, false, true, true, false}).flags, 0x19u);
}

// The facts of a live icon of the player's own skill with no target and a
// sword-less owner; each case changes what it needs.
GmSkBadgeFacts GmSkRulesFacts(const GmSkIconSkill* skill) {
  // Value-initialised, so a case starts with no target viewed, no item type and mission flag 4
  // clear unless it sets them.
  GmSkBadgeFacts f{};
  // Only the pointer is stored, so the skill has to outlive the facts; the tests keep it in a
  // local declared before them.
  f.skill = skill;
  f.ownerSet = true;
  f.ownerIsPlayer = true;
  f.targetStance = 7;
  f.live = true;
  return f;
}

// The expected badges read kind, target, weapon, unmet. Their "nothing to show" values differ: 6
// for kind and target, 9 for weapon. Kind bytes 1 to 3 decide alone, while 0 and the unknown 9
// fall back to the type, so {9, 6} gives badge 3 just as {0, 6} does.
TEST(GmCtlSkRulesTest, KindBadgeComesFromTheKindByteThenTheType) {
  struct Case {
    uint32_t kindByte, type, badge;
  };
  const Case cases[] = {{1, 4, 1}, {2, 4, 2}, {3, 4, 0}, {0, 4, 4}, {0, 6, 3}, {0, 25, 5}, {0, 8, 6}, {9, 6, 3}};
  for (const Case& c : cases) {
    GmSkIconSkill s{c.type, 0, 1, 0, 0, c.kindByte};
    const GmSkBadgeFacts f = GmSkRulesFacts(&s);
    EXPECT_EQ(GmSkEvalBadges(f), (GmSkBadges{c.badge, 6, 9, false})) << c.kindByte << " " << c.type;
  }
  EXPECT_EQ(GmSkEvalBadges(GmSkRulesFacts(nullptr)), (GmSkBadges{6, 6, 9, false}));
}

// The badge tells what is required, not which part failed. Bits 0x18 with state 0x80 meet 0x8 but
// not 0x10, yet badge 3, the one for 0x8, is shown because it comes first in the order. Once every
// bit is met by a viewed target of stance 2 or 3, the badge goes to 6 and unmet clears.
TEST(GmCtlSkRulesTest, TargetConditionIsMetByAFoeOfTheRightKindOrState) {
  struct Case {
    const char* what;
    uint32_t bits;
    bool viewed;
    uint32_t stance, kind, state;
    uint32_t badge;
    bool unmet;
  };
  const Case cases[] = {
      {"no view meets nothing", 0x1, false, 2, 3, 0, 0, true},
      {"a friend meets nothing", 0x1, true, 1, 3, 0x880, 0, true},
      {"kind 3 meets 0x1", 0x1, true, 2, 3, 0, 6, false},
      {"kind 1 meets 0x2", 0x2, true, 3, 1, 0, 6, false},
      {"kind 2 meets 0x4", 0x4, true, 2, 2, 0, 6, false},
      {"state 0x80 meets 0x8", 0x8, true, 2, 0, 0x80, 6, false},
      {"state 0x800 meets 0x10", 0x10, true, 3, 0, 0x800, 6, false},
      {"kind 1 does not meet 0x4", 0x4, true, 2, 1, 0, 2, true},
      {"0x2 chosen before 0x4 and 0x1", 0x7, true, 2, 0, 0, 1, true},
      {"0x1 chosen before 0x8", 0x19, true, 2, 0, 0, 0, true},
      {"0x8 chosen before 0x10", 0x18, true, 2, 0, 0x800, 3, true},
      {"0x10 alone", 0x10, true, 2, 0, 0, 4, true},
      {"all bits needed", 0x18, true, 2, 0, 0x80, 3, true},
  };
  for (const Case& c : cases) {
    GmSkIconSkill s{13, 0, 1, 0, c.bits, 0};
    GmSkBadgeFacts f = GmSkRulesFacts(&s);
    f.targetViewed = c.viewed, f.targetStance = c.stance, f.targetKind = c.kind, f.targetState = c.state;
    EXPECT_EQ(GmSkEvalBadges(f), (GmSkBadges{6, c.badge, 9, c.unmet})) << c.what;
  }
  // Another character's icon shows no target condition.
  GmSkIconSkill s{13, 0, 1, 0, 0x1, 0};
  // No target is viewed, so for the player's own icon this skill would show badge 0 and be unmet;
  // changing the owner alone removes both.
  GmSkBadgeFacts f = GmSkRulesFacts(&s);
  f.ownerIsPlayer = false;
  EXPECT_EQ(GmSkEvalBadges(f), (GmSkBadges{6, 6, 9, false}));
}

// Unlike the target bits, weapon bits are alternatives: 0x46 is met by item type 26, which
// supplies just 0x4. The masks 0xB9 and 0x46 have badges of their own, 4 and 5; in the other mixed
// mask, 0x0A, the badge of 0x2 wins.
TEST(GmCtlSkRulesTest, WeaponBadgeAndItsUnmetTestByTheEquippedItem) {
  struct Case {
    const char* what;
    uint32_t bits, itemType;
    bool flag4;
    uint32_t badge;
    bool unmet;
  };
  const Case cases[] = {
      {"axe held", 0x1, 2, false, 9, false},
      {"axe needed, bow held", 0x1, 5, false, 0, true},
      {"bow needed, nothing held", 0x2, 0, false, 1, true},
      {"0x8 by type 32", 0x8, 32, false, 9, false},
      {"0x10 by type 15", 0x10, 15, false, 9, false},
      {"0x20 needed, 0x40 held", 0x20, 36, false, 6, true},
      {"0x40 needed, 0x20 held", 0x40, 35, false, 7, true},
      {"0x80 needed, 0x4 held", 0x80, 22, false, 8, true},
      {"0x4 by types 22 and 26", 0x46, 26, false, 9, false},
      {"all of 0xB9", 0xB9, 0, false, 4, true},
      {"all of 0x46", 0x46, 2, false, 5, true},
      {"0x2 before 0x8", 0x0A, 0, false, 1, true},
      {"mission flag 4: shown, never unmet", 0x1, 5, true, 0, false},
  };
  for (const Case& c : cases) {
    GmSkIconSkill s{13, 0, 1, c.bits, 0, 0};
    GmSkBadgeFacts f = GmSkRulesFacts(&s);
    f.equippedType = c.itemType, f.missionFlag4 = c.flag4;
    EXPECT_EQ(GmSkEvalBadges(f), (GmSkBadges{6, 6, c.badge, c.unmet})) << c.what;
  }
  // Type 22 appears in the table only where the requirement is unmet, so its bit is checked
  // directly here.
  for (uint32_t type : {22u, 26u}) EXPECT_EQ(GmSkWeaponBitOfItemType(type), 0x4u);
}

// One skill with both a weapon and a target requirement goes through three states. Not live, the
// target badge stays but the weapon badge and the unmet flag are gone; live, both come back;
// without an owner only the kind badge is left.
TEST(GmCtlSkRulesTest, WithoutLiveBadgesOnlyTheKindAndTargetShowAndNothingIsUnmet) {
  GmSkIconSkill s{4, 0, 1, 0x1, 0x2, 0};
  GmSkBadgeFacts f = GmSkRulesFacts(&s);
  f.live = false;
  f.equippedType = 5;
  EXPECT_EQ(GmSkEvalBadges(f), (GmSkBadges{4, 1, 9, false}));
  f.live = true;
  EXPECT_EQ(GmSkEvalBadges(f), (GmSkBadges{4, 1, 0, true}));
  // Without an owner there is no weapon requirement and no target condition.
  f.ownerSet = false, f.ownerIsPlayer = false;
  EXPECT_EQ(GmSkEvalBadges(f), (GmSkBadges{4, 6, 9, false}));
}

// The cases sit on the ends of each run and just past them. Keys 49 to 57 and 96 to 104 share
// cells 0 to 8, keys 48 and 95 share cell 9, and 32 to 43 run on from 10 to 21, which is the key
// less 22. A key without a label gives -1.
TEST(GmCtlSkRulesTest, KeyIndexesMapToLabelCells) {
  struct Case {
    uint32_t key;
    int32_t cell;
  };
  const Case cases[] = {{49, 0}, {57, 8}, {96, 0}, {104, 8}, {48, 9}, {95, 9}, {32, 10},
                        {33, 11}, {43, 21}, {44, -1}, {58, -1}, {0, -1}, {117, -1}};
  for (const Case& c : cases) EXPECT_EQ(GmSkKeyCell(c.key), c.cell) << c.key;
}

// The times left at which the fill toggles, ticking `step` seconds at a time.
std::vector<float> GmSkRulesToggles(float seconds, float step, bool* hiddenAtEnd) {
  GmSkBlink blink;
  GmSkBlinkStart(&blink, seconds);
  std::vector<float> at;
  bool hidden = blink.hidden;
  // Running until left reaches -step adds a tick after zero, so the state read at the end is that
  // of a timer that has run out.
  for (float left = seconds; left > -step; left -= step) {
    GmSkBlinkTick(&blink, step);
    // Changes at or after zero are not recorded, which keeps the final hiding of the fill out of
    // the measured intervals.
    if (blink.hidden != hidden && blink.timer > 0) at.push_back(blink.timer);
    hidden = blink.hidden;
  }
  *hiddenAtEnd = blink.hidden;
  return at;
}

// Each interval is the time left times 0.125, held between 0.0625 and a third of a second. At 4 s
// the product is 0.5, so the upper limit applies; below 0.5 s the lower one does. A charge of 2 s
// is already inside the last four seconds and blinks from the start.
TEST(GmCtlSkRulesTest, TheChargeBlinksFasterAsItsTimerRunsOut) {
  bool hidden = false;
  // A power of two, so repeated subtraction from 2 or 10 stays exact and a tolerance of two ticks
  // is enough.
  const float step = 1.0f / 1024;
  std::vector<float> at = GmSkRulesToggles(2.0f, step, &hidden);
  ASSERT_GE(at.size(), 10u);
  EXPECT_NEAR(at[0], 2.0f, 2 * step);             // at once
  EXPECT_NEAR(at[0] - at[1], 0.25f, 2 * step);    // 2 s x 0.125
  EXPECT_NEAR(at[at.size() - 2] - at.back(), 0.0625f, 2 * step);  // the shortest step
  for (size_t i = 2; i < at.size(); ++i) EXPECT_LE(at[i - 1] - at[i], at[i - 2] - at[i - 1] + 2 * step);
  EXPECT_TRUE(hidden);

  at = GmSkRulesToggles(10.0f, step, &hidden);
  ASSERT_FALSE(at.empty());
  EXPECT_NEAR(at[0], 4.0f, 2 * step);            // four seconds before the end
  EXPECT_NEAR(at[0] - at[1], 0.33333334f, 2 * step);  // the longest step
  EXPECT_TRUE(hidden);
}

// The count-down starts at the remaining share of the full 10000 and falls by 10000 / duration: 5
// of 10 gives 5000 at -1000, reaching zero after 5. More than the duration is capped at 10000. An
// infinite remainder stays full with rate 0, and a zero duration gives 0 and 0 instead of a
// division.
TEST(GmCtlSkRulesTest, ClockAndCountdownStartValues) {
  EXPECT_EQ(GmSkClockElapsed(10, 10), 0);   // remaining = duration: empty
  EXPECT_EQ(GmSkClockElapsed(12, 10), 0);   // more than the duration: from 0
  EXPECT_EQ(GmSkClockElapsed(4, 10), 6);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float remaining, duration;
    uint32_t value;
    float rate;
  };
  const Case cases[] = {{inf, 10, 10000, 0}, {5, 0, 0, 0}, {5, 10, 5000, -1000}, {20, 10, 10000, -1000}};
  for (const Case& c : cases) {
    const GmSkCountdown got = GmSkCountdownOf(c.remaining, c.duration, 10000);
    EXPECT_EQ(got.value, c.value) << c.remaining << " of " << c.duration;
    EXPECT_FLOAT_EQ(got.rate, c.rate) << c.remaining << " of " << c.duration;
  }
}

TEST(GmCtlSkRulesTest, FadeEnvelopeRisesHoldsAndFalls) {
  const float phases[] = {0, 0.05f, 0.1f, 0.5f, 0.9f, 0.95f, 1};
  const float opacities[] = {0, 0.5f, 1, 1, 1, 0.5f, 0};
  for (size_t i = 0; i < std::size(phases); ++i)
    EXPECT_NEAR(GmCtlFadeEnvelope(phases[i]), opacities[i], 1e-5f) << phases[i];
}

}  // namespace
