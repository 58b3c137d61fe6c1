// The renderer objects of a model: the geosets of a geometry definition in
// their three levels (once per definition), and per instance its clouds,
// cloth, lightning and streaks. Records lie packed in the definition's data
// block, so every value is read by a byte copy and every array handed to the
// renderer is first copied to aligned storage.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RtlHelpersApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Model/MdlInternal.h"

#include <vector>

namespace {

Vec3 GetVec3(const uint8_t* p) {
  Vec3 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
GrFxRange2 GetRange(const uint8_t* p) {
  GrFxRange2 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
float GetF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
// The count is in elements, not bytes. T must be trivially copyable, since the elements are filled
// byte by byte. The caller vouches that the source holds that many, as no length is checked here.
template <typename T>
std::vector<T> Copy(const uint8_t* p, uint64_t count) {
  std::vector<T> v(static_cast<size_t>(count));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count) std::memcpy(v.data(), p, size_t(count) * sizeof(T));
  return v;
}

// A track of a track list: key, key count, then the times and the values.
struct TrackView {
  uint32_t keys;
  const uint8_t* times;
  const uint8_t* values;
};
// Takes the one-based number that ModelFindTrack returns, so 0, meaning no track, has to be
// filtered out before the call. The views point into the track itself and copy nothing. With 3
// keys the times fill bytes 8 to 19 and the values start at byte 20.
TrackView Track(const ModelTrackList& list, uint32_t oneBased) {
  const uint8_t* t = list.tracks[oneBased - 1];
  const uint32_t keys = ByteGetU32(t + 4);
  return {keys, t + 8, t + 8 + 4 * size_t(keys)};
}
// Stored times are integer units of 0.00001 s.
std::vector<float> Seconds(const TrackView& t) {
  std::vector<float> s(t.keys);
  // The word is read as signed, so a negative time stays negative instead of becoming huge. A
  // stored 150000 gives 1.5 seconds.
  for (uint32_t k = 0; k < t.keys; ++k) s[k] = float(int32_t(ByteGetU32(t.times + 4 * size_t(k)))) * 0.00001f;
  return s;
}

// The colour track of a part's material (1-based), 0 when it has none.
uint32_t MaterialColourTrack(const ModelGeometryDef& g, uint32_t material) {
  // One index covers both material arrays, stage materials first. With 3 stage materials, index 4
  // is binary material 1.
  if (material < g.stageMaterialCount) {
    const ModelStageMaterial& m = g.stageMaterials[material];
    // The track number counts only while bit 0x1 of the texture flags is set. Otherwise it is
    // ignored, whatever it holds.
    return (m.textureFlags & 0x1) ? m.track : 0;
  }
  const uint32_t b = material - g.stageMaterialCount;
  EDASSERT(b < g.binaryMaterialCount);
  const ModelBinaryMaterial& m = g.binaryMaterials[b];
  return (m.textureFlags & 0x1) ? m.track : 0;
}

// A negative bone means no bone and maps to the index just past the last one, so -1 in a 12-bone
// model gives 12.
uint32_t TransformOf(int32_t bone, const ModelGeometryDef& g) { return bone < 0 ? g.boneCount : uint32_t(bone); }

}  // namespace

// Finds the arrays behind a geoset head by walking their sizes in storage order. The results point
// into the record, so they live only as long as it does. With index counts 300, 300 and 120, list
// 0 takes 600 bytes, list 1 stays null, list 2 starts at 600 and the vertices at 840.
MdlGeosetParts MdlGeosetSplit(const uint8_t* rec) {
  using G = MdlGeosetHead;
  const uint32_t n1 = MdlGet(rec, G::indexCount1), n2 = MdlGet(rec, G::indexCount2), n3 = MdlGet(rec, G::indexCount3);
  MdlGeosetParts p{};
  const uint8_t* at = rec + G::SIZE;
  p.lists[0] = at;
  at += 2 * size_t(n1);
  // An equal count is the sign that a level shares the list before it and has no bytes of its own.
  // Stepping over it anyway would misplace everything that follows.
  if (n2 != n1) {
    p.lists[1] = at;
    at += 2 * size_t(n2);
  }
  if (n3 != n2) {
    p.lists[2] = at;
    at += 2 * size_t(n3);
  }
  p.vertices = at;
  p.groupValues = at + size_t(MdlGet(rec, G::vertexCount)) * GrFvfVertexSize(MdlGet(rec, G::vertexFormat));
  p.boneIndices = p.groupValues + 4 * size_t(MdlGet(rec, G::groupCount));
  return p;
}

// Codes 0 to 2 pass unchanged while 3 and 4 trade places. An unknown code is logged and treated
// like code 3, giving 4.
uint32_t ModelEmitterShape(uint32_t code) {
  static constexpr uint32_t kTable[] = {0, 1, 2, 4, 3};
  if (code < CountOf(kTable)) return kTable[code];
  NoOp("Model: Unknown emitter shape %u", code);
  return 4;
}

uint32_t ModelEndpointShape(uint32_t code) {
  if (code <= 2) return code;
  NoOp("Model: Unknown endpoint shape %u", code);
  return 0;
}

// The exclusive or swaps the two valid codes, 0 to 1 and 1 to 0. An unknown code ends up as 1, the
// same as code 0.
uint32_t ModelLightType(uint32_t code) {
  if (code <= 1) return code ^ 1;
  NoOp("Model: Unknown light type %u", code);
  return 1;
}

// Linear search on the key in the first word of each track; the first match wins. The result is
// one-based so that 0 can mean not found, and Track takes the one off again.
uint32_t ModelFindTrack(uint32_t key, const ModelTrackList& tracks) {
  for (uint32_t k = 0; k < tracks.count; ++k) {
    if (ByteGetU32(tracks.tracks[k]) == key) return k + 1;
  }
  return 0;
}

// Unlike ModelFindTrack, the result is zero-based, and a key without a match falls back to entry
// 0.
uint32_t ModelFindTexTransform(const ModelAnimationDef* animation, uint32_t key) {
  for (uint32_t k = 0; k < animation->texTransformCount; ++k) {
    if (animation->texTransforms[k].key == key) return k;
  }
  return 0;
}

void ModelBuildGeosets(ModelGeometryDef* g) {
  // A definition whose geosets exist is left alone, so repeated calls create nothing new.
  if (g->geosets || !g->geosetCount) return;
  const uint32_t n = g->geosetCount;
  // One array holds all levels, level after level: geoset i of a level sits at level * n + i. With
  // 5 geosets, geoset 2 is found at 2, 7 and 12.
  g->geosets = static_cast<HGrGeoset*>(MEMALLOC(sizeof(HGrGeoset) * MODEL_GEOSET_LEVELS * n, MEM_FLAG_ZERO));
  using G = MdlGeosetHead;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* rec = g->geosetRecords[i];
    const uint32_t n1 = MdlGet(rec, G::indexCount1), n2 = MdlGet(rec, G::indexCount2);
    const uint32_t n3 = MdlGet(rec, G::indexCount3), vertices = MdlGet(rec, G::vertexCount);
    const uint32_t format = MdlGet(rec, G::vertexFormat);
    const uint32_t groups = MdlGet(rec, G::groupCount), bones = MdlGet(rec, G::boneIndexCount);
    const MdlGeosetParts parts = MdlGeosetSplit(rec);
    std::vector<uint16_t> level0 = Copy<uint16_t>(parts.lists[0], n1);
    std::vector<uint16_t> level1, level2;
    if (parts.lists[1]) level1 = Copy<uint16_t>(parts.lists[1], n2);
    if (parts.lists[2]) level2 = Copy<uint16_t>(parts.lists[2], n3);
    std::vector<uint8_t> vertexData = Copy<uint8_t>(parts.vertices, size_t(vertices) * GrFvfVertexSize(format));
    std::vector<uint32_t> groupValues = Copy<uint32_t>(parts.groupValues, groups);
    std::vector<uint32_t> boneIndices = Copy<uint32_t>(parts.boneIndices, bones);

    HGrGeoset& l0 = g->geosets[i];
    HGrGeoset& l1 = g->geosets[n + i];
    HGrGeoset& l2 = g->geosets[2 * n + i];
    l0 = GrGeosetCreateEx(vertices, format, vertexData.data(), n1, level0.data(), groups, groupValues.data(), bones,
                          boneIndices.data(), 0);
    // With equal counts level1 was never filled, so the slot takes a duplicate of the level 0
    // handle rather than a derived geoset.
    l1 = n2 == n1 ? HandleDuplicate(l0) : GrGeosetCreateDerived(l0, n2, level1.data(), 0);
    // Sharing is with level 1, whose list this level repeats, but a list of its own is derived
    // from level 0, the geoset created with the vertices.
    l2 = n3 == n2 ? HandleDuplicate(l1) : GrGeosetCreateDerived(l0, n3, level2.data(), 0);
  }
}

// Creates one cloud per emitter, then applies the shapes in a second pass. Returns null with a
// count of 0 when there are no emitters; otherwise the entry array passes to the caller.
ModelCloudEntry* ModelBuildClouds(ModelGeometryDef* g, ModelAnimationDef* animation, uint32_t* countOut) {
  const uint32_t n = g->emitterCount;
  *countOut = n;
  if (!n) return nullptr;
  auto* entries = static_cast<ModelCloudEntry*>(MEMALLOC(sizeof(ModelCloudEntry) * n, MEM_FLAG_ZERO));
  const uint32_t S = g->shapeCount, K = g->obstacleCount;
  // The block holds all shapes, then all planes, one float per obstacle and one kind word per
  // obstacle. Obstacle number k therefore has its data at index k of three parallel arrays.
  const uint8_t* planes = g->shapeBlock + size_t(S) * MdlCloudShape::SIZE;
  const uint8_t* values = planes + size_t(K) * MdlObstaclePlane::SIZE;
  const uint8_t* kinds = values + size_t(K) * 4;
  // Emitters own consecutive runs of obstacles and store only the length of their run, so the
  // start is carried across the loop. Run lengths 2, 0 and 3 start at 0, 2 and 2.
  uint32_t obstacle = 0;
  for (uint32_t e = 0; e < n; ++e) {
    const uint8_t* rec = g->emitters + size_t(e) * MdlCloudEmitter::SIZE;
    entries[e].active = 1;
    const float size = MdlGet(rec, MdlCloudEmitter::value16);
    EDASSERT(size >= 0.0f);
    HGrCloud cloud = GrCloudCreate(TransformOf(MdlGet(rec, MdlCloudEmitter::bone), *g), GetVec3(rec + 28), size,
                                   GetVec3(rec + 40), GetF32(rec + 24), GetRange(rec + 52), 0, nullptr,
                                   MdlGet(rec, MdlCloudEmitter::flags));
    entries[e].cloud = cloud;

    // Key 0 means no scale track. A key that matches none is only logged, and the cloud is still
    // built and kept.
    if (const uint32_t key = MdlGet(rec, MdlCloudEmitter::scaleTrackKey)) {
      if (const uint32_t t = ModelFindTrack(key, animation->wordTracks)) {
        const TrackView track = Track(animation->wordTracks, t);
        // The scale track's times are handed over as stored.
        std::vector<float> times = Copy<float>(track.times, track.keys);
        std::vector<float> sizes = Copy<float>(track.values, track.keys);
        GrCloudSetValuesB(cloud, track.keys, times.data(), sizes.data());
      } else {
        MdlDisplayName shown(g->name);
        LOG_AT(2, "%S: missing cloud scale anim", shown.text);
      }
    }

    const uint32_t run = MdlGet(rec, MdlCloudEmitter::obstacleCount);
    std::vector<float> runPlanes = Copy<float>(planes + size_t(obstacle) * MdlObstaclePlane::SIZE, 4 * uint64_t(run));
    std::vector<uint32_t> runKinds = Copy<uint32_t>(kinds + 4 * size_t(obstacle), run);
    std::vector<float> runValues = Copy<float>(values + 4 * size_t(obstacle), run);
    GrCloudSetObstacles(cloud, run, runPlanes.data(), runKinds.data(), runValues.data());
    obstacle += run;

    // A zero first word means the emitter has no range, and the remaining four words must then be
    // zero too. The last one is a float but is checked by its bits.
    if (const uint32_t cells = ByteGetU32(rec + 60)) {
      GrCloudSetRange(cloud, cells, ByteGetU32(rec + 64), ByteGetU32(rec + 68), ByteGetU32(rec + 72),
                      GetF32(rec + 76));
    } else {
      EDASSERT(!ByteGetU32(rec + 64) && !ByteGetU32(rec + 68) && !ByteGetU32(rec + 72) && !ByteGetU32(rec + 76));
    }

    if (const uint32_t t = MaterialColourTrack(*g, MdlGet(rec, MdlCloudEmitter::material))) {
      const TrackView track = Track(animation->colourTracks, t);
      std::vector<float> times = Seconds(track);
      std::vector<uint32_t> colours = Copy<uint32_t>(track.values, track.keys);
      GrCloudSetValuesA(cloud, track.keys, times.data(), colours.data());
    }
  }
  // A shape names its emitter by index, in any order, so this pass has to wait until every cloud
  // exists.
  for (uint32_t i = 0; i < S; ++i) {
    const uint8_t* shape = g->shapeBlock + size_t(i) * MdlCloudShape::SIZE;
    GrCloudSetParams(entries[g->shapeOwners[i]].cloud, ModelEmitterShape(MdlGet(shape, MdlCloudShape::code)),
                     GetF32(shape + 24), GetRange(shape + 28), GetVec3(shape + 36), GetRange(shape + 48),
                     GetRange(shape + 56), GetRange(shape + 64), GetRange(shape + 72));
  }
  return entries;
}

HGrCloth* ModelBuildCloth(ModelGeometryDef* g) {
  const uint32_t n = g->clothCount;
  if (!n) return nullptr;
  auto* cloth = static_cast<HGrCloth*>(MEMALLOC(sizeof(HGrCloth) * n, MEM_FLAG_ZERO));
  // The normalize flag is set for every piece unless the device option has bit 0x100.
  const uint32_t base = (GrDeviceGetOption(nullptr, 19) & 0x100) ? 0u : uint32_t(GR_CLOTH_NORMALIZE);
  using C = MdlClothHead;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* rec = g->cloth[k];
    const uint32_t recFlags = MdlGet(rec, C::flags);
    uint32_t flags = base;
    if (recFlags & 0x1) flags |= GR_CLOTH_DOUBLE_SIDED;
    if (recFlags & MDL_CLOTH_WORD_PER_VERTEX) flags |= GR_CLOTH_SKIN_FREE;
    const uint32_t G = MdlGet(rec, C::groupCount), B = MdlGet(rec, C::boneListLength);
    const uint32_t T = MdlGet(rec, C::texturePairs), V = MdlGet(rec, C::vertexCount);
    const uint32_t I = MdlGet(rec, C::indexCount), L = MdlGet(rec, C::lockedCount);
    const uint32_t A = MdlGet(rec, C::anchorCount), F = MdlGet(rec, C::freeWeightCount);
    const uint32_t N = MdlGet(rec, C::constraintCount), N2 = MdlGet(rec, C::reducedConstraintCount);
    const uint32_t V2 = MdlGet(rec, C::reducedVertexCount), I2 = MdlGet(rec, C::reducedIndexCount);
    const bool reduced = !(recFlags & MDL_CLOTH_NO_REDUCED_MESH);
    // The bone words cover either every vertex or just the locked ones, depending on the record's
    // flag.
    const uint32_t words = (recFlags & MDL_CLOTH_WORD_PER_VERTEX) ? V : L;
    // Vertices absent from the reduced mesh each store three weights and three triangle indices.
    // With 100 vertices and 40 reduced ones, 60 are dropped, taking 720 and 360 bytes. Without a
    // reduced mesh neither array has any bytes.
    const uint32_t dropped = reduced ? V - V2 : 0;

    const uint8_t* at = rec + C::SIZE;
    // Returns the current position and moves past the given bytes. The order of the calls below is
    // the record's layout, so none may be moved or left out, even where its data goes unused.
    auto take = [&at](uint64_t bytes) {
      const uint8_t* p = at;
      at += bytes;
      return p;
    };
    auto groupSizes = Copy<uint32_t>(take(4 * uint64_t(G)), G);
    auto boneList = Copy<uint32_t>(take(4 * uint64_t(B)), B);
    auto boneWords = Copy<uint32_t>(take(4 * uint64_t(words)), words);
    // A vertex is three floats plus two per texture pair: 100 vertices with one pair make 500
    // floats, or 2000 bytes.
    const uint64_t floats = uint64_t(V) * (3 + 2 * uint64_t(T));
    auto vertices = Copy<float>(take(4 * floats), floats);
    auto indices = Copy<uint16_t>(take(2 * uint64_t(I)), I);
    const uint8_t* anchors = take(36 * uint64_t(A));
    auto freeWeights = Copy<float>(take(4 * uint64_t(F)), F);
    auto pairs = Copy<uint16_t>(take(4 * uint64_t(N)), 2 * uint64_t(N));
    auto lengths = Copy<float>(take(4 * uint64_t(N)), N);
    auto reducedPairs = Copy<uint16_t>(take(4 * uint64_t(N2)), 2 * uint64_t(N2));
    auto reducedLengths = Copy<float>(take(4 * uint64_t(N2)), N2);
    auto reducedIndices = Copy<uint16_t>(take(2 * uint64_t(I2)), I2);
    auto barycentric = Copy<float>(take(12 * uint64_t(dropped)), 3 * uint64_t(dropped));
    auto triangles = Copy<uint16_t>(take(6 * uint64_t(dropped)), 3 * uint64_t(dropped));

    HGrCloth c = GrClothCreate(T, V, vertices.data(), I, indices.data(), L, boneWords.data(), G, groupSizes.data(), B,
                               boneList.data(), flags);
    EDASSERT(c);
    cloth[k] = c;
    // Constraint group 0 belongs to the full mesh and group 1, set below, to the reduced one.
    GrClothUpdateGroup(c, 0, N, pairs.data(), lengths.data());
    if (reduced) {
      GrClothSetPositions(c, V2, I2, reducedIndices.data(), barycentric.data(), triangles.data());
      GrClothUpdateGroup(c, 1, N2, reducedPairs.data(), reducedLengths.data());
    }
    for (uint32_t a = 0; a < A; ++a) {
      // An anchor is 36 bytes: two words, two vectors and a float.
      const uint8_t* anchor = anchors + 36 * size_t(a);
      GrClothAddGroup(c, ByteGetU32(anchor), ByteGetU32(anchor + 4), GetVec3(anchor + 8), GetVec3(anchor + 20),
                      GetF32(anchor + 32));
    }
    if (F && (recFlags & MDL_CLOTH_WORD_PER_VERTEX)) {
      // Every vertex must be either locked or have a free weight: 100 vertices with 70 weights
      // leave 30 locked.
      EDASSERT(L == V - F);
      GrClothSetFreeWeights(c, F, freeWeights.data());
    }
  }
  return cloth;
}

HGrLightning* ModelBuildLightning(ModelGeometryDef* g, const ModelTrackList& colourTracks) {
  const uint32_t n = g->lightningCount;
  if (!n) return nullptr;
  auto* out = static_cast<HGrLightning*>(MEMALLOC(sizeof(HGrLightning) * n, MEM_FLAG_ZERO));
  static constexpr Vec3 kSource{-100.0f, 0, 0}, kTarget{100.0f, 0, 0};
  // Both cursors run on through the whole loop and are not reset per lightning, because each
  // record stores only its counts. They must advance by exactly those counts, or later lightnings
  // would read their neighbours' data.
  const uint8_t* endpoint = g->lightningEndpoints;
  const uint8_t* point = g->lightningPoints;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* rec = g->lightning + size_t(k) * MdlLightning::SIZE;
    // The bone count serves as the transform index here, the same value TransformOf gives for no
    // bone.
    HGrLightning l = GrLightningCreate(g->boneCount, GetRange(rec + 8), GetF32(rec + 16), ByteGetU32(rec + 20),
                                       GetF32(rec + 24), GetF32(rec + 28), GetF32(rec + 32), GetF32(rec + 36),
                                       (ByteGetU32(rec) & 0x4) ? 1 : 0);
    EDASSERT(l);
    out[k] = l;
    for (uint32_t e = MdlGet(rec, MdlLightning::endpointCount); e; --e, endpoint += MDL_LIGHTNING_ENDPOINT_SIZE) {
      GrLightningSetup(l, ModelEndpointShape(ByteGetU32(endpoint + 4)), GetF32(endpoint + 8),
                       GetRange(endpoint + 12), kSource, ByteGetU32(endpoint + 20));
    }
    for (uint32_t p = MdlGet(rec, MdlLightning::pointCount); p; --p, point += MDL_LIGHTNING_POINT_SIZE) {
      GrLightningSetPoints(l, ModelEndpointShape(ByteGetU32(point + 4)), GetRange(point + 8), kTarget);
    }
    if (const uint32_t t = MaterialColourTrack(*g, MdlGet(rec, MdlLightning::material))) {
      const TrackView track = Track(colourTracks, t);
      std::vector<float> times = Seconds(track);
      std::vector<uint32_t> colours = Copy<uint32_t>(track.values, track.keys);
      GrLightningSetTable(l, track.keys, times.data(), colours.data());
    }
  }
  return out;
}

// The caller passes the address of a null pointer, which stays null when there are no streaks,
// even if segments are present.
void ModelBuildStreaks(ModelGeometryDef* g, const ModelTrackList& colourTracks, HandleRec*** out) {
  EDASSERT(out && !*out);
  const uint32_t n = g->streakCount, segments = g->segmentCount;
  if (!n) return;
  // Handles and segment words share one block of pointer-sized slots.
  const size_t slots = n + size_t(MODEL_SEGMENT_WORDS) * segments;
  auto** block = static_cast<HandleRec**>(MEMALLOC(sizeof(HandleRec*) * slots, MEM_FLAG_ZERO));
  // All streaks are created before the segments are read, since a segment refers to its streak by
  // index.
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* rec = g->streaks + size_t(k) * MdlStreak::SIZE;
    block[k] = GrStreakCreate(TransformOf(MdlGet(rec, MdlStreak::bone), *g));
    EDASSERT(block[k]);
  }
  uint32_t* words = ModelSegmentWords(block, n);
  for (uint32_t s = 0; s < segments; ++s) {
    const uint8_t* rec = g->segments + size_t(s) * MdlStreakSegment::SIZE;
    GrStreakSetup(block[MdlGet(rec, MdlStreakSegment::streak)], ByteGetU32(rec) & 0x7, GetF32(rec + 68),
                  GetF32(rec + 72), GetF32(rec + 76));
    const uint32_t key = ByteGetU32(rec + 80);
    // Only the first word of each segment's group is written; the others keep the zero from the
    // allocation. It holds a one-based track number, with 0 for no key or no match.
    words[size_t(MODEL_SEGMENT_WORDS) * s] = key ? ModelFindTrack(key, colourTracks) : 0;
  }
  *out = block;
}

// Attaches the child's surface-shaped clouds to the parent's main model, or passes null in its
// place to detach them. Nothing happens when the parent has no geosets.
void ModelLinkClouds(ModelInstance* parent, ModelInstance* child, bool attach) {
  const uint32_t parts = parent->geometry->geosetCount;
  if (!parts) return;
  const ModelGeometryDef& g = *child->geometry;
  std::vector<uint32_t> list(parts);
  // The list names every geoset of the parent, so the whole model acts as the surface.
  for (uint32_t i = 0; i < parts; ++i) list[i] = i;
  for (uint32_t i = 0; i < g.shapeCount; ++i) {
    const uint8_t* shape = g.shapeBlock + size_t(i) * MdlCloudShape::SIZE;
    // This compares the code as stored, not the value ModelEmitterShape would turn it into.
    if (MdlGet(shape, MdlCloudShape::code) != GR_CLOUD_SURFACE) continue;
    const uint32_t owner = g.shapeOwners[i];
    // The owner index comes from the definition, while the clouds belong to the instance, which
    // may hold fewer; such shapes are skipped.
    if (owner >= child->cloudCount) continue;
    GrCloudAttach(child->clouds[owner].cloud, g.shapeLocalIndices[i], attach ? parent->mainModel : nullptr, parts,
                  list.data());
  }
}
