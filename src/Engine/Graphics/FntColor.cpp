// Colour sets: the pixel values of the 256 coverage values of one text colour
// and font thresholds, plain and composited over a neighbour's coverage, cached
// across builds and aged out when unused.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "Engine/Image/ImgApi.h"

#include <algorithm>
#include <cstring>
#include <new>

// Turns a text colour and its thresholds into a table from coverage to finished pixel values.
// FntColorGet returns the cached set for a key or has Build fill a new one, each entry passing
// through g_convert into the target format. A table is 17 blocks of 256: the plain pixels, then
// one block per top nibble of a neighbour's coverage. Each lookup resets a set's age, which
// FntColorPurge raises until the set is freed.
#define FNT_ASSERT(expr) EDASSERTMSG(expr, "FntColor")

namespace {

constexpr uint32_t kMaxAge = 6000;

struct FntColorSet {
  uint32_t format;
  uint8_t colour[4];  // blue, green, red, alpha
  uint8_t t[2];
  uint8_t c[2];
  uint32_t table[FNT_COLOR_ENTRIES];
  uint32_t age;
  HashLink link;
};

uint32_t ConvertFromArgb(uint32_t format, uint32_t argb) {
  return ImgFormatConvertValue(PixelFormat(format), PIXEL_ARGB8888, argb);
}

FntConvertProc g_convert = ConvertFromArgb;

Hash<FntColorSet>& Cache() {
  static Hash<FntColorSet> cache(HASH_LINK_OFFSET(FntColorSet, link));
  return cache;
}

uint32_t Argb(const int32_t ch[3], uint32_t alpha) {
  return alpha << 24 | uint32_t(ch[2]) << 16 | uint32_t(ch[1]) << 8 | uint32_t(ch[0]);
}

void Build(FntColorSet* set) {
  const int32_t t0 = set->t[0], t1 = set->t[1], c0 = set->c[0], c1 = set->c[1];
  const int32_t alpha = set->colour[3];
  FNT_ASSERT(c0 != 0);
  int32_t a[256];
  for (int32_t n = 0; n < 256; ++n) {
    // The middle branch needs t0 < n < t1, so equal thresholds give a hard step and no division by
    // zero. With t = {50, 150} and alpha 255, n = 100 gives 50 * 255 / 100 = 127.
    if (n <= t0) a[n] = 0;
    else if (n < t1) a[n] = (n - t0) * alpha / (t1 - t0);
    else a[n] = alpha;
  }
  int32_t colour[3], dim[3], bright[3];
  for (int i = 0; i < 3; ++i) colour[i] = set->colour[i];
  for (int i = 0; i < 3; ++i) {
    dim[i] = colour[i] * std::min(t1, c0) / c0;
    const int32_t other = std::max(colour[(i + 1) % 3], colour[(i + 2) % 3]);
    bright[i] = std::min(255, (5 * colour[i] + other) / 3);
  }
  int32_t shade[256][3];
  for (int32_t n = 0; n < 256; ++n) {
    for (int i = 0; i < 3; ++i) {
      int32_t v;
      if (n > c0 && n < c1) v = colour[i] + (bright[i] - colour[i]) * (n - c0) / (c1 - c0);
      else if (n >= c1 && n > c0) v = bright[i];
      else if (n > t1) v = dim[i] + (colour[i] - dim[i]) * (n - t1) / (c0 - t1);
      else v = dim[i];
      shade[n][i] = v;
    }
    set->table[n] = g_convert(set->format, Argb(shade[n], uint32_t(a[n])));
  }
  // Over black: a neighbour's coverage (k = its top nibble) behind this pixel's.
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t back = a[16 * k];
    for (int32_t n = 0; n < 256; ++n) {
      // With a[n] and back both 128, m = 63 and g = 192; a channel of 200 becomes 200 * 128 / 192
      // = 133.
      const int32_t m = (255 - back) * (255 - a[n]) / 255;
      const int32_t g = 255 - m;
      int32_t ch[3] = {shade[n][0], shade[n][1], shade[n][2]};
      // m is 255 only when both alphas are 0, which is also when g would be a zero divisor.
      if (m != 255) {
        for (int32_t& v : ch) v = v * a[n] / g;
      }
      set->table[256 * (k + 1) + n] = g_convert(set->format, Argb(ch, uint32_t(g)));
    }
  }
  // a[0] is 0 for any t0, so block k = 0 has nothing behind it and must repeat the plain block.
  for (int32_t n = 0; n < 256; ++n) FNT_ASSERT(set->table[256 + n] == set->table[n]);
  set->age = 0;
}

void Free(FntColorSet* set) {
  Cache().Remove(set);
  MemFree(set);
}

}  // namespace

// The returned table belongs to the cache and lasts only until a purge frees its set.
const uint32_t* FntColorGet(uint32_t format, const uint8_t colour[4], const uint8_t t[2], const uint8_t c[2]) {
  uint32_t hash = format;
  for (int i = 0; i < 4; ++i) hash += colour[i];
  hash += t[0] + t[1] + c[0] + c[1];
  // The hash is a plain sum, so swapped colour channels collide and the whole key must be
  // compared.
  FntColorSet* set = Cache().Find(hash, [&](const FntColorSet& s) {
    return s.format == format && std::memcmp(s.colour, colour, 4) == 0 && std::memcmp(s.t, t, 2) == 0 &&
           std::memcmp(s.c, c, 2) == 0;
  });
  if (!set) {
    set = static_cast<FntColorSet*>(MemAlloc(sizeof(FntColorSet), MEM_FLAG_ZERO, __FILE__, __LINE__));
    new (&set->link) HashLink();
    set->format = format;
    std::memcpy(set->colour, colour, 4);
    std::memcpy(set->t, t, 2);
    std::memcpy(set->c, c, 2);
    Build(set);
    Cache().Add(set, hash);
  }
  set->age = 0;
  return set->table;
}

void FntColorPurge(int all) {
  Hash<FntColorSet>& cache = Cache();
  for (FntColorSet* set = cache.First(); set;) {
    // Taken first, because Free unlinks the set and releases its memory.
    FntColorSet* next = cache.Next(set);
    if (all || ++set->age > kMaxAge) Free(set);
    set = next;
  }
}

// Affects only sets built afterwards; cached ones keep their pixels. Null restores the default.
FntConvertProc FntColorSetConvertProc(FntConvertProc proc) {
  FntConvertProc old = g_convert;
  g_convert = proc ? proc : ConvertFromArgb;
  return old;
}

uint32_t FntColorCount() { return Cache().Count(); }

void FntColorAgeHook(uint32_t) { FntColorPurge(0); }
void FntColorFreeAllHook(uint32_t) { FntColorPurge(1); }
