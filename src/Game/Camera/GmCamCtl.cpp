// The camera controllers of the follow family (follow, turn steering,
// walking, mouse steering), the cinematic, circling, free and pair cameras,
// and the pieces they share.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Cinematic/CiCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Platform/Pr/PrApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Equals 0.08 degrees. The minus sign makes a positive drag lower yaw and pitch: 100 units at rate
// 1 turn by -0.1396 radians, or -8 degrees.
constexpr float kGmCamDragTurn = -0.0013962634f;  // radians per unit of drag
constexpr float kGmCamNotch = 93.75f;             // distance per wheel notch
constexpr uint32_t kGmCamPrefTurnHold = 91;

// Agent 0 is ruled out before the flag is asked for. The Updates that follow an agent test this
// first and return false, so no position is read for an agent without a view.
bool GmCamCtlHasView(uint32_t agent) { return agent && AvViewedAgentFlag(agent); }

// The yaw of the current view; false while eye or target is unset.
bool GmCamCtlViewYaw(const GmCamState* s, float* yaw) {
  const Vec3 d = Vec3Diff(s->target.current, s->eye.current);
  // Only x and y are tested because the yaw does not use z. On false, *yaw keeps the caller's
  // value, which the circling camera relies on for its fallback.
  if (!std::isfinite(d.x) || !std::isfinite(d.y)) return false;
  *yaw = std::atan2(d.y, d.x);
  return true;
}

// Both timers at least `t`: the user has left the camera alone for a while.
bool GmCamCtlQuiet(const GmCamState* s, float t) { return s->sinceInput >= t && s->sinceReset >= t; }

void GmCamCtlFacePlayerDir(Vec2 f) {
  const float d[2] = {f.x, f.y};
  ChCliSetPlayerFacing(d);
}

Vec2 GmCamCtlPlayerFacing() {
  float f[2];
  ChCliGetPlayerFacing(f);
  return {f[0], f[1]};
}

// The transform or normal limits, which every follow controller leaves behind.
void GmCamCtlLeaveLimits(GmCamState* s, uint32_t transform) {
  GmCamSetMaxDistance(s, transform ? GM_CAM_TRANSFORM_MAX : GM_CAM_NORMAL_MAX);
  GmCamSetMinDistance(s, transform ? GM_CAM_TRANSFORM_MIN : GM_CAM_NORMAL_MIN);
}

// First person overrides the transform limits. The follow family calls this each frame just before
// GmCamOrbit, so a change of effect or of first person takes hold in the same frame.
void GmCamCtlFollowLimits(GmCamState* s, uint32_t transform) {
  if (GmCamMod()->firstPerson) {
    GmCamSetMaxDistance(s, GM_CAM_FIRST_MAX);
    GmCamSetMinDistance(s, GM_CAM_FIRST_MIN);
  } else {
    GmCamCtlLeaveLimits(s, transform);
  }
}

// The point the follow family orbits: at head height, or ahead and above
// while transformed, or at a fixed height while raised.
Vec3 GmCamCtlPivot(const GmCamEffectCtl& c, uint32_t agent, bool crouchAware, Vec2* facing) {
  Vec3 p;
  AvGetAgentPos(agent, &p);
  AvGetAgentFacing(agent, facing);
  // Transform is tested before raised, so it wins when both are set.
  if (c.transform)
    return {p.x + GM_CAM_TRANSFORM_AHEAD * facing->x, p.y + GM_CAM_TRANSFORM_AHEAD * facing->y,
            p.z + GM_CAM_TRANSFORM_Z};
  if (c.raised) return {p.x, p.y, p.z + GM_CAM_RAISED_Z};
  const float h = AvGetAgentHeight(agent);
  // Smaller z is higher, so subtracting lifts the pivot above the agent's position. With a height
  // of 100 the pivot sits 92 units up, or 33 when state bit 0x2000 is set and the caller asked for
  // it.
  const float k = crouchAware && (AvGetCharState(agent) & 0x2000) ? 0.33f : 0.92f;
  return {p.x, p.y, p.z - k * h};
}

// Three notches outwards (less 0.5 a second) leave first person: back at the
// normal minimum, then one notch out.
void GmCamFirstPersonExit(GmCamController* c, GmCamState* s, uint32_t transform, float dt) {
  GmCamModule* m = GmCamMod();
  if (!m->firstPerson) return;
  // Single notches add 1 each and 0.5 a second drains away, so three of them pass 2 only if the
  // last comes within about two seconds of the first.
  if (m->firstPersonExit > 2) {
    m->firstPersonExit = 0;
    // The flag has to drop before c->Zoom below: in first person the controllers' own Zoom only
    // counts notches and would not move the camera.
    m->firstPerson = 0;
    GmCamCtlLeaveLimits(s, transform);
    GmCamAddDistance(s, 0, false);
    c->Zoom(s, -1);
  } else if (m->firstPersonExit > 0) {
    m->firstPersonExit = std::max(m->firstPersonExit - dt * 0.5f, 0.0f);
  }
}

// Walking and mouse steering draw the camera in to 275 units after a
// minute without orders, unless the player has ever zoomed.
void GmCamCtlIdleZoom(GmCamState* s, float dt) {
  // sinceZoom is not finite until the first zoom sets it to 0, which ends this drift. The pace is
  // 5 units a second, and the max stops it exactly at 275: with a goal of 276 and dt 0.5 the step
  // is -1, not -2.5.
  if (s->sinceAgentOrder >= 60 && s->sinceMoveOrder >= 60 && !std::isfinite(s->sinceZoom) && s->distanceGoal > 275)
    GmCamAddDistance(s, std::max(-5 * dt, 275 - s->distanceGoal), false);
}

// Moves the yaw goal to the yaw now on screen, so an unfinished slow turn is not carried on at the
// next controller's rate. If the view is unset, the goal stays and only the limits are restored.
void GmCamCtlLeaveTurning(GmCamState* s, uint32_t transform) {
  float yaw;
  if (GmCamCtlViewYaw(s, &yaw)) GmCamSetYawGoal(s, yaw, true);
  GmCamCtlLeaveLimits(s, transform);
}

}  // namespace

// ---- Shared pieces -------------------------------------------------------------------------

void GmCamBaseInput(GmCamState* s, uint32_t buttons, Vec2 d) {
  const float r = GmCamMod()->rate;
  // The right button wins when both are held, so a drag never turns and zooms at once.
  if (buttons & FrMaskRight) {
    if (d.x != 0) GmCamAddYaw(s, d.x * r * kGmCamDragTurn, true);
    if (d.y != 0) GmCamAddPitch(s, d.y * r * kGmCamDragTurn, true);
  } else if ((buttons & FrMaskMiddle) && d.y != 0) {
    // Dragging inwards slows down near the agent: the factor is 1 from a goal of 400 outwards and
    // 0.2 from 100 inwards. At a goal of 250 it is 0.6, so d.y of 0.1 changes the distance by -45.
    // Outward drags use the full factor.
    const float f = d.y < 0 ? 1 : std::clamp((s->distanceGoal - 25) * 0.0026666666f, 0.2f, 1.0f);
    GmCamAddDistance(s, d.y * f * -750, true);
    s->sinceZoom = 0;
  }
}

// Positive steps move in: 2 steps give -187.5 units. Zero returns early so that it does not count
// as a zoom, which would switch off the idle drift of GmCamCtlIdleZoom.
void GmCamBaseZoom(GmCamState* s, int32_t steps) {
  if (steps == 0) return;
  GmCamAddDistance(s, -float(steps) * kGmCamNotch, true);
  s->sinceZoom = 0;
}

// The drag is applied first and the player is turned afterwards. Free look skips the second step,
// so the camera can swing round without turning the player.
void GmCamTurnInput(GmCamState* s, uint32_t buttons, Vec2 d) {
  GmCamBaseInput(s, buttons, d);
  if (!(s->flags & GM_CAM_FREE_LOOK)) GmCamFacePlayer(s);
}

void GmCamController::Input(GmCamState* s, uint32_t buttons, Vec2 d) { GmCamBaseInput(s, buttons, d); }
void GmCamController::Zoom(GmCamState* s, int32_t steps) { GmCamBaseZoom(s, steps); }

// True when a key turn is more recent than both the last camera input and the last move order. A
// tie gives false: times of 0.5, 2 and 3 pass, but 0.5, 0.5 and 3 do not.
bool GmCamWalkedRecently(const GmCamState* s) {
  return s->sinceKeyTurn < s->sinceInput && s->sinceKeyTurn < s->sinceMoveOrder;
}

// On false, both the yaw goal and *rate are untouched, so callers preset their own rate and run
// their normal steering instead. On true, the goal points from the followed agent to the look-at
// agent.
bool GmCamTurnToLookAt(GmCamState* s, uint32_t agent, uint32_t lookAt, float* rate) {
  if (!agent || !lookAt) return false;
  Vec3 a, b;
  AvGetAgentPos(agent, &a);
  AvGetAgentPos(lookAt, &b);
  GmCamSetYawFromDir(s, b.x - a.x, b.y - a.y);
  *rate = 3.0f;
  return true;
}

// Gives 1 when the preference is on, or when the camera had input or a reset within the last
// second. Preferences that are not loaded yet count as off.
uint32_t GmCamTurnHold(const GmCamState* s) {
  const bool pref = PrIsLoaded() && PrGetBool(kGmCamPrefTurnHold);
  return !pref && GmCamCtlQuiet(s, 1) ? 0 : 1;
}

// These are flags, not counts: a repeated effect leaves the flag at 1, and one removal clears it.
void GmCamEffectCtl::EffectAdded(uint32_t type) {
  if (type == GM_CAM_EFFECT_TRANSFORM) transform = 1;
  if (type == GM_CAM_EFFECT_RAISED) raised = 1;
}

void GmCamEffectCtl::EffectRemoved(uint32_t type) {
  if (type == GM_CAM_EFFECT_TRANSFORM) transform = 0;
  if (type == GM_CAM_EFFECT_RAISED) raised = 0;
}

// ---- Mode 0: follow ------------------------------------------------------------------------

GmCamFollowCtl::GmCamFollowCtl(GmCamState* s, uint32_t lookAtAgent) : lookAt(lookAtAgent) {
  GmCamRestoreSaved(s);
  // The yaw swings to the player's facing only after a quarter second without input, so a mode
  // change in the middle of a drag does not pull the view away from the user.
  if (GmCamCtlQuiet(s, 0.25f)) {
    const Vec2 f = GmCamCtlPlayerFacing();
    GmCamSetYawFromDir(s, f.x, f.y);
  }
}

bool GmCamFollowCtl::Update(GmCamState* s, float dt, uint32_t agent) {
  if (!GmCamCtlHasView(agent)) return false;
  GmCamFirstPersonExit(this, s, transform, dt);
  Vec2 f;
  const Vec3 pivot = GmCamCtlPivot(*this, agent, true, &f);
  float rate = 6.0f;
  if (!GmCamTurnToLookAt(s, agent, lookAt, &rate)) {
    // While keys do not drive the turn, aligned mirrors the current state. Once they do, it
    // latches: after the yaw has lined up it stays true, even though further turning moves the
    // goal ahead of the view again. Until then the player's facing is left alone.
    if (!GmCamWalkedRecently(s)) {
      aligned = GmCamIsYawAligned(s);
    } else {
      aligned = aligned || GmCamIsYawAligned(s);
      if (aligned) {
        GmCamCtlFacePlayerDir(f);
        // The player takes the agent's facing whenever aligned, but the camera's yaw follows it
        // only after recent steering.
        if (ChCliRecentlySteered()) GmCamSetYawFromDir(s, f.x, f.y);
      }
    }
  }
  GmCamCtlFollowLimits(s, transform);
  GmCamOrbit(s, dt, rate, pivot, f, GmCamGetFovSetting());
  return true;
}

void GmCamFollowCtl::Leave(GmCamState* s) { GmCamCtlLeaveLimits(s, transform); }

void GmCamFollowCtl::Input(GmCamState* s, uint32_t buttons, Vec2 d) { GmCamTurnInput(s, buttons, d); }

void GmCamFollowCtl::Zoom(GmCamState* s, int32_t steps) {
  GmCamModule* m = GmCamMod();
  // In first person the distance does not change. Outward notches are collected for
  // GmCamFirstPersonExit, which the next Update runs, and inward ones are dropped.
  if (m->firstPerson) {
    if (steps < 0) m->firstPersonExit += float(-steps);
    return;
  }
  GmCamBaseZoom(s, steps);
  GmCamFacePlayer(s);
  // The wheel at the minimum distance enters first person.
  if (s->distanceGoal == GM_CAM_NORMAL_MIN) m->firstPerson = 1;
}

// ---- Mode 1: cinematic ---------------------------------------------------------------------

bool GmCamCinematicCtl::Update(GmCamState* s, float dt, uint32_t) {
  // The mode ends itself by lowering its own request. This frame yields no view, and the agent
  // argument is unused, so a cinematic needs no followed agent.
  if (!CiCliIsActive()) {
    GmCamSetRequest(GM_CAM_REQ_CINEMATIC, 0);
    return false;
  }
  Vec3 eye, target;
  float fov = 0;
  uint32_t flags = 0;
  CiCliGetCameraView(&eye, &target, dt, &fov, &flags);
  // The script's values come from content: a field of view of 0 keeps the last one.
  if (!(fov > 0 && std::isfinite(fov))) {
    GmCamModule* m = GmCamMod();
    if (!m->cinematicLogged) LogMsg(2, "GmCam: cinematic field of view %g; the last one stays", double(fov));
    m->cinematicLogged = true;
    fov = s->fov[1];
  }
  GmCamSetView(s, dt, eye, target, fov, (flags & CI_CAMERA_INTERPOLATING) != 0);
  // The request drops after the view is set, so the cinematic's last frame is still shown.
  if (flags & CI_CAMERA_ENDED) GmCamSetRequest(GM_CAM_REQ_CINEMATIC, 0);
  return true;
}

// ---- Mode 2: circling ----------------------------------------------------------------------

GmCamCircleCtl::GmCamCircleCtl(GmCamState* s, Vec2 f) {
  const float a = std::atan2(f.y, f.x);
  // Starts at the facing, so an unset view leaves v equal to a.
  float v = a;
  GmCamCtlViewYaw(s, &v);
  // Chooses the short way round from the view to the facing. With a = 3 and v = -3, a is larger
  // but the gap of 6 exceeds pi, so the direction is -1 and the yaw runs down through -pi. Equal
  // angles also give -1.
  direction = (a > v) == (std::fabs(a - v) < 3.14159265f) ? 1.0f : -1.0f;
  GmCamSetMinDistance(s, 150);
  // The two angles are 15 and 45 degrees.
  GmCamSetPitchCurve(s, 0.2617994f, 0.7853982f, 150, 700);
  GmCamSetHeightGoal(s, 0);
  GmCamSetGoals(s, v, 700);
}

bool GmCamCircleCtl::Update(GmCamState* s, float dt, uint32_t agent) {
  if (!GmCamCtlHasView(agent)) return false;
  // At 0.04 radians a second, a full circle takes about 157 seconds.
  if (autoTurn) GmCamAddYaw(s, dt * direction * 0.04f, false);
  AvBarRecord health;
  AvGetCharHealth(agent, &health);
  // A dead agent lies on the ground: the camera circles its feet.
  const float g = (health.state & 0x10) ? 0 : -0.92f * AvGetAgentHeight(agent);
  // The height moves at most 100 units a second, so a death lowers the view smoothly: for an agent
  // 100 high, going from -92 to 0 takes 0.92 seconds. The clamp prevents overshoot.
  const float step = 100 * dt;
  heightOffset += std::clamp(g - heightOffset, -step, step);
  GmCamSetHeightGoal(s, heightOffset);
  Vec3 p;
  Vec2 f;
  AvGetAgentPos(agent, &p);
  AvGetAgentFacing(agent, &f);
  GmCamOrbit(s, dt, 0.2f, p, f, GmCamGetFovSetting());
  return true;
}

void GmCamCircleCtl::Leave(GmCamState* s) { GmCamSetMinDistance(s, GM_CAM_NORMAL_MIN); }

void GmCamCircleCtl::Input(GmCamState* s, uint32_t buttons, Vec2 d) {
  // Any input or zoom hands the camera to the user: the automatic turn stops, and nothing in these
  // methods starts it again.
  autoTurn = 0;
  GmCamSetManualPitch(s);
  GmCamBaseInput(s, buttons, d);
}

void GmCamCircleCtl::Zoom(GmCamState* s, int32_t steps) {
  autoTurn = 0;
  GmCamSetManualPitch(s);
  GmCamBaseZoom(s, steps);
}

// ---- Mode 3: free --------------------------------------------------------------------------

namespace {

// Equals 0.05 degrees. At speed factor 1, turning runs from 2.5 degrees a second at the starting
// speed to 250 at the top speed.
constexpr float kGmCamFreeTurn = 0.0008726647f;

// The free camera's view as a line of system text.
void GmCamFreePrint(const GmCamState* s) {
  const Vec3& t = s->target.current;
  const Vec3& e = s->eye.current;
  const Vec3 d = Vec3Diff(t, e);
  // Subtracting pi gives the direction from the target back to the eye, and adding 360 to
  // negatives puts it in 0 to 360. A view along +x prints as 180.
  float yaw = (std::atan2(d.y, d.x) - 3.14159265f) * 57.295776f;
  if (yaw < 0) yaw += 360;
  const float distance = std::sqrt(Vec3LengthSq(d));
  // The clamp keeps rounding from pushing the ratio outside asin's range, and a distance of 0
  // skips the division. Since z grows downwards, a positive angle means looking down.
  const float elevation = distance > 0 ? std::asin(std::clamp(d.z / distance, -1.0f, 1.0f)) * 57.295776f : 0;
  char line[256];
  std::snprintf(line, sizeof line,
                "TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %.0f, %.0f)    Angle: (%.0f, %.0f)    "
                "ViewDistance: (%.0f)    Fov: (%.0f)",
                double(t.x), double(t.y), double(t.z), double(e.x), double(e.y), double(e.z), double(yaw),
                double(elevation), double(distance), double(s->fov[0] * 57.295776f));
  wchar wide[256];
  size_t i = 0;
  // Widens byte by byte and stops one short of the array's end to leave room for the terminator.
  for (; line[i] && i + 1 < 256; ++i) wide[i] = wchar(line[i]);
  wide[i] = 0;
  CommCliPostText(COMM_CHANNEL_SYSTEM, TextFormatId(8, 7, static_cast<const wchar*>(wide), 0));
}

}  // namespace

GmCamFreeCtl::GmCamFreeCtl(GmCamState* s) {
  // The camera orbits this point instead of an agent. It starts at the current eye, or at the
  // origin while the eye is unset.
  point = std::isfinite(s->eye.current.x) ? s->eye.current : Vec3{0, 0, 0};
  GmCamSetHeightGoal(s, 0);
  GmCamRestoreSaved(s);
  // These flags and the terrain budget outlive the controller object, so Leave has to run to undo
  // them.
  s->flags |= GM_CAM_NO_SIGHT | GM_CAM_NO_TERRAIN;
  MapSetTerrainBudget(1);
}

bool GmCamFreeCtl::Update(GmCamState* s, float dt, uint32_t agent) {
  // The point moves freely, yet the followed agent must still have a view, otherwise no view is
  // produced.
  if (!GmCamCtlHasView(agent)) return false;
  const uint32_t keys = GmCamMod()->freeKeys;
  const float sf = GmCamMod()->speedFactor;
  const float turn = dt * turnSpeed * kGmCamFreeTurn;
  if (keys & GM_CAM_KEY_TURN_LEFT) GmCamAddYaw(s, turn, true);
  if (keys & GM_CAM_KEY_TURN_RIGHT) GmCamAddYaw(s, -turn, true);
  if (keys & GM_CAM_KEY_PITCH_UP) GmCamAddPitch(s, turn, true);
  if (keys & GM_CAM_KEY_PITCH_DOWN) GmCamAddPitch(s, -turn, true);

  Vec3 v = Vec3Diff(s->target.current, s->eye.current);
  const float len = std::sqrt(Vec3LengthSq(v));
  // A zero or non-finite length gives a zero direction, so the forward, back and sideways keys do
  // nothing instead of spoiling the point with NaN.
  v = len > 0 && std::isfinite(len) ? Vec3Scaled(v, 1 / len) : Vec3{0, 0, 0};
  const float step = moveSpeed * dt;
  if (keys & GM_CAM_KEY_FORWARD) Vec3AddTo(point, Vec3Scaled(v, step));
  if (keys & GM_CAM_KEY_BACK) Vec3AddTo(point, Vec3Scaled(v, -step));
  if (keys & GM_CAM_KEY_LEFT) {
    // Sideways movement uses the view direction turned by 90 degrees in the ground plane and
    // leaves z alone. For a view along +x, left adds step to y. The steeper the view, the shorter
    // the sidestep.
    point.x -= v.y * step;
    point.y += v.x * step;
  }
  if (keys & GM_CAM_KEY_RIGHT) {
    point.x += v.y * step;
    point.y -= v.x * step;
  }
  // Vertical movement runs at a fifth of the speed, and up means a smaller z.
  if (keys & GM_CAM_KEY_UP) point.z -= step * 0.2f;
  if (keys & GM_CAM_KEY_DOWN) point.z += step * 0.2f;

  // Held keys speed up to 100 times the start; released they slow back down.
  const float e = sf * dt;
  // Mask 0x3F drives the move speed and 0x780 the turn speed, so each rises and falls separately.
  // From 50 to 5000 takes about 2.8 seconds, and the way back half that. The speed factor scales
  // pace and bounds alike, so these times do not depend on it.
  moveSpeed = keys & 0x3F ? std::min(moveSpeed + e * 1750, sf * 5000) : std::max(moveSpeed - e * 3500, sf * 50);
  turnSpeed = keys & 0x780 ? std::min(turnSpeed + e * 1750, sf * 5000) : std::max(turnSpeed - e * 3500, sf * 50);

  GmCamSetMinDistance(s, 25);
  GmCamSetMaxDistance(s, 900);
  if (keys & GM_CAM_KEY_PRINT) {
    // The printed flag gives one line per key press, however many frames the key is held.
    if (!printed) GmCamFreePrint(s);
    printed = 1;
  } else {
    printed = 0;
  }
  // With no agent to face, a fixed direction is passed, and the default field of view replaces the
  // user's setting.
  GmCamOrbit(s, dt, 6.0f, point, {1, 0}, GM_CAM_FOV_DEFAULT);
  return true;
}

void GmCamFreeCtl::Leave(GmCamState* s) {
  MapSetTerrainBudget(0);
  s->flags &= ~(GM_CAM_NO_SIGHT | GM_CAM_NO_TERRAIN);
}

void GmCamFreeCtl::Input(GmCamState* s, uint32_t buttons, Vec2 d) { GmCamTurnInput(s, buttons, d); }

void GmCamFreeCtl::Zoom(GmCamState* s, int32_t steps) {
  GmCamBaseZoom(s, steps);
  GmCamFacePlayer(s);
}

// ---- Mode 4: turn steering -----------------------------------------------------------------

GmCamTurnSteerCtl::GmCamTurnSteerCtl(GmCamState* s, uint32_t lookAtAgent) : lookAt(lookAtAgent) {
  GmCamRestoreSaved(s);
  // Starting from the present state keeps the first Update from taking an ongoing hold for a new
  // one.
  holding = GmCamTurnHold(s);
}

bool GmCamTurnSteerCtl::Update(GmCamState* s, float dt, uint32_t agent) {
  if (!GmCamCtlHasView(agent)) return false;
  Vec2 f;
  const Vec3 pivot = GmCamCtlPivot(*this, agent, false, &f);
  float rate = 0.7f;
  if (!GmCamTurnToLookAt(s, agent, lookAt, &rate)) {
    const uint32_t h = GmCamTurnHold(s);
    if (h) {
      float yaw;
      // When a hold begins, the yaw goal is set to the yaw on screen. Otherwise the rest of a slow
      // turn at rate 0.7 would be rushed through at 8.
      if (!holding && GmCamCtlViewYaw(s, &yaw)) GmCamSetYawGoal(s, yaw, true);
      rate = 8.0f;
    } else {
      GmCamSetYawFromDir(s, f.x, f.y);
    }
    holding = h;
  }
  GmCamCtlFollowLimits(s, transform);
  GmCamOrbit(s, dt, rate, pivot, f, GmCamGetFovSetting());
  return true;
}

void GmCamTurnSteerCtl::Leave(GmCamState* s) { GmCamCtlLeaveTurning(s, transform); }

void GmCamTurnSteerCtl::Input(GmCamState* s, uint32_t, Vec2 d) {
  // Update aims the yaw at the look-at agent each frame, so a drag is ignored here. The buttons
  // are not read at all: in this mode mouse movement alone turns the camera.
  if (lookAt) return;
  const float r = GmCamMod()->rate;
  if (d.x != 0) GmCamAddYaw(s, d.x * r * kGmCamDragTurn, false);
  if (d.y != 0) GmCamAddPitch(s, d.y * r * kGmCamDragTurn, false);
}

// ---- Mode 5: walking -----------------------------------------------------------------------

GmCamWalkCtl::GmCamWalkCtl(GmCamState* s) { GmCamRestoreSaved(s); }

bool GmCamWalkCtl::Update(GmCamState* s, float dt, uint32_t agent) {
  if (!GmCamCtlHasView(agent)) return false;
  GmCamFirstPersonExit(this, s, transform, dt);
  Vec2 agentFacing;
  const Vec3 pivot = GmCamCtlPivot(*this, agent, false, &agentFacing);
  const Vec2 f = GmCamCtlPlayerFacing();
  // Yaw and orbit use the player's facing, while the agent's own facing only places the pivot. A
  // recent drag or free look suspends the pull behind the player.
  if (GmCamCtlQuiet(s, 0.25f) && !(s->flags & GM_CAM_FREE_LOOK)) GmCamSetYawFromDir(s, f.x, f.y);
  GmCamCtlIdleZoom(s, dt);
  GmCamCtlFollowLimits(s, transform);
  GmCamOrbit(s, dt, 8.0f, pivot, f, GmCamGetFovSetting());
  return true;
}

void GmCamWalkCtl::Leave(GmCamState* s) { GmCamCtlLeaveLimits(s, transform); }

void GmCamWalkCtl::Input(GmCamState* s, uint32_t buttons, Vec2 d) { GmCamTurnInput(s, buttons, d); }

void GmCamWalkCtl::Zoom(GmCamState* s, int32_t steps) {
  GmCamModule* m = GmCamMod();
  // Unlike in the follow mode, reaching the minimum distance here does not enter first person.
  if (!m->firstPerson)
    GmCamBaseZoom(s, steps);
  else if (steps < 0)
    m->firstPersonExit += float(-steps);
}

// ---- Mode 6: mouse steering ----------------------------------------------------------------

GmCamMouseSteerCtl::GmCamMouseSteerCtl(GmCamState* s) { GmCamRestoreSaved(s); }

bool GmCamMouseSteerCtl::Update(GmCamState* s, float dt, uint32_t agent) {
  if (!GmCamCtlHasView(agent)) return false;
  Vec2 f;
  const Vec3 pivot = GmCamCtlPivot(*this, agent, false, &f);
  // After a quarter second without input the yaw returns to the agent's facing. The low orbit rate
  // of 0.8 makes that a gradual swing.
  if (GmCamCtlQuiet(s, 0.25f)) GmCamSetYawFromDir(s, f.x, f.y);
  GmCamCtlIdleZoom(s, dt);
  GmCamCtlFollowLimits(s, transform);
  GmCamOrbit(s, dt, 0.8f, pivot, f, GmCamGetFovSetting());
  return true;
}

void GmCamMouseSteerCtl::Leave(GmCamState* s) { GmCamCtlLeaveTurning(s, transform); }

// ---- Mode 9: pair --------------------------------------------------------------------------

namespace {

constexpr uint32_t kGmCamPairGroup = 0x6E6F6E63;  // "nonc"

// The first listed agent: the pair's partner of group "nonc" among the
// agents of filter 128, else any agent of filter 8.
uint32_t GmCamPairPartner(Array<uint32_t>* list) {
  // The list belongs to the controller and is reused each frame. It is emptied before each listing
  // and again at the end, so no agent id is kept between frames; the result is 0 when both
  // listings yield nobody.
  list->SetCount(0);
  AvListAgents(128, list);
  uint32_t partner = 0;
  for (uint32_t i = 0; i < list->Count() && !partner; ++i)
    if (GmCamAgentGroup((*list)[i]) == kGmCamPairGroup) partner = (*list)[i];
  if (!partner) {
    list->SetCount(0);
    AvListAgents(8, list);
    if (list->Count()) partner = (*list)[0];
  }
  list->SetCount(0);
  return partner;
}

}  // namespace

GmCamPairCtl::GmCamPairCtl(GmCamState* s) {
  GmCamRestoreSaved(s);
  GmCamSetMaxDistance(s, GM_CAM_NORMAL_MAX);
  GmCamSetMinDistance(s, GM_CAM_NORMAL_MIN);
}

bool GmCamPairCtl::Update(GmCamState* s, float dt, uint32_t agent) {
  if (!GmCamCtlHasView(agent)) return false;
  const uint32_t partner = GmCamPairPartner(&list);
  Vec3 pivot;
  Vec2 f;
  AvGetAgentPos(agent, &pivot);
  AvGetAgentFacing(agent, &f);
  const float h = AvGetAgentHeight(agent);
  pivot.z -= 0.92f * h;
  bool recent;
  if (GmCamWalkedRecently(s)) {
    // The same latch as in the follow controller: during key turning, aligned can become true but
    // not fall back.
    aligned = aligned || GmCamIsYawAligned(s);
    recent = true;
  } else {
    aligned = GmCamIsYawAligned(s);
    recent = false;
  }
  // Without a partner this acts much like the follow mode, and the normal limits are set again
  // because an earlier frame may have left 600 to 800.
  if (!partner) {
    if (recent && aligned) GmCamCtlFacePlayerDir(f);
    GmCamSetMaxDistance(s, GM_CAM_NORMAL_MAX);
    GmCamSetMinDistance(s, GM_CAM_NORMAL_MIN);
    GmCamOrbit(s, dt, 6.0f, pivot, f, GmCamGetFovSetting());
    return true;
  }
  GmCamSetMaxDistance(s, 800);
  GmCamSetMinDistance(s, 600);
  Vec3 q;
  AvGetAgentPos(partner, &q);
  // The followed agent's height serves for both ends, so the partner's own size does not tilt or
  // shift the midpoint.
  q.z -= 0.92f * h;
  const Vec3 half = Vec3Scaled(Vec3Diff(q, pivot), 0.5f);
  const Vec3 mid = Vec3Sum(pivot, half);
  const float a = -0.2007129f, dx = q.x - pivot.x, dy = q.y - pivot.y;
  // Turns the line to the partner by -11.5 degrees, so the view runs slightly across the pair. For
  // dx = 100 and dy = 0 the result is about (98, -19.9). The length stays that of the line, not 1.
  const Vec2 dir{std::cos(a) * dx - std::sin(a) * dy, std::sin(a) * dx + std::cos(a) * dy};
  // The yaw is drawn to the pair only while the player turns by keys and has left the camera alone
  // for a quarter second.
  if (recent && GmCamCtlQuiet(s, 0.25f)) GmCamSetYawFromDir(s, dir.x, dir.y);
  GmCamOrbit(s, dt, 6.0f, mid, dir, GmCamGetFovSetting());
  return true;
}

void GmCamPairCtl::Input(GmCamState* s, uint32_t buttons, Vec2 d) {
  GmCamSetManualPitch(s);
  GmCamBaseInput(s, buttons, d);
}

void GmCamPairCtl::Zoom(GmCamState* s, int32_t steps) {
  GmCamSetManualPitch(s);
  GmCamBaseZoom(s, steps);
}
