// The login dialog: its link buttons, the initial credentials, the domain
// choice, the login button, submit with the name check, the login results,
// the password cleared on focus loss, the links and the network diagnostic.
#include "Ui/ActLoginApi.h"

#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Net/Connection/GcPortalApi.h"
#include "Net/Diag/NetDiagApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiErrorApi.h"
#include "support/ui/UiLoginKit.h"
#include "support/ui/UiKitPortal.h"
#include "Host/Portal/HostPortalApi.h"
#include "support/worldstate/WsEventRecorder.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kDlgLoginTestCtl = 1, kDlgLoginTestBtn = 2, kDlgLoginTestDomains = 4, kDlgLoginTestLabel = 5,
                  kDlgLoginTestForgot = 6, kDlgLoginTestDiag = 9, kDlgLoginTestWait = 11, kDlgLoginTestMessage = 12;

class ActDlgLoginTest : public UiLoginKit {
 protected:
  void TearDown() override {
    ParamSetString(PARAM_EMAIL, u"");
    ParamSetString(PARAM_CHARACTER, u"");
    UiLoginKit::TearDown();
  }
  FrId Open() {
    const FrId dlg = FrCreate(host, 0, 11, ActDlgLoginProc, 0, u"Login");
    FrSetRect(dlg, {100, 100}, {500, 400});
    Frame();
    return dlg;
  }
  static FrId Field(FrId dlg, int32_t id) { return LoginField(dlg, id); }
  // The credentials the dialog would send now.
  static ActLoginCredentials Credentials(FrId dlg) {
    ActLoginCredentials rec{};
    FrSendMsg(dlg, ACT_DLG_LOGIN_MSG_FILL, reinterpret_cast<uintptr_t>(&rec), 0);
    return rec;
  }
  void Fill(FrId dlg, const std::u16string& account) {
    Type(Field(dlg, 1), account);
    Type(Field(dlg, 4), kUiKitPassword);
  }
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 11 && n.code >= 6) out.push_back(n.code);
    return out;
  }
  void PostLogin(const GcLoginRecord& rec) {
    PostConn(GC_EVENT_LOGIN, 0, &rec, sizeof rec);
    Frame();
  }
};

TEST_F(ActDlgLoginTest, TextButtonsTakeTheLinkColoursByAddress) {
  const FrId dlg = Open();
  for (int32_t id : {3, 6, 9}) {
    SCOPED_TRACE(id);
    uint32_t normal = 0, hover = 0;
    FrSendMsg(FrGetChild(dlg, id), 71, reinterpret_cast<uintptr_t>(&normal), 0);
    FrSendMsg(FrGetChild(dlg, id), 72, reinterpret_cast<uintptr_t>(&hover), 0);
    EXPECT_EQ(normal, 0xFFFFEAB8u);  // (184, 234, 255, 255) in memory order
    EXPECT_EQ(hover, 0xFFFFF5DFu);   // (223, 245, 255, 255)
  }
}

TEST_F(ActDlgLoginTest, InitialCredentialsFromThePreferencesAndTheSwitches) {
  const struct {
    bool remember;
    std::u16string email, character, account, third;
  } cases[] = {
      {false, u"", u"", u"", u""},
      {true, u"", u"", u"stored", u"Kept"},
      {true, u"switch", u"", u"switch", u"Kept"},
      {false, u"switch", u"Charlie", u"switch", u"Charlie"},
  };
  PrSetString(ACT_LOGIN_PREF_ACCOUNT, u"stored");
  PrSetString(ACT_LOGIN_PREF_THIRD, u"Kept");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.remember << " " << c.email.size() << " " << c.character.size());
    PrSetBool(ACT_LOGIN_PREF_REMEMBER, c.remember);
    ParamSetString(PARAM_EMAIL, c.email.c_str());
    ParamSetString(PARAM_CHARACTER, c.character.c_str());
    const FrId dlg = Open();
    EXPECT_EQ(EditText(Field(dlg, 1)), c.account);
    EXPECT_EQ(EditText(Field(dlg, 7)), c.third);
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgLoginTest, DomainChoiceByLanguageRegionAndInstalledTerritory) {
  const struct {
    uint32_t language;
    bool connected;
    int32_t region, installed;
    uint32_t code;
    bool shown;
  } cases[] = {
      {7, true, 6, 0, 5, true},  {0, true, 5, 5, 5, true},  {0, true, 6, 6, 6, true},
      {0, true, 2, 0, 7, false}, {0, false, 6, 0, 7, false}, {0, true, 6, 2, 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << c.connected << " " << c.region << " " << c.installed);
    hooks->textLanguage = c.language;
    hooks->connected = c.connected;
    hooks->region = c.region;
    hooks->installedTerritory = c.installed;
    const FrId dlg = Open();
    const FrId domains = FrGetChild(dlg, kDlgLoginTestDomains);
    const int32_t selected = CtlDropListGetSelection(domains);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(CtlDropListGetItemData(domains, selected), c.code);
    EXPECT_EQ(bool(FrIsVisible(domains)), c.shown);
    EXPECT_EQ(bool(FrIsVisible(FrGetChild(dlg, kDlgLoginTestLabel))), c.shown);
    // The row's mode reaches the page: code 5 is mode 1, 6 mode 2, 7 mode 0.
    Type(Field(dlg, 1), u"kit");
    const std::u16string expected =
        c.code == 5 ? u"kit@5.accounts.example" : c.code == 6 ? u"kit@6.accounts.example" : u"kit";
    EXPECT_EQ(std::u16string(Credentials(dlg).account), expected);
    // The fonts broadcast redoes the choice for the language now in force.
    hooks->textLanguage = 7;
    FrSetFontSet(0, 0);
    EXPECT_EQ(CtlDropListGetItemData(domains, CtlDropListGetSelection(domains)), 5u);
    EXPECT_TRUE(FrIsVisible(domains));
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgLoginTest, TheLoginButtonFollowsCompleteness) {
  const FrId dlg = Open();
  const FrId btn = FrGetChild(dlg, kDlgLoginTestBtn);
  EXPECT_FALSE(FrIsEnabled(btn));
  Type(Field(dlg, 1), u"kit");
  EXPECT_FALSE(FrIsEnabled(btn));
  Type(Field(dlg, 4), kUiKitPassword);
  EXPECT_TRUE(FrIsEnabled(btn));
  FrSendMsg(dlg, ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD, 0, 0);
  EXPECT_FALSE(FrIsEnabled(btn));
}

TEST_F(ActDlgLoginTest, APageChangeClearsThePasswordAndReportsCompleteness) {
  const FrId dlg = Open();
  Fill(dlg, u"kit@example.org");
  ASSERT_TRUE(FrIsEnabled(FrGetChild(dlg, kDlgLoginTestBtn)));
  const FrId pages = FrGetChild(FrGetChild(dlg, kDlgLoginTestCtl), 0);
  FrNotifyParent(pages, 6, 0, 0);
  EXPECT_EQ(EditText(Field(dlg, 4)), u"");
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, kDlgLoginTestBtn)));
  // A page's own notification goes up with its code when above 5, else not.
  UiKitWatch(dlg);
  UiKitNotes().clear();
  for (uint32_t code : {5u, 9u}) {
    CtlPageNotifyRec inner = {0, code, 1};
    FrNotifyParent(pages, 7, reinterpret_cast<uintptr_t>(&inner), 0);
  }
  std::vector<uint32_t> heard;
  for (const UiKitNote& n : UiKitNotes())
    if (n.frame == dlg && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == kDlgLoginTestCtl) heard.push_back(n.code);
  EXPECT_EQ(heard, (std::vector<uint32_t>{9}));
}

TEST_F(ActDlgLoginTest, ARejectedNameShowsMessageTwelveUntilItIsClosed) {
  const FrId dlg = Open();
  Fill(dlg, u"no!name");
  ASSERT_EQ(Click(FrGetChild(dlg, kDlgLoginTestBtn)), 1u);
  const FrId box = FrGetChild(dlg, kDlgLoginTestMessage);
  ASSERT_TRUE(box);
  Frame();
  Vec2 size{};
  FrGetGeometry(FrGetChild(box, 0), nullptr, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 500.0f);
  EXPECT_EQ(size.y, 500.0f);
  EXPECT_FALSE(FrIsEnabled(dlg));
  EXPECT_TRUE(hooks->Of("login").empty());
  EXPECT_FALSE(FrGetChild(dlg, kDlgLoginTestWait));
  FrNotifyParent(box, 6, 0, 0);
  Frame();
  EXPECT_TRUE(FrIsEnabled(dlg));
  EXPECT_EQ(EditText(Field(dlg, 4)), u"");
  EXPECT_EQ(EditText(Field(dlg, 1)), u"no!name");
}

TEST_F(ActDlgLoginTest, SubmitPassesTheCredentialsAndTheCharacterSwitch) {
  ParamSetString(PARAM_CHARACTER, u"Charlie");
  hooks->installedTerritory = 5;
  const FrId dlg = Open();
  CtlEditSetText(Field(dlg, 7), u"Thirdy");
  FrSendMsg(FrGetChild(dlg, kDlgLoginTestCtl), ACT_LOGIN_MSG_DOMAIN, 2, 0);
  Fill(dlg, u"kit");
  ASSERT_EQ(Click(FrGetChild(dlg, kDlgLoginTestBtn)), 1u);
  EXPECT_EQ(hooks->Of("login"), (std::vector<std::string>{"login kit@6.accounts.example|Charlie|Thirdy"}));
  EXPECT_EQ(hooks->password, kUiKitPassword);
  EXPECT_EQ(hooks->Of("length"), (std::vector<std::string>{"length 12"}));
  EXPECT_TRUE(FrGetChild(dlg, kDlgLoginTestWait));
  EXPECT_FALSE(FrIsEnabled(dlg));
  // The connecting dialog's cancel.
  FrNotifyParent(FrGetChild(dlg, kDlgLoginTestWait), 7, 0, 0);
  EXPECT_EQ(hooks->Of("cancel"), (std::vector<std::string>{"cancel 1"}));
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, kDlgLoginTestWait)));
}

TEST_F(ActDlgLoginTest, TheAutomaticSignInTakesThePasswordGiven) {
  const FrId dlg = Open();
  Type(Field(dlg, 1), u"kit@example.org");
  FrSendMsg(dlg, ACT_DLG_LOGIN_MSG_SUBMIT, reinterpret_cast<uintptr_t>(kUiKitPassword), 0);
  EXPECT_EQ(hooks->Of("login"), (std::vector<std::string>{"login kit@example.org||"}));
  EXPECT_EQ(hooks->password, kUiKitPassword);
  EXPECT_EQ(hooks->Of("length").back(), "length 12");
}

TEST_F(ActDlgLoginTest, LoginResultsByCode) {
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
    PrSetString(ACT_LOGIN_PREF_ACCOUNT, u"old");
    PrSetString(ACT_LOGIN_PREF_THIRD, u"Old");
    const FrId dlg = Open();
    Fill(dlg, u"kit@example.org");
    ASSERT_EQ(Click(FrGetChild(dlg, kDlgLoginTestBtn)), 1u);
    const uint32_t validation = 3;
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
      if (n->childId == 11 && n->code == ACT_DLG_LOGIN_SIGNED_IN) {
        const auto* result = reinterpret_cast<const ActLoginResult*>(n->p1);
        heardValidation = result->validation;
        heardAccount = result->record->accountName;
      }
      return FrCallNextProc(msg, p1, p2);
    }, host);
    const uint32_t slot = FrAddHandler(host, Proc(4), 0);
    LogCapture* log = LogCaptureBegin(0);
    PostLogin(rec);
    bool logged = false;
    int level = 0;
    const std::string wanted = "OnAccountLogin err=" + std::to_string(c.code);
    while (const wchar* line = LogCaptureNext(log, &level)) {
      std::string narrow;
      for (; *line; ++line) narrow += char(*line);
      logged = logged || (level == 0 && narrow.find(wanted) != std::string::npos);
    }
    LogCaptureEnd(log);
    FrPopHandler(host, slot);
    EXPECT_TRUE(logged);
    EXPECT_FALSE(FrGetChild(dlg, kDlgLoginTestWait));
    EXPECT_EQ(Codes(), c.notes);
    EXPECT_EQ(FrGetChild(dlg, kDlgLoginTestMessage) != 0, c.error);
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
      CtlTextMlGetSourceText(FrGetChild(FrGetChild(FrGetChild(dlg, kDlgLoginTestMessage), 0), DLG_MSG_CHILD_VIEW),
                             &message);
      ASSERT_FALSE(message.IsEmpty());
      EXPECT_EQ(std::u16string(message.Data()), std::u16string(UiErrorAppendCode(247, text)));
    }
    // A closed error dialog gives the dialog back.
    if (const FrId error = FrGetChild(dlg, kDlgLoginTestMessage)) {
      FrNotifyParent(error, 6, 0, 0);
      EXPECT_TRUE(FrIsEnabled(dlg));
    }
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgLoginTest, ThePortalsSecondStepIsPassedOn) {
  const FrId dlg = Open();
  Fill(dlg, u"kit@example.org");
  ASSERT_EQ(Click(FrGetChild(dlg, kDlgLoginTestBtn)), 1u);
  const uint32_t kind = 4;
  PostConn(GC_EVENT_PORTAL_VALUE, 0, &kind, sizeof kind);
  Frame();
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{ACT_DLG_LOGIN_SECONDARY}));
  EXPECT_EQ(UiKitNotes().back().p1, 4u);
}

TEST_F(ActDlgLoginTest, HidingOrLosingTheFocusClearsThePasswordUnlessALoginRuns) {
  const FrId dlg = Open();
  Fill(dlg, u"kit@example.org");
  FrShow(dlg, 0);
  EXPECT_EQ(EditText(Field(dlg, 4)), u"");
  FrShow(dlg, 1);
  Type(Field(dlg, 4), kUiKitPassword);
  FrSetFocus(dlg);
  FrSetFocus(0);
  EXPECT_EQ(EditText(Field(dlg, 4)), u"");
  Type(Field(dlg, 4), kUiKitPassword);
  ASSERT_EQ(Click(FrGetChild(dlg, kDlgLoginTestBtn)), 1u);
  FrShow(dlg, 0);
  EXPECT_EQ(EditText(Field(dlg, 4)), kUiKitPassword);
}

TEST_F(ActDlgLoginTest, LinksOpenTheirPagesAndTheDiagnosticRunsOnTheUserFolder) {
  const FrId dlg = Open();
  const size_t before = Events().Of<GameEvtUiTextMsg>().size();
  FrNotifyParent(FrGetChild(dlg, kDlgLoginTestForgot), CTL_NOTIFY_TEXTBTN_CLICKED, 0, 0);
  EXPECT_EQ(Events().Of<GameEvtUiTextMsg>().size(), before + 1);
  // The credential page's description: its link 1 opens a page, another link nothing.
  FrNotifyParent(Field(dlg, 6), CTL_NOTIFY_MARKUP_LINK_CLICKED, 2, 0);
  EXPECT_EQ(Events().Of<GameEvtUiTextMsg>().size(), before + 1);
  FrNotifyParent(Field(dlg, 6), CTL_NOTIFY_MARKUP_LINK_CLICKED, 1, 0);
  EXPECT_EQ(Events().Of<GameEvtUiTextMsg>().size(), before + 2);
  FrNotifyParent(FrGetChild(dlg, kDlgLoginTestDiag), CTL_NOTIFY_TEXTBTN_CLICKED, 0, 0);
  wchar folder[260] = {};
  InGetUserDir(folder, 260);
  std::string expected;
  for (const wchar* p = folder; *p; ++p) expected += char(*p);
  const std::vector<std::string> diag = hooks->Of("diag");
  ASSERT_EQ(diag.size(), 1u);
  EXPECT_EQ(diag[0].compare(0, 5 + expected.size(), "diag " + expected), 0) << diag[0];
  EXPECT_NE(diag[0].find("NetworkDiag.log"), std::string::npos) << diag[0];
  EXPECT_EQ(hooks->Of("sounds"), (std::vector<std::string>{"sounds 100"}));
  EXPECT_EQ(hooks->calls.front(), "sounds 100") << "the sounds stop first";
}

TEST_F(ActDlgLoginTest, SignInsThroughThePortalStandInKeepThePasswordOutOfTheLog) {
  // The account's name carries the suffix of domain mode 1; the portal knows it so.
  UiKitPortalScope portal({u"main"}, u"", u"kit@5.accounts.example");
  ASSERT_TRUE(portal.loaded);
  hooks->realLogin = true;
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic);
    const FrId dlg = Open();
    FrSendMsg(FrGetChild(dlg, kDlgLoginTestCtl), ACT_LOGIN_MSG_DOMAIN, 1, 0);
    const uint32_t before = HostPortalTestCalls().login;
    if (automatic) {
      Type(Field(dlg, 1), u"kit");
      FrSendMsg(dlg, ACT_DLG_LOGIN_MSG_SUBMIT, reinterpret_cast<uintptr_t>(kUiKitPassword), 0);
    } else {
      Fill(dlg, u"kit");
      ASSERT_EQ(Click(FrGetChild(dlg, kDlgLoginTestBtn)), 1u);
    }
    EXPECT_EQ(HostPortalTestCalls().login, before + 1);
    HostPortalPump();
    Frame(4);
    FrDestroy(dlg);
  }
  // The secrets check of the teardown reads every line the road wrote.
}

}  // namespace
