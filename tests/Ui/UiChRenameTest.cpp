// The rename dialogs: when accept works, the request behind the wait dialog,
// the answers (success, cancelled, refused, another request's), the paid
// dialog's marks and notes, its confirmation and the renames used.
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiChDialogApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <string>
#include <vector>

namespace {

// Drives the free and the paid rename dialog through typed names, clicks and posted answers,
// without a server. Accept puts a request in the connection queue and shows a wait dialog; Answer
// then posts the result as a connection event, and the dialog either tells its parent and goes or
// stays open. A handler on the host records what the parent hears in file-level variables, which
// must be cleared before each new expectation. The renames bought and used also live outside the
// dialogs, so SetRenames has to run before a paid dialog opens.
struct UiChRenameHeard {
  uint32_t code;
  std::u16string oldName, newName;
  // Lets whole lists of heard notifications be compared with one EXPECT_EQ.
  bool operator==(const UiChRenameHeard&) const = default;
};
// The handler is a plain function with no access to the fixture, so its record is kept at file
// level.
std::vector<UiChRenameHeard> s_uiChRenameHeard;
// The renames used as the parent saw them when it heard of a rename.
uint32_t s_uiChRenameUsedWhenHeard = 0;

uint32_t UiChRenameHearProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY) {
    const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
    // 19 is the paid dialog and 20 the free one. Codes from 6 up are the dialogs' results: 6 for a
    // rename, 7 for a cancel.
    if ((note->childId == 19 || note->childId == 20) && note->code >= 6) {
      UiChRenameHeard heard = {note->code, u"", u""};
      // The parameter is read as a rename record for this code alone; for a cancel the names stay
      // empty.
      if (note->code == UI_CH_NOTIFY_CONFIRMED) {
        const auto* rec = reinterpret_cast<const UiChRenameNotifyRec*>(note->p1);
        // The names are copied into strings, so later comparisons do not depend on how long the
        // record lives.
        heard.oldName = rec->oldName;
        heard.newName = rec->newName;
        // Read during the notification, because afterwards the count has already risen and the
        // order could no longer be seen.
        s_uiChRenameUsedWhenHeard = GcGetPaidRenamesUsed();
      }
      s_uiChRenameHeard.push_back(heard);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// Gives the same state whatever is asked. The tests supply the server's answers themselves through
// Answer.
int32_t UiChRenameWaitState(uint32_t, uint32_t*) { return GC_STATE_WAIT; }

class UiChRenameTest : public UiKit {
 protected:
  // The base set-up comes first because the handler is attached to its host. Two renames bought
  // and none used let the paid dialog accept by default.
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    GcTestSetProtocolState(UiChRenameWaitState);
    // A signed-in session has its authentication server chosen.
    GcAuthOpen(0, GcAuthCachedAddress());
    SetRenames(2, 0);
    s_uiChRenameHeard.clear();
    FrAddHandler(host, UiChRenameHearProc, 0);
  }
  void TearDown() override {
    // Requests left in the queue are cancelled and the queue is run while the replaced state
    // function is still in place; only then is the connection state reset.
    GcCommandCancel(GC_CANCEL_ALL);
    GcRunCommands();
    GcTestSetProtocolState(nullptr);
    GcTestReset();
    SetRenames(0, 0);
    UiKit::TearDown();
  }
  // An account of territory 0 with `bought` renames of which `used` are spent.
  static void SetRenames(uint16_t bought, uint32_t used) {
    GcLoginRecord rec{};
    // The two halves of the balance arrive separately: the login record holds the renames used,
    // the upgrade entry those bought. With 3 bought and 1 used, 2 are left.
    rec.accountCounter = used;
    const GcUpgradeEntry upgrade = {uint16_t(UI_CH_RENAME_UPGRADE), bought};
    GcAccountLoginSucceeded(rec, sizeof upgrade, reinterpret_cast<const uint8_t*>(&upgrade));
  }
  // The free dialog (paid false, child 20) or the paid one (child 19) for "Mira Vale".
  FrId Open(bool paid) {
    // The creation parameter is the address of this pointer, not the text. The pointer is a local
    // that ends with Open, so the dialog has to read it while it is being created.
    const wchar* name = u"Mira Vale";
    const FrId dlg = FrCreate(host, 48, paid ? 19 : 20, paid ? UiChPaidRenameProc : UiChRenameProc,
                              reinterpret_cast<uintptr_t>(&name), u"Rename");
    FrAddHandler(dlg, UiCtlDlgProc, 0);
    FrSetRect(dlg, {0, 0}, {450, 500});
    Frame();
    return dlg;
  }
  static FrId Child(FrId dlg, int32_t id) { return FrGetChild(dlg, id); }
  static bool Enabled(FrId dlg, int32_t id) { return FrIsEnabled(Child(dlg, id)) != 0; }
  // The edit is child 1 inside the name entry, which is child 5 in the paid dialog and child 4 in
  // the free one. In the paid dialog, child 4 is the edit for the current name, so mixing up the
  // ids types into the wrong field.
  static FrId Entry(FrId dlg, bool paid) { return FrGetChild(Child(dlg, paid ? 5 : 4), 1); }
  void NewName(FrId dlg, bool paid, const std::u16string& name) {
    // Typing adds to what is already there, so the edit is emptied first; otherwise a second name
    // would be joined to the first.
    CtlEditSetText(Entry(dlg, paid), u"");
    Type(Entry(dlg, paid), name);
  }
  void Answer(uint32_t event, uint32_t result, const std::u16string& oldName, const std::u16string& newName) {
    // The zeroed record supplies the terminators, since the copies below bring only the
    // characters. The names must therefore be shorter than the record's fields.
    GcRenameCharacterRecord rec = {};
    rec.result = result;
    std::copy(oldName.begin(), oldName.end(), rec.oldName);
    std::copy(newName.begin(), newName.end(), rec.newName);
    PostConn(event, 0, &rec, sizeof rec);
    // The posted event is handled in the frame, so the dialog has reacted by the time Answer
    // returns.
    Frame();
  }
  static std::u16string Shown(FrId text) {
    Array<wchar> out;
    CtlTextGetDisplayText(text, &out);
    return out.Count() ? std::u16string(out.Data()) : std::u16string();
  }
  static uint32_t Cell(FrId mark) {
    // The marks checked are 1 and 3, so a cell that was not filled in shows up as 0.
    uint32_t cell = 0;
    CtlImageListGetImage(mark, nullptr, &cell);
    return cell;
  }
};

TEST_F(UiChRenameTest, AcceptNeedsAnEnabledDialogAValidNameAndANewOne) {
  const FrId dlg = Open(false);
  EXPECT_FALSE(Enabled(dlg, 1)) << "no name typed yet";
  EXPECT_TRUE(Enabled(dlg, 0));
  // The second name is well formed but equals the current one, which blocks accept just as a name
  // that is too short does.
  const struct {
    std::u16string typed;
    bool accept;
  } cases[] = {{u"Ada Lovelace", true}, {u"Mira Vale", false}, {u"A", false}, {u"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    NewName(dlg, false, c.typed);
    EXPECT_EQ(Enabled(dlg, 1), c.accept);
  }
  // With a valid new name in place, the disabled dialog is the one reason left for accept to be
  // off, and enabling it again has to bring accept back without retyping.
  NewName(dlg, false, u"Ada Lovelace");
  FrEnable(dlg, 0);
  EXPECT_FALSE(Enabled(dlg, 1));
  EXPECT_FALSE(Enabled(dlg, 0));
  EXPECT_FALSE(Enabled(dlg, 4)) << "the name entry follows the dialog";
  FrEnable(dlg, 1);
  EXPECT_TRUE(Enabled(dlg, 1));
  EXPECT_TRUE(Enabled(dlg, 4));
}

TEST_F(UiChRenameTest, AcceptSendsTheRequestBehindTheWaitDialog) {
  const FrId dlg = Open(false);
  NewName(dlg, false, u"Ada Lovelace");
  ASSERT_EQ(GcTestQueueLength(), 0u);
  ASSERT_EQ(Click(Child(dlg, 1)), 1u);
  EXPECT_EQ(GcTestQueueLength(), 1u);
  // While the request is pending the dialog is disabled.
  EXPECT_FALSE(FrIsEnabled(dlg));
  ASSERT_NE(Child(dlg, 2), 0u);
  EXPECT_TRUE(FrHasHandler(Child(dlg, 2), DlgNetCancelProc));
}

TEST_F(UiChRenameTest, TheAnswerOfEitherDialog) {
  // Result 0 closes the dialog and tells the parent. Result 1 counts as cancelled and opens it for
  // input again without an error, while 9 and 235 also bring up the error child 3. An answer for
  // another rename changes nothing: the dialog stays disabled behind the wait dialog.
  const struct {
    bool paid;
    uint32_t result;
    bool stale;  // the answer names another rename
    std::vector<UiChRenameHeard> heard;
    bool gone, enabled, waiting, error;
  } cases[] = {
      {false, 0, false, {{6, u"Mira Vale", u"Ada Lovelace"}}, true, false, false, false},
      {false, 1, false, {}, false, true, false, false},
      {false, 9, false, {}, false, true, false, true},
      {false, 0, true, {}, false, false, true, false},
      {true, 0, false, {{6, u"Mira Vale", u"Ada Lovelace"}}, true, false, false, false},
      {true, 1, false, {}, false, true, false, false},
      {true, 235, false, {}, false, true, false, true},
      {true, 0, true, {}, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.paid ? "paid " : "free ") << c.result << (c.stale ? " stale" : ""));
    s_uiChRenameHeard.clear();
    const FrId dlg = Open(c.paid);
    NewName(dlg, c.paid, u"Ada Lovelace");
    // The paid dialog also wants the current name typed before accept works.
    if (c.paid) Type(Child(dlg, 4), u"Mira Vale");
    ASSERT_EQ(Click(Child(dlg, 1)), 1u);
    // In the paid dialog the click only opens the confirmation, child 13. Its button result is
    // what sends the request and creates the wait dialog.
    if (c.paid) FrNotifyParent(Child(dlg, 13), DLG_MSG_RESULT_BUTTON6, 0, 0);
    ASSERT_NE(Child(dlg, 2), 0u);
    // Collecting starts just before the answer, so lines logged while opening or typing are not
    // counted.
    LogLines log;
    // The free rename is answered by event 37, the paid one by 203. The stale case changes the old
    // name alone, so a matching new name is not enough.
    Answer(c.paid ? 203 : 37, c.result, c.stale ? u"Other One" : u"Mira Vale", u"Ada Lovelace");
    EXPECT_EQ(s_uiChRenameHeard, c.heard);
    EXPECT_EQ(!FrExists(dlg), c.gone);
    EXPECT_EQ(log.Has("did not ask for"), c.stale);
    // The frame no longer exists, so its id must not be used for the checks below.
    if (c.gone) continue;
    EXPECT_EQ(bool(FrIsEnabled(dlg)), c.enabled);
    EXPECT_EQ(Child(dlg, 2) != 0, c.waiting);
    EXPECT_EQ(Child(dlg, 3) != 0, c.error);
    FrDestroy(dlg);
  }
}

TEST_F(UiChRenameTest, PaidMarksNotesAndAccept) {
  // Cell 1 marks a condition as met and 3 as not met. One rename bought and three used must read
  // as none left, where a plain unsigned 1 - 3 would wrap to a huge number. The typed name may
  // differ in case and in the number of spaces, but not in a letter. In the last case both marks
  // are good and accept is still off, because the new name equals the current one.
  const struct {
    uint16_t bought;
    uint32_t used;
    std::u16string typed, newName;
    uint32_t leftCell, typedCell;
    std::u16string leftText, typedText;
    bool accept;
  } cases[] = {
      {2, 0, u"Mira Vale", u"Ada Lovelace", 1, 1, u"Text 87734", u"Text 87736", true},
      {2, 2, u"Mira Vale", u"Ada Lovelace", 3, 1, u"Text 87733", u"Text 87736", false},  // none left
      {1, 3, u"Mira Vale", u"Ada Lovelace", 3, 1, u"Text 87733", u"Text 87736", false},  // more used than bought
      {2, 0, u"mira   vale", u"Ada Lovelace", 1, 1, u"Text 87734", u"Text 87736", true},
      {2, 0, u"Mira Vole", u"Ada Lovelace", 1, 3, u"Text 87734", u"Text 87735", false},
      {2, 0, u"Mira Vale", u"Mira Vale", 1, 1, u"Text 87734", u"Text 87736", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bought << "/" << c.used << " "
                                    << std::string(c.typed.begin(), c.typed.end()));
    SetRenames(c.bought, c.used);
    const FrId dlg = Open(true);
    NewName(dlg, true, c.newName);
    Type(Child(dlg, 4), c.typed);
    EXPECT_EQ(Cell(Child(dlg, 9)), c.leftCell);
    EXPECT_EQ(Shown(Child(dlg, 10)), c.leftText);
    EXPECT_EQ(Cell(Child(dlg, 11)), c.typedCell);
    EXPECT_EQ(Shown(Child(dlg, 12)), c.typedText);
    EXPECT_EQ(Enabled(dlg, 1), c.accept);
    FrDestroy(dlg);
  }
}

TEST_F(UiChRenameTest, PaidAcceptAsksFirstAndASuccessSpendsOneRename) {
  SetRenames(3, 1);
  const FrId dlg = Open(true);
  NewName(dlg, true, u"Ada Lovelace");
  Type(Child(dlg, 4), u"Mira Vale");
  ASSERT_EQ(Click(Child(dlg, 1)), 1u);
  const FrId confirm = Child(dlg, 13);
  ASSERT_NE(confirm, 0u);
  EXPECT_TRUE(FrHasHandler(confirm, UiCtlMsgDlgProc));
  // A second click while the confirmation is open has to find the same child 13, not create
  // another.
  ASSERT_EQ(Click(Child(dlg, 1)), 1u);
  EXPECT_EQ(Child(dlg, 13), confirm) << "asked once";
  EXPECT_EQ(GcTestQueueLength(), 0u) << "nothing sent before the player confirms";
  FrNotifyParent(confirm, DLG_MSG_RESULT_BUTTON6, 0, 0);
  EXPECT_EQ(GcTestQueueLength(), 1u);
  EXPECT_FALSE(FrIsEnabled(dlg));
  Answer(203, 0, u"Mira Vale", u"Ada Lovelace");
  ASSERT_EQ(s_uiChRenameHeard.size(), 1u);
  EXPECT_EQ(s_uiChRenameUsedWhenHeard, 1u) << "the parent hears before the count rises";
  EXPECT_EQ(GcGetPaidRenamesUsed(), 2u);
  // Of 3 bought, 1 was used before and this success makes it 2, so 1 is left.
  EXPECT_EQ(UiChPaidRenamesLeft(), 1u);
}

TEST_F(UiChRenameTest, CancelNotifiesSevenAndTheDialogGoes) {
  for (bool paid : {false, true}) {
    s_uiChRenameHeard.clear();
    const FrId dlg = Open(paid);
    ASSERT_EQ(Click(Child(dlg, 0)), 1u);
    // The one note is the cancel code, with no rename reported beside it.
    EXPECT_EQ(s_uiChRenameHeard, (std::vector<UiChRenameHeard>{{7, u"", u""}}));
    EXPECT_FALSE(FrExists(dlg));
  }
}

TEST_F(UiChRenameTest, OneCheckMarkListServesEveryPaidDialogAndGoesWithTheClass) {
  const FrId a = Open(true), b = Open(true);
  // The lists are taken from different marks of different dialogs, so sharing is tested across
  // both.
  HFrameImageList listA = nullptr, listB = nullptr;
  CtlImageListGetImage(Child(a, 9), &listA, nullptr);
  CtlImageListGetImage(Child(b, 11), &listB, nullptr);
  ASSERT_TRUE(listA && listB);
  // The handles may differ even for one list, so the objects behind them are compared. Each handle
  // obtained is closed separately below.
  EXPECT_EQ(HandleGetObject(listA, 0), HandleGetObject(listB, 0));
  Vec2 cell = {};
  FrImgListGetCellSize(listA, &cell);
  EXPECT_EQ((std::pair{cell.x, cell.y}), (std::pair{32.0f, 32.0f}));
  HandleClose(listA), HandleClose(listB);
  // A hand-made first-use message, sent while the class already has its list, must trip the
  // assertion instead of loading a second one.
  const FrMsgRec firstUse = {0, FR_MSG_CLASS_FIRST_USE, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiChPaidRenameProc(&firstUse, 0, 0), "loaded twice");
  // A new life of the class table: the list went with the last frame, so
  // the first dialog of the new life loads its own without complaint.
  Restart();
  const wchar* name = u"Mira Vale";
  // Created without a parent, so it does not rely on the host from before the restart.
  const FrId again = FrCreate(0, 48, 19, UiChPaidRenameProc, reinterpret_cast<uintptr_t>(&name), nullptr);
  HFrameImageList fresh = nullptr;
  CtlImageListGetImage(Child(again, 9), &fresh, nullptr);
  EXPECT_NE(fresh, nullptr);
  HandleCloseSafe(fresh);
  FrDestroy(again);
}

TEST_F(UiChRenameTest, ANullCurrentNameIsAProgramError) {
  // Called as the framework calls it, so a frame half made is not left behind.
  for (FrProc proc : {UiChRenameProc, UiChPaidRenameProc}) {
    // Stands in for the frame's data slot. Still 0 at the end, it shows that the refused attach
    // stored nothing there.
    uintptr_t slot = 0;
    const wchar* none = nullptr;
    // Two kinds of missing name are tried: first a parameter that points to a null pointer, then a
    // parameter that is null itself.
    uintptr_t datum = reinterpret_cast<uintptr_t>(&none);
    const FrMsgRec attach = {host, FR_MSG_ATTACH, &slot, 48, 0, 0};
    EXPECT_XQ_ASSERT(proc(&attach, reinterpret_cast<uintptr_t>(&datum), 0), "no current name");
    datum = 0;
    EXPECT_XQ_ASSERT(proc(&attach, reinterpret_cast<uintptr_t>(&datum), 0), "no current name");
    EXPECT_EQ(slot, 0u);
  }
}

TEST_F(UiChRenameTest, LayoutAndPreferredSize) {
  for (bool paid : {false, true}) {
    SCOPED_TRACE(paid ? "paid" : "free");
    const FrId dlg = Open(paid);
    const Vec2 size = FrGetPreferredSize(dlg, {0, 0});
    EXPECT_LE(size.x, 450.0f);
    EXPECT_GT(size.x, 200.0f);
    EXPECT_GT(size.y, 3 * FrGetLineHeight(dlg));
    // Top to bottom: the text over the name entry, the buttons side by side along the bottom.
    Vec2 text{}, textSize{}, entry{}, entrySize{}, cancel{}, cancelSize{}, accept{}, acceptSize{};
    FrGetGeometry(Child(dlg, paid ? 6 : 5), &text, &textSize, nullptr, nullptr);
    FrGetGeometry(Child(dlg, paid ? 5 : 4), &entry, &entrySize, nullptr, nullptr);
    FrGetGeometry(Child(dlg, 0), &cancel, &cancelSize, nullptr, nullptr);
    FrGetGeometry(Child(dlg, 1), &accept, &acceptSize, nullptr, nullptr);
    // y grows upwards here: the text starts at or above the entry's top edge, and the entry at or
    // above the top of the buttons.
    EXPECT_GE(text.y, entry.y + entrySize.y);
    EXPECT_GE(entry.y, cancel.y + cancelSize.y);
    EXPECT_EQ(cancel.y, accept.y);
    EXPECT_GE(cancelSize.x, 100.0f);
    EXPECT_GE(acceptSize.x, 100.0f);
    EXPECT_NE(cancel.x, accept.x);
  }
}

}  // namespace
