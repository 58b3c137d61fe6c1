// Material images: header, chunks, the settings and texture-stage chunks and
// the shader chunk's validator. Positions are 64-bit so that no length or
// relative offset from a file can wrap around.
#include "Engine/Graphics/GrMatFileApi.h"

#include "Base/rtl/ByteReaderApi.h"

#include <bit>
#include <vector>

namespace {

// The image header is the signature and the version, four bytes each. The first chunk follows
// directly.
constexpr uint32_t kHeaderBytes = 8;
// A chunk header is the id and the length of the data. That length doesn't count these eight
// bytes, so they are added wherever a chunk's end is worked out.
constexpr uint32_t kChunkHeaderBytes = 8;
// Four single bytes, two 16-bit values and four 32-bit texture masks.
constexpr uint32_t kSettingsDataBytes = 24;
// The stage count and five relative offsets, one for each array.
constexpr uint32_t kStagesDataBytes = 24;

// A bounded view of one chunk (header included).
struct Chunk {
  // Positions count from the chunk's id and not from its data, so the first data field is at 8.
  const uint8_t* base;
  int64_t end;  // bytes from base to the chunk's end

  // Subtracting from the end avoids adding two values that come from the file. With end 32, four
  // bytes fit at 28 but not at 29, and a block larger than the chunk makes the right side negative
  // and fails. An empty block at the very end is inside.
  bool Inside(int64_t pos, int64_t bytes) const { return pos >= 0 && bytes >= 0 && pos <= end - bytes; }
  // Reads without a check, so the caller must have had the position confirmed by Inside or
  // RelBlock.
  uint32_t U32(int64_t pos) const { return ByteGetU32(base + pos); }
  int32_t S32(int64_t pos) const { return int32_t(U32(pos)); }
  // The target of the relative offset stored at pos (already checked inside).
  int64_t Rel(int64_t pos) const { return pos + int64_t(S32(pos)); }
  // The target of a relative offset with `bytes` behind it, or -1.
  int64_t RelBlock(int64_t pos, int64_t bytes) const {
    // The offset field must itself be inside before it can be read. Offsets count from their own
    // field: a 20 stored at 12 leads to 32. Negative offsets are accepted as long as the target
    // stays in the chunk.
    if (!Inside(pos, 4)) return -1;
    const int64_t target = Rel(pos);
    return Inside(target, bytes) ? target : -1;
  }
};

// The chunk with its length checked against the image.
GrMatChunkStatus BoundChunk(const uint8_t* image, uint32_t size, uint32_t id, Chunk* out) {
  uint32_t available = 0;
  const uint8_t* at = GrMatFindChunk(image, size, id, &available);
  if (!at) return GR_CHUNK_ABSENT;
  // The search can match an id in the last few bytes of the image, where no room is left for the
  // length.
  if (available < kChunkHeaderBytes) return GR_CHUNK_OVERLONG;
  // The 64-bit sum keeps a stored length near the 32-bit limit from wrapping to a small total.
  const int64_t total = int64_t(kChunkHeaderBytes) + ByteGetU32(at + 4);
  if (total > int64_t(available)) return GR_CHUNK_OVERLONG;
  *out = {at, total};
  return GR_CHUNK_OK;
}

}  // namespace

// Returns null when the header is acceptable and otherwise a text for the reason. The size is
// tested first, as the later tests read eight bytes.
const char* GrMatCheckHeader(const uint8_t* image, uint32_t size) {
  if (!image || size < kHeaderBytes) return "No or insufficient data";
  if (ByteGetU32(image) != GR_MAT_SIGNATURE) return "Incorrect signature";
  if (ByteGetU32(image + 4) != GR_MAT_VERSION) return "Incorrect version";
  return nullptr;
}

// Returns the first chunk with this id, or null. The chunk's own length is not compared with the
// image; the caller gets the bytes left up to the image's end and must do that, as BoundChunk
// does.
const uint8_t* GrMatFindChunk(const uint8_t* image, uint32_t size, uint32_t chunkId, uint32_t* available) {
  if (!image || size <= 15) return nullptr;
  uint64_t pos = kHeaderBytes;
  while (pos + 4 <= size) {
    if (ByteGetU32(image + pos) == chunkId) {
      if (available) *available = uint32_t(size - pos);
      return image + pos;
    }
    // The id needs four bytes but stepping on needs the length too, hence the second test. Chunks
    // follow each other without padding: one at 8 with 24 data bytes puts the next at 40.
    if (pos + 8 > size) break;
    pos += kChunkHeaderBytes + uint64_t(ByteGetU32(image + pos + 4));
  }
  return nullptr;
}

// Codes past the table fall back to order 2. The table is not monotonic: code 4 gives 7 and code 5
// gives 5.
uint32_t GrMatSortOrderFromCode(uint32_t sortCode) {
  static constexpr uint8_t kOrders[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
  return sortCode < 12 ? kOrders[sortCode] : 2;
}

// The mapping isn't one to one. Either bit of 0x006 sets the same state bit, and 0x008 sets two
// bits, one of which 0x040 sets as well. Higher file bits are ignored.
uint32_t GrMatStateFlagsFromFile(uint32_t f) {
  uint32_t s = 0;
  if (f & 0x001) s |= 0x4000;
  if (f & 0x006) s |= 0x80000;
  if (f & 0x008) s |= 0x300000;
  if (f & 0x010) s |= 0x40000000;
  if (f & 0x020) s |= 0x20000;
  if (f & 0x040) s |= 0x100000;
  if (f & 0x080) s |= 0x4000000;
  if (f & 0x100) s |= 0x400000;
  return s;
}

// Values 6 to 14 move up by one to leave room for 6, which the file stores as 15. Anything larger
// becomes 0, so the result stays within the 0 to 15 that material creation asserts.
uint32_t GrMatCombineFromFileOp(uint32_t op) {
  if (op <= 5) return op;
  if (op <= 14) return op + 1;
  return op == 15 ? 6 : 0;
}

int32_t GrMatCoordSetFromFile(int32_t coordSet) { return coordSet >= -3 ? coordSet : -2; }

uint32_t GrMatStageFlagsFromFile(uint32_t file) {
  uint32_t f = file & 0x3;
  if (file & 0x200000) f |= 0x4;
  f |= (file & 0x7FFC) << 1;  // 0x4 .. 0x4000 move up one bit
  if (file & 0x10000) f |= 0x20000;
  if (file & 0x20000) f |= 0x40000;
  if (file & 0x100000) f |= 0x200000;
  // The low three bits exclude each other. If several are set, all are dropped and none is
  // preferred.
  if (std::popcount(f & 0x7u) > 1) f &= ~0x7u;
  // The same rule applies to the pairs 0x08 with 0x20 and 0x10 with 0x40. These must be cleared
  // before the last two tests, since clearing a pair can leave its group empty.
  if ((f & 0x28) == 0x28) f &= ~0x28u;
  if ((f & 0x50) == 0x50) f &= ~0x50u;
  // The low three bits and the 0x78 group survive only together. File value 0x15 becomes 0x29; the
  // pair 0x28 is cleared, which leaves 0x1 without a partner, so the result is 0.
  if (!(f & 0x7)) f &= ~0x78u;
  if (!(f & 0x78)) f &= ~0x7u;
  return f;
}

// The output is written only once the chunk is known to be long enough. A longer chunk is accepted
// and its extra bytes are ignored.
GrMatChunkStatus GrMatReadSettings(const uint8_t* image, uint32_t size, GrMatSettings* out) {
  Chunk c{};
  const GrMatChunkStatus status = BoundChunk(image, size, GR_CHUNK_GRMT, &c);
  if (status != GR_CHUNK_OK) return status;
  if (c.end < int64_t(kChunkHeaderBytes + kSettingsDataBytes)) return GR_CHUNK_SHORT;
  const uint8_t* p = c.base;
  out->texArrayRange = p[8];
  out->textureCount = p[9];
  out->texTransformRange = p[10];
  out->sortCode = p[11];
  out->sortOrder = GrMatSortOrderFromCode(p[11]);
  out->fileFlags = ByteGetU16(p + 12);
  out->stateFlags = GrMatStateFlagsFromFile(out->fileFlags);
  out->textureTypes = ByteGetU16(p + 14);
  for (uint32_t i = 0; i < 4; ++i) out->textureMasks[i] = ByteGetU32(p + 16 + 4 * i);
  return GR_CHUNK_OK;
}

// The settings must have been read first, because their ranges limit the transform and texture
// indices here. A bad index returns midway with the arrays partly filled, so they are of use only
// after GR_CHUNK_OK.
GrMatChunkStatus GrMatReadStages(const uint8_t* image, uint32_t size, const GrMatSettings& settings,
                                 GrMatStages* out) {
  Chunk c{};
  const GrMatChunkStatus status = BoundChunk(image, size, GR_CHUNK_GRSN, &c);
  if (status != GR_CHUNK_OK) return status;
  if (c.end < int64_t(kChunkHeaderBytes + kStagesDataBytes)) return GR_CHUNK_BAD_ARRAY;
  const uint32_t n = c.U32(8);
  // Every array must fit, so n is bounded by the chunk before anything is allocated.
  const int64_t bytes = int64_t(n) * 4;
  // In file order: combine operations, coordinate sets, transforms, stage flags, textures. The
  // offsets must lead inside the chunk even when n is 0.
  int64_t at[5];
  for (uint32_t a = 0; a < 5; ++a) {
    at[a] = c.RelBlock(12 + 4 * a, bytes);
    if (at[a] < 0) return GR_CHUNK_BAD_ARRAY;
  }
  out->codes.SetCount(0);
  out->codes.GrowToCount(n);
  out->coordSets.SetCount(0);
  out->coordSets.GrowToCount(n);
  out->transforms.SetCount(0);
  out->transforms.GrowToCount(n);
  out->stageFlags.SetCount(0);
  out->stageFlags.GrowToCount(n);
  out->textures.SetCount(0);
  out->textures.GrowToCount(n);
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t o = 4 * int64_t(i);
    out->codes[i] = GrMatCombineFromFileOp(c.U32(at[0] + o));
    out->coordSets[i] = GrMatCoordSetFromFile(c.S32(at[1] + o));
    const int32_t transform = c.S32(at[2] + o);
    // -1 means no transform. Negative values are sorted out before the unsigned comparison, where
    // they would look huge. With a range of 0, -1 is the only value accepted.
    if (transform < -1 || (transform >= 0 && uint32_t(transform) >= settings.texTransformRange))
      return GR_CHUNK_BAD_TRANSFORM;
    out->transforms[i] = transform;
    out->stageFlags[i] = GrMatStageFlagsFromFile(c.U32(at[3] + o));
    const int32_t texture = c.S32(at[4] + o);
    if (texture < -1 || (texture >= 0 && uint32_t(texture) >= settings.textureCount)) return GR_CHUNK_BAD_TEXTURE;
    out->textures[i] = texture;
  }
  return GR_CHUNK_OK;
}

// ---- DX9S -----------------------------------------------------------------------------------

namespace {

constexpr uint32_t kTechTag = GrMatFourCc("TECH");
constexpr uint32_t kPassTag = GrMatFourCc("PASS");
constexpr uint32_t kEndToken = 0x0000FFFF;
constexpr uint32_t kMaxPassSamplers = 7;
constexpr uint32_t kMaxPassTextures = 7;
constexpr uint32_t kMaxSamplerState = 13;

// Scans that end at a terminator (a token stream's end token, a name's zero)
// may start anywhere, and many records may point into one long run. A position
// a successful scan passed is marked, so a later scan stops there: every byte
// is scanned at most once per kind, whatever the records say.
struct ScanMemo {
  // One bit for each byte position in the chunk. Byte positions are needed because token scans
  // step by four but may start at any alignment.
  std::vector<uint8_t> passed;

  // Tells whether a scan from "from" reaches a terminator inside the chunk. A memo must be used
  // with a single step and terminator, because a mark means just "this kind of scan ends from
  // here".
  template <typename IsEnd>
  bool Ends(const Chunk& c, int64_t from, int64_t step, IsEnd&& isEnd) {
    if (passed.empty()) passed.assign(size_t(c.end / 8 + 1), 0);
    int64_t at = from;
    for (;; at += step) {
      // A scan that runs out leaves no marks. The failure rejects the whole chunk, so it isn't
      // repeated.
      if (!c.Inside(at, step)) return false;
      if (passed[size_t(at >> 3)] >> (at & 7) & 1) break;
      if (isEnd(at)) break;
    }
    // The terminator itself stays unmarked, as testing it again is cheap. A name at 100 with its
    // zero at 104 marks 100 to 103, and a later scan from 102 stops at once.
    for (int64_t i = from; i < at; i += step) passed[size_t(i >> 3)] |= uint8_t(1u << (i & 7));
    return true;
  }
};

// The state of one validation. GrMatValidateShaderChunk fills in the bounds, counts and tables,
// then calls the record checks; a false from any of them rejects the chunk.
struct ShaderCheck {
  Chunk c;
  ScanMemo tokens, texts;
  uint32_t samplers, programs, techniques;
  int64_t samplerTable, programTable, techniqueTable;
  uint32_t textureCount;
  GrMatStateKnown known;

  // The record a table entry leads to, with `bytes` of fixed fields.
  int64_t Record(int64_t table, uint32_t i, int64_t bytes) const { return c.RelBlock(table + 4 * int64_t(i), bytes); }

  // A zero-terminated name inside the chunk.
  bool Text(int64_t pos) { return texts.Ends(c, pos, 1, [this](int64_t at) { return c.base[at] == 0; }); }

  // Bit s of the mask stands for state base + s, so a second mask word is passed with base 32.
  // Without a callback all states are accepted.
  bool StatesKnown(uint32_t kind, uint32_t mask, uint32_t base) const {
    if (!known) return true;
    for (uint32_t s = 0; s < 32; ++s)
      if ((mask >> s & 1) && !known(kind, base + s)) return false;
    return true;
  }

  bool Sampler(uint32_t i) {
    const int64_t r = Record(samplerTable, i, 12);
    if (r < 0) return false;
    const int32_t texture = c.S32(r);
    if (texture < -1 || (texture >= 0 && uint32_t(texture) >= textureCount)) return false;
    const uint32_t values = c.U32(r + 4);
    // With no values the block offset is never followed, so it may hold anything.
    if (values == 0) return true;
    const int64_t block = c.RelBlock(r + 8, 4 + 4 * int64_t(values));
    if (block < 0) return false;
    const uint32_t mask = c.U32(block);
    // The block is a mask and then one value for each set bit, so the two counts must agree. Mask
    // 0x6 goes with two values and takes 12 bytes.
    if (uint32_t(std::popcount(mask)) != values) return false;
    // Sampler states run from 1 to 13.
    if (mask & ~(((1u << (kMaxSamplerState + 1)) - 1) & ~1u)) return false;
    return StatesKnown(1, mask, 0);
  }

  bool Program(uint32_t i) {
    const int64_t r = Record(programTable, i, 28);
    if (r < 0) return false;
    // The back end copies the record's first length + 8 bytes.
    if (!c.Inside(r, int64_t(c.U32(r + 4)) + 8)) return false;
    if (c.U32(r + 8) == 0) return false;
    const int64_t code = c.RelBlock(r + 12, 4);
    if (code < 0 || !tokens.Ends(c, code, 4, [this](int64_t at) { return c.Inside(at, 4) && c.U32(at) == kEndToken; }))
      return false;
    const uint32_t constants = c.U32(r + 16);
    if (constants == 0) return true;
    const int64_t bytes = 4 * int64_t(constants);
    const int64_t registers = c.RelBlock(r + 20, bytes);
    const int64_t names = c.RelBlock(r + 24, bytes);
    if (registers < 0 || names < 0) return false;
    for (uint32_t k = 0; k < constants; ++k) {
      if (c.U32(registers + 4 * int64_t(k)) < 0x10000) return false;
      // Rel is used without a check of its own target: the field lies in the array checked above,
      // and the text scan tests the target before it reads.
      if (!Text(c.Rel(names + 4 * int64_t(k)))) return false;
    }
    return true;
  }

  // The caller has already checked that the record's 52 bytes are inside, so the fixed fields are
  // read directly.
  bool Pass(int64_t p) {
    if (c.U32(p) != kPassTag) return false;
    const uint32_t words = c.U32(p + 8);
    if (words != 0) {
      const int64_t block = c.RelBlock(p + 12, 4 * int64_t(words));
      // Fewer than two words can't hold both masks, so this must be tested before they are read.
      // With three bits set in the first and one in the second, words must be 6.
      if (block < 0 || words < 2) return false;
      const uint32_t m0 = c.U32(block), m1 = c.U32(block + 4);
      if (words != 2u + uint32_t(std::popcount(m0)) + uint32_t(std::popcount(m1))) return false;
      if (!StatesKnown(0, m0, 0) || !StatesKnown(0, m1, 32)) return false;
    }
    const uint32_t samplerCount = c.U32(p + 16);
    if (samplerCount > kMaxPassSamplers) return false;
    if (samplerCount) {
      const int64_t list = c.RelBlock(p + 20, 4 * int64_t(samplerCount));
      if (list < 0) return false;
      for (uint32_t s = 0; s < samplerCount; ++s)
        if (c.U32(list + 4 * int64_t(s)) >= samplers) return false;
    }
    // The index at +28 isn't tested here, because an out-of-range value there is valid and means
    // no vertex program; see GrMatShaderPassVertexProgram.
    if (c.U32(p + 24) >= programs) return false;
    const uint32_t textures = c.U32(p + 32);
    if (textures > kMaxPassTextures) return false;
    if (textures && (c.RelBlock(p + 36, 4 * int64_t(textures)) < 0 || c.RelBlock(p + 40, 4 * int64_t(textures)) < 0))
      return false;
    return true;
  }

  bool Technique(uint32_t i) {
    const int64_t t = Record(techniqueTable, i, 28);
    if (t < 0 || c.U32(t) != kTechTag) return false;
    if (!c.Inside(t + 8, 4) || !Text(c.Rel(t + 8))) return false;
    const uint32_t passes = c.U32(t + 16);
    const int64_t table = c.RelBlock(t + 20, 4 * int64_t(passes));
    if (table < 0) return false;
    for (uint32_t k = 0; k < passes; ++k) {
      const int64_t p = Record(table, k, 52);
      if (p < 0 || !Pass(p)) return false;
    }
    return true;
  }
};

}  // namespace

// The accessors further down follow offsets without checks, so a chunk must pass here before they
// are used on it. The 32 bytes required are the chunk header and three pairs of count and table
// offset, for samplers, programs and techniques.
bool GrMatValidateShaderChunk(const uint8_t* chunk, uint32_t available, uint32_t textureCount,
                              GrMatStateKnown stateKnown) {
  if (!chunk || available < 32) return false;
  const int64_t total = int64_t(kChunkHeaderBytes) + ByteGetU32(chunk + 4);
  if (total > int64_t(available) || total < 32) return false;
  ShaderCheck v{};
  v.c = {chunk, total};
  v.textureCount = textureCount;
  v.known = stateKnown;
  v.samplers = v.c.U32(8);
  v.programs = v.c.U32(16);
  v.techniques = v.c.U32(24);
  // Each table must hold its entries, so no count can make the loops run past the chunk.
  v.samplerTable = v.c.RelBlock(12, 4 * int64_t(v.samplers));
  // Without programs the offset isn't followed. The 0 is just a value that passes the test for
  // negative results, as no entry will be read.
  v.programTable = v.programs ? v.c.RelBlock(20, 4 * int64_t(v.programs)) : 0;
  v.techniqueTable = v.c.RelBlock(28, 4 * int64_t(v.techniques));
  if (v.samplerTable < 0 || v.programTable < 0 || v.techniqueTable < 0) return false;
  // Passes are checked only for indices below the counts, so these loops are what vouch for the
  // sampler and program records behind them.
  for (uint32_t i = 0; i < v.samplers; ++i)
    if (!v.Sampler(i)) return false;
  for (uint32_t i = 0; i < v.programs; ++i)
    if (!v.Program(i)) return false;
  for (uint32_t i = 0; i < v.techniques; ++i)
    if (!v.Technique(i)) return false;
  return true;
}

namespace {

// Validated data: every offset followed here was checked to stay inside.
const uint8_t* Follow(const uint8_t* field) { return field + int32_t(ByteGetU32(field)); }
// Two steps: the field leads to the table, and entry i of the table is again an offset from its
// own position. A 4 at 28 puts the table at 32; entry 2 is at 40, and a 60 there leads to a record
// at 100. The index isn't compared with the count.
const uint8_t* TableEntry(const uint8_t* tableField, uint32_t i) { return Follow(Follow(tableField) + 4 * size_t(i)); }

}  // namespace

// The level is the first letter of the technique's name. Other names, including an empty one, give
// 0.
char GrMatShaderTechniqueLevel(const uint8_t* chunk, uint32_t technique) {
  const uint8_t* t = TableEntry(chunk + 28, technique);
  const char c = char(*Follow(t + 8));
  return c == 'h' || c == 'm' || c == 'l' ? c : 0;
}

void GrMatShaderTechniqueVersions(const uint8_t* chunk, uint32_t technique, uint32_t* vertex, uint32_t* pixel) {
  const uint8_t* t = TableEntry(chunk + 28, technique);
  *vertex = ByteGetU16(t + 24);
  *pixel = ByteGetU16(t + 26);
}

uint32_t GrMatShaderPassCount(const uint8_t* chunk, uint32_t technique) {
  return ByteGetU32(TableEntry(chunk + 28, technique) + 16);
}
// The pass table hangs off the technique's record, so its offsets are resolved from there and not
// from the chunk.
const uint8_t* GrMatShaderPass(const uint8_t* chunk, uint32_t technique, uint32_t pass) {
  return TableEntry(TableEntry(chunk + 28, technique) + 20, pass);
}
const uint8_t* GrMatShaderSampler(const uint8_t* chunk, uint32_t sampler) { return TableEntry(chunk + 12, sampler); }
const uint8_t* GrMatShaderProgram(const uint8_t* chunk, uint32_t program) { return TableEntry(chunk + 20, program); }
const uint8_t* GrMatShaderFollow(const uint8_t* field) { return Follow(field); }

// The comparison is unsigned, so a stored -1 and any other index past the program count come back
// as -1.
int32_t GrMatShaderPassVertexProgram(const uint8_t* chunk, uint32_t technique, uint32_t pass) {
  const uint8_t* t = TableEntry(chunk + 28, technique);
  const uint8_t* p = TableEntry(t + 20, pass);
  const uint32_t index = ByteGetU32(p + 28);
  return index < ByteGetU32(chunk + 16) ? int32_t(index) : -1;
}
