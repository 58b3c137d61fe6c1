// The agent view's door: module life, the character views' creation and
// removal, the queries, focus, camera and the frame, targets, and the gadget
// and item notices. The character notices are in AvApiChar.cpp.
//
// Ids and values reach these entries from the server, cinematic scripts and
// other windows: a call that needs a view it does not find logs and does
// nothing, and a query answers a neutral value.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Sound/SndApi.h"
#include "AgentView/AvCharActInternal.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/AvFootprintInternal.h"
#include "AgentView/AvGadgetInternal.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/AvInternal.h"
#include "AgentView/AvShadowInternal.h"
#include "AgentView/CpsApi.h"

#include <cmath>
#include <typeinfo>

namespace {

struct AvApiState {
  uint32_t cinematicShadowMode = 0;  // the mode before the cinematic
  void (*trace)(const char* step) = nullptr;
};
AvApiState s_avApi;

struct AvApiStep {
  const char* name;
  void (*run)();
};

void AvApiMark(const char* step) {
  if (s_avApi.trace) s_avApi.trace(step);
}

void AvApiRunSteps(const AvApiStep* steps, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    AvApiMark(steps[i].name);
    steps[i].run();
  }
}

// Views still held when the view stops (their agents' removal notices did
// not come) go before the modules whose triggers, ghosts and sounds they hold.
// From the highest id down, as the views exist.
void AvApiRemoveAllViews() {
  while (const uint32_t n = AvManagerLiveCount()) AvManagerRemove(AvManagerLiveView(n - 1));
}

const AvApiStep kAvApiStartSteps[] = {
    {"AvManagerInit", AvManagerInit},
    {"AvMapStartup", AvMapStartup},
    {"AvFootprintInit", AvFootprintInit},
    {"AvShadowInit", AvShadowInit},
    {"AvSeqStartup", AvSeqStartup},
    {"AvCharCreateTemplate", AvCharCreateTemplate},
    {"AvSelectStartup", AvSelectStartup},
    {"AvSoundStartup", AvSoundStartup},
    {"AvMusicStart", AvMusicStart},
    {"AvTriggerResetClock", AvTriggerResetClock},
};

const AvApiStep kAvApiStopSteps[] = {
    {"AgWorldClear", [] { AgWorldClear(1); }},
    {"AvRemoveAllViews", AvApiRemoveAllViews},
    {"AvGhostShutdown", [] {
       AvSelectShutdown();  // the move marker is a ghost: it goes first
       AvGhostShutdown();
     }},
    {"AvStreakShutdown", AvStreakShutdown},
    {"AvProjShutdown", AvProjShutdown},
    {"AvMusicStop", AvMusicStop},
    {"AvSoundShutdown", AvSoundShutdown},
    {"AvTriggerShutdown", AvTriggerShutdown},
    {"AvFlagShutdown", AvFlagShutdown},
    {"AvItemListsReset", AvItemListsReset},
    {"AvCharShutdown", AvCharShutdown},
    {"AvMannequinDestroyAll", AvMannequinDestroyAll},
    {"AvAnimSetCacheClear", AvAnimSetCacheClear},
    {"AvFootprintShutdown", AvFootprintShutdown},
    {"AvShadowShutdown", AvShadowShutdown},
    {"AvMapReset", AvMapReset},
    {"AvManagerShutdown", AvManagerShutdown},
};

// A test's view of the character kind is no character view. The class is
// final, so its exact type decides: the HUD asks this of every bar each frame,
// and a dynamic cast costs more than the rest of the query.
AvCharView* AvApiAsChar(AvAgent* v) {
  return v && typeid(*v) == typeid(AvCharView) ? static_cast<AvCharView*>(v) : nullptr;
}
AvCharView* AvApiCharOf(uint32_t agent) { return AvApiAsChar(AvGetCharView(agent)); }

// The view a query needs; logged when missing.
AvAgent* AvApiNeedView(const char* entry, uint32_t agent) {
  AvAgent* v = AvGetAgentView(agent);
  if (!v) LogMsg(2, "%s (agent %u): no view", entry, agent);
  return v;
}

AvGadgetView* AvApiNeedGadget(const char* entry, uint32_t agent) {
  auto* v = static_cast<AvGadgetView*>(AvGetGadgetView(agent));
  if (!v) LogMsg(2, "%s (agent %u): no gadget view", entry, agent);
  return v;
}

AvCharView* AvApiNeedChar(const char* entry, uint32_t agent) {
  AvCharView* v = AvApiCharOf(agent);
  if (!v) LogMsg(2, "%s (agent %u): no character view", entry, agent);
  return v;
}

void AvApiCreateChar(const char* entry, uint32_t agent, uint32_t charEntry, uint32_t playerNumber) {
  // The clients report their agents whether or not the game view runs:
  // before the start and after the stop there is nothing to add them to.
  if (!AvManagerRunning() || !AvCharTemplate()) return;
  uint32_t kind = 0;
  void* record = nullptr;
  if (agent == 0 || !AgGetAgentKindData(agent, &kind, &record) || kind != 1) {
    LogMsg(2, "%s (agent %u): not a character of the agent world; no view", entry, agent);
    return;
  }
  if (AvAgent* old = AvGetAgentView(agent)) {
    LogMsg(2, "%s (agent %u): Agentview type %u replaced by character", entry, agent, old->kind);
    AvManagerRemove(old);
  }
  auto* v = new AvCharView(agent, charEntry, ChCliGetAgentAllegiance(agent), playerNumber);
  if (!AvManagerAdd(v)) return;  // which re-evaluates the remembered target
  GameEvtSend<GameEvtCharViewCreated>(agent);
}

// A level as the bars show it, under the agent's state word.
inline void AvApiLevelBar(const AvCharLevel& l, uint32_t state, AvBarRecord* out) {
  out->maximum = l.maximum;
  out->state = state;
  if (state & AV_STATE_DEAD) {
    out->fraction = 0;
    out->valueRate = 0;
    out->ceiling = 1;
    return;
  }
  const float shown = l.Shown();
  out->fraction = shown < 0 ? 0 : (shown > 1 ? 1 : shown);
  if (std::isnan(shown)) out->fraction = 0;
  out->valueRate = l.valueRate;
  out->ceiling = l.ceiling < 0 ? 0 : l.ceiling;
}

// The records of the agent whose character view is `v` (null: the pending
// data); each one asked for (non-null).
[[gnu::always_inline]] inline void AvApiBars(const AvCharView* v, uint32_t agent, AvBarRecord* energy, AvBarRecord* health) {
  const IAgentView::CCharData* d = v ? &v->shown : AvCharDataGet(agent, false);
  if (!d) {
    if (energy) *energy = AvBarRecord{};
    if (health) *health = AvBarRecord{};
    return;
  }
  const uint32_t state = v && v->data ? v->data->stateFlags : d->stateFlags;
  if (energy) AvApiLevelBar(d->energy, state, energy);
  if (health) AvApiLevelBar(d->health, state, health);
}

uint32_t AvApiCycled(AvAgent* chosen) {
  const uint32_t agent = chosen ? chosen->agentId : 0;
  AvSetChosenTarget(agent);
  return agent;
}

}  // namespace

void AvApiSetTrace(void (*trace)(const char* step)) { s_avApi.trace = trace; }

// ---- Module life ---------------------------------------------------------------------------

void AvStartup() { AvApiRunSteps(kAvApiStartSteps, uint32_t(std::size(kAvApiStartSteps))); }

void AvShutdown() { AvApiRunSteps(kAvApiStopSteps, uint32_t(std::size(kAvApiStopSteps))); }

void AvBeginCinematicView() {
  AvManagerSetGlobalFlags(AV_GLOBAL_CINEMATIC, true);
  AvHideAll();
  s_avApi.cinematicShadowMode = AvGetShadowMode(0);
  AvSetShadowMode(0, 1);
}

void AvEndCinematicView() {
  AvManagerSetGlobalFlags(AV_GLOBAL_CINEMATIC, false);
  AvShowAll();
  Array<uint32_t> ids{64};
  AvManagerList(AV_KIND_CHAR, &ids);
  for (uint32_t agent : ids) {
    AvCharEndCinematicSequence(agent);
    AvCharRefreshSlots(agent, 0);
  }
  AvSetShadowMode(0, s_avApi.cinematicShadowMode);
}

bool AvIsCinematicView() { return AvManagerTestGlobal(AV_GLOBAL_CINEMATIC) != 0; }

// ---- Character views -----------------------------------------------------------------------

void AvCreateCharView(uint32_t agent, uint32_t charEntry) { AvApiCreateChar("AvCreateCharView", agent, charEntry, 0); }

void AvCreateCharViewFrom(uint32_t agent, uint32_t charEntry, uint32_t playerNumber) {
  AvApiCreateChar("AvCreateCharViewFrom", agent, charEntry, playerNumber);
}

void AvRemoveCharView(uint32_t agent) {
  if (AvAgent* v = AvGetCharView(agent)) AvManagerRemove(v);
  GameEvtSend<GameEvtAgentViewDestroyed>(agent);
}

void AvClearPendingCharData(uint32_t agent) {
  if (IAgentView::CCharData* d = AvCharDataGet(agent, false)) *d = IAgentView::CCharData{};
}

// ---- Queries -------------------------------------------------------------------------------

uint32_t AvViewedAgentFlag(uint32_t agent) { return AvGetCharView(agent) && AgIsAgentPresent(agent) ? 1 : 0; }

uint32_t AvGetAgentKind(uint32_t agent) {
  const AvAgent* v = AvGetAgentView(agent);
  return v ? v->kind : 0;
}

void AvGetAgentPos(uint32_t agent, Vec3* point) {
  const AvAgent* v = AvApiNeedView("AvGetAgentPos", agent);
  *point = v ? v->position : Vec3{0, 0, 0};
}

float AvGetAgentHeight(uint32_t agent) {
  const AvAgent* v = AvApiNeedView("AvGetAgentHeight", agent);
  return v ? v->PickBound().height : 0;
}

void AvGetAgentFacing(uint32_t agent, Vec2* facing) {
  const AvAgent* v = AvApiNeedView("AvGetAgentFacing", agent);
  *facing = v ? v->facing : Vec2{1, 0};
}

void AvGetAgentVelocity(uint32_t agent, Vec3* velocity) {
  AvAgent* v = AvApiNeedView("AvGetAgentVelocity", agent);
  if (!v) {
    *velocity = Vec3{0, 0, 0};
    return;
  }
  // Measured from where a view stands (the altitude less the lift), so a view
  // on the ground reports 0: the walk turns in place only while all three
  // parts are 0, and from the bare altitude a standing view read -10.
  const float ground =
      MapGetAltitude(PathPosition{v->position.x, v->position.y, int32_t(v->plane), nullptr}, 1) - AV_GROUND_LIFT;
  v->velocity.z = 10 * (v->position.z - ground);
  *velocity = v->velocity;
}

bool AvAgentPassesFilter(uint32_t agent, uint32_t filter) {
  AvAgent* v = AvGetAgentView(agent);
  uint32_t priority = 0;
  return v && v->PassesFilter(filter, &priority);
}

void AvListAgents(uint32_t filter, Array<uint32_t>* ids) { AvManagerList(filter, ids); }
void AvListAgentsEach(const uint32_t* filters, uint32_t count, Array<uint32_t>* lists) {
  AvManagerListEach(filters, count, lists);
}

void AvListAgentsInRect(const float rect[4], uint32_t filter, Array<uint32_t>* ids) {
  AvManagerListRect(rect, filter, ids);
}

uint32_t AvPickAgentAt(uint32_t filter, float x, float y) {
  const AvAgent* v = AvPickView(filter, x, y);
  return v ? v->agentId : 0;
}

uint32_t AvGetFocusAgent() { return AvManagerFocusAgent(); }
uint32_t AvGetFocusEntryAgent() { return AvManagerEntryFocusAgent(); }

void AvGetAgentColor(uint32_t* colour, uint32_t agent, uint32_t second) {
  const AvCharView* v = AvApiNeedChar("AvGetAgentColor", agent);
  *colour = v ? AvCharGetColor(v, second != 0) : 0;
}

void AvGetCharEnergy(uint32_t agent, AvBarRecord* record) {
  EDASSERTMSG(record, "AvGetCharEnergy: no record");
  AvApiBars(AvApiCharOf(agent), agent, record, nullptr);
}
void AvGetCharHealth(uint32_t agent, AvBarRecord* record) {
  EDASSERTMSG(record, "AvGetCharHealth: no record");
  AvApiBars(AvApiCharOf(agent), agent, nullptr, record);
}

uint32_t AvGetViewedCharBars(uint32_t agent, AvBarRecord* energy, AvBarRecord* health) {
  AvAgent* v = AvGetCharView(agent);
  if (!v || !AgIsAgentPresent(agent)) return 0;
  AvApiBars(AvApiAsChar(v), agent, energy, health);
  return 1;
}

// A view's data is its agent's record.
uint32_t AvGetCharLevel(uint32_t agent) { return AvCharGetLevelByte(agent); }

uint32_t AvGetCharPlayerNumber(uint32_t agent) {
  const AvCharView* v = AvApiCharOf(agent);
  return v ? v->playerNumber : 0;
}

bool AvCharIsPlayer(uint32_t agent) { return AvGetCharPlayerNumber(agent) != 0; }

void AvGetAgentProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) {
  *primary = AvCharGetProfession(agent, 0);
  *secondary = AvCharGetProfession(agent, 1);
}

uint32_t AvGetCharAllegiance(uint32_t agent) {
  const AvCharView* v = AvApiCharOf(agent);
  return v ? v->allegiance : 7;
}

uint32_t AvGetCharState(uint32_t agent) {
  const AvCharView* v = AvApiCharOf(agent);
  return v && v->data ? v->data->stateFlags : AvCharGetStateFlags(agent);
}

uint32_t AvGetCharDisplayState(uint32_t agent) {
  const AvCharView* v = AvApiNeedChar("AvGetCharDisplayState", agent);
  return v ? v->displayState : 0;
}

uint32_t AvGetCharTeamColorIndex(uint32_t agent) {
  const AvCharView* v = AvApiNeedChar("AvGetCharTeamColorIndex", agent);
  return v && v->data ? v->data->teamColour : 0;
}

bool AvIsCharEntryFlag4(uint32_t agent) {
  const AvCharView* v = AvApiCharOf(agent);
  return v && (ChCliGetCharEntryWord(v->charEntry, CH_CLI_DATA_FLAGS) & AV_ENTRY_FOLLOWER);
}

HandleRec* AvCharBuildDoll(uint32_t agent) {
  const AvCharView* v = AvApiCharOf(agent);
  if (!v) return nullptr;
  HModel model = nullptr;
  HandleRec* doll = AvCharBuildDollModel(v, &model);
  // The doll takes its own handle of the model from the composite.
  HandleCloseSafe(model);
  return doll;
}

bool AvHasView(uint32_t agent) { return AvGetCharView(agent) || AvCharHasData(agent); }

// ---- Focus, camera, frame ------------------------------------------------------------------

void AvSetFocusAgent(uint32_t agent) {
  AvManagerSetFocus(agent);
  GameEvtSend<GameEvtAvFocusAgent>(agent);
}

void AvSetFocusAgentEntry(uint32_t agent) {
  ChCliMarkerInfo entry{};
  if (!ChCliGetAgentEntry(agent, &entry)) {
    LogMsg(2, "AvSetFocusAgentEntry (agent %u): the character client has no entry", agent);
    return;
  }
  AvManagerSetEntryFocus(agent);  // tells the old focus character
  if (AvManagerEntryFocusAgent() != agent) return;  // an agent the agent world does not know
  GameEvtAvEntryFocusRec rec{agent, entry.point.x, entry.point.y, entry.point.plane};
  GameEvtSend<GameEvtAvEntryFocus>(&rec);
}

// A marker the server never sent (or took back) leaves the focus as it was.
void AvSetFocusMarker(uint32_t marker) {
  ChCliMarkerInfo info{};
  if (!ChCliGetMarker(marker, &info)) {
    LogMsg(2, "AvSetFocusMarker (marker %u): no such marker", marker);
    return;
  }
  AvManagerSetMarkerFocus(info.point.x, info.point.y, info.point.plane);
}

uint32_t AvGetViewFlag(uint32_t bit) { return AvManagerTestGlobal(bit); }

void AvSetFocusPosition(const Vec3* position) { AvManagerSetFreeCamera(position); }

void AvSetCamera(const Vec3& position, const Vec3& target) { AvSeqSetCamera(position, target); }

void AvUpdate(float elapsed) {
  if (elapsed == 0 || !AvManagerRunning()) return;
  // A step the clocks cannot take (negative, not finite) advances nothing.
  const float step = std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0;
  const double ms = std::round(double(step) * 1000);
  AvApiMark("AgClockAdvance");
  AgClockAdvance(ms < 2147483647.0 ? int32_t(ms) : 2147483647);
  AvApiMark("AvCharRetryPendingGhosts");
  AvCharRetryPendingGhosts();
  AvApiMark("AvMusicStep");
  AvMusicStep(step);
  AvApiMark("AvTriggerStep");
  AvTriggerStep(step);
  AvApiMark("AvManagerUpdate");
  AvManagerUpdate(step);
  AvApiMark("AvWalkedGridStep");
  AvWalkedGridStep();
  AvApiMark("AvSelectStep");
  AvSelectStep(step);
  AvApiMark("AvShadowApplyPending");
  AvShadowApplyPending();
}

uint32_t AvRenderCollect(ModelDrawList* models, uint32_t* first, float time, uint32_t* count) {
  *first = models->Count();
  *count = 0;
  if (!AvManagerRunning()) return 0;  // outside the game view nothing is drawn
  // The frame's step: one the models cannot take (negative, not finite) is 0.
  time = std::isfinite(time) && time > 0 ? time : 0;
  AvApiMark("CpsPollComposites");
  CpsPollComposites();
  AvApiMark("AvShadowDistribute");
  AvShadowDistribute(AvManagerFocusAgent());
  AvApiMark("AvFootprintCollect");
  AvFootprintCollect(AvSeqCameraPosition(), models);
  AvApiMark("AvGhostCollect");
  AvGhostCollect(time, models);
  *first = models->Count();
  AvApiMark("AvManagerCollect");
  AvManagerCollect(models, time);
  *count = models->Count() - *first;
  AvApiMark("AvProjCollect");
  AvProjCollect(models, time);
  AvApiMark("AvStreakCollect");
  AvStreakCollect(time, models);
  return *count;
}

void AvSetAgentAlpha(uint32_t agent, uint32_t opacity) {
  if (AvAgent* v = AvApiNeedView("AvSetAgentAlpha", agent)) v->SetRequestedOpacity(uint8_t(opacity > 255 ? 255 : opacity));
}

void AvPlayMusicTheme(uint32_t index) {
  if (index >= CONST_MUSIC_STATE_COUNT) return;
  uint32_t area = 0, state = 0;
  ConstGetMusicTheme(index, &area, &state);
  SndMusicPlayVars(area, state);
}

void AvLogSaved() { LogMsg(2, "AgentView log saved to disk"); }

// ---- Targets -------------------------------------------------------------------------------

uint32_t AvCycleTargetNearest(uint32_t filter) { return AvApiCycled(AvCycleNearest(filter)); }
uint32_t AvCycleTargetNext(uint32_t filter) { return AvApiCycled(AvCycleNext(filter)); }
uint32_t AvCycleTargetPrev(uint32_t filter) { return AvApiCycled(AvCyclePrevious(filter)); }
uint32_t AvCycleTargetRight(uint32_t filter) { return AvApiCycled(AvCycleRight(filter)); }
uint32_t AvCycleTargetLeft(uint32_t filter) { return AvApiCycled(AvCycleLeft(filter)); }

// ---- Gadgets and items ---------------------------------------------------------------------

void AvCreateGadgetView(uint32_t agent, uint32_t gadgetId) {
  if (!AvManagerRunning()) return;
  if (AvAgent* old = AvGetAgentView(agent)) {
    LogMsg(2, "AvCreateGadgetView (agent %u): Agentview type %u replaced by gadget", agent, old->kind);
    AvManagerRemove(old);
  }
  AvGadgetViewCreate(agent, gadgetId);
}

void AvRemoveGadgetView(uint32_t agent) {
  if (AvGadgetView* v = AvApiNeedGadget("AvRemoveGadgetView", agent)) AvManagerRemove(v);
}

void AvGadgetPlayActivate(uint32_t agent, uint32_t flags) {
  if (AvGadgetView* v = AvApiNeedGadget("AvGadgetPlayActivate", agent)) AvGadgetActivate(v, flags);
}

void AvGadgetPlayIdle(uint32_t agent, uint32_t flags) {
  if (AvGadgetView* v = AvApiNeedGadget("AvGadgetPlayIdle", agent)) AvGadgetIdle(v, flags);
}

void AvGadgetLaunch(uint32_t agent) {
  if (AvGadgetView* v = AvApiNeedGadget("AvGadgetLaunch", agent)) AvGadgetLaunchAnim(v);
}

void AvGadgetAction11(uint32_t agent, const MsgPoint* target, float flightTime, uint32_t effect, uint32_t extra) {
  auto* v = static_cast<AvGadgetView*>(AvGetGadgetView(agent));
  if (!std::isfinite(flightTime)) {
    LogMsg(2, "AvGadgetAction11 (agent %u): flight time %g; no projectile", agent, double(flightTime));
    return;
  }
  if (v && target)
    AvGadgetProjectile(v, target->x, target->y, target->layer, AvProjFlightTime("AvGadgetAction11", agent, flightTime),
                       effect, extra);
}

void AvGadgetAction12(uint32_t agent, uint32_t key, uint32_t value) {
  if (auto* v = static_cast<AvGadgetView*>(AvGetGadgetView(agent))) AvGadgetEffect(v, key, value);
}

void AvGadgetSetTeamColor(uint32_t agent, uint32_t colour) {
  if (AvGadgetView* v = AvApiNeedGadget("AvGadgetSetTeamColor", agent)) AvGadgetSetTeamColour(v, colour);
}

void AvGadgetSetMissionColors(uint32_t agent, uint32_t missionEntry) {
  if (AvGadgetView* v = AvApiNeedGadget("AvGadgetSetMissionColors", agent)) AvGadgetSetMissionColour(v, missionEntry);
}

void AvGadgetSetOwnFlag(uint32_t agent, uint32_t flag) {
  if (AvGadgetView* v = AvApiNeedGadget("AvGadgetSetOwnFlag", agent)) AvGadgetSetOwn(v, flag != 0);
}

uint32_t AvGetGadgetType(uint32_t agent) {
  const AvGadgetView* v = AvApiNeedGadget("AvGetGadgetType", agent);
  return v ? v->typeWord : 0;
}

void AvCreateItemView(uint32_t agent, uint32_t itemId) {
  if (!AvManagerRunning()) return;
  if (AvAgent* old = AvGetAgentView(agent)) {
    LogMsg(2, "Agentview type %d replaced by item", int(old->kind));
    AvManagerRemove(old);
  }
  AvItemViewCreate(agent, itemId);
}

void AvItemSetOwner(uint32_t agent, uint32_t owner) {
  if (auto* v = static_cast<AvItemView*>(AvGetItemView(agent))) AvItemSetOwner(v, owner);
}

void AvItemReloadModel(uint32_t agent) {
  if (auto* v = static_cast<AvItemView*>(AvGetItemView(agent))) AvItemReload(v);
}

void AvRemoveItemView(uint32_t agent) {
  // A kept item leaves the world as its keeper picks it up; its view stays
  // until the keeper's items arrive (or the keeper goes), which removes it.
  AvAgent* v = AvGetItemView(agent);
  if (v && !(v->flags & AV_FLAG_ITEM_KEPT)) AvManagerRemove(v);
}

uint32_t AvGetItemViewItemId(uint32_t agent) {
  const auto* v = static_cast<const AvItemView*>(AvGetItemView(agent));
  return v ? v->itemId : 0;
}

void AvAgentTakeItem(uint32_t itemAgent, uint32_t takerAgent) { AvItemTake(itemAgent, takerAgent); }
