#pragma once
// The agent status control's and target frame's neighbours as a test sets
// them (Game/Windows/Hud): every answer a field, every ping recorded as
// "HudPing(kind, agent)". In force while it lives. Header only: the suites
// that use it link the HUD's library, the kit does not.
#include "Game/Windows/Hud/GmAgentStatusApi.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class GmAgentStatusStub : public GmAgentStatusPeers {
 public:
  GmAgentStatusStub() { GmAgentStatusTestSetPeers(this); }
  ~GmAgentStatusStub() override { GmAgentStatusTestSetPeers(nullptr); }
  GmAgentStatusStub(const GmAgentStatusStub&) = delete;
  GmAgentStatusStub& operator=(const GmAgentStatusStub&) = delete;

  uint32_t instanceType = 1, flag4 = 0, mapFlags = 0, player = 1, announce = 0;
  std::map<uint32_t, uint32_t> agentOf;  // player number -> agent
  std::set<uint32_t> party;               // player numbers in the player's party
  std::set<uint32_t> partyFlag;           // members whose flag is set
  std::map<uint32_t, uint32_t> tags;      // agent -> type tag
  std::vector<std::string> pings;

  uint32_t InstanceType() override { return instanceType; }
  uint32_t MissionFlag4() override { return flag4; }
  uint32_t MapFlags() override { return mapFlags; }
  uint32_t PlayerAgent() override { return player; }
  uint32_t AgentOfPlayer(uint32_t number) override {
    const auto it = agentOf.find(number);
    return it == agentOf.end() ? 0 : it->second;
  }
  uint32_t InPlayerParty(uint32_t number) override { return party.count(number) ? 1 : 0; }
  uint32_t PartyFlag(uint32_t number) override { return partyFlag.count(number) ? 1 : 0; }
  uint32_t TypeTag(uint32_t agent) override {
    const auto it = tags.find(agent);
    return it == tags.end() ? 0 : it->second;
  }
  uint32_t AnnounceHeld() override { return announce; }
  void HudPing(uint32_t kind, uint32_t agent) override {
    pings.push_back("HudPing(" + std::to_string(kind) + ", " + std::to_string(agent) + ")");
  }
};
