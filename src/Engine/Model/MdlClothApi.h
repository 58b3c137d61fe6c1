#pragma once
// Cloth expansion: turns the packed cloth records of a delivered geometry
// chunk into the expanded records the cloth simulation reads (distance
// constraints, a reduced mesh for the lower detail level with the mapping of
// the vertices it drops, free-vertex weights, locked vertices first). The
// records come from downloaded files: every count, vertex number and length
// is checked, and a record that breaks a rule fails the section rather than
// reaching an assertion. Everything lives for one call.
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MeshReduceApi.h"

// Packed cloth record head; its arrays follow (group sizes, bone list,
// per-vertex words, vertices, indices, anchors, weight entries).
struct MdlClothPackedHead {
  static constexpr uint32_t SIZE = 31;
  static constexpr MdlField<uint32_t> groupCount{0};
  static constexpr MdlField<uint32_t> boneListLength{4};
  static constexpr MdlField<uint32_t> material{8};
  static constexpr MdlField<uint8_t> flags{12};
  static constexpr MdlField<uint32_t> kept13{13};
  static constexpr MdlField<uint8_t> kept17{17};
  static constexpr MdlField<uint8_t> bend{18};
  static constexpr MdlField<uint8_t> texturePairs{19};
  static constexpr MdlField<uint16_t> vertexCount{20};
  static constexpr MdlField<uint32_t> indexCount{22};
  static constexpr MdlField<uint16_t> lockedCount{26};
  static constexpr MdlField<uint8_t> anchorCount{28};
  static constexpr MdlField<uint16_t> weightCount{29};  // 3-byte entries: 16-bit vertex, 8-bit weight
};
MDL_LAYOUT_EXACT(MdlClothPackedHead, MdlClothPackedHead::groupCount, MdlClothPackedHead::boneListLength,
                 MdlClothPackedHead::material, MdlClothPackedHead::flags, MdlClothPackedHead::kept13,
                 MdlClothPackedHead::kept17, MdlClothPackedHead::bend, MdlClothPackedHead::texturePairs,
                 MdlClothPackedHead::vertexCount, MdlClothPackedHead::indexCount, MdlClothPackedHead::lockedCount,
                 MdlClothPackedHead::anchorCount, MdlClothPackedHead::weightCount);
constexpr uint32_t MDL_CLOTH_ANCHOR_SIZE = 36;
constexpr uint32_t MDL_CLOTH_WEIGHT_ENTRY_SIZE = 3;
constexpr uint32_t MDL_CLOTH_TEXTURE_PAIRS_MAX = 8;  // one vertex format bit per set
constexpr float MDL_CLOTH_MIN_REST_LENGTH = 0.001f;

// The vertex format of a cloth mesh with `texturePairs` (at most 8) coordinate sets.
uint32_t MdlClothVertexFormat(uint32_t texturePairs);

// Reads a packed cloth section (byte size of the records, record count, the
// records) at the cursor and appends the expanded section: the same head
// with the expanded byte size, then every record expanded. The records must
// fill the stated size exactly. Returns 1, or 0 with nothing appended and the
// cursor where it was.
int MdlClothExpand(MdlCursor* section, Array<uint8_t>* out);

// The distance constraints of a mesh: every edge, and with `bend` the pair of
// far corners of every two triangles that share an edge, in the order first
// met; the pairs joining two locked vertices are left out. Appends two vertex
// numbers (smaller first) and a rest length per constraint. Returns 0 when a
// vertex number is at or beyond the vertex count or a constraint's length is
// not finite or not above MDL_CLOTH_MIN_REST_LENGTH.
int MdlClothBuildConstraints(uint32_t vertexCount, uint32_t stride, const uint8_t* vertices, uint32_t indexCount,
                             const uint16_t* indices, uint32_t lockedCount, const MeshAdjacencyInfo& adjacency,
                             bool bend, Array<uint16_t>* pairs, Array<float>* restLengths);

// The lower detail level of a cloth mesh: the mesh reduced to about half its
// triangles with the locked vertices pinned, the vertices renumbered (locked
// first, then by first use in the reduced list, then in the full one) and
// every vertex the reduced mesh drops mapped onto its nearest reduced triangle.
struct MdlClothLod {
  uint32_t reducedVertexCount = 0;  // the largest reduced vertex number plus one
  Array<uint8_t> vertices;          // permuted to the new numbers
  Array<uint16_t> indices;          // the full list, renumbered
  Array<uint16_t> reduced;          // the reduced list, renumbered
  Array<uint16_t> newNumber;        // per old vertex number
  Array<float> barycentric;         // three per dropped vertex
  Array<uint16_t> triangles;        // three per dropped vertex
};
// Returns 0 when some vertex is in neither index list or some dropped vertex
// fits no reduced triangle; the input must have passed the record's checks.
int MdlClothBuildLod(uint32_t vertexCount, uint32_t format, const uint8_t* vertices, uint32_t indexCount,
                     const uint16_t* indices, uint32_t lockedCount, const MeshAdjacencyInfo& adjacency,
                     MdlClothLod* out);

// Maps vertices first to vertexCount - 1 onto the triangles of `reduced`:
// per vertex the triangle whose barycentric rebuild (weights from the
// sub-triangle areas) lies nearest, the first on a tie. Appends three
// weights and the triangle's three vertex numbers per vertex; returns 0 when
// no triangle gives a number for some vertex.
int MdlClothMapDropped(uint32_t stride, const uint8_t* vertices, uint32_t first, uint32_t vertexCount,
                       uint32_t reducedCount, const uint16_t* reduced, Array<float>* barycentric,
                       Array<uint16_t>* triangles);

// Whether every edge of the mesh can be reached from a locked vertex. A
// mesh that does not use every locked vertex is not valid; when an edge is
// unreachable the first one is logged. Returns 1 when valid.
int MdlClothValidateMesh(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount);
