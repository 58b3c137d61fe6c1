// The combination's entry and the steps after gathering: the visibility
// lists, the link points, the skeleton rewrite and the tables of the result.
// Every limit of the whole result is checked before the animation definition
// or the target is written, so an abandoned combination changes neither.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlCombineInternal.h"
#include "Engine/Model/MdlInternal.h"

#include <algorithm>

using namespace MdlCombine;

namespace {

// Finishes combining several models into one target after the parts have been gathered.
// MdlCombineModels gathers into a Combiner and then runs Whole in two stages: Prepare builds
// groups, the link table and the compacted bone numbering in working memory and may refuse, and
// Write then replaces the tables of the animation definition and fills the target. The bone
// entries of the Combiner are the shared state, as marks set while building links decide which
// bones survive and which numbers later records receive. Working pools are shared by the whole
// process, so only one combination can run at a time.
constexpr uint32_t kLinkPointsPerBoneMax = 30;
constexpr uint32_t kPopsMax = 255;
constexpr uint32_t kBoneKeptFlags = MODEL_BONE_BILLBOARD | MODEL_BONE_BILLBOARD_VERTICAL;

// Link point record words.
enum : uint32_t { kLinkKey = 0, kLinkX = 1, kLinkBone = 4, kLinkVisibility = 5 };
// Cloud record words.
enum : uint32_t { kEmitterBone = 1, kEmitterMaterial = 2, kShapeBone = 0, kShapeX = 1, kShapeLink = 4 };
constexpr uint32_t kClothMaterial = 2;

// Guards the shared pools and the peak counter, which a nested combination would disturb.
bool g_running = false;
size_t g_poolPeak = 0;

// Gives zeroed memory, or null for a count of 0, so empty tables own no block.
template <typename T>
T* AllocArray(size_t count) {
  return count ? static_cast<T*>(MEMALLOC(count * sizeof(T), MEM_FLAG_ZERO)) : nullptr;
}

// Replaces an array of an animation definition; the old one is freed unless
// it is its base's (a clone shares the arrays it did not replace).
template <typename T>
void ReplaceOwned(T** field, T* base, T* replacement) {
  // Without a base the comparison is against null, so any array present is freed.
  if (*field && *field != base) MemFree(*field);
  *field = replacement;
}

// The link points of the result, before they replace the definition's.
struct LinkTable {
  std::vector<std::array<uint8_t, MdlLinkPoint::SIZE>> records;  // sorted by bone
  std::vector<uint32_t> ownPosition;    // per link point of the definition that is kept
  std::vector<uint32_t> shapePosition;  // per cloud shape, batches in order
};

// The definitions whose skeleton is rewritten: the animation definition and
// each distinct sub-definition.
std::vector<ModelAnimationDef*> Skeletons(ModelAnimationDef* a) {
  // The animation definition comes first and repeats are dropped. RemapBones relies on this: a
  // definition visited twice would have its already compacted bones read with the old numbers.
  std::vector<ModelAnimationDef*> defs{a};
  for (uint32_t i = 0; a->animationFiles && i < a->animationFileNames.count; ++i) {
    ModelAnimationDef* sub = a->animationFiles[i];
    if (sub && std::find(defs.begin(), defs.end(), sub) == defs.end()) defs.push_back(sub);
  }
  return defs;
}

// Holds references only, so the combiner, target and animation must outlive it. Write may run only
// after Prepare has returned 0, since it uses the link table and bone positions without checking
// them again.
class Whole {
 public:
  Whole(Combiner* c, ModelGeometryDef* target, ModelAnimationDef* a) : c_(*c), target_(*target), anim_(*a) {}
  // 0, or the reason the combination is abandoned; nothing is written.
  uint32_t Prepare();
  void Write();

 private:
  bool OwnLinkPoints() const { return !(target_.flags & MODEL_GEO_COMBINE_SLOTS_ONLY); }
  uint32_t BuildLinkTable();
  uint32_t CompactBones();
  void VisibilityLists();
  void RemapBones();
  void RemapBoneSets(ModelAnimationDef* def);
  void NameTables();
  void OrderBatches();
  void StageMaterials();
  void BinaryMaterials();
  void TexTransforms();
  void Clouds();
  void Cloth();

  Combiner& c_;
  ModelGeometryDef& target_;
  ModelAnimationDef& anim_;
  LinkTable links_;
  // Set by CompactBones: surviving bones, those among them with a pose slot, and the bones still
  // open after the last one.
  uint32_t kept_ = 0, poseSlots_ = 0, finalDepth_ = 0;
};

// Gathers the definition's own link points and one new link point per cloud shape, sorts them by
// bone and remembers where each ended up. Those places are later needed by the visibility lists
// and the cloud shapes.
uint32_t Whole::BuildLinkTable() {
  struct Entry {
    std::array<uint8_t, MdlLinkPoint::SIZE> record;
    uint32_t bone;
  };
  std::vector<Entry> entries;
  const uint32_t own = OwnLinkPoints() ? anim_.linkPointCount : 0;
  for (uint32_t k = 0; k < own; ++k) {
    Entry e;
    std::memcpy(e.record.data(), anim_.linkPoints + size_t(k) * MdlLinkPoint::SIZE, MdlLinkPoint::SIZE);
    e.bone = RecordWord(e.record.data(), kLinkBone);
    const uint32_t visibility = RecordWord(e.record.data(), kLinkVisibility);
    // Bones count from 0, so the count itself is out of range. Visibility numbers count from 1
    // with 0 for none, so there the count is the last valid number.
    if (e.bone >= anim_.boneCount || visibility > anim_.visibilityTrackCount) return MDL_COMBINE_WHOLE_LINK_BONE;
    entries.push_back(e);
  }
  for (const auto& batch : c_.batches) {
    for (const auto& shape : batch->shapes) {
      // Starting from zeros leaves the key and visibility of a shape's link point at 0; only its
      // bone and position are filled in.
      Entry e{};
      const uint32_t bone = RecordWord(shape.data(), kShapeBone);
      RecordPutWord(e.record.data(), kLinkBone, bone);
      std::memcpy(e.record.data() + 4 * kLinkX, shape.data() + 4 * kShapeX, 12);
      e.bone = bone;
      entries.push_back(e);
    }
  }
  // A stable order, so that a combination gives the same result every time.
  std::vector<uint32_t> order(entries.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  // Sorts numbers instead of records so that the origin stays known. Bones 5, 2, 5 give the order
  // 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return entries[x].bone < entries[y].bone; });
  links_.records.resize(entries.size());
  links_.ownPosition.resize(own);
  links_.shapePosition.resize(entries.size() - own);
  for (uint32_t at = 0; at < order.size(); ++at) {
    const uint32_t from = order[at];
    links_.records[at] = entries[from].record;
    (from < own ? links_.ownPosition[from] : links_.shapePosition[from - own]) = at;
    BoneEntry& bone = c_.bones[entries[from].bone];
    // The thirty-first link point on one bone abandons the combination. The count is later packed
    // into the bone's flags by CompactBones.
    if (++bone.linkPoints > kLinkPointsPerBoneMax) return MDL_COMBINE_WHOLE_LINK_POINTS;
    // A bone carrying a link point has to survive, but that alone does not earn it a pose slot.
    if (bone.state == BONE_UNUSED) bone.state = BONE_KEPT;
  }
  return 0;
}

// The parent number search over the stack of open bones: pops every entry
// above the parent and answers how many; false when it is not open.
bool MdlCombineFindParent(std::vector<uint32_t>* stack, uint32_t parent, uint32_t* pops) {
  // Parent 0 means the bone has none, so every open bone is closed.
  if (!parent) {
    *pops = uint32_t(stack->size());
    stack->clear();
    return true;
  }
  // With open bones 1, 2, 3 and parent 1, two are popped and 1 stays open. If the parent is not
  // found the stack is unchanged.
  for (size_t at = stack->size(); at-- > 0;) {
    if ((*stack)[at] == parent) {
      *pops = uint32_t(stack->size() - at - 1);
      stack->resize(at + 1);
      return true;
    }
  }
  return false;
}

// Works in two passes: the first extends survival up to the parents, the second hands out new
// positions and turns parent numbers into pop counts.
uint32_t Whole::CompactBones() {
  const uint32_t n = anim_.boneCount;
  std::vector<BoneEntry>& bones = c_.bones;
  // Going from last to first lets a child mark its parent before the parent is visited, so one
  // pass keeps the whole chain up to the root.
  for (uint32_t j = n; j-- > 0;) {
    BoneEntry& bone = bones[j];
    bone.position = -1;
    bone.poseSlot = -1;
    if (bone.state == BONE_UNUSED) continue;
    // The parent number counts from 1, so bone j may name at most j, which is the bone just before
    // it.
    const uint32_t parent = bone.flags & MODEL_BONE_POP_MASK;
    if (parent > j) return MDL_COMBINE_WHOLE_PARENT;  // parents come before their children
    if (parent && bones[parent - 1].state == BONE_UNUSED) bones[parent - 1].state = BONE_KEPT;
  }
  std::vector<uint32_t> stack;
  for (uint32_t j = 0; j < n; ++j) {
    BoneEntry& bone = bones[j];
    if (bone.state == BONE_UNUSED) continue;
    bone.position = int32_t(kept_++);
    // Positions and pose slots are separate numberings. Bones that are posed, unused, kept, posed
    // get positions 0, none, 1, 2 and slots 0, none, none, 1.
    if (bone.state == BONE_POSED) bone.poseSlot = int32_t(poseSlots_++);
    uint32_t pops = 0;
    // This also fails when the parent was closed earlier, which means the bones are not stored
    // depth first.
    if (!MdlCombineFindParent(&stack, bone.flags & MODEL_BONE_POP_MASK, &pops)) return MDL_COMBINE_WHOLE_PARENT;
    if (pops > kPopsMax) return MDL_COMBINE_WHOLE_POPS;
    // The parent number has just been read from the low bits, so it can now be replaced by the
    // pops. With one link point the count of 1 is placed at MODEL_BONE_LINK_SHIFT, and of the old
    // flags only the billboard bits are carried over.
    bone.flags = pops | (bone.linkPoints << MODEL_BONE_LINK_SHIFT) |
                 (bone.state == BONE_KEPT ? uint32_t(MODEL_BONE_NO_SLOT) : 0u) | (bone.flags & kBoneKeptFlags);
    // Pushed as a number counting from 1, because that is how children name their parent.
    stack.push_back(j + 1);
  }
  // Bones still open at the end need closing as well, and their number is held to the same limit.
  if (stack.size() > kPopsMax) return MDL_COMBINE_WHOLE_FINAL_POPS;
  finalDepth_ = uint32_t(stack.size());
  return 0;
}

// Everything here works on the combiner, and a non-zero reason ends it at the first broken limit.
uint32_t Whole::Prepare() {
  // CompactBones rewrites flags, so the bones are copied and the definition keeps its own until
  // Write.
  c_.bones.assign(anim_.boneCount, BoneEntry{});
  for (uint32_t j = 0; j < anim_.boneCount; ++j) {
    const ModelBone& bone = anim_.bones[j];
    std::copy(std::begin(bone.pivot), std::end(bone.pivot), c_.bones[j].pivot);
    c_.bones[j].flags = bone.flags;
  }
  MdlCombineBuildGroups(&c_);
  MdlCombineBuildCopyCmds(&c_);
  MdlCombineMergeSeams(&c_);
  // Running out of groups is only logged; the combination goes on.
  if (MdlCombineNumberGroups(&c_)) {
    MdlDisplayName shown(anim_.name);
    LogMsg(2, "Too many groups for '%S'", shown.text);
  }
  // Has to precede CompactBones, which needs both the link point counts and the bones marked as
  // kept here.
  if (const uint32_t reason = BuildLinkTable()) return reason;
  if (const uint32_t reason = CompactBones()) return reason;
  // RemapBones reads one track per old bone from every skeleton, so a sub-definition with another
  // bone count cannot be rewritten.
  for (const ModelAnimationDef* def : Skeletons(&anim_)) {
    if (def->boneCount != anim_.boneCount) return MDL_COMBINE_WHOLE_SUB_BONES;
  }
  return 0;
}

// One list per visibility object of the skeleton's file: its link points
// (by their place in the new table), then the batches' elements.
void Whole::VisibilityLists() {
  const uint32_t n = anim_.visibilityTrackCount;
  if (!n) return;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> lists(n);
  const uint32_t own = uint32_t(links_.ownPosition.size());
  for (uint32_t k = 0; k < own; ++k) {
    const uint8_t* rec = anim_.linkPoints + size_t(k) * MdlLinkPoint::SIZE;
    const uint32_t v = RecordWord(rec, kLinkVisibility);
    // Link points without a key are left out. Visibility numbers count from 1, hence v - 1.
    if (RecordWord(rec, kLinkKey) && v) lists[v - 1].push_back({MDL_VISIBILITY_LINK_POINT, links_.ownPosition[k]});
  }
  // These counters advance for batches without a visibility object too, so that the indices match
  // the order of parts in the result. A batch without vertices takes no geoset number.
  uint32_t geoset = 0, cloth = 0, emitter = 0;
  for (const auto& batch : c_.batches) {
    const uint32_t v = batch->visibility;
    if (batch->vertexCount) {
      if (v) lists[v - 1].push_back({MDL_VISIBILITY_GEOSET_PART, geoset});
      ++geoset;
    }
    for (size_t k = 0; k < batch->cloth.size(); ++k, ++cloth) {
      if (v) lists[v - 1].push_back({MDL_VISIBILITY_CLOTH, cloth});
    }
    for (size_t k = 0; k < batch->emitters.size(); ++k, ++emitter) {
      if (v) lists[v - 1].push_back({MDL_VISIBILITY_EMITTER, emitter});
    }
  }
  size_t pairs = 0;
  for (const auto& list : lists) pairs += list.size();
  // One block holds the objects and then all pairs, with each object pointing at its first pair.
  // Two objects with 1 and 2 pairs are followed by three pairs in a row.
  auto* block = static_cast<uint8_t*>(MEMALLOC(n * sizeof(ModelVisibilityObject) + pairs * MDL_VISIBILITY_PAIR_SIZE, 0));
  auto* objects = reinterpret_cast<ModelVisibilityObject*>(block);
  uint8_t* at = block + n * sizeof(ModelVisibilityObject);
  for (uint32_t v = 0; v < n; ++v) {
    objects[v] = {uint32_t(lists[v].size()), at};
    for (const auto& [kind, index] : lists[v]) {
      RecordPutWord(at, 0, kind);
      RecordPutWord(at, 1, index);
      at += MDL_VISIBILITY_PAIR_SIZE;
    }
  }
  target_.visibilityObjects = objects;
  target_.visibilityObjectCount = n;
}

void Whole::RemapBones() {
  // Read before the loop, because the first skeleton is the animation definition itself and its
  // count is overwritten on the first turn.
  const uint32_t n = anim_.boneCount;
  for (ModelAnimationDef* def : Skeletons(&anim_)) {
    auto* bones = AllocArray<ModelBone>(kept_);
    for (uint32_t j = 0; j < n; ++j) {
      const BoneEntry& entry = c_.bones[j];
      if (entry.position < 0) continue;
      ModelBone& out = bones[entry.position];
      // Pivot and flags come from the shared bone entry, while the track stays that of each
      // definition.
      std::copy(std::begin(entry.pivot), std::end(entry.pivot), out.pivot);
      out.flags = entry.flags;
      out.track = def->bones[j].track;
    }
    ReplaceOwned(&def->bones, def->base ? def->base->bones : nullptr, bones);
    def->boneCount = kept_;
    RemapBoneSets(def);
  }
  // Only the pop bits are replaced; the other bits of the word are kept.
  anim_.finalPopCount = (anim_.finalPopCount & ~MODEL_BONE_POP_MASK) | finalDepth_;
}

// Deformer bone numbers (1-based) follow their bones; a dropped bone becomes 0.
void Whole::RemapBoneSets(ModelAnimationDef* def) {
  const uint32_t n = def->boneSetCount;
  if (!n) return;
  size_t words = 0;
  for (uint32_t k = 0; k < n; ++k) words += def->boneSets[k].boneCount;
  // One block again: the set heads, then the bone numbers of every set in turn.
  auto* block = static_cast<uint8_t*>(MEMALLOC(n * sizeof(ModelBoneSet) + 4 * words, 0));
  auto* sets = reinterpret_cast<ModelBoneSet*>(block);
  uint8_t* at = block + n * sizeof(ModelBoneSet);
  for (uint32_t k = 0; k < n; ++k) {
    const ModelBoneSet& from = def->boneSets[k];
    sets[k] = {from.sequenceId, from.variant, from.boneCount, at};
    for (uint32_t b = 0; b < from.boneCount; ++b, at += 4) {
      const uint32_t bone = ByteGetU32(from.bones + 4 * size_t(b));
      // The range test comes before the lookup, so numbers outside the skeleton also become 0. Old
      // number 5 whose bone moved to position 2 is written as 3.
      const bool known = bone >= 1 && bone <= c_.bones.size() && c_.bones[bone - 1].position >= 0;
      RecordPutWord(at, 0, known ? uint32_t(c_.bones[bone - 1].position) + 1 : 0);
    }
  }
  ReplaceOwned(&def->boneSets, def->base ? def->base->boneSets : nullptr, sets);
}

void WriteNames(const NameTable& table, ModelNameList* list) {
  // An empty table leaves a cleared list without a block.
  const uint32_t n = uint32_t(table.byId.size());
  *list = ModelNameList{};
  if (!n) return;
  // Holds the pointers first and the texts behind them. Each text is copied with its terminator,
  // so table.bytes has to include the terminators.
  auto* block = static_cast<uint8_t*>(MEMALLOC(n * sizeof(wchar*) + table.bytes, 0));
  auto** names = reinterpret_cast<const wchar**>(block);
  auto* at = reinterpret_cast<wchar*>(block + n * sizeof(wchar*));
  for (uint32_t id = 0; id < n; ++id) {
    const std::u16string& text = table.byId[id]->text;
    std::memcpy(at, text.c_str(), (text.size() + 1) * sizeof(wchar));
    names[id] = at;
    at += text.size() + 1;
  }
  list->count = n;
  list->names = names;
}

void Whole::NameTables() {
  WriteNames(c_.textures, &target_.textureNames);
  WriteNames(c_.materials, &target_.materialNames);
}

// Stage batches take the first material indices, binary batches the next.
void Whole::OrderBatches() {
  // Batches of kinds 1, 0, 1 get material indices 1, 0, 2. StageMaterials and BinaryMaterials walk
  // the batches in the same order, so their records land at these indices; Clouds and Cloth read
  // them later.
  int32_t next = 0;
  for (uint32_t kind = 0; kind < 2; ++kind) {
    for (const auto& batch : c_.batches) {
      if (batch->kind == kind) batch->materialIndex = next++;
    }
  }
}

void Whole::StageMaterials() {
  const uint32_t m = c_.stageBatches, s = c_.stageTotal;
  target_.extendedStages = c_.slotsUsed;
  if (!m) return;
  // The materials and all stage columns share one zeroed block, each column holding one 32-bit
  // value per stage.
  target_.stageMaterials = static_cast<ModelStageMaterial*>(
      MEMALLOC(m * sizeof(ModelStageMaterial) + size_t(MODEL_STAGE_ARRAYS) * s * 4, MEM_FLAG_ZERO));
  target_.stageMaterialCount = m;
  target_.stageCount = s;
  uint32_t* out[MODEL_STAGE_ARRAYS];
  for (uint32_t k = 0; k < MODEL_STAGE_ARRAYS; ++k) out[k] = ModelStageArray(target_, k);
  uint32_t material = 0, stage = 0;
  for (const auto& batch : c_.batches) {
    if (batch->kind != 0) continue;
    const Batch& b = *batch;
    target_.stageMaterials[material++] = b.stageMaterial;
    for (uint32_t k = 0; k < b.entryCount; ++k, ++stage) {
      const uint32_t from = b.firstStage + k;
      // Only the low five bits of the blit value are carried over.
      out[MODEL_STAGE_BLIT][stage] = ModelStageArray(*b.part, MODEL_STAGE_BLIT)[from] & 0x1F;
      out[MODEL_STAGE_FLAGS][stage] = ModelStageArray(*b.part, MODEL_STAGE_FLAGS)[from];
      out[MODEL_STAGE_COORD][stage] = ModelStageArray(*b.part, MODEL_STAGE_COORD)[from];
      out[MODEL_STAGE_TRANSFORM_KEY][stage] = b.transformKeys[k];
      out[MODEL_STAGE_TRANSFORM][stage] = 0;
      out[MODEL_STAGE_OPERATION][stage] = ModelStageArray(*b.part, MODEL_STAGE_OPERATION)[from];
      // The index part becomes the number in the combined name table, while the bits outside the
      // index mask come from the part's reference.
      out[MODEL_STAGE_TEXTURE][stage] = b.textureIds[k] | (b.textureRefs[k] & ~MDL_TEXTURE_REF_INDEX_MASK);
    }
  }
  // The block was sized from totals counted while gathering, so a mismatch means the loops and the
  // allocation disagree.
  EDASSERT(material == m && stage == s);
}

void Whole::BinaryMaterials() {
  const uint32_t B = c_.binaryBatches, R = c_.refTotal, C = c_.constantTotal, V = c_.valueTotal;
  if (!B) return;
  // The extra alignment bytes leave room to align the constants, which come after the texture
  // references.
  const size_t bytes = size_t(B) * sizeof(ModelBinaryMaterial) + size_t(R) * sizeof(ModelTextureRef) +
                       alignof(ModelMaterialConstant) + size_t(C) * sizeof(ModelMaterialConstant) +
                       size_t(V) * sizeof(ModelMaterialValue);
  target_.binaryMaterials = static_cast<ModelBinaryMaterial*>(MEMALLOC(bytes, MEM_FLAG_ZERO));
  target_.binaryMaterialCount = B;
  target_.textureRefCount = R;
  target_.constantCount = C;
  target_.valueCount = V;
  ModelTextureRef* refs = ModelTextureRefs(target_);
  ModelMaterialConstant* constants = ModelMaterialConstants(target_);
  ModelMaterialValue* values = ModelMaterialValues(target_);
  uint32_t material = 0, ref = 0, constant = 0, value = 0;
  for (const auto& batch : c_.batches) {
    if (batch->kind != 1) continue;
    const Batch& b = *batch;
    const ModelBinaryMaterial& from = b.binaryMaterial;
    const uint32_t count = from.endConstant - from.firstConstant;
    // The range of constants is moved to the shared table: a first material with 3 constants gets
    // 0 to 3, and a second with 2 gets 3 to 5, the end not included.
    target_.binaryMaterials[material++] = {from.materialFlags, from.textureFlags, b.materialNameId,
                                           from.textureRefCount, from.trackKey, 0, constant, constant + count,
                                           from.valueCount};
    for (uint32_t k = 0; k < b.entryCount; ++k) {
      refs[ref++] = {b.refs[k].stageFlags, b.textureIds[k] | (b.textureRefs[k] & ~MDL_TEXTURE_REF_INDEX_MASK),
                     b.refs[k].blit & 0x1F};
    }
    for (uint32_t k = 0; k < count; ++k) {
      const ModelMaterialConstant& c = b.constants[k];
      constants[constant++] = {c.kindFlags, c.trackKey, 0, c.constantId, nullptr};
    }
    for (uint32_t k = 0; k < from.valueCount; ++k) values[value++] = {b.values[k].first, 0, b.values[k].transformKey};
  }
  EDASSERT(material == B && ref == R && constant == C && value == V);
}

// Only the texture transforms a combined stage or material value names are kept, in their order.
void Whole::TexTransforms() {
  std::vector<uint32_t> keys;
  for (const auto& batch : c_.batches) {
    const Batch& b = *batch;
    if (b.kind == 0) {
      for (uint32_t k = 0; k < b.entryCount; ++k) keys.push_back(b.transformKeys[k]);
    } else {
      for (uint32_t k = 0; k < b.binaryMaterial.valueCount; ++k) keys.push_back(b.values[k].transformKey);
    }
  }
  // Key 0 names no transform. Repeated keys can stay, because the list serves only for lookups.
  std::erase(keys, 0u);
  std::sort(keys.begin(), keys.end());
  std::vector<ModelTexTransform> keptTransforms;
  for (uint32_t k = 0; k < anim_.texTransformCount; ++k) {
    const ModelTexTransform& t = anim_.texTransforms[k];
    // The definition is walked in its own order and the sorted keys are only searched, so the kept
    // transforms keep their sequence.
    if (std::binary_search(keys.begin(), keys.end(), t.key)) keptTransforms.push_back(t);
  }
  auto* table = AllocArray<ModelTexTransform>(keptTransforms.size());
  std::copy(keptTransforms.begin(), keptTransforms.end(), table);
  ReplaceOwned(&anim_.texTransforms, anim_.base ? anim_.base->texTransforms : nullptr, table);
  anim_.texTransformCount = uint32_t(keptTransforms.size());
}

void Whole::Clouds() {
  const uint32_t E = c_.emitterTotal, S = c_.shapeTotal;
  if (!E) return;
  uint32_t K = 0;
  for (const auto& batch : c_.batches) K += uint32_t(batch->obstaclePlanes.size());
  target_.emitters = static_cast<uint8_t*>(MEMALLOC(size_t(E) * MdlCloudEmitter::SIZE, 0));
  const size_t shapeBytes = size_t(S) * MdlCloudShape::SIZE;
  // Four parts lie behind each other: the shapes, then for all obstacles the planes, the values
  // and the kinds.
  target_.shapeBlock = static_cast<uint8_t*>(MEMALLOC(shapeBytes + size_t(K) * MDL_OBSTACLE_BYTES, 0));
  std::vector<std::array<uint8_t, MdlCloudShape::SIZE>> shapes;
  std::vector<uint32_t> owners;
  uint8_t* planes = target_.shapeBlock + shapeBytes;
  uint8_t* values = planes + size_t(K) * MdlObstaclePlane::SIZE;
  uint8_t* kinds = values + size_t(K) * 4;
  uint32_t emitter = 0, obstacle = 0;
  for (const auto& batch : c_.batches) {
    const Batch& b = *batch;
    const uint32_t firstEmitter = emitter;
    for (const auto& from : b.emitters) {
      uint8_t* rec = target_.emitters + size_t(emitter++) * MdlCloudEmitter::SIZE;
      std::memcpy(rec, from.data(), MdlCloudEmitter::SIZE);
      // Bone 0 is a bone too; only -1 means none.
      const int32_t bone = int32_t(RecordWord(rec, kEmitterBone));
      // The bone number is replaced by the bone's pose slot. This uses numbers given out by
      // CompactBones and not the bone's new position.
      if (bone >= 0) RecordPutWord(rec, kEmitterBone, uint32_t(c_.bones[bone].poseSlot));
      RecordPutWord(rec, kEmitterMaterial, uint32_t(b.materialIndex));
    }
    for (size_t k = 0; k < b.shapes.size(); ++k) {
      shapes.push_back(b.shapes[k]);
      // Shapes are counted across all batches in the same order BuildLinkTable added them, so the
      // running number finds the right link point.
      RecordPutWord(shapes.back().data(), kShapeLink, links_.shapePosition[shapes.size() - 1]);
      // A shape names its emitter within its batch; with 2 emitters written before the batch,
      // local emitter 1 becomes 3.
      owners.push_back(firstEmitter + b.shapeEmitters[k]);
    }
    for (size_t k = 0; k < b.obstaclePlanes.size(); ++k, ++obstacle) {
      std::memcpy(planes + size_t(obstacle) * MdlObstaclePlane::SIZE, b.obstaclePlanes[k].data(), MdlObstaclePlane::SIZE);
      RecordPutWord(values, obstacle, b.obstacleValues[k]);
      RecordPutWord(kinds, obstacle, b.obstacleKinds[k]);
    }
  }
  // Shapes are drawn in the order of the low byte of their link point's place.
  std::vector<uint32_t> order(S);
  for (uint32_t k = 0; k < S; ++k) order[k] = k;
  // This must follow the link rewrite above, which changes the bytes being compared. Equal keys
  // keep their gathered order.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    return MdlGet(shapes[x].data(), MdlCloudShape::sortKey) < MdlGet(shapes[y].data(), MdlCloudShape::sortKey);
  });
  target_.shapeOwners = static_cast<uint8_t*>(MEMALLOC(S, 0));
  target_.shapeLocalIndices = static_cast<uint8_t*>(MEMALLOC(S, 0));
  std::vector<uint32_t> ordinals(E, 0);
  for (uint32_t at = 0; at < S; ++at) {
    const uint32_t from = order[at];
    std::memcpy(target_.shapeBlock + size_t(at) * MdlCloudShape::SIZE, shapes[from].data(), MdlCloudShape::SIZE);
    target_.shapeOwners[at] = uint8_t(owners[from]);
    // Numbers the shapes of each emitter in drawing order: owners 0, 1, 0 give 0, 0, 1. Owner and
    // number are each stored in a single byte.
    target_.shapeLocalIndices[at] = uint8_t(ordinals[owners[from]]++);
  }
  target_.emitterCount = E;
  target_.shapeCount = S;
  target_.obstacleCount = K;
}

// Cloth copies name pose slots instead of bones and their batch's material.
void Whole::Cloth() {
  EDASSERT(!target_.cloth && !target_.clothCount);
  // The first pass only adds up sizes, so the pointer table and all record copies fit into one
  // block.
  size_t count = 0, bytes = 0;
  for (const auto& batch : c_.batches) {
    for (const uint8_t* rec : batch->cloth) {
      uint64_t size = 0;
      const bool sized = MdlClothRecordSize(rec, &size);
      EDASSERT(sized);
      bytes += size_t(size);
      ++count;
    }
  }
  if (!count) return;
  auto* block = static_cast<uint8_t*>(MEMALLOC(count * sizeof(uint8_t*) + bytes, 0));
  auto** table = reinterpret_cast<const uint8_t**>(block);
  uint8_t* at = block + count * sizeof(uint8_t*);
  // Rewrites the bone number in place, in the copy and not in the part's record.
  auto slot = [&](uint8_t* word) {
    const uint32_t bone = ByteGetU32(word);
    RecordPutWord(word, 0, uint32_t(c_.bones[bone].poseSlot));
  };
  size_t k = 0;
  for (const auto& batch : c_.batches) {
    for (const uint8_t* rec : batch->cloth) {
      uint64_t size = 0;
      MdlClothRecordSize(rec, &size);
      std::memcpy(at, rec, size_t(size));
      const uint32_t groups = MdlGet(at, MdlClothHead::groupCount), length = MdlGet(at, MdlClothHead::boneListLength);
      // The bone list follows the group sizes: with 2 groups it starts 8 bytes behind the head.
      for (uint32_t b = 0; b < length; ++b) slot(at + MdlClothHead::SIZE + 4 * size_t(groups + b));
      // The anchors are located in the source record and the same offset is applied to the copy,
      // so it does not matter that the copy is already being changed.
      uint8_t* anchors = at + (MdlCombineClothAnchors(rec) - rec);
      // Each anchor is 36 bytes long and starts with its bone.
      for (uint32_t a = 0; a < MdlGet(at, MdlClothHead::anchorCount); ++a) slot(anchors + 36 * size_t(a));
      RecordPutWord(at, kClothMaterial, uint32_t(batch->materialIndex));
      table[k++] = at;
      at += size;
    }
  }
  target_.cloth = table;
  target_.clothCount = uint32_t(count);
}

void Whole::Write() {
  // Must come first, as it still reads the definition's old link points, which are replaced right
  // after.
  VisibilityLists();
  // The link points of the result replace the definition's.
  auto* linkPoints = links_.records.empty()
                         ? nullptr
                         : static_cast<uint8_t*>(MEMALLOC(links_.records.size() * MdlLinkPoint::SIZE, 0));
  for (size_t k = 0; k < links_.records.size(); ++k)
    std::memcpy(linkPoints + k * MdlLinkPoint::SIZE, links_.records[k].data(), MdlLinkPoint::SIZE);
  // The old array is freed here unless it belongs to the base, so nothing may use it afterwards.
  ReplaceOwned(&anim_.linkPoints, anim_.base ? anim_.base->linkPoints : nullptr, linkPoints);
  anim_.linkPointCount = uint32_t(links_.records.size());
  RemapBones();
  NameTables();
  OrderBatches();
  StageMaterials();
  BinaryMaterials();
  TexTransforms();
  MdlCombineEmitVertices(&c_);
  MdlCombineEmitIndices(&c_);
  MdlCombineBuildGeosets(&c_, &target_);
  Clouds();
  Cloth();
  // Lightning is never combined.
  target_.lightningCount = 0;
  target_.lightning = target_.lightningEndpoints = target_.lightningPoints = nullptr;
  if (target_.flags & MODEL_GEO_UNBONED_PART) target_.boneCount = poseSlots_;
}

void DestroyPools() {
  // Measured before the pools are destroyed, while they still hold their blocks.
  NotePoolBytes();
  BlockPoolDestroy(CopyVertexPool().Raw());
  BlockPoolDestroy(GroupDataPool().Raw());
  BlockPoolDestroy(SeamVertexPool().Raw());
  BlockPoolDestroy(SeamGroupPool().Raw());
  BlockPoolDestroy(SeamCopyCmdPool().Raw());
}

}  // namespace

namespace MdlCombine {
// Each pool is built on the first call of its accessor and stays available until the program ends;
// DestroyPools only releases its contents.
TBlockPool<CopyVertex>& CopyVertexPool() {
  static TBlockPool<CopyVertex> pool("MdlCombine::CopyVertex");
  return pool;
}
TBlockPool<GroupData>& GroupDataPool() {
  static TBlockPool<GroupData> pool("MdlCombine::GroupData");
  return pool;
}
TBlockPool<SeamVertex>& SeamVertexPool() {
  static TBlockPool<SeamVertex> pool("MdlCombine::SeamVertex");
  return pool;
}
TBlockPool<SeamGroup>& SeamGroupPool() {
  static TBlockPool<SeamGroup> pool("MdlCombine::SeamGroup");
  return pool;
}
TBlockPool<SeamCopyCmd>& SeamCopyCmdPool() {
  static TBlockPool<SeamCopyCmd> pool("MdlCombine::SeamCopyCmd");
  return pool;
}
// Keeps the highest total seen across the five pools during the current combination.
void NotePoolBytes() {
  const size_t bytes = BlockPoolBytes(CopyVertexPool().Raw()) + BlockPoolBytes(GroupDataPool().Raw()) +
                       BlockPoolBytes(SeamVertexPool().Raw()) + BlockPoolBytes(SeamGroupPool().Raw()) +
                       BlockPoolBytes(SeamCopyCmdPool().Raw());
  g_poolPeak = std::max(g_poolPeak, bytes);
}
}  // namespace MdlCombine

size_t MdlCombinePoolsPeakBytes() { return g_poolPeak; }

// True when any of the five pools still has chunks. Asking also builds a pool that has not been
// used yet.
bool MdlCombinePoolsHoldMemory() {
  return CopyVertexPool().Raw()->chunks || GroupDataPool().Raw()->chunks || SeamVertexPool().Raw()->chunks ||
         SeamGroupPool().Raw()->chunks || SeamCopyCmdPool().Raw()->chunks;
}

// Runs one combination from start to end. The target must come in without geosets or cloth, and a
// nested call is stopped by the assertion on g_running.
void MdlCombineModels(ModelGeometryDef* target, uint32_t count, ModelGeometryDef* const* parts,
                      ModelAnimationDef* animation, const HGrTexture* slotSources, uint32_t* output) {
  EDASSERT(target && animation && slotSources && (output || !count));
  EDASSERT(!g_running);
  EDASSERT(!target->geosets && !target->geosetCount && !target->geosetRecords && !target->cloth);
  g_running = true;
  g_poolPeak = 0;
  target->skeletonSignature = animation->skeletonSignature;
  target->visibilitySignature = animation->visibilitySignature;
  // Remembered because they must be put back if the combination is abandoned after gathering.
  const uint32_t flags = target->flags, fileFlags = target->fileFlags;
  {
    // The inner scope destroys the combiner before DestroyPools runs, so whatever it still refers
    // to in the pools is not outlived by it.
    Combiner combiner;
    MdlCombineGather(&combiner, target, count, parts, animation, slotSources, output);
    Whole whole(&combiner, target, animation);
    if (const uint32_t reason = whole.Prepare()) {
      MdlDisplayName shown(animation->name);
      LogMsg(2, "Model: combination for '%S' abandoned (%u)", shown.text, reason);
      target->flags = flags;
      target->fileFlags = fileFlags;
      // Clears the result of every part. With a count of 0 the pointer may be null, and the range
      // is then empty.
      std::fill(output, output + count, 0u);
    } else {
      whole.Write();
    }
  }
  DestroyPools();
  g_running = false;
}
