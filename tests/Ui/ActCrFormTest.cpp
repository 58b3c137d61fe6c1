// The account-creation forms hosted alone: the e-mail form's four checks
// and their marks, the address form's completeness, its country list and
// record, the hints that focus fields, and the check marks both share.
#include "Ui/ActCreateApi.h"

#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/TestAssert.h"
#include "support/content/ContentUi.h"
#include "support/ui/UiKit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kActCrFormTestEmail = 5, kActCrFormTestAddress = 0;

class ActCrFormTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    UseUiForms();
  }
  FrId Host(FrProc proc, int32_t child, const wchar* name) {
    const FrId form = FrCreate(host, 0, child, proc, 0, name);
    FrSetRect(form, {0, 0}, {600, 600});
    Frame();
    UiKitNotes().clear();
    return form;
  }
  // The last completeness the form reported to the host, 0 for none.
  uint32_t LastReport(int32_t child) const {
    uint32_t code = 0;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == child && n.code >= 6) code = n.code;
    return code;
  }
  static uint32_t Mark(FrId form, int32_t child) {
    HFrameImageList list = nullptr;
    uint32_t cell = 0;
    CtlImageListGetImage(FrGetChild(form, child), &list, &cell);
    EXPECT_TRUE(list) << "a mark without the shared list";
    if (list) HandleClose(list);
    return cell;
  }
  static std::u16string Text(FrId edit) {
    wchar text[128] = {};
    CtlEditGetText(edit, 128, text);
    return text;
  }
  static void Pick(FrId form, const char* code) {
    const FrId list = FrGetChild(form, ACT_CR_ADDR_COUNTRY);
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
      if (!strcmp(ActCrAddressCountryCode(CtlDropListGetItemData(list, int32_t(i))), code)) {
        CtlSendMsg(list, 81, i);
        FrNotifyParent(list, 6, i, 0);
        return;
      }
    ADD_FAILURE() << code;
  }
  static std::string Picked(FrId form) {
    const FrId list = FrGetChild(form, ACT_CR_ADDR_COUNTRY);
    return ActCrAddressCountryCode(CtlDropListGetItemData(list, CtlDropListGetSelection(list)));
  }
};

// Address, again, password, again: the four marks in order (1 passed, 3
// failed) and what the form reports.
TEST_F(ActCrFormTest, EmailChecks) {
  struct Case {
    const char16_t *address, *again, *password, *passwordAgain;
    uint32_t marks[4];
    uint32_t report;
  };
  const Case cases[] = {
      {u"ada@example.com", u"ada@example.com", u"abcdefg", u"abcdefg", {1, 1, 1, 1}, 6},
      {u"ada@example", u"ada@example", u"abcdefg", u"abcdefg", {3, 3, 1, 1}, 7},
      {u"ada.example.com", u"ada.example.com", u"abcdefg", u"abcdefg", {3, 3, 1, 1}, 7},
      {u"ada@example.com", u"eve@example.com", u"abcdefg", u"abcdefg", {1, 3, 1, 1}, 7},
      {u"Ada@Example.COM", u"ada@example.com", u"abcdefg", u"abcdefg", {1, 1, 1, 1}, 6},
      {u"ada@example.com", u"ada@example.com", u"abcdef", u"abcdef", {1, 1, 3, 3}, 7},
      {u"ada@example.com", u"ada@example.com", u"abcdefg", u"abcdefh", {1, 1, 1, 3}, 7},
      {u"ada@example.com", u"ada@example.com", kUiKitPassword, kUiKitPassword, {1, 1, 1, 1}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address)));
    const FrId form = Host(ActCrEmailProc, kActCrFormTestEmail, u"Email");
    EXPECT_EQ(Mark(form, ACT_CR_EMAIL_MARK_FIRST), ACT_CR_MARK_FAILED) << "empty fields fail";
    Type(FrGetChild(form, ACT_CR_EMAIL_EDIT), c.address);
    Type(FrGetChild(form, ACT_CR_EMAIL_AGAIN), c.again);
    Type(FrGetChild(form, ACT_CR_PASSWORD_EDIT), c.password);
    Type(FrGetChild(form, ACT_CR_PASSWORD_AGAIN), c.passwordAgain);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Mark(form, ACT_CR_EMAIL_MARK_FIRST + i), c.marks[i]) << i;
    EXPECT_EQ(LastReport(kActCrFormTestEmail), c.report);
    FrDestroy(form);
  }
}

// Message 70: the address at character 0, the password from character 64;
// the address fields stop at 63 characters, the password fields are masked.
TEST_F(ActCrFormTest, EmailRecordAndFields) {
  const FrId form = Host(ActCrEmailProc, kActCrFormTestEmail, u"Email");
  const std::u16string longName = std::u16string(60, u'a') + u"@example.com";
  Type(FrGetChild(form, ACT_CR_EMAIL_EDIT), longName);
  EXPECT_EQ(Text(FrGetChild(form, ACT_CR_EMAIL_EDIT)), longName.substr(0, 63));
  Type(FrGetChild(form, ACT_CR_PASSWORD_EDIT), kUiKitPassword);
  ActCrEmailRecord rec;
  memset(&rec, 0xEE, sizeof rec);
  FrSendMsg(form, ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&rec), 0);
  const auto* words = reinterpret_cast<const wchar*>(&rec);
  EXPECT_EQ(std::u16string(words), longName.substr(0, 63));
  EXPECT_EQ(std::u16string(words + 64), kUiKitPassword);
  for (int32_t id : {ACT_CR_PASSWORD_EDIT, ACT_CR_PASSWORD_AGAIN})
    EXPECT_TRUE(FrTestStyle(FrGetChild(form, id), CTL_EDIT_PASSWORD)) << id;
  for (int32_t id : {ACT_CR_EMAIL_EDIT, ACT_CR_EMAIL_AGAIN})
    EXPECT_FALSE(FrTestStyle(FrGetChild(form, id), CTL_EDIT_PASSWORD)) << id;
  MemWipe(&rec, sizeof rec);
}

// Pressing a hint puts the focus in its field.
TEST_F(ActCrFormTest, HintsFocusTheirFields) {
  const FrId email = Host(ActCrEmailProc, kActCrFormTestEmail, u"Email");
  const int32_t fields[] = {ACT_CR_EMAIL_EDIT, ACT_CR_EMAIL_AGAIN, ACT_CR_PASSWORD_EDIT, ACT_CR_PASSWORD_AGAIN};
  for (int32_t i = 3; i >= 0; --i) {
    MouseClick(FrGetChild(email, ACT_CR_EMAIL_HINT_FIRST + i));
    EXPECT_EQ(FrGetFocus(), FrGetChild(email, fields[i])) << i;
  }
  FrDestroy(email);
  const FrId address = Host(ActCrAddressProc, kActCrFormTestAddress, u"Address");
  FrSetFocus(FrGetChild(address, ACT_CR_ADDR_CITY));
  MouseClick(FrGetChild(address, ACT_CR_ADDR_HINT));
  EXPECT_EQ(FrGetFocus(), FrGetChild(address, ACT_CR_ADDR_FIRST));
}

// Completeness: names, city and postal code, one of the two lines, and a
// country other than the placeholder.
TEST_F(ActCrFormTest, AddressCompleteness) {
  struct Case {
    const char* what;
    int32_t emptied;  // -1 none
    bool lineOneOnlyTwo;
    const char* country;
    bool complete;
  };
  const Case cases[] = {
      {"all", -1, false, "FR", true},
      {"first name", ACT_CR_ADDR_FIRST, false, "FR", false},
      {"last name", ACT_CR_ADDR_LAST, false, "FR", false},
      {"city", ACT_CR_ADDR_CITY, false, "FR", false},
      {"postal code", ACT_CR_ADDR_POSTAL, false, "FR", false},
      {"no line", ACT_CR_ADDR_LINE1, false, "FR", false},
      {"second line only", -1, true, "FR", true},
      {"placeholder country", -1, false, "__", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId form = Host(ActCrAddressProc, kActCrFormTestAddress, u"Address");
    EXPECT_EQ(Picked(form), "__") << "row 0, the placeholder, is selected";
    EXPECT_EQ(Mark(form, ACT_CR_ADDR_MARK), ACT_CR_MARK_FAILED);
    const struct {
      int32_t edit;
      const char16_t* text;
    } fields[] = {{ACT_CR_ADDR_FIRST, u"Ada"}, {ACT_CR_ADDR_LAST, u"Vale"}, {ACT_CR_ADDR_CITY, u"Lyon"},
                  {ACT_CR_ADDR_POSTAL, u"69001"}, {c.lineOneOnlyTwo ? ACT_CR_ADDR_LINE2 : ACT_CR_ADDR_LINE1, u"1 Rue"}};
    for (const auto& f : fields)
      if (f.edit != c.emptied) Type(FrGetChild(form, f.edit), f.text);
    Pick(form, c.country);
    EXPECT_EQ(LastReport(kActCrFormTestAddress), c.complete ? ACT_CR_COMPLETE : ACT_CR_INCOMPLETE);
    EXPECT_EQ(Mark(form, ACT_CR_ADDR_MARK), c.complete ? ACT_CR_MARK_PASSED : ACT_CR_MARK_FAILED);
    FrDestroy(form);
  }
}

// Message 71 fills the fields, cut at their sizes, and selects the country
// named without regard to case; message 70 gives the record back.
TEST_F(ActCrFormTest, AddressRecordBothWays) {
  const FrId form = Host(ActCrAddressProc, kActCrFormTestAddress, u"Address");
  GcAccountDetails in;
  memset(&in, 0, sizeof in);
  const std::u16string longFirst(40, u'F');
  memcpy(in.first, longFirst.c_str(), sizeof in.first);  // no terminator within the field
  memcpy(in.second, u"Vale", sizeof u"Vale");
  memcpy(in.third, u"1 Quay Street", sizeof u"1 Quay Street");
  memcpy(in.fifth, u"10115", sizeof u"10115");
  memcpy(in.sixth, u"Berlin", sizeof u"Berlin");
  memcpy(in.seventh, u"Germany", sizeof u"Germany");
  FrSendMsg(form, ACT_CR_MSG_FILL, reinterpret_cast<uintptr_t>(&in), 0);
  EXPECT_EQ(Text(FrGetChild(form, ACT_CR_ADDR_FIRST)), longFirst.substr(0, 27));
  EXPECT_EQ(Text(FrGetChild(form, ACT_CR_ADDR_CITY)), u"Berlin");
  EXPECT_EQ(Text(FrGetChild(form, ACT_CR_ADDR_POSTAL)), u"10115");
  EXPECT_EQ(Picked(form), "DE") << "\"germany\" for \"Germany\"";
  EXPECT_EQ(LastReport(kActCrFormTestAddress), ACT_CR_COMPLETE);

  GcAccountDetails out;
  memset(&out, 0xEE, sizeof out);
  FrSendMsg(form, ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&out), 0);
  EXPECT_EQ(std::u16string(out.first), longFirst.substr(0, 27));
  EXPECT_EQ(std::u16string(out.second), u"Vale");
  EXPECT_EQ(std::u16string(out.third), u"1 Quay Street");
  EXPECT_EQ(std::u16string(out.fourth), u"");
  EXPECT_EQ(std::u16string(out.fifth), u"10115");
  EXPECT_EQ(std::u16string(out.sixth), u"Berlin");
  EXPECT_EQ(std::u16string(out.seventh), u"germany");
  // Typed to their limits, each field fills its record field with its terminator.
  const struct {
    int32_t edit;
    size_t chars;
    const wchar* field;
  } sizes[] = {{ACT_CR_ADDR_LAST, 28, out.second}, {ACT_CR_ADDR_LINE2, 32, out.fourth}, {ACT_CR_ADDR_POSTAL, 12, out.fifth}};
  for (const auto& s : sizes) {
    CtlEditSetText(FrGetChild(form, s.edit), u"");
    Type(FrGetChild(form, s.edit), std::u16string(40, u'x'));
  }
  FrSendMsg(form, ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&out), 0);
  for (const auto& s : sizes) EXPECT_EQ(std::u16string(s.field), std::u16string(s.chars - 1, u'x')) << s.edit;
}

// The placeholder first, then CA, FR, DE, IT, ES, GB and US, then the rest by
// name without regard to case (names equal but for case by their code).
TEST_F(ActCrFormTest, CountryOrder) {
  const FrId form = Host(ActCrAddressProc, kActCrFormTestAddress, u"Address");
  Frame();
  const std::vector<std::string> lead = {"__", "CA", "FR", "DE", "IT", "ES", "GB", "US"};
  std::vector<std::string> codes;
  for (uint32_t i = 0; i < CONST_COUNTRY_COUNT; ++i) codes.push_back(ConstGetCountryCode(i));
  std::vector<std::string> want = {"__"};
  for (const std::string& code : lead)
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) want.push_back(code);
  const size_t leading = want.size();
  std::vector<std::pair<std::u16string, std::string>> rest;
  for (uint32_t i = 0; i < CONST_COUNTRY_COUNT; ++i) {
    const std::string code = codes[i];
    if (std::find(lead.begin(), lead.end(), code) != lead.end()) continue;
    std::u16string name = ContentUiCountryName(i);
    for (char16_t& ch : name) ch = ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
    rest.push_back({name, code});
  }
  std::sort(rest.begin(), rest.end());
  for (const auto& r : rest) want.push_back(r.second);
  const FrId list = FrGetChild(form, ACT_CR_ADDR_COUNTRY);
  std::vector<std::string> got;
  for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
    got.push_back(ActCrAddressCountryCode(CtlDropListGetItemData(list, int32_t(i))));
  EXPECT_EQ(got, want);
  ASSERT_GT(got.size(), leading + 2);
  EXPECT_EQ(got[leading], "AD") << "\"Andorra\" before \"ANDORRA\" by the code";
  EXPECT_EQ(got[leading + 1], "AO");
  EXPECT_EQ(Picked(form), "__");
}

// Both forms show their marks from one list: loaded once for the first form
// class, kept while either class holds it; a class that takes it twice or
// gives it back without holding it is a program error.
TEST_F(ActCrFormTest, BothFormsShareTheMarks) {
  XqInstallThrowingAssertHook();
  const FrId address = Host(ActCrAddressProc, kActCrFormTestAddress, u"Address");
  ASSERT_NE(ActCrMarks(), nullptr);
  const HFrameImageList first = ActCrMarks();
  const FrId email = Host(ActCrEmailProc, kActCrFormTestEmail, u"Email");
  EXPECT_EQ(ActCrMarks(), first) << "the second class takes the list the first loaded";
  EXPECT_EQ(Mark(address, ACT_CR_ADDR_MARK), ACT_CR_MARK_FAILED);
  EXPECT_EQ(Mark(email, ACT_CR_EMAIL_MARK_FIRST), ACT_CR_MARK_FAILED);
  EXPECT_XQ_ASSERT(ActCrMarksAcquire(ACT_CR_MARKS_EMAIL), "loaded twice");
  ActCrMarksRelease(ACT_CR_MARKS_EMAIL);
  EXPECT_EQ(ActCrMarks(), first) << "the address form's class still holds it";
  ActCrMarksRelease(ACT_CR_MARKS_ADDRESS);
  EXPECT_EQ(ActCrMarks(), nullptr);
  EXPECT_XQ_ASSERT(ActCrMarksRelease(ACT_CR_MARKS_ADDRESS), "without being loaded");
  // Back as the framework left them, for its final release at the end.
  ActCrMarksAcquire(ACT_CR_MARKS_ADDRESS);
  ActCrMarksAcquire(ACT_CR_MARKS_EMAIL);
}

}  // namespace
