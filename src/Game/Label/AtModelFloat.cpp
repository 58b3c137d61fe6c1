// The model-drawn floating labels' base: the three animation styles and
// their curves, the base scale by the player's preference and the distance
// from the eye, the first placing beside the labels already floating, and
// the tick that scales, fades and raises the model until its style ends.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Label/AtInternal.h"
#include "Game/Label/AtModelFloatInternal.h"
#include "Platform/Pr/PrApi.h"

#include <algorithm>
#include <iterator>

namespace {

// Runs each floating model from its first placing to its end by elapsed seconds.
// AtModelFloatAttach stores the label in its frame's slot and calls the derived Init; Place
// follows once there is a model. From then on each draw-begin broadcast runs Tick, which samples
// the style's three curves and destroys the frame when they are over. Detach goes through
// AtFloatDetach, which clears the slot, unlists the label and destroys it. AtModelFloatStart has
// to run before any label ticks, because Tick compares against the durations it fills in.
struct AtModelCurveDef {
  const AtFloatKey* keys;
  uint32_t count;
  bool smooth;
};
struct AtModelStyleDef {
  AtModelCurveDef scale, alpha, height;
};

constexpr AtFloatKey kAtModelScale0[] = {{0, 0.757401f}};
// Starts at 0.001 and not at 0 because Tick destroys a label whose alpha is 0, even on a first
// tick with no time passed.
constexpr AtFloatKey kAtModelAlpha0[] = {{0, 0.001f},       {0.200865f, 0.37137f}, {0.424039f, 1.0f},
                                         {0.837391f, 1.0f}, {1.080876f, 0.37137f}, {1.25f, 0}};
constexpr AtFloatKey kAtModelRise[] = {{0, 42.102146f}, {1.25f, 150.0f}};
constexpr AtFloatKey kAtModelScale1[] = {{0, 0.757401f}, {0.07879f, 1.230104f}, {0.248886f, 0.88414f}};
constexpr AtFloatKey kAtModelHold[] = {{0, 1.0f}, {1.12f, 1.0f}, {1.25f, 0}};
constexpr AtFloatKey kAtModelScale2[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
constexpr AtFloatKey kAtModelHeight2[] = {{0, 22.102146f}};

#define AT_MODEL_CURVE(keys, smooth) {keys, uint32_t(std::size(keys)), smooth}
constexpr AtModelStyleDef kAtModelStyles[AT_MODEL_STYLE_COUNT] = {
    {AT_MODEL_CURVE(kAtModelScale0, true), AT_MODEL_CURVE(kAtModelAlpha0, true), AT_MODEL_CURVE(kAtModelRise, false)},
    {AT_MODEL_CURVE(kAtModelScale1, true), AT_MODEL_CURVE(kAtModelHold, true), AT_MODEL_CURVE(kAtModelRise, true)},
    {AT_MODEL_CURVE(kAtModelScale2, false), AT_MODEL_CURVE(kAtModelHold, false),
     AT_MODEL_CURVE(kAtModelHeight2, false)},
};
#undef AT_MODEL_CURVE

// Computed once at the module's start.
float s_atModelDuration[AT_MODEL_STYLE_COUNT] = {};

constexpr float kAtModelGap = 10;
constexpr float kAtModelMinScale = 0.5f;

float AtModelCurveAt(const AtModelCurveDef& c, float t) { return AtModelFloatCurve(c.keys, c.count, c.smooth, t); }

float AtModelLastKey(const AtModelCurveDef& c) { return c.count ? c.keys[c.count - 1].seconds : 0; }

bool AtModelRectIsZero(const FrRect& r) { return r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0; }

}  // namespace

// Holds the first value before the first key and the last value from the last key on, so a curve
// of one key is constant. Between keys it runs straight or, with `smooth`, along a Catmull-Rom
// spline that can pass beyond the key values. kAtModelRise taken straight at 0.625 s is halfway:
// 42.1 + 0.5 * 107.9, about 96.05.
float AtModelFloatCurve(const AtFloatKey* keys, uint32_t count, bool smooth, float t) {
  if (!keys || count == 0) return 0;
  if (count == 1 || t >= keys[count - 1].seconds) return keys[count - 1].value;
  if (t < keys[0].seconds) return keys[0].value;
  uint32_t i = 0;
  while (i + 2 < count && t >= keys[i + 1].seconds) ++i;
  const AtFloatKey &a = keys[i], &b = keys[i + 1];
  const float span = b.seconds - a.seconds;
  const float f = span > 0 ? (t - a.seconds) / span : 0;
  if (!smooth) return a.value + f * (b.value - a.value);
  // The outer two clamped to the first and last keys.
  const float p0 = keys[i > 0 ? i - 1 : 0].value, p1 = a.value, p2 = b.value;
  const float p3 = keys[std::min(i + 2, count - 1)].value;
  const float f2 = f * f, f3 = f2 * f;
  return 0.5f * (2 * p1 + (p2 - p0) * f + (2 * p0 - 5 * p1 + 4 * p2 - p3) * f2 + (3 * p1 - p0 - 3 * p2 + p3) * f3);
}

// ---- Module start and stop ------------------------------------------------------------------

void AtModelFloatStart() {
  // A style lasts as long as its longest curve: style 2 ends its curves at 0.218691, 1.25 and 0,
  // so it lasts 1.25 s.
  for (uint32_t s = 0; s < AT_MODEL_STYLE_COUNT; ++s) {
    const AtModelStyleDef& def = kAtModelStyles[s];
    s_atModelDuration[s] =
        std::max({AtModelLastKey(def.scale), AtModelLastKey(def.alpha), AtModelLastKey(def.height)});
  }
  AtModelNumberStart();
}

void AtModelFloatStop() { AtModelNumberStop(); }

// ---- The label ----------------------------------------------------------------------------

AtModelFloat::~AtModelFloat() {
  if (model) HandleClose(model);
}

// Uses baseScale, not the animated scale, so the size asked for holds still while the model grows.
Vec2 AtModelFloat::PreferredSize() const { return Vec2{modelWidth * baseScale, modelHeight * baseScale}; }

void AtModelFloat::Place() {
  if (model) ScaleModel(AT_MODEL_PLACED_SCALE);
  // The text scale can only shrink the label: 2 gives a factor of 0.5, while 0.5 is capped at 1.
  // At a text scale of 1, a preference of 50 gives 0.4 + 0.7 = 1.1.
  float b = std::min(1 / FrGetTextScale(), 1.0f) * (float(PrGetValue(PR_VALUE_FLOATER_SCALE)) * 0.01f * 0.8f + 0.7f);
  if (AvViewedAgentFlag(agent)) {
    Vec3 eye{}, target{}, at{};
    float fov = 0;
    GmCamGetView(&eye, &target, &fov);
    AvGetAgentPos(agent, &at);
    const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
    // The factor falls with the squared distance: 1.1 at the eye, 1.0 at 1000 units. Far enough
    // out it turns negative, which the minimum below catches.
    b *= 1.1f - (dx * dx + dy * dy + dz * dz) * 3.3333333e-7f * 0.3f;
  }
  baseScale = std::max(b, kAtModelMinScale);
  flags |= AT_FLAG_UPPER_BODY;
  Update();
  Apply();
  const std::vector<AtLabel*> listed = AtFloatLabels();
  // An all-zero rect can never pass the strict overlap test, so a lone label that has one needs
  // the explicit step below.
  if (listed.size() >= 2 || (listed.size() == 1 && !AtModelRectIsZero(listed[0]->rect))) {
    AtFloatSeparate(this, kAtModelGap);
  } else if (listed.size() == 1) {
    // The one listed label was never placed: step past where it will be.
    const float d = modelWidth * baseScale + kAtModelGap;
    // Offset, rect and position shift together, as in AtFloatSeparate. A width of 48 at scale 1
    // gives a step of 58.
    offset.x += d;
    rect.x0 += d, rect.x1 += d;
    position.x += d;
  }
  // Taken after the push. Tick adds the height curve to this fixed start, so the rise does not
  // pile up from tick to tick.
  startOffset = offset;
  flags |= AT_FLAG_HIDDEN;
  FrShow(frame, 0);
  FrListen(frame, FR_BCAST_DRAW_BEGIN);
  // Joins the list only after its own push; from here on later labels are kept off it.
  AtFloatListAdd(this);
  FrEnable(frame, 0);
}

void AtModelFloat::Tick(float dt) {
  // No time passes without a model, so a text still waiting for its first one loses none of its
  // animation.
  if (!model) return;
  EDASSERTMSG(style < AT_MODEL_STYLE_COUNT, "AtModelFloat: a style above 2");
  if (style >= AT_MODEL_STYLE_COUNT) return;
  elapsed += dt;
  if (elapsed > s_atModelDuration[style]) {
    // Detaching the frame destroys the label too, so nothing of it may be touched after this call.
    FrDestroy(frame);
    return;
  }
  const AtModelStyleDef& def = kAtModelStyles[style];
  const float s = std::max(AtModelCurveAt(def.scale, elapsed) * baseScale, 0.0f);
  // Smooth curves overshoot: in style 1 kAtModelHold reaches 1.0625 halfway to its second key,
  // hence the clamp.
  alpha = std::clamp(AtModelCurveAt(def.alpha, elapsed), 0.0f, 1.0f);
  offset.y = AtModelCurveAt(def.height, elapsed) * baseScale + startOffset.y;
  if (alpha == 0 || s == 0) {
    FrDestroy(frame);
    return;
  }
  FrSetOpacity(frame, alpha);
  ScaleModel(s);
  Update();
  Apply();
}

void AtModelFloat::ScaleModel(float s) const {
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransScaleUniform(GR_STACK_OBJECT, s);
  GrModelSetTransform(model, 0);
}

void AtModelFloat::Draw(const FrPaintRec* paint) const {
  if (model && (paint->mask & (1u << AT_MODEL_FLOAT_LAYER))) FrAddModels(frame, 1, &model, AT_MODEL_FLOAT_LAYER);
}

// ---- Shared messages -------------------------------------------------------------------------

AtModelFloat* AtModelFloatOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<AtModelFloat*>(*msg->userData) : nullptr;
}

// Takes over `made`: it ends up either in the frame's slot or destroyed, so the caller must not
// use it afterwards.
void AtModelFloatAttach(const FrMsgRec* msg, uintptr_t p1, AtModelFloat* made, const char* what) {
  // The creation datum comes by address.
  const void* rec = reinterpret_cast<const void*>(*reinterpret_cast<const uintptr_t*>(p1));
  EDASSERTMSG(rec, what);
  EDASSERTMSG(msg->userData && !AtModelFloatOf(msg), "AtModelFloat: made twice or without a slot");
  if (!rec || !msg->userData || AtModelFloatOf(msg)) {
    made->Destroy();
    return;
  }
  *msg->userData = reinterpret_cast<uintptr_t>(made);
  // The slot is filled before this call so that a message Init causes on the frame already finds
  // the label.
  made->Init(msg->frameId, rec);
}

uint32_t AtModelFloatHandleMessage(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, AtModelFloat* label) {
  switch (msg->message) {
    case FR_MSG_DETACH:
      AtFloatDetach(msg, label);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PAINT_LAYERS:
      if (label) label->Draw(reinterpret_cast<const FrPaintRec*>(p1));
      break;
    case FR_MSG_PREFERRED_SIZE:
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = label ? label->PreferredSize() : Vec2{0, 0};
      return 0;
    case FR_BCAST_DRAW_BEGIN:
      if (label) label->Tick(reinterpret_cast<const FrDrawBeginRec*>(p1)->smoothed);
      return 0;
    default:
      break;
  }
  return AtLabelHandleMessage(msg, p1, p2, label);
}
