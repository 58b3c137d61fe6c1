// The store window's requests to the store server and its answers to their
// replies. The requests themselves are not sent yet: until they are, the
// open request answers itself with the start page so that the pages can be
// reached, and the others change nothing.
#include "Game/Store/StoreFrameApi.h"

void StoreFrameSendOpen(StoreFrame* frame) { StoreFrameOnStoreData(frame); }
void StoreFrameSendLogin(StoreFrame* frame) { (void)frame; }
void StoreFrameSendCreateAccount(StoreFrame* frame) { (void)frame; }
void StoreFrameSendPurchase(StoreFrame* frame) { (void)frame; }
void StoreFrameOnRequestReply(StoreFrame* frame, uintptr_t reply) { (void)frame, (void)reply; }
void StoreFrameOnPurchaseReply(StoreFrame* frame, uintptr_t reply) { (void)frame, (void)reply; }
void StoreFrameShowPhoneError(StoreFrame* frame, uintptr_t reply) { (void)frame, (void)reply; }

void StoreFrameOnStoreData(StoreFrame* frame) {
  StoreFrameEnterPage(frame, 8);
  if (frame->openAtPromotion) FrBroadcastMsg(STORE_MSG_SHOW_PROMO, 0, 0);
}
