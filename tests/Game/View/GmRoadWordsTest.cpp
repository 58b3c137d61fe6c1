// make run's in-game accounts as a player meets them, with the demo
// content's words: the program started in-process against the loopback
// servers, each account's game-server script played into the map, then
// every window the start menu opens, the template windows, the party window,
// the world map and the options window's windows page opened one after the
// other among what the script opens itself. The road
// kit fails the test for every text drawn on the way that does not read as
// words (an id without a word, a placeholder, a fixup the text layer could
// not resolve, an invalid string) or does not fit its place.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiRootApi.h"
#include "support/gameui/GmRoadKit.h"
#include "support/ui/UiKitCore.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/ui/UiRoadKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kGmRoadWordsWidth = 800, kGmRoadWordsHeight = 600;
// The window rows of the template windows: code, load, manage and save.
constexpr uint32_t kGmRoadWordsTemplatesFirst = 46, kGmRoadWordsTemplatesLast = 52;

class GmRoadWordsTest : public GmRoadKit {};

TEST_F(GmRoadWordsTest, EveryWindowOfTheInGameAccountsReadsAsWords) {
  struct Account {
    const char* script;  // in tests/support/loopback/scripts
    uint32_t seconds;    // how long its timed blocks take after the arrival
  };
  const Account accounts[] = {
      {"run.txt", 2},         // demo@xq.test
      {"game-party.txt", 6},  // party@xq.test
      {"game-templates.txt", 2},  // templates@xq.test
      {"game-inventory.txt", 2},  // inventory@xq.test
      {"game-observe.txt", 2},    // observe@xq.test
  };
  for (const Account& account : accounts) {
    SCOPED_TRACE(account.script);
    ASSERT_NO_FATAL_FAILURE(PlayOnScript(account.script, kGmRoadWordsWidth, kGmRoadWordsHeight, account.seconds));
    if (IsSkipped()) return;
    // Each window the start menu lists, the party window and the world map,
    // open for a few frames and closed again.
    EachListedWindow(nullptr);
    // The template windows as the storage menu's items open them, for the
    // skills and for the equipment of the player's character.
    for (uint32_t kind : {uint32_t(TEMPLATE_SKILLS), uint32_t(TEMPLATE_EQUIPMENT)}) {
      InContext([kind] {
        const uint32_t agent = ChCliGetPlayerAgentId();
        TemplateCodeRequest code{agent, kind, u"", nullptr};
        GameEvtSend<GameEvtGmTemplateCode>(&code);
      });
      Steps(5);
      InContext([kind] {
        TemplateLoadRequest load{kind, ChCliGetPlayerAgentId(), 0, nullptr};
        GameEvtSend<GameEvtGmTemplateLoad>(&load);
      });
      Steps(5);
      InContext([kind] {
        TemplateSaveRequest save{kind, ChCliGetPlayerAgentId(), 0, nullptr};
        GameEvtSend<GameEvtGmTemplateSave>(&save);
      });
      Steps(5);
      InContext([kind] {
        GameEvtGmTemplateManageRec manage{kind};
        GameEvtSend<GameEvtGmTemplateManage>(&manage);
      });
      Steps(5);
      InContext([] {
        for (uint32_t window = kGmRoadWordsTemplatesFirst; window <= kGmRoadWordsTemplatesLast; ++window)
          GmViewOpenWindow(GmViewGetFrame(), window, 0, 0);
      });
      Steps(2);
    }
    InContext([] { GmViewShowPartyWindow(GmViewGetFrame(), 1); });
    Steps(5);
    InContext([] { GmViewShowWorldMap(GmViewGetFrame(), 1); });
    Steps(5);
    InContext([] { GmViewShowWorldMap(GmViewGetFrame(), 0); });
    Steps(2);
    // The options window's windows page as its tab opens it: a handle over
    // each HUD window with the window's title, a small icon's wider than it.
    InContext([] { GameEvtSend<GameEvtUiOpenOptions>(); });
    Steps(5);
    FrId tab = 0;
    InContext([&tab] {
      const FrId options = FrGetChild(UiKitFind("Root"), UI_ROOT_OPTIONS);
      tab = FrGetChild(FrGetChild(options, UI_OPTIONS_CHILD_PAGES), ~UI_OPTIONS_PAGE_CUSTOMIZE);
    });
    ASSERT_NE(tab, 0u) << "no options window";
    EXPECT_EQ(Click(tab), 1u);
    Steps(5);
    InContext([] { GameEvtSend<GameEvtUiOpenOptions>(); });
    Steps(2);
    End();
  }
}

}  // namespace
