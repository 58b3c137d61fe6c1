// The skill list's option buttons: each shows its current value's icon and
// tool tip and offers the values in a drop menu; a choice notifies the list.
// Their faces and menu icons are drawn from the option icon sheets.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkListInternal.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

namespace {

// Runs the option buttons of the skill list and draws their pictures. One table row per kind gives
// the message that sets it, the code it notifies and the values in menu order; the first value is
// the starting one. GmSkOption keeps the current value and lets its drop menu child show it and
// offer the others. The menu's face and entries are drawn by GmSkListItemProc, which asks
// GmSkItemPick for a sheet and cell and shares three image lists across the class.
constexpr GmSkOptKind kGmSkOptKinds[5] = {
    {70, 6, 3, {{2, 2, 57742, 57743}, {1, 1, 57740, 57741}, {0, 0, 57738, 57739}}},
    {71, 7, 2, {{0, 4, 57749, 57750}, {1, 3, 57747, 57748}}},
    {72, 8, 8, {{0, 5, 901, 57811}, {4, 8, 57816, 57817}, {6, 10, 57825, 57826}, {2, 7, 57814, 57815},
                {7, 11, 57827, 57828}, {5, 9, 57823, 57824}, {3, 2, 59867, 59868}, {1, 6, 57812, 57813}}},
    {73, 9, 3, {{2, 14, 57751, 57752}, {1, 13, 57755, 57756}, {0, 12, 57753, 57754}}},
    {74, 9, 2, {{1, 15, 89070, 89071}, {0, 16, 89072, 89073}}},
};
constexpr uint32_t kGmSkOptDisabledTipSort = 58762;
// Indexed by icon. Each cell is followed by its lit version, so both numbers of a pair must stay
// free of other uses. Cells 6 and 11 lie outside the pairs and serve as disabled pictures; the
// last one used is 34 + 1 = 35.
constexpr uint32_t kGmSkIconCells[17] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};
constexpr uint32_t kGmSkPlainDisabled = 0, kGmSkPlainUp = 2, kGmSkPlainDown = 1;
constexpr uint32_t kGmSkSingleState = 3;

HFrameImageList g_gmSkItemSheets[3] = {};  // by GmSkItemSheet
// The order must follow GmSkItemSheet, as the enum value indexes both this table and the loaded
// lists.
constexpr FrImgListFile kGmSkItemFiles[3] = {
    {PixelFormat(2), 7, 18, 24, 24, 64, 64, GM_SKITEM_SHEET_PLAIN, 3},
    {PixelFormat(2), 7, 18, 24, 24, 256, 128, GM_SKITEM_SHEET_ICONS, 36},
    {PixelFormat(2), 7, 18, 32, 32, 32, 32, GM_SKITEM_SHEET_SINGLE, 1},
};

// Also serves as the test of whether a kind offers a value; a null result means it does not.
const GmSkOptValue* GmSkOptFind(const GmSkOptKind& k, uint32_t value) {
  for (uint32_t i = 0; i < k.count; ++i)
    if (k.values[i].value == value) return &k.values[i];
  return nullptr;
}

// value_ is at all times one the kind offers: it starts from the table, and both places that
// change it check with GmSkOptFind first. Refresh relies on this and uses the found entry without
// a null test.
class GmSkOption : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    kind_ = uint32_t(CtlCreationDatum(p));
    const GmSkOptKind& k = GmSkOptKindOf(kind_);
    value_ = k.values[0].value;
    const UiCtlDropMenuButton button{GmSkListItemProc, k.values[0].icon};
    FrCreate(frameId, 0, GM_SKOPT_CHILD_MENU, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&button), nullptr);
    Refresh();
  }
  // The menu follows the button's state, and Refresh runs again because a disabled button has a
  // different tip.
  void OnEnable(uintptr_t p) override {
    FrEnable(Menu(), p != 0);
    Refresh();
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrSetRect(Menu(), Vec2{0, 0}, Vec2{size[0], size[1]});
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId != GM_SKOPT_CHILD_MENU) return;
    const GmSkOptKind& k = GmSkOptKindOf(kind_);
    // With code 6 the menu asks for its entries, added here in table order; with code 7 it reports
    // the chosen value.
    if (rec->code == 6) {
      for (uint32_t i = 0; i < k.count; ++i) {
        const UiCtlDropMenuEntryDesc desc{GmSkListItemProc, k.values[i].icon, TextFromId(k.values[i].menuText)};
        const UiCtlDropMenuItem item{k.values[i].value, nullptr, reinterpret_cast<uintptr_t>(&desc)};
        FrSendMsg(Menu(), 70, reinterpret_cast<uintptr_t>(&item), 0);
      }
    } else if (rec->code == 7 && GmSkOptFind(k, uint32_t(rec->p1))) {
      // The value and the face are updated before the parent hears of the choice, so a parent that
      // sends the same value back causes no further change.
      value_ = uint32_t(rec->p1);
      Refresh();
      FrNotifyParent(frameId, k.code, value_, 0);
    }
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    const GmSkOptKind& k = GmSkOptKindOf(kind_);
    // A value set by the parent is not notified back. Values the kind does not offer and the
    // current value are ignored.
    if (message == k.setMsg && GmSkOptFind(k, uint32_t(p)) && uint32_t(p) != value_) {
      value_ = uint32_t(p);
      Refresh();
    }
    return 0;
  }

 private:
  FrId Menu() const { return FrGetChild(frameId, GM_SKOPT_CHILD_MENU); }
  void Refresh() {
    const GmSkOptValue* v = GmSkOptFind(GmSkOptKindOf(kind_), value_);
    FrSendMsg(Menu(), 75, v->icon, 0);
    const wchar* tip = TextFromId(FrIsEnabled(frameId) ? v->tipText : GmSkOptDisabledTip(kind_));
    uint32_t length = 0;
    while (tip[length]) ++length;
    // The size counts bytes and includes the closing zero: a tip of 5 units takes (5 + 1) * 2 =
    // 12.
    FrSetTooltip(frameId, 0, UiTipStaticProc, tip, (length + 1) * sizeof(wchar));
  }

  uint32_t kind_ = 0, value_ = 0;
};

}  // namespace

const GmSkOptKind& GmSkOptKindOf(uint32_t kind) {
  EDASSERTMSG(kind >= 1 && kind <= 5, "GmCtlSkList: an option kind above 5");
  return kGmSkOptKinds[kind - 1];
}

uint32_t GmSkOptDisabledTip(uint32_t kind) { return kind <= GM_SKOPT_SHOW ? kGmSkOptDisabledTipSort : TextIdPlaceholder; }

uint32_t GmSkItemIconCell(uint32_t icon, uint32_t state, bool enabled) {
  if (icon >= 17) return ~0u;
  if (!enabled) {
    if (icon == 3 || icon == 4) return 6;
    if (icon <= 2) return 11;
    LOG_AT(2, "skill list: option icon %u has no disabled picture", icon);
    return ~0u;
  }
  // Icon 5 is drawn from cell 18, or from 19 when lit.
  return kGmSkIconCells[icon] + (state == CTL_ITEM_DRAW_LIT ? 1 : 0);
}

uint32_t GmSkListOptionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The button is as large as its first child, the drop menu, so this is answered before the
  // instance sees the message.
  if (msg->message == FR_MSG_PREFERRED_SIZE) return GmFrameMeasureFirstChild(msg, p1);
  return UiCtlInstanceProc<GmSkOption>(msg, p1, p2);
}

// A disabled face looks the same whether up or down, and the single picture ignores the enabled
// state.
GmSkItemPicture GmSkItemPick(uint32_t icon, uint32_t state, bool enabled) {
  switch (state) {
    case CTL_ITEM_DRAW_FACE_UP:
    case CTL_ITEM_DRAW_FACE_DOWN:
      return {GM_SKITEM_PLAIN, !enabled                          ? kGmSkPlainDisabled
                               : state == CTL_ITEM_DRAW_FACE_UP ? kGmSkPlainUp
                                                                : kGmSkPlainDown};
    case kGmSkSingleState: return {GM_SKITEM_SINGLE, 0};
    case CTL_ITEM_DRAW_LIT:
    case CTL_ITEM_DRAW_PLAIN: return {GM_SKITEM_ICONS, GmSkItemIconCell(icon, state, enabled)};
    default: return {GM_SKITEM_ICONS, ~0u};  // the framework's own background call: nothing
  }
}

uint32_t GmSkListItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlSetItemDrawProc(p1);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      // The same call serves the first use and the last release; it receives the message and so
      // can tell which one it is.
      for (uint32_t i = 0; i < 3; ++i) FrImgListForClass(msg, &g_gmSkItemSheets[i], kGmSkItemFiles[i]);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PREFERRED_SIZE:
      CtlSizeRequest23(reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      const GmSkItemPicture pick = GmSkItemPick(rec->word0, rec->word1, FrIsEnabled(msg->frameId) != 0);
      // Nothing is drawn when no cell was picked or the sheet's list is not loaded.
      if (pick.cell != ~0u && g_gmSkItemSheets[pick.sheet])
        FrAddImageListCell(msg->frameId, &rec->rect, g_gmSkItemSheets[pick.sheet], pick.cell, rec->layer, rec->out);
      return 0;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}
