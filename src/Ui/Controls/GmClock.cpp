// The recharge clock's wipe: a fan of triangles from the rectangle's centre
// that covers the part of the turn still to run, rebuilt whenever the time
// or the rectangle changes.
#include "Ui/Controls/GmClockApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGmClockTurn = 6.2831855f;
constexpr float kGmClockHalfTurn = kGmClockTurn / 2;
constexpr uint32_t kGmClockMaterialFlags = 992;
constexpr uint32_t kGmClockLayer = 6;
constexpr uint32_t kGmClockRows = 5;

HGrMaterial s_gmClockMaterial = nullptr;
uint32_t s_gmClockLive = 0;

struct GmClockPoint {
  float x, y;
};

// Where the ray from the centre at slope t (the tangent of its clockwise
// angle from up) meets edge e: 0 left, 1 bottom, 2 right, 3 top.
GmClockPoint GmClockEdgePoint(const FrRect& r, uint32_t edge, float t) {
  const float hw = (r.x1 - r.x0) / 2, hh = (r.y1 - r.y0) / 2;
  const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  switch (edge) {
    case 0: return {r.x0, cy - hw / t};
    case 1: return {cx - hh * t, r.y0};
    case 2: return {r.x1, cy + hw / t};
    case 3: return {cx + hh * t, r.y1};
    default: break;
  }
  EDASSERTMSG(false, "GmClock: an edge other than 0 to 3");
  return {cx, cy};
}

void GmClockRebuild(GmClock* clock) {
  const FrRect& r = clock->rect;
  EDASSERTMSG(r.x0 <= r.x1 && r.y0 <= r.y1, "GmClock: the rectangle is not ordered");
  const Vec3 low = {r.x0, r.y0, 0}, high = {r.x1, r.y1, 0};
  const float hw = (r.x1 - r.x0) / 2, hh = (r.y1 - r.y0) / 2;
  // No division by a duration that is not a positive number.
  const bool timed = clock->duration > 0 && std::isfinite(clock->duration);
  float a = timed ? clock->elapsed / clock->duration * kGmClockTurn : 0.0f;
  const bool drawable = timed && std::isfinite(a) && hw > 0 && hh > 0;
  a = std::max(a, 0.0f);
  // The rows switch edges at the rectangle's own corners, so the fan stays
  // inside it and reaches every corner whatever its shape.
  const float corner = std::atan2(hw, hh);
  const float ends[kGmClockRows] = {corner, kGmClockHalfTurn - corner, kGmClockHalfTurn + corner,
                                    kGmClockTurn - corner, kGmClockTurn};
  const uint32_t edges[kGmClockRows] = {3, 2, 1, 0, 3};
  const GmClockPoint corners[kGmClockRows] = {
      {r.x1, r.y1}, {r.x1, r.y0}, {r.x0, r.y0}, {r.x0, r.y1}, {(r.x0 + r.x1) / 2, r.y1}};
  uint32_t row = 0;
  while (drawable && row < kGmClockRows && !(ends[row] > a)) ++row;
  if (!drawable || row == kGmClockRows) {
    GrDynasetLockVertices(clock->geometry, 0);
    GrDynasetUnlockVertices(clock->geometry, low, high);
    return;
  }
  auto* out = static_cast<GmClockVertex*>(GrDynasetLockVertices(clock->geometry, 3 * (kGmClockRows - row)));
  const GmClockPoint centre = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  GmClockPoint current = GmClockEdgePoint(r, edges[row], std::tan(a));
  auto put = [&out](GmClockPoint p) { *out++ = {p.x, p.y, 0, 0xFFFFFFFFu, 0.5f, 0.5f}; };
  for (; row < kGmClockRows; ++row) {
    put(centre);
    put(current);
    current = corners[row];
    put(current);
  }
  GrDynasetUnlockVertices(clock->geometry, low, high);
}

}  // namespace

void GmClockInit(GmClock* clock, float duration) {
  if (s_gmClockLive++ == 0) s_gmClockMaterial = GrBuildSolidMaterial(GM_CLOCK_SHADE, kGmClockMaterialFlags, 0);
  clock->elapsed = 0;
  clock->rect = {0, 0, 0, 0};
  clock->duration = duration;
  clock->geometry = GrDynasetCreate(GM_CLOCK_VERTEX_FORMAT, 0);
}

void GmClockDestroy(GmClock* clock) {
  EDASSERTMSG(s_gmClockLive > 0, "GmClock: destroyed with no clock counted");
  HandleCloseSafe(clock->geometry);
  clock->geometry = nullptr;
  if (--s_gmClockLive) return;
  HandleCloseSafe(s_gmClockMaterial);
  s_gmClockMaterial = nullptr;
}

void GmClockSet(GmClock* clock, float elapsed, float duration) {
  // Both come from server times, which need not agree: a clock past its
  // duration is simply finished.
  if (!std::isfinite(elapsed) || !std::isfinite(duration)) {
    LogMsg(2, "GmClock: times that are not numbers (%g of %g); the clock draws nothing", double(elapsed),
           double(duration));
    elapsed = duration = 0;
  } else if (elapsed > duration) {
    LogMsg(2, "GmClock: elapsed %g beyond the duration %g; the clock is finished", double(elapsed), double(duration));
    elapsed = duration;
  }
  clock->elapsed = elapsed;
  clock->duration = duration;
  GmClockRebuild(clock);
}

bool GmClockAdvance(GmClock* clock, float seconds) {
  const float limit = clock->duration > 0 && std::isfinite(clock->duration) ? clock->duration : 0.0f;
  if (std::isfinite(seconds)) clock->elapsed = std::clamp(clock->elapsed + seconds, 0.0f, limit);
  GmClockRebuild(clock);
  return clock->elapsed < limit;
}

HGrModel GmClockDraw(GmClock* clock, const FrRect& rect) {
  clock->rect = rect;
  GmClockRebuild(clock);
  const HandleRec* geometry = clock->geometry;
  HGrModel model = GrModelCreate(1, &geometry, &s_gmClockMaterial, nullptr, nullptr);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetLayer(model, kGmClockLayer);
  return model;
}
