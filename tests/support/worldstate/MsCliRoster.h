#pragma once
// The mission roster as the server fills it, for any kit on the world-state
// core (MsCliRosterOn<WsKit>, MsCliRosterOn<AvGadgetKit>): each row goes
// through the kit's Send, the real packer and parser, into the mission
// client. The roster is readable only in an instance of type 1.
#include "Net/Proto/MsnTeamApi.h"
#include "support/loopback/LoopbackScript.h"

#include <array>
#include <string>
#include <vector>

// Member flags: the player record (433) and the guild record (435) may
// follow; the guild record's block is the member's composite block.
constexpr uint32_t MS_CLI_ROSTER_PLAYER = 0x1, MS_CLI_ROSTER_GUILD = 0x2, MS_CLI_ROSTER_BLOCK = 0x4;

template <class Base>
class MsCliRosterOn : public Base {
 protected:
  // Message 434: the member in `slot` for agent `agent`.
  void SendMember(uint32_t slot, uint32_t agent, uint32_t flags, uint32_t team, uint32_t extra, const char* name) {
    this->Send(434, {{1, Num(slot)}, {2, Num(agent)}, {3, Num(flags)}, {4, Num(team)}, {5, Num(extra)},
                     {6, Quote(name)}});
  }
  // Message 433: the member's player record.
  void SendPlayerRecord(uint32_t slot, uint32_t v1, uint32_t v2, const char* name) {
    this->Send(433, {{1, Num(slot)}, {2, Num(v1)}, {3, Num(v2)}, {4, Quote(name)}});
  }
  // Message 435: the member's guild record with its block of seven words.
  void SendGuildRecord(uint32_t slot, const std::array<uint32_t, MSN_TEAM_VALUES_B>& block, uint32_t v1, uint32_t v2,
                       const char* name, const char* tag) {
    std::vector<LoopbackFieldValue> fields = {{1, Num(slot)}};
    for (uint32_t i = 0; i < MSN_TEAM_VALUES_B; ++i) fields.push_back({2 + i, Num(block[i])});
    fields.push_back({9, Num(v1)});
    fields.push_back({10, Num(v2)});
    fields.push_back({11, Quote(name)});
    fields.push_back({12, Quote(tag)});
    this->Send(435, fields);
  }

 private:
  static std::string Num(uint32_t v) { return std::to_string(v); }
  static std::string Quote(const char* s) { return "\"" + std::string(s) + "\""; }
};
