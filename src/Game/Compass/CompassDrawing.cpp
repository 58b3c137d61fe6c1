// The lines drawn on the compass: the player's own (sampled as world points
// and sent in small batches), the party's (replayed point by point) and the
// path the game view hands over. Every point fades out within five seconds;
// each frame the visible points become one ribbon mesh.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Game/Compass/CompassCanvasInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// UpdateStrokes multiplies the age by 0.2, the reciprocal of this life, so the alpha reaches 0
// just as a point expires. Change both together.
constexpr float kDrawPointLife = 5.0f;
constexpr float kDrawHalfWidth = 1.92f;
constexpr float kDrawFadeIn = 0.04f;  // per millisecond: in over the last 25 ms
// Ribbon's indices are 16 bits wide. Each stroke adds an even number of vertices, so the total
// stops at 65534 and the highest index at 65533.
constexpr uint32_t kDrawMaxVertices = 65535;
// A point's own pair plus these three make four pairs per segment. The 8 * p - 6 vertices counted
// in Ribbon rest on there being exactly three steps.
constexpr float kDrawSteps[3] = {0.25f, 0.5f, 0.75f};

// The signed difference survives the wrap of the millisecond clock: when = 5 and now = 0xFFFFFFFB
// give 10, which is ahead. It holds while the two times are less than 2^31 ms apart.
bool DrawAhead(uint32_t when, uint32_t now) { return int32_t(when - now) > 0; }

Vec2 DrawUnit(Vec2 v) {
  const float l2 = v.x * v.x + v.y * v.y;
  // Written as a negated test so that NaN fails it too. Coincident points give a zero vector
  // instead of a division by zero.
  if (!(l2 > 1e-30f && l2 < 1e30f)) return Vec2{0, 0};
  const float inv = 1 / std::sqrt(l2);
  return Vec2{v.x * inv, v.y * inv};
}

}  // namespace

const CompassCanvasLayer::Stroke* CompassCanvasLayer::StrokeOf(int32_t owner, int32_t id) const {
  const auto it = strokes_.find(Key{owner, id});
  return it == strokes_.end() ? nullptr : &it->second;
}

// An existing stroke comes back as it is, its colour untouched, even when the table is full. Only
// a new stroke can be refused, so callers must check for null.
CompassCanvasLayer::Stroke* CompassCanvasLayer::Make(int32_t owner, int32_t id, uint32_t colour) {
  const auto it = strokes_.find(Key{owner, id});
  if (it != strokes_.end()) return &it->second;
  if (strokes_.size() >= kCanvasStrokes) {
    LogMsg(2, "CompassCanvas: %u strokes already shown; the stroke %d of %d is dropped", kCanvasStrokes, id, owner);
    return nullptr;
  }
  Stroke& s = strokes_[Key{owner, id}];
  s.owner = owner;
  s.id = id;
  s.colour = colour;
  return &s;
}

void CompassCanvasLayer::Free(Key key) {
  // A key that is no longer present stops here, so an id cannot enter the pool twice. Only the
  // player's ids are pooled, since the others arrive with their key.
  if (!strokes_.erase(key)) return;
  if (key.owner == 0) freeIds_.push_back(key.id);
}

// ---- The player's own stroke --------------------------------------------------------------------

void CompassCanvasLayer::BeginStroke(Vec2 p) {
  // SendQueue sends the whole queue under ownId_, so a new stroke must not change that id while
  // points of the last one still wait.
  if (!queue_.empty()) return;
  int32_t id = nextId_;
  if (!freeIds_.empty()) {
    id = freeIds_.front();
    freeIds_.pop_front();
  } else {
    ++nextId_;
  }
  Stroke* s = Make(0, id, kCanvasStrokeColour);
  // The id has already left the pool or the counter, so it must be handed back or it would be
  // lost.
  if (!s) return freeIds_.push_front(id);
  s->points.clear();
  const Vec2 w = CanvasToWorld(rect_, p);
  // Two equal points: the first stays as the anchor, the second is the loose end that
  // ContinueStroke drags along.
  s->points.push_back(Point{0, 0, w.x, w.y});
  s->points.push_back(Point{0, 0, w.x, w.y});
  ownId_ = id;
  lastSample_ = TimeGetMs();
  drawing_ = true;
}

void CompassCanvasLayer::ContinueStroke(Vec2 p) {
  if (!drawing_) return;
  const auto it = strokes_.find(Key{0, ownId_});
  // When the pointer rests until every point has expired, UpdateStrokes has freed the stroke and
  // later moves find nothing to extend.
  if (it == strokes_.end() || it->second.points.empty()) return;
  Stroke& s = it->second;
  const Vec2 w = CanvasToWorld(rect_, p);
  const uint32_t now = TimeGetMs();
  if (now - lastSample_ > kCanvasSampleMs) {
    lastSample_ = now;
    // The first sample also queues the anchor, so the party's copy starts where the player
    // pressed.
    if (queue_.empty() && s.points.size() == 2) {
      queue_.push_back(uint32_t(CanvasCellOf(s.points[0].x)));
      queue_.push_back(uint32_t(CanvasCellOf(s.points[0].y)));
    }
    s.points.push_back(Point{0, 0, w.x, w.y});
    queue_.push_back(uint32_t(CanvasCellOf(w.x)));
    queue_.push_back(uint32_t(CanvasCellOf(w.y)));
  } else {
    // Between samples the loose end only moves. It keeps its age, and this position is not queued;
    // EndStroke sends the final one.
    s.points.back().x = w.x;
    s.points.back().y = w.y;
  }
}

// The release lands where the last move left the stroke's end.
void CompassCanvasLayer::EndStroke() {
  if (!drawing_) return;
  drawing_ = false;
  const auto it = strokes_.find(Key{0, ownId_});
  if (it == strokes_.end() || it->second.points.empty()) return;
  const Point last = it->second.points.back();
  queue_.push_back(uint32_t(CanvasCellOf(last.x)));
  queue_.push_back(uint32_t(CanvasCellOf(last.y)));
  // A click leaves two points and one queued pair; a single sample would already make it three
  // points and six numbers. The pair stays queued after the stroke is freed, to go out with the
  // next SendQueue.
  if (it->second.points.size() <= 2 && queue_.size() == 2) {
    // A click: the party sees the one point as a ping, and so does the player.
    PingPoint(Vec2{last.x, last.y}, kCanvasPingRed);
    Free(Key{0, ownId_});
  }
}

// ---- The party's strokes and the path ------------------------------------------------------------

void CompassCanvasLayer::ReceivedDrawing(int32_t owner, int32_t id, uint32_t count, const GameEvtCharCompassPair* cells) {
  if (!cells || !count) return;
  // Owner 0 is the player and -1 the path: no sender has them.
  if (owner == 0 || owner == kCanvasPathOwner) {
    LogMsg(2, "CompassCanvas: a drawing from owner %d is ignored", owner);
    return;
  }
  count = std::min(count, kCanvasBatch);
  // A lone point for a stroke already shown is its continuation, not a click, and falls through to
  // be appended.
  if (count == 1 && !StrokeOf(owner, id)) {
    PingPoint(Vec2{float(cells[0].low) * kCanvasCell, float(cells[0].high) * kCanvasCell}, kCanvasPingRed);
    return;
  }
  Stroke* s = Make(owner, id, kCanvasStrokeColour);
  if (!s) return;
  const uint32_t now = TimeGetMs();
  for (uint32_t i = 0; i < count; ++i) {
    if (s->points.size() >= kCanvasStrokePoints) {
      if (!s->loggedCut) LogMsg(2, "CompassCanvas: the stroke %d of %d is cut at %u points", id, owner, kCanvasStrokePoints);
      s->loggedCut = true;
      break;
    }
    // The batch arrives at once, so the points are given appearance times one sample interval
    // apart. They all age from the next update, shown or not, which keeps the oldest points at the
    // front.
    s->points.push_back(Point{now + kCanvasSampleMs * (i + 1), 0, float(cells[i].low) * kCanvasCell,
                              float(cells[i].high) * kCanvasCell});
  }
}

void CompassCanvasLayer::ShowPath(uint32_t count, const Vec2* points) {
  // Freeing first replaces the old path rather than extending it. With no points the new stroke
  // stays empty, and the next UpdateStrokes removes it.
  Free(Key{kCanvasPathOwner, kCanvasPathOwner});
  Stroke* s = Make(kCanvasPathOwner, kCanvasPathOwner, kCanvasPathColour);
  if (!s || !points) return;
  const uint32_t now = TimeGetMs();
  count = std::min(count, kCanvasStrokePoints);
  for (uint32_t i = 0; i < count; ++i) s->points.push_back(Point{now, 0, points[i].x, points[i].y});
}

// ---- Update -------------------------------------------------------------------------------------

void CompassCanvasLayer::SendQueue() {
  // Only points go out, at most a message's worth at a time.
  const uint32_t total = uint32_t(queue_.size() / 2);
  for (uint32_t first = 0; first < total; first += kCanvasBatch) {
    const uint32_t n = std::min(kCanvasBatch, total - first);
    // Each point is two words in the queue, x then y, hence the doubled offset.
    ChCliSendCompassDrawing(uint32_t(ownId_), n, queue_.data() + 2 * first);
  }
  queue_.clear();
}

// Sends what is due, ages the points and rebuilds the flat arrays that Ribbon reads. Each drawn
// stroke has one entry in colours_ and counts_, and its points lie consecutively in positions_ and
// alphas_.
void CompassCanvasLayer::UpdateStrokes(const CanvasView& v, uint32_t now, uint32_t elapsed) {
  if (countdown_ > elapsed) {
    countdown_ -= elapsed;
  } else {
    countdown_ = kCanvasSendMs - countdown_;
    SendQueue();
  }
  positions_.clear();
  alphas_.clear();
  colours_.clear();
  counts_.clear();
  dead_.clear();
  const float step = float(elapsed) * 0.001f;
  for (auto& [key, s] : strokes_) {
    // Points are appended in time order and age by the same step, so the expired ones form a
    // prefix that one erase removes.
    size_t expired = 0;
    for (size_t i = 0; i < s.points.size(); ++i) {
      Point& p = s.points[i];
      p.age += step;
      if (p.age > kDrawPointLife) {
        EDASSERTMSG(i == expired, "CompassCanvas: an expired point after a live one");
        ++expired;
      }
    }
    if (expired) s.points.erase(s.points.begin(), s.points.begin() + ptrdiff_t(expired));
    const bool received = s.owner != 0 && s.owner != kCanvasPathOwner;
    for (const Point& p : s.points) {
      positions_.push_back(v.ToCompass(Vec2{p.x, p.y}, kCanvasPingRadius));
      float a;
      if (received && DrawAhead(p.appear, now)) {
        // A point 10 ms ahead gets 1 - 0.4 = 0.6. From 25 ms ahead the value is zero or negative
        // and is clamped below.
        a = 1 - float(p.appear - now) * kDrawFadeIn;
      } else {
        // The fade is quadratic: at 2.5 s the alpha is still 0.75, at 5 s it is 0.
        const float f = p.age * 0.2f;
        a = 1 - f * f;
      }
      alphas_.push_back(std::max(a, 0.0f));
    }
    // One point makes no ribbon. Its entries must go again, because Ribbon finds each stroke by
    // summing counts_ and would read the following ones shifted.
    if (s.points.size() == 1) {
      positions_.pop_back();
      alphas_.pop_back();
    } else if (s.points.size() >= 2) {
      colours_.push_back(s.colour);
      counts_.push_back(uint32_t(s.points.size()));
    }
    // Erasing here would invalidate the loop's iterator, so the keys are collected and freed
    // afterwards.
    if (s.points.empty()) dead_.push_back(key);
  }
  for (const Key& k : dead_) Free(k);
}

void CompassCanvasLayer::Ribbon() {
  // Strokes that would overflow the 16-bit indices wait for room.
  uint32_t vertices = 0, indices = 0, strokes = 0;
  for (uint32_t p : counts_) {
    // A stroke of p points has 4 * (p - 1) + 1 pairs: 3 points give 9 pairs, 18 vertices and 48
    // indices. UpdateStrokes lists only strokes of two or more points, so the subtraction cannot
    // underflow.
    if (vertices + 8 * p - 6 > kDrawMaxVertices) break;
    vertices += 8 * p - 6;
    indices += 24 * (p - 1);
    ++strokes;
  }
  vertices_.resize(vertices);
  indices_.resize(indices);
  Vertex* out = vertices_.data();
  uint16_t* ix = indices_.data();
  uint32_t written = 0, joined = 0;
  const float w = rect_.width, h = rect_.height;
  const Vec2 mid{w / 2, h / 2};
  const float reach = kCanvasPingRadius * w;
  size_t first = 0;
  for (uint32_t n = 0; n < strokes; ++n) {
    const uint32_t count = counts_[n];
    const Vec2* q = positions_.data() + first;
    const float* alpha = alphas_.data() + first;
    first += count;
    Vec2 previous{0, 0};
    // Keeps the strip from twisting where the line turns back.
    auto tangent = [&previous](Vec2 t) {
      // Coincident neighbours give a zero tangent, hence a pair without width. It also resets
      // `previous`, so the next tangent is taken unflipped.
      t = DrawUnit(t);
      if (t.x * previous.x + t.y * previous.y < 0) t = Vec2{-t.x, -t.y};
      previous = t;
      return t;
    };
    const uint32_t start = written;
    auto pair = [&, start](Vec2 at, Vec2 t, uint32_t colour, float v) {
      EDASSERTMSG(written + 2 <= vertices, "CompassCanvas: a ribbon vertex past the locked total");
      if (written + 2 > vertices) return;
      // The tangent turned by a quarter: (1, 0) puts the two vertices 1.92 below and above the
      // line.
      const Vec2 nrm{-kDrawHalfWidth * t.y, kDrawHalfWidth * t.x};
      const uint32_t k = written;
      out[written++] = Vertex{at.x - nrm.x, at.y - nrm.y, 0, colour, 0, v};
      out[written++] = Vertex{at.x + nrm.x, at.y + nrm.y, 0, colour, 0.5f, v};
      // The first pair of a stroke has nothing to join, which keeps separate strokes apart in the
      // one mesh.
      if (k == start) return;
      EDASSERTMSG(joined + 6 <= indices, "CompassCanvas: a ribbon index past the locked total");
      if (joined + 6 > indices) return;
      uint16_t* j = ix + joined;
      // Two triangles join this pair to the one before: for k = 2 they are 0, 2, 1 and 1, 2, 3.
      j[0] = uint16_t(k - 2), j[1] = uint16_t(k), j[2] = uint16_t(k - 1);
      j[3] = uint16_t(k - 1), j[4] = uint16_t(k), j[5] = uint16_t(k + 1);
      joined += 6;
    };
    for (uint32_t i = 0; i < count; ++i) {
      // At the ends the missing neighbours are replaced by the end point itself.
      const Vec2 p0 = q[i ? i - 1 : i], p1 = q[i];
      const Vec2 p2 = q[i + 1 < count ? i + 1 : i], p3 = i + 2 < count ? q[i + 2] : p2;
      // Coefficients of a Catmull-Rom curve from p1 to p2. a + b + c equals p2 - p1, so the curve
      // passes through every point.
      const Vec2 a{0.5f * (-p0.x + 3 * p1.x - 3 * p2.x + p3.x), 0.5f * (-p0.y + 3 * p1.y - 3 * p2.y + p3.y)};
      const Vec2 b{0.5f * (2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x), 0.5f * (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y)};
      const Vec2 c{0.5f * (p2.x - p0.x), 0.5f * (p2.y - p0.y)};
      const uint32_t colour = uint32_t(std::floor(alpha[i] * 255)) << 24 | (colours_[n] & 0xFFFFFF);
      // The v coordinate is 0 at the stroke's start, 0.5 at its end and 0.25 between, so the end
      // parts of the image show only in the first and last steps.
      pair(p1, tangent(c), colour, i == 0 ? 0.0f : i + 1 == count ? 0.5f : 0.25f);
      if (i + 1 == count) break;
      for (float t : kDrawSteps) {
        Vec2 at{p1.x + t * (c.x + t * (b.x + t * a.x)), p1.y + t * (c.y + t * (b.y + t * a.y))};
        const Vec2 d{at.x - mid.x, at.y - mid.y};
        const float r2 = d.x * d.x + d.y * d.y;
        // The curve can swing outside the circle even when its points lie within, so such a step
        // is pulled back to the rim.
        if (r2 > reach * reach) {
          const float s = reach / std::sqrt(r2);
          at = Vec2{mid.x + d.x * s, mid.y + d.y * s};
        }
        // The direction is the curve's derivative at t, taken without regard to the pull to the
        // rim.
        pair(at, tangent(Vec2{c.x + 2 * b.x * t + 3 * a.x * t * t, c.y + 2 * b.y * t + 3 * a.y * t * t}), colour, 0.25f);
      }
    }
  }
  EDASSERTMSG(written == vertices && joined == indices, "CompassCanvas: the ribbon fell short of its lock");
  void* to = GrDynasetLockVertices(dynaset_, vertices);
  if (vertices && to) std::memcpy(to, vertices_.data(), size_t(vertices) * sizeof(Vertex));
  const float bound = vertices ? std::max({256.0f, w, h}) : 0.0f;
  GrDynasetUnlockVertices(dynaset_, Vec3{0, 0, 0}, Vec3{bound, bound, bound});
  uint16_t* locked = GrDynasetLockIndices(dynaset_, indices);
  if (indices && locked) std::memcpy(locked, indices_.data(), size_t(indices) * sizeof(uint16_t));
  GrDynasetUnlockIndices(dynaset_);
}
