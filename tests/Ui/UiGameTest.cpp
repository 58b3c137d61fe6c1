// The Game frame's travel: the choice of a travel request, the path it
// takes, and the travel results.
#include "Ui/UiGameApi.h"

#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Msg/AcctApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/UiChSummaryApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiGameKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <string>
#include <vector>

namespace {

using UiGameLines = std::vector<std::string>;

// The first map of the table whose mission record has `kind`.
uint32_t UiGameTestMapOfKind(uint32_t kind) {
  // The search starts at 1, which leaves 0 free to mean that no map has this kind. Callers must
  // check for it: the order test below asserts on its plain map and swaps a missing closed map for
  // 877.
  for (uint32_t m = 1; m < UI_TRAVEL_MAP_NONE; ++m)
    if (ConstGetMission(m)->words[MISSION_W_KIND] == kind) return m;
  return 0;
}

// A character summary's bytes with its last place, or its guild hall.
std::vector<uint8_t> UiGameTestSummary(uint32_t map, uint32_t hall) {
  UiChSummary summary;
  UiChSummaryInit(&summary);
  UiChSummaryClear(&summary, map);
  summary.appearance = 1 << 3;
  // The hall goes into the first word of the id alone. With 5 the summary below leads to "travelTo
  // 2 5"; with 0 it leads to the summary's place.
  summary.guildHall[0] = hall;
  Array<uint8_t> bytes;
  UiChSummaryEncode(summary, &bytes);
  // The bytes are copied out because the encoder's array is local and goes away on return.
  return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Count());
}

using UiGameTest = UiGameKit;

TEST_F(UiGameTest, PlayChoosesTheRequestInOrder) {
  const uint32_t plainMap = UiGameTestMapOfKind(1);
  const uint32_t closedMap = UiGameTestMapOfKind(21);
  ASSERT_NE(plainMap, 0u);
  int32_t territory = 0;
  uint32_t language = 0;
  // The district is asked for here instead of written down, so the expected line follows the saved
  // preferences and the account's territory, whatever they hold.
  UiChooseDistrict(plainMap, &territory, &language);
  // A district outside the group of the account's territory is dropped from the request, which
  // then names the map alone.
  const bool sameGroup = DistrictSameGroup(territory, GcGetTerritory());
  const std::string districtLine = sameGroup ? RedirectLine(plainMap, territory, 0, int32_t(language))
                                             : RedirectLine(plainMap);
  struct Case {
    const char* name;
    uint32_t map;
    uint32_t instance;
    bool resetMap;
    std::vector<uint8_t> summary;
    std::string expected;
  };
  // Each of the first five rows still carries the inputs that rank below the one it tests. The
  // first has a map, instance 9, the reset flag and a summary, and the map wins; the second puts
  // 877, no map, in its place and instance 9 wins. If the table has no map of kind 21, the closed
  // row falls back to 877 and equals the last row.
  const Case cases[] = {
      {"a map given", plainMap, 9, true, UiGameTestSummary(plainMap, 0), RedirectLine(plainMap)},
      {"instance record", 877, 9, true, {}, "travelTo 2 9"},
      {"resetmap", 877, 0, true, UiGameTestSummary(plainMap, 0), RedirectLine(0)},
      {"summary's hall", 877, 0, false, UiGameTestSummary(plainMap, 5), "travelTo 2 5"},
      {"summary's place", 877, 0, false, UiGameTestSummary(plainMap, 0), districtLine},
      {"closed map", closedMap ? closedMap : 877, 0, false, {}, RedirectLine(0)},
      {"no summary", 877, 0, false, {}, RedirectLine(0)},
  };
  MakeGame();
  for (const Case& c : cases) {
    // Written for both values, so a flag set by one row does not reach the next.
    ParamSetFlag(PARAM_RESETMAP, c.resetMap ? 1 : 0);
    const uint32_t instance[4] = {c.instance, 0, 0, 0};
    UiTravelTo(game, c.map, instance, 0, uint32_t(c.summary.size()), c.summary.empty() ? nullptr : c.summary.data());
    EXPECT_EQ(TakeServerCalls(), UiGameLines{c.expected}) << c.name;
  }
}

TEST_F(UiGameTest, TravelGoesThroughTheGameServerOnlyInAMap) {
  MakeGame();
  struct Case {
    int inMap;
    uint32_t event;
    UiGameLines calls;
    bool waits;
  };
  uint32_t record[4] = {4, 0, 0, 0};
  GameEvtUiDistrictMoveRec district{12, 2, 3, 1};
  // The same event is sent outside and inside a map. Outside it becomes a redirect or travelTo
  // call and puts up the wait; inside it becomes a numbered message and no wait. The district
  // record 12, 2, 3, 1 leaves as "184 12 2 1 3 1": its last two values change places, and a
  // closing 1 follows, as in the other in-map rows.
  const Case cases[] = {
      {0, 0x10000176, {RedirectLine(549)}, true},
      {1, 0x10000176, {"184 549 -3 0 255 1"}, false},
      {0, 0x10000177, {"travelTo 2 4"}, true},
      {1, 0x10000177, {"183 4 1"}, false},
      {0, GameEvtGmLeaveGuildHall::kNumber, {"redirect 1 0 -3 0 -1"}, true},
      {1, GameEvtGmLeaveGuildHall::kNumber, {"185 1"}, false},
      {1, GameEvtUiDistrictMove::kNumber, {"184 12 2 1 3 1"}, false},
  };
  for (const Case& c : cases) {
    // Must be set before the broadcast, since the route is chosen while the event is handled.
    inMap = c.inMap;
    const uintptr_t p1 = c.event == 0x10000177                      ? reinterpret_cast<uintptr_t>(record)
                         : c.event == GameEvtUiDistrictMove::kNumber ? reinterpret_cast<uintptr_t>(&district)
                                                                     : 0;
    FrBroadcastMsg(c.event, p1, 0);
    EXPECT_EQ(TakeServerCalls(), c.calls) << std::hex << c.event << " in map " << c.inMap;
    EXPECT_EQ(Child(UI_GAME_TRAVEL_WAIT) != 0, c.waits) << std::hex << c.event;
    if (c.waits) EXPECT_FALSE(FrIsEnabled(Child(UI_GAME_PREGAME)));
    // Result 0 brings the frame back to its starting state, so the rows can share one game.
    TravelResult(0);
    EXPECT_EQ(Child(UI_GAME_TRAVEL_WAIT), 0u) << "result 0 removes the wait";
    EXPECT_TRUE(FrIsEnabled(Child(UI_GAME_PREGAME)));
  }
  // The last row left inMap at 1, so this shows that map 877 sends nothing even inside a map.
  FrBroadcastMsg(0x10000178, 877, 0);
  EXPECT_EQ(TakeServerCalls(), UiGameLines{});
}

TEST_F(UiGameTest, TravelResults) {
  struct Case {
    uint32_t code;
    int reconnect;
    uint32_t flags;
    std::vector<int32_t> children;
    UiGameLines calls;
  };
  const Case cases[] = {
      {5, 1, 0, {UI_GAME_PREGAME, UI_GAME_RECONNECT}, {}},
      {187, 1, 0, {UI_GAME_PREGAME, UI_GAME_RECONNECT}, {}},
      {5, 0, 0, {UI_GAME_PREGAME, UI_GAME_TRAVEL_ERROR}, {"deleteReconnect"}},
      {1, 0, 0, {UI_GAME_PREGAME}, {"deleteReconnect", "logout"}},
      {1, 0, UI_GAME_FLAG_CREATE_TRAVEL, {UI_GAME_PREGAME}, {"deleteReconnect"}},
      {106, 0, 0, {UI_GAME_ACCOUNT_EDIT, UI_GAME_PREGAME, UI_GAME_MESSAGE}, {"deleteReconnect"}},
      {116, 0, 0, {UI_GAME_ACCOUNT_EDIT, UI_GAME_PREGAME, UI_GAME_MESSAGE}, {"deleteReconnect"}},
      {42, 0, 0, {UI_GAME_PREGAME, UI_GAME_TRAVEL_ERROR}, {"deleteReconnect"}},
  };
  for (const Case& c : cases) {
    MakeGame();
    // The flag is not written directly. A nonzero column makes the pregame child send notification
    // 14, and result 1 then no longer logs out.
    if (c.flags) Notify(UI_GAME_PREGAME, 14, 0);
    const uint32_t instance[4] = {};
    UiTravelTo(game, 877, instance, 0, 0, nullptr);
    // Drops the travel request itself, so that the calls compared below come from the result.
    TakeServerCalls();
    reconnectMatches = c.reconnect;
    TravelResult(c.code);
    // The whole list of children is compared. No row names the travel wait, so this also proves
    // that a failed travel takes it down.
    EXPECT_EQ(Children(), c.children) << c.code;
    EXPECT_EQ(TakeServerCalls(), c.calls) << c.code;
    DestroyGame();
    TakeServerCalls();
  }
}

TEST_F(UiGameTest, TravelErrorDialogRetriesOrLogsOut) {
  MakeGame();
  const uint32_t instance[4] = {};
  UiTravelTo(game, 877, instance, 0, 0, nullptr);
  TravelResult(42);
  TakeServerCalls();
  Notify(UI_GAME_TRAVEL_ERROR, 7);
  EXPECT_EQ(TakeServerCalls(), UiGameLines{"retry"});
  EXPECT_NE(Child(UI_GAME_TRAVEL_WAIT), 0u);
  // The retry put the wait back, so a second failure is needed to bring up the dialog that is
  // declined next. Its calls are not taken here: the deleteReconnect expected below is what the
  // table above gives for result 42, and the logout comes from declining.
  TravelResult(42);
  // Counted beforehand, so the check is for exactly one more event.
  const size_t declined = EventCount(GameEvtUiTravelDeclined::kNumber);
  Notify(UI_GAME_TRAVEL_ERROR, 6);
  EXPECT_EQ(TakeServerCalls(), (UiGameLines{"deleteReconnect", "logout"}));
  EXPECT_EQ(EventCount(GameEvtUiTravelDeclined::kNumber), declined + 1);
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_PREGAME}));
}

}  // namespace
