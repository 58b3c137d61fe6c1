#pragma once
// The help guide's neighbours as a test sets them (Game/Windows/Panels/
// GmHelpGuideApi.h): every answer a field. In force while it lives. Header
// only: the suites that use it link the panels' library, the kit does not.
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Panels/GmHelpGuideApi.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class GmHelpGuideStub : public GmHelpGuidePeers {
 public:
  GmHelpGuideStub() { GmHelpGuideTestSetPeers(this); }
  ~GmHelpGuideStub() override { GmHelpGuideTestSetPeers(nullptr); }
  GmHelpGuideStub(const GmHelpGuideStub&) = delete;
  GmHelpGuideStub& operator=(const GmHelpGuideStub&) = delete;

  uint32_t player = 1, mapId = 100, instanceType = 0, primary = 0, secondary = 0;
  bool missionEntry = false;
  std::vector<uint32_t> quests;
  std::vector<std::u16string> guilds, members;
  std::map<uint32_t, uint32_t> bar;                           // slot -> skill
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> missions;  // map -> kind, name text id

  uint32_t PlayerAgent() override { return player; }
  uint32_t NextQuest(uint32_t* cursor) override { return *cursor < quests.size() ? quests[(*cursor)++] : 0xFFFFFFFF; }
  bool HasMissionEntry() override { return missionEntry; }
  uint32_t MapId() override { return mapId; }
  uint32_t InstanceType() override { return instanceType; }
  const wchar* NextGuildName(uint32_t* cursor) override { return Next(guilds, cursor); }
  const wchar* NextMemberName(uint32_t* cursor) override { return Next(members, cursor); }
  uint32_t SlotSkill(uint32_t agent, uint32_t slot) override {
    auto it = bar.find(slot);
    return agent == player && it != bar.end() ? it->second : 0;
  }
  uint32_t Primary(uint32_t) override { return primary; }
  uint32_t Secondary(uint32_t) override { return secondary; }
  bool MissionKind(uint32_t mission, uint32_t* kind, uint32_t* nameId) override {
    auto it = missions.find(mission);
    if (it == missions.end()) return false;
    *kind = it->second.first;
    *nameId = it->second.second;
    return true;
  }
  // Captions: quest q is text 60000 + q, skill s 50000 + s, profession p 40000 + p.
  const wchar* QuestName(uint32_t quest) override { return TextFromId(60000 + quest); }
  uint32_t SkillNameId(uint32_t skill) override { return 50000 + skill; }
  uint32_t ProfessionNameId(uint32_t profession) override { return 40000 + profession; }

 private:
  static const wchar* Next(const std::vector<std::u16string>& names, uint32_t* cursor) {
    return *cursor < names.size() ? names[(*cursor)++].c_str() : nullptr;
  }
};
