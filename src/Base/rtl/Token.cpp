// Token tables, character classes, colours and record upgrades.
#include "Base/rtl/TokenApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"

// ---- Named entries ------------------------------------------------------------

TokenKey::TokenKey(const wchar* name) : m_name(StrDupW(name)) {}
TokenKey::~TokenKey() { MemFree(m_name); }

bool TokenKeyEquals(const TokenKey& key, const wchar* name) { return StrCmpIW(key.Name(), name) == 0; }

// ---- Token tables -------------------------------------------------------------

void TokenTableBuild(TokenTable* table, uint32_t count, const TokenPair* pairs) {
  EDASSERT(count && count <= 0x40000000u);
  uint32_t shortest = 0xFFFFFFFF;
  for (uint32_t i = 0; i < count; ++i) {
    size_t len = StrLenW(pairs[i].token);
    EDASSERT(len);
    if (len < shortest) shortest = (uint32_t)len;
  }
  uint32_t size = 2 * count;
  if (size & (size - 1)) {
    uint32_t power = 1;
    while (power < size) power <<= 1;
    size = power;
  }
  table->size = size;
  table->mask = size - 1;
  table->shortest = shortest;
  table->tokens.SetCount(0);
  table->ids.SetCount(0);
  table->tokens.SetCapacity(size, size);
  table->ids.SetCapacity(size, size);
  table->tokens.ZeroRange(0, size);
  table->ids.ZeroRange(0, size);

  for (uint32_t i = 0; i < count; ++i) {
    uint32_t hash = StrHashIW(pairs[i].token, shortest);
    uint32_t slot = hash & table->mask;
    while (table->tokens[slot].token) slot = (slot + 1) & table->mask;
    table->tokens[slot] = {pairs[i].token, pairs[i].id, hash, (uint32_t)StrLenW(pairs[i].token)};
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t slot = (uint32_t)pairs[i].id & table->mask;
    while (table->ids[slot].token) slot = (slot + 1) & table->mask;
    table->ids[slot] = {pairs[i].token, pairs[i].id};
  }
}

// Walks the probe sequence of the text's hash (a built table always keeps
// empty slots, so the walk ends) until `match` accepts a slot.
template <typename Match>
static const TokenSlot* Probe(const TokenTable* table, const wchar* text, Match&& match) {
  EDASSERT(table->size);
  uint32_t hash = StrHashIW(text, table->shortest);
  for (uint32_t slot = hash & table->mask;; slot = (slot + 1) & table->mask) {
    const TokenSlot& s = table->tokens.Data()[slot];
    if (!s.token) return nullptr;
    if (s.hash == hash && match(s)) return &s;
  }
}

int TokenTableLookup(const TokenTable* table, const wchar* text, int32_t* id) {
  const TokenSlot* s = Probe(table, text, [text](const TokenSlot& s) { return StrCmpIW(s.token, text) == 0; });
  *id = s ? s->id : -1;
  return s != nullptr;
}

int TokenTableFind(const TokenTable* table, const wchar** cursor, int32_t* id) {
  const wchar* text = *cursor;
  const TokenSlot* s =
      Probe(table, text, [text](const TokenSlot& s) { return StrCmpIW(s.token, text, s.length) == 0; });
  *id = s ? s->id : -1;
  if (s) *cursor = text + s->length;
  return s != nullptr;
}

const wchar* TokenTableGetToken(const TokenTable* table, int32_t id) {
  EDASSERT(table->size);
  for (uint32_t slot = (uint32_t)id & table->mask;; slot = (slot + 1) & table->mask) {
    const TokenIdSlot& s = table->ids.Data()[slot];
    if (!s.token) return nullptr;
    if (s.id == id) return s.token;
  }
}

// ---- Character classes ---------------------------------------------------------

namespace {
struct CharRange {
  wchar first, last;
};
}  // namespace

static constexpr CharRange kLetterRanges[] = {
    {'A', 'Z'},         {'a', 'z'},         {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3041, 0x3094},
    {0x30A1, 0x30FE},   {0x3105, 0x3129},   {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
    {0xF900, 0xFA6A},   {0xFF21, 0xFF3A},   {0xFF41, 0xFF5A},
};

// Ascending and disjoint, numbered as the checks' range masks count them.
static constexpr CharRange kCharRanges[CHAR_RANGE_COUNT] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

static const uint8_t kCjkClasses[CHAR_CJK_LAST - CHAR_CJK_FIRST + 1] = {
#include "Base/rtl/TokenCjkTable.inc"
};

int CharIsLetter(wchar c) {
  for (const CharRange& r : kLetterRanges) {
    if (c < r.first) return 0;
    if (c <= r.last) return 1;
  }
  return 0;
}

int CharRangeIndex(wchar c) {
  uint32_t lo = 0, hi = CHAR_RANGE_COUNT;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (c > kCharRanges[mid].last) {
      lo = mid + 1;
    } else if (c < kCharRanges[mid].first) {
      hi = mid;
    } else {
      return (int)mid;
    }
  }
  return -1;
}

uint8_t CharCjkInfo(wchar c) {
  return c >= CHAR_CJK_FIRST && c <= CHAR_CJK_LAST ? kCjkClasses[c - CHAR_CJK_FIRST] : 0;
}

wchar CharToUpperAscii(wchar c) { return c >= 'a' && c <= 'z' ? wchar(c - 0x20) : c; }
wchar CharToLowerAscii(wchar c) { return c >= 'A' && c <= 'Z' ? wchar(c + 0x20) : c; }

// ---- Colours ----------------------------------------------------------------------

void RgbAverage(uint32_t n, const uint8_t (*colors)[3], uint8_t out[3]) {
  EDASSERT(n);
  for (int ch = 0; ch < 3; ++ch) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += 255u - colors[i][ch];
    out[ch] = (uint8_t)(255u - (uint32_t)(sum / n));
  }
}

void RgbToHsl(float* hue, float* saturation, float red, float green, float blue, float* lightness) {
  float maxc = red > green ? red : green;
  if (blue > maxc) maxc = blue;
  float minc = red < green ? red : green;
  if (blue < minc) minc = blue;
  float l = (maxc + minc) * 0.5f;
  *lightness = l;
  if (maxc == minc) {
    *hue = 0;
    *saturation = 0;
    return;
  }
  float range = maxc - minc;
  *saturation = l < 0.5f ? range / (maxc + minc) : range / (2.0f - maxc - minc);
  // Distance of each channel from the top, in units of the range: which
  // sixth of the circle the colour lies in follows from the largest channel.
  float rc = (maxc - red) / range;
  float gc = (maxc - green) / range;
  float bc = (maxc - blue) / range;
  float h;
  if (red == maxc) {
    h = bc - gc;
  } else if (green == maxc) {
    h = 2.0f + rc - bc;
  } else {
    h = 4.0f + gc - rc;
  }
  h /= 6.0f;
  if (h < 0) h += 1.0f;
  *hue = h;
}

static float HueChannel(float p, float q, float t) {
  if (t < 0) t += 1.0f;
  if (t > 1) t -= 1.0f;
  float v;
  if (t < 1.0f / 6.0f) {
    v = p + (q - p) * 6.0f * t;
  } else if (t < 0.5f) {
    v = q;
  } else if (t < 0.666666f) {
    v = p + (q - p) * (0.666666f - t) * 6.0f;
  } else {
    v = p;
  }
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

void HslToRgb(float* red, float* green, float hue, float saturation, float lightness, float* blue) {
  if (saturation == 0) {
    *red = *green = *blue = lightness;
    return;
  }
  float q = lightness < 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
  float p = 2.0f * lightness - q;
  *red = HueChannel(p, q, hue + 0.333333f);
  *green = HueChannel(p, q, hue);
  *blue = HueChannel(p, q, hue - 0.333333f);
}

// ---- Versioned records -------------------------------------------------------------

uint32_t DataUpgrade(uint32_t size, const void* data, uint32_t from, uint32_t to,
                     const DataUpgradeStep* steps, uintptr_t extra, Array<uint8_t>* out) {
  Array<uint8_t> work(256);
  Array<uint8_t>* arrays[2] = {out, &work};
  const Array<uint8_t>* last = nullptr;  // the latest record made, null while the input is current
  uint32_t version = from;
  for (int turn = 0; version < to && steps[version]; turn ^= 1) {
    Array<uint8_t>* target = arrays[turn];
    target->SetCount(0);
    const void* inData = last ? last->Data() : data;
    uint32_t inSize = last ? last->Count() : size;
    if (!steps[version](inSize, inData, extra, target)) {
      // Nothing half-written is handed back.
      target->SetCount(0);
      break;
    }
    last = target;
    ++version;
  }
  if (last == &work) {
    out->SetCount(0);
    out->Append(work.Data(), work.Count());
  }
  return version;
}
