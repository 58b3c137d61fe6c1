// Lightning: sources fire bolts at random targets at a fixed interval; a bolt
// is a line jagged by midpoint displacement, drawn as a camera-facing ribbon
// whose colour follows its age and whose texture scrolls.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrEffectInternal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// Keeps a list of live bolts, each holding its own copy of its two end points and a buffer of
// sideways offsets. Sources and targets are stored by index, and the masks given to the update
// select them by bit. The update ages and drops bolts first, then redraws profiles when the
// flicker timer runs out, and then lets the selected sources fire. Output turns the bolts left by
// that update into vertices and indices, so the list must not change between sizing the buffers
// and filling them. Profile buffers pass between the live bolts and a free list and are released
// with the object.
#define GRLIGHTNING_ASSERT(expr) EDASSERTMSG(expr, "GrLightning: " #expr)

namespace {

constexpr uint32_t kGrLightningKey = HandleKey("grgm");
constexpr float kGrLightningInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kMaxVertices = 65536;
// Gives 32767. A bolt takes 2 x (segments + 1) vertices, so the largest one fills all 65536 that a
// 16-bit index can reach.
constexpr uint32_t kMaxSegments = kMaxVertices / 2 - 1;  // one bolt always fits
constexpr float kMinInterval = 0.01f;

CIGrLightning* LightningOf(HGrLightning handle) {
  auto* lightning = dynamic_cast<CIGrLightning*>(GrGeometryFromHandle(handle));
  GRLIGHTNING_ASSERT(lightning);
  return lightning;
}

// Only logs and reports; callers store the kind regardless. Fire turns away a source of unknown
// kind, and a target of unknown kind has no bit in `targetBits`.
bool KnownKind(const CIGrLightning* l, const char* what, uint32_t index, uint32_t kind) {
  if (kind <= GR_END_BALL) return true;
  LogMsg(1, "GrLightning %u: %s %u has end kind %u; ignored.\n", l->id, what, index, kind);
  return false;
}

// The comparison is false for NaN, so NaN also becomes the minimum. A positive interval is what
// lets the firing loop in the update end.
float Interval(float interval) { return interval >= kMinInterval ? interval : kMinInterval; }

Vec3 EndPoint(const GrLightningEnd& end, const Vec3& direction) {
  switch (end.kind) {
    case GR_END_RING: {
      const float angle = GrFxUniform() * 6.2831855f, radius = GrFxSample(end.range);
      return Vec3Sum(end.position, {radius * std::cos(angle), radius * std::sin(angle), 0});
    }
    case GR_END_TURNED:
      return Vec3Sum(end.position, GrFxTurned(GrFxRandomVector(end.range), direction));
    default:
      return Vec3Sum(end.position, GrFxRandomVector(end.range));
  }
}

// Sets the middle point to the average of its neighbours plus a random offset that shrinks with
// the span, then does both halves. With 3 segments the points are 0 to 4: point 2 moves by up to
// jitter x 4/3, points 1 and 3 by up to jitter x 2/3. Points `a` and `b` must be set beforehand
// and stay as they are.
void Subdivide(Vec2* profile, uint32_t a, uint32_t b, uint32_t segments, float jitter) {
  const uint32_t k = b - a;
  if (k <= 1) return;
  const uint32_t m = a + k / 2;
  const float g = float(k) / float(segments);
  const float first = GrFxSigned(), second = GrFxSigned();
  profile[m].y = 0.5f * (profile[a].y + profile[b].y) + jitter * first * g;
  profile[m].x = 0.5f * (profile[a].x + profile[b].x) + jitter * second * g;
  Subdivide(profile, a, m, segments, jitter);
  Subdivide(profile, m, b, segments, jitter);
}

void Fire(CIGrLightning* l, uint32_t source, uint32_t targetMask) {
  const GrLightningSource& s = l->sources[source];
  uint32_t common = targetMask & s.targetMask;
  if (!common || s.end.kind > GR_END_BALL) return;
  // The check counts the bolt about to be added: at 7 segments a bolt takes 16 vertices, so 4096
  // bolts fit and the next is refused. The 64-bit factor keeps the product from wrapping.
  if (2 * (l->segments + 1) * uint64_t(l->bolts.Count() + 1) > kMaxVertices) {
    if (!l->capLogged) LogMsg(1, "GrLightning %u: bolts would pass %u vertices; skipped.\n", l->id, kMaxVertices);
    l->capLogged = 1;
    return;
  }
  // Clears the lowest set bit k times, so each allowed target can be picked. With bits 1, 2 and 4
  // set and k = 2, bits 1 and 2 go and target 4 remains. The early return on an empty mask also
  // keeps this modulo from dividing by zero.
  for (uint32_t k = RandCrt15() % uint32_t(std::popcount(common)); k; --k) common &= common - 1;
  const uint32_t target = uint32_t(std::countr_zero(common));
  const GrLightningEnd& t = l->targets[target];
  GrLightningBolt bolt{};
  // Each end gets the vector from its own centre towards the other centre, not towards the other
  // end's random point. The random draws run end, lifetime, start, profile; reordering them
  // changes the bolts a given random sequence yields.
  bolt.end = EndPoint(t, Vec3Diff(s.end.position, t.position));
  bolt.lifetime = GrFxSample({l->lifeMinimum, l->lifeMaximum - l->lifeMinimum});
  bolt.start = EndPoint(s.end, Vec3Diff(t.position, s.end.position));
  // A recycled buffer always fits, because the segment count is fixed at creation. The two extra
  // entries are the bolt's ends.
  if (l->freeProfiles.Count()) bolt.profile = l->freeProfiles.Pop();
  else bolt.profile = new Vec2[l->segments + 2];
  bolt.source = source;
  bolt.target = target;
  bolt.phase = GrLightningProfile(bolt.profile, l->segments, l->jitter);
  l->bolts.Add(bolt);
}

}  // namespace

// Needs room for segments + 2 points. Both ends are pinned to zero so the jagged line still meets
// the bolt's start and end; the result is a new random texture phase.
float GrLightningProfile(Vec2* profile, uint32_t segments, float jitter) {
  profile[0] = profile[segments + 1] = {0, 0};
  Subdivide(profile, 0, segments + 1, segments, jitter);
  return GrFxUniform();
}

// A profile sits in exactly one of the two lists, so each is deleted once.
CIGrLightning::~CIGrLightning() {
  for (GrLightningBolt& b : bolts) delete[] b.profile;
  for (Vec2* p : freeProfiles) delete[] p;
}

HGrLightning GrLightningCreate(uint32_t transformIndex, GrFxRange2 life, float flickerFrequency, uint32_t segments,
                               float scrollRate, float textureLength, float halfWidth, float jitter, uint32_t flags) {
  GRLIGHTNING_ASSERT(PropIsInteractive());
  auto* l = new CIGrLightning(transformIndex);
  const GrFxRange range = GrFxRangeOf("GrLightning", l->id, life);
  l->lifeMinimum = range.minimum;
  l->lifeMaximum = range.minimum + range.span;
  l->flickerFrequency = flickerFrequency;
  l->flickerTimer = 1 / flickerFrequency;
  if (segments == 0 || segments > kMaxSegments) {
    const uint32_t used = segments ? kMaxSegments : 1;
    LogMsg(1, "GrLightning %u: %u segments; using %u.\n", l->id, segments, used);
    segments = used;
  }
  l->segments = segments;
  l->scrollRate = scrollRate;
  l->textureLength = textureLength;
  l->halfWidth = halfWidth;
  l->jitter = jitter;
  l->flags = flags;
  // Output takes the colour count minus one as its last index, so the table must never be empty;
  // white serves until a table is set.
  l->colours.Add(0xFFFFFFFF);
  return HandleCreate(l, "HGrLightning", kGrLightningKey);
}

uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t endKind, float interval, GrFxRange2 range,
                              const Vec3& position, uint32_t targetMask) {
  CIGrLightning* l = LightningOf(lightning);
  KnownKind(l, "source", l->sources.Count(), endKind);
  GrLightningSource s{};
  s.end = {position, endKind, GrFxRangeOf("GrLightning", l->id, range)};
  s.interval = Interval(interval);
  // Starts the timer at a random point of the interval, so sources added together do not fire in
  // step.
  s.timer = float(RandCrt15()) * s.interval / 32767.0f;
  s.targetMask = targetMask;
  const uint32_t index = l->sources.Count();
  l->sources.Add(s);
  return index;
}

void GrLightningAddTarget(HGrLightning lightning, uint32_t endKind, GrFxRange2 range, const Vec3& position) {
  CIGrLightning* l = LightningOf(lightning);
  const uint32_t index = l->targets.Count();
  if (index >= GR_LIGHTNING_MAX_TARGETS) {
    LogMsg(1, "GrLightning %u: more than %u targets; ignored.\n", l->id, GR_LIGHTNING_MAX_TARGETS);
    return;
  }
  // A target of unknown kind still takes its index, which keeps later targets on the indices the
  // caller counts; only its bit stays clear.
  l->targets.Add({position, endKind, GrFxRangeOf("GrLightning", l->id, range)});
  if (KnownKind(l, "target", index, endKind)) l->targetBits |= 1u << index;
}

void GrLightningSetSource(HGrLightning lightning, uint32_t source, uint32_t endKind, float interval, GrFxRange2 range,
                          const Vec3& position, uint32_t targetMask) {
  CIGrLightning* l = LightningOf(lightning);
  GRLIGHTNING_ASSERT(source < l->sources.Count());
  GrLightningSource& s = l->sources[source];
  if (endKind != s.end.kind) KnownKind(l, "source", source, endKind);
  s.end.kind = endKind;
  s.interval = Interval(interval);
  s.end.range = GrFxRangeOf("GrLightning", l->id, range);
  s.targetMask = targetMask;
  const Vec3 moved = Vec3Diff(position, s.end.position);
  s.end.position = position;
  // Live bolts move by the same amount as the source, keeping the random offset they were fired
  // with. The difference must be taken before the stored position is overwritten.
  for (GrLightningBolt& b : l->bolts)
    if (b.source == source) Vec3AddTo(b.start, moved);
}

void GrLightningSetTarget(HGrLightning lightning, uint32_t target, uint32_t endKind, GrFxRange2 range,
                          const Vec3& position) {
  CIGrLightning* l = LightningOf(lightning);
  GRLIGHTNING_ASSERT(target < l->targets.Count());
  GrLightningEnd& t = l->targets[target];
  // The old kind is compared before it is replaced. An unchanged kind needs no work here, as its
  // bit is already right.
  if (endKind != t.kind && KnownKind(l, "target", target, endKind)) l->targetBits |= 1u << target;
  if (endKind > GR_END_BALL) l->targetBits &= ~(1u << target);
  t.kind = endKind;
  t.range = GrFxRangeOf("GrLightning", l->id, range);
  const Vec3 moved = Vec3Diff(position, t.position);
  t.position = position;
  for (GrLightningBolt& b : l->bolts)
    if (b.target == target) Vec3AddTo(b.end, moved);
}

void GrLightningSetTable(HGrLightning lightning, uint32_t count, const float* times, const uint32_t* colours) {
  CIGrLightning* l = LightningOf(lightning);
  if (count == 0 || !times || !colours) {
    LogMsg(1, "GrLightning %u: colour keys without keys; ignored.\n", l->id);
    return;
  }
  // One entry per 1/60 second of the longest life, held to 1 to 16. A life of 0.125 gives
  // floor(7.5) + 1 = 8 entries and a rate of 7 / 0.125 = 56, so the oldest bolt lands on entry 7.
  // Comparing as float before converting sends NaN to 1 and keeps huge values out of the cast.
  const float n = std::floor(60.0f * l->lifeMaximum) + 1;
  const uint32_t length = count == 1 ? 1 : (n >= 16 ? 16 : (n >= 1 ? uint32_t(n) : 1));
  l->tableRate = length > 1 ? float(length - 1) / l->lifeMaximum : 0;
  GrFxColourKeys(&l->colours, length, l->tableRate, count, times, colours);
}

// Returns nonzero while a bolt is alive. Firing comes last, so a new bolt starts at age 0 and is
// not aged by the step that created it.
int GrLightningUpdate(HGrLightning lightning, uint32_t sourceMask, float dt, uint32_t targetMask) {
  CIGrLightning* l = LightningOf(lightning);
  if (dt > 1) dt = 1;
  if (!(dt >= 0)) dt = 0;  // NaN or a negative time moves nothing

  Vec3 lo{kGrLightningInf, kGrLightningInf, kGrLightningInf}, hi{-kGrLightningInf, -kGrLightningInf, -kGrLightningInf};
  for (uint32_t i = 0; i < l->bolts.Count();) {
    GrLightningBolt& b = l->bolts[i];
    b.age += dt;
    if (b.age > b.lifetime) {
      // The buffer must be saved before the deletion, since `b` refers into the list. Another bolt
      // may then take place i, so i does not advance.
      l->freeProfiles.Add(b.profile);
      l->bolts.DeleteAtUnordered(i);
      continue;
    }
    GrFxGrow(&lo, &hi, b.start);
    GrFxGrow(&lo, &hi, b.end);
    ++i;
  }
  // Without bolts the box is still inverted and infinite, so the previous bounds are kept.
  if (l->bolts.Count()) l->SetBounds(lo, hi);

  l->flickerTimer -= dt;
  // The frequency test keeps a zero or negative frequency from flickering at all.
  if (l->flickerTimer <= 0 && l->flickerFrequency > 0) {
    l->flickerOffset = GrFxSigned();
    l->flickerTimer = 1 / l->flickerFrequency;
    for (GrLightningBolt& b : l->bolts) b.phase = GrLightningProfile(b.profile, l->segments, l->jitter);
  }

  const uint32_t sources = l->sources.Count();
  // Drops bits without a source behind them: 3 sources leave the low three bits. A shift by 32
  // would be undefined, hence the test.
  if (sources < 32) sourceMask &= (1u << sources) - 1;
  targetMask &= l->targetBits;
  for (uint32_t i = 32; i-- > 0;) {
    if (!(sourceMask >> i & 1)) continue;
    GrLightningSource& s = l->sources[i];
    s.timer += dt;
    // A timer far past a shortened interval would fire for ever.
    if (!(s.timer <= s.interval + 2)) s.timer = std::fmod(s.timer, s.interval);
    // A long step fires several bolts: timer 0, interval 0.25 and a step of 1 give three, leaving
    // 0.25 because the comparison is strict.
    while (s.timer > s.interval) {
      s.timer -= s.interval;
      Fire(l, i, targetMask);
    }
  }
  return l->bolts.Count() != 0;
}

void CIGrLightning::Output(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                           uint16_t* indices, const GrMatrix* transforms, const void* cameraData, int* preTransformed,
                           uint32_t drawFlags) {
  GRLIGHTNING_ASSERT(format == GR_FX_FORMAT);
  GRLIGHTNING_ASSERT(vertexCount == VertexCount() && indexCount == IndexCount());
  *preTransformed = 0;
  const GrMatrix view = GrFxView(cameraData);
  // Takes the camera's origin back through the view and then the object transform, so the ribbon
  // is turned towards the eye in the space of the bolt's own points.
  const Vec3 eye = GrMatrixInverseTransformPoint(transforms[0], GrMatrixInverseTransformPoint(view, {0, 0, 0}));
  const uint32_t n = segments;
  const uint32_t lastColour = colours.Count() - 1;
  auto* out = static_cast<GrFxVertex*>(vertices);
  uint16_t* idx = indices;
  uint32_t b = 0;
  for (const GrLightningBolt& bolt : bolts) {
    const Vec3 axis = Vec3Diff(bolt.end, bolt.start);
    const float length = std::sqrt(Vec3LengthSq(axis));
    const Vec3 dir = length > 0 ? Vec3Scaled(axis, 1 / length) : Vec3{0, 0, 0};
    // Perpendicular to both the bolt and the line to the eye, which makes the ribbon face the
    // camera. It is computed once per bolt, from its start.
    Vec3 side = Vec3Cross(Vec3Diff(eye, bolt.start), dir);
    side = Vec3Scaled(side, GrFxRsqrt(Vec3LengthSq(side)) * halfWidth);
    // Both vectors are perpendicular to the bolt, so profile offsets push points sideways, never
    // along it. Offsets are later multiplied by the length, making jitter relative to the bolt's
    // size.
    const Vec3 w2{dir.y, -dir.x, 0};
    const Vec3 w3 = Vec3Cross(dir, w2);
    const uint32_t colour = GrFxHalve(colours[GrFxIndex(bolt.age * tableRate, lastColour)], drawFlags);
    // The remainder keeps the scroll within one texture repeat. Rate 2 at age 0.75 gives 2 x
    // fmod(-0.75, 0.5) = -0.5, the same place in the texture as -1.5.
    float u0 = scrollRate != 0 ? scrollRate * std::fmod(-bolt.age, 1 / scrollRate) : 0;
    u0 += flickerOffset;
    if (flags & GR_LIGHTNING_PHASE) u0 += bolt.phase;
    const float step = 1.0f / float(n + 1) * length / textureLength;
    *out++ = {bolt.start, colour, u0, 0.5f};
    for (uint32_t i = 1; i <= n; ++i) {
      const float t = float(i) / float(n + 1);
      const Vec2 o = bolt.profile[i];
      const Vec3 centre = Vec3Sum(Vec3Sum(bolt.start, Vec3Scaled(dir, t * length)),
                                  Vec3Sum(Vec3Scaled(w2, o.y * length), Vec3Scaled(w3, o.x * length)));
      const float u = u0 + float(i) * step;
      *out++ = {Vec3Sum(centre, side), colour, u, 0};
      *out++ = {Vec3Diff(centre, side), colour, u, 1};
    }
    *out++ = {bolt.end, colour, u0 + float(n + 1) * step, 0.5f};

    auto tri = [&idx](uint32_t x, uint32_t y, uint32_t z) {
      *idx++ = uint16_t(x);
      *idx++ = uint16_t(y);
      *idx++ = uint16_t(z);
    };
    // A bolt is one start vertex, n pairs and one end vertex, joined by 2n triangles. For n = 2
    // and b = 0 they are (0,2,1), (1,2,3), (2,4,3) and (3,4,5).
    tri(b, b + 2, b + 1);
    for (uint32_t j = 1; j < n; ++j) {
      const uint32_t m = b + 2 * j - 1;
      tri(m, m + 1, m + 2);
      tri(m + 1, m + 3, m + 2);
    }
    tri(b + 2 * n - 1, b + 2 * n, b + 2 * n + 1);
    b += 2 * n + 2;
  }
  GRLIGHTNING_ASSERT(out == static_cast<GrFxVertex*>(vertices) + vertexCount && idx == indices + indexCount);
}
