// The login dialog's submit: the name check and its message dialog, the
// credentials and switches handed to the portal login, the automatic
// sign-in, the login results, the portal's second step, and sign-ins
// through the portal stand-in under the kit's secrets check.
#include "Ui/ActLoginApi.h"

#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Host/Portal/HostPortalApi.h"
#include "Net/Connection/GcPortalApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiErrorApi.h"
#include "support/ui/UiKitPortal.h"
#include "support/ui/UiLoginKit.h"

#include <string>
#include <vector>

namespace {

// Drives the login dialog from its submit to the answer and checks what goes out and what comes
// back. A test opens the dialog, enters a name, submits by button or by message, and then plays
// the connection by posting events. The outcome is read from the calls recorded in hooks, from the
// codes the host heard, and from the dialog's own children and enabled state. Notes and recorded
// calls pile up within a test, so a test that repeats the cycle has to clear them or compare
// differences.
constexpr int32_t kDlgSubmitTestCtl = 1, kDlgSubmitTestBtn = 2, kDlgSubmitTestWait = 11, kDlgSubmitTestMessage = 12;

class ActDlgLoginSubmitTest : public UiLoginKit {
 protected:
  static FrId Field(FrId dlg, int32_t id) { return LoginField(dlg, id); }
  FrId Open() { return OpenLoginDialog(); }
  void Fill(FrId dlg, const std::u16string& account) { FillLogin(dlg, account); }
  std::vector<uint32_t> Codes() const { return LoginDialogCodes(); }
  // Posts the answer and runs a frame in one step, so the caller can check the dialog straight
  // after it.
  void PostLogin(const GcLoginRecord& rec) {
    PostConn(GC_EVENT_LOGIN, 0, &rec, sizeof rec);
    Frame();
  }
};

TEST_F(ActDlgLoginSubmitTest, ARejectedNameShowsMessageTwelveUntilItIsClosed) {
  const FrId dlg = Open();
  Fill(dlg, u"no!name");
  ASSERT_EQ(Click(FrGetChild(dlg, kDlgSubmitTestBtn)), 1u);
  const FrId box = FrGetChild(dlg, kDlgSubmitTestMessage);
  ASSERT_TRUE(box);
  Frame();
  Vec2 size{};
  FrGetGeometry(FrGetChild(box, 0), nullptr, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 500.0f);
  EXPECT_EQ(size.y, 500.0f);
  EXPECT_FALSE(FrIsEnabled(dlg));
  // The refusal comes before anything is sent: no login is recorded and no connecting dialog
  // (child 11) appears, only the message dialog over a disabled login dialog.
  EXPECT_TRUE(hooks->Of("login").empty());
  EXPECT_FALSE(FrGetChild(dlg, kDlgSubmitTestWait));
  // Code 6 is the message dialog's close. It gives the login dialog back with the password emptied
  // and the name kept, so the player can correct the name but has to type the password again.
  FrNotifyParent(box, 6, 0, 0);
  Frame();
  EXPECT_TRUE(FrIsEnabled(dlg));
  EXPECT_EQ(EditText(Field(dlg, 4)), u"");
  EXPECT_EQ(EditText(Field(dlg, 1)), u"no!name");
}

TEST_F(ActDlgLoginSubmitTest, SubmitPassesTheCredentialsAndTheCharacterSwitch) {
  ParamSetString(PARAM_CHARACTER, u"Charlie");
  hooks->installedTerritory = 5;
  const FrId dlg = Open();
  // Field 7 is overwritten after opening, and the recorded call still ends in Charlie|Thirdy: the
  // character switch and the field travel as two separate values.
  CtlEditSetText(Field(dlg, 7), u"Thirdy");
  FrSendMsg(FrGetChild(dlg, kDlgSubmitTestCtl), ACT_LOGIN_MSG_DOMAIN, 2, 0);
  Fill(dlg, u"kit");
  ASSERT_EQ(Click(FrGetChild(dlg, kDlgSubmitTestBtn)), 1u);
  EXPECT_EQ(hooks->Of("login"), (std::vector<std::string>{"login kit@6.accounts.example|Charlie|Thirdy"}));
  EXPECT_EQ(hooks->password, kUiKitPassword);
  EXPECT_EQ(hooks->Of("length"), (std::vector<std::string>{"length 12"}));
  EXPECT_TRUE(FrGetChild(dlg, kDlgSubmitTestWait));
  EXPECT_FALSE(FrIsEnabled(dlg));
  // The connecting dialog's cancel: a cancelled portal login never answers,
  // so the dialog is the player's again at once, its password cleared.
  FrNotifyParent(FrGetChild(dlg, kDlgSubmitTestWait), 7, 0, 0);
  Frame();
  EXPECT_EQ(hooks->Of("cancel"), (std::vector<std::string>{"cancel 1"}));
  EXPECT_FALSE(FrGetChild(dlg, kDlgSubmitTestWait));
  EXPECT_TRUE(FrIsEnabled(dlg));
  EXPECT_EQ(EditText(Field(dlg, 4)), u"");
  // The cancelled login's late answer is not heard.
  GcLoginRecord late{};
  // A zeroed record has result 0, a success, which would bring ACT_DLG_LOGIN_SIGNED_IN if the
  // dialog still listened. The empty list is therefore a real proof.
  PostLogin(late);
  EXPECT_TRUE(Codes().empty());
}

TEST_F(ActDlgLoginSubmitTest, TheAutomaticSignInTakesThePasswordGiven) {
  const FrId dlg = Open();
  Type(Field(dlg, 1), u"kit@example.org");
  // The password travels as a pointer in the message's first parameter; field 4 is never filled
  // and the button is not clicked. The two bars with nothing behind them show that no character
  // and no third name went along.
  FrSendMsg(dlg, ACT_DLG_LOGIN_MSG_SUBMIT, reinterpret_cast<uintptr_t>(kUiKitPassword), 0);
  EXPECT_EQ(hooks->Of("login"), (std::vector<std::string>{"login kit@example.org||"}));
  EXPECT_EQ(hooks->password, kUiKitPassword);
  EXPECT_EQ(hooks->Of("length").back(), "length 12");
}

// Several game accounts: the choice is made elsewhere, and the sign-in's
// result for the chosen account still comes to the dialog.
TEST_F(ActDlgLoginSubmitTest, AfterSeveralGameAccountsTheChosenAccountsResultIsHeard) {
  const FrId dlg = Open();
  Fill(dlg, u"kit@example.org");
  ASSERT_EQ(Click(FrGetChild(dlg, kDlgSubmitTestBtn)), 1u);
  GcLoginRecord rec{};
  rec.result = GC_PORTAL_RESULT_TOO_MANY;
  PostLogin(rec);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{ACT_DLG_LOGIN_CHOOSE}));
  // The same record goes out again, now as a success. The dialog must still listen after the first
  // answer, unlike after a cancel, and the list then holds both codes in order.
  rec.result = 0;
  StrCopyW(rec.accountName, u"kit@server", GC_ACCOUNT_NAME_CHARS);
  PostLogin(rec);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{ACT_DLG_LOGIN_CHOOSE, ACT_DLG_LOGIN_SIGNED_IN}));
}

// Each row runs a whole sign-in on a fresh dialog and checks all effects of one result code. Code
// 1 gives the dialog back without a message, 3039 gives it back under a message, and 8 and 42 keep
// it disabled until the message is closed. Only 8 also logs out.
TEST_F(ActDlgLoginSubmitTest, LoginResultsByCode) {
  const struct {
    uint32_t code;
    bool remember;
    std::vector<uint32_t> notes;
    bool error, enabled, logout;
  } cases[] = {
      {0, true, {ACT_DLG_LOGIN_SIGNED_IN}, false, false, false},
      {0, false, {ACT_DLG_LOGIN_SIGNED_IN}, false, false, false},
      {1, true, {}, false, true, false},
      {8, true, {}, true, false, true},
      {3039, true, {}, true, true, false},
      {GC_PORTAL_RESULT_TOO_MANY, true, {ACT_DLG_LOGIN_CHOOSE}, false, false, false},
      {42, true, {}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.remember);
    UiKitNotes().clear();
    hooks->calls.clear();
    PrSetBool(ACT_LOGIN_PREF_REMEMBER, c.remember);
    // Old values are stored first so that a success without remember has to erase them: both
    // preferences must end empty, not merely unchanged.
    PrSetString(ACT_LOGIN_PREF_ACCOUNT, u"old");
    PrSetString(ACT_LOGIN_PREF_THIRD, u"Old");
    const FrId dlg = Open();
    Fill(dlg, u"kit@example.org");
    ASSERT_EQ(Click(FrGetChild(dlg, kDlgSubmitTestBtn)), 1u);
    const uint32_t validation = 3;
    // The validation value comes in an event of its own before the login result. The dialog has to
    // hold the 3 until then, because the signed-in notice carries both.
    PostConn(GC_EVENT_LOGIN_VALUE, 0, &validation, sizeof validation);
    GcLoginRecord rec{};
    rec.result = c.code;
    StrCopyW(rec.accountName, u"kit@server", GC_ACCOUNT_NAME_CHARS);
    StrCopyW(rec.formText, u"Thirdy", GC_CHARACTER_NAME_CHARS);
    // What the dialog hands over is valid during the call: read it there.
    uint32_t heardValidation = 0;
    std::u16string heardAccount;
    ScriptPassOn(4, host);
    Script(4, FR_MSG_CHILD_NOTIFY, [&](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      // Here 11 is the login dialog's id under the host; the connecting dialog has the same
      // number, but under the login dialog.
      if (n->childId == 11 && n->code == ACT_DLG_LOGIN_SIGNED_IN) {
        const auto* result = reinterpret_cast<const ActLoginResult*>(n->p1);
        heardValidation = result->validation;
        heardAccount = result->record->accountName;
      }
      return FrCallNextProc(msg, p1, p2);
    }, host);
    // The handler is on only while the answer is posted. Its script refers to locals of this pass,
    // so it has to come off before they go.
    const uint32_t slot = FrAddHandler(host, Proc(4), 0);
    LogCapture* log = LogCaptureBegin(0);
    PostLogin(rec);
    bool logged = false;
    int level = 0;
    // The log keeps the code as it came: for 3039 it says err=3039, although the player is shown
    // 247.
    const std::string wanted = "OnAccountLogin err=" + std::to_string(c.code);
    while (const wchar* line = LogCaptureNext(log, &level)) {
      std::string narrow;
      for (; *line; ++line) narrow += char(*line);
      logged = logged || (level == 0 && narrow.find(wanted) != std::string::npos);
    }
    LogCaptureEnd(log);
    FrPopHandler(host, slot);
    EXPECT_TRUE(logged);
    EXPECT_FALSE(FrGetChild(dlg, kDlgSubmitTestWait));
    EXPECT_EQ(Codes(), c.notes);
    EXPECT_EQ(FrGetChild(dlg, kDlgSubmitTestMessage) != 0, c.error);
    EXPECT_EQ(bool(FrIsEnabled(dlg)), c.enabled);
    EXPECT_EQ(!hooks->Of("logout").empty(), c.logout);
    if (c.code == 0) {
      EXPECT_EQ(heardValidation, 3u);
      EXPECT_EQ(heardAccount, u"kit@server");
      EXPECT_EQ(std::u16string(PrGetString(ACT_LOGIN_PREF_ACCOUNT)), c.remember ? u"kit@server" : u"");
      EXPECT_EQ(std::u16string(PrGetString(ACT_LOGIN_PREF_THIRD)), c.remember ? u"Thirdy" : u"");
    }
    if (c.enabled) EXPECT_EQ(EditText(Field(dlg, 4)), u"");
    if (c.code == 3039) {
      // Shown as 247.
      UiErrorRecord shown{};
      shown.code = 247;
      uint32_t code = 0;
      const wchar* text = UiErrorBuildText(GC_EVENT_LOGIN, &shown, &code);
      Array<wchar> message;
      CtlTextMlGetSourceText(FrGetChild(FrGetChild(FrGetChild(dlg, kDlgSubmitTestMessage), 0), DLG_MSG_CHILD_VIEW),
                             &message);
      ASSERT_FALSE(message.IsEmpty());
      EXPECT_EQ(std::u16string(message.Data()), std::u16string(UiErrorAppendCode(247, text)));
    }
    // A closed error dialog gives the dialog back.
    if (const FrId error = FrGetChild(dlg, kDlgSubmitTestMessage)) {
      FrNotifyParent(error, 6, 0, 0);
      EXPECT_TRUE(FrIsEnabled(dlg));
    }
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgLoginSubmitTest, ThePortalsSecondStepIsPassedOn) {
  const FrId dlg = Open();
  Fill(dlg, u"kit@example.org");
  ASSERT_EQ(Click(FrGetChild(dlg, kDlgSubmitTestBtn)), 1u);
  // The kind comes in as the event's data and must leave as the first value of the notice, since
  // the secondary dialog chooses its explanation by it.
  const uint32_t kind = 4;
  PostConn(GC_EVENT_PORTAL_VALUE, 0, &kind, sizeof kind);
  Frame();
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{ACT_DLG_LOGIN_SECONDARY}));
  EXPECT_EQ(UiKitNotes().back().p1, 4u);
}

TEST_F(ActDlgLoginSubmitTest, SignInsThroughThePortalStandInKeepThePasswordOutOfTheLog) {
  // The account's name carries the suffix of domain mode 1; the portal knows it so.
  UiKitPortalScope portal({u"main"}, u"", u"kit@5.accounts.example");
  ASSERT_TRUE(portal.loaded);
  hooks->realLogin = true;
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic);
    const FrId dlg = Open();
    FrSendMsg(FrGetChild(dlg, kDlgSubmitTestCtl), ACT_LOGIN_MSG_DOMAIN, 1, 0);
    // Both passes share one portal, so the count is compared with its value before the submit, not
    // with 1.
    const uint32_t before = HostPortalTestCalls().login;
    if (automatic) {
      Type(Field(dlg, 1), u"kit");
      FrSendMsg(dlg, ACT_DLG_LOGIN_MSG_SUBMIT, reinterpret_cast<uintptr_t>(kUiKitPassword), 0);
    } else {
      Fill(dlg, u"kit");
      ASSERT_EQ(Click(FrGetChild(dlg, kDlgSubmitTestBtn)), 1u);
    }
    EXPECT_EQ(HostPortalTestCalls().login, before + 1);
    HostPortalPump();
    Frame(4);
    FrDestroy(dlg);
  }
  // The secrets check of the teardown reads every line the road wrote.
}

}  // namespace
