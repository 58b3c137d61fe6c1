// The drop menu: a button that opens a list of entries filled by the parent
// at the moment of opening. It keeps no object: the open list is child 1,
// and the button's application value is 1 from the list's closing until the
// next draw, so the click that closed the list does not open it again.
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Runs a button and a list as children 0 and 1 of the menu frame. The button's notices open and
// close the list; on opening, the parent gets notice 6 and fills the list by sending messages 70
// to 72 back to the menu. A chosen entry closes the list and reaches the parent as notice 7 with
// the entry's value. Entries may be added only while a list is open.
constexpr int32_t kUiDropMenuButton = 0, kUiDropMenuList = 1;
// The button is a face for pictures drawn through the item draw hook.
constexpr uint32_t kUiDropMenuButtonStyle = FR_STYLE_FILL | CTL_ITEM_STYLE_FACE;
constexpr uint32_t kUiDropMenuListStyle = CTL_FLIST_WIDEST | FR_STYLE_POPUP | FR_STYLE_MENU;
constexpr uint32_t kUiDropMenuListAnchor = FR_ANCHOR_MIN_X | FR_ANCHOR_MAX_Y;
constexpr uint32_t kUiDropMenuButtonClosed = CTL_ITEM_MSG_CLOSED, kUiDropMenuButtonValue = CTL_ITEM_MSG_VALUE;

// Does nothing without an open list. Destroying one brings the menu the list's destroying notice,
// where the button is reset.
void UiDropMenuClose(FrId menu) {
  if (const FrId list = FrGetChild(menu, kUiDropMenuList)) FrDestroy(list);
}

void UiDropMenuOpen(FrId menu) {
  const FrId button = FrGetChild(menu, kUiDropMenuButton);
  // When a click has closed the list, the button's value is still 1 as notice 7 arrives, so the
  // button is merely told that the list is closed. The next click, after a draw, finds 0 and
  // opens.
  if (FrGetAppValue(button)) {
    // The list closed in this very frame, by the click that now arrives.
    CtlSendMsg(button, kUiDropMenuButtonClosed, 0);
    return;
  }
  EDASSERTMSG(!FrGetChild(menu, kUiDropMenuList), "UiCtlDropMenu: opened while a list is open");
  const FrId list = FrCreate(menu, kUiDropMenuListStyle, kUiDropMenuList, CtlFrameListProc, 0, nullptr);
  FrAddHandler(list, UiCtlTipProc, 0);
  FrSetRectAnchored(list, {0, 0}, {0, 0}, kUiDropMenuListAnchor);
  // Must follow the creation of the list, since the parent answers by adding entries and these
  // need it.
  FrNotifyParent(menu, 6, 0, 0);
}

// An item without a procedure gets the standard entry. Its value is stored on the entry frame and
// read back when the entry is chosen.
void UiDropMenuAdd(FrId menu, const UiCtlDropMenuItem* item, bool enabled) {
  const FrId list = FrGetChild(menu, kUiDropMenuList);
  EDASSERTMSG(list, "UiCtlDropMenu: an entry added without an open list");
  EDASSERTMSG(item, "UiCtlDropMenu: a null entry");
  const FrId entry = CtlFrameListAddFrame(list, enabled ? 0 : FR_STYLE_DISABLED, -1,
                                          item->proc ? item->proc : UiCtlDropMenuEntryProc, item->userData);
  FrSetAppValue(entry, item->value);
}

void UiDropMenuChildNotify(FrId menu, const FrNotifyRec* rec) {
  const FrId button = FrGetChild(menu, kUiDropMenuButton);
  if (rec->childId == kUiDropMenuButton) {
    if (rec->code == 6) UiDropMenuClose(menu);
    if (rec->code == 7) UiDropMenuOpen(menu);
    return;
  }
  if (rec->childId != kUiDropMenuList) return;
  // The reset hangs on the list's end rather than on UiDropMenuClose, so it also covers a list
  // that is destroyed in another way.
  if (rec->code == FR_NOTIFY_DESTROYING) {
    FrSetAppValue(button, 1);
    FrListen(menu, FR_BCAST_DRAW_BEGIN);
    CtlSendMsg(button, kUiDropMenuButtonClosed, 0);
    return;
  }
  const auto* item = reinterpret_cast<const FrNotifyRec*>(rec->p1);
  if (rec->code != CTL_NOTIFY_FLIST_ITEM || !item || item->code != 6) return;
  // Read before closing, because closing destroys the entry that holds the value. With value 5 the
  // parent gets notice 7 with 5, after the list has gone.
  const uint32_t value = FrGetAppValue(item->frameId);
  UiDropMenuClose(menu);
  FrNotifyParent(menu, 7, value, 0);
}

}  // namespace

uint32_t UiCtlDropMenuProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId menu = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const auto* button = reinterpret_cast<const UiCtlDropMenuButton*>(CtlCreationDatum(p1));
      EDASSERTMSG(button, "UiCtlDropMenu: no button");
      if (button)
        FrCreate(menu, kUiDropMenuButtonStyle, kUiDropMenuButton, button->proc, button->userData, nullptr);
      break;
    }
    case FR_MSG_ENABLED_CHANGED:
      // Disabling the menu must not leave its list open, so that goes first.
      if (!p1) UiDropMenuClose(menu);
      FrEnable(FrGetChild(menu, kUiDropMenuButton), p1 != 0);
      break;
    case FR_MSG_CHILD_NOTIFY:
      UiDropMenuChildNotify(menu, reinterpret_cast<const FrNotifyRec*>(p1));
      break;
    // The menu is as large as its button; the list plays no part in the layout.
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      *rec->answer = FrGetPreferredSize(FrGetChild(menu, kUiDropMenuButton), {rec->availWidth, rec->availHeight});
      return 0;
    }
    case FR_BCAST_DRAW_BEGIN:
      FrSetAppValue(FrGetChild(menu, kUiDropMenuButton), 0);
      // Listening lasts for a single draw: the list's closing starts it and this ends it.
      FrUnlisten(menu, FR_BCAST_DRAW_BEGIN);
      break;
    case 70:
    case 71:
      // Message 70 adds an enabled entry, 71 a disabled one.
      UiDropMenuAdd(menu, reinterpret_cast<const UiCtlDropMenuItem*>(p1), msg->message == 70);
      return 0;
    case 72: {
      const FrId list = FrGetChild(menu, kUiDropMenuList);
      EDASSERTMSG(list, "UiCtlDropMenu: a separator added without an open list");
      const auto proc = reinterpret_cast<FrProc>(p1);
      // A null procedure gives a plain horizontal divider, because the style passed is 0.
      CtlFrameListAddFrame(list, 0, -1, proc ? proc : UiCtlDividerProc, 0);
      return 0;
    }
    case 73:
      if (p2) *reinterpret_cast<uint32_t*>(p2) = FrGetChild(menu, kUiDropMenuButton);
      return 0;
    case 74:
      // Empties the list but keeps it open, then sends the same notice as on opening, so the
      // parent fills it again with the same code.
      if (const FrId list = FrGetChild(menu, kUiDropMenuList)) FrDestroyChildren(list);
      FrNotifyParent(menu, 6, 0, 0);
      return 0;
    case 75:
      CtlSendMsg(FrGetChild(menu, kUiDropMenuButton), kUiDropMenuButtonValue, p1);
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
