#include "support/gameui/GmCamMaps.h"

#include "Base/rtl/PropApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Props/StApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/content/ContentSight.h"

GmCamTestMap::GmCamTestMap(float size, const Height& height, const std::vector<GmCamSightBox>& boxes) {
  previous_ = ExeGetContext();
  block_ = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  ExeSetContext(block_);
  EvtContext* context = new EvtContext();
  context_ = context;
  PropSetSlot(PROP_SLOT_EVENT_CONTEXT, context);

  MsProgress progress;
  map = MapDataCreateEmpty(MAP_KIND_CLIENT, size, size, &progress);
  if (!map || !map->terrain) return;
  TrnTerrain* t = map->terrain;
  for (uint32_t y = 0; y <= t->height; ++y)
    for (uint32_t x = 0; x <= t->width; ++x)
      *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) =
          height(t->x0 + 96.0f * float(x), t->y1 - 96.0f * float(y));
  TrnMapUpdateAllRanges(&t->map);
  if (!boxes.empty()) {
    ContentSight s;
    std::vector<uint32_t> all;
    for (const GmCamSightBox& b : boxes) {
      all.push_back(uint32_t(s.objects.size()));
      ContentSightObject object;
      object.volumeSet = s.AddVolumeSet({{0xC, ContentSightBox({b.half.x, b.half.y, b.half.z},
                                                               {b.centre.x, b.centre.y, b.centre.z})}});
      s.objects.push_back(object);
    }
    s.AddNode(0, all);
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
  MapSetCurrent(nullptr);
  PropSetSlot(PROP_SLOT_EVENT_CONTEXT, nullptr);
  PropDestroy(block_);
  ExeSetContext(previous_);
  delete static_cast<EvtContext*>(context_);
}
