// The account storage window, its pages and its tabs.
#include "Game/Windows/Inventory/InvAccountApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Inventory/InvBagApi.h"
#include "Game/Windows/Inventory/InvElementApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>

namespace {

// Builds a tabbed window over the storage bags, with gold, deposit and withdraw buttons above the
// pages, and moves gold between carried and stored. InvAccountProcOwn owns one InvAccount per
// frame and routes messages to it; clicks, dialog answers and page changes come back through
// Notify. Two further procs are layered on: InvAccountTabProc on the tabs and InvAccountPagesProc
// on their parent, so an item dropped on a tab travels tab, parent, page. The tabs share one
// counted picture list. Tab and page ids are bitwise inverses, which all this lookup relies on.
constexpr uint32_t kInvAcPagesStyle = 0x22300, kInvAcGoldStyle = 0x10300, kInvAcButtonStyle = 0x20300;
constexpr uint32_t kInvAcNotifyChanged = 6;
constexpr uint32_t kInvAcDragGold = 3, kInvAcAnswerGold = 5, kInvAcAnswerItem = 5;
constexpr uint32_t kInvAcBtnClick = 70, kInvAcPageShow = 77;
constexpr uint32_t kInvAcPlaceStacked = FR_PLACE_USE_Y | FR_PLACE_MAX_Y | FR_PLACE_CENTRE;  // 0x112
constexpr uint32_t kInvAcEdge = FR_PLACE_MAX_Y;
constexpr float kInvAcGoldHeight = 24, kInvAcButtonWidth = 120;
constexpr uint32_t kInvAcMinWidth = 250, kInvAcMinHeight = 400;
constexpr uint32_t kInvAcTipFrame = 10, kInvAcTipTip = 5;
constexpr uint32_t kInvAcTabTimer = 0, kInvAcTabLayer = 5;
constexpr uint32_t kInvAcTabStageOp = 7, kInvAcTabStageFlags = 18, kInvAcTabPage = 256;
constexpr uint32_t kInvAcNoKind = 41;

// Indexed by page, with the material page as the last entry. The picture cells don't follow page
// order: page 4 uses cell 8, while page 8 uses cell 4. Both tables must stay in step with the page
// numbers.
constexpr uint32_t kInvAcTabIcons[INV_ACCOUNT_STORAGE_PAGES + 1] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 16, 17};
constexpr uint32_t kInvAcTabTexts[INV_ACCOUNT_STORAGE_PAGES + 1] = {
    47760, 47761, 47762, 47763, 87534, 87535, 87536, 87537, 87538, 100282, 100283, 100284, 100285, 100279, 18435};

// ---- The tabs' shared pictures -------------------------------------------------------------
struct InvAcTabClass {
  HFrameImageList images = nullptr;
  // Number of attached tabs. The list is loaded when this goes from 0 to 1 and closed when it
  // returns to 0.
  uint32_t live = 0;
};
InvAcTabClass s_invAcTabs;

// Clears the count together with the handle, so a tab that detaches after a reset finds live at 0
// and neither wraps the count nor closes the list twice.
void InvAcTabsReset() {
  if (s_invAcTabs.images) HandleClose(s_invAcTabs.images);
  s_invAcTabs = {};
}
const bool s_invAcTabsResetRegistered = GmWinResetRegister("InvAccountTab", InvAcTabsReset);

void InvAcTabsAdd() {
  // The post-increment tests the old count: the first tab reads 0 and goes on to load, later ones
  // only add themselves.
  if (s_invAcTabs.live++) return;
  EDASSERTMSG(!s_invAcTabs.images, "InvAccountTab: the tab pictures loaded twice");
  wchar name[FILE_NAME_CHARS];
  FileIdToName(INV_ACCOUNT_TAB_FILE, name);
  s_invAcTabs.images = FrImgListLoad(PIXEL_DXT3, kInvAcTabStageOp, kInvAcTabStageFlags, 32, 32, kInvAcTabPage,
                                     kInvAcTabPage, name, INV_ACCOUNT_TAB_CELLS);
}
void InvAcTabsRemove() {
  if (!s_invAcTabs.live) return;
  if (--s_invAcTabs.live == 0) InvAcTabsReset();
}

// A tab's page id (tab ids are the page ids inverted).
uint32_t InvAcTabPage(FrId tab) { return uint32_t(~FrGetChildId(tab)); }

// Whether a tab takes an item dragged over it: any item on a storage tab,
// only a material on the material tab.
bool InvAcTabTakes(uint32_t page, uint32_t item) {
  if (page != INV_ACCOUNT_MATERIAL_PAGE) return true;
  // The item is checked as known before its kind is read; kInvAcNoKind is the kind that marks it
  // as not a material.
  return InvItemKnown(item) && ItCliGetItemMod592(item) != kInvAcNoKind;
}

// ---- The window ----------------------------------------------------------------------------
class InvAccount {
 public:
  explicit InvAccount(FrId frame) : frame_(frame) {}

  // Runs once, from the attach message, after the object exists, so notifications sent by the
  // children during the build already reach Notify.
  void Create(bool materials) {
    const uint32_t panes = std::min(ItCliHasPlayerInventory() ? ItCliGetStoragePaneCount() : 0u,
                                    INV_ACCOUNT_STORAGE_PAGES);
    const FrId pages = FrCreate(frame_, kInvAcPagesStyle, INV_ACCOUNT_CHILD_PAGES, UiCtlPagesProc, 0, nullptr);
    FrAddHandler(pages, InvAccountPagesProc, 0);
    // One pane without materials gives style 0: a single titled page and no dressed tab. Two
    // panes, or materials with any number of panes, give tabs. Panes are counted before bags
    // without slots are skipped.
    const uint32_t style = materials || panes > 1 ? INV_ACCOUNT_PAGE_TABBED : 0;
    // Held in a local before any page is added, because Notify overwrites the preference whenever
    // the pages report a change.
    const uint32_t chosen = PrGetValue(INV_ACCOUNT_PREF_PAGE);
    for (uint32_t p = 0; p < panes; ++p) {
      const uint32_t bag = p + INV_ACCOUNT_FIRST_STORAGE_BAG;
      // A skipped bag leaves a gap instead of renumbering: if p = 2 has no slots, the pages keep
      // ids 0, 1 and 3. Icons, captions and the saved page therefore stay tied to the same bag.
      if (!ItCliGetBagSlotCount(bag)) continue;
      const FrId page = CtlPageAddPage(pages, u"", CtlPageSpec{style, int32_t(p), InvBagProc, bag});
      if (!style && page) FrSetTitle(page, TextFromId(INV_ACCOUNT_TEXT_SINGLE));
      DressTab(pages, p, style);
      if (p == chosen) FrSendMsg(pages, kInvAcPageShow, p, 0);
    }
    // The material page has a fixed id, so its tab and saved choice don't shift with the number of
    // storage panes.
    if (materials) {
      CtlPageAddPage(pages, u"",
                     CtlPageSpec{INV_ACCOUNT_PAGE_TABBED, int32_t(INV_ACCOUNT_MATERIAL_PAGE), InvBagElementProc,
                                 INV_ACCOUNT_MATERIAL_BAG});
      DressTab(pages, INV_ACCOUNT_MATERIAL_PAGE, INV_ACCOUNT_PAGE_TABBED);
      if (chosen == INV_ACCOUNT_MATERIAL_PAGE) FrSendMsg(pages, kInvAcPageShow, INV_ACCOUNT_MATERIAL_PAGE, 0);
    }
    const FrId gold = FrCreate(frame_, kInvAcGoldStyle, INV_ACCOUNT_CHILD_GOLD, GmGoldProc, 0, nullptr);
    FrAddHandler(gold, UiCtlPanelBackgroundProc, 0);
    const FrId deposit = FrCreate(frame_, kInvAcButtonStyle, INV_ACCOUNT_CHILD_DEPOSIT, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(deposit, TextFromId(INV_ACCOUNT_TEXT_DEPOSIT));
    const FrId withdraw = FrCreate(frame_, kInvAcButtonStyle, INV_ACCOUNT_CHILD_WITHDRAW, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(withdraw, TextFromId(INV_ACCOUNT_TEXT_WITHDRAW));
    // Room for a storage page of five columns under the gold and the buttons
    // before the pages have told what they need.
    FrSetMinSize(frame_, kInvAcMinWidth, kInvAcMinHeight);
    FrSetMouseMask(frame_, FrMaskDrop, 0);
    FrListen(frame_, GameEvtInvCarriedGold::kNumber);
    FrListen(frame_, GameEvtInvStorageGold::kNumber);
    // Sets the first state, as no gold event has arrived yet. It must follow the creation of both
    // buttons, which are looked up by child id.
    EnableButtons();
  }
  // A tab shows its page's icon: its caption stays empty.
  static void DressTab(FrId pages, uint32_t page, uint32_t style) {
    if (!(style & INV_ACCOUNT_PAGE_TABBED)) return;
    // Page 0 has tab -1 and page 3 has tab -4. The tab can be found only once CtlPageAddPage has
    // run for that page.
    if (const FrId tab = FrGetChild(pages, ~int32_t(page))) FrAddHandler(tab, InvAccountTabProc, 0);
  }

  // Each button needs something at the source and room at the destination, so both depend on both
  // amounts. An amount exactly at its limit already disables the button that would add to it.
  void EnableButtons() const {
    const uint32_t s = GmGoldPlayerStorage(), c = GmGoldPlayerCarried();
    FrEnable(FrGetChild(frame_, INV_ACCOUNT_CHILD_DEPOSIT), c > 0 && s < GM_GOLD_STORAGE_LIMIT);
    FrEnable(FrGetChild(frame_, INV_ACCOUNT_CHILD_WITHDRAW), s > 0 && c < GM_GOLD_CARRIED_LIMIT);
  }

  // With a limit of 0 nothing happens, and with 1 there is no amount to choose, so it moves at
  // once. Anything larger opens a dialog whose answer comes back through Notify to Move.
  void Deposit() const {
    const uint32_t m = GmGoldDepositLimit();
    if (!m) return;
    const uint32_t s = GmGoldPlayerStorage(), c = GmGoldPlayerCarried();
    if (m == 1) {
      // ItCliMoveGold takes the new totals, carried first and stored second, not the difference:
      // carrying 1 with 500 stored sends 0 and 501.
      ItCliMoveGold(c - 1, s + 1);
      return;
    }
    OpenDialog(INV_ACCOUNT_CHILD_DEPOSIT_DIALOG, GM_GOLD_EDIT_STYLE_DEPOSIT, INV_ACCOUNT_TEXT_DEPOSIT_PROMPT,
               INV_ACCOUNT_TEXT_DEPOSIT_OK);
  }
  // The mirror of Deposit, with the same three cases: carrying 20 with 1 stored sends 21 and 0
  // without a dialog.
  void Withdraw() const {
    const uint32_t m = GmGoldWithdrawLimit();
    if (!m) return;
    const uint32_t s = GmGoldPlayerStorage(), c = GmGoldPlayerCarried();
    if (m == 1) {
      ItCliMoveGold(c + 1, s - 1);
      return;
    }
    OpenDialog(INV_ACCOUNT_CHILD_WITHDRAW_DIALOG, GM_GOLD_EDIT_STYLE_WITHDRAW, INV_ACCOUNT_TEXT_WITHDRAW_PROMPT,
               INV_ACCOUNT_TEXT_WITHDRAW_OK);
  }
  void OpenDialog(int32_t child, uint32_t style, uint32_t prompt, uint32_t ok) const {
    // An open dialog of the same kind is replaced, so its child id stays unique. Deposit and
    // withdraw have separate ids and can be open together.
    if (const FrId open = FrGetChild(frame_, child)) FrDestroy(open);
    // This record lives only until the method returns; the dialog must take what it needs from it
    // during FrCreate and not keep the pointer.
    const GmGoldSplitRec rec{TextFromId(prompt), TextFromId(ok)};
    if (const FrId dialog = FrCreate(frame_, style, child, GmGoldAmountDlgProc, reinterpret_cast<uintptr_t>(&rec), nullptr))
      FrAddHandler(dialog, UiCtlDlgProc, 0);
  }
  // The amount chosen in a dialog; a dialog's amount beyond what may move
  // now (the gold changed while it was open) is cut to it.
  void Move(int32_t child, uint32_t amount) const {
    // The totals are read afresh here, not remembered from when the dialog opened. If 100 was
    // chosen but the limit is now 60, then 60 carried and 10 stored become 0 and 70. The
    // arithmetic is unsigned, so the cut must come before the subtraction.
    const uint32_t s = GmGoldPlayerStorage(), c = GmGoldPlayerCarried();
    if (child == INV_ACCOUNT_CHILD_DEPOSIT_DIALOG) {
      amount = std::min(amount, GmGoldDepositLimit());
      if (amount) ItCliMoveGold(c - amount, s + amount);
    } else {
      amount = std::min(amount, GmGoldWithdrawLimit());
      if (amount) ItCliMoveGold(c + amount, s - amount);
    }
  }

  // One code serves every child, and the meaning of p1 depends on the sender: a page number from
  // the pages, a drag record from the gold, an amount from a dialog.
  void Notify(const FrNotifyRec& rec) const {
    if (rec.code != kInvAcNotifyChanged) return;
    switch (rec.childId) {
      // Saves the page that Create shows the next time the window is built.
      case INV_ACCOUNT_CHILD_PAGES: PrSetValue(INV_ACCOUNT_PREF_PAGE, uint32_t(rec.p1)); return;
      case INV_ACCOUNT_CHILD_GOLD:
        // A storage coin dragged and taken somewhere: withdraw.
        if (const auto* drag = reinterpret_cast<const FrDragMsgRec*>(rec.p1); drag && drag->answer)
          FrSendMsg(FrGetChild(frame_, INV_ACCOUNT_CHILD_WITHDRAW), kInvAcBtnClick, 0, 0);
        return;
      case INV_ACCOUNT_CHILD_DEPOSIT: Deposit(); return;
      case INV_ACCOUNT_CHILD_WITHDRAW: Withdraw(); return;
      case INV_ACCOUNT_CHILD_DEPOSIT_DIALOG:
      case INV_ACCOUNT_CHILD_WITHDRAW_DIALOG: Move(rec.childId, uint32_t(rec.p1)); return;
      default: return;
    }
  }

  // A null running total makes Stack place the children; Measure passes a real one and nothing is
  // moved. Sharing Stack keeps the measured and placed layouts in agreement.
  void Layout(const float* size) const {
    FrRect r{0, 0, size[0], size[1]};
    Stack(&r, nullptr);
  }
  Vec2 Measure(const FrPreferredSizeRec& rec) const {
    // An available size of zero or less counts as unbounded and is replaced by a very large one.
    FrRect r{0, 0, rec.availWidth > 0 ? rec.availWidth : 100000.0f, rec.availHeight > 0 ? rec.availHeight : 100000.0f};
    Vec2 running{0, 0};
    Stack(&r, &running);
    return running;
  }

 private:
  // The gold, the buttons under it, the pages in the rest; measuring adds
  // up what placing would take.
  void Stack(FrRect* r, Vec2* running) const {
    // The rectangle is passed from step to step, so call order is stacking order and the pages
    // must come last to get the rest. With a line height of 20, the gaps are 10 after the gold and
    // 20 after the buttons.
    const float line = FrGetLineHeight(frame_);
    FrSizeSpec goldSpec{8, 0, kInvAcGoldHeight, 0, 0, 0, 0};
    Put(INV_ACCOUNT_CHILD_GOLD, r, &goldSpec, running);
    Inset(r, line / 2, running);
    for (int32_t button : {INV_ACCOUNT_CHILD_DEPOSIT, INV_ACCOUNT_CHILD_WITHDRAW}) {
      FrSizeSpec spec{4, kInvAcButtonWidth, 0, 0, 0, 0, 0};
      Put(button, r, &spec, running);
    }
    Inset(r, line, running);
    Put(INV_ACCOUNT_CHILD_PAGES, r, nullptr, running);
  }
  void Put(int32_t child, FrRect* r, FrSizeSpec* spec, Vec2* running) const {
    const FrId frame = FrGetChild(frame_, child);
    // A child that doesn't exist takes no room, though the gaps around it remain.
    if (!frame) return;
    if (running)
      FrMeasureInRect(frame, kInvAcPlaceStacked, r, running, spec);
    else
      FrPlaceInRect(frame, kInvAcPlaceStacked, r, spec);
  }
  static void Inset(FrRect* r, float amount, Vec2* running) {
    if (running)
      FrInsetRectAccum(kInvAcEdge, r, amount, running);
    else
      FrInsetRect(kInvAcEdge, r, amount);
  }

  // The only state kept. Children are looked up by id on each use, so a destroyed dialog leaves no
  // stale handle here.
  FrId frame_;
};

}  // namespace

// A page past the material page gives 0, which is also page 0's own cell, so the result can't be
// used to detect a bad page.
uint32_t InvAccountTabIcon(uint32_t page) { return page <= INV_ACCOUNT_MATERIAL_PAGE ? kInvAcTabIcons[page] : 0; }
uint32_t InvAccountTabText(uint32_t page) { return page <= INV_ACCOUNT_MATERIAL_PAGE ? kInvAcTabTexts[page] : 0; }
// Null while no tab is attached; callers must not keep the handle beyond the last tab's life.
HFrameImageList InvAccountTabImages() { return s_invAcTabs.images; }

// Attach and detach are handled before the object lookup because they create and delete that
// object. Other messages arriving without an object are passed on.
uint32_t InvAccountProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The creation datum is read as an array of words whose second one, when nonzero, asks for
      // the material page. Without a datum there is none.
      const auto* rec = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p1));
      CTL_OBJECT_NEW(InvAccount, msg, true, msg->frameId)->Create(rec && rec[1] != 0);
      return 0;
    }
    case FR_MSG_DETACH: CtlObjectDelete<InvAccount>(msg); return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  const InvAccount* window = CtlObject<InvAccount>(msg);
  if (!window) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_DROP:
      // Dropped gold clicks the deposit button, so it takes the same path through Notify and
      // Deposit as a real click.
      if (const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1); drag && drag->kind == kInvAcDragGold)
        FrSendMsg(FrGetChild(msg->frameId, INV_ACCOUNT_CHILD_DEPOSIT), kInvAcBtnClick, 0, 0);
      return 0;
    case FR_MSG_DRAG_OVER:
      // Gold is refused with 0 when nothing can be deposited. For other kinds of drag the answer
      // is left untouched.
      if (const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1); drag && drag->kind == kInvAcDragGold)
        *reinterpret_cast<uint32_t*>(drag->answer) = GmGoldDepositLimit() > 0 ? kInvAcAnswerGold : 0;
      return 0;
    case FR_MSG_CHILD_NOTIFY: window->Notify(*reinterpret_cast<const FrNotifyRec*>(p1)); return 0;
    case FR_MSG_SIZE_CHANGED: window->Layout(reinterpret_cast<const float*>(p1)); return 0;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) *rec->answer = window->Measure(*rec);
      return 0;
    }
    case GameEvtInvCarriedGold::kNumber:
    case GameEvtInvStorageGold::kNumber: window->EnableButtons(); return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t InvAccountPagesProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_CHILD_NOTIFY) return FrCallNextProc(msg, p1, p2);
  const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
  // Negative child ids are tabs, so only a tab's drop is taken here and other notifications
  // continue down the chain. Tab -3, for example, leads to page 2.
  if (!rec || rec->childId >= 0 || rec->code != INV_ACCOUNT_TAB_NOTIFY_DROP) return FrCallNextProc(msg, p1, p2);
  // A drop on a tab goes to its page as if dropped there.
  if (const FrId page = FrGetChild(msg->frameId, ~rec->childId))
    FrSendMsg(page, INV_BAG_MSG_ADD, rec->p1, 0);
  return 0;
}

uint32_t InvAccountTabProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId tab = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // Pushed onto a live tab: its setting up is done here.
      InvAcTabsAdd();
      const uint32_t page = InvAcTabPage(tab);
      const wchar* text = TextFromId(InvAccountTabText(page));
      // The tooltip text is passed with its size in bytes, without the terminator: 5 characters of
      // 2 bytes give 10.
      FrSetTooltip(tab, 0, UiTipStaticProc, text, uint32_t((TextTermOf(text) - text) * sizeof(wchar)));
      FrSetTooltipPlacement(tab, kInvAcTipFrame, kInvAcTipTip, Vec2{0, 0});
      FrSetMouseMask(tab, FrMaskDrop, 0);
      FrRequestLayout(FrGetParent(tab));
      break;
    }
    // Balances the attach of this tab; the last one to go closes the shared pictures.
    case FR_MSG_DETACH: InvAcTabsRemove(); break;
    case FR_MSG_PAINT_LAYERS: {
      // The underlying painting runs first and its result is returned in every case; the icon is
      // added only when its layer is being painted and the pictures are loaded.
      const uint32_t result = FrCallNextProc(msg, p1, p2);
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (!(rec->mask & (1u << kInvAcTabLayer)) || !s_invAcTabs.images) return result;
      // The shorter side keeps the icon square. A client area from 0,0 to 60,32 gives side 32 and
      // a square from 10,-4 to 42,28.
      const float side = std::min(rec->client.x1 - rec->client.x0, rec->client.y1 - rec->client.y0);
      const float x = rec->client.x0 + 10, y = rec->client.y0 - 4;
      const FrRect square{x, y, x + side, y + side};
      FrAddImageListCell(tab, &square, s_invAcTabs.images, InvAccountTabIcon(InvAcTabPage(tab)), kInvAcTabLayer,
                         nullptr);
      return result;
    }
    case FR_MSG_MARGINS:
      if (auto* margins = reinterpret_cast<float*>(p2)) margins[0] = margins[1] = margins[2] = margins[3] = 0;
      return 0;
    case FR_MSG_DROP: {
      const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1);
      // Stopped before the drag is checked, so even a drop that is ignored can't switch the page
      // afterwards.
      FrKillTimer(tab, kInvAcTabTimer);
      if (!drag || drag->kind != INV_DRAG_ITEM || !drag->payload) return 0;
      // Modifier bit 4 asks for a split. The record is on the stack, so the parent and the page
      // must finish with it before FrNotifyParent returns.
      const InvSlotPlaceRec rec{*static_cast<const uint32_t*>(drag->payload), (drag->modifiers & 4) ? 1u : 0u};
      FrNotifyParent(tab, INV_ACCOUNT_TAB_NOTIFY_DROP, reinterpret_cast<uintptr_t>(&rec), 0);
      // A split also clicks the tab, after the page has received the item; a plain drop leaves the
      // current page showing.
      if (rec.split) FrSendMsg(tab, kInvAcBtnClick, 0, 0);
      return 0;
    }
    case FR_MSG_DROP_TARGET:
      if (p1)
        FrRestartTimer(tab, kInvAcTabTimer, INV_ACCOUNT_TAB_HOVER_SECONDS);
      else
        FrKillTimer(tab, kInvAcTabTimer);
      return 0;
    case FR_MSG_DRAG_OVER: {
      const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1);
      // The answer is written only when the tab accepts; otherwise whatever the sender put there
      // stands.
      if (drag && drag->kind == INV_DRAG_ITEM && drag->payload &&
          InvAcTabTakes(InvAcTabPage(tab), *static_cast<const uint32_t*>(drag->payload)))
        *reinterpret_cast<uint32_t*>(drag->answer) = kInvAcAnswerItem;
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
        *rec->answer = Vec2{INV_ACCOUNT_TAB_WIDTH, INV_ACCOUNT_TAB_HEIGHT};
      return 0;
    case FR_MSG_TIMER:
      if (const auto* rec = reinterpret_cast<const FrTimerRec*>(p1); rec && rec->id == kInvAcTabTimer) {
        // Killed before the click so that one hover gives one click; a new one needs another
        // FR_MSG_DROP_TARGET.
        FrKillTimer(tab, kInvAcTabTimer);
        FrSendMsg(tab, kInvAcBtnClick, 0, 0);
      }
      return 0;
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
