// The store's replies as the server may send them: the first byte chooses
// the reply (0: the store data reply, into the cart's price tables, then a
// walk over every item's rules with account masks and upgrades from the
// same bytes; 1-4: a posted event of kind 55, 56, 59 or 201 as the store
// window reads it, of the input's length; 5: the cart quote's completion as
// the checkout page reads it, its amounts as the totals read them; 6: the
// phone information reply as the pay-by-phone page reads it, its country
// code and provider texts as a panel reads them; 7: the store window itself,
// opened, then fed steps from the input: replies of every kind it and its
// pages hear, posted as the connection layer posts them, frames, and the
// player's steps through shops, checkout, the phone page, the error dialogs
// and the close); the rest fills the record. No input may fail an assertion;
// a record the cart takes leaves only finite prices of at least 0, and a
// refused one leaves the cart as it was; a posted reply's record is handed on
// only when whole, and a reply too short for its code or record never reads
// as a success; a quote taken as a success holds only amounts of 0 or more.
// The window sends a purchase only at the player's confirmation or a retry of
// a refused one, a purchase reply nobody asked for buys, confirms and changes
// nothing, and a closed window stays disabled whatever arrives.
#include "Engine/Controls/CtlApi.h"
#include "Game/Store/StoreApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Main/ExeStartupApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/FrFuzzWorld.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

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
  for (uint32_t a = 0; a <= 4; ++a) {
    const float amount = StoreCartReplyAmount(reply, a);
    if (reply.result == 0) StoreRepliesCheck(std::isfinite(amount) && amount >= 0);
  }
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

// ---- The window ----

namespace {

// The input read a byte at a time; past its end every read is 0.
struct StoreRepliesInput {
  const uint8_t* at;
  const uint8_t* end;
  uint8_t Byte() { return at < end ? *at++ : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= uint32_t(Byte()) << (8 * i);
    return w;
  }
  bool AtEnd() const { return at >= end; }
};

// What the player does at the moment a request goes out.
enum StoreRepliesAct { kStoreActNone, kStoreActBuy, kStoreActRetry, kStoreActPhoneBuy };
StoreRepliesAct s_storeAct = kStoreActNone;
// The purchases sent whose replies the input has not posted yet, and whether
// the last card purchase reply answered one that was sent (only then may a
// retry send it again).
uint32_t s_storeCardOut = 0, s_storePhoneOut = 0;
bool s_storeRetryable = false;

// Every request finds the connection up and is sent; the next look finds a
// new connection, so it ends as lost and its completion goes nowhere.
int32_t StoreRepliesConnection(uint32_t, uint32_t* connectionId) {
  static uint32_t s_id = 0;
  *connectionId = ++s_id;
  return 0;
}

void StoreRepliesSent(const uintptr_t* words, uint32_t count) {
  if (!count) return;
  if (words[0] == 54) {
    // A card purchase goes only at the player's confirmation or a retry.
    StoreRepliesCheck(s_storeAct == kStoreActBuy || (s_storeAct == kStoreActRetry && s_storeRetryable));
    s_storeRetryable = false;
    ++s_storeCardOut;
  } else if (words[0] == 51) {
    StoreRepliesCheck(s_storeAct == kStoreActPhoneBuy);
    ++s_storePhoneOut;
  }
}

void StoreRepliesNotify(FrId window, int32_t child, uint32_t code, uintptr_t value = 0) {
  if (const FrId c = FrGetChild(window, child)) FrNotifyParent(c, code, value, 0);
}

// A click of the player's on a control of the window: only where the player
// can click, on an enabled control of an enabled window (hidden controls are
// disabled).
void StoreRepliesClick(FrId window, int32_t child, uint32_t code) {
  const FrId c = FrGetChild(window, child);
  if (c && FrIsEnabled(window) && FrIsEnabled(c)) FrNotifyParent(c, code, 0, 0);
}

void StoreRepliesFrame(uint32_t ms) {
  EvtDispatchEvent(EvtGetContext(), EVT_TICK, sizeof ms, &ms, false, false);
  EvtDispatchEvent(EvtGetContext(), EVT_DRAW, sizeof ms, &ms, false, false);
}

// A reply of `kind` as the connection layer posts it: its code, then the
// rest of its record from the input (amounts from a table of good and bad
// ones), whole or cut short.
void StoreRepliesPost(StoreRepliesInput& in, uint32_t kind) {
  static const uint32_t kCodes[] = {0, 0, 0, 176, 11, 34, 12, 5};
  static const float kAmounts[] = {0, 1.5f, 9.99f, std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                   -5, 1e30f};
  const size_t whole = kind == STORE_EVENT_DATA         ? sizeof(GcCatalogueRecord)
                       : kind == 60                     ? sizeof(GcCartRecord)
                       : kind == STORE_EVENT_PHONE_INFO ? sizeof(GcCheckoutRecord)
                       : kind == STORE_EVENT_REQUEST    ? sizeof(uint32_t)
                                                        : sizeof(GcStoreTotalsRecord);
  std::vector<uint32_t> words((whole + 3) / 4, 0);
  const uint8_t how = in.Byte();
  words[0] = how & 0x80 ? in.Word() : kCodes[how % std::size(kCodes)];
  if (kind == STORE_EVENT_DATA) {
    // Mostly a catalogue the cart takes (no entries, a known currency).
    GcCatalogueRecord& r = *reinterpret_cast<GcCatalogueRecord*>(words.data());
    r.size[0] = how & 0x40 ? in.Byte() : in.Byte() % 4;
    r.size[1] = in.Byte() % 4;
  } else if (kind == 60 || kind == STORE_EVENT_PURCHASE || kind == STORE_EVENT_PHONE_PURCHASE) {
    // Word 2 the currency kind, 3 the order number, 4-8 the amounts.
    words[2] = in.Byte() % 5;
    words[3] = in.Word();
    for (uint32_t w = 4; w <= 8; ++w) std::memcpy(&words[w], &kAmounts[in.Byte() % std::size(kAmounts)], 4);
    if (kind == 60) {
      GcCartRecord& r = *reinterpret_cast<GcCartRecord*>(words.data());
      r.count = in.Byte() % 15;
      for (uint32_t m = 0; m < 16; ++m) r.items[m] = 1 + in.Byte() % 13, r.counts[m] = in.Byte() % 2 ? ~0u : m;
    }
  } else if (kind == STORE_EVENT_PHONE_INFO) {
    GcCheckoutRecord& r = *reinterpret_cast<GcCheckoutRecord*>(words.data());
    for (wchar& c : r.code) c = wchar(in.Byte() % 2 ? u"GBDE"[in.Byte() % 4] : in.Byte());
    for (wchar& c : r.name) c = wchar(in.Byte());
  }
  // Cut short now and then: the readers must refuse what is missing.
  const size_t size = how & 0x20 ? in.Byte() % whole : whole;
  // The event as the layer posts it, in a buffer of its own length.
  const EvtPostBody body = {kind, 0, uint32_t(size)};
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[sizeof body + size]);
  std::memcpy(bytes.get(), &body, sizeof body);
  if (size) std::memcpy(bytes.get() + sizeof body, words.data(), size);
  EvtDispatchEvent(EvtGetContext(), EVT_POSTED, uint32_t(sizeof body + size), bytes.get(), false, false);
}

void StoreRepliesWindow(const uint8_t* data, size_t size) {
  static constexpr uint32_t kItems[] = {19, 16, 49, 37};
  static constexpr uint32_t kKinds[] = {STORE_EVENT_REQUEST, STORE_EVENT_DATA, STORE_EVENT_PURCHASE, 60,
                                        STORE_EVENT_PHONE_INFO, STORE_EVENT_PHONE_PURCHASE};
  StoreRepliesInput in{data, data + size};
  FrFuzzWorld world;
  UiNeighbourNullTestReset();
  StoreOfferSwitchSetForTest(1);
  const uint8_t masks[8] = {0x7, 0, 0, 0, 0, 0, 0, 0}, none[8] = {};
  GcAccountSetMasks(masks, none, 0, nullptr);
  ExeDriverServices services = *ExeDriverGetServices();
  services.inGetTerritory = [] { return 0; };
  ExeDriverSetServices(&services);
  GcAuthOpen(0, SockAddr{});
  GcTestSetProtocolState(StoreRepliesConnection);
  const GcAuthSendFn previousSend = GcTestSetAuthSend(StoreRepliesSent);
  s_storeAct = kStoreActNone;
  s_storeCardOut = s_storePhoneOut = 0;
  s_storeRetryable = false;

  const uint32_t words[3] = {in.Byte(), in.Word(), uint32_t(in.Byte() % 2)};
  const FrId window = FrCreate(FrGetRoot(), 0x40, 4, StoreFrameProcOwn, reinterpret_cast<uintptr_t>(words), u"Store");
  StoreRepliesCheck(window != 0);
  FrSetRect(window, {0, 0}, {1024, 768});
  bool closed = false;
  for (uint32_t step = 0; step < 96 && !in.AtEnd(); ++step) {
    StoreFrame* f = StoreFrameOf(window);
    if (!f) break;  // released at the end of its fade
    const uint8_t op = in.Byte();
    // The shops' own broadcasts come from the start, promotion and shop
    // pages, while the player can use them.
    const int32_t page = f->pages.current;
    const bool shopping = FrIsEnabled(window) && page >= 7 && page <= 10;
    switch (op % 16) {
      case 0:
      case 1:
      case 2: {
        const uint32_t kind = kKinds[in.Byte() % std::size(kKinds)];
        const bool purchase = kind == STORE_EVENT_PURCHASE || kind == STORE_EVENT_PHONE_PURCHASE;
        uint32_t& out = kind == STORE_EVENT_PURCHASE ? s_storeCardOut : s_storePhoneOut;
        const bool asked = purchase && out > 0;
        const uint32_t bought = f->cart.purchased;
        const int enabled = FrIsEnabled(window);
        StoreRepliesPost(in, kind);
        if (purchase && asked) --out;
        if (kind == STORE_EVENT_PURCHASE) s_storeRetryable = asked;
        // A purchase reply nobody asked for buys, confirms and changes nothing.
        if (purchase && !asked && StoreFrameOf(window)) {
          StoreRepliesCheck(f->pages.current == page);
          StoreRepliesCheck(f->cart.purchased == bought);
          StoreRepliesCheck(FrIsEnabled(window) == enabled);
        }
        break;
      }
      case 3: StoreRepliesFrame(16 + 100 * (in.Byte() % 12)); break;
      case 4:
        if (shopping && page != 9 && page != 10) FrBroadcastMsg(STORE_MSG_SHOW_SHOP, in.Byte() % 2, 0);
        break;
      case 5:
        if (shopping) StoreShopCartAdd(&f->cart, kItems[in.Byte() % std::size(kItems)]);
        break;
      case 6: StoreRepliesClick(window, STORE_CHILD_NAV_BAR, STORE_NAV_NOTIFY_CHECKOUT); break;
      case 7:
        // The checkout page reports itself ready (or not), then the player confirms.
        StoreRepliesNotify(window, STORE_CHILD_CHECKOUT, STORE_NOTIFY_CLICK, in.Byte() % 4 != 0);
        s_storeAct = kStoreActBuy;
        StoreRepliesClick(window, STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
        s_storeAct = kStoreActNone;
        break;
      case 8:
        if (shopping) FrBroadcastMsg(STORE_MSG_PAY_BY_PHONE, kItems[in.Byte() % std::size(kItems)], 0);
        break;
      case 9: {
        // A route card chosen on the phone page.
        const FrId phone = FrGetChild(window, STORE_CHILD_PHONE_PAYMENT);
        if (const FrId card = FrGetChild(phone, in.Byte() % 2); card && page == 6 && FrIsEnabled(window) &&
                                                                 FrIsEnabled(phone) && FrIsVisible(card))
          FrNotifyParent(card, STORE_PHONE_NOTIFY_CHOOSE, 0, 0);
        break;
      }
      case 10:
        // A phone text typed into a route panel and bought.
        if (const FrId phone = FrGetChild(window, STORE_CHILD_PHONE_PAYMENT);
            phone && page == 6 && FrIsEnabled(window) && FrIsEnabled(phone)) {
          const FrId panel = FrGetChild(phone, 2 + in.Byte() % 2);
          if (const FrId edit = FrGetChild(panel, 6); edit && FrIsEnabled(edit)) {
            CtlEditSetText(edit, u"447700900123");
            FrNotifyParent(edit, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
          }
          if (const FrId buy = FrGetChild(panel, 0); buy && FrIsEnabled(buy)) {
            s_storeAct = kStoreActPhoneBuy;
            FrNotifyParent(buy, CTL_NOTIFY_BTN_CLICKED, 0, 0);
            s_storeAct = kStoreActNone;
          }
        }
        break;
      case 11: {
        // A button of the first error dialog open (none once the window closes).
        const uint32_t code = in.Byte() % 2 ? 7 : 6;
        for (int32_t d = STORE_CHILD_ERROR_OPEN; d <= STORE_CHILD_ERROR_PHONE && !f->closing; ++d) {
          if (!FrGetChild(window, d)) continue;
          s_storeAct = d == STORE_CHILD_ERROR_PURCHASE ? kStoreActRetry : kStoreActNone;
          StoreRepliesNotify(window, d, code);
          if (d == STORE_CHILD_ERROR_PURCHASE) s_storeRetryable = false;
          break;
        }
        s_storeAct = kStoreActNone;
        break;
      }
      case 12: {
        static constexpr int32_t kButtons[] = {STORE_CHILD_BTN_PREV, STORE_CHILD_BTN_CANCEL, STORE_CHILD_BTN_NEXT,
                                               STORE_CHILD_BTN_SHOP_PREV, STORE_CHILD_LOGO};
        StoreRepliesClick(window, kButtons[in.Byte() % std::size(kButtons)], STORE_NOTIFY_CLICK);
        break;
      }
      case 13:
        // The confirmation page's buttons: continue shopping, or close.
        StoreRepliesClick(window, STORE_CHILD_CONFIRM, in.Byte() % 2 ? 7 : 6);
        break;
      case 14: StoreShopCartClear(&f->cart); break;
      default: StoreFrameClose(f); break;
    }
    if (StoreFrameOf(window) && StoreFrameOf(window)->closing) closed = true;
    // Once closing, nothing enables the window again.
    if (closed && StoreFrameOf(window)) StoreRepliesCheck(!FrIsEnabled(window));
  }
  if (FrExists(window)) FrDestroy(window);
  GcCommandCancel(GC_CANCEL_ALL);
  GcRunCommands();
  GcTestSetAuthSend(previousSend);
  GcTestSetProtocolState(nullptr);
  GcTestReset();
  StoreFileCacheClear();
  StoreOfferSwitchSetForTest(-1);
  GcAccountTestReset();
  ExeDriverSetServices(nullptr);
}

}  // namespace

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
    case 7:
      StoreRepliesWindow(data + 1, size - 1);
      break;
    default:
      StoreRepliesCatalogue(data + 1, size - 1);
      break;
  }
  return 0;
}
