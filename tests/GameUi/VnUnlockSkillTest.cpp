// The skill unlock page opened by the server half's notice 196 of kind 16:
// the lists of message 226, the price of the chosen skill against the
// reward points (counter 11), the unlock and profession requests the server
// half receives, and the answers that end a request.
#include "AcctProto.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmSkListKit.h"
#include "support/gameui/GmVendorKit.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kUSkillElite = 0x4, kUSkillVariant = 0x400000, kUSkillNone = 3422;

class VnUnlockSkillTest : public GmVendorKit {
 protected:
  void SetUp() override {
    AcctCliInstallFactory();
    GmVendorKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    sound.Start();
    plain_ = GmSkListPick([](const ConstSkillRec& s) { return !(s.flags & (kUSkillElite | kUSkillVariant)); });
    plain2_ = GmSkListPick([](const ConstSkillRec& s) { return !(s.flags & (kUSkillElite | kUSkillVariant)); }, 1);
    elite_ = GmSkListPick([](const ConstSkillRec& s) { return (s.flags & kUSkillElite) && !(s.flags & kUSkillVariant); });
    ASSERT_TRUE(plain_ && plain2_ && elite_) << "the constant table lacks plain or elite skills";
  }

  void TearDown() override {
    prefs_.reset();
    GmVendorKit::TearDown();
  }

  FrId Open() {
    Begin(11);
    Notice196(VN_PAGE_UNLOCK_SKILL, 0);
    return Page(VN_PAGE_UNLOCK_SKILL);
  }
  // Message 226 after the lists 225 collects: A the unlocked ids, B the lockable ones.
  void Lists(uint32_t kind, const std::vector<uint32_t>& unlocked, const std::vector<uint32_t>& lockable) {
    if (!unlocked.empty()) Send(225, {{1, "3"}, {3, LoopbackHexWords(unlocked)}});
    if (!lockable.empty()) Send(225, {{1, "2"}, {3, LoopbackHexWords(lockable)}});
    Send(226, {{1, std::to_string(kind)}});
  }
  void Points(uint32_t points) { Send(234, {{12, std::to_string(points)}}); }
  void Refuse(uint32_t kind, uint32_t code) { Send(199, {{1, std::to_string(kind)}, {2, std::to_string(code)}}); }
  void Done(uint32_t kind) { Send(205, {{1, std::to_string(kind)}}); }

  static FrId List(FrId page) { return FrGetChild(page, VN_USKILL_CHILD_LIST); }
  static void Choose(FrId page, uint32_t skill) { FrSendMsg(List(page), GM_SKLIST_SELECT, skill, 0); }
  static GmSkListRecord Selection(FrId page) {
    GmSkListRecord sel{};
    FrSendMsg(List(page), GM_SKLIST_SELECTION, reinterpret_cast<uintptr_t>(&sel), 0);
    return sel;
  }
  static uint32_t Count(FrId page, uint32_t skill) {
    uint32_t n = 0;
    FrSendMsg(List(page), GM_SKLIST_COUNT, skill, reinterpret_cast<uintptr_t>(&n));
    return n;
  }
  static bool Enabled(FrId page, int32_t id) { return FrIsEnabled(FrGetChild(page, id)) != 0; }
  static bool Visible(FrId page, int32_t id) { return FrIsVisible(FrGetChild(page, id)) != 0; }
  // The dialog choices (client message 65) sent since the last call.
  std::vector<uint32_t> Choices() {
    std::vector<uint32_t> out;
    for (const std::vector<uint32_t>& w : Requests(65))
      if (!w.empty()) out.push_back(w[0]);
    return out;
  }

  uint32_t plain_ = 0, plain2_ = 0, elite_ = 0;

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

// The lists mark unlocked skills (flags bit 0 set: not unlockable) and keep
// lockable ones selectable; a new list replaces the old one.
TEST_F(VnUnlockSkillTest, TheServersListsFillTheListAndReplaceIt) {
  const FrId page = Open();
  ASSERT_TRUE(page);
  Lists(VN_PAGE_UNLOCK_SKILL, {plain_, elite_}, {plain2_});
  for (uint32_t s : {plain_, elite_, plain2_}) EXPECT_EQ(Count(page, s), 1u) << s;
  Choose(page, plain_);
  EXPECT_EQ(Selection(page).flags & 1, 1u) << "an unlocked skill";
  Choose(page, plain2_);
  EXPECT_EQ(Selection(page).flags & 1, 0u) << "a lockable skill";
  Lists(VN_PAGE_UNLOCK_ITEM, {}, {elite_});
  EXPECT_EQ(Count(page, plain_), 1u) << "a list for another page";
  Lists(VN_PAGE_UNLOCK_SKILL, {}, {elite_});
  EXPECT_EQ(Count(page, plain_), 0u);
  EXPECT_EQ(Count(page, elite_), 1u);
}

// Ids past the skill table, in a list or unlocked, are left out: run on the
// real fatal path, where the skill table's lookup would end the program.
using VnUnlockSkillDeathTest = VnUnlockSkillTest;
TEST_F(VnUnlockSkillDeathTest, SkillsPastTheTableAreLeftOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        const FrId page = Open();
        Lists(VN_PAGE_UNLOCK_SKILL, {kUSkillNone, plain_}, {0xFFFFu});
        GameEvtSend<GameEvtAcctSkillUnlocked>(0x10000u);
        std::_Exit(Count(page, plain_) == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// {chosen skill, reward points} -> {price shown, unlock button}: 1000 for a
// plain skill, 3000 for an elite one, nothing for an unlocked entry.
TEST_F(VnUnlockSkillTest, TheChosenSkillsPriceDecidesTheUnlockButton) {
  struct Case {
    const char* name;
    int which;  // 0 a lockable plain skill, 1 a lockable elite one, 2 an unlocked one
    uint32_t points;
    bool price, unlock;
  };
  const Case cases[] = {
      {"plain, 999 points", 0, 999, true, false},
      {"plain, 1000 points", 0, 1000, true, true},
      {"elite, 2999 points", 1, 2999, true, false},
      {"elite, 3000 points", 1, 3000, true, true},
      {"unlocked, 5000 points", 2, 5000, false, false},
  };
  const FrId page = Open();
  ASSERT_TRUE(page);
  Lists(VN_PAGE_UNLOCK_SKILL, {plain_}, {plain2_, elite_});
  const uint32_t skills[3] = {plain2_, elite_, plain_};
  EXPECT_FALSE(Visible(page, VN_USKILL_CHILD_PRICE)) << "nothing chosen yet";
  EXPECT_FALSE(Enabled(page, VN_USKILL_CHILD_UNLOCK));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points(c.points);
    Choose(page, skills[c.which]);
    EXPECT_EQ(Visible(page, VN_USKILL_CHILD_PRICE), c.price);
    EXPECT_EQ(Enabled(page, VN_USKILL_CHILD_UNLOCK), c.unlock);
  }
  // Counter 11 rising refreshes the button without a new choice.
  Points(100);
  Choose(page, plain2_);
  EXPECT_FALSE(Enabled(page, VN_USKILL_CHILD_UNLOCK));
  Points(1000);
  EXPECT_TRUE(Enabled(page, VN_USKILL_CHILD_UNLOCK));
}

// One request at a time: the button stays disabled until the answer of kind
// 16; an answer of another kind leaves the page waiting; a second refusal
// replaces the first box; done plays the sound.
TEST_F(VnUnlockSkillTest, AnUnlockWaitsForTheAnswerOfItsKind) {
  const FrId page = Open();
  ASSERT_TRUE(page);
  Points(5000);
  Lists(VN_PAGE_UNLOCK_SKILL, {}, {plain2_, elite_});
  Choose(page, plain2_);
  Choices();
  Press(page, VN_USKILL_CHILD_UNLOCK);
  EXPECT_EQ(Choices(), (std::vector<uint32_t>{(plain2_ & 0xFFFF) | 0x10000000}));
  EXPECT_FALSE(Enabled(page, VN_USKILL_CHILD_UNLOCK));
  Choose(page, elite_);
  EXPECT_FALSE(Enabled(page, VN_USKILL_CHILD_UNLOCK)) << "another choice while waiting";
  Refuse(VN_PAGE_UNLOCK_ITEM, 1);
  EXPECT_FALSE(Enabled(page, VN_USKILL_CHILD_UNLOCK)) << "a refusal for the item page";
  EXPECT_FALSE(FrGetChild(page, VN_USKILL_CHILD_BOX));
  Refuse(VN_PAGE_UNLOCK_SKILL, 1);
  EXPECT_TRUE(Enabled(page, VN_USKILL_CHILD_UNLOCK));
  const FrId first = FrGetChild(page, VN_USKILL_CHILD_BOX);
  EXPECT_TRUE(first);
  Press(page, VN_USKILL_CHILD_UNLOCK);
  Refuse(VN_PAGE_UNLOCK_SKILL, 2);
  const FrId second = FrGetChild(page, VN_USKILL_CHILD_BOX);
  EXPECT_TRUE(second);
  EXPECT_NE(first, second) << "the first box is replaced, not stacked";
  EXPECT_FALSE(sound.Played(VN_SOUND_UNLOCK));
  Press(page, VN_USKILL_CHILD_UNLOCK);
  Done(VN_PAGE_UNLOCK_ITEM);
  EXPECT_FALSE(sound.Played(VN_SOUND_UNLOCK));
  Done(VN_PAGE_UNLOCK_SKILL);
  EXPECT_TRUE(sound.Played(VN_SOUND_UNLOCK));
  EXPECT_TRUE(Enabled(page, VN_USKILL_CHILD_UNLOCK));
}

// {flags, alternate} -> {the unlock request, the entry an account unlock
// re-marks}: a variant unlocks through its base skill, and the base's
// unlock re-marks the variant.
TEST_F(VnUnlockSkillTest, AVariantUnlocksThroughItsBaseSkill) {
  struct Case {
    const char* name;
    uint32_t flags, alternate;
    uint32_t request, listed;
  };
  const Case cases[] = {
      {"variant of 12", kUSkillVariant, 12, 12 | 0x10000000, 40},
      {"variant without alternate", kUSkillVariant, kUSkillNone, 40 | 0x10000000, 40},
      {"base of variant 12", 0, 12, 40 | 0x10000000, 12},
      {"plain skill", kUSkillElite, kUSkillNone, 40 | 0x10000000, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConstSkillRec s{};
    s.id = 40;
    s.flags = c.flags;
    s.counterpart = c.alternate;
    EXPECT_EQ(VnUnlockSkillRequest(s), c.request);
    EXPECT_EQ(VnUnlockSkillListedId(s), c.listed);
  }
  // Through the page: the unlock of a skill with an alternate re-marks the listed alternate.
  const uint32_t base = GmSkListPick([](const ConstSkillRec& s) {
    return !(s.flags & kUSkillVariant) && s.counterpart != kUSkillNone && s.counterpart != s.id;
  });
  ASSERT_TRUE(base) << "the constant table lacks a skill with an alternate";
  const uint32_t listed = ConstGetSkill(base)->counterpart;
  const FrId page = Open();
  ASSERT_TRUE(page);
  Lists(VN_PAGE_UNLOCK_SKILL, {}, {listed, plain2_});
  GameEvtSend<GameEvtAcctSkillUnlocked>(base);
  ASSERT_EQ(Count(page, listed), 1u);
  Choose(page, listed);
  EXPECT_EQ(Selection(page).flags & 1, 1u) << "re-marked unlocked";
  Choose(page, plain2_);
  EXPECT_EQ(Selection(page).flags & 1, 0u) << "the others stay lockable";
  GameEvtSend<GameEvtAcctSkillUnlocked>(plain_);
  EXPECT_EQ(Count(page, plain_), 0u) << "a skill not listed is not added";
}

// Child 8-17 read professions 1-8, 10, 9; the player's primary one is
// toggled on; a press clears the list and asks for that profession's.
TEST_F(VnUnlockSkillTest, AProfessionButtonAsksForItsList) {
  const uint32_t want[10] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
  for (int32_t child = VN_USKILL_CHILD_PROFESSION_FIRST; child <= VN_USKILL_CHILD_PROFESSION_LAST; ++child)
    EXPECT_EQ(VnUnlockSkillProfession(child), want[child - VN_USKILL_CHILD_PROFESSION_FIRST]) << child;
  EXPECT_EQ(VnUnlockSkillProfession(VN_USKILL_CHILD_LIST), 0u);
  const FrId page = Open();
  ASSERT_TRUE(page);
  Lists(VN_PAGE_UNLOCK_SKILL, {plain_}, {plain2_});
  Choose(page, plain2_);
  Choices();
  const int32_t three = VN_USKILL_CHILD_PROFESSION_FIRST + 2;
  FrNotifyParent(FrGetChild(page, three), CTL_NOTIFY_BTN_CHECKED, 0, 0);
  EXPECT_EQ(Choices(), (std::vector<uint32_t>{0x10030000}));
  EXPECT_EQ(Count(page, plain_) + Count(page, plain2_), 0u);
  EXPECT_FALSE(Visible(page, VN_USKILL_CHILD_PRICE));
  EXPECT_FALSE(Enabled(page, VN_USKILL_CHILD_UNLOCK));
}

// The sender refuses while the own object has flag 0x10: nothing goes
// pending and the button stays usable.
TEST_F(VnUnlockSkillTest, AnUnlockNotSentLeavesThePageIdle) {
  const FrId page = Open();
  ASSERT_TRUE(page);
  Points(5000);
  Lists(VN_PAGE_UNLOCK_SKILL, {}, {plain2_});
  Choose(page, plain2_);
  Choices();
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Press(page, VN_USKILL_CHILD_UNLOCK);
  EXPECT_TRUE(Choices().empty());
  EXPECT_TRUE(Enabled(page, VN_USKILL_CHILD_UNLOCK));
}

// {page height, a feature held} -> whether the account features summary
// shows: it gives way when less than 250 units would be left for the list.
TEST_F(VnUnlockSkillTest, TheSummaryGivesWayToTheList) {
  AcctClient* account = AcctClientGet();
  ASSERT_NE(account, nullptr);
  const FrId page = OpenLonePage(VN_PAGE_UNLOCK_SKILL, VnUnlockSkillProc, u"VnUnlockSkill");
  ASSERT_TRUE(page);
  struct Case {
    float height;
    uint32_t held;
    bool shown;
  };
  for (const Case& c : {Case{700, 0, false}, Case{700, 3, true}, Case{300, 3, false}, Case{700, 3, true}}) {
    account->AcctCliRecvMsg16(5, c.held, 0);
    FrSetRect(page, Vec2{4, 4}, Vec2{500, c.height});
    Frame();
    EXPECT_EQ(Visible(page, VN_USKILL_CHILD_SUMMARY), c.shown) << c.height << " " << c.held;
  }
}

}  // namespace
