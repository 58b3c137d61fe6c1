// The segment query: a descent of the k-d tree along the segment, testing
// each listed object once (its visit stamp), in the object's own frame.
#include "Base/rtl/AssertApi.h"
#include "Engine/Props/StInternal.h"

#include <algorithm>

namespace {

constexpr float kStTouch = 1e-8f;  // planes count as crossed this far early

float StDot(const StPlane& p, const Vec3& v, float d) { return p.a * v.x + p.b * v.y + p.c * v.z + d; }

Vec3 StToLocal(const StObject& o, const Vec3& p) {
  const auto& r = o.rows;
  return {r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z + r[0][3],
          r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z + r[1][3],
          r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z + r[2][3]};
}

// The contact of the segment s-e with a volume of `count` planes, as a
// fraction of the segment. A radius other than 0 moves every plane outward
// by it. The planes the segment leaves bound the contact as well as those it
// enters, so that a segment passing beside a grown volume never counts as
// meeting it.
bool StHitVolume(const uint8_t* planes, uint32_t count, const Vec3& s, const Vec3& e, float radius, float* t) {
  float tIn = -1, tOut = 1;
  bool startOutside = false, endOutside = false;
  for (uint32_t k = 0; k < count; ++k) {
    StPlane p;
    std::memcpy(&p, planes + 16 * k, sizeof p);
    const float d = p.d - radius;
    const float f = StDot(p, s, d), g = StDot(p, e, d);
    if (f > 0 && g > 0) return false;
    if (f > 0) startOutside = true;
    if (f >= 0 || g >= 0) {
      if (f <= g) {
        tOut = std::min(tOut, (f + kStTouch) / (f - g));
      } else {
        tIn = std::max(tIn, (f - kStTouch) / (f - g));
      }
      if (g > 0) endOutside = true;
    }
  }
  if (!startOutside) {
    // Starting inside: a grown volume is met at once, the volume itself never.
    if (radius > 0) {
      *t = 0;
      return true;
    }
    return false;
  }
  if ((tIn >= tOut && endOutside) || !(tIn > -1)) return false;
  *t = std::max(tIn, 0.0f);
  return true;
}

}  // namespace

void StTestObject(const StSightSet* set, uint32_t index, const Vec3& start, const Vec3& end, uint32_t flags,
                  float radius, float* best) {
  const StSightData& d = set->data;
  const uint8_t* shapes = d.shapes.Data();
  const StObject& o = d.objects[index];
  const uint32_t state = set->states[index];
  const Vec3 s = StToLocal(o, start), e = StToLocal(o, end);
  const uint32_t volumes = StWordAt(shapes, o.volumeSet);
  for (uint32_t v = 0; v < volumes; ++v) {
    const uint32_t at = StWordAt(shapes, o.volumeSet + 4 + 4 * v);
    const uint32_t vf = StWordAt(shapes, at);
    if (!(vf & flags & ST_VOLUME_CATEGORIES)) continue;
    if ((vf & ST_VOLUME_STATE1) && state != 1) continue;
    if ((vf & ST_VOLUME_STATE2) && state != 2) continue;
    float t = 1;
    if (StHitVolume(shapes + at + 8, StWordAt(shapes, at + 4), s, e, radius, &t) && t < *best) *best = t;
  }
}

namespace {

struct StRun {
  StSightSet* set;
  const StSightData& d;
  Vec3 start, end;
  uint32_t flags;
  float radius;
  float margin;  // how far beside a split the segment still reaches a child, in world units
  float best = 1;

  void TestObjects(uint32_t node) {
    const uint8_t* n = d.tree.Data() + node;
    const uint32_t count = StWordAt(n, 12);
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t index = StWordAt(n, ST_NODE_SIZE + 4 * k);
      if (set->stamps[index] == set->counter) continue;
      set->stamps[index] = set->counter;
      StTestObject(set, index, start, end, flags, radius, &best);
    }
  }

  static float Axis(const Vec3& p, uint32_t axis) { return axis ? p.y : p.x; }
  static Vec3 Lerp(const Vec3& a, const Vec3& b, float w) {
    return {a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z)};
  }

  // The part of a-b whose coordinate (u at a, v at b, relative to the
  // split) is at most `limit` (below) or at least -limit (above).
  static bool Clip(const Vec3& a, const Vec3& b, float u, float v, float limit, bool below, Vec3* ca, Vec3* cb) {
    *ca = a;
    *cb = b;
    const auto inside = [&](float x) { return below ? x <= limit : x >= -limit; };
    const bool ia = inside(u), ib = inside(v);
    if (ia && ib) return true;
    if (!ia && !ib) return false;
    const float w = ((below ? limit : -limit) - u) / (v - u);
    const Vec3 m = Lerp(a, b, w);
    if (ia) {
      *cb = m;
    } else {
      *ca = m;
    }
    return true;
  }

  // Tests the node's objects, then goes on into the children the segment
  // comes within the margin of, each with the part of the segment on its
  // side (cut at the split itself when the margin is 0); the low child is
  // searched first.
  void Descend(uint32_t node, Vec3 a, Vec3 b, uint32_t axis) {
    for (;;) {
      TestObjects(node);
      const uint8_t* n = d.tree.Data() + node;
      const uint32_t low = StWordAt(n, 0), high = StWordAt(n, 4);
      const float split = StFloatAt(n, 8);
      const float u = Axis(a, axis) - split, v = Axis(b, axis) - split;
      const float r = margin;
      axis ^= 1;
      if (u > r && v > r) {
        if (!high) return;
        node = high;
        continue;
      }
      if (!(u > -r) && !(v > -r)) {
        if (!low) return;
        node = low;
        continue;
      }
      // Parallel to the split and within the margin: both children, whole.
      Vec3 la = a, lb = b, ha = a, hb = b;
      const bool parallel = u == v;
      const bool toLow = parallel || Clip(a, b, u, v, r, true, &la, &lb);
      const bool toHigh = parallel || Clip(a, b, u, v, r, false, &ha, &hb);
      if (low && toLow) Descend(low, la, lb, axis);
      if (!high || !toHigh) return;
      node = high;
      a = ha;
      b = hb;
    }
  }
};

}  // namespace

bool StIntersectSegment(StSightSet* set, const Vec3& start, const Vec3& end, uint32_t flags, float* fraction,
                        float radius) {
  EDASSERTMSG(set && fraction, "StIntersectSegment: no set or output");
  const StSightData& d = set->data;
  if (d.tree.IsEmpty()) return false;
  if (!flags) flags = ST_QUERY_DEFAULT;
  if (++set->counter == 0) {
    // The stamps start over rather than mistake old ones for this query's.
    for (uint32_t& s : set->stamps) s = 0;
    set->counter = 1;
  }
  // Only grown volumes reach beyond their objects' boxes.
  StRun run{set, d, start, end, flags, radius, radius > 0 ? radius * d.growth : 0};
  run.Descend(0, start, end, 0);
  *fraction = run.best;
  return run.best < 1;
}
