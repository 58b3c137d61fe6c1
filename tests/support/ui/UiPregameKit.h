#pragma once
// The pre-game frame hosted alone in the UI kit: its screens replaced by
// scripted procedures of the frame kit (1 login, 2 selection, 3 play-type
// choice, 4 download status), what it does to character models recorded
// (items, placeholders) and their heights set by the test, its download
// requests and sounds kept, the stage's models loadable from the read-only
// archive, and the recording agent view (AvRecorder) for the composites.
#include "Ui/UiChSelectApi.h"
#include "Ui/UiPregameInternal.h"
#include "support/ui/UiKit.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

class AvRecorderScope;
struct WorldSvc;

// Its code is in fixture/UiPregameKit.cpp (XqUiFixture).
class UiPregameKit : public UiKit {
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

  UiPregameKit();
  ~UiPregameKit() override;
  void SetUp() override;
  void TearDown() override;

  // The frame, created as the Game frame creates it: with an account name
  // (the login screen) or without (character selection).
  FrId Open(const wchar* account = nullptr);
  UiPregame& P() const { return *UiPregameOf(pregame); }
  FrId Child(int32_t id) const { return FrGetChild(pregame, id); }
  // A notification from child `id` as the screen sends one.
  void Note(int32_t id, uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { FrNotifyParent(Child(id), code, p1, p2); }
  // What the Game frame heard from the pre-game frame, as (code, value).
  std::vector<std::pair<uint32_t, uintptr_t>> Heard() const;
  // A new model view the test keeps one reference on (dropped at the end).
  UiChModel* Model();
  // Lists a character as the select screen does: its entry and a model.
  UiChModel* AddCharacter(const std::u16string& name, const std::vector<uint8_t>& summary);
  void AddEmpty() { AddCard(nullptr, nullptr); }
  // The select screen's notification of one card: its record (entry, model).
  void AddCard(const GcCharacterEntry* entry, UiChModel* model) {
    UiChSelectCardRec card = {entry, model};
    Note(UI_PREGAME_SELECT, 7, reinterpret_cast<uintptr_t>(&card));
  }
  // The frame with one empty entry, character creation open for it: its model.
  UiChModel* OpenCreation();
  // An archive file there or gone (a composite part, the ambient sound).
  void PutFile(uint32_t id) { Archive().Add(id, 0, {1, 2, 3, 4}); }
  void DropFile(uint32_t id) { Archive().Remove(id, 0); }
  // One frame after `seconds` of frame time: the timers due fire.
  void After(float seconds) { Frame(uint32_t(seconds * 1000)); }

  // The appearance of a character of profession kProfession, and a summary.
  static constexpr uint32_t kProfession = 2;
  static uint32_t Appearance(uint32_t variant = 0);
  static std::vector<uint8_t> Summary(uint32_t appearance, const std::vector<UiChSummaryItem>& items = {},
                                      uint32_t flag = 0, uint32_t campaign = 2);

  FrId pregame = 0;
  std::vector<ItemCall> items;
  std::vector<DressCall> dressed;
  std::vector<Request> requests;
  std::map<UiChModel*, std::array<float, 2>> heights;
  std::vector<std::pair<uint32_t, uint32_t>> sounds;  // (file, flags) played

 private:
  std::unique_ptr<AvRecorderScope> av_;
  std::unique_ptr<WorldSvc> svc_;
  std::vector<UiChModel*> models_;
};
