#pragma once
// A model for the quest complete display's program peers (GmNoticeStub with
// realModels), built with the content builders. Header only: the suites that
// use it link the content set.
#include "Engine/Model/MdlApi.h"
#include "support/content/Content.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentPartTexture.h"
#include "support/fakes/MemArchive.h"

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

// ---- The quest log's feeder ----------------------------------------------------------------
// The character client's quest table, details and mission objectives as the
// server half sends them (73, 80, 76, 82, 83, 188-190), the map's instance
// type, the content set's words (texts by id decode as make run shows them),
// and the quest log opened through its window row 39.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Game/Controls/GmWindowsApi.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmOwnCharacter.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "support/gameui/GmUiKit.h"

#include <optional>
#include "support/loopback/LoopbackScript.h"

#include <bit>

constexpr int32_t kGmQuestLogChild = int32_t(GM_CHILD_WINDOW_FIRST) + 39;

// An encoded literal (string 8 with parameter 7), as a loopback field value.
inline std::string GmQuestLiteral(const std::string& text) { return "\"\\u0108\\u0107" + text + "\\u0001\""; }

class GmQuestKit : public GmUiKit {
 protected:
  void SetUp() override {
    // The words, as make run shows them: titles and names sort by what they
    // show (a golden picture's art brings its own archive and words). The
    // default archive is set outside the event context the kit makes.
    if (ownWords) {
      archive_.emplace();
      handle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
      ASSERT_TRUE(handle_);
      FileSetDefaultArchive(handle_);
    }
    GmUiKit::SetUp();
    if (ownWords) LoadWords();
    MsCliStartup();
    WsKitCore::Send(414, {{1, "1"}, {2, "33"}, {3, "0"}, {4, "1"}, {5, "0"}});
    GmOwnCharacter(30, 1, 0);
    InstanceType(0);
  }
  void LoadWords() {
    const ConstStringSourceRec* source = ConstStringTable();
    TextSetStringSource(source->count, source->securedBits);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    for (ContentUiFile& f : ContentUiStringFiles(0, ContentUiTexts::kWords))
      if (!archive_->Has(f.id, 0)) archive_->Add(f.id, 0, std::move(f.bytes));
    TextLoadLanguageFiles(0, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(0));
  }
  void TearDown() override {
    if (logWin && FrExists(logWin)) FrDestroy(logWin);
    logWin = 0;
    GmOwnCharacterForget();
    GmUiKit::TearDown();
    if (handle_) HandleClose(handle_);
    handle_ = nullptr;
    archive_.reset();
  }
  static void InstanceType(uint32_t type) { MsCliGetContext()->instanceType = type; }

  // 73: a quest with a marker at (x, 0) on map 33, which the client makes active.
  void QuestMarked(uint32_t id, uint32_t flags, const std::string& group, const std::string& name,
                   const std::string& place = "", uint32_t mission = 877) {
    WsKitCore::Send(73, {{1, std::to_string(id)}, {2, "100.0,0.0"}, {3, "0"}, {4, "33"}, {5, std::to_string(flags)},
              {6, GmQuestLiteral(group)}, {7, GmQuestLiteral(name)},
              {8, place.empty() ? "\"\"" : GmQuestLiteral(place)}, {9, std::to_string(mission)}});
  }
  // 80: a quest without a marker; the active quest stays.
  void Quest(uint32_t id, uint32_t flags, const std::string& group, const std::string& name,
             const std::string& place = "", uint32_t mission = 877) {
    WsKitCore::Send(80, {{1, std::to_string(id)}, {2, std::to_string(flags)}, {3, GmQuestLiteral(group)},
              {4, GmQuestLiteral(name)}, {5, place.empty() ? "\"\"" : GmQuestLiteral(place)},
              {6, std::to_string(mission)}});
  }
  // 76: a quest's description and objectives text (field values as the script writes them).
  void Details(uint32_t id, const std::string& description, const std::string& objectives) {
    WsKitCore::Send(76, {{1, std::to_string(id)}, {2, description}, {3, objectives}});
  }
  void Activate(uint32_t id) { WsKitCore::Send(83, {{1, std::to_string(id)}, {2, "100.0,0.0"}, {3, "0"}, {4, "33"}}); }
  void Remove(uint32_t id) { WsKitCore::Send(82, {{1, std::to_string(id)}}); }
  // 188-190: a mission objective (flags: bit 0 bullet, bit 1 done), its completion and new text.
  void Objective(uint32_t id, uint32_t flags, const std::string& text) {
    WsKitCore::Send(188, {{1, std::to_string(id)}, {2, std::to_string(flags)}, {3, GmQuestLiteral(text)}});
  }
  void ObjectiveDone(uint32_t id) { WsKitCore::Send(189, {{1, std::to_string(id)}}); }
  void ObjectiveText(uint32_t id, const std::string& text) {
    WsKitCore::Send(190, {{1, std::to_string(id)}, {2, GmQuestLiteral(text)}});
  }

  FrId Open() {
    logWin = view().Open(kGmQuestLogChild, QuestLogProc, 0, 0x20, u"Quest");
    FrSetRect(logWin, {300, 100}, {360, 560});
    Frame();
    return logWin;
  }
  void Close() {
    if (logWin && FrExists(logWin)) FrDestroy(logWin);
    logWin = 0;
    Frame();
  }

  FrId logWin = 0;
  bool ownWords = true;

 private:
  std::optional<MemArchive> archive_;
  HArchive handle_ = nullptr;
};
