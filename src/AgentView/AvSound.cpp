// The agents' 3D sounds: hits chosen by weapon class and struck material with
// a crowd layer when many land at once, a model's own sounds picked from the
// sound slots of its file, a projectile's incoming sound, body sounds by
// state flags and the parameterised spell sound.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvInternal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace {

// Hit sounds by (weapon class, material bit); bit 0x200 sounds as 0x40.
// Only class 1's rows are known; the other classes fall back by hit index.
struct AvSoundHitRow {
  uint32_t hitClass;
  uint32_t material;
  uint32_t file;
};
constexpr AvSoundHitRow kAvSoundHitRows[] = {
    {1, 0x1, 79815},  {1, 0x2, 87269},  {1, 0x4, 79822},   {1, 0x8, 79828},    {1, 0x10, 175198},
    {1, 0x20, 89729}, {1, 0x40, 79839}, {1, 0x80, 79840},  {1, 0x100, 175204}, {1, 0x200, 79839},
};
// By hit index 0-14; 0 for none.
constexpr uint32_t kAvSoundCrowd[AV_SOUND_HIT_INDICES] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027};
// AvSoundHit reads this by the caller's hit index, after the row table has given no file. Indices
// 8 to 14 have an entry here and are also what AvSoundWeaponHitIndex returns for the weapon types
// it lists.
constexpr uint32_t kAvSoundFallback[AV_SOUND_HIT_INDICES] = {0,      0,      0,      0,      0,
                                                             0,      0,      0,      111858, 107746,
                                                             111859, 107738, 111861, 107742, 111860};
constexpr uint32_t kAvSoundSingle[1] = {230194};
constexpr uint32_t kAvSoundIndexAsDefault = 3;  // a hit index 0 without its model's sound
// Material bits stay below this step, so two classes can't share a key: class 1 with material 0x40
// gives 0x10040.
constexpr uint32_t kAvSoundRowsStep = 0x10000;  // class x 65536 + material bit
// Brings the smallest regular action, kind 1 with variant 1 and index 0, to key number 0: 2 + 20 +
// 0 - 22.
constexpr int32_t kAvSoundActionBias = 22;
constexpr float kAvSoundIncomingAt = 0.9f;
constexpr float kAvSoundIncomingLead = 0.22f;
constexpr float kAvSoundIncomingLeastMs = 100;
constexpr float kAvSoundIncomingMostMs = 3600000;  // a flight time beyond an hour is no flight
constexpr uint32_t kAvSoundCrowdChance = 6;        // one crowd in so many busy hits

struct AvSoundRowRec {
  HashLink link;
  uint32_t key = 0;
  uint32_t file = 0;
};

// A ring of hit counts over time. The bucket k steps after the oldest is at (index + k) modulo the
// bucket count, and total must equal the sum of counts whenever AvSoundWindowAdd returns.
struct AvSoundWindow {
  uint32_t counts[AV_SOUND_WINDOW_BUCKETS] = {};
  uint32_t total = 0;
  uint32_t index = 0;  // the oldest bucket
  double start = 0;    // when the oldest bucket began
  bool begun = false;
};

struct AvSoundState {
  Hash<AvSoundRowRec>* rows = nullptr;
  AvSoundRowRec* rowRecs = nullptr;
  // Shared by the calls to AvSoundModelSlot, which must find it empty and leave it empty.
  Array<const wchar*> scratch{8};
  AvSoundWindow window;
};
AvSoundState s_avSound;

const AvSoundCalls kAvSoundRealCalls = {SndCreate3d, SndScriptSignal, SndDetach,
                                        [](HSound sound) { HandleClose(sound); }};
// Never null: AvSoundSetCalls puts the real calls back when it is given null.
const AvSoundCalls* s_avSoundCalls = &kAvSoundRealCalls;

SndVec3 AvSoundAt(const Vec3& p) { return {p.x, p.y, p.z}; }

struct AvSoundSignal {
  uint32_t key;
  uint32_t value;
};

// Creates, signals, lets it play out and closes the handle.
void AvSoundPlayNamed(const wchar* name, uint32_t flags, const Vec3& position, float range,
                      const AvSoundSignal* signals = nullptr, uint32_t signalCount = 0) {
  const SndVec3 at = AvSoundAt(position);
  HSound sound = s_avSoundCalls->create3d(name, flags, &at, range);
  // A sound that can't be created is dropped silently; the callers get no result to test.
  if (!sound) return;
  for (uint32_t i = 0; i < signalCount; ++i) s_avSoundCalls->signal(sound, signals[i].key, signals[i].value);
  s_avSoundCalls->detach(sound);
  s_avSoundCalls->close(sound);
}

void AvSoundPlayFile(uint32_t file, uint32_t flags, const Vec3& position, float range,
                     const AvSoundSignal* signals = nullptr, uint32_t signalCount = 0) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  AvSoundPlayNamed(name, flags, position, range, signals, signalCount);
}

uint32_t AvSoundFlags(uint32_t base, uint32_t attached) { return base | (attached ? AV_SOUND_ATTACHED : 0); }

// Gives 0 for no row, and also before startup, after shutdown, for no material and for an index
// out of range, so the caller needs just one test before falling back.
uint32_t AvSoundTableFile(uint32_t hitIndex, uint32_t material) {
  if (!s_avSound.rows || material == 0 || hitIndex >= AV_SOUND_HIT_INDICES) return 0;
  const uint32_t key = hitIndex * kAvSoundRowsStep + material;
  const AvSoundRowRec* r = s_avSound.rows->Find(key, [key](const AvSoundRowRec& rec) { return rec.key == key; });
  return r ? r->file : 0;
}

// The model's sound for a material: its two keys, then the common key.
const wchar* AvSoundMaterialSlot(HModel model, uint32_t material) {
  if (material == 0) return nullptr;
  // The highest set bit selects the key pair: material 0x40 has bit width 7 and so uses bit 6. The
  // return for 0 above keeps the subtraction from wrapping.
  const uint32_t bit = uint32_t(std::bit_width(material) - 1);
  if (bit < AV_SOUND_MATERIALS) {
    for (uint32_t key : AV_SOUND_MATERIAL_KEYS[bit]) {
      if (const wchar* name = AvSoundModelSlot(model, key)) return name;
    }
  }
  // Also reached by a bit beyond the key table. A hit without any material has already left with
  // null and doesn't try the common key.
  return AvSoundModelSlot(model, AV_SOUND_COMMON_KEY);
}

}  // namespace

// The slot keys beside the impact key are our own numbering, which the
// content builder's models follow.
constexpr std::array<uint32_t, AV_SOUND_IMPACT_KEY_COUNT> AV_SOUND_IMPACT_KEYS = [] {
  std::array<uint32_t, AV_SOUND_IMPACT_KEY_COUNT> t{};
  t[0] = 0x300F0AA8;  // a projectile's impact
  for (uint32_t i = 1; i < t.size(); ++i) t[i] = 0x3A5E0000u + i;
  return t;
}();
// Two consecutive keys for each material bit, tried in this order: bit 6 has 0x3A5D000C, then
// 0x3A5D000D.
constexpr std::array<std::array<uint32_t, 2>, AV_SOUND_MATERIALS> AV_SOUND_MATERIAL_KEYS = [] {
  std::array<std::array<uint32_t, 2>, AV_SOUND_MATERIALS> t{};
  for (uint32_t b = 0; b < t.size(); ++b) t[b] = {0x3A5D0000u + b * 2, 0x3A5D0000u + b * 2 + 1};
  return t;
}();
constexpr std::array<uint32_t, AV_SOUND_ACTION_KEY_COUNT> AV_SOUND_ACTION_KEYS = [] {
  std::array<uint32_t, AV_SOUND_ACTION_KEY_COUNT> t{};
  for (uint32_t n = 0; n < t.size(); ++n) t[n] = 0x3A5C0000u + n;
  return t;
}();

// Only the pointer is kept, so the table must outlive its use here.
void AvSoundSetCalls(const AvSoundCalls* calls) { s_avSoundCalls = calls ? calls : &kAvSoundRealCalls; }

void AvSoundStartup() {
  // Frees the table of an earlier startup, so starting twice neither leaks nor doubles the rows.
  AvSoundShutdown();
  constexpr uint32_t kCount = uint32_t(std::size(kAvSoundHitRows));
  s_avSound.rows = new Hash<AvSoundRowRec>(HASH_LINK_OFFSET(AvSoundRowRec, link));
  // The hash links these records in place, so the array must not move or be freed while the table
  // exists.
  s_avSound.rowRecs = new AvSoundRowRec[kCount];
  for (uint32_t i = 0; i < kCount; ++i) {
    AvSoundRowRec& r = s_avSound.rowRecs[i];
    r.key = kAvSoundHitRows[i].hitClass * kAvSoundRowsStep + kAvSoundHitRows[i].material;
    r.file = kAvSoundHitRows[i].file;
    s_avSound.rows->Add(&r, r.key);
  }
  AvSoundWindowReset();
}

void AvSoundShutdown() {
  // The table's links live in the records: the table goes first.
  delete s_avSound.rows;
  delete[] s_avSound.rowRecs;
  s_avSound.rows = nullptr;
  s_avSound.rowRecs = nullptr;
  s_avSound.scratch.FreeStorage();
  AvSoundWindowReset();
}

// ---- The hit window ---------------------------------------------------------------------------

void AvSoundWindowReset() { s_avSound.window = AvSoundWindow{}; }

uint32_t AvSoundWindowAdd(double t) {
  AvSoundWindow& w = s_avSound.window;
  constexpr double kWidth = AV_SOUND_WINDOW_WIDTH;
  // Twice the window without a hit, or a clock set back: the window starts anew.
  if (!w.begun || t - w.start >= 2 * AV_SOUND_WINDOW_BUCKETS * kWidth || t < w.start) {
    w = AvSoundWindow{};
    w.begun = true;
    w.start = t;
  }
  // The restart above has ruled out a negative difference and a very long gap, so the quotient
  // fits the cast and the loop below stays short.
  uint32_t k = uint32_t((t - w.start) / kWidth);
  if (k >= AV_SOUND_WINDOW_BUCKETS) {
    // Each pass retires the oldest bucket: its hits leave the total, and its emptied slot becomes
    // the newest. A k equal to the bucket count takes one pass. The start moves by whole widths,
    // which keeps the bucket borders evenly spaced.
    for (uint32_t n = k - (AV_SOUND_WINDOW_BUCKETS - 1); n > 0; --n) {
      w.total -= w.counts[w.index];
      w.counts[w.index] = 0;
      w.start += kWidth;
      w.index = (w.index + 1) % AV_SOUND_WINDOW_BUCKETS;
    }
    // The window moved on: the hit is in its newest bucket, not in the
    // oldest that goes next.
    k = AV_SOUND_WINDOW_BUCKETS - 1;
  }
  ++w.counts[(w.index + k) % AV_SOUND_WINDOW_BUCKETS];
  return ++w.total;
}

// ---- Sounds -----------------------------------------------------------------------------------

uint32_t AvSoundPickMaterial(uint32_t materials) {
  const uint32_t n = uint32_t(std::popcount(materials));
  if (n > 1) {
    // Each pass clears the lowest set bit, so every bit is left lowest for one value of skip. With
    // 0x15 and a skip of 2, 0x1 and 0x4 go and 0x10 is picked.
    for (uint32_t skip = RandUint() % n; skip > 0; --skip) materials &= materials - 1;
  }
  // Isolates the lowest set bit; an empty mask stays 0, which the lookups take as no material.
  return materials & (~materials + 1);
}

void AvSoundHit(HModel model, uint32_t hitIndex, uint32_t materials, const Vec3& position, float range,
                uint32_t flagA, uint32_t flagB, uint32_t attached) {
  // Counted before anything is chosen, so a hit that ends up silent still makes the window busier.
  const uint32_t held = AvSoundWindowAdd(AvTriggerClock());
  const uint32_t crowd = hitIndex < AV_SOUND_HIT_INDICES ? kAvSoundCrowd[hitIndex] : 0;
  // The crowd sound is a layer on top: the hit's own sound is still chosen below. It takes more
  // hits than the threshold, not just as many.
  if (held > AV_SOUND_CROWD_HITS && crowd && RandUint() % kAvSoundCrowdChance == 0)
    AvSoundPlayFile(crowd, AV_SOUND_FLAGS, position, range);
  const uint32_t material = AvSoundPickMaterial(materials);
  const AvSoundSignal all[2] = {{AV_SOUND_SIGNAL_A, 1}, {AV_SOUND_SIGNAL_B, 1}};
  AvSoundSignal signals[2];
  uint32_t signalCount = 0;
  // Signals are packed from the front, so with flagB alone signal B is in slot 0 and the count is
  // 1.
  if (flagA) signals[signalCount++] = all[0];
  if (flagB) signals[signalCount++] = all[1];
  const uint32_t flags = AvSoundFlags(AV_SOUND_HIT_FLAGS, attached);
  uint32_t index = hitIndex;
  if (index == 0) {
    if (const wchar* own = AvSoundMaterialSlot(model, material)) {
      AvSoundPlayNamed(own, flags, position, range, signals, signalCount);
      return;
    }
    index = kAvSoundIndexAsDefault;
  }
  uint32_t file = AvSoundTableFile(index, material);
  // Uses the caller's hitIndex, not the replaced index. Weapon type 3 gives hit index 9, which has
  // no row, so file 107746 plays.
  if (!file && hitIndex < AV_SOUND_HIT_INDICES) file = kAvSoundFallback[hitIndex];
  if (file) AvSoundPlayFile(file, flags, position, range, signals, signalCount);
}

const wchar* AvSoundModelSlot(HModel model, uint32_t key) {
  Array<const wchar*>& names = s_avSound.scratch;
  EDASSERTMSG(names.Count() == 0, "AvSound.cpp: the slot's scratch array is in use");
  // A model that isn't loaded counts as having no sound, and the callers move on to their next
  // choice or stay silent.
  if (!model || !ModelIsLoaded(model)) return nullptr;
  ModelGetSoundSlot(model, key, &names);
  const wchar* name = nullptr;
  if (names.Count() == 1) name = names[0];
  else if (names.Count() > 1) name = names[RandUint() % names.Count()];
  // The array holds just pointers, so the chosen name outlasts this. Without it the assertion
  // above would fail on the next call.
  names.SetCount(0);
  return name;
}

void AvSoundImpact(HModel model, uint32_t index, const Vec3& position, uint32_t attached) {
  if (index >= AV_SOUND_IMPACT_KEY_COUNT) return;
  if (const wchar* name = AvSoundModelSlot(model, AV_SOUND_IMPACT_KEYS[index]))
    AvSoundPlayNamed(name, AvSoundFlags(AV_SOUND_FLAGS, attached), position, 0);
}

void AvSoundIncoming(const Vec3& start, const Vec3& end, float flightTime, uint32_t attached) {
  // Nine tenths of the way to the target: a flight from x 0 to x 100 sounds at x 90.
  const Vec3 at{start.x + kAvSoundIncomingAt * (end.x - start.x), start.y + kAvSoundIncomingAt * (end.y - start.y),
                start.z + kAvSoundIncomingAt * (end.z - start.z)};
  // A time that is not a number takes the least.
  const float ms = std::min(std::max(kAvSoundIncomingLeastMs, (flightTime - kAvSoundIncomingLead) * 1000),
                            kAvSoundIncomingMostMs);
  // The value is in milliseconds: a flight of 1.22 s sends 1000, and one of 0.2 s would be
  // negative and sends the least, 100. The limits also keep the rounded value within the unsigned
  // type.
  const AvSoundSignal signal{AV_SOUND_INCOMING_SIGNAL, uint32_t(std::lround(ms))};
  AvSoundPlayFile(AV_SOUND_INCOMING_FILE, AvSoundFlags(AV_SOUND_HIT_FLAGS, attached), at, 0, &signal, 1);
}

void AvSoundBody(uint32_t kind, uint32_t stateFlags, const Vec3& position, uint32_t attached) {
  const int quality = SndGetQuality();
  // Quality 1 keeps attached body sounds only, quality 2 and above plays both sorts, and below 1
  // there are none.
  if (quality < 1 || (!attached && quality < 2)) return;
  struct Row {
    uint32_t flag;
    uint32_t files[2];  // kind 0, kind 1
  };
  // Row order is priority, as the first matching flag ends the search: state flags 0x22 play the
  // 0x20 row, not the 0x2 one.
  static constexpr Row kRows[] = {
      {0x20, {230139, 230128}}, {0x2, {230040, 230029}}, {0x200, {230106, 230095}}, {0x40, {230073, 230062}}};
  for (const Row& r : kRows) {
    if (stateFlags & r.flag) {
      AvSoundPlayFile(r.files[kind ? 1 : 0], AvSoundFlags(AV_SOUND_FLAGS, attached), position, 0);
      return;
    }
  }
}

void AvSoundSpell(uint32_t a, uint32_t b, uint32_t c, const Vec3& position, uint32_t attached) {
  // A body part without surface bits counts as bit 0.
  const uint32_t top = b ? uint32_t(std::bit_width(b) - 1) : 0;
  // The order differs from the parameters: c goes second, and b goes last as the number of its
  // highest bit, so a b of 0x14 sends 4.
  const AvSoundSignal signals[3] = {
      {AV_SOUND_SPELL_SIGNALS[0], a}, {AV_SOUND_SPELL_SIGNALS[1], c}, {AV_SOUND_SPELL_SIGNALS[2], top}};
  AvSoundPlayFile(AV_SOUND_SPELL_FILE, AvSoundFlags(AV_SOUND_HIT_FLAGS, attached), position, 0, signals, 3);
}

void AvSoundAction(HModel model, uint32_t index, uint32_t kind, uint32_t variant, const Vec3& position,
                   uint32_t attached) {
  EDASSERTMSG(variant != 0, "AvSoundAction: variant 0");
  if (kind == 0) kind = 2;
  // Worked out in 64 bits so that small or huge arguments can't wrap into the valid range. Kind 2,
  // variant 1, index 1 gives 4 + 20 + 1 - 22 = 3. Keys stay distinct only while index is 0 or 1
  // and a variant spans at most ten kinds; index 2 of kind 1 shares its key with index 0 of kind
  // 2.
  const int64_t n = int64_t(kind) * 2 + int64_t(variant) * 20 + int64_t(index) - kAvSoundActionBias;
  if (n < 0 || n >= int64_t(AV_SOUND_ACTION_KEY_COUNT)) return;
  if (const wchar* name = AvSoundModelSlot(model, AV_SOUND_ACTION_KEYS[size_t(n)]))
    AvSoundPlayNamed(name, AvSoundFlags(AV_SOUND_FLAGS, attached), position, 0);
}

void AvSoundSingle(uint32_t index, const Vec3& position, uint32_t attached) {
  // The table has one entry, so 0 is the only valid index.
  EDASSERTMSG(index < std::size(kAvSoundSingle), "AvSoundSingle: no such sound");
  AvSoundPlayFile(kAvSoundSingle[index], AvSoundFlags(AV_SOUND_FLAGS, attached), position, 0);
}

HSound AvSound3d(uint32_t file, const Vec3& position, uint32_t attached) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  const SndVec3 at = AvSoundAt(position);
  // Unlike the play functions, this neither detaches nor closes the sound: the caller receives the
  // handle, or null when creation fails.
  return s_avSoundCalls->create3d(name, AvSoundFlags(AV_SOUND_FLAGS, attached), &at, 0);
}

uint32_t AvSoundWeaponHitIndex(uint32_t weaponType) {
  // Types 7 and 13 share index 10. Unlisted types get 3, which has a crowd sound but no fallback
  // file.
  switch (weaponType) {
    case 3: return 9;
    case 4: return 12;
    case 5: return 13;
    case 6: return 8;
    case 7: return 10;
    case 8: return 14;
    case 11: return 11;
    case 13: return 10;
    default: return 3;
  }
}
