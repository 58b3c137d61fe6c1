// Model instances: construction from the two shared definitions of a model
// file, the build of their renderer objects and ambient sounds, the
// placeholder of a model that has nothing to draw, destruction, and the
// delayed release of definitions that no instance holds any more.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/RtlHelpersApi.h"
#include "Base/rtl/TimeApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Os/OsPathApi.h"

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The tags sit in the top four bits of the renderer tag, above the file id: ModelBuild uses this
// one when the geometry has a name of its own and kTagComposite when that name is empty.
constexpr uint32_t kTagArchive = 0xF0000000;
constexpr uint32_t kTagComposite = 0xE0000000;
constexpr uint32_t kAmbientSoundFlags = 0x811;
constexpr uint32_t kImpostorViews = 8;

// Raised in ModelCreateFromDefs and lowered in the destructor. When it falls to zero, the
// destructor empties the release list at once unless s_keepCaches is non-zero.
uint32_t s_liveInstances = 0;
int s_keepCaches = 0;

// Definitions with no reference left, in the order of their release.
List<ModelDefBase>& ReleaseList() {
  // Allocated on first use and never deleted, so the list exists whenever a static initialiser or
  // a late release asks for it. The offset tells the list where the link lies inside a definition.
  static auto* list = new List<ModelDefBase>(uint32_t(offsetof(ModelDefBase, releaseLink)));
  return *list;
}

// A definition leaves the release list in its destructor.
void DestroyDef(ModelDefBase* def) { delete def; }

// Static registration of the start-up driver's entry.
const bool s_driverEntry = [] {
  ExeDriverGetServices()->modelSetKeepCaches = [](int keep) { ModelSetKeepCaches(keep); };
  return true;
}();

// ---- The two halves ---------------------------------------------------------------------

// Whether the geometry half asks only for what the animation half has: the
// pose pass and the part animation index the animation's link points,
// lights and texture transforms by the geometry's records.
bool HalvesMatch(const ModelGeometryDef& g, const ModelAnimationDef& a) {
  // A pair is a kind word followed by an index word. Only pairs of the link point kind are checked
  // here; the others pass untested.
  for (uint32_t v = 0; v < g.visibilityObjectCount; ++v) {
    const ModelVisibilityObject& list = g.visibilityObjects[v];
    for (uint32_t i = 0; i < list.count; ++i) {
      const uint8_t* pair = list.pairs + size_t(i) * MDL_VISIBILITY_PAIR_SIZE;
      if (ByteGetU32(pair) == MDL_VISIBILITY_LINK_POINT && ByteGetU32(pair + 4) >= a.linkPointCount) return false;
    }
  }
  // Bits 8 to 12 of a bone's flags hold the number of link points it accounts for, and one further
  // bit marks a light. Flags of 0x4000300, for example, add 3 to reached and 1 to lights.
  uint64_t reached = 0, lights = 0;
  for (uint32_t b = 0; b < a.boneCount; ++b) {
    reached += (a.bones[b].flags >> 8) & 0x1F;
    if (a.bones[b].flags & 0x4000000) ++lights;
  }
  if (lights > g.lightCount) return false;
  // Shapes are consumed in order of their link point, segments one or more per link point.
  for (uint32_t s = 0; s < g.shapeCount; ++s) {
    if (MdlGet(g.shapeBlock + size_t(s) * MdlCloudShape::SIZE, MdlCloudShape::sortKey) >= reached) return false;
  }
  if (g.segmentCount && !reached) return false;
  // Generated coordinates that keep their own transform name one of the animation's.
  const uint32_t* flags = g.stageCount ? ModelStageArray(g, MODEL_STAGE_FLAGS) : nullptr;
  const uint32_t* coords = g.stageCount ? ModelStageArray(g, MODEL_STAGE_COORD) : nullptr;
  const uint32_t* keys = g.stageCount ? ModelStageArray(g, MODEL_STAGE_TRANSFORM_KEY) : nullptr;
  for (uint32_t s = 0; s < g.stageCount; ++s) {
    // A search that finds nothing gives an index at or above the transform count. Refusing the
    // pair here is what lets PrepareGeometry assert that the index it finds is in range.
    if (int32_t(coords[s]) < 0 && (flags[s] & MODEL_STAGE_FLAG_0040) &&
        ModelFindTexTransform(&a, keys[s]) >= a.texTransformCount)
      return false;
  }
  return true;
}

// Whether every transform group has one to four bones, as the renderer's
// models need, and every cloth record one to four coordinate sets, no more
// locked vertices than vertices and groups that use its bone list exactly.
// Files allow more.
bool GroupsFit(const uint8_t* counts, uint32_t groups, uint64_t* sum) {
  *sum = 0;
  // The sum is 64 bits wide, so large group counts cannot wrap it. Counts of 2, 1 and 4 pass with
  // a sum of 7, while a 0 or a 5 fails and leaves only a partial sum. No groups at all pass with a
  // sum of 0.
  for (uint32_t k = 0; k < groups; ++k) {
    const uint32_t n = ByteGetU32(counts + 4 * size_t(k));
    if (n < 1 || n > 4) return false;
    *sum += n;
  }
  return true;
}

bool RendererTakes(const ModelGeometryDef& g) {
  uint64_t sum = 0;
  for (uint32_t k = 0; k < g.geosetCount; ++k) {
    const uint8_t* rec = g.geosetRecords[k];
    const uint32_t groups = MdlGet(rec, MdlGeosetHead::groupCount), bones = MdlGet(rec, MdlGeosetHead::boneIndexCount);
    // A geoset without groups passes only if its bone index count is zero too, because the sums
    // are compared even then.
    if (!GroupsFit(MdlGeosetSplit(rec).groupValues, groups, &sum) || sum != bones) return false;
  }
  for (uint32_t k = 0; k < g.clothCount; ++k) {
    const uint8_t* rec = g.cloth[k];
    const uint32_t sets = MdlGet(rec, MdlClothHead::texturePairs), groups = MdlGet(rec, MdlClothHead::groupCount);
    if (sets < 1 || sets > 4 || MdlGet(rec, MdlClothHead::lockedCount) > MdlGet(rec, MdlClothHead::vertexCount))
      return false;
    // Unlike a geoset, a cloth record without groups passes whatever its bone list length says.
    if (!GroupsFit(rec + MdlClothHead::SIZE, groups, &sum) || (groups && sum != MdlGet(rec, MdlClothHead::boneListLength)))
      return false;
  }
  return true;
}

// ---- The first build of a geometry definition -------------------------------------------

void PrepareGeometry(ModelGeometryDef* g, const ModelAnimationDef* a) {
  // Transform slots are numbered with the animation's T first, then the identity if the geometry
  // asks for it, then the environment. With T = 3 the identity is 3 and the environment 4, or 3 if
  // there is no identity. SetTransforms must number them the same way.
  const uint32_t T = a->texTransformCount;
  const uint32_t environment = T + ((g->flags & MODEL_GEO_IDENTITY_TRANSFORM) ? 1 : 0);
  // Allocated even when there are no stage materials, because ModelBuild takes a non-null table as
  // the sign that this preparation is done. The tracks and indices resolved below are stored in
  // the shared geometry definition, so later instances reuse them without another search.
  g->stageArrayTable = static_cast<void**>(MEMALLOC(sizeof(void*) * MODEL_STAGE_ARRAYS, MEM_FLAG_ZERO));
  if (g->stageMaterials) {
    for (uint32_t k = 0; k < MODEL_STAGE_ARRAYS; ++k) g->stageArrayTable[k] = ModelStageArray(*g, k);
  }
  EDASSERT(!g->fileTextures);
  if (g->textureNames.count) {
    g->fileTextures =
        static_cast<HGrTexture*>(MEMALLOC(sizeof(HGrTexture) * g->textureNames.count, MEM_FLAG_ZERO));
  }
  for (uint32_t m = 0; m < g->stageMaterialCount; ++m) {
    ModelStageMaterial& sm = g->stageMaterials[m];
    // A key of zero means that the material has no track, and its track field is then left as it
    // is.
    if (sm.trackKey) sm.track = ModelFindTrack(sm.trackKey, a->colourTracks);
  }
  for (uint32_t b = 0; b < g->binaryMaterialCount; ++b) {
    ModelBinaryMaterial& bm = g->binaryMaterials[b];
    if (bm.trackKey) bm.track = ModelFindTrack(bm.trackKey, a->colourTracks);
  }
  if (g->stageCount) {
    uint32_t* flags = ModelStageArray(*g, MODEL_STAGE_FLAGS);
    const uint32_t* coords = ModelStageArray(*g, MODEL_STAGE_COORD);
    const uint32_t* keys = ModelStageArray(*g, MODEL_STAGE_TRANSFORM_KEY);
    uint32_t* transforms = ModelStageArray(*g, MODEL_STAGE_TRANSFORM);
    for (uint32_t s = 0; s < g->stageCount; ++s) {
      if (keys[s]) transforms[s] = ModelFindTexTransform(a, keys[s]);
      if (int32_t(coords[s]) >= 0) continue;
      if (flags[s] & MODEL_STAGE_FLAG_0040) {
        EDASSERT(transforms[s] < T);
        // The mark is written into the shared animation definition; the const on the parameter
        // does not extend to the array it points to.
        a->texTransforms[transforms[s]].flags |= 0x20000000;
      } else {
        EDASSERT(!keys[s]);
        // The stage has no transform of its own, so it is given the environment slot and flagged
        // as if it had one. A second run over the same definition would therefore take the branch
        // above and fail its assertion, since the environment slot is never below T.
        flags[s] |= MODEL_STAGE_FLAG_0040;
        transforms[s] = environment;
      }
    }
  }
  ModelMaterialConstant* constants = g->binaryMaterials ? ModelMaterialConstants(*g) : nullptr;
  for (uint32_t c = 0; c < g->constantCount; ++c) {
    ModelMaterialConstant& k = constants[c];
    // The order of this array must follow the kind field, whose masked value is halved to give the
    // index: a masked value of 4 selects entry 2, the colour tracks.
    const ModelTrackList* lists[4] = {&a->fourFloatTracks, &a->floatTracks, &a->colourTracks, &a->byteTracks};
    k.track = ModelFindTrack(k.trackKey, *lists[(k.kindFlags & MDL_CONSTANT_TRACK_KIND_MASK) >> 1]);
  }
  ModelMaterialValue* values = g->binaryMaterials ? ModelMaterialValues(*g) : nullptr;
  for (uint32_t v = 0; v < g->valueCount; ++v) {
    ModelMaterialValue& value = values[v];
    // Three cases in order of precedence: a key names one of the animation's transforms, the low
    // bit of the first field selects the environment slot, and anything else takes the identity
    // slot at T. The assertions matter because SetTransforms fills the last two slots only when
    // the geometry's flags ask for them.
    if (value.transformKey) {
      value.transform = ModelFindTexTransform(a, value.transformKey);
    } else if (value.first & 0x1) {
      EDASSERT(g->flags & MODEL_GEO_ENVIRONMENT_TRANSFORM);
      value.transform = environment;
    } else {
      EDASSERT(g->flags & MODEL_GEO_IDENTITY_TRANSFORM);
      value.transform = T;
    }
  }
}

// ---- Build steps -------------------------------------------------------------------------

void BuildPlaceholder(ModelInstance* m) {
  // With this bit clear ModelIsLoaded answers false, which is how a caller can tell a placeholder
  // from a real model.
  m->state &= ~MODEL_STATE_REAL_GEOMETRY;
  HGrMaterial material = GrBuildSolidMaterialDefault(0xFFFFFFFF);
  m->mainModel = GrBuildPolygonModel(Vec3{0, 0, 0}, -72.0f, 0.0f, 36.0f, 4, material);
  HandleCloseSafe(material);
}

// Part numbers run through geosets, emitters, cloth, lightning and streaks in turn, and each step
// subtracts the count of the kind it passes. With 3 geosets and 2 emitters, part 4 becomes 1, the
// second emitter. The order must match the one in which ModelBuild collects its geometry, with one
// cloud per emitter. A part beyond the last streak is not caught, so the caller must keep it in
// range.
uint32_t PartMaterial(const ModelGeometryDef& g, uint32_t part) {
  uint32_t p = part;
  if (p < g.geosetCount) return MdlGet(g.geosetRecords[p], MdlGeosetHead::material);
  p -= g.geosetCount;
  if (p < g.emitterCount) return MdlGet(g.emitters + size_t(p) * MdlCloudEmitter::SIZE, MdlCloudEmitter::material);
  p -= g.emitterCount;
  if (p < g.clothCount) return MdlGet(g.cloth[p], MdlClothHead::material);
  p -= g.clothCount;
  if (p < g.lightningCount) return MdlGet(g.lightning + size_t(p) * MdlLightning::SIZE, MdlLightning::material);
  p -= g.lightningCount;
  return MdlGet(g.streaks + size_t(p) * MdlStreak::SIZE, MdlStreak::material);
}

// Fills the slots that follow the animation's own transforms. It needs mainModel to exist, so
// ModelBuild calls it after creating the model.
void SetTransforms(ModelInstance* m) {
  const ModelGeometryDef& g = *m->geometry;
  uint32_t next = m->animation->texTransformCount;
  if (g.flags & MODEL_GEO_IDENTITY_TRANSFORM) {
    GrTransIdentity(3);
    GrModelSetTexTransform(m->mainModel, next++);
  }
  if (g.flags & MODEL_GEO_ENVIRONMENT_TRANSFORM) {
    GrTransIdentity(3);
    GrTransTranslate(3, Vec3{0.5f, 0.5f, 0});
    GrTransScale(3, Vec3{0.5f, -0.5f, 1});
    // The slot is T + 1 if the identity was set above and T if not, the same number
    // PrepareGeometry stored in the stages and values.
    GrModelSetTexTransform(m->mainModel, next);
  }
  // Bone transform boneCount, one past the model's own bones, is set to the identity, and so is
  // transform 0. Stack 2 is pushed first so that the caller's matrix is back in place afterwards.
  if (g.flags & MODEL_GEO_UNBONED_PART) {
    GrTransPush(2);
    GrTransIdentity(2);
    GrModelSetTransform(m->mainModel, g.boneCount);
    GrModelSetTransform(m->mainModel, 0);
    GrTransPop(2, 1);
  }
}

// Without lights the array stays null, which CloseAll accepts in the destructor. Otherwise the
// destructor takes the length from the geometry's lightCount again, so that count must not change
// while an instance lives.
void BuildLights(ModelInstance* m) {
  const ModelGeometryDef& g = *m->geometry;
  if (!g.lightCount) return;
  m->lights = static_cast<HGrLight*>(MEMALLOC(sizeof(HGrLight) * g.lightCount, MEM_FLAG_ZERO));
  for (uint32_t i = 0; i < g.lightCount; ++i) {
    const uint8_t* rec = g.lights + size_t(i) * MdlLight::SIZE;
    // The three colour bytes as the low bytes of one word.
    const uint32_t colour = uint32_t(MdlGet(rec, MdlLight::red)) | uint32_t(MdlGet(rec, MdlLight::green)) << 8 |
                            uint32_t(MdlGet(rec, MdlLight::blue)) << 16;
    // Red 0x11, green 0x22 and blue 0x33 arrive here as 0x332211; the top byte stays zero.
    m->lights[i] = GrLightCreate(ModelLightType(MdlGet(rec, MdlLight::type)), &colour, MdlGet(rec, MdlLight::intensity));
    // A range of zero means that the record gives none, and the light keeps the range it was
    // created with.
    if (const float range = MdlGet(rec, MdlLight::range); range != 0.0f)
      GrLightSetRange(m->lights[i], MdlGet(rec, MdlLight::nearValue), range);
  }
}

// The world position of a point of the model: its placement rows applied on stack 2.
Vec3 WorldPoint(const ModelInstance* m, const float local[3]) {
  const float* f = m->forward;
  const float* u = m->up;
  // The cross product of forward and up gives the third axis: forward (1, 0, 0) and up (0, 0, 1)
  // yield (0, -1, 0).
  const float c[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
  const float* p = m->position;
  const float row0[4] = {-c[0], c[1], -c[2], p[0]};
  const float row1[4] = {-f[0], f[1], -f[2], p[1]};
  const float row2[4] = {-u[0], u[1], -u[2], p[2]};
  // The matrix is built between a push and a pop, so whatever the caller has on stack 2 is kept.
  GrTransPush(2);
  GrTransIdentity(2);
  GrTransMultiply(2, row0, row1, row2);
  Vec3 point{local[0], local[1], local[2]};
  GrTransTransformPoints(2, 0, 1, &point);
  GrTransPop(2, 1);
  return point;
}

// The sound block holds n four-byte sequence indices followed by n trigger records. Sounds whose
// index names no sequence are the ambient ones; they start with the build instead of with a
// sequence.
void BuildAmbientSounds(ModelInstance* m) {
  const ModelAnimationDef& a = *m->animation;
  const uint32_t n = a.soundCount;
  if (!n) return;
  const uint8_t* indices = a.soundBlock;
  const uint8_t* records = a.soundBlock + 4 * size_t(n);
  // Walks back from the end while the index is out of range, so the ambient sounds must be the
  // last entries. With 3 sequences and indices 0, 1, 2, 3, 3 the walk stops at first = 3, and
  // entries 3 and 4 are created.
  uint32_t first = n;
  while (first > 0 && ByteGetU32(indices + 4 * size_t(first - 1)) >= a.sequenceCount) --first;
  // Sound names of disk models are relative to the model's folder.
  wchar folder[260] = {};
  // A name that carries an archive id has no folder. The buffer then stays empty, and the sound
  // names below are used unchanged.
  if (!FileNameGetId(a.name)) PathGetDir(folder, a.name, 260);
  for (uint32_t k = first; k < n; ++k) {
    const uint8_t* rec = records + size_t(k) * MdlSoundTrigger::SIZE;
    const wchar* name = a.names.names[MdlGet(rec, MdlSoundTrigger::soundName)];
    wchar joined[260];
    // If the join fails, the name is used as the file gives it. The joined buffer lives for one
    // pass of the loop, which covers its use in SndCreate3d.
    if (folder[0] && OsPathIsRelative(name) && PathJoin(joined, folder, name, 260)) name = joined;
    ModelPlacedSound placed{};
    placed.local[0] = float(MdlGet(rec, MdlSoundTrigger::x));
    placed.local[1] = float(MdlGet(rec, MdlSoundTrigger::y));
    placed.local[2] = float(MdlGet(rec, MdlSoundTrigger::z));
    const Vec3 world = WorldPoint(m, placed.local);
    const SndVec3 at{world.x, world.y, world.z};
    const uint32_t valueBits = MdlGet(rec, MdlSoundTrigger::value);
    float value;
    // The record stores the float as a raw 32-bit word, so its bits are copied rather than its
    // integer value converted.
    std::memcpy(&value, &valueBits, 4);
    placed.sound = SndCreate3d(name, kAmbientSoundFlags, &at, value);
    // Parameters already recorded on the instance are passed to each new sound, so sounds made by
    // a later build start with the same settings.
    for (const ModelSoundParam& param : m->soundParams) SndScriptSignal(placed.sound, param.key, param.value);
    m->ambientSounds.Add(placed);
  }
  if (m->ambientSounds.Count()) m->state |= MODEL_STATE_AMBIENT_SOUNDS;
}

// Packs the first four bytes of effectIds into one word, so that a single comparison with zero
// tells whether an effect is set.
uint32_t EffectKey(const ModelInstance* m) {
  uint32_t key;
  std::memcpy(&key, m->effectIds, 4);
  return key;
}

// Closes the handles and frees the array that held them, so the pointer must not be used
// afterwards. A null array is accepted, which covers kinds of parts that were never built.
void CloseAll(HandleRec** handles, uint32_t count) {
  if (!handles) return;
  for (uint32_t i = 0; i < count; ++i) HandleReleaseIfSet(&handles[i]);
  MemFree(handles);
}

}  // namespace

uint32_t ModelPartMaterial(const ModelGeometryDef& g, uint32_t part) { return PartMaterial(g, part); }

// ---- Build --------------------------------------------------------------------------------

void ModelBuild(ModelInstance* m) {
  // A build does not replace an existing renderer model: whoever rebuilds an instance must have
  // dropped the old one first.
  EDASSERT(!m->mainModel);
  ModelGeometryDef* g = m->geometry;
  ModelAnimationDef* a = m->animation;
  // Widened to 64 bits so that five large counts cannot wrap round to zero and pass for an empty
  // model.
  const uint64_t parts =
      uint64_t(g->geosetCount) + g->emitterCount + g->clothCount + g->lightningCount + g->streakCount;
  // A model without parts or sequences gets the placeholder silently, while the two checks below
  // also log. All three return early, so a placeholder has no lights, ambient sounds or material
  // sets from this build.
  if (!parts || !a->sequenceCount) {
    BuildPlaceholder(m);
    return;
  }
  // Both checks must come before PrepareGeometry and the part builders, which index one half with
  // numbers from the other and assert or assume that they fit.
  if (!HalvesMatch(*g, *a)) {
    MdlDisplayName shown(g->name);
    LogMsg(2, "Model: '%S' does not match its skeleton", shown.text);
    BuildPlaceholder(m);
    return;
  }
  if (!RendererTakes(*g)) {
    MdlDisplayName shown(g->name);
    LogMsg(2, "Model: '%S' has parts the renderer cannot build", shown.text);
    BuildPlaceholder(m);
    return;
  }
  m->state |= MODEL_STATE_REAL_GEOMETRY;
  if ((a->flags & MODEL_ANIM_ANIMATED) || (g->flags & MODEL_GEO_EFFECTS) || g->lightCount || g->lightTrackCount ||
      g->clothCount || g->segmentCount || a->texTransformCount)
    m->state |= MODEL_STATE_ANIMATED;
  if (a->colourTracks.count) m->state |= MODEL_STATE_COLOUR_TRACKS | MODEL_STATE_ANIMATED;
  if (g->binaryMaterialCount) m->state |= MODEL_STATE_BINARY_MATERIALS | MODEL_STATE_ANIMATED;

  // Done once for each geometry definition, however many instances share it.
  if (!g->stageArrayTable) PrepareGeometry(g, a);
  ModelBuildGeosets(g);

  // Geosets belong to the shared definition, whereas clouds, cloth, lightning and streaks are
  // built for this instance and closed by its destructor. The order in which they are added fixes
  // the part numbers that PartMaterial decodes.
  Array<const HandleRec*> geometry(64);
  for (uint32_t i = 0; i < g->geosetCount; ++i) geometry.Add(g->geosets[i]);
  m->clouds = ModelBuildClouds(g, a, &m->cloudCount);
  for (uint32_t i = 0; i < m->cloudCount; ++i) geometry.Add(m->clouds[i].cloud);
  m->cloth = ModelBuildCloth(g);
  for (uint32_t i = 0; i < g->clothCount; ++i) geometry.Add(m->cloth[i]);
  m->lightning = ModelBuildLightning(g, a->colourTracks);
  for (uint32_t i = 0; i < g->lightningCount; ++i) geometry.Add(m->lightning[i]);
  ModelBuildStreaks(g, a->colourTracks, &m->streaks);
  for (uint32_t i = 0; i < g->streakCount; ++i) geometry.Add(m->streaks[i]);

  // Both material sets below take the slot textures as input, so textures are loaded first.
  ModelLoadMaterialTextures(g, m->state & MODEL_STATE_TEXTURE_FLAG, m->slotTextures, m->state);
  // The opaque set follows the effects the instance holds, so that a rebuild keeps drawing them.
  ModelGetMaterialSet(g, int32_t(EffectKey(m)), m->slotTextures, a->texTransformCount, &m->opaqueSet, &m->state);
  ModelGetMaterialSet(g, MODEL_KEY_TRANSLUCENT, m->slotTextures, a->texTransformCount, &m->translucentSet, &m->state);

  const uint32_t materialTotal = g->stageMaterialCount + g->binaryMaterialCount;
  Array<HGrMaterial> materials(64);
  for (uint32_t part = 0; part < geometry.Count(); ++part) {
    const uint32_t index = PartMaterial(*g, part);
    // Each part must name an existing material that the opaque set really holds, since the handle
    // goes straight to the renderer.
    EDASSERT(index < materialTotal && index < m->opaqueSet->count && m->opaqueSet->materials[index]);
    materials.Add(m->opaqueSet->materials[index]);
  }
  EDASSERT(materials.Count() == geometry.Count());
  const float* tint = m->effectParams[3];
  // Opacity goes in the top byte and the tint is cut to whole bytes: the creation tint of 0.4,
  // 0.4, 0.5 with opacity 255 gives 0xFF66667F. Tint components must stay within 0 to 1, or one
  // would spill into its neighbour's byte.
  const uint32_t colour = (m->currentOpacity << 24) | (uint32_t(tint[0] * 255.0f) << 16) |
                          (uint32_t(tint[1] * 255.0f) << 8) | uint32_t(tint[2] * 255.0f);
  Array<uint32_t> colours(64);
  for (uint32_t part = 0; part < geometry.Count(); ++part) colours.Add(colour);
  m->mainModel = GrModelCreate(geometry.Count(), geometry.Data(), materials.Data(), nullptr, colours.Data());
  // The model was created with the opaque materials, so any opacity other than 255 needs a new
  // selection, which can only run once mainModel exists.
  if (m->currentOpacity != 255) ModelSelectPartMaterials(m);

  // Replaces just the level bits with 1; the other detail bits survive a rebuild.
  m->detailState = (m->detailState & ~MODEL_DETAIL_LEVEL_MASK) | 1;
  if (m->state & MODEL_STATE_NO_TEXTURE_WAIT) m->detailState |= MODEL_DETAIL_MATERIALS_READY;
  GrModelSetTag(m->mainModel, FileNameGetId(a->name) | (g->name[0] ? kTagArchive : kTagComposite));
  SetTransforms(m);
  BuildLights(m);
  if (!(m->state & MODEL_STATE_NO_AMBIENT_SOUNDS)) BuildAmbientSounds(m);
  if (m->debugDisplayKind) ModelRebuildDebugDisplay(m);
  // Children linked before a rebuild have their clouds linked again to the new model. On first
  // creation the link points are zero-filled, so there are no children and nothing happens.
  for (uint32_t p = 0; p < m->linkPointCount; ++p) {
    if (Array<ModelInstance*>* children = m->linkPoints[p].children) {
      for (ModelInstance* child : *children) ModelLinkClouds(m, child, true);
    }
  }
  // Only the last key is examined, so a permanent attachment is found only if it is the last of
  // the pairs.
  if (a->pairedValueCount && a->pairedKeys[a->pairedValueCount - 1] == MDL_ATTACHMENT_PERMANENT)
    ModelRunAttachmentEvent(m, a->pairedValueCount - 1, MDL_ATTACHMENT_PERMANENT);
  if (EffectKey(m)) ModelApplyEffectKey(m);
}

// ---- Creation and destruction ------------------------------------------------------------------

HModel ModelCreateFromFile(const wchar* name, const float* position, uint32_t flags, const HGrTexture* slots) {
  EDASSERT(name);
  ModelGeometryDef* g = nullptr;
  ModelAnimationDef* a = nullptr;
  HFile file = nullptr;
  // Must deliver both definitions, as ModelCreateFromDefs asserts that neither is null. The file
  // handle it returns is kept open until the instance has been built.
  ModelLoad(name, &g, &a, &file);
  HModel model = ModelCreateFromDefs(g, a, position, flags, slots);
  HandleCloseSafe(file);
  return model;
}

HModel ModelCreateFromDefs(ModelGeometryDef* g, ModelAnimationDef* a, const float* position, uint32_t flags,
                           const HGrTexture* slots) {
  EDASSERT(g && a);
  // The object is placed in a block from MEMALLOC, so the class has its own operator delete that
  // returns the block through MemFree.
  auto* m = new (MEMALLOC(sizeof(ModelInstance), MEM_FLAG_ZERO)) ModelInstance();
  for (uint32_t k = 0; k < 3; ++k) m->position[k] = position ? position[k] : 0.0f;
  // This is the tint ModelBuild turns into the part colours, so it has to be set before the build
  // at the end.
  m->effectParams[3][0] = 0.4f;
  m->effectParams[3][1] = 0.4f;
  m->effectParams[3][2] = 0.5f;
  m->effectParams[3][3] = 1.0f;
  m->state = flags | MODEL_STATE_AT_CREATION;
  ++s_liveInstances;
  m->geometry = g;
  m->animation = a;
  // Each instance holds one reference on each half. Taking it also pulls a definition back off the
  // release list if it was waiting there.
  ModelDefAddRef(g);
  ModelDefAddRef(a);
  if (a->linkPointCount) {
    m->linkPointCount = a->linkPointCount;
    m->linkPoints = static_cast<ModelLinkPointState*>(
        MEMALLOC(sizeof(ModelLinkPointState) * a->linkPointCount, MEM_FLAG_ZERO));
    for (uint32_t p = 0; p < a->linkPointCount; ++p) {
      ModelLinkPointState& s = m->linkPoints[p];
      // Infinity marks a position that has not been worked out yet; a zero would look like a real
      // point.
      s.position[0] = s.position[1] = s.position[2] = kInfinity;
      s.active = 1;
    }
  }
  // Without sequences the primary sequence stays unset, and ModelBuild gives such a model the
  // placeholder.
  if (a->sequenceCount) {
    m->primarySequence = &a->sequences[0];
    m->primaryStart = a->sequences[0].start;
    m->primary = {m->primarySequence, int32_t(m->primaryStart)};
  }
  m->impostorDistance = kInfinity;
  if (!(flags & MODEL_STATE_NO_IMPOSTOR) && (a->flags & MODEL_ANIM_IMPOSTOR)) {
    m->impostor = ImpostorRegister(g, a, m->position, m->forward, m->up, kImpostorViews,
                                   flags & MODEL_STATE_IMPOSTOR_KIND);
    m->state |= MODEL_STATE_IMPOSTOR_IN_USE;
    // Kept squared, so a distance of 50 in the definition becomes 2500 here. Without an impostor
    // the value stays infinite, which no finite distance exceeds.
    m->impostorDistance = a->impostorDistance * a->impostorDistance;
  }
  if (slots) {
    for (uint32_t k = 0; k < MODEL_SLOT_TEXTURES; ++k) {
      // The instance takes its own duplicate, which the destructor releases, and the caller keeps
      // its handle. Null entries leave the slot empty. This must precede ModelBuild, which reads
      // the slots.
      if (slots[k]) m->slotTextures[k] = HandleDuplicate(slots[k]);
    }
  }
  ModelBuild(m);
  return HandleCreate(m, "HModel", MODEL_HANDLE_KEY);
}

bool ModelRendererTakes(const ModelGeometryDef& geometry) { return RendererTakes(geometry); }

HModel ModelCreateSimple(const wchar* name, const float* position) {
  return ModelCreateFromFile(name, position, 0, nullptr);
}

ModelInstance* ModelFromHandle(HModel model) {
  return static_cast<ModelInstance*>(HandleGetObject(model, MODEL_HANDLE_KEY));
}

// True once real geometry was chosen for the build. The bit is set before textures are requested,
// so it says nothing about whether they are ready.
bool ModelIsLoaded(HModel model) { return (ModelFromHandle(model)->state & MODEL_STATE_REAL_GEOMETRY) != 0; }

uint32_t ModelInstanceCount() { return s_liveInstances; }

void ModelReleaseLinkChildren(ModelLinkPointState* state) {
  Array<ModelInstance*>* children = state->children;
  if (!children) return;
  for (ModelInstance* child : *children) {
    // The child is detached before Release, because that call may destroy it. A child that someone
    // else still references lives on without a parent.
    child->state &= ~MODEL_STATE_LINKED;
    child->linkParent = nullptr;
    EDASSERT(child->RefCount() > 0);
    child->Release();
  }
  // The array's destructor is called by hand because its block goes back through MemFree. Clearing
  // the pointer afterwards makes a second call do nothing.
  children->~Array<ModelInstance*>();
  MemFree(children);
  state->children = nullptr;
}

ModelInstance::~ModelInstance() {
  // Material sets are handed back to the geometry, and the counts below are read from it, so the
  // references on the two definitions are given up only after everything else has been released.
  if (opaqueSet) ModelMaterialSetRelease(geometry, opaqueSet);
  if (translucentSet) ModelMaterialSetRelease(geometry, translucentSet);
  const ModelGeometryDef& g = *geometry;
  CloseAll(lights, g.lightCount);
  for (HGrTexture& t : slotTextures) HandleReleaseIfSet(&t);
  for (ModelPlacedSound& s : sequenceSounds) HandleCloseSafe(s.sound);
  for (ModelPlacedSound& s : ambientSounds) HandleCloseSafe(s.sound);
  for (uint32_t p = 0; p < linkPointCount; ++p) ModelReleaseLinkChildren(&linkPoints[p]);
  MemFree(linkPoints);
  CloseAll(cloth, g.clothCount);
  if (clouds) {
    for (uint32_t i = 0; i < cloudCount; ++i) HandleCloseSafe(clouds[i].cloud);
    MemFree(clouds);
  }
  CloseAll(lightning, g.lightningCount);
  if (streaks) {
    for (uint32_t i = 0; i < g.streakCount; ++i) HandleCloseSafe(streaks[i]);
    MemFree(streaks);
  }
  HandleCloseSafe(mainModel);
  HandleCloseSafe(secondaryModel);
  if (impostor) ImpostorUnregister(impostor);
  ModelDefRelease(geometry);
  ModelDefRelease(animation);
  EDASSERT(s_liveInstances > 0);
  // When the last instance goes, the definitions released just above are destroyed now instead of
  // after their delay, unless caches are to be kept.
  if (--s_liveInstances == 0 && !s_keepCaches) ModelDefReleaseAll();
  EDASSERT(RefCount() == 0);
}

void ModelInstance::operator delete(void* block) { MemFree(block); }

// Only stores the setting. Turning it off frees nothing by itself; the value is next read when the
// last instance is destroyed.
void ModelSetKeepCaches(int keep) { s_keepCaches = keep; }

// ---- Definition life ----------------------------------------------------------------------------

void ModelDefAddRef(ModelDefBase* def) {
  EDASSERT(def);
  // A definition is on the release list only while its count is zero. Unlinking it here keeps the
  // flush from destroying one that is in use again.
  if (ListLinkIsLinked(&def->releaseLink)) ListLinkUnlink(&def->releaseLink);
  ++def->refCount;
}

// With atOnce the last reference deletes the definition immediately; otherwise it waits on the
// release list, where ModelDefAddRef can still revive it.
void ModelDefRelease(ModelDefBase* def, bool atOnce) {
  EDASSERT(def && def->refCount > 0);
  if (--def->refCount) return;
  EDASSERT(!ListLinkIsLinked(&def->releaseLink));
  if (atOnce) {
    delete def;
    return;
  }
  def->releaseTime = TimeGetMs() + MODEL_DEF_RELEASE_DELAY_MS;
  // As the delay is constant, adding at the tail keeps the list ordered by release time, and
  // ModelDefFlushExpired can stop at the first entry that is not yet due.
  ReleaseList().AddTail(def);
}

void ModelDefFlushExpired() {
  const uint32_t now = TimeGetMs();
  while (ModelDefBase* head = ReleaseList().First()) {
    // The signed difference copes with the millisecond counter wrapping. For a release time of
    // 0x10 and a clock of 0xFFFFFFF0 it is -32, so the entry waits; at 0x11 it is 1 and the entry
    // goes. An entry exactly on time stays for a later call.
    if (int32_t(now - head->releaseTime) <= 0) break;
    DestroyDef(head);
  }
}

// Ignores the release times, but reaches only listed definitions, so those still referenced are
// left alone. The materials are shut down after the definitions that may use them are gone.
void ModelDefReleaseAll() {
  while (ModelDefBase* head = ReleaseList().First()) DestroyDef(head);
  ModelMaterialShutdown();
}

// ---- Collision --------------------------------------------------------------------------------

HFile ModelLoadCollision(const wchar* name, uint32_t* error) {
  uint32_t local = 0;
  // The failure message at the end reads the code, so a caller that passes null gets a local one
  // instead.
  if (!error) error = &local;
  HFile file = nullptr;
  // A non-zero id means an archive file with separate streams; any other name is opened as an
  // ordinary file, without the second attempt made below.
  if (const uint32_t id = FileNameGetId(name)) {
    file = FileOpenInArchive(nullptr, id, MDL_STREAM_COLLISION, FILE_OPEN_READ, error);
    if (!file) {
      // When the collision stream is missing, the delivered stream is unpacked and the collision
      // stream is tried once more. That second open can still fail, in which case the function
      // logs and returns null.
      if (HFile delivered = FileOpenInArchive(nullptr, id, MDL_STREAM_DELIVERED, FILE_OPEN_READ, error)) {
        MdlDisplayName shown(name);
        NoOp("missing collision data for model file '%S'.  Rebloating.", shown.text);
        uint32_t size = 0;
        // The data is unlocked whenever the lock succeeded, even if the stream was empty and
        // nothing was unpacked.
        if (const void* data = FileLockData(delivered, &size)) {
          if (size) MdlDecompModel(id, size, data, nullptr);
          FileUnlockData(delivered, data);
        }
        HandleClose(delivered);
        file = FileOpenInArchive(nullptr, id, MDL_STREAM_COLLISION, FILE_OPEN_READ, error);
      }
    }
  } else {
    file = FileOpen(name, FILE_OPEN_READ, error);
  }
  if (!file) {
    MdlDisplayName shown(name);
    LogMsg(2, "Model: collision data for model file '%S' could not be opened (%u)", shown.text, *error);
  }
  return file;
}
