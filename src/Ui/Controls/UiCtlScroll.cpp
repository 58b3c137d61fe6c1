// The scroll-bar skin: arrows from an image list of the bar's direction, the
// track and the thumb from its textures, 16 units across.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

namespace {

HFrameImageList g_uiScrollArrows[2] = {nullptr, nullptr};  // vertical, horizontal

// The arrow's art by its direction: the forward arrow (part 1) moves towards
// larger positions and shows the increase cells, the back arrow the decrease
// cells; the pressed cells are 2 further on.
uint32_t UiScrollArrowCell(uint32_t kind, bool pressed) {
  const uint32_t cell = kind == CTL_SCROLL_BG_FORWARD_ARROW ? 0 : 1;
  return pressed ? cell + 2 : cell;
}

}  // namespace

uint32_t UiCtlScrollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const uint32_t axis = (msg->style & CTL_SCROLL_HORZ) ? 1 : 0;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlScrollProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
      EDASSERTMSG(!g_uiScrollArrows[0], "UiCtlScroll.cpp: the arrow lists made twice");
      g_uiScrollArrows[0] = UiCtlLoadArtCells(UI_ART_SCROLL_ARROWS_V, 16, 16, 4);
      g_uiScrollArrows[1] = UiCtlLoadArtCells(UI_ART_SCROLL_ARROWS_H, 16, 16, 4);
      break;
    case FR_MSG_CLASS_LAST_GONE:
      for (HFrameImageList& list : g_uiScrollArrows) {
        HandleCloseSafe(list);
        list = nullptr;
      }
      break;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      switch (rec->word0) {
        case CTL_SCROLL_BG_FORWARD_ARROW:
        case CTL_SCROLL_BG_BACK_ARROW: {
          const bool pressed = CtlGetMsg71(frame) == rec->word0;
          if (g_uiScrollArrows[axis])
            FrAddImageListCell(frame, &rec->rect, g_uiScrollArrows[axis], UiScrollArrowCell(rec->word0, pressed),
                               rec->layer, rec->out);
          return 0;
        }
        case CTL_SCROLL_BG_TRACK:
          UiCtlAddArtRect(frame, &rec->rect, axis ? UI_ART_SCROLL_TRACK_H : UI_ART_SCROLL_TRACK_V, nullptr,
                          UI_CTL_COMBINE_PLAIN, rec->layer);
          return 0;
        case CTL_SCROLL_BG_THUMB:
          UiCtlAddNineGrid(frame, &rec->rect, axis ? UI_ART_SCROLL_THUMB_H : UI_ART_SCROLL_THUMB_V, rec->layer,
                           rec->out);
          return 0;
        default:
          break;
      }
      break;
    }
    case CTL_SCROLL_MSG_METRICS:
      if (auto* m = reinterpret_cast<CtlScrollMetrics*>(p1)) *m = {16, 16};
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlSpinnerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
    *query->style |= CTL_SCROLL_ARROWS_ONLY;
    *query->baseProc = UiCtlScrollProc;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}
