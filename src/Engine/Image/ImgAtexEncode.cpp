// The texture container's writer: per level, each run section is written
// only when it costs fewer bits than the raw words it spares.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgAtexInternal.h"
#include "Engine/Image/ImgFileInternal.h"

namespace {

// Appends bits most significant first into 32-bit little-endian words.
class BitWriter {
 public:
  // `at` must point into memory that stays put while bits are written; `limit` is the end of the
  // reserved bytes, shared with the raw words that follow.
  BitWriter(uint8_t* at, const uint8_t* limit) : at_(at), limit_(limit) {}

  void Put(uint32_t value, uint32_t n) {
    // Sends bit n - 1 first and ignores higher bits. With n = 0 nothing is written, which a
    // section without a header relies on.
    for (uint32_t k = n; k-- > 0;) {
      word_ = word_ << 1 | (value >> k & 1);
      if (++used_ == 32) Store();
    }
  }
  // Stores a partly filled word with its unused low bits zero.
  uint8_t* Flush() {
    // A full word has already been stored by Put, so `used_` is 1 to 31 here and the shift stays
    // in range. The padding matches the reader, which rounds its bit count up to whole words.
    if (used_) {
      word_ <<= 32 - used_;
      Store();
    }
    return at_;
  }

 private:
  void Store() {
    EDASSERTMSG(limit_ - at_ >= 4, "ImgAtex: bit stream past the reserved bytes");
    ImgPutU32(at_, word_);
    at_ += 4;
    word_ = 0;
    used_ = 0;
  }

  uint8_t* at_;
  const uint8_t* limit_;
  uint32_t word_ = 0;
  uint32_t used_ = 0;
};

// Must agree with the codes PutRun emits, or the choice to write a section rests on a wrong cost.
uint32_t RunCodeBits(uint32_t length) { return length == 1 ? 1 : length == IMG_ATEX_MAX_RUN ? 2 : 6; }

void PutRun(BitWriter* bits, uint32_t length, uint32_t value, bool alphaCodes) {
  if (length == 1) bits->Put(1, 1);
  else if (length == IMG_ATEX_MAX_RUN) bits->Put(1, 2);
  else bits->Put(17 - length, 6);  // 00 and 16 - d, d = length - 1
  if (!alphaCodes) bits->Put(value, 1);
  else if (value == 0) bits->Put(0, 1);
  else bits->Put(value == 1 ? 2 : 3, 2);
}

// Splits the blocks with a clear mark into runs of equal values, at most 18
// blocks long, and hands each run to `run`.
template <typename Value, typename Run>
void ForEachRun(const uint64_t* marks, uint32_t n, Value value, Run run) {
  uint32_t length = 0, current = 0;
  // The next block is looked up only after `value` has seen this one, so `value` may mark it.
  // Marked blocks between two open ones do not break a run.
  for (uint32_t b = ImgAtexNextClear(marks, 0, n); b < n; b = ImgAtexNextClear(marks, b + 1, n)) {
    const uint32_t v = value(b);
    // A run is handed over when the following block cannot join it; the last one is handed over
    // after the loop.
    if (length && (v != current || length == IMG_ATEX_MAX_RUN)) {
      run(length, current);
      length = 0;
    }
    current = v;
    ++length;
  }
  if (length) run(length, current);
}

// One section: costed, then written with `header` when that saves bits; the
// blocks of non-zero value get the marks. Returns whether it was written.
template <typename Value, typename Marks>
bool WriteSection(BitWriter* bits, const uint64_t* eligible, uint32_t n, uint32_t header, uint32_t headerBits,
                  bool alphaCodes, Value value, Marks mark) {
  uint64_t cost = headerBits, saving = 0;
  // This pass only adds up and sets no marks, so a refused section leaves stream and marks
  // untouched and the second pass meets the same blocks.
  ForEachRun(eligible, n, value, [&](uint32_t length, uint32_t v) {
    cost += RunCodeBits(length) + (alphaCodes && v ? 2 : 1);
    // Each non-zero block spares two raw words. One full run of 18 under a 24-bit header costs 24
    // + 2 + 1 = 27 bits and saves 1152.
    if (v) saving += 64 * uint64_t(length);
  });
  // Also refuses a section without any non-zero block, whose saving is 0.
  if (cost >= saving) return false;
  bits->Put(header, headerBits);
  // The marks of passed blocks only: the walk looks ahead of them.
  ForEachRun(
      eligible, n,
      [&](uint32_t b) {
        const uint32_t v = value(b);
        if (v) mark(b);
        return v;
      },
      [&](uint32_t length, uint32_t v) { PutRun(bits, length, v, alphaCodes); });
  return true;
}

// The non-zero alpha that most constant blocks have, ties to the one whose
// count reached the final maximum first; 0 when no block has one.
template <typename Alpha>
uint32_t CommonAlpha(const uint64_t* marks, uint32_t n, uint32_t values, Alpha alpha) {
  uint32_t counts[256] = {};
  uint32_t best = 0, bestCount = 0;
  for (uint32_t b = ImgAtexNextClear(marks, 0, n); b < n; b = ImgAtexNextClear(marks, b + 1, n)) {
    uint32_t a;
    // Zero is left out because it has a run value of its own and needs no header. The bound keeps
    // the result within the header's bits and the index within `counts`.
    if (!alpha(b, &a) || a == 0 || a >= values) continue;
    if (++counts[a] > bestCount) {
      bestCount = counts[a];
      best = a;
    }
  }
  return best;
}

// Alpha of a 4-bit alpha part whose sixteen values are equal.
bool ConstantAlpha4(const uint32_t* part, uint32_t* alpha) {
  const uint32_t a = part[0] & 0xF;
  *alpha = a;
  // The product repeats the lowest nibble eight times; a = 0xA asks for 0xAAAAAAAA in both words.
  return part[0] == a * 0x11111111u && part[1] == part[0];
}
// Alpha of an interpolated part whose sixteen indices are equal.
bool ConstantAlpha8(const uint32_t* part, uint32_t* alpha) {
  // The 48 index bits start above the two end point bytes: 16 from the first word, 32 from the
  // second.
  const uint64_t indices = part[0] >> 16 | uint64_t(part[1]) << 16;
  const uint32_t i = uint32_t(indices & 7);
  // The constant has a one at every third bit, sixteen in all, so the product repeats index i in
  // each 3-bit field.
  if (indices != i * 0x249249249249ull) return false;
  uint32_t table[8];
  // Compares by decoded alpha, so blocks with different end points or indices can share a run. The
  // reader then writes its own words for that alpha, not the original ones.
  ImgDxtAlphaTable(part[0] & 0xFF, part[0] >> 8 & 0xFF, table);
  *alpha = table[i];
  return true;
}

// The most frequent opaque colour of the candidates (by value, ties to the
// smallest); 0 when there is none. Sorts the 24-bit colours in place.
uint32_t MostFrequentColor(uint32_t* colors, uint32_t* scratch, uint32_t count) {
  if (!count) return 0;
  // A radix sort, one byte per pass from the lowest up. It works only because each pass keeps the
  // order of equal bytes.
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    uint32_t offsets[256] = {};
    for (uint32_t i = 0; i < count; ++i) ++offsets[colors[i] >> shift & 0xFF];
    // Turns the counts into start positions: counts 2, 0, 3 become 0, 2, 2.
    for (uint32_t v = 0, sum = 0; v < 256; ++v) {
      const uint32_t c = offsets[v];
      offsets[v] = sum;
      sum += c;
    }
    for (uint32_t i = 0; i < count; ++i) scratch[offsets[colors[i] >> shift & 0xFF]++] = colors[i];
    uint32_t* t = colors;
    colors = scratch;
    scratch = t;
  }
  // After three passes the sorted colours are in what was `scratch`, now `colors`.
  uint32_t best = colors[0], bestCount = 0;
  for (uint32_t i = 0; i < count;) {
    uint32_t j = i + 1;
    while (j < count && colors[j] == colors[i]) ++j;
    // Equal colours are now adjacent and ascending; the strict comparison lets the smaller colour
    // keep a tie.
    if (j - i > bestCount) {
      bestCount = j - i;
      best = colors[i];
    }
    i = j;
  }
  // The opaque top byte makes the result comparable with what ImgAtexBlockColor returns.
  return 0xFF000000u | best;
}

// What the sections of one level share. A set mark means the part needs no raw words, so each
// section sees only the blocks its predecessors left open.
struct Level {
  const uint32_t* blocks;
  uint32_t n;
  PixelFormat format;
  ImgAtexLayout layout;
  uint64_t* firstMarks;
  uint64_t* colorMarks;
  uint32_t* colors;  // room for two colours per block
};

void MarkBoth(const Level& l, uint32_t b) {
  ImgAtexMark(l.firstMarks, b);
  ImgAtexMark(l.colorMarks, b);
}

bool ClearSection(BitWriter* bits, const Level& l) {
  const uint32_t W = l.layout.words, C = l.layout.colorOffset;
  return WriteSection(
      bits, l.colorMarks, l.n, 0, 0, false,
      [&](uint32_t b) {
        const uint32_t e = l.blocks[b * W + C];
        // Every index is 3 and the first end point (low half) is not above the second, so the
        // block is wholly transparent. Its own end points are dropped, since no texel shows them.
        return uint32_t(l.blocks[b * W + C + 1] == 0xFFFFFFFFu && (e >> 16) >= (e & 0xFFFF));
      },
      [&](uint32_t b) { MarkBoth(l, b); });
}

template <typename Constant>
bool AlphaSection(BitWriter* bits, const Level& l, uint32_t headerBits, Constant constant) {
  const uint32_t W = l.layout.words;
  const auto alpha = [&](uint32_t b, uint32_t* a) { return constant(l.blocks + b * W, a); };
  // Chosen before any marks are set, over the same open blocks the section will cover.
  const uint32_t header = CommonAlpha(l.firstMarks, l.n, 1u << headerBits, alpha);
  return WriteSection(
      bits, l.firstMarks, l.n, header, headerBits, true,
      [&](uint32_t b) {
        uint32_t a;
        if (!alpha(b, &a)) return 0u;
        // Zero is tested first, so it gets value 1 even when no common alpha exists and `header`
        // is 0 too. Other alphas and uneven blocks stay raw.
        return a == 0 ? 1u : a == header ? 2u : 0u;
      },
      [&](uint32_t b) { ImgAtexMark(l.firstMarks, b); });
}

bool SolidSection(BitWriter* bits, const Level& l) {
  const uint32_t W = l.layout.words, C = l.layout.colorOffset;
  uint32_t count = 0;
  for (uint32_t b = ImgAtexNextClear(l.colorMarks, 0, l.n); b < l.n; b = ImgAtexNextClear(l.colorMarks, b + 1, l.n)) {
    uint32_t c;
    // Transparent results are kept out of the vote, as the header holds only 24 bits of colour.
    if (ImgAtexBlockColor(l.blocks[b * W + C], l.blocks[b * W + C + 1], &c) && c >> 24) {
      l.colors[count++] = c & 0xFFFFFF;
    }
  }
  // The second half of the room is the sort's scratch; a level has no more blocks than the top
  // one, so 2 * n entries fit.
  const uint32_t target = MostFrequentColor(l.colors, l.colors + l.n, count);
  uint32_t made;
  // The reader builds its block from the header, so the header carries a colour that block decodes
  // to exactly. The blocks are still matched against `target`.
  const uint32_t header = ImgAtexStableColor(target, l.format == PIXEL_DXT1, &made) & 0xFFFFFF;
  return WriteSection(
      bits, l.colorMarks, l.n, header, 24, false,
      [&](uint32_t b) {
        uint32_t c;
        return uint32_t(ImgAtexBlockColor(l.blocks[b * W + C], l.blocks[b * W + C + 1], &c) && c == target);
      },
      [&](uint32_t b) { ImgAtexMark(l.colorMarks, b); });
}

// One level's chunk at `at`; returns its end.
uint8_t* EncodeLevel(uint8_t* at, const uint8_t* limit, Level* l, ImgSize levelSize, bool mirror) {
  MemZero(l->firstMarks, ImgAtexMarkWords(l->n) * sizeof(uint64_t));
  MemZero(l->colorMarks, ImgAtexMarkWords(l->n) * sizeof(uint64_t));
  EDASSERTMSG(limit - at >= 8, "ImgAtex: chunk past the reserved bytes");
  uint32_t flags = 0;
  // Border blocks are marked without being compared with their mirror images. The reader rebuilds
  // them from inner blocks, so their own content survives only if it was mirrored already.
  if (mirror && ImgAtexMirrors(l->format, levelSize)) {
    flags |= AtexFlagMirrorBorders;
    ImgAtexMarkBorders(l->firstMarks, l->colorMarks);
  }
  // The first 8 bytes wait for the chunk size and flags, known only at the end.
  BitWriter bits(at + 8, limit);
  const uint32_t sections = l->layout.sections;
  // The sections go out in the order the reader takes them. A flag is set only if its section was
  // written; otherwise the reader would take raw words for runs.
  if ((sections & AtexFlagClearBlocks) && ClearSection(&bits, *l)) flags |= AtexFlagClearBlocks;
  if ((sections & AtexFlagAlpha4) && AlphaSection(&bits, *l, 4, ConstantAlpha4)) flags |= AtexFlagAlpha4;
  if ((sections & AtexFlagAlpha8) && AlphaSection(&bits, *l, 8, ConstantAlpha8)) flags |= AtexFlagAlpha8;
  if ((sections & AtexFlagSolidColor) && SolidSection(&bits, *l)) flags |= AtexFlagSolidColor;
  // Must come before the first raw word, which starts on a whole word after the stream.
  uint8_t* out = bits.Flush();

  const uint32_t W = l->layout.words, C = l->layout.colorOffset, n = l->n;
  const auto put = [&](uint32_t word) {
    EDASSERTMSG(limit - out >= 4, "ImgAtex: raw words past the reserved bytes");
    ImgPutU32(out, word);
    out += 4;
  };
  if (l->layout.first) {
    for (uint32_t b = ImgAtexNextClear(l->firstMarks, 0, n); b < n; b = ImgAtexNextClear(l->firstMarks, b + 1, n)) {
      put(l->blocks[b * W]);
      put(l->blocks[b * W + 1]);
    }
  }
  if (l->layout.color) {
    for (uint32_t b = ImgAtexNextClear(l->colorMarks, 0, n); b < n; b = ImgAtexNextClear(l->colorMarks, b + 1, n)) {
      put(l->blocks[b * W + C]);
    }
    // A second walk, as the reader expects all end points ahead of all indices.
    for (uint32_t b = ImgAtexNextClear(l->colorMarks, 0, n); b < n; b = ImgAtexNextClear(l->colorMarks, b + 1, n)) {
      put(l->blocks[b * W + C + 1]);
    }
  }
  const uint64_t chunkBytes = uint64_t(out - at);
  // Holds because every written section costs less than it saves and savings are multiples of 64
  // bits, so padding the stream to 32 bits cannot use up more than was saved. The size reserved by
  // ImgAtexEncode depends on it.
  EDASSERTMSG(chunkBytes <= uint64_t(n) * W * 4 + 8, "ImgAtex: a chunk larger than its raw level");
  ImgPutU32(at, uint32_t(chunkBytes));
  ImgPutU32(at + 4, flags);
  return out;
}

}  // namespace

uint32_t ImgAtexEncode(const void* const* mem, PixelFormat format, ImgSize size, uint32_t levels, uint32_t magic,
                       Array<uint8_t>* out) {
  EDASSERTMSG(magic == IMG_ATEX_MAGIC || magic == IMG_ATTX_MAGIC, "ImgAtex: unknown magic");
  EDASSERTMSG(mem && out, "ImgAtex: no image memory or no output array");
  // An unsuitable format or size returns 0 before `out` is touched.
  if (format >= PIXEL_FORMAT_COUNT || !(ImgPixelFormatInfo(format) & IMG_FMT_BLOCK)) return 0;
  // The file header stores each side in two bytes.
  if (!size.width || !size.height || size.width > 0xFFFF || size.height > 0xFFFF || !levels) return 0;
  EDASSERTMSG(levels <= ImgCalcLevelCount(size), "ImgAtex: more levels than the chain holds");

  uint64_t total = 12;
  // The worst case: every level raw plus its 8-byte chunk header, after 12 bytes of file header.
  for (uint32_t k = 0; k < levels; ++k) total += ImgCalcFormatLevelBytes(format, size, k) + 8;
  EDASSERTMSG(total <= MEM_MAX_REQUEST, "ImgAtex: a file above the heap's largest request");
  out->SetCount(0);
  out->GrowToCount(uint32_t(total));
  uint8_t* const base = out->Data();
  // Both pointers refer to the array's memory, so it must not be resized until the last level is
  // written.
  const uint8_t* const limit = base + total;

  ImgPutU32(base, magic);
  static const char kCodes[] = "12345ALN";
  // Indexes the letters by distance from PIXEL_DXT1, so their order has to follow the enum: 1 to
  // 5, A, L, N.
  ImgPutU32(base + 4, 0x545844u | uint32_t(uint8_t(kCodes[format - PIXEL_DXT1])) << 24);
  base[8] = uint8_t(size.width);
  base[9] = uint8_t(size.width >> 8);
  base[10] = uint8_t(size.height);
  base[11] = uint8_t(size.height >> 8);

  Level l{};
  l.format = format;
  l.layout = ImgAtexFormatLayout(format);
  const uint32_t topBlocks = ((size.width + 3) / 4) * ((size.height + 3) / 4);
  const uint32_t markWords = ImgAtexMarkWords(topBlocks);
  // Both mark arrays, then two colours per block for the sort.
  uint8_t* work = static_cast<uint8_t*>(
      MEMALLOC(2 * size_t(markWords) * sizeof(uint64_t) + 2 * size_t(topBlocks) * sizeof(uint32_t), 0));
  // The 64-bit marks lead the allocation and the 32-bit colours follow, which keeps both aligned.
  l.firstMarks = reinterpret_cast<uint64_t*>(work);
  l.colorMarks = l.firstMarks + markWords;
  uint32_t* colors = reinterpret_cast<uint32_t*>(l.colorMarks + markWords);

  uint8_t* at = base + 12;
  for (uint32_t k = 0; k < levels; ++k) {
    const ImgSize levelSize = ImgAtexLevelSize(size, k);
    l.blocks = static_cast<const uint32_t*>(mem[k]);
    EDASSERTMSG(l.blocks, "ImgAtex: a missing level");
    l.n = ((levelSize.width + 3) / 4) * ((levelSize.height + 3) / 4);
    l.colors = colors;
    // Mirroring is offered for level 0 alone, and only under the ATTX magic.
    at = EncodeLevel(at, limit, &l, levelSize, magic == IMG_ATTX_MAGIC && k == 0);
  }
  MemFree(work);
  // Cuts the reserved worst case down to the bytes written.
  out->SetCount(uint32_t(at - base));
  return 1;
}

uint32_t ImgAtex(const void* const* mem, const uint32_t*, PixelFormat format, ImgSize size, uint32_t levels,
                 Array<uint8_t>* out) {
  return ImgAtexEncode(mem, format, size, levels, IMG_ATEX_MAGIC, out);
}

// Differs from ImgAtex in the magic and in what follows from it: a 256 x 256 DXT2 or DXT3 top
// level loses its border blocks. The unnamed argument is ignored in both.
uint32_t ImgAttx(const void* const* mem, const uint32_t*, PixelFormat format, ImgSize size, uint32_t levels,
                 Array<uint8_t>* out) {
  return ImgAtexEncode(mem, format, size, levels, IMG_ATTX_MAGIC, out);
}
