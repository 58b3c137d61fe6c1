// The model handle interface: links between instances, queries on the model
// file behind a handle, appearance switches, slot textures, the queries
// against collision geometry and the readers of the collision stream.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Main/ExeStartupApi.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Serves as the open limit of a vertical cast and as the distance that switches the impostor off.
constexpr float kMdlHandleInfinity = std::numeric_limits<float>::infinity();
// Vertical casts start this far below the point's z value and run towards larger z.
constexpr float kCastHeight = 12000.0f;
constexpr uint32_t kChildListStep = 64;
constexpr uint32_t kHitPointStep = 21;
constexpr uint32_t kHitIndexStep = 128;
constexpr uint32_t kSightPointKey = 0x64B0B3FA;
// The link point query only answers this kind.
constexpr uint32_t kLinkPointSight = 2;
// Exclusive upper bounds for the mode and kind arguments below.
constexpr uint32_t kDisplayModes = 3;
constexpr uint32_t kDebugKinds = 11;

// Reused by the collision and link point queries; freed by ModelReleaseCaches.
Array<Vec3>* s_hitPoints = nullptr;
Array<uint16_t>* s_hitIndices = nullptr;
Array<Vec3>* s_linkPositions = nullptr;

// Hands out the shared array emptied, creating it on first use. The next call for the same slot
// clears what the last caller got, so results must be used or copied before then.
template <typename T>
Array<T>* Scratch(Array<T>** slot, uint32_t step) {
  if (!*slot) *slot = new (MEMALLOC(sizeof(Array<T>), 0)) Array<T>(step);
  (*slot)->SetCount(0);
  return *slot;
}

// The array was built by placement new in MEMALLOC memory, so it is destroyed and freed in two
// steps. The cleared slot lets Scratch build a new one later.
template <typename T>
void FreeScratch(Array<T>** slot) {
  if (!*slot) return;
  (*slot)->~Array<T>();
  MemFree(*slot);
  *slot = nullptr;
}

// The variable exists for its initializer, which registers ModelReleaseCaches with the driver
// services during static initialization.
const bool s_mdlHandleDriverEntry = [] {
  ExeDriverGetServices()->modelReleaseCaches = [] { ModelReleaseCaches(); };
  return true;
}();

// Callers use the result without a null check of their own, so a handle that does not resolve must
// stop here.
ModelInstance* MdlHandleResolve(HModel model) {
  ModelInstance* m = ModelFromHandle(model);
  EDASSERT(m);
  return m;
}

bool MdlHandleReal(const ModelInstance* m) { return (m->state & MODEL_STATE_REAL_GEOMETRY) != 0; }

// The first link point of the instance with the key; null when none.
ModelLinkPointState* FindLinkPoint(ModelInstance* m, uint32_t key) {
  const ModelAnimationDef& a = *m->animation;
  // The instance and the animation each carry a count; the smaller one keeps the index inside both
  // arrays.
  const uint32_t n = m->linkPointCount < a.linkPointCount ? m->linkPointCount : a.linkPointCount;
  for (uint32_t p = 0; p < n; ++p) {
    if (MdlGet(a.linkPoints + size_t(p) * MdlLinkPoint::SIZE, MdlLinkPoint::key) == key) return &m->linkPoints[p];
  }
  return nullptr;
}

// Whether `child` is `parent` or one of the models it hangs from.
bool IsSelfOrAncestor(const ModelInstance* parent, const ModelInstance* child) {
  // Starts at the parent itself, so linking a model to itself is found in the first step.
  for (const ModelInstance* at = parent; at; at = at->linkParent) {
    if (at == child) return true;
  }
  return false;
}

}  // namespace

// ---- Links ----------------------------------------------------------------------------------

void ModelApiLink(HModel parent, uint32_t key, HModel child, uint32_t flags) {
  ModelInstance* p = MdlHandleResolve(parent);
  ModelInstance* c = MdlHandleResolve(child);
  ModelLink(p, key, c, flags);
}

// Hangs the child on the first link point with the key. The refusals come before the first change,
// so a refused link leaves both models as they were. A successful one holds a reference on the
// child until ModelUnlink gives it back.
void ModelLink(ModelInstance* parent, uint32_t key, ModelInstance* child, uint32_t flags) {
  EDASSERT(parent && child);
  // A child has a single linkParent, so it must be unlinked before it can hang elsewhere.
  if (child->state & MODEL_STATE_LINKED) {
    LogMsg(2, "ModelLink(): Trying to link model that is already linked");
    return;
  }
  // A cycle would make the opacity, the drawing update and destruction recurse without end.
  if (IsSelfOrAncestor(parent, child)) {
    LogMsg(2, "ModelLink(): Trying to link model to itself or its parent");
    return;
  }
  ModelLinkPointState* point = FindLinkPoint(parent, key);
  if (!point) {
    MdlDisplayName parentName(parent->animation->name), childName(child->animation->name);
    LOG_AT(1, "Model %S missing link location %#x for model %S", parentName.text, key, childName.text);
    return;
  }
  // With this flag a child without real geometry is refused; without the flag it may still be
  // linked.
  if ((flags & MODEL_LINK_NEEDS_GEOMETRY) && !MdlHandleReal(child)) {
    MdlDisplayName childName(child->animation->name);
    LogMsg(2, "Model %S: invalid model file cannot be linked", childName.text);
    return;
  }
  // The list is made when the first child arrives, which is why readers of a link point must
  // expect null here.
  if (!point->children) {
    point->children = new (MEMALLOC(sizeof(Array<ModelInstance*>), 0)) Array<ModelInstance*>(kChildListStep);
  }
  point->children->Add(child);
  child->state |= MODEL_STATE_LINKED;
  child->linkParent = parent;
  uint32_t playFlags = 2;
  if (flags & MODEL_LINK_NEEDS_GEOMETRY) {
    child->state |= MODEL_STATE_LINKED_WHEN_REAL;
    playFlags = 6;
  }
  // The link count and the reference go up together here and come down together in ModelUnlink.
  ++parent->linkCount;
  child->AddRef();
  if (flags & MODEL_LINK_ALWAYS_DRAWN) child->state |= MODEL_STATE_LINK_ALWAYS_DRAWN;
  // Unless the child keeps its own opacity, it takes the parent's requested one now, and the flag
  // lets later changes reach it through the recursion in ModelApplyAlpha.
  if (!(flags & MODEL_LINK_OWN_OPACITY)) {
    child->state |= MODEL_STATE_FOLLOW_OPACITY;
    ModelApplyAlpha(child, parent->requestedOpacity, true);
  }
  if (!(flags & MODEL_LINK_OWN_SEQUENCE)) {
    child->state |= MODEL_STATE_FOLLOW_SEQUENCE;
    // A parent that has no primary sequence leaves the child's sequence alone for now; the follow
    // flag is set either way.
    if (parent->primarySequence) ModelPlaySequenceById(child, parent->primarySequence->id, playFlags);
  }
  if (flags & MODEL_LINK_ORIENTED) child->state |= MODEL_STATE_ORIENTED_LINK;
  ModelLinkClouds(parent, child, true);
  parent->state |= MODEL_STATE_DIRTY;
  // Only passed on when set: a parent without full detail does not take it from the child.
  if (parent->state & MODEL_STATE_FULL_DETAIL) child->state |= MODEL_STATE_FULL_DETAIL;
}

void ModelApiUnlink(HModel parent, uint32_t key, HModel child) {
  ModelInstance* p = MdlHandleResolve(parent);
  ModelInstance* c = MdlHandleResolve(child);
  ModelUnlink(p, key, c);
}

// Undoes ModelLink. Nothing happens unless the child is linked and stands in the list of the first
// link point with this key, so a wrong parent or key leaves the link in place.
void ModelUnlink(ModelInstance* parent, uint32_t key, ModelInstance* child) {
  EDASSERT(parent && child);
  if (!(child->state & MODEL_STATE_LINKED)) return;
  ModelLinkPointState* point = FindLinkPoint(parent, key);
  if (!point || !point->children) return;
  Array<ModelInstance*>& list = *point->children;
  uint32_t at = 0;
  while (at < list.Count() && list[at] != child) ++at;
  if (at == list.Count()) return;
  // The clouds are detached while the child is still in the list and still has its parent, the
  // reverse of the order in ModelLink.
  ModelLinkClouds(parent, child, false);
  list.DeleteAtUnordered(at);
  // The follow flags go too, so that a free model no longer counts as following its old parent's
  // opacity or sequence.
  child->state &= ~(MODEL_STATE_LINKED | MODEL_STATE_LINKED_WHEN_REAL | MODEL_STATE_ORIENTED_LINK |
                    MODEL_STATE_FOLLOW_SEQUENCE | MODEL_STATE_FOLLOW_OPACITY);
  child->state |= MODEL_STATE_DIRTY;
  child->linkParent = nullptr;
  EDASSERT(child->RefCount() > 0);
  // This may drop the last reference, so the child's fields are written before it and only the
  // parent is touched after it.
  child->Release();
  EDASSERT(parent->linkCount > 0);
  --parent->linkCount;
}

uint32_t ModelGetLinkKey(HModel model) { return MdlHandleResolve(model)->animation->linkKey; }

// Appends the keys in file order without clearing the array; a key used by several link points
// appears several times.
void ModelGetLinkKeys(HModel model, Array<uint32_t>* keys) {
  EDASSERT(keys);
  const ModelAnimationDef& a = *MdlHandleResolve(model)->animation;
  for (uint32_t p = 0; p < a.linkPointCount; ++p)
    keys->Add(MdlGet(a.linkPoints + size_t(p) * MdlLinkPoint::SIZE, MdlLinkPoint::key));
}

// Appends one position for each link point with the key, so the result may hold none, one or
// several. A model without real geometry adds nothing.
void ModelGetLinkPositions(ModelInstance* m, uint32_t key, Array<Vec3>* positions, Array<Vec3>* directions) {
  EDASSERT(m && positions);
  if (!MdlHandleReal(m)) return;
  const ModelAnimationDef& a = *m->animation;
  const uint32_t n = m->linkPointCount < a.linkPointCount ? m->linkPointCount : a.linkPointCount;
  // Until the model has been drawn, its own position and forward vector stand in for those of the
  // link points.
  const bool drawn = (m->state & MODEL_STATE_DRAWN) != 0;
  for (uint32_t p = 0; p < n; ++p) {
    if (MdlGet(a.linkPoints + size_t(p) * MdlLinkPoint::SIZE, MdlLinkPoint::key) != key) continue;
    const float* at = drawn ? m->linkPoints[p].position : m->position;
    const float* to = drawn ? m->linkPoints[p].direction : m->forward;
    positions->Add(Vec3{at[0], at[1], at[2]});
    // Added in step with the positions, so equal indices belong to the same link point as long as
    // both arrays start with equal counts.
    if (directions) directions->Add(Vec3{to[0], to[1], to[2]});
  }
}

void ModelApiGetLinkPositions(HModel model, uint32_t key, Array<Vec3>* positions, Array<Vec3>* directions) {
  ModelGetLinkPositions(MdlHandleResolve(model), key, positions, directions);
}

// Returns 1 only for the sight kind and only when exactly one link point has the sight key. On 0
// neither output is written.
int ModelGetLinkPoint(HModel model, uint32_t which, Vec3* position, float* value) {
  ModelInstance* m = MdlHandleResolve(model);
  if (which != kLinkPointSight) return 0;
  Array<Vec3>* found = Scratch(&s_linkPositions, kHitPointStep);
  ModelGetLinkPositions(m, kSightPointKey, found, nullptr);
  // With several matches there is no single answer, so they are treated like none.
  if (found->Count() != 1) return 0;
  if (position) *position = (*found)[0];
  if (value) *value = m->animation->points[2][0];
  return 1;
}

// ---- Queries ----------------------------------------------------------------------------------

int ModelHasBeenDrawn(HModel model) { return (MdlHandleResolve(model)->state & MODEL_STATE_DRAWN) ? 1 : 0; }

// Copies the name, cut to fit. The length counts characters and includes the closing zero.
void ModelGetFileName(HModel model, uint32_t length, wchar* buffer) {
  EDASSERT(buffer);
  const wchar* name = MdlHandleResolve(model)->animation->name;
  // With no room even for the closing zero, the buffer is left untouched.
  if (!length) return;
  uint32_t k = 0;
  // Stops one short to keep room for the zero: a length of 4 turns "model" into "mod".
  for (; k + 1 < length && name[k]; ++k) buffer[k] = name[k];
  buffer[k] = 0;
}

void ModelGetPoint(HModel model, uint32_t index, float* x, float* y, float* z) {
  EDASSERT(index < MDL_POINT_COUNT && x && y && z);
  const float* point = MdlHandleResolve(model)->animation->points[index];
  *x = point[0];
  *y = point[1];
  *z = point[2];
}

// This word comes from the geometry definition, the second one below from the animation
// definition.
uint32_t ModelGetFileFlags(HModel model) { return MdlHandleResolve(model)->geometry->fileFlags; }
uint32_t ModelGetFileFlags2(HModel model) { return MdlHandleResolve(model)->animation->animationWord; }

float ModelGetDrawDistance(HModel model) {
  const float d = MdlHandleResolve(model)->animation->distanceValue;
  // A stored zero is reported as 1, so callers never receive zero.
  return d == 0.0f ? 1.0f : d;
}

// Appends the names filed under the key. The records must be sorted by key, since a binary search
// finds the first match and a forward walk takes the rest.
void ModelGetKeyedNames(const ModelAnimationDef* a, uint32_t key, Array<const wchar*>* names) {
  EDASSERT(a && names);
  if (!a->keyedNameCount) return;
  // The keyed records follow the sound data, which takes 4 bytes plus one trigger record per
  // sound.
  const uint8_t* records = a->soundBlock + size_t(a->soundCount) * (4 + MdlSoundTrigger::SIZE);
  auto keyAt = [&](uint32_t i) { return MdlGet(records + size_t(i) * MdlKeyedName::SIZE, MdlKeyedName::key); };
  // Narrows to the first record whose key is not below the wanted one. For keys 3, 5, 5, 9 and key
  // 5, hi falls to 2 and then 1, lo rises to 1, and the walk adds records 1 and 2.
  uint32_t lo = 0, hi = a->keyedNameCount;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (keyAt(mid) < key) lo = mid + 1;
    else hi = mid;
  }
  for (; lo < a->keyedNameCount && keyAt(lo) == key; ++lo) {
    const uint32_t name = MdlGet(records + size_t(lo) * MdlKeyedName::SIZE, MdlKeyedName::name);
    names->Add(a->names.names[name]);  // indices are checked at load
  }
}

void ModelGetKeyedNamesApi(HModel model, uint32_t key, Array<const wchar*>* names) {
  EDASSERT(names);
  ModelGetKeyedNames(MdlHandleResolve(model)->animation, key, names);
}

// ---- Appearance -------------------------------------------------------------------------------

void ModelApplyAlpha(ModelInstance* m, uint32_t opacity, bool requested) {
  EDASSERT(m);
  // Without real geometry the opacity is not stored, and the models linked below are not reached
  // either.
  if (!MdlHandleReal(m)) return;
  // Only the low byte counts, so 256 becomes 0.
  opacity &= 0xFF;
  // Two opacities are kept. An unchanged requested value ends the call here, children included,
  // while an unchanged current value still marks the model and goes on to the children.
  if (requested) {
    if (m->requestedOpacity == opacity) return;
    m->requestedOpacity = opacity;
  } else if (m->currentOpacity != opacity) {
    const uint32_t old = m->currentOpacity;
    m->currentOpacity = opacity;
    // The material set only depends on whether the opacity is full: 255 to 200 or back needs a new
    // selection, 200 to 100 does not.
    if (old == 255 || opacity == 255) ModelSelectPartMaterials(m);
  }
  m->state |= MODEL_STATE_DIRTY | MODEL_STATE_RESELECT_MATERIALS;
  for (uint32_t p = 0; p < m->linkPointCount; ++p) {
    if (Array<ModelInstance*>* children = m->linkPoints[p].children) {
      for (ModelInstance* child : *children) {
        // A child with its own opacity is skipped together with whatever hangs from it.
        if (child->state & MODEL_STATE_FOLLOW_OPACITY) ModelApplyAlpha(child, opacity, requested);
      }
    }
  }
}

void ModelSetAlpha(HModel model, uint32_t opacity) { ModelApplyAlpha(MdlHandleResolve(model), opacity & 0xFF, true); }

void ModelSelectPartMaterials(ModelInstance* m) {
  EDASSERT(m && m->mainModel);
  // An effect colour keeps the opaque set in use even when the opacity is below 255.
  const bool translucent = !(m->state & MODEL_STATE_EFFECT_COLOUR) && m->currentOpacity < 255;
  const ModelMaterialSet* set = translucent ? m->translucentSet : m->opaqueSet;
  EDASSERT(set);
  const ModelGeometryDef& g = *m->geometry;
  // The index comes from the geometry records, so it must lie inside the chosen set and name an
  // existing material.
  auto take = [&](uint32_t part, uint32_t index) {
    EDASSERT(index < set->count && set->materials[index]);
    GrModelSetPartMaterial(m->mainModel, part, set->materials[index]);
  };
  for (uint32_t k = 0; k < g.geosetCount; ++k) take(k, MdlGet(g.geosetRecords[k], MdlGeosetHead::material));
  // Parts are numbered geosets first, then clouds, then cloths: with 3 geosets and 2 clouds the
  // first cloth is part 5. The cloud parts are left as they are.
  const uint32_t clothFirst = g.geosetCount + m->cloudCount;
  for (uint32_t k = 0; k < g.clothCount; ++k) take(clothFirst + k, MdlGet(g.cloth[k], MdlClothHead::material));
}

void ModelAddEffect(HModel model, uint32_t id) {
  EDASSERT(id <= 255);
  ModelInstanceAddEffect(MdlHandleResolve(model), id);
}

void ModelRemoveEffect(HModel model, uint32_t id) {
  EDASSERT(id <= 255);
  ModelInstanceRemoveEffect(MdlHandleResolve(model), id);
}

void ModelSetEffectParam(HModel model, uint32_t index, const float values[4]) {
  EDASSERT(values);
  ModelInstanceSetEffectParam(MdlHandleResolve(model), index, values);
}

void ModelSetDisplayMode(HModel model, uint32_t mode) {
  EDASSERT(mode < kDisplayModes);
  ModelInstanceSetDisplayMode(MdlHandleResolve(model), mode);
}

void ModelSetDebugDisplay(HModel model, uint32_t kind) {
  EDASSERT(kind < kDebugKinds);
  ModelInstanceSetDebugDisplay(MdlHandleResolve(model), kind);
}

void ModelSetLayer(HModel model, uint32_t layer) {
  ModelInstance* m = MdlHandleResolve(model);
  // Either graphics model may be missing; the layer goes to those that exist.
  if (m->mainModel) GrModelSetLayer(m->mainModel, layer);
  if (m->secondaryModel) GrModelSetLayer(m->secondaryModel, layer);
}

void ModelSetImpostorDistance(HModel model, float distance) {
  ModelInstance* m = MdlHandleResolve(model);
  if (!(m->animation->flags & MODEL_ANIM_IMPOSTOR) || !MdlHandleReal(m)) return;
  // Zero asks for the distance stored in the animation.
  const float d = distance == 0.0f ? m->animation->impostorDistance : distance;
  // A square that keeps its sign: 100 becomes 10000 and -5 becomes -25.
  m->impostorDistance = d * std::fabs(d);
  // An infinite distance takes the impostor out of use; another distance brings it back only when
  // one exists.
  if (d == kMdlHandleInfinity) {
    m->state = (m->state & ~MODEL_STATE_IMPOSTOR_IN_USE) | MODEL_STATE_DIRTY;
  } else if (m->impostor) {
    m->state |= MODEL_STATE_IMPOSTOR_IN_USE;
  }
}

// ---- Slots ------------------------------------------------------------------------------------

void ModelGetSlot(HModel model, uint32_t slot, HGrTexture* texture, HGrTexture* paired) {
  EDASSERT(slot < MODEL_SLOT_TEXTURES);
  ModelInstance* m = MdlHandleResolve(model);
  // The caller receives a duplicate handle of its own and has to close it; an empty slot gives
  // null.
  if (texture) *texture = m->slotTextures[slot] ? HandleDuplicate(m->slotTextures[slot]) : nullptr;
  if (paired) {
    HGrTexture p = m->geometry->pairedSlotTextures[slot];
    *paired = p ? HandleDuplicate(p) : nullptr;
  }
}

// Restores the instance's slot texture by copying the geometry's texture over it. Returns 0, with
// nothing copied, when either is missing.
int ModelCopySlotTexture(HModel model, uint32_t slot) {
  EDASSERT(slot < MODEL_SLOT_TEXTURES);
  ModelInstance* m = MdlHandleResolve(model);
  HGrTexture own = m->slotTextures[slot];
  HGrTexture pristine = m->geometry->slotTextures[slot];
  if (!own || !pristine) return 0;
  GrTextureCopy(own, ImgPoint{0, 0}, pristine, 0);
  return 1;
}

void ModelSetSlotTexture(HModel model, uint32_t slot, HGrTexture texture) {
  EDASSERT(slot < MODEL_SLOT_TEXTURES);
  ModelInstanceSetSlotTexture(MdlHandleResolve(model), slot, texture);
}

// ---- Collision --------------------------------------------------------------------------------

void ModelLoadWorldTransform(ModelInstance* m, bool store) {
  EDASSERT(m);
  // The object transform is rebuilt from identity on each call, so nothing left by an earlier
  // model enters it.
  GrTransIdentity(GR_STACK_OBJECT);
  const float* p = m->position;
  if (m->state & MODEL_STATE_ORIENTED) {
    const float* f = m->forward;
    const float* u = m->up;
    // The third axis is the cross product of forward and up.
    const float c[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    // Each row holds one axis with its first and third components negated, then one coordinate of
    // the position. Forward (0, 1, 0) and up (0, 0, -1) give the side (-1, 0, 0), and the three
    // rows become the identity.
    const float row0[4] = {-c[0], c[1], -c[2], p[0]};
    const float row1[4] = {-f[0], f[1], -f[2], p[1]};
    const float row2[4] = {-u[0], u[1], -u[2], p[2]};
    GrTransMultiply(GR_STACK_OBJECT, row0, row1, row2);
  } else {
    GrTransTranslate(GR_STACK_OBJECT, Vec3{p[0], p[1], p[2]});
  }
  // Applied after the placement, and skipped for the common scale of 1.
  if (m->scale != 1.0f) GrTransScaleUniform(GR_STACK_OBJECT, m->scale);
  // The collision queries stop here: they need the transform on the stack but must not change the
  // one the graphics models are drawn with.
  if (!store) return;
  if (m->mainModel) GrModelSetTransform(m->mainModel, 0);
  if (m->secondaryModel) GrModelSetTransform(m->secondaryModel, 0);
}

// Casts along z against one collision mesh; the part counts from 0 here. On a miss, or for a part
// beyond the meshes, *z is not written.
int ModelCastVertical(ModelInstance* m, const Vec3& point, uint32_t part, float radius, float* z) {
  EDASSERT(m && z);
  ModelLoadWorldTransform(m, false);
  const ModelGeometryDef& g = *m->geometry;
  if (part >= g.collisionCount) return 0;
  float best = kMdlHandleInfinity;
  // The hit distance is measured from this lowered origin and converted back at the end: a point
  // at z 100 starts at -11900, and a hit after 11950 lies at z 50.
  const Vec3 origin{point.x, point.y, point.z - kCastHeight};
  if (!GrGeosetIntersectRayA(g.collisionGeosets[part], origin, Vec3{0, 0, 1}, radius, &best)) return 0;
  *z = point.z - kCastHeight + best;
  return 1;
}

// Parts count from 1 in the handle interface and from 0 in ModelCastVertical.
int ModelGetCollisionHeight(HModel model, const Vec3& point, uint32_t part, float radius, float* z) {
  EDASSERT(part >= 1);
  return ModelCastVertical(MdlHandleResolve(model), point, part - 1, radius, z);
}

// Builds a geoset from the triangles that a vertical ray hits. The caller keeps the geoset and
// hash between calls, and *changed tells whether the geoset was replaced or released.
void ModelIntersectRay(HModel model, const Vec3& point, uint32_t part, float radius, HGrGeoset* geoset,
                       uint32_t* hash, uint32_t* changed) {
  EDASSERT(geoset && hash && changed && part >= 1);
  ModelInstance* m = MdlHandleResolve(model);
  ModelLoadWorldTransform(m, false);
  Array<Vec3>* points = Scratch(&s_hitPoints, kHitPointStep);
  Array<uint16_t>* indices = Scratch(&s_hitIndices, kHitIndexStep);
  const ModelGeometryDef& g = *m->geometry;
  // The part comes from map data and the count from the model file: a part
  // beyond the meshes is a miss.
  if (part - 1 < g.collisionCount) {
    const Vec3 origin{point.x, point.y, point.z - kCastHeight};
    GrGeosetIntersectRayB(g.collisionGeosets[part - 1], origin, Vec3{0, 0, 1}, radius, points);
  }
  // A geoset's indices are 16-bit: hits beyond them are left out.
  const uint32_t n = points->Count() < 0xFFFF ? points->Count() - points->Count() % 3 : 0xFFFF - 0xFFFF % 3;
  // The count is cut to whole triangles, so 8 points leave 6 and fewer than 3 count as no hit. The
  // old geoset is then released and the hash reset.
  if (!n) {
    *hash = 0;
    HandleReleaseIfSet(geoset);
    *changed = 1;
    return;
  }
  // Moved by the model's transform before hashing, so a moved model changes the hash even when the
  // same triangles are hit.
  GrTransTransformPoints(GR_STACK_OBJECT, 0, n, points->Data());
  uint32_t h = n;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t w[3];
    // The hash works on the bits of the floats, starting from the point count.
    std::memcpy(w, &(*points)[k], sizeof w);
    h = w[1] ^ w[2] ^ (h << 4) ^ w[0];
  }
  // The same points as last time keep the existing geoset; without one it is built even if the
  // hash agrees.
  if (h == *hash && *geoset) {
    *changed = 0;
    return;
  }
  indices->GrowToCount(n);
  // Vertices are not shared between triangles, so the indices simply count up.
  for (uint32_t k = 0; k < n; ++k) (*indices)[k] = uint16_t(k);
  HandleReleaseIfSet(geoset);
  *geoset = GrGeosetCreate(n, 1, points->Data(), n, indices->Data(), 0);
  *hash = h;
  *changed = 1;
}

// Tests the collision meshes in order and returns at the first one hit, which need not be the
// nearest. On entry *distance is the limit, on a hit the distance along the segment.
int ModelIntersectSegment(HModel model, const Vec3& start, const Vec3& end, float radius, float* distance,
                          uint32_t* part) {
  EDASSERT(distance && part);
  ModelInstance* m = MdlHandleResolve(model);
  ModelLoadWorldTransform(m, false);
  const ModelGeometryDef& g = *m->geometry;
  const float given = *distance;
  // The renderer measures along a unit direction; past the end is no hit.
  Vec3 along{end.x - start.x, end.y - start.y, end.z - start.z};
  const float length = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
  // A segment of zero length has no direction; it is not divided, skips the loop and counts as a
  // miss.
  if (length > 0.0f) along = Vec3{along.x / length, along.y / length, along.z / length};
  for (uint32_t k = 0; length > 0.0f && k < g.collisionCount; ++k) {
    // The shorter limit wins: a given distance of 500 on a segment of 300 searches only 300.
    float best = given < length ? given : length;
    if (GrGeosetIntersectRayC(g.collisionGeosets[k], start, along, radius, &best)) {
      *distance = best;
      *part = k + 1;
      return 1;
    }
  }
  *distance = given;
  *part = 0;
  return 0;
}

// ---- Collision stream -------------------------------------------------------------------------

namespace {

// Locks a file's content and opens it when it is a model container.
class StreamChunks {
 public:
  // A null file, a failed lock or another file type leaves riff_ null, which is what Open reports.
  explicit StreamChunks(HFile file) : file_(file) {
    if (!file_) return;
    data_ = FileLockData(file_, &size_);
    if (data_ && RiffGetFileType(size_, data_) == MDL_FILE_TYPE_MODEL)
      riff_ = RiffOpen(RIFF_MODE_CALLER_BLOCK, size_, data_);
  }
  ~StreamChunks() {
    // The container was opened on the locked block, so it is closed before the block is unlocked.
    if (riff_) HandleClose(riff_);
    if (data_) FileUnlockData(file_, data_);
  }
  // A copy would close the container and unlock the data a second time.
  StreamChunks(const StreamChunks&) = delete;
  StreamChunks& operator=(const StreamChunks&) = delete;

  bool Open() const { return riff_ != nullptr; }
  // The chunk when it is at least `minimum` bytes long and starts with the version.
  ByteReader Chunk(uint32_t id, uint32_t version, uint32_t minimum) {
    uint32_t size = 0;
    const uint8_t* data = MdlChunk(riff_, id, &size);
    ByteReader r(static_cast<const void*>(data), size_t(data ? size : 0));
    uint32_t word = 0;
    // Failure gives an empty reader, so the caller's next read fails without a separate check. On
    // success the reader stands just behind the version word.
    if (!data || size < minimum || !r.U32(&word) || word != version) return ByteReader(r.end, r.end);
    return r;
  }

 private:
  HFile file_;
  const void* data_ = nullptr;
  uint32_t size_ = 0;
  HRiff riff_ = nullptr;
};

// Appends n 16-byte records when they all fit in the reader.
void AppendRecords(ByteReader* r, uint32_t n, Array<ModelStreamRecord>* out) {
  // The product is formed in 64 bits: 0x10000001 records of 16 bytes would wrap to 16 in 32 bits
  // and seem to fit. If the records do not fit, none are appended.
  if (uint64_t(n) * sizeof(ModelStreamRecord) > r->Left()) return;
  const uint8_t* bytes = r->Take(n * uint32_t(sizeof(ModelStreamRecord)));
  if (!bytes || !n) return;
  const uint32_t at = out->Count();
  out->GrowToCount(at + n);
  std::memcpy(out->Data() + at, bytes, size_t(n) * sizeof(ModelStreamRecord));
}

}  // namespace

// Reads the parts of the collision data whose outputs are given; a null output is skipped. Records
// are appended to the arrays, which are not cleared.
void ModelStreamReadChunks(HFile file, uint32_t* collisionWord, uint32_t* fileFlags,
                           Array<ModelStreamRecord>* values, Array<ModelStreamRecord>* points) {
  if (!file) return;
  StreamChunks stream(file);
  // Zeroed before the container is checked, so a file that is no model reports zeros. A null file
  // returned earlier and leaves them untouched.
  if (collisionWord) *collisionWord = 0;
  if (fileFlags) *fileFlags = 0;
  if (!stream.Open()) return;
  if (collisionWord || fileFlags) {
    ByteReader r = stream.Chunk(MDL_CHUNK_COLLISION_HEADER, MDL_VERSION_COLLISION_HEADER, 12);
    uint32_t second = 0, third = 0;
    // Both words must be readable before either is stored.
    if (r.U32(&second) && r.U32(&third)) {
      if (collisionWord) *collisionWord = third;
      if (fileFlags) *fileFlags = second;
    }
  }
  if (values) {
    ByteReader r = stream.Chunk(MDL_CHUNK_COLLISION_SHAPES, MDL_VERSION_COLLISION_SHAPES, 8);
    if (uint32_t n = 0; r.U32(&n)) AppendRecords(&r, n, values);
  }
  if (points) {
    ByteReader r = stream.Chunk(MDL_CHUNK_COLLISION_POINTS, MDL_VERSION_COLLISION_POINTS, 8);
    if (uint32_t n = 0; r.U32(&n) && n) AppendRecords(&r, n, points);
  }
}

uint32_t ModelOutlineKindMask(uint32_t kind) {
  static constexpr uint32_t kMasks[MODEL_OUTLINE_KINDS] = {12, 13, 14, 4, 8};
  EDASSERT(kind < MODEL_OUTLINE_KINDS);
  return kMasks[kind];
}

// Appends one mask and one count per outline and puts the points in a single run. Outlines of 3
// and 5 points start at offsets 0 and 3 of what this call adds.
void ModelStreamReadOutlines(HFile file, Array<uint32_t>* masks, Array<uint32_t>* counts,
                             Array<ModelStreamRecord>* points) {
  EDASSERT(masks && counts && points);
  if (!file) return;
  StreamChunks stream(file);
  if (!stream.Open()) return;
  ByteReader r = stream.Chunk(MDL_CHUNK_OUTLINES, MDL_VERSION_OUTLINES, 8);
  uint32_t n = 0;
  if (!r.U32(&n)) return;
  // Each outline starts with two words, so fewer than 8 bytes left end the loop even if the stored
  // count promises more.
  for (uint32_t k = 0; k < n && r.Left() >= 8; ++k) {
    uint32_t kind = 0, p = 0;
    r.U32(&kind);
    r.U32(&p);
    // A truncated outline ends the reading; those before it stay in the arrays.
    if (uint64_t(p) * sizeof(ModelStreamRecord) > r.Left()) return;
    // Taken before the kind is looked at, so that the reader stands at the next outline even when
    // this one is passed over.
    const uint8_t* bytes = r.Take(p * uint32_t(sizeof(ModelStreamRecord)));
    // Outlines of a kind this build does not know are passed over.
    if (kind >= MODEL_OUTLINE_KINDS) continue;
    masks->Add(ModelOutlineKindMask(kind));
    counts->Add(p);
    // An empty outline keeps its mask and count, so the two arrays stay in step.
    if (!p) continue;
    const uint32_t at = points->Count();
    points->GrowToCount(at + p);
    std::memcpy(points->Data() + at, bytes, size_t(p) * sizeof(ModelStreamRecord));
  }
}

// ---- Module -----------------------------------------------------------------------------------

void ModelReleaseCaches() {
  ModelPreloadReleaseAll();
  ModelDefReleaseAll();
  // The queries may still run afterwards: Scratch creates the arrays again when needed.
  FreeScratch(&s_hitPoints);
  FreeScratch(&s_hitIndices);
  FreeScratch(&s_linkPositions);
}
