// Signing in again during play: the prompt's button and container, its
// layout; the dialog's fields by the character in play, the login it starts
// and its answers to the login result.
#include "Ui/UiReauthApi.h"

#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiErrorApi.h"
#include "support/ui/UiLoginKit.h"

#include <string>
#include <vector>

namespace {

// Tests signing in again during play at two levels: the prompt, whose button opens a container
// with the sign-in dialog, and the dialog itself, created directly under the host. Login types the
// password and clicks sign-in, which starts a login in the hooks and leaves the dialog disabled
// behind its connecting dialog. Result then posts the connection's answer, and the tests check
// whether the dialog reports success, becomes usable again or opens one of its error boxes. Result
// only makes sense after Login, since it answers the login that Login started.
constexpr int32_t kReauthTestDlg = 3;

class UiReauthTest : public UiLoginKit {
 protected:
  void SetUp() override {
    UiLoginKit::SetUp();
    // The dialog signs in with this account name, which is why the recorded login calls begin with
    // kit@server.
    hooks->accountName = u"kit@server";
  }
  FrId OpenPrompt() {
    const FrId prompt = FrCreate(host, 0, 2, UiReauthProc, 0, u"Reauth");
    FrSetRect(prompt, {0, 0}, {400, 200});
    Frame();
    return prompt;
  }
  FrId OpenDialog() {
    const FrId dlg = FrCreate(host, 0, kReauthTestDlg, ActDlgAuthProc, 0, u"Auth");
    // The dialog skin's handler goes on top of the dialog's own procedure, as a second handler on
    // the same frame.
    FrAddHandler(dlg, UiCtlDlgProc, 0);
    FrSetRect(dlg, {100, 100}, {500, 400});
    Frame();
    return dlg;
  }
  std::vector<uint32_t> Heard() const {
    std::vector<uint32_t> out;
    // Only program codes, 6 and up, from the dialog's own child id count; the host's other notes
    // are skipped.
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == kReauthTestDlg && n.code >= 6)
        out.push_back(n.code);
    return out;
  }
  void Result(uint32_t code) {
    // Everything but the result code stays zero, so the code alone decides how the dialog reacts.
    GcLoginRecord rec{};
    rec.result = code;
    PostConn(GC_EVENT_LOGIN, 0, &rec, sizeof rec);
    // The answer is only posted above; this frame gives it the chance to be delivered before the
    // test looks.
    Frame();
  }
  // Signs in with the kit's password; the dialog then waits.
  void Login(FrId dlg) {
    Type(LoginField(dlg, 4), kUiKitPassword);
    // Sign-in becomes available only once a password is typed. A failing ASSERT here leaves just
    // this helper, and the calling test goes on.
    ASSERT_TRUE(FrIsEnabled(FrGetChild(dlg, 2)));
    ASSERT_EQ(Click(FrGetChild(dlg, 2)), 1u);
    Frame();
  }
};

TEST_F(UiReauthTest, PromptOpensTheContainerAndACancelHandsTheButtonBack) {
  for (bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "signed in");
    const FrId prompt = OpenPrompt();
    const FrId button = FrGetChild(prompt, UI_REAUTH_BUTTON);
    ASSERT_EQ(Click(button), 1u);
    Frame();
    // The button stays disabled while the container is open, so a second one cannot be opened.
    EXPECT_FALSE(FrIsEnabled(button));
    const FrId container = FrGetChild(prompt, UI_REAUTH_CONTAINER);
    ASSERT_TRUE(container);
    EXPECT_TRUE(FrHasHandler(container, UiErrorAccountDlgProc));
    const FrId dlg = FrGetChild(container, 0);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(FrHasHandler(dlg, ActDlgAuthProc));
    EXPECT_EQ(FrTestStyle(dlg, ACT_DLG_AUTH_STYLE), ACT_DLG_AUTH_STYLE);
    // The dialog's answer goes to its parent, the container, and from there has to reach the
    // prompt.
    FrNotifyParent(dlg, cancelled ? ACT_DLG_AUTH_CANCEL : ACT_DLG_AUTH_SIGNED_IN, 0, 0);
    Frame();
    EXPECT_FALSE(FrGetChild(prompt, UI_REAUTH_CONTAINER));
    // The container closes either way, but only a cancel gives the button back; after a successful
    // sign-in it stays disabled.
    EXPECT_EQ(bool(FrIsEnabled(button)), cancelled);
    FrDestroy(prompt);
  }
}

TEST_F(UiReauthTest, PromptLayout) {
  const FrId prompt = OpenPrompt();
  Vec2 pos{}, size{};
  FrGetGeometry(FrGetChild(prompt, UI_REAUTH_TEXT), &pos, &size, nullptr, nullptr);
  // The text is 300 wide and centred in the prompt's 400: (400 - 300) / 2 = 50.
  EXPECT_FLOAT_EQ(pos.x, 50);
  EXPECT_FLOAT_EQ(pos.y, 90);
  EXPECT_FLOAT_EQ(size.x, 300);
  EXPECT_FLOAT_EQ(size.y, 100);
  const FrId button = FrGetChild(prompt, UI_REAUTH_BUTTON);
  // The button's size depends on its label, so it is asked for and not fixed. A width of 100, for
  // example, would put it at (400 - 100) / 2 = 150.
  const Vec2 wanted = FrGetPreferredSize(button, {0, 0});
  FrGetGeometry(button, &pos, &size, nullptr, nullptr);
  EXPECT_FLOAT_EQ(size.x, wanted.x);
  EXPECT_FLOAT_EQ(size.y, wanted.y);
  EXPECT_FLOAT_EQ(pos.x, (400 - wanted.x) / 2);
  EXPECT_FLOAT_EQ(pos.y, 50);
}

TEST_F(UiReauthTest, TheThirdFieldComesFromTheCharacterInPlayOrThePreference) {
  PrSetString(ACT_LOGIN_PREF_THIRD, u"Kit Stored");
  // The name is what stands before the bracket: "Ann Bell (Ranger)" gives "Ann Bell". When nothing
  // is left, the stored preference fills the field.
  const struct {
    std::u16string playing;
    std::u16string third;
    uint32_t style;
  } cases[] = {
      {u"Ann Bell (Ranger)", u"Ann Bell", ACT_DLG_AUTH_LOGIN_PLAYING},
      {u"", u"Kit Stored", ACT_DLG_AUTH_LOGIN_IDLE},
      {u"(Ranger)", u"Kit Stored", ACT_DLG_AUTH_LOGIN_IDLE},  // no leading words: as without a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.playing.begin(), c.playing.end()));
    // The character must be set before the dialog opens, because its fields are filled on
    // creation.
    hooks->playingCharacter = c.playing;
    hooks->calls.clear();
    const FrId dlg = OpenDialog();
    EXPECT_EQ(FrTestStyle(FrGetChild(dlg, 1), 0x7000), c.style);
    EXPECT_EQ(EditText(LoginField(dlg, 7)), c.third);
    EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, 2))) << "no password yet";
    Login(dlg);
    // The recorded call holds the account, an empty part and the third field, as in "login
    // kit@server||Ann Bell"; the password is recorded apart from it.
    EXPECT_EQ(hooks->Of("login"), (std::vector<std::string>{"login kit@server||" +
                                                           std::string(c.third.begin(), c.third.end())}));
    EXPECT_EQ(hooks->password, kUiKitPassword);
    EXPECT_FALSE(FrIsEnabled(dlg));
    EXPECT_TRUE(FrGetChild(dlg, 4)) << "the connecting dialog";
    FrDestroy(dlg);
  }
}

TEST_F(UiReauthTest, LoginResults) {
  // Result 0 reports success and 1 quietly enables the dialog again. The others open exactly one
  // box: 11 in child 5, 3039 in child 6, and 8 and 5 in child 7, with 8 also logging out.
  const struct {
    uint32_t code;
    std::vector<uint32_t> heard;
    std::vector<std::string> calls;  // after the login
    int32_t error;                   // the error dialog's child, 0 none
    bool enabled;
    uint32_t shownCode;
  } cases[] = {
      {0, {ACT_DLG_AUTH_SIGNED_IN}, {}, 0, false, 0},
      {1, {}, {}, 0, true, 0},
      {8, {}, {"logout"}, 7, false, 8},
      {11, {}, {}, 5, false, 11},
      {3039, {}, {}, 6, false, 247},
      {5, {}, {}, 7, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    UiKitNotes().clear();
    const FrId dlg = OpenDialog();
    Login(dlg);
    hooks->calls.clear();
    MsCliContext* mission = MsCliGetContext();
    ASSERT_TRUE(mission);
    // Set after Login and before the result, so that any change seen below was caused by the
    // result itself.
    mission->maskW1 = mission->maskW4 = 5;  // derived from the account before this sign-in
    Result(c.code);
    // A new sign-in derives the masks afresh from its account.
    EXPECT_EQ(mission->maskW1 == MS_CLI_MASK_UNSET && mission->maskW4 == MS_CLI_MASK_UNSET, c.code == 0);
    EXPECT_FALSE(FrGetChild(dlg, 4));
    EXPECT_EQ(Heard(), c.heard);
    EXPECT_EQ(hooks->calls, c.calls);
    EXPECT_EQ(bool(FrIsEnabled(dlg)), c.enabled);
    // All three ids are checked, so a box other than the expected one fails too; with error 0 none
    // may exist.
    for (int32_t id : {5, 6, 7}) EXPECT_EQ(bool(MessageBox(dlg, id)), id == c.error) << id;
    if (c.error) {
      UiErrorRecord shown{};
      // The expected text is built from the shown code, not the received one: 3039 must read like
      // 247.
      shown.code = c.shownCode;
      uint32_t code = 0;
      const wchar* text = UiErrorBuildText(GC_EVENT_LOGIN, &shown, &code);
      EXPECT_EQ(MessageOf(MessageBox(dlg, c.error)), std::u16string(UiErrorAppendCode(code, text)));
      // Closing any of them hands the dialog back.
      FrNotifyParent(MessageBox(dlg, c.error), 6, 0, 0);
      Frame();
      EXPECT_FALSE(FrGetChild(dlg, c.error));
      EXPECT_TRUE(FrIsEnabled(dlg));
    }
    FrDestroy(dlg);
  }
}

TEST_F(UiReauthTest, ClosingAnErrorFocusesTheFieldItNames) {
  // 5 and 6: the first field to fill (the password, the account being fixed); 7: the account.
  const struct {
    uint32_t code;
    int32_t focused;  // page child
  } cases[] = {{11, 4}, {3039, 4}, {5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const FrId dlg = OpenDialog();
    Login(dlg);
    Result(c.code);
    // Focus is moved to the cancel button first, so a field that has it afterwards can only have
    // got it from closing the box.
    FrSetFocus(FrGetChild(dlg, 3));
    // Only one of the three boxes exists for a given code, so the loop closes whichever it finds.
    for (int32_t id : {5, 6, 7})
      if (const FrId box = MessageBox(dlg, id)) FrNotifyParent(box, 6, 0, 0);
    Frame();
    EXPECT_EQ(FrGetFocus(), LoginField(dlg, c.focused));
    FrDestroy(dlg);
  }
}

TEST_F(UiReauthTest, CancelAndTheConnectingDialogsCancel) {
  const FrId dlg = OpenDialog();
  // Cancel only notifies the host; the dialog stays as it was, which lets the same one sign in
  // below.
  ASSERT_EQ(Click(FrGetChild(dlg, 3)), 1u);
  EXPECT_EQ(Heard(), (std::vector<uint32_t>{ACT_DLG_AUTH_CANCEL}));
  Login(dlg);
  hooks->calls.clear();
  // Code 7 is the connecting dialog's own cancel. It stops the login in progress, and the disabled
  // connecting dialog takes no second cancel.
  FrNotifyParent(FrGetChild(dlg, 4), 7, 0, 0);
  Frame();
  EXPECT_EQ(hooks->calls, (std::vector<std::string>{"cancel 1"}));
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, 4)));
}

}  // namespace
