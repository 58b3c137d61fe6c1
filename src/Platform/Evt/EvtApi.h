#pragma once
// Event contexts: every piece of game logic runs inside one. A context owns a
// property block, 40 handler lists (one per event type), a queue that any
// thread may post to, a queue of playback input, one-shot timers and its
// clocks. One scheduler, run as the platform's service by the worker that
// holds the service role, steps every due context; the interactive context
// is paced to a frame rate and stays on the first worker that steps it.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/PriQApi.h"
#include "Platform/Os/OsApi.h"

#include <atomic>
#include <cstddef>

// ---- Event types -------------------------------------------------------------------

constexpr uint32_t EVT_TYPE_COUNT = 42;     // types 0 to 41
constexpr uint32_t EVT_HANDLER_LISTS = 40;  // handler lists for types 0 to 39
constexpr uint32_t EVT_REGISTER_LIMIT = 39; // EvtRegister takes types 0 to 38

enum EvtType : uint32_t {
  EVT_ACTIVATE = 0,          // 4: activated (1) or deactivated (0)
  EVT_TICK = 1,              // 4: elapsed real ms since the previous step
  EVT_DRAW = 2,              // 4: the same elapsed ms; extra: the frame record
  EVT_CHAR = 3,              // 12
  EVT_START = 4,             // variable: EvtStartHeader and the start data
  EVT_CAPTURE = 5,           // 4: mouse capture started (0) or ended (1)
  EVT_SHUTDOWN = 6,          // 0: the context closes after this step
  EVT_CHECK_MISMATCH = 7,    // 16: new A, new B, old A, old B
  EVT_KEY_DOWN = 25,         // 12: key code first
  EVT_KEY_UP = 26,           // 12
  EVT_FOCUS_LOST = 27,       // 0
  EVT_MOUSE_CAPTURED_MOVE = 28,
  EVT_MOUSE_DOWN = 29,       // 24: the held button bits in the fifth word
  EVT_MOUSE_MOVE = 31,
  EVT_MOUSE_UP = 32,
  EVT_MOUSE_WHEEL = 33,
  EVT_POSTED = 35,           // variable: EvtPostBody and the posted bytes
  EVT_FOCUS_GAINED = 36,     // 0
  EVT_CLIENT_SIZE = 37,      // 8: width, height
  EVT_PLAYBACK_BEGIN = 38,   // 0: once after the start event of a playback
  EVT_TIMER = 39,            // 8: the type timer procedures are called with
  EVT_SIGNAL = 40,           // 4: a signal bit number
  EVT_FRAME_CHECK = 41,      // 8: frame check values A and B
};

// Data size of each type in bytes, or -1 when it varies from event to event.
extern const int32_t EvtTypeSize[EVT_TYPE_COUNT];

// ---- Handlers ----------------------------------------------------------------------

// Dispatch flags, and the info record every handler receives beside the data.
constexpr uint32_t EVT_DISPATCH_PLAYBACK = 1;  // the event comes from the playback queue
constexpr uint32_t EVT_DISPATCH_MARKED = 2;    // the event is marked
struct EvtDispatchInfo {
  uint32_t flags;
  uint32_t type;
  uint32_t size;
  uint32_t* stop;  // a handler sets it non-zero to end the walk
  void* extra;     // the frame record for type 2, else null
};
using EvtHandlerFn = void (*)(const EvtDispatchInfo* info, const void* data);

// A list node: a handler (marker 0) or a walking dispatch's cursor (marker 1).
struct EvtHandlerNode {
  uint32_t marker;
  int32_t priority;
  EvtHandlerFn proc;
  ListLink link;
};

// The 40 handler lists of one context, each sorted by descending priority,
// equal priorities in the order added. Used by the stepping thread only.
struct EvtHandlerSet {
  List<EvtHandlerNode> lists[EVT_HANDLER_LISTS];
  EvtHandlerSet();
  ~EvtHandlerSet();
  EvtHandlerSet(const EvtHandlerSet&) = delete;
  EvtHandlerSet& operator=(const EvtHandlerSet&) = delete;
};
void EvtHandlerAdd(EvtHandlerSet* set, uint32_t type, EvtHandlerFn proc, int32_t priority);
// Removes the first handler of the type with that procedure; nothing when none.
void EvtHandlerRemove(EvtHandlerSet* set, uint32_t type, EvtHandlerFn proc);
// Calls the handlers in order. Handlers may add and remove handlers, their
// own node included, while the walk runs: a handler added behind the walk is
// called in it. A nested dispatch of the same type stops at the outer walk.
void EvtHandlerDispatch(EvtHandlerSet* set, uint32_t flags, uint32_t type, uint32_t size,
                        const void* data, void* extra);
void EvtHandlerFreeAll(EvtHandlerSet* set);

// ---- Queues ------------------------------------------------------------------------

// One heap block of queued records: a header, then the data area. The
// header fills a cache line of its own, so posters counting their finished
// records do not contend with records being copied.
struct EvtQueueBlock {
  ListLink link;
  uint32_t readPos;   // in the data area
  uint32_t writePos;  // in the data area, 4-aligned between records; final once sealed
  uint32_t capacity;  // of the data area, a multiple of 1,024
  uint32_t claims;    // records claimed in it; final once sealed
  uint32_t commits;   // records copied in full (atomic)
  uint8_t pad[64 - sizeof(ListLink) - 5 * sizeof(uint32_t)];
  alignas(8) uint8_t data[];
};
static_assert(offsetof(EvtQueueBlock, data) == 64);

constexpr uint32_t EVT_QUEUE_CLOSED = 1;      // an event 6 was queued
constexpr uint32_t EVT_QUEUE_MARK_POSTS = 2;  // records pushed without a mark get one
constexpr uint32_t EVT_QUEUE_BLOCK_MIN = 8192;
constexpr uint32_t EVT_RECORD_MARK = 0x8000;  // in a record's type word
constexpr uint32_t EVT_RECORD_MAX_DATA = 0xFFFF;

struct EvtQueueReader;
// Thread-safe queue of event records kept in blocks. Any thread pushes; one
// thread at a time reads, without the lock, blocks it took in one list move.
struct EvtQueue {
  // The lock's line: the flags word is the lock, and a poster claims room in
  // the block being written through the fields beside it, touching no other
  // shared line while it holds the lock.
  uint32_t flags = 0;
  uint32_t tailPos = 0;             // write position in `tail`
  uint32_t tailClaims = 0;          // records claimed in `tail`
  uint32_t tailCapacity = 0;        // of `tail`
  EvtQueueBlock* tail = nullptr;    // the last active block while writers may still append; unsealed
  List<EvtQueueReader> readers;
  List<EvtQueueBlock> active;  // oldest first
  List<EvtQueueBlock> spare;   // spent blocks kept for reuse
  // Apart from the lock's line: a reader polls it between drains.
  alignas(64) std::atomic<bool> hasData{false};  // the active list holds blocks
  EvtQueue();
  ~EvtQueue();
  EvtQueue(const EvtQueue&) = delete;
  EvtQueue& operator=(const EvtQueue&) = delete;
};

struct EvtQueueReader {
  // Set under the queue's lock while reading; EvtQueueFree on another thread
  // clears it (under the lock) to detach the reader, so the reader loads it
  // atomically and checks it again once it holds the lock.
  std::atomic<EvtQueue*> queue{nullptr};
  List<EvtQueueBlock> blocks;
  ListLink link;
  EvtQueueReader();
  ~EvtQueueReader();
  EvtQueueReader(const EvtQueueReader&) = delete;
  EvtQueueReader& operator=(const EvtQueueReader&) = delete;
};

// Posted-event body (type 35): what the handlers receive as data.
struct EvtPostBody {
  uint32_t code;
  uint32_t source;
  uint32_t bytes;  // of the data that follows
  // uint8_t data[bytes]
};
static_assert(sizeof(EvtPostBody) == 12);
// The record's 16-bit length bounds what one post can carry.
constexpr uint32_t EVT_POST_MAX_BYTES = EVT_RECORD_MAX_DATA - sizeof(EvtPostBody);  // 65,523

// Construction and destruction are EvtQueueInit and EvtQueueFree.
void EvtQueueInit(EvtQueue* queue);
void EvtQueueFree(EvtQueue* queue);
// 1 pushed, 0 refused because the queue is closed. Type 6 closes the queue.
// A record whose data would pass 65,535 bytes is a fatal assertion.
int EvtQueuePush(EvtQueue* queue, uint32_t type, uint32_t size, const void* data, uint32_t size2,
                 const void* data2, bool mark);
int EvtQueuePost(EvtQueue* queue, uint32_t type, uint32_t size, const void* data);
int EvtQueuePostTwo(EvtQueue* queue, uint32_t type, uint32_t size, const void* data,
                    uint32_t size2, const void* data2);
int EvtQueuePushMarked(EvtQueue* queue, uint32_t type, uint32_t size, const void* data, bool mark);
// One type-35 record of the body and the joined pieces; over 65,523 bytes in
// all is a fatal assertion.
int EvtQueuePostGather(EvtQueue* queue, uint32_t source, uint32_t code, uint32_t count,
                       const uint32_t* sizes, const void* const* pieces);
int EvtQueueIsEmpty(EvtQueue* queue);
uint32_t EvtQueuePendingBytes(EvtQueue* queue);
void EvtQueueSetMarkPosts(EvtQueue* queue, bool on);

void EvtQueueReadBegin(EvtQueueReader* reader, EvtQueue* queue);
// The next record's data (valid until the next call), or null at the end.
const void* EvtQueueReadNext(EvtQueueReader* reader, uint32_t* type, uint32_t* length,
                             bool* marked);
// Steps back over the record just read, so that the next reader reads it first.
void EvtQueueUnread(EvtQueueReader* reader, uint32_t type, uint32_t length, bool marked);
void EvtQueueReadEnd(EvtQueueReader* reader);

// ---- Timers ------------------------------------------------------------------------

// What a timer procedure receives as data; it is called as a handler of type
// 39, whose 8 bytes are the user data.
struct EvtTimerInfo {
  uintptr_t userData;
  float seconds;  // since the timer was set
  uint32_t ms;    // the same
  uint32_t zero;
};

struct EvtTimer {
  EvtHandlerFn proc;
  uintptr_t userData;
  uint32_t setMs;  // the context time when it was set
  uint32_t due;
  PriQLink node;
};
bool EvtTimerDueBefore(const EvtTimer& a, const EvtTimer& b);

// One-shot timers of one context, a min-heap by due time (wrap-safe). Used by
// the stepping thread only.
struct EvtTimerSet {
  PriQ<EvtTimer, EvtTimerDueBefore> heap{PRIQ_LINK_OFFSET(EvtTimer, node)};
  ~EvtTimerSet();
};
// Due at now + delay × 1,000, truncated to whole ms.
EvtTimer* EvtTimerAdd(EvtTimerSet* set, uint32_t nowMs, float delaySeconds, EvtHandlerFn proc,
                      uintptr_t userData);
// Fires, earliest first, every timer due at now; a timer set meanwhile and
// already due fires in the same run.
void EvtTimerRunDue(EvtTimerSet* set, uint32_t nowMs);
// Removes the first timer, in heap order, with that procedure and user data.
void EvtTimerKillMatch(EvtTimerSet* set, EvtHandlerFn proc, uintptr_t userData);
int EvtTimerNextDue(EvtTimerSet* set, uint32_t* due);
void EvtTimerClearAll(EvtTimerSet* set);

// ---- Input state -------------------------------------------------------------------

// Kept from the events as they are dispatched, on the stepping thread.
constexpr uint32_t EVT_KEY_MAX = 116;
constexpr uint32_t EVT_BUTTON_MAX = 4;
int EvtKeyIsDown(uint32_t key);
int EvtKeyIsToggled(uint32_t key);  // key 5 (Caps Lock) only
int EvtMouseIsDown(uint32_t button);
void EvtGetClientSize(uint32_t* width, uint32_t* height);
// The input-method indicator the text-edit control publishes for the edit box.
void EvtEditSetIndicator(uint32_t layout, uint32_t mode);
uint32_t EvtEditGetLayout();
uint32_t EvtEditGetMode();
inline void ImeIndicatorSet(uint32_t layout, uint32_t mode) { EvtEditSetIndicator(layout, mode); }
inline uint32_t ImeIndicatorValue() { return EvtEditGetLayout(); }
inline uint32_t ImeIndicatorState() { return EvtEditGetMode(); }
inline uint32_t EvtOsGetInputValue() { return EvtEditGetLayout(); }
inline uint32_t EvtOsGetInputKind() { return EvtEditGetMode(); }

// Mouse capture: the buttons whose press may capture (all at first), and the
// capture itself. A capture posts event 5 with 0, a release event 5 with 1.
void EvtMouseSetCaptureMask(uint32_t mask);
void EvtMouseCapture(uint32_t button, EvtQueue* queue);
void EvtMouseRelease(EvtQueue* queue);
uint32_t EvtMouseGetCaptureBits();
// Ends one button's part in the capture; the others keep it.
void EvtMouseClearCaptureBit(uint32_t button);

// The input layer's part: capture (true on success; remembers and hides the
// cursor), release, and the Caps Lock toggle. Null entries: no input layer
// (capture fails, the toggle reads 0).
struct EvtInputLayer {
  bool (*capture)();
  void (*release)();
  int (*capsLockToggled)();
};
void EvtSetInputLayer(const EvtInputLayer* layer);
// The layer set now (for a test that puts it back).
EvtInputLayer EvtGetInputLayer();
// Updates the tracked input state from one dispatched event.
void EvtTrackInput(uint32_t type, uint32_t size, const void* data);

// ---- Contexts ----------------------------------------------------------------------

struct EvtContext;
struct PropSet;

// Context flags.
constexpr uint32_t EVT_CTX_INTERACTIVE = 0x1;
constexpr uint32_t EVT_CTX_PLAYBACK = 0x4;
constexpr uint32_t EVT_CTX_CLOSE_WHEN_DRAINED = 0x10;
constexpr uint32_t EVT_CTX_STARTED = 0x40;
constexpr uint32_t EVT_CTX_CLOSING = 0x80;
constexpr uint32_t EVT_CTX_FROM_PLAYBACK = 0x100;
constexpr uint32_t EVT_CTX_MARKED = 0x200;
constexpr uint32_t EVT_CTX_WAIT_RECORDED = 0x400;
constexpr uint32_t EVT_CTX_PLAYBACK_BEGUN = 0x800;
constexpr uint32_t EVT_CTX_REPLAY_NO_WAIT = 0x1000;

constexpr uint32_t EVT_TIME_SLICE_MS = 600000;

// The header of event 4.
struct EvtStartHeader {
  uint32_t fileTimeLow;
  uint32_t fileTimeHigh;
  uint32_t startMs;   // real time of the start
  uint32_t dataSize;  // of the start data that follows
};
static_assert(sizeof(EvtStartHeader) == 16);

// Handed to the handlers of event 2 and read back after them.
struct EvtFrameRecord {
  uint32_t checkA;
  uint32_t checkB;
  uint32_t timeSliceMs;  // the longest the context may go without a step
};

// Playback source and stream sink: objects of the recording layer.
struct EvtPlaybackSource {
  const struct EvtPlaybackSourceOps* ops;
};
struct EvtPlaybackSourceOps {
  void (*destroy)(EvtPlaybackSource* source);
  void (*open)(EvtPlaybackSource* source, EvtContext* context);
  int (*feed)(EvtPlaybackSource* source, uint32_t pendingBytes);  // 0 at the end
};
struct EvtSink {
  const struct EvtSinkOps* ops;
};
struct EvtSinkOps {
  void (*destroy)(EvtSink* sink);
  void (*write)(EvtSink* sink, uint32_t size, const void* data);
};

// Hooks for the recording layer: each is optional. `record` gets every event
// a context dispatches when it records to a file or streams to a sink (a 0
// result means the file recorder passed its limit: the recording is dropped); `stepEnd` hands a step's bytes to the
// sink; `end` writes the file of an ending interactive context; `release`
// frees the recording state; `parse` pushes recorded bytes into a queue and
// reports how many it consumed.
struct EvtRecordHooks {
  int (*record)(EvtContext* context, uint32_t type, uint32_t size, const void* data, bool mark);
  void (*stepEnd)(EvtContext* context, EvtSink* sink);
  void (*end)(EvtContext* context, const wchar* fileName);
  void (*release)(EvtContext* context);
  int (*parse)(EvtQueue* queue, const void* data, uint32_t* size);
};
void EvtSetRecordHooks(const EvtRecordHooks* hooks);

// The input pump that the interactive context runs at the start of each step.
using EvtInputPumpFn = void (*)(EvtQueue* posted);
void EvtSetInputPump(EvtInputPumpFn pump);

constexpr uint32_t EVT_FILE_NAME_CHARS = 260;
struct EvtStartRecord {
  uint32_t mapId;
  EvtHandlerFn startProc;
  uint32_t dataSize;
  const void* data;
  EvtPlaybackSource* playback;
  EvtSink* sink;
  const wchar* recordFile;  // null: no recording
};

void EvtRun(EvtHandlerFn startProc, uint32_t size, const void* data, const wchar* recordFile);
void EvtPlaybackStart(EvtHandlerFn startProc, EvtPlaybackSource* source);
EvtContext* EvtContextNew(uint32_t flags, const EvtStartRecord* start);
int EvtSchedule(EvtContext* context);
void EvtQuit();
void EvtSetFrameRate(uint32_t framesPerSecond);
uint32_t EvtGetFrameRate();
void EvtRegister(uint32_t type, EvtHandlerFn proc, int32_t priority);
void EvtUnregister(uint32_t type, EvtHandlerFn proc);
int EvtPost(EvtContext* context, uint32_t source, uint32_t code, const void* data, uint32_t size);
int EvtPostEx(EvtContext* context, uint32_t source, uint32_t code, uint32_t count,
              const void* const* pieces, const uint32_t* sizes);
int EvtPostPlayback(EvtContext* context, const void* data, uint32_t size);
void EvtSignal(EvtContext* context, uint32_t bit);
void EvtSetTimer(EvtHandlerFn proc, uintptr_t userData, float delaySeconds);
void EvtKillTimer(EvtHandlerFn proc, uintptr_t userData);
void EvtContextClose();
EvtContext* EvtGetContext();
int EvtIsPlayback();
void EvtSetMapId(uint32_t mapId);
inline void EvtSetCurrentMap(uint32_t mapId) { EvtSetMapId(mapId); }
uint32_t EvtGetMapId();
void EvtSetReplayNoWait();
void EvtSetExitHook(void (*hook)());
void EvtCaptureMouse(uint32_t button);
void EvtContextWakeAt(EvtContext* context, uint32_t time);
void EvtContextWakeNow(EvtContext* context);
void EvtWakeAll(uint32_t time);
// The scheduler service: steps the due contexts; returns the longest time
// the worker may wait before calling it again.
uint32_t EvtRunContexts(uint32_t now, uint32_t worker);
int EvtContextStep(EvtContext* context, uint32_t now);
void EvtDispatchEvent(EvtContext* context, uint32_t type, uint32_t size, const void* data,
                      bool fromPlayback, bool mark);
