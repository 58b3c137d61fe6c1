// The plain panel behind lists and dialog bodies, and the caption strip of
// windows without a dialog frame.
#include "Base/rtl/HandleApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <string>

// Paints the panel and the caption strip as nine-grid art, each in a frame procedure that keeps no
// state of its own. The panel reads its handler flags afresh on each message to choose art, layer
// and margins, so a change to a flag's meaning has to be made in both the paint and the margin
// case. The caption draws its strip and title at the top edge and reserves room there through its
// margins. Both pass paint messages on after drawing.
uint32_t UiCtlPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const uint32_t flags = msg->handlerFlags;
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      uint32_t layer = 0, art = UI_ART_PANEL_PLAIN;
      // The first match wins: overlay combined with dark gives the overlay art. Only overlay
      // leaves layer 0, so for it the mask test below looks at bit 9.
      if (flags & UI_CTL_PANEL_OVERLAY)
        layer = 9, art = UI_ART_PANEL_OVERLAY;
      else if (flags & UI_CTL_PANEL_WIDE)
        art = UI_ART_PANEL_WIDE;
      else if (flags & UI_CTL_PANEL_RAISED)
        art = UI_ART_PANEL_RAISED;
      else if (flags & UI_CTL_PANEL_SUNKEN)
        art = UI_ART_PANEL_SUNKEN;
      else if (flags & UI_CTL_PANEL_DARK)
        art = UI_ART_PANEL_DARK;
      if (!(rec->mask & (1u << layer))) break;
      // The frame keeps its own reference; ours is asked for only to tint it.
      HGrModel model = nullptr;
      UiCtlAddNineGrid(frame, &rec->outer, art, layer, (flags & UI_CTL_PANEL_HALF) ? &model : nullptr);
      if (model) {
        GrModelSetColor(model, 0x80FFFFFFu);
        HandleClose(model);
      }
      break;
    }
    case FR_MSG_MARGINS: {
      if (flags & UI_CTL_PANEL_OVERLAY) break;
      auto* m = reinterpret_cast<float*>(p2);
      const bool wide = flags & UI_CTL_PANEL_WIDE;
      m[0] = m[2] = wide ? 4 : 6;
      m[1] = wide ? 9 : 4;
      m[3] = wide ? 10 : 4;
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlCaptionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      const FrRect& o = rec->outer;
      if (rec->mask & 1) {
        const FrRect strip = {o.x0 + 5, o.y1 - 20, o.x1 - 5, o.y1 + 12};
        UiCtlAddNineGrid(frame, &strip, UI_ART_CAPTION_STRIP, 0, nullptr);
      }
      const wchar* title = FrGetTitle(frame);
      // Mask 8 is bit 3, matching the layer the text is added to. A null or empty title draws no
      // text, though the strip stays.
      if ((rec->mask & 8) && title && *title) {
        const std::u16string text = title;
        const float rect[4] = {o.x0 + 32, o.y1 - 20, o.x1 - 32, o.y1};
        FrAddText(frame, text.c_str(), uint32_t(text.size()), rect, 0, 20, 0, 0xFFDCDCDCu, nullptr, nullptr, 3);
      }
      break;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[1] = m[2] = 0;
      // Matches the 20 units that the strip and title reach inward from o.y1; change them
      // together, or the reserved room no longer fits the strip.
      m[3] = 20;
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
