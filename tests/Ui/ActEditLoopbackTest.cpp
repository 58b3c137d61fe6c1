// Account management against the loopback authentication server: what the
// server receives for the address, the play time and the requests a page
// never filled, and what its answers show.
#include "Ui/ActEditApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcApi.h"
#include "Ui/ActCreateApi.h"
#include "Ui/UiApi.h"
#include "support/loopback/LoopbackAccount.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackScript.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class ActEditLoopbackTest : public UiLoopbackKit {
 protected:
  // Signs in and hosts the wizard with a creation style.
  void Open(uint32_t style) {
    SignIn();
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
    InContext([this, style] {
      UiKitNotes().clear();
      host = UiKitHostCreate(0, {1200, 900});
      wizard = FrCreate(host, style, 2, ActEditProc, 0, u"Edit");
      FrSetRect(wizard, {0, 0}, {1200, 900});
    });
  }
  FrId Row(int32_t id) const { return FrGetChild(wizard, id); }
  // Steps until the frame `id` of the wizard exists (or, `gone`, no longer does).
  bool StepUntilRow(int32_t id, bool gone = false) {
    return StepUntil([&] {
      bool made = false;
      InContext([&] { made = Row(id) != 0; });
      return made != gone;
    });
  }
  // A received message's text field (the protocol table's number).
  std::u16string ReceivedText(uint32_t id, uint32_t field) {
    for (const LoopbackMessage& m : ServerLog().Messages())
      if (m.id == id) {
        std::u16string s;
        for (const uint8_t* p = m.record.data() + LoopbackFieldOffset(*LoopbackAuthProtocol().Row(id, false), field);
             p[0] | p[1]; p += 2)
          s.push_back(char16_t(p[0] | p[1] << 8));
        return s;
      }
    return u"?";
  }
  void TearDown() override {
    InContext([this] {
      if (host) FrDestroy(host);
    });
    UiLoopbackKit::TearDown();
  }

  FrId host = 0, wizard = 0;
};

std::u16string ActEditLoopEditText(FrId edit) {
  wchar text[128] = {};
  CtlEditGetText(edit, 128, text);
  return text;
}

// Entering the address page asks for the address (message 34); the answer
// fills the form; the change sends the form (message 40) and the server's
// acknowledgement shows the done message.
TEST_F(ActEditLoopbackTest, AddressFetchedAndChanged) {
  Open(0);
  InContext([this] {
    FrSendMsg(wizard, ACT_EDIT_MSG_GO, 2, 0);
    EXPECT_NE(Row(ACT_EDIT_CHILD_CONNECTING + GC_REQ_LOAD_DETAILS), 0u);
  });
  ASSERT_TRUE(StepUntil([this] { return ServerLog().Count(34) == 1; }));
  ASSERT_TRUE(StepUntilRow(ACT_EDIT_CHILD_CONNECTING + GC_REQ_LOAD_DETAILS, true));
  InContext([this] {
    const FrId form = Row(ACT_EDIT_ADDRESS);
    EXPECT_EQ(ActEditLoopEditText(FrGetChild(form, ACT_CR_ADDR_FIRST)), u"first") << "the form filled";
    // The player corrects the city; the form reports itself complete.
    CtlEditSetText(FrGetChild(form, ACT_CR_ADDR_CITY), u"Lyon");
    FrNotifyParent(FrGetChild(form, ACT_CR_ADDR_CITY), 6, 0, 0);
    FrNotifyParent(form, ACT_CR_COMPLETE, 0, 0);
    ASSERT_TRUE(FrIsEnabled(Row(ACT_EDIT_CHANGE)));
    FrNotifyParent(Row(ACT_EDIT_CHANGE), 6, 0, 0);
    EXPECT_NE(Row(ACT_EDIT_CHILD_CONNECTING + GC_REQ_SAVE_DETAILS), 0u);
  });
  ASSERT_TRUE(StepUntil([this] { return ServerLog().Count(40) == 1; }));
  EXPECT_EQ(ReceivedText(40, 2), u"first");
  ASSERT_TRUE(StepUntilRow(ACT_EDIT_CHILD_DONE));
  InContext([this] { EXPECT_EQ(Row(ACT_EDIT_CHILD_CONNECTING + GC_REQ_SAVE_DETAILS), 0u); });
}

// An account shown its play time asks for it (message 21); the server's
// value and entries become the major list's rows.
TEST_F(ActEditLoopbackTest, PlayTimeFromTheServer) {
  EditAccount([](LoopbackAccount& a) {
    a.contentMask = ACT_ED_PLAY_TIME;
    a.featureMask = 0xFFFF;
    a.accountType = 2;
    a.upgrades = {{1, 4}, {3, 144}};
  });
  Open(ACT_EDIT_STYLE_CONTENT);
  ASSERT_TRUE(StepUntil([this] { return ServerLog().Count(21) == 1; }));
  std::vector<std::u16string> want, rows;
  InContext([&] {
    want = {TextFormatId(87, 10, ConstFormatHoursMinutes(7200), 0),
            TextFormatId(89, 1, 1, 10, ConstFormatDuration(100), 0),
            TextFormatId(88, 1, 3, 10, ConstFormatDuration(3600), 0)};
  });
  ASSERT_TRUE(StepUntil([&] {
    InContext([&] {
      rows.clear();
      const FrId list = CtlViewGetContent(FrGetChild(Row(ACT_EDIT_CONTENT), ACT_ED_LIST_MAJOR));
      int32_t id = 0;
      for (FrId f = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); f;
           f = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id)) {
        Array<wchar> text;
        FrSendMsg(f, 70, 0, reinterpret_cast<uintptr_t>(&text));
        rows.push_back(text.IsEmpty() ? u"" : text.Data());
      }
    });
    return !rows.empty();
  }));
  EXPECT_EQ(rows, want);
}

// The change and reset buttons of pages this design never fills send nothing
// and open the account website; the address request sent afterwards is the
// first request the server sees.
TEST_F(ActEditLoopbackTest, UnfilledPagesSendNothing) {
  Open(ACT_EDIT_STYLE_RESET);
  size_t pages = 0;
  InContext([&] {
    EXPECT_FALSE(FrIsEnabled(Row(ACT_EDIT_RESET)));
    FrNotifyParent(Row(ACT_EDIT_RESET), 6, 0, 0);
    EXPECT_EQ(Row(ACT_EDIT_CHILD_CONNECTING + GC_REQ_ACCOUNT_TEXT), 0u);
    EXPECT_EQ(Events().Of<GameEvtUiTextMsg>().size(), ++pages) << "the website";
    for (int32_t state : {3, 11}) {
      FrSendMsg(wizard, ACT_EDIT_MSG_GO, uintptr_t(state), 0);
      EXPECT_FALSE(FrIsEnabled(Row(ACT_EDIT_CHANGE))) << state;
      FrNotifyParent(Row(ACT_EDIT_CHANGE), 6, 0, 0);
      EXPECT_EQ(Events().Of<GameEvtUiTextMsg>().size(), ++pages) << state;
    }
    FrSendMsg(wizard, ACT_EDIT_MSG_GO, 2, 0);
  });
  ASSERT_TRUE(StepUntil([this] { return ServerLog().Count(34) == 1; }));
  for (uint32_t id : {24u, 25u, 5u}) EXPECT_EQ(ServerLog().Count(id), 0u) << "message " << id;
}

}  // namespace
