#pragma once
// The game camera's inside: the camera object, its controllers (one per
// mode) and the pieces they share.
#include "Base/rtl/ArrayApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Camera/GmCamStateApi.h"

#include <cstdint>
#include <memory>
#include <vector>

// ---- Controllers ---------------------------------------------------------------------------
// The behaviour of one camera mode. The destructor is the first slot (the
// camera destroys a controller after its Leave).
class GmCamController {
 public:
  virtual ~GmCamController() = default;
  // True when a view was produced.
  virtual bool Update(GmCamState* s, float dt, uint32_t agent) = 0;
  virtual void EffectAdded(uint32_t) {}
  virtual void Leave(GmCamState*) {}
  virtual void Input(GmCamState* s, uint32_t buttons, Vec2 d);
  virtual void Zoom(GmCamState* s, int32_t steps);
  virtual void EffectRemoved(uint32_t) {}
};

// The follow family's effect flags (modes 0, 4, 5, 6).
class GmCamEffectCtl : public GmCamController {
 public:
  void EffectAdded(uint32_t type) override;
  void EffectRemoved(uint32_t type) override;
  uint32_t transform = 0;  // effect 2504
  uint32_t raised = 0;     // effect 3401
};

class GmCamFollowCtl : public GmCamEffectCtl {
 public:
  GmCamFollowCtl(GmCamState* s, uint32_t lookAt);
  bool Update(GmCamState* s, float dt, uint32_t agent) override;
  void Leave(GmCamState* s) override;
  void Input(GmCamState* s, uint32_t buttons, Vec2 d) override;
  void Zoom(GmCamState* s, int32_t steps) override;
  uint32_t lookAt;
  uint32_t aligned = 1;
};

class GmCamCinematicCtl : public GmCamController {
 public:
  bool Update(GmCamState* s, float dt, uint32_t agent) override;
  void Input(GmCamState*, uint32_t, Vec2) override {}
  void Zoom(GmCamState*, int32_t) override {}
};

class GmCamCircleCtl : public GmCamController {
 public:
  GmCamCircleCtl(GmCamState* s, Vec2 facing);
  bool Update(GmCamState* s, float dt, uint32_t agent) override;
  void Leave(GmCamState* s) override;
  void Input(GmCamState* s, uint32_t buttons, Vec2 d) override;
  void Zoom(GmCamState* s, int32_t steps) override;
  float direction = 1;
  uint32_t autoTurn = 1;
  float heightOffset = 0;
};

class GmCamFreeCtl : public GmCamController {
 public:
  explicit GmCamFreeCtl(GmCamState* s);
  bool Update(GmCamState* s, float dt, uint32_t agent) override;
  void Leave(GmCamState* s) override;
  void Input(GmCamState* s, uint32_t buttons, Vec2 d) override;
  void Zoom(GmCamState* s, int32_t steps) override;
  Vec3 point;
  float moveSpeed = 50;
  float turnSpeed = 50;
  uint32_t printed = 0;
};

class GmCamTurnSteerCtl : public GmCamEffectCtl {
 public:
  GmCamTurnSteerCtl(GmCamState* s, uint32_t lookAt);
  bool Update(GmCamState* s, float dt, uint32_t agent) override;
  void Leave(GmCamState* s) override;
  void Input(GmCamState* s, uint32_t buttons, Vec2 d) override;
  void Zoom(GmCamState*, int32_t) override {}
  uint32_t lookAt;
  uint32_t holding;
};

class GmCamWalkCtl : public GmCamEffectCtl {
 public:
  explicit GmCamWalkCtl(GmCamState* s);
  bool Update(GmCamState* s, float dt, uint32_t agent) override;
  void Leave(GmCamState* s) override;
  void Input(GmCamState* s, uint32_t buttons, Vec2 d) override;
  void Zoom(GmCamState* s, int32_t steps) override;
};

class GmCamMouseSteerCtl : public GmCamEffectCtl {
 public:
  explicit GmCamMouseSteerCtl(GmCamState* s);
  bool Update(GmCamState* s, float dt, uint32_t agent) override;
  void Leave(GmCamState* s) override;
  void Input(GmCamState*, uint32_t, Vec2) override {}
  void Zoom(GmCamState*, int32_t) override {}
};

class GmCamObserveCtl : public GmCamController {
 public:
  // `automatic` chooses the limits and pitch curve of mode 8.
  GmCamObserveCtl(GmCamState* s, uint32_t agent, uint32_t entryAgent, bool automatic = false);
  bool Update(GmCamState* s, float dt, uint32_t agent) override;
  void Leave(GmCamState* s) override;
  uint32_t agent;
  GmCamSmoothPoint target;
};

class GmCamObserveAutoCtl : public GmCamObserveCtl {
 public:
  GmCamObserveAutoCtl(GmCamState* s, uint32_t agent, uint32_t entryAgent);
  bool Update(GmCamState* s, float dt, uint32_t agent) override;
  // The mean position of the agents within [r0, r1] horizontally of c (the
  // square c +- r1 first), skipping those of a non-zero excluded group; c
  // when there is none.
  Vec3 Centroid(const Vec3& c, float r0, float r1, uint32_t excluded);
  float turnWeight = 1;
  float moveWeight = 1;
  Array<uint32_t> agents{64};
};

class GmCamPairCtl : public GmCamController {
 public:
  explicit GmCamPairCtl(GmCamState* s);
  bool Update(GmCamState* s, float dt, uint32_t agent) override;
  void Input(GmCamState* s, uint32_t buttons, Vec2 d) override;
  void Zoom(GmCamState* s, int32_t steps) override;
  uint32_t aligned = 0;
  Array<uint32_t> list{64};  // the partner search's scratch
};

// ---- Shared pieces -------------------------------------------------------------------------
void GmCamBaseInput(GmCamState* s, uint32_t buttons, Vec2 d);
void GmCamBaseZoom(GmCamState* s, int32_t steps);
// The base input, then the player's character turned to the yaw goal unless free look is on.
void GmCamTurnInput(GmCamState* s, uint32_t buttons, Vec2 d);
// The player walked with the keys since the last camera input and move order.
bool GmCamWalkedRecently(const GmCamState* s);
// Points the yaw goal from the agent to the look-at agent; false unless both are given.
bool GmCamTurnToLookAt(GmCamState* s, uint32_t agent, uint32_t lookAt, float* rate);
uint32_t GmCamTurnHold(const GmCamState* s);
// The agent's group code; 0 for an agent the agent world does not hold.
uint32_t GmCamAgentGroup(uint32_t agent);

// ---- The camera object ---------------------------------------------------------------------
struct GmCamNoise {
  float amplitude = 0;
  float period = 0;
  float t = 0;
  Vec3 k[3] = {};
};
void GmCamNoiseStart(GmCamNoise* n, float amplitude, float period);
void GmCamNoiseAdvance(GmCamNoise* n, float dt);
Vec3 GmCamNoiseValue(const GmCamNoise& n);

struct GmCamEffect {
  uint32_t id, type, word;
};

struct GmCamera {
  uint32_t followed = 0;
  GmCamState state;
  std::unique_ptr<GmCamController> controller;
  Vec2 rotationVelocity{0, 0};
  uint32_t fadedAgent = 0;
  uint32_t fadedAlpha = 255;
  uint32_t lookAt = 0;
  Vec3 lastEye{1, 1, 1}, lastTarget{0, 0, 0};
  uint32_t entryAgent = 0;
  uint32_t rearView = 0;
  float shakeSeconds = 0;
  float shakeAmplitude = 0;
  float shakePeriod = 0;
  uint32_t mode = 0;
  GmCamNoise noise;
  // In insertion order; a player holds few effects, so a scan finds one.
  std::vector<GmCamEffect> effects;
};

GmCamera* GmCamGet();

// Module values beside the object.
struct GmCamModule {
  uint32_t requests[GM_CAM_REQUEST_COUNT] = {};
  uint32_t freeKeys = 0;
  float speedFactor = 1;
  float fov = GM_CAM_FOV_DEFAULT;
  float rate = 1;
  uint32_t firstPerson = 0;  // survives controllers and resets
  float firstPersonExit = 0;
  bool fovLogged = false;
  bool cinematicLogged = false;
};
GmCamModule* GmCamMod();
// The module values and the state back to their start (tests).
void GmCamModuleRestart();

// Free-camera key bits.
enum : uint32_t {
  GM_CAM_KEY_FORWARD = 0x1,
  GM_CAM_KEY_BACK = 0x2,
  GM_CAM_KEY_LEFT = 0x4,
  GM_CAM_KEY_RIGHT = 0x8,
  GM_CAM_KEY_UP = 0x10,
  GM_CAM_KEY_DOWN = 0x20,
  GM_CAM_KEY_PRINT = 0x40,
  GM_CAM_KEY_TURN_LEFT = 0x80,
  GM_CAM_KEY_TURN_RIGHT = 0x100,
  GM_CAM_KEY_PITCH_UP = 0x200,
  GM_CAM_KEY_PITCH_DOWN = 0x400,
};

// Follow-family constants.
constexpr float GM_CAM_TRANSFORM_AHEAD = 150, GM_CAM_TRANSFORM_Z = -180, GM_CAM_RAISED_Z = -80;
constexpr float GM_CAM_TRANSFORM_MAX = 550, GM_CAM_TRANSFORM_MIN = 400;
constexpr float GM_CAM_NORMAL_MAX = 900, GM_CAM_NORMAL_MIN = 25;
constexpr float GM_CAM_FIRST_MAX = 2, GM_CAM_FIRST_MIN = 1;
constexpr uint32_t GM_CAM_EFFECT_TRANSFORM = 2504, GM_CAM_EFFECT_RAISED = 3401;
