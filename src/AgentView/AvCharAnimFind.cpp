// Lookups in an animation set: a slot's sequence in a stance (through the
// set's choice cache), a named sequence, a random idle variation, link keys.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RandomApi.h"
#include "AgentView/AvSeqInternal.h"

#include <algorithm>

namespace {

uint32_t s_avAnimFindSearches = 0;

// The group of the key: the model's sequence list, and so its groups, is sorted by id.
const AvAnimGroup* AvAnimFindGroup(const AvAnimSet* set, uint32_t key, uint32_t* at) {
  ++s_avAnimFindSearches;
  uint32_t lo = 0, hi = set->groups.Count();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const AvAnimGroup& g = set->groups[mid];
    if (g.id == key) {
      *at = mid;
      return &g;
    }
    if (g.id < key) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// The key of `hash` in stance t's letter, when the set has it.
bool AvAnimFindIn(const AvAnimSet* set, uint32_t hash, uint32_t t, uint32_t* group) {
  return AvAnimFindGroup(set, AvSeqKey(hash, AvStanceGet(t).letter), group) != nullptr;
}

// The search of a slot the cache does not answer: the name and then its
// alternate, each with alternatives 0-2, in the stance's fallback order
// and then in every stance that order leaves out.
bool AvAnimFindSlot(const AvAnimSet* set, uint32_t stance, const AvSlotRecord& slot, uint32_t* group) {
  const AvStanceRecord& own = AvStanceGet(stance);
  for (uint32_t name : {slot.name, slot.alternate}) {
    // The caller's marks are never looked up.
    if (name == AV_SEQ_NONE || name == AV_SLOT_NAME_CINEMATIC || name == AV_SLOT_NAME_EMOTE ||
        name == AV_SLOT_NAME_SKILL)
      continue;
    for (uint32_t n = 0; n <= 2; ++n) {
      const uint32_t hash = AvSeqAlternative(name, n);
      if (hash == AV_SEQ_NONE) continue;
      const uint32_t tries = n == 0 && slot.firstStanceOnly ? 1 : 8;
      bool tried[AV_ANIM_STANCES] = {};
      for (uint32_t k = 0; k < tries; ++k) {
        const uint32_t t = own.fallback[k];
        tried[t] = true;
        if (AvAnimFindIn(set, hash, t, group)) return true;
      }
      if (tries < 8) continue;
      for (uint32_t t = 0; t < AV_ANIM_STANCES; ++t)
        if (!tried[t] && AvAnimFindIn(set, hash, t, group)) return true;
    }
  }
  return false;
}

}  // namespace

bool AvAnimSetFind(AvAnimSet* set, uint32_t stance, uint32_t slot, uint32_t* key, int32_t* index) {
  EDASSERTMSG(slot < AV_ANIM_SLOTS, "AvAnimSetFind: no such animation slot");
  if (!set || stance >= AV_ANIM_STANCES) return false;
  uint16_t& choice = set->choices[stance * AV_ANIM_SLOTS + slot];
  if (choice == AV_ANIM_CHOICE_NONE) return false;
  uint32_t group = choice;
  if (choice == AV_ANIM_CHOICE_UNRESOLVED || group >= set->groups.Count()) {
    if (!AvAnimFindSlot(set, stance, AvSlotGet(slot), &group)) {
      choice = AV_ANIM_CHOICE_NONE;
      return false;
    }
    // Groups 0 and 255 read as the cache's marks: they are searched each time
    // rather than cached as "unresolved" or "none".
    if (group != AV_ANIM_CHOICE_UNRESOLVED && group != AV_ANIM_CHOICE_NONE) choice = uint16_t(group);
  }
  const AvAnimGroup& g = set->groups[group];
  *key = g.id;
  *index = int32_t(g.count >= 2 ? g.first + RandUint() % g.count : g.first);
  return true;
}

bool AvAnimSetFindName(const AvAnimSet* set, uint32_t stance, uint32_t hash, int32_t* index) {
  if (!set || stance >= AV_ANIM_STANCES) return false;
  const AvStanceRecord& own = AvStanceGet(stance);
  const char letters[4] = {own.letter, AvStanceGet(own.fallback[1]).letter, AvStanceGet(own.fallback[2]).letter,
                           'u'};
  for (char letter : letters) {
    uint32_t at = 0;
    if (const AvAnimGroup* g = AvAnimFindGroup(set, AvSeqKey(hash, letter), &at)) {
      *index = int32_t(g->first);
      return true;
    }
  }
  return false;
}

uint32_t AvAnimSetRandomIdle(const AvAnimSet* set) {
  if (!set || set->specialIds.Count() == 0) return AV_SEQ_NONE;
  return set->specialIds[RandUint() % set->specialIds.Count()];
}

bool AvAnimSetHasLink(const AvAnimSet* set, uint32_t key) {
  return set && std::binary_search(set->sortedIds.begin(), set->sortedIds.end(), key);
}

uint32_t AvAnimSetSearchCount() { return s_avAnimFindSearches; }
