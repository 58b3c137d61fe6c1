// Linear pools, and the earliest-deadline timer of the character records.
#include "Base/rtl/LogApi.h"
#include "Net/Proto/CharDataApi.h"
#include "ProtoFakes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CharPool Pool(float value, float max, float rate, uint32_t time) { return CharPool{value, max, rate, time}; }

}  // namespace

TEST(CharPool, ValueOverTime) {
  CharPool fresh;
  CharPoolInit(&fresh);
  EXPECT_EQ(fresh.value, 1.0f);
  EXPECT_EQ(fresh.max, 1.0f);
  EXPECT_EQ(fresh.rate, 0.0f);
  EXPECT_EQ(fresh.time, 0u);

  const struct {
    const char* name;
    CharPool pool;
    uint32_t t;
    float expected;
  } cases[] = {
      {"fills at its rate", Pool(10, 100, 2, 1000), 11000, 30},
      {"stops at the maximum", Pool(10, 100, 2, 1000), 100000, 100},
      {"a positive value drains to 0, not below", Pool(10, 100, -2, 1000), 100000, 0},
      {"a negative value never falls below itself", Pool(-5, 100, -1, 0), 100000, -5},
      {"a negative value still rises", Pool(-5, 100, 1, 0), 3000, -2},
      {"across the clock's wrap", Pool(10, 100, 2, 0xFFFFF060u), 0x00000FA0u, 10 + 2 * 8.0f},
      {"a time before the pool's counts as far ahead", Pool(10, 100, 1, 5000), 4000, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CharPool p = c.pool;
    EXPECT_FLOAT_EQ(CharPoolValueAt(&p, c.t), c.expected);
    EXPECT_EQ(p.time, c.pool.time);  // reading changes nothing
    CharPoolAdvance(&p, c.t);
    EXPECT_FLOAT_EQ(p.value, c.expected);
    EXPECT_EQ(p.time, c.t);
  }
}

TEST(CharPool, SettersAndTheirClamps) {
  CharPool p = Pool(10, 100, 0, 0);
  EXPECT_FLOAT_EQ(CharPoolApplyDelta(&p, 50, 10, -30, true), 0);  // a positive base stops at 0
  EXPECT_EQ(p.time, 50u);
  EXPECT_FLOAT_EQ(CharPoolApplyDelta(&p, 60, 10, -30, false), -20);
  EXPECT_FLOAT_EQ(CharPoolApplyDelta(&p, 70, -10, -30, true), -10);  // a negative base stops at itself
  EXPECT_FLOAT_EQ(CharPoolApplyDelta(&p, 80, 90, 30, true), 100);

  CharPoolSetValue(&p, 90, 250);
  EXPECT_FLOAT_EQ(p.value, 100);
  EXPECT_EQ(p.time, 90u);
  CharPoolSetFraction(&p, 100, 0.25f);
  EXPECT_FLOAT_EQ(p.value, 25);
  EXPECT_EQ(p.time, 100u);
  // The server's fraction above 1 fills the pool and no more.
  CharPoolSetFraction(&p, 110, 1.5f);
  EXPECT_FLOAT_EQ(p.value, 100);

  EXPECT_EQ(CharPoolSetRate(&p, 120, 0), 0);
  EXPECT_EQ(p.time, 110u);
  p = Pool(10, 100, 2, 1000);
  EXPECT_EQ(CharPoolSetRate(&p, 6000, -1), 1);  // the change so far is kept
  EXPECT_FLOAT_EQ(p.value, 20);
  EXPECT_EQ(p.time, 6000u);
  EXPECT_FLOAT_EQ(CharPoolValueAt(&p, 11000), 15);
}

TEST(CharPool, SetMax) {
  const struct {
    const char* name;
    float value, oldMax;
    uint32_t newMax;
    bool carry;
    int changed;
    float value2;
  } cases[] = {
      {"a rise carries the value", 80, 100, 150, true, 1, 130},
      {"a rise never passes the new maximum", 100, 100, 150, true, 1, 150},
      {"a fall carries the value", 80, 100, 60, true, 1, 40},
      {"a fall has no low clamp", 10, 100, 60, true, 1, -30},
      {"without carry the value stays", 120, 200, 100, false, 1, 120},
      {"the same maximum changes nothing", 80, 100, 100, true, 0, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CharPool p = Pool(c.value, c.oldMax, 0, 0);
    EXPECT_EQ(CharPoolSetMax(&p, 10, c.newMax, c.carry), c.changed);
    EXPECT_FLOAT_EQ(p.value, c.value2);
    EXPECT_FLOAT_EQ(p.max, c.changed ? (float)c.newMax : c.oldMax);
    EXPECT_EQ(p.time, c.changed ? 10u : 0u);
  }

  // A value left above a lowered maximum reads as the maximum, and the
  // advance before a carried rise clamps it first.
  CharPool p = Pool(120, 200, 0, 0);
  CharPoolSetMax(&p, 0, 100, false);
  EXPECT_FLOAT_EQ(CharPoolValueAt(&p, 0), 100);
  EXPECT_EQ(CharPoolSetMax(&p, 0, 150, true), 1);
  EXPECT_FLOAT_EQ(p.value, 150);

  // A maximum of 0 from the server is logged and leaves the pool alone.
  LogCapture* capture = LogCaptureBegin(0);
  CharPool before = Pool(50, 100, 1, 7);
  CharPool q = before;
  EXPECT_EQ(CharPoolSetMax(&q, 500, 0, true), 0);
  EXPECT_EQ(0, memcmp(&q, &before, sizeof q));
  int level = 0;
  const wchar* text = LogCaptureNext(capture, &level);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::u16string(text).find(u"maximum 0"), std::u16string::npos);
  LogCaptureEnd(capture);
}

TEST(CharTimer, SetEarliest) {
  FakeAgTimerQueue queue(0xFFFFFF00u);
  struct Link : AgTimerLink {
    void OnDue() override {}
  } link;

  // Times around the wrap: 0xFFFFFF80 is earlier than 0x10 and 0x20.
  const uint32_t times[] = {0x20, 0xFFFFFF80u, 0x10, 0xFFFFFF00u};
  CharTimerSetEarliest(&link, 0b0111, 4, times);
  EXPECT_TRUE(queue.Holds(&link));
  EXPECT_EQ(link.due, 0xFFFFFF80u);
  CharTimerSetEarliest(&link, 0b0101, 4, times);
  EXPECT_EQ(link.due, 0x10u);
  // Entries at or past the count are not looked at.
  CharTimerSetEarliest(&link, 0b1001, 3, times);
  EXPECT_EQ(link.due, 0x20u);
  EXPECT_EQ(queue.links.size(), 1u);

  CharTimerSetEarliest(&link, 0, 4, times);
  EXPECT_FALSE(queue.Holds(&link));
  EXPECT_EQ(link.queue, nullptr);
  // Out of no queue: nothing happens.
  CharTimerSetEarliest(&link, 0, 4, times);
  EXPECT_EQ(link.queue, nullptr);
  EXPECT_TRUE(queue.links.empty());
}
