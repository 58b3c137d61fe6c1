// The character-select screen drawn through the whole chain (renderer,
// Direct3D 9 layer, GL executor) in its form: two characters' cards and an
// empty slot, the selected one's info panel over its background, the
// create button, the status and sort choices.
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Graphics/GrApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSummaryApi.h"
#include "support/ui/UiGoldenKit.h"
#include "support/ui/UiTextLines.h"

#include <string>
#include <vector>

namespace {

class UiChSelectGoldenTest : public UiGoldenKit {
 protected:
  void TearDown() override {
    GcAccountTestReset();
    MsCliResetDerivedMasks();
    PrTestReset();
    ParamSetFlag(PARAM_PREFRESETLOCAL, savedReset);
    UiGoldenKit::TearDown();
  }
  uint32_t savedReset = 0;
  // Two characters and an empty slot on an account of territory 4, the
  // first one selected.
  void Account() {
    UseUiForms();
    savedReset = ParamGetFlag(PARAM_PREFRESETLOCAL);
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    PrLoad();
    GrDeviceSetOption(device, GrDeviceGetMode(device), 19,
                      GrDeviceGetOption(device, 19) | UI_CH_SELECTOR_RENDER_TARGETS);
    MsCliContext* masks = MsCliGetContext();
    masks->maskW1 = 0x3, masks->maskW3 = 0, masks->maskW4 = 0x3;
    for (const char16_t* name : {u"Tamsin Vale", u"Oren Ash"}) {
      GcCharacterSummary* e = GcAccountFindOrAddCharacter(name);
      ASSERT_NE(e, nullptr);
      UiChSummary s;
      s.appearance = ChCliPackField(3, name[0] == u'O' ? 2 : 1);
      s.level = 20;
      Array<uint8_t> bytes;
      UiChSummaryEncode(s, &bytes);
      std::copy(bytes.begin(), bytes.end(), e->appearance);
      e->appearanceSize = bytes.Count();
    }
    GcLoginRecord login{};
    login.territory = 4;
    login.contentMask = 1;
    const GcUpgradeEntry slots = {1, 1};
    GcAccountLoginSucceeded(login, sizeof slots, reinterpret_cast<const uint8_t*>(&slots));
    GcAccountSetCharacterName(u"Tamsin Vale");
  }
};

TEST_F(UiChSelectGoldenTest, CardsInfoPanelAndButtons) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  UseUiStrings(0);
  Account();
  const FrId screen = FrCreate(host, 0, 1, UiChSelectProc, 0, u"ChSelect");
  // The bottom row of buttons (whose look an earlier test's activation can
  // leave behind) lies below the picture; the row above it is in.
  FrSetRect(screen, {0, -40}, {400, 340});
  MouseAt(EVT_MOUSE_MOVE, 1100, 800, 0);
  for (int i = 0; i < 150; ++i) Frame();
  ExpectCorner("tests/Ui/data/UiChSelectScreen.png", 400, 300);
}

// The screen as make run shows it on a screen of 1024 x 768, in the
// start-up's fonts and the set's words: every line whole, none over another.
TEST_F(UiChSelectGoldenTest, WholeScreenInWords) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  UseUiFonts();
  UseUiWords();
  Account();
  const FrId screen = FrCreate(host, 0, 1, UiChSelectProc, 0, u"ChSelect");
  FrSetRect(screen, {0, 0}, {1024, 768});
  MouseAt(EVT_MOUSE_MOVE, 1100, 800, 0);
  for (int i = 0; i < 150; ++i) Frame();
  ExpectCorner("tests/Ui/data/UiChSelectScreenWords.png", 1024, 768);
  const UiTextLines lines;
  Frame();
  EXPECT_GT(lines.Shown().size(), 10u);
  EXPECT_EQ(lines.Overlaps(), std::vector<std::string>{});
}

}  // namespace
