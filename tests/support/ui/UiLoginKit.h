#pragma once
// The fixture of the sign-in screens' tests: the UI kit with the set's
// strings and forms, the preferences at their defaults, and the screens'
// calls answered and recorded (hooks, UiKitLoginHooks.h). Frames the test
// made under the host go before the scopes do.
#include "Engine/Controls/CtlApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiKitLoginHooks.h"

#include <memory>
#include <string>

class UiLoginKit : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    UseUiForms();
    prefs = std::make_unique<PrDefaultsScope>();
    hooks = std::make_unique<UiKitLoginHooksScope>();
  }
  void TearDown() override {
    if (FrExists(host)) FrDestroyChildren(host);
    hooks.reset();
    prefs.reset();
    UiKit::TearDown();
  }
  // The credential page inside a login dialog, and the page's child `id`.
  static FrId LoginPage(FrId dlg) { return CtlPageGetPage(FrGetChild(FrGetChild(dlg, 1), 0), 0); }
  static FrId LoginField(FrId dlg, int32_t id) { return FrGetChild(LoginPage(dlg), id); }
  static std::u16string EditText(FrId edit) {
    wchar text[512] = {};
    CtlEditGetText(edit, 512, text);
    return text;
  }

  std::unique_ptr<PrDefaultsScope> prefs;
  std::unique_ptr<UiKitLoginHooksScope> hooks;
};
