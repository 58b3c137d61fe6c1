// The salvage window and its choice rows.
#include "Game/Windows/Inventory/InvSalvageApi.h"

#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtDrawApi.h"

#include <algorithm>

namespace {

// Runs the salvage window and the rows of its list. Attaching copies the creation record and adds
// a row for each component present and, where allowed, one for the materials. The list reports a
// selected row, which sets the choice, the explanation and the picture; the salvage button then
// acts on that choice, with a confirmation if materials are taken while components exist. Rows
// keep their own item and learn of their selection by message. Window and rows each use a
// class-wide picture list, and both share helpers that either place children or measure them.
constexpr uint32_t kInvSvCancelStyle = 0x20000, kInvSvSalvageStyle = 0x20300, kInvSvTextStyle = 0x300,
                   kInvSvListStyle = 0x18300, kInvSvRowStyle = 0x200, kInvSvNameStyle = 7;
constexpr uint32_t kInvSvTextCancel = 24, kInvSvTextYes = 25, kInvSvTextNo = 26;
constexpr uint32_t kInvSvMsgYes = 78, kInvSvMsgNo = 76, kInvSvDialogStyle = 0x254030;
constexpr uint32_t kInvSvBtnClick = 70;
constexpr uint32_t kInvSvNameAll = 255, kInvSvNamePlain = 1, kInvSvTipEnd = 255;
constexpr uint32_t kInvSvParamNumber = 1, kInvSvParamString = 10;
// Items without a materials row, and the definition that has none either.
constexpr uint32_t kInvSvFlagsNoMaterials = 0x100 | 0x1000, kInvSvDefNoMaterials = 1498;
// An item salvaged for its materials as a whole (shown in the materials row).
constexpr uint32_t kInvSvFlagWhole = 0x80000;
// The slot kinds for which the explanation is shown wherever the item lies.
constexpr uint32_t kInvSvSlotKinds[] = {0, 1, 9};
constexpr uint32_t kInvSvStacked = 0x114, kInvSvButtonFirst = 0x89, kInvSvButtonNext = 0x109,
                   kInvSvButtonMeasured = 0x118, kInvSvList = 0x130, kInvSvIcon = 0x94, kInvSvCentred = 6;
constexpr uint32_t kInvSvTop = FR_PLACE_MAX_Y, kInvSvBottom = FR_PLACE_MIN_Y, kInvSvLeft = FR_PLACE_MIN_X;
constexpr float kInvSvButtonWidth = 100, kInvSvImageSide = 32, kInvSvExplainLines = 7;
constexpr float kInvSvRowIconWidth = 39, kInvSvRowIconHeight = 48, kInvSvChoiceSide = 64;
constexpr uint32_t kInvSvTipFrame = 12, kInvSvTipTip = 3;
constexpr uint32_t kInvSvIconSelected = 1;

// ---- Class-wide pictures ---------------------------------------------------------------------
HFrameImageList s_invSvImages = nullptr, s_invSvChoices = nullptr;

// Clearing each pointer after closing makes a second reset harmless and lets the lists be told
// apart from loaded ones.
void InvSvReset() {
  for (HFrameImageList* list : {&s_invSvImages, &s_invSvChoices})
    if (*list) {
      HandleClose(*list);
      *list = nullptr;
    }
}
// The value itself is not used; its initialisation registers the reset while the program's static
// objects are set up.
const bool s_invSvResetRegistered = GmWinResetRegister("InvSalvage", InvSvReset);

// Serves both the first use and the last release of the class, which is why the message is passed
// along.
void InvSvWindowClass(const FrMsgRec* msg) {
  FrImgListForClass(msg, &s_invSvImages, {PIXEL_DXT3, 7, 0, 64, 64, 256, 64, INV_SALVAGE_FILE_IMAGES, 3});
}
void InvSvRowClass(const FrMsgRec* msg) {
  FrImgListForClass(msg, &s_invSvChoices, {PIXEL_DXT3, 7, 18, 64, 64, 256, 256, INV_SALVAGE_FILE_CHOICES, 11});
}

// Places a child, or adds what it would take when measuring.
void InvSvPut(FrId frame, int32_t child, uint32_t flags, FrRect* r, FrSizeSpec* spec, Vec2* running) {
  const FrId c = FrGetChild(frame, child);
  // A missing child takes no space, which lets the window leave out the explanation and a row its
  // second text.
  if (!c) return;
  // A running total means measuring, null means placing. The rows' Stack uses this to do both with
  // one sequence of steps, so the two cannot drift apart.
  if (running)
    FrMeasureInRect(c, flags, r, running, spec);
  else
    FrPlaceInRect(c, flags, r, spec);
}
void InvSvInset(uint32_t edges, FrRect* r, float amount, Vec2* running) {
  if (running)
    FrInsetRectAccum(edges, r, amount, running);
  else
    FrInsetRect(edges, r, amount);
}
// Never hands on null from the item client: an item that is gone or incomplete, or has no name,
// gets the empty text.
const wchar* InvSvName(uint32_t item, uint32_t flags) {
  const wchar* name = InvItemKnown(item) ? ItCliGetItemName(item, flags, 0) : nullptr;
  return name ? name : TextFromId(TextIdEmpty);
}
bool InvSvHasFlag(uint32_t item, uint32_t flags) {
  // The existence test has to come first, since the item's data is read through the returned
  // pointer. One matching bit of flags is enough.
  return ItCliItemExists(item) && (ItCliGetItemData(item)->flags & flags) != 0;
}

// ---- The window ------------------------------------------------------------------------------
class InvSalvage {
 public:
  explicit InvSalvage(FrId frame) : frame_(frame) {}
  ~InvSalvage() {
    // The game view forgets the pending salvage; a stack's stays for the next.
    if (!stack_) {
      // A pair of zeros clears the pending salvage.
      GameEvtItemSalvagePairRec none{0, 0};
      GameEvtSend<GameEvtItemSalvagePair>(&none);
    }
  }

  void Create(const InvSalvageRec& rec) {
    item_ = rec.item;
    kit_ = rec.kit;
    // Taken once at creation. It picks the header, keeps the window open after a materials salvage
    // and stops the destructor from clearing the pending pair. A missing item counts as a single
    // one.
    stack_ = ItCliItemExists(item_) && ItCliGetItemQuantity(item_) > 1;
    FrSetTitle(frame_, TextFromId(INV_SALVAGE_TEXT_TITLE));
    if (Explained()) FrCreate(frame_, kInvSvTextStyle, INV_SALVAGE_CHILD_EXPLAIN, CtlTextMlProc, 0, nullptr);
    const FrId cancel = FrCreate(frame_, kInvSvCancelStyle, INV_SALVAGE_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(cancel, TextFromId(kInvSvTextCancel));
    const FrId salvage = FrCreate(frame_, kInvSvSalvageStyle, INV_SALVAGE_CHILD_SALVAGE, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(salvage, TextFromId(INV_SALVAGE_TEXT_TITLE));
    // The cell is fixed at 0. The picture starts hidden and is shown by Select when the materials
    // are chosen.
    const CtlPairRec picture{reinterpret_cast<uintptr_t>(s_invSvImages), 0};
    const FrId image = FrCreate(frame_, 0, INV_SALVAGE_CHILD_IMAGE, CtlImageListProc,
                                reinterpret_cast<uintptr_t>(&picture), nullptr);
    FrShow(image, 0);
    const FrId list = FrCreate(frame_, kInvSvListStyle, INV_SALVAGE_CHILD_LIST, CtlFrameListSelectProc, 0, nullptr);
    bool any = false;
    // The row id is the component's index, so gaps stay gaps. With components {0, 55, 0} the list
    // gets the single row 1, and selection_ becomes 1.
    for (uint32_t i = 0; i < INV_SALVAGE_COMPONENTS; ++i) {
      components_[i] = rec.components[i];
      if (!components_[i]) continue;
      if (!any) selection_ = i;
      any = true;
      CtlFrameListAddFrame(list, kInvSvRowStyle, int32_t(i), InvSalvageItemProc,
                           reinterpret_cast<uintptr_t>(&components_[i]));
    }
    // The materials row is judged by the named item, not by the item being salvaged.
    // KitWithoutChance reads kit_, which therefore has to be set before this point.
    const bool noMaterials = InvSvHasFlag(rec.named, kInvSvFlagsNoMaterials) ||
                             (ItCliItemExists(rec.named) && ItCliGetItemDefId(rec.named) == kInvSvDefNoMaterials) ||
                             KitWithoutChance();
    if (!noMaterials) {
      // Either the item itself, when it is salvaged as a whole, or 0, which makes the row show the
      // general materials picture and text. The row copies the value when it attaches.
      materialsItem_ = InvSvHasFlag(item_, kInvSvFlagWhole) ? item_ : 0;
      CtlFrameListAddFrame(list, kInvSvRowStyle, int32_t(INV_SALVAGE_MATERIALS), InvSalvageItemProc,
                           reinterpret_cast<uintptr_t>(&materialsItem_));
    }
    // A stack takes its own header even when components are present.
    const uint32_t header = stack_ ? INV_SALVAGE_TEXT_STACK
                            : any  ? INV_SALVAGE_TEXT_COMPONENTS
                                   : INV_SALVAGE_TEXT_MATERIALS_ONLY;
    const FrId head = FrCreate(frame_, kInvSvTextStyle, INV_SALVAGE_CHILD_HEADER, CtlTextMlProc, 0, nullptr);
    CtlTextMlSetText(head, TextFormatId(header, kInvSvParamString, InvSvName(rec.named, kInvSvNameAll), 0));
    // The list selected its first row as it came (which set the texts); a
    // window without rows keeps the materials chosen.
    FrListen(frame_, GameEvtInvItemLeft::kNumber);
  }

  // Runs for each selection the list reports. A row beyond the materials or a component that is
  // not there is ignored, so selection_ keeps its last valid value.
  void Select(uint32_t row) {
    if (row > INV_SALVAGE_MATERIALS || (row < INV_SALVAGE_MATERIALS && !components_[row])) return;
    selection_ = row;
    const FrId explain = FrGetChild(frame_, INV_SALVAGE_CHILD_EXPLAIN);
    if (row == INV_SALVAGE_MATERIALS) {
      FrShow(FrGetChild(frame_, INV_SALVAGE_CHILD_IMAGE), 1);
      if (explain) CtlTextMlSetText(explain, TextFromId(INV_SALVAGE_TEXT_MATERIALS));
    } else {
      // The chance is only put into the explanation here; it is not sent with the salvage.
      const uint32_t chance = KitWithoutChance() ? 0
                                                 : InvSalvageChance(ChCliGetTitleValue(INV_SALVAGE_TITLE_A),
                                                                    ChCliGetTitleValue(INV_SALVAGE_TITLE_B));
      if (explain)
        CtlTextMlSetText(explain, TextFormatId(INV_SALVAGE_TEXT_CHANCE, kInvSvParamNumber, chance, kInvSvParamString,
                                               InvSvName(item_, kInvSvNamePlain), 0));
      FrShow(FrGetChild(frame_, INV_SALVAGE_CHILD_IMAGE), 0);
    }
    // Showing or hiding the picture changes the width left for the explanation, so the children
    // must be placed again.
    FrRequestLayout(frame_);
  }

  // Returns true when the window was destroyed.
  bool Notify(const FrNotifyRec& rec) {
    switch (rec.childId) {
      case INV_SALVAGE_CHILD_CONFIRM:
        // This result confirms the materials salvage. The other one handled below enables the
        // window that Salvage had disabled.
        if (rec.code == DLG_MSG_RESULT_BUTTON6) {
          ItCliSendMsg128();
          FrDestroy(frame_);
          // Detaching deletes this object, so nothing may touch its members after FrDestroy. The
          // same holds for the other returns of true.
          return true;
        }
        if (rec.code == DLG_MSG_RESULT_BUTTON4) FrEnable(frame_, 1);
        return false;
      case INV_SALVAGE_CHILD_CANCEL:
        if (rec.code != CTL_NOTIFY_BTN_CLICKED) return false;
        ItCliSendMsg126();
        FrDestroy(frame_);
        return true;
      // Salvage runs only for a click, as the second operand is skipped for other codes.
      case INV_SALVAGE_CHILD_SALVAGE: return rec.code == CTL_NOTIFY_BTN_CLICKED && Salvage();
      case INV_SALVAGE_CHILD_LIST:
        if (rec.code == CTL_NOTIFY_FLIST_SELECTED) Select(uint32_t(rec.p1));
        return false;
      default: return false;
    }
  }

  bool Salvage() {
    // Disabled before anything is sent, so that the window takes no second choice while a dialog
    // or an answer is awaited.
    FrEnable(frame_, 0);
    // A component is sent by its index and the window closes at once, for a stack as well.
    if (selection_ < INV_SALVAGE_MATERIALS) {
      ItCliSalvageComponent(selection_);
      FrDestroy(frame_);
      return true;
    }
    // The materials are chosen although components exist, so the player is asked first. Nothing is
    // sent until the dialog's result reaches Notify.
    if (components_[0] || components_[1] || components_[2]) {
      UiCtlOpenMsgDialog(frame_, INV_SALVAGE_CHILD_CONFIRM, kInvSvDialogStyle, UiCtlMsgDlgProc,
                         TextFromId(INV_SALVAGE_TEXT_CONFIRM), {{kInvSvMsgYes, kInvSvTextYes}, {kInvSvMsgNo, kInvSvTextNo}});
      return false;
    }
    ItCliSendMsg128();
    // A stack stays, disabled, for the server's next answer.
    if (stack_) return false;
    FrDestroy(frame_);
    return true;
  }

  uint32_t kit() const { return kit_; }

  // The header, the buttons at the bottom, the rows under the header, the
  // materials picture and the explanation under the rows.
  void Layout(const float* size) const {
    // Without a real area there is nothing to divide, and the children keep their places.
    if (size[0] <= 0 || size[1] <= 0) return;
    // Half a line is the gap used throughout the window and its rows.
    const float l = FrGetLineHeight(frame_) / 2;
    FrRect r{0, 0, size[0], size[1]};
    InvSvPut(frame_, INV_SALVAGE_CHILD_HEADER, kInvSvStacked, &r, nullptr, nullptr);
    FrInsetRect(kInvSvTop, &r, l);
    // Placing the buttons uses up the rectangle sideways. The saved edges are put back afterwards
    // so that the list gets the full width again.
    const float left = r.x0, right = r.x1;
    FrSizeSpec button{4, kInvSvButtonWidth, 0, 0, 0, 0, 0};
    InvSvPut(frame_, INV_SALVAGE_CHILD_CANCEL, kInvSvButtonFirst, &r, &button, nullptr);
    button = {4, kInvSvButtonWidth, 0, 0, 0, 0, 0};
    InvSvPut(frame_, INV_SALVAGE_CHILD_SALVAGE, kInvSvButtonNext, &r, &button, nullptr);
    r.x0 = left;
    r.x1 = right;
    FrInsetRect(kInvSvBottom, &r, l);
    InvSvPut(frame_, INV_SALVAGE_CHILD_LIST, kInvSvList, &r, nullptr, nullptr);
    FrInsetRect(kInvSvTop, &r, l);
    // The materials picture takes a column at the left with a gap on either side. While it is
    // hidden, the explanation starts at the window's edge.
    if (const FrId image = FrGetChild(frame_, INV_SALVAGE_CHILD_IMAGE); image && FrIsVisible(image)) {
      FrInsetRect(kInvSvLeft, &r, l);
      FrSizeSpec side{9, kInvSvImageSide, kInvSvImageSide, 0, 0, 0, 0};
      FrPlaceInRect(image, kInvSvIcon, &r, &side);
      FrInsetRect(kInvSvLeft, &r, l);
    }
    // Seven half lines: with a line height of 16 the gap l is 8 and the explanation gets 56.
    FrSizeSpec explain{0x20, 0, kInvSvExplainLines * l, 0, 0, 0, 0};
    InvSvPut(frame_, INV_SALVAGE_CHILD_EXPLAIN, kInvSvStacked, &r, &explain, nullptr);
  }
  Vec2 Measure(const FrPreferredSizeRec& rec) const {
    const float l = FrGetLineHeight(frame_) / 2;
    // An available size of 0 or less means no limit, and a very large number stands in for it.
    FrRect r{0, 0, rec.availWidth > 0 ? rec.availWidth : 100000.0f, rec.availHeight > 0 ? rec.availHeight : 100000.0f};
    Vec2 running{0, 0};
    InvSvPut(frame_, INV_SALVAGE_CHILD_HEADER, kInvSvStacked, &r, nullptr, &running);
    InvSvInset(kInvSvTop, &r, l, &running);
    const float left = r.x0, right = r.x1;
    FrSizeSpec button{4, kInvSvButtonWidth, 0, 0, 0, 0, 0};
    InvSvPut(frame_, INV_SALVAGE_CHILD_CANCEL, kInvSvButtonMeasured, &r, &button, &running);
    r.x0 = left;
    r.x1 = right;
    InvSvInset(kInvSvTop, &r, l, &running);
    FrSizeSpec explain{0x20, 0, kInvSvExplainLines * l, 0, 0, 0, 0};
    InvSvPut(frame_, INV_SALVAGE_CHILD_EXPLAIN, kInvSvStacked, &r, &explain, &running);
    InvSvInset(kInvSvTop, &r, l, &running);
    InvSvPut(frame_, INV_SALVAGE_CHILD_LIST, kInvSvList, &r, nullptr, &running);
    return running;
  }

 private:
  // The explanation is shown for equipment-like slot kinds and for items of
  // the player's own inventory.
  bool Explained() const {
    // The slot kind is asked only for an item that exists; a missing one has no explanation.
    if (!ItCliItemExists(item_)) return false;
    const uint32_t kind = ItCliGetItemSlotKind(item_);
    return std::find(std::begin(kInvSvSlotKinds), std::end(kInvSvSlotKinds), kind) != std::end(kInvSvSlotKinds) ||
           (ItCliHasPlayerInventory() && ItCliGetItemContainer(item_) == ItCliGetFirstBag());
  }
  // A kit the client does not know in full counts as an ordinary one, so the chance then comes
  // from the titles.
  bool KitWithoutChance() const { return InvItemKnown(kit_) && ItCliGetItemMod606(kit_) == INV_SALVAGE_KIT_NO_CHANCE; }

  FrId frame_;
  uint32_t item_ = 0, kit_ = 0;
  // The rows are handed pointers into this array when they are created. An entry of 0 means no
  // such component.
  uint32_t components_[INV_SALVAGE_COMPONENTS] = {0, 0, 0};
  uint32_t materialsItem_ = 0;
  // The materials are the choice until a component or a selected row replaces them, so a window
  // without rows can still be salvaged.
  uint32_t selection_ = INV_SALVAGE_MATERIALS;
  bool stack_ = false;
};

// ---- The rows --------------------------------------------------------------------------------
class InvSalvageRow {
 public:
  explicit InvSalvageRow(FrId frame) : frame_(frame) {}

  // Item 0 is the general materials row. It gets a fixed picture in place of an item image, no
  // second text and no item tooltip.
  void Create(uint32_t item) {
    item_ = item;
    if (item_) {
      const GmItemImageCreateRec icon{0, 0, item_, GM_ITIMG_KIND_ITEM};
      FrCreate(frame_, 0, INV_SALVAGE_ROW_ICON, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&icon), nullptr);
    } else {
      const CtlPairRec picture{reinterpret_cast<uintptr_t>(s_invSvChoices), INV_SALVAGE_CHOICE_NO_ITEM};
      FrCreate(frame_, 0, INV_SALVAGE_ROW_ICON, CtlImageListProc, reinterpret_cast<uintptr_t>(&picture), nullptr);
    }
    const wchar* name = nullptr;
    const wchar* second = nullptr;
    // Both texts stay null for an item whose details are not complete, and the lines below replace
    // them.
    if (InvItemKnown(item_)) ItCliGetItemTexts2(item_, 0, 0, &name, &second);
    // Only the materials row comes without an item: its picture alone does
    // not say what it takes, so it is named by the materials' text.
    const wchar* shown = name ? name : item_ ? TextFromId(TextIdEmpty) : TextFromId(INV_SALVAGE_TEXT_MATERIALS);
    const FrId nameText =
        FrCreate(frame_, 0, INV_SALVAGE_ROW_NAME, CtlTextMlProc, reinterpret_cast<uintptr_t>(shown), nullptr);
    FrSetTextStyle(nameText, kInvSvNameStyle);
    FrSetMouseMask(nameText, 0, ~0u);
    // Whether this child exists also decides the row's arrangement, because Stack looks for it.
    if (item_ && !Whole())
      FrCreate(frame_, 0, INV_SALVAGE_ROW_SECOND, CtlTextMlProc,
               reinterpret_cast<uintptr_t>(second ? second : TextFromId(TextIdEmpty)), nullptr);
    FrListen(frame_, GameEvtUiIconItemChanged::kNumber);
    Tip();
  }

  void SetSelected(bool selected) {
    selected_ = selected;
    // Only an item image is sent the selected flag. The plain picture of a row without an item is
    // left alone, and the border drawn by Paint shows its selection.
    if (item_)
      if (const FrId icon = FrGetChild(frame_, INV_SALVAGE_ROW_ICON))
        FrSendMsg(icon, GM_ITIMG_FLAGS, selected ? kInvSvIconSelected : 0, 0);
    FrInvalidate(frame_);
  }
  void SetItem(uint32_t item) {
    item_ = item;
    FrInvalidate(frame_);
    Tip();
  }
  uint32_t item() const { return item_; }

  void Paint(const FrPaintRec& rec) const {
    // Only the layer of bit 0 is drawn, so the row's art is not added a second time for the
    // others.
    if (!(rec.mask & 1)) return;
    // Measures the icon's place from the other edge than Stack does, so the two must agree. With a
    // height of 64 and a line of 16, b is 56 and the cell spans 8 to 56, half a line from either
    // edge.
    const float b = (rec.client.y1 - rec.client.y0) - FrGetLineHeight(frame_) / 2;
    if (selected_ && InvSlotImageList()) {
      const FrRect cell{rec.client.x0, rec.client.y0 + b - kInvSvRowIconHeight, rec.client.x0 + kInvSvRowIconWidth,
                        rec.client.y0 + b};
      FrAddImageListCell(frame_, &cell, InvSlotImageList(), INV_SALVAGE_SLOT_SELECTED, 0, nullptr);
    }
    UiArtDrawSelectBorder(frame_, &rec.client, 0, selected_ ? 1 : 0, FrIsMouseOver(frame_), nullptr);
  }

  // Icon at the left under the top, the name and second text beside it; a
  // row without a second text centres its name.
  Vec2 Stack(FrRect* r, Vec2* running) const {
    const float l = FrGetLineHeight(frame_) / 2;
    InvSvInset(kInvSvTop, r, l, running);
    FrSizeSpec icon{9, kInvSvRowIconWidth, kInvSvRowIconHeight, 0, 0, 0, 0};
    InvSvPut(frame_, INV_SALVAGE_ROW_ICON, kInvSvIcon, r, &icon, running);
    InvSvInset(kInvSvLeft, r, l, running);
    // With a second text the two are stacked from the top, with a gap between them.
    if (FrGetChild(frame_, INV_SALVAGE_ROW_SECOND)) {
      InvSvPut(frame_, INV_SALVAGE_ROW_NAME, kInvSvStacked, r, nullptr, running);
      InvSvInset(kInvSvTop, r, l, running);
      InvSvPut(frame_, INV_SALVAGE_ROW_SECOND, kInvSvStacked, r, nullptr, running);
    } else {
      // The gap at the bottom matches the one already taken at the top, so the name is centred
      // beside the icon.
      InvSvInset(kInvSvBottom, r, l, running);
      InvSvPut(frame_, INV_SALVAGE_ROW_NAME, kInvSvCentred, r, nullptr, running);
    }
    InvSvInset(kInvSvTop, r, l, running);
    // The total has a meaning only while measuring; the caller that places the children ignores
    // the result.
    return running ? *running : Vec2{0, 0};
  }

 private:
  bool Whole() const { return InvSvHasFlag(item_, kInvSvFlagWhole); }
  void Tip() const {
    if (!item_) return;
    // The tooltip's data is the item followed by an end value, passed with its size in bytes.
    const uint32_t tip[2] = {item_, kInvSvTipEnd};
    FrSetTooltip(frame_, 0, GmTipItemProc, tip, sizeof tip);
    FrSetTooltipPlacement(frame_, kInvSvTipFrame, kInvSvTipTip, Vec2{0, 0});
  }

  FrId frame_;
  uint32_t item_ = 0;
  bool selected_ = false;
};

}  // namespace

uint32_t InvSalvageChance(uint32_t a, uint32_t b) {
  // Starts at 50 percent and loses 3 for each point of the two values together: a sum of 0 gives
  // 50, a sum of 10 about 20.
  const float percent = (0.5f - 0.03f * float(a + b)) * 100.0f;
  // From a sum of 17 on the result is negative. It is caught here because converting a negative
  // float to an unsigned number is undefined. Fractions are cut off, not rounded.
  return percent > 0 ? uint32_t(percent) : 0;
}

// Null before the class is first used and after a reset.
HFrameImageList InvSalvageImages() { return s_invSvImages; }
HFrameImageList InvSalvageRowChoices() { return s_invSvChoices; }

uint32_t InvSalvageProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    // The class messages are handled before the object is looked up, as they concern the shared
    // pictures and not one window.
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE: InvSvWindowClass(msg); return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: {
      // Without a creation record all ids stay 0, and the window opens with no component rows.
      InvSalvageRec rec{};
      if (const auto* words = reinterpret_cast<const InvSalvageRec*>(CtlCreationDatum(p1))) rec = *words;
      CTL_OBJECT_NEW(InvSalvage, msg, true, msg->frameId)->Create(rec);
      return 0;
    }
    case FR_MSG_DETACH: CtlObjectDelete<InvSalvage>(msg); return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvSalvage* window = CtlObject<InvSalvage>(msg);
  if (!window) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_CLOSE_QUERY:
      // Closing is cancelling: the cancel button sends it and destroys the window.
      if (p2) *reinterpret_cast<uint32_t*>(p2) = 1;
      // The cancel button's notification can destroy the window before this call returns, so the
      // answer is written first and window is not used afterwards.
      FrSendMsg(FrGetChild(msg->frameId, INV_SALVAGE_CHILD_CANCEL), kInvSvBtnClick, 0, 0);
      return 1;
    case FR_MSG_CHILD_NOTIFY:
      if (p1) window->Notify(*reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    case FR_MSG_SIZE_CHANGED: window->Layout(reinterpret_cast<const float*>(p1)); return 0;
    case FR_MSG_PREFERRED_SIZE:
      if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
        *rec->answer = window->Measure(*rec);
      return 0;
    case GameEvtInvItemLeft::kNumber:
      // The window closes when its kit leaves the inventory. Testing for a nonzero id keeps a
      // window without a kit from matching an empty record.
      if (const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p1); rec && rec->itemId && rec->itemId == window->kit())
        FrDestroy(msg->frameId);
      return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t InvSalvageItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE: InvSvRowClass(msg); return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: {
      // The rows share the inventory slots' cells (one picture file, one layout).
      InvSlotImagesAcquire();
      const auto* item = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p1));
      CTL_OBJECT_NEW(InvSalvageRow, msg, true, msg->frameId)->Create(item ? *item : 0);
      return 0;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<InvSalvageRow>(msg);
      // Released after the row is deleted, so the row never outlives its hold on the pictures.
      InvSlotImagesRelease();
      return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvSalvageRow* row = CtlObject<InvSalvageRow>(msg);
  if (!row) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      // The next procedures paint first and the row adds its cell and border after them; their
      // result is still what is returned.
      const uint32_t result = FrCallNextProc(msg, p1, p2);
      row->Paint(*reinterpret_cast<const FrPaintRec*>(p1));
      return result;
    }
    // A click only notifies. The row does not mark itself selected but waits for the select
    // message below.
    case FR_MSG_MOUSE_DOWN: CtlNotifyCode7B(msg->frameId); return 0;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      FrRect r{0, 0, size[0], size[1]};
      // The same steps answer the preferred size below, there with a running total.
      row->Stack(&r, nullptr);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer) {
        FrRect r{0, 0, rec->availWidth > 0 ? rec->availWidth : 100000.0f,
                 rec->availHeight > 0 ? rec->availHeight : 100000.0f};
        Vec2 running{0, 0};
        row->Stack(&r, &running);
        // Keeps a row with short texts tall enough for the icon and half a line above and below
        // it: with a line height of 16 that is at least 64.
        running.y = std::max(running.y, FrGetLineHeight(msg->frameId) + kInvSvRowIconHeight);
        *rec->answer = running;
      }
      return 0;
    case INV_SALVAGE_ROW_UNSELECT: row->SetSelected(false); return 0;
    case INV_SALVAGE_ROW_SELECT: row->SetSelected(true); return 0;
    case INV_SALVAGE_ROW_ITEM: row->SetItem(uint32_t(p1)); return 0;
    case GameEvtUiIconItemChanged::kNumber:
      // Row item 0 is excluded, so the general materials row does not repaint for an event that
      // carries 0.
      if (row->item() && GameEvtValueOf<GameEvtUiIconItemChanged>(p1) == row->item()) FrInvalidate(msg->frameId);
      return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}
