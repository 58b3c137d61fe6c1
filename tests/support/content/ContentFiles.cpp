// Dependency tables, file contents of every kind, checksums, packing and
// staged copies.
#include "support/content/Content.h"

#include "Base/compress/CmpApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RiffApi.h"

#include <cstring>

namespace {

// Appends v low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01. The
// tables, texture headers and staged trailers below are built from it.
void PutU32(ContentBytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// A small deterministic generator, so contents depend on the seed only.
uint32_t Next(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  // The low bits of a generator modulo 2^32 repeat after short cycles, and callers reduce the
  // result by small moduli, so the low eight are dropped. Results have 24 bits.
  return *state >> 8;
}

// Sides outside 1 to 1024 are clamped, not refused, so the header may state another size than the
// caller asked for. Equal arguments give equal bytes.
ContentBytes Texture(const char* magic, uint32_t width, uint32_t height, uint32_t seed) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (width > 1024) width = 1024;
  if (height > 1024) height = 1024;
  ContentBytes out;
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(magic[i]));
  for (char c : {'D', 'X', 'T', '1'}) out.push_back(uint8_t(c));
  out.push_back(uint8_t(width));
  out.push_back(uint8_t(width >> 8));
  out.push_back(uint8_t(height));
  out.push_back(uint8_t(height >> 8));
  // One level: DXT1 blocks of two words, no run sections.
  uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
  // The level's size counts this word, the zero word after it and 8 bytes a block: 8 x 8 texels
  // make 4 blocks, so 40.
  PutU32(&out, 8 + blocks * 8);
  PutU32(&out, 0);
  uint32_t state = seed;
  for (uint32_t i = 0; i < blocks * 2; ++i) PutU32(&out, Next(&state));
  return out;
}

}  // namespace

// After a leading zero word, a record is its version id, base id and dependencies, closed by a
// zero. No count is stored, so a dependency id of 0 would look like the record's end.
ContentBytes ContentDepTable(const std::vector<ContentRecord>& records) {
  ContentBytes out;
  PutU32(&out, 0);
  for (const ContentRecord& r : records) {
    PutU32(&out, r.versionId);
    PutU32(&out, r.baseId);
    for (uint32_t d : r.deps) PutU32(&out, d);
    PutU32(&out, 0);
  }
  return out;
}

ContentBytes ContentNoise(size_t size, uint32_t seed) {
  ContentBytes out(size);
  // The + 1 keeps seed 0 off state 0, which the xor and shift steps below would never leave.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x);
  }
  return out;
}

ContentBytes ContentPlain(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"harbour ", "lantern ", "quarry ", "meadow ", "ember ", "tide ",
                                       "willow ",  "cinder ",  "brook ",  "slate "};
  ContentBytes out;
  out.reserve(size);
  uint32_t state = seed;
  while (out.size() < size) {
    const char* w = kWords[Next(&state) % 10];
    out.insert(out.end(), w, w + strlen(w));
  }
  // The last word usually overshoots, so the text is cut to the exact size, perhaps in mid-word.
  out.resize(size);
  return out;
}

ContentBytes ContentAtex(uint32_t width, uint32_t height, uint32_t seed) {
  return Texture("ATEX", width, height, seed);
}

ContentBytes ContentAttx(uint32_t width, uint32_t height, uint32_t seed) {
  return Texture("ATTX", width, height, seed);
}

ContentBytes ContentRiff(uint32_t type, uint32_t chunks, uint32_t seed) {
  std::vector<ContentChunk> list;
  uint32_t state = seed;
  for (uint32_t c = 0; c < chunks; ++c) {
    list.push_back({0x20000000u + c, ContentPlain(100 + Next(&state) % 300, Next(&state))});
  }
  return ContentRiffChunks(type, list);
}

ContentBytes ContentRiffChunks(uint32_t type, const std::vector<ContentChunk>& chunks) {
  // A type out of range gives empty contents before a handle exists, so there is nothing to close.
  if (type < 1 || type > RIFF_TYPE_MAX) return {};
  HRiff riff = RiffCreate(type);
  for (const ContentChunk& c : chunks) {
    Array<uint8_t>* data = RiffBeginChunk(riff, c.id);
    data->Append(c.bytes.data(), uint32_t(c.bytes.size()));
    RiffCommitChunk(riff, c.id);
  }
  Array<uint8_t> out;
  RiffSerialize(riff, &out);
  HandleClose(riff);
  return ContentBytes(out.begin(), out.end());
}

// Runs the CRC over the plain bytes and on over the version id, low byte first, so the same
// contents under two versions have different checksums.
uint32_t ContentChecksum(uint32_t versionId, const ContentBytes& plain) {
  const uint8_t id[4] = {uint8_t(versionId), uint8_t(versionId >> 8), uint8_t(versionId >> 16),
                         uint8_t(versionId >> 24)};
  return Crc32(Crc32(0, plain.data(), plain.size()), id, 4);
}

ContentBytes ContentPack(const ContentBytes& plain, const ContentBytes* reference) {
  if (plain.empty()) return plain;
  ContentBytes out(plain.size());
  uint32_t size = 0;
  // An empty reference counts as none.
  const bool withRef = reference && !reference->empty();
  CmpCompress(out.data(), &size, plain.data(), uint32_t(plain.size()), withRef ? reference->data() : nullptr,
              withRef ? uint32_t(reference->size()) : 0, 0);
  out.resize(size);
  return out;
}

ContentBytes ContentStagedCopy(uint32_t versionId, const ContentBytes& plain, const ContentBytes* packed) {
  const ContentBytes& body = packed ? *packed : plain;
  ContentBytes out(body);
  // Zeros pad the body to a multiple of 4 before the three trailer words: a body of 10 bytes
  // becomes 12, and the copy 24.
  out.resize((out.size() + 3) & ~size_t(3), 0);
  PutU32(&out, ContentChecksum(versionId, plain));
  PutU32(&out, uint32_t(plain.size()));
  // Both sizes leave out the padding; 0 here marks a body stored plain. The checksum is of the
  // plain bytes in either case.
  PutU32(&out, packed ? uint32_t(packed->size()) : 0);
  return out;
}
