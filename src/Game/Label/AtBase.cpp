// What every world label shares: the module's start and stop, the two
// background materials, the placing of a label at its agent's screen point
// and the messages every label procedure hands on.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvApi.h"
#include "Game/Label/AtApi.h"
#include "Game/Label/AtInternal.h"

namespace {

constexpr uint32_t kAtBaseMaterialFlags = 992;
constexpr uint32_t kAtBaseLightArgb = 0x40000000, kAtBaseDarkArgb = 0x80000000;
// Room added around a label's preferred size.
constexpr float kAtBaseMargin = 3;

// `started` guards the two materials: painting tests it before using either. `viewWidth` is set
// apart from it, and a stop leaves it as it was.
struct AtBaseState {
  HGrMaterial light = nullptr, dark = nullptr;
  bool started = false;
  float viewWidth = 0;  // 0: the root's
};
AtBaseState s_atBase;

// A second start returns before building, so the handles already held are not overwritten and
// lost.
void AtBaseStart() {
  EDASSERTMSG(!s_atBase.started, "AtBase: started twice");
  if (s_atBase.started) return;
  s_atBase.light = GrBuildSolidMaterial(kAtBaseLightArgb, kAtBaseMaterialFlags, 0);
  s_atBase.dark = GrBuildSolidMaterial(kAtBaseDarkArgb, kAtBaseMaterialFlags, 0);
  s_atBase.started = true;
}

void AtBaseStop() {
  EDASSERTMSG(s_atBase.started && s_atBase.light && s_atBase.dark, "AtBase: stopped without a start");
  HandleCloseSafe(s_atBase.light);
  HandleCloseSafe(s_atBase.dark);
  s_atBase.light = s_atBase.dark = nullptr;
  s_atBase.started = false;
}

// Flag and frame change together, so Update can tell from the flag alone whether the frame needs
// showing or hiding again.
void AtBaseHide(AtLabel* label) {
  label->flags |= AT_FLAG_HIDDEN;
  FrShow(label->frame, 0);
}

// The point the label hangs at, by the anchor flags (z grows downwards).
Vec3 AtBaseAnchorPoint(const AtLabel* label) {
  Vec3 p{0, 0, 0};
  AvGetAgentPos(label->agent, &p);
  // Above-head wins when both anchor flags are set. For a height of 80 the point moves up 92
  // units, for the upper body 72; with neither flag it drops 2 below the agent's position.
  if (label->flags & AT_FLAG_ABOVE_HEAD) {
    p.z -= AvGetAgentHeight(label->agent) + 12;
  } else if (label->flags & AT_FLAG_UPPER_BODY) {
    p.z -= 0.75f * AvGetAgentHeight(label->agent) + 12;
  } else {
    p.z += 2;
  }
  return p;
}

}  // namespace

// ---- Module start and stop ------------------------------------------------------------

void AtInitialize() {
  AtBaseStart();
  // Must run before any attachment is made: the attachment constructor enters itself in the table
  // created here.
  AtAvoidStart();
  AtFloatStart();
  AtModelFloatStart();
  AtPartyListStart();
}

void AtShutdown() {
  // The materials close while attachments may still exist; clearing `started` keeps a later paint
  // from using them.
  AtBaseStop();
  AtAvoidStop();
  AtFloatStop();
  AtModelFloatStop();
  AtPartyListStop();
}

void AtSetViewWidth(float width) { s_atBase.viewWidth = width; }

float AtGetViewWidth() {
  // A width of 0 or less falls back to the root's, asked for again on each call.
  if (s_atBase.viewWidth > 0) return s_atBase.viewWidth;
  Vec2 root{0, 0};
  FrGetGeometry(0, nullptr, &root, nullptr, nullptr);
  return root.x;
}

// ---- Placing a label --------------------------------------------------------------------

uint32_t AtLabel::Update() {
  // Returning 0 keeps the label out of the avoidance pass, and its rectangle and position stay as
  // they last were.
  if (!AvViewedAgentFlag(agent)) {
    AtBaseHide(this);
    return 0;
  }
  // View then projection, divided by the transformed depth.
  Vec3 p = AtBaseAnchorPoint(this);
  GrTransTransformPoints(GR_STACK_VIEW, 0, 1, &p);
  GrTransTransformPoints(GR_STACK_PROJECTION, 0, 1, &p);
  const float nx = p.x / p.z, ny = p.y / p.z;
  // A depth of 0 divides into infinities or NaN; the negated tests hide both.
  if (!(p.z > 0) || !(nx >= -1 && nx <= 1) || !(ny >= -1 && ny <= 1)) {
    // Hides only on the change, so a label that stays off screen does not call FrShow every frame.
    if (!(flags & AT_FLAG_HIDDEN)) AtBaseHide(this);
    return 0;
  }
  if (flags & AT_FLAG_HIDDEN) {
    flags &= ~AT_FLAG_HIDDEN;
    FrShow(frame, 1);
  }
  anchor = FrPointFromNormalized(FrGetParent(frame), Vec2{nx, ny});

  // The first child is the first line and alone sizes the rectangle; a frame without children is
  // measured whole.
  const FrId first = FrGetChild(frame, 0);
  const Vec2 s = FrGetPreferredSize(first ? first : frame, Vec2{0, 0});
  const float w = s.x + kAtBaseMargin, h = s.y + kAtBaseMargin;
  // Centred on the anchor: a preferred size of 57 by 17 becomes 60 by 20, so an anchor at (100,
  // 50) without offset gives (70, 40) to (130, 60).
  rect = FrRect{anchor.x - w / 2 + offset.x, anchor.y - h / 2 + offset.y, anchor.x + w / 2 + offset.x,
                anchor.y + h / 2 + offset.y};
  const float width = AtGetViewWidth();
  // Keeps one unit free at either side. In a view 800 wide, a right edge at 820 shifts the label
  // left by 21, to 799. The anchor does not move.
  if (rect.x1 > width - 1) {
    const float shift = rect.x1 - (width - 1);
    rect.x0 -= shift, rect.x1 -= shift;
  } else if (rect.x0 < 1) {
    const float shift = 1 - rect.x0;
    rect.x0 += shift, rect.x1 += shift;
  }
  // The rectangle keeps covering the first line only, and that is what the avoidance pass stacks.
  // With a first line of 20 and a whole frame of 43, margins included, the position drops 23 below
  // the rectangle.
  position = Vec2{rect.x0, rect.y0};
  // The first line sits on the anchor; the others hang below it.
  if (first) position.y -= (FrGetPreferredSize(frame, Vec2{0, 0}).y + kAtBaseMargin) - h;
  return 1;
}

void AtLabel::Apply() {
  // `applied_` makes the first call move the frame even when the position is still (0, 0).
  if (applied_ && appliedPos_.x == position.x && appliedPos_.y == position.y) return;
  applied_ = true;
  appliedPos_ = position;
  FrSetPos(frame, position);
}

// ---- Shared messages ---------------------------------------------------------------------

uint32_t AtLabelHandleMessage(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, AtLabel* label) {
  if (!label) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      if ((label->flags & AT_FLAG_BACKGROUND) && paint && (paint->mask & 1) && s_atBase.started) {
        const FrRect back{0, 0, paint->width, paint->height};
        FrAddSolidRect(msg->frameId, &back, (label->flags & AT_FLAG_DARK) ? s_atBase.dark : s_atBase.light,
                       Vec2{0, 0}, Vec2{0, 0}, 0, nullptr);
      }
      break;
    }
    case FR_MSG_HIT_CLIENT: {
      const auto* hit = reinterpret_cast<const FrHitRec*>(p1);
      if (!(label->flags & AT_FLAG_CLICKABLE)) {
        *hit->code = 0;
        return 0;
      }
      // With a second line only the first line's corner takes the click.
      const FrId second = FrGetChild(msg->frameId, 1);
      // The corner reaches 10 units past the first line: for a line of 50 by 16 in a frame 60
      // high, x must be under 60 and y above 34.
      if (second && FrIsVisible(second)) {
        const Vec2 s0 = FrGetPreferredSize(FrGetChild(msg->frameId, 0), Vec2{0, 0});
        if (!(hit->x < s0.x + 10 && hit->y > hit->height - s0.y - 10)) *hit->code = 0;
      }
      return 0;
    }
    case FR_MSG_MOUSE_DOWN: {
      const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if ((label->flags & AT_FLAG_CLICKABLE) && AvViewedAgentFlag(label->agent) && mouse->value == FrButtonLeft &&
          mouse->held) {
        // Modifier bit 0 picks 3 instead of 2; the press is still handed on afterwards.
        GameEvtGmSelectAgentRec select{(mouse->modifiers & 1) ? 3u : 2u, label->agent};
        GameEvtSend<GameEvtGmSelectAgent>(&select);
      }
      break;
    }
    case FR_MSG_HOVER:
      if ((label->flags & AT_FLAG_CLICKABLE) && AvViewedAgentFlag(label->agent)) {
        // A zero `p1` sends agent 0, so listeners get no agent for it.
        GameEvtGmLabelHoverRec hover{p1 ? label->agent : 0};
        GameEvtSend<GameEvtGmLabelHover>(&hover);
      }
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
