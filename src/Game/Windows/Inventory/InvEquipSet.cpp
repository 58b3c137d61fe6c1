// The equipment-set options window.
#include "Game/Windows/Inventory/InvEquipSetApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Shows four check boxes that mirror four boolean preferences. On attach the window creates its
// texts and boxes and loads the boxes from the preferences. After that each checked or unchecked
// notification writes one preference back, so no copy of the values is kept here. The window's
// object remembers just whether a form was applied. With a form, size questions pass on to the
// next procedures; without one, the fixed layout below answers them.
constexpr const wchar* kInvEquipSetChecks[INV_EQUIP_SET_COUNT] = {u"CheckF1", u"CheckF2", u"CheckF3", u"CheckF4"};
constexpr uint32_t kInvEquipSetCheckMsgSet = 71;
constexpr uint32_t kInvEquipSetTextParamNumber = 1;
// Without the form: the text above, the four boxes one under the other.
constexpr float kInvEquipSetWidth = 240, kInvEquipSetMargin = 8, kInvEquipSetRow = 24, kInvEquipSetTextHeight = 36;

struct InvEquipSet {
  bool formed = false;
};

void InvEquipSetCreate(FrId frame, InvEquipSet* window) {
  FrSetTitle(frame, TextFromId(INV_EQUIP_SET_TEXT_TITLE));
  const FrId text = FrCreate(frame, 0, INV_EQUIP_SET_CHILD_TEXT, CtlTextProc, 0, u"Text");
  CtlTextSetText(text, TextFromId(INV_EQUIP_SET_TEXT));
  // The loop counts from 1 because i is also the number shown in the label and added to the
  // preference base, while child ids and names count from 0. For i = 3 that gives child 3, CheckF3
  // and preference 15.
  for (uint32_t i = 1; i <= INV_EQUIP_SET_COUNT; ++i) {
    const FrId check = FrCreate(frame, CTL_BTN_STYLE_CHECKBOX, INV_EQUIP_SET_CHILD_FIRST_CHECK + int32_t(i - 1),
                                UiCtlBtnProc, 0, kInvEquipSetChecks[i - 1]);
    CtlBtnSetText(check, TextFormatId(INV_EQUIP_SET_TEXT_CHECK, kInvEquipSetTextParamNumber, i, 0));
  }
  window->formed = FrApplyForm(frame, u"Inventory-EquipSet") != 0;
  for (uint32_t i = 1; i <= INV_EQUIP_SET_COUNT; ++i)
    FrSendMsg(FrGetChild(frame, INV_EQUIP_SET_CHILD_FIRST_CHECK + int32_t(i - 1)), kInvEquipSetCheckMsgSet,
              PrGetBool(INV_EQUIP_SET_PREF_BASE + i) ? 1 : 0, 0);
  FrAddHandler(frame, CtlDefGroupProc, 0);
}

void InvEquipSetLayout(FrId frame, const float* size) {
  const float w = size[0] - 2 * kInvEquipSetMargin;
  // y grows upward, so the children are stacked by lowering top before each one is placed. At the
  // preferred height of 148 the text lies at 104 and the boxes at 80, 56, 32 and 8, which leaves
  // the margin at the bottom.
  float top = size[1] - kInvEquipSetMargin;
  if (const FrId text = FrGetChild(frame, INV_EQUIP_SET_CHILD_TEXT)) {
    top -= kInvEquipSetTextHeight;
    FrSetRect(text, Vec2{kInvEquipSetMargin, top}, Vec2{w, kInvEquipSetTextHeight});
  }
  for (uint32_t i = 0; i < INV_EQUIP_SET_COUNT; ++i)
    if (const FrId check = FrGetChild(frame, INV_EQUIP_SET_CHILD_FIRST_CHECK + int32_t(i))) {
      top -= kInvEquipSetRow;
      FrSetRect(check, Vec2{kInvEquipSetMargin, top}, Vec2{w, kInvEquipSetRow - 2});
    }
}

}  // namespace

uint32_t InvEquipSetProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      InvEquipSetCreate(msg->frameId, CTL_OBJECT_NEW(InvEquipSet, msg, true));
      break;
    case FR_MSG_DETACH: CtlObjectDelete<InvEquipSet>(msg); break;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      const int32_t i = rec->childId - INV_EQUIP_SET_CHILD_FIRST_CHECK;
      // The explanation text is child 0 and gives i = -1, so the range test drops it. Child 4
      // gives i = 3 and stores preference 16.
      if (i >= 0 && i < int32_t(INV_EQUIP_SET_COUNT) &&
          (rec->code == CTL_NOTIFY_BTN_CHECKED || rec->code == CTL_NOTIFY_BTN_UNCHECKED))
        PrSetBool(INV_EQUIP_SET_PREF_BASE + uint32_t(i) + 1, rec->code == CTL_NOTIFY_BTN_CHECKED ? 1 : 0);
      break;
    }
    case FR_MSG_SIZE_CHANGED:
      if (const InvEquipSet* window = CtlObject<InvEquipSet>(msg); window && !window->formed)
        InvEquipSetLayout(msg->frameId, reinterpret_cast<const float*>(p1));
      break;
    case FR_MSG_PREFERRED_SIZE:
      if (const InvEquipSet* window = CtlObject<InvEquipSet>(msg); window && !window->formed) {
        *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer =
            Vec2{kInvEquipSetWidth, 2 * kInvEquipSetMargin + kInvEquipSetTextHeight +
                                        kInvEquipSetRow * float(INV_EQUIP_SET_COUNT)};
        return 0;
      }
      break;
    default: break;
  }
  // Every message goes on to the procedures below.
  return FrCallNextProc(msg, p1, p2);
}
