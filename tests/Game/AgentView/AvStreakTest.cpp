// Weapon streaks: sampling at the rate and up to the limit, fading and
// finishing, the segments' bytes as the back end receives them, free-segment
// reuse, and creation refusals.
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Game/AgentView/AvStreakInternal.h"
#include "support/agentview/AvTestView.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The Part's figures: 20 samples at most, alpha 255 faded in 0.5 s (510 a second).
constexpr ConstStreakRec kAvStreakPartRecord = {20, 0.5f, 0, 0xFF000000u};

class AvStreakTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    AvKitPutModels(&mem);
    for (ConstStreakRec& r : records) r = kAvStreakPartRecord;
    AvStreakTestSetRecords(records);
  }
  void TearDown() override {
    AvStreakShutdown();
    AvStreakTestSetRecords(nullptr);
    for (HModel m : models_) HandleClose(m);
    ModelFixture::TearDown();
  }

  // A model of archive file `file` at `at`, playing sequence 1 to its end, posed once.
  HModel Model(uint32_t file, const Vec3& at = {0, 0, 0}) {
    HModel m = AvKitModel(file, at);
    EXPECT_TRUE(ModelIsLoaded(m));
    ModelPlaySequence(m, 1, MODEL_PLAY_NO_FADE | MODEL_PLAY_CLAMP);
    models_.push_back(m);
    Pose(m, 0);
    return m;
  }
  // Advances and places the model as its view's collection does.
  void Pose(HModel m, float dt) {
    drawn.SetCount(0);
    ModelUpdateForDraw(m, &drawn, dt, 0);
  }
  // One frame: the model posed, then every streak updated. Whether streak models were collected.
  bool Frame(HModel m, float dt) {
    Pose(m, dt);
    drawn.SetCount(0);
    return AvStreakCollect(dt, &drawn);
  }
  static uint32_t Live() {
    uint32_t n = 0;
    for (AvStreakNode* node : AvStreakList()) n += node->streak != nullptr;
    return n;
  }
  // The streak's vertices as the geometry set holds them.
  static std::vector<AvStreakVertex> Held(const CAvStreak* s) {
    auto* d = dynamic_cast<CIGrDynaset*>(GrGeometryFromHandle(s->geometry));
    std::vector<AvStreakVertex> out(d->vertexCount);
    std::memcpy(out.data(), d->vertexBytes.Data(), out.size() * sizeof(AvStreakVertex));
    return out;
  }

  ConstStreakRec records[AV_STREAK_KINDS];
  ModelDrawList drawn{16};

 private:
  std::vector<HModel> models_;
};

uint8_t AvStreakTestAlpha(const AvStreakVertex& v) { return v.colour[AV_STREAK_ALPHA_BYTE]; }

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
        EXPECT_EQ(AvStreakTestAlpha(seg[2]), 0) << "segment " << k << " at frame " << f;
        EXPECT_EQ(AvStreakTestAlpha(seg[5]), 0) << "segment " << k << " at frame " << f;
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

}  // namespace
