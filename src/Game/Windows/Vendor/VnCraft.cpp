// The craft page: the crafter's offers with their formulas' costs, the
// chosen one with a quantity bounded by what the player can pay, the
// materials he lacks in red, and the craft, which hands over the gold and
// whole material stacks, smallest first, for the items.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"
#include "Ui/UiErrorApi.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Shows what a crafter offers and sends the craft request, with the work split between a page, its
// rows and two kinds of cost pane. The page feeds inventory events into the shared material cache
// and tells the rows which material changed. Each row works out from the cache, the gold and the
// points how many pieces are possible and passes the costs to its panes. The detail row, a row of
// the same class, also tells the page whether the craft button may be used. Craft reads item and
// quantity back from that row. The cache must exist before the first row is made.
constexpr uint32_t kVnCraftHelpStyle = 0x40000, kVnCraftGoldStyle = 0xC000, kVnCraftGoldTextStyle = 0x10000,
                   kVnCraftListStyle = 0x20000, kVnCraftListContentStyle = 0x18000, kVnCraftDetailStyle = 0x1001,
                   kVnCraftBtnStyle = 0x20002, kVnCraftExitStyle = 0x20000;
constexpr uint32_t kVnCraftRowGoldStyle = 0x20300, kVnCraftRowFormulaStyle = 0x3300, kVnCraftRowPointsStyle = 0x301,
                   kVnCraftRowQuantityStyle = 0x301, kVnCraftMaterialStyle = 0x301, kVnCraftChildStyle = 0x300,
                   kVnCraftCountStyle = 0x20300;
constexpr uint32_t kVnCraftTextHelp = 975, kVnCraftTextGold = 1043, kVnCraftTextCraft = 972, kVnCraftTextExit = 967,
                   kVnCraftTextTooMany = 976, kVnCraftTextNumber = 4, kVnCraftTextAmount = 2506,
                   kVnCraftTextPoints = 69952, kVnCraftTextNeed = 973, kVnCraftTextShort = 974,
                   kVnCraftTextUnnamed = 3;
constexpr uint32_t kVnCraftGoldColour = 0xFFFFEAB8, kVnCraftPointsShort = 0xFFFF0000, kVnCraftPointsPlain = 0xFFFFFFFF;
constexpr uint32_t kVnCraftMsgThirdColour = 77, kVnCraftMsgCell = 72, kVnCraftTipFlags = 4096, kVnCraftTipFrame = 10, kVnCraftTipTip = 3;
constexpr uint32_t kVnCraftCounterPoints = 13;
// Definitions from kVnCraftDefNone upward have no formula. The same value stands for an unknown
// formula in the record sent to the materials pane, which then shows no entries.
constexpr uint32_t kVnCraftDefNone = 1498, kVnCraftMaterialsShown = 4;
constexpr uint32_t kVnCraftFlagSingle = 0x2, kVnCraftFlagStackable = 0x80000, kVnCraftCapSingle = 1,
                   kVnCraftCapStackable = 250, kVnCraftCapPlain = 10;
constexpr uint32_t kVnCraftRowDouble = 8;
constexpr float kVnCraftIcon = 16;

// The shared material icons (41 cells of 16 x 16) and the skill point image.
HFrameImageList s_vnCraftIcons = nullptr;
HGrMaterial s_vnCraftPointImage = nullptr;
// One line per offer without a formula, not one per refresh.
uint32_t s_vnCraftLogged = 0;
// The open craft pages: two craft notices make two pages, which share the one
// material cache; the last page to go destroys it.
uint32_t s_vnCraftPages = 0;
// Brings the shared state back to its start. The handles must become null after closing, because
// the first use of the point pane's class loads its image only if there is none.
const bool s_vnCraftReset = GmWinResetRegister("VnCraft", [] {
  s_vnCraftPages = 0;
  HandleCloseSafe(s_vnCraftIcons);
  HandleCloseSafe(s_vnCraftPointImage);
  s_vnCraftIcons = nullptr;
  s_vnCraftPointImage = nullptr;
  s_vnCraftLogged = 0;
});

// An offer's formula row and batch factor; false (logged once) for an item
// without a definition, which the server may offer: it crafts nothing.
struct VnCraftFormula {
  const ConstItemFormulaRec* row = nullptr;
  uint32_t definition = kVnCraftDefNone, batch = 0;
  // Zero if there is no row or no list, so loops over the materials do not run. Material and
  // Amount do not check and may be called only for j below Count.
  uint32_t Count() const { return row && row->list ? row->count : 0; }
  // The list is flat, with material and amount in turn: 7, 5, 12, 2 means 5 of material 7 and 2 of
  // material 12.
  uint32_t Material(uint32_t j) const { return row->list[2 * j]; }
  uint32_t Amount(uint32_t j) const { return row->list[2 * j + 1]; }
};
// out is reset first, so after a false it holds no row and kVnCraftDefNone, which ShowCosts can
// still pass on as an empty formula.
bool VnCraftFormulaOf(uint32_t item, VnCraftFormula* out) {
  *out = {};
  if (!item || !ItCliItemExists(item)) return false;
  const uint32_t definition = ItCliGetItemDefId(item);
  if (definition >= kVnCraftDefNone) {
    if (s_vnCraftLogged != item) LOG_AT(2, "VnCraft (item %u): an offer without a formula, nothing to craft", item);
    s_vnCraftLogged = item;
    return false;
  }
  out->row = ConstItemFormula(definition);
  out->definition = definition;
  // The batch factor multiplies each material amount, but not the gold or the points.
  out->batch = ItCliGetItemBatch(item);
  return true;
}

// The most pieces the player can pay for, before the cap of the item's kind.
uint64_t VnCraftAfford(const VnCraftFormula& f) {
  // A formula that costs nothing keeps this start value; VnCraftLargest then applies the cap.
  uint64_t most = UINT32_MAX;
  // A zero cost is skipped, as it limits nothing and would divide by zero. With 1000 gold and a
  // cost of 300 the gold allows 3; with 120 of a material, an amount of 5 and a batch factor of
  // 10, that material allows 2, and the result is 2.
  if (f.row->a) most = std::min<uint64_t>(most, GmGoldPlayerCarried() / f.row->a);
  if (f.row->b) most = std::min<uint64_t>(most, ChCliGetCharWord(kVnCraftCounterPoints) / f.row->b);
  for (uint32_t j = 0; j < f.Count(); ++j) {
    // A material with no need (a batch factor of 0) limits nothing.
    const uint64_t each = uint64_t(f.Amount(j)) * f.batch;
    if (each) most = std::min<uint64_t>(most, VnElementCacheGetTotal(f.Material(j)) / each);
  }
  return most;
}

// An owned copy, empty for null, so that a text does not depend on its source while another one is
// looked up or formatted.
std::u16string VnCraftCopy(const wchar* text) { return text ? std::u16string(text) : std::u16string(); }

void VnCraftTip(FrId frame, const wchar* text) {
  const std::u16string tip = VnCraftCopy(text);
  // The size is in bytes and includes the closing zero: a tip of 3 characters is passed as 8
  // bytes.
  FrSetTooltip(frame, kVnCraftTipFlags, UiTipTextProc, tip.c_str(), uint32_t((tip.size() + 1) * sizeof(wchar)));
}

// ---- The row ----------------------------------------------------------------------------------
class VnCraftRow : public VnItem {
 public:
  // The quantity edit exists only in the detail row; rows in the list show the costs of one piece.
  void MakeChildren(FrId row) {
    FrCreate(row, kVnCraftRowGoldStyle, VN_CRAFT_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
    FrCreate(row, kVnCraftRowFormulaStyle, VN_CRAFT_ROW_CHILD_FORMULA, VnCraftMaterialsProc, 0, u"Formula");
    FrCreate(row, kVnCraftRowPointsStyle, VN_CRAFT_ROW_CHILD_POINTS, VnCraftPaneProc, 0, u"SkillPoint");
    if (FrTestStyle(row, VN_ITEM_STYLE_DETAIL))
      FrCreate(row, kVnCraftRowQuantityStyle, VN_CRAFT_ROW_CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
  }

  void RefreshTexts(uint32_t apply) override {
    VnItem::RefreshTexts(apply);
    Refresh(apply);
  }

  // Works in two modes. With apply set the row starts afresh: the quantity goes back to 1 and the
  // page is told even if nothing changed. With 0 only a stock, gold or point change is followed,
  // and the page hears of it only when craftable flips.
  void Refresh(uint32_t apply) {
    if (!item || !ItCliItemExists(item)) return;
    const uint32_t most = VnCraftLargest(item);
    uint32_t quantity = 1;
    if (const FrId edit = Detail() ? FrGetChild(frame, VN_CRAFT_ROW_CHILD_QUANTITY) : 0) {
      // The maximum goes in before the quantity is set or read, so the edit already knows its
      // limit.
      FrSendMsg(edit, VN_QUANTITY_MSG_MAXIMUM, most, 0);
      FrShow(edit, most > 1);
      if (apply) FrSendMsg(edit, VN_QUANTITY_MSG_SET, 1, 0);
      // At least one, so the costs of a piece are shown even when the player cannot pay for it.
      quantity = std::max<uint32_t>(FrSendMsg(edit, VN_QUANTITY_MSG_GET, 0, 0), 1);
    }
    ShowCosts(quantity);
    const bool can = most != 0;
    if (!apply && can == craftable) return;
    craftable = can;
    RefreshIcon();
    // Only the detail row reports, since the craft button depends on the chosen offer alone.
    if (Detail()) FrNotifyParent(frame, VN_CRAFT_ROW_NOTIFY_CRAFTABLE, craftable ? 1 : 0, 0);
  }

  void ShowCosts(uint32_t quantity) {
    VnCraftFormula f;
    const bool known = VnCraftFormulaOf(item, &f);
    // The products are made in 64 bits and cut to the largest 32-bit value for the message:
    // 40000000 times 250 would otherwise wrap and show a much smaller cost.
    const uint64_t gold = known ? uint64_t(f.row->a) * quantity : 0;
    const uint64_t points = known ? uint64_t(f.row->b) * quantity : 0;
    FrSendMsg(FrGetChild(frame, VN_CRAFT_ROW_CHILD_GOLD), GM_GOLD_MSG_SET, uint32_t(std::min<uint64_t>(gold, UINT32_MAX)),
              0);
    const FrId pane = FrGetChild(frame, VN_CRAFT_ROW_CHILD_POINTS);
    FrSendMsg(pane, VN_CRAFT_MSG_SET, uint32_t(std::min<uint64_t>(points, UINT32_MAX)), 0);
    FrShow(pane, known && f.row->b != 0);
    // The record lives on the stack, so the pane has to read it while it handles the message.
    const VnCraftFormulaRec rec{f.definition, f.batch, quantity};
    FrSendMsg(FrGetChild(frame, VN_CRAFT_ROW_CHILD_FORMULA), VN_CRAFT_MSG_SET, reinterpret_cast<uintptr_t>(&rec), 0);
  }

  bool Uses(uint32_t material) const {
    // Stock sends VN_ELEMENT_NONE when it cannot tell the material, so each row has to take itself
    // as affected.
    if (material == VN_ELEMENT_NONE) return true;
    VnCraftFormula f;
    if (!VnCraftFormulaOf(item, &f)) return false;
    for (uint32_t j = 0; j < f.Count(); ++j)
      if (f.Material(j) == material) return true;
    return false;
  }

  // The state last worked out by Refresh, kept so that a change can be told from a repeat.
  bool craftable = false;
};

VnCraftRow* VnCraftRowOf(const FrMsgRec* msg) {
  EDASSERTMSG(msg->userData && *msg->userData, "VnCraftRow: no object");
  // The slot holds a VnItem pointer, so the cast goes through that type before it goes down to the
  // row.
  return static_cast<VnCraftRow*>(reinterpret_cast<VnItem*>(*msg->userData));
}

// ---- The page ---------------------------------------------------------------------------------
class VnCraft : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_CRAFT, "VnCraft: no record of page kind 3");
    FrListen(frameId, GameEvtCharService199::kNumber);
    FrListen(frameId, GameEvtCharService205::kNumber);
    FrListen(frameId, GameEvtInvItemPlaced::kNumber);
    FrListen(frameId, GameEvtInvItemLeft::kNumber);
    FrListen(frameId, GameEvtItemChanged::kNumber);
    // Built by the first page only, and before any row is made, because a row needs the material
    // totals to work out its largest quantity.
    if (s_vnCraftPages++ == 0) VnElementCacheBuild();
    Text(VN_CRAFT_CHILD_HELP, kVnCraftHelpStyle, u"TxtHelp", kVnCraftTextHelp);
    FrCreate(frameId, kVnCraftGoldStyle, VN_CRAFT_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
    Text(VN_CRAFT_CHILD_GOLD_TEXT, kVnCraftGoldTextStyle, u"TxtGold", kVnCraftTextGold);
    CtlTextMlSetColor(Child(VN_CRAFT_CHILD_GOLD_TEXT), kVnCraftGoldColour);
    const FrId view = FrCreate(frameId, kVnCraftListStyle, VN_CRAFT_CHILD_LIST, UiCtlViewProc, 0, u"ListItems");
    CtlViewCreateContent(view, kVnCraftListContentStyle, CtlFrameListSelectProc, 0);
    FrAddHandler(view, UiCtlPanelProc, 0);
    const uint32_t none = 0;
    // Hidden and without an item until an offer is selected. The button below likewise stays
    // disabled until the detail row reports that the offer can be crafted.
    FrShow(FrCreate(frameId, kVnCraftDetailStyle, VN_CRAFT_CHILD_DETAIL, VnCraftRowProc,
                    reinterpret_cast<uintptr_t>(&none), u"Detail"),
           0);
    Button(VN_CRAFT_CHILD_CRAFT, kVnCraftBtnStyle, u"BtnCraft", kVnCraftTextCraft);
    FrEnable(Child(VN_CRAFT_CHILD_CRAFT), 0);
    Button(VN_CRAFT_CHILD_EXIT, kVnCraftExitStyle, u"BtnExit", kVnCraftTextExit);
    const FrId items = CtlViewGetContent(view);
    // The condition on rec leaves a page without a record with an empty list.
    for (uint32_t i = 0; rec && i < rec->count; ++i) {
      uint32_t id = rec->values[i];
      // An offer whose details have not arrived has no name to show yet.
      if (!id || !ItCliItemExists(id) || !(ItCliGetItemState(id) & IT_STATE_COMPLETE)) {
        LOG_AT(2, "VnCraft (item %u): an offer the client does not hold whole", id);
        continue;
      }
      // The item id is the row's code, so an offer named twice in the record gets one row.
      if (CtlFrameListGetItem(items, int32_t(id))) continue;
      CtlFrameListAddFrame(items, 0, int32_t(id), VnCraftRowProc, reinterpret_cast<uintptr_t>(&id));
    }
    FrApplyForm(frameId, u"VnCraft");
  }

  void OnDetach() override {
    // The test for zero comes before the decrement, because the reset may have cleared the count
    // while a page was still open; otherwise the count would wrap to its largest value.
    if (s_vnCraftPages && --s_vnCraftPages == 0) VnElementCacheDestroy();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_CRAFT_CHILD_LIST: OnList(n); return;
      case VN_CRAFT_CHILD_DETAIL:
        if (n->code == VN_CRAFT_ROW_NOTIFY_CRAFTABLE) {
          // The page keeps a copy of what the detail row last reported, so Enable need not ask the
          // row.
          craftable_ = n->p1 != 0;
          Enable();
        }
        return;
      case VN_CRAFT_CHILD_EXIT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      case VN_CRAFT_CHILD_CRAFT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Craft();
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // The answer to a craft is looked for first; once VnPageAnswer has taken the message, the
    // button is worked out again from pending_, which went in by address.
    if (VnPageAnswer(frameId, VN_PAGE_CRAFT, message, p, &pending_, VN_CRAFT_CHILD_BOX, VN_SOUND_CRAFT)) {
      Enable();
      return 0;
    }
    if (message == GameEvtInvItemPlaced::kNumber || message == GameEvtInvItemLeft::kNumber) {
      // The two events are read through the same slot record, so one branch serves both.
      const GameEvtInvItemSlotRec* rec = GameEvtRecordOf<GameEvtInvItemPlaced>(p);
      if (!rec || !ItCliCheckRange4(rec->bagIndex)) return 0;
      const bool placed = message == GameEvtInvItemPlaced::kNumber;
      // The cache says whether the item concerned it. Only then are the rows told, which spares
      // them a refresh for items that are no crafting material. The cache must be changed first,
      // since the rows read their totals from it.
      if (placed ? VnElementCacheAddItem(rec->itemId) : VnElementCacheRemoveItem(rec->itemId)) Stock(rec->itemId);
    } else if (message == GameEvtItemChanged::kNumber) {
      const uint32_t item = GameEvtValueOf<GameEvtItemChanged>(p);
      if (VnElementCacheUpdateItem(item)) Stock(item);
    }
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Text(int32_t id, uint32_t style, const wchar* name, uint32_t text) {
    CtlTextSetText(FrCreate(frameId, style, id, CtlTextProc, 0, name), TextFromId(text));
  }
  void Button(int32_t id, uint32_t style, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, style, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }
  void Enable() { FrEnable(Child(VN_CRAFT_CHILD_CRAFT), craftable_ && !pending_ ? 1 : 0); }

  // A material's stock changed: the detail row, then every offer.
  void Stock(uint32_t item) {
    // An item that has left may no longer be held by the client, or not whole. Its material cannot
    // be read then, and VN_ELEMENT_NONE makes every row refresh.
    const bool known = ItCliItemExists(item) && (ItCliGetItemState(item) & IT_STATE_COMPLETE);
    const uint32_t material = known ? ItCliGetItemMod592(item) : VN_ELEMENT_NONE;
    FrSendMsg(Child(VN_CRAFT_CHILD_DETAIL), VN_CRAFT_ROW_MSG_STOCK, material, 0);
    const FrId items = CtlViewGetContent(Child(VN_CRAFT_CHILD_LIST));
    int32_t child = 0;
    // Each step starts from the child code that the step before it wrote.
    for (FrId row = CtlFrameListStep(items, CTL_FLIST_FIRST, 0, &child); row;
         row = CtlFrameListStep(items, CTL_FLIST_NEXT, child, &child))
      FrSendMsg(row, VN_CRAFT_ROW_MSG_STOCK, material, 0);
  }

  void OnList(const FrNotifyRec* n) {
    const FrId detail = Child(VN_CRAFT_CHILD_DETAIL);
    if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1) {
      const auto* inner = reinterpret_cast<const FrNotifyRec*>(n->p1);
      // A double on a row goes to the craft button, so Craft is entered only by the button's click
      // notification.
      if (inner->code == kVnCraftRowDouble) FrSendMsg(Child(VN_CRAFT_CHILD_CRAFT), 70, 0, 0);
    } else if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
      const FrId row = CtlFrameListGetItem(CtlViewGetContent(Child(VN_CRAFT_CHILD_LIST)), int32_t(n->p1));
      EDASSERTMSG(row, "VnCraft: a selected row that does not exist");
      if (!row) return;
      uint32_t item = 0;
      FrSendMsg(row, VN_ITEM_MSG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&item));
      // The item is handed over before the row is shown, so the detail does not appear with the
      // previous offer.
      FrSendMsg(detail, VN_ITEM_MSG_SHOW, reinterpret_cast<uintptr_t>(&item), 0);
      FrShow(detail, 1);
    } else if (n->code == CTL_NOTIFY_FLIST_DESELECTED) {
      FrSendMsg(detail, VN_ITEM_MSG_FORGET, 0, 0);
      FrShow(detail, 0);
      // Cleared by hand, because a detail row without an item leaves Refresh early and reports
      // nothing.
      craftable_ = false;
      Enable();
    }
  }

  void Craft() {
    const FrId detail = Child(VN_CRAFT_CHILD_DETAIL);
    uint32_t item = 0;
    FrSendMsg(detail, VN_ITEM_MSG_GET_ITEM2, 0, reinterpret_cast<uintptr_t>(&item));
    EDASSERTMSG(item, "VnCraft: a craft without an item");
    // pending_ is tested here as well as in Enable, so a click that still arrives after a request
    // sends no second one.
    if (!item || pending_ || !ItCliItemExists(item)) return;
    uint32_t quantity = 0;
    FrSendMsg(detail, VN_ROW_MSG_QUANTITY, 0, reinterpret_cast<uintptr_t>(&quantity));
    VnCraftFormula f;
    // The request carries the number of pieces in a byte, so only 1 to 255 pass; the caps in
    // VnCraftLargest stay below that.
    if (!quantity || quantity > UINT8_MAX || !VnCraftFormulaOf(item, &f)) {
      LOG_AT(2, "VnCraft (item %u): %u pieces cannot be crafted", item, quantity);
      return;
    }
    const uint64_t gold = uint64_t(f.row->a) * quantity;
    // Chosen at the moment of the click, from the cache as it then stands.
    const std::vector<uint32_t> stacks = VnCraftStacks(item, quantity);
    if (stacks.size() > VN_CRAFT_STACKS_MAX) {
      // The box of an earlier refusal has the same child id and has to go before a new one is
      // made.
      if (const FrId old = Child(VN_CRAFT_CHILD_BOX)) FrDestroy(old);
      UiMessageBoxCreate(frameId, VN_CRAFT_CHILD_BOX, TextFromId(kVnCraftTextTooMany), 0, 0);
      return;
    }
    // Refused rather than cut to 32 bits, which would send a smaller price than the formula asks.
    if (gold > UINT32_MAX) {
      LOG_AT(2, "VnCraft (item %u): a cost beyond the request's field", item);
      return;
    }
    const uint8_t pieces = uint8_t(quantity);
    // No quantities are passed for the stacks, as they go whole; the number of pieces belongs to
    // the item asked for.
    if (!ChCliSendTransact(VN_PAGE_CRAFT, uint32_t(gold), uint32_t(stacks.size()), stacks.data(), nullptr, 0, 1, &item,
                           &pieces))
      return;
    // Reached only if the request went out, so a failed send leaves the button as it was.
    pending_ = true;
    Enable();
  }

  bool craftable_ = false, pending_ = false;
};

// ---- The materials pane and its entries ----------------------------------------------------
FrId VnCraftEntry(FrId pane, int32_t j) { return FrGetChild(pane, j); }

// The entry is the icon with the count to its left, never lower than the icon: a count of 12 by 14
// gives 28 by 16.
Vec2 VnCraftMaterialMeasure(FrId entry) {
  const FrId count = FrGetChild(entry, VN_CRAFT_MATERIAL_CHILD_COUNT);
  const Vec2 text = count ? FrGetPreferredSize(count, Vec2{0, 0}) : Vec2{0, 0};
  return Vec2{kVnCraftIcon + std::max(text.x, 0.0f), std::max(kVnCraftIcon, text.y)};
}

void VnCraftMaterialSet(FrId entry, const VnCraftMaterialRec& rec) {
  // The cell is set only for a material in range and with the icons loaded; for a material out of
  // range the icon is hidden.
  if (const FrId icon = FrGetChild(entry, VN_CRAFT_MATERIAL_CHILD_ICON)) {
    if (rec.material < VN_ELEMENT_MATERIALS && s_vnCraftIcons)
      FrSendMsg(icon, kVnCraftMsgCell, VnCraftMaterialCell(rec.material), 0);
    FrShow(icon, rec.material < VN_ELEMENT_MATERIALS);
  }
  // Carrying exactly what is required is not short.
  const bool short_ = rec.carried < rec.required;
  if (const FrId count = FrGetChild(entry, VN_CRAFT_MATERIAL_CHILD_COUNT)) {
    CtlTextSetText(count, TextFormatId(kVnCraftTextNumber, 1, rec.required, 0));
    CtlTextMlSetColor(count, short_ ? VN_CRAFT_COLOUR_SHORT : VN_CRAFT_COLOUR_PLAIN);
  }
  // The rest only makes the tooltip, which entries without the tip style do not have.
  if (!FrTestStyle(entry, VN_CRAFT_STYLE_TIP)) return;
  const wchar* name = rec.material < VN_ELEMENT_MATERIALS ? ItCliGetItemTypeName(rec.material) : nullptr;
  // A null or empty name is replaced by the text for unnamed ones. The result is copied because it
  // becomes an argument of the next formatting call.
  const std::u16string material = VnCraftCopy(name && name[0] ? name : TextFromId(kVnCraftTextUnnamed));
  const std::u16string s = VnCraftCopy(TextFormatId(kVnCraftTextAmount, 1, rec.required, 10, material.c_str(), 0));
  // The difference is taken only when the material is short, so the unsigned subtraction cannot
  // wrap: 50 required and 30 carried reports 20.
  VnCraftTip(entry, short_ ? TextFormatId(kVnCraftTextShort, 10, s.c_str(), 1, rec.required - rec.carried, 0)
                           : TextFormatId(kVnCraftTextNeed, 10, s.c_str(), 0));
}

}  // namespace

// Cells 38 and 40 are swapped in relation to the material numbers; the others match.
uint32_t VnCraftMaterialCell(uint32_t material) { return material == 38 ? 40 : material == 40 ? 38 : material; }

// The most pieces on offer for an item, 0 if it has no formula or the player cannot pay for one.
// Rows use it as the limit of the quantity edit and to tell whether the offer can be crafted.
uint32_t VnCraftLargest(uint32_t item) {
  VnCraftFormula f;
  if (!VnCraftFormulaOf(item, &f)) return 0;
  uint64_t most = VnCraftAfford(f);
  const uint32_t flags = ItCliGetItemData(item)->flags;
  // The single flag is tested first and wins when both are set. If the player can pay for 12, a
  // single item gives 1, a stackable one 12 and a plain one 10.
  const uint32_t cap = flags & kVnCraftFlagSingle      ? kVnCraftCapSingle
                       : flags & kVnCraftFlagStackable ? kVnCraftCapStackable
                                                       : kVnCraftCapPlain;
  return uint32_t(std::min<uint64_t>(most, cap));
}

std::vector<uint32_t> VnCraftStacks(uint32_t item, uint32_t quantity) {
  std::vector<uint32_t> stacks;
  VnCraftFormula f;
  if (!VnCraftFormulaOf(item, &f)) return stacks;
  for (uint32_t j = 0; j < f.Count(); ++j) {
    // Widened before multiplying, as amount, batch factor and quantity together can exceed 32
    // bits.
    const uint64_t need = uint64_t(f.Amount(j)) * (uint64_t(f.batch) * quantity);
    if (!need) continue;
    uint64_t sum = 0;
    // The cursor starts again for each material, so its stacks are walked from the first.
    int32_t cursor = 0;
    // Stacks are added until their sum reaches the need, so the last one may overshoot. For a need
    // of 60 with stacks of 20, 30 and 50 all three are taken, 100 in total.
    while (sum < need) {
      const uint32_t stack = VnElementCacheNext(f.Material(j), &cursor);
      // The cache has no more stacks of this material. The list is returned as far as it got,
      // without a sign that it falls short, so the quantity should be held to VnCraftLargest
      // beforehand.
      if (!stack) break;
      stacks.push_back(stack);
      sum += ItCliItemExists(stack) ? ItCliGetItemQuantity(stack) : 0;
    }
  }
  return stacks;
}

uint32_t VnCraftProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnCraft>(msg, p1, p2);
}

uint32_t VnCraftRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      auto* row = new (VnItemAlloc(sizeof(VnCraftRow))) VnCraftRow();
      // The children come before the object is attached, so a refresh of the attached row finds
      // its panes. Until then the slot is empty, which the child notification below has to test.
      row->MakeChildren(msg->frameId);
      FrListen(msg->frameId, GameEvtCharCounterChanged::kNumber);
      FrListen(msg->frameId, GameEvtInvCarriedGold::kNumber);
      VnItemAttach(msg, row, p1);
      FrApplyForm(msg->frameId,
                  FrTestStyle(msg->frameId, VN_ITEM_STYLE_DETAIL) ? u"VnCraft-Item-Detail" : u"VnCraft-Item");
      return 0;
    }
    case FR_MSG_DETACH: VnItemDetach(msg); return 0;
    case FR_MSG_CHILD_NOTIFY: {
      // Children notify while the row makes them, before its object is attached.
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      // A new quantity changes only the costs shown, not the maximum or whether the offer can be
      // crafted, so ShowCosts is enough. An edit that reports 0 is shown as 1.
      if (n && n->childId == VN_CRAFT_ROW_CHILD_QUANTITY && n->code == VN_QUANTITY_NOTIFY_CHANGED && *msg->userData)
        if (VnCraftRow* row = VnCraftRowOf(msg); row->item && ItCliItemExists(row->item))
          row->ShowCosts(std::max<uint32_t>(uint32_t(n->p1), 1));
      return FrCallNextProc(msg, p1, p2);
    }
    case VN_ROW_MSG_QUANTITY: {
      const FrId edit = FrGetChild(msg->frameId, VN_CRAFT_ROW_CHILD_QUANTITY);
      EDASSERTMSG(VnCraftRowOf(msg)->item && edit && p2, "VnCraftRow: a quantity without an item, the edit or a result");
      // A row in the list has no edit and answers 0. The value goes out both through p2 and as the
      // result.
      const uint32_t value = edit ? FrSendMsg(edit, VN_QUANTITY_MSG_GET, 0, 0) : 0;
      if (p2) *reinterpret_cast<uint32_t*>(p2) = value;
      return value;
    }
    case VN_CRAFT_ROW_MSG_STOCK:
      // Rows whose formula does not use the material skip the work.
      if (VnCraftRow* row = VnCraftRowOf(msg); row->item && row->Uses(uint32_t(p1))) row->Refresh(0);
      return 0;
    case GameEvtCharCounterChanged::kNumber:
      // Other counters do not enter the costs and are ignored.
      if (GameEvtValueOf<GameEvtCharCounterChanged>(p1) == kVnCraftCounterPoints) VnCraftRowOf(msg)->Refresh(0);
      return 0;
    case GameEvtInvCarriedGold::kNumber:
      if (VnCraftRow* row = VnCraftRowOf(msg); row->Detail()) row->Refresh(0);
      return 0;
    default: return VnItemProc(msg, p1, p2);
  }
}

// The pane shows a formula's materials for a quantity; no object of its own.
uint32_t VnCraftMaterialsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The pane hands its count and tip styles down, so its own creator decides how the entries
      // look.
      const uint32_t style = kVnCraftMaterialStyle | (FrTestStyle(frame, VN_CRAFT_STYLE_COUNT) ? VN_CRAFT_STYLE_COUNT : 0) |
                             (FrTestStyle(frame, VN_CRAFT_STYLE_TIP) ? VN_CRAFT_STYLE_TIP : 0);
      // The entries are made once, hidden, with child ids 0 to 3, and are filled again for each
      // formula instead of being created anew.
      for (int32_t j = 0; j < int32_t(kVnCraftMaterialsShown); ++j)
        FrShow(FrCreate(frame, style, j, VnCraftMaterialProc, 0, u"Material"), 0);
      FrSetMouseMask(frame, 0, ~0u);
      if (msg->userData) *msg->userData = 0;
      return 0;
    }
    case FR_MSG_DETACH:
      if (msg->userData) *msg->userData = 0;
      return 0;
    case VN_CRAFT_MSG_SET: {
      const auto* rec = reinterpret_cast<const VnCraftFormulaRec*>(p1);
      const ConstItemFormulaRec* row =
          rec && rec->definition < kVnCraftDefNone ? ConstItemFormula(rec->definition) : nullptr;
      // A formula with more materials shows only the first four; VnCraftAfford and VnCraftStacks
      // still go through the whole list.
      const uint32_t count = row && row->list ? std::min(row->count, kVnCraftMaterialsShown) : 0;
      for (uint32_t j = 0; j < kVnCraftMaterialsShown; ++j) {
        const FrId entry = VnCraftEntry(frame, int32_t(j));
        if (j < count) {
          const uint32_t material = row->list[2 * j];
          // An amount of 5 with a batch factor of 10 and a quantity of 3 needs 150. The product is
          // made in 64 bits and cut to the field's 32 below.
          const uint64_t required = uint64_t(row->list[2 * j + 1]) * rec->batch * rec->quantity;
          const VnCraftMaterialRec m{material, uint32_t(std::min<uint64_t>(required, UINT32_MAX)),
                                     material < VN_ELEMENT_MATERIALS && VnElementCacheExists()
                                         ? VnElementCacheGetTotal(material)
                                         : 0};
          FrSendMsg(entry, VN_CRAFT_MSG_SET, reinterpret_cast<uintptr_t>(&m), 0);
        }
        FrShow(entry, j < count);
      }
      // The entries shown and their widths may have changed, so the pane has to be placed again.
      FrRefreshPlacement(frame);
      return 0;
    }
    case FR_MSG_SIZE_CHANGED: {
      // The shown entries from the last, right to left from the right edge, centred.
      const auto* size = reinterpret_cast<const float*>(p1);
      if (!size) return 0;
      float right = size[0];
      // The last entry goes to the right edge and the others to its left in order. In a pane 100
      // wide, a first entry of 28 and a second of 30 start at 42 and 70. Hidden entries leave no
      // gap.
      for (int32_t j = int32_t(kVnCraftMaterialsShown) - 1; j >= 0; --j) {
        const FrId entry = VnCraftEntry(frame, j);
        if (!entry || !FrIsVisible(entry)) continue;
        const Vec2 want = VnCraftMaterialMeasure(entry);
        right -= want.x;
        FrSetRect(entry, Vec2{right, (size[1] - want.y) / 2}, want);
      }
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (!rec || !rec->answer) return 0;
      // Only visible entries count, added up in width and with the tallest for the height, which
      // agrees with how the size case places them.
      Vec2 total{0, 0};
      for (int32_t j = 0; j < int32_t(kVnCraftMaterialsShown); ++j) {
        const FrId entry = VnCraftEntry(frame, j);
        if (!entry || !FrIsVisible(entry)) continue;
        const Vec2 want = VnCraftMaterialMeasure(entry);
        total.x += want.x;
        total.y = std::max(total.y, want.y);
      }
      *rec->answer = total;
      return 0;
    }
    default: return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t VnCraftMaterialProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      // One call serves the first use and the end of the class; it gets the message and can tell
      // the two apart by it.
      FrImgListForClass(msg, &s_vnCraftIcons, {PixelFormat(19), 1, 0, 16, 16, 128, 128, 143027, 41});
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: {
      // The entry, not its parts, takes the pointer: its tooltip names the material.
      if (FrTestStyle(frame, VN_CRAFT_STYLE_COUNT))
        FrSetMouseMask(FrCreate(frame, kVnCraftCountStyle, VN_CRAFT_MATERIAL_CHILD_COUNT, CtlTextProc, 0, u"TxtCount"),
                       0, ~0u);
      // Starts at cell 0; VnCraftMaterialSet picks the right one when a material is known.
      const CtlPairRec cell{reinterpret_cast<uintptr_t>(s_vnCraftIcons), 0};
      FrSetMouseMask(FrCreate(frame, kVnCraftChildStyle, VN_CRAFT_MATERIAL_CHILD_ICON, CtlImageListProc,
                              reinterpret_cast<uintptr_t>(&cell), u"ImgMaterial"),
                     0, ~0u);
      if (FrTestStyle(frame, VN_CRAFT_STYLE_TIP)) {
        FrSetMouseMask(frame, 16, ~0u);
        FrSetTooltipPlacement(frame, kVnCraftTipFrame, kVnCraftTipTip, Vec2{0, 0});
      } else {
        FrSetMouseMask(frame, 0, ~0u);
      }
      // The record at creation is optional: the materials pane passes none and sends
      // VN_CRAFT_MSG_SET later.
      if (const auto* rec = reinterpret_cast<const VnCraftMaterialRec*>(CtlCreationDatum(p1)))
        VnCraftMaterialSet(frame, *rec);
      if (msg->userData) *msg->userData = 0;
      return 0;
    }
    case FR_MSG_DETACH:
      if (msg->userData) *msg->userData = 0;
      return 0;
    case VN_CRAFT_MSG_SET:
      if (const auto* rec = reinterpret_cast<const VnCraftMaterialRec*>(p1)) VnCraftMaterialSet(frame, *rec);
      // A longer or shorter count changes the entry's preferred width.
      FrRefreshPlacement(frame);
      return 0;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      if (!size) return 0;
      // The icon is a square no higher than the entry, at the right edge, with the count directly
      // to its left. In 40 by 12 the icon is 12 wide and starts at 28, and a count of 10 starts at
      // 18.
      const float s = std::min(size[1], kVnCraftIcon);
      if (const FrId icon = FrGetChild(frame, VN_CRAFT_MATERIAL_CHILD_ICON))
        FrSetRect(icon, Vec2{size[0] - s, (size[1] - s) / 2}, Vec2{s, s});
      if (const FrId count = FrGetChild(frame, VN_CRAFT_MATERIAL_CHILD_COUNT)) {
        const Vec2 want = FrGetPreferredSize(count, Vec2{0, 0});
        FrSetRect(count, Vec2{size[0] - s - want.x, 0}, Vec2{want.x, size[1]});
      }
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) *rec->answer = VnCraftMaterialMeasure(frame);
      return 0;
    }
    default: return FrCallNextProc(msg, p1, p2);
  }
}

// The skill point pane: the cost beside the skill point image, red when the
// player lacks points.
uint32_t VnCraftPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
      // Kept in a variable shared by all panes, so it is loaded only while there is none and
      // released when the class has no more frames.
      if (!s_vnCraftPointImage) {
        wchar name[FILE_NAME_CHARS];
        FileIdToName(329774, name);
        if (HGrTexture texture = GrTextureLoad(name, 48)) {
          const uint32_t code = 7, stage = 18;
          s_vnCraftPointImage = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, 0x3E0, 0);
          // The texture was needed only to make the material, so the local handle is given back
          // here.
          HandleClose(texture);
        } else {
          // Not fatal: the panes are then made without an image and still show the number.
          LOG_AT(2, "VnCraftPane: the skill point image is missing");
        }
      }
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_CLASS_LAST_GONE:
      HandleCloseSafe(s_vnCraftPointImage);
      s_vnCraftPointImage = nullptr;
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: {
      // The pane, not its parts, takes the pointer: its tooltip names the cost.
      const FrId text = FrCreate(frame, kVnCraftChildStyle, VN_CRAFT_PANE_CHILD_TEXT, CtlTextMlProc, 0, u"TxtPoints");
      FrSendMsg(text, kVnCraftMsgThirdColour, kVnCraftPointsPlain, 0);
      FrSetMouseMask(text, 0, ~0u);
      const CtlImgRec image{s_vnCraftPointImage, Vec2{1, 1}, Vec2{0, 0}, Vec2{kVnCraftIcon, kVnCraftIcon}};
      FrSetMouseMask(FrCreate(frame, kVnCraftChildStyle, VN_CRAFT_PANE_CHILD_IMAGE, CtlImgProc,
                              s_vnCraftPointImage ? reinterpret_cast<uintptr_t>(&image) : 0, u"ImgPoints"),
                     0, ~0u);
      FrSetMouseMask(frame, 16, 0);
      if (msg->userData) *msg->userData = 0;
      return 0;
    }
    case FR_MSG_DETACH:
      if (msg->userData) *msg->userData = 0;
      return 0;
    case VN_CRAFT_MSG_SET: {
      // The points are read at the moment of the message. The pane does not listen for changes
      // itself; the row sends the cost again when the counter changes.
      const uint32_t amount = uint32_t(p1), held = ChCliGetCharWord(kVnCraftCounterPoints);
      const FrId text = FrGetChild(frame, VN_CRAFT_PANE_CHILD_TEXT);
      CtlTextMlSetText(text, TextFormatId(kVnCraftTextNumber, 1, amount, 0));
      const std::u16string s = VnCraftCopy(
          TextFormatId(kVnCraftTextAmount, 1, amount, 10, VnCraftCopy(TextFromId(kVnCraftTextPoints)).c_str(), 0));
      const bool short_ = held < amount;
      FrSendMsg(text, kVnCraftMsgThirdColour, short_ ? kVnCraftPointsShort : kVnCraftPointsPlain, 0);
      // As with the materials, the difference is formatted only when the points are short, so it
      // cannot wrap.
      VnCraftTip(frame, short_ ? TextFormatId(kVnCraftTextShort, 10, s.c_str(), 1, amount - held, 0)
                               : TextFormatId(kVnCraftTextNeed, 10, s.c_str(), 0));
      FrRefreshPlacement(frame);
      return 0;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      if (!size) return 0;
      // Text and image are placed from the same rectangle, the text first, so the image comes
      // after the number.
      FrRect room{0, 0, size[0], size[1]};
      if (const FrId text = FrGetChild(frame, VN_CRAFT_PANE_CHILD_TEXT))
        FrPlaceInRect(text, FR_PLACE_USE_X | FR_PLACE_MIN_X | FR_PLACE_CENTRE, &room, nullptr);
      if (const FrId image = FrGetChild(frame, VN_CRAFT_PANE_CHILD_IMAGE))
        FrPlaceInRect(image, FR_PLACE_MIN_X | FR_PLACE_CENTRE, &room, nullptr);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (!rec || !rec->answer) return 0;
      const FrId text = FrGetChild(frame, VN_CRAFT_PANE_CHILD_TEXT), image = FrGetChild(frame, VN_CRAFT_PANE_CHILD_IMAGE);
      const Vec2 a = text ? FrGetPreferredSize(text, Vec2{0, 0}) : Vec2{0, 0};
      const Vec2 b = image ? FrGetPreferredSize(image, Vec2{0, 0}) : Vec2{0, 0};
      *rec->answer = Vec2{a.x + b.x, std::max(a.y, b.y)};
      return 0;
    }
    default: return FrCallNextProc(msg, p1, p2);
  }
}
