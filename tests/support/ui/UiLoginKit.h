#pragma once
// The fixture of the sign-in screens' tests: the UI kit with the set's
// strings and forms, the preferences at their defaults, and the screens'
// calls answered and recorded (hooks, UiKitLoginHooks.h). Frames the test
// made under the host go before the scopes do, and the "email" and
// "character" switches are emptied.
#include "Engine/Controls/CtlApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/ActLoginApi.h"
#include "Ui/UiErrorApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiKitLoginHooks.h"

#include <memory>
#include <string>
#include <vector>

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
    ParamSetString(PARAM_EMAIL, u"");
    ParamSetString(PARAM_CHARACTER, u"");
    hooks.reset();
    prefs.reset();
    UiKit::TearDown();
  }
  // The credential page inside a login dialog, and the page's child `id`.
  static FrId LoginPage(FrId dlg) { return CtlPageGetPage(FrGetChild(FrGetChild(dlg, 1), 0), 0); }
  static FrId LoginField(FrId dlg, int32_t id) { return FrGetChild(LoginPage(dlg), id); }
  // A login dialog alone under the host (child 11, as the login frame has it).
  FrId OpenLoginDialog() {
    const FrId dlg = FrCreate(host, 0, 11, ActDlgLoginProc, 0, u"Login");
    FrSetRect(dlg, {100, 100}, {500, 400});
    Frame();
    return dlg;
  }
  // The account typed, and the kit's password.
  void FillLogin(FrId dlg, const std::u16string& account) {
    Type(LoginField(dlg, 1), account);
    Type(LoginField(dlg, 4), kUiKitPassword);
  }
  // What the dialog alone under the host told it (codes 6 and above).
  std::vector<uint32_t> LoginDialogCodes() const {
    std::vector<uint32_t> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 11 && n.code >= 6) out.push_back(n.code);
    return out;
  }
  // The message boxes among the children with `id`, and a box's message.
  static FrId MessageBox(FrId frame, int32_t id) {
    for (FrId child : UiKitChildren(frame))
      if (FrGetChildId(child) == id && FrHasHandler(child, UiMsgBoxProc)) return child;
    return 0;
  }
  static std::u16string MessageOf(FrId box) {
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(FrGetChild(box, 0), DLG_MSG_CHILD_VIEW), &text);
    return text.IsEmpty() ? std::u16string() : std::u16string(text.Data());
  }
  static std::u16string EditText(FrId edit) {
    wchar text[512] = {};
    CtlEditGetText(edit, 512, text);
    return text;
  }

  std::unique_ptr<PrDefaultsScope> prefs;
  std::unique_ptr<UiKitLoginHooksScope> hooks;
};
