// The chat's auto-complete edit with the edit-box look, and its suggestion
// popup, turned upside down while it stands in the lower half of its parent.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <utility>

namespace {

// Whether the popup's vertical centre lies below its parent's (y grows upward).
bool UiEditAutoPopupLow(FrId popup) {
  Vec2 pos = {}, size = {}, parentSize = {};
  FrGetGeometry(popup, &pos, &size, &parentSize, nullptr);
  return pos.y + size.y / 2 < parentSize.y / 2;
}

}  // namespace

uint32_t UiCtlEditAutoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlEditAutoProc);
      return 0;
    case FR_MSG_ATTACH:
      FrAddHandler(msg->frameId, UiCtlEditBoxProc, 0);
      break;
    case CTL_EDITAUTO_MSG_LOOK:
      if (auto* look = reinterpret_cast<CtlEditAutoLook*>(p1))
        *look = {UiCtlSelectItemProc, UiCtlEditAutoPopupProc, 1.0f, -1.0f, 0, 0, 100.0f};
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlEditAutoPopupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 != 0) break;
      FrRect r = rec->rect;
      if (UiEditAutoPopupLow(frame)) std::swap(r.y0, r.y1);
      UiCtlAddNineGrid(frame, &r, UI_ART_EDIT_AUTO_POPUP, rec->layer, rec->out);
      return 0;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = 4, m[1] = 4, m[2] = 4, m[3] = 2;
      if (UiEditAutoPopupLow(frame)) std::swap(m[1], m[3]);
      return 0;
    }
    default:
      break;
  }
  return UiCtlViewProc(msg, p1, p2);
}
