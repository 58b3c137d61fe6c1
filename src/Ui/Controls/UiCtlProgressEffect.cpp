// The effect bar under effect icons: a black background and a white fill
// laid out on whole pixels, the fill whitened by a flash that dies away
// smoothly.
#include "Ui/Controls/UiCtlProgressApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws the effect bar with two clones of one shared white quad, a background and a fill, which
// live as long as the frame's object. Instead of rebuilding models, a change of value or size
// moves them through UiEffectLayout, and a change of colour, flash or opacity recolours them
// through UiEffectColours. Value and maximum are not stored here but asked of the engine bar. The
// shared quad has to exist before a frame attaches, and a flash runs down on the tick the frame
// starts listening to at its first flash.
constexpr float kUiEffectSmoothing = 0.5f;  // seconds
constexpr uint32_t kUiEffectCombine = 7, kUiEffectStageFlags = 26, kUiEffectMaterialFlags = 992;
// Content layers, so the draw mask has them as bits 1 and 2.
constexpr uint32_t kUiEffectLayerBack = 0, kUiEffectLayerFill = 1;

// Made at the class's first use and closed when its last frame is gone; each bar clones it.
HGrModel s_uiEffectQuad = nullptr;

struct UiEffectBar {
  FrId frame = 0;
  float flash = 0, velocity = 0;
  float opacity = 1;
  uint32_t colour = 0xFFFFFFFFu;
  // Made at attach and closed at detach; message 78 hands the same two models to the frame each
  // time.
  HGrModel back = nullptr, fill = nullptr;
  bool listening = false;
};

UiEffectBar* UiEffectOf(const FrMsgRec* msg) {
  UiEffectBar* bar = CtlObject<UiEffectBar>(msg);
  EDASSERTMSG(bar, "UiCtlProgress: an effect bar message without its object");
  return bar;
}

void UiEffectMakeShared() {
  EDASSERTMSG(!s_uiEffectQuad, "UiCtlProgress: the effect bar quad made twice");
  const ImgSize size{4, 4};
  ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, size, 1, nullptr);
  // Fills all 16 pixels of the 4 x 4 image with opaque white; the bar's colours are set on the
  // models instead.
  std::fill_n(static_cast<uint32_t*>(mem[0]), 16, 0xFFFFFFFFu);
  HGrTexture white = GrTextureCreate(mem, PIXEL_ARGB8888, size, 1, 0);
  MemFree(mem);
  HGrMaterial material = GrMaterialCreate(1, &white, &kUiEffectCombine, &kUiEffectStageFlags, nullptr, nullptr,
                                          kUiEffectMaterialFlags, 0);
  HandleClose(white);
  // A quad from 0 to 1 on both axes, so UiEffectPlace can use a rectangle's size as the scale and
  // its corner as the offset.
  struct Vertex {
    float x, y, z, u, v;
  } vertices[4] = {{0, 1, 0, 0, 0}, {0, 0, 0, 0, 1}, {1, 1, 0, 1, 0}, {1, 0, 0, 1, 1}};
  uint16_t indices[6] = {0, 2, 1, 2, 3, 1};
  HGrGeoset geoset = GrGeosetCreate(4, 257, vertices, 6, indices, 0);
  const HandleRec* geometry = geoset;
  s_uiEffectQuad = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  GrModelSetLayer(s_uiEffectQuad, UI_PROGRESS_MODEL_LAYER);
  HandleClose(geoset);
  HandleClose(material);
}

void UiEffectFreeShared() {
  HandleCloseSafe(s_uiEffectQuad);
  s_uiEffectQuad = nullptr;
}

uint32_t UiEffectByte(float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 255.0f))); }

void UiEffectColours(UiEffectBar* bar) {
  // The opacity counts twice: 0.5 gives 0.25 * 255, rounded to 64. The background takes this with
  // zero colour bytes, which is black.
  const uint32_t alpha = UiEffectByte(bar->opacity * bar->opacity * 255) << 24;
  if (bar->back) GrModelSetColor(bar->back, alpha);
  if (!bar->fill) return;
  uint32_t rgb = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const float c = float((bar->colour >> shift) & 0xFF);
    // Moves each byte towards 255 by the flash: 55 at a flash of 0.5 becomes 155. The top byte of
    // colour is not used, as the alpha comes from the opacity.
    rgb |= UiEffectByte(c + (255 - c) * bar->flash) << shift;
  }
  GrModelSetColor(bar->fill, alpha | rgb);
}

void UiEffectPlace(HGrModel model, const FrRect& r) {
  // Rows of scale and offset: for x from 1 to 4 the scale is 3 and the offset 1, so the quad's 0
  // lands on 1 and its 1 on 4.
  const float row0[4] = {r.x1 - r.x0, 0, 0, r.x0}, row1[4] = {0, r.y1 - r.y0, 0, r.y0}, row2[4] = {0, 0, 1, 0};
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransMultiply(GR_STACK_OBJECT, row0, row1, row2);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

// Example with a pixel unit of 1: a width of 30.4 rounds to 30, the fill area inside the one-pixel
// border runs from 1 to 29, and a fraction of 0.3 gives 8.4 of its 28 pixels, rounded to 8.
void UiEffectLayout(UiEffectBar* bar) {
  Vec2 size = {0, 0};
  FrGetGeometry(bar->frame, nullptr, &size, nullptr, nullptr);
  // A frame without size leaves the models where they were; FR_MSG_SIZE_CHANGED lays them out
  // later.
  if (size.x == 0 || size.y == 0) return;
  const float u = FrGetPixelUnit();
  if (!(u > 0)) return;
  const FrRect back = {0, 0, u * std::round(size.x / u), u * std::round(size.y / u)};
  const FrRect inner = {back.x0 + u, back.y0 + u, back.x1 - u, back.y1 - u};
  const float fraction = UiProgressFraction(CtlGetMsg(bar->frame, 70, 0, 0), CtlGetMsg(bar->frame, 71, 0, 0));
  // An empty bar keeps a thousandth of a pixel, so the scale in the transform does not become
  // zero.
  const float width = u * std::max(0.001f, std::round(fraction * (inner.x1 - inner.x0) / u));
  UiEffectPlace(bar->back, back);
  UiEffectPlace(bar->fill, {inner.x0, inner.y0, inner.x0 + width, inner.y1});
}

void UiEffectSmooth(UiEffectBar* bar, float dt) {
  if (!(dt > 0)) return;
  // Critically damped towards 0: the flash dies away without overshoot.
  const float omega = 2 / kUiEffectSmoothing, x = omega * dt;
  // Approximates exp(-x) by one over a cubic series, which stays between 0 and 1 for any positive
  // step, so a long frame cannot make the flash grow without bound. From flash 1 at rest, 0.05 s
  // gives x = 0.2, e about 0.819 and a flash of about 0.983.
  const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
  const float d = bar->flash;
  const float j = dt * (omega * d + bar->velocity);
  bar->flash = e * (d + j);
  bar->velocity = e * (bar->velocity - omega * j);
}

}  // namespace

uint32_t UiCtlProgressEffectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlProgressProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
      UiEffectMakeShared();
      break;
    case FR_MSG_CLASS_LAST_GONE:
      UiEffectFreeShared();
      break;
    case FR_MSG_ATTACH: {
      UiEffectBar* bar = CTL_OBJECT_NEW(UiEffectBar, msg, true);
      bar->frame = frame;
      bar->back = GrModelCreateClone(s_uiEffectQuad);
      bar->fill = GrModelCreateClone(s_uiEffectQuad);
      FrSetOwnOpacity(frame, 1);
      UiEffectColours(bar);
      // The layout reads the value from the engine bar, whose object is
      // made below.
      const uint32_t result = FrCallNextProc(msg, p1, p2);
      UiEffectLayout(bar);
      // Returns here because the base has already had this message; a break would send it down a
      // second time.
      return result;
    }
    case FR_MSG_DETACH:
      if (UiEffectBar* bar = CtlObject<UiEffectBar>(msg)) {
        HandleCloseSafe(bar->back);
        HandleCloseSafe(bar->fill);
      }
      CtlObjectDelete<UiEffectBar>(msg);
      break;
    case FR_MSG_MARGINS:
      UiProgressSetMargins(p2, 0, 0, 0, 0);
      return 0;
    case FR_MSG_APPLY_OPACITY: {
      UiEffectBar* bar = UiEffectOf(msg);
      const float opacity = reinterpret_cast<const FrOpacityRec*>(p1)->opacity;
      if (opacity == bar->opacity) return 0;
      bar->opacity = opacity;
      UiEffectColours(bar);
      return 0;
    }
    case FR_MSG_SIZE_CHANGED:
      UiEffectLayout(UiEffectOf(msg));
      break;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      EDASSERTMSG(rec, "UiCtlProgress: a size query without its record");
      *rec->answer = {rec->availWidth, 3 * FrGetPixelUnit()};
      return 0;
    }
    case FR_BCAST_TICK: {
      UiEffectBar* bar = UiEffectOf(msg);
      UiEffectSmooth(bar, reinterpret_cast<const FrTickRec*>(p1)->smoothed);
      UiEffectColours(bar);
      break;
    }
    case 78: {
      UiEffectBar* bar = UiEffectOf(msg);
      const UiProgressDraw draw = UiProgressDrawOf(p1);
      if (draw.layers & (1u << kUiEffectLayerBack)) FrAddModels(frame, 1, &bar->back, kUiEffectLayerBack);
      if (draw.layers & (1u << kUiEffectLayerFill)) FrAddModels(frame, 1, &bar->fill, kUiEffectLayerFill);
      return 0;
    }
    case 79:
      // Moves the models in place, so no layer is invalidated; the text bit has no effect, as this
      // bar draws no caption.
      if (UiProgressRepaintOf(p1).bar) UiEffectLayout(UiEffectOf(msg));
      return 0;
    case 80: {
      UiEffectBar* bar = UiEffectOf(msg);
      bar->flash = 1;
      UiEffectColours(bar);
      // Asks for the tick once per frame object; later flashes find it already running.
      if (!bar->listening) bar->listening = true, FrListen(frame, FR_BCAST_TICK);
      return 0;
    }
    case 81: {
      UiEffectBar* bar = UiEffectOf(msg);
      if (uint32_t(p1) == bar->colour) return 0;
      bar->colour = uint32_t(p1);
      UiEffectColours(bar);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
