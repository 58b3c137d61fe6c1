#pragma once
// The placement container and the frame queue built on it.
//
// Placement container: creates children on request and keeps each at its
// preferred size, anchored to the edges of its parent the container sits
// near (its handler user-data word holds those anchor flags, UiGameWindowApi.h).
//
// Frame queue: queue containers, each with a priority (a pointer to an
// int32_t given as the creation datum), hold notice frames; across all of
// them one notice shows at a time, the oldest of the highest priority.
// A notice's application value is its sequence number while it waits or
// shows and UI_FRAME_QUEUE_DONE once it is closed.
//
// A notice hears: 70 shown; 71 with 1, asked to close (parameter 2 points at
// a word preset to 1: it writes 0 to stay visible); 72 another notice of its
// container waits. It notifies its container (FrNotifyParent) with the codes
// below; 10 and 11 write one word through parameter 1.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Messages 70 and 75: what to create.
struct UiPlacementChildRec {
  uint32_t style;
  int32_t childId;
  FrProc proc;
  uintptr_t data;
};

enum : uint32_t {
  UI_PLACEMENT_MSG_CREATE = 70,   // UiPlacementChildRec*: answers the child's frame id (style | 0x300)
  UI_PLACEMENT_MSG_DESTROY = 71,  // child id (a missing child is fatal)
  UI_PLACEMENT_MSG_FIND = 72,     // child id: answers its frame id
  UI_FRAME_QUEUE_MSG_CLEAR = 73,  // destroys every notice
  UI_FRAME_QUEUE_MSG_REMOVE = 74,  // child id
  UI_FRAME_QUEUE_MSG_ADD = 75,     // UiPlacementChildRec*, FrId* the notice
  UI_FRAME_QUEUE_MSG_FIND = 77,    // child id, FrId* the notice
};
constexpr uint32_t UI_PLACEMENT_CHILD_STYLE = 0x300;
// A queue container of this style destroys itself with its last notice.
constexpr uint32_t UI_FRAME_QUEUE_STYLE_TRANSIENT = 0x1000;
constexpr uint32_t UI_FRAME_QUEUE_DONE = 0xFFFFFFFFu;
// A queue container holds at most this many notices waiting their turn
// besides the shown one; past that its oldest waiting notice is dropped for
// the new one (logged once while it stays full).
constexpr uint32_t UI_FRAME_QUEUE_MAX_WAITING = 1024;

// Notifications of a notice to its container.
enum : uint32_t {
  UI_NOTICE_CLOSE_HIDE = 6,    // close and hide (3, the framework's destroying, too)
  UI_NOTICE_CLOSE_KEEP = 7,    // close, still visible (it faded out itself)
  UI_NOTICE_HIDE = 8,          // hide, stay shown
  UI_NOTICE_REQUEUE = 9,       // a done notice waits again, behind its siblings
  UI_NOTICE_IS_SHOWN = 10,     // uint32_t*: 1 when it is the shown notice
  UI_NOTICE_LATER_WAITS = 11,  // uint32_t*: 1 when a later sibling waits
};
// Messages to a notice.
enum : uint32_t {
  UI_NOTICE_MSG_SHOWN = 70,
  UI_NOTICE_MSG_CLOSE = 71,
  UI_NOTICE_MSG_OTHER_WAITS = 72,
};

uint32_t UiPlacementContainerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiFrameQueueProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The process-wide set: the shown notice (0 none), and for tests a reset and
// the sequence counter's seam.
FrId UiFrameQueueShown();
void UiFrameQueueReset();
void UiFrameQueueSetCounter(uint32_t value);
