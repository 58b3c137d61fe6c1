// The paid rename dialog: spends one of the account's purchased renames, so
// the player types the current name too and confirms once more.
#include "Ui/UiChDialogInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>

namespace {

// Builds a dialog from child frames with fixed ids, checks both typed names whenever a field
// reports a change, and sends the paid rename only after a second dialog is answered with yes.
// OnAttach creates the children and Validate keeps the accept button and the typed name's mark up
// to date. Accepting leads through AskConfirmation and OnChildNotify to Send. Walk describes the
// layout once, for measuring as well as for placing. The check marks come from an image list that
// the dialogs share.
constexpr int32_t kUiChPaidTyped = 4, kUiChPaidEntry = 5, kUiChPaidPrompt = 6, kUiChPaidTypedLabel = 7,
                  kUiChPaidEntryLabel = 8, kUiChPaidLeftMark = 9, kUiChPaidLeftText = 10, kUiChPaidTypedMark = 11,
                  kUiChPaidTypedText = 12, kUiChPaidConfirm = 13;
constexpr uint32_t kUiChPaidTypedLabelText = 87531, kUiChPaidEntryLabelText = 87532, kUiChPaidPromptText = 87530,
                   kUiChPaidNoneLeftText = 87733, kUiChPaidSomeLeftText = 87734, kUiChPaidTypedWrongText = 87735,
                   kUiChPaidTypedRightText = 87736, kUiChPaidConfirmText = 87755, kUiChPaidYesText = 25,
                   kUiChPaidNoText = 26;
constexpr uint32_t kUiChPaidTextStyle = 768, kUiChPaidEditStyle = 0x2C300, kUiChPaidNoteStyle = 0x20300,
                   kUiChPaidConfirmStyle = 0x254000;
// Cells of the four-cell mark strip: 1 shows a rule that is met, 3 one that is not.
constexpr uint32_t kUiChPaidMarkYes = 1, kUiChPaidMarkNo = 3;
constexpr uint32_t kUiChPaidMarkSide = 32, kUiChPaidMarkCells = 4, kUiChPaidMarkStageFlags = 26;
constexpr uint32_t kUiChPaidMsgSetCell = 72, kUiChPaidMsgCaption6 = 78, kUiChPaidMsgCaption4 = 76;
constexpr uint32_t kUiChPaidTopFlags = 276, kUiChPaidEditFlags = 276;
constexpr float kUiChPaidEditWidth = 250, kUiChPaidNoteShiftX = 32, kUiChPaidNoteShiftY = 8;

// One list of the name rules' check marks for every paid rename dialog, from the
// class's first use to its last.
HFrameImageList s_uiChPaidMarks = nullptr;

// Hands the base the new name's field and the event to go by, and adds the retyped current name,
// the number of renames left and the confirmation.
class UiChPaidRenameDlg : public UiChRenameBase {
 public:
  UiChPaidRenameDlg() : UiChRenameBase(kUiChPaidEntry, GC_EVENT_CHARACTER_RENAMED_ALT, "UiChPaidRename") {}

  // Ties the shared mark list to the class instead of a dialog, so closing one dialog leaves the
  // marks of another intact. Both messages still go on to the next procedure.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) {
      EDASSERTMSG(!s_uiChPaidMarks, "UiChPaidRename: the check-mark list loaded twice");
      s_uiChPaidMarks = UiCtlLoadArtCells(UI_ART_NAME_RULE_MARKS, kUiChPaidMarkSide, kUiChPaidMarkSide,
                                          kUiChPaidMarkCells, PIXEL_ARGB8888, kUiChPaidMarkStageFlags);
    } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
      EDASSERTMSG(s_uiChPaidMarks, "UiChPaidRename: no check-mark list to close");
      HandleClose(s_uiChPaidMarks);
      // Cleared so that a later first use passes the assertion above and loads the list again.
      s_uiChPaidMarks = nullptr;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    // Comes first because the prompt and Validate both read m_current.
    TakeName(p);
    CreateButtons();
    Text(kUiChPaidTypedLabel, kUiChPaidTextStyle, TextFromId(kUiChPaidTypedLabelText));
    FrSetFocus(FrCreate(frameId, kUiChPaidEditStyle, kUiChPaidTyped, UiCtlEditHostProc, 0, nullptr));
    Text(kUiChPaidEntryLabel, kUiChPaidTextStyle, TextFromId(kUiChPaidEntryLabelText));
    FrCreate(frameId, kUiChPaidTextStyle, kUiChPaidEntry, UiNameCreatorProc, 0, nullptr);
    // Read once for the prompt, the mark and the note, so the three agree. Validate reads the
    // count afresh but does not redraw these.
    const uint32_t left = UiChPaidRenamesLeft();
    FrCreate(frameId, kUiChPaidTextStyle, kUiChPaidPrompt, CtlTextMlProc,
             reinterpret_cast<uintptr_t>(
                 TextFormatId(kUiChPaidPromptText, 7, static_cast<const wchar*>(m_current), 1, left, 0)),
             nullptr);
    Mark(kUiChPaidLeftMark, left ? kUiChPaidMarkYes : kUiChPaidMarkNo);
    Text(kUiChPaidLeftText, kUiChPaidNoteStyle, TextFromId(left ? kUiChPaidSomeLeftText : kUiChPaidNoneLeftText));
    // Starts as not met; Validate sets the real state of this mark and its note while the dialog
    // is enabled.
    Mark(kUiChPaidTypedMark, kUiChPaidMarkNo);
    Text(kUiChPaidTypedText, kUiChPaidNoteStyle, TextFromId(kUiChPaidEntryLabelText));
    // Has to follow the creation of the children, since it looks them up by id.
    Validate();
    FrListen(frameId, FR_BCAST_POSTED);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    switch (n->childId) {
      case kCancel:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Finish(UI_CH_NOTIFY_CANCELLED, 0);
        break;
      case kAccept:
        // Accepting sends nothing yet; it only opens the confirmation.
        if (n->code == CTL_NOTIFY_BTN_CLICKED) AskConfirmation();
        break;
      case kUiChPaidConfirm:
        // Button 6 is the one AskConfirmation labels with the yes text; other results send
        // nothing.
        if (n->code == DLG_MSG_RESULT_BUTTON6) Send(GcPaidRenameCharacter);
        break;
      case kUiChPaidTyped:
      case kUiChPaidEntry:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Validate();
        break;
      default:
        break;
    }
  }

 private:
  void Text(int32_t id, uint32_t style, const wchar* text) {
    FrCreate(frameId, style, id, CtlTextProc, reinterpret_cast<uintptr_t>(text), nullptr);
  }

  void Mark(int32_t id, uint32_t cell) {
    // The record lives only as long as this call, so the control has to take what it needs while
    // it is being created.
    CtlPairRec rec = {reinterpret_cast<uintptr_t>(s_uiChPaidMarks), cell};
    FrCreate(frameId, kUiChPaidTextStyle, id, CtlImageListProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  }

  // Accepting needs four things at once: the current name retyped, a valid new name, a new name
  // that differs from the current one, and at least one rename left. While the dialog is disabled
  // both buttons are off and the mark and note keep their last state.
  void Validate() override {
    const int enabled = FrIsEnabled(frameId);
    FrEnable(Child(kCancel), enabled);
    bool accept = false;
    if (enabled) {
      const bool confirmed = UiChEditHoldsName(Child(kUiChPaidTyped), m_current);
      FrSendMsg(Child(kUiChPaidTypedMark), kUiChPaidMsgSetCell, confirmed ? kUiChPaidMarkYes : kUiChPaidMarkNo, 0);
      CtlTextSetText(Child(kUiChPaidTypedText),
                     TextFromId(confirmed ? kUiChPaidTypedRightText : kUiChPaidTypedWrongText));
      wchar name[UI_CH_NAME_CHARS];
      const bool valid = NewName(name);
      // The count is tested again here, so accepting stays impossible at zero even if both names
      // are right.
      accept = confirmed && valid && StrCmpW(name, m_current) != 0 && UiChPaidRenamesLeft() > 0;
    }
    FrEnable(Child(kAccept), accept ? 1 : 0);
  }

  void AskConfirmation() {
    // The open dialog is found by its child id, so a second click on accept does not stack another
    // one.
    if (Child(kUiChPaidConfirm)) return;  // asked already
    DlgMsgCreateRec create = {TextFromId(kUiChPaidConfirmText)};
    const FrId dlg = FrCreate(frameId, kUiChPaidConfirmStyle, kUiChPaidConfirm, UiCtlMsgDlgProc,
                              reinterpret_cast<uintptr_t>(&create), nullptr);
    FrAddHandler(dlg, UiCtlDlgProc, 0);
    // Button 6 gets the yes text and button 4 the no text; OnChildNotify relies on this pairing.
    FrSendMsg(dlg, kUiChPaidMsgCaption6, reinterpret_cast<uintptr_t>(TextFromId(kUiChPaidYesText)), 0);
    FrSendMsg(dlg, kUiChPaidMsgCaption4, reinterpret_cast<uintptr_t>(TextFromId(kUiChPaidNoText)), 0);
  }

  // The used count goes up here and not where the request is sent.
  void Renamed() override { GcIncPaidRenamesUsed(); }

  // Lets Walk run the same list of items in both passes, so the measured size and the placement
  // cannot drift apart.
  void Item(int32_t id, uint32_t flags, FrRect* r, bool measure, Vec2* running, FrSizeSpec* spec = nullptr) {
    if (measure) FrMeasureInRect(Child(id), flags, r, running, spec);
    else FrPlaceInRect(Child(id), flags, r, spec);
  }

  // A note placed beside its mark: its rectangle 32 units right of the
  // mark's and 8 up from the bottom; then the mark takes its line.
  void NoteBeside(int32_t note, int32_t mark, FrRect* r, bool measure, Vec2* running) {
    // The note works on a copy, so it takes no height from the caller's rectangle; only the mark
    // does.
    FrRect beside = *r;
    FrInsetRect(FR_PLACE_MIN_X, &beside, kUiChPaidNoteShiftX);
    beside.y0 += kUiChPaidNoteShiftY;
    beside.y1 += kUiChPaidNoteShiftY;
    Vec2 width = {0, 0};
    Item(note, kUiChPaidTopFlags, &beside, measure, &width);
    // The note was measured in the shifted copy, so the shift is added back: a note 180 wide needs
    // 180 + 32 = 212.
    if (measure) running->x = std::max(running->x, width.x + kUiChPaidNoteShiftX);
    Item(mark, kUiChPaidTopFlags, r, measure, running);
  }

  // Items take their space from the rectangle in call order, buttons first, so moving a line here
  // moves the item on screen.
  void Walk(FrRect* r, bool measure, Vec2* running) override {
    PlaceButtons(r, measure, running);
    const float line = FrGetLineHeight(frameId);
    Item(kUiChPaidPrompt, kUiChPaidTopFlags, r, measure, running);
    // The gap goes into the running size as well, or the measured dialog would be too short for
    // its placement.
    FrInsetRectAccum(FR_PLACE_MAX_Y, r, line, running);
    NoteBeside(kUiChPaidLeftText, kUiChPaidLeftMark, r, measure, running);
    FrInsetRectAccum(FR_PLACE_MAX_Y, r, line, running);
    Item(kUiChPaidTypedLabel, kUiChPaidTopFlags, r, measure, running);
    // Holds the retyped name's field to 250 units; the new name's field gets no such limit.
    FrSizeSpec narrow = {2, kUiChPaidEditWidth, 0, 0, 0, 0, 0};
    Item(kUiChPaidTyped, kUiChPaidEditFlags, r, measure, running, &narrow);
    FrInsetRectAccum(FR_PLACE_MAX_Y, r, line, running);
    NoteBeside(kUiChPaidTypedText, kUiChPaidTypedMark, r, measure, running);
    FrInsetRectAccum(FR_PLACE_MAX_Y, r, line, running);
    Item(kUiChPaidEntryLabel, kUiChPaidTopFlags, r, measure, running);
    Item(kUiChPaidEntry, kUiChPaidTopFlags, r, measure, running);
  }
};

}  // namespace

uint32_t UiChPaidRenameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Checks the creation datum before the instance procedure can hand it to a new dialog.
  UiChRenameCheckDatum(msg, p1);
  return UiCtlInstanceProc<UiChPaidRenameDlg>(msg, p1, p2);
}
