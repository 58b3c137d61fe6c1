// The frame queue: across every queue container one notice shows at a time,
// the oldest waiting one of the highest priority.
#include "Ui/UiFrameQueueApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"

#include <algorithm>
#include <vector>

namespace {
struct UiFrameQueueEntry {
  FrId container;
  uint32_t key;  // the complement of the priority: ascending is highest first
  uint32_t waiting = 0;   // its notices not done, the shown one among them
  bool dropping = false;  // full, and said so in the log
};
struct UiFrameQueueSet {
  std::vector<UiFrameQueueEntry> containers;
  FrId shown = 0;
  uint32_t counter = 0;
};
UiFrameQueueSet g_uiFrameQueue;
constexpr size_t kUiFrameQueueGrowth = 32;

uint32_t UiFrameQueueNextSequence() {
  // Never the done value: the counter wraps to 0 instead.
  UiFrameQueueSet& q = g_uiFrameQueue;
  q.counter = q.counter + 1 == UI_FRAME_QUEUE_DONE ? 0 : q.counter + 1;
  return q.counter;
}

void UiFrameQueueSendShown(uint32_t shown) {
  GameEvtUiNoticeShownRec rec = {shown};
  GameEvtSend<GameEvtUiNoticeShown>(&rec);
}

void UiFrameQueueShow(FrId notice) {
  g_uiFrameQueue.shown = notice;
  FrShow(notice, 1);
  FrSendMsg(notice, UI_NOTICE_MSG_SHOWN, 0, 0);
  UiFrameQueueSendShown(1);
  const FrId container = FrGetParent(notice);
  FrRefreshPlacement(container);
  FrRequestLayout(container);
}

bool UiFrameQueueWaits(FrId notice) {
  return !FrIsDestroying(notice) && FrGetAppValue(notice) != UI_FRAME_QUEUE_DONE;
}

UiFrameQueueEntry* UiFrameQueueEntryOf(FrId container) {
  for (UiFrameQueueEntry& entry : g_uiFrameQueue.containers)
    if (entry.container == container) return &entry;
  return nullptr;
}

// A notice starts or stops waiting: its container's count follows.
void UiFrameQueueCount(FrId notice, bool waits) {
  UiFrameQueueEntry* entry = UiFrameQueueEntryOf(FrGetParent(notice));
  if (!entry) return;
  if (waits)
    ++entry->waiting;
  else if (entry->waiting)
    --entry->waiting;
  if (entry->waiting < UI_FRAME_QUEUE_MAX_WAITING) entry->dropping = false;
}

// A full container makes room for one more: its oldest waiting notice that
// is not on show goes (a server can send notices far faster than they show).
void UiFrameQueueMakeRoom(FrId container) {
  UiFrameQueueEntry* entry = UiFrameQueueEntryOf(container);
  const FrId shown = g_uiFrameQueue.shown;
  const uint32_t shownHere = shown && FrGetParent(shown) == container ? 1 : 0;
  if (!entry || entry->waiting <= UI_FRAME_QUEUE_MAX_WAITING + shownHere) return;
  if (!entry->dropping) {
    entry->dropping = true;
    LogMsg(1, "UiFrameQueue (child %d): %u notices wait their turn; the oldest waiting ones now make way for new ones",
           FrGetChildId(container), UI_FRAME_QUEUE_MAX_WAITING);
  }
  // Done notices sit behind their siblings: the first waiting one is the oldest.
  for (FrId child = FrGetRelative(container, 1, 0); child; child = FrGetRelative(container, 5, child)) {
    if (child == shown || !UiFrameQueueWaits(child)) continue;
    FrDestroy(child);
    return;
  }
}

void UiFrameQueuePickNext() {
  UiFrameQueueSet& q = g_uiFrameQueue;
  FrId candidate = 0;
  uint32_t candidateSeq = 0, previousKey = 0;
  for (const UiFrameQueueEntry& entry : q.containers) {
    if (candidate && entry.key != previousKey) break;
    previousKey = entry.key;
    // Done notices sit behind their siblings: the first waiting one is the oldest.
    for (FrId child = FrGetRelative(entry.container, 1, 0); child; child = FrGetRelative(entry.container, 5, child)) {
      if (!UiFrameQueueWaits(child)) continue;
      if (!candidate || FrGetAppValue(child) < candidateSeq) candidate = child, candidateSeq = FrGetAppValue(child);
      break;
    }
  }
  if (candidate) UiFrameQueueShow(candidate);
}

// The notice becomes done and moves behind its siblings; the next one shows
// when it was the shown one.
void UiFrameQueueClose(FrId notice, bool hide) {
  if (FrGetAppValue(notice) != UI_FRAME_QUEUE_DONE) UiFrameQueueCount(notice, false);
  FrSetAppValue(notice, UI_FRAME_QUEUE_DONE);
  FrMoveSibling(notice, 1, 0);
  if (hide) {
    FrShow(notice, 0);
    UiFrameQueueSendShown(0);
  }
  if (g_uiFrameQueue.shown == notice) {
    g_uiFrameQueue.shown = 0;
    UiFrameQueuePickNext();
  }
}

// Before notices of `container` go without closing: the shown one is
// forgotten first, so the set never names a destroyed frame.
bool UiFrameQueueForgetShownIn(FrId container) {
  UiFrameQueueSet& q = g_uiFrameQueue;
  if (!q.shown || FrGetParent(q.shown) != container) return false;
  q.shown = 0;
  return true;
}

void UiFrameQueueInsert(FrId container, int32_t priority) {
  UiFrameQueueSet& q = g_uiFrameQueue;
  if (q.containers.empty()) q.counter = 0;
  if (q.containers.size() == q.containers.capacity()) q.containers.reserve(q.containers.size() + kUiFrameQueueGrowth);
  const uint32_t key = ~uint32_t(priority);
  const auto at = std::upper_bound(q.containers.begin(), q.containers.end(), key,
                                   [](uint32_t k, const UiFrameQueueEntry& e) { return k < e.key; });
  q.containers.insert(at, {container, key});
}

void UiFrameQueueRemove(FrId container) {
  UiFrameQueueSet& q = g_uiFrameQueue;
  const auto it = std::find_if(q.containers.begin(), q.containers.end(),
                               [container](const UiFrameQueueEntry& e) { return e.container == container; });
  EDASSERTMSG(it != q.containers.end(), "UiFrameQueue: removing a container that was never inserted");
  if (it == q.containers.end()) return;
  q.containers.erase(it);
  if (UiFrameQueueForgetShownIn(container)) UiFrameQueuePickNext();
}

void UiFrameQueueNotified(FrId container, const FrNotifyRec* rec) {
  const FrId notice = rec->frameId;
  UiFrameQueueSet& q = g_uiFrameQueue;
  switch (rec->code) {
    case FR_NOTIFY_DESTROYING: {
      UiFrameQueueClose(notice, true);
      if (!FrTestStyle(container, UI_FRAME_QUEUE_STYLE_TRANSIENT) || FrIsDestroying(container)) break;
      for (FrId child = FrGetRelative(container, 1, 0); child; child = FrGetRelative(container, 5, child))
        if (child != notice && !FrIsDestroying(child)) return;
      FrDestroy(container);
      break;
    }
    case UI_NOTICE_CLOSE_HIDE: UiFrameQueueClose(notice, true); break;
    case UI_NOTICE_CLOSE_KEEP: UiFrameQueueClose(notice, false); break;
    case UI_NOTICE_HIDE:
      FrShow(notice, 0);
      UiFrameQueueSendShown(0);
      break;
    case UI_NOTICE_REQUEUE:
      if (q.shown != notice && FrGetAppValue(notice) == UI_FRAME_QUEUE_DONE) {
        FrSetAppValue(notice, UiFrameQueueNextSequence());
        FrMoveSibling(notice, 1, 0);
        UiFrameQueueCount(notice, true);
        UiFrameQueueMakeRoom(container);
      }
      if (!q.shown) UiFrameQueuePickNext();
      break;
    case UI_NOTICE_IS_SHOWN:
      if (rec->p1) *reinterpret_cast<uint32_t*>(rec->p1) = q.shown == notice;
      break;
    case UI_NOTICE_LATER_WAITS: {
      bool waits = false;
      for (FrId child = FrGetRelative(container, 5, notice); child && !waits; child = FrGetRelative(container, 5, child))
        waits = UiFrameQueueWaits(child);
      if (rec->p1) *reinterpret_cast<uint32_t*>(rec->p1) = waits;
      break;
    }
    default: break;
  }
}
}  // namespace

FrId UiFrameQueueShown() { return g_uiFrameQueue.shown; }
void UiFrameQueueReset() { g_uiFrameQueue = UiFrameQueueSet{}; }
void UiFrameQueueSetCounter(uint32_t value) { g_uiFrameQueue.counter = value; }

uint32_t UiFrameQueueProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiPlacementContainerProc);
      return 0;
    case FR_MSG_ATTACH: {
      const auto* priority = reinterpret_cast<const int32_t*>(CtlCreationDatum(p1));
      UiFrameQueueInsert(frame, priority ? *priority : 0);
      FrSetMouseMask(frame, 0, ~0u);
      break;
    }
    case FR_MSG_DETACH:
      UiFrameQueueRemove(frame);
      break;
    case FR_MSG_CHILD_NOTIFY:
      UiFrameQueueNotified(frame, reinterpret_cast<const FrNotifyRec*>(p1));
      break;
    case UI_FRAME_QUEUE_MSG_CLEAR: {
      const bool pick = UiFrameQueueForgetShownIn(frame);
      FrDestroyChildren(frame);
      if (pick) UiFrameQueuePickNext();
      return 0;
    }
    case UI_FRAME_QUEUE_MSG_REMOVE: {
      const FrId notice = FrGetChild(frame, int32_t(p1));
      if (!notice) return 0;
      if (!FrIsVisible(notice)) {
        const bool pick = g_uiFrameQueue.shown == notice;
        if (pick) g_uiFrameQueue.shown = 0;
        FrDestroy(notice);
        if (pick) UiFrameQueuePickNext();
      } else if (FrGetAppValue(notice) != UI_FRAME_QUEUE_DONE) {
        uint32_t hide = 1;
        FrSendMsg(notice, UI_NOTICE_MSG_CLOSE, 1, reinterpret_cast<uintptr_t>(&hide));
        UiFrameQueueClose(notice, hide != 0);
      }
      return 0;
    }
    case UI_FRAME_QUEUE_MSG_ADD: {
      UiPlacementChildRec rec = *reinterpret_cast<const UiPlacementChildRec*>(p1);
      rec.style |= FR_STYLE_HIDDEN;
      const FrId notice = FrSendMsg(frame, UI_PLACEMENT_MSG_CREATE, reinterpret_cast<uintptr_t>(&rec), 0);
      // A notice that closed itself while it was made waits for nothing: it
      // must not become the shown one, which would hold every queue.
      const bool waits = notice && FrGetAppValue(notice) != UI_FRAME_QUEUE_DONE;
      if (waits) {
        FrSetAppValue(notice, UiFrameQueueNextSequence());
        UiFrameQueueCount(notice, true);
        UiFrameQueueMakeRoom(frame);
      }
      if (waits && !g_uiFrameQueue.shown)
        UiFrameQueueShow(notice);
      else if (notice && g_uiFrameQueue.shown && FrGetParent(g_uiFrameQueue.shown) == frame)
        FrSendMsg(g_uiFrameQueue.shown, UI_NOTICE_MSG_OTHER_WAITS, 0, 0);
      if (p2) *reinterpret_cast<FrId*>(p2) = notice;
      return notice;
    }
    case UI_FRAME_QUEUE_MSG_FIND:
      if (p2) *reinterpret_cast<FrId*>(p2) = FrGetChild(frame, int32_t(p1));
      return FrGetChild(frame, int32_t(p1));
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
