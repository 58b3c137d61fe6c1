#pragma once
// The notices' neighbours as a test sets them (Game/Windows/Notice): every
// answer a field, every call the notices make outward recorded as a line
// ("PostText(10, <GmTextSpy>)", "RequestSkip", "ModelStart(file, 0xsequence)",
// "ModelClose", "ModelDraw"), the models faked unless realModels. In force while it lives; each problem logs once again from its start. Header only: the
// suites that use it link the notices' library, the kit does not.
#include "Client/Const/ConstApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "Engine/Model/MdlApi.h"
#include "support/content/Content.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentPartTexture.h"
#include "support/fakes/MemArchive.h"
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

// A quest model for the program's peers, as archive file `file`: a cube of
// half-size `half` turned a little so three faces show, its faces in a
// texture of four colour quarters (archive file `texture`), with the one
// sequence `sequence` lasting `seconds`.
inline void GmNoticePutQuestModel(MemArchive& archive, uint32_t file, uint32_t sequence, float seconds,
                                  uint32_t texture, float half) {
  archive.Add(texture, 0, ContentPartTexture(PIXEL_ARGB8888, 16, 16, 1, [](uint32_t x, uint32_t y, uint32_t) {
                static constexpr uint32_t kQuarters[4] = {0xFFE0B030, 0xFF3070E0, 0xFF40C060, 0xFFD04040};
                return kQuarters[(y / 8) * 2 + x / 8];
              }));
  ContentModel m = ContentModelCube();
  const float c = 0.8660254f, s = 0.5f;  // 30 degrees about z, then about x
  for (ContentModelGeoset& g : m.geosets)
    for (ContentVec3& p : g.positions) {
      const float x = c * p[0] - s * p[1], y = s * p[0] + c * p[1];
      p = {x * half, (c * y - s * p[2]) * half, (s * y + c * p[2]) * half};
    }
  m.textureNames = {ContentMapArchiveName(texture)};
  m.sequences[0].id = sequence;
  m.sequences[0].start = 0;
  m.sequences[0].end = uint32_t(seconds * 100000);
  archive.Add(file, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(m).Bytes());
}
