#pragma once
// The skill icon suites' fixture: the game-UI kit with an archive in memory
// as the default archive (the icon asks it for its files; the golden picture
// puts its art there), and icons made under the game-view stand-in.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmCtlSkCardApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/content/ContentSkImage.h"
#include "support/content/ContentUi.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmUiKit.h"

#include <functional>
#include <string>
#include <vector>

struct ConstSkillRec;

// An icon's children by id, each with "+" shown or "-" hidden: "1+ 12+".
std::string GmSkIconKids(FrId icon);
// The models a frame shows on one content layer.
std::vector<HGrModel> GmSkIconModels(FrId frame, uint32_t layer);
// The first skill (1-3421) of the game's table that fits, 0 when none does.
uint32_t GmSkFindSkill(const std::function<bool(const ConstSkillRec&)>& fits);
// How many of the four statistic places (cost, time, recharge, extra) a skill fills.
uint32_t GmSkStatPlacesOf(uint32_t skill);

class GmSkIconKit : public GmUiKit {
 protected:
  void SetUp() override {
    // The default archive is set outside the event context the kit makes.
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    FileSetDefaultArchive(archiveHandle_);
    GmUiKit::SetUp();
  }
  void TearDown() override {
    GmUiKit::TearDown();
    if (archiveHandle_) HandleClose(archiveHandle_);
  }
  // An icon under the stand-in at (x, y), `side` units square, drawn once.
  FrId MakeIcon(uint32_t style = 0, int32_t childId = 1, Vec2 at = {100, 100}, float side = 64) {
    const FrId icon = FrCreate(view().frame(), style, childId, GmCtlSkImageProc, 0, nullptr);
    FrSetRect(icon, at, Vec2{side, side});
    Frame();
    return icon;
  }
  static void Send(FrId icon, uint32_t msg, uintptr_t p = 0) { FrSendMsg(icon, msg, p, 0); }
  // The content set's strings in language 0, in the archive and loaded, so
  // that texts by id show (the game UI's as "[id]"). Golden pictures only:
  // the suite links the content set.
  void UseSetStrings() {
    const ConstStringSourceRec* source = ConstStringTable();
    TextSetStringSource(source->count, source->securedBits);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    for (ContentUiFile& f : ContentUiStringFiles(0, ContentUiTexts::kIds))
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, std::move(f.bytes));
    TextLoadLanguageFiles(0, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(0));
  }

  // The content set's UI art in the archive (golden pictures only, as above).
  void UseSetArt() {
    for (const ContentUiFile& f : ContentUiArtFiles())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
  }

  // The first `n` skills that have an icon, their icons in the archive.
  std::vector<uint32_t> Skills(uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t skill = 1; skill <= GM_SKIMG_SKILL_MAX && out.size() < n; ++skill) {
      const uint32_t icon = UiGetSkillIcon(skill);
      if (!icon) continue;
      if (!archive_.Has(icon, 0)) archive_.Add(icon, 0, ContentSkImageIcon(icon));
      out.push_back(skill);
    }
    return out;
  }

  // A skill drop target at (600, 100), 100 units square (scripted procedure
  // 1), that accepts and keeps what a drag offers it.
  void CatchSkillDrops() {
    const FrId target = Create(view().frame(), 1);
    FrSetRect(target, {600, 100}, {100, 100});
    FrSetMouseMask(target, FrMaskDrop, 0);
    Script(1, FR_MSG_DRAG_OVER, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) -> uint32_t {
      const auto* rec = reinterpret_cast<const FrDragMsgRec*>(p1);
      droppedKind = rec->kind;
      dropped = *static_cast<const GmSkillDragPayload*>(rec->payload);
      *reinterpret_cast<int32_t*>(rec->answer) = 1;
      return 0;
    });
    Frame();
  }
  // The held drag moved onto the target and let go there.
  void DragOntoTarget() {
    input().Move({400, 150});
    input().Move({650, 150});
    Frame();
  }
  void DropOnTarget() {
    input().Release(FrButtonLeft, {650, 150});
    Frame();
  }
  static Vec2 CursorSize() {
    Vec2 size{0, 0};
    if (const FrId cursor = FrGetChild(0, FR_CHILD_CURSOR)) FrGetGeometry(cursor, nullptr, &size, nullptr, nullptr);
    return size;
  }
  uint32_t droppedKind = 0;
  GmSkillDragPayload dropped{};

  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;
};
