// Texture container: the header check, hand-assembled bit streams for the
// reader, mirrored tile borders, the writer's decisions and exact output,
// round trips through both, and the bloat of downloaded textures.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Image/ImgAtexInternal.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Building files by hand

struct FileBuilder {
  // The file so far. The methods append to it and return the builder, so calls chain in file
  // order.
  std::vector<uint8_t> bytes;

  // Low byte first, as the container stores its numbers; bits above the low 16 are dropped.
  FileBuilder& U16(uint32_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return *this;
  }
  FileBuilder& U32(uint32_t v) {
    U16(v & 0xFFFF);
    return U16(v >> 16);
  }
  // Copies exactly four characters and no terminator, so shorter text would be read past its end.
  FileBuilder& Text(const char* four) {
    bytes.insert(bytes.end(), four, four + 4);
    return *this;
  }
  // Twelve bytes in all: magic, format code, then two 16-bit sides. The first chunk therefore
  // starts at offset 12.
  FileBuilder& Header(const char* magic, const char* code, uint32_t width, uint32_t height) {
    return Text(magic).Text(code).U16(width).U16(height);
  }
  // A chunk of flags and whole payload words, plus `extra` loose bytes.
  FileBuilder& Chunk(uint32_t flags, const std::vector<uint32_t>& payload, uint32_t extra = 0) {
    // The size field counts its own 8-byte header. Two payload words give 8 + 8 = 16, and 2 loose
    // bytes would make it 18. The loose bytes are 0xEE, so a reader that wrongly takes them in
    // does not see zeros.
    U32(uint32_t(8 + 4 * payload.size() + extra)).U32(flags);
    for (uint32_t w : payload) U32(w);
    for (uint32_t i = 0; i < extra; ++i) bytes.push_back(0xEE);
    return *this;
  }
};

// Bits most significant first, written as "1 1 00 1100 0" (spaces ignored).
struct BitBuilder {
  std::vector<uint32_t> words;
  // Bits used in the last word. Starting at 32 counts as full, so the first bit put opens a word
  // and an untouched builder has none.
  uint32_t used = 32;

  // Appends the low n bits of value, highest first. Put(0x9, 4) on an empty builder gives the word
  // 0x90000000. Bits not yet written in the last word stay 0, which pads the stream to a whole
  // word.
  BitBuilder& Put(uint32_t value, uint32_t n) {
    for (uint32_t k = n; k-- > 0;) {
      if (used == 32) {
        words.push_back(0);
        used = 0;
      }
      words.back() |= (value >> k & 1) << (31 - used++);
    }
    return *this;
  }
  BitBuilder& Put(const char* text) {
    for (const char* p = text; *p; ++p) {
      if (*p != ' ') Put(*p == '1', 1);
    }
    return *this;
  }
};

std::vector<uint32_t> Concat(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---------------------------------------------------------------------------
// Decoding into image memory

struct Decoded {
  // The result of one decode, owning its level table. A copy would free the table twice, so it is
  // handed round in a unique_ptr.
  PixelFormat format = PIXEL_NONE;
  ImgSize size = {0, 0};
  uint32_t levels = 0;
  ImgLevelTable mem = nullptr;
  // Also runs with mem still null, when Decode gives up on a refused header.
  ~Decoded() { MemFree(mem); }

  // Sides are rounded up to whole 4 x 4 blocks: 13 x 7 has 4 * 2 = 8.
  uint32_t Blocks(uint32_t k) const {
    const ImgSize s = ImgAtexLevelSize(size, k);
    return ((s.width + 3) / 4) * ((s.height + 3) / 4);
  }
  // A copy of a level's words, block after block. The number of words in a block depends on the
  // format: 2 in DXT1, 4 in DXT3 or DXT5.
  std::vector<uint32_t> Level(uint32_t k) const {
    const uint32_t* w = static_cast<const uint32_t*>(mem[k]);
    return std::vector<uint32_t>(w, w + Blocks(k) * ImgAtexFormatLayout(format).words);
  }
};

// The file is copied into a block of exactly its size, so a read past it is
// an AddressSanitizer failure.
std::unique_ptr<Decoded> Decode(const std::vector<uint8_t>& file) {
  auto d = std::make_unique<Decoded>();
  std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size()]);
  // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
  if (!file.empty()) std::memcpy(exact.get(), file.data(), file.size());
  if (!ImgAtexReadHeader(exact.get(), uint32_t(file.size()), &d->format, &d->size, &d->levels)) return nullptr;
  // Level count 0 asks for the whole chain, not just the levels the file holds. The decoder needs
  // that room, as it also zeroes the levels that have no chunk.
  d->mem = ImgMemAlloc(d->format, d->size, 0, nullptr);
  ImgAtexDecodeStream(exact.get(), uint32_t(file.size()), d->format, d->size, d->levels, d->mem, nullptr);
  return d;
}

std::vector<uint8_t> Encode(const void* const* mem, PixelFormat format, ImgSize size, uint32_t levels,
                            uint32_t magic = IMG_ATEX_MAGIC) {
  Array<uint8_t> out;
  // A failed encode is reported here but does not stop the test, so callers then work with
  // whatever the array holds.
  EXPECT_EQ(ImgAtexEncode(mem, format, size, levels, magic, &out), 1u);
  return std::vector<uint8_t>(out.begin(), out.end());
}

// (size, flags) of each chunk of a file the header check accepted.
std::vector<std::pair<uint32_t, uint32_t>> Chunks(const std::vector<uint8_t>& file) {
  std::vector<std::pair<uint32_t, uint32_t>> chunks;
  // Steps by each chunk's own size field. Sizes of at least 9, which the header check ensures,
  // keep the loop moving; a size of 0 would never end it.
  for (size_t at = 12; at + 8 <= file.size();) {
    uint32_t size, flags;
    std::memcpy(&size, &file[at], 4);
    std::memcpy(&flags, &file[at + 4], 4);
    chunks.emplace_back(size, flags);
    at += size;
  }
  return chunks;
}

// ---------------------------------------------------------------------------
// Header check

struct HeaderCase {
  // One file and the verdict expected for it. The format, size and level count are compared when
  // the file is accepted and ignored otherwise.
  std::string name;
  std::vector<uint8_t> file;
  bool accepted;
  PixelFormat format;
  ImgSize size;
  uint32_t levels;
};

std::vector<HeaderCase> HeaderCases() {
  std::vector<HeaderCase> cases;
  // Header returns a reference to the temporary builder, but the lambda's deduced return type is a
  // plain FileBuilder, so the caller receives a copy and may go on chaining.
  const auto file = [](const char* magic, const char* code, uint32_t w, uint32_t h) {
    return FileBuilder().Header(magic, code, w, h);
  };
  const auto refused = [&](std::string name, const std::vector<uint8_t>& bytes) {
    cases.push_back({std::move(name), bytes, false, PIXEL_NONE, {0, 0}, 0});
  };
  refused("TwentyBytesWithASide", file("ATEX", "DXT1", 4, 4).U32(8).U32(0).bytes);
  refused("WrongMagic", file("ATEZ", "DXT1", 4, 4).Chunk(0, {1, 2}).bytes);
  refused("UnknownCode", file("ATEX", "DXT6", 4, 4).Chunk(0, {1, 2}).bytes);
  refused("UnknownLetterCode", file("ATEX", "DXTB", 4, 4).Chunk(0, {1, 2}).bytes);
  // The third U32 makes the file long enough, so the size field of 8, one below the least allowed,
  // is what gets it refused.
  refused("ChunkBelowNineBytes", file("ATEX", "DXT1", 4, 4).U32(8).U32(0).U32(0).bytes);
  // Says 17 where 16 bytes remain, the smallest possible overrun.
  refused("ChunkPastTheEnd", file("ATEX", "DXT1", 4, 4).U32(17).U32(0).U32(1).U32(2).bytes);
  refused("FlagsOf32", file("ATEX", "DXT1", 4, 4).Chunk(32, {1, 2}).bytes);
  refused("ZeroWidth", file("ATEX", "DXT1", 0, 4).Chunk(0, {1, 2}).bytes);
  refused("ZeroHeight", file("ATEX", "DXT1", 4, 0).Chunk(0, {1, 2}).bytes);
  refused("BothSidesZero", file("ATEX", "DXT1", 0, 0).Chunk(0, {1, 2}).bytes);
  refused("OverTheSizeLimit", file("ATEX", "DXT1", IMG_READ_MAX_SIDE + 4, 4).Chunk(0, {1, 2}).bytes);
  // A 4 x 4 image can have more levels, so bytes after its first chunk are taken for the next
  // chunk header. Fewer than the 8 bytes of a header must refuse the file, not end the chain
  // early.
  for (uint32_t left = 1; left <= 7; ++left) {
    FileBuilder f = file("ATEX", "DXT1", 4, 4).Chunk(0, {1, 2});
    f.bytes.resize(f.bytes.size() + left, 0x10);
    refused("BytesBeforeAChunkHeader" + std::to_string(left), f.bytes);
  }
  cases.push_back({"FourByFourDxt1", file("ATEX", "DXT1", 4, 4).Chunk(0, {1, 2}).bytes, true, PIXEL_DXT1, {4, 4}, 1});
  cases.push_back({"TerrainMagic", file("ATTX", "DXT3", 8, 4).Chunk(0, {1, 2, 3, 4, 5, 6, 7, 8}).bytes, true,
                   PIXEL_DXT3, {8, 4}, 1});
  // 2 x 2 has two levels; what follows them is not looked at.
  FileBuilder trailer = file("ATEX", "DXTN", 2, 2).Chunk(0, {1, 2, 3, 4}).Chunk(0, {5, 6, 7, 8});
  // A size of 3 and flags of 99 would be refused within the chain. They pass here because 2 x 2
  // ends after two levels.
  trailer.U32(3).U32(99).U16(7);
  cases.push_back({"ChunksAfterTheChainIgnored", trailer.bytes, true, PIXEL_DXTN, {2, 2}, 2});
  // 12 | 3 = 15 stays non-zero for four shifts, so four levels are counted although five chunks
  // are there.
  cases.push_back({"OddSideCountsItsOwnChain",
                   file("ATEX", "DXTA", 12, 3).Chunk(0, {}, 1).Chunk(0, {}, 1).Chunk(0, {}, 1).Chunk(0, {}, 1).Chunk(0, {}, 1).bytes,
                   true, PIXEL_DXTA, {12, 3}, 4});
  return cases;
}

TEST(ImgAtexHeader, AcceptsAndRefuses) {
  for (const HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.file.size()]);
    std::memcpy(exact.get(), c.file.data(), c.file.size());
    PixelFormat format = PIXEL_NONE;
    ImgSize size = {0, 0};
    // Preset to a count that no case expects, so a reader that accepts a file without setting the
    // level count is noticed.
    uint32_t levels = 99;
    const bool ok = ImgAtexReadHeader(exact.get(), uint32_t(c.file.size()), &format, &size, &levels);
    ASSERT_EQ(ok, c.accepted);
    if (c.name == "FourByFourDxt1") EXPECT_EQ(c.file.size(), 28u);
    if (!ok) continue;
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(size.width, c.size.width);
    EXPECT_EQ(size.height, c.size.height);
    EXPECT_EQ(levels, c.levels);
  }
}

// ---------------------------------------------------------------------------
// Reader: hand-assembled bit streams

// Exactly an RGB 565 colour, so its one-colour block decodes to it.
constexpr uint32_t kSolidRgb = 0x397DC6;

// The words the reader should write for a one-colour block. The format matters: DXT1 and the other
// formats may encode the same colour differently, hence the flag.
std::vector<uint32_t> SolidBlock(uint32_t rgb, bool dxt1) {
  uint32_t b[2];
  ImgDxtSolidBlock(b, rgb, dxt1);
  return {b[0], b[1]};
}

TEST(ImgAtexRead, SolidColorRunsOfOneFiveAndEighteen) {
  // 24 blocks: runs of 1 (apply), 5 (leave), 18 (apply); the five left
  // blocks take their end points, then their indices, from the raw words.
  BitBuilder bits;
  // A run is coded as 1 for one block, 01 for eighteen, or 00 and four bits v for 17 - v blocks,
  // and a bit saying whether it applies follows. So 00 1100 0 leaves 17 - 12 = 5 blocks. With the
  // colour this makes 24 + 2 + 7 + 3 = 36 bits, hence two words.
  bits.Put(kSolidRgb, 24).Put("1 1").Put("00 1100 0").Put("01 1");
  ASSERT_EQ(bits.words.size(), 2u);
  // Raw words are grouped by part, not by block: the end points of all five blocks first, then
  // their five index words.
  const std::vector<uint32_t> raw = {0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0x11, 0x12, 0x13, 0x14, 0x15};
  auto d = Decode(FileBuilder().Header("ATEX", "DXT1", 16, 24).Chunk(AtexFlagSolidColor, Concat(bits.words, raw)).bytes);
  ASSERT_TRUE(d);
  const std::vector<uint32_t> solid = SolidBlock(kSolidRgb, true);
  const std::vector<uint32_t> level = d->Level(0);
  for (uint32_t b = 0; b < 24; ++b) {
    SCOPED_TRACE(b);
    if (b >= 1 && b <= 5) {
      EXPECT_EQ(level[2 * b], 0xE0 + b);
      EXPECT_EQ(level[2 * b + 1], 0x10 + b);
    } else {
      EXPECT_EQ(level[2 * b], solid[0]);
      EXPECT_EQ(level[2 * b + 1], solid[1]);
    }
  }
}

TEST(ImgAtexRead, ClearBlocksAreSkippedByTheSolidSectionAndTheRawWords) {
  // Eight DXT1 blocks. Clear: blocks 0-1 apply, 2-7 leave. Solid, over the
  // six blocks left: 2 apply, 3-7 leave. Raw words for blocks 3 to 7.
  BitBuilder bits;
  // 17 - 15 = 2 blocks are made clear and 17 - 11 = 6 are passed over. The solid section's runs
  // count just those six, so its first run, of one block, lands on block 2.
  bits.Put("00 1111 1").Put("00 1011 0");              // runs of 2 and 6
  bits.Put(kSolidRgb, 24).Put("1 1").Put("00 1100 0");  // runs of 1 and 5
  std::vector<uint32_t> raw;
  for (uint32_t b = 3; b < 8; ++b) raw.push_back(0xA00 + b);
  for (uint32_t b = 3; b < 8; ++b) raw.push_back(0xB00 + b);
  auto d = Decode(FileBuilder()
                      .Header("ATEX", "DXT1", 32, 4)
                      .Chunk(AtexFlagClearBlocks | AtexFlagSolidColor, Concat(bits.words, raw))
                      .bytes);
  ASSERT_TRUE(d);
  const std::vector<uint32_t> level = d->Level(0);
  const std::vector<uint32_t> solid = SolidBlock(kSolidRgb, true);
  // A clear block is written as end points 0xFFFE and 0xFFFF with every index 3. The first end
  // point is the smaller, which selects the three-colour mode, where index 3 is transparent.
  const std::vector<uint32_t> expected = {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF, solid[0], solid[1],
                                          0xA03, 0xB03, 0xA04, 0xB04, 0xA05, 0xB05, 0xA06, 0xB06, 0xA07, 0xB07};
  EXPECT_EQ(level, expected);
}

TEST(ImgAtexRead, AlphaSectionsSetTheFirstPartOnly) {
  struct Case {
    const char* name;
    const char* code;
    uint32_t flag;
    uint32_t header, headerBits;
    // What the header value becomes in a block: a 4-bit alpha is repeated in all eight nibbles of
    // both words, while an 8-bit alpha fills the two alpha end points and leaves the indices 0.
    uint32_t constant0, constant1;
  };
  const Case cases[] = {
      {"Dxt3", "DXT3", AtexFlagAlpha4, 0x9, 4, 0x99999999, 0x99999999},
      {"Dxt5", "DXT5", AtexFlagAlpha8, 0xC4, 8, 0xC4C4, 0},
      {"Dxtl", "DXTL", AtexFlagAlpha8, 0x31, 8, 0x3131, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three blocks: constant, zero, left (raw first part); colours all raw.
    BitBuilder bits;
    // After the run code, alpha sections use one or two bits: 11 sets the constant, 10 sets zero
    // and 0 leaves the block to the raw words.
    bits.Put(c.header, c.headerBits).Put("1 11").Put("1 10").Put("1 0");
    // The one block left, block 2, takes both first-part words 0xF1 and 0xF2. End points and
    // indices for all three blocks follow, since no colour section was read.
    const std::vector<uint32_t> raw = {0xF1, 0xF2, 0xE0, 0xE1, 0xE2, 0x10, 0x11, 0x12};
    auto d = Decode(FileBuilder().Header("ATEX", c.code, 12, 4).Chunk(c.flag, Concat(bits.words, raw)).bytes);
    ASSERT_TRUE(d);
    const std::vector<uint32_t> expected = {c.constant0, c.constant1, 0xE0, 0x10, 0, 0, 0xE1, 0x11,
                                            0xF1,        0xF2,        0xE2, 0x12};
    EXPECT_EQ(d->Level(0), expected);
  }
}

TEST(ImgAtexRead, AnAlpha8SectionCoveringEveryBlockLeavesNoFirstPartRawWords) {
  // Four DXT5 blocks: a run of 3 at the constant, one at zero; the raw words
  // start with the end points.
  BitBuilder bits;
  // 8 bits of alpha 0x80, a run of 17 - 14 = 3 at the constant, then one block at zero: 19 bits in
  // one word. With no first part left open, the next word is already an end point.
  bits.Put(0x80, 8).Put("00 1110 11").Put("1 10");
  const std::vector<uint32_t> raw = {0xE0, 0xE1, 0xE2, 0xE3, 0x10, 0x11, 0x12, 0x13};
  auto d = Decode(FileBuilder().Header("ATEX", "DXT5", 8, 8).Chunk(AtexFlagAlpha8, Concat(bits.words, raw)).bytes);
  ASSERT_TRUE(d);
  const std::vector<uint32_t> level = d->Level(0);
  for (uint32_t b = 0; b < 4; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(level[4 * b], b < 3 ? 0x8080u : 0u);
    EXPECT_EQ(level[4 * b + 1], 0u);
    EXPECT_EQ(level[4 * b + 2], 0xE0 + b);
    EXPECT_EQ(level[4 * b + 3], 0x10 + b);
  }
}

TEST(ImgAtexRead, RawWordsStartAtTheWordAfterTheLastBitRead) {
  struct Case {
    const char* name;
    const char* code;
    uint32_t width;
    uint32_t flags;
    const char* runs;       // after the 24 colour bits, when the solid section is read
    uint32_t rawOffset;     // bytes after the payload start
    uint32_t firstRawBlock; // the first block taking raw words
  };
  // The 32-bit row is the edge case: a stream that ends exactly on a word must not cost an extra
  // word. In the 33-bit row one bit more moves the raw area on by 4 bytes.
  const Case cases[] = {
      // 24 + 4 x 2 bits: 32 bits in all, the raw words at +4.
      {"ThirtyTwoBits", "DXT1", 16, AtexFlagSolidColor, "1 1 1 0 1 1 1 0", 4, 1},
      // 24 + 7 + 2 bits: 33, the raw words at +8.
      {"ThirtyThreeBits", "DXT1", 12, AtexFlagSolidColor, "00 1111 0 1 1", 8, 0},
      // A flag the format does not honour reads no bits.
      {"Alpha4OnDxt5", "DXT5", 4, AtexFlagAlpha4, nullptr, 0, 0},
      {"MirrorOnDxt1", "DXT1", 4, AtexFlagMirrorBorders, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> payload;
    if (c.runs) payload = BitBuilder().Put(kSolidRgb, 24).Put(c.runs).words;
    payload.resize(c.rawOffset / 4, 0xDEADDEAD);  // never raw words
    // Distinct values starting at 0x100 show where raw reading began: an offset wrong by a word
    // gives another number in the first raw block.
    for (uint32_t i = 0; i < 8; ++i) payload.push_back(0x100 + i);
    auto d = Decode(FileBuilder().Header("ATEX", c.code, c.width, 4).Chunk(c.flags, payload).bytes);
    ASSERT_TRUE(d);
    const std::vector<uint32_t> level = d->Level(0);
    const uint32_t words = ImgAtexFormatLayout(d->format).words;
    EXPECT_EQ(level[c.firstRawBlock * words], 0x100u);
  }
}

TEST(ImgAtexRead, ShortPayloadsReadZeros) {
  // Flags 0 with only an end-point word and two loose bytes: the index word is 0.
  auto d = Decode(FileBuilder().Header("ATEX", "DXT1", 4, 4).Chunk(0, {0x1234}, 2).bytes);
  ASSERT_TRUE(d);
  // The two 0xEE bytes do not make a whole word, so they count as absent and do not appear as
  // 0xEEEE.
  EXPECT_EQ(d->Level(0), (std::vector<uint32_t>{0x1234, 0}));
  // A solid section whose bits run out: past the payload every bit is 0, so
  // one run of 17 blocks is left alone, and the raw area is empty.
  auto e = Decode(FileBuilder().Header("ATEX", "DXT5", 8, 4).Chunk(AtexFlagSolidColor, {}, 1).bytes);
  ASSERT_TRUE(e);
  // Two blocks of four words. The run of 17 is longer than the level, so it has to stop at the
  // last block.
  EXPECT_EQ(e->Level(0), std::vector<uint32_t>(8, 0));
}

TEST(ImgAtexRead, LevelsAfterTheChunksAreZeroed) {
  const std::vector<uint8_t> file = FileBuilder().Header("ATEX", "DXT1", 8, 8).Chunk(0, {1, 2, 3, 4, 5, 6, 7, 8}).bytes;
  PixelFormat format;
  ImgSize size;
  uint32_t levels;
  ASSERT_TRUE(ImgAtexReadHeader(file.data(), uint32_t(file.size()), &format, &size, &levels));
  ASSERT_EQ(levels, 1u);
  // Allocated here and not through Decode, because the memory must be filled before the stream is
  // decoded.
  ImgLevelTable mem = ImgMemAlloc(format, size, 0, nullptr);
  // The fill shows that the zeros found below were written by the decoder and were not there from
  // the allocation.
  for (uint32_t k = 0; k < 4; ++k) std::memset(mem[k], 0xAB, ImgCalcFormatLevelBytes(format, size, k));
  ImgAtexDecodeStream(file.data(), uint32_t(file.size()), format, size, levels, mem, nullptr);
  for (uint32_t k = 1; k < 4; ++k) {
    const uint32_t* w = static_cast<const uint32_t*>(mem[k]);
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(w[1], 0u);
  }
  MemFree(mem);
}

TEST(ImgAtexRead, APaletteIsACallerError) {
  const std::vector<uint8_t> file = FileBuilder().Header("ATEX", "DXT1", 4, 4).Chunk(0, {1, 2}).bytes;
  ImgLevelTable mem = ImgMemAlloc(PIXEL_DXT1, {4, 4}, 0, nullptr);
  uint32_t palette[256];
  // The file and memory are otherwise valid, so the palette argument is the one thing left to set
  // off the assertion.
  EXPECT_XQ_ASSERT(ImgAtexDecodeStream(file.data(), uint32_t(file.size()), PIXEL_DXT1, {4, 4}, 1, mem, palette),
                   "palette");
  MemFree(mem);
}

// ---------------------------------------------------------------------------
// Mirrored tile borders

// A DXT3 block rebuilt texel by texel: texel (r, c) of the result is texel
// (mirrorY ? 3 - r : r, mirrorX ? 3 - c : c) of the source.
std::vector<uint32_t> MirrorTexels(const uint32_t* s, bool mirrorX, bool mirrorY) {
  // The end-point word is copied as it is: mirroring moves texels about but does not change the
  // block's colours.
  std::vector<uint32_t> d = {0, 0, s[2], 0};
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t sr = mirrorY ? 3 - r : r, sc = mirrorX ? 3 - c : c;
      // Rows 0 and 1 are in the first word and rows 2 and 3 in the second, with 16 bits a row and
      // 4 a texel. Row 2, column 1 is word 1 at shift 4; its index is in the last word at shift 8
      // * 2 + 2 * 1 = 18.
      const uint32_t alpha = s[sr / 2] >> (16 * (sr % 2) + 4 * sc) & 0xF;
      const uint32_t index = s[3] >> (8 * sr + 2 * sc) & 3;
      d[r / 2] |= alpha << (16 * (r % 2) + 4 * c);
      d[3] |= index << (8 * r + 2 * c);
    }
  }
  return d;
}

TEST(ImgAtexRead, MirroredBordersAreRebuiltFromTheInnerBlocks) {
  std::mt19937 rng(7);
  // Border blocks keep their zeros here and are left out of the payload, so any content they have
  // after decoding must come from an inner block.
  std::vector<uint32_t> blocks(4096 * 4);
  std::vector<uint32_t> firsts, ends, indices;
  for (uint32_t b = 0; b < 4096; ++b) {
    const uint32_t x = b % 64, y = b / 64;
    if (ImgAtexBorderLine(x) || ImgAtexBorderLine(y)) continue;
    for (uint32_t i = 0; i < 4; ++i) blocks[4 * b + i] = uint32_t(rng());
    firsts.push_back(blocks[4 * b]);
    firsts.push_back(blocks[4 * b + 1]);
    ends.push_back(blocks[4 * b + 2]);
    indices.push_back(blocks[4 * b + 3]);
  }
  // 56 * 56 inner blocks: each axis has 8 border lines among its 64.
  ASSERT_EQ(ends.size(), 3136u);
  auto d = Decode(FileBuilder()
                      .Header("ATTX", "DXT3", 256, 256)
                      .Chunk(AtexFlagMirrorBorders, Concat(Concat(firsts, ends), indices))
                      .bytes);
  ASSERT_TRUE(d);
  const std::vector<uint32_t> level = d->Level(0);
  for (uint32_t b = 0; b < 4096; ++b) {
    const uint32_t x = b % 64, y = b / 64;
    const bool bx = ImgAtexBorderLine(x), by = ImgAtexBorderLine(y);
    std::vector<uint32_t> expected(blocks.begin() + 4 * b, blocks.begin() + 4 * b + 4);
    // x ^ 3 reflects a column within its group of four, exchanging 0 with 3 and 1 with 2. A block
    // on a border row and a border column is reflected both ways, which is why bx and by are
    // passed separately.
    if (bx || by) expected = MirrorTexels(&blocks[4 * ((by ? y ^ 3 : y) * 64 + (bx ? x ^ 3 : x))], bx, by);
    ASSERT_EQ(std::vector<uint32_t>(level.begin() + 4 * b, level.begin() + 4 * b + 4), expected)
        << "block " << x << ", " << y;
  }

  // A 128 x 128 level ignores the flag: every block is raw.
  std::vector<uint32_t> words(1024 * 4);
  for (uint32_t& w : words) w = uint32_t(rng());
  std::vector<uint32_t> payload;
  // Part 0 takes words 0 and 1 of each block together; parts 1 and 2 take words 2 and 3, which is
  // what 1 + part works out to.
  for (uint32_t part = 0; part < 3; ++part) {
    for (uint32_t b = 0; b < 1024; ++b) {
      if (part == 0) payload.insert(payload.end(), {words[4 * b], words[4 * b + 1]});
      else payload.push_back(words[4 * b + 1 + part]);
    }
  }
  auto small = Decode(FileBuilder().Header("ATTX", "DXT3", 128, 128).Chunk(AtexFlagMirrorBorders, payload).bytes);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->Level(0), words);
}

// ---------------------------------------------------------------------------
// Writer

// Image memory of a format and size whose levels are filled by `fill`.
struct Image {
  PixelFormat format;
  ImgSize size;
  uint32_t levels;
  ImgLevelTable mem;
  // Makes room for the whole chain down to the smallest level, whether or not a test fills and
  // encodes it all.
  Image(PixelFormat f, ImgSize s) : format(f), size(s), levels(ImgCalcLevelCount(s)) {
    mem = ImgMemAlloc(f, s, 0, nullptr);
  }
  ~Image() { MemFree(mem); }
  // The destructor frees mem, so a copy would free it a second time.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  uint32_t* Level(uint32_t k) { return static_cast<uint32_t*>(mem[k]); }
  uint32_t Blocks(uint32_t k) const {
    const ImgSize s = ImgAtexLevelSize(size, k);
    return ((s.width + 3) / 4) * ((s.height + 3) / 4);
  }
};

TEST(ImgAtexWrite, AllTransparentDxt1LevelIsFourRuns) {
  Image image(PIXEL_DXT1, {32, 32});
  for (uint32_t b = 0; b < 64; ++b) {
    image.Level(0)[2 * b] = 0x00050003;  // end point 1 (5) at least end point 0 (3)
    image.Level(0)[2 * b + 1] = 0xFFFFFFFF;
  }
  const std::vector<uint8_t> file = Encode(image.mem, PIXEL_DXT1, image.size, 1);
  // Runs 18, 18, 18, 10: 01 1 01 1 01 1 00 0111 1, then zeros.
  const std::vector<uint8_t> expected =
      FileBuilder().Header("ATEX", "DXT1", 32, 32).Chunk(AtexFlagClearBlocks, {0x6D8F0000}).bytes;
  // The bits 01 1 three times and 00 0111 1 make 0110 1101 1000 1111, or 0x6D8F. Every block is
  // described by the runs, so no raw word follows and the chunk is 12 bytes long.
  EXPECT_EQ(file, expected);
}

TEST(ImgAtexWrite, OneSolidCandidateOnlyBelowSixtyFourBits) {
  // DXTN takes only the solid section: 24 header bits, 2 for the candidate's
  // run, 3 for each full run of others: 216 others cost 62 bits, 217 cost 64.
  const std::vector<uint32_t> solid = SolidBlock(kSolidRgb, false);
  uint32_t made;
  ASSERT_EQ(ImgAtexStableColor(0xFF000000u | kSolidRgb, false, &made), 0xFF000000u | kSolidRgb)
      << "the fixture's colour must be stable";
  struct Case {
    ImgSize size;
    bool written;
  };
  // 28 x 124 has 7 * 31 = 217 blocks, one solid and 216 others: 24 + 2 + 12 * 3 = 62 bits. 8 x 436
  // has 218, and the extra block costs a 2-bit run. At 64 bits the section takes the two words
  // that it would save, so it is not written.
  for (const Case& c : {Case{{28, 124}, true}, Case{{8, 436}, false}}) {
    SCOPED_TRACE(c.size.height);
    Image image(PIXEL_DXTN, c.size);
    for (uint32_t b = 0; b < image.Blocks(0); ++b) {
      uint32_t* w = image.Level(0) + 4 * b;
      w[0] = 0x12345678 + b;
      w[1] = 0x9ABCDEF0;
      // The other blocks have differing end points and use all four indices, so block 0 is the
      // sole candidate.
      w[2] = b ? 0x80001000 + b : solid[0];
      w[3] = b ? 0x1B1B1B1B : solid[1];
    }
    const std::vector<uint8_t> file = Encode(image.mem, PIXEL_DXTN, c.size, 1);
    EXPECT_EQ(Chunks(file)[0].second, c.written ? AtexFlagSolidColor : 0u);
  }
}

// The file of one level whose blocks are `words` (a row of blocks 4 pixels high).
std::vector<uint8_t> EncodeBlocks(PixelFormat format, const std::vector<uint32_t>& words) {
  const uint32_t blocks = uint32_t(words.size() / ImgAtexFormatLayout(format).words);
  // A single row of blocks, so the order of `words` is also the order in which the writer meets
  // the blocks.
  const ImgSize size = {4 * blocks, 4};
  ImgLevelTable mem = ImgMemAlloc(format, size, 1, nullptr);
  std::memcpy(mem[0], words.data(), words.size() * 4);
  std::vector<uint8_t> file = Encode(mem, format, size, 1);
  MemFree(mem);
  return file;
}

// The first payload word, most significant bit first.
uint32_t StreamStart(const std::vector<uint8_t>& file) {
  uint32_t w;
  // Offset 20 is past the 12-byte file header and the 8-byte chunk header.
  std::memcpy(&w, &file[20], 4);
  return w;
}

TEST(ImgAtexWrite, AlphaHeaderIsTheMostCommonConstantFirstToItsCount) {
  struct Case {
    PixelFormat format;
    std::vector<uint32_t> alphas;  // of constant blocks, in block order
    uint32_t header;
  };
  // Ties go to the value that first reached the winning count. In 5, 9, 9, 5 both occur twice, but
  // 9 has its second at the third block, so 9 wins although 5 came first. The DXT5 row shows the
  // same with 17 against 200.
  const Case cases[] = {
      {PIXEL_DXT3, {5, 9, 9, 5}, 9},      {PIXEL_DXT3, {9, 5, 5, 9}, 5},
      {PIXEL_DXT3, {0, 3, 3, 7, 7, 7}, 7}, {PIXEL_DXT3, {0, 0, 0}, 0},
      {PIXEL_DXT5, {200, 17, 17, 200}, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << testing::PrintToString(c.alphas));
    std::vector<uint32_t> words;
    for (uint32_t a : c.alphas) {
      if (c.format == PIXEL_DXT3) words.insert(words.end(), {a * 0x11111111u, a * 0x11111111u});
      else words.insert(words.end(), {a * 0x101u, 0});
      // A colour part that is not one colour, so the blocks differ in nothing but their alpha.
      words.insert(words.end(), {0x80001000, 0x1B1B1B1B});
    }
    const std::vector<uint8_t> file = EncodeBlocks(c.format, words);
    ASSERT_NE(Chunks(file)[0].second & (AtexFlagAlpha4 | AtexFlagAlpha8), 0u);
    // The alpha constant opens the stream: the top 4 bits for DXT3, the top 8 for DXT5.
    EXPECT_EQ(StreamStart(file) >> (c.format == PIXEL_DXT3 ? 28 : 24), c.header);
  }
}

TEST(ImgAtexWrite, SolidTargetIsTheMostFrequentColorThenTheSmallest) {
  // Colours exact in RGB 565, so each is its own settled colour.
  const uint32_t low = 0x397DC6, high = 0xC6F339;
  struct Case {
    std::vector<uint32_t> colors;
    uint32_t header;
  };
  // In the first row both colours occur twice and the smaller number wins, though `high` comes
  // first. In the second `high` has three against two, so frequency goes before size.
  const Case cases[] = {
      {{high, low, high, low}, low},
      {{low, high, high, low, high}, high},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.colors));
    std::vector<uint32_t> words;
    for (uint32_t rgb : c.colors) {
      const std::vector<uint32_t> solid = SolidBlock(rgb, false);
      words.insert(words.end(), {0x12345678, 0x9ABCDEF0, solid[0], solid[1]});
    }
    const std::vector<uint8_t> file = EncodeBlocks(PIXEL_DXTN, words);
    ASSERT_EQ(Chunks(file)[0].second, AtexFlagSolidColor);
    // The colour takes the first 24 bits of the stream; the 8 below them already belong to the
    // runs.
    EXPECT_EQ(StreamStart(file) >> 8, c.header);
  }
}

TEST(ImgAtexWrite, ClearBlocksNeedEveryIndex3AndTheThreeColorMode) {
  struct Case {
    uint32_t endPoints, indices;
    bool clear;
  };
  // End point 0 is the low half of the word, so 0x00050003 holds 3 and then 5. In the last row the
  // byte 0xBF is 10 11 11 11 in binary, one texel with index 2 among sixteen.
  const Case cases[] = {
      {0x00050003, 0xFFFFFFFF, true},   // end point 1 above end point 0
      {0x00070007, 0xFFFFFFFF, true},   // equal end points
      {0x00030005, 0xFFFFFFFF, false},  // the four-colour mode
      {0x00050003, 0xFFFFFFBF, false},  // one index 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.endPoints << " " << c.indices);
    std::vector<uint32_t> words;
    // Four equal blocks, so that the section is worth its bits: one run describes them all,
    // against eight raw words.
    for (uint32_t b = 0; b < 4; ++b) words.insert(words.end(), {c.endPoints, c.indices});
    const std::vector<uint8_t> file = EncodeBlocks(PIXEL_DXT1, words);
    EXPECT_EQ((Chunks(file)[0].second & AtexFlagClearBlocks) != 0, c.clear);
  }
}

TEST(ImgAtexWrite, OnlyTheTerrainWriterMirrorsA256Dxt2OrDxt3Level0) {
  struct Case {
    uint32_t magic;
    PixelFormat format;
    ImgSize size;
    bool mirrored;  // level 0; no other level ever is
  };
  const Case cases[] = {
      {IMG_ATTX_MAGIC, PIXEL_DXT3, {256, 256}, true},  {IMG_ATTX_MAGIC, PIXEL_DXT2, {256, 256}, true},
      {IMG_ATEX_MAGIC, PIXEL_DXT3, {256, 256}, false}, {IMG_ATTX_MAGIC, PIXEL_DXT3, {512, 512}, false},
      {IMG_ATTX_MAGIC, PIXEL_DXT5, {256, 256}, false}, {IMG_ATTX_MAGIC, PIXEL_DXT3, {256, 128}, false},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.size.width << "x" << c.size.height);
    Image image(c.format, c.size);
    for (uint32_t k = 0; k < image.levels; ++k) {
      // Random words leave the writer next to nothing for its run sections, so the mirror flag is
      // what shapes the chunk size checked below.
      for (uint32_t i = 0; i < image.Blocks(k) * 4; ++i) image.Level(k)[i] = uint32_t(rng());
    }
    const std::vector<uint8_t> file = Encode(image.mem, c.format, c.size, image.levels, c.magic);
    const auto chunks = Chunks(file);
    ASSERT_EQ(chunks.size(), image.levels);
    for (uint32_t k = 0; k < chunks.size(); ++k) {
      EXPECT_EQ((chunks[k].second & AtexFlagMirrorBorders) != 0, c.mirrored && k == 0) << "level " << k;
    }
    // Just the 3136 inner blocks are stored, at 16 bytes each; the other 960 of the 4096 are left
    // for the reader to rebuild.
    if (c.mirrored) EXPECT_EQ(chunks[0].first, 8 + 3136 * 16u);
  }
}

TEST(ImgAtexWrite, RefusalsLeaveTheArrayUntouched) {
  uint32_t pixels[64] = {};
  void* table[2] = {pixels, nullptr};
  struct Case {
    const char* name;
    PixelFormat format;
    ImgSize size;
    uint32_t levels;
  };
  // The file header keeps each side in 16 bits, so 65536 is the first side it cannot hold.
  const Case cases[] = {
      {"NotABlockFormat", PIXEL_ARGB8888, {4, 4}, 1},
      {"Width65536", PIXEL_DXT1, {65536, 4}, 1},
      {"Height65536", PIXEL_DXT5, {4, 65536}, 1},
      {"NoLevel", PIXEL_DXT1, {4, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array<uint8_t> out;
    // Contents put in beforehand show that a refusal neither clears the array nor appends to it.
    out.Append(reinterpret_cast<const uint8_t*>("kept"), 4);
    EXPECT_EQ(ImgAtexEncode(table, c.format, c.size, c.levels, IMG_ATEX_MAGIC, &out), 0u);
    ASSERT_EQ(out.Count(), 4u);
    EXPECT_EQ(std::memcmp(out.Data(), "kept", 4), 0);
  }
}

TEST(ImgAtexWrite, OutputDoesNotDependOnWhatTheArrayHeld) {
  Image image(PIXEL_DXT1, {20, 12});
  std::mt19937 rng(11);
  for (uint32_t k = 0; k < image.levels; ++k) {
    // Two words in three are all ones. A block with both words so has equal end points and every
    // index 3, which makes it clear, so sections and raw words both occur.
    for (uint32_t i = 0; i < image.Blocks(k) * 2; ++i) image.Level(k)[i] = rng() % 3 ? 0xFFFFFFFF : uint32_t(rng());
  }
  std::vector<std::vector<uint8_t>> files;
  for (uint8_t fill : {0x00, 0xFF, 0x5A}) {
    Array<uint8_t> out;
    // Longer than the file and filled with a different byte each time, so a byte the encoder
    // forgot to write would differ between the runs.
    for (uint32_t i = 0; i < 5000 + fill; ++i) out.Add(fill);
    ASSERT_EQ(ImgAtexEncode(image.mem, PIXEL_DXT1, image.size, image.levels, IMG_ATEX_MAGIC, &out), 1u);
    files.emplace_back(out.begin(), out.end());
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0], files[2]);
}

TEST(ImgAtexWrite, TheSolidColorHeaderSettlesForEveryColor) {
  uint32_t worst[2] = {0, 0};
  for (uint32_t dxt1 = 0; dxt1 < 2; ++dxt1) {
    // Every third colour: a step prime to 256 reaches every value of each channel.
    for (uint32_t rgb = 0; rgb < 0x1000000; rgb += 3) {
      uint32_t made;
      // Tried for both kinds of block, since the flag changes how a solid colour is encoded and so
      // where it settles. The `made` counts are bounded separately below: 2 for other formats, 3
      // for DXT1.
      const uint32_t stable = ImgAtexStableColor(0xFF000000u | rgb, dxt1, &made);
      if (made > worst[dxt1]) worst[dxt1] = made;
      // A colour given as opaque has to stay opaque while it settles.
      ASSERT_EQ(stable >> 24, 0xFFu) << std::hex << rgb;
    }
  }
  EXPECT_LE(worst[0], 2u);
  EXPECT_LE(worst[1], 3u);
}

// ---------------------------------------------------------------------------
// Round trips

// Block words of random kinds: random words, and the blocks each run section
// describes, in the form the reader gives them back.
void FillLevel(uint32_t* w, uint32_t blocks, PixelFormat format, std::mt19937& rng) {
  const ImgAtexLayout layout = ImgAtexFormatLayout(format);
  const bool dxt1 = format == PIXEL_DXT1;
  uint32_t made;
  // Settled colours are needed for an exact round trip: a solid block of a colour that still moves
  // when encoded and decoded would come back with other words.
  const uint32_t colors[2] = {ImgAtexStableColor(0xFF000000u | (rng() & 0xFFFFFF), dxt1, &made),
                              ImgAtexStableColor(0xFF000000u | (rng() & 0xFFFFFF), dxt1, &made)};
  // DXT2 and DXT3 hold 4-bit alpha, so their constants must stay below 16. The other formats get
  // 8-bit values.
  const bool four = format == PIXEL_DXT2 || format == PIXEL_DXT3;
  const uint32_t constants[2] = {four ? 5u : 77u, four ? 12u : 200u};
  for (uint32_t b = 0; b < blocks; ++b, w += layout.words) {
    if (layout.first) {
      // A quarter of the blocks get a zero first part, a quarter one of the two constants and half
      // random words, so runs of each kind mix with raw blocks.
      const uint32_t kind = rng() % 4, v = constants[rng() % 2];
      w[0] = kind == 0 ? 0 : kind == 1 ? (four ? v * 0x11111111u : v * 0x101u) : uint32_t(rng());
      w[1] = kind == 0 ? 0 : kind == 1 ? (four ? v * 0x11111111u : 0) : uint32_t(rng());
    }
    if (layout.color) {
      uint32_t* c = w + layout.colorOffset;
      const uint32_t kind = rng() % 4;
      // Clear blocks are made for DXT1 only. The branch after it takes kind 1 there and kinds 0
      // and 1 elsewhere, so a quarter of DXT1 blocks and half of the others are solid.
      if (kind == 0 && dxt1) {
        c[0] = 0xFFFFFFFE;
        c[1] = 0xFFFFFFFF;
      } else if (kind <= 1) {
        const std::vector<uint32_t> s = SolidBlock(colors[rng() % 2] & 0xFFFFFF, dxt1);
        c[0] = s[0];
        c[1] = s[1];
      } else {
        c[0] = uint32_t(rng());
        c[1] = uint32_t(rng());
      }
    }
  }
}

TEST(ImgAtexRoundTrip, DecodeOfEncodeGivesTheBlocksBack) {
  const PixelFormat formats[] = {PIXEL_DXT1, PIXEL_DXT2, PIXEL_DXT3, PIXEL_DXT4,
                                 PIXEL_DXT5, PIXEL_DXTA, PIXEL_DXTL, PIXEL_DXTN};
  // 1 x 1 is a single block, 13 x 7 has partial blocks, 256 x 256 can be mirrored when written
  // with the terrain magic, and 36 x 300 is far from square.
  const ImgSize sizes[] = {{1, 1}, {13, 7}, {64, 64}, {256, 256}, {36, 300}};
  std::mt19937 rng(2024);
  for (PixelFormat format : formats) {
    for (ImgSize size : sizes) {
      for (uint32_t magic : {IMG_ATEX_MAGIC, IMG_ATTX_MAGIC}) {
        SCOPED_TRACE(testing::Message() << "format " << format << " size " << size.width << "x" << size.height
                                        << (magic == IMG_ATTX_MAGIC ? " attx" : " atex"));
        Image image(format, size);
        for (uint32_t k = 0; k < image.levels; ++k) FillLevel(image.Level(k), image.Blocks(k), format, rng);
        const std::vector<uint8_t> file = Encode(image.mem, format, size, image.levels, magic);
        const auto chunks = Chunks(file);
        ASSERT_EQ(chunks.size(), image.levels);
        auto d = Decode(file);
        ASSERT_TRUE(d);
        // The reader counts levels while a side is not yet shifted to 0:
        // a 13 x 7 chain of five levels reads as four (the fifth is zeroed).
        uint32_t counted = 0;
        while ((size.width | size.height) >> counted) ++counted;
        // 13 | 7 = 15 gives four, one fewer than the writer's chain. The smaller of the two counts
        // is therefore the one the reader must report.
        ASSERT_EQ(d->levels, counted < image.levels ? counted : image.levels);
        const uint32_t words = ImgAtexFormatLayout(format).words;
        for (uint32_t k = 0; k < d->levels; ++k) {
          // Sections are used where they save words, so no chunk may be larger than its raw blocks
          // and the 8-byte header.
          EXPECT_LE(chunks[k].first, image.Blocks(k) * words * 4 + 8);
          const bool mirrored = chunks[k].second & AtexFlagMirrorBorders;
          const std::vector<uint32_t> level = d->Level(k);
          for (uint32_t b = 0; b < image.Blocks(k); ++b) {
            // Border blocks of a mirrored level are not stored. The reader rebuilds them from
            // inner blocks, so they cannot match the random words the fixture put there.
            if (mirrored && (ImgAtexBorderLine(b % 64) || ImgAtexBorderLine(b / 64))) continue;
            for (uint32_t i = 0; i < words; ++i) {
              ASSERT_EQ(level[b * words + i], image.Level(k)[b * words + i]) << "level " << k << " block " << b;
            }
          }
        }
        // The sections were used where the fixture offers them.
        if (image.Blocks(0) >= 64) EXPECT_NE(chunks[0].second & ~AtexFlagMirrorBorders, 0u);
      }
    }
  }
}

TEST(ImgAtexRoundTrip, EncodeOfDecodeGivesTheFileBack) {
  // The most frequent one-colour blocks decode to an unstable colour (an
  // interpolated entry): the file written from them holds the settled colour,
  // and writing what it decodes to gives the same file.
  Image image(PIXEL_DXT5, {64, 32});
  std::mt19937 rng(5);
  for (uint32_t k = 0; k < image.levels; ++k) FillLevel(image.Level(k), image.Blocks(k), PIXEL_DXT5, rng);
  // End points c0 > c1 and every index 2, whose colour is not stable.
  uint32_t endPoints = 0, entry = 0, made = 0;
  // 0xF81F is above every c1 tried, so the block stays in four-colour order with index 2 an
  // interpolated entry. The search ends at the first c1 whose entry changes when settled; 0 can
  // stand for "not found" because the stored value includes 0xF81F.
  for (uint32_t c1 = 0x0841; c1 < 0x1000 && !endPoints; ++c1) {
    ASSERT_TRUE(ImgAtexBlockColor(0xF81F | c1 << 16, 0xAAAAAAAA, &entry));
    if (ImgAtexStableColor(entry, false, &made) != entry) endPoints = 0xF81F | c1 << 16;
  }
  ASSERT_NE(endPoints, 0u);
  // Overwrites every second one of the 128 blocks, enough to make this colour the likely target of
  // the solid section.
  for (uint32_t b = 0; b < image.Blocks(0); b += 2) {
    image.Level(0)[4 * b + 2] = endPoints;
    image.Level(0)[4 * b + 3] = 0xAAAAAAAA;
  }
  const std::vector<uint8_t> file = Encode(image.mem, PIXEL_DXT5, image.size, image.levels);
  ASSERT_TRUE(Chunks(file)[0].second & AtexFlagSolidColor);
  auto d = Decode(file);
  ASSERT_TRUE(d);
  // Compares files, not blocks: the first encode changes the unstable colour, and the second must
  // find nothing left to change.
  EXPECT_EQ(Encode(d->mem, PIXEL_DXT5, d->size, d->levels), file);
}

// ---------------------------------------------------------------------------
// Bloat

// A file of the first `levels` levels of a smooth picture in `format`.
std::vector<uint8_t> OneLevelFile(PixelFormat format, ImgSize size, uint32_t levels = 1) {
  Image argb(PIXEL_ARGB8888, size);
  for (uint32_t k = 0; k < levels; ++k) {
    const ImgSize s = ImgAtexLevelSize(size, k);
    for (uint32_t y = 0; y < s.height; ++y) {
      for (uint32_t x = 0; x < s.width; ++x) {
        // Alpha rises with x, red with y, green along the diagonal, and blue is constant. x * 255
        // / width stays below 255, so no channel spills into its neighbour.
        argb.Level(k)[y * s.width + x] =
            (x * 255 / s.width) << 24 | (y * 255 / s.height) << 16 | ((x + y) * 127 / (s.width + s.height)) << 8 | 0x40;
      }
    }
  }
  Image image(format, size);
  // Converts just the levels that were filled above; Encode below writes the same number, so the
  // later levels of both images are not used.
  ImgBlt(image.mem, nullptr, format, nullptr, argb.mem, nullptr, PIXEL_ARGB8888, nullptr, size, levels, 0, nullptr);
  return Encode(image.mem, format, size, levels);
}

// The mean of each channel of level k of a file, decoded to ARGB 8888.
std::array<double, 4> LevelMean(const Decoded& d, uint32_t k) {
  const ImgSize s = ImgAtexLevelSize(d.size, k);
  std::vector<uint32_t> argb(size_t(s.width) * s.height);
  // One-entry tables present level k as the only level of an image of its own size, so the blit
  // needs no knowledge of the rest of the chain.
  void* dest[1] = {argb.data()};
  const void* source[1] = {d.mem[k]};
  ImgBlt(dest, nullptr, PIXEL_ARGB8888, nullptr, source, nullptr, d.format, nullptr, s, 1, 0, nullptr);
  std::array<double, 4> mean = {};
  for (uint32_t p : argb) {
    // Channels are in bit order, so mean[0] is blue and mean[3] is alpha.
    for (int c = 0; c < 4; ++c) mean[c] += p >> (8 * c) & 0xFF;
  }
  for (double& m : mean) m /= double(argb.size());
  return mean;
}

TEST(ImgAtexBloat, OneLevelBecomesTheWholeChainAfterTheInput) {
  const std::vector<uint8_t> input = OneLevelFile(PIXEL_DXT5, {256, 256});
  Array<uint8_t> out;
  ASSERT_EQ(ImgAtexBloat(uint32_t(input.size()), input.data(), &out, nullptr), 1u);
  const std::vector<uint8_t> file(out.begin(), out.end());
  ASSERT_GT(file.size(), input.size());
  // The input is kept byte for byte at the front, so the given level is not encoded anew and the
  // added levels follow it as further chunks.
  EXPECT_TRUE(std::equal(input.begin(), input.end(), file.begin())) << "header and level 0 chunk";
  auto d = Decode(file);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->levels, 9u);
  // Every level down to 4 x 4 shows the same picture, smaller (below that
  // the wrapping edges of the scaler's kernel dominate).
  const std::array<double, 4> top = LevelMean(*d, 0);
  // 256 >> 6 = 4, so the loop ends with the 4 x 4 level.
  for (uint32_t k = 1; k <= 6; ++k) {
    const std::array<double, 4> mean = LevelMean(*d, k);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(mean[c], top[c], 12.0) << "level " << k << " channel " << c;
  }
}

TEST(ImgAtexBloat, StepsOneCallAtATime) {
  const std::vector<uint8_t> input = OneLevelFile(PIXEL_DXT5, {256, 256});
  Array<uint8_t> whole;
  ASSERT_EQ(ImgAtexBloat(uint32_t(input.size()), input.data(), &whole, nullptr), 1u);

  Array<uint8_t> out;
  // A null state starts the work. It is non-null while steps remain and null again after the last,
  // which is what ends the loop.
  void* state = nullptr;
  uint32_t calls = 0, result;
  do {
    result = ImgAtexDecode(uint32_t(input.size()), input.data(), &out, &state);
    ++calls;
    if (state) EXPECT_EQ(result, 1u) << "call " << calls;
  } while (state && calls < 100);
  // The load, the conversion, eight levels built, eight converted back, the write.
  EXPECT_EQ(calls, 1u + 1 + 8 + 8 + 1);
  EXPECT_EQ(result, 1u);
  ASSERT_EQ(out.Count(), whole.Count());
  // Stepping has to give the same bytes as the single call, so how the work is divided must not
  // affect the output.
  EXPECT_EQ(std::memcmp(out.Data(), whole.Data(), out.Count()), 0);
}

TEST(ImgAtexBloat, RefusedDataFailsAndLeavesNothing) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> terrain = OneLevelFile(PIXEL_DXT3, {16, 16});
  // Changes nothing but the magic, so the file is still well formed and is refused for being
  // terrain.
  std::memcpy(terrain.data(), "ATTX", 4);
  std::vector<uint8_t> bad = OneLevelFile(PIXEL_DXT1, {8, 8});
  // Byte 12 is the low byte of the first chunk's size. An 8 x 8 DXT1 chunk is at most 40 bytes, so
  // the upper bytes are 0 and the size becomes exactly 3.
  bad[12] = 3;  // a chunk below 9 bytes
  const Case cases[] = {
      {"TwoLevelsOfDxt5", OneLevelFile(PIXEL_DXT5, {16, 16}, 2)},
      {"Terrain", terrain},
      {"NotAContainer", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"ThreeBytes", {'A', 'T', 'E'}},
      {"BrokenChunk", bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool stepped : {false, true}) {
      Array<uint8_t> out;
      void* state = nullptr;
      // Starts after the array exists and stops right after the call, so it counts what the
      // refused call itself allocated and freed, in one go and with a state pointer.
      AllocCounter counter;
      EXPECT_EQ(ImgAtexBloat(uint32_t(c.data.size()), c.data.data(), &out, stepped ? &state : nullptr), 0u);
      const MemTestCounts counts = counter.Stop();
      EXPECT_EQ(state, nullptr);
      EXPECT_EQ(counts.allocs, counts.frees);
      EXPECT_EQ(out.Count(), 0u);
    }
  }
}

TEST(ImgAtexBloat, FormatsAndSizesBuildTheirChains) {
  struct Case {
    PixelFormat format;
    ImgSize size;
    uint32_t levelsIn;
  };
  // DXTN is accepted with more than one level, unlike the two-level DXT5 refused above. The last
  // row already has all four levels of 8 x 8, so nothing is left to add.
  const Case cases[] = {
      {PIXEL_DXT1, {1, 1}, 1},   {PIXEL_DXT3, {40, 6}, 1}, {PIXEL_DXTA, {5, 17}, 1},
      {PIXEL_DXTL, {32, 32}, 1}, {PIXEL_DXTN, {16, 16}, 2}, {PIXEL_DXTN, {8, 8}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.size.width << "x" << c.size.height);
    const std::vector<uint8_t> input = OneLevelFile(c.format, c.size, c.levelsIn);
    Array<uint8_t> out;
    ASSERT_EQ(ImgAtexBloat(uint32_t(input.size()), input.data(), &out, nullptr), 1u);
    const std::vector<uint8_t> file(out.begin(), out.end());
    EXPECT_TRUE(std::equal(input.begin(), input.end(), file.begin()));
    const auto chunks = Chunks(file);
    // Counts chunks and not the levels the reader reports, because for sides such as 5 x 17 the
    // reader may count fewer levels than the writer's chain has.
    EXPECT_EQ(chunks.size(), ImgCalcLevelCount(c.size));
  }
}

TEST(ImgAtexBloat, TruncatedChunkDecodesInsideIt) {
  // A 64 x 64 DXT5 level in a 12-byte chunk: the rest of its words read as 0.
  const std::vector<uint8_t> input = FileBuilder().Header("ATEX", "DXT5", 64, 64).Chunk(AtexFlagAlpha8, {0xFFFFFFFF}).bytes;
  // A buffer of exactly the input's size, so reading on past the short chunk is caught by
  // AddressSanitizer.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size()]);
  std::memcpy(exact.get(), input.data(), input.size());
  Array<uint8_t> out;
  ASSERT_EQ(ImgAtexBloat(uint32_t(input.size()), exact.get(), &out, nullptr), 1u);
  auto d = Decode(std::vector<uint8_t>(out.begin(), out.end()));
  ASSERT_TRUE(d);
  // The chain is still complete, 64 down to 1, although the first level had a single payload word:
  // eight bits of alpha and eight runs of one block, with zeros after that.
  EXPECT_EQ(d->levels, 7u);
}

}  // namespace
