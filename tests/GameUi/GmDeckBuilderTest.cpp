// The deck builder: the profession list by agent, the skill list's fills for
// the player's owned skills and a hero's unlocked ones, the incremental
// changes and the agent query.
#include "Client/Account/AcctCliApi.h"
#include "Client/Account/AcctCliInternal.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Dolls/GmPosseRosterApi.h"
#include "Game/Windows/Panels/GmDeckBuilderApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmCommanderKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kDeckRow = 10;

class GmDeckBuilderTest : public GmCommanderKit {
 protected:
  void SetUp() override {
    GmCommanderKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    MsCliGetContext()->instanceType = 0;
  }
  void TearDown() override {
    if (window_ && FrExists(window_)) FrDestroy(window_);
    prefs_.reset();
    GmCommanderKit::TearDown();
  }
  FrId Open(uint32_t agent) {
    window_ = view().Open(int32_t(GM_CHILD_WINDOW_FIRST + kDeckRow), DeckBuilderProc, agent);
    FrSetRect(window_, Vec2{10, 10}, Vec2{460, 660});
    Frame();
    return window_;
  }
  FrId Panel() const { return FrGetChild(window_, GM_DECK_CHILD_PANEL); }
  FrId List() const { return FrGetChild(Panel(), GM_DECK_PANEL_LIST); }
  FrId Professions() const { return FrGetChild(window_, GM_DECK_CHILD_PROFESSION); }
  // How often the list holds a skill.
  uint32_t Count(uint32_t skill) const {
    uint32_t n = 0;
    FrSendMsg(List(), GM_SKLIST_COUNT, skill, reinterpret_cast<uintptr_t>(&n));
    return n;
  }
  std::vector<uint32_t> ProfessionValues() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < CtlDropListGetCount(Professions()); ++i)
      out.push_back(CtlDropListGetItemData(Professions(), int32_t(i)));
    return out;
  }
  static void SetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t bits) {
    ChCliGetContext()->ChCliAttribMsg184(agent, primary, secondary, 0);
    ChCliGetContext()->ChCliProfessionSecondaryBits(agent, bits);
  }
  static void Learn(uint32_t skill, uint32_t copies) { ChCliGetContext()->ChCliSkillMsg221(skill, copies); }

  std::unique_ptr<PrDefaultsScope> prefs_;
  FrId window_ = 0;
};

// The items: the current secondary, and every allowed profession but none
// and the primary; selected is the secondary; enabled with more than one
// item on instance type 0. A secondary equal to the primary shows as none.
TEST_F(GmDeckBuilderTest, ProfessionListByAgent) {
  struct Case {
    const char* what;
    uint32_t primary, secondary, bits, instance;
    std::vector<uint32_t> values;
    uint32_t selected;
    bool enabled;
  };
  const Case cases[] = {
      {"no secondary, two allowed", 1, 0, (1u << 2) | (1u << 5) | (1u << 1) | 1u, 0, {0, 2, 5}, 0, true},
      {"the secondary among the allowed", 3, 5, (1u << 5) | (1u << 6), 0, {5, 6}, 5, true},
      {"a secondary no longer allowed stays", 3, 7, 1u << 2, 0, {2, 7}, 7, true},
      {"nothing allowed: one item, disabled", 4, 0, 0, 0, {0}, 0, false},
      {"outside instance type 0: disabled", 1, 0, 1u << 2, 1, {0, 2}, 0, false},
      {"secondary equal to the primary: none", 2, 2, 1u << 3, 0, {0, 3}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MsCliGetContext()->instanceType = c.instance;
    SetProfessions(kGmCmdKitOwn, c.primary, c.secondary, c.bits);
    Open(kGmCmdKitOwn);
    EXPECT_EQ(ProfessionValues(), c.values);
    const int32_t sel = CtlDropListGetSelection(Professions());
    ASSERT_GE(sel, 0);
    EXPECT_EQ(CtlDropListGetItemData(Professions(), sel), c.selected);
    EXPECT_EQ(FrIsEnabled(Professions()) != 0, c.enabled);
    FrDestroy(window_);
  }
}

// The player's list holds each owned skill as many times as it is owned;
// learning and losing a copy change it, and the empty-list note comes and goes.
TEST_F(GmDeckBuilderTest, PlayerListFollowsOwnedSkills) {
  SetProfessions(kGmCmdKitOwn, 1, 0, 0);
  Open(kGmCmdKitOwn);
  EXPECT_NE(FrGetChild(Panel(), GM_DECK_PANEL_EMPTY), 0u) << "nothing owned yet";
  Learn(1, 1);
  Learn(3, 2);
  GameEvtSend<GameEvtCharSkillsKnownReplaced>();
  EXPECT_EQ(Count(1), 1u);
  EXPECT_EQ(Count(3), 2u) << "a skill owned twice is listed twice";
  EXPECT_EQ(FrGetChild(Panel(), GM_DECK_PANEL_EMPTY), 0u);
  GameEvtCharSkillCopyLostRec lost{3, 1};
  GameEvtSend<GameEvtCharSkillCopyLost>(&lost);
  EXPECT_EQ(Count(3), 1u);
}

// A hero's refill lists the account's unlocked skills of no profession, its
// primary and its secondary, leaving out titled ones.
TEST_F(GmDeckBuilderTest, HeroListsUnlockedSkillsOfItsProfessions) {
  Hero(kGmCmdKitHeroId, kGmCmdKitHero, 1);
  const uint32_t primary = 2;
  SetProfessions(kGmCmdKitHero, primary, 0, 0);
  uint32_t fits = 0, other = 0;
  for (uint32_t id = 1; id < 400 && (!fits || !other); ++id) {
    const ConstSkillRec* rec = ConstGetSkill(id);
    if (!rec || rec->title != 48 || (rec->flags & 0x2080000)) continue;
    if (!fits && (rec->profession == primary || rec->profession == 0)) fits = id;
    if (!other && rec->profession != primary && rec->profession != 0) other = id;
  }
  ASSERT_TRUE(fits && other);
  Open(kGmCmdKitHero);
  EXPECT_EQ(Count(fits), 0u);
  AcctCliContext* acct = AcctCliGetContext();
  ASSERT_NE(acct, nullptr);
  uint32_t words[32] = {};
  words[fits / 32] |= 1u << (fits % 32);
  words[other / 32] |= 1u << (other % 32);
  acct->AcctCliRecvMsg30(32, words);
  EXPECT_EQ(Count(fits), 1u);
  EXPECT_EQ(Count(other), 0u) << "another profession's skill";
}

// The list's position is kept per agent: choosing the hero and then the
// player again brings each one's back, and so does closing and opening the
// window again (closing must keep it while the list still exists).
TEST_F(GmDeckBuilderTest, ListPositionKeptPerAgentAndAcrossClosing) {
  Hero(kGmCmdKitHeroId, kGmCmdKitHero, 1);
  SetProfessions(kGmCmdKitOwn, 1, 0, 0);
  SetProfessions(kGmCmdKitHero, 2, 0, 0);
  for (uint32_t skill = 1; skill <= 80; ++skill) Learn(skill, 1);
  GameEvtSend<GameEvtCharSkillsKnownReplaced>();
  std::vector<uint32_t> words(64, ~0u);
  AcctCliGetContext()->AcctCliRecvMsg30(uint32_t(words.size()), words.data());
  const auto view = [this] { return FrGetChild(List(), GM_SKLIST_CHILD_VIEW); };
  const auto scrollTo = [&](int32_t position) {
    CtlViewSetScrollPosV(view(), position);
    Frame();
    ASSERT_EQ(CtlViewGetScrollV(view()).position, position) << "the list is too short to scroll there";
  };
  const auto choose = [&](uint32_t agent) {
    FrSendMsg(FrGetChild(window_, GM_DECK_CHILD_ROSTER), GM_POSSE_MSG_SELECT, agent, 0);
    Frame();
  };
  Open(kGmCmdKitOwn);
  choose(kGmCmdKitOwn);
  scrollTo(37);
  choose(kGmCmdKitHero);
  scrollTo(91);
  choose(kGmCmdKitOwn);
  EXPECT_EQ(CtlViewGetScrollV(view()).position, 37) << "back to the player";
  scrollTo(52);
  FrDestroy(window_);
  Frame();
  Open(kGmCmdKitOwn);
  choose(kGmCmdKitOwn);
  EXPECT_EQ(CtlViewGetScrollV(view()).position, 52) << "reopened on the player";
  choose(kGmCmdKitHero);
  EXPECT_EQ(CtlViewGetScrollV(view()).position, 91) << "then the hero";
  // They are the game-UI context's: its reset (a new sign-in) forgets them.
  EXPECT_EQ(GmContextDeckScroll(0), 52);
  FrDestroy(window_);
  Frame();
  GmContextResetRecord(GmContextGet());
  Open(kGmCmdKitOwn);
  choose(kGmCmdKitOwn);
  EXPECT_EQ(CtlViewGetScrollV(view()).position, 0) << "after the context's reset";
}

// The skill bar's query answers the shown agent.
TEST_F(GmDeckBuilderTest, AgentQueryAnswersTheShownAgent) {
  SetProfessions(kGmCmdKitOwn, 1, 0, 0);
  Open(kGmCmdKitOwn);
  uint32_t shown = 99;
  GameEvtGmDeckBuilderQueryRec q{0, &shown};
  GameEvtSend<GameEvtGmDeckBuilderQuery>(&q);
  EXPECT_EQ(shown, kGmCmdKitOwn);
}

}  // namespace
