#include "support/loopback/LoopbackGuild.h"

#include "support/loopback/LoopbackGameServer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kLoopbackGuildFirst = 186, kLoopbackGuildLast = 198, kLoopbackGuildMotd = 197;
constexpr uint32_t kLoopbackGuildAnswer = 309, kLoopbackGuildMotdSet = 306;
constexpr uint32_t kLoopbackGuildMotdChars = 256;
// The member requests whose grant changes the roster: a removal (186) takes
// the member out (299), a promotion (191) makes a guest a member (rank 3:
// 304, then 301 with the name applies it).
constexpr uint32_t kLoopbackGuildKick = 186, kLoopbackGuildPromote = 191;
constexpr uint32_t kLoopbackGuildGone = 299, kLoopbackGuildRank = 304, kLoopbackGuildApply = 301;
constexpr uint32_t kLoopbackGuildNameChars = 20, kLoopbackGuildPromotedRank = 3;
// An accepted member invitation (189 of kind 2) makes the player a member
// (rank 3) of the inviting guild, which the guild account's script keeps as
// guild index 1 (283 with the invitation's key).
constexpr uint32_t kLoopbackGuildAccept = 189, kLoopbackGuildJoined = 283, kLoopbackGuildMemberKind = 2;
constexpr uint32_t kLoopbackGuildAccountIndex = 1, kLoopbackGuildKeyBytes = 16;
// The demo account's character, who writes the message.
constexpr const char* kLoopbackGuildAuthor = "\"Hero\"";

std::vector<uint8_t> LoopbackGuildPack(uint32_t id, const std::vector<LoopbackFieldValue>& fields) {
  const MsgRowDesc* out = LoopbackGameProtocol().Row(id, true);
  std::vector<uint8_t> record;
  std::string why;
  if (!out || !LoopbackPackRecord(*out, fields, &record, &why)) return {};
  return record;
}

// A text field of the record (16-bit characters in place) as a script's
// quoted text, every character by its code.
std::string LoopbackGuildQuoted(const std::vector<uint8_t>& record, uint32_t at, uint32_t chars) {
  std::string quoted = "\"";
  for (uint32_t i = 0; i + 1 < chars && at + 2 * i + 1 < record.size(); ++i) {
    const uint32_t c = record[at + 2 * i] | uint32_t(record[at + 2 * i + 1]) << 8;
    if (!c) break;
    char unit[8];
    snprintf(unit, sizeof unit, "\\u%04X", c);
    quoted += unit;
  }
  return quoted + "\"";
}

}  // namespace

bool LoopbackGuild::Answers(uint32_t id) { return id >= kLoopbackGuildFirst && id <= kLoopbackGuildLast; }

std::vector<std::vector<uint8_t>> LoopbackGuild::Answer(const LoopbackMessage& m) {
  if (!Answers(m.id)) return {};
  const MsgRowDesc* in = LoopbackGameProtocol().Row(m.id, false);
  if (!in) return {};
  const uint32_t numberAt = LoopbackFieldOffset(*in, 1);
  if (size_t(numberAt) + 4 > m.record.size()) return {};
  uint32_t number = 0;
  memcpy(&number, m.record.data() + numberAt, 4);
  std::vector<uint8_t> record;
  if (m.id == kLoopbackGuildMotd) {
    const std::string text = LoopbackGuildQuoted(m.record, LoopbackFieldOffset(*in, 2), kLoopbackGuildMotdChars);
    record = LoopbackGuildPack(kLoopbackGuildMotdSet, {{1, text}, {2, kLoopbackGuildAuthor}});
  } else {
    record = LoopbackGuildPack(kLoopbackGuildAnswer, {{1, std::to_string(number)}, {2, "0"}});
  }
  if (record.empty()) return {};
  std::vector<std::vector<uint8_t>> records = {record};
  if (m.id == kLoopbackGuildKick || m.id == kLoopbackGuildPromote) {
    const std::string name = LoopbackGuildQuoted(m.record, LoopbackFieldOffset(*in, 2), kLoopbackGuildNameChars);
    if (m.id == kLoopbackGuildKick) {
      records.push_back(LoopbackGuildPack(kLoopbackGuildGone, {{1, name}}));
    } else {
      records.push_back(LoopbackGuildPack(kLoopbackGuildRank, {{1, std::to_string(kLoopbackGuildPromotedRank)}}));
      records.push_back(LoopbackGuildPack(kLoopbackGuildApply, {{1, name}}));
    }
  }
  if (m.id == kLoopbackGuildAccept) {
    const uint32_t keyAt = LoopbackFieldOffset(*in, 2), kindAt = LoopbackFieldOffset(*in, 3);
    if (size_t(kindAt) < m.record.size() && m.record[kindAt] == kLoopbackGuildMemberKind &&
        size_t(keyAt) + kLoopbackGuildKeyBytes <= m.record.size()) {
      std::string key = "hex:";
      for (uint32_t i = 0; i < kLoopbackGuildKeyBytes; ++i) {
        char byte[4];
        snprintf(byte, sizeof byte, "%02x", m.record[keyAt + i]);
        key += byte;
      }
      records.push_back(LoopbackGuildPack(kLoopbackGuildJoined, {{1, std::to_string(kLoopbackGuildAccountIndex)},
                                                                 {2, key},
                                                                 {3, std::to_string(kLoopbackGuildPromotedRank)}}));
    }
  }
  return records;
}
