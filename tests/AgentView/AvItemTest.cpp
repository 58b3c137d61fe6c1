// The item views: the sound table, landing, taking and keeping, the
// cinematic rule, filters, labels and owners.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/agentview/AvGadgetKit.h"
#include "support/gameui/GmUiSpy.h"

#include <string>
#include <vector>

namespace {

class AvItemTest : public AvGadgetKit {
 protected:
  // Puts the camera 500 units to the side of the view and 300 above it, looking at it. Call it
  // before Draws, since what a view draws depends on the camera.
  void LookAt(const AvAgent* v) { Look({v->position.x - 500, v->position.y, v->position.z - 300}, v->position); }
  bool Draws(AvItemView* v) {
    // Emptying the list first makes its count after the call belong to this view alone.
    drawn.SetCount(0);
    return v->CollectDraw(false, 0, &drawn);
  }
  // The item's details: its name is text 1.
  static void Name(uint32_t itemId) {
    // The name is a coded string: 0x0100 plus the text's number, ended by 0. The helper returns
    // void because ASSERT_TRUE leaves the function with a plain return.
    const char16_t name[] = {0x0100 + 1, 0};
    ASSERT_TRUE(ItCliItemSetDetails(itemId, 0, 1, name, 0, nullptr));
  }
};

// The two lookups depend only on the type, so no fixture or world is needed.
TEST(AvItemSoundTable, RowsAndDefaults) {
  struct Case {
    uint32_t type, drop, pickup;
  };
  const Case cases[] = {
      {0, 91602, 91603},  {19, 91602, 91603}, {2, 91612, 91613},  {24, 91612, 91613}, {4, 91617, 91618},
      {32, 91617, 91618}, {5, 91626, 91627},  {26, 91626, 91627}, {7, 91604, 91605},  {10, 91619, 91620},
      {20, 91606, 91611}, {3, 91607, 91614},  {45, 91607, 91614},
      // Past the table (46 means none): the defaults.
      {46, 91607, 91614}, {255, 91607, 91614},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AvItemDropSound(c.type), c.drop) << c.type;
    EXPECT_EQ(AvItemPickupSound(c.type), c.pickup) << c.type;
  }
}

TEST_F(AvItemTest, LandingMakesTheMarkerAndPlaysTheDropSound) {
  struct Case {
    uint32_t type, flags;
    bool marker;
    uint32_t sound;
  };
  // Bit 0x2000 takes away the marker but not the sound: the last row still expects 91604, the same
  // as the first row of type 7.
  const Case cases[] = {{7, 0, true, 91604}, {3, 0, true, 91607}, {46, 0, true, 91607}, {7, 0x2000, false, 91604}};
  uint32_t id = 40, item = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.flags);
    AvItemView* v = Item(++id, ++item, c.type, c.flags);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->flags & AV_FLAG_KIND_STATE);
    EXPECT_EQ(v->marker != nullptr, c.marker);
    // Exactly one sound per landing. The list is cleared below so the next item's count starts
    // from zero.
    ASSERT_EQ(sounds->Made().size(), 1u);
    EXPECT_EQ(sounds->Made()[0].file, c.sound);
    EXPECT_NEAR(sounds->Made()[0].at.x, v->position.x, 1e-3f);
    sounds->Clear();
    LookAt(v);
    EXPECT_TRUE(Draws(v));
    EXPECT_EQ(drawn.Count() > 0, true);
  }
}

TEST_F(AvItemTest, ATakenItemIsNeverShownNorHeard) {
  // The take is noted before the item's view exists. Creating the view then consumes the note, and
  // the view stays without its landed state, marker and drop sound.
  AvItemTake(41, 60);
  EXPECT_TRUE(AvItemIsTaken(41));
  AvItemView* v = Item(41, 401, 7);
  EXPECT_FALSE(AvItemIsTaken(41)) << "the view took it off the list";
  EXPECT_FALSE(v->flags & AV_FLAG_KIND_STATE);
  EXPECT_EQ(v->marker, nullptr);
  EXPECT_TRUE(Sounds().empty());
  LookAt(v);
  EXPECT_FALSE(Draws(v));
  EXPECT_EQ(drawn.Count(), 0u);
}

TEST_F(AvItemTest, DuringACinematicOnlyTypesSixAndTwentyOneDraw) {
  uint32_t id = 40, item = 400;
  for (const uint32_t type : {6u, 21u, 7u, 0u}) {
    SCOPED_TRACE(type);
    AvItemView* v = Item(++id, ++item, type);
    LookAt(v);
    // This flag is global to the manager, so it is cleared again within the same pass. The second
    // Draws shows that the flag, not the camera, kept the view from drawing.
    AvManagerSetGlobalFlags(AV_GLOBAL_CINEMATIC, true);
    EXPECT_EQ(Draws(v), type == 6 || type == 21);
    AvManagerSetGlobalFlags(AV_GLOBAL_CINEMATIC, false);
    EXPECT_TRUE(Draws(v));
  }
}

TEST_F(AvItemTest, HitRayWidensThePickingCylinder) {
  AvItemView* v = Item(41, 401, 7);
  // The cylinder is tested at one and a half times its radius. The ray runs along y and passes the
  // axis at a distance of off, so one unit inside must hit and one unit outside must miss.
  const float reach = AV_KIT_PICK_RADIUS * 1.5f;
  for (const float off : {reach - 1, reach + 1}) {
    float distance = 1e6f;
    // Five units above the ground keeps the ray within the cylinder's height, so only the sideways
    // offset decides.
    const Vec3 origin{v->position.x + off, v->position.y - 500, v->position.z - 5};
    EXPECT_EQ(v->HitRay(origin, {0, 1, 0}, &distance), off < reach) << off;
  }
}

TEST_F(AvItemTest, KeptForACharacterUntilItsItemsArrive) {
  for (const bool focus : {true, false}) {
    SCOPED_TRACE(focus);
    AvCharView* keeper = ActChar(focus ? 30 : 31);
    // In the second pass nobody is the focus. The item must still leave with its keeper, but
    // without an event or a sound.
    AvManagerSetFocus(focus ? keeper->agentId : 0);
    const uint32_t agent = focus ? 41 : 42, itemId = focus ? 401 : 402;
    AvItemView* v = Item(agent, itemId, 7);
    // Reading the sounds also empties them, which drops the landing sound so that only the pick-up
    // can show later.
    Sounds();
    AvItemKeep(agent, keeper->agentId);
    EXPECT_TRUE(v->flags & AV_FLAG_ITEM_KEPT);
    EXPECT_EQ(AvItemKeeperOf(agent), keeper->agentId);
    // A kept item fails even the filter for its own kind, so it cannot be chosen while it waits
    // for its keeper.
    EXPECT_FALSE(v->PassesFilter(AV_KIND_ITEM, nullptr));

    // Events pile up over both passes, so each pass compares against its own starting count.
    const size_t before = events.Of<GameEvtAvItemPickedUp>().size();
    // The items-arrive trigger has no delay, so Step(0) is enough to run it. It removes the view
    // and the keeper pair together.
    AvCharAddTrigger(keeper, 0, AV_TRIG_ITEMS_ARRIVE);
    Step(0);
    EXPECT_EQ(AvGetItemView(agent), nullptr);
    EXPECT_EQ(AvItemKeeperOf(agent), 0u);
    const auto picked = events.Of<GameEvtAvItemPickedUp>();
    if (focus) {
      ASSERT_EQ(picked.size(), before + 1);
      EXPECT_EQ(picked.back()->Value(), itemId);
      EXPECT_EQ(Sounds(), std::vector<uint32_t>{91605});
    } else {
      EXPECT_EQ(picked.size(), before);
      EXPECT_TRUE(Sounds().empty());
    }
  }
}

TEST_F(AvItemTest, KeepingEndsWithTheViewOrTheDeadKeeper) {
  AvCharView* keeper = ActChar(30);
  AvItemView* first = Item(41, 401, 7);
  AvItemKeep(41, 30);
  AvManagerRemove(first);
  EXPECT_EQ(AvItemKeeperOf(41), 0u) << "a kept view destroyed first drops its pair";

  Item(42, 402, 7);
  AvItemKeep(42, 30);
  // The dead flag has to be set before the keeper is removed, because it is what makes the kept
  // items arrive as the view goes.
  keeper->charFlags |= AV_CHAR_DEAD;
  AvManagerRemove(keeper);
  EXPECT_EQ(AvGetItemView(42), nullptr) << "a dead keeper's items arrive as it goes";
  EXPECT_EQ(AvItemKeeperOf(42), 0u);

  // Not a character keeper: the view goes, unless already kept.
  Item(43, 403, 7);
  AvItemKeep(43, 99);
  EXPECT_EQ(AvGetItemView(43), nullptr);
  AvCharView* other = ActChar(31);
  Item(44, 404, 7);
  AvItemKeep(44, other->agentId);
  // Agent 99 has no character view, which would remove an item that is not kept, as it did with
  // 43. Here the earlier keeper wins and the call changes nothing.
  AvItemKeep(44, 99);
  EXPECT_NE(AvGetItemView(44), nullptr);
}

TEST_F(AvItemTest, FilterByKindKeepingAndOwner) {
  AvCharView* focus = ActChar(30);
  // The stranger is needed only so that owner 31 is a known agent. Under bit 0x1000000 an item
  // owned by another known agent is refused, while owner 77, who is unknown, counts like no owner.
  AvCharView* stranger = ActChar(31);
  AvManagerSetFocus(focus->agentId);
  struct Case {
    uint32_t owner, mask;
    bool passes;
  };
  const Case cases[] = {
      {0, AV_KIND_ITEM, true},
      {0, AV_KIND_GADGET, false},
      {31, AV_KIND_ITEM, true},
      {31, AV_KIND_ITEM | 0x1000000, false},
      {30, AV_KIND_ITEM | 0x1000000, true},
      {77, AV_KIND_ITEM | 0x1000000, true},  // an owner the agent world does not know
  };
  uint32_t id = 40, item = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.owner << " " << c.mask);
    AvItemView* v = Item(++id, ++item, 7);
    AvItemSetOwner(v, c.owner);
    // Starting from 5 shows that the filter writes priority 0 even when it rejects the view.
    uint32_t priority = 5;
    EXPECT_EQ(v->PassesFilter(c.mask, &priority), c.passes);
    EXPECT_EQ(priority, 0u);
  }
  (void)stranger;
}

TEST_F(AvItemTest, LabelSuppressionFollowsFocusOwnerAndData) {
  AvCharView* a = ActChar(30);
  AvCharView* b = ActChar(31);
  AvManagerSetFocus(a->agentId);
  AvItemView* plain = Item(41, 401, 7);
  // Bit 0x8 in the item's data suppresses the label by itself, with no owner set.
  AvItemView* quiet = Item(42, 402, 7, 0x8);
  EXPECT_FALSE(plain->flags & AV_FLAG_NO_LABEL);
  EXPECT_TRUE(quiet->flags & AV_FLAG_NO_LABEL);
  // The label is hidden while a character other than the focus owns the item. Both a new owner and
  // a new focus must work this out again: owner 31 hides it, focus 31 shows it, and owner 30 hides
  // it once more.
  AvItemSetOwner(plain, b->agentId);
  EXPECT_TRUE(plain->flags & AV_FLAG_NO_LABEL);
  AvManagerSetFocus(b->agentId);
  EXPECT_FALSE(plain->flags & AV_FLAG_NO_LABEL);
  AvItemSetOwner(plain, a->agentId);
  EXPECT_TRUE(plain->flags & AV_FLAG_NO_LABEL);
}

// The label record names the item (name flags 0xFE plus owner-is-focus),
// grey for a foreign owner; the second record is the composed label, with
// the owner's name on a new line when a character owns it.
TEST_F(AvItemTest, LabelRecords) {
  constexpr uint32_t kFocus = 30, kRowan = 31, kPlain = 32, kBo = 33, kGone = 88;
  NamedCharAgent(kFocus, u"Focus");
  ASSERT_TRUE(AvManagerAdd(new AvCharView(kFocus, 0, 1, 0))) << "only a viewed agent is the focus";
  NamedCharAgent(kRowan, u"Rowan");
  Agent(kPlain, Flat().x, Flat().y);  // an agent that is no character
  NamedCharAgent(kBo, u"Bo", false);  // a name a server sent as plain text
  AvManagerSetFocus(kFocus);
  AvItemView* v = Item(41, 401, 7);
  AvLabelInfo label, second;
  v->GetLabelInfo(&label, &second);
  EXPECT_EQ(label.text, nullptr) << "no name before the details";
  EXPECT_EQ(second.text, nullptr);
  Name(401);
  ItCliItemSetCustomText(401, u"Engraved");
  // The expected names come from the item client, with 0xFF when the focus owns the item or nobody
  // does, and 0xFE when the owner is foreign.
  const std::string nameOfFocus = GmTextSpy(ItCliGetItemName(401, 0xFF, ItCliGetItemQuantity(401)));
  const std::string nameOfOther = GmTextSpy(ItCliGetItemName(401, 0xFE, ItCliGetItemQuantity(401)));
  // If both names were equal, the cases below could not tell which flags the label had used.
  ASSERT_NE(nameOfFocus, nameOfOther);
  const std::string composed = "2503{7:\"Engraved\"}";  // the player's text, the label's one line

  struct Case {
    const char* what;
    uint32_t owner;
    bool foreign;
    const char* ownerLine;  // null: none
    // GetLabelInfo may change the view: an owner whose agent is gone is reset to 0, and the label
    // is then built as for an unowned item.
    uint32_t ownerAfter;
  };
  const Case cases[] = {
      {"no owner", 0, false, nullptr, 0},
      {"the focus owns it", kFocus, false, "Focus", kFocus},
      {"another character owns it", kRowan, true, "Rowan", kRowan},
      {"an owner that is no character", kPlain, true, nullptr, kPlain},
      {"an owner named in plain text", kBo, true, "Bo", kBo},
      {"an owner no longer present is forgotten", kGone, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The owner is written straight to the field, so a change seen afterwards can only come from
    // GetLabelInfo.
    v->owner = c.owner;
    v->GetLabelInfo(&label, &second);
    EXPECT_EQ(v->owner, c.ownerAfter);
    EXPECT_EQ(label.prominent, 1u);
    EXPECT_EQ(GmTextSpy(label.text), c.foreign ? nameOfOther : nameOfFocus);
    // A foreign owner gives grey. In the other cases the colour is 0, and the proximity colour
    // equals it either way.
    EXPECT_EQ(label.colour, c.foreign ? 0xFF808080u : 0u);
    EXPECT_EQ(label.proximityColour, label.colour);
    const std::string line = c.ownerLine ? "+2{}+2502{10:8{7:\"" + std::string(c.ownerLine) + "\"}}" : "";
    EXPECT_EQ(GmTextSpy(second.text), composed + line);
  }

  // The view outlives its item's record here. Both texts must come back null and prominent 0,
  // instead of keeping what the last call filled in.
  ItCliItemFree(401);
  v->GetLabelInfo(&label, &second);
  EXPECT_EQ(label.text, nullptr);
  EXPECT_EQ(label.prominent, 0u);
  EXPECT_EQ(second.text, nullptr);
}

}  // namespace

// The entry points the item client calls: a kept item's agent leaves the
// world as the keeper picks it up, and the view must stay for the keeper's
// pick-up moment; an item nobody keeps goes with its agent.
TEST_F(AvItemTest, AKeptItemOutlivesItsAgent) {
  AvCharView* keeper = ActChar(30);
  AvManagerSetFocus(keeper->agentId);
  AvItemView* loose = Item(41, 401, 7);
  AvItemView* kept = Item(42, 402, 7);
  (void)loose;
  // The value is the keeper's agent id in 16 bits, and setting it keeps the item just as
  // AvItemKeep does. It has to come before the agent's removal, or view 42 would go the same way
  // as 41.
  AvItemSetValue(42, uint16_t(keeper->agentId));
  AvItemAgentRemove(41);
  AvItemAgentRemove(42);
  EXPECT_EQ(AvGetItemView(41), nullptr);
  ASSERT_EQ(AvGetItemView(42), kept);
  EXPECT_EQ(AvItemKeeperOf(42), keeper->agentId);
  AvItemAgentRemove(42);  // told twice: still kept
  ASSERT_EQ(AvGetItemView(42), kept);

  Sounds();
  AvCharAddTrigger(keeper, 0, AV_TRIG_ITEMS_ARRIVE);
  Step(0);
  EXPECT_EQ(AvGetItemView(42), nullptr);
  const auto picked = events.Of<GameEvtAvItemPickedUp>();
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked.back()->Value(), 402u);
  EXPECT_EQ(Sounds(), std::vector<uint32_t>{91605});
  AvItemAgentRemove(42);  // late: nothing left to remove
}

// The death notice (state word bit 0x10) releases what the dying character
// kept, its agent gone or not; a resurrection afterwards finds nothing kept.
TEST_F(AvItemTest, TheDeathNoticeReleasesKeptItems) {
  AvCharView* keeper = ActChar(30);
  AvManagerSetFocus(keeper->agentId);
  Item(41, 401, 7);
  Item(42, 402, 7);
  AvItemSetValue(41, uint16_t(keeper->agentId));
  AvItemSetValue(42, uint16_t(keeper->agentId));
  // One item has lost its agent and the other has not, so the release is tested for both states.
  AvItemAgentRemove(42);
  Sounds();
  const size_t before = events.Of<GameEvtAvItemPickedUp>().size();

  // The word is set first, the keeper's Update then reacts to it, and Step(0) runs whatever is due
  // at once. After that both views and both keeper pairs are gone.
  AvCharSetStateWord(keeper->agentId, AV_STATE_DEAD);
  keeper->Update(0);
  Step(0);
  EXPECT_EQ(AvGetItemView(41), nullptr);
  EXPECT_EQ(AvGetItemView(42), nullptr);
  EXPECT_EQ(AvItemKeeperOf(41), 0u);
  EXPECT_EQ(AvItemKeeperOf(42), 0u);
  // Each kept item reports its own pick-up, so two items add two events. The count must stay there
  // after the state word is cleared below.
  EXPECT_EQ(events.Of<GameEvtAvItemPickedUp>().size(), before + 2);

  AvCharSetStateWord(keeper->agentId, 0);
  keeper->Update(0);
  Step(0);
  EXPECT_EQ(events.Of<GameEvtAvItemPickedUp>().size(), before + 2);
}

// An item's model file is re-dyed on slot 1 from its dye value; the default
// value leaves the file's texture, and the dye stays with that one view.
TEST_F(AvItemTest, TheItemsModelIsRedyedOnSlotOne) {
  struct Case {
    uint32_t dye, flags;
    bool dyed;
  };
  const Case cases[] = {{0, CONST_ITEM_DYE_LIST, false}, {3, CONST_ITEM_DYE_LIST, true}, {5, CONST_ITEM_DYE_LIST, true}};
  uint32_t agent = 40, itemId = 400;
  std::vector<uint32_t> texels;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dye);
    // All three items share model file, type and flags, so a difference in the texel can come only
    // from the dye value.
    ASSERT_TRUE(ItCliItemSet(++itemId, AV_KIT_GADGET_SLOT1_FILE, 7, 0, c.dye, 0, 0, c.flags, 0, nullptr));
    Agent(++agent, Flat().x + 100, Flat().y);
    AvItemView* v = AvItemViewCreate(agent, itemId);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->model, nullptr);
    // An undyed slot 1 reads the kit's grey. Any other value means the texture was dyed.
    const uint32_t texel = SlotTexel(v->model, 1);
    EXPECT_EQ(texel != AV_KIT_GADGET_GREY, c.dyed) << std::hex << texel;
    texels.push_back(texel);
  }
  // Entries 1 and 2 are the dyes 3 and 5.
  EXPECT_NE(texels[1], texels[2]) << "two dyes, two colours";
  // Agent 41 was the first case, with dye 0. It is read again after two later views of the same
  // file were dyed, so a dye written into a shared texture would show here.
  EXPECT_EQ(SlotTexel(AvGetItemView(41)->model, 1), AV_KIT_GADGET_GREY) << "the undyed view kept its texture";
}
