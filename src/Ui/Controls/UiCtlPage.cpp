// The tabbed-page skins: the control's look answer, the page body and the tab.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

namespace {
// Dresses the tabbed page with three procedures that work as a set. The page's own, based on
// CtlPageProc, answers the look message with the body and tab procedures, which paint and space
// their own frames. The page itself adds no margins; the body and the tab each set theirs.
// Messages not answered outright go on to the next procedure.
constexpr uint32_t kUiPageLookMsg = 78;
constexpr uint32_t kUiTabCaptionMsg = 79, kUiTabCaptionRender = 0x40;
}  // namespace

uint32_t UiCtlPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlPageProc);
      return 0;
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[1] = m[2] = m[3] = 0;
      return 0;
    }
    // A non-zero p1 gets an empty look, without the body and tab procedures. A null p2 is left
    // alone and the message still counts as answered.
    case kUiPageLookMsg:
      // Asked with a hidden tab row, the skin stays out of the way.
      if (auto* look = reinterpret_cast<CtlPageLook*>(p2))
        *look = p1 == 0 ? CtlPageLook{UiCtlPageBodyProc, UiCtlPageTabProc, 8, 0, -2, 26, 0} : CtlPageLook{};
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlPageBodyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      // Bit 0 stands for layer 0, the one drawn into here. The break lets the next procedure see
      // the paint message too.
      if (rec->mask & 1) UiCtlAddNineGrid(msg->frameId, &rec->outer, UI_ART_PAGE_BODY, 0, nullptr);
      break;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = 8, m[1] = 8, m[2] = 8, m[3] = 12;
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlPageTabProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND:
      // Answered without drawing, so the next procedure never gets to add a background to the
      // tab's art.
      return 0;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (rec->mask & 1)
        UiCtlAddNineGrid(frame, &rec->outer, CtlGetMsg72(frame) ? UI_ART_PAGE_TAB_SELECTED : UI_ART_PAGE_TAB, 0,
                         nullptr);
      break;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      const bool selected = CtlGetMsg72(frame) != 0;
      // The second and fourth margins add up to 16 either way (4 + 12 or 2 + 14), so selecting a
      // tab shifts its caption by 2 without changing the total space.
      m[0] = 16, m[1] = selected ? 4 : 2, m[2] = 16, m[3] = selected ? 12 : 14;
      return 0;
    }
    case kUiTabCaptionMsg: {
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      FrAddText(frame, rec->text, rec->length, rec->rect, rec->layoutFlags, -1, rec->renderFlags | kUiTabCaptionRender,
                FrIsEnabled(frame) ? 0xFFFFFFFFu : UI_CTL_TEXT_DISABLED, rec->out, rec->models, 6);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
