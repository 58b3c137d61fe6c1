// Groundcover placement: the instances of one level cell from the zones that
// touch it. Every choice draws from a generator seeded by the cell, the
// level and the zone, so a cell that leaves the window and comes back shows
// the same instances; placements also feed the path data's obstacles, whose
// checksum the map stores, so the draws and their order never change.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"

#include <algorithm>
#include <cmath>

namespace {

// The points are corners of boxes 0.4 of the cell's side wide, in which PlaceCell jitters the
// instances. The boxes do not overlap, but the one of point 0 reaches into the next row (0.8 to
// 1.2) and the one of point 1 into the next column; ZnLargerNearby accounts for both.
constexpr float kPointU[ZN_CELL_POINTS] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f};
constexpr float kPointV[ZN_CELL_POINTS] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};
constexpr float kTerrainCell = 96;
constexpr float kZnZonePopTwoPi = 6.2831855f;
// Instances of a larger size are never reported as shaded by ZnTerrainTest.
constexpr float kShadeSizeMax = 76.8f;
constexpr uint32_t kModelInShade = 0x40;

// Rows after the first were drawn once from a Park-Miller generator and
// scaled to [0, 0.989]; they are part of the placement and never change.
constexpr float kNoise[16][16] = {
    {0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.255f, 0.415f, 0.0197f, 0.2829f, 0.0151f,
     0.8296f, 0.4967f, 0.9001f, 0.3855f},
    {0.3828f, 0.3654f, 0.0758f, 0.2055f, 0.3785f, 0.6327f, 0.1047f, 0.9498f, 0.4307f, 0.0962f, 0.8025f, 0.9270f,
     0.9057f, 0.2166f, 0.9467f, 0.8804f},
    {0.8111f, 0.7693f, 0.1557f, 0.6334f, 0.6556f, 0.8151f, 0.6434f, 0.6569f, 0.4343f, 0.6493f, 0.8973f, 0.7449f,
     0.4461f, 0.3360f, 0.1914f, 0.1774f},
    {0.7412f, 0.5986f, 0.1463f, 0.5748f, 0.6959f, 0.3946f, 0.7888f, 0.9031f, 0.4476f, 0.2184f, 0.1161f, 0.4261f,
     0.0852f, 0.3932f, 0.2837f, 0.7379f},
    {0.4298f, 0.1829f, 0.2193f, 0.2652f, 0.6299f, 0.0486f, 0.2166f, 0.4485f, 0.9707f, 0.6714f, 0.0958f, 0.7710f,
     0.0417f, 0.7459f, 0.8499f, 0.3008f},
    {0.6938f, 0.2039f, 0.2613f, 0.6209f, 0.9267f, 0.0576f, 0.3900f, 0.8771f, 0.6634f, 0.8639f, 0.5450f, 0.6742f,
     0.6460f, 0.1139f, 0.3421f, 0.1651f},
    {0.7482f, 0.4851f, 0.2881f, 0.7033f, 0.0575f, 0.6562f, 0.6692f, 0.4640f, 0.0069f, 0.5405f, 0.6710f, 0.0178f,
     0.0892f, 0.0281f, 0.9192f, 0.5856f},
    {0.5761f, 0.0322f, 0.4471f, 0.4253f, 0.3613f, 0.9680f, 0.0402f, 0.0052f, 0.8905f, 0.2747f, 0.3530f, 0.8403f,
     0.1744f, 0.2397f, 0.5042f, 0.8539f},
    {0.4421f, 0.3962f, 0.0164f, 0.1040f, 0.2658f, 0.5112f, 0.8786f, 0.7360f, 0.6762f, 0.9464f, 0.1038f, 0.5218f,
     0.1056f, 0.4582f, 0.8356f, 0.4466f},
    {0.5011f, 0.0652f, 0.0206f, 0.5830f, 0.4615f, 0.3946f, 0.2015f, 0.8309f, 0.5901f, 0.5125f, 0.3875f, 0.6334f,
     0.2338f, 0.4139f, 0.5798f, 0.2293f},
    {0.4427f, 0.4775f, 0.7477f, 0.9317f, 0.0687f, 0.9242f, 0.1129f, 0.3371f, 0.5175f, 0.8778f, 0.0800f, 0.3434f,
     0.4470f, 0.6575f, 0.6489f, 0.4244f},
    {0.2306f, 0.3287f, 0.0476f, 0.4283f, 0.3705f, 0.2654f, 0.0234f, 0.2911f, 0.9552f, 0.3291f, 0.9254f, 0.7930f,
     0.9681f, 0.4660f, 0.3311f, 0.0809f},
    {0.2103f, 0.6396f, 0.7520f, 0.2429f, 0.6734f, 0.0613f, 0.0105f, 0.6438f, 0.2423f, 0.2150f, 0.5451f, 0.2927f,
     0.1972f, 0.3751f, 0.1983f, 0.0805f},
    {0.4575f, 0.2400f, 0.8419f, 0.3478f, 0.0373f, 0.1179f, 0.0806f, 0.1613f, 0.6519f, 0.2243f, 0.5370f, 0.2987f,
     0.0408f, 0.4939f, 0.8670f, 0.0527f},
    {0.7145f, 0.8089f, 0.6762f, 0.2867f, 0.8342f, 0.4098f, 0.5337f, 0.9540f, 0.8726f, 0.2962f, 0.0105f, 0.1543f,
     0.8969f, 0.4532f, 0.2654f, 0.4927f},
    {0.3086f, 0.3632f, 0.4535f, 0.7102f, 0.9261f, 0.5930f, 0.4331f, 0.4146f, 0.3745f, 0.7760f, 0.1020f, 0.9845f,
     0.5697f, 0.3331f, 0.1528f, 0.6142f},
};

// Horizontal distance only; heights play no part in spacing.
float Dist2Sq(Vec2 p, const Vec3& q) {
  const float dx = p.x - q.x, dy = p.y - q.y;
  return dx * dx + dy * dy;
}

// The other instance's exclusion radius and this one's size must not overlap. Squares are compared
// to spare a root, and exact contact is allowed.
bool TooClose(const ZnInstance& other, Vec2 p, float h) {
  const float reach = other.entry->exclusion + h;
  return reach * reach > Dist2Sq(p, other.position);
}

// The record on point 0 or 1 of a cell: the first, or for point 1 the second
// when point 0 is taken too. A cell that several entries filled keeps its
// records entry by entry, so this may then name another of its instances;
// placement must not change, as the stored path data rests on it.
const ZnInstance* InstanceOnPoint(ZnMap* map, uint32_t entry, uint32_t point) {
  // The mask has one bit for each filled point of the cell.
  if (!(ZnEntryMask(entry) & (1u << point))) return nullptr;
  const uint32_t before = point == 1 && (ZnEntryMask(entry) & 1u) ? 1 : 0;
  return ZnCellInstances(map, entry) + before;
}

// Different cells can share a 32-bit key, so level and coordinates are compared as well.
bool ChunkCollected(const ZnZonePop* pop, uint32_t level, int32_t x, int32_t y) {
  return pop->collected.Find(ZnChunkKey(level, x, y), [&](const IZones::CPlacementChunk& c) {
    return c.level == level && c.x == x && c.y == y;
  }) != nullptr;
}

// Adds without looking for a duplicate; PlaceCell calls it only after ChunkCollected said no.
void ChunkRecord(ZnZonePop* pop, uint32_t level, int32_t x, int32_t y) {
  IZones::CPlacementChunk* c = pop->chunkPool.New();
  c->level = level;
  c->x = x;
  c->y = y;
  pop->collected.Add(c, ZnChunkKey(level, x, y));
}

// Runs when a model is first placed. The model is not drawn beyond the entry's fade start: a draw
// distance of 16000 with a fade start of 9000 becomes 9000.
void EntryLoadModel(ZnZoneSet* set, const ZnDefEntry* e, uint32_t m) {
  ZnModelInfo* info = ZnModelInfoGet(&set->models, e->names[m]);
  e->models[m] = info;
  e->drawDistances[m] = std::min(info->drawDistance, e->fadeStart);
}

Vec3 Normalised(const Vec3& v) { return Vec3Normalized(v); }
// Also true for vectors whose square length underflows: they have no direction.
bool IsZero(const Vec3& v) { return Vec3LengthSq(v) == 0; }

// Fills one record, creates its model above level 0, and reports it when a collect list is set.
// The angle is drawn before the scale, and both are drawn even when no model is created, so
// collecting and showing a cell give the same instances.
void InstancePlace(ZnZoneSet* set, ZnInstance* rec, bool collectedBefore, Vec2 p, Vec3 n, const ZnDefEntry* e,
                   float zoneHeight, uint32_t m, uint32_t inShade, RandomPm* rng) {
  // The record keeps the model index in a single byte.
  EDASSERTMSG(m <= 255, "ZnZonePop: a model index above 255");
  ZnZonePop* pop = &set->pop;
  const uint32_t flags = e->flags[m];
  float scale = 1;
  float z = zoneHeight;
  if (!(flags & ZN_MODEL_AT_ZONE_HEIGHT)) TrnQueryAltitude(pop->terrain, p.x, p.y, 0, &z, nullptr);
  *rec = ZnInstance{};
  rec->level = static_cast<uint8_t>(e->level);
  rec->modelIndex = static_cast<uint8_t>(m);
  rec->position = {p.x, p.y, z};
  rec->timer = ZN_OCCLUSION_TIMER;
  rec->alpha = 1;
  rec->entry = e;
  rec->stamp = 0xFFFFFFFFu;
  const float pos[3] = {p.x, p.y, z};

  if (e->level != 0) {
    // While placements are collected no model is created, so `rec->model` stays null and the
    // setters below are skipped.
    if (!pop->collect) {
      rec->model = ModelCreateFromFile(e->names[m], pos, inShade ? kModelInShade : 0, nullptr);
      ModelSetLayer(rec->model, ZN_MODEL_LAYER);
    }
    const float angle = RandomPmFloat(rng) * kZnZonePopTwoPi;
    ZnOrient(pop->terrain, p, n, flags, angle, &rec->forward, &rec->up);
    // An entry without variance takes no draw, which changes what later points of the same work
    // item draw.
    if (e->scaleVariance != 0) {
      const float r = RandomPmFloat(rng);
      // The factor f - 1 runs from -1 to 1, or from -1 to 0 when the model may only shrink.
      const float f = (flags & ZN_MODEL_SHRINK_ONLY) ? r : 2 * r;
      // Rounded to steps of 1/250. A variance of 0.2 and a draw of 0.75 give (0.5 * 0.2 + 1) * 250
      // = 275 steps, a scale of 1.1.
      scale = static_cast<float>(MathRoundToInt(((f - 1) * e->scaleVariance + 1) * 250)) * 0.004f;
    }
    // The hook runs before ModelSetAlpha, so the model starts with the alpha it leaves in the
    // record.
    if (ZnMapGetHooks().initAlpha) ZnMapGetHooks().initAlpha(set, rec);
    if (rec->model) {
      const float fwd[3] = {rec->forward.x, rec->forward.y, rec->forward.z};
      const float up[3] = {rec->up.x, rec->up.y, rec->up.z};
      ModelSetPositionFwdUp(rec->model, pos, fwd, up);
      ModelSetScale(rec->model, scale);
      ModelSetDrawDistance(rec->model, e->drawDistances[m]);
      ModelSetAlpha(rec->model, static_cast<uint32_t>(MathRoundToInt(rec->alpha * 255)));
    }
  } else {
    const float angle = RandomPmFloat(rng) * kZnZonePopTwoPi;
    ZnOrient(pop->terrain, p, n, flags, angle, &rec->forward, &rec->up);
    const ZnLevel0Model* l0 = ZnLevel0ModelFind(&set->models, e->names[m]);
    // Ids start at 1, so 0 marks a name missing from the level-0 table.
    rec->cluster = l0 ? l0->id : 0;
  }

  // A cell already collected is still placed in the map, but its instances are not reported a
  // second time.
  if (!pop->collect || collectedBefore || (flags & ZN_MODEL_NOT_COLLECTED)) return;
  // Level-0 models have no model information, so no collision radius.
  const float radius = e->level != 0 && e->models[m] ? e->models[m]->collisionRadius : 0;
  // With a radius of 0, level-0 instances are dropped here whenever only solid placements are
  // wanted.
  if (pop->onlySolid && scale * radius == 0) return;
  ZnPlacement out{e->names[m],
                  {rec->position.x, rec->position.y, rec->position.z},
                  {rec->forward.x, rec->forward.y, rec->forward.z},
                  {rec->up.x, rec->up.y, rec->up.z},
                  scale * radius,
                  scale};
  pop->collect->Add(out);
}

// Tries each work item on the five points in turn; the first to pass every test keeps the point.
// The order of the work list therefore decides between overlapping entries, and each `continue`
// fixes how many numbers that point consumes.
void PlaceCell(ZnZoneSet* set, uint32_t level, int32_t x, int32_t y, float x0, float y0, float size) {
  ZnZonePop* pop = &set->pop;
  // Shared by all work items, so a point holds at most one instance and `records` cannot overflow.
  bool taken[ZN_CELL_POINTS] = {};
  ZnInstance records[ZN_CELL_POINTS];
  uint32_t count = 0;
  const bool collectedBefore = pop->collect && ChunkCollected(pop, level, x, y);
  for (const ZnWorkItem& item : pop->work) {
    const IZones::Zone* zone = item.zone;
    const ZnDefEntry* e = item.entry;
    RandomPm rng;
    // Seeded anew for each work item, so no item depends on the draws of another. Two entries of
    // one zone start from the same sequence.
    RandomPmSeed(&rng, ((((((uint32_t(x) << 4) ^ uint32_t(y)) << 8) ^ level) << 12) ^ zone->seed));
    const float h = e->size;
    // The offset from a box corner runs from h to 0.4 * size - h, keeping the instance's size
    // inside the box. With size 384 and h = 20, jitter is 113.6 and offsets run from 20 to 133.6.
    const float jitter = 0.4f * size - 2 * h;
    // These coordinates are the same for all five points, so the table-based noise kinds vary from
    // cell to cell, not within one.
    const float a = static_cast<float>(static_cast<int32_t>(zone->seed ^ uint32_t(x)));
    const float b = static_cast<float>(static_cast<int32_t>(zone->seed ^ uint32_t(y)));
    for (uint32_t i = 0; i < ZN_CELL_POINTS; ++i) {
      // A taken point uses up no draws.
      if (taken[i]) continue;
      const float v = ZnNoise(&rng, a, b, e->noise);
      // Noise above 1 leaves the point empty rather than counting as certain.
      if (v > 1) continue;
      if (!(RandomPmFloat(&rng) <= v * e->density)) continue;
      // Kind 4 takes this fixed offset, the far end of the jitter range, so its instances form a
      // regular pattern; the other kinds spend two draws here.
      float jx = jitter + h, jy = jitter + h;
      if (e->noise != 4) {
        jx = RandomPmFloat(&rng) * jitter + h;
        jy = RandomPmFloat(&rng) * jitter + h;
      }
      const Vec2 p{size * kPointU[i] + x0 + jx, size * kPointV[i] + y0 + jy};
      // Coverage 3 means the whole cell is inside the zone, so the outline test is needed only at
      // boundaries.
      if (item.coverage != 3 && !ZnZoneContainsCircle(pop, zone, p, h)) continue;
      // Reads the cells of the higher levels, so those must be populated before this one. The
      // highest level has nothing above it.
      if (level < ZN_LEVEL_COUNT - 1 && ZnLargerNearby(set, p, h, level, x, y)) continue;
      const uint32_t m = ZnPickModel(&rng, e->modelCount, e->weights);
      Vec3 normal{};
      // Comes after the pick because the ground rules belong to the model: a refused model leaves
      // the point empty, and no other model is tried for it.
      const uint32_t t = ZnTerrainTest(set, p, h, zone->height, e->flags[m], &normal);
      if (t == 2) continue;
      if (e->level != 0 && !e->models[m]) EntryLoadModel(set, e, m);
      InstancePlace(set, &records[count++], collectedBefore, p, normal, e, zone->height, m, t, &rng);
      // Set only once everything passed, so a later work item may still use a refused point.
      taken[i] = true;
    }
  }
  // Recorded even when nothing was placed, since the cell has been dealt with.
  if (pop->collect && !collectedBefore) ChunkRecord(pop, level, x, y);
  if (count) ZnCellStore(&set->map, level, x, y, count, taken, records);
}

}  // namespace

// Both indices wrap at 16: row 17 reads row 1.
float ZnNoiseTable(uint32_t row, uint32_t column) { return kNoise[row & 15][column & 15]; }

// Blends the four table values around the scaled position. For a = 3, b = 2, f = 0.5 the position
// is (1.5, 1), halfway between 0.3654 and 0.0758 in row 1, which gives 0.2206.
float ZnNoiseSample(float a, float b, float f) {
  const float fx = a * f, fy = b * f;
  const float ix = std::floor(fx), iy = std::floor(fy);
  const float tx = fx - ix, ty = fy - iy;
  // Cells far beyond the table's period wrap like the near ones.
  const uint32_t cx = static_cast<uint32_t>(static_cast<int64_t>(ix) & 15);
  const uint32_t cy = static_cast<uint32_t>(static_cast<int64_t>(iy) & 15);
  // The neighbours wrap too, so column 15 blends into column 0 without a seam.
  const float t00 = kNoise[cy][cx], t01 = kNoise[cy][(cx + 1) & 15];
  const float t10 = kNoise[(cy + 1) & 15][cx], t11 = kNoise[(cy + 1) & 15][(cx + 1) & 15];
  const float top = t00 + (t01 - t00) * tx;
  const float bottom = t10 + (t11 - t10) * tx;
  return top + (bottom - top) * ty;
}

// Only kind 0 draws from the generator. Results above 1 are meant: PlaceCell leaves such points
// empty, which opens gaps where the table is high.
float ZnNoise(RandomPm* rng, float a, float b, uint32_t kind) {
  switch (kind) {
    case 0:
      return RandomPmFloat(rng);
    case 1:
      return ZnNoiseSample(a, b, 0.5f) + ZnNoiseSample(a, b, 0.125f);
    case 2:
      return 2 * ZnNoiseSample(a, b, 0.5f);
    case 3:
      // Table values above 0.4 exceed 1 here, against 0.5 for kind 2, so this kind leaves more
      // gaps.
      return 2.5f * ZnNoiseSample(a, b, 0.5f);
    case 4:
      return 1;
    default:
      EDASSERTMSG(false, "ZnZonePop: unknown noise kind");
      // Above 1, so that PlaceCell would place nothing.
      return 2;
  }
}

// The weights are running sums, not shares: with 0.5, 0.8, 1 a draw of 0.6 picks index 1. `n` must
// be at least 1, which ZnPopulateCell ensures by skipping entries without models.
uint32_t ZnPickModel(RandomPm* rng, uint32_t n, const float* weights) {
  const float r = RandomPmFloat(rng);
  for (uint32_t i = 0; i < n; ++i)
    if (r <= weights[i]) return i;
  // Catches a draw above the last sum, as rounding may leave that slightly under 1.
  return n - 1;
}

// Climbs from the cell to its parents, halving the coordinates at each level, and tests p against
// the instances found there. Cell 5 has parent 2, whose parent is 1.
bool ZnLargerNearby(ZnZoneSet* set, Vec2 p, float h, uint32_t level, int32_t x, int32_t y) {
  ZnMap* map = &set->map;
  int32_t cx = x, cy = y;
  for (uint32_t k = level + 1; k < ZN_LEVEL_COUNT; ++k) {
    const int32_t px = cx / 2, py = cy / 2;
    const uint32_t e = ZnCellGet(map, k, px, py);
    if (const uint32_t n = ZnEntryCount(e)) {
      const ZnInstance* r = ZnCellInstances(map, e);
      for (uint32_t i = 0; i < n; ++i)
        if (TooClose(r[i], p, h)) return true;
    }
    // The first points of the cells above and to the left reach into the
    // parent cell.
    const ZnLevel* lk = &map->levels[k];
    const ZnInstance* near = nullptr;
    // Point 0 of the cell in the row before hangs over the parent's right half, point 1 of the
    // cell in the column before over its left half. Hence the odd or even tests, which pick the
    // one neighbour that can matter to this child.
    if ((cx & 1) && !(cy & 1) && ZnLevelInWindow(lk, px, py - 1))
      near = InstanceOnPoint(map, ZnCellGet(map, k, px, py - 1), 0);
    else if (!(cx & 1) && !(cy & 1) && ZnLevelInWindow(lk, px - 1, py))
      near = InstanceOnPoint(map, ZnCellGet(map, k, px - 1, py), 1);
    if (near && TooClose(*near, p, h)) return true;
    cx = px;
    cy = py;
  }
  return false;
}

// Returns 2 when the model may not stand here, 1 when it stands in full shade and 0 otherwise. The
// normal is filled in only for models with a slope rule; ZnOrient queries it itself when it is
// still zero.
uint32_t ZnTerrainTest(ZnZoneSet* set, Vec2 p, float h, float zoneHeight, uint32_t flags, Vec3* normal) {
  *normal = {0, 0, 0};
  TrnTerrain* t = set->pop.terrain;
  if (!t) return 2;
  // Written as a negated test so that a NaN position is refused as well.
  if (!(p.x >= t->x0 && p.x < t->x1 && p.y >= t->y0 && p.y < t->y1)) return 2;
  // One terrain cell is added towards +x and -y so that the far corners of the touched cells are
  // read too. With p.x 100 from the edge and h = 20, the span 80 to 216 gives columns 0 to 2.
  const float bx0 = std::max(p.x - h, t->x0), bx1 = std::min(p.x + h + kTerrainCell, t->x1);
  const float by0 = std::max(p.y - h - kTerrainCell, t->y0), by1 = std::min(p.y + h, t->y1);
  if (!(bx0 < bx1 && by0 < by1)) return 0;
  const int64_t c0 = static_cast<int64_t>(std::floor((bx0 - t->x0) / kTerrainCell));
  const int64_t c1 = std::min<int64_t>(static_cast<int64_t>(std::ceil((bx1 - t->x0) / kTerrainCell)), t->width);
  // Rows count down from the top edge y1, so the upper bound of y gives the first row.
  const int64_t r0 = static_cast<int64_t>(std::floor((t->y1 - by1) / kTerrainCell));
  const int64_t r1 = std::min<int64_t>(static_cast<int64_t>(std::ceil((t->y1 - by0) / kTerrainCell)), t->height);
  if (c0 >= c1 || r0 >= r1) return 0;

  for (int64_t r = r0; r < r1; ++r)
    for (int64_t c = c0; c < c1; ++c) {
      // A single unfit vertex under the instance refuses the whole place.
      const uint32_t g = TrnMapGetVertexFlags(t, int32_t(c), int32_t(r));
      if ((g & 2) && !(flags & ZN_MODEL_ANY_GROUND)) return 2;
      if ((flags & ZN_MODEL_MARKED_GROUND) && !(g & 0x40)) return 2;
    }
  if (!(flags & ZN_MODEL_IGNORE_WATER)) {
    for (int64_t r = r0; r < r1; ++r)
      for (int64_t c = c0; c < c1; ++c) {
        // The z axis points down (ZnOrient's up is 0, 0, -1), so a smaller z is higher ground. By
        // default each vertex must lie at least 16 above the zone's height: at zone height 0, z =
        // -20 passes and z = -10 fails.
        const float z = *reinterpret_cast<const float*>(TrnTiledAt(&t->map.heights, uint32_t(c), uint32_t(r)));
        if (flags & ZN_MODEL_HIGH_GROUND) {
          if (z < zoneHeight + 120) return 2;
        } else if (flags & (ZN_MODEL_AT_ZONE_HEIGHT | ZN_MODEL_WATER_AT_HEIGHT)) {
          if (z < zoneHeight) return 2;
        } else if (z > zoneHeight - 16) {
          return 2;
        }
      }
  }
  if (flags & (ZN_MODEL_FLAT_ONLY | ZN_MODEL_STEEP_ONLY)) {
    Vec3 n{};
    TrnQueryNormal(t, p.x, p.y, &n);
    *normal = n;
    // Squares avoid a root and the sign of z. The limits are 1.73 and 0.577 squared, slopes of
    // about 30 and 60 degrees. A normal (0.6, 0, -0.8) has side 0.36 and up 0.64: too steep for
    // flat-only models, not steep enough for steep-only ones.
    const float side = n.x * n.x + n.y * n.y, up = n.z * n.z;
    if (flags & ZN_MODEL_FLAT_ONLY) {
      if (up < 2.9929001f * side) return 2;
    } else if (!(0.332929f * side >= up)) {
      return 2;
    }
  }
  // The size is tested first, so large instances skip the shade query.
  return h <= kShadeSizeMax && TrnQueryFullShade(t, p.x, p.y) ? 1 : 0;
}

// Starts from an upright pose turned by `angle` and changes it only for models that follow the
// ground. The early returns below keep that pose when no direction can be formed.
void ZnOrient(TrnTerrain* terrain, Vec2 p, Vec3 n, uint32_t flags, float angle, Vec3* forward, Vec3* up) {
  const float ca = std::cos(angle), sa = std::sin(angle);
  *forward = angle == 0 ? Vec3{0, 1, 0} : Vec3{ca, sa, 0};
  *up = {0, 0, -1};
  if (!(flags & (ZN_MODEL_TILT_NORMAL | ZN_MODEL_STEEP_ONLY | ZN_MODEL_TILT_PART))) return;
  // A zero z means ZnTerrainTest had no reason to fetch the normal.
  if (n.z == 0 && terrain) TrnQueryNormal(terrain, p.x, p.y, &n);
  if (flags & ZN_MODEL_STEEP_ONLY) {
    // A vertical normal has no horizontal direction to face; otherwise the model faces along it
    // and stays upright.
    if (n.x == 0 && n.y == 0) return;
    *forward = Normalised({n.x, n.y, 0});
    return;
  }
  Vec3 k = n;
  if (!(flags & ZN_MODEL_TILT_NORMAL)) {
    // Mixes 35% of the normal with 65% of straight up: (0.6, 0, -0.8) becomes (0.21, 0, -0.93)
    // before it is normalised.
    k = {0.35f * n.x, 0.35f * n.y, 0.35f * n.z - 0.65f};
    if (IsZero(k)) return;
    k = Normalised(k);
  }
  // Two cross products make a set of perpendicular axes from the tilt direction and the angle.
  // Parallel inputs give a zero vector, which cannot be normalised.
  const Vec3 v0 = Vec3Cross(k, Vec3{ca, sa, 0});
  if (IsZero(v0)) return;
  const Vec3 v = Normalised(v0);
  const Vec3 w0 = Vec3Cross(v, k);
  if (IsZero(w0)) return;
  const Vec3 w = Normalised(w0);
  *forward = {w.y, v.y, k.y};
  *up = {w.z, v.z, k.z};
}

// Finds the partition cell over this level cell, gathers the entries of its zones that belong to
// this level, and hands them to PlaceCell.
void ZnPopulateCell(ZnZoneSet* set, uint32_t level, int32_t x, int32_t y) {
  ZnZonePop* pop = &set->pop;
  // Both lists are scratch space shared through the population, so a nested call would mix two
  // cells' work.
  EDASSERTMSG(pop->work.IsEmpty() && pop->candidates.IsEmpty(), "ZnZonePop: populating while a work list is pending");
  if (!pop->partitioned) return;  // a set without zones
  const ZnLevel* l = &set->map.levels[level];
  // At the highest level a partition cell matches one level cell, and each level below doubles the
  // count a side. With a shift of 2, an offset of 9 cells lands in column 2.
  const uint32_t shift = ZN_LEVEL_COUNT - 1 - level;
  const uint32_t column = uint32_t(x - l->bounds[0]) >> shift;
  // Partition rows run down from the top; the - 1 is there because bounds[3] is an exclusive end.
  const uint32_t row = uint32_t(l->bounds[3] - y - 1) >> shift;
  Partition* part = &pop->partition;
  // A cell left of or above the bounds wraps to a huge unsigned number, so this one test catches
  // both sides.
  if (column >= part->columns || row >= part->rows) return;
  PartitionQueryRect(part, PartitionRect{column, row, column + 1, row + 1});
  PartitionCollect(part, &pop->candidates);
  for (void* item : pop->candidates) {
    IZones::Zone* zone = static_cast<IZones::Zone*>(item);
    // A partition cell may list zones that miss this level cell, so each is checked against its
    // raster.
    const uint32_t c = ZnZoneCoverage(pop, zone, level, x, y);
    if (!c || !zone->definition) continue;
    const ZnDefinition* def = zone->definition;
    for (uint32_t i = 0; i < def->entryCount; ++i) {
      const ZnDefEntry* e = &def->entries[i];
      // An entry without models has nothing to place.
      if (e->level == level && e->modelCount) pop->work.Add(ZnWorkItem{zone, e, c});
    }
  }
  pop->candidates.SetCount(0);
  if (!pop->work.IsEmpty()) {
    const float size = static_cast<float>(96 << level);
    PlaceCell(set, level, x, y, static_cast<float>(x) * size, static_cast<float>(y) * size, size);
  }
  // Emptied for the next call, whose assertion expects it.
  pop->work.SetCount(0);
}

// Estimates from the partition how many level cells can hold instances and reserves record slots
// for them ahead of placement.
void ZnReserveInstanceSlots(ZnZoneSet* set) {
  ZnZonePop* pop = &set->pop;
  ZnMap* map = &set->map;
  if (!pop->partitioned || !map->withLevels) return;
  EDASSERTMSG(pop->candidates.IsEmpty(), "ZnZonePop: reserving while a work list is pending");
  // The level cells under partition cells whose zones place models at that level.
  uint64_t placing[ZN_LEVEL_COUNT] = {};
  Partition* part = &pop->partition;
  for (uint32_t row = 0; row < part->rows; ++row) {
    for (uint32_t column = 0; column < part->columns; ++column) {
      PartitionQueryRect(part, PartitionRect{column, row, column + 1, row + 1});
      PartitionCollect(part, &pop->candidates);
      // One bit a level, so several zones placing at the same level count a partition cell once.
      uint32_t levels = 0;
      for (void* item : pop->candidates) {
        const ZnDefinition* def = static_cast<IZones::Zone*>(item)->definition;
        if (!def) continue;
        for (uint32_t i = 0; i < def->entryCount; ++i)
          if (def->entries[i].modelCount && def->entries[i].level < ZN_LEVEL_COUNT) levels |= 1u << def->entries[i].level;
      }
      pop->candidates.SetCount(0);
      // A partition cell holds 4^k cells of a level k steps below the highest: 1, 4, 16 and so on.
      for (uint32_t level = 0; level < ZN_LEVEL_COUNT; ++level)
        if (levels >> level & 1) placing[level] += uint64_t(1) << 2 * (ZN_LEVEL_COUNT - 1 - level);
    }
  }
  // A window holds no more of them than its ring; a cell of n instances
  // takes n records of class n.
  uint64_t cells = 0;
  for (uint32_t level = 0; level < ZN_LEVEL_COUNT; ++level) {
    const ZnLevel& l = map->levels[level];
    cells += std::min<uint64_t>(placing[level], uint64_t(l.ringWidth) * uint64_t(l.ringHeight));
  }
  // Each class is sized as if every cell had n instances: 100 cells reserve 100 records in class 1
  // and 500 in class 5. The limit also keeps the count within 32 bits.
  for (uint32_t n = 1; n <= ZN_CELL_POINTS; ++n)
    map->slots[n].Reserve(uint32_t(std::min<uint64_t>(n * cells, ZN_SLOT_INDEX_LIMIT)));
}

// A null list ends collecting and forgets which cells were reported. Going straight from one list
// to another keeps that memory, so cells already reported do not appear in the new list.
void ZnSetCollectList(ZnZoneSet* set, Array<ZnPlacement>* list, bool onlySolid) {
  ZnZonePop* pop = &set->pop;
  pop->collect = list;
  pop->onlySolid = list && onlySolid;
  if (list) return;
  while (IZones::CPlacementChunk* c = pop->collected.First()) {
    // Taken out of the table before deletion, because the hash link is part of the chunk itself.
    pop->collected.Remove(c);
    pop->chunkPool.Delete(c);
  }
}
