// The agent messages: the server's reports on the agents of the current map,
// applied to the server world at once and to the client world as each
// message says, and the senders of the clock's stall and recovery.
//
// Every value is checked before a world is touched: a message that names a
// missing agent or carries a value the worlds cannot hold is dropped with
// one log line, and the connection stays up.
#include "AgProto.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Net/Msg/MsgApi.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <numbers>

namespace {

// Turns incoming agent messages into calls on the two records an agent has, one in the server
// world and one in the client world. A typical handler fetches the world, finds the agent through
// Agent, refuses bad values, changes the server record, then the client record where the message
// reaches it, and last delivers the queued notices. A tracked agent's client record is left out of
// facing and turn messages; moves and speed states go to the server record alone. A static object
// registers the handlers, and two small senders use the world's connection.
constexpr float kAgMsgPi = std::numbers::pi_v<float>;
constexpr uint32_t kLocalFlags = 0x3F0000;  // bits 16-21 stay the client's own
constexpr int32_t kLeadLost = -10000;
constexpr int32_t kLeadJump = 1000;

// Some message floats arrive as raw 32-bit words; memcpy reinterprets them without breaking the
// aliasing rules. Word is the inverse.
float Bits(uint32_t v) {
  float f;
  memcpy(&f, &v, 4);
  return f;
}
uint32_t Word(float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  return v;
}

// Null while no agent world is stored in the slot, so the handlers test it before anything else.
AgWorld* World() { return static_cast<AgWorld*>(PropGet(PROP_SLOT_AGENT_WORLD)); }

// Before a map sets the bounds no position is inside them.
bool Inside(const AgWorld* w, float x, float y) {
  // The edges count as inside. The finite tests keep NaN and infinity out of the worlds.
  return w->bounds[2] > w->bounds[0] && std::isfinite(x) && std::isfinite(y) && x >= w->bounds[0] &&
         x <= w->bounds[2] && y >= w->bounds[1] &&
         y <= w->bounds[3];
}
AgPos PosOf(const MsgPoint* p) { return {p->x, p->y, p->layer, 0}; }

// The agent of both worlds under `id`, or null with the log line.
AgentRec* Agent(AgWorld* w, const char* op, uint32_t id) {
  // Both records must exist, so a caller that gets a non-null result may use Client(w, id) without
  // a null test. The removed flag is read from the server record only.
  AgentRec* a = AgFind(w, AG_WORLD_SERVER, id);
  AgentRec* c = AgFind(w, AG_WORLD_CLIENT, id);
  if (a && c && !(a->flags & AG_FLAG_REMOVED)) return a;
  LOG_AT(2, "%s (agent %u): no such agent", op, id);
  return nullptr;
}
AgentRec* Client(AgWorld* w, uint32_t id) { return AgFind(w, AG_WORLD_CLIENT, id); }

// The values are part of the line, so two refusals in a row read apart.
template <class... A>
bool Refuse(const char* op, uint32_t id, const char* problem, A... values) {
  // Without values the problem text is logged as plain text; with values it is the format string,
  // so its specifiers must match them in number and type. Text beyond the buffer is cut off.
  if constexpr (sizeof...(A) == 0) {
    LOG_AT(2, "%s (agent %u): %s", op, id, problem);
  } else {
    char text[160];
    snprintf(text, sizeof text, problem, values...);
    LOG_AT(2, "%s (agent %u): %s", op, id, text);
  }
  // Always false, so a check can end in `|| Refuse(...)` and yield its result directly.
  return false;
}
bool RefuseAt(const char* op, uint32_t id, const char* what, const AgPos& p) {
  return Refuse(op, id, "%s (%g, %g) unset or outside the map", what, double(p.x), double(p.y));
}
// A plane the map's path data lacks stays with the agent, as the server
// placed it; the path queries take it as the ground (AgPathPos). Said once,
// where it arrives.
void NotePlanes(const char* op, uint32_t id, std::initializer_list<uint32_t> planes) {
  // The service may have no plane counter, in which case nothing is noted.
  const auto count = WorldSvcGet().MapPathPlaneCount;
  if (!count) return;
  const uint32_t n = count();
  for (uint32_t plane : planes) {
    // Valid planes run from 0 to n - 1. With n = 3 and planes 0, 3, 5 the line names 3 and the
    // loop ends there.
    if (plane < n) continue;
    LOG_AT(2, "%s (agent %u): plane %u beyond the map's %u path planes; paths take the ground", op, id, plane, n);
    return;
  }
}
bool PlacedOrRefuse(const AgentRec* a, const char* op) {
  return (a->flags & AG_FLAG_PLACED) || Refuse(op, a->id, "agent not placed");
}

class AgMsgClient final : public AgClient {
 public:
  void AgCliTimeStep(uint32_t step) override {
    AgWorld* w = World();
    if (!w) return;
    // The step is unsigned on the wire but read as signed: 0xFFFFFFFF is -1 and is refused, so the
    // server clock does not jump by a huge amount.
    if (int32_t(step) < 0) return void(LOG_AT(2, "AgCliTimeStep (step %d): negative step", int32_t(step)));
    AgTimer& server = w->worlds[AG_WORLD_SERVER].timer;
    AgTimer& client = w->worlds[AG_WORLD_CLIENT].timer;
    AgTimerAdvance(&server, int32_t(step));
    w->lag = 0;
    // Signed distance from the client clock to the server clock. The unsigned subtraction stays
    // right across a wrap: server 100 and client 0xFFFFFF00 give 356.
    w->lead = int32_t(server.clock - client.clock);
    // Far behind: the client world runs every event it holds at once and
    // the next step aligns it again.
    if (w->lead < kLeadLost) {
      AgTimerAdvance(&client, INT32_MAX);
      w->lead = 0;
    }
    // With the server at 5000 and the client at 3500 the lead is 1500, so the client advances by
    // 1500 at once and the lead is 0. A lead of exactly 1000 is left standing.
    if (w->lead > kLeadJump) {
      AgTimerAdvance(&client, w->lead);
      w->lead = 0;
    }
    // Comes after both clocks have moved, so callbacks see the two worlds at their new times.
    AgNotifyDeliver(w);
  }

  void AgCliTimeSet(uint32_t time) override {
    AgWorld* w = World();
    if (!w) return;
    // A notice queued by a callback of the last delivery's second round may
    // still wait: it belongs to the old time.
    AgNotifyDeliver(w);
    // Distances measured against the old time mean nothing after the set.
    w->lead = 0;
    w->lag = 0;
    AgWorldSetTime(w, time);
  }

  void AgCliEnter(uint32_t id, uint32_t kindValue, uint32_t kind, uint32_t flags, const MsgPoint* position,
                  const float* facing, uint32_t facingMode, float speed, float speedFactor, uint32_t radius,
                  uint32_t stance, uint32_t innerRadius, uint32_t arrival, uint32_t turnEnd, uint32_t stateTime,
                  uint32_t detours, const float* velocity, const MsgPoint* destination, uint32_t destinationAgent,
                  const MsgPoint* moveTarget) override {
    AgWorld* w = World();
    if (!w) return;
    const char* op = "AgCliEnter";
    // The description is filled in full first and checked afterwards; neither world changes until
    // the last check has passed.
    AgAgentDesc d{};
    d.id = id;
    d.kindValue = kindValue;
    d.kind = kind;
    d.flags = flags;
    d.facingMode = facingMode;
    d.speed = speed;
    d.speedFactor = speedFactor;
    d.radius = Bits(radius);
    d.stanceCode = stance;
    d.innerRadius = Bits(innerRadius);
    d.stateTime = stateTime;
    d.facing[0] = facing[0];
    d.facing[1] = facing[1];
    d.position = PosOf(position);
    d.arrivalTime = arrival;
    d.detourCount = detours;
    d.velocity[0] = velocity[0];
    d.velocity[1] = velocity[1];
    // An arrival time of 0 means the agent is not moving. Its target and destination are then
    // unset, and the bounds checks below skip them.
    d.moveTarget = arrival ? PosOf(moveTarget) : AgPosUnset();
    d.destination = arrival ? PosOf(destination) : AgPosUnset();
    d.destinationAgent = destinationAgent;
    d.turnEndTime = turnEnd;
    if (id == 0 || id >= AG_AGENT_ID_LIMIT) return void(Refuse(op, id, "agent id out of range"));
    // An id found in just one world is refused too, since creation fills both.
    if (AgFind(w, AG_WORLD_SERVER, id) || AgFind(w, AG_WORLD_CLIENT, id))
      return void(Refuse(op, id, "agent id taken"));
    // The range is tested first because kind indexes the table.
    if (kind < 1 || kind > AG_KIND_MAX || !w->kinds[kind].ctor)
      return void(Refuse(op, id, "kind %u not registered", kind));
    if (!Inside(w, d.position.x, d.position.y)) return void(RefuseAt(op, id, "position", d.position));
    if (arrival && !Inside(w, d.moveTarget.x, d.moveTarget.y))
      return void(RefuseAt(op, id, "move target", d.moveTarget));
    if (arrival && !Inside(w, d.destination.x, d.destination.y))
      return void(RefuseAt(op, id, "destination", d.destination));
    if (!std::isfinite(d.facing[0]) || !std::isfinite(d.facing[1]) || !std::isfinite(d.velocity[0]) ||
        !std::isfinite(d.velocity[1]))
      return void(Refuse(op, id, "facing or velocity not finite"));
    // Written as a negated comparison so that NaN, which fails every ordering, is refused as well.
    if (!(speed >= 0) || !std::isfinite(speed)) return void(Refuse(op, id, "speed %g negative or not finite", speed));
    if (!(speedFactor >= 0.01f && speedFactor <= 1.0f))
      return void(Refuse(op, id, "speed factor %g outside 0.01-1", speedFactor));
    if (facingMode > 15) return void(Refuse(op, id, "facing mode %u above 15", facingMode));
    if (!std::isfinite(d.radius) || !std::isfinite(d.innerRadius) || !(d.innerRadius <= d.radius))
      return void(Refuse(op, id, "inner radius %g above the radius %g", d.innerRadius, d.radius));

    NotePlanes(op, id, {d.position.plane, d.moveTarget.plane, d.destination.plane});
    // The server record must be made first: the event times in d are rewritten below for the
    // client.
    AgAgentCreate(w, AG_WORLD_SERVER, d);
    // The client world runs behind: its event times move by the distance,
    // and a time the shift makes 0 (none) stays set as 1.
    const uint32_t shift = w->worlds[AG_WORLD_CLIENT].timer.clock - w->worlds[AG_WORLD_SERVER].timer.clock;
    // With the server clock at 4000, the client at 3500 and arrival at 5000, the shift is -500
    // modulo 2^32. The client's arrival becomes 4500, still 1000 ahead of its own clock.
    if (d.arrivalTime) d.arrivalTime = AgNonZero(d.arrivalTime + shift);
    if (d.turnEndTime) d.turnEndTime = AgNonZero(d.turnEndTime + shift);
    AgAgentCreate(w, AG_WORLD_CLIENT, d);
    AgNotifyDeliver(w);
  }

  void AgCliLeave(uint32_t id) override {
    AgWorld* w = World();
    if (!w || !Agent(w, "AgCliLeave", id)) return;
    AgRemoveAgent(id);
    AgNotifyDeliver(w);
  }

  void AgCliServerEvent(uint32_t id, uint32_t value) override {
    AgWorld* w = World();
    if (!w) return;
    // Id 0 stands for no single agent: it clears the world and returns without a delivery.
    if (id == 0) return AgWorldClear(0);
    // Looked up directly and not through Agent, which would log a line for a case that is expected
    // here.
    AgentRec* a = AgFind(w, AG_WORLD_SERVER, id);
    if (!a || (a->flags & AG_FLAG_REMOVED)) return;  // an event of an agent already gone
    AgNotifyQueue(w, AG_NOTICE_SERVER_EVENT, a, a, value);
    AgNotifyDeliver(w);
  }

  void AgCliPositionCheck(uint32_t id, uint32_t check) override {
    AgWorld* w = World();
    if (!w) return;
    const AgentRec* a = Agent(w, "AgCliPositionCheck", id);
    if (!a) return;
    // Compares exact bits, so 0 and -0 differ. Equal words cancel: x = y = 1 on plane 2 with zero
    // velocity gives 2. A mismatch is only logged, and nothing is corrected.
    const uint32_t mine = Word(a->position.x) ^ Word(a->position.y) ^ a->position.plane ^ Word(a->velocity[0]) ^
                          Word(a->velocity[1]);
    if (mine != check && !w->pathingOutOfSync) LOG_AT(2, "Agent %u position out of sync with server", id);
  }

  void AgCliSetKindValue(uint32_t id, uint32_t value) override {
    AgWorld* w = World();
    if (!w) return;
    AgentRec* a = Agent(w, "AgCliSetKindValue", id);
    if (!a) return;
    a->kindValue = Client(w, id)->kindValue = value;
    AgNotifyDeliver(w);
  }

  void AgCliSetFacing(uint32_t id, const float* dir, uint32_t mode) override {
    AgWorld* w = World();
    if (!w) return;
    AgentRec* a = Agent(w, "AgCliSetFacing", id);
    if (!a) return;
    if (mode > 15) return void(Refuse("AgCliSetFacing", id, "facing mode %u above 15", mode));
    if (!std::isfinite(dir[0]) || !std::isfinite(dir[1]))
      return void(Refuse("AgCliSetFacing", id, "direction not finite"));
    AgAgentSetFacing(a, dir[0], dir[1], mode);
    // A tracked agent's client record keeps its own facing; the server record has already taken
    // the new one.
    if (!AgTrackIsTracked(w, id)) AgAgentSetFacing(Client(w, id), dir[0], dir[1], mode);
    AgNotifyDeliver(w);
  }

  void AgCliSetFlags(uint32_t id, uint32_t flags) override {
    AgWorld* w = World();
    if (!w) return;
    AgentRec* s = Agent(w, "AgCliSetFlags", id);
    // Both records are tested before either is changed, so a refusal cannot leave them with
    // different flags.
    if (!s || !PlacedOrRefuse(s, "AgCliSetFlags") || !PlacedOrRefuse(Client(w, id), "AgCliSetFlags")) return;
    for (AgentRec* a : {s, Client(w, id)}) {
      const uint32_t was = a->flags;
      // Server bits come from the message and local bits from the record itself, so the two
      // records may still differ. Of old flags 0x110001 only 0x110000 is carried over.
      a->flags = (flags & AG_FLAG_SERVER_MASK) | (was & kLocalFlags);
      // The exclusive or is nonzero only when the obstacle bit changed; other flag changes need no
      // new registration.
      if (!((was ^ a->flags) & AG_FLAG_NO_OBSTACLE)) continue;
      // The registration follows the flag where the agent is; a moving one
      // keeps its move.
      if (AgIsMoving(a)) {
        AgAgentRegisterCells(w, a);
        AgAgentSchedule(w, a);
      } else {
        // Putting the agent where it already stands registers and schedules it again, and also
        // clears its blocked and avoid times.
        AgAgentPut(w, a, a->position);
      }
    }
    AgNotifyDeliver(w);
  }

  void AgCliSetSpeed(uint32_t id, float speed) override {
    AgWorld* w = World();
    if (!w) return;
    AgentRec* a = Agent(w, "AgCliSetSpeed", id);
    if (!a) return;
    // Zero is a valid speed; negative values, NaN and infinity are not.
    if (!(speed >= 0) || !std::isfinite(speed))
      return void(Refuse("AgCliSetSpeed", id, "speed %g negative or not finite", speed));
    AgAgentSetSpeed(w, a, speed);
    AgAgentSetSpeed(w, Client(w, id), speed);
    AgNotifyDeliver(w);
  }

  void AgCliStop(uint32_t id) override {
    AgWorld* w = World();
    if (!w) return;
    AgentRec* a = Agent(w, "AgCliStop", id);
    if (!a) return;
    AgAgentStop(w, a);
    // The client record is stopped whether tracked or not, and this is the call that queues the
    // stop notice.
    AgAgentStop(w, Client(w, id));
    AgNotifyDeliver(w);
  }

  void AgCliMove(uint32_t id, const MsgPoint* target, uint32_t startPlane, uint32_t destinationAgent) override {
    AgWorld* w = World();
    if (!w) return;
    AgentRec* a = Agent(w, "AgCliMove", id);
    // AgAgentMove asserts a placed agent, so an unplaced one has to be refused here.
    if (!a || !PlacedOrRefuse(a, "AgCliMove")) return;
    if (!Inside(w, target->x, target->y)) return void(RefuseAt("AgCliMove", id, "target", PosOf(target)));
    NotePlanes("AgCliMove", id, {startPlane, target->layer});
    // Set before the move so that it starts from the plane the server names.
    a->position.plane = startPlane;
    AgAgentMove(w, a, PosOf(target), destinationAgent);
    AgNotifyDeliver(w);
  }

  void AgCliSetSpeedState(uint32_t id, float factor, uint32_t mode) override {
    AgWorld* w = World();
    if (!w) return;
    AgentRec* a = Agent(w, "AgCliSetSpeedState", id);
    if (!a || !PlacedOrRefuse(a, "AgCliSetSpeedState")) return;
    // The same limits AgAgentSetSpeedState asserts; checked here, a bad message costs a log line
    // and not an assertion.
    if (!(factor >= 0.01f && factor <= 1.0f))
      return void(Refuse("AgCliSetSpeedState", id, "speed factor %g outside 0.01-1", factor));
    if (mode > 15) return void(Refuse("AgCliSetSpeedState", id, "facing mode %u above 15", mode));
    AgAgentSetSpeedState(w, a, factor, mode);
    AgNotifyDeliver(w);
  }

  void AgCliPut(uint32_t id, const MsgPoint* at) override {
    AgWorld* w = World();
    if (!w) return;
    AgentRec* a = Agent(w, "AgCliPut", id);
    if (!a) return;
    if (!Inside(w, at->x, at->y)) return void(RefuseAt("AgCliPut", id, "position", PosOf(at)));
    NotePlanes("AgCliPut", id, {at->layer});
    // A put overrides tracking: it is ended first, and then both records are placed at the same
    // point.
    AgTrackEnd(w, id);
    AgAgentPut(w, a, PosOf(at));
    AgAgentPut(w, Client(w, id), PosOf(at));
    AgNotifyDeliver(w);
  }

  void AgCliStopTurn(uint32_t id) override {
    AgWorld* w = World();
    if (!w) return;
    AgentRec* a = Agent(w, "AgCliStopTurn", id);
    if (!a) return;
    AgAgentStopTurn(w, a);
    // Without tracking, this second call queues the turn-stopped notice, as AgAgentStopTurn does
    // so only for a client record.
    if (!AgTrackIsTracked(w, id)) AgAgentStopTurn(w, Client(w, id));
    AgNotifyDeliver(w);
  }

  void AgCliTurn(uint32_t id, uint32_t angleBits, uint32_t rateBits) override {
    AgWorld* w = World();
    if (!w) return;
    const char* op = "AgCliTurn";
    AgentRec* a = Agent(w, op, id);
    if (!a || !PlacedOrRefuse(a, op)) return;
    const float angle = Bits(angleBits), rate = Bits(rateBits);
    if (!(rate > 0) || !std::isfinite(rate)) return void(Refuse(op, id, "turn rate %g not positive and finite", rate));
    // An infinite angle passes on purpose of the test, while NaN is refused. A finite one must lie
    // within a half turn either way: 3.1 is accepted, 3.2 is not.
    if (std::isnan(angle) || (std::isfinite(angle) && (angle < -kAgMsgPi || angle > kAgMsgPi)))
      return void(Refuse(op, id, "angle %g outside -pi to pi", angle));
    AgAgentTurn(w, a, angle, rate);
    AgentRec* c = Client(w, id);
    // The client record's placement is tested separately because AgAgentTurn asserts it. If it is
    // unplaced, the server record alone turns.
    if (!AgTrackIsTracked(w, id) && (c->flags & AG_FLAG_PLACED)) AgAgentTurn(w, c, angle, rate);
    AgNotifyDeliver(w);
  }

  void AgCliSetStance(uint32_t id, uint32_t code) override {
    AgWorld* w = World();
    if (!w) return;
    AgentRec* a = Agent(w, "AgCliSetStance", id);
    if (!a) return;
    AgentRec* c = Client(w, id);
    a->stanceCode = c->stanceCode = code;
    // The notice names the client record and is queued once both records hold the new code.
    AgNotifyQueue(w, AG_NOTICE_STANCE, c, nullptr, code);
    AgNotifyDeliver(w);
  }
};

AgMsgClient s_client;

// Its constructor runs during static initialization and hands over the address of s_client, which
// is defined above it and lives as long as the program.
struct AgClientInit {
  AgClientInit() { AgClientSet(&s_client); }
} s_init;

// Sends a message that is nothing but its id. Returns 0 when there is no world or connection; 1
// means it was handed to the connection, not that it arrived.
int SendBare(uint32_t id) {
  AgWorld* w = World();
  if (!w || !w->connection) return 0;
  MsgConnSendPacked(w->connection, sizeof id, &id);
  return 1;
}

}  // namespace

int AgSendStalled() { return SendBare(12); }
int AgSendRecovered() { return SendBare(13); }
