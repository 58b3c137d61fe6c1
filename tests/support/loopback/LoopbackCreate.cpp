#include "support/loopback/LoopbackCreate.h"

#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentItemPictures.h"
#include "support/loopback/LoopbackGameServer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A dye request {item slot kind, dye} dyes the piece of that kind: the piece
// again with the dye (a dye list of one) and announced as added, which ends
// the creation window's wait for the answer.
constexpr uint32_t kLoopbackCreateDye = 138, kLoopbackCreateDyeList = 0x20000000;
// The created character's travel: back to this server with the session's
// key, in territory -3 (253), to the map asked for.
constexpr uint32_t kLoopbackCreateTravel = 184, kLoopbackCreateRedirect = 426;
constexpr uint32_t kLoopbackCreatePlayer = 89, kLoopbackCreateProfession = 102, kLoopbackCreateRequest = 145;
constexpr uint32_t kLoopbackCreateProfessionSet = 184, kLoopbackCreateMade = 397, kLoopbackCreateRefused = 400;
constexpr uint32_t kLoopbackCreateNameChars = 20, kLoopbackCreateRefusedName = 31, kLoopbackCreateDataMax = 1024;
// The starting armour: the inventory and bag the script sends, the item's
// record, name and place, and the item freed. Item ids 600 + 10 x the
// profession + the piece; the pieces' item slot kinds and names.
constexpr uint32_t kLoopbackCreateInventory = 327, kLoopbackCreateBag = 322, kLoopbackCreateItem = 354,
                   kLoopbackCreateItemName = 356, kLoopbackCreatePlaced = 321, kLoopbackCreateFreed = 353,
                   kLoopbackCreateAdded = 353;
constexpr uint32_t kLoopbackCreateFirstItem = 600, kLoopbackCreateArmourType = 11, kLoopbackCreateUndyed = 57400,
                   kLoopbackCreateComposite = 4;  // the item flags' composite bit
constexpr uint32_t kLoopbackCreatePieceKinds[CONTENT_ITEM_ARMOUR_PIECES] = {4, 2, 3, 6, 5};
const char* const kLoopbackCreatePieceNames[2][CONTENT_ITEM_ARMOUR_PIECES] = {
    {"Steel helm", "Steel hauberk", "Steel greaves", "Steel gauntlets", "Steel boots"},
    {"Leather cap", "Leather jerkin", "Leather breeches", "Leather gloves", "Leather boots"}};

std::vector<uint8_t> LoopbackCreatePack(uint32_t id, const std::vector<LoopbackFieldValue>& fields) {
  const MsgRowDesc* out = LoopbackGameProtocol().Row(id, true);
  std::vector<uint8_t> record;
  std::string why;
  if (!out || !LoopbackPackRecord(*out, fields, &record, &why)) return {};
  return record;
}

std::string LoopbackCreateHex(const std::vector<uint8_t>& bytes) {
  std::string hex = "hex:";
  char pair[4];
  for (uint8_t b : bytes) {
    snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  return hex;
}

uint32_t LoopbackCreateByte(const LoopbackMessage& m, uint32_t field) {
  const MsgRowDesc* in = LoopbackGameProtocol().Row(m.id, false);
  if (!in) return 0;
  const uint32_t at = LoopbackFieldOffset(*in, field);
  return size_t(at) < m.record.size() ? m.record[at] : 0;
}

uint32_t LoopbackCreateWord(const LoopbackMessage& m, uint32_t field) {
  const MsgRowDesc* in = LoopbackGameProtocol().Row(m.id, false);
  if (!in) return 0;
  const uint32_t at = LoopbackFieldOffset(*in, field);
  uint32_t word = 0;
  if (size_t(at) + 4 <= m.record.size()) memcpy(&word, m.record.data() + at, 4);
  return word;
}

}  // namespace

LoopbackCreate::LoopbackCreate(const LoopbackScript& script, uint32_t key, LoopbackCreateMade made,
                               std::array<uint8_t, 4> address)
    : key_(key), made_(std::move(made)), address_(address) {
  for (const LoopbackStep& step : script.Steps()) {
    if (step.kind != LoopbackStep::kSend) continue;
    if (step.id == kLoopbackCreatePlayer) agent_ = LoopbackStepWord(step, 2);
    // The player's own inventory (owner not 0, no foreign key), then its first bag.
    if (step.id == kLoopbackCreateInventory && !owner_ && !LoopbackStepWord(step, 2))
      owner_ = LoopbackStepWord(step, 1);
    if (step.id == kLoopbackCreateBag && owner_ && !bag_ && LoopbackStepWord(step, 1) == owner_)
      bag_ = LoopbackStepWord(step, 4);
  }
}

void LoopbackCreate::StartingItems(uint32_t profession, std::vector<std::vector<uint8_t>>* out) {
  if (!owner_ || !bag_) return;
  const auto add = [out](uint32_t id, const std::vector<LoopbackFieldValue>& fields) {
    std::vector<uint8_t> record = LoopbackCreatePack(id, fields);
    if (!record.empty()) out->push_back(std::move(record));
  };
  const std::string owner = std::to_string(owner_);
  for (uint32_t item : given_) add(kLoopbackCreateFreed, {{1, "0"}, {2, std::to_string(item)}});
  given_.clear();
  profession_ = profession;
  if (!profession) return;
  const uint32_t set = ContentCatalogueArmourSet(profession);
  for (uint32_t piece = 0; piece < CONTENT_ITEM_ARMOUR_PIECES; ++piece) {
    const uint32_t item = kLoopbackCreateFirstItem + 10 * profession + piece;
    const std::string id = std::to_string(item);
    // Undyed: the default dye word, or the picture is tinted with dye 0.
    add(kLoopbackCreateItem, PieceFields(piece, kLoopbackCreateUndyed, 0));
    add(kLoopbackCreateItemName,
        {{1, id}, {2, "0"}, {3, "1"}, {4, std::string("\"\\u0108\\u0107") + kLoopbackCreatePieceNames[set][piece] + "\\u0001\""}});
    add(kLoopbackCreatePlaced,
        {{1, owner}, {2, id}, {3, std::to_string(bag_)}, {4, std::to_string(kLoopbackCreatePieceKinds[piece])}});
    // Announced as added (353 with the item first, nothing freed): the
    // creation window refreshes that piece's picker and the doll's slot.
    add(kLoopbackCreateAdded, {{1, id}, {2, "0"}});
    given_.push_back(item);
  }
}

std::vector<LoopbackFieldValue> LoopbackCreate::PieceFields(uint32_t piece, uint32_t dye, uint32_t flags) const {
  // A composite item: its file id is the profession's piece of the
  // catalogue, which the creation model wears and whose stand-alone model
  // (the piece's picture) the icons show.
  const uint32_t item = kLoopbackCreateFirstItem + 10 * profession_ + piece;
  return {{1, std::to_string(item)},
          {2, std::to_string(ContentCatalogueArmourId(profession_, piece))},
          {3, std::to_string(kLoopbackCreateArmourType)},
          {5, std::to_string(dye)},
          {8, std::to_string(kLoopbackCreateComposite | flags)}};
}

std::vector<std::vector<uint8_t>> LoopbackCreate::Dye(uint32_t kind, uint32_t dye) const {
  const uint32_t* at = std::find(std::begin(kLoopbackCreatePieceKinds), std::end(kLoopbackCreatePieceKinds), kind);
  const uint32_t piece = uint32_t(at - std::begin(kLoopbackCreatePieceKinds));
  // No piece of that kind (or none given yet): nothing to dye.
  if (piece >= CONTENT_ITEM_ARMOUR_PIECES || piece >= given_.size()) return {};
  std::vector<uint8_t> item = LoopbackCreatePack(kLoopbackCreateItem, PieceFields(piece, dye, kLoopbackCreateDyeList));
  std::vector<uint8_t> added =
      LoopbackCreatePack(kLoopbackCreateAdded, {{1, std::to_string(given_[piece])}, {2, "0"}});
  if (item.empty() || added.empty()) return {};
  return {item, added};
}

bool LoopbackCreate::Answers(uint32_t id) {
  return id == kLoopbackCreateProfession || id == kLoopbackCreateRequest || id == kLoopbackCreateDye ||
         id == kLoopbackCreateTravel;
}

bool LoopbackCreate::Read(const LoopbackMessage& m, LoopbackCreated* out) {
  const MsgRowDesc* in = LoopbackGameProtocol().Row(m.id, false);
  if (!in || m.id != kLoopbackCreateRequest) return false;
  const uint32_t nameAt = LoopbackFieldOffset(*in, 1), wordAt = LoopbackFieldOffset(*in, 2);
  if (size_t(nameAt) + 2 * kLoopbackCreateNameChars > m.record.size() || size_t(wordAt) + 4 > m.record.size())
    return false;
  out->name.clear();
  for (uint32_t i = 0; i < kLoopbackCreateNameChars; ++i) {
    const uint32_t c = m.record[nameAt + 2 * i] | uint32_t(m.record[nameAt + 2 * i + 1]) << 8;
    if (!c) break;
    out->name += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? char(c) : '?';
  }
  memcpy(&out->appearance, m.record.data() + wordAt, 4);
  return true;
}

std::vector<std::vector<uint8_t>> LoopbackCreate::Answer(const LoopbackMessage& m) {
  if (m.id == kLoopbackCreateProfession) {
    // Profession 0 or above 10 is not one: the server keeps the current (none).
    uint32_t profession = LoopbackCreateWord(m, 2) & 0xFF;
    if (profession > 10) profession = 0;
    if (!agent_) return {};
    std::vector<uint8_t> record = LoopbackCreatePack(
        kLoopbackCreateProfessionSet,
        {{1, std::to_string(agent_)}, {2, std::to_string(profession)}, {3, "0"}, {4, "0"}});
    if (record.empty()) return {};
    std::vector<std::vector<uint8_t>> out = {record};
    StartingItems(profession, &out);
    return out;
  }
  if (m.id == kLoopbackCreateDye) return Dye(LoopbackCreateByte(m, 1), LoopbackCreateByte(m, 2));
  if (m.id == kLoopbackCreateTravel) {
    const uint32_t map = LoopbackCreateWord(m, 1) & 0xFFFF;
    // The address record: family 2, the port the client replaces, the address.
    std::vector<uint8_t> address(24, 0);
    address[0] = 2;
    address[3] = 1;
    for (size_t i = 0; i < 4; ++i) address[4 + i] = address_[i];
    std::vector<uint8_t> record =
        LoopbackCreatePack(kLoopbackCreateRedirect, {{1, LoopbackCreateHex(address)}, {2, "1"}, {3, "253"},
                                                     {4, std::to_string(map)}, {5, "1"}, {6, std::to_string(key_)}});
    if (record.empty()) return {};
    return {record};
  }
  LoopbackCreated created;
  if (m.id != kLoopbackCreateRequest || !Read(m, &created)) return {};
  created.key = key_;
  created.profession = profession_;
  std::vector<uint8_t> identity, data;
  if (created.name.empty() || !made_ || !made_(created, &identity, &data)) {
    std::vector<uint8_t> refused = LoopbackCreatePack(kLoopbackCreateRefused, {{1, std::to_string(kLoopbackCreateRefusedName)}});
    if (refused.empty()) return {};
    return {refused};
  }
  identity.resize(16);
  if (data.size() > kLoopbackCreateDataMax) data.resize(kLoopbackCreateDataMax);
  std::vector<LoopbackFieldValue> fields = {{1, LoopbackCreateHex(identity)}, {2, "\"" + created.name + "\""}, {3, "0"}};
  if (!data.empty()) fields.push_back({5, LoopbackCreateHex(data)});
  std::vector<uint8_t> record = LoopbackCreatePack(kLoopbackCreateMade, fields);
  if (record.empty()) return {};
  return {record};
}
