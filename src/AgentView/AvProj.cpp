// Projectiles: a model flown from a start to a target point in a given time
// along a ballistic arc raised over the terrain between, oriented along its
// velocity, optionally leaving a weapon streak, with an impact sound at the
// end. Records are kept for reuse.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "AgentView/AvInternal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kAvProjFallbackAxis = 0.57735f;  // the unit diagonal
constexpr uint32_t kAvProjImpactSlot = 0;
constexpr uint32_t kAvProjCrossingStep = 21;

struct AvProjState {
  List<AvProjectile> active{LIST_LINK_OFFSET(AvProjectile, link)};
  List<AvProjectile> free{LIST_LINK_OFFSET(AvProjectile, link)};
  // (x, y, z) crossings of the terrain, then (distance, height difference, -).
  Array<Vec3> crossings{kAvProjCrossingStep};
  uint32_t flying = 0;  // the active list's length
  bool flyingLogged = false;
};
AvProjState s_avProj;

bool AvProjFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A flying projectile, or one that never took off (in no list), goes to the free list.
void AvProjRelease(AvProjectile* p) {
  if (ListLinkIsLinked(&p->link)) --s_avProj.flying;
  ListLinkUnlink(&p->link);
  HandleCloseSafe(p->model);
  p->model = nullptr;
  s_avProj.free.AddTail(p);
}

// The terrain under the segment as (distance from the start, height
// difference to the start); the last is the end, no lower than the target.
void AvProjProfile(const AvProjectile& p, Array<Vec3>* out) {
  out->SetCount(0);
  const Vec2 a{p.start.x, p.start.y}, b{p.target.x, p.target.y};
  if (!MapIntersectTerrainLine(a, b, out) || out->Count() < 2) {
    // No terrain to clear: straight to the target.
    out->SetCount(0);
    out->Add(p.start);
    out->Add(p.target);
  }
  for (Vec3& c : *out) {
    const float dx = c.x - p.start.x, dy = c.y - p.start.y;
    c = {std::sqrt(dx * dx + dy * dy), c.z - p.start.z, 0};
  }
  Vec3& end = (*out)[out->Count() - 1];
  end.y = std::min(p.target.z - p.start.z, end.y);
}

bool AvProjArc(AvProjectile* p) {
  EDASSERTMSG(p->start.x != p->target.x || p->start.y != p->target.y || p->start.z != p->target.z,
              "AvProj.cpp: the arc's ends meet");
  Array<Vec3>& crossings = s_avProj.crossings;
  AvProjProfile(*p, &crossings);
  const uint32_t n = crossings.Count();
  const float T = p->flightTime;
  const float dEnd = crossings[n - 1].x, hEnd = crossings[n - 1].y;
  const float s = dEnd / T;
  float g = AV_PROJ_GRAVITY;
  float vz = hEnd / T - g * T;
  if (T > AV_PROJ_HILL_TIME) {
    for (uint32_t i = 1; i + 1 < n; ++i) {
      const float d = crossings[i].x, h = crossings[i].y;
      const float t = d / s;
      if (!(t * (g * t + vz) > h)) continue;  // the arc passes over the point
      // The gravity that takes the arc through the point.
      const float denominator = T * d * (d - s * T);
      if (denominator == 0) continue;
      g = std::min(s * (T * s * h - d * hEnd) / denominator, AV_PROJ_MAX_GRAVITY);
      vz = hEnd / T - g * T;
    }
  }
  const float heading = std::atan2(p->target.y - p->start.y, p->target.x - p->start.x);
  p->vx = s * std::cos(heading);
  p->vy = s * std::sin(heading);
  p->vz = vz;
  p->gravity = g;
  // A flight time near 0 (the server's) makes speeds no frame can place.
  return (p->vx != 0 || p->vy != 0) && std::isfinite(p->vx) && std::isfinite(p->vy) &&
         std::fabs(g) <= AV_PROJ_MAX_GRAVITY && std::fabs(vz) <= AV_PROJ_MAX_RISE;
}

// The unit vector perpendicular to `f` in the vertical plane through it, up
// being -z; false when there is none.
bool AvProjUp(const Vec3& f, Vec3* up) {
  const Vec3 u{f.x * f.z, f.y * f.z, -(f.x * f.x + f.y * f.y)};
  const float length = std::sqrt(Vec3LengthSq(u));
  if (!(length > 0) || !std::isfinite(length)) return false;
  *up = Vec3Scaled(u, 1 / length);
  return true;
}

void AvProjPlace(const AvProjectile& p, float t) {
  const Vec3 position{p.start.x + p.vx * t, p.start.y + p.vy * t, p.start.z + t * (p.gravity * t + p.vz)};
  Vec3 f{p.vx, p.vy, 2 * p.gravity * t + p.vz};
  if (p.flags & AV_PROJ_REVERSED) f = Vec3Scaled(f, -1);
  const float length = std::sqrt(Vec3LengthSq(f));
  Vec3 up{0, 0, -1};
  if (length > 0 && std::isfinite(length)) f = Vec3Scaled(f, 1 / length);
  if (!(length > 0 && std::isfinite(length)) || !AvProjUp(f, &up)) {
    LogMsg(2, "Projectile forward: (%g,%g,%g)", double(f.x), double(f.y), double(f.z));
    f = {kAvProjFallbackAxis, kAvProjFallbackAxis, kAvProjFallbackAxis};
    AvProjUp(f, &up);
  }
  EDASSERTMSG(AvProjFinite(position) && AvProjFinite(f) && AvProjFinite(up), "AvProj.cpp: a projectile's frame is not finite");
  const float pos[3] = {position.x, position.y, position.z};
  const float fwd[3] = {f.x, f.y, f.z};
  const float upv[3] = {up.x, up.y, up.z};
  ModelSetPositionFwdUp(p.model, pos, fwd, upv);
}

}  // namespace

AvProjectile* AvProjLaunch(const wchar* modelFile, const Vec3& start, const Vec3& target, float flightTime,
                           uint32_t flags) {
  if (flightTime == 0 || !(flightTime <= AV_PROJ_MAX_FLIGHT)) return nullptr;
  if (s_avProj.flying >= AV_PROJ_MAX_FLYING) {
    if (!s_avProj.flyingLogged)
      LogMsg(2, "AvProjLaunch: %u projectiles in flight, the most kept; more are dropped", AV_PROJ_MAX_FLYING);
    s_avProj.flyingLogged = true;
    return nullptr;
  }
  if (!ModelPreloadFile(modelFile)) return nullptr;
  // Every coordinate: a y or z that is not a number would reach the arc and the placement.
  if (!AvProjFinite(start) || !AvProjFinite(target)) return nullptr;
  // Measured in space, so that a shot straight up or down still flies.
  const float distanceSq = Vec3LengthSq(Vec3Diff(target, start));
  if (distanceSq > AV_PROJ_MAX_DISTANCE * AV_PROJ_MAX_DISTANCE ||
      distanceSq < AV_PROJ_MIN_DISTANCE * AV_PROJ_MIN_DISTANCE)
    return nullptr;

  AvProjectile* p = s_avProj.free.First();
  if (p) {
    ListLinkUnlink(&p->link);
  } else {
    p = new AvProjectile;
  }
  const float at[3] = {start.x, start.y, start.z};
  p->model = ModelCreateFromFile(modelFile, at, 0, nullptr);
  p->start = start;
  p->target = target;
  p->flightTime = flightTime;
  p->flags = flags;
  p->elapsed = 0;
  p->streakKind = 0;
  if (start.x == target.x && start.y == target.y) {
    p->target.x += 1;
    p->target.y += 1;
  }
  if (!AvProjArc(p)) {
    AvProjRelease(p);
    return nullptr;
  }
  ModelPlaySequence(p->model, AV_PROJ_FLIGHT_SEQUENCE, AV_PROJ_FLIGHT_PLAY_FLAGS);
  s_avProj.active.AddTail(p);
  ++s_avProj.flying;
  return p;
}

void AvProjSetStreak(AvProjectile* p, uint32_t streakKind) {
  EDASSERTMSG(p, "AvProj.cpp: no projectile");
  if (streakKind >= AV_STREAK_KINDS) {
    LogMsg(2, "AvProjSetStreak: streak kind %u is not one of 0 to 11; the projectile leaves none", streakKind);
    return;
  }
  p->streakKind = streakKind;
}

void AvProjCollect(ModelDrawList* models, float elapsed) {
  for (AvProjectile* p : s_avProj.active) {
    const float previous = p->elapsed;
    p->elapsed += elapsed;
    if (p->elapsed <= p->flightTime) {
      AvProjPlace(*p, p->elapsed);
      ModelUpdateForDraw(p->model, models, elapsed, 0);
      // The streak starts once the model has been drawn a frame, for the rest
      // of the flight, and then updates itself: one streak, not one a frame.
      if (previous != 0 && p->streakKind) {
        AvStreakCreate(p->streakKind, p->model, std::max(p->flightTime - p->elapsed, 0.0f), AV_STREAK_FIRE_AND_FORGET);
        p->streakKind = 0;
      }
      continue;
    }
    // A frame that jumps a second or more past the end drops it silently.
    if (p->elapsed - p->flightTime < 1) AvSoundImpact(p->model, kAvProjImpactSlot, p->target, 0);
    AvProjRelease(p);
  }
}

void AvProjShutdown() {
  for (AvProjectile* p : s_avProj.active) AvProjRelease(p);
  for (AvProjectile* p : s_avProj.free) {
    ListLinkUnlink(&p->link);
    delete p;
  }
  s_avProj.crossings.FreeStorage();
  s_avProj.flyingLogged = false;
}

float AvProjFlightTime(const char* entry, uint32_t agent, float seconds) {
  if (!(seconds > AV_PROJ_MAX_FLIGHT)) return seconds;
  LogMsg(2, "%s (agent %u): flight time %g s taken as %g", entry, agent, double(seconds), double(AV_PROJ_MAX_FLIGHT));
  return AV_PROJ_MAX_FLIGHT;
}

const List<AvProjectile>& AvProjActiveList() { return s_avProj.active; }

const List<AvProjectile>& AvProjFreeList() { return s_avProj.free; }
