// The texture container: the header check and the reader that fills image
// memory from the level chunks.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgAtexInternal.h"

#include <array>

// Unpacks a texture container into block-compressed image memory in two stages. The header check
// walks the chunk headers and yields format, size and level count; the decoder relies on that and
// asserts instead of returning errors. Each chunk opens with a bit stream of optional run
// sections, followed by raw words for whatever the runs did not supply. Two mark arrays link the
// stages: a set bit means that part of a block is already settled, so later runs and raw words
// skip it. The order of sections and raw words is fixed by the format and must match the writer's.
ImgAtexLayout ImgAtexFormatLayout(PixelFormat format) {
  switch (format) {
    case PIXEL_DXT1:
      return {2, 0, false, true, AtexFlagClearBlocks | AtexFlagSolidColor};
    case PIXEL_DXT2:
    case PIXEL_DXT3:
      return {4, 2, true, true, AtexFlagAlpha4 | AtexFlagSolidColor | AtexFlagMirrorBorders};
    case PIXEL_DXT4:
    case PIXEL_DXT5:
    case PIXEL_DXTL:
      return {4, 2, true, true, AtexFlagAlpha8 | AtexFlagSolidColor};
    case PIXEL_DXTA:
      // Alpha only: with no colour part and no colour sections listed, the decoder never uses the
      // colour offset 2.
      return {2, 2, true, false, AtexFlagAlpha8};
    case PIXEL_DXTN:
      return {4, 2, true, true, AtexFlagSolidColor};
    default:
      EDASSERTMSG(false, "ImgAtex: not a container format");
      return {};
  }
}

bool ImgAtexBlockColor(uint32_t endPoints, uint32_t indices, uint32_t* color) {
  uint32_t index;
  // Sixteen equal 2-bit indices leave just four possible words; index 1, for instance, is 01
  // repeated, 0x55555555. On false `color` stays unwritten.
  switch (indices) {
    case 0x00000000u: index = 0; break;
    case 0x55555555u: index = 1; break;
    case 0xAAAAAAAAu: index = 2; break;
    case 0xFFFFFFFFu: index = 3; break;
    default: return false;
  }
  uint32_t table[4];
  ImgDxtColorTable(endPoints & 0xFFFF, endPoints >> 16, true, table);
  *color = table[index];
  return true;
}

uint32_t ImgAtexStableColor(uint32_t color, bool dxt1, uint32_t* blocksMade) {
  *blocksMade = 0;
  // Settles within three blocks for every colour; the bound only guards the loop.
  for (uint32_t round = 0; round < 8; ++round) {
    uint32_t block[2], decoded = 0;
    ImgDxtSolidBlock(block, color & 0xFFFFFF, dxt1);
    ++*blocksMade;
    ImgAtexBlockColor(block[0], block[1], &decoded);
    // All 32 bits are compared although the block is built from the low 24, so an input whose top
    // byte differs from the decoded one needs at least one more round.
    if (decoded == color) return color;
    color = decoded;
  }
  EDASSERTMSG(false, "ImgAtex: the one-colour block does not settle");
  return color;
}

void ImgAtexMarkBorders(uint64_t* firstMarks, uint64_t* colorMarks) {
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      if (ImgAtexBorderLine(x) || ImgAtexBorderLine(y)) {
        ImgAtexMark(firstMarks, y * 64 + x);
        ImgAtexMark(colorMarks, y * 64 + x);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Header check

static PixelFormat FormatOfCode(uint32_t code) {
  // "DXT" and one of 1 to 5, A, L, N.
  if ((code & 0xFFFFFF) != 0x545844) return PIXEL_NONE;
  // The constant above is D, X, T from the low byte up, so the fourth character sits in the top
  // byte: 0x31545844 is DXT1.
  switch (code >> 24) {
    case '1': return PIXEL_DXT1;
    case '2': return PIXEL_DXT2;
    case '3': return PIXEL_DXT3;
    case '4': return PIXEL_DXT4;
    case '5': return PIXEL_DXT5;
    case 'A': return PIXEL_DXTA;
    case 'L': return PIXEL_DXTL;
    case 'N': return PIXEL_DXTN;
    default: return PIXEL_NONE;
  }
}

bool ImgAtexReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels) {
  // 12 bytes of file header plus 8 of the first chunk header. The outputs are written only on
  // success.
  if (!data || bytes < 20) return false;
  ByteReader r(data, bytes);
  uint32_t magic, code, width, height;
  if (!r.U32(&magic) || !r.U32(&code) || !r.U16(&width) || !r.U16(&height)) return false;
  if (magic != IMG_ATEX_MAGIC && magic != IMG_ATTX_MAGIC) return false;
  const PixelFormat fmt = FormatOfCode(code);
  if (fmt == PIXEL_NONE) return false;
  // No image memory holds a zero side, and the loader allocates the full chain.
  if (!ImgReadCheckSize(fmt, {width, height}, false)) return false;
  uint32_t n = 0;
  // Stops when the data ends or both sides have shifted to 0: a 4 x 4 image takes at most three
  // chunks (4, 2, 1), and bytes after them are not looked at.
  while (!r.AtEnd() && (width >> n || height >> n)) {
    uint32_t chunkBytes, flags;
    if (!r.U32(&chunkBytes) || !r.U32(&flags)) return false;  // 1 to 7 bytes cannot hold a chunk header
    // The size counts its own 8 header bytes, so 9 means one byte of payload. Testing it first
    // also keeps the subtraction from wrapping.
    if (chunkBytes < 9 || flags >= 32 || !r.Take(chunkBytes - 8)) return false;
    ++n;
  }
  *format = fmt;
  *size = {width, height};
  *levels = n;
  return true;
}

// ---------------------------------------------------------------------------
// Decoder

namespace {

// A bit stream over the whole words of a payload, most significant bit of
// each word first; past the last whole word it reads zeros.
class BitReader {
 public:
  BitReader(const uint8_t* payload, uint32_t bytes) : data_(payload), words_(bytes / 4) {}

  // `n` must be 1 to 32: zero would shift by 64, and a refill guarantees no more than 33 bits.
  uint32_t Peek(uint32_t n) {
    if (have_ < n) Refill();
    return uint32_t(window_ >> (64 - n));
  }
  // Takes only bits already in the window, so a Peek of at least `n` has to come first.
  void Skip(uint32_t n) {
    window_ <<= n;
    have_ -= n;
    read_ += n;
  }
  uint32_t Read(uint32_t n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // Counts bits consumed, not words loaded. The window reads ahead, so only this count tells where
  // the raw words begin.
  uint64_t BitsRead() const { return read_; }

 private:
  void Refill() {
    while (have_ <= 32) {
      const uint64_t word = next_ < words_ ? ByteGetU32(data_ + 4 * size_t(next_++)) : 0;
      // Places the word right under the unread bits: with 5 left in bits 63 to 59, it lands in
      // bits 58 to 27.
      window_ |= word << (32 - have_);
      have_ += 32;
    }
  }

  const uint8_t* data_;
  uint32_t words_;
  uint32_t next_ = 0;
  uint64_t window_ = 0;  // unread bits from bit 63 down
  uint32_t have_ = 0;
  uint64_t read_ = 0;
};

// Run-length codes by the top 6 bits: 1 gives d = 0, 01 gives 17, 00 bbbb gives 16 - b.
struct RunCode {
  // Length of the code itself; `d` is the number of blocks in the run minus one.
  uint8_t bits;
  uint8_t d;
};
constexpr std::array<RunCode, 64> MakeRunCodes() {
  std::array<RunCode, 64> t{};
  // Every 6-bit look-ahead that starts with a short code maps to that code, so one lookup decodes
  // any length: 32 to 63 all give the 1-bit code, 16 to 31 the 2-bit one.
  for (uint32_t v = 0; v < 64; ++v) {
    if (v & 0x20) t[v] = {1, 0};
    else if (v & 0x10) t[v] = {2, 17};
    else t[v] = {6, uint8_t(16 - (v & 0xF))};
  }
  return t;
}
constexpr std::array<RunCode, 64> kRunCodes = MakeRunCodes();

// Runs over the blocks whose colour mark is clear; `apply` gets each block
// of a run with a non-zero value. With alpha codes a value is 0, 10 or 11.
template <typename Apply>
void ReadRuns(BitReader* bits, const uint64_t* colorMarks, uint32_t n, bool alphaCodes, Apply apply) {
  // Run lengths count only blocks with a clear mark; marked blocks in between are stepped over and
  // use up no length.
  uint32_t i = ImgAtexNextClear(colorMarks, 0, n);
  while (i < n) {
    const RunCode code = kRunCodes[bits->Peek(6)];
    bits->Skip(code.bits);
    uint32_t value = bits->Read(1);
    // A 0 bit ends the value at once; 10 gives 1 + 0 = 1 and 11 gives 1 + 1 = 2.
    if (alphaCodes && value) value += bits->Read(1);
    // Covers d + 1 blocks; the test on `i` cuts off a run that is longer than the blocks left.
    for (uint32_t c = 0; c <= code.d && i < n; ++c) {
      if (value) apply(i, value);
      // Searching from i + 1 lets `apply` mark block i in the very array being walked.
      i = ImgAtexNextClear(colorMarks, i + 1, n);
    }
  }
}

// The raw block words of a chunk; a word past the area reads 0.
struct RawWords {
  const uint8_t* at;
  uint32_t count;
  uint32_t next = 0;
  uint32_t Take() { return next < count ? ByteGetU32(at + 4 * size_t(next++)) : 0; }
};

uint32_t MirrorNibbles(uint32_t w) {  // the four 4-bit values of each 16-bit row reversed
  // Nibbles swap within bytes, then bytes within rows: 0x4321 becomes 0x3412, then 0x1234.
  w = (w & 0x0F0F0F0Fu) << 4 | (w >> 4 & 0x0F0F0F0Fu);
  return (w & 0x00FF00FFu) << 8 | (w >> 8 & 0x00FF00FFu);
}
uint32_t MirrorIndices(uint32_t w) {  // the four 2-bit indices of each byte reversed
  // The same in two steps for one byte: 0xE4 (indices 3, 2, 1, 0 from the top) becomes 0xB1, then
  // 0x1B.
  w = (w & 0x33333333u) << 2 | (w >> 2 & 0x33333333u);
  return (w & 0x0F0F0F0Fu) << 4 | (w >> 4 & 0x0F0F0F0Fu);
}
uint32_t Rotate16(uint32_t w) { return w << 16 | w >> 16; }

// Rebuilds the border blocks of a 256 x 256 DXT2 or DXT3 level from the
// inner blocks beside them.
void RebuildBorders(uint32_t* blocks) {
  for (uint32_t y = 0; y < 64; ++y) {
    const bool rowBorder = ImgAtexBorderLine(y);
    for (uint32_t x = 0; x < 64; ++x) {
      const bool columnBorder = ImgAtexBorderLine(x);
      if (!rowBorder && !columnBorder) continue;
      // XOR 3 reflects a border line onto an inner one: 0 to 3, 1 to 2, 30 to 29, 31 to 28. A
      // source is therefore never a border block itself, and rebuilding in place works in any
      // order. A corner such as (0, 0) reads (3, 3).
      const uint32_t* s = blocks + 4 * ((rowBorder ? y ^ 3 : y) * 64 + (columnBorder ? x ^ 3 : x));
      uint32_t a0 = s[0], a1 = s[1], indices = s[3];
      const uint32_t endPoints = s[2];
      if (columnBorder) {
        a0 = MirrorNibbles(a0);
        a1 = MirrorNibbles(a1);
        indices = MirrorIndices(indices);
      }
      // Flips top to bottom. Each alpha word holds two 16-bit rows, so the words trade places and
      // their halves swap; the indices hold one row per byte, so a byte swap reverses them.
      if (rowBorder) {
        const uint32_t t = a0;
        a0 = Rotate16(a1);
        a1 = Rotate16(t);
        indices = __builtin_bswap32(indices);
      }
      uint32_t* d = blocks + 4 * (y * 64 + x);
      d[0] = a0;
      d[1] = a1;
      d[2] = endPoints;
      d[3] = indices;
    }
  }
}

// One level's chunk into its blocks.
void DecodeLevel(const uint8_t* payload, uint32_t payloadBytes, uint32_t flags, PixelFormat format,
                 const ImgAtexLayout& layout, ImgSize levelSize, uint32_t* blocks, uint64_t* firstMarks,
                 uint64_t* colorMarks) {
  // Partial blocks count as whole ones: 6 x 6 texels take 2 * 2 blocks, 1 x 1 takes one.
  const uint32_t n = ((levelSize.width + 3) / 4) * ((levelSize.height + 3) / 4);
  const uint32_t words = ImgAtexMarkWords(n);
  MemZero(firstMarks, words * sizeof(uint64_t));
  MemZero(colorMarks, words * sizeof(uint64_t));
  // A flag the format does not list is ignored and reads no bits from the stream.
  const uint32_t honoured = flags & layout.sections;
  const bool mirror = (honoured & AtexFlagMirrorBorders) && ImgAtexMirrors(format, levelSize);
  // Must precede the runs and raw words, since neither carries anything for border blocks.
  if (mirror) ImgAtexMarkBorders(firstMarks, colorMarks);

  const uint32_t W = layout.words, C = layout.colorOffset;
  BitReader bits(payload, payloadBytes);
  if (honoured & AtexFlagClearBlocks) {
    ReadRuns(&bits, colorMarks, n, false, [&](uint32_t b, uint32_t) {
      // End points 0xFFFE and 0xFFFF with every index 3: the first is not above the second, which
      // selects the three-colour mode where index 3 is transparent.
      blocks[b * W + C] = 0xFFFFFFFEu;
      blocks[b * W + C + 1] = 0xFFFFFFFFu;
      ImgAtexMark(firstMarks, b);
      ImgAtexMark(colorMarks, b);
    });
  }
  if (honoured & (AtexFlagAlpha4 | AtexFlagAlpha8)) {
    const bool four = honoured & AtexFlagAlpha4;
    const uint32_t v = bits.Read(four ? 4 : 8);
    // A 4-bit value fills all sixteen nibbles, so 0xA gives 0xAAAAAAAA twice. An 8-bit value fills
    // both end points and leaves the indices 0, so 0x80 gives 0x8080 and 0.
    const uint32_t constant0 = four ? v * 0x11111111u : v * 0x101u, constant1 = four ? constant0 : 0;
    // Walking the colour marks is enough here: up to this point both arrays have received the same
    // marks.
    ReadRuns(&bits, colorMarks, n, true, [&](uint32_t b, uint32_t value) {
      blocks[b * W] = value == 2 ? constant0 : 0;
      blocks[b * W + 1] = value == 2 ? constant1 : 0;
      ImgAtexMark(firstMarks, b);
    });
  }
  if (honoured & AtexFlagSolidColor) {
    uint32_t solid[2];
    ImgDxtSolidBlock(solid, bits.Read(24), format == PIXEL_DXT1);
    ReadRuns(&bits, colorMarks, n, false, [&](uint32_t b, uint32_t) {
      blocks[b * W + C] = solid[0];
      blocks[b * W + C + 1] = solid[1];
      // Only the colour part is settled; the block's alpha may still come from the raw words.
      ImgAtexMark(colorMarks, b);
    });
  }

  // The raw words start at the word after the last bit read.
  const uint64_t streamBytes = (bits.BitsRead() + 31) / 32 * 4;
  RawWords raw{payload, 0};
  if (streamBytes < payloadBytes) {
    raw.at = payload + streamBytes;
    raw.count = uint32_t((payloadBytes - streamBytes) / 4);
  }
  if (layout.first) {
    for (uint32_t b = ImgAtexNextClear(firstMarks, 0, n); b < n; b = ImgAtexNextClear(firstMarks, b + 1, n)) {
      blocks[b * W] = raw.Take();
      blocks[b * W + 1] = raw.Take();
    }
  }
  if (layout.color) {
    for (uint32_t b = ImgAtexNextClear(colorMarks, 0, n); b < n; b = ImgAtexNextClear(colorMarks, b + 1, n)) {
      blocks[b * W + C] = raw.Take();
    }
    // End points of all open blocks come first, then all their indices, hence two passes over the
    // same marks.
    for (uint32_t b = ImgAtexNextClear(colorMarks, 0, n); b < n; b = ImgAtexNextClear(colorMarks, b + 1, n)) {
      blocks[b * W + C + 1] = raw.Take();
    }
  }
  // Has to be last, because the inner blocks it copies from are complete only now.
  if (mirror) RebuildBorders(blocks);
}

}  // namespace

void ImgAtexDecodeStream(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                         ImgLevelTable mem, uint32_t* palette) {
  EDASSERTMSG(!palette, "ImgAtex: a palette for a block format");
  EDASSERTMSG(data && mem && bytes >= 12, "ImgAtex: no data or no image memory");
  EDASSERTMSG(levels <= ImgCalcLevelCount(size), "ImgAtex: more levels than the chain holds");
  const ImgAtexLayout layout = ImgAtexFormatLayout(format);
  uint64_t* marks = nullptr;
  if (levels) {
    const ImgSize top = ImgAtexLevelSize(size, 0);
    // Sized for level 0, the largest; each level clears and reuses the part it needs.
    const uint32_t words = ImgAtexMarkWords(uint64_t((top.width + 3) / 4) * ((top.height + 3) / 4));
    marks = static_cast<uint64_t*>(MEMALLOC(2 * size_t(words) * sizeof(uint64_t), 0));
    ByteReader r(static_cast<const uint8_t*>(data) + 12, bytes - 12);
    for (uint32_t k = 0; k < levels; ++k) {
      uint32_t chunkBytes = 0, flags = 0;
      const bool header = r.U32(&chunkBytes) && r.U32(&flags);
      EDASSERTMSG(header && chunkBytes >= 9 && flags < 32, "ImgAtex: a chunk the header check refuses");
      const uint8_t* payload = r.Take(chunkBytes - 8);
      EDASSERTMSG(payload, "ImgAtex: a chunk past the end of the data");
      DecodeLevel(payload, chunkBytes - 8, flags, format, layout, ImgAtexLevelSize(size, k),
                  static_cast<uint32_t*>(mem[k]), marks, marks + words);
    }
    MemFree(marks);
  }
  ImgReadZeroLevels(mem, format, size, levels);
}
