// The account-management window's content lists and upgrades.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"
#include "Engine/Text/TextApi.h"

// Looks up the account window's records and text ids, in two manners. Lookups by list, row, kind
// or upgrade id assert their range, so callers must check numbers from outside first; lookups by
// account code accept any code and fall back to a general text or 0.
uint32_t ConstGetContentCount(uint32_t list) {
  EDASSERT(list < CONST_CONTENT_LISTS);
  return kConstContentLists[list].count;
}

const ConstContentRec* ConstGetContentRecord(uint32_t list, uint32_t index) {
  EDASSERT(list < CONST_CONTENT_LISTS);
  EDASSERT(index < kConstContentLists[list].count);
  return &kConstContentLists[list].rows[index];
}

const ConstUpgradeRec* ConstGetUpgradeRecord(uint32_t id) {
  // Ids start at 1, so id 134 reads the last row, index 133.
  EDASSERT(id >= 1 && id <= CONST_UPGRADE_COUNT);
  return &kConstUpgrades[id - 1];
}

uint32_t ConstGetAccountKindTextId(uint32_t kind) {
  EDASSERT(kind < 132);
  return kConstAccountKindTexts[kind];
}

uint32_t ConstGetAccountCodeTextId(uint32_t code) {
  if (code == 78) return 82404;
  return code >= 79 && code <= 97 ? 82405 : 81955;
}

uint32_t ConstGetAccountCodeTitleId(uint32_t code) { return code == 78 ? 82799 : 81953; }

uint32_t ConstGetAccountCodeBodyId(uint32_t code) { return code == 78 ? 82800 : 81954; }

void ConstGetAccountRow(uint32_t row, uint32_t code, uint32_t ids[3]) {
  EDASSERT(row < 10);
  for (int i = 0; i < 3; ++i) ids[i] = kConstAccountRows[row][i];
  // The row's own texts are copied first, then some codes replace part of them; code 79 keeps only
  // the middle one.
  if (code == 79) {
    ids[0] = 82764;
    ids[2] = 82766;
  } else if (code == 81) {
    ids[2] = 88083;
  } else if (code == 82) {
    ids[2] = 88082;
  }
}

uint32_t ConstGetAccountCodeFileId(uint32_t code) {
  static const uint32_t kFiles[4] = {345011, 344388, 359267, 359265};
  return code >= 79 && code <= 82 ? kFiles[code - 79] : 0;
}

const wchar* ConstGetAccountTypeTextId(const ConstAccountType* account) {
  static const uint32_t kTexts[5] = {73504, 73499, 73500, 73501, 73497};
  // Kinds from 5 up share one text.
  const uint32_t id = account->kind < 5 ? kTexts[account->kind] : 73496;
  return TextFormatId(id, 1, account->value1, 2, account->value2, 0);
}
