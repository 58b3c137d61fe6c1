// Professions, character texts, countries and states.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

uint32_t ConstGetProfessionNameId(uint32_t profession) {
  EDASSERT(profession < CONST_PROFESSION_COUNT);
  return kConstProfessionNames[profession];
}

uint32_t ConstGetProfessionAltNameId(uint32_t profession) {
  EDASSERT(profession < CONST_PROFESSION_COUNT);
  return kConstProfessionAltNames[profession];
}

uint32_t ConstGetProfessionThirdTextId(uint32_t profession) {
  EDASSERT(profession < CONST_PROFESSION_COUNT);
  return kConstProfessionThird[profession];
}

uint32_t ConstGetProfessionChapter(uint32_t profession) {
  EDASSERT(profession < CONST_PROFESSION_COUNT);
  return kConstProfessionChapters[profession];
}

uint32_t ConstGetCharKindWord(uint32_t kind) {
  EDASSERT(kind < 4);
  return kConstCharKinds[kind];
}

uint32_t ConstCharText9(uint32_t index) {
  EDASSERT(index < 9);
  return kConstCharText9[index];
}

uint32_t ConstCharText14A(uint32_t index) {
  EDASSERT(index < 14);
  return kConstCharText14A[index];
}

uint32_t ConstCharText14B(uint32_t index) {
  EDASSERT(index < 14);
  return kConstCharText14B[index];
}

uint32_t ConstCharText12A(uint32_t index) {
  EDASSERT(index < 12);
  return kConstCharText12A[index];
}

uint32_t ConstCharText12B(uint32_t index) {
  EDASSERT(index < 12);
  return kConstCharText12B[index];
}

uint32_t ConstCharText3(uint32_t index) {
  EDASSERT(index >= 1 && index <= 3);
  return kConstCharText3[index - 1];
}

uint32_t ConstCharValueMap(uint32_t value) {
  EDASSERT(value <= 7);
  return 28 + value;
}

const char* ConstGetCountryCode(uint32_t country) {
  return country < CONST_COUNTRY_COUNT ? kConstCountries[country].code : nullptr;
}

uint32_t ConstGetCountryName(uint32_t country) {
  return country < CONST_COUNTRY_COUNT ? kConstCountries[country].nameId : 0;
}

const char* ConstGetStateCode(uint32_t state) {
  return state < CONST_STATE_COUNT ? kConstStates[state].code : nullptr;
}

uint32_t ConstGetStateName(uint32_t state) { return state < CONST_STATE_COUNT ? kConstStates[state].nameId : 0; }
