// Movement input: keys, mouse, steering and ground clicks to moves of the
// player's own character. Server traffic is thinned: key moves are announced
// on a change of input or turn, when the 768-unit target comes within 256
// units, or when the direction drifts far enough for the time since the last
// announcement; in between, and not within 50 ms of an announcement, only
// the local character is corrected.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/TimeApi.h"
#include "Game/View/GmWalkInternal.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Os/OsMouseApi.h"

#include <cmath>
#include <cstring>

namespace {

constinit GmWalkState s_gmWalk{};
GmWalkPeers s_gmWalkRealPeers;
GmWalkPeers* s_gmWalkPeers = &s_gmWalkRealPeers;

constexpr float kGmWalkTapSeconds = 0.2f;
constexpr uint32_t kGmWalkHoldFirstMs = 750;
constexpr uint32_t kGmWalkHoldRepeatMs = 100;
constexpr uint32_t kGmWalkSteerMs = 16;
constexpr uint32_t kGmWalkCorrectMs = 50;
constexpr uint32_t kGmWalkAboutFaceMs = 500;
constexpr float kGmWalkNearSq = 65536;  // 256 units
constexpr float kGmWalkDriftSq = 0.0003f;
constexpr float kGmWalkTurnSpeed = 2.0943952f;  // radians per second at full rate
constexpr float kGmWalkSteerQuarter = 1.5707964f;
constexpr float kGmWalkAboutFaceDistance = 2;

GmWalkPeers& GmWalkPeer() { return *s_gmWalkPeers; }

// A player whose agent has a character view: nothing moves without one.
bool GmWalkHasCharacter() {
  const uint32_t player = s_gmWalk.player;
  return player && GmWalkPeer().HasView(GmWalkPeer().AgentOf(player));
}

bool GmWalkIsZero(Vec2 v) { return v.x == 0 && v.y == 0; }

// A time stamp: 0 means "not set", so a clock reading of 0 is kept as 1.
uint32_t GmWalkStamp(uint32_t now) { return now ? now : 1; }

// The camera's view direction on the ground, of about unit length; (0, 0)
// before the camera has a view (or looking straight down).
Vec2 GmWalkCameraDir() {
  const Vec3 c = GmWalkPeer().CamViewVector();
  return Vec2NormalizeFast(Vec2{c.x, c.y});
}

// The camera's direction, or without one the character's own facing, so
// that it never faces (0, 0).
Vec2 GmWalkCameraGround(Vec2 facing) {
  const Vec2 d = GmWalkCameraDir();
  return GmWalkIsZero(d) ? facing : d;
}

// The character faces the camera's direction, when the camera has one.
void GmWalkFaceCamera() {
  const Vec2 d = GmWalkCameraDir();
  if (!GmWalkIsZero(d)) GmWalkPeer().SetFacing(d);
}

// The map under a game-view mouse point: the ray from the near to the far
// plane through it.
bool GmWalkCastRay(Vec2 point, Vec3* hit, uint32_t* plane) {
  const Vec3 nearPoint = GmWalkPeer().ScreenToWorld(0, point);
  const Vec3 farPoint = GmWalkPeer().ScreenToWorld(1, point);
  const Vec3 dir = Vec3Normalized(Vec3{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z});
  return GmWalkPeer().Intersect(nearPoint, dir, hit, plane);
}

// The six held actions, each with its opposite: the last pressed of a pair
// wins, and letting it go falls back to the other while that is held.
struct GmWalkPair {
  uint32_t action, opposite;
  uint32_t GmWalkState::*mine;
  uint32_t GmWalkState::*other;
};
constexpr GmWalkPair kGmWalkPairs[] = {
    {GM_WALK_STRAFE_LEFT, GM_WALK_STRAFE_RIGHT, &GmWalkState::strafeLeft, &GmWalkState::strafeRight},
    {GM_WALK_STRAFE_RIGHT, GM_WALK_STRAFE_LEFT, &GmWalkState::strafeRight, &GmWalkState::strafeLeft},
    {GM_WALK_TURN_LEFT, GM_WALK_TURN_RIGHT, &GmWalkState::turnLeft, &GmWalkState::turnRight},
    {GM_WALK_TURN_RIGHT, GM_WALK_TURN_LEFT, &GmWalkState::turnRight, &GmWalkState::turnLeft},
    {GM_WALK_BACKWARD, GM_WALK_FORWARD, &GmWalkState::backward, &GmWalkState::forward},
    {GM_WALK_FORWARD, GM_WALK_BACKWARD, &GmWalkState::forward, &GmWalkState::backward},
};

const GmWalkPair* GmWalkFindPair(uint32_t action) {
  for (const GmWalkPair& p : kGmWalkPairs)
    if (p.action == action) return &p;
  return nullptr;
}

void GmWalkOnTapTimer(const EvtDispatchInfo*, const void* data) {
  EvtTimerInfo info;
  memcpy(&info, data, sizeof info);
  GmWalkTimerProc(uint32_t(info.userData));
}

void GmWalkStartTap(uint32_t slot) { EvtSetTimer(GmWalkOnTapTimer, slot, kGmWalkTapSeconds); }
void GmWalkStopTap(uint32_t slot) { EvtKillTimer(GmWalkOnTapTimer, slot); }

// Ends a hold-to-walk: the character faces the camera and stops.
void GmWalkEndHold() {
  GmWalkState& s = s_gmWalk;
  s.holdWalk = 0;
  GmWalkFaceCamera();
  GmWalkPeer().CamRequest(GM_WALK_CAM_HOLD, 0);
  GmWalkClearDestination();
}

// Hold-to-walk: the left button held on the ground follows the cursor, first after
// 750 ms, then every 100 ms.
void GmWalkHoldBranch(const AgPos& pos, uint32_t now, bool suspended) {
  GmWalkState& s = s_gmWalk;
  const uint32_t held = now - s.pressTime;
  const bool due = held >= kGmWalkHoldFirstMs || (s.holdWalk && held >= kGmWalkHoldRepeatMs);
  if (!due) return;
  Vec3 hit;
  uint32_t plane = 0;
  if (!suspended && GmWalkCastRay(s.cursor, &hit, &plane))
    GmWalkSendMove(pos, Vec2{hit.x - pos.x, hit.y - pos.y}, GM_WALK_DISTANCE, 1, 0, 1);
  if (!s.holdWalk) GmWalkPeer().CamRequest(GM_WALK_CAM_HOLD, 1);
  s.holdWalk = 1;
  s.pressTime = GmWalkStamp(now);
}

// About-face: turn round to face the camera (facing = -view) with a short move.
void GmWalkAboutFaceBranch(const AgPos& pos, Vec2 facing, bool suspended) {
  GmWalkState& s = s_gmWalk;
  s.aboutFacePending = 0;
  if (suspended) return;
  const Vec2 d = GmWalkCameraGround(facing);
  if (GmWalkIsZero(d)) return;  // no direction to turn from
  const Vec2 back{-d.x, -d.y};
  GmWalkSetTurnRate(0);
  GmWalkSendMove(pos, back, kGmWalkAboutFaceDistance, 1, 0, 1);
  GmWalkPeer().SetFacing(back);
}

// Steering: the steering vector, relative to the camera, at most every 16 ms.
void GmWalkSteerBranch(const AgPos& pos, Vec2 facing, uint32_t now, bool suspended) {
  GmWalkState& s = s_gmWalk;
  const bool zero = GmWalkIsZero(s.steer);
  if (!suspended && !zero && (s.lastSteerTime == 0 || now - s.lastSteerTime >= kGmWalkSteerMs)) {
    const Vec2 c = GmWalkCameraGround(facing);
    const float angle = std::atan2(s.steer.y, s.steer.x) - kGmWalkSteerQuarter + std::atan2(c.y, c.x);
    GmWalkSendMove(pos, Vec2{std::cos(angle), std::sin(angle)}, GM_WALK_DISTANCE, 1, 0, 1);
    s.lastSteerTime = GmWalkStamp(now);
  }
  if (!s.steering) {
    GmWalkPeer().CamRequest(GM_WALK_CAM_STEER, 1);
    s.steering = 1;
  } else if (zero) {
    // Suspended, the walk the suspension started is left alone.
    if (!suspended) GmWalkFaceCamera();
    GmWalkPeer().CamRequest(GM_WALK_CAM_STEER, 0);
    if (!suspended) GmWalkClearDestination();
    s.steering = 0;
    s.lastSteerTime = 0;
  }
}

// The movement keys. False when neither this tick nor the last had
// any input and no about-face window is open (the tick ends without
// touching camera request 4).
bool GmWalkKeysBranch(uint32_t agent, const AgPos& pos, Vec2 facing, uint32_t now, float elapsed, bool suspended,
                      bool* active) {
  GmWalkState& s = s_gmWalk;
  GmWalkPeers& peer = GmWalkPeer();
  const bool freeLook = peer.CamFreeLook() != 0;
  const bool strafeMode = (s.mouseWalk & FrMaskRight) && !freeLook;
  const bool bothButtons = (s.mouseWalk & (GM_WALK_MOUSE_LEFT | FrMaskRight)) == (GM_WALK_MOUSE_LEFT | FrMaskRight);
  const int32_t forward = int32_t(s.autoRun || s.forward || bothButtons ? 1 : 0) - int32_t(s.backward);
  int32_t side = int32_t(s.strafeRight) - int32_t(s.strafeLeft);
  float turn = 0;
  if (strafeMode) {
    side += int32_t(s.turnRight) - int32_t(s.turnLeft);
  } else {
    turn = float(int32_t(s.turnLeft) - int32_t(s.turnRight));
    // Turning in place waits until the character stands still and may turn.
    if (forward == 0 && side == 0 && turn != 0) {
      const Vec3 motion = peer.Motion(agent);
      if (!(motion.x == 0 && motion.y == 0 && motion.z == 0) || peer.MoveLocked()) turn = 0;
    }
  }
  // Idle now and before: nothing to do, but an about-face's 500-ms camera
  // window still has to close.
  if (forward == 0 && side == 0 && turn == 0 && s.prevForward == 0 && s.prevSide == 0 && s.prevTurn == 0)
    return s.aboutFaceTime != 0;
  if (turn != 0 && s.prevTurn == 0) peer.CamResetTurnTimer();
  const bool moving = forward != 0 || side != 0;
  *active = moving || turn != 0;
  if (!suspended && moving && !s.request4 && !freeLook) {
    const Vec2 d = GmWalkCameraGround(facing);
    if (!GmWalkIsZero(d)) {
      facing = d;
      peer.SetFacing(facing);
    }
  }
  // The turn ramp: full rate in place, eased in while moving.
  if (turn == 0) {
    s.turnTime = 0;
  } else if (!moving) {
    s.turnTime = INFINITY;
  } else {
    if (s.turnTime < 0.5f) {
      turn *= 0.425f;
    } else if (s.turnTime < 0.75f) {
      turn *= 0.565f;
    } else if (s.turnTime < 1.0f) {
      turn *= 0.752f;
    }
    s.turnTime += elapsed;
  }
  if (!suspended && turn != 0) {
    const float angle = std::atan2(facing.y, facing.x) + turn * elapsed * kGmWalkTurnSpeed;
    facing = Vec2{std::cos(angle), std::sin(angle)};
    peer.SetFacing(facing);
  }
  const Vec2 f = Vec2Scaled(facing, float(forward));
  const Vec2 sv = Vec2Scaled(Vec2{facing.y, -facing.x}, float(side));
  Vec2 m;
  if (forward == 0) {
    m = sv;
  } else if (side == 0) {
    m = f;
  } else if (forward > 0) {
    m = Vec2NormalizeFast(Vec2{2 * f.x + sv.x, 2 * f.y + sv.y});
  } else {
    m = Vec2NormalizeFast(Vec2Sum(f, sv));
  }
  if (!suspended) {
    const bool turnChanged = turn != s.lastTurnRate;
    bool changed = turnChanged || forward != s.prevForward || side != s.prevSide || (s.prevTurn != 0 && turn == 0);
    float drift = 0;
    if (moving) {
      const Vec2 d{s.destination.x - pos.x, s.destination.y - pos.y};
      if (!std::isfinite(d.x) || !std::isfinite(d.y)) {
        // No direction target (the destination is none): announce.
        changed = true;
      } else {
        const Vec2 diff = Vec2Diff(m, Vec2NormalizeFast(d));
        drift = Vec2LengthSq(diff);
        if (!changed) changed = Vec2LengthSq(d) < kGmWalkNearSq || GmWalkMoveWorthSending(now - s.lastSendTime, diff);
      }
    }
    if (turnChanged) GmWalkSetTurnRate(turn);
    if (changed) {
      if (moving) {
        GmWalkSendMove(pos, m, GM_WALK_DISTANCE, forward, side, 1);
      } else {
        GmWalkClearDestination();
      }
    } else if (moving && now - s.lastSendTime >= kGmWalkCorrectMs && drift >= kGmWalkDriftSq) {
      GmWalkSendMove(pos, m, GM_WALK_DISTANCE, forward, side, 0);
    }
    if (turnChanged || changed) s.lastSendTime = now;
  }
  s.prevForward = forward;
  s.prevSide = side;
  s.prevTurn = turn;
  return true;
}

}  // namespace

const GmWalkState& GmWalkTestState() { return s_gmWalk; }
void GmWalkTestSetPeers(GmWalkPeers* peers) { s_gmWalkPeers = peers ? peers : &s_gmWalkRealPeers; }
void GmWalkTestForget() { s_gmWalk = GmWalkState{}; }

void GmWalkRegisterKeys(FrId frame) {
  static constexpr uint32_t kGmWalkKeys[] = {GM_WALK_STRAFE_LEFT, GM_WALK_STRAFE_RIGHT, GM_WALK_TURN_LEFT,
                                             GM_WALK_TURN_RIGHT,  GM_WALK_BACKWARD,     GM_WALK_ABOUT_FACE,
                                             GM_WALK_FORWARD,     GM_WALK_AUTO_RUN};
  for (uint32_t action : kGmWalkKeys) FrAddHotkey(frame, action, FR_HOTKEY_ANY_MODS);
}

void GmWalkSetPlayer(uint32_t player) {
  GmWalkClearState();
  s_gmWalk.player = player;
}

void GmWalkReset() {
  GmWalkClearState();
  s_gmWalk.mode = 0;
  s_gmWalk.player = 0;
}

void GmWalkEnableDoubleTap(uint32_t on) {
  if (on) {
    s_gmWalk.mode |= GM_WALK_MODE_DOUBLE_TAP;
    return;
  }
  s_gmWalk.mode &= ~GM_WALK_MODE_DOUBLE_TAP;
  for (uint32_t& slot : s_gmWalk.tapSlots) slot = 0;
}

void GmWalkTick(float elapsed) {
  GmWalkState& s = s_gmWalk;
  GmWalkPeers& peer = GmWalkPeer();
  const uint32_t now = TimeGetMs();
  bool active = false;
  if (!s.player) return;
  const uint32_t agent = peer.AgentOf(s.player);
  if (!peer.HasView(agent)) return;
  const AgPos pos = peer.Position(agent);
  const Vec2 facing = peer.Facing();
  const bool suspended = (s.mode & GM_WALK_MODE_SUSPENDED) != 0;

  if ((s.mouseWalk & GM_WALK_MOUSE_LEFT) && !(s.mouseWalk & GM_WALK_MOUSE_HELD) && s.pressTime) {
    GmWalkHoldBranch(pos, now, suspended);
  } else if (s.aboutFacePending) {
    GmWalkAboutFaceBranch(pos, facing, suspended);
  } else if (s.steering || !GmWalkIsZero(s.steer)) {
    GmWalkSteerBranch(pos, facing, now, suspended);
  } else if (!GmWalkKeysBranch(agent, pos, facing, now, elapsed, suspended, &active)) {
    return;
  }

  // Camera request 4 while moving by keys, and for 500 ms after an about-face.
  bool recent = false;
  if (s.aboutFaceTime) {
    recent = now - s.aboutFaceTime < kGmWalkAboutFaceMs;
    if (!recent) s.aboutFaceTime = 0;
  }
  const uint32_t on = recent || active ? 1 : 0;
  if (on != s.request4) peer.CamRequest(GM_WALK_CAM_KEYS, on);
  s.request4 = on;
}

void GmWalkAction(uint32_t action, uint32_t* handled) {
  GmWalkState& s = s_gmWalk;
  const bool taps = (s.mode & GM_WALK_MODE_DOUBLE_TAP) != 0;
  *handled = 1;
  switch (action) {
    case GM_WALK_STRAFE_LEFT:
    case GM_WALK_STRAFE_RIGHT:
    case GM_WALK_TURN_LEFT:
    case GM_WALK_TURN_RIGHT: {
      const GmWalkPair* pair = GmWalkFindPair(action);
      s.*pair->mine = 1, s.*pair->other = 0;
      break;
    }
    case GM_WALK_FORWARD:
      if (taps && s.tapSlots[GM_WALK_TAP_FORWARD]) {
        GmWalkStopTap(GM_WALK_TAP_FORWARD);
        s.autoRun = 1, s.forward = 0, s.backward = 0;
      } else {
        if (taps) GmWalkStartTap(GM_WALK_TAP_FORWARD);
        s.forward = 1, s.autoRun = 0, s.backward = 0;
      }
      if (taps) s.tapSlots[GM_WALK_TAP_FORWARD] ^= 1;
      break;
    case GM_WALK_BACKWARD:
      if (taps && s.tapSlots[GM_WALK_TAP_BACKWARD]) {
        GmWalkAboutFace();
        break;
      }
      if (taps) {
        s.tapSlots[GM_WALK_TAP_BACKWARD] = 1;
        GmWalkStartTap(GM_WALK_TAP_BACKWARD);
      }
      s.backward = 1, s.autoRun = 0, s.forward = 0;
      break;
    case GM_WALK_ABOUT_FACE:
      GmWalkAboutFace();
      break;
    case GM_WALK_AUTO_RUN:
      s.autoRun ^= 1, s.forward = 0, s.backward = 0;
      break;
    default:
      *handled = 0;
      return;
  }
  GmWalkResume();
}

uint32_t GmWalkIsActionHeld(uint32_t action) {
  uint32_t index = 0, key = 0;
  while (FrFindKeyMapping(action, &index, &key)) {
    if (FrIsKeyDown(key)) return 1;
  }
  return 0;
}

void GmWalkActionRelease(uint32_t action, uint32_t* handled) {
  const GmWalkPair* pair = GmWalkFindPair(action);
  *handled = pair ? 1 : 0;
  if (!pair) return;
  s_gmWalk.*pair->mine = 0;
  s_gmWalk.*pair->other = GmWalkIsActionHeld(pair->opposite);
}

void GmWalkTimerProc(uint32_t slot) {
  EDASSERTMSG(slot < GM_WALK_TAP_SLOTS, "GmWalkTimerProc: no such double-tap slot");
  if (s_gmWalk.mode & GM_WALK_MODE_DOUBLE_TAP) s_gmWalk.tapSlots[slot] = 0;
}

void GmWalkClickGround(Vec2 point) {
  GmWalkState& s = s_gmWalk;
  if (!GmWalkHasCharacter()) return;
  GmWalkSuspend();
  GmWalkResume();
  s.mouseWalk |= GM_WALK_MOUSE_LEFT;
  s.cursor = point;
  s.pressTime = GmWalkStamp(TimeGetMs());
  s.aboutFacePending = 0;
  s.aboutFaceTime = 0;
  s.autoRun = 0;
  Vec3 hit;
  uint32_t plane = 0;
  if (!GmWalkCastRay(point, &hit, &plane)) return;
  const AgPos target{hit.x, hit.y, plane, 0};
  GmWalkPeer().ShowMarker(target);
  GmWalkSetDestination(target);
}

void GmWalkLeftPress() {
  GmWalkState& s = s_gmWalk;
  if (!s.player) return;
  GmWalkResume();
  s.mouseWalk |= GM_WALK_MOUSE_LEFT;
  s.cursor = Vec2{0, 0};
  s.pressTime = 0;
  s.aboutFacePending = 0;
  s.aboutFaceTime = 0;
  s.autoRun = 0;
}

void GmWalkMouseMove(Vec2 point) {
  GmWalkState& s = s_gmWalk;
  if (Vec2LengthSq(Vec2Diff(point, s.cursor)) < 0.001f) return;
  s.cursor = point;
  if (!(s.mouseWalk & GM_WALK_MOUSE_LEFT)) return;
  if (!s.pressTime) s.pressTime = GmWalkStamp(TimeGetMs());
  GmWalkResume();
  s.autoRun = 0;
}

void GmWalkMouseButtons(uint32_t held, uint32_t pressed) {
  GmWalkState& s = s_gmWalk;
  s.mouseWalk = (s.mouseWalk & GM_WALK_MOUSE_LEFT) | (held & GM_WALK_MOUSE_HELD);
  if (pressed) {
    GmWalkResume();
  } else if (s.mode & GM_WALK_MODE_SUSPENDED) {
    return;
  }
  if (!(s.mouseWalk & GM_WALK_MOUSE_HELD) || !s.holdWalk) return;
  GmWalkEndHold();
}

void GmWalkLeftRelease() {
  GmWalkState& s = s_gmWalk;
  s.cursor = Vec2{0, 0};
  s.mouseWalk &= ~GM_WALK_MOUSE_LEFT;
  s.pressTime = 0;
  if (!(s.mode & GM_WALK_MODE_SUSPENDED) && s.holdWalk) GmWalkEndHold();
}

void GmWalkSetSteer(Vec2 vector) {
  s_gmWalk.steer = vector;
  GmWalkResume();
}

void GmWalkSuspend() {
  s_gmWalk.mode |= GM_WALK_MODE_SUSPENDED;
  s_gmWalk.autoRun = 0;
  GmWalkTick(0);
}

void GmWalkResume() { s_gmWalk.mode &= ~GM_WALK_MODE_SUSPENDED; }

void GmWalkStopAutoRun() { s_gmWalk.autoRun = 0; }

void GmWalkGoTo(const AgPos& point) {
  if (!GmWalkHasCharacter()) return;
  GmWalkSuspend();
  GmWalkSetDestination(point);
}

void GmWalkDevPointRequest(Vec2 point) {
  if (!s_gmWalk.player) return;
  Vec3 hit;
  uint32_t plane = 0;
  if (GmWalkCastRay(point, &hit, &plane)) GmWalkPeer().ServerGoTo(AgPos{hit.x, hit.y, plane, 0});
}

void GmWalkDevJumpToEntry(uint32_t n) {
  if (!s_gmWalk.player) return;
  // A number past the list (a developer's typing) finds no entry.
  if (const MapMissionEntry* e = GmWalkPeer().MissionEntry(1, n)) GmWalkPeer().ServerGoTo(AgPos{e->x, e->y, 0, 0});
}

void GmWalkSendMove(const AgPos& pos, Vec2 vector, float distance, int32_t forward, int32_t side, uint32_t announce) {
  GmWalkState& s = s_gmWalk;
  const Vec2 u = Vec2NormalizeFast(vector);
  if (GmWalkIsZero(u)) return;  // no direction (no facing yet, or a click under the character)
  const float tx = pos.x + u.x * distance, ty = pos.y + u.y * distance;
  if (tx == s.destination.x && ty == s.destination.y && s.destination.plane == GM_WALK_PLANE_DIRECTION) return;
  if (announce) s.destination = AgPos{tx, ty, GM_WALK_PLANE_DIRECTION, s.destination.extra};
  GmWalkPeer().Move(u, forward, distance, side, announce);
}

void GmWalkSetTurnRate(float rate) {
  if (rate == s_gmWalk.lastTurnRate) return;
  s_gmWalk.lastTurnRate = rate;
  GmWalkPeer().SetTurn(rate);
}

void GmWalkClearDestination() {
  s_gmWalk.destination = AgPosUnset();
  GmWalkPeer().Stop();
}

void GmWalkSetDestination(const AgPos& point) {
  AgPos& d = s_gmWalk.destination;
  if (point.x == d.x && point.y == d.y && point.plane == d.plane) return;
  d = point;
  GmWalkPeer().GoTo(point);
}

uint32_t GmWalkMoveWorthSending(uint32_t elapsedMs, Vec2 difference) {
  if (elapsedMs < 250) return 0;
  const float sq = Vec2LengthSq(difference);
  if (elapsedMs < 500) return sq >= 0.268f ? 1 : 0;
  return sq >= kGmWalkDriftSq ? 1 : 0;
}

void GmWalkAboutFace() {
  GmWalkState& s = s_gmWalk;
  if (s.tapSlots[GM_WALK_TAP_BACKWARD]) {
    s.tapSlots[GM_WALK_TAP_BACKWARD] = 0;
    GmWalkStopTap(GM_WALK_TAP_BACKWARD);
  }
  if (s.mouseWalk & (GM_WALK_MOUSE_LEFT | GM_WALK_MOUSE_HELD)) return;
  s.aboutFacePending = 1;
  s.aboutFaceTime = GmWalkStamp(TimeGetMs());
}

void GmWalkClearState() {
  GmWalkState& s = s_gmWalk;
  GmWalkPeers& peer = GmWalkPeer();
  s.autoRun = 0;
  s.forward = s.backward = s.strafeLeft = s.strafeRight = s.turnLeft = s.turnRight = 0;
  for (uint32_t& slot : s.tapSlots) slot = 0;
  s.aboutFacePending = 0;
  s.aboutFaceTime = 0;
  if (s.request4) peer.CamRequest(GM_WALK_CAM_KEYS, 0);
  s.request4 = 0;
  s.cursor = Vec2{0, 0};
  s.mouseWalk = 0;
  s.pressTime = 0;
  if (s.holdWalk) peer.CamRequest(GM_WALK_CAM_HOLD, 0);
  s.holdWalk = 0;
  s.steer = Vec2{0, 0};
  s.lastSteerTime = 0;
  if (s.steering) peer.CamRequest(GM_WALK_CAM_STEER, 0);
  s.steering = 0;
}
