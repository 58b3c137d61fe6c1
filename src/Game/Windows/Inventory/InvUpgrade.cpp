// The item upgrade confirmation window.
#include "Game/Windows/Inventory/InvUpgradeApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Shows a proposed upgrade and sends the player's decision. On attach the creation record is
// turned into six children: two buttons, the question, and the icon, name and label of the
// resulting item. Layout and measuring share InvUpPut and InvUpInset, which work on one rectangle
// that shrinks as children and gaps are taken from it. The only state kept is the accepted flag,
// which the accept button sets and the close query reads to decide whether a cancel must be sent.
constexpr uint32_t kInvUpButtonStyle = 0x20300, kInvUpNameStyle = 7;
constexpr uint32_t kInvUpTextCancel = 24;
constexpr uint32_t kInvUpParamFirst = 10, kInvUpParamSecond = 11;
// The stacked and icon values serve both layout and measuring; the label alone has a separate
// value for each of the two.
constexpr uint32_t kInvUpStacked = 0x114, kInvUpButtonFirst = 0x89, kInvUpButtonNext = 0x109, kInvUpIcon = 0x94,
                   kInvUpLabel = 0x14, kInvUpLabelMeasured = 0x194;
// The top is the maximum y edge, so y grows upward in these rectangles and an inset at the top
// lowers y1.
constexpr uint32_t kInvUpTop = FR_PLACE_MAX_Y, kInvUpLeft = FR_PLACE_MIN_X, kInvUpRight = FR_PLACE_MAX_X;
constexpr uint32_t kInvUpSizeExact = 9;

// An unknown item or a missing name becomes the empty text, so the callers can pass the result on
// without a check of their own.
const wchar* InvUpName(uint32_t item, uint32_t flags) {
  const wchar* name = InvItemKnown(item) ? ItCliGetItemName(item, flags, 0) : nullptr;
  return name ? name : TextFromId(TextIdEmpty);
}

struct InvUpgrade {
  // Stays false until the accept button is clicked; while it is false, a close query sends the
  // cancel.
  bool accepted = false;
};

// Creates the children under the ids that InvUpLayout and InvUpMeasure look them up by. The record
// is used only here, so the texts and the icon do not follow later changes of the items.
void InvUpCreate(FrId frame, const InvUpgradeRec& rec) {
  const FrId cancel = FrCreate(frame, kInvUpButtonStyle, INV_UPGRADE_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr);
  CtlBtnSetText(cancel, TextFromId(kInvUpTextCancel));
  const FrId accept = FrCreate(frame, kInvUpButtonStyle, INV_UPGRADE_CHILD_ACCEPT, UiCtlBtnProc, 0, nullptr);
  CtlBtnSetText(accept, TextFromId(INV_UPGRADE_TEXT_TITLE));
  // Each name follows the number of its parameter, 10 for the component and 11 for the item, and 0
  // ends the list.
  const wchar* question =
      TextFormatId(INV_UPGRADE_TEXT_QUESTION, kInvUpParamFirst, InvUpName(rec.component, INV_UPGRADE_NAME_COMPONENT),
                   kInvUpParamSecond, InvUpName(rec.item, INV_UPGRADE_NAME_ITEM), 0);
  FrCreate(frame, 0, INV_UPGRADE_CHILD_QUESTION, CtlTextMlProc, reinterpret_cast<uintptr_t>(question), nullptr);
  const wchar* label = InvItemKnown(rec.result) ? ItCliComposeItemLabel(rec.result, INV_UPGRADE_LABEL, 0) : nullptr;
  FrCreate(frame, 0, INV_UPGRADE_CHILD_LABEL, CtlTextMlProc,
           reinterpret_cast<uintptr_t>(label ? label : TextFromId(TextIdEmpty)), nullptr);
  const GmItemImageCreateRec icon{0, 0, rec.result, GM_ITIMG_KIND_ITEM};
  FrCreate(frame, 0, INV_UPGRADE_CHILD_ICON, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&icon), nullptr);
  const FrId name = FrCreate(frame, 0, INV_UPGRADE_CHILD_NAME, CtlTextMlProc,
                             reinterpret_cast<uintptr_t>(InvUpName(rec.result, INV_UPGRADE_NAME_ITEM)), nullptr);
  FrSetTextStyle(name, kInvUpNameStyle);
}

// Places a child, or adds what it would take when measuring.
void InvUpPut(FrId frame, int32_t child, uint32_t flags, FrRect* r, FrSizeSpec* spec, Vec2* running) {
  const FrId c = FrGetChild(frame, child);
  // A child that does not exist takes no room: the rectangle and the running size stay as they
  // were.
  if (!c) return;
  // A running size selects measuring; null selects placing.
  if (running)
    FrMeasureInRect(c, flags, r, running, spec);
  else
    FrPlaceInRect(c, flags, r, spec);
}
// The gap counterpart of InvUpPut: when measuring, the gap is also added to the running size.
void InvUpInset(uint32_t edges, FrRect* r, float amount, Vec2* running) {
  if (running)
    FrInsetRectAccum(edges, r, amount, running);
  else
    FrInsetRect(edges, r, amount);
}

// The question on top (half a line down), the buttons at the bottom right, the icon at the left
// of what is between, its name and label beside it.
void InvUpLayout(FrId frame, const float* size) {
  // An empty client area has no room to divide, so the children keep the places they had.
  if (size[0] <= 0 || size[1] <= 0) return;
  const float l = FrGetLineHeight(frame) / 2;
  FrRect r{0, 0, size[0], size[1]};
  // Half a line under the title bar, which the client area starts right at.
  FrInsetRect(kInvUpTop, &r, l);
  InvUpPut(frame, INV_UPGRADE_CHILD_QUESTION, kInvUpStacked, &r, nullptr, nullptr);
  FrInsetRect(kInvUpTop, &r, l);
  // The buttons cut into the width from the right, so both x edges are saved here and put back
  // before the icon is placed.
  const float left = r.x0, right = r.x1;
  InvUpPut(frame, INV_UPGRADE_CHILD_CANCEL, kInvUpButtonFirst, &r, nullptr, nullptr);
  // Cancel takes the right corner; this gap of half a line separates it from the accept button on
  // its left.
  FrInsetRect(kInvUpRight, &r, l);
  InvUpPut(frame, INV_UPGRADE_CHILD_ACCEPT, kInvUpButtonNext, &r, nullptr, nullptr);
  r.x0 = left;
  r.x1 = right;
  // Leaves half a line below the question, above the buttons and at the left edge. With a line
  // height of 16 that is 8 on each of the three sides.
  FrInsetRect(FR_PLACE_MIN_Y | kInvUpTop | kInvUpLeft, &r, l);
  FrSizeSpec icon{kInvUpSizeExact, INV_UPGRADE_ICON_WIDTH, INV_UPGRADE_ICON_HEIGHT, 0, 0, 0, 0};
  InvUpPut(frame, INV_UPGRADE_CHILD_ICON, kInvUpIcon, &r, &icon, nullptr);
  FrInsetRect(kInvUpLeft, &r, l);
  // The name takes its strip first, and the label then gets what remains below it beside the icon.
  InvUpPut(frame, INV_UPGRADE_CHILD_NAME, kInvUpStacked, &r, nullptr, nullptr);
  FrInsetRect(kInvUpTop, &r, l);
  InvUpPut(frame, INV_UPGRADE_CHILD_LABEL, kInvUpLabel, &r, nullptr, nullptr);
}

// Adds up the size the content wants. The order differs from InvUpLayout because the question
// comes last: its wrapping width is the width found for the other parts.
Vec2 InvUpMeasure(FrId frame, const FrPreferredSizeRec& rec) {
  const float line = FrGetLineHeight(frame), l = line / 2;
  // An available size of 0 or less means no limit and is replaced by 100000, large enough not to
  // constrain the children.
  FrRect r{0, 0, rec.availWidth > 0 ? rec.availWidth : 100000.0f, rec.availHeight > 0 ? rec.availHeight : 100000.0f};
  Vec2 running{0, 0};
  FrSizeSpec icon{kInvUpSizeExact, INV_UPGRADE_ICON_WIDTH, INV_UPGRADE_ICON_HEIGHT, 0, 0, 0, 0};
  InvUpPut(frame, INV_UPGRADE_CHILD_ICON, kInvUpIcon, &r, &icon, &running);
  const float left = r.x0, right = r.x1;
  InvUpInset(kInvUpLeft, &r, line, &running);
  InvUpPut(frame, INV_UPGRADE_CHILD_LABEL, kInvUpLabelMeasured, &r, nullptr, &running);
  // Undoes the narrowing by the gap and the label, so that the name is measured over the full
  // width again.
  r.x0 = left;
  r.x1 = right;
  InvUpInset(kInvUpTop, &r, l, &running);
  InvUpPut(frame, INV_UPGRADE_CHILD_NAME, kInvUpStacked, &r, nullptr, &running);
  InvUpInset(kInvUpTop, &r, line, &running);
  // The question wraps within the width the rest takes.
  FrSizeSpec question{1, running.x, 0, 0, 0, 0, 0};
  InvUpPut(frame, INV_UPGRADE_CHILD_QUESTION, kInvUpStacked, &r, &question, &running);
  InvUpInset(kInvUpTop, &r, l, &running);
  return running;
}

}  // namespace

uint32_t InvUpgradeProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      CTL_OBJECT_NEW(InvUpgrade, msg, true);
      // Zeroed first, so a window made without a creation record has item 0 everywhere instead of
      // undefined ids.
      InvUpgradeRec rec{};
      if (const auto* words = reinterpret_cast<const InvUpgradeRec*>(CtlCreationDatum(p1))) rec = *words;
      FrSetTitle(msg->frameId, TextFromId(INV_UPGRADE_TEXT_TITLE));
      InvUpCreate(msg->frameId, rec);
      return 0;
    }
    case FR_MSG_DETACH: CtlObjectDelete<InvUpgrade>(msg); return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvUpgrade* window = CtlObject<InvUpgrade>(msg);
  // Before attach and after detach there is no object, and messages simply pass on.
  if (!window) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_CLOSE_QUERY:
      // Closing in any way but the upgrade button declines the upgrade.
      if (!window->accepted) ItCliUpgradeCancel();
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (!rec || rec->code != CTL_NOTIFY_BTN_CLICKED) return 0;
      if (rec->childId == INV_UPGRADE_CHILD_CANCEL) {
        // No cancel is sent here: the close goes through the close query above, which sends it
        // once for this button and for the other ways of closing.
        FrClose(msg->frameId);
      } else if (rec->childId == INV_UPGRADE_CHILD_ACCEPT) {
        // Must be set before the window goes away; a close query that found it false would send a
        // cancel after the accept.
        window->accepted = true;
        ItCliUpgradeAccept();
        FrDestroy(msg->frameId);
      }
      return 0;
    }
    case FR_MSG_SIZE_CHANGED: InvUpLayout(msg->frameId, reinterpret_cast<const float*>(p1)); return 0;
    case FR_MSG_PREFERRED_SIZE:
      if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
        *rec->answer = InvUpMeasure(msg->frameId, *rec);
      return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}
