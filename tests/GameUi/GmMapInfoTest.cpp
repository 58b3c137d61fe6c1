// The location info panel on the world map: where a tag click opens it, the
// form and children by kind of location, the port list (and a port whose
// list is empty), the description of held towns, and the travel it reports.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Map/GmMapInfoApi.h"
#include "Game/Windows/Map/GmMapTagApi.h"
#include "Game/Windows/Map/GmMapWorldApi.h"
#include "support/TestAssert.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture that puts a world map frame under the kit's view and drives its location panel from
// outside: `Open` builds the map, `ClickTag` raises the panel, and the tests read the results from
// child frames, `GmMapInfoOf` and the recorded `events`. The tests that open the map set the
// current map first, and those that unlock locations do so before `Open` too.
class GmMapInfoTest : public GmMapKit {
 protected:
  void SetUp() override {
    GmMapKit::SetUp();
    XqInstallThrowingAssertHook();
    events.Start();
  }
  void TearDown() override {
    // The map frame is a child of the kit's view, so it goes before the kit is torn down. A test
    // that destroys `frame_` itself must set it to 0 or open another, or it would be destroyed
    // twice here.
    if (frame_) FrDestroy(frame_);
    GmMapKit::TearDown();
  }
  void Open(uint32_t region, Vec2 size = Vec2{800, 600}) {
    frame_ = FrCreate(view().frame(), 160, int32_t(GM_CHILD_WORLD_MAP), GmMapWorldProc, region, nullptr);
    FrSetRect(frame_, Vec2{0, 0}, size);
    FrShow(frame_, 1);
    // The shown message is sent by hand, after the frame has its size and is visible.
    FrSendMsg(frame_, GM_MAP_WORLD_MSG_SHOWN, 1, 0);
    Frame();
  }
  // The panel as a click on the location's tag opens it (a stand-in frame
  // under the tag's child id when the tag refresh made none there).
  FrId ClickTag(uint32_t map) {
    // A tag's child id is the tag base plus the map number, so the id alone tells the world map
    // which location was clicked.
    const int32_t id = GM_MAP_WORLD_CHILD_TAG + int32_t(map);
    FrId tag = FrGetChild(frame_, id);
    const bool standIn = !tag;
    if (standIn) tag = FrCreate(frame_, 0, id, CtlTextProc, 0, nullptr);
    // The click is delivered as the tag's notification to its parent, the world map, so no mouse
    // position is needed.
    FrNotifyParent(tag, GM_MAP_TAG_NOTIFY_CLICK, 0, 0);
    const FrId panel = FrGetChild(frame_, GM_MAP_WORLD_CHILD_PANEL);
    // Handling the click may already have removed the tag, hence the existence check. The panel
    // was looked up beforehand, and the result is 0 when none opened.
    if (standIn && FrExists(tag)) FrDestroy(tag);
    Frame();
    return panel;
  }
  // A guild's hall entry for a location, as the guild list transfer sends it.
  void HallEntry(uint32_t map, const char* name, const char* tag, uint32_t side, uint32_t towns) {
    // The message's field order differs from the parameters: towns go in field 2 and the side in
    // field 3. Text fields need their own quotes.
    Send(285, {{1, N(map)}, {2, N(towns)}, {3, N(side)}, {4, "0"}, {5, std::string("\"") + name + "\""},
               {6, std::string("\"") + tag + "\""}, {7, "3"}, {12, "0"}, {13, "0"}});
    Send(286, {{1, "1"}, {2, "1"}});
  }
  PrDefaultsScope prefs_;
  FrId frame_ = 0;
};

// Each axis is decided alone. Below half the frame the panel starts 28 past the anchor (100 gives
// 128); from half on it ends 28 before it (x 700 gives 700 - 280 - 28 = 392). The result is not
// clamped to the frame: anchor y 300 gives 300 - 276 - 28 = -4.
TEST_F(GmMapInfoTest, PlacedBesideTheAnchorPerAxis) {
  struct Row {
    const char* name;
    Vec2 anchor;
    Vec2 at;
  };
  const Vec2 size{280, 276}, frame{800, 600};
  const Row rows[] = {
      {"low left: beyond the anchor on both axes", {100, 100}, {128, 128}},
      {"high right: before the anchor on both axes", {700, 500}, {700 - 280 - 28, 500 - 276 - 28}},
      {"exactly half way counts as the far side", {400, 300}, {400 - 280 - 28, 300 - 276 - 28}},
      {"left and high", {399, 450}, {427, 450 - 276 - 28}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Vec2 at = GmMapInfoPlace(r.anchor, size, frame);
    EXPECT_FLOAT_EQ(at.x, r.at.x);
    EXPECT_FLOAT_EQ(at.y, r.at.y);
  }
}

TEST_F(GmMapInfoTest, ChildrenByKindOfLocation) {
  struct Row {
    const char* name;
    uint32_t map;
    bool district, ports;
  };
  const Row rows[] = {
      {"a plain location: the district chooser, no ports", kGdMapFixPlain, true, false},
      {"a port: the chooser and the port list", kGdMapFixPort, true, true},
  };
  OnMap(kGdMapFixPlain);
  Unlock({kGdMapFixPlain, kGdMapFixPort});
  Open(kGdWorldSmall);
  // Panel of the previous row; 0 on the first pass, when there is nothing to have been replaced.
  FrId last = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FrId panel = ClickTag(r.map);
    ASSERT_NE(panel, 0u);
    EXPECT_EQ(FrGetChild(panel, GM_MAP_INFO_CHILD_DISTRICT) != 0, r.district);
    // The gap, the list and its text come as a set, present for a port and absent otherwise.
    for (int32_t id : {GM_MAP_INFO_CHILD_GAP, GM_MAP_INFO_CHILD_PORTS, GM_MAP_INFO_CHILD_PORTS_TEXT})
      EXPECT_EQ(FrGetChild(panel, id) != 0, r.ports) << id;
    // These children belong to both kinds of location.
    for (int32_t id : {GM_MAP_INFO_CHILD_BORDER, GM_MAP_INFO_CHILD_CANCEL, GM_MAP_INFO_CHILD_TRAVEL,
                       GM_MAP_INFO_CHILD_THUMB, GM_MAP_INFO_CHILD_TABARD, GM_MAP_INFO_CHILD_DESC, GM_MAP_INFO_CHILD_TITLE})
      EXPECT_NE(FrGetChild(panel, id), 0u) << id;
    // One panel at a time: the next click replaces it.
    if (last) EXPECT_FALSE(FrExists(last));
    last = panel;
  }
}

// Only the port itself is unlocked, so no home map qualifies for a row and the panel's choice
// stays at the "none" value.
TEST_F(GmMapInfoTest, APortWithoutOtherHomeMapsChoosesNothingAndCannotTravel) {
  OnMap(kGdMapFixPlain);
  Unlock({kGdMapFixPort});
  Open(kGdWorldSmall);
  const FrId panel = ClickTag(kGdMapFixPort);
  ASSERT_NE(panel, 0u);
  const GmMapInfo* info = GmMapInfoOf(panel);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->map, CONST_MAP_NONE);
  EXPECT_EQ(CtlFrameListIsEmpty(CtlViewGetContent(FrGetChild(panel, GM_MAP_INFO_CHILD_PORTS))), 1);
  EXPECT_EQ(FrIsEnabled(FrGetChild(panel, GM_MAP_INFO_CHILD_TRAVEL)), 0) << "nothing to travel to";
  // Even when asked, the world map sends nothing for the empty choice.
  events.Take();
  // This goes from the panel straight to the world map, past the disabled button, so the refusal
  // tested here is the world map's own.
  FrNotifyParent(panel, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
  EXPECT_TRUE(events.Of<GameEvtUiDistrictMove>().empty());
}

TEST_F(GmMapInfoTest, PortRowsChooseOnAClickAndTravelOnADoubleClick) {
  const uint32_t homeA = 248, homeB = 55;  // home maps of regions 1 and 2 (the port is in 5)
  OnMap(kGdMapFixPlain);
  Unlock({kGdMapFixPort, homeA, homeB});
  Open(kGdWorldSmall);
  const FrId panel = ClickTag(kGdMapFixPort);
  ASSERT_NE(panel, 0u);
  const GmMapInfo* info = GmMapInfoOf(panel);
  ASSERT_NE(info, nullptr);
  const FrId list = CtlViewGetContent(FrGetChild(panel, GM_MAP_INFO_CHILD_PORTS));
  // Rows are keyed by map number, which is why the list's selection can be compared with
  // `info->map` directly.
  ASSERT_NE(CtlFrameListGetItem(list, int32_t(homeA)), 0u);
  ASSERT_NE(CtlFrameListGetItem(list, int32_t(homeB)), 0u);
  int32_t selected = -1;
  ASSERT_NE(CtlFrameListGetSelection(list, &selected), 0u);
  EXPECT_EQ(info->map, uint32_t(selected)) << "the first row is chosen at once";
  EXPECT_EQ(FrIsEnabled(FrGetChild(panel, GM_MAP_INFO_CHILD_TRAVEL)), 1);
  // A single click on the other row chooses it and sends nothing.
  const uint32_t other = uint32_t(selected) == homeA ? homeB : homeA;
  const FrId row = CtlFrameListGetItem(list, int32_t(other));
  events.Take();
  FrNotifyParent(row, CTL_NOTIFY_SELTEXT_SELECT, 0, 0);
  EXPECT_EQ(info->map, other);
  EXPECT_TRUE(events.Of<GameEvtUiDistrictMove>().empty());
  // A double click on it travels there.
  FrMouseMsgRec twice{};
  // The activation notification carries a pointer to the mouse record, and its `doubleClick` field
  // marks this as a double click. The record lives on the stack, so it is good only for the
  // duration of the call.
  twice.value = FrButtonLeft;
  twice.doubleClick = 1;
  FrNotifyParent(row, CTL_NOTIFY_SELTEXT_ACTIVATED, reinterpret_cast<uintptr_t>(&twice), 0);
  const auto moves = events.Of<GameEvtUiDistrictMove>();
  ASSERT_EQ(moves.size(), 1u);
  const auto* move = moves[0]->RecordAs<GameEvtUiDistrictMove>();
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->map, other);
}

TEST_F(GmMapInfoTest, TravelAndCancel) {
  struct Row {
    const char* name;
    int32_t button;
    bool travels;
  };
  const Row rows[] = {{"Travel moves there and closes the panel", GM_MAP_INFO_CHILD_TRAVEL, true},
                      {"Cancel only closes it", GM_MAP_INFO_CHILD_CANCEL, false}};
  OnMap(kGdMapFixPlain);
  Unlock({kGdMapFixPlain, kGdMapFixRedirect});
  Open(kGdWorldSmall);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FrId panel = ClickTag(kGdMapFixRedirect);
    ASSERT_NE(panel, 0u);
    const GmMapInfo* info = GmMapInfoOf(panel);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->map, kGdMapFixRedirect);
    EXPECT_EQ(info->extra, 0);
    GmMapInfoTravelRec rec{};
    // The panel fills the caller's record with its present choice. This has to be asked before the
    // button is used, because the button closes the panel and `info` goes with it.
    FrSendMsg(panel, GM_MAP_INFO_MSG_TRAVEL, reinterpret_cast<uintptr_t>(&rec), 0);
    EXPECT_EQ(rec.map, kGdMapFixRedirect);
    EXPECT_EQ(rec.territory, info->territory);
    EXPECT_EQ(rec.district, info->district);
    // Drops what was recorded so far, so the count below covers this button alone and not the
    // previous row's travel.
    events.Take();
    FrNotifyParent(FrGetChild(panel, r.button), 6, 0, 0);
    Frame();
    EXPECT_EQ(FrGetChild(frame_, GM_MAP_WORLD_CHILD_PANEL), 0u);
    const auto moves = events.Of<GameEvtUiDistrictMove>();
    ASSERT_EQ(moves.size(), r.travels ? 1u : 0u);
    if (r.travels) {
      const auto* move = moves[0]->RecordAs<GameEvtUiDistrictMove>();
      ASSERT_NE(move, nullptr);
      // The panel keeps the clicked map as its choice; the redirect is resolved only on the way to
      // the event. The move is sent although the player already stands on the target map.
      EXPECT_EQ(move->map, kGdMapFixPlain) << "the redirect's target";
      EXPECT_EQ(move->district, 0);
    }
  }
}

TEST_F(GmMapInfoTest, TheMiddleButtonClosesThePanel) {
  OnMap(kGdMapFixPlain);
  Unlock({kGdMapFixPlain});
  Open(kGdWorldSmall);
  ASSERT_NE(ClickTag(kGdMapFixPlain), 0u);
  const FrRect rect = GmInputDriver::RootRect(frame_);
  // The point lies 20 units in from the map's corner on both axes. No frame is run before the
  // check, so the panel must be gone as soon as the input is handled.
  input().Press(FrButtonMiddle, Vec2{rect.x0 + 20, rect.y0 + 20});
  input().Release(FrButtonMiddle, Vec2{rect.x0 + 20, rect.y0 + 20});
  EXPECT_EQ(FrGetChild(frame_, GM_MAP_WORLD_CHILD_PANEL), 0u);
}

TEST_F(GmMapInfoTest, DescriptionOfHeldAndPlainLocations) {
  const uint32_t held = kGdMapFixLevelGuild;  // word 10 set
  const uint32_t plain = kGdDemoLocations[1];  // word 10 clear
  const std::u16string plainDesc = TextFromId(GmMapMissionOf(plain).W(MISSION_W_DESC));
  EXPECT_EQ(std::u16string(GmMapInfoDescription(plain)), plainDesc) << "word 10 clear: the description alone";
  // Kept as a string of its own, since the same location is described again after the hall entry
  // arrives. The text is built from the guild data present at each call, with no map window open.
  const std::u16string unheld = GmMapInfoDescription(held);
  EXPECT_EQ(unheld.find(u"Oak Guard"), std::u16string::npos);
  EXPECT_NE(unheld, std::u16string(TextFromId(GmMapMissionOf(held).W(MISSION_W_DESC)))) << "the no-holder line comes first";
  HallEntry(held, "Oak Guard", "OAK", 1, 4);
  const std::u16string holder = GmMapInfoDescription(held);
  EXPECT_NE(holder.find(u"Oak Guard"), std::u16string::npos);
  EXPECT_NE(holder.find(u"OAK"), std::u16string::npos);
}

// The area map beside a current map that lies off the continent's drawn
// content: its button, the toggle and the preference that remembers it.
TEST_F(GmMapInfoTest, TheEmbeddedAreaMapTogglesAndIsRemembered) {
  MapWorld();
  OnMap(kGdMapFixLevelGuild);  // its area starts at 850, below the small continent's content (700)
  // Cleared before opening, because the world map reads this preference when it opens and would
  // otherwise start with the area map showing.
  PrSetBool(70, 0);
  Open(kGdWorldSmall);
  const FrId button = FrGetChild(frame_, GM_MAP_WORLD_CHILD_AREA_BUTTON);
  ASSERT_NE(button, 0u);
  const FrId arrow = FrGetChild(frame_, GM_MAP_WORLD_CHILD_ARROW);
  struct Step {
    const char* name;
    bool open;
  };
  const Step steps[] = {{"the button opens it", true}, {"and closes it again", false}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    FrNotifyParent(button, 6, 0, 0);
    Frame();
    EXPECT_EQ(FrGetChild(frame_, GM_MAP_WORLD_CHILD_AREA_MAP) != 0, st.open);
    EXPECT_EQ(PrGetBool(70), st.open ? 1u : 0u);
    EXPECT_EQ(FrIsVisible(arrow) != 0, !st.open) << "the area map stands in for the arrow";
  }
  // Opened again by the preference when the world map opens.
  FrNotifyParent(button, 6, 0, 0);
  // Destroying the world map while its area map is open must leave the preference set, unlike
  // closing the area map itself further down.
  FrDestroy(frame_);
  Frame();
  Open(kGdWorldSmall);
  const FrId map = FrGetChild(frame_, GM_MAP_WORLD_CHILD_AREA_MAP);
  ASSERT_NE(map, 0u);
  // The area map closed by itself (its close box) forgets it and gives the arrow back.
  FrClose(map);
  Frame();
  EXPECT_EQ(FrGetChild(frame_, GM_MAP_WORLD_CHILD_AREA_MAP), 0u);
  EXPECT_EQ(PrGetBool(70), 0u);
  // The arrow is looked up again because the earlier `arrow` belonged to the destroyed world map.
  EXPECT_NE(FrIsVisible(FrGetChild(frame_, GM_MAP_WORLD_CHILD_ARROW)), 0);
}

TEST_F(GmMapInfoTest, TheTestKeyAsksOnlyWithItsFlagAndBothModifiers) {
  struct Row {
    const char* name;
    bool flag3;
    uint32_t modifiers;
    size_t sent;
  };
  // Modifier bit 2 is Control and 4 is Shift, so 2 | 4 = 6 holds both. Each row lacks at most one
  // condition, which shows that neither the flag nor Control alone is enough.
  const Row rows[] = {
      {"flag 3, Control and Shift", true, 2 | 4, 1},
      {"flag 3, Control alone", true, 2, 0},
      {"no flag 3", false, 2 | 4, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OnMap(kGdMapFixPlain);
    // The value 4 is the third bit, the flag 3 of the row names.
    Send(371, {{1, r.flag3 ? "4" : "0"}});
    Open(kGdWorldSmall);
    // The key goes to the focused frame, so the map needs the focus before the press.
    FrSetFocus(frame_);
    // The result is dropped on purpose: messages sent earlier must not count towards this row.
    SentOf(96);
    input().KeyDown(84, r.modifiers);
    input().KeyUp(84, r.modifiers);
    Frame();
    EXPECT_EQ(SentOf(96).size(), r.sent);
    FrDestroy(frame_);
    // Keeps `TearDown` from destroying the last row's frame a second time.
    frame_ = 0;
    Frame();
  }
}

}  // namespace
