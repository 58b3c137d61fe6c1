// The agent world of a context (property slot 2): both worlds, the kind
// table, the lookups and the local entry points.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Main/ExeStartupApi.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kMinTurnRate = 0.03141593f;
constexpr float kMaxTurnRate = 62.831856f;

// ---- The protocol layer's view of the server world's clock and queue
uint32_t ServerGetTime() { return AgWorldGet()->worlds[AG_WORLD_SERVER].timer.clock; }
void ServerSetDue(AgTimerLink* link, uint32_t due) {
  AgTimerSchedule(&AgWorldGet()->worlds[AG_WORLD_SERVER].timer, link, due);
}
void ServerRemove(AgTimerLink* link) { AgTimerUnqueue(link); }
// Each function looks the world up when called, so the one table serves whichever context is
// current and can be installed again with every new world.
const AgTimerProcs kServerProcs = {ServerGetTime, ServerSetDue, ServerRemove};

// ---- The connection layer's hand-over
void OnWorldConnection(MsgConn* conn) {
  // Asks for the slot directly, as AgWorldGet would assert in a context without a world; there the
  // connection is not kept.
  if (AgWorld* w = static_cast<AgWorld*>(PropGet(PROP_SLOT_AGENT_WORLD))) w->connection = conn;
}

void InstallSeams() {
  AgTimerInstall(&kServerProcs);
  // Over the table in place, so the renderer's entry stays.
  GcGameHooks hooks = *GcGameGetHooks();
  hooks.setWorldConnection = OnWorldConnection;
  GcGameSetHooks(&hooks);
}

// Agents a context leaves behind when it ends without clearing the world:
// each owner hears of its agents' removal and frees its records, as a clear
// would have let it.
void RemoveAllAndDeliver(AgWorld* w) {
  for (AgWorldRec& wr : w->worlds)
    for (size_t id = wr.agents.size(); id-- > 0;)
      if (AgentRec* a = wr.agents[id]) AgAgentRemove(w, a);
  // Notices about removed agents are dropped, so a callback can queue no
  // more than one round's worth.
  while (!AgNotifyIsEmpty(&w->notify)) AgNotifyDeliver(w);
}

// Skips AgAgentDestroy's tidying of notify records, near lists and track slots, since the whole
// world goes next. Only the timer links are undone one by one.
void DestroyAll(AgWorld* w) {
  for (AgWorldRec& wr : w->worlds) {
    for (AgentRec*& a : wr.agents) {
      if (!a) continue;
      AgTimerUnqueue(a);
      delete a;
      a = nullptr;
    }
  }
}

[[maybe_unused]] const bool s_registered = [] {
  PropRegisterCtor(PROP_SLOT_AGENT_WORLD, AgWorldCreate);
  PropRegisterDtor(PROP_SLOT_AGENT_WORLD, AgWorldDestroy);
  return true;
}();

AgentRec* ClientAgent(uint32_t agentId) { return AgExpect(AgWorldGet(), AG_WORLD_CLIENT, agentId); }

}  // namespace


// ---- Slot 2 ---------------------------------------------------------------------------

void* AgWorldCreate() {
  auto* w = new AgWorld;
  for (AgWorldRec& wr : w->worlds) wr.timer.world = w;
  InstallSeams();
  return w;
}

// The removals and their notices come first, while the agents' records still exist for the
// callbacks; the tracks end next, and then the agents are freed. A null value is let through.
void AgWorldDestroy(void* value) {
  auto* w = static_cast<AgWorld*>(value);
  if (!w) return;
  RemoveAllAndDeliver(w);
  AgTrackEndAll(w);
  AgTrackFreeBlocks(&w->track);
  DestroyAll(w);
  delete w;
}

AgWorld* AgWorldGet() {
  auto* w = static_cast<AgWorld*>(PropGet(PROP_SLOT_AGENT_WORLD));
  EDASSERTMSG(w, "no agent world in this context");
  return w;
}

// Being found does not mean being in the world: a removed agent keeps its record until it is
// destroyed, which is why AgIsAgentPresent tests the flag as well.
AgentRec* AgExpect(AgWorld* w, uint32_t world, uint32_t id) {
  AgentRec* a = AgFind(w, world, id);
  EDASSERTMSG(a, "no agent with this id");
  return a;
}

// Has to come before the first agent of the kind, since AgAgentCreate asserts a constructor for
// it. The table belongs to the context's world, so each context needs its own registrations.
void AgRegisterKind(uint32_t kind, AgKindCtor ctor) {
  EDASSERTMSG(kind >= 1 && kind <= AG_KIND_MAX, "AgRegisterKind: kind outside 1-8");
  AgWorld* w = AgWorldGet();
  w->kinds[kind] = {ctor, 0, AG_KIND_SPACING};
}

// Marks the agents of both worlds removed, highest id first, but frees no record and delivers no
// notice itself; the server's removal notices are only queued. A nonzero flag adds a step of 0 ms
// of the client timer before and after.
void AgWorldClear(int flag) {
  AgWorld* w = AgWorldGet();
  // A count, so that a clear started inside another keeps the depth above 0 until the outer one is
  // done.
  ++w->clearDepth;
  if (flag) AgTimerAdvance(&w->worlds[AG_WORLD_CLIENT].timer, 0);
  for (uint32_t world : {AG_WORLD_SERVER, AG_WORLD_CLIENT}) {
    std::vector<AgentRec*>& agents = w->worlds[world].agents;
    for (size_t id = agents.size(); id-- > 0;)
      if (AgentRec* a = agents[id]) AgAgentRemove(w, a);
  }
  if (flag) AgTimerAdvance(&w->worlds[AG_WORLD_CLIENT].timer, 0);
  EDASSERTMSG(w->clearDepth > 0, "AgWorldClear: clear depth would go negative");
  --w->clearDepth;
}

// The shutdown callback clears the world after the agent view has (which
// leaves nothing to remove); a thread without properties has no world.
const bool s_agApiDriverEntry = [] {
  ExeDriverGetServices()->agWorldClear = [](int flag) {
    if (PropGet(PROP_SLOT_AGENT_WORLD)) AgWorldClear(flag);
  };
  return true;
}();

// Moves the agents' pending times along with the clock, so waits keep their length: going from
// 1000 to 5000, an arrival at 1300 becomes 5300, still 300 ms off. Going back works too, as the
// unsigned shift wraps.
void AgWorldSetTime(AgWorld* w, uint32_t time) {
  for (AgWorldRec& wr : w->worlds) {
    const uint32_t shift = time - wr.timer.clock;
    auto move = [shift](uint32_t& t) { t = t ? AgNonZero(t + shift) : 0; };  // 0: none
    for (AgentRec* a : wr.agents) {
      if (!a) continue;
      a->stateTime += shift;
      for (uint32_t* t : {&a->cellTime, &a->blockedTime, &a->avoidTime, &a->arrivalTime, &a->turnEndTime}) move(*t);
      // The near list keeps its own copy of the avoid time, which has to match; its table may be
      // too short for the id.
      if (a->id < wr.near.at.size()) wr.near.at[a->id].avoidTime = a->avoidTime;
    }
    wr.near.builtAt += shift;
    wr.near.farClock += shift;
    // The tracks go by the client clock, so they take that world's shift, once; the server's may
    // differ.
    if (&wr == &w->worlds[AG_WORLD_CLIENT]) AgTrackShiftTimes(&w->track, shift);
    AgTimerSetTime(&wr.timer, time);
  }
}

// Steps the client world only. AgTrackPace turns the elapsed time into the step, and the tracks
// are reconciled before the client timer runs. The result is -1 in every case.
int32_t AgClockAdvance(int32_t elapsedMs) {
  EDASSERTMSG(elapsedMs >= 0, "AgClockAdvance: negative step");
  AgWorld* w = AgWorldGet();
  const int32_t step = AgTrackPace(w, elapsedMs);
  AgTrackReconcile(w);
  AgTimerAdvance(&w->worlds[AG_WORLD_CLIENT].timer, step);
  return -1;
}

void AgSetMapBounds(float minX, float minY, float maxX, float maxY) {
  AgWorld* w = AgWorldGet();
  w->bounds[0] = minX - AG_MAP_MARGIN;
  w->bounds[1] = minY - AG_MAP_MARGIN;
  w->bounds[2] = maxX + AG_MAP_MARGIN;
  w->bounds[3] = maxY + AG_MAP_MARGIN;
  const AgCellRect cells = AgMapCellsOf(w->bounds[0], w->bounds[1], w->bounds[2], w->bounds[3]);
  for (AgWorldRec& wr : w->worlds) AgMapSetBounds(&wr.map, cells);
  // A map larger than the cells can name keeps its agents where the cells
  // reach, so every position inside the bounds lies in a cell.
  const float reach[4] = {cells.x0 * AG_CELL_SIZE, cells.y0 * AG_CELL_SIZE, cells.x1 * AG_CELL_SIZE,
                          cells.y1 * AG_CELL_SIZE};
  // i is a minimum and i + 2 its maximum. Cell edges stop at -128 and 127, so with 2048-unit cells
  // a maximum of 300000 comes back to 260096. A NaN bound takes the cells' edge.
  for (int i = 0; i < 2; ++i) {
    w->bounds[i] = std::isnan(w->bounds[i]) ? reach[i] : std::fmax(w->bounds[i], reach[i]);
    w->bounds[i + 2] = std::isnan(w->bounds[i + 2]) ? reach[i + 2] : std::fmin(w->bounds[i + 2], reach[i + 2]);
  }
  // Steering clamps to the bounds.
  AgTrackSteerAll(w);
}

void AgGetMapBounds(float out[4]) {
  const AgWorld* w = AgWorldGet();
  for (int i = 0; i < 4; ++i) out[i] = w->bounds[i];
}

MsgConn* AgGetConnection() { return AgWorldGet()->connection; }
void AgSetPathingOutOfSync() { AgWorldGet()->pathingOutOfSync = true; }
bool AgIsPathingOutOfSync() { return AgWorldGet()->pathingOutOfSync; }

// ---- Agents ---------------------------------------------------------------------------

void AgCreateAgent(const AgAgentDesc& desc) {
  // Both worlds get the same description, so one id names the agent in either. The server's goes
  // first: it makes the owner record and queues the created notice.
  AgWorld* w = AgWorldGet();
  AgAgentCreate(w, AG_WORLD_SERVER, desc);
  AgAgentCreate(w, AG_WORLD_CLIENT, desc);
}

void AgRemoveAgent(uint32_t agentId) {
  AgWorld* w = AgWorldGet();
  // The id must be known in both worlds. A second removal does nothing, and only the server's
  // queues a notice.
  for (uint32_t world : {AG_WORLD_SERVER, AG_WORLD_CLIENT}) AgAgentRemove(w, AgExpect(w, world, agentId));
}

// ---- Lookups --------------------------------------------------------------------------

int AgIsAgentPresent(uint32_t agentId) {
  const AgentRec* a = AgFind(AgWorldGet(), AG_WORLD_CLIENT, agentId);
  return a && !(a->flags & AG_FLAG_REMOVED);
}

int AgGetAgentKindData(uint32_t agentId, uint32_t* kind, void** record) {
  AgWorld* w = AgWorldGet();
  *kind = 0;
  *record = nullptr;
  // Read from the server world, where the owner records are made. An unknown id leaves both
  // outputs cleared, and a known agent can still have a null record.
  const AgentRec* a = AgFind(w, AG_WORLD_SERVER, agentId);
  if (!a) return 0;
  *kind = a->kind;
  if (agentId < w->notify.records.size()) *record = w->notify.records[agentId].record;
  return 1;
}

void AgGetAgentPosition4(AgPos* out, uint32_t agentId) {
  AgWorld* w = AgWorldGet();
  const AgentRec* a = AgExpect(w, AG_WORLD_CLIENT, agentId);
  *out = AgAgentPositionAt(w, a, w->worlds[AG_WORLD_CLIENT].timer.clock);
  // An unset position passes, so callers have to test for it with AgPosIsSet.
  EDASSERTMSG(!AgPosIsSet(*out) || (out->x >= w->bounds[0] && out->x <= w->bounds[2] && out->y >= w->bounds[1] &&
                                    out->y <= w->bounds[3]),
              "AgGetAgentPosition4: position outside the map bounds");
}

void AgGetAgentPosition2(float* x, float* y, uint32_t agentId) {
  AgPos p;
  AgGetAgentPosition4(&p, agentId);
  *x = p.x;
  *y = p.y;
}

void AgGetFacing(float out[2], uint32_t agentId) {
  AgWorld* w = AgWorldGet();
  AgAgentFacingAt(AgExpect(w, AG_WORLD_CLIENT, agentId), w->worlds[AG_WORLD_CLIENT].timer.clock, out);
}

void AgGetVelocity(float* x, float* y, uint32_t agentId) {
  const AgentRec* a = ClientAgent(agentId);
  *x = a->velocity[0];
  *y = a->velocity[1];
}

uint32_t AgGetStanceCode(uint32_t agentId) { return ClientAgent(agentId)->stanceCode; }

uint32_t AgGetClientTime() { return AgWorldGet()->worlds[AG_WORLD_CLIENT].timer.clock; }

// due is a point on the client clock, not a delay: to wait 200 ms, pass AgGetClientTime() + 200.
void AgScheduleClient(AgTimerLink* link, uint32_t due) {
  AgTimerSchedule(&AgWorldGet()->worlds[AG_WORLD_CLIENT].timer, link, due);
}

// ---- Local entry points ---------------------------------------------------------------

void AgMoveAgent(uint32_t agentId, float x, float y, float speedFactor, uint32_t mode, uint32_t noticeValue) {
  AgWorld* w = AgWorldGet();
  AgentRec* a = AgExpect(w, AG_WORLD_CLIENT, agentId);
  EDASSERTMSG(!(std::isinf(x) && std::isinf(y)), "AgMoveAgent: target unset");
  EDASSERTMSG(speedFactor >= 0.01f && speedFactor <= 1.0f, "AgMoveAgent: speed factor outside 0.01-1");
  EDASSERTMSG(x >= w->bounds[0] && x <= w->bounds[2] && y >= w->bounds[1] && y <= w->bounds[3],
              "AgMoveAgent: target outside the map bounds");
  AgTrackStart(w, agentId);
  // Keeps the low four bits, 18 becoming 2, before the comparison with the stored mode;
  // AgSetFacing asserts instead.
  mode &= 15;
  if (a->speedFactor != speedFactor || a->facingMode != mode) AgAgentSetSpeedState(w, a, speedFactor, mode);
  a->moveNotice = noticeValue;
  AgAgentMove(w, a, {x, y, a->position.plane, 0}, 0);
}

void AgSetFacing(uint32_t agentId, float dx, float dy, uint32_t mode) {
  EDASSERTMSG(mode <= 15, "AgSetFacing: mode above 15");
  AgWorld* w = AgWorldGet();
  AgentRec* a = AgExpect(w, AG_WORLD_CLIENT, agentId);
  AgTrackStart(w, agentId);
  AgAgentSetFacing(a, dx, dy, mode);
}

void AgRotateAgent(uint32_t agentId, float angle, float turnRate, uint32_t noticeValue) {
  // An infinite angle skips the range check and goes to AgAgentTurn as it is.
  if (!std::isinf(angle)) EDASSERTMSG(angle >= -kPi && angle <= kPi, "AgRotateAgent: angle outside -pi..pi");
  EDASSERTMSG(turnRate > 0, "AgRotateAgent: turn rate not above 0");
  AgWorld* w = AgWorldGet();
  AgentRec* a = AgExpect(w, AG_WORLD_CLIENT, agentId);
  // The assertion comes first, as clamping would turn 0 or a negative rate into the slowest turn.
  // A rate of 100 becomes 62.831856.
  turnRate = std::fmin(std::fmax(turnRate, kMinTurnRate), kMaxTurnRate);
  a->turnNotice = noticeValue;
  AgAgentTurn(w, a, angle, turnRate);
}

void AgStopAgent(uint32_t agentId, uint32_t noticeValue) {
  AgWorld* w = AgWorldGet();
  AgentRec* a = AgExpect(w, AG_WORLD_CLIENT, agentId);
  a->moveNotice = noticeValue;
  AgAgentStop(w, a);
}

void AgStopRotation(uint32_t agentId, uint32_t noticeValue) {
  AgWorld* w = AgWorldGet();
  AgentRec* a = AgExpect(w, AG_WORLD_CLIENT, agentId);
  // Turns have a notice value apart from moves, so setting this one leaves the value of a move
  // under way.
  a->turnNotice = noticeValue;
  AgAgentStopTurn(w, a);
}

void AgUntrackAgent(uint32_t agentId) {
  AgWorld* w = AgWorldGet();
  AgExpect(w, AG_WORLD_CLIENT, agentId);
  AgTrackEnd(w, agentId);
}

void AgResyncAll() { AgTrackResyncAll(AgWorldGet()); }

void AgDevToggle() {
  AgWorld* w = AgWorldGet();
  w->developer = !w->developer;
  LogMsg(0, w->developer ? "Agent world developer mode on" : "Agent world developer mode off");
}

bool AgDevIsOn() {
  // Reads the slot itself, so a context without a world gets false where AgWorldGet would assert.
  const auto* w = static_cast<const AgWorld*>(PropGet(PROP_SLOT_AGENT_WORLD));
  return w && w->developer;
}
