// The item client's smaller parts through the item messages: item files,
// assignment timers on the server world's clock, items lying in the world,
// the market lists and the label table.
#include "Base/rtl/TimeApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Client/Item/ItCliInternal.h"
#include "support/worldstate/WsKit.h"

#include <gtest/gtest.h>

namespace {

// Plays the server to the item client: each test sends numbered messages as field and text pairs,
// or calls the client directly, then reads what came out. File requests and waits collect in
// world.downloads, calls to the views in av, game events in events and refusals in log. An item
// has to be set and then given its details before the client treats it as complete. Assignments
// run on the server world's timer, so tests move that clock apart from the client's. Durations
// travel as the decimal form of a float's bits: 1.5f is 0x3FC00000, which is 1069547520.
constexpr const char* kOneAndAHalfSeconds = "1069547520";  // 1.5f as its bits

class ItCliWorldTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    AgSetMapBounds(-5000, -5000, 5000, 5000);
  }
  void TearDown() override {
    // The world is cleared while the kit that holds it is still up.
    AgWorldClear(1);
    WsKit::TearDown();
  }
  // Both steps are needed, since an item without details counts as incomplete and has its messages
  // refused. The top bit of fileField makes the item ask for its file. A failed ASSERT leaves this
  // helper, not the test that called it.
  static void MakeItem(uint32_t id, uint32_t fileField = 0x1234) {
    ASSERT_TRUE(ItCliItemSet(id, fileField, 5, 0, 0, 0, 0, 0, 0, nullptr));
    const std::u16string name = {0x0100 + 1, 0};  // string 1
    ASSERT_TRUE(ItCliItemSetDetails(id, 0, 1, name.c_str(), 0, nullptr));
  }
  // Moves the server world's timer alone; AgClockAdvance moves the client's clock.
  static void AdvanceServer(int32_t ms) { AgTimerAdvance(&AgWorldGet()->worlds[AG_WORLD_SERVER].timer, ms); }
  // The agent is of kind 4 and carries the item id. Advancing by 0 lets the waiting agent work run
  // without any time passing.
  static void ShowInWorld(uint32_t agent, uint32_t itemId) {
    CreateAgent(agent, 4, itemId);
    AgClockAdvance(0);
  }
  std::vector<uint32_t> Values(uint32_t number) const {
    std::vector<uint32_t> out;
    for (const GameEvtKept* e : events.Of(number)) out.push_back(e->Value());
    return out;
  }
  std::vector<std::pair<uint32_t, uint32_t>> MarketEvents() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const GameEvtKept* e : events.Of<GameEvtMarketListChanged>()) {
      auto* r = e->RecordAs<GameEvtMarketListChanged>();
      out.push_back({r->list, r->count});
    }
    return out;
  }
};

// ---- Item files

TEST_F(ItCliWorldTest, FileKnownBeforeIsNotRequestedAgain) {
  ItCliEnableFileNotices();
  Send(318, {{1, "5"}, {2, "9000"}});
  ASSERT_EQ(world.downloads.requests.size(), 1u);
  EXPECT_EQ(world.downloads.requests[0].ids, std::vector<uint32_t>{9000});
  EXPECT_EQ(world.downloads.requests[0].flags, 0x14u);
  // The file is already in the table, so item 6 causes no request and does not join the wait:
  // completing the download announces 5 alone.
  Send(318, {{1, "6"}, {2, "9000"}});
  EXPECT_EQ(world.downloads.requests.size(), 1u);
  world.downloads.CompleteAll();
  EXPECT_EQ(Values(0x10000105), std::vector<uint32_t>{5}) << "item 6 did not wait";
}

TEST_F(ItCliWorldTest, ItemsWaitingTogetherShareOneCallbackAndAreAnnouncedInOrder) {
  ItCliEnableFileNotices();
  Send(318, {{1, "7"}, {2, "9001"}});
  MakeItem(3, 0x80000000u | 9002);  // an item asking for its file
  Send(318, {{1, "5"}, {2, "9003"}});
  EXPECT_EQ(world.downloads.requests.size(), 3u);
  // Three requests, but one wait: it is registered with the first waiting item and the later ones
  // join it.
  ASSERT_EQ(world.downloads.waits.size(), 1u);
  EXPECT_EQ(world.downloads.waits[0].list, 1);
  EXPECT_TRUE(events.Of(0x10000105).empty());
  world.downloads.CompleteAll();
  // The order is that of joining, not of the ids: 7, then 3 through its own file field, then 5.
  EXPECT_EQ(Values(0x10000105), (std::vector<uint32_t>{7, 3, 5}));
  // A later file waits again.
  Send(318, {{1, "8"}, {2, "9004"}});
  // Completion used up the first wait, so the new file had to register another.
  EXPECT_EQ(world.downloads.waits.size(), 1u);
}

TEST_F(ItCliWorldTest, WithoutNoticesFilesAreFetchedSilentlyAndResetWithdrawsTheWait) {
  // Notices are off until asked for: the file is still requested, but nobody waits for it.
  Send(318, {{1, "5"}, {2, "9000"}});
  EXPECT_EQ(world.downloads.requests.size(), 1u);
  EXPECT_TRUE(world.downloads.waits.empty());
  // A composite item asks for nothing when made.
  ASSERT_TRUE(ItCliItemSet(4, 0x80000000u | 9100, 5, 0, 0, 0, 0, IT_FLAG_COMPOSITE, 0, nullptr));
  EXPECT_EQ(world.downloads.requests.size(), 1u);

  ItCliEnableFileNotices();
  Send(318, {{1, "6"}, {2, "9001"}});
  ASSERT_EQ(world.downloads.waits.size(), 1u);
  ItCliFileTableRequestComposite(555);
  ASSERT_EQ(av->CallsOf("CpsCollectManifest").size(), 1u);
  // The composite request goes to the manifest collector with its id, not through the file table.
  EXPECT_EQ(av->CallsOf("CpsCollectManifest")[0].args[1].words, std::vector<uint32_t>{555});
  ItCliReset();
  EXPECT_TRUE(world.downloads.waits.empty());
  // Notices are off again and the files are forgotten.
  Send(318, {{1, "6"}, {2, "9001"}});
  // Three requests are 9000, 9001 and 9001 again, because the reset emptied the table. The two
  // composite calls added none.
  EXPECT_EQ(world.downloads.requests.size(), 3u);
  EXPECT_TRUE(world.downloads.waits.empty());
  EXPECT_TRUE(events.Of(0x10000105).empty());
}

// ---- Assignment timers and items in the world

TEST_F(ItCliWorldTest, AssignmentRunsOnServerTimeAndClearsTheViewMark) {
  MakeItem(9);
  ShowInWorld(40, 9);
  ASSERT_NE(av->View(40), nullptr);
  EXPECT_EQ(av->View(40)->itemId, 9u);
  Send(312, {{1, "9"}, {2, "77"}, {3, kOneAndAHalfSeconds}});
  EXPECT_EQ(ItCliGetItemState(9) & IT_STATE_ASSIGNED, uint32_t(IT_STATE_ASSIGNED));
  EXPECT_EQ(ItCliAssignValue(9), 77u);
  // 1.5 seconds are 1500 ms, so the assignment must still stand at 1499 and end with the one more
  // below.
  AdvanceServer(1499);
  EXPECT_EQ(ItCliGetItemState(9) & IT_STATE_ASSIGNED, uint32_t(IT_STATE_ASSIGNED));
  AgClockAdvance(1000);  // the client clock does not end it
  EXPECT_EQ(ItCliGetItemState(9) & IT_STATE_ASSIGNED, uint32_t(IT_STATE_ASSIGNED));
  AdvanceServer(1);
  EXPECT_EQ(ItCliGetItemState(9) & IT_STATE_ASSIGNED, 0u);
  const auto marks = av->CallsOf("AvItemSetAssignment");
  // One call in all: the start made none although the view was there, and the end wrote 0 to agent
  // 40.
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].args[0].u32, 40u);
  EXPECT_EQ(marks[0].args[1].u32, 0u);
}

TEST_F(ItCliWorldTest, AssignmentOfNoTimeOrCancelledLeavesNoTimer) {
  MakeItem(9);
  // A duration of 0 neither marks the item nor leaves a timer behind.
  Send(312, {{1, "9"}, {2, "77"}, {3, "0"}});
  EXPECT_EQ(ItCliGetItemState(9) & IT_STATE_ASSIGNED, 0u);
  EXPECT_EQ(AgTimerCount(&AgWorldGet()->worlds[AG_WORLD_SERVER].timer), 0u);

  Send(312, {{1, "9"}, {2, "77"}, {3, kOneAndAHalfSeconds}});
  AdvanceServer(1000);
  Send(312, {{1, "9"}, {2, "78"}, {3, kOneAndAHalfSeconds}});  // cancels and starts again
  EXPECT_EQ(ItCliAssignValue(9), 78u);
  // 2000 ms after the first start its end at 1500 has passed, but the second one, started at 1000,
  // runs until 2500. A timer left over from the first would have cleared the state by now.
  AdvanceServer(1000);
  EXPECT_EQ(ItCliGetItemState(9) & IT_STATE_ASSIGNED, uint32_t(IT_STATE_ASSIGNED));
  ItCliAssignCancel(9);
  EXPECT_EQ(ItCliGetItemState(9) & IT_STATE_ASSIGNED, 0u);
  EXPECT_EQ(AgTimerCount(&AgWorldGet()->worlds[AG_WORLD_SERVER].timer), 0u);
  AdvanceServer(5000);

  // Replacing and freeing the item end its assignment too.
  Send(312, {{1, "9"}, {2, "1"}, {3, kOneAndAHalfSeconds}});
  // Setting the same id again replaces the item, and the running assignment goes with the old one.
  MakeItem(9);
  EXPECT_EQ(ItCliGetItemState(9) & IT_STATE_ASSIGNED, 0u);
  Send(312, {{1, "9"}, {2, "1"}, {3, kOneAndAHalfSeconds}});
  ItCliItemFree(9);
  EXPECT_EQ(AgTimerCount(&AgWorldGet()->worlds[AG_WORLD_SERVER].timer), 0u);
}

TEST_F(ItCliWorldTest, ItemInTheWorldShowsARunningAssignmentAndLosesItsViewWithTheAgent) {
  MakeItem(9);
  Send(312, {{1, "9"}, {2, "55"}, {3, kOneAndAHalfSeconds}});
  ShowInWorld(41, 9);
  ASSERT_NE(av->View(41), nullptr);
  const auto marks = av->CallsOf("AvItemSetAssignment");
  ASSERT_EQ(marks.size(), 1u);
  // The assignment began before the agent existed, so the value 55 is handed over when the view is
  // made.
  EXPECT_EQ(marks[0].args[1].u32, 55u);
  // A change reaches the view, the windows and the composites.
  ItCliNotifyItemChanged(9);
  ASSERT_EQ(av->CallsOf("AvItemRefresh").size(), 1u);
  EXPECT_EQ(av->CallsOf("AvItemRefresh")[0].args[0].u32, 41u);
  EXPECT_EQ(av->CallsOf("CpsItemChanged").size(), 1u);
  EXPECT_EQ(Values(0x10000104), std::vector<uint32_t>{9});
  AgRemoveAgent(41);
  AgClockAdvance(0);
  EXPECT_EQ(av->View(41), nullptr);
  EXPECT_EQ(av->CallsOf("AvItemAgentRemove").size(), 1u);

  // An item freed while it lies in the world: its view goes with the agent.
  ShowInWorld(43, 9);
  // From here the item is gone, so removing the view has to work from the agent alone.
  ItCliItemFree(9);
  AgRemoveAgent(43);
  AgClockAdvance(0);
  EXPECT_EQ(av->View(43), nullptr);
}

// ---- Market lists

TEST_F(ItCliWorldTest, CommitMovesTheStagedEntries) {
  // Message 347 only stages an entry; 348 moves all staged entries into the list named by its
  // first field.
  for (const char* a : {"11", "12", "13"}) Send(347, {{1, a}, {2, "2"}, {3, "3"}, {4, "60"}});
  Send(348, {{1, "2"}, {2, "9"}});
  const uint32_t* words = nullptr;
  ASSERT_EQ(ItCliMarketGetList(2, &words), 3u);
  EXPECT_EQ(words[0], 11u);
  // An entry takes four words, so word 8 opens the third one.
  EXPECT_EQ(words[8], 13u);
  const uint32_t age = TimeGetUnixTime() - words[3];
  // Field 4 is an age of 60 seconds, kept in word 3 as the Unix time it points back to. The range
  // leaves room for the real clock to tick during the test.
  EXPECT_GE(age, 60u);
  EXPECT_LE(age, 62u);
  // An empty staging list empties the list.
  Send(348, {{1, "2"}, {2, "9"}});
  EXPECT_EQ(ItCliMarketGetList(2, nullptr), 0u);
  EXPECT_EQ(MarketEvents(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 3}, {2, 0}}));
}

TEST_F(ItCliWorldTest, RemovingAnItemAndResetAnnounceTheLists) {
  for (const char* a : {"11", "12", "13"}) Send(347, {{1, a}, {2, "0"}, {3, "0"}, {4, "0"}});
  Send(348, {{1, "1"}, {2, "0"}});
  Send(347, {{1, "12"}, {2, "0"}, {3, "0"}, {4, "0"}});
  Send(348, {{1, "4"}, {2, "0"}});
  Send(348, {{1, "5"}, {2, "0"}});
  // List 1 holds 11, 12, 13. Removing 11 moves 13 into its place, giving 13, 12.
  ItCliMarketRemoveItem(11);
  const uint32_t* words = nullptr;
  ASSERT_EQ(ItCliMarketGetList(1, &words), 2u);
  EXPECT_EQ(words[0], 13u) << "the last entry takes the removed one's place";
  ItCliMarketRemoveItem(12);
  EXPECT_EQ(ItCliMarketGetList(4, nullptr), 0u);
  ItCliReset();
  // The first three events are the commits. A removal announces the count from before it: 3 for
  // item 11, then 2 and 1 for item 12, which was in lists 1 and 4. The reset announces 0 for the
  // three lists that had a commit, the empty list 5 among them.
  EXPECT_EQ(MarketEvents(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                {1, 3}, {4, 1}, {5, 0}, {1, 3}, {1, 2}, {4, 1}, {1, 0}, {4, 0}, {5, 0}}));
}

// The lists the server grows one message at a time stop at their caps with
// one line per run: staged market entries until a commit takes them, item
// files (neither kept nor fetched) until a reset.
TEST_F(ItCliWorldTest, ServerGrownListsStopAtTheirCaps) {
  for (uint32_t n = 0; n < IT_MARKET_STAGED_MAX + 20; ++n) Send(347, {{1, std::to_string(n)}});
  EXPECT_EQ(log.Lines().size(), 1u);
  Send(348, {{1, "0"}, {2, "0"}});
  const uint32_t* words = nullptr;
  ASSERT_EQ(ItCliMarketGetList(0, &words), IT_MARKET_STAGED_MAX);
  // The first word of the last entry holds its item id, here its position in the run; the 20 sent
  // past the cap were dropped.
  EXPECT_EQ(words[4 * (IT_MARKET_STAGED_MAX - 1)], IT_MARKET_STAGED_MAX - 1) << "the first ones are kept";
  EXPECT_EQ(MarketEvents(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, IT_MARKET_STAGED_MAX}}));
  // The bound is inclusive, so exactly one entry goes past the cap and causes the second line.
  for (uint32_t n = 0; n <= IT_MARKET_STAGED_MAX; ++n) Send(347, {{1, "1"}});
  EXPECT_EQ(log.Lines().size(), 2u) << "the run after a commit has its own line";
  ItCliMarketClear();

  log.Clear();
  ItCliEnableFileNotices();
  for (uint32_t n = 0; n < IT_FILE_TABLE_MAX + 20; ++n) Send(318, {{1, "5"}, {2, std::to_string(9000 + n)}});
  EXPECT_EQ(world.downloads.requests.size(), IT_FILE_TABLE_MAX);
  EXPECT_EQ(world.downloads.requests.back().ids, std::vector<uint32_t>{9000 + IT_FILE_TABLE_MAX - 1});
  EXPECT_EQ(log.Lines().size(), 1u);
  // A known file must be found before the cap is considered, or a full table would refuse items
  // whose file it already has.
  Send(318, {{1, "6"}, {2, "9000"}});  // a file kept is still known
  EXPECT_EQ(world.downloads.requests.size(), IT_FILE_TABLE_MAX);
  ItCliReset();
  // The first id that was refused above; after the reset there is room and it is fetched.
  Send(318, {{1, "5"}, {2, std::to_string(9000 + IT_FILE_TABLE_MAX)}});
  EXPECT_EQ(world.downloads.requests.size(), IT_FILE_TABLE_MAX + 1);
}

// ---- Labels and refusals

TEST_F(ItCliWorldTest, LabelsAreAnsweredByTheItemsRowAndSurviveReset) {
  Send(315, {{1, "4"}, {2, "2"}, {3, "\"a\""}, {4, "\"\""}, {5, "\"c\""}, {6, "\"d\""}});
  ItCliReset();
  ASSERT_TRUE(ItCliItemSet(3, 0x1234, 5, 0, 0, 0, 0, 0, 0, nullptr));
  const std::u16string name = {0x0100 + 1, 0};
  // The modifier's number sits from bit 20 up and the label row in the low bits, here row 4.
  const uint32_t row4 = 647u << 20 | 4;
  ASSERT_TRUE(ItCliItemSetDetails(3, 0, 1, name.c_str(), 1, &row4));
  const wchar* cell[4] = {};
  ASSERT_EQ(ItCliGetItemLabel(3, 2, cell), 1u);
  EXPECT_EQ(std::u16string(cell[0]), u"a");
  EXPECT_EQ(std::u16string(cell[1]), u"") << "an empty text stays an empty text";
  EXPECT_EQ(std::u16string(cell[3]), u"d");
  // A column without texts answers 0 and also clears the cells, so the texts of the earlier call
  // do not linger.
  EXPECT_EQ(ItCliGetItemLabel(3, 3, cell), 0u);
  EXPECT_EQ(cell[0], nullptr);
  MakeItem(5);  // no modifier 647: row 33
  EXPECT_EQ(ItCliGetItemLabel(5, 2, cell), 0u);
}

TEST_F(ItCliWorldTest, ServerInputOutsideTheRulesIsDroppedWithOneLine) {
  MakeItem(9);
  ASSERT_TRUE(ItCliItemSet(10, 0x1234, 5, 0, 0, 0, 0, 0, 0, nullptr));  // never completed
  struct Case {
    const char* name;
    std::function<void()> send;
  } cases[] = {
      {"312 for an unknown item", [this] { Send(312, {{1, "8"}, {2, "1"}, {3, kOneAndAHalfSeconds}}); }},
      {"312 for an incomplete item", [this] { Send(312, {{1, "10"}, {2, "1"}, {3, kOneAndAHalfSeconds}}); }},
      {"312 for an id past the limit", [this] { Send(312, {{1, "1048576"}, {2, "1"}, {3, "0"}}); }},
      {"348 for list 6", [this] { Send(348, {{1, "6"}, {2, "0"}}); }},
      {"315 for row 65536", [this] { Send(315, {{1, "65536"}, {2, "0"}}); }},
      {"318 for an id past the limit", [this] { Send(318, {{1, "1048576"}, {2, "9000"}}); }},
      {"318 for file 0", [this] { Send(318, {{1, "5"}, {2, "0"}}); }},
      {"315 past the table's cap",
       [this] {
         // Column 255 makes a row 256 cells wide, so cap / 256 + 1 rows must run over the cap.
         for (uint32_t row = 100; row < 100 + IT_LABEL_CELLS_MAX / 256 + 1; ++row)
           Send(315, {{1, std::to_string(row)}, {2, "255"}});
       }},
      {"a kind-4 agent of no item", [] { ShowInWorld(42, 77); }},
  };
  for (const Case& c : cases) {
    log.Clear();
    c.send();
    // Exactly one line each: a refusal is neither silent nor repeated, even for the case that
    // sends many messages.
    EXPECT_EQ(log.Lines().size(), 1u) << c.name;
  }
  // The refusals left nothing behind: no view, no download, no list.
  EXPECT_EQ(av->View(42), nullptr);
  EXPECT_TRUE(world.downloads.requests.empty());
  EXPECT_EQ(ItCliMarketGetList(0, nullptr), 0u);
  AgRemoveAgent(42);
  AgClockAdvance(0);
}

}  // namespace
