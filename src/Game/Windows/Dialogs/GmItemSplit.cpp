// The item split dialog: how much of a stack, from 1 to the stack's quantity,
// typed, stepped with the spinner or set to the whole stack with "Max". It
// follows the stack while open: a shrinking stack lowers the choice, a stack
// that goes away closes the dialog.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Game/Windows/Dialogs/GmDialogsInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cstdio>

namespace {

// Three numbers drive the dialog: the item, the chosen value and the stack's size as the maximum.
// Typing, the spinner, the Max button and a shrinking stack all change the choice through
// SetValue, which brings the edit's text and the OK button into line with it. Item events refresh
// the maximum or close the dialog. OK sends the parent the item and the value, then the dialog
// destroys itself if it still exists.
constexpr uint32_t kGmItemStyleEdit = 0x800000, kGmItemStyleSpinner = 0x8000, kGmItemStyleOk = 0x224000,
                   kGmItemStyleMax = 0x220000, kGmItemStyleCancel = 0x222000;
constexpr uint32_t kGmItemTextCancel = 24, kGmItemTextMax = 962;
// Code 6 means a changed text from the edit and a step down from the spinner. OnChildNotify tells
// them apart by looking at the child id first.
constexpr uint32_t kGmItemNotifyEditChanged = 6, kGmItemNotifySpinDown = 6, kGmItemNotifySpinUp = 7;
constexpr uint32_t kGmItemBtnHandlerFlags = 1, kGmItemTimerGone = 1;

class GmItemSplitDlg : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return GmDlgClassQuery(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmItemSplitRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->item, "GmItemSplit: created without an item");
    item_ = rec->item;
    // Read before the children are made, because ShowMaximum and the first SetValue below depend
    // on it.
    maximum_ = Quantity();
    const FrId prompt = FrCreate(frameId, 0, GM_ITEM_SPLIT_PROMPT, CtlTextProc, 0, u"TxtPrompt");
    if (rec->prompt) CtlTextSetText(prompt, rec->prompt);
    const FrId edit = FrCreate(frameId, kGmItemStyleEdit, GM_ITEM_SPLIT_EDIT, UiEditBoxProc, 0, u"EditValue");
    FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, GM_ITEM_SPLIT_EDIT_LIMIT, 0);
    FrSetFocus(edit);
    const FrId spinner = FrCreate(frameId, kGmItemStyleSpinner, GM_ITEM_SPLIT_SPINNER, UiSpinnerProc, 0, u"Spinner");
    // The spinner's position is never read back. Only its up and down notices count, and the
    // number itself is kept in value_.
    const CtlScrollRange range{0, 1};
    FrSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
    const FrId ok = FrCreate(frameId, kGmItemStyleOk, GM_ITEM_SPLIT_OK, UiCtlBtnProc, 0, u"BtnOk");
    if (rec->ok) CtlBtnSetText(ok, rec->ok);
    FrCreate(frameId, kGmItemStyleMax, GM_ITEM_SPLIT_MAX, UiCtlBtnProc, 0, u"BtnMax");
    // Has to follow the creation of the Max button, which it looks up by child id.
    ShowMaximum();
    const FrId cancel = FrCreate(frameId, kGmItemStyleCancel, GM_ITEM_SPLIT_CANCEL, UiCtlBtnProc, 0, u"BtnCancel");
    CtlBtnSetText(cancel, TextFromId(kGmItemTextCancel));
    for (int32_t id : {GM_ITEM_SPLIT_OK, GM_ITEM_SPLIT_MAX, GM_ITEM_SPLIT_CANCEL})
      FrSetHandlerFlags(Child(id), UiCtlBtnProc, kGmItemBtnHandlerFlags, 0);
    FrApplyForm(frameId, u"GmItemSplit");
    FrListen(frameId, GameEvtItemChanged::kNumber);
    FrListen(frameId, GameEvtInvItemLeft::kNumber);
    // A stack of one (it shrank before the dialog opened) still answers: its
    // one item; an empty or vanished one closes the dialog at once.
    if (maximum_ < 2) LOG_AT(2, "GmItemSplit (item %u): a stack of %u", item_, maximum_);
    // The choice starts at 1. For an empty stack it is 0, which leaves the edit blank and OK
    // disabled.
    SetValue(maximum_ < 1 ? 0 : 1);
    // Over a stack that is gone the dialog ends at the next frame: its
    // creator still sets it up with the id it got.
    if (!maximum_) FrSetTimer(frameId, kGmItemTimerGone, 0);
  }

  // The one timer this dialog sets is the one OnAttach starts for an empty stack, so the timer id
  // needs no check.
  void OnTimer(uintptr_t) override { FrDestroy(frameId); }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case GM_ITEM_SPLIT_EDIT: {
        // SetValue rewrites the edit's text itself; writing_ keeps the notice of that write from
        // being taken for typing.
        if (n->code != kGmItemNotifyEditChanged || writing_) return;
        const uint32_t typed = Typed();
        // A number above the maximum puts the last choice back: with a stack of 20 and 2 chosen,
        // typing 25 returns the edit to 2. An emptied edit reads as 0, which is accepted and
        // disables OK until a number is entered.
        SetValue(typed > maximum_ ? value_ : typed);
        return;
      }
      case GM_ITEM_SPLIT_SPINNER: {
        uint32_t next = value_;
        if (n->code == kGmItemNotifySpinUp)
          next = value_ + 1;
        else if (n->code == kGmItemNotifySpinDown)
          next = value_ - 1;
        else
          return;
        // Steps outside 1 to maximum_ are ignored. From 1, down gives 0 and is dropped; from 0,
        // down wraps to 4294967295, which is above the maximum and is dropped too. From an empty
        // edit, up gives 1.
        if (next != 0 && next <= maximum_) SetValue(next);
        return;
      }
      case GM_ITEM_SPLIT_MAX:
        if (n->code != kGmDlgNotifyClick) return;
        SetValue(maximum_);
        FrSetFocus(Child(GM_ITEM_SPLIT_EDIT));
        return;
      case GM_ITEM_SPLIT_OK: {
        if (n->code != kGmDlgNotifyClick) return;
        // The answer lives on the stack and the parent gets its address, so the parent must copy
        // what it needs before returning.
        GmItemSplitAnswer answer{item_, value_};
        // Copied because the parent may destroy the dialog during the notification, after which
        // frameId could no longer be read.
        const FrId self = frameId;
        FrNotifyParent(self, kGmDlgNotifyAnswer, reinterpret_cast<uintptr_t>(&answer), 0);
        if (FrExists(self)) FrDestroy(self);
        return;
      }
      case GM_ITEM_SPLIT_CANCEL:
        if (n->code == kGmDlgNotifyClick) FrDestroy(frameId);
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      // The next two messages let the caller store two words on the dialog and read them back. A
      // null pointer is ignored.
      case GM_ITEM_SPLIT_MSG_GET_VALUES:
        if (p) {
          auto* out = reinterpret_cast<uint32_t*>(p);
          out[0] = caller_[0], out[1] = caller_[1];
        }
        return 0;
      case GM_ITEM_SPLIT_MSG_SET_VALUES:
        if (p) {
          const auto* in = reinterpret_cast<const uint32_t*>(p);
          caller_[0] = in[0], caller_[1] = in[1];
        }
        return 0;
      case GameEvtItemChanged::kNumber: {
        // The event comes for other items as well, so those are filtered out first.
        if (GameEvtValueOf<GameEvtItemChanged>(p) != item_) return 0;
        const uint32_t quantity = Quantity();
        // The item may have changed in some other way; with the same quantity there is nothing to
        // update.
        if (quantity == maximum_) return 0;
        maximum_ = quantity;
        if (!maximum_) {
          FrDestroy(frameId);
          return 0;
        }
        ShowMaximum();
        // Only a choice that no longer fits is lowered: with 8 chosen, a stack going from 10 to 5
        // makes it 5. A growing stack changes the caption and leaves the choice alone.
        if (value_ > maximum_) SetValue(maximum_);
        return 0;
      }
      case GameEvtInvItemLeft::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p);
        // Leaving the inventory closes the dialog without asking for the quantity.
        if (rec && rec->itemId == item_) FrDestroy(frameId);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // The stack's size; 0 once the item is gone.
  uint32_t Quantity() const { return ItCliItemExists(item_) ? ItCliGetItemQuantity(item_) : 0; }

  void ShowMaximum() const {
    if (const FrId max = Child(GM_ITEM_SPLIT_MAX)) CtlBtnSetText(max, TextFormatId(kGmItemTextMax, 1, maximum_, 0));
  }

  // The edit's text read in base 10: a player typing "010" means ten.
  uint32_t Typed() const {
    // Zero-filled, so a missing edit reads as an empty text and gives 0.
    wchar text[GM_ITEM_SPLIT_EDIT_LIMIT + 1] = {};
    if (const FrId edit = Child(GM_ITEM_SPLIT_EDIT)) CtlEditGetText(edit, GM_ITEM_SPLIT_EDIT_LIMIT + 1, text);
    return text[0] ? StrToUintW(text, nullptr, 10) : 0;
  }

  // The single place where value_ changes. It does no range check, so callers must pass 0 to
  // maximum_. The edit is rewritten only when its text differs, which also tidies typed input:
  // "010" is read as 10 and becomes "10".
  void SetValue(uint32_t value) {
    value_ = value;
    if (const FrId edit = Child(GM_ITEM_SPLIT_EDIT)) {
      char digits[16] = {};
      // A value of 0 is shown as an empty text, not as "0".
      if (value) std::snprintf(digits, sizeof digits, "%u", value);
      wchar shown[16] = {};
      // Digits are plain ASCII, so widening each character is enough; the zero-filled array
      // supplies the terminator.
      for (size_t i = 0; digits[i]; ++i) shown[i] = wchar(digits[i]);
      wchar current[GM_ITEM_SPLIT_EDIT_LIMIT + 1] = {};
      CtlEditGetText(edit, GM_ITEM_SPLIT_EDIT_LIMIT + 1, current);
      if (std::char_traits<wchar>::compare(current, shown, GM_ITEM_SPLIT_EDIT_LIMIT + 1) != 0) {
        // Set only around the write, so that a change notice arriving during the call is ignored
        // by OnChildNotify.
        writing_ = true;
        CtlEditSetText(edit, shown);
        writing_ = false;
      }
    }
    // Keeps the rule that OK can be clicked only with at least one item chosen.
    FrEnable(Child(GM_ITEM_SPLIT_OK), value_ != 0);
  }

  // Between calls value_ lies from 0 to maximum_, where 0 means nothing is chosen.
  uint32_t item_ = 0, value_ = 0, maximum_ = 0;
  // Two words kept for the caller; the dialog itself never acts on them.
  uint32_t caller_[2] = {};
  bool writing_ = false;
};

}  // namespace

uint32_t GmItemSplitProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmItemSplitDlg>(msg, p1, p2);
}
