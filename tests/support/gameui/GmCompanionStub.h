#pragma once
// The game-UI context companions' neighbours as a test sets them
// (Game/Windows/Common/GmCompanionApi.h): party list 0 and the window
// preferences are fields, every posted line is kept as "channel:id{params}".
// In force while it lives. Header only.
#include "Client/Party/PyCliApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"
#include "support/gameui/GmUiSpy.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class GmCompanionStub : public GmCompanionPeers {
 public:
  GmCompanionStub() { GmCompanionTestSetPeers(this); }
  ~GmCompanionStub() override { GmCompanionTestSetPeers(nullptr); }
  GmCompanionStub(const GmCompanionStub&) = delete;
  GmCompanionStub& operator=(const GmCompanionStub&) = delete;

  // A member of party list 0: a hero of `owner` (the player by default).
  void Member(uint32_t hero, uint32_t owner = 0) { party.push_back({1000 + hero, owner ? owner : player, hero, 0, 0, 0}); }
  std::vector<std::string> TakePosted() { return std::exchange(posted, {}); }

  uint32_t player = 7;
  std::vector<PyCliFollower> party;
  std::set<uint32_t> openWindows;          // window preferences that are visible
  std::map<uint32_t, uint32_t> heroAgents;  // hero -> agent; absent: no record
  std::vector<std::string> posted;

  uint32_t PlayerNumber() override { return player; }
  const PyCliFollower* PartyMemberAt(uint32_t n) override { return n < party.size() ? &party[n] : nullptr; }
  uint32_t WindowVisible(uint32_t id) override { return openWindows.count(id) ? 1 : 0; }
  uint32_t HeroAgent(uint32_t hero) override {
    auto it = heroAgents.find(hero);
    return it == heroAgents.end() ? 0 : it->second;
  }
  void PostText(uint32_t channel, const wchar* text) override {
    posted.push_back(std::to_string(channel) + ":" + GmTextSpy(text));
  }
};
