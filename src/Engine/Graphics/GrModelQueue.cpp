// The model render queue: gathering a model's visible parts into the sort
// buckets, the per-device queues that protect queued models until the end of
// the scene, and the reads of world spheres (camera depth rows, model ranges).
#include "Engine/Graphics/GrModelInternal.h"

#include "Base/rtl/AssertApi.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Indexed by device id: the models queued since that device's last end of scene.
std::vector<std::vector<CIGrModel*>> g_queues;
// Shared by all calls of GrTransCbCameraParams: the next call overwrites the rows handed out
// before and may move them.
Array<float> g_depthRows(16);

}  // namespace

void GrModelQueueForRender(uint32_t deviceId, CIGrModel* m, uint32_t layerMask, uint32_t flags,
                           Array<GrRenderPart*>* buckets) {
  if (deviceId >= g_queues.size()) g_queues.resize(size_t(deviceId) + 1);
  // Counted and queued before the layer test, so a model that lists no part is held too. Queued
  // twice, it is counted twice, and GrModelQueueClear takes off one per entry.
  ++m->queued;
  g_queues[deviceId].push_back(m);
  // Only the low five bits of the layer count: layer 33 tests bit 1.
  if (!((layerMask >> (m->layer & 31)) & 1)) return;
  // Must come before the parts are walked, since the view test reads the bounds made here.
  if (m->groups.dirty || m->groups.boundJobs.Count()) GrModelGroupsRefresh(m);
  CIGrCamera* camera = m->camera;
  GRMODEL_ASSERT(camera);
  const uint32_t shaderLevel = GrDeviceGetShaderLevel(deviceId);
  const bool lastOrder = (flags & GR_RENDER_LAST_ORDER) != 0;
  uint32_t listed = 0;
  for (uint32_t i = 0; i < m->partCount; ++i) {
    GrModelPart& p = m->parts[i];
    if (!p.visible || !GrMaterialObjectIsReady(p.material)) continue;
    float depth;
    if (!GrBoundViewTest(p.bound, camera->planes, camera->depthSpan, camera->occluderPlanes, camera->Occluders(),
                         &depth))
      continue;
    // Written as a negated test so that NaN becomes 0 along with negative depths.
    if (!(depth >= 0.0f)) depth = 0.0f;
    p.sortDepth = depth;
    // A call gathers either the parts of the last order or all the others, as the flag says.
    if ((p.sortOrder == GR_SORT_ORDER_LAST) != lastOrder) continue;
    uint32_t triangles, vertices;
    if (p.dynamic) {
      const uint32_t indices = p.dynamic->IndexCount();
      vertices = p.dynamic->VertexCount();
      // Without indices, every three vertices make a triangle; two vertices give 0 and the part is
      // skipped below.
      triangles = indices ? indices / 3 : vertices / 3;
    } else {
      triangles = p.geoset->data->indices.Count() / 3;
      vertices = p.geoset->data->vertexCount;
    }
    if (!triangles) continue;
    GRMODEL_ASSERT(vertices);
    p.cameraId = camera->id;
    p.cameraSerial = camera->serial;
    p.lightZone = m->lightZone;
    GRMODEL_ASSERT(p.sortOrder < GR_SORT_ORDERS);
    // The bucket takes the address of the part itself, so the parts array and the values set above
    // must stay in place until the lists are recorded.
    buckets[p.sortOrder].Add(&p);
    ++listed;
    GrMaterialMarkUsed(p.material, deviceId, shaderLevel, depth);
    GrPerfCount(12, triangles);
    GrPerfCount(13, vertices);
  }
  GrPerfCount(10, m->partCount);
  GrPerfCount(11, listed);
  GrPerfCount(1, m->texTransforms.Count() + m->groups.publicMap.Count());
}

// The queue holds plain pointers without references, and each is followed here, so a queued model
// must outlive this call.
void GrModelQueueClear(uint32_t deviceId) {
  if (deviceId >= g_queues.size()) return;
  for (CIGrModel* m : g_queues[deviceId]) {
    GRMODEL_ASSERT(m->queued > 0);
    --m->queued;
  }
  g_queues[deviceId].clear();
}

void GrModelQueueClearHook(uint32_t deviceId) { GrModelQueueClear(deviceId); }

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  EDASSERTMSG(d, "GrDev: no device");
  GRMODEL_ASSERT(models || !count);
  GrDeviceBeginScene(device);
  GrPerfCount(0, 1);
  GrPerfCount(8, count);
  // Recording leaves the buckets filled, so without this the parts of the previous call would be
  // drawn again.
  GrRenderListClear();
  Array<GrRenderPart*>* buckets = GrRenderListBuckets();
  for (uint32_t i = 0; i < count; ++i)
    GrModelQueueForRender(d->id, GrModelFromHandle(models[i]), 0xFFFFFFFFu, flags, buckets);
  GrRenderListRecord(d, flags);
}

// Makes one row of four floats per part transform: the third row of projection times view times
// that transform. The dot product of a row with (x, y, z, 1) gives the point's projected z before
// any divide.
void GrTransCbCameraParams(uint32_t cameraId, uint32_t modelId, uint32_t part, const float** rows) {
  const auto* camera = static_cast<const CIGrCamera*>(GrCbLookup(GR_ID_CAMERA, cameraId));
  GrMatrix pv;
  GrMatrixCompose(&pv, camera->projection, camera->view);
  const float* r = pv.m[2];
  uint32_t count;
  const GrMatrix* t =
      GrModelGetPartTransforms(static_cast<CIGrModel*>(GrCbLookup(GR_ID_MODEL, modelId)), part, &count);
  g_depthRows.GrowToCount(count * 4);
  float* out = g_depthRows.Data();
  for (uint32_t i = 0; i < count; ++i, out += 4) {
    for (int c = 0; c < 4; ++c) out[c] = r[0] * t[i].m[0][c] + r[1] * t[i].m[1][c] + r[2] * t[i].m[2][c];
    // The transforms' implied last row is 0 0 0 1, so the view row's constant adds to the fourth
    // column alone.
    out[3] += r[3];
  }
  *rows = g_depthRows.Data();
}

// Finds the farthest xy distance from `point` to any sphere's edge, and the z span of all spheres.
// With nothing to measure, reach is 0 and the range stays inverted, from +infinity to -infinity.
void GrBoundModelsRange(uint32_t count, const HGrModel* models, const float point[2], float* reach,
                        float range[2]) {
  GRMODEL_ASSERT(models || !count);
  *reach = 0.0f;
  range[0] = std::numeric_limits<float>::infinity();
  range[1] = -std::numeric_limits<float>::infinity();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n;
    const Vec4* spheres = GrModelGetSpheres(GrModelFromHandle(models[i]), &n);
    for (uint32_t s = 0; s < n; ++s) {
      const Vec4& sp = spheres[s];
      if (sp.w == 0.0f) continue;
      const float dx = sp.x - point[0], dy = sp.y - point[1];
      // A centre 3 and 4 away with radius 2 reaches 5 + 2 = 7.
      const float far = std::sqrt(dx * dx + dy * dy) + sp.w;
      if (far > *reach) *reach = far;
      if (sp.z - sp.w < range[0]) range[0] = sp.z - sp.w;
      if (sp.z + sp.w > range[1]) range[1] = sp.z + sp.w;
    }
  }
}
