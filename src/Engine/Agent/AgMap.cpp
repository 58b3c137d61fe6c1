// The coarse grid of 2048-unit cells that a world's agents register in, so
// that an agent finds the others near it by uniting a few cells' id sets.
#include "Base/rtl/AssertApi.h"
#include "Engine/Agent/AgentInternal.h"

#include <algorithm>
#include <cmath>

// ---- Id sets ------------------------------------------------------------------------

bool AgIdSet::Has(uint32_t id) const { return WordAt(id / 32) >> (id % 32) & 1; }

void AgIdSet::Cover(size_t first, size_t end) {
  if (first >= end) return;
  if (words.empty()) {
    base = uint32_t(first);
    words.assign(end - first, 0);
    return;
  }
  if (first < base) {
    words.insert(words.begin(), base - first, 0);
    base = uint32_t(first);
  }
  if (end > End()) words.resize(end - base, 0);
}

void AgIdSet::Add(uint32_t id) {
  const uint32_t w = id / 32;
  Cover(w, size_t(w) + 1);
  words[w - base] |= 1u << (id % 32);
}

void AgIdSet::Drop(uint32_t id) {
  const uint32_t w = id / 32;
  if (w < base || w >= End()) return;
  words[w - base] &= ~(1u << (id % 32));
  while (!words.empty() && words.back() == 0) words.pop_back();
  size_t lead = 0;
  while (lead < words.size() && words[lead] == 0) ++lead;
  if (lead) {
    words.erase(words.begin(), words.begin() + std::ptrdiff_t(lead));
    base += uint32_t(lead);
  }
  if (words.empty()) base = 0;
}

void AgIdSet::Union(const AgIdSet& other) {
  if (other.words.empty()) return;
  Cover(other.base, other.End());
  uint32_t* out = words.data() + (other.base - base);
  for (size_t i = 0; i < other.words.size(); ++i) out[i] |= other.words[i];
}

// ---- The grid -----------------------------------------------------------------------

static uint32_t CellCount(const AgCellRect& r) { return uint32_t(r.x1 - r.x0) * uint32_t(r.y1 - r.y0); }

void AgMapSetBounds(AgMap* m, AgCellRect rect) {
  EDASSERT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1);
  // The agents keep their registrations, so every cell both rectangles cover
  // keeps its ids at its place; cells new to the map start empty.
  const AgCellRect old = m->rect;
  const uint32_t oldWidth = uint32_t(old.x1 - old.x0), width = uint32_t(rect.x1 - rect.x0);
  for (std::vector<AgIdSet>& layer : m->layers) {
    std::vector<AgIdSet> cells(CellCount(rect));
    if (layer.size() == CellCount(old)) {
      for (int y = std::max(old.y0, rect.y0); y < std::min(old.y1, rect.y1); ++y)
        for (int x = std::max(old.x0, rect.x0); x < std::min(old.x1, rect.x1); ++x)
          cells[uint32_t(y - rect.y0) * width + uint32_t(x - rect.x0)] =
              std::move(layer[uint32_t(y - old.y0) * oldWidth + uint32_t(x - old.x0)]);
    }
    layer = std::move(cells);
  }
  m->rect = rect;
  ++m->version;
}

static int8_t CellCoord(double c) { return std::isnan(c) ? 0 : int8_t(std::clamp(c, -128.0, 127.0)); }

AgCellRect AgMapCellsOf(float minX, float minY, float maxX, float maxY) {
  // The minimum rounds down so that every point of the rectangle lies in a
  // cell; the maximum is exclusive, one cell past the one holding it.
  AgCellRect r;
  r.x0 = CellCoord(std::floor(double(minX) / AG_CELL_SIZE));
  r.y0 = CellCoord(std::floor(double(minY) / AG_CELL_SIZE));
  r.x1 = CellCoord(std::ceil(double(maxX) / AG_CELL_SIZE) + 1);
  r.y1 = CellCoord(std::ceil(double(maxY) / AG_CELL_SIZE) + 1);
  if (r.x1 < r.x0) r.x1 = r.x0;
  if (r.y1 < r.y0) r.y1 = r.y0;
  return r;
}

void AgMapCheckInside(const AgMap* m, float x, float y) {
  EDASSERTMSG(m->rect.x0 * AG_CELL_SIZE <= x && x <= m->rect.x1 * AG_CELL_SIZE && m->rect.y0 * AG_CELL_SIZE <= y &&
                  y <= m->rect.y1 * AG_CELL_SIZE,
              "agent position outside the agent map");
}

static AgCellRect Clamp(const AgMap* m, AgCellRect r) {
  const AgCellRect& b = m->rect;
  r.x0 = std::clamp(r.x0, b.x0, b.x1);
  r.x1 = std::clamp(r.x1, b.x0, b.x1);
  r.y0 = std::clamp(r.y0, b.y0, b.y1);
  r.y1 = std::clamp(r.y1, b.y0, b.y1);
  EDASSERTMSG(r.x0 <= r.x1 && r.y0 <= r.y1, "agent map rectangle turned inside out");
  return r;
}

template <typename Fn>
static void ForCells(const AgMap* m, const AgCellRect& r, Fn fn) {
  const uint32_t width = uint32_t(m->rect.x1 - m->rect.x0);
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) fn(uint32_t(y - m->rect.y0) * width + uint32_t(x - m->rect.x0));
}

int AgMapUpdate(AgMap* m, uint32_t layer, uint32_t agentId, AgCellRect* registered, AgCellRect next) {
  EDASSERT(layer <= 1);
  next = Clamp(m, next);
  if (next == *registered) return 0;
  std::vector<AgIdSet>& cells = m->layers[layer];
  // A registration made under earlier bounds keeps to the cells that still exist.
  ForCells(m, Clamp(m, *registered), [&](uint32_t i) { cells[i].Drop(agentId); });
  ForCells(m, next, [&](uint32_t i) { cells[i].Add(agentId); });
  *registered = next;
  ++m->version;
  return 1;
}

void AgMapQuery(const AgMap* m, uint32_t layer, AgCellRect rect, AgIdSet* out) {
  EDASSERT(layer <= 1);
  rect = Clamp(m, rect);
  out->Reset();
  const std::vector<AgIdSet>& cells = m->layers[layer];
  ForCells(m, rect, [&](uint32_t i) { out->Union(cells[i]); });
}

const AgIdSet& AgMapQueryKept(AgMap* m, uint32_t layer, AgCellRect rect) {
  EDASSERT(layer <= 1);
  auto current = [&](const AgMapKept& k) {
    return k.valid && k.version == m->version && k.layer == layer && k.rect == rect;
  };
  // The scans of one agent ask each layer for the same cells in a row.
  uint32_t& last = m->keptLast[layer];
  if (current(m->kept[last])) return m->kept[last].ids;
  for (uint32_t i = 0; i < std::size(m->kept); ++i) {
    if (!current(m->kept[i])) continue;
    last = i;
    return m->kept[i].ids;
  }
  last = m->keptNext++ % std::size(m->kept);
  AgMapKept& k = m->kept[last];
  AgMapQuery(m, layer, rect, &k.ids);
  k.valid = true;
  k.version = m->version;
  k.layer = layer;
  k.rect = rect;
  return k.ids;
}
