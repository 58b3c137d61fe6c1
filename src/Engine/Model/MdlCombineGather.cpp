// Combining the part files of a composite model: gathering the parts into
// batches, the merged name and material tables, the visibility lists, the
// link points and the skeleton rewrite. Part files are downloaded, so each
// part is checked whole before anything of it is gathered and a part that
// breaks the format is left out with its reason; limits of the whole result
// abandon the combination before the animation definition is touched.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Model/MdlCombineInternal.h"
#include "Engine/Model/MdlInternal.h"
#include "Platform/Os/OsPathApi.h"

#include <algorithm>
#include <bit>

using namespace MdlCombine;

namespace {

constexpr uint32_t kPathChars = 260;
constexpr uint32_t kCloudItemsMax = 256;  // emitter and shape numbers are bytes
// A stage with a nonzero transform key must carry this flag; StageMaterialOk refuses the part
// otherwise.
constexpr uint32_t kStageKeyedFlag = MODEL_STAGE_FLAG_0040;

// Element reasons of "Model: element of '%S' left out of the combination (%u)".
enum : uint32_t {
  kElementTextureNames = 1,  // a 129th texture name
  kElementVertices = 2,      // its batch would pass 65,536 vertices
  kElementCloud = 3,         // more than 256 emitters or shapes
  kElementPath = 4,          // a texture path too long for its folder
};

void LogPart(const ModelGeometryDef* part, uint32_t reason) {
  MdlDisplayName shown(part->name);
  LogMsg(2, "Model: cannot combine '%S' (%u)", shown.text, reason);
}
void LogElement(const ModelGeometryDef* part, uint32_t reason) {
  MdlDisplayName shown(part->name);
  LogMsg(2, "Model: element of '%S' left out of the combination (%u)", shown.text, reason);
}

}  // namespace

// The anchors come last in a cloth record, so their place is the sum of the runs before them:
// 4-byte group sizes, bone list and words, then 12 bytes plus 8 per texture pair for each vertex,
// then 2-byte indices. With 4 vertices, 1 pair, 1 group, 2 bones, 2 locked words and 6 indices
// that is SIZE + 20 + 80 + 12. The sums are 64-bit so that large counts do not wrap at 32 bits.
const uint8_t* MdlCombineClothAnchors(const uint8_t* rec) {
  using C = MdlClothHead;
  const uint64_t vertices = MdlGet(rec, C::vertexCount);
  // The word run has one entry per vertex when the flag is set, else one per locked vertex;
  // choosing the wrong count would shift the anchors.
  const uint64_t words = (MdlGet(rec, C::flags) & MDL_CLOTH_WORD_PER_VERTEX) ? vertices : MdlGet(rec, C::lockedCount);
  const uint64_t skip = C::SIZE + 4 * (uint64_t(MdlGet(rec, C::groupCount)) + MdlGet(rec, C::boneListLength) + words) +
                        vertices * (12 + 8 * uint64_t(MdlGet(rec, C::texturePairs))) + 2 * uint64_t(MdlGet(rec, C::indexCount));
  return rec + skip;
}

namespace {

// ---- Names ----------------------------------------------------------------------------------

uint32_t NameFind(NameTable* table, const wchar* text, bool* added, uint32_t limit) {
  const uint32_t hash = StrHashIW(text);
  Name* found = table->hash.Find(hash, [&](const Name& n) { return StrCmpIW(n.text.c_str(), text) == 0; });
  *added = false;
  if (found) return found->id;
  const uint32_t id = uint32_t(table->byId.size());
  // The limit is tested after the lookup, so a full table still answers for names it already
  // holds. With a limit of 128, ids 0 to 127 can be given.
  if (id >= limit) return UINT32_MAX;
  auto name = std::make_unique<Name>();
  name->id = id;
  name->text = text;
  table->hash.Add(name.get(), hash);
  // The byte total includes each name's terminator; NameTruncate subtracts the same amount.
  table->bytes += uint32_t((name->text.size() + 1) * sizeof(wchar));
  // The hash holds a plain pointer to the Name while `byId` owns it. Growth of the vector moves
  // the owning pointers, not the Name, so the hash entry stays valid.
  table->byId.push_back(std::move(name));
  *added = true;
  return id;
}

// Drops the names from id `count` on.
void NameTruncate(NameTable* table, uint32_t count) {
  while (table->byId.size() > count) {
    Name* name = table->byId.back().get();
    table->hash.Remove(name);
    table->bytes -= uint32_t((name->text.size() + 1) * sizeof(wchar));
    table->byId.pop_back();
  }
}

// What an element's failed name lookup leaves to undo.
struct NameMark {
  // The name tables only grow at the end while a part is gathered, so their sizes are enough to
  // restore them. Slot ids are filled in place and need a full copy.
  uint32_t textures, materials;
  int32_t slotIds[SLOTS];
};
NameMark MarkNames(const Combiner& c) {
  NameMark m{uint32_t(c.textures.byId.size()), uint32_t(c.materials.byId.size()), {}};
  std::copy(std::begin(c.slotIds), std::end(c.slotIds), m.slotIds);
  return m;
}
// Slot ids are restored together with the tables, because a slot filled since the mark may hold an
// id that has just been truncated.
void UndoNames(Combiner* c, const NameMark& m) {
  NameTruncate(&c->textures, m.textures);
  NameTruncate(&c->materials, m.materials);
  std::copy(std::begin(m.slotIds), std::end(m.slotIds), c->slotIds);
}

}  // namespace

// The id of a part's texture file name for `blit`; UINT32_MAX with the
// element reason in `reason` when the name cannot be given one.
uint32_t MdlCombineTextureName(Combiner* c, const ModelGeometryDef* part, const wchar* name, uint32_t blit,
                                      uint32_t* reason) {
  // The low five bits of the blit select the slot. Once a slot has an id, each later element that
  // uses the slot gets that id whatever its own file name is, so the first part to name a slot
  // decides its texture. Values from SLOTS up are looked up by name alone.
  const uint32_t slot = blit & 0x1F;
  if (slot < SLOTS && c->slotIds[slot] >= 0) return uint32_t(c->slotIds[slot]);
  wchar joined[kPathChars];
  // A relative name in a part read from disk is joined to that part's folder before the lookup, so
  // the same short name in two folders gives two entries instead of one.
  if ((part->flags & MODEL_GEO_DISK_FILE) && OsPathIsRelative(name)) {
    wchar folder[kPathChars];
    PathGetDir(folder, part->name, kPathChars);
    if (!PathJoin(joined, folder, name, kPathChars)) {
      *reason = kElementPath;
      return UINT32_MAX;
    }
    name = joined;
  }
  bool added = false;
  const uint32_t id = NameFind(&c->textures, name, &added, TEXTURE_NAMES_MAX);
  if (id == UINT32_MAX) {
    *reason = kElementTextureNames;
    return id;
  }
  // Reached only with a valid id, so a failed name leaves the slot open for a later element.
  if (slot < SLOTS) c->slotIds[slot] = int32_t(id);
  return id;
}

// The limit is out of practical reach, and FindBatch stores the result without testing it for
// failure.
uint32_t MdlCombineMaterialName(Combiner* c, const wchar* name) {
  bool added = false;
  return NameFind(&c->materials, name, &added, UINT32_MAX - 1);
}

namespace {

// ---- Checking a part -------------------------------------------------------------------------

// A part's element marks and the runs of its material records.
struct PartView {
  const ModelGeometryDef* def;
  std::vector<uint8_t> geosetMarks, emitterMarks, clothMarks;
  // The material records hold counts but no start positions, so MapRuns works out the starts once
  // for the checks and for FindBatch.
  std::vector<uint32_t> firstStage;  // per stage material
  // UINT32_MAX marks a run that passes the end of its array; BinaryMaterialOk refuses such a
  // material when an element uses it.
  std::vector<uint32_t> firstRef, firstValue;  // per binary material
  std::vector<std::vector<uint32_t>> emitterShapes;  // per emitter its shapes in ordinal order
  std::vector<uint32_t> firstObstacle;  // per emitter
};

// Needs MapRuns to have succeeded: it has checked the sum of the stage counts, so the run read
// here lies inside the part's stage arrays.
bool StageMaterialOk(const ModelGeometryDef& p, const PartView& v, uint32_t m, uint32_t* reason) {
  const ModelStageMaterial& mat = p.stageMaterials[m];
  // The comma expression stores the reason and then yields false, which keeps a refusal to one
  // statement; the other checks use the same form.
  if (mat.stageCount > STAGES_MAX) return *reason = MDL_COMBINE_PART_STAGES, false;
  const uint32_t* flags = ModelStageArray(p, MODEL_STAGE_FLAGS);
  const uint32_t* keys = ModelStageArray(p, MODEL_STAGE_TRANSFORM_KEY);
  const uint32_t* textures = ModelStageArray(p, MODEL_STAGE_TEXTURE);
  for (uint32_t s = v.firstStage[m]; s < v.firstStage[m] + mat.stageCount; ++s) {
    if (keys[s] && !(flags[s] & kStageKeyedFlag)) return *reason = MDL_COMBINE_PART_STAGES, false;
    // Only the index bits of a texture reference are compared with the name count; the remaining
    // bits are flags that SameBatch compares later.
    if ((textures[s] & MDL_TEXTURE_REF_INDEX_MASK) >= p.textureNames.count) return *reason = MDL_COMBINE_PART_INDEX, false;
  }
  return true;
}

bool BinaryMaterialOk(const ModelGeometryDef& p, const PartView& v, uint32_t b, uint32_t* reason) {
  const ModelBinaryMaterial& mat = p.binaryMaterials[b];
  *reason = MDL_COMBINE_PART_INDEX;
  if (mat.nameIndex >= p.materialNames.count) return false;
  // A run that does not fit fails here, where an element uses the material, and not in MapRuns. An
  // unused binary material therefore does not refuse the part.
  if (v.firstRef[b] == UINT32_MAX || v.firstValue[b] == UINT32_MAX) return false;
  // The constants are the half-open range from firstConstant to endConstant. Keeping the two in
  // order means that the later subtractions for the constant count cannot wrap.
  if (mat.firstConstant > mat.endConstant || mat.endConstant > p.constantCount) return false;
  if (mat.textureRefCount > STAGES_MAX) return *reason = MDL_COMBINE_PART_STAGES, false;
  const ModelTextureRef* refs = ModelTextureRefs(p) + v.firstRef[b];
  for (uint32_t k = 0; k < mat.textureRefCount; ++k) {
    if ((refs[k].texture & MDL_TEXTURE_REF_INDEX_MASK) >= p.textureNames.count) return false;
  }
  return true;
}

// Stage and binary materials share one numbering, stage materials first. With 3 stage and 2 binary
// materials, index 4 is binary material 1 and index 5 is refused. The subtraction cannot wrap,
// because smaller indices have already returned.
bool MaterialOk(const ModelGeometryDef& p, const PartView& v, uint32_t m, uint32_t* reason) {
  if (m < p.stageMaterialCount) return StageMaterialOk(p, v, m, reason);
  if (m - p.stageMaterialCount >= p.binaryMaterialCount) return *reason = MDL_COMBINE_PART_INDEX, false;
  return BinaryMaterialOk(p, v, m - p.stageMaterialCount, reason);
}

// Marks the elements with their visibility objects (1-based; 0 none).
bool MarkVisibility(const ModelGeometryDef& p, uint32_t visibilityCount, PartView* v, uint32_t* reason) {
  v->geosetMarks.assign(p.geosetCount, 0);
  v->emitterMarks.assign(p.emitterCount, 0);
  v->clothMarks.assign(p.clothCount, 0);
  // Object 0 gives mark 1, since 0 stands for no object. When two objects name the same element,
  // the later one overwrites the mark.
  for (uint32_t o = 0; o < p.visibilityObjectCount; ++o) {
    const ModelVisibilityObject& object = p.visibilityObjects[o];
    for (uint32_t i = 0; i < object.count; ++i) {
      const uint32_t kind = ByteGetU32(object.pairs + 8 * size_t(i)), index = ByteGetU32(object.pairs + 8 * size_t(i) + 4);
      std::vector<uint8_t>* marks = nullptr;
      // Link points get no mark, and their indices are not checked here.
      if (kind == MDL_VISIBILITY_LINK_POINT) continue;
      if (kind == MDL_VISIBILITY_GEOSET_PART) marks = &v->geosetMarks;
      if (kind == MDL_VISIBILITY_EMITTER) marks = &v->emitterMarks;
      if (kind == MDL_VISIBILITY_CLOTH) marks = &v->clothMarks;
      if (kind == MDL_VISIBILITY_LIGHT) LogMsg(2, "unsupported visobject");
      // A kind without a mark list refuses the whole part. Lights end here too, after their extra
      // log line.
      if (!marks) return *reason = MDL_COMBINE_PART_VISIBILITY, false;
      // The mark names a list of the result, one per visibility object of the skeleton's file.
      if (index >= marks->size() || o + 1 > visibilityCount || o + 1 > UINT8_MAX)
        return *reason = MDL_COMBINE_PART_INDEX, false;
      (*marks)[index] = uint8_t(o + 1);
    }
  }
  return true;
}

// The runs of the material records and the emitters' shapes and obstacles.
bool MapRuns(const ModelGeometryDef& p, PartView* v, uint32_t* reason) {
  *reason = MDL_COMBINE_PART_INDEX;
  // Each start is the sum of the counts before it: stage counts 2, 3 and 1 give starts 0, 2 and 5.
  // The sums are 64-bit so that large counts cannot wrap and pass the comparison with the array
  // size.
  v->firstStage.resize(p.stageMaterialCount);
  uint64_t at = 0;
  for (uint32_t m = 0; m < p.stageMaterialCount; ++m) {
    v->firstStage[m] = uint32_t(at);
    at += p.stageMaterials[m].stageCount;
  }
  if (at > p.stageCount) return false;
  v->firstRef.assign(p.binaryMaterialCount, UINT32_MAX);
  v->firstValue.assign(p.binaryMaterialCount, UINT32_MAX);
  uint64_t ref = 0, value = 0;
  for (uint32_t b = 0; b < p.binaryMaterialCount; ++b) {
    // Reference and value runs are tested separately, and both sums advance even when a run does
    // not fit, so the materials after it are refused too if they reach past the end.
    if (ref + p.binaryMaterials[b].textureRefCount <= p.textureRefCount) v->firstRef[b] = uint32_t(ref);
    if (value + p.binaryMaterials[b].valueCount <= p.valueCount) v->firstValue[b] = uint32_t(value);
    ref += p.binaryMaterials[b].textureRefCount;
    value += p.binaryMaterials[b].valueCount;
  }
  v->emitterShapes.assign(p.emitterCount, {});
  v->firstObstacle.assign(p.emitterCount, 0);
  uint64_t obstacle = 0;
  for (uint32_t e = 0; e < p.emitterCount; ++e) {
    const uint8_t* rec = p.emitters + size_t(e) * MdlCloudEmitter::SIZE;
    // Sized to the shape count the emitter states and filled with UINT32_MAX as "not yet seen",
    // which the loops below use to find duplicates and gaps.
    v->emitterShapes[e].assign(MdlGet(rec, MdlCloudEmitter::shapeCount), UINT32_MAX);
    v->firstObstacle[e] = uint32_t(obstacle);
    obstacle += MdlGet(rec, MdlCloudEmitter::obstacleCount);
  }
  if (obstacle > p.obstacleCount) return false;
  // Shapes may be stored in any order; owner and local index put each one in its place. An owner
  // or ordinal out of range, or a place filled twice, refuses the part.
  for (uint32_t s = 0; s < p.shapeCount; ++s) {
    const uint32_t e = p.shapeOwners[s], k = p.shapeLocalIndices[s];
    if (e >= p.emitterCount || k >= v->emitterShapes[e].size() || v->emitterShapes[e][k] != UINT32_MAX) return false;
    v->emitterShapes[e][k] = s;
  }
  // A place still unset means that an emitter states more shapes than the part supplies. Commit
  // uses these entries as indices into the shape block, so none may stay at UINT32_MAX.
  for (const auto& shapes : v->emitterShapes) {
    if (std::count(shapes.begin(), shapes.end(), UINT32_MAX)) return false;
  }
  return true;
}

bool GeosetOk(const ModelGeometryDef& p, const PartView& v, const uint8_t* rec, uint32_t bones, uint32_t* reason) {
  using G = MdlGeosetHead;
  const uint32_t format = MdlGet(rec, G::vertexFormat);
  const uint32_t needed = GR_FVF_POSITION | GR_FVF_PALETTE | GR_FVF_NORMAL;
  // The three needed components must all be present and vertex colours absent.
  if ((format & needed) != needed || (format & GR_FVF_COLOR)) return *reason = MDL_COMBINE_PART_FORMAT, false;
  if (!MaterialOk(p, v, MdlGet(rec, G::material), reason)) return false;
  const MdlGeosetParts parts = MdlGeosetSplit(rec);
  const uint32_t groups = MdlGet(rec, G::groupCount), boneCount = MdlGet(rec, G::boneIndexCount);
  for (uint32_t g = 0; g < groups; ++g) {
    // A group value above GROUP_BONES_MAX has its own reason, apart from the index faults below.
    if (ByteGetU32(parts.groupValues + 4 * size_t(g)) > GROUP_BONES_MAX) return *reason = MDL_COMBINE_PART_GROUP, false;
  }
  for (uint32_t b = 0; b < boneCount; ++b) {
    if (ByteGetU32(parts.boneIndices + 4 * size_t(b)) >= bones) return *reason = MDL_COMBINE_PART_INDEX, false;
  }
  // The vertices are regrouped and their indices remapped: every group
  // word, index and seam entry must name something of the geoset.
  *reason = MDL_COMBINE_PART_INDEX;
  const uint32_t vertices = MdlGet(rec, G::vertexCount), size = GrFvfVertexSize(format);
  for (uint32_t k = 0; k < vertices; ++k) {
    // The fourth 32-bit word of a vertex names its group, so it must be below the group count.
    if (RecordWord(parts.vertices + size_t(k) * size, 3) >= groups) return false;
  }
  const uint32_t counts[3] = {MdlGet(rec, G::indexCount1), MdlGet(rec, G::indexCount2), MdlGet(rec, G::indexCount3)};
  for (uint32_t level = 0; level < 3; ++level) {
    // A level without a list is skipped whatever its count says.
    for (uint32_t k = 0; parts.lists[level] && k < counts[level]; ++k) {
      if (ByteGetU16(parts.lists[level] + 2 * size_t(k)) >= vertices) return false;
    }
  }
  const uint8_t* seams = parts.boneIndices + 4 * size_t(boneCount);
  for (uint32_t k = 0; k < MdlGet(rec, G::itemCount); ++k) {
    const uint32_t vertex = RecordWord(seams + size_t(k) * MDL_GEOSET_ITEM_SIZE, 0);
    // Seam vertices must rise strictly, so 3, 7, 9 passes and 3, 7, 7 does not. The test on k
    // keeps the first entry from being compared with one before it.
    if (vertex >= vertices || (k && vertex <= RecordWord(seams + size_t(k - 1) * MDL_GEOSET_ITEM_SIZE, 0))) return false;
  }
  return true;
}

// The group sizes have to divide the bone list exactly: sizes 4 and 3 need a list of 7. Unlike in
// a geoset, a group of no bones is refused.
bool ClothOk(const ModelGeometryDef& p, const PartView& v, const uint8_t* rec, uint32_t bones, uint32_t* reason) {
  using C = MdlClothHead;
  if (!MaterialOk(p, v, MdlGet(rec, C::material), reason)) return false;
  const uint32_t groups = MdlGet(rec, C::groupCount), length = MdlGet(rec, C::boneListLength);
  uint64_t taken = 0;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t n = ByteGetU32(rec + C::SIZE + 4 * size_t(g));
    if (n < 1 || n > GROUP_BONES_MAX) return *reason = MDL_COMBINE_PART_GROUP, false;
    taken += n;
  }
  *reason = MDL_COMBINE_PART_INDEX;
  if (taken != length) return false;
  const uint8_t* list = rec + C::SIZE + 4 * size_t(groups);
  for (uint32_t b = 0; b < length; ++b) {
    if (ByteGetU32(list + 4 * size_t(b)) >= bones) return false;
  }
  const uint32_t anchors = MdlGet(rec, C::anchorCount);
  // The anchors are 36 bytes apart, and the first word of each is its bone.
  const uint8_t* anchor = MdlCombineClothAnchors(rec);
  for (uint32_t a = 0; a < anchors; ++a) {
    if (ByteGetU32(anchor + 36 * size_t(a)) >= bones) return false;
  }
  return true;
}

bool CloudsOk(const ModelGeometryDef& p, const PartView& v, uint32_t bones, uint32_t* reason) {
  for (uint32_t e = 0; e < p.emitterCount; ++e) {
    const uint8_t* rec = p.emitters + size_t(e) * MdlCloudEmitter::SIZE;
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!(MdlGet(rec, MdlCloudEmitter::value16) >= 0.0f)) return *reason = MDL_COMBINE_PART_EMITTER, false;
    const int32_t bone = MdlGet(rec, MdlCloudEmitter::bone);
    // The bone is signed, and -1 is accepted as well as the skeleton's own bones.
    if (bone < -1 || bone >= int32_t(bones)) return *reason = MDL_COMBINE_PART_INDEX, false;
    if (!MaterialOk(p, v, MdlGet(rec, MdlCloudEmitter::material), reason)) return false;
  }
  // A shape is linked to its bone (its first word).
  for (uint32_t s = 0; s < p.shapeCount; ++s) {
    if (RecordWord(p.shapeBlock + size_t(s) * MdlCloudShape::SIZE, 0) >= bones) return *reason = MDL_COMBINE_PART_INDEX, false;
  }
  return true;
}

// 0 when the part can be combined, else the reason it cannot.
uint32_t CheckPart(const ModelGeometryDef& p, const ModelAnimationDef& a, PartView* v) {
  v->def = &p;
  uint32_t reason = 0;
  if (!MarkVisibility(p, a.visibilityTrackCount, v, &reason)) return reason;
  if (p.lightCount || p.lightningCount || p.streakCount) return MDL_COMBINE_PART_LIGHTS;
  if (!MapRuns(p, v, &reason)) return reason;
  if (!CloudsOk(p, *v, a.boneCount, &reason)) return reason;
  for (uint32_t k = 0; k < p.clothCount; ++k) {
    if (!ClothOk(p, *v, p.cloth[k], a.boneCount, &reason)) return reason;
  }
  for (uint32_t k = 0; k < p.geosetCount; ++k) {
    if (!GeosetOk(p, *v, p.geosetRecords[k], a.boneCount, &reason)) return reason;
  }
  return 0;
}

}  // namespace


// ---- Batches ----------------------------------------------------------------------------------

namespace {

// Compares what SameBatch has not already covered. Each side reads the stage arrays of its own
// part from its own first stage, since the same material can lie at different positions in two
// files. The stage counts must be found equal before the arrays are compared.
bool SameStages(const Batch& a, const Batch& b) {
  const ModelStageMaterial &x = a.stageMaterial, &y = b.stageMaterial;
  if (x.materialFlags != y.materialFlags || x.textureFlags != y.textureFlags || x.stageCount != y.stageCount ||
      x.sortOrder != y.sortOrder || x.trackKey != y.trackKey || x.shaderKind != y.shaderKind)
    return false;
  static constexpr uint32_t kWords[] = {MODEL_STAGE_BLIT, MODEL_STAGE_FLAGS, MODEL_STAGE_COORD,
                                        MODEL_STAGE_TRANSFORM_KEY, MODEL_STAGE_OPERATION};
  for (uint32_t k : kWords) {
    const uint32_t* wa = ModelStageArray(*a.part, k) + a.firstStage;
    const uint32_t* wb = ModelStageArray(*b.part, k) + b.firstStage;
    if (!std::equal(wa, wa + x.stageCount, wb)) return false;
  }
  return true;
}

bool SameBinary(const Batch& a, const Batch& b) {
  const ModelBinaryMaterial &x = a.binaryMaterial, &y = b.binaryMaterial;
  const uint32_t constants = x.endConstant - x.firstConstant;
  // The material is compared by its merged name id, because name indices have meaning only inside
  // one part. The three counts are compared here too, so the loops below may use one side's count
  // for both.
  if (x.materialFlags != y.materialFlags || x.textureFlags != y.textureFlags || a.materialNameId != b.materialNameId ||
      x.textureRefCount != y.textureRefCount || x.trackKey != y.trackKey || x.valueCount != y.valueCount ||
      constants != y.endConstant - y.firstConstant)
    return false;
  for (uint32_t k = 0; k < x.textureRefCount; ++k) {
    // Only the slot bits of the blit have to match.
    if (a.refs[k].stageFlags != b.refs[k].stageFlags || (a.refs[k].blit & 0x1F) != (b.refs[k].blit & 0x1F)) return false;
  }
  for (uint32_t k = 0; k < constants; ++k) {
    const ModelMaterialConstant &ca = a.constants[k], &cb = b.constants[k];
    if (ca.kindFlags != cb.kindFlags || ca.trackKey != cb.trackKey || ca.constantId != cb.constantId) return false;
  }
  for (uint32_t k = 0; k < x.valueCount; ++k) {
    if (a.values[k].first != b.values[k].first || a.values[k].transformKey != b.values[k].transformKey) return false;
  }
  return true;
}

bool SameBatch(const Batch& a, const Batch& b) {
  if (a.kind != b.kind || a.visibility != b.visibility || a.entryCount != b.entryCount) return false;
  for (uint32_t k = 0; k < a.entryCount; ++k) {
    // Index bits are masked out because each part numbers its own textures. Index 2 in one part
    // and index 5 in another match when both names have the same merged id; the flag bits must
    // still be equal.
    if (a.textureIds[k] != b.textureIds[k] || (a.textureRefs[k] & ~MDL_TEXTURE_REF_INDEX_MASK) !=
                                                  (b.textureRefs[k] & ~MDL_TEXTURE_REF_INDEX_MASK))
      return false;
  }
  return a.kind == 0 ? SameStages(a, b) : SameBinary(a, b);
}

// The blit of entry k of a batch.
uint32_t EntryBlit(const Batch& b, uint32_t k) {
  return b.kind == 0 ? ModelStageArray(*b.part, MODEL_STAGE_BLIT)[b.firstStage + k] : b.refs[k].blit;
}

// May use only values that SameBatch requires to be equal, or equal batches would hash apart and
// never be merged. The rotation makes the order of the entries count. For binary materials the
// name ids must be set before the call.
uint32_t BatchHash(const Batch& b) {
  uint32_t h = b.kind == 0 ? b.stageMaterial.materialFlags : b.materialNameId;
  for (uint32_t k = 0; k < b.entryCount; ++k) {
    if (b.kind == 0) {
      h ^= (EntryBlit(b, k) & 0x1F) ^ ModelStageArray(*b.part, MODEL_STAGE_OPERATION)[b.firstStage + k];
    } else {
      h ^= b.textureIds[k];
    }
    h = std::rotl(h, 3);
  }
  return h;
}

}  // namespace

// What a part's element finds: its batch, a new one (appended, to be
// dropped with the part), or nothing with `reason` 0 when its slot is
// empty and an element reason when a name could not be given.
static Batch* FindBatch(Combiner* c, const PartView& v, uint32_t m, uint32_t targetFlags,
                                  uint32_t visibility, const HGrTexture* slotSources, uint32_t* reason) {
  const ModelGeometryDef& p = *v.def;
  auto batch = std::make_unique<Batch>();
  Batch& b = *batch;
  b.part = &p;
  b.visibility = visibility;
  if (m < p.stageMaterialCount) {
    b.kind = 0;
    b.stageMaterial = p.stageMaterials[m];
    b.stageMaterial.track = 0;
    // From here on stage and binary materials are handled alike through the entry count, with
    // EntryBlit hiding where the blit is stored.
    b.firstStage = v.firstStage[m];
    b.entryCount = b.stageMaterial.stageCount;
  } else {
    const uint32_t k = m - p.stageMaterialCount;
    b.kind = 1;
    b.binaryMaterial = p.binaryMaterials[k];
    b.binaryMaterial.track = 0;
    b.refs = ModelTextureRefs(p) + v.firstRef[k];
    b.constants = ModelMaterialConstants(p) + b.binaryMaterial.firstConstant;
    b.values = ModelMaterialValues(p) + v.firstValue[k];
    b.entryCount = b.binaryMaterial.textureRefCount;
  }
  *reason = 0;
  // An element that uses an empty slot is dropped before any name is added, so there is nothing to
  // undo; reason 0 keeps it out of the log.
  if (targetFlags & MODEL_GEO_COMBINE_SLOTS_ONLY) {
    for (uint32_t k = 0; k < b.entryCount; ++k) {
      const uint32_t slot = EntryBlit(b, k) & 0x1F;
      if (slot < SLOTS && !slotSources[slot]) return nullptr;
    }
  }
  // An element can fail at its third texture after two names were added. The mark lets it take
  // back those names and the slots they filled.
  const NameMark mark = MarkNames(*c);
  for (uint32_t k = 0; k < b.entryCount; ++k) {
    const uint32_t ref = b.kind == 0 ? ModelStageArray(p, MODEL_STAGE_TEXTURE)[b.firstStage + k] : b.refs[k].texture;
    b.textureRefs[k] = ref;
    b.transformKeys[k] = b.kind == 0 ? ModelStageArray(p, MODEL_STAGE_TRANSFORM_KEY)[b.firstStage + k] : 0;
    b.textureIds[k] = MdlCombineTextureName(c, &p, p.textureNames.names[ref & MDL_TEXTURE_REF_INDEX_MASK],
                                            EntryBlit(b, k), reason);
    if (b.textureIds[k] == UINT32_MAX) {
      UndoNames(c, mark);
      return nullptr;
    }
  }
  if (b.kind == 1) b.materialNameId = MdlCombineMaterialName(c, p.materialNames.names[b.binaryMaterial.nameIndex]);
  // Slots count as used only once all the element's names have ids, and also when an equal batch
  // already exists.
  for (uint32_t k = 0; k < b.entryCount; ++k) {
    const uint32_t slot = EntryBlit(b, k) & 0x1F;
    if (slot < SLOTS) c->slotUsed[slot] = true;
  }
  const uint32_t hash = BatchHash(b);
  // When an equal batch is found, the new one is freed on return and the element joins the
  // existing batch.
  if (Batch* same = c->batchHash.Find(hash, [&](const Batch& other) { return SameBatch(other, b); })) return same;
  // The hash refers to a batch that `batches` owns. The batch object does not move when the vector
  // grows, so the pointers kept in staged_ and pending_ stay valid until Drop.
  c->batchHash.Add(batch.get(), hash);
  c->batches.push_back(std::move(batch));
  return c->batches.back().get();
}

namespace {

// An element found for a part, added to its batch once the whole part passed.
struct Staged {
  Batch* batch;
  uint32_t kind;  // MDL_VISIBILITY_*
  uint32_t index;
};

// Per batch while a part is gathered: what the part adds to it.
struct Pending {
  Batch* batch;
  // Zero until the batch has its first geoset.
  uint32_t format;
  uint64_t vertices;
};

class Gatherer {
 public:
  Gatherer(Combiner* c, ModelGeometryDef* target, const ModelAnimationDef* a, const HGrTexture* slots)
      : c_(*c), target_(*target), anim_(*a), slots_(slots) {}
  // The part's output word.
  uint32_t Part(ModelGeometryDef* part);

 private:
  // Starts from what earlier parts committed and then counts this part's geosets, so the limit
  // covers both: a batch of 60,000 vertices takes 3,000 more, but a further 4,000 would make
  // 67,000 and is refused. The returned pointer holds only until the next call, which may grow the
  // vector.
  Pending* PendingOf(Batch* b) {
    for (Pending& p : pending_) {
      if (p.batch == b) return &p;
    }
    pending_.push_back({b, b->vertexFormat, b->vertexCount});
    return &pending_.back();
  }
  // False when the element is left out.
  bool Find(uint32_t material, uint32_t mark, Batch** batch) {
    uint32_t reason = 0;
    *batch = FindBatch(&c_, view_, material, target_.flags, mark, slots_, &reason);
    // Reason 0 means an empty slot, which is expected and not logged.
    if (!*batch && reason) LogElement(view_.def, reason);
    return *batch != nullptr;
  }
  void Commit(const ModelGeometryDef& p, size_t newBatches);
  void Drop(size_t batches);

  Combiner& c_;
  ModelGeometryDef& target_;
  const ModelAnimationDef& anim_;
  const HGrTexture* slots_;
  PartView view_;
  std::vector<Staged> staged_;
  std::vector<Pending> pending_;
};

// Works in three steps: check the whole part, find a batch for each element and stage it, then
// commit. Until Commit, no existing batch gets new contents, so a part refused halfway is undone
// by removing its new batches and restoring the names, slots and flags.
uint32_t Gatherer::Part(ModelGeometryDef* part) {
  const ModelGeometryDef& p = *part;
  // A part made for another skeleton or visibility set is passed over without a log line.
  if (p.skeletonSignature != anim_.skeletonSignature || p.visibilitySignature != anim_.visibilitySignature) return 0;
  view_ = PartView{};
  if (const uint32_t reason = CheckPart(p, anim_, &view_)) {
    LogPart(part, reason);
    return 0;
  }
  const uint32_t flags = target_.flags, fileFlags = target_.fileFlags;
  // The flags are merged before any element is looked up, so a slots-only flag carried by the part
  // already applies to its own elements, since Find passes the target's flags.
  target_.fileFlags |= p.fileFlags;
  target_.flags |= p.flags;
  const NameMark names = MarkNames(c_);
  const size_t batches = c_.batches.size();
  bool slotUsed[SLOTS];
  // NameMark does not cover the used slots, so they are copied separately for the undo below.
  std::copy(std::begin(c_.slotUsed), std::end(c_.slotUsed), slotUsed);
  staged_.clear();
  pending_.clear();

  // Local totals run ahead of the combiner's, which change only in Commit. An emitter is taken
  // with all its shapes or not at all: at 250 shapes one with 10 is left out, while a later one
  // with 6 still fits and makes 256.
  uint32_t emitters = c_.emitterTotal, shapes = c_.shapeTotal;
  for (uint32_t e = 0; e < p.emitterCount; ++e) {
    const uint8_t* rec = p.emitters + size_t(e) * MdlCloudEmitter::SIZE;
    const uint32_t n = uint32_t(view_.emitterShapes[e].size());
    if (emitters + 1 > kCloudItemsMax || shapes + n > kCloudItemsMax) {
      LogElement(part, kElementCloud);
      continue;
    }
    Batch* batch = nullptr;
    if (!Find(MdlGet(rec, MdlCloudEmitter::material), view_.emitterMarks[e], &batch)) continue;
    ++emitters;
    shapes += n;
    staged_.push_back({batch, MDL_VISIBILITY_EMITTER, e});
  }
  for (uint32_t k = 0; k < p.clothCount; ++k) {
    Batch* batch = nullptr;
    if (Find(MdlGet(p.cloth[k], MdlClothHead::material), view_.clothMarks[k], &batch))
      staged_.push_back({batch, MDL_VISIBILITY_CLOTH, k});
  }
  for (uint32_t k = 0; k < p.geosetCount; ++k) {
    const uint8_t* rec = p.geosetRecords[k];
    const uint64_t vertices = MdlGet(rec, MdlGeosetHead::vertexCount);
    // Tested before the lookup, so a geoset too large for any batch creates neither names nor a
    // batch.
    if (vertices > BATCH_VERTICES_MAX) {
      LogElement(part, kElementVertices);
      continue;
    }
    Batch* batch = nullptr;
    if (!Find(MdlGet(rec, MdlGeosetHead::material), view_.geosetMarks[k], &batch)) continue;
    Pending* pending = PendingOf(batch);
    const uint32_t format = MdlGet(rec, MdlGeosetHead::vertexFormat);
    if (pending->format && pending->format != format) {
      // Undo everything of the part: the refusal leaves the result as if it were absent.
      Drop(batches);
      // Restores the state from the start of the part, including names given to its emitters,
      // cloth and earlier geosets.
      UndoNames(&c_, names);
      std::copy(std::begin(slotUsed), std::end(slotUsed), c_.slotUsed);
      target_.flags = flags;
      target_.fileFlags = fileFlags;
      LogPart(part, MDL_COMBINE_PART_FORMAT);
      return 0;
    }
    // An equal batch adds no name, so leaving the geoset out here leaves nothing behind.
    if (pending->vertices + vertices > BATCH_VERTICES_MAX) {
      LogElement(part, kElementVertices);
      continue;
    }
    pending->format = format;
    pending->vertices += vertices;
    staged_.push_back({batch, MDL_VISIBILITY_GEOSET_PART, k});
  }
  Commit(p, batches);
  // The part counts as kept even when single elements were left out above.
  return p.fileFlags;
}

// Batches are only appended, so those past the old size belong to the part being refused. Each is
// taken out of the hash before it is freed.
void Gatherer::Drop(size_t batches) {
  while (c_.batches.size() > batches) {
    c_.batchHash.Remove(c_.batches.back().get());
    c_.batches.pop_back();
  }
}

void Gatherer::Commit(const ModelGeometryDef& p, size_t newBatches) {
  // The part's new batches count once it is kept.
  for (size_t k = newBatches; k < c_.batches.size(); ++k) {
    // Only batches new with this part add to the totals; an element that joined an existing batch
    // brings no further stages, references or constants.
    const Batch& b = *c_.batches[k];
    if (b.kind == 0) {
      ++c_.stageBatches;
      c_.stageTotal += b.entryCount;
    } else {
      ++c_.binaryBatches;
      c_.refTotal += b.entryCount;
      c_.constantTotal += b.binaryMaterial.endConstant - b.binaryMaterial.firstConstant;
      c_.valueTotal += b.binaryMaterial.valueCount;
    }
  }
  // The shape block holds four runs back to back: shapes, obstacle planes, then one 4-byte value
  // and one 4-byte kind per obstacle. With 3 obstacles the kinds start 12 bytes after the values.
  const uint8_t* planes = p.shapeBlock + size_t(p.shapeCount) * MdlCloudShape::SIZE;
  const uint8_t* values = planes + size_t(p.obstacleCount) * MdlObstaclePlane::SIZE;
  const uint8_t* kinds = values + size_t(p.obstacleCount) * 4;
  for (const Staged& s : staged_) {
    Batch& b = *s.batch;
    if (s.kind == MDL_VISIBILITY_EMITTER) {
      const uint8_t* rec = p.emitters + size_t(s.index) * MdlCloudEmitter::SIZE;
      // The emitter's number within its batch, taken before it is appended. Its shapes store this
      // number, because its index in the part means nothing once parts are mixed.
      const uint32_t emitter = uint32_t(b.emitters.size());
      b.emitters.emplace_back();
      std::memcpy(b.emitters.back().data(), rec, MdlCloudEmitter::SIZE);
      // Follows the ordinal order built by MapRuns, not the order in the file.
      for (uint32_t shape : view_.emitterShapes[s.index]) {
        b.shapes.emplace_back();
        std::memcpy(b.shapes.back().data(), p.shapeBlock + size_t(shape) * MdlCloudShape::SIZE, MdlCloudShape::SIZE);
        b.shapeEmitters.push_back(emitter);
      }
      const uint32_t first = view_.firstObstacle[s.index], n = MdlGet(rec, MdlCloudEmitter::obstacleCount);
      for (uint32_t o = first; o < first + n; ++o) {
        b.obstaclePlanes.emplace_back();
        std::memcpy(b.obstaclePlanes.back().data(), planes + size_t(o) * MdlObstaclePlane::SIZE, MdlObstaclePlane::SIZE);
        b.obstacleValues.push_back(ByteGetU32(values + 4 * size_t(o)));
        b.obstacleKinds.push_back(ByteGetU32(kinds + 4 * size_t(o)));
      }
      ++c_.emitterTotal;
      c_.shapeTotal += uint32_t(view_.emitterShapes[s.index].size());
    } else if (s.kind == MDL_VISIBILITY_CLOTH) {
      // Cloth and geoset records are kept as pointers into the part, while emitters, shapes and
      // obstacles are copied, so the parts must stay loaded as long as the batches are used.
      b.cloth.push_back(p.cloth[s.index]);
    } else {
      const uint8_t* rec = p.geosetRecords[s.index];
      // The first geoset sets the batch's format; Part has already made sure that the later ones
      // have the same.
      if (b.geosets.empty() && !b.vertexCount) {
        b.vertexFormat = MdlGet(rec, MdlGeosetHead::vertexFormat);
        b.vertexSize = GrFvfVertexSize(b.vertexFormat);
        // Each 8 bytes beyond the first 28 count as one texture pair, so a 44-byte vertex has 2.
        // The test keeps the unsigned subtraction from wrapping for smaller vertices.
        b.texPairs = b.vertexSize >= 28 ? (b.vertexSize - 28) / 8 : 0;
      }
      b.geosets.push_back(rec);
      b.vertexCount += MdlGet(rec, MdlGeosetHead::vertexCount);
      b.indexCounts[0] += MdlGet(rec, MdlGeosetHead::indexCount1);
      b.indexCounts[1] += MdlGet(rec, MdlGeosetHead::indexCount2);
      b.indexCounts[2] += MdlGet(rec, MdlGeosetHead::indexCount3);
    }
  }
}

}  // namespace

void MdlCombineGather(Combiner* c, ModelGeometryDef* target, uint32_t count, ModelGeometryDef* const* parts,
                             const ModelAnimationDef* animation, const HGrTexture* slotSources, uint32_t* output) {
  Gatherer gather(c, target, animation, slotSources);
  // The order of the parts matters: earlier ones settle the slot textures, the name ids and the
  // order of the batches, and take their share of the limits first.
  for (uint32_t i = 0; i < count; ++i) output[i] = gather.Part(parts[i]);
  // Each flag adds 0 or 1, which gives the number of distinct slots in use however many elements
  // share one.
  for (bool used : c->slotUsed) c->slotsUsed += used;
}
