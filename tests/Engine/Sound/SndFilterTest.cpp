#include "Engine/Sound/SndFilterApi.h"
#include "support/TestAssert.h"
#include "support/fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 1,000 samples per second: a window is one sample, closed by the next.
constexpr SndWaveFormat kFormat = {1, 1, 1000, 2000, 2, 16, 0};

struct Filter {
  SndLevelFilter* f = static_cast<SndLevelFilter*>(SndFilterCreate());
  explicit Filter(uint32_t ring = 1000) { f->Init(&kFormat, ring); }
  ~Filter() { SndFilterRelease(f); }
  void Feed(int16_t value, uint32_t count) {
    std::vector<int16_t> s(count, value);
    f->Process(s.data(), count * 2);
  }
};

TEST(SndLevelFilter, LoudSoundRaisesTheRateByBoundedStepsAndClamps) {
  Filter flt;
  std::vector<int16_t> square(400);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i & 1) ? 32767 : -32768;
  flt.f->Process(square.data(), uint32_t(square.size() * 2));
  uint32_t windows = flt.f->writeIndex;
  ASSERT_EQ(windows, 399u);
  float prevLevel = 0, prevRate = 0;
  bool clamped = false;
  for (uint32_t i = 0; i < windows; ++i) {
    float level = flt.f->ring[i];
    float rate = level - prevLevel;
    if (clamped) {
      EXPECT_FLOAT_EQ(level, 0.4f) << i;
    } else if (level == 0.4f) {
      clamped = true;
    } else {
      EXPECT_NEAR(rate - prevRate, 9.0e-05f, 1e-7f) << i;  // every step is the largest rise
    }
    prevLevel = level;
    prevRate = rate;
  }
  EXPECT_TRUE(clamped);
  EXPECT_EQ(flt.f->rate, 0.0f);

  // Silence: the rate falls by at most 4e-05 per window; level and rate stop at 0.
  flt.Feed(0, 600);
  prevLevel = 0.4f;
  prevRate = 0;
  bool zero = false;
  for (uint32_t n = 0; n < 600; ++n) {
    uint32_t i = (windows + n) % 1000;
    float level = flt.f->ring[i];
    if (zero) {
      EXPECT_EQ(level, 0.0f) << n;
      continue;
    }
    float rate = level - prevLevel;
    EXPECT_GE(rate - prevRate, -4.0e-05f - 1e-7f) << n;
    if (level == 0.0f) zero = true;
    prevLevel = level;
    prevRate = rate;
  }
  EXPECT_TRUE(zero);
  EXPECT_EQ(flt.f->level, 0.0f);
  EXPECT_EQ(flt.f->rate, 0.0f);
}

TEST(SndLevelFilter, WindowsAreOneMillisecondOfSamples) {
  SndWaveFormat stereo = {1, 2, 44100, 176400, 4, 16, 0};
  SndLevelFilter* f = static_cast<SndLevelFilter*>(SndFilterCreate());
  f->Init(&stereo, 100);
  EXPECT_EQ(f->windowLength, 44u);
  std::vector<int16_t> s(44 * 5 + 1, 20000);
  f->Process(s.data(), uint32_t(s.size() * 2 + 1));  // an odd last byte is no sample
  EXPECT_EQ(f->writeIndex, 5u);
  SndFilterRelease(f);
}

TEST(SndLevelFilter, Reads) {
  FakeClock clock;
  SndUpdate();  // the sound clock now reads the fake clock, far from 0
  Filter flt;
  EXPECT_EQ(flt.f->steps, SndGetNowMs());
  float v = -1;
  flt.f->Read(&v);  // no data yet: the current level
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(flt.f->readIndex, 200u);

  flt.Feed(32767, 301);  // 300 windows
  // The first read, with the clock's milliseconds as steps, goes to the write index.
  flt.f->Read(&v);
  EXPECT_EQ(v, flt.f->ring[200]);
  EXPECT_EQ(flt.f->readIndex, 300u);
  flt.f->Read(&v);
  EXPECT_EQ(v, 0.0f);  // caught up

  // Steps 0: the newest level without moving.
  SndFilterChainSetSteps(flt.f, 0);
  flt.f->Read(&v);
  EXPECT_EQ(v, flt.f->level);
  EXPECT_EQ(flt.f->readIndex, 300u);

  // Reads advance by the steps and stop at the write index.
  flt.Feed(32767, 10);
  SndFilterChainSetSteps(flt.f, 4);
  std::vector<uint32_t> at;
  for (int i = 0; i < 4; ++i) {
    flt.f->Read(&v);
    at.push_back(flt.f->readIndex);
  }
  EXPECT_EQ(at, (std::vector<uint32_t>{304, 308, 310, 310}));

  // Reset puts the read index back to 200.
  SndFilterChainReset(flt.f);
  EXPECT_EQ(flt.f->readIndex, 200u);
}

TEST(SndLevelFilter, ShortRingsAndWrapping) {
  Filter flt(50);
  EXPECT_LT(flt.f->readIndex, 50u);  // the start index falls within the ring
  flt.Feed(1000, 131);                // 130 windows wrap the ring twice
  EXPECT_EQ(flt.f->writeIndex, 130u % 50u);
}

TEST(SndFilter, ChainsPassEveryCallOnAndCountOnTheLastFilter) {
  SndFilter* a = SndFilterCreate();
  SndFilter* b = SndFilterCreate();
  a->next = b;
  a->Init(&kFormat, 10);
  b->Init(&kFormat, 10);
  std::vector<int16_t> s(5, 100);
  SndFilterChainProcess(a, s.data(), 10);
  SndFilterChainSetSteps(a, 7);
  for (SndFilter* f : {a, b}) {
    auto* lf = static_cast<SndLevelFilter*>(f);
    EXPECT_TRUE(lf->hasData);
    EXPECT_EQ(lf->writeIndex, 4u);
    EXPECT_EQ(lf->steps, 7u);
    lf->readIndex = 3;
  }
  SndFilterChainReset(a);
  EXPECT_EQ(static_cast<SndLevelFilter*>(a)->readIndex, 200u % 10u);
  EXPECT_EQ(static_cast<SndLevelFilter*>(b)->readIndex, 200u % 10u);

  a->refCount = 0;  // the count lives on the last filter
  SndFilterAddRef(a);
  EXPECT_EQ(b->refCount.load(), 2);
  SndFilterRelease(a);
  SndFilterRelease(a);  // destroys the chain (ASan would see a leak otherwise)
}

TEST(SndFilter, Misuse) {
  SndFilter* f = SndFilterCreate();
  EXPECT_XQ_ASSERT(SndFilterCreate(f), "source");
  EXPECT_XQ_ASSERT(f->Init(nullptr, 10), "format");
  f->refCount = 0;
  EXPECT_XQ_ASSERT(SndFilterRelease(f), "no reference");
  f->refCount = 1;
  SndFilterRelease(f);
}

}  // namespace
