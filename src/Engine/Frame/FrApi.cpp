// The framework's life, the creation, close and destruction protocols, and
// the event handlers that drive one tick and one draw per frame.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Frame/FrHoldApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Pr/PrApi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define XQ_HAVE_ASAN 1
#include <sanitizer/asan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XQ_HAVE_ASAN 1
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef XQ_HAVE_ASAN
#define XQ_HAVE_ASAN 0
#endif

// The parts built so far fill their entries here; the others stay empty.
FrPartHooks g_frPartHooks[FR_PART_COUNT] = {
    {FrCacheConstruct, nullptr, FrCacheOnStateChange, nullptr, FrCacheDestroy},                // cache
    {FrContentConstruct, FrContentAttach, FrContentOnStateChange, nullptr, FrContentDestroy},  // content
    {FrCursorConstruct, nullptr, nullptr, nullptr, FrCursorDestroy},                 // cursor
    {},
    {nullptr, FrKeyAttach, FrKeyOnStateChange, FrKeyRelease, FrKeyDestroy},          // key
    {nullptr, nullptr, nullptr, nullptr, FrLayoutItemsDestroy},                      // layout items
    {nullptr, FrMouseAttach, FrMouseOnStateChange, FrMouseRelease, FrMouseDestroy},  // mouse
    {},
    {nullptr, nullptr, nullptr, nullptr, FrNonClientDestroy},  // non-client
    {FrRectConstruct, FrRectAttach, nullptr, nullptr, FrRectDestroy},           // rectangle
    {nullptr, FrRelationAttach, nullptr, FrRelationDetach, FrRelationDestroy},  // relation
    {nullptr, FrStateAttach, nullptr, nullptr, nullptr},                         // state
    {},
    {FrTextConstruct, nullptr, nullptr, FrTextRelease, nullptr},  // text style
    {FrTimerConstruct, nullptr, nullptr, nullptr, FrTimerDestroy},  // timer
    {nullptr, nullptr, nullptr, nullptr, FrTipDestroy},             // tooltip
    {},
};
static_assert(FR_PART_CONTENT == 1 && FR_PART_RECT == 9 && FR_PART_RELATION == 10 && FR_PART_STATE == 11 &&
              FR_PART_TIMER == 14 && FR_PART_COUNT == 17);
static_assert(FR_PART_KEY == 4 && FR_PART_LAYOUT_ITEMS == 5 && FR_PART_MOUSE == 6 && FR_PART_TOOLTIP == 15);
static_assert(FR_PART_CURSOR == 2 && FR_PART_NONCLIENT == 8);

const FrHookStep FrAttachOrder[6] = {
    {FR_PART_CONTENT, FR_HOOK_ATTACH}, {FR_PART_KEY, FR_HOOK_ATTACH},      {FR_PART_MOUSE, FR_HOOK_ATTACH},
    {FR_PART_RECT, FR_HOOK_ATTACH},    {FR_PART_RELATION, FR_HOOK_ATTACH}, {FR_PART_STATE, FR_HOOK_ATTACH},
};

const FrHookStep FrTearDownOrder[17] = {
    {FR_PART_RELATION, FR_HOOK_RELEASE},    // popup or overlay record
    {FR_PART_HANDLERS, FR_HOOK_RELEASE},    // message 11, top down
    {FR_PART_KEY, FR_HOOK_RELEASE},         {FR_PART_MOUSE, FR_HOOK_RELEASE},
    {FR_PART_TEXT_STYLE, FR_HOOK_RELEASE},  {FR_PART_TOOLTIP, FR_HOOK_DESTROY},
    {FR_PART_TIMER, FR_HOOK_DESTROY},       {FR_PART_RELATION, FR_HOOK_DESTROY},
    {FR_PART_RECT, FR_HOOK_DESTROY},        {FR_PART_NONCLIENT, FR_HOOK_DESTROY},
    {FR_PART_HANDLERS, FR_HOOK_DESTROY},    // id retired, subscriptions removed
    {FR_PART_MOUSE, FR_HOOK_DESTROY},       {FR_PART_LAYOUT_ITEMS, FR_HOOK_DESTROY},
    {FR_PART_KEY, FR_HOOK_DESTROY},         {FR_PART_CURSOR, FR_HOOK_DESTROY},
    {FR_PART_CONTENT, FR_HOOK_DESTROY},     {FR_PART_CACHE, FR_HOOK_DESTROY},
};

namespace {

constexpr uint32_t kCaptureWidth = 640, kCaptureHeight = 480;

struct Framework {
  bool started = false;
  FrameRec* root = nullptr;
  HGrDevice device = nullptr;
  float raw = 0, smoothed = 0;
  float average = 0.03f, residual = 0;
  bool screenValid = false;
  float heldBack = 0;
  bool clearDepth = false;
  ImgLevelTable captureArgb = nullptr, captureRgb = nullptr;
  uint32_t captureNumber = 0;
  bool captureFailLogged = false;
  // Frames whose release waits for a tear-down under way below them (a
  // handler of a dying frame destroyed one of its ancestors): released again
  // when a release ends.
  std::vector<FrId> waiting;
};
Framework s_fr;

void RunHook(FrameRec* frame, const FrHookStep& step) {
  const FrPartHooks& h = g_frPartHooks[step.part];
  switch (step.kind) {
    case FR_HOOK_RELEASE:
      if (h.release) h.release(frame);
      break;
    case FR_HOOK_DESTROY:
      if (h.destroy) h.destroy(frame);
      break;
    default:
      break;
  }
}

void Construct(FrameRec* frame, FrameRec* parent, FrPart part) {
  if (auto hook = g_frPartHooks[part].construct) hook(frame, parent);
}

// The last-created child, or null.
FrameRec* LastChild(FrameRec* frame) {
  FrRelationPart* r = FrRelate(&frame->relation, FR_REL_LAST, nullptr);
  return r ? r->frame : nullptr;
}

// Releases the children, newest first. A child still there after its
// release waits for a tear-down under way below it and goes when that ends,
// as does a child still being made (a handler of its creation ended an
// ancestor), which goes once made; the walk goes on with their elder
// siblings. False when a child waits or the frame itself went meanwhile.
bool ReleaseChildren(FrameRec* frame) {
  const FrId id = frame->handlers.id;
  FrId waiting = 0;  // the youngest child found waiting, while it is there
  for (;;) {
    FrameRec* child;
    if (waiting && FrIsValid(waiting)) {
      FrRelationPart* r = FrRelate(&frame->relation, FR_REL_PREV, &FrFromId(waiting)->relation);
      if (!r) return false;
      child = r->frame;
    } else {
      waiting = 0;
      if (!(child = LastChild(frame))) return true;
    }
    const FrId childId = child->handlers.id;
    if (!(child->state & FR_STATE_CREATED)) {
      waiting = childId;
      continue;
    }
    FrRelease(child);
    if (!FrIsValid(id)) return false;
    if (FrIsValid(childId)) waiting = childId;
  }
}

// The releases that waited, again; one still waiting is put back.
void ReleaseWaiting() {
  if (s_fr.waiting.empty()) return;
  std::vector<FrId> waiting;
  waiting.swap(s_fr.waiting);
  for (FrId w : waiting)
    if (FrIsValid(w)) FrRelease(FrFromId(w));
}

// Frame records and their handler stacks come from chunks of their own,
// handed out in address order, so that the walks over many frames (sends to
// each, broadcasts, the layout pass) read neighbouring memory. A freed block
// is reused first, last freed first; once every block is free the pool starts
// again from its first chunk, so a tree built anew lies in creation order.
// The chunks stay for the frames to come, and the pools have no destructor:
// records may outlive every other static.
// The layout pass reads the first two lines of every record, eleven lines
// apart: ten thousand frames span some 1,700 small pages, more than the
// processor keeps translations for, and the pass spent more time on page
// walks than on its own work. The records' chunks are therefore one large
// page each, on a large-page boundary and advised so; the chunk's number in
// its last word gives each record its index (FrRecordIndex).
struct FreeBlock {
  FreeBlock* next;
};
struct FrApiBlockPool {
  size_t size;
  uint32_t blocksPerChunk;
  size_t chunkAlign;  // of a chunk's first block: the block's alignment, or the large page's size
  bool largePages;
  FreeBlock* free;
  uint8_t** chunks;  // in allocation order, each chunk's blocks aligned
  uint32_t chunkCount, chunkCapacity;
  uint32_t chunk, usedInChunk;  // the next block never handed out since the pool started again
  uint32_t live;
};
static_assert(alignof(FrameRec) <= FR_RECORD_CHUNK_BYTES);
FrApiBlockPool s_records = {
    sizeof(FrameRec), FR_RECORDS_PER_CHUNK, FR_RECORD_CHUNK_BYTES, true, nullptr, nullptr, 0, 0, 0, 0, 0};
// Two lines each and read in full lines: a chunk of them is dense already.
FrApiBlockPool s_stacks = {
    sizeof(FrHandlerStack), 64, alignof(FrHandlerStack), false, nullptr, nullptr, 0, 0, 0, 0, 0};

void Poison(const FrApiBlockPool& p, void* block) {
#if XQ_HAVE_ASAN
  // The block stays mapped: poison all but the free-list link, so a stale
  // pointer still fails under the sanitizer as a freed heap block would.
  ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(block) + sizeof(FreeBlock), p.size - sizeof(FreeBlock));
#else
  (void)p, (void)block;
#endif
}

void* TakeBlock(FrApiBlockPool& p) {
  void* block;
  if (FreeBlock* f = p.free) {
    p.free = f->next;
    block = f;
  } else {
    if (p.chunk == p.chunkCount) {
      if (p.chunkCount == p.chunkCapacity) {
        p.chunkCapacity = p.chunkCapacity ? 2 * p.chunkCapacity : 16;
        p.chunks = static_cast<uint8_t**>(MEMREALLOC(p.chunks, p.chunkCapacity * sizeof(uint8_t*), 0));
      }
      // A whole large page of slack, so that the advised page lies inside the
      // allocation; the untouched rest of it is never backed.
      const size_t bytes = p.blocksPerChunk * p.size;
      auto* raw = static_cast<uint8_t*>(MEMALLOC(p.chunkAlign + (p.largePages ? p.chunkAlign : bytes), 0));
      uintptr_t first = (reinterpret_cast<uintptr_t>(raw) + p.chunkAlign - 1) & ~uintptr_t(p.chunkAlign - 1);
      if (p.largePages) {
        OsAdviseLargePages(reinterpret_cast<void*>(first), p.chunkAlign);
        const uint32_t number = p.chunkCount;
        std::memcpy(reinterpret_cast<void*>(first + p.chunkAlign - sizeof number), &number, sizeof number);
      }
      // Chunks are never freed; the aligned pointer keeps each reachable.
      p.chunks[p.chunkCount++] = reinterpret_cast<uint8_t*>(first);
    }
    block = p.chunks[p.chunk] + p.size * p.usedInChunk;
    if (++p.usedInChunk == p.blocksPerChunk) ++p.chunk, p.usedInChunk = 0;
  }
#if XQ_HAVE_ASAN
  ASAN_UNPOISON_MEMORY_REGION(block, p.size);
#endif
  ++p.live;
  return block;
}

void GiveBlock(FrApiBlockPool& p, void* block) {
  auto* f = static_cast<FreeBlock*>(block);
  f->next = p.free;
  p.free = f;
  Poison(p, block);
  if (--p.live) return;
  p.free = nullptr;
  p.chunk = p.usedInChunk = 0;
}

void FreeRecord(FrameRec* frame) {
  frame->~FrameRec();
  GiveBlock(s_records, frame);
}

}  // namespace

// ---- Frame records -----------------------------------------------------------------

uint32_t FrRecordCapacity() { return s_records.chunkCount * s_records.blocksPerChunk; }

FrHandlerStack* FrStackTake(FrameRec* frame) {
  auto* stack = new (TakeBlock(s_stacks)) FrHandlerStack;
  stack->frame = frame;
  return stack;
}

void FrStackGive(FrHandlerStack* stack) {
  stack->~FrHandlerStack();
  GiveBlock(s_stacks, stack);
}

void FrInit(FrameRec* frame, FrameRec* parent, uint32_t style, int32_t childId, const wchar* name) {
  Construct(frame, parent, FR_PART_CACHE);
  std::fill(std::begin(frame->content.layers), std::end(frame->content.layers), nullptr);
  frame->content.opacity = 1.0f;
  frame->content.invalid = 0;
  Construct(frame, parent, FR_PART_CONTENT);
  frame->cursor.cursor = nullptr;
  Construct(frame, parent, FR_PART_CURSOR);
  frame->form = {-1, -1};
  frame->extras = 0;
  Construct(frame, parent, FR_PART_FORM);
  Construct(frame, parent, FR_PART_KEY);
  Construct(frame, parent, FR_PART_LAYOUT_ITEMS);
  frame->mouse = {0, 17};
  frame->presses = nullptr;
  Construct(frame, parent, FR_PART_MOUSE);
  frame->handlers.childId = childId;
  frame->handlers.tearingDown = false;
  frame->handlers.id = FrIdTake(frame);
  FrHandlerStackConstruct(&frame->handlers);
  Construct(frame, parent, FR_PART_HANDLERS);
  Construct(frame, parent, FR_PART_NONCLIENT);
  Construct(frame, parent, FR_PART_RECT);
  FrRelationInit(frame, parent, childId, name);
  Construct(frame, parent, FR_PART_RELATION);
  frame->state = FR_STATE_TRANSPARENT;
  FrOrderSetState(frame);
  Construct(frame, parent, FR_PART_STATE);
  frame->style = style;
  Construct(frame, parent, FR_PART_STYLE);
  frame->textStyle = 0;
  Construct(frame, parent, FR_PART_TEXT_STYLE);
  Construct(frame, parent, FR_PART_TIMER);
  frame->tooltip = nullptr;
  Construct(frame, parent, FR_PART_TOOLTIP);
  frame->appValue = 0;
  Construct(frame, parent, FR_PART_APP_VALUE);
  FrHitInputsChanged();  // the mask and style of a record that may be reused
}

void FrInitRoot(FrameRec* frame) { FrInit(frame, nullptr, 0, 0, nullptr); }

static FrameRec* AllocRecord() {
  // Built part by part in FrInit; the constructor only makes the containers.
  return new (TakeBlock(s_records)) FrameRec;
}

// The creation protocol; the id even when a handler ended the frame during it.
static FrId CreateFrame(FrameRec* parent, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData,
                        const wchar* name) {
  // A frame made with its children and texts refreshes each placement once,
  // when it is made, instead of climbing to its ancestors at every step.
  FrPlacementHold hold;
  FrameRec* frame = AllocRecord();
  FrInit(frame, parent, style, childId, name);
  FrId id = frame->handlers.id;
  FrPushHandlers(&frame->handlers, proc, userData);
  EDASSERTMSG(FrIsValid(id), "FrApi: frame released before it was created");
  FrSetFlags(frame, FR_STATE_CREATED, 0, 0);
  ReleaseWaiting();  // an ancestor ended while this frame was being made goes now, with it
  if (FrIsValid(id)) FrNotifyParentInt(&frame->handlers, FR_NOTIFY_CREATED, 0, 0);
  if (FrIsValid(id)) FrSendToTop(&frame->handlers, FR_MSG_CREATED, 0, 0);
  return id;
}

FrameRec* FrNew(FrameRec* parent, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData,
                const wchar* name) {
  FrId id = CreateFrame(parent, style, childId, proc, userData, name);
  return FrIsValid(id) ? FrFromId(id) : nullptr;
}

int FrRequestClose(FrameRec* frame) {
  FrId id = frame->handlers.id;
  uint32_t refused = 0;
  FrSendToTop(&frame->handlers, FR_MSG_CLOSE_QUERY, 0, reinterpret_cast<uintptr_t>(&refused));
  if (!FrIsValid(id)) return 1;
  if (refused) return 0;
  FrNotifyParentInt(&frame->handlers, FR_NOTIFY_CLOSE, 0, reinterpret_cast<uintptr_t>(&refused));
  if (!FrIsValid(id)) return 1;
  if (refused) return 0;
  FrRelease(frame);
  return 1;
}

void FrRelease(FrameRec* frame) {
  EDASSERTMSG(frame->state & FR_STATE_CREATED, "FrApi: releasing a frame that was not created");
  // A release re-entered from the tear-down (a detach destroying its own
  // frame) has nothing left to do: the outer one finishes.
  if (frame->handlers.tearingDown) return;
  FrId id = frame->handlers.id;
  bool wasDestroying = frame->state & FR_STATE_DESTROYING;
  FrSetFlags(frame, FR_STATE_DESTROYING, 0, 0);
  if (!FrIsValid(id)) return;
  if (!wasDestroying) {
    FrNotifyParentInt(&frame->handlers, FR_NOTIFY_DESTROYING, 0, 0);
    if (!FrIsValid(id)) return;
  }
  if (!ReleaseChildren(frame)) {
    if (FrIsValid(id)) s_fr.waiting.push_back(id);
    return;
  }
  frame->handlers.tearingDown = true;
  ++g_frTearDowns;
  for (const FrHookStep& step : FrTearDownOrder) {
    if (step.part == FR_PART_HANDLERS && step.kind == FR_HOOK_RELEASE) {
      FrPopHandlers(&frame->handlers);
    } else if (step.part == FR_PART_HANDLERS) {
      FrHandlerStackDestroy(&frame->handlers);
    } else if (step.part == FR_PART_RELATION && step.kind == FR_HOOK_DESTROY) {
      // A child made by a handler during the tear-down goes with the frame,
      // not left behind without a parent.
      while (FrameRec* late = LastChild(frame)) FrRelease(late);
      RunHook(frame, step);
      continue;
    }
    RunHook(frame, step);
  }
  FreeRecord(frame);
  ReleaseWaiting();
}

// ---- Public frame operations -------------------------------------------------------

FrId FrCreate(FrId parent, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData, const wchar* name) {
  EDASSERTMSG(s_fr.started, "FrApi: the framework is not started");
  FrameRec* parentRec = parent ? FrGetRecord(parent) : s_fr.root;
  return CreateFrame(parentRec, style, childId, proc, userData, name);
}

int FrClose(FrId frame) { return FrRequestClose(FrGetRecord(frame)); }

int FrDestroy(FrId frame) {
  EDASSERTMSG(frame, "FrApi: frame id 0");
  if (!FrIsValid(frame)) return 0;
  FrRelease(FrFromId(frame));
  return 1;
}

void FrDestroyChildren(FrId frame) {
  EDASSERTMSG(frame, "FrApi: frame id 0");
  if (!FrIsValid(frame)) return;
  // Each child's end refreshes the frame's placement: once is enough.
  FrPlacementHold hold;
  ReleaseChildren(FrFromId(frame));
}

int FrIsDestroying(FrId frame) { return (FrGetRecord(frame)->state & FR_STATE_DESTROYING) ? 1 : 0; }

HGrDevice FrGetDevice() { return s_fr.device; }

FrId FrGetRoot() { return s_fr.root ? s_fr.root->handlers.id : 0; }
int FrIsStarted() { return s_fr.started; }

// ---- Frame time ----------------------------------------------------------------------

float FrSmoothFrameTime(float t) {
  if (t >= 0.25f) {
    float s = t + s_fr.residual;
    s_fr.residual = 0;
    return s;
  }
  s_fr.average += (t - s_fr.average) * 0.125f;
  float s = s_fr.residual * 0.125f + s_fr.average;
  s_fr.residual += t - s;
  return s;
}

// ---- Life of the framework -----------------------------------------------------------

// The event handlers, in their order of registration.
const struct {
  uint32_t type;
  EvtHandlerFn proc;
} kHandlers[] = {
    {1, FrOnTick},        {2, FrOnDraw},          {3, FrKeyOnEvent},         {5, FrOnCursorEvent},
    {16, FrKeyOnEvent},   {15, FrKeyOnEvent},     {17, FrKeyOnEvent},        {18, FrKeyOnEvent},
    {19, FrOnInputStateEvent},                    {20, FrKeyOnEvent},        {21, FrKeyOnEvent},
    {22, FrKeyOnEvent},   {23, FrKeyOnEvent},     {25, FrKeyOnEvent},        {26, FrKeyOnEvent},
    {29, FrMouseOnEvent}, {30, FrMouseOnEvent},   {31, FrMouseOnEvent},      {28, FrMouseOnEvent},
    {32, FrMouseOnEvent}, {33, FrMouseOnEvent},   {35, FrOnMessageEvent},    {37, FrOnScreenSizeEvent},
};
static_assert(sizeof kHandlers / sizeof kHandlers[0] == 23);

void FrStartup(HGrDevice device) {
  EDASSERTMSG(!s_fr.started, "FrApi: started twice");
  EDASSERTMSG(device, "FrApi: started without a device");
  s_fr.device = HandleDuplicate(device);
  if (EvtIsPlayback()) {
    FrShowCursor(0);
    Array<OsFoundFile> found(64);
    PathFindFiles(found, u"Capture", PATH_FIND_DIRS);
    if (!found.IsEmpty()) FrCaptureSetup();
  }
  EvtGrAttach(device);

  for (const auto& h : kHandlers) EvtRegister(h.type, h.proc, 0);

  uint32_t width = 0, height = 0;
  EvtGetClientSize(&width, &height);
  s_fr.screenValid = width && height;
  if (s_fr.screenValid)
    FrUpdateScreenMetrics(width, height);
  else
    FrUpdateScreenMetrics(1024, 768);
  // No frame exists to hear it: the window's first size event must be told
  // even when it repeats this one (a second start in one process reads the
  // last window's size here, and the root then never learnt the screen's
  // size, nor applied the interface scale).
  FrDrawForgetScreenMetrics();

  s_fr.root = AllocRecord();
  FrInitRoot(s_fr.root);
  s_fr.root->state |= FR_STATE_CREATED;
  FrOrderSetState(s_fr.root);
  s_fr.started = true;
  PrSetHostBroadcastMsg(FrBroadcastMsg);
  PrSetHostSetKeyMap([](const uint32_t* words) { FrSetKeyMap(FR_KEY_COUNT, words); });
}

void FrShutdown() {
  if (!s_fr.started) return;
  FrameRec* root = s_fr.root;
  FrRelease(root);
  FrKeyReset();
  s_fr.root = nullptr;
  if (s_fr.captureArgb) GrImageFree(s_fr.captureArgb);
  if (s_fr.captureRgb) GrImageFree(s_fr.captureRgb);
  s_fr.captureArgb = s_fr.captureRgb = nullptr;
  FrModelFreeAll();
  FrTextShutdown();
  FrFontShutdown();
  HandleClose(s_fr.device);
  s_fr.device = nullptr;
  s_fr.started = false;
}

void FrIdTestEach(void (*proc)(FrameRec*));

void FrTestReset() {
  // Frames left by a test stopped in the middle of a protocol: freed without messages.
  FrMouseTestReset();
  FrKeyReset();
  FrTipTestReset();
  FrRelationTestReset();
  FrRectTestReset();
  FrTimerTestReset();
  FrNonClientTestReset();
  FrCursorTestReset();
  FrIdTestEach([](FrameRec* frame) {
    FrContentTestForget(frame);
    FrCursorTestForget(frame);
    while (FrSubscription* s = frame->subscriptions.First()) FrSubscriptionFree(s);
    FrRelationTestForget(frame);
    FreeRecord(frame);
  });
  FrMsgTestReset();
  FrFormTestReset();
  FrContentTestReset();
  FrDrawTestReset();
  if (PropGet(PROP_SLOT_EVENT_CONTEXT))
    for (const auto& h : kHandlers) EvtUnregister(h.type, h.proc);
  if (s_fr.captureArgb) GrImageFree(s_fr.captureArgb);
  if (s_fr.captureRgb) GrImageFree(s_fr.captureRgb);
  if (s_fr.device) HandleClose(s_fr.device);
  s_fr = Framework{};
}

// ---- Event handlers --------------------------------------------------------------------

void FrOnTick(const EvtDispatchInfo* info, const void* data) {
  EDASSERTMSG(info->size == 4, "FrApi: tick event of the wrong size");
  if (!s_fr.started) return;
  uint32_t ms = *static_cast<const uint32_t*>(data);
  s_fr.raw = float(ms) * 0.001f;
  s_fr.smoothed = FrSmoothFrameTime(s_fr.raw);
  if (!(s_fr.smoothed > 0)) return;
  FrReleaseIds();
  FrTickRec rec = {s_fr.smoothed, s_fr.raw};
  FrBroadcastInt(FR_BCAST_TICK, reinterpret_cast<uintptr_t>(&rec), 0);
}

void FrOnDraw(const EvtDispatchInfo* info, const void*) {
  EDASSERTMSG(info->extra, "FrApi: draw event without a timing record");
  if (!s_fr.started || !(s_fr.smoothed > 0)) return;
  FrDrawBeginRec begin = {s_fr.smoothed, s_fr.raw, info->extra};
  FrBroadcastInt(FR_BCAST_DRAW_BEGIN, reinterpret_cast<uintptr_t>(&begin), 0);
  FrTimersAdvance(s_fr.raw);
  if (!s_fr.screenValid) {
    s_fr.heldBack += s_fr.smoothed;
    return;
  }
  float dt = s_fr.heldBack != 0 ? s_fr.heldBack : s_fr.smoothed;
  s_fr.heldBack = 0;
  EDASSERTMSG(dt >= 0, "FrApi: negative draw time");
  dt = std::min(dt, 1.0f);
  FrLayoutPass();
  FrMouseReevaluate();
  GrDeviceCommitOptions(s_fr.device);
  FrBroadcastInt(FR_BCAST_LAID_OUT, reinterpret_cast<uintptr_t>(&dt), 0);
  FrContentUpdate(dt);
  FrCursorRefresh();
  if (s_fr.clearDepth) {
    const uint32_t black = 0;
    GrDeviceClear(s_fr.device, 2, &black);
    s_fr.clearDepth = false;
  }
  FrDrawFrames(dt);
  FrCursorDraw(dt);
  FrScreenCapture();
  FrBroadcastInt(FR_BCAST_DRAWN, 0, 0);
  GrDevicePresent(s_fr.device);
}

void FrOnCursorEvent(const EvtDispatchInfo* info, const void* data) {
  if (!s_fr.started || info->size < 4) return;
  FrShowCursor(*static_cast<const uint32_t*>(data));
}

void FrOnInputStateEvent(const EvtDispatchInfo* info, const void* data) {
  if (!s_fr.started || info->size < 12) return;
  const auto* w = static_cast<const uint32_t*>(data);
  uint32_t path = w[0], open = w[1], languageClass = w[2];
  if (languageClass == 3 && path == 0 && GrDeviceGetModeOption(s_fr.device, 0, 2) == 0) {
    GrDeviceSetOption(s_fr.device, 0, 2, 1);
    GrDeviceSetOption(s_fr.device, 0, 5, 0);
  }
  uint32_t old = FrKeySetInputState(open, languageClass);
  if (old == languageClass) return;
  uint32_t rec[2] = {old, languageClass};
  FrBroadcastInt(FR_BCAST_INPUT_CLASS, reinterpret_cast<uintptr_t>(rec), 0);
}

void FrOnMessageEvent(const EvtDispatchInfo* info, const void* data) {
  if (!s_fr.started) return;
  FrPostedRec rec = {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t head = std::min<uint32_t>(info->size, sizeof rec.words);
  if (head) std::copy(bytes, bytes + head, reinterpret_cast<uint8_t*>(rec.words));
  rec.rest = bytes ? bytes + head : nullptr;
  FrBroadcastInt(FR_BCAST_POSTED, reinterpret_cast<uintptr_t>(&rec), 0);
}

void FrOnScreenSizeEvent(const EvtDispatchInfo* info, const void* data) {
  EDASSERTMSG(info->size == 8, "FrApi: screen size event of the wrong size");
  if (!s_fr.started) return;
  const auto* w = static_cast<const uint32_t*>(data);
  bool valid = w[0] && w[1];
  if (!valid) {
    if (s_fr.screenValid) s_fr.heldBack = 0;
    s_fr.screenValid = false;
    return;
  }
  s_fr.screenValid = true;
  FrUpdateScreenMetrics(w[0], w[1]);
  FrResetLayout(s_fr.root);
  FrCursorSetScreenSize(w[0], w[1]);
  s_fr.clearDepth = true;
}

// ---- Frame capture ---------------------------------------------------------------------

void FrCaptureSetup() {
  GrDeviceSetOption(s_fr.device, 1, 10, kCaptureWidth);
  GrDeviceSetOption(s_fr.device, 1, 11, kCaptureHeight);
  GrDeviceSetMode(s_fr.device, 1);
  s_fr.captureArgb = GrImageAlloc(PIXEL_ARGB8888, {kCaptureWidth, kCaptureHeight}, 1, nullptr);
  s_fr.captureRgb = GrImageAlloc(PIXEL_RGB888, {kCaptureWidth, kCaptureHeight}, 1, nullptr);
}

void FrScreenCapture() {
  if (!s_fr.captureArgb) return;
  uint32_t n = s_fr.captureNumber++;
  wchar name[16];
  for (int i = 7; i >= 0; --i, n /= 10) name[i] = wchar(u'0' + n % 10);
  const wchar ext[] = u".bmp";
  std::copy(std::begin(ext), std::end(ext), name + 8);
  wchar path[OS_MAX_PATH];
  if (!PathJoin(path, u"Capture", name, OS_MAX_PATH)) return;
  const uint32_t size[2] = {kCaptureWidth, kCaptureHeight};
  const ImgSize imgSize = {kCaptureWidth, kCaptureHeight};
  GrDeviceCapture(s_fr.device, PIXEL_ARGB8888, size, s_fr.captureArgb[0]);
  GrImageBlt(s_fr.captureRgb, nullptr, PIXEL_RGB888, s_fr.captureArgb, nullptr, PIXEL_ARGB8888, imgSize, 1, 0);
  if (GrImageSaveFile(path, s_fr.captureRgb, nullptr, PIXEL_RGB888, imgSize, 1) || s_fr.captureFailLogged) return;
  s_fr.captureFailLogged = true;
  char narrow[OS_MAX_PATH];
  int i = 0;
  for (; path[i] && i < OS_MAX_PATH - 1; ++i) narrow[i] = path[i] < 0x80 ? char(path[i]) : '?';
  narrow[i] = 0;
  LogMsg(1, "Frame: Failed to write the capture file %s", narrow);
}
