// Chunked data container. Chunks read from a block point into it; a chunk
// that has been written points into its own byte array. The total (the
// serialised size) is kept up to date by every change, so serialising writes
// into one reservation and can check that nothing was missed.
#include "Base/rtl/RiffApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"

#include <new>

namespace {

// Reads, edits and writes a block of chunks held in a hash table by id. RiffOpen checks the header
// and indexes the chunks in place, while RiffCreate starts with an empty table. Both hand out a
// handle that the other calls turn back into the container. A chunk is either lent to readers or
// being written, and the calls assert this. Changes to a chunk's data go through SetData, so the
// running total matches what RiffSerialize writes.
constexpr uint8_t kMagic[4] = {'f', 'f', 'b', 'q'};
constexpr uint32_t kArrayStep = 256;

// Length 0 means the chunk has no data: its entry stays in the table, but lookups report it as
// missing and serialising skips it. While writing is set, length is 0 and readers is 0.
struct RiffChunk {
  HashLink link;
  uint32_t id;
  uint32_t readers;  // read references taken by RiffFindChunk
  bool writing;
  const uint8_t* data;
  uint32_t length;
  Array<uint8_t> bytes{kArrayStep};  // the data once the chunk has been written
};

// Storing byte by byte fixes the order whatever the host's, and needs no alignment: the first
// chunk header starts at offset 5.
void Store32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}

class CRiff final : public CHandleObject {
 public:
  static void* operator new(size_t size) { return MEMALLOC(size, 0); }
  static void operator delete(void* block) { MemFree(block); }

  CRiff(uint32_t type, uint32_t mode) : m_type(type), m_mode(mode) {}
  ~CRiff() override {
    // Chunks are built by placement new in MEMALLOC memory, so each needs an explicit destructor
    // call, which releases its byte array, before MemFree. Reader counts are not looked at: a
    // reference does not keep the container alive.
    while (RiffChunk* chunk = m_chunks.First()) {
      m_chunks.Remove(chunk);
      chunk->~RiffChunk();
      MemFree(chunk);
    }
    MemFree(m_ownBlock);
  }

  RiffChunk* Find(uint32_t id) const {
    return m_chunks.Find(HashDword(id), [id](const RiffChunk& c) { return c.id == id; });
  }
  // A new entry has length 0 and so leaves the total alone until SetData gives it data.
  RiffChunk* FindOrAdd(uint32_t id) {
    uint32_t hash = HashDword(id);
    RiffChunk* chunk = m_chunks.Find(hash, [id](const RiffChunk& c) { return c.id == id; });
    if (!chunk) {
      chunk = new (MEMALLOC(sizeof(RiffChunk), MEM_FLAG_ZERO)) RiffChunk();
      chunk->id = id;
      m_chunks.Add(chunk, hash);
    }
    return chunk;
  }
  // Points the chunk at new data, keeping the total in step.
  void SetData(RiffChunk* chunk, const uint8_t* data, uint32_t length) {
    // The old share goes out before the new one comes in. Replacing 10 bytes by 4 in a container
    // with one chunk takes the total from 23 to 5 again, then to 17.
    if (chunk->length) m_total -= RIFF_CHUNK_HEADER_SIZE + uint64_t(chunk->length);
    chunk->data = data;
    chunk->length = length;
    if (length) m_total += RIFF_CHUNK_HEADER_SIZE + uint64_t(length);
  }

  uint32_t m_type;
  uint32_t m_mode;
  // 64-bit: written chunks may together pass 4 GiB even though no block can.
  uint64_t m_total = RIFF_HEADER_SIZE;
  uint8_t* m_ownBlock = nullptr;
  Hash<RiffChunk> m_chunks{HASH_LINK_OFFSET(RiffChunk, link)};
};

CRiff* GetRiff(HRiff riff) {
  CHandleObject* object = HandleGetObject(riff, 0);
  EDASSERTMSG(object, "null HRiff");
  auto* result = dynamic_cast<CRiff*>(object);
  EDASSERTMSG(result, "handle is not an HRiff");
  return result;
}

// Indexes the chunks of a block whose header has been checked.
void ReadChunks(CRiff* riff, const uint8_t* block, uint32_t size) {
  ByteReader r{block + RIFF_HEADER_SIZE, block + size};
  while (const uint8_t* head = r.Take(RIFF_CHUNK_HEADER_SIZE)) {
    uint32_t id = ByteGetU32(head);
    uint32_t length = ByteGetU32(head + 4);
    const uint8_t* data = r.Take(length);
    if (!data) {
      LogMsg(2, "Riff: Chunk %u claims %u bytes where %u remain; ignoring it and the rest", id,
             length, uint32_t(r.Left()));
      return;
    }
    // Skipped before FindOrAdd, so an empty repeat of an id does not wipe the data of the earlier
    // chunk.
    if (!length) {
      LogMsg(1, "Riff: Discarding zero byte chunk %u", id);
      continue;
    }
    riff->SetData(riff->FindOrAdd(id), data, length);
  }
  if (r.Left()) {
    LogMsg(2, "Riff: Ignoring %u bytes after the last chunk", uint32_t(r.Left()));
  }
}

}  // namespace

uint32_t RiffGetFileType(uint32_t size, const void* block) {
  if (size < RIFF_HEADER_SIZE || !block) return 0;
  auto* bytes = static_cast<const uint8_t*>(block);
  // The size test above must come first, since this reads 4 bytes and the type is the fifth.
  if (MemCmp(bytes, kMagic, sizeof(kMagic)) != 0) return 0;
  uint32_t type = bytes[4];
  return type >= 1 && type <= RIFF_TYPE_MAX ? type : 0;
}

HRiff RiffCreate(uint32_t type) {
  EDASSERTMSG(type >= 1 && type <= RIFF_TYPE_MAX, "RiffCreate: type must be 1 to 8");
  return HandleCreate(new CRiff(type, RIFF_MODE_WRITE), "HRiff", 0);
}

HRiff RiffOpen(uint32_t mode, uint32_t size, const void* block) {
  // An empty block is outside input like any other (a corrupt archive stream
  // reads as size 0), so it is refused below; only a missing buffer is misuse.
  EDASSERTMSG(block || !size, "RiffOpen: null block");
  uint32_t type = RiffGetFileType(size, block);
  if (!type) {
    LogMsg(2, "Riff: Refusing a block of %u bytes without a valid header", size);
    return nullptr;
  }
  auto* bytes = static_cast<const uint8_t*>(block);
  CRiff* riff = new CRiff(type, mode);
  if (!(mode & RIFF_MODE_CALLER_BLOCK)) {
    if (size > MEM_MAX_REQUEST) {
      LogMsg(2, "Riff: Refusing a block of %u bytes: too large to copy", size);
      // No handle owns the container yet, so it is deleted directly.
      delete riff;
      return nullptr;
    }
    riff->m_ownBlock = static_cast<uint8_t*>(MEMDUP(bytes, size, 0));
    // The chunks must be indexed in the copy, because the caller may free its own block after this
    // call.
    bytes = riff->m_ownBlock;
  }
  ReadChunks(riff, bytes, size);
  return HandleCreate(riff, "HRiff", 0);
}

const void* RiffFindChunk(HRiff riff, uint32_t id, uint32_t* length) {
  CRiff* r = GetRiff(riff);
  EDASSERTMSG(length, "RiffFindChunk: null length");
  *length = 0;
  RiffChunk* chunk = r->Find(id);
  if (!chunk) return nullptr;
  EDASSERTMSG(!chunk->writing, "RiffFindChunk: chunk is being written");
  // No reference is taken on this path or for a missing id, so a caller that got null must not
  // call RiffReleaseChunk.
  if (!chunk->length) return nullptr;
  ++chunk->readers;
  *length = chunk->length;
  return chunk->data;
}

void RiffReleaseChunk(HRiff riff, uint32_t id) {
  RiffChunk* chunk = GetRiff(riff)->Find(id);
  EDASSERTMSG(chunk, "RiffReleaseChunk: no such chunk");
  EDASSERTMSG(!chunk->writing, "RiffReleaseChunk: chunk is being written");
  EDASSERTMSG(chunk->readers, "RiffReleaseChunk: chunk has no readers");
  --chunk->readers;
}

Array<uint8_t>* RiffBeginChunk(HRiff riff, uint32_t id) {
  CRiff* r = GetRiff(riff);
  EDASSERTMSG(r->m_mode & RIFF_MODE_WRITE, "RiffBeginChunk: container is read-only");
  RiffChunk* chunk = r->FindOrAdd(id);
  EDASSERTMSG(!chunk->writing, "RiffBeginChunk: chunk is already being written");
  EDASSERTMSG(!chunk->readers, "RiffBeginChunk: chunk is held by a reader");
  // Takes the old data out of the total and clears the pointer before the array it may point into
  // is emptied. Until the commit the chunk counts as empty, so serialising meanwhile leaves it
  // out.
  r->SetData(chunk, nullptr, 0);
  chunk->writing = true;
  chunk->bytes.SetCount(0);
  return &chunk->bytes;
}

void RiffCommitChunk(HRiff riff, uint32_t id) {
  CRiff* r = GetRiff(riff);
  RiffChunk* chunk = r->Find(id);
  EDASSERTMSG(chunk, "RiffCommitChunk: no such chunk");
  EDASSERTMSG(chunk->writing, "RiffCommitChunk: chunk is not being written");
  chunk->writing = false;
  // The pointer is taken now because filling the array may have moved its storage. For the same
  // reason the caller must not add to the array after the commit without a new RiffBeginChunk.
  r->SetData(chunk, chunk->bytes.Data(), chunk->bytes.Count());
}

void RiffSerialize(HRiff riff, Array<uint8_t>* out) {
  CRiff* r = GetRiff(riff);
  EDASSERT(out);
  uint32_t start = out->Count();
  // Subtracting start, rather than adding it to the total, keeps the test itself from overflowing,
  // and makes the narrowing to 32 bits below exact.
  EDASSERTMSG(r->m_total <= UINT32_MAX - start, "RiffSerialize: container too large");
  out->GrowToCount(start + uint32_t(r->m_total));
  uint8_t* p = out->Data() + start;
  MemCopy(p, kMagic, sizeof(kMagic));
  p[4] = uint8_t(r->m_type);
  p += RIFF_HEADER_SIZE;
  for (const RiffChunk* chunk : r->m_chunks) {
    if (!chunk->length) continue;
    Store32(p, chunk->id);
    Store32(p + 4, chunk->length);
    MemCopy(p + RIFF_CHUNK_HEADER_SIZE, chunk->data, chunk->length);
    p += RIFF_CHUNK_HEADER_SIZE + chunk->length;
  }
  // Two chunks of 3 and 4 bytes must end 5 + 11 + 12 = 28 bytes after start.
  EDASSERTMSG(p == out->Data() + start + r->m_total, "RiffSerialize: total out of step");
}
