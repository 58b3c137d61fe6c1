// The delete confirmation: the delete button works once the typed text,
// normalised as names are, is the character's name.
#include "Ui/UiChDialogApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiChDialogInternal.h"

#include <algorithm>

namespace {

// Asks the player to type a character's name and tells the parent whether the deletion was
// confirmed or cancelled. The attach step copies the name into the frame's user data and builds
// the children with the delete button disabled. Notifications from the edit then compare the typed
// text with that copy and set the button's state. Either button notifies the parent and ends the
// dialog, and the copy is freed when the frame detaches.
constexpr int32_t kUiChDeletePrompt = 0, kUiChDeleteEdit = 1, kUiChDeleteOk = 2, kUiChDeleteCancel = 3;
constexpr uint32_t kUiChDeletePromptText = 469, kUiChDeleteOkText = 448, kUiChDeleteCancelText = 24;
constexpr uint32_t kUiChDeleteTextStyle = 768, kUiChDeleteEditStyle = 0x2C300, kUiChDeleteOkStyle = 0x24300,
                   kUiChDeleteCancelStyle = 0x22300;
constexpr uint32_t kUiChDeleteDialogFont = 8;
constexpr uint32_t kUiChDeleteTopFlags = 276, kUiChDeleteEditFlags = 304, kUiChDeleteButtonFlags = 137;
// Two buttons of 120 side by side need 240, which is the minimum width; the offered width is what
// the prompt and the edit are measured against.
constexpr float kUiChDeleteButtonWidth = 120, kUiChDeleteMinWidth = 240, kUiChDeleteOfferedWidth = 300;

const wchar* UiChDeleteName(const FrMsgRec* msg) { return reinterpret_cast<const wchar*>(*msg->userData); }

// Sets the button both ways: typing on past a match disables it again.
void UiChDeleteCheckTyped(FrId frame, const wchar* name) {
  FrEnable(FrGetChild(frame, kUiChDeleteOk), UiChEditHoldsName(FrGetChild(frame, kUiChDeleteEdit), name) ? 1 : 0);
}

// Spends the height from the top down: prompt, one line of space, edit, one line of space,
// buttons. UiChDeleteMeasure adds up the same parts, so a change here must be made there too.
void UiChDeleteLayout(FrId frame, float width, float height) {
  FrRect r = {0, 0, width, height};
  const float line = FrGetLineHeight(frame);
  FrPlaceInRect(FrGetChild(frame, kUiChDeletePrompt), kUiChDeleteTopFlags, &r, nullptr);
  FrInsetRect(FR_PLACE_MAX_Y, &r, line);
  FrPlaceInRect(FrGetChild(frame, kUiChDeleteEdit), kUiChDeleteEditFlags, &r, nullptr);
  FrInsetRect(FR_PLACE_MAX_Y, &r, line);
  FrRect buttons = r;
  FrSizeSpec cancel = {4, kUiChDeleteButtonWidth, 0, 0, 0, 0, 0};
  FrSizeSpec ok = cancel;
  FrPlaceInRect(FrGetChild(frame, kUiChDeleteCancel), kUiChDeleteButtonFlags, &buttons, &cancel);
  FrPlaceInRect(FrGetChild(frame, kUiChDeleteOk), kUiChDeleteButtonFlags, &buttons, &ok);
}

// For example, with a line height of 16, a prompt of 260 x 32, an edit of 200 x 24 and buttons 20
// and 22 high, the answer is 260 wide and 32 + 24 + 32 + 22 = 110 high.
Vec2 UiChDeleteMeasure(FrId frame) {
  const float line = FrGetLineHeight(frame);
  const Vec2 prompt = FrGetPreferredSize(FrGetChild(frame, kUiChDeletePrompt), {kUiChDeleteOfferedWidth, 0});
  const Vec2 edit = FrGetPreferredSize(FrGetChild(frame, kUiChDeleteEdit), {kUiChDeleteOfferedWidth, 0});
  const Vec2 ok = FrGetPreferredSize(FrGetChild(frame, kUiChDeleteOk), {kUiChDeleteButtonWidth, 0});
  const Vec2 cancel = FrGetPreferredSize(FrGetChild(frame, kUiChDeleteCancel), {kUiChDeleteButtonWidth, 0});
  return {std::max({kUiChDeleteMinWidth, prompt.x, edit.x}), prompt.y + edit.y + 2 * line + std::max(ok.y, cancel.y)};
}

void UiChDeleteAttach(const FrMsgRec* msg, uintptr_t p1) {
  // The datum points to the caller's pointer, so both levels are checked before the name is read.
  const auto* datum = reinterpret_cast<const wchar* const*>(CtlCreationDatum(p1));
  EDASSERTMSG(datum && *datum, "UiChDelete: no name to confirm");
  // The copy is stored before any child is created, because the notification handler reads the
  // name from the user data.
  wchar* name = StrDupW(*datum);
  *msg->userData = reinterpret_cast<uintptr_t>(name);
  const FrId frame = msg->frameId;
  FrSetTextStyle(frame, kUiChDeleteDialogFont);
  FrCreate(frame, kUiChDeleteTextStyle, kUiChDeletePrompt, CtlTextProc,
           reinterpret_cast<uintptr_t>(TextFormatId(kUiChDeletePromptText, 7, static_cast<const wchar*>(name), 0)),
           nullptr);
  const FrId edit = FrCreate(frame, kUiChDeleteEditStyle, kUiChDeleteEdit, UiCtlEditHostProc, 0, nullptr);
  const FrId ok = FrCreate(frame, kUiChDeleteOkStyle, kUiChDeleteOk, UiCtlBtnProc,
                           reinterpret_cast<uintptr_t>(TextFromId(kUiChDeleteOkText)), nullptr);
  // Nothing has been typed yet, and the name check runs only when the edit notifies.
  FrEnable(ok, 0);
  FrCreate(frame, kUiChDeleteCancelStyle, kUiChDeleteCancel, UiCtlBtnProc,
           reinterpret_cast<uintptr_t>(TextFromId(kUiChDeleteCancelText)), nullptr);
  FrSetFocus(edit);
}

void UiChDeleteChild(const FrMsgRec* msg, const FrNotifyRec& note) {
  // The edit reports with the same code as the buttons, so this test lets all three through and
  // the child id tells them apart.
  if (note.code != CTL_NOTIFY_BTN_CLICKED) return;
  const FrId frame = msg->frameId;
  switch (note.childId) {
    case kUiChDeleteEdit:
      UiChDeleteCheckTyped(frame, UiChDeleteName(msg));
      return;
    case kUiChDeleteOk:
      // The parent gets a pointer to the dialog's own copy, so the notice must go out before
      // UiChDialogEnd; a parent that needs the name for longer has to copy it.
      FrNotifyParent(frame, UI_CH_NOTIFY_CONFIRMED, reinterpret_cast<uintptr_t>(UiChDeleteName(msg)), 0);
      break;
    case kUiChDeleteCancel:
      FrNotifyParent(frame, UI_CH_NOTIFY_CANCELLED, 0, 0);
      break;
    default:
      return;
  }
  UiChDialogEnd(frame);
}

}  // namespace

uint32_t UiChDeleteProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefGroupProc);
      break;
    case FR_MSG_ATTACH:
      UiChDeleteAttach(msg, p1);
      break;
    case FR_MSG_DETACH:
      MemFree(reinterpret_cast<void*>(*msg->userData));
      *msg->userData = 0;
      break;
    case FR_MSG_CHILD_NOTIFY:
      UiChDeleteChild(msg, *reinterpret_cast<const FrNotifyRec*>(p1));
      break;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      // A frame with a zero side has no room to divide, so its children stay where they are.
      if (size[0] != 0 && size[1] != 0) UiChDeleteLayout(msg->frameId, size[0], size[1]);
      break;
    }
    case FR_MSG_PREFERRED_SIZE:
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = UiChDeleteMeasure(msg->frameId);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
