// The inventory slot as a drop target: what it answers while a drag is over
// it, and what a drop makes of the answer (notifications to its parent,
// requests to the server, broadcasts to the game view, sounds).
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Items: the slot's own item, the dragged one, and bags.
constexpr uint32_t kDrOwn = 30, kDrA = 31, kDrBag = 40, kDrBag4 = 41, kDrBagFull = 42, kDrInBag = 43;
// Place takes these ids as containers; they are separate from the item ids of the bags. Item 42 is
// registered as bag 7, and item 43 is then put into 7.
constexpr uint32_t kDrBagId = 5, kDrBag4Id = 6, kDrBagFullId = 7;
constexpr uint32_t kDrTypeComponent = 8, kDrTypeDye = 10, kDrTypeKit = 29, kDrTypePlain = 11;

// Type 2 equips in slot kind 0 (class bit 1), and a component with equip
// flag 0x10000 upgrades it (the type table's slot bit 7).
constexpr uint32_t kDrTypeWeapon = 2;
uint32_t InvDrEquippableType() { return kDrTypeWeapon; }
uint32_t InvDrUpgradableType() { return kDrTypeWeapon; }

// A test describes its items and gives the slot its state through Own. It then holds a drag from a
// separate source frame with Over and compares the answer code, or lets it go with Drop and looks
// at what the parent, the server or the game view received.
class InvSlotDropTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    source = MakeDragSource();
    slot = Slot();
    Frame();
  }
  // The slot's item, options and class mask.
  void Own(uint32_t item, uint32_t options = 0, uint32_t classMask = 0) {
    // The three messages go out on every call, so a table row cannot inherit options or a class
    // mask from the row before it; Own(item) alone clears both.
    Send80(slot, INV_SLOT_MSG_ITEM, item);
    Send80(slot, INV_SLOT_MSG_OPTIONS, options);
    Send80(slot, INV_SLOT_MSG_CLASS_MASK, classMask);
  }
  // The answer of a drag held over the slot, and a drag dropped on it.
  int32_t Over(uint32_t kind, uint32_t payload) { return HeldOver(source, kind, payload, {119, 124}); }
  // The payload goes by address with its size because the kinds carry different things: kind 1 an
  // InvBookDragRec, the others used here an item id. Modifier 4 asks for a split.
  void Drop(uint32_t kind, const void* payload, uint32_t size, uint32_t modifiers = 0) {
    DroppedAt(source, kind, payload, size, {119, 124}, modifiers);
  }
  FrId source = 0, slot = 0;
};

TEST_F(InvSlotDropTest, AnswersByKindPayloadAndOwnItem) {
  const uint32_t equippable = InvDrEquippableType();
  ASSERT_NE(equippable, 0u);
  Item(kDrOwn, {.type = kDrTypePlain, .def = 5});
  Place(kDrOwn, kInvKitBackpack, 0);
  Item(kDrA, {.type = equippable});
  Place(kDrA, kInvKitBackpack, 1);
  // The mask rows are built from the class the item client reports: aClass accepts the dragged
  // weapon and ~aClass refuses it. A class of 0 would match no mask, hence the assertion.
  const uint32_t aClass = ItCliGetItemClass(kDrA);
  ASSERT_NE(aClass, 0u);
  Item(kDrBag, {.type = 3});
  Bag(kDrBag, 1, kDrBagId, 10);
  Item(kDrBag4, {.type = 3});
  Bag(kDrBag4, 4, kDrBag4Id, 5);
  Item(kDrBagFull, {.type = 3});
  Bag(kDrBagFull, 2, kDrBagFullId, 5);
  Item(kDrInBag, {.type = kDrTypePlain});
  // This one item tells kDrBagFull from kDrBag in the bag drag rows, where option 1 takes an empty
  // bag and option 2 one with items.
  Place(kDrInBag, kDrBagFullId, 0);
  Item(50, {.type = kDrTypePlain});  // an unequipped item (slot kind 9)
  Place(50, kInvKitBackpack, 2);
  Item(51, {.type = equippable});    // an equipped one
  Place(51, kInvKitEquipment, 3);
  Item(52, {.type = kDrTypeKit});

  struct Row {
    const char* what;
    uint32_t own, options, classMask, kind, a;
    int32_t answer;
  };
  // Option bits combine: 0x104 is the lock 0x100 with the item option 4, so the class match is
  // skipped and answer 3 is left, while 0x100 alone gives 0. In 0x204 the bit 0x200 matters just
  // for an occupied slot. With bag 40 in the slot, a refusal of kinds 5, 6 and 12 is 8 instead of
  // 0; bag 41, in slot 4, answers 0.
  const Row rows[] = {
      {"placed bag: 8 for an item drag it says nothing to", kDrBag, 0, 0, 5, kDrA, 8},
      {"placed bag: a kit still applies to it", kDrBag, 0, 0, 13, 52, 13},
      {"placed bag: 8 for a dye it cannot take", kDrBag, 0, 0, 12, 52, 8},
      {"placed bag: a book page only on an empty slot", kDrBag, 0, 0, 1, 0, 0},
      {"book page on an empty slot", 0, 0, 0, 1, 0, 3},
      {"book page on an occupied slot", kDrOwn, 0, 0, 1, 0, 0},
      {"an accepted class equips", kDrOwn, 0, aClass, 5, kDrA, 6},
      {"a locked slot refuses classes", kDrOwn, 0x100, aClass, 5, kDrA, 0},
      {"a locked slot still places items", kDrOwn, 0x104, aClass, 5, kDrA, 3},
      {"another class is placed", kDrOwn, 4, ~aClass, 5, kDrA, 3},
      {"no item option: nothing", kDrOwn, 0, 0, 5, kDrA, 0},
      {"onto its own item: nothing", kDrOwn, 4, 0, 5, kDrOwn, 0},
      {"unequipped only: an unequipped item", kDrOwn, 0x204, 0, 5, 50, 3},
      {"unequipped only: an equipped item", kDrOwn, 0x204, 0, 5, 51, 0},
      {"unequipped only on an empty slot", 0, 0x204, 0, 5, 51, 3},
      {"bag of slot 4: an item of no class", kDrBag4, 4, 0, 5, 50, 0},
      {"bag of slot 4: an item of a class", kDrBag4, 4, 0, 5, kDrA, 3},
      {"bag drag, option 1, empty bag", kDrOwn, 1, 0, 6, kDrBag, 3},
      {"bag drag, option 1, bag with items", kDrOwn, 1, 0, 6, kDrBagFull, 0},
      {"bag drag, option 2, bag with items", kDrOwn, 2, 0, 6, kDrBagFull, 3},
      {"bag drag, option 2, empty bag", kDrOwn, 2, 0, 6, kDrBag, 0},
      {"bag drag onto itself", kDrBag, 3, 0, 6, kDrBag, 8},
      {"kit on another item", kDrOwn, 0, 0, 13, 52, 13},
      {"kit on itself", 52, 0, 0, 13, 52, 0},
      {"kit on an empty slot", 0, 0, 0, 13, 52, 0},
      {"type 21 item: no slot takes it", kDrOwn, 0xFFF, 0, 15, kDrA, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Own(r.own, r.options, r.classMask);
    EXPECT_EQ(Over(r.kind, r.a), r.answer);
  }
}

TEST_F(InvSlotDropTest, DyesOnlyWhatCanBeDyed) {
  const uint32_t equippable = InvDrEquippableType();
  Item(kDrA, {.type = kDrTypeDye});
  Item(kDrOwn, {.type = equippable});
  Place(kDrOwn, kInvKitEquipment, 2);  // worn by the player: dyeable
  Item(32, {.type = kDrTypePlain});
  Place(32, kInvKitBackpack, 0);       // in a bag: not
  Item(33, {.type = equippable, .flags = 0x200});
  Place(33, kInvKitEquipment, 4);      // flag 0x200: not
  struct Row {
    uint32_t own;
    int32_t answer;
  };
  // Own leaves options and class mask at 0 here, so the answers come from the target alone: 7 for
  // the worn weapon, 0 for the other two items and the empty slot.
  for (const Row r : {Row{kDrOwn, 7}, Row{32, 0}, Row{33, 0}, Row{0, 0}}) {
    Own(r.own);
    EXPECT_EQ(Over(12, kDrA), r.answer) << r.own;
  }
}

TEST_F(InvSlotDropTest, ComponentsGoWhereTheyFit) {
  const uint32_t upgradable = InvDrUpgradableType();
  ASSERT_NE(upgradable, 0u);
  Item(kDrOwn, {.type = upgradable});
  Item(33, {.type = upgradable, .flags = 0x8000000});
  Item(34, {.type = kDrTypePlain});
  Item(kDrA, {.type = kDrTypeComponent, .flags = 0x10000, .mods = {InvKitMod(603, upgradable)}});
  // The extra flag 0x4000000 asks for a counterpart on the target: kDrOwn lacks 0x8000000 and is
  // refused, although type and modifier match as they do for kDrA.
  Item(35, {.type = kDrTypeComponent, .flags = 0x4000000 | 0x10000, .mods = {InvKitMod(603, upgradable)}});
  struct Row {
    const char* what;
    uint32_t own, a;
    int32_t answer;
  };
  // The items must exist before this table is built, because the fourth row calls ItCliUpgradeFits
  // while the array is initialised. That row ties the slot's answer to the item client's own
  // verdict.
  const Row rows[] = {
      {"a component that fits", kDrOwn, kDrA, 2},
      {"one that does not fit the item's type", 34, kDrA, 0},
      {"flag 0x4000000 on a plain item", kDrOwn, 35, 0},
      {"flag 0x4000000 on an item with 0x8000000", 33, 35, ItCliUpgradeFits(35, 33) ? 2 : 0},
      {"onto itself", kDrA, kDrA, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Own(r.own);
    EXPECT_EQ(Over(11, r.a), r.answer);
  }
}

// The salvage rule, case by case: the kit's modifier 606 (m), the item's
// definition, flags, type byte and modifier 603.
TEST_F(InvSlotDropTest, SalvageKitsAnswerByTheWholeRule) {
  struct Row {
    const char* what;
    InvKitItem own;
    uint32_t m;
    int32_t answer;
  };
  // 12 and 11 both accept the salvage, but the source shows a different cursor for 11; 0 refuses.
  // With flag 0x10000, kits of modifier 2 and 6 give 11 and modifier 3 gives 12. Flag 0x800000
  // alone still gives 12, but together with 0x100 and 0x10000 it gives 0.
  const Row rows[] = {
      {"plain item, any kit", {.def = 5}, 2, 12},
      {"plain item, expert kit", {.def = 5}, 3, 12},
      {"no definition", {.def = 0}, 2, 0},
      {"a flag of 0x4110000", {.flags = 0x10000, .def = 5}, 2, 11},
      {"a flag of 0x4110000, expert kit", {.flags = 0x10000, .def = 5}, 3, 12},
      {"a flag of 0x4110000, perfect kit", {.flags = 0x10000, .def = 5}, 6, 11},
      {"flag 0x100 alone", {.flags = 0x100, .def = 5}, 2, 0},
      {"flag 0x1000 with 0x4000000", {.flags = 0x1000 | 0x4000000, .def = 5}, 2, 11},
      {"flag 0x800000, free", {.flags = 0x800000, .def = 5}, 2, 12},
      {"flag 0x800000, not free", {.flags = 0x800000 | 0x100 | 0x10000, .def = 5}, 2, 0},
      {"flag 0x20000", {.flags = 0x20000, .def = 5}, 2, 11},
      {"flag 0x10000000", {.flags = 0x10000000, .def = 5}, 2, 0},
      {"type 3", {.type = 3, .def = 5}, 2, 0},
      {"type 9", {.type = 9, .def = 5}, 2, 0},
      {"type 18", {.type = 18, .def = 5}, 2, 0},
      {"type 29", {.type = 29, .def = 5}, 2, 0},
      {"type 31", {.type = 31, .def = 5}, 2, 0},
      {"modifier 603 not 46", {.type = 8, .def = 5, .mods = {InvKitMod(603, 5)}}, 2, 0},
      {"modifier 603 of 46", {.type = 8, .def = 5, .mods = {InvKitMod(603, 46)}}, 2, 12},
  };
  // Every row takes a fresh pair of ids, the target at id and its kit at id + 1 (60 and 61, then
  // 62 and 63), so nothing carries over from an earlier row.
  uint32_t id = 60;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Item(id, r.own);
    Item(id + 1, {.type = kDrTypeKit, .mods = {InvKitMod(606, r.m)}});
    Own(id);
    EXPECT_EQ(Over(14, id + 1), r.answer);
    id += 2;
  }
  Own(id - 2);
  EXPECT_EQ(Over(14, id - 2), 0) << "a kit over itself";
}

TEST_F(InvSlotDropTest, DropsTellTheParentOrAskTheServer) {
  const uint32_t equippable = InvDrEquippableType();
  const uint32_t upgradable = InvDrUpgradableType();
  Item(kDrOwn, {.type = upgradable, .def = 5});
  Place(kDrOwn, kInvKitEquipment, 1);
  Item(kDrA, {.type = equippable, .quantity = 2});
  Item(32, {.type = kDrTypeKit});
  Item(33, {.type = kDrTypeKit, .mods = {InvKitMod(606, 2)}});
  Item(34, {.type = kDrTypeDye});
  Item(35, {.type = kDrTypeComponent, .flags = 0x10000, .mods = {InvKitMod(603, upgradable)}});
  Item(kDrBag, {.type = 3});
  Bag(kDrBag, 1, kDrBagId, 10);
  ASSERT_NE(upgradable, 3u);
  for (uint32_t refused : {9u, 18u, 29u, 31u}) ASSERT_NE(upgradable, refused) << "a type salvage refuses";
  // The listener is in place before the first drop and read once at the end, so its list also
  // fixes the order in which the drops raise their events.
  GmEventHeard heard({}, {GameEvtItemUpgradeQuery::kNumber, GameEvtGmDyeOpen::kNumber,
                          GameEvtItemSalvagePair::kNumber});
  const uint32_t aClass = ItCliGetItemClass(kDrA);

  // Placing and equipping go to the parent: split is the split modifier.
  std::vector<std::pair<uint32_t, uint32_t>> placed;
  Script(3, FR_MSG_CHILD_NOTIFY, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    // What rec->p1 holds depends on the code: the address of an InvSlotPlaceRec for a placement,
    // the item id itself for an equip. The code must be checked before p1 is cast. The 99 marks an
    // equip apart from the split values 0 and 1.
    if (rec->code == INV_SLOT_NOTIFY_PLACE) {
      const auto* place = reinterpret_cast<const InvSlotPlaceRec*>(rec->p1);
      placed.push_back({place->item, place->split});
    } else if (rec->code == INV_SLOT_NOTIFY_EQUIP) {
      placed.push_back({rec->p1, 99});
    }
    return 0u;
  });
  FrAddHandler(view().frame(), Proc(3), 0);
  // With option 4 and a matching mask, the equip wins over the placement. Clearing the mask makes
  // the same drag a placement with split 0, and modifier 4 turns that into split 1. The bag drag,
  // allowed by option 1, carries the split as well.
  Own(0, 4, aClass);
  uint32_t a = kDrA;
  Drop(5, &a, sizeof a);
  Own(0, 4, 0);
  Drop(5, &a, sizeof a);
  Drop(5, &a, sizeof a, 4);
  uint32_t bag = kDrBag;
  Own(0, 1, 0);
  Drop(6, &bag, sizeof bag, 4);
  EXPECT_EQ(placed, (std::vector<std::pair<uint32_t, uint32_t>>{{kDrA, 99}, {kDrA, 0}, {kDrA, 1}, {kDrBag, 1}}));

  // The apply drags: a kit, a salvage kit, a dye, a component.
  Own(kDrOwn);
  peers.Take();
  events.Take();
  a = 32;
  Drop(13, &a, sizeof a);
  Expect(114, Fields({32, kDrOwn}));
  // Taking the lines also empties the list, so the identical sound expected after the salvage kit
  // must come from that second drop.
  EXPECT_EQ(peers.Take(), std::vector<std::string>{"sound 91622"});
  a = 33;
  Drop(14, &a, sizeof a);
  Expect(125, Fields({kInvKitOwner, 33, kDrOwn}));
  EXPECT_EQ(peers.Take(), std::vector<std::string>{"sound 91622"});
  a = 34;
  Drop(12, &a, sizeof a);
  a = 35;
  Drop(11, &a, sizeof a);
  // The list was last emptied after the salvage drop and two drops have followed, so a single line
  // means that the dye drop made no sound of its own.
  ASSERT_EQ(peers.lines.size(), 1u) << "the component's sound";
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"event 0x10000100 rec", "event 0x10000190 rec",
                                                     "event 0x100001A1 rec"}));
}

// A dye on an item of an unequipped kind (worn in an equipment slot all the
// same) is used at once; on equipment the game view opens the dye window.
TEST_F(InvSlotDropTest, ADyeOnAnItemOfAnUnequippedKindIsUsedDirectly) {
  Item(kDrOwn, {.type = kDrTypePlain});
  Place(kDrOwn, kInvKitEquipment, 2);
  // The slot kind, not the container, decides between the two dye paths: both tests wear the
  // target in the equipment, but type 2 raises the dye event and type 11 sends the request.
  ASSERT_EQ(ItCliTypeSlotKind(kDrTypePlain), 9u);
  Item(kDrA, {.type = kDrTypeDye});
  Own(kDrOwn);
  GmEventHeard heard({}, {GameEvtGmDyeOpen::kNumber});
  peers.Take();
  uint32_t a = kDrA;
  Drop(12, &a, sizeof a);
  // The id array has room for four.
  EXPECT_EQ(SentOf(112), (std::vector<std::vector<uint32_t>>{{kDrOwn, 1, kDrA, 0, 0, 0}}));
  EXPECT_EQ(peers.Take(), std::vector<std::string>{"sound 91632"});
  EXPECT_TRUE(heard.Take().empty());
}

// The component sounds by modifier 603 and the flags 0x10000 and 0x100000.
TEST_F(InvSlotDropTest, ComponentSoundsFollowTheTable) {
  const uint32_t upgradable = InvDrUpgradableType();
  Item(kDrOwn, {.type = upgradable});
  Own(kDrOwn);
  struct Row {
    uint32_t mod603, flags, sound;
  };
  const Row rows[] = {
      {2, 0x10000, 144763},  {5, 0x10000, 144765},  {15, 0x10000, 144767}, {26, 0x10000, 144769},
      {27, 0x10000, 144771}, {32, 0x10000, 144771}, {35, 0x10000, 144770}, {36, 0x10000, 144770},
      {7, 0x10000, 144762},
  };
  uint32_t id = 70;
  for (const Row& r : rows) {
    // The component's own 603 is its fitting slot code; its table value is read the same way.
    Item(id, {.type = kDrTypeComponent, .flags = r.flags, .mods = {InvKitMod(603, r.mod603)}});
    peers.Take();
    // No drag runs here. A child inside the slot sends the equip notification, the slot asks it
    // back for the pair, and the sound follows from the component named there. The drag's fitting
    // answer plays no part, so 603 can take values that do not match kDrOwn.
    FrId child = Create(slot, 4, 0, 0, 0);
    Script(4, INV_SLOT_CHILD_ASK_PAIR, [id](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      auto* pair = reinterpret_cast<InvSlotComponentPair*>(p1);
      pair->component = id;
      pair->item = kDrOwn;
      return 0u;
    });
    FrNotifyParent(child, INV_SLOT_NOTIFY_EQUIP, 0, 0);
    EXPECT_EQ(peers.Take(), std::vector<std::string>{"sound " + std::to_string(r.sound)}) << r.mod603;
    FrDestroy(child);
    ++id;
  }
}

TEST_F(InvSlotDropTest, BookPagesGoUpWithTheirIndexUpTo17) {
  // An occupied slot answers 0 to a book page, so the slot is emptied first; otherwise neither
  // page would be taken.
  Own(0);
  std::vector<std::pair<uint32_t, uint32_t>> pages;
  Script(3, FR_MSG_CHILD_NOTIFY, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->code == INV_SLOT_NOTIFY_BOOK) {
      const auto* page = reinterpret_cast<const InvBookDragRec*>(rec->p1);
      pages.push_back({page->item, page->index});
    }
    return 0u;
  });
  FrAddHandler(view().frame(), Proc(3), 0);
  InvBookDragRec page{77, 17};
  Drop(1, &page, sizeof page);
  page.index = 18;
  Drop(1, &page, sizeof page);
  // 17 is the last index let through. The drop of 18 ends in a log line instead of a notification,
  // so the list still has one entry.
  EXPECT_EQ(pages, (std::vector<std::pair<uint32_t, uint32_t>>{{77, 17}}));
  EXPECT_TRUE(log.Has("InvSlot drop (item 77, index 18): a page index past 17"));
}

}  // namespace
