// The animation set cache: sets by file name in a hash table (its list of all
// items is the list of every set), the unused ones in a list of their own,
// swept at most every 15 s. Times are 32-bit milliseconds compared by
// difference, so the clock's wrap does not matter.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "AgentView/AvInternal.h"

#include <cstdint>
#include <utility>

namespace {

// The idle variations, sorted as unsigned values.
constexpr uint32_t kAvAnimSpecialIds[6] = {0x3036F616, 0x313AC9D1, 0x358F8A7B, 0x48A1B171, 0x5E4178FF, 0xBEC590C6};

struct AvAnimCache {
  Hash<AvAnimSet>* sets = nullptr;
  List<AvAnimSet>* unused = nullptr;
  uint32_t lastSweep = 0;
};
AvAnimCache s_avAnim;

AvAnimCache& AvAnimC() {
  if (!s_avAnim.sets) {
    s_avAnim.sets = new Hash<AvAnimSet>(HASH_LINK_OFFSET(AvAnimSet, hashLink));
    s_avAnim.unused = new List<AvAnimSet>(uint32_t(offsetof(AvAnimSet, unusedLink)));
    s_avAnim.lastSweep = TimeGetMs() - AV_ANIM_SWEEP_MS;
  }
  return s_avAnim;
}

void AvAnimDestroy(AvAnimSet* set) {
  AvAnimCache& c = AvAnimC();
  if (ListLinkIsLinked(&set->unusedLink)) ListLinkUnlink(&set->unusedLink);
  c.sets->Remove(set);
  delete set;
}

void AvAnimSweep() {
  AvAnimCache& c = AvAnimC();
  const uint32_t now = TimeGetMs();
  if (c.unused->IsEmpty() || now - c.lastSweep < AV_ANIM_SWEEP_MS) return;
  c.lastSweep = now;
  for (AvAnimSet* s = c.unused->First(); s;) {
    AvAnimSet* next = c.unused->Next(s);
    if (now - s->lastUse > AV_ANIM_UNUSED_MS) {
      EDASSERT(s->refs == 1);
      AvAnimDestroy(s);
    }
    s = next;
  }
}

void AvAnimCollectSpecials(AvAnimSet* set) {
  set->specialIds.SetCount(0);
  for (const AvAnimGroup& g : set->groups)
    if (AvAnimIsSpecialId(g.id)) set->specialIds.Add(g.id);
  set->special = true;
}

}  // namespace

void AvAnimSortIds(uint32_t* ids, uint32_t count) {
  if (count < 2) return;
  // The larger side waits on the stack and the smaller is taken next, so the
  // stack never holds more than log2(count) ranges.
  struct Range {
    int64_t lo, hi;  // inclusive; empty when lo >= hi
  };
  Range stack[64];
  uint32_t depth = 0;
  Range r{0, int64_t(count) - 1};
  for (;;) {
    while (r.lo < r.hi) {
      std::swap(ids[r.lo], ids[r.lo + (r.hi - r.lo) / 2]);
      const uint32_t pivot = ids[r.lo];
      // Both scans stop at keys equal to the pivot: runs of equal ids split evenly.
      int64_t i = r.lo, j = r.hi + 1;
      for (;;) {
        do ++i;
        while (i <= r.hi && ids[i] < pivot);
        do --j;
        while (ids[j] > pivot);
        if (i >= j) break;
        std::swap(ids[i], ids[j]);
      }
      std::swap(ids[r.lo], ids[j]);
      const Range left{r.lo, j - 1}, right{j + 1, r.hi};
      const bool leftSmaller = left.hi - left.lo < right.hi - right.lo;
      const Range& larger = leftSmaller ? right : left;
      r = leftSmaller ? left : right;
      if (larger.lo < larger.hi) {
        EDASSERT(depth < 64);
        stack[depth++] = larger;
      }
    }
    if (!depth) return;
    r = stack[--depth];
  }
}

bool AvAnimIsSpecialId(uint32_t id) {
  if ((id - 0x30000000u) % 23 != 4) return false;
  uint32_t lo = 0, hi = 6;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (kAvAnimSpecialIds[mid] == id) return true;
    if (kAvAnimSpecialIds[mid] < id) lo = mid + 1;
    else hi = mid;
  }
  return false;
}

void AvAnimSetFill(AvAnimSet* set, const uint32_t* listIds, uint32_t listCount, const uint32_t* recordIds,
                   uint32_t recordCount, bool special) {
  set->sortedIds.SetCount(0);
  for (uint32_t k = 0; k < recordCount; ++k) set->sortedIds.Add(recordIds[k]);
  AvAnimSortIds(set->sortedIds.Data(), set->sortedIds.Count());
  set->groups.SetCount(0);
  for (uint32_t k = 0; k < listCount;) {
    uint32_t end = k + 1;
    while (end < listCount && listIds[end] == listIds[k]) ++end;
    if (set->groups.Count() == AV_ANIM_MAX_GROUPS) {
      LogMsgW(2, u"AvAnimSetFill (%s): more than %u sequence groups, the rest ignored", set->name,
              AV_ANIM_MAX_GROUPS);
      break;
    }
    set->groups.Add(AvAnimGroup{listIds[k], k, end - k});
    k = end;
  }
  set->specialIds.SetCount(0);
  set->special = false;
  if (special) AvAnimCollectSpecials(set);
  for (uint16_t& c : set->choices) c = 0;
}

AvAnimSet* AvAnimSetGet(HModel model, bool special) {
  wchar name[AV_ANIM_NAME_CHARS + 1] = {};
  ModelGetFileName(model, AV_ANIM_NAME_CHARS + 1, name);
  return AvAnimSetGetNamed(name, model, special);
}

AvAnimSet* AvAnimSetGetNamed(const wchar* fileName, HModel model, bool special) {
  AvAnimCache& c = AvAnimC();
  AvAnimSweep();
  wchar name[AV_ANIM_NAME_CHARS + 1];
  StrCopyW(name, fileName, AV_ANIM_NAME_CHARS + 1);
  const uint32_t hash = StrHashIW(name);
  AvAnimSet* set = c.sets->Find(hash, [&](const AvAnimSet& s) { return StrCmpIW(s.name, name) == 0; });
  if (set) {
    if (ListLinkIsLinked(&set->unusedLink)) ListLinkUnlink(&set->unusedLink);
    // A set first built without the idle variations gets them when a later user asks.
    if (special && !set->special) AvAnimCollectSpecials(set);
  } else {
    set = new AvAnimSet;
    StrCopyW(set->name, name, AV_ANIM_NAME_CHARS + 1);
    Array<uint32_t> listIds, recordIds;
    ModelGetSequenceIds(model, &listIds);
    ModelListSequences(model, &recordIds);
    AvAnimSetFill(set, listIds.Data(), listIds.Count(), recordIds.Data(), recordIds.Count(), special);
    set->refs = 1;
    c.sets->Add(set, hash);
  }
  ++set->refs;
  return set;
}

void AvAnimSetRelease(AvAnimSet* set) {
  AvAnimCache& c = AvAnimC();
  AvAnimSweep();
  EDASSERTMSG(set && set->refs > 1, "AvAnimSetRelease: the set has no outside reference");
  if (--set->refs == 1) {
    set->lastUse = TimeGetMs();
    c.unused->Insert(set, LIST_INSERT_BEFORE, nullptr);
  }
}

void AvAnimSetCacheClear() {
  if (!s_avAnim.sets) return;
  AvAnimCache& c = s_avAnim;
  for (AvAnimSet* s : *c.sets) EDASSERTMSG(s->refs == 1, "AvAnimSetCacheClear: a set is still in use");
  while (AvAnimSet* s = c.sets->First()) AvAnimDestroy(s);
  delete c.unused;
  delete c.sets;
  s_avAnim = AvAnimCache{};
}

uint32_t AvAnimSetCacheCount() { return s_avAnim.sets ? s_avAnim.sets->Count() : 0; }
uint32_t AvAnimSetUnusedCount() {
  uint32_t n = 0;
  if (s_avAnim.unused)
    for (AvAnimSet* s = s_avAnim.unused->First(); s; s = s_avAnim.unused->Next(s)) ++n;
  return n;
}
