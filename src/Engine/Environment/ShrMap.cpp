// The shore set: the window of built cells that follows the viewer, the
// cells' models and materials, the wave animation, the shore colour, the
// drawing of the visible cells, and the map chunk table's shores row.
#include "Engine/Environment/ShrInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapVisApi.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Keeps models only for cells near the viewer and animates them on the CPU side through texture
// transforms and part colours. ShrUpdate clamps the viewer to the map, lets MoveWindow free, shift
// and build cells when the viewer's cell changes, then animates the slots. ShrDraw only reads the
// window that the last update left, so it lists nothing before the first one. A cell's periods,
// geosets and materials share one index, the model's part number, and Slot finds a cell only
// relative to the current origin, so the origin and the slots must change together.
constexpr int32_t kHalf = SHR_WINDOW / 2;
constexpr uint32_t kVisLevel = 4;
constexpr int32_t kVisSide = 25;
constexpr float kVisCell = 96.0f;
// 32 x 96 = 3072, so one chunk of the visibility grid is as wide as one shore cell.
constexpr int32_t kVisCellsPerChunk = 32;

// The plain material: the texture blended by its alpha, modulated by the
// vertex colour, through its texture transform, clamped in v.
constexpr uint32_t kPlainCode = 7;
constexpr uint32_t kPlainStageFlags = 10594;
// The advanced material: one alpha-blended pass, the texture modulated by
// the vertex colour and then by the part colour (the layer's wave opacity).
constexpr uint32_t kAdvancedBlend = 7;
constexpr uint32_t kAdvancedStages = 2;
constexpr uint32_t kAdvancedArguments[kAdvancedStages] = {0x3 | 0xC00, 0xC};
constexpr uint32_t kAdvancedOps[kAdvancedStages] = {13, 13};
constexpr uint32_t kAdvancedStageFlags[kAdvancedStages] = {GR_STAGE_USE_TRANSFORM | 0x100 | 0x2000, 0};

bool Empty(const BitArray2dRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }
bool Contains(const BitArray2dRect& r, int32_t c, int32_t w) { return r.x0 <= c && c < r.x1 && r.y0 <= w && w < r.y1; }

// Whole cells of `size` from `origin` to `v`, kept well inside int32_t
// whatever bounds the map gives.
int32_t CellsTo(float v, float origin, float size) {
  const double c = std::floor((double(v) - double(origin)) / size);
  // A NaN fails c == c and gives 0. The clamp comes before the cast because converting a double
  // outside int32_t's range is undefined.
  return c == c ? int32_t(std::clamp(c, -double(1 << 30), double(1 << 30))) : 0;
}
int32_t CellOf(float v, float origin) { return CellsTo(v, origin, SHR_CELL); }

ShrCell& Slot(ShrSet* set, int32_t c, int32_t r) {
  // With the origin at (5, 3), cell (7, 4) has dx 2 and dy 1 and lies in slot 2 + 1 x 11 = 13.
  const int32_t dx = c - set->originX, dy = r - set->originY;
  EDASSERTMSG(dx >= 0 && dx < SHR_SLOTS && dy >= 0 && dy < SHR_SLOTS, "shore cell outside the window's slots");
  return set->slots[dx + dy * SHR_SLOTS];
}

void FreeCell(ShrCell* cell) {
  HandleCloseSafe(cell->model);
  HandleCloseSafe(cell->clone);
  cell->model = cell->clone = nullptr;
  // The periods go with the models: BuildCell appends to them, so leftovers would shift the part
  // numbers of the next build.
  cell->periods.SetCount(0);
}

HGrMaterial Advanced(HGrTexture texture, uint32_t transform) {
  const uint32_t blends[1] = {kAdvancedBlend}, counts[1] = {kAdvancedStages};
  const HGrTexture textures[kAdvancedStages] = {texture, nullptr};
  // Only the first stage carries the wave texture, so only it takes the strip's transform index.
  const int32_t transforms[kAdvancedStages] = {int32_t(transform), 0};
  return GrMaterialCreateEx(1, blends, counts, kAdvancedStages, kAdvancedArguments, textures, kAdvancedOps,
                            kAdvancedOps, kAdvancedStageFlags, nullptr, transforms, 0, 0);
}

HGrMaterial Plain(HGrTexture texture, uint32_t transform) {
  const int32_t index = int32_t(transform);
  return GrMaterialCreate(1, &texture, &kPlainCode, &kPlainStageFlags, nullptr, &index, 0, 0);
}

// The advanced material is tried once, on a device that can be asked; after
// a refusal every material is the plain one.
HGrMaterial Material(ShrSet* set, const ShrChainRec* chain, uint32_t transform) {
  HGrTexture texture = GrTextureLoad(chain->texture.Data(), 0);
  if (!texture) return nullptr;
  HGrMaterial material = nullptr;
  const uint32_t mode = set->materialMode;
  // Without a device the try bit stays set: this material is plain, and a later build asks again.
  if ((mode & SHR_MATERIAL_ADVANCED) || ((mode & SHR_MATERIAL_TRY) && GrDeviceExists())) {
    material = Advanced(texture, transform);
    if (mode & SHR_MATERIAL_TRY) {
      // The try bit is cleared before the verdict, so a refusal is final for this set.
      set->materialMode &= ~SHR_MATERIAL_TRY;
      if (material && GrDeviceValidateMaterial(nullptr, material)) {
        set->materialMode |= SHR_MATERIAL_ADVANCED;
      } else {
        HandleCloseSafe(material);
        material = nullptr;
        set->materialMode &= ~SHR_MATERIAL_ADVANCED;
      }
    }
  }
  // Reached without a material when there is no device, after a refusal, or when creating the
  // advanced one failed.
  if (!material) material = Plain(texture, transform);
  HandleClose(texture);
  return material;
}

void SetIdentity(HGrModel a, HGrModel b) {
  GrTransPush(2);
  GrTransIdentity(2);
  GrModelSetTransform(a, 0);
  GrModelSetTransform(b, 0);
  GrTransPop(2, 1);
}

// Expects an empty slot. MoveWindow meets this by freeing the cells that leave the window and
// building only those that were not in it.
void BuildCell(ShrSet* set, int32_t c, int32_t r) {
  ShrCell& cell = Slot(set, c, r);
  const float x0 = set->minX + SHR_CELL * float(c), y0 = set->minY + SHR_CELL * float(r);
  const float x1 = x0 + SHR_CELL, y1 = y0 + SHR_CELL;
  // A chain along a grid line has a box of no width: touching the cell is enough.
  set->scratchChains.SetCount(0);
  for (ShrChainRec* chain : set->chains)
    if (chain->maxX >= x0 && chain->minX < x1 && chain->maxY >= y0 && chain->minY < y1) set->scratchChains.Add(chain);
  Array<HandleRec*> geosets{8}, materials{8};
  for (ShrChainRec* chain : set->scratchChains) {
    ShrChainTextureSize(chain);
    HGrGeoset geoset = ShrBuildStrip(chain, x0, y0, x1, y1);
    if (!geoset) continue;
    // The count so far is the part number this strip will get, so its texture transform index
    // matches the part that SetLayer animates. A chain that yields no strip leaves no gap: if the
    // first is skipped, the second still gets 0.
    HGrMaterial material = Material(set, chain, geosets.Count());
    if (!material) {
      HandleClose(geoset);
      continue;
    }
    geosets.Add(geoset);
    materials.Add(material);
    // A frequency of 4 gives a period of 0.25. A frequency of 0 gives period 0, which Phase takes
    // as still.
    cell.periods.Add(chain->frequency != 0 ? 1.0f / chain->frequency : 0.0f);
  }
  if (geosets.Count()) {
    cell.model = GrModelCreate(geosets.Count(), geosets.Data(), materials.Data(), nullptr, nullptr);
    if (cell.model) cell.clone = GrModelCreateClone(cell.model);
    if (cell.model && cell.clone) {
      SetIdentity(cell.model, cell.clone);
    } else {
      // A cell holds both layers or neither. Animate relies on this: it tests the model alone and
      // then uses the clone.
      FreeCell(&cell);
    }
  }
  // These are the build's own handles, closed whether or not the model was made.
  for (HandleRec* h : geosets) HandleClose(h);
  for (HandleRec* h : materials) HandleClose(h);
}

void BuildAll(ShrSet* set, const BitArray2dRect& w, const BitArray2dRect* except) {
  for (int32_t r = w.y0; r < w.y1; ++r)
    for (int32_t c = w.x0; c < w.x1; ++c)
      if (!except || !Contains(*except, c, r)) BuildCell(set, c, r);
}

void MoveWindow(ShrSet* set, int32_t cx, int32_t cy) {
  // In a map 20 cells wide, a viewer in column 7 gets columns [2, 12), one in column 2 gets [0,
  // 7), and one on the east edge, column 20, gets [15, 20).
  BitArray2dRect n{std::max(cx - kHalf, 0), std::max(cy - kHalf, 0), std::min(cx + kHalf, set->cols),
                   std::min(cy + kHalf, set->rows)};
  // An empty result has one form, so the comparison below sees two empty windows as equal.
  if (Empty(n)) n = {0, 0, 0, 0};
  const BitArray2dRect o = set->window;
  if (n == o) return;
  const bool overlap = !Empty(o) && !Empty(n) && std::max(o.x0, n.x0) < std::min(o.x1, n.x1) &&
                       std::max(o.y0, n.y0) < std::min(o.y1, n.y1);
  if (overlap) {
    // The leaving cells are freed while the old origin still holds, since Slot would look them up
    // wrongly under the new one.
    for (int32_t r = o.y0; r < o.y1; ++r)
      for (int32_t c = o.x0; c < o.x1; ++c)
        if (!Contains(n, c, r)) FreeCell(&Slot(set, c, r));
    // The kept cells move to their slots under the new origin.
    ShrCell kept[SHR_SLOTS * SHR_SLOTS];
    for (int32_t r = o.y0; r < o.y1; ++r)
      for (int32_t c = o.x0; c < o.x1; ++c)
        if (Contains(n, c, r)) std::swap(kept[(c - n.x0) + (r - n.y0) * SHR_SLOTS], Slot(set, c, r));
    set->originX = n.x0, set->originY = n.y0;
    // If the origin column goes from 2 to 3, the cell of column 5 moves from slot column 3 to 2.
    // After this swap `kept` holds only empty cells, so no model handle is lost when it goes out
    // of scope.
    for (int32_t i = 0; i < SHR_SLOTS * SHR_SLOTS; ++i) std::swap(set->slots[i], kept[i]);
    BuildAll(set, n, &o);
  } else {
    // With no shared cells nothing is worth moving. This also serves an empty new window, for
    // which BuildAll has nothing to loop over.
    for (ShrCell& cell : set->slots) FreeCell(&cell);
    set->originX = n.x0, set->originY = n.y0;
    BuildAll(set, n, nullptr);
  }
  set->window = n;
}

float Phase(double time, float period, double shift) {
  // At phase 0.5 ShrWave gives a v offset of 0.0625 and an opacity of 0.9, so a still strip stays
  // visible.
  if (period == 0) return 0.5f;
  const double x = (time + shift) / double(period);
  // The fraction is the place within the period: time 1.25 with period 0.5 gives 2.5, so phase
  // 0.5. Using floor keeps it from going negative for a negative time.
  const double f = x - std::floor(x);
  return f >= 0 && f < 1 ? float(f) : 0.5f;  // a period that is not finite holds still
}

void SetLayer(const ShrSet* set, HGrModel model, uint32_t part, float phase, float horizontal) {
  float v = 0, opacity = 0;
  ShrWave(phase, &v, &opacity);
  // Overwrites the top of transform stack 3, so the caller must have pushed it; Animate does so
  // once around its loop.
  GrTransIdentity(3);
  GrTransTranslate(3, {horizontal, v, 0});
  GrModelSetTexTransform(model, part);
  const float a = std::floor(opacity * 255.0f);
  // Limited to 0..255 before it is shifted into the top byte; a NaN fails both tests and becomes
  // 0.
  const uint32_t alpha = a >= 255 ? 255 : a > 0 ? uint32_t(a) : 0;
  GrModelSetPartColor(model, part,
                      alpha << 24 | uint32_t(set->color[0]) << 16 | uint32_t(set->color[1]) << 8 | set->color[2]);
}

void Animate(const ShrSet* set, const ShrCell& cell, float waterLevel) {
  if (!cell.model) return;
  GrTransPush(2);
  GrTransIdentity(2);
  // A level of -2 lowers the strips by 2, while a level of 3 leaves them where they were built.
  GrTransTranslate(2, {0, 0, std::min(waterLevel, 0.0f)});
  GrModelSetTransform(cell.model, 0);
  GrModelSetTransform(cell.clone, 0);
  GrTransPop(2, 1);
  GrTransPush(3);
  for (uint32_t i = 0; i < cell.periods.Count(); ++i) {
    const float p = cell.periods[i];
    SetLayer(set, cell.model, i, Phase(set->time, p, 0), 0);
    // Half a period is half a phase: with period 2 the shift is 1, so the clone is at 0.75 when
    // the model is at 0.25. A still strip has both layers at 0.5.
    SetLayer(set, cell.clone, i, Phase(set->time, p, double(p) / 2), SHR_CLONE_OFFSET);
  }
  GrTransPop(3, 1);
}

// ---- The map's chunk table row ------------------------------------------------------------

void RowCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->shores, "shores made twice");
  map->shores = ShrCreate(map->params.bounds);
}

bool RowImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar* names,
               MsProgress*, MapState* map) {
  EDASSERTMSG(!map->shores, "shores made twice");
  map->shores = ShrImport(map->params.bounds, size, data, names);
  // A refused block leaves the map's shores null, which RowDestroy can pass on because ShrDestroy
  // ignores null.
  return map->shores != nullptr;
}

void RowDestroy(MapDataForm, MapState* map) {
  ShrDestroy(map->shores);
  map->shores = nullptr;
}

// The constant exists for its initialiser, which registers the row during static initialisation
// without a call from elsewhere.
[[maybe_unused]] const bool s_shrMapRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_SHORE, RowCreate, RowImport, RowDestroy, nullptr);
  return true;
}();

}  // namespace

ShrSet* ShrCreate(const MapRect& b) {
  auto* set = new ShrSet;
  set->minX = b.x0, set->minY = b.y0, set->maxX = b.x1, set->maxY = b.y1;
  auto cells = [](float from, float to) {
    // Rounded to the nearest whole cell: a side of 6144 gives 2. A negative or NaN side fails the
    // test below and gives 0.
    const double n = std::nearbyint((double(to) - double(from)) / SHR_CELL);
    return n > 0 ? int32_t(std::min(n, double(1 << 20))) : 0;
  };
  set->cols = cells(b.x0, b.x1);
  set->rows = cells(b.y0, b.y1);
  // For bounds of 0 to 30720 this is (-30720, 61440), cell (-10, 20). The first clamped position
  // lies in cells 0 to 10, so it differs and MoveWindow runs.
  set->viewer = {b.x0 - (b.x1 - b.x0), b.y1 + (b.y1 - b.y0), 0};
  return set;
}

void ShrDestroy(ShrSet* set) {
  if (!set) return;
  // The models are held by handles, so they are closed here before the set is deleted. The set
  // also owns its chains.
  for (ShrCell& cell : set->slots) FreeCell(&cell);
  for (ShrChainRec* chain : set->chains) ShrChainDestroy(chain);
  delete set;
}

void ShrUpdate(ShrSet* set, const Vec3& viewer, float elapsed, float waterLevel) {
  EDASSERTMSG(set, "ShrUpdate without shores");
  // A position that is not a number stays where the viewer was.
  const float x = viewer.x == viewer.x ? std::clamp(viewer.x, set->minX, set->maxX) : set->viewer.x;
  const float y = viewer.y == viewer.y ? std::clamp(viewer.y, set->minY, set->maxY) : set->viewer.y;
  if (x != set->viewer.x || y != set->viewer.y) {
    const int32_t oldX = CellOf(set->viewer.x, set->minX), oldY = CellOf(set->viewer.y, set->minY);
    const int32_t cx = CellOf(x, set->minX), cy = CellOf(y, set->minY);
    set->viewer = {x, y, viewer.z};
    // Only a change of cell moves the window; steps within a cell cost no rebuild.
    if (cx != oldX || cy != oldY) MoveWindow(set, cx, cy);
  }
  set->time += elapsed;
  for (const ShrCell& cell : set->slots) Animate(set, cell, waterLevel);
}

void ShrUpdateCells(ShrSet* set, const Vec3& light, const uint8_t colorA[3], float intensityA,
                    const uint8_t colorB[3], float intensityB) {
  EDASSERTMSG(set, "ShrUpdateCells without shores");
  for (int k = 0; k < 3; ++k) {
    const int byte = 2 - k;  // the colours come blue first
    const float a = float(colorA[byte]) * intensityA / 255.0f, b = float(colorB[byte]) * intensityB / 255.0f;
    // With a at 1, light.z at 0.5 and b at 0 this is floor(127.5) = 127. A negative light.z can
    // take the sum below 0, which the next line limits. The strips show the new colour at the next
    // ShrUpdate, when SetLayer reads it.
    const float v = std::floor((b + light.z * a) * 255.0f);
    set->color[k] = v >= 255 ? 255 : v > 0 ? uint8_t(v) : 0;
  }
  set->light = light;
}

uint32_t ShrDraw(ShrSet* set, Array<HandleRec*>* list) {
  EDASSERTMSG(set && list, "ShrDraw without shores or a list");
  const BitArray2dRect& w = set->window;
  if (Empty(w)) return 0;
  // Rows of the visibility grid count from the north edge.
  const int32_t vx = CellsTo(set->viewer.x, set->minX, kVisCell) / kVisCellsPerChunk;
  const int32_t vy = CellsTo(set->maxY, set->viewer.y, kVisCell) / kVisCellsPerChunk;
  // Turns the south-based rows over: in a map of 20 rows, [2, 12) becomes [8, 18).
  const BitArray2dRect north{w.x0, set->rows - w.y1, w.x1, set->rows - w.y0};
  const BitArray2dRect local = ShrCellRectLocal(north, vx, vy, kVisLevel);
  EDASSERTMSG(local.x1 - local.x0 == w.x1 - w.x0 && local.y1 - local.y0 == w.y1 - w.y0,
              "shore window and its visibility rectangle differ in size");
  const uint32_t* bits = MapGetVisibleList(0, kVisLevel, nullptr);
  set->scratchModels.SetCount(0);
  for (int32_t r = w.y0; r < w.y1; ++r) {
    // The window's southern row is the last of the local rectangle: for rows [2, 12), r = 2 gives
    // local.y0 + 9 and r = 11 gives local.y0.
    const int32_t row = local.y0 + (w.y1 - 1 - r);
    if (row < 0 || row >= kVisSide) continue;
    for (int32_t c = w.x0; c < w.x1; ++c) {
      const int32_t col = local.x0 + (c - w.x0);
      // Each row of the grid is one word with a bit per column. Cells beyond its 25 columns have
      // no bit and count as hidden.
      if (col < 0 || col >= kVisSide || !(bits[row] >> col & 1)) continue;
      const ShrCell& cell = Slot(set, c, r);
      if (cell.model) set->scratchModels.Add(cell.model);
      if (cell.clone) set->scratchModels.Add(cell.clone);
    }
  }
  // The caller's list is added to, not cleared, and the count returned covers this call's models
  // and clones alone.
  list->Append(set->scratchModels.Data(), set->scratchModels.Count());
  return set->scratchModels.Count();
}
