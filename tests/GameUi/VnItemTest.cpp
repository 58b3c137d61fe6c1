// The vendor item entry with items from the server half: nothing shown until
// an item comes, forgetting the id, the display quantity, the icon flags,
// the item events, the detail form's description, and a row class made and
// freed through its procedure.
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "support/gameui/GmChildMsgSpy.h"
#include "support/gameui/GmVendorKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the row class saw: refreshes and the flags it was asked to adjust.
struct VnItemTestSeen {
  uint32_t refreshes = 0, destroyed = 0;
  // The value after each adjustment, one element per call, so comparing the whole vector also
  // proves how often the texts were asked for.
  std::vector<uint32_t> flags;
  uint32_t iconFlags = 0;
};
// A row object is made and freed by its procedure while the tests hold just a frame id, so what it
// saw is kept at file scope. SetUp clears it, and a test clears it again to leave out what the
// creation itself recorded.
VnItemTestSeen s_vnItemSeen;

class VnItemTestRow : public VnItem {
 public:
  ~VnItemTestRow() override { ++s_vnItemSeen.destroyed; }
  void AdjustTextFlags(uint32_t* flags) override {
    // The base adjusts first, so the recorded value already includes its changes.
    VnItem::AdjustTextFlags(flags);
    s_vnItemSeen.flags.push_back(*flags);
  }
  void RefreshTexts(uint32_t apply) override {
    ++s_vnItemSeen.refreshes;
    VnItem::RefreshTexts(apply);
  }
};

// Keeps the last flags sent to the icon and passes the message on, so the icon still receives it.
uint32_t VnItemTestIconSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == GM_ITIMG_FLAGS) s_vnItemSeen.iconFlags = uint32_t(p1);
  return FrCallNextProc(msg, p1, p2);
}

constexpr uint32_t kVnItemBackpack = 100, kVnItemEquipment = 200;

class VnItemTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    s_vnItemSeen = {};
    // Both bags are made here because Place names them by their server ids.
    Bag(0, kVnItemBackpack);
    EquippedBag(kVnItemEquipment);
  }
  // An item with its details: its mark (the record's byte) and quantity.
  void Item(uint32_t id, uint32_t mark = 0, uint32_t quantity = 1) {
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, "0"}, {4, std::to_string(mark)}, {5, "0"}, {6, "0"},
               {7, "0"}, {8, "0"}, {9, "0"}});
    // The second message completes the item with its quantity and name; 354 above carries the mark
    // in field 4.
    Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, std::to_string(quantity)}, {4, "\"\\u0101\""}});
  }
  void Place(uint32_t item, uint32_t bag, uint32_t slot) {
    Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(item)}, {3, std::to_string(bag)},
               {4, std::to_string(slot)}});
  }
  FrId Entry(uint32_t item, uint32_t style = 0) {
    // The creation parameter is the address of this function's own argument, so it can be read
    // only until Entry returns.
    const FrId entry = view().Open(9, VnItemRowProc<VnItemTestRow>, reinterpret_cast<uintptr_t>(&item), style, u"VnItem");
    // The spy goes on after the creation, so flags sent while the entry is being made are not
    // recorded. A test must send a message or an event before it reads iconFlags.
    if (entry) FrAddHandler(FrGetChild(entry, VN_ITEM_CHILD_ICON), VnItemTestIconSpy, 0);
    return entry;
  }
  static uint32_t Shown(FrId entry) {
    uint32_t id = 0;
    // Asks the icon child rather than the entry; the two answers differ once the entry has
    // forgotten its id.
    FrSendMsg(FrGetChild(entry, VN_ITEM_CHILD_ICON), GM_ITIMG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&id));
    return id;
  }
  static uint32_t ItemOf(FrId entry) {
    // Starts at a value no test uses as an item, so an unanswered message is not mistaken for 0,
    // the answer after forgetting.
    uint32_t id = 0xFFFF;
    FrSendMsg(entry, VN_ITEM_MSG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&id));
    return id;
  }
  static std::string Name(FrId entry) {
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(entry, VN_ITEM_CHILD_NAME), &text);
    // No text at all and a text that starts with its terminator both count as an empty name.
    return text.Count() && text[0] ? GmTextSpy(text.Data()) : "";
  }
};

TEST_F(VnItemTest, AnEntryShowsItsItemFromMessage75AndForgetsOnlyTheId) {
  Item(30);
  const FrId entry = Entry(0);
  EXPECT_EQ(Shown(entry), 0u);
  EXPECT_EQ(Name(entry), "");
  EXPECT_EQ(s_vnItemSeen.refreshes, 0u) << "nothing until an item comes";

  const uint32_t item = 30;
  FrSendMsg(entry, VN_ITEM_MSG_SHOW, reinterpret_cast<uintptr_t>(&item), 0);
  EXPECT_EQ(Shown(entry), 30u);
  EXPECT_EQ(ItemOf(entry), 30u);
  EXPECT_NE(Name(entry), "");
  EXPECT_EQ(s_vnItemSeen.flags, (std::vector<uint32_t>{VN_ITEM_TEXT_FLAGS}));

  FrSendMsg(entry, VN_ITEM_MSG_FORGET, 0, 0);
  EXPECT_EQ(ItemOf(entry), 0u);
  EXPECT_EQ(Shown(entry), 30u) << "the icon and texts stay";
  EXPECT_NE(Name(entry), "");
}

TEST_F(VnItemTest, TheDisplayQuantityAndTheItemEventsRefreshOnlyWhenTheyConcernIt) {
  Item(30, 0, 5);
  Item(31);
  const FrId entry = Entry(30);
  // The entry was made with item 30 and has refreshed already; clearing here leaves the counts to
  // the messages below.
  s_vnItemSeen = {};
  FrSendMsg(entry, VN_ITEM_MSG_QUANTITY, 3, 0);
  FrSendMsg(entry, VN_ITEM_MSG_QUANTITY, 3, 0);
  EXPECT_EQ(s_vnItemSeen.refreshes, 1u) << "the same quantity twice: once";
  // A display quantity switches the text flags to the quantity form; the single element matches
  // the single refresh.
  EXPECT_EQ(s_vnItemSeen.flags, (std::vector<uint32_t>{VN_ITEM_TEXT_FLAGS_QUANTITY}));

  s_vnItemSeen = {};
  // Item 31 exists but is not the entry's, so its change must be ignored.
  GameEvtSend<GameEvtItemChanged>(31);
  EXPECT_EQ(s_vnItemSeen.refreshes, 0u);
  GameEvtSend<GameEvtItemChanged>(30);
  EXPECT_EQ(s_vnItemSeen.refreshes, 1u);
  // The icon's event recomputes the icon flags and nothing else.
  s_vnItemSeen.iconFlags = 0xFF;
  GameEvtSend<GameEvtUiIconItemChanged>(31);
  // The 0xFF set beforehand still stands, which shows that no flags were sent for the other item.
  EXPECT_EQ(s_vnItemSeen.iconFlags, 0xFFu);
  GameEvtSend<GameEvtUiIconItemChanged>(30);
  // Item 30 was never placed, so it gets the plain value 2.
  EXPECT_EQ(s_vnItemSeen.iconFlags, 2u);
  EXPECT_EQ(s_vnItemSeen.refreshes, 1u);
}

// {item set, placed (flag bit 2), marked, slot kind 9} -> icon flags.
TEST_F(VnItemTest, IconFlagsFollowThePlacedMarkedAndEquippedItem) {
  struct Case {
    const char* name;
    uint32_t item, mark;
    int bag;  // -1 not placed, else the server bag id
    uint32_t flags;
  };
  // The value 66 is 2 + 64. The 64 comes with a marked item in a bag or with an equipped one; the
  // mark alone is not enough, as item 40 is marked but not placed and stays at 2.
  const Case cases[] = {
      {"no item", 0, 0, -1, 2},
      {"not placed", 40, 1, -1, 2},
      {"in a bag, unmarked", 41, 0, int(kVnItemBackpack), 2},
      {"in a bag, marked", 42, 1, int(kVnItemBackpack), 66},
      {"equipped (slot kind 3)", 43, 0, int(kVnItemEquipment), 66},
  };
  uint32_t slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.item) Item(c.item, c.mark);
    // Each backpack item takes the next free slot, 41 slot 0 and 42 slot 1; the equipped item goes
    // to slot 3 and leaves the counter alone.
    if (c.bag >= 0) Place(c.item, uint32_t(c.bag), c.bag == int(kVnItemEquipment) ? 3 : slot++);
    s_vnItemSeen.iconFlags = 0xFF;
    const FrId entry = Entry(0);
    if (c.item) FrSendMsg(entry, VN_ITEM_MSG_SHOW, reinterpret_cast<uintptr_t>(&c.item), 0);
    else GameEvtSend<GameEvtUiIconItemChanged>(0);
    if (c.item) EXPECT_EQ(s_vnItemSeen.iconFlags, c.flags);
    FrDestroy(entry);
  }
  EXPECT_EQ(ItCliItemMarked(42), 1u);
  EXPECT_EQ(ItCliItemMarked(999), 0u);
  // An item that is not held answers 0 and leaves exactly one log line.
  EXPECT_EQ(log.Count("ItCliItemMarked (item 999): not held"), 1u);
}

TEST_F(VnItemTest, TheDetailFormShowsTheDescription) {
  Item(30);
  const FrId entry = Entry(30, VN_ITEM_STYLE_DETAIL);
  ASSERT_TRUE(FrGetChild(entry, VN_ITEM_CHILD_DESC));
  Array<wchar> text;
  CtlTextMlGetSourceText(FrGetChild(entry, VN_ITEM_CHILD_DESC), &text);
  ASSERT_TRUE(text.Count());
  const wchar* name = nullptr;
  const wchar* description = nullptr;
  // The expected text comes from the item client with the same flags the entry uses, so the test
  // does not depend on the wording.
  ItCliGetItemTexts2(30, VN_ITEM_TEXT_FLAGS, 0, &name, &description);
  ASSERT_TRUE(description);
  EXPECT_EQ(GmTextSpy(text.Data()), GmTextSpy(description));
}

TEST_F(VnItemTest, ARowClassIsMadeAndFreedByItsProcedure) {
  Item(30);
  const FrId entry = Entry(30);
  EXPECT_EQ(s_vnItemSeen.refreshes, 1u) << "the initial item shown";
  EXPECT_FALSE(FrGetChild(entry, VN_ITEM_CHILD_DESC)) << "a row has no description";
  FrDestroy(entry);
  // The count was cleared in SetUp, so 1 means the object was freed exactly once, with its frame.
  EXPECT_EQ(s_vnItemSeen.destroyed, 1u);
}

}  // namespace
namespace {

// A row class that drops the custom-text flag (0x4) from the texts it asks for.
class VnItemTestPlainRow : public VnItem {
 public:
  // The base is not called: the row's flags are the incoming ones with just this bit cleared.
  void AdjustTextFlags(uint32_t* flags) override { *flags &= ~4u; }
};

// {item type, custom text, the row drops flag 0x4} -> the detail box's
// description: the one of the entry's own flags, text 1 when that is empty.
TEST_F(VnItemTest, TheDetailDescriptionKeepsTheEntrysFlagsAndIsNeverEmpty) {
  struct Case {
    const char* name;
    uint32_t type;
    const char* custom;  // null: none
    bool dropsFlag;
    const char* description;  // null: the item client's for flags 77
  };
  const Case cases[] = {
      {"a type with a type line", 0, nullptr, false, nullptr},
      {"a type without one: text 1", 1, nullptr, false, "1{}"},
      {"the row's flags lose the custom text, the description keeps it", 1, "Mine", true, nullptr},
  };
  uint32_t id = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh id for each case, 61 to 63, so no type or custom text carries over from the one
    // before.
    ++id;
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, std::to_string(c.type)}, {4, "0"}, {5, "0"}, {6, "0"},
               {7, "0"}, {8, "0"}, {9, "0"}});
    Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, "1"}, {4, "\"\\u0108\\u0107Pelt\\u0001\""}});
    if (c.custom) Send(317, {{1, std::to_string(id)}, {2, std::string("\"") + c.custom + "\""}});
    // The cases that keep the flag use the stock procedure, so both ways of making an entry are
    // covered.
    const FrProc proc = c.dropsFlag ? VnItemRowProc<VnItemTestPlainRow> : VnItemProc;
    const FrId entry = view().Open(9, proc, reinterpret_cast<uintptr_t>(&id), VN_ITEM_STYLE_DETAIL, u"VnItem");
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(entry, VN_ITEM_CHILD_DESC), &text);
    const wchar* name = nullptr;
    const wchar* description = nullptr;
    ItCliGetItemTexts2(id, VN_ITEM_TEXT_FLAGS, 0, &name, &description);
    // A literal wins, then the item client's description; "?" stands in when the client gives
    // none, so the comparison fails instead of reading a null pointer.
    const std::string want = c.description ? c.description : description ? GmTextSpy(description) : "?";
    EXPECT_EQ(text.Count() ? GmTextSpy(text.Data()) : "", want);
    if (c.custom) {
      // The name follows the row's flags.
      ItCliGetItemTexts2(id, VN_ITEM_TEXT_FLAGS & ~4u, 0, &name, nullptr);
      EXPECT_EQ(Name(entry), GmTextSpy(name));
      const wchar* without = nullptr;
      ItCliGetItemTexts2(id, VN_ITEM_TEXT_FLAGS & ~4u, 0, &name, &without);
      // Guards the case itself: if the description without 0x4 were the same, the check above
      // could not tell which flags the box had used. A missing one is read as text 1, as the box
      // shows it.
      EXPECT_NE(want, without ? GmTextSpy(without) : "1{}") << "the custom line is what differs";
    }
    FrDestroy(entry);
  }
}

// The player's clicks reach the parent as 7 and 8; the pointer over a row
// and the page's selection reach the highlight; a detail box has no hover.
TEST_F(VnItemTest, ClicksHoverAndSelectionReachTheParentAndTheHighlight) {
  Item(30);
  for (uint32_t style : {0u, VN_ITEM_STYLE_DETAIL}) {
    SCOPED_TRACE(style);
    const FrId entry = Entry(30, style);
    FrShow(entry, 1);
    // A position and a size: the entry covers 100 to 300 across and 100 to 140 down, so (150, 120)
    // is inside it and (1000, 700) is outside.
    FrSetRect(entry, Vec2{100, 100}, Vec2{200, 40});
    Frame();
    GmChildMsgSpy highlight;
    highlight.Watch(FrGetChild(entry, VN_ITEM_CHILD_SELECTION));
    // Drops the codes gathered while the entry was set up, leaving those of the clicks.
    view().TakeCodes();
    input().Click(FrButtonLeft, Vec2{150, 120});
    // The last argument makes this press a double click; its release adds no further code.
    input().Press(FrButtonLeft, Vec2{150, 120}, true);
    input().Release(FrButtonLeft, Vec2{150, 120});
    EXPECT_EQ(view().TakeCodes(), (std::vector<uint32_t>{VN_ITEM_NOTIFY_CLICK, VN_ITEM_NOTIFY_DOUBLE}));
    // The clicks left the pointer over the entry. Moving it away and emptying the spy makes the
    // hover below a new arrival.
    input().Move(Vec2{1000, 700});
    Frame();
    highlight.Take();
    input().HoverIn(entry);
    Frame();
    FrSendMsg(entry, VN_ITEM_MSG_SELECT, 0, 0);
    FrSendMsg(entry, VN_ITEM_MSG_UNSELECT, 0, 0);
    std::vector<std::string> want;
    // Style 0 is the row form, the one that reports the hover, as 70 with 1. The pointer stays
    // where it is, so no message for leaving is expected.
    if (!style) want.push_back(std::to_string(VN_ITEM_CHILD_SELECTION) + " 70 1");
    want.push_back(std::to_string(VN_ITEM_CHILD_SELECTION) + " 71 1");
    want.push_back(std::to_string(VN_ITEM_CHILD_SELECTION) + " 71 0");
    EXPECT_EQ(highlight.Take(), want);
    FrDestroy(entry);
  }
}

}  // namespace
