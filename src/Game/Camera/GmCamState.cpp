// The camera state's goal setters, its smoothing helpers and the orbit solver.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Game/Camera/GmCamStateApi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGmCamPi = 3.14159265f;
constexpr float kGmCamTwoPi = 6.28318531f;
// 54 degrees either way.
constexpr float kGmCamPitchLimit = 0.9424779f;
constexpr float kGmCamSnapSq = 250000;  // a goal that jumps 500 units is taken at once
constexpr float kGmCamFloorZ = -20;     // the pivot and eye stay at least 20 units above z = 0

float GmCamClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Infinity and NaN both count as unset.
bool GmCamIsSet(float v) { return std::isfinite(v); }

// The yaw turns the short way to its goal.
void GmCamUnwrap(GmCamState* s) {
  if (!GmCamIsSet(s->yaw) || !GmCamIsSet(s->yawGoal)) return;
  // For yaw 3.0 and goal -3.0 the yaw becomes -3.28, leaving 0.28 to turn instead of 6. One turn
  // is added at most, so the two must not lie several turns apart.
  if (s->yaw - s->yawGoal > kGmCamPi)
    s->yaw -= kGmCamTwoPi;
  else if (s->yawGoal - s->yaw > kGmCamPi)
    s->yaw += kGmCamTwoPi;
}

// The saved yaw follows the goal only while linked; a mode that has unlinked the goals can turn
// freely without losing it.
void GmCamLinkYaw(GmCamState* s) {
  if (s->flags & GM_CAM_LINKED) s->savedYaw = s->yawGoal;
}

}  // namespace

GmCamState::GmCamState() { GmCamStateReset(this); }

void GmCamStateReset(GmCamState* s) {
  // The yaw goal, the distances and the limits survive a reset. The unset yaw makes the next
  // GmCamOrbit start at its goal without a turn.
  s->yaw = GM_CAM_UNSET;
  s->savedYaw = GM_CAM_UNSET;
  s->rate = 6.0f;
  s->sinceReset = 0;
  s->heightGoal = 0;
  s->flags &= ~GM_CAM_FREE_LOOK;
  s->fov[0] = s->fov[1] = GmCamGetFovSetting();
  s->eye = s->rearEye = s->target = GmCamSmoothPoint{};
}

// ---- Goals and limits ----------------------------------------------------------------------

void GmCamSetYawGoal(GmCamState* s, float yaw, bool now) {
  s->yawGoal = yaw;
  GmCamLinkYaw(s);
  if (now)
    s->yaw = yaw;
  else
    GmCamUnwrap(s);
}

void GmCamAddYaw(GmCamState* s, float delta, bool now) {
  // Wrapping keeps the goal within half a turn of zero however often deltas are added. When it
  // crosses that seam, GmCamUnwrap moves the current yaw along with it.
  s->yawGoal = GmCamAngleWrap(s->yawGoal + delta);
  GmCamLinkYaw(s);
  if (now)
    s->yaw = s->yawGoal;
  else
    GmCamUnwrap(s);
}

void GmCamAddPitch(GmCamState* s, float delta, bool now) {
  // Manual mode stops GmCamOrbit from overwriting the pitch goal with the curve.
  s->pitchMode = 1;
  s->pitchGoal = std::clamp(s->pitchGoal + delta, -kGmCamPitchLimit, kGmCamPitchLimit);
  if (now) s->pitch = s->pitchGoal;
}

void GmCamAddDistance(GmCamState* s, float delta, bool now) {
  float d = s->distanceGoal + delta;
  if (d > s->maxDistance)
    d = s->maxDistance;
  else if (d < s->minDistance)
    d = s->minDistance;
  s->distanceGoal = d;
  // As with the yaw, the saved distance follows only while linked.
  if (s->flags & GM_CAM_LINKED) s->savedDistance = d;
  if (now) s->distance = d;
}

void GmCamSetYawFromDir(GmCamState* s, float x, float y) {
  s->yawGoal = std::atan2(y, x);
  GmCamLinkYaw(s);
  GmCamUnwrap(s);
}

// The distance is taken over unclamped, since GmCamOrbit applies the limits at its next step. A
// saved yaw that is still unset is replaced there as well.
void GmCamRestoreSaved(GmCamState* s) {
  s->distanceGoal = s->savedDistance;
  s->flags |= GM_CAM_LINKED;
  s->yawGoal = s->savedYaw;
  GmCamUnwrap(s);
}

// The goals are written directly and the link is cleared, so the saved pair keeps its values for
// GmCamRestoreSaved.
void GmCamSetGoals(GmCamState* s, float yaw, float distance) {
  s->distanceGoal = distance;
  s->flags &= ~GM_CAM_LINKED;
  s->yawGoal = yaw;
  GmCamUnwrap(s);
}

void GmCamSetPitchCurve(GmCamState* s, float nearPitch, float farPitch, float nearDistance, float farDistance) {
  s->nearPitch = nearPitch;
  s->farPitch = farPitch;
  s->nearDistance = nearDistance;
  s->farDistance = farDistance;
  // The curve holds until a manual pitch is set.
  s->pitchMode = 0;
}

void GmCamSetManualPitch(GmCamState* s) {
  // The pitch goal stays where the curve last put it, and a mode other than 0 is kept.
  if (s->pitchMode == 0) s->pitchMode = 1;
}

void GmCamSetMaxDistance(GmCamState* s, float distance) { s->maxDistance = distance; }
void GmCamSetMinDistance(GmCamState* s, float distance) { s->minDistance = distance; }
void GmCamSetHeightGoal(GmCamState* s, float height) { s->heightGoal = height; }

bool GmCamIsYawAligned(const GmCamState* s) {
  float facing[2];
  ChCliGetPlayerFacing(facing);
  const float diff = GmCamAngleWrap(s->yawGoal - std::atan2(facing[1], facing[0]));
  // The tolerance is one degree. An unset yaw goal fails the comparison and so counts as not
  // aligned.
  return std::fabs(diff) <= 0.017453293f;
}

void GmCamFacePlayer(const GmCamState* s) {
  const float direction[2] = {std::cos(s->yawGoal), std::sin(s->yawGoal)};
  ChCliSetPlayerFacing(direction);
}

// The power 0.35 makes the pitch change fastest near the close end. On a curve from 500 to 2250,
// distance 1000 is 29% of the way but gives t of about 0.62.
float GmCamAutoPitch(const GmCamState* s, float d) {
  constexpr float k = 0.35f;
  // A distance below the near one would raise a negative base to a
  // fractional power (NaN): it is the near end of the curve.
  const float c = std::pow(std::max(d + 1 - s->nearDistance, 0.0f), k);
  const float e = std::pow(std::max(s->farDistance + 1 - s->nearDistance, 0.0f), k);
  float t;
  // Both ends are caught before the division. With equal near and far distances e is 1, so one of
  // the two tests holds and e - 1 is not used as a divisor.
  if (c <= 1)
    t = 0;
  else if (c >= e)
    t = 1;
  else
    t = (c - 1) / (e - 1);
  return s->nearPitch + t * (s->farPitch - s->nearPitch);
}

// ---- Helpers -------------------------------------------------------------------------------

float GmCamApproach(float from, float to, float rate, float dt) { return from + (to - from) * GmCamClamp01(rate * dt); }

float GmCamAngleWrap(float a) {
  if (!std::isfinite(a)) return a;
  // Up to 3 pi a single turn below is enough; only larger angles need the fmod, which leaves less
  // than one full turn.
  if (std::fabs(a) > 9.424778f) a = std::fmod(a, kGmCamTwoPi);
  if (a > kGmCamPi)
    a -= kGmCamTwoPi;
  else if (a < -kGmCamPi)
    a += kGmCamTwoPi;
  return a;
}

// The result can lie beyond pi: from 3.0 towards -3.0 the target becomes 3.28. That is harmless to
// the next call, which wraps both angles first.
float GmCamAngleApproach(float from, float to, float rate, float dt) {
  float f = GmCamAngleWrap(from), t = GmCamAngleWrap(to);
  if (std::fabs(f - t) > kGmCamPi) {
    if (f < t)
      f += kGmCamTwoPi;
    else
      t += kGmCamTwoPi;
  }
  return f + (t - f) * GmCamClamp01(rate * dt);
}

namespace {

// Takes g at once when the goal jumped 500 units or more (or was unset).
bool GmCamSnap(GmCamSmoothPoint* p, const Vec3& g) {
  // The jump is measured from the previous goal, not from the current point, so a point that
  // merely lags far behind still glides.
  const Vec3 jump = Vec3Diff(g, p->goal);
  if (!(Vec3LengthSq(jump) < kGmCamSnapSq)) {
    p->current = p->goal = g;
    return true;
  }
  return false;
}

}  // namespace

void GmCamSmoothStep(GmCamSmoothPoint* p, float dt, float speed, float rate, const Vec3& g, bool snap) {
  // This must run before the goal is overwritten, or there would be no jump to measure.
  if (snap && GmCamSnap(p, g)) return;
  p->goal = g;
  const Vec3 step = Vec3Scaled(Vec3Diff(g, p->current), GmCamClamp01(rate * dt));
  const float limit = speed * dt;
  const float lengthSq = Vec3LengthSq(step);
  // An infinite speed means no limit. A zero step also ends here and does not reach the reciprocal
  // root.
  if (std::isinf(speed) || lengthSq <= limit * limit) {
    Vec3AddTo(p->current, step);
    return;
  }
  float inverse = lengthSq;
  MathFastRsqrt(&inverse);
  // The table alone is off by up to a few tenths of a percent; one Newton
  // step makes the limited step v x dt to within 1e-5.
  inverse *= 1.5f - 0.5f * lengthSq * inverse * inverse;
  // A step of 30 units at speed 300 and dt 0.02 is scaled by 0.2 to the allowed 6.
  Vec3AddTo(p->current, Vec3Scaled(step, inverse * limit));
}

namespace {

struct GmCamPolar {
  float distance, elevation, azimuth;
};

GmCamPolar GmCamToPolar(const Vec3& p, const Vec3& centre) {
  const Vec3 d = Vec3Diff(p, centre);
  const float distance = std::sqrt(Vec3LengthSq(d));
  // A point on the centre has no direction, and the division below would fail.
  if (distance == 0) return {0, 0, 0};
  return {distance, std::asin(std::clamp(d.z / distance, -1.0f, 1.0f)), std::atan2(d.y, d.x)};
}

}  // namespace

// Blending distance and angles swings the point around the centre. A straight blend between
// opposite sides would pass through the centre itself.
void GmCamSmoothPolar(GmCamSmoothPoint* p, float dt, const Vec3& centre, const Vec3& g) {
  if (GmCamSnap(p, g)) return;
  p->goal = g;
  const GmCamPolar a = GmCamToPolar(p->current, centre);
  GmCamPolar b = GmCamToPolar(g, centre);
  // The goal's azimuth is shifted by a turn where needed so that the swing takes the short way.
  if (b.azimuth - a.azimuth > kGmCamPi)
    b.azimuth -= kGmCamTwoPi;
  else if (a.azimuth - b.azimuth > kGmCamPi)
    b.azimuth += kGmCamTwoPi;
  const float k = GmCamClamp01(10 * dt);
  const float distance = a.distance + (b.distance - a.distance) * k;
  const float elevation = a.elevation + (b.elevation - a.elevation) * k;
  const float azimuth = a.azimuth + (b.azimuth - a.azimuth) * k;
  const float flat = distance * std::cos(elevation);
  p->current = {centre.x + flat * std::cos(azimuth), centre.y + flat * std::sin(azimuth),
                centre.z + distance * std::sin(elevation)};
}

void GmCamFovStep(GmCamState* s, float dt) { s->fov[0] += (s->fov[1] - s->fov[0]) * GmCamClamp01(10 * dt); }

// ---- Placement -----------------------------------------------------------------------------

void GmCamSetView(GmCamState* s, float dt, const Vec3& eye, const Vec3& target, float fov, bool smooth) {
  // The rear eye is the eye mirrored through the target horizontally, at the same height.
  const Vec3 rear{2 * target.x - eye.x, 2 * target.y - eye.y, eye.z};
  if (!smooth) {
    // Current and goal are set together, so a later smoothed step measures its jump from this
    // view.
    s->eye.current = s->eye.goal = eye;
    s->rearEye.current = s->rearEye.goal = rear;
    s->target.current = s->target.goal = target;
    s->fov[0] = s->fov[1] = fov;
    return;
  }
  GmCamSmoothPolar(&s->eye, dt, target, eye);
  GmCamSmoothPolar(&s->rearEye, dt, target, rear);
  GmCamSmoothStep(&s->target, dt, GM_CAM_UNSET, 10, target, true);
  s->fov[1] = fov;
  GmCamFovStep(s, dt);
}

void GmCamOrbit(GmCamState* s, float dt, float rate, const Vec3& pivot, Vec2 facing, float fov) {
  // Goal defaults.
  if (!GmCamIsSet(s->yawGoal)) s->yawGoal = std::atan2(facing.y, facing.x);
  // The yaw goal must be filled first, because the yaw and the saved yaw copy it.
  if (!GmCamIsSet(s->yaw)) s->yaw = s->yawGoal;
  if (!GmCamIsSet(s->savedYaw)) s->savedYaw = s->yawGoal;
  EDASSERTMSG(GmCamIsSet(s->yawGoal), "GmCamOrbit: yaw goal unset");

  // A controller switching to the standard rate eases into it.
  const float r = rate == 6.0f ? GmCamApproach(s->rate, 6.0f, 1.0f, dt) : rate;
  // The next step eases on from this value: a rate of 10 becomes 9.6 after 0.1 seconds at the
  // standard setting. Other rates apply at once.
  s->rate = r;

  // Limits, the automatic pitch, and the approach of the current values.
  s->distanceGoal = std::min(std::max(s->distanceGoal, s->minDistance), s->maxDistance);
  // This follows the clamp, so the curve is read at a distance the camera may really take.
  if (s->pitchMode == 0) s->pitchGoal = GmCamAutoPitch(s, s->distanceGoal);
  s->yaw = GmCamAngleApproach(s->yaw, s->yawGoal, r, dt);
  s->pitch = GmCamAngleApproach(s->pitch, s->pitchGoal, r, dt);
  s->distance = GmCamApproach(s->distance, s->distanceGoal, r, dt);
  s->height = GmCamApproach(s->height, s->heightGoal, r, dt);
  if (s->pitchMode == 1 && s->pitch < 0) {
    // Looking up from below the pivot: the eye comes closer so that it stays
    // within 60 units under it.
    const float cap = 60 / std::max(std::cos(s->pitch + 1.5707964f), 0.001f);
    // The cosine equals -sin(pitch): at pitch -0.5 the cap is about 125 units. Only the current
    // distance is cut, so the camera moves out again once the pitch rises; the minimum distance
    // wins over the cap.
    s->distance = std::max(std::min(s->distance, cap), s->minDistance);
  }

  Vec3 pv{pivot.x, pivot.y, pivot.z + s->height};
  if (pv.z > kGmCamFloorZ) pv.z = kGmCamFloorZ;

  const float cy = std::cos(s->yaw), sy = std::sin(s->yaw);
  float eyePitch = s->pitch, rearPitch = s->pitch;
  // The eye and the rear eye look over different ground, so each gets its own pitch. With the
  // surface floor the heights are corrected below instead.
  if (!(s->flags & (GM_CAM_SURFACE_FLOOR | GM_CAM_NO_TERRAIN))) {
    eyePitch = GmCamTerrainPitch(s, {cy, sy}, s->pitch, s->distance, pv);
    rearPitch = GmCamTerrainPitch(s, {-cy, -sy}, s->pitch, s->distance, pv);
  }
  const float d = s->distance;
  Vec3 eye{pv.x - d * std::cos(eyePitch) * cy, pv.y - d * std::cos(eyePitch) * sy, pv.z - d * std::sin(eyePitch)};
  Vec3 rear{pv.x + d * std::cos(rearPitch) * cy, pv.y + d * std::cos(rearPitch) * sy,
            pv.z - d * std::sin(rearPitch)};

  if ((s->flags & GM_CAM_SURFACE_FLOOR) && !(s->flags & GM_CAM_NO_TERRAIN)) {
    for (Vec3* p : {&eye, &rear}) {
      const float h = MapGetAltitude(PathPosition{p->x, p->y, 0, nullptr}, 0);
      // Smaller z is higher, so this raises the point to 100 units above the surface.
      if (p->z >= h - 100) p->z = h - 100;
    }
  }

  float lift = 0;
  if (eye.z > kGmCamFloorZ) lift = kGmCamFloorZ - eye.z;
  // The more negative lift wins: eye at 10 and rear at 30 give -30 and -50, and -50 is used.
  // Moving the pivot along with both eyes keeps the viewing angles.
  if (rear.z > kGmCamFloorZ && kGmCamFloorZ - rear.z <= lift) lift = kGmCamFloorZ - rear.z;
  if (lift != 0) {
    eye.z += lift;
    rear.z += lift;
    pv.z += lift;
  }

  if (!(s->flags & GM_CAM_NO_SIGHT) && d > 55) {
    float t = 1;
    // The eye is pulled in to the fraction t of the line from the pivot. The ground clearance
    // comes afterwards because it has to hold for the shortened position.
    if (MapIntersectSight(pv, eye, 4, &t)) eye = Vec3Sum(pv, Vec3Scaled(Vec3Diff(eye, pv), t));
    eye = GmCamSphereLift(eye);
  }

  // Placement is smoothed a second time here, on top of the eased angles and distance; a jump of
  // 500 units or more is taken at once.
  GmCamSmoothStep(&s->eye, dt, GM_CAM_UNSET, 10, eye, true);
  GmCamSmoothStep(&s->rearEye, dt, GM_CAM_UNSET, 10, rear, true);
  GmCamSmoothStep(&s->target, dt, GM_CAM_UNSET, 10, pv, true);
  s->fov[1] = fov;
  GmCamFovStep(s, dt);

  // The timers advance after the step has been placed. GmCamSetView does not advance them.
  for (float* timer : {&s->sinceKeyTurn, &s->sinceInput, &s->sinceMoveOrder, &s->sinceAgentOrder, &s->sinceReset,
                       &s->sinceZoom})
    *timer += dt;
}
