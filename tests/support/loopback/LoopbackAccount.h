#pragma once
// The account table of the loopback authentication server: once its script
// is done, a session answers every request of the client from the table, as
// the real server would. Name and password changes must prove the password
// against the digest the table keeps; the store payment's block is decrypted
// with the loopback servers' private key. No test framework here.
#include "support/loopback/LoopbackScript.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct LoopbackCharacter {
  std::string name;
  uint8_t identity[16];
  std::vector<uint8_t> appearance;
  uint32_t value;
};

struct LoopbackMail {
  uint32_t value;
  uint32_t packedDate;
  uint8_t identity[16];
  std::string nameA, nameB, text;
};

struct LoopbackCatalogueItem {
  uint32_t value;
  uint8_t fields[3][16];
  std::string text;
};

struct LoopbackAccount {
  std::string name;  // lower-cased, as the digest was made
  uint8_t digest[20] = {};
  std::vector<LoopbackCharacter> characters;
  std::vector<uint8_t> data;  // the server data block
  std::vector<LoopbackMail> mail;
  std::vector<std::string> friends;
  // The account's friend table as the server holds it. A session's table can
  // reach the client only through answers to its own friend requests: the
  // first such request of each session brings these entries first.
  struct StoredFriend {
    std::string name;
    uint32_t kind = 1;    // 1 friend, 2 ignored
    uint32_t status = 0;  // 0 offline, 1 online, 2 away, 3 busy
    uint32_t map = 0;     // the map an online friend is on, 0 none
  };
  std::vector<StoredFriend> storedFriends;
  bool storedFriendsDue = false;  // set by each login
  uint32_t loginValue = 2;
  uint8_t identity[16] = {0xA1};      // the account's identity in the login reply (message 17)
  // The account's territory (0-6, the ones the client knows) and the
  // agreement version it accepted (message 17): territory 0's current
  // agreement is version 17, so an account signs in without the agreement.
  uint32_t acceptedEula = 17;
  std::vector<uint32_t> matrixCells;  // three card cells 0..80: the login asks for them (message 34)
  int32_t territory = 0;
  uint32_t accountType = 2;
  uint32_t playTime = 120;  // the content list's value (request 21), in minutes
  uint32_t counter = 1;
  uint64_t contentMask = 0, featureMask = 0;
  std::vector<std::pair<uint16_t, uint16_t>> upgrades;  // id, count, in any order
  // The account details (request 34): the address form's seven fields in
  // the record's order (names, two lines, postal code, city, country).
  std::vector<std::string> address = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh"};
  std::vector<LoopbackCatalogueItem> catalogue;
  // The store's data (message 29 after the catalogue's items): the currency
  // kind (0-3) of the prices and the offer mode (0-3).
  uint32_t storeCurrency = 0, storeOfferMode = 0;
  // The reply codes of the store's requests by message (29 open, 31 and 36
  // account, 43 quote, 51 phone purchase, 52 phone information, 54
  // purchase), taken in order, 0 once used up: {43, {34, 34, 0}}.
  std::map<uint32_t, std::deque<uint32_t>> storeCodes;
  // The quote (message 43) in place of the cart echoed, when set: the
  // currency kind, the four amounts and the total, the payment methods.
  struct StoreQuote {
    uint32_t currency = 0;
    float amounts[5] = {};
    std::vector<std::pair<uint32_t, int32_t>> methods;  // kind, value
    // The amounts from the catalogue instead: the quoted products' first
    // price set in `currency` times their quantities, as subtotal and total.
    bool pricedFromCatalogue = false;
  };
  std::optional<StoreQuote> storeQuote;
  // The phone information (message 52): the provider's country code and the
  // provider texts of route 1 and route 0.
  std::string phoneCountry = "GB", phoneRoute1 = "Phone line", phoneRoute0 = "Text message";
  // The purchase replies (54 by card, 51 by phone): the order number, the amount.
  uint32_t orderNumber = 1001;
  float orderAmount = 9.99f;
  // Logins must carry a game token the portal stand-in issued for `name`,
  // each token once; a refused one is answered with message 3 and this code.
  bool portalTokens = false;
  uint32_t tokenRefusal = 5;
  std::vector<uint32_t> tokensSeen;
  // Travel (request 41, or 37 with its 16-byte value) is answered with this game server (its IPv4
  // address; the client puts in its own port), map and key; without an
  // address the request is only logged.
  uint8_t travelAddress[4] = {};
  uint32_t travelMap = 0;
  uint32_t travelKey = 0;

  // What the server saw.
  std::string lastPayment;  // the decrypted block's text
  // Every store request as received, in memory only (a payment's card stays
  // inside its block).
  std::vector<LoopbackMessage> storeRequests;
  uint32_t nonce = 0;       // the greeting's server nonce the proofs use
};

// The stored preferences (the login's server data block, in the client's
// block format) of a player who keeps hero commanders 0 and 1 open where
// they were moved to, on the left below the mission progress, and has bound F2, F3
// and F4 to actions 220, 221 and 224 (the two commanders and the first
// hero's pet commander): the run's windows@xq.test account.
std::vector<uint8_t> LoopbackCommanderPrefs();

// The stored preferences of a player who has bound F6 to action 253, the
// minion roster, which has no key by default: the run's party@xq.test account.
std::vector<uint8_t> LoopbackMinionKeyPrefs();

// The stored preferences of a player who has bound F5 to action 218, the
// PvP equipment window: the run's templates@xq.test account.
std::vector<uint8_t> LoopbackPvpKeyPrefs();

// The run's store section (the store@xq.test account): currency kind 1,
// offer mode 1, and a catalogue of the demo store's products (their product
// ids as the client knows them) with three price sets per currency as the
// prices' float bits, the sale set first.
void LoopbackStoreDemo(LoopbackAccount* account);
// The run's store (the store@xq.test account, flag store=1): the demo
// catalogue in currency kind 3; the open answered with 176 (a guest store),
// the first quote with 34; quotes priced from the catalogue with payment
// methods 1, 8, 12 and 13; purchases answered with order number 1234567.
void LoopbackStoreRun(LoopbackAccount* account);

// The table a session answers from, shared between the server thread and the test.
class LoopbackAccountTable {
 public:
  explicit LoopbackAccountTable(LoopbackAccount account) : account_(std::move(account)) {}
  // The records that answer `m` (none for notices such as heartbeats).
  std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m);
  void SetNonce(uint32_t nonce) {
    std::lock_guard<std::mutex> lock(mutex_);
    account_.nonce = nonce;
  }
  // Changes the account between sessions (a test's next sign-in reads it).
  template <typename Fn>
  void Edit(Fn fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    fn(account_);
  }
  LoopbackAccount Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return account_;
  }

 private:
  mutable std::mutex mutex_;
  LoopbackAccount account_;
  std::vector<uint8_t> pendingData_;
  uint32_t pendingSize_ = 0;
};
