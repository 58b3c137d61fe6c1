#include "support/loopback/LoopbackServices.h"

#include "support/loopback/LoopbackGameServer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kServicesTransact = 80, kServicesCancel = 81, kServicesQuote = 82, kServicesTransactItems = 83,
                   kServicesDone = 205;
constexpr uint32_t kServicesCollectA = 132, kServicesCollectB = 250, kServicesPrices = 134, kServicesQuoted = 248;
// Message 82's fields: the kind, the inquiry flag, the items given (count,
// list) and received (count, list).
constexpr uint32_t kQuoteKind = 1, kQuoteInquiry = 2, kQuoteGivenCount = 4, kQuoteGiven = 5, kQuoteReceivedCount = 7,
                   kQuoteReceived = 8;
constexpr uint32_t kQuoteItemsMax = 16;
// Dialog choices (65, one word): 0x10 in the top byte is the skill unlocker's,
// with a profession in the next byte a list asked for, else an unlock.
constexpr uint32_t kServicesChoice = 65, kServicesListCollect = 225, kServicesLists = 226;
constexpr uint32_t kChoiceUnlockSkill = 0x10, kPageUnlockSkill = 16;
// 0x0F in the top byte asks for an unlock category's items (132, then 133
// of kind 15); an unlock transaction of kind 15 is answered with the item's
// details at price 0 (356) before the confirmation.
constexpr uint32_t kChoiceItemCategory = 0x0F, kPageUnlockItem = 15, kServicesItemList = 133,
                   kServicesItemDetails = 356;
// The item modifier words: the id in bits 20-29, a narrow value in bits 8-17, a wide one below.
constexpr uint32_t kModCategory = 603u << 20, kModPrice = 614u << 20;
// 0x0A in the top byte learns a skill from the trainer: the skill is
// known from then on (221, one copy), then the confirmation of kind 10.
constexpr uint32_t kChoiceLearnSkill = 0x0A, kPageLearnSkill = 10, kServicesSkillKnown = 221;
// 0x0E in the top byte unlocks a hero for the account: done at once (205 of kind 14).
constexpr uint32_t kChoiceUnlockHero = 0x0E, kPageUnlockHero = 14;
// A guild cape bought (62) is done at once: 205 of the designer's kind 9.
constexpr uint32_t kServicesTabard = 62, kPageGuildTabard = 9;
// A guild service bought (58) and a faction gift (59) are done at once: 205
// of the services page's kind 5 and of the faction page's kind 6.
constexpr uint32_t kServicesGuildService = 58, kPageGuildService = 5, kServicesFactionGift = 59,
                   kPageGuildFaction = 6;
// An account name chosen (84) is done at once: 205 of the account name page's kind 0.
constexpr uint32_t kServicesAccountName = 84, kPageAccountName = 0;
// A customize (kind 4) is answered with the item's own text (317) before the confirmation.
constexpr uint32_t kPageCustomize = 4, kServicesCustomText = 317;
// The given items of both transactions (count, list): f3 and f4.
constexpr uint32_t kTransactGivenCount = 3, kTransactGiven = 4;
// The received items of the transactions (count, list): 80's f6 and f7, 83's f8 and f9.
constexpr uint32_t kTransactReceivedCount = 6, kTransactReceived = 7, kTransactItemsReceivedCount = 8,
                   kTransactItemsReceived = 9;

std::vector<uint8_t> Pack(uint32_t id, const std::vector<LoopbackFieldValue>& values) {
  const MsgRowDesc* out = LoopbackGameProtocol().Row(id, true);
  std::vector<uint8_t> record;
  std::string why;
  if (!out || !LoopbackPackRecord(*out, values, &record, &why)) return {};
  return record;
}

// A field of the parsed record; 0 past its end.
uint32_t Field(const MsgRowDesc& row, const LoopbackMessage& m, uint32_t field, uint32_t bytes = 4) {
  const uint32_t at = LoopbackFieldOffset(row, field);
  uint32_t value = 0;
  if (size_t(at) + bytes <= m.record.size()) memcpy(&value, m.record.data() + at, bytes);
  return value;
}
std::vector<uint32_t> Items(const MsgRowDesc& row, const LoopbackMessage& m, uint32_t countField, uint32_t listField) {
  const uint32_t count = Field(row, m, countField);
  std::vector<uint32_t> items;
  for (uint32_t i = 0; i < count && i < kQuoteItemsMax; ++i) {
    const uint32_t at = LoopbackFieldOffset(row, listField) + 4 * i;
    uint32_t id = 0;
    if (size_t(at) + 4 > m.record.size()) break;
    memcpy(&id, m.record.data() + at, 4);
    items.push_back(id);
  }
  return items;
}

// The trader's answers: the price list of an inquiry, or a quote of the
// first item named.
std::vector<std::vector<uint8_t>> AnswerQuote(const MsgRowDesc& in, const LoopbackMessage& m) {
  const uint32_t kind = Field(in, m, kQuoteKind, 1);
  std::vector<uint32_t> items = Items(in, m, kQuoteGivenCount, kQuoteGiven);
  if (Field(in, m, kQuoteInquiry, 1)) {
    if (items.empty()) return {};
    const std::vector<uint32_t> prices(items.size(), kServicesTraderPrice);
    return {Pack(kServicesCollectA, {{2, LoopbackHexWords(items)}}),
            Pack(kServicesCollectB, {{2, LoopbackHexWords(prices)}}),
            Pack(kServicesPrices, {{1, std::to_string(kind)}})};
  }
  if (items.empty()) items = Items(in, m, kQuoteReceivedCount, kQuoteReceived);
  if (items.empty()) return {};
  return {Pack(kServicesQuoted, {{1, std::to_string(items[0])}, {2, std::to_string(kServicesTraderPrice)}})};
}

// The item unlocker: the pieces of the category asked for (none for the others).
std::vector<std::vector<uint8_t>> AnswerCategory(uint32_t category) {
  std::vector<uint32_t> items;
  for (const LoopbackUnlockPiece& piece : kServicesUnlockPieces)
    if (piece.category == category) items.push_back(piece.item);
  std::vector<std::vector<uint8_t>> out;
  if (!items.empty()) out.push_back(Pack(kServicesCollectA, {{2, LoopbackHexWords(items)}}));
  out.push_back(Pack(kServicesItemList, {{1, std::to_string(kPageUnlockItem)}}));
  return out;
}

// The skill unlocker: the same lists for every profession; an unlock is done.
std::vector<std::vector<uint8_t>> AnswerChoice(const MsgRowDesc& in, const LoopbackMessage& m) {
  const uint32_t choice = Field(in, m, 1);
  if (choice >> 24 == kChoiceItemCategory) return AnswerCategory(choice & 0xFFFFFF);
  if (choice >> 24 == kChoiceLearnSkill) {
    return {Pack(kServicesSkillKnown, {{1, std::to_string(choice & 0xFFFF)}, {2, "1"}}),
            Pack(kServicesDone, {{1, std::to_string(kPageLearnSkill)}})};
  }
  if (choice >> 24 == kChoiceUnlockHero) return {Pack(kServicesDone, {{1, std::to_string(kPageUnlockHero)}})};
  if (choice >> 24 != kChoiceUnlockSkill) return {};
  const std::string kind = std::to_string(kPageUnlockSkill);
  if ((choice >> 16 & 0xFF) == 0) return {Pack(kServicesDone, {{1, kind}})};
  return {Pack(kServicesListCollect, {{1, "3"}, {3, LoopbackHexWords(kServicesSkillsUnlocked)}}),
          Pack(kServicesListCollect, {{1, "2"}, {3, LoopbackHexWords(kServicesSkillsLockable)}}),
          Pack(kServicesLists, {{1, kind}})};
}

// PvP equipment: a bag's template asked (139: the bag), an item made (140:
// bag, PvP item, upgrades, dye, slot, equip flag).
constexpr uint32_t kServicesTemplateAsk = 139, kServicesPvpMake = 140, kServicesTemplate = 352;
constexpr uint32_t kPvpFlag = 0x10000000;

// `made`: the session's count of items made so far (their ids follow it).
std::vector<std::vector<uint8_t>> AnswerPvp(const MsgRowDesc& in, const LoopbackMessage& m, uint32_t& made) {
  const uint32_t owner = Field(in, m, 1, 2);
  if (m.id == kServicesTemplateAsk) return {LoopbackBagTemplateRecord(owner, kServicesBagTemplate)};
  const uint32_t pvp = Field(in, m, 2, 2);
  const uint32_t n = made++;
  const std::string item = std::to_string(kServicesPvpFirstItem + n);
  std::vector<std::vector<uint8_t>> out = {
      Pack(354, {{1, item}, {2, "0x3E0FF"}, {3, "2"}, {8, std::to_string(kPvpFlag)}}),
      Pack(356, {{1, item}, {3, "1"}, {4, "\"\\u0108\\u0107PvP item " + std::to_string(pvp) + "\\u0001\""}})};
  // The responder keeps no bags: whatever the slot asked, the item goes into
  // the backpack (a slot holding an item would refuse it).
  if (owner == kServicesPvpOwner)
    out.push_back(Pack(321, {{1, std::to_string(owner)}, {2, item}, {3, std::to_string(kServicesPvpBackpack)},
                             {4, std::to_string(kServicesPvpFirstSlot + n % 8)}}));
  out.push_back(LoopbackBagTemplateRecord(owner, kServicesBagTemplate));
  return out;
}

// The quest log's requests: abandoning a quest (18) removes it (82); its
// details asked (19) come as one plain line without objectives (76); making
// a quest with a marker active (22, flag 0) is answered by the activation
// with the marker kServicesQuestMarker (83); a quest without a marker (flag 1)
// and the clearing (20) need no answer: the client holds the change itself.
constexpr uint32_t kServicesQuestAbandon = 18, kServicesQuestDetailsAsk = 19, kServicesQuestClear = 20,
                   kServicesQuestActive = 22;

std::vector<std::vector<uint8_t>> AnswerQuest(const LoopbackMessage& m) {
  uint32_t quest = 0, noMarker = 0;
  if (m.id == kServicesQuestClear || !LoopbackGameWord(m, 1, &quest)) return {};
  const std::string id = std::to_string(quest);
  if (m.id == kServicesQuestAbandon) return {Pack(82, {{1, id}})};
  if (m.id == kServicesQuestDetailsAsk)
    return {Pack(76, {{1, id}, {2, kServicesQuestDescription}, {3, "\"\""}})};
  if (!LoopbackGameWord(m, 2, &noMarker) || noMarker) return {};
  return {Pack(83, {{1, id}, {2, kServicesQuestMarker}, {3, "0"}, {4, "33"}})};
}

}  // namespace

std::vector<uint8_t> LoopbackBagTemplateRecord(uint32_t owner, const std::vector<LoopbackTemplateEntry>& entries) {
  // The id, the bag, the group's count, then its seven places of seven words.
  constexpr size_t kPlaces = 7;
  std::vector<uint32_t> words = {kServicesTemplate, owner, uint32_t(std::min(entries.size(), kPlaces))};
  for (size_t i = 0; i < kPlaces; ++i) {
    const LoopbackTemplateEntry e = i < entries.size() ? entries[i] : LoopbackTemplateEntry{};
    words.insert(words.end(), e.begin(), e.end());
  }
  std::vector<uint8_t> record(words.size() * 4);
  memcpy(record.data(), words.data(), record.size());
  return record;
}

namespace {

constexpr uint32_t kServicesInventory = 327, kServicesBag = 322, kServicesPlaced = 321, kServicesItemSet = 354,
                   kServicesQuantity = 316, kServicesTakenOut = 336, kServicesGoldIn = 323, kServicesGoldOut = 338,
                   kServicesCounters = 234, kServicesGuild = 292;
constexpr uint32_t kServicesBackpackKind = 1, kServicesCounterFaction = 2, kServicesGuildFactionPoints = 15;

std::string ServicesValue(const std::vector<LoopbackFieldValue>& fields, uint32_t field) {
  for (const LoopbackFieldValue& f : fields)
    if (f.field == field) return f.value;
  return "0";
}
void ServicesSet(std::vector<LoopbackFieldValue>* fields, uint32_t field, const std::string& value) {
  for (LoopbackFieldValue& f : *fields)
    if (f.field == field) {
      f.value = value;
      return;
    }
  fields->push_back({field, value});
}
uint32_t ServicesWord(const std::vector<LoopbackFieldValue>& fields, uint32_t field) {
  return uint32_t(strtoll(ServicesValue(fields, field).c_str(), nullptr, 0));
}
// Byte i of an array field of bytes (the quantities of 83); 0 past the record.
uint32_t ServicesByte(const MsgRowDesc& row, const LoopbackMessage& m, uint32_t field, uint32_t i) {
  const size_t at = size_t(LoopbackFieldOffset(row, field)) + i;
  return at < m.record.size() ? m.record[at] : 0;
}

}  // namespace

LoopbackServices::LoopbackServices(const LoopbackScript& script) {
  for (const LoopbackStep& step : script.Steps()) {
    if (step.kind != LoopbackStep::kSend) continue;
    const uint32_t id = LoopbackStepWord(step, 1);
    if (step.id == kServicesInventory && !owner_ && LoopbackStepWord(step, 2) == 0) owner_ = id;
    if (step.id == kServicesBag && id == owner_ && owner_) {
      bagSlots_[LoopbackStepWord(step, 4)] = LoopbackStepWord(step, 5);
      if (LoopbackStepWord(step, 2) == kServicesBackpackKind && !backpack_) backpack_ = LoopbackStepWord(step, 4);
    }
    if (step.id == kServicesItemSet) items_[id] = step.fields;
    if (step.id == kServicesItemDetails) {
      details_[id] = step.fields;
      quantity_[id] = LoopbackStepWord(step, 3);
    }
    if (step.id == kServicesPlaced && id == owner_ && owner_)
      placed_[LoopbackStepWord(step, 2)] = {LoopbackStepWord(step, 3), LoopbackStepWord(step, 4)};
    if (step.id == kServicesCounters) counters_ = step.fields;
    if (step.id == kServicesGuild) guild_ = step.fields;
  }
}

bool LoopbackServices::FreeBackpackSlot(uint32_t* slot) const {
  const auto bag = bagSlots_.find(backpack_);
  if (!backpack_ || bag == bagSlots_.end()) return false;
  for (uint32_t s = 0; s < bag->second; ++s) {
    bool taken = false;
    for (const auto& [item, where] : placed_) taken = taken || (where.first == backpack_ && where.second == s);
    if (!taken) return *slot = s, true;
  }
  return false;
}

// What a vendor's transaction moves in the player's inventory: 80 names
// whole stacks, 83 the quantities (one byte an item).
std::vector<std::vector<uint8_t>> LoopbackServices::MoveGoods(const MsgRowDesc& in, const LoopbackMessage& m,
                                                              uint32_t kind) {
  std::vector<std::vector<uint8_t>> out;
  if (!owner_) return out;
  const bool counted = m.id == kServicesTransactItems;
  const std::string owner = std::to_string(owner_);
  const uint32_t goldOut = Field(in, m, 2), goldIn = Field(in, m, counted ? 7 : 5);
  if (goldOut) out.push_back(Pack(kServicesGoldOut, {{1, owner}, {2, std::to_string(goldOut)}}));
  if (goldIn) out.push_back(Pack(kServicesGoldIn, {{1, owner}, {2, std::to_string(goldIn)}}));
  if (kind == kPageCustomize || kind == kPageUnlockItem) return out;
  const std::vector<uint32_t> given = Items(in, m, kTransactGivenCount, kTransactGiven);
  for (size_t i = 0; i < given.size(); ++i) {
    const uint32_t item = given[i];
    if (!placed_.count(item)) continue;  // not the player's
    const uint32_t have = quantity_.count(item) ? std::max(quantity_[item], 1u) : 1;
    const uint32_t q = counted ? ServicesByte(in, m, 6, uint32_t(i)) : have;
    if (q && q < have) {
      quantity_[item] = have - q;
      out.push_back(Pack(kServicesQuantity, {{1, std::to_string(item)}, {2, std::to_string(have - q)}}));
    } else {
      placed_.erase(item);
      quantity_.erase(item);
      out.push_back(Pack(kServicesTakenOut, {{1, owner}, {2, std::to_string(item)}}));
    }
  }
  const std::vector<uint32_t> received = Items(in, m, counted ? kTransactItemsReceivedCount : kTransactReceivedCount,
                                               counted ? kTransactItemsReceived : kTransactReceived);
  for (size_t i = 0; i < received.size(); ++i) {
    const auto stock = items_.find(received[i]);
    uint32_t slot = 0;
    if (stock == items_.end() || placed_.count(received[i]) || !FreeBackpackSlot(&slot)) continue;
    const uint32_t q = counted ? std::max(ServicesByte(in, m, 11, uint32_t(i)), 1u) : 1;
    const uint32_t made = kServicesFirstBoughtItem + bought_++;
    const std::string id = std::to_string(made);
    std::vector<LoopbackFieldValue> item = stock->second, details = details_[received[i]];
    ServicesSet(&item, 1, id);
    ServicesSet(&details, 1, id);
    ServicesSet(&details, 3, std::to_string(q));
    out.push_back(Pack(kServicesItemSet, item));
    out.push_back(Pack(kServicesItemDetails, details));
    out.push_back(Pack(kServicesPlaced, {{1, owner}, {2, id}, {3, std::to_string(backpack_)}, {4, std::to_string(slot)}}));
    placed_[made] = {backpack_, slot};
    quantity_[made] = q;
  }
  return out;
}

// A faction gift: the player's points less it, the guild's alliance's more.
std::vector<std::vector<uint8_t>> LoopbackServices::GiveFactionPoints(uint32_t amount) {
  std::vector<std::vector<uint8_t>> out;
  if (!counters_.empty()) {
    const uint32_t have = ServicesWord(counters_, kServicesCounterFaction);
    ServicesSet(&counters_, kServicesCounterFaction, std::to_string(have - std::min(have, amount)));
    out.push_back(Pack(kServicesCounters, counters_));
  }
  if (!guild_.empty()) {
    ServicesSet(&guild_, kServicesGuildFactionPoints,
                std::to_string(ServicesWord(guild_, kServicesGuildFactionPoints) + amount));
    out.push_back(Pack(kServicesGuild, guild_));
  }
  return out;
}

bool LoopbackServices::Answers(uint32_t id) {
  return id == kServicesQuestAbandon || id == kServicesQuestDetailsAsk || id == kServicesQuestClear ||
         id == kServicesQuestActive || id == kServicesTemplateAsk || id == kServicesPvpMake || id == kServicesChoice ||
         id == kServicesTransact || id == kServicesTransactItems || id == kServicesQuote || id == kServicesCancel ||
         id == kServicesTabard || id == kServicesGuildService || id == kServicesFactionGift ||
         id == kServicesAccountName;
}

std::vector<std::vector<uint8_t>> LoopbackServices::Answer(const LoopbackMessage& m) {
  if (!Answers(m.id)) return {};
  const MsgRowDesc* in = LoopbackGameProtocol().Row(m.id, false);
  if (!in) return {};
  if (m.id == kServicesCancel) return {};
  if (m.id == kServicesQuestAbandon || m.id == kServicesQuestDetailsAsk || m.id == kServicesQuestClear ||
      m.id == kServicesQuestActive)
    return AnswerQuest(m);
  if (m.id == kServicesQuote) return AnswerQuote(*in, m);
  if (m.id == kServicesChoice) return AnswerChoice(*in, m);
  if (m.id == kServicesTemplateAsk || m.id == kServicesPvpMake) return AnswerPvp(*in, m, pvpMade_);
  if (m.id == kServicesTabard) return {LoopbackGamePack(kServicesDone, {{1, std::to_string(kPageGuildTabard)}})};
  if (m.id == kServicesGuildService)
    return {LoopbackGamePack(kServicesDone, {{1, std::to_string(kPageGuildService)}})};
  if (m.id == kServicesFactionGift) {
    std::vector<std::vector<uint8_t>> out = {LoopbackGamePack(kServicesDone, {{1, std::to_string(kPageGuildFaction)}})};
    for (std::vector<uint8_t>& r : GiveFactionPoints(Field(*in, m, 3))) out.push_back(std::move(r));
    return out;
  }
  if (m.id == kServicesAccountName)
    return {LoopbackGamePack(kServicesDone, {{1, std::to_string(kPageAccountName)}})};
  // Field 1 of both requests is the page kind, one byte.
  const uint32_t at = LoopbackFieldOffset(*in, 1);
  if (size_t(at) >= m.record.size()) return {};
  const uint32_t kind = m.record[at];
  std::vector<std::vector<uint8_t>> out = MoveGoods(*in, m, kind);
  if (kind == kPageUnlockItem) {
    const bool counted = m.id == kServicesTransactItems;
    const std::vector<uint32_t> received = Items(*in, m, counted ? kTransactItemsReceivedCount : kTransactReceivedCount,
                                                 counted ? kTransactItemsReceived : kTransactReceived);
    for (const LoopbackUnlockPiece& piece : kServicesUnlockPieces)
      if (!received.empty() && piece.item == received[0]) {
        const std::string mods = std::to_string(kModCategory | piece.category << 8) + "," + std::to_string(kModPrice);
        out.push_back(Pack(kServicesItemDetails, {{1, std::to_string(piece.item)}, {3, "1"}, {4, piece.name}, {6, mods}}));
      }
  }
  if (kind == kPageCustomize) {
    // The customized item comes back with the player's text on it.
    for (uint32_t item : Items(*in, m, kTransactGivenCount, kTransactGiven))
      out.push_back(LoopbackGamePack(kServicesCustomText, {{1, std::to_string(item)}, {2, "\"Hero's own\""}}));
  }
  out.push_back(Pack(kServicesDone, {{1, std::to_string(kind)}}));
  return out;
}
