#pragma once
// The notices' neighbours as a test sets them (Game/Windows/Notice): every
// answer a field, every call the notices make outward recorded as a line
// ("PostText(10, <GmTextSpy>)", "RequestSkip", "ModelStart(file, 0xsequence)",
// "ModelClose", "ModelDraw"), the models faked unless realModels. In force
// while it lives; each problem logs once again from its start. Header only: the
// suites that use it link the notices' library, the kit does not.
#include "Client/Const/ConstApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "support/gameui/GmUiSpy.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class GmNoticeStub : public GmNoticePeers {
 public:
  GmNoticeStub() {
    mission.words[MISSION_W_NAME] = kMapName;
    GmNoticeTestSetPeers(this);
    GmNoticeTestForgetLogs();
  }
  ~GmNoticeStub() override { GmNoticeTestSetPeers(nullptr); }
  GmNoticeStub(const GmNoticeStub&) = delete;
  GmNoticeStub& operator=(const GmNoticeStub&) = delete;

  static constexpr uint32_t kMapName = 9000;  // the mission's name text id
  uint32_t map = 100, instanceType = 0, displayType = 0, hallGuild = 0, flag2 = 0, party4 = 0;
  bool hasEntry = false;
  ConstMissionRec mission{};
  // A model file plays the sequences listed here, for so many seconds.
  std::map<uint32_t, float> sequences;
  // On: the models are the program's (made from the archive, drawn with their
  // light), the calls still recorded.
  bool realModels = false;
  std::vector<std::string> lines;

  // Reward kind k is named by text id 40000 + k.
  uint32_t RewardKindName(uint32_t kind) override { return 40000 + kind; }
  uint32_t MapId() override { return map; }
  uint32_t InstanceType() override { return instanceType; }
  uint32_t DisplayType(uint32_t) override { return displayType; }
  const ConstMissionRec* Mission(uint32_t m) override { return m < CONST_MAP_COUNT ? &mission : nullptr; }
  uint32_t HallGuild() override { return hallGuild; }
  const wchar* GuildName(uint32_t) override { return u"Oak"; }
  const wchar* GuildTag(uint32_t) override { return u"OK"; }
  bool MapEntry(uint32_t, const wchar** name, const wchar** tag) override {
    *name = u"Elm";
    *tag = u"EL";
    return hasEntry;
  }
  uint32_t MissionFlag2() override { return flag2; }
  void RequestSkip() override { lines.push_back("RequestSkip"); }
  uint32_t PartyFlag4() override { return party4; }
  void PostText(uint32_t channel, const wchar* text) override {
    lines.push_back("PostText(" + std::to_string(channel) + ", " + GmTextSpy(text) + ")");
  }
  bool ModelStart(uint32_t file, uint32_t sequence, HModel* model, HandleRec** light, float* seconds) override {
    char line[64];
    std::snprintf(line, sizeof line, "ModelStart(%u, 0x%08X)", file, sequence);
    lines.push_back(line);
    if (realModels) return GmNoticePeers::ModelStart(file, sequence, model, light, seconds);
    const auto it = sequences.find(sequence);
    if (it == sequences.end()) return false;
    *model = reinterpret_cast<HModel>(uintptr_t{0x1000});
    *light = reinterpret_cast<HandleRec*>(uintptr_t{0x2000});
    *seconds = it->second;
    return true;
  }
  void ModelClose(HModel model, HandleRec* light) override {
    lines.push_back("ModelClose");
    if (realModels) GmNoticePeers::ModelClose(model, light);
  }
  void ModelDraw(HModel model, HandleRec* light, float seconds) override {
    lines.push_back("ModelDraw");
    if (realModels) GmNoticePeers::ModelDraw(model, light, seconds);
  }

  std::vector<std::string> Take() { return std::move(lines); }
};
