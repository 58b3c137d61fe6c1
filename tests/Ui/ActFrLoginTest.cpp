// The login frame: the sign-in sequence after the login dialog, its
// children's notifications, the rating notice, the logo, the dialog rows.
#include "Ui/ActLoginApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcApi.h"
#include "Net/Connection/GcPortalApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/ActDlgChooseAcctApi.h"
#include "Ui/UiErrorApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiLoginKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the login frame with recorded hook calls and posted connection events, and checks which
// dialog is open, what the hooks were asked and what the parent is told. A test opens the frame
// under the kit's host, then speaks for a child dialog by notifying the frame in its name, or
// posts an event as the connection layer would. After a frame step it reads the open rows, the
// hook calls and the notes the host received. Notes and hook calls pile up across frames, so the
// loops that compare them clear both before opening the next frame. Settings the frame reads while
// it opens have to be in place before Open.
constexpr int32_t kFrLoginTestDlg = 11;
// Negative, so it cannot be mistaken for the child ids 10 to 14 that the other steps name.
constexpr int32_t kFrLoginTestMatrixAnswer = -191;  // a step that posts the matrix answer's event

// Helpers that turn the frame's state into values a test can compare with a table row.
class ActFrLoginTest : public UiLoginKit {
 protected:
  // The frame gets child id 0 under the host, which FrameNotes relies on to pick out its
  // notifications. An earlier frame is not destroyed here; a caller that loops does that itself.
  FrId Open() {
    const FrId frame = FrCreate(host, 0, 0, ActFrLoginProc, 0, u"Login");
    FrSetRect(frame, {0, 0}, {1200, 900});
    Frame();
    return frame;
  }
  // The dialog rows open now (children 10 to 16 but the login dialog).
  static std::vector<int32_t> OpenRows(FrId frame) {
    // Ids come out in ascending order, so the result compares directly with a list. A row that is
    // being destroyed can still be found by its id; it counts as closed, else a dialog just
    // replaced or dismissed would look open.
    std::vector<int32_t> out;
    for (int32_t id = 10; id <= 16; ++id)
      if (id != kFrLoginTestDlg && FrGetChild(frame, id) && !FrIsDestroying(FrGetChild(frame, id))) out.push_back(id);
    return out;
  }
  // The login dialog reports a sign-in.
  static void SignedIn(FrId frame, const GcLoginRecord& rec, uint32_t validation) {
    // The result lives on this stack frame and only points at the caller's record, so what the
    // login frame needs later it has to store during the notification. SignInSequence checks that
    // through the pointer the parent receives.
    ActLoginResult result = {&rec, validation};
    FrNotifyParent(FrGetChild(frame, kFrLoginTestDlg), ACT_DLG_LOGIN_SIGNED_IN, reinterpret_cast<uintptr_t>(&result),
                   0);
  }
  std::vector<UiKitNote> FrameNotes() const {
    // Kept are notes received by the host from child 0, the id Open gives the frame. Codes below 6
    // are dropped, so the lists hold just the codes the tests compare, and an empty list means the
    // frame reported nothing.
    std::vector<UiKitNote> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 0 && n.code >= 6) out.push_back(n);
    return out;
  }
  // Both conditions count: a dialog that is visible but disabled, as behind a step or an error, is
  // not given back to the player.
  static bool LoginShown(FrId frame) {
    const FrId dlg = FrGetChild(frame, kFrLoginTestDlg);
    return FrIsVisible(dlg) && FrIsEnabled(dlg);
  }
};

TEST_F(ActFrLoginTest, SignInSequence) {
  // One answer by the player or the server, with the rows that must be open after it.
  struct Step {
    // The dialog that speaks, by its child id under the login frame.
    int32_t child;  // kFrLoginTestMatrixAnswer: the answer's event with `value` as its code
    uint32_t code;
    uint32_t value;
    std::u16string text;  // a string notification's data
    std::vector<int32_t> open;
  };
  // Each case gives what the login brought, the rows open right after it, the steps that follow
  // and the outcome. The order shown is validation (14), agreement (10), card (12). Territory 0
  // asks for the agreement when 5 was accepted but not when 17 was; territories 4 and 9 ask for
  // none. A card cell of 81 is out of range, so that login ends in a logout without opening row
  // 12.
  const struct {
    const char* name;
    uint32_t validation;
    int32_t territory;
    uint32_t accepted;
    std::array<uint32_t, 3> cells;  // all 0: no matrix card
    std::vector<int32_t> first;
    std::vector<Step> steps;
    bool signedIn;
    std::vector<std::string> calls;
  } cases[] = {
      {"no steps", 0, 4, 0, {}, {}, {}, true, {}},
      {"accepted version", 0, 0, 17, {}, {}, {}, true, {}},
      {"territory beyond the table", 0, 9, 0, {}, {}, {}, true, {}},
      {"agreement then card",
       0, 0, 5, {3, 12, 5}, {10},
       {{10, 6, 17, u"", {12}}, {12, 7, 0, u"1234", {12}}, {kFrLoginTestMatrixAnswer, 0, 0, u"", {}}},
       true, {"eula 17", "matrix 1234"}},
      {"agreement declined", 0, 0, 5, {}, {10}, {{10, 7, 0, u"", {}}}, false, {"logout"}},
      {"card answer refused", 0, 4, 0, {1, 2, 3}, {12},
       {{12, 7, 0, u"99", {12}}, {kFrLoginTestMatrixAnswer, 0, 5, u"", {12}}}, false, {"matrix 99"}},
      {"card cancelled", 0, 4, 0, {1, 2, 3}, {12}, {{12, 6, 0, u"", {}}}, false, {"logout"}},
      {"card beyond the table", 0, 4, 0, {1, 81, 3}, {}, {}, false, {"logout"}},
      {"validation then agreement", 2, 0, 5, {}, {14}, {{14, 8, 0, u"", {10}}, {10, 6, 17, u"", {}}}, true,
       {"eula 17"}},
      {"validation cancelled", 3, 4, 0, {}, {14}, {{14, 7, 0, u"", {}}}, false, {"logout"}},
      {"change of e-mail cancelled", 2, 4, 0, {}, {14}, {{14, 6, 0, u"", {13}}, {13, 7, 0, u"", {}}}, false,
       {"logout"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UiKitNotes().clear();
    hooks->calls.clear();
    hooks->territory = c.territory;
    const FrId frame = Open();
    GcLoginRecord rec{};
    StrCopyW(rec.accountName, u"kit@server", GC_ACCOUNT_NAME_CHARS);
    rec.replyValue = c.accepted;
    // Cells that are all 0 leave the marker at 0, so the login carries no card. The copy takes its
    // length from the record's field, so the array must hold at least that many bytes.
    if (c.cells != std::array<uint32_t, 3>{}) {
      rec.marker = 1;
      memcpy(rec.markerBytes, c.cells.data(), sizeof rec.markerBytes);
    }
    SignedIn(frame, rec, c.validation);
    Frame();
    // Checked before any step is played: the login result alone has to open the first row, or
    // none.
    EXPECT_EQ(OpenRows(frame), c.first);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.child);
      if (s.child == kFrLoginTestMatrixAnswer) {
        // The value is the answer's code. In the agreement case 0 closes the card and the sign-in
        // completes; in the refused case 5 leaves row 12 open for another try.
        const GcResultRecord answer = {s.value};
        PostConn(GC_EVENT_CODE, 0, &answer, sizeof answer);
      } else {
        // A notification carries either a number or the address of a string in the same parameter.
        // The string belongs to the case table, so it outlives the call.
        FrNotifyParent(FrGetChild(frame, s.child), s.code, s.text.empty() ? s.value : uintptr_t(s.text.c_str()), 0);
      }
      Frame();
      EXPECT_EQ(OpenRows(frame), s.open);
    }
    const std::vector<UiKitNote> notes = FrameNotes();
    // The emptiness test comes first because back() on an empty list is undefined. The last note
    // is compared, so the sign-in must be the final thing the frame reports.
    EXPECT_EQ(!notes.empty() && notes.back().code == ACT_FR_LOGIN_SIGNED_IN, c.signedIn);
    EXPECT_EQ(hooks->calls, c.calls);
    if (c.signedIn) {
      // The address of a pointer to the stored record; the frame keeps it.
      const auto* stored = *reinterpret_cast<const GcLoginRecord* const*>(notes.back().p1);
      // The value passes through two pointers: the parent gets the address of the frame's pointer,
      // and that pointer leads to the record.
      EXPECT_EQ(std::u16string(stored->accountName), u"kit@server");
      EXPECT_FALSE(FrIsEnabled(frame));
    } else if (c.calls.back() == "logout") {
      EXPECT_TRUE(LoginShown(frame));
    } else {
      // A refused answer: the error dialog (child 7), the card enabled again.
      EXPECT_TRUE(FrGetChild(frame, 7));
      // The card stays usable after the refusal, so the player can answer again without a new
      // login.
      EXPECT_TRUE(FrIsEnabled(FrGetChild(frame, 12)));
    }
    // Frees child id 0 under the host for the next case.
    FrDestroy(frame);
  }
}

// Sends single notifications to the frame and checks the three places an effect can show: hook
// calls, open rows and the note to the parent.
TEST_F(ActFrLoginTest, ChildNotifications) {
  hooks->countryClass = 1;
  hooks->connected = false;
  // A case with a parent code expects exactly one note. The value sent in is 4 while the expected
  // ones are 1 and 0, so the frame must supply its own rather than pass on the child's.
  const struct {
    int32_t child;
    uint32_t code;
    std::vector<std::string> calls;
    std::vector<int32_t> open;
    uint32_t parentCode;  // 0: none
    uintptr_t parentValue;
  } cases[] = {
      {11, ACT_DLG_LOGIN_CREATE, {}, {}, ACT_FR_LOGIN_CREATE, 1},
      {11, ACT_DLG_LOGIN_FORGOT, {}, {}, ACT_FR_LOGIN_FORGOT, 0},
      {11, ACT_DLG_LOGIN_CHOOSE, {}, {15}, 0, 0},
      {11, ACT_DLG_LOGIN_SECONDARY, {}, {16}, 0, 0},
      {15, 6, {"choose beta"}, {}, 0, 0},
      {15, 7, {"cancel 1"}, {}, 0, 0},
      {16, 6, {"cancel 1"}, {}, 0, 0},
      {13, 7, {"logout"}, {}, 0, 0},
      {14, 7, {"logout"}, {}, 0, 0},
  };
  const std::u16string beta = u"beta";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.child << " " << c.code);
    UiKitNotes().clear();
    hooks->calls.clear();
    const FrId frame = Open();
    // A stand-in child of that id.
    const FrId from = c.child == kFrLoginTestDlg ? FrGetChild(frame, c.child)
                                                 : FrCreate(frame, 0, c.child, FrSolidBackgroundProc, 0, nullptr);
    // Puts the login dialog in the hidden state an open row leaves behind. Without this, the later
    // check that it is shown would pass even if the frame did nothing.
    if (c.child != kFrLoginTestDlg) FrShow(FrGetChild(frame, kFrLoginTestDlg), 0);
    // Row 15 reports an account name, so its parameter is a string address; for the others it is a
    // plain number.
    FrNotifyParent(from, c.code, c.child == 15 ? uintptr_t(beta.c_str()) : 4, 0);
    Frame();
    EXPECT_EQ(hooks->calls, c.calls);
    EXPECT_EQ(OpenRows(frame), c.open);
    const std::vector<UiKitNote> notes = FrameNotes();
    if (c.parentCode) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].code, c.parentCode);
      EXPECT_EQ(notes[0].p1, c.parentValue);
    } else {
      EXPECT_TRUE(notes.empty());
    }
    // Every row's step hides the login dialog and the news; every way back shows them.
    EXPECT_EQ(LoginShown(frame), c.open.empty());
    EXPECT_EQ(bool(FrIsVisible(FrGetChild(frame, 4))), c.open.empty());
    FrDestroy(frame);
  }
}

// Two ways back to the login dialog with a message over it. In the first the login is still good
// and goes on after the OK; in the second the address has changed, so the frame logs out and
// empties the form.
TEST_F(ActFrLoginTest, MessagesOfTheChangeOfEmailAndTheValidationNotice) {
  const FrId frame = Open();
  GcLoginRecord rec{};
  StrCopyW(rec.accountName, u"kit@server", GC_ACCOUNT_NAME_CHARS);
  SignedIn(frame, rec, 2);
  Frame();
  ASSERT_EQ(OpenRows(frame), (std::vector<int32_t>{14}));
  // Code 9 from the validation dialog closes it and raises the notice, with the signed-in account
  // name in its text.
  FrNotifyParent(FrGetChild(frame, 14), 9, 0, 0);
  Frame();
  const FrId notice = MessageBox(frame, 6);
  ASSERT_TRUE(notice);
  EXPECT_EQ(MessageOf(notice), std::u16string(TextFormatId(338, 7, u"kit@server", 0)));
  EXPECT_TRUE(LoginShown(frame));
  // Its OK is child 6's confirmation: the agreement step runs.
  hooks->territory = 4;
  // Territory 4 has no agreement to accept, as in the sequence table, so the OK leads straight to
  // the signed-in report.
  FrNotifyParent(notice, 6, 0, 0);
  Frame();
  ASSERT_FALSE(FrameNotes().empty());
  EXPECT_EQ(FrameNotes().back().code, ACT_FR_LOGIN_SIGNED_IN);

  const FrId again = Open();
  // The field needs some text first, or finding it empty at the end would prove nothing.
  Type(LoginField(FrGetChild(again, 11), 1), u"kit");
  GcAccountNameRecord names{};
  StrCopyW(names.currentName, u"old@example.org", GC_ACCOUNT_NAME_CHARS);
  StrCopyW(names.newName, u"new@example.org", GC_ACCOUNT_NAME_CHARS);
  // The second argument is a row of the dialog table, not a child id.
  const FrId rename = ActFrLoginOpenDialog(again, 3, 0, 0);
  // Drops the calls of the first half, so the list compared below holds just what the rename
  // caused.
  hooks->calls.clear();
  FrNotifyParent(rename, 6, reinterpret_cast<uintptr_t>(&names), 0);
  Frame();
  const FrId renamed = MessageBox(again, 0);
  ASSERT_TRUE(renamed);
  // The old address goes into the text before the new one; swapping the two record fields would
  // fail here.
  EXPECT_EQ(MessageOf(renamed),
            std::u16string(TextFormatId(315, 7, u"old@example.org", 7, u"new@example.org", 0)));
  EXPECT_EQ(hooks->calls, (std::vector<std::string>{"logout"}));
  EXPECT_TRUE(LoginShown(again));
  EXPECT_EQ(EditText(LoginField(FrGetChild(again, 11), 1)), u"") << "message 71 cleared the form";
}

// The login screen opens with the focus on the first empty field: with an
// account given (remembered, or the "email" switch) what the player types
// goes to the password field and the account stays.
TEST_F(ActFrLoginTest, TypingAsTheLoginOpensFillsTheFirstEmptyField) {
  const struct {
    const char* name;
    bool remember;
    std::u16string email, account;
    int32_t focused;  // the page's field
  } cases[] = {
      {"remembered account", true, u"", u"kept@example.org", 4},
      {"account switch", false, u"given@example.org", u"given@example.org", 4},
      {"no account", false, u"", u"", 1},
  };
  // The saved account is present in all three cases. The last one, with remembering off and no
  // switch, must therefore ignore it and open with an empty account field.
  PrSetString(ACT_LOGIN_PREF_ACCOUNT, u"kept@example.org");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrSetBool(ACT_LOGIN_PREF_REMEMBER, c.remember);
    ParamSetString(PARAM_EMAIL, c.email.c_str());
    const FrId frame = Open();
    const FrId dlg = FrGetChild(frame, kFrLoginTestDlg);
    // Checked before typing, so a wrong focus is reported as such and not only as text in the
    // wrong field.
    EXPECT_EQ(FrGetFocus(), LoginField(dlg, c.focused));
    TypeHere(u"typed");
    EXPECT_EQ(EditText(LoginField(dlg, 1)), c.focused == 1 ? u"typed" : c.account);
    EXPECT_EQ(EditText(LoginField(dlg, 4)), c.focused == 4 ? u"typed" : u"");
    FrDestroy(frame);
  }
}

// A step the running login waits on is cancelled (the second check, the
// game-account choice): the login dialog takes input again at once, and the
// cancelled login's late answer signs nobody in.
TEST_F(ActFrLoginTest, ACancelledStepGivesTheLoginDialogBackAndItsLateAnswerIsIgnored) {
  // Both steps interrupt a login that is still waiting for its answer, and both must undo it the
  // same way.
  const struct {
    const char* name;
    int32_t row;
  } cases[] = {{"second check", 16}, {"game-account choice", 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UiKitNotes().clear();
    hooks->calls.clear();
    const FrId frame = Open();
    const FrId dlg = FrGetChild(frame, kFrLoginTestDlg);
    FillLogin(dlg, u"kit@example.org");
    ASSERT_EQ(Click(FrGetChild(dlg, 2)), 1u);
    // Proves a login is really under way; without one there would be nothing to cancel.
    ASSERT_EQ(hooks->Of("login").size(), 1u);
    // Different events bring up the two rows: a portal value opens the second check, while a login
    // result of too many accounts opens the choice.
    if (c.row == 16) {
      const uint32_t kind = 1;
      PostConn(GC_EVENT_PORTAL_VALUE, 0, &kind, sizeof kind);
    } else {
      GcLoginRecord several{};
      several.result = GC_PORTAL_RESULT_TOO_MANY;
      PostConn(GC_EVENT_LOGIN, 0, &several, sizeof several);
    }
    Frame();
    ASSERT_EQ(OpenRows(frame), (std::vector<int32_t>{c.row}));
    EXPECT_FALSE(LoginShown(frame));
    const FrId step = FrGetChild(frame, c.row);
    if (c.row == 16) {
      // The second check takes the code as it opens, and Enter submits it.
      EXPECT_EQ(FrGetFocus(), FrGetChild(step, 3));
      TypeHere(u"4815");
      Event(EVT_KEY_DOWN, {OS_KEY_ENTER, 0, 0});
      Event(EVT_KEY_UP, {OS_KEY_ENTER, 0, 0});
      EXPECT_FALSE(FrIsEnabled(FrGetChild(step, 5))) << "submitted";
      // The cancel button has to work even after the code was submitted, while its answer is
      // outstanding.
      ASSERT_EQ(Click(FrGetChild(step, 6)), 1u);  // its cancel button
    } else {
      FrNotifyParent(step, ACT_CHOOSE_ACCT_CANCELLED, 0, 0);
    }
    Frame();
    EXPECT_TRUE(OpenRows(frame).empty());
    // Exactly one cancel is expected, whether the step was left by its button or by its
    // notification.
    EXPECT_EQ(hooks->Of("cancel"), (std::vector<std::string>{"cancel 1"}));
    EXPECT_TRUE(LoginShown(frame));
    EXPECT_FALSE(FrGetChild(dlg, 11)) << "no connecting dialog left over the login";
    EXPECT_EQ(EditText(LoginField(dlg, 4)), u"") << "the password of the cancelled login is gone";
    // No field is clicked first, so the text arrives only if the focus has returned to the
    // password field.
    TypeHere(u"again");
    EXPECT_EQ(EditText(LoginField(dlg, 4)), u"again");
    // The cancelled login answers after all: nothing comes of it.
    GcLoginRecord late{};
    StrCopyW(late.accountName, u"kit@server", GC_ACCOUNT_NAME_CHARS);
    // The record is zero-initialized, so its result is 0, the value of a successful login. Posted
    // to a login still waiting, it would carry on to the sign-in; after the cancel it must be
    // dropped.
    PostConn(GC_EVENT_LOGIN, 0, &late, sizeof late);
    Frame();
    EXPECT_TRUE(FrameNotes().empty());
    EXPECT_TRUE(LoginShown(frame));
    // The late answer must not clear what the player has typed since.
    EXPECT_EQ(EditText(LoginField(dlg, 4)), u"again");
    FrDestroy(frame);
  }
}

TEST_F(ActFrLoginTest, ToggleAndOptionsButton) {
  // Set before opening, because the toggle takes its first state from the preference.
  PrSetBool(ACT_LOGIN_PREF_HIDE_UI, 1);
  const FrId frame = Open();
  const FrId toggle = FrGetChild(frame, 1);
  EXPECT_EQ(CtlGetMsg72(toggle), 1u);
  // Two clicks, 1 to 0 and back to 1, show that the button writes the preference in both
  // directions.
  ASSERT_EQ(Click(toggle), 1u);
  EXPECT_EQ(PrGetBool(ACT_LOGIN_PREF_HIDE_UI), 0u);
  ASSERT_EQ(Click(toggle), 1u);
  EXPECT_EQ(PrGetBool(ACT_LOGIN_PREF_HIDE_UI), 1u);
  // The recorder may already hold events, so the check is on the growth by one, not on the total.
  const size_t before = Events().Of<GameEvtUiOpenOptions>().size();
  ASSERT_EQ(Click(FrGetChild(frame, 5)), 1u);
  EXPECT_EQ(Events().Of<GameEvtUiOpenOptions>().size(), before + 1);
}

// The notice consists of children 2, 3 and 9, which come and go together. Their frame ids tell a
// notice left alone from one that was rebuilt.
TEST_F(ActFrLoginTest, RatingNoticeFollowsTheRegion) {
  hooks->countryClass = 1;
  hooks->connected = false;
  const FrId frame = Open();
  // Kept to compare ids later: equal ids mean the same frames, not merely new ones under the same
  // child numbers.
  const std::array<FrId, 3> first = {FrGetChild(frame, 2), FrGetChild(frame, 3), FrGetChild(frame, 9)};
  for (FrId f : first) EXPECT_TRUE(f);
  const auto region = [&](int32_t value) {
    PostConn(GC_EVENT_REGION, 0, &value, sizeof value);
    Frame();
  };
  region(1);
  EXPECT_EQ((std::array<FrId, 3>{FrGetChild(frame, 2), FrGetChild(frame, 3), FrGetChild(frame, 9)}), first)
      << "the same value changes nothing";
  region(0);
  EXPECT_FALSE(FrGetChild(frame, 2));
  EXPECT_FALSE(FrGetChild(frame, 3));
  EXPECT_FALSE(FrGetChild(frame, 9));
  region(1);
  EXPECT_TRUE(FrGetChild(frame, 2));
  // A new id shows the notice was made again and not just hidden in between.
  EXPECT_NE(FrGetChild(frame, 2), first[0]);
  FrDestroy(frame);
  // Another country: no notice.
  hooks->countryClass = -1;
  const FrId other = Open();
  EXPECT_FALSE(FrGetChild(other, 2));
}

TEST_F(ActFrLoginTest, LogoRowByTextAndSystemLanguage) {
  // The text language decides when it is not 0, and otherwise the system language does. Text 6
  // with system 7 therefore gives the same row as 6 alone, and text 0 with system 7 the same as
  // text 7.
  const struct {
    uint32_t text;
    int system;
    float height, offset;
  } cases[] = {{0, 0, 128, -18}, {6, 0, 256, 0}, {0, 6, 256, 0}, {7, 0, 256, 26}, {0, 7, 256, 26}, {6, 7, 256, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.system);
    hooks->textLanguage = c.text;
    hooks->systemLanguage = c.system;
    const FrId frame = Open();
    // Asks for a fresh drawing, so the layer's models belong to this case's languages.
    FrInvalidate(frame);
    Frame();
    // The bounds start inside out, so the first vertex replaces them. If nothing was drawn they
    // stay that way and the width check fails.
    float top = -1e9f, bottom = 1e9f, left = 1e9f, right = -1e9f;
    for (HGrModel m : LayerModels(frame, 7))
      for (const FrKitVertex& v : ModelVertices(m)) {
        top = std::max(top, v.y), bottom = std::min(bottom, v.y);
        left = std::min(left, v.x), right = std::max(right, v.x);
      }
    EXPECT_EQ(right - left, 512.0f);
    EXPECT_EQ(top - bottom, c.height);
    Vec2 size{};
    FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    // The middle of the logo must lie on the middle of the frame, within 1. In a frame 1200 wide,
    // edges at 344 and 856 give the width 512 and the middle 600.
    EXPECT_NEAR((left + right) / 2, size.x / 2, 1.0f);
    FrDestroy(frame);
  }
}

TEST_F(ActFrLoginTest, RowsAreReplacedWhenAskedAgainAndARowBeyondTheTableIsFatal) {
  const FrId frame = Open();
  const uint32_t kind = 1;
  FrNotifyParent(FrGetChild(frame, kFrLoginTestDlg), ACT_DLG_LOGIN_SECONDARY, kind, 0);
  const FrId first = FrGetChild(frame, 16);
  ASSERT_TRUE(first);
  // The same request while row 16 is open must put a new dialog in place of the old one, not add a
  // second or keep the first.
  FrNotifyParent(FrGetChild(frame, kFrLoginTestDlg), ACT_DLG_LOGIN_SECONDARY, kind, 0);
  Frame();
  // Asked after a frame step, by which time the replaced dialog must be gone altogether and not
  // just on its way out.
  EXPECT_FALSE(FrExists(first));
  EXPECT_TRUE(FrGetChild(frame, 16));
  EXPECT_EQ(OpenRows(frame), (std::vector<int32_t>{16}));
  // The rows have child ids 10 to 16, seven in number, so index 7 is the first one past the end.
  EXPECT_XQ_ASSERT(ActFrLoginOpenDialog(frame, 7, 0, 0), "ActFrLogin");
  // The news made while the second step shows stays hidden.
  FrDestroy(FrGetChild(frame, 4));
  // The old news frame was just destroyed, so the one found afterwards was made by this event. Row
  // 16 is still open, so it must start hidden, or it would show through behind the step.
  PostConn(GC_EVENT_MOTD_DONE, 0, nullptr, 0);
  Frame();
  ASSERT_TRUE(FrGetChild(frame, 4));
  EXPECT_FALSE(FrIsVisible(FrGetChild(frame, 4)));
}

TEST_F(ActFrLoginTest, TheAutomaticSignInReachesTheDialog) {
  const FrId frame = Open();
  // The automatic sign-in is handed a password only; the account comes from the form, so it has to
  // be there first.
  Type(LoginField(FrGetChild(frame, 11), 1), u"kit@example.org");
  ActFrLoginAutoSubmit(frame, kUiKitPassword);
  EXPECT_EQ(hooks->Of("login"), (std::vector<std::string>{"login kit@example.org||"}));
  EXPECT_EQ(hooks->password, kUiKitPassword);
}

TEST_F(ActFrLoginTest, AFadeThatReleasesTheScreenTakesItsDialogs) {
  // How the pre-game frame lets the screen go after the sign-in.
  const FrId frame = Open();
  // Taken while the frame is alive, because the dialog cannot be looked up through its parent once
  // that is gone.
  const FrId dialog = FrGetChild(frame, kFrLoginTestDlg);
  ASSERT_NE(dialog, 0u);
  FrEnable(frame, 0);
  FrFadeTo(frame, FR_FADE_RELEASE, 1.0f, 0.0f, 1.0f);
  // The frame is released when the fade ends, not by the call that starts it, so enough steps have
  // to run: 80 of 20 each, 1600 in total.
  for (int i = 0; i < 80; ++i) Frame(20);
  EXPECT_FALSE(FrIsValid(frame));
  EXPECT_FALSE(FrIsValid(dialog));
}

TEST_F(ActFrLoginTest, TheFormsPlaceTheDialogsControlsApartAndInside) {
  const FrId frame = Open();
  Frame(2);
  // Outer rectangles on the screen, y upward.
  const auto rectOf = [](FrId f) {
    // A frame's position is relative to its parent, so the parent's mapped origin is added. The
    // array holds left, bottom, right, top.
    const Vec2 origin = FrMapPoint(FrGetParent(f), {0, 0}, 0);
    Vec2 pos{}, size{};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return std::array<float, 4>{origin.x + pos.x, origin.y + pos.y, origin.x + pos.x + size.x,
                                origin.y + pos.y + size.y};
  };
  const auto inside = [](const std::array<float, 4>& in, const std::array<float, 4>& out) {
    // Edges may touch: a control flush with the border still counts as inside.
    return in[0] >= out[0] && in[1] >= out[1] && in[2] <= out[2] && in[3] <= out[3];
  };
  const auto apart = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
    // One gap on either axis is enough, and shared edges count as apart: a right edge at 10 beside
    // a left edge at 10 passes.
    return a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1];
  };
  const FrId dlg = FrGetChild(frame, kFrLoginTestDlg);
  const std::array<float, 4> screen = {0, 0, 1200, 900};
  EXPECT_TRUE(inside(rectOf(dlg), screen));
  const FrId page = LoginPage(dlg);
  std::vector<FrId> controls;
  // The order matters: child 1, the login control that holds the page, must come first, because
  // the loop below excuses index 0 from the overlap check.
  for (int32_t id : {1, 2, 3, 6, 8, 9}) controls.push_back(FrGetChild(dlg, id));
  for (int32_t id = 0; id < 8; ++id) controls.push_back(FrGetChild(page, id));
  // Index 0 is still checked for lying inside the dialog; only its overlap with the page's fields
  // is allowed.
  for (size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(inside(rectOf(controls[i]), rectOf(dlg)));
    // The login control holds the page's fields; the rest lie apart.
    for (size_t j = i + 1; j < controls.size(); ++j)
      if (i != 0) EXPECT_TRUE(apart(rectOf(controls[i]), rectOf(controls[j]))) << j;
  }
  // The fields read from the top: account above password above the third field.
  EXPECT_GT(rectOf(FrGetChild(page, 1))[1], rectOf(FrGetChild(page, 4))[1]);
  // Index 1 is the bottom edge, and y grows upward, so the greater value is the higher field.
  EXPECT_GT(rectOf(FrGetChild(page, 4))[1], rectOf(FrGetChild(page, 7))[1]);
}

}  // namespace
