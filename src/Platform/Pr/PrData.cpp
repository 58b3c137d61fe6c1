// The account and character preference blocks: a 16-bit version, then
// sections [byte tag][u16 length][payload], little-endian. Blocks come from
// the servers, so every length is checked before use; blocks of older
// versions are brought up to date by one converter per version step.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BitIoApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Pr/PrInternal.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint8_t kSecBools = 'f';
constexpr uint8_t kSecKeyMap = 'K';
constexpr uint8_t kSecKeyMapOld = 'k';
constexpr uint8_t kSecTexts = 's';
constexpr uint8_t kSecValues = 'v';
constexpr uint8_t kSecWindows = 'w';

constexpr uint32_t kMaxTextChars = 254;  // so that characters + 1 fits the length byte

// Placement bits 2 to 5 travel as bits 1 to 4 of an entry's flag byte.
constexpr uint32_t kEntryShortH = 0x20;
constexpr uint32_t kEntryShortV = 0x40;

// The bytes of an entry's two pairs after its flag byte.
uint32_t EntryPairBytes(uint32_t flag) {
  return (flag & kEntryShortH ? 2 : 4) + (flag & kEntryShortV ? 2 : 4);
}

uint16_t CurrentVersion(uint32_t group) {
  return group == PR_GROUP_ACCOUNT ? PR_BLOCK_VERSION_ACCOUNT : PR_BLOCK_VERSION_CHARACTER;
}

// ---- Writing ------------------------------------------------------------------------

void PutU8(Array<uint8_t>* out, uint32_t v) { out->Add(uint8_t(v)); }
void PutU16(Array<uint8_t>* out, uint32_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  out->Append(b, 2);
}

uint32_t BeginSection(Array<uint8_t>* out, uint8_t tag) {
  PutU8(out, tag);
  PutU16(out, 0);
  return out->Count();
}

void EndSection(Array<uint8_t>* out, uint32_t start) {
  uint32_t length = out->Count() - start;
  EDASSERTMSG(length <= 0xFFFF, "PrEncodeBlock: section too long");
  (*out)[start - 2] = uint8_t(length);
  (*out)[start - 1] = uint8_t(length >> 8);
}

// A set of tags below PR_TAG_LIMIT, written as whole 32-bit words.
struct TagSet {
  uint32_t words[(PR_TAG_LIMIT + 31) / 32] = {};
  void Add(uint32_t tag) { words[tag / 32] |= 1u << (tag % 32); }
  bool Has(uint32_t tag) const { return words[tag / 32] >> (tag % 32) & 1; }
  uint32_t Bytes() const {
    for (uint32_t w = sizeof words / sizeof words[0]; w > 0; --w)
      if (words[w - 1]) return w * 4;
    return 0;
  }
  void PutBits(Array<uint8_t>* out, uint32_t bytes) const {
    for (uint32_t i = 0; i < bytes; ++i) PutU8(out, words[i / 4] >> (i % 4 * 8));
  }
  void Put(Array<uint8_t>* out) const {
    PutU8(out, Bytes());
    PutBits(out, Bytes());
  }
};

void EncodeBools(uint32_t group, Array<uint8_t>* out) {
  TagSet tags, truth;
  for (uint32_t id = 0; id < PR_BOOL_COUNT; ++id) {
    if (kPrBools[id].group != group) continue;
    tags.Add(kPrBools[id].tag);
    if (PrGetBool(id)) truth.Add(kPrBools[id].tag);
  }
  tags.Put(out);
  truth.PutBits(out, tags.Bytes());
}

void EncodeKeyMap(Array<uint8_t>* out) {
  uint32_t defaults[PR_KEYMAP_WORDS];
  PrGetHost().getDefaultKeyMap(defaults);
  const uint32_t* map = PrGetKeyMap();
  uint32_t count = 0;
  for (uint32_t i = 0; i < PR_KEYMAP_WORDS; ++i) count += map[i] != defaults[i];
  PutU16(out, count);
  for (uint32_t i = 0; i < PR_KEYMAP_WORDS; ++i) {
    if (map[i] == defaults[i]) continue;
    EDASSERTMSG(map[i] <= 0xFFFF, "PrEncodeBlock: key-map value above 0xFFFF");
    PutU16(out, i);
    PutU16(out, map[i]);
  }
}

void EncodeTexts(uint32_t group, Array<uint8_t>* out) {
  for (uint32_t id = 0; id < PR_STRING_COUNT; ++id) {
    if (kPrStrings[id].group != group) continue;
    const wchar* text = PrGetString(id);
    size_t chars = StrLenW(text);
    if (chars > kMaxTextChars) chars = kMaxTextChars;
    PutU8(out, chars + 1);
    for (size_t i = 0; i < chars; ++i) PutU16(out, text[i]);
    PutU16(out, 0);
  }
}

uint32_t WidthCode(uint32_t value) {
  if (value < 8) return 0;
  if (value < 128) return 1;
  if (value < 32768) return 2;
  return 3;
}

void EncodeValues(uint32_t group, Array<uint8_t>* out) {
  TagSet tags;
  for (uint32_t id = 0; id < PR_VALUE_COUNT; ++id)
    if (kPrValues[id].group == group) tags.Add(kPrValues[id].tag);
  tags.Put(out);
  BitWriter writer;
  BitWriterInit(&writer, out);
  for (uint32_t tag = 0; tag < PR_TAG_LIMIT; ++tag) {
    if (!tags.Has(tag)) continue;
    uint32_t value = PrGetValueMapped(uint32_t(PrValueByTag(tag)));
    uint32_t w = WidthCode(value);
    BitWriterPut(&writer, 2, w);
    BitWriterPut(&writer, 4u << w, value);
  }
  BitWriterFlush(&writer);
}

// One axis of a placement as (first, second); short when both fit a byte.
struct Pair {
  int32_t first, second;
  bool isShort;
};

Pair EncodeAxis(uint32_t flags, uint32_t lowAnchor, uint32_t highAnchor, float lowF, float highF) {
  int64_t lo = MathRoundToInt(lowF), hi = MathRoundToInt(highF);
  int64_t first, second;
  if (flags & lowAnchor) {
    first = lo, second = hi - lo;
  } else if (flags & highAnchor) {
    first = hi, second = lo - hi;
  } else {
    first = lo, second = lo + hi;
  }
  if (second < 0) second = 0;
  // The long form's fields are 16 bits; a value past them is kept at the edge
  // rather than wrapped into another place.
  if (first < -32768) first = -32768;
  if (first > 32767) first = 32767;
  if (second > 65535) second = 65535;
  return Pair{int32_t(first), int32_t(second), second < 255 && first >= -126 && first <= 126};
}

void PutPair(Array<uint8_t>* out, const Pair& p) {
  if (p.isShort) {
    PutU8(out, uint32_t(p.first));
    PutU8(out, uint32_t(p.second));
  } else {
    PutU16(out, uint32_t(p.first));
    PutU16(out, uint32_t(p.second));
  }
}

void EncodeWindows(uint32_t group, Array<uint8_t>* out) {
  constexpr uint32_t kShown = PR_WINDOW_VISIBLE | PR_WINDOW_DEFAULT;
  TagSet tags;
  PrWindowPlacement windows[PR_WINDOW_COUNT];
  for (uint32_t id = 0; id < PR_WINDOW_COUNT; ++id) {
    if (kPrWindows[id].group != group) continue;
    PrGetWindow(id, &windows[id]);
    if ((windows[id].flags & kShown) != kShown) tags.Add(kPrWindows[id].tag);
  }
  tags.Put(out);
  for (uint32_t tag = 0; tag < PR_TAG_LIMIT; ++tag) {
    if (!tags.Has(tag)) continue;
    const PrWindowPlacement& w = windows[PrWindowByTag(tag)];
    Pair h = EncodeAxis(w.flags, PR_WINDOW_ANCHOR_LEFT, PR_WINDOW_ANCHOR_RIGHT, w.left, w.right);
    Pair v = EncodeAxis(w.flags, PR_WINDOW_ANCHOR_BOTTOM, PR_WINDOW_ANCHOR_TOP, w.bottom, w.top);
    uint32_t flag = (w.flags & PR_WINDOW_VISIBLE) | (w.flags >> 2 & 0xF) << 1;
    if (h.isShort) flag |= kEntryShortH;
    if (v.isShort) flag |= kEntryShortV;
    PutU8(out, flag);
    PutPair(out, h);
    PutPair(out, v);
  }
}

// ---- Reading ------------------------------------------------------------------------

using Reader = ByteReader;

// [byte n][n 16-bit units]: the units, with n; null when cut short.
const uint8_t* TakeCounted(Reader* r, uint32_t* n) {
  return r->U8(n) ? r->Take(size_t(*n) * 2) : nullptr;
}

// A tag set as read: [byte n][n bytes].
struct TagBits {
  const uint8_t* bits = nullptr;
  uint32_t bytes = 0;
  bool Read(Reader* r) {
    if (!r->U8(&bytes)) return false;
    bits = r->Take(bytes);
    return bits != nullptr;
  }
  bool Has(uint32_t tag) const { return tag / 8 < bytes && (bits[tag / 8] >> (tag % 8) & 1); }
  uint32_t Limit() const { return bytes * 8; }
};

bool DecodeBools(uint32_t group, Reader* r) {
  TagBits tags;
  if (!tags.Read(r)) return false;
  const uint8_t* truth = r->Take(tags.bytes);
  if (!truth) return false;
  for (uint32_t tag = 0; tag < tags.Limit(); ++tag) {
    if (!tags.Has(tag)) continue;
    int id = PrBoolByTag(tag);
    if (id < 0 || kPrBools[id].group != group) continue;
    PrStoreBool(uint32_t(id), truth[tag / 8] >> (tag % 8) & 1, false);
  }
  return true;
}

// Takes the listed words into the current map and installs it, also when the
// list breaks off.
bool DecodeKeyMap(Reader* r, bool wide) {
  uint32_t map[PR_KEYMAP_WORDS];
  std::memcpy(map, PrGetKeyMap(), sizeof map);
  uint32_t count = 0;
  bool ok = wide ? r->U16(&count) : r->U8(&count);
  for (uint32_t i = 0; ok && i < count; ++i) {
    uint32_t index = 0, value = 0;
    ok = wide ? r->U16(&index) && r->U16(&value) : r->U8(&index) && r->U8(&value);
    ok = ok && index < PR_KEYMAP_WORDS;
    if (ok) map[index] = value;
  }
  PrStoreKeyMap(map, false);
  return ok;
}

bool DecodeTexts(uint32_t group, Reader* r) {
  for (uint32_t id = 0; id < PR_STRING_COUNT; ++id) {
    if (kPrStrings[id].group != group) continue;
    uint32_t n;
    const uint8_t* chars = TakeCounted(r, &n);
    if (!chars) return false;
    // n is at most 255, so the copy and its terminator stay within the text.
    wchar text[PR_STRING_CHARS];
    for (uint32_t i = 0; i < n; ++i) text[i] = wchar(chars[2 * i] | chars[2 * i + 1] << 8);
    text[n] = 0;
    PrStoreString(id, text, false);
  }
  return true;
}

bool DecodeValues(uint32_t group, Reader* r) {
  TagBits tags;
  if (!tags.Read(r)) return false;
  BitReader bits;
  BitReaderInit(&bits, r->pos, r->Left());
  for (uint32_t tag = 0; tag < tags.Limit(); ++tag) {
    if (!tags.Has(tag)) continue;
    uint32_t w = BitReaderRead(&bits, 2);
    uint32_t value = BitReaderRead(&bits, 4u << w);
    if (BitReaderError(&bits)) return false;
    int id = PrValueByTag(tag);
    if (id < 0 || kPrValues[id].group != group) continue;
    PrStoreValue(uint32_t(id), PrUnmapValue(uint32_t(id), value), false);
  }
  return true;
}

bool ReadPair(Reader* r, bool isShort, int32_t* first, int32_t* second) {
  const uint8_t* p = r->Take(isShort ? 2 : 4);
  if (!p) return false;
  if (isShort) {
    *first = int8_t(p[0]);
    *second = p[1];
  } else {
    *first = int16_t(ByteGetU16(p));
    *second = int32_t(ByteGetU16(p + 2));
  }
  return true;
}

void DecodeAxis(uint32_t flags, uint32_t lowAnchor, uint32_t highAnchor, int32_t first, int32_t second,
                float* low, float* high) {
  if (flags & lowAnchor) {
    *low = float(first), *high = float(first + second);
  } else if (flags & highAnchor) {
    *high = float(first), *low = float(first + second);
  } else {
    *low = float(first), *high = float(second - first);
  }
}

bool DecodeWindows(uint32_t group, Reader* r) {
  TagBits tags;
  if (!tags.Read(r)) return false;
  for (uint32_t tag = 0; tag < tags.Limit(); ++tag) {
    if (!tags.Has(tag)) continue;
    uint32_t flag;
    int32_t h1, h2, v1, v2;
    if (!r->U8(&flag) || !ReadPair(r, flag & kEntryShortH, &h1, &h2) ||
        !ReadPair(r, flag & kEntryShortV, &v1, &v2))
      return false;
    int id = PrWindowByTag(tag);
    if (id < 0 || kPrWindows[id].group != group) continue;
    PrWindowPlacement p;
    p.flags = (flag & PR_WINDOW_VISIBLE) | (flag >> 1 & 0xF) << 2;
    DecodeAxis(p.flags, PR_WINDOW_ANCHOR_LEFT, PR_WINDOW_ANCHOR_RIGHT, h1, h2, &p.left, &p.right);
    DecodeAxis(p.flags, PR_WINDOW_ANCHOR_BOTTOM, PR_WINDOW_ANCHOR_TOP, v1, v2, &p.bottom, &p.top);
    PrStoreWindow(uint32_t(id), &p, false);
  }
  return true;
}

// Applies the sections of a current block; false when one cannot be read.
bool DecodeSections(uint32_t group, Reader* r) {
  while (r->Left()) {
    uint32_t tag, length;
    if (!r->U8(&tag) || !r->U16(&length)) return false;
    const uint8_t* payload = r->Take(length);
    if (!payload) return false;
    Reader s{payload, payload + length};
    bool ok = true;
    switch (tag) {
      case kSecBools: ok = DecodeBools(group, &s); break;
      case kSecKeyMap:
      case kSecKeyMapOld:
        if (group == PR_GROUP_ACCOUNT) ok = DecodeKeyMap(&s, tag == kSecKeyMap);
        break;
      case kSecTexts: ok = DecodeTexts(group, &s); break;
      case kSecValues: ok = DecodeValues(group, &s); break;
      case kSecWindows: ok = DecodeWindows(group, &s); break;
      default: break;  // unknown sections are skipped
    }
    if (!ok) return false;
  }
  return true;
}

// ---- Converters from older versions ---------------------------------------------------
//
// Blocks before account version 4 and character version 5 have no section
// lengths: each converter knows the payload of every section it accepts and
// fails on any other tag. Each reads a whole block and writes the next
// version's whole block.

using Converter = bool (*)(Reader* r, Array<uint8_t>* out);

// Copies n bytes through.
bool Copy(Reader* r, size_t n, Array<uint8_t>* out) {
  const uint8_t* p = r->Take(n);
  if (p) out->Append(p, uint32_t(n));
  return p != nullptr;
}

// Copies [byte n][n 16-bit units] through: an old key-map, flag or text
// section without length.
bool CopyCounted(Reader* r, Array<uint8_t>* out) {
  uint32_t n;
  const uint8_t* p = TakeCounted(r, &n);
  if (!p) return false;
  PutU8(out, n);
  out->Append(p, n * 2);
  return true;
}

// Blocks of account versions 1 and 2 and character version 3 hold a flag
// section, converted by `bools`, and old key-map sections, copied.
bool FlagsAndKeyMap(Reader* r, Array<uint8_t>* out, bool (*bools)(Reader*, Array<uint8_t>*)) {
  while (r->Left()) {
    uint32_t tag;
    if (!r->U8(&tag)) return false;
    PutU8(out, tag);
    bool ok = tag == kSecBools ? bools(r, out) : tag == kSecKeyMapOld && CopyCounted(r, out);
    if (!ok) return false;
  }
  return true;
}

// Account 1 -> 2: one flag word becomes a tag set of two bytes and its values.
bool Account1Bools(Reader* r, Array<uint8_t>* out) {
  uint32_t w;
  if (!r->U16(&w)) return false;
  PutU16(out, 120);
  PutU16(out, (w & 0x38) | (~w & 0x40));
  return true;
}
bool Account1To2(Reader* r, Array<uint8_t>* out) { return FlagsAndKeyMap(r, out, Account1Bools); }

// Account 2 -> 3 and character 4 -> 5 read two flag words.
bool PutTwoWordBools(Reader* r, Array<uint8_t>* out) {
  const uint8_t* p = r->Take(4);
  if (!p) return false;
  PutU8(out, 2);
  out->Append(p, 4);
  return true;
}
bool Account2To3(Reader* r, Array<uint8_t>* out) { return FlagsAndKeyMap(r, out, PutTwoWordBools); }

// The length of an old window section's payload: [byte n][n-byte tag set]
// then one entry per tag, clearing the visible bit of tags 44 to 72 in `out`.
bool CopyOldWindows(Reader* r, Array<uint8_t>* out) {
  TagBits tags;
  if (!tags.Read(r)) return false;
  PutU8(out, tags.bytes);
  out->Append(tags.bits, tags.bytes);
  for (uint32_t tag = 0; tag < tags.Limit(); ++tag) {
    if (!tags.Has(tag)) continue;
    uint32_t flag;
    if (!r->U8(&flag)) return false;
    if (tag >= 44 && tag <= 72) flag &= ~PR_WINDOW_VISIBLE;
    PutU8(out, flag);
    if (!Copy(r, EntryPairBytes(flag), out)) return false;
  }
  return true;
}

// Account 3 -> 4: every section gets its 16-bit length.
bool Account3To4(Reader* r, Array<uint8_t>* out) {
  while (r->Left()) {
    uint32_t tag;
    if (!r->U8(&tag)) return false;
    uint32_t start = BeginSection(out, uint8_t(tag));
    bool ok;
    switch (tag) {
      case kSecBools:
      case kSecKeyMapOld:
      case kSecTexts: ok = CopyCounted(r, out); break;
      case kSecWindows: ok = CopyOldWindows(r, out); break;
      default: ok = false; break;
    }
    if (!ok) return false;
    EndSection(out, start);
  }
  return true;
}

// Account 4 to 8: the sections stay as they are.
bool SameSections(Reader* r, Array<uint8_t>* out) { return Copy(r, r->Left(), out); }

// Character 2 -> 3: [flag byte][byte pairs ...] becomes a flag-word section
// and, when there were pairs, an old key-map section.
bool Character2To3(Reader* r, Array<uint8_t>* out) {
  uint32_t flags;
  if (!r->U8(&flags)) return false;
  size_t pairs = r->Left() / 2;
  if (r->Left() % 2 || pairs > 255) return false;
  PutU8(out, kSecBools);
  PutU16(out, (flags & 1 ? 0x08 : 0) | (flags & 2 ? 0x10 : 0) | (flags & 4 ? 0x20 : 0));
  if (pairs) {
    PutU8(out, kSecKeyMapOld);
    PutU8(out, pairs);
    return Copy(r, pairs * 2, out);
  }
  return true;
}

// Character 3 -> 4: one flag word w becomes [w][w].
bool Character3Bools(Reader* r, Array<uint8_t>* out) {
  uint32_t w;
  if (!r->U16(&w)) return false;
  PutU16(out, w);
  PutU16(out, w);
  return true;
}
bool Character3To4(Reader* r, Array<uint8_t>* out) { return FlagsAndKeyMap(r, out, Character3Bools); }

// Character 4 -> 5: the flags get a length; key map and windows are dropped.
bool Character4To5(Reader* r, Array<uint8_t>* out) {
  while (r->Left()) {
    uint32_t tag, n;
    if (!r->U8(&tag)) return false;
    if (tag == kSecBools) {
      uint32_t start = BeginSection(out, kSecBools);
      if (!PutTwoWordBools(r, out)) return false;
      EndSection(out, start);
    } else if (tag == kSecKeyMapOld) {
      if (!TakeCounted(r, &n)) return false;
    } else if (tag == kSecWindows) {
      // [byte n] entries of a tag byte, a flag byte and two pairs.
      if (!r->U8(&n)) return false;
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* head = r->Take(2);
        if (!head || !r->Take(EntryPairBytes(head[1]))) return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// Converters by the version they read; null where none exists.
constexpr Converter kAccountSteps[PR_BLOCK_VERSION_ACCOUNT] = {
    nullptr, Account1To2, Account2To3, Account3To4, SameSections, SameSections, SameSections, SameSections,
};
constexpr Converter kCharacterSteps[PR_BLOCK_VERSION_CHARACTER] = {
    nullptr, nullptr, Character2To3, Character3To4, Character4To5,
};

}  // namespace

bool PrConvertBlock(uint32_t group, uint32_t size, const void* bytes, Array<uint8_t>* out) {
  EDASSERTMSG(group == PR_GROUP_ACCOUNT || group == PR_GROUP_CHARACTER, "PrConvertBlock: group");
  if (size < 2 || !bytes) return false;
  auto* data = static_cast<const uint8_t*>(bytes);
  uint32_t version = ByteGetU16(data);
  if (version > CurrentVersion(group)) return false;
  const Converter* steps = group == PR_GROUP_ACCOUNT ? kAccountSteps : kCharacterSteps;
  Array<uint8_t> in;
  in.Append(data, size);
  for (; version < CurrentVersion(group); ++version) {
    if (!steps[version]) return false;
    Reader r{in.Data() + 2, in.Data() + in.Count()};
    out->SetCount(0);
    PutU16(out, version + 1);
    if (!steps[version](&r, out)) return false;
    std::swap(in, *out);
  }
  std::swap(in, *out);
  return true;
}

void PrEncodeBlock(uint32_t group, Array<uint8_t>* out) {
  EDASSERTMSG(group == PR_GROUP_ACCOUNT || group == PR_GROUP_CHARACTER, "PrEncodeBlock: group");
  PutU16(out, CurrentVersion(group));
  uint32_t at = BeginSection(out, kSecBools);
  EncodeBools(group, out);
  EndSection(out, at);
  if (group == PR_GROUP_ACCOUNT) {
    at = BeginSection(out, kSecKeyMap);
    EncodeKeyMap(out);
    EndSection(out, at);
  }
  at = BeginSection(out, kSecTexts);
  EncodeTexts(group, out);
  EndSection(out, at);
  at = BeginSection(out, kSecValues);
  EncodeValues(group, out);
  EndSection(out, at);
  at = BeginSection(out, kSecWindows);
  EncodeWindows(group, out);
  EndSection(out, at);
}

void PrDecodeBlock(uint32_t group, uint32_t size, const void* bytes) {
  EDASSERTMSG(group == PR_GROUP_ACCOUNT || group == PR_GROUP_CHARACTER, "PrDecodeBlock: group");
  EDASSERTMSG(PrIsLoaded(), "PrDecodeBlock: preferences not loaded");
  if (size < 2 || !bytes) return;
  auto* data = static_cast<const uint8_t*>(bytes);
  uint32_t version = ByteGetU16(data);
  if (version > CurrentVersion(group)) return;
  Array<uint8_t> converted;
  if (version < CurrentVersion(group)) {
    if (!PrConvertBlock(group, size, data, &converted)) return;
    data = converted.Data();
    size = converted.Count();
  }
  Reader r{data + 2, data + size};
  DecodeSections(group, &r);
  if (group != PR_GROUP_ACCOUNT) return;
  // Windows whose layout changed in later versions start again from their defaults.
  static constexpr uint8_t kResets[][3] = {{4, 18, 56}, {5, 7, 7}, {6, 73, 73}, {7, 55, 55}};
  for (const auto& reset : kResets) {
    if (version != reset[0]) continue;
    PrStoreDefaultWindow(reset[1], false);
    PrStoreDefaultWindow(reset[2], false);
  }
}

void PrApplyAccountBlob(uint32_t size, const void* bytes) {
  EDASSERTMSG(size || !bytes, "PrApplyAccountBlob: bytes without a size");
  PrDecodeBlock(PR_GROUP_ACCOUNT, size, bytes);
  PrGetHost().setKeyMap(PrGetKeyMap());
}

void PrApplyCharacterBlob(uint32_t size, const void* bytes) {
  EDASSERTMSG(size || !bytes, "PrApplyCharacterBlob: bytes without a size");
  PrWindowPlacement w;
  PrGetWindow(93, &w);
  w.flags &= ~PR_WINDOW_VISIBLE;
  PrStoreWindow(93, &w, false);
  PrDecodeBlock(PR_GROUP_CHARACTER, size, bytes);
}
