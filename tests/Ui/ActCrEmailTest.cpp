// The account-creation e-mail form hosted alone: its four checks and their
// marks, its record and fields, the hints that focus fields (the address
// form's too), and the check marks both forms share.
#include "Ui/ActCreateApi.h"

#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/ActCreateKit.h"

#include <cstring>

namespace {

constexpr int32_t kActCrEmailTestChild = 5, kActCrEmailTestAddress = 0;

class ActCrEmailTest : public ActCreateKit {};

// Address, again, password, again: the four marks in order (1 passed, 3
// failed) and what the form reports.
TEST_F(ActCrEmailTest, EmailChecks) {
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
    const FrId form = Host(ActCrEmailProc, kActCrEmailTestChild, u"Email");
    EXPECT_EQ(Mark(form, ACT_CR_EMAIL_MARK_FIRST), ACT_CR_MARK_FAILED) << "empty fields fail";
    Type(FrGetChild(form, ACT_CR_EMAIL_EDIT), c.address);
    Type(FrGetChild(form, ACT_CR_EMAIL_AGAIN), c.again);
    Type(FrGetChild(form, ACT_CR_PASSWORD_EDIT), c.password);
    Type(FrGetChild(form, ACT_CR_PASSWORD_AGAIN), c.passwordAgain);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Mark(form, ACT_CR_EMAIL_MARK_FIRST + i), c.marks[i]) << i;
    EXPECT_EQ(LastReport(kActCrEmailTestChild), c.report);
    FrDestroy(form);
  }
}

// Message 70: the address at character 0, the password from character 64;
// the address fields stop at 63 characters, the masked password fields at 100.
TEST_F(ActCrEmailTest, EmailRecordAndFields) {
  const FrId form = Host(ActCrEmailProc, kActCrEmailTestChild, u"Email");
  const std::u16string longName = std::u16string(60, u'a') + u"@example.com";
  Type(FrGetChild(form, ACT_CR_EMAIL_EDIT), longName);
  EXPECT_EQ(Text(FrGetChild(form, ACT_CR_EMAIL_EDIT)), longName.substr(0, 63));
  Type(FrGetChild(form, ACT_CR_PASSWORD_EDIT), std::u16string(120, u'p'));
  EXPECT_EQ(CtlEditGetTextLength(FrGetChild(form, ACT_CR_PASSWORD_EDIT)), 100u) << "what the record holds, no more";
  CtlEditSetText(FrGetChild(form, ACT_CR_PASSWORD_EDIT), u"");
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
TEST_F(ActCrEmailTest, HintsFocusTheirFields) {
  const FrId email = Host(ActCrEmailProc, kActCrEmailTestChild, u"Email");
  const int32_t fields[] = {ACT_CR_EMAIL_EDIT, ACT_CR_EMAIL_AGAIN, ACT_CR_PASSWORD_EDIT, ACT_CR_PASSWORD_AGAIN};
  for (int32_t i = 3; i >= 0; --i) {
    MouseClick(FrGetChild(email, ACT_CR_EMAIL_HINT_FIRST + i));
    EXPECT_EQ(FrGetFocus(), FrGetChild(email, fields[i])) << i;
  }
  FrDestroy(email);
  const FrId address = Host(ActCrAddressProc, kActCrEmailTestAddress, u"Address");
  FrSetFocus(FrGetChild(address, ACT_CR_ADDR_CITY));
  MouseClick(FrGetChild(address, ACT_CR_ADDR_HINT));
  EXPECT_EQ(FrGetFocus(), FrGetChild(address, ACT_CR_ADDR_FIRST));
}

// Both forms show their marks from one list: loaded once for the first form
// class, kept while either class holds it; a class that takes it twice or
// gives it back without holding it is a program error.
TEST_F(ActCrEmailTest, BothFormsShareTheMarks) {
  XqInstallThrowingAssertHook();
  const FrId address = Host(ActCrAddressProc, kActCrEmailTestAddress, u"Address");
  ASSERT_NE(ActCrMarks(), nullptr);
  const HFrameImageList first = ActCrMarks();
  const FrId email = Host(ActCrEmailProc, kActCrEmailTestChild, u"Email");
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
