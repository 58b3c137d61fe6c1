// The deck builder drawn through the whole chain into pixels, in the content
// set's plain art and words as the windows account shows it: the player's
// character with skills 1-12 owned (skill 3 twice) listed under its caption,
// the bar holding skills 1-8, the profession drop list and the mode button.
#include "Base/rtl/RandomApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Panels/GmDeckBuilderApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentSkImage.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmCommanderKit.h"
#include "support/gameui/GmHudStub.h"
#include "support/gameui/GmUiArt.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Draws one deck builder window from fixed data and compares it with a stored picture. The fixture
// asks for on-screen drawing; the test then loads the art, fills in professions, skills and bar,
// opens the window, sends the change events and steps frames before comparing. The data must be in
// place before the events go out, since they tell the window that it changed.
class GmDeckBuilderGoldenTest : public GmCommanderKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GmCommanderKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    MsCliGetContext()->instanceType = 0;
  }
  void TearDown() override {
    // The window goes first, while the preferences and the kit it was opened on still exist.
    if (window_ && FrExists(window_)) FrDestroy(window_);
    prefs_.reset();
    GmCommanderKit::TearDown();
  }

  std::unique_ptr<PrDefaultsScope> prefs_;
  GmHudStub h;
  FrId window_ = 0;
};

TEST_F(GmDeckBuilderGoldenTest, PlayersListAndBar) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(347, 1);
  // The pointer is parked outside the 512 by 384 corner compared below, so no hover effect gets
  // into the picture.
  input().Move(Vec2{1000, 700});
  GmUiArt::LoadInto(archive_, ContentUiArtStyle::kPlain);
  for (const auto& [file, bytes] : ContentSkImageArt())
    if (!archive_.Has(file, 0)) archive_.Add(file, 0, bytes);
  for (uint32_t skill = 1; skill <= 12; ++skill) {
    const uint32_t icon = UiGetSkillIcon(skill);
    if (icon && !archive_.Has(icon, 0)) archive_.Add(icon, 0, ContentSkImageIcon(icon));
  }
  ChCliGetContext()->ChCliAttribMsg184(kGmCmdKitOwn, 1, 0, 0);
  // Bit n allows profession n as secondary, here 2 and 5.
  ChCliGetContext()->ChCliProfessionSecondaryBits(kGmCmdKitOwn, (1u << 2) | (1u << 5));
  for (uint32_t skill = 1; skill <= 12; ++skill) ChCliGetContext()->ChCliSkillMsg221(skill, skill == 3 ? 2 : 1);
  // Slots count from 0 and skills from 1, so slot 7 holds skill 8.
  for (uint32_t slot = 0; slot < 8; ++slot) h.Put(kGmCmdKitOwn, slot, slot + 1);

  window_ = view().Open(int32_t(GM_CHILD_WINDOW_FIRST + 10), DeckBuilderProc, kGmCmdKitOwn);
  GameEvtSend<GameEvtCharSkillsKnownReplaced>();
  GameEvtCharAgentRec changed{kGmCmdKitOwn};
  GameEvtSend<GameEvtCharSkillBarChanged>(&changed);
  FrAddHandler(window_, UiCtlDlgProc, 0x59);
  FrShow(window_, 1);
  FrSetRect(window_, Vec2{4, 4}, Vec2{496, 364});
  for (int i = 0; i < 4; ++i) Frame(250);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmDeckBuilder.png", 512, 384, 2);
}

}  // namespace
