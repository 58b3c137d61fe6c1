// The placement container: children at their preferred sizes, anchored to the
// edges of the parent the container sits near.
#include "Ui/UiFrameQueueApi.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {
// One axis of a child of `extent` in `room`: at 0 by the near flag, at the
// far edge by the far flag, else centred.
float UiPlacementAt(uint32_t flags, uint32_t nearFlag, uint32_t farFlag, float room, float extent) {
  if (flags & nearFlag) return 0;
  if (flags & farFlag) return room - extent;
  return (room - extent) / 2;
}
}  // namespace

uint32_t UiPlacementContainerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH:
      FrSetMouseMask(frame, 0, ~0u);
      break;
    case FR_MSG_PLACED: {
      // {x, y, width, height} in the parent, then the parent's size.
      const auto* placed = reinterpret_cast<const float*>(p1);
      const uint32_t flags =
          UiCalcAnchorFlags({placed[0], placed[1]}, {placed[2], placed[3]}, {placed[4], placed[5]}, false);
      if (msg->userData && *msg->userData != flags) {
        *msg->userData = flags;
        FrRequestLayout(frame);
      }
      break;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* sized = reinterpret_cast<const float*>(p1);
      const float width = sized[0], height = sized[1];
      const uint32_t flags = msg->userData ? uint32_t(*msg->userData) : 0;
      for (FrId child = FrGetRelative(frame, 1, 0); child; child = FrGetRelative(frame, 5, child)) {
        const Vec2 size = FrGetPreferredSize(child, {width, height});
        FrSetRect(child,
                  {UiPlacementAt(flags, UI_ANCHOR_LEFT, UI_ANCHOR_RIGHT, width, size.x),
                   UiPlacementAt(flags, UI_ANCHOR_LOW, UI_ANCHOR_HIGH, height, size.y)},
                  size);
      }
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      *rec->answer = {rec->availWidth, rec->availHeight};
      return 0;
    }
    case UI_PLACEMENT_MSG_CREATE: {
      const auto* rec = reinterpret_cast<const UiPlacementChildRec*>(p1);
      EDASSERTMSG(rec, "UiPlacementContainer: create without a record");
      return FrCreate(frame, rec->style | UI_PLACEMENT_CHILD_STYLE, rec->childId, rec->proc, rec->data, nullptr);
    }
    case UI_PLACEMENT_MSG_DESTROY: {
      const FrId child = FrGetChild(frame, int32_t(p1));
      EDASSERTMSG(child, "UiPlacementContainer: destroying a child it does not have");
      FrDestroy(child);
      return 0;
    }
    case UI_PLACEMENT_MSG_FIND:
      return FrGetChild(frame, int32_t(p1));
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
