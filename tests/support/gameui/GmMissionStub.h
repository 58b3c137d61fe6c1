#pragma once
// The mission and progress windows' neighbours as a test sets them
// (Game/Windows/Hud/GmMissionApi.h): every answer a field, every request
// recorded as a line "Name(arg, arg)". A changed boolean preference is
// broadcast as the program's preferences do. In force while it lives.
// Header only: the suites that use it link the HUD's library, the kit does not.
#include "Client/Event/GameEventApi.h"
#include "Game/Windows/Hud/GmMissionApi.h"
#include "Platform/Pr/PrApi.h"

#include <map>
#include <string>
#include <vector>

class GmMissionStub : public GmMissionPeers {
 public:
  // A stub made while another is in force puts that one back when it goes.
  GmMissionStub() : before_(&GmMissionPeersGet()) { GmMissionTestSetPeers(this); }
  ~GmMissionStub() override { GmMissionTestSetPeers(before_); }
  GmMissionStub(const GmMissionStub&) = delete;
  GmMissionStub& operator=(const GmMissionStub&) = delete;

  // A progress item the client knows: name and tip are kept here.
  struct Item {
    std::u16string name, tip;
    int32_t pips = 0;
    float rate = 0, fill = 0;
    uint32_t fillColour = 0, frameColour = 0;
  };

  uint32_t flag6 = 0, flag7 = 0, party = 1, instanceType = 0, mapKind = 0, map = 10, clockMs = 0;
  std::u16string leader;  // encoded: party member 0's name
  bool hasLeader = true;    // false: no member 0
  uint32_t xp = 0, level = 1, lower = 0, upper = 1000;
  uint32_t player = 1, announce = 0;
  bool view = true;
  std::map<uint32_t, Item> items;
  std::map<uint32_t, uint32_t> prefs;
  std::vector<std::string> calls;

  std::vector<std::string> Take() { return std::move(calls); }

  uint32_t PartyFlag6() override { return flag6; }
  uint32_t PartyFlag7() override { return flag7; }
  uint32_t HasParty() override { return party; }
  const wchar* LeaderName() override { return hasLeader ? leader.c_str() : nullptr; }
  void ResetSearch() override { calls.push_back("ResetSearch()"); }
  uint32_t InstanceType() override { return instanceType; }
  uint32_t MapKind() override { return mapKind; }
  uint32_t MapId() override { return map; }
  uint32_t MissionClockMs() override { return clockMs; }
  int ProgressItem(uint32_t id, MsCliProgressRecord* out) override {
    auto it = items.find(id);
    if (it == items.end()) {
      *out = {};
      return 0;
    }
    const Item& i = it->second;
    *out = {id,  i.name.empty() ? nullptr : i.name.c_str(), i.tip.empty() ? nullptr : i.tip.c_str(), i.pips, i.rate,
            i.fill, {i.fillColour, i.frameColour}};
    return 1;
  }
  uint32_t CharWord(uint32_t n) override { return n == GM_LEVEL_WORD_XP ? xp : n == GM_LEVEL_WORD_LEVEL ? level : 0; }
  void LevelBounds(uint32_t, uint32_t* lo, uint32_t* hi) override { *lo = lower, *hi = upper; }
  uint32_t PrefBool(uint32_t id) override { return prefs.count(id) ? prefs[id] : 0; }
  void SetPrefBool(uint32_t id, uint32_t value) override {
    value = value ? 1 : 0;
    if (PrefBool(id) == value) return;
    prefs[id] = value;
    FrBroadcastMsg(PR_MSG_BOOL_CHANGED, id, value);
  }
  uint32_t PlayerAgent() override { return player; }
  bool HasView(uint32_t) override { return view; }
  void TargetSet(uint32_t agent) override { calls.push_back("TargetSet(" + std::to_string(agent) + ")"); }
  uint32_t AnnounceKeyHeld() override { return announce; }
  void HudPing(uint32_t kind, uint32_t agent) override {
    calls.push_back("HudPing(" + std::to_string(kind) + ", " + std::to_string(agent) + ")");
  }

 private:
  GmMissionPeers* before_;
};
