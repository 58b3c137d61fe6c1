#include "support/loopback/LoopbackAccount.h"

#include "Host/Portal/HostPortalApi.h"

#include "Net/Msg/AcctApi.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackCredentials.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Field access of a received record by the table's field numbers.
struct Received {
  const MsgRowDesc& row;
  const std::vector<uint8_t>& rec;
  const uint8_t* At(uint32_t field) const { return rec.data() + LoopbackFieldOffset(row, field); }
  uint32_t U32(uint32_t field) const {
    uint32_t v;
    memcpy(&v, At(field), 4);
    return v;
  }
  std::string Text(uint32_t field) const {
    std::string s;
    for (const uint8_t* p = At(field); p[0] | p[1]; p += 2) s.push_back(char(p[0]));
    return s;
  }
};

std::string Q(const std::string& text) { return "\"" + text + "\""; }
std::string N(uint64_t v) { return std::to_string(uint32_t(v)); }
std::string Hex(const void* data, size_t size) {
  std::string s = "hex:";
  char two[3];
  for (size_t i = 0; i < size; ++i) {
    snprintf(two, sizeof two, "%02x", static_cast<const uint8_t*>(data)[i]);
    s += two;
  }
  return s;
}

// A record of server message `id` with the named fields.
std::vector<uint8_t> Pack(uint32_t id, const std::vector<LoopbackFieldValue>& fields) {
  std::vector<uint8_t> record;
  std::string why;
  const MsgRowDesc* row = LoopbackAuthProtocol().Row(id, true);
  if (!row || !LoopbackPackRecord(*row, fields, &record, &why)) {
    fprintf(stderr, "LoopbackAccount: message %u not packed: %s\n", id, why.c_str());
    return LoopbackWords({id});
  }
  return record;
}

std::vector<uint8_t> Result(uint32_t cmd, uint32_t code) { return Pack(3, {{1, N(cmd)}, {2, N(code)}}); }

bool ProofHolds(const LoopbackAccount& a, const Received& m, uint32_t nonceField) {
  uint8_t proof[20];
  AcctLoginProof(m.U32(nonceField), a.nonce, a.digest, proof);
  return memcmp(proof, m.At(nonceField + 1), 20) == 0;
}

LoopbackCharacter* Find(LoopbackAccount& a, const std::string& name) {
  for (LoopbackCharacter& c : a.characters) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

constexpr uint32_t kRefused = 5;  // a proof or a name the table does not hold

// The next reply code the account holds for store message `id`, 0 when none.
uint32_t StoreCode(LoopbackAccount& a, uint32_t id) {
  auto it = a.storeCodes.find(id);
  if (it == a.storeCodes.end() || it->second.empty()) return 0;
  const uint32_t code = it->second.front();
  it->second.pop_front();
  return code;
}

std::string FloatBits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return N(bits);
}

// Message 30's eight words as fields 2 to 9. The client reads them as: its
// record's word 1 from w0, word 2 from w2, word 3 from w1 (a quote keeps its
// own), words 4 and 5 from w3 and w4, word 6 from w5 as a float negated,
// words 7 and 8 from w6 and w7.
std::vector<uint8_t> StoreTotals(uint32_t cmd, const std::string (&w)[8]) {
  std::vector<LoopbackFieldValue> fields = {{1, N(cmd)}};
  for (uint32_t i = 0; i < 8; ++i) fields.push_back({2 + i, w[i]});
  return Pack(30, fields);
}

// A purchase's reply (54 by card, 51 by phone): the currency kind, the order
// number and the amount.
std::vector<uint8_t> StorePurchaseTotals(const LoopbackAccount& a, uint32_t cmd) {
  const std::string w[8] = {"1", N(a.orderNumber), N(a.storeCurrency), "0", "0", FloatBits(-a.orderAmount), "0", "0"};
  return StoreTotals(cmd, w);
}

bool StoreMessage(uint32_t id) {
  switch (id) {
    case 29: case 31: case 36: case 39: case 43: case 45: case 48: case 51: case 52: case 54: return true;
    default: return false;
  }
}

}  // namespace

std::vector<uint8_t> LoopbackCommanderPrefs() {
  std::vector<uint8_t> block;
  auto u8 = [&block](uint32_t v) { block.push_back(uint8_t(v)); };
  auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
  // A section: its tag, its length, its bytes.
  auto section = [&](char tag, const std::vector<uint8_t>& bytes) {
    u8(uint8_t(tag)), u16(uint32_t(bytes.size()));
    block.insert(block.end(), bytes.begin(), bytes.end());
  };
  u16(8);  // the account block's version
  // The key map where it differs from the defaults: a count, then key, action.
  constexpr uint16_t kBindings[][2] = {{33, 220}, {34, 221}, {35, 224}};  // F2, F3, F4
  std::vector<uint8_t> keys = {uint8_t(std::size(kBindings)), 0};
  for (const auto& [key, action] : kBindings) keys.insert(keys.end(), {uint8_t(key), 0, uint8_t(action), 0});
  section('K', keys);
  // Windows by tag (51 travels as 68, 52 as 69): the tag bits, then for each
  // its flag byte (visible 0x1, placed from the left and from the top 0x6)
  // and its two pairs of 16-bit words, (x, width) and (y, height); width and
  // height 0: the commanders take their form's size.
  constexpr uint32_t kTags[] = {68, 69};
  // Under the mission progress and its two items ("Gate" and "Foes", down
  // to about 198), not over them; the party window sits under the second.
  constexpr uint16_t kLeft = 8, kTops[] = {204, 314};
  std::vector<uint8_t> windows(1 + 9, 0);
  windows[0] = 9;
  for (uint32_t tag : kTags) windows[1 + tag / 8] |= uint8_t(1u << (tag % 8));
  for (uint16_t top : kTops)
    windows.insert(windows.end(),
                   {0x07, uint8_t(kLeft), uint8_t(kLeft >> 8), 0, 0, uint8_t(top), uint8_t(top >> 8), 0, 0});
  section('w', windows);
  return block;
}

std::vector<uint8_t> LoopbackMinionKeyPrefs() {
  constexpr uint8_t kF6 = 37, kMinionRoster = 253;
  // The account block's version, then the key map's section: one binding.
  return {8, 0, uint8_t('K'), 6, 0, 1, 0, kF6, 0, kMinionRoster, 0};
}

std::vector<uint8_t> LoopbackPvpKeyPrefs() {
  constexpr uint8_t kF5 = 36, kPvpWindow = 218;
  return {8, 0, uint8_t('K'), 6, 0, 1, 0, kF5, 0, kPvpWindow, 0};
}

std::vector<std::vector<uint8_t>> LoopbackAccountTable::Answer(const LoopbackMessage& msg) {
  const MsgRowDesc* row = LoopbackAuthProtocol().Row(msg.id, false);
  if (!row) return {};
  const Received m{*row, msg.record};
  std::lock_guard<std::mutex> lock(mutex_);
  LoopbackAccount& a = account_;
  const uint32_t cmd = m.U32(1);
  std::vector<std::vector<uint8_t>> out;
  if (StoreMessage(msg.id)) a.storeRequests.push_back(msg);
  switch (msg.id) {
    case 56: {  // login
      a.storedFriendsDue = !a.storedFriends.empty();
      if (a.storedFriendsDue) {
        a.friends.clear();
        for (const LoopbackAccount::StoredFriend& f : a.storedFriends) a.friends.push_back(f.name);
      }
      if (a.portalTokens) {
        const std::u16string game(a.name.begin(), a.name.end());
        uint32_t counter = 0;
        const bool valid = HostPortalTokenValid(m.At(2), game.c_str(), m.At(3), &counter);
        if (!valid || std::find(a.tokensSeen.begin(), a.tokensSeen.end(), counter) != a.tokensSeen.end()) {
          out.push_back(Result(cmd, a.tokenRefusal));
          break;
        }
        a.tokensSeen.push_back(counter);
      }
      for (const LoopbackCharacter& c : a.characters) {
        out.push_back(Pack(7, {{1, N(cmd)}, {2, Hex(c.identity, 16)}, {3, N(c.value)}, {4, Q(c.name)},
                               {6, Hex(c.appearance.data(), c.appearance.size())}}));
      }
      out.push_back(Pack(20, {{1, N(cmd)}, {2, N(a.loginValue)}}));
      out.push_back(Pack(22, {{1, N(cmd)}, {3, Hex(a.data.data(), a.data.size())}}));
      std::vector<uint8_t> upgrades;
      for (const auto& [id, count] : a.upgrades) {
        upgrades.insert(upgrades.end(), {uint8_t(id), uint8_t(id >> 8), uint8_t(count), uint8_t(count >> 8)});
      }
      out.push_back(Pack(17, {{1, N(cmd)}, {2, N(uint32_t(a.territory))}, {3, N(a.acceptedEula)}, {4, Hex(&a.contentMask, 8)},
                              {5, Hex(&a.featureMask, 8)}, {6, Hex(a.identity, 16)}, {8, N(a.accountType)},
                              {10, Hex(upgrades.data(), upgrades.size())}, {12, N(a.counter)}}));
      for (const LoopbackMail& e : a.mail) {
        out.push_back(Pack(16, {{1, N(e.value)}, {2, N(e.packedDate)}, {3, Hex(e.identity, 16)}, {4, Q(e.nameA)},
                                {5, Q(e.nameB)}, {6, Q(e.text)}}));
      }
      out.push_back(Pack(19, {{1, "0"}}));
      if (a.matrixCells.size() == 3) out.push_back(Pack(34, {{1, N(cmd)}, {2, Hex(a.matrixCells.data(), 12)}}));
      out.push_back(Pack(27, {{1, N(cmd)}}));
      break;
    }
    case 3:  // create account: the masks, then the address
      out.push_back(Pack(17, {{1, N(cmd)}, {4, Hex(&a.contentMask, 8)}, {5, Hex(&a.featureMask, 8)}}));
      out.push_back(Pack(8, {{1, N(cmd)}, {2, N(uint32_t(a.territory))}}));
      break;
    case 5: {  // change account name
      if (!ProofHolds(a, m, 2)) {
        out.push_back(Result(cmd, kRefused));
        break;
      }
      const std::string name = m.Text(5);
      if (!name.empty()) a.name = name;
      memcpy(a.digest, m.At(4), 20);
      out.push_back(Result(cmd, 0));
      break;
    }
    case 25:  // change password
      if (!ProofHolds(a, m, 2)) {
        out.push_back(Result(cmd, kRefused));
        break;
      }
      memcpy(a.digest, m.At(4), 20);
      out.push_back(Result(cmd, 0));
      break;
    case 7: {  // delete character
      const auto at = std::find_if(a.characters.begin(), a.characters.end(),
                                   [&](const LoopbackCharacter& c) { return c.name == m.Text(2); });
      // A character the table does not hold is gone already: confirmed too.
      if (at != a.characters.end()) a.characters.erase(at);
      out.push_back(Result(cmd, 0));
      break;
    }
    case 9: {  // create character; for a name the table holds, its summary (sent on leaving a map)
      const uint32_t size = std::min(m.U32(3), 64u);
      LoopbackCharacter* c = Find(a, m.Text(2));
      if (!c) {
        a.characters.push_back(LoopbackCharacter{m.Text(2), {}, {}, 0});
        c = &a.characters.back();
      }
      c->appearance.assign(m.At(4), m.At(4) + size);
      out.push_back(Result(cmd, 0));
      break;
    }
    case 42:
    case 55: {  // rename character
      LoopbackCharacter* c = Find(a, m.Text(2));
      if (c) c->name = m.Text(3);
      out.push_back(Result(cmd, c ? 0 : kRefused));
      break;
    }
    case 10: {  // play character: its identity, then the game server
      const LoopbackCharacter* c = Find(a, m.Text(2));
      if (!c) {
        out.push_back(Result(cmd, kRefused));
        break;
      }
      out.push_back(Pack(17, {{1, N(cmd)}, {7, Hex(c->identity, 16)}}));
      out.push_back(Pack(8, {{1, N(cmd)}, {2, N(uint32_t(a.territory))}}));
      out.push_back(Result(cmd, 0));  // the command is done: the client waits for it
      break;
    }
    case 37:    // travel carrying a 16-byte value (to a given instance)
    case 41: {  // travel: the game server to go to
      if (!a.travelAddress[0]) break;
      // The address record: family 2, the port the client replaces, the address.
      uint8_t address[24] = {2, 0, 0, 1};
      memcpy(address + 4, a.travelAddress, 4);
      out.push_back(Pack(9, {{1, N(cmd)}, {2, "1"}, {3, N(a.travelMap)}, {4, Hex(address, sizeof address)},
                             {5, N(a.travelKey)}}));
      break;
    }
    case 33:  // data block size, then its pieces
      pendingSize_ = std::min(m.U32(2), 2048u);
      pendingData_.clear();
      if (pendingSize_ == 0) {
        a.data.clear();
        out.push_back(Result(cmd, 0));
      }
      break;
    case 32: {
      const uint32_t n = std::min(m.U32(2), 512u);
      pendingData_.insert(pendingData_.end(), m.At(3), m.At(3) + n);
      if (pendingData_.size() >= pendingSize_) {
        a.data = pendingData_;
        out.push_back(Result(cmd, pendingData_.size() == pendingSize_ ? 0 : kRefused));
      }
      break;
    }
    case 34:  // account details
    {
      std::vector<LoopbackFieldValue> fields = {{1, N(cmd)}};
      for (size_t i = 0; i < a.address.size() && i < 7; ++i) fields.push_back({uint32_t(i + 2), Q(a.address[i])});
      out.push_back(Pack(5, fields));
    }
      break;
    case 21: {  // content list: the upgrade table as pairs
      std::vector<uint8_t> pairs;
      for (const auto& [id, count] : a.upgrades) {
        if (pairs.size() < 32) pairs.insert(pairs.end(), {uint8_t(id), uint8_t(id >> 8), uint8_t(count), uint8_t(count >> 8)});
      }
      out.push_back(Pack(14, {{1, N(cmd)}, {2, N(a.playTime)}, {4, Hex(pairs.data(), pairs.size())}}));
      break;
    }
    case 11: {  // district counts: one count per district up to the first selector
      std::vector<uint32_t> words = {26, cmd, 0};
      for (uint32_t d = 0; d < std::min(m.U32(2), 11u); ++d) {
        words.insert(words.end(), {d, 10 + d});
        ++words[2];
      }
      words.resize(3 + 2 * 11, 0);
      std::vector<uint8_t> rec(words.size() * 4);
      memcpy(rec.data(), words.data(), rec.size());
      out.push_back(rec);
      break;
    }
    case 12:
    case 26: {  // friend list changes: the entry, then the result
      // Entry n (from 1) has the identity F1 n; a name added again keeps its entry.
      const uint32_t kind = m.U32(2);
      if (a.storedFriendsDue) {
        // The stored table rides on this request: its entries, then each one's
        // status and character name, and the map of those online.
        a.storedFriendsDue = false;
        for (size_t i = 0; i < a.storedFriends.size(); ++i) {
          const LoopbackAccount::StoredFriend& f = a.storedFriends[i];
          const uint8_t id[16] = {0xF1, uint8_t(i + 1)};
          out.push_back(Pack(10, {{1, N(cmd)}, {2, N(f.kind)}, {3, Hex(id, 16)}, {4, Q(f.name)}}));
          out.push_back(Pack(11, {{1, N(f.status)}, {2, Hex(id, 16)}, {3, Q(f.name)}, {4, Q(f.name)}}));
          if (f.map) out.push_back(Pack(32, {{1, N(f.map)}, {2, N(0)}, {3, N(0)}, {4, N(0)}, {5, Q(f.name)}}));
        }
      }
      std::string name = "friend";
      size_t at = a.friends.size();
      if (msg.id == 26) {
        name = m.Text(3);
        at = size_t(std::find(a.friends.begin(), a.friends.end(), name) - a.friends.begin());
        if (at == a.friends.size()) a.friends.push_back(name);
      } else if (m.At(3)[0] == 0xF1 && m.At(3)[1] >= 1 && m.At(3)[1] <= a.friends.size()) {
        at = m.At(3)[1] - 1u;
        name = a.friends[at];
      }
      uint8_t identity[16] = {0xF1, uint8_t(at + 1)};
      if (at == a.friends.size()) identity[1] = 0;
      out.push_back(Pack(10, {{1, N(cmd)}, {2, N(kind)}, {3, Hex(identity, 16)}, {4, Q(name)}}));
      // The request's own record names the entry too when it completes.
      out.push_back(Pack(4, {{1, N(cmd)}, {2, Q(name)}}));
      // A friend the server knows is online.
      if (kind == 1 && identity[1])
        out.push_back(Pack(11, {{1, N(1)}, {2, Hex(identity, 16)}, {3, Q(name)}, {4, Q(name)}}));
      out.push_back(Result(cmd, 0));
      break;
    }
    case 27: {  // friend name: the new one, or without one the friend added last
      std::string name = m.Text(3);
      const uint8_t* identity = m.At(2);
      if (!name.empty() && identity[0] == 0xF1 && identity[1] >= 1 && identity[1] <= a.friends.size())
        a.friends[identity[1] - 1u] = name;
      if (name.empty()) name = a.friends.empty() ? "nobody" : a.friends.back();
      out.push_back(Pack(4, {{1, N(cmd)}, {2, Q(name)}}));
      out.push_back(Result(cmd, 0));
      break;
    }
    case 39:
    case 48: {  // catalogue
      for (const LoopbackCatalogueItem& item : a.catalogue) {
        out.push_back(Pack(35, {{1, N(cmd)}, {2, N(item.value)}, {3, Hex(item.fields[0], 16)},
                                {4, Hex(item.fields[1], 16)}, {5, Hex(item.fields[2], 16)}, {6, Q(item.text)}}));
      }
      // The store's two values: the currency kind and the offer mode (a
      // count here would be read as a currency kind).
      out.push_back(Pack(29, {{1, N(cmd)}, {2, N(a.storeCurrency)}, {3, N(a.storeOfferMode)}}));
      break;
    }
    case 31:
    case 36:  // order, store login
      out.push_back(Pack(28, {{1, N(cmd)}, {2, N(msg.id)}}));
      out.push_back(Result(cmd, StoreCode(a, msg.id)));
      break;
    case 54: {  // payment: the card travels only inside the block
      std::string text;
      const bool ok = LoopbackDecryptCredentials(m.At(7), 256, &text);
      a.lastPayment = ok ? text : "";
      out.push_back(Pack(28, {{1, N(cmd)}, {2, "54"}}));
      out.push_back(StorePurchaseTotals(a, cmd));
      const uint32_t code = StoreCode(a, 54);
      out.push_back(Result(cmd, !ok ? kRefused : code));
      break;
    }
    case 51:  // purchase by phone
      out.push_back(StorePurchaseTotals(a, cmd));
      out.push_back(Result(cmd, StoreCode(a, 51)));
      break;
    case 52:  // phone information: the route flag back, the country code, the providers' texts
      out.push_back(Pack(36, {{1, N(cmd)}, {2, N(m.U32(3))}, {3, "0"}, {4, Q(a.phoneCountry)},
                              {5, Q(a.phoneRoute1)}, {6, Q(a.phoneRoute0)}}));
      out.push_back(Result(cmd, StoreCode(a, 52)));
      break;
    case 43: {  // quote: the account's when set, else the totals and the cart echoed
      if (a.storeQuote) {
        LoopbackAccount::StoreQuote q = *a.storeQuote;
        if (q.pricedFromCatalogue) {
          const uint32_t n = std::min(m.U32(2), 128u);
          float sum = 0;
          for (uint32_t i = 0; i < n; ++i) {
            uint32_t product = 0, count = 0;
            std::memcpy(&product, m.At(3) + 4 * i, 4);
            std::memcpy(&count, m.At(5) + 4 * i, 4);
            for (const LoopbackCatalogueItem& item : a.catalogue) {
              if (item.value != product) continue;
              float price = 0;
              std::memcpy(&price, &item.fields[0][4 * std::min(q.currency, 3u)], 4);
              sum += price * float(count);
            }
          }
          std::fill(std::begin(q.amounts), std::end(q.amounts), 0.0f);
          q.amounts[0] = q.amounts[4] = sum;
        }
        const uint32_t n = uint32_t(std::min<size_t>(q.methods.size(), 16));
        const std::string w[8] = {N(n), "0", N(q.currency), FloatBits(q.amounts[0]), FloatBits(q.amounts[1]),
                                  FloatBits(-q.amounts[2]), FloatBits(q.amounts[3]), FloatBits(q.amounts[4])};
        out.push_back(StoreTotals(cmd, w));
        uint32_t kinds[16] = {}, values[16] = {};
        for (uint32_t i = 0; i < n; ++i) kinds[i] = q.methods[i].first, values[i] = uint32_t(q.methods[i].second);
        out.push_back(Pack(31, {{1, N(cmd)}, {3, Hex(kinds, 4 * n)}, {5, Hex(values, 4 * n)}}));
      } else {
        const uint32_t n = std::min(m.U32(2), 16u);
        out.push_back(Pack(30, {{1, N(cmd)}, {2, N(n)}}));
        out.push_back(Pack(31, {{1, N(cmd)}, {3, Hex(m.At(3), 4 * n)}, {5, Hex(m.At(5), 4 * n)}}));
      }
      out.push_back(Result(cmd, StoreCode(a, 43)));
      break;
    }
    case 29:  // store open
      out.push_back(Result(cmd, StoreCode(a, 29)));
      break;
    case 53:  // character-select information
      out.push_back(Pack(38, {{1, N(cmd)}, {2, N(a.characters.size())}}));
      out.push_back(Result(cmd, 0));
      break;
    case 23:
    case 24:
    case 40:
    case 45:
    case 50:  // requests the server only acknowledges
      out.push_back(Result(cmd, 0));
      break;
    default:  // notices, heartbeats, logout, the byte value: logged only
      break;
  }
  return out;
}

void LoopbackStoreRun(LoopbackAccount* account) {
  LoopbackStoreDemo(account);
  account->storeCurrency = 3;
  account->storeCodes = {{29, {176}}, {43, {34}}};
  LoopbackAccount::StoreQuote quote;
  quote.currency = 3;
  quote.methods = {{1, -1}, {8, -1}, {12, -1}, {13, -1}};
  quote.pricedFromCatalogue = true;
  account->storeQuote = quote;
  account->phoneCountry = "GB";
  account->orderNumber = 1234567;
}

void LoopbackStoreDemo(LoopbackAccount* account) {
  account->storeCurrency = 1;
  account->storeOfferMode = 1;
  // Every product id the demo store's items are sold under (1-77 but 31 and
  // 34, which no item uses), so that each item and each of its region
  // variants shows a price; the phone's two routes are priced at a half and a
  // quarter of it, in every currency.
  struct Product {
    uint32_t id;
    const char* name;
    float price;
  };
  static const Product kProducts[] = {
      {1, "First campaign", 9.99f}, {2, "Second campaign", 9.99f}, {3, "Storage", 4.99f},
      {4, "Storage Pane 2", 4.99f}, {5, "Slot 2", 7.49f}, {6, "Costume 2", 9.99f},
      {7, "Hero Pack 2", 2.99f}, {8, "Skill Pack 2", 5.99f}, {9, "Bag Upgrade 2", 14.99f},
      {10, "Mountain Pet 2", 4.49f}, {11, "Emote Pack 2", 12.99f}, {12, "Name Change 2", 8.99f},
      {13, "Character slot", 4.99f}, {14, "Makeover 2", 19.99f}, {15, "Mountain Pet", 6.99f},
      {16, "Costume", 7.49f}, {17, "Map Pack", 3.99f}, {18, "Weapon Set 2", 4.99f},
      {19, "Guild Banner 2", 7.49f}, {20, "Hero Pack 3", 9.99f}, {21, "Guild Banner", 2.99f},
      {22, "Armour Set 2", 5.99f}, {23, "Festival hat", 2.99f}, {24, "Skill pack", 4.95f},
      {25, "Armour Set 3", 14.99f}, {26, "Weapon Set 3", 4.49f}, {27, "Key Bundle 3", 12.99f},
      {28, "Dye Set 3", 8.99f}, {29, "Tonic Pack 3", 19.99f}, {30, "Map Pack 3", 6.99f},
      {32, "Travel Pass", 3.99f}, {33, "Music Box 3", 4.99f}, {35, "Guild Banner 3", 7.49f},
      {36, "Storage Pane 4", 9.99f}, {37, "Slot 4", 2.99f}, {38, "Travel Pass 3", 5.99f},
      {39, "Gift Box 3", 14.99f}, {40, "Hero Pack 4", 4.49f}, {41, "Costume 4", 12.99f},
      {42, "Skill Pack 4", 8.99f}, {43, "Bag Upgrade 4", 19.99f}, {44, "Mountain Pet 4", 6.99f},
      {45, "Emote Pack 4", 3.99f}, {46, "Name Change 4", 4.99f}, {47, "Makeover 4", 7.49f},
      {48, "Armour Set 4", 9.99f}, {49, "Key Bundle 4", 2.99f}, {50, "Weapon Set 4", 5.99f},
      {51, "Dye Set 4", 14.99f}, {52, "Tonic Pack 4", 4.49f}, {53, "Map Pack 4", 12.99f},
      {54, "Music Box 4", 8.99f}, {55, "Guild Banner 4", 19.99f}, {56, "Travel Pass 4", 6.99f},
      {57, "Gift Box 4", 3.99f}, {58, "Skill Pack 5", 4.99f}, {59, "Storage Pane 5", 7.49f},
      {60, "Bag Upgrade 5", 9.99f}, {61, "Slot 5", 2.99f}, {62, "Costume 5", 5.99f},
      {63, "Mountain Pet 5", 14.99f}, {64, "Hero Pack 5", 4.49f}, {65, "Emote Pack 5", 6.74f},
      {66, "Name Change 5", 12.99f}, {67, "Makeover 5", 8.99f}, {68, "Armour Set 5", 19.99f},
      {69, "Weapon Set 5", 6.99f}, {70, "Key Bundle 5", 3.99f}, {71, "Dye Set 5", 4.99f},
      {72, "Tonic Pack 5", 7.49f}, {73, "Map Pack 5", 9.99f}, {74, "Guild Banner 5", 2.99f},
      {75, "Music Box 5", 5.99f}, {76, "Travel Pass 5", 14.99f}, {77, "Gift Box 5", 4.49f},
  };
  account->catalogue.clear();
  for (const Product& p : kProducts) {
    LoopbackCatalogueItem item{p.id, {}, p.name};
    const float sets[3] = {p.price, p.price / 2, p.price / 4};
    for (uint32_t s = 0; s < 3; ++s)
      for (uint32_t c = 0; c < 4; ++c) std::memcpy(&item.fields[s][4 * c], &sets[s], 4);
    account->catalogue.push_back(item);
  }
}
