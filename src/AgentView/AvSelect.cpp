// The player's targets: the chosen target, the automatic target the client
// picks near the focus, the hovered agent and the click-to-move marker. The
// display flags move between views here, one game event tells the windows,
// and the choices survive hiding and a chosen character leaving view. The
// ground rings under hovered and targeted views are made here too.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/AvSeqInternal.h"

namespace {

// Keeps one record of the player's chosen, automatic and hovered agents and moves the matching
// flags between views when they change. AvSelectStep periodically runs AvSelectEvaluate, which
// picks an automatic target and passes it to AvSetTargets; choices made by the player end up in
// the same function. That function and AvHoverSet compare the request with the stored ids, switch
// the view flags, then store the new ids. Both ignore requests while views are hidden, so
// AvSelectHideRemember has to run before hiding and AvSelectShowRestore after showing. Rings need
// the textures that AvSelectStartup loads.
constexpr float kAvSelectScoredRangeSq = 1562500.0f;  // 1250 units
constexpr float kAvSelectNearRangeSq = 40000.0f;      // 200 units
constexpr float kAvSelectCloseInverse = 0.005952381f;  // 1 / 168
// With the inverse below this gives a weight that falls slowly with distance: about 1 at the focus
// and still about 0.9 at 1250 units.
constexpr float kAvSelectFarEdge = 12499.997f;
constexpr float kAvSelectFarInverse = 0.00008000002f;
// Extra advantage of the present automatic target per second left on the change timer: one second
// left gives a factor of 1.5.
constexpr float kAvSelectHysteresis = 5 * 0.100000024f;
// Brings the top score to 1: at distance 0 the sum in AvSelectScore is 1.2, and 1.2 times 5/6 is
// 1.
constexpr float kAvSelectScoreScale = 0.8333333f;
constexpr uint32_t kAvSelectEvalFrames = 2;

// Agent id 0 stands for no agent throughout, and a default-constructed state is the reset state
// that AvSelectShutdown restores.
struct AvSelectState {
  uint32_t chosen = 0;
  uint32_t automatic = 0;
  uint32_t hover = 0;
  // A character that was chosen when its view went away; AvSelectRechoose may choose it again.
  // Choosing any agent clears it.
  uint32_t remembered = 0;
  bool scored = false;
  bool nearMode = false;
  float changeTimer = 0;
  // Steps left until the next evaluation; 0 makes the next step evaluate at once.
  uint32_t countdown = 0;
  // Copies held only while views are hidden, because the live ids are cleared then.
  uint32_t hiddenChosen = 0;
  uint32_t hiddenHover = 0;
  AvGhost* marker = nullptr;
  HGrTexture ringA = nullptr;
  HGrTexture ringB = nullptr;
};
AvSelectState s_avSelect;

uint32_t AvSelectCurrentOf(uint32_t chosen, uint32_t automatic) { return chosen ? chosen : automatic; }

// The view that carries the automatic marker: the automatic target unless it
// is the current target or the current target is a hostile character.
uint32_t AvSelectMarkerOf(uint32_t chosen, uint32_t automatic) {
  // With nothing chosen, the automatic target is itself the current target and gets no marker.
  // With 7 chosen and 9 automatic, 9 is marked unless 7 is a hostile character.
  const uint32_t current = AvSelectCurrentOf(chosen, automatic);
  if (automatic == current) return 0;
  if (const auto* c = dynamic_cast<const AvCharView*>(AvGetCharView(current)); c && c->allegiance == 3) return 0;
  return automatic;
}

// Id 0 passes because it is a request to clear, not a stale id.
bool AvSelectHasView(const char* operation, uint32_t agent) {
  if (!agent || AvGetAgentView(agent)) return true;
  // Ids come from windows, the server and content: a stale one changes nothing.
  LogMsg(2, "%s (agent %u): the agent has no view; ignored", operation, agent);
  return false;
}

// Tests whether a remembered id may be chosen again. Agents that are not characters pass once they
// have a view; characters must also lack the never-listed flag.
bool AvSelectSelectable(uint32_t agent) {
  if (!agent || AvMapGetInstanceType() == 0) return false;
  const AvAgent* v = AvGetAgentView(agent);
  if (!v) return false;
  const auto* c = dynamic_cast<const AvCharView*>(v);
  return !c || !(c->entryFlags & AV_ENTRY_NEVER_LISTED);
}

// Drops the height and normalizes again, so pitch does not weaken the facing term. A camera
// looking straight down gives a zero vector, and AvSelectScore then sees no facing at all.
Vec2 AvSelectCameraDirection() {
  const Vec3 c = AvSeqCameraDirection();
  const float length = std::sqrt(c.x * c.x + c.y * c.y);
  return length > 0 ? Vec2{c.x / length, c.y / length} : Vec2{0, 0};
}

// Picks the best-scoring hostile agent, favouring the present automatic target while the change
// timer runs so that the target does not flicker between near equals. Scores of 0 never win, so
// the result is 0 when no agent is in range or in view.
uint32_t AvSelectScoredChoice() {
  AvSelectState& s = s_avSelect;
  Array<uint32_t> ids{32};
  AvManagerList(AV_SELECT_HOSTILE, &ids);
  const Vec3 focus = AvManagerFocusPoint();
  const Vec2 camera = AvSelectCameraDirection();
  const float k = s.changeTimer > 0 ? 1 + s.changeTimer * kAvSelectHysteresis : 1;
  float best = 0;
  uint32_t bestId = 0;
  for (uint32_t id : ids) {
    const AvAgent* v = AvGetAgentView(id);
    const float dx = v->position.x - focus.x, dy = v->position.y - focus.y;
    const float score = AvSelectScore(dx, dy, std::sqrt(dx * dx + dy * dy), camera);
    bool wins;
    // The present target may win with a lower score, and a later rival must then beat it by the
    // factor k. With k = 1.5, a present target at 0.4 replaces a best of 0.5, and the next rival
    // needs more than 0.6.
    if (id == s.automatic) wins = score > best / k;
    else if (bestId && bestId == s.automatic) wins = score > best * k;
    else wins = score > best;
    if (wins) {
      best = score;
      bestId = id;
    }
  }
  return bestId;
}

// Picks the nearest listed agent by full 3D distance, unlike the flat distance used for scoring.
uint32_t AvSelectNearChoice() {
  Array<uint32_t> ids{32};
  AvManagerList(AV_SELECT_NEAR, &ids);
  const Vec3 focus = AvManagerFocusPoint();
  float best = kAvSelectNearRangeSq;
  uint32_t bestId = 0;
  for (uint32_t id : ids) {
    const AvAgent* v = AvGetAgentView(id);
    const float dx = v->position.x - focus.x, dy = v->position.y - focus.y, dz = v->position.z - focus.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    // The second test lets an agent at exactly 200 units win while nothing is picked yet; without
    // it the limit would be exclusive. On equal distances the first listed agent stays.
    if (d2 <= kAvSelectNearRangeSq && (d2 < best || (!bestId && d2 == best))) {
      best = d2;
      bestId = id;
    }
  }
  return bestId;
}

void AvSelectEvaluate() {
  AvSelectState& s = s_avSelect;
  if (!AvViewsShown()) return;
  // The near choice is only a fallback for when scoring is off or finds nothing. With both modes
  // off the result is 0, which clears the automatic target.
  uint32_t result = s.scored ? AvSelectScoredChoice() : 0;
  if (!result && s.nearMode) result = AvSelectNearChoice();
  if (result == s.automatic) return;
  // Restarted only on a real change, so the advantage of a kept target fades to nothing.
  s.changeTimer = AV_SELECT_CHANGE_TIME;
  AvSetTargets(s.chosen, result);
}

// End callback of the marker ghost: drops the pointer so that no later call destroys a ghost that
// has already ended.
void AvSelectMarkerEnded(AvGhost* ghost) {
  EDASSERTMSG(ghost == s_avSelect.marker, "AvSelect.cpp: the end of a marker that is not the current one");
  s_avSelect.marker = nullptr;
}

HGrTexture AvSelectLoadTexture(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  return GrTextureLoad(name, AV_SELECT_RING_TEXTURE_FLAGS);
}

}  // namespace

// Scores an agent at flat offset dx, dy and distance d. The sum blends from closeness g to the
// slow far weight f as the agent nears the camera's direction, plus a small closeness bonus. At 84
// units off to the side, g is 0.5 and the score is (0.15 + 0.5) * 5/6, about 0.54; straight ahead
// at 1000 units it is 0.92 * 5/6, about 0.77.
float AvSelectScore(float dx, float dy, float d, const Vec2& camera) {
  if (d * d > kAvSelectScoredRangeSq) return 0;
  const float g = std::max((168 - d) * kAvSelectCloseInverse, 0.0f);
  // u is the cosine between the agent's and the camera's directions; the test avoids dividing by
  // zero when the agent stands on the focus.
  const float u = d > 0 ? (dx / d) * camera.x + (dy / d) * camera.y : 0;
  const float v = (u - 0.5f) * 2;
  const float f = std::max((kAvSelectFarEdge - d) * kAvSelectFarInverse, 0.0f);
  // Counts only within 60 degrees of the camera's direction and rises as a cube: u = 0.75 gives
  // 0.125, u = 1 gives 1. Beyond 168 units an agent outside that cone scores 0.
  const float facing = u > 0.5f ? v * v * v : 0;
  return ((1 - (1 - g) * (1 - g)) * 0.2f + g + facing * (f - g)) * kAvSelectScoreScale;
}

float AvSelectChangeTimer() { return s_avSelect.changeTimer; }

// ---- Start and end ----------------------------------------------------------------------------

void AvSelectStartup() {
  // Makes a repeated start release the earlier marker and textures before loading new ones.
  AvSelectShutdown();
  s_avSelect.ringA = AvSelectLoadTexture(AV_SELECT_RING_TEXTURE_A);
  s_avSelect.ringB = AvSelectLoadTexture(AV_SELECT_RING_TEXTURE_B);
}

void AvSelectShutdown() {
  AvSelectState& s = s_avSelect;
  AvGhostDestroy(s.marker);  // before the ghosts' shutdown frees the records
  HandleCloseSafe(s.ringA);
  HandleCloseSafe(s.ringB);
  s = AvSelectState{};
}

// ---- Targets ----------------------------------------------------------------------------------

void AvSetTargets(uint32_t chosen, uint32_t automatic) {
  AvSelectState& s = s_avSelect;
  // One id without a view rejects the whole call, so the pair is never half applied.
  if (!AvSelectHasView("AvSetTargets", chosen) || !AvSelectHasView("AvSetTargets", automatic)) return;
  // Stands before the early return on purpose: choosing an agent cancels the remembered one even
  // while views are hidden or when nothing else changes.
  if (chosen) s.remembered = 0;
  if (!AvViewsShown() || (chosen == s.chosen && automatic == s.automatic)) return;
  const uint32_t oldCurrent = AvSelectCurrentOf(s.chosen, s.automatic);
  const uint32_t newCurrent = AvSelectCurrentOf(chosen, automatic);
  // The current target can stay the same while the pair changes: going from automatic 5 alone to 5
  // chosen as well moves no flag, but the event is still sent.
  if (oldCurrent != newCurrent) {
    if (AvAgent* v = AvGetAgentView(oldCurrent)) v->SetTarget(false);
    if (AvAgent* v = AvGetAgentView(newCurrent)) v->SetTarget(true);
  }
  const uint32_t oldMarker = AvSelectMarkerOf(s.chosen, s.automatic);
  const uint32_t newMarker = AvSelectMarkerOf(chosen, automatic);
  // Tested apart from the current target, since the marker can move alone: with 7 chosen and not
  // hostile, automatic going from 9 to 10 moves only the marker.
  if (oldMarker != newMarker) {
    if (AvAgent* v = AvGetAgentView(oldMarker)) v->SetAutoTarget(false);
    if (AvAgent* v = AvGetAgentView(newMarker)) v->SetAutoTarget(true);
  }
  // Built before the new ids are stored, because the change flags compare against the old ones.
  // The event goes out after the store, so a listener asking for the target gets the new one.
  GameEvtAvTargetsRec rec{newCurrent, oldCurrent != newCurrent, automatic, automatic != s.automatic,
                          chosen,     chosen != s.chosen};
  s.chosen = chosen;
  s.automatic = automatic;
  GameEvtSend<GameEvtAvTargets>(&rec);
}

void AvSetChosenTarget(uint32_t agent) { AvSetTargets(agent, s_avSelect.automatic); }
void AvTargetSet(uint32_t agent) { AvSetChosenTarget(agent); }
uint32_t AvGetTarget() { return AvSelectCurrentOf(s_avSelect.chosen, s_avSelect.automatic); }
uint32_t AvGetAutoTarget() { return s_avSelect.automatic; }
uint32_t AvGetChosenTarget() { return s_avSelect.chosen; }
uint32_t AvGetHoverAgent() { return s_avSelect.hover; }

void AvHoverSet(uint32_t agent) {
  AvSelectState& s = s_avSelect;
  if (!AvSelectHasView("AvHoverSet", agent) || !AvViewsShown() || agent == s.hover) return;
  if (AvAgent* v = AvGetAgentView(s.hover)) v->SetHover(false);
  if (AvAgent* v = AvGetAgentView(agent)) v->SetHover(true);
  s.hover = agent;
}

void AvSetHoverAgent(uint32_t agent) { AvHoverSet(agent); }

// The automatic target is kept, so it becomes the current target once the chosen one is gone.
void AvClearTargets() {
  AvCycleReset(0);
  AvSetTargets(0, s_avSelect.automatic);
  AvHoverSet(0);
}

void AvSetAutoTargetMode(bool on) {
  if (on == s_avSelect.scored) return;
  s_avSelect.scored = on;
  // Applies the new mode at once instead of waiting for the step countdown.
  AvSelectEvaluate();
}

void AvSetAutoTargetNear(bool on) {
  if (on == s_avSelect.nearMode) return;
  s_avSelect.nearMode = on;
  AvSelectEvaluate();
}

void AvSelectStep(float elapsed) {
  AvSelectState& s = s_avSelect;
  if (elapsed > 0) s.changeTimer = std::max(s.changeTimer - elapsed, 0.0f);
  bool evaluate = s.countdown == 0;
  // Decrements only a nonzero count, so the unsigned value cannot wrap. After the first step,
  // every second step evaluates.
  if (!evaluate) evaluate = --s.countdown == 0;
  if (!evaluate) return;
  AvSelectEvaluate();
  s.countdown = kAvSelectEvalFrames;
}

// ---- The manager's hooks ----------------------------------------------------------------------

void AvSelectHideRemember() {
  AvSelectState& s = s_avSelect;
  // Copied first because the two calls below clear the live ids. The automatic target is not kept;
  // evaluation finds a new one.
  s.hiddenChosen = s.chosen;
  s.hiddenHover = s.hover;
  AvSetTargets(0, 0);
  AvHoverSet(0);
}

void AvSelectShowRestore() {
  AvSelectState& s = s_avSelect;
  // An agent may have lost its view or become unselectable while hidden, and is then dropped.
  if (AvSelectSelectable(s.hiddenChosen)) AvSetTargets(s.hiddenChosen, 0);
  if (AvSelectSelectable(s.hiddenHover)) AvHoverSet(s.hiddenHover);
  s.hiddenChosen = s.hiddenHover = 0;
}

void AvSelectForget(AvAgent* view) {
  AvSelectState& s = s_avSelect;
  const uint32_t id = view->agentId;
  if (id == s.chosen || id == s.automatic) {
    // Taken before AvSetTargets overwrites s.chosen. A view that is both chosen and automatic is
    // cleared from both roles in one call.
    const bool wasChosen = id == s.chosen;
    AvSetTargets(wasChosen ? 0 : s.chosen, id == s.automatic ? 0 : s.automatic);
    if (wasChosen && view->kind == AV_KIND_CHAR) s.remembered = id;
  }
  if (id == s.hover) AvHoverSet(0);
}

void AvSelectRechoose(uint32_t agent) {
  // The call clears the remembered id, so one return to view restores the choice at most once.
  if (agent && agent == s_avSelect.remembered && AvSelectSelectable(agent)) AvSetTargets(agent, s_avSelect.automatic);
}

// Clears and sets each role the agent holds, because the setters ignore an unchanged value. Each
// target change sends its own event, so listeners see the agent leave and come back.
void AvSelectRefresh(uint32_t agent) {
  AvSelectState& s = s_avSelect;
  if (!agent) return;
  if (agent == s.automatic) {
    AvSetTargets(s.chosen, 0);
    AvSetTargets(s.chosen, agent);
  }
  if (agent == s.chosen) {
    AvSetTargets(0, s.automatic);
    AvSetTargets(agent, s.automatic);
  }
  if (agent == s.hover) {
    AvHoverSet(0);
    AvHoverSet(agent);
  }
}

// ---- Move marker ------------------------------------------------------------------------------

void AvShowMoveMarker(float x, float y, uint32_t plane) {
  AvSelectState& s = s_avSelect;
  AvGhostDestroy(s.marker);
  // Cleared here as well, so the early returns below leave no pointer to the destroyed ghost.
  s.marker = nullptr;
  if (!AvViewsShown()) return;
  AvGhost* g = AvGhostCreateOnGround("AvShowMoveMarker", AV_SELECT_MARKER_FILE, x, y, plane, 0);
  if (!g) return;
  g->onEnd = AvSelectMarkerEnded;
  s.marker = g;
}

AvGhost* AvSelectMoveMarker() { return s_avSelect.marker; }

// ---- Rings ------------------------------------------------------------------------------------

HMapOverlay AvSelectCreateRing(uint32_t ringKind, uint32_t, float radius) {
  AvSelectState& s = s_avSelect;
  EDASSERTMSG(ringKind <= 2, "AvSelect.cpp: ring kind out of range");
  // Both textures are required for every kind, though kinds 1 and 2 use only the second.
  if (!s.ringA || !s.ringB) return nullptr;  // before start-up
  static const uint32_t kFlags0[1] = {MAP_OVERLAY_ROTATION | MAP_OVERLAY_ALT_BLEND};
  static const uint32_t kFlags1[2] = {MAP_OVERLAY_SCALE_PULSE | MAP_OVERLAY_ALT_BLEND,
                                      MAP_OVERLAY_SCALE_PULSE | MAP_OVERLAY_ALT_BLEND};
  static const uint32_t kFlags2[1] = {MAP_OVERLAY_ALT_BLEND};
  static const MapOverlayValue kValues0[] = {{0, 6, 0.7853982f}};
  static const MapOverlayValue kValues1[] = {
      {0, 3, 0.25f}, {0, 5, 0.33333334f}, {1, 3, 0.25f}, {1, 5, 0.33333334f}, {1, 4, 1.5f}};
  // Kind 1 stacks the second texture twice; the other kinds create one layer and ignore the second
  // entry. The layer and value counts passed below must match the lengths of these arrays.
  const HandleRec* textures[2] = {ringKind == 0 ? s.ringA : s.ringB, s.ringB};
  HMapOverlay ring = nullptr;
  switch (ringKind) {
    case 0:
      ring = MapOverlayCreate(1, textures, radius, kFlags0);
      MapOverlaySetValues(ring, 1, kValues0);
      break;
    case 1:
      ring = MapOverlayCreate(2, textures, radius, kFlags1);
      MapOverlaySetValues(ring, 5, kValues1);
      break;
    default:
      ring = MapOverlayCreate(1, textures, radius, kFlags2);
      break;
  }
  return ring;
}
