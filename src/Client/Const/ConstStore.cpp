// The store's items and the index of them by category, built at start-up.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

#include <algorithm>

namespace {

// Groups the store's constant items by category without moving the table: items holds pointers
// sorted by the low byte of categoryQuantity, and starts marks where each group begins.
// ConstStoreCategory hands out a half-open range of these pointers by the group's position, not by
// its category byte. ConstGetStoreItem keeps to the table's own order. The index is built once and
// only read afterwards.
struct StoreIndex {
  const ConstStoreItemRec* items[CONST_STORE_ITEM_COUNT];
  uint32_t starts[CONST_STORE_ITEM_COUNT + 1];  // first entry of each category, then the end
  uint32_t categories;

  StoreIndex() {
    for (uint32_t i = 0; i < CONST_STORE_ITEM_COUNT; ++i) items[i] = &kConstStoreItems[i];
    // The sort has to be stable so that items of one category keep their table order.
    std::stable_sort(items, items + CONST_STORE_ITEM_COUNT, [](const ConstStoreItemRec* a, const ConstStoreItemRec* b) {
      return (a->categoryQuantity & 0xFF) < (b->categoryQuantity & 0xFF);
    });
    categories = 0;
    for (uint32_t i = 0; i < CONST_STORE_ITEM_COUNT; ++i)
      if (i == 0 || (items[i]->categoryQuantity & 0xFF) != (items[i - 1]->categoryQuantity & 0xFF))
        starts[categories++] = i;
    // This closing entry gives the last group its end, since ConstStoreCategory reads
    // starts[category + 1].
    starts[categories] = CONST_STORE_ITEM_COUNT;
  }
};

// The local static is built at the first call, so a static initialiser in another file that asks
// early still finds a finished index.
const StoreIndex& ConstStoreIndex() {
  static const StoreIndex index;
  return index;
}
// Built before main, as the game's other start-up tables are.
const StoreIndex& s_constStoreBuiltAtStart = ConstStoreIndex();

}  // namespace

const ConstStoreItemRec* ConstGetStoreItem(uint32_t index) {
  EDASSERT(index < CONST_STORE_ITEM_COUNT);
  return &kConstStoreItems[index];
}

uint32_t ConstStoreCategoryCount() { return ConstStoreIndex().categories; }

void ConstStoreCategory(uint32_t category, const ConstStoreItemRec* const** first,
                        const ConstStoreItemRec* const** last) {
  const StoreIndex& index = ConstStoreIndex();
  EDASSERT(category < index.categories);
  *first = index.items + index.starts[category];
  *last = index.items + index.starts[category + 1];
}

// The type counts only when a is 2. The ranks do not rise with the type: 3 gives 5, but 4 gives 4.
uint32_t ConstStoreRank(uint32_t a, uint32_t type) {
  if (a != 2) return 1;
  switch (type) {
    case 2: return 3;
    case 3: return 5;
    case 4: return 4;
    case 5: return 6;
    default: return 2;
  }
}
