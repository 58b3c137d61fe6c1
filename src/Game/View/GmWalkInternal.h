#pragma once
// Movement input's record, inner operations and the neighbours it calls
// (replaceable by tests with a recording stand-in).
#include "Engine/Map/MapParamsApi.h"
#include "Game/View/GmWalkApi.h"

#include <cstdint>

constexpr uint32_t GM_WALK_MODE_DOUBLE_TAP = 0x1;
constexpr uint32_t GM_WALK_MODE_SUSPENDED = 0x2;
// Mouse walk flags: the left-button walk, and the held middle and right
// buttons (FrMaskMiddle, FrMaskRight).
constexpr uint32_t GM_WALK_MOUSE_LEFT = 0x1;
constexpr uint32_t GM_WALK_MOUSE_HELD = 0x6;
constexpr uint32_t GM_WALK_TAP_SLOTS = 7;
constexpr uint32_t GM_WALK_TAP_FORWARD = 1;
constexpr uint32_t GM_WALK_TAP_BACKWARD = 2;
// A direction target made by a key, steering or hold-walk move.
constexpr uint32_t GM_WALK_PLANE_DIRECTION = 0xFFFFFFFFu;
constexpr float GM_WALK_DISTANCE = 768;
// The camera requests this module raises.
constexpr uint32_t GM_WALK_CAM_STEER = 3;
constexpr uint32_t GM_WALK_CAM_KEYS = 4;
constexpr uint32_t GM_WALK_CAM_HOLD = 6;

struct GmWalkState {
  uint32_t player;
  uint32_t mode;
  uint32_t forward, backward;
  uint32_t strafeLeft, strafeRight;
  uint32_t turnLeft, turnRight;
  uint32_t autoRun;
  uint32_t tapSlots[GM_WALK_TAP_SLOTS];
  uint32_t mouseWalk;
  Vec2 cursor;
  uint32_t pressTime;  // 0 = the hold timer is not running
  uint32_t holdWalk;
  Vec2 steer;
  uint32_t steering;
  uint32_t lastSteerTime;
  uint32_t aboutFacePending;
  uint32_t aboutFaceTime;  // 0 = none
  uint32_t request4;
  AgPos destination;  // none: AgPosUnset()
  float lastTurnRate;
  uint32_t lastSendTime;
  int32_t prevForward, prevSide;
  float prevTurn;
  float turnTime;  // seconds turning while moving; +infinity turning in place
};

// Everything movement input asks of or hands to other modules but the key
// map, the event timers and the clock, which tests drive as they are.
class GmWalkPeers {
 public:
  virtual ~GmWalkPeers() = default;
  // Character client.
  virtual uint32_t AgentOf(uint32_t player);
  virtual Vec2 Facing();
  virtual void SetFacing(Vec2 direction);
  virtual void SetTurn(float rate);
  virtual void Move(Vec2 direction, int32_t forward, float distance, int32_t side, uint32_t announce);
  virtual void GoTo(const AgPos& point);
  virtual void Stop();
  virtual void ServerGoTo(const AgPos& point);
  virtual uint32_t MoveLocked();
  // Agent world and agent view.
  virtual AgPos Position(uint32_t agent);
  virtual uint32_t HasView(uint32_t agent);
  virtual Vec3 Motion(uint32_t agent);
  virtual void ShowMarker(const AgPos& point);
  // Renderer and map.
  virtual Vec3 ScreenToWorld(int far, Vec2 point);
  virtual bool Intersect(const Vec3& origin, const Vec3& direction, Vec3* hit, uint32_t* plane);
  virtual const MapMissionEntry* MissionEntry(uint32_t list, uint32_t index);
  // Game camera.
  virtual void CamRequest(uint32_t index, uint32_t value);
  virtual Vec3 CamViewVector();
  virtual uint32_t CamFreeLook();
  virtual void CamResetTurnTimer();
};

// Moves the character from `pos` along `vector` (made unit) by `distance`;
// announced (message 67), the target becomes the destination. The same
// direction target again, or no direction, sends nothing.
void GmWalkSendMove(const AgPos& pos, Vec2 vector, float distance, int32_t forward, int32_t side, uint32_t announce);
// Hands a turn rate (-1 to 1) on when it changed.
void GmWalkSetTurnRate(float rate);
// No destination; the character stops where it stands (message 77).
void GmWalkClearDestination();
// Walks to a ground point (message 68) unless it is the destination already.
void GmWalkSetDestination(const AgPos& point);
// Whether a held move's drift is worth announcing after `elapsedMs`: never
// before 250 ms, a large one (0.268) from 250 ms, a small one (0.0003) from
// 500 ms.
uint32_t GmWalkMoveWorthSending(uint32_t elapsedMs, Vec2 difference);
// Asks the next tick to turn round to face the camera, unless the mouse walks
// or holds a button.
void GmWalkAboutFace();
// Forgets the inputs and lowers the camera requests raised; keeps the
// destination, the last turn rate and send time, and the previous inputs.
void GmWalkClearState();

// Tests: the record, the neighbours (null: the real ones), and the record as
// at program start.
const GmWalkState& GmWalkTestState();
void GmWalkTestSetPeers(GmWalkPeers* peers);
void GmWalkTestForget();
