// The commander windows drawn through the whole chain into pixels: an agent
// commander for the hero in slot 0 with its target locked, behaviour 1 lit,
// a skill bar of four skills and its health and energy bars; a pet
// commander whose attack button is lit and enabled by a foe as the current
// target; a commander whose doll shows its hero's figure; the posse roster
// of the player and two heroes with Kai chosen.
#include "Base/rtl/RandomApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Dolls/GmPosseRosterApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentGameUi.h"
#include "support/gameui/GmCommanderKit.h"
#include "support/gameui/GmFigureStandIn.h"
#include "support/gameui/GmHudStub.h"

#include <gtest/gtest.h>

namespace {

class GmCommanderGoldenTest : public GmCommanderKit {
 protected:
  bool OnScreen() const override { return true; }
  void AddArt(ContentUiArtStyle style = ContentUiArtStyle::kPatterned) {
    // The pointer away from the windows: no glow.
    input().Move(Vec2{1000, 700});
    for (const ContentUiFile& f : ContentUiArtFiles(style))
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    for (const ContentUiFile& f : ContentGameUiHudArt())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    archive_.Add(301080, 0, ContentAtex(128, 32, 322));
    archive_.Add(293019, 0, ContentAtex(64, 16, 323));
  }
  // A character view with its bars.
  void Bars(uint32_t agent, float health, float energy) {
    av->DeclareView(agent);
    AvRecView* v = av->Edit(agent);
    v->agentKind = 219;
    v->health = AvBarRecord{health, 480, 0, 1, 0};
    v->energy = AvBarRecord{energy, 30, 0, 1, 0};
  }
  GmHudStub h;
};

TEST_F(GmCommanderGoldenTest, AgentCommanderLockedBehaviour1) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(326, 1);
  AddArt();
  Hero(kGmCmdKitHeroId, kGmCmdKitHero, 1);
  GmHeroCmdAssign(kGmCmdKitHeroId);
  Character(kGmCmdKitFoe, 3);
  Target(kGmCmdKitHero, kGmCmdKitFoe);
  Bars(kGmCmdKitHero, 0.7f, 0.4f);
  for (uint32_t slot = 0; slot < 4; ++slot) h.Put(kGmCmdKitHero, slot, slot + 1);
  const FrId w = OpenAgent(0, kGmCmdKitHero, Vec2{240, 80});
  FrSetRect(w, Vec2{8, 8}, Vec2{240, 80});
  for (int i = 0; i < 4; ++i) Frame(250);
  Frame(0);
  // One pixel in 100: in some whole-suite orders the skill bar's empty slots
  // draw a rim detail in another slot (52 of 2,048 pixels). Overlapping
  // models at one frame depth are ordered by renderer ids, which are reused
  // in an order the process's history sets; the layout is what this checks.
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmAgentCommander.png", 256, 128, 2, 2, 100);
  FrDestroy(w);
}

TEST_F(GmCommanderGoldenTest, PetCommanderAttackEnabled) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(326, 2);
  AddArt();
  Pet(kGmCmdKitPlayerPet, kGmCmdKitOwn, 0);
  Character(kGmCmdKitFoe, 3);
  Bars(kGmCmdKitOwn, 0.5f, 0.8f);
  const FrId w = OpenPet(30, kGmCmdKitOwn, Vec2{240, 60});
  FrSetRect(w, Vec2{8, 8}, Vec2{240, 60});
  CurrentTarget(kGmCmdKitFoe);
  for (int i = 0; i < 4; ++i) Frame(250);
  Frame(0);
  ASSERT_TRUE(FrIsEnabled(FrGetChild(w, GM_PCMD_CHILD_ATTACK)));
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmPetCommander.png", 256, 128, 2);
  FrDestroy(w);
}

// The doll's square under the skill bar holds the hero's figure on its panel.
TEST_F(GmCommanderGoldenTest, AgentCommanderWithDoll) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(326, 3);
  AddArt(ContentUiArtStyle::kPlain);
  GmFigureStandIn(archive_);
  Hero(kGmCmdKitHeroId, kGmCmdKitHero, 2);
  GmHeroCmdAssign(kGmCmdKitHeroId);
  Bars(kGmCmdKitHero, 0.9f, 0.6f);
  const FrId w = OpenAgent(0, kGmCmdKitHero, Vec2{240, 160});
  FrSetRect(w, Vec2{8, 8}, Vec2{240, 160});
  for (int i = 0; i < 4; ++i) Frame(250);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmAgentCommanderDoll.png", 256, 256, 2, 2);
  FrDestroy(w);
}

// Three portraits, the player's and two heroes', then placeholders; the
// chosen one framed in gold on its own backdrop colour.
TEST_F(GmCommanderGoldenTest, PosseRosterOfThree) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(326, 4);
  AddArt(ContentUiArtStyle::kPlain);
  GmFigureStandIn(archive_);
  Hero(kGmCmdKitHeroId, kGmCmdKitHero);
  Hero(kGmCmdKitHero2Id, kGmCmdKitHero2);
  const FrId r = FrCreate(0, 0, 0, GmPosseRosterProc, 0, nullptr);
  FrSetRect(r, Vec2{8, 8}, Vec2{240, 80});
  Follower(0, kGmCmdKitHero, 1, true);
  Follower(0, kGmCmdKitHero2, 1, true);
  FrSendMsg(r, GM_POSSE_MSG_SELECT, kGmCmdKitHero, 0);
  for (int i = 0; i < 4; ++i) Frame(250);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmPosseRoster.png", 256, 256, 2, 2);
  FrDestroy(r);
}

}  // namespace
