// The hint balloon skin in its three variants, with an optional close box.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

namespace {
// The close-box lists of the plain variant and of variants 2 and 4.
HFrameImageList g_uiHintCloseBoxes[3] = {};

// The result, 0 to 2, indexes both the body art and the close-box lists. The ALT flag is tested
// first, so it wins when both flags are set.
uint32_t UiHintVariant(uint32_t flags) {
  if (flags & UI_CTL_HINT_ALT) return 1;
  if (flags & UI_CTL_HINT_WARN) return 2;
  return 0;
}
// A 16 by 16 box in the top right corner, as y grows upward: an outer rectangle of 100 by 60 gives
// x 82 to 98 and y 34 to 50. Painting and hit testing share it, so the visible box and the
// clickable one stay the same.
FrRect UiHintCloseBoxRect(const FrRect& o) { return {o.x1 - 2 - 16, o.y1 - 10 - 16, o.x1 - 2, o.y1 - 10}; }
}  // namespace

uint32_t UiCtlHintProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const uint32_t flags = msg->handlerFlags;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE: {
      // The last two variants use the same art but load a list each, so the loop that closes the
      // lists can release every entry once.
      const uint32_t art[3] = {UI_ART_HINT_CLOSE_BOX, UI_ART_HINT_CLOSE_BOX_ALT, UI_ART_HINT_CLOSE_BOX_ALT};
      for (uint32_t i = 0; i < 3; ++i) {
        EDASSERTMSG(!g_uiHintCloseBoxes[i], "UiCtlHint.cpp: a close-box list made twice");
        g_uiHintCloseBoxes[i] = UiCtlLoadCloseBoxes(art[i], 2);
      }
      break;
    }
    case FR_MSG_CLASS_LAST_GONE:
      for (HFrameImageList& list : g_uiHintCloseBoxes) {
        HandleClose(list);
        // Cleared so that the assertion above holds if the class comes into use again, and so that
        // painting skips a closed list.
        list = nullptr;
      }
      break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      const uint32_t variant = UiHintVariant(flags);
      if (rec->mask & 2) {
        const uint32_t body[3] = {UI_ART_HINT_BODY, UI_ART_HINT_BODY_ALT, UI_ART_HINT_BODY_WARN};
        UiCtlAddNineGrid(frame, &rec->outer, body[variant], 1, nullptr);
      }
      if ((rec->mask & 4) && (flags & UI_CTL_HINT_CLOSE_BOX) && g_uiHintCloseBoxes[variant]) {
        const FrRect box = UiHintCloseBoxRect(rec->outer);
        // The 2 is the code that the hit test below reports for the close box; a hovered or
        // pressed box shows the second cell.
        const uint32_t cell = rec->hover == 2 || rec->pressed == 2 ? 1 : 0;
        FrAddImageListCell(frame, &box, g_uiHintCloseBoxes[variant], cell, 2, nullptr);
      }
      break;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[2] = 10;
      m[1] = 12;
      // With a close box the top margin is its 10 offset plus its 16 height, so the content begins
      // just below it.
      m[3] = (flags & UI_CTL_HINT_CLOSE_BOX) ? 26 : 12;
      return 0;
    }
    case FR_MSG_HIT_OUTER: {
      const auto* hit = reinterpret_cast<const FrHitRec*>(p1);
      if ((flags & UI_CTL_HINT_CLOSE_BOX) && UiCtlHitInside(hit, UiHintCloseBoxRect({0, 0, hit->width, hit->height}))) {
        *hit->code = 2;
        return 0;
      }
      break;
    }
    case FR_MSG_NONCLIENT:
      // Only the layer with the close box is redrawn; the body does not depend on hover.
      if (reinterpret_cast<const FrNonClientRec*>(p1)->mask & 4) FrInvalidateLayers(frame, 4);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
