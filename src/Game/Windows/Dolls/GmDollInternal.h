#pragma once
// The character doll's instance and its pieces, shared by its files and its tests.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "AgentView/CpsApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Ui/UiCharModelApi.h"

#include <cstdint>

constexpr float GM_DOLL_FOV = 0.9075712f;         // 52 degrees
constexpr float GM_DOLL_CREATURE_FOV = 0.17453294f;  // 10 degrees, also the least computed one
constexpr float GM_DOLL_START_YAW = 1.5707964f;
constexpr uint32_t GM_DOLL_SLOTS = 9;

// The animated disc behind the figure (style 0x1000).
struct GmDollBackdrop {
  float colourSmooth = 0.25f;
  float colour[4] = {0, 0, 0, 0};  // 0 to 255: red, green, blue, alpha
  float colourGoal[4] = {0, 0, 0, 0};
  float colourVelocity[4] = {0, 0, 0, 0};
  HGrModel model = nullptr;
  float alpha = 1;
  float scroll = 0;
  uint32_t shaderFlag = 0;
  bool shaded = false;  // the shader material was taken
  float viewAspect = 0;  // the screen's aspect the model's camera was made for, 0 before any
};
// Builds the backdrop's model and material; the caller frees it with GmDollBackdropFree.
GmDollBackdrop* GmDollBackdropCreate(uint32_t shaderFlag);
void GmDollBackdropFree(GmDollBackdrop* backdrop);
// The colour goal from 0xAARRGGBB; `immediate` jumps there.
void GmDollBackdropSetColour(GmDollBackdrop* backdrop, uint32_t argb, bool immediate);
// The colour spring, the scroll, the texture transforms and the colour bytes.
void GmDollBackdropStep(GmDollBackdrop* backdrop, float dt);
// Gives the backdrop's model its own view: the band seen from outside, filling the screen.
void GmDollBackdropAttachView(GmDollBackdrop* backdrop);

// The answer of a focus query.
struct GmDollFocusAnswer {
  Vec3 point = {0, 0, 0};
  float fov = 0;
  bool face = false;
  float yaw = 0, yawGoal = 0;  // with the face flag
};

struct GmDoll {
  uint32_t appearance = 0;
  GmDollBackdrop* backdrop = nullptr;
  float targetSmooth = 0.25f;
  Vec3 target = {0, 0, -34}, targetGoal = {0, 0, -34}, targetVelocity = {0, 0, 0};
  HComposite composite = nullptr;
  uint32_t partMask = 0;
  HCompositePlayer ownComposite = nullptr;
  float size[2] = {0, 0};
  float fovSmooth = 0.25f;
  float fov = GM_DOLL_FOV, fovGoal = GM_DOLL_FOV, fovVelocity = 0;
  FrId frame = 0;
  uint32_t items[GM_DOLL_SLOTS] = {};
  uint32_t dyes[GM_DOLL_SLOTS] = {};
  HGrLight lights[2] = {nullptr, nullptr};
  float lightFactor = 0;  // the shader mode's factor the lights' colours were set with, 0 before any
  HGrLightZone lightZone = nullptr;
  HModel model = nullptr;
  bool loadedOnce = false;
  uint32_t rotationEnabled = 1;
  float zoomSmooth = 0.5f;
  float zoom = 0, zoomGoal = 0, zoomVelocity = 0;
  uint32_t focusMode = GM_DOLL_FOCUS_NONE;
  ModelDrawList drawList{64};
  float yawSmooth = 0.25f;
  float yaw = GM_DOLL_START_YAW, yawGoal = GM_DOLL_START_YAW, yawVelocity = 0;
  float freezeTime = 0;
  CpsCapeDesc* emblemDesign = nullptr;
  uint32_t emblemValue = 0;
  uint32_t visibility = 0;
  float heightOffset = 0;
  uint32_t lastFocus = GM_DOLL_FOCUS_NONE, pendingFocus = GM_DOLL_FOCUS_NONE;
  uint32_t pendingSnap = 0;
  bool creatureMode = false;
  uint32_t style = 0;       // the frame's style bits the doll reads
  bool failedLogged = false;  // a composite that could not be made was logged
  bool scaleLogged = false;   // a reference span out of range was logged
  // The model clock when this doll last advanced its model's animation, and
  // whether its last drawing did: a figure lent to several dolls is advanced
  // by the first of them to draw it in a frame.
  int64_t steppedAt = 0;
  bool stepped = false;
  // The focus query's points, kept so a frame's query allocates nothing.
  Array<Vec3> focusPositions{4}, focusDirections{4};
};

// The camera's eye for a target, yaw, zoom (0 the high eye, 1 the level
// one) and the level eye's height offset.
Vec3 GmDollEye(const Vec3& target, float yaw, float zoom, float heightOffset);
// The same from the view direction (-cos yaw, -sin yaw, 0) already worked out.
Vec3 GmDollEyeAlong(const Vec3& target, const Vec3& view, float zoom, float heightOffset);
// Light 1's direction: the view direction turned about the vertical, then
// about the horizontal axis across it.
Vec3 GmDollKeyLightDirection(const Vec3& viewDirection);
// The computed field of view of a figure `y` units tall.
float GmDollComputedFov(float y);
// The focus query of row `focus` (false when the model is missing or not loaded).
bool GmDollQueryFocus(GmDoll* doll, uint32_t focus, GmDollFocusAnswer* out);

// Test seams: the doll on a frame (null: none), and the composite calls the
// doll makes, which a test may replace (null entries: the composite API's).
GmDoll* GmDollTestFind(FrId frame);
struct GmDollCompositeCalls {
  decltype(&CpsCreatePlayer) createPlayer;
  decltype(&CpsSetAppearance) setAppearance;
  decltype(&CpsGetModel) getModel;
  decltype(&UiCompositeSetPart) setPart;
};
void GmDollTestSetCompositeCalls(const GmDollCompositeCalls* calls);
