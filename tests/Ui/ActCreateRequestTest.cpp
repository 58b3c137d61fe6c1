// The account-creation wizard's create request: queued behind the
// connecting dialog, cancelled from it, its results, and closing.
#include "Ui/ActCreateApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "support/ui/ActCreateKit.h"

namespace {

class ActCreateRequestTest : public ActCreateKit {};

// Create: every row off, the connecting dialog, the request queued; its
// cancel takes the request back.
TEST_F(ActCreateRequestTest, CreateQueuesTheRequestBehindTheConnectingDialog) {
  ReachCreate();
  Result(0);
  EXPECT_EQ(Row(ACT_CREATE_CHILD_DONE), 0u) << "an answer to no request of the wizard's";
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
TEST_F(ActCreateRequestTest, CreateResults) {
  struct Case {
    uint32_t code;
    int32_t dialog;  // the child shown, -1 none
    bool rowsBack;
  };
  for (const Case& c : {Case{0, ACT_CREATE_CHILD_DONE, false}, Case{1, -1, true},
                        Case{22, ACT_CREATE_CHILD_ERROR, false}, Case{8, ACT_CREATE_CHILD_ERROR, false}}) {
    SCOPED_TRACE(c.code);
    UiKitNotes().clear();
    ReachCreate();
    Press(8);
    Result(c.code);
    EXPECT_EQ(Row(ACT_CREATE_CHILD_CONNECTING), 0u);
    EXPECT_EQ(Enabled() == Made(), c.rowsBack);
    if (!c.rowsBack) EXPECT_TRUE(Enabled().empty());
    for (int32_t d : {ACT_CREATE_CHILD_DONE, ACT_CREATE_CHILD_ERROR}) EXPECT_EQ(Row(d) != 0, d == c.dialog) << d;
    if (c.dialog >= 0) {
      Array<wchar> text;
      CtlTextMlGetSourceText(FrGetChild(FrGetChild(Row(c.dialog), 0), DLG_MSG_CHILD_VIEW), &text);
      const std::u16string message = text.IsEmpty() ? u"" : text.Data();
      if (c.code == 0) EXPECT_EQ(message, std::u16string(TextFromId(298)));
      if (c.code == 22) {
        EXPECT_NE(message.find(kAccount), std::u16string::npos) << "names the address";
        EXPECT_NE(message.find(std::u16string(TextFromId(1270))), std::u16string::npos) << "text 1270";
      }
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
TEST_F(ActCreateRequestTest, ConfirmAndCancelClose) {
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
    if (Row(5)) {
      EXPECT_EQ(CtlEditGetTextLength(Field(5, ACT_CR_PASSWORD_EDIT)), 0u) << "the password cleared";
      EXPECT_EQ(CtlEditGetTextLength(Field(5, ACT_CR_PASSWORD_AGAIN)), 0u);
    }
    for (int i = 0; i < 10; ++i) Frame(16);
    EXPECT_FALSE(FrExists(wizard)) << "released after 0.32 s";
    EXPECT_EQ(GcAuthUsable(), 0u);
  }
}

}  // namespace
