#pragma once
// The agent world's own types: the two worlds, notices, timers, the agent
// map and the agent record.
#include "Base/rtl/PriQApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/WorldInputApi.h"

#include <cmath>
#include <vector>

struct AgWorld;

// ---- Sets of agent ids: bit i % 32 of word i / 32, the words kept from the
// lowest id's (`base`) to the highest's, none of zero at either end. Ids come
// from the server, so a few agents may carry ids in the tens of thousands:
// the set holds and walks the span of its ids, not every word below them.
struct AgIdSet {
  std::vector<uint32_t> words;  // words[i] is word base + i
  uint32_t base = 0;

  bool Has(uint32_t id) const;
  void Add(uint32_t id);
  void Drop(uint32_t id);
  void Union(const AgIdSet& other);
  void Reset() {
    words.clear();
    base = 0;
  }
  bool Empty() const { return words.empty(); }
  // One past the last word held.
  size_t End() const { return base + words.size(); }
  // Word `word` (of the whole id range); 0 outside the span.
  uint32_t WordAt(size_t word) const { return word >= base && word < End() ? words[word - base] : 0; }
  // Widens the span to hold words [first, end) too, with zero words: for
  // the scratch sets that are written word by word.
  void Cover(size_t first, size_t end);
};

// ---- Notices
struct AgQueuedNotice {
  AgNoticeFn callback;
  AgNotice notice;
};
struct AgModuleRec {
  AgNoticeFn callback;
  void* record;
};
struct AgNotify {
  uint32_t current = 0;
  std::vector<AgModuleRec> records;  // by agent id
  std::vector<AgQueuedNotice> queues[2];
};

struct AgentRec;
void AgNotifySetRecord(AgNotify* n, uint32_t agentId, AgNoticeFn callback, void* record);
void AgNotifyClearRecord(AgNotify* n, uint32_t agentId);
// Queues a notice about `agent` (and `other`, or null); answers the value, or
// AG_NOTICE_DROPPED when either's server-world agent is being removed.
uint32_t AgNotifyQueue(AgWorld* w, uint32_t kind, const AgentRec* agent, const AgentRec* other, uint32_t value);
void AgNotifyDeliver(AgWorld* w);
bool AgNotifyIsEmpty(const AgNotify* n);

// ---- Timers
// The queue a timed object's header points to while queued: the header's
// queue and row words are the heap's link to it.
struct AgTimerQueue {
  PriQRaw heap;
};
// Objects due at one millisecond of clock that run in a row; the next waits.
constexpr uint32_t AG_TIMER_RUN_LIMIT = 4095;
constexpr uint32_t AG_TIMER_RUNAWAY_AT = 3071;

struct AgTimer {
  bool advancing = false;
  bool runaway = false;
  AgTimerQueue queue;
  uint32_t clock = 0;
  AgWorld* world = nullptr;  // whose notices each step delivers; null: none

  AgTimer();
  ~AgTimer();
  AgTimer(const AgTimer&) = delete;
  AgTimer& operator=(const AgTimer&) = delete;
};
// Runs what falls due within `ms`; answers the ms until the next due object,
// or -1 when none is queued.
int32_t AgTimerAdvance(AgTimer* t, int32_t ms);
int32_t AgTimerInsert(AgTimer* t, AgTimerLink* link);
void AgTimerReschedule(AgTimer* t, AgTimerLink* link);
void AgTimerUnqueue(AgTimerLink* link);
void AgTimerSetTime(AgTimer* t, uint32_t time);
// Due time := `due`; reschedule when queued, else insert.
void AgTimerSchedule(AgTimer* t, AgTimerLink* link, uint32_t due);
uint32_t AgTimerCount(const AgTimer* t);
AgTimerLink* AgTimerEarliest(const AgTimer* t);
AgTimerLink* AgTimerAt(const AgTimer* t, uint32_t row);

// ---- Agent map
struct AgCellRect {
  int8_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // in cells, maximums exclusive
  bool operator==(const AgCellRect&) const = default;
};
constexpr uint32_t AG_LAYER_OBSTACLE = 0;
constexpr uint32_t AG_LAYER_SIGHT = 1;
struct AgMapKept {
  bool valid = false;
  uint32_t version = 0, layer = 0;
  AgCellRect rect;
  AgIdSet ids;
};
struct AgMap {
  std::vector<AgIdSet> layers[2];
  AgCellRect rect;
  uint32_t version = 0;  // changes with every registration
  AgMapKept kept[8];
  uint32_t keptNext = 0;
  uint32_t keptLast[2] = {0, 0};  // by layer: the entry last answered from
};
void AgMapSetBounds(AgMap* m, AgCellRect rect);
// The cell rectangle that covers a widened map rectangle.
AgCellRect AgMapCellsOf(float minX, float minY, float maxX, float maxY);
void AgMapCheckInside(const AgMap* m, float x, float y);
int AgMapUpdate(AgMap* m, uint32_t layer, uint32_t agentId, AgCellRect* registered, AgCellRect next);
void AgMapQuery(const AgMap* m, uint32_t layer, AgCellRect rect, AgIdSet* out);
// AgMapQuery's answer, kept while the map's registrations stay as they are.
const AgIdSet& AgMapQueryKept(AgMap* m, uint32_t layer, AgCellRect rect);

// ---- The agent record: one agent in one world
struct AgentRec final : AgTimerLink {
  void OnDue() override;

  uint32_t id = 0;
  uint32_t kindValue = 0;
  uint32_t kind = 0;
  uint32_t flags = 0;
  uint32_t world = 0;
  uint32_t cellTime = 0, blockedTime = 0, avoidTime = 0, arrivalTime = 0, turnEndTime = 0;
  uint32_t moveNotice = 0, turnNotice = 0;
  uint32_t stateTime = 0;
  float speed = 0, speedFactor = 1;
  uint32_t detourCount = 0;
  AgPos lastValid{};
  AgPos position{};
  AgPos moveTarget{};
  uint32_t destinationAgent = 0;
  AgPos destination{};
  float velocity[2] = {0, 0};
  float angle = 0;  // +infinity: known only as the facing vector
  float facing[2] = {1, 0};
  uint32_t facingMode = 0;
  float turnRate = 0;
  float targetAngle = 0;
  float radius = 0;
  uint32_t stanceCode = 0;
  float innerRadius = 0;
  AgCellRect cells[2];
};

// ---- The finer grid of where agents stand (AgNear.cpp)
struct AgNearGrid {
  static constexpr uint32_t kNone = UINT32_MAX;       // not in the grid
  static constexpr uint32_t kLoose = UINT32_MAX - 1;  // no finite position: every query meets it
  bool valid = false;
  uint32_t builtAt = 0;
  float bounds[4] = {0, 0, 0, 0};  // the map bounds it was built for
  float originX = 0, originY = 0, cell = 1;
  uint32_t nx = 1, ny = 1;
  float speed = 0;   // at least every speed an agent has had since the build
  float radius = 0;  // at least every agent's radius and inner radius
  uint32_t count = 0;  // agents in the grid
  // The first id of each cell's chain, row by row, then of the loose ones'
  // chain; kNone ends a chain.
  std::vector<uint32_t> heads;
  std::vector<uint64_t> rows;            // by row: bit x set when cell x holds an id
  std::vector<uint32_t> cellOf, next;    // by id: its cell, the next id of its chain
  // By id: where the agent stood when placed in a cell (not for the loose
  // ones), and its avoid time as last set.
  struct Point {
    float x, y;
    uint32_t avoidTime;
  };
  std::vector<Point> at;
  // Kept whether or not the grid is current:
  AgIdSet movers;  // agents with a velocity
  uint32_t moverCount = 0;  // ids in `movers`
  AgIdSet moving;  // agents on a move (AgIsMoving)
  // Moving agents whose avoid time was, when last looked at, none or more
  // than AG_NEAR_FAR_MS ahead; every other moving agent's is due within that.
  AgIdSet far;
  uint32_t farClock = 0;  // the latest time `far` was looked at
};
constexpr uint32_t AG_NEAR_FAR_MS = 1000;

struct AgWorldRec {
  std::vector<AgentRec*> agents;  // by id; null: free
  AgMap map;
  AgTimer timer;
  AgNearGrid near;
};

// ---- Movement tracks: each id's recent motion as points, newest first.
// Untracked agents record the server world's motion, which the client world
// is steered along; an agent moved by local input records its predicted
// motion, which the server's answer is compared with.
struct AgTrackPoint {
  uint32_t time;
  AgTrackPoint* next;  // the next older point of the same id, or null
  AgPos position;
  float velocity[2];
  float speed;
  float speedFactor;
  uint32_t facingMode;
};
constexpr uint32_t AG_TRACK_BLOCK_POINTS = 256;
// Points come in blocks from the heap so that recording allocates nothing
// once the oldest block can be reused.
struct AgTrackBlock {
  uint32_t count = 0;
  AgTrackPoint points[AG_TRACK_BLOCK_POINTS];
  // The points of other blocks made with their next point in this one (each
  // point is the next of at most one), so that reusing the block visits only
  // them rather than every point held.
  uint32_t incomingCount = 0;
  AgTrackPoint* incoming[AG_TRACK_BLOCK_POINTS];
  static void* operator new(size_t size);
  static void operator delete(void* p);
};
struct AgTrackSlot {
  uint8_t tracked = 0;
  AgTrackPoint* newest = nullptr;
  AgTrackBlock* newestBlock = nullptr;  // the block holding `newest` when it was made
  AgPos goal{INFINITY, INFINITY, 0, 0};  // where the newest point's motion ends
  uint32_t goalTime = 0;
  // Steering is known to leave the client agent as it is up to this client
  // time (while `steady`), unless the track or the agent changes first.
  bool steady = false;
  uint32_t steadyUntil = 0;
};
// A time and an id, in a queue by time.
struct AgTrackDue {
  uint32_t time;
  uint32_t id;
};
struct AgTrack {
  uint32_t agents = 0;  // records of both worlds holding a slot
  std::vector<AgTrackBlock*> blocks;  // oldest first
  uint32_t lastTracked = 0;  // 0: none
  std::vector<AgTrackSlot> slots;  // by id; grown to the highest id + 1
  // The ids whose slot a record of either world holds, ascending: the
  // frame's walks go over them, not over every slot up to the highest id.
  std::vector<uint32_t> held;
  uint32_t pathQueries = 0;  // path-distance and walk queries made, for measurement
  // The frame steers only the ids in `steerDue`: those whose track or client
  // agent changed, and those whose steady time ran out (`steadyQueue`, by
  // steady time). The tracks gone quiet are found by `staleQueue`, by the
  // newest point's time. Entries that no longer match their slot are skipped.
  AgIdSet steerDue;
  std::vector<AgTrackDue> steadyQueue;
  std::vector<AgTrackDue> staleQueue;
  std::vector<uint32_t> staleScratch;
  // For comparison in tests: every held id is steered every frame.
  bool steerEveryFrame = false;
};

struct AgKindEntry {
  AgKindCtor ctor = nullptr;
  uint32_t reserved = 0;
  float spacing = 0;
};

// Passes of one avoidance scan: each stop or detour starts another, and at
// most 6 detours are taken on one move.
constexpr uint32_t AG_AVOID_PASSES = 8;

struct AgWorld {
  uint32_t clearDepth = 0;
  AgKindEntry kinds[AG_KIND_MAX + 1];
  // Scratch of the scans for agents near one
  AgIdSet nearScratch;
  std::vector<uint32_t> nearIds;
  AgIdSet avoidSeen[AG_AVOID_PASSES];  // by pass of one avoidance scan
  AgNotify notify;
  AgWorldRec worlds[2];
  float bounds[4] = {0, 0, 0, 0};
  int32_t lead = 0;
  uint32_t lag = 0;
  bool pathingOutOfSync = false;
  MsgConn* connection = nullptr;
  uint32_t paceRemainder = 0;  // 1/32 ms carried between frames
  uint32_t previousLag = 0;
  AgTrack track;
  bool developer = false;  // the game view's developer key switches it
};

// The calling context's world (asserted present).
AgWorld* AgWorldGet();
// Sets both worlds' clocks to `time` (the server's message 32). Every time
// the world holds keeps its distance to its clock, as the queued due times
// do: the agents' state, arrival, turn and check times, the near grid's and
// the tracks' times.
void AgWorldSetTime(AgWorld* w, uint32_t time);
// The agent of `world` under `id`, or null.
inline AgentRec* AgFind(AgWorld* w, uint32_t world, uint32_t id) {
  const std::vector<AgentRec*>& agents = w->worlds[world].agents;
  return id < agents.size() ? agents[id] : nullptr;
}
// The agent, asserted present.
AgentRec* AgExpect(AgWorld* w, uint32_t world, uint32_t id);

// ---- Agent records (AgAgent.cpp)
AgentRec* AgAgentCreate(AgWorld* w, uint32_t world, const AgAgentDesc& desc);
void AgAgentRemove(AgWorld* w, AgentRec* a);
// Frees a removed record and its id (after its removal notice).
void AgAgentDestroy(AgWorld* w, AgentRec* a);
// Registers the agent's cells at its current position; answers whether a
// registration changed.
int AgAgentRegisterCells(AgWorld* w, AgentRec* a);
// Queues the agent at its next event time, or takes it out of the queue.
void AgAgentSchedule(AgWorld* w, AgentRec* a);
// Clamps a point into the map bounds.
inline void AgClampToBounds(const AgWorld* w, float* x, float* y) {
  *x = *x < w->bounds[0] ? w->bounds[0] : *x > w->bounds[2] ? w->bounds[2] : *x;
  *y = *y < w->bounds[1] ? w->bounds[1] : *y > w->bounds[3] ? w->bounds[3] : *y;
}

// ---- Movement (AgUpdate.cpp)
// Times of 0 mean none, so a computed 0 is kept as 1.
inline uint32_t AgNonZero(uint32_t t) { return t ? t : 1; }
// Whether event time `when` is set and has come at `t`.
inline bool AgTimeReached(uint32_t when, uint32_t t) { return when && int32_t(t - when) >= 0; }
// Moving: a move with an arrival time is under way.
inline bool AgIsMoving(const AgentRec* a) { return a->arrivalTime != 0; }

AgPos AgAgentPositionAt(const AgWorld* w, const AgentRec* a, uint32_t t);
// The facing angle at t (the stored one while not turning).
float AgAgentAngleAt(const AgentRec* a, uint32_t t);
// The facing vector at t, capped at the turn end.
void AgAgentFacingAt(const AgentRec* a, uint32_t t, float out[2]);
void AgAgentSync(AgWorld* w, AgentRec* a);
// A move to `target` (plane UINT32_MAX: the agent's own) heading for
// `destinationAgent` (0: none), with its checks and scheduling.
void AgAgentMove(AgWorld* w, AgentRec* a, AgPos target, uint32_t destinationAgent);
void AgAgentSetSpeed(AgWorld* w, AgentRec* a, float speed);
void AgAgentSetSpeedState(AgWorld* w, AgentRec* a, float factor, uint32_t mode);
void AgAgentSetFacing(AgentRec* a, float dx, float dy, uint32_t mode);
void AgAgentTurn(AgWorld* w, AgentRec* a, float angle, float rate);
void AgAgentStop(AgWorld* w, AgentRec* a);
void AgAgentStopAt(AgWorld* w, AgentRec* a, AgPos at);
void AgAgentStopTurn(AgWorld* w, AgentRec* a);
void AgAgentPut(AgWorld* w, AgentRec* a, AgPos at);
void AgAgentCopy(AgWorld* w, AgentRec* to, const AgentRec* from, int rotation);
void AgAgentDue(AgWorld* w, AgentRec* a);
// The squared distance two agents keep apart.
float AgCollisionDistSq(const AgWorld* w, const AgentRec* a, const AgentRec* b);
// The blocked check; answers whether it stopped the agent or sent it on a detour.
bool AgAgentBlockedCheck(AgWorld* w, AgentRec* a);
// Avoidance: flag 1 finds the avoid time afresh, 0 only lowers it; forced
// looks at every neighbour ahead, not only those approaching.
void AgAgentAvoid(AgWorld* w, AgentRec* a, int flag, bool forced);
// Lowers the avoid times of the moving neighbours whose look-out covers the agent.
void AgAgentScheduleNeighbours(AgWorld* w, AgentRec* a, bool forced);
// The detour point round `contact` with the squared clearance; false when none is usable.
bool AgAgentDetourPoint(AgWorld* w, AgentRec* a, float cx, float cy, float clearanceSq, AgPos* out);
bool AgAgentLineFree(AgWorld* w, AgentRec* a, AgPos from, AgPos to);

// ---- The finer grid (AgNear.cpp)
// The grid of `world` made current for time t; null when it cannot serve (the
// map bounds are not finite), and the caller looks at every agent instead.
AgNearGrid* AgNearAt(AgWorld* w, uint32_t world, uint32_t t);
// After the agent's position or velocity changed other than by moving on.
void AgNearMoved(AgWorld* w, const AgentRec* a);
// After the agent's avoid time was set.
void AgNearAvoidSet(AgWorld* w, const AgentRec* a);
// Before the record goes.
void AgNearDrop(AgWorld* w, const AgentRec* a);
// The far set of `world` (see AgNearGrid) as of time t.
const AgIdSet& AgNearFar(AgWorld* w, uint32_t world, uint32_t t);
// What a query reaches: the points within `reach` of the segment from (x, y)
// to (x + dx, y + dy), as the agents stood when the grid last saw them; with
// (ax, ay) not zero, only those on its side of the line through (x, y)
// across it.
struct AgNearReach {
  float x, y, dx, dy, reach;
  float ax = 0, ay = 0;
};
// Adds to `marks` (within its words) the agents that may stand within the
// reach now, and those of `also`; false when the reach is not finite.
bool AgNearSelect(AgNearGrid* g, const AgNearReach& r, const AgIdSet* also, AgIdSet* marks);
// How far an agent may be now from where the grid last saw it (`at`), with
// room for rounding.
float AgNearStale(const AgNearGrid* g);

// ---- Tracks and pacing (AgTrack.cpp)
// The frame's elapsed time stretched by the pacing.
int32_t AgTrackPace(AgWorld* w, int32_t elapsedMs);
// Steers the untracked client-world agents along their tracks at the client
// time, then records a point for every track gone quiet.
void AgTrackReconcile(AgWorld* w);
// The agent's move, stop or put: records, compares or does nothing by world
// and tracking.
void AgTrackMotionChanged(AgWorld* w, AgentRec* a);
// Records a point of the agent's motion at its world's time.
void AgTrackRecord(AgWorld* w, const AgentRec* a);
// Ends every track and copies the server world into the client world.
void AgTrackResyncAll(AgWorld* w);
// Every held id is steered at the next frame (what steering depends on
// changed for all of them: the map bounds).
void AgTrackSteerAll(AgWorld* w);
// Frees every point block (no slot may point into them).
void AgTrackFreeBlocks(AgTrack* t);
// The position as the path services may see it: a plane beyond the current
// map's path planes (the server's, on a map whose path data this client
// lacks) is given as the ground.
AgPos AgPathPos(AgPos p);
// A record of either world takes the id's slot, and gives it back when freed.
void AgTrackSlotNew(AgWorld* w, uint32_t agentId);
void AgTrackSlotRelease(AgWorld* w, uint32_t agentId);
void AgTrackStart(AgWorld* w, uint32_t agentId);
void AgTrackEnd(AgWorld* w, uint32_t agentId);
void AgTrackEndAll(AgWorld* w);
// Moves every time of the tracks by `shift` ms (the client world's clock moved).
void AgTrackShiftTimes(AgTrack* t, uint32_t shift);
// Whether the client world leaves the agent's facing and turns to local input:
// tracked now, or the agent tracked last.
bool AgTrackIsTracked(const AgWorld* w, uint32_t agentId);
// Lag (ms since the last server step) at which the client clock slows, and at
// which it stops.
constexpr uint32_t AG_LAG_SLOW = 1250;
constexpr uint32_t AG_LAG_STOP = 3250;
// Messages 12 (clock stalled) and 13 (recovered) on the game connection the
// world holds; 0 when it holds none.
int AgSendStalled();
int AgSendRecovered();
