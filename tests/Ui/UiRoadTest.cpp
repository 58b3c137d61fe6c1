// The program started in-process (the start-up driver's context procedure
// with a settings record) against the loopback servers, driven as a player
// drives it: the login screen, the credentials typed, the portal sign-in,
// the character selection with two cards, play, the travel, the loading
// frame, the map and the game view, the way back to the character
// selection and the logout to the login screen.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackGameServer.h"
#include "support/loopback/LoopbackScript.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/ui/UiRoadKit.h"
#include "support/worldstate/WsEventRecorder.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>


namespace {

class UiRoadTest : public UiRoadKit {
 protected:
  // The login dialog's account and password edits and its login button.
  struct LoginFields {
    FrId account = 0, password = 0, button = 0;
  };
  LoginFields Login() {
    LoginFields f;
    InContext([&] {
      const FrId dialog = UiKitFind("Root/Game/5/0/11");
      const FrId page = dialog ? CtlPageGetPage(FrGetChild(FrGetChild(dialog, 1), 0), 0) : 0;
      f = {FrGetChild(page, 1), FrGetChild(page, 4), FrGetChild(dialog, 2)};
    });
    return f;
  }
  // The select screen's cards (names, sorted) and one of its buttons.
  std::vector<std::u16string> Cards() {
    std::vector<std::u16string> names;
    InContext([&] {
      for (const UiChSelectorEntry* e : UiChSelectorOf(UiKitFind("Root/Game/5/1/21"))->entries)
        if (e) names.push_back(e->entry.name);
    });
    std::sort(names.begin(), names.end());
    return names;
  }
  FrId SelectButton(int32_t id) {
    FrId button = 0;
    InContext([&] { button = FrGetChild(UiKitFind("Root/Game/5/1"), id); });
    return button;
  }
  // The ids of the messages the authentication server received, of `only`, in order.
  std::vector<uint32_t> AuthReceived(const std::vector<uint32_t>& only) {
    std::vector<uint32_t> ids;
    for (const LoopbackMessage& m : AuthLog().Messages())
      if (std::find(only.begin(), only.end(), m.id) != only.end()) ids.push_back(m.id);
    return ids;
  }
  std::vector<uint32_t> EventNumbers(const std::vector<uint32_t>& only) {
    std::vector<uint32_t> numbers;
    InContext([&] {
      for (const GameEvtKept& e : Events().Events())
        if (std::find(only.begin(), only.end(), e.Number()) != only.end()) numbers.push_back(e.Number());
    });
    return numbers;
  }
};

TEST_F(UiRoadTest, FromTheLoginScreenIntoTheMapAndBack) {
  AvRecorderScope av;
  // The agent views' stand-in describes the player's composite (Hero's
  // profession 1), from which the summary on leaving is made.
  av->hasDefaultPlayer = true;
  av->defaultPlayer.appearance = 0x100000;
  Begin({});
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
  const LoginFields login = Login();
  ASSERT_TRUE(login.account && login.password && login.button);
  Type(login.account, kUiLoopbackKitAddress);
  Type(login.password, kUiKitPassword);
  EXPECT_EQ(Click(login.button), 1u);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Oren Ash", u"Tamsin Vale"}));

  // Play: the travel to the game server, the loading frame, the map, the game view.
  EXPECT_EQ(Click(SelectButton(UI_CH_SELECT_PLAY)), 1u);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_GAME));
  EXPECT_EQ(GameServer().Greetings().size(), 1u);
  EXPECT_EQ(GameServer().Log().Failures(), std::vector<std::string>{});

  // The game menu's "leave to character selection", then the select screen's logout.
  InContext([] {
    GameEvtUiLeaveGameRec leave{1, 1};
    GameEvtSend<GameEvtUiLeaveGame>(&leave);
  });
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  EXPECT_EQ(Click(SelectButton(UI_CH_SELECT_LOGOUT)), 1u);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));

  EXPECT_EQ(Screens(), (std::vector<uint32_t>{UI_SCREEN_LOGIN, UI_SCREEN_CHAR_SELECT, UI_SCREEN_LOADING, UI_SCREEN_GAME,
                                              UI_SCREEN_GAME_LEAVING, UI_SCREEN_CHAR_SELECT, UI_SCREEN_LOGIN}));
  // The portal login, the travel (the played character is the current one:
  // no select request), the summary on leaving, the logout.
  EXPECT_EQ(AuthReceived({56, 10, 41, 9, 13}), (std::vector<uint32_t>{56, 41, 9, 13}));
  const MsgRowDesc* summaryRow = LoopbackAuthProtocol().Row(9, false);
  ASSERT_NE(summaryRow, nullptr);
  for (const LoopbackMessage& m : AuthLog().Messages()) {
    if (m.id != 9) continue;
    uint32_t size = 0;
    memcpy(&size, m.record.data() + LoopbackFieldOffset(*summaryRow, 3), 4);
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, 64u) << "the summary's size";
  }
  // Shown, playing, connecting, in the map, the player's agent; then back.
  EXPECT_EQ(EventNumbers({0x10000143, 0x10000050, 0x1000010F, 0x10000096, 0x10000013}),
            (std::vector<uint32_t>{0x10000143, 0x10000050, 0x1000010F, 0x10000096, 0x10000013, 0x10000050,
                                   0x10000143}));
  EXPECT_EQ(av->CallsOf("AvStartup").size(), 1u);
  InContext([] {
    EXPECT_EQ(std::u16string(PrGetString(PR_STRING_EMAIL)), kUiLoopbackKitAddress);
    EXPECT_TRUE(PrGetBool(PR_BOOL_EMAIL_ADDRESS));
    EXPECT_EQ(InGetTerritory(), 2) << "the account's territory written at sign-in";
  });
}

}  // namespace
