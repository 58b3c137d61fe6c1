// The program started in-process (the start-up driver's context procedure
// with a settings record) against the loopback servers, driven as a player
// drives it: the login screen, the credentials typed, the portal sign-in
// and the character-select screen.
#include "Engine/Controls/CtlApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/loopback/LoopbackScript.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/ui/UiRoadKit.h"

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
  // The ids of the messages the authentication server received, of `only`.
  std::vector<uint32_t> AuthReceived(const std::vector<uint32_t>& only) {
    std::vector<uint32_t> ids;
    for (const LoopbackMessage& m : AuthLog().Messages())
      for (uint32_t id : only)
        if (m.id == id) ids.push_back(id);
    return ids;
  }
};

TEST_F(UiRoadTest, FromTheLoginScreenToTheCharacterSelection) {
  Begin({});
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
  const LoginFields login = Login();
  ASSERT_TRUE(login.account && login.password && login.button);
  Type(login.account, kUiLoopbackKitAddress);
  Type(login.password, kUiKitPassword);
  EXPECT_EQ(Click(login.button), 1u);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  EXPECT_EQ(Screens(), (std::vector<uint32_t>{UI_SCREEN_LOGIN, UI_SCREEN_CHAR_SELECT}));
  EXPECT_EQ(AuthReceived({56}), std::vector<uint32_t>{56}) << "one portal login";
}

}  // namespace
