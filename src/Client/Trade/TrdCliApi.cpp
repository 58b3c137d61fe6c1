// The trade client's requests, queries and life cycle. A request changes the
// client's state only once its message went out: a request that could not be
// sent would otherwise stay outstanding and refuse every later one.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Trade/TrdCliInternal.h"

namespace {

TrdClient* TrdCliApiCreateClient() { return new TrdCliContext; }
void TrdCliApiDestroyClient(TrdClient* client) { delete client; }
const TrdClientFactory kTrdCliApiFactory = {TrdCliApiCreateClient, TrdCliApiDestroyClient};

struct TrdCliInit {
  // The constructor runs at static initialisation, which is how the factory gets installed without
  // anyone calling for it.
  TrdCliInit() { TrdCliInstallFactory(); }
} s_trdCliApiInit;

// The context when it may take a new request: none is outstanding.
TrdCliContext* Idle() {
  // Only one request may be outstanding, because there is just one set of pending values to match
  // its result against.
  TrdCliContext* c = TrdCliGetContext();
  return c && c->pending == TRD_PENDING_NONE ? c : nullptr;
}

const TrdCliEntry* FindEntry(const TrdCliOffer& offer, uint32_t item) {
  // The first match wins when an item occurs more than once in the offer.
  for (const TrdCliEntry& e : offer.entries)
    if (e.item == item) return &e;
  return nullptr;
}

void ReadOffer(const TrdCliOffer* offer, uint32_t* gold, uint32_t* count, const TrdCliEntry** entries) {
  // A null offer reads as an empty one, and each out pointer is tested by itself, so a caller can
  // ask for just one of the values.
  if (gold) *gold = offer ? offer->gold : 0;
  if (count) *count = offer ? offer->entries.Count() : 0;
  if (entries) *entries = offer ? offer->entries.Data() : nullptr;
}

}  // namespace

void TrdCliInstallFactory() { TrdClientSetFactory(&kTrdCliApiFactory); }

// The cast gives null when the slot is empty or holds another kind of client, so callers have to
// test the result.
TrdCliContext* TrdCliGetContext() { return dynamic_cast<TrdCliContext*>(TrdClientGet()); }

TrdCliContext::~TrdCliContext() { MemFree(partnerName); }

// The partner's name is left out on purpose of this reset; only the destructor and
// TrdCliSetPartnerName free it.
void TrdCliContext::Clear() {
  flags = 0;
  pending = TRD_PENDING_NONE;
  ForgetPendingValues();
  myOffer.Clear();
  partnerOffer.Clear();
}

int TrdCliRequestCancel() {
  TrdCliContext* c = TrdCliGetContext();
  if (!c) return 0;
  if (!(c->flags & TRD_FLAG_OPEN)) return 1;  // nothing to cancel
  // The pending test comes first, so nothing is sent while another request waits for its result.
  if (c->pending != TRD_PENDING_NONE || !TrdCliMsgSend1()) return 0;
  c->pending = TRD_PENDING_CANCEL;
  return 1;
}

int TrdCliRequestAccept() {
  TrdCliContext* c = Idle();
  if (!c || !TrdCliMsgSend7()) return 0;
  c->pending = TRD_PENDING_ACCEPT;
  // The flag is set ahead of the server's answer, so TrdCliRequestUnaccept passes its flag test as
  // soon as no request is outstanding.
  c->flags |= TRD_FLAG_ACCEPTED;
  return 1;
}

int TrdCliRequestAddItem(uint32_t item, uint32_t quantity) {
  TrdCliContext* c = Idle();
  // A larger quantity would reach the server cut to its low byte, and the
  // entry confirmed later would not be the one the server holds.
  if (!c || quantity > TRD_QUANTITY_MAX || !TrdCliMsgSend2(item, quantity)) return 0;
  c->pending = TRD_PENDING_ADD;
  // Item and quantity are remembered for when the result arrives; the offer itself is not touched
  // here.
  c->pendingItem = item;
  c->pendingQuantity = quantity;
  return 1;
}

int TrdCliRequestUnaccept() {
  TrdCliContext* c = Idle();
  if (!c || !(c->flags & TRD_FLAG_ACCEPTED) || !TrdCliMsgSend4()) return 0;
  c->pending = TRD_PENDING_UNACCEPT;
  return 1;
}

int TrdCliRequestRemoveItem(uint32_t item) {
  TrdCliContext* c = Idle();
  const TrdCliEntry* entry = c ? FindEntry(c->myOffer, item) : nullptr;
  if (!entry) return 0;
  // The quantity is read once, so the message and the remembered request carry the same number.
  const uint32_t quantity = entry->quantity;
  if (!TrdCliMsgSend5(item, quantity)) return 0;
  c->pending = TRD_PENDING_REMOVE;
  c->pendingItem = item;
  c->pendingQuantity = quantity;
  return 1;
}

int TrdCliRequestUnsubmit() {
  TrdCliContext* c = Idle();
  if (!c || !(c->flags & TRD_FLAG_SUBMITTED) || !TrdCliMsgSend6()) return 0;
  c->pending = TRD_PENDING_UNSUBMIT;
  return 1;
}

int TrdCliRequestSubmit(uint32_t gold) {
  TrdCliContext* c = Idle();
  // A second submission is refused while the flag is set, so changing the gold takes a
  // TrdCliRequestUnsubmit first.
  if (!c || (c->flags & TRD_FLAG_SUBMITTED) || !TrdCliMsgSend3(gold)) return 0;
  c->pending = TRD_PENDING_SUBMIT;
  c->flags |= TRD_FLAG_SUBMITTED;
  // For a submission pendingItem holds the gold, not an item, so it must be read together with the
  // kind of request in `pending`.
  c->pendingItem = gold;
  return 1;
}

bool TrdCliIsBusy() {
  const TrdCliContext* c = TrdCliGetContext();
  return c && c->pending != TRD_PENDING_NONE;
}

void TrdCliGetMyOffer(uint32_t* gold, uint32_t* count, const TrdCliEntry** entries) {
  const TrdCliContext* c = TrdCliGetContext();
  ReadOffer(c ? &c->myOffer : nullptr, gold, count, entries);
}

void TrdCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TrdCliEntry** entries) {
  const TrdCliContext* c = TrdCliGetContext();
  ReadOffer(c ? &c->partnerOffer : nullptr, gold, count, entries);
}

void TrdCliSetPartnerName(const wchar* name) {
  TrdCliContext* c = TrdCliGetContext();
  if (!c) return;
  // The old copy is freed before the new one is stored, and null leaves no name, after which
  // TrdCliIsPartnerName returns false for any name.
  MemFree(c->partnerName);
  c->partnerName = name ? StrDupW(name) : nullptr;
}

bool TrdCliIsPartnerName(const wchar* name) {
  const TrdCliContext* c = TrdCliGetContext();
  return c && c->partnerName && name && StrCmpW(c->partnerName, name) == 0;
}

void TrdCliReset() {
  if (TrdCliContext* c = TrdCliGetContext()) c->Clear();
}
