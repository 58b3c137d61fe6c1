// The store window's requests to the store server and its answers to their
// replies: which page a reply enters, which request follows and which error
// dialog it shows. Payment and account data is zeroed before use, wiped as
// soon as its request is queued (the connection layer keeps its own copy),
// and never logged.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiErrorApi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kStoreLoginWaitStyle = 48, kStoreCreateWaitStyle = 0x8030, kStoreLinkWaitText = 41250;
constexpr uint32_t kStoreDialogFirst = 6, kStoreDialogSecond = 7;
constexpr uint32_t kStoreReplyBusy = 11, kStoreReplyGuest = 176;
constexpr uint32_t kStorePurchaseLines = 100;

void StoreDestroyChild(const StoreFrame* f, int32_t id) {
  if (const FrId c = FrGetChild(f->frameId, id)) FrDestroy(c);
}

FrId StorePage(const StoreFrame* f, int32_t id) { return FrGetChild(f->frameId, id); }

void StoreLoginWait(StoreFrame* f, uint32_t style) {
  StoreDestroyChild(f, STORE_CHILD_LOGIN_WAIT);
  const FrId wait = FrCreate(f->frameId, style, STORE_CHILD_LOGIN_WAIT, CtlTextProc,
                             reinterpret_cast<uintptr_t>(TextFromId(kStoreLinkWaitText)), nullptr);
  if (wait) FrAddHandler(wait, UiCtlDlgProc, 0);
}

void StoreShowError(StoreFrame* f, int32_t dialog, uint32_t kind, uint32_t code) {
  StoreDestroyChild(f, dialog);
  UiErrorRecord rec{};
  rec.code = code;
  UiErrorShowDialog(f->frameId, dialog, kind, &rec);
}

// The record's code, or the short-reply failure when it has none.
uint32_t StoreReplyCode(const FrPostedRec& posted) {
  uint32_t code = STORE_REPLY_SHORT;
  if (posted.words[2] >= sizeof code && posted.rest) MemCopy(&code, posted.rest, sizeof code);
  return code;
}

}  // namespace

bool StoreReplyRead(const FrPostedRec& posted, StoreReplyStorage* storage, StoreReply* out) {
  const uint32_t kind = posted.words[0], size = posted.words[2];
  *out = {kind, StoreReplyCode(posted), nullptr, nullptr};
  switch (kind) {
    case STORE_EVENT_REQUEST:
      break;
    case STORE_EVENT_DATA:
      if (size >= sizeof storage->data && posted.rest) {
        MemCopy(&storage->data, posted.rest, sizeof storage->data);
        out->data = &storage->data;
      } else if (out->code == 0) {
        out->code = STORE_REPLY_SHORT;
      }
      break;
    case STORE_EVENT_PURCHASE:
    case STORE_EVENT_PHONE_PURCHASE:
      if (size >= sizeof storage->totals && posted.rest) {
        MemCopy(&storage->totals, posted.rest, sizeof storage->totals);
        out->totals = &storage->totals;
      } else if (out->code == 0) {
        out->code = STORE_REPLY_SHORT;
      }
      break;
    default:
      return false;
  }
  if (out->code == STORE_REPLY_SHORT) LogMsg(1, "StoreReplyRead (%u): a reply of %u bytes, too short", kind, size);
  return true;
}

void StoreFrameSendOpen(StoreFrame* f) {
  StoreDestroyChild(f, STORE_CHILD_NET_CANCEL);
  FrCreate(f->frameId, 0, STORE_CHILD_NET_CANCEL, DlgNetCancelProc, 0, nullptr);
  GcStoreRequestOpen(f->openArgument);
}

void StoreFrameSendLogin(StoreFrame* f) {
  FrEnable(f->frameId, 0);
  wchar* login = f->login;
  MemZero(login, sizeof f->login);
  if (const FrId link = StorePage(f, STORE_CHILD_LINK_EXISTING))
    FrSendMsg(link, STORE_CTL_LOGIN_FORM, reinterpret_cast<uintptr_t>(login), 0);
  // The page's form keeps at most 35 and 15 characters; a form that wrote
  // more is cut here.
  login[STORE_LOGIN_NAME_CHARS - 1] = 0;
  login[STORE_LOGIN_CHARS - 1] = 0;
  StoreLoginWait(f, kStoreLoginWaitStyle);
  GcStoreRequestLogin(login, login + STORE_LOGIN_NAME_CHARS);
  MemWipe(login, sizeof f->login);
  f->linkState = 1;
}

void StoreFrameSendCreateAccount(StoreFrame* f) {
  FrEnable(f->frameId, 0);
  StoreAccountRecord& r = f->account;
  MemZero(&r, sizeof r);
  for (int32_t page : {STORE_CHILD_CREATE_NEW, STORE_CHILD_CREATE_LOGIN})
    if (const FrId c = StorePage(f, page)) FrSendMsg(c, STORE_CTL_FILL, reinterpret_cast<uintptr_t>(&r), 0);
  // Whatever a page wrote, every text ends inside its field.
  wchar* const texts[16] = {r.loginName, r.password, r.freeText1, r.freeText2, r.firstName, r.lastName,
                            r.address1,  r.address2, r.city,      r.stateCode, r.regionText, r.countryCode,
                            r.unused,    r.postalCode, r.phone,   r.email};
  const size_t sizes[16] = {std::size(r.loginName), std::size(r.password), std::size(r.freeText1),
                            std::size(r.freeText2), std::size(r.firstName), std::size(r.lastName),
                            std::size(r.address1),  std::size(r.address2), std::size(r.city),
                            std::size(r.stateCode), std::size(r.regionText), std::size(r.countryCode),
                            std::size(r.unused),    std::size(r.postalCode), std::size(r.phone),
                            std::size(r.email)};
  GcStoreOrderArgs args{};
  args.words[0] = r.birthYear, args.words[1] = r.birthMonth, args.words[2] = r.birthDay;
  args.words[3] = r.firstChoice, args.words[4] = r.secondChoice;
  for (uint32_t i = 0; i < 16; ++i) {
    texts[i][sizes[i] - 1] = 0;
    args.texts[i] = texts[i];
  }
  StoreLoginWait(f, kStoreCreateWaitStyle);
  GcStoreRequestCreateAccount(args);
  MemWipe(&r, sizeof r);
  f->linkState = 1;
}

void StoreFrameSendPurchase(StoreFrame* f) {
  FrEnable(f->frameId, 0);
  StorePurchaseRecord& r = f->purchase;
  MemZero(&r, sizeof r);
  if (const FrId c = StorePage(f, STORE_CHILD_CHECKOUT)) FrSendMsg(c, STORE_CTL_FILL, reinterpret_cast<uintptr_t>(&r), 0);
  // Every text ends inside its field, whatever the page wrote.
  r.securityCode[std::size(r.securityCode) - 1] = 0;
  r.nameOnCard[std::size(r.nameOnCard) - 1] = 0;
  r.street[std::size(r.street) - 1] = 0;
  r.city[std::size(r.city) - 1] = 0;
  r.stateCode[std::size(r.stateCode) - 1] = 0;
  r.stateText[std::size(r.stateText) - 1] = 0;
  r.countryCode[std::size(r.countryCode) - 1] = 0;
  r.provinceText[std::size(r.provinceText) - 1] = 0;
  r.cardNumber[std::size(r.cardNumber) - 1] = 0;
  r.postalCode[std::size(r.postalCode) - 1] = 0;
  r.expiry[std::size(r.expiry) - 1] = 0;
  r.bankField1[std::size(r.bankField1) - 1] = 0;
  r.bankField2[std::size(r.bankField2) - 1] = 0;
  r.bankField3[std::size(r.bankField3) - 1] = 0;
  GcStorePaymentArgs args{};
  args.words[0] = 0, args.words[1] = r.paymentKind, args.words[2] = r.issueNumber;
  args.words[3] = r.startMonth, args.words[4] = r.startYear;
  args.cardNumber = r.cardNumber;
  args.securityCode = r.securityCode;
  const wchar* const texts[12] = {r.nameOnCard, r.street,    r.city,         r.stateCode,  r.countryCode, r.postalCode,
                                  r.expiry,     r.stateText, r.provinceText, r.bankField1, r.bankField2,  r.bankField3};
  std::copy(std::begin(texts), std::end(texts), args.texts);
  args.count = std::min(r.lineCount, kStorePurchaseLines);
  args.items = r.productIds;
  args.counts = r.quantities;
  StoreFrameShowWait(f);
  f->lastPurchaseKind = 0;
  ++f->cardPurchases;
  GcStoreRequestPurchase(args);
  MemWipe(&r, sizeof r);
}

void StoreFrameSendData(StoreFrame* f) {
  // A login whose data was refused (state 1) asks for the linked data again, not the guest's.
  if (f->linkState != 0) GcStoreRequestData();
  else GcStoreRequestGuestData();
}

void StoreFrameOnServerEvent(StoreFrame* f, const FrPostedRec& posted) {
  // Every posted event passes here: the others go before any storage is taken.
  const uint32_t kind = posted.words[0];
  if (kind != STORE_EVENT_REQUEST && kind != STORE_EVENT_DATA && kind != STORE_EVENT_PURCHASE &&
      kind != STORE_EVENT_PHONE_PURCHASE)
    return;
  // The records are too large for the stack; the store's heap block is wiped before it goes.
  auto* storage = static_cast<StoreReplyStorage*>(MEMALLOC(sizeof(StoreReplyStorage), 0));
  StoreReply reply{};
  if (StoreReplyRead(posted, storage, &reply)) {
    switch (reply.kind) {
      case STORE_EVENT_REQUEST: StoreFrameOnRequestReply(f, reply); break;
      case STORE_EVENT_DATA: StoreFrameOnStoreData(f, reply); break;
      default: StoreFrameOnPurchaseReply(f, reply); break;
    }
  }
  // The purchase reply carries no card data, but nothing of a reply outlives it.
  MemWipe(storage, sizeof *storage);
  MemFree(storage);
}

void StoreFrameOnRequestReply(StoreFrame* f, const StoreReply& reply) {
  StoreDestroyChild(f, STORE_CHILD_NET_CANCEL);
  StoreDestroyChild(f, STORE_CHILD_LOGIN_WAIT);
  switch (reply.code) {
    case 0:
      // A login or account creation that succeeded stays in link state 1
      // until its store data arrives.
      if (f->linkState != 1) f->linkState = 2;
      GcStoreRequestData();
      return;
    case kStoreReplyGuest:
      f->linkState = 0;
      GcStoreRequestGuestData();
      return;
    case kStoreReplyBusy:
      // A refused login leaves no link behind: a later open would pass for it.
      if (f->linkState == 1) f->linkState = 0;
      StoreShowError(f, STORE_CHILD_ERROR_BUSY, STORE_EVENT_REQUEST, reply.code);
      return;
    default:
      if (f->linkState == 1) f->linkState = 0;
      StoreShowError(f, STORE_CHILD_ERROR_OPEN, STORE_EVENT_REQUEST, reply.code);
      return;
  }
}

void StoreFrameOnStoreData(StoreFrame* f, const StoreReply& reply) {
  // A reply the cart refuses (it says why in the log) fails as a refusal does.
  if (reply.code != 0 || !reply.data || !StoreShopCartSetPrices(&f->cart, *reply.data)) {
    StoreShowError(f, STORE_CHILD_ERROR_DATA, STORE_EVENT_DATA, reply.code != 0 ? reply.code : STORE_REPLY_SHORT);
    return;
  }
  if (f->linkState == 1) {
    const int32_t target = f->phoneRoute ? 6 : 0;
    StoreFrameEnterPage(f, target);
    UiInterfaceStateSetBack(&f->pages, target, 8);
    f->linkState = 2;
  } else {
    StoreFrameEnterPage(f, 8);
  }
  if (f->openAtPromotion == 1) {
    FrBroadcastMsg(STORE_MSG_SHOW_PROMO, 0, 0);
    f->openAtPromotion = 0;
  }
  FrEnable(f->frameId, 1);
  StoreFrameRefresh(f);
}

bool StoreReplyAmountsSound(const uint32_t (&words)[8]) {
  for (uint32_t w = 3; w < 8; ++w) {
    float amount = 0;
    MemCopy(&amount, &words[w], sizeof amount);
    if (!std::isfinite(amount) || amount < 0) return false;
  }
  return true;
}

void StoreFrameOnPurchaseReply(StoreFrame* f, const StoreReply& reply) {
  // A reply is taken only for a purchase of its kind that was sent.
  uint32_t& sent = reply.kind == STORE_EVENT_PURCHASE ? f->cardPurchases : f->phonePurchases;
  if (!sent) return (void)LogMsg(1, "StoreFrameOnPurchaseReply (%u): no purchase on its way; dropped", reply.kind);
  --sent;
  StoreDestroyChild(f, STORE_CHILD_WAIT);
  // Amounts that are no amounts make the reply damaged. Whether the server
  // charged is then unknown, so its retry does not send the purchase again.
  const bool damaged = reply.code == 0 && reply.totals && !StoreReplyAmountsSound(reply.totals->words);
  if (damaged) LogMsg(1, "StoreFrameOnPurchaseReply (%u): a reply whose amounts are no amounts", reply.kind);
  const bool ok = reply.code == 0 && reply.totals && !damaged;
  if (!ok) {
    f->lastPurchaseKind = damaged ? 0 : reply.kind;
    StoreShowError(f, STORE_CHILD_ERROR_PURCHASE, STORE_EVENT_PURCHASE, damaged ? STORE_REPLY_SHORT : reply.code);
  } else {
    GcStoreTotalsRecord shown = *reply.totals;
    // The reply's word 2 is a currency kind; one the store does not know is
    // shown in the cart's.
    if (shown.words[1] > 3) {
      LogMsg(1, "StoreFrameOnPurchaseReply (%u): currency kind %u shown as %u", reply.kind, shown.words[1],
             f->cart.currency);
      shown.words[1] = f->cart.currency;
    }
    StoreFrameEnterPage(f, 1);
    StoreFrameSetNext(f, STORE_NEXT_OWN);
    if (const FrId confirm = StorePage(f, STORE_CHILD_CONFIRM))
      FrSendMsg(confirm, STORE_CTL_FILL, reinterpret_cast<uintptr_t>(&shown), 0);
    float amount = 0;
    MemCopy(&amount, &shown.words[5], sizeof amount);
    StoreShopCartOnPurchase(&f->cart, amount);
    MsCliResetDerivedMasks();
    FrEnable(f->frameId, 1);
  }
  FrBroadcastMsg(STORE_MSG_PURCHASE_DONE, ok ? 1 : 0, 0);
}

void StoreFrameShowPhoneError(StoreFrame* f, uintptr_t record) {
  uint32_t code = STORE_REPLY_SHORT;
  if (record) MemCopy(&code, reinterpret_cast<const void*>(record), sizeof code);
  StoreShowError(f, STORE_CHILD_ERROR_PHONE, STORE_EVENT_PHONE_INFO, code);
}

void StoreFrameOnErrorButton(StoreFrame* f, int32_t dialog, uint32_t code) {
  if (code != kStoreDialogFirst && code != kStoreDialogSecond) return;
  const bool first = code == kStoreDialogFirst;
  const int32_t s = f->pages.current;
  switch (dialog) {
    case STORE_CHILD_ERROR_OPEN:
      if (first) {
        if (s == 4 || s == 5) StoreFrameClose(f);
        else FrEnable(f->frameId, 1);
      } else if (s == 2) {
        StoreFrameSendCreateAccount(f);
      } else if (s == 4) {
        StoreFrameSendOpen(f);
      } else if (s == 5) {
        StoreFrameSendLogin(f);
      }
      return;
    case STORE_CHILD_ERROR_DATA:
      if (first) StoreFrameClose(f);
      else StoreFrameSendData(f);
      return;
    case STORE_CHILD_ERROR_PURCHASE:
      // Only a refused card purchase is sent again, from the checkout page
      // it was sent from. A phone purchase has no card record to send: the
      // player presses buy on the reset phone page instead.
      if (!first && f->lastPurchaseKind == STORE_EVENT_PURCHASE && s == 0) StoreFrameSendPurchase(f);
      else FrEnable(f->frameId, 1);
      f->lastPurchaseKind = 0;
      return;
    case STORE_CHILD_ERROR_BUSY:
      if (first) FrEnable(f->frameId, 1);
      return;
    default:
      return;
  }
}
