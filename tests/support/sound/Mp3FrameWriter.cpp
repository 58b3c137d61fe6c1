/*
 * Turns a frame spec into one complete Layer III frame, bit by bit. The main data is written
 * first, granule by granule and channel by channel into one unbroken bit string, because the side
 * information has to state its lengths, big-value counts and code tables. Its size then picks the
 * bit rate, and only after that are the header and side information written and the two parts
 * joined. Scale factors are narrowed in a working copy, so the caller's spec stays as it was. A
 * separate helper fills a channel with random values for such a spec.
 */
#include "support/sound/Mp3FrameWriter.h"

#include "Engine/Sound/Mp3Internal.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Collects bits with the highest one first, the order of the MP3 bit stream. A zero byte is added
// just when the count stands at a byte boundary, so unused bits at the end stay 0. Put(5, 3) on an
// empty writer leaves the byte 0xA0; a width of 0 writes nothing.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  void Put(uint32_t value, uint32_t n) {
    for (uint32_t i = n; i-- > 0;) {
      if (bits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> (bits % 8));
      ++bits;
    }
  }
};

// Bit widths of MPEG-1 scale factors by scalefacCompress: first row for the lower bands, second
// for the upper ones. Index 4 gives 3 and 0, so the upper bands take no bits.
const uint8_t kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                              {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
// How many scale factors share each of the four widths at the lower sample rates, by table, block
// kind (long, short, mixed) and part. The rows must add up to 21, 36 and 33 for those kinds, or
// the walk in WriteScaleFactors would miss bands or run past them.
const uint8_t kLsfSfbCount[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},     {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},   {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}};
const uint16_t kBitRate[2][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
const uint32_t kRate[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

uint8_t Cut(uint8_t v, uint32_t bits) { return uint8_t(v & ((1u << bits) - 1)); }

void WriteScaleFactors(BitWriter& w, const Mp3FrameSpec& f, uint32_t gr, uint32_t ch, Mp3ChannelSpec& c) {
  bool isShort = c.blockType == 2;
  if (!f.lsf) {
    uint32_t s1 = kSlen[0][c.scalefacCompress & 15], s2 = kSlen[1][c.scalefacCompress & 15];
    if (isShort) {
      uint32_t sfb = 0;
      if (c.mixed) {
        for (; sfb < 8; ++sfb) w.Put(c.sfLong[sfb] = Cut(c.sfLong[sfb], s1), s1);
        sfb = 3;
      }
      for (; sfb < 12; ++sfb)
        for (int win = 0; win < 3; ++win) {
          uint32_t s = sfb < 6 ? s1 : s2;
          w.Put(c.sfShort[sfb][win] = Cut(c.sfShort[sfb][win], s), s);
        }
      return;
    }
    static const uint8_t kGroup[5] = {0, 6, 11, 16, 21};
    for (int b = 0; b < 4; ++b) {
      // For the second granule a set flag tells the decoder to keep the first granule's factors
      // for this group, so no bits may be written here.
      if (gr == 1 && f.scfsi[ch][b]) continue;
      uint32_t s = b < 2 ? s1 : s2;
      for (int sfb = kGroup[b]; sfb < kGroup[b + 1]; ++sfb) w.Put(c.sfLong[sfb] = Cut(c.sfLong[sfb], s), s);
    }
    return;
  }
  uint32_t slen[4] = {}, table;
  uint32_t sc = c.scalefacCompress & 511;
  // The right channel under intensity stereo drops the lowest bit and uses tables 3 to 5: 400
  // becomes 200, then 20 after the offset, which gives widths 1, 1, 0 and table 4.
  if (ch == 1 && f.mode == 1 && (f.modeExt & 1)) {
    sc >>= 1;
    if (sc < 180) slen[0] = sc / 36, slen[1] = (sc % 36) / 6, slen[2] = sc % 6, table = 3;
    else if (sc < 244) sc -= 180, slen[0] = (sc & 63) >> 4, slen[1] = (sc & 15) >> 2, slen[2] = sc & 3, table = 4;
    else sc -= 244, slen[0] = sc / 3, slen[1] = sc % 3, table = 5;
  } else if (sc < 400) {
    slen[0] = (sc >> 4) / 5, slen[1] = (sc >> 4) % 5, slen[2] = (sc & 15) >> 2, slen[3] = sc & 3, table = 0;
  } else if (sc < 500) {
    sc -= 400, slen[0] = (sc >> 2) / 5, slen[1] = (sc >> 2) % 5, slen[2] = sc & 3, table = 1;
  } else {
    sc -= 500, slen[0] = sc / 3, slen[1] = sc % 3, table = 2;
  }
  uint32_t kind = isShort ? (c.mixed ? 2 : 1) : 0;
  uint32_t k = 0;
  for (int part = 0; part < 4; ++part) {
    for (uint32_t n = 0; n < kLsfSfbCount[table][kind][part]; ++n, ++k) {
      uint8_t* v;
      if (kind == 0 || (kind == 2 && k < 6)) {
        v = &c.sfLong[k];
      } else {
        // After the 6 long factors, k = 6 maps to s = 9, which is window 0 of short band 3.
        uint32_t s = kind == 2 ? k - 6 + 9 : k;
        v = &c.sfShort[s / 3][s % 3];
      }
      *v = Cut(*v, slen[part]);
      w.Put(*v, slen[part]);
    }
  }
}

uint32_t TableFor(uint32_t maxValue) {
  if (maxValue == 0) return 0;
  if (maxValue <= 1) return 1;
  if (maxValue <= 2) return 2;
  if (maxValue <= 3) return 5;
  if (maxValue <= 5) return 7;
  if (maxValue <= 7) return 10;
  if (maxValue <= 15) return 13;
  // Above 15 the excess goes into extra bits, whose number depends on the table: 20 leaves 5,
  // which needs 3 bits and gives table 18; 21 leaves 6 and gives table 24, which has 4.
  static const uint8_t kLin[16] = {1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
  // Alternate between the two escape families by the value's size.
  for (uint32_t t = (maxValue & 1) ? 24 : 16; t < ((maxValue & 1) ? 32u : 24u); ++t)
    if (maxValue - 15 < (1u << kLin[t - 16])) return t;
  return 31;
}

void PutPair(BitWriter& w, uint32_t table, int32_t x, int32_t y) {
  static const uint8_t kLin[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
  if (!table) return;
  uint32_t lin = kLin[table];
  uint32_t ax = uint32_t(std::abs(x)), ay = uint32_t(std::abs(y));
  uint32_t cx = lin && ax > 15 ? 15 : ax, cy = lin && ay > 15 ? 15 : ay;
  uint32_t code, len;
  if (!Mp3HuffCode(table, cx, cy, &code, &len)) abort();
  w.Put(code, len);
  // Sent even when the excess is 0: the decoder reads these bits after every coded 15 in such a
  // table.
  if (lin && cx == 15) w.Put(ax - 15, lin);
  if (ax) w.Put(x < 0, 1);
  if (lin && cy == 15) w.Put(ay - 15, lin);
  if (ay) w.Put(y < 0, 1);
}

// Main data of one granule and channel; fills in the side information.
void WriteGranule(BitWriter& w, const Mp3FrameSpec& f, uint32_t gr, uint32_t ch, Mp3ChannelSpec& c,
                  uint32_t* part23, uint32_t* bigValues, uint8_t* tables) {
  uint32_t startBits = w.bits;
  WriteScaleFactors(w, f, gr, ch, c);
  int last = -1, lastBig = -1;
  for (int i = 0; i < 576; ++i) {
    if (c.values[i]) last = i;
    if (std::abs(c.values[i]) > 1) lastBig = i;
  }
  uint32_t bigEnd = uint32_t(lastBig + 2) & ~1u;
  uint32_t count1End = last < 0 ? 0 : uint32_t(last + 1);
  if (count1End > bigEnd) {
    uint32_t quads = (count1End - bigEnd + 3) / 4;
    if (bigEnd + quads * 4 > 576) bigEnd = 576 - quads * 4;  // keep the quadruples inside
    count1End = bigEnd + quads * 4;
  } else {
    count1End = bigEnd;
  }
  *bigValues = bigEnd / 2;
  uint32_t group = f.lsf ? (f.mpeg25 ? 6 : 3) : 0;
  const uint16_t* sfbLong = kMp3SfbLong[group + f.sampleRateIndex];
  const uint16_t* sfbShort = kMp3SfbShort[group + f.sampleRateIndex];
  uint32_t r1, r2;
  // With window switching the side information carries no region counts, so the first border is
  // fixed and the second is put at the end. That leaves the third region empty, which is why only
  // two tables are sent for these blocks.
  if (c.blockType == 2 && !c.mixed) r1 = sfbShort[3] * 3u, r2 = 576;
  else if (c.blockType == 2 && !f.mpeg25) r1 = 36, r2 = 576;
  else if (c.blockType) r1 = sfbLong[8], r2 = 576;
  else r1 = sfbLong[c.region0Count + 1], r2 = sfbLong[std::min(c.region0Count + c.region1Count + 2, 22)];
  r1 = std::min(r1, bigEnd);
  r2 = std::min(r2, bigEnd);
  uint32_t bounds[4] = {0, r1, r2, bigEnd};
  for (int r = 0; r < 3; ++r) {
    uint32_t m = 0;
    for (uint32_t i = bounds[r]; i < bounds[r + 1]; ++i) m = std::max(m, uint32_t(std::abs(c.values[i])));
    tables[r] = uint8_t(TableFor(m));
    for (uint32_t i = bounds[r]; i < bounds[r + 1]; i += 2) PutPair(w, tables[r], c.values[i], c.values[i + 1]);
  }
  for (uint32_t i = bigEnd; i < count1End; i += 4) {
    uint32_t v = 0;
    // The first value takes the highest bit: 1, 0, 0, -1 gives 9, followed by the sign bits 0 and
    // 1.
    for (int k = 0; k < 4; ++k) v |= uint32_t(c.values[i + k] != 0) << (3 - k);
    uint32_t code, len;
    Mp3Count1Code(c.count1Table, v, &code, &len);
    w.Put(code, len);
    for (int k = 0; k < 4; ++k)
      if (c.values[i + k]) w.Put(c.values[i + k] < 0, 1);
  }
  *part23 = w.bits - startBits;
}

}  // namespace

std::vector<uint8_t> WriteMp3Frame(const Mp3FrameSpec& specIn) {
  Mp3FrameSpec f = specIn;
  uint32_t nch = f.mode == 3 ? 1 : 2;
  uint32_t ngr = f.lsf ? 1 : 2;
  BitWriter main;
  uint32_t part23[2][2] = {}, bigValues[2][2] = {};
  uint8_t tables[2][2][3] = {};
  for (uint32_t gr = 0; gr < ngr; ++gr)
    for (uint32_t ch = 0; ch < nch; ++ch)
      WriteGranule(main, f, gr, ch, f.gr[gr][ch], &part23[gr][ch], &bigValues[gr][ch], tables[gr][ch]);
  uint32_t side = f.lsf ? (nch == 1 ? 9 : 17) : (nch == 1 ? 17 : 32);
  uint32_t head = 4 + (f.crc ? 2 : 0) + side;
  uint32_t rate = kRate[f.lsf ? (f.mpeg25 ? 2 : 1) : 0][f.sampleRateIndex];
  uint32_t index = 1, bytes = 0;
  for (; index < 15; ++index) {
    // At 44100 Hz, 128 kbit/s gives 417 bytes. The search takes the lowest rate that holds
    // everything, starting at 1 because index 0 stands for free format.
    bytes = (f.lsf ? 72u : 144u) * kBitRate[f.lsf][index] * 1000u / rate;
    if (bytes >= head + main.bytes.size()) break;
  }
  if (index == 15) return {};
  BitWriter w;
  w.Put(0x7FF, 11);
  w.Put(f.lsf ? (f.mpeg25 ? 0 : 2) : 3, 2);
  w.Put(1, 2);  // Layer III
  w.Put(f.crc ? 0 : 1, 1);
  w.Put(index, 4);
  w.Put(f.sampleRateIndex, 2);
  w.Put(0, 2);  // padding, private
  w.Put(f.mode, 2);
  w.Put(f.modeExt, 2);
  w.Put(0, 2);
  w.Put(f.emphasis, 2);
  if (f.crc) w.Put(0, 16);
  w.Put(0, f.lsf ? 8 : 9);  // main data begins in this frame
  w.Put(0, f.lsf ? (nch == 1 ? 1 : 2) : (nch == 1 ? 5 : 3));
  if (!f.lsf)
    for (uint32_t ch = 0; ch < nch; ++ch)
      for (int b = 0; b < 4; ++b) w.Put(f.scfsi[ch][b], 1);
  for (uint32_t gr = 0; gr < ngr; ++gr) {
    for (uint32_t ch = 0; ch < nch; ++ch) {
      const Mp3ChannelSpec& c = f.gr[gr][ch];
      w.Put(part23[gr][ch], 12);
      w.Put(bigValues[gr][ch], 9);
      w.Put(c.globalGain, 8);
      w.Put(c.scalefacCompress, f.lsf ? 9 : 4);
      w.Put(c.blockType != 0, 1);
      // Both branches write 22 bits, which keeps the side information at the fixed size counted in
      // `side` and the main data on a byte boundary.
      if (c.blockType) {
        w.Put(c.blockType, 2);
        w.Put(c.mixed, 1);
        w.Put(tables[gr][ch][0], 5);
        w.Put(tables[gr][ch][1], 5);
        for (int s = 0; s < 3; ++s) w.Put(c.subblockGain[s], 3);
      } else {
        for (int r = 0; r < 3; ++r) w.Put(tables[gr][ch][r], 5);
        w.Put(c.region0Count, 4);
        w.Put(c.region1Count, 3);
      }
      if (!f.lsf) w.Put(c.preflag, 1);
      w.Put(c.scalefacScale, 1);
      w.Put(c.count1Table, 1);
    }
  }
  std::vector<uint8_t> out = w.bytes;
  out.insert(out.end(), main.bytes.begin(), main.bytes.end());
  out.resize(bytes, 0);
  return out;
}

void FillRandomValues(Mp3ChannelSpec* ch, std::mt19937& rng, uint32_t bigEnd, uint32_t end, uint32_t maxValue) {
  for (auto& v : ch->values) v = 0;
  for (uint32_t i = 0; i < end && i < 576; ++i) {
    int32_t m;
    if (i < bigEnd) {
      uint32_t r = rng() % 16;
      // Of 16 draws, on average 6 give 0, 5 give 1, 3 give 0 to 3 and 2 use the whole range, so
      // small values dominate but large ones still occur.
      m = r < 6 ? 0 : r < 11 ? 1 : r < 14 ? int32_t(rng() % 4) : int32_t(rng() % (maxValue + 1));
    } else {
      m = int32_t(rng() % 3 == 0);
    }
    ch->values[i] = (rng() & 1) ? -m : m;
  }
}
