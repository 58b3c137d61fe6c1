// The buff table through the world-state kit: messages 63 to 68 and 249 go
// through the real packer and parser into the client in slot 11; the
// windows' view of it is the events and the two walks.
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "support/FuzzSeeds.h"
#include "support/worldstate/ChCliKit.h"
#include "support/worldstate/WsSeeds.h"

#include <string>
#include <vector>

namespace {

using BuffFields = std::vector<LoopbackFieldValue>;

// Message fields are given as text, so every number becomes decimal text before Send: 9 goes in as
// "9".
std::string BuffNum(uint32_t v) { return std::to_string(v); }

// Each sender wraps one message, and its parameters keep that message's field order, so the order
// differs between them. The agent whose state changes is field 2 in message 63 and field 1 in the
// others. The readers below return whole vectors, so one comparison checks content, count and
// order together.
class ChCliBuffTest : public ChCliKit {
 public:
  // The entry lands in the sources of `agent`, not of `target`. The target's number is only stored
  // in it, and the target gets no state from this message.
  void SourceAdd(uint32_t target, uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId) {
    Send(63,
         {{1, BuffNum(target)}, {2, BuffNum(agent)}, {3, BuffNum(skill)}, {4, BuffNum(value)}, {5, BuffNum(buffId)}});
  }
  // This goes to the targets side of `agent`. The entry names its source but has zero duration and
  // start tick, which is why a later Extend on it is refused as not timed.
  void MaintainedAdd(uint32_t agent, uint32_t source, uint32_t skill, uint32_t value, uint32_t buffId) {
    Send(65,
         {{1, BuffNum(agent)}, {2, BuffNum(source)}, {3, BuffNum(skill)}, {4, BuffNum(value)}, {5, BuffNum(buffId)}});
  }
  // This fills the same targets side as MaintainedAdd, so the two share one set of buff ids. No
  // source is sent, so the entry's source agent reads 0, and its start tick is taken from the
  // client's clock on arrival.
  void TimedAdd(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId, uint32_t duration) {
    Send(66,
         {{1, BuffNum(agent)}, {2, BuffNum(skill)}, {3, BuffNum(value)}, {4, BuffNum(buffId)}, {5, BuffNum(duration)}});
  }
  // No skill is sent here, so the value is field 2 and the buff id field 3, one place earlier than
  // in TimedAdd.
  void Extend(uint32_t agent, uint32_t value, uint32_t buffId, uint32_t duration) {
    Send(67, {{1, BuffNum(agent)}, {2, BuffNum(value)}, {3, BuffNum(buffId)}, {4, BuffNum(duration)}});
  }
  // Message 68 looks only in the targets and 64 only in the sources, so the same id on the other
  // side survives.
  void TargetRemove(uint32_t agent, uint32_t buffId) { Send(68, {{1, BuffNum(agent)}, {2, BuffNum(buffId)}}); }
  void SourceRemove(uint32_t agent, uint32_t buffId) { Send(64, {{1, BuffNum(agent)}, {2, BuffNum(buffId)}}); }

  // The buff ids of the agent's targets or sources, in the walk's order.
  static std::vector<uint32_t> TargetIds(uint32_t agent) {
    std::vector<uint32_t> ids;
    // The walk keeps its position in this cursor, which has to start at 0 to see every entry. Null
    // ends the walk and also answers for an agent without a state, so such an agent gives an empty
    // vector.
    uint32_t i = 0;
    while (const BuffTarget* b = BuffTargetNext(agent, &i)) ids.push_back(b->buffId);
    return ids;
  }
  static std::vector<uint32_t> SourceIds(uint32_t agent) {
    std::vector<uint32_t> ids;
    uint32_t i = 0;
    while (const BuffSource* b = BuffSourceNext(agent, &i)) ids.push_back(b->buffId);
    return ids;
  }
  std::vector<uint32_t> StateAgents() const {
    std::vector<uint32_t> agents;
    // The agents are copied in table order and not sorted here, so the comparisons also prove that
    // the table itself is sorted.
    for (const BuffState& s : ctx->buffs.states) agents.push_back(s.agentId);
    return agents;
  }
  std::vector<std::string> BuffLines() const {
    std::vector<std::string> out;
    // Only lines containing "Buff" are kept, so other log output cannot upset the exact
    // comparisons.
    for (const std::string& line : log.Lines())
      if (line.find("Buff") != std::string::npos) out.push_back(line);
    return out;
  }
};

// The first add makes the agent's state; taking its last buff off keeps it.
TEST_F(ChCliBuffTest, StatesAreMadeByAddsAndKeptWhenEmptied) {
  EXPECT_EQ(BuffFindState(&ctx->buffs, 5), nullptr);
  MaintainedAdd(5, 8, 300, 77, 9);
  ASSERT_NE(BuffFindState(&ctx->buffs, 5), nullptr);
  const auto on = events.Of<GameEvtCharBuffOn>();
  ASSERT_EQ(on.size(), 1u);
  const GameEvtCharBuffOnRec* rec = on[0]->RecordAs<GameEvtCharBuffOn>();
  EXPECT_EQ(rec->agent, 5u);
  ASSERT_NE(rec->buff, nullptr);
  EXPECT_EQ(rec->buff->skillId, 300u);
  EXPECT_EQ(rec->buff->value, 77u);
  EXPECT_EQ(rec->buff->buffId, 9u);
  EXPECT_EQ(rec->buff->sourceAgent, 8u);
  // The OR is zero only if both the duration and the start tick are zero.
  EXPECT_EQ(rec->buff->duration | rec->buff->startTick, 0u) << "a maintained buff has no time";

  TargetRemove(5, 9);
  const auto off = events.Of<GameEvtCharBuffOff>();
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0]->Value(), 9u) << "the buff id is the record value";
  // The state has to be there still although both its sides are empty; only message 249 or a reset
  // takes it away in these tests.
  const BuffState* state = BuffFindState(&ctx->buffs, 5);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->sources.Count() + state->targets.Count(), 0u);
  uint32_t i = 0;
  EXPECT_EQ(BuffTargetNext(5, &i), nullptr);
  EXPECT_EQ(BuffTargetNext(6, &i), nullptr) << "an agent without a state";
}

// States stay sorted by agent and buffs by id whatever the order they come
// in, so the searches find each one; one id may be a source and a target of
// the same agent.
TEST_F(ChCliBuffTest, AgentsAndBuffIdsStaySortedAndSidesAreApart) {
  // The orders force insertions at the front and in the middle. The agents grow as 7, then 3 7,
  // then 3 5 7, then 3 4 5 7, and the ids as 30, then 10 30, then 10 20 30.
  for (uint32_t agent : {7u, 3u, 5u, 4u})
    for (uint32_t id : {30u, 10u, 20u}) TimedAdd(agent, 100 + id, id, id, 1000);
  // Id 20 is already among agent 5's targets, so accepting it here shows that duplicates are
  // judged per side. Id 15 comes second but has to sort before 20. Agent 9 is only named as target
  // and must not appear among the states.
  SourceAdd(9, 5, 400, 1, 20);
  SourceAdd(9, 5, 401, 1, 15);
  EXPECT_EQ(StateAgents(), (std::vector<uint32_t>{3, 4, 5, 7}));
  EXPECT_EQ(TargetIds(5), (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_EQ(SourceIds(5), (std::vector<uint32_t>{15, 20}));
  EXPECT_TRUE(SourceIds(7).empty());

  // The twelve timed adds raise no event of this type. The two records stand in order of arrival,
  // so the first is id 20 although 15 comes first in the table.
  const auto maintained = events.Of<GameEvtCharBuffMaintained>();
  ASSERT_EQ(maintained.size(), 2u);
  const GameEvtCharBuffMaintainedRec* rec = maintained[0]->RecordAs<GameEvtCharBuffMaintained>();
  EXPECT_EQ(rec->agent, 5u);
  EXPECT_EQ(rec->buff->skillId, 400u);
  EXPECT_EQ(rec->buff->buffId, 20u);
  EXPECT_EQ(rec->buff->targetAgent, 9u);

  SourceRemove(5, 20);
  EXPECT_EQ(SourceIds(5), std::vector<uint32_t>{15});
  EXPECT_EQ(TargetIds(5), (std::vector<uint32_t>{10, 20, 30})) << "the target of the same id stays";
  const auto released = events.Of<GameEvtCharBuffReleased>();
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0]->RecordAs<GameEvtCharBuffReleased>()->agent, 5u);
  EXPECT_EQ(released[0]->RecordAs<GameEvtCharBuffReleased>()->buffId, 20u);
  TargetRemove(5, 20);
  EXPECT_EQ(TargetIds(5), (std::vector<uint32_t>{10, 30}));
  EXPECT_EQ(TargetIds(4), (std::vector<uint32_t>{10, 20, 30}));
}

// An extension starts the buff's time again from the moment it arrives, with
// the new duration, whatever was left; the value goes to the windows only.
TEST_F(ChCliBuffTest, ExtendingATimedBuffRestartsItsTime) {
  // The later comparison is exact, so the clock must not move between this reading and the add;
  // the test moves it itself with AdvanceMs.
  const uint32_t start = TimeGetMs();
  TimedAdd(5, 300, 77, 9, 8000);
  uint32_t i = 0;
  // This pointer is read again after the extension, so the test relies on the entry being changed
  // in place. No add or removal may come in between, since entries could shift.
  const BuffTarget* buff = BuffTargetNext(5, &i);
  ASSERT_NE(buff, nullptr);
  EXPECT_EQ(buff->startTick, start);
  EXPECT_EQ(buff->duration, 8000u);
  EXPECT_EQ(buff->sourceAgent, 0u);

  AdvanceMs(2500);
  // With 2,500 ms gone, 5,500 of the 8,000 are left. The new 3,000 replace them instead of being
  // added, so the buff now ends at start + 5,500, earlier than before.
  Extend(5, 55, 9, 3000);
  EXPECT_EQ(buff->startTick, start + 2500);
  EXPECT_EQ(buff->duration, 3000u);
  EXPECT_EQ(buff->value, 77u);
  const auto ext = events.Of<GameEvtCharBuffExtended>();
  ASSERT_EQ(ext.size(), 1u);
  const GameEvtCharBuffExtendedRec* rec = ext[0]->RecordAs<GameEvtCharBuffExtended>();
  EXPECT_EQ(rec->buffId, 9u);
  EXPECT_EQ(rec->value, 55u);
  EXPECT_EQ(rec->duration, 3000u);
}

// The server's faults: one log line in the operation's form each, nothing
// changed, nothing announced.
TEST_F(ChCliBuffTest, FaultsAreLoggedAndChangeNothing) {
  struct BuffFault {
    uint32_t id;
    BuffFields fields;
    const char* line;
  };
  // The rows depend on the setup below: agent 5 has source 9, the maintained target 4 and the
  // timed target 9. Agent 6 has no state and id 8 is nowhere. The last row must fail before a
  // state is made, or agent 65536 would show up in StateAgents.
  const std::vector<BuffFault> faults = {
      {64, {{1, "6"}, {2, "9"}}, "BuffSourceRemove (agent 6, buffId 9): No BuffState exists for agent"},
      {64, {{1, "5"}, {2, "8"}}, "BuffSourceRemove (agent 5, buffId 8): BuffId is not on agent"},
      {68, {{1, "6"}, {2, "9"}}, "BuffTargetRemove (agent 6, buffId 9): No BuffState exists for agent"},
      {68, {{1, "5"}, {2, "8"}}, "BuffTargetRemove (agent 5, buffId 8): BuffId is not on agent"},
      {67,
       {{1, "6"}, {2, "1"}, {3, "9"}, {4, "10"}},
       "BuffTargetExtendTimed (agent 6, buffId 9): No BuffState exists for agent"},
      {67,
       {{1, "5"}, {2, "1"}, {3, "8"}, {4, "10"}},
       "BuffTargetExtendTimed (agent 5, buffId 8): BuffId not found for agent"},
      {67, {{1, "5"}, {2, "1"}, {3, "4"}, {4, "10"}}, "BuffTargetExtendTimed (agent 5, buffId 4): Buff is not timed"},
      {63,
       {{1, "2"}, {2, "5"}, {3, "301"}, {4, "1"}, {5, "9"}},
       "BuffSourceAdd (agent 5, skill 301): BuffId exists on agent already"},
      {65,
       {{1, "5"}, {2, "2"}, {3, "302"}, {4, "1"}, {5, "9"}},
       "BuffTargetAdd (agent 5, skill 302, buffId 9): BuffId exists on agent already"},
      {66,
       {{1, "5"}, {2, "303"}, {3, "1"}, {4, "4"}, {5, "10"}},
       "BuffTargetAdd (agent 5, skill 303, buffId 4): BuffId exists on agent already"},
      {66,
       {{1, "65536"}, {2, "304"}, {3, "1"}, {4, "1"}, {5, "10"}},
       "BuffTargetAdd (agent 65536, skill 304): agent id out of range"},
  };
  SourceAdd(2, 5, 300, 1, 9);
  TimedAdd(5, 300, 1, 9, 5000);
  MaintainedAdd(5, 2, 300, 1, 4);
  // The cursor is an index into the sorted targets 4 and 9, so starting at 1 yields buff 9.
  uint32_t i = 1;  // past the maintained buff 4
  // This is a copy, so it keeps the old start and duration for the comparison after the loop even
  // if the table entry changes.
  const BuffTarget timed = *BuffTargetNext(5, &i);
  ASSERT_EQ(timed.buffId, 9u);
  for (const BuffFault& f : faults) {
    SCOPED_TRACE(f.line);
    log.Clear();
    events.Take();
    // Without a moving clock, a buff wrongly restarted by a refused message would get its old
    // start tick again and the check after the loop would miss it.
    AdvanceMs(10);
    Send(f.id, f.fields);
    EXPECT_EQ(BuffLines(), std::vector<std::string>{f.line});
    EXPECT_TRUE(events.Events().empty());
    EXPECT_EQ(StateAgents(), std::vector<uint32_t>{5});
    EXPECT_EQ(SourceIds(5), std::vector<uint32_t>{9});
    EXPECT_EQ(TargetIds(5), (std::vector<uint32_t>{4, 9}));
  }
  i = 0;
  EXPECT_EQ(BuffTargetNext(5, &i)->startTick, 0u) << "the maintained buff was not extended";
  // The cursor goes on from buff 4, so this is the timed buff 9.
  const BuffTarget* still = BuffTargetNext(5, &i);
  EXPECT_EQ(still->startTick, timed.startTick);
  EXPECT_EQ(still->duration, timed.duration);
}

// Message 249 takes the agent's whole state without a word; later messages
// for the agent find none. Other agents keep theirs.
TEST_F(ChCliBuffTest, RemovingTheAgentTakesItsStateSilently) {
  SourceAdd(2, 5, 300, 1, 9);
  TimedAdd(5, 300, 1, 9, 5000);
  // Agent 6 has the same buff id as agent 5, so the test would notice a removal that went by buff
  // id instead of by agent.
  TimedAdd(6, 300, 1, 9, 5000);
  events.Take();
  log.Clear();
  Send(249, {{1, "5"}});
  // Agent 40 never had a state. Unlike 64 and 68, message 249 logs nothing in that case.
  Send(249, {{1, "40"}});
  EXPECT_TRUE(events.Events().empty());
  EXPECT_TRUE(BuffLines().empty());
  EXPECT_EQ(StateAgents(), std::vector<uint32_t>{6});
  TargetRemove(5, 9);
  EXPECT_EQ(BuffLines(),
            std::vector<std::string>{"BuffTargetRemove (agent 5, buffId 9): No BuffState exists for agent"});
  EXPECT_TRUE(events.Events().empty());
}

// A side holds at most CH_CLI_BUFFS_PER_SIDE_MAX buffs: past that an add is
// logged and dropped, and the other side still takes its own.
TEST_F(ChCliBuffTest, ASideStopsAtItsBound) {
  // The side is filled through the operation itself with the even ids 0, 2, 4 and so on. That
  // leaves id 1 free, so the add below is refused for the bound and not as a duplicate.
  for (uint32_t id = 0; id < CH_CLI_BUFFS_PER_SIDE_MAX; ++id)
    BuffTargetAdd(&ctx->buffs, 5, BuffTarget{1, 0, id * 2, 0, 10, 1});
  events.Take();
  log.Clear();
  TimedAdd(5, 7, 0, 1, 10);
  EXPECT_EQ(BuffLines(),
            std::vector<std::string>{"BuffTargetAdd (agent 5, skill 7, buffId 1): too many buffs on agent"});
  EXPECT_TRUE(events.Events().empty());
  EXPECT_EQ(BuffFindState(&ctx->buffs, 5)->targets.Count(), CH_CLI_BUFFS_PER_SIDE_MAX);
  SourceAdd(2, 5, 7, 0, 1);
  EXPECT_EQ(SourceIds(5), std::vector<uint32_t>{1});
}

// Two agents with one side each are in the table before the reset, and an add afterwards shows
// that the table can be used again.
TEST_F(ChCliBuffTest, ResetEmptiesTheTable) {
  SourceAdd(2, 5, 300, 1, 9);
  TimedAdd(6, 300, 1, 9, 5000);
  ChCliReset();
  EXPECT_TRUE(StateAgents().empty());
  // Zero capacity means that the storage was given back, not just that the count was set to zero.
  EXPECT_EQ(ctx->buffs.states.Capacity(), 0u);
  TimedAdd(6, 300, 1, 9, 5000);
  EXPECT_EQ(TargetIds(6), std::vector<uint32_t>{9});
}

// A session of the buff and title messages, the refusals among them, for the
// game session's fuzz target.
TEST_F(ChCliBuffTest, GameSessionSeeds) {
  // The order decides which messages are refused. The second 66 repeats id 9, the 67 for id 4
  // meets a maintained buff, and the 68 for agent 41 finds no state. The last 68 comes after 249
  // has taken agent 40's state.
  const std::vector<std::pair<uint32_t, BuffFields>> session = {
      {63, {{1, "2"}, {2, "40"}, {3, "300"}, {4, "1"}, {5, "9"}}},
      {65, {{1, "40"}, {2, "2"}, {3, "301"}, {4, "1"}, {5, "4"}}},
      {66, {{1, "40"}, {2, "302"}, {3, "1"}, {4, "9"}, {5, "5000"}}},
      {66, {{1, "40"}, {2, "302"}, {3, "1"}, {4, "9"}, {5, "5000"}}},
      {67, {{1, "40"}, {2, "3"}, {3, "9"}, {4, "8000"}}},
      {67, {{1, "40"}, {2, "3"}, {3, "4"}, {4, "8000"}}},
      {64, {{1, "40"}, {2, "9"}}},
      {68, {{1, "41"}, {2, "9"}}},
      {49, {{1, "\"Track\""}, {2, "1"}}},
      {49, {{1, "\"Again\""}, {2, "1"}}},
      {51, {{1, "2"}}},
      {239, {{1, "9"}, {2, "7"}}},
      {239, {{1, "15"}, {2, "7"}}},
      {234, {{1, "1"}, {10, "4"}}},
      {240, {{1, "1"}, {2, "3"}}},
      {244, {{1, "3"}, {2, "1"}, {3, "57"}, {4, "\"r\""}}},
      {247, {{1, "2"}, {3, "5"}, {10, "\"a\""}, {11, "\"b\""}}},
      {246, {{1, "2"}, {2, "6"}}},
      {247, {{1, "65536"}, {10, "\"a\""}, {11, "\"b\""}}},
      {245, {{1, "4"}, {2, "9"}}},
      {249, {{1, "40"}}},
      {68, {{1, "40"}, {2, "4"}}},
  };
  std::vector<std::vector<uint8_t>> records;
  // Each message is sent to the live client and also recorded, so the stream holds exactly what
  // this test has run.
  for (const auto& [id, fields] : session) {
    Send(id, fields);
    records.push_back(wsseeds::Record(rig.table, id, fields));
  }
  EXPECT_TRUE(StateAgents().empty()) << "agent 40 went with 249";
  av->RunDeferred();
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession", {{"character-titles-buffs", wsseeds::Whole(stream)},
                                         {"character-titles-buffs-cut", wsseeds::Cut(stream)}});
}

}  // namespace
