// The player-versus-player items and their entries.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Answers PvP item records 0 to 339 and, from a separate table, entry records 0 to 389.
const ConstPvpItemRec* ConstGetPvpItem(uint32_t index) {
  EDASSERT(index <= 339);
  return &kConstPvpItems[index];
}

const ConstPvpItemEntryRec* ConstGetPvpItemEntry(uint32_t index) {
  EDASSERT(index <= 389);
  return &kConstPvpItemEntries[index];
}
