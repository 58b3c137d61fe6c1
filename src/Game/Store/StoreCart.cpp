// The store's shopping cart: its lines, the account's purchase rules (how
// many more units of an item may be bought, and why not), promotions, the
// store's price tables and the re-resolving of lines for the player's region.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"
#include "Net/Connection/GcAccountApi.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// ---- Rule rows ----
struct StoreRule {
  bool exists;
  uint32_t flags;  // content groups 1, 2, 4
  // featureLow is tested against the low 32 bits of the account's feature mask, featureHigh
  // against the bits from 32 up.
  uint32_t featureLow, featureHigh;
  // The account upgrade whose count tells how many the player owns; 0 means the item has none.
  uint32_t upgrade;
};

// Maps an item index to its rule row. The first tests lean on their order: item <= 13 means 7 to
// 13 because lower items have already returned.
StoreRule StoreRuleOf(uint32_t item) {
  static constexpr uint32_t kPartUpgrades[16] = {98, 99, 101, 102, 103, 104, 105, 106,
                                                 107, 108, 109, 110, 112, 114, 115, 117};
  static constexpr uint32_t kSetUpgrades[13] = {118, 119, 120, 121, 122, 123, 124, 125, 126, 129, 130, 131, 132};
  // Indexed by item - 58, so item 60 gives upgrade 89.
  static constexpr uint32_t kEdition[5] = {91, 92, 89, 90, 93};
  if (item <= 6) return {true, 1, 0, 0, 0};
  if (item <= 13) return {true, 2, 0, 0, 0};
  if (item <= 15) return {true, 4, 0, 0, 0};
  if (item == 16) return {true, 0, 0x10000, 0, 0};
  if (item == 17) return {true, 0, 0x20000, 0, 0};
  if (item == 18) return {true, 1, 0x20000, 0, 0};
  if (item == 19) return {true, 0, 0, 0, 1};
  if (item >= 27 && item <= 29) return {true, 0, 0, 0, item == 27 ? 15u : item == 28 ? 17u : 18u};
  if ((item >= 31 && item <= 36) || (item >= 43 && item <= 48)) return {true, 1, 0x3f80, 0, 0};
  if (item >= 37 && item <= 42) return {true, 0, 0x3f80, 0, 0};
  // Items 49 to 53 become upgrades 28 to 32, the numbers StoreRemainingByUpgrade switches on.
  if (item >= 49 && item <= 53) return {true, 0, 0, 0, 28 + (item - 49)};
  if (item == 54) return {true, 0, 0, 0, 88};
  if (item == 55) return {true, 0, 0, 0, 33};
  if (item == 56) return {true, 0, 0, 2, 0};
  if (item == 57) return {true, 0, 0, 0, 87};
  if (item >= 58 && item <= 62) return {true, 0, 0, 0, kEdition[item - 58]};
  if (item == 63) return {true, 7, 0, 0, 0};
  if (item >= 64 && item <= 67) return {true, item == 64 ? 1u : item == 65 ? 2u : item == 66 ? 4u : 7u, 0x20000, 0, 0};
  // The table skips some numbers, so it can't be replaced by an offset: item 70 gives 101, not
  // 100.
  if (item >= 68 && item <= 83) return {true, 0, 0, 0, kPartUpgrades[item - 68]};
  if (item >= 87 && item <= 99) return {true, 0, 0, 0, kSetUpgrades[item - 87]};
  return {false, 0, 0, 0, 0};  // 20-26, 30, 84-86 and beyond
}

// ---- What the rules read of the account and the cart ----
struct StoreRuleView {
  // The masks and grants are copies taken when the view is built, while Q and U read the cart and
  // the account afresh. Build a new view after changing the cart.
  const StoreShopCart* cart;
  uint64_t c, f;  // content and feature masks
  uint32_t k;     // c & 0x3f
  uint32_t grants;  // the content groups the cart grants (2, 4, 8, 16)

  uint32_t Q(uint32_t item) const { return StoreShopCartQuantity(cart, item); }
  static uint32_t U(uint32_t upgrade) { return GcGetAccountUpgradeCount(upgrade); }
  bool G(uint32_t m) const { return (grants & m) != 0; }
  // A step that needs a campaign: none owned and none in the cart.
  bool NoCampaign() const { return k == 0 && !G(2 | 4 | 8 | 16); }
};

// Collects the groups that the cart's lines would bring, as bits. The presence of a line counts,
// not its quantity. Item 63 gives 2, 4 and 8 together; item 67 adds 16 to those.
uint32_t StoreCartGrants(const StoreShopCart* cart) {
  uint32_t g = 0;
  for (const StoreCartLine& line : cart->lines) {
    const uint32_t i = line.item->index;
    if ((i >= 31 && i <= 36) || i == 63 || i == 18 || i == 64 || i == 67) g |= 2;
    if ((i >= 7 && i <= 12) || i == 63 || i == 65 || i == 67) g |= 4;
    if (i == 14 || i == 63 || i == 66 || i == 67) g |= 8;
    if (i == 17 || i == 18 || (i >= 64 && i <= 67)) g |= 16;
  }
  return g;
}

StoreRuleView StoreRuleViewOf(const StoreShopCart* cart) {
  StoreRuleView v;
  v.cart = cart;
  v.c = GcGetContentMask(0);
  v.f = GcGetFeatureMask(0);
  v.k = uint32_t(v.c & 0x3f);
  v.grants = StoreCartGrants(cart);
  return v;
}

// Subtracts but stops at 0; plain unsigned subtraction of 5 from 3 would wrap to a huge allowance.
uint32_t StoreSat(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

// The second byte of categoryQuantity is the limit and the lowest byte is the category: 0x0A03
// means at most 10 in category 3.
uint32_t StoreItemMax(uint32_t item) { return ConstGetStoreItem(item)->categoryQuantity >> 8 & 0xFF; }

// The single rule: one unit, unless owned or already in the cart.
uint32_t StoreSingle(uint32_t own, uint32_t in) { return own ? 0 : in == 0 ? 1 : 0; }

// A part of a set or pack: owned or in the cart.
bool StoreHas(const StoreRuleView& v, uint32_t item, uint32_t upgrade) { return v.U(upgrade) || v.Q(item); }

// Answers for items whose limit hangs on an account upgrade, after StoreRemaining has applied the
// content and feature tests. Here own is the account's count and in the cart's quantity, which is
// 0 when the caller leaves it out. Upgrade 0 matches no case or table row and ends at the plain
// limit.
uint32_t StoreRemainingByUpgrade(const StoreRuleView& v, uint32_t item, uint32_t u, uint32_t own, uint32_t in,
                                 uint32_t max) {
  const auto U = [&](uint32_t x) { return v.U(x); };
  const auto Q = [&](uint32_t x) { return v.Q(x); };
  switch (u) {
    case 1: {
      if (v.NoCampaign()) return 0;
      // Counts the three low content bits and feature 0x20000, less one. Each one beyond the first
      // excuses two owned units: with two content bits, no feature and 3 owned, n is 1 and used is
      // 1. At a limit of 10, a cart quantity of 9 then leaves nothing.
      const int32_t n = std::popcount(uint32_t(v.c & 7)) + ((v.f & 0x20000) ? 1 : 0) - 1;
      // Signed 64-bit arithmetic lets the result go below zero when the account owns less than it
      // is excused, and the next line turns that into 0.
      const int64_t used64 = int64_t(own) - 2 * int64_t(n > 0 ? n : 0);
      const uint32_t used = used64 > 0 ? uint32_t(used64) : 0;
      return uint64_t(max) <= uint64_t(in) + used ? 0 : max - used;
    }
    case 15: case 17: case 18:
      return StoreSingle(own, in);
    case 88:
      // Refused once all four places are filled: upgrade 15 or 29, 17 or 30, 18 or 31, and 32.
      if ((U(15) || U(29)) && (U(17) || U(30)) && (U(18) || U(31)) && U(32)) return 0;
      return StoreSingle(own, in);
    case 28:
      // An extra refusal for upgrade 28; after it, both upgrades share the test for a campaign or
      // item 54.
      if (U(15) || U(17) || U(18)) return 0;
      [[fallthrough]];
    case 33:
      if (v.k == 0 && !v.G(2 | 4 | 8 | 16) && !Q(54)) return 0;
      return StoreSingle(own, in);
    case 29: case 30: case 31: {
      const uint32_t idx = u - 29;
      // Three parallel tables indexed by u - 29. Upgrade 29 is refused if 15 is owned, and needs
      // content bit 8, cart group 2 or item 54 in the cart.
      static constexpr uint32_t kOwned[3] = {15, 17, 18}, kContent[3] = {8, 0x10, 0x20}, kGroup[3] = {2, 4, 8};
      if (U(kOwned[idx])) return 0;
      if (!(v.c & kContent[idx]) && !v.G(kGroup[idx]) && !Q(54)) return 0;
      return StoreSingle(own, in);
    }
    case 32:
      if (!(v.f & (uint64_t(1) << 32)) && !v.G(16) && !Q(54)) return 0;
      return StoreSingle(own, in);
    case 89: case 90: case 91: case 92: case 93:
      if (v.NoCampaign()) return 0;
      return uint64_t(max) <= uint64_t(own) + in ? 0 : max - own;
    default:
      break;
  }
  // Parts of a set: {upgrade, pack item, pack upgrade, also refused by item 99}.
  struct SetPart {
    uint32_t upgrade, pack, packUpgrade;
    bool big;
  };
  // A part is refused while its pack is owned or in the cart. Upgrade 98, for example, is item 68,
  // and gives way to item 70 or upgrade 101.
  static constexpr SetPart kParts[] = {
      {98, 70, 101, true},   {99, 70, 101, true},   {102, 73, 104, false}, {103, 73, 104, false},
      {105, 76, 107, false}, {106, 76, 107, false}, {108, 79, 110, true},  {109, 79, 110, true},
      {112, 83, 117, false}, {114, 83, 117, false}, {115, 83, 117, false}, {121, 92, 123, false},
      {122, 92, 123, false}, {124, 95, 126, false}, {125, 95, 126, false}, {129, 98, 131, true},
      {130, 98, 131, true},
  };
  for (const SetPart& p : kParts)
    if (p.upgrade == u) {
      if (own || in || v.NoCampaign()) return 0;
      if (p.big && (U(132) || Q(99))) return 0;
      return StoreHas(v, p.pack, p.packUpgrade) ? 0 : 1;
    }
  // Packs: {upgrade, part a item, part a upgrade, part b item, part b upgrade, either (else both)}.
  struct Pack {
    uint32_t upgrade, a, ua, b, ub;
    bool either;
  };
  // The pack side of the same relation, so the two tables must agree. With upgrade 98 owned and 99
  // still free, pack 101 is offered because one free part is enough; pack 104 needs both parts
  // free.
  static constexpr Pack kPacks[] = {
      {101, 69, 99, 68, 98, true},     {110, 77, 108, 78, 109, true},   {131, 96, 129, 97, 130, true},
      {104, 71, 102, 72, 103, false},  {107, 74, 105, 75, 106, false},  {123, 91, 122, 90, 121, false},
      {126, 93, 124, 94, 125, false},
  };
  for (const Pack& p : kPacks)
    if (p.upgrade == u) {
      if (own || in || v.NoCampaign()) return 0;
      // The packs that accept one free part are also the ones that item 99 and upgrade 132 rule
      // out, so this flag does both jobs.
      if (p.either && (U(132) || Q(99))) return 0;
      const bool freeA = !StoreHas(v, p.a, p.ua), freeB = !StoreHas(v, p.b, p.ub);
      return (p.either ? (freeA || freeB) : (freeA && freeB)) ? 1 : 0;
    }
  switch (u) {
    case 117: {
      if (own || in || v.NoCampaign()) return 0;
      // Three parts belong to this pack, and it is offered until two of them are owned or in the
      // cart.
      const uint32_t had = uint32_t(StoreHas(v, 80, 112)) + StoreHas(v, 81, 114) + StoreHas(v, 82, 115);
      return had < 2 ? 1 : 0;
    }
    case 118: case 119: case 120: {
      if (v.NoCampaign()) return 0;
      // Adds up owned and carted units on one scale, where item 87 weighs 1 and item 88 weighs 3.
      // Two owned of upgrade 118 and one item 88 in the cart make 5: item 88 can then be had once
      // more, while at 6 it is refused.
      const uint64_t t = uint64_t(U(118)) + Q(87) + 3 * (uint64_t(U(119)) + Q(88));
      if (U(120) || Q(89)) return 0;
      if (item == 87) return t > 8 ? 0 : StoreSat(max, uint32_t(t));
      if (item == 88) return t > 5 ? 0 : t < 3 ? 2 : 1;
      return U(118) || Q(87) || U(119) || Q(88) ? 0 : 1;
    }
    case 132: {
      if (own || in || v.NoCampaign()) return 0;
      for (uint32_t i : {68u, 69u, 70u, 77u, 78u, 79u, 96u, 97u, 98u})
        if (Q(i)) return 0;
      // Weighs what the account owns of the three sets: a part counts 1 and a pack 2. Packs 101
      // and 110 with part 129 make 5, so the item is still offered; at 6 there is nothing left to
      // gain.
      uint32_t n = 0;
      for (uint32_t x : {98u, 99u, 108u, 109u, 129u, 130u}) n += U(x) ? 1 : 0;
      for (uint32_t x : {101u, 110u, 131u}) n += U(x) ? 2 : 0;
      return n < 6 ? 1 : 0;
    }
    default:
      return StoreSat(max, in);
  }
}

// Filters from the broadest test to the narrowest, and a failed test means 0 units. The order
// matters, because several items return early to escape the tests further down. With countCart
// false the item's own quantity is taken as 0, but other lines still grant or block.
uint32_t StoreRemaining(const StoreRuleView& v, uint32_t item, bool countCart) {
  if (item >= STORE_ITEMS) return 0;
  const StoreRule row = StoreRuleOf(item);
  if (!row.exists) return 0;
  const uint32_t max = StoreItemMax(item);
  const uint32_t in = countCart ? v.Q(item) : 0;
  const uint32_t own = row.upgrade ? v.U(row.upgrade) : 0;
  const uint32_t c7 = uint32_t(v.c & 7);
  // Owning one of the three low content bits still allows these items; owning two refuses them.
  if (item == 63 || item == 67)
    return std::popcount(c7) >= 2 || v.G(2) || v.G(4) || v.G(8) ? 0 : StoreSat(max, in);
  // A row's flag and the matching cart group differ by one bit position: flag 1 goes with group 2,
  // flag 2 with 4, flag 4 with 8.
  if (((row.flags & 1) && v.G(2)) || ((row.flags & 2) && v.G(4)) || ((row.flags & 4) && v.G(8))) return 0;
  if (row.flags & v.k) return 0;
  // Must return before the feature test below, since these rows carry 0x3f80 and an owned feature
  // would refuse them. Items 43 to 48 have the same row but do go on to that test.
  if (item >= 31 && item <= 36) return StoreSat(max, in);
  // Turned round from the other campaign rules: the account must already own content, and the cart
  // must not be bringing a campaign.
  if (item == 57) return v.k == 0 || v.G(2 | 4 | 8 | 16) || own ? 0 : StoreSat(max, in);
  // These too leave before the feature test, so owning feature 0x20000 does not refuse them.
  if (item >= 64 && item <= 66) {
    static constexpr uint32_t kGroup[3] = {2, 4, 8};
    return v.Q(17) || own || v.G(kGroup[item - 64]) ? 0 : StoreSat(max, in);
  }
  // An owned feature is not sold again. The high test looks at feature bits 32 and 33; item 56
  // carries the value 2, which is bit 33.
  if ((row.featureLow & (v.f & 0x33f80)) || (row.featureHigh & ((v.f >> 32) & 3))) return 0;
  if (row.featureLow & 0x20000) {
    const bool q17 = v.Q(17) != 0;
    if ((row.flags & 1) && (q17 || v.G(2)) && item != 64) return 0;
    if ((row.flags & 2) && (q17 || v.G(4)) && item != 65) return 0;
    if ((row.flags & 4) && (q17 || v.G(8)) && item != 66) return 0;
    // Item 17 has no content flags. It can't stand beside an item that already includes its
    // feature, and it needs one of the three low content bits, owned or granted by the cart.
    if (!row.flags) {
      if (v.Q(18) || v.Q(64) || v.Q(65) || v.Q(66) || v.Q(67)) return 0;
      if (c7 == 0 && !v.G(2 | 4 | 8)) return 0;
    }
  } else if (row.featureHigh & 2) {
    if (c7 == 0 && !v.G(2 | 4 | 8)) return 0;
  }
  if (row.featureLow & 0x3f80) {
    if (row.flags) return v.Q(18) ? 0 : StoreSat(max, in);
    // Items 37 to 42 carry no content of their own and need content bit 1 on the account; a cart
    // line does not satisfy that.
    return (v.c & 1) == 0 ? 0 : StoreSat(max, in);
  }
  return StoreRemainingByUpgrade(v, item, row.upgrade, own, in, max);
}

// Decides by StoreRemaining whether the item fits. What follows merely explains a refusal: a
// "needs" answer when a prerequisite is missing, otherwise unavailable.
uint32_t StoreCanAddFor(const StoreRuleView& v, uint32_t item) {
  // Summed in 64 bits because a single line may hold up to UINT32_MAX units.
  uint64_t total = 0;
  for (const StoreCartLine& line : v.cart->lines) total += line.quantity;
  if (total > STORE_CART_MAX_TOTAL) return STORE_ADD_CART_FULL;
  if (StoreRemaining(v, item, true) > 0) return STORE_ADD_OK;
  const uint32_t c7 = uint32_t(v.c & 7);
  if (item == 17 || item == 56) return c7 || v.G(2 | 4 | 8) ? STORE_ADD_UNAVAILABLE : STORE_ADD_NEEDS_CAMPAIGN;
  if (item == 19 || (item >= 58 && item <= 62) || (item >= 68 && item <= 83) || item == 87 ||
      (item >= 90 && item <= 99))
    return v.k || v.G(2 | 4 | 8 | 16) ? STORE_ADD_UNAVAILABLE : STORE_ADD_NEEDS_CAMPAIGN;
  if (item >= 37 && item <= 42) return (v.c & 1) ? STORE_ADD_UNAVAILABLE : STORE_ADD_NEEDS_FIRST;
  if (item == 57) return c7 == 0 && !v.G(2 | 4 | 8 | 16) ? STORE_ADD_NEEDS_CAMPAIGN : STORE_ADD_UNAVAILABLE;
  // Holds the cart groups that would satisfy the item. If the account already owns the matching
  // content, the refusal has another cause and is reported as unavailable. Item 50 without content
  // bit 8, group 2 or item 54 answers STORE_ADD_NEEDS_MATCHING.
  uint32_t m = 0;
  switch (item) {
    case 49: case 55:
      if (v.k) return STORE_ADD_UNAVAILABLE;
      m = 2 | 4 | 8 | 16;
      break;
    case 50: if (v.c & 8) return STORE_ADD_UNAVAILABLE; m = 2; break;
    case 51: if (v.c & 0x10) return STORE_ADD_UNAVAILABLE; m = 4; break;
    case 52: if (v.c & 0x20) return STORE_ADD_UNAVAILABLE; m = 8; break;
    case 53: if (v.f & (uint64_t(1) << 32)) return STORE_ADD_UNAVAILABLE; m = 16; break;
    default:
      return STORE_ADD_UNAVAILABLE;
  }
  return v.G(m) || v.Q(54) ? STORE_ADD_UNAVAILABLE : STORE_ADD_NEEDS_MATCHING;
}

// ---- Prices: one table for the whole store ----
float g_storePrices[STORE_PRICE_SETS][STORE_CURRENCIES][STORE_ITEMS] = {};
// Set on the first bad price and not cleared again, so a reply full of them logs one line.
bool s_storeCartLoggedPrice = false;

// Reads the 32 bits as a float by copying, which avoids an aliasing cast. NaN, infinite and
// negative amounts become 0, which StoreProductPhoneOffered takes as not for sale.
float StorePriceFromBits(uint32_t bits) {
  float p;
  std::memcpy(&p, &bits, 4);
  if (std::isfinite(p) && p >= 0) return p;
  if (!s_storeCartLoggedPrice) {
    s_storeCartLoggedPrice = true;
    LogMsg(1, "StoreShopCartSetPrices: a price that is not a finite amount taken as 0");
  }
  return 0;
}

void StoreCartBroadcast(uint32_t msg, uintptr_t p1) { FrBroadcastMsg(msg, p1, 0); }

bool StoreIsSlotItem(uint32_t item) {
  for (uint32_t s : STORE_SLOT_ITEMS)
    if (s == item) return true;
  return false;
}

// Finds the first slot item in the cart in STORE_SLOT_ITEMS order, not in the order of the lines.
// Passing STORE_NO_ITEM as the exception leaves none out.
uint32_t StoreFirstSlotLine(const StoreShopCart* cart, uint32_t except) {
  for (uint32_t s : STORE_SLOT_ITEMS)
    if (s != except && StoreShopCartFind(cart, s) >= 0) return s;
  return STORE_NO_ITEM;
}

// Items StoreShopCartRemove looks at again after a line goes, in this order, since each removal
// can take away what another needs.
constexpr uint32_t kStoreDependents[] = {87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76, 77, 78, 79, 73, 71, 72,
                                         70, 68, 69, 61, 58, 59, 60, 62, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57};

}  // namespace

void StoreShopCartInit(StoreShopCart* cart) {
  cart->lines = Array<StoreCartLine>(32);
  cart->phoneProduct = 0;
  cart->currency = 0;
  cart->offerMode = 0;
  cart->productMask = 0;
  cart->slotChoice = STORE_NO_ITEM;
  cart->purchased = 0;
}

// A linear search that answers the first match, or -1. The index holds until the next removal,
// which may reorder the lines.
int32_t StoreShopCartFind(const StoreShopCart* cart, uint32_t item) {
  for (uint32_t i = 0; i < cart->lines.Count(); ++i)
    if (cart->lines[i].item->index == item) return int32_t(i);
  return -1;
}

uint32_t StoreShopCartQuantity(const StoreShopCart* cart, uint32_t item) {
  const int32_t at = StoreShopCartFind(cart, item);
  return at < 0 ? 0 : cart->lines[uint32_t(at)].quantity;
}

// Hands out pointers into the cart's own array, so don't keep them across a change to the cart.
void StoreShopCartLines(const StoreShopCart* cart, const StoreCartLine** first, const StoreCartLine** last) {
  *first = cart->lines.begin();
  *last = cart->lines.end();
}

// Does not check the purchase rules; that is StoreShopCartCanAdd's work, before this call. An item
// already present gains a unit rather than a second line.
void StoreShopCartAdd(StoreShopCart* cart, uint32_t item) {
  EDASSERTMSG(item < STORE_ITEMS, "StoreShopCartAdd: no such store item");
  if (item >= STORE_ITEMS) return;
  const int32_t at = StoreShopCartFind(cart, item);
  if (at >= 0) {
    StoreCartLine& line = cart->lines[uint32_t(at)];
    // Stops at the top value, because wrapping to 0 would leave a line with no units.
    if (line.quantity < UINT32_MAX) ++line.quantity;
    // The record lives on this stack frame, so listeners must copy what they need during the
    // broadcast.
    const StoreCartChangedRec rec{item, line.quantity};
    StoreCartBroadcast(STORE_MSG_CART_CHANGED, reinterpret_cast<uintptr_t>(&rec));
    return;
  }
  cart->lines.Add({ConstGetStoreItem(item), 1});
  if (StoreIsSlotItem(item))
    // The choice stays with the earlier lines: the new line is not counted.
    cart->slotChoice = cart->slotChoice == STORE_NO_ITEM ? item : StoreFirstSlotLine(cart, item);
  StoreCartBroadcast(STORE_MSG_CART_ADDED, item);
}

void StoreShopCartSetQuantity(StoreShopCart* cart, uint32_t item, uint32_t quantity) {
  const int32_t at = StoreShopCartFind(cart, item);
  EDASSERTMSG(at >= 0, "StoreShopCartSetQuantity: no line for the item");
  if (at < 0) return;
  // Passing false keeps the line's present quantity out of the sum. Under a plain limit of 10, a
  // line of 3 can then be raised to 10 and not just to 7.
  const uint32_t allowed = StoreShopCartRemaining(cart, item, false);
  cart->lines[uint32_t(at)].quantity = quantity < allowed ? quantity : allowed;
  const StoreCartChangedRec rec{item, cart->lines[uint32_t(at)].quantity};
  StoreCartBroadcast(STORE_MSG_CART_CHANGED, reinterpret_cast<uintptr_t>(&rec));
}

void StoreShopCartRemove(StoreShopCart* cart, uint32_t item) {
  const int32_t at = StoreShopCartFind(cart, item);
  EDASSERTMSG(at >= 0, "StoreShopCartRemove: no line for the item");
  if (at < 0) return;
  cart->lines.DeleteAtUnordered(uint32_t(at));
  // Must come after the deletion, or the search could pick the removed item again.
  if (cart->slotChoice == item) cart->slotChoice = StoreFirstSlotLine(cart, STORE_NO_ITEM);
  StoreCartBroadcast(STORE_MSG_CART_REMOVED, item);
  for (uint32_t dependent : kStoreDependents) {
    if (StoreShopCartFind(cart, dependent) < 0) continue;
    const uint32_t why = StoreShopCartCanAdd(cart, dependent);
    // Drops lines whose prerequisite has just left. Unavailable is no reason to drop one, as a
    // line that fills its own limit answers that too. With item 31 as its one support, item 50
    // answers unavailable; once 31 is gone it answers STORE_ADD_NEEDS_MATCHING and goes as well.
    // The call recurses, and ends because each level removes a line.
    if (why != STORE_ADD_OK && why != STORE_ADD_UNAVAILABLE) StoreShopCartRemove(cart, dependent);
  }
}

void StoreShopCartClear(StoreShopCart* cart) {
  // Listeners hear of each line while the lines are still in place; the closing STORE_CART_CLEARED
  // message comes once the cart is empty.
  for (const StoreCartLine& line : cart->lines) StoreCartBroadcast(STORE_MSG_CART_REMOVED, line.item->index);
  cart->lines.SetCount(0);
  StoreCartBroadcast(STORE_MSG_CART_REMOVED, STORE_CART_CLEARED);
  if (cart->slotChoice != STORE_NO_ITEM) {
    cart->slotChoice = STORE_NO_ITEM;
    // Back in mode 2, StoreShopCartPromoted accepts any slot item while no choice is made. A
    // purchase made earlier stops the mode from being reset.
    if (!cart->purchased) cart->offerMode = 2;
  }
}

void StoreShopCartSetPhoneProduct(StoreShopCart* cart, uint32_t item) {
  cart->phoneProduct = item;
  StoreCartBroadcast(STORE_MSG_PAY_BY_PHONE, item);
}

void StoreShopCartSetProducts(StoreShopCart* cart, uint32_t productMask) { cart->productMask = productMask; }

uint32_t StoreShopCartRemaining(const StoreShopCart* cart, uint32_t item, bool countCart) {
  // A new view per call picks up the cart as it stands now, which the loop in StoreShopCartRemove
  // depends on.
  return StoreRemaining(StoreRuleViewOf(cart), item, countCart);
}

uint32_t StoreShopCartCanAdd(const StoreShopCart* cart, uint32_t item) {
  return StoreCanAddFor(StoreRuleViewOf(cart), item);
}

bool StoreShopCartPromoted(const StoreShopCart* cart, uint32_t item, bool countCart) {
  const uint32_t m = cart->productMask;
  if ((item >= 7 && item <= 12) || item == 14 || (item >= 31 && item <= 36)) {
    // Bit 16 promotes these items outright; bit 4 makes it depend on the offer mode and on the
    // other slot lines.
    if (m & 16) return true;
    if (!(m & 4)) return false;
    if (!countCart) return true;
    // In mode 2 the chosen slot item has the promotion itself, or whichever comes first while none
    // is chosen.
    if (cart->offerMode == 2) return cart->slotChoice == item || cart->slotChoice == STORE_NO_ITEM;
    if (cart->slotChoice == item) return false;
    // In the other modes the chosen item pays in full and one further slot item is promoted. With
    // 31 chosen and 7 as the other slot line, 7 is promoted and 14 is not; with 31 alone, any
    // other slot item would be.
    const uint32_t first = StoreFirstSlotLine(cart, cart->slotChoice);
    if (first != STORE_NO_ITEM) return first == item;
    return cart->slotChoice != STORE_NO_ITEM;
  }
  if (item == 17 || item == 63) return m & 16;
  if ((item >= 49 && item <= 53) || item == 87) return m & 2048;
  if (item == 61) return m & (8 | 8192);
  if (item == 19) return m & 8192;
  if (item == 70 || item == 79 || item == 98) return m & 4096;
  return false;
}

// Works back from a reduced price to the full one, or 0 if the price is not a known reduction. The
// currency must be set first: 4.49 means 8.99 in currency 2 but 5.99 in currency 3. The
// comparisons are exact, so a computed price may miss by a rounding step.
float StoreShopCartRegularPrice(const StoreShopCart* cart, float p) {
  switch (cart->currency) {
    case 2: return p == 4.49f || p == 6.74f ? 8.99f : 0;
    case 3: return p == 2.99f || p == 4.49f ? 5.99f : 0;
    case 0: case 1:
      if (p == 4.95f) return 9.95f;
      return p == 4.99f || p == 7.49f ? 9.99f : 0;
    default: return 0;
  }
}

bool StoreShopCartSetPrices(StoreShopCart* cart, const GcCatalogueRecord& r) {
  // Checked before anything is written, so a refused reply leaves the cart and the price table as
  // they were.
  if (r.size[0] > 3 || r.size[1] > 3 || r.count > GC_CATALOGUE_MAX) {
    LogMsg(1, "StoreShopCartSetPrices: a store data reply refused (currency %u, offer mode %u, %u products)",
           r.size[0], r.size[1], r.count);
    return false;
  }
  cart->currency = r.size[0];
  cart->offerMode = r.size[1];
  for (float(&prices)[STORE_ITEMS] : g_storePrices[0])
    for (float& p : prices) p = 0;
  for (uint32_t i = 0; i < r.count; ++i)
    for (uint32_t j = 0; j < STORE_ITEMS; ++j) {
      // Items can share a product, so the search goes on after a match: product 1 fills items 0 to
      // 5. If a product is listed twice, the later entry wins.
      if (StoreProductIdOf(j) != r.values[i]) continue;
      for (uint32_t s = 0; s < STORE_PRICE_SETS; ++s)
        for (uint32_t c = 0; c < STORE_CURRENCIES; ++c) g_storePrices[s][c][j] = StorePriceFromBits(r.words[s][c][i]);
    }
  return true;
}

void StoreShopCartOnPurchase(StoreShopCart* cart, float amount) {
  // One-way: a positive amount sets the flag, and nothing but StoreShopCartInit clears it here.
  if (amount > 0) cart->purchased = 1;
}

uint32_t StoreRegion() {
  return ConstGetStoreRegion(uint32_t(GcGetCurrentTerritory()), TextGetLanguage());
}

void StoreShopCartRegionChanged(StoreShopCart* cart) {
  const uint32_t region = StoreRegion();
  // The first line stands for the whole cart. An empty cart goes on and still sends
  // STORE_MSG_CART_RESOLVED.
  if (cart->lines.Count() && cart->lines[0].item->cls == region) return;
  for (StoreCartLine& line : cart->lines) {
    // The old index and product are read now because line.item is replaced inside the loop.
    const uint32_t old = line.item->index;
    const uint32_t product = StoreProductIdOf(old);
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    ConstGetStoreShop(line.item->categoryQuantity & 0xFF, &first, &last);
    for (const ConstStoreItemRec* const* at = first; at != last; ++at) {
      const ConstStoreItemRec* candidate = *at;
      // A replacement must be the same product, for this region or for region 0, which fits
      // everywhere. The first fit wins; if there is none, the line stays as it was.
      if (StoreProductIdOf(candidate->index) != product || (candidate->cls != region && candidate->cls != 0)) continue;
      line.item = candidate;
      const StoreCartReplacedRec rec{old, candidate->index};
      StoreCartBroadcast(STORE_MSG_CART_REPLACED, reinterpret_cast<uintptr_t>(&rec));
      // The slot choice is kept by item index, so it has to follow the replaced line.
      if (cart->slotChoice == old) cart->slotChoice = candidate->index;
      break;
    }
  }
  StoreCartBroadcast(STORE_MSG_CART_RESOLVED, 0);
}

bool StoreShopCartIsOffered(const StoreShopCart* cart, uint32_t item) {
  (void)cart;
  // The range test comes first because the item record is looked up by this index below.
  if (item >= STORE_ITEMS || !StoreOfferSwitch(item)) return false;
  const uint32_t region = ConstGetStoreItem(item)->cls;
  return region == 0 || region == StoreRegion();
}

bool StoreShopCartCanBuyDirect(const StoreShopCart* cart, uint32_t item) {
  (void)cart;
  // Only the items sold by phone at all could be bought at once, and only
  // where the offer switch says yes.
  static constexpr uint32_t kByPhone[] = {19, 37, 38, 39, 40, 41, 42, 49, 50, 51, 52, 53, 55};
  if (!StoreOfferSwitch(item)) return false;
  for (uint32_t i : kByPhone)
    if (i == item) return true;
  return false;
}

bool StoreProductPhoneOffered(const StoreShopCart* cart, uint32_t item) {
  if (item >= STORE_ITEMS || !StoreOfferSwitch(item)) return false;
  // Index 2 is the third price set, which StoreShopCartPrices calls set 3. The currency is tested
  // before it is used as an index.
  return cart->currency < STORE_CURRENCIES && g_storePrices[2][cart->currency][item] > 0;
}

// Sets count from 1 here but from 0 in the table. Set 0, a set past the end or an unknown item
// gives zeros.
void StoreShopCartPrices(uint32_t item, uint32_t set, float out[STORE_CURRENCIES]) {
  for (uint32_t c = 0; c < STORE_CURRENCIES; ++c)
    out[c] = item < STORE_ITEMS && set >= 1 && set <= STORE_PRICE_SETS ? g_storePrices[set - 1][c][item] : 0;
}

void StoreShopCartHalfPrices(uint32_t item, float out[STORE_CURRENCIES]) {
  StoreShopCartPrices(item, 1, out);
  // The halves are not rounded: 9.99 gives about 4.995.
  for (uint32_t c = 0; c < STORE_CURRENCIES; ++c) out[c] /= 2;
}

// Gives the product that an item is sold as. Several items can share one, as 31 to 36 share
// product 18, and StoreShopCartRegionChanged uses this to find the same product for another
// region. The tests rely on running upwards: item 52 reaches 24 + 3 and gives 27.
uint32_t StoreProductIdOf(uint32_t i) {
  if (i <= 5) return 1;
  if (i == 6) return 15;
  if (i <= 12) return 2;
  static constexpr uint8_t kSingles[] = {16, 13, 17, 23, 21, 32};  // 13-18
  if (i <= 18) return kSingles[i - 13];
  if (i <= 28) return 3 + (i - 19);
  if (i == 29) return 14;
  if (i == 30) return 22;
  if (i <= 36) return 18;
  if (i <= 42) return 19;
  if (i <= 48) return 20;
  if (i <= 55) return 24 + (i - 49);
  static constexpr uint8_t kLater[] = {33, 35, 38, 39, 36, 37, 41, 40};  // 56-63
  if (i <= 63) return kLater[i - 56];
  if (i <= 70) return 42 + (i - 64);
  if (i == 71) return 50;
  if (i == 72) return 49;
  if (i <= 79) return 51 + (i - 73);
  static constexpr uint8_t kTail[] = {59, 61, 62, 64, 58, 60, 63};  // 80-86
  if (i <= 86) return kTail[i - 80];
  if (i <= 95) return 65 + (i - 87);
  static constexpr uint8_t kLast[] = {75, 74, 76, 77};  // 96-99
  if (i <= 99) return kLast[i - 96];
  // Indices past 99 end here.
  return 31;
}
