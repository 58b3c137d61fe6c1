#pragma once
// Chunked data container: the 4-byte magic "ffbq", a type byte 1 to 8 and
// then chunks of a 32-bit id, a 32-bit length and the bytes (little-endian,
// nothing between them). An open container indexes its chunks by id; readers
// take a counted reference on a chunk while they use its bytes, writers fill
// a chunk's byte array and commit it, and RiffSerialize turns the container
// back into one block. Blocks come from the archive and from downloads, so
// RiffOpen refuses a malformed block with a log line instead of stopping.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"

using HRiff = HandleRec*;

constexpr uint32_t RIFF_HEADER_SIZE = 5;        // magic and type
constexpr uint32_t RIFF_CHUNK_HEADER_SIZE = 8;  // id and length
constexpr uint32_t RIFF_TYPE_MAX = 8;

// Mode flags of RiffOpen. CALLER_BLOCK: the block is the caller's, kept
// alive by it while the container is open, never copied or freed. WRITE:
// chunks may be written.
constexpr uint32_t RIFF_MODE_CALLER_BLOCK = 1;
constexpr uint32_t RIFF_MODE_WRITE = 2;

// The type byte when the block is at least 5 bytes long, starts with the
// magic and has a type from 1 to 8; else 0.
uint32_t RiffGetFileType(uint32_t size, const void* block);

// An empty writable container. A type of 0 or above 8 is a programming error.
HRiff RiffCreate(uint32_t type);

// Opens a block: null with a logged error when it is shorter than 5 bytes
// (empty included), lacks the magic or has a type outside 1 to 8. Chunks of length 0 are
// dropped with a log line; a chunk that runs past the end of the block ends
// the reading with a logged error (the chunks before it stay). When an id
// occurs twice, the later chunk's data replaces the earlier one's. Without
// RIFF_MODE_CALLER_BLOCK the block is copied. A null block with a size is a
// programming error.
HRiff RiffOpen(uint32_t mode, uint32_t size, const void* block);

// The chunk's data and length, taking a read reference; null and length 0
// when there is no such chunk (or it is empty, which means the same). A chunk
// being written is a programming error.
const void* RiffFindChunk(HRiff riff, uint32_t id, uint32_t* length);
// Drops one read reference taken by RiffFindChunk.
void RiffReleaseChunk(HRiff riff, uint32_t id);

// The chunk's byte array, emptied, for the caller to fill (the chunk is made
// when missing). The container must be writable and the chunk neither being
// written nor referenced by readers.
Array<uint8_t>* RiffBeginChunk(HRiff riff, uint32_t id);
// Ends writing: the array's contents become the chunk's data. A chunk
// committed empty is not serialised.
void RiffCommitChunk(HRiff riff, uint32_t id);

// Appends the container to `out`: magic, type and every chunk with data in
// the order the ids were first seen.
void RiffSerialize(HRiff riff, Array<uint8_t>* out);

// Names other modules use for the same operations.
inline Array<uint8_t>* RiffGetChunkData(HRiff riff, uint32_t id) {
  return RiffBeginChunk(riff, id);
}
inline void RiffEndChunkWrite(HRiff riff, uint32_t id) { RiffCommitChunk(riff, id); }
inline void RiffEndChunkData(HRiff riff, uint32_t id) { RiffCommitChunk(riff, id); }
