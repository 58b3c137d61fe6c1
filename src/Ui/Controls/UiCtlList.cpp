// The list skin: the selection border, the bar skin and spacings, and the
// item text colours.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtDrawApi.h"

namespace {
// Gives the engine's list its look by layering over CtlListProc, which it names as the base when
// the class is queried. The messages it answers end here; everything else, including a background
// whose word0 is not 1, goes on to the next procedure.
constexpr uint32_t kUiListTextLayer = 6, kUiListTextRender = 0x10;
constexpr uint32_t kUiListBorderLayer = 4;  // under the text
}  // namespace

uint32_t UiCtlListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlListProc);
      return 0;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 != 1) break;
      const FrRect& r = rec->rect;
      // Grows more on the right than on the left: a rectangle from 10 to 110 in x and 20 to 36 in
      // y becomes 7 to 115 and 19 to 37.
      const FrRect grown = {r.x0 - 3, r.y0 - 1, r.x1 + 5, r.y1 + 1};
      UiArtDrawSelectBorder(frame, &grown, kUiListBorderLayer, 1, 0, nullptr);
      return 0;
    }
    case CTL_LIST_METRICS:
      if (auto* m = reinterpret_cast<CtlListMetrics*>(p2)) *m = {UiCtlScrollProc, 4, 2, 4, 2, 2, 2};
      return 0;
    case CTL_LIST_TEXT_SELECTABLE:
    case CTL_LIST_TEXT_UNSELECTABLE:
    case CTL_LIST_TEXT_SELECTED: {
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      // Selectable items keep this colour; the two tests below replace it for the other states.
      uint32_t colour = UI_CTL_TEXT_NORMAL;
      if (msg->message == CTL_LIST_TEXT_UNSELECTABLE) colour = UI_CTL_TEXT_DISABLED;
      if (msg->message == CTL_LIST_TEXT_SELECTED) colour = UI_CTL_TEXT_HIGHLIGHTED;
      FrAddText(frame, rec->text, rec->length, rec->rect, rec->layoutFlags, -1, rec->renderFlags | kUiListTextRender,
                colour, rec->out, rec->models, kUiListTextLayer);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
