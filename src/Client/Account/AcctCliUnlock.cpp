// The account's unlocks: flag bits, PvP items with their chosen values, and
// skills. The server's item ids are checked against the PvP entry table
// before they change anything, so a set bit always names a composable entry.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Account/AcctCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"

#include <algorithm>
#include <utility>

namespace {

// Applies the server's unlock messages to the account context and answers queries from it. Flags
// and skills are plain bit arrays; a PvP unlock is a bit, an entry sorted by item id and a run of
// values in a shared pool, and the three have to change together. Single changes edit the live
// set, while a full list is gathered in a staging set by AcctCliRecvMsg27 and put in place whole
// by AcctCliRecvMsg28. Events go out after the state has changed, so a listener that queries back
// sees the new state.
uint32_t LowerEntry(const Array<AcctPvpUnlock>& entries, uint32_t item) {
  return static_cast<uint32_t>(std::lower_bound(entries.begin(), entries.end(), item,
                                                [](const AcctPvpUnlock& e, uint32_t k) { return e.item < k; }) -
                               entries.begin());
}

// Keeps the last word nonzero, so an array with nothing set has count 0. AcctBitTest reads bits
// past the count as clear, so dropping these words changes no answer.
void TrimTrailingZeros(BitArray* bits) {
  uint32_t n = bits->Count();
  while (n > 0 && (*bits)[n - 1] == 0) --n;
  bits->SetCount(n);
}

// Takes an entry's values out of the pool: the pool holds exactly the values
// of the entries, so repeated changes and removals cannot grow it.
void TakeValues(AcctPvpSet* set, const AcctPvpUnlock& e) {
  const uint32_t first = e.first, count = e.count;
  // With runs at 0 (2 values), 2 (3 values) and 5 (1 value), taking the middle one moves one value
  // from 5 to 2, cuts the pool from 6 to 3 and lowers the last run's first from 5 to 2.
  set->pool.MoveRange(first, first + count, set->pool.Count() - first - count);
  set->pool.SetCount(set->pool.Count() - count);
  // The taken entry keeps its old first, since the test is strict; the caller has to delete it or
  // give it a new run.
  for (AcctPvpUnlock& other : set->entries)
    if (other.first > first) other.first -= count;
}

bool PvpItemValid(const char* op, uint32_t item) {
  if (item < IT_PVP_ENTRY_COUNT) return true;
  LogMsg(2, "%s (item %u): no such PvP entry", op, item);
  return false;
}

}  // namespace

// ---- Bit arrays ------------------------------------------------------------------------

bool AcctBitTest(const BitArray& bits, uint32_t bit) {
  const uint32_t w = bit / 32;
  return w < bits.Count() && (bits[w] >> (bit % 32)) & 1u;
}

void AcctBitSet(BitArray* bits, uint32_t bit) {
  const uint32_t w = bit / 32;
  if (w >= bits->Count()) {
    // The new words are cleared before the bit goes in, or leftover memory could read as unlocks.
    // Setting bit 70 in a one-word array gives w 2, clears words 1 and 2 and sets bit 6 of word 2.
    const uint32_t old = bits->Count();
    bits->GrowToCount(w + 1);
    bits->ZeroRange(old, w + 1 - old);
  }
  (*bits)[w] |= 1u << (bit % 32);
}

void AcctBitClear(BitArray* bits, uint32_t bit) {
  const uint32_t w = bit / 32;
  if (w >= bits->Count()) return;
  (*bits)[w] &= ~(1u << (bit % 32));
  TrimTrailingZeros(bits);
}

void AcctBitReplace(BitArray* bits, const uint32_t* words, uint32_t count) {
  bits->SetCount(0);
  bits->Append(words, count);
  TrimTrailingZeros(bits);
}

// ---- Flag bits and skills --------------------------------------------------------------

void AcctCliContext::AcctCliRecvMsg17(uint32_t bit) {
  AcctBitClear(&flags, bit);
  GameEvtSend<GameEvtAcctFlagCleared>(bit);
}

void AcctCliContext::AcctCliRecvMsg24(uint32_t bit, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t quiet) {
  AcctBitSet(&flags, bit);
  // The three values are not stored: they travel in the event alone, and a quiet message drops
  // them.
  if (quiet) return;
  GameEvtAcctFlagSetRec rec{bit, v1, v2, v3};
  GameEvtSend<GameEvtAcctFlagSet>(&rec);
}

void AcctCliContext::AcctCliRecvMsg25(uint32_t count, const uint32_t* words) {
  AcctBitReplace(&flags, words, std::min(count, ACCT_FLAG_WORDS_MAX));
  GameEvtSend<GameEvtAcctFlagsReplaced>();
}

void AcctCliContext::AcctCliRecvMsg19(uint32_t skill) {
  AcctBitClear(&skills, skill);
  GameEvtSend<GameEvtAcctSkillLocked>(skill);
}

void AcctCliContext::AcctCliRecvMsg29(const uint32_t* skillAndQuiet) {
  const uint32_t skill = skillAndQuiet[0];
  AcctBitSet(&skills, skill);
  if (!skillAndQuiet[1]) GameEvtSend<GameEvtAcctSkillUnlocked>(skill);
}

void AcctCliContext::AcctCliRecvMsg30(uint32_t count, const uint32_t* words) {
  AcctBitReplace(&skills, words, std::min(count, ACCT_SKILL_WORDS_MAX));
  GameEvtSend<GameEvtAcctSkillsReplaced>();
}

// ---- PvP item unlocks ------------------------------------------------------------------

const AcctPvpUnlock* AcctCliContext::FindPvp(uint32_t item) const {
  const uint32_t i = LowerEntry(pvp.entries, item);
  return i < pvp.entries.Count() && pvp.entries[i].item == item ? &pvp.entries[i] : nullptr;
}

void AcctCliContext::AcctCliRecvMsg26(uint32_t item, uint32_t count, const uint32_t* values, uint32_t quiet) {
  if (!PvpItemValid("AcctCliRecvMsg26", item)) return;
  count = std::min(count, ACCT_PVP_VALUES_MAX);
  AcctBitSet(&pvp.bits, item);
  const uint32_t i = LowerEntry(pvp.entries, item);
  if (i < pvp.entries.Count() && pvp.entries[i].item == item) {
    AcctPvpUnlock& e = pvp.entries[i];
    // The same number of values fits the run already there; another number gives that run back and
    // appends a new one at the end of the pool.
    if (e.count == count) {
      std::copy(values, values + count, pvp.pool.Data() + e.first);
    } else {
      TakeValues(&pvp, e);
      e.first = pvp.pool.Count();
      e.count = count;
      pvp.pool.Append(values, count);
    }
  } else {
    // Inserting at the lower bound keeps the ids ascending for the binary search. The pool's count
    // is read before the append, so it is the index of the first new value.
    pvp.entries.Insert(i, {item, pvp.pool.Count(), count});
    pvp.pool.Append(values, count);
  }
  if (quiet) return;
  GameEvtAcctPvpUnlockSetRec rec{item, nullptr, nullptr, ConstGetPvpItemEntry(item)->words[0]};
  AcctUnlockQuery(item, 1, &rec.name, &rec.description);
  GameEvtSend<GameEvtAcctPvpUnlockSet>(&rec);
}

void AcctCliContext::AcctCliRecvMsg27(uint32_t item, uint32_t count, const uint32_t* values) {
  if (!PvpItemValid("AcctCliRecvMsg27", item)) return;
  // One entry per item: a repeated item would grow the staging copies
  // without bound and leave two entries for one bit.
  if (AcctBitTest(staging.bits, item)) {
    LogMsg(2, "AcctCliRecvMsg27 (item %u): item already staged", item);
    return;
  }
  count = std::min(count, ACCT_PVP_VALUES_MAX);
  AcctBitSet(&staging.bits, item);
  staging.entries.Add({item, staging.pool.Count(), count});
  staging.pool.Append(values, count);
}

void AcctCliContext::AcctCliRecvMsg28() {
  // The lookups search the entries by id: the server sends them ascending,
  // and sorting here keeps that true whatever order arrived.
  std::stable_sort(staging.entries.begin(), staging.entries.end(),
                   [](const AcctPvpUnlock& a, const AcctPvpUnlock& b) { return a.item < b.item; });
  // The commit replaces the live set and does not merge: an item unlocked before but not staged is
  // gone.
  pvp.Clear();
  pvp.pool = std::move(staging.pool);
  pvp.entries = std::move(staging.entries);
  pvp.bits = std::move(staging.bits);
  staging.Clear();
  unlockState |= 1u;
  GameEvtSend<GameEvtAcctPvpUnlocksCommitted>();
}

void AcctCliContext::AcctCliRecvMsg18(uint32_t item) {
  // An id outside the table has no bit, so it ends here without needing PvpItemValid.
  if (!AcctBitTest(pvp.bits, item)) return;
  AcctBitClear(&pvp.bits, item);
  const uint32_t i = LowerEntry(pvp.entries, item);
  EDASSERT(i < pvp.entries.Count() && pvp.entries[i].item == item);
  // The values go first, because TakeValues reads the run from the entry that DeleteAt removes.
  TakeValues(&pvp, pvp.entries[i]);
  pvp.entries.DeleteAt(i);
  GameEvtSend<GameEvtAcctPvpUnlockRemoved>(item);
}

void AcctUnlockQuery(uint32_t item, uint32_t flags, const wchar** outName, const wchar** outDescription) {
  EDASSERT(item < IT_PVP_ENTRY_COUNT);
  const AcctCliContext* c = AcctCliGetContext();
  if (!c || !AcctBitTest(c->pvp.bits, item)) {
    // The entry table keeps no values of its own: the name alone.
    ItCliComposePvpEntryName(item, flags, 0, nullptr, outName, outDescription);
    return;
  }
  const AcctPvpUnlock* e = c->FindPvp(item);
  EDASSERT(e);
  ItCliComposePvpEntryName(item, flags, e->count, c->pvp.pool.Data() + e->first, outName, outDescription);
}

void AcctUnlockIterInit(AcctUnlockIter* iter) {
  EDASSERT(iter);
  // The iterator points at the live bits, not a copy, so it must not outlive the context.
  const AcctCliContext* c = AcctCliGetContext();
  *iter = {c ? &c->pvp.bits : nullptr, 0};
}

uint32_t AcctUnlocksComplete() {
  const AcctCliContext* c = AcctCliGetContext();
  return c ? c->unlockState & 1u : 0;
}

void AcctUnlockedSkills(const BitArray** out) {
  EDASSERT(out);
  const AcctCliContext* c = AcctCliGetContext();
  *out = c ? &c->skills : nullptr;
}
