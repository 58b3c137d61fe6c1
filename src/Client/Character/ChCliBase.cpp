// The character client: the per-agent character objects (their notices, the
// own character's walks, turns and facing, and the two timers) and morale.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Proto/CharDataApi.h"
#include "Platform/Exe/ExeTimeApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Construct is registered under this kind, and ChCliBaseOf checks it before casting an agent's
// record to ChCliBase.
constexpr uint32_t kCharacterKind = 1;
constexpr float kPi = 3.14159265f;
// |angle| x this: the share of a full-rate step of a turn.
constexpr float kTurnShare = 0.47746482f;
// A walk's way points: the first goes to the agent world, the rest are stored.
constexpr uint32_t kWalkPoints = CH_CLI_WAYPOINTS + 1;
constexpr float kPointSearchLimit = 10000.0f;
// Squared distance by which a walk's facing must change to be handed on.
constexpr float kFacingChange = 0.0003f;

// False for an object that was unlinked, since Unlink clears its owner.
bool IsOwn(const ChCliBase* obj) { return obj->owner && obj->owner->ownObject == obj; }
uint32_t Now() { return AgGetServerTime(); }
bool Moving(uint32_t agent) {
  float x = 0, y = 0;
  AgGetVelocity(&x, &y, agent);
  return x != 0 || y != 0;
}

// ---- The context's list

void Link(ChCliBase* obj, ChCliContext* c) {
  // Puts the object at the head of the list. Its prev is not written, so it must still be null, as
  // it is in a new object.
  obj->owner = c;
  obj->next = c->charObjects;
  if (obj->next) obj->next->prev = obj;
  c->charObjects = obj;
}
// Out of its owner's list, whichever client the slot holds by now.
void Unlink(ChCliBase* obj) {
  ChCliContext* c = obj->owner;
  // Without a predecessor the object is the head of its owner's list. One that ChCliBaseDetachAll
  // took out has neither owner nor neighbours, so a second Unlink at its removal changes nothing.
  if (obj->prev)
    obj->prev->next = obj->next;
  else if (c)
    c->charObjects = obj->next;
  if (obj->next) obj->next->prev = obj->prev;
  if (c && c->ownObject == obj) c->ownObject = nullptr;
  obj->owner = nullptr;
  obj->next = obj->prev = nullptr;
}

// ---- Timers

void Reschedule(ChCliBase* obj) {
  // The times stand in the order of the timer flag bits: turn is bit 0, facing is bit 1.
  const uint32_t times[2] = {obj->turnDue, obj->facingDue};
  ChTimerReschedule(obj, obj->timerFlags, 2, times);
}

// An armed timer keeps its deadline: calls at 0, 100 and 200 ms give one update at 250 ms, so a
// stream of new facing targets cannot put the turn off forever.
void CharArmTurnTimer(ChCliBase* obj) {
  if (obj->stateFlags & CH_CLI_STATE_CANNOT_ACT) return;
  if ((obj->viewFlags & CH_CLI_VIEW_HALTED) || !(obj->viewFlags & CH_CLI_VIEW_OWN)) return;
  if (obj->timerFlags & CH_CLI_TIMER_TURN) return;
  obj->timerFlags |= CH_CLI_TIMER_TURN;
  obj->turnDue = Now() + CH_CLI_TURN_MS;
  Reschedule(obj);
}

// Follows the same rule as the turn timer: a deadline already set is not moved. It asks for the
// context's own object instead of the view flag.
void CharArmFacingTimer(ChCliBase* obj) {
  if ((obj->stateFlags & CH_CLI_STATE_CANNOT_ACT) || !IsOwn(obj) || (obj->timerFlags & CH_CLI_TIMER_FACING)) return;
  obj->timerFlags |= CH_CLI_TIMER_FACING;
  obj->facingDue = Now() + CH_CLI_FACING_MS;
  Reschedule(obj);
}

// Restarts the period of CH_CLI_FACING_FOLLOW_MS during which FacingUpdate keeps re-arming itself.
void CharTouchFacing(ChCliBase* obj) {
  obj->facingTime = Now();
  CharArmFacingTimer(obj);
}

float FacingAngle(uint32_t agent) {
  float f[2];
  AgGetFacing(f, agent);
  return std::atan2(f[1], f[0]);
}

// Nothing is sent while the agent moves, and the remembered turn then stays as it was, so the same
// turn still counts as changed later. Endless turns compare equal when their sign and rate match,
// so a held input is sent once.
void SendTurnIfChanged(ChCliBase* obj, float angle, float rate) {
  if (Moving(obj->agentId)) return;
  if (angle == obj->lastTurnAngle && rate == obj->lastTurnRate) return;
  CharSendTurn(angle, rate);
  obj->lastTurnAngle = angle;
  obj->lastTurnRate = rate;
}

// Turns the own character one time towards facingTarget and reports it. It does not arm the timer
// again after a turn; the next facing target or a cleared block does that.
void TurnUpdate(ChCliBase* obj) {
  EDASSERTMSG(IsOwn(obj), "ChCliBase: turn update of another than the own character");
  if (obj->viewFlags & CH_CLI_VIEW_NO_TURN) return;
  if (!(obj->viewFlags & CH_CLI_VIEW_CAMERA)) return;
  if (obj->facingTarget[0] == 0 && obj->facingTarget[1] == 0) return;
  // Under turn input or movement this tries again after CH_CLI_TURN_MS. For a character that
  // cannot act or is halted, CharArmTurnTimer refuses, so the retries end until CharSetStateFlags
  // or value code 8 arms the timer again.
  if ((obj->stateFlags & CH_CLI_STATE_CANNOT_ACT) || (obj->viewFlags & CH_CLI_VIEW_HALTED) || obj->turnInput != 0 ||
      Moving(obj->agentId)) {
    CharArmTurnTimer(obj);
    return;
  }
  const float target = std::atan2(obj->facingTarget[1], obj->facingTarget[0]);
  // The difference is wrapped to the shorter way round: a target of 3.0 and a facing of -3.0 give
  // 6.0, which becomes about -0.28.
  float delta = target - FacingAngle(obj->agentId);
  while (delta > kPi) delta -= 2 * kPi;
  while (delta < -kPi) delta += 2 * kPi;
  // From 60 degrees (1.047 rad) up the rate is 1. Below that it shrinks with the angle: 30 degrees
  // give a share of 0.25 and a rate of 0.5, so these turns take about half a second each. Under 6
  // degrees the rate falls below 0.1 and no turn is made.
  const float c = std::fabs(delta) * kTurnShare;
  const float rate = c >= 0.5f ? 1.0f : 2 * c;
  if (rate < 0.1f) return;
  AgRotateAgent(obj->agentId, target, rate * CH_CLI_TURN_SPEED, 0);
  CharSendTurn(target, rate);
  // Remembered here too, because SendTurnIfChanged compares the next turn from input with the last
  // one sent.
  obj->lastTurnAngle = target;
  obj->lastTurnRate = rate;
}

// During a walk to a point the facing target follows the velocity. Each update that finds movement
// renews facingTime, so the updates repeat every CH_CLI_FACING_MS and run out
// CH_CLI_FACING_FOLLOW_MS after the last movement or touch.
void FacingUpdate(ChCliBase* obj) {
  EDASSERTMSG(IsOwn(obj), "ChCliBase: facing update of another than the own character");
  const uint32_t now = Now();
  if (!(obj->stateFlags & CH_CLI_STATE_CANNOT_ACT) && obj->pointWalk == 1) {
    float vx = 0, vy = 0;
    AgGetVelocity(&vx, &vy, obj->agentId);
    const float len = std::sqrt(vx * vx + vy * vy);
    // A standing agent has no direction; it keeps its old target, and the division by zero is
    // avoided.
    if (len > 0) {
      CharSetFacingTarget(obj, vx / len, vy / len);
      obj->facingTime = now;
    }
  }
  // Arming works here because OnDue cleared the timer flag before the call.
  if (ExeTimeDiff(now, obj->facingTime) < int32_t(CH_CLI_FACING_FOLLOW_MS)) CharArmFacingTimer(obj);
}

// ---- Way points

void ResetWaypoints(ChCliBase* obj) {
  // With the first way point unset, CharOnArrived starts no further leg, whatever number an
  // arrival carries.
  for (AgPos& p : obj->waypoints) p = AgPosUnset();
  obj->moveSeq = 0;
}

// The index of the first way point more than 1 unit (by path distance) from
// `start` or on another plane; `count` when there is none.
uint32_t FirstAway(const AgPos& start, const AgPos* points, uint32_t count) {
  const WorldSvc& svc = WorldSvcGet();
  uint32_t i = 0;
  for (; i < count; ++i) {
    if (points[i].plane != start.plane) break;
    const float d = svc.MapPathDistance ? svc.MapPathDistance(start, points[i], 1.0f)
                                        : std::hypot(points[i].x - start.x, points[i].y - start.y);
    if (d > 1.0f) break;
  }
  return i;
}

// Places beyond `count` are unset, so no point of an earlier walk remains and the first unset
// place marks the end. A count of 0 is valid and means a walk of a single leg.
void StoreRest(ChCliBase* obj, const AgPos* points, uint32_t count) {
  EDASSERTMSG(count <= CH_CLI_WAYPOINTS, "ChCliBase: more than 8 way points to store");
  for (uint32_t i = 0; i < CH_CLI_WAYPOINTS; ++i) obj->waypoints[i] = i < count ? points[i] : AgPosUnset();
}

// The dot product of the unit vector from `from` to `to` with `dir`, kept
// between a third and 1; 1 when the points coincide.
float Alignment(const AgPos& from, const AgPos& to, const float dir[2], float bias) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len == 0) return 1.0f;
  // From (0, 0) to (3, 4) with direction (1, 0) and no bias this is 3 / 5 = 0.6. A point at a
  // right angle or behind is raised to 0.33, so the walk slows but never stands still.
  const float a = (dx * dir[0] + dy * dir[1]) / len + bias;
  return std::clamp(a, 0.33f, 1.0f);
}

// Reads the owner without a test, so the object must be linked; both walks assert that it is the
// own one.
void WalkEnd(ChCliBase* obj) { obj->owner->lastSentPosition = AgPosUnset(); }

// ---- Notices

void CharOnCreated(ChCliBase* obj) {
  // The target starts as the present facing, so a turn update before any new target finds no angle
  // to turn.
  AgGetFacing(obj->facingTarget, obj->agentId);
  ChCliContext* c = obj->owner;
  const uint32_t kind = ChCliIdKind(obj->baseId);
  // The mission client's number stands in until this client has its own. If both are 0 the own
  // character is not known yet, and CharOnServerEvent can name it later.
  const uint32_t ownNumber = c ? (c->ownPlayerNumber ? c->ownPlayerNumber : MsCliGetPlayerNumber()) : 0;
  if (c && ownNumber && obj->baseId == CH_CLI_ID_PLAYER + ownNumber) {
    // The stance may come from the agent or the character messages in any order.
    if (AgGetStanceCode(obj->agentId) != c->ownStance)
      LogMsg(2, "CharOnCreated (agent %u): stance 0x%08x differs from the own stance 0x%08x", obj->agentId,
             AgGetStanceCode(obj->agentId), c->ownStance);
    // A differing stance is only logged; the object becomes the own one all the same.
    c->ownObject = obj;
    obj->viewFlags |= CH_CLI_VIEW_OWN;
  }
  if (kind == CH_CLI_KIND_PLAYER) {
    AvCreateCharViewFrom(obj->agentId, obj->baseId, obj->baseId - CH_CLI_ID_PLAYER);
    return;
  }
  if (kind != CH_CLI_KIND_NPC) {
    LogMsg(2, "CharOnCreated (agent %u, id 0x%08x): not a character id; no view", obj->agentId, obj->baseId);
    return;
  }
  AvCreateCharView(obj->agentId, obj->baseId);
  const uint32_t index = obj->baseId - CH_CLI_ID_NPC;
  // The view exists by now, so an NPC without a record is still shown but gets none of the flags
  // below.
  if (!c || index >= c->npcRecords.Count()) {
    LogMsg(2, "CharOnCreated (agent %u, NPC %u): no such NPC record", obj->agentId, index);
    return;
  }
  const uint32_t f = c->npcRecords[index].data[CH_CLI_DATA_FLAGS];
  if (f & (1u << 4)) obj->viewFlags |= CH_CLI_VIEW_NPC_BIT4;
  if (f & (1u << 5)) obj->viewFlags |= CH_CLI_VIEW_NPC_BIT5;
  if (f & (1u << 12)) obj->viewFlags |= CH_CLI_VIEW_NO_TURN;
  if (MsCliGetInstanceType() == 1 && ChCliIsNpcPartyMember(obj->agentId)) obj->viewFlags |= CH_CLI_VIEW_NPC_PARTY;
}

// Frees the object, so nothing may use it after this call. Without an owner, after
// ChCliBaseDetachAll, the client's part is skipped and the view and the object still go.
void CharOnRemoved(ChCliBase* obj) {
  ChCliContext* c = obj->owner;
  const uint32_t agent = obj->agentId;
  const bool player = ChCliIdKind(obj->baseId) == CH_CLI_KIND_PLAYER;
  if (c) {
    if (c->ownObject == obj) {
      c->lastSentPosition = AgPosUnset();
      c->ownObject = nullptr;
    }
    // Players keep their slot. So do NPC party members, and NPCs with record bit 4 while the
    // instance type is 0; other NPCs have theirs reset to an empty one.
    if (agent < c->slots.Count() && !player &&
        (!(obj->viewFlags & CH_CLI_VIEW_NPC_BIT4) || MsCliGetInstanceType() != 0) && !ChCliIsNpcPartyMember(agent)) {
      ChCliAgentSlot& slot = c->slots[agent];
      slot.name.Clear();
      slot = ChCliAgentSlot();
    }
    if (player && AgGetStanceCode(agent) != c->ownStance) AvCharNotice62(agent);
  }
  AvDestroyAgentView(agent);
  // Must come before the delete, or the neighbours and the list head would still point to the
  // freed object.
  Unlink(obj);
  delete obj;
}

// `value` is a bit mask: bit 1 resets per-map data, bit 0 names the own character. With 3 both
// happen, and the events go out only after the new state is stored, so their receivers can read
// it.
void CharOnServerEvent(ChCliBase* obj, uint32_t value) {
  ChCliContext* c = obj->owner;
  if (c && (value & 2)) {
    c->missions.FreeStorage();
    c->lastSentPosition = AgPosUnset();
    TextSetPlayerSex(CharDataGetField(6, ChCliGetAgentBaseRecord(obj->agentId)->data[CH_CLI_DATA_APPEARANCE]));
  }
  bool ownKnown = false;
  if (c && (value & 1)) {
    obj->viewFlags |= CH_CLI_VIEW_OWN;
    if (ChCliIdKind(obj->baseId) != CH_CLI_KIND_PLAYER) {
      LogMsg(2, "CharOnServerEvent (agent %u, id 0x%08x): the own character must be a player", obj->agentId,
             obj->baseId);
    } else {
      if (AgGetStanceCode(obj->agentId) != c->ownStance)
        LogMsg(2, "CharOnServerEvent (agent %u): stance 0x%08x differs from the own stance 0x%08x", obj->agentId,
               AgGetStanceCode(obj->agentId), c->ownStance);
      c->ownPlayerNumber = obj->baseId - CH_CLI_ID_PLAYER;
      c->ownObject = obj;
      ownKnown = true;
    }
  }
  if (c && (value & 2)) GameEvtSend<GameEvtCharAgentInit>();
  if (ownKnown) GameEvtSend<GameEvtCharOwnKnown>(c->ownPlayerNumber);
  AvSetFocusAgent(obj->agentId);
}

void CharOnArrived(ChCliBase* obj, uint32_t value) {
  // The walk ends here when the arrival does not carry the latest move number or no stored point
  // is left. The turn timer is armed because TurnUpdate makes no turn during movement.
  if (value != obj->moveSeq || !AgPosIsSet(obj->waypoints[0])) {
    ResetWaypoints(obj);
    CharArmTurnTimer(obj);
    return;
  }
  const AgPos next = obj->waypoints[0];
  float speed = obj->speedFactor;
  // A walk to a point leaves walkDirection at (0, 0), so its legs run at the plain speed factor. A
  // directional walk is slowed again for each leg by how far the leg strays from its direction.
  if (obj->walkDirection[0] != 0 || obj->walkDirection[1] != 0) {
    AgPos here;
    AgGetAgentPosition4(&here, obj->agentId);
    speed *= Alignment(here, next, obj->walkDirection, 0.0f);
  }
  // Raised before the move, so that the arrival of this leg can be told from that of an earlier
  // one.
  ++obj->moveSeq;
  AgMoveAgent(obj->agentId, next.x, next.y, speed, obj->pointWalk, obj->moveSeq);
  // The stored points move down one place, which keeps the next point at index 0 and an unset one
  // at the end.
  for (uint32_t i = 0; i + 1 < CH_CLI_WAYPOINTS; ++i) obj->waypoints[i] = obj->waypoints[i + 1];
  obj->waypoints[CH_CLI_WAYPOINTS - 1] = AgPosUnset();
}

void OnNotice(const AgNotice* notice) {
  auto* obj = static_cast<ChCliBase*>(notice->record);
  EDASSERTMSG(obj, "ChCliBase: notice without its object");
  if (notice->kind != AG_NOTICE_CREATED)
    EDASSERTMSG(notice->agentId == obj->agentId, "ChCliBase: notice about another agent");
  switch (notice->kind) {
    case AG_NOTICE_CREATED:
      CharOnCreated(obj);
      break;
    case AG_NOTICE_REMOVED:
      // The object is gone after this call, so nothing below the switch may touch it.
      CharOnRemoved(obj);
      break;
    case AG_NOTICE_SERVER_EVENT:
      CharOnServerEvent(obj, notice->value);
      break;
    case AG_NOTICE_STANCE:
      AvSetAgentRelation(obj->agentId, ChCliGetAgentRelation(obj->agentId));
      break;
    case AG_NOTICE_STOPPED:
      ResetWaypoints(obj);
      CharArmTurnTimer(obj);
      break;
    case AG_NOTICE_ARRIVED:
      CharOnArrived(obj, notice->value);
      break;
    default:
      break;
  }
}

AgKindAgent Construct(uint32_t agentId, uint32_t characterId, uint32_t) {
  auto* obj = new ChCliBase;
  obj->agentId = agentId;
  obj->baseId = characterId;
  // Without a client in the slot the object is freed with its agent alone.
  if (ChCliContext* c = ChCliGetContext()) {
    // Flags the server reported before the agent came.
    if (const AgentPools* pools = AgentPoolsGet(&c->observed, agentId)) obj->stateFlags = pools->poolFlags;
    Link(obj, c);
  }
  // The object goes back as the agent's record: OnNotice receives it with each notice, and
  // CharOnRemoved deletes it.
  return AgKindAgent{OnNotice, obj};
}

}  // namespace

// Without this the timer queue would keep a pointer to a freed object.
ChCliBase::~ChCliBase() { AgTimerRemove(this); }

void ChCliBase::OnDue() {
  // The turn and facing updates are the own character's: an object that
  // stopped being it while they were armed (the map was left, or another
  // object became the own one) drops them instead of failing on the server's
  // order of events.
  if (!IsOwn(this)) {
    timerFlags &= ~(CH_CLI_TIMER_TURN | CH_CLI_TIMER_FACING);
    Reschedule(this);
    return;
  }
  const uint32_t now = Now();
  // A deadline still ahead (the server's clock was set back) stays armed.
  if ((timerFlags & CH_CLI_TIMER_TURN) && ExeTimeDiff(now, turnDue) >= 0) {
    // Cleared before the update, which may arm the timer again. With the flag still set
    // CharArmTurnTimer would return at once, and clearing it afterwards would lose a new deadline.
    timerFlags &= ~CH_CLI_TIMER_TURN;
    TurnUpdate(this);
  }
  if ((timerFlags & CH_CLI_TIMER_FACING) && ExeTimeDiff(now, facingDue) >= 0) {
    timerFlags &= ~CH_CLI_TIMER_FACING;
    FacingUpdate(this);
  }
  // Hands on what is armed now, both deadlines still ahead and those the updates have just set.
  Reschedule(this);
}

void ChCliBaseRegisterKind() { AgRegisterKind(kCharacterKind, Construct); }

void ChCliBaseDetachAll(ChCliContext* c) {
  while (ChCliBase* obj = c->charObjects) Unlink(obj);
}

ChCliBase* ChCliBaseOf(uint32_t agent) {
  uint32_t kind = 0;
  void* record = nullptr;
  if (!AgGetAgentKindData(agent, &kind, &record) || kind != kCharacterKind) return nullptr;
  return static_cast<ChCliBase*>(record);
}

// ---- Operations

int CharWalkDirection(ChCliBase* obj, const AgPos& start, const float facing[2], const float walk[2], uint32_t mode) {
  EDASSERTMSG(IsOwn(obj), "CharWalkDirection: not the own character");
  EDASSERTMSG(mode >= 1 && mode <= 8, "CharWalkDirection: mode outside 1-8");
  // Answers 1 although no walk starts: 0 would tell the caller to stop the character, and its
  // tracking has already been ended here.
  if ((obj->stateFlags & (CH_CLI_STATE_HALTED | CH_CLI_STATE_CANNOT_ACT)) || (obj->viewFlags & CH_CLI_VIEW_HALTED)) {
    AgUntrackAgent(obj->agentId);
    WalkEnd(obj);
    return 1;
  }
  const WorldSvc& svc = WorldSvcGet();
  AgPos points[kWalkPoints];
  // The count is held to the size of `points`. Without the service it is 0, which leads to the
  // answer 0 below.
  const uint32_t n = svc.MapWalkDirection ? std::min(svc.MapWalkDirection(start, walk, kWalkPoints, points), kWalkPoints) : 0;
  const uint32_t first = FirstAway(start, points, n);
  if (first == n) return 0;
  // The comparison is with the facing last handed on, so small changes add up until they count.
  // For unit vectors the limit is a distance of about 0.017, or one degree.
  const float dx = facing[0] - obj->walkDirection[0], dy = facing[1] - obj->walkDirection[1];
  if (dx * dx + dy * dy >= kFacingChange || mode != obj->walkMode) {
    obj->walkDirection[0] = facing[0];
    obj->walkDirection[1] = facing[1];
    obj->walkMode = mode;
    AgSetFacing(obj->agentId, facing[0], facing[1], mode);
  }
  // Modes 1 to 3 go at full speed, 4 to 6 at 0.66, 7 and 8 at 0.75.
  obj->speedFactor = mode <= 3 ? 1.0f : mode <= 6 ? 0.66f : 0.75f;
  // The bias keeps full speed for a point up to about 8 degrees off the direction. In mode 4 a
  // point 60 degrees off gives 0.66 * (0.5 + 0.01), about 0.34.
  const float speed = obj->speedFactor * Alignment(start, points[first], obj->walkDirection, 0.01f);
  // Keeps FacingUpdate from replacing the facing target with the direction of movement.
  obj->pointWalk = 0;
  ++obj->moveSeq;
  AgMoveAgent(obj->agentId, points[first].x, points[first].y, speed, 0, obj->moveSeq);
  // `first` is below n and n is at most 9, so the count lies between 0 and 8 and cannot wrap.
  StoreRest(obj, points + first + 1, n - first - 1);
  WalkEnd(obj);
  return 1;
}

int CharWalkToPoint(ChCliBase* obj, const AgPos& target) {
  EDASSERTMSG(IsOwn(obj), "CharWalkToPoint: not the own character");
  AgPos here;
  AgGetAgentPosition4(&here, obj->agentId);
  // At the very same position there is no direction, and the division by the length would fail.
  if (target.x != here.x || target.y != here.y) {
    const float dx = target.x - here.x, dy = target.y - here.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    CharSetFacingTarget(obj, dx / len, dy / len);
  }
  CharTouchFacing(obj);
  // The facing target is already stored, so the character can still turn to it once value code 8
  // lifts the halt and arms the turn timer.
  if ((obj->stateFlags & CH_CLI_STATE_HALTED) || (obj->viewFlags & CH_CLI_VIEW_HALTED)) {
    AgUntrackAgent(obj->agentId);
    WalkEnd(obj);
    return 1;
  }
  const WorldSvc& svc = WorldSvcGet();
  const float distance = svc.MapPathDistance ? svc.MapPathDistance(here, target, 1.0f)
                                             : std::hypot(target.x - here.x, target.y - here.y);
  // A target within 1 unit starts no move and still counts as success.
  if (distance > 1.0f) {
    AgPos points[kWalkPoints];
    const uint32_t n =
        svc.MapWalkToPoint ? std::min(svc.MapWalkToPoint(here, target, kPointSearchLimit, kWalkPoints, points), kWalkPoints)
                           : 0;
    const uint32_t first = FirstAway(here, points, n);
    if (first == n) return 0;
    // Makes CharOnArrived skip the alignment, and makes the next directional walk hand on its
    // facing, since a unit vector differs from (0, 0) by more than the limit.
    obj->walkDirection[0] = obj->walkDirection[1] = 0;
    obj->walkMode = 1;
    obj->pointWalk = 1;
    obj->speedFactor = 1.0f;
    ++obj->moveSeq;
    AgMoveAgent(obj->agentId, points[first].x, points[first].y, 1.0f, 1, obj->moveSeq);
    StoreRest(obj, points + first + 1, n - first - 1);
  }
  WalkEnd(obj);
  return 1;
}

void ChCliBaseStop(ChCliBase* obj) {
  AgUntrackAgent(obj->agentId);
  // Without this an arrival still under way could start the next leg after the stop.
  ResetWaypoints(obj);
  CharTouchFacing(obj);
  if (IsOwn(obj)) GameEvtSend<GameEvtCharOwnStopped>();
}

// The target is stored even when the timer cannot be armed, so a later arming turns towards the
// newest one.
void CharSetFacingTarget(ChCliBase* obj, float x, float y) {
  obj->facingTarget[0] = x;
  obj->facingTarget[1] = y;
  CharArmTurnTimer(obj);
}

// The sign of `input` gives the direction and its size the rate; 0 ends the turn. A refused input
// is stored as 0, so that a leftover value does not hold back TurnUpdate.
void CharSetTurnInput(ChCliBase* obj, float input) {
  if (!IsOwn(obj) || (obj->stateFlags & CH_CLI_STATE_CANNOT_ACT) || (obj->viewFlags & CH_CLI_VIEW_HALTED)) {
    obj->turnInput = 0;
    return;
  }
  if (obj->viewFlags & CH_CLI_VIEW_NO_TURN) return;
  obj->turnInput = input;
  if (input == 0) {
    AgStopRotation(obj->agentId, 0);
    // Reports the facing at which the rotation was stopped, which replaces the endless angle sent
    // before.
    SendTurnIfChanged(obj, FacingAngle(obj->agentId), 1.0f);
    return;
  }
  // An infinite angle is never reached, so the turn lasts until an input of 0. An input of -0.5
  // turns towards minus infinity at half of CH_CLI_TURN_SPEED.
  const float endless = input > 0 ? INFINITY : -INFINITY;
  const float rate = std::fabs(input);
  AgRotateAgent(obj->agentId, endless, rate * CH_CLI_TURN_SPEED, 0);
  SendTurnIfChanged(obj, endless, rate);
}

void CharSetCameraFacing(ChCliBase* obj, uint32_t flag) {
  if (!flag) {
    // An armed turn timer may stay: TurnUpdate tests this flag and does nothing without it.
    obj->viewFlags &= ~CH_CLI_VIEW_CAMERA;
    return;
  }
  obj->viewFlags |= CH_CLI_VIEW_CAMERA;
  if (!AvGetViewFlag(0)) CharArmTurnTimer(obj);
}

void CharSetStateFlags(ChCliBase* obj, uint32_t flags) {
  const uint32_t was = obj->stateFlags;
  if ((flags ^ was) & CH_CLI_STATE_CANNOT_ACT) {
    if (flags & CH_CLI_STATE_CANNOT_ACT) {
      AgStopAgent(obj->agentId, 0);
      CharSetTurnInput(obj, 0);  // while it still may act, so its turn ends
    } else {
      // Stored first: the timer is armed only for a character that can act.
      obj->stateFlags = flags;
      CharArmTurnTimer(obj);
    }
  }
  // Only the change into the halted state stops the agent; a repeated report of the flag does not.
  if ((flags & CH_CLI_STATE_HALTED) && !(was & CH_CLI_STATE_HALTED)) AgStopAgent(obj->agentId, 0);
  obj->stateFlags = flags;
}

void CharSetEquipment(ChCliBase* obj, uint32_t slot, uint32_t item) {
  EDASSERTMSG(slot < CH_CLI_EQUIPMENT_SLOTS, "CharSetEquipment: slot above 8");
  obj->equipment[slot] = item;
  if (slot != 0) return;
  // An item the server has not described has no type yet.
  const ItCliItemData* data = item && ItCliItemExists(item) ? ItCliGetItemData(item) : nullptr;
  // An empty slot 0 and an item without data both give CH_CLI_WEAPON_NONE; a type from an earlier
  // weapon does not remain.
  obj->weaponType = data ? data->type : CH_CLI_WEAPON_NONE;
}

void CharSetValueByCode(ChCliBase* obj, uint32_t code, uint32_t agent, uint32_t value) {
  switch (code) {
    case 4:
    case 50:
      if (agent != 0 && AgIsAgentPresent(agent)) {
        AgGetAgentPosition4(&obj->capturedPosition, agent);
        const uint32_t now = Now();
        // A time of 0 means that nothing was captured, so a clock reading of 0 is stored as 1.
        obj->capturedTime = now ? now : 1;
      }
      obj->codeValue = 0;
      break;
    case 60:
      obj->codeValue = 0;
      break;
    case 8:
      if (value) {
        obj->viewFlags |= CH_CLI_VIEW_HALTED;
        CharSetTurnInput(obj, 0);
      } else {
        // Cleared first, because CharArmTurnTimer refuses while the flag is set.
        obj->viewFlags &= ~CH_CLI_VIEW_HALTED;
        CharArmTurnTimer(obj);
      }
      break;
    case 13:
      obj->compositeMask = value;
      break;
    default:
      break;
  }
}

void CharSetValueByCode2(ChCliBase* obj, uint32_t code, uint32_t value) {
  // These codes set the value that codes 4, 50 and 60 of CharSetValueByCode put back to 0.
  if (code == 5 || code == 51 || code == 61) obj->codeValue = value;
}

void CharStopLocal(ChCliBase* obj) { AgStopAgent(obj->agentId, 0); }

int CharRecentCapture(const ChCliBase* obj) {
  // A capture at 1000 counts up to 3499 and no longer at 3500.
  return obj->capturedTime != 0 && ExeTimeDiff(Now(), obj->capturedTime) < int32_t(CH_CLI_RECENT_MS) ? 1 : 0;
}

// ---- Morale

ChCliMorale::~ChCliMorale() { ChCliMoraleClear(this); }

// An agent has at most one node: a second report overwrites the value in place.
void MoraleSet(ChCliMorale* table, uint32_t agent, uint32_t value) {
  ChCliMoraleNode* node = table->nodes.Find(agent, [agent](const ChCliMoraleNode& n) { return n.agentId == agent; });
  if (!node) {
    node = new ChCliMoraleNode{agent, 0, {}};
    table->nodes.Add(node, agent);
  }
  node->value = value;
}

uint32_t MoraleGet(const ChCliMorale* table, uint32_t agent) {
  const ChCliMoraleNode* node =
      table->nodes.Find(agent, [agent](const ChCliMoraleNode& n) { return n.agentId == agent; });
  return node ? node->value : 0;
}

void ChCliMoraleClear(ChCliMorale* table) {
  while (ChCliMoraleNode* node = table->nodes.First()) {
    // The link lies inside the node, so the node must leave the table before it is deleted.
    // Removing it also brings the next one to First, which ends the loop.
    table->nodes.Remove(node);
    delete node;
  }
}

void ChCliContext::ChCliMoraleMsg157(uint32_t agent, uint32_t value) {
  if (agent == 0 || agent >= AG_AGENT_ID_LIMIT) {
    LogMsg(2, "ChCliMoraleMsg157 (agent %u): agent id out of range", agent);
    return;
  }
  // Stored before the event goes out, so a receiver that calls ChCliMoraleQuery gets the new
  // value.
  MoraleSet(&morale, agent, value);
  GameEvtCharAgentValueRec rec{agent, value};
  GameEvtSend<GameEvtCharMorale>(&rec);
}

// The answer 0 can mean no client, no value for the agent, or a reported value of 0.
uint32_t ChCliMoraleQuery(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  return c ? MoraleGet(&c->morale, agent) : 0;
}
