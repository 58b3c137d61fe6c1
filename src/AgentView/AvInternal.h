#pragma once
// The agent view's modules among themselves (other modules include AvApi.h
// and CpsApi.h only). Game thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/PriQApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Map/MapOverlayApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Services/PartitionApi.h"
#include "AgentView/AvApi.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// ---- Agent views ------------------------------------------------------------------------------

constexpr uint32_t AV_KIND_CHAR = 219;
constexpr uint32_t AV_KIND_GADGET = 512;
constexpr uint32_t AV_KIND_ITEM = 1024;

// Display flags of a view.
enum : uint32_t {
  AV_FLAG_NO_GROUND = 0x1,       // the last altitude query found no ground
  AV_FLAG_DRAWN = 0x2,           // drawn this frame (the kind's draw collection)
  AV_FLAG_FADED = 0x4,           // faded by a fade operation: keeps its opacity in cinematics
  AV_FLAG_HIGHLIGHT = 0x8,       // under the mouse cursor (picking)
  AV_FLAG_HOVERED = 0x10,        // the hovered agent
  AV_FLAG_NEAR_FOCUS = 0x20,     // within 1500 units of the focus point
  AV_FLAG_GIVEN_UP = 0x40,       // oriented along the caller's up vector
  AV_FLAG_TARGET = 0x80,         // the current target
  AV_FLAG_AUTO_TARGET = 0x100,   // the automatic target's marker
  AV_FLAG_HIDDEN = 0x200,        // all views hidden
  AV_FLAG_FILTER_A = 0x400,      // passes the first label filter
  AV_FLAG_NO_LABEL = 0x800,      // label only when hovered, targeted or filtered
  AV_FLAG_FILTER_B = 0x1000,     // passes the second label filter
  AV_FLAG_TURN_UP = 0x2000,      // turning towards a larger angle this frame
  AV_FLAG_TURN_DOWN = 0x4000,    // turning towards a smaller angle this frame
  AV_FLAG_KIND_STATE = 0x8000,   // items: landed and drawn; gadgets: activation playing
  AV_FLAG_ITEM_KEPT = 0x10000,   // items: kept for a character taker
  AV_FLAG_PLAYER_SIDE = 0x20000, // gadgets: on the player's side
};

// Views farther than this from the camera are not drawn and show no floating text.
constexpr float AV_VIEW_DISTANCE = 5000.0f;
constexpr float AV_FADE_START = 4750.0f;
// A view stands this far above the map's altitude (z grows downwards).
constexpr float AV_GROUND_LIFT = 1.0f;

// One bound per model reference point; bound 1 is the picking bound.
struct AvBound {
  float radius = 0;
  float height = 0;
};

// What a view's label shows: the text (encoded string), a prominence word,
// two colours and a last word.
struct AvLabelInfo {
  const wchar* text = nullptr;
  uint32_t prominent = 0;
  uint32_t colour = 0;
  uint32_t proximityColour = 0;
  uint32_t lastWord = 0;
};

// An animation trigger addressed to a view's agent (AvTrigger.cpp), and an
// object another module attaches to a view.
namespace IAgentView {
struct CTrigger;
}
struct AvAttached;
class AvAgent;

// The links through which the manager keeps a view: a standard-layout record
// so that its lists and the partition address the links by offset.
struct AvViewLinks {
  ListLink kindLink;                     // the character list or the list of the others
  ListLink cycleLink;                    // the cycler's visited list; to itself when not in it
  PartitionLink partition;               // the view's square in the manager's partition
  AvAgent* view = nullptr;
};

class AvAgent {
 public:
  AvAgent(uint32_t agentId, uint32_t kind);
  AvAgent(const AvAgent&) = delete;
  AvAgent& operator=(const AvAgent&) = delete;

  // ---- Virtual operations, in slot order
  // The ring's colour (ARGB) and kind (0-2).
  virtual void GetRingStyle(bool selected, uint32_t* colour, uint32_t* ringKind);
  // The label's records; `second` is asked for (non-null) only while hovered.
  virtual void GetLabelInfo(AvLabelInfo* label, AvLabelInfo* second);
  virtual ~AvAgent();
  virtual void Update(float elapsed);
  // Finishes or drops what the view has queued (before removal, on congestion).
  virtual void FlushQueued() {}
  // The vertical cylinder of the picking bound; *distance in: the limit, out: the hit.
  virtual bool HitRay(const Vec3& origin, const Vec3& direction, float* distance);
  // Appends the view's models to `models` and its part models to the
  // manager's part array (AvManagerAddPartModel); true when it drew.
  virtual bool CollectDraw(bool skip, float time, ModelDrawList* models) = 0;
  virtual bool PassesFilter(uint32_t mask, uint32_t* priority);
  // PassesFilter for each of `count` (at most 32) filters: bit i set when
  // filters[i] passes. One call a view for a listing of several filters.
  virtual uint32_t PassesFilters(const uint32_t* filters, uint32_t count);
  // A trigger of the view's agent came due; the handler may cancel it or
  // schedule others (AvTrigger.cpp).
  virtual void OnTrigger(IAgentView::CTrigger* trigger);

  // ---- Non-virtual operations
  // Sets or clears `mask`; a changed word runs the label check (`force`
  // broadcasts a still label again).
  void SetViewFlags(uint32_t mask, bool on, bool force = false);
  // The old model is released; the new one is duplicated, measured and placed.
  void SetModel(HModel model);
  // 0 is taken as 1; with `apply` the model's scale is set too.
  void SetScale(float scale, bool apply);
  void SetRequestedOpacity(uint8_t opacity) { requestedOpacity = opacity; }
  void SetFaded(bool on) { SetViewFlags(AV_FLAG_FADED, on); }
  // Applies the distance fade to the model; the opacity reached.
  uint8_t DistanceFade();
  // The first point of model slot `slot` when drawn this frame, else the
  // position raised by half the picking height.
  void AttachPoint(uint32_t slot, Vec3* point) const;
  void SetHover(bool on);
  void SetTarget(bool on);
  void SetAutoTarget(bool on) { SetViewFlags(AV_FLAG_AUTO_TARGET, on); }
  void ShowRing();
  void RemoveRing();
  // Puts the model on the manager's deferred-close list; asserted to exist.
  void ReleaseModel();
  // The hover test: the ray passes near the view's axis within `maxDistance`,
  // the tolerance growing by `tolerance` a unit along the ray.
  bool HoverTest(const Vec3& origin, const Vec3& direction, float maxDistance, float tolerance) const;
  // The caller's up vector for views oriented by flag 0x40.
  void SetGivenUp(const Vec3& up) { givenUp_ = up; }
  // Orients and places the model again (after the ground normal, the facing
  // or the given up vector changed outside an update).
  void Reorient();

  // Floating texts over the agent (nothing while hidden, far or nearly transparent).
  void ShowFloatingText(int32_t textClass, const wchar* text, uint32_t colour, uint32_t style, uint32_t motion);
  void ShowFloatingNumber(int32_t number, uint32_t sourceAgent, int32_t textClass);
  void ShowSkillNumber(uint32_t skill, int32_t number, uint32_t sourceAgent, int32_t textClass);
  void ShowAttachedText(const wchar* text, uint32_t colour, uint32_t style, int32_t textClass);

  // ---- Fields, in the order of the view's record
  AvViewLinks links;
  List<AvAttached> attached{0};  // objects others attach to the view
  uint32_t visStamp0 = PARTITION_STAMP_NONE;
  uint32_t visStamp1 = PARTITION_STAMP_NONE;
  uint32_t agentId = 0;
  float groundHeight = 0;  // where the view stands: the map's altitude less AV_GROUND_LIFT
  AvBound bounds[3];
  float facingAngle = 0;
  Vec2 facing{1, 0};
  uint32_t flags = 0;
  uint32_t plane = 0;
  HModel model = nullptr;
  Vec3 groundNormal{0, 0, -1};
  uint8_t currentOpacity = 255;
  uint8_t requestedOpacity = 255;
  struct {
    float x = INFINITY, y = INFINITY;
    uint32_t plane = 0xFFFFFFFFu;
  } lastQuery;
  Vec3 position{0, 0, 0};
  uint16_t partCount = 0;
  uint16_t partFirst = 0;
  float scale = 1;
  HMapOverlay ring = nullptr;
  uint32_t kind = 0;
  Vec3 velocity{0, 0, 0};
  Vec3 forward{1, 0, 0};
  Vec3 up{0, 0, -1};

  const AvBound& PickBound() const { return bounds[1]; }
  bool DrawnThisFrame() const;

 private:
  bool Turn(float elapsed);
  bool Move();
  void QueryAltitude();
  void Orient();
  void PlaceModel();
  void LabelCheck(uint32_t oldFlags, uint32_t newFlags, bool force);
  // Agent world reads that keep the last values for an agent it does not know.
  bool AgentPresent();

  Vec3 givenUp_{0, 0, -1};
  bool absentLogged_ = false;
};

// The label rule of a flag word.
bool AvLabelShown(uint32_t flags);
// The ray against the vertical cylinder around (x, y) of `radius` between
// heights `top` and `bottom` (z grows downward, top < bottom); *distance in:
// the limit, out: the nearer cut on a hit.
bool AvHitCylinder(const Vec3& centre, float radius, float top, float bottom, const Vec3& origin,
                   const Vec3& direction, float* distance);

// ---- View manager (AvManager*.cpp) ----------------------------------------------------------

constexpr uint32_t AV_PARTITION_FACTOR = 8;  // cells of 768 units
constexpr uint32_t AV_VIS_RADIUS_CELLS = 7;  // ceil(5000 / 768)
constexpr uint32_t AV_VIS_LEVEL = 2;
// The manager's global flags.
constexpr uint32_t AV_GLOBAL_CINEMATIC = 0x1;
constexpr uint32_t AV_GLOBAL_FOREIGN_FOCUS = 0x4;

// Builds the partition over the map rectangle and clears focus, filters,
// counters and flags.
void AvManagerInit();
// Removes every view, frees the arrays, the partition and the pools.
void AvManagerShutdown();
// Takes ownership of the view (allocated with new); a view whose agent id is
// refused is destroyed and false returned.
bool AvManagerAdd(AvAgent* view);
// Unlinks the view everywhere and destroys it.
void AvManagerRemove(AvAgent* view);
AvAgent* AvGetAgentView(uint32_t agentId);
AvAgent* AvGetCharView(uint32_t agentId);
AvAgent* AvGetGadgetView(uint32_t agentId);
AvAgent* AvGetItemView(uint32_t agentId);
// Ids of the views passing the filter, in table order (appended).
void AvManagerList(uint32_t filter, Array<uint32_t>* ids);
void AvManagerListEach(const uint32_t* filters, uint32_t count, Array<uint32_t>* lists);
// Ids of the views in the partition cells covering the rectangle (x0, y0, x1, y1).
void AvManagerListRect(const float rect[4], uint32_t filter, Array<uint32_t>* ids);
void AvManagerUpdate(float elapsed);
// Appends the views' models (the part models last); the camera is on the view stack.
void AvManagerCollect(ModelDrawList* models, float time);
// The view under screen point (x, y) (-1..1) passing the filter; null when none.
AvAgent* AvPickView(uint32_t filter, float x, float y);
// A part model for this frame's picking: the array takes a reference of its own.
void AvManagerAddPartModel(HGrModel model);
const Array<HGrModel>& AvManagerPartModels();
// A model whose release waits for the next update.
void AvManagerDeferClose(HModel model);
uint32_t AvManagerFrame();
uint32_t AvManagerViewCount();  // the table's count (highest id + 1)
// The views that exist, in agent id order: walks over them do not visit the
// empty slots below a high id.
uint32_t AvManagerLiveCount();
AvAgent* AvManagerLiveView(uint32_t index);
bool AvManagerRunning();        // from AvManagerInit to AvManagerShutdown

void AvManagerSetFocus(uint32_t agentId);
void AvManagerSetEntryFocus(uint32_t agentId);
// A map marker's point as the focus: no focus agent and no entry focus.
void AvManagerSetMarkerFocus(float x, float y, uint32_t plane);
uint32_t AvManagerFocusAgent();
uint32_t AvManagerEntryFocusAgent();
Vec3 AvManagerFocusPoint();
void AvManagerSetFocusPoint(const Vec3& point);
void AvManagerSetFreeCamera(const Vec3* position);
bool AvManagerFreeCamera();

void AvHideAll();
void AvShowAll();
bool AvViewsShown();
void AvManagerEngage();
void AvManagerDisengage();
bool AvManagerEngaged();
void AvManagerSetGlobalFlags(uint32_t mask, bool on);
uint32_t AvManagerTestGlobal(uint32_t mask);
// The focus is not the player's own view, or the mission client observes.
bool AvManagerForeignFocus();
void AvSetLabelFilterA(uint32_t mask);
void AvSetLabelFilterB(uint32_t mask);
// Sets the view's flags 0x400 and 0x1000 from the current filters.
void AvManagerApplyLabelFilters(AvAgent* view);

// The target cycler around the focus view; each answers the new current view or null.
AvAgent* AvCycleNearest(uint32_t filter);
AvAgent* AvCycleNext(uint32_t filter);
AvAgent* AvCyclePrevious(uint32_t filter);
AvAgent* AvCycleRight(uint32_t filter);
AvAgent* AvCycleLeft(uint32_t filter);
void AvCycleReset(uint32_t filter);
void AvCycleDrop(AvAgent* view);
AvAgent* AvCycleCurrent();
// The cycler's score of a view, or false when it does not qualify.
bool AvCycleScore(AvAgent* view, uint32_t filter, float* score);

// ---- Record pools of the character views' actions and effects -----------------------------

namespace IAgentView {
struct ActionChar;
struct EffectChar {
  uint32_t kind = 0;
  uint32_t agentId = 0;
  ActionChar* action = nullptr;  // null while unattached
  ListLink viewLink;             // the view's effect list
  ListLink actionLink;           // the action's effect list
  uint32_t params[6] = {};
  uint32_t* tally = nullptr;     // the owner view's effect count, dropped when freed
};
struct ActionChar {
  uint32_t kind = 0;
  uint32_t agentId = 0;
  float time = 0;          // the trigger clock in seconds at creation
  ListLink queueLink;      // the view's queue or the running list
  ListLink globalLink;     // the global action list
  ListLink triggerLink;    // a trigger's action list
  List<EffectChar> effects{uint32_t(offsetof(EffectChar, actionLink))};  // attached effects
  uint32_t params[6] = {};
  AvAction callback = nullptr;  // kind 16 only
  uint32_t* tally = nullptr;    // the owner view's action count, dropped when freed
};
// A model linked to a character's bone (AvCharAttach.cpp): paired kinds
// hold two.
struct LinkObject {
  uint32_t kind = 0;
  uint32_t key = 0;  // an aura or bang id, or 0
  bool fading = false;
  HModel models[2] = {};
  uint32_t bone[2] = {};  // the character model's link key of each
  ListLink link;          // the view's attachment list
};
}  // namespace IAgentView

IAgentView::ActionChar* AvNewActionChar();
void AvFreeActionChar(IAgentView::ActionChar* action);
IAgentView::EffectChar* AvNewEffectChar();
void AvFreeEffectChar(IAgentView::EffectChar* effect);

// ---- Animation triggers and the trigger clock (AvTrigger.cpp) -------------------------------
// Timed events of the views: at its fire time on the trigger clock a trigger
// goes to OnTrigger of its agent's view (when the agent has one) or to its
// callback, then is freed with its action records.

constexpr uint32_t AV_TRIGGER_TYPES = 22;  // types 0 to 21

namespace IAgentView {
using TriggerCallback = void (*)(CTrigger* trigger);
// A block of the pool "IAgentView::CTrigger", queued by fire time.
struct CTrigger {
  PriQLink heap;                 // the queue and the index in it; no owner while not queued
  float fireTime = 0;            // seconds of the trigger clock
  ListLink viewLink;             // the owner's trigger list
  uint32_t agentId = 0;          // 0 for a callback trigger
  uint32_t fired = 0;
  uint32_t type = 0;
  TriggerCallback callback = nullptr;
  uint32_t valueA = 0;
  uint32_t valueB = 0;
  List<ActionChar> actions{uint32_t(offsetof(ActionChar, triggerLink))};  // freed with the trigger
  uint64_t order = 0;            // scheduling order: equal fire times fire in it
  uint32_t live = 0;             // set while allocated: a second free is a fault
  uint32_t* tally = nullptr;     // the owner's trigger count, dropped when it leaves the list
};
}  // namespace IAgentView

// A record leaving its owner's counted list: the owner's count drops, once.
inline void AvTallyLeave(uint32_t** tally) {
  if (!*tally) return;
  --**tally;
  *tally = nullptr;
}

// Schedules a trigger `delay` seconds from now (a delay that is not a
// number is logged and taken as 0); the caller links viewLink into its own
// list. A type above 21 is a programming error.
IAgentView::CTrigger* AvTriggerAdd(uint32_t type, uint32_t agentId, float delay, uint32_t valueA, uint32_t valueB);
IAgentView::CTrigger* AvTriggerAddCallback(uint32_t type, IAgentView::TriggerCallback callback, float delay,
                                           uint32_t valueA, uint32_t valueB);
// Marks it fired and hands it over (the agent's view, else the callback),
// then takes it out of the queue and out of its owner's list. Not freed.
void AvTriggerFire(IAgentView::CTrigger* trigger);
// Fires it, then frees it with its action records.
void AvTriggerFireAndFree(IAgentView::CTrigger* trigger);
// Takes it out of the queue and its owner's list; unless it has fired (its
// step frees it then), frees it with its action records.
void AvTriggerCancel(IAgentView::CTrigger* trigger);
// Advances the clock by `elapsed` seconds (a step that is negative or not
// finite advances nothing) and fires and frees every trigger due by then,
// those that handlers schedule meanwhile included.
void AvTriggerStep(float elapsed);
void AvTriggerResetClock();
double AvTriggerClock();
// Frees every queued trigger in queue order, then the pool and the queue.
void AvTriggerShutdown();
// Whether a view's flush fires (and frees) a pending trigger of the type
// rather than cancelling it.
bool AvTriggerFiresOnFlush(uint32_t type);
// For tests: the queue's triggers in slot order, and the records allocated.
const IAgentView::CTrigger* AvTriggerQueued(uint32_t slot);
uint32_t AvTriggerQueuedCount();
uint32_t AvTriggerLiveCount();

// ---- Projectiles (AvProj.cpp) -----------------------------------------------------------------
// A model flown from a start to a target point in a given time along an arc
// over the terrain, oriented along its velocity, dropped at the end.

constexpr uint32_t AV_PROJ_FLIGHT_SEQUENCE = 0xF60D3909;
constexpr uint32_t AV_PROJ_FLIGHT_PLAY_FLAGS = 0x6;
constexpr uint32_t AV_PROJ_REVERSED = 0x1;    // launch flag: the model faces backwards
constexpr float AV_PROJ_GRAVITY = 720.0f;     // units a second squared, unless a hill asks more
constexpr float AV_PROJ_MAX_GRAVITY = 7200.0f;
constexpr float AV_PROJ_MAX_RISE = 5000.0f;   // the most vertical speed at launch
constexpr float AV_PROJ_MIN_DISTANCE = 12.0f;
constexpr float AV_PROJ_MAX_DISTANCE = 5000.0f;
constexpr float AV_PROJ_HILL_TIME = 0.25f;    // shorter flights ignore the terrain between
// Far beyond any real flight (about a second) and any real volley: a server's
// longer flight is cut to a minute, and launches past the count are dropped.
constexpr float AV_PROJ_MAX_FLIGHT = 60.0f;
constexpr uint32_t AV_PROJ_MAX_FLYING = 512;

struct AvProjectile {
  HModel model = nullptr;
  Vec3 start{0, 0, 0};
  Vec3 target{0, 0, 0};
  float flightTime = 0;
  float vx = 0, vy = 0, vz = 0;
  uint32_t flags = 0;
  float elapsed = 0;
  float gravity = AV_PROJ_GRAVITY;
  uint32_t streakKind = 0;  // until its streak starts
  ListLink link;  // the active or the free list
};

// Flies the model file from `start` to `target` in `flightTime` seconds.
// None for a flight time of 0 or past AV_PROJ_MAX_FLIGHT, while
// AV_PROJ_MAX_FLYING fly (one line until the shutdown), for a model file
// still being read, a coordinate that is not finite, start and target nearer
// than 12 or farther than 5000 units apart, or an arc the terrain does not allow.
AvProjectile* AvProjLaunch(const wchar* modelFile, const Vec3& start, const Vec3& target, float flightTime,
                           uint32_t flags);
// The weapon streak (kind 0-11, 0 none) the projectile leaves; a kind above
// 11 is logged and leaves none.
void AvProjSetStreak(AvProjectile* projectile, uint32_t streakKind);
// Advances every flying projectile by `elapsed` seconds and appends its models.
void AvProjCollect(ModelDrawList* models, float elapsed);
// Closes every flying projectile's model and frees every record.
void AvProjShutdown();
// A notice's flight time (finite), past AV_PROJ_MAX_FLIGHT taken as that (logged).
float AvProjFlightTime(const char* entry, uint32_t agent, float seconds);
// For tests: the flying projectiles, oldest first, and the records kept for reuse.
const List<AvProjectile>& AvProjActiveList();
const List<AvProjectile>& AvProjFreeList();

// ---- Camera store of the agent sequences (AvSeqCamera.cpp) ---------------------------------

void AvSeqSetCamera(const Vec3& position, const Vec3& target);
Vec3 AvSeqCameraPosition();
// The unit direction from the position to the target; (0, 0, 0) when they meet.
Vec3 AvSeqCameraDirection();
float AvSeqCameraDistance(const Vec3& point);

// ---- Weapon streaks (AvStreak.cpp) -----------------------------------------------------------
// The fading ribbon a swung blade or a flying projectile leaves: the two
// points of the model's streak link are sampled while the streak lasts,
// joined by smoothly interpolated quads, and each quad fades out.

using HStreak = HandleRec*;  // type "HStreak", any access key
constexpr uint32_t AV_STREAK_KINDS = 12;
constexpr uint32_t AV_STREAK_FIRE_AND_FORGET = 0x1;  // no handle returned
// A streak of `kind` (0-11) on `model` sampling for `duration` seconds.
// None (logged) for a kind above 11 or one whose record cannot make a
// streak; none without a model, for a duration that is not positive or not
// a number, or when the model does not give both points of its streak link.
// Durations of 60 s or more are taken as 59.9 s. The list of live streaks
// holds a reference; without flag 0x1 the caller gets a handle of its own,
// which keeps the object (not its updates) alive.
HStreak AvStreakCreate(uint32_t kind, HModel model, float duration, uint32_t flags);
// Updates every streak by `elapsed` seconds; finished ones leave the list,
// the others' models are appended to `models` with the current camera.
// True when models were appended.
bool AvStreakCollect(float elapsed, ModelDrawList* models);
// Drops the list's reference of every streak and frees the scratch array.
void AvStreakShutdown();

// ---- Calls into the agent view's later modules (interim answers in their files) ------------

// AvChar.cpp (the action queue's answers are interim)
bool AvCharQueueStalled();
void AvCharFlushCongestion();
void AvCharUpdateBarBob(float time);
// AvItem.cpp: label suppression follows the focus; a keeper's items arrive
// (its items-arrive trigger, or its death); the lists go with the manager.
void AvItemRefreshLabels();
void AvItemReleaseKept(uint32_t keeper);
void AvItemListsReset();
// AvSelect.cpp (more in AvGhostInternal.h)
HMapOverlay AvSelectCreateRing(uint32_t ringKind, uint32_t colour, float radius);
void AvSelectForget(AvAgent* view);
void AvSelectHideRemember();
void AvSelectShowRestore();
void AvSelectRechoose(uint32_t agent);
// AvMannequin.cpp: the models of the mannequins within 5,000 units of the
// point; every mannequin gone (the view stopping).
void AvMannequinCollect(const Vec3& point, ModelDrawList* models);
void AvMannequinDestroyAll();
struct MannequinRec {
  float facing[2];
  float position[3];
  HandleRec* composite;  // HCompositePlayer, or null
  HModel model;          // or null
};
// Test seams: the table's length and an entry (null when empty).
uint32_t AvMannequinTestTableSize();
const MannequinRec* AvMannequinTestEntry(uint32_t index);

// ---- Agent sounds (AvSound.cpp) -----------------------------------------------------------------
// The 3D sounds of combat and movement around agents. Each is created at a
// world position, given its script signals, then detached so that it plays
// out, and its handle closed. Hit sounds use flags 1 (0x2001 attached); the
// others 0x41 (0x2041), or 1 (0x2001) when they carry signals: a sound made
// without a handle could not be signalled.

constexpr uint32_t AV_SOUND_HIT_INDICES = 15;  // hit indices 0 to 14
constexpr uint32_t AV_SOUND_MATERIALS = 10;    // material bits 0x1 to 0x200
constexpr uint32_t AV_SOUND_ACTION_KEY_COUNT = 240;
constexpr uint32_t AV_SOUND_IMPACT_KEY_COUNT = 6;
constexpr uint32_t AV_SOUND_COMMON_KEY = 0x371374D6;  // a material's last resort
constexpr uint32_t AV_SOUND_HIT_FLAGS = 0x1;                       // category 1
constexpr uint32_t AV_SOUND_FLAGS = 0x1 | SND_PLAY_NO_HANDLE;       // 0x41
constexpr uint32_t AV_SOUND_ATTACHED = SND_PLAY_RAISED;             // added for the attached variant
constexpr uint32_t AV_SOUND_SIGNAL_A = 0xD2064289;
constexpr uint32_t AV_SOUND_SIGNAL_B = 0xD204D98E;
constexpr uint32_t AV_SOUND_INCOMING_FILE = 301114;
constexpr uint32_t AV_SOUND_INCOMING_SIGNAL = 0xF604410C;
constexpr uint32_t AV_SOUND_SPELL_FILE = 276806;
constexpr uint32_t AV_SOUND_SPELL_SIGNALS[3] = {0x590BA63D, 0x590BC47E, 0x590BC668};  // a, c, b's top bit
constexpr float AV_SOUND_WINDOW_WIDTH = 1.5f;  // seconds a bucket of the hit window covers
constexpr uint32_t AV_SOUND_WINDOW_BUCKETS = 4;
constexpr uint32_t AV_SOUND_CROWD_HITS = 15;   // more hits than this in the window may start the crowd

// Sound slot keys of the model files: by impact index (0 the projectiles'
// impact), two per material bit (by its bit number, the first tried first),
// and the action keys (AvSoundAction).
extern const std::array<uint32_t, AV_SOUND_IMPACT_KEY_COUNT> AV_SOUND_IMPACT_KEYS;
extern const std::array<std::array<uint32_t, 2>, AV_SOUND_MATERIALS> AV_SOUND_MATERIAL_KEYS;
extern const std::array<uint32_t, AV_SOUND_ACTION_KEY_COUNT> AV_SOUND_ACTION_KEYS;

// The material hit table and an empty hit window; the table and the scratch array freed.
void AvSoundStartup();
void AvSoundShutdown();
// The hit of weapon class `hitIndex` on one of the material bits at
// `position`, heard within `range` (0: the default); flags A and B signal
// the sound's script; the detail character's hits are attached. The crowd
// joins when the window is busy. Hit index 0 tries the model's slot sound
// for the material first.
void AvSoundHit(HModel model, uint32_t hitIndex, uint32_t materials, const Vec3& position, float range,
                uint32_t flagA, uint32_t flagB, uint32_t attached);
// One of the names the model file keeps in the slot, picked uniformly; null
// for none or a model not loaded. The name lives as long as the model.
const wchar* AvSoundModelSlot(HModel model, uint32_t key);
// The model's slot sound of impact index `index` (0 to 5) at `position`.
void AvSoundImpact(HModel model, uint32_t index, const Vec3& position, uint32_t attached);
// A projectile's incoming sound at nine tenths of the way, told its flight time.
void AvSoundIncoming(const Vec3& start, const Vec3& end, float flightTime, uint32_t attached);
// Kind 0 or 1 by the first of state flags 0x20, 0x2, 0x200, 0x40; only at
// sound quality 1 or more, and 2 or more unless attached.
void AvSoundBody(uint32_t kind, uint32_t stateFlags, const Vec3& position, uint32_t attached);
void AvSoundSpell(uint32_t a, uint32_t b, uint32_t c, const Vec3& position, uint32_t attached);
// The model's sound of action key kind x 2 + variant x 20 + index - 22 (kind
// 0 counts as 2); nothing outside the table. The variant is never 0.
void AvSoundAction(HModel model, uint32_t index, uint32_t kind, uint32_t variant, const Vec3& position,
                   uint32_t attached);
// The single sound `index` (only 0).
void AvSoundSingle(uint32_t index, const Vec3& position, uint32_t attached);
// Sound file `file` at `position`; the caller closes the handle, if any
// (these flags ask the sound system for none).
HSound AvSound3d(uint32_t file, const Vec3& position, uint32_t attached);
// The hit index of a weapon type.
uint32_t AvSoundWeaponHitIndex(uint32_t weaponType);
// The hit window: counts a hit at `time` seconds of the trigger clock and
// answers the hits it now holds (those of the last four buckets).
uint32_t AvSoundWindowAdd(double time);
void AvSoundWindowReset();
// One of the set bits, each as likely (0 for none).
uint32_t AvSoundPickMaterial(uint32_t materials);

// The sound calls the agent sounds make: the sound system's own unless a
// test puts others in (null puts them back).
struct AvSoundCalls {
  HSound (*create3d)(const wchar* fileName, uint32_t flags, const SndVec3* position, float range);
  void (*signal)(HSound sound, uint32_t key, uint32_t value);
  void (*detach)(HSound sound);
  void (*close)(HSound sound);
};
void AvSoundSetCalls(const AvSoundCalls* calls);

// ---- Battle music (AvMusic.cpp) -----------------------------------------------------------------
// Weighs the hostile characters near the camera against the party's
// strength once a second and switches the music into and out of battle
// through the sound variables; keeps short-lived cues of the emotes player
// characters start near the camera.

constexpr uint32_t AV_MUSIC_VAR_BOSS = 0xCCBDD8BD;
constexpr uint32_t AV_MUSIC_VAR_INTENSE = 0x44F40CE5;
constexpr uint32_t AV_MUSIC_VAR_BATTLE = 0x8F249BB0;
constexpr uint32_t AV_MUSIC_CALLBACK = 0x4F262824;
constexpr uint32_t AV_MUSIC_CUES = 28;
constexpr uint32_t AV_MUSIC_CUE_CLASSES = 7;
constexpr uint32_t AV_MUSIC_CUES_PER_CLASS = 4;
constexpr float AV_MUSIC_CUE_SECONDS = 12;
constexpr float AV_MUSIC_CUE_DISTANCE = 1800;
constexpr float AV_MUSIC_COMBAT_SECONDS = 30;  // the combat timer at start and the quiet that ends a battle
constexpr uint32_t AV_MUSIC_HOSTILE_FILTER = 0x1F808;
constexpr uint32_t AV_MUSIC_PARTY_FILTER = 0x1F981;
constexpr float AV_MUSIC_NEAR = 1200, AV_MUSIC_FAR = 2400;

// Battle off, the combat timer at 30, every cue record free, the sound callback registered.
void AvMusicStart();
// The callback unregistered; the cues and the scratch array let go.
void AvMusicStop();
void AvMusicStep(float elapsed);
// A combat moment.
void AvMusicResetCombatTimer();
// A player's emote at `position` (animation key `key`), and its end.
void AvMusicAddCue(uint32_t agentId, const Vec3& position, uint32_t key);
void AvMusicRemoveCue(uint32_t agentId);
// The sum of the party members' levels (at least 1); the hostile characters'
// weighed levels near the camera, with whether one of them is a boss.
uint32_t AvMusicPartyStrength();
uint32_t AvMusicEnemyThreat(bool* boss);
// The cue class of an animation key; -1 for a key outside the table.
int32_t AvMusicCueClass(uint32_t key);
// For tests: the battle flag, the ratio, the timers, and the cues.
struct AvMusicFacts {
  bool battle = false;
  float ratio = 0;
  float combatTimer = 0;
  double cueClock = 0;
  uint32_t classCounts[AV_MUSIC_CUE_CLASSES] = {};
  uint32_t freeCues = 0;
};
AvMusicFacts AvMusicGetFacts();
// The class of the agent's cue; -1 when it has none.
int32_t AvMusicCueOf(uint32_t agentId);
// The agents of a class's cues, oldest first.
void AvMusicClassAgents(uint32_t cueClass, Array<uint32_t>* agents);

// ---- Agent map (AvMap.cpp): the current map's instance type and mission record

// Keeps the mission client's instance type and the mission record of its map.
void AvMapStartup();
// Forgets the record; the instance type becomes 2.
void AvMapReset();
uint32_t AvMapGetInstanceType();
// The mission record's map kind and flag word; 0 without a record.
uint32_t AvMapGetMissionType();
uint32_t AvMapGetMissionFlags();

// ---- Animation set cache (AvCharAnim.cpp) ---------------------------------------------------
// The sorted and grouped sequence ids of a model file, shared by every view
// of that file: reference counted, cached by the file name (case ignored)
// and kept a minute after its last user lets it go.

constexpr uint32_t AV_ANIM_SLOTS = 63;
constexpr uint32_t AV_ANIM_STANCES = 12;
constexpr uint32_t AV_ANIM_CHOICES = AV_ANIM_SLOTS * AV_ANIM_STANCES;  // 756
constexpr uint32_t AV_ANIM_MAX_GROUPS = 65535;
constexpr uint32_t AV_ANIM_NAME_CHARS = 260;
constexpr uint32_t AV_ANIM_SWEEP_MS = 15000;   // the least time between two sweeps
constexpr uint32_t AV_ANIM_UNUSED_MS = 60000;  // an unused set older than this goes at a sweep

// A run of equal consecutive ids in the model's sequence list.
struct AvAnimGroup {
  uint32_t id = 0;
  uint32_t first = 0;  // index of the run's first sequence
  uint32_t count = 0;
};

struct AvAnimSet {
  wchar name[AV_ANIM_NAME_CHARS + 1] = {};
  Array<uint32_t> sortedIds;  // ids of the file's sequence records, ascending
  Array<AvAnimGroup> groups;  // in list order
  Array<uint32_t> specialIds; // the idle variations the model has (in list order)
  bool special = false;       // specialIds was collected
  uint16_t choices[AV_ANIM_CHOICES] = {};  // 0: not yet resolved
  uint32_t refs = 0;          // the cache's own reference included
  uint32_t lastUse = 0;       // TimeGetMs when the last outside user let go
  HashLink hashLink;
  ListLink unusedLink;
};

// Sorts ascending in place (quicksort with an explicit stack).
void AvAnimSortIds(uint32_t* ids, uint32_t count);
// Whether the id is one of the six idle variations.
bool AvAnimIsSpecialId(uint32_t id);
// Fills a set from the model's sequence ids (`listIds`, grouped by runs) and
// its file's sequence record ids (`recordIds`, sorted). More than 65,535
// groups are logged once and the rest dropped.
void AvAnimSetFill(AvAnimSet* set, const uint32_t* listIds, uint32_t listCount, const uint32_t* recordIds,
                   uint32_t recordCount, bool special);
// The set of the model's file with a reference for the caller.
AvAnimSet* AvAnimSetGet(HModel model, bool special);
// The same under a given name (at most 260 characters are kept).
AvAnimSet* AvAnimSetGetNamed(const wchar* name, HModel model, bool special);
void AvAnimSetRelease(AvAnimSet* set);
// Every set must be down to the cache's reference (asserted); all are destroyed.
void AvAnimSetCacheClear();
// For tests: the sets cached and those unused.
uint32_t AvAnimSetCacheCount();
uint32_t AvAnimSetUnusedCount();

// ---- Character views (AvChar.cpp) -------------------------------------------------------------

// An energy or health record: fractions 0-1, rates a second, maximum in points.
struct AvCharLevel {
  float ceilingRate = 0;
  float valueRate = 0;
  float ceiling = 1;
  float value = 1;
  uint32_t maximum = 0;

  float Shown() const { return ceiling < value ? ceiling : value; }
};
// Moves value and ceiling by their rates (clamped to 0..1).
void AvCharLevelAdvance(AvCharLevel* level, float elapsed);
// Adds `delta` to the value, clamped to [min(old, 0), 1]; the change applied.
float AvCharLevelAdd(AvCharLevel* level, float delta);
// A new maximum: points gained (at most the room left) or lost carry into
// value and ceiling and both rates scale by old/new; 0 resets the record.
void AvCharLevelSetMax(AvCharLevel* level, uint32_t maximum);

// Character state flags from the server.
constexpr uint32_t AV_STATE_GLOW = 0x4;
constexpr uint32_t AV_STATE_DEAD = 0x10;
constexpr uint32_t AV_STATE_PARTY_SHOWN = 0x20000;  // with 0x4: excluded by filter bit 0x20000
constexpr uint32_t AV_STATE_POSE = 0x1000;

namespace IAgentView {
// The display state of a character agent, kept while it has no view.
struct CCharData {
  uint16_t guild = 0;
  uint8_t primary = 0;
  uint8_t secondary = 0;
  uint8_t level = 255;  // 255: not known
  uint8_t teamColour = 0;
  uint8_t pose = 0;
  AvCharLevel energy;
  AvCharLevel health;
  uint32_t stateFlags = 0;
};
}  // namespace IAgentView

// The agent's data; made on first use when `create`, else null when none.
IAgentView::CCharData* AvCharDataGet(uint32_t agentId, bool create);
// Advances the energy and health records of every agent from 1 up.
void AvCharDataAdvanceAll(float elapsed);

// The character view's own flags.
enum : uint32_t {
  AV_CHAR_IN_COMBAT = 0x1,
  AV_CHAR_BANG = 0x2,
  AV_CHAR_OWN = 0x4,
  AV_CHAR_DEAD = 0x8,
  AV_CHAR_ANNOUNCED = 0x10,
  AV_CHAR_EMOTE_PROP = 0x40,
  AV_CHAR_DEATH_GHOST = 0x80,
  AV_CHAR_SEX1 = 0x200,
  AV_CHAR_GLOW = 0x400,
  AV_CHAR_GLOW_SET = 0x800,
  AV_CHAR_NO_TEAM_COLOUR = 0x1000,
  AV_CHAR_HIT_FLASH = 0x2000,
  AV_CHAR_IN_WATER = 0x4000,
  AV_CHAR_DEEP_WATER = 0x8000,
  AV_CHAR_DEATH_PENDING = 0x10000,
  AV_CHAR_PARTY = 0x20000,
  AV_CHAR_POSE = 0x40000,
  AV_CHAR_RESTART_SEQUENCE = 0x100000,
  AV_CHAR_SCHEDULE_SEQUENCE = 0x200000,
  AV_CHAR_DETAIL = 0x400000,
};
// Character entry flags.
constexpr uint32_t AV_ENTRY_DEAD_PICKABLE = 0x8;
constexpr uint32_t AV_ENTRY_FOLLOWER = 0x10;
constexpr uint32_t AV_ENTRY_HENCHMAN = 0x20;
constexpr uint32_t AV_ENTRY_FIXED_PROFESSION = 0x2030;  // any of these bits
constexpr uint32_t AV_ENTRY_NEVER_LISTED = 0x10000;

// The character's sounds.
constexpr uint32_t AV_CHAR_TALK_SEQUENCE = 0x339EC012;
constexpr uint32_t AV_CHAR_SOUND_VOICE = SND_PLAY_FILTERED;  // the level the talking follows
constexpr uint32_t AV_CHAR_ATTACHED_FADE_MS = 250;

constexpr uint32_t AV_CHAR_NO_SLOT = 63;
constexpr uint8_t AV_CHAR_NO_WEAPON = 46;
constexpr float AV_CHAR_DEEP_WATER_DEPTH = 24.0f;
constexpr float AV_CHAR_MAX_ADVANCE = 10000.0f;  // seconds of model time in one frame

// ---- The health bar (AvCharBar.cpp)
constexpr uint32_t AV_BAR_VERTICES = 16;   // four quads
constexpr float AV_BAR_WIDTH = 27, AV_BAR_HEIGHT = 3;
constexpr float AV_BAR_RAISE = 16;         // the bar's height over the character's top
constexpr float AV_BAR_LARGE = 2.25f;      // the scale when hovered or targeted
constexpr float AV_BAR_MARKER_RAISE = 29, AV_BAR_BOB_HEIGHT = 2.5f, AV_BAR_MARKER_SCALE = 1.5f;
constexpr float AV_BAR_BOB_RATE = 8;       // radians a second
constexpr float AV_BAR_NEAREST = 100, AV_BAR_FARTHEST = 3000;
// The bar texture's rows of 32 texels: the filled look of style 0 and 1, then
// their empty look.
constexpr uint32_t AV_BAR_EMPTY_ROW = 2;

struct AvCharBarVertex {
  float x, y, z;
  float u0, v0;
  float u1, v1;
};
// The split points of a bar at fraction f: 0, m, f - m, 1 - m, 1 with
// m = min(f / 2, 1/63).
void AvCharBarSplits(float fraction, float splits[5]);
// The strip in the bar's own frame: width along y, height along z; the
// empty part in the style's empty row.
void AvCharBarVertices(float fraction, uint32_t style, AvCharBarVertex out[AV_BAR_VERTICES]);
// The camera-facing rows at `at` (the bar stands 16 units over it), scaled.
void AvCharBarTransform(const Vec3& at, const Vec3& cameraDirection, float scale, float rows[3][4]);
bool AvCharBarShown(uint32_t charFlags, uint32_t instanceType, float cameraDistance, uint32_t viewFlags,
                    float fraction, bool visible);
// The shared material and marker model, from start-up to shutdown; twice or
// missing is fatal.
void AvCharBarStartup();
void AvCharBarShutdown();
bool AvCharBarResourcesExist();
// The bob angle of the target marker.
float AvCharBarBob();

struct AvCharBar {
  AvCharBar() = default;
  AvCharBar(const AvCharBar&) = delete;
  AvCharBar& operator=(const AvCharBar&) = delete;
  ~AvCharBar();
  void Create();
  // Refilled only for a change of at least 0.005 or a drop to 0.
  void SetFraction(float fraction);
  void SetStyle(uint32_t style);
  // The bar's tint (ARGB): the character's name colour.
  void SetColour(uint32_t argb);
  void Draw(const Vec3& at, const Vec3& cameraDirection, bool large, bool targeted, float bob,
            ModelDrawList* models);

  HGrDynaset geometry = nullptr;
  HGrModel model = nullptr;
  HGrModel marker = nullptr;
  float fraction = 1;
  float filled = 1;  // the fraction the vertices show
  uint32_t style = 0;

 private:
  void Fill(float fraction);
};

class AvCharView final : public AvAgent {
 public:
  // Agent 0 (the template view) gets its fields only.
  AvCharView(uint32_t agentId, uint32_t charEntry, uint32_t allegiance, uint32_t playerNumber);
  ~AvCharView() override;

  void GetRingStyle(bool selected, uint32_t* colour, uint32_t* ringKind) override;
  void GetLabelInfo(AvLabelInfo* label, AvLabelInfo* second) override;
  void Update(float elapsed) override;
  void FlushQueued() override;
  bool HitRay(const Vec3& origin, const Vec3& direction, float* distance) override;
  bool CollectDraw(bool skip, float elapsed, ModelDrawList* models) override;
  bool PassesFilter(uint32_t mask, uint32_t* priority) override;
  uint32_t PassesFilters(const uint32_t* filters, uint32_t count) override;
  // The parts of the filter test that depend on the view alone (AvChar.cpp).
  struct FilterMasks {
    uint32_t anyOf, bit, noneOf;
    bool open;
    bool Pass(uint32_t filter) const;
  };
  FilterMasks MasksForFilters() const;
  void OnTrigger(IAgentView::CTrigger* trigger) override;

  // Moves the opacity to `target` over `ms` milliseconds (0: at once).
  void FadeTo(float target, uint32_t ms);
  // A sound that follows the character until it ends (the view takes a
  // reference of its own); stopped with a short fade when the view goes.
  void AttachSound(HSound sound);
  // The character speaks: the talking sequence follows the sound's playback
  // fraction until it stops. An earlier voice is stopped.
  void StartVoice(HSound sound);
  // A sound at the character, unless the last one still plays; flag
  // AV_CHAR_SOUND_VOICE makes it the voice.
  void PlaySound(const wchar* fileName, uint32_t flags);
  // Each frame: sounds follow the character, finished ones are closed; the
  // talking sequence follows the voice.
  void UpdateSounds();
  void UpdateVoice();
  bool Dead() const { return (charFlags & AV_CHAR_DEAD) != 0; }
  bool IsPlayer() const { return playerNumber != 0; }

  uint32_t animSlot = AV_CHAR_NO_SLOT;
  float animSpeed = 1;
  AvAnimSet* animSet = nullptr;
  AvAnimSet* overrideAnimSet = nullptr;
  float attackFactorA = 0;
  float attackFactorB = 1;
  uint32_t charEntry = 0;
  uint32_t entryFlags = 0;  // the character entry's flag word at creation
  uint32_t overrideLook = 0;
  HandleRec* composite = nullptr;          // HCompositePlayer or HComposite
  HandleRec* overrideComposite = nullptr;
  HModel modelPart = nullptr;  // body part 2's model file, linked to the composite's model
  uint32_t modelPartKey = 0;
  float baseScale = 1;         // the own composite's scale, back when an override ends
  IAgentView::CCharData* data = nullptr;
  IAgentView::CCharData shown;  // the displayed copy
  float opacity = 1;
  float fadeRate = 0;
  float fadeTarget = 1;
  // The fade writes the opacity byte only from a FadeTo until it reaches its target, so that
  // a hide set from outside (the camera's, in first person) is not undone by the next update.
  bool fadeOwnsOpacity = false;
  uint32_t animBits = 0;
  uint32_t charFlags = 0;
  AvCharBar bar;
  HSound voice = nullptr;
  uint32_t playerNumber = 0;
  float sequenceDuration = 0;
  uint32_t sequenceName = 0;
  int32_t sequenceIndex = -1;
  Array<HSound> attachedSounds{4};
  HSound oneShot = nullptr;  // the last sound of PlaySound
  HandleRec* shadow = nullptr;  // HShadow
  uint8_t displayState = 0;
  uint8_t allegiance = 1;
  uint8_t hitSoundIndex = 0;
  uint8_t streakKind = 0;
  uint16_t activationSkill = 0;
  uint8_t stance = 0;
  uint8_t mainHandType = AV_CHAR_NO_WEAPON;
  uint8_t offHandType = AV_CHAR_NO_WEAPON;
  uint16_t mainHandItem = 0;
  uint16_t offHandItem = 0;
  // The action queue, the actions waiting on triggers, the effects and the
  // pending triggers (AvCharQueue.cpp, AvCharTrigger.cpp).
  List<IAgentView::ActionChar> queue{uint32_t(offsetof(IAgentView::ActionChar, queueLink))};
  List<IAgentView::ActionChar> running{uint32_t(offsetof(IAgentView::ActionChar, queueLink))};
  List<IAgentView::EffectChar> effects{uint32_t(offsetof(IAgentView::EffectChar, viewLink))};
  List<IAgentView::CTrigger> triggers{uint32_t(offsetof(IAgentView::CTrigger, viewLink))};
  List<IAgentView::LinkObject> attachments{uint32_t(offsetof(IAgentView::LinkObject, link))};
  // The lengths of the lists above (the queue with the running actions), kept
  // by the records' tallies: each list has a bound (AV_CHAR_*_LIMIT).
  uint32_t actionCount = 0, effectCount = 0, triggerCount = 0;
  float nextActivation = 0;  // seconds; 0 none
  bool rateLogged = false;   // an attack before the rates notice was logged
  bool runLogged = false;    // a run of the queue reached its limit
  uint8_t limitLogged = 0;   // bits 1, 2, 4: the actions', effects' or triggers' bound was logged
};

// The health (`which` 1) or energy (0) report of an agent: the shown
// fraction (0..1), value rate, maximum, value and state flags. A dead
// character reports fraction and rate 0; an agent without data fraction 1.
struct AvCharLevelReport {
  float fraction = 1;
  float rate = 0;
  uint32_t maximum = 0;
  float value = 0;
  uint32_t stateFlags = 0;
};
AvCharLevelReport AvCharGetLevel(uint32_t agentId, uint32_t which);
// The stored level (255 when none), profession (position 0 primary, falling
// back to a fixed entry's; 1 secondary; 0 when none) and state flags.
uint32_t AvCharGetLevelByte(uint32_t agentId);
uint32_t AvCharGetProfession(uint32_t agentId, uint32_t position);
uint32_t AvCharGetStateFlags(uint32_t agentId);
bool AvCharHasData(uint32_t agentId);
// What a character's name colour depends on.
struct AvCharColourFacts {
  bool dead = false;
  uint32_t allegiance = 1;
  bool player = false;
  bool own = false;
  uint32_t playerBlockValue = 0;  // the player-table entry's second word
  uint32_t instanceType = 0;
  uint32_t missionFlags = 0;
  uint32_t teamColour = 0;        // 0: none
  uint32_t missionCount = 0;      // read only at instance type 1 with team colours
  bool second = false;            // the second colour set
};
constexpr uint32_t AV_MISSION_TEAM_COLOURS = 0x40000;
uint32_t AvCharColourOf(const AvCharColourFacts& facts);
// The view's name colour (ARGB, alpha 255).
uint32_t AvCharGetColor(const AvCharView* view, bool second);
// What the form of a character's name text depends on.
struct AvCharNameFacts {
  bool player = false;
  bool own = false;
  bool ownSubstitute = false;  // the character client holds a substitute name for the own character
  bool dead = false;
  uint32_t instanceType = 0;
  bool guildHeld = false;      // a guild index is set and the guild client holds its record
  bool ownGuild = false;       // the guild is the own player's
  bool guildMarked = false;
  uint32_t guildValue = 0;
};
constexpr uint32_t AV_CHAR_TEXT_OWN_GUILD = 2068;
constexpr uint32_t AV_CHAR_TEXT_MARKED_GUILD = 32577;
constexpr uint32_t AV_CHAR_TEXT_GUILD = 2067;
constexpr uint32_t AV_CHAR_TEXT_DEAD = 2027;
constexpr uint32_t AV_CHAR_TEXT_LOG = 1864;
// The text that frames the name (with the guild tag for the guild texts); 0: the plain name.
uint32_t AvCharNameTextId(const AvCharNameFacts& facts);
// The view's name text (encoded); null when the character client has no name.
const wchar* AvCharGetNameText(const AvCharView* view);
// Developer mode: tells the animation monitor the sequence the view starts
// (its agent, name, sequence key and the animation's file, index and length)
// and marks the view announced, so that its going removes the row.
void AvCharReportAnimation(AvCharView* view);
// Logs a message about the character at `level`, behind its name.
void AvCharLog(const AvCharView* view, int level, const char* format, ...);
// Recomputes the party flag; a change while in combat moves the engaged counter.
void AvCharRecomputePartyFlag(AvCharView* view);
// The water flags from the map's water level; entering and leaving start and end the splash and wake.
void AvCharUpdateWater(AvCharView* view);
// Stops the attached sounds (250 ms fade) and the voice and lets go of every sound.
void AvCharReleaseSounds(AvCharView* view);
// Draws the bar (and the target's marker) when the bar rule allows.
void AvCharDrawBar(AvCharView* view, ModelDrawList* models);
// Makes, updates or closes the view's shadow; true when the shadow already
// advanced the model by the frame's time.
bool AvCharUpdateShadow(AvCharView* view, float elapsed, float speed);
// Closes the view's shadow, if it has one.
void AvCharCloseShadow(AvCharView* view);
constexpr uint32_t AV_MODEL_NO_SHADOW = 0x20;  // model file flag
// Sets or clears the detail-character flag when the camera's focus moves.
void AvCharFocusChanged(AvAgent* view, bool gained);
// Wraps into [-pi, pi] by one turn at most.
float AvAngleWrap(float angle);
// The template view (agent 0, allegiance 1), from start-up to shutdown.
void AvCharCreateTemplate();
AvCharView* AvCharTemplate();
// Destroys the template view, frees every character data record and its pool.
void AvCharShutdown();

// ---- The door (AvApi.cpp) -----------------------------------------------------------------------
// For tests: each step of AvStartup, AvShutdown, AvUpdate and AvRenderCollect
// is named to `trace` before it runs (null: none).
void AvApiSetTrace(void (*trace)(const char* step));
