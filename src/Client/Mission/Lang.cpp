// The language codes and their order.
#include "Client/Mission/LangApi.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsLocaleApi.h"
#include "Platform/Pr/PrApi.h"

namespace {

// Holds a fixed table of language codes with two name ids each, and derives from it an order that
// starts with the user's language. The order is cached: it is built during static initialization
// and again when the source of the user's language is replaced. The same initializer hands the
// support test and the fallback choice to the preferences module.
struct LangRow {
  uint32_t code;
  uint32_t nameId;
  uint32_t altNameId;
};

// Codes are not positions: the last row, at position 11, has code 17. Rows are therefore searched
// by code.
constexpr LangRow kLangs[LANG_COUNT] = {
    {0, 2563, 57796},  {1, 2564, 57797},  {2, 2565, 57798},   {3, 2566, 57799},
    {4, 2567, 57800},  {5, 2568, 57801},  {6, 2569, 57802},   {7, 2570, 57803},
    {8, 57795, 57804}, {9, 44179, 57805}, {10, 58781, 58782}, {17, 2572, 57806},
};

int (*s_userLanguage)() = OsGetUserLanguage;
uint32_t s_ordered[LANG_COUNT];

const LangRow* Find(uint32_t code) {
  for (const LangRow& row : kLangs)
    if (row.code == code) return &row;
  return nullptr;
}

// The user's language first (the first code when it is not in the list),
// then the others in the list's order.
void BuildOrdered() {
  const int user = s_userLanguage();
  uint32_t first = 0;
  // With user language 4 the order becomes 4, 0, 1, 2, 3, 5 and so on; a negative or unlisted code
  // leaves `first` at 0.
  for (uint32_t i = 0; i < LANG_COUNT; ++i)
    if (user >= 0 && kLangs[i].code == uint32_t(user)) first = i;
  uint32_t n = 0;
  s_ordered[n++] = kLangs[first].code;
  for (uint32_t i = 0; i < LANG_COUNT; ++i)
    if (i != first) s_ordered[n++] = kLangs[i].code;
}

struct LangInit {
  LangInit() {
    BuildOrdered();
    PrSetHostLangIsSupported(LangIsSupported);
    PrSetHostLangChooseSupported(LangChooseSupported);
  }
} s_langInit;

}  // namespace

int LangIsSupported(uint32_t code) { return code <= 5 || code == 7 ? 1 : 0; }

uint32_t LangChooseSupported(uint32_t code) {
  if (LangIsSupported(code)) return code;
  const int user = s_userLanguage();
  // Being listed is not enough: for code 9, user language 2 gives 2, but user language 6 gives 0.
  return user >= 0 && LangIsSupported(uint32_t(user)) ? uint32_t(user) : 0;
}

uint32_t LangGetNameTextId(uint32_t code) {
  const LangRow* row = Find(code);
  return row ? row->nameId : TextIdNone;
}

uint32_t LangGetNameTextIdAlt(uint32_t code) {
  const LangRow* row = Find(code);
  return row ? row->altNameId : TextIdNone;
}

uint32_t LangGetCount() { return LANG_COUNT; }

uint32_t LangGetOrdered(uint32_t position) {
  EDASSERTMSG(position < LANG_COUNT, "LangGetOrdered: position out of range");
  return s_ordered[position];
}

void LangSetUserLanguageSource(int (*source)()) {
  s_userLanguage = source ? source : OsGetUserLanguage;
  BuildOrdered();
}
