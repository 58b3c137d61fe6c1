#pragma once
// The agent world: everything that stands or moves on the current map, held
// twice under the same ids. World 0 (the server world) is the server's state
// as reported and runs on the server's clock; world 1 (the client world) is
// what the player sees and runs on the frame clock, a little behind. The
// world knows an agent only by its kind (1-8); the module owning a kind
// registers a per-agent constructor and learns of its agents' events through
// notices, delivered in batches so that it never sees an agent mid-change.
//
// Everything runs on the interactive context; every entry point takes the
// world from property slot 2 of the calling thread's context. Broken
// preconditions of the program's own callers are fatal assertions; the
// message handlers check server values before they reach these entries.
#include "Base/rtl/BaseTypesApi.h"
#include "Net/Connection/GcGameApi.h"    // AgSetConnection
#include "Net/Proto/AgTimerLinkApi.h"    // AgGetServerTime, AgScheduleServer

#include <cmath>
#include <cstdint>

constexpr uint32_t AG_WORLD_SERVER = 0;
constexpr uint32_t AG_WORLD_CLIENT = 1;
constexpr uint32_t AG_KIND_MAX = 8;
constexpr float AG_KIND_SPACING = 56.0f;
constexpr float AG_MAP_MARGIN = 1024.0f;  // the map rectangle is widened by this on every side
constexpr float AG_CELL_SIZE = 2048.0f;
// What queueing a notice about an agent whose removal is queued answers.
constexpr uint32_t AG_NOTICE_DROPPED = 0x10000;

enum AgNoticeKind : uint32_t {
  AG_NOTICE_CREATED = 0,
  AG_NOTICE_REMOVED = 1,
  AG_NOTICE_SERVER_EVENT = 2,
  AG_NOTICE_STANCE = 3,
  AG_NOTICE_STOPPED = 4,
  AG_NOTICE_ARRIVED = 5,
  AG_NOTICE_TURN_STOPPED = 6,
  AG_NOTICE_TURN_ENDED = 7,
};

// What the owning module sees of a notice. `record` is what the kind's
// constructor returned for the agent; the other agent's words are 0 when
// there is none. Valid only during the call.
struct AgNotice {
  uint32_t kind;  // AgNoticeKind
  uint32_t agentId;
  uint32_t agentKind;
  void* record;
  uint32_t otherId;
  uint32_t otherKind;
  void* otherRecord;
  uint32_t value;
};
using AgNoticeFn = void (*)(const AgNotice* notice);

// A kind's per-agent constructor: called with (agent id, kind value, 0) when
// a server-world agent of the kind is created.
struct AgKindAgent {
  AgNoticeFn callback;  // not null
  void* record;
};
using AgKindCtor = AgKindAgent (*)(uint32_t agentId, uint32_t kindValue, uint32_t reserved);

// A full position: x, y, the path plane and a word carried along unchanged.
// Both coordinates +infinity: unset.
struct AgPos {
  float x, y;
  uint32_t plane;
  uint32_t extra;
};
inline AgPos AgPosUnset() { return {INFINITY, INFINITY, 0, 0}; }
inline bool AgPosIsSet(const AgPos& p) { return !(p.x == INFINITY && p.y == INFINITY); }

// Agent flags: the server's bits 0-7 and the world's own.
constexpr uint32_t AG_FLAG_SOLID = 1u << 0;
constexpr uint32_t AG_FLAG_NO_OBSTACLE = 1u << 1;
constexpr uint32_t AG_FLAG_SELF_TURN = 1u << 2;
constexpr uint32_t AG_FLAG_KEEP_GOING = 1u << 3;
constexpr uint32_t AG_FLAG_SERVER_MASK = 0xFF;
constexpr uint32_t AG_FLAG_REMOVED = 1u << 16;
constexpr uint32_t AG_FLAG_PLACED = 1u << 17;
constexpr uint32_t AG_FLAG_ON_DETOUR = 1u << 18;
constexpr uint32_t AG_FLAG_SPEED_STATE = 1u << 19;

// The fields an agent is created from (the agent message's, checked by its handler).
struct AgAgentDesc {
  uint32_t id;
  uint32_t kindValue;
  uint32_t kind;   // 1-8
  uint32_t flags;  // server bits 0-7; the others are ignored
  uint32_t facingMode;
  float speed;
  float speedFactor;
  float radius;
  uint32_t stanceCode;
  float innerRadius;  // at most the radius
  uint32_t stateTime;
  float facing[2];
  AgPos position;  // unset: the agent is not placed
  // A move under way (arrival time 0: none).
  uint32_t arrivalTime;
  uint32_t detourCount;
  float velocity[2];
  AgPos moveTarget;
  AgPos destination;
  uint32_t destinationAgent;
  uint32_t turnEndTime;  // 0: not turning
};

// ---- Property slot 2
void* AgWorldCreate();
void AgWorldDestroy(void* world);

// Kind 1-8 and its per-agent constructor; spacing 56.
void AgRegisterKind(uint32_t kind, AgKindCtor ctor);

// Removes every agent of both worlds; every owner gets its removal notice at
// the next delivery. With flag 1 the client clock is advanced by 0 ms before
// and after, so the removals are delivered and the records freed.
void AgWorldClear(int flag);
// The client world's step of a frame: pacing, track reconciliation, then
// the client timer. Returns -1.
int32_t AgClockAdvance(int32_t elapsedMs);
// The map's rectangle in world units; both agent maps are sized to cover it
// widened by AG_MAP_MARGIN.
void AgSetMapBounds(float minX, float minY, float maxX, float maxY);
// The widened rectangle: min x, min y, max x, max y.
void AgGetMapBounds(float out[4]);
// The game connection handed over by the connection layer (null: none).
MsgConn* AgGetConnection();
void AgSetPathingOutOfSync();
bool AgIsPathingOutOfSync();
// The mission client's name for marking the world out of step with the server's paths.
inline void AgRequestResync() { AgSetPathingOutOfSync(); }

// ---- Agents (the message handlers' entries)
// Creates the agent in both worlds; the server-world one calls its kind's
// constructor and queues the created notice.
void AgCreateAgent(const AgAgentDesc& desc);
// Marks the agent removed in both worlds; the records are freed when the
// removal notice is delivered. Nothing when already removed.
void AgRemoveAgent(uint32_t agentId);

// ---- Lookups (client world unless said otherwise)
int AgIsAgentPresent(uint32_t agentId);
// Server world: the agent's kind and its owner's record; 0 (both outputs 0)
// for an unknown id.
int AgGetAgentKindData(uint32_t agentId, uint32_t* kind, void** record);
void AgGetAgentPosition4(AgPos* out, uint32_t agentId);
void AgGetAgentPosition2(float* x, float* y, uint32_t agentId);
void AgGetFacing(float out[2], uint32_t agentId);
void AgGetVelocity(float* x, float* y, uint32_t agentId);
uint32_t AgGetStanceCode(uint32_t agentId);
// The same lookups under the views' and camera's names: the heading vector,
// the kind and record, the group code.
inline void AgGetPosition(uint32_t agentId, float out[2]) { AgGetFacing(out, agentId); }
inline int AgGetAgentType(uint32_t agentId, uint32_t* kind, void** record) {
  return AgGetAgentKindData(agentId, kind, record);
}
inline uint32_t AgGetAgentGroupCode(uint32_t agentId) { return AgGetStanceCode(agentId); }
uint32_t AgGetClientTime();

// ---- Timers: due time := `due`, queued or moved in the world's queue.
void AgScheduleClient(AgTimerLink* link, uint32_t due);

// ---- Local entry points for the player's agent (client world)
void AgMoveAgent(uint32_t agentId, float x, float y, float speedFactor, uint32_t mode, uint32_t noticeValue);
void AgSetFacing(uint32_t agentId, float dx, float dy, uint32_t mode);
// Turn rate clamped to pi/100 .. 20 pi radians per second.
void AgRotateAgent(uint32_t agentId, float angle, float turnRate, uint32_t noticeValue);
void AgStopAgent(uint32_t agentId, uint32_t noticeValue);
void AgStopRotation(uint32_t agentId, uint32_t noticeValue);
void AgUntrackAgent(uint32_t agentId);
void AgResyncAll();

// The developer toggle of the agent world (the game view's developer key 83):
// while it is on, the agent views report every sequence they start to the
// animation monitor. Off in a new world; logged at each switch.
void AgDevToggle();
// Whether the calling context's world is in developer mode (false without a world).
bool AgDevIsOn();
