/*
 * Builds a client map in memory: heights are written straight into the terrain's vertices, and
 * boxes become a sight tree that is serialized and imported in place of the map's own. The map is
 * then made current and its terrain tasks are run to the end, so a test can query it at once. One
 * constructor does this inside a property block of its own, the other in the running block.
 */
#include "support/gameui/GmCamMaps.h"

#include "Base/rtl/PropApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Props/StApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/content/ContentSight.h"

#include <cmath>

namespace {

// A tree over the boxes as the map's expansion builds one: each node splits
// its rectangle in half across x, then y, alternately; a box across the split
// stays listed at the node, the others go down to the side they lie on.
uint32_t GmCamMapsSightNode(ContentSight* s, const std::vector<GmCamSightBox>& boxes,
                            const std::vector<uint32_t>& indices, const float rect[4], uint32_t axis, int depth) {
  const float split = (rect[axis] + rect[axis + 2]) * 0.5f;
  // The depth limit ends the recursion where many boxes crowd one spot and halving never parts
  // them.
  if (indices.size() <= 4 || depth >= 12) return s->AddNode(split, indices);
  std::vector<uint32_t> here, low, high;
  for (uint32_t i : indices) {
    // With the split at 0 and a half size of 50, a centre of -50 goes low (its edge may touch the
    // split), 50 goes high and 10 stays here.
    const float c = axis ? boxes[i].centre.y : boxes[i].centre.x, h = axis ? boxes[i].half.y : boxes[i].half.x;
    (c + h <= split ? low : c - h >= split ? high : here).push_back(i);
  }
  const uint32_t node = s->AddNode(split, here);
  float lowRect[4] = {rect[0], rect[1], rect[2], rect[3]}, highRect[4] = {rect[0], rect[1], rect[2], rect[3]};
  // The rectangle is x0, y0, x1, y1, so axis + 2 is the upper edge on the same axis.
  lowRect[axis + 2] = split;
  highRect[axis] = split;
  // A child index of 0 stands for an empty side.
  const uint32_t lowNode = low.empty() ? 0 : GmCamMapsSightNode(s, boxes, low, lowRect, axis ^ 1, depth + 1);
  const uint32_t highNode = high.empty() ? 0 : GmCamMapsSightNode(s, boxes, high, highRect, axis ^ 1, depth + 1);
  s->SetChildren(node, lowNode, highNode);
  return node;
}

}  // namespace

float GmCamHills(float x, float y) {
  // At the origin both waves vanish, which leaves -300.
  return -260 * std::sin(x / 900) * std::cos(y / 700) - 140 * std::sin((x + y) / 430) - 300;
}

GmCamTestMap::GmCamTestMap(float size, const Height& height, const std::vector<GmCamSightBox>& boxes) {
  previous_ = ExeGetContext();
  block_ = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  ExeSetContext(block_);
  EvtContext* context = new EvtContext();
  context_ = context;
  PropSetSlot(PROP_SLOT_EVENT_CONTEXT, context);
  Build(size, height, boxes);
}

GmCamTestMap::GmCamTestMap(InPlace, float size, const Height& height) {
  // block_ stays null here, which tells the destructor to leave the property block alone.
  Build(size, height, {});
}

void GmCamTestMap::Build(float size, const Height& height, const std::vector<GmCamSightBox>& boxes) {
  MsProgress progress;
  map = MapDataCreateEmpty(MAP_KIND_CLIENT, size, size, &progress);
  if (!map || !map->terrain) return;
  TrnTerrain* t = map->terrain;
  // The bounds are inclusive because vertices outnumber tiles by one each way. Rows run down from
  // the top edge: row 2 lies at y1 - 192.
  for (uint32_t y = 0; y <= t->height; ++y)
    for (uint32_t x = 0; x <= t->width; ++x)
      *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) =
          height(t->x0 + 96.0f * float(x), t->y1 - 96.0f * float(y));
  // The heights were written directly, so the ranges derived from them must be recomputed.
  TrnMapUpdateAllRanges(&t->map);
  if (!boxes.empty()) {
    ContentSight s;
    std::vector<uint32_t> all;
    for (const GmCamSightBox& b : boxes) {
      // Taken before the push, so object i is always boxes[i], as the tree's indices require.
      all.push_back(uint32_t(s.objects.size()));
      ContentSightObject object;
      object.volumeSet = s.AddVolumeSet({{0xC, ContentSightBox({b.half.x, b.half.y, b.half.z},
                                                               {b.centre.x, b.centre.y, b.centre.z})}});
      s.objects.push_back(object);
    }
    const MapRect& b = map->params.bounds;
    const float rect[4] = {b.x0, b.y0, b.x1, b.y1};
    GmCamMapsSightNode(&s, boxes, all, rect, 0, 0);
    const ContentBytes bytes = ContentSightBloated(s);
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    if (map->sight) StDestroy(map->sight);
    map->sight = StImport(nullptr, map->params.bounds, uint32_t(exact.size()), exact.data());
  }
  MapSetCurrent(map);
  View({0, 0, -3000});
}

void GmCamTestMap::View(const Vec3& viewer) {
  if (!map || !map->terrain) return;
  const float v[3] = {viewer.x, viewer.y, viewer.z};
  TrnUpdateStep(map->terrain, v, v, true);
  while (map->terrain->tasks.total) TrnFlushTasks(map->terrain);
}

GmCamTestMap::~GmCamTestMap() {
  // The order matters: the event context leaves its slot before the block is destroyed, and is
  // deleted only once the previous block is back.
  MapSetCurrent(nullptr);
  if (!block_) return;
  PropSetSlot(PROP_SLOT_EVENT_CONTEXT, nullptr);
  PropDestroy(block_);
  ExeSetContext(previous_);
  delete static_cast<EvtContext*>(context_);
}
