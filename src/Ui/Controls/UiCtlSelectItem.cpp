// The selectable-entry skin: its margins, text colours by state and the
// selection border.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtDrawApi.h"

namespace {
// Draws a selectable entry on top of CtlTextSelectableProc, which sends it separate messages for
// the text, the number and the bar. Text goes on layer 6 and the selection border on layer 5,
// whose paint mask bit is 0x20, or 1 shifted by 5. Colour and border are worked out from the
// frame's state at each draw, so nothing is stored here.
constexpr uint32_t kUiSelItemTextLayer = 6, kUiSelItemBorderMask = 0x20, kUiSelItemBorderLayer = 5;
}  // namespace

uint32_t UiCtlSelectItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlTextSelectableProc);
      return 0;
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = 1, m[1] = 0, m[2] = 1, m[3] = 2;
      return 0;
    }
    case CTL_SELTEXT_MSG_DRAW_TEXT:
    case CTL_SELTEXT_MSG_DRAW_NUMBER: {
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      uint32_t colour = UI_CTL_TEXT_NORMAL;
      // Tested first, so a disabled entry keeps the disabled colour even when CtlGetMsg74Zero is
      // nonzero.
      if (!FrIsEnabled(frame))
        colour = UI_CTL_TEXT_DISABLED;
      else if (CtlGetMsg74Zero(frame))
        colour = UI_CTL_TEXT_HIGHLIGHTED;
      // The number's flags are the text's 16 with bit 1 added.
      const uint32_t render = msg->message == CTL_SELTEXT_MSG_DRAW_TEXT ? 16 : 17;
      FrAddText(frame, rec->text, rec->length, rec->rect, rec->layoutFlags | FR_TEXT_VCENTRE, -1,
                rec->renderFlags | render, colour, rec->out, rec->models, kUiSelItemTextLayer);
      return 0;
    }
    case CTL_SELTEXT_MSG_DRAW_BAR: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (rec->mask & kUiSelItemBorderMask) {
        const FrRect box = {0, 0, rec->width, rec->height};
        const bool hot = CtlGetMsg73Zero(frame) && FrIsMouseOver(frame);
        UiArtDrawSelectBorder(frame, &box, kUiSelItemBorderLayer, CtlGetMsg74Zero(frame), hot, nullptr);
      }
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
