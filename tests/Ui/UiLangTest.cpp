// The language rules (which text and audio languages the player may use on
// which screen and in which territory) and the state they guard: the chosen
// languages, the temporary override and its toggle.
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Text/TextApi.h"
#include "Main/ExeStartupApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiKit.h"

namespace {

// Tests which language may be used where, and the state behind the choice. The fixture supplies
// what the rules look at: a scripted frame answers the screen query and a replaced driver service
// gives the installation's territory, both from one global, while a made-up login record sets the
// account's territory. The rules test walks a table through these with the mission client present;
// the other tests run without it and follow a language into the text system, the connection layer
// and the preferences. The chosen language and the override are kept apart, and the effective
// language is the override while one is in force.
struct UiLangWorld {
  uint32_t screen = UI_SCREEN_NONE;
  int installTerritory = 0;
};
// The hooks capture nothing and read this global when called, so a test can change the world
// halfway and the next query sees it.
UiLangWorld g_uiLangWorld;

// The rules' world: the screen that shows, the installation's territory,
// the account's.
class UiLangKit : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    prefs = std::make_unique<PrDefaultsScope>();
    g_uiLangWorld = {};
    // Starts from the services in force after the kit's own SetUp, so that only the territory
    // answer is replaced.
    ExeDriverServices services = *ExeDriverGetServices();
    services.inGetTerritory = [] { return g_uiLangWorld.installTerritory; };
    ExeDriverSetServices(&services);
    // The screen controller's answer to the screen query.
    Script(0, GameEvtUiScreenQuery::kNumber, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      *GameEvtRecordOf<GameEvtUiScreenQuery>(p1)->screen = g_uiLangWorld.screen;
      return 0u;
    });
    FrListen(Create(0, 0), GameEvtUiScreenQuery::kNumber);
    UiLangTestReset();
  }
  void TearDown() override {
    UiLangTestReset();
    // The account's territory is held by the connection layer, not by this fixture, so it is set
    // back by hand or a later test could inherit it.
    SetAccount(0);
    ExeDriverSetServices(nullptr);
    prefs.reset();
    UiKit::TearDown();
  }
  static void SetAccount(int32_t home) {
    GcLoginRecord rec{};
    rec.territory = home;
    GcAccountLoginSucceeded(rec, 0, nullptr);
  }
  std::unique_ptr<PrDefaultsScope> prefs;
};

// With the mission client, whose flag 3 lets every usable language through.
class UiLangRulesTest : public UiLangKit {
 protected:
  void SetUp() override {
    UiLangKit::SetUp();
    ASSERT_TRUE(MsCliGetContext());
  }
  void TearDown() override {
    MsCliGetContext()->instanceFlags = 0;
    UiLangKit::TearDown();
  }
};

TEST_F(UiLangRulesTest, WhoMayUseWhichLanguageWhere) {
  constexpr uint32_t T = UI_LANG_TEXT, A = UI_LANG_AUDIO;
  // Each row sets the world and asks for one language as text (T) or audio (A); reason is 0 where
  // it is allowed. With the installation in 6 at login, for example, audio 0 and 7 pass while
  // audio 2 is refused for the region.
  const struct {
    const char* name;
    uint32_t screen;
    int install;
    int32_t home;
    bool flag3;
    uint32_t language, index;
    bool allowed;
    uint32_t reason;
  } cases[] = {
      {"7 is never text", UI_SCREEN_LOGIN, 0, 0, false, 7, T, false, UI_LANG_REFUSED_UNUSABLE},
      {"audio only where supported", UI_SCREEN_LOGIN, 0, 0, false, 6, A, false, UI_LANG_REFUSED_UNUSABLE},
      {"login, installed elsewhere", UI_SCREEN_LOGIN, 0, 5, false, 8, T, true, 0},
      {"no screen, installed in 5: text 0", UI_SCREEN_NONE, 5, 0, false, 0, T, false, UI_LANG_REFUSED_REGION},
      {"login, installed in 6: audio 0", UI_SCREEN_LOGIN, 6, 0, false, 0, A, true, 0},
      {"login, installed in 6: audio 7", UI_SCREEN_LOGIN, 6, 0, false, 7, A, true, 0},
      {"login, installed in 6: audio 2", UI_SCREEN_LOGIN, 6, 0, false, 2, A, false, UI_LANG_REFUSED_REGION},
      {"mission flag 3 allows any usable", UI_SCREEN_GAME, 0, 5, true, 3, T, true, 0},
      {"store refuses 6", UI_SCREEN_STORE, 0, 0, false, 6, T, false, UI_LANG_REFUSED_STORE},
      {"store refuses above 10", UI_SCREEN_STORE, 0, 0, false, 11, T, false, UI_LANG_REFUSED_STORE},
      {"store allows 10", UI_SCREEN_STORE, 0, 0, false, 10, T, true, 0},
      {"account elsewhere: audio 7 refused", UI_SCREEN_GAME, 0, 2, false, 7, A, false, UI_LANG_REFUSED_TERRITORY},
      {"account elsewhere: text 9", UI_SCREEN_CHAR_SELECT, 0, 2, false, 9, T, true, 0},
      {"account in 5: audio 7", UI_SCREEN_GAME, 0, 5, false, 7, A, true, 0},
      {"account in 5: audio 0", UI_SCREEN_GAME, 0, 5, false, 0, A, true, 0},
      {"account in 6: text 0", UI_SCREEN_GAME, 0, 6, false, 0, T, false, UI_LANG_REFUSED_REGION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_uiLangWorld.screen = c.screen;
    g_uiLangWorld.installTerritory = c.install;
    SetAccount(c.home);
    // Written for each row, the zero included, so that the flag of one row does not let the next
    // one through.
    MsCliGetContext()->instanceFlags = c.flag3 ? MS_CLI_FLAG_PATH_2 : 0;
    // No row expects 99, so the check below also proves that an allowed language writes its 0.
    uint32_t reason = 99;
    EXPECT_EQ(UiLangIsAllowed(c.language, c.index, &reason), c.allowed);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(UiLanguageIsUsable(c.language, c.index), c.allowed) << "the other subsystems' name";
  }
  // The first values out of range, 18 and 2, are fatal, whereas a language in range that may not
  // be used, such as 7 as text, is merely refused with a reason.
  EXPECT_XQ_ASSERT(UiLangIsAllowed(18, T), "18 or more");
  EXPECT_XQ_ASSERT(UiLangIsAllowed(0, 2), "index above 1");
}

// Without a mission client (contexts get one by default): its language
// changes write its cache into the kit's read-only archive.
class UiLangTest : public UiLangKit {
 protected:
  void SetUp() override {
    MsCliShutdown();
    UiLangKit::SetUp();
  }
  void TearDown() override {
    UiLangKit::TearDown();
    // Started after the base TearDown, so that its reset of the language state still runs without
    // a mission client, as the test did.
    MsCliStartup();
  }
};

TEST_F(UiLangTest, AChosenLanguageReachesTheTextSystemTheServerAndThePreferences) {
  ASSERT_TRUE(UiLangTrySet(3, UI_LANG_TEXT));
  EXPECT_EQ(UiLangGetChosen(UI_LANG_TEXT), 3u);
  EXPECT_EQ(PrGetValue(PR_VALUE_LANGUAGE), 3u);
  EXPECT_EQ(TextGetLanguage(), 3u);
  EXPECT_EQ(GcGetLanguage(), 3u);
  ASSERT_TRUE(UiLangTrySet(4, UI_LANG_AUDIO));
  EXPECT_EQ(PrGetValue(PR_VALUE_LANGUAGE_AUDIO), 4u);
  EXPECT_EQ(UiLangGetEffective(UI_LANG_AUDIO), 4u);
  uint32_t reason = 0;
  // Text 3 is in force here, so a refusal that still stored its language would show as 7 below.
  EXPECT_FALSE(UiLangTrySet(7, UI_LANG_TEXT, &reason));
  EXPECT_EQ(reason, UI_LANG_REFUSED_UNUSABLE);
  EXPECT_EQ(UiLangGetChosen(UI_LANG_TEXT), 3u) << "a refused language changes nothing";
}

TEST_F(UiLangTest, TheOverrideTogglesBetweenTwoLanguagesAndClearingRestoresTheChosenOne) {
  UiLangSetChosen(3, UI_LANG_TEXT);
  // The same call acts by what is in force: from 3 it takes the first language, 0; from 0 it takes
  // the second, 2; from 2 it goes back to 0.
  UiLangSetOverride(0, 2, UI_LANG_TEXT);
  EXPECT_EQ(UiLangGetEffective(UI_LANG_TEXT), 0u);
  EXPECT_EQ(TextGetLanguage(), 0u);
  UiLangSetOverride(0, 2, UI_LANG_TEXT);
  EXPECT_EQ(UiLangGetEffective(UI_LANG_TEXT), 2u) << "from a to b";
  UiLangSetOverride(0, 2, UI_LANG_TEXT);
  EXPECT_EQ(UiLangGetEffective(UI_LANG_TEXT), 0u) << "and back";
  EXPECT_EQ(UiLangGetChosen(UI_LANG_TEXT), 3u);
  UiLanguageRestore();
  EXPECT_EQ(UiLangGetEffective(UI_LANG_TEXT), 3u);
  EXPECT_EQ(TextGetLanguage(), 3u);

  // The default text language (the user's, here 0) while the key is held.
  EXPECT_EQ(UiLangGetDefault(), 0u);
  UiLanguageUseFallback();
  EXPECT_EQ(UiGetLanguageCode(UI_LANG_TEXT), 0u);
  UiLanguageUseFallback();
  EXPECT_EQ(UiGetLanguageCode(UI_LANG_TEXT), 0u) << "the default in force: nothing to toggle to";
  UiLangClearOverrides();
  EXPECT_EQ(UiGetLanguageCode(UI_LANG_TEXT), 3u);

  // A new choice ends the override.
  UiLangSetOverride(0, 2, UI_LANG_TEXT);
  // 5 is neither of the override's languages nor the earlier choice 3, so no leftover state could
  // pass for it.
  UiLangSetChosen(5, UI_LANG_TEXT);
  EXPECT_EQ(UiLangGetEffective(UI_LANG_TEXT), 5u);
}

TEST_F(UiLangTest, DefaultsFollowTheUserAndTheRules) {
  UiLangSetChosen(6, UI_LANG_TEXT);
  EXPECT_EQ(UiLangGetDefaultAudio(), 0u) << "6 has no voice: the supported choice";
  // 2 has a voice, so the default audio follows the text language instead of falling to 0 as it
  // did for 6.
  UiLangSetChosen(2, UI_LANG_TEXT);
  EXPECT_EQ(UiLangGetDefaultAudio(), 2u);
  // Installed in territory 5 at login no text language passes: the user's
  // language stays the default.
  g_uiLangWorld.installTerritory = 5;
  EXPECT_EQ(UiLangGetDefault(), 0u);
  g_uiLangWorld.installTerritory = 0;
  // Text stands at 2 and audio now at 4, so the two zeros below can only come from the reset.
  UiLangSetChosen(4, UI_LANG_AUDIO);
  UiLangResetToDefaults();
  EXPECT_EQ(UiLangGetChosen(UI_LANG_TEXT), 0u);
  EXPECT_EQ(UiLangGetChosen(UI_LANG_AUDIO), 0u);
}

}  // namespace
