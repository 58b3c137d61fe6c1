#pragma once
// The timed notices' neighbours as a test sets them (Game/Windows/Timed):
// every answer a field, every sound and chat line recorded. In force while
// it lives. Header only: the suites and the fuzz target that use it link the
// notices' library, the kit does not.
#include "Base/rtl/HandleApi.h"
#include "Game/Windows/Timed/GmTimedNoticeApi.h"
#include "support/gameui/GmUiSpy.h"

#include <string>
#include <vector>

class GmTimedNoticeStub : public GmTimedNoticePeers {
 public:
  GmTimedNoticeStub() { GmTimedNoticeTestSetPeers(this); }
  ~GmTimedNoticeStub() override { GmTimedNoticeTestSetPeers(nullptr); }
  GmTimedNoticeStub(const GmTimedNoticeStub&) = delete;
  GmTimedNoticeStub& operator=(const GmTimedNoticeStub&) = delete;

  struct Notice {
    const wchar* text;
    uint32_t flags;
  };
  uint32_t player = 1;
  uint32_t slots[8] = {};
  HandleRec* image = nullptr;  // the hint image's material (a reference is handed out each time)
  HandleRec* doll = nullptr;   // the agent's doll model
  bool flag4 = false;
  uint32_t agentSlot = 0, slotWords[5] = {}, slotObjects[5] = {};
  std::vector<Notice> notices;
  std::vector<uint32_t> sounds;
  std::vector<std::string> posted;  // "channel:text" (the text as GmTextSpy prints it)

  uint32_t PlayerAgent() override { return player; }
  uint32_t SlotSkill(uint32_t agent, uint32_t slot) override { return agent == player && slot < 8 ? slots[slot] : 0; }
  HandleRec* ImageMaterial(uint32_t) override { return image ? HandleDuplicate(image) : nullptr; }
  void PlaySound(uint32_t file) override { sounds.push_back(file); }
  void PostText(uint32_t channel, const wchar* text) override {
    posted.push_back(std::to_string(channel) + ":" + GmTextSpy(text));
  }
  int NextNotice(uint32_t* cursor, const wchar** text, uint32_t* flags) override {
    if (*cursor >= notices.size()) return 0;
    *text = notices[*cursor].text;
    *flags = notices[*cursor].flags;
    ++*cursor;
    return 1;
  }
  HandleRec* DollModel(uint32_t) override { return doll ? HandleDuplicate(doll) : nullptr; }
  bool EntryFlag4(uint32_t) override { return flag4; }
  uint32_t AgentSlot(uint32_t) override { return agentSlot; }
  uint32_t AgentSlotWord(uint32_t, uint32_t i) override { return slotWords[i]; }
  uint32_t AgentSlotObject(uint32_t, uint32_t i) override { return slotObjects[i]; }
  // Names and descriptions: text id 50000 + the id and 60000 + the id.
  uint32_t HeroNameId(uint32_t hero) override { return 50000 + hero; }
  uint32_t HeroDescriptionId(uint32_t hero) override { return 60000 + hero; }
  uint32_t MissionNameId(uint32_t mission) override { return 50000 + mission; }
  uint32_t MissionDescriptionId(uint32_t mission) override { return 60000 + mission; }
  uint32_t SkillNameId(uint32_t skill) override { return skillNameId ? skillNameId : 50000 + skill; }
  const wchar* SkillDescription(uint32_t) override { return description; }
  HandleRec* HeroComposite(const GmUnlockHeroData&) override { return nullptr; }
  HandleRec* PortraitMaterial(uint32_t) override { return image ? HandleDuplicate(image) : nullptr; }
  const wchar* description = nullptr;
  uint32_t skillNameId = 0;  // when set, every skill's name
};

