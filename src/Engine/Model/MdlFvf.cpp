// Vertex formats of expanded geosets: making the code, component offsets,
// interleaving the decoded streams, and comparing texture coordinates.
#include "Engine/Model/MdlDecompApi.h"

#include <cmath>
#include <cstring>

bool MdlFvfMake(uint32_t texSets, uint32_t groups, uint32_t geosetFlags, uint32_t chunkFlags, uint32_t* compact,
                uint32_t* size) {
  // Refused before either output is written.
  if (texSets > MDL_TEX_SETS_MAX) return false;
  *compact = MdlCompactFormat(texSets, (chunkFlags & MDL_GEO_GROUP_INDEX) || groups > 1,
                              (geosetFlags & MDL_GEOSET_TANGENTS) != 0, (geosetFlags & MDL_GEOSET_BINORMALS) != 0);
  *size = GrFvfVertexSize(MdlVertexFormat(*compact));
  return true;
}

// Components lie in the order of their bits, so the offset of one is the size of a vertex that has
// only the lower bits of the format.
uint32_t MdlFvfComponentOffset(uint32_t format, uint32_t component) {
  // Exactly one bit, and one the format has; otherwise the mask below would not select the
  // components in front of it.
  EDASSERT(component && (component & (component - 1)) == 0 && (format & component));
  return GrFvfVertexSize(format & (component - 1));
}

void MdlFvfInterleave(uint8_t* out, uint32_t format, uint32_t vertexSize, uint32_t count,
                      const MdlFvfStreams& streams) {
  struct Part {
    uint32_t offset, bytes;
    const float* from;
  };
  Part parts[4 + MDL_TEX_SETS_MAX];
  uint32_t n = 0;
  // A component missing from the format gets no part, so its stream pointer is never read.
  auto add = [&](uint32_t bit, uint32_t bytes, const float* from) {
    if (format & bit) parts[n++] = {MdlFvfComponentOffset(format, bit), bytes, from};
  };
  add(GR_FVF_POSITION, 12, streams.positions);
  add(GR_FVF_NORMAL, 12, streams.normals);
  add(GR_FVF_TANGENT, 12, streams.tangents);
  add(GR_FVF_BINORMAL, 12, streams.binormals);
  for (uint32_t s = 0; s < MDL_TEX_SETS_MAX; ++s) add(GR_FVF_TEX0 << s, 8, streams.texSets[s]);
  for (uint32_t p = 0; p < n; ++p) {
    const Part& part = parts[p];
    const uint32_t floats = part.bytes / 4;
    // The source is tightly packed while the output advances by whole vertices: 12 bytes step 3
    // floats, 8 bytes step 2.
    for (uint32_t v = 0; v < count; ++v)
      std::memcpy(out + size_t(v) * vertexSize + part.offset, part.from + size_t(v) * floats, part.bytes);
  }
  // Groups are consecutive runs of vertices, so counts of 3 and 2 write the group numbers 0, 0, 0,
  // 1, 1.
  if (format & GR_FVF_PALETTE) {
    const uint32_t offset = MdlFvfComponentOffset(format, GR_FVF_PALETTE);
    uint32_t v = 0;
    for (uint32_t g = 0; g < streams.groupCount; ++g) {
      for (uint32_t k = 0; k < streams.groupVertexCounts[g] && v < count; ++k, ++v)
        std::memcpy(out + size_t(v) * vertexSize + offset, &g, 4);
    }
    EDASSERT(v == count);
  }
}

bool MdlFvfUvEqual(uint32_t format, uint32_t endOffset, const uint8_t* a, const uint8_t* b) {
  if (!(format & GR_FVF_TEX_MASK)) return true;
  // Finds the lowest texture set present; the comparison runs from there up to endOffset.
  const uint32_t first = MdlFvfComponentOffset(format, GR_FVF_TEX0 << std::countr_zero((format & GR_FVF_TEX_MASK) >> 8));
  for (uint32_t at = first; at + 4 <= endOffset; at += 4) {
    float fa, fb;
    std::memcpy(&fa, a + at, 4);
    std::memcpy(&fb, b + at, 4);
    // The tolerance is 1/256, inclusive. Written as a negated test so that a NaN on either side
    // counts as different.
    if (!(std::fabs(fa - fb) <= 0.00390625f)) return false;
  }
  return true;
}
