// The credential page: its style bits, focus order, completeness reports,
// the domain suffix, the credentials record, the refusal marks and the
// remember toggle.
#include "Ui/ActLoginApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiLoginKit.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Child ids on the page, as FrGetChild takes them. Ids 1, 4 and 7 are edits; 2 is the remember
// toggle, which a style bit can leave out.
constexpr int32_t kLegacyTestAccount = 1, kLegacyTestToggle = 2, kLegacyTestPassword = 4,
                  kLegacyTestThird = 7;

// The page is opened as a child of the recording host, so the tests read its state from its
// children and its reports from the host's notes.
class ActCtlLoginLegacyTest : public UiLoginKit {
 protected:
  // The initial record is a local and the page gets its address, so it and the strings it points
  // to must be used before Open returns. Null stands for a value not given.
  FrId Open(uint32_t style = 0, const wchar* account = nullptr, const wchar* third = nullptr) {
    const ActLoginInitial initial = {account, third};
    const FrId page = FrCreate(host, style, 0, ActCtlLoginLegacyProc, reinterpret_cast<uintptr_t>(&initial), u"Page");
    FrSetRect(page, {0, 0}, {400, 300});
    Frame();
    return page;
  }
  static FrId Edit(FrId page, int32_t id) { return FrGetChild(page, id); }
  // The suffix is a label, child 0 of the account edit. "(none)" means the label does not exist,
  // which stays distinct from a label that exists with no text.
  static std::u16string Suffix(FrId page) {
    const FrId label = FrGetChild(Edit(page, kLegacyTestAccount), 0);
    if (!label) return u"(none)";
    Array<wchar> out;
    CtlTextGetDisplayText(label, &out);
    return out.Count() ? std::u16string(out.Data()) : std::u16string();
  }
  // The completeness values the page reported, in order.
  std::vector<uintptr_t> Reports() const {
    // Code 6 is matched at the host without looking at the child id, so this holds only while the
    // page is the one child sending it.
    std::vector<uintptr_t> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.code == 6) out.push_back(n.p1);
    return out;
  }
  static ActLoginCredentials Fill(FrId page) {
    ActLoginCredentials rec;
    // The record starts full of 0x5A, so a part the page leaves unwritten cannot pass for a zeroed
    // one.
    memset(&rec, 0x5A, sizeof rec);
    FrSendMsg(page, ACT_LOGIN_MSG_FILL, reinterpret_cast<uintptr_t>(&rec), 0);
    return rec;
  }
};

TEST_F(ActCtlLoginLegacyTest, StyleBitsDisableFieldsAndDropTheToggle) {
  // The last row sets three bits at once and expects both fields off and the toggle gone.
  const struct {
    uint32_t style;
    bool account, third, toggle;
  } cases[] = {
      {0, true, true, true},
      {ACT_LOGIN_STYLE_NO_ACCOUNT, false, true, true},
      {ACT_LOGIN_STYLE_NO_THIRD, true, false, true},
      {ACT_LOGIN_STYLE_NO_REMEMBER, true, true, false},
      {0x7000, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    const FrId page = Open(c.style);
    EXPECT_EQ(bool(FrIsEnabled(Edit(page, kLegacyTestAccount))), c.account);
    EXPECT_TRUE(FrIsEnabled(Edit(page, kLegacyTestPassword)));
    EXPECT_EQ(bool(FrIsEnabled(Edit(page, kLegacyTestThird))), c.third);
    // The toggle is left out rather than disabled, so its id finds no child.
    EXPECT_EQ(FrGetChild(page, kLegacyTestToggle) != 0, c.toggle);
    // Disabled and enabled again: the style's fields stay off.
    FrEnable(page, 0);
    // No style bit touches the password, so its state shows that the page's own disabling reached
    // the fields.
    EXPECT_FALSE(FrIsEnabled(Edit(page, kLegacyTestPassword)));
    FrEnable(page, 1);
    EXPECT_EQ(bool(FrIsEnabled(Edit(page, kLegacyTestAccount))), c.account);
    EXPECT_EQ(bool(FrIsEnabled(Edit(page, kLegacyTestThird))), c.third);
    FrDestroy(page);
  }
}

TEST_F(ActCtlLoginLegacyTest, InitialValuesAndTheFirstFocus) {
  FrId page = Open(0, u"kit@example.org", u"Thirdy");
  EXPECT_EQ(EditText(Edit(page, kLegacyTestAccount)), u"kit@example.org");
  EXPECT_EQ(EditText(Edit(page, kLegacyTestThird)), u"Thirdy");
  // An account given at creation puts the focus on the password; an empty one, as below, leaves it
  // on the account.
  EXPECT_EQ(FrGetFocus(), Edit(page, kLegacyTestPassword));
  FrDestroy(page);
  page = Open(0, u"", nullptr);
  EXPECT_EQ(FrGetFocus(), Edit(page, kLegacyTestAccount));
  // 1075: the password once the account holds text.
  Type(Edit(page, kLegacyTestAccount), u"kit");
  // The focus is dropped first, so where it lands next is the message's doing.
  FrSetFocus(0);
  FrSendMsg(page, ACT_LOGIN_MSG_FOCUS_FIRST, 0, 0);
  EXPECT_EQ(FrGetFocus(), Edit(page, kLegacyTestPassword));
  // Unlike the message before it, this one goes to the account even though it holds text.
  FrSendMsg(page, ACT_LOGIN_MSG_FOCUS_ACCOUNT, 0, 0);
  EXPECT_EQ(FrGetFocus(), Edit(page, kLegacyTestAccount));
}

TEST_F(ActCtlLoginLegacyTest, TheNextFieldKeySkipsDisabledFields) {
  // The order is account, password, third and round again. With the third field off, password
  // wraps to account; with both others off, there is nowhere to go and the focus stays.
  const struct {
    uint32_t style;
    int32_t from, to;  // 0: the focus stays
  } cases[] = {
      {0, kLegacyTestAccount, kLegacyTestPassword},
      {0, kLegacyTestPassword, kLegacyTestThird},
      {0, kLegacyTestThird, kLegacyTestAccount},
      {ACT_LOGIN_STYLE_NO_THIRD, kLegacyTestPassword, kLegacyTestAccount},
      {ACT_LOGIN_STYLE_NO_ACCOUNT, kLegacyTestThird, kLegacyTestPassword},
      {ACT_LOGIN_STYLE_NO_ACCOUNT, kLegacyTestPassword, kLegacyTestThird},
      {ACT_LOGIN_STYLE_NO_ACCOUNT | ACT_LOGIN_STYLE_NO_THIRD, kLegacyTestPassword, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " from " << c.from);
    const FrId page = Open(c.style);
    FrSetFocus(Edit(page, c.from));
    // The edit's tab notification is sent straight to the page, so no key press is involved.
    FrNotifyParent(Edit(page, c.from), CTL_NOTIFY_EDIT_TAB, 0, 0);
    EXPECT_EQ(FrGetFocus(), Edit(page, c.to ? c.to : c.from));
    FrDestroy(page);
  }
}

TEST_F(ActCtlLoginLegacyTest, CompletenessIsReportedAsTheFieldsChange) {
  const FrId page = Open();
  // Reports made while opening are dropped, so the first one left comes from typing: 0 for an
  // account without a password, then 1 once both hold text.
  UiKitNotes().clear();
  Type(Edit(page, kLegacyTestAccount), u"k");
  Type(Edit(page, kLegacyTestPassword), kUiKitPassword);
  EXPECT_EQ(Reports().front(), 0u);
  EXPECT_EQ(Reports().back(), 1u);
  // 7 is neither answer, so a message that wrote nothing would show.
  uint32_t complete = 7;
  FrSendMsg(page, ACT_LOGIN_MSG_COMPLETE, reinterpret_cast<uintptr_t>(&complete), 0);
  EXPECT_EQ(complete, 1u);
  UiKitNotes().clear();
  // Clearing the password keeps the account, yet the page must report itself incomplete again.
  FrSendMsg(page, ACT_LOGIN_MSG_CLEAR_PASSWORD, 0, 0);
  EXPECT_EQ(EditText(Edit(page, kLegacyTestPassword)), u"");
  EXPECT_EQ(EditText(Edit(page, kLegacyTestAccount)), u"k");
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().back(), 0u);
  FrSendMsg(page, ACT_LOGIN_MSG_CLEAR_ALL, 0, 0);
  EXPECT_EQ(EditText(Edit(page, kLegacyTestAccount)), u"");
  EXPECT_EQ(FrGetFocus(), Edit(page, kLegacyTestAccount));
}

TEST_F(ActCtlLoginLegacyTest, SuffixIndexByModeLanguageAndRegion) {
  // Modes 2 and 1 give 6 and 5 whatever the rest says. In mode 0 languages 1, 6 and 8 give 1, 3
  // and 4, language 1 even against region 4. Language 0 goes by the region, but only a known one:
  // region 3 gives 3 when known and 0 when not.
  const struct {
    uint32_t mode, language;
    bool known;
    int32_t region;
    uint32_t index;
  } cases[] = {
      {2, 1, true, 3, 6}, {1, 8, true, 1, 5},  {0, 1, true, 4, 1},  {0, 6, false, -1, 3}, {0, 8, false, -1, 4},
      {0, 0, true, 3, 3}, {0, 0, true, 4, 4},  {0, 0, true, 1, 1},  {0, 0, true, 2, 0},   {0, 0, false, 3, 0},
      {0, 7, true, 5, 0}, {0, 0, true, -1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ActLoginSuffixIndex(c.mode, c.language, c.known, c.region), c.index)
        << c.mode << " " << c.language << " " << c.known << " " << c.region;
  for (uint32_t index : {1u, 3u, 4u, 5u, 6u}) {
    ASSERT_TRUE(ActLoginSuffix(index));
    EXPECT_EQ(ActLoginSuffix(index)[0], u'@');
  }
  // These indexes have no suffix and give null, so a caller must test the result before reading
  // it.
  for (uint32_t index : {0u, 2u, 7u}) EXPECT_FALSE(ActLoginSuffix(index));
}

TEST_F(ActCtlLoginLegacyTest, TheSuffixFollowsModeAndTextAndReachesTheRecord) {
  // Language 0 with region -1 gives index 0 in mode 0, hence no label until the mode changes.
  hooks->textLanguage = 0;
  hooks->region = -1;
  const FrId page = Open();
  const FrId account = Edit(page, kLegacyTestAccount);
  Type(account, u"kit");
  EXPECT_EQ(Suffix(page), u"(none)") << "mode 0, no region: no suffix";
  FrSendMsg(page, ACT_LOGIN_MSG_DOMAIN, 1, 0);
  Frame();
  EXPECT_EQ(Suffix(page), std::u16string(ActLoginSuffix(5)));
  Type(Edit(page, kLegacyTestPassword), kUiKitPassword);
  ActLoginCredentials rec = Fill(page);
  // The edit holds only "kit"; the suffix is joined on when the record is filled.
  EXPECT_EQ(std::u16string(rec.account), u"kit" + std::u16string(ActLoginSuffix(5)));
  // A name with its own domain goes as typed.
  CtlEditSetText(account, u"kit@own.example");
  EXPECT_EQ(Suffix(page), u"(none)");
  rec = Fill(page);
  EXPECT_EQ(std::u16string(rec.account), u"kit@own.example");
  // 82 stays within its count.
  CtlEditSetText(account, u"abc");
  // The count of 6 includes the terminator: three typed characters, two of the suffix, then the
  // zero.
  wchar cut[6] = {};
  FrSendMsg(account, ACT_LOGIN_EDIT_MSG_TEXT, 6, reinterpret_cast<uintptr_t>(cut));
  EXPECT_EQ(std::u16string(cut), u"abc@5");
  // Mode 3 is one past the modes 0 to 2 and must assert.
  EXPECT_XQ_ASSERT(FrSendMsg(account, ACT_LOGIN_EDIT_MSG_MODE, 3, 0), "ActCtlLoginLegacy");
}

TEST_F(ActCtlLoginLegacyTest, TheRecordCutsThePasswordAndReportsItsLength) {
  const FrId page = Open();
  Type(Edit(page, kLegacyTestAccount), u"kit");
  const std::u16string longPassword(150, u'p');
  CtlEditSetText(Edit(page, kLegacyTestPassword), longPassword.c_str());
  CtlEditSetText(Edit(page, kLegacyTestThird), u"Third");
  const ActLoginCredentials rec = Fill(page);
  // The copy stops at the first zero, so this also proves the terminator at
  // ACT_LOGIN_PASSWORD_CHARS - 1.
  EXPECT_EQ(std::u16string(rec.password), longPassword.substr(0, ACT_LOGIN_PASSWORD_CHARS - 1));
  // The rest of the field must be zeroed too; Fill's 0x5A bytes would show here otherwise.
  for (uint32_t i = ACT_LOGIN_PASSWORD_CHARS; i < ACT_LOGIN_PASSWORD_FIELD; ++i) ASSERT_EQ(rec.password[i], 0) << i;
  EXPECT_EQ(std::u16string(rec.third), u"Third");
  // The length reported is that of the text typed, 150, not of the cut copy.
  EXPECT_EQ(hooks->Of("length"), (std::vector<std::string>{"length 150"}));
}

TEST_F(ActCtlLoginLegacyTest, RefusedCharactersAreMarked) {
  const FrId page = Open();
  const FrId account = Edit(page, kLegacyTestAccount);
  std::vector<uint32_t> marks;
  ScriptPassOn(3, account);
  // The marks come as a count and a pointer to one value per character. They are copied out while
  // the message is handled, each set replacing the last, and the message is passed on so the edit
  // still gets it.
  Script(3, CTL_EDIT_MSG_SET_MARKS, [&marks](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const auto* rec = reinterpret_cast<const CtlPairRec*>(p1);
    const auto* values = reinterpret_cast<const uint32_t*>(rec->second);
    marks.assign(values, values + rec->first);
    return FrCallNextProc(msg, p1, p2);
  }, account);
  FrAddHandler(account, Proc(3), 0);
  // The blank never gets in (the account edit takes none); '!' is refused, ';' allowed.
  Type(account, u"Ab!c d;");
  // Seven characters are typed and six stay, "Ab!cd;", so the single 1 falls on index 2, the '!'.
  EXPECT_EQ(marks, (std::vector<uint32_t>{0, 0, 1, 0, 0, 0}));
}

TEST_F(ActCtlLoginLegacyTest, TheToggleWritesTheRememberPreference) {
  // Set before the page opens, because the toggle's starting state is checked against it. Starting
  // from 1, the two clicks write 0 and then 1, covering both directions.
  PrSetBool(ACT_LOGIN_PREF_REMEMBER, 1);
  const FrId page = Open();
  const FrId toggle = FrGetChild(page, kLegacyTestToggle);
  EXPECT_EQ(CtlGetMsg72(toggle), 1u);
  ASSERT_EQ(Click(toggle), 1u);
  EXPECT_EQ(PrGetBool(ACT_LOGIN_PREF_REMEMBER), 0u);
  ASSERT_EQ(Click(toggle), 1u);
  EXPECT_EQ(PrGetBool(ACT_LOGIN_PREF_REMEMBER), 1u);
}

}  // namespace
