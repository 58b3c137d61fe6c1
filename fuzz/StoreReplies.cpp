// The store's replies as the server may send them: the first byte chooses
// the reply (0: the store data reply, into the cart's price tables, then a
// walk over every item's rules with account masks and upgrades from the
// same bytes; 1-4: a posted event of kind 55, 56, 59 or 201 as the store
// window reads it, of the input's length; 5: the cart quote's completion as
// the checkout page reads it, its amounts as the totals read them; 6: the
// phone information reply as the pay-by-phone page reads it, its country
// code and provider texts as a panel reads them); the rest fills the record. No
// input may fail an assertion; a record the cart takes leaves only finite
// prices of at least 0, and a refused one leaves the cart as it was; a
// posted reply's record is handed on only when whole, and a reply too short
// for its code or record never reads as a success.
#include "Game/Store/StoreApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcAccountInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

static void StoreRepliesCheck(bool ok) {
  if (!ok) abort();
}

static void StoreRepliesCatalogue(const uint8_t* data, size_t size) {
  static GcCatalogueRecord record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
  // The account the rules read: masks and upgrades from the record's bytes.
  uint8_t content[8], feature[8];
  std::memcpy(content, &record.values[0], 8);
  std::memcpy(feature, &record.values[2], 8);
  GcAccountSetMasks(content, feature, 64, reinterpret_cast<const uint8_t*>(&record.values[4]));

  StoreShopCart cart;
  StoreShopCartInit(&cart);
  cart.currency = 1, cart.offerMode = 1;
  const bool usable = record.size[0] <= 3 && record.size[1] <= 3 && record.count <= GC_CATALOGUE_MAX;
  StoreRepliesCheck(StoreShopCartSetPrices(&cart, record) == usable);
  if (!usable) StoreRepliesCheck(cart.currency == 1 && cart.offerMode == 1);
  for (uint32_t item = 0; item <= STORE_ITEMS; ++item) {
    for (uint32_t set = 1; set <= STORE_PRICE_SETS; ++set) {
      float prices[STORE_CURRENCIES];
      StoreShopCartPrices(item, set, prices);
      for (float p : prices) {
        StoreRepliesCheck(std::isfinite(p) && p >= 0);
        (void)StoreShopCartRegularPrice(&cart, p);
      }
    }
    const uint32_t remaining = StoreShopCartRemaining(&cart, item, true);
    StoreRepliesCheck(remaining <= 255);
    StoreRepliesCheck(StoreShopCartCanAdd(&cart, item) <= STORE_ADD_CART_FULL);
    (void)StoreShopCartPromoted(&cart, item, true);
    (void)StoreProductPhoneOffered(&cart, item);
  }
  GcAccountTestReset();
}

static void StoreRepliesPosted(uint32_t kind, const uint8_t* data, size_t size) {
  static StoreReplyStorage storage;
  // The bytes in a buffer of their own length, so that a read past them is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);
  FrPostedRec posted{{kind, 0, uint32_t(size)}, size ? bytes.get() : nullptr};
  StoreReply reply{};
  StoreRepliesCheck(StoreReplyRead(posted, &storage, &reply));
  StoreRepliesCheck(reply.kind == kind);
  if (size < 4) StoreRepliesCheck(reply.code == STORE_REPLY_SHORT);
  const bool whole = kind == STORE_EVENT_DATA ? size >= sizeof(GcCatalogueRecord)
                     : kind == STORE_EVENT_REQUEST ? true
                                                   : size >= sizeof(GcStoreTotalsRecord);
  if (!whole) StoreRepliesCheck(!reply.data && !reply.totals && reply.code != 0);
  if (kind == STORE_EVENT_DATA && whole) StoreRepliesCheck(reply.data && reply.data->result == reply.code);
  if ((kind == STORE_EVENT_PURCHASE || kind == STORE_EVENT_PHONE_PURCHASE) && whole)
    StoreRepliesCheck(reply.totals && reply.totals->result == reply.code);
}

// A quote is taken only whole and within the store's currencies and methods;
// the amounts read are the record's own words.
static void StoreRepliesQuote(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);
  FrPostedRec posted{{60, 0, uint32_t(size)}, size ? bytes.get() : nullptr};
  StoreCartReply reply{};
  const bool taken = StoreQuoteRead(posted, &reply);
  if (!taken) return;
  StoreRepliesCheck(size >= sizeof reply);
  StoreRepliesCheck(StoreCartReplyCurrency(reply) < STORE_CURRENCIES);
  StoreRepliesCheck(StoreCartReplyMethodCount(reply) <= STORE_PAY_METHODS_MAX);
  for (uint32_t a = 0; a <= 4; ++a) (void)StoreCartReplyAmount(reply, a);
  for (uint32_t m = 0; m < StoreCartReplyMethodCount(reply); ++m)
    (void)StoreCartReplyMethodKind(reply, m), (void)StoreCartReplyMethodValue(reply, m);
}

// A phone reply too short for its record is a failure; the provider texts end
// inside their fields whatever the reply holds.
static void StoreRepliesPhoneInfo(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);
  FrPostedRec posted{{STORE_EVENT_PHONE_INFO, 0, uint32_t(size)}, size ? bytes.get() : nullptr};
  GcCheckoutRecord reply{};
  StorePhoneInfoRead(posted, &reply);
  if (size < sizeof reply) StoreRepliesCheck(reply.result == STORE_REPLY_SHORT);
  const uint32_t provider = StorePhoneProvider(reply.code, 7);
  StoreRepliesCheck(provider == 0 || provider == 1 || provider == 7);
  for (uint32_t route = 0; route < 2; ++route) {
    wchar text[STORE_PHONE_PROVIDER_CHARS];
    const uint32_t n = StorePhoneProviderText(reply, route, text);
    StoreRepliesCheck(n <= (route == 1 ? 20u : 16u) && text[n] == 0);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!size) return 0;
  static const uint32_t kKinds[4] = {STORE_EVENT_REQUEST, STORE_EVENT_DATA, STORE_EVENT_PURCHASE,
                                     STORE_EVENT_PHONE_PURCHASE};
  switch (data[0]) {
    case 1: case 2: case 3: case 4:
      StoreRepliesPosted(kKinds[data[0] - 1], data + 1, size - 1);
      break;
    case 5:
      StoreRepliesQuote(data + 1, size - 1);
      break;
    case 6:
      StoreRepliesPhoneInfo(data + 1, size - 1);
      break;
    default:
      StoreRepliesCatalogue(data + 1, size - 1);
      break;
  }
  return 0;
}
