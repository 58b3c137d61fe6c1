// The drop-list skin: the field's face by state with the glow, the open
// list's procedure and placement, and the field's text.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

namespace {
// Skins the drop list in two parts: UiCtlDropListProc for the closed field and UiCtlDropPopupProc
// for the list that opens from it. Both name a base procedure on the class query and pass on what
// they do not answer. The field hands the popup's procedure to the control in message 75, which is
// how the two are joined. No state is kept; face, glow and text colour are read from the frame at
// each draw.
constexpr uint32_t kUiDropTextLayer = 6;
constexpr uint32_t kUiDropTextLayout = FR_TEXT_VCENTRE, kUiDropTextRender = 0x10;
constexpr float kUiDropGlowInset = 3;
}  // namespace

uint32_t UiCtlDropListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDropListProc);
      return 0;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      // Backgrounds with a nonzero word0 are left to the base procedure.
      if (rec->word0 != 0) break;
      uint32_t art = UI_ART_DROP_LIST_DISABLED;
      // Open is tested first, so the disabled face appears only on a closed field.
      if (CtlDropListIsOpen(frame))
        art = UI_ART_DROP_LIST_OPEN;
      else if (FrIsEnabled(frame))
        art = UI_ART_DROP_LIST;
      UiCtlAddNineGrid(frame, &rec->rect, art, rec->layer, rec->out);
      if (FrIsMouseOver(frame)) {
        const FrRect& r = rec->rect;
        const FrRect glow = {r.x0 + kUiDropGlowInset, r.y0 + kUiDropGlowInset, r.x1 - kUiDropGlowInset,
                             r.y1 - kUiDropGlowInset};
        // Added after the face on the same layer, 3 inside it: a field {0, 0, 100, 30} glows in
        // {3, 3, 97, 27}.
        UiCtlAddGlow(frame, &glow, rec->layer);
      }
      return 0;
    }
    case FR_MSG_ENABLED_CHANGED:
    case FR_MSG_HOVER:
      // Face, glow and text colour depend on these states, so the field must be drawn anew when
      // one changes.
      FrInvalidate(frame);
      break;
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = 14, m[1] = 9, m[2] = 36, m[3] = 11;
      return 0;
    }
    case 75:
      if (auto* look = reinterpret_cast<CtlDropListPopupLook*>(p2)) *look = {UiCtlDropPopupProc, 4, -4, 5, -5};
      return 0;
    case 84: {
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      // The control's own layout and render flags are kept and ours are added to them; the colour
      // is chosen here from the enabled state.
      FrAddText(frame, rec->text, rec->length, rec->rect, rec->layoutFlags | kUiDropTextLayout, -1,
                rec->renderFlags | kUiDropTextRender, FrIsEnabled(frame) ? 0xFFFFFFFFu : UI_CTL_TEXT_DISABLED,
                rec->out, rec->models, kUiDropTextLayer);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlDropPopupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      // The base is the list skin, so the popup changes just the background and margins.
      CtlClassSetBase(p1, UiCtlListProc);
      return 0;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 != 0) break;
      UiCtlAddNineGrid(msg->frameId, &rec->rect, UI_ART_DROP_POPUP, rec->layer, rec->out);
      return 0;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = 4, m[1] = 4, m[2] = 4, m[3] = 2;
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
