// An agent's movement and turning. For now every agent stands: its position
// is the stored one, its facing the stored vector, its velocity 0; moves,
// turns and extrapolation are built on these entries.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Agent/AgentInternal.h"

#include <cmath>

// Changes one agent record in place; a record belongs to the world in its `world` field, so an
// agent held in two worlds needs a call for each record. Moves, turns and stops stamp the record
// through AgAgentSync with its own world's clock. Placement goes through AgAgentPut, which
// registers the cells and then schedules. Move, turn and speed state assert a placed agent, while
// the two stops return quietly.
AgPos AgAgentPositionAt(const AgWorld*, const AgentRec* a, uint32_t) { return a->position; }

void AgAgentFacingAt(const AgentRec* a, uint32_t, float out[2]) {
  out[0] = a->facing[0];
  out[1] = a->facing[1];
}

void AgAgentSync(AgWorld* w, AgentRec* a) { a->stateTime = w->worlds[a->world].timer.clock; }

void AgAgentMove(AgWorld* w, AgentRec* a, AgPos, uint32_t) {
  EDASSERTMSG(a->flags & AG_FLAG_PLACED, "AgAgentMove: agent not placed");
  a->flags &= ~AG_FLAG_SPEED_STATE;
  AgAgentSync(w, a);
}

void AgAgentSetSpeedState(AgWorld*, AgentRec* a, float factor, uint32_t mode) {
  EDASSERT(factor >= 0.01f && factor <= 1.0f && mode <= 15);
  EDASSERTMSG(a->flags & AG_FLAG_PLACED, "AgAgentSetSpeedState: agent not placed");
  a->flags |= AG_FLAG_SPEED_STATE;
  a->facingMode = mode;
  a->speedFactor = factor;
}

// Modes 1 to 8 pick a heading relative to (dx, dy). With (1, 0), mode 2 gives (2, -1) normalized,
// about (0.89, -0.45), and mode 5 gives about (-0.71, -0.71). Modes 1, 4, 7 and 8 keep the input's
// length; other modes change nothing.
void AgAgentSetFacing(AgentRec* a, float dx, float dy, uint32_t mode) {
  const Vec2 d{dx, dy}, r{dy, -dx}, l{-dy, dx};
  Vec2 f;
  switch (mode) {
    case 1: f = d; break;
    case 2: f = Vec2NormalizeFast(Vec2Sum(Vec2Scaled(d, 2), r)); break;
    case 3: f = Vec2NormalizeFast(Vec2Sum(Vec2Scaled(d, 2), l)); break;
    case 4: f = Vec2Scaled(d, -1); break;
    case 5: f = Vec2NormalizeFast(Vec2Diff(r, d)); break;
    case 6: f = Vec2NormalizeFast(Vec2Diff(l, d)); break;
    case 7: f = r; break;
    case 8: f = l; break;
    default: return;
  }
  a->facing[0] = f.x;
  a->facing[1] = f.y;
  // The stored angle no longer matches the new vector, so it gets a value no real angle has.
  a->angle = INFINITY;
}

void AgAgentTurn(AgWorld* w, AgentRec* a, float angle, float rate) {
  EDASSERTMSG(a->flags & AG_FLAG_PLACED, "AgAgentTurn: agent not placed");
  a->targetAngle = angle;
  a->turnRate = rate;
  AgAgentSync(w, a);
}

void AgAgentStop(AgWorld* w, AgentRec* a) {
  if (!(a->flags & AG_FLAG_PLACED)) return;
  // Queued before moveNotice is cleared, since the notice carries it; stopping both records still
  // gives one notice.
  if (a->world == AG_WORLD_CLIENT) AgNotifyQueue(w, AG_NOTICE_STOPPED, a, nullptr, a->moveNotice);
  a->moveNotice = 0;
  AgAgentSync(w, a);
  a->velocity[0] = a->velocity[1] = 0;
  a->moveTarget = a->destination = AgPosUnset();
  a->destinationAgent = 0;
  a->cellTime = a->blockedTime = a->arrivalTime = 0;
}

void AgAgentStopTurn(AgWorld* w, AgentRec* a) {
  if (!(a->flags & AG_FLAG_PLACED)) return;
  if (a->world == AG_WORLD_CLIENT) AgNotifyQueue(w, AG_NOTICE_TURN_STOPPED, a, nullptr, a->turnNotice);
  a->turnNotice = 0;
  AgAgentSync(w, a);
  a->turnEndTime = 0;
  a->turnRate = a->targetAngle = 0;
}

void AgAgentPut(AgWorld* w, AgentRec* a, AgPos at) {
  a->position = at;
  // An unset position leaves lastValid at the last set one.
  if (AgPosIsSet(at)) a->lastValid = at;
  AgAgentRegisterCells(w, a);
  a->blockedTime = a->avoidTime = 0;
  AgAgentSchedule(w, a);
}

void AgAgentCopy(AgWorld* w, AgentRec* to, const AgentRec* from, int rotation) {
  AgAgentPut(w, to, AgAgentPositionAt(w, from, w->worlds[to->world].timer.clock));
  if (rotation) {
    to->facing[0] = from->facing[0];
    to->facing[1] = from->facing[1];
    to->angle = from->angle;
  }
}

void AgAgentDue(AgWorld* w, AgentRec* a) {
  EDASSERTMSG(a->due != 0, "AgAgentDue: no due time");
  // A standing agent has nothing ahead of it: its checks find nothing.
  AgAgentRegisterCells(w, a);
  a->arrivalTime = a->turnEndTime = a->blockedTime = a->avoidTime = 0;
  AgAgentSchedule(w, a);
}
