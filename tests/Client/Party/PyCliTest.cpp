// The party client through the world-state kit: the server's party messages
// go through the real packer and parser into the client in slot 19, and its
// requests arrive at the server decoded.
#include "Client/Chat/CommCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "Engine/Text/TextApi.h"
#include "support/FuzzSeeds.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/WsSeeds.h"

#include <functional>
#include <string>
#include <vector>

namespace party_test {

using Fields = std::vector<LoopbackFieldValue>;

std::string N(uint32_t v) { return std::to_string(v); }

// Plays the server to a real party client: the tests send mostly messages 439 to 491 and check the
// state the getters give, the events raised, the log lines, the calls recorded by av and the
// requests numbered 159 to 181 that go out. Many tests first call OwnParty and then write
// partyFlags, missionState or entryCount straight into the context to reach a state in one step.
// Events, calls and log lines are kept until taken or cleared, so a count covers what came since
// then. Party index 0 means the own party.
class PyCliTest : public WsKit {
 protected:
  void SetUp() override {
    PyCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    // The factory has to be installed by now, because the kit's set-up is what makes the context's
    // client from it; the pointer is fetched only afterwards.
    WsKit::SetUp();
    ctx = PyCliGetContext();
    ASSERT_NE(ctx, nullptr) << "the party client's factory made no client for the context";
  }

  // Party 5 built with members 1, 2 and 3 and chosen as the own party, with
  // the events and log lines that made dropped.
  void OwnParty(bool leader) {
    // A party arrives in steps: 471 opens it, each 464 adds a member, 472 stores it and 439 makes
    // it the own party, with field 2 giving the lead. A 472 with nothing built, or a 439 for a
    // party not there, would be dropped.
    Send(471, {{1, "5"}});
    for (const char* player : {"1", "2", "3"}) Send(464, {{1, "5"}, {2, player}, {3, "0"}});
    Send(472, {{1, "5"}});
    Send(439, {{1, "5"}, {2, leader ? "1" : "0"}});
    events.Take();
    // The recorded calls are emptied too, so MarkedAgents later reports only what the test itself
    // causes.
    av->TakeCalls();
  }

  std::vector<uint32_t> Numbers() {
    std::vector<uint32_t> out;
    for (const GameEvtKept& e : events.Take()) out.push_back(e.Number());
    return out;
  }

  // Counts by the text PyCli in the line, so lines without it are left out. It does not clear the
  // log; callers do that when they want a fresh count.
  size_t PartyLogLines() const {
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line.find("PyCli") != std::string::npos;
    return n;
  }

  // Takes all the recorded calls, not just the ones it returns: anything to be checked through
  // CallsOf has to be read before this.
  std::vector<uint32_t> MarkedAgents() {
    std::vector<uint32_t> out;
    for (const MsgRecordedCall& c : av->TakeCalls())
      if (c.op == "AvCharUpdatePartyFlag") out.push_back(c.args[0].u32);
    return out;
  }

  PyCliContext* ctx = nullptr;
};

// A request's gate: the party flags and mission state it meets, and either
// the refusal code with its event or the message that went out.
struct GateCase {
  const char* what;
  uint32_t flags;
  uint32_t missionState;
  std::function<int()> request;
  uint32_t code;       // 0: sent
  bool battleEvent;    // the refusal goes as {code, 8, text} and nothing is posted
  uint32_t sentId;
  Fields sent;
  // Added to flags once the request is out; 0 in the refused rows, where the flags must stay as
  // they were.
  uint32_t pendingBit;
};

// Each row names one state and what the request makes of it. Code 2 answers a request still
// pending, 42 a wrong waiting or mission state, and 55 a missing lead. 170 differs: it needs no
// lead, goes out with 0x1 pending, leaving 0x3, and gives 42 when 0x2 or 0x4 is set.
TEST_F(PyCliTest, RequestGates) {
  constexpr uint32_t L = PY_FLAG_LEADER, W = PY_FLAG_WAITING;
  const std::vector<GateCase> cases = {
      {"159 while 0x1 is pending", L | 0x1, 0, PyCliRequest159, 2, false, 0, {}, 0},
      {"159 while waiting", L | W, 0, PyCliRequest159, 42, false, 0, {}, 0},
      {"159 when not leader", 0, 0, PyCliRequest159, 55, false, 0, {}, 0},
      {"159 sent", L, 0, PyCliRequest159, 0, false, 159, {}, 0x1},
      {"160 while 0x4 is pending", L | W | 0x4, 0, PyCliRequest160, 2, false, 0, {}, 0},
      {"160 when not waiting", L, 0, PyCliRequest160, 42, false, 0, {}, 0},
      {"160 when not leader", W, 0, PyCliRequest160, 55, false, 0, {}, 0},
      {"160 sent", L | W, 0, PyCliRequest160, 0, false, 160, {}, 0x1},
      {"170 while 0x2", 0x2, 0, PyCliRequest170, 42, false, 0, {}, 0},
      {"170 while 0x4", 0x4, 0, PyCliRequest170, 42, false, 0, {}, 0},
      {"170 sent by a member too", 0x1, 0, PyCliRequest170, 0, false, 170, {}, 0x2},
      {"171 busy", L | W | 0x2, 0, [] { return PyCliSendBattleText(3, u"go"); }, 2, true, 0, {}, 0},
      {"171 not waiting", L, 0, [] { return PyCliSendBattleText(3, u"go"); }, 42, true, 0, {}, 0},
      {"171 in a mission state", L | W, 1, [] { return PyCliSendBattleText(3, u"go"); }, 42, true, 0, {}, 0},
      {"171 not leader", W, 0, [] { return PyCliSendBattleText(3, u"go"); }, 55, true, 0, {}, 0},
      {"171 sent", L | W, 0, [] { return PyCliSendBattleText(3, u"go"); }, 0, true, 171,
       {{1, "3"}, {2, "\"go\""}}, 0x4},
      {"172 in a mission state", L, 2, [] { return PyCliSelectMap(PY_MAP_DEFAULT, 0, 1); }, 42, true, 0, {}, 0},
      {"172 not leader", 0, 0, [] { return PyCliSelectMap(PY_MAP_DEFAULT, 0, 1); }, 55, true, 0, {}, 0},
      {"172 sent", L, 0, [] { return PyCliSelectMap(PY_MAP_DEFAULT, 0, 1); }, 0, true, 172, {{1, "1"}}, 0x4},
      {"173 busy", L | 0x1, 0, [] { return PyCliSelectMap(12, 7, 1); }, 2, true, 0, {}, 0},
      {"173 sent", L, 0, [] { return PyCliSelectMap(12, 7, 1); }, 0, true, 173, {{1, "12"}, {2, "7"}, {3, "1"}},
       0x4},
  };
  OwnParty(true);
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Written straight into the client, because a request that went out in the row before leaves
    // its pending bit set.
    ctx->partyFlags = c.flags;
    ctx->missionState = c.missionState;
    events.Take();
    EXPECT_EQ(c.request(), c.code ? 0 : 1);
    if (c.code == 0) {
      Expect(c.sentId, c.sent);
      // Both 159 and 160 set 0x1, and the battle requests 171 to 173 set 0x4. For 160, sent while
      // leading and waiting, the flags end as those two plus 0x1.
      EXPECT_EQ(ctx->partyFlags, c.flags | c.pendingBit);
      EXPECT_EQ(events.Events().size(), 0u);
      continue;
    }
    rig.ExpectNothingMore();
    EXPECT_EQ(ctx->partyFlags, c.flags) << "a refused request sets no pending bit";
    const wchar* text = PyCliResultText(c.code);
    if (c.battleEvent) {
      // A refusal takes one of two ways: a battle request raises one event that carries the code,
      // kind 8 and the text, while the others raise an event with the code and put a line in the
      // system channel.
      const auto got = events.Of<GameEvtPartyBattleRefused>();
      ASSERT_EQ(got.size(), 1u);
      const auto* rec = got[0]->RecordAs<GameEvtPartyBattleRefused>();
      EXPECT_EQ(rec->code, c.code);
      EXPECT_EQ(rec->kind, 8u);
      EXPECT_EQ(std::u16string(rec->text), std::u16string(text));
      EXPECT_EQ(events.Of<GameEvtCommText>().size(), 0u) << "battle refusals post nothing";
      EXPECT_EQ(events.Of<GameEvtPartyRefused>().size(), 0u);
    } else {
      const auto got = events.Of<GameEvtPartyRefused>();
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0]->RecordAs<GameEvtPartyRefused>()->code, c.code);
      const auto posted = events.Of<GameEvtCommText>();
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0]->RecordAs<GameEvtCommText>()->channel, COMM_CHANNEL_SYSTEM);
    }
  }
}

// Request 174 needs the lead, flag 0x20, nothing busy and no mission state;
// otherwise it is silently not sent.
TEST_F(PyCliTest, Request174AndLeaderRequests) {
  OwnParty(true);
  struct Case {
    uint32_t flags, state;
    bool sent;
  };
  // The first row is the one that passes; each of the others takes away 0x80 or 0x20, adds the
  // busy bit 0x2, or sets a mission state.
  for (const Case& c : std::vector<Case>{{0x80 | 0x20, 0, true},
                                         {0x80, 0, false},
                                         {0x20, 0, false},
                                         {0x80 | 0x20 | 0x2, 0, false},
                                         {0x80 | 0x20, 1, false}}) {
    ctx->partyFlags = c.flags;
    ctx->missionState = c.state;
    events.Take();
    EXPECT_EQ(PyCliRequest174(), c.sent ? 1 : 0) << c.flags << " " << c.state;
    if (c.sent) Expect(174);
    rig.ExpectNothingMore();
    EXPECT_EQ(events.Events().size(), 0u);
  }
  // Leader requests do nothing for a member, and go out for the leader.
  ctx->partyFlags = 0;
  EXPECT_EQ(PyCliMemberAction1(40), 0);
  EXPECT_EQ(PyCliRequestByName(u"Someone"), 0);
  rig.ExpectNothingMore();
  ctx->partyFlags = PY_FLAG_LEADER;
  EXPECT_EQ(PyCliMemberAction1(40), 1);
  Expect(166, {{1, "40"}});
  // Request 177's search entry goes as 0 when the search does not hold it.
  EXPECT_EQ(PyCliLeaderText(2, u"hello", 9), 1);
  Expect(177, {{1, "2"}, {2, "\"hello\""}, {3, "0"}});
  // 163 for a party not in the first list is logged and still sent.
  log.Clear();
  EXPECT_EQ(PyCliActOnPartyA(77), 1);
  Expect(163, {{1, "77"}});
  EXPECT_EQ(PartyLogLines(), 1u);
  rig.ExpectNothingMore();
}

// Request 161 goes out until message 476 has come; then the kept list answers it.
TEST_F(PyCliTest, List476AndReadyFlag) {
  EXPECT_EQ(PyCliRequestList476(), 1);
  Expect(161);
  EXPECT_EQ(events.Events().size(), 0u);
  // The field is raw bytes holding 16-bit numbers, low byte first: 01 00, 02 00 and ff ff give 1,
  // 2 and 65535.
  Send(476, {{2, "hex:01000200ffff"}});
  // The values are copied out before Take, since rec points into the events that Take removes.
  // Emptying the store also makes the next call count only a new event, which is how the second
  // answer is told from the first.
  const auto told = [&] {
    const auto got = events.Of<GameEvtPartyList476>();
    EXPECT_EQ(got.size(), 1u);
    const auto* rec = got.empty() ? nullptr : got[0]->RecordAs<GameEvtPartyList476>();
    std::vector<uint32_t> values;
    for (uint32_t i = 0; rec && i < rec->count; ++i) values.push_back(rec->values[i]);
    events.Take();
    return values;
  };
  EXPECT_EQ(told(), (std::vector<uint32_t>{1, 2, 65535}));
  EXPECT_EQ(PyCliRequestList476(), 1);
  EXPECT_EQ(told(), (std::vector<uint32_t>{1, 2, 65535}));
  rig.ExpectNothingMore();

  OwnParty(false);
  EXPECT_EQ(PyCliSetReady(1), 1);
  Expect(162, {{1, "1"}});
  EXPECT_EQ(PyCliTestFlag4(), 1);
  Send(451, {{1, "0"}});
  EXPECT_EQ(PyCliTestFlag4(), 0);
  ASSERT_EQ(events.Of<GameEvtPartyReady>().size(), 1u);
}

TEST_F(PyCliTest, SelectingThePartyAndBusyStates) {
  // Leader 0 clears the lead and any pending request, and only announces the choice.
  OwnParty(true);
  // Set by hand, as no request was made: without them the check that 439 clears the pending bits
  // would prove nothing.
  ctx->partyFlags |= PY_FLAG_PENDING_159 | PY_FLAG_PENDING_BATTLE;
  Send(439, {{1, "0"}, {2, "0"}});
  EXPECT_EQ(Numbers(), std::vector<uint32_t>{GameEvtPartySelected::kNumber});
  EXPECT_EQ(ctx->partyFlags & (PY_FLAG_LEADER | PY_FLAG_BUSY), 0u);
  EXPECT_EQ(PyCliGetPlayerPartyId(), 5u) << "index 0 keeps the own party";
  EXPECT_EQ(av->CallsOf("AvUpdateAllPartyFlags").size(), 1u);
  Send(439, {{1, "0"}, {2, "1"}});
  EXPECT_EQ(Numbers(), (std::vector<uint32_t>{GameEvtPartySelected::kNumber, GameEvtPartyLeader::kNumber}));

  // 0 -> 1 -> 2 -> 1 -> 0 announces the first opening and the last closing only.
  Send(446);
  // With the 446 before it, this opens a second busy state and the count is 2; the 447 takes it to
  // 1, and the 478 with 0 in field 1 takes it to 0.
  Send(478, {{1, "1"}, {2, "0"}, {3, "\"\""}});
  Send(447);
  EXPECT_EQ(PyCliTestPartyWord(), 1);
  Send(478, {{1, "0"}, {2, "0"}, {3, "\"\""}});
  std::vector<uint32_t> busy;
  for (const GameEvtKept* e : events.Of<GameEvtPartyBusy>()) busy.push_back(e->Value());
  EXPECT_EQ(busy, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(PyCliTestPartyWord(), 0);
  EXPECT_EQ(PyCliInMissionState(), 0);
}

// Listings against the mission client's tournaments: type 6 wants a
// tournament without a notice, 7 and 8 one with a notice, others any
// tournament they name.
TEST_F(PyCliTest, BattleListingsAgainstTournaments) {
  Send(374, {{1, "9"}, {2, "1"}});
  Send(374, {{1, "5"}, {2, "1"}});
  Send(378, {{1, "9"}, {2, "3"}, {3, "1"}, {4, "\"n\""}});
  for (const auto& [index, type, tournament] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"2", "6", "5"}, {"3", "6", "9"}, {"4", "7", "9"}, {"5", "8", "5"}, {"6", "1", "9"}, {"7", "1", "4"},
           {"8", "7", "0"}})
    Send(442, {{1, index}, {2, type}, {3, "\"x\""}, {4, "0"}, {5, "0"}, {6, tournament}});
  std::vector<uint32_t> valid;
  // The walk leaves out stored listings that are not valid. Listing 3 is type 6 but tournament 9
  // has a notice, listing 5 is type 8 but tournament 5 has none, listing 7 names the unknown 4,
  // and listing 8 is type 7 without a tournament.
  uint32_t it = 0;
  while (const PyCliBattleEntry* e = PyCliNextBattleEntry(&it)) valid.push_back(e->index);
  EXPECT_EQ(valid, (std::vector<uint32_t>{2, 4, 6}));
  OwnParty(true);
  ctx->partyFlags |= PY_FLAG_WAITING;
  // Listings 4 and 6 are both valid and name tournament 9; the join takes 4, the first. Listing 3
  // names 9 as well but is passed over as not valid. The party must be led and waiting, or 171
  // would be refused.
  EXPECT_EQ(PyCliJoinBattleByTournament(9), 1);
  Expect(171, {{1, "4"}, {2, "\"\""}});
}

TEST_F(PyCliTest, BattleListings) {
  Send(440, {{1, "2"}, {2, "6"}, {3, "\"six\""}, {4, "1"}, {5, "2"}, {6, "0"}});
  EXPECT_EQ(events.Events().size(), 0u) << "type 6 is stored silently";
  ASSERT_NE(PyCliGetBattleEntry(2), nullptr);
  EXPECT_EQ(std::u16string(PyCliGetBattleEntry(2)->name), u"six");
  EXPECT_EQ(PyCliGetBattleEntry(0), nullptr) << "the array grows zero-filled";
  // Type 1 through 440 raises the list event that type 6 did not. The four listings sent with 442
  // further down raise none, not even the type 1 among them.
  Send(440, {{1, "3"}, {2, "1"}, {3, "\"one\""}, {4, "0"}, {5, "0"}, {6, "0"}});
  EXPECT_EQ(Numbers(), std::vector<uint32_t>{GameEvtPartyBattleList::kNumber});
  for (const auto& [index, type, tournament] :
       std::vector<std::tuple<const char*, const char*, const char*>>{
           {"4", "7", "0"}, {"5", "8", "0"}, {"6", "1", "9"}, {"7", "2", "0"}})
    Send(442, {{1, index}, {2, type}, {3, "\"x\""}, {4, "0"}, {5, "0"}, {6, tournament}});
  EXPECT_EQ(events.Events().size(), 0u);
  // With no tournament set: types 6, 7 and 8 and listings naming a tournament are not valid.
  std::vector<uint32_t> valid;
  // Listings 3 and 7 stay because their types ask for no tournament and they name none. Listing 6
  // names 9, which no message has created here.
  uint32_t it = 0;
  while (const PyCliBattleEntry* e = PyCliNextBattleEntry(&it)) valid.push_back(e->index);
  EXPECT_EQ(valid, (std::vector<uint32_t>{3, 7}));
  // No valid listing of the tournament: index 0 and an empty text.
  OwnParty(true);
  ctx->partyFlags |= PY_FLAG_WAITING;
  EXPECT_EQ(PyCliJoinBattleByTournament(9), 1);
  Expect(171, {{1, "0"}, {2, "\"\""}});
  Send(444, {{1, "3"}});
  EXPECT_EQ(PyCliGetBattleEntry(3), nullptr);
  Send(441);
  EXPECT_EQ(PyCliGetBattleEntry(7), nullptr);
}

// The refusal texts with parameters come from the current map's mission record.
TEST_F(PyCliTest, RefusalTexts) {
  uint32_t map = 0;
  // Looks for a record on which each text has real parameters. Word 7 has to be greater than word
  // 8, because code 68 shows their difference and the words are unsigned: 3 less 5 would wrap to a
  // huge number.
  while (map < MS_CLI_MAP_NONE && !(ConstGetMission(map)->words[12] && ConstGetMission(map)->words[13] &&
                                    ConstGetMission(map)->words[7] > ConstGetMission(map)->words[8]))
    ++map;
  ASSERT_LT(map, MS_CLI_MAP_NONE) << "no mission record with the words the texts need";
  // The client reads the current map's record, so it has to be the one the expected texts below
  // are made from.
  MsCliGetContext()->mapId = map;
  const uint32_t* w = ConstGetMission(map)->words;
  struct Case {
    uint32_t code;
    std::u16string text;
  };
  // Codes 2 and 200 end in the same text, 2599: the first has an entry without a text and the
  // second has no entry. For 70, one formatted text is put into place 10 of another.
  const std::vector<Case> cases = {
      {46, TextFormatId(2601, 1, w[12], 2, w[13], 0)},
      {47, TextFormatId(2602, 1, w[12], 2, w[13], 0)},
      {68, TextFormatId(57809, 1, w[7] - w[8], 0)},
      {70, TextFormatId(82876, 10, TextFormatId(82779, 0), 0)},
      {2, TextFormatId(2599, 0)},    // an entry without text
      {3, TextFormatId(2582, 0)},
      {200, TextFormatId(2599, 0)},  // past the table
  };
  for (const Case& c : cases) {
    events.Take();
    Send(445, {{1, N(c.code)}});
    const auto got = events.Of<GameEvtPartyResult>();
    ASSERT_EQ(got.size(), 1u) << c.code;
    EXPECT_EQ(std::u16string(got[0]->RecordAs<GameEvtPartyResult>()->text), c.text) << c.code;
    ASSERT_EQ(events.Of<GameEvtCommText>().size(), 1u);
  }
  // 488 to 490 go as {code, 8, text} and post nothing.
  events.Take();
  // 488 gives code 46 the same text as 445 does. 489 brings its own words and the code
  // PY_CODE_TEXT. 490 has a shorter table, in which 7 is still valid and 8 is already refused, as
  // a later test shows.
  Send(488, {{1, "46"}});
  Send(489, {{1, "\"their words\""}});
  Send(490, {{1, "7"}});
  const auto got = events.Of<GameEvtPartyBattleRefused>();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::u16string(got[0]->RecordAs<GameEvtPartyBattleRefused>()->text), cases[0].text);
  EXPECT_EQ(got[1]->RecordAs<GameEvtPartyBattleRefused>()->code, PY_CODE_TEXT);
  EXPECT_EQ(std::u16string(got[1]->RecordAs<GameEvtPartyBattleRefused>()->text), u"their words");
  EXPECT_EQ(std::u16string(got[2]->RecordAs<GameEvtPartyBattleRefused>()->text),
            std::u16string(TextFormatId(51804, 0)));
  EXPECT_EQ(events.Of<GameEvtCommText>().size(), 0u);
}

// Between 471 and 472 the messages for party 8 work on the party being built. Member 12 comes and
// goes, member 11 gets a follower and ends with flags 2 and 4, and none of it raises an event or
// marks an agent. The 472 makes up for the missing marks with one call that updates all party
// flags.
TEST_F(PyCliTest, PartyBeingBuiltChangesSilently) {
  Send(471, {{1, "8"}});
  Send(464, {{1, "8"}, {2, "11"}, {3, "3"}});
  Send(464, {{1, "8"}, {2, "12"}, {3, "0"}});
  Send(467, {{1, "8"}, {2, "11"}});
  Send(466, {{1, "8"}, {2, "11"}});
  Send(470, {{1, "8"}, {2, "12"}, {3, "1"}});
  Send(469, {{1, "8"}, {2, "12"}});
  Send(455, {{1, "8"}, {2, "11"}, {3, "300"}, {4, "1"}, {5, "2"}});
  Send(452, {{1, "8"}, {2, "400"}, {3, "\"Named\""}, {4, "1"}, {5, "2"}});
  EXPECT_EQ(events.Events().size(), 0u);
  EXPECT_EQ(MarkedAgents(), std::vector<uint32_t>{});
  Send(472, {{1, "8"}});
  EXPECT_EQ(events.Events().size(), 0u) << "storing the built party announces nothing";
  EXPECT_EQ(av->CallsOf("AvUpdateAllPartyFlags").size(), 1u);
  ASSERT_EQ(PyCliGetPartyMemberCount(8), 1u);
  EXPECT_EQ(PyCliGetPartyMember(8, 0)->player, 11u);
  EXPECT_EQ(PyCliGetPartyMember(8, 0)->flags, PY_MEMBER_FLAG_2 | PY_MEMBER_FLAG_4);
  // A second build of the same index replaces members, named agents and followers.
  PyCliAddExtraAgent(8, 900);
  // Agent 900 was added to the party just before. The rebuild drops member 11, follower 300 and
  // named agent 400 but keeps 900, and entryCount ends at 1 for member 13, so extra agents are not
  // counted in it.
  Send(471, {{1, "8"}});
  Send(464, {{1, "8"}, {2, "13"}, {3, "1"}});
  Send(472, {{1, "8"}});
  ASSERT_EQ(PyCliGetPartyMemberCount(8), 1u);
  EXPECT_EQ(PyCliGetPartyMember(8, 0)->player, 13u);
  EXPECT_EQ(PyCliGetFollowerCount(8), 0u);
  EXPECT_EQ(PyCliGetNamedAgentCount(8), 0u);
  EXPECT_EQ(PyCliGetExtraCount(8), 1u) << "the character client's agents stay";
  EXPECT_EQ(ctx->entryCount, 1u) << "the replaced lists no longer count against the cap";
}

TEST_F(PyCliTest, MembersFollowersAndTheAgentIndex) {
  OwnParty(true);
  EXPECT_EQ(PyCliFindEntryA(0, 300), nullptr);
  // The follower of player 2 is sent before the one of player 1, so the index can show that it
  // goes by member and not by arrival. Field 4, here 6, comes back as heroByte in the removal
  // event.
  Send(455, {{1, "0"}, {2, "2"}, {3, "300"}, {4, "6"}, {5, "9"}});
  Send(452, {{1, "0"}, {2, "50"}, {3, "\"Named\""}, {4, "1"}, {5, "2"}});
  Send(455, {{1, "0"}, {2, "1"}, {3, "200"}, {4, "4"}, {5, "5"}});
  EXPECT_EQ(MarkedAgents(), (std::vector<uint32_t>{300, 50, 200}));
  PyCliAddExtraAgent(0, 10);
  // Members in order, each followed by its followers; then named and extra agents.
  std::vector<std::pair<uint32_t, uint32_t>> index;
  // Kind 0 holds a player number and kind 1 an agent id. With three members, two followers, one
  // named and one extra agent, the walk ends after serial 6.
  for (uint32_t n = 0; const PyCliAgentEntry* e = PyCliGetAgentEntry(0, n); ++n) {
    EXPECT_EQ(e->serial, n);
    index.emplace_back(e->kind, e->id);
  }
  EXPECT_EQ(index, (std::vector<std::pair<uint32_t, uint32_t>>{
                       {0, 1}, {1, 200}, {0, 2}, {1, 300}, {0, 3}, {1, 50}, {1, 10}}));
  ASSERT_NE(PyCliFindEntryA(0, 300), nullptr);
  EXPECT_EQ(PyCliFindEntryA(0, 300)->serial, 3u);
  EXPECT_EQ(PyCliFindEntryA(0, 10)->serial, 6u);
  EXPECT_EQ(PyCliFindEntryB(0, 3)->serial, 4u);
  EXPECT_EQ(PyCliFindEntryB(0, 300), nullptr) << "agents are not members";

  events.Take();
  Send(456, {{1, "0"}, {2, "2"}, {3, "300"}});
  const auto removed = events.Of<GameEvtPartyFollowerRemoved>();
  ASSERT_EQ(removed.size(), 1u);
  const auto* rec = removed[0]->RecordAs<GameEvtPartyFollowerRemoved>();
  EXPECT_EQ(rec->party, 0u);
  EXPECT_EQ(rec->agent, 300u);
  EXPECT_EQ(rec->heroByte, 6u);
  EXPECT_EQ(rec->ownerPlayer, 2u);
  EXPECT_EQ(PyCliFindEntryA(0, 300), nullptr) << "the index is rebuilt after the change";
  // With 300 gone, what stood behind it moves up by one, so 10 goes from 6 to 5. A serial kept
  // across such a change no longer points at its entry.
  EXPECT_EQ(PyCliFindEntryA(0, 10)->serial, 5u);

  // Member flags and removal.
  Send(468, {{1, "0"}, {2, "3"}});
  EXPECT_EQ(PyCliGetPartyMember(0, 2)->flags, PY_MEMBER_FLAG_1);
  EXPECT_EQ(PyCliPartyQuery(0, 3), 0);
  Send(470, {{1, "0"}, {2, "3"}, {3, "1"}});
  EXPECT_EQ(PyCliPartyQuery(0, 3), 1);
  events.Take();
  Send(469, {{1, "0"}, {2, "1"}});
  ASSERT_EQ(events.Of<GameEvtPartyMemberRemoved>().size(), 1u);
  EXPECT_EQ(PyCliGetPartyMemberCount(0), 2u);
  EXPECT_EQ(PyCliFindEntryB(0, 1), nullptr);
}

// The client remembers the order in which members got a value, and PyCliGetPartyRecord walks it
// from the newest back. Clearing the newest, 2, raises {1, 10, 2}: member 1 is last again with 10,
// and 2 was cleared. Clearing 1 while 3 is newest raises {0, 0, 1}, with no new last one. Changing
// 3 from 30 to 31 keeps its place.
TEST_F(PyCliTest, MemberValuesKeepTheirOrder) {
  OwnParty(true);
  struct Step {
    uint32_t player, value;
    GameEvtPartyMemberValueRec event;
    std::vector<uint32_t> orderFromLast;  // player numbers by PyCliGetPartyRecord
  };
  const std::vector<Step> steps = {
      {1, 10, {1, 10, 0}, {1}},
      {2, 20, {2, 20, 0}, {2, 1}},
      {2, 0, {1, 10, 2}, {1}},  // the last slot cleared: the new last one is told
      {3, 30, {3, 30, 0}, {3, 1}},
      {1, 0, {0, 0, 1}, {3}},   // another slot cleared
      {3, 31, {3, 31, 0}, {3}},
  };
  for (const Step& s : steps) {
    events.Take();
    PyCliSetMemberValue(s.player, s.value);
    const auto got = events.Of<GameEvtPartyMemberValue>();
    ASSERT_EQ(got.size(), 1u);
    const auto* rec = got[0]->RecordAs<GameEvtPartyMemberValue>();
    EXPECT_EQ(rec->player, s.event.player) << s.player << "=" << s.value;
    EXPECT_EQ(rec->value, s.event.value) << s.player << "=" << s.value;
    EXPECT_EQ(rec->clearedPlayer, s.event.clearedPlayer) << s.player << "=" << s.value;
    std::vector<uint32_t> order;
    for (uint32_t n = 0; const PyCliMember* m = PyCliGetPartyRecord(n); ++n) order.push_back(m->player);
    EXPECT_EQ(order, s.orderFromLast) << s.player << "=" << s.value;
  }
  // A member leaving keeps the order pointing at the right members.
  PyCliSetMemberValue(2, 5);
  // Member 1 stands first in the party, so 2 and 3 each move down one position when it leaves. The
  // recorded order, 2 as the newest and then 3, has to follow them.
  Send(469, {{1, "0"}, {2, "1"}});
  std::vector<uint32_t> order;
  for (uint32_t n = 0; const PyCliMember* m = PyCliGetPartyRecord(n); ++n) order.push_back(m->player);
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 3}));
  events.Take();
  PyCliSetMemberValue(99, 1);
  EXPECT_EQ(events.Events().size(), 0u) << "no such member";
}

TEST_F(PyCliTest, ExtraAgents) {
  PyCliAddExtraAgent(7, 900);
  // The second add stores nothing but still raises its event and marks the agent again, hence two
  // of each below. Party 7 needs no 471 before it can hold an extra agent.
  PyCliAddExtraAgent(7, 900);
  EXPECT_EQ(PyCliGetExtraCount(7), 1u) << "an agent is added once";
  const auto added = events.Of<GameEvtPartyExtraAdded>();
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0]->RecordAs<GameEvtPartyExtraAdded>()->party, 7u);
  EXPECT_EQ(MarkedAgents(), (std::vector<uint32_t>{900, 900}));
  EXPECT_NE(PyCliFindEntryA(7, 900), nullptr);
  events.Take();
  PyCliRemoveExtraAgent(7, 900);
  ASSERT_EQ(events.Of<GameEvtPartyExtraRemoved>().size(), 1u);
  EXPECT_EQ(MarkedAgents(), std::vector<uint32_t>{900});
  EXPECT_EQ(PyCliFindEntryA(7, 900), nullptr);
  EXPECT_EQ(PyCliGetExtraCount(7), 0u);
  // No own party to create, and no index the server cannot name.
  events.Take();
  // Index 0 stands for the own party, which this test has not chosen. 0x10000 is one past 65535,
  // the highest index 16 bits can carry. Each is dropped with its own log line.
  PyCliAddExtraAgent(0, 901);
  PyCliAddExtraAgent(0x10000, 902);
  EXPECT_EQ(events.Events().size(), 0u);
  EXPECT_EQ(PyCliGetExtraCount(0), 0u);
  EXPECT_EQ(PartyLogLines(), 2u);
}

TEST_F(PyCliTest, LinkedPartiesAndReset) {
  for (const char* id : {"6", "7"}) {
    Send(471, {{1, id}});
    Send(464, {{1, id}, {2, id}, {3, "0"}});
    Send(472, {{1, id}});
  }
  // 458 puts a party in list A and 457 puts one in list B, so 6 and 7 end up in different lists.
  Send(458, {{1, "6"}});
  Send(457, {{1, "7"}});
  uint32_t ids[4] = {};
  ASSERT_EQ(PyCliListPartiesA(ids, 4), 1u);
  EXPECT_EQ(ids[0], 6u);
  EXPECT_EQ(PyCliIsInPartiesB(7), 1);
  EXPECT_EQ(PyCliIsInPartiesB(6), 0);
  events.Take();
  Send(462, {{1, "7"}});
  const auto un = events.Of<GameEvtPartyUnlinked>();
  ASSERT_EQ(un.size(), 1u);
  EXPECT_EQ(un[0]->RecordAs<GameEvtPartyUnlinked>()->how, 3u);
  EXPECT_EQ(PyCliListPartiesB(ids, 4), 0u);
  // Left open: if the reset kept it, the same 471 sent after the reset would be logged as a second
  // one.
  Send(471, {{1, "9"}});
  PyCliReset();
  EXPECT_EQ(PyCliListPartiesA(ids, 4), 0u);
  EXPECT_EQ(PyCliGetPartyMemberCount(6), 0u);
  EXPECT_EQ(ctx->pendingParty, nullptr);
  EXPECT_EQ(ctx->entryCount, 0u);
  log.Clear();
  Send(471, {{1, "9"}});
  EXPECT_EQ(PartyLogLines(), 0u) << "the party being built went with the reset";
}

TEST_F(PyCliTest, Search) {
  // Only the number and fields 6 and 7 vary. Those two become value1 and value2, fields 2 to 5
  // become value3 to value6, and fields 10 to 13 become value7 to value10, so the first entry
  // reads 5, 6, 1, 2, 3, 4, 7, 8, 9, 100000.
  auto add = [&](const char* n, const char* a, const char* b) {
    Send(482, {{1, n}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, a}, {7, b}, {8, "\"Name\""}, {9, "\"Two\""},
               {10, "7"}, {11, "8"}, {12, "9"}, {13, "100000"}});
  };
  add("4", "5", "6");
  auto got = events.Of<GameEvtPartySearchAdded>();
  ASSERT_EQ(got.size(), 1u);
  const PyCliSearchEntry* e = PyCliFindSearchEntry(4);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(got[0]->RecordAs<GameEvtPartySearchAdded>()->entry, e);
  const std::vector<uint32_t> values = {e->value1, e->value2, e->value3, e->value4, e->value5,
                                        e->value6, e->value7, e->value8, e->value9, e->value10};
  EXPECT_EQ(values, (std::vector<uint32_t>{5, 6, 1, 2, 3, 4, 7, 8, 9, 100000}));
  EXPECT_EQ(std::u16string(e->name2), u"Two");
  events.Take();
  add("4", "5", "6");
  ASSERT_EQ(events.Of<GameEvtPartySearchChanged>().size(), 1u) << "a replaced entry";
  EXPECT_EQ(events.Of<GameEvtPartySearchChanged>()[0]->RecordAs<GameEvtPartySearchChanged>()->mask, 0u);
  add("40", "0", "0");
  add("70", "0", "0");

  // Marks with the own entry on either side; 481 changes no set.
  Send(483, {{1, "4"}});
  // The first number marks the second. With 4 as the own entry, 4 to 40 goes into markedByOwn, 70
  // to 4 goes into markedOwn, and 40 to 70 touches neither set. The mark on 41 is not kept,
  // because no such entry exists.
  Send(480, {{1, "4"}, {2, "40"}});
  Send(480, {{1, "70"}, {2, "4"}});
  Send(480, {{1, "40"}, {2, "70"}});
  Send(480, {{1, "4"}, {2, "41"}});  // no entry 41
  EXPECT_EQ(PyCliSearchMarkedByOwn(40), 1);
  EXPECT_EQ(PyCliSearchMarkedOwn(70), 1);
  EXPECT_EQ(PyCliSearchMarkedByOwn(41), 0);
  EXPECT_EQ(PyCliSearchMarkedOwn(100000), 0) << "past the set";
  events.Take();
  Send(481, {{1, "70"}, {2, "4"}});
  Send(481, {{1, "40"}, {2, "70"}});
  std::vector<uint32_t> unmarked;
  // The event's value is 70 for the message that names the own entry, and 0 for the one between
  // two other entries.
  for (const GameEvtKept* k : events.Of<GameEvtPartySearchUnmarked>()) unmarked.push_back(k->Value());
  EXPECT_EQ(unmarked, (std::vector<uint32_t>{70, 0}));
  EXPECT_EQ(PyCliSearchMarkedOwn(70), 1);

  // 484 clears the marks, then frees; the cleared last word shortens the set.
  events.Take();
  Send(484, {{1, "70"}});
  EXPECT_EQ(Numbers(), (std::vector<uint32_t>{GameEvtPartySearchUnmarked::kNumber,
                                              GameEvtPartySearchRemoved::kNumber}));
  // A word holds 32 marks. Mark 70 sat in the third word, and once it is cleared no word has a
  // mark left, so the count drops to 0. Mark 40 sits in the second word, which keeps the other set
  // at 2.
  EXPECT_EQ(ctx->search.markedOwn.words.Count(), 0u);
  EXPECT_EQ(PyCliFindSearchEntry(70), nullptr);
  EXPECT_EQ(ctx->search.markedByOwn.words.Count(), 2u);
  Send(483, {{1, "40"}});
  EXPECT_EQ(PyCliSearchMarkedByOwn(40), 0) << "a new own entry empties both sets";
  EXPECT_EQ(ctx->search.markedByOwn.words.Count(), 0u);

  // 487: only changed values are told, with their mask.
  events.Take();
  Send(487, {{1, "4"}, {2, "5"}, {3, "6"}});
  EXPECT_EQ(events.Events().size(), 0u);
  // Only the second value changes, from 6 to 1, so only the second bit of the mask is set, giving
  // 2.
  Send(487, {{1, "4"}, {2, "5"}, {3, "1"}});
  ASSERT_EQ(events.Of<GameEvtPartySearchChanged>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtPartySearchChanged>()[0]->RecordAs<GameEvtPartySearchChanged>()->mask, 2u);
  Send(485, {{1, "4"}, {2, "11"}, {3, "12"}});
  EXPECT_EQ(PyCliFindSearchEntry(4)->value5, 11u);

  std::vector<uint32_t> walk;
  uint32_t it = 0;
  while (const PyCliSearchEntry* s = PyCliNextSearchEntry(&it)) walk.push_back(s->number);
  EXPECT_EQ(walk, (std::vector<uint32_t>{4, 40}));

  // Requests need the entry, or an own entry.
  EXPECT_EQ(PyCliSearchRequest179(5), 0);
  EXPECT_EQ(PyCliSearchRequest180(4), 1);
  Expect(180, {{1, "4"}});
  // The 3 is not the number of a held entry: the request goes out because 40 is the own entry.
  // After the 483 with 0 there is no own entry, and the same call gives 0.
  EXPECT_EQ(PyCliSearchRequest181(3), 1);
  Expect(181, {{1, "3"}});
  Send(483, {{1, "0"}});
  EXPECT_EQ(PyCliSearchRequest181(3), 0);
  rig.ExpectNothingMore();
  PyCliReset();
  EXPECT_EQ(PyCliFindSearchEntry(4), nullptr);
}

// Server input that names what the client lacks or contradicts its state:
// dropped with one log line, nothing changed, nothing announced.
TEST_F(PyCliTest, ServerInputThatBreaksTheStateIsDropped) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, Fields>> before;
    uint32_t id;
    Fields fields;
  };
  const std::vector<Case> cases = {
      {"464 for a missing party", {}, 464, {{1, "30"}, {2, "1"}, {3, "0"}}},
      {"465 for a missing member", {}, 465, {{1, "5"}, {2, "99"}}},
      {"466 for a missing party", {}, 466, {{1, "31"}, {2, "1"}}},
      {"467 for a missing member", {}, 467, {{1, "0"}, {2, "99"}}},
      {"468 for a missing member", {}, 468, {{1, "5"}, {2, "99"}}},
      {"469 for a missing member", {}, 469, {{1, "5"}, {2, "99"}}},
      {"470 for a missing party", {}, 470, {{1, "32"}, {2, "1"}, {3, "1"}}},
      {"a second 471", {{471, {{1, "20"}}}}, 471, {{1, "21"}}},
      {"472 with nothing built", {}, 472, {{1, "20"}}},
      {"439 for a missing party", {}, 439, {{1, "33"}, {2, "1"}}},
      {"447 with no busy state", {}, 447, {}},
      {"444 for a missing listing", {}, 444, {{1, "9"}}},
      {"457 for a party linked already", {{457, {{1, "5"}}}}, 457, {{1, "5"}}},
      {"460 for a party not in the list", {}, 460, {{1, "5"}}},
      {"484 for a missing search entry", {}, 484, {{1, "12"}}},
      {"490 with a code past the table", {}, 490, {{1, "8"}}},
      {"491 with a code past the table", {}, 491, {{1, "255"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows leave things behind that would spoil the next one, such as the open 471 or the linked
    // party 5, so each starts from a reset and a new party.
    PyCliReset();
    OwnParty(true);
    for (const auto& [id, fields] : c.before) Send(id, fields);
    // Read after the row's own preparation, so that only the message under test can make a
    // difference.
    const uint32_t flags = ctx->partyFlags, busy = ctx->busyCount;
    events.Take();
    log.Clear();
    Send(c.id, c.fields);
    EXPECT_EQ(PartyLogLines(), 1u);
    EXPECT_EQ(events.Events().size(), 0u);
    EXPECT_EQ(ctx->partyFlags, flags);
    EXPECT_EQ(ctx->busyCount, busy);
    EXPECT_EQ(PyCliGetPartyMemberCount(0), 3u);
    EXPECT_EQ(PyCliGetPlayerPartyId(), 5u);
  }
  // The parties' lists together stop at their cap.
  ctx->entryCount = PY_ENTRY_LIMIT;
  // Only the counter was raised, which saves filling the lists. A member, a follower and a named
  // agent are each refused, and the three lists together still hold just the three members.
  log.Clear();
  Send(464, {{1, "5"}, {2, "40"}, {3, "0"}});
  Send(455, {{1, "5"}, {2, "1"}, {3, "41"}, {4, "0"}, {5, "0"}});
  Send(452, {{1, "5"}, {2, "42"}, {3, "\"x\""}, {4, "0"}, {5, "0"}});
  EXPECT_EQ(PartyLogLines(), 3u);
  EXPECT_EQ(PyCliGetPartyMemberCount(0) + PyCliGetFollowerCount(0) + PyCliGetNamedAgentCount(0), 3u);
  // The count falls one below the limit and the next 464 takes that place, leaving members 2, 3
  // and 40.
  Send(469, {{1, "5"}, {2, "1"}});
  Send(464, {{1, "5"}, {2, "40"}, {3, "0"}});
  EXPECT_EQ(PyCliGetPartyMemberCount(0), 3u) << "a removal makes room";
}

// Every party message, for the game-session fuzz target.
TEST_F(PyCliTest, GameSessionSeeds) {
  // The order matters, as rows build on one another: the party made first is used by those after
  // it, and the second 484 names an entry that the first has just removed.
  const std::vector<std::pair<uint32_t, Fields>> messages = {
      {471, {{1, "5"}}},
      {464, {{1, "5"}, {2, "1"}, {3, "3"}}},
      {472, {{1, "5"}}},
      {439, {{1, "5"}, {2, "1"}}},
      {440, {{1, "3"}, {2, "1"}, {3, "\"b\""}, {4, "1"}, {5, "2"}, {6, "0"}}},
      {442, {{1, "255"}, {2, "6"}, {3, "\"c\""}, {4, "1"}, {5, "2"}, {6, "4"}}},
      {443, {}},
      {444, {{1, "3"}}},
      {441, {}},
      {445, {{1, "46"}}},
      {446, {}},
      {448, {{1, "2"}, {2, "1"}, {3, "\"t\""}}},
      {449, {{1, "250"}}},
      {450, {{1, "3"}}},
      {451, {{1, "1"}}},
      {452, {{1, "0"}, {2, "60"}, {3, "\"n\""}, {4, "1"}, {5, "2"}}},
      {453, {{1, "0"}, {2, "60"}}},
      {454, {{1, "0"}}},
      {455, {{1, "0"}, {2, "1"}, {3, "61"}, {4, "1"}, {5, "2"}}},
      {456, {{1, "0"}, {2, "1"}, {3, "61"}}},
      {457, {{1, "5"}}},
      {459, {{1, "5"}}},
      {458, {{1, "5"}}},
      {460, {{1, "5"}}},
      {458, {{1, "5"}}},
      {461, {{1, "5"}}},
      {457, {{1, "5"}}},
      {462, {{1, "5"}}},
      {463, {{1, "1"}}},
      {465, {{1, "0"}, {2, "1"}}},
      {466, {{1, "0"}, {2, "1"}}},
      {467, {{1, "0"}, {2, "1"}}},
      {468, {{1, "0"}, {2, "1"}}},
      {470, {{1, "0"}, {2, "1"}, {3, "1"}}},
      {469, {{1, "0"}, {2, "1"}}},
      {469, {{1, "65535"}, {2, "1"}}},
      {473, {{1, "\"x\""}}},
      {474, {}},
      {475, {{1, "70"}}},
      {476, {{2, "hex:01000200ffff"}}},
      {477, {}},
      {478, {{1, "1"}, {2, "1"}, {3, "\"m\""}}},
      {478, {{1, "0"}, {2, "0"}, {3, "\"\""}}},
      {447, {}},
      {447, {}},
      {479, {{1, "5"}, {2, "4"}}},
      {482, {{1, "65535"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "\"a\""}, {9, "\"b\""},
             {10, "7"}, {11, "8"}, {12, "9"}, {13, "10"}}},
      {483, {{1, "65535"}}},
      {480, {{1, "65535"}, {2, "65535"}}},
      {481, {{1, "65535"}, {2, "65535"}}},
      {485, {{1, "65535"}, {2, "1"}, {3, "2"}}},
      {487, {{1, "65535"}, {2, "1"}, {3, "2"}}},
      {484, {{1, "65535"}}},
      {484, {{1, "65535"}}},
      {488, {{1, "255"}}},
      {489, {{1, "\"r\""}}},
      {490, {{1, "3"}}},
      {491, {{1, "9"}}},
  };
  std::vector<std::vector<uint8_t>> records;
  // Each message goes to the client, and the same fields are encoded into a record for the seeds.
  // What the client does with them is not checked here.
  for (const auto& [id, fields] : messages) {
    Send(id, fields);
    records.push_back(wsseeds::Record(rig.table, id, fields));
  }
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession", {{"party-client", wsseeds::Whole(stream)},
                                         {"party-client-cut", wsseeds::Cut(stream)}});
}

}  // namespace party_test
