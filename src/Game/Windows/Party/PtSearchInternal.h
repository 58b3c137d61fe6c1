#pragma once
// The party search entry's words under the names the party windows read
// them by (the party client keeps them as numbered values).
#include "Client/Party/PyCliApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

inline uint32_t PtSearchId(const PyCliSearchEntry* e) { return e->number; }
inline uint32_t PtSearchCategoryOf(const PyCliSearchEntry* e) { return e->value1; }
inline uint32_t PtSearchFlags(const PyCliSearchEntry* e) { return e->value2; }
inline uint32_t PtSearchDistrict(const PyCliSearchEntry* e) { return e->value3; }
inline uint32_t PtSearchLanguage(const PyCliSearchEntry* e) { return e->value4; }
inline uint32_t PtSearchPartySize(const PyCliSearchEntry* e) { return e->value5; }
inline uint32_t PtSearchCount(const PyCliSearchEntry* e) { return e->value6; }
inline uint32_t PtSearchPrimary(const PyCliSearchEntry* e) { return e->value7; }
inline uint32_t PtSearchSecondary(const PyCliSearchEntry* e) { return e->value8; }
inline uint32_t PtSearchLevel(const PyCliSearchEntry* e) { return e->value9; }
inline uint32_t PtSearchSortKey(const PyCliSearchEntry* e) { return e->value10; }
inline const wchar* PtSearchText(const PyCliSearchEntry* e) { return e->name; }
inline const wchar* PtSearchLeader(const PyCliSearchEntry* e) { return e->name2; }
// Change flags of event 0x10000134: the size pair, the description flag, the category.
constexpr uint32_t PT_SEARCH_CHANGED_SIZE = 1, PT_SEARCH_CHANGED_FLAG = 2, PT_SEARCH_CHANGED_CATEGORY = 4;
// Search-set bits of a row: in the first set (A), in the second (B).
constexpr uint32_t PT_SEARCH_IN_A = 1, PT_SEARCH_IN_B = 2;
constexpr uint32_t PT_SEARCH_CATEGORIES = 5;
// A search list's notification from its frame list passed up: a double click
// (item code `doubleCode`) activates, a selection or its loss tells the page.
void PtSearchPassListNotify(FrId frame, const FrNotifyRec* n, uint32_t doubleCode);
