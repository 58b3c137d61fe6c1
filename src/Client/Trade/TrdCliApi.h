#pragma once
// The trade client: the state of one trade between the player and another
// player (whether it is open, both offers, the player's one outstanding
// request) in property slot 22 of each context. The trade window asks for
// changes through the requests; an offer changes only when the server has
// confirmed it (trade message 1) or reports the partner's side. Every
// function works on the calling thread's context; without a trade client
// there, requests return 0 and queries report an empty trade.
#include "Base/rtl/BaseTypesApi.h"

#include <cstdint>

// The player's outstanding request: 0 none.
enum TrdCliPending : uint32_t {
  TRD_PENDING_NONE = 0,
  TRD_PENDING_CANCEL = 1,
  TRD_PENDING_ACCEPT = 2,
  TRD_PENDING_ADD = 3,
  TRD_PENDING_UNACCEPT = 4,
  TRD_PENDING_REMOVE = 5,
  TRD_PENDING_UNSUBMIT = 6,
  TRD_PENDING_SUBMIT = 7,
};

// Trade flags.
constexpr uint32_t TRD_FLAG_OPEN = 0x1;       // a trade is open
constexpr uint32_t TRD_FLAG_SUBMITTED = 0x2;  // the player's offer was submitted with its gold
constexpr uint32_t TRD_FLAG_ACCEPTED = 0x4;   // the player accepted

// The largest quantity an entry can carry: it travels as one byte.
constexpr uint32_t TRD_QUANTITY_MAX = 255;
// The partner's offer holds at most this many entries; the server's further
// additions are dropped with a log line.
constexpr uint32_t TRD_PARTNER_ENTRY_LIMIT = 256;

struct TrdCliEntry {
  uint32_t item;
  uint32_t quantity;
};

// Installs the trade client's factory, so that every new context gets one in
// slot 22 (the module does it at static initialisation; tests that stand in
// a recorder put it back with this).
void TrdCliInstallFactory();

// ---- Requests: 1 when the request went out, 0 when refused here ----------
// None changes an offer; each waits for the server's result.
// Cancel the trade: 1 without sending when no trade is open.
int TrdCliRequestCancel();
// Accept; sets the accepted flag at once.
int TrdCliRequestAccept();
// Offer `quantity` (1 to 255) of `item`.
int TrdCliRequestAddItem(uint32_t item, uint32_t quantity);
// Take back the acceptance; refused while not accepted.
int TrdCliRequestUnaccept();
// Take back the first entry of `item` in the player's offer, with its quantity.
int TrdCliRequestRemoveItem(uint32_t item);
// Take back the submission; refused while not submitted.
int TrdCliRequestUnsubmit();
// Submit the offer with `gold`; sets the submitted flag at once.
int TrdCliRequestSubmit(uint32_t gold);

// ---- Queries -----------------------------------------------------------------
// True while a request waits for its result.
bool TrdCliIsBusy();
// An offer's gold, entry count and entries (valid until the offer changes).
// Any out pointer may be null.
void TrdCliGetMyOffer(uint32_t* gold, uint32_t* count, const TrdCliEntry** entries);
void TrdCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TrdCliEntry** entries);

// ---- The partner's name: kept across trades and resets --------------------
// Stores a copy of `name`; null forgets it.
void TrdCliSetPartnerName(const wchar* name);
// True when a name is stored, `name` is not null and the two are equal.
bool TrdCliIsPartnerName(const wchar* name);

// Empties both offers and clears the flags and the outstanding request,
// without events (the per-map state is cleared).
void TrdCliReset();

// ---- Names the windows call these operations by -------------------------------------------
// Thin forwards: each is the operation it names, never a second implementation.
inline int TrdCliAccept() { return TrdCliRequestAccept(); }
inline int TrdCliCancelTrade() { return TrdCliRequestCancel(); }
inline int TrdCliOfferItem(uint32_t item, uint32_t quantity) { return TrdCliRequestAddItem(item, quantity); }
inline int TrdCliRemoveItem(uint32_t item) { return TrdCliRequestRemoveItem(item); }
inline int TrdCliRetractAccepted() { return TrdCliRequestUnaccept(); }
inline int TrdCliRetractOffer() { return TrdCliRequestUnsubmit(); }
inline int TrdCliSubmitOffer(uint32_t gold) { return TrdCliRequestSubmit(gold); }
inline void TrdCliGetOwnOffer(uint32_t* gold, uint32_t* count, const TrdCliEntry** entries) {
  TrdCliGetMyOffer(gold, count, entries);
}
inline void TrdCliGetSession(uint32_t* gold, uint32_t* count, const TrdCliEntry** entries) {
  TrdCliGetMyOffer(gold, count, entries);
}
