// The start menu's entry data as the game view reads it: the shown and
// enabled rules, texts, the finder and key lookup, and the shortcut icons'
// places kept in the window preferences.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Hud/GmStartMenuApi.h"
#include "support/gameui/GmStartMenuStub.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmUiSpy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The state of a town (instance type 0) and of an explorable map (1).
constexpr GmStartMenuState kTown{0, 0, 0, 0, 0, 0, 0, 0, 0};
// Differs from kTown in the fourth value alone, so a result that changes between the two comes
// from the instance type.
constexpr GmStartMenuState kField{0, 0, 0, 1, 0, 0, 0, 0, 0};

// The state is taken by value, so the constants stay as they are. The change is a plain function
// pointer, which a lambda converts to only if it captures nothing.
GmStartMenuState With(GmStartMenuState s, void (*change)(GmStartMenuState&)) {
  change(s);
  return s;
}

// Some flags read one value, others combine two. 0x800 needs an explorable map and map flag
// 0x40000 together; 0x2000 accepts that same pair or a score column; 0x8 refuses only when type 5
// and an explorable map meet, so a town of type 5 still passes.
TEST(GmStartMenuRules, EachFlagAgainstTheStateItReads) {
  struct Case {
    const char* what;
    uint32_t flag;
    // Picks the function under test; the other one is then asked about the same flag as a
    // cross-check.
    bool shownFlag;  // else an enabled flag
    GmStartMenuState state;
    uint32_t expected;
  };
  const auto f2 = [](GmStartMenuState& s) { s.flag2 = 1; };
  const auto f3 = [](GmStartMenuState& s) { s.flag3 = 1; };
  const auto f4 = [](GmStartMenuState& s) { s.flag4 = 1; };
  const auto map4 = [](GmStartMenuState& s) { s.mapFlags = 0x40000; };
  const auto map8 = [](GmStartMenuState& s) { s.mapFlags = 0x80000; };
  const auto kind4 = [](GmStartMenuState& s) { s.mapKind = 4; };
  const auto kind3 = [](GmStartMenuState& s) { s.mapKind = 3; };
  const auto type5 = [](GmStartMenuState& s) { s.mapType5 = 1; };
  const auto score = [](GmStartMenuState& s) { s.scoreColumn = 1; };
  const Case cases[] = {
      {"0x1 flag 2", 0x1, true, With(kTown, f2), 1},
      {"0x1 flag 3 only", 0x1, true, With(kTown, f3), 0},
      {"0x2 flag 2", 0x2, true, With(kTown, f2), 1},
      {"0x2 flag 3", 0x2, true, With(kTown, f3), 1},
      {"0x2 neither", 0x2, true, kTown, 0},
      {"0x10 field", 0x10, true, kField, 1},
      {"0x10 town", 0x10, true, kTown, 0},
      {"0x200 town", 0x200, true, kTown, 1},
      {"0x200 field", 0x200, true, kField, 0},
      {"0x100 observing", 0x100, true, With(kTown, f4), 1},
      {"0x100 not observing", 0x100, true, kTown, 0},
      {"0x80 observing", 0x80, true, With(kTown, f4), 0},
      {"0x80 not observing", 0x80, true, kTown, 1},
      {"0x800 field map 0x40000", 0x800, false, With(kField, map4), 1},
      {"0x800 field plain map", 0x800, false, kField, 0},
      {"0x800 town map 0x40000", 0x800, false, With(kTown, map4), 0},
      {"0x400 town", 0x400, false, kTown, 1},
      {"0x400 field", 0x400, false, kField, 0},
      {"0x40 observing", 0x40, false, With(kTown, f4), 0},
      {"0x40 not observing", 0x40, false, kTown, 1},
      {"0x4 kind 4", 0x4, false, With(kTown, kind4), 0},
      {"0x4 kind 3", 0x4, false, With(kTown, kind3), 1},
      {"0x1000 map 0x80000", 0x1000, false, With(kTown, map8), 0},
      {"0x1000 map 0x40000", 0x1000, false, With(kTown, map4), 1},
      {"0x2000 field map 0x40000, no scores", 0x2000, false, With(kField, map4), 1},
      {"0x2000 town with scores", 0x2000, false, With(kTown, score), 1},
      {"0x2000 town, no scores", 0x2000, false, kTown, 0},
      {"0x2000 field plain map, no scores", 0x2000, false, kField, 0},
      {"0x2000 town map 0x40000, no scores", 0x2000, false, With(kTown, map4), 0},
      {"0x8 field of type 5", 0x8, false, With(kField, type5), 0},
      {"0x8 town of type 5", 0x8, false, With(kTown, type5), 1},
      {"0x8 field", 0x8, false, kField, 1},
  };
  for (const Case& c : cases) {
    const uint32_t got = c.shownFlag ? GmStartMenuShownFor(c.flag, c.state) : GmStartMenuEnabledFor(c.flag, c.state);
    EXPECT_EQ(got, c.expected) << c.what;
    // A flag of the other table never decides this one.
    const uint32_t other = c.shownFlag ? GmStartMenuEnabledFor(c.flag, c.state) : GmStartMenuShownFor(c.flag, c.state);
    // A rule function answers 1 for a flag it does not know. With 0 here, a flag meant for one
    // table would also hide or grey its entry through the other.
    EXPECT_EQ(other, 1u) << c.what;
  }
}

// Each entry's shown and enabled answer on a map, as two strings of 17 digits.
std::string Shown(const GmStartMenuState& s) {
  std::string out;
  // Adding to '0' gives one digit per entry only while the answers stay 0 or 1. The position in
  // the string is the entry's number, so the header's "a" stands over entry 10.
  for (uint32_t e = 0; e < GM_START_MENU_ENTRIES; ++e) out += char('0' + GmStartMenuShownIn(e, s));
  return out;
}
std::string Enabled(const GmStartMenuState& s) {
  std::string out;
  for (uint32_t e = 0; e < GM_START_MENU_ENTRIES; ++e) out += char('0' + GmStartMenuEnabledIn(e, s));
  return out;
}

// Read the strings by position. A town hides 11 and 13, an explorable map 11 and 14. Entry 10 is
// shown on the explorable map yet greyed, and 16 is enabled only in the row with scores. Against
// the plain town, kind 4 greys 9 and flag 0x80000 greys 14; against the plain explorable map, type
// 5 greys 0, 1 and 7 as well.
TEST(GmStartMenuRules, EntriesOnTheMapsThatMatter) {
  struct Case {
    const char* what;
    GmStartMenuState state;
    const char* shown;    // entries 0..16
    const char* enabled;  // entries 0..16
  };
  const Case cases[] = {
      //                                             0123456789abcdefg
      {"town", kTown, "11111111111010111", "11111111111111110"},
      {"town with scores", With(kTown, [](GmStartMenuState& s) { s.scoreColumn = 1; }), "11111111111010111",
       "11111111111111111"},
      {"field", kField, "11111111111011011", "11111111110111110"},
      // Observing: 10 gives way to 11; 0, 1, 2, 7 and 15 stay but grey.
      {"observing", With(kField, [](GmStartMenuState& s) { s.flag4 = 1; }), "11111111110111011",
       "00011110110111100"},
      {"type-5 field", With(kField, [](GmStartMenuState& s) { s.mapType5 = 1; }), "11111111111011011",
       "00111110110111110"},
      {"kind-4 map", With(kTown, [](GmStartMenuState& s) { s.mapKind = 4; }), "11111111111010111",
       "11111111101111110"},
      {"town of flag 0x80000", With(kTown, [](GmStartMenuState& s) { s.mapFlags = 0x80000; }),
       "11111111111010111", "11111111111111010"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(c.state), c.shown) << c.what;
    EXPECT_EQ(Enabled(c.state), c.enabled) << c.what;
  }
}

// The functions tested here take no state argument: they read it from the stub, so a test fills
// peers before it calls them.
class GmStartMenuTest : public GmUiKit {
 protected:
  GmStartMenuStub peers;
};

// Three conditions are broken one at a time. Entry 14 fails first for want of a party, then by map
// flag 0x80000 with the party still set, then off town, where it is not shown.
TEST_F(GmStartMenuTest, UsableNeedsShownEnabledAndForThePartySearchAParty) {
  peers.state = kTown;
  EXPECT_EQ(GmStartMenuEntryUsable(14), 0u) << "no party";
  peers.state.partyId = 5;
  EXPECT_EQ(GmStartMenuEntryUsable(14), 1u);
  peers.state.mapFlags = 0x80000;
  EXPECT_EQ(GmStartMenuEntryUsable(14), 0u) << "disabled";
  peers.state = kField;
  // Assigning kField cleared the party, so it is set again; otherwise the refusal below could come
  // from the missing party.
  peers.state.partyId = 5;
  EXPECT_EQ(GmStartMenuEntryUsable(14), 0u) << "not shown off town";
  EXPECT_EQ(GmStartMenuEntryUsable(13), 1u);
  EXPECT_EQ(GmStartMenuEntryUsable(10), 0u) << "shown, but observing is for towns";
  peers.state.partyId = 0;
  EXPECT_EQ(GmStartMenuEntryUsable(13), 1u) << "only 14 asks for a party";
}

// The text is chosen when asked for: the same entry gives 35893 and then 78943 once the state's
// type 5 is set, with nothing rebuilt in between.
TEST_F(GmStartMenuTest, TextsWithTheDeckVariantOnMissionType5) {
  peers.state = kField;
  EXPECT_EQ(GmTextSpy(GmStartMenuEntryText(2)), "35893{}");
  EXPECT_EQ(GmTextSpy(GmStartMenuEntryText(6)), "69098{}");
  peers.state.mapType5 = 1;
  EXPECT_EQ(GmTextSpy(GmStartMenuEntryText(2)), "78943{}");
  EXPECT_EQ(GmTextSpy(GmStartMenuEntryText(0)), "843{}") << "only entry 2 changes";
}

// The caller keeps the counter, starts it at 0 and passes it back unchanged to get the next match.
// For action 194 the calls return 10, 11 and then 17, leaving the counter at 3; for 999 the first
// call already returns 17 and leaves 1. It counts calls and is not an entry number.
TEST_F(GmStartMenuTest, FinderWalksTheEntriesOfAnAction) {
  struct Case {
    uint32_t action;
    std::vector<uint32_t> entries;  // then 17
  };
  const Case cases[] = {{194, {10, 11}}, {191, {13, 14}}, {228, {6}}, {999, {}}};
  for (const Case& c : cases) {
    uint32_t counter = 0;
    for (const uint32_t want : c.entries) EXPECT_EQ(GmStartMenuFindEntryByAction(c.action, &counter), want) << c.action;
    EXPECT_EQ(GmStartMenuFindEntryByAction(c.action, &counter), GM_START_MENU_ENTRY_NONE) << c.action;
    EXPECT_EQ(counter, c.entries.size() + 1) << "the counter advances on every call";
  }
}

// The key is looked up by action, not by entry: 40 is stored under 228, the action of entry 6. An
// action with no key stored reports GM_SM_NO_KEY.
TEST_F(GmStartMenuTest, ActionAndItsFirstKey) {
  peers.keys[228] = 40;
  uint32_t action = 0, key = 0;
  GmStartMenuEntryAction(6, &action, &key);
  EXPECT_EQ(action, 228u);
  EXPECT_EQ(key, 40u);
  // Entries 3 and 12 name actions the game view does not register; they still report them.
  GmStartMenuEntryAction(12, &action, &key);
  EXPECT_EQ(action, 141u);
  EXPECT_EQ(key, GM_SM_NO_KEY);
  GmStartMenuEntryAction(3, &action, &key);
  EXPECT_EQ(action, 135u);
}

// The two flag sets number the same edges differently, and 8 and 0x10 trade places: a record's 8
// reads as 0x10 and its 0x10 as 8. Bit 1 of a record marks it valid and yields no placement flag
// on reading; on writing it is added even when the placement is 0.
TEST(GmStartMenuIcons, RecordFlagsConvertBothWays) {
  struct Case {
    uint32_t record, placement;
  };
  const Case reading[] = {{2, 1}, {4, 2}, {8, 0x10}, {0x10, 8}, {0x20, 4}, {1 | 4 | 0x20, 2 | 4}, {1, 0}};
  for (const Case& c : reading) EXPECT_EQ(GmStartMenuPlacementFlags(c.record), c.placement) << c.record;
  const Case writing[] = {{1 | 4, 2}, {1 | 0x20, 4}, {1 | 0x10, 8}, {1 | 8, 0x10}, {1, 0}, {1 | 0x10 | 8, 8 | 0x10}};
  for (const Case& c : writing) EXPECT_EQ(GmStartMenuPrefFlags(c.placement), c.record) << c.placement;
}

// Each axis is decided alone by comparing three distances: to the low edge, to the high edge and
// between the centres. At x 250 the left edge is 250 away and the icon's centre, 262, is also 250
// from 512, and the tie goes to the edge. At 251 the centre is 249 away and wins, so x gets no
// anchor.
TEST(GmStartMenuIcons, DropAnchorsByTheNearestEdge) {
  struct Case {
    const char* what;
    Vec2 pos, size, screen;
    uint32_t anchors;
  };
  const Vec2 s{1024, 768}, icon{24, 24};
  const Case cases[] = {
      {"bottom left", {0, 0}, icon, s, FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y},
      {"top right", {1000, 744}, icon, s, FR_ANCHOR_MAX_X | FR_ANCHOR_MAX_Y},
      {"centre", {500, 372}, icon, s, 0},
      {"left edge as near as the centre", {250, 0}, icon, s, FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y},
      {"centre strictly nearer", {251, 0}, icon, s, FR_ANCHOR_MIN_Y},
      {"low edge as near as the centre", {0, 186}, icon, s, FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y},
      {"near the top right", {900, 700}, icon, s, FR_ANCHOR_MAX_X | FR_ANCHOR_MAX_Y},
      // Left and right equally far (and the centre as far): left.
      {"as wide as the screen", {0, 0}, {1024, 24}, s, FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y},
      {"beyond the left edge", {-30, 0}, icon, s, FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y},
  };
  for (const Case& c : cases) EXPECT_EQ(GmStartMenuDropAnchors(c.pos, c.size, c.screen), c.anchors) << c.what;
}

// Bit 1 has to be set and bit 2 clear. Flags 13 show the icon, 3 is valid but removed, and 4 has
// an anchor without the valid bit. Record 41 belongs to entry 6.
TEST_F(GmStartMenuTest, IconShownOnlyForAValidRecordNotRemoved) {
  struct Case {
    uint32_t flags, shown;
  };
  for (const Case c : {Case{1, 1}, Case{1 | 4 | 8, 1}, Case{3, 0}, Case{0, 0}, Case{4, 0}}) {
    peers.prefs[41] = PrWindowPlacement{c.flags, 0, 0, 0, 0};
    EXPECT_EQ(GmStartMenuIconShown(6), c.shown) << c.flags;
  }
}

TEST_F(GmStartMenuTest, DroppedIconKeepsItsPlaceForTheNextRun) {
  const FrId v = view().frame();
  // The child's id is the first icon id plus the entry number.
  const uint32_t child = GM_CHILD_START_ICON_FIRST + 6;
  Frame();  // the view laid out over the screen, as the game view is
  GmStartMenuDropIcon(6, v, child, Vec2{900, 700});
  const FrId dropped = FrGetChild(v, int32_t(child));
  ASSERT_NE(dropped, 0u);
  // Checked before the lookup below, because operator[] on a map would insert an empty record and
  // hide that none was written.
  ASSERT_EQ(peers.prefs.count(41), 1u);
  const PrWindowPlacement stored = peers.prefs[41];
  EXPECT_EQ(stored.flags, 1u | 0x10 | 8) << "valid, anchored right and at the high y edge (the record's 8)";
  FrPlacement was{};
  // Taken now, because placing the icon again destroys this frame and its placement with it.
  FrGetPlacement(dropped, &was);
  Frame();
  // Read after a frame, so the position is the laid-out one.
  const Vec2 at = FrMapPoint(dropped, Vec2{0, 0}, 0);

  // The next run places it from the record, the same way; placing replaces the child.
  GmStartMenuPlaceIcon(6, v, child);
  const FrId placed = FrGetChild(v, int32_t(child));
  ASSERT_NE(placed, 0u);
  EXPECT_FALSE(FrExists(dropped)) << "the old icon is gone";
  FrPlacement now{};
  FrGetPlacement(placed, &now);
  // Comparing flags and all four offsets shows that the record loses nothing on the way out and
  // back; an equal position alone could come from other anchors.
  EXPECT_EQ(now.flags, was.flags);
  EXPECT_EQ(now.minX, was.minX);
  EXPECT_EQ(now.minY, was.minY);
  EXPECT_EQ(now.maxX, was.maxX);
  EXPECT_EQ(now.maxY, was.maxY);
  Frame();
  const Vec2 again = FrMapPoint(placed, Vec2{0, 0}, 0);
  EXPECT_FLOAT_EQ(again.x, at.x);
  EXPECT_FLOAT_EQ(again.y, at.y);
  // Ties both runs to the drop point itself: the two positions could agree with each other and
  // still both be wrong.
  EXPECT_FLOAT_EQ(at.x, 900);
  EXPECT_FLOAT_EQ(at.y, 700);

  // Removing destroys the child and also overwrites the record with flags 3, valid and removed,
  // and zero offsets. The record is kept, not erased, and bit 2 is what makes GmStartMenuIconShown
  // answer 0 afterwards.
  GmStartMenuRemoveIcon(6, v, child);
  EXPECT_EQ(FrGetChild(v, int32_t(child)), 0u);
  const PrWindowPlacement removed = peers.prefs[41];
  EXPECT_EQ(removed.flags, 3u);
  EXPECT_EQ(removed.left, 0);
  EXPECT_EQ(removed.top, 0);
  EXPECT_EQ(removed.right, 0);
  EXPECT_EQ(removed.bottom, 0);
  EXPECT_EQ(GmStartMenuIconShown(6), 0u);
}

// Entries 10 and 11 both read record 45, so removing the icon through 11 hides it for 10 too. No
// icon was placed in this test, so the removal also has to work with no child under that id.
TEST_F(GmStartMenuTest, EntriesSharingAnIconShareItsRecord) {
  peers.prefs[45] = PrWindowPlacement{1 | 4 | 8, 10, 20, 0, 0};
  EXPECT_EQ(GmStartMenuIconShown(10), 1u);
  EXPECT_EQ(GmStartMenuIconShown(11), 1u);
  GmStartMenuRemoveIcon(11, view().frame(), GM_CHILD_START_ICON_FIRST + 11);
  EXPECT_EQ(GmStartMenuIconShown(10), 0u);
}

}  // namespace
