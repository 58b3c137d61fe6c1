// The trade cart: one side's offer as a row of item slots under a summary of
// the items, with the player's drops, drags and double clicks turned into
// notifications to the trade window.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Trade/GmTradeApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Keeps up to seven offered items with their quantities in two parallel arrays, and mirrors them
// in a row of item icons and a summary text. The slots hold none of the offer themselves: each
// turns mouse and drag input into a question or request, which the slot list forwards to the
// cart's OnChildNotify, and questions are answered through a pointer before the notify call
// returns. Changes to the offer run through Add and TakeOut, which update the arrays, redraw the
// slots, notify the trade window where asked and rewrite the summary. Messages from the window and
// item events reach the same two methods through OnControl.
constexpr uint32_t kGmCartChildStyle = 0x300, kGmCartSummaryLayer = 21, kGmCartPromptStyle = 48;
constexpr uint32_t kGmCartPlaceSlot = 0x94, kGmCartPlaceSummary = 0x130, kGmCartPlaceList = 0x30;
constexpr uint32_t kGmCartPaintContent = 0x100, kGmCartMaterialFlags = 992;
constexpr uint32_t kGmCartTextsAll = 255, kGmCartTextEmpty = 1, kGmCartParamEncoded = 10, kGmCartParamLiteral = 7;
// Both codes are 6, so OnChildNotify has to look at the child id as well to tell the prompt's
// answer from a notification forwarded by the slot list.
constexpr uint32_t kGmCartNotifyPrompt = 6, kGmCartNotifyList = 6;
constexpr uint32_t kGmCartSlotIconStyle = 0x20;
constexpr uint32_t kGmCartItemFlagNoTrade = 0x100;
constexpr uint32_t kGmCartCursorIconFlags = 42;
// The slot's mouse states; 0 is idle. A press leads to 1, enough travel to 2, and button up or the
// end of the drag back to 0.
constexpr uint32_t kGmCartSlotPressed = 1, kGmCartSlotDragging = 2;

// The slot list's placement and measure: the slots side by side from the row's start.
void GmTradeCartPlaceSlots(const Array<FrId>* items, const float* layout) {
  FrRect r{0, 0, layout[0], layout[1]};
  for (uint32_t i = 0; i < items->Count(); ++i) FrPlaceInRect((*items)[i], kGmCartPlaceSlot, &r, nullptr);
}
// Every slot is measured against the same available size and adds its share to `running`, which
// becomes the list's answer; a list without slots answers 0 by 0.
void GmTradeCartMeasureSlots(const Array<FrId>* items, const FrPreferredSizeRec* rec) {
  FrRect r{0, 0, rec->availWidth, rec->availHeight};
  Vec2 running{0, 0};
  for (uint32_t i = 0; i < items->Count(); ++i) FrMeasureInRect((*items)[i], kGmCartPlaceSlot, &r, &running, nullptr);
  *rec->answer = running;
}

class GmTradeCart : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) {
      CtlClassSetBase(p1, CtlDefProc);
      return 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  // The children have to exist before Summarise, which writes into the summary child. Each slot is
  // added under its index, and OnChildNotify later uses the slot's child id as the index into
  // items_.
  void OnAttach(uintptr_t) override {
    locked_ = FrTestStyle(frameId, GM_TRADE_CART_STYLE_LOCKED) != 0;
    const FrId summary = FrCreate(frameId, kGmCartChildStyle, GM_TRADE_CART_SUMMARY, CtlTextMlProc, 0, nullptr);
    FrSetLayer(summary, kGmCartSummaryLayer);
    const FrId list = FrCreate(frameId, kGmCartChildStyle, GM_TRADE_CART_SLOTS, CtlFrameListProc, 0, nullptr);
    FrSendMsg(list, 82, reinterpret_cast<uintptr_t>(&GmTradeCartPlaceSlots), 0);
    FrSendMsg(list, 83, reinterpret_cast<uintptr_t>(&GmTradeCartMeasureSlots), 0);
    for (uint32_t i = 0; i < GM_TRADE_CART_CAPACITY; ++i)
      CtlFrameListAddFrame(list, 0, int32_t(i), GmTradeCartSlotProc, 0);
    // The three events arrive in OnControl under their own numbers, beside the window's messages
    // 70 to 75.
    FrListen(frameId, GameEvtUiIconItemChanged::kNumber);
    FrListen(frameId, GameEvtItemChanged::kNumber);
    FrListen(frameId, GameEvtInvItemLeft::kNumber);
    Summarise();
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    switch (message) {
      // With `player` false, the lock is no obstacle, no prompt opens and the window gets no
      // notification back for its own change.
      case GM_TRADE_CART_ADD: Add(uint32_t(p1), uint32_t(p2), false); break;
      case GM_TRADE_CART_KEEP: break;  // the item already stands in its slot
      case GM_TRADE_CART_CLEAR: Empty(); break;
      case GM_TRADE_CART_UNDO: Undo(uint32_t(p1)); break;
      case GM_TRADE_CART_LOCK:
        // The overlay is painted only while the cart is locked, so a repaint is needed just when
        // the value flips.
        if (locked_ != (p1 != 0)) {
          locked_ = p1 != 0;
          FrInvalidate(frameId);
        }
        break;
      case GM_TRADE_CART_FREEZE: frozen_ = p1 != 0; break;
      case GameEvtUiIconItemChanged::kNumber: Refresh(GameEvtValueOf<GameEvtUiIconItemChanged>(p1)); break;
      case GameEvtItemChanged::kNumber: Refresh(GameEvtValueOf<GameEvtItemChanged>(p1)); break;
      // An offered item that left the inventory is taken out with a notification, so the trade
      // window learns of a removal that it did not ask for.
      case GameEvtInvItemLeft::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p1)) {
          const int32_t at = Find(rec->itemId);
          if (at >= 0) TakeOut(uint32_t(at), true);
        }
        break;
      default: break;
    }
    return 0;
  }

  // Slot notifications come wrapped: the outer record is the list's, and its p1 points at the
  // slot's own record with the code, the item and the answer pointer.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == GM_TRADE_CART_PROMPT && n->code == kGmCartNotifyPrompt) {
      if (const auto* answer = reinterpret_cast<const GmItemSplitAnswer*>(n->p1)) Answered(*answer);
      return;
    }
    if (n->childId != GM_TRADE_CART_SLOTS || n->code != kGmCartNotifyList || !n->p1) return;
    const auto* slot = reinterpret_cast<const FrNotifyRec*>(n->p1);
    auto* answer = reinterpret_cast<uint32_t*>(slot->p2);
    switch (slot->code) {
      case GM_TRADE_SLOT_ASK_LOCKED:
        if (answer) *answer = locked_ ? 1 : 0;
        return;
      case GM_TRADE_SLOT_ASK_FREE:
        // The answer is 1 for an item that no slot holds, which is what lets Acceptable refuse a
        // second drop of the same item.
        if (answer) *answer = Find(uint32_t(slot->p1)) < 0 ? 1 : 0;
        return;
      case GM_TRADE_SLOT_DROP:
        // The slot asked about the lock when the press or drag began, but the window may have
        // locked the cart since, so the request is checked again here.
        if (locked_) return;
        if (slot->p1 == 0) {
          if (slot->childId >= 0) TakeOut(uint32_t(slot->childId), true);
        } else {
          // Quantity 0 makes Add look up the stack's size and open the prompt if it is more than
          // one.
          Add(uint32_t(slot->p1), 0, true);
        }
        return;
      default: return;
    }
  }

  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    if (!paint || !(paint->mask & kGmCartPaintContent) || !locked_) return;
    const float line = FrGetLineHeight(frameId);
    // The summary is measured at the width OnLayout leaves it, half a line less on either side, so
    // that its wrapped height agrees with the layout.
    const float summary = FrGetPreferredSize(Child(GM_TRADE_CART_SUMMARY), Vec2{paint->width - line, 0}).y;
    // The overlay covers the slots but not the summary. With a height of 120, a summary 20 high
    // and a line of 16, it is 120 - 20 - 8 = 92 high; max keeps it from going negative in a small
    // frame.
    const FrRect rect{0, 0, paint->width, std::max(paint->height - summary - line / 2, 0.0f)};
    HGrMaterial material = GrBuildSolidMaterial(GM_TRADE_CART_OVERLAY, kGmCartMaterialFlags, 0);
    FrAddSolidRect(frameId, &rect, material, Vec2{1, 1}, Vec2{0, 0}, GM_TRADE_CART_OVERLAY_LAYER, nullptr);
    if (material) HandleClose(material);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float a = FrGetLineHeight(frameId) / 2;
    FrRect r{0, 0, size[0], size[1]};
    // Half a line of margin on all four edges, then another half between summary and slots.
    // OnPreferredSize has to count the same gaps, two across and three down; change both together.
    for (uint32_t edge : {FR_PLACE_MIN_X, FR_PLACE_MIN_Y, FR_PLACE_MAX_X, FR_PLACE_MAX_Y}) FrInsetRect(edge, &r, a);
    FrPlaceInRect(Child(GM_TRADE_CART_SUMMARY), kGmCartPlaceSummary, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, a);
    FrPlaceInRect(Child(GM_TRADE_CART_SLOTS), kGmCartPlaceList, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const float a = FrGetLineHeight(frameId) / 2;
    const Vec2 list = FrGetPreferredSize(Child(GM_TRADE_CART_SLOTS), Vec2{0, 0});
    // The summary wraps to the width of the slot row, so the row is measured first. With a line of
    // 16, the margins add 16 to the width and 24 to the height.
    const Vec2 summary = FrGetPreferredSize(Child(GM_TRADE_CART_SUMMARY), Vec2{list.x, 0});
    *rec->answer = Vec2{2 * a + list.x, 3 * a + summary.y + list.y};
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Slot(uint32_t index) const { return CtlFrameListGetItem(Child(GM_TRADE_CART_SLOTS), int32_t(index)); }

  // The slot of the first item that matches, walking the list from its start; -1 when none.
  int32_t Find(uint32_t item) const {
    // Empty slots hold 0, so 0 is no item to look for and counts as not found.
    if (!item) return -1;
    int32_t index = -1;
    for (FrId slot = CtlFrameListStep(Child(GM_TRADE_CART_SLOTS), CTL_FLIST_FIRST, 0, &index); slot;
         slot = CtlFrameListStep(Child(GM_TRADE_CART_SLOTS), CTL_FLIST_NEXT, index, &index))
      if (index >= 0 && uint32_t(index) < count_ && items_[index] == item) return index;
    return -1;
  }

  // Pushes one array entry to its icon. It also serves the slot just emptied, whose item 0 goes
  // out with quantity -1 instead of a number.
  void Show(uint32_t index) const {
    const FrId slot = Slot(index);
    if (!slot) return;
    const GmItemImageItemRec rec{0, items_[index], GM_ITIMG_KIND_ITEM};
    FrSendMsg(slot, GM_ITIMG_ITEM, reinterpret_cast<uintptr_t>(&rec), 0);
    // The icon shows stacks up to its largest override; the cart keeps the real count.
    const uint32_t shown = items_[index] ? std::min(quantities_[index], GM_ITIMG_OVERRIDE_MAX) : 0;
    FrSendMsg(slot, GM_ITIMG_QUANTITY, items_[index] ? shown : uint32_t(-1), 0);
  }

  // Adds an item (quantity 0: the item's own, asked for when the player
  // drops a stack). The trade window's entries (message 70) are never asked
  // for: a quantity prompt belongs to the player's own drops.
  bool Add(uint32_t item, uint32_t quantity, bool player) {
    // Both player paths, the drop and the prompt's answer, test the lock before they come here.
    EDASSERTMSG(!(player && locked_), "GmTradeCart: the player's change on a locked cart");
    if (count_ >= GM_TRADE_CART_CAPACITY || !item) return false;
    if (!quantity && ItCliItemExists(item)) {
      quantity = ItCliGetItemQuantity(item);
      // A dropped stack of 5 stops here and opens the prompt. An answer of 3 comes back through
      // Answered as Add(item, 3, true), skips this lookup because the quantity is set, and is
      // placed. A single item is placed at once.
      if (player && quantity > 1) {
        Ask(item);
        return false;
      }
    } else if (!quantity && player) {
      LOG_AT(2, "GmTradeCart: item %u is gone", item);
      return false;
    }
    // New items go to the end of the row, whichever slot they were dropped on: with two items in
    // the cart, a drop on slot 5 lands in slot 2.
    items_[count_] = item, quantities_[count_] = quantity;
    Show(count_);
    ++count_;
    // The item is stored and counted before the window hears of it, so a message 73 sent from
    // within the notification already finds it.
    if (player) FrNotifyParent(frameId, GM_TRADE_CART_NOTIFY_PLACED, item, quantity);
    Summarise();
    return true;
  }

  void Ask(uint32_t item) {
    // One prompt at a time: a second dropped stack replaces the question about the first, which is
    // then not added.
    if (const FrId open = Child(GM_TRADE_CART_PROMPT)) FrDestroy(open);
    const GmItemSplitRec rec{item, TextFromId(GM_TRADE_CART_PROMPT_OK), TextFromId(GM_TRADE_CART_PROMPT_TEXT)};
    const FrId prompt = FrCreate(frameId, kGmCartPromptStyle, GM_TRADE_CART_PROMPT, GmItemSplit,
                                 reinterpret_cast<uintptr_t>(&rec), nullptr);
    if (prompt) FrAddHandler(prompt, UiCtlDlgProc, 0);
  }

  // The prompt's answer may come after the trade window locked the cart, or
  // after the item left: then nothing is added.
  void Answered(const GmItemSplitAnswer& answer) {
    // An amount of 0 has to be refused here, since Add would read it as a request to look up the
    // stack and would open the prompt again.
    if (locked_ || count_ >= GM_TRADE_CART_CAPACITY || !answer.amount || !ItCliItemExists(answer.item) ||
        Find(answer.item) >= 0) {
      LOG_AT(2, "GmTradeCart: the amount of item %u came for a cart that cannot take it", answer.item);
      return;
    }
    Add(answer.item, answer.amount, true);
  }

  // Takes out the item of a slot; the items after it move down one slot each.
  void TakeOut(uint32_t index, bool notify) {
    // All removals pass this test, the window's and the item events' as well as the player's. The
    // index test also covers a double click on an empty slot, whose index is not below count_.
    if (frozen_ || index >= count_) return;
    // Saved before the shift overwrites them, because the notification below still needs them.
    const uint32_t item = items_[index], quantity = quantities_[index];
    // Taking slot 0 out of A, B, C moves B to 0 and C to 1, then clears slot 2 and leaves a count
    // of 2. Each moved slot is redrawn on the way.
    for (uint32_t i = index; i + 1 < count_; ++i) {
      items_[i] = items_[i + 1], quantities_[i] = quantities_[i + 1];
      Show(i);
    }
    --count_;
    items_[count_] = 0, quantities_[count_] = 0;
    Show(count_);
    if (notify) FrNotifyParent(frameId, GM_TRADE_CART_NOTIFY_TAKEN, item, quantity);
    Summarise();
  }

  // From the last slot to the first, each item notifying.
  void Empty() {
    // TakeOut does nothing while the cart is frozen, so without this test the loop below would not
    // end.
    if (frozen_) return;
    while (count_) TakeOut(count_ - 1, true);
  }

  // Message 73: the named item (the one placed last) goes back without
  // notifying. One already taken out (it left the bags meanwhile) leaves the
  // others alone: they are still offered. Without a name, the last item goes.
  void Undo(uint32_t item) {
    if (!item) {
      if (count_) TakeOut(count_ - 1, false);
      return;
    }
    const int32_t at = Find(item);
    if (at >= 0) TakeOut(uint32_t(at), false);
  }

  void Refresh(uint32_t item) {
    const int32_t at = Find(item);
    if (at < 0) return;
    // An item whose flag is now set leaves the offer, and the window is told. Otherwise the slot
    // is only redrawn, and the summary is rebuilt below because the item's name or state may have
    // changed.
    if (ItCliItemExists(item) && ItCliItemFlagBit2(item))
      TakeOut(uint32_t(at), true);
    else
      FrInvalidate(Slot(uint32_t(at)));
    Summarise();
  }

  // Rebuilds the whole text from the arrays each time, so callers need only bring the arrays up to
  // date first.
  void Summarise() const {
    const wchar* text = TextFromId(kGmCartTextEmpty);
    for (uint32_t i = 0; i < count_; ++i) {
      // The server may not have described an item yet (or any more).
      if (!ItCliItemExists(items_[i]) || !(ItCliGetItemState(items_[i]) & IT_STATE_COMPLETE)) continue;
      if (i) text = TextAppendIdFormat(text, GM_TRADE_CART_SEPARATOR_TEXT, kGmCartParamLiteral, u". ", 0);
      const wchar* name = nullptr;
      // The offered quantity is passed, not the stack's own, so the text fits what is in the cart.
      ItCliGetItemTexts(items_[i], kGmCartTextsAll, quantities_[i], 0, &name, nullptr);
      if (!name) continue;
      // A player's own text for the item comes as it was typed.
      name = TextEncodedOrLiteral(name);
      text = quantities_[i] == 1 ? TextAppendIdFormat(text, GM_TRADE_CART_ONE_TEXT, kGmCartParamEncoded, name, 0)
                                 : TextConcat(text, name);
    }
    CtlTextMlSetText(Child(GM_TRADE_CART_SUMMARY), text);
  }

  // Stops TakeOut and Empty, and with them messages 72 and 73 and the item events; Add does not
  // look at it.
  bool frozen_ = false;
  // Stops only the player's changes. The window's messages still add and remove items while it is
  // set.
  bool locked_ = false;
  // Entries below count_ hold nonzero items without gaps; those from count_ on are 0 in both
  // arrays. Add and TakeOut keep this, and Find and Summarise rely on it.
  uint32_t count_ = 0;
  uint32_t items_[GM_TRADE_CART_CAPACITY] = {};
  uint32_t quantities_[GM_TRADE_CART_CAPACITY] = {};
};

// ---- The slot ------------------------------------------------------------------------------

class GmTradeCartSlot {
 public:
  explicit GmTradeCartSlot(FrId frame) : frame_(frame) {}

  void Create() {
    FrSetMouseMask(frame_, FrMaskDrop, 0);
    Style();
  }

  void ButtonDown(const FrMouseMsgRec& rec) {
    if (rec.value != FrButtonLeft || Ask(GM_TRADE_SLOT_ASK_LOCKED, 0)) return;
    // A double click asks the cart to take out the slot's own item, for which p1 is 0; no drag is
    // prepared.
    if (rec.doubleClick & 1) {
      FrNotifyParent(frame_, GM_TRADE_SLOT_DROP, 0, 0);
      return;
    }
    press_ = Vec2{rec.rootX, rec.rootY};
    state_ = kGmCartSlotPressed;
  }
  void Move(const FrMouseMsgRec& rec) {
    if (state_ != kGmCartSlotPressed) return;
    const float dx = rec.rootX - press_.x, dy = rec.rootY - press_.y;
    // Compares squares to avoid a root: a travel of 2 by 2 gives 8 and is still a click, 3 by 0
    // gives 9 and starts the drag.
    if (dx * dx + dy * dy < GM_TRADE_SLOT_DRAG_DISTANCE2) return;
    const uint32_t item = Icon(GM_ITIMG_GET_ITEM);
    // An empty slot has nothing to drag; the state stays pressed.
    if (!item) return;
    const GmItemImageCreateRec icon{kGmCartCursorIconFlags, 0, item, GM_ITIMG_KIND_ITEM};
    if (const FrId cursor = FrOpenCursorFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&icon),
                                              Vec2{GM_TRADE_SLOT_CURSOR_WIDTH, GM_TRADE_SLOT_CURSOR_HEIGHT},
                                              Vec2{GM_TRADE_SLOT_HOT_X, GM_TRADE_SLOT_HOT_Y}))
      FrSendMsg(cursor, GM_ITIMG_QUANTITY, Icon(GM_ITIMG_GET_QUANTITY), 0);
    // Set before the drag begins, so that further moves do not start a second one.
    state_ = kGmCartSlotDragging;
    style_ |= GM_ITIMG_DRAGGED;
    Style();
    // The payload is a member because the drag is given its address; a local would be gone once
    // this method returns.
    payload_ = item;
    FrBeginDrag(frame_, FrButtonLeft, 0, GM_TRADE_SLOT_DRAG_OUT, &payload_, sizeof payload_);
  }
  void ButtonUp() { state_ = 0; }
  void DragEnded(const FrDragMsgRec* rec) {
    FrCloseCursorFrame();
    FrClearCursor(frame_);
    style_ &= ~GM_ITIMG_DRAGGED;
    Style();
    // Only a drag whose result says the item went elsewhere takes it out; after any other ending
    // it stays in the cart. The notification names no item, so the cart takes out whatever this
    // slot holds.
    if (rec && uint32_t(rec->answer) == GM_TRADE_SLOT_RESULT_MOVED) FrNotifyParent(frame_, GM_TRADE_SLOT_DROP, 0, 0);
    state_ = 0;
  }
  // Here `answer` is only tested for being nonzero, in DragEnded it is read as a result value, and
  // in Query it is the address to write to.
  void Feedback(const FrDragMsgRec* rec) const {
    wchar name[FILE_NAME_CHARS];
    if (rec && rec->answer) {
      FileIdToName(GM_TRADE_SLOT_CURSOR_ACCEPTED, name);
      FrSetCursorImage(frame_, name, 0, 0);
      return;
    }
    FileIdToName(GM_TRADE_SLOT_CURSOR_REFUSED, name);
    FrSetCursorImage(frame_, name, 0, 0);
    FileIdToName(GM_TRADE_SLOT_CURSOR_REFUSED_NAME, name);
    FrSetCursorName(frame_, name);
  }
  void Drop(const FrDragMsgRec* rec) {
    // The drop is tested again in full rather than relying on the answer given while hovering, as
    // the lock or the item may have changed in between.
    if (!rec || !Acceptable(*rec)) return;
    const uint32_t item = *static_cast<const uint32_t*>(rec->payload);
    if (item == uint32_t(-1) || item == Icon(GM_ITIMG_GET_ITEM)) return;
    FrNotifyParent(frame_, GM_TRADE_SLOT_DROP, item, 0);
    style_ &= ~GM_ITIMG_DROP_HIGHLIGHT;
    Style();
  }
  void Over(uintptr_t entered) {
    if (entered && !Ask(GM_TRADE_SLOT_ASK_LOCKED, 0))
      style_ |= GM_ITIMG_DROP_HIGHLIGHT;
    else
      style_ &= ~GM_ITIMG_DROP_HIGHLIGHT;
    Style();
  }
  void Query(const FrDragMsgRec* rec) {
    // Writes only for an item it would take; a refusal leaves the asker's value untouched.
    if (rec && rec->answer && Acceptable(*rec)) *reinterpret_cast<int32_t*>(rec->answer) = GM_TRADE_SLOT_ANSWER;
  }

 private:
  void Style() const { FrSendMsg(frame_, GM_ITIMG_FLAGS, style_, 0); }
  // The icon's item or quantity.
  uint32_t Icon(uint32_t message) const {
    uint32_t answer = 0;
    FrSendMsg(frame_, message, 0, reinterpret_cast<uintptr_t>(&answer));
    return answer;
  }

  // The cart's answer to one of the slot's questions.
  uint32_t Ask(uint32_t code, uint32_t item) const {
    // A question nobody answers reads as 0, meaning not locked for question 6 and not free for
    // question 7.
    uint32_t answer = 0;
    FrNotifyParent(frame_, code, item, reinterpret_cast<uintptr_t>(&answer));
    return answer;
  }

  // Items of the carried bags, not bound to the character, not worn (for a
  // bag's drag), and not in the cart yet.
  bool Acceptable(const FrDragMsgRec& rec) const {
    // Drags out of a cart slot are of kind 7 and fail here, so items cannot be reordered by
    // dragging them from slot to slot.
    if (rec.kind != GM_TRADE_SLOT_DRAG_ITEM && rec.kind != GM_TRADE_SLOT_DRAG_BAG) return false;
    if (!rec.payload || Ask(GM_TRADE_SLOT_ASK_LOCKED, 0)) return false;
    const uint32_t item = *static_cast<const uint32_t*>(rec.payload);
    // Has to come before the lines below, which read the item's data through the returned pointer
    // without a null test.
    if (!ItCliItemExists(item)) return false;
    if (!ItCliCheckRange4(ItCliGetItemBagKind(item)) || (ItCliGetItemData(item)->flags & kGmCartItemFlagNoTrade))
      return false;
    // Only a bag's drag has to prove that the item is not worn: any equip place found refuses it.
    if (rec.kind == GM_TRADE_SLOT_DRAG_BAG) {
      uint32_t place = IT_BAG_INDEX_NONE, used = 0;
      ItCliGetItemEquipPlace(item, &place, &used);
      if (place != IT_BAG_INDEX_NONE) return false;
    }
    return Ask(GM_TRADE_SLOT_ASK_FREE, item) != 0;
  }

  FrId frame_;
  Vec2 press_{0, 0};
  uint32_t state_ = 0;
  uint32_t style_ = kGmCartSlotIconStyle;
  uint32_t payload_ = 0;
};

}  // namespace

uint32_t GmTradeCartProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmTradeCart>(msg, p1, p2);
}

uint32_t GmTradeCartSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // These messages are handled apart because they come without a usable slot object or create or
  // delete it; everything below needs one.
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      // The icon lies under the slot and answers its own control messages.
      CtlClassSetBase(p1, GmCtlItemImageProc);
      return 0;
    case FR_MSG_ATTACH: {
      GmTradeCartSlot* slot = CTL_OBJECT_NEW(GmTradeCartSlot, msg, true, msg->frameId);
      slot->Create();
      return 0;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<GmTradeCartSlot>(msg);
      return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  GmTradeCartSlot* slot = CtlObject<GmTradeCartSlot>(msg);
  if (!slot) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    // The three mouse messages break out of the switch and so reach the icon as well, while the
    // drag messages end here with 0.
    case FR_MSG_MOUSE_DOWN: slot->ButtonDown(*reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_MOVE: slot->Move(*reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_UP: slot->ButtonUp(); break;
    case FR_MSG_DRAG_END: slot->DragEnded(reinterpret_cast<const FrDragMsgRec*>(p1)); return 0;
    case FR_MSG_DRAG_MOVE: slot->Feedback(reinterpret_cast<const FrDragMsgRec*>(p1)); return 0;
    case FR_MSG_DROP: slot->Drop(reinterpret_cast<const FrDragMsgRec*>(p1)); return 0;
    case FR_MSG_DROP_TARGET: slot->Over(p1); return 0;
    case FR_MSG_DRAG_OVER: slot->Query(reinterpret_cast<const FrDragMsgRec*>(p1)); return 0;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      *rec->answer = Vec2{GM_TRADE_SLOT_WIDTH, GM_TRADE_SLOT_HEIGHT};
      return 0;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
