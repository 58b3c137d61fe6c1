#pragma once
// The pre-game frame hosted alone in the UI kit: its screens replaced by
// scripted procedures of the frame kit (1 login, 2 selection, 3 play-type
// choice, 4 download status), what it does to character models recorded
// (items, placeholders) and their heights set by the test, its download
// requests and sounds kept, and the recording agent view for the composites.
// Header only.
#include "Base/rtl/FileApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Model/MdlApi.h"
#include "Ui/UiPregameInternal.h"
#include "Ui/UiArtApi.h"
#include "support/content/ContentModel.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <map>
#include <vector>

template <class UiPregameBase>
class UiPregameKitOf : public UiPregameBase {
 protected:
  static constexpr uint32_t kLoginProc = 1, kSelectProc = 2, kChoiceProc = 3, kStatusProc = 4;
  struct ItemCall {
    UiChModel* model;
    uint32_t id, dye, colour;
    bool operator==(const ItemCall&) const = default;
  };
  struct DressCall {
    UiChModel* model;
    uint32_t chapter, dye;
    bool operator==(const DressCall&) const = default;
  };
  struct Request {
    std::vector<uint32_t> ids;
    uint32_t flags;
    bool operator==(const Request&) const = default;
  };

  void SetUp() override {
    UiPregameBase::SetUp();
    // The stage's models expanded already: the kit's archive is read-only,
    // and a delivered model is expanded into it when it loads.
    const ContentModel cube = ContentModelCube();
    for (const UiArtRow& row : kUiArtRows)
      if (row.kind == UI_ART_KIND_MODEL) {
        this->Archive().Add(row.fileId, 2, ContentModelExpanded(cube).Bytes());
        this->Archive().Add(row.fileId, 11, ContentModelCollision(cube).Bytes());
      }
    s_kit = this;
    av_ = std::make_unique<AvRecorderScope>();
    g_uiPregameChildProcs = {UiPregameBase::Proc(kLoginProc), UiPregameBase::Proc(kSelectProc),
                             UiPregameBase::Proc(kChoiceProc), UiPregameBase::Proc(kStatusProc)};
    g_uiPregameModelCalls = {
        [](UiChModel* m, uint32_t id, uint32_t dye, uint32_t colour) { s_kit->items.push_back({m, id, dye, colour}); },
        [](UiChModel* m, uint32_t chapter, uint32_t dye) { s_kit->dressed.push_back({m, chapter, dye}); },
        [](UiChModel* m, float out[2], float* extent) {
          const auto it = s_kit->heights.find(m);
          out[0] = it == s_kit->heights.end() ? 0 : it->second[0];
          out[1] = it == s_kit->heights.end() ? 0 : it->second[1];
          if (extent) *extent = 0;
        }};
    g_uiPregamePlaySound = [](const wchar* name, uint32_t flags) -> HSound {
      s_kit->sounds.push_back({FileNameToId(name), flags});
      return nullptr;
    };
    svc_ = WorldSvcGet();
    svc_.DnRequestFiles = [](uint32_t count, const uint32_t* ids, uint32_t flags) {
      s_kit->requests.push_back({std::vector<uint32_t>(ids, ids + count), flags});
    };
    WorldSvcInstall(&svc_);
  }
  void TearDown() override {
    if (pregame && FrExists(pregame)) FrDestroy(pregame);
    for (UiChModel* m : models_)
      if (m->RefCount()) m->Release();
    models_.clear();
    WorldSvcInstall(nullptr);
    g_uiPregamePlaySound = SndCreate;
    g_uiPregameChildProcs = UiPregameDefaultChildProcs();
    g_uiPregameModelCalls = {UiChModelSetItem, UiChModelDressDefault, UiChModelMeasure};
    MdlTexSetShaderMode(0);
    av_.reset();
    s_kit = nullptr;
    UiPregameBase::TearDown();
  }

  // The frame, created as the Game frame creates it: with an account name
  // (the login screen) or without (character selection).
  FrId Open(const wchar* account = nullptr) {
    pregame = FrCreate(this->host, 0, 5, UiPregameProc, reinterpret_cast<uintptr_t>(account), u"Pregame");
    FrSetRect(pregame, {0, 0}, {1200, 900});
    return pregame;
  }
  UiPregame& P() const { return *UiPregameOf(pregame); }
  FrId Child(int32_t id) const { return FrGetChild(pregame, id); }
  // A notification from child `id` as the screen sends one.
  void Note(int32_t id, uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { FrNotifyParent(Child(id), code, p1, p2); }
  // What the Game frame heard from the pre-game frame, as (code, value).
  std::vector<std::pair<uint32_t, uintptr_t>> Heard() const {
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == this->host && n.msg == FR_MSG_CHILD_NOTIFY && n.code >= FR_NOTIFY_FIRST_PROGRAM)
        out.push_back({n.code, n.p1});
    return out;
  }
  // A new model view the test keeps one reference on (dropped at the end).
  UiChModel* Model() {
    UiChModel* m = UiChModelInit();
    models_.push_back(m);
    return m;
  }
  // Lists a character as the select screen does: its entry and a model.
  UiChModel* AddCharacter(const std::u16string& name, const std::vector<uint8_t>& summary) {
    GcCharacterEntry entry = {};
    for (size_t i = 0; i < name.size() && i < 19; ++i) entry.name[i] = name[i];
    entry.appearanceSize = uint32_t(summary.size());
    for (size_t i = 0; i < summary.size() && i < sizeof entry.appearance; ++i) entry.appearance[i] = summary[i];
    UiChModel* m = Model();
    Note(UI_PREGAME_SELECT, 7, reinterpret_cast<uintptr_t>(&entry), reinterpret_cast<uintptr_t>(m));
    return m;
  }
  void AddEmpty() { Note(UI_PREGAME_SELECT, 7, 0, 0); }

  FrId pregame = 0;
  std::vector<ItemCall> items;
  std::vector<DressCall> dressed;
  std::vector<Request> requests;
  std::map<UiChModel*, std::array<float, 2>> heights;
  std::vector<std::pair<uint32_t, uint32_t>> sounds;  // (file, flags) played

 private:
  static inline UiPregameKitOf* s_kit = nullptr;
  std::unique_ptr<AvRecorderScope> av_;
  WorldSvc svc_{};
  std::vector<UiChModel*> models_;
};
using UiPregameKit = UiPregameKitOf<UiKit>;
