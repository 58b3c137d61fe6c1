// Weapon streaks at work: sampling at the rate and up to the limit, fading
// and finishing, the segments' bytes as the back end receives them, and
// free-segment reuse.
#include "Engine/Graphics/GrGeoInternal.h"
#include "support/agentview/AvStreakKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// 20 samples at most, alpha 255 faded in 0.5 s (510 a second).
class AvStreakTest : public AvStreakKit {
 protected:
  AvStreakTest() : AvStreakKit({20, 0.5f, 0, 0xFF000000u}) {}
};

void AvStreakExpectNear(const Vec3& got, const Vec3& want, const std::string& what) {
  const float tolerance = 1e-3f * (1 + std::max({std::fabs(want.x), std::fabs(want.y), std::fabs(want.z)}));
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// The curve through three samples at parameter d (0: the middle one, 1: the newest).
Vec3 AvStreakTestBlend(const Vec3& p0, const Vec3& p1, const Vec3& p2, float d) {
  const double w2 = 0.5 * d + 0.75 * d * d - 0.25 * d * d * d;
  const double w1 = 1 - 1.5 * d * d + 0.5 * d * d * d;
  const double w0 = 0.75 * d * d - 0.25 * d * d * d - 0.5 * d;
  return {float(w0 * p0.x + w1 * p1.x + w2 * p2.x), float(w0 * p0.y + w1 * p1.y + w2 * p2.y),
          float(w0 * p0.z + w1 * p1.z + w2 * p2.z)};
}

TEST_F(AvStreakTest, SamplesAtTheRateAndNeverPastTheLimit) {
  const HModel blade = Model(AV_KIT_BLADE_FILE);
  const HStreak h = AvStreakCreate(1, blade, 0.5f, 0);
  ASSERT_NE(h, nullptr);
  CAvStreak* s = AvStreakFromHandle(h);
  EXPECT_FLOAT_EQ(s->samplesPerSecond, 40);
  EXPECT_FLOAT_EQ(s->fadePerSecond, 510);
  EXPECT_EQ(s->alpha, 255);
  const uint32_t wanted[] = {4, 8, 12, 16, 20, 20, 20, 20};
  for (uint32_t f = 0; f < std::size(wanted); ++f) {
    ASSERT_TRUE(Frame(blade, 0.1f)) << "frame " << f;
    EXPECT_EQ(s->samples, wanted[f]) << "frame " << f;
    EXPECT_EQ(s->segmentCount, wanted[f] < 20 ? wanted[f] : 20u) << "frame " << f;
  }
  HandleClose(h);
}

TEST_F(AvStreakTest, EverySegmentClearsWithinHalfASecondAndThenTheStreakFinishes) {
  const HModel blade = Model(AV_KIT_BLADE_FILE);
  const HStreak h = AvStreakCreate(1, blade, 0.5f, 0);
  CAvStreak* s = AvStreakFromHandle(h);
  constexpr float kDt = 0.05f;
  // Per segment the frame it was last written in (its u changes with every write).
  std::vector<int> writtenAt;
  std::vector<float> lastU;
  int lastWrite = -1, finishedAt = -1;
  for (int f = 0; f < 40 && finishedAt < 0; ++f) {
    if (!Frame(blade, kDt)) {
      finishedAt = f;
      break;
    }
    const std::vector<AvStreakVertex> v = Held(s);
    const size_t segments = v.size() / AV_STREAK_SEGMENT_VERTICES;
    writtenAt.resize(segments, -1);
    lastU.resize(segments, -1);
    for (size_t k = 0; k < segments; ++k) {
      const AvStreakVertex* seg = &v[k * AV_STREAK_SEGMENT_VERTICES];
      if (seg[2].u != lastU[k]) {
        writtenAt[k] = lastWrite = f;
        lastU[k] = seg[2].u;
      }
      // Ten frames of 0.05 s after its writing a segment is clear.
      if (f - writtenAt[k] >= 10) {
        EXPECT_EQ(AvStreakKitAlpha(seg[2]), 0) << "segment " << k << " at frame " << f;
        EXPECT_EQ(AvStreakKitAlpha(seg[5]), 0) << "segment " << k << " at frame " << f;
      }
    }
  }
  EXPECT_EQ(s->samples, 20u);
  // Finished (with samples and no segment left) in the frame the last one cleared.
  EXPECT_GT(finishedAt, lastWrite);
  EXPECT_LE(finishedAt - lastWrite, 10);
  EXPECT_EQ(Live(), 0u);
  HandleClose(h);
}

TEST_F(AvStreakTest, BeforeItsFirstSampleAStreakIsNotFinished) {
  records[1] = {1, 0.5f, 0, 0xFF000000u};
  const HModel blade = Model(AV_KIT_BLADE_FILE);
  // One sample in 48 s: nothing is written before, and the streak stays.
  AvStreakCreate(1, blade, 48, AV_STREAK_FIRE_AND_FORGET);
  for (int f = 0; f < 9; ++f) EXPECT_TRUE(Frame(blade, 5)) << "frame " << f;
  const CAvStreak* s = AvStreakList().First()->streak;
  EXPECT_EQ(s->samples, 0u);
  EXPECT_EQ(s->segmentCount, 0u);
  EXPECT_TRUE(Frame(blade, 5));
  EXPECT_EQ(s->samples, 1u);
  EXPECT_EQ(s->segmentCount, 1u);
  // The segment fades in 0.5 s; then the streak is done.
  EXPECT_TRUE(Frame(blade, 0.25f));
  EXPECT_FALSE(Frame(blade, 0.25f));
  EXPECT_EQ(Live(), 0u);
}

TEST_F(AvStreakTest, SegmentBytesAsTheBackEndReadsThem) {
  // The same swing twice, the second far off: the blend's weights sum to 1,
  // so every vertex moves with the blade.
  for (const Vec3 at : {Vec3{0, 0, 0}, Vec3{3000, -2000, 500}}) {
    const std::string where = "at x " + std::to_string(at.x);
    const HModel blade = Model(AV_KIT_BLADE_FILE, at);
    const HStreak h = AvStreakCreate(1, blade, 0.5f, 0);
    CAvStreak* s = AvStreakFromHandle(h);
    // The samples: at creation and after each frame, the link's two points (A, B).
    std::vector<std::array<Vec3, 2>> samples = {{s->last[0], s->last[1]}};
    for (int f = 0; f < 2; ++f) {
      Frame(blade, 0.1f);
      Array<Vec3> link(2);
      ModelSetSlotData(blade, AV_STREAK_LINK, &link, nullptr);
      ASSERT_EQ(link.Count(), 2u);
      samples.push_back({link[0], link[1]});
      AvStreakExpectNear(s->last[0], link[0], where);
    }
    // The blade swung between the samples.
    EXPECT_GT(std::fabs(samples[1][1].x - samples[0][1].x) + std::fabs(samples[1][1].y - samples[0][1].y), 10);
    const std::vector<AvStreakVertex> v = Received(s, at);
    ASSERT_EQ(v.size(), 8 * AV_STREAK_SEGMENT_VERTICES) << where;
    // Alphas after the second frame: the first four segments faded by 51; the
    // next four start there and end at round(d (255 - start) + start).
    const uint8_t endAlpha[8] = {204, 204, 204, 204, 217, 236, 250, 255};
    Vec3 start[2] = {samples[0][0], samples[0][1]};
    uint8_t startAlpha = 204;
    Vec3 boxMin{INFINITY, INFINITY, INFINITY}, boxMax{-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t k = 0; k < 8; ++k) {
      const std::string seg = where + ", segment " + std::to_string(k);
      const AvStreakVertex* q = &v[k * AV_STREAK_SEGMENT_VERTICES];
      const uint32_t frame = k / 4;
      const float d = float(k % 4 + 1) / 4;
      // Frame 1 blends (s0, s0, s1), frame 2 (s0, s1, s2); d = 1 is the new sample itself.
      const auto& p0 = samples[0];
      const auto& p1 = samples[frame];
      const auto& p2 = samples[frame + 1];
      Vec3 end[2];
      for (int e = 0; e < 2; ++e) end[e] = d == 1 ? p2[e] : AvStreakTestBlend(p0[e], p1[e], p2[e], d);
      // 0 and 3 start on edge B, 1 on A; 2 and 4 end on A, 5 on B.
      AvStreakExpectNear(AvStreakKitAt(q[0]), start[1], seg + " vertex 0");
      AvStreakExpectNear(AvStreakKitAt(q[1]), start[0], seg + " vertex 1");
      AvStreakExpectNear(AvStreakKitAt(q[2]), end[0], seg + " vertex 2");
      AvStreakExpectNear(AvStreakKitAt(q[3]), start[1], seg + " vertex 3");
      AvStreakExpectNear(AvStreakKitAt(q[4]), end[0], seg + " vertex 4");
      AvStreakExpectNear(AvStreakKitAt(q[5]), end[1], seg + " vertex 5");
      if (d == 1) {
        EXPECT_EQ(AvStreakKitAt(q[2]).x, p2[0].x) << seg;
        EXPECT_EQ(AvStreakKitAt(q[5]).y, p2[1].y) << seg;
      }
      const bool onA[6] = {false, true, true, false, true, false};
      const bool atEnd[6] = {false, false, true, false, true, true};
      for (int i = 0; i < 6; ++i) {
        const std::string vertex = seg + " vertex " + std::to_string(i);
        EXPECT_EQ(q[i].v, onA[i] ? 1.0f : 0.0f) << vertex;
        EXPECT_FLOAT_EQ(q[i].u, 0.1f * float(k + atEnd[i])) << vertex;
        EXPECT_EQ(q[i].colour[0] | q[i].colour[1] | q[i].colour[2], 0) << vertex << ": only alpha is written";
        EXPECT_EQ(AvStreakKitAlpha(q[i]), atEnd[i] ? endAlpha[k] : (k < 4 ? 204 : startAlpha)) << vertex;
        const Vec3 p = AvStreakKitAt(q[i]);
        boxMin = {std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z)};
        boxMax = {std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z)};
      }
      start[0] = AvStreakKitAt(q[2]);
      start[1] = AvStreakKitAt(q[5]);
      startAlpha = endAlpha[k];
    }
    // The geometry set's bounds are the box of every vertex.
    AvStreakExpectNear(s->boxMin, boxMin, where + " box");
    AvStreakExpectNear(s->boxMax, boxMax, where + " box");
    const GrBound& bound = GrGeometryFromHandle(s->geometry)->bounds;
    AvStreakExpectNear(bound.centre, {(boxMin.x + boxMax.x) / 2, (boxMin.y + boxMax.y) / 2, (boxMin.z + boxMax.z) / 2},
                       where + " bounds");
    AvStreakExpectNear(bound.extents, {(boxMax.x - boxMin.x) / 2, (boxMax.y - boxMin.y) / 2, (boxMax.z - boxMin.z) / 2},
                       where + " bounds");
    HandleClose(h);
    AvStreakShutdown();
  }
}

TEST_F(AvStreakTest, ClearedSegmentsAreReusedBeforeTheSetGrows) {
  // Two samples a frame; each segment clears in its second frame after writing (1275 a second).
  records[2] = {20, 0.2f, 0, 0xFF000000u};
  const HModel blade = Model(AV_KIT_BLADE_FILE);
  const HStreak h = AvStreakCreate(2, blade, 1, 0);
  CAvStreak* s = AvStreakFromHandle(h);
  Frame(blade, 0.1f);
  Frame(blade, 0.1f);
  EXPECT_EQ(s->segmentCount, 4u);
  EXPECT_EQ(s->lastSegment, 3);
  // Segments 0 and 1 clear and take the next two samples, joined to segment 3.
  Frame(blade, 0.1f);
  EXPECT_EQ(s->segmentCount, 4u);
  EXPECT_EQ(s->lastSegment, 1);
  std::vector<AvStreakVertex> v = Received(s, {0, 0, 0});
  ASSERT_EQ(v.size(), 4 * AV_STREAK_SEGMENT_VERTICES);
  AvStreakExpectNear(AvStreakKitAt(v[1]), AvStreakKitAt(v[3 * 6 + 4]), "segment 0 starts where 3 ends (A)");
  AvStreakExpectNear(AvStreakKitAt(v[0]), AvStreakKitAt(v[3 * 6 + 5]), "segment 0 starts where 3 ends (B)");
  EXPECT_FLOAT_EQ(v[0].u, 0.4f);
  EXPECT_FLOAT_EQ(v[6 + 5].u, 0.6f);
  for (int f = 0; f < 7; ++f) Frame(blade, 0.1f);
  EXPECT_EQ(s->samples, 20u);
  EXPECT_EQ(s->segmentCount, 4u);
  // The last segment cleared: the index is none, and the streak is done.
  EXPECT_TRUE(Frame(blade, 0.1f));
  EXPECT_FALSE(Frame(blade, 0.1f));
  EXPECT_EQ(s->lastSegment, -1);
  EXPECT_EQ(Live(), 0u);
  HandleClose(h);
}

}  // namespace
