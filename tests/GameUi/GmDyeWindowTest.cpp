// The dye window through the game-UI kit: its warning as slots and target
// change, the stack rule for filling slots, the dye slot's tip, drags and
// highlight, the preview's doll messages (read from a recording doll
// procedure), the server taking an item away, and Apply and Cancel as the
// server half decodes the request.
#include "Client/Character/ChCliApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Panels/GmDyeApi.h"
#include "support/gameui/GmStylistKit.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The id the window is opened under in the view; the Apply and Cancel test looks it up again to
// see that the window is gone.
constexpr int32_t kDyChild = int32_t(GM_CHILD_WINDOW_FIRST) + 11;
constexpr uint32_t kDyTypeDye = 10, kDyTypePlain = 11, kDyTypeTunic = 7;  // the tunic's slot kind is 2
// Dyes: red (colour 2) in a stack of 2, blue (5), a second blue stack, a
// two-colour dye (2 and 5), a dye without colours; the tunic; a consumable.
constexpr uint32_t kDyRed = 60, kDyBlue = 61, kDyBlue2 = 62, kDyTwo = 63, kDyBlank = 64, kDyTunic = 70,
                   kDyPlain = 71;
constexpr uint32_t kDyRedColour = 2, kDyBlueColour = 5;

// A modifier 590 word with the colours' word.
constexpr uint32_t DyColours(uint32_t word) { return (590u << 20) | word; }

// Open has to run before the other helpers, since they find the children through the window field
// it sets. A test that loops over rows destroys the window at the end of each, so no slot contents
// carry over to the next row.
class GmDyeWindowTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    sound.Start();
    Item(kDyRed, {.type = kDyTypeDye, .quantity = 2, .mods = {DyColours(kDyRedColour)}});
    Item(kDyBlue, {.type = kDyTypeDye, .mods = {DyColours(kDyBlueColour)}});
    Item(kDyBlue2, {.type = kDyTypeDye, .mods = {DyColours(kDyBlueColour)}});
    Item(kDyTwo, {.type = kDyTypeDye, .mods = {DyColours(0x52)}});
    Item(kDyBlank, {.type = kDyTypeDye});
    Item(kDyTunic, {.type = kDyTypeTunic});
    Item(kDyPlain, {.type = kDyTypePlain});
    // The six items take backpack slots 0 to 5 in list order; tests that add items of their own
    // use slots from 10 up.
    uint32_t slot = 0;
    for (uint32_t item : {kDyRed, kDyBlue, kDyBlue2, kDyTwo, kDyBlank, kDyPlain}) Place(item, kInvKitBackpack, slot++);
    Place(kDyTunic, kInvKitEquipment, 2);  // worn: its slot kind
  }
  // A dye of 0 opens with empty slots and a target of 0 with an empty preview. The pair lives on
  // this function's stack while the window outlives the call, so the window procedure can read it
  // during creation but must not keep its address.
  FrId Open(uint32_t dye = kDyRed, uint32_t target = kDyTunic) {
    const uint32_t pair[2] = {dye, target};
    window = view().Open(kDyChild, DyeProc, reinterpret_cast<uintptr_t>(pair), 0x20, u"Dye");
    FrSetRect(window, {100, 100}, {400, 360});
    // The tests' content has no forms: the children's places by hand.
    for (uint32_t k = 0; k < GM_DYE_SLOTS; ++k)
      FrSetRect(Slot(k), {200 + 60 * float(k % 2), 10 + 74 * float(k / 2)}, {52, 64});
    // The preview ends at x 176 and the first slot column starts at 200, so the centre of one
    // child never lies on another.
    FrSetRect(Preview(), {6, 6}, {170, 300});
    Frame();
    SentIds();
    return window;
  }
  // Relies on the four slots having consecutive child ids.
  FrId Slot(uint32_t k) const { return FrGetChild(window, GM_DYE_CHILD_SLOT_FIRST + int32_t(k)); }
  FrId Preview() const { return FrGetChild(window, GM_DYE_CHILD_PREVIEW); }
  // Asks each slot frame for its item, 0 when empty, so it shows what the window wrote back into
  // the slots after a notification and not just what a test put there.
  std::vector<uint32_t> Slots() const {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < GM_DYE_SLOTS; ++k) out.push_back(FrSendMsg(Slot(k), GM_DYE_MSG_GET_ITEM, 0, 0));
    return out;
  }
  // A dye dropped on slot k as the slot reports it.
  void Put(uint32_t k, uint32_t dye) { FrNotify(Slot(k), GM_DYE_NOTIFY_SLOT, dye); }
  // The slot shows the dye before its parent hears of it, so a window that reads its slots on the
  // notification finds the new state. An item of 0 empties the slot the same way.
  static void FrNotify(FrId child, uint32_t code, uint32_t item) {
    FrSendMsg(child, GM_DYE_MSG_SHOW, item, 0);
    FrNotifyParent(child, code, item, 0);
  }
  // The warning's text as "id{}"; "1{}" for none.
  std::string Warning() const {
    Array<wchar> source;
    CtlTextMlGetSourceText(FrGetChild(window, GM_DYE_CHILD_WARNING), &source);
    return GmTextSpy(source.Data());
  }
  bool ApplyEnabled() const { return FrIsEnabled(FrGetChild(window, GM_DYE_CHILD_APPLY)) != 0; }
  static std::string Expected(uint32_t warning) { return std::to_string(warning) + "{}"; }
  // Gives 0 while no drag has a cursor frame, which is how a test sees that the drag's end removed
  // it.
  static FrId CursorFrame() { return FrGetChild(FrGetRoot(), FR_CHILD_CURSOR); }
  // Half the size is a point in the frame's own coordinates; it has to be mapped before it can
  // serve as a pointer position.
  static Vec2 Centre(FrId frame) {
    Vec2 size{0, 0};
    FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    return FrMapPoint(frame, {size.x / 2, size.y / 2}, 0);
  }
  // The message goes straight to the button without the pointer, so a press here proves nothing
  // about the button being enabled; the test asserts that separately beforehand.
  void Press(int32_t button) { FrSendMsg(FrGetChild(window, button), 70, 0, 0); }

  FrId window = 0;
  GmDollRecorder dolls;
};

// The dye of the pair lands in slot index 1, not 0. Later tests that call Open with its defaults
// count on this red dye in the second slot.
TEST_F(GmDyeWindowTest, TheSeamOpensThisWindow) {
  EXPECT_NE(GmWindows().DyeProc, GmWindowsInterims().DyeProc);
  const FrId w = Open();
  EXPECT_EQ(Slots(), (std::vector<uint32_t>{0, kDyRed, 0, 0})) << "the creation pair's dye goes to the second slot";
  EXPECT_EQ(FrSendMsg(Preview(), GM_DYE_MSG_GET_ITEM, 0, 0), kDyTunic);
  EXPECT_TRUE(ApplyEnabled());
  FrDestroy(w);
}

TEST_F(GmDyeWindowTest, TheWarningFollowsTheSlotsAndTheTarget) {
  struct Row {
    const char* what;
    uint32_t target;
    std::vector<uint32_t> slots;
    uint32_t warning;  // GM_DYE_OK: none, Apply enabled
  };
  const Row rows[] = {
      {"no target", 0, {kDyRed, 0, 0, 0}, GM_DYE_NO_TARGET},
      {"no dye", kDyTunic, {0, 0, 0, 0}, GM_DYE_EMPTY_MIX},
      {"a one-colour and a two-colour dye", kDyTunic, {kDyRed, kDyTwo, 0, 0}, GM_DYE_MIXED_KINDS},
      {"two dyes of one colour", kDyTunic, {kDyBlue, 0, kDyBlue2, 0}, GM_DYE_ONE_COLOUR_ONLY},
      {"two colours", kDyTunic, {kDyRed, 0, 0, kDyBlue}, GM_DYE_OK},
      {"one colour", kDyTunic, {0, 0, kDyBlue, 0}, GM_DYE_OK},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Open(0, r.target);
    // Empty slots are skipped, not put as 0, so the row without dyes checks the warning the window
    // sets on opening, with no notification at all.
    for (uint32_t k = 0; k < GM_DYE_SLOTS; ++k)
      if (r.slots[k]) Put(k, r.slots[k]);
    // With no warning the text control still holds a text, with id 1, so GM_DYE_OK is translated
    // before the comparison.
    EXPECT_EQ(Warning(), Expected(r.warning == GM_DYE_OK ? 1 : r.warning));
    EXPECT_EQ(ApplyEnabled(), r.warning == GM_DYE_OK);
    FrDestroy(window);
  }
}

TEST_F(GmDyeWindowTest, ADyedTargetOfTheSameColoursWarnsInAnyOrder) {
  // Blue then red in the slots mixes to 0x52 against this target's 0x25, so the match has to come
  // from counting colours. Without the red dye the mix is 0x5 and the warning goes.
  Item(72, {.type = kDyTypeTunic, .flags = GM_DYE_FLAG_DYED, .mods = {DyColours(0x25)}});
  Place(72, kInvKitBackpack, 10);
  Open(0, 72);
  Put(0, kDyBlue);
  Put(1, kDyRed);
  EXPECT_EQ(Warning(), Expected(GM_DYE_SAME_AS_TARGET));
  EXPECT_FALSE(ApplyEnabled());
  Put(1, 0);
  EXPECT_EQ(Warning(), Expected(1)) << "blue alone differs from the target's colours";
  EXPECT_TRUE(ApplyEnabled());
}

TEST_F(GmDyeWindowTest, AStackFillsNoMoreSlotsThanItsQuantity) {
  struct Row {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> puts;  // slot, dye, in order
    std::vector<uint32_t> slots;
  };
  // Each row starts with red in slot 1. In the second row red goes to slot 0, making two uses,
  // then to slot 3, making three for a stack of 2: the slot just set and slot 0 keep theirs, and
  // slot 1 is cleared. In the third row blue moves from 0 to 2 and the red in slot 1 stays, as
  // stacks are counted apart.
  const Row rows[] = {
      {"a stack of 2 in two slots", {{0, kDyRed}}, {kDyRed, kDyRed, 0, 0}},
      {"a third use clears the earlier one beyond", {{0, kDyRed}, {3, kDyRed}}, {kDyRed, 0, 0, kDyRed}},
      {"a single dye moves", {{0, kDyBlue}, {2, kDyBlue}}, {0, kDyRed, kDyBlue, 0}},
      {"setting a slot to its own dye changes nothing", {{1, kDyRed}}, {0, kDyRed, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Open();
    for (const auto& [k, dye] : r.puts) Put(k, dye);
    EXPECT_EQ(Slots(), r.slots);
    FrDestroy(window);
  }
}

TEST_F(GmDyeWindowTest, TheSlotTipNamesTheColours) {
  Open(kDyTwo);
  FrId slot = Slot(1);
  ASSERT_TRUE(FrHasTooltip(slot));
  Put(0, kDyRed);
  EXPECT_TRUE(FrHasTooltip(Slot(0)));
  // Clearing is sent to the slot alone, with no notification from the test; the slot itself has to
  // tell the window.
  FrSendMsg(Slot(0), GM_DYE_MSG_CLEAR, 0, 0);
  EXPECT_FALSE(FrHasTooltip(Slot(0))) << "an empty slot has no tip";
  EXPECT_EQ(Slots(), (std::vector<uint32_t>{0, kDyTwo, 0, 0})) << "the clear notified the window";
}

TEST_F(GmDyeWindowTest, ASlotTakesDraggedDyesWithColoursAndLightsWhileOne) {
  Open(0);
  const FrId source = MakeDragSource();
  struct Row {
    const char* what;
    uint32_t kind, item;
    int32_t answer;
  };
  // The kind says where the drag comes from, and the item must also be a dye with a colour
  // modifier. The third row has the right kind and type and fails for want of colours; the last
  // has a good dye under a kind the slot does not take.
  const Row rows[] = {
      {"a dye out of a bag", 5, kDyBlue, GM_DYE_ACCEPT},
      {"a dye out of another slot", 2, kDyTwo, GM_DYE_ACCEPT},
      {"a dye without colours", 5, kDyBlank, 0},
      {"no dye", 5, kDyTunic, 0},
      {"another drag kind", 12, kDyBlue, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(HeldOver(source, r.kind, r.item, Centre(Slot(0))), r.answer);
    EXPECT_EQ(FrSendMsg(Slot(0), GM_DYE_MSG_GET_ITEM, 0, 0), 0u) << "held over only";
  }
  // The highlight while held over, gone when the drag leaves.
  std::vector<uint32_t> flags;
  // The handler below is a lambda passed as a plain procedure, so it cannot capture the local
  // vector and reaches it through this static pointer.
  static std::vector<uint32_t>* s_flags = nullptr;
  s_flags = &flags;
  // Records the flags that come with message 73, then passes every message on, so the slot keeps
  // its own behaviour while it is watched.
  FrAddHandler(Slot(0), [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) -> uint32_t {
    if (msg->message == 73 && s_flags) s_flags->push_back(uint32_t(p1));
    return FrCallNextProc(msg, p1, p2);
  }, 0);
  const uint32_t payload = kDyBlue;
  // The drag starts outside the window, which ends at (500, 460), so the slot is not lit until the
  // pointer moves onto it.
  input().Press(FrButtonLeft, {525, 525});
  FrBeginDrag(source, FrButtonLeft, 0, 5, &payload, sizeof payload);
  input().Move(Centre(Slot(0)));
  ASSERT_FALSE(flags.empty());
  EXPECT_TRUE(flags.back() & GM_DYE_SLOT_LIT);
  input().Move({20, 20});
  EXPECT_FALSE(flags.back() & GM_DYE_SLOT_LIT);
  FrCancelDrag();
  input().Release(FrButtonLeft, {20, 20});
  // The handler stays on the slot after this test's locals are gone, so the pointer must be
  // cleared before the vector ends.
  s_flags = nullptr;

  // A real drop goes the whole way: the slot accepts and shows the dye, then the window hears of
  // it and updates the warning.
  DroppedAt(source, 5, &payload, sizeof payload, Centre(Slot(3)));
  EXPECT_EQ(Slots(), (std::vector<uint32_t>{0, 0, 0, kDyBlue}));
  EXPECT_EQ(Warning(), Expected(1));
}

TEST_F(GmDyeWindowTest, ADyeDraggedOutLeavesItsSlotWithItsCursorFrame) {
  Open();
  // The press alone starts the drag; no pointer movement is needed. The slot is emptied at once,
  // so the mix is already empty while the dye hangs on the cursor.
  input().Press(FrButtonLeft, Centre(Slot(1)));
  EXPECT_EQ(Slots(), (std::vector<uint32_t>{0, 0, 0, 0})) << "emptied once the drag starts";
  EXPECT_EQ(Warning(), Expected(GM_DYE_EMPTY_MIX));
  const FrId cursor = CursorFrame();
  ASSERT_NE(cursor, 0u);
  Frame();
  Vec2 size{};
  FrGetGeometry(cursor, nullptr, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, GM_DYE_CURSOR_WIDTH);
  EXPECT_EQ(size.y, GM_DYE_CURSOR_HEIGHT);
  EXPECT_EQ(CtlGetMsg(cursor, GM_ITIMG_GET_ITEM, 0, 0), kDyRed);
  // Dropped on the fourth slot, it lands there.
  input().Move(Centre(Slot(3)));
  // The dye lands in slot 3 and slot 1 stays empty: a drag between slots moves the dye, even
  // though the stack of 2 would allow both.
  input().Release(FrButtonLeft, Centre(Slot(3)));
  EXPECT_EQ(Slots(), (std::vector<uint32_t>{0, 0, 0, kDyRed}));
  EXPECT_EQ(CursorFrame(), 0u) << "the drag's end closed the cursor frame";
}

TEST_F(GmDyeWindowTest, ThePreviewShowsTheEquipmentButTheTargetsSlot) {
  Item(80, {.type = 2});   // slot kind 0
  Item(81, {.type = 44});  // 7
  Item(82, {.type = 45});  // 8
  Place(80, kInvKitEquipment, 0);
  Place(81, kInvKitEquipment, 7);
  Place(82, kInvKitEquipment, 8);
  struct Row {
    const char* what;
    uint32_t flags;
    uint32_t seven, eight;
  };
  // Bit 0x20 lets the item of slot 7 through and bit 0x80 that of slot 8; a hidden item is
  // expected as 0, the same as an empty slot.
  for (const Row& r : {Row{"neither", 0, 0, 0}, Row{"0x20 shows 7", 0x20, 81, 0}, Row{"0x80 shows 8", 0x80, 0, 82}}) {
    SCOPED_TRACE(r.what);
    // The flags are set before the window opens, as the preview dresses its doll then. The mask
    // 0xFF covers both bits, so the 0x80 row also takes back the 0x20 of the row before.
    ChCliSetVisibilityFlags(r.flags, 0xFF);
    Open(0, kDyTunic);
    std::vector<std::string> want;
    // A line reads message 76, item, slot, mix word. Slots go out in rising order with the
    // target's left out, and the target follows last: with flags 0x20 that is "76 80 0 0", "76 0 1
    // 0", "76 0 3 0" and so on to "76 81 7 0", "76 0 8 0", then "76 70 2 0". Empty slots are sent
    // too, as item 0.
    for (uint32_t slot = 0; slot < 9; ++slot) {
      if (slot == 2) continue;  // the tunic's
      const uint32_t item = slot == 0 ? 80 : slot == 7 ? r.seven : slot == 8 ? r.eight : 0;
      want.push_back("76 " + std::to_string(item) + " " + std::to_string(slot) + " 0");
    }
    want.push_back("76 " + std::to_string(kDyTunic) + " 2 0");
    want.push_back("77 1 1 9");
    want.push_back("82 9 0");
    std::vector<std::string> got = dolls.Take(Preview());
    // From the first equipment line on: the last show, which the mix's came after.
    std::vector<std::string> shown;
    // Searching backwards from position 0 tests for a prefix. Each match overwrites the one
    // before, so the last one stays.
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i].rfind("76 80 0", 0) == 0) shown.assign(got.begin() + long(i), got.begin() + long(i) + long(want.size()));
    EXPECT_EQ(shown, want);
    FrDestroy(window);
  }
}

TEST_F(GmDyeWindowTest, TheViewFollowsTheTargetsSlotKind) {
  struct Row {
    uint32_t type, kind, z;
  };
  // Kinds 0 to 6 take views 7 to 13 in order; kind 7 shares view 9 with kind 2, and kind 8 shares
  // view 11 with kind 4.
  const Row rows[] = {{2, 0, 7}, {12, 1, 8}, {7, 2, 9}, {19, 3, 10}, {16, 4, 11},
                      {4, 5, 12}, {13, 6, 13}, {44, 7, 9}, {45, 8, 11}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(GmDyeViewOfSlotKind(r.kind), r.z);
    Item(90, {.type = r.type});
    // The item lies in a bag and is not worn, so its slot on the doll has to come from its type,
    // not from where it is placed.
    Place(90, kInvKitBackpack, 12);
    Open(0, 90);
    const std::vector<std::string> got = dolls.Take(Preview());
    // The three lines are looked up one by one, so their order is not checked here.
    EXPECT_NE(std::find(got.begin(), got.end(), "77 1 1 " + std::to_string(r.z)), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "82 " + std::to_string(r.z) + " 0"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "76 90 " + std::to_string(r.kind) + " 0"), got.end());
    FrDestroy(window);
  }
}

TEST_F(GmDyeWindowTest, TheMixGoesToThePreviewWithItsColour) {
  Open(0, kDyTunic);
  // Takes away the messages of the opening, so that the search below sees those of the two puts.
  dolls.Take(Preview());
  Put(0, kDyRed);
  Put(2, kDyBlue);
  const std::vector<std::string> got = dolls.Take(Preview());
  uint8_t rgb[3];
  GmDyeMixColour(0x25, rgb);
  char colour[32];
  // The colour is packed with full alpha on top, then red, green and blue down to the low byte.
  snprintf(colour, sizeof colour, "72 0x%08x 0", 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
  EXPECT_NE(std::find(got.begin(), got.end(), std::string(colour)), got.end());
  // The recorder writes the mix word in decimal: 0x25 is 37.
  EXPECT_NE(std::find(got.begin(), got.end(), "76 " + std::to_string(kDyTunic) + " 2 37"), got.end())
      << "the target carries the mix word 0x25";
  // Both slots must be cleared to reach the empty mix; after the first, blue alone is left. The
  // grey 0x808080 is the 128 per channel that GmDyeMixColour gives for a mix of 0.
  FrSendMsg(Slot(0), GM_DYE_MSG_CLEAR, 0, 0);
  FrSendMsg(Slot(2), GM_DYE_MSG_CLEAR, 0, 0);
  const std::vector<std::string> empty = dolls.Take(Preview());
  ASSERT_FALSE(empty.empty());
  EXPECT_EQ(empty.back(), "72 0xff808080 0") << "an empty mix is grey";
}

TEST_F(GmDyeWindowTest, ThePreviewTakesDyeableItemsOfThePlayersBags) {
  Item(73, {.type = 12, .flags = 0x200});
  Place(73, kInvKitEquipment, 1);
  Item(74, {.type = kDyTypeTunic});  // known, in no bag of the player's
  Item(75, {.type = kDyTypePlain});
  Place(75, kInvKitEquipment, 3);  // worn, yet of no equipment type: the doll has no slot for it
  // Opens with a dye but no target, so the preview starts empty and the warning at the end can
  // change only through the drop.
  Open(kDyRed, 0);
  const FrId source = MakeDragSource();
  struct Row {
    const char* what;
    uint32_t kind, item;
    int32_t answer;
  };
  // The worn tunic passes each condition, and every other row breaks one: flag 0x200 set, a type
  // the doll has no slot for, no place in the player's bags, or kind 2, which the dye slots take
  // but the preview does not.
  const Row rows[] = {
      {"the worn tunic", 5, kDyTunic, GM_DYE_ACCEPT},
      {"flag 0x200", 5, 73, 0},
      {"a dye", 5, kDyBlue, 0},
      {"in no bag of the player's", 5, 74, 0},
      {"a consumable", 5, kDyPlain, 0},
      {"a consumable in an equipment slot", 5, 75, 0},
      {"another drag kind", 2, kDyTunic, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(HeldOver(source, r.kind, r.item, Centre(Preview())), r.answer) << r.what;

  // The refused item is dropped first, while the preview is still empty, so the 0 read back shows
  // that nothing was set.
  uint32_t payload = 75;
  DroppedAt(source, 5, &payload, sizeof payload, Centre(Preview()));
  EXPECT_EQ(FrSendMsg(Preview(), GM_DYE_MSG_GET_ITEM, 0, 0), 0u) << "a consumable is never the target";
  payload = kDyTunic;
  DroppedAt(source, 5, &payload, sizeof payload, Centre(Preview()));
  EXPECT_EQ(FrSendMsg(Preview(), GM_DYE_MSG_GET_ITEM, 0, 0), kDyTunic);
  EXPECT_EQ(Warning(), Expected(1)) << "the window heard of the target";
  EXPECT_TRUE(ApplyEnabled());
}

// The preview applies its rule to the creation pair as well as to drops; the dye of the pair is
// kept, and the warning is the one for a missing target.
TEST_F(GmDyeWindowTest, ACreationPairWithATargetOfAnotherKindOpensWithoutOne) {
  Open(kDyRed, kDyPlain);
  EXPECT_EQ(FrSendMsg(Preview(), GM_DYE_MSG_GET_ITEM, 0, 0), 0u);
  EXPECT_EQ(Warning(), Expected(GM_DYE_NO_TARGET));
}

TEST_F(GmDyeWindowTest, AnItemTheServerChangesLeavesTheWindow) {
  struct Row {
    const char* what;
    uint32_t item;
    std::vector<uint32_t> slots;
    uint32_t target;
  };
  const Row rows[] = {
      {"a dye", kDyBlue, {0, kDyRed, 0, 0}, kDyTunic},
      {"the target", kDyTunic, {kDyBlue, kDyRed, 0, 0}, 0},
      {"another item", kDyPlain, {kDyBlue, kDyRed, 0, 0}, kDyTunic},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Red stays in slot 1 beside the blue put into slot 0, so losing blue still leaves a mix and
    // Apply depends on the target alone.
    Open();
    Put(0, kDyBlue);
    // Only the event is sent; the item is not taken out of its bag here, so the window has to act
    // on the record's item id.
    GameEvtInvItemSlotRec left{kInvKitOwner, r.item, 0, 0};
    GameEvtSend<GameEvtInvItemLeft>(&left);
    EXPECT_EQ(Slots(), r.slots);
    EXPECT_EQ(FrSendMsg(Preview(), GM_DYE_MSG_GET_ITEM, 0, 0), r.target);
    EXPECT_EQ(ApplyEnabled(), r.target != 0);
    FrDestroy(window);
  }
}

TEST_F(GmDyeWindowTest, ApplySendsTheDyesInSlotOrderAndCancelSendsNothing) {
  struct Row {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> puts;
    int32_t button;
    std::vector<std::vector<uint32_t>> sent;
  };
  // The request holds the target, the number of dyes and four places filled from the front. In the
  // second row the slots are red, red, empty, blue, and the gap is closed to red, red, blue, 0.
  // The same red id appears twice, once for each slot it fills.
  const Row rows[] = {
      {"one dye", {}, GM_DYE_CHILD_APPLY, {{kDyTunic, 1, kDyRed, 0, 0, 0}}},
      {"three, in slot order", {{3, kDyBlue}, {0, kDyRed}}, GM_DYE_CHILD_APPLY,
       {{kDyTunic, 3, kDyRed, kDyRed, kDyBlue, 0}}},
      {"cancel", {{3, kDyBlue}}, GM_DYE_CHILD_CANCEL, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Drops the sounds of the row before, or the cancel row would still find the Apply sound.
    sound.Forget();
    Open();
    for (const auto& [k, dye] : r.puts) Put(k, dye);
    ASSERT_TRUE(ApplyEnabled());
    Press(r.button);
    EXPECT_EQ(SentOf(112), r.sent);
    EXPECT_EQ(sound.Played(GM_DYE_SOUND_APPLY), !r.sent.empty());
    // Both buttons close the window themselves, so this loop has no destroy call of its own.
    EXPECT_EQ(FrGetChild(view().frame(), kDyChild), 0u) << "the window is gone";
  }
}

}  // namespace
