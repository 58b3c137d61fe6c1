// The account-creation wizard under a recording parent: its pages by state,
// the way through them, the create request's queueing and its results,
// cancelling and closing. Requests wait for a connection that never comes
// (the road against the loopback server is ActCreateLoopbackTest.cpp).
#include "Ui/ActCreateApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiArtDrawApi.h"
#include "Ui/UiErrorApi.h"
#include "support/ui/UiKit.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t kActCreateTestChild = 1;
constexpr const char16_t* kActCreateTestMail = u"New.Player@Example.com";

int32_t ActCreateTestWaitState(uint32_t, uint32_t*) { return GC_STATE_WAIT; }

class ActCreateTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    UseUiForms();
    GcTestSetProtocolState(ActCreateTestWaitState);
  }
  void TearDown() override {
    GcCommandCancel(GC_CANCEL_ALL);
    GcRunCommands();
    GcTestSetProtocolState(nullptr);
    GcTestReset();
    UiKit::TearDown();
  }
  FrId Open(const ActCreateData* data = nullptr) {
    wizard = FrCreate(host, 0, kActCreateTestChild, ActCreateProc, reinterpret_cast<uintptr_t>(data), u"Create");
    FrSetRect(wizard, {0, 0}, {1200, 900});
    Frame();
    return wizard;
  }
  FrId Row(int32_t id) const { return FrGetChild(wizard, id); }
  FrId Field(int32_t page, int32_t id) const { return FrGetChild(Row(page), id); }
  std::vector<uint32_t> HostCodes() const {
    std::vector<uint32_t> codes;
    for (uint32_t code : UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY))
      if (code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(code);
    return codes;
  }
  std::set<int32_t> Shown() const {
    std::set<int32_t> shown;
    for (int32_t id : {0, 1, 5, 7, 8, 9, 11, 13, 14})
      if (Row(id) && FrIsVisible(Row(id))) shown.insert(id);
    return shown;
  }
  // The rows made so far, and those of them enabled.
  std::set<int32_t> Made() const {
    std::set<int32_t> made;
    for (int32_t id : {0, 1, 5, 7, 8, 9, 11, 13, 14})
      if (Row(id)) made.insert(id);
    return made;
  }
  std::set<int32_t> Enabled() const {
    std::set<int32_t> enabled;
    for (int32_t id : Made())
      if (FrIsEnabled(Row(id))) enabled.insert(id);
    return enabled;
  }
  // The row holding the keyboard focus, -1 for none.
  int32_t FocusedRow() const {
    for (int32_t id : {0, 5, 9})
      for (FrId f = FrGetFocus(); f && Row(id); f = FrGetParent(f))
        if (f == Row(id)) return id;
    return -1;
  }
  std::u16string Title() const {
    Array<wchar> text;
    FrSendMsg(Row(14), 70, 0, reinterpret_cast<uintptr_t>(&text));
    return text.IsEmpty() ? std::u16string() : std::u16string(text.Data());
  }
  void Press(int32_t row) {
    ASSERT_NE(Row(row), 0u) << row;
    ASSERT_TRUE(FrIsEnabled(Row(row))) << row;
    ASSERT_EQ(Click(Row(row)), 1u) << row;
    Frame();
  }
  void Choose() { ASSERT_EQ(Click(FrGetChild(Row(9), 3)), 1u); Frame(); }
  void Erase(FrId edit, uint32_t count) {
    FrSetFocus(edit);
    for (uint32_t i = 0; i < count; ++i) {
      Event(EVT_KEY_DOWN, {OS_KEY_BACKSPACE, 0, 0});
      Event(EVT_KEY_UP, {OS_KEY_BACKSPACE, 0, 0});
    }
  }
  // Selects the country with `code` as the player does.
  void PickCountry(const char* code) {
    const FrId list = Field(0, ACT_CR_ADDR_COUNTRY);
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
      if (strcmp(ActCrAddressCountryCode(CtlDropListGetItemData(list, int32_t(i))), code) != 0) continue;
      CtlSendMsg(list, 81, i);
      FrNotifyParent(list, 6, i, 0);
      return;
    }
    ADD_FAILURE() << "no country " << code;
  }
  void FillAddress() {
    Type(Field(0, ACT_CR_ADDR_FIRST), u"Ada");
    Type(Field(0, ACT_CR_ADDR_LAST), u"Vale");
    Type(Field(0, ACT_CR_ADDR_LINE1), u"1 Quay Street");
    Type(Field(0, ACT_CR_ADDR_CITY), u"Harbour");
    Type(Field(0, ACT_CR_ADDR_POSTAL), u"12345");
    PickCountry("FR");
    Frame();
  }
  void FillEmail() {
    Type(Field(5, ACT_CR_EMAIL_EDIT), kActCreateTestMail);
    Type(Field(5, ACT_CR_EMAIL_AGAIN), kActCreateTestMail);
    Type(Field(5, ACT_CR_PASSWORD_EDIT), kUiKitPassword);
    Type(Field(5, ACT_CR_PASSWORD_AGAIN), kUiKitPassword);
    Frame();
  }
  // The wizard at the e-mail page with both forms complete.
  void ReachCreate() {
    Open();
    Choose();
    Press(11);
    FillAddress();
    Press(11);
    FillEmail();
  }
  void Result(uint32_t code) {
    GcCreateAccountRecord rec = {};
    rec.result = code;
    memcpy(rec.accountName, u"new.player@example.com", sizeof u"new.player@example.com");
    PostConn(GC_EVENT_ACCOUNT_CREATED, 0, &rec, sizeof rec);
    Frame();
  }

  FrId wizard = 0;
};

// Each page: the rows shown, the row with the focus, the next rows enabled,
// the title; the forms are made when first shown.
TEST_F(ActCreateTest, PagesByState) {
  struct Page {
    const char* step;
    std::set<int32_t> shown;
    int32_t focused;
    std::set<int32_t> nextEnabled;
    uint32_t title;
  };
  const Page pages[] = {
      {"start", {1, 7, 9, 11, 14}, -1, {}, 78},
      {"chosen", {1, 7, 9, 11, 14}, -1, {11}, 78},
      {"address", {0, 1, 11, 13, 14}, 0, {}, 75},
      {"address complete", {0, 1, 11, 13, 14}, 0, {11}, 75},
      {"e-mail", {1, 5, 8, 13, 14}, 5, {}, 76},
      {"e-mail complete", {1, 5, 8, 13, 14}, 5, {8}, 76},
  };
  Open();
  EXPECT_EQ(Row(0), 0u) << "the address form waits for its page";
  EXPECT_EQ(Row(5), 0u) << "the e-mail form waits for its page";
  for (const Page& p : pages) {
    SCOPED_TRACE(p.step);
    const std::string step = p.step;
    if (step == "chosen") Choose();
    if (step == "address") Press(11);
    if (step == "address complete") FillAddress();
    if (step == "e-mail") Press(11);
    if (step == "e-mail complete") FillEmail();
    EXPECT_EQ(Shown(), p.shown);
    EXPECT_EQ(FocusedRow(), p.focused);
    std::set<int32_t> next;
    for (int32_t id : {8, 11})
      if (Row(id) && FrIsVisible(Row(id)) && FrIsEnabled(Row(id))) next.insert(id);
    EXPECT_EQ(next, p.nextEnabled);
    EXPECT_EQ(Title(), std::u16string(TextFromId(p.title)));
    const std::string shown = "Text " + std::to_string(p.title);
    EXPECT_EQ(UiKitControlText(Row(14)), std::u16string(shown.begin(), shown.end()));
  }
  for (int32_t page : {0, 5, 9}) EXPECT_TRUE(FrHasHandler(Row(page), UiPanelFrameProc)) << page;
  EXPECT_FALSE(FrHasHandler(Row(1), UiPanelFrameProc));
}

// Next stays disabled until the page is complete, and goes off again when a
// field is emptied; previous and next move between the pages and keep what
// was typed.
TEST_F(ActCreateTest, TheWayThroughThePages) {
  Open();
  EXPECT_FALSE(FrIsEnabled(Row(11))) << "no next state before the choice";
  Choose();
  Press(11);
  EXPECT_FALSE(FrIsEnabled(Row(11)));
  Type(Field(0, ACT_CR_ADDR_FIRST), u"Ada");
  EXPECT_FALSE(FrIsEnabled(Row(11)));
  FillAddress();
  EXPECT_TRUE(FrIsEnabled(Row(11)));
  Erase(Field(0, ACT_CR_ADDR_CITY), 7);
  EXPECT_FALSE(FrIsEnabled(Row(11))) << "the city emptied";
  Type(Field(0, ACT_CR_ADDR_CITY), u"Port");
  ASSERT_TRUE(FrIsEnabled(Row(11)));
  Press(11);
  EXPECT_TRUE(FrIsVisible(Row(5)));
  Press(13);
  EXPECT_TRUE(FrIsVisible(Row(0)));
  EXPECT_FALSE(FrIsVisible(Row(5)));
  EXPECT_TRUE(FrIsEnabled(Row(11))) << "the address is still complete";
  Press(11);
  EXPECT_TRUE(FrIsVisible(Row(5)));
  EXPECT_FALSE(FrIsEnabled(Row(8)));
  FillEmail();
  EXPECT_TRUE(FrIsEnabled(Row(8)));
  Erase(Field(5, ACT_CR_PASSWORD_AGAIN), 1);
  EXPECT_FALSE(FrIsEnabled(Row(8)));
  Press(13);
  Press(13);
  EXPECT_TRUE(FrIsVisible(Row(9))) << "back at the start page";
  EXPECT_TRUE(HostCodes().empty());
}

// Create: every row off, the connecting dialog, the request queued; its
// cancel takes the request back.
TEST_F(ActCreateTest, CreateQueuesTheRequestBehindTheConnectingDialog) {
  ReachCreate();
  ASSERT_EQ(GcTestQueueLength(), 0u);
  Press(8);
  EXPECT_TRUE(Enabled().empty());
  const FrId connecting = Row(ACT_CREATE_CHILD_CONNECTING);
  ASSERT_NE(connecting, 0u);
  EXPECT_TRUE(FrHasHandler(connecting, DlgNetCancelProc));
  EXPECT_EQ(GcTestQueueLength(), 1u);
  FrNotifyParent(connecting, 7, 0, 0);
  EXPECT_EQ(GcTestQueueLength(), 0u) << "the create request cancelled";
}

// The result of the request: the connecting dialog goes; 0 shows the
// message, 1 gives the rows back, other codes the error dialog, whose
// button gives the rows back.
TEST_F(ActCreateTest, CreateResults) {
  struct Case {
    uint32_t code;
    int32_t dialog;  // the child shown, -1 none
    bool rowsBack;
  };
  for (const Case& c : {Case{0, ACT_CREATE_CHILD_DONE, false}, Case{1, -1, true}, Case{22, ACT_CREATE_CHILD_ERROR, false},
                        Case{8, ACT_CREATE_CHILD_ERROR, false}}) {
    SCOPED_TRACE(c.code);
    UiKitNotes().clear();
    ReachCreate();
    Press(8);
    Result(c.code);
    EXPECT_EQ(Row(ACT_CREATE_CHILD_CONNECTING), 0u);
    EXPECT_EQ(Enabled() == Made(), c.rowsBack);
    if (!c.rowsBack) EXPECT_TRUE(Enabled().empty());
    for (int32_t d : {ACT_CREATE_CHILD_DONE, ACT_CREATE_CHILD_ERROR})
      EXPECT_EQ(Row(d) != 0, d == c.dialog) << d;
    if (c.dialog >= 0) {
      Array<wchar> text;
      CtlTextMlGetSourceText(FrGetChild(FrGetChild(Row(c.dialog), 0), DLG_MSG_CHILD_VIEW), &text);
      const std::u16string message = text.IsEmpty() ? u"" : text.Data();
      if (c.code == 0) EXPECT_EQ(message, std::u16string(TextFromId(298)));
      if (c.code == 22) EXPECT_NE(message.find(u"new.player@example.com"), std::u16string::npos) << "names the address";
    }
    if (c.dialog == ACT_CREATE_CHILD_ERROR) {
      ASSERT_EQ(Click(FrGetChild(FrGetChild(Row(c.dialog), 0), 5)), 1u);
      Frame();
      EXPECT_EQ(Enabled(), Made()) << "the error dialog's button gives the rows back";
      EXPECT_EQ(Row(ACT_CREATE_CHILD_ERROR), 0u);
    }
    EXPECT_TRUE(HostCodes().empty());
    FrDestroy(wizard);
  }
}

// Confirming the created account and cancelling the start page both close:
// a fade to 0 over 0.25 s, notification 6, and the sign-in state dropped.
TEST_F(ActCreateTest, ConfirmAndCancelClose) {
  for (const char* way : {"cancel", "confirm"}) {
    SCOPED_TRACE(way);
    UiKitNotes().clear();
    if (std::string(way) == "cancel") {
      Open();
      Press(7);
    } else {
      ReachCreate();
      Press(8);
      Result(0);
      ASSERT_EQ(Click(FrGetChild(FrGetChild(Row(ACT_CREATE_CHILD_DONE), 0), 5)), 1u);
    }
    EXPECT_EQ(HostCodes(), std::vector<uint32_t>{ACT_CREATE_CLOSED});
    EXPECT_EQ(UiKitOpacityTarget(wizard), 0.0f);
    for (int i = 0; i < 10; ++i) Frame(16);
    EXPECT_GT(FrGetOpacity(wizard), 0.0f) << "still fading after 0.16 s";
    for (int i = 0; i < 10; ++i) Frame(16);
    EXPECT_EQ(FrGetOpacity(wizard), 0.0f) << "gone after 0.32 s";
    if (Row(5)) {
      EXPECT_EQ(CtlEditGetTextLength(Field(5, ACT_CR_PASSWORD_EDIT)), 0u) << "the password cleared";
      EXPECT_EQ(CtlEditGetTextLength(Field(5, ACT_CR_PASSWORD_AGAIN)), 0u);
    }
    EXPECT_EQ(GcAuthUsable(), 0u);
    FrDestroy(wizard);
  }
}

}  // namespace
