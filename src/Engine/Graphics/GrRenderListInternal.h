#pragma once
// The render lists: gathered model parts, sorted by the mode of their sort
// order and recorded as draw batches whose lights fit the 32 light slots.
// The model's part record begins with a GrRenderPart, the lists' view of it.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightInternal.h"

constexpr uint32_t GR_SORT_ORDERS = 17;         // buckets 0-16; no part carries 0
constexpr uint32_t GR_SORT_ORDER_LAST = 16;     // drawn only by a call with GR_RENDER_LAST_ORDER
constexpr uint32_t GR_STATE_LIT = 0x80000;      // state flag: the state is lit
constexpr uint32_t GR_CREATOR_HALF_COLOR = 0x2000;
enum : uint32_t {
  GR_RENDER_KEEP_DEPTHS = 1,  // keep the nearest-depth tables of earlier calls
  GR_RENDER_LAST_ORDER = 2,   // draw only sort order 16
};

struct GrRenderPart {
  uint32_t modelId;
  uint32_t partIndex;
  uint32_t dynamicId;  // GR_ID_NONE for a geoset part
  uint32_t geosetId;   // GR_ID_NONE for a dynamic part
  uint32_t sortOrder;  // 1-16
  float sortDepth;     // 1/1024 at the eye to 1 at the far plane
  uint32_t stateId;
  uint32_t stateFlags;
  uint32_t texListId;
  uint32_t creatorFlags;
  uint32_t cameraId;
  // The registration serials of the state, texture list and camera: the
  // see-through orders' ties go by them, not by the ids, which earlier
  // objects' slots hand on.
  uint64_t stateSerial, texListSerial, cameraSerial;
  uint32_t color;  // ARGB
  CIGrLightZone* lightZone;  // of the last gathering; not counted
  GrBound bound;             // world space
  const void* constants;     // 20-byte entries
  uint32_t constantCount;
  uint32_t lightMask;  // bit n: light slot n; written by the lists
};

// The 17 buckets, program-wide and reused; made at the first call.
Array<GrRenderPart*>* GrRenderListBuckets();
// Counts a model part of `sortOrder` in (delta 1) or out (-1) as it takes or
// lets go of a material. Its bucket and the draw order keep room for every
// live part, so gathering a view that shows more parts than before makes no
// heap call.
void GrRenderListCountPart(uint32_t sortOrder, int delta);
// Empties every bucket (capacity stays).
void GrRenderListClear();
// Computes (or, with GR_RENDER_KEEP_DEPTHS, only grows) the nearest-depth
// tables, sorts every bucket and records the draw batches into the
// device's array 2. Records nothing when no part is listed.
void GrRenderListRecord(CIGrDevice* device, uint32_t flags);
// The nearest-depth tables by texture-list id and by state id (test seam).
const Array<float>& GrRenderListTexDepths();
const Array<float>& GrRenderListStateDepths();
// Test seam: empty buckets and depth tables, as at the first call.
void GrRenderListTestReset();
