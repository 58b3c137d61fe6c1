#pragma once
// Server requests of the authentication server and the account state the
// connection layer keeps from its answers. Each queueing function queues one
// request and runs the queue; the request reports its outcome as a posted
// event (GC_EVENT_*) whose record, below, starts with the result code. The
// records are what the account, store and character screens read.
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Exe/ExeAddrApi.h"

// ---- Request kinds (the low half of GcCommand::kind) ------------------------------------

enum GcRequestKind : uint32_t {
  GC_REQ_CREATE_ACCOUNT = 0,
  GC_REQ_LOGIN = 1,
  GC_REQ_CHANGE_ACCOUNT_NAME = 2,
  GC_REQ_VALIDATION = 3,
  GC_REQ_ACCOUNT_TEXT = 4,
  GC_REQ_CHANGE_PASSWORD = 5,
  GC_REQ_SAVE_ACCOUNT_DATA = 7,
  GC_REQ_SAVE_DETAILS = 9,
  GC_REQ_LOAD_DETAILS = 10,
  GC_REQ_CONTENT_LIST = 11,
  GC_REQ_DELETE_CHARACTER = 12,
  GC_REQ_DISTRICT_COUNTS = 14,
  GC_REQ_TRAVEL = 15,
  GC_REQ_GAME_CONNECT = 16,
  GC_REQ_PLAY_CHARACTER = 17,
  GC_REQ_CREATE_CHARACTER = 18,
  GC_REQ_RENAME_CHARACTER = 19,
  GC_REQ_FRIEND_LIST = 22,
  GC_REQ_FRIEND_NAME = 24,
  GC_REQ_STORE_QUERY = 28,
  GC_REQ_STORE_CATALOGUE = 29,
  GC_REQ_STORE_ORDER = 30,
  GC_REQ_STORE_LOGIN = 31,
  GC_REQ_STORE_PAYMENT = 32,
  GC_REQ_STORE_PHONE = 33,
  GC_REQ_STORE_CHECKOUT = 34,
  GC_REQ_STORE_CART = 35,
  GC_REQ_STORE_STATUS = 36,
  GC_REQ_SELECT_INFO = 37,
  GC_REQ_SUBMIT_CODE = 38,
};

// ---- Posted events (besides those of GcApi.h) ------------------------------------------

enum GcAccountEvent : uint32_t {
  GC_EVENT_ACCOUNT_CREATED = 13,     // GcCreateAccountRecord
  GC_EVENT_LOGIN = 14,               // GcLoginRecord
  GC_EVENT_LOGIN_VALUE = 15,         // u32: message 20's value
  GC_EVENT_ACCOUNT_RENAMED = 16,     // GcAccountNameRecord
  GC_EVENT_VALIDATION = 17,          // GcResultRecord
  GC_EVENT_ACCOUNT_TEXT = 18,        // GcAccountTextRecord
  GC_EVENT_PASSWORD_CHANGED = 19,    // GcPasswordRecord
  GC_EVENT_DATA_SAVED = 21,          // GcResultRecord
  GC_EVENT_DETAILS_SAVED = 23,       // GcResultRecord
  GC_EVENT_DETAILS_LOADED = 24,      // GcAccountDetailsRecord
  GC_EVENT_CONTENT_LIST = 25,        // GcContentListRecord
  GC_EVENT_MASKS_REPLACED = 26,      // no data
  GC_EVENT_DISTRICT_COUNTS = 27,     // GcDistrictCountsRecord
  GC_EVENT_CHARACTER_DELETED = 33,   // GcCharacterNameRecord
  GC_EVENT_CHARACTER_PLAY = 35,      // GcPlayCharacterRecord
  GC_EVENT_CHARACTER_CREATED = 36,   // GcCreateCharacterRecord
  GC_EVENT_CHARACTER_RENAMED = 37,   // GcRenameCharacterRecord
  GC_EVENT_FRIEND_LIST = 38,         // GcFriendRecord
  GC_EVENT_FRIEND_NAME = 39,         // GcFriendNameRecord
  GC_EVENT_PRESENCE_ON = 40,         // GcPresenceRecord
  GC_EVENT_PRESENCE_OFF = 41,        // GcPresenceRecord
  GC_EVENT_FRIEND_NOTICE = 44,       // GcFriendNoticeRecord
  GC_EVENT_CHAT = 45,                // GcChatRecord, cut after the text's terminator
  GC_EVENT_SERVER_TEXT = 46,         // GcServerTextRecord
  GC_EVENT_MAIL_NEW = 48,            // the entry's identity (16 bytes)
  GC_EVENT_MAIL_DONE = 50,           // u32: the number of entries
  GC_EVENT_STORE = 55,               // GcStoreValueRecord
  GC_EVENT_CATALOGUE = 56,           // GcCatalogueRecord
  GC_EVENT_STORE_PAYMENT = 59,       // GcStoreTotalsRecord
  GC_EVENT_STORE_CART = 60,          // GcCartRecord
  GC_EVENT_STORE_STATUS = 62,        // GcResultRecord
  GC_EVENT_PING = 162,               // no data
  GC_EVENT_STORE_CHECKOUT = 190,     // GcCheckoutRecord
  GC_EVENT_CODE = 191,               // GcResultRecord
  GC_EVENT_SELECT_INFO = 193,        // GcSelectInfoRecord
  GC_EVENT_STORE_PHONE = 201,        // GcStoreTotalsRecord
  GC_EVENT_CHARACTER_RENAMED_ALT = 203,  // GcRenameCharacterRecord
};

// Result of a catalogue that passed its 128 items.
constexpr uint32_t GC_RESULT_CATALOGUE_FULL = 10;

// ---- Account state ----------------------------------------------------------------------

constexpr uint32_t GC_ACCOUNT_NAME_CHARS = 64;  // the terminator included, as every size below
constexpr uint32_t GC_CHARACTER_NAME_CHARS = 20;
constexpr uint32_t GC_APPEARANCE_MAX = 64;
constexpr uint32_t GC_ACCOUNT_DATA_MAX = 2048;
constexpr uint32_t GC_MAIL_TEXT_CHARS = 256;
constexpr uint32_t GC_PING_SAMPLES = 10;
constexpr uint32_t GC_PING_MAX = 5000;  // a sample above this is dropped
constexpr uint32_t GC_LANGUAGE_MAX = 10;
constexpr uint32_t GC_CATALOGUE_MAX = 128;
constexpr uint32_t GC_CART_MAX = 128;
constexpr uint32_t GC_STATUS_DELETED = 3600;  // summary status after a deletion succeeded
constexpr int32_t GC_TERRITORY_KEEP = -3;     // GcSetCurrentTerritory ignores it

struct GcCharacterSummary {
  uint32_t status;
  uint32_t appearanceSize;
  uint8_t identity[16];
  wchar name[GC_CHARACTER_NAME_CHARS];
  uint8_t appearance[GC_APPEARANCE_MAX];
  uint32_t value;
};

struct GcMailEntry {
  uint8_t identity[16];
  uint32_t value;
  wchar nameA[GC_CHARACTER_NAME_CHARS];
  wchar nameB[GC_CHARACTER_NAME_CHARS];
  uint64_t time;  // file time
  wchar text[GC_MAIL_TEXT_CHARS];
};

// ---- Result and notice records -------------------------------------------------------------

struct GcResultRecord {
  uint32_t result;
};

struct GcCreateAccountRecord {
  uint32_t result;
  uint64_t contentMask;
  uint64_t featureMask;
  wchar accountName[GC_ACCOUNT_NAME_CHARS];
  SockAddr address;
  uint32_t territory;
};

struct GcLoginRecord {
  uint32_t result;
  wchar accountName[GC_ACCOUNT_NAME_CHARS];
  wchar characterName[GC_CHARACTER_NAME_CHARS];
  wchar formText[GC_CHARACTER_NAME_CHARS];
  SockAddr address;
  int32_t territory;
  uint16_t portalErrors[4];
  uint32_t loginValue;  // message 20
  uint32_t replyValue;  // message 17's second value
  uint32_t accountType;
  uint8_t identityA[16];
  uint8_t identityB[16];
  uint64_t contentMask;
  uint64_t featureMask;
  uint8_t replyByte;
  uint32_t accountCounter;
  uint32_t loginNumbers[2];  // message 27
  uint32_t marker;           // 1 once message 34 arrived
  uint8_t markerBytes[12];
};
static_assert(sizeof(GcLoginRecord) == 344);
static_assert(offsetof(GcLoginRecord, contentMask) == 296);

struct GcAccountNameRecord {
  uint32_t result;
  wchar currentName[GC_ACCOUNT_NAME_CHARS];
  wchar newName[GC_ACCOUNT_NAME_CHARS];
};

struct GcAccountTextRecord {
  uint32_t result;
  wchar text[GC_ACCOUNT_NAME_CHARS];  // lower-cased
};

struct GcPasswordRecord {
  uint32_t result;
  wchar accountName[GC_ACCOUNT_NAME_CHARS];
};

// The seven texts of the account details, in the order they travel.
struct GcAccountDetails {
  wchar first[28];
  wchar second[28];
  wchar third[32];
  wchar fourth[32];
  wchar fifth[12];
  wchar sixth[28];
  wchar seventh[28];
};

struct GcAccountDetailsRecord {
  uint32_t result;
  GcAccountDetails details;
};

struct GcContentListRecord {
  uint32_t result;
  uint32_t value;
  uint32_t pairCount;  // at most 8
  uint32_t pairs[8][2];
};

struct GcCharacterNameRecord {
  uint32_t result;
  wchar name[GC_CHARACTER_NAME_CHARS];
};

struct GcDistrictCountsRecord {
  uint32_t result;
  uint32_t selectors[3];
  uint32_t total;
  uint32_t counts[11];
};

struct GcPlayCharacterRecord {
  uint32_t result;
  wchar name[GC_CHARACTER_NAME_CHARS];
  uint8_t identity[16];
  SockAddr address;
  uint32_t territory;
};

struct GcCreateCharacterRecord {
  uint32_t result;
  uint32_t appearanceSize;
  wchar name[GC_CHARACTER_NAME_CHARS];
  uint8_t appearance[GC_APPEARANCE_MAX];
};

struct GcRenameCharacterRecord {
  uint32_t result;
  wchar newName[GC_CHARACTER_NAME_CHARS];
  wchar oldName[GC_CHARACTER_NAME_CHARS];
};

struct GcFriendRecord {
  uint32_t result;
  uint32_t value;
  uint8_t identity[16];
  wchar nameA[GC_CHARACTER_NAME_CHARS];
  wchar nameB[GC_CHARACTER_NAME_CHARS];
};

struct GcFriendNameRecord {
  uint32_t result;
  uint8_t identity[16];
  wchar name[GC_CHARACTER_NAME_CHARS];
};

struct GcStoreValueRecord {
  uint32_t result;
  uint32_t value;  // message 28
};

// The catalogue: one text per item, so that every item keeps its own.
struct GcCatalogueRecord {
  uint32_t result;
  uint32_t size[2];  // message 29
  uint32_t count;
  uint32_t values[GC_CATALOGUE_MAX];
  uint32_t words[3][4][GC_CATALOGUE_MAX];  // [field][word][item]
  wchar texts[GC_CATALOGUE_MAX][16];
};
static_assert(sizeof(GcCatalogueRecord) == 10768);

struct GcStoreTotalsRecord {
  uint32_t result;
  uint32_t words[8];  // message 30, reordered
};

struct GcCheckoutRecord {
  uint32_t result;
  uint32_t first;
  uint32_t second;
  wchar code[4];
  wchar name[20];
  wchar text[16];
};

struct GcCartRecord {
  uint32_t result;
  uint32_t totals[8];  // message 30
  uint32_t count;      // message 31
  uint32_t items[16];
  uint32_t counts[16];
};

struct GcSelectInfoRecord {
  uint32_t result;
  uint32_t value;
};

struct GcFriendNoticeRecord {
  uint8_t identity[16];
  wchar nameA[GC_CHARACTER_NAME_CHARS];
  wchar nameB[GC_CHARACTER_NAME_CHARS];
  uint32_t value;
};

struct GcChatRecord {
  uint32_t value;
  wchar name[GC_CHARACTER_NAME_CHARS];
  wchar text[256];
};

struct GcServerTextRecord {
  uint32_t first;
  uint32_t second;
  wchar texts[2][512];
};

struct GcPresenceRecord {
  wchar name[GC_CHARACTER_NAME_CHARS];
  uint32_t value;
  uint32_t firstByte;
  uint32_t secondByte;
  uint32_t shortValue;
};

// ---- Queueing functions ------------------------------------------------------------------

void GcCreateAccount(const wchar* accountName, const wchar* password, const wchar* text);
// The login request: the portal's user id and game token; `character` may be
// null or empty (the server then picks, and message 14 says so).
// `noCharacter` -1 takes the flag from an empty `character`.
void GcLoginRequest(const uint8_t portalUserId[16], const uint8_t gameToken[16], const wchar* account,
                    const wchar* character, const wchar* formText, int noCharacter = -1);
void GcChangeAccountName(const wchar* newName, const wchar* password);
void GcRequestValidation();
void GcSubmitAccountText(const wchar* text);
void GcChangePassword(const wchar* oldPassword, const wchar* newPassword);
// 0 before a block arrived since the login; 1 otherwise (nothing is sent
// when the bytes equal the block the server holds).
int GcSaveAccountData(uint32_t size, const void* bytes);
void GcSaveAccountDetails(const GcAccountDetails& details);
void GcLoadAccountDetails();
void GcRequestContentList();
void GcDeleteCharacter(const wchar* name);
void GcRequestDistrictCounts(uint32_t a, uint32_t b, uint32_t c);
void GcQueueNameCommand(const wchar* name);
void GcCreateCharacter(const wchar* name, const uint8_t identity[16], uint32_t size, const uint8_t* appearance);
void GcRenameCharacter(const wchar* oldName, const wchar* newName);
void GcRenameCharacterAlt(const wchar* oldName, const wchar* newName);
void GcFriendListSet(const uint8_t identity[16], const wchar* name, uint32_t value);
void GcFriendListSetByName(const wchar* nameA, const wchar* nameB, uint32_t value);
void GcFriendSetName(const uint8_t identity[16], const wchar* name);
void GcStoreQuery(uint32_t value);
void GcStoreCatalogue();
void GcStoreCatalogueAlt();

// Message 31's values after cmd, in order.
struct GcStoreOrderArgs {
  uint32_t words[5];
  const wchar* texts[16];  // 64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20, 64 characters
};
void GcStoreOrder(const GcStoreOrderArgs& args);
void GcStoreLogin(const wchar* text, const wchar* code);

// The payment's values. `cardNumber` and `securityCode` travel only inside
// the enciphered block; the clear tail field carries the card's last digits.
struct GcStorePaymentArgs {
  uint32_t words[5];
  const wchar* cardNumber;    // 32 characters
  const wchar* securityCode;  // 6 characters
  const wchar* texts[12];     // 64, 64, 28, 4, 4, 12, 8 (the expiry, normalised), 32, 28, 64, 64, 10
  uint32_t count;             // at most 128
  const uint32_t* items;
  const uint32_t* counts;
};
void GcStorePayment(const GcStorePaymentArgs& args);
void GcStorePhone(uint32_t a, uint32_t b, uint32_t c, const wchar* text);
void GcStoreCheckout(uint32_t a, uint32_t b);
void GcStoreCart(uint32_t count, const uint32_t* items, const uint32_t* counts);
void GcStoreStatus();
void GcRequestSelectInfo();
void GcSubmitCode(const wchar* code);

// ---- Other functions ----------------------------------------------------------------------

void GcLogout();
// 1 when a current character name is set and the authentication connection is logged in.
uint32_t GcAuthUsable();
int GcGetCharacter(uint32_t index, GcCharacterSummary* out);
uint32_t GcGetCharacterCount();
// `name` null: the current character. Zeroes when absent.
int GcGetCharacterByName(const wchar* name, GcCharacterSummary* out);
uint32_t GcGetAccountUpgradeCount(uint32_t upgradeId);
uint64_t GcGetContentMask(uint32_t adjusted);
uint64_t GcGetFeatureMask(uint32_t adjusted);
int32_t GcGetTerritory();
int32_t GcGetCurrentTerritory();
void GcSetCurrentTerritory(int32_t territory);
uint32_t GcGetAccountType();
uint32_t GcGetAccountCounter();
void GcIncrementAccountCounter();
void GcGetAccountName(wchar* buffer, uint32_t size);
void GcGetCurrentCharacterName(wchar* buffer, uint32_t size);
int GcGetMail(const uint8_t identity[16], GcMailEntry* out);
uint32_t GcGetMailCount();
// Copies the cached block; fatal when none arrived since the login.
uint32_t GcGetAccountData(uint8_t* out, uint32_t capacity);
int32_t GcGetAccountDataState();
int32_t GcGetServerRegion(int32_t* out);
uint32_t GcGetPing(uint32_t* latest, uint32_t* mean);
// A game-server ping sample (dropped above GC_PING_MAX); posts GC_EVENT_PING.
void GcAddPingSample(uint32_t sample);
// Message 415's float fraction kept as its bits.
void GcSetServerLoad(uint32_t bits);
float GcGetServerLoad();
void GcSetLanguage(uint32_t language);
uint32_t GcGetLanguage();
int32_t GcSendPresence(uint32_t value);
int32_t GcAuthRelayChat(const wchar* text);
int32_t GcSendByte(uint32_t value);
int32_t GcAcceptEula(uint32_t version);
void GcSetPasswordLength(uint32_t length);

// ---- Names the screens and the game modules use -------------------------------------------
// Each forwards to the function above; none keeps state of its own.

using GcCharacterEntry = GcCharacterSummary;  // the 132-byte character-list record
static_assert(sizeof(GcCharacterEntry) == 132);

// The latest sample and the mean of the samples before the first zero.
inline uint32_t GcLatencyQuery(uint32_t* latest, uint32_t* mean) { return GcGetPing(latest, mean); }
inline uint32_t GcFriendQuery(uint32_t* latest, uint32_t* mean) { return GcGetPing(latest, mean); }
inline int32_t GcGetAuthRegion(int32_t* out) { return GcGetServerRegion(out); }
inline int GcGetCharacterRecord(const wchar* name, GcCharacterEntry* out) { return GcGetCharacterByName(name, out); }
// The account name is its e-mail address.
inline void GcChangeEmail(const wchar* newAddress, const wchar* password) {
  GcChangeAccountName(newAddress, password);
}
inline uint32_t GcGetAccountPrefBlock(uint8_t* out, uint32_t capacity) { return GcGetAccountData(out, capacity); }
inline uint32_t GcGetPaidRenamesUsed() { return GcGetAccountCounter(); }
inline void GcIncPaidRenamesUsed() { GcIncrementAccountCounter(); }
inline void GcQueryInstanceCounts(uint32_t instanceKind, uint32_t map, uint32_t territory) {
  GcRequestDistrictCounts(instanceKind, map, territory);
}
inline void GcQueryOffer() { GcRequestSelectInfo(); }
inline void GcRequestAddress() { GcLoadAccountDetails(); }
inline void GcSetAddress(const GcAccountDetails& address) { GcSaveAccountDetails(address); }
inline void GcRequestPasswordReset(const wchar* address) { GcSubmitAccountText(address); }
inline void GcRequestPlayTime() { GcRequestContentList(); }
// Cancelled as kind GC_REQ_VALIDATION.
inline void GcResendValidation() { GcRequestValidation(); }
inline void GcSendCharacterSummary(const wchar* name, const uint8_t identity[16], uint32_t size,
                                   const uint8_t* summary) {
  GcCreateCharacter(name, identity, size, summary);
}
inline void GcPaidRenameCharacter(const wchar* oldName, const wchar* newName) {
  GcRenameCharacterAlt(oldName, newName);
}
inline void GcSendMatrixAnswer(const wchar* answer) { GcSubmitCode(answer); }

// The friends list. Kind 0 removes an entry.
inline void GcFriendMove(const uint8_t key[16], const wchar* name, uint32_t kind) { GcFriendListSet(key, name, kind); }
inline void GcFriendAdd(const wchar* nameA, const wchar* nameB, uint32_t kind) {
  GcFriendListSetByName(nameA, nameB, kind);
}
inline void GcFriendRename(const uint8_t key[16], const wchar* name) { GcFriendSetName(key, name); }
inline int32_t GcSetPlayerStatus(uint32_t status) { return GcSendPresence(status); }
// The mail entry of a key; the chat log shows its name A.
inline int GcFindRecordByKey(const uint8_t key[16], GcMailEntry* out) { return GcGetMail(key, out); }
// Message 415's value, kept as float bits.
inline void GcSetMissionValue(uint32_t bits) { GcSetServerLoad(bits); }

// The store's requests, by the request kinds 28 to 36 above.
inline void GcStoreRequestOpen(uint32_t value) { GcStoreQuery(value); }
inline void GcStoreRequestData() { GcStoreCatalogue(); }
inline void GcStoreRequestGuestData() { GcStoreCatalogueAlt(); }
inline void GcStoreRequestCreateAccount(const GcStoreOrderArgs& args) { GcStoreOrder(args); }
inline void GcStoreRequestLogin(const wchar* account, const wchar* password) { GcStoreLogin(account, password); }
inline void GcStoreRequestPurchase(const GcStorePaymentArgs& args) { GcStorePayment(args); }
inline void GcStoreRequestPhonePurchase(uint32_t product, uint32_t route, uint32_t one, const wchar* phone) {
  GcStorePhone(product, route, one, phone);
}
inline void GcStoreRequestPhoneInfo(uint32_t product, uint32_t route) { GcStoreCheckout(product, route); }
inline void GcStoreRequestQuote(uint32_t count, const uint32_t* items, const uint32_t* counts) {
  GcStoreCart(count, items, counts);
}
inline void GcStoreRequestClose() { GcStoreStatus(); }
