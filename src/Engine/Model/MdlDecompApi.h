#pragma once
// Expansion of delivered model files: the codecs of the packed chunks
// (delta-of-delta and signed-delta variable-length integers, quantised
// rotations, packed unit vectors, run-offset texture coordinates) and the
// vertex-format routines of the geoset expansion. Every reader goes through
// a cursor bounded by its chunk; a failed read leaves the cursor where it
// was. All state belongs to one call: two threads may expand at once.
#include "Base/rtl/RiffApi.h"
#include "Engine/Model/MdlApi.h"

// ---- Codecs -----------------------------------------------------------------------------

// The next value of a non-decreasing list from the two before it (both 0
// before the first value). False on a missing or malformed code, logged
// except when not even the first byte is there, and when the value would
// go below the previous one.
bool ExpandUnsignedDeltaDeltaVLEToDword(MdlCursor* cursor, uint32_t* value, uint32_t previous,
                                        uint32_t beforePrevious);
// `count` key times in the delta-of-delta code.
bool MdlExpandKeyTimes(MdlCursor* cursor, uint32_t count, uint32_t* times);
// One 16-bit value from the previous one; false (logged) on a missing or malformed code.
bool ExpandSignedDeltaVLEToWord(MdlCursor* cursor, uint16_t* value, uint16_t previous);

// The quaternion (x, y, z, w) of three quantised angle words.
void MdlRotationFromWords(const uint16_t words[3], float quaternion[4]);
// `count` rotation keys: three signed-delta words per key against the key
// before, each key as four floats, kept in one hemisphere with its predecessor.
bool MdlExpandRotationKeys(MdlCursor* cursor, uint32_t count, float* quaternions);

// A unit vector from its two 16-bit words (the sign of z in bit 15 of the second).
void MdlUnpackVector(uint32_t a, uint32_t b, float out[3]);

// Texture coordinates: `count` pairs of 16-bit fractions, each plus the
// offset of the u-run and of the v-run that covers it. Runs give
// (length, signed offset); false when a list does not cover every pair.
struct MdlUvRuns {
  uint32_t count;
  const uint8_t* lengths;  // 16-bit each
  const uint8_t* offsets;  // signed 16-bit each
};
bool MdlExpandTexCoords(const uint8_t* fractions, uint32_t count, const MdlUvRuns& u, const MdlUvRuns& v,
                        float* out);

// ---- Vertex formats ----------------------------------------------------------------------

// Geoset flags of a delivered geoset.
enum : uint32_t {
  MDL_GEOSET_NO_LEVEL1 = 0x02,
  MDL_GEOSET_NO_LEVEL2 = 0x04,
  MDL_GEOSET_TANGENTS = 0x08,
  MDL_GEOSET_BINORMALS = 0x10,
  MDL_GEOSET_MARKED = 0x20,
};
constexpr uint32_t MDL_TEX_SETS_MAX = 8;

// The compact vertex code and vertex size of a geoset with `texSets` sets
// and `groups` groups; false when texSets is above MDL_TEX_SETS_MAX. The
// renderer code of a compact code is MdlVertexFormat.
bool MdlFvfMake(uint32_t texSets, uint32_t groups, uint32_t geosetFlags, uint32_t chunkFlags, uint32_t* compact,
                uint32_t* size);
// The renderer code of a compact code (the name the format module's callers use).
inline uint32_t MdlFvfToRenderer(uint32_t compact) { return MdlVertexFormat(compact); }
// The reduced index lists of a geoset's two lower levels at reductions p1 and
// p2 (0: none). n2 and n3 are the levels' index counts: I where a level was
// not made or not kept (not clearly shorter), in which case its list is unused;
// level 3 falls back to level 2's count.
void MdlBuildLodIndices(uint32_t format, uint32_t vertexSize, uint32_t V, const uint8_t* vertices, uint32_t I,
                        const uint16_t* indices, uint32_t K, const uint32_t* fixed, float p1, float p2,
                        Array<uint16_t>* level1, Array<uint16_t>* level2, uint32_t* n2, uint32_t* n3);
// Byte offset of a component (one GR_FVF_* bit present in `format`) in a vertex.
uint32_t MdlFvfComponentOffset(uint32_t format, uint32_t component);

struct MdlFvfStreams {
  const float* positions;   // 3 per vertex
  const float* normals;     // 3 per vertex, or null when the format has none
  const float* tangents;    // likewise
  const float* binormals;
  const float* texSets[MDL_TEX_SETS_MAX];  // 2 per vertex each
  uint32_t groupCount;
  const uint16_t* groupVertexCounts;  // add up to the vertex count
};
// Writes `count` interleaved vertices of the renderer format `format`.
void MdlFvfInterleave(uint8_t* out, uint32_t format, uint32_t vertexSize, uint32_t count,
                      const MdlFvfStreams& streams);
// Whether every texture coordinate of two vertices (from the first set to
// `endOffset`) agrees within 1/256.
bool MdlFvfUvEqual(uint32_t format, uint32_t endOffset, const uint8_t* a, const uint8_t* b);

// ---- Chunk expansion ----------------------------------------------------------------------

// One chunk's expanded output may not pass this (far above any model of the
// game); counts from the file that would pass it fail the chunk.
constexpr uint64_t MDL_EXPAND_OUTPUT_MAX = 64ull << 20;

// Expands the delivered geometry chunk (3000) into chunk 4000's bytes,
// appended to `out`; `fileFlags` gets the header's file flags word. A chunk
// of 4 bytes or fewer writes nothing and succeeds. Returns false, with
// `out` as it was, on any broken rule.
bool MdlExpandGeometry(const uint8_t* chunk, uint32_t size, Array<uint8_t>* out, uint32_t* fileFlags);

// Expands the delivered animation chunk (3001) into chunk 4001's bytes,
// appended to `out`; `points` gets the point records (for chunk 4007) and
// `animationWord` the header's animation word. With `delivered` (the
// model's delivered file), the animation files its chunk 3005 names join
// the sequence table (nested lists depth-first, each file once, at most
// 255) and `fileNames` gets chunk 4008's body when any was accepted. `name`
// is the model's name: an encoded archive id or a disk path. A chunk of 4
// bytes or fewer writes nothing and succeeds. Returns false, with the
// outputs as they were, on any broken rule.
bool MdlExpandAnimation(const uint8_t* chunk, uint32_t size, Array<uint8_t>* out, const wchar* name,
                        uint32_t* animationWord, Array<uint8_t>* points, HRiff delivered, Array<uint8_t>* fileNames);

// Expands the delivered file's chunks into the bloated file (the geometry,
// the string lists, the opaque chunk, the animation) and the collision file
// (its header, shapes, points and outlines). Every step runs; a failed one
// is reported (MdlExpandFailed) and leaves its output chunk empty. `name`
// is the file's name: an encoded archive id or a disk path. Returns 1 when
// every chunk expanded.
int MdlExpandChunks(const wchar* name, HRiff delivered, HRiff bloated, HRiff collision);

// The report of a failed chunk: the two log lines (name, chunk, size and
// flags; the checksum of the chunk's bytes).
void MdlExpandFailed(const wchar* name, uint32_t chunk, const uint8_t* data, uint32_t size, uint32_t flags);
// The checksum of the report.
uint32_t MdlExpandChecksum(const uint8_t* data, uint32_t size);

// ---- Storing the expanded streams -----------------------------------------------------------

// Expands a delivered model file of `fileId` into its bloated stream (2) and
// collision stream (11), and for type 5 stores chunks 4003 and 4010 in
// streams 1 and 12. With `state` (the download layer's continuation slot) a
// type-5 file takes two calls: the first stores streams 2 and 11 and keeps
// its state in the slot, the second stores streams 1 and 12 and empties the
// slot. Data that is not a model file stores nothing. Returns 0 only when a
// chunk failed to expand (the streams are then stored without it). Streams
// that cannot be opened or written are logged and dropped, and count as
// stored: they are rebuilt from stream 0 at the next load. Any thread: the
// state belongs to the call.
int MdlDecompModel(uint32_t fileId, uint32_t size, const void* data, void** state);
// Stores chunks 4003 and 4010 of the delivered file of `fileId` in streams 1
// and 12; 1 when chunk 4003 was there.
int IMdlDecompUnpackUiImpostor(uint32_t fileId);
