// The divider: a line of one pixel unit (or a wide band) across its frame,
// standing upright with UI_CTL_DIVIDER_VERTICAL.
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <utility>

namespace {

// Draws, measures and spaces a divider from the style bits of the message alone, keeping no state
// between messages. UiCtlDividerProc answers margins and preferred size itself, while painting
// goes through UiDividerPaint and the message then still travels on to the next procedure. A wide
// divider is a nine-grid band; a plain one is a thin textured line, always built along x and
// turned afterwards when it must stand upright.
constexpr float kUiDividerWideGrowLeft = 7, kUiDividerWideGrowRight = 8, kUiDividerWideThickness = 12;

// Exchanges x and y, so a line built along x stands along y.
void UiDividerStandUp(HGrModel model) {
  // As rows of a transform these give x' = y + 0.5 and y' = x + 0.5, so the point (10, 2) lands on
  // (2.5, 10.5).
  static constexpr float kRows[3][4] = {{0, 1, 0, 0.5f}, {1, 0, 0, 0.5f}, {0, 0, 1, 0}};
  GrTransPush(GR_STACK_OBJECT);
  // The identity drops whatever transform was on the stack, so the model gets the exchange alone;
  // the pop then restores the caller's top.
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransMultiply(GR_STACK_OBJECT, kRows[0], kRows[1], kRows[2]);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

void UiDividerPaint(FrId frame, uint32_t style, FrRect r) {
  if (style & UI_CTL_DIVIDER_WIDE) {
    const FrRect band = {r.x0 - kUiDividerWideGrowLeft, r.y0, r.x1 + kUiDividerWideGrowRight, r.y1};
    static constexpr float kUiDividerWideMargins[4] = {5, 0, 5, 0};
    UiCtlAddNineGrid(frame, &band, UI_ART_DIVIDER_WIDE, 0, nullptr, kUiDividerWideMargins);
    return;
  }
  const bool vertical = style & UI_CTL_DIVIDER_VERTICAL;
  if (vertical) r = {r.y0, r.x0, r.y1, r.x1};
  static constexpr uint32_t kUiDividerSource[2] = {32, 1};
  HGrModel model = nullptr;
  UiCtlAddArtRect(frame, &r, (style & UI_CTL_DIVIDER_ALT) ? UI_ART_DIVIDER_ALT : UI_ART_DIVIDER, kUiDividerSource,
                  UI_CTL_COMBINE_PLAIN, 0, &model);
  if (!model) return;
  if (vertical) UiDividerStandUp(model);
  HandleClose(model);
}

}  // namespace

uint32_t UiCtlDividerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const uint32_t style = msg->style;
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (rec->mask & 1) UiDividerPaint(frame, style, rec->client);
      break;
    }
    case FR_MSG_ATTACH:
      FrSetMouseMask(frame, 0, ~0u);
      break;
    case FR_MSG_MARGINS: {
      const float u = FrGetPixelUnit();
      auto* m = reinterpret_cast<float*>(p2);
      // Sides 0 and 2 lie along x, 1 and 3 along y. A horizontal line thus takes 3u + u + 4u = 8u
      // of height.
      if (style & UI_CTL_DIVIDER_WIDE)
        m[0] = m[1] = m[2] = m[3] = 0;
      else if (style & UI_CTL_DIVIDER_VERTICAL)
        m[0] = 3 * u, m[1] = 0, m[2] = 3 * u, m[3] = 0;
      else
        m[0] = 0, m[1] = 3 * u, m[2] = 0, m[3] = 4 * u;
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      const float u = FrGetPixelUnit();
      // Just the extent across the line is answered; the other component of the answer stays as
      // the caller left it.
      const float thickness = (style & UI_CTL_DIVIDER_WIDE) ? kUiDividerWideThickness * u : u;
      if (style & UI_CTL_DIVIDER_VERTICAL)
        rec->answer->x = thickness;
      else
        rec->answer->y = thickness;
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
