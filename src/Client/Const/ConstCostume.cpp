// Costume bodies and headgear, by profession group. Rows count from 1 so
// that 0 answers "none"; a group without a costume (a profession of 0 or 11
// passes -1 or 10) answers model 0 and finds nothing.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

namespace {

const ConstCostumeRow& Body(uint32_t row) {
  EDASSERT(row >= 1 && row <= CONST_COSTUME_ROWS);
  return kConstCostumes[row - 1];
}

const ConstHeadgearRow& Head(uint32_t row) {
  EDASSERT(row >= 1 && row <= CONST_HEADGEAR_ROWS);
  return kConstHeadgear[row - 1];
}

}  // namespace

uint32_t ConstCostumeGetAura(uint32_t row) { return Body(row).aura; }

uint32_t ConstCostumeGet(uint32_t row, uint32_t part, uint32_t group) {
  EDASSERT(part < 4);
  const ConstCostumeRow& body = Body(row);
  return group < CONST_COSTUME_GROUPS ? body.models[group][part] : 0;
}

uint32_t ConstCostumeFind(uint32_t key, uint32_t group) {
  if (group >= CONST_COSTUME_GROUPS || key == 0) return 0;
  for (uint32_t row = 1; row <= CONST_COSTUME_ROWS; ++row)
    if (kConstCostumes[row - 1].models[group][3] == key) return row;
  return 0;
}

uint32_t ConstHeadgearGetAura(uint32_t row) { return Head(row).aura; }

uint32_t ConstHeadgearGet(uint32_t row, uint32_t group) {
  const ConstHeadgearRow& head = Head(row);
  return group < CONST_COSTUME_GROUPS ? head.models[group] : 0;
}

uint32_t ConstCostumeFindIndex(uint32_t key, uint32_t group) {
  if (group >= CONST_COSTUME_GROUPS || key == 0) return 0;
  for (uint32_t row = 1; row <= CONST_HEADGEAR_ROWS; ++row)
    if (kConstHeadgear[row - 1].models[group] == key) return row;
  return 0;
}
