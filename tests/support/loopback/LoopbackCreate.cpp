#include "support/loopback/LoopbackCreate.h"

#include "support/loopback/LoopbackGameServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The dye requests that follow each profession request are passed over: the
// creation character keeps the colours the server gave it.
constexpr uint32_t kLoopbackCreateDye = 138;
// The created character's travel: back to this server with the session's
// key, in territory -3 (253), to the map asked for.
constexpr uint32_t kLoopbackCreateTravel = 184, kLoopbackCreateRedirect = 426;
constexpr uint32_t kLoopbackCreatePlayer = 89, kLoopbackCreateProfession = 102, kLoopbackCreateRequest = 145;
constexpr uint32_t kLoopbackCreateProfessionSet = 184, kLoopbackCreateMade = 397, kLoopbackCreateRefused = 400;
constexpr uint32_t kLoopbackCreateNameChars = 20, kLoopbackCreateRefusedName = 31, kLoopbackCreateDataMax = 1024;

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
    if (step.kind != LoopbackStep::kSend || step.id != kLoopbackCreatePlayer) continue;
    for (const LoopbackFieldValue& f : step.fields)
      if (f.field == 2) agent_ = uint32_t(strtoul(f.value.c_str(), nullptr, 0));
  }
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

std::vector<std::vector<uint8_t>> LoopbackCreate::Answer(const LoopbackMessage& m) const {
  if (m.id == kLoopbackCreateProfession) {
    // Profession 0 or above 10 is not one: the server keeps the current (none).
    const uint32_t profession = LoopbackCreateWord(m, 2) & 0xFF;
    if (!agent_) return {};
    std::vector<uint8_t> record = LoopbackCreatePack(
        kLoopbackCreateProfessionSet,
        {{1, std::to_string(agent_)}, {2, std::to_string(profession <= 10 ? profession : 0)}, {3, "0"}, {4, "0"}});
    if (record.empty()) return {};
    return {record};
  }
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
