#pragma once
// The game camera's shared placement: one record that outlives the camera's
// controllers (a new controller starts where the last one left the camera),
// the goal setters the controllers call, and the orbit solver that moves the
// current yaw, pitch, distance and height towards their goals, places the
// eye around a pivot, keeps it out of the ground and behind sight blockers,
// and smooths eye, rear eye and target.
//
// World z grows downwards (a smaller z is higher); angles are radians, yaw 0
// looks along +x, and a positive pitch puts the eye above the pivot.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <cmath>
#include <cstdint>

struct MapState;

// A value not chosen yet.
constexpr float GM_CAM_UNSET = INFINITY;

enum : uint32_t {
  GM_CAM_FREE_LOOK = 0x1,       // controllers do not turn the player's character with the camera
  GM_CAM_INVERT_Y = 0x2,        // invert vertical input
  GM_CAM_NO_SIGHT = 0x4,        // no sight test and no ground clearance
  GM_CAM_SURFACE_FLOOR = 0x8,   // eye 100 units above the map surface, no terrain pitch limit
  GM_CAM_NO_TERRAIN = 0x10,     // no terrain pitch limit and no map-surface floor
  GM_CAM_LINKED = 0x20,         // goal changes are copied into the saved yaw and distance
};

constexpr uint32_t GM_CAM_HIT_GROWTH = 21;
constexpr float GM_CAM_FOV_DEFAULT = 1.3089969f;

struct GmCamSmoothPoint {
  Vec3 current{GM_CAM_UNSET, GM_CAM_UNSET, GM_CAM_UNSET};
  Vec3 goal{GM_CAM_UNSET, GM_CAM_UNSET, GM_CAM_UNSET};
};

struct GmCamState {
  GmCamState();

  uint32_t pitchMode = 1;  // 1 manual pitch goal; 0 the goal follows the distance goal
  float farPitch = 0.5235988f;
  float nearPitch = -0.3926991f;
  float farDistance = 900;
  float nearDistance = 25;
  float yaw = GM_CAM_UNSET;
  float pitch = 0;
  float distance = 400;
  float height = 0;  // added to the pivot's z
  uint32_t flags = 0;
  float savedYaw = GM_CAM_UNSET;  // handed from one controller to the next
  float savedDistance = 400;
  float rate = 6.0f;  // the smoothing rate last used
  // Seconds since each note (the camera zeroes them); the solver adds its
  // elapsed time to all six.
  float sinceKeyTurn = GM_CAM_UNSET;
  float sinceInput = GM_CAM_UNSET;
  float sinceMoveOrder = GM_CAM_UNSET;
  float sinceAgentOrder = GM_CAM_UNSET;
  float sinceReset = 0;
  float sinceZoom = GM_CAM_UNSET;
  float yawGoal = GM_CAM_UNSET;
  float pitchGoal = 0.224f;
  float distanceGoal = 400;
  float maxDistance = 900;
  float minDistance = 25;
  float heightGoal = 0;
  GmCamSmoothPoint eye, rearEye, target;
  float fov[2] = {GM_CAM_UNSET, GM_CAM_UNSET};  // current, goal
  // Scratch of the terrain pitch limit: emptied, never freed, between calls.
  Array<Vec3> terrainHits{GM_CAM_HIT_GROWTH};
  // The map a bad terrain profile was last logged for, so that it is logged
  // once per map rather than every frame.
  const MapState* profileLoggedMap = nullptr;
  bool profileLogged = false;
};

// The camera's field-of-view setting, which the reset takes.
float GmCamGetFovSetting();
// The current view: eye, target and field of view (all three required).
void GmCamGetView(Vec3* eye, Vec3* target, float* fov);

// ---- Goals and limits ----------------------------------------------------------------------

// With `now` the current value takes the goal at once; otherwise the yaw is
// unwrapped to within pi of its goal, so that it turns the short way.
void GmCamSetYawGoal(GmCamState* s, float yaw, bool now);
void GmCamAddYaw(GmCamState* s, float delta, bool now);
// Switches to manual pitch; the goal stays within +-0.9424779.
void GmCamAddPitch(GmCamState* s, float delta, bool now);
// The goal stays within the minimum and maximum distances.
void GmCamAddDistance(GmCamState* s, float delta, bool now);
void GmCamSetYawFromDir(GmCamState* s, float x, float y);
// Takes the saved distance and yaw as goals and links them again.
void GmCamRestoreSaved(GmCamState* s);
// New goals that are not handed on (unlinks).
void GmCamSetGoals(GmCamState* s, float yaw, float distance);
// The automatic pitch curve; switches to it.
void GmCamSetPitchCurve(GmCamState* s, float nearPitch, float farPitch, float nearDistance, float farDistance);
void GmCamSetManualPitch(GmCamState* s);
void GmCamSetMaxDistance(GmCamState* s, float distance);
void GmCamSetMinDistance(GmCamState* s, float distance);
void GmCamSetHeightGoal(GmCamState* s, float height);
// Whether the yaw goal is within a degree of the player's facing.
bool GmCamIsYawAligned(const GmCamState* s);
// Turns the player's character to the yaw goal.
void GmCamFacePlayer(const GmCamState* s);
// The pitch of the automatic curve at distance d.
float GmCamAutoPitch(const GmCamState* s, float d);

// ---- Helpers -------------------------------------------------------------------------------

// from + (to - from) x clamp(rate x dt, 0, 1).
float GmCamApproach(float from, float to, float rate, float dt);
// An angle into [-pi, pi]; values beyond +-3 pi are reduced modulo 2 pi
// first. An unset angle stays unset.
float GmCamAngleWrap(float a);
// GmCamApproach on angles, the short way; the result is not wrapped again.
float GmCamAngleApproach(float from, float to, float rate, float dt);
// Moves the point towards goal g at `rate`, at most `speed` units a second
// (infinity: no limit). With `snap` a goal that jumped 500 units or more is
// taken at once.
void GmCamSmoothStep(GmCamSmoothPoint* p, float dt, float speed, float rate, const Vec3& g, bool snap);
// Moves the point towards goal g around `centre` in distance, elevation and
// azimuth (the short way) at rate 10, with the same snap.
void GmCamSmoothPolar(GmCamSmoothPoint* p, float dt, const Vec3& centre, const Vec3& g);
// The field of view's step towards its goal at rate 10.
void GmCamFovStep(GmCamState* s, float dt);

// ---- Placement -----------------------------------------------------------------------------

// The solver every controller ends its frame with: pivot is the point the
// camera orbits, facing the direction an unset yaw goal takes.
void GmCamOrbit(GmCamState* s, float dt, float rate, const Vec3& pivot, Vec2 facing, float fov);
// Places eye and target directly (cinematics), smoothed or at once; the rear
// eye is the eye mirrored through the target horizontally.
void GmCamSetView(GmCamState* s, float dt, const Vec3& eye, const Vec3& target, float fov, bool smooth);
// Yaw unset, rate 6, timer since reset 0, height goal 0, free look off, the
// field of view the camera's setting, eye, rear eye and target unset.
void GmCamStateReset(GmCamState* s);

// ---- Terrain -------------------------------------------------------------------------------

// The pitch a that keeps the camera line from pivot P over distance D in
// direction -(dx, dy) above the terrain (with a margin growing to 40 units
// at the eye).
float GmCamTerrainPitch(GmCamState* s, Vec2 dir, float a, float D, const Vec3& P);
// The slope c (relative z per horizontal unit, negative rising) lowered to
// clear the terrain profile in s->terrainHits (as MapIntersectTerrainLine
// fills it, from the pivot outwards) over distance D. A profile of fewer
// than two points or out of order keeps c and is logged once per map.
float GmCamTerrainSlope(GmCamState* s, float c, float D, const Vec3& P);
// q raised to where a sphere of radius 50 dropped from 10000 units above it
// first touches the terrain; q when it does not within that reach, or lies
// off the map.
Vec3 GmCamSphereLift(const Vec3& q);
// How far the sphere of radius r centred at `start` moves along +z before
// it touches triangle (a, b, c), or infinity beyond `reach` or without a
// contact.
float GmCamSweepTriangle(const Vec3& start, float r, float reach, const Vec3& a, const Vec3& b, const Vec3& c);
