// The skill learning page opened by the server half's notice 204 of kind
// 10: the taught skills with their states for the player's character, the
// cost against skill points (counter 13) and gold, the learn request the
// server half receives and the answers that end it.
#include "Base/rtl/ArrayApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmSkListKit.h"
#include "support/gameui/GmVendorKit.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLearnElite = 0x4, kLearnVariant = 0x400000, kLearnNoKnownTest = 0x10, kLearnNone = 3422;

class VnLearnSkillTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    sound.Start();
    auto plain = [](const ConstSkillRec& s) {
      return !(s.flags & (kLearnElite | kLearnVariant | kLearnNoKnownTest)) && s.counterpart == kLearnNone;
    };
    for (uint32_t i = 0; i < 4; ++i) skills_[i] = GmSkListPick(plain, i);
    ASSERT_TRUE(skills_[3]) << "the constant table lacks plain skills";
  }
  void TearDown() override {
    prefs_.reset();
    GmVendorKit::TearDown();
  }

  // Notice 204 of kind 10 after the pairs 132 collects (bit 31 the flag).
  FrId Open(const std::vector<std::pair<uint32_t, bool>>& taught) {
    Begin(11);
    std::vector<uint32_t> words;
    for (const auto& [skill, flag] : taught) words.push_back(skill | (flag ? 0x80000000u : 0));
    if (!words.empty()) Send(132, {{2, LoopbackHexWords(words)}});
    Send(204, {{1, std::to_string(VN_PAGE_LEARN_SKILL)}});
    return Page(VN_PAGE_LEARN_SKILL);
  }
  // Counters 13 (skill points) and 14 (skills bought and points), f14 and f15 of 234.
  void Counters(uint32_t points, uint32_t bought) {
    Send(234, {{14, std::to_string(points)}, {15, std::to_string(bought)}});
  }
  void Known(uint32_t skill) { Send(221, {{1, std::to_string(skill)}, {2, "1"}}); }
  void Refuse(uint32_t kind, uint32_t code) { Send(199, {{1, std::to_string(kind)}, {2, std::to_string(code)}}); }

  static FrId List(FrId page) { return FrGetChild(page, VN_LEARN_CHILD_LIST); }
  static uint32_t StateOf(FrId page, uint32_t skill) {
    FrSendMsg(List(page), GM_SKLIST_SELECT, skill, 0);
    GmSkListRecord sel{};
    FrSendMsg(List(page), GM_SKLIST_SELECTION, reinterpret_cast<uintptr_t>(&sel), 0);
    return sel.skill == skill ? sel.flags : 0xFF;
  }
  static void Choose(FrId page, uint32_t skill) { FrSendMsg(List(page), GM_SKLIST_SELECT, skill, 0); }
  static bool Enabled(FrId page) { return FrIsEnabled(FrGetChild(page, VN_LEARN_CHILD_LEARN)) != 0; }
  static std::string Cost(FrId page) {
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(page, VN_LEARN_CHILD_COST), &text);
    std::string out;
    for (uint32_t i = 0; i < text.Count() && text[i]; ++i) out += text[i] < 0x80 ? char(text[i]) : '?';
    return out;
  }
  std::vector<uint32_t> Choices() {
    std::vector<uint32_t> out;
    for (const std::vector<uint32_t>& w : Requests(65))
      if (!w.empty()) out.push_back(w[0]);
    return out;
  }

  uint32_t skills_[4] = {};

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

// {the pair's flag, known to the character} -> the entry's state, in the
// order taught; a known skill cannot be chosen for learning.
TEST_F(VnLearnSkillTest, EntriesTakeTheirStateFromTheFlagAndTheKnownSkills) {
  Known(skills_[2]);
  Known(skills_[3]);
  // A skill id outside the table, and skill 0 (no skill), are left out (the list would refuse them).
  const FrId page = Open({{skills_[0], false}, {skills_[1], true}, {5000, false}, {0, false}, {skills_[2], false},
                          {skills_[3], true}});
  ASSERT_TRUE(page);
  const uint32_t states[4] = {0, VN_LEARN_STATE_ELITE, VN_LEARN_STATE_KNOWN,
                              VN_LEARN_STATE_ELITE | VN_LEARN_STATE_KNOWN};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(StateOf(page, skills_[i]), states[i]) << i;
  Counters(3, 3);
  CarriedGold(5000);
  Choose(page, skills_[2]);
  EXPECT_FALSE(Enabled(page)) << "a known skill";
  Choose(page, skills_[1]);
  EXPECT_TRUE(Enabled(page));
}

// In variant mode a base skill with an alternate is listed as its
// alternate, and learning the alternate names the base skill.
TEST_F(VnLearnSkillTest, VariantModeListsAlternatesAndLearnsTheirBase) {
  const uint32_t base = GmSkListPick([](const ConstSkillRec& s) {
    return !(s.flags & kLearnVariant) && s.counterpart != kLearnNone && s.counterpart != s.id;
  });
  ASSERT_TRUE(base) << "the constant table lacks a skill with an alternate";
  const uint32_t variant = ConstGetSkill(base)->counterpart;
  struct Case {
    uint32_t skill;
    bool mode;
    uint32_t listed;
  };
  const Case cases[] = {{base, true, variant}, {base, false, base}, {skills_[0], true, skills_[0]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skill) + (c.mode ? " in variant mode" : ""));
    EXPECT_EQ(VnLearnSkillEntry(c.skill, 0, c.mode).skill, c.listed);
  }
  EXPECT_EQ(VnLearnSkillRequestId(base), base) << "a base skill asks for itself";
  // The listed variant is asked for through the skill its record names.
  const ConstSkillRec* listed = ConstGetSkill(variant);
  if ((listed->flags & kLearnVariant) && listed->counterpart != kLearnNone)
    EXPECT_EQ(VnLearnSkillRequestId(variant), listed->counterpart);
  // A skill id from the server outside the table: listed as it is, no request change.
  EXPECT_EQ(VnLearnSkillEntry(5000, 1, true).skill, 5000u);
  EXPECT_EQ(VnLearnSkillEntry(5000, 1, true).flags, VN_LEARN_STATE_ELITE);
  EXPECT_EQ(VnLearnSkillRequestId(5000), 5000u);
}

// {skill points, counter 14, gold} -> the learn button; the price by
// counter 14 - counter 13 (a negative difference reads the first price),
// and the point cost in the warning markup without points.
TEST_F(VnLearnSkillTest, ThePriceAndThePointsDecideTheLearnButton) {
  struct Case {
    const char* name;
    uint32_t points, counter14, gold;
    bool enabled, warned;
  };
  const Case cases[] = {
      {"none bought, 50 gold", 3, 3, 50, true, false},
      {"none bought, 49 gold", 3, 3, 49, false, true},
      {"20 bought, 1000 gold", 3, 23, 1000, true, false},
      {"25 bought, 1000 gold", 3, 28, 1000, true, false},
      {"25 bought, 999 gold", 3, 28, 999, false, true},
      {"counter 14 below 13, 50 gold", 3, 2, 50, true, false},
      {"no points, gold enough", 0, 0, 100000, false, true},
  };
  Counters(1, 1);  // a counter set from 0 is no news: the page reads these first
  const FrId page = Open({{skills_[0], false}});
  ASSERT_TRUE(page);
  Choose(page, skills_[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counters(c.points, c.counter14);
    CarriedGold(c.gold);  // counter 14 alone is no news to the page: the gold refreshes it
    EXPECT_EQ(Enabled(page), c.enabled);
    EXPECT_EQ(Cost(page).find("@Warning") != std::string::npos, c.warned) << Cost(page);
  }
}

// One request at a time: the learnt skill (221) is re-added as known, ends
// the request and plays the sound; skill 3's report changes no entry but
// ends a request for skill 3; a refusal of kind 10 shows its box, even with
// nothing pending, in place of the last one.
TEST_F(VnLearnSkillTest, ALearnWaitsForTheSkillOrARefusal) {
  const FrId page = Open({{skills_[0], false}, {skills_[1], false}});
  ASSERT_TRUE(page);
  Counters(3, 3);
  CarriedGold(500);
  Choose(page, skills_[0]);
  Choices();
  Press(page, VN_LEARN_CHILD_LEARN);
  EXPECT_EQ(Choices(), (std::vector<uint32_t>{skills_[0] | 0x0A000000}));
  EXPECT_FALSE(Enabled(page));
  Known(skills_[1]);
  EXPECT_FALSE(Enabled(page)) << "another skill learnt";
  EXPECT_EQ(StateOf(page, skills_[1]), VN_LEARN_STATE_KNOWN);
  Choose(page, skills_[0]);
  EXPECT_FALSE(sound.Played(VN_SOUND_LEARN));
  Known(skills_[0]);
  EXPECT_TRUE(sound.Played(VN_SOUND_LEARN));
  EXPECT_EQ(StateOf(page, skills_[0]), VN_LEARN_STATE_KNOWN);

  EXPECT_FALSE(FrGetChild(page, VN_LEARN_CHILD_BOX));
  Refuse(VN_PAGE_LEARN_SKILL, 1);
  const FrId first = FrGetChild(page, VN_LEARN_CHILD_BOX);
  EXPECT_TRUE(first) << "a refusal with nothing pending";
  Refuse(VN_PAGE_UNLOCK_SKILL, 1);
  EXPECT_EQ(FrGetChild(page, VN_LEARN_CHILD_BOX), first) << "a refusal for another page";
  Refuse(VN_PAGE_LEARN_SKILL, 2);
  EXPECT_NE(FrGetChild(page, VN_LEARN_CHILD_BOX), first);

  // A request for skill 3: its report ends it without touching the list.
  const FrId three = Open({{3, false}, {skills_[2], false}});
  ASSERT_TRUE(three);
  Choose(three, 3);
  ASSERT_TRUE(Enabled(three));
  Press(three, VN_LEARN_CHILD_LEARN);
  EXPECT_FALSE(Enabled(three));
  Known(3);
  EXPECT_EQ(StateOf(three, 3), 0u) << "skill 3 is not re-added";
  Choose(three, skills_[2]);
  EXPECT_TRUE(Enabled(three)) << "the request for 3 is over";
}

// A trainer may speak before the player's inventory arrives: no gold, no learning.
TEST_F(VnLearnSkillTest, WithoutTheInventoryThereIsNoGoldToLearnWith) {
  Send(325, {{1, std::to_string(kGmVendorKitPlayer)}});
  Counters(3, 3);
  const FrId page = Open({{skills_[0], false}});
  ASSERT_TRUE(page);
  Choose(page, skills_[0]);
  EXPECT_FALSE(Enabled(page));
  EXPECT_NE(Cost(page).find("@Warning"), std::string::npos) << Cost(page);
}

// A request the sender refused (own object flag 0x10) leaves the page idle.
TEST_F(VnLearnSkillTest, ARequestNotSentLeavesThePageIdle) {
  const FrId page = Open({{skills_[0], false}});
  ASSERT_TRUE(page);
  Counters(3, 3);
  CarriedGold(500);
  Choose(page, skills_[0]);
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Choices();
  Press(page, VN_LEARN_CHILD_LEARN);
  EXPECT_TRUE(Choices().empty());
  EXPECT_TRUE(Enabled(page));
}

// The player's own professions changing (184) close the window; another
// character's do nothing.
TEST_F(VnLearnSkillTest, TheOwnCharactersProfessionsCloseTheWindow) {
  OwnCharacterOf(1);
  ASSERT_TRUE(Open({{skills_[0], false}}));
  Send(184, {{1, std::to_string(kGmVendorKitOwnAgent + 1)}, {2, "2"}, {3, "0"}, {4, "0"}});
  ASSERT_TRUE(Window()) << "another character";
  Send(184, {{1, std::to_string(kGmVendorKitOwnAgent)}, {2, "2"}, {3, "0"}, {4, "0"}});
  EXPECT_FALSE(Window());
}

}  // namespace
