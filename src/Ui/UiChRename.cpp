// The rename dialogs' shared request and answer, and the free rename dialog
// of a character that must take a new name before it plays.
#include "Ui/UiChDialogInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Check/GmNameApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiErrorApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kUiChRenameCancelText = 444, kUiChRenameAcceptText = 445, kUiChRenamePromptText = 446;
constexpr uint32_t kUiChRenameCancelStyle = 0x222300, kUiChRenameAcceptStyle = 0x224300, kUiChRenameTextStyle = 768;
// Messages to the name entry: 70 fetches the typed name into a buffer, 72 asks whether that name
// is valid.
constexpr uint32_t kUiChRenameMsgName = 70, kUiChRenameMsgValid = 72;
constexpr uint32_t kUiChRenameResultOk = 0, kUiChRenameResultCancelled = 1;
constexpr uint32_t kUiChRenameTopFlags = 276, kUiChRenameButtonFlags = 137;
constexpr float kUiChRenameButtonWidth = 100;
constexpr int32_t kUiChRenameEntry = 4, kUiChRenamePrompt = 5;

}  // namespace

// Runs ahead of the instance procedure, so a missing name asserts before TakeName follows the same
// pointer. The creation datum is a pointer to the name pointer, not the name itself.
void UiChRenameCheckDatum(const FrMsgRec* msg, uintptr_t p1) {
  if (msg->message != FR_MSG_ATTACH) return;
  const auto* datum = reinterpret_cast<const wchar* const*>(CtlCreationDatum(p1));
  EDASSERTMSG(datum && *datum, "UiChRename: no current name");
}

// Copies the name into the dialog, since the opener may pass the address of a local that lives
// only through the create call.
void UiChRenameBase::TakeName(uintptr_t p) {
  StrCopyW(m_current, *reinterpret_cast<const wchar* const*>(CtlCreationDatum(p)), UI_CH_NAME_CHARS);
}

void UiChRenameBase::CreateButtons() {
  FrCreate(frameId, kUiChRenameCancelStyle, kCancel, UiCtlBtnProc,
           reinterpret_cast<uintptr_t>(TextFromId(kUiChRenameCancelText)), nullptr);
  FrCreate(frameId, kUiChRenameAcceptStyle, kAccept, UiCtlBtnProc,
           reinterpret_cast<uintptr_t>(TextFromId(kUiChRenameAcceptText)), nullptr);
}

// Fills `out` and tells whether the entry accepts the name. The first character is cleared before
// the request and the last one after it, so `out` is terminated even when the entry writes nothing
// or fills the buffer.
bool UiChRenameBase::NewName(wchar out[UI_CH_NAME_CHARS]) const {
  const FrId entry = Child(m_nameEntry);
  uint32_t valid = 0;
  FrSendMsg(entry, kUiChRenameMsgValid, 0, reinterpret_cast<uintptr_t>(&valid));
  out[0] = 0;
  FrSendMsg(entry, kUiChRenameMsgName, UI_CH_NAME_CHARS, reinterpret_cast<uintptr_t>(out));
  out[UI_CH_NAME_CHARS - 1] = 0;
  return valid != 0;
}

void UiChRenameBase::Send(void (*send)(const wchar*, const wchar*)) {
  wchar name[UI_CH_NAME_CHARS];
  // NewName's result is not looked at: the Accept button has to be disabled while the name is
  // invalid.
  NewName(name);
  FrEnable(frameId, 0);
  // The wait child doubles as the mark of a request in flight, which OnNetEvent looks for, so it
  // exists before the request goes out.
  FrCreate(frameId, 0, kWait, DlgNetCancelProc, 0, nullptr);
  send(m_current, name);
}

// Only the typed text is normalized, so `name` has to come in normalized form or an equal name
// compares as different.
bool UiChEditHoldsName(FrId edit, const wchar* name) {
  const uint32_t size = CtlEditGetTextLength(edit) + 1;
  wchar* typed = static_cast<wchar*>(MemAlloc(size * sizeof(wchar), 0, XQ_SOURCE_NAME, __LINE__));
  CtlEditGetText(edit, size, typed);
  NameNormalize(typed);
  const bool same = StrCmpW(typed, name) == 0;
  MemFree(typed);
  return same;
}

void UiChDialogEnd(FrId dialog) {
  if (FrExists(dialog) && !FrIsDestroying(dialog)) FrDestroy(dialog);
}

void UiChRenameBase::Finish(uint32_t code, uintptr_t p1) {
  // The id is copied first because the parent may destroy the dialog, and this object with it,
  // while it handles the notification.
  const FrId frame = frameId;
  FrNotifyParent(frame, code, p1, 0);
  UiChDialogEnd(frame);
}

void UiChRenameBase::OnEnable(uintptr_t) {
  Validate();
  FrEnable(Child(m_nameEntry), FrIsEnabled(frameId));
}

void UiChRenameBase::OnNetEvent(uintptr_t p) {
  const auto* rec = reinterpret_cast<const FrPostedRec*>(p);
  if (!rec || rec->words[0] != m_answerEvent) return;
  GcRenameCharacterRecord answer = {};
  // words[2] is the payload's byte count. A short payload leaves the rest of the record zero and a
  // long one is cut to the record's size.
  MemCopy(&answer, rec->rest, std::min<size_t>(rec->rest ? rec->words[2] : 0, sizeof answer));
  answer.oldName[UI_CH_NAME_CHARS - 1] = answer.newName[UI_CH_NAME_CHARS - 1] = 0;
  wchar typed[UI_CH_NAME_CHARS];
  // Send disabled the dialog, and OnEnable the entry with it, so the entry should still hold the
  // name that was sent.
  NewName(typed);
  // The list can change under the dialog: an answer for other names, or one
  // while nothing is asked, belongs to another request.
  if (!Child(kWait) || StrCmpW(answer.oldName, m_current) || StrCmpW(answer.newName, typed)) {
    LogMsg(2, "%s: an answer (result %u) for names this dialog did not ask for, ignored", m_what, answer.result);
    return;
  }
  FrDestroy(Child(kWait));
  FrEnable(frameId, 1);
  // Success tells the parent both names and closes the dialog. A cancelled request just gives the
  // dialog back, and any other result shows an error over it, so the player can try another name.
  if (answer.result == kUiChRenameResultOk) {
    UiChRenameNotifyRec note = {};
    StrCopyW(note.oldName, m_current, UI_CH_NAME_CHARS);
    StrCopyW(note.newName, answer.newName, UI_CH_NAME_CHARS);
    const FrId frame = frameId;
    FrNotifyParent(frame, UI_CH_NOTIFY_CONFIRMED, reinterpret_cast<uintptr_t>(&note), 0);
    Renamed();
    UiChDialogEnd(frame);
  } else if (answer.result != kUiChRenameResultCancelled) {
    UiErrorRecord error = {};
    error.code = answer.result;
    error.literal = answer.newName;
    UiErrorShowDialog(frameId, kError, m_answerEvent, &error);
  }
}

void UiChRenameBase::OnLayout(uintptr_t p) {
  const auto* size = reinterpret_cast<const float*>(p);
  FrRect r = {0, 0, size[0], size[1]};
  Walk(&r, false, nullptr);
}

// Runs the same Walk as OnLayout, but measuring. An available size of zero means no limit; the
// width is capped and the height is not.
void UiChRenameBase::OnPreferredSize(uintptr_t p) {
  const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
  FrRect r = {0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
              rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
  Vec2 running = {0, 0};
  Walk(&r, true, &running);
  *rec->answer = {std::min(running.x, UI_CH_RENAME_MAX_WIDTH), running.y};
}

// Both buttons share one row cut from a copy of the rectangle. `r` then loses the taller one's
// height at the bottom: heights of 24 and 30 take 30.
void UiChRenameBase::PlaceButtons(FrRect* r, bool measure, Vec2* running) {
  FrRect buttons = *r;
  FrSizeSpec cancel = {4, kUiChRenameButtonWidth, 0, 0, 0, 0, 0};
  FrSizeSpec accept = cancel;
  if (measure) {
    Vec2 row = {0, 0};
    FrMeasureInRect(Child(kCancel), kUiChRenameButtonFlags, &buttons, &row, &cancel);
    FrMeasureInRect(Child(kAccept), kUiChRenameButtonFlags, &buttons, &row, &accept);
    running->x = std::max(running->x, row.x);
  } else {
    FrPlaceInRect(Child(kCancel), kUiChRenameButtonFlags, &buttons, &cancel);
    FrPlaceInRect(Child(kAccept), kUiChRenameButtonFlags, &buttons, &accept);
  }
  FrInsetRectAccum(FR_PLACE_MIN_Y, r, std::max(cancel.outHeight, accept.outHeight), measure ? running : nullptr);
}

namespace {

class UiChRenameDlg : public UiChRenameBase {
 public:
  UiChRenameDlg() : UiChRenameBase(kUiChRenameEntry, GC_EVENT_CHARACTER_RENAMED, "UiChRename") {}

  void OnAttach(uintptr_t p) override {
    // The name comes first: the prompt text and Validate both read m_current.
    TakeName(p);
    CreateButtons();
    const FrId entry = FrCreate(frameId, kUiChRenameTextStyle, kUiChRenameEntry, UiNameCreatorProc, 0, nullptr);
    FrSetFocus(entry);
    FrCreate(frameId, kUiChRenameTextStyle, kUiChRenamePrompt, CtlTextProc,
             reinterpret_cast<uintptr_t>(
                 TextFormatId(kUiChRenamePromptText, 7, static_cast<const wchar*>(m_current), 0)),
             nullptr);
    Validate();
    FrListen(frameId, FR_BCAST_POSTED);
  }

  // The name entry reports with the same code as a button click, and that is what rechecks the
  // Accept button.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->code != CTL_NOTIFY_BTN_CLICKED) return;
    if (n->childId == kCancel) Finish(UI_CH_NOTIFY_CANCELLED, 0);
    else if (n->childId == kAccept) Send(GcRenameCharacter);
    else if (n->childId == kUiChRenameEntry) Validate();
  }

 private:
  void Validate() override {
    const int enabled = FrIsEnabled(frameId);
    FrEnable(Child(kCancel), enabled);
    wchar name[UI_CH_NAME_CHARS];
    const bool valid = NewName(name);
    // Accept needs an enabled dialog, a valid name and one that differs from the current name.
    FrEnable(Child(kAccept), enabled && valid && StrCmpW(name, m_current) != 0 ? 1 : 0);
  }

  void Walk(FrRect* r, bool measure, Vec2* running) override {
    // The buttons take the bottom of the rectangle first; the prompt, a blank line and the entry
    // then fill what is left from the top.
    PlaceButtons(r, measure, running);
    const float line = FrGetLineHeight(frameId);
    for (int32_t id : {kUiChRenamePrompt, kUiChRenameEntry}) {
      if (measure) FrMeasureInRect(Child(id), kUiChRenameTopFlags, r, running, nullptr);
      else FrPlaceInRect(Child(id), kUiChRenameTopFlags, r, nullptr);
      if (id == kUiChRenamePrompt) FrInsetRectAccum(FR_PLACE_MAX_Y, r, line, running);
    }
  }
};

}  // namespace

uint32_t UiChRenameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  UiChRenameCheckDatum(msg, p1);
  return UiCtlInstanceProc<UiChRenameDlg>(msg, p1, p2);
}

uint32_t UiChPaidRenamesLeft() {
  const uint32_t bought = GcGetAccountUpgradeCount(UI_CH_RENAME_UPGRADE), used = GcGetPaidRenamesUsed();
  // The comparison keeps the unsigned subtraction from wrapping: 3 bought and 1 used leave 2,
  // while 1 bought and 2 used leave 0.
  return bought > used ? bought - used : 0;
}
