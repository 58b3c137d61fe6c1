// The guild services page: the services the vendor offers the guild, each
// bought once for its gold cost, those the guild owns marked; the chosen one
// shows in a detail panel above the list and is bought with one request.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"
#include "Ui/UiErrorApi.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr uint32_t kVnGsTextStyle = 0x100, kVnGsButtonStyle = 0x20100, kVnGsViewStyle = 0x20000,
                   kVnGsListStyle = 0x18000, kVnGsDetailStyle = 0x1100;
constexpr uint32_t kVnGsNameStyle = 0x20000, kVnGsOwnedStyle = 0xA0100, kVnGsCostStyle = 0x20100,
                   kVnGsDescStyle = 0x20000;
constexpr uint32_t kVnGsTextExplain = 985, kVnGsTextBuy = 982, kVnGsTextCancel = 967, kVnGsTextOwned = 981,
                   kVnGsTipOwned = 984, kVnGsTipShort = 983, kVnGsChatBought = 1834;
constexpr uint32_t kVnGsChannel = 10, kVnGsParamName = 10, kVnGsParamMissing = 11;
constexpr uint32_t kVnGsTextColourMsg = 74, kVnGsTextFlagsMsg = 75, kVnGsTextFlags = 64, kVnGsIconCellMsg = 72;
constexpr uint32_t kVnGsOwnedTextStyle = 4, kVnGsDetailNameTextStyle = 7;
constexpr uint32_t kVnGsNamePlain = 0xFFF0F0F0, kVnGsNameSelected = 0xFFFFEAB8;
constexpr uint32_t kVnGsBtnMsgClick = 70;
constexpr float kVnGsButtonWidth = 120.0f, kVnGsIconDetail = 64.0f, kVnGsIconList = 24.0f,
                kVnGsDetailHeight = 150.0f;

// Services 0 to 14: name, description, icon cell (14 none).
const VnGuildServiceRow kVnGsRows[VN_GSVC_LAST + 1] = {
    {100298, 100298, VN_GSVC_ICON_NONE},
    {986, 987, 0},
    {988, 989, 1},
    {990, 991, 2},
    {992, 993, 3},
    {994, 995, 4},
    {996, 997, 5},
    {998, 999, 6},
    {1000, 1001, 7},
    {1002, 1003, 8},
    {1004, 1005, 9},
    {1006, 1007, 10},
    {79112, 79113, 13},
    {79114, 79115, 11},
    {79116, 79117, 12},
};

// One handle shared by the entry class, not one per entry. It is null until OnClass loads the
// images and null again after the class's last entry is gone.
HFrameImageList s_vnGsIcons;
const FrImgListFile kVnGsIcons{PixelFormat(17), 7, 18, 64, 64, 256, 256, VN_GSVC_FILE_ICONS, 14};

// Both outputs start at 0, so a lookup that writes nothing gives a cost of 0. The second value is
// read only because the call returns two, and is dropped here.
uint32_t VnGsCost(uint32_t service) {
  uint32_t cost = 0, second = 0;
  ConstGuildServiceCost(service, &cost, &second);
  return cost;
}

// ---- The entry --------------------------------------------------------------------------------------
class VnGuildServiceEntry : public UiCtlInstance {
 public:
  // Ties the icon images to the life of the class instead of a single frame. The first use loads
  // them before an entry's OnAttach reads the handle, and the last entry's end releases them. The
  // message is passed on in either case, so the rest of the chain still sees it.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) {
      EDASSERTMSG(!s_vnGsIcons, "VnGuildServiceEntry: the icons loaded twice");
      if (!s_vnGsIcons) FrImgListForClass(msg, &s_vnGsIcons, kVnGsIcons);
    } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
      FrImgListForClass(msg, &s_vnGsIcons, kVnGsIcons);
      // Without the reset the next first use would fail the assertion, skip the load and leave
      // entries with a released handle.
      s_vnGsIcons = nullptr;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  // Builds one entry in either of two shapes. The detail shape gets a scrollable description, the
  // list shape a selection frame placed on layer -1. Later code tells them apart by the style or
  // by finding that a child does not exist. The list passes a record with service and owned state,
  // while the page's detail panel is created without one and is filled later by messages.
  void OnAttach(uintptr_t p) override {
    const CtlPairRec icon{reinterpret_cast<uintptr_t>(s_vnGsIcons), 0};
    // The icon starts hidden, because no cell is chosen until Service() has a row to take it from.
    FrShow(FrCreate(frameId, 0, VN_GSVC_ENTRY_CHILD_ICON, CtlImageListProc, reinterpret_cast<uintptr_t>(&icon),
                    u"Icon"),
           0);
    const FrId name = FrCreate(frameId, kVnGsNameStyle, VN_GSVC_ENTRY_CHILD_NAME, CtlTextProc, 0, u"Name");
    // The name's app value remembers which service the entry shows. Starting at VN_GSVC_NONE keeps
    // the first real Service() call from being taken for a repeat.
    FrSetAppValue(name, VN_GSVC_NONE);
    FrSendMsg(name, kVnGsTextFlagsMsg, kVnGsTextFlags, 0);
    if (Detail()) FrSetTextStyle(name, kVnGsDetailNameTextStyle);
    const FrId owned = FrCreate(frameId, kVnGsOwnedStyle, VN_GSVC_ENTRY_CHILD_OWNED, CtlTextProc, 0, u"Owned");
    CtlTextSetText(owned, TextFromId(kVnGsTextOwned));
    FrSetTextStyle(owned, kVnGsOwnedTextStyle);
    FrShow(owned, 0);
    FrSetMouseMask(FrCreate(frameId, kVnGsCostStyle, VN_GSVC_ENTRY_CHILD_COST, GmGoldProc, 0, u"Cost"), 0, ~0u);
    if (Detail()) {
      const FrId desc = FrCreate(frameId, kVnGsDescStyle, VN_GSVC_ENTRY_CHILD_DESC, UiCtlViewProc, 0, u"Desc");
      CtlViewCreateContent(desc, 0, CtlTextProc, 0);
    } else {
      FrSetLayer(FrCreate(frameId, 0, VN_GSVC_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection"), -1);
    }
    if (const auto* rec = reinterpret_cast<const VnGuildServiceEntryRec*>(CtlCreationDatum(p))) {
      Owned(rec->owned != 0);
      Service(rec->service);
    }
  }

  void OnButtonDown(uintptr_t p) override { CtlNotifyClickOrDoubleB(frameId, reinterpret_cast<const FrMouseMsgRec*>(p)); }
  // Only list entries have the selection child, so in the detail panel hovering changes nothing.
  void OnHover(uintptr_t p) override {
    if (const FrId sel = Child(VN_GSVC_ENTRY_CHILD_SELECTION)) FrSendMsg(sel, GM_SELECTION_HIGHLIGHT, p, 0);
  }

  // Only list entries write margins, 2 units in the second and fourth values. The detail panel
  // leaves the caller's values as they were.
  void OnMargins(uintptr_t r) override {
    auto* out = reinterpret_cast<float*>(r);
    if (!out || Detail()) return;
    out[0] = 0, out[1] = 2.0f, out[2] = 0, out[3] = 2.0f;
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    if (Detail()) {
      *rec->answer = Vec2{rec->availWidth, kVnGsDetailHeight};
    } else {
      // A row has room for the icon or two lines of name, whichever is taller, plus 4 for the
      // 2-unit insets OnLayout makes at both Y ends. With a name line of 14 that is max(24, 28) +
      // 4 = 32, and with a line of 10 it is 24 + 4 = 28.
      const float line = FrGetLineHeight(Child(VN_GSVC_ENTRY_CHILD_NAME));
      *rec->answer = Vec2{rec->availWidth, std::max(kVnGsIconList, 2 * line) + 4};
    }
  }

  // Lays out one horizontal band that is narrowed step by step: icon, then cost or owned mark,
  // then name in what is left. The order of the calls therefore decides which part each child
  // gets. A size with a zero side is ignored.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    FrRect r{0, 0, size[0], size[1]};
    const float line0 = FrGetLineHeight(frameId);
    const FrId name = Child(VN_GSVC_ENTRY_CHILD_NAME);
    const float nameLine = FrGetLineHeight(name);
    FrRect band = r;
    float iconSize = kVnGsIconList;
    if (Detail()) {
      iconSize = kVnGsIconDetail;
      // In the detail panel the band is the 64 units at the y1 end, and r keeps the rest for the
      // description. At the preferred height of 150 the band runs from 86 to 150 and r from 0 to
      // 86. The max keeps the band inside a panel lower than 64.
      band.y0 = std::max(r.y0, r.y1 - kVnGsIconDetail);
      FrInsetRect(FR_PLACE_MAX_Y, &r, kVnGsIconDetail);
    } else {
      FrPlaceInRect(Child(VN_GSVC_ENTRY_CHILD_SELECTION), 0x60, &band, nullptr);
      FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MAX_X, &band, 4.0f);
      FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &band, 2.0f);
    }
    FrSizeSpec icon{9, iconSize, iconSize, 0, 0, 0, 0};
    FrPlaceInRect(Child(VN_GSVC_ENTRY_CHILD_ICON), 0x86, &band, &icon);
    FrInsetRect(FR_PLACE_MIN_X, &band, 4.0f);
    if (Detail()) FrInsetRect(FR_PLACE_MAX_X, &band, 10.0f);
    for (int32_t id : {VN_GSVC_ENTRY_CHILD_COST, VN_GSVC_ENTRY_CHILD_OWNED}) {
      const FrId child = Child(id);
      // Cost and owned mark take turns at the same place. Skipping the hidden one leaves its width
      // to the name, which is why Owned() asks for a new layout when they swap.
      if (!FrIsVisible(child)) continue;
      FrSizeSpec spec{8, 0, line0, 0, 0, 0, 0};
      FrPlaceInRect(child, 0x8A, &band, id == VN_GSVC_ENTRY_CHILD_COST ? &spec : nullptr);
      FrInsetRect(FR_PLACE_MAX_X, &band, 4.0f);
    }
    FrSizeSpec nameSpec{8, 0, 2 * nameLine, 0, 0, 0, 0};
    FrPlaceInRect(name, 0x22, &band, &nameSpec);
    if (const FrId desc = Child(VN_GSVC_ENTRY_CHILD_DESC)) {
      // Leaves one line of the description's own text height free between the band and the
      // description.
      FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(CtlViewGetContent(desc)));
      FrPlaceInRect(desc, 0x60, &r, nullptr);
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    switch (message) {
      case VN_GSVC_ENTRY_MSG_UNSELECT:
      case VN_GSVC_ENTRY_MSG_SELECT: {
        const bool on = message == VN_GSVC_ENTRY_MSG_SELECT;
        // The detail panel has no selection child, so there only the name colour would change.
        if (const FrId sel = Child(VN_GSVC_ENTRY_CHILD_SELECTION)) FrSendMsg(sel, GM_SELECTION_SELECT, on ? 1 : 0, 0);
        FrSendMsg(Child(VN_GSVC_ENTRY_CHILD_NAME), kVnGsTextColourMsg, on ? kVnGsNameSelected : kVnGsNamePlain, 0);
        return 0;
      }
      case VN_GSVC_ENTRY_MSG_OWNED: Owned(p1 != 0); return 0;
      case VN_GSVC_ENTRY_MSG_SERVICE: Service(uint32_t(p1)); return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  bool Detail() const { return FrTestStyle(frameId, VN_GSVC_ENTRY_STYLE_DETAIL) != 0; }

  // Shows exactly one of the owned mark and the cost. It returns early only when both already
  // stand right, so a repeated message causes no new layout. A fresh entry has the mark hidden and
  // the cost showing, so owned = false changes nothing there.
  void Owned(bool owned) {
    const FrId mark = Child(VN_GSVC_ENTRY_CHILD_OWNED), cost = Child(VN_GSVC_ENTRY_CHILD_COST);
    if ((FrIsVisible(mark) != 0) == owned && (FrIsVisible(cost) != 0) == !owned) return;
    FrShow(mark, owned ? 1 : 0);
    FrShow(cost, owned ? 0 : 1);
    FrRequestLayout(frameId);
  }

  // Fills the entry from the service's table row and cost. A repeat of the service already shown
  // is skipped, and a number beyond the table asserts and leaves the previous service on display.
  void Service(uint32_t service) {
    const FrId name = Child(VN_GSVC_ENTRY_CHILD_NAME);
    if (FrGetAppValue(name) == service) return;
    EDASSERTMSG(service <= VN_GSVC_LAST, "VnGuildServiceEntry: no such service");
    if (service > VN_GSVC_LAST) return;
    FrSetAppValue(name, service);
    const VnGuildServiceRow& row = kVnGsRows[service];
    const FrId icon = Child(VN_GSVC_ENTRY_CHILD_ICON);
    // The cell must come from the row and cannot be worked out from the service number: service 11
    // uses cell 10, but service 12 uses cell 13. A row without an icon hides the child, so the
    // cell of an earlier service does not stay in view.
    if (row.icon != VN_GSVC_ICON_NONE) FrSendMsg(icon, kVnGsIconCellMsg, row.icon, 0);
    FrShow(icon, row.icon != VN_GSVC_ICON_NONE ? 1 : 0);
    CtlTextSetText(name, TextFromId(row.name));
    FrSendMsg(Child(VN_GSVC_ENTRY_CHILD_COST), GM_GOLD_MSG_SET, VnGsCost(service), 0);
    if (const FrId desc = Child(VN_GSVC_ENTRY_CHILD_DESC))
      CtlTextSetText(CtlViewGetContent(desc), TextFromId(row.description));
  }
};

// ---- The page --------------------------------------------------------------------------------------
class VnGuildAddService : public UiCtlInstance {
 public:
  // Builds the page from the vendor's record, whose first mask holds the offered services and
  // second the owned ones. Without a record it stops before creating anything.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_GUILD_ADD_SERVICE, "VnGuildAddService: no record of page kind 5");
    if (!rec) return;
    owned_ = Services(rec->second, "owned");
    const uint32_t offered = Services(rec->first, "offered");
    CtlTextSetText(FrCreate(frameId, kVnGsTextStyle, VN_GSVC_CHILD_TEXT, CtlTextProc, 0, u"TxtHelp"),
                   TextFromId(kVnGsTextExplain));
    // The buttons and the detail panel are created before the first list entry is added. A
    // selection notice makes OnChildNotify refresh both, so they have to exist by the time the
    // list can select something.
    const FrId buy = Button(VN_GSVC_CHILD_BUY, u"BtnBuy", kVnGsTextBuy);
    VnSetTooltipPlacement(buy);
    Button(VN_GSVC_CHILD_CANCEL, u"BtnCancel", kVnGsTextCancel);
    const FrId view = FrCreate(frameId, kVnGsViewStyle, VN_GSVC_CHILD_LIST, UiCtlViewProc, 0, u"Services");
    CtlViewCreateContent(view, kVnGsListStyle, CtlFrameListSelectProc, 0);
    FrAddHandler(view, UiCtlPanelProc, 0);
    FrCreate(frameId, kVnGsDetailStyle, VN_GSVC_CHILD_DETAIL, VnGuildServiceEntryProc, 0, u"Detail");
    for (uint32_t service : VnGuildServicesOf(offered)) {
      // The record lives for one pass of the loop only; the entry's OnAttach reads both fields
      // from it and keeps no pointer. With owned_ = 0x28, service 3 gives (0x28 >> 3) & 1 = 1 and
      // service 4 gives 0.
      const VnGuildServiceEntryRec entry{service, (owned_ >> service) & 1};
      // The service number doubles as the list item's id. Selected() reads it back from the list,
      // and Bought() finds the entry by it.
      CtlFrameListAddFrame(List(), 0, int32_t(service), VnGuildServiceEntryProc, reinterpret_cast<uintptr_t>(&entry));
    }
    // With nothing selected there was no selection notice to set the Buy button, so its disabled
    // state is set here.
    if (Selected() == VN_GSVC_NONE) {
      RefreshBuy();
      RefreshDetail();
    }
    for (uint32_t event : {GameEvtCharService199::kNumber, GameEvtCharService205::kNumber,
                           GameEvtInvCarriedGold::kNumber})
      FrListen(frameId, event);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_GSVC_CHILD_BUY:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Buy();
        return;
      case VN_GSVC_CHILD_CANCEL:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      case VN_GSVC_CHILD_LIST:
        // The list wraps an entry's own notice in p1, so the inner record has to be opened to see
        // the code. A double click is sent on to the Buy button as a click and reaches Buy() by
        // the same path as a press of the button.
        if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1) {
          if (reinterpret_cast<const FrNotifyRec*>(n->p1)->code == VN_ITEM_NOTIFY_DOUBLE)
            FrSendMsg(Child(VN_GSVC_CHILD_BUY), kVnGsBtnMsgClick, 0, 0);
        } else if (n->code == CTL_NOTIFY_FLIST_SELECTED || n->code == CTL_NOTIFY_FLIST_DESELECTED) {
          RefreshBuy();
          RefreshDetail();
        }
        return;
      default: return;
    }
  }

  // Works from the y1 end down: help text, then the detail panel if it fits, then the list. The
  // two buttons lie at the opposite end.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    const FrRect full{0, 0, size[0], size[1]};
    FrRect r = full;
    const FrId text = Child(VN_GSVC_CHILD_TEXT);
    FrPlaceInRect(text, 0x130, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(text));
    const FrRect below = r;
    float band = 0;
    for (int32_t id : {VN_GSVC_CHILD_CANCEL, VN_GSVC_CHILD_BUY}) {
      FrSizeSpec spec{4, kVnGsButtonWidth, 0, 0, 0, 0, 0};
      FrPlaceInRect(Child(id), 0x89, &r, &spec);
      // Keeps the taller of the two button heights, which is then cut off the area for panel and
      // list.
      band = std::max(band, spec.outHeight);
    }
    // Placing the buttons worked on r, so the area is restored before the button band is taken off
    // its full width.
    r = below;
    FrInsetRect(FR_PLACE_MIN_Y, &r, band);
    const FrId detail = Child(VN_GSVC_CHILD_DETAIL);
    const float height = r.y1 - r.y0;
    // Measures in a copy, so that r is still whole for the real placement.
    FrRect probe = r;
    Vec2 running{0, 0};
    FrMeasureInRect(detail, 0x21, &probe, &running, nullptr);
    const float need = running.y;
    // The panel shows only if it needs no more than half of the remaining height, so the list
    // keeps at least the other half. If it needs 150, a height of 300 shows it and 299 hides it,
    // and then the list takes everything.
    if (height * 0.5f >= need) {
      FrShow(detail, 1);
      FrSizeSpec spec{8, 0, need, 0, 0, 0, 0};
      FrPlaceInRect(detail, 0x121, &r, &spec);
    } else {
      FrShow(detail, 0);
    }
    FrPlaceInRect(Child(VN_GSVC_CHILD_LIST), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    switch (message) {
      case GameEvtInvCarriedGold::kNumber: RefreshBuy(); return 0;
      case GameEvtCharService199::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService199>(p1);
        // The event carries a page kind, so an answer meant for another vendor page is ignored, as
        // is one that comes while no request of this page is waiting.
        if (!rec || rec->first != VN_PAGE_GUILD_ADD_SERVICE || pending_ == VN_GSVC_NONE) return 0;
        // Has to be cleared before RefreshBuy, which keeps the button disabled while a request is
        // pending.
        pending_ = VN_GSVC_NONE;
        RefreshBuy();
        // A box from an earlier error has the same child id, so it goes before the new one is
        // created.
        if (const FrId old = Child(VN_GSVC_CHILD_BOX)) FrDestroy(old);
        UiMessageBoxCreate(frameId, VN_GSVC_CHILD_BOX,
                           TextFromId(VnErrorTextId(VN_PAGE_GUILD_ADD_SERVICE, rec->second)), 0, 0);
        return 0;
      }
      case GameEvtCharService205::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService205>(p1);
        if (!rec || rec->value != VN_PAGE_GUILD_ADD_SERVICE || pending_ == VN_GSVC_NONE) return 0;
        Bought();
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return CtlViewGetContent(Child(VN_GSVC_CHILD_LIST)); }
  FrId Button(int32_t id, const wchar* name, uint32_t text) {
    const FrId button = FrCreate(frameId, kVnGsButtonStyle, id, UiCtlBtnProc, 0, name);
    CtlBtnSetText(button, TextFromId(text));
    return button;
  }

  // The server's mask with only the bits that name services.
  static uint32_t Services(uint32_t mask, const char* what) {
    const uint32_t kept = mask & kValid;
    if (kept != mask) LOG_AT(2, "VnGuildAddService: %s mask 0x%x names no service in 0x%x", what, mask, mask & ~kValid);
    return kept;
  }

  // Turns the list's selected item id into a service number. No selection, a negative id or one
  // beyond the table gives VN_GSVC_NONE, so any other result is a valid index into kVnGsRows.
  uint32_t Selected() const {
    int32_t child = 0;
    return CtlFrameListGetSelection(List(), &child) && child >= 0 && uint32_t(child) <= VN_GSVC_LAST ? uint32_t(child)
                                                                                                     : VN_GSVC_NONE;
  }
  // The range is tested before the shift, because shifting a 32-bit value by 32 or more is
  // undefined.
  bool Owns(uint32_t service) const { return service <= VN_GSVC_LAST && ((owned_ >> service) & 1); }

  // Sets the Buy button and the tooltip that says why it is disabled. It must run after each
  // change of selection, carried gold, pending_ or owned_, since it works everything out afresh
  // and stores nothing.
  void RefreshBuy() {
    const FrId buy = Child(VN_GSVC_CHILD_BUY);
    const uint32_t s = Selected();
    // Cleared first, so that the reason given for an earlier service cannot stay on an enabled
    // button.
    FrClearTooltip(buy);
    if (pending_ != VN_GSVC_NONE || s == VN_GSVC_NONE) {
      FrEnable(buy, 0);
      return;
    }
    const wchar* name = TextFromId(kVnGsRows[s].name);
    const uint32_t cost = VnGsCost(s), gold = GmGoldPlayerCarried();
    // Ownership is tested before the price, so an owned service is reported as owned even when the
    // player is short of gold.
    if (Owns(s)) {
      Tip(buy, TextFormatId(kVnGsTipOwned, kVnGsParamName, name, 0));
      FrEnable(buy, 0);
    } else if (gold < cost) {
      // This branch has gold < cost, so the unsigned difference cannot wrap. With a cost of 100
      // and 60 carried the tip names 40 as missing; with exactly 100 carried the button is
      // enabled.
      Tip(buy, TextFormatId(kVnGsTipShort, kVnGsParamName, name, kVnGsParamMissing,
                            ItCliComposeItemName(cost - gold, false), 0));
      FrEnable(buy, 0);
    } else {
      FrEnable(buy, 1);
    }
  }

  static void Tip(FrId frame, const wchar* text) {
    const std::u16string tip = text ? std::u16string(text) : std::u16string();
    // The size is in bytes and counts the terminating zero: a tip of 5 characters passes (5 + 1) *
    // 2 = 12. A null text becomes an empty string, which still passes its terminator.
    FrSetTooltip(frame, 0, UiTipTextProc, tip.c_str(), uint32_t((tip.size() + 1) * sizeof(wchar)));
  }

  // Copies the selected service and its owned state into the detail panel by the same messages a
  // list entry understands. With no selection the panel keeps what it shows.
  void RefreshDetail() {
    const uint32_t s = Selected();
    if (s == VN_GSVC_NONE) return;
    const FrId detail = Child(VN_GSVC_CHILD_DETAIL);
    FrSendMsg(detail, VN_GSVC_ENTRY_MSG_SERVICE, s, 0);
    FrSendMsg(detail, VN_GSVC_ENTRY_MSG_OWNED, Owns(s) ? 1 : 0, 0);
  }

  // Sends the request for the selected service and holds the page in the pending state until event
  // 199 or 205 answers. Nothing is marked as owned here; that waits for Bought().
  void Buy() {
    const uint32_t s = Selected();
    // The button rule keeps these from happening.
    if (pending_ != VN_GSVC_NONE || s == VN_GSVC_NONE || Owns(s)) return;
    // The cost is read again and sent with the request, and the gold is compared once more at the
    // moment of the click.
    const uint32_t cost = VnGsCost(s);
    if (GmGoldPlayerCarried() < cost) return;
    if (!ChCliRequestGuildService(s, cost, 0, nullptr)) return;  // not sent: not pending
    pending_ = s;
    RefreshBuy();
  }

  // Runs when the purchase is confirmed. It works on the pending service and not on the selected
  // one, because the player may have chosen another entry while waiting. Buy() took the number
  // from Selected(), so it is a valid row and bit.
  void Bought() {
    const uint32_t s = pending_;
    pending_ = VN_GSVC_NONE;
    if (const FrId entry = CtlFrameListGetItem(List(), int32_t(s))) FrSendMsg(entry, VN_GSVC_ENTRY_MSG_OWNED, 1, 0);
    CommCliPostText(kVnGsChannel, TextFormatId(kVnGsChatBought, kVnGsParamName, TextFromId(kVnGsRows[s].name), 0));
    // Must come before the two refreshes, which read owned_ through Owns(). For service 3 this
    // sets bit 0x8.
    owned_ |= 1u << s;
    if (Selected() == s) RefreshDetail();
    RefreshBuy();
  }

  // The bits 1 to VN_GSVC_LAST. With 14 as the last service this is 0x7FFF without bit 0, that is
  // 0x7FFE, so service 0 is not accepted from a mask.
  static constexpr uint32_t kValid = ((1u << (VN_GSVC_LAST + 1)) - 1) & ~1u;
  // In owned_ bit n stands for service n. pending_ is the service whose request awaits an answer,
  // or VN_GSVC_NONE; while it is set, no second request goes out.
  uint32_t owned_ = 0, pending_ = VN_GSVC_NONE;
};

}  // namespace

// A number beyond the table asserts and then yields the last row, so the reference is always to a
// real row of the constant table.
const VnGuildServiceRow& VnGuildServiceOf(uint32_t service) {
  EDASSERTMSG(service <= VN_GSVC_LAST, "VnGuildServiceOf: no such service");
  return kVnGsRows[std::min(service, VN_GSVC_LAST)];
}

// Lists the services in a mask in ascending order, starting at 1; bit 0 and bits above
// VN_GSVC_LAST are passed over. A mask of 0x0A gives 1 and 3, and an empty mask an empty list.
std::vector<uint32_t> VnGuildServicesOf(uint32_t mask) {
  std::vector<uint32_t> out;
  for (uint32_t s = 1; s <= VN_GSVC_LAST; ++s)
    if ((mask >> s) & 1) out.push_back(s);
  return out;
}

// The entry class owns the images, so the handle is null while no entry has loaded them and must
// not be kept beyond the last entry's end.
HFrameImageList VnGuildServiceImages() { return s_vnGsIcons; }

uint32_t VnGuildServiceEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnGuildServiceEntry>(msg, p1, p2);
}
uint32_t VnGuildAddServiceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnGuildAddService>(msg, p1, p2);
}
