// Groundcover zone definitions.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Map/ZnDefApi.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <unordered_map>

namespace {

// Creates, finds, counts and destroys zone definitions. ZnDefCreate checks the data, packs a
// definition into one heap block and enters it in the slot of its id, and in the name hash if it
// has a name. Zones then raise and lower its zone count, but a count of zero destroys nothing by
// itself: ZnDefsReleaseUnused sweeps such definitions and puts their ids on the free list, from
// which ZnDefCreate serves requests for id 0. Levels and fade starts are worked out at creation
// from the set's distance scale.
constexpr float kFadeLength[3] = {500, 1000, 2000};

// Rounds n up to a multiple of a: 13 with a = 8 gives 20 / 8 * 8 = 16.
size_t AlignUp(size_t n, size_t a) { return (n + a - 1) / a * a; }

// The hash link lies inside the block, so the definition leaves the hash before the memory is
// freed. That one free also releases its entries, names and arrays; clearing the slot is left to
// the caller.
void Destroy(ZnDefs* defs, ZnDefinition* def) {
  if (def->name) defs->byName.Remove(def);
  MemFree(def);
}

}  // namespace

// The null in slot 0 makes the first automatic id 1, which keeps id 0 free to mean "choose one".
ZnDefs::ZnDefs() : byName(HASH_LINK_OFFSET(ZnDefinition, nameLink)) { slots.Add(nullptr); }

ZnDefs::~ZnDefs() {
  for (ZnDefinition* def : slots)
    if (def) Destroy(this, def);
}

void ZnDefsFinish(ZnDefs* defs) {
  ZnDefsReleaseUnused(defs);
  for (ZnDefinition* def : defs->slots) EDASSERTMSG(!def, "ZnDef: a definition still named by zones at the end");
}

// The limits are about 9.6, 19.2, 38.4 and 76.8, so a size of 10 gives level 1 and 80 gives level
// 4. A size that is not a number fails each comparison and also ends at level 4.
uint32_t ZnDefLevelOfSize(float size) {
  for (uint32_t level = 0; level < ZN_LEVELS - 1; ++level)
    if (static_cast<float>(96u << level) * 0.1f > size) return level;
  return ZN_LEVELS - 1;
}

// Level 0 jumps instead of scaling evenly: 1920 at scale 1 but 7680 at scale 2.
uint32_t ZnLevelDistance(uint32_t level, uint32_t distanceScale) {
  static constexpr uint32_t kBase[ZN_LEVELS] = {1920, 4416, 7296, 12288, 15360};
  if (level == 0 && distanceScale >= 2) return 3840 * distanceScale;
  return kBase[level] * distanceScale;
}

float ZnDefFadeStart(uint32_t level, uint32_t fadeClass, uint32_t distanceScale) {
  const uint32_t d = ZnLevelDistance(level, distanceScale);
  const uint32_t length = static_cast<uint32_t>(kFadeLength[fadeClass <= 2 ? fadeClass : 1]);
  const uint32_t half = d / 2;
  // Fading starts one fade length before the view distance, but not before half of it. Level 1 at
  // scale 1 with class 1 gives 4416 - 1000 = 3416; level 0 with class 2 gives 960, as 2000 exceeds
  // 1920. Testing d > length first keeps the unsigned subtraction from wrapping.
  return static_cast<float>(d > length && d - length > half ? d - length : half);
}

// The checks all come before the allocation and the first change to defs, so a refused definition
// leaves the set as it was.
ZnDefinition* ZnDefCreate(ZnDefs* defs, uint32_t id, const wchar* name, uint32_t entryCount,
                          const ZnDefEntryData* entries, uint32_t modelCount, const float* weights,
                          const uint32_t* flags, const wchar* const* names) {
  uint64_t m = 0;
  for (uint32_t i = 0; i < entryCount; ++i) {
    const ZnDefEntryData& e = entries[i];
    // Written as a negated range so that a variance that is not a number is refused too.
    if (!(e.scaleVariance >= 0 && e.scaleVariance <= ZN_SCALE_VARIANCE_MAX)) {
      LogMsg(2, "Zones: zone id #%u has a scale variance outside 0 to 0.5", id);
      return nullptr;
    }
    // Placed instances keep their model's index in a byte.
    if (e.modelCount > ZN_ENTRY_MODELS_MAX) {
      LogMsg(2, "Zones: zone id #%u has an entry of %u models", id, e.modelCount);
      return nullptr;
    }
    if (e.noise >= ZN_NOISE_KINDS) {
      LogMsg(2, "Zones: zone id #%u has noise kind %u", id, e.noise);
      return nullptr;
    }
    m += e.modelCount;
  }
  if (m != modelCount) {
    LogMsg(2, "Zones: zone id #%u names %u models but its entries hold %llu", id, modelCount,
           static_cast<unsigned long long>(m));
    return nullptr;
  }
  if (id >= ZN_DEF_ID_LIMIT || (id != 0 && id < defs->slots.Count() && defs->slots[id])) {
    LogMsg(2, "Zones: zone id #%u is taken or out of range", id);
    return nullptr;
  }
  if (m == 0) LogMsg(1, "Zones: Zone id #%d has zero models", static_cast<int>(id));

  // One block: header, name, entries, then the per-model arrays.
  const size_t nameChars = name ? StrLenW(name) + 1 : 0;
  size_t modelChars = 0;
  for (uint32_t k = 0; k < modelCount; ++k) modelChars += StrLenW(names[k]) + 1;
  size_t at = sizeof(ZnDefinition);
  const size_t nameAt = at;
  at = AlignUp(at + nameChars * sizeof(wchar), alignof(ZnDefEntry));
  const size_t entriesAt = at;
  at += entryCount * sizeof(ZnDefEntry);
  const size_t weightsAt = at;
  at += modelCount * sizeof(float);
  const size_t flagsAt = at;
  at += modelCount * sizeof(uint32_t);
  const size_t charsAt = at;
  // The text may end at any wchar boundary, so the pointer arrays need aligning again. The float
  // distances come last, where they need no padding.
  at = AlignUp(at + modelChars * sizeof(wchar), alignof(void*));
  const size_t namePtrsAt = at;
  at += modelCount * sizeof(const wchar*);
  const size_t modelsAt = at;
  at += modelCount * sizeof(ZnModelInfo*);
  const size_t distancesAt = at;
  at += modelCount * sizeof(float);
  // The zero fill is what makes the model pointers null and the draw distances 0 at the start;
  // nothing below writes them.
  uint8_t* block = static_cast<uint8_t*>(MEMALLOC(at, MEM_FLAG_ZERO));

  ZnDefinition* def = new (block) ZnDefinition{};
  def->entryCount = entryCount;
  def->entries = reinterpret_cast<ZnDefEntry*>(block + entriesAt);
  if (name) {
    wchar* copy = reinterpret_cast<wchar*>(block + nameAt);
    std::memcpy(copy, name, nameChars * sizeof(wchar));
    def->name = copy;
  }
  float* w = reinterpret_cast<float*>(block + weightsAt);
  uint32_t* f = reinterpret_cast<uint32_t*>(block + flagsAt);
  wchar* text = reinterpret_cast<wchar*>(block + charsAt);
  const wchar** ptrs = reinterpret_cast<const wchar**>(block + namePtrsAt);
  ZnModelInfo** models = reinterpret_cast<ZnModelInfo**>(block + modelsAt);
  float* distances = reinterpret_cast<float*>(block + distancesAt);
  if (modelCount) {
    std::memcpy(w, weights, modelCount * sizeof(float));
    std::memcpy(f, flags, modelCount * sizeof(uint32_t));
  }
  for (uint32_t k = 0; k < modelCount; ++k) {
    const size_t len = StrLenW(names[k]) + 1;
    std::memcpy(text, names[k], len * sizeof(wchar));
    ptrs[k] = text;
    text += len;
  }

  if (id == 0) {
    // Takes the most recently freed id, or else the one just past the end: with slots 0 to 4 in
    // use, that is 5.
    id = defs->freeIds.IsEmpty() ? defs->slots.Count() : defs->freeIds.Pop();
  }
  if (id >= defs->slots.Count()) {
    const uint32_t from = defs->slots.Count();
    defs->slots.GrowToCount(id + 1);
    // An id far past the end leaves a gap. Id 9 on 5 slots clears slots 5 to 9, so that lookups
    // and sweeps find null there.
    for (uint32_t i = from; i <= id; ++i) defs->slots[i] = nullptr;
  }
  // An id given by the data leaves the free list.
  for (uint32_t i = 0; i < defs->freeIds.Count(); ++i)
    if (defs->freeIds[i] == id) defs->freeIds.DeleteAt(i--);
  def->id = id;
  defs->slots[id] = def;
  if (def->name) defs->byName.Add(def, StrHashIW(def->name));

  // Each entry points at its own stretch of the shared model arrays. Entries with 2 and 3 models
  // start at 0 and 2.
  uint32_t first = 0;
  for (uint32_t i = 0; i < entryCount; ++i) {
    const ZnDefEntryData& e = entries[i];
    ZnDefEntry& out = def->entries[i];
    out.level = ZnDefLevelOfSize(e.size);
    out.fadeClass = e.fadeClass;
    out.fadeStart = ZnDefFadeStart(out.level, e.fadeClass, defs->distanceScale);
    out.size = e.size;
    out.exclusion = e.exclusion;
    out.density = e.density;
    out.scaleVariance = e.scaleVariance;
    out.noise = e.noise;
    out.modelCount = e.modelCount;
    out.weights = w + first;
    out.flags = f + first;
    out.names = ptrs + first;
    out.models = models + first;
    out.drawDistances = distances + first;
    first += e.modelCount;
  }
  return def;
}

ZnDefinition* ZnDefGet(const ZnDefs* defs, uint32_t id) { return id < defs->slots.Count() ? defs->slots[id] : nullptr; }

ZnDefinition* ZnDefFind(const ZnDefs* defs, const wchar* name) {
  // Needs the same case-blind hash that ZnDefCreate filed the name under. Only named definitions
  // are in the hash, so d.name is not null here.
  return defs->byName.Find(StrHashIW(name), [&](const ZnDefinition& d) { return StrCmpIW(d.name, name) == 0; });
}

void ZnDefAddZone(ZnDefinition* def) { ++def->zoneCount; }

void ZnDefRelease(ZnDefinition* def) {
  EDASSERTMSG(def->zoneCount > 0, "ZnDef: a definition released more often than zones named it");
  --def->zoneCount;
}

void ZnDefsReleaseUnused(ZnDefs* defs) {
  EDASSERTMSG(!defs->slots.IsEmpty(), "ZnDef: the definition array is empty");
  // Starts at 1 so that id 0 never reaches the free list.
  for (uint32_t id = 1; id < defs->slots.Count(); ++id) {
    ZnDefinition* def = defs->slots[id];
    if (!def || def->zoneCount) continue;
    Destroy(defs, def);
    defs->slots[id] = nullptr;
    defs->freeIds.Add(id);
  }
}

// Compacts the list in place. The write index never passes the read index, so no unread name is
// overwritten. Different names can share a hash, hence the multimap and the full comparison.
void ZnNameListUnique(Array<const wchar*>* names) {
  std::unordered_multimap<uint32_t, uint32_t> seen;  // hash -> index of a kept name
  uint32_t kept = 0;
  for (uint32_t i = 0; i < names->Count(); ++i) {
    const wchar* name = (*names)[i];
    const uint32_t hash = StrHashIW(name);
    bool dup = false;
    for (auto [it, end] = seen.equal_range(hash); it != end && !dup; ++it)
      dup = StrCmpIW((*names)[it->second], name) == 0;
    if (dup) continue;
    seen.emplace(hash, kept);
    (*names)[kept++] = name;
  }
  names->SetCount(kept);
}

// The pointers lead into the definitions' own blocks, so the list must not be used after those
// definitions are destroyed.
void ZnDefsLevel0Names(const ZnDefs* defs, bool onlyWithZones, Array<const wchar*>* out) {
  out->SetCount(0);
  for (const ZnDefinition* def : defs->slots) {
    if (!def || (onlyWithZones && !def->zoneCount)) continue;
    for (uint32_t i = 0; i < def->entryCount; ++i) {
      const ZnDefEntry& e = def->entries[i];
      if (e.level == 0) out->Append(e.names, e.modelCount);
    }
  }
  ZnNameListUnique(out);
}
