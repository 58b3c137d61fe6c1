#pragma once
// Ghosts, pending ghosts, targets and rings, and flag markers among the agent
// view's modules (AvGhost.cpp, AvSelect.cpp, AvFlag.cpp). Game thread only.
#include "Base/rtl/FileApi.h"
#include "AgentView/AvInternal.h"

#include <cmath>

// ---- Ghosts (AvGhost.cpp) ------------------------------------------------------------------
// A free-standing effect model that plays one sequence and ends itself,
// standing still, following an agent, facing one, or stretched as a beam
// between two.

enum : uint32_t {
  AV_GHOST_HALF_HEIGHT = 0x1,  // follows at half the owner's height, else at its feet
  AV_GHOST_NO_PRELOAD = 0x2,   // the model file need not be loaded yet
  AV_GHOST_DETAIL = 0x4,       // built with model flags 10 instead of 2
  AV_GHOST_WATER = 0x8,        // registered under its owner, kept at the water surface
  AV_GHOST_STOPPING = 0x10,    // the sequence ended; the emitters run out
  AV_GHOST_BEAM = 0x20,        // stretched to the target
  AV_GHOST_MOVED = 0x40,       // position or direction changed
  AV_GHOST_FOLLOW = 0x80,      // follows the owner
  AV_GHOST_FACE = 0x100,       // faces the target
};
// Trigger kinds on a ghost.
constexpr uint32_t AV_GHOST_TRIGGER_GONE = 11;     // the emitters ran out
constexpr uint32_t AV_GHOST_TRIGGER_END = 12;      // the sequence ended
constexpr uint32_t AV_GHOST_TRIGGER_ACTIONS = 17;  // plays its actions' sequences
constexpr uint32_t AV_GHOST_ACTION_PLAY = 28;      // action kind; params[0] is the sequence name
constexpr uint32_t AV_GHOST_LAYER = 2;
constexpr float AV_GHOST_FOREVER = INFINITY;
constexpr float AV_GHOST_WATER_RAISE = 0.5f;

struct AvGhost;
using AvGhostEndCallback = void (*)(AvGhost* ghost);

struct AvGhost {
  uint32_t owner = 0;
  uint32_t ownerKey = 0;  // 0: the owner's position
  AvGhostEndCallback onEnd = nullptr;
  Vec2 direction{1, 0};
  uint32_t flags = 0;
  HModel model = nullptr;
  uint32_t target = 0;
  Vec3 position{0, 0, 0};
  List<IAgentView::CTrigger> triggers{uint32_t(offsetof(IAgentView::CTrigger, viewLink))};
  ListLink link;      // the active, dying or free list
  uint32_t slot = 0;  // index in the record table: triggers name their ghost by it
  bool active = false;
};

// Each takes a duplicate of `model`; the sequence plays at once.
AvGhost* AvGhostCreateAt(HModel model, uint32_t sequence, float duration, const Vec3& position, uint32_t flags);
// Null when the file is not loaded yet (unless flag 0x2).
AvGhost* AvGhostCreateFromFile(const wchar* fileName, uint32_t sequence, float duration, const Vec3& position,
                               uint32_t flags);
// A ghost of archive file `fileId` standing on the ground at (x, y) of
// `plane`; null (logged under `operation`) when the file makes no model.
AvGhost* AvGhostCreateOnGround(const char* operation, uint32_t fileId, float x, float y, uint32_t plane,
                               float duration);
// At the agent's view (half its height up with flag 0x1), else at the origin.
AvGhost* AvGhostCreateOnAgent(HModel model, uint32_t sequence, float duration, uint32_t agent, uint32_t flags);
void AvGhostFollow(AvGhost* ghost, uint32_t agent);
void AvGhostBeamTo(AvGhost* ghost, uint32_t agent);
void AvGhostFaceTo(AvGhost* ghost, uint32_t agent);
void AvGhostSetDirection(AvGhost* ghost, float x, float y);
// 0 leaves the scale.
void AvGhostSetScale(AvGhost* ghost, float scale);
// The texture of model slot 0 adjusted with the colour table's entry.
void AvGhostTint(AvGhost* ghost, uint32_t colourIndex);
void AvGhostPlay(AvGhost* ghost, uint32_t sequence);
// A trigger of kind 11, 12 or 17 on the ghost; kind 17 carries kind-28 actions.
IAgentView::CTrigger* AvGhostAddTrigger(AvGhost* ghost, uint32_t kind, float delay);
// Unregisters it and ends its sequence after `delay` seconds.
void AvGhostEnd(AvGhost* ghost, float delay);
// Closes the model and cancels the triggers at once, without the end callback.
void AvGhostDestroy(AvGhost* ghost);
AvGhost* AvGhostFindByAgent(uint32_t agent);
// Per frame: follows, faces, places and advances every ghost; true when models were added.
bool AvGhostCollect(float elapsed, ModelDrawList* models);
// Destroys every ghost and frees the records, arrays and pending requests.
void AvGhostShutdown();
// For tests.
const List<AvGhost>& AvGhostActiveList();
uint32_t AvGhostFreeCount();
uint32_t AvGhostRecordCount();

// ---- Pending ghosts ----------------------------------------------------------------------------

enum : uint32_t {
  AV_SPAWN_LINK = 0x1,      // linked to the owner's model instead of a ghost
  AV_SPAWN_SCALE = 0x2,     // scaled by the owner's radius / 14
  AV_SPAWN_FOLLOW = 0x4,    // follows the owner
  AV_SPAWN_FIXED = 0x8,     // at the request's position, else on the owner
};
constexpr uint32_t AV_GHOST_FILE_NEVER_LINK = 0x200;  // model file flags: beam, never linked
constexpr uint32_t AV_GHOST_FILE2_FOLLOW = 0x10;      // second flag word: follows the owner
constexpr uint32_t AV_GHOST_FILE2_FACE = 0x20;        // second flag word: faces the target
constexpr uint32_t AV_GHOST_BOTH_HANDS = 0x1D0CF4FE;
constexpr uint32_t AV_GHOST_RIGHT_HAND = 0x0932B878;
constexpr uint32_t AV_GHOST_LEFT_HAND = 0x5F19EA9B;
constexpr uint32_t AV_GHOST_LINK_MODE = 3;
constexpr float AV_GHOST_SCALE_RADIUS = 14.0f;

namespace IAgentView {
struct PendingGhost {
  AvCharView* owner = nullptr;
  float duration = 0;  // 0: the sequence's length; +infinity: until ended
  uint32_t fileId = 0;
  wchar fileName[FILE_NAME_CHARS] = {};
  ListLink link;
  uint32_t spawnFlags = 0;
  uint32_t sequence = 0;
  uint32_t tint = 0;  // colour index, 0 none
  uint32_t ghostFlags = 0;
  uint32_t buildFlags = 0;
  Vec3 position{0, 0, 0};
  uint32_t target = 0;
};
}  // namespace IAgentView

// Requests that wait for their model files: a big fight's effects on models
// still being downloaded wait by the dozen; a flood past this is dropped.
constexpr uint32_t AV_GHOST_PENDING_LIMIT = 1024;
// A request of the view for an archive file name (a short name); its
// position is the view's. The caller fills the rest and submits it.
IAgentView::PendingGhost* AvCharRequestGhost(AvCharView* view, const wchar* fileName, uint32_t sequence,
                                             float duration, uint32_t spawnFlags);
// Spawns at once when the model is loaded, else waits for it; dropped (one
// line until the ghosts shut down) while AV_GHOST_PENDING_LIMIT wait already.
void AvCharSubmitGhost(IAgentView::PendingGhost* request);
// Models linked to the character: by effect file id, or by file name.
void AvCharEffectGhost(AvCharView* view, uint32_t effectFile, uint32_t target);
void AvCharFileGhost(AvCharView* view, const wchar* fileName, uint32_t target);
void AvCharSeqGhost(AvCharView* view, const wchar* fileName, uint32_t target, uint32_t sequence, float duration,
                    uint32_t ghostFlags);
// Per frame: spawns every waiting request whose model has loaded.
void AvCharRetryPendingGhosts();
// A view going: its requests and those aimed at its agent are dropped, its water ghost ended.
void AvCharDropGhosts(AvCharView* view);
uint32_t AvCharPendingGhostCount();
// The model file of an effect id: the second while the home territory is 5 or 6; 0 for an unknown effect.
uint32_t AvCharEffectFile(uint32_t effect);

// ---- Death ghosts
constexpr uint32_t AV_DEATH_GHOST_SEQUENCE = 0x43394F1D;
void AvCharSpawnDeathGhost(AvCharView* view);
void AvCharRemoveDeathGhost(uint32_t agent);
void AvCharClearDeathGhosts();
AvGhost* AvCharFindDeathGhost(uint32_t agent);

// ---- Water: the splash and wake of the map's water type
constexpr uint32_t AV_WAKE_MOVING = 0x58EF8DB8;
constexpr uint32_t AV_WAKE_STILL = 0xC45A93E0;
// The current map's water type (0 none): the map's own unless a test set
// one; AV_GHOST_WATER_FROM_MAP gives the map's back.
constexpr uint32_t AV_GHOST_WATER_FROM_MAP = 0xFFFFFFFF;
uint32_t AvGhostWaterType();
void AvGhostSetWaterType(uint32_t type);
// Entering the water: the splash and wake for the detail character.
void AvCharWaterEnter(AvCharView* view);
// Leaving the water (or the view going): the wake ends.
void AvCharWaterLeave(AvCharView* view);
// The wake's sequence by movement.
void AvCharWaterMoving(AvCharView* view, bool moving);

// ---- Targets, hover and rings (AvSelect.cpp) ----------------------------------------------

constexpr uint32_t AV_SELECT_RING_TEXTURE_A = 9091;
constexpr uint32_t AV_SELECT_RING_TEXTURE_B = 9089;
constexpr uint32_t AV_SELECT_RING_TEXTURE_FLAGS = 32;
constexpr uint32_t AV_SELECT_MARKER_FILE = 9097;
constexpr uint32_t AV_SELECT_HOSTILE = 0x1F808;
constexpr uint32_t AV_SELECT_NEAR = 0x301FE80;
constexpr float AV_SELECT_CHANGE_TIME = 0.2f;

void AvSelectStartup();
void AvSelectShutdown();
void AvSetTargets(uint32_t chosen, uint32_t automatic);
void AvSetChosenTarget(uint32_t agent);
uint32_t AvGetTarget();
uint32_t AvGetAutoTarget();
uint32_t AvGetHoverAgent();
void AvHoverSet(uint32_t agent);
void AvSetHoverAgent(uint32_t agent);
void AvClearTargets();
void AvSetAutoTargetMode(bool on);
void AvSetAutoTargetNear(bool on);
void AvShowMoveMarker(float x, float y, uint32_t plane);
AvGhost* AvSelectMoveMarker();
// Per frame from the view's update.
void AvSelectStep(float elapsed);
// The agent's roles are set again so that its flags and label are rebuilt.
void AvSelectRefresh(uint32_t agent);
// For tests: the scored choice's score of a candidate (0 when out of range)
// with offset (dx, dy) and distance d from the focus and camera direction c.
float AvSelectScore(float dx, float dy, float d, const Vec2& camera);
float AvSelectChangeTimer();

// ---- Flag markers (AvFlag.cpp) ---------------------------------------------------------------

constexpr uint32_t AV_FLAG_MARKERS = 8;
bool AvFlagPlace(uint32_t index, float x, float y, uint32_t plane);
void AvFlagRemove(uint32_t index);
void AvFlagShutdown();
AvGhost* AvFlagMarker(uint32_t index);
