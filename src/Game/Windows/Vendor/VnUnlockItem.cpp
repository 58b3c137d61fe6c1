// The item unlock page: an NPC that unlocks equipment pieces and upgrades
// for the whole account. The server sends one category's items at a time;
// the page groups them by profession, prices the chosen one in reward
// points (or names the account feature that makes it free) and sends one
// unlock transaction at a time.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

constexpr uint32_t kVnUItemSummaryStyle = 0x1100, kVnUItemButtonStyle = 0x20100, kVnUItemDetailStyle = 0x1100,
                   kVnUItemViewStyle = 0x20100, kVnUItemViewContentStyle = 0x18000, kVnUItemBalanceStyle = 0x2100,
                   kVnUItemPriceStyle = 0x1100, kVnUItemHeadingStyle = 0x100, kVnUItemCatFirstStyle = 0xC0000,
                   kVnUItemCatStyle = 0x40000, kVnUItemGroupStyle = 0x300, kVnUItemTagStyle = 0x88000;
constexpr uint32_t kVnUItemPanelData = 8, kVnUItemBtnMsgCheck = 71, kVnUItemBtnMsgClick = 70;
constexpr uint32_t kVnUItemTextUnlock = 1072, kVnUItemTextClose = 967, kVnUItemTextHeading = 1073,
                   kVnUItemTextTag = 1076, kVnUItemTextAnyProfession = 61766;
constexpr uint32_t kVnUItemCounterPoints = 11, kVnUItemDataType = 8, kVnUItemTipEnd = 95;
constexpr uint32_t kVnUItemNameColourMsg = 77, kVnUItemNameColour = 0xFFF0F0F0;
constexpr uint32_t kVnUItemHeaderMsgOpen = 72, kVnUItemHeaderNotifyOpen = 6;
// The category bound is what the set message accepts; the name id is the one the tip builder
// treats as "no such item type" and leaves out of the tip.
constexpr uint32_t kVnUItemCategoryMax = 45, kVnUItemNoName = 100298;
constexpr uint32_t kVnUItemTipOne = 54505, kVnUItemTipTwo = 54506, kVnUItemTipParamFirst = 10,
                   kVnUItemTipParamSecond = 11;
// When the group list would get less height than the first value, OnLayout drops the boxes around
// it. The second is used twice there, in each button's share of the width and in the step between
// buttons, and the two uses must agree.
constexpr float kVnUItemMinRoom = 60, kVnUItemCatGap = 4;
// Size specification flags: the width and the height at most the given ones.
constexpr uint32_t kVnUItemCatAtMost = 0x2 | 0x10;

// The category of each button's child (9-20); created from 20 down.
constexpr uint32_t kVnUItemCategories[12] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
// Icon slots: {category, slot}.
constexpr uint32_t kVnUItemSlots[12][2] = {{0, 0},   {27, 1}, {2, 2},  {15, 3}, {5, 4},   {26, 5},
                                           {32, 6},  {35, 7}, {36, 8}, {40, 9}, {12, 10}, {22, 11}};
// One past the last icon slot (0-11), so it can never be taken for a real one.
constexpr uint32_t kVnUItemSlotNone = 12;


// The item's remaining price decides: zero means nothing is left to pay. Item 0 and items the
// client does not hold count as not unlocked, and the existence test comes first so that the price
// is read only from a held item.
bool VnUItemUnlocked(uint32_t item) { return item && ItCliItemExists(item) && ItCliGetItemMod614(item) == 0; }

// Whether the server's item can make a row: held, an unlockable piece, and
// with its details (its category and price), which a row reads. Items that
// cannot are logged and left out, whether listed or sent as a replacement.
bool VnUItemListable(uint32_t item) {
  // Item ids serve as signed child ids in the row lists, hence the INT32_MAX bound. The existence
  // test must pass before the item's data is dereferenced below.
  if (!item || item > uint32_t(INT32_MAX) || !ItCliItemExists(item)) {
    LOG_AT(2, "VnUnlockItem (item %u): an item the client does not hold", item);
    return false;
  }
  const uint32_t type = ItCliGetItemData(item)->type;
  if (type != kVnUItemDataType) {
    LOG_AT(2, "VnUnlockItem (item %u): data type %u is not an unlockable piece", item, type);
    return false;
  }
  if (!(ItCliGetItemState(item) & IT_STATE_COMPLETE)) {
    LOG_AT(2, "VnUnlockItem (item %u): listed before its details", item);
    return false;
  }
  return true;
}

// ---- Category button ---------------------------------------------------------------------------
struct VnUItemCatLists {
  HFrameImageList icons = nullptr, toggled = nullptr, hover = nullptr;
};
// One set of image lists serves all category buttons. It is loaded on the button class's first use
// and closed when the last button is gone, so a single button neither owns nor frees it.
VnUItemCatLists g_vnUItemCatLists;

// Reached both from the class's last-gone message and from the window reset registered below.
// Zeroing the handles keeps the draw code from using closed lists and lets the next VnUItemCatOpen
// pass its assertion.
void VnUItemCatClose() {
  HandleCloseSafe(g_vnUItemCatLists.icons);
  HandleCloseSafe(g_vnUItemCatLists.toggled);
  HandleCloseSafe(g_vnUItemCatLists.hover);
  g_vnUItemCatLists = {};
}
// The initialiser matters for its call, which registers the close function during static
// initialisation; the stored result is not read here.
const bool s_vnUItemCatReset = GmWinResetRegister("VnUnlockItemCategory", VnUItemCatClose);

HFrameImageList VnUItemCatLoad(const FrImgListFile& file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file.fileId, name);
  return FrImgListLoad(file.format, file.stageOp, file.stageFlags, file.cellWidth, file.cellHeight, file.pageWidth,
                       file.pageHeight, name, file.used);
}

void VnUItemCatOpen() {
  // A second load would overwrite the handles held here, and the first set could then no longer be
  // closed.
  EDASSERTMSG(!g_vnUItemCatLists.icons, "VnUnlockItemCategory: the image lists loaded twice");
  // A 256 by 128 page of 32 by 32 cells has 8 columns and 4 rows, 32 cells in all. The first 24
  // are used: a pair for each of the 12 slots, which VnUItemCatDraw picks with 2 * slot or 2 *
  // slot + 1.
  g_vnUItemCatLists.icons = VnUItemCatLoad({PixelFormat(0), 7, 18, 32, 32, 256, 128, 152635, 24});
  g_vnUItemCatLists.toggled = VnUItemCatLoad({PixelFormat(17), 7, 18, 32, 32, 32, 32, 152641, 1});
  g_vnUItemCatLists.hover = VnUItemCatLoad({PixelFormat(21), 14, 0x100000, 32, 32, 32, 32, 152636, 1});
}

// The handler's user-data word holds the category plus one (0: none yet).
uint32_t& VnUItemCatOf(const FrMsgRec* msg) {
  // The reference lets the attach, set and detach cases write the word in place. The offset is
  // needed because category 0 is a real one: category 27 is stored as 28, and each reader
  // subtracts one again.
  EDASSERTMSG(msg->userData, "VnUnlockItemCategory: no object slot");
  return *reinterpret_cast<uint32_t*>(msg->userData);
}

void VnUItemCatDraw(const FrMsgRec* msg, const FrBackgroundRec* rec) {
  if (!rec || rec->word0 != 0) return;
  const FrId frame = msg->frameId;
  // For category 40 the word holds 41, the slot is 9, and the icon is cell 18, or 19 while the
  // button is held. A category without a slot draws nothing at all, not even the hover image.
  const uint32_t slot = VnUnlockItemCategorySlot(VnUItemCatOf(msg) - 1);
  if (slot == kVnUItemSlotNone) return;
  const bool held = CtlGetMsg(frame, 73, 0, 0) != 0;
  // The icon, the toggled image and the hover image go to layers 0, 1 and 2. Each list is tested
  // on its own, so one that failed to load costs only its own layer.
  if (g_vnUItemCatLists.icons)
    FrAddImageListCell(frame, &rec->rect, g_vnUItemCatLists.icons, 2 * slot + (held ? 1 : 0), 0, nullptr);
  if (g_vnUItemCatLists.toggled && CtlGetMsg(frame, 72, 0, 0))
    FrAddImageListCell(frame, &rec->rect, g_vnUItemCatLists.toggled, 0, 1, nullptr);
  if (g_vnUItemCatLists.hover && FrIsMouseOver(frame))
    FrAddImageListCell(frame, &rec->rect, g_vnUItemCatLists.hover, 0, 2, nullptr);
}

// Constructing a string from a null pointer is undefined, so a missing text becomes an empty
// string. The copy also gives the caller a string of its own to combine with others.
std::u16string VnUItemText(const wchar* text) { return text ? std::u16string(text) : std::u16string(); }

// ---- Item row -------------------------------------------------------------------------------------
class VnUnlockItemRow : public VnItem {
 public:
  void AdjustTextFlags(uint32_t* flags) override {
    VnItem::AdjustTextFlags(flags);
    // The base class sets the flags first, and bit 0 is then taken out for unlocked items; in the
    // other order the base class could put it back.
    if (flags && VnUItemUnlocked(item)) *flags &= ~1u;
  }

  void RefreshTexts(uint32_t apply) override {
    // The tag and the form depend on whether the item is unlocked and whether this row is the
    // detail box, giving four forms. Both are settled before the base class refreshes the texts;
    // with apply zero only the base class runs.
    if (apply) {
      const bool unlocked = VnUItemUnlocked(item);
      if (const FrId tag = FrGetChild(frame, VN_UITEM_ROW_CHILD_TAG)) FrShow(tag, unlocked ? 1 : 0);
      const wchar* form = unlocked ? (Detail() ? u"VnUnlockItem-Item-Unlocked-Detail" : u"VnUnlockItem-Item-Unlocked")
                                   : (Detail() ? u"VnUnlockItem-Item-Detail" : u"VnUnlockItem-Item");
      FrApplyForm(frame, form);
    }
    VnItem::RefreshTexts(apply);
  }

  void SetTooltip() override {
    const uint32_t tip[2] = {item, kVnUItemTipEnd};
    FrSetTooltip(frame, 0, GmTipItemProc, tip, sizeof tip);
  }
};

// ---- Group ---------------------------------------------------------------------------------------
class VnUnlockItemList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // The creation datum is the group number the page chose in Add: 0 for any profession, a
    // profession number, or VN_UITEM_GROUP_FLAT for a list that is not split.
    profession_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(profession_ <= VN_UITEM_GROUP_FLAT, "VnUnlockItemList: a group above 11");
    const FrId rows = FrCreate(frameId, kVnUItemGroupStyle, VN_UITEM_GROUP_CHILD_ROWS, CtlFrameListSelectProc, 0,
                               u"Rows");
    // A flat group has no header, so its rows stay visible and Header() finds no child; the layout
    // and size methods allow for that.
    if (profession_ != VN_UITEM_GROUP_FLAT) {
      const uint32_t name =
          profession_ == 0 ? kVnUItemTextAnyProfession : ConstGetProfessionNameId(profession_);
      const FrId header = FrCreate(frameId, kVnUItemGroupStyle, VN_UITEM_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                   reinterpret_cast<uintptr_t>(TextFromId(name)), u"Header");
      // The group for any profession and the one for the player's own start open, the others
      // folded. Header and rows are set from the same value, because afterwards the rows change
      // only when the header notifies.
      const bool open = profession_ == 0 || profession_ == ChCliAgentSortedFindA(ChCliGetPlayerChar());
      FrSendMsg(header, kVnUItemHeaderMsgOpen, open ? 1 : 0, 0);
      FrShow(rows, open ? 1 : 0);
    }
    // Each group listens for itself, so a replacement is handled by the group that holds the old
    // row without the page having to look for it.
    FrListen(frameId, GameEvtCharNotice207::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == VN_UITEM_GROUP_CHILD_HEADER) {
      if (n->code != kVnUItemHeaderNotifyOpen) return;
      FrShow(Rows(), n->p1 ? 1 : 0);
      // Folding changes the height that OnPreferredSize reports, so the placement has to be worked
      // out again.
      FrRefreshPlacement(frameId);
      return;
    }
    if (n->childId != VN_UITEM_GROUP_CHILD_ROWS) return;
    if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
      Selected(uint32_t(n->p1));
    } else if (n->code == CTL_NOTIFY_FLIST_DESELECTED) {
      FrNotifyParent(frameId, VN_UITEM_NOTIFY_CLEARED, n->p1, 0);
    } else if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1) {
      // The list wraps a row's own notification: n->p1 points at the record the row sent, and that
      // record's child id is the item id, since rows are keyed by item.
      const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
      if (item->code == VN_ITEM_NOTIFY_DOUBLE) FrNotifyParent(frameId, VN_UITEM_NOTIFY_ACTIVATED, uint32_t(item->childId), 0);
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    FrRect r{0, 0, size[0], size[1]};
    if (const FrId header = Header()) FrPlaceInRect(header, 0x114, &r, nullptr);
    const FrId rows = Rows();
    // Folded rows are neither placed here nor counted in the preferred size, so a folded group is
    // just as tall as its header.
    if (FrIsVisible(rows)) FrPlaceInRect(rows, 0x60, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    float height = 0;
    const Vec2 avail{rec->availWidth, 0};
    if (const FrId header = Header()) height += FrGetPreferredSize(header, avail).y;
    const FrId rows = Rows();
    if (FrIsVisible(rows)) height += FrGetPreferredSize(rows, avail).y;
    *rec->answer = Vec2{rec->availWidth, height};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case VN_UITEM_GROUP_MSG_CLEAR: FrSendMsg(Rows(), 86, 0, 0); return 0;
      case VN_UITEM_GROUP_MSG_ADD: {
        // The parameter is a pointer to the item id. The id becomes the row's child id, while the
        // pointer itself is passed on as the new row's creation datum.
        const auto* id = reinterpret_cast<const uint32_t*>(p);
        EDASSERTMSG(id, "VnUnlockItemList: a row without its item");
        if (!id) return 0;
        CtlFrameListAddFrame(Rows(), 0, int32_t(*id), VnUnlockItemRowProc, p);
        FrRefreshPlacement(frameId);
        return 0;
      }
      case VN_UITEM_GROUP_MSG_SELECTED: {
        EDASSERTMSG(p, "VnUnlockItemList: no result for the selected item");
        if (p) *reinterpret_cast<uint32_t*>(p) = SelectedItem();
        return 0;
      }
      case GameEvtCharNotice207::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharNotice207>(p);
        // The notice names a page kind (a), the old item (b) and its successor (c), where 0 means
        // the row goes away without one.
        if (rec && rec->a == VN_PAGE_UNLOCK_ITEM) Replace(rec->b, rec->c);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Rows() const { return FrGetChild(frameId, VN_UITEM_GROUP_CHILD_ROWS); }
  FrId Header() const { return FrGetChild(frameId, VN_UITEM_GROUP_CHILD_HEADER); }
  uint32_t SelectedItem() const {
    int32_t child = 0;
    // Rows are keyed by item id, so the selected child's id is already the answer; 0 stands for no
    // selection.
    return CtlFrameListGetSelection(Rows(), &child) ? uint32_t(child) : 0;
  }
  void Selected(uint32_t item) {
    // Two notifications go up for one selection. The page in this file acts only on the second,
    // which carries the item to its Selected().
    FrNotifyParent(frameId, VN_ITEM_NOTIFY_CLICK, item, 0);
    FrNotifyParent(frameId, VN_UITEM_NOTIFY_SELECTED, item, 0);
  }

  // The new row takes the old one's place (and selection).
  void Replace(uint32_t old, uint32_t now) {
    const FrId rows = Rows();
    // The notice reaches every group, and those without the old row stop here. The range test
    // protects the cast to a signed child id.
    if (!old || old > uint32_t(INT32_MAX) || !CtlFrameListGetItem(rows, int32_t(old))) return;
    int32_t before = 0, after = 0;
    // The neighbour has to be found while the old row still exists. With rows 5, 7, 9 and 7
    // replaced by 12, the row before is 5 and the result is 5, 12, 9. For the first row, 5, there
    // is none before, so the new row goes in front of 7. An only row needs no move.
    const bool hasBefore = CtlFrameListStep(rows, CTL_FLIST_PREV, int32_t(old), &before) != 0;
    const bool hasAfter = !hasBefore && CtlFrameListStep(rows, CTL_FLIST_NEXT, int32_t(old), &after) != 0;
    const bool wasSelected = SelectedItem() == old;
    // Cleared first, so that the removal passes the selection nowhere.
    if (wasSelected) FrSendMsg(rows, 86, 0, 0);
    FrSendMsg(rows, 72, old, 0);
    if (!now) {
      FrRefreshPlacement(frameId);
      return;
    }
    // A second row with the same child id must not be added. The old row is already gone at this
    // point, so a refused replacement leaves the list one row shorter.
    if (!VnUItemListable(now) || CtlFrameListGetItem(rows, int32_t(now))) {
      LOG_AT(2, "VnUnlockItem (item %u): a replacement that cannot be listed here", now);
      FrRefreshPlacement(frameId);
      return;
    }
    const uint32_t id = now;
    CtlFrameListAddFrame(rows, 0, int32_t(id), VnUnlockItemRowProc, reinterpret_cast<uintptr_t>(&id));
    if (hasBefore) CtlFrameListMoveItem(rows, int32_t(id), CTL_FLIST_AFTER, before);
    else if (hasAfter) CtlFrameListMoveItem(rows, int32_t(id), CTL_FLIST_BEFORE, after);
    // Selected only after the move, so that the row is already in its final place when the
    // selection returns to it.
    if (wasSelected) FrSendMsg(rows, 88, id, 0);
    FrRefreshPlacement(frameId);
  }

  uint32_t profession_ = 0;
};

// ---- Page ----------------------------------------------------------------------------------------
class VnUnlockItem : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // The record is only checked for its page kind. Without one the page stays empty and listens
    // for nothing.
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_UNLOCK_ITEM, "VnUnlockItem: no record of page kind 15");
    if (!rec) return;
    const FrId summary =
        FrCreate(frameId, kVnUItemSummaryStyle, VN_UITEM_CHILD_SUMMARY, VnAccountFeaturesSummaryProc, 0, u"Summary");
    FrAddHandlerEx(summary, UiCtlPanelProc, 0, kVnUItemPanelData);
    Button(VN_UITEM_CHILD_UNLOCK, u"BtnUnlock", kVnUItemTextUnlock);
    Button(VN_UITEM_CHILD_CLOSE, u"BtnClose", kVnUItemTextClose);
    // The detail box is a single item row outside the list. It starts hidden with item 0, and
    // Selected() later sends it the item to show.
    const uint32_t none = 0;
    FrShow(FrCreate(frameId, kVnUItemDetailStyle, VN_UITEM_CHILD_DETAIL, VnUnlockItemRowProc,
                    reinterpret_cast<uintptr_t>(&none), u"ItemDetail"),
           0);
    const FrId view = FrCreate(frameId, kVnUItemViewStyle, VN_UITEM_CHILD_GROUPS, UiCtlViewProc, 0, u"Groups");
    CtlViewCreateContent(view, kVnUItemViewContentStyle, CtlFrameListSelectProc, 0);
    FrAddHandler(view, UiCtlPanelProc, 0);
    FrCreate(frameId, kVnUItemBalanceStyle, VN_UITEM_CHILD_BALANCE, VnRewardPointsProc, 0, u"Balance");
    FrShow(FrCreate(frameId, kVnUItemPriceStyle, VN_UITEM_CHILD_PRICE, VnRewardPointsProc, 0, u"Price"), 0);
    CtlTextMlSetText(FrCreate(frameId, kVnUItemHeadingStyle, VN_UITEM_CHILD_HEADING, CtlTextMlProc, 0, u"TxtHeading"),
                     TextFromId(kVnUItemTextHeading));
    for (int32_t child = VN_UITEM_CHILD_CATEGORY_LAST; child >= VN_UITEM_CHILD_CATEGORY_FIRST; --child) {
      const FrId button =
          FrCreate(frameId, child == VN_UITEM_CHILD_CATEGORY_LAST ? kVnUItemCatFirstStyle : kVnUItemCatStyle, child,
                   VnUnlockItemCategoryProc, 0, nullptr);
      FrSendMsg(button, VN_PROFESSION_MSG_SET, VnUnlockItemCategory(child), 0);
    }
    // Checking the first category is what leads to the first request for a list. The category
    // branch of OnChildNotify touches the summary, price, detail box and groups, so all of them
    // must exist by now.
    FrSendMsg(Child(VN_UITEM_CHILD_CATEGORY_FIRST), kVnUItemBtnMsgCheck, 1, 0);
    Refresh();
    // Four of these events have their own case in OnControl; GameEvtCharService199 and
    // GameEvtCharService205 fall through to VnPageAnswer.
    for (uint32_t event : {GameEvtAcctValueSet::kNumber, GameEvtCharCounterChanged::kNumber,
                           GameEvtCharService199::kNumber, GameEvtCharService133::kNumber,
                           GameEvtCharService205::kNumber, GameEvtCharNotice207::kNumber})
      FrListen(frameId, event);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId >= VN_UITEM_CHILD_CATEGORY_FIRST && n->childId <= VN_UITEM_CHILD_CATEGORY_LAST) {
      if (n->code != CTL_NOTIFY_BTN_CHECKED) return;
      uint32_t category = VN_UITEM_CATEGORY_NONE;
      FrSendMsg(Child(n->childId), VN_PROFESSION_MSG_GET, reinterpret_cast<uintptr_t>(&category), 0);
      // The old list goes before the server answers, so nothing from the previous category can
      // still be chosen. Clear() precedes Reset() because Reset() ends in Refresh(), which reads
      // the selection.
      Clear();
      Reset();
      // The low 24 bits carry the category and the top byte is fixed: category 27 is sent as
      // 0x0F00001B. The answer arrives as GameEvtCharService133 and fills the groups.
      ChCliSendDialogChoice((category & 0xFFFFFF) | 0x0F000000);
      return;
    }
    switch (n->childId) {
      case VN_UITEM_CHILD_UNLOCK:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Unlock();
        return;
      case VN_UITEM_CHILD_CLOSE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      case VN_UITEM_CHILD_GROUPS: {
        if (n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
        const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
        // An activated row is turned into a click message to the unlock button, so a double click
        // takes the button's path into Unlock() instead of having one of its own.
        if (item->code == VN_UITEM_NOTIFY_SELECTED) Selected(uint32_t(item->p1));
        else if (item->code == VN_UITEM_NOTIFY_CLEARED) Reset();
        else if (item->code == VN_UITEM_NOTIFY_ACTIVATED) FrSendMsg(Child(VN_UITEM_CHILD_UNLOCK), kVnUItemBtnMsgClick, 0, 0);
        return;
      }
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    const float line = FrGetLineHeight(frameId);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Child(VN_UITEM_CHILD_HEADING), 0x114, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, line * 0.5f);
    FrPlaceInRect(Child(VN_UITEM_CHILD_BALANCE), 0x118, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, 4);
    const FrRect top = r;
    float tallest = 0;
    // On a page too narrow for the row at the buttons' own size each button
    // shrinks, square, to its share of the width rather than running past it.
    constexpr int32_t count = VN_UITEM_CHILD_CATEGORY_LAST - VN_UITEM_CHILD_CATEGORY_FIRST + 1;
    // Twelve buttons leave eleven gaps, 44 units. A page 308 wide gives each (308 - 44) / 12 = 22;
    // from 428 on the share reaches the buttons' own 32 and no longer limits them. The lower bound
    // of 1 keeps the size positive on very narrow pages.
    const float share = std::max((r.x1 - r.x0 - kVnUItemCatGap * (count - 1)) / count, 1.0f);
    for (int32_t child = VN_UITEM_CHILD_CATEGORY_FIRST; child <= VN_UITEM_CHILD_CATEGORY_LAST; ++child) {
      FrSizeSpec spec{kVnUItemCatAtMost, share, share, 0, 0, 0, 0};
      FrPlaceInRect(Child(child), 0x94, &r, &spec);
      FrInsetRect(FR_PLACE_MIN_X, &r, kVnUItemCatGap);
      tallest = std::max(tallest, spec.outHeight);
    }
    // Placing the buttons used up the width, so the rectangle returns to its state before the row
    // and loses the tallest button's height once.
    r = top;
    FrInsetRect(FR_PLACE_MAX_Y, &r, tallest);
    FrInsetRect(FR_PLACE_MAX_Y, &r, 4);
    FrSizeSpec close{4, 100, 0, 0, 0, 0, 0}, unlock{4, 100, 0, 0, 0, 0, 0};
    const FrRect below = r;
    FrPlaceInRect(Child(VN_UITEM_CHILD_CLOSE), 0x89, &r, &close);
    FrPlaceInRect(Child(VN_UITEM_CHILD_UNLOCK), 0x89, &r, &unlock);
    // Close and unlock share one line at the bottom: the full width is restored, and the height of
    // the taller one is taken off.
    r = below;
    FrInsetRect(FR_PLACE_MIN_Y, &r, std::max(close.outHeight, unlock.outHeight));
    FrPlaceInRect(Child(VN_UITEM_CHILD_PRICE), 0x109, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y, &r, 5);
    const FrRect rest = r;
    const FrId summary = Child(VN_UITEM_CHILD_SUMMARY), detail = Child(VN_UITEM_CHILD_DETAIL);
    // Starts as "none held", so the summary stays hidden if it does not answer the query.
    uint32_t none = 1;
    FrSendMsg(summary, VN_SUMMARY_MSG_NONE_HELD, reinterpret_cast<uintptr_t>(&none), 0);
    FrShow(summary, none ? 0 : 1);
    if (!none) {
      FrPlaceInRect(summary, 0x121, &r, nullptr);
      FrInsetRect(FR_PLACE_MIN_Y, &r, 2);
    }
    // The detail box shows only while an item is chosen.
    const bool chosen = shown_ != 0;
    FrShow(detail, chosen ? 1 : 0);
    if (chosen) {
      FrPlaceInRect(detail, 0x121, &r, nullptr);
      FrInsetRect(FR_PLACE_MIN_Y, &r, 8);
    }
    // If the list gets under 60 units, the summary is given up first and the space divided again
    // from the same start; if that is still too little, the detail box goes too. The chosen item
    // is kept, and as each layout decides afresh, both boxes can return when the page grows.
    if (r.y1 - r.y0 < kVnUItemMinRoom) {
      r = rest;
      FrShow(summary, 0);
      if (chosen) {
        FrPlaceInRect(detail, 0x121, &r, nullptr);
        FrInsetRect(FR_PLACE_MIN_Y, &r, 8);
      }
      if (r.y1 - r.y0 < kVnUItemMinRoom) {
        r = rest;
        FrShow(detail, 0);
      }
    }
    FrPlaceInRect(Child(VN_UITEM_CHILD_GROUPS), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      // A changed account value can alter whether the summary has anything to show, which OnLayout
      // asks it, so a new layout is enough.
      case GameEvtAcctValueSet::kNumber: FrRequestLayout(frameId); return 0;
      case GameEvtCharCounterChanged::kNumber:
        // Only the points counter bears on whether the chosen item can be paid for.
        if (GameEvtValueOf<GameEvtCharCounterChanged>(p) == kVnUItemCounterPoints) Refresh();
        return 0;
      case GameEvtCharService133::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService133>(p);
        if (!rec || rec->value != VN_PAGE_UNLOCK_ITEM) return 0;
        // The answer replaces the whole list. Answers for other page kinds are filtered out above,
        // so they cannot empty this one.
        Clear();
        Reset();
        for (uint32_t i = 0; i < rec->count; ++i) Add(rec->values[i]);
        Refresh();
        return 0;
      }
      case GameEvtCharNotice207::kNumber: {
        // The groups replace their rows first; the detail box follows.
        const auto* rec = GameEvtRecordOf<GameEvtCharNotice207>(p);
        if (!rec || rec->a != VN_PAGE_UNLOCK_ITEM || !shown_ || shown_ != rec->b) return 0;
        // Only a removal without a successor empties the box here. A successor can reach the box
        // only through Selected(), that is, through the notifications of the group that swapped
        // the row.
        if (!rec->c) Reset();
        return 0;
      }
      default:
        // VnPageAnswer gets the address of pending_ because this class only ever sets the flag;
        // ending the wait is left to the answer. The button is then worked out again.
        if (VnPageAnswer(frameId, VN_PAGE_UNLOCK_ITEM, message, p, &pending_, VN_UITEM_CHILD_BOX, VN_SOUND_UNLOCK))
          Refresh();
        return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // The groups are items of the list inside the scrolling view, not children of the view itself.
  FrId Groups() const { return CtlViewGetContent(Child(VN_UITEM_CHILD_GROUPS)); }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kVnUItemButtonStyle, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }

  // Items the client cannot list are left out rather than failing the whole list.
  void Add(uint32_t item) {
    if (!VnUItemListable(item)) return;
    uint32_t group = VN_UITEM_GROUP_FLAT;
    int32_t child = 0;
    // Items whose category is 0 are split by profession; all others share one flat group. That
    // group uses child id 0, just like the group for any profession, so the two stay distinct only
    // while a list does not mix category 0 with others.
    if (ItCliGetItemMod603(item) == 0) {
      const uint32_t profession = ItCliGetItemProfession(item);
      // VN_PROFESSION_NONE and anything above it fold into group 0, which keeps the group number
      // within what the group's assertion allows.
      group = profession == VN_PROFESSION_NONE || profession > VN_PROFESSION_NONE ? 0 : profession;
      child = int32_t(group);
    }
    // Groups are made on demand, so only professions that have an item in this list get a header.
    FrId frame = CtlFrameListGetItem(Groups(), child);
    if (!frame) frame = CtlFrameListAddFrame(Groups(), kVnUItemGroupStyle, child, VnUnlockItemGroupProc, group);
    EDASSERTMSG(frame, "VnUnlockItem: a group not made");
    if (!frame) return;
    if (CtlFrameListGetItem(FrGetChild(frame, VN_UITEM_GROUP_CHILD_ROWS), int32_t(item))) {
      LOG_AT(2, "VnUnlockItem (item %u): listed twice", item);
      return;
    }
    const uint32_t id = item;
    FrSendMsg(frame, VN_UITEM_GROUP_MSG_ADD, reinterpret_cast<uintptr_t>(&id), 0);
  }

  void Clear() { FrSendMsg(Groups(), 70, 0, 0); }

  // The item of the selected group's selected row, 0 for none.
  uint32_t Selection() const {
    int32_t child = 0;
    // The selection has two levels: the content list knows the selected group, and only that group
    // knows its row. A group that does not answer leaves the item at 0.
    if (!CtlFrameListGetSelection(Groups(), &child)) return 0;
    const FrId group = CtlFrameListGetItem(Groups(), child);
    uint32_t item = 0;
    if (group) FrSendMsg(group, VN_UITEM_GROUP_MSG_SELECTED, reinterpret_cast<uintptr_t>(&item), 0);
    return item;
  }

  void Refresh() {
    const uint32_t item = Selection();
    uint32_t canPay = 0;
    // The price control works this out from the mode and amount it was last given, so those must
    // be sent before Refresh() is called. Without an answer the value stays 0 and the button is
    // disabled.
    FrSendMsg(Child(VN_UITEM_CHILD_PRICE), VN_REWARD_MSG_CAN_PAY, reinterpret_cast<uintptr_t>(&canPay), 0);
    const bool can = !pending_ && item && ItCliItemExists(item) && ItCliGetItemMod614(item) != 0 && canPay == 1;
    FrEnable(Child(VN_UITEM_CHILD_UNLOCK), can ? 1 : 0);
  }

  void Selected(uint32_t item) {
    const FrId summary = Child(VN_UITEM_CHILD_SUMMARY), price = Child(VN_UITEM_CHILD_PRICE);
    if (!item || !ItCliItemExists(item)) {
      Reset();
      return;
    }
    // An amount of 0 means the item is already unlocked: the price is hidden and both controls
    // lose their mode. Otherwise the item's category picks the mode they share.
    const uint32_t amount = ItCliGetItemMod614(item);
    if (amount) {
      const uint32_t mode = VnUnlockItemMode(ItCliGetItemMod603(item));
      FrSendMsg(summary, VN_SUMMARY_MSG_MODE, mode, 0);
      FrSendMsg(price, VN_REWARD_MSG_MODE, mode, 0);
      FrSendMsg(price, VN_REWARD_MSG_AMOUNT, amount, 0);
      FrShow(price, 1);
    } else {
      FrSendMsg(summary, VN_SUMMARY_MSG_MODE, VN_REWARD_MODE_NONE, 0);
      FrSendMsg(price, VN_REWARD_MSG_MODE, VN_REWARD_MODE_NONE, 0);
      FrShow(price, 0);
    }
    const FrId detail = Child(VN_UITEM_CHILD_DETAIL);
    // Stored before the message, which carries this field's address. OnLayout also tests it to
    // decide whether the detail box gets room.
    shown_ = item;
    FrSendMsg(detail, VN_ITEM_MSG_SHOW, reinterpret_cast<uintptr_t>(&shown_), 0);
    FrShow(detail, 1);
    FrRequestLayout(frameId);
    Refresh();
  }

  // Empties the displays around the list but leaves the list's own selection alone; callers that
  // want the rows gone call Clear() first.
  void Reset() {
    const FrId summary = Child(VN_UITEM_CHILD_SUMMARY), price = Child(VN_UITEM_CHILD_PRICE);
    FrSendMsg(summary, VN_SUMMARY_MSG_MODE, VN_REWARD_MODE_NONE, 0);
    FrSendMsg(price, VN_REWARD_MSG_MODE, VN_REWARD_MODE_NONE, 0);
    FrShow(price, 0);
    const FrId detail = Child(VN_UITEM_CHILD_DETAIL);
    FrSendMsg(detail, VN_ITEM_MSG_FORGET, 0, 0);
    FrShow(detail, 0);
    shown_ = 0;
    FrRequestLayout(frameId);
    Refresh();
  }

  void Unlock() {
    // The item comes from the live selection, not from shown_, so the request names the row that
    // is selected at this moment.
    const uint32_t item = Selection();
    EDASSERTMSG(!pending_ && item, "VnUnlockItem: an unlock while pending or without a selection");
    if (pending_ || !item) return;
    const uint8_t quantity = 1;
    // One item with quantity 1. pending_ is set only after a successful send; a failed one returns
    // with the button still usable, as no answer would come to end the wait.
    if (!ChCliSendTransact(VN_PAGE_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 1, &item, &quantity)) return;
    pending_ = true;
    Refresh();
  }

  // True from a sent unlock until its answer; meanwhile Refresh() keeps the button disabled and
  // Unlock() refuses a second request.
  bool pending_ = false;
  // The item in the detail box, 0 for none.
  uint32_t shown_ = 0;
};

}  // namespace

uint32_t VnUnlockItemCategory(int32_t child) {
  // Child 9 maps to index 0 and child 12 to index 3, category 15. The range test keeps other ids
  // from reading outside the table.
  if (child < VN_UITEM_CHILD_CATEGORY_FIRST || child > VN_UITEM_CHILD_CATEGORY_LAST) return VN_UITEM_CATEGORY_NONE;
  return kVnUItemCategories[child - VN_UITEM_CHILD_CATEGORY_FIRST];
}

uint32_t VnUnlockItemMode(uint32_t category) {
  // Category 0 has mode 0, a real mode that differs from VN_REWARD_MODE_NONE.
  if (category == 0) return 0;
  switch (category) {
    case 2: case 5: case 12: case 15: case 22: case 24: case 26: case 27: case 32: return 1;
    default: break;
  }
  // Category 36, for example, falls in this range and gets mode 1, while 23 is in neither set and
  // ends up logged with no mode.
  if (category >= 35 && category <= 41) return 1;
  // No account feature covers an unknown category: the price alone counts.
  LOG_AT(2, "VnUnlockItem: unlock category %u has no reward-point mode", category);
  return VN_REWARD_MODE_NONE;
}

// The icon order differs from the button order, hence a search by category: the tenth button has
// category 12, whose icon is in slot 10, while category 40 on the last button uses slot 9.
uint32_t VnUnlockItemCategorySlot(uint32_t category) {
  for (const auto& row : kVnUItemSlots)
    if (row[0] == category) return row[1];
  return kVnUItemSlotNone;
}

std::u16string VnUnlockItemCategoryTip(uint32_t category) {
  auto one = [](uint32_t name) { return VnUItemText(TextFormatId(kVnUItemTipOne, kVnUItemTipParamFirst, TextFromId(name), 0)); };
  // Takes two finished one-part tips and joins them through a second format, so each name is
  // formatted before it is combined.
  auto two = [](const std::u16string& a, const std::u16string& b) {
    return VnUItemText(
        TextFormatId(kVnUItemTipTwo, kVnUItemTipParamFirst, a.c_str(), kVnUItemTipParamSecond, b.c_str(), 0));
  };
  // These two categories use fixed name ids and skip the lookup by item type below.
  if (category == 40) return one(39906);
  if (category == 12) return two(one(39659), one(39661));
  uint32_t first = GmItemTypeNameId(category, 0x10000), second = GmItemTypeNameId(category, 0x100000);
  // For category 0 the two names appear in the opposite order; the tests below then work on the
  // swapped pair.
  if (category == 0) std::swap(first, second);
  const bool hasFirst = first != kVnUItemNoName, hasSecond = second != kVnUItemNoName;
  if (hasFirst && hasSecond) return two(one(first), one(second));
  if (hasFirst) return one(first);
  if (hasSecond) return one(second);
  LOG_AT(2, "VnUnlockItem: category %u names no item type", category);
  return {};
}

uint32_t VnUnlockItemCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND: VnUItemCatDraw(msg, reinterpret_cast<const FrBackgroundRec*>(p1)); return 0;
    case FR_MSG_CLASS_QUERY: CtlSetTextDrawProc(p1); return 0;
    case FR_MSG_CLASS_FIRST_USE: VnUItemCatOpen(); return 0;
    case FR_MSG_CLASS_LAST_GONE: VnUItemCatClose(); return 0;
    case FR_MSG_ATTACH:
      EDASSERTMSG(!VnUItemCatOf(msg), "VnUnlockItemCategory: a second object for one button");
      // Until the page sends a category the button holds the "none" value, for which no icon slot
      // is found.
      VnUItemCatOf(msg) = VN_UITEM_CATEGORY_NONE + 1;
      VnSetTooltipPlacement(msg->frameId);
      return 0;
    case FR_MSG_DETACH: VnUItemCatOf(msg) = 0; return 0;
    case FR_MSG_MARGINS: {
      if (auto* m = reinterpret_cast<float*>(p2)) m[0] = m[1] = m[2] = m[3] = 0;
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // The size of one icon cell. The page's layout may still shrink the button below it.
      if (rec && rec->answer) *rec->answer = Vec2{32, 32};
      return 0;
    }
    case VN_PROFESSION_MSG_GET: {
      EDASSERTMSG(p1, "VnUnlockItemCategory: no result");
      const uint32_t category = VnUItemCatOf(msg) - 1;
      if (p1) *reinterpret_cast<uint32_t*>(p1) = category;
      return category;
    }
    case VN_PROFESSION_MSG_SET: {
      EDASSERTMSG(p1 <= kVnUItemCategoryMax, "VnUnlockItemCategory: a category above 45");
      // An out-of-range value becomes "no category" after the assertion, so the button ends up
      // without a tooltip instead of keeping the old one.
      const uint32_t category = p1 <= kVnUItemCategoryMax ? uint32_t(p1) : VN_UITEM_CATEGORY_NONE;
      VnUItemCatOf(msg) = category + 1;
      const std::u16string tip = category <= kVnUItemCategoryMax ? VnUnlockItemCategoryTip(category) : std::u16string();
      // The size is in bytes and includes the terminator: a tip of 5 characters is passed as 6 * 2
      // = 12 bytes.
      if (!tip.empty())
        FrSetTooltip(msg->frameId, 0, UiTipTextProc, tip.c_str(), uint32_t((tip.size() + 1) * sizeof(wchar)));
      else
        FrClearTooltip(msg->frameId);
      // The icon is chosen from the stored category at draw time, so a changed category needs a
      // redraw.
      FrInvalidate(msg->frameId);
      return 0;
    }
    default: return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t VnUnlockItemRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The tag is made before the row object, so RefreshTexts can find it from the object's first
      // refresh on. It starts hidden, and only an unlocked item shows it.
      const FrId tag = FrCreate(msg->frameId, kVnUItemTagStyle, VN_UITEM_ROW_CHILD_TAG, CtlTextProc, 0, u"TxtTag");
      CtlTextSetText(tag, TextFromId(kVnUItemTextTag));
      FrShow(tag, 0);
      // The object is built in place in memory from VnItemAlloc and handed to VnItemAttach along
      // with the creation datum, the pointer to the item id. VnItemDetach is its counterpart when
      // the frame goes.
      VnItemAttach(msg, new (VnItemAlloc(sizeof(VnUnlockItemRow))) VnUnlockItemRow(), p1);
      if (const FrId name = FrGetChild(msg->frameId, VN_ITEM_CHILD_NAME))
        FrSendMsg(name, kVnUItemNameColourMsg, kVnUItemNameColour, 0);
      return 0;
    }
    case FR_MSG_DETACH: VnItemDetach(msg); return 0;
    // The tag notifies while the row makes it, before its object is attached.
    case FR_MSG_CHILD_NOTIFY: return FrCallNextProc(msg, p1, p2);
    default: return VnItemProc(msg, p1, p2);
  }
}

uint32_t VnUnlockItemGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnUnlockItemList>(msg, p1, p2);
}

uint32_t VnUnlockItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnUnlockItem>(msg, p1, p2);
}
