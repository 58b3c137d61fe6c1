#include "Base/rtl/FileApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "AgentView/AvInternal.h"
#include "AgentView/AvStreakInternal.h"
#include "support/agentview/AvKit.h"
#include "support/agentview/AvSoundKit.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kProjPendingFile = AV_KIT_ARROW_FILE + 0x40;  // its stream never becomes readable
constexpr float kProjHigh = -1100;  // over every point of the map north of the hill

class AvProjTest : public AvKit {
 protected:
  void SetUp() override {
    AvKit::SetUp();
    // From high over the middle the whole terrain is drawn, which the arc's
    // terrain line reads.
    Look({0, 0, -6000}, {0, 10, 0});
    FileIdToName(AV_KIT_ARROW_FILE, arrow);
  }
  void TearDown() override {
    AvProjShutdown();
    AvStreakShutdown();
    AvStreakTestSetRecords(nullptr);
    AvKit::TearDown();
  }

  AvProjectile* Launch(const Vec3& start, const Vec3& target, float flightTime, uint32_t flags = 0) {
    return AvProjLaunch(arrow, start, target, flightTime, flags);
  }
  // A point `above` units over the terrain.
  static Vec3 Over(float x, float y, float above) { return {x, y, Ground(x, y) - above}; }

  wchar arrow[FILE_NAME_CHARS];
};

// The arc's height difference to the start at distance d along the ground.
float AvProjArcAt(const AvProjectile& p, float d) {
  const float s = std::hypot(p.vx, p.vy);
  const float t = d / s;
  return t * (p.gravity * t + p.vz);
}

// The terrain line's crossings as (distance, height difference to the start).
std::vector<Vec2> AvProjCrossings(const AvProjectile& p) {
  Array<Vec3> points{21};
  EXPECT_TRUE(MapIntersectTerrainLine({p.start.x, p.start.y}, {p.target.x, p.target.y}, &points));
  std::vector<Vec2> out;
  for (const Vec3& c : points) out.push_back({std::hypot(c.x - p.start.x, c.y - p.start.y), c.z - p.start.z});
  return out;
}

struct AvProjLaunchCase {
  std::string name;
  Vec3 start, target;
  float flightTime;
  bool flies;
};

TEST_F(AvProjTest, LaunchesAreRefusedOrFlownByTheirLimits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vec3 a{-2500, 2500, kProjHigh};
  std::vector<AvProjLaunchCase> cases = {
      {"11 units", a, {a.x + 11, a.y, a.z}, 1, false},
      {"12 units", a, {a.x + 12, a.y, a.z}, 1, true},
      {"5000 units", a, {a.x + 5000, a.y, a.z}, 2, true},
      {"5001 units", a, {a.x + 5001, a.y, a.z}, 2, false},
      {"no flight time", a, {a.x + 500, a.y, a.z}, 0, false},
      {"a rise of 5040 a second", a, {a.x + 1000, a.y, a.z}, 7, false},
      {"a rise of 4968 a second", a, {a.x + 1000, a.y, a.z}, 6.9f, true},
      {"an infinite target height", a, {a.x + 500, a.y, std::numeric_limits<float>::infinity()}, 1, false},
  };
  for (int i = 0; i < 6; ++i) {
    AvProjLaunchCase c{"NaN in coordinate " + std::to_string(i), a, {a.x + 500, a.y, a.z}, 1, false};
    float* coordinate = i < 3 ? &c.start.x + i : &c.target.x + (i - 3);
    *coordinate = nan;
    cases.push_back(c);
  }
  for (const AvProjLaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    AvProjectile* p = Launch(c.start, c.target, c.flightTime);
    EXPECT_EQ(p != nullptr, c.flies);
    if (!p) continue;
    EXPECT_EQ(AvProjActiveList().Last(), p);
    EXPECT_NE(p->model, nullptr);
  }
  EXPECT_EQ(log.Count("ModelSetPosition"), 0u);

  // A model file still being read is refused; the launch asked for it.
  archive.Add(kProjPendingFile, MDL_STREAM_BLOATED_MODEL, archive.Get(AV_KIT_PART_FILE, MDL_STREAM_BLOATED_MODEL),
              false);
  wchar pending[FILE_NAME_CHARS];
  FileIdToName(kProjPendingFile, pending);
  EXPECT_EQ(AvProjLaunch(pending, a, {a.x + 500, a.y, a.z}, 1, 0), nullptr);
  EXPECT_EQ(ModelPreloadFile(pending), 0);
}

// Launches past the number in flight are dropped with one line; a landed
// one makes room again.
TEST_F(AvProjTest, NoMoreThanTheMostInFlightFly) {
  const Vec3 a{-2500, 2500, kProjHigh};
  for (uint32_t i = 0; i < AV_PROJ_MAX_FLYING; ++i) ASSERT_NE(Launch(a, {a.x + 500, a.y, a.z}, 1), nullptr) << i;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Launch(a, {a.x + 500, a.y, a.z}, 0.5f), nullptr);
  EXPECT_EQ(log.Count("projectiles in flight, the most kept"), 1u);
  AvProjCollect(&drawn, 1.5f);  // past their ends: they land
  EXPECT_TRUE(AvProjActiveList().IsEmpty());
  EXPECT_NE(Launch(a, {a.x + 500, a.y, a.z}, 1), nullptr);
}

TEST_F(AvProjTest, AStraightShotMovesTheTargetAsideAndPlaysTheFlight) {
  const Vec3 start{0, 2500, kProjHigh};
  AvProjectile* p = Launch(start, {start.x, start.y, start.z + 300}, 0.5f);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->target.x, start.x + 1);
  EXPECT_EQ(p->target.y, start.y + 1);
  EXPECT_EQ(p->target.z, start.z + 300);
  const ModelInstance* m = ModelFromHandle(p->model);
  ASSERT_NE(m->primarySequence, nullptr);
  EXPECT_EQ(m->primarySequence->id, AV_PROJ_FLIGHT_SEQUENCE);
  EXPECT_EQ(m->primaryFlags, AV_PROJ_FLIGHT_PLAY_FLAGS);
}

TEST_F(AvProjTest, ArcOverFlatGroundKeepsItsGravity) {
  const Vec3 start = Over(-2800, 2000, 50), target = Over(-1200, 2000, 50);
  AvProjectile* p = Launch(start, target, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->gravity, AV_PROJ_GRAVITY);
  EXPECT_FLOAT_EQ(p->vz, (target.z - start.z) - AV_PROJ_GRAVITY);
  EXPECT_NEAR(p->vx, 1600, 1e-2);
  EXPECT_NEAR(p->vy, 0, 1e-3);
}

TEST_F(AvProjTest, AHillRaisesTheGravityUpToItsLimit) {
  // Across the hill on the slope, 20 units over the ground at both ends.
  const Vec3 start = Over(700, AV_KIT_HILL[1], 20), target = Over(2400, AV_KIT_HILL[1], 20);
  struct {
    float flightTime;
    const char* expect;
  } const kProjHillCases[] = {{1.0f, "through"}, {0.3f, "cuts"}, {0.25f, "ignores"}};
  for (const auto& c : kProjHillCases) {
    SCOPED_TRACE(c.expect);
    AvProjectile* p = Launch(start, target, c.flightTime);
    ASSERT_NE(p, nullptr);
    const std::vector<Vec2> crossings = AvProjCrossings(*p);
    ASSERT_GT(crossings.size(), 3u);
    float most = -1e9f;  // the most the arc passes below a crossing between the ends
    for (size_t i = 1; i + 1 < crossings.size(); ++i)
      most = std::max(most, AvProjArcAt(*p, crossings[i].x) - crossings[i].y);
    const std::string expect = c.expect;
    if (expect == "through") {
      EXPECT_GT(p->gravity, AV_PROJ_GRAVITY);
      EXPECT_LT(p->gravity, AV_PROJ_MAX_GRAVITY);
      EXPECT_NEAR(most, 0, 0.5f);  // over every crossing, through the one that asked most
    } else if (expect == "cuts") {
      EXPECT_EQ(p->gravity, AV_PROJ_MAX_GRAVITY);
      EXPECT_GT(most, 100);
    } else {
      EXPECT_EQ(p->gravity, AV_PROJ_GRAVITY);
      EXPECT_GT(most, 100);
    }
    // The arc ends at the target: both ends are over the ground.
    EXPECT_NEAR(AvProjArcAt(*p, crossings.back().x), target.z - start.z, 0.5f);
  }
}

TEST_F(AvProjTest, TheModelFollowsTheArcAndFacesAlongItsVelocity) {
  const Vec3 start = Over(700, AV_KIT_HILL[1], 20), target = Over(2400, AV_KIT_HILL[1] + 300, 20);
  AvProjectile* ahead = Launch(start, target, 1);
  AvProjectile* back = Launch(start, target, 1, AV_PROJ_REVERSED);
  ASSERT_TRUE(ahead && back);
  RandomObj rng;
  RandomInit(&rng, 106, 240);
  int frames = 0;
  while (!AvProjActiveList().IsEmpty()) {
    drawn.SetCount(0);
    AvProjCollect(&drawn, 0.01f + 0.09f * RandomFloat(&rng));
    if (AvProjActiveList().IsEmpty()) break;
    ++frames;
    EXPECT_GT(drawn.Count(), 0u);
    for (AvProjectile* p : {ahead, back}) {
      const float t = p->elapsed;
      const ModelInstance* m = ModelFromHandle(p->model);
      EXPECT_NEAR(m->position[0], p->start.x + p->vx * t, 1e-2);
      EXPECT_NEAR(m->position[1], p->start.y + p->vy * t, 1e-2);
      EXPECT_NEAR(m->position[2], p->start.z + t * (p->gravity * t + p->vz), 1e-2);
      Vec3 v{p->vx, p->vy, 2 * p->gravity * t + p->vz};
      v = Vec3Scaled(v, (p == back ? -1 : 1) / std::sqrt(Vec3LengthSq(v)));
      const Vec3 f{m->forward[0], m->forward[1], m->forward[2]}, up{m->up[0], m->up[1], m->up[2]};
      EXPECT_NEAR(Vec3Dot(f, v), 1, 1e-5);
      EXPECT_NEAR(Vec3Dot(f, up), 0, 1e-5);
      EXPECT_NEAR(Vec3LengthSq(up), 1, 1e-5);
      EXPECT_LT(up.z, 0);  // up is -z
      EXPECT_NEAR(up.x * f.y - up.y * f.x, 0, 1e-5);  // in the vertical plane through f
    }
  }
  EXPECT_GT(frames, 5);
}

TEST_F(AvProjTest, AForwardWithoutDirectionIsLoggedAndReplaced) {
  const Vec3 start = Over(-2800, 2000, 50);
  AvProjectile* p = Launch(start, {start.x + 800, start.y, start.z}, 1);
  ASSERT_NE(p, nullptr);
  // A velocity of nothing at t = 0.1, then straight down at 0.2.
  p->vx = p->vy = 0;
  p->vz = -2 * p->gravity * 0.1f;
  const float diagonal[3] = {0.57735f, 0.57735f, 0.57735f};
  for (const char* line : {"Projectile forward: (0,0,0)", "Projectile forward: (0,0,1)"}) {
    SCOPED_TRACE(line);
    AvProjCollect(&drawn, 0.1f);
    EXPECT_EQ(log.Count(line), 1u);
    const ModelInstance* m = ModelFromHandle(p->model);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(m->forward[i], diagonal[i]);
    EXPECT_NEAR(m->forward[0] * m->up[0] + m->forward[1] * m->up[1] + m->forward[2] * m->up[2], 0, 1e-5);
  }
  EXPECT_EQ(log.Count("ModelSetPosition"), 0u);  // the replacement is a unit frame
}

TEST_F(AvProjTest, ALandedProjectileIsDroppedAndItsRecordReused) {
  const Vec3 start = Over(-2800, 2000, 50), target = {start.x + 800, start.y, start.z};
  AvProjectile* first = Launch(start, target, 0.5f);
  AvProjectile* late = Launch(start, target, 0.5f);
  ASSERT_TRUE(first && late);
  AvProjCollect(&drawn, 0.5f);  // at the end: still drawn
  EXPECT_EQ(first->elapsed, 0.5f);
  EXPECT_NE(first->model, nullptr);
  late->elapsed = 2;  // a frame that jumps past the end by over a second
  drawn.SetCount(0);
  AvProjCollect(&drawn, 0.01f);
  EXPECT_EQ(drawn.Count(), 0u);
  EXPECT_TRUE(AvProjActiveList().IsEmpty());
  EXPECT_EQ(AvProjFreeList().First(), first);
  EXPECT_EQ(first->model, nullptr);
  EXPECT_EQ(late->model, nullptr);
  // A refused arc takes the oldest record and hands it back behind the other.
  EXPECT_EQ(Launch(start, target, 8), nullptr);
  EXPECT_EQ(AvProjFreeList().Last(), first);
  AvProjectile* again = Launch(start, target, 1);
  EXPECT_EQ(again, late);
  EXPECT_EQ(again->elapsed, 0);
  EXPECT_EQ(AvProjFreeList().First(), first);
  AvProjShutdown();
  EXPECT_TRUE(AvProjActiveList().IsEmpty());
  EXPECT_TRUE(AvProjFreeList().IsEmpty());
}

TEST_F(AvProjTest, TheImpactSoundPlaysAtTheEndForAFrameWithinASecondOfIt) {
  AvSoundKitPutModels(&archive);
  AvSoundRecorder recorder;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(AV_KIT_SOUND_ARROW_FILE, name);
  const Vec3 start = Over(-2800, 2000, 50), target = {start.x + 800, start.y, start.z};
  struct Case {
    float past;  // how far the landing frame goes past the flight time
    bool heard;
  } cases[] = {{0.01f, true}, {0.99f, true}, {1.01f, false}, {5, false}};
  for (const Case& c : cases) {
    recorder.Clear();
    AvProjectile* p = AvProjLaunch(name, start, target, 0.5f, 0);
    ASSERT_NE(p, nullptr);
    const Vec3 end = p->target;
    AvProjCollect(&drawn, 0.25f);
    EXPECT_TRUE(recorder.Made().empty());
    p->elapsed = 0.5f + c.past - 0.25f;
    AvProjCollect(&drawn, 0.25f);
    ASSERT_EQ(recorder.Made().size(), c.heard ? 1u : 0u) << c.past;
    if (!c.heard) continue;
    const AvSoundMade& m = recorder.Made()[0];
    EXPECT_EQ(m.name, u"arrow-hit.wav");
    EXPECT_EQ(m.at.x, end.x);
    EXPECT_EQ(m.at.y, end.y);
    EXPECT_EQ(m.at.z, end.z);
    EXPECT_EQ(m.flags, AV_SOUND_FLAGS);
  }
}

TEST_F(AvProjTest, TheStreakStartsOnceTheFirstFrameHasBeenDrawn) {
  ConstStreakRec records[AV_STREAK_KINDS];
  for (ConstStreakRec& r : records) r = {20, 0.5f, 0, 0xFF000000u};
  AvStreakTestSetRecords(records);
  const Vec3 start = Over(-2800, 2000, 50), target = {start.x + 800, start.y, start.z};
  AvProjectile* p = Launch(start, target, 1);
  AvProjectile* odd = Launch(start, target, 1);
  ASSERT_TRUE(p && odd);
  AvProjSetStreak(p, 3);
  AvProjSetStreak(odd, AV_STREAK_KINDS);
  EXPECT_EQ(odd->streakKind, 0u);
  EXPECT_EQ(log.Count("AvProjSetStreak: streak kind 12"), 1u);
  const auto streaks = [] {
    std::vector<const CAvStreak*> out;
    for (AvStreakNode* node : AvStreakList())
      if (node->streak) out.push_back(node->streak);
    return out;
  };
  AvProjCollect(&drawn, 0.1f);
  EXPECT_TRUE(streaks().empty());  // no frame drawn before this one
  AvProjCollect(&drawn, 0.1f);
  ASSERT_EQ(streaks().size(), 1u);
  const CAvStreak* streak = streaks()[0];
  EXPECT_EQ(ModelFromHandle(streak->sampled), ModelFromHandle(p->model));
  EXPECT_FLOAT_EQ(streak->samplesPerSecond, 20 / 0.8f);  // over the rest of the flight
  for (int i = 0; i < 3; ++i) AvProjCollect(&drawn, 0.1f);
  EXPECT_EQ(streaks().size(), 1u);
  // The streak samples the flying arrow between the frames' placements.
  drawn.SetCount(0);
  EXPECT_TRUE(AvStreakCollect(0.1f, &drawn));
  EXPECT_GT(streak->samples, 0u);
  EXPECT_LT(streak->boxMin.x, streak->boxMax.x);
}

}  // namespace
