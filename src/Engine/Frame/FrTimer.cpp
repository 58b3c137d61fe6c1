// Frame timers: one-shot timers per frame, advanced once per draw by the raw
// frame time. Handlers run while the timers are walked and may set, kill or
// destroy anything, so both walks (over the frames with timers and over one
// frame's timers) keep their place with a cursor node linked into the list.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Engine/Frame/FrInternal.h"

#include <limits>

namespace {

constexpr float kCursorPeriod = std::numeric_limits<float>::infinity();

// The frames with timers, most recently armed first.
List<FrTimerPart> s_armed{LIST_LINK_OFFSET(FrTimerPart, globalLink)};
// No destructor: nodes of frames still alive at exit must stay valid.
BlockPool s_nodes;

bool IsCursor(const FrTimerNode* node) { return node->period == kCursorPeriod; }

void FreeNode(FrTimerNode* node) {
  node->~FrTimerNode();
  BlockPoolFree(&s_nodes, node);
}

// Unlinks the node (a cursor) or frees it (a timer); the frame leaves the
// list of frames with timers once it has none.
void RemoveNode(FrTimerPart* part, FrTimerNode* node) {
  part->timers.Unlink(node);
  if (!IsCursor(node)) FreeNode(node);
  if (part->timers.IsEmpty() && ListLinkIsLinked(&part->globalLink)) s_armed.Unlink(part);
}

// Moves the cursor past the node after it and returns that node; null at the end.
template <typename T>
T* Step(List<T>& list, T* cursor) {
  T* node = list.Next(cursor);
  if (node) {
    list.Unlink(cursor);
    list.InsertAfter(cursor, node);
  }
  return node;
}

void AdvanceFrame(FrameRec* frame, float dt) {
  FrTimerPart* part = &frame->timer;
  FrTimerNode cursor = {0, kCursorPeriod, 0, {}};
  part->timers.AddHead(&cursor);
  while (FrTimerNode* node = Step(part->timers, &cursor)) {
    if (IsCursor(node)) continue;
    node->elapsed += dt;
    if (!(node->elapsed >= node->period)) continue;
    FrTimerRec rec = {node->id, node->elapsed};
    RemoveNode(part, node);
    FrSendToTop(&frame->handlers, FR_MSG_TIMER, reinterpret_cast<uintptr_t>(&rec), 0);
    // The frame's destruction unlinks the cursor with every timer: the record is gone.
    if (!ListLinkIsLinked(&cursor.link)) return;
  }
  RemoveNode(part, &cursor);
}

void CheckPeriod(float period) {
  EDASSERTMSG(period >= 0 && period < kCursorPeriod, "FrTimer: period negative or not finite");
}

FrTimerPart* FrTimerPartOf(FrId frame) {
  EDASSERTMSG(frame, "FrTimer: frame id 0");
  return &FrGetRecord(frame)->timer;
}

}  // namespace

void FrTimerConstruct(FrameRec* frame, FrameRec*) { frame->timer.frame = frame; }

void FrTimerDestroy(FrameRec* frame) {
  FrTimerPart* part = &frame->timer;
  while (FrTimerNode* node = part->timers.First()) RemoveNode(part, node);
  if (ListLinkIsLinked(&part->globalLink)) s_armed.Unlink(part);
}

void FrTimerTestReset() {
  while (FrTimerPart* part = s_armed.First()) {
    if (part->frame)
      FrTimerDestroy(part->frame);
    else
      s_armed.Unlink(part);
  }
}

void FrTimersAdvance(float dt) {
  // Frames armed by a handler during the walk go in front of the cursor and
  // first count at the next draw.
  FrTimerPart cursor;
  cursor.frame = nullptr;
  s_armed.AddHead(&cursor);
  while (FrTimerPart* part = Step(s_armed, &cursor))
    if (part->frame) AdvanceFrame(part->frame, dt);
  s_armed.Unlink(&cursor);
}

void FrSetTimer(FrId frame, uint32_t id, float period) {
  CheckPeriod(period);
  FrTimerPart* part = FrTimerPartOf(frame);
  // Past its timer part's tear-down a frame could never be told, and the
  // node would outlive the record.
  if (part->frame->handlers.tearingDown) return;
  auto* node = new (BlockPoolAlloc(&s_nodes, sizeof(FrTimerNode), "Node")) FrTimerNode{id, period, 0, {}};
  part->timers.AddHead(node);
  if (ListLinkIsLinked(&part->globalLink)) s_armed.Unlink(part);
  s_armed.AddHead(part);
}

void FrKillTimer(FrId frame, uint32_t id) {
  FrTimerPart* part = FrTimerPartOf(frame);
  for (FrTimerNode* node : part->timers)
    if (!IsCursor(node) && node->id == id) RemoveNode(part, node);
}

void FrRestartTimer(FrId frame, uint32_t id, float period) {
  CheckPeriod(period);
  FrKillTimer(frame, id);
  FrSetTimer(frame, id, period);
}
