// The turning book's model on its own: hot zones, drags and their release
// rules, animated turns and jumps with their sounds, and the spring.
#include "Game/Windows/Book/BkBookApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint32_t g_bkNow = 0;
std::vector<uint32_t> g_bkSounds;
uint32_t BkTestClock() { return g_bkNow; }
void BkTestSound(uint32_t n) { g_bkSounds.push_back(n); }

BkBook MakeBook(int32_t count, int32_t spread) {
  BkBook b;
  b.clock = BkTestClock;
  b.sound = BkTestSound;
  b.count = count;
  BkBookGoTo(&b, spread, true);
  g_bkNow = 0;
  g_bkSounds.clear();
  return b;
}

// Runs 1/60 s ticks until the turn has settled; the number of ticks.
int Settle(BkBook* b, int limit = 600) {
  int ticks = 0;
  while ((b->leaf != b->leafTarget || b->target != b->current) && ticks < limit) BkBookUpdate(b, 1.0f / 60), ++ticks;
  return ticks;
}

TEST(BkBookTest, HotZonesTakeTheLowEdgeAndNotTheHighOne) {
  struct Case {
    Vec2 p;
    uint32_t zone;
  };
  const Case cases[] = {{{63.9f, 10}, 0}, {{64, 10}, 4},   {{256, 10}, 5},   {{512, 10}, 6}, {{500, 10}, 1},
                        {{10, 400}, 2},   {{500, 449}, 3}, {{500, 450}, 6},  {{255.9f, 200}, 4}, {{-1, 10}, 6}};
  for (const Case& c : cases) EXPECT_EQ(BkBookHitZone(c.p), c.zone) << c.p.x << ", " << c.p.y;
}

TEST(BkBookTest, AReleaseTurnsOrFallsBackByItsLineAndTime) {
  struct Case {
    const char* what;
    int32_t spread;
    Vec2 grab, release;
    uint32_t ms;
    int32_t target;
    float leafTarget;
    std::vector<uint32_t> sounds;
  };
  const Case cases[] = {
      {"a click on a forward corner", 1, {500, 10}, {500, 10}, 200, 2, 0, {1}},
      {"a click on a backward corner", 1, {10, 440}, {10, 440}, 200, 0, 512, {1}},
      {"forward half released at 340", 1, {400, 200}, {340, 200}, 200, 1, 512, {0}},
      {"forward half released at 320", 1, {400, 200}, {320, 200}, 200, 2, 0, {1}},
      {"backward grab released at 180", 1, {100, 200}, {180, 200}, 200, 0, 512, {1}},
      {"backward grab released at 179", 1, {100, 200}, {179, 200}, 200, 1, 0, {0}},
      {"a slow turn", 1, {400, 200}, {100, 200}, 1001, 2, 0, {0}},
      {"a turn within a second", 1, {400, 200}, {100, 200}, 1000, 2, 0, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BkBook b = MakeBook(4, c.spread);
    BkBookGrab(&b, c.grab);
    ASSERT_NE(b.grabZone, BK_ZONE_NONE);
    BkBookDrag(&b, c.release);
    g_bkNow = c.ms;
    BkBookRelease(&b, c.release);
    EXPECT_EQ(b.target, c.target);
    EXPECT_EQ(b.leafTarget, c.leafTarget);
    EXPECT_EQ(g_bkSounds, c.sounds);
    EXPECT_EQ(b.grabZone, BK_ZONE_NONE);
  }
}

TEST(BkBookTest, AGrabPastEitherEndOrDuringATurnDoesNothing) {
  BkBook last = MakeBook(3, 2);
  BkBookGrab(&last, {500, 200});
  EXPECT_EQ(last.grabZone, BK_ZONE_NONE) << "forward from the last spread";
  BkBook first = MakeBook(3, 0);
  BkBookGrab(&first, {10, 200});
  EXPECT_EQ(first.grabZone, BK_ZONE_NONE) << "backward from the contents";
  BkBookTurnTo(&first, 2);
  BkBookGrab(&first, {10, 200});
  EXPECT_EQ(first.grabZone, BK_ZONE_NONE) << "while a turn runs";
}

TEST(BkBookTest, TurnsJumpToThreeAheadAndChainTheRest) {
  struct Case {
    int32_t from, to;
    int32_t currentAtOnce;
    std::vector<uint32_t> sounds;  // after the turn has settled
  };
  const Case cases[] = {
      {0, 10, 7, {2}},       // ten ahead: seven at once, three animated, one jump sound
      {0, 3, 0, {2}},        // exactly three: animated, the jump sound once
      {0, 2, 0, {1, 1}},     // two: the turn sound at the start and the chained turn
      {5, 4, 5, {1}},        // one back
      {12, 1, 4, {2}},       // eleven back: four at once
      {3, 3, 3, {1}},        // to the open spread: nothing moves, the turn sound plays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    BkBook b = MakeBook(13, c.from);
    BkBookTurnTo(&b, c.to);
    EXPECT_EQ(b.current, c.currentAtOnce);
    EXPECT_LT(Settle(&b), 600);
    EXPECT_EQ(b.current, c.to);
    EXPECT_EQ(b.revealed, -1);
    EXPECT_EQ(g_bkSounds, c.sounds);
  }
}

TEST(BkBookTest, TheSpringReachesItsTargetWithoutPassingIt) {
  BkBook b = MakeBook(3, 0);
  b.leaf = 512, b.leafTarget = 0, b.smoothing = 0.1f;
  BkBookUpdate(&b, 0);
  EXPECT_EQ(b.leaf, 512.0f) << "a tick of no time";
  int ticks = 0;
  float last = b.leaf;
  while (b.leaf != 0 && ticks < 120) {
    BkBookUpdate(&b, 1.0f / 60);
    EXPECT_GE(b.leaf, 0.0f);
    EXPECT_LE(b.leaf, last);
    last = b.leaf;
    ++ticks;
  }
  EXPECT_EQ(b.leaf, 0.0f) << "snapped within a unit";
  EXPECT_LT(ticks, 120);
}

TEST(BkBookTest, ASpreadPastTheLastIsAFaultOfTheProgram) {
  BkBook b = MakeBook(3, 0);
  EXPECT_XQ_ASSERT(BkBookGoTo(&b, 3, true), "past the book's last");
}

}  // namespace
