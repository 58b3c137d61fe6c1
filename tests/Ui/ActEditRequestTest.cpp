// The account-management wizard's requests: the address read and sent
// behind connecting dialogs, the results of every request, the requests a
// web-edit page cannot fill, and closing.
#include "Ui/ActEditApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcApi.h"
#include "Ui/ActCreateApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiErrorApi.h"
#include "support/ui/ActEditKit.h"

#include <cstring>

namespace {

// Pages that fill what the wizard reads from them, as in-client forms would:
// two passwords of 101 characters; the e-mail record; the reset's address.
uint32_t ActEditReqPasswordsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != ACT_CR_MSG_READ) return FrCallNextProc(msg, p1, p2);
  auto* out = reinterpret_cast<wchar*>(p1);
  memcpy(out, u"secret-one", 11 * sizeof(wchar));
  memcpy(out + ACT_CR_PASSWORD_CHARS, u"secret-two", 11 * sizeof(wchar));
  return 0;
}
uint32_t ActEditReqEmailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != ACT_CR_MSG_READ) return FrCallNextProc(msg, p1, p2);
  auto* out = reinterpret_cast<ActCrEmailRecord*>(p1);
  memcpy(out->address, u"New@Example.com", 16 * sizeof(wchar));
  memcpy(out->password, u"secret-one", 11 * sizeof(wchar));
  return 0;
}
uint32_t ActEditReqAddressProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != ACT_CR_MSG_READ) return FrCallNextProc(msg, p1, p2);
  memcpy(reinterpret_cast<wchar*>(p1), u"Ada@Example.com", 16 * sizeof(wchar));
  return 0;
}

void ActEditReqCopy(wchar* out, const char16_t* text) {
  memcpy(out, text, (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
}

class ActEditRequestTest : public ActEditKit {
 protected:
  // The address page reached, its request answered with a complete address.
  void ReachAddress() {
    SignIn(0);
    Open();
    ASSERT_EQ(FrSendMsg(wizard, ACT_EDIT_MSG_GO, 2, 0), 1u);
    Frame();
    GcAccountDetailsRecord rec = {};
    ActEditReqCopy(rec.details.first, u"Ada");
    ActEditReqCopy(rec.details.second, u"Vale");
    ActEditReqCopy(rec.details.third, u"1 Quay Street");
    ActEditReqCopy(rec.details.fifth, u"12345");
    ActEditReqCopy(rec.details.sixth, u"Harbour");
    const FrId countries = FrGetChild(Row(ACT_EDIT_ADDRESS), ACT_CR_ADDR_COUNTRY);
    CtlDropListGetItemText(countries, 1, 28, rec.details.seventh);
    PostConn(GC_EVENT_DETAILS_LOADED, 0, &rec, sizeof rec);
    Frame();
    GcCancelCommands(GC_REQ_LOAD_DETAILS);  // answered above, not by the layer
    Frame();
  }
  // The text of the error dialog of `kind` for `code`, shown alone.
  std::u16string ErrorText(uint32_t kind, uint32_t code) {
    UiErrorRecord error = {};
    error.code = code;
    const FrId alone = UiErrorShowDialog(host, 99, kind, &error);
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(FrGetChild(alone, 0), DLG_MSG_CHILD_VIEW), &text);
    FrDestroy(alone);
    return text.IsEmpty() ? u"" : text.Data();
  }
  // The wizard at the page of `event`'s request with the request sent.
  void Send(uint32_t event) {
    if (event == GC_EVENT_DETAILS_SAVED) {
      ReachAddress();
      before = EnabledMade();
      Press(ACT_EDIT_CHANGE);
      return;
    }
    SignIn(0);
    Open(event == GC_EVENT_ACCOUNT_TEXT ? ACT_EDIT_STYLE_RESET : 0);
    const int32_t state = event == GC_EVENT_ACCOUNT_RENAMED ? 11 : 3;
    if (event != GC_EVENT_ACCOUNT_TEXT) FrSendMsg(wizard, ACT_EDIT_MSG_GO, uintptr_t(state), 0);
    Frame();
    const int32_t page = event == GC_EVENT_ACCOUNT_RENAMED    ? ACT_EDIT_EMAIL
                         : event == GC_EVENT_PASSWORD_CHANGED ? ACT_EDIT_PASSWORD
                                                              : ACT_EDIT_PASSWORD_RESET;
    FrAddHandler(Row(page), event == GC_EVENT_ACCOUNT_RENAMED    ? ActEditReqEmailProc
                            : event == GC_EVENT_PASSWORD_CHANGED ? ActEditReqPasswordsProc
                                                                 : ActEditReqAddressProc,
                 0);
    before = EnabledMade();
    FrNotifyParent(Row(event == GC_EVENT_ACCOUNT_TEXT ? ACT_EDIT_RESET : ACT_EDIT_CHANGE), 6, 0, 0);
    Frame();
  }
  std::set<int32_t> before;  // the rows enabled before the request
};

// State 2 asks for the address behind dialog 40, whose cancel takes the
// request back; the answer fills the form, which then allows the change;
// the change sends the address behind dialog 39.
TEST_F(ActEditRequestTest, AddressIsReadAndSent) {
  SignIn(0);
  Open();
  FrSendMsg(wizard, ACT_EDIT_MSG_GO, 2, 0);
  Frame();
  const FrId reading = Row(ACT_EDIT_CHILD_CONNECTING + GC_REQ_LOAD_DETAILS);
  ASSERT_NE(reading, 0u);
  EXPECT_TRUE(FrHasHandler(reading, DlgNetCancelProc));
  EXPECT_EQ(GcTestQueueLength(), 1u);
  EXPECT_TRUE(EnabledMade().empty()) << "every row waits for the answer";
  FrNotifyParent(reading, 7, 0, 0);
  EXPECT_EQ(GcTestQueueLength(), 0u) << "the address request cancelled";

  ReachAddress();
  EXPECT_EQ(Row(ACT_EDIT_CHILD_CONNECTING + GC_REQ_LOAD_DETAILS), 0u);
  wchar first[28] = {};
  CtlEditGetText(FrGetChild(Row(ACT_EDIT_ADDRESS), ACT_CR_ADDR_FIRST), 28, first);
  EXPECT_EQ(std::u16string(first), u"Ada");
  ASSERT_TRUE(FrIsEnabled(Row(ACT_EDIT_CHANGE))) << "the complete form set the change marker";
  const uint32_t queued = GcTestQueueLength();
  Press(ACT_EDIT_CHANGE);
  const FrId sending = Row(ACT_EDIT_CHILD_CONNECTING + GC_REQ_SAVE_DETAILS);
  ASSERT_NE(sending, 0u);
  EXPECT_EQ(GcTestQueueLength(), queued + 1);
  FrNotifyParent(sending, 7, 0, 0);
  EXPECT_EQ(GcTestQueueLength(), queued);

  // An emptied field clears the marker.
  ReachAddress();
  FrId city = FrGetChild(Row(ACT_EDIT_ADDRESS), ACT_CR_ADDR_CITY);
  CtlEditSetText(city, u"");
  FrNotifyParent(city, 6, 0, 0);
  Frame();
  EXPECT_FALSE(FrIsEnabled(Row(ACT_EDIT_CHANGE)));
}

// The results of each request: its connecting dialog goes first; 0 shows
// the message, 1 gives the rows back, other codes the error dialog of the
// request's kind, whose button gives the rows back and clears the link.
TEST_F(ActEditRequestTest, Results) {
  struct Case {
    uint32_t event, kind, code;
    int32_t dialog;       // the child shown, -1 none
    uint32_t errorKind;   // the error dialog's kind
  };
  const Case cases[] = {
      {GC_EVENT_ACCOUNT_RENAMED, GC_REQ_CHANGE_ACCOUNT_NAME, 0, ACT_EDIT_CHILD_DONE, 0},
      {GC_EVENT_ACCOUNT_RENAMED, GC_REQ_CHANGE_ACCOUNT_NAME, 1, -1, 0},
      {GC_EVENT_ACCOUNT_RENAMED, GC_REQ_CHANGE_ACCOUNT_NAME, 22, ACT_EDIT_CHILD_ERROR, 16},
      {GC_EVENT_PASSWORD_CHANGED, GC_REQ_CHANGE_PASSWORD, 0, ACT_EDIT_CHILD_DONE, 0},
      {GC_EVENT_PASSWORD_CHANGED, GC_REQ_CHANGE_PASSWORD, 1, -1, 0},
      {GC_EVENT_PASSWORD_CHANGED, GC_REQ_CHANGE_PASSWORD, 22, ACT_EDIT_CHILD_ERROR, 19},
      {GC_EVENT_ACCOUNT_TEXT, GC_REQ_ACCOUNT_TEXT, 0, ACT_EDIT_CHILD_DONE, 0},
      {GC_EVENT_ACCOUNT_TEXT, GC_REQ_ACCOUNT_TEXT, 1, -1, 0},
      {GC_EVENT_ACCOUNT_TEXT, GC_REQ_ACCOUNT_TEXT, 5, ACT_EDIT_CHILD_ERROR, 18},
      {GC_EVENT_DETAILS_SAVED, GC_REQ_SAVE_DETAILS, 0, ACT_EDIT_CHILD_DONE, 0},
      {GC_EVENT_DETAILS_SAVED, GC_REQ_SAVE_DETAILS, 1, -1, 0},
      {GC_EVENT_DETAILS_SAVED, GC_REQ_SAVE_DETAILS, 7, ACT_EDIT_CHILD_ERROR, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "event " << c.event << " code " << c.code);
    UiKitNotes().clear();
    Send(c.event);
    const FrId connecting = Row(ACT_EDIT_CHILD_CONNECTING + int32_t(c.kind));
    ASSERT_NE(connecting, 0u) << "the request went out";
    ASSERT_EQ(GcTestQueueLength(), 1u);
    // Another request's answer does not end this one.
    const uint32_t other = c.event == GC_EVENT_DETAILS_SAVED ? GC_EVENT_PASSWORD_CHANGED : GC_EVENT_DETAILS_SAVED;
    GcResultRecord stray = {0};
    PostConn(other, 0, &stray, sizeof stray);
    Frame();
    ASSERT_EQ(Row(ACT_EDIT_CHILD_CONNECTING + int32_t(c.kind)), connecting);

    // Every record carries what its message shows.
    GcAccountNameRecord rec = {};
    rec.result = c.code;
    ActEditReqCopy(rec.currentName, u"old@example.com");
    ActEditReqCopy(rec.newName, u"new@example.com");
    PostConn(c.event, 0, &rec, sizeof rec);
    Frame();
    GcCancelCommands(c.kind);
    EXPECT_EQ(Row(ACT_EDIT_CHILD_CONNECTING + int32_t(c.kind)), 0u);
    for (int32_t d : {ACT_EDIT_CHILD_DONE, ACT_EDIT_CHILD_ERROR}) EXPECT_EQ(Row(d) != 0, d == c.dialog) << d;
    if (c.dialog == -1) EXPECT_EQ(EnabledMade(), before) << "code 1 gives the rows back";
    if (c.dialog == ACT_EDIT_CHILD_DONE) {
      std::u16string expected;
      if (c.event == GC_EVENT_ACCOUNT_RENAMED)
        expected = TextFormatId(314, 7, u"old@example.com", 7, u"new@example.com", 0);
      else if (c.event == GC_EVENT_ACCOUNT_TEXT)
        expected = TextFormatId(341, 7, u"old@example.com", 0);
      else
        expected = TextFromId(c.event == GC_EVENT_PASSWORD_CHANGED ? 323 : 159);
      EXPECT_EQ(DialogText(ACT_EDIT_CHILD_DONE), expected);
      // The message's button closes the wizard.
      ASSERT_EQ(Click(FrGetChild(FrGetChild(Row(ACT_EDIT_CHILD_DONE), 0), 5)), 1u);
      Frame();
      EXPECT_EQ(HostCodes(), (std::vector<uint32_t>{ACT_EDIT_CLOSED}));
    }
    if (c.dialog == ACT_EDIT_CHILD_ERROR) {
      EXPECT_EQ(DialogText(ACT_EDIT_CHILD_ERROR), ErrorText(c.errorKind, c.code));
      ASSERT_EQ(Click(FrGetChild(FrGetChild(Row(ACT_EDIT_CHILD_ERROR), 0), 5)), 1u);
      Frame();
      EXPECT_EQ(Row(ACT_EDIT_CHILD_ERROR), 0u);
      std::set<int32_t> back = Made();
      for (int32_t id : {ACT_EDIT_CHANGE, ACT_EDIT_NEXT, ACT_EDIT_RESET}) back.erase(id);
      std::set<int32_t> enabled = EnabledMade();
      for (int32_t id : {ACT_EDIT_CHANGE, ACT_EDIT_NEXT, ACT_EDIT_RESET}) enabled.erase(id);
      EXPECT_EQ(enabled, back) << "the error dialog's button gives the rows back";
      if (c.event == GC_EVENT_DETAILS_SAVED) EXPECT_FALSE(FrIsEnabled(Row(ACT_EDIT_CHANGE))) << "the link cleared";
      EXPECT_TRUE(HostCodes().empty());
    }
    FrDestroy(wizard);
    wizard = 0;
  }
}

// A failed change of password speaks of passwords, not of e-mail addresses.
TEST_F(ActEditRequestTest, FailedPasswordChangeIsNotAnEmailFailure) {
  const std::u16string asEmail = ErrorText(16, 22);
  Send(GC_EVENT_PASSWORD_CHANGED);
  GcPasswordRecord rec = {22, {}};
  PostConn(GC_EVENT_PASSWORD_CHANGED, 0, &rec, sizeof rec);
  Frame();
  ASSERT_NE(Row(ACT_EDIT_CHILD_ERROR), 0u);
  EXPECT_NE(DialogText(ACT_EDIT_CHILD_ERROR), asEmail);
}

// Code 84 of the password reset: the website page of the reset, opened.
TEST_F(ActEditRequestTest, ResetOnTheWebsite) {
  Send(GC_EVENT_ACCOUNT_TEXT);
  const size_t asked = WebPagesAsked();
  GcAccountTextRecord rec = {84, {}};
  PostConn(GC_EVENT_ACCOUNT_TEXT, 0, &rec, sizeof rec);
  Frame();
  EXPECT_EQ(Title(), std::u16string(TextFromId(339)));
  EXPECT_TRUE(FrIsVisible(Row(ACT_EDIT_NEXT))) << "state 14";
  EXPECT_TRUE(FrIsEnabled(Row(ACT_EDIT_NEXT)));
  EXPECT_EQ(WebPagesAsked(), asked + 1);
  EXPECT_EQ(Row(ACT_EDIT_CHILD_ERROR), 0u);
  EXPECT_EQ(Row(ACT_EDIT_CHILD_CONNECTING + GC_REQ_ACCOUNT_TEXT), 0u);
}

// The web-edit pages fill nothing: their buttons stay off, and a forced
// change or reset sends nothing and opens the website.
TEST_F(ActEditRequestTest, UnfilledPagesSendNothing) {
  struct Case {
    uint32_t style;
    int32_t state, button;
  };
  for (const Case& c : {Case{0, 3, ACT_EDIT_CHANGE}, Case{0, 11, ACT_EDIT_CHANGE},
                        Case{ACT_EDIT_STYLE_RESET, 13, ACT_EDIT_RESET}}) {
    SCOPED_TRACE(c.state);
    SignIn(0);
    Open(c.style);
    if (c.state != 13) FrSendMsg(wizard, ACT_EDIT_MSG_GO, uintptr_t(c.state), 0);
    Frame();
    ASSERT_TRUE(FrIsVisible(Row(c.button)));
    EXPECT_FALSE(FrIsEnabled(Row(c.button)));
    const size_t asked = WebPagesAsked();
    FrNotifyParent(Row(c.button), 6, 0, 0);
    Frame();
    EXPECT_EQ(GcTestQueueLength(), 0u);
    EXPECT_EQ(WebPagesAsked(), asked + 1);
    EXPECT_EQ(Row(ACT_EDIT_CHILD_CONNECTING + GC_REQ_CHANGE_PASSWORD), 0u);
  }
}

// Cancel closes: a fade from 1 to 0 over 0.25 s and notification 6; the
// faded wizard is released, so that it no longer covers the screen below.
TEST_F(ActEditRequestTest, CancelCloses) {
  SignIn(0);
  Open(ACT_EDIT_STYLE_RESET);
  Press(ACT_EDIT_CANCEL);
  EXPECT_EQ(HostCodes(), (std::vector<uint32_t>{ACT_EDIT_CLOSED}));
  EXPECT_EQ(UiKitOpacityTarget(wizard), 0.0f);
  for (int i = 0; i < 10; ++i) Frame(16);
  EXPECT_GT(FrGetOpacity(wizard), 0.0f) << "still fading after 0.16 s";
  for (int i = 0; i < 10; ++i) Frame(16);
  EXPECT_FALSE(FrExists(wizard)) << "released after 0.32 s";
}

}  // namespace
