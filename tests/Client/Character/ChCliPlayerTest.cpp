// The character client's players, NPC records, agent slots and names through
// the world-state kit: the server's character messages go through the real
// packer and parser into the client in slot 11.
#include "Base/rtl/PropApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Proto/CharDataApi.h"
#include "support/FuzzSeeds.h"
#include "support/TestAssert.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/WsSeeds.h"

#include <string>
#include <vector>

namespace {

// A null text reads as "<null>", which keeps it apart from an empty name in the comparisons.
std::u16string Words(const wchar* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }
// Players keep two names, the plain one and this formatted one, and the tests build the expected
// display name from the same text id.
std::u16string DisplayName(const wchar* plain) { return TextFormatId(2729, 7, plain, 0); }
// The kit expects text fields in quotes, the form the numeric fields do not use.
std::string Quoted(const char* s) { return std::string("\"") + s + "\""; }

// Most tests send server messages through the helpers and then read the player, NPC record and
// agent slot tables, either through the ChCli accessors or straight from ctx. Player entries are
// indexed by player number and slots by agent id. Where a test needs state from a message it does
// not send, it writes the field in ctx itself and names that message beside it.
class ChCliPlayerTest : public WsKit {
 protected:
  void SetUp() override {
    MsCliStartup();
    WsKit::SetUp();
    ctx = ChCliGetContext();
    // The fatal checks end the set-up, so test bodies can use both contexts without testing them
    // again.
    ASSERT_NE(ctx, nullptr) << "the character block's factory made no client for the context";
    ASSERT_NE(MsCliGetContext(), nullptr);
  }

  // An agent of kind 1 made from `characterId`, as the agent message makes it.
  static void CreateCharacter(uint32_t agent, uint32_t characterId, uint32_t kind = 1) {
    CreateAgent(agent, kind, characterId);
  }
  // The agent world keeps one record pointer for each agent, and for kind 1 that is the client's
  // object. The cast is valid just for agents of that kind. A failed lookup is reported and gives
  // null.
  static ChCliBase* Object(uint32_t agent) {
    uint32_t kind = 0;
    void* record = nullptr;
    EXPECT_EQ(AgGetAgentKindData(agent, &kind, &record), 1);
    return static_cast<ChCliBase*>(record);
  }
  // This number lives in the mission client's context. It is not ctx->ownPlayerNumber, which
  // ChCliPlayerHasFlag11 reads.
  static void SetOwnPlayerNumber(uint32_t n) { MsCliGetContext()->playerNumber = n; }

  // Message 86: record n with five words, the level byte and the coded name.
  void SendNpcRecord(uint32_t n, uint32_t scaleTint, uint32_t primary, uint32_t level, const char* name) {
    // Fields 2 to 6 fill data words 0 to 4, so scaleTint is word 2. The primary profession goes to
    // word 5 and the level to word 7, while word 6 has no field here and stays 0.
    Send(86, {{1, std::to_string(n)},
              {2, "11"},
              {3, "12"},
              {4, std::to_string(scaleTint)},
              {5, "14"},
              {6, "15"},
              {7, std::to_string(primary)},
              {8, std::to_string(level)},
              {9, Quoted(name)}});
  }
  void SendComposites(uint32_t n, const std::vector<uint32_t>& ids) {
    // The ids travel as one block of 32-bit words in hex, in the order in which the composite walk
    // later returns them.
    Send(87, {{1, std::to_string(n)}, {3, WsHexWords(ids)}});
  }
  void SendPlayerName(uint32_t n, const char* name) { Send(88, {{1, std::to_string(n)}, {2, Quoted(name)}}); }
  void SendPlayer(uint32_t n, uint32_t agent, uint32_t appearance, uint32_t secondary, uint32_t flags,
                  const char* name) {
    // The appearance goes to word 3, the flags to word 4 and the secondary profession to word 6.
    // There is no field for the primary profession: the client takes it out of the appearance bits
    // and stores it in word 5.
    Send(89, {{1, std::to_string(n)},
              {2, std::to_string(agent)},
              {3, std::to_string(appearance)},
              {4, std::to_string(secondary)},
              {5, std::to_string(flags)},
              {6, "99"},
              {7, Quoted(name)}});
  }
  // Leader 0 means that the player belongs to no block.
  void SendLeader(uint32_t n, uint32_t leader) { Send(178, {{1, std::to_string(n)}, {2, std::to_string(leader)}}); }
  // The values are the numbers of the changed players in the order of their events, so a test sees
  // both who was reported and how often.
  std::vector<uint32_t> MemberEvents() {
    std::vector<uint32_t> values;
    for (const GameEvtKept* e : events.Of<GameEvtCharMemberChanged>()) values.push_back(e->Value());
    return values;
  }
  // The list is copied, so it stays valid when later messages change the block. The leader must
  // already be inside the table, since this index does not grow it.
  std::vector<uint32_t> Members(uint32_t leader) {
    const Array<uint32_t>& m = ctx->players[leader].block.members;
    return std::vector<uint32_t>(m.begin(), m.end());
  }

  ChCliContext* ctx = nullptr;
};

TEST_F(ChCliPlayerTest, FreshContextHasItsGrowthStepsAndUnsetPoints) {
  const struct {
    const char* what;
    uint32_t step, expected;
  } kSteps[] = {
      {"players", ctx->players.Step(), 3},
      {"NPC records", ctx->npcRecords.Step(), 5},
      {"agent slots", ctx->slots.Step(), 4},
      {"markers", ctx->markers.Step(), 6},
      {"titles", ctx->titles.Step(), 6},
      {"title ranks", ctx->titleRanks.Step(), 21},
      {"chat text", ctx->chatText.Step(), 128},
      {"speech text", ctx->speechText.Step(), 128},
      {"NPC party", ctx->npcParty.Step(), 21},
      {"text list", ctx->textList.Step(), 32},
      {"location tags", ctx->locationTags.Step(), 8},
      {"observed records", ctx->observed.Step(), 4},
      {"pending scores", ctx->pendingScores.Step(), 64},
  };
  for (const auto& s : kSteps) EXPECT_EQ(s.step, s.expected) << s.what;
  for (const AgPos& p : {ctx->waypoint, ctx->lastSentPosition}) {
    // An unset point is told by AgPosIsSet, while its plane and extra words are still plain zeros.
    EXPECT_FALSE(AgPosIsSet(p));
    EXPECT_EQ(p.plane | p.extra, 0u);
  }
  EXPECT_EQ(ctx->players.Count() + ctx->npcRecords.Count() + ctx->slots.Count(), 0u);

  // Kind 1 belongs to the client: its object holds the agent and its base id.
  CreateCharacter(30, CH_CLI_ID_NPC + 4);
  const ChCliBase* obj = Object(30);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->agentId, 30u);
  EXPECT_EQ(obj->baseId, CH_CLI_ID_NPC + 4);
  EXPECT_EQ(obj->overrideId, 0u);
  // The object is the first one made, so it is also the head of the context's list.
  EXPECT_EQ(ctx->charObjects, obj);
}

TEST_F(ChCliPlayerTest, CharacterObjectsLeaveTheListWithTheirAgents) {
  // Walks the list from its head and checks on the way that the head has no predecessor and that
  // each neighbour points back, so a removal that repairs one direction alone is noticed.
  auto listed = [this] {
    std::vector<uint32_t> agents;
    if (ctx->charObjects) EXPECT_EQ(ctx->charObjects->prev, nullptr);
    for (const ChCliBase* o = ctx->charObjects; o; o = o->next) {
      if (o->next) EXPECT_EQ(o->next->prev, o) << "links agree";
      agents.push_back(o->agentId);
    }
    return agents;
  };
  for (uint32_t agent : {30u, 31u, 32u, 33u}) CreateCharacter(agent, CH_CLI_ID_NPC + 1);
  AgClockAdvance(0);
  // New objects go in at the front, so the list runs from the newest agent to the oldest.
  EXPECT_EQ(listed(), (std::vector<uint32_t>{33, 32, 31, 30}));
  ctx->ownObject = Object(31);
  // With the list at 33, 32, 31, 30 the three removals hit the middle, then the head, then the
  // tail, and leave 32 by itself. Agent 31 goes first because the own object points at it.
  for (uint32_t agent : {31u, 33u, 30u}) {
    AgRemoveAgent(agent);
    AgClockAdvance(0);
  }
  EXPECT_EQ(listed(), std::vector<uint32_t>{32});
  EXPECT_EQ(ctx->ownObject, nullptr) << "the own object went with its agent";
}

TEST_F(ChCliPlayerTest, GrowingAccessorsGrowToTheNumberAndOthersDoNot) {
  // Asking for player 5 grows the table to hold that index, which makes six entries, 0 to 5.
  EXPECT_EQ(ChCliGetPlayerAgent(5), 0u);
  ASSERT_EQ(ctx->players.Count(), 6u);
  for (const ChCliPlayerEntry& e : ctx->players) {
    // OR-ing the words gives 0 just when each of them is 0, so one comparison covers the whole
    // entry.
    EXPECT_EQ(e.agentId | e.leader | e.value | e.block.playerNumber | e.block.value, 0u);
    for (uint32_t w : e.character.data) EXPECT_EQ(w, 0u);
    EXPECT_FALSE(e.plainName.IsSet());
    EXPECT_FALSE(e.character.name.IsSet());
    EXPECT_EQ(e.block.members.Step(), 64u);
    EXPECT_EQ(e.block.members.Count(), 0u);
  }
  ASSERT_NE(ChCliGetAgentChar2(7), nullptr);
  EXPECT_EQ(ctx->players.Count(), 8u);

  // Readers past the end answer null or 0 and leave the table alone.
  EXPECT_EQ(ChCliGetPlayerEntryName(20), nullptr);
  EXPECT_EQ(ChCliGetCharName(20), nullptr);
  EXPECT_EQ(ChCliGetCharNameText(20), nullptr);
  EXPECT_EQ(ChCliGetPlayerValue(20), 0u);
  // A number the server cannot send answers as past the end.
  EXPECT_EQ(ChCliGetPlayerAgent(70000), 0u);
  EXPECT_EQ(ChCliGetAgentChar2(70000), nullptr);
  EXPECT_EQ(ctx->players.Count(), 8u);
  EXPECT_EQ(ctx->players.Count(), 8u);
}

// Servers send 32-bit player numbers (the mission's own number in 414, party
// members): one above the largest number is logged and names nobody, on
// every reader and on the messages that look the own character up.
TEST_F(ChCliPlayerTest, NumbersAboveTheLargestAreLoggedAndNameNobody) {
  // The second value matters for the growth arithmetic: 0xFFFFFFFF plus one wraps to 0 in 32 bits,
  // so a check made on the needed count would let it through.
  for (const uint32_t n : {0x10000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    log.Clear();
    EXPECT_EQ(ChCliGetPlayerAgent(n), 0u);
    EXPECT_EQ(ChCliGetAgentChar2(n), nullptr);
    EXPECT_EQ(ChCliGetPlayerEntryName(n), nullptr);
    EXPECT_EQ(ChCliGetCharNameText(n), nullptr);
    EXPECT_EQ(ChCliGetPlayerValue(n), 0u);
    // Several of the readers above log under this same prefix, so the test asks for at least one
    // line.
    EXPECT_GE(log.Count("ChCliGetPlayerEntry (player"), 1u);
    EXPECT_EQ(ctx->players.Count(), 0u);

    SetOwnPlayerNumber(n);
    events.Take();
    // Message 191 looks the own character up by the number just set. With no such player it must
    // raise no view event.
    Send(191, {{1, "7"}});
    EXPECT_EQ(events.Of<GameEvtCharViewCreated>().size(), 0u);
    EXPECT_EQ(ChCliGetPlayerAgentId(), 0u);
    EXPECT_EQ(ChCliGetPlayerCharRecord(), nullptr);
  }
  // The number is set back to 0, so teardown does not run with an own player that cannot exist.
  SetOwnPlayerNumber(0);
}

TEST_F(ChCliPlayerTest, FindPlayerByNameComparesWholeNamesFromPlayerOne) {
  EXPECT_EQ(ChCliFindPlayerByName(u"Ann"), 0u) << "empty table";
  SendPlayerName(0, "Ann");
  // Entry 0 is not searched, because 0 is the answer for "not found" and could not be told from a
  // hit.
  EXPECT_EQ(ChCliFindPlayerByName(u"Ann"), 0u) << "a table of one entry";
  SendPlayerName(2, "Bob");
  SendPlayerName(3, "bob");
  SendPlayerName(4, "Bobby");
  // Players 2 and 5 share a name, and the search returns the lower number. Player 1 was made by
  // growth and has no name, so the empty search text below must not match it.
  SendPlayerName(5, "Bob");
  const struct {
    const char16_t* name;
    uint32_t expected;
  } kCases[] = {
      {u"Bob", 2}, {u"bob", 3}, {u"Bobby", 4}, {u"Bo", 0}, {u"Bobb", 0}, {u"Ann", 0}, {u"", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(ChCliFindPlayerByName(c.name), c.expected) << Words(c.name).size();
  EXPECT_EQ(ChCliFindPlayerByName(nullptr), 0u);
}

TEST_F(ChCliPlayerTest, CharNameTextPrefersTheOwnNameForTheOwnNumber) {
  SetOwnPlayerNumber(4);
  EXPECT_EQ(ChCliGetCharNameText(4), nullptr) << "no entry and no own name";
  EXPECT_EQ(ChCliGetOwnName(), nullptr);
  ctx->ownName.Set(u"Myself");  // message 176
  EXPECT_EQ(Words(ChCliGetCharNameText(4)), u"Myself") << "even without an entry for the number";
  // The own name is answered without touching the table, so asking for player 4 creates no entry.
  EXPECT_EQ(ctx->players.Count(), 0u);
  EXPECT_EQ(Words(ChCliGetOwnName()), u"Myself");

  ctx->ownName.Clear();
  SendPlayerName(4, "Dee");
  SendPlayerName(6, "Eve");
  EXPECT_EQ(Words(ChCliGetCharNameText(4)), DisplayName(u"Dee")) << "before the own name";
  ctx->ownName.Set(u"Myself");
  EXPECT_EQ(Words(ChCliGetCharNameText(4)), u"Myself");
  EXPECT_EQ(Words(ChCliGetCharNameText(6)), DisplayName(u"Eve")) << "another player keeps its display name";
  // The own name replaces the display text alone. The entry's plain name is still what the server
  // sent.
  EXPECT_EQ(Words(ChCliGetPlayerEntryName(4)), u"Dee") << "the plain name is the entry's";
}

TEST_F(ChCliPlayerTest, AgentNamesInTheirOrder) {
  SendNpcRecord(3, 0, 1, 5, "Npc");
  SendPlayerName(2, "Pat");
  SendPlayer(4, 41, 0, 0, 0, "Own");
  SetOwnPlayerNumber(4);
  CreateCharacter(40, CH_CLI_ID_NPC + 3);     // an NPC
  CreateCharacter(41, CH_CLI_ID_PLAYER + 4);  // the own character
  CreateCharacter(42, CH_CLI_ID_PLAYER + 2);  // another player
  CreateCharacter(43, CH_CLI_ID_NPC + 3);     // an NPC named by its slot
  CreateCharacter(44, CH_CLI_ID_NPC + 3);     // an NPC whose slot name is empty
  ctx->ownName.Set(u"Myself");
  // Slots are indexed by agent id, so 45 entries are needed to reach agent 44.
  ctx->slots.GrowToCount(45);  // message 156
  ctx->slots[43].name.Set(u"Slot name");
  ctx->slots[44].name.Set(u"");
  const std::u16string placeholder = TextFromId(TextIdPlaceholder);

  // The own name comes first, then the agent's slot name, then the name stored for its base id.
  // Agents 43 and 44 share NPC record 3 with agent 40, so "Npc" in their rows would show that the
  // slot was passed over.
  const struct {
    const char* what;
    uint32_t agent;
    std::u16string expected;
  } kCases[] = {
      {"own agent, own name set", 41, u"Myself"},         {"slot name", 43, u"Slot name"},
      {"empty slot name counts as set", 44, u""},         {"NPC record of the base id", 40, u"Npc"},
      {"player's display name", 42, DisplayName(u"Pat")}, {"unknown to the agent world", 77, placeholder},
  };
  for (const auto& c : kCases) EXPECT_EQ(Words(ChCliGetAgentName(c.agent)), c.expected) << c.what;

  ctx->ownName.Clear();
  EXPECT_EQ(Words(ChCliGetAgentName(41)), DisplayName(u"Own")) << "own agent without the own name";
  // The override changes which record is shown, but the name still comes from record 3 and not
  // from player 2.
  Object(40)->overrideId = CH_CLI_ID_PLAYER + 2;
  EXPECT_EQ(Words(ChCliGetAgentName(40)), u"Npc") << "names come from the base id";
}

TEST_F(ChCliPlayerTest, NpcRecordsThroughTheirAgents) {
  SendNpcRecord(7, 0x50112233, 4, 12, "Seven");
  SendComposites(7, {101, 102, 103, 104});
  SendNpcRecord(9, 0x64000000, 2, 20, "Nine");
  CreateCharacter(30, CH_CLI_ID_NPC + 7);

  const ChCliCharRecord* rec = ChCliGetAgentCharRecord(30);
  ASSERT_EQ(rec, ChCliGetCharEntryById(CH_CLI_ID_NPC + 7));
  // Words 0 to 4 are the message's five values, word 5 is the primary profession 4, word 6 stays 0
  // and word 7 is the level 12.
  const uint32_t expected[8] = {11, 12, 0x50112233, 14, 15, 4, 0, 12};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(rec->data[i], expected[i]) << "word " << i;
  EXPECT_EQ(Words(rec->name.Get()), u"Seven");
  EXPECT_EQ(ChCliGetAgentScaleTint(30), 0x50112233u);

  // The slot's override counts only with a non-zero top byte.
  ctx->slots.GrowToCount(31);  // message 155
  ctx->slots[30].scaleTint = 0x00FFFFFF;
  EXPECT_EQ(ChCliGetAgentScaleTint(30), 0x50112233u) << "zero top byte";
  // The top byte is now 0x78, so the slot's value wins over the record's 0x50112233.
  ctx->slots[30].scaleTint = 0x78000001;
  EXPECT_EQ(ChCliGetAgentScaleTint(30), 0x78000001u);

  EXPECT_EQ(ChCliGetAgentLevel(30), 12u) << "slot level 0";
  ctx->slots[30].level = 17;
  // A slot level other than 0 wins over the level 12 of the NPC record.
  EXPECT_EQ(ChCliGetAgentLevel(30), 17u);

  // The composite walk skips the ids whose mask bit is set.
  const struct {
    uint32_t mask;
    // Bit k of the mask hides the composite at index k: mask 0x5 has bits 0 and 2 set, so 101 and
    // 103 are skipped and 102 and 104 remain.
    std::vector<uint32_t> ids;
  } kWalks[] = {{0, {101, 102, 103, 104}}, {0x5, {102, 104}}, {0xF, {}}, {0x8, {101, 102, 103}}};
  for (const auto& w : kWalks) {
    Object(30)->compositeMask = w.mask;
    std::vector<uint32_t> seen;
    // Cursor and value start fresh for each mask, because the walk goes on from wherever the
    // cursor stands.
    uint32_t cursor = 0, value = 0;
    while (CharCliCharacterEnumCompositeData(30, &cursor, &value)) seen.push_back(value);
    EXPECT_EQ(seen, w.ids) << "mask " << w.mask;
  }

  // The override id is shown instead of the base id.
  Object(30)->overrideId = CH_CLI_ID_NPC + 9;
  EXPECT_EQ(ChCliGetAgentCharRecord(30), ChCliGetCharEntryById(CH_CLI_ID_NPC + 9));
  EXPECT_EQ(ChCliGetAgentBaseRecord(30), ChCliGetCharEntryById(CH_CLI_ID_NPC + 7));
  ctx->slots[30].level = 0;
  // The slot level was put back to 0, so the level comes from the shown record 9, which has 20,
  // and not from base record 7 with 12.
  EXPECT_EQ(ChCliGetAgentLevel(30), 20u);
  uint32_t cursor = 0, value = 0;
  EXPECT_EQ(CharCliCharacterEnumCompositeData(30, &cursor, &value), 0) << "record 9 has no composites";

  // Message 86 again empties the composite list.
  Object(30)->overrideId = 0;
  SendNpcRecord(7, 0x50112233, 4, 12, "Seven");
  // Message 86 rewrites the whole record, so the composites have to be sent again after it.
  EXPECT_EQ(ChCliGetCharEntryById(CH_CLI_ID_NPC + 7)->composites.Count(), 0u);
}

TEST_F(ChCliPlayerTest, PlayerCharactersThroughTheirAgents) {
  SendPlayer(3, 50, CharDataSetField(3, 6), 2, 0, "Zed");
  CreateCharacter(50, CH_CLI_ID_PLAYER + 3);
  ctx->slots.GrowToCount(51);
  // This tint has a non-zero top byte and would win for an NPC. For a player the tint in the
  // character data is taken instead.
  ctx->slots[50].scaleTint = 0x78000000;
  ctx->players[3].character.data[CH_CLI_DATA_SCALE_TINT] = 0x64000000;
  EXPECT_EQ(ChCliGetAgentCharRecord(50), ChCliGetAgentChar2(3));
  EXPECT_EQ(ChCliGetAgentScaleTint(50), 0x64000000u) << "a player's data wins over the slot";
  uint32_t cursor = 0, value = 0;
  EXPECT_EQ(CharCliCharacterEnumCompositeData(50, &cursor, &value), 0) << "no composites for a player";

  // An agent whose id names no record (not sent yet, or of no character
  // kind) reads as an empty record.
  CreateCharacter(62, CH_CLI_ID_NPC + 500);
  CreateCharacter(63, 0x50000001);
  for (uint32_t agent : {62u, 63u}) {
    const ChCliCharRecord* none = ChCliGetAgentCharRecord(agent);
    ASSERT_NE(none, nullptr);
    for (uint32_t w : none->data) EXPECT_EQ(w, 0u) << agent;
    EXPECT_EQ(none->name.Get(), nullptr) << agent;
    EXPECT_EQ(ChCliGetAgentScaleTint(agent) | ChCliGetAgentLevel(agent), 0u) << agent;
    // These agents exist but have no record, so their name is null. An agent unknown to the agent
    // world gets the placeholder text instead.
    EXPECT_EQ(ChCliGetAgentName(agent), nullptr) << agent;
    EXPECT_EQ(CharCliCharacterEnumCompositeData(agent, &cursor, &value), 0) << agent;
  }
  EXPECT_EQ(ctx->npcRecords.Count(), 0u) << "nothing grows";

  // Faults of the program's callers.
  CreateCharacter(60, 5, 5);  // a cinematic agent
  EXPECT_XQ_ASSERT(ChCliGetAgentCharRecord(60), "not a character");
  EXPECT_XQ_ASSERT(ChCliGetAgentCharRecord(61), "not a character");
  EXPECT_XQ_ASSERT(ChCliGetCharEntryById(0x40000001), "not a character id");
  // Reading through an agent forgives a record that was not sent, but asking for it directly by id
  // is a caller's fault and asserts.
  EXPECT_XQ_ASSERT(ChCliGetCharEntryById(CH_CLI_ID_NPC + 40), "past the table");
  // The slot has five words and five objects, indexed 0 to 4, so 5 is the first index out of
  // range.
  EXPECT_XQ_ASSERT(ChCliGetAgentSlotWord(50, 5), "slot word");
  EXPECT_XQ_ASSERT(ChCliGetAgentSlotObject(50, 5), "slot word");
}

TEST_F(ChCliPlayerTest, AgentSlotWords) {
  ctx->slots.GrowToCount(9);
  ctx->slots[8].word0 = 0xA0;
  // Each array gets its own base value, so reading the wrong array or the wrong index gives a
  // number that does not match.
  for (uint32_t i = 0; i < 5; ++i) ctx->slots[8].words[i] = 0xB0 + i, ctx->slots[8].objects[i] = 0xC0 + i;
  EXPECT_EQ(ChCliGetAgentSlot(8), 0xA0u);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ChCliGetAgentSlotWord(8, i), 0xB0 + i);
    EXPECT_EQ(ChCliGetAgentSlotObject(8, i), 0xC0 + i);
  }
  // An agent whose slot the server has not reached yet reads zeros.
  EXPECT_EQ(ChCliGetAgentSlot(9) | ChCliGetAgentSlotWord(40, 4) | ChCliGetAgentSlotObject(40, 0), 0u);
  // Reading slots 9 and 40 answered zeros without growing the table.
  EXPECT_EQ(ctx->slots.Count(), 9u);
}

TEST_F(ChCliPlayerTest, PlayerMessages) {
  // The first field puts primary profession 7 into the appearance, and the second shows that other
  // appearance bits do not disturb it.
  const uint32_t appearance = CharDataSetField(3, 7) | CharDataSetField(6, 1);
  SendPlayer(2, 45, appearance, 3, 0x800, "Quinn");
  const ChCliPlayerEntry& e = ctx->players[2];
  EXPECT_EQ(e.agentId, 45u);
  // Word 4 is the sent 0x800 with the agent flag 0x8 added, giving 0x808. Word 5 is the 7 taken
  // out of the appearance, and word 6 is the secondary profession 3.
  const uint32_t expected[8] = {0, 0, 0, appearance, 0x808, 7, 3, 0};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(e.character.data[i], expected[i]) << "word " << i;
  EXPECT_EQ(Words(e.plainName.Get()), u"Quinn");
  EXPECT_EQ(Words(e.character.name.Get()), DisplayName(u"Quinn"));
  std::vector<MsgRecordedCall> calls = av->CallsOf("AvSetAgentProfessions");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), 3u);
  EXPECT_EQ(calls[0].args[0].u32, 45u);
  EXPECT_EQ(calls[0].args[1].u32, 7u);
  EXPECT_EQ(calls[0].args[2].u32, 3u);
  SendPlayer(3, 0, appearance, 3, 0, "Nobody");
  EXPECT_EQ(av->CallsOf("AvSetAgentProfessions").size(), 1u) << "no agent, nothing for the view";
  // The flag is set by message 89 itself, even when the agent it carries is 0.
  EXPECT_EQ(ctx->players[3].character.data[CH_CLI_DATA_FLAGS], CH_CLI_FLAG_HAS_AGENT);

  // 88 clears the agent and the data and renames.
  SendPlayerName(2, "Rae");
  EXPECT_EQ(ctx->players[2].agentId, 0u);
  for (uint32_t w : ctx->players[2].character.data) EXPECT_EQ(w, 0u);
  EXPECT_EQ(Words(ctx->players[2].plainName.Get()), u"Rae");
  EXPECT_EQ(Words(ctx->players[2].character.name.Get()), DisplayName(u"Rae"));

  // 90 keeps only the names.
  SendPlayer(2, 46, appearance, 3, 0, "Rae");
  ctx->players[2].value = 9;  // message 245
  // Player 4 joins the block of player 2 and message 177 gives that block its numbers, so message
  // 90 has something in each field to clear.
  SendLeader(4, 2);
  Send(177, {{1, "2"}, {2, "8"}});
  Send(90, {{1, "2"}});
  const ChCliPlayerEntry& cleared = ctx->players[2];
  EXPECT_EQ(cleared.agentId | cleared.value | cleared.leader | cleared.block.playerNumber | cleared.block.value, 0u);
  EXPECT_EQ(cleared.block.members.Count(), 0u);
  for (uint32_t w : cleared.character.data) EXPECT_EQ(w, 0u);
  EXPECT_EQ(Words(cleared.plainName.Get()), u"Rae");
  EXPECT_EQ(Words(cleared.character.name.Get()), DisplayName(u"Rae"));
}

TEST_F(ChCliPlayerTest, MemberBlocks) {
  SendLeader(2, 1);
  EXPECT_EQ(MemberEvents(), std::vector<uint32_t>{2});
  SendLeader(3, 1);
  SendLeader(4, 1);
  EXPECT_EQ(Members(1), (std::vector<uint32_t>{2, 3, 4}));
  EXPECT_EQ(ctx->players[3].leader, 1u);
  events.Take();

  SendLeader(3, 1);
  EXPECT_TRUE(MemberEvents().empty()) << "the same leader changes nothing";
  EXPECT_EQ(Members(1), (std::vector<uint32_t>{2, 3, 4}));

  // Message 177 sets the leader's block and then reports the members, not the leader, with one
  // event for each.
  Send(177, {{1, "1"}, {2, "9"}});
  EXPECT_EQ(MemberEvents(), (std::vector<uint32_t>{2, 3, 4})) << "once per member";
  EXPECT_EQ(ctx->players[1].block.playerNumber, 1u);
  EXPECT_EQ(ctx->players[1].block.value, 9u);
  events.Take();

  // The first occurrence goes and the last member takes its place.
  SendLeader(2, 6);
  EXPECT_EQ(MemberEvents(), std::vector<uint32_t>{2});
  // Taking 2 out of {2, 3, 4} moves the last member, 4, into its place and gives {4, 3}. Callers
  // cannot rely on members keeping their joining order.
  EXPECT_EQ(Members(1), (std::vector<uint32_t>{4, 3}));
  EXPECT_EQ(Members(6), std::vector<uint32_t>{2});
  // Leader 6 did not exist yet, so naming it grew the table to seven entries.
  EXPECT_EQ(ctx->players.Count(), 7u);
  // A member's block is found through its leader: player 3 still follows 1, while player 2 now
  // follows 6.
  EXPECT_EQ(ChCliGetPlayerEntryBlock(3), &ctx->players[1].block);
  EXPECT_EQ(ChCliGetPlayerEntryBlock(2), &ctx->players[6].block);
  EXPECT_XQ_ASSERT(ChCliGetPlayerEntryBlock(7), "past the table");

  // Leaving for no leader, and a player who leaves the instance, leave no trace in the block.
  SendLeader(4, 0);
  EXPECT_EQ(Members(1), std::vector<uint32_t>{3});
  Send(90, {{1, "3"}});
  EXPECT_EQ(Members(1), std::vector<uint32_t>{});
  // Message 90 also reset the leader of player 3 to 0. Joining leader 1 again therefore counts as
  // a change, and the player is added once.
  SendLeader(3, 1);
  EXPECT_EQ(Members(1), std::vector<uint32_t>{3}) << "listed once after coming back";
}

TEST_F(ChCliPlayerTest, PlayerRecordAndThePlayerOfAnAgent) {
  SetOwnPlayerNumber(2);
  EXPECT_EQ(ChCliGetPlayerCharRecord(), nullptr);
  EXPECT_EQ(ChCliGetPlayerAgentId(), 0u);
  SendPlayerName(2, "Own");
  // Message 88 gives player 2 a name but no agent, and that is not enough to count as the own
  // character.
  EXPECT_EQ(ChCliGetPlayerCharRecord(), nullptr) << "no own character yet";
  SendPlayer(2, 40, 0, 0, 0x800, "Own");
  SendPlayer(5, 44, 0, 0, 0, "Other");
  EXPECT_EQ(ChCliGetPlayerCharRecord(), ChCliGetAgentChar2(2));
  EXPECT_EQ(ChCliGetPlayerAgentId(), 40u);
  CreateCharacter(60, CH_CLI_ID_NPC + 1);
  // Agent 60 is an NPC and agent 99 is unknown. Agent 0 must also give 0, although several entries
  // in the table have 0 as their agent.
  const struct { uint32_t agent, player; } kCases[] = {{40, 2}, {44, 5}, {60, 0}, {0, 0}, {99, 0}};
  for (const auto& c : kCases) EXPECT_EQ(ChCliGetPlayerNumberOfAgent(c.agent), c.player) << c.agent;

  EXPECT_EQ(ChCliPlayerHasFlag11(), 0) << "no own player number yet";
  ctx->ownPlayerNumber = 2;
  // Flag 11 is the bit 0x800 that message 89 carried for player 2. Player 5 was sent without it.
  EXPECT_EQ(ChCliPlayerHasFlag11(), 1);
  ctx->ownPlayerNumber = 5;
  EXPECT_EQ(ChCliPlayerHasFlag11(), 0);
}

TEST_F(ChCliPlayerTest, RefusedNumbersAreLoggedOnceAndGrowNothing) {
  // 65536 is the first record number refused. In the third row the player number 3 is fine and the
  // agent is not, and the message must be refused before the table grows for player 3.
  const struct {
    uint32_t id;
    std::vector<LoopbackFieldValue> fields;
    const char* line;
  } kCases[] = {
      {88, {{1, "70000"}, {2, "\"Far\""}}, "ChCliSetPlayerName (player 70000)"},
      {89, {{1, "70000"}, {2, "5"}, {7, "\"Far\""}}, "ChCliSetPlayer (player 70000)"},
      {89, {{1, "3"}, {2, "70000"}, {7, "\"Far\""}}, "ChCliSetPlayer (agent 70000)"},
      {90, {{1, "70000"}}, "ChCliClearPlayer (player 70000)"},
      {86, {{1, "65536"}, {9, "\"Far\""}}, "ChCliSetNpcRecord (record 65536)"},
      {87, {{1, "65536"}, {3, WsHexWords({1, 2})}}, "ChCliSetNpcComposites (record 65536)"},
  };
  for (const auto& c : kCases) {
    log.Clear();
    Send(c.id, c.fields);
    size_t lines = 0;
    // The comparison gives true or false and adds 1 or 0, so the sum is the number of log lines
    // that hold the text.
    for (const std::string& l : log.Lines()) lines += l.find(c.line) != std::string::npos;
    EXPECT_EQ(lines, 1u) << c.line;
    EXPECT_EQ(ctx->players.Count() + ctx->npcRecords.Count(), 0u) << c.line;
  }
  EXPECT_EQ(av->CallsOf("AvSetAgentProfessions").size(), 0u);
}

TEST_F(ChCliPlayerTest, AFullContextEndsWithoutLeaks) {
  // Destroying a null context is allowed and does nothing.
  ChCliContextDestroy(nullptr);
  PropSet* const saved = ExeGetContext();
  PropSet* const other = PropCreate(PROP_FLAG_INTERACTIVE);
  // The test works in a property set of its own, so it can destroy a filled context while the
  // fixture's context stays untouched for teardown.
  ExeSetContext(other);
  ChCliContext* c = ChCliGetContext();
  ASSERT_NE(c, nullptr);
  const uint32_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint32_t composites[3] = {7, 8, 9};
  for (uint32_t n = 0; n < 40; ++n) {
    ChCliSetNpcRecord(n, data, u"Npc");
    ChCliSetNpcComposites(n, 3, composites);
    ChCliSetPlayer(n, 100 + n, data, u"Player");
    // Players 4 to 7 get leader 1, 8 to 11 get leader 2, and so on up to leader 9, while 0 to 3
    // get leader 0 and join nobody. Clearing player 7 afterwards takes a member out of a filled
    // block.
    ChCliSetLeader(n, n / 4);
  }
  ChCliClearPlayer(7);
  c->slots.GrowToCount(50);
  // Each slot gets a text of its own, as do the lists below, so a destructor that misses one of
  // these arrays leaves memory behind.
  for (ChCliAgentSlot& s : c->slots) s.name.Set(u"Slot");
  c->ownName.Set(u"Own");
  c->textList.AddNew()->text.Set(u"Text");
  c->titleRanks.AddNew()->text.Set(u"Rank");
  c->missions.AddNew()->text.Set(u"Mission");
  // The record is handed over as a bare pointer and not deleted here, so the context has to free
  // it.
  c->pendingTitle = new ChCliTitleRecord;
  c->grid.bytes.GrowToCount(100);
  c->chatText.GrowToCount(10);
  for (uint32_t agent = 1; agent <= 5; ++agent) CreateCharacter(agent, CH_CLI_ID_PLAYER + agent);
  // The fixture's context is made current again before the other one is destroyed, so the current
  // context never points at a destroyed set.
  ExeSetContext(saved);
  PropDestroy(other);  // the leak check of the sanitizer build tells the rest
}

// ---- Game-session seeds ---------------------------------------------------------------------

// Every message of the players, NPC records and member blocks, the refusals among them.
struct ChCliSeedMessage {
  uint32_t id;
  std::vector<LoopbackFieldValue> fields;
};

// The list is built once, on the first call, and handed out by reference. Its order matters:
// players 2 and 5 join leader 4, one join is repeated to take the path without a change, and then
// the member 2 and the leader 4 are cleared. The refused numbers come last.
const std::vector<ChCliSeedMessage>& ChCliPlayerSeedSession() {
  static const std::vector<ChCliSeedMessage> kSession = {
      {86, {{1, "3"}, {2, "1"}, {3, "2"}, {4, "1342177280"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "\"Npc\""}}},
      {87, {{1, "3"}, {3, "hex:0100000002000000"}}},
      {88, {{1, "2"}, {2, "\"Named\""}}},
      {89, {{1, "4"}, {2, "40"}, {3, "7340032"}, {4, "2"}, {5, "2048"}, {6, "1"}, {7, "\"Player\""}}},
      {89, {{1, "5"}, {7, "\"Agentless\""}}},
      {178, {{1, "2"}, {2, "4"}}},
      {178, {{1, "5"}, {2, "4"}}},
      {178, {{1, "5"}, {2, "4"}}},
      {177, {{1, "4"}, {2, "9"}}},
      {90, {{1, "2"}}},
      {90, {{1, "4"}}},
      {86, {{1, "65536"}, {9, "\"Far\""}}},
      {87, {{1, "65536"}, {3, "hex:01000000"}}},
      {88, {{1, "70000"}, {2, "\"Far\""}}},
      {89, {{1, "70000"}, {2, "41"}, {7, "\"Far\""}}},
      {89, {{1, "6"}, {2, "70000"}, {7, "\"Far\""}}},
      {90, {{1, "70000"}}},
  };
  return kSession;
}

TEST_F(ChCliPlayerTest, GameSessionSeeds) {
  std::vector<std::vector<uint8_t>> records;
  for (const ChCliSeedMessage& m : ChCliPlayerSeedSession()) {
    // The live client handles each message before it is recorded, so the counts below describe the
    // same session that goes into the seed.
    Send(m.id, m.fields);
    records.push_back(wsseeds::Record(rig.table, m.id, m.fields));
  }
  // The highest accepted player is 5, which makes six entries. Player 6 came with a refused agent
  // and 70000 is out of range, so neither grew the table. In the same way record 3 makes four NPC
  // records.
  EXPECT_EQ(ctx->players.Count(), 6u) << "the session's players, past its refusals";
  EXPECT_EQ(ctx->npcRecords.Count(), 4u);
  EXPECT_EQ(Members(4), std::vector<uint32_t>{}) << "the leader left the instance, its block with it";
  EXPECT_EQ(ctx->players[4].agentId, 0u);
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  // An empty stream would make a worthless seed, so the test stops before comparing it.
  ASSERT_FALSE(stream.empty());
  // The same stream is kept twice, once whole and once cut, so the fuzz target also starts from a
  // session that breaks off.
  ExpectFuzzSeedsCurrent("GameSession", {{"character-client", wsseeds::Whole(stream)},
                                         {"character-client-cut", wsseeds::Cut(stream)}});
}

}  // namespace
