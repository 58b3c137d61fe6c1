// The skill tome dialog: which unlocked skills it lists (profession, elite
// flag, the chapter's availability, known skills shown as state 3), the learn
// button's rule, the selection kept across refills, the learn request decoded
// at the server half, and the events that close it.
#include "Client/Account/AcctCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Character/ChCliSkillInternal.h"
#include "Game/Windows/Dialogs/GmSkillDialogsApi.h"
#include "support/gameui/GmSkListKit.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int32_t kTomeTestChild = int32_t(GM_CHILD_WINDOW_FIRST) + 45;
constexpr uint32_t kTomeTestItem = 77, kTomeTestProfession = 1;

// Fixture that writes the state the dialog reads straight into the client contexts: unlocked bits
// for the account, copies of known skills for the character, and the chapter masks. A test
// normally prepares these first, then calls Open, and looks at the result through messages to the
// list child and the state of the learn button.
class GmSkillTomeTest : public GmSkListKit {
 protected:
  void SetUp() override {
    GmSkListKit::SetUp();
    ASSERT_NE(AcctCliGetContext(), nullptr);
    AcctCliGetContext()->skills.SetCount(0);
    // With both masks zero, a skill of a non-zero campaign stays out of the list until a test sets
    // its bit.
    MsCliGetContext()->maskW1 = 0;
    MsCliGetContext()->maskW3 = 0;
  }
  void TearDown() override {
    // tome_ keeps its id after the dialog has closed itself, as learn and cancel make it do, so
    // existence is asked first.
    if (tome_ && FrExists(tome_)) FrDestroy(tome_);
    AcctCliGetContext()->skills.SetCount(0);
    GmSkListKit::TearDown();
  }
  FrId Open(uint32_t profession, uint32_t elite) {
    // The record lives on this stack frame, so the dialog cannot hold on to the pointer once Open
    // has returned.
    const GmSkillTomeRec rec{kTomeTestItem, profession, elite};
    tome_ = view().Open(kTomeTestChild, SkillTomeProc, reinterpret_cast<uintptr_t>(&rec));
    FrSetRect(tome_, {100, 100}, {400, 500});
    Frame();
    return tome_;
  }
  FrId Kid(int32_t id) const { return FrGetChild(tome_, id); }
  static void Unlock(uint32_t skill) { AcctBitSet(&AcctCliGetContext()->skills, skill); }
  static void Know(uint32_t skill) { SkillKnownSetCopies(&ChCliGetContext()->skills, skill, 1); }
  // How often the list holds the skill; count starts at 0, so a message that writes nothing reads
  // as not listed.
  uint32_t Listed(uint32_t skill) const {
    uint32_t count = 0;
    FrSendMsg(Kid(GM_TOME_LIST), GM_SKLIST_COUNT, skill, reinterpret_cast<uintptr_t>(&count));
    return count;
  }
  GmSkListRecord Selection() const {
    GmSkListRecord rec{0, 0};
    FrSendMsg(Kid(GM_TOME_LIST), GM_SKLIST_SELECTION, reinterpret_cast<uintptr_t>(&rec), 0);
    return rec;
  }
  void Select(uint32_t skill) {
    FrSendMsg(Kid(GM_TOME_LIST), GM_SKLIST_SELECT, skill, 0);
    Frame();
  }
  // Raises notification 6 from the child without the mouse. No frame is run, so checks right after
  // it see what the handler did at once.
  void Click(int32_t id) { FrNotifyParent(Kid(id), 6, 0, 0); }
  // Finds a usable skill that fits. If there is none, the test is marked failed but goes on with
  // id 0.
  template <class F>
  static uint32_t Pick(F fits) {
    const uint32_t id = GmSkListPick([&](const ConstSkillRec& s) { return s.usable && fits(s); });
    EXPECT_NE(id, 0u) << "the constant table has no such skill";
    return id;
  }

  FrId tome_ = 0;
};

bool TomeTestElite(const ConstSkillRec& s) { return (s.flags & GM_SKILL_DIALOG_ELITE) != 0; }

TEST_F(GmSkillTomeTest, ListsTheUnlockedSkillsTheTomeTeaches) {
  const uint32_t plain = Pick([](const ConstSkillRec& s) {
    return s.profession == kTomeTestProfession && !TomeTestElite(s) && s.campaign == 0;
  });
  // The campaign is left open here, so this skill may belong to a chapter; the elite row below
  // therefore sets every mask bit.
  const uint32_t elite = Pick([](const ConstSkillRec& s) {
    return s.profession == kTomeTestProfession && TomeTestElite(s);
  });
  const uint32_t other = Pick([](const ConstSkillRec& s) {
    return s.profession != kTomeTestProfession && !TomeTestElite(s) && s.campaign == 0;
  });
  const uint32_t chapter = Pick([](const ConstSkillRec& s) {
    return s.profession == kTomeTestProfession && !TomeTestElite(s) && s.campaign != 0;
  });
  // Has to differ from plain, because the loop below unlocks plain and this one must stay locked.
  const uint32_t locked = GmSkListPick([&](const ConstSkillRec& s) {
    return s.profession == kTomeTestProfession && !TomeTestElite(s) && s.campaign == 0 && s.id != plain;
  });
  ASSERT_NE(locked, 0u);
  for (uint32_t s : {plain, elite, other, chapter}) Unlock(s);
  // The campaign number serves as a bit index: for campaign 2 the third row's mask is 0x4 and the
  // fourth row's is 0xFFFFFFFB.
  const uint32_t chapterBit = ConstGetSkill(chapter)->campaign;
  struct Row {
    const char* what;
    uint32_t elite, maskA;
    uint32_t plain, elite_, other, chapter, locked;
  };
  // After the elite flag and the mask come the expected list counts, in the order plain, elite,
  // other, chapter, locked.
  const Row rows[] = {
      {"a plain tome: its profession's plain skills", 0, 0, 1, 0, 0, 0, 0},
      {"an elite tome: only elite skills", 1, ~0u, 0, 1, 0, 0, 0},
      {"a chapter's skill once mask A has its bit", 0, 1u << chapterBit, 1, 0, 0, 1, 0},
      {"another chapter's bit does not do", 0, ~(1u << chapterBit), 1, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MsCliGetContext()->maskW1 = r.maskA;
    Open(kTomeTestProfession, r.elite);
    EXPECT_EQ(Listed(plain), r.plain);
    EXPECT_EQ(Listed(elite), r.elite_);
    EXPECT_EQ(Listed(other), r.other);
    EXPECT_EQ(Listed(chapter), r.chapter);
    EXPECT_EQ(Listed(locked), r.locked) << "a skill the account has not unlocked";
    // Frees the child id, which the next row opens again.
    FrDestroy(tome_);
  }
}

TEST_F(GmSkillTomeTest, AKnownSkillShowsStateThreeAndCannotBeLearnt) {
  const uint32_t known = Pick([](const ConstSkillRec& s) {
    return s.profession == kTomeTestProfession && !TomeTestElite(s) && s.campaign == 0;
  });
  const uint32_t fresh = GmSkListPick([&](const ConstSkillRec& s) {
    return s.usable && s.profession == kTomeTestProfession && !TomeTestElite(s) && s.campaign == 0 && s.id != known;
  });
  // Both are unlocked, so both can be selected, and the known copy is what sets them apart.
  Unlock(known), Unlock(fresh), Know(known);
  Open(kTomeTestProfession, 0);
  EXPECT_FALSE(FrIsEnabled(Kid(GM_TOME_LEARN))) << "nothing selected";
  Select(known);
  EXPECT_EQ(Selection().flags, GM_SKILL_DIALOG_STATE_KNOWN);
  EXPECT_FALSE(FrIsEnabled(Kid(GM_TOME_LEARN)));
  Select(fresh);
  EXPECT_EQ(Selection().flags, 0u);
  EXPECT_TRUE(FrIsEnabled(Kid(GM_TOME_LEARN)));
}

TEST_F(GmSkillTomeTest, TheSelectionSurvivesARefillAndLearnSendsIt) {
  const uint32_t first = Pick([](const ConstSkillRec& s) {
    return s.profession == kTomeTestProfession && !TomeTestElite(s) && s.campaign == 0;
  });
  const uint32_t second = GmSkListPick([&](const ConstSkillRec& s) {
    return s.usable && s.profession == kTomeTestProfession && !TomeTestElite(s) && s.campaign == 0 && s.id != first;
  });
  Unlock(first), Unlock(second);
  Open(kTomeTestProfession, 0);
  Select(second);
  // A newly known copy of the other skill refills the list.
  Know(first);
  // The event names first while second is selected, so a refill that moved the selection to the
  // gained skill would show below.
  GameEvtCharSkillCopyGainedRec gained{first, 0, -1};
  GameEvtSend<GameEvtCharSkillCopyGained>(&gained);
  Frame();
  EXPECT_EQ(Listed(first), 1u);
  EXPECT_EQ(Selection().skill, second);
  EXPECT_TRUE(FrIsEnabled(Kid(GM_TOME_LEARN)));
  // Checked before the click, so that the request found afterwards can only come from it.
  EXPECT_TRUE(SentOf(115).empty());
  Click(GM_TOME_LEARN);
  EXPECT_FALSE(FrExists(tome_));
  Expect(115, {{1, std::to_string(kTomeTestItem)}, {2, std::to_string(second)}});
}

TEST_F(GmSkillTomeTest, EventsThatCloseIt) {
  struct Row {
    const char* what;
    bool closes;
    // A plain function pointer: the lambdas below can capture nothing and work from constants
    // alone.
    void (*send)();
  };
  const Row rows[] = {
      {"the player loses the tome's profession", true,
       [] {
         // Professions 3 and 4 leave out the tome's profession, 1.
         GameEvtCharProfessionsRec rec{kOwn, 3, 4};
         GameEvtSend<GameEvtCharProfessions>(&rec);
       }},
      {"the player keeps it as the secondary one", false,
       [] {
         GameEvtCharProfessionsRec rec{kOwn, 3, kTomeTestProfession};
         GameEvtSend<GameEvtCharProfessions>(&rec);
       }},
      {"another agent's professions", false,
       [] {
         // The same pair as in the first row, so only the agent differs.
         GameEvtCharProfessionsRec rec{kOwn + 1, 3, 4};
         GameEvtSend<GameEvtCharProfessions>(&rec);
       }},
      {"the tome leaves its bag", true,
       [] {
         GameEvtInvItemSlotRec rec{1, kTomeTestItem, 0, 0};
         GameEvtSend<GameEvtInvItemLeft>(&rec);
       }},
      {"another item leaves", false,
       [] {
         GameEvtInvItemSlotRec rec{1, kTomeTestItem + 1, 0, 0};
         GameEvtSend<GameEvtInvItemLeft>(&rec);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Open(kTomeTestProfession, 0);
    r.send();
    Frame();
    EXPECT_EQ(!FrExists(tome_), r.closes);
    // Rows that leave the dialog open must clear it away before the next Open.
    if (FrExists(tome_)) FrDestroy(tome_);
  }
  Open(kTomeTestProfession, 0);
  Click(GM_TOME_CANCEL);
  EXPECT_FALSE(FrExists(tome_));
  // The sent messages were not read earlier in this test, so this covers the closing events above
  // as well as cancel.
  EXPECT_TRUE(SentOf(115).empty());
}

TEST_F(GmSkillTomeTest, AProfessionBeyondTheTableIsNamedByThePlaceholder) {
  Open(11, 0);
  EXPECT_EQ(log.Count("SkillTome: a tome of profession 11"), 1u);
  FrDestroy(tome_);
  Open(12, 1);
  // The text stops before the number, so it matches a line for 11 or 12 alike; a second line for
  // 12 would make the count 2.
  EXPECT_EQ(log.Count("SkillTome: a tome of profession"), 1u) << "logged once";
}

}  // namespace
