// The tip window skin, the base of every tooltip: a tinted or plain balloon
// with an optional close box.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

namespace {
// One list serves all tip frames: it is made at the class's first use and closed when the last one
// goes. Setting it back to null lets a later first use pass its assertion, and painting leaves the
// box out while it is null.
HFrameImageList g_uiTipCloseBox = nullptr;

// The text control's colour and style-flag messages.
constexpr uint32_t kUiTipTextColourMsg = 74, kUiTipTextFlagsMsg = 75;

// A 16 by 16 box set 4 in from the x1 and y1 edges: an outer rectangle {0, 0, 200, 100} gives
// {180, 80, 196, 96}. Painting and hit testing both take it from here, so the clickable area stays
// on the drawn box.
FrRect UiTipCloseBoxRect(const FrRect& o) { return {o.x1 - 4 - 16, o.y1 - 4 - 16, o.x1 - 4, o.y1 - 4}; }
}  // namespace

uint32_t UiCtlTipProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const uint32_t flags = msg->handlerFlags;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
      EDASSERTMSG(!g_uiTipCloseBox, "UiCtlTip.cpp: the close-box list made twice");
      g_uiTipCloseBox = UiCtlLoadCloseBoxes(UI_ART_CLOSE_BOX, 3);
      break;
    case FR_MSG_CLASS_LAST_GONE:
      HandleClose(g_uiTipCloseBox);
      g_uiTipCloseBox = nullptr;
      break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      const FrRect& o = rec->outer;
      // The top byte of the tint alone decides between tinted and plain: 0x80FF0000 is tinted,
      // while 0x00FF0000 counts as no tint.
      const uint32_t tint = msg->userData ? uint32_t(*msg->userData) : 0;
      if ((rec->mask & 1) && (tint >> 24)) {
        const FrRect fill = {o.x0 + 2, o.y0 + 2, o.x1 - 2, o.y1 - 2};
        UiCtlAddTintFill(frame, &fill, tint, 0);
      }
      // The body goes on layer 1, above the tint fill on layer 0 and below the close box on layer
      // 2; each mask bit stands for one of these layers.
      if (rec->mask & 2) UiCtlAddNineGrid(frame, &o, (tint >> 24) ? UI_ART_TIP_TINT_BODY : UI_ART_TIP_BODY, 1, nullptr);
      if ((rec->mask & 4) && (flags & UI_CTL_TIP_CLOSE_BOX) && g_uiTipCloseBox) {
        const FrRect box = UiTipCloseBoxRect(o);
        FrAddImageListCell(frame, &box, g_uiTipCloseBox, UiCtlCloseBoxCell(rec->pressed, rec->hover), 2, nullptr);
      }
      break;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[2] = 7;
      m[1] = 9;
      // 20 is the box's side of 16 plus its inset of 4.
      m[3] = (flags & UI_CTL_TIP_CLOSE_BOX) ? 20 : 9;
      return 0;
    }
    case FR_MSG_HIT_OUTER: {
      const auto* hit = reinterpret_cast<const FrHitRec*>(p1);
      // The record gives only a width and height, so the rectangle starts at the origin. A hit
      // answers code 2 and ends here; other points go on to the next procedure.
      if ((flags & UI_CTL_TIP_CLOSE_BOX) && UiCtlHitInside(hit, UiTipCloseBoxRect({0, 0, hit->width, hit->height}))) {
        *hit->code = 2;
        return 0;
      }
      break;
    }
    case FR_MSG_NONCLIENT:
      // The pressed and hover looks show only in the close box, so its layer alone is redrawn.
      if (reinterpret_cast<const FrNonClientRec*>(p1)->mask & 4) FrInvalidateLayers(frame, 4);
      break;
    case UI_CTL_MSG_SET_TINT:
      UiCtlSetTint(msg, p1);
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlTipTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      *reinterpret_cast<const FrClassQueryRec*>(p1)->baseProc = CtlTextProc;
      return 0;
    case FR_MSG_ATTACH:
      FrSendMsg(frame, kUiTipTextColourMsg, 0xFFFFFFFFu, 0);
      FrSendMsg(frame, kUiTipTextFlagsMsg, 16, 0);
      FrSetTextStyle(frame, 8);
      break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      // This skin draws its body on layer 2, under mask bit 4, not on layer 1 as the tip window
      // does.
      if (rec->mask & 4) UiCtlAddNineGrid(frame, &rec->outer, UI_ART_TIP_TEXT_BODY, 2, nullptr);
      break;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[2] = 12;
      m[1] = m[3] = 8;
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
