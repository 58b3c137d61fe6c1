// The account-management window's content lists and upgrades.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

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
  EDASSERT(id >= 1 && id <= CONST_UPGRADE_COUNT);
  return &kConstUpgrades[id - 1];
}
