// Professions, agent pools, the observer ranking and the score table through
// the world-state kit: the server's messages go through the real packer and
// parser into the client in slot 11; the server world's clock is stepped by
// hand.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Net/Proto/CharDataApi.h"
#include "support/FuzzSeeds.h"
#include "support/worldstate/ChCliKit.h"
#include "support/worldstate/WsSeeds.h"

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace {

// Message fields are given to Send as text, so numbers are written in decimal here.
std::string ScoreNum(uint32_t v) { return std::to_string(v); }
// A float field travels as its 32 bits, written as a decimal integer: 0.5f is 0x3F000000 and
// becomes "1056964608". Converting the bits and not the value also lets NaN and infinity through
// for the refusal test.
std::string ScoreFloat(float f) { return std::to_string(std::bit_cast<uint32_t>(f)); }

// Fixture for the tests below, with one helper per message or lookup so that field numbers stand
// in one place. The members are public because the pool cases are lambdas that reach them through
// a plain ChCliScoreTest pointer, where protected access would not compile.
class ChCliScoreTest : public ChCliKit {
 public:
  using WsKit::av;
  using WsKit::events;
  using WsKit::log;
  using WsKit::Send;

  // ---- The server world's clock
  static void ServerStep(uint32_t ms) { AgTimerAdvance(&AgWorldGet()->worlds[AG_WORLD_SERVER].timer, int32_t(ms)); }

  // ---- Pools
  void IntValue(uint32_t code, uint32_t agent, uint32_t value) {
    // The code comes first and the agent second, the reverse of what Pool1 might suggest; the
    // float form in 163 has the same layout.
    Send(160, {{1, ScoreNum(code)}, {2, ScoreNum(agent)}, {3, ScoreNum(value)}});
  }
  void FloatValue(uint32_t code, uint32_t agent, float value) {
    Send(163, {{1, ScoreNum(code)}, {2, ScoreNum(agent)}, {3, ScoreFloat(value)}});
  }
  void Pool1(uint32_t agent, float fraction, float rate) {
    // Here the agent is field 1. Fraction and rate are both shares of the pool's maximum, the rate
    // per second.
    Send(158, {{1, ScoreNum(agent)}, {2, ScoreFloat(fraction)}, {3, ScoreFloat(rate)}});
  }
  // Evaluates the pool at the present server time, so a test can step the clock and read again
  // without another message. Pools 0 and 1 share the maximum set by code 41; pool 2 has the one
  // set by code 42.
  float PoolNow(uint32_t agent, uint32_t pool) {
    const AgentPools* p = AgentPoolsGet(&ctx->observed, agent);
    EXPECT_NE(p, nullptr);
    // A missing record has already been recorded as a failure; -1 merely avoids the null access
    // and matches no value the tests expect.
    return p ? CharPoolValueAt(&p->pools[pool], AgGetServerTime()) : -1.0f;
  }

  // ---- Ranking: character agents standing at (x, 0) with their stance code,
  // players listed in the player table.
  void Player(uint32_t number, uint32_t agent, uint32_t stance, float x) {
    // A player's character id is CH_CLI_ID_PLAYER plus the player number, so Player(2, 12, 8, x)
    // creates agent 12 for player 2 with stance 8.
    Agent(agent, CH_CLI_ID_PLAYER + number, stance, x);
    ChCliGetPlayerAgent(number);
    ctx->players[number].agentId = agent;
  }
  static void Agent(uint32_t agent, uint32_t characterId, uint32_t stance, float x) {
    AgAgentDesc d{};
    d.id = agent;
    d.kind = 1;
    d.kindValue = characterId;
    d.speedFactor = 1;
    d.facing[1] = 1;
    d.stanceCode = stance;
    d.position = {x, 0, 0, 0};
    // With no move target or destination the agent has nowhere to walk, so its distance stays as
    // placed while the clock is stepped.
    d.moveTarget = d.destination = AgPosUnset();
    AgCreateAgent(d);
  }
  // The cast is unchecked, so pass an agent made by Agent, whose record is a character.
  static ChCliBase* Object(uint32_t agent) {
    uint32_t kind = 0;
    void* record = nullptr;
    AgGetAgentKindData(agent, &kind, &record);
    return static_cast<ChCliBase*>(record);
  }
  void Marker(uint32_t number, float x) {
    // A marker's number is its index, so marker 3 needs a table of at least four entries. The
    // table is never shortened here.
    if (ctx->markers.Count() <= number) ctx->markers.GrowToCount(number + 1);
    ctx->markers[number].number = number;
    ctx->markers[number].point = {x, 0, 0, 0};
  }
  // One inner list per broadcast, oldest first, holding the stance codes from highest to lowest
  // rank. Its size therefore counts the rebuilds that broadcast since the events were last taken.
  std::vector<std::vector<uint32_t>> Rankings() {
    std::vector<std::vector<uint32_t>> out;
    for (const GameEvtKept* e : events.Of<GameEvtCharObserverRanking>()) {
      const auto* r = e->RecordAs<GameEvtCharObserverRanking>();
      out.emplace_back(r->codes, r->codes + r->count);
    }
    return out;
  }
  // Looks the group up by stance code because the position in groups follows no order the tests
  // rely on.
  float Score(uint32_t stance) {
    for (const ObserverGroup& g : ctx->observer.groups)
      if (g.stanceCode == stance) return g.score;
    ADD_FAILURE() << "no group of stance " << stance;
    return -1.0f;
  }
  void Focus(uint32_t marker) { Send(174, {{1, ScoreNum(marker)}, {2, "0"}}); }
  void Follow(uint32_t agent, uint32_t flag) { Send(173, {{1, ScoreNum(agent)}, {2, ScoreNum(flag)}}); }
  // Needs both the queued timer and bit 0 of its flags; either one missing counts as stopped.
  bool RefreshArmed() const { return AgTimerIsQueued(&ctx->observer) && (ctx->observer.timerFlags & 1); }

  // ---- Scores
  void Gather(const std::vector<uint32_t>& words) { Send(192, {{2, LoopbackHexWords(words)}}); }
  // Uses up the words gathered so far: rows times three for each column set in the mask, one
  // column after the other.
  void Load(uint32_t rows, uint32_t mask) { Send(194, {{1, ScoreNum(rows)}, {2, ScoreNum(mask)}}); }
  // The row must equal the present row count, and three gathered words are needed for each column
  // in the mask.
  void AddRow(uint32_t row, uint32_t mask) { Send(195, {{1, ScoreNum(row)}, {2, ScoreNum(mask)}}); }
  // Returns one of a cell's three words for each row of the column; a column without data gives an
  // empty list.
  std::vector<uint32_t> Column(uint32_t column, uint32_t word) {
    Array<uint32_t> out;
    ScoreGetColumn(&ctx->score, column, word, &out);
    return std::vector<uint32_t>(out.begin(), out.end());
  }
  // The cursor starts at 0 and is advanced by the query itself until it returns false.
  std::vector<uint32_t> Columns() {
    std::vector<uint32_t> out;
    uint32_t cursor = 0, column = 0;
    while (ChCliScoreQueryB(&cursor, &column)) out.push_back(column);
    return out;
  }
};

// ---- Professions --------------------------------------------------------------------------

TEST_F(ChCliScoreTest, ProfessionsAreKeptByAgent) {
  EXPECT_EQ(ChCliGetPrimaryProfession(7), PROFESSION_UNKNOWN);
  EXPECT_EQ(ChCliGetSecondaryProfession(7), PROFESSION_UNKNOWN);
  EXPECT_EQ(ChCliGetSecondaryBits(7), 0u);
  EXPECT_EQ(ProfessionGetFlags(&ctx->agentTables, 7), 0u);

  // Secondary bits do not create an entry: before message 184 has named the agent they are logged
  // and dropped, with no event.
  Send(183, {{1, "7"}, {2, "12"}});
  EXPECT_EQ(log.Count("OnProfessionSecondaryBits (agent 7, secondaryBits 12): Agent not found in sort array"), 1u);
  EXPECT_TRUE(events.Of<GameEvtCharSecondaryBits>().empty());

  // Agent 7 is sent before agent 2 so that the order check further down means something. The 9 in
  // the last field is read back as flag 1.
  Send(184, {{1, "7"}, {2, "3"}, {3, "5"}, {4, "9"}});
  Send(184, {{1, "2"}, {2, "1"}, {3, "0"}, {4, "0"}});
  Send(183, {{1, "7"}, {2, "12"}});
  EXPECT_EQ(ChCliGetPrimaryProfession(7), 3u);
  EXPECT_EQ(ChCliGetSecondaryProfession(7), 5u);
  EXPECT_EQ(ChCliGetSecondaryBits(7), 12u);
  EXPECT_EQ(ProfessionGetFlags(&ctx->agentTables, 7), 1u) << "the flag is kept as 0 or 1";
  EXPECT_EQ(ProfessionHas(&ctx->agentTables, 7, 5), 1);
  EXPECT_EQ(ProfessionHas(&ctx->agentTables, 7, 4), 0);
  auto set = events.Of<GameEvtCharProfessions>();
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0]->RecordAs<GameEvtCharProfessions>()->secondary, 5u);
  auto bits = events.Of<GameEvtCharSecondaryBits>();
  ASSERT_EQ(bits.size(), 1u);
  EXPECT_EQ(bits[0]->RecordAs<GameEvtCharSecondaryBits>()->value, 12u);

  // Sorted by agent, and a removal leaves the others.
  ASSERT_EQ(ctx->agentTables.professions.Count(), 2u);
  // Agent 2 arrived second yet stands first, so the table is sorted on insertion.
  EXPECT_EQ(ctx->agentTables.professions[0].agentId, 2u);
  Send(249, {{1, "2"}});
  EXPECT_EQ(ChCliGetPrimaryProfession(2), PROFESSION_UNKNOWN);
  EXPECT_EQ(ChCliGetPrimaryProfession(7), 3u);
  ChCliReset();
  EXPECT_EQ(ChCliGetPrimaryProfession(7), PROFESSION_UNKNOWN);
}

// ---- Agent pools --------------------------------------------------------------------------

struct ScorePoolCase {
  const char* name;
  std::function<void(ChCliScoreTest*)> run;
};

TEST_F(ChCliScoreTest, PoolsFollowTheirRatesAndTheServersCodes) {
  const std::vector<ScorePoolCase> cases = {
      {"a pool set to half at a tenth of its maximum a second is full after 5 s and stays full",
       [](ChCliScoreTest* t) {
         // With a maximum of 200, half is 100 and a tenth is 20 a second: 2,500 ms add 50 and give
         // 150, another 2,500 ms reach 200, and the last step shows the cap.
         t->IntValue(41, 5, 200);
         t->Pool1(5, 0.5f, 0.1f);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 1), 100.0f);
         ServerStep(2500);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 1), 150.0f);
         ServerStep(2500);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 1), 200.0f);
         ServerStep(20000);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 1), 200.0f);
       }},
      {"a fraction above 1 is full",
       [](ChCliScoreTest* t) {
         t->IntValue(41, 5, 80);
         t->Pool1(5, 3.0f, 0.0f);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 1), 80.0f);
       }},
      {"41 and 42 change the maxima and move the values by the change",
       [](ChCliScoreTest* t) {
         // A new record starts at 1 of 1, so raising the maximum to 100 moves the value by 99 to
         // 100. Likewise 40 in code 42 moves pool 2 by 39 to 40.
         t->IntValue(41, 5, 100);
         t->IntValue(42, 5, 40);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 0), 100.0f);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 1), 100.0f);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 2), 40.0f);
         // This leaves pool 0 at 50 of 100. Lowering the maximum to 60 is a change of -40, so pool
         // 0 ends at 10.
         t->FloatValue(33, 5, 0.5f);
         t->IntValue(41, 5, 60);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 0), 10.0f);
         EXPECT_FLOAT_EQ(AgentPoolsGet(&t->ctx->observed, 5)->pools[1].max, 60.0f) << "pools 0 and 1 share it";
         EXPECT_FLOAT_EQ(AgentPoolsGet(&t->ctx->observed, 5)->pools[2].max, 40.0f);
       }},
      {"bit 4 of the flags drops all three pools to 0 and stops them; a later maximum leaves them at 0",
       [](ChCliScoreTest* t) {
         t->IntValue(41, 5, 100);
         t->FloatValue(43, 5, 0.1f);
         t->Send(241, {{1, "5"}, {2, ScoreNum(0x10)}});
         // Time passes before the check so that a pool still running on a rate would show a value
         // above 0.
         ServerStep(3000);
         for (uint32_t i = 0; i < AGENT_POOL_COUNT; ++i) EXPECT_EQ(t->PoolNow(5, i), 0.0f) << i;
         // 41 covers pools 0 and 1 and 42 covers pool 2; together they try to move all three.
         t->IntValue(41, 5, 300);
         t->IntValue(42, 5, 300);
         for (uint32_t i = 0; i < AGENT_POOL_COUNT; ++i) EXPECT_EQ(t->PoolNow(5, i), 0.0f) << i;
         EXPECT_EQ(t->av->CallsOf("AvCharNotice241").size(), 1u);
       }},
      {"52 with 0 lowers pool 0 to pool 1 when pool 1 is lower, and leaves it otherwise",
       [](ChCliScoreTest* t) {
         t->IntValue(41, 5, 100);
         t->Pool1(5, 0.3f, 0.0f);
         t->FloatValue(52, 5, 0.0f);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 0), 30.0f);
         t->Pool1(5, 0.8f, 0.0f);
         t->FloatValue(52, 5, 0.0f);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 0), 30.0f);
         // A quarter of 100 is added to the 30 already there.
         t->FloatValue(62, 5, 0.25f);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 0), 55.0f) << "62 adds its share of the maximum";
       }},
      {"16 and 55 add to pool 2, capped at its maximum and not below 0",
       [](ChCliScoreTest* t) {
         t->IntValue(42, 5, 50);
         // With a maximum of 50 the steps are 10, then 5 more for 15, 10 more for 25, a capped
         // rise to 50, and a fall of 150 that stops at 0.
         t->FloatValue(34, 5, 0.2f);
         t->FloatValue(16, 5, 0.1f);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 2), 15.0f);
         // Message 164 carries one more agent field, so the value moves to field 4.
         t->Send(164, {{1, "55"}, {2, "5"}, {3, "9"}, {4, ScoreFloat(0.2f)}});
         EXPECT_FLOAT_EQ(t->PoolNow(5, 2), 25.0f);
         t->FloatValue(16, 5, 2.0f);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 2), 50.0f);
         t->FloatValue(55, 5, -3.0f);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 2), 0.0f);
         t->IntValue(32, 5, 0);
         EXPECT_FLOAT_EQ(t->PoolNow(5, 2), 50.0f) << "32 fills it";
       }},
      {"the first pool report grows the table with pools full at 1",
       [](ChCliScoreTest* t) {
         // The table is indexed by agent id: a report for agent 9 makes ten entries, and agent 3,
         // never mentioned, shows the defaults.
         t->FloatValue(16, 9, 0.0f);
         ASSERT_EQ(t->ctx->observed.Count(), 10u);
         const AgentPools* p = AgentPoolsGet(&t->ctx->observed, 3);
         for (const CharPool& pool : p->pools) {
           EXPECT_EQ(pool.value, 1.0f);
           EXPECT_EQ(pool.max, 1.0f);
           EXPECT_EQ(pool.rate, 0.0f);
         }
         EXPECT_EQ(p->poolFlags, 0u);
       }},
  };
  for (const ScorePoolCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture and mostly agent 5, so pools and recorded view calls must be
    // cleared or a case would start from the last one's values.
    ChCliReset();
    av->Reset();
    c.run(this);
    // A fatal assertion inside a case returns from its lambda alone, so the loop has to stop here
    // itself.
    if (HasFatalFailure()) return;
  }
}

// Pool messages the table cannot take: an agent id past the world's, a value
// that is not a number.
TEST_F(ChCliScoreTest, PoolMessagesItCannotTakeAreDropped) {
  // Gives agent 5 known pools, so that a refused message which changed something would be visible
  // afterwards.
  IntValue(41, 5, 100);
  ExpectRefused({
      {"AgentPoolsSetByCode", 160, {{1, "41"}, {2, ScoreNum(AG_AGENT_ID_LIMIT)}, {3, "9"}}},
      {"AgentPoolsApplyByCode", 163, {{1, "33"}, {2, "5"}, {3, ScoreFloat(NAN)}}},
      {"AgentPoolsSetPool1", 158, {{1, "5"}, {2, ScoreFloat(INFINITY)}, {3, "0"}}},
      {"ChCliMoraleMsg158", 158, {{1, "0"}, {2, ScoreFloat(0.5f)}, {3, "0"}}},
      {"ChCliMoraleMsg241", 241, {{1, "0"}, {2, "16"}}},
      {"ChCliMoraleMsg241", 241, {{1, ScoreNum(AG_AGENT_ID_LIMIT)}, {2, "16"}}},
      {"ChCliMoraleMsg242", 242, {{1, "0"}, {2, "16"}}},
  });
  EXPECT_EQ(av->Broken(), std::vector<std::string>{});
  // Agent ids 0 to 5 make six entries; a refused id must not have grown the table.
  EXPECT_EQ(ctx->observed.Count(), 6u);
  EXPECT_FLOAT_EQ(PoolNow(5, 0), 100.0f);
  EXPECT_FLOAT_EQ(PoolNow(5, 1), 100.0f);
}

// ---- Observer ranking ---------------------------------------------------------------------

class ChCliRankingTest : public ChCliScoreTest {
 public:
  void SetUp() override {
    ChCliScoreTest::SetUp();
    // Wide enough for the positions used below, which reach 9,000 units from the centre. The base
    // set-up has to run first.
    AgSetMapBounds(-10000, -10000, 10000, 10000);
  }
};

// With the focus at a marker, each side's players score by their distance:
// 1 up to 1,250 units, 0.5 up to 2,000, 0.25 beyond.
TEST_F(ChCliRankingTest, SidesScoreByTheirDistanceFromTheFocus) {
  Marker(3, 100.0f);
  // The four players sit on either side of the two limits: 1,250 still scores 1 and 1,251 scores
  // 0.5; 2,000 still scores 0.5 and 2,001 scores 0.25.
  Player(1, 11, 7, 100.0f + 1250.0f);
  Player(2, 12, 8, 100.0f - 1251.0f);
  Player(3, 13, 9, 100.0f + 2001.0f);
  Player(4, 14, 9, 100.0f + 2000.0f);
  Agent(20, CH_CLI_ID_NPC + 1, 8, 100.0f);  // not ranked: no view flag
  Agent(21, CH_CLI_ID_NPC + 2, 9, 100.0f);
  // Bit 4 of the view flags makes a character that is no player count too. At distance 0 it adds 1
  // to stance 9; agent 20 without the bit would have lifted stance 8 to 1.5.
  Object(21)->viewFlags = 1u << 4;
  Focus(3);
  EXPECT_FLOAT_EQ(Score(7), 1.0f);
  EXPECT_FLOAT_EQ(Score(8), 0.5f);
  EXPECT_FLOAT_EQ(Score(9), 0.25f + 0.5f + 1.0f);
  // Totals are 1.75 for stance 9, 1 for stance 7 and 0.5 for stance 8, sent in a single broadcast.
  EXPECT_EQ(Rankings(), (std::vector<std::vector<uint32_t>>{{9, 7, 8}}));
  EXPECT_EQ(av->CallsOf("AvSetFocusMarker").size(), 1u);
  EXPECT_EQ(av->Target(), 0u) << "a marker focus clears the chosen target";
}

// The followed agent and the chosen target add 100 wherever they are; equal
// scores rank by stance code.
TEST_F(ChCliRankingTest, FollowedAgentAndChosenTargetOutweighDistance) {
  Player(1, 11, 7, 0.0f);
  Player(2, 12, 8, 9000.0f);
  Player(3, 13, 6, 0.0f);
  Player(4, 14, 5, 9000.0f);
  Follow(12, 0);
  // Exactly 100, not 101: the fixed score replaces the one for distance 0.
  EXPECT_FLOAT_EQ(Score(8), 100.0f);
  EXPECT_FLOAT_EQ(Score(7), 0.25f) << "the focus is the followed agent's position";
  // Stance 5 stands beside the followed agent and scores 1; stances 6 and 7 are 9,000 away, tie at
  // 0.25 and fall back to code order.
  EXPECT_EQ(Rankings().back(), (std::vector<uint32_t>{8, 5, 6, 7}));
  events.Take();
  // Set directly, as if chosen by the player. Following with flag 0 leaves it in place, so agents
  // 14 and 11 both score 100 in the next rebuild.
  av->target_ = 11;
  Follow(14, 0);
  EXPECT_FLOAT_EQ(Score(5), 100.0f);
  EXPECT_FLOAT_EQ(Score(7), 100.0f);
  EXPECT_EQ(Rankings().back(), (std::vector<uint32_t>{5, 7, 8, 6}));
  Follow(13, 1);
  EXPECT_EQ(av->Target(), 13u) << "the flag makes the followed agent the chosen target";
}

// The rebuild runs again every 5,000 ms of server time while a focus exists;
// without one it broadcasts nothing and the refresh stops.
TEST_F(ChCliRankingTest, RefreshRunsEveryFiveSecondsWhileFocused) {
  Player(1, 11, 7, 0.0f);
  Marker(2, 0.0f);
  // Setting a focus ranks at once, so the first broadcast does not wait for the timer.
  Focus(2);
  EXPECT_TRUE(RefreshArmed());
  EXPECT_EQ(Rankings().size(), 1u);
  // One millisecond short of the period nothing may happen; the next step completes it.
  ServerStep(4999);
  EXPECT_EQ(Rankings().size(), 1u);
  ServerStep(1);
  EXPECT_EQ(Rankings().size(), 2u);
  ServerStep(5000);
  EXPECT_EQ(Rankings().size(), 3u);

  // Marker 0 stands for no focus.
  Focus(0);
  EXPECT_EQ(Rankings().size(), 3u);
  EXPECT_FALSE(RefreshArmed());
  ServerStep(20000);
  EXPECT_EQ(Rankings().size(), 3u);

  // A followed agent that is gone, or a marker past the table, is no focus either.
  Follow(99, 0);
  Focus(40);
  // A marker past the table is logged once, and the refresh stays stopped.
  EXPECT_EQ(log.Count("ObserverRebuild (marker 40)"), 1u);
  EXPECT_EQ(Rankings().size(), 3u);
  EXPECT_FALSE(RefreshArmed());

  Focus(2);
  EXPECT_TRUE(RefreshArmed());
  ChCliReset();
  // Asks for the queue itself and not RefreshArmed, which would also be false if just the flag had
  // been cleared.
  EXPECT_FALSE(AgTimerIsQueued(&ctx->observer));
  EXPECT_EQ(ctx->observer.focusEntry, 0u);
  ServerStep(10000);
  // The fourth broadcast came from setting the focus again; the reset and the ten seconds after it
  // add none.
  EXPECT_EQ(Rankings().size(), 4u);
}

// ---- Score table --------------------------------------------------------------------------

TEST_F(ChCliScoreTest, ScoreTableLoadsColumnsAndAppendsRowsInSequence) {
  // Two batches add up to 12 words, which is 2 rows times 2 columns times 3 words. Column 0 takes
  // 1 to 6 and column 2 takes 7 to 12, so row 1 of column 2 is 10, 11, 12.
  Gather({1, 2, 3, 4, 5, 6});
  Gather({7, 8, 9, 10, 11, 12});
  Load(2, 0b101);
  EXPECT_EQ(events.Of<GameEvtCharScoreLoaded>().size(), 1u);
  EXPECT_EQ(ScoreRowCount(&ctx->score), 2u);
  EXPECT_EQ(Column(0, 0), (std::vector<uint32_t>{1, 4}));
  EXPECT_EQ(Column(2, 2), (std::vector<uint32_t>{9, 12}));
  EXPECT_EQ(Column(1, 0), std::vector<uint32_t>{});
  EXPECT_EQ(Columns(), (std::vector<uint32_t>{0, 2}));
  ASSERT_NE(ChCliScoreCell(2, 1), nullptr);
  EXPECT_EQ(ChCliScoreCell(2, 1)[0], 10u);
  // Row 2 is one past the last, and column 5 was never loaded; both give null.
  EXPECT_EQ(ChCliScoreCell(2, 2), nullptr);
  EXPECT_EQ(ChCliScoreCell(5, 0), nullptr);

  // A row for a column the load did not fill grows it with empty rows before.
  Gather({20, 21, 22, 30, 31, 32});
  // Mask 0b110 gives 20, 21, 22 to column 1 and 30, 31, 32 to column 2. Column 1 had no rows, so
  // two rows of zeros go before the new one to keep row numbers equal across columns.
  AddRow(2, 0b110);
  auto added = events.Of<GameEvtCharScoreRowAdded>();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]->RecordAs<GameEvtCharScoreRowAdded>()->rowCount, 3u);
  EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{0, 0, 20}));
  EXPECT_EQ(Column(2, 0), (std::vector<uint32_t>{7, 10, 30}));
  EXPECT_EQ(Column(0, 0), (std::vector<uint32_t>{1, 4})) << "a column outside the mask keeps its rows";
  EXPECT_EQ(Columns(), (std::vector<uint32_t>{0, 1, 2}));

  // A load replaces every column.
  Gather({40, 41, 42});
  Load(1, 0b1000);
  EXPECT_EQ(Columns(), std::vector<uint32_t>{3});
  EXPECT_EQ(ScoreRowCount(&ctx->score), 1u);
}

// Score data that does not fill its columns, or a row out of sequence, is
// dropped with one log line; the gathered values are used up all the same.
TEST_F(ChCliScoreTest, InconsistentScoreDataIsDropped) {
  Gather({1, 2, 3});
  Load(1, 0b1);
  // op is the name counted in the log. first is message field 1: the row index for 195, the row
  // count for 194.
  struct Row {
    const char* op;
    uint32_t message, first, mask;
    std::vector<uint32_t> gathered;
  };
  // The table holds one row, so the next index is 1: 5 skips ahead and 0 repeats. The next three
  // need 6 words and get 3, 3 and 4. The last needs no words at all with an empty mask, so it is
  // the row count that is refused.
  const std::vector<Row> rows = {
      {"ScoreAddRow", 195, 5, 0b1, {4, 5, 6}},
      {"ScoreAddRow", 195, 0, 0b1, {4, 5, 6}},
      {"ScoreAddRow", 195, 1, 0b11, {4, 5, 6}},
      {"ScoreLoad", 194, 2, 0b1, {4, 5, 6}},
      {"ScoreLoad", 194, 1, 0b11, {4, 5, 6, 7}},
      {"ScoreLoad", 194, 100000, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.message << " " << r.first);
    if (!r.gathered.empty()) Gather(r.gathered);
    // Clears events from the load and the gathering, so the emptiness check below sees the refused
    // message alone.
    events.Take();
    // The log keeps growing and the same name recurs between rows, so the difference is checked.
    const size_t before = log.Count(r.op);
    Send(r.message, {{1, ScoreNum(r.first)}, {2, ScoreNum(r.mask)}});
    EXPECT_EQ(log.Count(r.op) - before, 1u);
    EXPECT_TRUE(events.Events().empty());
    // Words left over would join the next row's: 3 and 3 make the 6 that a two-column row needs,
    // and it would be accepted.
    EXPECT_EQ(ctx->pendingScores.Count(), 0u);
  }
  EXPECT_EQ(ScoreRowCount(&ctx->score), 1u);
  EXPECT_EQ(Column(0, 2), std::vector<uint32_t>{3});
}

// A session of attribute, profession, pool, observer and score messages,
// refusals among them, for the game session's fuzz target.
TEST_F(ChCliScoreTest, GameSessionSeeds) {
  // Order matters: 56 and 184 come before the messages that use their entries, 192 before the load
  // or row that uses its words, and 249 last.
  const std::vector<std::pair<uint32_t, std::vector<LoopbackFieldValue>>> session = {
      {56, {{1, "40"}, {2, "5"}, {3, "1"}}},
      {184, {{1, "40"}, {2, "1"}, {3, "2"}, {4, "0"}}},
      {60, {{1, "40"}, {2, "3"}, {3, "2"}, {4, "2"}}},
      {57, {{1, "40"}, {2, "9"}}},
      {58, {{1, "40"}, {2, "2"}}},
      {59, {{1, "40"}, {3, LoopbackHexWords({1, 2, 3, 4, 5, 6, 7})}}},
      {55, {{1, "40"}, {2, "0"}}},
      {60, {{1, "40"}, {2, "51"}, {3, "1"}, {4, "1"}}},
      {57, {{1, "41"}, {2, "1"}}},
      {56, {{1, "40"}, {2, "1"}, {3, "1"}}},
      {184, {{1, "41"}, {2, "11"}, {3, "200"}, {4, "1"}}},
      {183, {{1, "40"}, {2, "3"}}},
      {183, {{1, "42"}, {2, "3"}}},
      {160, {{1, "41"}, {2, "40"}, {3, "100"}}},
      {158, {{1, "40"}, {2, ScoreFloat(0.5f)}, {3, ScoreFloat(0.1f)}}},
      {163, {{1, "52"}, {2, "40"}, {3, ScoreFloat(0.0f)}}},
      {163, {{1, "16"}, {2, "70000"}, {3, ScoreFloat(1.0f)}}},
      {241, {{1, "40"}, {2, "16"}}},
      {242, {{1, "0"}, {2, "16"}}},
      {173, {{1, "40"}, {2, "1"}}},
      {174, {{1, "7"}, {2, "0"}}},
      {192, {{2, LoopbackHexWords({1, 2, 3})}}},
      {194, {{1, "1"}, {2, "1"}}},
      {192, {{2, LoopbackHexWords({4, 5, 6})}}},
      {195, {{1, "1"}, {2, "1"}}},
      {195, {{1, "5"}, {2, "1"}}},
      {194, {{1, "3"}, {2, "1"}}},
      {249, {{1, "40"}}},
  };
  std::vector<std::vector<uint8_t>> records;
  for (const auto& [id, fields] : session) {
    Send(id, fields);
    // Built from the same fields as the message just sent, so the seed stream holds the session
    // whose results are checked below.
    records.push_back(wsseeds::Record(rig.table, id, fields));
  }
  // The closing 249 removed agent 40's attribute entry.
  EXPECT_EQ(AttribFind(&ctx->attrib, 40), nullptr);
  // The load gives one row and the first 195 a second. Row 5 is out of sequence and the load of 3
  // rows has no words, so both leave the count alone.
  EXPECT_EQ(ScoreRowCount(&ctx->score), 2u);
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  // The session gives two seeds, the stream in full and a cut one, so input that ends early is
  // represented too.
  ExpectFuzzSeedsCurrent("GameSession", {{"character-attributes-scores", wsseeds::Whole(stream)},
                                         {"character-attributes-scores-cut", wsseeds::Cut(stream)}});
}

}  // namespace
