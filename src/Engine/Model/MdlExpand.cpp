// Expansion of a delivered model file: the geometry chunk with its geosets
// and reduced levels, the string lists, the collision chunks and the report
// of a failed chunk.
#include "Engine/Model/MdlClothApi.h"
#include "Engine/Model/MdlDecompApi.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/GrGeoApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes by which the expanded header exceeds the delivered one. Run appends them as zeros, so a
// field there reads 0 until a section sets it.
constexpr uint32_t kGeoHeaderZeros = MdlGeoHeader::SIZE - MdlGeoHeader::PACKED_SIZE;
// Eight 32-bit words: flags, material and the six counts that size the streams after them.
constexpr uint32_t kGeosetPackedHead = 32;
constexpr uint32_t kItemSize = MDL_GEOSET_ITEM_SIZE;
// A reduced list must be under this share of the full one: of 3000 indices, 2700 is rejected and
// 2699 passes.
constexpr double kLevelKeepRatio = 0.9;
// A second limit beside the ratio: 70000 of 90000 indices passes the ratio but is still not kept.
constexpr uint32_t kLevelMaxIndices = 0xFFFE;
constexpr float kLevelWeight = 100.0f;

// Zero bytes is an ordinary call, for example for a geoset with no items, and then Append is not
// reached.
void MdlExpandAppend(Array<uint8_t>* out, const void* data, size_t bytes) {
  if (bytes) out->Append(static_cast<const uint8_t*>(data), uint32_t(bytes));
}
void AppendU32(Array<uint8_t>* out, uint32_t v) { MdlExpandAppend(out, &v, 4); }

// The geometry chunk's expansion: the cursor over chunk 3000 and the output
// with the header at `base`.
class GeoExpand {
 public:
  // The output may already hold data, so the header's place is remembered as an offset from the
  // start of the array. The size cap is counted from there too.
  GeoExpand(const uint8_t* chunk, uint32_t size, Array<uint8_t>* out)
      : r_(chunk, size), out_(out), base_(out->Count()) {}

  bool Run(uint32_t* fileFlags);

 private:
  // The address is worked out anew on each access, because an append can move the array's storage.
  // Do not keep a pointer to the header across appends.
  template <typename T>
  T Header(MdlField<T> f) const { return MdlGet(out_->Data() + base_, f); }
  template <typename T>
  void SetHeader(MdlField<T> f, T v) { MdlPut(out_->Data() + base_, f, v); }
  // Whether `bytes` more output stay within the cap.
  bool Room(uint64_t bytes) const { return uint64_t(out_->Count() - base_) + bytes <= MDL_EXPAND_OUTPUT_MAX; }
  // Copies `count` records of `size` bytes as they are.
  bool Copy(uint64_t count, uint64_t size) {
    // The product is formed only after TakeArray has accepted the count against the bytes left.
    // The cursor has moved even when Room then refuses, so a failure here has to end the whole
    // expansion.
    const uint8_t* p = r_.TakeArray(count, size);
    if (!p || !Room(count * size)) return false;
    MdlExpandAppend(out_, p, size_t(count * size));
    return true;
  }
  // Counts are held in 64 bits so that the sizes computed from them do not wrap at 32 bits.
  bool Count(uint64_t* n) { return r_.Count32(n); }
  // Capacity for `bytes` more output (within the cap); it grows by half at
  // least, so geoset after geoset does not copy the whole chunk each time.
  void Reserve(uint64_t bytes) {
    // With a capacity of 1000, a need of 1200 grows to 1500, while a need of 2000 grows to exactly
    // 2000. The sum is 64-bit and is clamped before it is narrowed.
    const uint64_t need = uint64_t(out_->Count()) + bytes, capacity = out_->Capacity();
    if (need <= capacity) return;
    out_->SetCapacity(uint32_t(std::min<uint64_t>(std::max(need, capacity + capacity / 2), UINT32_MAX)),
                      out_->Count());
  }

  bool Lights();
  bool LightTracks();
  bool BinaryMaterials();
  bool Cloth();
  bool Lightning();
  bool Geosets();
  bool Geoset();
  bool Meshes(MdlField<uint16_t> field, bool leadingWord);
  bool Streaks();
  bool Visibility();
  bool Clouds();

  // Shared by all the sections: each starts reading where the one before it stopped, so a section
  // that takes too few or too many bytes shifts everything after it.
  MdlCursor r_;
  Array<uint8_t>* out_;
  uint32_t base_;
};

bool GeoExpand::Lights() {
  uint64_t n = 0;
  // The limit is tested before the copy and before the count is narrowed to the header's 8-bit
  // field.
  if (!Count(&n) || n > MDL_GEO_LIGHTS_MAX || !Copy(n, MdlLight::SIZE)) return false;
  SetHeader(MdlGeoHeader::lightCount, uint8_t(n));
  return true;
}

bool GeoExpand::LightTracks() {
  uint64_t n = 0;
  if (!Count(&n) || n > UINT16_MAX) return false;
  for (uint64_t k = 0; k < n; ++k) {
    // Tracks vary in length. The head is only peeked at, so that Copy then takes head and keys
    // together as one block of the computed size.
    const uint8_t* head = r_.Peek(MdlLightTrackHead::SIZE);
    if (!head) return false;
    const uint64_t size = MdlLightTrackSize(MdlGet(head, MdlLightTrackHead::colourKeys),
                                            MdlGet(head, MdlLightTrackHead::keysA),
                                            MdlGet(head, MdlLightTrackHead::keysB),
                                            MdlGet(head, MdlLightTrackHead::keysD));
    if (!Copy(1, size)) return false;
  }
  SetHeader(MdlGeoHeader::lightTrackCount, uint16_t(n));
  return true;
}

bool GeoExpand::BinaryMaterials() {
  // This section has no counts of its own: they were delivered in the header, which Run has
  // already appended to the output.
  const uint64_t B = Header(MdlGeoHeader::binaryMaterialCount), R = Header(MdlGeoHeader::textureRefCount);
  const uint64_t C = Header(MdlGeoHeader::constantCount), V = Header(MdlGeoHeader::valueCount);
  const uint64_t X = Header(MdlGeoHeader::extendedStages);
  // A texture reference takes 4 bytes when the header's extendedStages is nonzero, otherwise 3.
  // The constants come next, then one name for each of them, then the values.
  if (!Copy(B, MdlBinaryMaterial::SIZE) || !Copy(R, X ? 4 : 3) || !Copy(C, 8)) return false;
  for (uint64_t k = 0; k < C; ++k) {
    // Names end with a zero byte inside the chunk.
    const uint8_t* at = r_.pos;
    // The search stops at the end of the chunk, so an unterminated last name fails. The copy
    // includes the zero: "abc" takes 4 bytes.
    const void* zero = std::memchr(at, 0, r_.Left());
    if (!zero) return false;
    if (!Copy(1, uint64_t(static_cast<const uint8_t*>(zero) - at) + 1)) return false;
  }
  return Copy(V, 8);
}

bool GeoExpand::Cloth() {
  const uint8_t* head = r_.Peek(MDL_CLOTH_SECTION_HEAD);
  // Only a peek, since MdlClothExpand reads the section from its head through the same cursor. A
  // zero in the second word is refused before that.
  if (!head || ByteGetU32(head + 4) == 0) return false;
  // The cloth code appends to the output directly, so the cap can only be tested afterwards.
  // Room(0) asks whether what is already written fits.
  return MdlClothExpand(&r_, out_) && Room(0);
}

bool GeoExpand::Lightning() {
  uint64_t a = 0, b = 0, c = 0;
  if (!Count(&a) || !Count(&b) || !Count(&c) || !a || !b || !c || a > UINT16_MAX) return false;
  // The expanded chunk finds the endpoints and points through the records'
  // own counts: they must add up to the section's.
  const uint8_t* records = r_.Peek(size_t(a) * MdlLightning::SIZE);
  // Peeking leaves the cursor on the records, so the first Copy below takes these same bytes once
  // the sums are known to agree.
  if (!records) return false;
  uint64_t endpoints = 0, points = 0;
  for (uint64_t k = 0; k < a; ++k) {
    endpoints += MdlGet(records + k * MdlLightning::SIZE, MdlLightning::endpointCount);
    points += MdlGet(records + k * MdlLightning::SIZE, MdlLightning::pointCount);
  }
  // Two records with 1 and 2 endpoints need a section count of exactly 3. A larger sum would lead
  // a reader past the copied endpoints.
  if (endpoints != b || points != c) return false;
  if (!Copy(a, MdlLightning::SIZE) || !Copy(b, MDL_LIGHTNING_ENDPOINT_SIZE) || !Copy(c, MDL_LIGHTNING_POINT_SIZE))
    return false;
  SetHeader(MdlGeoHeader::lightningCount, uint16_t(a));
  return true;
}

bool GeoExpand::Geosets() {
  uint64_t n = 0;
  if (!Count(&n) || n > MDL_GEO_GEOSETS_MAX) return false;
  for (uint64_t k = 0; k < n; ++k) {
    if (!Geoset()) return false;
  }
  // Written only after every geoset has expanded. A count of zero is accepted and leaves no geoset
  // data.
  SetHeader(MdlGeoHeader::geosetCount, uint32_t(n));
  return true;
}

// Reduced index lists of a geoset: kept only when clearly shorter.
bool ReduceLevel(const MeshReduceInput& in, float limit, Array<uint16_t>* out) {
  MeshReduceToError(in, limit, out);
  // Both tests must hold. A rejected list stays in `out`, so callers go by this result and not by
  // whether the array is empty.
  return double(out->Count()) < kLevelKeepRatio * double(in.indexCount) && out->Count() <= kLevelMaxIndices;
}

}  // namespace

// Fills the two reduced levels and their counts. A level that is not kept takes the count of the
// level before it, and that equality tells the geoset writer to store no list. With I = 3000, a
// kept first level of 2400 and a rejected second one, both counts become 2400.
void MdlBuildLodIndices(uint32_t format, uint32_t vertexSize, uint32_t V, const uint8_t* vertices, uint32_t I,
                        const uint16_t* indices, uint32_t K, const uint32_t* fixed, float p1, float p2,
                        Array<uint16_t>* level1, Array<uint16_t>* level2, uint32_t* n2, uint32_t* n3) {
  *n2 = *n3 = I;
  // With both levels off the counts already equal I, and the adjacency work is skipped.
  if (p1 == 0 && p2 == 0) return;
  MeshAdjacencyInfo adjacency;
  MeshReduceAdjacency(vertexSize, V, vertices, I, indices, MESH_REDUCE_WELD_TOLERANCE, &adjacency);
  MeshReduceInput in;
  in.format = format;
  in.vertexCount = V;
  in.vertices = vertices;
  in.indexCount = I;
  in.indices = indices;
  in.fixedCount = K;
  in.fixed = fixed;
  in.adjacency = &adjacency;
  in.borderWeight = kLevelWeight;
  in.seamWeight = kLevelWeight;
  // Both levels are reduced from the full list and measured against I; the second is not built
  // from the first.
  if (p1 != 0 && ReduceLevel(in, p1, level1)) *n2 = level1->Count();
  *n3 = *n2;
  if (p2 != 0 && ReduceLevel(in, p2, level2)) *n3 = level2->Count();
}

namespace {

// Works in phases: take every stream in file order, check the values, decode and interleave,
// reduce, then write. Nothing is appended until the last step that can fail has passed, so the
// output gains a whole geoset or nothing.
bool GeoExpand::Geoset() {
  const uint8_t* head = r_.Take(kGeosetPackedHead);
  if (!head) return false;
  const uint32_t flags = ByteGetU32(head), material = ByteGetU32(head + 4), I = ByteGetU32(head + 8);
  const uint32_t V = ByteGetU32(head + 12), t = ByteGetU32(head + 16), G = ByteGetU32(head + 20);
  const uint32_t E = ByteGetU32(head + 24), K = ByteGetU32(head + 28);
  uint32_t compact = 0, vertexSize = 0;
  // Indices must form whole triangles, and neither count may be zero. MdlFvfMake also supplies the
  // compact format and the vertex size used below.
  if (!I || !V || I % 3 != 0 ||
      !MdlFvfMake(t, G, flags, Header(MdlGeoHeader::sectionFlags), &compact, &vertexSize))
    return false;
  const uint32_t format = MdlVertexFormat(compact);

  // Each take runs only if the one before it succeeded, so a failure carries down the chain as a
  // null and is caught at the end. The order of the takes is the order of the streams in the
  // chunk.
  const uint8_t* indexData = r_.TakeArray(I, 2);
  const uint8_t* positionData = indexData ? r_.TakeArray(V, 12) : nullptr;
  const uint8_t* normalData = positionData ? r_.TakeArray(V, 4) : nullptr;
  const uint8_t* vectorData[2] = {nullptr, nullptr};
  const uint32_t vectorFlags[2] = {MDL_GEOSET_TANGENTS, MDL_GEOSET_BINORMALS};
  // Tangents and binormals are optional. A null entry means absent from here on, so a failed read
  // must return at once instead of joining the chain of nulls.
  for (int s = 0; s < 2 && normalData; ++s) {
    if ((flags & vectorFlags[s]) && !(vectorData[s] = r_.TakeArray(V, 4))) return false;
  }
  uint32_t A = 0, B = 0;
  if (!normalData || !r_.U16(&A) || !r_.U16(&B)) return false;
  // The tables alternate in the file: A lengths for u, B lengths for v, then A offsets for u and B
  // offsets for v. This is why the two structures are filled in turns.
  MdlUvRuns uRuns{A, r_.TakeArray(A, 2), nullptr}, vRuns{B, nullptr, nullptr};
  vRuns.lengths = uRuns.lengths ? r_.TakeArray(B, 2) : nullptr;
  uRuns.offsets = vRuns.lengths ? r_.TakeArray(A, 2) : nullptr;
  vRuns.offsets = uRuns.offsets ? r_.TakeArray(B, 2) : nullptr;
  // One pair per vertex and texture set: 2 sets of 100 vertices give 200 pairs, which become 400
  // floats.
  const uint64_t pairs = uint64_t(t) * V;
  const uint8_t* fractions = vRuns.offsets ? r_.TakeArray(pairs, 4) : nullptr;
  const uint8_t* groupCounts = fractions ? r_.TakeArray(G, 2) : nullptr;
  const uint8_t* groupValues = groupCounts ? r_.TakeArray(G, 1) : nullptr;
  const uint8_t* bones = groupValues ? r_.TakeArray(E, 1) : nullptr;
  const uint8_t* items = bones ? r_.TakeArray(K, kItemSize) : nullptr;
  if (!items) return false;

  // Every count is now backed by bytes; check the values and the room.
  Array<uint16_t> indices = Array<uint16_t>::Sized(I);
  std::memcpy(indices.Data(), indexData, size_t(I) * 2);
  // The reduction and any later reader use these to address vertices, so each must be below V.
  for (uint16_t i : indices) {
    if (i >= V) return false;
  }
  Array<uint16_t> groups = Array<uint16_t>::Sized(G);
  uint64_t grouped = 0;
  // The groups must cover the vertices exactly: counts of 10 and 20 need V = 30. As V is not zero,
  // a geoset without groups fails here.
  for (uint32_t g = 0; g < G; ++g) grouped += groups[g] = uint16_t(ByteGetU16(groupCounts + 2 * g));
  if (grouped != V) return false;
  Array<uint32_t> fixed = Array<uint32_t>::Sized(K);
  // The first 16 bits of an item are a vertex index. These vertices go to the reduction as its
  // fixed ones, while the items themselves are copied out unchanged.
  for (uint32_t k = 0; k < K; ++k) {
    fixed[k] = ByteGetU16(items + size_t(k) * kItemSize);
    if (fixed[k] >= V) return false;
  }
  const uint64_t vertexBytes = uint64_t(V) * vertexSize;
  // Tested before the large buffers are allocated and before the level sizes are known, so it
  // assumes three full index lists of 2 bytes per entry. Group values and bone indices count 4
  // bytes because they are widened from one.
  if (!Room(MdlGeosetHead::SIZE + 6ull * I + vertexBytes + 4ull * (G + E) + uint64_t(K) * kItemSize)) return false;

  // Decode the streams and interleave them.
  Array<float> positions = Array<float>::Sized(3 * V), normals = Array<float>::Sized(3 * V);
  std::memcpy(positions.Data(), positionData, size_t(V) * 12);
  Array<float> vectors[2];
  MdlFvfStreams streams{};
  streams.positions = positions.Data();
  // Each packed vector is two 16-bit words, unpacked here into three floats.
  for (uint32_t v = 0; v < V; ++v)
    MdlUnpackVector(ByteGetU16(normalData + 4 * v), ByteGetU16(normalData + 4 * v + 2), &normals[3 * v]);
  streams.normals = normals.Data();
  for (int s = 0; s < 2; ++s) {
    if (!vectorData[s]) continue;
    vectors[s] = Array<float>::Sized(3 * V);
    for (uint32_t v = 0; v < V; ++v)
      MdlUnpackVector(ByteGetU16(vectorData[s] + 4 * v), ByteGetU16(vectorData[s] + 4 * v + 2), &vectors[s][3 * v]);
  }
  streams.tangents = vectors[0].Data();
  streams.binormals = vectors[1].Data();
  Array<float> uv = Array<float>::Sized(uint32_t(2 * pairs));
  if (!MdlExpandTexCoords(fractions, uint32_t(pairs), uRuns, vRuns, uv.Data())) return false;
  // The sets lie one after another in the buffer: with V = 100, set 1 starts at float 200.
  for (uint32_t s = 0; s < t; ++s) streams.texSets[s] = uv.Data() + size_t(2) * V * s;
  streams.groupCount = G;
  streams.groupVertexCounts = groups.Data();
  Array<uint8_t> vertices = Array<uint8_t>::Sized(uint32_t(vertexBytes));
  MdlFvfInterleave(vertices.Data(), format, vertexSize, V, streams);

  // Reduced levels.
  const float p1 = (flags & MDL_GEOSET_NO_LEVEL1) ? 0.0f : Header(MdlGeoHeader::reduction1);
  // A geoset's flag turns a level off by passing a zero limit, which MdlBuildLodIndices takes as
  // no list wanted.
  const float p2 = (flags & MDL_GEOSET_NO_LEVEL2) ? 0.0f : Header(MdlGeoHeader::reduction2);
  Array<uint16_t> level1, level2;
  uint32_t n2 = I, n3 = I;
  // Reads the interleaved vertices, so it has to follow MdlFvfInterleave.
  MdlBuildLodIndices(format, vertexSize, V, vertices.Data(), I, indices.Data(), K, fixed.Data(), p1, p2, &level1,
                     &level2, &n2, &n3);

  // Matches the appends below byte for byte. A level that repeats the one before adds nothing: I =
  // 300 with n2 = n3 = 240 reserves 2 * 540 bytes of indices. A change to what is written belongs
  // here and in the Room test too.
  Reserve(MdlGeosetHead::SIZE + 2ull * (I + (n2 != I ? n2 : 0) + (n3 != n2 ? n3 : 0)) + vertexBytes +
          4ull * (G + E) + uint64_t(K) * kItemSize);
  uint8_t out[MdlGeosetHead::SIZE];
  MdlPut(out, MdlGeosetHead::material, uint16_t(material));
  MdlPut(out, MdlGeosetHead::packedFlag20, uint16_t((flags & MDL_GEOSET_MARKED) ? 1 : 0));
  MdlPut(out, MdlGeosetHead::indexCount1, I);
  MdlPut(out, MdlGeosetHead::indexCount2, n2);
  MdlPut(out, MdlGeosetHead::indexCount3, n3);
  MdlPut(out, MdlGeosetHead::vertexCount, V);
  MdlPut(out, MdlGeosetHead::vertexFormat, compact);
  MdlPut(out, MdlGeosetHead::groupCount, G);
  MdlPut(out, MdlGeosetHead::boneIndexCount, E);
  MdlPut(out, MdlGeosetHead::itemCount, K);
  MdlExpandAppend(out_, out, sizeof out);
  MdlExpandAppend(out_, indices.Data(), size_t(I) * 2);
  // A list is present only where its count differs from the previous level's, so a reader must
  // compare the three counts in the head to find where the vertices start.
  if (n2 != I) MdlExpandAppend(out_, level1.Data(), size_t(n2) * 2);
  if (n3 != n2) MdlExpandAppend(out_, level2.Data(), size_t(n3) * 2);
  MdlExpandAppend(out_, vertices.Data(), size_t(vertexBytes));
  // Group values and bone indices are single bytes in the chunk and 32-bit words in the output.
  for (uint32_t g = 0; g < G; ++g) AppendU32(out_, groupValues[g]);
  for (uint32_t e = 0; e < E; ++e) AppendU32(out_, bones[e]);
  MdlExpandAppend(out_, items, size_t(K) * kItemSize);
  return true;
}

// Collision meshes (a, b, a indices, b positions) and the unread records,
// which carry a word before the counts.
bool GeoExpand::Meshes(MdlField<uint16_t> field, bool leadingWord) {
  uint64_t n = 0;
  if (!Count(&n) || n > UINT16_MAX) return false;
  for (uint64_t k = 0; k < n; ++k) {
    const uint32_t words = leadingWord ? 3 : 2;
    const uint8_t* head = r_.Peek(4 * words);
    if (!head) return false;
    // The counts are the last two words of the head, whether or not another word leads it. With a
    // = 6 and b = 4 a plain mesh takes 8 + 12 + 48 = 68 bytes, and one with the leading word 72.
    const uint64_t a = ByteGetU32(head + 4 * (words - 2)), b = ByteGetU32(head + 4 * (words - 1));
    if (!a || !b || !Copy(1, 4 * words + 2 * a + 12 * b)) return false;
  }
  SetHeader(field, uint16_t(n));
  return true;
}

bool GeoExpand::Streaks() {
  uint64_t a = 0, b = 0;
  // Both counts must be at least 1 and are stored in 8-bit header fields.
  if (!Count(&a) || !Count(&b) || a < 1 || a > MDL_GEO_STREAKS_MAX || b < 1 || b > 255) return false;
  if (!Copy(a, 16) || !Copy(b, 84)) return false;
  SetHeader(MdlGeoHeader::streakCount, uint8_t(a));
  SetHeader(MdlGeoHeader::segmentCount, uint8_t(b));
  return true;
}

bool GeoExpand::Visibility() {
  uint64_t n = 0;
  if (!Count(&n)) return false;
  // There is no separate limit on n: each record takes at least its own 4-byte count, so an
  // excessive n runs out of chunk. A record with a count of 3 takes 4 + 24 = 28 bytes.
  for (uint64_t k = 0; k < n; ++k) {
    const uint8_t* head = r_.Peek(4);
    if (!head || !Copy(1, 4 + 8 * uint64_t(ByteGetU32(head)))) return false;
  }
  SetHeader(MdlGeoHeader::visibilityObjectCount, uint32_t(n));
  return true;
}

bool GeoExpand::Clouds() {
  uint64_t s = 0, e = 0, h = 0, k = 0;
  if (!Count(&s) || !Count(&e) || !Count(&h) || !Count(&k) || !e || !h) return false;
  // The delivered size must equal the one computed from the counts, because the section is then
  // copied as a single block and its parts are not looked at again.
  if (e > MDL_CLOUD_EMITTERS_MAX || h > MDL_CLOUD_SHAPES_MAX || s != MdlCloudSectionSize(e, h, k)) return false;
  if (!Copy(1, s)) return false;
  SetHeader(MdlGeoHeader::cloudSize, uint32_t(s));
  SetHeader(MdlGeoHeader::emitterCount, uint32_t(e));
  SetHeader(MdlGeoHeader::shapeCount, uint32_t(h));
  SetHeader(MdlGeoHeader::obstacleCount, uint32_t(k));
  return true;
}

bool GeoExpand::Run(uint32_t* fileFlags) {
  const uint8_t* header = r_.Take(MdlGeoHeader::PACKED_SIZE);
  if (!header) return false;
  *fileFlags = MdlGet(header, MdlGeoHeader::fileFlags);
  // The header goes in before any section, since Header and SetHeader work on this copy in the
  // output.
  MdlExpandAppend(out_, header, MdlGeoHeader::PACKED_SIZE);
  const uint8_t zeros[kGeoHeaderZeros] = {};
  MdlExpandAppend(out_, zeros, sizeof zeros);
  const uint32_t flags = Header(MdlGeoHeader::sectionFlags);

  // These tests follow the order of the sections in the chunk. They cannot be rearranged, and a
  // missing section takes no bytes.
  if ((flags & MDL_GEO_LIGHTS) && !Lights()) return false;
  if ((flags & MDL_GEO_LIGHT_TRACKS) && !LightTracks()) return false;
  const uint64_t M = Header(MdlGeoHeader::stageMaterialCount), S = Header(MdlGeoHeader::stageCount);
  const uint64_t X = Header(MdlGeoHeader::extendedStages);
  if (M == MDL_GEO_MATERIALS_INVALID || S > MDL_GEO_STAGES_MAX || X > MDL_GEO_EXTENDED_MAX) return false;
  // Without stage materials no stage bytes are read, whatever S says. A nonzero X selects the
  // larger stage record.
  if (M && (!Copy(M, MdlStageMaterial::SIZE) || !Copy(S, X ? MDL_STAGE_BYTES_EXTENDED : MDL_STAGE_BYTES)))
    return false;
  if (Header(MdlGeoHeader::binaryMaterialCount) == MDL_GEO_MATERIALS_INVALID ||
      Header(MdlGeoHeader::constantCount) > MDL_GEO_CONSTANTS_MAX ||
      Header(MdlGeoHeader::valueCount) > MDL_GEO_CONSTANTS_MAX)
    return false;
  if (Header(MdlGeoHeader::binaryMaterialCount) && !BinaryMaterials()) return false;
  if ((flags & MDL_GEO_CLOTH) && !Cloth()) return false;
  if ((flags & MDL_GEO_LIGHTNING) && !Lightning()) return false;
  if ((flags & MDL_GEO_GEOSETS) && !Geosets()) return false;
  if ((flags & MDL_GEO_COLLISION) && !Meshes(MdlGeoHeader::collisionCount, false)) return false;
  if ((flags & MDL_GEO_UNREAD) && !Meshes(MdlGeoHeader::unreadCount, true)) return false;
  if ((flags & MDL_GEO_STREAKS) && !Streaks()) return false;
  if ((flags & MDL_GEO_VISIBILITY) && !Visibility()) return false;
  if ((flags & MDL_GEO_CLOUDS) && !Clouds()) return false;
  // Bytes left over mean the sections were not read as they were written, so they fail the whole
  // chunk.
  return r_.AtEnd();
}

}  // namespace

bool MdlExpandGeometry(const uint8_t* chunk, uint32_t size, Array<uint8_t>* out, uint32_t* fileFlags) {
  *fileFlags = size >= MdlGeoHeader::fileFlags.End() ? ByteGetU32(chunk + MdlGeoHeader::fileFlags.offset) : 0;
  // A chunk this short counts as having no geometry: success, with nothing appended.
  if (size <= 4) return true;
  const uint32_t start = out->Count();
  GeoExpand expand(chunk, size, out);
  if (expand.Run(fileFlags)) return true;
  // Drops the partly written geometry and keeps whatever the array held before the call.
  out->SetCount(start);
  return false;
}

// ---- The whole file -----------------------------------------------------------------------

uint32_t MdlExpandChecksum(const uint8_t* data, uint32_t size) {
  uint32_t sum = 0xA20B56F5;
  for (uint32_t i = 0; i < size; ++i) {
    // For the single byte 1 the mix is 1 ^ 4 = 5, giving 0xA20B56F0, and the shift then drops the
    // top bit: 0x4416ADE0. Empty data returns the starting value.
    sum ^= data[i] ^ (uint32_t(data[i]) << 2);
    sum <<= 1;
  }
  return sum;
}

void MdlExpandFailed(const wchar* name, uint32_t chunk, const uint8_t* data, uint32_t size, uint32_t flags) {
  // A name that yields a nonzero file id is reported by that id, any other as text.
  const uint32_t id = FileNameGetId(name);
  if (id) {
    LogMsg(2, "Model Decomp failed on '%#08x' chunk %u size %u flags %x", id, chunk, size, flags);
  } else {
    LogMsg(2, "Model Decomp failed on '%S' chunk %u size %u flags %x", name, chunk, size, flags);
  }
  LogMsg(2, "checksum %x", MdlExpandChecksum(data, size));
}

namespace {

// One step of the expansion: the delivered chunk it reads, held while it runs.
class Step {
 public:
  Step(const wchar* name, HRiff delivered, uint32_t chunk) : name_(name), delivered_(delivered), chunk_(chunk) {
    data_ = static_cast<const uint8_t*>(RiffFindChunk(delivered, chunk, &size_));
  }
  ~Step() {
    // Released only if it was found, so finds and releases stay paired on every return path.
    if (data_) RiffReleaseChunk(delivered_, chunk_);
  }
  // A copy would release the same chunk a second time.
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

  // Null when the delivered file has no such chunk, which the callers treat as success and not as
  // a failure.
  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  // Reports the failure and empties the output chunk; false for the result.
  bool Fail(HRiff output, uint32_t outputChunk, uint32_t flags) const {
    MdlExpandFailed(name_, chunk_, data_, size_, flags);
    RiffBeginChunk(output, outputChunk);
    RiffCommitChunk(output, outputChunk);
    return false;
  }

 private:
  const wchar* name_;
  HRiff delivered_;
  uint32_t chunk_;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// A version word, then everything after it copied: the string lists (the
// word dropped) and the opaque chunk (the word kept). Both versions are 1.
static_assert(MDL_VERSION_OPAQUE == MDL_VERSION_STRING_LIST);
bool VersionedCopy(const wchar* name, HRiff delivered, uint32_t chunk, HRiff output, uint32_t outputChunk,
                   bool keepWord) {
  Step step(name, delivered, chunk);
  if (!step.data()) return true;
  // One constant serves both kinds of chunk, which is what the assertion above guards. If the
  // versions ever differ, this test needs the chunk's own.
  if (step.size() < 4 || ByteGetU32(step.data()) != MDL_VERSION_STRING_LIST)
    return step.Fail(output, outputChunk, 0);
  Array<uint8_t>* out = RiffBeginChunk(output, outputChunk);
  // A 20-byte chunk gives 16 bytes without the word and 20 with it.
  MdlExpandAppend(out, step.data() + (keepWord ? 0 : 4), step.size() - (keepWord ? 0 : 4));
  RiffCommitChunk(output, outputChunk);
  return true;
}

bool ExpandGeometryChunk(const wchar* name, HRiff delivered, HRiff bloated, uint32_t* fileFlags) {
  Step step(name, delivered, MDL_CHUNK_PACKED_GEOMETRY);
  *fileFlags = 0;
  if (!step.data()) return true;
  Array<uint8_t>* out = RiffBeginChunk(bloated, MDL_CHUNK_GEOMETRY);
  const bool ok = MdlExpandGeometry(step.data(), step.size(), out, fileFlags);
  // Committed on failure as well, because Fail begins and commits the same output chunk again.
  RiffCommitChunk(bloated, MDL_CHUNK_GEOMETRY);
  return ok || step.Fail(bloated, MDL_CHUNK_GEOMETRY, *fileFlags);
}

bool ExpandShapes(const wchar* name, HRiff delivered, HRiff collision) {
  Step step(name, delivered, MDL_CHUNK_PACKED_COLLISION_SHAPES);
  // Too short to hold the list's head counts as no shapes, not as an error.
  if (!step.data() || step.size() < MDL_COLLISION_LIST_HEAD) return true;
  MdlCursor r(step.data(), step.size());
  uint32_t version = 0, n = 0;
  r.U32(&version);
  r.U32(&n);
  const uint8_t* shapes = r.TakeArray(n, MDL_COLLISION_SHAPE_SIZE);
  if (version != MDL_VERSION_COLLISION_SHAPES || !shapes)
    return step.Fail(collision, MDL_CHUNK_COLLISION_SHAPES, 0);
  Array<uint8_t>* out = RiffBeginChunk(collision, MDL_CHUNK_COLLISION_SHAPES);
  AppendU32(out, MDL_VERSION_COLLISION_SHAPES);
  AppendU32(out, n);
  MdlExpandAppend(out, shapes, size_t(n) * MDL_COLLISION_SHAPE_SIZE);
  RiffCommitChunk(collision, MDL_CHUNK_COLLISION_SHAPES);
  return true;
}

bool ExpandOutlines(const wchar* name, HRiff delivered, HRiff collision) {
  Step step(name, delivered, MDL_CHUNK_PACKED_OUTLINES);
  if (!step.data() || step.size() < 5) return true;
  MdlCursor r(step.data(), step.size());
  uint32_t version = 0, n = 0;
  // A chunk of 5 to 7 bytes gets past the size test above but has no room for the count, so it
  // fails here. So does a count of zero.
  bool ok = r.U32(&version) && r.U32(&n) && version == MDL_VERSION_OUTLINES && n != 0;
  const uint8_t* first = r.pos;
  for (uint32_t k = 0; ok && k < n; ++k) {
    const uint8_t* head = r.Take(MDL_OUTLINE_HEAD);
    // The second word of each head is its number of records. The walk only measures and checks;
    // the bytes are copied in one piece afterwards.
    ok = head && r.TakeArray(ByteGetU32(head + 4), MDL_OUTLINE_RECORD_SIZE);
  }
  if (!ok) return step.Fail(collision, MDL_CHUNK_OUTLINES, 0);
  // Bytes after the outlines are not part of them and are dropped.
  Array<uint8_t>* out = RiffBeginChunk(collision, MDL_CHUNK_OUTLINES);
  AppendU32(out, MDL_VERSION_OUTLINES);
  AppendU32(out, n);
  MdlExpandAppend(out, first, size_t(r.pos - first));
  RiffCommitChunk(collision, MDL_CHUNK_OUTLINES);
  return true;
}

}  // namespace

// Each step's result is joined with &=, which still runs the step after an earlier failure. One
// bad chunk is therefore reported and emptied while the others are expanded, and the result is 0.
int MdlExpandChunks(const wchar* name, HRiff delivered, HRiff bloated, HRiff collision) {
  bool ok = true;
  uint32_t fileFlags = 0;
  // Has to come before the collision header, which stores the file flags read here.
  ok &= ExpandGeometryChunk(name, delivered, bloated, &fileFlags);
  const uint32_t lists[4][2] = {{MDL_CHUNK_PACKED_TEXTURE_NAMES, MDL_CHUNK_TEXTURE_NAMES},
                                {MDL_CHUNK_PACKED_ANIMATION_NAMES, MDL_CHUNK_ANIMATION_NAMES},
                                {MDL_CHUNK_PACKED_MATERIAL_NAMES, MDL_CHUNK_MATERIAL_NAMES},
                                {MDL_CHUNK_PACKED_ATTACHMENT_NAMES, MDL_CHUNK_ATTACHMENT_NAMES}};
  for (const auto& list : lists) ok &= VersionedCopy(name, delivered, list[0], bloated, list[1], false);
  ok &= VersionedCopy(name, delivered, MDL_CHUNK_PACKED_OPAQUE, bloated, MDL_CHUNK_OPAQUE, true);

  uint32_t animationWord = 0;
  Array<uint8_t> points, fileNames;
  {
    // This step also fills the animation word, the points and the file names, which are written to
    // chunks of their own further down. The enclosing block releases the delivered chunk before
    // that.
    Step step(name, delivered, MDL_CHUNK_PACKED_ANIMATION);
    if (step.data()) {
      Array<uint8_t>* out = RiffBeginChunk(bloated, MDL_CHUNK_ANIMATION);
      const bool expanded =
          MdlExpandAnimation(step.data(), step.size(), out, name, &animationWord, &points, delivered, &fileNames);
      RiffCommitChunk(bloated, MDL_CHUNK_ANIMATION);
      ok &= expanded || step.Fail(bloated, MDL_CHUNK_ANIMATION, animationWord);
    }
  }
  if (!fileNames.IsEmpty()) {
    MdlExpandAppend(RiffBeginChunk(bloated, MDL_CHUNK_ANIMATION_FILES), fileNames.Data(), fileNames.Count());
    RiffCommitChunk(bloated, MDL_CHUNK_ANIMATION_FILES);
  }

  // Written for every model: without geometry or animation the corresponding word is 0.
  Array<uint8_t>* header = RiffBeginChunk(collision, MDL_CHUNK_COLLISION_HEADER);
  AppendU32(header, MDL_VERSION_COLLISION_HEADER);
  AppendU32(header, fileFlags);
  AppendU32(header, animationWord);
  RiffCommitChunk(collision, MDL_CHUNK_COLLISION_HEADER);
  ok &= ExpandShapes(name, delivered, collision);
  if (!points.IsEmpty()) {
    Array<uint8_t>* out = RiffBeginChunk(collision, MDL_CHUNK_COLLISION_POINTS);
    AppendU32(out, MDL_VERSION_COLLISION_POINTS);
    // The array holds raw bytes, so the number of points is its size divided by that of one point.
    AppendU32(out, points.Count() / MdlPoint::SIZE);
    MdlExpandAppend(out, points.Data(), points.Count());
    RiffCommitChunk(collision, MDL_CHUNK_COLLISION_POINTS);
  }
  ok &= ExpandOutlines(name, delivered, collision);
  return ok ? 1 : 0;
}
