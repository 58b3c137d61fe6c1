// The character API's own messages through the world-state kit: each server
// message goes through the real packer and parser into the client in slot
// 11, and what the windows and the agent view receive is checked.
#include "Base/rtl/FileApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/FuzzSeeds.h"
#include "support/TestAssert.h"
#include "support/worldstate/ChCliKit.h"
#include "support/worldstate/WsSeeds.h"

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks what single server messages leave behind in the character client: records broadcast to
// listeners, values held in the client context, and calls made on the agent view. A test sends a
// message by number with its fields as text, then reads the event recorder, the log, the context
// or the recorded view calls. Those recorders accumulate within a test, so exact counts depend on
// emptying them before the message of interest. Refusals are checked from both sides: one log line
// appears and the state stays as it was. The closing test replays a mixed session and packs it
// into fuzz seeds.
std::u16string ApiWords(const wchar* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// Adds typed access to the kit's recorded events and log. The members are public because the check
// lambdas in the notice table are not members: they get the fixture as a pointer and can reach
// only what it exposes.
class ChCliApiTest : public ChCliKit {
 public:
  // The kept records of event E.
  template <class E>
  std::vector<const typename E::Record*> Recs() {
    // The records are borrowed from the recorder's kept events, in the order they were broadcast.
    // Read them before the recorder is emptied.
    std::vector<const typename E::Record*> out;
    for (const GameEvtKept* e : events.Of<E>()) out.push_back(e->template RecordAs<E>());
    return out;
  }
  // Counts lines that contain op anywhere, so a line naming it twice counts once, and a name that
  // is the beginning of a longer one also matches the longer one's lines. The count covers
  // everything since the last log.Clear().
  size_t ApiLogLines(const char* op) const {
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line.find(op) != std::string::npos;
    return n;
  }
  WsEventRecorder& Ev() { return events; }
};

using Fields = std::vector<LoopbackFieldValue>;

// One message each, and what it leaves behind.
struct NoticeCase {
  const char* name;
  uint32_t id;
  Fields fields;
  // Runs right after the message is sent, with the recorder holding that message's events alone.
  std::function<void(ChCliApiTest*)> check;
};

TEST_F(ChCliApiTest, NoticesBroadcastTheirRecords) {

  // Float fields are written as the decimal value of their bit pattern: 1069547520 is 0x3FC00000,
  // which is 1.5f, and 1073741824 is 0x40000000, which is 2.0f. A handler that converted the
  // integer instead of reinterpreting it would fail the first rows.
  const std::vector<NoticeCase> cases = {
      {"69 words unchanged", 69, {{1, "1069547520"}, {2, "1073741824"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCinematicAmount>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->amount, 1.5f);
         EXPECT_EQ(r[0]->seconds, 2.0f);
       }},
      {"70 floats, agent last", 70, {{1, "1069547520"}, {2, "1073741824"}, {3, "77"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharAgentNotice>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->amplitude, 1.5f);
         EXPECT_EQ(r[0]->seconds, 2.0f);
         EXPECT_EQ(r[0]->agent, 77u);
       }},
      {"71 map point", 71,
       {{1, "5"}, {2, "6"}, {3, std::to_string(std::bit_cast<uint32_t>(1.25f))}, {4, "2"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharPointNotice>();
         ASSERT_EQ(r.size(), 1u);
         // Four fields fill six record members: the third field is the bit pattern of x, the
         // fourth is the plane, and y and zero come from the handler, not from the message.
         EXPECT_EQ(r[0]->first, 5u);
         EXPECT_EQ(r[0]->second, 6u);
         EXPECT_EQ(r[0]->x, 1.25f);
         EXPECT_EQ(r[0]->y, 0.0f);  // the script sets a point's x only
         EXPECT_EQ(r[0]->plane, 2u);
         EXPECT_EQ(r[0]->zero, 0u);
       }},
      {"107 scaled", 107, {{1, "25"}, {2, "900"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharScaledNotice>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->value, 900u);
         EXPECT_FLOAT_EQ(r[0]->scaled, 5.0f);
         EXPECT_EQ(r[0]->raw, 25u);
         EXPECT_EQ(r[0]->zero, 0u);
       }},
      {"108 one item", 108, {{1, "1"}, {2, "2"}, {3, "3"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharValueList108>();
         ASSERT_EQ(r.size(), 1u);
         ASSERT_EQ(r[0]->n, 1u);
         ASSERT_NE(r[0]->item, nullptr);
         // The item's first word is 4 whatever the message holds, and the last two fields change
         // places: fields 1, 2, 3 arrive as a, c, b.
         EXPECT_EQ(r[0]->item->four, 4u);
         EXPECT_EQ(r[0]->item->a, 1u);
         EXPECT_EQ(r[0]->item->b, 3u);
         EXPECT_EQ(r[0]->item->c, 2u);
       }},
      {"108 all zero", 108, {{1, "0"}, {2, "0"}, {3, "0"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharValueList108>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->n, 0u);
         // With three zero fields the event is still broadcast, but it carries no item. A receiver
         // has to look at n before it follows the pointer.
         EXPECT_EQ(r[0]->item, nullptr);
       }},
      {"151 item and trailing words", 151, {{1, "6"}, {2, "7"}, {3, "0"}, {4, "8"}, {5, "9"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharValueList151>();
         ASSERT_EQ(r.size(), 1u);
         ASSERT_EQ(r[0]->n, 1u);
         // The item is built from fields 3, 5 and 4, in that order. Field 3 is zero here and the
         // item still exists, so one nonzero word among them is enough.
         EXPECT_EQ(r[0]->item->a, 0u);
         EXPECT_EQ(r[0]->item->b, 9u);
         EXPECT_EQ(r[0]->item->c, 8u);
         EXPECT_EQ(r[0]->low3, 3u);
         EXPECT_EQ(r[0]->first3, 2u);
       }},
      {"151 r and t zero", 151, {{1, "1"}, {2, "1"}, {3, "0"}, {4, "8"}, {5, "0"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharValueList151>();
         ASSERT_EQ(r.size(), 1u);
         // Field 4 is 8 here, yet no item is made: with fields 3 and 5 both zero, field 4 does not
         // count by itself.
         EXPECT_EQ(r[0]->n, 0u);
         EXPECT_EQ(r[0]->item, nullptr);
         EXPECT_EQ(r[0]->low3 + r[0]->first3, 2u);
       }},
      {"112 stored", 112, {{1, "9"}},
       [](ChCliApiTest* t) {
         EXPECT_EQ(ChCliGetValue112(), 9u);
         ASSERT_EQ(t->Ev().Of<GameEvtCharValue112>().size(), 1u);
         EXPECT_EQ(t->Ev().Of<GameEvtCharValue112>()[0]->Value(), 9u);
       }},
      {"122 time in ms", 122, {{1, "1"}, {2, "\"ab\""}, {3, "2"}, {4, "3"}, {5, "4"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharNotice122>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->first, 1u);
         EXPECT_EQ(ApiWords(r[0]->text), u"ab");
         EXPECT_EQ(r[0]->third, 3u);
         // Field 3 holds 2 and arrives as 2500, so the conversion is more than a multiplication by
         // 1000, which would give 2000. Fields 4 and 5 pass through as third and fourth.
         EXPECT_EQ(r[0]->millis, 2500u);
         EXPECT_EQ(r[0]->fourth, 4u);
       }},
      {"123", 123, {{1, "44"}},
       [](ChCliApiTest* t) { EXPECT_EQ(t->Ev().Of<GameEvtCharNotice123>().at(0)->Value(), 44u); }},
      {"124 stored", 124, {{1, "12"}},
       [](ChCliApiTest* t) {
         EXPECT_EQ(ChCliGetValue124(), 12u);
         // This message only stores its value. An event here would be a change of behaviour, and
         // the check works because the loop empties the recorder before each message.
         EXPECT_TRUE(t->Ev().Events().empty());
       }},
      {"126", 126, {{1, "3"}, {2, "\"line\""}, {3, "10"}, {4, "11"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharNotice126>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->kind, 3u);
         EXPECT_EQ(ApiWords(r[0]->text), u"line");
         EXPECT_EQ(r[0]->first, 10u);
         EXPECT_EQ(r[0]->second, 11u);
       }},
      {"185 warning words", 185, {},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtAcctTimerWarning>();
         ASSERT_EQ(r.size(), 1u);
         // The message has no fields, so these three words are fixed by the handler. The member
         // called zero is expected to be 1.
         EXPECT_EQ(r[0]->id, 0u);
         EXPECT_EQ(r[0]->remaining, 0u);
         EXPECT_EQ(r[0]->zero, 1u);
       }},
      {"207", 207, {{1, "1"}, {2, "2"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharNotice207>();
         ASSERT_EQ(r.size(), 1u);
         // The 15 is supplied by the client; the message's two fields follow it as b and c.
         EXPECT_EQ(r[0]->a, 15u);
         EXPECT_EQ(r[0]->b, 1u);
         EXPECT_EQ(r[0]->c, 2u);
       }},
      {"248", 248, {{1, "3"}, {2, "4"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharNotice248>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->first, 3u);
         EXPECT_EQ(r[0]->second, 4u);
       }},
      {"253 stored", 253, {{1, "5"}, {2, "6"}},
       [](ChCliApiTest* t) {
         // The pair is both stored and broadcast, so the getters and the event record have to
         // agree.
         EXPECT_EQ(ChCliGetEffectPairA(), 5u);
         EXPECT_EQ(ChCliGetEffectPairB(), 6u);
         auto r = t->Recs<GameEvtCharEffectPair>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->first, 5u);
         EXPECT_EQ(r[0]->second, 6u);
       }},
      {"254", 254, {{1, "\"who\""}, {2, "7"}},
       [](ChCliApiTest* t) {
         auto r = t->Recs<GameEvtCharNotice254>();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0]->kind, 7u);
         EXPECT_EQ(ApiWords(r[0]->text), u"who");
       }},
      {"215 the new skill", 215, {{1, "300"}, {2, "200"}, {3, "0"}},
       [](ChCliApiTest* t) {
         auto v = t->Ev().Of<GameEvtCharSkillReplaced>();
         ASSERT_EQ(v.size(), 1u);
         // Of the two skills in the message, 300 and 200, the event carries the first.
         EXPECT_EQ(v[0]->Value(), 300u);
       }},
      {"91 stored", 91, {{1, "6"}},
       [](ChCliApiTest* t) {
         EXPECT_EQ(ChCliGetCharFlags(), 6u);
         EXPECT_TRUE(t->Ev().Events().empty());
       }},
  };
  // All rows run against one client, so stored values from earlier rows remain while later ones
  // run. Only the events are emptied between rows; without that, the checks for exactly one record
  // would also count an earlier row of the same type, as with the two rows for 108 and for 151.
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    events.Take();
    Send(c.id, c.fields);
    c.check(this);
  }
}

TEST_F(ChCliApiTest, AgentStateNoticeByKind) {
  for (uint32_t kind = 0; kind <= 7; ++kind) {
    SCOPED_TRACE(kind);
    events.Take();
    Send(131, {{1, "12"}, {2, std::to_string(kind)}, {3, "3"}});
    const std::vector<GameEvtKept>& got = events.Events();
    // Kinds 0 to 5 have one event each, numbered upward from 0x10000040, so kind 5 gives
    // 0x10000045. Kinds 6 and 7 are past the end and must broadcast nothing.
    if (kind > 5) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Number(), 0x10000040u + kind);
  }
  events.Take();
  Send(131, {{1, "12"}, {2, "0"}, {3, "3"}});
  auto bits = Recs<GameEvtCharAgentState0>();
  ASSERT_EQ(bits.size(), 1u);
  EXPECT_EQ(bits[0]->agent, 12u);
  // The state word 3 has its two lowest bits set. They are handed on masked but not shifted, so
  // the second arrives as 2 and not as 1; receivers should test for nonzero.
  EXPECT_EQ(bits[0]->bit1, 1u);
  EXPECT_EQ(bits[0]->bit2, 2u);
}

TEST_F(ChCliApiTest, HenchmenListedOnceAndDroppedWithTheirAgents) {
  // Agent 30 is sent first and again last. The list must come out as 10, 30, ordered by agent id
  // and not by arrival, with two events for three messages.
  Send(113, {{1, "30"}});
  Send(113, {{1, "10"}});
  Send(113, {{1, "30"}});
  EXPECT_EQ(Recs<GameEvtCharHenchmanAdded>().size(), 2u) << "a listed agent broadcasts nothing";
  std::vector<uint32_t> listed;
  uint32_t cursor = 0;
  while (const uint32_t* a = ChCliNextHenchman(&cursor)) listed.push_back(*a);
  EXPECT_EQ(listed, (std::vector<uint32_t>{10, 30}));

  // 62 drops the agent's slot and its henchman entry.
  ctx->slots.GrowToCount(31);
  ctx->slots[30].word0 = 5;
  ctx->slots[30].name.Set(u"x");
  Send(62, {{1, "30"}});
  EXPECT_EQ(ctx->slots[30].word0, 0u);
  EXPECT_FALSE(ctx->slots[30].name.IsSet());
  auto removed = Recs<GameEvtCharHenchmanRemoved>();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0]->agent, 30u);
  EXPECT_EQ(av->CallsOf("AvCharNotice62").size(), 1u);
  // The henchman is already gone, so a repeated removal must not announce it again: the count of
  // removed events stays at 1.
  Send(62, {{1, "30"}});
  EXPECT_EQ(Recs<GameEvtCharHenchmanRemoved>().size(), 1u);
  cursor = 0;
  ASSERT_NE(ChCliNextHenchman(&cursor), nullptr);
  // Agent 10 is the one entry left; the call after it returns null, which is how a walk over the
  // list ends.
  EXPECT_EQ(ChCliNextHenchman(&cursor), nullptr);
}

// One entry per agent: a repeated message changes its value, and the
// agent's removal takes it whatever came before.
TEST_F(ChCliApiTest, EffectSourcesKeepOneEntryPerAgent) {
  Send(148, {{1, "4"}, {2, "1"}});
  Send(148, {{1, "5"}, {2, "9"}});
  // Every message is announced even when the entry already exists: two first messages and 1000
  // repeats make 1002 events, while the table still has two entries. The last value sent, 999, is
  // the one kept.
  for (uint32_t i = 0; i < 1000; ++i) Send(148, {{1, "4"}, {2, std::to_string(i)}});
  EXPECT_EQ(ctx->effectSources.size(), 2u);
  ASSERT_NE(ChCliGetEffectSource(4), nullptr);
  EXPECT_EQ(*ChCliGetEffectSource(4), 999u);
  EXPECT_EQ(*ChCliGetEffectSource(5), 9u);
  EXPECT_EQ(ChCliGetEffectSource(6), nullptr);
  EXPECT_EQ(Recs<GameEvtCharEffectSource>().size(), 1002u);

  Send(249, {{1, "4"}});
  EXPECT_EQ(ChCliGetEffectSource(4), nullptr);
  ASSERT_NE(ChCliGetEffectSource(5), nullptr);

  // An id no agent can have is dropped with a line and no event.
  events.Take();
  log.Clear();
  // The limit itself is already outside the range; valid ids stop one below it. The one entry left
  // afterwards is agent 5's.
  Send(148, {{1, std::to_string(AG_AGENT_ID_LIMIT)}, {2, "1"}});
  EXPECT_EQ(ApiLogLines("ChCliSetEffectSource"), 1u);
  EXPECT_TRUE(Recs<GameEvtCharEffectSource>().empty());
  EXPECT_EQ(ctx->effectSources.size(), 1u);
}

TEST_F(ChCliApiTest, TextListAddsInOrderAndEmpties) {
  Send(186, {{1, "\"one\""}, {2, "1"}});
  Send(186, {{1, "\"two\""}, {2, "2"}});
  auto added = Recs<GameEvtCharTextAdded>();
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(ApiWords(added[1]->text), u"two");
  EXPECT_EQ(added[1]->value, 2u);
  uint32_t cursor = 0;
  ChCliTextItem item;
  ASSERT_EQ(ChCliNextText(&cursor, &item), 1);
  EXPECT_EQ(ApiWords(item.text), u"one");
  EXPECT_EQ(item.value, 1u);
  ASSERT_EQ(ChCliNextText(&cursor, &item), 1);
  // At the end of the list the call returns 0 and also clears the item's text, so a caller does
  // not keep the last entry's pointer by mistake.
  EXPECT_EQ(ChCliNextText(&cursor, &item), 0);
  EXPECT_EQ(item.text, nullptr);
  Send(187);
  EXPECT_EQ(events.Of<GameEvtCharTextsCleared>().size(), 1u);
  // A cursor of zero starts the walk again. Keeping the old cursor would report the end even if
  // the list had not been emptied.
  cursor = 0;
  EXPECT_EQ(ChCliNextText(&cursor, &item), 0);
}

// The lists the server fills one message at a time stop at their caps: the
// excess is dropped with one line per run and no event, and room made by a
// removal or a clear takes entries again.
TEST_F(ChCliApiTest, ServerGrownListsStopAtTheirCaps) {
  struct Case {
    const char* what;
    const char* op;
    uint32_t cap;
    // Called with rising n, and each n must make a distinct entry. For henchmen the agent id is
    // 100 + n, because a repeated id would be ignored as already listed and never reach the cap.
    std::function<void(uint32_t)> add;  // entry n
    std::function<uint32_t()> count;
    std::function<size_t()> added;  // events of an added entry
    // The two ways of making room differ: the henchman row removes only entry 0, which is agent
    // 100, while the text row empties the whole list. The last check in the loop depends on this
    // difference.
    std::function<void()> makeRoom;
  } cases[] = {
      {"henchmen", "ChCliAddHenchman", CH_CLI_HENCHMEN_MAX,
       [this](uint32_t n) { Send(113, {{1, std::to_string(100 + n)}}); },
       [] { return ChCliGetContext()->henchmen.Count(); },
       [this] { return Recs<GameEvtCharHenchmanAdded>().size(); },
       [this] { Send(62, {{1, "100"}}); }},
      {"text list", "ChCliAddText", CH_CLI_TEXTS_MAX,
       [this](uint32_t n) { Send(186, {{1, "\"notice\""}, {2, std::to_string(n)}}); },
       [] { return ChCliGetContext()->textList.Count(); },
       [this] { return Recs<GameEvtCharTextAdded>().size(); },
       [this] { Send(187); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t n = 0; n < c.cap; ++n) c.add(n);
    ASSERT_EQ(c.count(), c.cap);
    // Events and log are emptied once the list is full, so what follows counts the 50 excess
    // entries alone.
    events.Take();
    log.Clear();
    for (uint32_t n = c.cap; n < c.cap + 50; ++n) c.add(n);
    EXPECT_EQ(c.count(), c.cap);
    EXPECT_EQ(c.added(), 0u);
    EXPECT_EQ(ApiLogLines(c.op), 1u) << "one line for the run";
    c.makeRoom();
    log.Clear();
    // This entry takes the room just made. Being accepted, it also ends the earlier run of drops,
    // so a later drop is logged again.
    c.add(c.cap + 50);
    EXPECT_EQ(c.added(), 1u);
    for (uint32_t n = c.cap + 51; n < c.cap + 60; ++n) c.add(n);
    // Nine more entries follow. The henchmen are full again after the single free place was taken,
    // so the nine are dropped with one line. A list that was emptied has not reached its cap, so
    // nothing is dropped and no line is due.
    EXPECT_EQ(ApiLogLines(c.op), c.count() == c.cap ? 1u : 0u) << "a new run has its own line";
    events.Take();
  }
}

// Henchmen are agents: an id no agent can have is dropped with a line.
TEST_F(ChCliApiTest, HenchmenOutsideTheAgentIdsAreDropped) {
  for (uint32_t id : {0u, AG_AGENT_ID_LIMIT, 0xFFFFFFFFu}) {
    log.Clear();
    Send(113, {{1, std::to_string(id)}});
    EXPECT_EQ(ApiLogLines("ChCliAddHenchman"), 1u) << id;
  }
  EXPECT_TRUE(Recs<GameEvtCharHenchmanAdded>().empty());
  EXPECT_EQ(ctx->henchmen.Count(), 0u);
  // One below the limit is the highest id accepted, which fixes the limit as exclusive.
  Send(113, {{1, std::to_string(AG_AGENT_ID_LIMIT - 1)}});
  EXPECT_EQ(ctx->henchmen.Count(), 1u);
}

TEST_F(ChCliApiTest, NpcPartyMembersKeepTheirFirstEntry) {
  Send(171, {{1, "8"}, {2, "1"}, {3, std::to_string(CH_CLI_ID_NPC + 3)}});
  // Agent 8 is already listed with party 1, so party 2 and the other character id are ignored.
  // Agent 2 arrives last but sorts first, which puts agent 8 at index 1.
  Send(171, {{1, "8"}, {2, "2"}, {3, std::to_string(CH_CLI_ID_NPC + 4)}});
  Send(171, {{1, "2"}, {2, "1"}, {3, std::to_string(CH_CLI_ID_NPC + 5)}});
  ASSERT_EQ(ctx->npcParty.Count(), 2u);
  EXPECT_EQ(ctx->npcParty[0].agentId, 2u);
  EXPECT_EQ(ctx->npcParty[1].partyId, 1u);
  EXPECT_EQ(ctx->npcParty[1].characterId, CH_CLI_ID_NPC + 3);
  EXPECT_EQ(ChCliIsNpcPartyMember(8), 1);
  EXPECT_EQ(ChCliIsNpcPartyMember(9), 0);
  Send(62, {{1, "8"}});
  EXPECT_EQ(ChCliIsNpcPartyMember(8), 0);
}

TEST_F(ChCliApiTest, AnnouncedFilesAreRequestedOnce) {
  Send(106, {{1, "900"}});
  Send(106, {{1, "400"}});
  Send(106, {{1, "900"}});
  // The second 900 causes no request. Requests keep the order of arrival, 900 then 400, while the
  // context's list of announced files is sorted.
  ASSERT_EQ(world.downloads.requests.size(), 2u);
  EXPECT_EQ(world.downloads.requests[0].ids, std::vector<uint32_t>{900});
  EXPECT_EQ(world.downloads.requests[0].flags, 0x14u);
  EXPECT_EQ(std::vector<uint32_t>(ctx->announcedFiles.begin(), ctx->announcedFiles.end()),
            (std::vector<uint32_t>{400, 900}));
}

TEST_F(ChCliApiTest, AgentInitialisedEmptiesTheTextsAndTheLastSentPosition) {
  Send(186, {{1, "\"one\""}, {2, "1"}});
  ctx->missions.AddNew()->text.Set(u"m");
  // Finite values are put in first, so the infinities found after the message must come from its
  // handler.
  ctx->lastSentPosition = {1, 2, 3, 4};
  events.Take();
  Send(172);
  EXPECT_EQ(ctx->textList.Count() + ctx->missions.Count(), 0u);
  EXPECT_TRUE(std::isinf(ctx->lastSentPosition.x) && std::isinf(ctx->lastSentPosition.y));
  // Texts and missions are emptied without events of their own; this single event is all that
  // listeners get.
  ASSERT_EQ(events.Events().size(), 1u);
  EXPECT_EQ(events.Events()[0].Number(), 0x10000013u);
}

TEST_F(ChCliApiTest, SkillOwnedNoticeWithNoKnownSkills) {
  Send(130, {{1, "7"}, {2, "300"}});
  auto r = Recs<GameEvtCharSkillOwned>();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]->skill, 300u);
  EXPECT_EQ(r[0]->agent, 7u);
  // The agent and skill are passed on even though the client holds no skill list for agent 7;
  // ownership is then reported as 0 and the message is not refused.
  EXPECT_EQ(r[0]->owned, 0u);
}

TEST_F(ChCliApiTest, OverrideIdGoesToTheViewAndZeroClearsIt) {
  CreateAgent(20, 1, CH_CLI_ID_NPC + 1);
  av->DeclareView(20, CH_CLI_ID_NPC + 1);
  // The message carries the bare number 6; the client adds CH_CLI_ID_NPC before storing it and
  // before passing it to the view.
  Send(175, {{1, "20"}, {2, "6"}});
  uint32_t kind = 0;
  void* record = nullptr;
  ASSERT_EQ(AgGetAgentKindData(20, &kind, &record), 1);
  EXPECT_EQ(static_cast<ChCliBase*>(record)->overrideId, CH_CLI_ID_NPC + 6);
  std::vector<MsgRecordedCall> set = av->CallsOf("AvCharSetOverrideId");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].args[1].u32, CH_CLI_ID_NPC + 6);
  // The record for NPC 6 arrives only after the override was set. The lookups below still find it,
  // so the override is held as an id and resolved when asked for. The base record stays that of
  // NPC 1.
  Send(86, {{1, "6"}, {2, "11"}, {3, "12"}, {4, "13"}, {5, "14"}, {6, "15"}, {7, "3"}, {8, "9"}, {9, "\"Six\""}});
  EXPECT_EQ(ChCliGetAgentCharRecord(20), ChCliGetCharEntryById(CH_CLI_ID_NPC + 6)) << "the record shown is the override's";
  EXPECT_EQ(ChCliGetAgentBaseRecord(20), ChCliGetCharEntryById(CH_CLI_ID_NPC + 1));
  // Zero means no override. It goes to the view as a separate clear call, not as a set call with
  // CH_CLI_ID_NPC + 0.
  Send(175, {{1, "20"}, {2, "0"}});
  EXPECT_EQ(static_cast<ChCliBase*>(record)->overrideId, 0u);
  EXPECT_EQ(av->CallsOf("AvCharClearOverrideId").size(), 1u);
}

TEST_F(ChCliApiTest, AgentSoundPlaysTheFileByName) {
  av->DeclareView(20);
  Send(170, {{1, "20"}, {2, "258"}});
  std::vector<MsgRecordedCall> calls = av->CallsOf("AvCharPlaySound");
  ASSERT_EQ(calls.size(), 1u);
  wchar name[FILE_NAME_CHARS];
  // The view receives a file name, not the id, so the expected text is made with the same
  // conversion. The check for a nonempty name below keeps two empty strings from passing as a
  // match.
  FileIdToName(258, name);
  EXPECT_EQ(calls[0].args[0].u32, 20u);
  EXPECT_EQ(calls[0].args[1].text, std::u16string(name));
  EXPECT_FALSE(calls[0].args[1].text.empty());
  EXPECT_EQ(calls[0].args[2].u32, 4u);
}

// In an instance of type 1 the party client hears of an NPC party member once
// per mission entry of its party id, with the party that entry names.
TEST_F(ChCliApiTest, NpcPartyMembersReachThePartyClientPerMissionEntry) {
  MsCliContext* m = MsCliGetContext();
  m->instanceType = 1;
  // Two roster entries, 2 and 3, share party id 7. One message for party 7 must therefore give two
  // events, one naming 2 and one naming 3.
  ASSERT_EQ(MsnTeamAdd(&m->roster, 2, 7, 0, 0, 0, nullptr), 1);
  ASSERT_EQ(MsnTeamAdd(&m->roster, 3, 7, 0, 0, 0, nullptr), 1);
  Send(171, {{1, "8"}, {2, "7"}, {3, std::to_string(CH_CLI_ID_NPC + 3)}});
  std::vector<uint32_t> parties;
  for (const GameEvtKept* e : events.Of<GameEvtPartyExtraAdded>())
    parties.push_back(e->RecordAs<GameEvtPartyExtraAdded>()->party);
  EXPECT_EQ(parties, (std::vector<uint32_t>{2, 3}));
  // Agent 8 is still listed under party 7, so this message for party 9 is ignored. The removal
  // below relies on that: it announces the same parties, 2 and 3.
  Send(171, {{1, "8"}, {2, "9"}, {3, std::to_string(CH_CLI_ID_NPC + 3)}});
  EXPECT_EQ(events.Of<GameEvtPartyExtraAdded>().size(), 2u) << "a listed agent changes nothing";
  Send(62, {{1, "8"}});
  parties.clear();
  for (const GameEvtKept* e : events.Of<GameEvtPartyExtraRemoved>())
    parties.push_back(e->RecordAs<GameEvtPartyExtraRemoved>()->party);
  EXPECT_EQ(parties, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(ChCliIsNpcPartyMember(8), 0);
}

// The kit runs without preferences: 224 still announces its values, and
// neither it nor 182 reaches the preferences' assertion.
TEST_F(ChCliApiTest, PreferenceMessagesBeforeThePreferencesAreLoaded) {
  // The test means nothing with preferences loaded, so this precondition is asserted before either
  // message is sent.
  ASSERT_FALSE(PrIsLoaded());
  Send(224, {{1, "5"}, {2, "17"}});
  Send(182, {{2, "hex:0102"}});
  ASSERT_EQ(events.Of<GameEvtCharPrefDefaults>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtCharPrefDefaults>()[0]->Value(), 17u);
  // Message 224 also announces a skill bar change for the agent in its first field, even while the
  // preferences are not loaded.
  auto agent = Recs<GameEvtCharSkillBarChanged>();
  ASSERT_EQ(agent.size(), 1u);
  EXPECT_EQ(agent[0]->agent, 5u);
  EXPECT_EQ(ApiLogLines("ChCliApplyPrefDefaults") + ApiLogLines("ChCliLoadServerPrefs"), 2u);
}

// Server input that would break an assertion: dropped with one log line.
TEST_F(ChCliApiTest, RefusedMessagesChangeNothing) {
  // Each row names the operation expected in the log line, then the message and its fields. The
  // rows cover agent 77, which is never created, an agent of the wrong kind, ids beyond their
  // range, a player id where an NPC id is needed, and file ids just outside both ends of 1 to
  // FILE_ID_MAX.
  const std::vector<Refusal> rows = {
      {"ChCliNotice122", 122, {{1, std::to_string(1u << 28)}, {2, "\"x\""}, {3, "1"}, {4, "2"}, {5, "3"}}},
      {"ChCliAgentViewNotice165", 165, {{1, "77"}, {2, "0"}, {3, "0"}, {4, "1"}, {5, "2"}, {6, "3"}, {7, "4"}}},
      {"ChCliAgentViewNotice168", 168, {{1, "77"}, {2, "1"}, {3, "2"}}},
      {"ChCliSetOverrideId", 175, {{1, "77"}, {2, "1"}}},
      {"ChCliSetOverrideId", 175, {{1, "21"}, {2, "1"}}},
      {"ChCliSetOverrideId", 175, {{1, "20"}, {2, std::to_string(1u << 28)}}},
      {"ChCliAddNpcPartyMember", 171, {{1, "8"}, {2, "1"}, {3, std::to_string(CH_CLI_ID_PLAYER + 1)}}},
      {"ChCliAgentViewMsg167", 167, {{1, "0"}, {2, "1"}, {3, "2"}}},
      {"ChCliAgentPlaySound", 170, {{1, "20"}, {2, "0"}}},
      {"ChCliAgentPlaySound", 170, {{1, "20"}, {2, std::to_string(FILE_ID_MAX + 1)}}},
      {"ChCliPlaySoundAt", 169, {{3, "0"}}},
      {"ChCliPlaySoundAt", 169, {{3, std::to_string(FILE_ID_MAX + 1)}}},
  };
  // Both agents must exist before the rows run. Otherwise the rows for 20 and 21 would be refused
  // for a missing agent, and the checks on kind, id range and file id would go untested.
  CreateAgent(20, 1, CH_CLI_ID_NPC + 1);  // a character
  CreateAgent(21, 4, 0);                  // an item on the ground
  ExpectRefused(rows);
  EXPECT_TRUE(av->CallsOf("AvCharNotice165").empty());
  EXPECT_TRUE(av->CallsOf("AvCharNotice168").empty());
  EXPECT_EQ(ctx->npcParty.Count(), 0u);
  EXPECT_TRUE(av->CallsOf("AvCharSetOverrideId").empty());
  EXPECT_TRUE(av->CallsOf("AvCharPlaySound").empty());
  EXPECT_TRUE(av->CallsOf("AvSetAgentProfessions").empty());
  AgRemoveAgent(21);
  AgClockAdvance(0);
}

}  // namespace

namespace {

TEST_F(ChCliApiTest, ResetEmptiesTheMapAndKeepsTheAccountState) {
  Send(113, {{1, "3"}});
  Send(148, {{1, "3"}, {2, "1"}});
  Send(186, {{1, "\"t\""}, {2, "1"}});
  Send(106, {{1, "9"}});
  Send(91, {{1, "4"}});
  Send(112, {{1, "5"}});
  Send(253, {{1, "6"}, {2, "7"}});
  Send(176, {{1, "\"Me\""}});
  Send(171, {{1, "8"}, {2, "1"}, {3, std::to_string(CH_CLI_ID_NPC + 3)}});
  ctx->players.GrowToCount(3);
  ctx->slots.GrowToCount(9);
  ctx->npcRecords.GrowToCount(2);
  // Two entries of the same array get the same value because the reset treats them differently:
  // entry 0 is cleared and entry 3 is kept.
  ctx->factions[0] = ctx->factions[3] = 11;
  ctx->counters[14][1] = 2;
  ctx->waypoint = {1, 2, 0, 0};
  ctx->questDoneBits.Add(1);
  ctx->progressBits[4].Add(2);
  ctx->progressBits6.Add(3);
  ctx->mapCellBits.Add(4);
  ctx->mapCellWidth = 5;
  ctx->titleRanks.AddNew()->text.Set(u"rank");

  ChCliReset();
  // Counts cannot be negative, so a sum of zero proves every list empty. The flags below are
  // joined with OR for the same purpose.
  EXPECT_EQ(ctx->henchmen.Count() + ctx->effectSources.size() + ctx->textList.Count() +
                ctx->announcedFiles.Count() + ctx->npcParty.Count() + ctx->players.Count() + ctx->slots.Count() +
                ctx->npcRecords.Count(),
            0u);
  EXPECT_EQ(ChCliGetCharFlags() | ChCliGetValue112() | ChCliGetEffectPairA() | ChCliGetEffectPairB(), 0u);
  EXPECT_EQ(ChCliGetOwnName(), nullptr);
  EXPECT_EQ(ctx->factions[0] | ctx->counters[14][1], 0u);
  EXPECT_TRUE(std::isinf(ctx->waypoint.x));
  // What the account keeps across maps.
  EXPECT_EQ(ctx->factions[3], 11u);
  // One element was put into each of these five containers before the reset, so 5 means that none
  // of them lost its entry.
  EXPECT_EQ(ctx->questDoneBits.Count() + ctx->progressBits[4].Count() + ctx->progressBits6.Count() +
                ctx->mapCellBits.Count() + ctx->titleRanks.Count(),
            5u);
  EXPECT_EQ(ctx->mapCellWidth, 5u);

  // The tables grow again after the reset, from their own steps.
  Send(113, {{1, "3"}});
  uint32_t cursor = 0;
  ASSERT_NE(ChCliNextHenchman(&cursor), nullptr);
}

TEST_F(ChCliApiTest, FindNextSkillMatchesCampaignProfessionAndUsable) {
  // Two usable skills of one campaign and profession, and the first later
  // one that differs in any of the three, from the skill table.
  uint32_t a = 0, b = 0;
  // Id 0 is skipped, which lets 0 stand for not found in a and b. The pair is taken from the table
  // at run time, so the test does not depend on particular skill ids.
  for (uint32_t id = 1; id < CH_CLI_SKILL_END && !b; ++id) {
    const ConstSkillRec* r = ConstGetSkill(id);
    if (r->usable != 1) continue;
    if (!a)
      a = id;
    else if (r->campaign == ConstGetSkill(a)->campaign && r->profession == ConstGetSkill(a)->profession)
      b = id;
  }
  ASSERT_NE(b, 0u) << "the skill table has two usable skills alike";
  const ConstSkillRec* ra = ConstGetSkill(a);
  // The search begins one past the cursor, so a - 1 makes a the first candidate. On success the
  // cursor is left on the skill found, and the next call goes on from there to b.
  uint32_t cursor = a - 1, skill = 0;
  ASSERT_EQ(ChCliFindNextSkill(ra->campaign, ra->profession, &cursor, &skill), 1);
  EXPECT_EQ(cursor, a);
  EXPECT_EQ(skill, a);
  ASSERT_EQ(ChCliFindNextSkill(ra->campaign, ra->profession, &cursor, &skill), 1) << "the search starts past the cursor";
  EXPECT_EQ(skill, b);
  // Confirms that no match was passed over between a and b. Without it, b being found would depend
  // on the selection loop above being right.
  for (uint32_t id = a + 1; id < b; ++id) {
    const ConstSkillRec* r = ConstGetSkill(id);
    EXPECT_FALSE(r->usable == 1 && r->campaign == ra->campaign && r->profession == ra->profession) << id;
  }
  // Only id CH_CLI_SKILL_END - 1 is left to look at. A failed search sets both the cursor and the
  // skill to CH_CLI_SKILL_END, so the caller's skill does not keep its earlier value.
  cursor = CH_CLI_SKILL_END - 2;
  EXPECT_EQ(ChCliFindNextSkill(200, 200, &cursor, &skill), 0);
  EXPECT_EQ(cursor, CH_CLI_SKILL_END);
  EXPECT_EQ(skill, CH_CLI_SKILL_END);
}

TEST_F(ChCliApiTest, ScoreValuesGatherAndTheNoticeKeepsItsOrder) {
  // The bytes are 32-bit words with the low byte first: 01000000 02000000 is 1, 2. The second
  // message appends to the first instead of replacing it, which gives 1, 2, 3.
  Send(192, {{2, "hex:0100000002000000"}});
  Send(192, {{2, "hex:03000000"}});
  EXPECT_EQ(std::vector<uint32_t>(ctx->pendingScores.begin(), ctx->pendingScores.end()),
            (std::vector<uint32_t>{1, 2, 3}));
  Send(193, {{1, "1"}, {2, "2"}, {3, "3"}, {4, "\"a\""}, {5, "\"b\""}});
  auto r = Recs<GameEvtCharScoreNotice>();
  ASSERT_EQ(r.size(), 1u);
  // On the wire the three numbers come before the two texts; the record has them interleaved, so
  // each text has to be matched to its own number.
  EXPECT_EQ(r[0]->first, 1u);
  EXPECT_EQ(ApiWords(r[0]->firstText), u"a");
  EXPECT_EQ(r[0]->second, 2u);
  EXPECT_EQ(ApiWords(r[0]->secondText), u"b");
  EXPECT_EQ(r[0]->third, 3u);
}

// A row uses up the gathered values and keeps their storage for the next; a
// load frees them. The windows hear of each with the score table's row count.
TEST_F(ChCliApiTest, ScoreRowsAndLoadsUseUpTheGatheredValues) {
  Send(192, {{2, "hex:010000000200000003000000"}});
  Send(195, {{1, "0"}, {2, "1"}});
  // Count and capacity are checked separately: a row brings the count to zero but leaves the
  // storage, while the load further down brings the capacity to zero too.
  EXPECT_EQ(ctx->pendingScores.Count(), 0u);
  EXPECT_GT(ctx->pendingScores.Capacity(), 0u) << "a row keeps the storage";
  auto rows = Recs<GameEvtCharScoreRowAdded>();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->rowCount, 1u);
  Send(192, {{2, "hex:030000000400000005000000"}});
  EXPECT_EQ(std::vector<uint32_t>(ctx->pendingScores.begin(), ctx->pendingScores.end()),
            (std::vector<uint32_t>{3, 4, 5}))
      << "a row leaves nothing behind for the next";
  Send(194, {{1, "1"}, {2, "1"}});
  EXPECT_EQ(ctx->pendingScores.Capacity(), 0u) << "a load frees the storage";
  EXPECT_EQ(Ev().Of<GameEvtCharScoreLoaded>().size(), 1u);
}

// Values beyond what a whole table holds are the server's fault: dropped
// whole, never allocated.
TEST_F(ChCliApiTest, GatheredScoreValuesStopAtAWholeTable) {
  const std::vector<uint32_t> many(SCORE_PENDING_MAX - 2, 7);
  ChCliScoreGather(uint32_t(many.size()), many.data());
  const uint32_t three[3] = {1, 2, 3};
  // With two places left, three values are refused as a block. The count does not move, so there
  // is no partial copy of the first two.
  ChCliScoreGather(3, three);
  EXPECT_EQ(ctx->pendingScores.Count(), SCORE_PENDING_MAX - 2);
  // Two values fill the buffer exactly, so SCORE_PENDING_MAX itself is allowed.
  ChCliScoreGather(2, three);
  EXPECT_EQ(ctx->pendingScores.Count(), SCORE_PENDING_MAX);
  // The same load message succeeds in the test above with three values gathered. With a full
  // buffer it must not announce a loaded table.
  Send(194, {{1, "1"}, {2, "1"}});
  EXPECT_TRUE(Ev().Of<GameEvtCharScoreLoaded>().empty());
}

// A session of the API's own messages, refusals among them, for the game
// session's fuzz target.
TEST_F(ChCliApiTest, GameSessionSeeds) {
  // Order matters: agents 40 and 41 are added before the 62 messages that remove them, and the
  // text is added before 172 clears the list. The refused entries, such as agent 42 with a player
  // id, must leave nothing behind for the checks at the end.
  const std::vector<std::pair<uint32_t, Fields>> session = {
      {53, {{1, "2"}, {2, "40"}}},
      {69, {{1, "1"}, {2, "2"}}},
      {70, {{1, "1"}, {2, "2"}, {3, "40"}}},
      {106, {{1, "900"}}},
      {106, {{1, "900"}}},
      {108, {{1, "1"}, {2, "2"}, {3, "3"}}},
      {113, {{1, "40"}}},
      {122, {{1, std::to_string(1u << 28)}, {2, "\"x\""}, {3, "1"}, {4, "2"}, {5, "3"}}},
      {131, {{1, "40"}, {2, "7"}, {3, "1"}}},
      {148, {{1, "40"}, {2, "1"}}},
      {151, {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}}},
      {165, {{1, "77"}, {2, "0"}, {3, "0"}, {4, "1"}, {5, "2"}, {6, "3"}, {7, "4"}}},
      {171, {{1, "41"}, {2, "1"}, {3, std::to_string(CH_CLI_ID_NPC + 1)}}},
      {171, {{1, "42"}, {2, "1"}, {3, std::to_string(CH_CLI_ID_PLAYER + 1)}}},
      {175, {{1, "77"}, {2, "1"}}},
      {186, {{1, "\"t\""}, {2, "1"}}},
      {172, {}},
      {249, {{1, "40"}}},
      {62, {{1, "41"}}},
      {62, {{1, "40"}}},
      {253, {{1, "1"}, {2, "2"}}},
  };
  std::vector<std::vector<uint8_t>> records;
  for (const auto& [id, fields] : session) {
    Send(id, fields);
    // The fields just sent are also packed as a record, so the seed stream holds the same messages
    // in the same order as the session played here.
    records.push_back(wsseeds::Record(rig.table, id, fields));
  }
  EXPECT_EQ(ctx->henchmen.Count() + ctx->npcParty.Count() + ctx->textList.Count(), 0u);
  // File 900 is announced twice and listed once, and nothing later in the session removes it.
  EXPECT_EQ(ctx->announcedFiles.Count(), 1u);
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  // Both seeds come from one stream, one whole and one cut. Editing, adding or reordering a
  // session row changes the bytes of the stream compared here.
  ExpectFuzzSeedsCurrent("GameSession", {{"character-api", wsseeds::Whole(stream)},
                                         {"character-api-cut", wsseeds::Cut(stream)}});
}

}  // namespace
