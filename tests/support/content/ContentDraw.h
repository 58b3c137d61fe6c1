#pragma once
// Shapes for the content's flat drawings, tested texel by texel (x, y at the
// texel's centre).
#include <cmath>

// Inside the ellipse of centre (cx, cy) and radii (rx, ry).
inline bool ContentDrawInEllipse(float x, float y, float cx, float cy, float rx, float ry) {
  const float dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1;
}
// Within `half` of the segment from (x0, y0) to (x1, y1).
inline bool ContentDrawOnLine(float x, float y, float x0, float y0, float x1, float y1, float half) {
  const float vx = x1 - x0, vy = y1 - y0;
  float t = ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const float dx = x - (x0 + t * vx), dy = y - (y0 + t * vy);
  return dx * dx + dy * dy <= half * half;
}
// Within the blade from (x0, y0), `half0` wide, narrowing or widening to
// `half1` at (x1, y1).
inline bool ContentDrawOnTaper(float x, float y, float x0, float y0, float x1, float y1, float half0, float half1) {
  const float vx = x1 - x0, vy = y1 - y0;
  float t = ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return ContentDrawOnLine(x, y, x0, y0, x1, y1, half0 + (half1 - half0) * t);
}
