// The requests of the authentication server: what each sends, which answers
// fill its record, and what its completion changes in the account state. The
// answers arrive through GcAuthClient; an answer for a request that is
// absent, not waiting or of another kind is ignored.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "GcAuthProto.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Msg/AcctApi.h"
#include "Net/Msg/RandPoolApi.h"
#include "Net/Msg/VlpApi.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Message words are uintptr_t, so a text or byte block is passed as its address. The data behind
// it has to stay alive until the send returns, which is why the requests below point into their
// own fields.
uintptr_t GcRequestsP(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The first word is the message number, followed in the requests below by the command id. The
// array behind the list ends with the calling expression, so nothing may keep a pointer to it.
void GcRequestsSend(std::initializer_list<uintptr_t> words) { GcAuthSend(words.begin(), uint32_t(words.size())); }

// A null source becomes an empty text, so callers may pass optional texts straight through. The
// size is the room in `dest`, terminator included.
void Copy(wchar* dest, const wchar* src, size_t chars) { StrCopyW(dest, src ? src : u"", chars); }
// Account names go through this before they are digested or compared, so that two spellings
// differing only in case give the same text.
void CopyLower(wchar* dest, const wchar* src, size_t chars) { StrCopyLowerW(dest, src ? src : u"", chars); }

// A request with its result record; `send` writes its messages.
template <class Rec>
class GcRequest : public GcCommand {
 public:
  // The kind word holds the request number together with flag bits, and more flags may be added
  // later, at send time. Compare it only after masking with GC_KIND_NUMBER_MASK.
  GcRequest(uint32_t kindNumber, uint32_t eventNumber, uint32_t category = 0)
      : GcCommand(GC_KIND_REQUEST | category | kindNumber, GC_PROTOCOL_AUTH), event(eventNumber) {}
  // The order matters: the result goes into the record first, Finished() then updates the account
  // state, and the event is posted last. The event therefore carries the final record and comes
  // after the account changes.
  void Complete() override {
    rec.result = result;
    Finished();
    GcPostEvent(event, &rec, sizeof rec);
  }
  // Runs for failures and cancellation as well as for success, so an override has to test `result`
  // before it changes anything that depends on success.
  virtual void Finished() {}
  uint32_t Number() const { return kind & GC_KIND_NUMBER_MASK; }

  // Starts zeroed and serves twice: the queueing function stores the inputs that the event should
  // repeat, and the answers fill in the rest. The whole record becomes the event's payload.
  Rec rec{};
  uint32_t event;
};

// ---- Requests answered by message 3 alone ----------------------------------------------------

// The message's words after cmd; texts and bytes live in `store`.
class GcPlainRequest : public GcRequest<GcResultRecord> {
 public:
  using GcRequest::GcRequest;
  ~GcPlainRequest() override { MemWipe(codeText, sizeof codeText); }  // the second check's code
  // Two fixed words plus up to 14 arguments fill the array of 16, so `count` must not exceed 14.
  // With one argument, as for the submitted code, three words are sent.
  void Request() override {
    uintptr_t words[16] = {message, commandId};
    for (uint32_t i = 0; i < count; ++i) words[2 + i] = args[i];
    GcAuthSend(words, 2 + count);
  }
  uint32_t message = 0;
  uint32_t count = 0;
  uintptr_t args[14] = {};
  // Text arguments need storage that lives as long as the request, because `args` holds only
  // addresses and the caller's buffer may be gone by the time of sending.
  wchar codeText[10] = {};
};

// Returns the request so that the caller can add arguments. This has to happen before
// GcRunCommands, which may send it.
GcPlainRequest* Plain(uint32_t kindNumber, uint32_t event, uint32_t message) {
  auto* c = new GcPlainRequest(kindNumber, event);
  c->message = message;
  return c;
}

// ---- Account --------------------------------------------------------------------------------

// The account creation and the login: both open the authentication server of
// cluster 0, reset the account data when sent, and close the authentication
// connections when cancelled.
template <class Rec>
class GcOpeningRequest : public GcRequest<Rec> {
 public:
  using GcRequest<Rec>::GcRequest;
  // The release is paired with an open that gave a nonzero result. The return value is true in
  // either case.
  bool Run() override {
    if (GcAuthOpen(0, GcAuthCachedAddress())) GcAuthReleaseCurrent();
    return true;
  }
  // Called before the message goes out, because the answers to a login write characters, the data
  // block and the login value directly into the account state while the request is still waiting.
  // A reset after the send could erase them.
  void BeginSend() {
    GcAccountResetForLogin();
    this->kind |= GC_KIND_ACCOUNT_CHANGED;
  }
  // Only cancellation closes the connections; a refusal by the server leaves them open. A derived
  // class that overrides this has to call it, as the login does.
  void Finished() override {
    if (this->result == GC_RESULT_CANCELLED) GcConnCloseProtocol(GC_PROTOCOL_AUTH);
  }
};

class GcCreateAccountRequest : public GcOpeningRequest<GcCreateAccountRecord> {
 public:
  GcCreateAccountRequest() : GcOpeningRequest(GC_REQ_CREATE_ACCOUNT, GC_EVENT_ACCOUNT_CREATED) {}
  ~GcCreateAccountRequest() override { MemWipe(digest, sizeof digest); }
  void Request() override {
    BeginSend();
    GcRequestsSend({3, commandId, GcRequestsP(rec.accountName), GcRequestsP(digest), GcRequestsP(text)});
  }
  // The text sent back by the server replaces the name that was asked for, so the event reports
  // the server's form.
  void OnText(const wchar* t) override { Copy(rec.accountName, t, GC_ACCOUNT_NAME_CHARS); }
  void OnAddress(const SockAddr& address, uint32_t territory) override {
    rec.address = address;
    rec.territory = territory;
  }
  // Computed when the request is queued, so the request holds only the digest and not the
  // password.
  uint8_t digest[ACCT_DIGEST_SIZE] = {};
  wchar text[26] = {};
};

class GcLoginRequestCmd : public GcOpeningRequest<GcLoginRecord> {
 public:
  GcLoginRequestCmd() : GcOpeningRequest(GC_REQ_LOGIN, GC_EVENT_LOGIN) {}
  // Covers a login that is destroyed before it was sent; after a send the token is already wiped.
  ~GcLoginRequestCmd() override { MemWipe(token, sizeof token); }
  void Request() override {
    BeginSend();
    GcRequestsSend({56, commandId, GcRequestsP(userId), GcRequestsP(token), GcRequestsP(rec.characterName), GcRequestsP(rec.formText)});
    // The token is needed for one send only. The send must have taken its bytes by the time it
    // returns, and calling Request() a second time would send zeros.
    MemWipe(token, sizeof token);
  }
  void OnAddress(const SockAddr& address, uint32_t territory) override {
    rec.address = address;
    rec.territory = int32_t(territory);
  }
  void Finished() override {
    // Comes before the success test so that a cancelled login still closes its connections.
    GcOpeningRequest::Finished();
    if (result != GC_RESULT_OK) return;
    // The reply's masks, identities and upgrades were only collected in this request. They reach
    // the account state here, once the login as a whole has succeeded.
    GcAccountLoginSucceeded(rec, upgradeBytes, upgrades);
    uint32_t id = 0;
    // Sent only after a successful login without a character, and only while GcAuthState returns
    // 0. The message carries no command id, so no request waits for an answer to it. The id that
    // GcAuthState writes is not used.
    if (noCharacter && GcAuthState(&id) == 0) GcRequestsSend({14, 1});
  }
  uint8_t userId[16] = {};
  uint8_t token[16] = {};
  bool noCharacter = false;
  // Number of bytes used in `upgrades`, a multiple of four and at most 200; AuthLoginReply
  // enforces both.
  uint32_t upgradeBytes = 0;
  uint8_t upgrades[200] = {};
};

// A request that proves the password: the digest it was asked with, the new
// digest, wiped with the request.
template <class Rec>
class GcProofRequest : public GcRequest<Rec> {
 public:
  using GcRequest<Rec>::GcRequest;
  ~GcProofRequest() override {
    MemWipe(oldDigest, sizeof oldDigest);
    MemWipe(newDigest, sizeof newDigest);
  }
  // Message `id` with cmd, a fresh client nonce, the proof, the new digest and `more`.
  void SendProof(uint32_t id, std::initializer_list<uintptr_t> more) {
    uint32_t nonce;
    RandPoolUint(&nonce);
    uint8_t proof[ACCT_DIGEST_SIZE];
    AcctLoginProof(nonce, GcAuthServerNonce(), oldDigest, proof);
    // Five of the eight words are fixed, which leaves room for at most three in `more`.
    uintptr_t words[8] = {id, this->commandId, nonce, GcRequestsP(proof), GcRequestsP(newDigest)};
    uint32_t n = 5;
    for (uintptr_t w : more) words[n++] = w;
    GcAuthSend(words, n);
    // The proof is a local array whose address was in the message, so it can be wiped only after
    // the send has returned.
    MemWipe(proof, sizeof proof);
  }
  uint8_t oldDigest[ACCT_DIGEST_SIZE] = {};
  uint8_t newDigest[ACCT_DIGEST_SIZE] = {};
};

class GcAccountNameRequest : public GcProofRequest<GcAccountNameRecord> {
 public:
  GcAccountNameRequest() : GcProofRequest(GC_REQ_CHANGE_ACCOUNT_NAME, GC_EVENT_ACCOUNT_RENAMED) {}
  void Request() override {
    // Both names were lower-cased when queued, so a change of case alone counts as the same name.
    // An empty text is then sent in place of the new name.
    const bool same = StrCmpW(rec.currentName, rec.newName, GC_ACCOUNT_NAME_CHARS) == 0;
    SendProof(5, {GcRequestsP(same ? u"" : rec.newName)});
  }
  void Finished() override {
    // The cached account name follows the rename only when the login value is 2 or 3. With other
    // values the event still reports success, but the account state keeps its name.
    const uint32_t loginValue = *GcAccountState().loginValue;
    if (result == GC_RESULT_OK && (loginValue == 2 || loginValue == 3)) GcAccountSetName(rec.newName);
  }
};

class GcAccountTextRequest : public GcRequest<GcAccountTextRecord> {
 public:
  GcAccountTextRequest() : GcRequest(GC_REQ_ACCOUNT_TEXT, GC_EVENT_ACCOUNT_TEXT) {}
  void Request() override { GcRequestsSend({24, commandId, GcRequestsP(rec.text)}); }
};

class GcPasswordRequest : public GcProofRequest<GcPasswordRecord> {
 public:
  GcPasswordRequest() : GcProofRequest(GC_REQ_CHANGE_PASSWORD, GC_EVENT_PASSWORD_CHANGED) {}
  void Request() override { SendProof(25, {}); }
};

class GcSaveDataRequest : public GcRequest<GcResultRecord> {
 public:
  GcSaveDataRequest() : GcRequest(GC_REQ_SAVE_ACCOUNT_DATA, GC_EVENT_DATA_SAVED) {}
  // Message 33 announces the total, then message 32 carries the block in pieces of at most 512
  // bytes under the same command id. A size of 1300 gives pieces of 512, 512 and 276; a size of 0
  // sends the announcement alone.
  void Request() override {
    GcRequestsSend({33, commandId, size});
    for (uint32_t at = 0; at < size; at += kPiece) {
      const uint32_t n = std::min(kPiece, size - at);
      GcRequestsSend({32, commandId, n, GcRequestsP(bytes + at)});
    }
  }
  // The result becomes the data state whether the save succeeded or failed.
  void Finished() override { GcAccountSetDataState(result); }
  static constexpr uint32_t kPiece = 512;
  uint32_t size = 0;
  // A copy of the caller's block, since sending may happen after the caller has released its own.
  uint8_t bytes[GC_ACCOUNT_DATA_MAX] = {};
};

class GcSaveDetailsRequest : public GcRequest<GcResultRecord> {
 public:
  GcSaveDetailsRequest() : GcRequest(GC_REQ_SAVE_DETAILS, GC_EVENT_DETAILS_SAVED) {}
  void Request() override {
    const GcAccountDetails& d = details;
    GcRequestsSend({40, commandId, GcRequestsP(d.first), GcRequestsP(d.second), GcRequestsP(d.third), GcRequestsP(d.fourth), GcRequestsP(d.fifth), GcRequestsP(d.sixth), GcRequestsP(d.seventh)});
  }
  GcAccountDetails details{};
};

class GcLoadDetailsRequest : public GcRequest<GcAccountDetailsRecord> {
 public:
  GcLoadDetailsRequest() : GcRequest(GC_REQ_LOAD_DETAILS, GC_EVENT_DETAILS_LOADED) {}
  void Request() override { GcRequestsSend({34, commandId}); }
};

class GcContentListRequest : public GcRequest<GcContentListRecord> {
 public:
  GcContentListRequest() : GcRequest(GC_REQ_CONTENT_LIST, GC_EVENT_CONTENT_LIST) {}
  void Request() override { GcRequestsSend({21, commandId}); }
};

// ---- Characters ------------------------------------------------------------------------------

class GcDeleteCharacterRequest : public GcRequest<GcCharacterNameRecord> {
 public:
  GcDeleteCharacterRequest() : GcRequest(GC_REQ_DELETE_CHARACTER, GC_EVENT_CHARACTER_DELETED) {}
  void Request() override {
    // Deleting the current character clears it from the account state before the message goes out,
    // and the flag records that this request changed the account. Deleting another character
    // leaves the current one alone.
    if (StrCmpW(rec.name, GcAccountState().characterName, GC_CHARACTER_NAME_CHARS) == 0) {
      GcAccountResetCharacter();
      kind |= GC_KIND_ACCOUNT_CHANGED;
    }
    GcRequestsSend({7, commandId, GcRequestsP(rec.name)});
  }
  void Finished() override {
    if (result != GC_RESULT_OK) return;
    // The entry is marked as deleted and stays in the list, so code that walks the characters has
    // to check the status.
    if (GcCharacterSummary* c = GcAccountFindOrAddCharacter(rec.name)) c->status = GC_STATUS_DELETED;
  }
};

class GcDistrictCountsRequest : public GcRequest<GcDistrictCountsRecord> {
 public:
  // The travel category is a flag above the request number, so masking the kind still yields
  // GC_REQ_DISTRICT_COUNTS.
  GcDistrictCountsRequest() : GcRequest(GC_REQ_DISTRICT_COUNTS, GC_EVENT_DISTRICT_COUNTS, GC_KIND_TRAVEL) {}
  void Request() override { GcRequestsSend({11, commandId, rec.selectors[0], rec.selectors[1], rec.selectors[2]}); }
};

class GcPlayCharacterRequest : public GcRequest<GcPlayCharacterRecord> {
 public:
  GcPlayCharacterRequest() : GcRequest(GC_REQ_PLAY_CHARACTER, GC_EVENT_CHARACTER_PLAY) {}
  void Request() override {
    // The current character is cleared at send time, before the server has agreed. If the request
    // fails, there is no current character afterwards.
    GcAccountResetCharacter();
    kind |= GC_KIND_ACCOUNT_CHANGED;
    GcRequestsSend({10, commandId, GcRequestsP(rec.name)});
  }
  void OnAddress(const SockAddr& address, uint32_t territory) override {
    rec.address = address;
    rec.territory = territory;
  }
  // The send cleared the name and identity B together; a played character
  // sets both again. A game server may hand the player on to its map
  // without a travel through this layer, and without the name here the
  // character played would not be the current one afterwards.
  void Finished() override {
    if (result != GC_RESULT_OK) return;
    GcAccountSetIdentityB(rec.identity);
    GcAccountSetCharacterName(rec.name);
  }
};

class GcCreateCharacterRequest : public GcRequest<GcCreateCharacterRecord> {
 public:
  GcCreateCharacterRequest() : GcRequest(GC_REQ_CREATE_CHARACTER, GC_EVENT_CHARACTER_CREATED) {}
  void Request() override { GcRequestsSend({9, commandId, GcRequestsP(rec.name), rec.appearanceSize, GcRequestsP(rec.appearance)}); }
  // The list entry is written only on success. It takes the identity kept in this request, because
  // the event record is not what carries it.
  void Finished() override {
    if (result != GC_RESULT_OK) return;
    GcCharacterSummary* c = GcAccountFindOrAddCharacter(rec.name);
    if (!c) return;
    c->status = 0;
    memcpy(c->identity, identity, 16);
    c->appearanceSize = rec.appearanceSize;
    // Copies the full buffer and not just appearanceSize bytes. The record started zeroed, so the
    // bytes beyond the size overwrite whatever a reused entry held there.
    memcpy(c->appearance, rec.appearance, GC_APPEARANCE_MAX);
  }
  uint8_t identity[16] = {};
};

class GcRenameCharacterRequest : public GcRequest<GcRenameCharacterRecord> {
 public:
  GcRenameCharacterRequest(uint32_t msg, uint32_t eventNumber)
      : GcRequest(GC_REQ_RENAME_CHARACTER, eventNumber), message(msg) {}
  void Request() override { GcRequestsSend({message, commandId, GcRequestsP(rec.oldName), GcRequestsP(rec.newName)}); }
  void Finished() override {
    if (result != GC_RESULT_OK) return;
    GcCharacterSummary* c = GcAccountFindOrAddCharacter(rec.oldName);
    if (!c) return;
    // The entry is found by its old name and renamed in place, so its identity, status and
    // appearance carry over. Only `value` is reset.
    Copy(c->name, rec.newName, GC_CHARACTER_NAME_CHARS);
    c->value = 0;
  }
  uint32_t message;
};

// ---- Friends ---------------------------------------------------------------------------------

class GcFriendListRequest : public GcRequest<GcFriendRecord> {
 public:
  // One request kind has two message forms: 26 names the friend by text, 12 by identity. In the
  // identity form nameA is not sent and serves only to be repeated in the event.
  explicit GcFriendListRequest(bool name) : GcRequest(GC_REQ_FRIEND_LIST, GC_EVENT_FRIEND_LIST), byName(name) {}
  void Request() override {
    if (byName) {
      GcRequestsSend({26, commandId, rec.value, GcRequestsP(rec.nameA), GcRequestsP(rec.nameB)});
    } else {
      GcRequestsSend({12, commandId, rec.value, GcRequestsP(rec.identity)});
    }
  }
  void OnText(const wchar* text) override {
    // An empty text leaves the name already in the record, so the event does not lose a name the
    // caller supplied.
    if (text[0]) Copy(rec.nameB, text, GC_CHARACTER_NAME_CHARS);
  }
  bool byName;
};

class GcFriendNameRequest : public GcRequest<GcFriendNameRecord> {
 public:
  GcFriendNameRequest() : GcRequest(GC_REQ_FRIEND_NAME, GC_EVENT_FRIEND_NAME) {}
  void Request() override { GcRequestsSend({27, commandId, GcRequestsP(rec.identity), GcRequestsP(rec.name)}); }
  void OnText(const wchar* text) override { Copy(rec.name, text, GC_CHARACTER_NAME_CHARS); }
};

// ---- Store -----------------------------------------------------------------------------------

class GcStoreValueRequest : public GcRequest<GcStoreValueRecord> {
 public:
  GcStoreValueRequest(uint32_t kindNumber) : GcRequest(kindNumber, GC_EVENT_STORE) {}
  // Three request numbers share this class, and the number picks the message. The last branch is
  // the order, whose 23 words are the message number, the command id, 5 plain words and 16 texts.
  void Request() override {
    if (Number() == GC_REQ_STORE_QUERY) return GcRequestsSend({29, commandId, query});
    if (Number() == GC_REQ_STORE_LOGIN) return GcRequestsSend({36, commandId, GcRequestsP(loginText), GcRequestsP(loginCode)});
    uintptr_t words[2 + 5 + 16] = {31, commandId};
    for (uint32_t i = 0; i < 5; ++i) words[2 + i] = order.words[i];
    for (uint32_t i = 0; i < 16; ++i) words[7 + i] = GcRequestsP(orderTexts[i]);
    GcAuthSend(words, 23);
  }
  uint32_t query = 0;
  wchar loginText[64] = {};
  wchar loginCode[16] = {};
  GcStoreOrderArgs order{};
  // Allocated by Dup for an order and owned by this request. They stay null for the query and the
  // login, which is why the destructor tests each one before measuring it.
  wchar* orderTexts[16] = {};
  ~GcStoreValueRequest() override {
    // The store's login and order texts may hold what the player typed to pay.
    MemWipe(loginText, sizeof loginText);
    MemWipe(loginCode, sizeof loginCode);
    for (wchar* t : orderTexts) {
      // The length is measured from the text itself, so the wipe has to come before the free and
      // can run only once.
      if (t) MemWipe(t, StrBytesW(t));
      MemFree(t);
    }
  }
};

class GcCatalogueRequest : public GcRequest<GcCatalogueRecord> {
 public:
  explicit GcCatalogueRequest(uint32_t msg) : GcRequest(GC_REQ_STORE_CATALOGUE, GC_EVENT_CATALOGUE), message(msg) {}
  void Request() override { GcRequestsSend({message, commandId}); }
  uint32_t message;
};

class GcTotalsRequest : public GcRequest<GcStoreTotalsRecord> {
 public:
  // Shares its record type with the payment request, and AuthStoreTotals relies on that: it
  // reaches the record of both through their common base class.
  GcTotalsRequest(uint32_t kindNumber, uint32_t eventNumber) : GcRequest(kindNumber, eventNumber) {}
  // The phone text is the player's number, typed to pay.
  ~GcTotalsRequest() override { MemWipe(phoneText, sizeof phoneText); }
  void Request() override { GcRequestsSend({51, commandId, phone[0], phone[1], phone[2], GcRequestsP(phoneText)}); }
  uint32_t phone[3] = {};
  wchar phoneText[18] = {};
};

// The payment's card data goes only inside the enciphered block; the clear
// field after it names the card by its last digits.
constexpr size_t kCardTail = 4;

class GcPaymentRequest : public GcRequest<GcStoreTotalsRecord> {
 public:
  GcPaymentRequest() : GcRequest(GC_REQ_STORE_PAYMENT, GC_EVENT_STORE_PAYMENT) {}
  ~GcPaymentRequest() override {
    MemWipe(block, sizeof block);
    MemWipe(tail, sizeof tail);
    for (wchar*& t : texts) {
      if (t) MemWipe(t, StrBytesW(t));
      MemFree(t);
    }
  }
  // Two leading words, 5 arguments, block and tail, 12 texts and 4 words for the arrays make 25.
  // The count appears twice because each of the two arrays is preceded by its own length.
  void Request() override {
    uintptr_t words[2 + 5 + 2 + 12 + 4] = {54, commandId};
    uint32_t n = 2;
    for (uint32_t w : args) words[n++] = w;
    words[n++] = GcRequestsP(block);
    words[n++] = GcRequestsP(tail);
    for (wchar* t : texts) words[n++] = GcRequestsP(t);
    words[n++] = count;
    words[n++] = GcRequestsP(items);
    words[n++] = count;
    words[n++] = GcRequestsP(counts);
    GcAuthSend(words, n);
  }
  uint32_t args[5] = {};
  // Already enciphered when the request is queued, so the request itself has no field for the
  // clear number or code.
  uint8_t block[VLP_MODULUS_SIZE] = {};
  wchar tail[kCardTail + 1] = {};
  wchar* texts[12] = {};
  uint32_t count = 0;
  uint32_t items[GC_CART_MAX] = {};
  uint32_t counts[GC_CART_MAX] = {};
};

class GcCheckoutRequest : public GcRequest<GcCheckoutRecord> {
 public:
  GcCheckoutRequest() : GcRequest(GC_REQ_STORE_CHECKOUT, GC_EVENT_STORE_CHECKOUT) {}
  void Request() override { GcRequestsSend({52, commandId, a, b}); }
  uint32_t a = 0, b = 0;
};

class GcCartRequest : public GcRequest<GcCartRecord> {
 public:
  GcCartRequest() : GcRequest(GC_REQ_STORE_CART, GC_EVENT_STORE_CART) {}
  void Request() override { GcRequestsSend({43, commandId, count, GcRequestsP(items), count, GcRequestsP(counts)}); }
  uint32_t count = 0;
  uint32_t items[GC_CART_MAX] = {};
  uint32_t counts[GC_CART_MAX] = {};
};

class GcSelectInfoRequest : public GcRequest<GcSelectInfoRecord> {
 public:
  GcSelectInfoRequest() : GcRequest(GC_REQ_SELECT_INFO, GC_EVENT_SELECT_INFO) {}
  void Request() override { GcRequestsSend({53, commandId}); }
};

// A text owned by a request, on the program's heap.
wchar* Dup(const wchar* text, size_t chars) {
  auto* t = static_cast<wchar*>(MEMALLOC(chars * sizeof(wchar), MEM_FLAG_ZERO));
  Copy(t, text, chars);
  return t;
}

// ---- Answers ---------------------------------------------------------------------------------

// The waiting request `cmd` names when it is of one of `kinds`.
GcCommand* Waiting(uint32_t cmd, std::initializer_list<uint32_t> kinds) {
  GcCommand* c = GcCommandFind(cmd);
  if (!c || c->state != GC_CMD_WAIT_ANSWER) return nullptr;
  const uint32_t number = c->kind & GC_KIND_NUMBER_MASK;
  return std::find(kinds.begin(), kinds.end(), number) != kinds.end() ? c : nullptr;
}

template <class T>
T* WaitingAs(uint32_t cmd, std::initializer_list<uint32_t> kinds) {
  return static_cast<T*>(Waiting(cmd, kinds));
}

// `index` counts 32-bit words: index 2 reads bytes 8 to 11. The copy avoids reading through a
// pointer that may not be aligned for a word.
uint32_t Word(const uint8_t* bytes, uint32_t index) {
  uint32_t w;
  memcpy(&w, bytes + 4 * index, 4);
  return w;
}

void Finish(uint32_t cmd, uint32_t code) { GcCommandComplete(cmd, code); }

class GcAccountClient final : public GcAuthClient {
 public:
  void AuthResult(uint32_t cmd, uint32_t code) override { Finish(cmd, code); }

  void AuthText(uint32_t cmd, const wchar* text) override {
    // No kind test is needed here, because the text goes through a virtual call and each request
    // decides what to do with it. The request is not completed and goes on waiting for its result.
    if (GcCommand* c = GcCommandFind(cmd); c && c->state == GC_CMD_WAIT_ANSWER) c->OnText(text);
  }

  void AuthServerAddress(uint32_t cmd, uint32_t territory, const uint8_t* address, uint32_t code) override {
    GcCommand* c = GcCommandFind(cmd);
    if (!c || c->state != GC_CMD_WAIT_ANSWER) return;
    SockAddr a;
    // The source must hold at least sizeof(SockAddr) bytes; no length comes with it.
    memcpy(&a, address, sizeof a);
    // The address has to be stored before Finish, because completion copies the record into the
    // event.
    c->OnAddress(a, territory);
    Finish(cmd, code);
  }

  // The numbers are the capacities of the seven texts, and longer input is cut to fit. This answer
  // also completes the request, with no separate result needed.
  void AuthAccountDetails(uint32_t cmd, const wchar* a, const wchar* b, const wchar* c3, const wchar* d,
                          const wchar* e, const wchar* f, const wchar* g) override {
    auto* c = WaitingAs<GcLoadDetailsRequest>(cmd, {GC_REQ_LOAD_DETAILS});
    if (!c) return;
    GcAccountDetails& out = c->rec.details;
    Copy(out.first, a, 28);
    Copy(out.second, b, 28);
    Copy(out.third, c3, 32);
    Copy(out.fourth, d, 32);
    Copy(out.fifth, e, 12);
    Copy(out.sixth, f, 28);
    Copy(out.seventh, g, 28);
    Finish(cmd, GC_RESULT_OK);
  }

  void AuthCharacter(uint32_t cmd, const uint8_t* identity, uint32_t value, const wchar* name, uint32_t size,
                     const uint8_t* appearance) override {
    // Characters are accepted only while a login waits. They go straight into the account list and
    // not into the login's record, and the login is completed by another answer.
    if (!Waiting(cmd, {GC_REQ_LOGIN})) return;
    GcCharacterSummary* s = GcAccountFindOrAddCharacter(name);
    if (!s) return;
    s->status = 0;
    memcpy(s->identity, identity, 16);
    s->value = value;
    s->appearanceSize = std::min(size, GC_APPEARANCE_MAX);
    // The entry may already exist with a longer appearance. Clearing it first keeps old bytes from
    // remaining behind a shorter new one.
    memset(s->appearance, 0, sizeof s->appearance);
    memcpy(s->appearance, appearance, s->appearanceSize);
  }

  void AuthTravel(uint32_t cmd, uint32_t a, uint32_t b, const uint8_t* address, uint32_t key) override {
    GcTravelAnswer(cmd, a, b, address, key);
  }

  void AuthFriendAnswer(uint32_t cmd, uint32_t value, const uint8_t* identity, const wchar* name) override {
    auto* c = WaitingAs<GcFriendListRequest>(cmd, {GC_REQ_FRIEND_LIST});
    if (!c) return;
    // One request can bring several friends. Each gets its own event from a copy of the record,
    // while the request stays uncompleted and its own record unchanged.
    GcFriendRecord r = c->rec;
    r.result = GC_RESULT_OK;
    r.value = value;
    memcpy(r.identity, identity, 16);
    Copy(r.nameB, name, GC_CHARACTER_NAME_CHARS);
    GcPostEvent(GC_EVENT_FRIEND_LIST, &r, sizeof r);
  }

  // Carries no command id: the notice belongs to no request and is always posted.
  void AuthFriendNotice(uint32_t value, const uint8_t* identity, const wchar* a, const wchar* b) override {
    GcFriendNoticeRecord r{};
    memcpy(r.identity, identity, 16);
    Copy(r.nameA, a, GC_CHARACTER_NAME_CHARS);
    Copy(r.nameB, b, GC_CHARACTER_NAME_CHARS);
    r.value = value;
    GcPostEvent(GC_EVENT_FRIEND_NOTICE, &r, sizeof r);
  }

  void AuthWhisper(uint32_t value, const wchar* name, const wchar* text) override {
    GcChatRecord r{};
    r.value = value;
    Copy(r.name, name, GC_CHARACTER_NAME_CHARS);
    const size_t chars = StrCopyLenW(r.text, text, 256);
    // Only the used part of the record is posted, so a reader has to go by the event's size. For a
    // text of 5 characters that is the offset of `text` plus 6 characters, terminator included.
    GcPostEvent(GC_EVENT_CHAT, &r, uint32_t(offsetof(GcChatRecord, text) + (chars + 1) * sizeof(wchar)));
  }

  void AuthNotice(uint32_t a, uint32_t b, const wchar* first, const wchar* second) override {
    GcPostServerText(a, b, first, second);
  }

  void AuthContentList(uint32_t cmd, uint32_t value, uint32_t bytes, const uint8_t* pairs) override {
    auto* c = WaitingAs<GcContentListRequest>(cmd, {GC_REQ_CONTENT_LIST});
    if (!c) return;
    c->rec.value = value;
    // Each pair takes 4 bytes, two 16-bit values, and at most 8 are kept. A size of 10 gives 2
    // pairs and ignores the last 2 bytes; a size of 40 gives 8.
    const uint32_t n = std::min(bytes / 4, 8u);
    c->rec.pairCount = n;
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t p[2];
      memcpy(p, pairs + 4 * i, 4);
      c->rec.pairs[i][0] = p[0];
      c->rec.pairs[i][1] = p[1];
    }
    Finish(cmd, GC_RESULT_OK);
  }

  // Stores the mail without an event, unlike AuthMailNew, which announces each mail that was
  // added.
  void AuthMail(uint32_t value, uint32_t date, const uint8_t* identity, const wchar* a, const wchar* b,
                const wchar* text) override {
    GcAccountAddMail(value, date, identity, a, b, text);
  }

  void AuthMailNew(uint32_t value, uint32_t date, const uint8_t* identity, const wchar* a, const wchar* b,
                   const wchar* text) override {
    if (GcAccountAddMail(value, date, identity, a, b, text)) GcPostEvent(GC_EVENT_MAIL_NEW, identity, 16);
  }

  void AuthMailStatus(uint32_t code) override {
    // A nonzero code is shown as a server text. With code 0 the event tells how many mails are
    // held, and an empty mailbox posts nothing.
    if (code) return GcPostServerText(code, 0, u"", u"");
    const uint32_t count = GcGetMailCount();
    if (count) GcPostEvent(GC_EVENT_MAIL_DONE, &count, sizeof count);
  }

  // Fills the record of whichever request waits but does not complete it. A separate answer brings
  // the result, and Finished() then uses what was stored here.
  void AuthLoginReply(uint32_t cmd, uint32_t territory, uint32_t value, const uint8_t* content,
                      const uint8_t* feature, const uint8_t* identityA, const uint8_t* identityB,
                      uint32_t accountType, uint32_t upgradeBytes, const uint8_t* upgrades, uint32_t byteValue,
                      uint32_t counter) override {
    GcCommand* c = Waiting(cmd, {GC_REQ_LOGIN, GC_REQ_PLAY_CHARACTER, GC_REQ_CREATE_ACCOUNT});
    if (!c) return;
    switch (c->kind & GC_KIND_NUMBER_MASK) {
      case GC_REQ_LOGIN: {
        auto* login = static_cast<GcLoginRequestCmd*>(c);
        GcLoginRecord& r = login->rec;
        r.territory = int32_t(territory);
        r.replyValue = value;
        memcpy(&r.contentMask, content, 8);
        memcpy(&r.featureMask, feature, 8);
        memcpy(r.identityA, identityA, 16);
        memcpy(r.identityB, identityB, 16);
        r.accountType = accountType;
        // Limited to the 200 bytes of the buffer and rounded down to whole 32-bit words: 7 becomes
        // 4 and 203 becomes 200.
        login->upgradeBytes = std::min<uint32_t>(upgradeBytes, sizeof login->upgrades) & ~3u;
        memcpy(login->upgrades, upgrades, login->upgradeBytes);
        r.replyByte = uint8_t(byteValue);
        r.accountCounter = counter;
        break;
      }
      // Only identity B matters when a character is played; the other values of the reply are left
      // unused.
      case GC_REQ_PLAY_CHARACTER:
        memcpy(static_cast<GcPlayCharacterRequest*>(c)->rec.identity, identityB, 16);
        break;
      // Waiting() let through just three kinds, so this branch is the account creation. Adding a
      // kind to that list requires a case here, or the cast below would be wrong.
      default: {
        auto* create = static_cast<GcCreateAccountRequest*>(c);
        memcpy(&create->rec.contentMask, content, 8);
        memcpy(&create->rec.featureMask, feature, 8);
        break;
      }
    }
  }

  void AuthLoginValue(uint32_t cmd, uint32_t value) override {
    auto* c = WaitingAs<GcLoginRequestCmd>(cmd, {GC_REQ_LOGIN});
    if (!c) return;
    c->rec.loginValue = value;
    // Takes effect at once and not on completion, so the value is already in the account state
    // even if the login fails later.
    GcAccountSetLoginValue(value);
    GcPostEvent(GC_EVENT_LOGIN_VALUE, &value, sizeof value);
  }

  void AuthDataBlock(uint32_t cmd, uint32_t size, const uint8_t* bytes) override {
    if (!Waiting(cmd, {GC_REQ_LOGIN})) return;
    GcAccountSetData(std::min(size, GC_ACCOUNT_DATA_MAX), bytes, 0);
  }

  // Replaces the masks outside any login, so the command id is ignored. The event has no payload;
  // its receivers read the new masks from the account state.
  void AuthContentMasks(uint32_t, const uint8_t* content, const uint8_t* feature, uint32_t upgradeBytes,
                        const uint8_t* upgrades) override {
    GcAccountSetMasks(content, feature, std::min(upgradeBytes, 200u), upgrades);
    GcPostEvent(GC_EVENT_MASKS_REPLACED, nullptr, 0);
  }

  void AuthDistrictCounts(uint32_t cmd, const uint32_t* group) override {
    auto* c = WaitingAs<GcDistrictCountsRequest>(cmd, {GC_REQ_DISTRICT_COUNTS});
    if (!c) return;
    // The first word is the number of pairs, then come index and count in turn. The words 2, 0,
    // 30, 12, 5 give a total of 35 and counts[0] = 30.
    const uint32_t repeats = std::min(group[0], 11u);
    for (uint32_t i = 0; i < repeats; ++i) {
      const uint32_t index = group[1 + 2 * i], count = group[2 + 2 * i];
      c->rec.total += count;
      // An index outside the table still counts towards the total. If an index comes twice, the
      // table keeps the last count while the total has both.
      if (index < 11) c->rec.counts[index] = count;
    }
    Finish(cmd, GC_RESULT_OK);
  }

  // One of the answers that complete a login; the code given here becomes its result.
  void AuthLoginNumbers(uint32_t cmd, uint32_t a, uint32_t b, uint32_t code) override {
    auto* c = WaitingAs<GcLoginRequestCmd>(cmd, {GC_REQ_LOGIN});
    if (!c) return;
    c->rec.loginNumbers[0] = a;
    c->rec.loginNumbers[1] = b;
    Finish(cmd, code);
  }

  void AuthStoreValue(uint32_t cmd, uint32_t value) override {
    GcCommand* c = Waiting(cmd, {GC_REQ_STORE_ORDER, GC_REQ_STORE_LOGIN, GC_REQ_STORE_PAYMENT});
    if (!c) return;
    if ((c->kind & GC_KIND_NUMBER_MASK) == GC_REQ_STORE_PAYMENT) {
      // For a payment this is the same word that AuthStoreTotals writes first, so whichever answer
      // comes later decides it.
      static_cast<GcPaymentRequest*>(c)->rec.words[0] = value;
    } else {
      static_cast<GcStoreValueRequest*>(c)->rec.value = value;
    }
  }

  void AuthCatalogueSize(uint32_t cmd, uint32_t a, uint32_t b) override {
    auto* c = WaitingAs<GcCatalogueRequest>(cmd, {GC_REQ_STORE_CATALOGUE});
    if (!c) return;
    c->rec.size[0] = a;
    c->rec.size[1] = b;
    Finish(cmd, GC_RESULT_OK);
  }

  void AuthStoreTotals(uint32_t cmd, const uint32_t* w) override {
    GcCommand* c = Waiting(cmd, {GC_REQ_STORE_PAYMENT, GC_REQ_STORE_PHONE, GC_REQ_STORE_CART});
    if (!c) return;
    const bool cart = (c->kind & GC_KIND_NUMBER_MASK) == GC_REQ_STORE_CART;
    uint32_t* out = cart ? static_cast<GcCartRequest*>(c)->rec.totals
                         : static_cast<GcRequest<GcStoreTotalsRecord>*>(c)->rec.words;
    // a, c, b (the cart keeps its third word), d, e, -f as a float, g, h.
    float f;
    memcpy(&f, &w[5], 4);
    f = -f;
    out[0] = w[0];
    out[1] = w[2];
    if (!cart) out[2] = w[1];
    out[3] = w[3];
    out[4] = w[4];
    memcpy(&out[5], &f, 4);
    out[6] = w[6];
    out[7] = w[7];
  }

  void AuthCart(uint32_t cmd, uint32_t n, const uint32_t* items, uint32_t, const uint32_t* counts) override {
    auto* c = WaitingAs<GcCartRequest>(cmd, {GC_REQ_STORE_CART});
    if (!c) return;
    // At most 16 entries are kept, and the one limit applies to both arrays so that item and count
    // stay paired by index. The request is left waiting.
    c->rec.count = std::min(n, 16u);
    memcpy(c->rec.items, items, c->rec.count * 4);
    memcpy(c->rec.counts, counts, c->rec.count * 4);
  }

  void AuthPresenceOn(uint32_t value, uint32_t shortValue, uint32_t b1, uint32_t b2, const wchar* name) override {
    PostPresence(GC_EVENT_PRESENCE_ON, value, shortValue, b1, b2, name);
  }
  void AuthPresenceOff(uint32_t value, uint32_t shortValue, uint32_t b1, uint32_t b2, const wchar* name) override {
    PostPresence(GC_EVENT_PRESENCE_OFF, value, shortValue, b1, b2, name);
  }

  void AuthLoginMarker(uint32_t cmd, const uint8_t* bytes) override {
    auto* c = WaitingAs<GcLoginRequestCmd>(cmd, {GC_REQ_LOGIN});
    if (!c) return;
    c->rec.marker = 1;
    memcpy(c->rec.markerBytes, bytes, 12);
  }

  void AuthCatalogueItem(uint32_t cmd, uint32_t value, const uint8_t* a, const uint8_t* b, const uint8_t* d,
                         const wchar* text) override {
    auto* c = WaitingAs<GcCatalogueRequest>(cmd, {GC_REQ_STORE_CATALOGUE});
    if (!c) return;
    GcCatalogueRecord& r = c->rec;
    // An item beyond the capacity ends the request with its own result code instead of being
    // dropped silently.
    if (r.count >= GC_CATALOGUE_MAX) return Finish(cmd, GC_RESULT_CATALOGUE_FULL);
    const uint32_t n = r.count++;
    r.values[n] = value;
    const uint8_t* fields[3] = {a, b, d};
    for (uint32_t k = 0; k < 3; ++k) {
      // The record is laid out by column: for each field and word there is an array over the
      // items. Word 1 of the second field of item 3 is therefore words[1][1][3].
      for (uint32_t w = 0; w < 4; ++w) r.words[k][w][n] = Word(fields[k], w);
    }
    Copy(r.texts[n], text, 16);
  }

  // Fills the record only; the event follows when the result arrives.
  void AuthCheckout(uint32_t cmd, uint32_t a, uint32_t b, const wchar* code, const wchar* name,
                    const wchar* text) override {
    auto* c = WaitingAs<GcCheckoutRequest>(cmd, {GC_REQ_STORE_CHECKOUT});
    if (!c) return;
    c->rec.first = a;
    c->rec.second = b;
    Copy(c->rec.code, code, 4);
    Copy(c->rec.name, name, 20);
    Copy(c->rec.text, text, 16);
  }

  void AuthSelectInfo(uint32_t cmd, uint32_t value) override {
    if (auto* c = WaitingAs<GcSelectInfoRequest>(cmd, {GC_REQ_SELECT_INFO})) c->rec.value = value;
  }

 private:
  static void PostPresence(uint32_t event, uint32_t value, uint32_t shortValue, uint32_t b1, uint32_t b2,
                           const wchar* name) {
    GcPresenceRecord r{};
    Copy(r.name, name, GC_CHARACTER_NAME_CHARS);
    r.value = value;
    r.firstByte = b1;
    r.secondByte = b2;
    r.shortValue = shortValue;
    GcPostEvent(event, &r, sizeof r);
  }
};

GcAccountClient s_client;

}  // namespace

void GcAccountInstallClient() {
  // An already installed client is left in place, so calling this again does no harm and does not
  // replace another one.
  if (!GcAuthClientGet()) GcAuthClientSet(&s_client);
}
void GcAccountRemoveClient() {
  // Removes only this file's own client, so one installed by other code stays.
  if (GcAuthClientGet() == &s_client) GcAuthClientSet(nullptr);
}

// ---- Queueing functions --------------------------------------------------------------------------

void GcCreateAccount(const wchar* accountName, const wchar* password, const wchar* text) {
  // Cancels first and creates afterwards, so the new request is not among those cancelled.
  GcCommandCancel(GC_CANCEL_ALL);
  auto* c = new GcCreateAccountRequest;
  CopyLower(c->rec.accountName, accountName, GC_ACCOUNT_NAME_CHARS);
  // The digest covers the account name as well as the password, so it must be computed after the
  // name has been stored in lower case.
  AcctPasswordDigest(password, c->rec.accountName, c->digest);
  CopyLower(c->text, text, 26);
  GcRunCommands();
}

void GcLoginRequest(const uint8_t portalUserId[16], const uint8_t gameToken[16], const wchar* account,
                    const wchar* character, const wchar* formText, int noCharacter) {
  auto* c = new GcLoginRequestCmd;
  memcpy(c->userId, portalUserId, 16);
  memcpy(c->token, gameToken, 16);
  Copy(c->rec.accountName, account, GC_ACCOUNT_NAME_CHARS);
  Copy(c->rec.characterName, character, GC_CHARACTER_NAME_CHARS);
  Copy(c->rec.formText, formText, GC_CHARACTER_NAME_CHARS);
  // A negative argument lets the character text decide: an empty or null name means no character.
  // Zero means there is one, and a positive value means there is none, whatever the text says.
  c->noCharacter = noCharacter < 0 ? !c->rec.characterName[0] : noCharacter != 0;
  GcRunCommands();
}

void GcChangeAccountName(const wchar* newName, const wchar* password) {
  auto* c = new GcAccountNameRequest;
  CopyLower(c->rec.currentName, GcAccountState().accountName, GC_ACCOUNT_NAME_CHARS);
  CopyLower(c->rec.newName, newName, GC_ACCOUNT_NAME_CHARS);
  // The password does not change, but the digest depends on the name, so it is computed for the
  // old name as proof and for the new name as the value to store.
  AcctPasswordDigest(password, c->rec.currentName, c->oldDigest);
  AcctPasswordDigest(password, c->rec.newName, c->newDigest);
  GcRunCommands();
}

void GcRequestValidation() {
  Plain(GC_REQ_VALIDATION, GC_EVENT_VALIDATION, 23);
  GcRunCommands();
}

void GcSubmitAccountText(const wchar* text) {
  auto* c = new GcAccountTextRequest;
  CopyLower(c->rec.text, text, GC_ACCOUNT_NAME_CHARS);
  GcRunCommands();
}

void GcChangePassword(const wchar* oldPassword, const wchar* newPassword) {
  auto* c = new GcPasswordRequest;
  Copy(c->rec.accountName, GcAccountState().accountName, GC_ACCOUNT_NAME_CHARS);
  // Both digests use the same account name, so they differ only through the passwords.
  AcctPasswordDigest(oldPassword, c->rec.accountName, c->oldDigest);
  AcctPasswordDigest(newPassword, c->rec.accountName, c->newDigest);
  GcRunCommands();
}

int GcSaveAccountData(uint32_t size, const void* bytes) {
  // A data state of -1 refuses the save with 0. An unchanged block returns 1 without any request,
  // so 1 does not mean that something was sent, nor that the server has accepted it.
  if (GcGetAccountDataState() == -1) return 0;
  if (GcAccountDataUnchanged(size, bytes)) return 1;
  EDASSERTMSG(size <= GC_ACCOUNT_DATA_MAX, "GcSaveAccountData: block too large");
  auto* c = new GcSaveDataRequest;
  c->size = size;
  memcpy(c->bytes, bytes, size);
  // The cached block is what the server will hold once this save succeeds.
  GcAccountSetData(size, c->bytes, uint32_t(GcGetAccountDataState()));
  GcRunCommands();
  return 1;
}

void GcSaveAccountDetails(const GcAccountDetails& details) {
  auto* c = new GcSaveDetailsRequest;
  c->details = details;
  GcRunCommands();
}

void GcLoadAccountDetails() {
  // The pointer is not kept and GcRunCommands takes none, so the request has to be registered
  // through its base class on construction. The same holds for the other requests created this way
  // below.
  new GcLoadDetailsRequest;
  GcRunCommands();
}

void GcRequestContentList() {
  new GcContentListRequest;
  GcRunCommands();
}

void GcDeleteCharacter(const wchar* name) {
  auto* c = new GcDeleteCharacterRequest;
  Copy(c->rec.name, name, GC_CHARACTER_NAME_CHARS);
  GcRunCommands();
}

void GcRequestDistrictCounts(uint32_t a, uint32_t b, uint32_t d) {
  auto* c = new GcDistrictCountsRequest;
  c->rec.selectors[0] = a;
  c->rec.selectors[1] = b;
  c->rec.selectors[2] = d;
  GcRunCommands();
}

// Queues the play request for this character; its event is GC_EVENT_CHARACTER_PLAY.
void GcQueueNameCommand(const wchar* name) {
  auto* c = new GcPlayCharacterRequest;
  Copy(c->rec.name, name, GC_CHARACTER_NAME_CHARS);
  GcRunCommands();
}

void GcCreateCharacter(const wchar* name, const uint8_t identity[16], uint32_t size, const uint8_t* appearance) {
  EDASSERTMSG(size <= GC_APPEARANCE_MAX, "GcCreateCharacter: appearance too large");
  auto* c = new GcCreateCharacterRequest;
  Copy(c->rec.name, name, GC_CHARACTER_NAME_CHARS);
  memcpy(c->identity, identity, 16);
  c->rec.appearanceSize = size;
  // The test allows a null appearance when the size is 0.
  if (size) memcpy(c->rec.appearance, appearance, size);
  GcRunCommands();
}

namespace {
// Both renames share one request kind and the same change to the character list. They differ only
// in the message sent and the event posted.
void Rename(uint32_t message, uint32_t event, const wchar* oldName, const wchar* newName) {
  auto* c = new GcRenameCharacterRequest(message, event);
  Copy(c->rec.oldName, oldName, GC_CHARACTER_NAME_CHARS);
  Copy(c->rec.newName, newName, GC_CHARACTER_NAME_CHARS);
  GcRunCommands();
}
}  // namespace

void GcRenameCharacter(const wchar* oldName, const wchar* newName) {
  Rename(42, GC_EVENT_CHARACTER_RENAMED, oldName, newName);
}
void GcRenameCharacterAlt(const wchar* oldName, const wchar* newName) {
  Rename(55, GC_EVENT_CHARACTER_RENAMED_ALT, oldName, newName);
}

void GcFriendListSet(const uint8_t identity[16], const wchar* name, uint32_t value) {
  auto* c = new GcFriendListRequest(false);
  memcpy(c->rec.identity, identity, 16);
  Copy(c->rec.nameA, name, GC_CHARACTER_NAME_CHARS);
  c->rec.value = value;
  GcRunCommands();
}

void GcFriendListSetByName(const wchar* nameA, const wchar* nameB, uint32_t value) {
  auto* c = new GcFriendListRequest(true);
  Copy(c->rec.nameA, nameA, GC_CHARACTER_NAME_CHARS);
  Copy(c->rec.nameB, nameB, GC_CHARACTER_NAME_CHARS);
  c->rec.value = value;
  GcRunCommands();
}

void GcFriendSetName(const uint8_t identity[16], const wchar* name) {
  auto* c = new GcFriendNameRequest;
  memcpy(c->rec.identity, identity, 16);
  Copy(c->rec.name, name, GC_CHARACTER_NAME_CHARS);
  GcRunCommands();
}

void GcStoreQuery(uint32_t value) {
  auto* c = new GcStoreValueRequest(GC_REQ_STORE_QUERY);
  c->query = value;
  GcRunCommands();
}

void GcStoreCatalogue() {
  new GcCatalogueRequest(39);
  GcRunCommands();
}
void GcStoreCatalogueAlt() {
  new GcCatalogueRequest(48);
  GcRunCommands();
}

void GcStoreOrder(const GcStoreOrderArgs& args) {
  // Room for each of the 16 texts, terminator included, in the order of args.texts. A text with an
  // entry of 16 keeps at most 15 characters.
  static constexpr uint16_t kChars[16] = {64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20, 64};
  auto* c = new GcStoreValueRequest(GC_REQ_STORE_ORDER);
  c->order = args;
  for (uint32_t i = 0; i < 16; ++i) c->orderTexts[i] = Dup(args.texts[i], kChars[i]);
  GcRunCommands();
}

void GcStoreLogin(const wchar* text, const wchar* code) {
  auto* c = new GcStoreValueRequest(GC_REQ_STORE_LOGIN);
  Copy(c->loginText, text, 64);
  Copy(c->loginCode, code, 16);
  GcRunCommands();
}

void GcStorePayment(const GcStorePaymentArgs& args) {
  static constexpr uint16_t kChars[12] = {64, 64, 28, 4, 4, 12, 8, 32, 28, 64, 64, 10};
  constexpr uint32_t kExpiry = 6;
  EDASSERTMSG(args.count <= GC_CART_MAX, "GcStorePayment: too many items");
  auto* c = new GcPaymentRequest;
  memcpy(c->args, args.words, sizeof c->args);
  wchar card[32], code[6];
  Copy(card, args.cardNumber, 32);
  Copy(code, args.securityCode, 6);
  // Enciphering happens here and not at send time, so the clear number and code exist only in two
  // local buffers, which are wiped below once the tail has been taken.
  VlpEncryptCredentials(sizeof c->block, c->block, card, code);
  const size_t length = StrLenW(card);
  // The length is unsigned, so the test prevents a wrap for short numbers. With 16 digits the copy
  // starts at index 12 and takes the last four.
  Copy(c->tail, card + (length > kCardTail ? length - kCardTail : 0), kCardTail + 1);
  MemWipe(card, sizeof card);
  MemWipe(code, sizeof code);
  for (uint32_t i = 0; i < 12; ++i) {
    const wchar* t = args.texts[i] ? args.texts[i] : u"";
    // A month with one digit gets a leading zero: "5/27" becomes "05/27". The test of t[0] comes
    // first so that t[1] is not read past the end of an empty text.
    if (i == kExpiry && t[0] && t[1] == u'/') {
      wchar padded[8];
      padded[0] = u'0';
      // Takes up to 6 characters and the terminator, which together with the zero fills the 8
      // characters of `padded` and matches the 8 in kChars[6].
      Copy(padded + 1, t, 7);
      c->texts[i] = Dup(padded, kChars[i]);
    } else {
      c->texts[i] = Dup(t, kChars[i]);
    }
  }
  c->count = args.count;
  // With an empty cart the array pointers may be null, and both counts are sent as 0.
  if (args.count) {
    memcpy(c->items, args.items, args.count * 4);
    memcpy(c->counts, args.counts, args.count * 4);
  }
  GcRunCommands();
}

void GcStorePhone(uint32_t a, uint32_t b, uint32_t d, const wchar* text) {
  auto* c = new GcTotalsRequest(GC_REQ_STORE_PHONE, GC_EVENT_STORE_PHONE);
  c->phone[0] = a;
  c->phone[1] = b;
  c->phone[2] = d;
  Copy(c->phoneText, text, 18);
  GcRunCommands();
}

void GcStoreCheckout(uint32_t a, uint32_t b) {
  auto* c = new GcCheckoutRequest;
  c->a = a;
  c->b = b;
  GcRunCommands();
}

void GcStoreCart(uint32_t count, const uint32_t* items, const uint32_t* counts) {
  EDASSERTMSG(count <= GC_CART_MAX, "GcStoreCart: too many items");
  auto* c = new GcCartRequest;
  c->count = count;
  if (count) {
    memcpy(c->items, items, count * 4);
    memcpy(c->counts, counts, count * 4);
  }
  GcRunCommands();
}

void GcStoreStatus() {
  Plain(GC_REQ_STORE_STATUS, GC_EVENT_STORE_STATUS, 45);
  GcRunCommands();
}

void GcRequestSelectInfo() {
  new GcSelectInfoRequest;
  GcRunCommands();
}

void GcSubmitCode(const wchar* code) {
  auto* c = Plain(GC_REQ_SUBMIT_CODE, GC_EVENT_CODE, 50);
  Copy(c->codeText, code, 10);
  // Must point at the request's own copy and not at `code`, which the caller may release before
  // the message is sent.
  c->args[0] = GcRequestsP(c->codeText);
  c->count = 1;
  GcRunCommands();
}

// Serves the server's notices as well as mail errors, which arrive as a code with empty texts.
// Each text is cut to the room of 512 characters, and the full record is posted whatever their
// length.
void GcPostServerText(uint32_t a, uint32_t b, const wchar* first, const wchar* second) {
  GcServerTextRecord r{};
  r.first = a;
  r.second = b;
  Copy(r.texts[0], first, 512);
  Copy(r.texts[1], second, 512);
  GcPostEvent(GC_EVENT_SERVER_TEXT, &r, sizeof r);
}
