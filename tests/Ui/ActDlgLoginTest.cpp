// The login dialog: its link buttons, the initial credentials, the domain
// choice, the login button and the page control's changes, the password
// cleared on focus loss, the links and the network diagnostic.
#include "Ui/ActLoginApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Net/Diag/NetDiagApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/ui/UiLoginKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <string>
#include <vector>

namespace {

// Opens the login dialog under different preferences, switches and territories, and checks the
// state it takes and how it follows its child controls. Inputs are set before Open, because the
// first field contents and the domain choice are made as the dialog opens. After that a test
// types, clicks or sends a child's notification, and reads back the fields, the login button, the
// credentials record, the recorded calls or the game's text events. No login answer is posted
// here, so a login that was started stays running.
constexpr int32_t kDlgLoginTestCtl = 1, kDlgLoginTestBtn = 2, kDlgLoginTestDomains = 4, kDlgLoginTestLabel = 5,
                  kDlgLoginTestForgot = 6, kDlgLoginTestDiag = 9;

class ActDlgLoginTest : public UiLoginKit {
 protected:
  static FrId Field(FrId dlg, int32_t id) { return LoginField(dlg, id); }
  FrId Open() { return OpenLoginDialog(); }
  void Fill(FrId dlg, const std::u16string& account) { FillLogin(dlg, account); }
  std::vector<uint32_t> Codes() const { return LoginDialogCodes(); }
  // The credentials the dialog would send now.
  static ActLoginCredentials Credentials(FrId dlg) {
    // Zeroed first, so a member the dialog leaves alone reads as empty. The dialog writes through
    // the pointer while the message is handled, which is why a local is enough.
    ActLoginCredentials rec{};
    FrSendMsg(dlg, ACT_DLG_LOGIN_MSG_FILL, reinterpret_cast<uintptr_t>(&rec), 0);
    return rec;
  }
};

TEST_F(ActDlgLoginTest, TextButtonsTakeTheLinkColoursByAddress) {
  const FrId dlg = Open();
  for (int32_t id : {3, 6, 9}) {
    SCOPED_TRACE(id);
    // Both start at 0, so a button that does not answer message 71 or 72 fails the comparison.
    uint32_t normal = 0, hover = 0;
    FrSendMsg(FrGetChild(dlg, id), 71, reinterpret_cast<uintptr_t>(&normal), 0);
    FrSendMsg(FrGetChild(dlg, id), 72, reinterpret_cast<uintptr_t>(&hover), 0);
    // The lowest byte lies first in memory: 0xFFFFEAB8 is stored as B8, EA, FF, FF, which is 184,
    // 234, 255, 255.
    EXPECT_EQ(normal, 0xFFFFEAB8u);  // (184, 234, 255, 255) in memory order
    EXPECT_EQ(hover, 0xFFFFF5DFu);   // (223, 245, 255, 255)
  }
}

// The rows fix which source wins. The e-mail switch beats the stored account even with remember
// on, while the stored third name still fills field 7 beside it. Without remember the stored
// values are ignored, although they are present in every pass.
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
    // Both switches are written in every pass, empty ones too, so that no value of an earlier row
    // stays in force.
    ParamSetString(PARAM_EMAIL, c.email.c_str());
    ParamSetString(PARAM_CHARACTER, c.character.c_str());
    const FrId dlg = Open();
    EXPECT_EQ(EditText(Field(dlg, 1)), c.account);
    EXPECT_EQ(EditText(Field(dlg, 7)), c.third);
    FrDestroy(dlg);
  }
}

// Language 7 gives code 5 even in region 6. Otherwise region 5 or 6 gives its own code while
// connected, and region 2 or no connection gives 7 with the list hidden. The last row separates
// choice from visibility: with territory 2 installed, region 6 is still chosen, but the list and
// its label are hidden.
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
    // The selection is used as an index in the next call, so a negative one has to stop the test
    // here.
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

// The button needs both the name and the password, so it is checked after each one. Clearing the
// password by message must disable it again without any typing.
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
  // The page control is child 0 of the login control. Its code 6 reports a changed page, and its
  // code 7 carries a notification of the page itself.
  const FrId pages = FrGetChild(FrGetChild(dlg, kDlgLoginTestCtl), 0);
  FrNotifyParent(pages, 6, 0, 0);
  EXPECT_EQ(EditText(Field(dlg, 4)), u"");
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, kDlgLoginTestBtn)));
  // A page's own notification goes up with its code when above 5, else not.
  UiKitWatch(dlg);
  UiKitNotes().clear();
  // 5 is the highest code that is held back, so it tests the limit itself; 9 lies above it and
  // must arrive unchanged.
  for (uint32_t code : {5u, 9u}) {
    CtlPageNotifyRec inner = {0, code, 1};
    FrNotifyParent(pages, 7, reinterpret_cast<uintptr_t>(&inner), 0);
  }
  std::vector<uint32_t> heard;
  for (const UiKitNote& n : UiKitNotes())
    if (n.frame == dlg && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == kDlgLoginTestCtl) heard.push_back(n.code);
  EXPECT_EQ(heard, (std::vector<uint32_t>{9}));
}

TEST_F(ActDlgLoginTest, HidingOrLosingTheFocusClearsThePasswordUnlessALoginRuns) {
  const FrId dlg = Open();
  Fill(dlg, u"kit@example.org");
  FrShow(dlg, 0);
  EXPECT_EQ(EditText(Field(dlg, 4)), u"");
  FrShow(dlg, 1);
  Type(Field(dlg, 4), kUiKitPassword);
  // The dialog is given the focus first, since it can only lose what it has.
  FrSetFocus(dlg);
  FrSetFocus(0);
  EXPECT_EQ(EditText(Field(dlg, 4)), u"");
  Type(Field(dlg, 4), kUiKitPassword);
  // The click starts a login that gets no answer, so hiding the dialog now must leave the password
  // alone, where the same step emptied it above.
  ASSERT_EQ(Click(FrGetChild(dlg, kDlgLoginTestBtn)), 1u);
  FrShow(dlg, 0);
  EXPECT_EQ(EditText(Field(dlg, 4)), kUiKitPassword);
}

TEST_F(ActDlgLoginTest, LinksOpenTheirPagesAndTheDiagnosticRunsOnTheUserFolder) {
  const FrId dlg = Open();
  // Events may already have been recorded, so the links are judged by how far the count grows.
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
  // The 5 is the length of "diag " with its space: for a folder of 20 characters the first 25 are
  // compared. The file name behind the folder is looked for separately.
  EXPECT_EQ(diag[0].compare(0, 5 + expected.size(), "diag " + expected), 0) << diag[0];
  EXPECT_NE(diag[0].find("NetworkDiag.log"), std::string::npos) << diag[0];
  EXPECT_EQ(hooks->Of("sounds"), (std::vector<std::string>{"sounds 100"}));
  EXPECT_EQ(hooks->calls.front(), "sounds 100") << "the sounds stop first";
}

}  // namespace
