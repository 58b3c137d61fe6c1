// The window placement handle: it copies its target's rectangle, lets the
// player drag, size and nudge the target through it, and saves where the
// target ends up in the target's window preference.
#include "Base/rtl/AssertApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>

namespace {

// The handle floats above the windows it stands for.
constexpr uint32_t kUiPlaceClassStyle = 0x20;
// A target of this style keeps anchors to the edges even when centred.
constexpr uint32_t kUiPlaceForcedAnchors = 2048;
constexpr float kUiPlaceGripHalf = 4;
// Squared difference of the handle's and the target's sizes beyond which
// the handle's own rectangle is drawn too.
constexpr float kUiPlaceSizeSlack = 64;
constexpr uint32_t kUiPlaceSolid = 0xFFFFFFFFu, kUiPlaceStipple = 0x0F0F0F0Fu;
constexpr uint32_t kUiPlaceOutlineLayer = 0, kUiPlaceTitleLayer = 3;
constexpr uint32_t kUiPlaceOutlineMask = 0x1, kUiPlaceTitleMask = 0x8;
constexpr uint32_t kUiPlaceTitleColour = 0xFFFFFF00u;
constexpr int32_t kUiPlaceTitleStyle = 64;
constexpr uint32_t kUiPlaceKeyDown = 28, kUiPlaceKeyLeft = 29, kUiPlaceKeyRight = 30, kUiPlaceKeyUp = 31;
constexpr uint32_t kUiPlaceDoubleClick = 0x1;

struct UiPlaceGeometry {
  Vec2 pos, size, parent;
};

UiPlaceGeometry UiPlaceGeometryOf(FrId frame) {
  UiPlaceGeometry g = {};
  FrGetGeometry(frame, &g.pos, &g.size, &g.parent, nullptr);
  return g;
}

// The grip box of a part (4 to 11) of a rectangle.
FrRect UiPlaceGripBox(uint32_t part, const FrRect& r) {
  const float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
  Vec2 at = {};
  switch (part) {
    case UI_PLACE_GRIP_X0_Y1: at = {r.x0, r.y1}; break;
    case UI_PLACE_GRIP_X1_Y1: at = {r.x1, r.y1}; break;
    case UI_PLACE_GRIP_X1_Y0: at = {r.x1, r.y0}; break;
    case UI_PLACE_GRIP_X0_Y0: at = {r.x0, r.y0}; break;
    case UI_PLACE_GRIP_Y1: at = {mx, r.y1}; break;
    case UI_PLACE_GRIP_X1: at = {r.x1, my}; break;
    case UI_PLACE_GRIP_Y0: at = {mx, r.y0}; break;
    default: at = {r.x0, my}; break;
  }
  return {at.x - kUiPlaceGripHalf, at.y - kUiPlaceGripHalf, at.x + kUiPlaceGripHalf, at.y + kUiPlaceGripHalf};
}

void UiPlaceOutline(FrId frame, const FrRect& r, uint32_t colour, uint32_t pattern) {
  const FrOutlineRec rec = {colour, pattern, kUiPlaceOutlineLayer, nullptr};
  FrAddModelRec(frame, &r, &rec);
}

class UiCtlPlace : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) *reinterpret_cast<FrClassQueryRec*>(p1)->style |= kUiPlaceClassStyle;
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const UiCtlPlaceRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "UiCtlPlace: created without its record");
    EDASSERTMSG(rec->windowPref < PR_WINDOW_COUNT, "UiCtlPlace: a window preference out of range");
    m_target = rec->target;
    m_pref = rec->windowPref;
    PrGetWindow(m_pref, &m_saved);
    Place();
    FrListen(frameId, PR_MSG_WINDOW_CHANGED);
    FrListen(frameId, GameEvtUiCustomizeEnded::kNumber);
    FrListen(frameId, GameEvtUiCustomizeShown::kNumber);
  }

  // While missing, the handle looks once a frame, after the layout pass: a
  // target moved since the last one has its new rectangle only then.
  void OnDraw(uintptr_t) override {
    EDASSERTMSG(m_missing, "UiCtlPlace: a look for the target while it is placed");
    Place();
  }

  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    const FrId target = Target();
    if (!target) return;
    const UiPlaceGeometry t = UiPlaceGeometryOf(target), h = UiPlaceGeometryOf(frameId);
    const FrRect own = {0, 0, paint->width, paint->height};
    if (paint->mask & kUiPlaceOutlineMask) {
      const bool focused = FrHasFocus(frameId) != 0;
      const uint32_t colour = focused         ? UI_PLACE_FOCUS_COLOUR
                              : paint->hover ? UI_PLACE_HOVER_COLOUR
                                             : UI_PLACE_COLOUR;
      const Vec2 at = {t.pos.x - h.pos.x, t.pos.y - h.pos.y};
      UiPlaceOutline(frameId, {at.x, at.y, at.x + t.size.x, at.y + t.size.y}, colour, kUiPlaceSolid);
      const float dx = h.size.x - t.size.x, dy = h.size.y - t.size.y;
      if (dx * dx + dy * dy > kUiPlaceSizeSlack) UiPlaceOutline(frameId, own, colour, kUiPlaceStipple);
      if (focused)
        for (uint32_t part = UI_PLACE_GRIP_X0_Y1; part <= UI_PLACE_GRIP_X0; ++part)
          UiPlaceOutline(frameId, UiPlaceGripBox(part, own), colour, kUiPlaceSolid);
    }
    if (paint->mask & kUiPlaceTitleMask) {
      const wchar* title = FrGetTitle(target);
      if (title && *title) {
        float rect[4] = {own.x0 + 1, own.y0 + 1, own.x1 + 1, own.y1 + 1};
        // A handle smaller than its title (a HUD icon's) gives the title the
        // room of one whole line, growing to the left and down from the
        // handle's top right, and kept inside the parent.
        const float unbounded[4] = {0, 0, 1e6f, 1e6f};
        const Vec2 need = FrMeasureText(frameId, title, uint32_t(-1), unbounded, FR_TEXT_SINGLE_LINE,
                                        kUiPlaceTitleStyle, 0, nullptr);
        if (need.x > rect[2] - rect[0]) {
          rect[0] = std::max(rect[2] - need.x, -h.pos.x);
          rect[2] = rect[0] + need.x;
        }
        if (need.y > rect[3] - rect[1]) rect[1] = rect[3] - need.y;
        FrAddText(frameId, title, uint32_t(-1), rect, 0, kUiPlaceTitleStyle, 0, kUiPlaceTitleColour, nullptr,
                  nullptr, kUiPlaceTitleLayer);
      }
    }
  }

  // The key as delivered: the arrow keys move the target by a pixel.
  void OnKeyDown(uintptr_t p) override {
    const uint32_t key = reinterpret_cast<const FrKeyMsgRec*>(p)->code;
    const float unit = FrGetPixelUnit();
    Vec2 step = {};
    switch (key) {
      case kUiPlaceKeyDown: step = {0, -unit}; break;
      case kUiPlaceKeyLeft: step = {-unit, 0}; break;
      case kUiPlaceKeyRight: step = {unit, 0}; break;
      case kUiPlaceKeyUp: step = {0, unit}; break;
      default: return;
    }
    const FrId target = Target();
    if (!target) return;
    const UiPlaceGeometry t = UiPlaceGeometryOf(target);
    const Vec2 pos = {t.pos.x + step.x, t.pos.y + step.y};
    const uint32_t flags = Anchors(target, pos, t.size, t.parent);
    FrSetRectAnchored(target, pos, t.size, flags);
    FrSetRectAnchored(frameId, pos, t.size, flags);
    Save();
  }

  // {x, y, width, height} of the handle in its parent, then the parent's size.
  void OnPlaced(uintptr_t p) override {
    if (m_missing) return;
    const FrId target = Target();
    if (!target) return;
    const auto* placed = reinterpret_cast<const float*>(p);
    const Vec2 pos = {placed[0], placed[1]}, size = {placed[2], placed[3]}, parent = {placed[4], placed[5]};
    Vec2 want = FrGetPreferredSize(target, size);
    if (want.x == 0) want.x = size.x;
    if (want.y == 0) want.y = size.y;
    const uint32_t a = m_active;
    const bool x0Grip = a == UI_PLACE_GRIP_X0_Y1 || a == UI_PLACE_GRIP_X0_Y0 || a == UI_PLACE_GRIP_X0;
    const bool y1Grip = a == UI_PLACE_GRIP_X0_Y1 || a == UI_PLACE_GRIP_X1_Y1 || a == UI_PLACE_GRIP_Y1;
    const Vec2 at = {x0Grip ? pos.x + size.x - want.x : pos.x, y1Grip ? pos.y : pos.y + size.y - want.y};
    FrSetRectAnchored(target, at, want, Anchors(target, at, want, parent));
    FrInvalidate(frameId);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == PR_MSG_WINDOW_CHANGED) {
      if (uint32_t(p) == m_pref && !m_missing) StartLooking();
    } else if (message == GameEvtUiCustomizeEnded::kNumber) {
      FrDestroy(frameId);
    } else if (message == GameEvtUiCustomizeShown::kNumber) {
      FrShow(frameId, GameEvtValueOf<GameEvtUiCustomizeShown>(p) != 0);
    }
    return 0;
  }

  // Message 21: the part under the point, nothing outside the handle.
  void HitTest(const FrHitRec* hit) const {
    const FrRect own = {0, 0, hit->width, hit->height};
    for (uint32_t part = UI_PLACE_GRIP_X0_Y1; part <= UI_PLACE_GRIP_X0; ++part) {
      if (UiCtlHitInside(hit, UiPlaceGripBox(part, own))) {
        *hit->code = part;
        return;
      }
    }
    if (UiCtlHitInside(hit, own)) *hit->code = UI_PLACE_INSIDE;
  }

  // Message 41, told of every change of the pressed or hovered part: a part
  // pressed takes the focus; a double click inside puts the window back where
  // it was when the handle was made, its visibility kept.
  void Press(const FrNonClientRec* rec) {
    const bool pressed = rec->pressed && rec->pressed < 32 && (rec->mask & (1u << rec->pressed));
    if (!pressed || !Target()) return;
    FrSetFocus(frameId);
    if ((rec->flags & kUiPlaceDoubleClick) && rec->pressed == UI_PLACE_INSIDE) {
      const uint32_t visible = PrIsWindowVisible(m_pref);
      PrSetWindow(m_pref, &m_saved);
      PrSetWindowVisible(m_pref, visible);
    }
    m_active = rec->pressed;
    FrInvalidateLayers(frameId, kUiPlaceOutlineMask);
  }

  // A move or resize finished: the handle snaps to the target, which is saved.
  void Finish() {
    Place();
    Save();
  }

 private:
  FrId Target() const { return FrGetChild(FrGetParent(frameId), m_target); }

  static uint32_t Anchors(FrId target, Vec2 pos, Vec2 size, Vec2 parent) {
    return UiCalcAnchorFlags(pos, size, parent, FrTestStyle(target, kUiPlaceForcedAnchors) != 0);
  }

  void StartLooking() {
    m_missing = true;
    FrListen(frameId, FR_BCAST_LAID_OUT);
  }

  void Place() {
    const FrId target = Target();
    const UiPlaceGeometry t = target ? UiPlaceGeometryOf(target) : UiPlaceGeometry{};
    if (target && (t.size.x > 0 || t.size.y > 0)) {
      if (m_missing) {
        m_missing = false;
        FrUnlisten(frameId, FR_BCAST_LAID_OUT);
      }
      FrSetRectAnchored(frameId, t.pos, t.size, Anchors(target, t.pos, t.size, t.parent));
      return;
    }
    if (!m_missing) StartLooking();
  }

  void Save() const {
    const FrId target = Target();
    if (!target) return;
    FrPlacement placement = {};
    FrGetPlacement(target, &placement);
    const PrFramePlacement frame = {placement.flags, placement.minX, placement.minY, placement.maxX, placement.maxY};
    PrWindowPlacement rec = {};
    PrWindowFromPlacement(&frame, m_pref, &rec);
    PrSetWindow(m_pref, &rec);
  }

  bool m_missing = false;
  int32_t m_target = 0;
  uint32_t m_active = 0;
  uint32_t m_pref = 0;
  PrWindowPlacement m_saved = {};
};

UiCtlPlace* UiPlaceOf(const FrMsgRec* msg) { return static_cast<UiCtlPlace*>(UiCtlInstanceGet(msg)); }

}  // namespace

uint32_t UiCtlPlaceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_HIT_OUTER:
      UiPlaceOf(msg)->HitTest(reinterpret_cast<const FrHitRec*>(p1));
      return 0;
    case FR_MSG_FOCUS:
      FrInvalidateLayers(msg->frameId, kUiPlaceOutlineMask);
      break;
    case FR_MSG_NONCLIENT:
      UiPlaceOf(msg)->Press(reinterpret_cast<const FrNonClientRec*>(p1));
      break;
    case FR_MSG_MOVE_END:
    case FR_MSG_RESIZE_END:
      UiPlaceOf(msg)->Finish();
      break;
    default:
      break;
  }
  return UiCtlInstanceProc<UiCtlPlace>(msg, p1, p2);
}
