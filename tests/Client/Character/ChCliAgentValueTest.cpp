// Agent values, equipment, agent scale and names through the world-state kit:
// the server's messages go in, the agent-view recorder shows what the view
// was told, and the slots, objects and events show what was kept.
#include "Base/rtl/FileApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/worldstate/ChCliKit.h"

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kAcvNpc = 41;      // an NPC with a view
constexpr uint32_t kAcvOther = 42;    // the second agent of the notices
constexpr uint32_t kAcvNoView = 43;   // a character object whose id has no view
constexpr uint32_t kAcvUnknown = 77;  // not in the agent world

std::string AcvNum(uint32_t v) { return std::to_string(v); }
// Float fields travel as the decimal text of their bit pattern: 0.5f has the bits 0x3F000000 and
// is written as 1056964608. The recorder prints most floats the same way, so the expected calls
// use this helper too.
std::string AcvFloat(float f) { return std::to_string(std::bit_cast<uint32_t>(f)); }

class ChCliValueTest : public ChCliObjKit {
 protected:
  void SetUp() override {
    ChCliObjKit::SetUp();
    // Agents 41 and 42 are created with CH_CLI_ID_NPC + 1, so record 1 must exist first. Its scale
    // and tint word is what agent 41 reports until a message replaces it.
    ctx->npcRecords.GrowToCount(2);
    ctx->npcRecords[1].data[CH_CLI_DATA_SCALE_TINT] = 0x64000000;
    Create(kAcvNpc, CH_CLI_ID_NPC + 1);
    Create(kAcvOther, CH_CLI_ID_NPC + 1, kChCliKitStance, 50, 0);
    Create(kAcvNoView, 0x40000001);
    ASSERT_NE(av->View(kAcvNpc), nullptr);
    ASSERT_EQ(av->View(kAcvNoView), nullptr);
    // Creating the agents calls the view as well. Those calls and log lines are dropped here so
    // that a test sees only what its own messages cause.
    av->TakeCalls();
    log.Clear();
  }
  void TearDown() override {
    // The items are freed while the kit is still up, before the base class takes the world down.
    for (uint32_t id : items) ItCliItemFree(id);
    ChCliObjKit::TearDown();
  }
  // The second agent is a plain number to the message, and some kinds use it as an index instead,
  // as kinds 14 and 15 do.
  void Int(uint32_t kind, uint32_t agent, uint32_t second, uint32_t value) {
    Send(161, {{1, AcvNum(kind)}, {2, AcvNum(agent)}, {3, AcvNum(second)}, {4, AcvNum(value)}});
  }
  void Float(uint32_t kind, uint32_t agent, uint32_t second, float value) {
    Send(164, {{1, AcvNum(kind)}, {2, AcvNum(agent)}, {3, AcvNum(second)}, {4, AcvFloat(value)}});
  }
  // The slot is the message's own number, not the view's; the two differ for slots 3 to 6. Item 0
  // empties the slot.
  void Equip(uint32_t agent, uint32_t slot, uint32_t item) {
    Send(111, {{1, AcvNum(agent)}, {2, AcvNum(slot)}, {3, AcvNum(item)}});
  }
  // Remembers the id for TearDown once the item is set. The default type is a plain item; the
  // bundle test passes 6. The assertion leaves only this helper, not the calling test.
  void Item(uint32_t id, uint32_t fileId, uint32_t type = 5) {
    ASSERT_TRUE(ItCliItemSet(id, fileId, type, 0, 0, 0, 0, 0, 0, nullptr));
    items.push_back(id);
  }
  // The view calls since the last call, as text, without the view queries.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const MsgRecordedCall& c : av->TakeCalls())
      if (c.op != "AvViewedAgentFlag") out.push_back(MsgRecordedText(c));
    return out;
  }
  // Reading does not empty the list, so the result covers all models asked for so far in the test.
  std::vector<std::string> Preloads() {
    std::vector<std::string> out;
    for (const std::u16string& name : world.modelPreloads) out.emplace_back(name.begin(), name.end());
    return out;
  }
  std::vector<uint32_t> items;
};

// The pending operations record their floats as bits.
// ---- Integer and float kinds -------------------------------------------------------------

TEST_F(ChCliValueTest, IntegerKindsReachTheViewAndTheSlot) {
  // Kind 37 has to reach a hero from an agent: the active entry ties agent 41 to hero 5, and the
  // pool entry with that hero id takes the level. Both entries are needed for the check on the
  // pool's level.
  ctx->heroes.pool.Insert(0, ChCliHeroEntry{});
  ctx->heroes.pool[0].heroId = 5;
  ctx->heroes.active.Insert(0, ChCliActiveHero{5, kAcvNpc});
  // The calls are the complete list in order, so an empty list means the view must hear nothing. A
  // null check means that only the calls are compared.
  struct Row {
    uint32_t kind, second, value;
    std::vector<std::string> calls;
    std::function<void()> check;
  };
  auto slot = [this]() -> ChCliAgentSlot& { return ctx->slots[kAcvNpc]; };
  // The second field changes meaning with the kind. For kind 14 it is an index: second 3 and value
  // 9 put 9 in words[3] and then rebuild the composite. Kind 20 passes it on as an agent, while
  // kind 21 reports agent 41 in both places. Kind 10 calls no view and only stores its value for a
  // later float message.
  const std::vector<Row> rows = {
      {0, 0, 7, {"AvCharRebuildComposite 41"}, [&] { EXPECT_EQ(slot().word0, 7u); }},
      {1, 0, 0, {"AvCharKindNotice1 41"}, nullptr},
      {4, kAcvOther, 0, {"AvCharKindNotice4 41 42 0"}, nullptr},
      {6, 0, 300, {"AvCharSetEffect 41 300 1"}, nullptr},
      {7, 0, 300, {"AvCharSetEffect 41 300 0"}, nullptr},
      {11, 0, 5, {"AvCharKindNotice11 41 5"}, nullptr},
      {14, 3, 9, {"AvCharRebuildComposite 41"}, [&] { EXPECT_EQ(slot().words[3], 9u); }},
      {15, 4, 8, {"AvCharRebuildComposite 41"}, [&] { EXPECT_EQ(slot().objects[4], 8u); }},
      {20, kAcvOther, 9, {"AvCharKindNotice20 41 42 9"}, nullptr},
      {21, kAcvOther, 9, {"AvCharKindNotice20 41 41 9"}, nullptr},
      {28, 0, 3, {"AvCharAttackNotice 41 3 0 16"}, nullptr},
      {30, 0, 2, {"AvCharKindNotice30 41 2"}, nullptr},
      {32, 0, 0, {"AvCharFloatNotice43 41 1 0", "AvCharFloatNotice33 41 1 " + AcvFloat(1)}, nullptr},
      {35, 0, 0, {"AvCharKindNotice35 41 0.4"}, nullptr},
      {36, 0, 12, {"AvCharSetLevel 41 12"}, [&] { EXPECT_EQ(slot().level, 12u); }},
      {37, 0, 13, {"AvCharSetHeroLevel 41 13"},
       [&] {
         EXPECT_EQ(slot().level, 13u);
         EXPECT_EQ(ctx->heroes.pool[0].level, 13u);
       }},
      {42, 0, 5, {"AvCharKindNotice41 41 1 5"}, nullptr},
      {48, 0, 5, {},
       [this] {
         const auto kept = events.Of<GameEvtCharAgentValue48>();
         ASSERT_EQ(kept.size(), 1u);
         EXPECT_EQ(kept[0]->RecordAs<GameEvtCharAgentValue48>()->value, 5u);
       }},
      {54, 0, 5, {"AvCharKindNotice54 41 0 5"}, nullptr},
      {60, kAcvOther, 5, {"AvCharKindNotice60 41 42 5"}, nullptr},
      {64, 0, 0, {}, [this] { EXPECT_EQ(ctx->kind64Agent, kAcvNpc); }},
      {10, 0, 77, {}, [this] { EXPECT_EQ(ctx->pendingAgentValue, 77u); }},
      {66, 0, 3, {"AvCharKindNotice66 41 3"}, nullptr},
      {5, 0, 3, {}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("kind " + AcvNum(r.kind));
    // Clears earlier events so that a row's check, such as the one for kind 48, counts only what
    // its own message raised.
    events.Take();
    Int(r.kind, kAcvNpc, r.second, r.value);
    EXPECT_EQ(Calls(), r.calls);
    if (r.check) r.check();
  }
}

// Kinds 4, 50 and 60 turn the agent towards the second agent.
TEST_F(ChCliValueTest, TurnKindsFaceTheSecondAgent) {
  // Agent 42 was created at x 50, so facing it means an angle of 0. An end time other than 0 is
  // the sign that a turn was started.
  Int(50, kAcvNpc, kAcvOther, 1);
  Int(60, kAcvNoView, 0, 1);  // no second agent: no turn
  EXPECT_NE(Client(kAcvNpc)->turnEndTime, 0u);
  EXPECT_NEAR(Client(kAcvNpc)->targetAngle, 0.0f, 1e-5f) << "the other agent stands at +x";
  EXPECT_EQ(Client(kAcvNoView)->turnEndTime, 0u);
}

// Bit 1 of the character flags keeps the value but tells the view nothing.
TEST_F(ChCliValueTest, QuietFlagsKeepTheValuesButCallNoView) {
  // The value 2 is bit 1, and it must be set before the agent values arrive, since they are judged
  // as they come in.
  Send(91, {{1, "2"}});
  Int(36, kAcvNpc, 0, 12);
  Int(41, kAcvNpc, 0, 250);
  Int(13, kAcvNpc, 0, 6);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  // The slot array may not reach index 41 yet, so the count is checked first. The level is not
  // kept in the slot in this state, unlike the pool maximum from kind 41 and the mask from kind 13
  // checked below.
  EXPECT_EQ(ctx->slots.Count() > kAcvNpc ? ctx->slots[kAcvNpc].level : 0u, 0u);
  const AgentPools* pools = AgentPoolsGet(&ctx->observed, kAcvNpc);
  ASSERT_NE(pools, nullptr);
  EXPECT_FLOAT_EQ(pools->pools[0].max, 250.0f);
  EXPECT_EQ(ChCliBaseOf(kAcvNpc)->compositeMask, 6u);
}

// The attack pieces wait for kind 22, which picks the notice by the first
// non-zero of pieces 4, 5 and 3, and then clears them all.
TEST_F(ChCliValueTest, AttackPiecesPickTheNotice) {
  struct Row {
    std::vector<std::pair<uint32_t, uint32_t>> pieces;  // {kind, value}
    std::string call;
  };
  // In the second row kinds 23 to 25 are all set, yet only the 5 from kind 25 reaches the view,
  // because that piece outranks the first two. The first piece is reported by the plain notice,
  // and only when the higher ones are zero.
  const Row rows[] = {
      {{{23, 7}}, "AvCharAttackNotice 41 3 0 7"},
      {{{23, 1}, {24, 2}, {25, 5}}, "AvCharAttackNotice3 41 3 5"},
      {{{25, 5}, {26, 6}}, "AvCharAttackNotice4 41 3 6"},
      {{{25, 5}, {27, 8}}, "AvCharAttackNotice5 41 3 8"},
      {{}, "AvCharAttackNotice 41 3 0 0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    for (const auto& [kind, value] : r.pieces) Int(kind, kAcvNpc, 0, value);
    Int(22, kAcvNpc, 0, 3);
    EXPECT_EQ(Calls(), std::vector<std::string>{r.call});
    // The cleared pieces also keep the rows apart: the last row sends none and must get 0, not the
    // 8 left from the row before.
    for (uint32_t piece : ctx->attackPieces) EXPECT_EQ(piece, 0u);
  }
}

TEST_F(ChCliValueTest, FloatKindsTakeThePendingValue) {
  struct Row {
    uint32_t kind, second;
    float value;
    uint32_t pending;  // kind 10 first when non-zero
    std::string call;  // empty: none
    uint32_t pendingAfter;
  };
  // Kinds 16, 18, 55 and 56 pass the pending 77 to the view and reset it to 0. Kind 53 sends 0 in
  // that place and leaves 77 waiting, and kind 57 neither calls the view nor uses it up.
  const Row rows[] = {
      {16, kAcvOther, 0.5f, 77, "AvCharFloatNotice16 41 42 " + AcvFloat(0.5f) + " 77 0", 0},
      {18, kAcvOther, 0.5f, 77, "AvCharFloatNotice16 41 42 " + AcvFloat(0.5f) + " 77 2", 0},
      {33, 0, 0.5f, 0, "AvCharFloatNotice33 41 0 " + AcvFloat(0.5f), 0},
      {44, 0, 0.25f, 0, "AvCharFloatNotice43 41 1 " + AcvFloat(0.25f), 0},
      {53, kAcvOther, 0.5f, 77, "AvCharFloatNotice52 41 42 0 " + AcvFloat(0.5f) + " 0 1", 77},
      {55, kAcvOther, 0.5f, 77, "AvCharFloatNotice52 41 42 1 " + AcvFloat(0.5f) + " 77 0", 0},
      {56, kAcvOther, 0.5f, 77, "AvCharFloatNotice52 41 42 1 " + AcvFloat(0.5f) + " 77 1", 0},
      {61, 0, 2, 0, "AvCharFloatNotice61 41 2", 0},
      {62, 0, 2, 0, "AvCharFloatNotice62 41 0 " + AcvFloat(2), 0},
      {63, 0, 0.75f, 0, "AvCharKindNotice35 41 0.75", 0},
      {57, 0, 1, 77, "", 77},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("kind " + AcvNum(r.kind));
    // Reset by hand because the row for kind 53 leaves its pending value behind, and the next row
    // must not inherit it.
    ctx->pendingAgentValue = 0;
    if (r.pending) Int(10, kAcvNpc, 0, r.pending);
    Calls();
    Float(r.kind, kAcvNpc, r.second, r.value);
    EXPECT_EQ(Calls(), r.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.call});
    EXPECT_EQ(ctx->pendingAgentValue, r.pendingAfter);
  }
}

// Input the view would refuse is dropped with one log line; nothing is kept.
TEST_F(ChCliValueTest, ServerInputTheViewRefusesIsDropped) {
  // Each row names the operation expected in the log, the message and its fields. Equipment slots
  // run from 0 to 8, so slot 9 is the first one past the end, and agent 77 is not in the world.
  ExpectRefused({
      {"ChCliAgentValue", 161, {{1, "14"}, {2, "41"}, {3, "5"}, {4, "9"}}},
      {"ChCliAgentValue", 160, {{1, "65"}, {2, "0"}, {3, "9"}}},
      {"ChCliAgentFloatValue", 163, {{1, "17"}, {2, "0"}, {3, AcvFloat(1)}}},
      {"ChCliAgentFloatValue", 163, {{1, "52"}, {2, "0"}, {3, AcvFloat(1)}}},
      {"ChCliSetEquipmentSlot", 111, {{1, "41"}, {2, "9"}, {3, "700"}}},
      {"ChCliSetEquipmentSlot", 111, {{1, AcvNum(kAcvUnknown)}, {2, "0"}, {3, "700"}}},
      {"ChCliSetAgentName", 156, {{1, "65536"}, {2, "\"x\""}}},
  });
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  // The slot array may still be shorter than the agent's id, which also counts as nothing kept.
  EXPECT_EQ(ctx->slots.Count() > kAcvNpc ? ctx->slots[kAcvNpc].words[0] : 0u, 0u);
  EXPECT_EQ(ChCliBaseOf(kAcvNpc)->equipment[0], 0u);
}

// ---- Equipment ---------------------------------------------------------------------------

TEST_F(ChCliValueTest, ViewSlotsMapBothWays) {
  // The index is the message slot and the entry is the view slot. The map is not its own inverse:
  // 3 goes to 5, but 5 goes to 6. Going back therefore needs ChCliGetViewSlotB, which turns 5 into
  // 3.
  const uint32_t view[] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
  for (uint32_t s = 0; s < CH_CLI_EQUIPMENT_SLOTS; ++s) {
    EXPECT_EQ(ChCliGetViewSlot(s), view[s]) << s;
    EXPECT_EQ(ChCliGetViewSlotB(view[s]), s) << s;
  }
}

TEST_F(ChCliValueTest, NineZerosClearTheViewSlotsInMessageOrder) {
  // Field 1 is the agent and fields 2 to 10 are the items of message slots 0 to 8. The calls keep
  // that order but carry view slots, hence 5 after 2.
  Send(110, {{1, "41"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"}, {8, "0"}, {9, "0"}, {10, "0"}});
  const std::vector<std::string> want = {
      "AvCharClearEquipment 41 0", "AvCharClearEquipment 41 1", "AvCharClearEquipment 41 2",
      "AvCharClearEquipment 41 5", "AvCharClearEquipment 41 3", "AvCharClearEquipment 41 6",
      "AvCharClearEquipment 41 4", "AvCharClearEquipment 41 7", "AvCharClearEquipment 41 8"};
  EXPECT_EQ(Calls(), want);
}

// A headgear costume's effect goes off with the item and on with the next
// one, its model read ahead first.
TEST_F(ChCliValueTest, CostumeItemsSwitchTheirEffects) {
  std::vector<uint32_t> keys, effects;
  // Searches the table for two usable rows so that no item key is fixed in the test. A key must
  // lead back to its own row, or the client would look up another row's effect, and the two
  // effects must differ for the switch to be visible.
  for (uint32_t row = 1; row <= CONST_HEADGEAR_ROWS && keys.size() < 2; ++row) {
    const uint32_t key = ConstHeadgearGet(row, 0);
    if (ConstHeadgearGetAura(row) != 44 && ConstCostumeFindIndex(key, 0) == row &&
        (effects.empty() || effects[0] != ConstHeadgearGetAura(row))) {
      keys.push_back(key);
      effects.push_back(ConstHeadgearGetAura(row));
    }
  }
  ASSERT_EQ(keys.size(), 2u);
  Item(801, keys[0]);
  Item(802, keys[1]);
  const std::string e0 = AcvNum(effects[0]), e1 = AcvNum(effects[1]);
  Equip(kAcvNpc, 8, 801);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"AvCharSetEffect 41 " + e0 + " 1", "AvCharSetEquipment 41 8 801"}));
  Equip(kAcvNpc, 8, 802);
  // The order matters: the old effect goes off, the new one goes on, and the item is set last.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"AvCharSetEffect 41 " + e0 + " 0", "AvCharSetEffect 41 " + e1 + " 1",
                                               "AvCharSetEquipment 41 8 802"}));
  Equip(kAcvNpc, 8, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"AvCharSetEffect 41 " + e1 + " 0", "AvCharClearEquipment 41 8"}));
  std::vector<std::string> names;
  for (uint32_t e : effects) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(ConstGetEffect(e)->modelFile, name);
    names.emplace_back(name, name + std::char_traits<wchar>::length(name));
  }
  // The whole list is compared, so each effect's model was asked for once, when it was switched
  // on, and taking the costume off asked for none.
  EXPECT_EQ(Preloads(), names);

  // A body costume in slot 7 has no effect; the item alone reaches the view.
  Item(803, ConstCostumeGet(1, 3, 0));
  Equip(kAcvNpc, 7, 803);
  EXPECT_EQ(Calls(), std::vector<std::string>{"AvCharSetEquipment 41 7 803"});
}

TEST_F(ChCliValueTest, BundlesInSlotZeroAreAnnounced) {
  // Type 6 makes item 810 a bundle. Item 811 has the helper's default type, so putting it in slot
  // 0 ends the bundle without starting another.
  Item(810, 0x100, 6);
  Item(811, 0x101);
  Equip(kAcvNpc, 0, 810);
  Equip(kAcvNpc, 0, 810);  // unchanged: no second event
  EXPECT_EQ(ChCliGetAgentBundle(kAcvNpc), 810u);
  const auto taken = events.Of<GameEvtCharBundleTaken>();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0]->RecordAs<GameEvtCharBundleTaken>()->agent, kAcvNpc);
  EXPECT_EQ(taken[0]->RecordAs<GameEvtCharBundleTaken>()->value, 810u);
  Equip(kAcvNpc, 0, 811);
  EXPECT_EQ(ChCliGetAgentBundle(kAcvNpc), 0u);
  ASSERT_EQ(events.Of<GameEvtCharBundleDropped>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtCharBundleDropped>()[0]->RecordAs<GameEvtCharBundleDropped>()->agent, kAcvNpc);
  Equip(kAcvNpc, 0, 0);
  EXPECT_EQ(events.Of<GameEvtCharBundleDropped>().size(), 1u) << "the plain item was no bundle";
}

// Without a view the object keeps the equipment for the view made later.
TEST_F(ChCliValueTest, EquipmentWithoutAViewIsKeptForLater) {
  // Message 109 carries only the items for slots 0 and 1. The later message adds slot 3, and all
  // three must be readable by view slot although no view exists.
  Send(109, {{1, AcvNum(kAcvNoView)}, {2, "700"}, {3, "701"}});
  Equip(kAcvNoView, 3, 705);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_EQ(ChCliGetAgentEquipView(kAcvNoView, 0), 700u);
  EXPECT_EQ(ChCliGetAgentEquipView(kAcvNoView, 1), 701u);
  EXPECT_EQ(ChCliGetAgentEquipView(kAcvNoView, 5), 705u) << "message slot 3 is view slot 5";
  EXPECT_EQ(ChCliGetAgentEquipView(kAcvUnknown, 0), 0u);
}

// ---- Scale, tint and name ----------------------------------------------------------------

TEST_F(ChCliValueTest, ScaleTintReplacesTheRecordsOnlyWithAScale) {
  // The top byte is the scale. It is zero here, so the whole word is ignored, tint included, and
  // the record's value stays. With 0x50 on top the word replaces the record's value completely.
  Send(155, {{1, "41"}, {2, AcvNum(0x00ABCDEF)}});
  EXPECT_EQ(ChCliGetAgentScaleTint(kAcvNpc), 0x64000000u);
  Send(155, {{1, "41"}, {2, AcvNum(0x50ABCDEF)}});
  EXPECT_EQ(ChCliGetAgentScaleTint(kAcvNpc), 0x50ABCDEFu);
}

TEST_F(ChCliValueTest, NpcPartyMembersAnnounceChangedNames) {
  // Only agents listed in the NPC party raise the name event, so agent 41 is entered and agent 42
  // is left out.
  ctx->npcParty.Insert(0, {kAcvNpc, 1, CH_CLI_ID_NPC + 1});
  // The first Bo is a change, the second is not, bo differs by case and counts, and the empty name
  // counts as well, which makes three events.
  for (const char* name : {"\"Bo\"", "\"Bo\"", "\"bo\"", "\"\""}) Send(156, {{1, "41"}, {2, name}});
  Send(156, {{1, "42"}, {2, "\"Al\""}});
  // An agent outside the party still has its name kept; only the event is left out.
  EXPECT_EQ(std::u16string(ChCliGetAgentName(kAcvOther)), u"Al");
  const auto kept = events.Of<GameEvtCharNpcMemberName>();
  ASSERT_EQ(kept.size(), 3u) << "the same name twice counts once; agent 42 is no member";
  EXPECT_EQ(std::u16string(kept[1]->RecordAs<GameEvtCharNpcMemberName>()->name), u"bo");
  EXPECT_EQ(std::u16string(kept[2]->RecordAs<GameEvtCharNpcMemberName>()->name), u"");
}

}  // namespace
