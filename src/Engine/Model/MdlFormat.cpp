// Vertex formats of geosets and the size of the expanded cloth record.
#include "Engine/Model/MdlApi.h"

#include <bit>

// Moves each group of bits to its own place: bits 0 to 3 stay, bits 12 and 13 go to 4 and 5, and
// bits 4 to 11 go to 8 to 15. For example, 0x1011 gives 1, 0x10 and 0x10100; the last mask drops
// what lies above 16 bits and leaves 0x0111.
uint32_t MdlVertexFormat(uint32_t compact) {
  uint32_t low = compact & 0xF;
  uint32_t frame = ((compact >> 12) << 4) & 0x30;
  uint32_t sets = (compact >> 4) << 8;
  return (low | frame | sets) & 0xFFFF;
}

uint32_t MdlVertexSize(uint32_t compact) {
  uint32_t size = 0;
  if (compact & MDL_VERTEX_POSITION) size += 12;
  if (compact & MDL_VERTEX_GROUP) size += 4;
  if (compact & MDL_VERTEX_NORMAL) size += 12;
  if (compact & MDL_VERTEX_COLOUR) size += 4;
  // Position, normal and two texture sets make 12 + 12 + 16 = 40 bytes.
  size += 8 * uint32_t(std::popcount(compact & MDL_VERTEX_TEX_MASK));
  if (compact & MDL_VERTEX_TANGENT) size += 12;
  if (compact & MDL_VERTEX_BINORMAL) size += 12;
  return size;
}

uint32_t MdlCompactFormat(uint32_t texSets, bool groupIndex, bool tangent, bool binormal) {
  EDASSERT(texSets <= 8);
  // Sets bit 0 and one bit per texture set from bit 4 up: two sets give 64 - 15 = 0x31, eight give
  // 0xFF1, just below bits 12 and 13 that MdlVertexFormat reads.
  uint32_t compact = ((1u << texSets) * 16 - 15) | MDL_VERTEX_NORMAL;
  if (groupIndex) compact |= MDL_VERTEX_GROUP;
  if (tangent) compact |= MDL_VERTEX_TANGENT;
  if (binormal) compact |= MDL_VERTEX_BINORMAL;
  return compact;
}

bool MdlClothRecordSize(const uint8_t* head, uint64_t* size) {
  // The counts are held in 64 bits so that the total is not cut to 32.
  uint64_t flags = MdlGet(head, MdlClothHead::flags);
  uint64_t groups = MdlGet(head, MdlClothHead::groupCount);
  uint64_t bones = MdlGet(head, MdlClothHead::boneListLength);
  uint64_t vertices = MdlGet(head, MdlClothHead::vertexCount);
  uint64_t pairs = MdlGet(head, MdlClothHead::texturePairs);
  uint64_t indices = MdlGet(head, MdlClothHead::indexCount);
  uint64_t locked = MdlGet(head, MdlClothHead::lockedCount);
  uint64_t anchors = MdlGet(head, MdlClothHead::anchorCount);
  uint64_t weights = MdlGet(head, MdlClothHead::freeWeightCount);
  uint64_t constraints = MdlGet(head, MdlClothHead::constraintCount);
  uint64_t reducedConstraints = MdlGet(head, MdlClothHead::reducedConstraintCount);
  uint64_t reducedVertices = MdlGet(head, MdlClothHead::reducedVertexCount);
  uint64_t reducedIndices = MdlGet(head, MdlClothHead::reducedIndexCount);

  uint64_t words = (flags & MDL_CLOTH_WORD_PER_VERTEX) ? vertices : locked;
  uint64_t dropped = 0;
  if (!(flags & MDL_CLOTH_NO_REDUCED_MESH)) {
    // The dropped vertices are those past the reduced mesh; a reduced mesh
    // larger than the record would make their count negative.
    if (reducedVertices > vertices) return false;
    // Each dropped vertex adds 18 bytes: 10 vertices with 6 in the reduced mesh add 72.
    dropped = vertices - reducedVertices;
  }
  *size = MdlClothHead::SIZE + 4 * (groups + bones + words + weights + 2 * constraints + 2 * reducedConstraints) +
          vertices * (12 + 8 * pairs) + 2 * indices + 36 * anchors + 2 * reducedIndices + 18 * dropped;
  return true;
}
