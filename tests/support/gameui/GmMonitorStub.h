#pragma once
// The HUD monitors' neighbours as a test sets them (Game/Windows/Hud): every
// answer a field, every announcement recorded as "AnnounceSkill(agent,
// skill)". In force while it lives. Header only: the suites that use it
// link the HUD's library, the kit does not.
#include "Game/Windows/Hud/GmMonitorApi.h"

#include <string>
#include <vector>

class GmMonitorStub : public GmMonitorPeers {
 public:
  GmMonitorStub() { GmMonitorTestSetPeers(this); }
  ~GmMonitorStub() override { GmMonitorTestSetPeers(nullptr); }
  GmMonitorStub(const GmMonitorStub&) = delete;
  GmMonitorStub& operator=(const GmMonitorStub&) = delete;

  uint32_t player = 1, flag4 = 0, announce = 0;
  std::vector<std::string> announced;

  uint32_t PlayerAgent() override { return player; }
  uint32_t MissionFlag4() override { return flag4; }
  uint32_t AnnounceKeyHeld() override { return announce; }
  void AnnounceSkill(uint32_t agent, uint32_t skill) override {
    announced.push_back("AnnounceSkill(" + std::to_string(agent) + ", " + std::to_string(skill) + ")");
  }
  // Skill s is named by text id 50000 + s.
  uint32_t SkillNameId(uint32_t skill) override { return 50000 + skill; }
};
