// The body step's armour colours: a pick dyes its piece through the context
// (a head colour also shows the headgear), which picker the profession lights
// and whether the head shows colours, the hover fades, the pieces' icons
// following the server's items, and a travel emptying them.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Controls/GmCtlColorPickApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "support/gameui/CrKit.h"

#include <gtest/gtest.h>

namespace {

// Drives the body step's colour group with mouse input and context events, then reads the outcome
// from the context and the child frames. Group() has to run first, because Picker() and
// ClickSwatch() look up frames under the child that it shows and lays out. Tests with items call
// Inventory() before Group(), and pass the id from Equip() to CrContextOnItemAdded() to tell the
// window. Sounds are recorded from set-up on, and a test forgets them before each pick it checks.
class CrItemColorTest : public CrKit {
 protected:
  void SetUp() override {
    CrKit::SetUp();
    sound.Start();
  }
  // The window on the body step, the group given room (the kit has no forms).
  FrId Group() {
    OpenWindow();
    CrContextOnProfession(Ctx(), 1);
    Later(CR_PROFESSION_WAIT_MS);
    CrContextSetStep(Ctx(), CR_STEP_BODY);
    FrSetRect(Kid(CR_CHILD_ITEM_COLOR), Vec2{24, 130}, Vec2{330, 560});
    for (uint32_t slot = 0; slot < CR_COLOR_PICKERS; ++slot) {
      // The pickers are 84 high and 112 apart, so none overlaps the next and a click reaches one
      // only: slot 4 covers 448 to 532, inside the group's 560.
      FrSetRect(Picker(slot), Vec2{0, float(slot) * 112}, Vec2{330, 84});
      FrSetRect(FrGetChild(Picker(slot), CR_COLOR_CHILD_SWATCHES), Vec2{80, 6}, Vec2{144, 72});
    }
    Frame(16);
    return Kid(CR_CHILD_ITEM_COLOR);
  }
  FrId Picker(uint32_t slot) const { return FrGetChild(Kid(CR_CHILD_ITEM_COLOR), int32_t(slot)); }
  static uint32_t IconItem(FrId picker) { return Word(FrGetChild(picker, CR_COLOR_CHILD_ICON), GM_ITIMG_GET_ITEM); }
  // The frame writes its answer through the address in the last parameter. A frame that does not
  // answer leaves 0, which IconItem() callers read as no item.
  static uint32_t Word(FrId frame, uint32_t message) {
    uint32_t word = 0;
    FrSendMsg(frame, message, 0, reinterpret_cast<uintptr_t>(&word));
    return word;
  }
  // The click goes to the swatch's middle in root coordinates. A failed assertion leaves only this
  // helper, so the calling test still runs its own checks.
  void ClickSwatch(uint32_t slot, uint32_t index) {
    const FrId swatch = FrGetChild(FrGetChild(Picker(slot), CR_COLOR_CHILD_SWATCHES), int32_t(index));
    ASSERT_TRUE(swatch) << "swatch " << index;
    const FrRect r = GmInputDriver::RootRect(swatch);
    input().Click(FrButtonLeft, Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
  }
};

TEST_F(CrItemColorTest, APickDyesItsPieceAndAHeadColourShowsTheHeadgear) {
  Group();
  const FrId check = FrGetChild(Picker(0), CR_COLOR_CHILD_SHOW_HEAD);
  ASSERT_TRUE(check);
  for (uint32_t slot = 1; slot < CR_COLOR_PICKERS; ++slot)
    EXPECT_FALSE(FrGetChild(Picker(slot), CR_COLOR_CHILD_SHOW_HEAD)) << "only the head has the check box";
  // The option is cleared first, so that finding it set later proves that the head pick did it.
  CrContextClearFlags(Ctx(), CR_OPTION_HEADGEAR);
  struct Case {
    uint32_t slot, index;
    // The order counts: slot 2 is picked while the option is off and must leave it off, slot 0
    // turns it on, and slot 4 finds it still on.
    bool headgear;
  } cases[] = {{2, 3, false}, {0, 5, true}, {4, 0, true}};
  for (const Case& c : cases) {
    sound.Forget();
    ClickSwatch(c.slot, c.index);
    EXPECT_EQ(CrContextGetSlotDye(Ctx(), c.slot), ConstGetDefaultDyeId(c.index)) << "slot " << c.slot;
    EXPECT_EQ(CrContextTestFlags(Ctx(), CR_OPTION_HEADGEAR), c.headgear) << "slot " << c.slot;
    EXPECT_TRUE(sound.Played(CR_SOUND_APPEARANCE)) << "slot " << c.slot;
  }
  EXPECT_EQ(Word(check, 72), 1u) << "the head colour checked the box";

  // The check box itself turns the option off and on.
  const FrRect r = GmInputDriver::RootRect(check);
  input().Click(FrButtonLeft, Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
  EXPECT_FALSE(CrContextTestFlags(Ctx(), CR_OPTION_HEADGEAR));
}

TEST_F(CrItemColorTest, TheProfessionChoosesTheLitPickerAndWhetherTheHeadTakesColours) {
  Group();
  struct Case {
    uint32_t profession, lit;
    bool headColours;
  } cases[] = {{6, 1, false}, {2, 0, true}, {9, 1, false}};
  for (const Case& c : cases) {
    CrContextOnProfession(Ctx(), c.profession);
    Frame(16);
    // One 16 ms frame is enough for the final values after a profession change, while the hover
    // test lets its fades run for 30 frames.
    for (uint32_t slot = 0; slot < CR_COLOR_PICKERS; ++slot)
      EXPECT_FLOAT_EQ(FrGetOpacity(Picker(slot)), slot == c.lit ? 1 : 0.1f)
          << "profession " << c.profession << " slot " << slot;
    EXPECT_EQ(FrIsVisible(FrGetChild(Picker(0), CR_COLOR_CHILD_SWATCHES)) != 0, c.headColours)
        << "profession " << c.profession;
  }
}

TEST_F(CrItemColorTest, AHeadItemOfAKindThatTakesNoDyeHidesTheHeadColours) {
  Inventory();
  Group();
  const FrId swatches = FrGetChild(Picker(0), CR_COLOR_CHILD_SWATCHES);
  const uint32_t item = Equip(611, 4);
  struct Case {
    uint32_t kindByte;
    // The same item changes its kind byte from case to case, so the colours have to hide, come
    // back and hide again; a state kept from the first definition would fail.
    bool colours;
  } cases[] = {{9, false}, {3, true}, {6, false}};
  for (const Case& c : cases) {
    // The server sends the item again with a definition: its id plus one and its kind byte.
    Send(354, CrKitFields({item, 0x3E0FF, 11, 0, 0, 1, c.kindByte, 0, 0}));
    CrContextOnItemAdded(Ctx(), item);
    EXPECT_EQ(IconItem(Picker(0)), item);
    EXPECT_EQ(FrIsVisible(swatches) != 0, c.colours) << "kind byte " << c.kindByte;
  }
}

TEST_F(CrItemColorTest, TheHoveredPickerFadesInAndTheOthersOut) {
  Group();
  // The pointer rests on the swatches, not on the picker itself, so a picker has to count as
  // hovered through its child. The 30 frames of 17 ms give the fades 510 ms.
  input().HoverIn(FrGetChild(Picker(3), CR_COLOR_CHILD_SWATCHES));
  for (int f = 0; f < 30; ++f) Frame(17);
  for (uint32_t slot = 0; slot < CR_COLOR_PICKERS; ++slot)
    EXPECT_NEAR(FrGetOpacity(Picker(slot)), slot == 3 ? 1 : 0.1f, 1e-4) << "slot " << slot;
}

TEST_F(CrItemColorTest, IconsFollowTheServersItemsAndATravelEmptiesThem) {
  Inventory();
  Group();
  // Doll slots 0-4 hold item slot kinds 4, 2, 3, 6, 5.
  struct Case {
    uint32_t slot, kind, item;
  } cases[] = {{0, 4, 601}, {1, 2, 602}, {4, 5, 605}};
  for (const Case& c : cases) {
    CrContextOnItemAdded(Ctx(), Equip(c.item, c.kind));
    EXPECT_EQ(IconItem(Picker(c.slot)), c.item) << "slot " << c.slot;
  }
  // Legs are kind 3, which no case equipped, so an item landing in the wrong slot would show here.
  EXPECT_EQ(IconItem(Picker(2)), 0u) << "nothing on the legs";

  GameEvtMissionConnClosedRec rec{0};
  // All five icons must read 0 afterwards, the three filled above as well as slots 2 and 3.
  GameEvtSend<GameEvtMissionConnClosed>(&rec);
  for (uint32_t slot = 0; slot < CR_COLOR_PICKERS; ++slot) EXPECT_EQ(IconItem(Picker(slot)), 0u) << "slot " << slot;
}

}  // namespace
