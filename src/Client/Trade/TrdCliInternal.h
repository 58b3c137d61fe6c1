#pragma once
// The trade client's context (slot 22): the protocol block's TrdClient,
// whose operations take the server's trade messages.
#include "Base/rtl/ArrayApi.h"
#include "Client/Trade/TrdCliApi.h"
#include "Net/Proto/TradeMsgApi.h"

struct TrdCliOffer {
  uint32_t gold = 0;
  Array<TrdCliEntry> entries{32};

  void Clear() {
    gold = 0;
    entries.FreeStorage();
  }
};

class TrdCliContext final : public TrdClient {
 public:
  TrdCliContext() = default;
  ~TrdCliContext() override;
  TrdCliContext(const TrdCliContext&) = delete;
  TrdCliContext& operator=(const TrdCliContext&) = delete;

  // Incoming trade messages 0 to 9 (TrdCliSess.cpp).
  void TrdCliOpenSession(uint32_t value) override;
  void TrdCliReply(uint32_t result) override;
  void TrdCliDoMsg2(uint32_t flag, uint32_t value) override;
  void TrdCliSetPartnerGold(uint32_t gold) override;
  void TrdCliOtherAddItem(uint32_t item, uint32_t quantity) override;
  void TrdCliSessionNotice(uint32_t value) override;
  void TrdCliDoMsg6() override;
  void TrdCliOtherClearLocked() override;
  void TrdCliOtherClear() override;
  void TrdCliEndSession() override;

  // Both offers and the trade's state emptied; the partner's name stays.
  void Clear();
  // Announces each of the player's entries as taken back, then that the
  // trade closed (result 2) or ended (message 9), and clears.
  void Close(bool ended);
  // Forgets the outstanding request's item and quantity.
  void ForgetPendingValues() { pendingItem = pendingQuantity = 0; }

  uint32_t flags = 0;
  uint32_t pending = TRD_PENDING_NONE;
  uint32_t pendingItem = 0;  // the item, or the gold of a submission
  uint32_t pendingQuantity = 0;
  TrdCliOffer myOffer;
  TrdCliOffer partnerOffer;
  wchar* partnerName = nullptr;
};

// The context of the calling thread, or null when slot 22 holds no trade client.
TrdCliContext* TrdCliGetContext();
