// The geometry merge of a combination: every batch's vertices are regrouped
// by the bone sets that move them, copied in runs that share a group, and
// vertices on the seams between parts are welded when they carry one key and
// the same texture coordinates; then the batch's vertices, index lists and
// geosets are written. Parts are checked whole before they are gathered
// (group words, index values and seam entries in range), so the assertions
// here guard the combiner's own bookkeeping.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Model/MdlCombineInternal.h"
#include "Engine/Model/MdlDecompApi.h"
#include "Engine/Model/MdlInternal.h"

#include <algorithm>
#include <bit>

using namespace MdlCombine;

namespace {

// Vertex layout of a combined batch: position, group word, normal, texture pairs.
constexpr uint32_t kGroupWordAt = 12;
// The normal starts right after the 4-byte group word. Position, group word and normal are handled
// separately from the texture pairs because welding shares a position and a normal but needs equal
// texture coordinates.
constexpr uint32_t kNormalAt = 16;
// Seam entry words: vertex index, key A, key B.
enum : uint32_t { kSeamVertex = 0, kSeamKeyA = 1, kSeamKeyB = 2 };

// Runs keep the order in which they are appended, and that becomes their output order within the
// group. The old tail is read for both links, so lastRun must be updated last.
void RunAppend(GroupData* g, CopyVertex* run) {
  run->prev = g->lastRun;
  run->next = nullptr;
  (g->lastRun ? g->lastRun->next : g->firstRun) = run;
  g->lastRun = run;
}

// The run must be in this group's list. A null prev or next is taken to mean the head or tail, so
// passing another group's end run would overwrite this group's ends.
void RunUnlink(GroupData* g, CopyVertex* run) {
  (run->prev ? run->prev->next : g->firstRun) = run->next;
  (run->next ? run->next->prev : g->lastRun) = run->prev;
  run->prev = run->next = nullptr;
}

// The run only points at its first source vertex, so the geoset record has to stay in memory until
// MdlCombineCopyVertices has read it.
CopyVertex* NewRun(uint32_t count, const uint8_t* first, uint32_t firstIndex, uint32_t geoset) {
  return CopyVertexPool().New(CopyVertex{nullptr, nullptr, count, first, firstIndex, geoset, nullptr});
}

// A posed bone is one that something besides a seam vertex needs: cloth, an emitter or an ordinary
// vertex. MdlCombineMergeSeams keeps only such bones when it can.
void MarkPosed(Combiner* c, const GroupData* g) {
  for (uint32_t k = 0; k < g->boneCount; ++k) c->bones[g->bones[k]].state = BONE_POSED;
}

void MarkPosed(Combiner* c, uint32_t bone) { c->bones[bone].state = BONE_POSED; }

uint32_t SeamWord(const uint8_t* seams, uint32_t entry, uint32_t word) {
  return RecordWord(seams + size_t(entry) * MDL_GEOSET_ITEM_SIZE, word);
}

// The seam entries follow the bone index list, which takes 4 bytes per bone.
const uint8_t* SeamEntries(const uint8_t* rec, const MdlGeosetParts& parts) {
  return parts.boneIndices + 4 * size_t(MdlGet(rec, MdlGeosetHead::boneIndexCount));
}

SeamVertex* FindSeam(Combiner* c, uint32_t a, uint32_t b, const uint8_t* vertex) {
  // The sum is only a bucket hash: keys (1,4) and (2,3) both give 5, so the lookup compares both
  // words. Order counts too, (1,4) and (4,1) being different seams.
  const uint32_t hash = a + b;
  if (SeamVertex* found = c->seams.Find(hash, [&](const SeamVertex& s) { return s.keyA == a && s.keyB == b; }))
    return found;
  SeamVertex* s = SeamVertexPool().New();
  *s = SeamVertex{};
  s->keyA = a;
  s->keyB = b;
  // The first vertex met with a key supplies the position and normal for every later copy, in
  // whatever batch, which is what closes the seam.
  std::memcpy(s->position, vertex, sizeof(s->position));
  std::memcpy(s->normal, vertex + kNormalAt, sizeof(s->normal));
  c->seams.Add(s, hash);
  return s;
}

// A seam copy: it reuses an output vertex of its key in its batch with the
// same texture coordinates, or becomes the vertex a new command writes.
void AddSeamCopy(Combiner* c, Batch* b, GroupData* g, CopyVertex* run, const uint8_t* seams, uint32_t entry) {
  SeamVertex* s = FindSeam(c, SeamWord(seams, entry, kSeamKeyA), SeamWord(seams, entry, kSeamKeyB), run->first);
  // The group is recorded even when the copy reuses a vertex below, so that the merge sees the
  // bones of every part that meets here. Repeated groups do no harm, since the merge filters by
  // bone.
  SeamGroup* sg = SeamGroupPool().New(SeamGroup{nullptr, g});
  (s->lastGroup ? s->lastGroup->next : s->groups) = sg;
  s->lastGroup = sg;
  for (SeamCopyCmd* cmd = s->commands; cmd; cmd = cmd->next) {
    // The batch must match because indices reach only their own batch's vertex buffer. A seam
    // across two batches therefore gets one command in each.
    if (cmd->batch == b && MdlFvfUvEqual(b->vertexFormat, b->vertexSize, cmd->first->first, run->first)) {
      // Here next links the command's copies, not a group's runs. Such a run writes no vertex and
      // keeps a null seam; MdlCombineEmitVertices only points its remap entry at the vertex of
      // cmd->first.
      run->next = cmd->copies;
      cmd->copies = run;
      return;
    }
  }
  SeamCopyCmd* cmd = SeamCopyCmdPool().New(SeamCopyCmd{nullptr, run, nullptr, g, b});
  (s->lastCommand ? s->lastCommand->next : s->commands) = cmd;
  s->lastCommand = cmd;
  // Only the run that writes the vertex carries the seam, and this is how the emit step knows to
  // look for welded copies.
  run->seam = s;
  RunAppend(g, run);
  g->flags |= GROUP_USED_BY_VERTICES;
}

}  // namespace

// Frees only what the batch still owns: MdlCombineBuildGeosets nulls each pointer it hands to a
// geoset.
Batch::~Batch() {
  MemFree(vertexBuffer);
  for (uint16_t* list : indexLists) MemFree(list);
}

// Bones are sorted before hashing and comparing, so {7,2} and {2,7} yield one group. For {2,7} the
// hash goes 2 to 16, then 16^7 = 23 to 184.
GroupData* MdlCombineFindGroup(Batch* batch, uint32_t count, const uint32_t* bones) {
  EDASSERT(count >= 1 && count <= GROUP_BONES_MAX);
  uint32_t sorted[GROUP_BONES_MAX];
  std::copy(bones, bones + count, sorted);
  std::sort(sorted, sorted + count);
  uint32_t hash = 0;
  for (uint32_t k = 0; k < count; ++k) hash = std::rotl(hash ^ sorted[k], 3);
  GroupData* g = batch->groupHash.Find(
      hash, [&](const GroupData& x) { return x.boneCount == count && std::equal(sorted, sorted + count, x.bones); });
  if (g) return g;
  g = GroupDataPool().New();
  *g = GroupData{};
  g->boneCount = count;
  std::copy(sorted, sorted + count, g->bones);
  // A new group has no flags and no number. It gets a number only if cloth or a vertex run flags
  // it before MdlCombineNumberGroups.
  g->index = -1;
  batch->groupHash.Add(g, hash);
  return g;
}

void MdlCombineBuildGroups(Combiner* c) {
  for (const auto& batch : c->batches) {
    Batch* b = batch.get();
    for (const uint8_t* rec : b->cloth) {
      const uint32_t groups = MdlGet(rec, MdlClothHead::groupCount);
      // The group sizes come first, then one flat bone list that they cut up: sizes 2,1 with bones
      // 5,9,4 mean {5,9} and {4}.
      const uint8_t* list = rec + MdlClothHead::SIZE + 4 * size_t(groups);
      uint32_t taken = 0;
      for (uint32_t k = 0; k < groups; ++k) {
        const uint32_t count = RecordWord(rec + MdlClothHead::SIZE, k);
        uint32_t bones[GROUP_BONES_MAX];
        for (uint32_t j = 0; j < count; ++j) MarkPosed(c, bones[j] = RecordWord(list, taken + j));
        MdlCombineFindGroup(b, count, bones)->flags |= GROUP_USED_BY_CLOTH;
        taken += count;
      }
      EDASSERT(taken == MdlGet(rec, MdlClothHead::boneListLength));
      const uint8_t* anchors = MdlCombineClothAnchors(rec);
      for (uint32_t a = 0; a < MdlGet(rec, MdlClothHead::anchorCount); ++a) {
        const uint32_t bone = RecordWord(anchors + 36 * size_t(a), 0);
        MarkPosed(c, bone);
        MdlCombineFindGroup(b, 1, &bone)->flags |= GROUP_USED_BY_CLOTH;
      }
    }
    b->geosetGroups.resize(b->geosets.size());
    for (size_t i = 0; i < b->geosets.size(); ++i) {
      const uint8_t* rec = b->geosets[i];
      const MdlGeosetParts parts = MdlGeosetSplit(rec);
      const uint32_t groups = MdlGet(rec, MdlGeosetHead::groupCount);
      uint32_t taken = 0;
      for (uint32_t k = 0; k < groups; ++k) {
        const uint32_t count = RecordWord(parts.groupValues, k);
        uint32_t bones[GROUP_BONES_MAX];
        for (uint32_t j = 0; j < count; ++j) bones[j] = RecordWord(parts.boneIndices, taken + j);
        // Unlike cloth groups, these are neither flagged nor posed yet. A group listed by a geoset
        // but used by no vertex thus stays out of the output.
        b->geosetGroups[i].push_back(MdlCombineFindGroup(b, count, bones));
        taken += count;
      }
      EDASSERT(taken == MdlGet(rec, MdlGeosetHead::boneIndexCount));
    }
    // Bone 0 is a bone too; only -1 means none.
    for (const auto& emitter : b->emitters) {
      const int32_t bone = int32_t(RecordWord(emitter.data(), 1));
      if (bone >= 0) MarkPosed(c, uint32_t(bone));
    }
  }
}

void MdlCombineBuildCopyCmds(Combiner* c) {
  for (const auto& batch : c->batches) {
    Batch* b = batch.get();
    b->remaps.resize(b->geosets.size());
    for (uint32_t i = 0; i < b->geosets.size(); ++i) {
      const uint8_t* rec = b->geosets[i];
      const MdlGeosetParts parts = MdlGeosetSplit(rec);
      const uint32_t n = MdlGet(rec, MdlGeosetHead::vertexCount);
      const uint32_t seamCount = MdlGet(rec, MdlGeosetHead::itemCount);
      const uint8_t* seams = SeamEntries(rec, parts);
      const std::vector<GroupData*>& table = b->geosetGroups[i];
      const uint32_t size = b->vertexSize;
      b->remaps[i].assign(n, 0);
      uint32_t seam = 0;
      // The cursor moves only forward, so seam entries must be in ascending vertex order without
      // repeats. An entry that is passed over blocks all later ones and trips the assertion after
      // the loop.
      auto isSeam = [&](uint32_t v) { return seam < seamCount && SeamWord(seams, seam, kSeamVertex) == v; };
      for (uint32_t v = 0; v < n;) {
        const uint8_t* vertex = parts.vertices + size_t(v) * size;
        const uint32_t word = RecordWord(vertex, kGroupWordAt / 4);
        GroupData* g = table[word];
        if (isSeam(v)) {
          // A seam vertex is a run of its own and does not pose its bones; otherwise the merge
          // could not tell which bones something else moves.
          CopyVertex* run = NewRun(1, vertex, v, i);
          AddSeamCopy(c, b, g, run, seams, seam++);
          ++v;
          continue;
        }
        MarkPosed(c, g);
        const uint32_t start = v;
        // A run ends at a new group word or a seam vertex. Group words 0,0,0,1,1 with a seam at
        // vertex 1 give runs 0, 1, 2 and 3-4.
        for (++v; v < n && !isSeam(v) && RecordWord(parts.vertices + size_t(v) * size, kGroupWordAt / 4) == word;) ++v;
        RunAppend(g, NewRun(v - start, vertex, start, i));
        g->flags |= GROUP_USED_BY_VERTICES;
      }
      EDASSERT(seam == seamCount);
    }
  }
}

// Gives all copies of a seam one bone set, the union of their posed bones. It needs the copy
// commands of every batch, since seams span batches and a bone may be posed by any of them, and
// must precede numbering because it creates, fills and empties groups.
void MdlCombineMergeSeams(Combiner* c) {
  for (SeamVertex* seam : c->seams) {
    SeamVertex& s = *seam;
    uint32_t bones[GROUP_BONES_MAX], count = 0;
    std::vector<uint32_t> extra;
    for (const SeamGroup* sg = s.groups; sg; sg = sg->next) {
      for (uint32_t k = 0; k < sg->group->boneCount; ++k) {
        const uint32_t bone = sg->group->bones[k];
        if (c->bones[bone].state != BONE_POSED || std::find(bones, bones + count, bone) != bones + count) continue;
        if (count < GROUP_BONES_MAX) {
          // Bones past the limit are dropped in the order found; extra serves only to log each
          // dropped bone once per seam.
          bones[count++] = bone;
        } else if (std::find(extra.begin(), extra.end(), bone) == extra.end()) {
          extra.push_back(bone);
          LogMsg(2, "too many seam groups for combine");
        }
      }
    }
    if (!count) {
      // Nothing else moves these bones: the copies keep their own groups.
      for (const SeamGroup* sg = s.groups; sg; sg = sg->next) MarkPosed(c, sg->group);
      continue;
    }
    for (SeamCopyCmd* cmd = s.commands; cmd; cmd = cmd->next) {
      // Groups belong to a batch, so the same bone set is looked up, or created, separately for
      // each command's batch.
      GroupData* g = MdlCombineFindGroup(cmd->batch, count, bones);
      if (g == cmd->group) continue;
      GroupData* old = cmd->group;
      RunUnlink(old, cmd->first);
      // Only the vertex flag is cleared. A group that cloth also uses keeps its other flag and
      // still gets a number.
      if (!old->firstRun) old->flags &= ~GROUP_USED_BY_VERTICES;
      RunAppend(g, cmd->first);
      g->flags |= GROUP_USED_BY_VERTICES;
      cmd->group = g;
    }
  }
}

bool MdlCombineNumberGroups(Combiner* c) {
  bool tooMany = false;
  for (const auto& batch : c->batches) {
    int32_t next = 0;
    for (GroupData* g : batch->groupHash) {
      if (g->flags) g->index = next++;
    }
    // Each batch numbers from 0, so 256 groups, numbers 0 to 255, still pass. Numbering goes on
    // for the remaining batches even after one exceeds the limit.
    tooMany |= next > 256;
  }
  return tooMany;
}

void MdlCombineCopyVertices(Batch* b, const CopyVertex* run, uint32_t at, const GroupData* g) {
  const uint32_t size = b->vertexSize;
  uint8_t* out = b->vertexBuffer + size_t(at) * size;
  std::memcpy(out, run->first, size_t(run->count) * size);
  std::vector<uint32_t>& remap = b->remaps[run->geoset];
  for (uint32_t k = 0; k < run->count; ++k) {
    // The source word indexed the geoset's own group table; the output word is the group's number
    // in the batch. With at = 10, a run of 3 from vertex 4 maps 4, 5, 6 to 10, 11, 12.
    RecordPutWord(out + size_t(k) * size, kGroupWordAt / 4, uint32_t(g->index));
    remap[run->firstIndex + k] = at + k;
  }
}

void MdlCombineEmitVertices(Combiner* c) {
  for (const auto& batch : c->batches) {
    Batch* b = batch.get();
    if (!b->vertexCount) continue;
    const uint32_t size = b->vertexSize;
    // Sized for all source vertices. Welding may leave the end unused, so vertexBytes records what
    // was really written.
    b->vertexBuffer = static_cast<uint8_t*>(MEMALLOC(size_t(b->vertexCount) * size, 0));
    uint32_t at = 0;
    for (const GroupData* g : b->groupHash) {
      for (const CopyVertex* run = g->firstRun; run; run = run->next) {
        EDASSERT(g->index >= 0);
        MdlCombineCopyVertices(b, run, at, g);
        if (const SeamVertex* s = run->seam) {
          EDASSERT(run->count == 1);
          uint8_t* out = b->vertexBuffer + size_t(at) * size;
          // The seam's shared position and normal replace the copied ones, while the group word
          // and texture pairs stay as written.
          std::memcpy(out, s->position, sizeof(s->position));
          std::memcpy(out + kNormalAt, s->normal, sizeof(s->normal));
          const SeamCopyCmd* cmd = s->commands;
          while (cmd && cmd->first != run) cmd = cmd->next;
          EDASSERT(cmd);
          for (const CopyVertex* copy = cmd->copies; copy; copy = copy->next) {
            EDASSERT(copy->count == 1 && !copy->seam);
            b->remaps[copy->geoset][copy->firstIndex] = at;
          }
        }
        at += run->count;
      }
    }
    EDASSERT(at <= b->vertexCount);
    b->vertexBytes = at * size;
  }
  // The seam records are done with.
  NotePoolBytes();
  while (SeamVertex* s = c->seams.First()) c->seams.Remove(s);
  // The seams are taken out of the table before their pool goes. Runs still hold seam pointers
  // afterwards, so nothing later may follow run->seam.
  BlockPoolDestroy(SeamVertexPool().Raw());
  BlockPoolDestroy(SeamCopyCmdPool().Raw());
  BlockPoolDestroy(SeamGroupPool().Raw());
}

// Must follow MdlCombineEmitVertices, which completes the remaps that turn each geoset's indices
// into batch indices.
void MdlCombineEmitIndices(Combiner* c) {
  for (const auto& batch : c->batches) {
    Batch* b = batch.get();
    if (!b->vertexCount) continue;
    for (uint32_t j = 0; j < MODEL_GEOSET_LEVELS; ++j) {
      const uint32_t total = b->indexCounts[j];
      if (!total) continue;
      uint16_t* out = static_cast<uint16_t*>(MEMALLOC(size_t(total) * 2, 0));
      b->indexLists[j] = out;
      uint32_t at = 0;
      for (uint32_t i = 0; i < b->geosets.size(); ++i) {
        const uint8_t* rec = b->geosets[i];
        const MdlGeosetParts parts = MdlGeosetSplit(rec);
        const uint32_t counts[3] = {MdlGet(rec, MdlGeosetHead::indexCount1), MdlGet(rec, MdlGeosetHead::indexCount2),
                                    MdlGet(rec, MdlGeosetHead::indexCount3)};
        // A level stored only when its count differs from the level before.
        uint32_t level = 0;
        // Counts 300,300,120 use lists 0,0,2, and counts 300,120,120 use lists 0,1,1.
        if (j >= 1 && counts[1] != counts[0]) level = 1;
        if (j == 2 && counts[2] != counts[1]) level = 2;
        const uint32_t n = counts[level];
        EDASSERT(n <= total - at);
        const std::vector<uint32_t>& remap = b->remaps[i];
        for (uint32_t k = 0; k < n; ++k) out[at + k] = uint16_t(remap[ByteGetU16(parts.lists[level] + 2 * size_t(k))]);
        at += n;
      }
      EDASSERT(at == total);
    }
  }
}

// The group sizes and the pose slots of their bones, groups in their order.
void MdlCombineGroupLists(const Combiner* c, const Batch* b, std::vector<uint32_t>* sizes, std::vector<uint32_t>* slots) {
  // Same walk and same flag test as the numbering, so the entry at position k describes the group
  // numbered k.
  for (const GroupData* g : b->groupHash) {
    if (!g->flags) continue;
    sizes->push_back(g->boneCount);
    for (uint32_t k = 0; k < g->boneCount; ++k) {
      const int32_t slot = c->bones[g->bones[k]].poseSlot;
      EDASSERT(slot >= 0);
      slots->push_back(uint32_t(slot));
    }
  }
}

void MdlCombineBuildGeosets(Combiner* c, ModelGeometryDef* target) {
  EDASSERT(!target->geosets && !target->geosetCount && !target->geosetRecords);
  std::vector<Batch*> drawn;
  for (const auto& batch : c->batches) {
    if (batch->vertexCount) {
      drawn.push_back(batch.get());
    } else {
      // A batch without vertices is valid only when it carries cloth or emitters; it gets no
      // geoset.
      EDASSERT(!batch->cloth.empty() || !batch->emitters.empty());
    }
  }
  const uint32_t n = uint32_t(drawn.size());
  if (!n) return;
  // One block holds n record pointers followed by n heads, so the heads live as long as the
  // pointer array. It is zeroed, and only the material is filled in.
  auto* block = static_cast<uint8_t*>(MEMALLOC(n * (sizeof(uint8_t*) + MdlGeosetHead::SIZE), MEM_FLAG_ZERO));
  auto** records = reinterpret_cast<const uint8_t**>(block);
  target->geosets = static_cast<HGrGeoset*>(MEMALLOC(sizeof(HGrGeoset) * MODEL_GEOSET_LEVELS * n, MEM_FLAG_ZERO));
  for (uint32_t i = 0; i < n; ++i) {
    Batch* b = drawn[i];
    uint8_t* head = block + n * sizeof(uint8_t*) + size_t(i) * MdlGeosetHead::SIZE;
    MdlPut(head, MdlGeosetHead::material, uint16_t(b->materialIndex));
    records[i] = head;
    std::vector<uint32_t> sizes, slots;
    MdlCombineGroupLists(c, b, &sizes, &slots);
    const uint32_t* counts = b->indexCounts;
    HGrGeoset& l0 = target->geosets[i];
    // Geosets are stored level by level: with n = 3, level 1 of batch 2 is at index 5.
    HGrGeoset& l1 = target->geosets[n + i];
    HGrGeoset& l2 = target->geosets[2 * n + i];
    l0 = GrGeosetCreateEx(b->vertexBytes / b->vertexSize, b->vertexFormat, b->vertexBuffer, counts[0],
                          b->indexLists[0], uint32_t(sizes.size()), sizes.data(), uint32_t(slots.size()),
                          slots.data(), GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    // The geoset has adopted both buffers, so the batch must let go of them or its destructor
    // would free them again.
    b->vertexBuffer = nullptr;
    b->indexLists[0] = nullptr;
    // A level that equals the one before shares its geoset.
    if (counts[1] == counts[0]) {
      l1 = HandleDuplicate(l0);
    } else {
      // Both lower levels derive from l0, which holds the vertices. An empty level has no list to
      // hand over, hence no adopt flag.
      l1 = GrGeosetCreateDerived(l0, counts[1], b->indexLists[1], counts[1] ? uint32_t(GR_GEOSET_ADOPT_INDICES) : 0u);
      if (counts[1]) b->indexLists[1] = nullptr;
    }
    if (counts[2] == counts[1]) {
      l2 = HandleDuplicate(l1);
    } else {
      l2 = GrGeosetCreateDerived(l0, counts[2], b->indexLists[2], counts[2] ? uint32_t(GR_GEOSET_ADOPT_INDICES) : 0u);
      if (counts[2]) b->indexLists[2] = nullptr;
    }
  }
  target->geosetRecords = records;
  target->geosetCount = n;
}
