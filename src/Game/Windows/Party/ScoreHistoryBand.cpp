// The score history graph's arithmetic: time mapping, scroll range, time
// labels and the band of one team's curve.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Game/Windows/Party/ScoreHistoryApi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSampleStep = 32.0f / 15.0f;

Vec2 Normal(float dx, float dy) {
  const float length = std::sqrt(dx * dx + dy * dy);
  return Vec2{-dy / length * SCORE_BAND_HALF_WIDTH, dx / length * SCORE_BAND_HALF_WIDTH};
}
Vec2 Add(Vec2 a, Vec2 b) { return Vec2{a.x + b.x, a.y + b.y}; }
Vec2 Sub(Vec2 a, Vec2 b) { return Vec2{a.x - b.x, a.y - b.y}; }

// Where the offset line of the previous segment (from `from`, direction
// `dPrev`) meets the same side's offset line of the following one; the
// previous segment's end when they do not meet.
Vec2 Meet(Vec2 from, Vec2 dPrev, Vec2 at, Vec2 dNext) {
  float s = 1, t = 0;
  if (!Line2Intersect(from, dPrev, at, dNext, &s, &t) || !std::isfinite(s)) s = 1;
  return Vec2{from.x + s * dPrev.x, from.y + s * dPrev.y};
}

}  // namespace

float ScoreSampleX(uint32_t k) { return float(uint64_t(k) * 32) / 15.0f; }

uint32_t ScoreFirstSample(uint32_t offset) { return uint32_t(uint64_t(offset) * 15 / 32); }

uint32_t ScoreScrollRange(uint32_t samples, float width) {
  const uint64_t span = (uint64_t(samples) * 32 + 14) / 15;
  const uint64_t shown = width > 0 ? uint64_t(std::floor(width)) : 0;
  return span > shown ? uint32_t(std::min<uint64_t>(span - shown, UINT32_MAX)) : 0;
}

float ScoreValueY(uint32_t value, float height) {
  return SCORE_VALUE_BASE + float(std::min(value, 255u)) * (height - SCORE_VALUE_BASE) / 255.0f;
}

void ScoreLabelText(uint32_t seconds, wchar* out, size_t chars) {
  if (seconds >= 3600)
    StrPrintfW(out, chars, u"%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    StrPrintfW(out, chars, u"%02u:%02u", seconds / 60, seconds % 60);
}

uint32_t ScoreLabelPlaces(uint32_t offset, float width, ScoreLabelPlace* out, uint32_t capacity) {
  const uint32_t start = offset / SCORE_UNITS_PER_LABEL * SCORE_UNITS_PER_LABEL;
  const uint64_t end = uint64_t(width > 0 ? std::floor(width) : 0) + start + SCORE_UNITS_PER_LABEL;
  uint32_t seconds = start * SCORE_SECONDS_PER_LABEL / SCORE_UNITS_PER_LABEL, n = 0;
  for (uint64_t x = start; x < end; x += SCORE_UNITS_PER_LABEL, seconds += SCORE_SECONDS_PER_LABEL, ++n)
    if (n < capacity) out[n] = ScoreLabelPlace{uint32_t(x), seconds};
  return n;
}

bool ScoreLabelShown(const ScoreLabelPlace& place, float labelWidth, uint32_t offset, float width) {
  return place.x >= offset && float(place.x - offset) + labelWidth <= width;
}

ScoreBandBudget ScoreBandBudgetOf(uint32_t samples, uint32_t offset, float width) {
  const uint32_t f = ScoreFirstSample(offset);
  if (uint64_t(f) + 1 >= samples) return {0, 0};
  uint64_t c = 3 * uint64_t(samples - f) - 2;
  const uint64_t w = width > 0 ? uint64_t(std::floor(width)) : 0;
  if (w >= 1) c = std::min<uint64_t>(c, 3 * w - 2);
  else c = 0;
  if (c < 4) return {0, 0};
  c = std::min<uint64_t>(c, 0xFFFD);  // 16-bit indices, and of the form 3 m + 1 like every budget
  return {uint32_t(c), uint32_t(3 * c - 6)};
}

uint32_t ScoreBandBuild(const uint32_t* samples, uint32_t count, uint32_t offset, float width, float height,
                        ScoreBandVertex* vertices, uint16_t* indices, const ScoreBandBudget& budget) {
  (void)width;
  if (budget.vertices < 4) return 0;
  const uint32_t f = ScoreFirstSample(offset);
  // Every sample's height from one table of the 256 values (the same
  // arithmetic as ScoreValueY), and each point, normal and slope worked out
  // once: a long match rebuilds thousands of samples a team.
  float ys[256];
  const float span = height - SCORE_VALUE_BASE;
  for (uint32_t v = 0; v < 256; ++v) ys[v] = SCORE_VALUE_BASE + float(v) * span / 255.0f;
  auto yOf = [&](uint32_t k) { return ys[std::min(samples[std::min(k, count - 1)], 255u)]; };
  uint32_t nv = 0, ni = 0;
  auto put = [&](Vec2 p) {
    vertices[nv] = ScoreBandVertex{p.x, p.y, {0, 0, 0}};
    return uint16_t(nv++);
  };
  auto tri = [&](uint16_t a, uint16_t b, uint16_t c) {
    indices[ni++] = a, indices[ni++] = b, indices[ni++] = c;
  };
  // The start pair: under sample f's place at sample f + 1's height, along
  // the first segment's normal.
  const Vec2 first{ScoreSampleX(f + 1), yOf(f + 1)};
  const float startDy = first.y - yOf(f);
  const Vec2 n0 = Normal(kSampleStep, startDy);
  const Vec2 start{ScoreSampleX(f), first.y};
  uint16_t up = put(Add(start, n0)), lo = put(Sub(start, n0));
  Vec2 upFrom = Add(start, n0), loFrom = Sub(start, n0);
  Vec2 dPrev{kSampleStep, first.y - start.y};
  Vec2 nPrev = Normal(dPrev.x, dPrev.y);
  Vec2 p = first;
  for (uint32_t k = f + 1; k < count && nv + 2 <= budget.vertices; ++k) {
    // After the last sample the band continues level.
    const bool more = k + 1 < count;
    const Vec2 pNext{more ? ScoreSampleX(k + 1) : 0, more ? yOf(k + 1) : p.y};
    const float dyNext = more ? pNext.y - p.y : 0;
    const Vec2 dNext{kSampleStep, dyNext};
    const Vec2 nNext = Normal(dNext.x, dNext.y);
    const bool last = nv + 2 == budget.vertices;
    const float change = dyNext - dPrev.y;
    if (std::fabs(change) >= kSampleStep) {
      // A bend: the inner side meets at the offset lines' crossing; the outer
      // side keeps the previous segment's end and gains the following
      // segment's start, joined by a third triangle.
      const Vec2 upMeet = Meet(upFrom, Sub(Add(p, nPrev), upFrom), Add(p, nNext), dNext);
      const Vec2 loMeet = Meet(loFrom, Sub(Sub(p, nPrev), loFrom), Sub(p, nNext), dNext);
      const bool outerLow = change > 0;
      const Vec2 aPos = outerLow ? upMeet : Add(p, nPrev), bPos = outerLow ? Sub(p, nPrev) : loMeet;
      const uint16_t a = put(aPos), b = put(bPos);
      tri(up, lo, a);
      tri(lo, b, a);
      if (last) break;
      const Vec2 cPos = outerLow ? Sub(p, nNext) : Add(p, nNext);
      const uint16_t c = put(cPos);
      tri(a, b, c);
      up = outerLow ? a : c, upFrom = outerLow ? aPos : cPos;
      lo = outerLow ? c : b, loFrom = outerLow ? cPos : bPos;
    } else {
      const Vec2 aPos = Add(p, nNext), bPos = Sub(p, nNext);
      const uint16_t a = put(aPos), b = put(bPos);
      tri(up, lo, a);
      tri(lo, b, a);
      if (last) break;
      const uint16_t c = put(bPos);
      tri(a, b, c);
      up = a, upFrom = aPos;
      lo = b, loFrom = bPos;
    }
    dPrev = dNext;
    nPrev = nNext;
    p = pNext;
  }
  EDASSERTMSG(ni == budget.indices, "ScoreHistory: a curve that does not fill its index budget");
  return ni;
}
