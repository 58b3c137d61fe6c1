// The message dialog: a focus group of children found by child id (icon,
// message view, buttons, check box) that reports the player's answer to its
// parent. It keeps no object; the icon image list is one program-wide value
// of the interactive context.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/DlgMsgInternal.h"
#include "Engine/Frame/FrApi.h"
#include "Platform/Evt/EvtApi.h"

#include <algorithm>

namespace {

// Runs the dialog from one procedure, DlgMsgProc, which passes messages on to the next procedure
// unless the dialog has ended or the class query was answered. Attaching creates the children that
// the style bits ask for, and the created message then lets handlers be added to them. Sizing and
// the preferred size share Arrange, so what is measured is also what is placed. Clicks travel from
// child notification through DlgMsgClose to the parent, and that call may destroy the dialog.
// Nothing is remembered between messages, so each step looks its children up again and copes with
// a missing one.
constexpr uint32_t kIconStyles = DLG_MSG_STYLE_ICON0 | DLG_MSG_STYLE_ICON1 | DLG_MSG_STYLE_ICON2;
constexpr uint32_t kViewStyle = CTL_VIEW_VERT | FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT;
constexpr uint32_t kCheckBoxStyle = CTL_BTN_STYLE_CHECKBOX | FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT;
// Buttons: minimum width of 4.5 heights, no check-mark box, the framework's
// relayout bits, and the keys they answer.
constexpr uint32_t kDlgMsgButtonStyle = 0x200000 | CTL_BTN_STYLE_NO_BOX | FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT;
constexpr uint32_t kEnter = CTL_BTN_STYLE_ENTER, kEscape = CTL_BTN_STYLE_ESCAPE;
// Buttons from the right: 2, 5, 4, 6.
constexpr int32_t kButtonOrder[] = {2, 5, 4, 6};
constexpr float kButtonMinWidth = 120, kIconSize = 56;

// Owns a duplicated handle. It stays null until DlgMsgSetIconImages is called, and ShowIcon then
// leaves the icon child empty.
HFrameImageList s_icons = nullptr;

// True only when all of `bits` are set, unlike a plain `style & bits`, which is true for one of
// them. The button pairs depend on this.
bool Has(uint32_t style, uint32_t bits) { return (style & bits) == bits; }

// 0, 1 or 2 by the icon style; 0x20000 wins, then 0x80000.
uint32_t IconCell(uint32_t style) {
  if (style & DLG_MSG_STYLE_ICON2) return 2;
  if (style & DLG_MSG_STYLE_ICON0) return 0;
  return 1;
}

void CreateButton(FrId dialog, int32_t childId, uint32_t keys) {
  FrCreate(dialog, kDlgMsgButtonStyle | keys, childId, CtlBtnProc, 0, nullptr);
}

// The buttons the style asks for. The pair 6 and 4 takes precedence over the
// pair 5 and 2, so no child id is made twice.
void CreateButtons(FrId dialog, uint32_t style) {
  // Button 6 takes Enter. Escape goes to the last button made: 2 when DLG_MSG_STYLE_MORE adds a
  // third, otherwise 4.
  if (Has(style, DLG_MSG_STYLE_PAIR_A | DLG_MSG_STYLE_PAIR_B)) {
    CreateButton(dialog, 6, kEnter);
    if (style & DLG_MSG_STYLE_MORE) {
      CreateButton(dialog, 4, 0);
      CreateButton(dialog, 2, kEscape);
    } else {
      CreateButton(dialog, 4, kEscape);
    }
  } else if (Has(style, DLG_MSG_STYLE_SINGLE5 | DLG_MSG_STYLE_MORE)) {
    CreateButton(dialog, 5, kEnter);
    CreateButton(dialog, 2, kEscape);
  } else {
    // A lone button answers both keys, so the dialog can be dismissed either way. This branch also
    // catches a style with no button bits, which gets button 2, so a dialog is never asked to go
    // without a button.
    CreateButton(dialog, style & DLG_MSG_STYLE_SINGLE5 ? 5 : 2, kEnter | kEscape);
  }
}

// Fills a CtlImgRec from the chosen cell and sends it to the icon child. The record is on the
// stack, so its address is good only during the send.
void ShowIcon(FrId dialog, uint32_t style) {
  const FrId icon = FrGetChild(dialog, DLG_MSG_CHILD_ICON);
  if (!s_icons || !icon) return;
  CtlImgRec rec = {};
  FrImgListGetCellSize(s_icons, &rec.imageSize);
  rec.material = FrImgListGetCell(s_icons, IconCell(style), &rec.texExtent, &rec.texOffset);
  FrSendMsg(icon, 72, reinterpret_cast<uintptr_t>(&rec), 0);
  // The cell's material handle belongs to this function and is closed once the message has been
  // handled.
  HandleCloseSafe(rec.material);
}

// Children come first, because the text and the icon image are handed to children that must
// already exist. `rec` may be null, and the view then starts without text.
void DlgMsgCreate(const FrMsgRec* msg, const DlgMsgCreateRec* rec) {
  const FrId dialog = msg->frameId;
  const uint32_t style = msg->style;
  if (style & kIconStyles) FrCreate(dialog, 0, DLG_MSG_CHILD_ICON, CtlImgProc, 0, nullptr);
  // Names the procedure for the view's content. Only its address is passed, so it has to outlive
  // the FrCreate call below.
  CtlViewContentRec content = {0, CtlTextMlProc, 0};
  const FrId view =
      FrCreate(dialog, kViewStyle, DLG_MSG_CHILD_VIEW, CtlViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
  CreateButtons(dialog, style);
  if (style & DLG_MSG_STYLE_CHECKBOX) FrCreate(dialog, kCheckBoxStyle, DLG_MSG_CHILD_CHECKBOX, CtlBtnProc, 0, nullptr);
  if (rec && rec->text && view) CtlTextMlSetText(view, rec->text);
  ShowIcon(dialog, style);
}

// Sends message 70 with a zeroed record for handlers to fill in. Fields left null add nothing. A
// handler may also end the dialog, hence the existence test before children are looked up.
void PushSkins(FrId dialog) {
  DlgMsgSkinRec skins = {};
  FrSendMsg(dialog, 70, 0, reinterpret_cast<uintptr_t>(&skins));
  if (!FrExists(dialog)) return;
  if (skins.buttons) {
    // Covers the whole id range and skips ids without a child, so it need not know which buttons
    // the style chose.
    for (int32_t id = 2; id <= 6; ++id)
      if (FrId child = FrGetChild(dialog, id)) FrAddHandler(child, skins.buttons, 0);
  }
  if (skins.view)
    if (FrId view = FrGetChild(dialog, DLG_MSG_CHILD_VIEW)) FrAddHandler(view, skins.view, 0);
}

// A child's notification; false when the dialog is gone afterwards.
bool DlgMsgChildNotified(FrId dialog, const FrNotifyRec* rec) {
  switch (rec->childId) {
    case DLG_MSG_CHILD_VIEW:
      // The link's value is passed to the parent cut to 32 bits, and the dialog then closes as it
      // does for a button.
      if (rec->code == CTL_NOTIFY_MARKUP_LINK_CLICKED) DlgMsgClose(dialog, DLG_MSG_RESULT_LINK, uint32_t(rec->p1));
      break;
    case 2:
    case 4:
    case 5:
    case 6: {
      // Indexed by child id. The zeros at 0, 1 and 3 are never read, since the cases above admit
      // only 2, 4, 5 and 6.
      static const uint32_t kResults[7] = {0, 0, DLG_MSG_RESULT_BUTTON2, 0, DLG_MSG_RESULT_BUTTON4,
                                           DLG_MSG_RESULT_BUTTON5, DLG_MSG_RESULT_BUTTON6};
      if (rec->code == CTL_NOTIFY_BTN_CLICKED) DlgMsgClose(dialog, kResults[rec->childId], 0);
      break;
    }
    case DLG_MSG_CHILD_CHECKBOX:
      // Reports 1 for checked and 0 for unchecked, straight to the parent rather than through
      // DlgMsgClose, so ticking the box does not close the dialog.
      if (rec->code == CTL_NOTIFY_BTN_CHECKED || rec->code == CTL_NOTIFY_BTN_UNCHECKED)
        FrNotifyParent(dialog, DLG_MSG_RESULT_CHECKBOX, rec->code == CTL_NOTIFY_BTN_CHECKED, 0);
      break;
    default:
      break;
  }
  return FrExists(dialog);
}

// ---- Layout and size ---------------------------------------------------------------

// The sizes the arrangement found.
struct Arranged {
  // Buttons stand side by side, so widths add up while the height is that of the tallest.
  float buttonsWidth = 0, buttonsHeight = 0;
  Vec2 icon = {0, 0};
  Vec2 checkBox = {0, 0};
  float checkRowHeight = 0;  // the box with the room above and below it
  Vec2 view = {0, 0};
  float leftInset = 0, rightInset = 0, topInset = 0;
};

// Places the children in `r` (or only measures them): the buttons along the
// bottom right, the icon at the top left, the check box above the buttons,
// the message view in what remains.
Arranged Arrange(FrId dialog, FrRect r, bool apply) {
  Arranged a;
  // Gives placing and measuring the same flags and the same size spec, so the two passes agree.
  // The spec is copied because the call writes its results into it.
  auto place = [apply](FrId child, uint32_t flags, FrRect* rect, FrSizeSpec* spec) {
    FrSizeSpec local = spec ? *spec : FrSizeSpec{};
    if (apply)
      FrPlaceInRect(child, flags, rect, &local);
    else
      FrMeasureInRect(child, flags, rect, nullptr, &local);
    return Vec2{local.outWidth, local.outHeight};
  };

  // Each placed button takes its width off the right of `r`, so the full edge is kept here to be
  // restored after the loop.
  const float right = r.x1;
  for (int32_t id : kButtonOrder) {
    const FrId button = FrGetChild(dialog, id);
    if (!button) continue;
    FrSizeSpec spec = {4, kButtonMinWidth, 0, 0, 0, 0, 0};  // at least 120 wide
    const Vec2 size = place(button, FR_PLACE_USE_X | FR_PLACE_MAX_X | FR_PLACE_MIN_Y, &r, &spec);
    a.buttonsWidth += size.x;
    a.buttonsHeight = std::max(a.buttonsHeight, size.y);
  }
  // The row is finished: restore the full width, then take the tallest button's height off the
  // bottom so that everything later lies above the buttons.
  r.x1 = right;
  FrInsetRect(FR_PLACE_MIN_Y, &r, a.buttonsHeight);

  if (const FrId icon = FrGetChild(dialog, DLG_MSG_CHILD_ICON)) {
    FrSizeSpec spec = {1 | 8, kIconSize, kIconSize, 0, 0, 0, 0};
    a.icon = place(icon, FR_PLACE_USE_X | FR_PLACE_MAX_Y | FR_PLACE_MIN_X, &r, &spec);
    // With an icon, the message also keeps 20 free at its right side. Without one this stays 0.
    a.rightInset = 20;
  }
  a.leftInset = 10;
  FrInsetRect(FR_PLACE_MIN_X, &r, a.leftInset);

  if (const FrId box = FrGetChild(dialog, DLG_MSG_CHILD_CHECKBOX)) {
    // Works upwards from the buttons: 10 below the box, the box itself, then 16 above it. A box 20
    // high makes a row of 46, against a plain gap of 14 without one.
    FrInsetRect(FR_PLACE_MIN_Y, &r, 10);
    a.checkBox = place(box, FR_PLACE_USE_Y | FR_PLACE_MIN_X | FR_PLACE_MIN_Y, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y, &r, 16);
    a.checkRowHeight = 10 + a.checkBox.y + 16;
  } else {
    FrInsetRect(FR_PLACE_MIN_Y, &r, 14);
    a.checkRowHeight = 14;
  }
  a.topInset = 10;
  FrInsetRect(FR_PLACE_MAX_Y, &r, a.topInset);
  if (a.rightInset) FrInsetRect(FR_PLACE_MAX_X, &r, a.rightInset);

  // Comes last because the view gets whatever the other children and insets have left.
  if (const FrId view = FrGetChild(dialog, DLG_MSG_CHILD_VIEW))
    a.view = place(view, FR_PLACE_USE_Y | FR_PLACE_MAX_Y | FR_PLACE_MIN_X, &r, nullptr);
  return a;
}

// Negative sizes are raised to 0 so that Arrange never starts from an inverted rectangle.
void DlgMsgLayout(FrId dialog, const float* sized) {
  const float width = std::max(sized[0], 0.0f), height = std::max(sized[1], 0.0f);
  Arrange(dialog, {0, 0, width, height}, true);
}

// Measures at a trial width of 360 or 560, plus 40 with an icon, then shrinks to what was found.
// The answer is never below 330 by 130.
void DlgMsgPreferredSize(const FrMsgRec* msg, const FrPreferredSizeRec* rec) {
  const bool icon = msg->style & kIconStyles;
  const float base = (msg->style & DLG_MSG_STYLE_WIDE ? 560.0f : 360.0f) + (icon ? 40.0f : 0.0f);
  const Arranged a = Arrange(msg->frameId, {0, 0, base, std::max(rec->availHeight, 0.0f)}, false);
  // The widest row decides. With two 120 buttons, an icon of 56 and a view of 250, the last row
  // gives 250 + 10 + 20 + 56 = 336, which beats 240.
  const float width = std::max({a.buttonsWidth, a.checkBox.x, a.view.x + a.leftInset + a.rightInset + a.icon.x});
  // Icon and message stand side by side, so the taller counts. Icon 56, view 40, no check box and
  // buttons 30 give max(56, 50) + 14 + 30 = 100, which the minimum raises to 130.
  const float height = std::max(a.icon.y, a.view.y + a.topInset) + a.checkRowHeight + a.buttonsHeight;
  *rec->answer = {std::max(width, 330.0f), std::max(height, 130.0f)};
}

// ---- Control messages --------------------------------------------------------------

FrId CheckBox(const FrMsgRec* msg) {
  EDASSERTMSG(msg->style & DLG_MSG_STYLE_CHECKBOX, "DlgMsg: check box of a dialog without one");
  return FrGetChild(msg->frameId, DLG_MSG_CHILD_CHECKBOX);
}

// A caption for a button this dialog does not have is ignored.
void DlgMsgSetCaption(FrId dialog, int32_t childId, const wchar* caption) {
  const FrId button = FrGetChild(dialog, childId);
  if (!button) return;
  CtlBtnSetText(button, caption);
  FrInvalidate(dialog);
}

// Serves the messages by which callers read or change the children after creation. Their numbers
// are the dialog's own: its 72 sets the text, while 72 sent to the icon child sets an image.
void DlgMsgControl(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId dialog = msg->frameId;
  switch (msg->message) {
    case 71: {
      EDASSERTMSG(p2, "DlgMsg: null result");
      const FrId box = CheckBox(msg);
      // A missing check box reads as 0, the same as a null result from the box.
      if (p2) *reinterpret_cast<uint32_t*>(p2) = box ? CtlGetMsg72(box) : 0;
      break;
    }
    case 72:
      if (const FrId view = FrGetChild(dialog, DLG_MSG_CHILD_VIEW)) {
        CtlTextMlSetText(view, reinterpret_cast<const wchar*>(p1));
        FrInvalidate(dialog);
      }
      break;
    case 73:
      DlgMsgSetCaption(dialog, 2, reinterpret_cast<const wchar*>(p1));
      break;
    case 74:
      if (const FrId box = CheckBox(msg)) CtlSendMsg71(box, p1);
      break;
    case 75:
    case 76:
    case 77:
    case 78:
      // The child id is the message number less 72, so 76 names button 4 and 78 names button 6.
      // Button 2 has message 73 instead.
      DlgMsgSetCaption(dialog, int32_t(msg->message - 72), reinterpret_cast<const wchar*>(p1));
      break;
    case 79:
      if (const FrId icon = FrGetChild(dialog, DLG_MSG_CHILD_ICON)) {
        // `p1` is forwarded unchanged, so it must point to the same kind of record that ShowIcon
        // builds.
        FrSendMsg(icon, 72, p1, 0);
        FrInvalidate(dialog);
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Attach, created, child notification and size change can all run code that ends the dialog. They
// return early in that case, because the next procedure must not be called for a frame that is
// gone.
uint32_t DlgMsgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId dialog = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefGroupProc);
      *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= FR_STYLE_MODAL | FR_STYLE_POPUP;
      return 0;
    case FR_MSG_ATTACH:
      DlgMsgCreate(msg, reinterpret_cast<const DlgMsgCreateRec*>(CtlCreationDatum(p1)));
      if (!FrExists(dialog)) return 0;
      break;
    case FR_MSG_CREATED:
      PushSkins(dialog);
      if (!FrExists(dialog)) return 0;
      break;
    case FR_MSG_CHILD_NOTIFY:
      if (!DlgMsgChildNotified(dialog, reinterpret_cast<const FrNotifyRec*>(p1))) return 0;
      break;
    case FR_MSG_SIZE_CHANGED:
      DlgMsgLayout(dialog, reinterpret_cast<const float*>(p1));
      if (!FrExists(dialog)) return 0;
      break;
    case FR_MSG_PREFERRED_SIZE:
      DlgMsgPreferredSize(msg, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      break;
    default:
      if (msg->message >= FR_MSG_FIRST_CONTROL) DlgMsgControl(msg, p1, p2);
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The parent is told first, while the dialog still exists. With DLG_MSG_STYLE_STAY the dialog
// remains and may report again.
void DlgMsgClose(FrId dialog, uint32_t result, uint32_t value) {
  FrNotifyParent(dialog, result, value, 0);
  // The parent may have ended the dialog already.
  if (FrExists(dialog) && !FrTestStyle(dialog, DLG_MSG_STYLE_STAY)) FrDestroy(dialog);
}

// Returns the held handle without duplicating it, so the caller must not close it.
HFrameImageList DlgMsgIconImages() { return s_icons; }

void DlgMsgOnShutdown(const EvtDispatchInfo*, const void*) { HandleReleaseIfSet(&s_icons); }

void DlgMsgSetIconImages(HFrameImageList list) {
  EDASSERTMSG(list, "DlgMsg: null icon list");
  if (!list) return;
  HFrameImageList old = s_icons;
  // The new handle is taken before the old one is closed, so passing the list already held does
  // not lose it. The caller keeps its own handle.
  s_icons = HandleDuplicate(list);
  HandleCloseSafe(old);
  // Registered once however often the list is replaced.
  EvtUnregister(EVT_SHUTDOWN, DlgMsgOnShutdown);
  EvtRegister(EVT_SHUTDOWN, DlgMsgOnShutdown, 0);
}
