// The game camera object: requests and mode selection, the controller's
// rebuild, the per-frame view with shake, the degenerate-view guard and the
// focus agent's fade, the tracked effects, and the free camera's keys.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamInternal.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The controller being updated, when a request changes inside its Update
// (the cinematic ends itself): it is destroyed once Update has returned.
bool s_gmCamUpdating = false;
// Filled by GmCamDropController while the flag above is set, and emptied by GmCamUpdate in the
// same frame.
std::unique_ptr<GmCamController> s_gmCamRetired;

bool GmCamFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Request index and the mode it chooses, highest priority first.
constexpr uint32_t kGmCamModeOrder[][2] = {{2, 3}, {8, 8}, {7, 7}, {0, 1}, {1, 2}, {10, 9}, {6, 6}, {3, 4}, {4, 5}};

// The first row whose request is not 0 wins. With requests 0 and 2 both set the mode is 3; once
// request 2 is cleared it falls back to mode 1. Without a request it is 0.
uint32_t GmCamSelectMode() {
  for (const auto& row : kGmCamModeOrder)
    if (GmCamMod()->requests[row[0]]) return row[1];
  return 0;
}

// Leave runs while the camera state is still whole, so the controller can write back to it.
// Afterwards the camera has no controller, whichever branch is taken.
void GmCamDropController(GmCamera* c) {
  if (!c->controller) return;
  c->controller->Leave(&c->state);
  // The first controller dropped during an update is the one running.
  if (s_gmCamUpdating && !s_gmCamRetired)
    s_gmCamRetired = std::move(c->controller);
  else
    c->controller.reset();
}

// Drops the old controller first, then builds the one for the mode and the agents. The paths that
// return early without building leave the camera without a controller, and GmCamUpdate then
// reports no view.
void GmCamRebuildController() {
  GmCamera* c = GmCamGet();
  GmCamDropController(c);
  GmCamState* s = &c->state;
  const uint32_t mode = c->mode;
  if (mode == 3) {
    c->controller = std::make_unique<GmCamFreeCtl>(s);
    return;
  }
  // The observer modes need an agent, either followed or known by its entry, and have no follow
  // camera to fall back on.
  if (mode == 7 || mode == 8) {
    if (!c->followed && !c->entryAgent) return;
    if (!c->followed) {
      // The entry comes from the server's records: an agent without one is
      // no reason to stop the program.
      ChCliMarkerInfo info;
      if (!ChCliGetAgentEntry(c->entryAgent, &info)) {
        LogMsg(2, "GmCam: agent %u has no recorded entry; the observer camera waits", c->entryAgent);
        return;
      }
    }
    if (mode == 7)
      c->controller = std::make_unique<GmCamObserveCtl>(s, c->followed, c->entryAgent);
    else
      c->controller = std::make_unique<GmCamObserveAutoCtl>(s, c->followed, c->entryAgent);
    return;
  }
  bool follows = true;
  // Without a followed agent that has a view, the remaining modes all get the follow camera. The
  // mode itself stays, so a later rebuild can still give its proper controller.
  if (!c->followed || !AvViewedAgentFlag(c->followed)) {
    c->controller = std::make_unique<GmCamFollowCtl>(s, c->lookAt);
  } else {
    switch (mode) {
      case 1:
        c->controller = std::make_unique<GmCamCinematicCtl>();
        follows = false;
        break;
      case 2: {
        Vec2 f;
        AvGetAgentFacing(c->followed, &f);
        c->controller = std::make_unique<GmCamCircleCtl>(s, f);
        follows = false;
        break;
      }
      case 4:
        c->controller = std::make_unique<GmCamTurnSteerCtl>(s, c->lookAt);
        break;
      case 5:
        c->controller = std::make_unique<GmCamWalkCtl>(s);
        break;
      case 6:
        c->controller = std::make_unique<GmCamMouseSteerCtl>(s);
        break;
      case 9:
        c->controller = std::make_unique<GmCamPairCtl>(s);
        follows = false;
        break;
      default:
        c->controller = std::make_unique<GmCamFollowCtl>(s, c->lookAt);
    }
  }
  // The follow family learns the effects it reacts to. The follow camera that
  // waits for its agent's view gets them too: it follows that agent as soon
  // as the view exists, without another rebuild.
  if (!follows) return;
  EDASSERTMSG(c->controller, "GmCam: effect replay without a controller");
  // Effects that came before this controller are replayed in the order they were added.
  for (const GmCamEffect& e : c->effects) c->controller->EffectAdded(e.type);
}

// The three keys move down one place and a new random one, scaled by the amplitude, enters at the
// end.
void GmCamNoiseShift(GmCamNoise* n) {
  n->k[0] = n->k[1];
  n->k[1] = n->k[2];
  const float a = n->amplitude;
  const float x = (RandFloat() - 0.5f) * a;
  const float y = (RandFloat() - 0.5f) * a;
  const float z = (RandFloat() - 0.5f) * a;
  n->k[2] = {x, y, z};
}

// The view of the state into the outputs (shake added, the degenerate view
// replaced by the last good one).
void GmCamComputeView(uint32_t rear, Vec3* eye, Vec3* target, float* fov) {
  GmCamera* c = GmCamGet();
  const GmCamState& s = c->state;
  // The rear eye needs both the argument and the rear view setting; otherwise the normal eye is
  // used.
  Vec3 e = rear && c->rearView ? s.rearEye.current : s.eye.current;
  Vec3 t = s.target.current;
  const float f = s.fov[0];
  EDASSERTMSG(f != 0, "GmCamComputeView: field of view 0");
  if (c->shakeSeconds != 0) {
    Vec3 off;
    if (c->shakePeriod != 0) {
      off = GmCamNoiseValue(c->noise);
    } else {
      const float a = c->shakeAmplitude;
      off.z = (RandFloat() - 0.5f) * a;
      off.y = (RandFloat() - 0.5f) * a;
      off.x = (RandFloat() - 0.5f) * a;
    }
    // Eye and target get the same offset, so a shake moves the view without turning it.
    Vec3AddTo(e, off);
    Vec3AddTo(t, off);
  }
  // A view straight up or down (or none yet) has no direction: the last one stands.
  if ((e.x != t.x || e.y != t.y) && GmCamFinite(e) && GmCamFinite(t)) {
    // What is kept includes the shake, and it is also what GmCamGetViewVector falls back on.
    c->lastEye = e;
    c->lastTarget = t;
  } else {
    e = c->lastEye;
    t = c->lastTarget;
  }
  *eye = e;
  *target = t;
  *fov = f;
}

// The focus agent is hidden within 55 units of the eye and fades in up to 65.
void GmCamFadeFocus(const Vec3& eye, const Vec3& target) {
  GmCamera* c = GmCamGet();
  const float d2 = Vec3LengthSq(Vec3Diff(eye, target));
  uint32_t candidate = 0, alpha = 255;
  // Distances are compared squared, 65 * 65 = 4225 and 55 * 55 = 3025, so the root is taken just
  // inside the fading band. At 59 units the opacity is about 4 * 0.1 * 255 = 102. Farther out the
  // candidate stays 0, which restores the agent faded before.
  if (d2 < 4225) {
    candidate = AvGetFocusAgent();
    if (d2 <= 3025) {
      alpha = 0;
    } else {
      float d = d2;
      MathFastSqrt(&d);
      // The approximate root may fall a little below 55.
      alpha = MathRoundToUint(std::max(d - 55, 0.0f) * 0.1f * 255);
      if (alpha >= 256) alpha = 255;
    }
  }
  // The calls below go out just when the agent or its opacity has changed, not on each frame.
  if (candidate == c->fadedAgent && alpha == c->fadedAlpha) return;
  // An agent that is no longer the candidate gets its full opacity back, provided it still has a
  // view.
  if (c->fadedAgent && c->fadedAgent != candidate && AvViewedAgentFlag(c->fadedAgent)) {
    AvSetAgentAlpha(c->fadedAgent, 255);
    ChCliSetPlayerCameraClose(0);
  }
  if (candidate && AvViewedAgentFlag(candidate)) {
    AvSetAgentAlpha(candidate, alpha);
    ChCliSetPlayerCameraClose(alpha == 0 ? 1 : 0);
  }
  c->fadedAgent = candidate;
  c->fadedAlpha = alpha;
}

}  // namespace

GmCamModule* GmCamMod() {
  static GmCamModule module;
  return &module;
}

// Resets the module's settings and requests and the camera state. The camera's controller, effects
// and agents are not touched; GmCamReset clears those.
void GmCamModuleRestart() {
  *GmCamMod() = GmCamModule{};
  // What the reset keeps (saved yaw and distance, goals, timers) as the
  // program starts it.
  GmCamState* s = &GmCamGet()->state;
  // Rebuilt in place, so the state's address, which controllers are handed, stays the same.
  s->~GmCamState();
  new (s) GmCamState();
}

GmCamera* GmCamGet() {
  // Never destroyed: the state's storage comes from the heap, which may be
  // gone when static objects are torn down.
  static GmCamera* camera = new GmCamera;
  return camera;
}

float GmCamGetFovSetting() { return GmCamMod()->fov; }

// ---- Noise ---------------------------------------------------------------------------------

void GmCamNoiseStart(GmCamNoise* n, float amplitude, float period) {
  *n = GmCamNoise{};
  n->amplitude = amplitude;
  n->period = period;
  // Each shift reads the amplitude, so that is set first. Three shifts replace all the zero keys.
  for (int i = 0; i < 3; ++i) GmCamNoiseShift(n);
}

// The time is counted in periods: 0.05 seconds at a period of 0.1 adds 0.5. The period must not be
// 0; GmCamShakeSmooth checks it before starting the noise.
void GmCamNoiseAdvance(GmCamNoise* n, float dt) {
  n->t += dt / n->period;
  // Written as a negation so that a time that is not a number also returns here, before it is
  // turned into an integer.
  if (!(n->t >= 1)) return;
  // Three shifts renew every key: a long step needs no more.
  const float whole = std::floor(n->t);
  const int shifts = whole >= 3 ? 3 : int(whole);
  for (int i = 0; i < shifts; ++i) GmCamNoiseShift(n);
  // The whole part goes, not the number of shifts: 7.25 makes three shifts and leaves 0.25.
  n->t -= whole;
}

// The three weights add up to 1. At t = 0 the result is the middle key and at t = 1 the last one,
// which the next shift makes the middle key, so the noise does not jump between periods. At t =
// 0.5 the weights are -0.09375, 0.6875 and 0.40625.
Vec3 GmCamNoiseValue(const GmCamNoise& n) {
  const float t = n.t, t2 = t * t, t3 = t2 * t;
  const float s = 0.75f * t2 - 0.25f * t3;
  const float w0 = s - 0.5f * t, w1 = 1 - 2 * s, w2 = 0.5f * t + 0.75f * t2 - 0.25f * t3;
  Vec3 v = Vec3Scaled(n.k[0], w0);
  Vec3AddTo(v, Vec3Scaled(n.k[1], w1));
  Vec3AddTo(v, Vec3Scaled(n.k[2], w2));
  return v;
}

// ---- Per frame -----------------------------------------------------------------------------

namespace {

// One frame in a fixed order: the shake's time, the steady rotation, the controller, the view,
// then the focus agent's fade. On false the outputs have not been written.
bool GmCamUpdate(float dt, Vec3* eye, Vec3* target, float* fov) {
  GmCamera* c = GmCamGet();
  if (c->shakeSeconds != 0) {
    // Held at exactly 0, because the tests for a running shake compare with 0.
    c->shakeSeconds = std::max(c->shakeSeconds - dt, 0.0f);
    if (c->shakePeriod != 0) GmCamNoiseAdvance(&c->noise, dt);
  }
  // A period other than 0 selects the smooth noise, so it must go when the shake ends, or a later
  // plain shake would use the noise too.
  if (c->shakeSeconds == 0 && c->shakePeriod != 0) {
    c->shakePeriod = 0;
    c->noise = GmCamNoise{};
  }
  if (!c->controller) return false;
  // A steady rotation is fed in as a drag with the right button: a velocity of 0.5 over 0.02
  // seconds counts as 16 units.
  if (c->rotationVelocity.x != 0 || c->rotationVelocity.y != 0) {
    c->controller->Input(&c->state, FrMaskRight,
                         {c->rotationVelocity.x * dt * 1600, c->rotationVelocity.y * dt * 1600});
    c->state.sinceInput = 0;
  }
  s_gmCamUpdating = true;
  const bool viewed = c->controller->Update(&c->state, dt, c->followed);
  s_gmCamUpdating = false;
  // Update has returned, so a controller that replaced itself inside the call can be destroyed
  // now.
  s_gmCamRetired.reset();
  if (!viewed) return false;
  GmCamComputeView(1, eye, target, fov);
  // While such an effect is tracked, the fade is skipped and the focus agent keeps the opacity it
  // has.
  for (const GmCamEffect& e : c->effects)
    if (e.type == GM_CAM_EFFECT_TRANSFORM) return true;
  GmCamFadeFocus(*eye, *target);
  return true;
}

}  // namespace

bool GmCamFrame(Vec3* eye, Vec3* target, float dt, float* fov) { return GmCamUpdate(dt, eye, target, fov); }

void GmCamGetView(Vec3* eye, Vec3* target, float* fov) {
  EDASSERTMSG(eye && target && fov, "GmCamGetView: every output is required");
  *eye = *target = Vec3{0, 0, 0};
  *fov = 0;
  // No time passes here, but a random shake draws a new offset on each call, so the result can
  // differ slightly from the frame's view.
  GmCamComputeView(1, eye, target, fov);
}

// Leaves the shake out and stores nothing. A view without a direction gives the last good one from
// GmCamComputeView.
Vec3 GmCamGetViewVector(uint32_t rear) {
  const GmCamera* c = GmCamGet();
  const Vec3& e = rear && c->rearView ? c->state.rearEye.current : c->state.eye.current;
  const Vec3& t = c->state.target.current;
  if ((e.x != t.x || e.y != t.y) && GmCamFinite(e) && GmCamFinite(t)) return Vec3Diff(t, e);
  return Vec3Diff(c->lastTarget, c->lastEye);
}

// ---- Requests and agents -------------------------------------------------------------------

void GmCamSetRequest(uint32_t index, uint32_t value) {
  EDASSERTMSG(index < GM_CAM_REQUEST_COUNT, "GmCamSetRequest: request index above 10");
  GmCamMod()->requests[index] = value;
  const uint32_t mode = GmCamSelectMode();
  GmCamera* c = GmCamGet();
  // A request that does not change the winning mode leaves the controller running, with whatever
  // it has built up.
  if (mode == c->mode) return;
  c->mode = mode;
  GmCamRebuildController();
}

uint32_t GmCamGetRequest(uint32_t index) {
  EDASSERTMSG(index < GM_CAM_REQUEST_COUNT, "GmCamGetRequest: request index above 10");
  return GmCamMod()->requests[index];
}

uint32_t GmCamGetMode() { return GmCamGet()->mode; }

// The followed agent and the entry agent exclude each other: setting one clears the other. The
// controller is rebuilt even for the same agent.
void GmCamSetFollowed(uint32_t agent) {
  GmCamera* c = GmCamGet();
  c->entryAgent = 0;
  c->followed = agent;
  GmCamRebuildController();
}

void GmCamFollowEntryAgent(uint32_t agent) {
  GmCamera* c = GmCamGet();
  c->followed = 0;
  c->entryAgent = agent;
  GmCamRebuildController();
}

void GmCamForgetAgent(uint32_t agent) {
  GmCamera* c = GmCamGet();
  if (agent != c->followed) return;
  c->followed = 0;
  // In mode 1 the running controller stays; in the other modes the rebuild finds no followed
  // agent.
  if (c->mode != 1) GmCamRebuildController();
}

void GmCamSetLookAtAgent(uint32_t agent) {
  GmCamera* c = GmCamGet();
  // Naming the same agent again switches the look-at off: a first call with 12 sets it, a second
  // clears it. With nothing set there is no rebuild.
  if (agent == 0 || agent == c->followed || agent == c->lookAt) {
    if (!c->lookAt) return;
    c->lookAt = 0;
  } else {
    c->lookAt = agent;
  }
  GmCamRebuildController();
}

// The answer depends on the map at the time of the call; outside maps 686 to 688 no type counts.
bool GmCamIsPairEffect(uint32_t type) {
  const uint32_t map = MsCliGetMapId();
  if (map < 686 || map > 688) return false;
  return (type >= 2310 && type <= 2327) || (type >= 2401 && type <= 2408) || type == 2410;
}

void GmCamAddEffect(const GmCamEffectRec& effect) {
  // The request comes before the effect is stored. A rebuild it causes replays the list without
  // the new effect, which the controller then learns of once, below.
  if (GmCamIsPairEffect(effect.type)) GmCamSetRequest(GM_CAM_REQ_PAIR, 1);
  GmCamera* c = GmCamGet();
  c->effects.push_back({effect.id, effect.type, effect.word});
  if (c->controller) c->controller->EffectAdded(effect.type);
}

void GmCamRemoveEffect(uint32_t effectId) {
  GmCamera* c = GmCamGet();
  const auto it =
      std::find_if(c->effects.begin(), c->effects.end(), [&](const GmCamEffect& e) { return e.id == effectId; });
  if (it == c->effects.end()) return;
  // Copied because erasing the entry ends the iterator's use, and the type is needed afterwards.
  const uint32_t type = it->type;
  if (c->controller) c->controller->EffectRemoved(type);
  c->effects.erase(it);
  // Cleared after the erase, so that a controller rebuilt by this request is not told of the
  // removed effect.
  if (GmCamIsPairEffect(type)) GmCamSetRequest(GM_CAM_REQ_PAIR, 0);
}

// ---- Input ---------------------------------------------------------------------------------

void GmCamMouseDrag(uint32_t buttons, float dx, float dy) {
  GmCamera* c = GmCamGet();
  // The inversion is applied before the controller sees the movement, so controllers need not know
  // of the setting.
  if (c->state.flags & GM_CAM_INVERT_Y) dy = -dy;
  if (c->controller) c->controller->Input(&c->state, buttons, {dx, dy});
  c->state.sinceInput = 0;
}

void GmCamZoomSteps(int32_t steps) {
  GmCamera* c = GmCamGet();
  if (c->controller) c->controller->Zoom(&c->state, steps);
  c->state.sinceInput = 0;
}

void GmCamSetRotationVelocity(float x, float y) {
  GmCamera* c = GmCamGet();
  // The inversion is applied once, here; a later change of the setting does not turn a velocity
  // already stored.
  c->rotationVelocity = {x, c->state.flags & GM_CAM_INVERT_Y ? -y : y};
}

void GmCamSetInvertY(uint32_t on) {
  uint32_t& flags = GmCamGet()->state.flags;
  flags = on ? flags | GM_CAM_INVERT_Y : flags & ~GM_CAM_INVERT_Y;
}

void GmCamSetFreeLook(uint32_t on) {
  uint32_t& flags = GmCamGet()->state.flags;
  flags = on ? flags | GM_CAM_FREE_LOOK : flags & ~GM_CAM_FREE_LOOK;
}

// Returns the flag's own bit, so callers should test for nonzero, not for 1.
uint32_t GmCamIsFreeLook() { return GmCamGet()->state.flags & GM_CAM_FREE_LOOK; }

void GmCamSetRearView(uint32_t on) {
  // The free camera's request blocks switching the rear view on; switching it off works at all
  // times.
  if (on && GmCamMod()->requests[GM_CAM_REQ_FREE]) return;
  GmCamGet()->rearView = on ? 1 : 0;
}

void GmCamResetTurnTimer() { GmCamGet()->state.sinceKeyTurn = 0; }
void GmCamNoteMoveOrder() { GmCamGet()->state.sinceMoveOrder = 0; }
void GmCamNoteAgentOrder() { GmCamGet()->state.sinceAgentOrder = 0; }

// ---- Shake and settings --------------------------------------------------------------------

void GmCamShake(float amplitude, float seconds) {
  GmCamera* c = GmCamGet();
  c->shakeAmplitude = amplitude;
  c->shakeSeconds = seconds;
}

void GmCamShakeSmooth(float amplitude, float period, float seconds) {
  // The period comes from an event's record: one that is not positive would
  // never advance the noise, so the shake is a random one.
  if (!(period > 0 && std::isfinite(period))) {
    LogMsg(2, "GmCamShakeSmooth: period %g is not positive; a random shake instead", double(period));
    return GmCamShake(amplitude, seconds);
  }
  GmCamera* c = GmCamGet();
  GmCamNoiseStart(&c->noise, amplitude, period);
  // The noise carries its own amplitude, so the one for random shakes is not needed.
  c->shakeAmplitude = 0;
  c->shakeSeconds = seconds;
  c->shakePeriod = period;
}

void GmCamSetFov(float degrees) {
  GmCamModule* m = GmCamMod();
  // A stored preference reaches here: a field of view of 0 would stop the
  // program at the next frame.
  if (!(degrees > 0 && std::isfinite(degrees))) {
    // Logged once until the module restarts, so a bad setting applied repeatedly does not fill the
    // log.
    if (!m->fovLogged) LogMsg(2, "GmCamSetFov: %g degrees refused; the field of view stays", double(degrees));
    m->fovLogged = true;
    return;
  }
  // Kept in radians: 60 degrees become about 1.047.
  m->fov = degrees * 0.017453292f;
}

// The comparison also turns a rate that is not a number into 0.001.
void GmCamSetRate(float rate) { GmCamMod()->rate = rate >= 0.001f ? rate : 0.001f; }
float GmCamGetRate() { return GmCamMod()->rate; }
float GmCamGetFreeSpeedFactor() { return GmCamMod()->speedFactor; }

void GmCamViewOfPoint(float x, float y, Vec3* eye, float yaw, Vec3* target) {
  *target = {x, y, MapGetTerrainAltitude(x, y) - 80};
  // The eye is 400 units from the target at a tilt of 0.224 radians: about 390 along the ground
  // and 89 in height. At yaw 0 it looks along positive x.
  const float flat = std::cos(0.224f) * 400;
  *eye = {target->x - flat * std::cos(yaw), target->y - flat * std::sin(yaw), target->z - std::sin(0.224f) * 400};
}

// ---- Free-camera keys ----------------------------------------------------------------------

namespace {

struct GmCamKeyRow {
  uint32_t key, set, cleared;
};
// Each movement row clears its opposite, so of two opposing keys the one pressed last counts. Key
// 0 has no opposite.
constexpr GmCamKeyRow kGmCamKeys[] = {
    {87, GM_CAM_KEY_FORWARD, GM_CAM_KEY_BACK},
    {83, GM_CAM_KEY_BACK, GM_CAM_KEY_FORWARD},
    {65, GM_CAM_KEY_LEFT, GM_CAM_KEY_RIGHT},
    {68, GM_CAM_KEY_RIGHT, GM_CAM_KEY_LEFT},
    {27, GM_CAM_KEY_UP, GM_CAM_KEY_DOWN},
    {26, GM_CAM_KEY_DOWN, GM_CAM_KEY_UP},
    {0, GM_CAM_KEY_PRINT, 0},
    {81, GM_CAM_KEY_TURN_LEFT, GM_CAM_KEY_TURN_RIGHT},
    {69, GM_CAM_KEY_TURN_RIGHT, GM_CAM_KEY_TURN_LEFT},
    {50, GM_CAM_KEY_PITCH_UP, GM_CAM_KEY_PITCH_DOWN},
    {90, GM_CAM_KEY_PITCH_DOWN, GM_CAM_KEY_PITCH_UP},
};

const GmCamKeyRow* GmCamFindKey(uint32_t key) {
  for (const GmCamKeyRow& row : kGmCamKeys)
    if (row.key == key) return &row;
  return nullptr;
}

}  // namespace

void GmCamRegisterKeys(FrId view) {
  // The table's keys, plus 7 and 8, which GmCamKeyAction handles before it looks in the table.
  for (uint32_t key : {87u, 65u, 83u, 68u, 81u, 69u, 50u, 90u, 27u, 26u, 0u, 7u, 8u}) FrAddHotkey(view, key, 4);
}

void GmCamKeyAction(uint32_t key, uint32_t* handled) {
  *handled = 0;
  GmCamModule* m = GmCamMod();
  if (key == 7 || key == 8) {
    // The two factors undo each other: one press of each returns to the old speed, apart from
    // rounding.
    m->speedFactor *= key == 7 ? 0.75f : 1.3333334f;
    *handled = 1;
    return;
  }
  const GmCamKeyRow* row = GmCamFindKey(key);
  if (!row) return;
  // Pressing back while forward is held leaves just back set; releasing back then leaves neither,
  // until forward is pressed again. Key 0 sets its bit but is reported as not handled.
  m->freeKeys = (m->freeKeys | row->set) & ~row->cleared;
  *handled = key != 0 ? 1 : 0;
}

void GmCamKeyRelease(uint32_t key, uint32_t* handled) {
  *handled = 0;
  const GmCamKeyRow* row = GmCamFindKey(key);
  if (!row) return;
  // Clears just the released key's own bit, so letting go of a key does not stop its opposite.
  GmCamMod()->freeKeys &= ~row->set;
  *handled = key != 0 ? 1 : 0;
}

uint32_t GmCamGetFreeKeys() { return GmCamMod()->freeKeys; }

// ---- Reset ---------------------------------------------------------------------------------

void GmCamReset() {
  // Written directly instead of through GmCamSetRequest, which could rebuild a controller halfway
  // through the reset.
  for (uint32_t& r : GmCamMod()->requests) r = 0;
  GmCamera* c = GmCamGet();
  // Must come before the state's reset below: Leave may still write to the state, and the reset
  // then clears what it may.
  GmCamDropController(c);
  c->followed = 0;
  c->effects.clear();
  GmCamStateReset(&c->state);
  c->rotationVelocity = {0, 0};
  // Differs from the target, so the fallback view has a direction even before the first good
  // frame.
  c->lastEye = {1, 1, 1};
  c->lastTarget = {0, 0, 0};
  c->fadedAgent = 0;
  c->fadedAlpha = 255;
  c->lookAt = 0;
  c->entryAgent = 0;
  c->rearView = 0;
  c->shakeSeconds = c->shakeAmplitude = c->shakePeriod = 0;
  c->noise = GmCamNoise{};
  // Mode 0 without a controller: a request that leaves the mode at 0 builds none, so the next one
  // comes with a change of mode or of agent.
  c->mode = 0;
}
