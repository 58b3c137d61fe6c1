// The skill place dialog: the slots show the player's bar and follow it, the
// choice of a slot (the marker above it, the equip button, a second click on
// the same slot), the one answer of every way it closes decoded at the server
// half, the owned and not-owned texts and forms, and the slots' zoom.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Dialogs/GmSkillDialogsApi.h"
#include "support/gameui/GmChildMsgSpy.h"
#include "support/gameui/GmOwnCharacter.h"
#include "support/gameui/GmSkListKit.h"
#include "support/worldstate/WsKitCore.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPlaceTestChild = int32_t(GM_CHILD_WINDOW_FIRST) + 44;
constexpr uint32_t kPlaceTestHero = 40;

class GmSkillPlaceTest : public GmSkListKit {
 protected:
  void SetUp() override {
    GmSkListKit::SetUp();
    for (const wchar* form : {GM_PLACE_FORM_OWNED, GM_PLACE_FORM_NOT_OWNED}) FrRegisterForm(form, {0, 0}, 0, nullptr);
    skills_ = Skills(4);
    ASSERT_EQ(skills_.size(), 4u);
    // The answer goes out for the player's own living character only.
    GmOwnCharacter(kOwn, 1, 0);
  }
  void TearDown() override {
    if (place_ && FrExists(place_)) FrDestroy(place_);
    GmOwnCharacterForget();
    GmSkListKit::TearDown();
  }
  // The agent's bar (219: the skills, no copies; made if new).
  void Bar(uint32_t agent, const std::vector<uint32_t>& skills) {
    WsKitCore::Send(219, {{1, std::to_string(agent)}, {3, WsHexWords(skills)},
               {5, WsHexWords(std::vector<uint32_t>(skills.size(), 0))}, {6, "1"}});
    Frame();
  }
  // The dialog with its slots laid out in a row of 40-unit icons, 44 apart.
  FrId Open(uint32_t skill, uint32_t owned) {
    const GameEvtCharSkillOwnedRec rec{skill, kOwn, owned};
    place_ = view().Open(kPlaceTestChild, DlgSkillPlaceProc, reinterpret_cast<uintptr_t>(&rec));
    FrSetRect(place_, {100, 100}, {400, 340});
    for (int32_t i = GM_PLACE_SLOT_FIRST; i <= GM_PLACE_SLOT_LAST; ++i)
      FrSetRect(Kid(i), {float(10 + 44 * (i - GM_PLACE_SLOT_FIRST)), 60}, {40, 40});
    Frame();
    return place_;
  }
  FrId Kid(int32_t id) const { return FrGetChild(place_, id); }
  void ClickSlot(uint32_t slot) {
    input().Click(FrButtonLeft, FrMapPoint(Kid(GM_PLACE_SLOT_FIRST + int32_t(slot)), Vec2{20, 20}, 0));
    Frame();
  }
  void Click(int32_t id) {
    FrNotifyParent(Kid(id), 6, 0, 0);
    Frame();
  }
  // The slots with a skill's tool tip, "0 1 3".
  std::string Tipped() const {
    std::string out;
    for (uint32_t slot = 0; slot < GM_PLACE_SLOTS; ++slot)
      if (FrHasTooltip(Kid(GM_PLACE_SLOT_FIRST + int32_t(slot))))
        out += (out.empty() ? "" : " ") + std::to_string(slot);
    return out;
  }
  std::string TextOf(int32_t id) const {
    Array<wchar> text;
    FrSendMsg(Kid(id), 70, 0, reinterpret_cast<uintptr_t>(&text));
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }
  static std::string Id(uint32_t id) { return GmTextSpy(TextFromId(id)); }
  int32_t FormOf(FrId f) const { return FrGetRecord(f)->form.key; }
  // The slots the answers sent so far carry (66's one word, signed).
  std::vector<int32_t> Answers() {
    std::vector<int32_t> out;
    for (const std::vector<uint32_t>& words : SentOf(66)) out.push_back(words.empty() ? 999 : int32_t(words[0]));
    return out;
  }

  std::vector<uint32_t> skills_;
  FrId place_ = 0;
};

TEST_F(GmSkillPlaceTest, TheSlotsShowThePlayersBarAndFollowIt) {
  Bar(kOwn, {skills_[0], skills_[1], 0, skills_[2], 0, 0, 0, 0});
  Open(skills_[3], 1);
  EXPECT_EQ(Tipped(), "0 1 3");
  GmChildMsgSpy spy;
  for (int32_t i = GM_PLACE_SLOT_FIRST; i <= GM_PLACE_SLOT_LAST; ++i) spy.Watch(Kid(i));
  // A hero's bar is not the player's.
  Bar(kPlaceTestHero, {skills_[3]});
  EXPECT_TRUE(spy.Take().empty());
  Bar(kOwn, {0, 0, 0, 0, 0, 0, 0, skills_[2]});
  const std::vector<std::string> want = {"9 87 0",  "10 87 0", "11 87 0", "12 87 0", "13 87 0",
                                         "14 87 0", "15 87 0", "16 87 " + std::to_string(skills_[2])};
  EXPECT_EQ(spy.Take(), want);
  EXPECT_EQ(Tipped(), "7");
}

TEST_F(GmSkillPlaceTest, ChoosingASlotMarksItAndEnablesEquip) {
  Bar(kOwn, {skills_[0], skills_[1]});
  Open(skills_[3], 1);
  const FrId marker = Kid(GM_PLACE_CHOSEN), equip = Kid(GM_PLACE_EQUIP);
  EXPECT_FALSE(FrIsVisible(marker));
  EXPECT_FALSE(FrIsEnabled(equip));
  GmChildMsgSpy spy;
  for (int32_t i = GM_PLACE_SLOT_FIRST; i <= GM_PLACE_SLOT_LAST; ++i) spy.Watch(Kid(i));
  struct Step {
    uint32_t slot;
    std::vector<std::string> messages;
  };
  const Step steps[] = {
      {3, {"12 79 1"}},
      {3, {}},  // the chosen slot again changes nothing
      {0, {"9 79 1", "12 79 0"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.slot);
    ClickSlot(s.slot);
    EXPECT_EQ(spy.Take(), s.messages);
    // Above the chosen slot by its height and two units, of its size.
    const FrId slot = Kid(GM_PLACE_SLOT_FIRST + int32_t(s.slot));
    EXPECT_TRUE(FrIsVisible(marker));
    EXPECT_EQ(GmPosIn(marker).x, GmPosIn(slot).x);
    EXPECT_EQ(GmPosIn(marker).y, GmPosIn(slot).y + 40 + 2);
    EXPECT_EQ(GmSizeOf(marker).x, 40);
    EXPECT_EQ(GmSizeOf(marker).y, 40);
    EXPECT_TRUE(FrIsEnabled(equip));
  }
}

TEST_F(GmSkillPlaceTest, EveryWayOfClosingAnswersOnce) {
  Bar(kOwn, {skills_[0]});
  enum Way { kEquip, kCancel, kCloseQuery, kViewCleanUp };
  struct Row {
    const char* what;
    Way way;
    std::vector<int32_t> answers;
  };
  const Row rows[] = {
      {"equip the chosen slot, after choosing another", kEquip, {2}},
      {"cancel", kCancel, {-1}},
      {"the close query, after a choice", kCloseQuery, {-1}},
      {"the game view's own clean-up", kViewCleanUp, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Open(skills_[3], 1);
    switch (r.way) {
      case kEquip:
        ClickSlot(5);
        ClickSlot(2);
        Click(GM_PLACE_EQUIP);
        break;
      case kCancel: Click(GM_PLACE_CANCEL); break;
      case kCloseQuery:
        ClickSlot(4);
        FrClose(place_);
        break;
      case kViewCleanUp: FrDestroy(place_); break;
    }
    Frame();
    EXPECT_FALSE(FrExists(place_));
    EXPECT_EQ(Answers(), r.answers);
  }
}

TEST_F(GmSkillPlaceTest, OwnedAndNotOwnedSkillsHaveTheirTextsAndForms) {
  struct Row {
    uint32_t owned;
    const wchar* form;
    uint32_t learned, noRoom;
    bool later;
  };
  const Row rows[] = {
      {1, GM_PLACE_FORM_OWNED, GM_PLACE_TEXT_LEARNED, GM_PLACE_TEXT_NO_ROOM, true},
      {0, GM_PLACE_FORM_NOT_OWNED, GM_PLACE_TEXT_NEW_LEARNED, GM_PLACE_TEXT_NEW_NO_ROOM, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.owned);
    Open(skills_[3], r.owned);
    EXPECT_EQ(FormOf(place_), int32_t(StrHashIW(r.form)));
    EXPECT_EQ(TextOf(GM_PLACE_TITLE), Id(GM_PLACE_TEXT_TITLE));
    EXPECT_EQ(TextOf(GM_PLACE_LEARNED), Id(r.learned));
    EXPECT_EQ(TextOf(GM_PLACE_NO_ROOM), Id(r.noRoom));
    EXPECT_EQ(Kid(GM_PLACE_LATER) != 0, r.later);
    if (r.later) EXPECT_EQ(TextOf(GM_PLACE_LATER), Id(GM_PLACE_TEXT_LATER));
    FrDestroy(place_);
  }
}

// Over a slot the icon draws a tenth larger on every side, above its
// neighbours; away from it, as placed.
TEST_F(GmSkillPlaceTest, ASlotZoomsWhileTheMouseIsOverIt) {
  Bar(kOwn, {skills_[0], skills_[1]});
  Open(skills_[3], 1);
  const FrId slot = Kid(GM_PLACE_SLOT_FIRST + 1);
  auto client = [](FrId f) { return FrGetRecord(f)->rect.client; };
  const FrRect outer = FrGetRecord(slot)->rect.outer;
  input().Move(FrMapPoint(slot, Vec2{20, 20}, 0));
  Frame();
  const FrRect grown = client(slot);
  EXPECT_FLOAT_EQ(grown.x0, outer.x0 - 4);
  EXPECT_FLOAT_EQ(grown.x1, outer.x1 + 4);
  EXPECT_FLOAT_EQ(grown.y0, outer.y0 - 4);
  EXPECT_FLOAT_EQ(grown.y1, outer.y1 + 4);
  EXPECT_EQ(FrGetRecord(slot)->relation.layer, 1);
  input().Move(Vec2{1000, 700});
  Frame();
  const FrRect back = client(slot);
  EXPECT_EQ(back.x0, outer.x0);
  EXPECT_EQ(back.x1, outer.x1);
  EXPECT_EQ(FrGetRecord(slot)->relation.layer, 0);
}

}  // namespace
