#pragma once
// The game camera: the one camera the game view draws the world through.
// Other modules never place it: they raise or lower one of eleven requests
// (the highest-priority raised one chooses the mode, and each mode has its
// controller), name the agent to follow and feed it input. Once a frame the
// game view asks for the view with GmCamFrame.
//
// Requests (index: mode chosen, in priority order 2, 8, 7, 0, 1, 10, 6, 3, 4;
// 5 and 9 are kept but choose nothing; none raised gives mode 0):
//   0 cinematic (1)   1 circling (2)     2 free camera (3)   3 steering vector (4)
//   4 walking by keys (5)   5 mouse button held   6 mouse hold-walk (6)
//   7 observing (7)   8 automatic observing (8)  9 instance type 0
//   10 pair effect (9)
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

constexpr uint32_t GM_CAM_REQUEST_COUNT = 11;

enum : uint32_t {
  GM_CAM_REQ_CINEMATIC = 0,
  GM_CAM_REQ_CIRCLE = 1,
  GM_CAM_REQ_FREE = 2,
  GM_CAM_REQ_STEER = 3,
  GM_CAM_REQ_WALK = 4,
  GM_CAM_REQ_MOUSE_HELD = 5,
  GM_CAM_REQ_MOUSE_WALK = 6,
  GM_CAM_REQ_OBSERVE = 7,
  GM_CAM_REQ_OBSERVE_AUTO = 8,
  GM_CAM_REQ_INSTANCE0 = 9,
  GM_CAM_REQ_PAIR = 10,
};

// The effect record the game view hands over when the player gains an effect.
struct GmCamEffectRec {
  uint32_t type;  // effect type id
  uint32_t word;  // kept, unread
  uint32_t id;    // effect id, the key
};

// ---- Per frame -----------------------------------------------------------------------------
// Runs the controller and writes eye, target and field of view; false (the
// outputs untouched) when no view was produced: no controller yet, or the
// followed agent has no view.
bool GmCamFrame(Vec3* eye, Vec3* target, float dt, float* fov);
// The current view, the rear eye while the rear view is on; all three outputs are required.
void GmCamGetView(Vec3* eye, Vec3* target, float* fov);
// Target minus eye of the current view; `rear` picks the rear eye while the rear view is on.
Vec3 GmCamGetViewVector(uint32_t rear);

// ---- Requests and the followed agent ------------------------------------------------------
void GmCamSetRequest(uint32_t index, uint32_t value);
uint32_t GmCamGetRequest(uint32_t index);
inline uint32_t GmCamRequestValue(uint32_t index) { return GmCamGetRequest(index); }
// The mode the requests chose (0-9).
uint32_t GmCamGetMode();
void GmCamSetFollowed(uint32_t agent);
// Follows an agent without a view through its recorded entry (observers).
void GmCamFollowEntryAgent(uint32_t agent);
void GmCamForgetAgent(uint32_t agent);
// 0, the followed agent or the current look-at agent clears it.
void GmCamSetLookAtAgent(uint32_t agent);
void GmCamAddEffect(const GmCamEffectRec& effect);
void GmCamRemoveEffect(uint32_t effectId);
// Whether the effect type on the current map turns the camera to the pair mode.
bool GmCamIsPairEffect(uint32_t type);

// ---- Input ---------------------------------------------------------------------------------
// Buttons are held bits (FrMaskRight turns, FrMaskMiddle zooms by drag).
void GmCamMouseDrag(uint32_t buttons, float dx, float dy);
void GmCamZoomSteps(int32_t steps);
inline void GmCamZoom(int32_t steps) { GmCamZoomSteps(steps); }
void GmCamSetRotationVelocity(float x, float y);
void GmCamSetInvertY(uint32_t on);
void GmCamSetFreeLook(uint32_t on);
uint32_t GmCamIsFreeLook();
// Turning on is refused while the free camera runs.
void GmCamSetRearView(uint32_t on);
void GmCamResetTurnTimer();
void GmCamNoteMoveOrder();
void GmCamNoteAgentOrder();

// ---- Shake and settings --------------------------------------------------------------------
void GmCamShake(float amplitude, float seconds);
void GmCamShakeSmooth(float amplitude, float period, float seconds);
// Degrees; a value that is not positive and finite keeps the setting (logged).
void GmCamSetFov(float degrees);
// Never below 0.001.
void GmCamSetRate(float rate);
float GmCamGetRate();
float GmCamGetFreeSpeedFactor();
// The view the screen controller shows a ground point with: 400 units away
// at pitch 0.224, on the side opposite to `yaw`.
void GmCamViewOfPoint(float x, float y, Vec3* eye, float yaw, Vec3* target);

// ---- The free camera's keys ----------------------------------------------------------------
void GmCamRegisterKeys(FrId view);
void GmCamKeyAction(uint32_t key, uint32_t* handled);
void GmCamKeyRelease(uint32_t key, uint32_t* handled);
uint32_t GmCamGetFreeKeys();

// Lowers every request, drops the controller, the followed agents, the
// effects and the shake, and resets the camera state.
void GmCamReset();
