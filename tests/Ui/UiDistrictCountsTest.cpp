// The district counts context: requests asked once per pair and freshness,
// states, expiry on the 32-bit clock, replies (kept, dropped, failed) and
// the broadcast that wakes the district controls.
#include "Net/Connection/GcAccountApi.h"
#include "Ui/UiDistrictCountsApi.h"
#include "support/TestAssert.h"
#include "Base/rtl/TimeApi.h"
#include "support/ui/UiDistrictKit.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr uint32_t kUiDcMap = 28;
constexpr int32_t kUiDcTerritory = 2;

class UiDistrictCountsTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    server = std::make_unique<UiDistrictCountsScope>();
  }
  void TearDown() override {
    // Released before the kit it was set up on, in reverse order of SetUp.
    server.reset();
    UiKit::TearDown();
  }
  // The server's reply to a query, as the connection layer posts it.
  void Reply(uint32_t map, int32_t territory, uint32_t result, uint32_t firstCount = 5) {
    const GcDistrictCountsRecord rec = UiDistrictCountsReply(map, territory, result, firstCount);
    PostConn(GC_EVENT_DISTRICT_COUNTS, 0, &rec, sizeof rec);
  }
  std::vector<std::pair<uint32_t, int32_t>> Broadcasts() {
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (const GameEvtKept* e : Events().Of<GameEvtUiDistrictCounts>())
      out.emplace_back(e->RecordAs<GameEvtUiDistrictCounts>()->map, e->RecordAs<GameEvtUiDistrictCounts>()->territory);
    return out;
  }
  std::unique_ptr<UiDistrictCountsScope> server;
};

TEST_F(UiDistrictCountsTest, AnAnswerIsKeptFreshForThirtySecondsThenAskedAgain) {
  EXPECT_EQ(UiDistrictCountsState(kUiDcMap, kUiDcTerritory), 0u);
  UiDistrictCountsRequest(kUiDcMap, kUiDcTerritory);
  ASSERT_EQ(server->queries.size(), 1u);
  EXPECT_EQ(server->queries[0].map, kUiDcMap);
  EXPECT_EQ(server->queries[0].territory, kUiDcTerritory);
  EXPECT_EQ(UiDistrictCountsState(kUiDcMap, kUiDcTerritory), 1u) << "pending";
  UiDistrictCountsRequest(kUiDcMap, kUiDcTerritory);
  EXPECT_EQ(server->queries.size(), 1u) << "a pending query is not asked twice";

  Reply(kUiDcMap, kUiDcTerritory, 0);
  EXPECT_EQ(Broadcasts(), (std::vector<std::pair<uint32_t, int32_t>>{{kUiDcMap, kUiDcTerritory}}));
  EXPECT_EQ(UiDistrictCountsGet(kUiDcMap, kUiDcTerritory, 0), 5u);
  // Counts in the made-up reply rise by one per district from firstCount, so index 10 holds 5 +
  // 10.
  EXPECT_EQ(UiDistrictCountsGet(kUiDcMap, kUiDcTerritory, 10), 15u);

  // An age of exactly 30000 ms still counts as fresh; the further second below makes it 31000 and
  // stale.
  AdvanceMs(30000);
  UiDistrictCountsRequest(kUiDcMap, kUiDcTerritory);
  EXPECT_EQ(UiDistrictCountsState(kUiDcMap, kUiDcTerritory), 1u);
  EXPECT_EQ(server->queries.size(), 1u) << "an answer 30 s old is fresh";
  AdvanceMs(1000);
  EXPECT_EQ(UiDistrictCountsState(kUiDcMap, kUiDcTerritory), 2u) << "stale";
  UiDistrictCountsRequest(kUiDcMap, kUiDcTerritory);
  EXPECT_EQ(server->queries.size(), 2u);
  EXPECT_EQ(server->portalLogins, 0u);
}

TEST_F(UiDistrictCountsTest, AnUnusableConnectionSignsInThroughThePortalFirst) {
  server->usable = 0;
  UiDistrictCountsRequest(kUiDcMap, kUiDcTerritory);
  EXPECT_EQ(server->portalLogins, 1u);
  EXPECT_EQ(server->queries.size(), 1u) << "the query is queued behind the sign-in";
}

TEST_F(UiDistrictCountsTest, RepliesForUnknownPairsAndOtherKindsChangeNothing) {
  UiDistrictCountsRequest(kUiDcMap, kUiDcTerritory);
  Reply(kUiDcMap + 1, kUiDcTerritory, 0);
  Reply(kUiDcMap, kUiDcTerritory + 1, 0);
  // Names the pending pair with result 0, so only the wrong event number, and then the missing 4
  // bytes, can be the reason it is ignored.
  GcDistrictCountsRecord other = {};
  other.selectors[1] = kUiDcMap;
  other.selectors[2] = kUiDcTerritory;
  PostConn(GC_EVENT_DISTRICT_COUNTS + 1, 0, &other, sizeof other);
  PostConn(GC_EVENT_DISTRICT_COUNTS, 0, &other, sizeof other - 4);  // cut short
  EXPECT_TRUE(Broadcasts().empty());
  EXPECT_EQ(UiDistrictCountsState(kUiDcMap + 1, kUiDcTerritory), 0u) << "no record made by a reply";
  ASSERT_TRUE(UiDistrictCountsFind(kUiDcMap, kUiDcTerritory));
  // Read from the record because State gives 1 for a fresh answer as well as for a pending query.
  EXPECT_TRUE(UiDistrictCountsFind(kUiDcMap, kUiDcTerritory)->pending);
}

// A failed query used to keep the pair pending for good, and the district
// controls waiting for the broadcast stayed locked.
TEST_F(UiDistrictCountsTest, AFailedQueryForgetsThePairWakesTheListenerAndTheNextRequestAsksAgain) {
  UiDistrictCountsRequest(kUiDcMap, kUiDcTerritory);
  // Empties the log, so the search below sees only what the failed reply wrote.
  TakeLog();
  Reply(kUiDcMap, kUiDcTerritory, 7);
  EXPECT_EQ(Broadcasts(), (std::vector<std::pair<uint32_t, int32_t>>{{kUiDcMap, kUiDcTerritory}}));
  EXPECT_EQ(UiDistrictCountsState(kUiDcMap, kUiDcTerritory), 0u);
  bool logged = false;
  for (const std::string& line : TakeLog()) logged |= line.find("failed with 7") != std::string::npos;
  EXPECT_TRUE(logged);
  UiDistrictCountsRequest(kUiDcMap, kUiDcTerritory);
  EXPECT_EQ(server->queries.size(), 2u);
}

TEST_F(UiDistrictCountsTest, ExpiryFreesAnswersOlderThanFiveMinutesOnTheUnsignedClock) {
  ASSERT_LE(TimeGetMs(), 1000u) << "the context clock starts near 0";
  // Puts the clock at exactly 1000 ms. The assertion above keeps this unsigned subtraction from
  // wrapping.
  AdvanceMs(1000 - TimeGetMs());
  UiDistrictCountsRequest(kUiDcMap, kUiDcTerritory);  // answered at 1 s
  Reply(kUiDcMap, kUiDcTerritory, 0);
  UiDistrictCountsRequest(kUiDcMap, 3);  // never answered
  AdvanceMs(200000);
  // At 201 s, a limit worked out as now minus 300000 would wrap to 4294868296 and make both
  // records look old.
  UiDistrictCountsExpire();
  EXPECT_NE(UiDistrictCountsState(kUiDcMap, kUiDcTerritory), 0u);
  EXPECT_NE(UiDistrictCountsState(kUiDcMap, 3), 0u) << "the clock is below 300 s";
  AdvanceMs(100000);  // 301 s
  // The unanswered pair counts from 0, so its age is 301000 ms and it goes. The other was answered
  // at 1000 and is exactly 300000 ms old, which is kept until one more millisecond passes.
  UiDistrictCountsExpire();
  EXPECT_EQ(UiDistrictCountsState(kUiDcMap, 3), 0u) << "never answered: old once the clock passed 300 s";
  EXPECT_NE(UiDistrictCountsState(kUiDcMap, kUiDcTerritory), 0u) << "answered 300 s ago";
  AdvanceMs(1);
  UiDistrictCountsExpire();
  EXPECT_EQ(UiDistrictCountsState(kUiDcMap, kUiDcTerritory), 0u);
}

TEST_F(UiDistrictCountsTest, ClearForgetsEveryPairAndGetsWithoutARecordAnswerZero) {
  UiDistrictCountsRequest(kUiDcMap, kUiDcTerritory);
  Reply(kUiDcMap, kUiDcTerritory, 0);
  UiDistrictCountsClear();
  EXPECT_EQ(UiDistrictCountsState(kUiDcMap, kUiDcTerritory), 0u);
  EXPECT_EQ(UiDistrictCountsGet(kUiDcMap, kUiDcTerritory, 0), 0u);
  // The index is checked even though the pair has no record any more.
  EXPECT_XQ_ASSERT(UiDistrictCountsGet(kUiDcMap, kUiDcTerritory, 11), "above 10");
  // Clear empties the context but does not destroy it, so creating a second one still asserts.
  EXPECT_XQ_ASSERT(UiDistrictCountsCreate(), "exists");
}

}  // namespace
