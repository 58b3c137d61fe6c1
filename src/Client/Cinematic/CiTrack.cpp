// The cinematic's camera: capturing the game camera, stepping the keyframe
// tracks, running due events and the camera pose.
#include "Base/rtl/LogApi.h"
#include "Client/Cinematic/CiScriptInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "AgentView/AvApi.h"

#include <cmath>
#include <limits>

namespace {

// Keeps the camera as an orbit (distance, yaw, pitch) around a look-at point and turns it into a
// world position only when the pose is asked for. An advance moves the clock, steps the orbit,
// field-of-view and look-at tracks into the cinematic's current values, then runs the due events.
// Keyframes are resolved lazily, when they become current or are being approached, so those that
// refer to the starting camera need the capture to have happened by then. The tracks must be in
// time order, since stepping looks only at their first two keyframes.
constexpr float kCiTrackPi = 3.1415927f;
constexpr float kCiTrackTwoPi = 6.2831855f;

float Fraction(float t, float from, float to, uint32_t flags) {
  // Equal times count as arrived, which avoids a division by zero. Keyframes at 2 and 6 seconds
  // with the clock at 3 give 0.25 before easing.
  const float e = to == from ? 1.0f : (t - from) / (to - from);
  return CiEase(flags, e);
}

float Lerp(float a, float b, float e) { return a + e * (b - a); }

// Drops due keyframes ahead of the current one: true when the track's
// current keyframe is due at all.
template <class Track>
bool Step(Track* track, float t) {
  // Until the first keyframe is due the caller leaves the camera value alone. The last keyframe is
  // never dropped, so a finished track holds its end value. With keyframes at 0, 2 and 5 and t =
  // 3, the one at 2 becomes current and the one at 5 is next.
  if (track->empty() || t < track->front().time) return false;
  while (track->size() >= 2 && t >= (*track)[1].time) track->pop_front();
  return true;
}

void ResolveOrbit(const CiCinematic* cin, CiOrbitKey* k) {
  // Command 24 stands for the starting orbit. Rewriting the id to 23 makes the substitution happen
  // once, although the pair step calls this every frame; the keyframe's own selector byte survives
  // it.
  if (k->id == 24) {
    const uint32_t d = k->orbit.d;
    k->orbit = cin->startOrbit;
    k->orbit.d = d;
    k->id = 23;
  }
  k->flags |= CI_KEY_RESOLVED;
}

void ResolveOrbitPair(const CiCinematic* cin, CiOrbitKey* k, CiOrbitKey* n) {
  ResolveOrbit(cin, k);
  ResolveOrbit(cin, n);
  // Runs every frame, so both yaws are wrapped afresh before the turn below is added again;
  // otherwise full turns would pile up.
  k->orbit.yaw = CiWrapAngle(k->orbit.yaw);
  n->orbit.yaw = CiWrapAngle(n->orbit.yaw);
  if (!(n->flags & (CI_KEY_YAW_DOWN | CI_KEY_YAW_UP))) {
    const float rise = n->orbit.yaw - k->orbit.yaw;
    // With no direction given, the shorter way round is chosen and stored in the flags. From yaw
    // 3.0 to -3.0 the rise is -6.0, below -pi, so the yaw goes up: the target becomes 3.283 and
    // the camera turns 0.283 instead of 6.0.
    n->flags |= (rise >= 0 && rise <= kCiTrackPi) || rise < -kCiTrackPi ? CI_KEY_YAW_UP : CI_KEY_YAW_DOWN;
  }
  if ((n->flags & CI_KEY_YAW_UP) && n->orbit.yaw < k->orbit.yaw) n->orbit.yaw += kCiTrackTwoPi;
  else if ((n->flags & CI_KEY_YAW_DOWN) && !(n->flags & CI_KEY_YAW_UP) && n->orbit.yaw > k->orbit.yaw)
    n->orbit.yaw -= kCiTrackTwoPi;
}

void StepOrbit(CiCinematic* cin) {
  if (!Step(&cin->orbits, cin->clock)) return;
  CiOrbitKey& k = cin->orbits[0];
  if (!(k.flags & CI_KEY_RESOLVED)) ResolveOrbit(cin, &k);
  // The flag sits on the destination: without it the current orbit holds until the next keyframe
  // is due, then the camera cuts to it.
  if (cin->orbits.size() >= 2 && (cin->orbits[1].flags & CI_KEY_INTERPOLATE)) {
    CiOrbitKey& n = cin->orbits[1];
    ResolveOrbitPair(cin, &k, &n);
    const float e = Fraction(cin->clock, k.time, n.time, n.flags);
    cin->orbit = CiOrbit{Lerp(k.orbit.distance, n.orbit.distance, e), Lerp(k.orbit.yaw, n.orbit.yaw, e),
                         Lerp(k.orbit.pitch, n.orbit.pitch, e), n.orbit.d};
  } else {
    cin->orbit = k.orbit;
  }
}

void ResolveFov(const CiCinematic* cin, CiFovKey* k) {
  if (k->flags & CI_KEY_RESOLVED) return;
  if (k->id == 26) k->angle = cin->defaultFov;
  k->flags |= CI_KEY_RESOLVED;
}

void StepFov(CiCinematic* cin) {
  if (!Step(&cin->fovs, cin->clock)) return;
  CiFovKey& k = cin->fovs[0];
  ResolveFov(cin, &k);
  float fov = k.angle;
  if (cin->fovs.size() >= 2 && (cin->fovs[1].flags & CI_KEY_INTERPOLATE)) {
    CiFovKey& n = cin->fovs[1];
    ResolveFov(cin, &n);
    fov = Lerp(k.angle, n.angle, Fraction(cin->clock, k.time, n.time, n.flags));
  }
  // An angle out of range is replaced by the default, not clamped to the nearest bound.
  cin->fov = fov < CI_FOV_MIN || fov > CI_FOV_TRACK_MAX ? CI_FOV_DEFAULT : fov;
}

void LogTarget(CiTargetKey* k, const char* format, uint32_t token) {
  if (k->logged) return;  // tried again every frame: once is enough for the log
  k->logged = true;
  LogMsg(2, format, int(token));
}

// A character's view position, lowered by 0.75 of its height.
bool CharacterPoint(const CiCinematic* cin, uint32_t token, Vec3* point) {
  const uint32_t agent = CiCinematicViewedAgent(cin, token);
  if (!agent) return false;
  AvGetAgentPos(agent, point);
  point->z -= 0.75f * AvGetAgentHeight(agent);
  return true;
}

void ResolveTarget(const CiCinematic* cin, CiTargetKey* k) {
  // A failed lookup leaves the keyframe aimed at the present look-at, so the camera doesn't jump.
  // The resolved flag is set only at the end, so an unresolved keyframe is tried again next frame.
  k->point = cin->lookAt;
  Vec3 p = cin->lookAt;
  switch (k->id) {
    case 29:
    case 33:
      if (!CharacterPoint(cin, k->a, &p))
        return LogTarget(k, "Character token %d unavailable for resolution", k->a);
      break;
    case 30:
    case 31: {
      auto it = cin->positions.find(k->a);
      if (it == cin->positions.end()) return LogTarget(k, "Position token %d unavailable for resolution", k->a);
      p = it->second;
      if (k->id == 31) {
        const uint32_t agent = CiCinematicViewedAgent(cin, k->c);
        if (!agent) return LogTarget(k, "Relative token %d unavailable for resolution", k->c);
        p.z -= AvGetAgentHeight(agent);
      }
      break;
    }
    default:
      p = cin->startLookAt;
      break;
  }
  k->point = p;
  k->flags |= CI_KEY_RESOLVED;
}

void StepTarget(CiCinematic* cin) {
  if (!Step(&cin->targets, cin->clock)) return;
  CiTargetKey& k = cin->targets[0];
  const uint32_t follow = CI_KEY_FOLLOW | CI_KEY_HOLD;
  // A current follow target tracks its character only while it also holds. Otherwise its point
  // stays fixed as the start of the move to the next target.
  if (!(k.flags & CI_KEY_RESOLVED) || (k.flags & follow) == follow) ResolveTarget(cin, &k);
  CiTargetKey* n = cin->targets.size() >= 2 ? &cin->targets[1] : nullptr;
  if (n && !(k.flags & CI_KEY_HOLD) && (n->flags & CI_KEY_INTERPOLATE)) {
    // A follow target being approached is looked up each frame, so the move ends where the
    // character is by then.
    if (!(n->flags & CI_KEY_RESOLVED) || (n->flags & CI_KEY_FOLLOW)) ResolveTarget(cin, n);
    const float e = Fraction(cin->clock, k.time, n->time, n->flags);
    cin->lookAt = Vec3{Lerp(k.point.x, n->point.x, e), Lerp(k.point.y, n->point.y, e), Lerp(k.point.z, n->point.z, e)};
  } else {
    cin->lookAt = k.point;
  }
  if (n && (n->flags & CI_KEY_INTERPOLATE)) cin->state |= CI_STATE_INTERPOLATING;
  else cin->state &= ~CI_STATE_INTERPOLATING;
}

}  // namespace

bool CiCinematicCaptureCamera(CiCinematic* cin) {
  // Infinity marks an unanswered query. An unanswered y or z also fails the check below, because
  // infinity minus infinity makes the distance NaN.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  Vec3 position{kInf, kInf, kInf}, lookAt{kInf, kInf, kInf};
  float fov = kInf;
  GameEvtCameraQueryRec rec{&position, &lookAt, &fov};
  GameEvtSend<GameEvtCameraQuery>(&rec);
  const float dx = position.x - lookAt.x, dy = position.y - lookAt.y, dz = position.z - lookAt.z;
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The answer is the game view's; a camera without one, or one standing on
  // its look-at, has no orbit to start from.
  if (!std::isfinite(position.x) || !std::isfinite(lookAt.x) || !std::isfinite(distance) || distance == 0) {
    LogMsg(2, "Cinematic: no game camera to start from");
    return false;
  }
  CiOrbit o;
  o.distance = distance;
  // Straight above or below the look-at the yaw is undefined: face along x.
  o.yaw = dx == 0 && dy == 0 ? 0.0f : CiWrapAngle(std::atan2(dy / distance, dx / distance));
  // Inverse of the pose formula: a camera at (3, 0, -4) from its look-at gives distance 5, yaw 0
  // and pitch asin(0.8), which the pose turns back into the same offset when the height offset is
  // 0.
  o.pitch = CiWrapAngle(std::asin(-dz / distance));
  cin->startOrbit = cin->orbit = o;
  cin->startLookAt = cin->lookAt = lookAt;
  cin->fov = cin->defaultFov = CI_FOV_DEFAULT;
  return true;
}

void CiCinematicAdvance(CiCinematic* cin, float seconds) {
  cin->clock += seconds;
  StepOrbit(cin);
  StepFov(cin);
  StepTarget(cin);
  while (!cin->events.empty() && cin->events.front().time <= cin->clock) {
    // Copied and removed before it runs, because running it may change the list. The front is read
    // again each round, so a newly scheduled event already due runs in this same call.
    const CiEvent e = cin->events.front();
    cin->events.pop_front();
    if (cin->events.empty()) cin->eventsSorted = true;
    CiCliScriptRun(cin, e);
  }
}

CiCameraPose CiCinematicCameraPose(CiCinematic* cin) {
  CiCameraPose pose;
  const Vec3 l = cin->lookAt;
  const CiOrbit& o = cin->orbit;
  pose.lookAt = l;
  // The upper bound is tighter than the track's: an angle of 2.5 stays in the state but is shown
  // as the default.
  pose.fov = cin->fov < CI_FOV_MIN || cin->fov > CI_FOV_POSE_MAX ? CI_FOV_DEFAULT : cin->fov;
  pose.interpolating = (cin->state & CI_STATE_INTERPOLATING) != 0;
  if (o.distance == 0) {
    // No pose stands at the look-at itself: keep the last one.
    if (!cin->zeroDistanceLogged)
      LogMsg(2, "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) lookAtStart=(%g,%g,%g), flags=%x",
             WorldSvcGet().MapGetCurrentId(), double(cin->clock), double(l.x), double(l.y), double(l.z), double(o.yaw),
             double(o.pitch), int(o.d), double(cin->startLookAt.x), double(cin->startLookAt.y),
             double(cin->startLookAt.z), cin->state);
    cin->zeroDistanceLogged = true;
    pose.position = cin->lastPosition;
    return pose;
  }
  // Lets the next stretch of zero distance log again.
  cin->zeroDistanceLogged = false;
  const float cp = std::cos(o.pitch);
  pose.position = Vec3{l.x + o.distance * cp * std::cos(o.yaw), l.y + o.distance * cp * std::sin(o.yaw),
                       l.z - o.distance * std::sin(o.pitch) - cin->heightOffset};
  cin->lastPosition = pose.position;
  return pose;
}
