#pragma once
// The combiner's working state, shared by the gathering and table steps
// (MdlCombine.cpp) and the geometry steps (MdlCombineGeo.cpp).
#include "Base/rtl/BlockPoolApi.h"
#include "Engine/Model/MdlCombineApi.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace MdlCombine {

constexpr uint32_t STAGES_MAX = 15;
constexpr uint32_t SLOTS = MODEL_SLOT_TEXTURES;
constexpr uint32_t TEXTURE_NAMES_MAX = 128;  // ids live in 7 bits of a texture reference
constexpr uint32_t BATCH_VERTICES_MAX = 65536;  // indices are 16-bit
constexpr uint32_t GROUP_BONES_MAX = 4;

// Word `word` of a record of 32-bit words.
inline uint32_t RecordWord(const uint8_t* record, uint32_t word) { return ByteGetU32(record + 4 * size_t(word)); }
inline void RecordPutWord(uint8_t* record, uint32_t word, uint32_t value) {
  std::memcpy(record + 4 * size_t(word), &value, 4);
}

struct CopyVertex;
struct SeamVertex;
struct Batch;

// One distinct bone set of a batch.
struct GroupData {
  HashLink link;                    // in its batch's group hash, whose list keeps insertion order
  uint32_t boneCount;
  uint32_t bones[GROUP_BONES_MAX];  // ascending
  uint32_t flags;                   // bit 0 used by vertices, bit 1 by a cloth part
  int32_t index;                    // -1 until numbered
  CopyVertex* firstRun;             // its runs, in order
  CopyVertex* lastRun;
};
enum : uint32_t { GROUP_USED_BY_VERTICES = 0x1, GROUP_USED_BY_CLOTH = 0x2 };

// One run of vertices written with one group.
struct CopyVertex {
  CopyVertex* prev;  // in its group's runs, or in its command's further copies
  CopyVertex* next;
  uint32_t count;
  const uint8_t* first;
  uint32_t firstIndex;  // in its geoset
  uint32_t geoset;      // within the batch
  SeamVertex* seam;     // set on the run that writes a welded vertex
};

// The bone group one copy of a seam vertex carried.
struct SeamGroup {
  SeamGroup* next;
  GroupData* group;
};

// One welded output vertex.
struct SeamCopyCmd {
  SeamCopyCmd* next;
  CopyVertex* first;   // the copy that is written
  CopyVertex* copies;  // further one-vertex copies that reuse the written vertex
  GroupData* group;
  Batch* batch;
};

// One distinct seam key of the whole combination.
struct SeamVertex {
  HashLink link;  // hash A + B
  uint32_t keyA, keyB;
  float position[3], normal[3];
  SeamCopyCmd* commands;
  SeamCopyCmd* lastCommand;
  SeamGroup* groups;
  SeamGroup* lastGroup;
};

// A material with everything drawn with it.
struct Batch {
  Batch() : groupHash(HASH_LINK_OFFSET(GroupData, link)) {}
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  HashLink link;
  uint32_t kind;  // 0 stage material, 1 binary material
  const ModelGeometryDef* part;
  ModelStageMaterial stageMaterial;
  uint32_t firstStage;  // of the part's stage arrays
  ModelBinaryMaterial binaryMaterial;
  const ModelTextureRef* refs;
  const ModelMaterialConstant* constants;
  const ModelMaterialValue* values;
  uint32_t materialNameId;
  uint32_t visibility;      // 0, or a 1-based visibility object
  int32_t materialIndex = -1;
  uint32_t entryCount;      // stages or texture references
  uint32_t textureIds[STAGES_MAX];
  uint32_t textureRefs[STAGES_MAX];
  uint32_t transformKeys[STAGES_MAX];
  uint32_t vertexFormat = 0, vertexSize = 0, texPairs = 0;
  uint32_t vertexCount = 0;
  uint32_t indexCounts[MODEL_GEOSET_LEVELS] = {};
  std::vector<const uint8_t*> cloth;
  std::vector<std::array<uint8_t, MdlCloudEmitter::SIZE>> emitters;
  std::vector<std::array<uint8_t, MdlCloudShape::SIZE>> shapes;
  std::vector<uint32_t> shapeEmitters;  // per shape its emitter within the batch
  std::vector<std::array<uint8_t, MdlObstaclePlane::SIZE>> obstaclePlanes;
  std::vector<uint32_t> obstacleValues, obstacleKinds;
  std::vector<const uint8_t*> geosets;
  // The geometry merge: the distinct bone sets, each geoset's group table
  // and vertex remap, then the output vertices and the three index lists
  // (MemAlloc blocks until a geoset takes them over).
  Hash<GroupData> groupHash;
  std::vector<std::vector<GroupData*>> geosetGroups;
  std::vector<std::vector<uint32_t>> remaps;
  uint8_t* vertexBuffer = nullptr;
  uint32_t vertexBytes = 0;
  uint16_t* indexLists[MODEL_GEOSET_LEVELS] = {};
};

// A texture or material file name of the result.
struct Name {
  HashLink link;
  uint32_t id;
  std::u16string text;
};
struct NameTable {
  NameTable() : hash(HASH_LINK_OFFSET(Name, link)) {}
  std::vector<std::unique_ptr<Name>> byId;  // before the hash, which goes first
  Hash<Name> hash;
  uint32_t bytes = 0;  // of the names with their terminators
};

// Per skeleton bone.
struct BoneEntry {
  float pivot[3];
  uint32_t flags;
  uint32_t state;  // 0 unused, 1 needs a pose slot, 2 kept without one
  int32_t position;
  int32_t poseSlot;
  uint32_t linkPoints;
};
enum : uint32_t { BONE_UNUSED = 0, BONE_POSED = 1, BONE_KEPT = 2 };

struct Combiner {
  Combiner() : batchHash(HASH_LINK_OFFSET(Batch, link)), seams(HASH_LINK_OFFSET(SeamVertex, link)) {}
  std::vector<std::unique_ptr<Batch>> batches;  // before the hash, which goes first
  Hash<Batch> batchHash;
  NameTable textures, materials;
  bool slotUsed[SLOTS] = {};
  uint32_t slotsUsed = 0;
  int32_t slotIds[SLOTS] = {-1, -1, -1, -1, -1, -1};
  Hash<SeamVertex> seams;  // its insertion order is the seam list
  uint32_t stageBatches = 0, stageTotal = 0;
  uint32_t binaryBatches = 0, refTotal = 0, constantTotal = 0, valueTotal = 0;
  uint32_t emitterTotal = 0, shapeTotal = 0;
  std::vector<BoneEntry> bones;
};

// The record pools, empty between combinations.
TBlockPool<CopyVertex>& CopyVertexPool();
TBlockPool<GroupData>& GroupDataPool();
TBlockPool<SeamVertex>& SeamVertexPool();
TBlockPool<SeamGroup>& SeamGroupPool();
TBlockPool<SeamCopyCmd>& SeamCopyCmdPool();
// Notes what the pools hold now towards the combination's peak.
void NotePoolBytes();

}  // namespace MdlCombine

// The group of a set of one to four bones in a batch, added when new.
MdlCombine::GroupData* MdlCombineFindGroup(MdlCombine::Batch* batch, uint32_t count, const uint32_t* bones);

// The geometry merge: bone groups, vertex runs and seams, seam welding, group
// numbering (true when a batch needs more than 256 groups), and after the
// skeleton rewrite the vertex and index output and the geosets.
void MdlCombineBuildGroups(MdlCombine::Combiner* c);
void MdlCombineBuildCopyCmds(MdlCombine::Combiner* c);
void MdlCombineMergeSeams(MdlCombine::Combiner* c);
bool MdlCombineNumberGroups(MdlCombine::Combiner* c);
void MdlCombineEmitVertices(MdlCombine::Combiner* c);
void MdlCombineEmitIndices(MdlCombine::Combiner* c);
void MdlCombineBuildGeosets(MdlCombine::Combiner* c, ModelGeometryDef* target);

// Gathers the parts into batches (output word per part: its file flags, 0 when left out).
void MdlCombineGather(MdlCombine::Combiner* c, ModelGeometryDef* target, uint32_t count,
                      ModelGeometryDef* const* parts, const ModelAnimationDef* animation,
                      const HGrTexture* slotSources, uint32_t* output);
// The id of a part's texture file name used by a stage or texture reference
// with `blit`; UINT32_MAX, with an element reason, when none can be given.
uint32_t MdlCombineTextureName(MdlCombine::Combiner* c, const ModelGeometryDef* part, const wchar* name,
                               uint32_t blit, uint32_t* reason);
uint32_t MdlCombineMaterialName(MdlCombine::Combiner* c, const wchar* name);
// The anchor entries of an expanded cloth record.
const uint8_t* MdlCombineClothAnchors(const uint8_t* rec);
