#pragma once
// The store's test kit, on the UI kit: a store host frame that owns a cart
// (StoreKit::cart), answers STORE_MSG_GET_CART and STORE_MSG_GET_SHOP as the
// store window does, and records every store broadcast (Heard()) and every
// notification of its children (UiKitNotes()), so that each page is tested
// without the window. The offer switch is on while the kit lives; the
// account's masks and upgrades are the test's to set (Account), and are
// reset at teardown.
//
//   class MyPageTest : public StoreKit {};
//   TEST_F(MyPageTest, X) {
//     Account(0x3, 0, {{1, 5}});
//     StoreShopCartAdd(&cart, 19);
//     EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_CART_ADDED, 19, 0}}));
//   }
#include "Game/Store/StoreApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "support/ui/UiKit.h"

#include <cstring>
#include <utility>
#include <vector>

// One store broadcast as heard: the message and its two words (a record's
// first two words for the records of CART_CHANGED and CART_REPLACED).
struct StoreKitHeard {
  uint32_t msg;
  uintptr_t a, b;
  bool operator==(const StoreKitHeard&) const = default;
};

class StoreKit : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    StoreOfferSwitchSetForTest(1);
    StoreShopCartInit(&cart);
    s_kit = this;
    storeHost = FrCreate(host, 0, 90, StoreKitHostProc, 0, u"StoreHost");
    for (uint32_t m = STORE_MSG_FIRST; m <= STORE_MSG_LAST; ++m) FrListen(storeHost, m);
  }
  void TearDown() override {
    FrDestroy(storeHost);
    s_kit = nullptr;
    cart = StoreShopCart{};
    StoreFileCacheClear();
    StoreOfferSwitchSetForTest(-1);
    GcAccountTestReset();
    UiKit::TearDown();
  }

  // The account's content and feature masks and its upgrades {id, count}.
  static void Account(uint64_t content, uint64_t feature, const std::vector<std::pair<uint16_t, uint16_t>>& upgrades) {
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
  // The store broadcasts heard since the last call, then forgotten.
  std::vector<StoreKitHeard> Heard() { return std::exchange(heard, {}); }

  StoreShopCart cart;
  uint32_t shop = 0;  // what STORE_MSG_GET_SHOP answers
  FrId storeHost = 0;
  std::vector<StoreKitHeard> heard;

 private:
  static inline StoreKit* s_kit = nullptr;
  static uint32_t StoreKitHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const uint32_t m = msg->message;
    if (m < STORE_MSG_FIRST || m > STORE_MSG_LAST || !s_kit) return FrCallNextProc(msg, p1, p2);
    if (m == STORE_MSG_GET_CART) {
      if (p1) *reinterpret_cast<StoreShopCart**>(p1) = &s_kit->cart;
      return 0;
    }
    if (m == STORE_MSG_GET_SHOP) {
      if (p1) *reinterpret_cast<uint32_t*>(p1) = s_kit->shop;
      return 0;
    }
    StoreKitHeard h{m, p1, p2};
    if ((m == STORE_MSG_CART_CHANGED || m == STORE_MSG_CART_REPLACED) && p1) {
      const auto* words = reinterpret_cast<const uint32_t*>(p1);
      h = {m, words[0], words[1]};
    }
    s_kit->heard.push_back(h);
    return 0;
  }
};
