// Weapon streaks made: the model, material and texture, the game constants'
// records, refusals, clamped durations, who keeps the object, and a model
// that loses its streak link mid-swing.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "support/agentview/AvStreakKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// 20 samples at most, alpha 255 faded in 0.5 s.
class AvStreakCreateTest : public AvStreakKit {
 protected:
  AvStreakCreateTest() : AvStreakKit({20, 0.5f, 0, 0xFF000000u}) {}
};

TEST_F(AvStreakCreateTest, ModelMaterialAndTextureOfAStreak) {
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

TEST_F(AvStreakCreateTest, TheGameConstantsRecordsMakeStreaks) {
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

TEST_F(AvStreakCreateTest, CreationRefusals) {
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

TEST_F(AvStreakCreateTest, DurationsOfAMinuteOrMoreAreTaken59Point9) {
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

TEST_F(AvStreakCreateTest, HandlesAndTheListKeepTheObject) {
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
  const float total = s->total;
  Frame(blade, 0.1f);
  EXPECT_EQ(s->total, total);
  HandleClose(h);
}

TEST_F(AvStreakCreateTest, AModelRebuiltWithoutItsLinkEndsTheStreak) {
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
