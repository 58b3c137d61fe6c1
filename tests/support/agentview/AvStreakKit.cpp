/*
 * Runs weapon streaks frame by frame over real models. SetUp fills each kind's slot with the one
 * given record and installs the table, Model loads and starts a blade, and Frame poses it before
 * the streaks are collected. Held and Received then give the same vertices from two ends: the
 * geometry set and the capture back end.
 */
#include "support/agentview/AvStreakKit.h"

#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"

#include <cstring>

void AvStreakKit::SetUp() {
  ModelFixture::SetUp();
  AvKitPutModels(&mem);
  for (ConstStreakRec& r : records) r = record_;
  AvStreakTestSetRecords(records);
}

// The streaks go first, while their records and models still exist; the kept handles are closed
// before the base fixture ends.
void AvStreakKit::TearDown() {
  AvStreakShutdown();
  AvStreakTestSetRecords(nullptr);
  for (HModel m : kept) HandleClose(m);
  kept.clear();
  ModelFixture::TearDown();
}

HModel AvStreakKit::Model(uint32_t file, const Vec3& at) {
  HModel m = AvKitModel(file, at);
  EXPECT_TRUE(ModelIsLoaded(m));
  ModelPlaySequence(m, 1, MODEL_PLAY_NO_FADE | MODEL_PLAY_CLAMP);
  kept.push_back(m);
  Pose(m, 0);
  return m;
}

void AvStreakKit::Pose(HModel model, float dt) {
  drawn.SetCount(0);
  ModelUpdateForDraw(model, &drawn, dt, 0);
}

bool AvStreakKit::Frame(HModel model, float dt) {
  Pose(model, dt);
  // Emptied again after the pose, so that `drawn` holds just what the collection adds.
  drawn.SetCount(0);
  return AvStreakCollect(dt, &drawn);
}

uint32_t AvStreakKit::Live() {
  uint32_t n = 0;
  for (AvStreakNode* node : AvStreakList()) {
    EXPECT_NE(node->streak, nullptr);
    ++n;
  }
  return n;
}

std::vector<AvStreakVertex> AvStreakKit::Held(const CAvStreak* streak) {
  // The geometry has to be a dynaset, since the cast's result is used directly.
  auto* d = dynamic_cast<CIGrDynaset*>(GrGeometryFromHandle(streak->geometry));
  std::vector<AvStreakVertex> out(d->vertexCount);
  std::memcpy(static_cast<void*>(out.data()), d->vertexBytes.Data(), out.size() * sizeof(AvStreakVertex));
  return out;
}

std::vector<AvStreakVertex> AvStreakKit::Received(const CAvStreak* streak, const Vec3& at) {
  std::vector<AvStreakVertex> out =
      AvKitReceived<AvStreakVertex>(capture.get(), device_, streak->model, streak->geometry, at);
  if (out.empty()) ADD_FAILURE() << "the back end did not read the streak's vertices";
  return out;
}
