#pragma once
// The store's test kit, on the UI kit: a store host frame that owns a cart
// (StoreKit::cart), answers STORE_MSG_GET_CART and STORE_MSG_GET_SHOP as the
// store window does, and records every store broadcast (Heard()) and every
// notification of its children (UiKitNotes()), so that each page is tested
// without the window. The offer switch is on while the kit lives; the
// account's masks and upgrades are the test's to set (Account), and are
// reset at teardown. The store's requests are sent at once as the server
// would read them (Requests()): each message's id and its fields in order,
// numbers in decimal and texts as they are, the payment's enciphered block
// as the server deciphers it ("card:code"); the request then ends as lost
// (its completion goes nowhere), so a test posts the reply it wants
// (PostConn).
//
// Its code is in StoreKit.cpp (XqStoreKit).
//
//   class MyPageTest : public StoreKit {};
//   TEST_F(MyPageTest, X) {
//     Account(0x3, 0, {{1, 5}});
//     StoreShopCartAdd(&cart, 19);
//     EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_CART_ADDED, 19, 0}}));
//   }
#include "Game/Store/StoreApi.h"
#include "support/ui/UiKit.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One store broadcast as heard: the message and its two words (a record's
// first two words for the records of CART_CHANGED and CART_REPLACED).
struct StoreKitHeard {
  uint32_t msg;
  uintptr_t a, b;
  bool operator==(const StoreKitHeard&) const = default;
};

// One store request as the server reads it.
struct StoreKitRequest {
  uint32_t message;
  std::vector<std::u16string> fields;
};

// The request taking of the kit, for other fixtures too (a golden of the
// window): start before the window opens, stop at teardown.
void StoreKitServeStart();
void StoreKitServeStop();
// A store data reply (event 56) that the cart takes: no catalogue entries.
GcCatalogueRecord StoreKitData(uint32_t currency = 0, uint32_t offerMode = 0);

// An event recording of the running context, streamed to memory while it
// lives (what a recording file of the run would hold): Stop() ends it and
// answers the recorded records' character codes and key codes, in order.
class StoreKitRecording {
 public:
  StoreKitRecording();
  ~StoreKitRecording();
  StoreKitRecording(const StoreKitRecording&) = delete;
  StoreKitRecording& operator=(const StoreKitRecording&) = delete;
  struct Typed {
    std::u16string chars;        // the character records' codes
    std::vector<uint32_t> keys;  // the key records' codes
  };
  Typed Stop();
  struct Sink;

 private:
  Sink* sink_;
};

class StoreKit : public UiKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The account's content and feature masks and its upgrades {id, count}.
  static void Account(uint64_t content, uint64_t feature, const std::vector<std::pair<uint16_t, uint16_t>>& upgrades);
  // The store broadcasts heard since the last call, then forgotten.
  std::vector<StoreKitHeard> Heard() { return std::exchange(heard, {}); }
  // The store requests sent since the last call, then forgotten.
  static std::vector<StoreKitRequest> Requests();
  // Their message ids alone.
  static std::vector<uint32_t> RequestIds();

  StoreShopCart cart;
  uint32_t shop = 0;  // what STORE_MSG_GET_SHOP answers
  FrId storeHost = 0;
  std::vector<StoreKitHeard> heard;

 private:
  static uint32_t StoreKitHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
};
