#pragma once
// The score history graph's arithmetic, shared by the graph and its tests:
// where a sample lies in time units, the scroll range, the time labels'
// texts and places, and the band a team's curve is drawn as.
//
// The horizontal axis has 32 units per 30 seconds; sample k (taken at 2k
// seconds) lies at x = 32 k / 15, under the label of its time. A scroll
// offset of o units starts the drawn band at sample f + 1 with
// f = 15 o / 32 (integer division).
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <cstdint>

constexpr uint32_t SCORE_UNITS_PER_LABEL = 32, SCORE_SECONDS_PER_LABEL = 30, SCORE_SECONDS_PER_SAMPLE = 2;
constexpr float SCORE_BAND_HALF_WIDTH = 1.5f;
constexpr float SCORE_VALUE_BASE = 12;  // the height of value 0, above the time strip

// The x of sample k.
float ScoreSampleX(uint32_t k);
// The first sample whose direction starts the band at scroll offset `offset`.
uint32_t ScoreFirstSample(uint32_t offset);
// The largest useful scroll offset for n samples in a view `width` wide:
// ceil(32 n / 15) - floor(width) when positive, else 0.
uint32_t ScoreScrollRange(uint32_t samples, float width);
// The y of a sample value (0 to 255) in a graph `height` high.
float ScoreValueY(uint32_t value, float height);

// A time label's text: "%u:%02u:%02u" from one hour on, "%02u:%02u" below.
void ScoreLabelText(uint32_t seconds, wchar* out, size_t chars);
// The labels of a view: every 32 units from the offset rounded down to 32
// while x stays below floor(width) + that start + 32; each label's x and
// seconds. Answers how many there are (at most `capacity` are written).
struct ScoreLabelPlace {
  uint32_t x, seconds;
};
uint32_t ScoreLabelPlaces(uint32_t offset, float width, ScoreLabelPlace* out, uint32_t capacity);
// Whether a label `labelWidth` wide at `place` lies whole in the view from
// `offset` to `offset` + `width`: one cut by either edge is not shown.
bool ScoreLabelShown(const ScoreLabelPlace& place, float labelWidth, uint32_t offset, float width);

// The band's budgets for n samples at offset `offset` in a view `width`
// wide: c = 3 (n - f) - 2 vertices when f + 1 < n (at most
// 3 floor(width) - 2), 3 c - 6 indices (none below 4 vertices).
struct ScoreBandBudget {
  uint32_t vertices, indices;
};
ScoreBandBudget ScoreBandBudgetOf(uint32_t samples, uint32_t offset, float width);

// One vertex as the line buffers hold it: x, y and three zero words.
struct ScoreBandVertex {
  float x, y;
  uint32_t zero[3];
};
static_assert(sizeof(ScoreBandVertex) == 20);

// Writes the band of `samples` (values 0 to 255) into exactly the budget's
// vertices and indices: a strip 3 units thick around the polyline of the
// samples from f + 1 on, with filled bends where the slope changes by at
// least one sample step. Answers the indices written (the budget's count;
// anything else is a fault of this function).
uint32_t ScoreBandBuild(const uint32_t* samples, uint32_t count, uint32_t offset, float width, float height,
                        ScoreBandVertex* vertices, uint16_t* indices, const ScoreBandBudget& budget);
