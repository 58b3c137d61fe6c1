#pragma once
// The model object, its transform groups with the combine program, the
// render queue and the back end's callbacks that read models by id.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrRenderListInternal.h"

#include <cstdint>

#define GRMODEL_ASSERT(expr) EDASSERTMSG(expr, "GrModel: " #expr)

// A material constant of a part: id, then four floats.
struct GrModelConstant {
  uint32_t id;
  float value[4];
};
static_assert(sizeof(GrModelConstant) == 20);

// The render lists read the leading GrRenderPart; its constants point into `constantList`.
struct GrModelPart : GrRenderPart {
  Array<GrModelConstant> constantList = Array<GrModelConstant>(4);
  CIGrGeometry* dynamic = nullptr;    // one reference
  CIGrGeoset* geoset = nullptr;       // one reference
  CIGrGeoset* boundGeoset = nullptr;  // one more reference on the same geoset
  CIGrMaterial* material = nullptr;   // one reference
  uint32_t visible = 1;
};

struct GrModelBoundJob {
  CIGrGeometry* geometry;  // not counted: the part holds it
  uint32_t slot;
};

// Public transforms are mapped onto group slots; the program derives every
// slot from them; the refresh turns local bounds into world spheres and part bounds.
struct GrModelGroups {
  Array<GrModelBoundJob> boundJobs = Array<GrModelBoundJob>(4);
  Array<GrBound> localBounds = Array<GrBound>(8);
  int dirty = 1;
  Array<uint32_t> ranges = Array<uint32_t>(8);
  Array<GrMatrix> transforms = Array<GrMatrix>(8);
  Array<Vec4> spheres = Array<Vec4>(8);
  Array<uint32_t> program = Array<uint32_t>(16);
  Array<uint32_t> publicMap = Array<uint32_t>(8);
};

struct CIGrModel : CIGrObject {
  ~CIGrModel() override;
  uint32_t cacheHolds = 0;
  GrModelGroups groups;
  uint32_t tag = 0;
  CIGrCamera* camera = nullptr;        // one reference
  CIGrLightZone* lightZone = nullptr;  // one reference
  uint32_t layer = 0;
  Array<GrMatrix> bumpMatrices = Array<GrMatrix>(4);
  uint32_t queued = 0;
  GrModelPart* parts = nullptr;  // new[] of partCount
  uint32_t partCount = 0;
  Array<GrMatrix> texTransforms = Array<GrMatrix>(4);
};

CIGrModel* GrModelFromHandle(HGrModel model);
// From objects; each part takes its own references. One reference for the caller.
CIGrModel* GrModelNew(uint32_t count, CIGrObject* const* geometry, CIGrMaterial* const* materials,
                      const uint32_t* visible, const uint32_t* colors);
void GrModelSetLayerDirect(CIGrModel* model, uint32_t layer);
void GrModelIdentityTransform(CIGrModel* model, uint32_t n);
// The part's dynamic geometry, else its geoset, else its bound geoset.
CIGrObject* GrModelGetPartGeometry(CIGrModel* model, uint32_t part);
const GrMatrix* GrModelGetTransform(CIGrModel* model, uint32_t n);
const GrMatrix* GrModelGetPartTransforms(CIGrModel* model, uint32_t part, uint32_t* count);
const Vec4* GrModelGetSpheres(CIGrModel* model, uint32_t* count);

// Transform groups.
void GrModelGroupsBuild(CIGrModel* model);
// Rebuild keeping the public transform values.
void GrModelGroupsRebuild(CIGrModel* model);
// When dirty or with bound jobs: runs the program (when dirty), the bound
// jobs, and makes the world spheres and part bounds.
void GrModelGroupsRefresh(CIGrModel* model);

// The render queue.
void GrModelQueueForRender(uint32_t deviceId, CIGrModel* model, uint32_t layerMask, uint32_t flags,
                           Array<GrRenderPart*>* buckets);
void GrModelQueueClear(uint32_t deviceId);
// Device hook: GrModelQueueClear.
void GrModelQueueClearHook(uint32_t deviceId);

// Callback slots 19 and 39 to 43, and the draw code's direct read.
uintptr_t GrModelCbGetInfo(uint32_t modelId);
void GrTransCbCameraParams(uint32_t cameraId, uint32_t modelId, uint32_t part, const float** rows);
void GrModelCbGetTransforms(uint32_t modelId, uint32_t part, const void** first);
void GrModelCbGetTransformSet(uint32_t modelId, uint32_t part, uint32_t* count, const float** matrices);
void GrModelCbGetBumpMatrices(uint32_t modelId, uint32_t count, const uint32_t* entries, const float** matrices);
void GrModelCbGetTexTransforms(uint32_t modelId, uint32_t count, const uint32_t* entries, const uint32_t* projected,
                               const float** matrices);
void GrModelCbGetTransformsB(uint32_t modelId, uint32_t part, uint32_t* count, const float** rows);

// Test seam: the bad-transform log count back to 0.
void GrModelTestReset();
