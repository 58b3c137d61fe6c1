#include "support/store/StoreKit.h"

#include "Net/Connection/GcAccountInternal.h"

#include <cstring>

namespace {

// The kit of the running test: the host frame's procedure reaches it here.
StoreKit* s_storeKit = nullptr;

}  // namespace

void StoreKit::SetUp() {
  UiKit::SetUp();
  StoreOfferSwitchSetForTest(1);
  StoreShopCartInit(&cart);
  s_storeKit = this;
  storeHost = FrCreate(host, 0, 90, StoreKitHostProc, 0, u"StoreHost");
  for (uint32_t m = STORE_MSG_FIRST; m <= STORE_MSG_LAST; ++m) FrListen(storeHost, m);
}

void StoreKit::TearDown() {
  FrDestroy(storeHost);
  s_storeKit = nullptr;
  cart = StoreShopCart{};
  StoreFileCacheClear();
  StoreOfferSwitchSetForTest(-1);
  GcAccountTestReset();
  UiKit::TearDown();
}

void StoreKit::Account(uint64_t content, uint64_t feature,
                       const std::vector<std::pair<uint16_t, uint16_t>>& upgrades) {
  uint8_t c[8], f[8];
  std::memcpy(c, &content, 8);
  std::memcpy(f, &feature, 8);
  std::vector<uint8_t> bytes;
  for (auto [id, count] : upgrades) {
    const uint16_t words[2] = {id, count};
    const auto* p = reinterpret_cast<const uint8_t*>(words);
    bytes.insert(bytes.end(), p, p + 4);
  }
  GcAccountSetMasks(c, f, uint32_t(bytes.size()), bytes.data());
}

uint32_t StoreKit::StoreKitHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t m = msg->message;
  StoreKit* kit = s_storeKit;
  if (m < STORE_MSG_FIRST || m > STORE_MSG_LAST || !kit) return FrCallNextProc(msg, p1, p2);
  if (m == STORE_MSG_GET_CART) {
    if (p1) *reinterpret_cast<StoreShopCart**>(p1) = &kit->cart;
    return 0;
  }
  if (m == STORE_MSG_GET_SHOP) {
    if (p1) *reinterpret_cast<uint32_t*>(p1) = kit->shop;
    return 0;
  }
  StoreKitHeard h{m, p1, p2};
  if ((m == STORE_MSG_CART_CHANGED || m == STORE_MSG_CART_REPLACED) && p1) {
    const auto* words = reinterpret_cast<const uint32_t*>(p1);
    h = {m, words[0], words[1]};
  }
  kit->heard.push_back(h);
  return 0;
}
