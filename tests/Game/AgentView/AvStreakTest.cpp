// Weapon streaks: sampling at the rate and up to the limit, fading and
// finishing, the segments' bytes as the back end receives them, free-segment
// reuse, and creation refusals.
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Game/AgentView/AvStreakInternal.h"
#include "support/agentview/AvTestView.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    for (HModel m : kept) HandleClose(m);
    ModelFixture::TearDown();
  }

  // A model of archive file `file` at `at`, playing sequence 1 to its end, posed once.
  HModel Model(uint32_t file, const Vec3& at = {0, 0, 0}) {
    HModel m = AvKitModel(file, at);
    EXPECT_TRUE(ModelIsLoaded(m));
    ModelPlaySequence(m, 1, MODEL_PLAY_NO_FADE | MODEL_PLAY_CLAMP);
    kept.push_back(m);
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

  // The streak's model drawn through the capture back end (looking down at
  // `at`): its vertices as the back end received them.
  std::vector<AvStreakVertex> Received(const CAvStreak* s, const Vec3& at) {
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 5000, 1.0f);
    GrTransLookAt(GR_STACK_VIEW, {at.x, at.y, at.z - 400}, at, {0, 1, 0});
    GrModelSetCamera(s->model);
    capture->keepPulledGeometry = true;
    capture->pulledGeometry.clear();
    GrDeviceBeginScene(device_);
    GrDeviceRenderModels(device_, 1, &s->model, 0);
    GrDeviceEndScene(device_);
    GrDevicePresent(device_);
    const auto it = capture->pulledGeometry.find(GrGeometryFromHandle(s->geometry)->id);
    if (it == capture->pulledGeometry.end()) {
      ADD_FAILURE() << "the back end did not read the streak's vertices";
      return {};
    }
    std::vector<AvStreakVertex> out(it->second.vertexCount);
    EXPECT_GE(it->second.bytes.size(), out.size() * sizeof(AvStreakVertex));
    std::memcpy(out.data(), it->second.bytes.data(), out.size() * sizeof(AvStreakVertex));
    return out;
  }

  ConstStreakRec records[AV_STREAK_KINDS];
  ModelDrawList drawn{16};
  std::vector<HModel> kept;  // closed at the end
};

uint8_t AvStreakTestAlpha(const AvStreakVertex& v) { return v.colour[AV_STREAK_ALPHA_BYTE]; }

Vec3 AvStreakTestAt(const AvStreakVertex& v) { return {v.x, v.y, v.z}; }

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
      AvStreakExpectNear(AvStreakTestAt(q[0]), start[1], seg + " vertex 0");
      AvStreakExpectNear(AvStreakTestAt(q[1]), start[0], seg + " vertex 1");
      AvStreakExpectNear(AvStreakTestAt(q[2]), end[0], seg + " vertex 2");
      AvStreakExpectNear(AvStreakTestAt(q[3]), start[1], seg + " vertex 3");
      AvStreakExpectNear(AvStreakTestAt(q[4]), end[0], seg + " vertex 4");
      AvStreakExpectNear(AvStreakTestAt(q[5]), end[1], seg + " vertex 5");
      if (d == 1) {
        EXPECT_EQ(AvStreakTestAt(q[2]).x, p2[0].x) << seg;
        EXPECT_EQ(AvStreakTestAt(q[5]).y, p2[1].y) << seg;
      }
      const bool onA[6] = {false, true, true, false, true, false};
      const bool atEnd[6] = {false, false, true, false, true, true};
      for (int i = 0; i < 6; ++i) {
        const std::string vertex = seg + " vertex " + std::to_string(i);
        EXPECT_EQ(q[i].v, onA[i] ? 1.0f : 0.0f) << vertex;
        EXPECT_FLOAT_EQ(q[i].u, 0.1f * float(k + atEnd[i])) << vertex;
        EXPECT_EQ(q[i].colour[0] | q[i].colour[1] | q[i].colour[2], 0) << vertex << ": only alpha is written";
        EXPECT_EQ(AvStreakTestAlpha(q[i]), atEnd[i] ? endAlpha[k] : (k < 4 ? 204 : startAlpha)) << vertex;
        const Vec3 p = AvStreakTestAt(q[i]);
        boxMin = {std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z)};
        boxMax = {std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z)};
      }
      start[0] = AvStreakTestAt(q[2]);
      start[1] = AvStreakTestAt(q[5]);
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
  AvStreakExpectNear(AvStreakTestAt(v[1]), AvStreakTestAt(v[3 * 6 + 4]), "segment 0 starts where 3 ends (A)");
  AvStreakExpectNear(AvStreakTestAt(v[0]), AvStreakTestAt(v[3 * 6 + 5]), "segment 0 starts where 3 ends (B)");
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

TEST_F(AvStreakTest, ModelMaterialAndTextureOfAStreak) {
  // Colour bytes hue 20, saturation -30, value 10 and alpha 200; no texture file.
  records[3] = {20, 0.5f, 0, 0xC80AE214u};
  const HModel blade = Model(AV_KIT_BLADE_FILE);
  const HStreak h = AvStreakCreate(3, blade, 0.5f, 0);
  const CAvStreak* s = AvStreakFromHandle(h);
  EXPECT_EQ(s->alpha, 200);
  EXPECT_FLOAT_EQ(s->fadePerSecond, 400);
  const CIGrModel* model = GrModelFromHandle(s->model);
  ASSERT_EQ(model->partCount, 1u);
  EXPECT_EQ(model->layer, 2u);
  EXPECT_EQ(model->parts[0].dynamic, GrGeometryFromHandle(s->geometry));
  EXPECT_EQ(dynamic_cast<CIGrDynaset*>(GrGeometryFromHandle(s->geometry))->vertexSize, sizeof(AvStreakVertex));
  const CIGrMaterial* material = model->parts[0].material;
  EXPECT_EQ(material->creatorFlags, 194u);
  ASSERT_EQ(material->state->codes.Count(), 1u);
  EXPECT_EQ(material->state->codes[0], 7u);
  EXPECT_EQ(material->state->stageFlags[0], 66u);
  // The solid (192, 64, 64) adjusted by the record's three bytes, as the game constants turn them.
  const HGrTexture want = GrBuildSolidTextureEx(0xFFC04040, 64);
  float adjust[3];
  ConstColorBytesToAdjust(20, uint8_t(-30), 10, adjust);
  GrTextureAdjustColor(want, 0, 1, adjust[0], adjust[1], adjust[2]);
  const HGrMaterial wantMaterial = GrMaterialCreate(1, &want, &AV_STREAK_COMBINE_CODE, &AV_STREAK_STAGE_FLAGS,
                                                    nullptr, nullptr, 0, 0);
  const HGrModel wantModel = GrBuildQuadModel(0, 0, 1, 1, 1, 0, wantMaterial);
  uint32_t w = 0, hgt = 0, ww = 0, wh = 0;
  const std::vector<uint32_t> got = ModelTexels(s->model, &w, &hgt);
  EXPECT_EQ(got, ModelTexels(wantModel, &ww, &wh));
  EXPECT_EQ(w, 4u);
  EXPECT_NE(got.at(0) & 0xFFFFFF, 0xC04040u) << "the colour bytes change the texture";
  HandleClose(wantModel);
  HandleClose(wantMaterial);
  HandleClose(want);
  HandleClose(h);
}

TEST_F(AvStreakTest, TheGameConstantsRecordsMakeStreaks) {
  AvStreakTestSetRecords(nullptr);
  const HModel blade = Model(AV_KIT_BLADE_FILE);
  EXPECT_EQ(AvStreakCreate(0, blade, 1, 0), nullptr) << "kind 0 has no samples";
  for (uint32_t kind = 1; kind < AV_STREAK_KINDS; ++kind) {
    const ConstStreakRec* rec = ConstGetStreak(kind);
    const HStreak h = AvStreakCreate(kind, blade, 0.5f, 0);
    ASSERT_NE(h, nullptr) << "kind " << kind;
    const CAvStreak* s = AvStreakFromHandle(h);
    EXPECT_EQ(s->record, rec);
    EXPECT_EQ(s->alpha, rec->colour >> 24) << "kind " << kind;
    EXPECT_FLOAT_EQ(s->samplesPerSecond, float(rec->count) / 0.5f) << "kind " << kind;
    EXPECT_FLOAT_EQ(s->fadePerSecond, float(s->alpha) / rec->width) << "kind " << kind;
    HandleClose(h);
  }
  EXPECT_EQ(Live(), AV_STREAK_KINDS - 1);
  for (int f = 0; f < 30; ++f) Frame(blade, 0.1f);
  EXPECT_EQ(Live(), 0u) << "every kind fades out";
}

TEST_F(AvStreakTest, CreationRefusals) {
  records[0] = {0, 0.5f, 0, 0};                       // no samples
  records[4] = {20, 0, 0, 0xFF000000u};               // no lifetime
  records[5] = {20, INFINITY, 0, 0xFF000000u};        // a lifetime that never ends
  records[6] = {100000, 0.5f, 0, 0xFF000000u};        // samples past any blade's need
  const HModel blade = Model(AV_KIT_BLADE_FILE);
  const HModel noLink = Model(AV_KIT_CHARACTER_FILE);
  const HModel gone = Model(AV_KIT_BLADE_GONE_FILE);  // posed: point B at +infinity
  const struct {
    const char* what;
    uint32_t kind;
    HModel model;
    float duration;
    const char* log;  // null: none
  } cases[] = {
      {"no model", 1, nullptr, 0.5f, nullptr},
      {"no streak link", 1, noLink, 0.5f, nullptr},
      {"point B gone", 1, gone, 0.5f, nullptr},
      {"duration 0", 1, blade, 0, nullptr},
      {"negative duration", 1, blade, -0.5f, nullptr},
      {"duration not a number", 1, blade, NAN, nullptr},
      {"kind above 11", 12, blade, 0.5f, "no streak kind 12"},
      {"record without samples", 0, blade, 0.5f, "streak kind 0 has 0 samples over 0.5 s"},
      {"record without lifetime", 4, blade, 0.5f, "streak kind 4 has 20 samples over 0 s"},
      {"endless lifetime", 5, blade, 0.5f, "streak kind 5 has 20 samples over inf s"},
      {"too many samples", 6, blade, 0.5f, "streak kind 6 has 100000 samples"},
  };
  for (const auto& c : cases) {
    TakeLog();
    EXPECT_EQ(AvStreakCreate(c.kind, c.model, c.duration, 0), nullptr) << c.what;
    EXPECT_EQ(AvStreakCreate(c.kind, c.model, c.duration, AV_STREAK_FIRE_AND_FORGET), nullptr) << c.what;
    EXPECT_EQ(Live(), 0u) << c.what;
    const std::vector<std::string> log = TakeLog();
    if (!c.log) {
      EXPECT_TRUE(log.empty()) << c.what << ": " << (log.empty() ? "" : log[0]);
      continue;
    }
    // The second call's line is the same text from the same place: dropped.
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_NE(log[0].find(c.log), std::string::npos) << c.what << ": " << log[0];
  }
  // Not drawn yet, the blade's position stands in for both points: a streak is made.
  const HModel fresh = AvKitModel(AV_KIT_BLADE_GONE_FILE, {0, 0, 0});
  EXPECT_EQ(AvStreakCreate(1, fresh, 0.5f, AV_STREAK_FIRE_AND_FORGET), nullptr);
  EXPECT_EQ(Live(), 1u);
  HandleClose(fresh);
}

TEST_F(AvStreakTest, DurationsOfAMinuteOrMoreAreTaken59Point9) {
  const HModel blade = Model(AV_KIT_BLADE_FILE);
  const struct {
    float duration, seconds;
  } cases[] = {{59.8f, 59.8f}, {60, 59.9f}, {3600, 59.9f}, {INFINITY, 59.9f}};
  for (const auto& c : cases) {
    const HStreak h = AvStreakCreate(1, blade, c.duration, 0);
    ASSERT_NE(h, nullptr) << c.duration;
    EXPECT_FLOAT_EQ(AvStreakFromHandle(h)->samplesPerSecond, 20 / c.seconds) << c.duration;
    HandleClose(h);
  }
}

TEST_F(AvStreakTest, HandlesAndTheListKeepTheObject) {
  const HModel blade = Model(AV_KIT_BLADE_FILE);
  // Fire and forget: no handle, the list's reference only.
  EXPECT_EQ(AvStreakCreate(1, blade, 0.5f, AV_STREAK_FIRE_AND_FORGET), nullptr);
  ASSERT_EQ(Live(), 1u);
  EXPECT_EQ(AvStreakList().First()->streak->RefCount(), 1);
  // A held handle keeps the finished streak (not its updates).
  const HStreak h = AvStreakCreate(1, blade, 0.5f, 0);
  CAvStreak* s = AvStreakFromHandle(h);
  EXPECT_EQ(s->RefCount(), 2);
  for (int f = 0; f < 12; ++f) Frame(blade, 0.1f);
  EXPECT_EQ(Live(), 0u);
  EXPECT_EQ(s->RefCount(), 1);
  EXPECT_EQ(s->samples, 20u);
  Frame(blade, 0.1f);
  EXPECT_EQ(s->total, AvStreakFromHandle(h)->total);
  HandleClose(h);
}

TEST_F(AvStreakTest, AModelRebuiltWithoutItsLinkEndsTheStreak) {
  // A composite with the streak link, built from its part.
  wchar base[FILE_NAME_CHARS];
  FileIdToName(AV_KIT_ARMED_BASE_FILE, base);
  const float at[3] = {0, 0, 0};
  const HModel blade = ModelCreateForComposite(base, at, 0, nullptr);
  kept.push_back(blade);
  const uint32_t part = AV_KIT_ARMED_PART_FILE;
  ModelRebuildFromFileIds(blade, 1, &part, nullptr);
  Pose(blade, 0);
  const HStreak h = AvStreakCreate(1, blade, 0.5f, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Frame(blade, 0.1f));
  // Mid-swing it is rebuilt from a part that is not there yet: until the
  // part comes the model has no geometry and gives no link points.
  const uint32_t missing = AV_KIT_BLADE_FILE + 0x100;
  ModelRebuildFromFileIds(blade, 1, &missing, nullptr);
  Array<Vec3> link(2);
  ModelSetSlotData(blade, AV_STREAK_LINK, &link, nullptr);
  EXPECT_EQ(link.Count(), 0u);
  EXPECT_FALSE(Frame(blade, 0.1f));
  EXPECT_EQ(Live(), 0u);
  EXPECT_EQ(AvStreakFromHandle(h)->samples, 4u);
  HandleClose(h);
}

}  // namespace
