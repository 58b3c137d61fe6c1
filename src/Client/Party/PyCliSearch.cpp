// The party search: the entries the server publishes to the search window,
// the player's own entry, and which entries the own one marked and which
// marked it.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliInternal.h"

namespace {

// Null stands for a missing context, so each query below can give an empty answer instead of
// failing.
const PyCliSearch* Search() {
  const PyCliContext* c = PyCliGetContext();
  return c ? &c->search : nullptr;
}

}  // namespace

void PyCliContext::PyCliSearchLink(uint32_t a, uint32_t b) {
  // Both ends must be known entries, so a mark is never set for an empty slot.
  if (!search.Find(a) || !search.Find(b)) return;
  // The first number is the entry that marks, the second the one marked. With own entry 5, the
  // pair 5, 9 sets bit 9 in markedByOwn, 9, 5 sets bit 9 in markedOwn, and 8, 9 changes nothing.
  if (a == search.ownIndex) {
    search.markedByOwn.Set(b);
    GameEvtSend<GameEvtPartySearchMarkedByOwn>(b);
  } else if (b == search.ownIndex) {
    search.markedOwn.Set(a);
    GameEvtSend<GameEvtPartySearchMarkedOwn>(a);
  }
}

void PyCliContext::PyCliSearchUnlink(uint32_t a, uint32_t b) {
  if (!search.Find(a) || !search.Find(b)) return;
  GameEvtSend<GameEvtPartySearchUnmarked>(a == search.ownIndex ? b : b == search.ownIndex ? a : 0);
}

void PyCliContext::PyCliSearchAdd(uint32_t number, uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4, uint32_t f5,
                                  uint32_t f6, const wchar* name, const wchar* name2, const uint32_t* pair,
                                  uint32_t f9, uint32_t f10) {
  PyGrowZero(search.entries, number);
  // The reference is taken after the array has grown, since growing may move the slots.
  PyCliSearchEntry*& slot = search.entries[number];
  const bool replaced = slot != nullptr;
  // A known number is overwritten in its existing memory, so pointers to that entry stay valid and
  // listeners get a change event instead of an addition.
  if (!slot) slot = static_cast<PyCliSearchEntry*>(MEMALLOC(sizeof(PyCliSearchEntry), 0));
  *slot = PyCliSearchEntry{number, f5, f6, f1, f2, f3, f4, {}, {}, pair[0], pair[1], f9, f10};
  StrCopyW(slot->name, name ? name : u"", PY_SEARCH_NAME_CHARS);
  StrCopyW(slot->name2, name2 ? name2 : u"", PY_NAME_CHARS);
  if (replaced) {
    GameEvtPartySearchChangedRec rec{slot, 0};
    GameEvtSend<GameEvtPartySearchChanged>(&rec);
  } else {
    GameEvtPartySearchAddedRec rec{slot};
    GameEvtSend<GameEvtPartySearchAdded>(&rec);
  }
}

void PyCliContext::PyCliSearchReset(uint32_t number) {
  search.ownIndex = number;
  // The marks describe relations to the previous own entry, so they mean nothing for the new one
  // and are dropped with it.
  search.markedByOwn.words.FreeStorage();
  search.markedOwn.words.FreeStorage();
  GameEvtSend<GameEvtPartySearchOwn>(number);
}

void PyCliContext::PyCliSearchRemove(uint32_t number) {
  if (!search.Find(number)) {
    LogMsg(2, "PyCliSearchRemove (%u): no such search entry", number);
    return;
  }
  // Marks are cleared and reported before the entry goes. Otherwise a later entry with the same
  // number would inherit them.
  if (search.markedOwn.Test(number) || search.markedByOwn.Test(number)) {
    search.markedOwn.Clear(number);
    search.markedByOwn.Clear(number);
    GameEvtSend<GameEvtPartySearchUnmarked>(number);
  }
  MemFree(search.entries[number]);
  search.entries[number] = nullptr;
  GameEvtSend<GameEvtPartySearchRemoved>(number);
}

void PyCliContext::PyCliSearchSetValues(uint32_t number, uint32_t a, uint32_t b) {
  PyCliSearchEntry* e = search.Find(number);
  if (!e) return;
  e->value5 = a;
  e->value6 = b;
  GameEvtPartySearchChangedRec rec{e, 1};
  GameEvtSend<GameEvtPartySearchChanged>(&rec);
}

void PyCliContext::PyCliSearchSetValuesB(uint32_t number, uint32_t a, uint32_t b) {
  PyCliSearchEntry* e = search.Find(number);
  if (!e) return;
  // The comparison must come before the assignments. A new value1 gives 4, a new value2 gives 2,
  // both give 6, and equal values give 0, which sends no event.
  const uint32_t mask = (a != e->value1 ? 4 : 0) | (b != e->value2 ? 2 : 0);
  e->value1 = a;
  e->value2 = b;
  if (mask) {
    GameEvtPartySearchChangedRec rec{e, mask};
    GameEvtSend<GameEvtPartySearchChanged>(&rec);
  }
}

uint32_t PyCliGetSearchOwnIndex() {
  const PyCliSearch* s = Search();
  return s ? s->ownIndex : 0;
}

const PyCliSearchEntry* PyCliFindSearchEntry(uint32_t n) {
  const PyCliSearch* s = Search();
  return s ? s->Find(n) : nullptr;
}

const PyCliSearchEntry* PyCliNextSearchEntry(uint32_t* iterator) {
  const PyCliSearch* s = Search();
  // The iterator starts at 0 and ends up one past the entry returned. With entries in slots 1 and
  // 3 only, the calls return slot 1, then slot 3, then null.
  while (s && *iterator < s->entries.Count())
    if (const PyCliSearchEntry* e = s->entries[(*iterator)++]) return e;
  return nullptr;
}

int PyCliSearchMarkedOwn(uint32_t n) {
  const PyCliSearch* s = Search();
  return s ? s->markedOwn.Test(n) : 0;
}

int PyCliSearchMarkedByOwn(uint32_t n) {
  const PyCliSearch* s = Search();
  return s ? s->markedByOwn.Test(n) : 0;
}

// A number without an entry is refused here with 0 and nothing is sent.
int PyCliSearchRequest179(uint32_t n) { return PyCliFindSearchEntry(n) ? PyCliMsgSend179(n) : 0; }
int PyCliSearchRequest180(uint32_t n) { return PyCliFindSearchEntry(n) ? PyCliMsgSend180(n) : 0; }
// This request concerns the player's own entry, so it needs a nonzero own index.
int PyCliSearchRequest181(uint32_t value) { return PyCliGetSearchOwnIndex() ? PyCliMsgSend181(value) : 0; }
