#pragma once
// The auto-complete edit's object and the steps its procedure is made of.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HashApi.h"
#include "Engine/Controls/CtlApi.h"

#include <cstddef>

// One candidate: its text (the key; compared and hashed ignoring ASCII case),
// the generation of the last candidate set that named it, and the child id
// of its row in the popup.
struct CEditAutoEntry {
  CEditAutoEntry(const wchar* chars, uint32_t length, uint32_t generation, uint32_t rowId);
  HashLink link;
  Array<wchar> text{128};  // with its terminator
  uint32_t generation;
  uint32_t rowId;
};
void CtlEditAutoEntryFree(CEditAutoEntry* entry);

struct CEditAuto {
  explicit CEditAuto(FrId frame);
  ~CEditAuto();
  CEditAuto(const CEditAuto&) = delete;
  CEditAuto& operator=(const CEditAuto&) = delete;

  FrId frame;
  Array<wchar> previous{128};  // the text at the last update, with its terminator
  Hash<CEditAutoEntry> candidates{HASH_LINK_OFFSET(CEditAutoEntry, link)};
  uint32_t nextRowId;
  uint32_t generation = 0;  // toggled by every candidate set
};

CEditAutoEntry* CtlEditAutoFind(const CEditAuto* a, const wchar* text, uint32_t length);
// Message 82: the block holds consecutive zero-terminated texts.
void CtlEditAutoSetCandidates(CEditAuto* a, const Array<wchar>* block);
void CtlEditAutoOpen(CEditAuto* a);
// After every change of the edit's text (its own notification 6).
void CtlEditAutoUpdate(CEditAuto* a, uint32_t style);
// A row's notification, relayed by the popup's list.
void CtlEditAutoRowNotify(CEditAuto* a, const FrNotifyRec* rowRec);
void CtlEditAutoStep(CEditAuto* a, bool down);
// Message 51, with the edit's size.
void CtlEditAutoPlace(CEditAuto* a, float width, float height);
