#pragma once
// Material images ("AMAT" version 4): the header check, chunk lookup, the
// settings chunk "GRMT", the texture-stage chunk "GRSN" and the validator of
// the precompiled-shader chunk "DX9S". Images come from files, so every read
// stays inside the image and damaged chunks are refused, never trusted.
#include "Base/rtl/ArrayApi.h"

#include <cstdint>

constexpr uint32_t GrMatFourCc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t GR_MAT_SIGNATURE = GrMatFourCc("AMAT");
constexpr uint32_t GR_MAT_VERSION = 4;
constexpr uint32_t GR_CHUNK_GRMT = GrMatFourCc("GRMT");
constexpr uint32_t GR_CHUNK_GRSN = GrMatFourCc("GRSN");
constexpr uint32_t GR_CHUNK_DX9S = GrMatFourCc("DX9S");

// The header check; the reason text of a refused image, or null when it is sound.
const char* GrMatCheckHeader(const uint8_t* image, uint32_t size);

// The first chunk with the id (its header included), or null. The chunk's
// length is not checked here: *available gets the bytes from the chunk's
// start to the image's end.
const uint8_t* GrMatFindChunk(const uint8_t* image, uint32_t size, uint32_t chunkId, uint32_t* available);

// What a chunk looked like; every value but OK is logged by the resolver.
enum GrMatChunkStatus : uint32_t {
  GR_CHUNK_OK = 0,
  GR_CHUNK_ABSENT,
  GR_CHUNK_OVERLONG,     // the length runs past the image
  GR_CHUNK_SHORT,        // GRMT: fewer than its 24 data bytes
  GR_CHUNK_BAD_ARRAY,    // GRSN: an array outside the chunk
  GR_CHUNK_BAD_TEXTURE,  // GRSN: a texture number not below the GRMT count
  GR_CHUNK_BAD_TRANSFORM,  // GRSN: a transform reference not below texTransformRange
};

struct GrMatSettings {
  uint32_t texArrayRange;
  uint32_t textureCount;
  uint32_t texTransformRange;
  uint32_t sortCode;
  uint32_t sortOrder;
  uint32_t fileFlags;
  uint32_t stateFlags;  // the material-state bits of the file flags
  uint32_t textureTypes;
  uint32_t textureMasks[4];
};
GrMatChunkStatus GrMatReadSettings(const uint8_t* image, uint32_t size, GrMatSettings* out);

// The input stages of GRSN, translated: combine codes, stage flags, coordinate
// sets as read; texture numbers and transform references checked against the
// settings.
struct GrMatStages {
  Array<uint32_t> codes;
  Array<uint32_t> stageFlags;
  Array<int32_t> coordSets;
  Array<int32_t> transforms;  // references into the creator's transform indices
  Array<int32_t> textures;
};
GrMatChunkStatus GrMatReadStages(const uint8_t* image, uint32_t size, const GrMatSettings& settings,
                                 GrMatStages* out);

uint32_t GrMatSortOrderFromCode(uint32_t sortCode);
uint32_t GrMatStateFlagsFromFile(uint32_t fileFlags);
uint32_t GrMatCombineFromFileOp(uint32_t op);
int32_t GrMatCoordSetFromFile(int32_t coordSet);
uint32_t GrMatStageFlagsFromFile(uint32_t fileFlags);

// DX9S: the chunk (header included) with `available` bytes from its start to
// the image's end. True when every record the back end reads lies inside the
// chunk and is well formed. `stateKnown` (may be null) says whether the back
// end has a default for render state s (kind 0) or sampler state s (kind 1).
using GrMatStateKnown = bool (*)(uint32_t kind, uint32_t state);
bool GrMatValidateShaderChunk(const uint8_t* chunk, uint32_t available, uint32_t textureCount,
                              GrMatStateKnown stateKnown);

// Reads of a chunk that passed the validator, for the back end.
// The level a technique serves, from the first character of its name: 'h'
// (high), 'm' (medium), 'l' (low), or 0 for any other.
char GrMatShaderTechniqueLevel(const uint8_t* chunk, uint32_t technique);
// The lowest vertex and pixel shader versions (major << 8 | minor) a technique needs.
void GrMatShaderTechniqueVersions(const uint8_t* chunk, uint32_t technique, uint32_t* vertex, uint32_t* pixel);
// Records of a validated chunk, and where a relative offset field leads.
uint32_t GrMatShaderPassCount(const uint8_t* chunk, uint32_t technique);
const uint8_t* GrMatShaderPass(const uint8_t* chunk, uint32_t technique, uint32_t pass);
const uint8_t* GrMatShaderSampler(const uint8_t* chunk, uint32_t sampler);
const uint8_t* GrMatShaderProgram(const uint8_t* chunk, uint32_t program);
const uint8_t* GrMatShaderFollow(const uint8_t* field);
// The vertex program of a pass, or -1 when its index is not below the program
// count (the back end then generates one).
int32_t GrMatShaderPassVertexProgram(const uint8_t* chunk, uint32_t technique, uint32_t pass);

// The shader chunk of a file-form material state (by id), for the back end:
// the chunk when it passes validation against its image's texture count,
// else null, a failing chunk logged as "Invalid shader data for %u.".
const uint8_t* GrMatFileShaderChunk(uint32_t stateId, GrMatStateKnown stateKnown);
