// The geometry under the game's styled progress bars: the sliding strip, the
// plain bar, the pip rows, vertical bars and the easing of fades.
#include "Ui/Controls/UiCtlProgressApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a bar's value into models and keeps no state per bar: a draw request becomes a
// UiProgressDraw, its value and maximum a fraction, and the fraction a strip or plain model that
// the caller owns. Both kinds of model get their geometry from UiProgressQuadStrip and their
// transform and layer from UiProgressModelOf. The shared state is the pip image list with its hold
// count, and a pip row needs that list acquired first. A tall rectangle goes through
// UiProgressTurn before any model is built on it, and the finished models go through
// UiProgressTurnBack.
constexpr uint32_t kUiProgressVertexFormat = 257;  // position and one texture set
constexpr uint32_t kUiProgressSolidFlags = 992;
// The pip list: two 10 x 16 cells, 0 pointing left, 1 right.
constexpr uint32_t kUiProgressPipWidth = 10, kUiProgressPipHeight = 16;
constexpr uint32_t kUiProgressPipCells = 2;
constexpr uint32_t kUiProgressPipStageFlags = 18;

struct UiProgressVertex {
  float x, y, z, u, v;
};
static_assert(sizeof(UiProgressVertex) == 20, "vertex format 257 is five floats");

HFrameImageList s_uiProgressPips = nullptr;
// Acquires not yet matched by a release: the list is loaded on the step from 0 to 1 and closed on
// the step back to 0.
uint32_t s_uiProgressPipHolds = 0;

// A new model of the geosets with identity transform 0 on the bars' layer.
HGrModel UiProgressModelOf(uint32_t count, const HGrGeoset* geosets, const HGrMaterial* materials) {
  // Takes one or two geosets; the table has no slot for a third.
  const HandleRec* geometry[2] = {geosets[0], count > 1 ? geosets[1] : nullptr};
  HGrModel model = GrModelCreate(count, geometry, materials, nullptr, nullptr);
  // The identity is set on a pushed entry, so the pop leaves the caller's object transform as it
  // was.
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetLayer(model, UI_PROGRESS_MODEL_LAYER);
  return model;
}

// Quads between consecutive pairs of vertices (each pair: y1 then y0).
HGrGeoset UiProgressQuadStrip(UiProgressVertex* vertices, uint32_t pairs) {
  // Room for three quads, so at most four pairs. Quad 0 is the triangles 0, 2, 1 and 2, 3, 1; quad
  // 1 starts at vertex 2 and shares the pair 2, 3.
  uint16_t indices[18];
  uint32_t n = 0;
  for (uint32_t q = 0; q + 1 < pairs; ++q) {
    const uint16_t b = uint16_t(2 * q);
    const uint16_t tri[6] = {b, uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 1)};
    for (uint16_t i : tri) indices[n++] = i;
  }
  return GrGeosetCreate(2 * pairs, kUiProgressVertexFormat, vertices, n, indices, 0);
}

void UiProgressCheckRect(const FrRect& rect) {
  EDASSERTMSG(rect.x0 <= rect.x1 && rect.y0 <= rect.y1, "UiCtlProgress: the rectangle is not ordered");
}

}  // namespace

UiProgressDraw UiProgressDrawOf(uintptr_t p1) {
  const auto* rec = reinterpret_cast<const CtlProgressDrawRec*>(p1);
  EDASSERTMSG(rec, "UiCtlProgress: a draw request without its record");
  return {rec->mask, rec->rect, rec->value, rec->maximum, rec->text};
}

UiProgressRepaint UiProgressRepaintOf(uintptr_t p1) { return {(p1 & 0x3) != 0, (p1 & 0x4) != 0}; }

// Divides in double, which holds every 32-bit value exactly: 3 of 4 gives 0.75, 9 of 4 gives 1.
float UiProgressFraction(uint32_t value, uint32_t maximum) {
  if (maximum == 0) return 0;
  return std::min(1.0f, float(double(value) / maximum));
}

// Example: a bar from 0 to 206, a 256-texel strip with its edge at 180 to 186, fraction 0.5. The
// edge is 6 wide and lands at 100 to 106, so the strip would span -80 to 176. The 80 units left of
// the bar are cut and u starts at 80/256 of the cell; from 176 to 206 the last column is
// stretched.
HGrModel UiProgressStripModel(const FrRect& rect, const UiProgressArt& art, float fraction) {
  UiProgressCheckRect(rect);
  // A value past the maximum would slide the edge beyond the bar's end.
  const float c = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
  const float x0 = rect.x0, x1 = rect.x1;
  const float width = float(art.stripWidth);
  const float left = float(art.edgeLeft), right = float(art.edgeRight);
  const float s = right - left;
  // The travel is the bar's width less the edge's own, so the edge ends flush with x1 at fraction
  // 1 instead of passing it.
  const float g = std::round(x0 + c * (x1 - x0 - s));
  const float e0 = std::min(g, g + s), e1 = std::max(g, g + s);
  // o and v are the strip's own ends, m and w the same ends cut to the bar; the max with m keeps
  // the pairs in rising x.
  const float o = e0 - left, m = std::max(o, x0);
  const float v = e1 + (width - right), w = std::max(m, std::min(v, x1));
  const float du = art.u1 - art.u0;
  const float um = width > 0 ? art.u0 + du * (m - o) / width : art.u0;
  const float uw = width > 0 ? art.u1 - du * (v - w) / width : art.u1;

  UiProgressVertex vertices[8];
  uint32_t pairs = 0;
  auto pair = [&](float x, float u) {
    vertices[2 * pairs] = {x, rect.y1, 0, u, art.v0};
    vertices[2 * pairs + 1] = {x, rect.y0, 0, u, art.v1};
    ++pairs;
  };
  // An outer pair repeats the u of its neighbour, which stretches one texel column over the
  // uncovered part of the bar.
  if (o > x0) pair(x0, art.u0);
  pair(m, um);
  pair(w, uw);
  if (v < x1) pair(x1, art.u1);
  HGrGeoset geoset = UiProgressQuadStrip(vertices, pairs);
  HGrModel model = UiProgressModelOf(1, &geoset, &art.material);
  HandleClose(geoset);
  return model;
}

// Builds two parts at any fraction; at 0 or 1 one of them has no width. A bar from 0 to 200 at
// 0.25 splits at 50.
HGrModel UiProgressPlainModel(const FrRect& rect, float fraction) {
  UiProgressCheckRect(rect);
  const float c = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
  const float split = rect.x0 + (rect.x1 - rect.x0) * c;
  const float xs[2][2] = {{rect.x0, split}, {split, rect.x1}};
  const uint32_t colours[2] = {UI_PROGRESS_PLAIN_FILLED, UI_PROGRESS_PLAIN_EMPTY};
  HGrGeoset geosets[2];
  HGrMaterial materials[2];
  for (uint32_t i = 0; i < 2; ++i) {
    UiProgressVertex vertices[4] = {{xs[i][0], rect.y1, 0, 0, 0},
                                    {xs[i][0], rect.y0, 0, 0, 1},
                                    {xs[i][1], rect.y1, 0, 1, 0},
                                    {xs[i][1], rect.y0, 0, 1, 1}};
    geosets[i] = UiProgressQuadStrip(vertices, 2);
    materials[i] = GrBuildSolidMaterial(colours[i], kUiProgressSolidFlags, 0);
  }
  HGrModel model = UiProgressModelOf(2, geosets, materials);
  for (uint32_t i = 0; i < 2; ++i) {
    HandleClose(geosets[i]);
    HandleClose(materials[i]);
  }
  return model;
}

// Example: a bar from 0 to 100, height 16, nothing reserved, count 3. A pip is 10 wide and the gap
// 30, so the row would start at 65; three pips and one pip of room need 40, which pulls the start
// back to 60.
void UiProgressPipRow(FrId frame, uint32_t layer, const FrRect& rect, int32_t count, float height, float reserved,
                      Array<HGrModel>* list) {
  UiProgressCheckRect(rect);
  EDASSERTMSG(layer <= 9, "UiCtlProgress: a pip row above content layer 9");
  EDASSERTMSG(count != 0, "UiCtlProgress: a pip row of no pips");
  EDASSERTMSG(height > 0, "UiCtlProgress: a pip row of no height");
  EDASSERTMSG(reserved >= 0, "UiCtlProgress: a negative reserved width");
  EDASSERTMSG(s_uiProgressPips, "UiCtlProgress: a pip row while the pip list is not held");
  const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
  const float f = height * float(kUiProgressPipWidth) / float(kUiProgressPipHeight);
  // Negated in 64 bits, as the lowest int32_t has no positive counterpart.
  const uint32_t k = count > 0 ? uint32_t(count) : uint32_t(-int64_t(count));
  const float span = reserved > 0 ? reserved + 2 * f : 3 * f;
  const float room = f * float(k + 1);
  // Positive pips start right of the centre and step right; negative ones
  // end left of it and step left. Either row keeps a pip's width of room.
  const bool right = count > 0;
  const float first = right ? std::min(cx + span / 2, rect.x1 - room) : std::max(cx - span / 2, rect.x0 + room);
  for (uint32_t i = 0; i < k; ++i) {
    const float edge = right ? first + f * float(i) : first - f * float(i);
    const FrRect pip = {right ? edge : edge - f, cy - height / 2, right ? edge + f : edge, cy + height / 2};
    // A row too long for the bar starts outside it, so pips are skipped one by one and the loop
    // goes on to those that fit.
    if (pip.x0 < rect.x0 || pip.x1 > rect.x1) continue;
    HGrModel model = nullptr;
    FrAddImageListCell(frame, &pip, s_uiProgressPips, right ? 1 : 0, layer, &model);
    if (!model) continue;
    if (list) list->Add(model);
    else HandleClose(model);
  }
}

HFrameImageList UiProgressPipListAcquire() {
  if (s_uiProgressPipHolds++ == 0)
    s_uiProgressPips = UiCtlLoadArtCells(UI_ART_PROGRESS_PIPS, kUiProgressPipWidth, kUiProgressPipHeight,
                                         kUiProgressPipCells, PIXEL_DXT3, kUiProgressPipStageFlags);
  return s_uiProgressPips;
}

// Has to match an acquire one for one; an early release would close the list under the remaining
// holders.
void UiProgressPipListRelease() {
  EDASSERTMSG(s_uiProgressPipHolds > 0, "UiCtlProgress: the pip list released more often than acquired");
  if (--s_uiProgressPipHolds) return;
  HandleCloseSafe(s_uiProgressPips);
  s_uiProgressPips = nullptr;
}

bool UiProgressTurn(FrRect* rect) {
  const Rect box = {rect->x0, rect->y0, rect->x1, rect->y1};
  if (!RectIsTall(box)) return false;
  const Rect turned = RectRotate90(&box);
  *rect = {turned.left, turned.top, turned.right, turned.bottom};
  return true;
}

void UiProgressTurnBack(uint32_t count, const HGrModel* models) { CtlProgressUnrotateModels(count, models); }

// With a quarter of the duration left, b is 0.75 and the result about 0.84.
float UiProgressEase(float t, float d) {
  if (!(d > 0)) return 1;
  // The progress is clamped before the curve: past the duration the cubic
  // would climb back to 1.
  const float b = std::clamp(1 - t / d, 0.0f, 1.0f);
  return 3 * b * b - 2 * b * b * b;
}

uint32_t UiProgressBlend(float t, uint32_t start, uint32_t target) {
  constexpr float kUiProgressBlendSeconds = 0.5f;
  if (t <= 0) return target;
  if (t >= kUiProgressBlendSeconds) return start;
  const float e = UiProgressEase(t, kUiProgressBlendSeconds);
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    const float a = float((start >> shift) & 0xFF), b = float((target >> shift) & 0xFF);
    // Each byte is blended alone and truncated: 0 towards 255 at t = 0.25 gives 127.
    out |= uint32_t(a + (b - a) * e) << shift;
  }
  return out;
}
