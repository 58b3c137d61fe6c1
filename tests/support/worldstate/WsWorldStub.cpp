/*
 * Stands in for the map, download and post-processing services while a WsWorldStub lives. Its
 * constructor installs a table of functions and a mission world that reach the current stub
 * through one static pointer; the calls are then recorded or answered from the stub's own data.
 * Geometry is kept simple: paths are straight lines inside the map, and obstacles and raised
 * ground are circles. Each stub restores what it found, so nested stubs must go in reverse order
 * of their making.
 */
#include "support/worldstate/WsWorldStub.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Net/Proto/MissionMsgApi.h"

#include <cmath>

namespace {

// The stub that the table acts on. It is null while no stub lives, and Stub() dereferences it
// unchecked, so the table may be called only during a stub's life.
WsWorldStub* s_stub = nullptr;

WsWorldStub& Stub() { return *s_stub; }

// The entries fill WorldSvc by position, so their order has to follow its members. None captures
// anything; state is reached through Stub().
const WorldSvc kStubTable = {
    [] { return Stub().map.exists; },
    [] { return Stub().map.mapId; },
    [] { return Stub().map.rect; },
    [] { return Stub().map.pathUpToDate; },
    [](uint32_t target, uint32_t source, float seconds) {
      MsgRecordedCall& call = Stub().map.calls.Add("MapEnvFade");
      call.AddU32(target);
      call.AddU32(source);
      call.AddFloat(seconds);
    },
    [](int32_t enable) { Stub().map.calls.Add("MapTerrainEnableTasks").AddU32(uint32_t(enable)); },
    [](HGrTexture texture, float brightness, float contrast, float hue, float saturation, float value) {
      MsgRecordedCall& call = Stub().map.calls.Add("GrTextureAdjustColor");
      call.AddNull(texture);
      for (float f : {brightness, contrast, hue, saturation, value}) call.AddFloat(f);
    },
    [](uint32_t count, const uint32_t* ids, uint32_t flags) {
      Stub().downloads.requests.push_back({std::vector<uint32_t>(ids, ids + count), flags});
    },
    [](DnWaitProc proc, int list) {
      Stub().downloads.waits.push_back({proc, list});
      return 1;
    },
    [](DnWaitProc proc) {
      auto& waits = Stub().downloads.waits;
      // Drops each wait of this procedure, whatever its list. The step back after an erase lets
      // the loop look at the element that moved into the gap; at index 0 the unsigned wrap is
      // undone by the ++i.
      for (size_t i = 0; i < waits.size(); ++i)
        if (waits[i].proc == proc) waits.erase(waits.begin() + i--);
    },
    [] { Stub().downloads.calls.Add("DnFlushRequests"); },
    [] {
      Stub().downloads.calls.Add("DnTrackIsMode2");
      return Stub().downloads.trackIsMode2;
    },
    [](int paused) { Stub().downloads.calls.Add("DnSetPaused").AddU32(uint32_t(paused)); },
    [](float x, float y) { return Stub().map.Altitude(Vec2{x, y}); },
    [](float seconds) { Stub().map.calls.Add("PostProcStartFade").AddFloat(seconds); },
    [](float amount) { Stub().map.calls.Add("PostProcSetAmountTarget").AddFloat(amount); },
    [](float first, float second) {
      MsgRecordedCall& call = Stub().map.calls.Add("PostProcSetPairTarget");
      call.AddFloat(first);
      call.AddFloat(second);
    },
    [](float seconds) { Stub().map.calls.Add("PostProcStopFade").AddFloat(seconds); },
    [](uint32_t colour, float first, float second) {
      MsgRecordedCall& call = Stub().map.calls.Add("PostProcSetColorTarget");
      call.AddU32(colour);
      call.AddFloat(first);
      call.AddFloat(second);
    },
    [](void (*play)(uint32_t)) { Stub().map.music = play; },
    [](const AgPos& p) { return Stub().map.Pathable(Vec2{p.x, p.y}); },
    [](const AgPos& p, const float v[2], float radius, const float*, float centre[2], float* obstacleRadius) {
      // LineWalk leaves the centre untouched when nothing is hit, so it starts at (0, 0).
      Vec2 c{0, 0};
      const float t = Stub().map.LineWalk(Vec2{p.x, p.y}, Vec2{v[0], v[1]}, radius, &c, obstacleRadius);
      centre[0] = c.x;
      centre[1] = c.y;
      return t;
    },
    [](const AgPos& p, const float d[2], uint32_t capacity, AgPos* points) {
      // A walk has one known plane, the start's, so that position is passed for both ends.
      Stub().map.NotePlanes(p, p);
      const std::vector<AgPos> walk = Stub().map.Walk(p, Vec2{d[0], d[1]});
      uint32_t n = 0;
      for (; n < walk.size() && n < capacity; ++n) points[n] = walk[n];
      return n;
    },
    [](uint32_t key, uint32_t sequence, uint32_t mode) {
      MsgRecordedCall& call = Stub().map.calls.Add("MapPropPlaySequence");
      call.AddU32(key);
      call.AddU32(sequence);
      call.AddU32(mode);
      return 1;
    },
    [](uint32_t key, const float colour[5]) {
      MsgRecordedCall& call = Stub().map.calls.Add("MapPropSetTint");
      call.AddU32(key);
      call.AddFloats(colour, 5);
    },
    [](uint32_t key, uint32_t slot) {
      MsgRecordedCall& call = Stub().map.calls.Add("MapPropLoadSlotTexture");
      call.AddU32(key);
      call.AddU32(slot);
      return 1;
    },
    [](uint32_t key, uint32_t owner, MapPropTintProc tint) {
      MsgRecordedCall& call = Stub().map.calls.Add("MapPropSetTintOwner");
      call.AddU32(key);
      call.AddU32(owner);
      call.AddNull(reinterpret_cast<const void*>(tint));
      // A null procedure ends the prop's tinting; another one replaces the earlier owner.
      if (tint)
        Stub().map.propTints[key] = {owner, tint};
      else
        Stub().map.propTints.erase(key);
    },
    [](uint32_t key, int32_t plane, int enabled) {
      MsgRecordedCall& call = Stub().map.calls.Add("MapPropSetPathEnabled");
      call.AddU32(key);
      call.AddU32(uint32_t(plane));
      call.AddU32(enabled ? 1u : 0u);
    },
    [](uint32_t key, uint32_t state) {
      MsgRecordedCall& call = Stub().map.calls.Add("MapSetSightObjectState");
      call.AddU32(key);
      call.AddU32(state);
    },
    [](const AgPos& a, const AgPos& b, float limit) {
      WsMapStub& map = Stub().map;
      map.NotePlanes(a, b);
      ++map.distanceQueries;
      const float d = map.PathDistance(Vec2{a.x, a.y}, Vec2{b.x, b.y});
      // No path and a path over the limit look the same to the caller: with limit 100, a distance
      // of 150 or of -1 gives 101. A distance of exactly 100 is returned as it is.
      return d < 0 || d > limit ? limit + 1 : d;
    },
    [](const AgPos& a, const AgPos& b, float limit, uint32_t capacity, AgPos* points) {
      WsMapStub& map = Stub().map;
      map.NotePlanes(a, b);
      const float d = map.PathDistance(Vec2{a.x, a.y}, Vec2{b.x, b.y});
      if (d < 0 || d > limit) return 0u;
      const std::vector<AgPos> walk = map.Walk(a, Vec2{b.x - a.x, b.y - a.y});
      uint32_t n = 0;
      // A walk longer than `capacity` is cut off at its far end, so the last point written may not
      // be the destination.
      for (; n < walk.size() && n < capacity; ++n) points[n] = walk[n];
      return n;
    },
    [] { return Stub().map.pathPlanes; },
    [](float x, float y, float scale) {
      MsgRecordedCall& call = Stub().map.calls.Add("MapGetAltitude");
      call.AddFloat(x);
      call.AddFloat(y);
      call.AddFloat(scale);
      return Stub().map.Altitude(Vec2{x, y});
    },
    [] { Stub().map.calls.Add("MapCinematicBegin"); },
    [] { Stub().map.calls.Add("MapCinematicEnd"); },
    [](const wchar* name) {
      Stub().modelPreloads.emplace_back(name);
      return 1;
    },
};

// The map's side of the mission block.
class MapMsWorld : public MsWorld {
 public:
  // Goes through the table, so the fade is recorded just as a direct call is.
  void MapEnvFade(uint32_t a, uint32_t b, float seconds) override { kStubTable.MapEnvFade(a, b, seconds); }
  void MapStartFireworks(uint32_t set) override { Stub().map.calls.Add("MapStartFireworks").AddU32(set); }
  void MapStopFireworks() override { Stub().map.calls.Add("MapStopFireworks"); }
  void AvPlayMusic(uint32_t entry) override {
    // Until a music procedure has been registered the entry is dropped without a record.
    if (Stub().map.music) Stub().map.music(entry);
  }
} s_msWorld;

float Length(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

// Counts one query, and at most one plane beyond, per call even when both ends are out of range;
// valid planes are 0 to pathPlanes - 1.
void WsMapStub::NotePlanes(const AgPos& a, const AgPos& b) {
  pathQueries += 1;
  if (a.plane >= pathPlanes || b.plane >= pathPlanes) planesBeyond += 1;
}

// The straight distance, or -1 when either end is outside the map. Obstacles don't lengthen or
// block it.
float WsMapStub::PathDistance(Vec2 a, Vec2 b) const { return Inside(a) && Inside(b) ? Length(a, b) : -1.0f; }

std::vector<Vec2> WsMapStub::WayPoints(Vec2 a, Vec2 b) const {
  if (!Inside(a) || !Inside(b)) return {};
  return {a, b};
}

// The edge counts as inside, and where circles overlap the first in the list wins.
int WsMapStub::ObstacleAt(Vec2 p) const {
  for (size_t i = 0; i < obstacles.size(); ++i)
    if (Length(p, obstacles[i].centre) <= obstacles[i].radius) return int(i);
  return -1;
}

// How many multiples of `v` a circle of `radius` travels from `p` before touching an obstacle;
// 1e30 when it meets none or stands still. From (0, 0) with v (10, 0) and radius 2, towards an
// obstacle of radius 3 at (25, 0): reach 5, qa 100, qb -500, c 600, disc 10000, so s = (500 - 100)
// / 200 = 2.
float WsMapStub::LineWalk(Vec2 p, Vec2 v, float radius, Vec2* centre, float* obstacleRadius) const {
  // The smallest s >= 0 with |p + s v - c| = R + radius.
  float best = 1e30f;
  *obstacleRadius = 0;
  const float qa = v.x * v.x + v.y * v.y;
  if (qa == 0) return best;
  for (const WsObstacle& o : obstacles) {
    const float fx = p.x - o.centre.x, fy = p.y - o.centre.y;
    const float reach = o.radius + radius;
    const float qb = 2 * (fx * v.x + fy * v.y);
    const float c = fx * fx + fy * fy - reach * reach;
    float s;
    // The sign of qb tells whether the gap is closing: moving inwards blocks at 0, while sliding
    // along the edge (qb 0) is let through.
    if (c <= 0) {
      if (qb >= 0) continue;  // overlapping, moving away
      s = 0;
    } else {
      const float disc = qb * qb - 4 * qa * c;
      if (disc < 0) continue;
      s = (-qb - std::sqrt(disc)) / (2 * qa);
      // Outside the circle both roots have the same sign, so a negative one means the obstacle
      // lies behind.
      if (s < 0) continue;
    }
    if (s < best) {
      best = s;
      *centre = o.centre;
      *obstacleRadius = o.radius;
    }
  }
  return best;
}

// The start and then `walkSteps` evenly spaced points, 0 counting as 1: four steps from (0, 0) by
// (8, 0) give x = 0, 2, 4, 6, 8. It is empty when walks are refused or an end is outside the map.
std::vector<AgPos> WsMapStub::Walk(const AgPos& p, Vec2 d) const {
  const Vec2 a{p.x, p.y}, b{p.x + d.x, p.y + d.y};
  if (refuseWalks || !Inside(a) || !Inside(b)) return {};
  auto plane = [&](Vec2 q) {
    for (const WsObstacle& r : raised)
      if (Length(q, r.centre) <= r.radius) return 1u;
    return 0u;
  };
  std::vector<AgPos> points{{a.x, a.y, plane(a), 0}};
  const uint32_t steps = walkSteps ? walkSteps : 1;
  for (uint32_t i = 1; i <= steps; ++i) {
    const float t = float(i) / float(steps);
    // The last point is taken from `b` itself, so rounding can't move the destination.
    const Vec2 q = i == steps ? b : Vec2{a.x + t * d.x, a.y + t * d.y};
    points.push_back({q.x, q.y, plane(q), 0});
  }
  return points;
}

bool WsMapStub::SightHit(Vec2 a, Vec2 b, Vec2* hit) const {
  // The smallest t in [0, 1] where a + t (b - a) lies on or in a circle.
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float qa = dx * dx + dy * dy;
  // 2 lies beyond the segment's range of 0 to 1 and so means no hit.
  float best = 2;
  for (const WsObstacle& o : obstacles) {
    const float fx = a.x - o.centre.x, fy = a.y - o.centre.y;
    const float c = fx * fx + fy * fy - o.radius * o.radius;
    if (c <= 0) {
      best = 0;  // starts inside
      continue;
    }
    // A segment of no length can only hit by starting inside, which is settled above; going on
    // would divide by zero.
    if (qa == 0) continue;
    const float qb = 2 * (fx * dx + fy * dy);
    const float disc = qb * qb - 4 * qa * c;
    if (disc < 0) continue;
    const float t = (-qb - std::sqrt(disc)) / (2 * qa);
    if (t >= 0 && t <= 1 && t < best) best = t;
  }
  if (best > 1) return false;
  // Written only on a hit; a start inside a circle reports `a` itself.
  if (hit) *hit = Vec2{a.x + best * dx, a.y + best * dy};
  return true;
}

bool WsDownloadRecorder::Complete(size_t index) {
  if (index >= waits.size()) return false;
  // Copied and removed before it runs, since the procedure may add or cancel waits and so shift
  // the vector.
  const Wait wait = waits[index];
  waits.erase(waits.begin() + index);
  wait.proc();
  return true;
}

size_t WsDownloadRecorder::CompleteAll() {
  // A procedure that always waits again would otherwise never let go.
  constexpr size_t kMaxRuns = 4096;
  size_t n = 0;
  while (n < kMaxRuns && Complete(0)) ++n;
  return n;
}

WsWorldStub::WsWorldStub() : savedStub_(s_stub), savedMsWorld_(MsWorldGet()) {
  // Set before the table goes in, so its functions have a stub from the first call; the destructor
  // clears it last for the same reason.
  s_stub = this;
  saved_ = WorldSvcInstall(&kStubTable);
  MsWorldSet(&s_msWorld);
}

WsWorldStub::~WsWorldStub() {
  MsWorldSet(savedMsWorld_);
  WorldSvcInstall(saved_);
  s_stub = savedStub_;
}
