// The map frames' viewport: the visible rect from the zoom fraction and the
// scroll centre, and the spring that moves the centre toward its target.
#include "Game/Windows/Map/GmMapApi.h"

#include <algorithm>

namespace {
// One axis of the clamp: into [min + size/2, max - size/2] when the content
// is longer than the view on it, else the content's middle.
float GmMapViewportClampAxis(float target, int32_t min, int32_t max, float size) {
  const float lo = static_cast<float>(min), hi = static_cast<float>(max);
  if (hi - lo > size) return std::clamp(target, lo + size * 0.5f, hi - size * 0.5f);
  return (lo + hi) * 0.5f;
}
}  // namespace

void GmMapViewportSetContent(GmMapViewport* v, const GmMapRectI& content) {
  v->content = content;
  // The rect is built from the content: a cache of the old one would be stale.
  v->valid = 0;
}

void GmMapViewportSetViewSize(GmMapViewport* v, float w, float h) {
  if (w == v->viewSize.x && h == v->viewSize.y) return;
  v->viewSize = {w, h};
  v->valid = 0;
  GmMapViewportClamp(v, true);
}

void GmMapViewportSetZoom(GmMapViewport* v, float t) {
  if (t == v->zoom) return;
  v->zoom = t;
  v->valid = 0;
}

void GmMapViewportSetTarget(GmMapViewport* v, Vec2 point, bool jump) {
  if (point.x == v->spring.current.x && point.y == v->spring.current.y) return;
  v->spring.target = point;
  if (jump) v->spring.current = point;
  v->valid = 0;
  GmMapViewportClamp(v, jump);
}

void GmMapViewportClamp(GmMapViewport* v, bool jump) {
  Vec2& target = v->spring.target;
  target.x = GmMapViewportClampAxis(target.x, v->content.left, v->content.right, v->viewSize.x);
  target.y = GmMapViewportClampAxis(target.y, v->content.top, v->content.bottom, v->viewSize.y);
  if (jump) v->spring.current = target;
}

uint32_t GmMapViewportUpdate(GmMapViewport* v, float dt) {
  if (v->spring.current.x != v->spring.target.x || v->spring.current.y != v->spring.target.y) v->valid = 0;
  Vec2SmoothDamp(&v->spring, dt);
  return v->valid;
}

GmMapRectF GmMapViewportVisibleRect(GmMapViewport* v) {
  if (v->valid) return v->visibleRect;
  const float cl = static_cast<float>(v->content.left), cr = static_cast<float>(v->content.right);
  const float ct = static_cast<float>(v->content.top), cb = static_cast<float>(v->content.bottom);
  const float vw = v->viewSize.x, vh = v->viewSize.y;
  // The whole content along the axis the view's shape chooses.
  const float g = vh > vw ? (cr - cl) / vw : (cb - ct) / vh;
  const float t = v->zoom, u = 1.0f - t;
  const float cx = u * (cl + cr) * 0.5f + t * v->spring.current.x;
  const float cy = u * (ct + cb) * 0.5f + t * v->spring.current.y;
  const float hw = (u * vw * g + t * vw) * 0.5f, hh = (u * vh * g + t * vh) * 0.5f;
  v->visibleRect = {cx - hw, cy - hh, cx + hw, cy + hh};
  v->valid = 1;
  return v->visibleRect;
}

float GmMapViewportScale(GmMapViewport* v) {
  const GmMapRectF r = GmMapViewportVisibleRect(v);
  return std::min(1.0f, (r.right - r.left) / v->viewSize.x);
}
