// Models: creation, the setters, the ray test, destruction and the back end's
// callbacks that read models by id.
#include "Engine/Graphics/GrModelInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"

#include <bit>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Handles made by GrModelToHandle carry this key, and GrModelFromHandle compares against it before
// it casts without a lookup. No other kind of object may be given a handle under it.
constexpr uint32_t kModelKey = HandleKey("grmd");
constexpr uint32_t kGeometryKey = HandleKey("grgm");
constexpr uint32_t kGrModelZoneKey = HandleKey("grlz");
constexpr uint32_t kBadTransformLogs = 8;
constexpr float kMaxTranslation = 1000000.0f;

// Counted across all models together. After eight reports a bad transform is still replaced by the
// identity, only without a message.
uint32_t g_badTransformLogs = 0;

// Process-wide scratch for the callbacks' array results, one per callback.
Array<float> g_transformSet(64);
Array<float> g_bumpOut(64);
Array<float> g_texOut(64);
Array<float> g_rowsB(64);

HGrModel GrModelToHandle(CIGrModel* model) {
  // NewEmpty left one reference for the creator, and it is given up only once the handle exists.
  // Releasing first could destroy the model before HandleCreate sees it.
  HGrModel handle = HandleCreate(model, "HGrModel", kModelKey);
  model->Release();
  return handle;
}

CIGrObject* GeometryFromHandle(const HandleRec* handle) {
  GRMODEL_ASSERT(handle);
  CHandleObject* base = HandleGetObject(handle, kGeometryKey);
  // Only a keyless handle may hold something other than a renderer object.
  auto* object = handle->accessKey == kGeometryKey ? static_cast<CIGrObject*>(base) : dynamic_cast<CIGrObject*>(base);
  // Also catches a failed dynamic_cast, which gives null. Both accepted kinds matter to
  // TakeGeometry, which treats everything that is not a geoset as a dynamic geometry.
  GRMODEL_ASSERT(object && (object->kind == GR_ID_GEOSET || object->kind == GR_ID_GEOMETRY));
  return object;
}

// Each of the three pointers owns a reference of its own, even when geoset and boundGeoset are the
// same object. Clearing them afterwards makes a second call harmless.
void ReleasePartGeometry(GrModelPart& p) {
  if (p.dynamic) p.dynamic->Release();
  if (p.geoset) p.geoset->Release();
  if (p.boundGeoset) p.boundGeoset->Release();
  p.dynamic = nullptr;
  p.geoset = p.boundGeoset = nullptr;
  p.dynamicId = p.geosetId = GR_ID_NONE;
}

// The old references go before the new ones are taken, so the caller must keep `object` alive by
// other means, such as its handle or the model being cloned.
void TakeGeometry(GrModelPart& p, CIGrObject* object) {
  ReleasePartGeometry(p);
  if (object->kind == GR_ID_GEOSET) {
    p.geoset = p.boundGeoset = static_cast<CIGrGeoset*>(object);
    // One reference for geoset and one for boundGeoset, matching the two releases in
    // ReleasePartGeometry. A dynamic part gets no boundGeoset here, and the ray test passes over a
    // part while it has none.
    object->AddRef();
    object->AddRef();
    p.geosetId = object->id;
  } else {
    auto* geometry = dynamic_cast<CIGrGeometry*>(object);
    GRMODEL_ASSERT(geometry);
    geometry->AddRef();
    p.dynamic = geometry;
    p.dynamicId = object->id;
  }
}

// Only grows, and leaves existing entries alone: with 2 entries and n = 5, entries 2 to 4 are
// zeroed. New entries are all zeros, not identities, until a setter fills them.
void GrowZeroed(Array<GrMatrix>* a, uint32_t n) {
  uint32_t old = a->Count();
  if (n <= old) return;
  a->GrowToCount(n);
  a->ZeroRange(old, n - old);
}

// Takes the material and copies its draw description into the part.
void TakeMaterial(GrModelPart& p, CIGrMaterial* material) {
  GRMODEL_ASSERT(material);
  // Taken before the old material is released, so that setting the same material again cannot drop
  // its last reference.
  material->AddRef();
  if (p.material) {
    p.material->Release();
    // Must run while p.sortOrder is still the old material's. The copy below overwrites it, and
    // the wrong sort order would then be counted down.
    GrRenderListCountPart(p.sortOrder, -1);
  }
  p.material = material;
  GrMaterialDraw draw;
  // The part keeps a copy, and the ray test and GrModelNew read the flags from the part rather
  // than from the material.
  GrMaterialGetDraw(material, &draw);
  p.stateId = draw.stateId;
  p.stateFlags = draw.stateFlags;
  p.texListId = draw.texListId;
  p.creatorFlags = draw.creatorFlags;
  p.sortOrder = draw.sortOrder;
  p.stateSerial = draw.stateSerial;
  p.texListSerial = draw.texListSerial;
  GrRenderListCountPart(p.sortOrder, 1);
}

// For freshly constructed parts only. TakeGeometry and TakeMaterial release whatever the part
// already points to, and the geometry and material pointers are not cleared here, so they must be
// null from construction.
void InitPart(CIGrModel* m, uint32_t i, CIGrObject* geometry, CIGrMaterial* material, uint32_t visible,
              uint32_t color) {
  GrModelPart& p = m->parts[i];
  p.modelId = m->id;
  p.partIndex = i;
  p.dynamicId = p.geosetId = GR_ID_NONE;
  p.sortDepth = 0.0f;
  p.cameraId = GR_ID_NONE;
  p.cameraSerial = 0;
  p.color = color;
  p.lightZone = nullptr;
  GrBoundClear(&p.bound);
  p.constants = nullptr;
  p.constantCount = 0;
  p.lightMask = 0;
  p.visible = visible;
  TakeGeometry(p, geometry);
  TakeMaterial(p, material);
}

// The result holds one reference that belongs to the caller. Its parts are still blank: each needs
// InitPart, and then GrModelGroupsBuild must run, before the model is used.
CIGrModel* NewEmpty(uint32_t count) {
  auto* m = new CIGrModel;
  m->AddRef();
  GrObjectRegister(m, GR_ID_MODEL);
  // Each model can hold a camera state of its own besides the current one:
  // room for that many camera ids keeps a moving view's new states from
  // growing the table.
  GrIdManagerOf(GR_ID_CAMERA)->Reserve(GrIdManagerOf(GR_ID_MODEL)->SlotCount() + 1);
  m->parts = new GrModelPart[count];
  m->partCount = count;
  return m;
}

GrModelPart& PartOf(CIGrModel* m, uint32_t part) {
  GRMODEL_ASSERT(part < m->partCount);
  return m->parts[part];
}

// Called by the setters that swap geometry, material, camera or light zone, since those release
// objects the model holds. Colour, visibility, constants and transforms may change without this
// check.
void AssertNotQueued(const CIGrModel* m) { GRMODEL_ASSERT(m->queued == 0); }

// A transform the model cannot use: a number that is not finite anywhere, a
// row whose squared length overflows, or a translation of 1e6 or more.
// Runs for every transform set: each number is tested on its own, without a
// branch or a chain through the others, so that the tests overlap.
bool IsBadTransform(const GrMatrix& t, float lengths[3]) {
  // Every number of a sound transform is far below the limits: its rows'
  // squared lengths cannot overflow while each entry stays under 1e18 (three
  // squares under 1e36 sum far below the largest float). A transform that
  // passes this quick test is good; any other takes the full test, which
  // also gives the lengths that a bad one's message shows.
#if defined(__x86_64__)
  const __m128 limit = _mm_setr_ps(1e18f, 1e18f, 1e18f, kMaxTranslation);
  // Clears the sign bit of each number, so one comparison covers both the positive and the
  // negative limit.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 below = _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(t.m[0]), magnitude), limit);  // false for a NaN
  below = _mm_and_ps(below, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(t.m[1]), magnitude), limit));
  below = _mm_and_ps(below, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(t.m[2]), magnitude), limit));
  // Each lane stands for one column and stays set only if all three rows passed. A translation of
  // 2e6 in any row clears the fourth lane, the mask becomes 0x7 and the full test decides.
  if (_mm_movemask_ps(below) == 0xF) return false;
#endif
  uint32_t bad = 0;
  const auto notFinite = [](float x) {
    // An exponent of all ones marks both infinities and NaNs, so one integer comparison finds
    // either.
    return uint32_t((std::bit_cast<uint32_t>(x) & 0x7F800000u) == 0x7F800000u);
  };
  for (int r = 0; r < 3; ++r) {
    // An entry of 1e18 misses the quick test but is good here, as its square, 1e36, still fits. An
    // entry of 2e19 is finite, yet its square of 4e38 overflows to infinity and the row is bad.
    lengths[r] = t.m[r][0] * t.m[r][0] + t.m[r][1] * t.m[r][1] + t.m[r][2] * t.m[r][2];
    // The translation test is written as "not below the limit" so that a NaN, which fails every
    // comparison, counts as bad, as does exactly 1e6.
    bad |= notFinite(lengths[r]) | notFinite(t.m[r][0]) | notFinite(t.m[r][1]) | notFinite(t.m[r][2]) |
           uint32_t(!(std::fabs(t.m[r][3]) < kMaxTranslation));
  }
  return bad != 0;
}

// The new camera is referenced before the old one is let go, so setting the same camera twice is
// harmless. Null is not accepted here. Old cameras go back through GrTransReleaseCamera, not a
// plain Release.
void SetCameraOf(CIGrModel* m, CIGrCamera* camera) {
  AssertNotQueued(m);
  camera->AddRef();
  if (m->camera) GrTransReleaseCamera(m->camera);
  m->camera = camera;
}

// Unlike the camera, the zone may be null, which leaves the model without one. The new zone is
// referenced first, in case it is the one already set.
void SetZoneOf(CIGrModel* m, CIGrLightZone* zone) {
  AssertNotQueued(m);
  if (zone) zone->AddRef();
  if (m->lightZone) m->lightZone->Release();
  m->lightZone = zone;
}

// The result stays good only until the same callback runs again, as the next call writes over the
// same array and may grow it. Old contents are not cleared.
float* Scratch(Array<float>* a, uint32_t floats) {
  a->GrowToCount(floats);
  return a->Data();
}

CIGrModel* ModelById(uint32_t modelId) { return static_cast<CIGrModel*>(GrCbLookup(GR_ID_MODEL, modelId)); }

// The holds run over every model of a frame tree, their handle records and
// objects scattered: those a few places ahead are asked for early.
constexpr uint32_t kFetchHandle = 16, kFetchModel = 8;

// At i = 0 this asks for handle record 16 and for the object behind handle 8. Record 8 was itself
// requested eight steps before its object is needed, so reading its object pointer should not
// stall. Both indices are checked against count, so the list's end is never passed.
void FetchAhead(uint32_t i, uint32_t count, const HGrModel* models) {
  if (i + kFetchHandle < count) __builtin_prefetch(models[i + kFetchHandle]);
  if (i + kFetchModel < count && models[i + kFetchModel]) __builtin_prefetch(models[i + kFetchModel]->object);
}

}  // namespace

// ---- Object ----------------------------------------------------------------------------

CIGrModel::~CIGrModel() {
  // A model must leave the render queue and drop its cache holds before its last reference goes.
  // Both cases are logged with the model's tag before the assertion.
  if (queued) {
    LogMsg(1, "Model 0x%x closed while queued for render.\n", tag);
    EDASSERTMSG(false, "Model closed while in render queue");
  }
  if (cacheHolds) {
    LogMsg(1, "Model 0x%x closed while cached.\n", tag);
    EDASSERTMSG(false, "Model closed while cached");
  }
  for (uint32_t i = partCount; i-- > 0;) {
    GrModelPart& p = parts[i];
    if (p.material) {
      p.material->Release();
      // Uses the sort order copied into the part, so it is still readable after the material's
      // release and matches the count added by TakeMaterial.
      GrRenderListCountPart(p.sortOrder, -1);
    }
    ReleasePartGeometry(p);
  }
  if (camera) GrTransReleaseCamera(camera);
  if (lightZone) lightZone->Release();
  delete[] parts;
  GrObjectReleaseId(this);  // marks the id changed first
}

CIGrModel* GrModelFromHandle(HGrModel model) {
  // A live model handle is answered here without a call: the cache holds look
  // up every model drawn. Anything else takes the checked path and its messages.
  if (model && model->accessKey == kModelKey && model->object) {
    auto* object = static_cast<CIGrObject*>(model->object);  // only models are made under this key
    // The kind is checked as well as the key. A mismatch is left to GrObjectFromHandle below.
    if (object->kind == GR_ID_MODEL) return static_cast<CIGrModel*>(object);
  }
  return static_cast<CIGrModel*>(GrObjectFromHandle(GR_ID_MODEL, model));
}

// Returns a model with one reference owned by the caller. The parts take their own references on
// geometry and materials, so the caller keeps, and must still release, its own.
CIGrModel* GrModelNew(uint32_t count, CIGrObject* const* geometry, CIGrMaterial* const* materials,
                      const uint32_t* visible, const uint32_t* colors) {
  GRMODEL_ASSERT(count && geometry && materials);
  CIGrModel* m = NewEmpty(count);
  uint32_t transforms = 0, bumps = 0;
  for (uint32_t i = 0; i < count; ++i) {
    GRMODEL_ASSERT(geometry[i]);
    InitPart(m, i, geometry[i], materials[i], visible ? visible[i] : 1, colors ? colors[i] : 0xFFFFFFFFu);
    // Room is made for the largest need of any part, with bump matrices counted only for parts
    // whose state has the bump flag. If the parts use 2 and 3 transforms and only the first has
    // bump, the model gets 3 texture transforms and 2 bump matrices.
    uint32_t used = GrMaterialTransformsUsed(materials[i]);
    if (used > transforms) transforms = used;
    if ((m->parts[i].stateFlags & GR_MSTATE_BUMP) && used > bumps) bumps = used;
  }
  GrowZeroed(&m->texTransforms, transforms);
  GrowZeroed(&m->bumpMatrices, bumps);
  GrModelGroupsBuild(m);
  return m;
}

// The arrays hold plain pointers without references, which suffices because the callers' handles
// keep the objects alive until the parts have taken their own.
HGrModel GrModelCreate(uint32_t count, const HandleRec* const* geometry, const HGrMaterial* materials,
                       const uint32_t* visible, const uint32_t* colors) {
  EDASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
  GRMODEL_ASSERT(count && geometry && materials);
  Array<CIGrObject*> objects(count);
  Array<CIGrMaterial*> mats(count);
  for (uint32_t i = 0; i < count; ++i) {
    objects.Add(GeometryFromHandle(geometry[i]));
    mats.Add(GrMaterialFromHandle(materials[i]));
  }
  return GrModelToHandle(GrModelNew(count, objects.Data(), mats.Data(), visible, colors));
}

HGrModel GrModelCreateEx(uint32_t count, const HGrGeoset* geosets, HGrMaterial material, const float* rows0,
                         const float* rows1, const float* rows2, const float* texRows0, const float* texRows1,
                         uint32_t texGen) {
  EDASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
  GRMODEL_ASSERT(count && geosets && material && rows0 && rows1 && rows2 && texRows0 && texRows1);
  CIGrMaterial* mat = GrMaterialFromHandle(material);
  uint32_t sets = GrMaterialCoordSetsUsed(mat);
  // Looks for the highest texture set that texGen fills, since the merged format needs room for it
  // even if the material uses fewer. For 0x0200 the first non-zero nibble from the top is j = 2,
  // so at least 3 sets are made.
  for (uint32_t j = 8; j-- > 0;) {
    if ((texGen >> (4 * j)) & 0xF) {
      if (j + 1 > sets) sets = j + 1;
      break;
    }
  }
  // Summed in 64 bits so that a large total cannot wrap round and slip under the limit below.
  // Exactly 65,536 vertices are allowed, as the highest index is then 65,535.
  uint64_t vertexTotal = 0, indexTotal = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t* groupCounts;
    // Each geoset is placed by a single matrix, so one with several vertex groups, each wanting
    // its own, cannot be merged.
    GRMODEL_ASSERT(GrGeosetGetGroupVertexCounts(geosets[i], &groupCounts) <= 1);
    vertexTotal += GrGeosetGetVertexCount(geosets[i]);
    indexTotal += GrGeosetGetIndexCount(geosets[i]);
  }
  // Indices are 16 bits wide: past 65,536 vertices they would wrap into other geosets.
  if (vertexTotal > 0x10000u) {
    LogMsg(1, "GrModelCreateEx: %llu vertices do not fit 16-bit indices.\n",
           static_cast<unsigned long long>(vertexTotal));
    return nullptr;
  }
  uint32_t format, size;
  GrFvfMakeFormat(1, sets, 1, &format, &size);
  // The spare byte, and the spare index in the next request, keep the sizes above zero when there
  // is nothing to merge. Neither buffer is freed here: the merged geoset adopts both.
  auto* vertices = static_cast<uint8_t*>(MemAlloc(size_t(vertexTotal) * size + 1, 0, __FILE__, __LINE__));
  auto* indices = static_cast<uint16_t*>(MemAlloc(size_t(indexTotal) * 2 + 2, 0, __FILE__, __LINE__));
  uint32_t vertexBase = 0, indexBase = 0;
  for (uint32_t i = 0; i < count; ++i) {
    GrMatrix place, tex;
    // The placement rows advance by 4 floats per geoset and the texture rows by 3, so geoset 2
    // reads rows0[8] to [11] and texRows0[6] to [8].
    GrMatrixFromRows(&place, rows0 + 4 * i, rows1 + 4 * i, rows2 + 4 * i);
    GrMatrixFrom2dRows(&tex, texRows0 + 3 * i, texRows1 + 3 * i);
    // Saved first because GrGeosetAppendTo moves vertexBase past the vertices it adds, while the
    // fills below need the start of this geoset's range.
    const uint32_t first = vertexBase;
    GrGeosetAppendTo(geosets[i], vertices, format, indices, &vertexBase, &indexBase, &place, &tex);
    uint8_t* range = vertices + size_t(first) * size;
    for (uint32_t j = 0; j < 8; ++j) {
      // Four bits per texture set, lowest first: 0x21 gives set 0 the placement's x and y
      // translation and set 1 zeros. Other values leave the set as the append wrote it.
      const uint32_t nibble = (texGen >> (4 * j)) & 0xF;
      if (nibble == 1) {
        const float pair[2] = {place.m[0][3], place.m[1][3]};
        GrGeosetFillTexSet(geosets[i], range, format, size, pair, j);
      } else if (nibble == 2) {
        GrGeosetZeroTexSet(geosets[i], range, format, size, j);
      }
    }
  }
  // Confirms that the appends wrote just the vertices and indices the buffers were sized for.
  GRMODEL_ASSERT(vertexBase == vertexTotal && indexBase == indexTotal);
  CIGrGeoset* merged = GrGeosetCreateObject(vertexBase, format, vertices, indexBase, indices,
                                            GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
  CIGrObject* geometry = merged;
  CIGrModel* m = GrModelNew(1, &geometry, &mat, nullptr, nullptr);
  // The model's part now has its own references, so the one from creation is dropped and the
  // merged geoset lives as long as the part keeps it.
  merged->Release();
  return GrModelToHandle(m);
}

HGrModel GrModelCreateClone(HGrModel model) {
  EDASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
  CIGrModel* from = GrModelFromHandle(model);
  CIGrModel* m = NewEmpty(from->partCount);
  for (uint32_t i = 0; i < from->partCount; ++i) {
    const GrModelPart& src = from->parts[i];
    GrModelPart& p = m->parts[i];
    CIGrObject* geometry = src.dynamic ? static_cast<CIGrObject*>(src.dynamic) : src.geoset;
    // The material's draw description is read afresh here, not copied from the source part. The
    // fields copied below must follow this call, which resets the bound and the sort depth.
    InitPart(m, i, geometry, src.material, src.visible, src.color);
    p.constantList = src.constantList;
    // Points at the clone's own list. Copying src.constants would leave the clone reading the
    // source model's memory, which can move or be freed.
    p.constants = p.constantList.Data();
    p.constantCount = p.constantList.Count();
    p.bound = src.bound;
    p.sortDepth = src.sortDepth;
  }
  m->texTransforms = from->texTransforms;
  m->bumpMatrices = from->bumpMatrices;
  // A model may have no camera yet, and SetCameraOf would dereference the null.
  if (from->camera) SetCameraOf(m, from->camera);
  SetZoneOf(m, from->lightZone);
  GrModelGroupsBuild(m);
  GrModelGroups& g = m->groups;
  g.transforms = from->groups.transforms;
  g.localBounds = from->groups.localBounds;
  g.spheres = from->groups.spheres;
  // Set as after any other change of transforms, so that the next reader's GrModelGroupsRefresh
  // takes the copied ones into account.
  g.dirty = 1;
  return GrModelToHandle(m);
}

// ---- Setters ---------------------------------------------------------------------------

uint32_t GrModelTransformCount(HGrModel model) { return GrModelFromHandle(model)->groups.publicMap.Count(); }

void GrModelSetTransform(HGrModel model, uint32_t n) { GrModelSetTransformFrom(model, n, *GrTransGetTop(GR_STACK_OBJECT)); }

void GrModelSetTransformFrom(HGrModel model, uint32_t n, const GrMatrix& t) {
  CIGrModel* m = GrModelFromHandle(model);
  GRMODEL_ASSERT(n < m->groups.publicMap.Count());
  // Callers count public transforms, and publicMap turns that number into a position in the
  // model's full transform array, where a part's transforms lie together.
  GrMatrix& slot = m->groups.transforms[m->groups.publicMap[n]];
  GRMODEL_ASSERT(!(t.flags & GR_MAT_OFFCENTRE));
  float lengths[3];
  if (IsBadTransform(t, lengths)) {
    if (g_badTransformLogs < kBadTransformLogs) {
      ++g_badTransformLogs;
      // The three numbers in the first line are squared row lengths. The full rows follow, so one
      // report takes four log lines but counts once against the limit.
      LogMsg(1, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)\n", int(n), m->tag,
             double(std::fabs(lengths[0])), double(std::fabs(lengths[1])), double(std::fabs(lengths[2])));
      for (int r = 0; r < 3; ++r)
        LogMsg(1, "(%f, %f, %f, %f)\n", double(t.m[r][0]), double(t.m[r][1]), double(t.m[r][2]), double(t.m[r][3]));
    }
    GrMatrixIdentity(&slot);
  } else {
    slot = t;  // copied after the tests, when the caller's stores have landed
  }
  // Only flagged here. The refresh waits until bounds, spheres or part transforms are read, so
  // setting many transforms in a row costs one refresh.
  m->groups.dirty = 1;
}

void GrModelLoadTransform(HGrModel model, uint32_t n) {
  CIGrModel* m = GrModelFromHandle(model);
  GrTransLoadTop(GR_STACK_OBJECT, *GrModelGetTransform(m, n));
}

void GrModelSetTexTransform(HGrModel model, uint32_t n) { GrModelSetTexTransformFrom(model, n, *GrTransGetTop(GR_STACK_TEXCOORD)); }

void GrModelSetTexTransformFrom(HGrModel model, uint32_t n, const GrMatrix& t) {
  CIGrModel* m = GrModelFromHandle(model);
  // The array grows on demand rather than asserting: setting n = 3 on an empty array makes four
  // entries, with 0 to 2 left as zeros.
  GrowZeroed(&m->texTransforms, n + 1);
  m->texTransforms[n] = t;
}

void GrModelSetBumpMatrix(HGrModel model, uint32_t n) {
  CIGrModel* m = GrModelFromHandle(model);
  GrowZeroed(&m->bumpMatrices, n + 1);
  m->bumpMatrices[n] = *GrTransGetTop(GR_STACK_BUMP);
}

void GrModelSetPartGeoset(HGrModel model, uint32_t part, HandleRec* geometry) {
  CIGrModel* m = GrModelFromHandle(model);
  GrModelPart& p = PartOf(m, part);
  AssertNotQueued(m);
  TakeGeometry(p, GeometryFromHandle(geometry));
  // The groups are laid out from the parts' geometry, so they must be rebuilt after a swap, before
  // transforms or ranges are read again.
  GrModelGroupsRebuild(m);
  GrIdMarkChanged(GR_ID_MODEL, m->id);
}

// Replaces the first `count` parts and leaves the rest as they are. The groups are rebuilt once
// after all the swaps, which is cheaper than calling GrModelSetPartGeoset for each.
void GrModelSetPartGeosets(HGrModel model, uint32_t count, const HandleRec* const* geometry) {
  CIGrModel* m = GrModelFromHandle(model);
  GRMODEL_ASSERT(count && geometry && count <= m->partCount);
  AssertNotQueued(m);
  for (uint32_t i = 0; i < count; ++i) TakeGeometry(m->parts[i], GeometryFromHandle(geometry[i]));
  GrModelGroupsRebuild(m);
  GrIdMarkChanged(GR_ID_MODEL, m->id);
}

void GrModelSetPartMaterial(HGrModel model, uint32_t part, HGrMaterial material) {
  CIGrModel* m = GrModelFromHandle(model);
  GrModelPart& p = PartOf(m, part);
  AssertNotQueued(m);
  CIGrMaterial* mat = GrMaterialFromHandle(material);
  TakeMaterial(p, mat);
  // Grows both arrays whether or not the material has the bump flag, and never shrinks them, so
  // matrices set earlier survive a change of material.
  const uint32_t used = GrMaterialTransformsUsed(mat);
  GrowZeroed(&m->texTransforms, used);
  GrowZeroed(&m->bumpMatrices, used);
  GrIdMarkChanged(GR_ID_MODEL, m->id);
}

void GrModelSetMaterial(HGrModel model, HGrMaterial material) {
  CIGrModel* m = GrModelFromHandle(model);
  for (uint32_t i = m->partCount; i-- > 0;) GrModelSetPartMaterial(model, i, material);
}

void GrModelSetPartColor(HGrModel model, uint32_t part, uint32_t argb) {
  PartOf(GrModelFromHandle(model), part).color = argb;
}

void GrModelSetColor(HGrModel model, uint32_t argb) {
  CIGrModel* m = GrModelFromHandle(model);
  for (uint32_t i = 0; i < m->partCount; ++i) m->parts[i].color = argb;
}

// Replaces only the top byte of each part's colour: alpha 0x80 turns 0xFF336699 into 0x80336699,
// and parts with different colours keep them.
void GrModelSetAlpha(HGrModel model, uint8_t alpha) {
  CIGrModel* m = GrModelFromHandle(model);
  for (uint32_t i = 0; i < m->partCount; ++i)
    m->parts[i].color = (m->parts[i].color & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

void GrModelSetPartVisible(HGrModel model, uint32_t part, uint32_t visible) {
  PartOf(GrModelFromHandle(model), part).visible = visible;
}

void GrModelSetVisible(HGrModel model, uint32_t visible) {
  CIGrModel* m = GrModelFromHandle(model);
  for (uint32_t i = 0; i < m->partCount; ++i) m->parts[i].visible = visible;
}

// Keeps the list sorted by id with no duplicates. With ids 2 and 7 present, setting 5 stops at i =
// 1 and inserts there, while setting 7 overwrites the entry at i = 1.
void GrModelSetPartConstant(HGrModel model, uint32_t part, uint32_t constantId, const float value[4]) {
  GrModelPart& p = PartOf(GrModelFromHandle(model), part);
  GrModelConstant entry{constantId, {value[0], value[1], value[2], value[3]}};
  uint32_t i = 0;
  while (i < p.constantList.Count() && p.constantList[i].id < constantId) ++i;
  if (i < p.constantList.Count() && p.constantList[i].id == constantId)
    p.constantList[i] = entry;
  else
    p.constantList.Insert(i, entry);
  // Inserting can move the list's storage, so the plain pointer and count are refreshed after
  // every change.
  p.constants = p.constantList.Data();
  p.constantCount = p.constantList.Count();
}

void GrModelSetLayer(HGrModel model, uint32_t layer) { GrModelFromHandle(model)->layer = layer; }
void GrModelSetLayerDirect(CIGrModel* model, uint32_t layer) { model->layer = layer; }
void GrModelSetTag(HGrModel model, uint32_t tag) { GrModelFromHandle(model)->tag = tag; }

void GrModelSetCamera(HGrModel model) { SetCameraOf(GrModelFromHandle(model), GrTransGetCamera()); }

void GrModelSetCameraMany(uint32_t count, const HGrModel* models) {
  GRMODEL_ASSERT(models || !count);
  if (!count) return;
  // Fetched once, so all the models share one camera state. With an empty list the early return
  // avoids asking for a camera at all.
  CIGrCamera* camera = GrTransGetCamera();
  for (uint32_t i = 0; i < count; ++i) SetCameraOf(GrModelFromHandle(models[i]), camera);
}

void GrModelSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
  GRMODEL_ASSERT(models || !count);
  CIGrLightZone* z = nullptr;
  if (zone) {
    z = static_cast<CIGrLightZone*>(HandleGetObject(zone, kGrModelZoneKey));
    GRMODEL_ASSERT(z);
  }
  for (uint32_t i = 0; i < count; ++i) SetZoneOf(GrModelFromHandle(models[i]), z);
}

void GrModelsUseDefaultLightZone(uint32_t count, const HGrModel* models) {
  GRMODEL_ASSERT(models || !count);
  // The zone is read at the time of the call. A later change of the current zone does not reach
  // these models.
  CIGrLightZone* z = GrLightZoneGetCurrent();
  for (uint32_t i = 0; i < count; ++i) SetZoneOf(GrModelFromHandle(models[i]), z);
}

// Each listing counts: a model named twice gets two holds and needs two releases. The destructor
// asserts if any remain.
void GrModelsCacheHold(uint32_t count, const HGrModel* models) {
  GRMODEL_ASSERT(models || !count);
  for (uint32_t i = 0; i < count; ++i) {
    FetchAhead(i, count, models);
    ++GrModelFromHandle(models[i])->cacheHolds;
  }
}

uint32_t GrModelsCacheRelease(uint32_t count, const HGrModel* models) {
  GRMODEL_ASSERT(models || !count);
  uint32_t before = 0;
  for (uint32_t i = 0; i < count; ++i) {
    FetchAhead(i, count, models);
    CIGrModel* m = GrModelFromHandle(models[i]);
    GRMODEL_ASSERT(m->cacheHolds > 0);
    // Keeps the count from before the decrement, so a result of 1 means the last model listed has
    // just lost its final hold. An empty list returns 0.
    before = m->cacheHolds--;
  }
  return before;
}

void GrModelReserveRayTest(HGrModel model) {
  const CIGrModel* m = GrModelFromHandle(model);
  for (uint32_t i = 0; i < m->partCount; ++i)
    if (m->parts[i].boundGeoset) GrGeosetReserveRayTest(m->parts[i].boundGeoset);
}

int GrModelIntersectRay(HGrModel model, const Vec3& origin, const Vec3& direction, float widening, float* distance,
                        uint32_t flags) {
  CIGrModel* m = GrModelFromHandle(model);
  GRMODEL_ASSERT(distance);
  // This is the squared length, so 1 ± 0.02 allows real lengths of about 0.99 to 1.01. The negated
  // comparison also refuses a direction containing NaN.
  const float length = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
  if (!(std::fabs(length - 1.0f) <= 0.02f)) {
    LogMsg(1, "(%g, %g, %g) magnitude %g\n", double(direction.x), double(direction.y), double(direction.z),
           double(length));
    EDASSERTMSG(false, "Invalid unit vector");
  }
  // Must come before the loop, which reads the bounds, ranges and transforms that a changed
  // transform leaves out of date.
  GrModelGroupsRefresh(m);
  int hit = 0;
  for (uint32_t i = m->partCount; i-- > 0;) {
    const GrModelPart& p = m->parts[i];
    if (!p.visible || !p.boundGeoset) continue;
    if ((p.stateFlags & GR_MSTATE_TRANSLUCENT) && (flags & 1)) continue;
    const Vec4 sphere{p.bound.centre.x, p.bound.centre.y, p.bound.centre.z, p.bound.radius};
    if (widening == 0.0f) {
      // *distance is both input and output: the caller sets the farthest distance of interest and
      // a hit shortens it. Later parts whose sphere starts no nearer are then skipped without
      // testing triangles. The widened ray has only the cone test, with no such cut-off.
      if (!(GrBoundRayDistance(sphere, origin, direction) < *distance)) continue;
    } else if (!GrBoundConeTest(sphere, origin, direction, widening)) {
      continue;
    }
    // Passes the first of this part's own transforms, since a geoset numbers its matrices from
    // zero within the part.
    const GrMatrix* transforms = &m->groups.transforms[m->groups.ranges[i]];
    hit |= GrGeosetIntersectRayModel(p.boundGeoset, transforms, origin, direction, widening, distance);
  }
  return hit;
}

// ---- Renderer-internal reads -------------------------------------------------------------

void GrModelIdentityTransform(CIGrModel* model, uint32_t n) {
  GRMODEL_ASSERT(n < model->groups.publicMap.Count());
  GrMatrixIdentity(&model->groups.transforms[model->groups.publicMap[n]]);
  model->groups.dirty = 1;
}

// A dynamic part answers with its dynamic object even if it also has a bound geoset, which comes
// last as the fallback.
CIGrObject* GrModelGetPartGeometry(CIGrModel* model, uint32_t part) {
  GrModelPart& p = PartOf(model, part);
  if (p.dynamic) return p.dynamic;
  if (p.geoset) return p.geoset;
  return p.boundGeoset;
}

// Reads the stored slot without a refresh, as the setters write straight to it. The pointer leads
// into the model's own array, so it should not be kept across a change of geometry.
const GrMatrix* GrModelGetTransform(CIGrModel* model, uint32_t n) {
  GRMODEL_ASSERT(n < model->groups.publicMap.Count());
  return &model->groups.transforms[model->groups.publicMap[n]];
}

const GrMatrix* GrModelGetPartTransforms(CIGrModel* model, uint32_t part, uint32_t* count) {
  GRMODEL_ASSERT(part < model->partCount);
  GrModelGroupsRefresh(model);
  // ranges has one entry more than there are parts, so the last part needs no special case. With
  // ranges 0, 2, 5, part 1 starts at transform 2 and has 3.
  const uint32_t first = model->groups.ranges[part];
  *count = model->groups.ranges[part + 1] - first;
  return &model->groups.transforms[first];
}

const Vec4* GrModelGetSpheres(CIGrModel* model, uint32_t* count) {
  GrModelGroupsRefresh(model);
  *count = model->groups.spheres.Count();
  return model->groups.spheres.Data();
}

// ---- Callbacks -------------------------------------------------------------------------

uintptr_t GrModelCbGetInfo(uint32_t modelId) { return ModelById(modelId)->tag; }

void GrModelCbGetTransforms(uint32_t modelId, uint32_t part, const void** first) {
  uint32_t count;
  *first = GrModelGetPartTransforms(ModelById(modelId), part, &count);
}

void GrModelCbGetTransformSet(uint32_t modelId, uint32_t part, uint32_t* count, const float** matrices) {
  const GrMatrix* t = GrModelGetPartTransforms(ModelById(modelId), part, count);
  float* out = Scratch(&g_transformSet, *count * 16);
  for (uint32_t i = 0; i < *count; ++i) GrMatrixToPlain4x4(t[i], out + 16 * i);
  *matrices = out;
}

void GrModelCbGetTransformsB(uint32_t modelId, uint32_t part, uint32_t* count, const float** rows) {
  const GrMatrix* t = GrModelGetPartTransforms(ModelById(modelId), part, count);
  float* out = Scratch(&g_rowsB, *count * 12);
  // 48 bytes are the three rows of four floats, copied as stored. GrModelCbGetTransformSet instead
  // expands each matrix to 16 floats.
  for (uint32_t i = 0; i < *count; ++i) std::memcpy(out + 12 * i, t[i].m, 48);
  *rows = out;
}

void GrModelCbGetBumpMatrices(uint32_t modelId, uint32_t count, const uint32_t* entries, const float** matrices) {
  CIGrModel* m = ModelById(modelId);
  float* out = Scratch(&g_bumpOut, count * 4);
  for (uint32_t i = 0; i < count; ++i) {
    // Must be tested before the mask below, which would turn the "no matrix" mark into index 255.
    // The slot is skipped, not cleared, so its floats mean nothing to the reader.
    if (entries[i] == 0xFFFFFFFFu) continue;
    const uint32_t k = entries[i] & 0xFF;
    GRMODEL_ASSERT(k < m->bumpMatrices.Count());
    const GrMatrix& b = m->bumpMatrices[k];
    // Written column by column, so the two middle values are swapped compared with the row order
    // in storage.
    const float four[4] = {b.m[0][0], b.m[1][0], b.m[0][1], b.m[1][1]};
    std::memcpy(out + 4 * i, four, sizeof four);
  }
  *matrices = out;
}

void GrModelCbGetTexTransforms(uint32_t modelId, uint32_t count, const uint32_t* entries, const uint32_t* projected,
                               const float** matrices) {
  CIGrModel* m = ModelById(modelId);
  float* out = Scratch(&g_texOut, count * 16);
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i] == 0xFFFFFFFFu) continue;
    const uint32_t k = entries[i] & 0xFF;
    GRMODEL_ASSERT(k < m->texTransforms.Count());
    const GrMatrix& t = m->texTransforms[k];
    if (projected[i]) {
      GrMatrixToPlain4x4(t, out + 16 * i);
    } else {
      // Lays the 2D transform out for a row vector (u, v, 1, 0), which is why the translation sits
      // in the third row: the first result is u * m[0][0] + v * m[0][1] + m[0][3]. Projected
      // entries need the full matrix and take the branch above.
      const float plain[16] = {t.m[0][0], t.m[1][0], 0, 0, t.m[0][1], t.m[1][1], 0, 0,
                               t.m[0][3], t.m[1][3], 1, 0, 0,         0,         0, 1};
      std::memcpy(out + 16 * i, plain, sizeof plain);
    }
  }
  *matrices = out;
}

void GrModelTestReset() { g_badTransformLogs = 0; }
