// Composite models: an instance made from a base file's animation definition
// (a private clone the combiner may rewrite) and an empty geometry
// definition, rebuilt from part files whenever its parts change. A rebuild
// starts again from the base file's skeleton; links, link point states and
// playing sequences carry over.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Model/MdlCombineApi.h"
#include "Engine/Model/MdlInternal.h"

#include <array>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kPartsOnStack = 16;

// Whether a part's definition holds anything to draw.
bool HasContent(const ModelGeometryDef& g) {
  return uint64_t(g.geosetCount) + g.emitterCount + g.clothCount + g.lightningCount + g.streakCount != 0;
}

// Loads the parts' geometry and combines them into the instance's own
// definition when everything the combiner needs is there.
void ModelCombineParts(ModelInstance* m, uint32_t count, const wchar* const* names, uint32_t* output) {
  std::vector<ModelGeometryDef*> parts(count, nullptr);
  bool complete = m->animation->sequenceCount != 0;
  for (uint32_t i = 0; i < count; ++i) {
    output[i] = 0;
    ModelLoad(names[i], &parts[i], nullptr, nullptr);
    if (!parts[i]) {
      complete = false;
      continue;
    }
    ModelDefAddRef(parts[i]);
    complete = complete && HasContent(*parts[i]);
  }
  const ModelAnimationDef* a = m->animation;
  for (uint32_t i = 0; a->animationFiles && i < a->animationFileNames.count; ++i) {
    const ModelAnimationDef* sub = a->animationFiles[i];
    complete = complete && sub && sub->sequenceCount;
  }
  if (complete) MdlCombineModels(m->geometry, count, parts.data(), m->animation, m->slotTextures, output);
  for (ModelGeometryDef* part : parts) {
    if (part) ModelDefRelease(part);
  }
}

void ModelRebuild(ModelInstance* m, uint32_t count, const wchar* const* names, uint32_t* output) {
  ModelAnimationDef* a = m->animation;
  ModelGeometryDef* g = m->geometry;
  // A base file that is no composite base comes from data: it stays a placeholder.
  if (!(a->flags & MODEL_ANIM_COMPOSITE_BASE) && a->sequenceCount) {
    MdlDisplayName shown(a->name);
    LogMsg(2, "Model: '%S' is not a composite base", shown.text);
    for (uint32_t i = 0; i < count; ++i) output[i] = 0;
    return;
  }
  // 1. The previous build's renderer objects.
  if (m->opaqueSet) ModelMaterialSetRelease(g, m->opaqueSet);
  if (m->translucentSet) ModelMaterialSetRelease(g, m->translucentSet);
  m->opaqueSet = m->translucentSet = nullptr;
  HandleCloseSafe(m->mainModel);
  m->mainModel = nullptr;
  if (m->cloth) {
    for (uint32_t i = 0; i < g->clothCount; ++i) HandleReleaseIfSet(&m->cloth[i]);
    MemFree(m->cloth);
    m->cloth = nullptr;
  }
  if (m->clouds) {
    for (uint32_t i = 0; i < m->cloudCount; ++i) HandleCloseSafe(m->clouds[i].cloud);
    MemFree(m->clouds);
    m->clouds = nullptr;
  }
  m->cloudCount = 0;

  // 2. The link point states with their keys, taken out until the new ones exist.
  const uint32_t oldCount = m->linkPointCount;
  ModelLinkPointState* old = m->linkPoints;
  std::vector<uint32_t> oldKeys(oldCount);
  for (uint32_t p = 0; p < oldCount; ++p) oldKeys[p] = MdlGet(a->linkPoints + size_t(p) * MdlLinkPoint::SIZE, MdlLinkPoint::key);
  m->linkPointCount = 0;
  m->linkPoints = nullptr;

  // 3. Every rebuild starts from the base file's skeleton and an empty geometry.
  ModelAnimationDefResetToBase(a);
  ModelDefReleaseContent(g);

  // 4. Detail state: the first level again.
  if (m->detailState & MODEL_DETAIL_FADING_IN) m->detailState &= ~MODEL_DETAIL_MATERIALS_READY;
  m->detailState = (m->detailState & ~MODEL_DETAIL_LEVEL_MASK) | 1;
  if (m->state & MODEL_STATE_MARK_GEOMETRY) g->flags |= MODEL_GEO_COMBINE_SLOTS_ONLY;

  // 5 and 6.
  ModelCombineParts(m, count, names, output);
  ModelBuild(m);
  ModelSetLayerInternal(m, 1);

  // 7. New link point states; those whose key remains take the old state and children.
  const uint32_t newCount = a->linkPointCount;
  if (newCount) {
    m->linkPoints = static_cast<ModelLinkPointState*>(MEMALLOC(sizeof(ModelLinkPointState) * newCount, MEM_FLAG_ZERO));
    for (uint32_t p = 0; p < newCount; ++p) {
      ModelLinkPointState& s = m->linkPoints[p];
      s.position[0] = s.position[1] = s.position[2] = std::numeric_limits<float>::infinity();
      s.active = 1;
    }
  }
  m->linkPointCount = newCount;
  for (uint32_t p = 0; p < oldCount; ++p) {
    if (!oldKeys[p]) continue;
    for (uint32_t q = 0; q < newCount; ++q) {
      if (MdlGet(a->linkPoints + size_t(q) * MdlLinkPoint::SIZE, MdlLinkPoint::key) != oldKeys[p]) continue;
      ModelLinkPointState& to = m->linkPoints[q];
      if (to.children) break;  // a key named twice keeps its first state
      to = old[p];
      to.active = 1;
      old[p].children = nullptr;
      if (to.children) {
        for (ModelInstance* child : *to.children) ModelLinkClouds(m, child, true);
      }
      break;
    }
  }
  for (uint32_t p = 0; p < oldCount; ++p) ModelReleaseLinkChildren(&old[p]);
  MemFree(old);

  // 8. The play states point into the sequence table the clone shares with
  // its base, so the playing sequences go on from where they were.
  // 9. Every visibility track of the new geometry is evaluated again.
  m->toggles = 0xFFFFFFFF;
  m->state |= MODEL_STATE_DIRTY;
  if (m->currentOpacity != 255) m->state |= MODEL_STATE_RESELECT_MATERIALS;
}

}  // namespace

void ModelSetLayerInternal(ModelInstance* m, uint32_t layer) {
  if (m->mainModel) GrModelSetLayer(m->mainModel, layer);
  if (m->secondaryModel) GrModelSetLayer(m->secondaryModel, layer);
}

HModel ModelCreateForComposite(const wchar* name, const float* position, uint32_t flags,
                               const HGrTexture* slotTextures) {
  EDASSERT(name);
  ModelAnimationDef* a = nullptr;
  ModelLoad(name, nullptr, &a, nullptr);
  ModelAnimationDef* clone = ModelAnimationDefClone(a);
  ModelGeometryDef* g = ModelGeometryDefCreate(u"");
  return ModelCreateFromDefs(g, clone, position, flags | MODEL_STATE_NO_IMPOSTOR, slotTextures);
}

void ModelRebuildFromFiles(HModel model, uint32_t count, const wchar* const* names, uint32_t* output) {
  EDASSERT(count && names && model);
  ModelInstance* m = ModelFromHandle(model);
  EDASSERT(m);
  std::vector<uint32_t> scratch;
  if (!output) {
    scratch.assign(count, 0);
    output = scratch.data();
  }
  ModelRebuild(m, count, names, output);
}

void ModelRebuildFromFileIds(HModel model, uint32_t count, const uint32_t* ids, uint32_t* output) {
  EDASSERT(count && ids);
  wchar stackNames[kPartsOnStack][FILE_NAME_CHARS];
  const wchar* stackPointers[kPartsOnStack];
  std::vector<std::array<wchar, FILE_NAME_CHARS>> heapNames;
  std::vector<const wchar*> heapPointers;
  const wchar** pointers = stackPointers;
  if (count > kPartsOnStack) {
    heapNames.resize(count);
    heapPointers.resize(count);
    pointers = heapPointers.data();
  }
  for (uint32_t i = 0; i < count; ++i) {
    wchar* name = count > kPartsOnStack ? heapNames[i].data() : stackNames[i];
    FileIdToName(ids[i], name);
    pointers[i] = name;
  }
  ModelRebuildFromFiles(model, count, pointers, output);
}
