#pragma once
// The names the UI shell calls in the subsystems above it: the game view and
// HUD, the character windows and the store. Those subsystems link the shell,
// so the shell cannot link them: each name here is a thin function over one
// table of slots, which the subsystem that owns the name fills from a static
// initialiser, e.g.
//
//   static const bool s_gmViewFilled = (UiNeighbourFill({.gmViewProc = GmViewProcOwn}), true);
//
// Until then a slot holds a null stand-in of the program (UiNeighbourNull.cpp)
// that lets the pre-game screens run: the loading frame closes itself on
// message 70, the game view draws nothing, the contexts are counted, the
// character-creation and store frames report nothing.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <cstdint>

// A view of the game camera: its transform and where it looks from and at.
struct GmCamView {
  GrMatrix view;
  Vec3 eye;
  Vec3 target;
};

// One slot per name; a null member means "not this slot" to Fill and Unfill.
struct UiNeighbourTable {
  // Game view and HUD.
  FrProc ldFrameProc = nullptr;            // the loading frame; message 70 makes it finish and close
  FrProc ldStatusIndicatorProc = nullptr;  // the download status indicator
  void (*ldStatusIndicatorEnable)(int on) = nullptr;
  FrProc gmViewProc = nullptr;  // the game view
  void (*gmApiSetCameraFov)(float degrees) = nullptr;
  void (*gmApiSetCameraRate)(float rate) = nullptr;
  void (*gmApiCamViewOfPoint)(const Vec3* point, GmCamView* out) = nullptr;
  void (*gmApiTextureCacheAcquire)() = nullptr;
  void (*gmApiTextureCacheRelease)() = nullptr;  // the last release empties the cache
  void (*gmApiTrimTextureCache)() = nullptr;     // down to 100 entries
  HGrTexture (*gmCtlTextureCacheFind)(uint32_t key) = nullptr;
  // The game-UI contexts, each created once; a second creation is a fatal assertion.
  void (*gmContextConstruct)() = nullptr;
  void (*atnContextCreate)() = nullptr;
  void (*guildContextCreate)() = nullptr;
  void (*obContextCreate)() = nullptr;
  void (*gmHelpGuideContextCreate)() = nullptr;
  void (*gmContextDestroy)() = nullptr;
  void (*gmContextReset)() = nullptr;
  // Character windows.
  FrProc charCreateProc = nullptr;  // the character-creation screen
  void (*crPreviewProjection)(Vec2 viewport, float fovY, float farDistance) = nullptr;
  // In-game store.
  FrProc storeFrameProc = nullptr;
  // Agent view (its entry points are not in its API yet).
  void (*avHideAll)() = nullptr;
  void (*avSetShadowMode)(uint32_t zero, uint32_t mode) = nullptr;
  uint32_t (*avGetShadowMode)() = nullptr;
  void (*avShowAll)() = nullptr;  // undoes one avHideAll
};

// Fills every slot `filled` names. A slot already filled is a fatal assertion.
void UiNeighbourFill(const UiNeighbourTable& filled);
// Puts the slots `filled` names back to their stand-ins; each must hold what
// `filled` gives (a fatal assertion otherwise). For tests that fill a slot
// with a recorder and take it out again.
void UiNeighbourUnfill(const UiNeighbourTable& filled);
// The table in force.
const UiNeighbourTable& UiNeighbours();

// ---- The names, as the shell calls them --------------------------------------------
uint32_t LdFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t LdStatusIndicatorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void LdStatusIndicatorEnable(int on);
uint32_t GmViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void GmApiSetCameraFov(float degrees);
void GmApiSetCameraRate(float rate);
void GmApiCamViewOfPoint(const Vec3* point, GmCamView* out);
void GmApiTextureCacheAcquire();
void GmApiTextureCacheRelease();
void GmApiTrimTextureCache();
HGrTexture GmCtlTextureCacheFind(uint32_t key);
void GmContextConstruct();
void AtnContextCreate();
void GuildContextCreate();
void ObContextCreate();
void GmHelpGuideContextCreate();
void GmContextDestroy();
void GmContextReset();
uint32_t CharCreateProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void CrPreviewProjection(Vec2 viewport, float fovY, float farDistance);
uint32_t StoreFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The agent view's AvHideAll, AvSetShadowMode and AvGetShadowMode, by names of the shell's own
// (the agent view defines those names for its own callers).
void UiAgentsHideAll();
void UiAgentsSetShadowMode(uint32_t zero, uint32_t mode);
uint32_t UiAgentsGetShadowMode();
void UiAgentsShowAll();

// ---- The stand-ins' own state -------------------------------------------------------
// Counts the stand-ins keep, for tests and for the program's own checks.
struct UiNeighbourNullCounts {
  uint32_t gmContexts, atnContexts, guildContexts, obContexts, helpGuideContexts;  // live: 0 or 1
  uint32_t gmContextResets;
  uint32_t textureCacheRefs;
  float cameraFov, cameraRate;  // the last values set
  uint32_t agentHides;          // AvHideAll calls
  uint32_t shadowMode;          // the last mode set
  uint32_t agentShows;          // AvShowAll calls
};
UiNeighbourNullCounts UiNeighbourNullState();
// Test seam: the stand-ins' state back to its start.
void UiNeighbourNullTestReset();
// The stand-ins, for a test that compares the table with them.
const UiNeighbourTable& UiNeighbourNullTable();
