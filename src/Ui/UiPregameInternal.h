#pragma once
// The pre-game frame's object, shared by its two files: UiPregame.cpp (the
// frame, its screens and the character list) and UiPregameScene.cpp (the
// stage, its lights and the camera rig).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Sound/SndApi.h"
#include "Ui/UiChModelApi.h"
#include "Ui/UiChSummaryApi.h"
#include "Ui/UiPregameApi.h"

#include <cstdint>

// A critically damped spring: the value follows its target over about the smoothing time.
struct UiSpring {
  float smoothTime = 1.0f;
  float current = 0, target = 0, velocity = 0;
};
struct UiSpring2 {
  float smoothTime = 1.0f;
  Vec2 current{0, 0}, target{0, 0}, velocity{0, 0};
};
void UiSpringUpdate(UiSpring* spring, float dt);
void UiSpringUpdate(UiSpring2* spring, float dt);  // each component alike

constexpr uint32_t UI_PREGAME_NAME_CHARS = 20;
struct UiPregameEntry {
  UiChModel* model;  // one reference held; null for an empty entry
  wchar name[UI_PREGAME_NAME_CHARS];
};

// What a character shows, copied from its summary.
struct UiPregameLook {
  uint32_t appearance = 0;
  uint32_t chapter = 0;
  uint32_t flag = 0;
  uint32_t count = 0;
  UiChSummaryItem items[UI_CH_SUMMARY_ITEMS] = {};
};

// A character whose composite files are not in the archive yet.
struct UiPregamePending {
  uint32_t index;
  UiPregameLook look;
  UiPregamePending* next;  // the list link last
};

// The stage's models, in the art table's order.
enum : uint32_t {
  UI_PREGAME_BACKDROP = 0,
  UI_PREGAME_FOCUS_MARKER,
  UI_PREGAME_DETAIL_LOW,
  UI_PREGAME_DETAIL_HIGH,
  UI_PREGAME_MIRROR,
  UI_PREGAME_PEDESTAL,
  UI_PREGAME_STAGE_MODELS,
};
// The draw lists.
enum : uint32_t { UI_PREGAME_LIST_MAIN = 0, UI_PREGAME_LIST_REFLECTION, UI_PREGAME_LIST_SKY, UI_PREGAME_LISTS };

// Timers.
constexpr uint32_t UI_PREGAME_TIMER_PENDING = 1, UI_PREGAME_TIMER_SOUND = 2;

struct UiPregame {
  FrId frame = 0;
  uint32_t cameraMode = 0;
  Array<UiPregameEntry> list{5};
  int32_t selected = -1, saved = -1, creationSlot = -1, creationIndex = -1;
  UiPregamePending* pending = nullptr;
  float modelHeight = 0;                // the focused model's height when it was framed
  float framing[2] = {70, 70};          // its height and second framing value
  // The scene.
  HModel stage[UI_PREGAME_STAGE_MODELS] = {};
  HModel sky = nullptr;
  HModel props[2] = {};
  HGrLight sceneLight = nullptr;
  HGrLightZone zone = nullptr;
  HGrLight zoneLights[2] = {};
  HGrTexture effect = nullptr;  // the post-processing target last given to the mirror plane
  ModelDrawList lists[UI_PREGAME_LISTS] = {ModelDrawList(64), ModelDrawList(64), ModelDrawList(64)};
  Vec3 focusPoint{0, 0, 0}, stageForward{0, 0, 0};
  UiSpring pitch, distance, fov, yaw;
  UiSpring2 offset;
  // Set by the change from the stage to selection: the first framing of a
  // figure puts the camera there at once. The stage's eye stands half its
  // distance from the focus point, so springing from it would pass the
  // camera through the figure just shown there.
  bool snapToFraming = false;
  Vec3 eye{0, 0, 0}, lookAt{0, 0, 0};
  float windPhase = 0;
  Vec3 wind{0, 0, 0};  // the last wind set
};

// The object of a pre-game frame (null when the frame has none).
UiPregame* UiPregameOf(FrId frame);

// ---- The frame (UiPregame.cpp) ---------------------------------------------------------
// Selects entry `index` (-1: none; any other index not below the count is a
// broken precondition); with `notify` the select screen is told the name.
void UiPregameSelect(UiPregame* p, int32_t index, bool notify);
// The button a press captures the mouse for, FrButtonCount for none: the
// right one unless the middle one is held, the middle one unless the right.
uint32_t UiPregameCaptureButton(uint32_t button, uint32_t held);

// ---- The scene and camera (UiPregameScene.cpp) ----------------------------------------
void UiPregameSceneCreate(UiPregame* p);
void UiPregameSceneFree(UiPregame* p);
void UiPregamePlaceStage(UiPregame* p);
void UiPregameFocusModel(UiPregame* p, UiChModel* model);
// A character stands at the focus point facing the stage forward.
void UiPregamePlaceCharacter(const UiPregame* p, UiChModel* model);
void UiPregameUpdateCamera(UiPregame* p, float dt);
// Eye and look-at from the targets (framing) or the current values (drawing).
void UiPregameCameraPose(const UiPregame* p, bool targets, Vec3* eye, Vec3* lookAt);
void UiPregameFrameCamera(UiPregame* p, bool poll);
void UiPregameSetCameraMode(UiPregame* p, uint32_t mode);
// The smaller and larger projected screen y of two heights above the focus
// point, seen from the camera's targets.
void UiPregameScreenExtent(const UiPregame* p, const float heights[2], float out[2]);
// A world point as the camera's targets project it: normalised screen x and
// y (-1 to 1, y up); (0, 0) for a point in the eye's plane.
Vec2 UiPregameScreenPoint(const UiPregame* p, const Vec3& world);
void UiPregameOnTick(UiPregame* p, float dt);
void UiPregameOnDraw(UiPregame* p, float dt);
void UiPregameDraw(UiPregame* p, float dt);
void UiPregameLookAt(const Vec3& eye, const Vec3& lookAt, bool mirrored, bool flattened);
void UiPregameZoomTarget(UiPregame* p, float delta);
// A drag of (x, y) with the held-button bits of the event.
void UiPregameDragCamera(UiPregame* p, float x, float y, uint32_t held);
void UiPregameWheel(UiPregame* p, float wheel);
// The mouse axes a mode allows (bits 1 pitch, 2 yaw, 4 zoom).
uint32_t UiPregameCameraAxes(uint32_t mode);
void UiPregameStartSounds(UiPregame* p);
void UiPregameSoundTimer(UiPregame* p);
// The model whose height the camera frames: the selected one, else the creation model.
UiChModel* UiPregameFramedModel(const UiPregame* p);
// Its height and second framing value; 70 each when it reports none. The
// optional `drawn` receives the height it is drawn at (0 when unknown).
void UiPregameMeasure(const UiPregame* p, UiChModel* model, bool poll, float out[2], float* drawn = nullptr);

// ---- Seams for tests ----------------------------------------------------------------------
// What the frame does to a character's model; the defaults are the model view's.
struct UiPregameModelCalls {
  void (*setItem)(UiChModel* view, uint32_t itemId, uint32_t dye, uint32_t customDye);
  void (*dressDefault)(UiChModel* view, uint32_t chapter, uint32_t dye);
  void (*measure)(UiChModel* view, float out[2], float* extent);
};
extern UiPregameModelCalls g_uiPregameModelCalls;
// How the backdrop sounds are played (the sound system's SndCreate).
extern HSound (*g_uiPregamePlaySound)(const wchar* fileName, uint32_t flags);
// The children's procedures (login, selection, play-type choice, download status).
struct UiPregameChildProcs {
  FrProc login, select, choice, status;
};
extern UiPregameChildProcs g_uiPregameChildProcs;
const UiPregameChildProcs& UiPregameDefaultChildProcs();
