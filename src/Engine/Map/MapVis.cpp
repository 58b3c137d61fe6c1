// Map visibility: horizon rays from the camera's cell over a grid of height
// ranges (z grows downwards: smaller is higher), limited to the view's
// footprint, then downsampled into coarser bit grids. Every rounding errs
// towards showing too much: tops are raised by a margin, the horizon only
// rises to the lowest point of a visible cell.
#include "Engine/Map/MapVisApi.h"

#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/TrnMapApi.h"

#include "Base/rtl/AssertApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {
constexpr int32_t kN = MAPVIS_CELLS;
constexpr int32_t kLevels = 5;
constexpr int32_t kBlocks = MAPVIS_WINDOW / MAPVIS_BLOCK_CELLS;  // 25
constexpr int32_t kRecords = MAPVIS_CACHE_SIDE * MAPVIS_CACHE_SIDE;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kNearSteps = 10;

constexpr int32_t WordsOf(int32_t level) { return ((kN >> level) + 31) / 32; }
constexpr int32_t GridWords(int32_t level) { return WordsOf(level) * (kN >> level); }

struct BlockRecord {
  float top = 0;
  bool valid = false;
  int32_t col = 0, row = 0;
  float entries[256][2];
};

struct VisState {
  BlockRecord records[kRecords];
  float heights[kN][MAPVIS_ROW_PAD][2];
  // The rays' level-0 bits: a word's low half for the main view, its high
  // half for at or below the water, so that a step sets both at once.
  uint64_t rays[kN * WordsOf(0)];
  uint32_t grids[2][kLevels][GridWords(0)];
  int32_t ranges[kN][2];
  uint8_t pairOr[65536];
  MapVisWindow window{};
  bool placed = false;
  float threshold = kInf;
  float water = 0;
  float stop = 0;
  bool useData = true;
  bool any = false;
};

VisState& S() {
  static std::unique_ptr<VisState> s = [] {
    auto v = std::make_unique<VisState>();
    for (uint32_t i = 0; i < 65536; ++i) {
      uint8_t b = 0;
      for (int k = 0; k < 8; ++k)
        if (i >> (2 * k) & 3) b |= uint8_t(1u << k);
      v->pairOr[i] = b;
    }
    v->window.highest = kInf;
    v->window.margin = MAPVIS_DEFAULT_MARGIN;
    v->window.eyeCol = v->window.eyeRow = -1;
    std::memset(v->grids, 0xFF, sizeof v->grids);
    return v;
  }();
  return *s;
}

const MapVisSource* s_source = nullptr;
MapVisFootprintFn s_footprint = nullptr;

MapRect Bounds() { return s_source ? s_source->bounds : MapGetRect(); }

const MapVisData* Data() {
  if (s_source) return s_source->data;
  MapState* map = MapGetCurrent();
  return map ? map->visData : nullptr;
}

int32_t CellsAlong(float from, float to) { return std::max(0, int32_t(std::lround((double(to) - from) / 96.0))); }

// 33 x 33 vertex heights from (x0, y0), clamped to the terrain's vertices;
// false without a terrain.
bool TerrainHeights(int32_t x0, int32_t y0, int32_t wCells, int32_t hCells, float* out) {
  if (s_source) {
    s_source->heights(x0, y0, out);
    return true;
  }
  TrnMapIter it;
  const int32_t x1 = std::min(x0 + 33, wCells + 1), y1 = std::min(y0 + 33, hCells + 1);
  if (x1 <= x0 || y1 <= y0 || !MapTerrainIterInit(&it, x0, y0, x1, y1)) return false;
  const int32_t lastX = std::min(int32_t(it.map->w), x1 - 1), lastY = std::min(int32_t(it.map->h), y1 - 1);
  for (int32_t j = 0; j < 33; ++j)
    for (int32_t i = 0; i < 33; ++i) out[j * 33 + i] = TrnHeightAt(&it, std::min(x0 + i, lastX), std::min(y0 + j, lastY));
  return true;
}

void FillRecord(BlockRecord* rec, int32_t bc, int32_t br, int32_t wCells, int32_t hCells, float margin,
                const MapVisData* data) {
  float v[33 * 33];
  if (!TerrainHeights(bc * 32, br * 32, wCells, hCells, v)) std::fill(v, v + 33 * 33, 0.0f);
  for (float& z : v) z = std::min(z, 0.0f);
  float coded[256];
  const bool hasCodes = data && MapVisDataDecode(data, bc, br, coded);
  float blockTop = kInf;
  for (int32_t ey = 0; ey < 16; ++ey) {
    for (int32_t ex = 0; ex < 16; ++ex) {
      float lo = kInf, hi = -kInf;
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) {
          const float z = v[(ey * 2 + j) * 33 + ex * 2 + i];
          lo = std::min(lo, z);
          hi = std::max(hi, z);
        }
      float top = lo - margin;
      const float c = hasCodes ? coded[ey * 16 + ex] : 0.0f;
      if (c != 0.0f && c < top) top = c;
      rec->entries[ey * 16 + ex][0] = top;
      rec->entries[ey * 16 + ex][1] = hi;
      blockTop = std::min(blockTop, top);
    }
  }
  rec->top = blockTop;
  rec->col = bc;
  rec->row = br;
  rec->valid = true;
}

// A level-0 grid row holds as many bits as a height row holds pairs, so a
// cell's bit has the number of its pair.
static_assert(WordsOf(0) * 32 == MAPVIS_ROW_PAD);

constexpr uint64_t kVisWetHalf = uint64_t(1) << 32;

// A ray between steps. Its major axis advances one cell a step, so the
// cell numbers along it need no rounding: `major` is the column (x-major)
// or the row's first cell number (y-major); `minor` the other coordinate
// in 16.16 fixed point.
struct VisRay {
  int64_t major, minor, majorStep, minorStep;
  float eyeZ, slope, kf;
  int32_t hidden;
};

// Walks the ray's steps k to `steps`. Before the horizon has reached the
// water (!kWet) a step can make the ray wet: the answer is then the next
// step, to go on with kWet; otherwise 0 (the ray ended).
template <bool kWet, bool kYMajor>
int32_t VisWalk(VisRay& ray, int32_t k, int32_t steps) {
  VisState& s = S();
  const float(*const cells)[2] = s.heights[0];
  uint64_t* const rays = s.rays;
  const float stop = s.stop, water = s.water, eyeZ = ray.eyeZ;
  int64_t major = ray.major, minor = ray.minor;
  const int64_t majorStep = ray.majorStep, minorStep = ray.minorStep;
  float slope = ray.slope, kf = ray.kf;
  int32_t hidden = ray.hidden, next = 0;
  for (; k <= steps; ++k) {
    major += majorStep;
    minor += minorStep;
    kf += 1.0f;  // exact: rays are far shorter than 2^24 steps
    // A wet ray has taken its first step.
    const float h = !kWet && k == 1 ? kInf : eyeZ + slope * kf;
    if (h <= stop) break;
    const int64_t i = kYMajor ? major + (minor >> 16) : (minor >> 16) * MAPVIS_ROW_PAD + major;
    const float top = cells[i][0], bottom = cells[i][1];
    if (h <= top) {
      if (!hidden) hidden = k;
      continue;
    }
    // The horizon this cell leaves behind: the first step's is unbounded
    // (straight down), so it counts at the cell's lowest point; otherwise a
    // camera over dry land would always report water beside it.
    const bool wets = !kWet && std::min(h, bottom) >= water;
    const uint64_t bit = uint64_t(1) << (i & 31);
    rays[i >> 5] |= kWet || wets ? bit * (kVisWetHalf + 1) : bit;
    if (h > bottom) {
      // Only a wall (-FLT_MAX) and the grid's edge (-inf) lie at or below a wall.
      if (bottom <= MAPVIS_WALL) {
        if (bottom == MAPVIS_WALL && slope > 0) rays[i >> 5] |= bit * kVisWetHalf;
        break;
      }
      slope = (bottom - eyeZ) / kf;
      if (bottom <= stop) break;
    }
    if (wets) {
      next = k + 1;
      break;
    }
  }
  ray = {major, minor, majorStep, minorStep, eyeZ, slope, kf, hidden};
  return next;
}

template <bool kYMajor>
void VisWalkAll(VisRay& ray, int32_t steps) {
  const int32_t wetFrom = VisWalk<false, kYMajor>(ray, 1, steps);
  if (wetFrom) VisWalk<true, kYMajor>(ray, wetFrom, steps);
}

// One ray from (x0, y0) to (x1, y1); answers the step of the nearest hidden
// cell (0: none).
int32_t CastRay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float eyeZ) {
  const int32_t dx = x1 - x0, dy = y1 - y0, steps = std::max(std::abs(dx), std::abs(dy));
  // Both ends inside the grid keep every step inside it.
  EDASSERTMSG(x0 >= 0 && x0 < kN && y0 >= 0 && y0 < kN && x1 >= 0 && x1 < kN && y1 >= 0 && y1 < kN,
              "visibility ray left the grid");
  if (!steps) return 0;
  // Line steps in 16.16 fixed point, rounded to the nearest cell: the cells
  // Bresenham's walk visits, without its data-dependent branches. Along the
  // major axis the step is one whole cell.
  const int64_t stepX = int64_t(dx) * 65536 / steps, stepY = int64_t(dy) * 65536 / steps;
  if (std::abs(dy) > std::abs(dx)) {
    VisRay ray{int64_t(y0) * MAPVIS_ROW_PAD, int64_t(x0) * 65536 + 32768, (dy > 0 ? 1 : -1) * MAPVIS_ROW_PAD, stepX,
               eyeZ, kInf, 0.0f, 0};
    VisWalkAll<true>(ray, steps);
    return ray.hidden;
  }
  VisRay ray{x0, int64_t(y0) * 65536 + 32768, dx > 0 ? 1 : -1, stepY, eyeZ, kInf, 0.0f, 0};
  VisWalkAll<false>(ray, steps);
  return ray.hidden;
}

void GameFootprint(const MapVisWindow& w, int32_t (*ranges)[2]) {
  // World rows count up with y; the window's rows count down from its origin.
  const float cell = 192.0f;
  const float cellSize[2] = {cell, cell};
  const float yTop = w.originY, yBottom = w.originY - kN * cell;
  const int32_t g0 = int32_t(std::floor(yBottom / cell)), g1 = int32_t(std::ceil(yTop / cell)) + 1;
  const int32_t count = g1 - g0;
  auto world = std::make_unique<int[][2]>(size_t(count));
  const int rows[2] = {g0, g1};
  int bounds[4];
  GrCullCells(cellSize, rows, world.get(), bounds);
  for (int32_t r = 0; r < kN; ++r) {
    const float hiY = w.originY - float(r) * cell, loY = hiY - cell;
    int32_t lo = kN, hi = -1;
    for (int32_t g = std::max(g0, int32_t(std::floor(loY / cell))); g < std::min(g1, int32_t(std::ceil(hiY / cell))); ++g) {
      const int* range = world[g - g0];
      if (range[0] == 0 && range[1] == 0) continue;
      const int32_t c0 = int32_t(std::floor((float(range[0]) * cell - w.originX) / cell));
      const int32_t c1 = int32_t(std::ceil((float(range[1] + 1) * cell - w.originX) / cell)) - 1;
      lo = std::min(lo, c0);
      hi = std::max(hi, c1);
    }
    ranges[r][0] = std::max(lo, 0);
    ranges[r][1] = std::min(hi, kN - 1);
  }
}
}  // namespace

void MapVisSetSourceForTest(const MapVisSource* source) { s_source = source; }
void MapVisSetFootprintForTest(MapVisFootprintFn fn) { s_footprint = fn; }

MapVisWindow MapVisGetWindow() { return S().window; }
const float* MapVisHeightAt(int32_t col, int32_t row) { return S().heights[row][col]; }

void MapVisBuildHeights() {
  VisState& s = S();
  MapVisWindow& w = s.window;
  EDASSERTMSG(w.firstCol % 32 == 0 && w.firstRow % 32 == 0, "visibility window not on whole blocks");
  const MapRect b = Bounds();
  const int32_t wCells = CellsAlong(b.x0, b.x1), hCells = CellsAlong(b.y0, b.y1);
  const MapVisData* data = s.useData ? Data() : nullptr;
  const float margin = data ? MapVisDataMargin(data) : w.margin;
  w.highest = kInf;
  for (int32_t r = 0; r < kN; ++r)
    for (int32_t c = 0; c < MAPVIS_ROW_PAD; ++c) s.heights[r][c][0] = s.heights[r][c][1] = MAPVIS_WALL;
  for (int32_t j = 0; j < kBlocks; ++j) {
    const int32_t br = w.firstRow / 32 + j;
    if (br < 0 || br * 32 >= hCells) continue;
    for (int32_t i = 0; i < kBlocks; ++i) {
      const int32_t bc = w.firstCol / 32 + i;
      if (bc < 0 || bc * 32 >= wCells) continue;
      BlockRecord& rec = s.records[(bc % MAPVIS_CACHE_SIDE) + MAPVIS_CACHE_SIDE * (br % MAPVIS_CACHE_SIDE)];
      if (!rec.valid || rec.col != bc || rec.row != br) FillRecord(&rec, bc, br, wCells, hCells, margin, data);
      w.highest = std::min(w.highest, rec.top);
      for (int32_t ey = 0; ey < 16; ++ey) {
        const int32_t row = j * 16 + ey;
        // Cells past a map edge that does not fall on a block stay walls.
        if (br * 32 + ey * 2 >= hCells) break;
        for (int32_t ex = 0; ex < 16; ++ex) {
          if (bc * 32 + ex * 2 >= wCells) break;
          s.heights[row][i * 16 + ex][0] = rec.entries[ey * 16 + ex][0];
          s.heights[row][i * 16 + ex][1] = rec.entries[ey * 16 + ex][1];
        }
      }
    }
  }
  for (int32_t k = 0; k < kN; ++k) {
    for (int32_t e : {0, kN - 1}) {
      s.heights[e][k][0] = s.heights[e][k][1] = -kInf;
      s.heights[k][e][0] = s.heights[k][e][1] = -kInf;
    }
  }
}

void MapVisCastRays() {
  VisState& s = S();
  const MapVisWindow& w = s.window;
  std::memset(s.rays, 0, sizeof s.rays);
  s.stop = std::min(s.threshold, w.highest - 1.0f);
  const float eyeZ = s.threshold + 50.0f;
  const int32_t ex = w.eyeCol, ey = w.eyeRow;
  // The camera's own cell is always in view; no ray steps onto it.
  const uint64_t eyeBit = uint64_t(1) << (ex & 31);
  s.rays[ey * WordsOf(0) + (ex >> 5)] |= s.heights[ey][ex][1] >= s.water ? eyeBit * (kVisWetHalf + 1) : eyeBit;
  bool previousNear = false;
  // The border clockwise from the top-left corner, with the walking direction.
  auto cast = [&](int32_t tx, int32_t ty, int32_t dx, int32_t dy) {
    const int32_t hidden = CastRay(ex, ey, tx, ty, eyeZ);
    const bool near = hidden && hidden < kNearSteps;
    if (near || previousNear) {
      CastRay(ex + dx, ey + dy, std::clamp(tx + dx, 0, kN - 1), std::clamp(ty + dy, 0, kN - 1), eyeZ);
    }
    previousNear = near;
  };
  for (int32_t c = 0; c < kN - 1; ++c) cast(c, 0, 1, 0);
  for (int32_t r = 0; r < kN - 1; ++r) cast(kN - 1, r, 0, 1);
  for (int32_t c = kN - 1; c > 0; --c) cast(c, kN - 1, -1, 0);
  for (int32_t r = kN - 1; r > 0; --r) cast(0, r, 0, -1);
}

void MapVisCombine(uint32_t kind) {
  VisState& s = S();
  uint32_t* out = s.grids[kind][0];
  const uint64_t* in = s.rays;
  constexpr int32_t words = WordsOf(0);
  for (int32_t r = 0; r < kN; ++r) {
    const int32_t c0 = s.ranges[r][0], c1 = s.ranges[r][1];
    for (int32_t wd = 0; wd < words; ++wd) {
      // Bits [a, b) of the word are in view; none when b <= a.
      const int32_t a = std::clamp(c0 - wd * 32, 0, 32), b = std::clamp(c1 + 1 - wd * 32, 0, 32);
      const uint32_t mask = uint32_t(((uint64_t(1) << b) - 1) & ~((uint64_t(1) << a) - 1));
      out[r * words + wd] = uint32_t(in[r * words + wd] >> (32 * kind)) & mask;
    }
  }
}

void MapVisDownsample(uint32_t kind) {
  VisState& s = S();
  for (int32_t level = 1; level < kLevels; ++level) {
    const uint32_t* fine = s.grids[kind][level - 1];
    uint32_t* coarse = s.grids[kind][level];
    const int32_t fw = WordsOf(level - 1), cw = WordsOf(level), n = kN >> level;
    std::memset(coarse, 0, sizeof(uint32_t) * size_t(GridWords(level)));
    for (int32_t r = 0; r < n; ++r) {
      for (int32_t wd = 0; wd < fw; ++wd) {
        const uint32_t v = fine[2 * r * fw + wd] | fine[(2 * r + 1) * fw + wd];
        const uint32_t half = uint32_t(s.pairOr[v & 0xFFFF]) | uint32_t(s.pairOr[v >> 16]) << 8;
        coarse[r * cw + wd / 2] |= half << ((wd & 1) * 16);
      }
    }
  }
}

bool MapVisAnyWater() {
  const uint32_t* g = S().grids[1][0];
  for (int32_t i = 0; i < GridWords(0); ++i)
    if (g[i]) return true;
  return false;
}

bool MapVisWaterScreenRect(float surfaceZ, float rect[4]) {
  const VisState& s = S();
  const MapVisWindow& w = s.window;
  const Vec2 scale = GrTransProjectionScale();
  const float whole[4] = {-1, -1, 1, 1};
  if (!(scale.x > 0 && scale.y > 0 && std::isfinite(scale.x) && std::isfinite(scale.y))) {
    std::copy_n(whole, 4, rect);
    return MapVisAnyWater();
  }
  constexpr float kCell = 192.0f, kNear = 1e-3f;
  // The screen bounds of cell (c, r)'s square, cut at the eye's near side;
  // false when none of it is in front of the eye.
  auto bounds = [&](int32_t c, int32_t r, float lo[2], float hi[2]) {
    const float x0 = w.originX + float(c) * kCell, y0 = w.originY - float(r) * kCell;
    Vec3 square[4] = {{x0, y0, surfaceZ}, {x0 + kCell, y0, surfaceZ}, {x0 + kCell, y0 - kCell, surfaceZ},
                      {x0, y0 - kCell, surfaceZ}};
    GrTransTransformPoints(GR_STACK_VIEW, 0, 4, square);
    Vec3 cut[5];
    uint32_t n = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      const Vec3 &a = square[k], &b = square[(k + 1) % 4];
      const bool aIn = a.z > kNear, bIn = b.z > kNear;
      if (aIn) cut[n++] = a;
      if (aIn != bIn) {
        const float t = (kNear - a.z) / (b.z - a.z);
        cut[n++] = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), kNear};
      }
    }
    lo[0] = lo[1] = kInf;
    hi[0] = hi[1] = -kInf;
    for (uint32_t k = 0; k < n; ++k) {
      const float q[2] = {cut[k].x / (cut[k].z * scale.x), cut[k].y / (cut[k].z * scale.y)};
      for (int j = 0; j < 2; ++j) lo[j] = std::min(lo[j], q[j]), hi[j] = std::max(hi[j], q[j]);
    }
    return n != 0;
  };
  float lo[2] = {1, 1}, hi[2] = {-1, -1};
  bool any = false, full = false;
  const uint32_t* g = s.grids[1][0];
  for (int32_t i = 0; i < GridWords(0) && !full; ++i)
    for (uint32_t bits = g[i]; bits && !full; bits &= bits - 1) {
      float clo[2], chi[2];
      if (!bounds(i % WordsOf(0) * 32 + std::countr_zero(bits), i / WordsOf(0), clo, chi)) continue;
      if (!(clo[0] <= 1 && chi[0] >= -1 && clo[1] <= 1 && chi[1] >= -1)) continue;
      any = true;
      for (int j = 0; j < 2; ++j) {
        lo[j] = std::min(lo[j], std::max(clo[j], -1.0f));
        hi[j] = std::max(hi[j], std::min(chi[j], 1.0f));
      }
      full = lo[0] == -1 && lo[1] == -1 && hi[0] == 1 && hi[1] == 1;
    }
  const float found[4] = {lo[0], lo[1], hi[0], hi[1]};
  std::copy_n(any ? found : whole, 4, rect);
  return any;
}

bool MapVisUpdate(bool* changed, bool* water, float eyeX, float eyeY, float eyeZ, float waterHeight) {
  VisState& s = S();
  MapVisWindow& w = s.window;
  const MapRect b = Bounds();
  const int32_t wCells = CellsAlong(b.x0, b.x1), hCells = CellsAlong(b.y0, b.y1);
  eyeX = std::clamp(eyeX, b.x0, b.x1);
  eyeY = std::clamp(eyeY, b.y0, b.y1);
  const int32_t col = std::clamp(int32_t(std::floor((eyeX - b.x0) / 96.0f)), 0, std::max(wCells - 1, 0));
  const int32_t row = std::clamp(int32_t(std::floor((b.y1 - eyeY) / 96.0f)), 0, std::max(hCells - 1, 0));
  const int32_t firstCol = (col / 32 - 12) * 32, firstRow = (row / 32 - 12) * 32;
  *changed = false;
  if (!s.placed || firstCol != w.firstCol || firstRow != w.firstRow || w.highest == kInf) {
    s.placed = true;
    w.firstCol = firstCol;
    w.firstRow = firstRow;
    w.endCol = std::min(wCells, firstCol + MAPVIS_WINDOW);
    w.endRow = std::min(hCells, firstRow + MAPVIS_WINDOW);
    w.originX = b.x0 + float(firstCol) * 96.0f;
    w.originY = b.y1 - float(firstRow) * 96.0f;
    *changed = true;
    MapVisBuildHeights();
    s.threshold = kInf;
  }
  const int32_t gx = std::clamp((col - firstCol) / 2, 1, kN - 2), gy = std::clamp((row - firstRow) / 2, 1, kN - 2);
  EDASSERTMSG(gx >= 192 && gx <= 207 && gy >= 192 && gy <= 207, "eye outside the visibility window's centre");
  if (gx != w.eyeCol || gy != w.eyeRow || eyeZ < s.threshold || waterHeight != s.water) {
    w.eyeCol = gx;
    w.eyeRow = gy;
    s.water = waterHeight;
    *changed = true;
    s.threshold = eyeZ - 50.0f;
    MapVisCastRays();
  }
  (s_footprint ? s_footprint : GameFootprint)(w, s.ranges);
  for (uint32_t kind = 0; kind < 2; ++kind) {
    MapVisCombine(kind);
    MapVisDownsample(kind);
  }
  *water = MapVisAnyWater();
  return *water;
}

const uint32_t* MapGetVisibleList(uint32_t kind, uint32_t level, const uint32_t** end) {
  EDASSERTMSG(kind < 2 && level < uint32_t(kLevels), "no such visibility grid");
  const uint32_t* g = S().grids[kind][level];
  if (end) *end = g + GridWords(int32_t(level));
  return g;
}

void MapVisReset() {
  VisState& s = S();
  for (BlockRecord& r : s.records) r.valid = false;
  s.window.margin = MAPVIS_DEFAULT_MARGIN;
  s.window.highest = kInf;
  s.placed = false;
}

void MapVisInvalidate() { std::memset(S().grids, 0xFF, sizeof S().grids); }

void MapToggleVisFlag() {
  S().useData = !S().useData;
  MapVisReset();
}

bool MapVisFlag() { return S().useData; }

