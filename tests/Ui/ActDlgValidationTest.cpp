// The e-mail validation dialog and the change-of-e-mail dialog: their texts,
// the links and buttons, the resend and the change through the recorded
// calls, the answers of the connection layer, the checks of a new address.
#include "Ui/ActDlgValidationApi.h"

#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/UiErrorApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiLoginKit.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes two account dialogs, the one about validating an address and the one for changing it,
// through the same cycle. A link or button leads to a recorded call, a connecting dialog covers
// the wait, and Answer plays the connection layer's reply. The waiting and message dialogs are
// children 6 and 5 of the first and 9 and 10 of the second. In both, a message dialog's code 6
// closes it and 7 tries again, while code 7 from the connecting dialog cancels the commands.
constexpr int32_t kValidTestChild = 14, kEmailTestChild = 13;

class ActDlgValidationTest : public UiLoginKit {
 protected:
  // The dialog gets a pointer to start, which lives only until this returns. The record that start
  // points to is a member of the fixture and stays valid for the whole test.
  FrId OpenValidation(uint32_t status = 2) {
    StrCopyW(record.accountName, u"kit@server", GC_ACCOUNT_NAME_CHARS);
    const ActValidationStart start = {&record, status};
    const FrId dlg = FrCreate(host, 0, kValidTestChild, ActDlgValidationErrorProc, reinterpret_cast<uintptr_t>(&start),
                              u"ValidationError");
    FrSetRect(dlg, {0, 0}, {500, 400});
    Frame();
    return dlg;
  }
  FrId OpenChangeEmail() {
    // Set before the dialog is created, because its first text shows the current address.
    hooks->accountName = u"old@example.org";
    const FrId dlg = FrCreate(host, 0, kEmailTestChild, ActCtlChangeEmailProc, 0, u"Rename");
    FrSetRect(dlg, {0, 0}, {500, 400});
    Frame();
    return dlg;
  }
  // What the dialog told the host (codes 6 and above), with their first values.
  std::vector<UiKitNote> Heard(int32_t child) const {
    // Keeps whole notes and not just codes, so that a test can also look at the first value. Codes
    // below 6 are left out, which lets a test expect an exact list.
    std::vector<UiKitNote> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == child && n.code >= 6) out.push_back(n);
    return out;
  }
  std::vector<uint32_t> HeardCodes(int32_t child) const {
    std::vector<uint32_t> out;
    for (const UiKitNote& n : Heard(child)) out.push_back(n.code);
    return out;
  }
  void Answer(uint32_t kind, uint32_t code) {
    GcAccountNameRecord rec{};  // a result word first, as every account answer
    rec.result = code;
    StrCopyW(rec.currentName, u"old@example.org", GC_ACCOUNT_NAME_CHARS);
    StrCopyW(rec.newName, u"new@example.org", GC_ACCOUNT_NAME_CHARS);
    // A validation answer is only a result word, so just the front of the record is sent, with the
    // size of GcResultRecord. This works because the result comes first in the larger record. A
    // rename answer sends the whole record with both names.
    PostConn(kind, 0, &rec, kind == GC_EVENT_VALIDATION ? uint32_t(sizeof(GcResultRecord)) : uint32_t(sizeof rec));
    Frame();
  }
  // Children 1 and 2 take the new address twice and child 3 the password. The submit button stays
  // disabled until all three are filled.
  void Fill(FrId dlg, const std::u16string& first, const std::u16string& second, const std::u16string& password) {
    Type(FrGetChild(dlg, 1), first);
    Type(FrGetChild(dlg, 2), second);
    Type(FrGetChild(dlg, 3), password);
  }
  GcLoginRecord record{};
};

// ---- The validation dialog ------------------------------------------------------------

TEST_F(ActDlgValidationTest, ValidationTextsNameTheAccountAndTheLinksLeadOn) {
  // Opened with status 3, where the other tests use the default 2, so that both permitted statuses
  // are covered.
  const FrId dlg = OpenValidation(3);
  EXPECT_EQ(UiKitControlText(FrGetChild(dlg, 0)), u"Text 334 kit@server");
  for (int32_t id = 1; id <= 3; ++id) {
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(dlg, id), &text);
    // Children 1 to 3 show the texts 335 to 337, following 334, which child 0 shows with the
    // account's name.
    EXPECT_EQ(std::u16string(text.Data()), std::u16string(TextFromId(334 + uint32_t(id))));
  }
  // A link press of the first text changes the address, of the third goes on; cancel logs out.
  FrNotifyParent(FrGetChild(dlg, 1), CTL_NOTIFY_MARKUP_LINK_CLICKED, 1, 0);
  FrNotifyParent(FrGetChild(dlg, 3), CTL_NOTIFY_MARKUP_LINK_CLICKED, 1, 0);
  ASSERT_EQ(Click(FrGetChild(dlg, 4)), 1u);
  Frame();
  EXPECT_EQ(HeardCodes(kValidTestChild), (std::vector<uint32_t>{ACT_VALIDATION_CHANGE, ACT_VALIDATION_CONTINUE,
                                                                 ACT_VALIDATION_CANCEL}));
  // These three choices are only reported to the host, and nothing is sent. The link of child 2,
  // left out here, is the one that makes a call.
  EXPECT_TRUE(hooks->calls.empty());
}

// The colours are given as bytes in memory order (blue first), as the login
// dialog's text buttons take theirs.
TEST_F(ActDlgValidationTest, LinkColoursInMemoryOrder) {
  const struct {
    uint32_t word;
    uint8_t bytes[4];
  } cases[] = {
      {ACT_VALIDATION_SPAN_COLOUR, {240, 240, 240, 255}},
      {ACT_VALIDATION_LINK_COLOUR, {184, 234, 255, 255}},
      {ACT_VALIDATION_HOVER_COLOUR, {223, 245, 255, 255}},
  };
  for (const auto& c : cases) {
    uint8_t bytes[4];
    std::memcpy(bytes, &c.word, 4);
    EXPECT_EQ(std::memcmp(bytes, c.bytes, 4), 0) << std::hex << c.word;
  }
}

// Result 0 tells the host and leaves the dialog disabled, since its work is done. Result 1 gives
// it back without a word, and 5 leaves it disabled under a message dialog.
TEST_F(ActDlgValidationTest, ResendWaitsForItsAnswer) {
  const struct {
    uint32_t code;
    std::vector<uint32_t> heard;
    bool enabled;
    bool error;
  } cases[] = {
      {0, {ACT_VALIDATION_SENT}, false, false},
      {1, {}, true, false},
      {5, {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    UiKitNotes().clear();
    hooks->calls.clear();
    const FrId dlg = OpenValidation();
    FrNotifyParent(FrGetChild(dlg, 2), CTL_NOTIFY_MARKUP_LINK_CLICKED, 1, 0);
    Frame();
    EXPECT_EQ(hooks->calls, (std::vector<std::string>{"resend"}));
    EXPECT_FALSE(FrIsEnabled(dlg));
    EXPECT_TRUE(FrGetChild(dlg, 6)) << "the connecting dialog";
    Answer(GC_EVENT_VALIDATION, c.code);
    EXPECT_FALSE(FrGetChild(dlg, 6));
    EXPECT_EQ(HeardCodes(kValidTestChild), c.heard);
    EXPECT_EQ(bool(FrIsEnabled(dlg)), c.enabled);
    EXPECT_EQ(bool(MessageBox(dlg, 5)), c.error);
    // A second answer finds nobody listening.
    Answer(GC_EVENT_VALIDATION, 0);
    EXPECT_EQ(HeardCodes(kValidTestChild), c.heard);
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgValidationTest, TheErrorDialogResendsOrHandsTheDialogBack) {
  const FrId dlg = OpenValidation();
  FrNotifyParent(FrGetChild(dlg, 2), CTL_NOTIFY_MARKUP_LINK_CLICKED, 1, 0);
  Answer(GC_EVENT_VALIDATION, 5);
  ASSERT_TRUE(FrGetChild(dlg, 5));
  // Code 7 sends again: a second resend is recorded and a new connecting dialog opens. The dialog
  // must listen anew as well, or the next answer would bring no message.
  FrNotifyParent(FrGetChild(dlg, 5), 7, 0, 0);
  Frame();
  EXPECT_EQ(hooks->calls, (std::vector<std::string>{"resend", "resend"}));
  EXPECT_TRUE(FrGetChild(dlg, 6));
  Answer(GC_EVENT_VALIDATION, 5);
  ASSERT_TRUE(MessageBox(dlg, 5));
  // Code 6 only closes the message and enables the dialog; no third resend follows.
  FrNotifyParent(MessageBox(dlg, 5), 6, 0, 0);
  Frame();
  EXPECT_FALSE(MessageBox(dlg, 5));
  EXPECT_TRUE(FrIsEnabled(dlg));
}

// The resend is queued as kind 3; the cancel names that kind (4 would cancel nothing of it).
TEST_F(ActDlgValidationTest, CancellingTheWaitCancelsTheValidationCommands) {
  const FrId dlg = OpenValidation();
  FrNotifyParent(FrGetChild(dlg, 2), CTL_NOTIFY_MARKUP_LINK_CLICKED, 1, 0);
  FrNotifyParent(FrGetChild(dlg, 6), 7, 0, 0);
  Frame();
  EXPECT_EQ(hooks->calls, (std::vector<std::string>{"resend", "cancel 3"}));
  // The cancel does not end the wait. The connecting dialog stays, disabled so that it cannot
  // cancel twice, until an answer arrives; result 1 then gives the dialog back. The login dialog
  // differs here, as its cancel frees it at once.
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, 6)));
  Answer(GC_EVENT_VALIDATION, 1);
  EXPECT_TRUE(FrIsEnabled(dlg));
}

TEST_F(ActDlgValidationTest, LayoutStacksDownwardWithALineBetween) {
  const FrId dlg = OpenValidation();
  const float line = FrGetLineHeight(dlg);
  Vec2 pos[5] = {}, size[5] = {};
  for (int32_t id = 0; id < 5; ++id) FrGetGeometry(FrGetChild(dlg, id), &pos[id], &size[id], nullptr, nullptr);
  // Heights count upward from the bottom, so the upper edge of the first text lies at 400, the
  // height of the dialog.
  EXPECT_FLOAT_EQ(pos[0].y + size[0].y, 400);
  EXPECT_FLOAT_EQ(size[0].x, 500);
  for (int32_t id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    // The upper edge of each text lies one line height below the lower edge of the text before it.
    // With a line of 16 and a text ending at 300, the next one starts at 284 and goes down.
    EXPECT_FLOAT_EQ(pos[id].y + size[id].y, pos[id - 1].y - line);
    EXPECT_FLOAT_EQ(size[id].x, 500);
    EXPECT_GT(size[id].y, 0);
  }
  // The button ends at the right edge, one line below the last text.
  EXPECT_FLOAT_EQ(pos[4].x + size[4].x, 500);
  EXPECT_FLOAT_EQ(pos[4].y + size[4].y, pos[3].y - line);
  // Four gaps in all: three written as 3 * line and the one in front. With a line of 16 that is 64
  // on top of the five heights.
  const float wanted = line + size[0].y + size[1].y + size[2].y + size[3].y + 3 * line + size[4].y;
  // The width is given because the texts wrap to it, and their heights depend on that.
  EXPECT_FLOAT_EQ(FrGetPreferredSize(dlg, {500, 0}).y, wanted);
}

// A throw out of a creation would leave the frames half made: the real fatal path, in a child process.
TEST_F(ActDlgValidationTest, OnlyStatusesTwoAndThreeOpenIt) {
  // In this style the child process runs the test again from its start, instead of going on from a
  // fork in the middle of it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 1 and 4 are the direct neighbours of the permitted 2 and 3, so both ends of the range are
  // tested.
  for (uint32_t status : {1u, 4u}) {
    SCOPED_TRACE(status);
    EXPECT_DEATH(
        {
          XQ_REAL_ASSERTS();
          OpenValidation(status);
        },
        "needs no validation");
  }
}

// ---- The change of e-mail -------------------------------------------------------------

TEST_F(ActDlgValidationTest, ChangeEmailShowsTheCurrentAddressAndSubmitNeedsAllThree) {
  const FrId dlg = OpenChangeEmail();
  EXPECT_EQ(UiKitControlText(FrGetChild(dlg, 0)), u"Text 310 old@example.org");
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, 7)));
  Type(FrGetChild(dlg, 1), u"a@b.c");
  Type(FrGetChild(dlg, 2), u"a@b.c");
  // Two matching addresses are not enough, as the password is still missing.
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, 7)));
  Type(FrGetChild(dlg, 3), kUiKitPassword);
  EXPECT_TRUE(FrIsEnabled(FrGetChild(dlg, 7)));
  ASSERT_EQ(Click(FrGetChild(dlg, 8)), 1u);
  EXPECT_EQ(HeardCodes(kEmailTestChild), (std::vector<uint32_t>{ACT_CHANGE_EMAIL_CANCEL}));
}

TEST_F(ActDlgValidationTest, SubmitChecksInOrder) {
  const struct {
    const char* name;
    std::u16string first, second;
    std::u16string message;  // empty: the request goes
  } cases[] = {
      {"bad pattern", u"no-at-sign", u"no-at-sign", TextFormatId(1276, 7, u"no-at-sign", 0)},
      {"the current address, before the second field", u"old@example.org", u"other@example.org",
       TextFromId(317)},
      {"differs in case", u"new@example.org", u"NEW@example.org", TextFromId(316)},
      {"differs", u"new@example.org", u"new@example.net", TextFromId(316)},
      {"good", u"new@example.org", u"new@example.org", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hooks->calls.clear();
    // The password is cleared as well, so the good row proves that its own request carried it.
    hooks->password.clear();
    const FrId dlg = OpenChangeEmail();
    Fill(dlg, c.first, c.second, kUiKitPassword);
    ASSERT_EQ(Click(FrGetChild(dlg, 7)), 1u);
    Frame();
    // Holds for every row: the dialog is disabled under a message as much as under the connecting
    // dialog.
    EXPECT_FALSE(FrIsEnabled(dlg));
    if (c.message.empty()) {
      EXPECT_EQ(hooks->calls, (std::vector<std::string>{"email new@example.org"}));
      EXPECT_EQ(hooks->password, kUiKitPassword);
      EXPECT_TRUE(FrGetChild(dlg, 9)) << "the connecting dialog";
      EXPECT_FALSE(MessageBox(dlg, 10));
    } else {
      EXPECT_TRUE(hooks->calls.empty());
      ASSERT_TRUE(MessageBox(dlg, 10));
      EXPECT_EQ(MessageOf(MessageBox(dlg, 10)), c.message);
    }
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgValidationTest, TheRefusalClearsThePasswordOrSubmitsAgain) {
  const FrId dlg = OpenChangeEmail();
  Fill(dlg, u"new@example.org", u"new@example.net", kUiKitPassword);
  ASSERT_EQ(Click(FrGetChild(dlg, 7)), 1u);
  Frame();
  ASSERT_TRUE(MessageBox(dlg, 10));
  // Closing the refusal empties the password and puts the focus there. The addresses stay, which
  // is why the corrected entry below needs only the second field and the password.
  FrNotifyParent(MessageBox(dlg, 10), 6, 0, 0);
  Frame();
  EXPECT_FALSE(MessageBox(dlg, 10));
  EXPECT_TRUE(FrIsEnabled(dlg));
  EXPECT_EQ(EditText(FrGetChild(dlg, 3)), u"");
  EXPECT_EQ(FrGetFocus(), FrGetChild(dlg, 3));
  EXPECT_TRUE(hooks->calls.empty());

  // Enabled again: a corrected entry goes.
  CtlEditSetText(FrGetChild(dlg, 2), u"new@example.org");
  Type(FrGetChild(dlg, 3), kUiKitPassword);
  ASSERT_EQ(Click(FrGetChild(dlg, 7)), 1u);
  Frame();
  EXPECT_EQ(hooks->calls, (std::vector<std::string>{"email new@example.org"}));
  EXPECT_TRUE(FrGetChild(dlg, 9));
  FrDestroy(dlg);

  // Code 7 submits the fields as they are then.
  hooks->calls.clear();
  const FrId again = OpenChangeEmail();
  Fill(again, u"new@example.org", u"new@example.net", kUiKitPassword);
  ASSERT_EQ(Click(FrGetChild(again, 7)), 1u);
  Frame();
  ASSERT_TRUE(MessageBox(again, 10));
  // The address is corrected while the message is still open. If code 7 used values kept from the
  // first click, it would be refused again with 316; the recorded email call shows that the fields
  // are read anew.
  CtlEditSetText(FrGetChild(again, 2), u"new@example.org");
  FrNotifyParent(MessageBox(again, 10), 7, 0, 0);
  Frame();
  EXPECT_EQ(hooks->calls, (std::vector<std::string>{"email new@example.org"}));
  EXPECT_TRUE(FrGetChild(again, 9));
}

// Success reports to the host and leaves the dialog disabled, result 1 gives it back silently, and
// 22 and 70 each bring a text of their own over a disabled dialog.
TEST_F(ActDlgValidationTest, ChangeEmailAnswers) {
  const struct {
    uint32_t code;
    bool done, enabled;
    uint32_t text;  // of the error dialog; 0 none
  } cases[] = {{0, true, false, 0}, {1, false, true, 0}, {22, false, false, 1270}, {70, false, false, 1252}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    UiKitNotes().clear();
    hooks->calls.clear();
    const FrId dlg = OpenChangeEmail();
    // The entry passes every check of the submit, so the request really goes out and an answer is
    // awaited.
    Fill(dlg, u"new@example.org", u"new@example.org", kUiKitPassword);
    ASSERT_EQ(Click(FrGetChild(dlg, 7)), 1u);
    Answer(GC_EVENT_ACCOUNT_RENAMED, c.code);
    EXPECT_FALSE(FrGetChild(dlg, 9));
    const std::vector<UiKitNote> heard = Heard(kEmailTestChild);
    if (c.done) {
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0].code, ACT_CHANGE_EMAIL_DONE);
      // The record lives during the call only: the host saw its address.
      EXPECT_NE(heard[0].p1, 0u);
    } else {
      EXPECT_TRUE(heard.empty());
    }
    EXPECT_EQ(bool(FrIsEnabled(dlg)), c.enabled);
    const FrId error = MessageBox(dlg, 10);
    EXPECT_EQ(bool(error), c.text != 0);
    // The text is searched for and not compared as a whole, so the message may hold more than it,
    // such as an appended code.
    if (error) EXPECT_NE(MessageOf(error).find(TextFromId(c.text)), std::u16string::npos);
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgValidationTest, CancellingTheChangeCancelsItsCommands) {
  const FrId dlg = OpenChangeEmail();
  Fill(dlg, u"new@example.org", u"new@example.org", kUiKitPassword);
  ASSERT_EQ(Click(FrGetChild(dlg, 7)), 1u);
  FrNotifyParent(FrGetChild(dlg, 9), 7, 0, 0);
  Frame();
  // The change is cancelled as kind 2, where the resend is cancelled as kind 3; each dialog names
  // only its own commands.
  EXPECT_EQ(hooks->calls, (std::vector<std::string>{"email new@example.org", "cancel 2"}));
  // As with the resend, the connecting dialog stays after the cancel, but disabled.
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, 9)));
}

}  // namespace
