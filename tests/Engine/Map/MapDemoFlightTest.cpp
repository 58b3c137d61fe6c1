// A scripted flight over the demo map: a route walked on the path maps
// across the valley, up the ramp onto a house's roof and then round the
// lake's shore, followed by the camera for 600 frames on the capture back
// end. Every frame passes the stream checker, the queries along the way
// answer numbers, the terrain, groundcover and shores follow the camera,
// and the map's sounds change as the camera passes their sources.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"

#include "Engine/Environment/ShrApi.h"
#include "Engine/Environment/SoundApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Props/PrApi.h"
#include "support/fakes/AllocCounter.h"
#include "support/fakes/SoundSvcRecorder.h"
#include "support/fixtures/DemoMapFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kFlightFrames = 600;
constexpr int kSettleFrames = 60;
constexpr float kFlightSeconds = 1.0f / 60;

bool FlightFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class MapDemoFlightTest : public DemoMapFixture {
 protected:
  // The way points of a walk, appended to the route (the start is the route's last point).
  void Walk(const PathPosition& to) {
    PathPosition points[64];
    uint32_t count = 0;
    MapWalkToPoint(route.back(), to, 40000, 64, &count, points);
    ASSERT_GT(count, 0u);
    for (uint32_t i = 0; i < count; ++i) {
      ASSERT_TRUE(std::isfinite(points[i].x) && std::isfinite(points[i].y)) << i;
      route.push_back(points[i]);
    }
  }
  // The point a fraction of the way along the route (by length).
  PathPosition Along(float fraction) const { return DemoMapRouteAlong(route, fraction); }

  // The share of the route's length its first leg (along the valley) takes.
  float ValleyShare() const {
    float total = 0, first = 0;
    for (size_t i = 1; i < route.size(); ++i) {
      const float step = std::hypot(route[i].x - route[i - 1].x, route[i].y - route[i - 1].y);
      total += step;
      if (i < valleyLegEnd) first += step;
    }
    return total > 0 ? first / total : 0;
  }

  // Across the valley from its west end to its east end, up the first house's
  // ramp onto its roof, then to the lake and round its shore.
  void PlanRoute() {
    const auto& seeds = demo.pathSeeds;
    PathPosition start{};
    start.x = seeds.front()[0], start.y = seeds.front()[1];
    route.push_back(start);
    PathPosition east{};
    east.x = seeds[demo.blocks - 1][0], east.y = seeds[demo.blocks - 1][1];
    Walk(east);
    valleyLegEnd = route.size();
    const int32_t house = PrFindProp(map->props, 100);
    ASSERT_GE(house, 0);
    PathPosition roof{};
    roof.x = demo.buildings[0][0], roof.y = demo.buildings[0][1];
    roof.plane = PathFindPropMap(map->path, house, 0);
    ASSERT_NE(roof.plane, 0);
    Walk(roof);
    EXPECT_EQ(route.back().plane, roof.plane);  // the walk took the ramp's link
    PathPosition shore{};
    shore.x = demo.lakeCentre[0], shore.y = demo.lakeCentre[1] + demo.shoreRadius + 250;
    Walk(shore);
    for (int k = 1; k <= 8; ++k) {
      const float a = 1.5707964f + float(k) * 0.7853982f;
      PathPosition p{};
      p.x = demo.lakeCentre[0] + (demo.shoreRadius + 250) * std::cos(a);
      p.y = demo.lakeCentre[1] + (demo.shoreRadius + 250) * std::sin(a);
      route.push_back(p);  // flown, not walked: the camera keeps to the shore
    }
  }

  // The camera of a frame of the flight: 500 units over the ground, looking
  // 20 frames ahead along the route.
  void FlightCamera(int frame, Vec3* eye, Vec3* target) const {
    const PathPosition at = Along(float(frame) / (kFlightFrames - 1));
    const PathPosition ahead = Along(std::min(1.0f, float(frame + 20) / (kFlightFrames - 1)));
    float ground = 0;
    MapQueryAltitude(at, &ground, 0);
    *eye = {at.x, at.y, ground - 500};
    *target = {ahead.x, ahead.y, ground - 300};
  }

  std::vector<PathPosition> route;
  size_t valleyLegEnd = 0;  // the route's points up to the valley's east end
  // The map's sounds as the sound system is asked for them; made before the
  // map and kept until it is gone, since the map holds the recorder's sounds.
  SoundSvcRecorder sounds;
};

TEST_F(MapDemoFlightTest, TheCameraFollowsARouteAcrossTheMap) {
  ASSERT_TRUE(map && map->terrain && map->zones && map->shores && map->sounds && map->path);
  PlanRoute();
  ASSERT_FALSE(HasFatalFailure());

  std::set<std::string> heardInValley;  // over the first leg, along the valley
  const int valleyFrames = int(kFlightFrames * ValleyShare());
  int32_t firstZoneWindow[4] = {};
  for (int frame = 0; frame < kFlightFrames; ++frame) {
    const PathPosition at = Along(float(frame) / (kFlightFrames - 1));
    const PathPosition ahead = Along(std::min(1.0f, float(frame + 20) / (kFlightFrames - 1)));
    float ground = 0;
    ASSERT_TRUE(std::isfinite(MapGetAltitude(at, 0))) << frame;
    MapQueryAltitude(at, &ground, 0);
    ASSERT_TRUE(std::isfinite(ground)) << frame;
    const Vec3 eye{at.x, at.y, ground - 500}, target{ahead.x, ahead.y, ground - 300};
    Frame(eye, target, kFlightSeconds);
    if (HasFailure()) break;
    float fraction = 2;
    MapIntersectSight(eye, target, 0, &fraction);
    EXPECT_TRUE(std::isfinite(fraction)) << frame;
    Vec3 hit{};
    uint32_t plane = 0;
    if (MapIntersectSegment(eye, {0, 0, 5000}, &hit, &plane)) EXPECT_TRUE(FlightFinite(hit)) << frame;
    EXPECT_TRUE(std::isfinite(MapGetTerrainAltitude(eye.x, eye.y))) << frame;

    // The objects follow the camera.
    EXPECT_FLOAT_EQ(map->terrain->update.viewer[0], eye.x) << frame;
    EXPECT_FLOAT_EQ(map->terrain->update.viewer[1], eye.y) << frame;
    EXPECT_TRUE(FlightFinite(map->shores->viewer)) << frame;
    EXPECT_NEAR(map->shores->viewer.x, eye.x, 1) << frame;
    if (frame == 0) std::copy(map->zones->map.levels[0].window, map->zones->map.levels[0].window + 4, firstZoneWindow);
    if (frame < valleyFrames)
      for (const std::string& name : sounds.Alive()) heardInValley.insert(name);
    for (HandleRec* model : Drawn()) ASSERT_TRUE(model) << frame;
  }
  // The groundcover's nearest window moved with the camera.
  EXPECT_NE(std::vector<int32_t>(firstZoneWindow, firstZoneWindow + 4),
            std::vector<int32_t>(map->zones->map.levels[0].window, map->zones->map.levels[0].window + 4));
  // The map's sounds changed as the camera passed their sources: the
  // valley's source was heard along the valley and the lake's was not; on
  // the shore at the end, the other way round.
  const auto narrow = [](const wchar* w) { return std::string(w, w + std::char_traits<wchar>::length(w)); };
  const std::string lake = narrow(map->sounds->sources[0].first), valley = narrow(map->sounds->sources[1].first);
  const std::vector<std::string> atEnd = sounds.Alive();
  EXPECT_TRUE(heardInValley.count(valley)) << testing::PrintToString(heardInValley);
  EXPECT_FALSE(heardInValley.count(lake)) << testing::PrintToString(heardInValley);
  EXPECT_NE(std::find(atEnd.begin(), atEnd.end(), lake), atEnd.end()) << testing::PrintToString(atEnd);
  EXPECT_EQ(std::find(atEnd.begin(), atEnd.end(), valley), atEnd.end()) << testing::PrintToString(atEnd);
}

// Once a view's terrain tasks have run and the renderer's queues have
// grown to it (two seconds), a camera that stays where it is costs its
// frames no heap calls.
TEST_F(MapDemoFlightTest, AStillCameraAllocatesNothingOnceSettled) {
  const auto& h = demo.buildings[1];
  const Vec3 eye{h[0], h[1] + 1200, h[2] - 600}, target{h[0], h[1], h[2] - 200};
  for (int frame = 0; frame < 2 * kSettleFrames; ++frame) Frame(eye, target, kFlightSeconds);
  AllocCounter counter;
  for (int frame = 0; frame < kSettleFrames; ++frame) Frame(eye, target, kFlightSeconds);
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs, 0u);
  EXPECT_EQ(counts.reallocs, 0u);
}

// The route flown twice: after the first flight's first second no frame
// makes a heap call, and none of the second flight's, whatever tests ran
// before in the process. What a moving view meets for the first time was
// given room when the map, its models and the renderer's objects were made,
// or with the first frame: the terrain's geosets, textures and lists, the
// environment's and the sounds' lists, the partitions' queries, the sky and
// clouds, the light query and the ray test, the renderer's buckets, commands
// and camera ids for every live part and model, its texture updates for
// every texture and id sets for every id, and the groundcover's instance
// records for every window the zones can fill.
TEST_F(MapDemoFlightTest, TheRouteMakesNoHeapCallOnceSettledNorFlownAgain) {
  constexpr uint64_t kFirstBound = 0, kAgainBound = 0;
  PlanRoute();
  ASSERT_FALSE(HasFatalFailure());
  // The heap calls of the frames from `from` on, by frame.
  const auto fly = [&](int from, std::vector<std::pair<int, uint64_t>>* calling) {
    uint64_t total = 0;
    Vec3 eye{}, target{};
    for (int frame = 0; frame < kFlightFrames; ++frame) {
      FlightCamera(frame, &eye, &target);
      AllocCounter counter;
      Frame(eye, target, kFlightSeconds);
      const MemTestCounts counts = counter.Stop();
      const uint64_t calls = counts.allocs + counts.reallocs;
      if (frame < from || !calls) continue;
      calling->push_back({frame, calls});
      total += calls;
    }
    return total;
  };
  std::vector<std::pair<int, uint64_t>> first, again;
  EXPECT_LE(fly(kSettleFrames, &first), kFirstBound) << testing::PrintToString(first);
  EXPECT_LE(fly(0, &again), kAgainBound) << testing::PrintToString(again);
}

}  // namespace
