// The geometry half of a model file (chunk 4000) as a geometry definition.
// The chunk is copied once into the definition's data block; records that
// vary in size are pointed to there, fixed-size sections get arrays of their
// own, and codes and times are converted on the way. Every count is checked
// against the chunk before anything is sized from it, and every index a
// later stage follows (materials, streaks, vertices, lights, parts) is
// checked here, so that the builders meet only data they can use.
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Model/MdlInternal.h"

#include <algorithm>
#include <vector>

namespace {

using MdlLoadGeoH = MdlGeoHeader;

// Seconds as the integer time units of the key tracks, truncated toward
// zero; times outside their range saturate.
int32_t TimeUnits(float seconds) {
  // One second is 100000 units, so 1.5 becomes 150000.
  const float units = seconds * 100000.0f;
  // A NaN differs from itself and becomes zero. Converting it, or a value outside the range of
  // int32_t, would be undefined behaviour.
  if (!(units == units)) return 0;
  // This is the largest float below 2 to the power of 31, so every larger float is out of range.
  if (units >= 2147483520.0f) return INT32_MAX;
  if (units <= -2147483648.0f) return INT32_MIN;
  return int32_t(units);
}

// The memory is zeroed only on request. An array filled step by step therefore has unset entries
// until its loop is done.
template <typename T>
T* MdlLoadGeoAllocArray(uint64_t count, uint32_t flags = 0) {
  return count ? static_cast<T*>(MEMALLOC(size_t(count) * sizeof(T), flags)) : nullptr;
}

// Gives the definition an array of its own, or null when there is nothing to copy.
uint8_t* CopyBytes(const uint8_t* data, uint64_t bytes) {
  if (!bytes) return nullptr;
  auto* copy = static_cast<uint8_t*>(MEMALLOC(size_t(bytes), 0));
  std::memcpy(copy, data, size_t(bytes));
  return copy;
}

// One cursor passes through the sections in stored order, and counts set by one section bound the
// indices of later ones. The chunk has to be a private, writable copy: light times and vertex
// formats are converted in place, and the definition keeps pointers to its records.
class GeoLoad {
 public:
  GeoLoad(ModelGeometryDef* def, uint8_t* chunk, uint32_t size) : def_(*def), chunk_(chunk), r_(chunk, size) {}
  uint32_t Run();

 private:
  template <typename T>
  T Header(MdlField<T> f) const { return MdlGet(chunk_, f); }
  // The cursor hands out const pointers. This goes back through the chunk's own writable pointer,
  // so it must be given a pointer into the chunk.
  uint8_t* Mutable(const uint8_t* p) const { return chunk_ + (p - chunk_); }
  // Materials a part may name: the stage materials, then the binary ones.
  bool MaterialOk(uint64_t index) const { return index < uint64_t(def_.stageMaterialCount) + def_.binaryMaterialCount; }
  // Collects the number of bones the parts need, which is the highest index plus one: bone 4 asks
  // for 5. An index of -1 marks a part without a bone, which still needs one bone to exist; other
  // negative values are passed over. The sum is formed in 64 bits so that the highest index does
  // not overflow.
  void NeedBone(int32_t bone) {
    if (bone == -1) {
      def_.flags |= MODEL_GEO_UNBONED_PART;
      bones_ = std::max<uint64_t>(bones_, 1);
    } else if (bone >= 0) {
      bones_ = std::max<uint64_t>(bones_, uint64_t(bone) + 1);
    }
  }
  // The index is what remains of a reference without its upper bits. The texture names must have
  // been read before the parse.
  bool TextureOk(uint32_t stageFlags, uint32_t texture) const {
    return (stageFlags & MODEL_STAGE_FLAG_NO_TEXTURE) ||
           (texture & MDL_TEXTURE_REF_INDEX_MASK) < def_.textureNames.count;
  }

  bool Lights();
  bool LightTracks();
  bool StageMaterials();
  bool BinaryMaterials();
  bool Cloth();
  bool Lightning();
  bool Geosets();
  bool Geoset(const uint8_t** record);
  bool CollisionGeosets();
  bool Streaks();
  bool Visibility();
  bool Clouds();

  ModelGeometryDef& def_;
  uint8_t* chunk_;
  MdlCursor r_;
  // Raised by NeedBone from geosets, streaks and emitters, and stored as the bone count at the end
  // of Run.
  uint64_t bones_ = 0;
  // Set by Run before the first section, because it decides whether the blit arrays are present in
  // the chunk at all.
  bool extended_ = false;
};

// The count stored here is the bound for the light numbers in LightTracks.
bool GeoLoad::Lights() {
  const uint32_t n = Header(MdlLoadGeoH::lightCount);
  if (n > MDL_GEO_LIGHTS_MAX) return false;
  const uint8_t* p = r_.TakeArray(n, MdlLight::SIZE);
  if (!p) return false;
  def_.lightCount = n;
  def_.lights = CopyBytes(p, uint64_t(n) * MdlLight::SIZE);
  return true;
}

bool GeoLoad::LightTracks() {
  const uint32_t n = Header(MdlLoadGeoH::lightTrackCount);
  if (!n) return true;
  def_.lightTracks = MdlLoadGeoAllocArray<const uint8_t*>(n);
  def_.lightTrackCount = n;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* head = r_.Peek(MdlLightTrackHead::SIZE);
    if (!head) return false;
    const uint32_t light = MdlGet(head, MdlLightTrackHead::light);
    // Light numbers start at 1 in the tracks.
    if (light < 1 || light > def_.lightCount) return false;
    const uint64_t keys[4] = {MdlGet(head, MdlLightTrackHead::colourKeys), MdlGet(head, MdlLightTrackHead::keysA),
                              MdlGet(head, MdlLightTrackHead::keysB), MdlGet(head, MdlLightTrackHead::keysD)};
    const uint8_t* track = r_.TakeArray(1, MdlLightTrackSize(keys[0], keys[1], keys[2], keys[3]));
    if (!track) return false;
    def_.lightTracks[k] = track;
    // Each key track: its float times, then its values.
    uint8_t* at = Mutable(track) + MdlLightTrackHead::SIZE;
    // Colour values take 3 bytes, the others 4. Two colour keys thus fill 8 bytes of times and 6
    // of values, and the next track starts 14 bytes on, which need not be aligned. That is why the
    // times are moved with memcpy.
    const uint32_t valueSize[4] = {3, 4, 4, 4};
    for (int t = 0; t < 4; ++t) {
      for (uint64_t i = 0; i < keys[t]; ++i, at += 4) {
        float seconds;
        std::memcpy(&seconds, at, 4);
        // A time is replaced by its integer units in the same four bytes. After this loop the
        // track can no longer be read as it was stored, so the conversion must happen exactly
        // once.
        const int32_t units = TimeUnits(seconds);
        std::memcpy(at, &units, 4);
      }
      at += keys[t] * valueSize[t];
    }
  }
  return true;
}

bool GeoLoad::StageMaterials() {
  const uint32_t M = Header(MdlLoadGeoH::stageMaterialCount), S = Header(MdlLoadGeoH::stageCount);
  // Without materials the stage count is not looked at and nothing is taken from the chunk.
  if (!M) return true;
  const uint8_t* records = r_.TakeArray(M, MdlStageMaterial::SIZE);
  const uint8_t* flags = r_.TakeArray(S, 2);
  const uint8_t* coords = r_.TakeArray(S, 1);
  const uint8_t* keys = r_.TakeArray(S, 4);
  const uint8_t* operations = r_.TakeArray(S, 1);
  const uint8_t* textures = r_.TakeArray(S, 1);
  // A chunk without extended stages has no blit array. The pointer then merely has to be non-null,
  // since MdlConvBlit ignores the code in that case.
  const uint8_t* blits = extended_ ? r_.TakeArray(S, 1) : coords;
  if (!records || !flags || !coords || !keys || !operations || !textures || !blits) return false;

  // One block holds the materials and behind them MODEL_STAGE_ARRAYS arrays of S words.
  const size_t bytes = size_t(M) * sizeof(ModelStageMaterial) + size_t(MODEL_STAGE_ARRAYS) * S * 4;
  def_.stageMaterials = static_cast<ModelStageMaterial*>(MEMALLOC(bytes, MEM_FLAG_ZERO));
  def_.stageMaterialCount = M;
  def_.stageCount = S;
  def_.extendedStages = Header(MdlLoadGeoH::extendedStages);
  uint32_t* arrays[MODEL_STAGE_ARRAYS];
  // ModelStageArray works from the definition, so block and counts have to be stored before this.
  for (uint32_t k = 0; k < MODEL_STAGE_ARRAYS; ++k) arrays[k] = ModelStageArray(def_, k);

  for (uint32_t s = 0; s < S; ++s) {
    // The byte is signed: 0xFF is coordinate -1, one of the negative values that stand for
    // generated coordinates.
    const int32_t coord = int8_t(coords[s]);
    const uint32_t texture = textures[s];
    const uint32_t stageFlags = MdlConvStageFlags(ByteGetU16(flags + 2 * s));
    const uint32_t key = ByteGetU32(keys + 4 * s);
    if (!MdlConvCoordIndex(coord) || !TextureOk(stageFlags, texture)) return false;
    // Without its texture a stage shows only its extra colour operation: the renderer needs one.
    if ((stageFlags & MODEL_STAGE_FLAG_NO_TEXTURE) && !(stageFlags & MODEL_STAGE_FLAGS_EXTRA_JOIN)) return false;
    if (coord < 0 && !(stageFlags & MODEL_STAGE_FLAG_0040)) {
      // Generated coordinates take the environment transform, never a keyed one.
      if (key) return false;
      // BinaryMaterials looks at this flag, which is one reason why the stage materials come
      // first.
      def_.flags |= MODEL_GEO_ENVIRONMENT_TRANSFORM;
    }
    arrays[MODEL_STAGE_BLIT][s] = MdlConvBlit(blits[s], texture, extended_);
    arrays[MODEL_STAGE_FLAGS][s] = stageFlags;
    arrays[MODEL_STAGE_COORD][s] = uint32_t(coord);
    arrays[MODEL_STAGE_TRANSFORM_KEY][s] = key;
    arrays[MODEL_STAGE_OPERATION][s] = MdlConvTextureOperation(operations[s]);
    arrays[MODEL_STAGE_TEXTURE][s] = texture;
  }

  // Stages are not addressed by index; each material takes the next run of them. With counts 2 and
  // 3 the second material owns stages 2 to 4.
  uint32_t stage = 0;
  for (uint32_t m = 0; m < M; ++m) {
    const uint8_t* rec = records + size_t(m) * MdlStageMaterial::SIZE;
    const uint32_t count = MdlGet(rec, MdlStageMaterial::stageCount);
    const uint32_t shader = MdlGet(rec, MdlStageMaterial::shaderKind);
    // The stages used so far never exceed S, so the subtraction cannot wrap.
    if (count >= 16 || count > S - stage || shader > 2) return false;
    const uint32_t byte = MdlGet(rec, MdlStageMaterial::flags);
    ModelStageMaterial& out = def_.stageMaterials[m];
    out.materialFlags = MdlConvMaterialFlags(byte);
    out.textureFlags = MdlConvTextureFlags(byte);
    // A single stage with one of these flags is enough to mark the whole material.
    for (uint32_t s = stage; s < stage + count; ++s) {
      if (arrays[MODEL_STAGE_FLAGS][s] & MODEL_STAGE_FLAGS_TEXTURE_01) out.textureFlags |= 0x01;
    }
    out.stageCount = count;
    out.sortOrder = MdlConvSortOrder(MdlGet(rec, MdlStageMaterial::sortOrder) & 0x7F);
    out.trackKey = MdlGet(rec, MdlStageMaterial::trackKey);
    out.shaderKind = shader;
    stage += count;
  }
  // Stages left over belong to no material and make the section invalid.
  return stage == S;
}

// Four counts describe this section: materials, texture references, constants and values. The
// parts of the chunk are taken first, then one block is sized for all four arrays and filled.
// Stage materials must have been loaded before.
bool GeoLoad::BinaryMaterials() {
  const uint32_t B = Header(MdlLoadGeoH::binaryMaterialCount), R = Header(MdlLoadGeoH::textureRefCount);
  const uint32_t C = Header(MdlLoadGeoH::constantCount), V = Header(MdlLoadGeoH::valueCount);
  if (!B) return true;
  const uint8_t* records = r_.TakeArray(B, MdlBinaryMaterial::SIZE);
  const uint8_t* refFlags = r_.TakeArray(R, 2);
  const uint8_t* refTextures = r_.TakeArray(R, 1);
  // As with the stages, any non-null pointer will do when there is no blit array.
  const uint8_t* refBlits = extended_ ? r_.TakeArray(R, 1) : refTextures;
  const uint8_t* kinds = r_.TakeArray(C, 4);
  const uint8_t* keys = r_.TakeArray(C, 4);
  if (!records || !refFlags || !refTextures || !refBlits || !kinds || !keys) return false;
  std::vector<const char*> names(C);
  for (uint32_t c = 0; c < C; ++c) {
    // The names are zero-terminated strings packed one after another, so the arrays behind them
    // cannot be located until the last terminator is found. The pointers lead into the chunk and
    // hold as long as the definition keeps it.
    names[c] = reinterpret_cast<const char*>(r_.pos);
    // The search is limited to the bytes left, so a name without a terminator fails instead of
    // running out of the chunk.
    const void* zero = std::memchr(r_.pos, 0, r_.Left());
    if (!zero) return false;
    r_.Take(size_t(static_cast<const uint8_t*>(zero) - r_.pos) + 1);
  }
  const uint8_t* firsts = r_.TakeArray(V, 4);
  const uint8_t* valueKeys = r_.TakeArray(V, 4);
  if (!firsts || !valueKeys) return false;

  // The constants need a stricter alignment than the end of the references may offer; one extra
  // alignof leaves room to move them up.
  const size_t bytes = size_t(B) * sizeof(ModelBinaryMaterial) + size_t(R) * sizeof(ModelTextureRef) +
                       alignof(ModelMaterialConstant) + size_t(C) * sizeof(ModelMaterialConstant) +
                       size_t(V) * sizeof(ModelMaterialValue);
  def_.binaryMaterials = static_cast<ModelBinaryMaterial*>(MEMALLOC(bytes, MEM_FLAG_ZERO));
  def_.binaryMaterialCount = B;
  def_.textureRefCount = R;
  def_.constantCount = C;
  def_.valueCount = V;
  def_.binaryExtendedStages = Header(MdlLoadGeoH::extendedStages);

  // ModelTextureRefs and the two calls like it find their arrays from the definition, so the
  // counts above must be set before they are used.
  ModelTextureRef* refs = ModelTextureRefs(def_);
  for (uint32_t k = 0; k < R; ++k) {
    const uint32_t stageFlags = MdlConvStageFlags(ByteGetU16(refFlags + 2 * k));
    if (!TextureOk(stageFlags, refTextures[k])) return false;
    refs[k] = {stageFlags, refTextures[k], MdlConvBlit(refBlits[k], refTextures[k], extended_)};
  }
  ModelMaterialConstant* constants = ModelMaterialConstants(def_);
  for (uint32_t c = 0; c < C; ++c) {
    // The name is turned into its constant id once at load time, and the pointer to it is kept
    // beside the id.
    constants[c] = {ByteGetU32(kinds + 4 * c), ByteGetU32(keys + 4 * c), 0, GrMatConstGetId(names[c]), names[c]};
  }
  // A value without a key takes the identity transform; one that asks for
  // the environment transform needs a definition that has it.
  const bool environment = (def_.flags & MODEL_GEO_ENVIRONMENT_TRANSFORM) || (Header(MdlLoadGeoH::fileFlags) & 0x10000);
  ModelMaterialValue* values = ModelMaterialValues(def_);
  for (uint32_t v = 0; v < V; ++v) {
    const uint32_t first = ByteGetU32(firsts + 4 * v), key = ByteGetU32(valueKeys + 4 * v);
    if (!key) {
      if ((first & 0x1) && !environment) return false;
      def_.flags |= MODEL_GEO_IDENTITY_TRANSFORM;
    }
    values[v] = {first, 0, key};
  }
  uint32_t constant = 0;
  // Each material's texture references and values are the next runs of R and V.
  uint64_t refRuns = 0, valueRuns = 0;
  for (uint32_t b = 0; b < B; ++b) {
    const uint8_t* rec = records + size_t(b) * MdlBinaryMaterial::SIZE;
    const uint32_t count = MdlGet(rec, MdlBinaryMaterial::constantCount);
    // Constants are stored as a half-open range: after a material with two constants, one with
    // three gets 2 and 5.
    if (count > C - constant) return false;
    // Of the reference and value runs just the lengths are kept, so whoever reads them has to add
    // them up in material order. The sums are formed in 64 bits and may stay below R and V, while
    // the constants must be used up exactly.
    refRuns += MdlGet(rec, MdlBinaryMaterial::textureRefCount);
    valueRuns += MdlGet(rec, MdlBinaryMaterial::valueCount);
    if (refRuns > R || valueRuns > V) return false;
    const uint32_t byte = MdlGet(rec, MdlBinaryMaterial::flags);
    def_.binaryMaterials[b] = {MdlConvMaterialFlags(byte),
                               MdlConvTextureFlags(byte) | 0x01,
                               MdlGet(rec, MdlBinaryMaterial::nameIndex),
                               MdlGet(rec, MdlBinaryMaterial::textureRefCount),
                               MdlGet(rec, MdlBinaryMaterial::trackKey),
                               0,
                               constant,
                               constant + count,
                               MdlGet(rec, MdlBinaryMaterial::valueCount)};
    constant += count;
  }
  return constant == C;
}

// The section exists only when its flag is set; without it the cursor must not move.
bool GeoLoad::Cloth() {
  if (!(Header(MdlLoadGeoH::sectionFlags) & MDL_GEO_CLOTH)) return true;
  uint32_t bytes = 0, n = 0;
  if (!r_.U32(&bytes) || !r_.U32(&n) || n > r_.Left() / MdlClothHead::SIZE) return false;
  def_.cloth = MdlLoadGeoAllocArray<const uint8_t*>(n);
  def_.clothCount = n;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* head = r_.Peek(MdlClothHead::SIZE);
    uint64_t size = 0;
    // The size of a record follows from the counts in its head, so the head is peeked at first and
    // the record then taken whole.
    if (!head || !MdlClothRecordSize(head, &size) || !MaterialOk(MdlGet(head, MdlClothHead::material)))
      return false;
    const uint32_t V = MdlGet(head, MdlClothHead::vertexCount), F = MdlGet(head, MdlClothHead::freeWeightCount);
    // When free weights are given, locked and free vertices must add up to the total: 20 vertices
    // with 12 free ones need a locked count of 8.
    if (F && MdlGet(head, MdlClothHead::lockedCount) != uint64_t(V) - F) return false;
    if (!(def_.cloth[k] = r_.TakeArray(1, size))) return false;
  }
  return true;
}

// A set flag promises at least one record, and endpoints and points as well; a section that lacks
// any of them is refused.
bool GeoLoad::Lightning() {
  if (!(Header(MdlLoadGeoH::sectionFlags) & MDL_GEO_LIGHTNING)) return true;
  const uint32_t n = Header(MdlLoadGeoH::lightningCount);
  const uint8_t* records = r_.TakeArray(n, MdlLightning::SIZE);
  if (!n || !records) return false;
  uint64_t endpoints = 0, points = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* rec = records + size_t(k) * MdlLightning::SIZE;
    if (!MaterialOk(MdlGet(rec, MdlLightning::material))) return false;
    // The endpoints of all records lie in one array and the points in another, so both totals are
    // needed before either can be taken.
    endpoints += MdlGet(rec, MdlLightning::endpointCount);
    points += MdlGet(rec, MdlLightning::pointCount);
  }
  const uint8_t* e = r_.TakeArray(endpoints, MDL_LIGHTNING_ENDPOINT_SIZE);
  const uint8_t* p = r_.TakeArray(points, MDL_LIGHTNING_POINT_SIZE);
  if (!endpoints || !points || !e || !p) return false;
  def_.lightningCount = n;
  def_.lightning = CopyBytes(records, uint64_t(n) * MdlLightning::SIZE);
  def_.lightningEndpoints = CopyBytes(e, endpoints * MDL_LIGHTNING_ENDPOINT_SIZE);
  def_.lightningPoints = CopyBytes(p, points * MDL_LIGHTNING_POINT_SIZE);
  // Lightning names no bone, so it is marked directly instead of through NeedBone.
  def_.flags |= MODEL_GEO_UNBONED_PART;
  return true;
}

// Checks one record of varying size, leaves the cursor behind it and hands out its place in the
// chunk. The record holds its head, up to three index lists, vertices, group sizes, bone indices
// and seam items, in that order.
bool GeoLoad::Geoset(const uint8_t** record) {
  const uint8_t* head = r_.Peek(MdlGeosetHead::SIZE);
  if (!head) return false;
  using G = MdlGeosetHead;
  const uint64_t n1 = MdlGet(head, G::indexCount1), n2 = MdlGet(head, G::indexCount2);
  const uint64_t n3 = MdlGet(head, G::indexCount3), vertices = MdlGet(head, G::vertexCount);
  const uint32_t compact = MdlGet(head, G::vertexFormat);
  const uint64_t groups = MdlGet(head, G::groupCount), bones = MdlGet(head, G::boneIndexCount);
  const uint64_t items = MdlGet(head, G::itemCount);
  if (!n1 || !vertices || !groups || !bones || !MaterialOk(MdlGet(head, G::material))) return false;
  // An index list with the same count as the one before it is not stored again. Counts of 300, 300
  // and 120 therefore take 2 * (300 + 0 + 120) = 840 bytes.
  const uint64_t indexBytes = 2 * (n1 + (n2 != n1 ? n2 : 0) + (n3 != n2 ? n3 : 0));
  const uint64_t size = G::SIZE + indexBytes + vertices * MdlVertexSize(compact) + 4 * (groups + bones) +
                        MDL_GEOSET_ITEM_SIZE * items;
  const uint8_t* rec = r_.TakeArray(1, size);
  if (!rec) return false;
  // Each group takes the next run of bone indices; together they take them all.
  const uint8_t* groupValues = rec + size - MDL_GEOSET_ITEM_SIZE * items - 4 * (groups + bones);
  const uint8_t* boneIndices = groupValues + 4 * groups;
  uint64_t taken = 0;
  for (uint64_t g = 0; g < groups; ++g) {
    const uint32_t count = ByteGetU32(groupValues + 4 * g);
    // An empty group would draw with no bones at all.
    if (!count) return false;
    taken += count;
  }
  if (taken != bones) return false;
  // Bone indices are bytes in the delivered form.
  for (uint64_t b = 0; b < bones; ++b) {
    const uint32_t bone = ByteGetU32(boneIndices + 4 * b);
    if (bone > UINT8_MAX) return false;
    NeedBone(int32_t(bone));
  }
  // Seam items name vertices in ascending order.
  const uint8_t* item = boneIndices + 4 * bones;
  uint32_t previous = 0;
  for (uint64_t k = 0; k < items; ++k, item += MDL_GEOSET_ITEM_SIZE) {
    const uint32_t v = ByteGetU16(item);
    // The same vertex may come up more than once in a row; going back is what is refused.
    if (v >= vertices || v < previous) return false;
    previous = v;
  }
  // The format is replaced in the record itself, after the sizes have been worked out from the
  // stored value. From now on MdlVertexSize can no longer be applied to this field as it was
  // above.
  MdlPut(Mutable(rec), G::vertexFormat, MdlVertexFormat(compact));
  *record = rec;
  return true;
}

bool GeoLoad::Geosets() {
  const uint32_t n = Header(MdlLoadGeoH::geosetCount);
  // The limit is tested before the pointer array is sized from the count.
  if (n > MDL_GEO_GEOSETS_MAX) return false;
  if (!n) return true;
  def_.geosetRecords = MdlLoadGeoAllocArray<const uint8_t*>(n);
  def_.geosetCount = n;
  for (uint32_t k = 0; k < n; ++k) {
    if (!Geoset(&def_.geosetRecords[k])) return false;
  }
  return true;
}

// The first pass just proves that the meshes lie within the chunk; the second builds from a copy
// and can then take its pieces without testing them again.
bool GeoLoad::CollisionGeosets() {
  const uint32_t n = Header(MdlLoadGeoH::collisionCount);
  if (!n) return true;
  const uint8_t* first = r_.pos;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t indices = 0, vertices = 0;
    if (!r_.U32(&indices) || !r_.U32(&vertices) || !indices || !vertices || !r_.TakeArray(indices, 2) ||
        !r_.TakeArray(vertices, 12))
      return false;
  }
  def_.collisionMeshes = CopyBytes(first, uint64_t(r_.pos - first));
  // Zeroed, unlike the other arrays here, so that a handle not created yet is null.
  def_.collisionGeosets = MdlLoadGeoAllocArray<HGrGeoset>(n, MEM_FLAG_ZERO);
  def_.collisionCount = n;
  MdlCursor mesh(def_.collisionMeshes, size_t(r_.pos - first));
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t indexCount = 0, vertexCount = 0;
    mesh.U32(&indexCount);
    mesh.U32(&vertexCount);
    // Aligned copies: the records are packed.
    std::vector<uint16_t> indices(indexCount);
    std::vector<float> positions(size_t(vertexCount) * 3);
    std::memcpy(indices.data(), mesh.Take(size_t(indexCount) * 2), size_t(indexCount) * 2);
    std::memcpy(positions.data(), mesh.Take(size_t(vertexCount) * 12), size_t(vertexCount) * 12);
    // The geoset is made from vectors that end with this iteration.
    def_.collisionGeosets[k] =
        GrGeosetCreate(vertexCount, GR_FVF_POSITION, positions.data(), indexCount, indices.data(), 0);
  }
  return true;
}

// Without streaks the segment count is not looked at. With them there must be segments too, and a
// segment names its streak by an index from zero.
bool GeoLoad::Streaks() {
  const uint32_t n = Header(MdlLoadGeoH::streakCount), segments = Header(MdlLoadGeoH::segmentCount);
  if (!n) return true;
  if (n > MDL_GEO_STREAKS_MAX || !segments) return false;
  const uint8_t* streaks = r_.TakeArray(n, MdlStreak::SIZE);
  const uint8_t* segs = r_.TakeArray(segments, MdlStreakSegment::SIZE);
  if (!streaks || !segs) return false;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* rec = streaks + size_t(k) * MdlStreak::SIZE;
    // The material counts come from the two material sections, which must have run before.
    if (!MaterialOk(MdlGet(rec, MdlStreak::material))) return false;
    NeedBone(MdlGet(rec, MdlStreak::bone));
  }
  for (uint32_t k = 0; k < segments; ++k) {
    if (MdlGet(segs + size_t(k) * MdlStreakSegment::SIZE, MdlStreakSegment::streak) >= n) return false;
  }
  def_.streakCount = n;
  def_.streaks = CopyBytes(streaks, uint64_t(n) * MdlStreak::SIZE);
  def_.segmentCount = segments;
  def_.segments = CopyBytes(segs, uint64_t(segments) * MdlStreakSegment::SIZE);
  return true;
}

bool GeoLoad::Visibility() {
  const uint32_t n = Header(MdlLoadGeoH::visibilityObjectCount);
  if (!n) return true;
  if (n > r_.Left() / 4) return false;
  def_.visibilityObjects = MdlLoadGeoAllocArray<ModelVisibilityObject>(n);
  def_.visibilityObjectCount = n;
  // The kind of a pair picks its limit. Emitters are counted from the header because Clouds runs
  // after this and their count is not in the definition yet; cloth has been read and is counted
  // there. Kind 3 has no limit here and kind 5 shares that of the geosets.
  const uint64_t limits[] = {Header(MdlLoadGeoH::geosetCount), Header(MdlLoadGeoH::lightCount), Header(MdlLoadGeoH::emitterCount), UINT64_MAX,
                             def_.clothCount, Header(MdlLoadGeoH::geosetCount)};
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t count = 0;
    if (!r_.U32(&count)) return false;
    const uint8_t* pairs = r_.TakeArray(count, MDL_VISIBILITY_PAIR_SIZE);
    if (!pairs) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t kind = ByteGetU32(pairs + 8 * size_t(i)), index = ByteGetU32(pairs + 8 * size_t(i) + 4);
      if (kind >= CountOf(limits) || index >= limits[kind]) return false;
    }
    def_.visibilityObjects[k] = {count, pairs};
  }
  return true;
}

bool GeoLoad::Clouds() {
  const uint32_t size = Header(MdlLoadGeoH::cloudSize);
  if (!size) return true;
  const uint32_t E = Header(MdlLoadGeoH::emitterCount), S = Header(MdlLoadGeoH::shapeCount), K = Header(MdlLoadGeoH::obstacleCount);
  // The header gives the size of the whole section, and it must match the three counts exactly.
  // After that, the offsets computed below need no checks of their own.
  if (!E || !S || E > MDL_CLOUD_EMITTERS_MAX || S > MDL_CLOUD_SHAPES_MAX || MdlCloudSectionSize(E, S, K) != size)
    return false;
  const uint8_t* emitters = r_.TakeArray(1, size);
  if (!emitters) return false;
  const uint8_t* shapes = emitters + size_t(E) * MdlCloudEmitter::SIZE;
  const uint8_t* obstacles = shapes + size_t(S) * MdlCloudShape::SIZE;

  std::vector<uint8_t> owners(S), locals(S);
  uint64_t shapeRun = 0, obstacleRun = 0;
  for (uint32_t e = 0; e < E; ++e) {
    const uint8_t* rec = emitters + size_t(e) * MdlCloudEmitter::SIZE;
    const float value = MdlGet(rec, MdlCloudEmitter::value16);
    // Written as a negated comparison so that a NaN is refused along with negative values.
    if (!(value >= 0.0f) || !MaterialOk(MdlGet(rec, MdlCloudEmitter::material))) return false;
    // Range words mean nothing without a range count.
    if (!ByteGetU32(rec + 60) && (ByteGetU32(rec + 64) || ByteGetU32(rec + 68) || ByteGetU32(rec + 72) ||
                                  ByteGetU32(rec + 76)))
      return false;
    const uint32_t count = MdlGet(rec, MdlCloudEmitter::shapeCount);
    if (count > S - shapeRun) return false;
    // The shapes of an emitter are the next run in stored order. Counts 2 and 3 give owners 0, 0,
    // 1, 1, 1 and local indices 0, 1, 0, 1, 2, which are recorded now because sorting breaks up
    // the runs.
    for (uint32_t i = 0; i < count; ++i) {
      owners[size_t(shapeRun + i)] = uint8_t(e);
      locals[size_t(shapeRun + i)] = uint8_t(i);
    }
    shapeRun += count;
    obstacleRun += MdlGet(rec, MdlCloudEmitter::obstacleCount);
    NeedBone(MdlGet(rec, MdlCloudEmitter::bone));
  }
  // The shape runs are bounded inside the loop, the obstacles here at the end; neither may have
  // any left over.
  if (shapeRun != S || obstacleRun != K) return false;

  std::vector<uint32_t> order(S);
  for (uint32_t i = 0; i < S; ++i) order[i] = i;
  // Numbers are sorted instead of records, so owners and local indices can follow the same order.
  // Keys 5, 2, 5 give the order 1, 0, 2: equal keys stay in stored order.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return MdlGet(shapes + size_t(a) * MdlCloudShape::SIZE, MdlCloudShape::sortKey) <
           MdlGet(shapes + size_t(b) * MdlCloudShape::SIZE, MdlCloudShape::sortKey);
  });
  const size_t shapeBytes = size_t(S) * MdlCloudShape::SIZE, obstacleBytes = size_t(K) * MDL_OBSTACLE_BYTES;
  def_.shapeBlock = static_cast<uint8_t*>(MEMALLOC(shapeBytes + obstacleBytes, 0));
  def_.shapeOwners = static_cast<uint8_t*>(MEMALLOC(S, 0));
  def_.shapeLocalIndices = static_cast<uint8_t*>(MEMALLOC(S, 0));
  for (uint32_t i = 0; i < S; ++i) {
    std::memcpy(def_.shapeBlock + size_t(i) * MdlCloudShape::SIZE, shapes + size_t(order[i]) * MdlCloudShape::SIZE,
                MdlCloudShape::SIZE);
    // Owner and local index move with their shape, so a sorted shape can still be traced to its
    // emitter.
    def_.shapeOwners[i] = owners[order[i]];
    def_.shapeLocalIndices[i] = locals[order[i]];
  }
  std::memcpy(def_.shapeBlock + shapeBytes, obstacles, obstacleBytes);
  // The obstacle data is arranged by field, not by obstacle: K planes, K words, then the K kinds.
  // The kinds are converted in the definition's copy, and the chunk keeps the stored ones.
  uint8_t* kinds = def_.shapeBlock + shapeBytes + size_t(K) * (MdlObstaclePlane::SIZE + 4);
  for (uint32_t k = 0; k < K; ++k) {
    const uint32_t kind = MdlConvObstacleKind(ByteGetU32(kinds + 4 * size_t(k)));
    std::memcpy(kinds + 4 * size_t(k), &kind, 4);
  }
  def_.emitters = CopyBytes(emitters, uint64_t(E) * MdlCloudEmitter::SIZE);
  def_.emitterCount = E;
  def_.shapeCount = S;
  def_.obstacleCount = K;

  // Materials drawn by particles.
  for (uint32_t e = 0; e < E; ++e) {
    const uint32_t m = MdlGet(emitters + size_t(e) * MdlCloudEmitter::SIZE, MdlCloudEmitter::material);
    // Material numbers run through the stage materials first and then the binary ones. With 3
    // stage materials, number 4 is binary material 1. MaterialOk has already confirmed the range.
    if (m < def_.stageMaterialCount) {
      ModelStageMaterial& material = def_.stageMaterials[m];
      material.textureFlags |= 0x08;
      // This works on the converted sort order, so the stage materials must be finished. Other
      // orders are left alone.
      if (material.sortOrder == 0 || material.sortOrder == 11) material.sortOrder = 15;
    } else {
      def_.binaryMaterials[m - def_.stageMaterialCount].textureFlags |= 0x08;
    }
  }
  return true;
}

// Returns the code of the first section that fails and leaves the definition partly filled, to be
// emptied by MdlLoadGeometry. The order of the calls is that of the chunk. It also lets materials
// come before the parts that name them, lights before their tracks and cloth before visibility.
uint32_t GeoLoad::Run() {
  if (r_.Left() < 4 || Header(MdlLoadGeoH::version) != MDL_VERSION_GEOMETRY) return MDL_LOAD_VERSION;
  if (!r_.Take(MdlLoadGeoH::SIZE)) return MDL_LOAD_SHORT_HEADER;
  const uint32_t M = Header(MdlLoadGeoH::stageMaterialCount), B = Header(MdlLoadGeoH::binaryMaterialCount);
  extended_ = Header(MdlLoadGeoH::extendedStages) != 0;
  // These counts size arrays and vectors later, so their limits are tested before any section is
  // read.
  if (M == MDL_GEO_MATERIALS_INVALID || B == MDL_GEO_MATERIALS_INVALID || Header(MdlLoadGeoH::stageCount) > MDL_GEO_STAGES_MAX ||
      Header(MdlLoadGeoH::extendedStages) > MDL_GEO_EXTENDED_MAX || Header(MdlLoadGeoH::constantCount) > MDL_GEO_CONSTANTS_MAX ||
      Header(MdlLoadGeoH::valueCount) > MDL_GEO_CONSTANTS_MAX)
    return MDL_LOAD_MATERIALS;
  if (!Lights()) return MDL_LOAD_LIGHTS;
  if (!LightTracks()) return MDL_LOAD_LIGHTS;
  if (!StageMaterials()) return MDL_LOAD_MATERIALS;
  if (!BinaryMaterials()) return MDL_LOAD_MATERIALS;
  if (!Cloth()) return MDL_LOAD_CLOTH;
  if (!Lightning()) return MDL_LOAD_LIGHTNING;
  if (!Geosets()) return MDL_LOAD_GEOSETS;
  if (!CollisionGeosets()) return MDL_LOAD_GEOSETS;
  if (!Streaks()) return MDL_LOAD_STREAKS;
  if (!Visibility()) return MDL_LOAD_VISIBILITY;
  if (!Clouds()) return MDL_LOAD_CLOUDS;
  // The section of flag 0x400 is read by nobody: a chunk holding it ends here too early.
  if (!r_.AtEnd()) return MDL_LOAD_TRAILING;

  const uint32_t fileFlags = Header(MdlLoadGeoH::fileFlags);
  // Clouds, cloth and lightning count as effects; streaks do not.
  if (def_.emitterCount || def_.clothCount || def_.lightningCount) def_.flags |= MODEL_GEO_EFFECTS;
  if (fileFlags & 0x1000) def_.flags |= MODEL_GEO_FILE_FLAG_1000;
  // The flag may have been set already by a stage with generated coordinates, so it is added and
  // never cleared.
  if (fileFlags & 0x10000) def_.flags |= MODEL_GEO_ENVIRONMENT_TRANSFORM;
  if (fileFlags & 0x8000) def_.flags |= MODEL_GEO_IDENTITY_TRANSFORM;
  def_.skeletonSignature = Header(MdlLoadGeoH::skeletonSignature);
  def_.visibilitySignature = Header(MdlLoadGeoH::visibilitySignature);
  def_.fileFlags = fileFlags;
  def_.boneCount = uint32_t(bones_);
  return MDL_LOAD_OK;
}

}  // namespace

// The texture names must be read before the parse, which checks references against their count. A
// failure empties the definition, and unlike the animation half it does not make ModelLoad rebuild
// the file.
uint32_t MdlLoadGeometry(ModelGeometryDef* def, HRiff riff) {
  MdlReadNameList(riff, MDL_CHUNK_TEXTURE_NAMES, &def->textureNames);
  MdlReadNameList(riff, MDL_CHUNK_MATERIAL_NAMES, &def->materialNames);
  uint32_t size = 0;
  const uint8_t* chunk = MdlChunk(riff, MDL_CHUNK_GEOMETRY, &size);
  // A file without this chunk gives an empty geometry and counts as loaded.
  if (!chunk) return MDL_LOAD_OK;
  auto* copy = static_cast<uint8_t*>(MEMALLOC(size, 0));
  std::memcpy(copy, chunk, size);
  // Handed over before the parse, so that on failure the copy is released with the rest of the
  // content.
  def->ownedData = copy;
  const uint32_t code = GeoLoad(def, copy, size).Run();
  if (code != MDL_LOAD_OK) {
    MdlLoadFailed(def, code);
    ModelDefReleaseContent(def);
  }
  return code;
}
