// Floating texts: a short text that rises from an agent, fading in and out
// by its row of the rise table, and destroys its frame at the top. Also the
// float list that every floating label (texts, numbers, model texts) joins,
// and the sideways push that keeps a new one off those already there.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Label/AtApi.h"
#include "Game/Label/AtInternal.h"

#include <algorithm>

namespace {

struct AtFloatRise {
  float height, speed;    // units, units per second
  float fadeIn, fadeOut;  // fractions of the rise: full alpha between them
};
// Row 0 for the fast texts, row 1 for the slow ones.
constexpr AtFloatRise kAtFloatRise[2] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};
constexpr float kAtFloatStartY = -15;
constexpr float kAtFloatGap = 4;
constexpr int32_t kAtFloatTextChild = 2;
constexpr uint32_t kAtFloatTextStyle = 0x184280;
constexpr uint32_t kAtFloatMsgModelColour = 73, kAtFloatMsgTextFlags = 75, kAtFloatTextFlags = 16;

struct AtFloatState {
  std::vector<AtLabel*> list;  // creation order
  uint32_t left = 0;           // flips at every separation: 1 pushes left
};
AtFloatState s_atFloat;

class AtFloat : public AtLabel {
 public:
  void Init(FrId labelFrame, const GameEvtAvFloatTextRec* rec);
  void Tick(float dt);

 private:
  uint32_t colour_ = 0;  // 0xAARRGGBB; the rise sets the alpha
  uint32_t row_ = 0;
};

AtFloat* AtFloatOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<AtFloat*>(*msg->userData) : nullptr;
}

bool AtFloatOverlap(const FrRect& p, const FrRect& q) {
  return std::max(p.x0, q.x0) < std::min(p.x1, q.x1) && std::max(p.y0, q.y0) < std::min(p.y1, q.y1);
}

void AtFloat::Init(FrId labelFrame, const GameEvtAvFloatTextRec* rec) {
  frame = labelFrame;
  agent = rec->agent;
  kind = uint32_t(rec->textClass);
  colour_ = rec->colour;
  offset.y = kAtFloatStartY;
  row_ = rec->motion == 0 ? 1 : 0;
  const FrId text = FrCreate(frame, kAtFloatTextStyle, kAtFloatTextChild, CtlTextProc, 0, nullptr);
  CtlTextMlSetColor(text, colour_);
  CtlTextSetText(text, rec->text);
  CtlSendMsg(text, kAtFloatMsgTextFlags, kAtFloatTextFlags);
  FrSetTextStyle(text, rec->style);
  flags |= AT_FLAG_ABOVE_HEAD;
  Update();
  Apply();
  AtFloatSeparate(this, kAtFloatGap);
  flags |= AT_FLAG_HIDDEN;
  FrShow(frame, 0);
  FrListen(frame, FR_BCAST_DRAW_BEGIN);
  AtFloatListAdd(this);
  FrEnable(frame, 0);
}

void AtFloat::Tick(float dt) {
  const AtFloatRise& r = kAtFloatRise[row_];
  offset.y += r.speed * dt;
  const float risen = offset.y - kAtFloatStartY;
  if (risen > r.height) {
    FrDestroy(frame);
    return;
  }
  const float p = std::max(risen / r.height, 0.0f);
  const uint32_t alpha = p < r.fadeIn    ? MathRoundToUint(p * 255 / r.fadeIn)
                         : p > r.fadeOut ? MathRoundToUint((1 - p) * 255 / (1 - r.fadeOut))
                                         : 255;
  CtlSendMsg(FrGetChild(frame, kAtFloatTextChild), kAtFloatMsgModelColour, (colour_ & 0xFFFFFF) | alpha << 24);
  Update();
  Apply();
}

}  // namespace

// ---- The float list -----------------------------------------------------------------------

void AtFloatStart() {
  s_atFloat.list.clear();
  s_atFloat.left = 0;
}

// Labels still listed belong to frames that outlive the module; their own
// destruction unlists them.
void AtFloatStop() { s_atFloat.list.clear(); }

void AtFloatListAdd(AtLabel* label) {
  if (std::find(s_atFloat.list.begin(), s_atFloat.list.end(), label) == s_atFloat.list.end())
    s_atFloat.list.push_back(label);
}

void AtFloatListRemove(AtLabel* label) {
  auto it = std::find(s_atFloat.list.begin(), s_atFloat.list.end(), label);
  if (it != s_atFloat.list.end()) s_atFloat.list.erase(it);
}

void AtFloatDetach(const FrMsgRec* msg, AtLabel* label) {
  if (!label) return;
  *msg->userData = 0;
  AtFloatListRemove(label);
  label->Destroy();
}

std::vector<AtLabel*> AtFloatLabels() { return s_atFloat.list; }

void AtFloatSeparate(AtLabel* label, float gap) {
  s_atFloat.left ^= 1;
  const float sign = s_atFloat.left ? -1.0f : 1.0f;
  bool moved = false;
  // After a move the scan starts again from the oldest.
  for (size_t i = 0; i < s_atFloat.list.size();) {
    const AtLabel* m = s_atFloat.list[i];
    if (m == label || !AtFloatOverlap(label->rect, m->rect)) {
      ++i;
      continue;
    }
    const float d = sign * (label->rect.x1 - m->rect.x0);
    label->offset.x += d;
    label->rect.x0 += d, label->rect.x1 += d;
    label->position.x += d;
    moved = true;
    i = 0;
  }
  if (moved) label->offset.x += sign * gap;
}

// ---- The procedure ------------------------------------------------------------------------

uint32_t AtFloatProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  AtFloat* label = AtFloatOf(msg);
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The creation datum comes by address.
      const auto* rec = reinterpret_cast<const GameEvtAvFloatTextRec*>(*reinterpret_cast<const uintptr_t*>(p1));
      EDASSERTMSG(rec, "AtFloat: a text without its record");
      EDASSERTMSG(msg->userData && !label, "AtFloat: made twice or without a slot");
      if (!rec || !msg->userData || label) return 0;
      label = new AtFloat;
      *msg->userData = reinterpret_cast<uintptr_t>(label);
      label->Init(msg->frameId, rec);
      return 0;
    }
    case FR_MSG_DETACH:
      AtFloatDetach(msg, label);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      const FrId text = FrGetChild(msg->frameId, kAtFloatTextChild);
      *rec->answer = text ? FrGetPreferredSize(text, Vec2{rec->availWidth, rec->availHeight}) : Vec2{0, 0};
      return 0;
    }
    case FR_BCAST_DRAW_BEGIN:
      if (label) label->Tick(reinterpret_cast<const FrDrawBeginRec*>(p1)->smoothed);
      return 0;
    default:
      break;
  }
  return AtLabelHandleMessage(msg, p1, p2, label);
}
