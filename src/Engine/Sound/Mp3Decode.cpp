// Layer III decoding: frame synchronisation, side information, the bit
// reservoir, scale factors, Huffman decoding, requantisation, stereo
// processing, the hybrid filter bank and polyphase synthesis.
#include "Base/rtl/AssertApi.h"
#include "Engine/Sound/Mp3Internal.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t MP3_SYNC_REACH = 4096;
constexpr uint32_t MP3_RESERVOIR_LIMIT = 8187;
constexpr uint32_t MP3_RESERVOIR_KEEP = 4096;

const uint16_t kBitRate[2][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
const uint32_t kSampleRate[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

const uint8_t kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                              {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
const uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
// Scale factors per partition for the lower-rate syntax, by table, then by
// long, short and mixed blocks.
const uint8_t kLsfSfbCount[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},     {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},   {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}};

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// MSB-first reader over a small buffer with zeroed slack.
struct BitReader {
  const uint8_t* data;
  uint32_t pos;  // in bits
  uint32_t Read(uint32_t n) {
    if (!n) return 0;
    uint64_t w = LoadBigEndian64(data + (pos >> 3)) << (pos & 7);
    pos += n;
    return uint32_t(w >> (64 - n));
  }
};

bool ParseHeader(const uint8_t* p, Mp3Header* h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  h->lsf = (p[1] & 0x08) ? 0 : 1;
  h->mpeg25 = (p[1] & 0x18) == 0 ? 1 : 0;
  h->layer = (p[1] >> 1) & 3;
  h->protection = (p[1] & 1) ? 0 : 1;
  h->bitRateIndex = p[2] >> 4;
  h->sampleRateIndex = (p[2] >> 2) & 3;
  h->padding = (p[2] >> 1) & 1;
  h->privateBit = p[2] & 1;
  h->mode = p[3] >> 6;
  h->modeExt = (p[3] >> 4) & 3;
  h->copyright = (p[3] >> 3) & 1;
  h->original = (p[3] >> 2) & 1;
  h->emphasis = p[3] & 3;
  // Free-format frames (bit-rate index 0) carry no size and are passed over.
  return h->layer == 1 && h->bitRateIndex != 15 && h->bitRateIndex != 0 && h->sampleRateIndex != 3;
}

uint32_t HeaderSampleRate(const Mp3Header& h) {
  return kSampleRate[h.lsf ? (h.mpeg25 ? 2 : 1) : 0][h.sampleRateIndex];
}
uint32_t HeaderChannels(const Mp3Header& h) { return h.mode == 3 ? 1 : 2; }
uint32_t SideInfoBytes(const Mp3Header& h) {
  return h.lsf ? (h.mode == 3 ? 9 : 17) : (h.mode == 3 ? 17 : 32);
}
uint32_t FrameBytes(const Mp3Header& h) {
  return (h.lsf ? 72u : 144u) * kBitRate[h.lsf][h.bitRateIndex] * 1000u / HeaderSampleRate(h) + h.padding;
}

// Finds the next acceptable header at or after `from` and no more than 4,096
// bytes past `origin` (where the search began, `from` by default). Once the first frame is known, later ones must match its
// version, rate and channel count or are taken for false syncs.
bool FindFrame(const Mp3Decoder* dec, size_t from, size_t* at, Mp3Header* h, size_t origin = SIZE_MAX) {
  if (from >= dec->size) return false;
  if (origin == SIZE_MAX) origin = from;
  size_t last = dec->size - origin > MP3_SYNC_REACH ? origin + MP3_SYNC_REACH : dec->size;
  for (size_t p = from; p <= last && p + 4 <= dec->size; ++p) {
    if (dec->data[p] != 0xFF) continue;
    if (!ParseHeader(dec->data + p, h)) continue;
    if (dec->sampleRate) {
      const Mp3Header& f = dec->first;
      if (h->lsf != f.lsf || h->mpeg25 != f.mpeg25 || h->sampleRateIndex != f.sampleRateIndex ||
          HeaderChannels(*h) != dec->channels)
        continue;
    }
    *at = p;
    return true;
  }
  return false;
}

void ReadSideInfo(const Mp3Header& h, const uint8_t* bytes, Mp3SideInfo* si) {
  BitReader br{bytes, 0};
  uint32_t nch = HeaderChannels(h);
  uint32_t ngr = h.lsf ? 1 : 2;
  memset(si, 0, sizeof *si);
  if (!h.lsf) {
    si->mainDataBegin = uint16_t(br.Read(9));
    br.Read(nch == 1 ? 5 : 3);
    for (uint32_t ch = 0; ch < nch; ++ch)
      for (int b = 0; b < 4; ++b) si->scfsi[ch][b] = uint8_t(br.Read(1));
  } else {
    si->mainDataBegin = uint16_t(br.Read(8));
    br.Read(nch == 1 ? 1 : 2);
  }
  for (uint32_t gr = 0; gr < ngr; ++gr) {
    for (uint32_t ch = 0; ch < nch; ++ch) {
      Mp3GranuleInfo& g = si->gr[gr][ch];
      g.part23Length = uint16_t(br.Read(12));
      g.bigValues = uint16_t(br.Read(9));
      if (g.bigValues > 288) g.bigValues = 288;
      g.globalGain = uint16_t(br.Read(8));
      g.scalefacCompress = uint16_t(br.Read(h.lsf ? 9 : 4));
      g.windowSwitching = uint8_t(br.Read(1));
      if (g.windowSwitching) {
        g.blockType = uint8_t(br.Read(2));
        g.mixedBlock = uint8_t(br.Read(1));
        for (int r = 0; r < 2; ++r) g.tableSelect[r] = uint8_t(br.Read(5));
        for (int w = 0; w < 3; ++w) g.subblockGain[w] = uint8_t(br.Read(3));
        g.region0Count = (g.blockType == 2 && !g.mixedBlock) ? 8 : 7;
        g.region1Count = 36;
      } else {
        for (int r = 0; r < 3; ++r) g.tableSelect[r] = uint8_t(br.Read(5));
        g.region0Count = uint8_t(br.Read(4));
        g.region1Count = uint8_t(br.Read(3));
      }
      if (!h.lsf) g.preflag = uint8_t(br.Read(1));
      g.scalefacScale = uint8_t(br.Read(1));
      g.count1Table = uint8_t(br.Read(1));
    }
  }
}

// Scale factors of one granule and channel. Long blocks use `lng` (22
// bands), short blocks `shrt` (13 bands by 3 windows).
struct ScaleFactors {
  uint8_t lng[22];
  uint8_t shrt[13][3];
  uint8_t preflag;
};

void ReadScaleFactorsMpeg1(BitReader& br, const Mp3GranuleInfo& g, const uint8_t* scfsi, uint32_t gr,
                           ScaleFactors* sf) {
  uint32_t s1 = kSlen[0][g.scalefacCompress], s2 = kSlen[1][g.scalefacCompress];
  sf->preflag = g.preflag;
  if (g.windowSwitching && g.blockType == 2) {
    uint32_t sfb = 0;
    if (g.mixedBlock) {
      for (; sfb < 8; ++sfb) sf->lng[sfb] = uint8_t(br.Read(s1));
      sfb = 3;
    }
    for (; sfb < 6; ++sfb)
      for (int w = 0; w < 3; ++w) sf->shrt[sfb][w] = uint8_t(br.Read(s1));
    for (; sfb < 12; ++sfb)
      for (int w = 0; w < 3; ++w) sf->shrt[sfb][w] = uint8_t(br.Read(s2));
    for (int w = 0; w < 3; ++w) sf->shrt[12][w] = 0;
    return;
  }
  static const uint8_t kGroup[5] = {0, 6, 11, 16, 21};
  for (int b = 0; b < 4; ++b) {
    if (gr == 1 && scfsi[b]) continue;
    uint32_t n = b < 2 ? s1 : s2;
    for (int sfb = kGroup[b]; sfb < kGroup[b + 1]; ++sfb) sf->lng[sfb] = uint8_t(br.Read(n));
  }
  sf->lng[21] = 0;
}

void ReadScaleFactorsLsf(BitReader& br, const Mp3GranuleInfo& g, bool intensityRight, ScaleFactors* sf) {
  uint32_t slen[4] = {};
  uint32_t table;
  uint32_t c = g.scalefacCompress;
  sf->preflag = 0;
  if (intensityRight) {
    c >>= 1;
    if (c < 180) {
      slen[0] = c / 36, slen[1] = (c % 36) / 6, slen[2] = (c % 36) % 6, table = 3;
    } else if (c < 244) {
      c -= 180;
      slen[0] = (c & 63) >> 4, slen[1] = (c & 15) >> 2, slen[2] = c & 3, table = 4;
    } else {
      c -= 244;
      slen[0] = c / 3, slen[1] = c % 3, table = 5;
    }
  } else if (c < 400) {
    slen[0] = (c >> 4) / 5, slen[1] = (c >> 4) % 5, slen[2] = (c & 15) >> 2, slen[3] = c & 3, table = 0;
  } else if (c < 500) {
    c -= 400;
    slen[0] = (c >> 2) / 5, slen[1] = (c >> 2) % 5, slen[2] = c & 3, table = 1;
  } else {
    c -= 500;
    slen[0] = c / 3, slen[1] = c % 3, table = 2;
    sf->preflag = 1;
  }
  bool isShort = g.windowSwitching && g.blockType == 2;
  uint32_t kind = isShort ? (g.mixedBlock ? 2 : 1) : 0;
  const uint8_t* counts = kLsfSfbCount[table][kind];
  uint32_t k = 0;
  for (int part = 0; part < 4; ++part) {
    uint32_t bits = slen[part];
    for (uint32_t n = 0; n < counts[part]; ++n, ++k) {
      uint8_t v = uint8_t(br.Read(bits));
      if (kind == 0 || (kind == 2 && k < 6)) {
        sf->lng[k] = v;
      } else {
        uint32_t s = kind == 2 ? k - 6 + 9 : k;
        sf->shrt[s / 3][s % 3] = v;
      }
    }
  }
  if (kind == 0) {
    for (; k < 22; ++k) sf->lng[k] = 0;
  } else {
    for (int w = 0; w < 3; ++w) sf->shrt[12][w] = 0;
  }
}

// Decodes the big values and count-1 quadruples into `q`; returns how many
// values may be non-zero (a multiple of 2, at most 576).
uint32_t DecodeHuffman(const uint8_t* res, uint32_t pos, uint32_t end, const Mp3GranuleInfo& g, bool mpeg25,
                       const uint16_t* sfbLong, const uint16_t* sfbShort, int32_t* q) {
  const Mp3Tables& t = g_mp3Tables;
  uint32_t bigEnd = g.bigValues * 2u;
  uint32_t r1, r2;
  if (g.windowSwitching && g.blockType == 2 && !g.mixedBlock) {
    r1 = sfbShort[3] * 3u;
    r2 = 576;
  } else if (g.windowSwitching && g.blockType == 2 && !mpeg25) {
    // Mixed blocks: region 0 is the long part (the lower-rate bands would
    // put it at 54 samples; streams and decoders in use take 36).
    r1 = 36;
    r2 = 576;
  } else if (g.windowSwitching) {
    r1 = sfbLong[8];
    r2 = 576;
  } else {
    uint32_t a = g.region0Count + 1u, b = g.region0Count + g.region1Count + 2u;
    r1 = sfbLong[a > 22 ? 22 : a];
    r2 = sfbLong[b > 22 ? 22 : b];
  }
  if (r1 > bigEnd) r1 = bigEnd;
  if (r2 > bigEnd) r2 = bigEnd;
  uint32_t bounds[3] = {r1, r2, bigEnd};
  uint32_t i = 0;
  for (int region = 0; region < 3; ++region) {
    uint32_t stop = bounds[region];
    uint32_t table = g.tableSelect[region];
    uint32_t start = t.huffStart[table];
    if (start == 0xFFFFFFFFu) {
      for (; i < stop; ++i) q[i] = 0;
      continue;
    }
    const uint32_t* first = t.huffPool + start;
    uint32_t lin = t.linbits[table];
    for (; i < stop; i += 2) {
      if (pos >= end) {
        // The granule's bits ran out: the rest is silence.
        for (; i < bigEnd; ++i) q[i] = 0;
        return i;
      }
      uint64_t w = LoadBigEndian64(res + (pos >> 3)) << (pos & 7);
      uint32_t e = first[w >> 56];
      if (e & MP3_HUFF_LINK) {
        uint32_t bits = (e >> 24) & 15;
        e = t.huffPool[(e & 0xFFFFFF) + uint32_t((w << 8) >> (64 - bits))];
      }
      uint32_t len = (e >> 8) & 31;
      w <<= len;
      uint32_t used = len;
      int32_t x = int32_t((e >> 4) & 15), y = int32_t(e & 15);
      // Escapes are rare and take a branch; the sign bits, as good as
      // random, are applied without one.
      if (x == 15 && lin) {
        x += int32_t(w >> (64 - lin));
        w <<= lin;
        used += lin;
      }
      {
        const uint32_t has = x != 0;
        const int32_t neg = -int32_t(uint32_t(w >> 63) & has);
        x = (x ^ neg) - neg;
        w <<= has;
        used += has;
      }
      if (y == 15 && lin) {
        y += int32_t(w >> (64 - lin));
        w <<= lin;
        used += lin;
      }
      {
        const uint32_t has = y != 0;
        const int32_t neg = -int32_t(uint32_t(w >> 63) & has);
        y = (y ^ neg) - neg;
        used += has;
      }
      pos += used;
      q[i] = x;
      q[i + 1] = y;
    }
  }
  // Count-1 region: quadruples of -1, 0, 1 until the granule's bits end.
  i = bigEnd;
  while (i + 4 <= 576 && pos < end) {
    uint64_t w = LoadBigEndian64(res + (pos >> 3)) << (pos & 7);
    uint32_t v, len;
    if (g.count1Table) {
      v = uint32_t(~(w >> 60)) & 15;
      len = 4;
    } else {
      uint32_t e = t.count1A[w >> 58];
      v = e & 15;
      len = e >> 4;
    }
    w <<= len;
    uint32_t used = len;
    int32_t out[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t has = (v >> (3 - k)) & 1;
      const int32_t neg = -int32_t(uint32_t(w >> 63) & has);
      out[k] = (int32_t(has) ^ neg) - neg;
      w <<= has;
      used += has;
    }
    pos += used;
    // A quadruple that runs past the granule's end is not part of it.
    if (pos > end) break;
    q[i] = out[0], q[i + 1] = out[1], q[i + 2] = out[2], q[i + 3] = out[3];
    i += 4;
  }
  return i;
}

// Requantises `q` into `xr` (zero above `count`).
void Requantise(const int32_t* q, uint32_t count, const Mp3GranuleInfo& g, const ScaleFactors& sf,
                const uint16_t* sfbLong, const uint16_t* sfbShort, bool lsf, float* xr) {
  const Mp3Tables& t = g_mp3Tables;
  memset(xr, 0, 576 * sizeof(float));
  int base = int(g.globalGain) - 210 + MP3_GAIN_OFFSET;
  uint32_t shift = 1 + g.scalefacScale;
  auto band = [&](uint32_t from, uint32_t to, int gainIndex) {
    if (to > count) to = count;
    if (gainIndex < 0) gainIndex = 0;
    float gain = t.gainPow[gainIndex];
    // Signs are as good as random: they go in by their bit, not by a branch.
    for (uint32_t i = from; i < to; ++i) {
      int32_t v = q[i];
      uint32_t sign = uint32_t(v) & 0x80000000u;
      float m = t.pow43[uint32_t(v < 0 ? -v : v)] * gain;
      uint32_t bits;
      memcpy(&bits, &m, sizeof bits);
      bits ^= sign;
      memcpy(&xr[i], &bits, sizeof bits);
    }
  };
  bool isShort = g.windowSwitching && g.blockType == 2;
  uint32_t sfb = 0, at = 0;
  uint32_t longBands = isShort ? (g.mixedBlock ? (lsf ? 6u : 8u) : 0u) : 22u;
  for (; sfb < longBands && at < count; ++sfb) {
    uint32_t pre = sf.preflag ? kPretab[sfb] : 0;
    band(sfbLong[sfb], sfbLong[sfb + 1], base - int((sf.lng[sfb] + pre) << shift));
    at = sfbLong[sfb + 1];
  }
  if (!isShort) return;
  for (sfb = g.mixedBlock ? 3 : 0; sfb < 13 && sfbShort[sfb] * 3u < count; ++sfb) {
    uint32_t width = sfbShort[sfb + 1] - sfbShort[sfb];
    uint32_t start = sfbShort[sfb] * 3u;
    for (uint32_t w = 0; w < 3; ++w) {
      int gi = base - int(8 * g.subblockGain[w]) - int(sf.shrt[sfb][w] << shift);
      band(start + w * width, start + (w + 1) * width, gi);
    }
  }
}

inline void MidSide(float* l, float* r, uint32_t from, uint32_t to) {
  const float k = 0.70710678118654752f;
  for (uint32_t i = from; i < to; ++i) {
    float m = l[i], s = r[i];
    l[i] = (m + s) * k;
    r[i] = (m - s) * k;
  }
}

// Intensity stereo of one band (or one window of a short band): the right
// channel takes the left's values scaled. Position 7 is the illegal one
// that leaves the band to mid/side or plain stereo, in both syntaxes (the
// lower-rate standard names the largest value of the band's width instead;
// streams and decoders in use keep 7), and MPEG-1 has no positions above it.
inline void IntensityBand(const Mp3Header& h, const Mp3GranuleInfo& right, uint32_t pos, float* l, float* r,
                          uint32_t from, uint32_t to, bool ms) {
  const Mp3Tables& t = g_mp3Tables;
  if (pos == 7 || (!h.lsf && pos > 7)) {
    if (ms) MidSide(l, r, from, to);
    return;
  }
  const float* k = h.lsf ? t.isLsf[right.scalefacCompress & 1][pos & 31] : t.isMpeg1[pos];
  for (uint32_t i = from; i < to; ++i) {
    float v = l[i];
    l[i] = v * k[0];
    r[i] = v * k[1];
  }
}

void Stereo(const Mp3Header& h, const Mp3GranuleInfo& right, const ScaleFactors& sfr,
            const uint16_t* sfbLong, const uint16_t* sfbShort, float* l, float* r, uint32_t* count) {
  bool ms = h.mode == 1 && (h.modeExt & 2);
  bool is = h.mode == 1 && (h.modeExt & 1);
  uint32_t n = count[0] > count[1] ? count[0] : count[1];
  count[0] = count[1] = n;
  if (!is) {
    if (ms) MidSide(l, r, 0, n);
    return;
  }
  // The intensity region starts above the right channel's last non-zero value.
  if (!(right.windowSwitching && right.blockType == 2)) {
    int last = -1;
    for (int i = 575; i >= 0; --i)
      if (r[i] != 0.0f) {
        last = i;
        break;
      }
    uint32_t sfb = 0;
    while (sfb < 22 && int(sfbLong[sfb + 1]) <= last) ++sfb;
    uint32_t isStart = last < 0 ? 0 : sfb + 1;
    if (ms) MidSide(l, r, 0, isStart < 22 ? sfbLong[isStart] : 576);
    for (uint32_t b = isStart; b < 22; ++b) {
      uint32_t src = b == 21 ? 20 : b;
      IntensityBand(h, right, sfr.lng[src], l, r, sfbLong[b], sfbLong[b + 1], ms);
    }
    count[0] = count[1] = 576;
    return;
  }
  uint32_t firstShort = right.mixedBlock ? 3 : 0;
  bool shortNonZero = false;
  for (uint32_t w = 0; w < 3; ++w) {
    int lastSfb = int(firstShort) - 1;
    for (uint32_t sfb = firstShort; sfb < 13; ++sfb) {
      uint32_t width = sfbShort[sfb + 1] - sfbShort[sfb];
      const float* p = r + sfbShort[sfb] * 3 + w * width;
      for (uint32_t i = 0; i < width; ++i)
        if (p[i] != 0.0f) {
          lastSfb = int(sfb);
          break;
        }
    }
    if (lastSfb >= int(firstShort)) shortNonZero = true;
    for (uint32_t sfb = firstShort; sfb < 13; ++sfb) {
      uint32_t width = sfbShort[sfb + 1] - sfbShort[sfb];
      uint32_t from = sfbShort[sfb] * 3 + w * width;
      if (int(sfb) <= lastSfb) {
        if (ms) MidSide(l, r, from, from + width);
        continue;
      }
      uint32_t src = sfb == 12 ? 11 : sfb;
      IntensityBand(h, right, sfr.shrt[src][w], l, r, from, from + width, ms);
    }
  }
  if (right.mixedBlock) {
    uint32_t longBands = h.lsf ? 6 : 8;
    uint32_t isStart = longBands;
    if (!shortNonZero) {
      int last = -1;
      for (int i = int(sfbLong[longBands]) - 1; i >= 0; --i)
        if (r[i] != 0.0f) {
          last = i;
          break;
        }
      uint32_t sfb = 0;
      while (sfb < longBands && int(sfbLong[sfb + 1]) <= last) ++sfb;
      isStart = last < 0 ? 0 : sfb + 1;
    }
    if (ms) MidSide(l, r, 0, sfbLong[isStart]);
    for (uint32_t b = isStart; b < longBands; ++b)
      IntensityBand(h, right, sfr.lng[b], l, r, sfbLong[b], sfbLong[b + 1], ms);
  }
  count[0] = count[1] = 576;
}

// Puts short-block values in the order the hybrid filter bank reads them:
// per subband, the three windows interleaved.
void Reorder(float* xr, const Mp3GranuleInfo& g, const uint16_t* sfbShort) {
  float tmp[576];
  uint32_t sfb = g.mixedBlock ? 3 : 0;
  uint32_t from = sfbShort[sfb] * 3;
  for (; sfb < 13; ++sfb) {
    uint32_t start = sfbShort[sfb] * 3, width = sfbShort[sfb + 1] - sfbShort[sfb];
    for (uint32_t w = 0; w < 3; ++w)
      for (uint32_t i = 0; i < width; ++i) tmp[start + i * 3 + w] = xr[start + w * width + i];
  }
  memcpy(xr + from, tmp + from, (576 - from) * sizeof(float));
}

void Antialias(float* xr, uint32_t subbands) {
  const Mp3Tables& t = g_mp3Tables;
  for (uint32_t sb = 1; sb < subbands; ++sb) {
    float* a = xr + sb * 18;
    for (int i = 0; i < 8; ++i) {
      float lo = a[-1 - i], hi = a[i];
      a[-1 - i] = lo * t.aaCs[i] - hi * t.aaCa[i];
      a[i] = hi * t.aaCs[i] + lo * t.aaCa[i];
    }
  }
}

// One subband of a long block: 18 values to 36, windowed, overlap-added.
inline void ImdctLong(const float* in, float* overlap, const float* win, float* out) {
  const Mp3Tables& t = g_mp3Tables;
  Mp3F4 acc[5] = {};
  for (int k = 0; k < 18; ++k) {
    Mp3F4 x = {in[k], in[k], in[k], in[k]};
    const Mp3F4* row = reinterpret_cast<const Mp3F4*>(t.imdctLong[k]);
    acc[0] += x * row[0];
    acc[1] += x * row[1];
    acc[2] += x * row[2];
    acc[3] += x * row[3];
    acc[4] += x * row[4];
  }
  float u[20];
  memcpy(u, acc, sizeof u);
  float x[36];
  for (int i = 0; i < 9; ++i) {
    x[i] = u[i];
    x[17 - i] = -u[i];
    x[18 + i] = u[9 + i];
    x[35 - i] = u[9 + i];
  }
  for (int i = 0; i < 18; ++i) {
    out[i] = x[i] * win[i] + overlap[i];
    overlap[i] = x[18 + i] * win[18 + i];
  }
}

inline void ImdctShort(const float* in, float* overlap, const float* win, float* out) {
  const Mp3Tables& t = g_mp3Tables;
  float z[36] = {};
  for (int w = 0; w < 3; ++w) {
    float u[6] = {};
    for (int k = 0; k < 6; ++k) {
      float x = in[3 * k + w];
      for (int r = 0; r < 6; ++r) u[r] += x * t.imdctShort[k][r];
    }
    float y[12];
    for (int i = 0; i < 3; ++i) {
      y[i] = u[i];
      y[5 - i] = -u[i];
      y[6 + i] = u[3 + i];
      y[11 - i] = u[3 + i];
    }
    for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] += y[i] * win[i];
  }
  for (int i = 0; i < 18; ++i) {
    out[i] = z[i] + overlap[i];
    overlap[i] = z[18 + i];
  }
}

// The hybrid filter bank of one channel and granule; writes each subband's
// 18 samples to time[subband] (two more slots of padding follow).
void Hybrid(float* xr, float* overlap, const Mp3GranuleInfo& g, uint32_t subbands, float (*time)[20]) {
  const Mp3Tables& t = g_mp3Tables;
  float out[18];
  uint32_t type = g.windowSwitching ? g.blockType : 0;
  for (uint32_t sb = 0; sb < 32; ++sb) {
    float* ov = overlap + sb * 18;
    if (sb >= subbands) {
      memcpy(out, ov, sizeof out);
      memset(ov, 0, 18 * sizeof(float));
    } else if (type == 2 && !(g.mixedBlock && sb < 2)) {
      ImdctShort(xr + sb * 18, ov, t.window[2], out);
    } else {
      ImdctLong(xr + sb * 18, ov, t.window[type == 2 ? 0 : type], out);
    }
    if (sb & 1)
      for (int i = 1; i < 18; i += 2) out[i] = -out[i];
    memcpy(time[sb], out, sizeof out);
  }
}

// The unscaled cosine transform X[n] = sum s[k] cos(pi n (2k + 1) / 2N) by
// halving: the even outputs are the transform of the sums s[k] + s[N-1-k],
// the odd ones pairs of outputs of the transform of the scaled differences.
// Each lane is one time slot. `scale` holds this level's factors, then the
// next levels'.
template <int N>
struct SynthDct {
  static void Run(const Mp3F4* in, Mp3F4* out, const float* scale) {
    Mp3F4 sum[N / 2], diff[N / 2], even[N / 2], odd[N / 2];
    for (int k = 0; k < N / 2; ++k) {
      sum[k] = in[k] + in[N - 1 - k];
      diff[k] = (in[k] - in[N - 1 - k]) * scale[k];
    }
    SynthDct<N / 2>::Run(sum, even, scale + N / 2);
    SynthDct<N / 2>::Run(diff, odd, scale + N / 2);
    for (int m = 0; m < N / 2; ++m) {
      out[2 * m] = even[m];
      out[2 * m + 1] = m + 1 < N / 2 ? odd[m] + odd[m + 1] : odd[m];
    }
  }
};
template <>
struct SynthDct<1> {
  static void Run(const Mp3F4* in, Mp3F4* out, const float*) { out[0] = in[0]; }
};

inline Mp3F4 Reversed(Mp3F4 x) { return Mp3F4{x[3], x[2], x[1], x[0]}; }
inline void StoreF4(float* at, Mp3F4 x) { memcpy(at, &x, sizeof x); }

// Polyphase synthesis of a granule (32 subbands of 18 samples in time[sb])
// into 16-bit PCM, written every `stride` samples. The matrixing runs on four
// time slots at once; each slot's 64 values of V then come from the 32
// transform outputs X: V[0..15] = X[16..31], V[16] = 0, V[17..32] =
// -X[31..16], V[33..48] = -X[15..0] and V[48..63] = -X[0..15].
void Synthesis(float* v, uint32_t* offset, const float (*time)[20], int16_t* pcm, uint32_t stride) {
  const Mp3Tables& t = g_mp3Tables;
  for (int group = 0; group < 18; group += 4) {
    Mp3F4 in[32], x[32];
    for (int k = 0; k < 32; ++k) memcpy(&in[k], time[k] + group, sizeof in[k]);
    SynthDct<32>::Run(in, x, t.synthDct);
    const int slots = group + 4 <= 18 ? 4 : 18 - group;
    for (int lane = 0; lane < slots; ++lane) {
      *offset = (*offset + 15) & 15;
      float* block = v + *offset * 64;
      Mp3F4 xs[8];  // X[0..31] of this slot
      for (int c = 0; c < 8; ++c)
        xs[c] = Mp3F4{x[4 * c][lane], x[4 * c + 1][lane], x[4 * c + 2][lane], x[4 * c + 3][lane]};
      for (int c = 0; c < 4; ++c) {
        StoreF4(block + 4 * c, xs[4 + c]);
        StoreF4(block + 17 + 4 * c, -Reversed(xs[7 - c]));
        StoreF4(block + 33 + 4 * c, -Reversed(xs[3 - c]));
      }
      for (int c = 0; c < 4; ++c) StoreF4(block + 48 + 4 * c, -xs[c]);
      block[16] = 0.0f;
      Mp3F4 sum[8] = {};
      for (int i = 0; i < 8; ++i) {
        const Mp3F4* even = reinterpret_cast<const Mp3F4*>(v + ((*offset + 2 * i) & 15) * 64);
        const Mp3F4* odd = reinterpret_cast<const Mp3F4*>(v + ((*offset + 2 * i + 1) & 15) * 64 + 32);
        const Mp3F4* de = reinterpret_cast<const Mp3F4*>(t.synthWindow + 64 * i);
        const Mp3F4* dodd = reinterpret_cast<const Mp3F4*>(t.synthWindow + 64 * i + 32);
        for (int j = 0; j < 8; ++j) sum[j] += even[j] * de[j] + odd[j] * dodd[j];
      }
      const Mp3F4 hi = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
      const Mp3F4 lo = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
      const Mp3F4 magic = {12582912.0f, 12582912.0f, 12582912.0f, 12582912.0f};
      int16_t* o = pcm + size_t(group + lane) * 32 * stride;
      for (int j = 0; j < 8; ++j) {
        Mp3F4 y = sum[j];
        y = y > hi ? hi : y;
        y = y < lo ? lo : y;
        // Adding 1.5 * 2^23 rounds to the nearest integer in the low bits.
        y += magic;
        int32_t bits[4];
        memcpy(bits, &y, sizeof bits);
        for (int k = 0; k < 4; ++k) o[(j * 4 + k) * stride] = int16_t(bits[k] - 0x4B400000);
      }
    }
  }
}

// Makes room for `n` more bytes: when the reservoir would pass its limit,
// its last 4,096 bytes move down to the start, keeping the bits in order.
void MakeReservoirRoom(Mp3Decoder* dec, uint32_t n) {
  if (dec->resFill + n > MP3_RESERVOIR_LIMIT) {
    uint32_t keep = dec->resFill < MP3_RESERVOIR_KEEP ? dec->resFill : MP3_RESERVOIR_KEEP;
    memmove(dec->reservoir, dec->reservoir + dec->resFill - keep, keep);
    dec->resFill = keep;
  }
}

// Appends n bytes of main data, of which `avail` are in the stream; the rest
// (past the end of the data) are zeros.
void AppendMainData(Mp3Decoder* dec, const uint8_t* src, uint32_t avail, uint32_t n) {
  uint8_t* dst = dec->reservoir + dec->resFill;
  uint32_t copy = avail < n ? avail : n;
  memcpy(dst, src, copy);
  memset(dst + copy, 0, n - copy);
  dec->resFill += n;
  // Bit reads run ahead of the data by a few dozen bytes at most (a load of
  // eight bytes after the scale factors of a granule whose bits ran out):
  // only the slack is cleared, not the whole stale tail.
  const size_t tail = sizeof dec->reservoir - dec->resFill;
  memset(dec->reservoir + dec->resFill, 0, tail < 64 ? tail : 64);
}

// Decodes the frame whose header and side information are in the context
// and whose main data begins at bit `start` of the reservoir. Returns false
// for a frame the standard forbids.
bool DecodeFrame(Mp3Decoder* dec, uint32_t start, int16_t* pcm) {
  const Mp3Header& h = dec->header;
  uint32_t group = h.lsf ? (h.mpeg25 ? 6 : 3) : 0;
  const uint16_t* sfbLong = kMp3SfbLong[group + h.sampleRateIndex];
  const uint16_t* sfbShort = kMp3SfbShort[group + h.sampleRateIndex];
  uint32_t nch = dec->channels;
  uint32_t availBits = dec->resFill * 8;
  uint32_t pos = start;
  ScaleFactors sf[2];
  memset(sf, 0, sizeof sf);
  alignas(16) float xr[2][576];
  int32_t q[576];
  alignas(16) float time[32][20] = {};  // the padding slots stay zero
  for (uint32_t gr = 0; gr < dec->granules; ++gr) {
    uint32_t count[2] = {};
    for (uint32_t ch = 0; ch < nch; ++ch) {
      const Mp3GranuleInfo& g = dec->side.gr[gr][ch];
      if (g.windowSwitching && g.blockType == 0) return false;
      uint32_t end = pos + g.part23Length;
      uint32_t clipped = end < availBits ? end : availBits;
      BitReader br{dec->reservoir, pos < availBits ? pos : availBits};
      if (h.lsf)
        ReadScaleFactorsLsf(br, g, ch == 1 && h.mode == 1 && (h.modeExt & 1), &sf[ch]);
      else
        ReadScaleFactorsMpeg1(br, g, dec->side.scfsi[ch], gr, &sf[ch]);
      uint32_t n = DecodeHuffman(dec->reservoir, br.pos, clipped, g, h.mpeg25, sfbLong, sfbShort, q);
      count[ch] = n;
      Requantise(q, n, g, sf[ch], sfbLong, sfbShort, h.lsf, xr[ch]);
      pos = end;
    }
    if (nch == 2 && h.mode == 1) Stereo(h, dec->side.gr[gr][1], sf[1], sfbLong, sfbShort, xr[0], xr[1], count);
    for (uint32_t ch = 0; ch < nch; ++ch) {
      const Mp3GranuleInfo& g = dec->side.gr[gr][ch];
      uint32_t subbands;
      if (g.windowSwitching && g.blockType == 2) {
        Reorder(xr[ch], g, sfbShort);
        if (g.mixedBlock) Antialias(xr[ch], 2);
        subbands = 32;
      } else {
        uint32_t used = (count[ch] + 17) / 18;
        Antialias(xr[ch], used < 32 ? used + 1 : 32);
        subbands = used < 32 ? used + 1 : 32;
      }
      Hybrid(xr[ch], dec->overlap[ch], g, subbands, time);
      Synthesis(dec->synth[ch], &dec->synthOffset[ch], time, pcm + gr * 576 * nch + ch, nch);
    }
  }
  return true;
}

}  // namespace

int Mp3Open(Mp3Decoder* dec, const void* data, size_t size, Mp3WaveFormat* format) {
  EDASSERTMSG(g_mp3Tables.ready, "Mp3InitTables has not run");
  EDASSERT(dec);
  memset(dec, 0, sizeof *dec);
  dec->data = static_cast<const uint8_t*>(data);
  dec->size = data ? size : 0;
  // The first frame fixes the stream's format, so a sync found inside other
  // bytes (a stream cut from a longer one) must be confirmed by a matching
  // header where the frame ends, unless the data ends there. Without any
  // confirmed frame within reach the first candidate stands (a lone frame
  // followed by a tag).
  size_t at = 0, firstAt = 0;
  Mp3Header h, firstHeader;
  bool any = false;
  for (size_t from = 0;; from = at + 1) {
    if (!FindFrame(dec, from, &at, &h, 0)) {
      if (!any) return 0;
      at = firstAt, h = firstHeader;
      break;
    }
    if (!any) firstAt = at, firstHeader = h, any = true;
    size_t next = at + FrameBytes(h);
    Mp3Header n;
    if (next + 4 > dec->size) break;
    if (ParseHeader(dec->data + next, &n) && n.lsf == h.lsf && n.mpeg25 == h.mpeg25 &&
        n.sampleRateIndex == h.sampleRateIndex && HeaderChannels(n) == HeaderChannels(h))
      break;
  }
  // Decoding starts at that frame: the bytes before it hold none.
  dec->pos = at;
  dec->first = h;
  dec->header = h;
  dec->sampleRate = HeaderSampleRate(h);
  dec->channels = HeaderChannels(h);
  dec->granules = h.lsf ? 1 : 2;
  if (format) {
    format->formatTag = MP3_FORMAT_PCM;
    format->channels = uint16_t(dec->channels);
    format->samplesPerSec = dec->sampleRate;
    format->avgBytesPerSec = dec->sampleRate * dec->channels * 2;
    format->blockAlign = uint16_t(dec->channels * 2);
    format->bitsPerSample = 16;
    format->extraSize = 0;
  }
  return 1;
}

int Mp3Decode(Mp3Decoder* dec, uint8_t** output, uint32_t* room) {
  EDASSERTMSG(g_mp3Tables.ready, "Mp3InitTables has not run");
  EDASSERT(dec && output && *output && room);
  if (!dec->sampleRate) return 0;
  uint32_t pcmBytes = dec->granules * 576 * dec->channels * 2;
  for (;;) {
    size_t at;
    Mp3Header h;
    if (!FindFrame(dec, dec->pos, &at, &h)) {
      dec->pos = dec->size;
      return 0;
    }
    dec->pos = at;
    if (*room < pcmBytes) return -2;
    dec->header = h;
    uint32_t crc = h.protection ? 2 : 0;
    uint32_t sideBytes = SideInfoBytes(h);
    uint32_t headBytes = 4 + crc + sideBytes;
    dec->frameSize = FrameBytes(h);
    dec->mainDataSize = dec->frameSize > headBytes ? dec->frameSize - headBytes : 0;
    // Side information that the data cuts short reads as zeros.
    uint8_t sideBuf[32 + 8] = {};
    size_t sideAt = at + 4 + crc;
    size_t have = sideAt < dec->size ? dec->size - sideAt : 0;
    memcpy(sideBuf, dec->data + sideAt, have < sideBytes ? have : sideBytes);
    ReadSideInfo(h, sideBuf, &dec->side);
    size_t mainAt = sideAt + sideBytes;
    size_t mainAvail = mainAt < dec->size ? dec->size - mainAt : 0;
    dec->pos = at + (dec->frameSize > headBytes ? dec->frameSize : headBytes);
    if (dec->pos > dec->size) dec->pos = dec->size;
    // The main data of this frame begins mainDataBegin bytes before its own.
    uint32_t n = dec->mainDataSize;
    MakeReservoirRoom(dec, n);
    uint32_t held = dec->resFill;
    AppendMainData(dec, dec->data + (mainAt < dec->size ? mainAt : dec->size),
                   uint32_t(mainAvail < n ? mainAvail : n), n);
    if (dec->side.mainDataBegin > held) continue;
    dec->resBitPos = (held - dec->side.mainDataBegin) * 8;
    alignas(16) int16_t pcm[2 * 1152];
    if (!DecodeFrame(dec, dec->resBitPos, pcm)) continue;
    memcpy(*output, pcm, pcmBytes);
    *output += pcmBytes;
    *room -= pcmBytes;
    return 1;
  }
}

uint32_t Mp3FrameSamples(uint32_t samplesPerSec, uint32_t channels, uint32_t bytesPerSample) {
  EDASSERTMSG(g_mp3Tables.ready, "Mp3InitTables has not run");
  EDASSERT(channels == 1 || channels == 2);
  EDASSERT(bytesPerSample == 2);
  return (samplesPerSec < 32000 ? 576u : 1152u) * channels * bytesPerSample;
}
