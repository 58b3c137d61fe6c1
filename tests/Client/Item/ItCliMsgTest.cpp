// The item messages that build and change inventories, bags, gold, weapon
// sets and the held item, sent by the loopback server through the real parser.
#include "Client/Item/ItCliInternal.h"
#include "support/worldstate/WsKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Sends numbered server messages to the client and compares the events, log lines and inventory
// state that follow. The fixture first builds one inventory, owner 70, with bags and unplaced
// items, then discards the events and log lines of that setup. InvEvents and Relayed turn the
// recorded events into short strings, so a whole sequence can be compared in order. Some tests
// rebuild the state for each case, while others run their cases in a row on shared state, where
// the order of the table matters. The last test goes the other way and checks what the client
// sends, or that it declines to send.
constexpr uint32_t kMsgOwner = 70;
constexpr uint32_t kMsgFirstHand = 2;
constexpr uint32_t kMsgPlainType = 11;

using Fields = std::vector<LoopbackFieldValue>;

// Numbers the fields from 1 and writes each value as decimal text, so F({70, 0}) gives {1, "70"}
// and {2, "0"}. Text fields cannot be made this way and are written out where they are needed.
Fields F(std::initializer_list<uint32_t> values) {
  Fields out;
  uint32_t n = 1;
  for (uint32_t v : values) out.push_back({n++, std::to_string(v)});
  return out;
}

class ItCliMsgTest : public WsKit {
 protected:
  void SetUp() override {
    // The base setup has to come first, because Build already sends messages and clears the
    // recorders.
    WsKit::SetUp();
    Build();
  }
  // The player's inventory with a carried bag, the equipped items and a storage bag, and three items.
  void Build() {
    // The inventory must exist before its bags, since later messages find it by owner key. In the
    // 322 messages that follow, the fields after the owner and the bag's kind are its place, id,
    // slot count and bag item, with 0 for no item.
    Send(327, F({kMsgOwner, 0}));
    Send(322, F({kMsgOwner, 1, 0, 1, 4, 0}));  // carried bag 0, id 1, four slots
    Send(322, F({kMsgOwner, 2, 0, 2, 9, 0}));  // equipped items, id 2
    Send(322, F({kMsgOwner, 4, 8, 3, 4, 0}));  // storage at place 8, id 3
    // Item 10 gets the type used for the weapon sets, the others a plain one. None of them is
    // placed yet, so a test that needs an item in a slot sends 321 first.
    for (uint32_t id : {10u, 11u, 12u}) MakeItem(id, id == 10 ? kMsgFirstHand : kMsgPlainType);
    events.Take();
    log.Clear();
  }
  static void MakeItem(uint32_t id, uint32_t type) {
    ASSERT_TRUE(ItCliItemSet(id, 0x1234, type, 0, 0, 0, 0, 0, 0, nullptr));
  }
  // Looks the inventory up at each use, because a reset or a remove message frees it and a kept
  // pointer would dangle.
  static CInventory* Inv() { return ItCliInvFind(kMsgOwner); }
  // The inventory events, in order, as "low byte:words after the owner key".
  std::vector<std::string> InvEvents() const {
    // The counts include the owner key in word 0, which is checked but not printed. Event 0xEC has
    // 4 words and prints three, as in "236:11,0,2"; 0xF8 has 1 and prints just "248:".
    static const std::map<uint32_t, size_t> kWords = {{0xE1, 3}, {0xE2, 2}, {0xE3, 3}, {0xE4, 2}, {0xE5, 3},
                                                      {0xE7, 2}, {0xE9, 2}, {0xEA, 2}, {0xEB, 2}, {0xEC, 4},
                                                      {0xED, 4}, {0xEE, 3}, {0xEF, 4}, {0xF0, 3}, {0xF8, 1}};
    std::vector<std::string> out;
    for (const GameEvtKept& e : events.Events()) {
      const uint32_t n = e.Number();
      auto words = kWords.find(n & 0xFF);
      // Leaves out numbers outside 0x10000000 to 0x100000FF and those not in the table. A new
      // inventory event therefore stays invisible to these tests until it is listed above.
      if ((n & ~0xFFu) != 0x10000000 || words == kWords.end()) continue;
      const auto* w = static_cast<const uint32_t*>(e.Record());
      EXPECT_EQ(w[0], kMsgOwner) << std::hex << n;
      std::string s = std::to_string(n & 0xFF) + ":";
      for (size_t i = 1; i < words->second; ++i) s += (i > 1 ? "," : "") + std::to_string(w[i]);
      out.push_back(s);
    }
    return out;
  }
};

// Each message from the state SetUp builds: the events it causes and the state it leaves.
TEST_F(ItCliMsgTest, EachMessageReachesItsOperation) {
  // "before" brings the fresh state to the starting point of a case, and its events are thrown
  // away. "events" is the exact sequence the one message must cause, and "check" may be null.
  struct Case {
    const char* name;
    std::function<void()> before;  // not recorded
    uint32_t id;
    Fields fields;
    std::vector<std::string> events;
    std::function<void()> check;
  };
  auto place = [this](uint32_t item, uint32_t bag, uint32_t slot) { Send(321, F({kMsgOwner, item, bag, slot})); };
  // Bags are named by id in the messages but by index in the events: placing item 11 in bag id 1,
  // slot 2 reports "236:11,0,2". Gold events carry the new total, so 100 less 30 reports 70.
  // Taking 2^31 from 100 wraps in 32 bits to 2147483748.
  const Case cases[] = {
      {"321 places", nullptr, 321, F({kMsgOwner, 11, 1, 2}), {"236:11,0,2"},
       [] { EXPECT_EQ(ItCliBagFind(1)->slots[2], ItCliItemFind(11)); }},
      {"323 adds carried gold", nullptr, 323, F({kMsgOwner, 100}), {"234:100"}, nullptr},
      {"324 adds storage gold", nullptr, 324, F({kMsgOwner, 60}), {"235:60"}, nullptr},
      {"338 subtracts carried gold", [this] { Send(323, F({kMsgOwner, 100})); }, 338, F({kMsgOwner, 30}), {"234:70"},
       [] { EXPECT_EQ(ItCliGetCarriedGold(), 70u); }},
      {"338 of 2^31 wraps the total", [this] { Send(323, F({kMsgOwner, 100})); }, 338, F({kMsgOwner, 1u << 31}),
       {"234:2147483748"}, [] { EXPECT_EQ(ItCliGetCarriedGold(), 2147483748u); }},
      {"339 subtracts storage gold", [this] { Send(324, F({kMsgOwner, 100})); }, 339, F({kMsgOwner, 45}), {"235:55"},
       [] { EXPECT_EQ(ItCliGetStorageGold(), 55u); }},
      {"326 compacts", [&] { place(11, 1, 3); }, 326, F({kMsgOwner, 1}), {"226:0"},
       [] { EXPECT_EQ(ItCliItemFind(11)->slot, 0); }},
      {"332 resizes, the item past the end leaves", [&] { place(11, 1, 3); }, 332, F({kMsgOwner, 1, 2}),
       {"239:11,0,3", "229:0,2"}, [] { EXPECT_EQ(ItCliItemFind(11)->bag, nullptr); }},
      {"334 moves into storage", [&] { place(11, 1, 0); }, 334, F({kMsgOwner, 11, 3, 1}),
       {"239:11,0,0", "236:11,8,1"}, nullptr},
      {"341 swaps two placed items", [&] { place(11, 1, 0); place(12, 1, 1); }, 341, F({kMsgOwner, 11, 12}),
       {"239:11,0,0", "239:12,0,1", "236:11,0,1", "236:12,0,0"}, nullptr},
      {"336 takes out", [&] { place(11, 1, 1); }, 336, F({kMsgOwner, 11}), {"239:11,0,1"},
       [] { EXPECT_EQ(ItCliBagFind(1)->usedSlots, 0u); }},
      {"336 for an unknown item is ignored", nullptr, 336, F({kMsgOwner, 99}), {}, nullptr},
      {"330 stores a weapon set, 0 for no item", nullptr, 330, F({kMsgOwner, 1, 10, 0}), {"238:10,2", "233:1"},
       [] { EXPECT_EQ(Inv()->weaponSets[1][0], ItCliItemFind(10)); }},
      {"331 selects the active set", nullptr, 331, F({kMsgOwner, 2}), {"231:2"}, nullptr},
      {"340 sets the held item", [&] { place(10, 2, 0); }, 340, F({kMsgOwner, 12}), {"237:10,0,0"},
       [] { EXPECT_EQ(Inv()->heldItem, ItCliItemFind(12)); }},
      {"340 with 0 clears it", [this] { Send(340, F({kMsgOwner, 12})); }, 340, F({kMsgOwner, 0}), {},
       [] { EXPECT_EQ(Inv()->heldItem, nullptr); }},
      {"335 swaps carried bags", nullptr, 335, F({kMsgOwner, 0, 3}), {"227:0,3"},
       [] { EXPECT_EQ(ItCliBagFind(1)->index, 3u); }},
      {"337 detaches a bag", [&] { place(11, 1, 0); }, 337, F({kMsgOwner, 1}), {"239:11,0,0", "228:0"},
       [] {
         EXPECT_EQ(Inv()->bags[0], nullptr);
         EXPECT_NE(ItCliBagFind(1), nullptr) << "detaching does not free the bag";
       }},
      {"329 makes a placed bag item carried bag 2", [&] { place(12, 1, 1); }, 329, F({kMsgOwner, 2, 7, 5, 12}),
       {"239:12,0,1", "225:2,12"},
       [] {
         // The bag item leaves its slot before the bag appears, so item 12 is then tied to bag 7
         // only through providedBag and no longer lies in a bag itself.
         CBag* bag = ItCliBagFind(7);
         ASSERT_NE(bag, nullptr);
         EXPECT_EQ(Inv()->bags[2], bag);
         EXPECT_EQ(bag->slots.size(), 5u);
         EXPECT_EQ(ItCliItemFind(12)->providedBag, bag);
         EXPECT_EQ(ItCliItemFind(12)->bag, nullptr);
       }},
      {"343 takes carried bag 2 off into a slot",
       [this] {
         // Item 12 provides bag 7 and item 11 lies inside it. Taking the bag off must then empty
         // it first, remove it next and only at the end place item 12, which is the order of the
         // three events expected.
         Send(329, F({kMsgOwner, 2, 7, 5, 12}));
         Send(321, F({kMsgOwner, 11, 7, 0}));
       },
       343, F({kMsgOwner, 12, 1, 3}), {"239:11,2,0", "228:2", "236:12,0,3"},
       [] {
         EXPECT_EQ(Inv()->bags[2], nullptr);
         EXPECT_EQ(ItCliItemFind(12)->providedBag, nullptr);
         EXPECT_EQ(ItCliBagFind(1)->slots[3], ItCliItemFind(12));
       }},
      {"352 fills an asked-for record", [] { ItCliRequestEquipRecord(kMsgOwner); }, 352, F({kMsgOwner}), {"248:"},
       [] { EXPECT_EQ(Inv()->equipRecord->valid, 1u); }},
      {"352 not asked for is ignored", nullptr, 352, F({kMsgOwner}), {}, nullptr},
      {"325 removes the inventory", nullptr, 325, F({kMsgOwner}), {},
       [] { EXPECT_EQ(ItCliInvFind(kMsgOwner), nullptr); }},
      {"328 removes the inventory", [&] { place(11, 1, 0); }, 328, F({kMsgOwner}), {},
       [] {
         EXPECT_EQ(ItCliInvFind(kMsgOwner), nullptr);
         EXPECT_EQ(ItCliItemFind(11)->bag, nullptr) << "no item points at a freed bag";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from the same state, so the cases do not depend on one another and can be
    // reordered.
    ItCliReset();
    Build();
    if (c.before) c.before();
    events.Take();
    log.Clear();
    Send(c.id, c.fields);
    EXPECT_EQ(InvEvents(), c.events);
    // The message after << is evaluated only on failure, when there is at least one line, so
    // front() is not called on an empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    if (c.check) c.check();
  }
}

// Messages that name what the client does not have, or break a rule of the
// inventory, are dropped with one log line and change nothing.
TEST_F(ItCliMsgTest, ServerInputOutsideTheRulesIsDroppedWithOneLine) {
  // Prepares what the cases run into: item 11 fills slot 0 of bag 1, item 12 provides bag 8 at
  // carried place 1, and owner 71 has an inventory with bag 40. Owner 72 has none.
  Send(321, F({kMsgOwner, 11, 1, 0}));
  Send(329, F({kMsgOwner, 1, 8, 4, 12}));
  Send(327, F({71, 1}));
  Send(322, F({71, 1, 0, 40, 4, 0}));
  events.Take();
  log.Clear();
  const struct {
    const char* name;
    uint32_t id;
    Fields fields;
  } cases[] = {
      {"327 for an existing inventory", 327, F({kMsgOwner, 0})},
      {"321 into an occupied slot", 321, F({kMsgOwner, 10, 1, 0})},
      {"321 past the bag's end", 321, F({kMsgOwner, 10, 1, 4})},
      {"321 of an unknown item", 321, F({kMsgOwner, 99, 1, 1})},
      {"321 into an unknown bag", 321, F({kMsgOwner, 10, 50, 1})},
      {"321 into an unknown inventory", 321, F({72, 10, 1, 1})},
      {"322 with an unknown bag item", 322, F({kMsgOwner, 1, 3, 20, 4, 99})},
      {"322 onto a taken place", 322, F({kMsgOwner, 1, 0, 20, 4, 0})},
      {"323 for an unknown inventory", 323, F({72, 5})},
      {"325 for an unknown inventory", 325, F({72})},
      {"326 of an unknown bag", 326, F({kMsgOwner, 50})},
      {"328 for an unknown inventory", 328, F({72})},
      {"329 at index 5", 329, F({kMsgOwner, 5, 9, 4, 10})},
      {"329 onto a taken place", 329, F({kMsgOwner, 0, 9, 4, 10})},
      {"330 for set 4", 330, F({kMsgOwner, 4, 10, 0})},
      {"330 with an unknown item", 330, F({kMsgOwner, 0, 99, 0})},
      {"331 for set 4", 331, F({kMsgOwner, 4})},
      {"332 of another inventory's bag", 332, F({kMsgOwner, 40, 2})},
      {"334 of an unknown item", 334, F({kMsgOwner, 99, 1, 1})},
      {"335 from an empty place", 335, F({kMsgOwner, 4, 0})},
      {"336 of an item in no slot", 336, F({kMsgOwner, 10})},
      {"336 of an item in another inventory", 336, F({71, 11})},
      {"337 of a bag not attached", 337, F({kMsgOwner, 50})},
      {"340 with an unknown item", 340, F({kMsgOwner, 99})},
      {"341 with an item in no slot", 341, F({kMsgOwner, 11, 10})},
      {"343 of an item providing no bag", 343, F({kMsgOwner, 11, 1, 2})},
      {"343 into its own bag", 343, F({kMsgOwner, 12, 8, 0})},
      {"343 into an occupied slot", 343, F({kMsgOwner, 12, 1, 0})},
  };
  // The state is not rebuilt between cases. Each one relies on the earlier ones having changed
  // nothing, and the checks after the loop confirm it for the slot, the bags, item 10 and the
  // gold.
  for (const auto& c : cases) {
    log.Clear();
    Send(c.id, c.fields);
    EXPECT_EQ(log.Lines().size(), 1u) << c.name;
    EXPECT_TRUE(InvEvents().empty()) << c.name;
    events.Take();
  }
  EXPECT_EQ(ItCliBagFind(1)->slots[0], ItCliItemFind(11));
  EXPECT_EQ(Inv()->bags[1], ItCliBagFind(8));
  EXPECT_EQ(ItCliItemFind(10)->bag, nullptr);
  EXPECT_EQ(ItCliGetCarriedGold(), 0u);
}

// A bag replaced by 329 with an id already in use leaves no item pointing at the old one.
// The bag table holds what the characters shown can hold: a new bag past it
// is dropped with one line per run and no event; a bag replacing one of its
// id, or one made after a bag was freed, still comes.
TEST_F(ItCliMsgTest, BagTableStopsAtItsCap) {
  const auto bags = [] { return ItCliCtx()->bagById.size(); };
  Send(327, F({71, 1}));
  Send(322, F({71, 1, 0, 50, 4, 0}));  // another character's carried bag
  // Fills the table up to its cap. The second condition ends the loop even if bags stop being
  // added before the cap, so a failure shows in the expectations and not as an endless loop.
  for (uint32_t id = 100; bags() < IT_BAG_TABLE_MAX && id < 100 + IT_BAG_TABLE_MAX; ++id)
    Send(322, F({kMsgOwner, 7, 0, id, 255, 0}));
  events.Take();
  log.Clear();
  for (uint32_t id = 5000; id < 5020; ++id) Send(322, F({kMsgOwner, 7, 0, id, 255, 0}));
  // A bag made from an item by 329 meets the same cap as one made by 322. It belongs to the same
  // run, so all 21 refusals share one log line.
  Send(329, F({kMsgOwner, 1, 5020, 4, 11}));
  EXPECT_EQ(bags(), IT_BAG_TABLE_MAX);
  EXPECT_EQ(ItCliBagFind(5000), nullptr);
  EXPECT_EQ(log.Lines().size(), 1u) << "one line for the run";
  EXPECT_EQ(InvEvents(), std::vector<std::string>{});

  // Works although the table is full, because id 1 is already in it and the count does not grow.
  // The bag goes from 4 slots to 6 and stays at carried place 0.
  Send(322, F({kMsgOwner, 1, 0, 1, 6, 0}));  // carried bag 0 of the same id
  ASSERT_NE(ItCliBagFind(1), nullptr);
  EXPECT_EQ(ItCliBagFind(1)->slots.size(), 6u);
  EXPECT_EQ(Inv()->bags[0], ItCliBagFind(1));

  // Frees bag 50 and so exactly one entry. Bag 5000 takes it, the table is full again, and 5001 is
  // refused. The successful bag ended the earlier run, so this refusal is logged anew.
  Send(328, F({71}));  // its bag goes with it
  EXPECT_EQ(ItCliBagFind(50), nullptr);
  log.Clear();
  Send(322, F({kMsgOwner, 7, 0, 5000, 2, 0}));
  ASSERT_NE(ItCliBagFind(5000), nullptr);
  EXPECT_EQ(ItCliBagFind(5000)->id, 5000u);
  Send(322, F({kMsgOwner, 7, 0, 5001, 2, 0}));
  EXPECT_EQ(log.Lines().size(), 1u) << "a new run has its line";
  EXPECT_EQ(ItCliBagFind(5001), nullptr);
}

// Bag id 3 starts as storage at place 8 with item 11 inside, and 329 then makes a carried bag with
// the same id. The old bag must let go of its item and its place before it disappears, or item 11
// and place 8 would point at freed memory.
TEST_F(ItCliMsgTest, CarriedBagReplacingABagOfTheSameIdFreesNothingInUse) {
  Send(321, F({kMsgOwner, 11, 3, 0}));  // into storage bag 3
  Send(329, F({kMsgOwner, 1, 3, 4, 12}));
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(ItCliItemFind(11)->bag, nullptr);
  EXPECT_EQ(Inv()->bags[8], nullptr);
  EXPECT_EQ(ItCliGetStorageBagCount(), 0u);
  EXPECT_EQ(ItCliBagFind(3), Inv()->bags[1]);
  // Id 3 now leads to the new bag, so the item goes into a slot of carried bag 1.
  Send(321, F({kMsgOwner, 11, 3, 2}));
  EXPECT_EQ(Inv()->bags[1]->slots[2], ItCliItemFind(11));
}

// ---- Values relayed to the windows and item records

// The relayed events and the change notice, as "hex number:words".
std::vector<std::string> Relayed(const WsEventRecorder& events) {
  static const std::map<uint32_t, size_t> kWords = {
      {0x0E8, 2}, {0x0F1, 1}, {0x0F2, 2}, {0x0F5, 1}, {0x0F6, 1}, {0x0F7, 1}, {0x0F9, 1}, {0x0FB, 5},
      {0x0FC, 0}, {0x0FD, 0}, {0x0FE, 0}, {0x0FF, 1}, {0x101, 3}, {0x104, 1}, {0x106, 5}, {0x107, 2},
      {0x108, 0}, {0x109, 0}, {0x10A, 1}};
  // These events carry a plain value in place of a record, so they are read with Value(). Treating
  // them as records would read words through a pointer that is not one.
  static const std::set<uint32_t> kValue = {0x0F1, 0x0F5, 0x0F6, 0x0F7, 0x0F9, 0x0FF, 0x104, 0x10A};
  std::vector<std::string> out;
  for (const GameEvtKept& e : events.Events()) {
    // The subtraction is unsigned, so a number below 0x10000000 wraps to a large key that is not
    // in the table and the event is skipped.
    auto words = kWords.find(e.Number() - 0x10000000);
    if (words == kWords.end()) continue;
    char head[16];
    std::snprintf(head, sizeof head, "%X:", words->first);
    std::string s = head;
    if (kValue.count(words->first)) {
      s += std::to_string(e.Value());
    } else {
      const auto* w = static_cast<const uint32_t*>(e.Record());
      for (size_t i = 0; i < words->second; ++i) s += (i ? "," : "") + std::to_string(w[i]);
    }
    out.push_back(s);
  }
  return out;
}

TEST_F(ItCliMsgTest, ValuesReachTheWindowsInTheServersOrder) {
  // An empty list means the message causes none of the listed events: 351 passes on 4,4 but
  // neither 4,5 nor 0,0, and 319 passes on 3,9 but not 2,9. Those are ignored silently, as the log
  // must still be empty at the end.
  const struct {
    uint32_t id;
    Fields fields;
    std::vector<std::string> events;
  } cases[] = {
      {313, F({5}), {"F1:5"}},
      {314, F({1, 2}), {"F2:1,2"}},
      {319, F({3, 9}), {"E8:0,9"}},
      {319, F({2, 9}), {}},
      {344, F({7, 8, 9}), {"101:7,8,9"}},
      {351, F({4, 4}), {"F5:4"}},
      {351, F({4, 5}), {}},
      {351, F({0, 0}), {}},
      {359, F({1, 2}), {"FB:1,2,0,0,0"}},  // missing values are 0
      {360, {}, {"FC:"}},
      {361, {}, {"FD:"}},
      {362, {}, {"FE:"}},
      {363, F({7}), {"FF:7"}},
      {365, F({1, 2}), {"107:1,2"}},
      {366, F({3, 4}), {"106:3,4,0,0,0"}},
      {367, {}, {"108:"}},
      {368, {}, {"109:"}},
      {369, F({4}), {"10A:4"}},
      {320, F({10, 1, 1}), {}},
  };
  for (const auto& c : cases) {
    events.Take();
    Send(c.id, c.fields);
    EXPECT_EQ(Relayed(events), c.events) << c.id;
  }
  // Message 364 ends in a call to the agent side and not in an event, so it is checked through the
  // recorded calls, with both values in the order sent.
  Send(364, F({5, 9}));
  const std::vector<MsgRecordedCall> calls = av->CallsOf("AvAgentItemEvent");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[0].u32, 5u);
  EXPECT_EQ(calls[0].args[1].u32, 9u);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ItCliMsgTest, ItemChangesSendTheNoticeOnlyWhereTheItemWasKnown) {
  // Character 0x101 followed by the terminator, built by hand as encoded text so that
  // ItCliItemSetDetails accepts it.
  const std::u16string name = {0x0100 + 1, 0};
  ASSERT_TRUE(ItCliItemSetDetails(11, 0, 1, name.c_str(), 0, nullptr));
  // The cases share state and must stay in this order. The first 354 creates item 20 without a
  // notice, the second finds it and sends one, and 355 then rebuilds it. Item 12 has to survive
  // the 353 that names it twice, because the next 353 frees it.
  const struct {
    const char* name;
    uint32_t id;
    Fields fields;
    std::vector<std::string> events;
    std::function<void()> check;
  } cases[] = {
      {"316 quantity", 316, F({11, 3}), {"104:11"}, [] { EXPECT_EQ(ItCliGetItemQuantity(11), 3u); }},
      {"317 empty text", 317, {{1, "11"}, {2, "\"\""}}, {"104:11"}, [] { EXPECT_TRUE(ItCliHasCustomText(11)); }},
      {"345 name value", 345, F({11, 7}), {"104:11"}, [] { EXPECT_EQ(ItCliItemFind(11)->nameParam, 7u); }},
      {"346 clears it", 346, F({11}), {"104:11"}, [] { EXPECT_EQ(ItCliItemFind(11)->nameParam, 0u); }},
      {"350 class code", 350, F({11, 4}), {}, [] { EXPECT_EQ(ItCliGetItemClassCode(11), 4u); }},
      {"354 new item", 354, F({20, 0x1234, 5, 0, 0, 0, 0, 0, 0}), {}, [] { EXPECT_NE(ItCliItemFind(20), nullptr); }},
      {"354 known item", 354, F({20, 0x1234, 6, 0, 0, 0, 0, 0, 0}), {"104:20"},
       [] { EXPECT_EQ(ItCliItemFind(20)->data.type, 6u); }},
      {"355 unplaced item", 355, F({20, 0x1234, 7, 0, 0, 0, 0, 0, 0}), {},
       [] { EXPECT_EQ(ItCliItemFind(20)->data.type, 7u); }},
      {"353 naming the item itself", 353, F({12, 12}), {"F9:12"}, [] { EXPECT_NE(ItCliItemFind(12), nullptr); }},
      {"353 frees", 353, F({5, 12}), {"F7:12", "F6:5"}, [] { EXPECT_EQ(ItCliItemFind(12), nullptr); }},
      {"353 with no item", 353, F({5, 0}), {"F6:5"}, nullptr},
  };
  for (const auto& c : cases) {
    events.Take();
    Send(c.id, c.fields);
    EXPECT_EQ(Relayed(events), c.events) << c.name;
    if (c.check) c.check();
  }
  EXPECT_TRUE(log.Lines().empty());
}

// The detail messages: "\xC4\x81" is character 0x101, the text system's string 1.
TEST_F(ItCliMsgTest, DetailMessagesCompleteTheItem) {
  const char* kName = "\"\xC4\x81\"";
  // Appends the shared detail fields after the head, numbering on from its size: a head of nine
  // values puts them at 10, 11 and 12. Message 356 needs only the item id as its head, while 357
  // and 358 carry the full item record before the details.
  auto details = [&](uint32_t id, std::initializer_list<uint32_t> head) {
    Fields f = F(head);
    f.push_back({uint32_t(f.size() + 1), "0"});     // lookupId
    f.push_back({uint32_t(f.size() + 1), "2"});     // quantity
    f.push_back({uint32_t(f.size() + 1), kName});  // name
    Send(id, f);
  };
  details(356, {11});
  EXPECT_EQ(Relayed(events), std::vector<std::string>{});
  EXPECT_EQ(ItCliItemFind(11)->state & IT_STATE_COMPLETE, IT_STATE_COMPLETE);
  EXPECT_EQ(ItCliGetItemQuantity(11), 2u);
  details(357, {30, 0x1234, 5, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Relayed(events), std::vector<std::string>{}) << "a new item";
  events.Take();
  // The same message again, now for a known item, so the change notice comes. The events were
  // taken just before, so it can only stem from this send.
  details(357, {30, 0x1234, 5, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Relayed(events), std::vector<std::string>{"104:30"});
  Send(321, F({kMsgOwner, 30, 1, 0}));
  events.Take();
  // Message 358 takes the item out of its slot before rebuilding it. It ends up complete but
  // unplaced, and the slot event stands in for the change notice.
  details(358, {30, 0x1234, 5, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(InvEvents(), std::vector<std::string>{"239:30,0,0"});
  EXPECT_EQ(Relayed(events), std::vector<std::string>{});
  EXPECT_EQ(ItCliItemFind(30)->bag, nullptr);
  EXPECT_EQ(ItCliItemFind(30)->state & IT_STATE_COMPLETE, IT_STATE_COMPLETE);
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

// An item the server rebuilds (355) or frees (353) while it lies in a slot, a
// weapon set and a market list leaves all three first, with their events.
TEST_F(ItCliMsgTest, ReplacedOrFreedItemLeavesSlotWeaponSetAndMarket) {
  for (uint32_t msg : {355u, 353u}) {
    SCOPED_TRACE(msg);
    // Both messages must begin with the item in all the places it can be left in, so the second
    // pass cannot reuse what the first took apart.
    ItCliReset();
    Build();
    Send(321, F({kMsgOwner, 10, 1, 0}));
    Send(330, F({kMsgOwner, 0, 10, 0}));
    Send(347, F({10, 0, 0, 0}));
    Send(348, F({1, 0}));
    // Proves the item did reach the market list; without this the later count of 0 would say
    // nothing.
    ASSERT_EQ(ItCliMarketGetList(1, nullptr), 1u);
    events.Take();
    if (msg == 355)
      Send(355, F({10, 0x1234, kMsgFirstHand, 0, 0, 0, 0, 0, 0}));
    else
      Send(353, F({0, 10}));
    // The slot is left first, then the weapon set, and the changed set is reported last. A window
    // following the events thus never sees set 0 updated while the item is still in it.
    EXPECT_EQ(InvEvents(), (std::vector<std::string>{"239:10,0,0", "238:10,0", "233:0"}));
    EXPECT_EQ(ItCliMarketGetList(1, nullptr), 0u);
    EXPECT_EQ(ItCliBagFind(1)->slots[0], nullptr);
    EXPECT_EQ(Inv()->weaponSets[0][0], nullptr);
    EXPECT_EQ(ItCliBagFind(1)->usedSlots, 0u);
    // The server places the rebuilt item again.
    if (msg == 355) Send(321, F({kMsgOwner, 10, 1, 0}));
    EXPECT_TRUE(log.Lines().empty());
  }
}

// ---- Requests

TEST_F(ItCliMsgTest, RequestsSendWhatTheServerNeedsOrDecline) {
  // Sets up bags whose index and id differ, so a request that sent the index by mistake would
  // fail: index 1 has id 4 and index 2 has id 9.
  Send(322, F({kMsgOwner, 1, 1, 4, 2, 0}));  // carried bag 1, id 4, two slots
  Send(322, F({kMsgOwner, 3, 0, 6, 3, 0}));  // bag 6, id 6
  Send(332, F({kMsgOwner, 1, 1}));            // carried bag 0 down to one slot...
  Send(321, F({kMsgOwner, 11, 1, 0}));        // ...which 11 fills
  MakeItem(14, 3);
  MakeItem(15, 3);
  Send(329, F({kMsgOwner, 2, 9, 3, 15}));  // 15 provides carried bag 2
  const uint32_t twoIds[] = {11, 12};
  const uint32_t shorts[] = {389, 0};
  // An id of 0 means the call must return 0 and send nothing. Otherwise it must return 1 and send
  // that message with the listed fields.
  struct Case {
    const char* name;
    std::function<int()> call;
    uint32_t id;  // 0: declined
    Fields fields;
    std::function<void()> before;
  };
  // Traced from the setup: index 1 sends bag id 4, and storage index 8 sends id 3. With -1,
  // request 120 looks for room itself; bag 1 is full with item 11, so the answer is bag 4, slot 0.
  // Requests 113 and 131 add one to the value, turning 4 into 5 and 2 into 3, while 122 sends its
  // index and value unchanged.
  const Case cases[] = {
      {"121 for bag index 5", [] { return ItCliSendMsg121(5); }, 0, {}, nullptr},
      {"121 for bag 6 sends its id", [] { return ItCliSendMsg121(6); }, 121, F({6}), nullptr},
      {"109 with -1 sends bag id 0", [] { return ItCliSendMsg109(10, 2, -1, 1); }, 109, F({10, 2, 0, 1}), nullptr},
      {"109 with 21 sends bag id 0", [] { return ItCliSendMsg109(10, 17, 21, 1); }, 109, F({10, 17, 0, 1}), nullptr},
      {"109 with a bag sends its id", [] { return ItCliSendMsg109(10, 2, 1, 0); }, 109, F({10, 2, 4, 0}), nullptr},
      {"109 with no bag at the index", [] { return ItCliSendMsg109(10, 2, 3, 0); }, 0, {}, nullptr},
      {"120 with -1 skips the full bag", [] { return ItCliSendMsg120(10, -1, 0); }, 120, F({10, 4, 0}), nullptr},
      {"120 where the item lies", [] { return ItCliSendMsg120(11, 0, 0); }, 0, {}, nullptr},
      {"120 with no bag at the index", [] { return ItCliSendMsg120(10, 4, 0); }, 0, {}, nullptr},
      {"120 with -1 and every bag full", [] { return ItCliSendMsg120(17, -1, 0); }, 0, {},
       [this] {
         // Fills the remaining carried slots, two in bag 4 and three in bag 9; bag 1 is full
         // already. The items stay placed for the cases that follow, so moving this case up would
         // change what the earlier ones find.
         MakeItem(16, kMsgPlainType);
         MakeItem(17, kMsgPlainType);
         Send(321, F({kMsgOwner, 10, 4, 0}));
         Send(321, F({kMsgOwner, 12, 4, 1}));
         Send(321, F({kMsgOwner, 14, 9, 0}));
         Send(321, F({kMsgOwner, 16, 9, 1}));
         Send(321, F({kMsgOwner, 17, 9, 2}));
       }},
      {"123 for more than the item holds", [] { return ItCliSendMsg123(11, 2, 8, 0); }, 0, {}, nullptr},
      {"123 into storage", [] { return ItCliSendMsg123(11, 1, 8, 2); }, 123, F({11, 1, 3, 2}), nullptr},
      {"113 sends value + 1", [] { return ItCliSendMsg113(14, 4); }, 113, F({14, 5}), nullptr},
      {"131 sends the bag's id and value + 1", [] { return ItCliSendMsg131(15, 0, 2); }, 131, F({15, 1, 3}), nullptr},
      {"131 with no bag sends id 0", [] { return ItCliSendMsg131(15, 4, 2); }, 131, F({15, 0, 3}), nullptr},
      {"122 sends the index itself", [] { return ItCliSendMsg122(1, 5); }, 122, F({1, 5}), nullptr},
      {"122 for a negative index", [] { return ItCliSendMsg122(-1, 5); }, 0, {}, nullptr},
      {"122 for a negative value", [] { return ItCliSendMsg122(1, -5); }, 0, {}, nullptr},
      {"122 with no bag at the index", [] { return ItCliSendMsg122(4, 5); }, 0, {}, nullptr},
      {"112 with two ids", [&] { return ItCliSendMsg112(10, 2, twoIds); }, 112, F({10}), nullptr},
      {"125", [] { return ItCliSendMsg125(kMsgOwner, 10, 11); }, 125, F({kMsgOwner, 10, 11}), nullptr},
      {"134", [] { return ItCliSendMsg134(kMsgOwner, 10); }, 134, F({kMsgOwner, 10}), nullptr},
      {"138 at its bounds", [] { return ItCliSendMsg138(8, 13); }, 138, F({8, 13}), nullptr},
      {"140 at its bounds", [&] { return ItCliSendMsg140(kMsgOwner, 339, 2, shorts, 1, 9, 2); }, 140,
       F({kMsgOwner, 339}), nullptr},
      {"126", [] { return ItCliSendMsg126(); }, 126, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    // Checks the setup and the previous call for log lines before going on. Declining a request is
    // not an error and must leave the log empty.
    ASSERT_TRUE(log.Lines().empty()) << log.Lines().front();
    EXPECT_EQ(c.call(), c.id ? 1 : 0);
    if (c.id) Expect(c.id, c.fields);
    // Runs for declined requests as well, where it is the proof that nothing was sent. For the
    // others it rules out a second message.
    rig.ExpectNothingMore();
  }
}

}  // namespace
