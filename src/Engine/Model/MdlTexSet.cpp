// Material sets: the renderer materials of one geometry definition for one
// key, cached on the definition and shared by every instance that asks for
// the same key, slot textures and build flags. A set nobody holds waits on
// the released list for ten seconds of model time, so that models that come
// and go (detail levels, impostors, map streaming) do not rebuild it.
#include <cstring>
#include <new>

#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Model/MdlInternal.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

uint32_t MdlTexShaderMode = 0;
// A nesting depth, not a switch: while it is not 0, build flags leave out the texture wait and
// ModelMaterialsReady reports ready.
int32_t ModelSkipMaterialWaitCount = 0;

namespace {

constexpr int32_t kReleasedLifetime = 1000000;  // 10 s of model time
constexpr uint32_t kMdlTexSetMaxStages = 16;
constexpr uint32_t kEffectColour = 0x1;   // effect record flag: colours the parts
constexpr uint32_t kMdlTexSetConstantOfModel = 4;  // effect entry constant kind: a material constant of the model

// Units of 0.00001 s; kept 32-bit, a sum that turns negative restarts it.
int32_t s_setClock = 0;

List<ModelMaterialSet>& Released() {
  // Made on first use and not deleted, so no static destructor can take the list away while sets
  // are still linked to it.
  static auto* list = new List<ModelMaterialSet>(LIST_LINK_OFFSET(ModelMaterialSet, releasedLink));
  return *list;
}

ModelMaterialSet* FirstSet(const ModelGeometryDef* def) {
  return static_cast<ModelMaterialSet*>(ListRawFirst(&def->materialSets));
}
ModelMaterialSet* NextSet(const ModelGeometryDef* def, const ModelMaterialSet* set) {
  return static_cast<ModelMaterialSet*>(ListRawNext(&def->materialSets, set));
}

// Freeing materials frees the other three arrays too, as they share its block. The set must leave
// both lists before its memory goes, and the explicit destructor call pairs with the placement new
// in Create.
void Destroy(ModelMaterialSet* set) {
  EDASSERT(set->refCount == 0);
  for (uint32_t k = 0; k < set->count; ++k) HandleCloseSafe(set->materials[k]);
  MemFree(set->materials);
  ModelEffectDataRelease(set->effectData);
  for (HGrTexture& t : set->slotTextures) HandleReleaseIfSet(&t);
  if (ListLinkIsLinked(&set->definitionLink)) ListLinkUnlink(&set->definitionLink);
  if (ListLinkIsLinked(&set->releasedLink)) ListLinkUnlink(&set->releasedLink);
  set->~ModelMaterialSet();
  MemFree(set);
}

uint32_t MdlTexSetRead32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
// The item a self-relative offset field points at.
const uint8_t* MdlTexSetFollow(const uint8_t* field) { return field + int32_t(MdlTexSetRead32(field)); }

// The caller has already counted its reference on set. That matters when set is also *current: a
// count of 1 has become 2, and the release brings it back to 1 instead of parking a set in use.
// Old flags are cleared before new ones are added, so bits both sets share stay on.
void TakeCurrent(ModelMaterialSet* set, ModelGeometryDef* def, ModelMaterialSet** current, uint32_t* state) {
  if (*current) {
    *state &= ~(*current)->instanceFlags;
    ModelMaterialSetRelease(def, *current);
  }
  *current = set;
  *state |= set->instanceFlags;
}

// Slot textures match when they are the same textures: a closed handle's
// record may come back as another texture's handle, so the values alone
// could give a parked set to a texture it was not built with.
bool SameTexture(HGrTexture a, HGrTexture b) { return (a ? a->object : nullptr) == (b ? b->object : nullptr); }

// Whether a set was built with the effect table in force now (the display
// modes' sets take none): a set built before the tables were reloaded serves
// the instances that hold it, and no new one.
bool CurrentTable(const ModelMaterialSet* s, const ModelGeometryDef* def) {
  if (s->key == MODEL_KEY_MIP_DISPLAY || s->key == MODEL_KEY_PART_COUNT) return true;
  return s->effectData == ModelEffectTableOf(def)->data;
}

// A match needs the same key, build flags and texture in each slot; k reaches MODEL_SLOT_TEXTURES
// when no slot differed. Released sets are still on this list, so the caller must be ready for a
// count of 0.
ModelMaterialSet* MdlTexSetFind(const ModelGeometryDef* def, int32_t key, const HGrTexture* slots, uint32_t buildFlags) {
  for (ModelMaterialSet* s = FirstSet(def); s; s = NextSet(def, s)) {
    if (s->key != key || s->buildFlags != buildFlags || !CurrentTable(s, def)) continue;
    uint32_t k = 0;
    while (k < MODEL_SLOT_TEXTURES && SameTexture(s->slotTextures[k], slots[k])) ++k;
    if (k == MODEL_SLOT_TEXTURES) return s;
  }
  return nullptr;
}

// The new set has one reference and is on neither list; its materials are null until Fill runs. It
// duplicates the slot textures so that they can still be compared after the instance has let go of
// its own handles.
ModelMaterialSet* Create(const ModelGeometryDef* def, int32_t key, const HGrTexture* slots, uint32_t buildFlags) {
  auto* set = new (MEMALLOC(sizeof(ModelMaterialSet), MEM_FLAG_ZERO)) ModelMaterialSet();
  set->key = key;
  for (uint32_t k = 0; k < MODEL_SLOT_TEXTURES; ++k)
    set->slotTextures[k] = slots[k] ? HandleDuplicate(slots[k]) : nullptr;
  set->buildFlags = buildFlags;
  set->refCount = 1;
  set->count = def->stageMaterialCount + def->binaryMaterialCount;
  if (set->count) {
    // One block holds four arrays, the pointers first so that the 32-bit ones need no padding.
    // With 8-byte handles and pointers, three materials take 72 bytes: materials at 0, entries at
    // 24, begins at 48, ends at 60.
    constexpr size_t each = sizeof(HGrMaterial) + 2 * sizeof(uint32_t) + sizeof(const uint8_t*);
    auto* block = static_cast<uint8_t*>(MEMALLOC(each * set->count, MEM_FLAG_ZERO));
    set->materials = reinterpret_cast<HGrMaterial*>(block);
    set->effectEntries = reinterpret_cast<const uint8_t**>(block + sizeof(HGrMaterial) * set->count);
    set->constantBegin = reinterpret_cast<uint32_t*>(block + (sizeof(HGrMaterial) + sizeof(void*)) * set->count);
    set->constantEnd = set->constantBegin + set->count;
  }
  return set;
}

// What of the definition's material constants the set animates for binary
// material `b` (index `k` in the set).
enum class Constants { None, Own, EntryOnly, EntryOrOwn };

// Material k's constants are the run of set->constants between its begin and end. An effect entry
// displaces the material's own range even if it adds nothing; without an entry, EntryOrOwn takes
// the own range and EntryOnly leaves the run empty.
void AppendConstants(ModelMaterialSet* set, const ModelGeometryDef* def, const ModelBinaryMaterial& b, uint32_t k,
                     Constants which) {
  set->constantBegin[k] = set->constants.Count();
  auto add = [&](uint64_t index) {
    // Indices arrive as 64-bit sums so that a large one cannot wrap back into range: 0xFFFFFFFF
    // plus a firstConstant of 2 is 0x100000001 and is dropped, where 32 bits would give 1.
    if (index < def->constantCount) set->constants.Add(uint32_t(index));
  };
  const uint8_t* entry = set->effectEntries[k];
  if (entry && (which == Constants::EntryOnly || which == Constants::EntryOrOwn)) {
    const uint32_t n = MdlTexSetRead32(entry + 16);
    const uint8_t* kinds = MdlTexSetFollow(entry + 24);
    const uint8_t* values = MdlTexSetFollow(entry + 28);
    for (uint32_t c = 0; c < n; ++c) {
      if (MdlTexSetRead32(kinds + 4 * size_t(c)) == kMdlTexSetConstantOfModel)
        add(uint64_t(MdlTexSetRead32(values + 4 * size_t(c))) + b.firstConstant);
    }
  } else if (which == Constants::Own || (which == Constants::EntryOrOwn && !entry)) {
    for (uint64_t c = b.firstConstant; c < b.endConstant; ++c) add(c);
  }
  set->constantEnd[k] = set->constants.Count();
}

// Stage materials come first, then binary ones, and geosets index the set in that order. Materials
// store counts but no offsets, so the firsts are running sums that must advance with each
// material: stage counts 2, 1, 3 give 0, 2, 3.
void Fill(ModelMaterialSet* set, ModelGeometryDef* def, const HGrTexture* slots, uint32_t texTransformCount) {
  const int32_t key = set->key;
  const MdlTexBuilders& b = g_mdlTexBuilders;
  const ModelEffectTable* table = ModelEffectTableOf(def);
  if (key == MODEL_KEY_PART_COUNT) {
    for (uint32_t k = 0; k < set->count; ++k) set->materials[k] = HandleDuplicate(MdlTexDefaultMaterial(MDL_MAT_FLAT));
    return;
  }
  // The mip builders just look their textures up, so these have to be loaded before the loops.
  if (key == MODEL_KEY_MIP_DISPLAY)
    b.loadMipTextures(def);
  else if (table->header) {
    set->effectTable = table->header;
    // Effect entries point into this data, so the set holds a reference that keeps it alive when
    // the tables are reloaded.
    set->effectData = ModelEffectDataAddRef(table->data);
  }

  uint32_t first = 0;
  for (uint32_t k = 0; k < def->stageMaterialCount; ++k) {
    const ModelStageMaterial* m = &def->stageMaterials[k];
    EDASSERT(m->stageCount < kMdlTexSetMaxStages && first + m->stageCount <= def->stageCount);
    HGrMaterial& out = set->materials[k];
    switch (key) {
      case MODEL_KEY_MIP_DISPLAY:
        out = b.mipStage(def, m, first);
        break;
      case MODEL_KEY_TRANSLUCENT:
        out = b.translucentStage(def, m, first, slots, texTransformCount, set->buildFlags, &set->instanceFlags);
        break;
      case MODEL_KEY_OVERLAY:
        out = b.overlayStage(def, m, first, slots, set->buildFlags);
        break;
      default:
        out = b.stage(def, m, first, key, slots, texTransformCount, set->buildFlags, &set->instanceFlags);
        break;
    }
    EDASSERT(out);
    first += m->stageCount;
  }

  const uint8_t* record = key == MODEL_KEY_MIP_DISPLAY ? nullptr : ModelEffectFindRecord(table, key);
  uint32_t firstRef = 0, firstValue = 0;
  for (uint32_t j = 0; j < def->binaryMaterialCount; ++j) {
    const ModelBinaryMaterial& m = def->binaryMaterials[j];
    EDASSERT(uint64_t(firstRef) + m.textureRefCount <= def->textureRefCount &&
             uint64_t(firstValue) + m.valueCount <= def->valueCount);
    const uint32_t k = def->stageMaterialCount + j;
    // Decides what AppendConstants may use: a translucent set takes constants from an effect entry
    // or none at all, while an ordinary key without an entry takes the material's own.
    Constants which;
    if (key == MODEL_KEY_MIP_DISPLAY) {
      set->materials[k] = b.mipBinary(def, &m, firstRef, firstValue);
      which = Constants::Own;
    } else {
      set->materials[k] =
          b.binary(def, &m, firstRef, slots, firstValue, set->buildFlags, key, table, &set->effectEntries[k]);
      // Stage builders report such flags through instanceFlags themselves; for binary materials
      // the effect's record is read here.
      if (record && (MdlTexSetRead32(record) & kEffectColour)) set->instanceFlags |= MODEL_STATE_EFFECT_COLOUR;
      which = key == MODEL_KEY_OVERLAY       ? Constants::None
              : key == MODEL_KEY_TRANSLUCENT ? Constants::EntryOnly
                                             : Constants::EntryOrOwn;
    }
    EDASSERT(set->materials[k]);
    AppendConstants(set, def, m, k, which);
    firstRef += m.textureRefCount;
    firstValue += m.valueCount;
  }
  if (key == MODEL_KEY_TRANSLUCENT) set->instanceFlags |= MODEL_STATE_RESELECT_MATERIALS;
}

}  // namespace

// ---- Sets -----------------------------------------------------------------------------------

uint32_t ModelMaterialBuildFlags(uint32_t state) {
  static constexpr struct {
    uint32_t state, flag;
  } kFromState[] = {
      {MODEL_STATE_IMPOSTOR_KIND, MODEL_BUILD_FLAG_1000},
      {MODEL_STATE_TEXTURE_FLAG, MODEL_BUILD_FLAG_100},
      {MODEL_STATE_MATERIAL_FLAG, MODEL_BUILD_FLAG_800},
  };
  uint32_t flags = 0;
  // Build flags are part of a set's identity, so an instance that asks while waits are skipped
  // does not share a set built with the wait.
  if (!(state & MODEL_STATE_NO_TEXTURE_WAIT) && ModelSkipMaterialWaitCount == 0) flags |= MODEL_BUILD_WAIT_FOR_TEXTURES;
  for (const auto& f : kFromState)
    if (state & f.state) flags |= f.flag;
  return flags;
}

void ModelGetMaterialSet(ModelGeometryDef* def, int32_t key, const HGrTexture* slots, uint32_t texTransformCount,
                         ModelMaterialSet** current, uint32_t* state) {
  EDASSERT(def && slots && current && state);
  if (!MdlTexDefaultsExist()) MdlTexInitDefaults();
  const uint32_t buildFlags = ModelMaterialBuildFlags(*state);
  if (ModelMaterialSet* hit = MdlTexSetFind(def, key, slots, buildFlags)) {
    // A parked set has to leave the released list before it is used again, or a later flush would
    // destroy it while an instance holds it.
    if (hit->refCount == 0) Released().Unlink(hit);
    ++hit->refCount;
    TakeCurrent(hit, def, current, state);
    return;
  }
  ModelMaterialSet* set = Create(def, key, slots, buildFlags);
  Fill(set, def, slots, texTransformCount);
  // Linked after Fill, so a search cannot meet a set that is half built.
  ListRawInsert(&def->materialSets, set, LIST_INSERT_BEFORE, nullptr);
  TakeCurrent(set, def, current, state);
}

void ModelMaterialSetRelease(ModelGeometryDef* def, ModelMaterialSet* set) {
  EDASSERT(def && set && set->refCount > 0);
  --set->refCount;
  EDASSERT(ListLinkIsLinked(&set->definitionLink));
  // Most recently used last, so a search meets the sets in use late.
  ListLinkUnlink(&set->definitionLink);
  ListRawInsert(&def->materialSets, set, LIST_INSERT_BEFORE, nullptr);
  if (set->refCount == 0) {
    // At count 0 the set stays on the definition's list, where a search can still revive it.
    // Stamping it with the clock and adding it at the tail keeps the released list in order of
    // release, which the timed flush relies on.
    set->releaseTime = uint32_t(s_setClock);
    Released().AddTail(set);
  }
}

// Instances must have given up their sets first, since Destroy asserts a count of 0. The loop ends
// because Destroy unlinks the head.
void ModelMaterialSetsDestroy(ModelGeometryDef* def) {
  EDASSERT(def);
  while (ModelMaterialSet* set = FirstSet(def)) Destroy(set);
}

uint32_t MdlTexFlushReleasedSets(int32_t step) {
  // Added as unsigned because signed overflow is undefined: 2147000000 plus 1000000 turns
  // negative. The parked sets then go with the old clock, as their stamps would lie ahead of the
  // new one and keep them from expiring.
  const int32_t sum = int32_t(uint32_t(s_setClock) + uint32_t(step));
  if (sum < 0) {
    s_setClock = 0;
    return MdlTexFlushAllSets();
  }
  s_setClock = sum;
  uint32_t destroyed = 0;
  // The oldest set is at the head, so the first one too young ends the walk. At clock 1500000, a
  // set released at 400000 has waited 1100000 and goes; one released at 600000 has waited 900000
  // and stays.
  while (ModelMaterialSet* head = Released().First()) {
    if (int32_t(uint32_t(s_setClock) - head->releaseTime) < kReleasedLifetime) break;
    Destroy(head);
    ++destroyed;
  }
  return destroyed;
}

uint32_t MdlTexFlushAllSets() {
  uint32_t destroyed = 0;
  while (ModelMaterialSet* head = Released().First()) {
    Destroy(head);
    ++destroyed;
  }
  return destroyed;
}

int32_t MdlTexSetClock() { return s_setClock; }

void MdlTexSetShaderMode(uint32_t mode) {
  // A search does not compare shader modes, so parked sets of the old mode have to go or they
  // would be handed out under the new one.
  if (mode == MdlTexShaderMode) return;
  // Sets in use keep the materials of the old mode until they are rebuilt.
  MdlTexFlushAllSets();
  MdlTexShaderMode = mode;
}

uint32_t MdlTexGetShaderMode() { return MdlTexShaderMode; }

// Non-zero enters a level and 0 leaves one; calls must balance for the waits to come back.
void ModelPushSkipMaterialWait(int flag) {
  if (flag)
    ++ModelSkipMaterialWaitCount;
  else
    --ModelSkipMaterialWaitCount;
}

int32_t ModelSkipMaterialWaitDepth() { return ModelSkipMaterialWaitCount; }

// Asks about the materials that the geosets use in the opaque set; without a set there is nothing
// to wait for. The loop goes on after a material that is not ready, so GrMaterialIsReady is called
// for each geoset.
int ModelMaterialsReady(const ModelInstance* m) {
  EDASSERT(m);
  if (ModelSkipMaterialWaitCount != 0) return 1;
  const ModelMaterialSet* set = m->opaqueSet;
  if (!set) return 1;
  const ModelGeometryDef& g = *m->geometry;
  int ready = 1;
  for (uint32_t k = 0; k < g.geosetCount; ++k) {
    const uint32_t index = MdlGet(g.geosetRecords[k], MdlGeosetHead::material);
    EDASSERT(index < set->count && set->materials[index]);
    ready &= GrMaterialIsReady(set->materials[index]) ? 1 : 0;
  }
  return ready;
}

// The tables can be cleared before the flush because sets hold their own reference to the effect
// data. Sets still held by instances are not on the released list and remain.
void ModelMaterialShutdown() {
  MdlTexReleaseDefaults();
  ModelEffectTableClear(&ModelEffectArchiveTable);
  ModelEffectTableClear(&ModelEffectLooseTable);
  MdlTexFlushAllSets();
}

// ---- Display modes and slot textures --------------------------------------------------------

namespace {

uint32_t MdlTexSetEffectKey(const ModelInstance* m) {
  uint32_t key;
  // The ids are read together as one 32-bit key; all zero gives key 0, which the builders take as
  // no effect.
  std::memcpy(&key, m->effectIds, 4);
  return key;
}

// The colour of the part-count display for a model of `n` renderer parts.
uint32_t PartCountColour(uint64_t n) {
  // Runs from white through green and yellow to red in steps of 51, a fifth of 255: 0 parts are
  // white, 5 green, 10 yellow, 14 red with green at 51, and 15 or more pure red. The ranges keep
  // each channel within 0 to 255.
  uint32_t r, g, b;
  if (n <= 5) {
    r = b = uint32_t(255 - 51 * n);
    g = 255;
  } else if (n <= 10) {
    r = uint32_t(51 * (n - 5));
    g = 255;
    b = 0;
  } else if (n <= 14) {
    r = 255;
    g = uint32_t(255 - 51 * (n - 10));
    b = 0;
  } else {
    r = 255;
    g = b = 0;
  }
  return 0xFF000000u | r << 16 | g << 8 | b;
}

void ColourByPartCount(ModelInstance* m) {
  const ModelGeometryDef& g = *m->geometry;
  // Emitters, lightning and streaks raise the count but get no colour here. Cloth parts follow the
  // geosets and clouds: with 4 geosets and 2 clouds, cloth starts at part 6.
  const uint64_t n = uint64_t(g.geosetCount) + g.emitterCount + g.clothCount + g.lightningCount + g.streakCount;
  const uint32_t colour = PartCountColour(n);
  for (uint32_t k = 0; k < g.geosetCount; ++k) GrModelSetPartColor(m->mainModel, k, colour);
  const uint32_t clothFirst = g.geosetCount + m->cloudCount;
  for (uint32_t k = 0; k < g.clothCount; ++k) GrModelSetPartColor(m->mainModel, clothFirst + k, colour);
}

bool MdlTexSetReal(const ModelInstance* m) { return (m->state & MODEL_STATE_REAL_GEOMETRY) != 0; }

}  // namespace

// A mode above 2 returns 0 and changes nothing; without real geometry the mode is just recorded.
// displayMode is written after the sets are switched, because its old value tells whether the
// part-count display is being left.
int ModelApplyDisplayMode(ModelInstance* m, uint32_t mode) {
  EDASSERT(m);
  static constexpr int32_t kModeKeys[] = {0, MODEL_KEY_MIP_DISPLAY, MODEL_KEY_PART_COUNT};
  if (mode >= sizeof kModeKeys / sizeof kModeKeys[0]) return 0;
  if (MdlTexSetReal(m)) {
    // Mode 0 takes its key from the instance's effect ids, so leaving a display mode brings an
    // active effect back.
    const int32_t key = mode == 0 ? int32_t(MdlTexSetEffectKey(m)) : kModeKeys[mode];
    ModelGetMaterialSet(m->geometry, key, m->slotTextures, m->animation->texTransformCount, &m->opaqueSet, &m->state);
    if (mode == 2) {
      ColourByPartCount(m);
      m->state |= MODEL_STATE_EFFECT_COLOUR;
    } else if (m->displayMode == 2) {
      // The part-count colours stay until the drawing update sends the parts' own again.
      if (!(m->opaqueSet->instanceFlags & MODEL_STATE_EFFECT_COLOUR)) m->state &= ~MODEL_STATE_EFFECT_COLOUR;
      m->state |= MODEL_STATE_RESELECT_MATERIALS;
    }
  }
  m->displayMode = mode;
  if (MdlTexSetReal(m)) ModelSelectPartMaterials(m);
  return 1;
}

void ModelInstanceSetDisplayMode(ModelInstance* m, uint32_t mode) {
  ModelApplyDisplayMode(m, mode);
  // Tests the stored mode, not the argument, since a refused mode leaves the earlier one in force.
  if (m->displayMode == 2 && MdlTexSetReal(m)) m->state |= MODEL_STATE_EFFECT_COLOUR;
}

// Sets are chosen by slot textures, so both are given up before the slot changes.
// ModelLoadMaterialTextures must run before new ones are asked for: it fills empty slots, and the
// search compares them.
void ModelInstanceSetSlotTexture(ModelInstance* m, uint32_t slot, HGrTexture texture) {
  EDASSERT(m && slot < MODEL_SLOT_TEXTURES);
  ModelGeometryDef* g = m->geometry;
  if (m->opaqueSet) {
    m->state &= ~m->opaqueSet->instanceFlags;
    ModelMaterialSetRelease(g, m->opaqueSet);
    m->opaqueSet = nullptr;
  }
  if (m->translucentSet) {
    ModelMaterialSetRelease(g, m->translucentSet);
    m->translucentSet = nullptr;
  }
  HandleReleaseIfSet(&m->slotTextures[slot]);
  if (texture) m->slotTextures[slot] = HandleDuplicate(texture);
  if (!MdlTexSetReal(m)) return;
  ModelLoadMaterialTextures(g, m->state & MODEL_STATE_TEXTURE_FLAG, m->slotTextures, m->state);
  const uint32_t transforms = m->animation->texTransformCount;
  ModelGetMaterialSet(g, int32_t(MdlTexSetEffectKey(m)), m->slotTextures, transforms, &m->opaqueSet, &m->state);
  // Takes the translucent set's instance flags, so that its reselect bit stays out of m->state;
  // the release above therefore clears no state bits for that set.
  uint32_t scratch = 0;
  ModelGetMaterialSet(g, MODEL_KEY_TRANSLUCENT, m->slotTextures, transforms, &m->translucentSet, &scratch);
  ModelSelectPartMaterials(m);
}
