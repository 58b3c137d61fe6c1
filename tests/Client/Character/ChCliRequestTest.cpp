// The character client's requests through the world-state kit: each request
// goes through the character block's sender and packer to the server half of
// the rig, which decodes it; the guards on the own character and the instance
// type decide whether anything leaves.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Item/ItCliInternal.h"
#include "Net/Connection/GcInternal.h"
#include "support/TestAssert.h"
#include "support/worldstate/ChCliKit.h"

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace {

using ReqFields = std::vector<LoopbackFieldValue>;

std::string ReqBits(float f) { return std::to_string(std::bit_cast<uint32_t>(f)); }

class ChCliRequestTest : public ChCliKit {
 public:
  // The own character: agent 30 of kind 1, the context's own object.
  ChCliBase* MakeOwn(uint32_t stateFlags = 0) { return MakeOwnObject(30, 1, stateFlags); }
  static void SetInstanceType(uint32_t type) { MsCliGetContext()->instanceType = type; }
  size_t Stops() { return events.Of<GameEvtCharOwnStopped>().size(); }
};

// Each request under each guard state: which states let it go, and whether
// the own character was stopped when it went.
TEST_F(ChCliRequestTest, GuardsDecideWhatTheServerReceives) {
  ChCliBase* own = MakeOwn();
  struct State {
    const char* name;
    bool own;
    uint32_t flags, instanceType;
  };
  const State states[] = {
      {"no own object", false, 0, 1},
      {"own cannot act", true, CH_CLI_STATE_CANNOT_ACT, 1},
      {"own, instance type 1", true, 0, 1},
      {"own, instance type 0", true, 0, 0},
  };
  enum : uint32_t { kNoOwn = 1, kCannotAct = 2, kType1 = 4, kType0 = 8, kAll = 15 };
  struct Request {
    const char* name;
    uint32_t id;
    std::function<bool()> send;  // false: the request answered that it did not send
    ReqFields fields;
    uint32_t sendsIn;  // the states (bits in the order above) in which it goes
    bool stops;
    bool answers = false;  // it answers whether it went
  };
  const uint32_t guardSeven[] = {1, 2, 3, 4, 5, 6, 7};
  const uint32_t guardItems[] = {0x11};
  const std::vector<Request> requests = {
      {"24, no guard", 24, [] { return ChCliSendMsg24(5, 6), true; }, {{1, "5"}, {2, "6"}}, kAll, false},
      {"30, type 1",
       30,
       [] {
         const AgPos p{2.5f, 0, 3, 0};
         return ChCliSendMsg30(5, &p, 9), true;
       },
       {{1, "5"}, {2, ReqBits(2.5f)}, {3, "9"}},
       kNoOwn | kCannotAct | kType1,
       false},
      {"35, type 0", 35, [] { return ChCliSendMsg35(37), true; }, {{1, "37"}}, kType0, false},
      {"44, type 1, own, stop",
       44,
       [] { return ChCliSendMsg44(5, 2), true; },
       {{1, "5"}, {2, "2"}},
       kCannotAct | kType1,
       true},
      {"46, own, alive", 46, [] { return ChCliSendMsg46(), true; }, {}, kType1 | kType0, false},
      {"47, own", 47, [] { return ChCliSendMsg47(8), true; }, {{1, "8"}}, kCannotAct | kType1 | kType0, false},
      {"57, own, alive, stop", 57, [] { return ChCliSendMsg57(5), true; }, {{1, "5"}}, kType1 | kType0, true},
      {"65, the dialog choice", 65, [] { return ChCliSendDialogChoice(12); }, {{1, "12"}}, kType1 | kType0, false, true},
      {"transaction", 80,
       [&] { return ChCliSendTransact(4, 100, 1, guardItems, nullptr, 0, 0, nullptr, nullptr); },
       {{1, "4"}, {2, "100"}}, kType1 | kType0, false, true},
      {"quote", 82, [&] { return ChCliSendQuoteRequest(2, 1, 0, 1, guardItems, 0, 0, nullptr); }, {{1, "2"}},
       kType1 | kType0, false, true},
      {"cancel", 81, [] { return ChCliCancelTransact(2); }, {{1, "2"}}, kType1 | kType0, false, true},
      {"tabard", 62, [&] { return ChCliRequestGuildTabard(500, guardSeven); }, {{1, "500"}, {8, "7"}},
       kType1 | kType0, false, true},
      {"register", 60, [] { return ChCliRequestGuildRegister(100, u"Guild", u"TAG"); }, {{1, "100"}},
       kType1 | kType0, false, true},
      {"guild service", 58, [] { return ChCliRequestGuildService(3, 1000, 0, nullptr); }, {{1, "1000"}, {2, "3"}},
       kType1 | kType0, false, true},
      {"faction donation", 59, [] { return ChCliRequestFactionDonation(0, 1, 5000); },
       {{1, "0"}, {2, "1"}, {3, "5000"}}, kType1 | kType0, false, true},
      {"account name", 84, [] { return ChCliRequestAccountName(0, u"Name"); }, {{1, "0"}, {2, "\"Name\""}},
       kType1 | kType0, false, true},
      {"93, own",
       93,
       [] { return ChCliSendMsg93(1, 2), true; },
       {{1, "1"}, {2, "2"}},
       kCannotAct | kType1 | kType0,
       false},
  };
  for (const Request& r : requests) {
    for (uint32_t s = 0; s < 4; ++s) {
      SCOPED_TRACE(std::string(r.name) + " / " + states[s].name);
      SetInstanceType(states[s].instanceType);
      own->stateFlags = states[s].flags;
      ctx->ownObject = states[s].own ? own : nullptr;
      const size_t stopsBefore = Stops();
      const bool goes = r.sendsIn >> s & 1;
      const bool answered = r.send();
      if (goes) Expect(r.id, r.fields);
      rig.ExpectNothingMore();
      if (r.answers) EXPECT_EQ(answered, goes) << "the request answers whether it went";
      EXPECT_EQ(Stops() - stopsBefore, goes && r.stops ? 1u : 0u);
    }
  }
}

// The senders' field orders and packing, through the server's decoding.
TEST_F(ChCliRequestTest, FieldsReachTheServerInTheirOrder) {
  MakeOwn();
  SetInstanceType(1);
  const uint32_t pairs[] = {0x12345, 7, 1, 2};
  const uint32_t seven[] = {1, 2, 3, 4, 5, 0x1234, 6};
  const uint32_t list[] = {0x11, 0x22};
  const uint8_t prefs[] = {9, 8, 7};
  struct Case {
    const char* name;
    uint32_t id;
    std::function<void()> send;
    ReqFields fields;
  };
  const std::vector<Case> cases = {
      {"23", 23, [] { ChCliSendMsg23(5, 2); }, {{1, "5"}, {2, "2"}}},
      {"28 slot", 28, [] { ChCliSendSlotMsg28(5, 7); }, {{1, "5"}, {2, "7"}}},
      {"31 point",
       31,
       [] {
         const AgPos p{-4.0f, 0, 1, 0};
         ChCliSendMsg31(&p, 3);
       },
       {{1, ReqBits(-4.0f)}, {2, "3"}}},
      {"40 hud ping", 40, [] { ChCliSendHudPing(3, 44); }, {{1, "3"}, {2, "44"}}},
      {"49 pairs packed", 49, [&] { ChCliSendMsg49(6, 2, pairs); }, {{1, "6"}, {3, "hex:4523070001000200"}}},
      {"compass drawing: x keeps its low half, y the high one",
       49,
       [] {
         const uint32_t points[] = {0xFFFFFFFE, 3, 0x10005, 0xFFFF};
         ChCliSendCompassDrawing(2, 2, points);
       },
       {{1, "2"}, {3, "hex:feff03000500ffff"}}},
      {"party flag: the point, then the plane", 31, [] { ChCliSendPartyFlag(-4.0f, 0.0f, 2); },
       {{1, ReqBits(-4.0f)}, {2, "2"}}},
      {"58 value before its byte",
       58,
       [&] { ChCliSendMsg58(1000, 3, 2, list); },
       {{1, "1000"}, {2, "3"}, {4, "hex:1100000022000000"}}},
      {"60 texts cut",
       60,
       [] { ChCliSendMsg60(4, u"Guild", u"TAGLONG"); },
       {{1, "4"}, {2, "\"Guild\""}, {3, "\"TAGLO\""}}},
      {"62 seven fields",
       62,
       [&] { ChCliSendMsg62(77, seven); },
       {{1, "77"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "4660"}, {8, "6"}}},
      {"75 block", 75, [&] { ChCliSendMsg75(3, prefs); }, {{2, "hex:090807"}}},
      {"84 text", 84, [] { ChCliSendMsg84(2, u"hello"); }, {{1, "2"}, {2, "\"hello\""}}},
      {"dismiss", 92, [] { ChCliHeroDismiss(9, 0); }, {{1, "9"}, {2, "0"}}},
      {"summon", 92, [] { ChCliHeroSummon(9, 1); }, {{1, "9"}, {2, "1"}}},
      {"199", 199, [] { ChCliSendMsg199(u"name", 5); }, {{1, "\"name\""}, {2, "5"}}},
      {"20 clears the active quest", 20, [] { ChCliClearActiveQuest(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    Expect(c.id, c.fields);
  }
  rig.ExpectNothingMore();
  EXPECT_EQ(ctx->activeQuest, ~0u);
  EXPECT_EQ(events.Of<GameEvtCharActiveQuestCleared>().size(), 1u);
}

// Quantities equal to the items' current ones travel as absent: with both
// lists unchanged the request is message 80; a changed list makes it 83 and
// the other list's quantities go as ones.
TEST_F(ChCliRequestTest, QuantityListsEqualToTheItemsTravelAsAbsent) {
  MakeOwn();
  for (const auto& [id, quantity] : {std::pair{4u, 3u}, {5u, 10u}}) {
    ASSERT_TRUE(ItCliItemSet(id, 0x1234, 5, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_TRUE(ItCliItemSetDetails(id, 4242, quantity, ItCliTextFromId(5000), 0, nullptr));
  }
  const uint32_t itemsA[] = {4}, itemsB[] = {5};
  const uint8_t current[] = {3}, currentB[] = {10}, fewer[] = {2};
  ChCliSendMsg83(1, 7, 1, itemsA, current, 8, 1, itemsB, currentB);
  Expect(80, {{1, "1"}, {2, "7"}, {4, "hex:04000000"}, {5, "8"}, {7, "hex:05000000"}});
  ChCliSendMsg83(1, 7, 1, itemsA, fewer, 8, 1, itemsB, currentB);
  Expect(83, {{1, "1"}, {2, "7"}, {4, "hex:04000000"}, {6, "hex:02"}, {7, "8"}, {9, "hex:05000000"}, {11, "hex:01"}});
  rig.ExpectNothingMore();
}

// Between maps there is no game connection: the choice is not sent, and the
// vendor windows must not mark it pending.
TEST_F(ChCliRequestTest, DialogChoiceWithoutAConnectionAnswersThatItDidNotGo) {
  MakeOwn();
  GcGameTestSetConnection(nullptr);
  EXPECT_FALSE(ChCliSendDialogChoice(3));
  GcGameTestSetConnection(rig.client);
  rig.ExpectNothingMore();
  EXPECT_TRUE(ChCliSendDialogChoice(4));
  Expect(65, {{1, "4"}});
}

// The windows' own arguments out of range are their fault.
TEST_F(ChCliRequestTest, ArgumentsOutOfRangeAreAssertions) {
  MakeOwn();
  SetInstanceType(0);
  EXPECT_XQ_ASSERT(ChCliSendMsg23(5, 3), "ChCliApi.cpp");
  EXPECT_XQ_ASSERT(ChCliSendSlotMsg28(5, 8), "ChCliApi.cpp");
  EXPECT_XQ_ASSERT(ChCliSendMsg35(0), "ChCliApi.cpp");
  EXPECT_XQ_ASSERT(ChCliSendMsg35(38), "ChCliApi.cpp");
  EXPECT_XQ_ASSERT(ChCliSendMsg36(39), "ChCliApi.cpp");
  EXPECT_XQ_ASSERT(ChCliSendMsg199(u"x", 6), "ChCliApi.cpp");
  EXPECT_XQ_ASSERT(ChCliUseSkill(30, 8, 0, 0), "ChCliApi.cpp");
  rig.ExpectNothingMore();
  ChCliSendMsg36(38);
  Expect(36, {{1, "38"}});
}

// The skill use's guards come before the bar: a character that cannot act
// answers the complement of its state flags; without a bar entry nothing goes.
TEST_F(ChCliRequestTest, SkillUseGuardsAndTheOwnObjectQuery) {
  EXPECT_EQ(ChCliUseSkill(30, 0, 0, 0), 0u) << "no own object";
  EXPECT_EQ(ChCliOwnObjectQuery(~0u), 0u);
  ChCliBase* own = MakeOwn(CH_CLI_STATE_CANNOT_ACT | 0x100);
  SetInstanceType(1);
  EXPECT_EQ(ChCliUseSkill(30, 0, 0, 0), ~(CH_CLI_STATE_CANNOT_ACT | 0x100));
  EXPECT_EQ(ChCliOwnObjectQuery(CH_CLI_STATE_CANNOT_ACT), CH_CLI_STATE_CANNOT_ACT);
  EXPECT_EQ(ChCliOwnObjectQuery(0x20), 0u);
  own->stateFlags = 0;
  EXPECT_EQ(ChCliUseSkill(30, 7, 0, 0), 0u) << "an empty slot";
  rig.ExpectNothingMore();
  EXPECT_EQ(Stops(), 0u);
}

}  // namespace
