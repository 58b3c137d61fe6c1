// An agent's life in one world: creation from its fields, its place in the
// agent map, its next event time, removal and destruction.
#include "Base/rtl/AssertApi.h"
#include "Engine/Agent/AgentInternal.h"

#include <algorithm>
#include <cmath>

namespace {

// Caps the wait for an arrival in AgAgentSchedule, and only that one: an agent arriving later than
// that comes due early, after 536,870,911 ms.
constexpr uint32_t kLongest = 0x1FFFFFFF;
// Starts the search for the leave time, so a moving agent is looked at again within a minute and
// the INFINITY from LeaveMs never reaches the cast to uint32_t.
constexpr double kCellTimeCap = 60000.0;

int8_t CellIndex(double c) { return int8_t(std::clamp(c, -128.0, 127.0)); }

// Takes one spare cell on each side; x1 and y1 are exclusive. With 2048-unit cells, x 3000 and
// margin 100 give floor(1.42) - 1 = 0 and ceil(1.51) + 1 = 3: cells 0 to 2 around cell 1.
AgCellRect CoverSquare(float x, float y, float margin) {
  AgCellRect r;
  r.x0 = CellIndex(std::floor((double(x) - margin) / AG_CELL_SIZE) - 1);
  r.y0 = CellIndex(std::floor((double(y) - margin) / AG_CELL_SIZE) - 1);
  r.x1 = CellIndex(std::ceil((double(x) + margin) / AG_CELL_SIZE) + 1);
  r.y1 = CellIndex(std::ceil((double(y) + margin) / AG_CELL_SIZE) + 1);
  return r;
}

// Ms until the point (moving at v along one axis) plus its margin leaves
// [lo, hi) cells; infinite when it does not move on that axis.
double LeaveMs(float c, float v, float margin, int8_t lo, int8_t hi) {
  if (v == 0) return INFINITY;
  // hi is exclusive, so hi times the cell size is the far edge itself. At c 3000, margin 100, v
  // 250 and hi 3, 6144 - 3100 leaves 3044 units, or 12176 ms.
  const double edge = v > 0 ? hi * double(AG_CELL_SIZE) - (c + margin) : (c - margin) - lo * double(AG_CELL_SIZE);
  return std::max(edge, 0.0) / std::fabs(v) * 1000.0;
}

}  // namespace

// A record keeps its slot after AgAgentRemove, so an id is free again only once AgAgentDestroy has
// run.
AgentRec* AgAgentCreate(AgWorld* w, uint32_t world, const AgAgentDesc& d) {
  EDASSERT(d.id != 0 && d.id < AG_AGENT_ID_LIMIT);
  EDASSERTMSG(d.innerRadius <= d.radius, "AgAgentCreate: inner radius above the radius");
  AgWorldRec& wr = w->worlds[world];
  if (wr.agents.size() <= d.id) wr.agents.resize(size_t(d.id) + 1, nullptr);
  EDASSERTMSG(!wr.agents[d.id], "AgAgentCreate: the id is taken");

  auto* a = new AgentRec;
  a->tieBreak = d.id;
  a->id = d.id;
  a->kindValue = d.kindValue;
  a->kind = d.kind;
  a->flags = d.flags & AG_FLAG_SERVER_MASK;
  a->world = world;
  a->facingMode = d.facingMode;
  a->speed = d.speed;
  a->speedFactor = d.speedFactor;
  a->radius = d.radius;
  a->stanceCode = d.stanceCode;
  a->innerRadius = d.innerRadius;
  a->stateTime = d.stateTime;
  a->facing[0] = d.facing[0];
  a->facing[1] = d.facing[1];
  a->angle = INFINITY;
  a->position = a->lastValid = a->moveTarget = a->destination = AgPosUnset();
  wr.agents[d.id] = a;
  AgTrackSlotNew(w, d.id);

  // AgCreateAgent builds a record in each world, but the kind's constructor runs for the server's
  // alone, so an agent gets one callback and one owner record.
  if (world == AG_WORLD_SERVER) {
    EDASSERTMSG(d.kind >= 1 && d.kind <= AG_KIND_MAX && w->kinds[d.kind].ctor, "AgAgentCreate: kind not registered");
    const AgKindAgent made = w->kinds[d.kind].ctor(d.id, d.kindValue, 0);
    AgNotifySetRecord(&w->notify, d.id, made.callback, made.record);
  }

  if (AgPosIsSet(d.position)) {
    a->flags |= AG_FLAG_PLACED;
    a->position = a->lastValid = d.position;
    if (d.arrivalTime) {
      a->detourCount = d.detourCount;
      a->velocity[0] = d.velocity[0];
      a->velocity[1] = d.velocity[1];
      a->moveTarget = d.moveTarget;
      a->destination = d.destination;
      a->destinationAgent = d.destinationAgent;
      a->arrivalTime = d.arrivalTime;
      const AgPos& t = d.moveTarget;
      const AgPos& e = d.destination;
      if (t.x != e.x || t.y != e.y || t.plane != e.plane) a->flags |= AG_FLAG_ON_DETOUR;
    }
    if (d.turnEndTime) a->turnEndTime = d.turnEndTime;
  }
  if (world == AG_WORLD_SERVER) AgNotifyQueue(w, AG_NOTICE_CREATED, a, nullptr, 0);

  AgNearMoved(w, a);

  // Due at once: the blocked check and avoidance run at the first step.
  const uint32_t t = wr.timer.clock;
  AgAgentRegisterCells(w, a);
  a->blockedTime = a->avoidTime = AgNonZero(t);
  AgNearAvoidSet(w, a);
  AgAgentScheduleNeighbours(w, a, false);
  // Last, because it picks the earliest of the times set above; run sooner, it would miss the
  // blocked check and avoidance.
  AgAgentSchedule(w, a);
  return a;
}

// Puts the agent in the cells its square covers now and sets when that must be done again; returns
// 1 if either layer changed. It does not queue the agent, so AgAgentSchedule has to follow.
int AgAgentRegisterCells(AgWorld* w, AgentRec* a) {
  AgWorldRec& wr = w->worlds[a->world];
  const float spacing = a->kind <= AG_KIND_MAX ? w->kinds[a->kind].spacing : 0.0f;
  const float margin = spacing * 0.5f + a->radius;
  AgCellRect rects[2];  // empty unless placed
  const bool placed = (a->flags & AG_FLAG_PLACED) && AgPosIsSet(a->position);
  AgPos at{};
  if (placed) {
    at = AgAgentPositionAt(w, a, wr.timer.clock);
    rects[AG_LAYER_SIGHT] = CoverSquare(at.x, at.y, margin);
    if (!(a->flags & AG_FLAG_NO_OBSTACLE)) rects[AG_LAYER_OBSTACLE] = rects[AG_LAYER_SIGHT];
  }
  int changed = 0;
  // Empty rectangles go through the update too: that takes an unplaced agent, or one with
  // AG_FLAG_NO_OBSTACLE, out of the cells it held before.
  for (uint32_t layer = 0; layer < 2; ++layer)
    changed |= AgMapUpdate(&wr.map, layer, a->id, &a->cells[layer], rects[layer]);

  a->cellTime = 0;
  if (placed && (a->velocity[0] != 0 || a->velocity[1] != 0)) {
    double ms = kCellTimeCap;
    const float v[2] = {a->velocity[0], a->velocity[1]};
    const float c[2] = {at.x, at.y};
    for (uint32_t axis = 0; axis < 2; ++axis) {
      for (uint32_t layer = 0; layer < 2; ++layer) {
        // Both layers usually hold the same cells: those are looked at once.
        if (layer == AG_LAYER_OBSTACLE &&
            ((a->flags & AG_FLAG_NO_OBSTACLE) || a->cells[AG_LAYER_OBSTACLE] == a->cells[AG_LAYER_SIGHT]))
          continue;
        const AgCellRect& r = a->cells[layer];
        ms = std::min(ms, LeaveMs(c[axis], v[axis], margin, axis ? r.y0 : r.x0, axis ? r.y1 : r.x1));
      }
    }
    // Rounded up so the agent is not looked at before it leaves. The inner AgNonZero keeps the
    // step off 0, the outer one a sum that wraps to 0, which would read as no time.
    a->cellTime = AgNonZero(wr.timer.clock + AgNonZero(uint32_t(std::ceil(ms))));
  }
  return changed;
}

void AgAgentSchedule(AgWorld* w, AgentRec* a) {
  AgTimer* timer = &w->worlds[a->world].timer;
  const uint32_t t = timer->clock;
  bool any = false;
  uint32_t best = 0;
  auto consider = [&](uint32_t when, uint32_t cap) {
    if (!when) return;
    // The signed difference survives a clock wrap: at clock 0xFFFFFFF0 a time of 0x10 lies 32 ms
    // ahead. A time already past counts as 0, due now.
    const int32_t d = int32_t(when - t);
    const uint32_t step = std::min(d > 0 ? uint32_t(d) : 0u, cap);
    if (!any || step < best) best = step;
    any = true;
  };
  consider(a->arrivalTime, kLongest);
  consider(a->turnEndTime, UINT32_MAX);
  consider(a->cellTime, UINT32_MAX);
  consider(a->blockedTime, UINT32_MAX);
  consider(a->avoidTime, UINT32_MAX);
  if (!any) {
    AgTimerUnqueue(a);
    return;
  }
  AgTimerSchedule(timer, a, t + best);
}

void AgAgentRemove(AgWorld* w, AgentRec* a) {
  if (a->flags & AG_FLAG_REMOVED) return;
  AgPos at = a->position;
  if (AgPosIsSet(at)) at = AgAgentPositionAt(w, a, w->worlds[a->world].timer.clock);
  a->flags &= ~AG_FLAG_PLACED;
  AgAgentPut(w, a, at);
  // Queued before AG_FLAG_REMOVED is set, as notices about removed agents are dropped.
  if (a->world == AG_WORLD_SERVER) AgNotifyQueue(w, AG_NOTICE_REMOVED, a, nullptr, 0);
  a->flags |= AG_FLAG_REMOVED;
}

void AgAgentDestroy(AgWorld* w, AgentRec* a) {
  EDASSERTMSG((a->flags & AG_FLAG_REMOVED) && !(a->flags & AG_FLAG_PLACED), "AgAgentDestroy: agent still in the world");
  AgWorldRec& wr = w->worlds[a->world];
  EDASSERT(a->id < wr.agents.size() && wr.agents[a->id] == a);
  if (a->world == AG_WORLD_SERVER) AgNotifyClearRecord(&w->notify, a->id);
  AgNearDrop(w, a);
  wr.agents[a->id] = nullptr;
  AgTrackSlotRelease(w, a->id);
  // The queue links to the record itself, so it must let go before the delete.
  AgTimerUnqueue(a);
  delete a;
}

void AgentRec::OnDue() { AgAgentDue(AgWorldGet(), this); }
