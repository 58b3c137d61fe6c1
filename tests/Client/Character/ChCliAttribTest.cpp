// The attribute table through the world-state kit: messages 55 to 60, 184 and
// 249 go through the real packer and parser into the client in slot 11, the
// player's raises and lowerings come back to the server half as 14 and 15.
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Proto/CharDataApi.h"
#include "support/worldstate/ChCliKit.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using AttrFields = std::vector<LoopbackFieldValue>;

std::string AttrNum(uint32_t v) { return std::to_string(v); }

// The attributes of a profession in the constant table's order.
std::vector<uint32_t> AttrOfProfession(uint32_t profession) {
  // The constant table is walked with a cursor that the call itself moves on, so it has to start
  // at CONST_CURSOR_START. A profession without attributes gives an empty vector, which AttrPick
  // tests for.
  std::vector<uint32_t> out;
  uint32_t cursor = CONST_CURSOR_START;
  for (uint32_t a; (a = ConstAttribNextOfProfession(profession, &cursor)) != CONST_ATTRIB_NONE;) out.push_back(a);
  return out;
}

// A profession with a primary-only attribute and at least two others, and
// two other professions with attributes.
struct AttrProfessions {
  // Zero means not found, which is why AttrPick numbers professions from 1. `other` is filled
  // before `third`, so a nonzero `third` proves both.
  uint32_t main = 0, other = 0, third = 0;
  uint32_t primaryOnly = 0;  // of `main`
  uint32_t plainA = 0, plainB = 0;
};
AttrProfessions AttrPick() {
  AttrProfessions p;
  for (uint32_t prof = 1; prof < CONST_PROFESSION_COUNT && !p.main; ++prof) {
    std::vector<uint32_t> plain;
    uint32_t only = CONST_ATTRIB_NONE;
    // The conditional picks the variable to write: `only` itself, or a new element of `plain`,
    // whose reference emplace_back returns. With several primary-only attributes the last would
    // win.
    for (uint32_t a : AttrOfProfession(prof)) (ConstAttribIsPrimaryOnly(a) ? only : plain.emplace_back(a)) = a;
    if (only == CONST_ATTRIB_NONE || plain.size() < 2) continue;
    // The zeros are `other` and `third`, which the next loop fills. plainA comes before plainB in
    // the constant table's order.
    p = {prof, 0, 0, only, plain[0], plain[1]};
  }
  // The first profession that fits goes to `other`, the second to `third`, and then the search
  // ends.
  for (uint32_t prof = 1; prof < CONST_PROFESSION_COUNT; ++prof) {
    if (prof == p.main || AttrOfProfession(prof).empty()) continue;
    (p.other ? p.third : p.other) = prof;
    if (p.third) break;
  }
  return p;
}

// The fixture wraps the attribute messages in short helpers. It republishes the kit's members
// because the case lambdas hold only a ChCliAttribTest pointer and work from outside through it.
class ChCliAttribTest : public ChCliKit {
 public:
  using WsKit::events;
  using WsKit::Expect;
  using WsKit::log;
  using WsKit::rig;
  using WsKit::Send;

  void SetUp() override {
    ChCliKit::SetUp();
    prof = AttrPick();
    // A fatal failure here keeps the test body from running, so the tests may use `prof` without
    // checking it.
    ASSERT_NE(prof.main, 0u) << "no profession with a primary-only attribute and two others";
    ASSERT_NE(prof.third, 0u);
  }

  void Create(uint32_t agent, uint32_t points, uint32_t extra = 0) {
    Send(56, {{1, AttrNum(agent)}, {2, AttrNum(points)}, {3, AttrNum(extra)}});
  }
  void Professions(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag = 0) {
    Send(184, {{1, AttrNum(agent)}, {2, AttrNum(primary)}, {3, AttrNum(secondary)}, {4, AttrNum(flag)}});
  }
  void Set(uint32_t agent, uint32_t attribute, uint32_t base, uint32_t effective) {
    Send(60, {{1, AttrNum(agent)}, {2, AttrNum(attribute)}, {3, AttrNum(base)}, {4, AttrNum(effective)}});
  }
  // The words are all the attribute ids, then all base ranks, then all effective ranks. {a, 2, 2}
  // is therefore one attribute with base 2 and effective 2.
  void Load(uint32_t agent, const std::vector<uint32_t>& words) {
    Send(59, {{1, AttrNum(agent)}, {3, LoopbackHexWords(words)}});
  }
  // The value is the server's total, not a difference; the client takes the cost of its
  // outstanding raises off it.
  void Points(uint32_t agent, uint32_t points) { Send(57, {{1, AttrNum(agent)}, {2, AttrNum(points)}}); }
  // `change` is the id the client sent with its request.
  void Done(uint32_t agent, uint32_t change) { Send(55, {{1, AttrNum(agent)}, {2, AttrNum(change)}}); }
  // Agent 5 with `points`, the main profession primary and the other secondary.
  void Standard(uint32_t points) {
    // The record has to exist before the professions arrive: a profession report for an agent
    // without one does not refresh the list.
    Create(5, points);
    Professions(5, prof.main, prof.other);
  }

  // The pointer is dereferenced unchecked, so the agent needs a record. The reference shows the
  // live slot: copy a value that has to outlast a change.
  const AttribSlot& Slot(uint32_t attribute, uint32_t agent = 5) { return *ChCliGetAgentAttribute(agent, attribute); }
  std::vector<uint32_t> Listed(uint32_t agent = 5) {
    std::vector<uint32_t> out;
    // The call moves the index on and returns null at the end of the list.
    uint32_t i = 0;
    while (const AttribSlot* s = ChCliGetAttributeList(agent, &i)) out.push_back(s->attributeId);
    return out;
  }
  bool IsListed(uint32_t attribute, uint32_t agent = 5) {
    for (uint32_t a : Listed(agent))
      if (a == attribute) return true;
    return false;
  }
  // Reading does not remove the events, so a case calls events.Take() first to leave out those of
  // its own preparation.
  std::vector<uint32_t> PointEvents() {
    std::vector<uint32_t> out;
    for (const GameEvtKept* e : events.Of<GameEvtCharAttribPoints>())
      out.push_back(e->RecordAs<GameEvtCharAttribPoints>()->value);
    return out;
  }
  std::vector<uint32_t> Unlisted() {
    std::vector<uint32_t> out;
    for (const GameEvtKept* e : events.Of<GameEvtCharAttribUnlisted>())
      out.push_back(e->RecordAs<GameEvtCharAttribUnlisted>()->attribute);
    return out;
  }
  // `change` is the id the client is expected to pick, not one it is given. Use this only for a
  // raise that is sent; the cases for refused raises call ChCliAttribRaise directly.
  void Raise(uint32_t attribute, uint32_t change, uint32_t agent = 5) {
    ChCliAttribRaise(agent, attribute);
    Expect(15, {{1, AttrNum(agent)}, {2, AttrNum(change)}, {3, AttrNum(attribute)}});
  }
  // The own agent: player number 2 holds it.
  void MakeOwn(uint32_t agent) {
    MsCliGetContext()->playerNumber = 2;
    ChCliGetPlayerAgent(2);
    ctx->players[2].agentId = agent;
  }
  // `a` is the mask expected with profession flag 0 and `b` the one with flag 1. The other two
  // words are cleared so that no chapter bit comes from them.
  static void SetMasks(uint32_t a, uint32_t b) {
    MsCliContext* m = MsCliGetContext();
    m->maskW1 = a;
    m->maskW3 = 0;
    m->maskW2 = 0;
    m->maskW4 = b;
  }

  AttrProfessions prof;
};

struct AttrCase {
  const char* name;
  std::function<void(ChCliAttribTest*)> run;
};

TEST_F(ChCliAttribTest, RanksPointsAndTheListFollowTheServerAndThePlayer) {
  const std::vector<AttrCase> cases = {
      {"a raise at rank 12 or above the unspent points changes and sends nothing",
       [](ChCliAttribTest* t) {
         t->Standard(3);
         t->Set(5, t->prof.plainA, 12, 14);
         t->Set(5, t->prof.plainB, 3, 3);
         t->events.Take();
         EXPECT_EQ(ChCliAttribRaise(5, t->prof.plainA), -1);
         // Unlike the -1 at rank 12, a lack of points returns the cost that could not be met. The
         // case needs the step from rank 3 to cost more than the 3 points given.
         EXPECT_EQ(ChCliAttribRaise(5, t->prof.plainB), int32_t(CharDataNextRankCost(3)));
         EXPECT_EQ(ChCliGetAttributePoints(5), 3);
         EXPECT_EQ(t->Slot(t->prof.plainA).base, 12);
         EXPECT_EQ(t->Slot(t->prof.plainB).base, 3);
         EXPECT_TRUE(t->events.Events().empty());
       }},
      {"a points report while a raise is outstanding: the reported value less the raise's cost",
       [](ChCliAttribTest* t) {
         t->Standard(10);
         t->Set(5, t->prof.plainA, 4, 6);
         // The cost is copied before the raise, because afterwards the slot holds the price of the
         // next rank.
         const int32_t cost = t->Slot(t->prof.plainA).raiseCost;
         ASSERT_EQ(cost, int32_t(CharDataNextRankCost(4)));
         t->Raise(t->prof.plainA, 0);
         // The raise shows at once, without an answer from the server: 4 and 6 become 5 and 7.
         EXPECT_EQ(t->Slot(t->prof.plainA).base, 5);
         EXPECT_EQ(t->Slot(t->prof.plainA).effective, 7);
         EXPECT_EQ(t->Slot(t->prof.plainA).raiseCost, int32_t(CharDataNextRankCost(5)));
         t->events.Take();
         t->Points(5, 20);
         EXPECT_EQ(ChCliGetAttributePoints(5), 20 - cost);
         EXPECT_EQ(t->PointEvents(), std::vector<uint32_t>{20}) << "the event carries the reported value";
         // The report says 4, the raise is still outstanding, so the slot shows 4 + 1 = 5.
         t->Set(5, t->prof.plainA, 4, 6);
         EXPECT_EQ(t->Slot(t->prof.plainA).base, 5) << "a rank report is corrected by the raise too";
       }},
      {"two raises, then the first acknowledged: it is undone, the second stays",
       [](ChCliAttribTest* t) {
         t->Standard(10);
         t->Set(5, t->prof.plainA, 0, 0);
         t->Raise(t->prof.plainA, 0);  // costs 1
         t->Raise(t->prof.plainA, 1);  // costs 2
         EXPECT_EQ(ChCliGetAttributePoints(5), 7);
         // The acknowledgement takes back the client's own correction for change 0: base 2 becomes
         // 1 and the points go from 7 to 7 + 1 = 8. Change 1 still counts.
         t->Done(5, 0);
         EXPECT_EQ(t->Slot(t->prof.plainA).base, 1);
         EXPECT_EQ(ChCliGetAttributePoints(5), 8);
         const AttribRecord* r = AttribFind(&t->ctx->attrib, 5);
         ASSERT_EQ(r->changes.Count(), 1u);
         EXPECT_EQ(r->changes[0].changeId, 1u);
       }},
      {"a full reload drops every outstanding change; the last freed id is used first",
       [](ChCliAttribTest* t) {
         t->Standard(10);
         t->Set(5, t->prof.plainA, 0, 0);
         t->Raise(t->prof.plainA, 0);
         t->Raise(t->prof.plainB, 1);
         // Both raises are undone before the new values apply, so the 2 points they cost return, 8
         // to 10, and plainB, which the reload does not name, falls back to 0.
         t->Load(5, {t->prof.plainA, 2, 2});
         EXPECT_EQ(AttribFind(&t->ctx->attrib, 5)->changes.Count(), 0u);
         EXPECT_EQ(t->Slot(t->prof.plainA).base, 2) << "the reload's values stand alone";
         EXPECT_EQ(t->Slot(t->prof.plainB).base, 0);
         EXPECT_EQ(ChCliGetAttributePoints(5), 10);
         // Ids 0 and 1 were freed in that order, so 1 is handed out first and then 0. With none
         // left free, the third raise gets the new id 2.
         t->Raise(t->prof.plainB, 1);
         t->Raise(t->prof.plainB, 0);
         t->Raise(t->prof.plainB, 2);
       }},
      {"lowering at base 0 does nothing, at base 1 returns 1 point",
       [](ChCliAttribTest* t) {
         t->Standard(4);
         // The effective rank of 2 does not help: only the base rank can be lowered.
         t->Set(5, t->prof.plainA, 0, 2);
         t->events.Take();
         ChCliAttribLower(5, t->prof.plainA);
         EXPECT_TRUE(t->events.Events().empty());
         t->Set(5, t->prof.plainA, 1, 3);
         ChCliAttribLower(5, t->prof.plainA);
         // The change id is still 0, so the lowering that did nothing used none up.
         t->Expect(14, {{1, "5"}, {2, "0"}, {3, AttrNum(t->prof.plainA)}});
         EXPECT_EQ(ChCliGetAttributePoints(5), 5);
         EXPECT_EQ(t->Slot(t->prof.plainA).base, 0);
         EXPECT_EQ(t->Slot(t->prof.plainA).effective, 2);
         EXPECT_EQ(t->Slot(t->prof.plainA).refund, 0);
       }},
      {"a lost profession's attribute leaves the list only while its base and effective values are 0",
       [](ChCliAttribTest* t) {
         t->Standard(0);
         t->Set(5, t->prof.plainA, 0, 1);
         t->Set(5, t->prof.plainB, 0, 0);
         t->events.Take();
         // Both earlier professions are lost at once, so the attributes of `other`, all at 0, have
         // to go as well.
         t->Professions(5, t->prof.third, 0);
         EXPECT_TRUE(t->IsListed(t->prof.plainA)) << "it has an effective rank";
         EXPECT_FALSE(t->IsListed(t->prof.plainB));
         const std::vector<uint32_t> gone = t->Unlisted();
         // Other attributes leave in the same refresh, so plainB is looked for among the events
         // instead of being expected alone.
         EXPECT_NE(std::find(gone.begin(), gone.end(), t->prof.plainB), gone.end());
         for (uint32_t a : AttrOfProfession(t->prof.third)) EXPECT_TRUE(t->IsListed(a)) << a;
         for (uint32_t a : AttrOfProfession(t->prof.other)) EXPECT_FALSE(t->IsListed(a)) << a;
       }},
      {"the own agent's chapter mask is chosen by bit 0 of its profession flags",
       [](ChCliAttribTest* t) {
         t->MakeOwn(5);
         // Only the second mask has the main profession's chapter bit. The masks are set before
         // the profession reports, since those refresh the list.
         SetMasks(0, 1u << ConstGetProfessionChapter(t->prof.main));
         t->Create(5, 0);
         t->Professions(5, t->prof.main, 0, 0);
         EXPECT_EQ(t->Listed(), std::vector<uint32_t>{}) << "the first mask lacks the chapter";
         t->Professions(5, t->prof.main, 0, 1);
         EXPECT_TRUE(t->IsListed(t->prof.plainA));
         EXPECT_TRUE(t->IsListed(t->prof.primaryOnly));
         t->Create(6, 0);
         t->Professions(6, t->prof.main, 0, 0);
         EXPECT_TRUE(t->IsListed(t->prof.plainA, 6)) << "another agent's mask has every chapter";
       }},
      {"a primary-only attribute is never listed for the secondary profession",
       [](ChCliAttribTest* t) {
         t->Create(5, 9);
         // The roles are swapped against Standard: the main profession is now the secondary one.
         t->Professions(5, t->prof.other, t->prof.main);
         EXPECT_TRUE(t->IsListed(t->prof.plainA));
         EXPECT_FALSE(t->IsListed(t->prof.primaryOnly));
         t->Set(5, t->prof.primaryOnly, 0, 0);
         EXPECT_FALSE(t->IsListed(t->prof.primaryOnly)) << "the refresh takes it out again";
         EXPECT_GT(t->Slot(t->prof.plainA).raiseCost, 0);
         // A nonzero rank is stored even here, but the cost of -1 marks the attribute as one that
         // cannot be raised.
         t->Set(5, t->prof.primaryOnly, 2, 2);
         EXPECT_EQ(t->Slot(t->prof.primaryOnly).raiseCost, -1);
       }},
      {"59 with seven words reads two attributes",
       [](ChCliAttribTest* t) {
         t->Standard(0);
         t->events.Take();
         // Seven words hold 7 / 3 = 2 whole attributes: ids plainB and plainA, bases 3 and 4,
         // effective ranks 5 and 6. The leftover 99 is ignored.
         t->Load(5, {t->prof.plainB, t->prof.plainA, 3, 4, 5, 6, 99});
         EXPECT_EQ(t->Slot(t->prof.plainB).base, 3);
         EXPECT_EQ(t->Slot(t->prof.plainB).effective, 5);
         EXPECT_EQ(t->Slot(t->prof.plainA).base, 4);
         EXPECT_EQ(t->Slot(t->prof.plainA).effective, 6);
         const std::vector<uint32_t> listed = t->Listed();
         // The list is ordered by attribute id, although the load named plainB first.
         EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
         auto changed = t->events.Of<GameEvtCharAttribChanged>();
         ASSERT_GE(changed.size(), 2u);
         const auto* first = changed[0]->RecordAs<GameEvtCharAttribChanged>();
         EXPECT_EQ(first->agent, 5u);
         EXPECT_EQ(first->slot->attributeId, t->prof.plainB) << "the loaded ones are announced first, in order";
         EXPECT_EQ(first->slot->base, 3);
         EXPECT_EQ(changed[1]->RecordAs<GameEvtCharAttribChanged>()->slot->attributeId, t->prof.plainA);
       }},
  };
  for (const AttrCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the client's state and the kept events are cleared before
    // each; change ids start from 0 again.
    ChCliReset();
    events.Take();
    c.run(this);
    // Any request to the server that a case did not claim with Expect fails here, which is how the
    // refused raises are shown to send nothing.
    rig.ExpectNothingMore();
    // An ASSERT inside a case leaves only its lambda, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
}

// Server messages the table cannot take are dropped with one log line; the
// server's next reports carry the real values.
TEST_F(ChCliAttribTest, MessagesItCannotTakeAreDropped) {
  Standard(5);
  Set(5, prof.plainA, 0, 0);
  Raise(prof.plainA, 0);
  Raise(prof.plainA, 1);
  const std::string a = AttrNum(prof.plainA);
  // Agent 9 has no record, attribute 51 is not accepted, and agent 5 already has a record. The
  // last row names change 1 while change 0, the older one, is still outstanding.
  ExpectRefused({
      {"AttribSetPoints", 57, {{1, "9"}, {2, "3"}}},
      {"AttribSetExtraPoints", 58, {{1, "9"}, {2, "3"}}},
      {"AttribLoad", 59, {{1, "9"}, {3, LoopbackHexWords({prof.plainA, 1, 1})}}},
      {"AttribSet", 60, {{1, "9"}, {2, a}, {3, "1"}, {4, "1"}}},
      {"AttribSet", 60, {{1, "5"}, {2, "51"}, {3, "1"}, {4, "1"}}},
      {"AttribRecordCreate", 56, {{1, "5"}, {2, "40"}, {3, "0"}}},
      {"AttribChangeDone", 55, {{1, "5"}, {2, "1"}}},
  });
  // Two raises cost 1 + 2 of the 5 points, and none of the refused messages altered that.
  EXPECT_EQ(ChCliGetAttributePoints(5), 2) << "the record and its outstanding changes stand";
  EXPECT_EQ(Slot(prof.plainA).base, 2);
  EXPECT_EQ(AttribFind(&ctx->attrib, 5)->changes.Count(), 2u);

  // A reload's rank out of the bytes' range drops that attribute alone.
  Load(5, {prof.plainA, prof.plainB, 0x80000000u, 3, 1, 3});
  EXPECT_EQ(log.Count("AttribLoad (agent 5, attribute " + a + "): ranks"), 1u);
  // The reload undid both raises before it dropped the bad entry, so the base is 0 and not 2, and
  // the points are back at 2 + 3 = 5.
  EXPECT_EQ(Slot(prof.plainA).base, 0);
  EXPECT_EQ(Slot(prof.plainB).base, 3);
  EXPECT_EQ(ChCliGetAttributePoints(5), 5);
  // Change 1 was freed last, so its id is used first.
  Raise(prof.plainA, 1);
  EXPECT_EQ(Slot(prof.plainA).base, 1);
  EXPECT_EQ(AttribFind(&ctx->attrib, 9), nullptr);

  // A profession report for an agent without a record keeps the professions.
  events.Take();
  Professions(9, prof.main, prof.other);
  EXPECT_EQ(log.Count("no attribute record; its list is not refreshed"), 1u);
  EXPECT_EQ(ChCliGetPrimaryProfession(9), prof.main);
  EXPECT_EQ(events.Of<GameEvtCharProfessions>().size(), 1u);
  EXPECT_EQ(AttribFind(&ctx->attrib, 9), nullptr);

  // 249 takes the record and the professions.
  Send(249, {{1, "5"}});
  EXPECT_EQ(AttribFind(&ctx->attrib, 5), nullptr);
  EXPECT_EQ(ChCliGetPrimaryProfession(5), PROFESSION_UNKNOWN);
}

// A request that cannot be sent is taken back: the server never heard of it.
TEST_F(ChCliAttribTest, RaiseThatCannotBeSentIsTakenBack) {
  Standard(5);
  Set(5, prof.plainA, 2, 2);
  // Without a connection the request cannot go out. The raise is called directly below because no
  // message will arrive for Raise to claim.
  GcGameTestSetConnection(nullptr);
  events.Take();
  ChCliAttribRaise(5, prof.plainA);
  GcGameTestSetConnection(rig.client);
  EXPECT_EQ(Slot(prof.plainA).base, 2);
  EXPECT_EQ(ChCliGetAttributePoints(5), 5);
  const AttribRecord* r = AttribFind(&ctx->attrib, 5);
  EXPECT_EQ(r->changes.Count(), 0u);
  EXPECT_EQ(r->freeIds.Count(), 1u) << "its id is free again";
  // The raise is applied and announced first, then reverted and announced again, so listeners
  // briefly see the lower total.
  EXPECT_EQ(PointEvents(), (std::vector<uint32_t>{5 - CharDataNextRankCost(2), 5}));
  rig.ExpectNothingMore();
}

// The template request sends the lists as given and changes nothing here.
TEST_F(ChCliAttribTest, TemplateRequestSendsItsLists) {
  Create(5, 3);
  const uint32_t attributes[2] = {prof.plainA, prof.plainB};
  // Ranks 7 and 8 are far beyond the record's 3 points, yet they are sent: the client does not
  // check the template against them.
  const uint32_t ranks[2] = {7, 8};
  events.Take();
  ChCliAttribSendSet(5, 2, attributes, ranks);
  Expect(16, {{1, "5"},
              {2, "2"},
              {3, LoopbackHexWords({prof.plainA, prof.plainB})},
              {4, "2"},
              {5, LoopbackHexWords({7, 8})}});
  EXPECT_TRUE(events.Events().empty());
  // The slot stays as it was; the request does not apply its ranks locally as a raise does.
  EXPECT_EQ(Slot(prof.plainA).base, 0);
}

}  // namespace
