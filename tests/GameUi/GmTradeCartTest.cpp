// The trade cart: adding, taking out, compaction, emptying and the quantity
// prompt as the trade window and the player drive them; which drops a slot
// takes; dragging an item out; the summary; the locked overlay.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Trade/GmTradeApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/gameui/InvKit.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Drives a trade cart with window messages, slot notifications and mouse input, then checks what
// its slots hold, what its summary says and what its parent hears. Slot contents are asked of the
// slots directly, while notifications, drag answers and icon flags are caught by two handlers that
// write into file-level variables. SetUp resets those variables for each test, and Open must run
// before any helper that touches the cart or a slot. Heard empties the list as it reads, so a
// check covers just what happened since the previous one.
constexpr int32_t kCartTestChild = 0x3150;

// What the cart's parent heard ("6:item,quantity"), what the drag's source
// heard at the end (the drop answer), the last icon flags of each slot.
std::vector<std::string> s_cartHeard;
// Zeroed again before each drag of the drop table, so 0 there means that no slot took the item.
uint32_t s_cartDragAnswer = 0;
// Reading a slot that has sent no flags yet gives 0 through operator[], which the checks treat as
// no flag set.
std::map<FrId, uint32_t> s_cartSlotFlags;

// Added to the frame that is the cart's parent. Codes below 6 and other children are filtered out,
// and each message is passed on so the frame's own handling still runs.
uint32_t CartTestParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->childId == kCartTestChild && n->code >= 6)
      s_cartHeard.push_back(std::to_string(n->code) + ":" + std::to_string(n->p1) + "," + std::to_string(n->p2));
  }
  // At the end of a drag the answer field holds the value itself, whereas during FR_MSG_DRAG_OVER
  // it holds a pointer to write through, as the drop target in DraggingAnItemOut does.
  if (msg->message == FR_MSG_DRAG_END && p1) s_cartDragAnswer = uint32_t(reinterpret_cast<const FrDragMsgRec*>(p1)->answer);
  return FrCallNextProc(msg, p1, p2);
}
// Keeps only the latest flags per slot, so a test sees the state after the last change and not the
// changes in between.
uint32_t CartTestSlotSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == GM_ITIMG_FLAGS) s_cartSlotFlags[msg->frameId] = uint32_t(p1);
  return FrCallNextProc(msg, p1, p2);
}

class GmTradeCartTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    // The variables outlive a fixture, so leftovers of an earlier test would otherwise show up in
    // this one's checks.
    s_cartHeard.clear();
    s_cartSlotFlags.clear();
    s_cartDragAnswer = 0;
    FrAddHandler(view().frame(), CartTestParentProc, 0);
  }
  void TearDown() override {
    s_cartHeard.clear();
    s_cartSlotFlags.clear();
    InvKit::TearDown();
  }

 public:  // for the tables' actions
  // Style 0x1300 adds a bit to the default 0x300 that opens the cart locked against the player.
  // The spies go on after creation, so flags sent while the cart is being built are not recorded.
  // The rectangle and the frame after it give the slots the positions that the mouse helpers aim
  // at.
  FrId Open(uint32_t style = 0x300) {
    cart = view().Open(kCartTestChild, GmTradeCartProc, 0, style);
    for (uint32_t i = 0; i < GM_TRADE_CART_CAPACITY; ++i) FrAddHandler(Slot(i), CartTestSlotSpy, 0);
    FrSetRect(cart, Vec2{100, 100}, FrGetPreferredSize(cart, Vec2{0, 0}));
    Frame();
    return cart;
  }
  FrId Slot(uint32_t i) const { return CtlFrameListGetItem(FrGetChild(cart, GM_TRADE_CART_SLOTS), int32_t(i)); }
  // Items of one (id 100 + n) in the backpack, or a stack.
  void Items(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      Item(100 + i, {});
      Place(100 + i, kInvKitBackpack, i);
    }
  }
  // The default slot 19 lies clear of the low slots that Items fills from 0 upwards.
  void Stack(uint32_t id, uint32_t quantity, uint32_t slot = 19) {
    Item(id, {.quantity = quantity});
    Place(id, kInvKitBackpack, slot);
  }
  // The slots' items, "101 102 0 ...".
  std::string Slots() const {
    // Asks each slot in order and writes 0 for an empty one, so gaps and wrong order show: two
    // items read "100 101 0 0 0 0 0".
    std::string out;
    for (uint32_t i = 0; i < GM_TRADE_CART_CAPACITY; ++i)
      out += (i ? " " : "") + std::to_string(Ask(Slot(i), GM_ITIMG_GET_ITEM));
    return out;
  }
  // Draining on read means that a call whose result is dropped serves to discard earlier
  // notifications.
  static std::string Heard() {
    std::string out;
    for (const std::string& s : s_cartHeard) out += (out.empty() ? "" : " ") + s;
    s_cartHeard.clear();
    return out;
  }
  // The player drops an item on a slot (slot code 8, as the slot sends it after its checks).
  void PlayerAdds(uint32_t item, uint32_t slot = 0) { FrNotifyParent(Slot(slot), GM_TRADE_SLOT_DROP, item, 0); }
  void Send(uint32_t message, uintptr_t p1 = 0, uintptr_t p2 = 0) { FrSendMsg(cart, message, p1, p2); }
  Vec2 Centre(FrId frame) const {
    const FrRect r = GmInputDriver::RootRect(frame);
    return Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }
  // One press with its last argument set stands for the double click. The centre is looked up
  // again for the release.
  void DoubleClick(uint32_t slot) {
    input().Press(FrButtonLeft, Centre(Slot(slot)), true);
    input().Release(FrButtonLeft, Centre(Slot(slot)));
    Frame();
  }
  // Sends only the event and leaves the item where it was placed, so the cart reacts to the event
  // and later rows can still use the item.
  void Left(uint32_t item) {
    GameEvtInvItemSlotRec rec{kInvKitOwner, item, 0, 0};
    GameEvtSend<GameEvtInvItemLeft>(&rec);
  }
  std::string Summary() const {
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(cart, GM_TRADE_CART_SUMMARY), &text);
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }

  FrId cart = 0;
};

// Each row works on a cart of its own and compares the final slots and the whole list of
// notifications, where code 6 reports an item put in by the player and 7 an item taken out.
TEST_F(GmTradeCartTest, ActionsAndTheirNotifications) {
  struct Row {
    const char* what;
    uint32_t style;
    std::function<void(GmTradeCartTest&)> act;
    const char* slots;
    const char* heard;
  };
  const Row rows[] = {
      {"eight adds: the eighth is refused", 0x300,
       [](GmTradeCartTest& t) {
         // The cart has seven slots, so item 107 finds no room and is not reported either.
         for (uint32_t i = 0; i < 8; ++i) t.PlayerAdds(100 + i);
       },
       "100 101 102 103 104 105 106", "6:100,1 6:101,1 6:102,1 6:103,1 6:104,1 6:105,1 6:106,1"},
      {"double click on the third of five", 0x300,
       [](GmTradeCartTest& t) {
         for (uint32_t i = 0; i < 5; ++i) t.Send(GM_TRADE_CART_ADD, 100 + i, 1);
         // Taking 102 out of the third slot moves 103 and 104 down one, leaving no gap. The adds
         // by message before it are not reported.
         t.DoubleClick(2);
       },
       "100 101 103 104 0 0 0", "7:102,1"},
      {"the last of seven leaves its bag", 0x300,
       [](GmTradeCartTest& t) {
         for (uint32_t i = 0; i < 7; ++i) t.Send(GM_TRADE_CART_ADD, 100 + i, 2);
         // The notification carries the quantity given when the item was added, 2, although the
         // item itself is a single one.
         t.Left(106);
         t.Left(999);  // not in the cart
       },
       "100 101 102 103 104 105 0", "7:106,2"},
      {"frozen: no double click, no removal event", 0x300,
       [](GmTradeCartTest& t) {
         for (uint32_t i = 0; i < 3; ++i) t.Send(GM_TRADE_CART_ADD, 100 + i, 1);
         t.Send(GM_TRADE_CART_FREEZE, 1);
         t.DoubleClick(1);
         t.Left(100);
         // Emptying is held off by the freeze as well, so all three items stay.
         t.Send(GM_TRADE_CART_CLEAR);
       },
       "100 101 102 0 0 0 0", ""},
      {"emptying three, then one more", 0x300,
       [](GmTradeCartTest& t) {
         // Quantities 1, 2 and 3 tell the items apart in the notifications, which shows that
         // emptying runs from the last slot to the first.
         for (uint32_t i = 0; i < 3; ++i) t.Send(GM_TRADE_CART_ADD, 100 + i, 1 + i);
         t.Send(GM_TRADE_CART_CLEAR);
         t.Send(GM_TRADE_CART_ADD, 105, 1);
       },
       "105 0 0 0 0 0 0", "7:102,3 7:101,2 7:100,1"},
      {"70, 71 and 73 never notify; 73 takes back the named item", 0x300,
       [](GmTradeCartTest& t) {
         for (uint32_t i = 0; i < 3; ++i) t.Send(GM_TRADE_CART_ADD, 100 + i, 1);
         t.Send(GM_TRADE_CART_KEEP, 102);
         t.Send(GM_TRADE_CART_UNDO, 101);
         // With no item named, the last one goes: 101 was taken from the middle, leaving 100 and
         // 102, and this call removes 102 even though GM_TRADE_CART_KEEP named it.
         t.Send(GM_TRADE_CART_UNDO);
       },
       "100 0 0 0 0 0 0", ""},
      {"73 for an item that already left its bag takes back nothing else", 0x300,
       [](GmTradeCartTest& t) {
         t.Send(GM_TRADE_CART_ADD, 100, 1);
         t.PlayerAdds(101);
         t.Left(101);
         // 101 is already gone, so this must not fall back to the last item, which would wrongly
         // take out 100.
         t.Send(GM_TRADE_CART_UNDO, 101);
       },
       "100 0 0 0 0 0 0", "6:101,1 7:101,1"},
      {"70 with quantity 0 for a stack takes the stack's own, asking nothing", 0x1300,
       [](GmTradeCartTest& t) {
         t.Stack(50, 5);
         t.Send(GM_TRADE_CART_ADD, 50, 0);
         t.Send(GM_TRADE_CART_ADD, 777, 0);  // its details have not come
         EXPECT_FALSE(FrGetChild(t.cart, GM_TRADE_CART_PROMPT)) << "no prompt over the partner's cart";
         EXPECT_EQ(Ask(t.Slot(0), GM_ITIMG_GET_QUANTITY), 5u);
       },
       "50 777 0 0 0 0 0", ""},
      {"a locked cart ignores the player's drops and double clicks", 0x1300,
       [](GmTradeCartTest& t) {
         // The lock holds back the player only; a message from the trade window still adds the
         // item.
         t.Send(GM_TRADE_CART_ADD, 100, 1);
         t.PlayerAdds(101);
         t.DoubleClick(0);
       },
       "100 0 0 0 0 0 0", ""},
  };
  // One item more than the slots can hold, for the row where the eighth add is refused.
  Items(8);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Open(r.style);
    r.act(*this);
    EXPECT_EQ(Slots(), r.slots);
    EXPECT_EQ(Heard(), r.heard);
    FrDestroy(cart);
  }
}

// A dropped stack is neither shown nor reported until the prompt answers, and the cart checks its
// state again when that answer arrives.
TEST_F(GmTradeCartTest, StacksAskForTheirQuantityAndALateAnswerAddsNothing) {
  Items(1);
  Stack(50, 5);
  Stack(51, 4, 18);
  Open();
  PlayerAdds(50);
  const FrId prompt = FrGetChild(cart, GM_TRADE_CART_PROMPT);
  ASSERT_TRUE(prompt);
  EXPECT_EQ(Slots(), "0 0 0 0 0 0 0");
  EXPECT_EQ(Heard(), "");
  GmItemSplitAnswer answer{50, 3};
  // Plays the prompt's confirmation: code 6 with a pointer to the answer. Three of the five are
  // then added and reported as "6:50,3".
  FrNotifyParent(prompt, 6, reinterpret_cast<uintptr_t>(&answer), 0);
  EXPECT_EQ(Slots(), "50 0 0 0 0 0 0");
  EXPECT_EQ(Heard(), "6:50,3");
  EXPECT_EQ(Ask(Slot(0), GM_ITIMG_GET_QUANTITY), 3u);

  // The trade window locks the cart while the prompt is open; then the
  // item leaves the inventory while another prompt is open.
  struct Late {
    const char* what;
    std::function<void(GmTradeCartTest&)> meanwhile;
  };
  // The order matters: the second case frees item 51, which the first still needs for its prompt.
  const Late lates[] = {
      {"locked", [](GmTradeCartTest& t) { t.Send(GM_TRADE_CART_LOCK, 1); }},
      {"gone", [](GmTradeCartTest&) { ItCliItemFree(51); }},
  };
  for (const Late& l : lates) {
    SCOPED_TRACE(l.what);
    // Undoes the lock left by the previous case; a locked cart would ignore the drop and open no
    // prompt.
    Send(GM_TRADE_CART_LOCK, 0);
    PlayerAdds(51);
    const FrId again = FrGetChild(cart, GM_TRADE_CART_PROMPT);
    ASSERT_TRUE(again);
    l.meanwhile(*this);
    GmItemSplitAnswer late{51, 2};
    FrNotifyParent(again, 6, reinterpret_cast<uintptr_t>(&late), 0);
    EXPECT_EQ(Slots(), "50 0 0 0 0 0 0");
    EXPECT_EQ(Heard(), "");
  }
}

// Each row drags one item onto the fourth slot of a cart that already holds 101, and checks the
// highlight, the answer to the drag's source and the slots.
TEST_F(GmTradeCartTest, DropsTheSlotsTake) {
  Items(2);
  Item(60, {.flags = 0x100});
  Place(60, kInvKitBackpack, 10);
  Item(61, {});  // in no bag
  struct Row {
    const char* what;
    uint32_t kind, item;
    bool locked;
    bool taken;
  };
  const Row rows[] = {
      {"an item of the backpack", 5, 100, false, true},
      {"a bag's drag of a loose item", 6, 100, false, true},
      {"a skill's drag", 7, 100, false, false},
      {"another kind", 2, 100, false, false},
      {"an item in no bag", 5, 61, false, false},
      {"an item bound by flag 0x100", 5, 60, false, false},
      {"already in the cart", 5, 101, false, false},
      {"a locked cart", 5, 100, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Open();
    Send(GM_TRADE_CART_ADD, 101, 1);
    if (r.locked) Send(GM_TRADE_CART_LOCK, 1);
    s_cartDragAnswer = 0;
    const Vec2 from{900, 700}, to = Centre(Slot(3));
    input().Press(FrButtonLeft, from);
    // The drag starts from the view's frame, so the handler there receives the end of the drag and
    // its answer.
    FrBeginDrag(view().frame(), FrButtonLeft, 0, r.kind, &r.item, sizeof r.item);
    input().Move(Vec2{(from.x + to.x) / 2, (from.y + to.y) / 2});
    input().Move(to);
    // The highlight depends on the lock alone: refused kinds and items light the slot too, and the
    // refusal shows only on release.
    EXPECT_EQ((s_cartSlotFlags[Slot(3)] & GM_ITIMG_DROP_HIGHLIGHT) != 0, !r.locked) << "the highlight";
    input().Release(FrButtonLeft, to);
    Frame();
    EXPECT_EQ(s_cartDragAnswer, r.taken ? GM_TRADE_SLOT_ANSWER : 0u);
    // An item dropped on the fourth slot lands in the first free one, so 100 ends up second, right
    // after 101.
    EXPECT_EQ(Slots(), r.taken ? "101 " + std::to_string(r.item) + " 0 0 0 0 0" : "101 0 0 0 0 0 0");
    EXPECT_EQ(s_cartSlotFlags[Slot(3)] & GM_ITIMG_DROP_HIGHLIGHT, 0u);
    FrDestroy(cart);
  }
}

TEST_F(GmTradeCartTest, DraggingAnItemOut) {
  Items(2);
  Open();
  Send(GM_TRADE_CART_ADD, 100, 1);
  Send(GM_TRADE_CART_ADD, 101, 1);
  // A drop target that answers `result` and keeps the drag's kind and item.
  int32_t result = 0;
  uint32_t kind = 0, item = 0;
  // Captures by reference, so the loop below can change the answer between drags and read back
  // what the target was offered.
  Script(1, FR_MSG_DRAG_OVER, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrDragMsgRec*>(p1);
    kind = rec->kind, item = *static_cast<const uint32_t*>(rec->payload);
    *reinterpret_cast<int32_t*>(rec->answer) = result;
    return 0u;
  });
  const FrId target = view().Open(41, Proc(1));
  FrSetRect(target, {600, 400}, {50, 50});
  FrSetMouseMask(target, FrMaskDrop, 0);
  Frame();
  const Vec2 at = Centre(Slot(0));
  const FrId cursorless = FrGetChild(FrGetRoot(), FR_CHILD_CURSOR);
  EXPECT_FALSE(cursorless);
  // The refusing answer 3 must come first: it leaves 100 in the first slot for the second drag,
  // which moves it out and lets 101 take its place.
  for (int32_t answer : {3, int32_t(GM_TRADE_SLOT_RESULT_MOVED)}) {
    SCOPED_TRACE(answer);
    result = answer;
    input().Press(FrButtonLeft, at);
    input().Move(Vec2{at.x + 2.9f, at.y});
    EXPECT_FALSE(FrGetChild(FrGetRoot(), FR_CHILD_CURSOR)) << "2.9 units start nothing";
    // Three units from the press is the distance at which the drag begins and the cursor frame
    // appears.
    input().Move(Vec2{at.x + 3, at.y});
    const FrId cursor = FrGetChild(FrGetRoot(), FR_CHILD_CURSOR);
    ASSERT_TRUE(cursor);
    Frame();
    EXPECT_EQ(GmSizeOf(cursor).x, GM_TRADE_SLOT_CURSOR_WIDTH);
    EXPECT_EQ(GmSizeOf(cursor).y, GM_TRADE_SLOT_CURSOR_HEIGHT);
    EXPECT_NE(s_cartSlotFlags[Slot(0)] & GM_ITIMG_DRAGGED, 0u);
    // The middle of the target, which spans 50 by 50 from (600, 400).
    input().Move({625, 425});
    EXPECT_EQ(kind, GM_TRADE_SLOT_DRAG_OUT);
    EXPECT_EQ(item, 100u);
    input().Release(FrButtonLeft, {625, 425});
    Frame();
    EXPECT_EQ(s_cartSlotFlags[Slot(0)] & GM_ITIMG_DRAGGED, 0u);
    EXPECT_FALSE(FrGetChild(FrGetRoot(), FR_CHILD_CURSOR));
    EXPECT_EQ(Slots(), answer == 3 ? "100 101 0 0 0 0 0" : "101 0 0 0 0 0 0");
  }
  // Both drags together leave one notification, since the refused one reports nothing.
  EXPECT_EQ(Heard(), "7:100,1");
}

TEST_F(GmTradeCartTest, SummaryNamesTheItemsAndRefreshesDropFlaggedOnes) {
  Items(2);
  Stack(52, 3);
  Open();
  // Builds the expected name through the item client, so the checks follow its texts instead of
  // fixed strings.
  auto name = [](uint32_t item, uint32_t quantity) {
    const wchar* n = nullptr;
    ItCliGetItemTexts(item, 255, quantity, 0, &n, nullptr);
    return GmTextSpy(n);
  };
  EXPECT_EQ(Summary(), GmTextSpy(TextFromId(1)));
  Send(GM_TRADE_CART_ADD, 100, 1);
  // A single item's name is wrapped in GM_TRADE_CART_ONE_TEXT, while the stack of three below
  // appears under its name alone, which depends on the quantity.
  EXPECT_EQ(Summary(), "1{}+" + std::to_string(GM_TRADE_CART_ONE_TEXT) + "{10:" + name(100, 1) + "}");
  Send(GM_TRADE_CART_CLEAR);
  Send(GM_TRADE_CART_ADD, 52, 3);
  EXPECT_EQ(Summary(), "1{}+" + name(52, 3));
  Send(GM_TRADE_CART_ADD, 101, 1);
  EXPECT_EQ(Summary(), "1{}+" + name(52, 3) + "+8{7:\". \"}+" + std::to_string(GM_TRADE_CART_ONE_TEXT) + "{10:" +
                           name(101, 1) + "}");
  Heard();
  // A refresh of an item that lies in a bag slot (flag bit 2) takes it out;
  // of one that does not, it only redraws.
  Item(61, {});
  Send(GM_TRADE_CART_CLEAR);
  // Emptying the cart reports the items it removes; they are discarded here so that the next check
  // sees only what the refreshes cause.
  Heard();
  Send(GM_TRADE_CART_ADD, 61, 1);
  for (uint32_t event : {GameEvtUiIconItemChanged::kNumber, GameEvtItemChanged::kNumber}) {
    FrBroadcastMsg(event, 61, 0);
    // Item 999 is not in the cart, so its refresh must change nothing.
    FrBroadcastMsg(event, 999, 0);
  }
  EXPECT_EQ(Slots(), "61 0 0 0 0 0 0");
  EXPECT_EQ(Heard(), "");
  Send(GM_TRADE_CART_CLEAR);
  Heard();
  Place(61, kInvKitBackpack, 9);
  for (uint32_t event : {GameEvtUiIconItemChanged::kNumber, GameEvtItemChanged::kNumber}) {
    SCOPED_TRACE(event);
    // Added anew for each event, because the event before it took the item out; this proves that
    // either event is enough on its own.
    Send(GM_TRADE_CART_ADD, 61, 1);
    FrBroadcastMsg(event, 61, 0);
    EXPECT_EQ(Heard(), "7:61,1");
  }
  EXPECT_EQ(Slots(), "0 0 0 0 0 0 0");
}

}  // namespace
