// The district drop-down: item packing, the refill (the places offered by
// home territory, text language, preferences, map type and counts),
// choosing with and without the travel style, the chooser and the
// confirmation, the counts wait, the current choice set by the parent, and
// the enable rule.
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlDistrictApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiDistrictKit.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives a UiCtlDistrictListProc control the way a parent frame and a player would, then checks
// the items in its inner drop list and what comes out of it. The fixture first sets territories,
// counts and preferences, because the list fills itself from that shared state. MakeList then
// creates the control and sends it a current choice, and Pick imitates the player. Results leave
// by two paths: a plain list notifies the parent, which appends to chosen, while a list in travel
// style emits a move event that Moves reads back. Server answers are imitated by posting a counts
// record through Reply.
constexpr uint32_t kUiDlTestParentProc = 0;
using UiDlItems = std::vector<DistrictItem>;
// Territory 7 and language 18 mark "no place" here: an empty list decodes to the same pair, with
// another kind and district -1.
constexpr DistrictItem kUiDlTestChooserItem = {7, 18, UI_DISTRICT_ITEM_CHOOSER, 0};

// District 0 stands for any district, so an item of this kind carries 0 and only the number kind
// carries a real district.
DistrictItem UiDlAny(int32_t t, int32_t l) { return {t, l, UI_DISTRICT_ITEM_ANY, 0}; }
DistrictItem UiDlNumber(int32_t t, int32_t l, int32_t d) { return {t, l, UI_DISTRICT_ITEM_NUMBER, d}; }

// The first map of the mission table whose map type is (or is not) 19.
uint32_t UiDlTestMap(bool anyDistrict) {
  // Searches the real mission table, so the tests depend on no particular map number.
  // UI_DISTRICT_MAP_NONE comes back when nothing matches, and callers must check for it before
  // using the result as a map.
  for (uint32_t m = 0; m < UI_DISTRICT_MAP_NONE; ++m)
    if ((ConstGetMission(m)->words[MISSION_W_KIND] == 19) == anyDistrict) return m;
  return UI_DISTRICT_MAP_NONE;
}

// Shared fixture. The parent frame it makes stands in for whatever owns the control, and its
// script records each chosen place.
class UiCtlDistrictListTest : public UiKit {
 protected:
  // The mission client must be started or shut down before UiKit::SetUp, which is why the flag is
  // read first. Territories start as home 2 and current 2, which decides the places that the tests
  // without their own territories see offered.
  void SetUp() override {
    // The context's mission client is made with the context.
    if (missionClient)
      MsCliStartup();
    else
      MsCliShutdown();
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
    prefs = std::make_unique<PrDefaultsScope>();
    counts = std::make_unique<UiDistrictCountsScope>();
    UiLangTestReset();
    UiDistrictSetTerritories(2, 2);
    map = UiDlTestMap(false);
    ASSERT_LT(map, UI_DISTRICT_MAP_NONE);
    parent = Create(host, kUiDlTestParentProc);
    FrSetRect(parent, {0, 0}, {1200, 900});
    // The notification carries a pointer to the choice, so the script copies the value into chosen
    // at once. Notifications with other codes are left unread, since their p1 need not point to a
    // DistrictChoice.
    Script(kUiDlTestParentProc, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (rec->code == UI_CTL_DISTRICT_LIST_NOTIFY_CHOSEN)
        chosen.push_back(*reinterpret_cast<const DistrictChoice*>(rec->p1));
      return 0u;
    });
  }
  // Gives up the scopes and resets language and territories before the kit goes down. A fixture
  // that ran without the mission client starts it again last, so the next test finds it running.
  void TearDown() override {
    counts.reset();
    UiLangTestReset();
    UiDistrictSetTerritories(0, 0);
    prefs.reset();
    UiKit::TearDown();
    if (!missionClient) MsCliStartup();
  }

  // Sends the current choice as a pointer to the by-value parameter, which is valid only until
  // this method returns. The frame run afterwards lets the control lay itself out before a test
  // looks at it.
  FrId MakeList(uint32_t style, DistrictChoice current) {
    const FrId control = FrCreate(parent, style, 0, UiCtlDistrictListProc, 0, u"Districts");
    FrSetRect(control, {100, 600}, {300, 30});
    FrSendMsg(control, UI_CTL_DISTRICT_LIST_MSG_SET, uintptr_t(&current), 0);
    Frame();
    return control;
  }
  static FrId Drop(FrId control) { return FrGetChild(control, UI_CTL_DISTRICT_LIST_DROP); }
  // Reads the list back through the packed item data, not the captions, so comparisons cover
  // territory, language, kind and district in list order.
  static UiDlItems Items(FrId control) {
    UiDlItems out;
    for (uint32_t i = 0; i < CtlDropListGetCount(Drop(control)); ++i)
      out.push_back(DistrictItemDecode(CtlDropListGetItemData(Drop(control), int32_t(i))));
    return out;
  }
  // The player picks an item: the drop list selects it and tells the control.
  static void Pick(FrId control, const DistrictItem& item) {
    // The index is looked up afresh on each pick, because an earlier pick may have refilled the
    // list. If the item is absent the assertion leaves only this helper; the calling test carries
    // on with the failure recorded.
    const UiDlItems items = Items(control);
    int32_t index = -1;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == item) index = int32_t(i);
    ASSERT_GE(index, 0) << "not listed";
    // Two steps are needed: the first message moves the selection, and notification 6 tells the
    // control about it. Without the second the control would not learn of the pick.
    CtlSendMsg81(Drop(control), uintptr_t(index));
    FrNotifyParent(Drop(control), 6, uintptr_t(index), 0);
  }
  void PressOpen(FrId control) {
    Frame();
    MouseClick(Drop(control));
  }
  // Asks before answering, so the reply belongs to a request already made for that map and
  // territory. With step 0 every language gets firstCount; otherwise a language gets firstCount
  // plus step times its number.
  void Known(uint32_t m, int32_t territory, uint32_t firstCount, uint32_t step = 0) {
    UiDistrictCountsRequest(m, territory);
    Reply(m, territory, 0, firstCount, step);
  }
  void Reply(uint32_t m, int32_t territory, uint32_t result, uint32_t firstCount, uint32_t step = 0) {
    const GcDistrictCountsRecord rec = UiDistrictCountsReply(m, territory, result, firstCount, step);
    PostConn(GC_EVENT_DISTRICT_COUNTS, 0, &rec, sizeof rec);
  }
  // Returns every move recorded so far in the test, oldest first. A test that loops over cases has
  // to compare only the part added since its own start.
  std::vector<DistrictChoice> Moves() {
    std::vector<DistrictChoice> out;
    for (const GameEvtKept* e : Events().Of<GameEvtUiDistrictMove>()) {
      const GameEvtUiDistrictMoveRec* r = e->RecordAs<GameEvtUiDistrictMove>();
      out.push_back({r->map, r->territory, r->language, r->district});
    }
    return out;
  }
  // The game's present place, as the mission client knows it.
  void PlaceGame(uint32_t m, int32_t territory, int32_t language, int32_t district) {
    MsCliGetContext()->mapId = m;
    MsCliGetContext()->language = language;
    MsCliGetContext()->district = district;
    GcSetCurrentTerritory(territory);
  }

  // Must be settled in the constructor, as SetUp and TearDown both act on it.
  bool missionClient = true;
  std::unique_ptr<PrDefaultsScope> prefs;
  std::unique_ptr<UiDistrictCountsScope> counts;
  uint32_t map = 0;
  FrId parent = 0;
  // Grows over the whole test; a test with several rounds clears it between them.
  std::vector<DistrictChoice> chosen;
};

// The cases cover a negative territory, which must keep its sign through unpacking, and district
// 4095, the largest that fits twelve bits.
TEST_F(UiCtlDistrictListTest, ItemValuesPackAndUnpackEveryField) {
  const DistrictItem cases[] = {
      {-2, 0, UI_DISTRICT_ITEM_ANY, 0},
      {7, 18, UI_DISTRICT_ITEM_CHOOSER, 0},
      {2, 9, UI_DISTRICT_ITEM_NUMBER, 4095},
      {6, 10, UI_DISTRICT_ITEM_NUMBER, 1},
  };
  for (const DistrictItem& c : cases) {
    const uint32_t value = DistrictItemEncode(c.territory, c.language, c.kind, c.district);
    EXPECT_EQ(DistrictItemDecode(value), c) << std::hex << value;
  }
  // Fixes the layout: territory -2 gives FE in the top byte, language 9 gives 09, kind 3 takes the
  // next four bits and district 4095 fills the last twelve with FFF.
  EXPECT_EQ(DistrictItemEncode(-2, 9, 3, 4095), 0xFE093FFFu);
  // A list without items has no selection, and the result must then be a recognisable "none"
  // instead of a decoded zero, which would read as territory 0.
  const FrId empty = FrCreate(parent, 0x300, 0, UiCtlDropListProc, 0, u"Empty");
  EXPECT_EQ(DistrictItemSelected(empty), (DistrictItem{7, 18, UI_DISTRICT_ITEM_NONE, -1}));
}

// Without a mission client: its text language changes write its cache into
// the kit's read-only archive.
class UiCtlDistrictListRefillTest : public UiCtlDistrictListTest {
 protected:
  UiCtlDistrictListRefillTest() { missionClient = false; }
};

// Each row sets the home territory, the current choice and the other inputs, then lists the
// expected items in order. The current place comes first with its numbers, then the other places,
// then the chooser. In the third row 3 districts are known and district 5 is set, so the numbers
// run 1, 2, 3, 5 with 4 left out. A preference that the home territory or its language rules out
// falls back to the home place.
TEST_F(UiCtlDistrictListRefillTest, RefillOffersThePlacesThePlayerMaySwitchTo) {
  struct Case {
    const char* name;
    int32_t home;
    DistrictChoice current;
    uint32_t textLanguage;
    int32_t prefTerritory;
    uint32_t prefLanguage;
    bool anyDistrictMap;
    int64_t count;  // of every language; -1 unknown
    UiDlItems items;
  };
  const Case cases[] = {
      {"territory 2, language 3", 2, {0, 2, 3, 0}, 0, 0, 0, false, -1,
       {UiDlAny(2, 3), UiDlNumber(2, 3, 1), UiDlAny(2, 0), UiDlAny(-2, 0), kUiDlTestChooserItem}},
      {"text language 5 adds its place", 2, {0, 2, 3, 0}, 5, 0, 0, false, -1,
       {UiDlAny(2, 3), UiDlNumber(2, 3, 1), UiDlAny(2, 0), UiDlAny(2, 5), UiDlAny(-2, 0), kUiDlTestChooserItem}},
      {"known counts and a district above them", 2, {0, 2, 3, 5}, 0, 0, 0, false, 3,
       {UiDlAny(2, 3), UiDlNumber(2, 3, 1), UiDlNumber(2, 3, 2), UiDlNumber(2, 3, 3), UiDlNumber(2, 3, 5),
        UiDlAny(2, 0), UiDlAny(-2, 0), kUiDlTestChooserItem}},
      {"international: preferences of territory 5 refused for home 0", 0, {0, -2, 0, 0}, 0, 5, 0, false, -1,
       {UiDlAny(-2, 0), UiDlNumber(-2, 0, 1), UiDlAny(0, 0), kUiDlTestChooserItem}},
      {"international: valid preferences offered", 0, {0, -2, 0, 0}, 0, 2, 9, false, -1,
       {UiDlAny(-2, 0), UiDlNumber(-2, 0, 1), UiDlAny(2, 9), kUiDlTestChooserItem}},
      {"international: a language territory 2 lacks refused", 0, {0, -2, 0, 0}, 0, 2, 6, false, -1,
       {UiDlAny(-2, 0), UiDlNumber(-2, 0, 1), UiDlAny(0, 0), kUiDlTestChooserItem}},
      {"a map of type 19 offers no other place", 0, {0, 0, 0, 0}, 0, 0, 0, true, -1,
       {UiDlAny(0, 0), UiDlNumber(0, 0, 1)}},
      {"home 5 has nowhere else to go", 5, {0, 5, 0, 0}, 0, 0, 0, false, -1, {UiDlAny(5, 0), UiDlNumber(5, 0, 1)}},
  };
  const uint32_t anyMap = UiDlTestMap(true);
  ASSERT_LT(anyMap, UI_DISTRICT_MAP_NONE) << "no map of type 19";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the counts of the row before, so the 3 districts known in one row cannot add numbers
    // to another.
    UiDistrictCountsClear();
    UiDistrictSetTerritories(c.home, c.home);
    UiLangSetChosen(c.textLanguage, 0);
    // The last visited territory sits in the value right after the language, hence the + 1.
    PrSetValue(PR_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE + 1, uint32_t(c.prefTerritory));
    PrSetValue(PR_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE, c.prefLanguage);
    // The rows hold map 0 only as a filler, since the maps are found at run time; the copy
    // receives the map the row asks for.
    DistrictChoice current = c.current;
    current.map = c.anyDistrictMap ? anyMap : map;
    // Has to come before MakeList, whose refill reads the counts.
    if (c.count >= 0) Known(current.map, current.territory, uint32_t(c.count));
    const FrId control = MakeList(0, current);
    EXPECT_EQ(Items(control), c.items);
    // Only rows that end in the chooser have captions checked. The first item reads the same for
    // territory 2 and for -2, so the caption of the current place names no place.
    if (c.items.back() == kUiDlTestChooserItem) {
      Frame();
      wchar text[32] = {};
      CtlDropListGetItemText(Drop(control), int32_t(c.items.size()) - 1, 32, text);
      EXPECT_EQ(std::u16string(text), u"Text 68165");
      CtlDropListGetItemText(Drop(control), 0, 32, text);
      EXPECT_EQ(std::u16string(text), u"Text 68159");
    }
    EXPECT_EQ(DistrictItemSelected(Drop(control)),
              current.district ? UiDlNumber(current.territory, current.language, current.district)
                               : UiDlAny(current.territory, current.language));
    FrDestroy(control);
    UiLangSetChosen(0, 0);
  }
}

// Picks are checked against the count of the picked language: 4 + 3 × 1 gives language 3 seven
// districts, so number 6 is passed on unchanged.
TEST_F(UiCtlDistrictListTest, ChoosingAnItemNotifiesTheChoiceWithTheDistrictAdjusted) {
  Known(map, 2, 4, 1);  // language 0: 4 districts; 3: 7; 9: 13
  const FrId control = MakeList(0, {map, 2, 3, 0});
  Pick(control, UiDlNumber(2, 3, 6));
  Pick(control, UiDlAny(2, 0));
  Pick(control, UiDlAny(-2, 0));
  EXPECT_EQ(chosen, (std::vector<DistrictChoice>{{map, 2, 3, 6}, {map, 2, 0, 0}, {map, -2, 0, 0}}));
  EXPECT_TRUE(Moves().empty());
  EXPECT_EQ(DistrictItemSelected(Drop(control)), UiDlAny(-2, 0)) << "the choice is shown";

  // A language counted 0 sends any district.
  Known(map, 1, 0);
  // Number 1 is offered even where 0 districts are counted, but choosing it must report district
  // 0, as there is no district 1 to go to.
  const FrId other = MakeList(0, {map, 1, 0, 0});
  chosen.clear();
  Pick(other, UiDlNumber(1, 0, 1));
  EXPECT_EQ(chosen, (std::vector<DistrictChoice>{{map, 1, 0, 0}}));
}

// Runs once with accept and once with cancel. Changes inside the chooser only alter what the list
// shows; the parent hears of a choice on accept, and exactly once.
TEST_F(UiCtlDistrictListTest, TheChooserItemOpensTheChooserWhichReportsThroughTheList) {
  for (const uint32_t answer : {UI_CTL_DISTRICT_ACCEPT, UI_CTL_DISTRICT_CANCEL}) {
    SCOPED_TRACE(answer);
    chosen.clear();
    const FrId control = MakeList(0, {map, 2, 3, 0});
    Pick(control, kUiDlTestChooserItem);
    const FrId chooser = FrGetChild(control, UI_CTL_DISTRICT_LIST_CHOOSER);
    ASSERT_TRUE(chooser);
    EXPECT_EQ(FrTestStyle(chooser, 0xFFFF), uint32_t(FR_STYLE_MODAL | FR_STYLE_POPUP));
    const UiDistrictSelection preset = UiCtlDistrictChooserSelection(chooser);
    EXPECT_EQ((std::vector<int32_t>{preset.territory, preset.language, preset.district}),
              (std::vector<int32_t>{2, 3, 0})) << "preset to the current choice";
    EXPECT_FALSE(FrIsEnabled(Drop(control))) << "busy while the chooser is open";
    EXPECT_EQ(TextSentToDraw(FrGetChild(chooser, UI_CTL_DISTRICT_ACCEPT), 79), u"Text 35");

    // Its changes show in the list.
    FrId regions = FrGetChild(chooser, UI_CTL_DISTRICT_REGIONS);
    CtlSendMsg81(regions, 3);  // region 5, the international one
    FrNotifyParent(regions, 6, 3, 0);
    EXPECT_EQ(DistrictItemSelected(Drop(control)), UiDlAny(-2, 0));

    Click(FrGetChild(chooser, answer));
    EXPECT_FALSE(FrExists(chooser));
    EXPECT_TRUE(FrIsEnabled(Drop(control)));
    if (answer == UI_CTL_DISTRICT_ACCEPT) {
      EXPECT_EQ(chosen, (std::vector<DistrictChoice>{{map, -2, 0, 0}}));
    } else {
      EXPECT_TRUE(chosen.empty());
      EXPECT_EQ(DistrictItemSelected(Drop(control)), UiDlAny(2, 3)) << "the current choice again";
    }
    FrDestroy(control);
  }
}

// Each row follows a move from pick to confirmation to request, then broadcasts one event and
// checks whether it ends the wait. Mission state 1 must leave the list disabled, while state 0
// releases it.
TEST_F(UiCtlDistrictListTest, TravelStyleConfirmsThenRequestsTheMoveAndWaitsForItsEnd) {
  struct Case {
    const char* name;
    uint32_t event;
    uintptr_t value;
    bool ends;
  };
  const Case cases[] = {
      {"the party's refusal", GameEvtPartyRefused::kNumber, 0, true},
      {"the Game frame's", UI_CTL_DISTRICT_LIST_MOVE_ENDED, 0, true},
      {"mission state 0", GameEvtPartyMissionState::kNumber, 0, true},
      {"mission state 1", GameEvtPartyMissionState::kNumber, 1, false},
  };
  // The game's place equals the choice given to the control, so picking district 2 is no move and
  // picking district 4 is one.
  PlaceGame(map, 2, 3, 2);
  Known(map, 2, 4, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves of earlier rows stay recorded, so the comparison below starts at this offset; in the
    // fourth row three moves are already there.
    const size_t movesBefore = Moves().size();
    const FrId control = MakeList(UI_CTL_DISTRICT_LIST_TRAVEL, {map, 2, 3, 2});
    Pick(control, UiDlNumber(2, 3, 2));
    EXPECT_FALSE(FrGetChild(control, UI_CTL_DISTRICT_LIST_CONFIRM)) << "the present place asks nothing";
    Pick(control, UiDlNumber(2, 3, 4));
    const FrId dialog = FrGetChild(control, UI_CTL_DISTRICT_LIST_CONFIRM);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrHasHandler(dialog, UiCtlMsgDlgProc));
    EXPECT_TRUE(FrHasHandler(dialog, UiCtlDlgProc));
    EXPECT_EQ(TextSentToDraw(FrGetChild(dialog, 6), 79), u"Text 25");
    EXPECT_EQ(TextSentToDraw(FrGetChild(dialog, 4), 79), u"Text 26");
    EXPECT_FALSE(FrIsEnabled(Drop(control)));
    EXPECT_TRUE(chosen.empty()) << "the travel style never notifies";
    Click(FrGetChild(dialog, 6));  // yes
    const std::vector<DistrictChoice> moves = Moves();
    EXPECT_EQ(std::vector<DistrictChoice>(moves.begin() + std::ptrdiff_t(movesBefore), moves.end()),
              (std::vector<DistrictChoice>{{map, 2, 3, 4}}));
    EXPECT_FALSE(FrIsEnabled(Drop(control))) << "until the move ends";
    // The parent never sets a new choice in this test, so once the wait ends the list must drop
    // the requested district 4 and show 2 again.
    FrBroadcastMsg(c.event, c.value, 0);
    EXPECT_EQ(bool(FrIsEnabled(Drop(control))), c.ends);
    if (c.ends) EXPECT_EQ(DistrictItemSelected(Drop(control)), UiDlNumber(2, 3, 2)) << "the current choice again";
    FrDestroy(control);
  }
}

// The chooser is cancelled first because its wait would otherwise still hold the list. The pick of
// language 0 then differs from the game's language 3 and so raises the question.
TEST_F(UiCtlDistrictListTest, DecliningTheMoveShowsTheCurrentChoiceAgain) {
  PlaceGame(map, 2, 3, 0);
  const FrId control = MakeList(UI_CTL_DISTRICT_LIST_TRAVEL, {map, 2, 3, 0});
  // In travel style the chooser's accept button is captioned as a travel.
  Pick(control, kUiDlTestChooserItem);
  const FrId chooser = FrGetChild(control, UI_CTL_DISTRICT_LIST_CHOOSER);
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(FrTestStyle(chooser, UI_CTL_DISTRICT_TRAVEL));
  Click(FrGetChild(chooser, UI_CTL_DISTRICT_CANCEL));
  Pick(control, UiDlAny(2, 0));
  const FrId dialog = FrGetChild(control, UI_CTL_DISTRICT_LIST_CONFIRM);
  ASSERT_TRUE(dialog);
  Click(FrGetChild(dialog, 4));  // no
  EXPECT_FALSE(FrExists(dialog));
  EXPECT_TRUE(Moves().empty());
  EXPECT_TRUE(FrIsEnabled(Drop(control)));
  EXPECT_EQ(DistrictItemSelected(Drop(control)), UiDlAny(2, 3));
  EXPECT_EQ(Items(control), (UiDlItems{UiDlAny(2, 3), UiDlNumber(2, 3, 1), UiDlAny(2, 0), UiDlAny(-2, 0),
                                       kUiDlTestChooserItem}))
      << "the pending choice's item is gone";
}

// Counts that are 31 seconds old no longer serve. The press sends one query and keeps the list
// shut and disabled; only the answer for its own map and territory opens it.
TEST_F(UiCtlDistrictListTest, OpeningWithoutFreshCountsAsksAndOpensWhenTheyArrive) {
  struct Case {
    const char* name;
    uint32_t result;
    std::vector<int32_t> districts;
  };
  // In the failed row just number 1 is left: neither the 9 known before nor the 3 carried by the
  // failed reply may be used.
  const Case cases[] = {{"answered", 0, {1, 2, 3}}, {"failed", 7, {1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Known(map, 2, 9);
    AdvanceMs(31000);  // stale
    // Known made a query of its own, which must not be counted with the one the press sends.
    counts->queries.clear();
    const FrId control = MakeList(0, {map, 2, 3, 0});
    PressOpen(control);
    EXPECT_FALSE(CtlDropListIsOpen(Drop(control)));
    EXPECT_EQ(counts->queries.size(), 1u);
    EXPECT_FALSE(FrIsEnabled(Drop(control)));
    Reply(map + 1, 2, 0, 3);  // another pair
    EXPECT_FALSE(FrIsEnabled(Drop(control)));
    Reply(map, 2, c.result, 3);
    EXPECT_TRUE(FrIsEnabled(Drop(control)));
    EXPECT_TRUE(CtlDropListIsOpen(Drop(control)));
    std::vector<int32_t> districts;
    for (const DistrictItem& item : Items(control))
      if (item.kind == UI_DISTRICT_ITEM_NUMBER) districts.push_back(item.district);
    EXPECT_EQ(districts, c.districts);
    if (c.result == 0) {
      // Fresh counts: open again at once.
      CtlDropListClose(Drop(control));
      PressOpen(control);
      EXPECT_EQ(counts->queries.size(), 1u);
      EXPECT_TRUE(CtlDropListIsOpen(Drop(control)));
    }
    FrDestroy(control);
    // Leaves the next row no fresh counts from this one.
    UiDistrictCountsClear();
  }
}

// A different choice closes an open list and refills it, while an equal one must leave it open, so
// a parent may send the same choice repeatedly without disturbing the player.
TEST_F(UiCtlDistrictListTest, TheCurrentChoiceChangesTheListAndServerValuesOutsideTheCodesAreIgnored) {
  const FrId control = MakeList(0, {map, 2, 3, 0});
  FrSetRect(control, {100, 600}, {300, 30});
  CtlDropListOpen(Drop(control));
  DistrictChoice next = {map, 2, 9, 0};
  FrSendMsg(control, UI_CTL_DISTRICT_LIST_MSG_SET, uintptr_t(&next), 0);
  EXPECT_FALSE(CtlDropListIsOpen(Drop(control)));
  EXPECT_EQ(Items(control).front(), UiDlAny(2, 9));
  EXPECT_EQ(DistrictItemSelected(Drop(control)), UiDlAny(2, 9));

  CtlDropListOpen(Drop(control));
  FrSendMsg(control, UI_CTL_DISTRICT_LIST_MSG_SET, uintptr_t(&next), 0);
  EXPECT_TRUE(CtlDropListIsOpen(Drop(control))) << "the same choice changes nothing";
  CtlDropListClose(Drop(control));

  // Each entry breaks one limit: an unknown territory, a language outside the range, district
  // 4096, one more than an item can pack, and a choice without a map.
  const DistrictChoice refused[] = {{map, 9, 0, 0}, {map, 2, 11, 0}, {map, 2, 0, 4096}, {UI_DISTRICT_MAP_NONE, 2, 0, 3}};
  for (DistrictChoice c : refused) {
    // Folds the choice into one number for the failure message: territory 2, language 11, district
    // 0 reads as 21100.
    SCOPED_TRACE(c.territory * 10000 + c.language * 100 + c.district);
    // Empties the log, so a line found below comes from this message alone.
    TakeLog();
    FrSendMsg(control, UI_CTL_DISTRICT_LIST_MSG_SET, uintptr_t(&c), 0);
    bool logged = false;
    for (const std::string& line : TakeLog()) logged |= line.find("ignored") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(Items(control).front(), UiDlAny(2, 9)) << "the earlier choice stays";
  }
}

// The drop list is usable only while the control is enabled and nothing is being waited for.
// Enabling the control must therefore not end a wait, which the chooser opened below proves.
TEST_F(UiCtlDistrictListTest, TheListIsEnabledWithTheControlAndNoWait) {
  const FrId control = MakeList(UI_CTL_DISTRICT_LIST_FILL, {map, 2, 3, 0});
  EXPECT_TRUE(FrIsEnabled(Drop(control)));
  FrEnable(control, 0);
  EXPECT_FALSE(FrIsEnabled(Drop(control)));
  FrEnable(control, 1);
  EXPECT_TRUE(FrIsEnabled(Drop(control)));
  // A wait keeps it disabled whatever the control does; a chooser closed
  // without an answer ends its wait.
  Pick(control, kUiDlTestChooserItem);
  EXPECT_FALSE(FrIsEnabled(Drop(control)));
  FrEnable(control, 0);
  FrEnable(control, 1);
  EXPECT_FALSE(FrIsEnabled(Drop(control)));
  // Destroying the chooser sends neither accept nor cancel, yet the list has to come back with the
  // current choice.
  FrDestroy(FrGetChild(control, UI_CTL_DISTRICT_LIST_CHOOSER));
  EXPECT_TRUE(FrIsEnabled(Drop(control)));
  EXPECT_EQ(DistrictItemSelected(Drop(control)), UiDlAny(2, 3));
  // The fill style stretches the list over the control.
  Frame();
  Vec2 size = {};
  // MakeList gave the control a width of 300, and the list must fill all of it. The preferred
  // width likewise follows the 250 on offer.
  FrGetGeometry(Drop(control), nullptr, &size, nullptr, nullptr);
  EXPECT_FLOAT_EQ(size.x, 300);
  EXPECT_FLOAT_EQ(FrGetPreferredSize(control, {250, 0}).x, 250);
  // Destroyed with its chooser open.
  Pick(control, kUiDlTestChooserItem);
  ASSERT_TRUE(FrGetChild(control, UI_CTL_DISTRICT_LIST_CHOOSER));
  FrDestroy(control);
  EXPECT_FALSE(FrExists(control));
}

}  // namespace
