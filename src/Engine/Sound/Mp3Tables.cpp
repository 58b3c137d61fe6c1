// The decoder's tables: the standard's Huffman codes turned into lookups, and
// the tables defined by formula (powers, windows, transform cosines).
#include "Base/rtl/AssertApi.h"
#include "Engine/Sound/Mp3Internal.h"

#include <cmath>
#include <cstring>

// Fills one global table object for the decoder: Huffman codes become direct lookups, and powers,
// stereo gains, windows and transform factors are computed from formulas. Mp3InitTables drives the
// work once, Huffman part first and formula part second, and raises the ready flag last. Both the
// lookup builder and the encoder-side Mp3HuffCode get their codes through HuffSourceOf, so the two
// directions cannot drift apart. Mp3HuffCode and Mp3Count1Code read constant source data alone and
// therefore work before the tables are built.
Mp3Tables g_mp3Tables;

namespace {

#include "Engine/Sound/Mp3HuffData.inc"

// Two parallel arrays of size * size entries, where the pair (x, y) sits at x * size + y. Codes
// are right-aligned in their 16 bits, and a null code pointer marks a table without codes.
struct HuffSource {
  const uint16_t* code;
  const uint8_t* len;
  uint8_t size;  // values per axis
};

// The codes of a table number: 0, 4 and 14 have none, 16-23 share one set of
// codes and 24-31 another (they differ only in their linbits).
HuffSource HuffSourceOf(uint32_t table) {
  static const HuffSource kSources[16] = {
      {nullptr, nullptr, 0},        {kHuffCode1, kHuffLen1, 2},   {kHuffCode2, kHuffLen2, 3},
      {kHuffCode3, kHuffLen3, 3},   {nullptr, nullptr, 0},        {kHuffCode5, kHuffLen5, 4},
      {kHuffCode6, kHuffLen6, 4},   {kHuffCode7, kHuffLen7, 6},   {kHuffCode8, kHuffLen8, 6},
      {kHuffCode9, kHuffLen9, 6},   {kHuffCode10, kHuffLen10, 8}, {kHuffCode11, kHuffLen11, 8},
      {kHuffCode12, kHuffLen12, 8}, {kHuffCode13, kHuffLen13, 16}, {nullptr, nullptr, 0},
      {kHuffCode15, kHuffLen15, 16}};
  // The higher range must be tested first, since a table from 24 up also satisfies the test for
  // 16.
  return table >= 24   ? HuffSource{kHuffCode24, kHuffLen24, 16}
         : table >= 16 ? HuffSource{kHuffCode16, kHuffLen16, 16}
                       : kSources[table & 15];
}

// The synthesis window of the standard (its table of the coefficients D[i]
// for i from 0 to 256, in units of 2^-16 and with the sign of every second
// block of 64 removed). The other half follows from the window's symmetry.
const int32_t kSynthHalfWindow[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,
    -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,
    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,
    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,
    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,
    -190,   -196,   -202,   -208,   -213,   -218,   -222,   -225,   -227,   -228,   -228,   -227,
    -224,   -221,   -215,   -208,   -200,   -189,   -177,   -163,   -146,   -127,   -106,   -83,
    -57,    -29,    2,      36,     72,     111,    153,    197,    244,    294,    347,    401,
    459,    519,    581,    645,    711,    779,    848,    919,    991,    1064,   1137,   1210,
    1283,   1356,   1428,   1498,   1567,   1634,   1698,   1759,   1817,   1870,   1919,   1962,
    2001,   2032,   2057,   2075,   2085,   2087,   2080,   2063,   2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,    185,
    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,
    -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,
    -6574,  -5959,  -5288,  -4561,  -3776,  -2935,  -2037,  -1082,  -70,    998,    2122,   3300,
    4533,   5818,   7154,   8540,   9975,   11455,  12980,  14548,  16155,  17799,  19478,  21189,
    22929,  24694,  26482,  28289,  30112,  31947,  33791,  35640,  37489,  39336,  41176,  43006,
    44821,  46617,  48390,  50137,  51853,  53534,  55178,  56778,  58333,  59838,  61289,  62684,
    64019,  65290,  66494,  67629,  68692,  69679,  70590,  71420,  72169,  72835,  73415,  73908,
    74313,  74630,  74856,  74992,  75038};

// Fills one table's lookup: a first level on 8 bits, and below each 8-bit
// prefix that begins longer codes a second level as wide as the longest of them.
uint32_t BuildHuffTable(Mp3Tables& t, const HuffSource& src) {
  // The pool is handed out front to back: 256 first-level entries here, then the second-level
  // tables as they turn out to be needed. Entries that no code covers are not written, so they
  // keep the zero of static storage.
  uint32_t base = t.huffPoolUsed;
  EDASSERT(base + 256 <= MP3_HUFF_POOL);
  t.huffPoolUsed += 256;
  uint32_t* first = t.huffPool + base;
  uint32_t count = uint32_t(src.size) * src.size;
  // For each 8-bit prefix, the number of bits its longest code has beyond 8; 0 means no second
  // level. It has to be complete before any second-level table can be sized, hence the two passes
  // over the codes.
  uint8_t longest[256] = {};
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t len = src.len[i];
    uint32_t value = (i / src.size) << 4 | (i % src.size);
    if (len <= 8) {
      // A short code owns every index that starts with it. With length 3 and code 5 (101), from is
      // 160 and the 32 entries 160 to 191 all get the same leaf.
      uint32_t from = uint32_t(src.code[i]) << (8 - len);
      for (uint32_t j = 0; j < (1u << (8 - len)); ++j) first[from + j] = value | len << 8;
    } else {
      uint32_t prefix = uint32_t(src.code[i]) >> (len - 8);
      if (len - 8 > longest[prefix]) longest[prefix] = uint8_t(len - 8);
    }
  }
  for (uint32_t prefix = 0; prefix < 256; ++prefix) {
    uint32_t bits = longest[prefix];
    if (!bits) continue;
    uint32_t sub = t.huffPoolUsed;
    EDASSERT(sub + (1u << bits) <= MP3_HUFF_POOL);
    t.huffPoolUsed += 1u << bits;
    // No short code can have filled this slot, because in a prefix code a short code never begins
    // a longer one.
    first[prefix] = MP3_HUFF_LINK | bits << 24 | sub;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t len = src.len[i];
      if (len <= 8 || (uint32_t(src.code[i]) >> (len - 8)) != prefix) continue;
      // Within the second level a code again fills every index that starts with its remaining
      // bits. An 11-bit code under a prefix whose longest code has 13 bits gives rest 3 and bits
      // 5, so it covers 4 entries. The leaf still stores the full length 11, not the 3 remaining
      // bits.
      uint32_t rest = len - 8;
      uint32_t low = src.code[i] & ((1u << rest) - 1);
      uint32_t from = low << (bits - rest);
      uint32_t value = (i / src.size) << 4 | (i % src.size);
      for (uint32_t j = 0; j < (1u << (bits - rest)); ++j) t.huffPool[sub + from + j] = value | len << 8;
    }
  }
  return base;
}

void BuildHuffman(Mp3Tables& t) {
  static const uint8_t kLinbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
  // Restarting the pool here must come before the first BuildHuffTable call, which takes its base
  // offset from this counter.
  t.huffPoolUsed = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    const HuffSource src = HuffSourceOf(i);
    t.huffStart[i] = src.code ? BuildHuffTable(t, src) : 0xFFFFFFFFu;
  }
  // Each shared code set is built once and its offset given to eight table numbers; what tells
  // those numbers apart is their linbits entry.
  uint32_t t16 = BuildHuffTable(t, HuffSourceOf(16));
  uint32_t t24 = BuildHuffTable(t, HuffSourceOf(24));
  for (int i = 16; i < 24; ++i) t.huffStart[i] = t16;
  for (int i = 24; i < 32; ++i) t.huffStart[i] = t24;
  memcpy(t.linbits, kLinbits, sizeof kLinbits);
  for (uint32_t v = 0; v < 16; ++v) {
    uint32_t len = kHuffLenA[v];
    // Codes here have at most 6 bits, so one level is enough. A 1-bit code fills 32 of the 64
    // entries, and the value and length fit together in one byte.
    uint32_t from = uint32_t(kHuffCodeA[v]) << (6 - len);
    for (uint32_t j = 0; j < (1u << (6 - len)); ++j) t.count1A[from + j] = uint8_t(v | len << 4);
  }
}

void BuildFormulaTables(Mp3Tables& t) {
  const double pi = 3.14159265358979323846;
  // The largest magnitude is an escape: 15 plus 13 linbits of ones, 15 + 8,191 = 8,206, which
  // stays inside the table.
  for (int i = 0; i < 8208; ++i) t.pow43[i] = float(std::pow(double(i), 4.0 / 3.0));
  for (int q = -MP3_GAIN_OFFSET; q < 64; ++q) t.gainPow[q + MP3_GAIN_OFFSET] = float(std::pow(2.0, q / 4.0));
  for (int p = 0; p < 7; ++p) {
    // The tangent has its pole at position 6, so the limit of the two ratios is written directly.
    // For the other positions the gains add up to 1; position 3 gives 0.5 and 0.5.
    if (p == 6) {
      t.isMpeg1[p][0] = 1.0f;
      t.isMpeg1[p][1] = 0.0f;
    } else {
      double r = std::tan(p * pi / 12.0);
      t.isMpeg1[p][0] = float(r / (1.0 + r));
      t.isMpeg1[p][1] = float(1.0 / (1.0 + r));
    }
  }
  for (int scale = 0; scale < 2; ++scale) {
    double io = scale ? std::pow(2.0, -0.5) : std::pow(2.0, -0.25);
    for (int p = 0; p < 32; ++p) {
      double l = 1.0, r = 1.0;
      // Odd positions attenuate the left channel and even ones the right, while position 0 leaves
      // both at 1. With scale 1, position 3 gives left = 0.5 and right = 1, and position 4 the
      // reverse.
      if (p & 1) l = std::pow(io, (p + 1) / 2);
      else if (p) r = std::pow(io, p / 2);
      t.isLsf[scale][p][0] = float(l);
      t.isLsf[scale][p][1] = float(r);
    }
  }
  static const double kAntialias[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  for (int i = 0; i < 8; ++i) {
    // Dividing by this root makes the squares of each aaCs and aaCa pair add up to 1, so a
    // butterfly is a plain rotation. For -0.6 the pair is about 0.857 and -0.514.
    double sq = std::sqrt(1.0 + kAntialias[i] * kAntialias[i]);
    t.aaCs[i] = float(1.0 / sq);
    t.aaCa[i] = float(kAntialias[i] / sq);
  }
  for (int i = 0; i < 36; ++i) {
    double longWin = std::sin(pi / 36.0 * (i + 0.5));
    t.window[0][i] = float(longWin);
    // Type 1 goes from long to short: the long rise, ones for 18 to 23, a short fall for 24 to 29,
    // then zeros. Type 3 below is its mirror image in time.
    t.window[1][i] = float(i < 18 ? longWin : i < 24 ? 1.0 : i < 30 ? std::sin(pi / 12.0 * (i - 18 + 0.5)) : 0.0);
    t.window[3][i] = float(i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : longWin);
    t.window[2][i] = i < 12 ? float(std::sin(pi / 12.0 * (i + 0.5))) : 0.0f;
  }
  // The 36-point transform has 18 distinct outputs: x[0..8] and x[18..26].
  memset(t.imdctLong, 0, sizeof t.imdctLong);
  // Rows are inputs and columns are outputs. The two padding columns keep the zeros of the memset,
  // so four-lane code can run over all 20.
  for (int k = 0; k < 18; ++k) {
    for (int r = 0; r < 18; ++r) {
      // Columns 9 to 17 hold outputs 18 to 26. The rest follow by symmetry: x[17 - i] = -x[i] for
      // the first half and x[53 - i] = x[i] for the second.
      int i = r < 9 ? r : r + 9;
      t.imdctLong[k][r] = float(std::cos(pi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1)));
    }
  }
  // The 12-point transform has 6: y[0..2] and y[6..8].
  for (int k = 0; k < 6; ++k) {
    for (int r = 0; r < 6; ++r) {
      // The same folding at a third of the size: y[5 - i] = -y[i] and y[17 - i] = y[i].
      int i = r < 3 ? r : r + 3;
      t.imdctShort[k][r] = float(std::cos(pi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
    }
  }
  // The stages start at offsets 0, 16, 24, 28 and 30, which fills the 31 values exactly. The angle
  // stays below pi / 2, so the cosine is never zero.
  for (int n = 32, at = 0; n >= 2; at += n / 2, n /= 2)
    for (int k = 0; k < n / 2; ++k) t.synthDct[at + k] = float(0.5 / std::cos((2 * k + 1) * pi / (2.0 * n)));
  // D[n] carries the sign (-1)^(n / 64); D[512 - n] = -D[n] except at
  // multiples of 64, where the two are equal. Scaled by 32,768 for 16-bit output.
  double d[512];
  for (int n = 0; n <= 256; ++n) d[n] = kSynthHalfWindow[n] * (((n / 64) & 1) ? -1.0 : 1.0) / 65536.0;
  // This reads the half filled by the loop before it, so the order matters. For example d[257] =
  // -d[255], but d[320] = d[192].
  for (int n = 257; n < 512; ++n) d[n] = (n % 64) ? -d[512 - n] : d[512 - n];
  for (int n = 0; n < 512; ++n) t.synthWindow[n] = float(d[n] * 32768.0);
}

}  // namespace

// Scale-factor band edges of the standards (long blocks in samples, short
// blocks in samples per window).
const uint16_t kMp3SfbLong[9][23] = {
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576}};
// Rows follow the same rate groups as the long table. The last edge is 192 because three short
// windows share the 576 samples of a long block.
const uint16_t kMp3SfbShort[9][14] = {
    {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}};

// Gives the code for the pair alone; linbits are not part of it, so the caller must cap larger
// values at 15 first. A value outside the table's axis, such as x = 2 in table 1, returns false
// and leaves both outputs untouched.
bool Mp3HuffCode(uint32_t table, uint32_t x, uint32_t y, uint32_t* code, uint32_t* length) {
  const HuffSource src = HuffSourceOf(table);
  if (!src.code || x >= src.size || y >= src.size) return false;
  *code = src.code[x * src.size + y];
  *length = src.len[x * src.size + y];
  return true;
}

// Table B needs no stored codes: each is the 4-bit complement of the value, so 5 (0101) becomes 10
// (1010). Bits of the value above the low four are ignored.
void Mp3Count1Code(uint32_t table, uint32_t value, uint32_t* code, uint32_t* length) {
  value &= 15;
  *code = table ? 15 - value : kHuffCodeA[value];
  *length = table ? 4 : kHuffLenA[value];
}

// May be called repeatedly and from several threads: the language runs the initialiser of the
// local static once and makes concurrent callers wait for it.
void Mp3InitTables() {
  static const bool done = [] {
    BuildHuffman(g_mp3Tables);
    BuildFormulaTables(g_mp3Tables);
    // Must stay after both builders. The release order means that a thread which loads the flag
    // with acquire order and sees true also sees the finished tables.
    __atomic_store_n(&g_mp3Tables.ready, true, __ATOMIC_RELEASE);
    return true;
  }();
  (void)done;
}
