// Pets and heroes through the world-state kit: the server's messages fill the
// tables, the events carry what the commanders and party windows read.
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliInternal.h"
#include "support/FuzzSeeds.h"
#include "support/worldstate/ChCliKit.h"
#include "support/worldstate/WsSeeds.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::string PtNum(uint32_t v) { return std::to_string(v); }
// The message kit takes field values as text, so a float travels as the decimal form of its bit
// pattern: 1.0f has the bits 0x3F800000 and is sent as "1065353216".
std::string PtFloat(float f) { return std::to_string(std::bit_cast<uint32_t>(f)); }

// Each helper turns its arguments into numbered message fields and hands them to Send. A test then
// reads the result from three places: the hero and pet tables through the ChCli lookups, the kept
// events, and the log lines of refused messages. Order matters, because a hero must be in the pool
// before it can be activated on an agent.
class ChCliPetTest : public ChCliObjKit {
 protected:
  // Message 115, or 116 when `look` is given: {composite, items 1-5 base, colours base, name}.
  void HeroAdd(uint32_t hero, uint32_t level, uint32_t disabled = 0) {
    // Fields 3 to 7 land in the entry's values[0] to values[4], so values[4] reads 5 afterwards.
    // Field 8 is the disabled flag that ChCliHeroTest answers.
    Send(115, {{1, PtNum(hero)}, {2, PtNum(level)}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"},
               {8, PtNum(disabled)}});
  }
  void HeroAddLook(uint32_t hero, uint32_t composite, const std::string& name) {
    std::vector<LoopbackFieldValue> f = {{1, PtNum(hero)}, {2, "7"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"},
                                         {7, "5"},          {8, "0"}, {9, PtNum(composite)}};
    // Fields 10 to 14 carry the items 100 to 104 and fields 15 to 19 the colours 105 to 109, so
    // lookItems[4] is 104 and lookColors[0] is 105.
    for (uint32_t k = 0; k < 10; ++k) f.push_back({10 + k, PtNum(100 + k)});
    f.push_back({20, "\"" + name + "\""});
    Send(116, f);
  }
  // Fields 3 and 4 are fixed at inventory id 8 and AI mode 2, the values the refusal line prints
  // back.
  void Activate(uint32_t hero, uint32_t agent) {
    Send(114, {{1, PtNum(hero)}, {2, PtNum(agent)}, {3, "8"}, {4, "2"}});
  }
  void PetAdd(uint32_t agent, uint32_t owner, uint32_t aiMode = 0) {
    Send(179, {{1, PtNum(agent)}, {2, PtNum(owner)}, {3, "\"Rex\""}, {4, "1"}, {5, "2"}, {6, PtNum(aiMode)}});
  }
  // A null text becomes a visible word, so a missing name fails the comparison instead of building
  // a string from a null pointer.
  static std::u16string Name(const wchar* s) { return s ? std::u16string(s) : u"(null)"; }
};

TEST_F(ChCliPetTest, HeroDataWithAndWithoutALook) {
  HeroAdd(5, 10, 1);
  HeroAddLook(3, 0, "Kai");
  HeroAddLook(4, 9, "A name longer than nineteen");
  uint32_t cursor = 0;
  std::vector<uint32_t> order;
  while (const ChCliHeroEntry* e = ChCliNextHeroEntry(&cursor)) order.push_back(e->heroId);
  // The heroes arrived as 5, 3, 4, but the walk gives them in rising hero id.
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 4, 5}));

  const ChCliHeroEntry* plain = ChCliFindHeroById(5);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->values[4], 5u);
  EXPECT_EQ(plain->lookItems[0], 0u);
  EXPECT_EQ(plain->name[0], 0);
  EXPECT_EQ(ChCliHeroTest(5), 1u);
  // A composite of 0 drops the name, yet the items and colours of message 116 are still stored.
  const ChCliHeroEntry* words = ChCliFindHeroById(3);
  EXPECT_EQ(words->lookItems[4], 104u);
  EXPECT_EQ(words->lookColors[0], 105u);
  EXPECT_EQ(words->name[0], 0) << "no name without a look composite";
  EXPECT_EQ(ChCliHeroTest(3), 0u);
  // The stored name is cut to 19 characters, which here include the space after "than".
  EXPECT_EQ(Name(ChCliFindHeroById(4)->name), u"A name longer than ");
  uint32_t at = 0;
  EXPECT_EQ(ChCliHeroLookup(6, &at), nullptr);
  // A failed lookup still reports a position: 6 would sort behind 3, 4 and 5, so the index is 3.
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(ChCliHeroTest(6), 0u);
  EXPECT_EQ(events.Of<GameEvtCharHeroAdded>().size(), 3u);
  EXPECT_EQ(Name(events.Of<GameEvtCharHeroAdded>()[2]->RecordAs<GameEvtCharHeroAdded>()->name), u"A name longer than ");

  // A second add for a known hero is refused whole, so the level stays 10 and does not become 11.
  HeroAdd(5, 11);
  EXPECT_EQ(log.Count("HeroDataAdd (hero 5, level 11): Hero already added"), 1u);
  EXPECT_EQ(ChCliFindHeroById(5)->level, 10u);
}

TEST_F(ChCliPetTest, HeroActivationLifecycle) {
  HeroAdd(5, 10);
  HeroAdd(3, 10);
  Activate(5, 41);
  const ChCliActiveHero* h = ChCliFindHeroByAgent(41);
  ASSERT_NE(h, nullptr);
  // Until a move order arrives the target is infinite, which marks it as unset.
  EXPECT_TRUE(std::isinf(h->moveX));
  EXPECT_EQ(ChCliFindHeroById(5)->agentId, 41u);
  // Agent 41 already stands for hero 5. The activation is refused for the agent's sake, although
  // hero 3 itself is still free.
  Activate(3, 41);
  EXPECT_EQ(log.Count("HeroActivate (hero 3, agent 41, inventoryId 8, aiMode 2): Hero already activated"), 1u);
  Activate(9, 44);
  EXPECT_EQ(log.Count("HeroActivate (hero 9, agent 44)"), 1u) << "a hero missing from the pool";
  EXPECT_EQ(ChCliFindHeroByAgent(44), nullptr);

  Send(102, {{1, "41"}, {2, PtFloat(10)}, {3, "1"}});
  // Agent 50 has no active hero, so this order is logged and raises no event. The single move
  // event below belongs to agent 41.
  Send(102, {{1, "50"}, {2, PtFloat(1)}, {3, "0"}});
  EXPECT_EQ(log.Count("CommandMoveToPoint (agent 50, point 1.000000, "), 1u);
  EXPECT_EQ(log.Count("Hero not activated"), 1u);
  ASSERT_EQ(events.Of<GameEvtCharHeroMove>().size(), 1u);
  const auto* move = events.Of<GameEvtCharHeroMove>()[0]->RecordAs<GameEvtCharHeroMove>();
  EXPECT_EQ(move->agent, 41u);
  EXPECT_EQ(move->point.x, 10.0f);
  EXPECT_EQ(move->point.plane, 1u);

  // The message names agent 41, and the level is written to the pool entry of the hero active on
  // it, taking hero 5 from 10 to 15.
  Send(160, {{1, "37"}, {2, "41"}, {3, "15"}});
  EXPECT_EQ(ChCliFindHeroById(5)->level, 15u);
  // Message 121 goes by hero id and replaces values[3], which HeroAdd had filled with 4.
  Send(121, {{1, "5"}, {2, "99"}});
  EXPECT_EQ(ChCliFindHeroById(5)->values[3], 99u);
  // ChCliHeroTest answers 1 while the hero is disabled: message 118 sets that state and message
  // 119 lifts it.
  Send(118, {{1, "5"}});
  EXPECT_EQ(ChCliHeroTest(5), 1u);
  Send(119, {{1, "5"}});
  EXPECT_EQ(ChCliHeroTest(5), 0u);
  ExpectRefused({{"HeroDisable (hero 77): Hero not in hero pool", 118, {{1, "77"}}},
                 {"HeroEnable (hero 77): Hero not in hero pool", 119, {{1, "77"}}},
                 {"HeroDeactivate (agent 45): Hero not activated", 117, {{1, "45"}}}});

  // Taking the kept events empties the list, so the counts below start from zero.
  events.Take();
  Send(117, {{1, "41"}});
  ASSERT_EQ(events.Of<GameEvtCharHeroDeactivated>().size(), 1u);
  const auto* gone = events.Of<GameEvtCharHeroDeactivated>()[0]->RecordAs<GameEvtCharHeroDeactivated>();
  EXPECT_EQ(gone->heroId, 5u);
  EXPECT_EQ(gone->agentId, 41u);
  EXPECT_EQ(gone->moveTarget.x, 10.0f) << "the copy keeps the entry's last state";
  EXPECT_EQ(ChCliFindHeroByAgent(41), nullptr);
  // Deactivation removes the active entry but keeps hero 5 in the pool with its agent set back to
  // 0.
  EXPECT_EQ(ChCliFindHeroById(5)->agentId, 0u);

  // Message 249 deactivates without a log line.
  Activate(3, 42);
  // The log is emptied first, so the zero count at the end speaks for message 249 alone.
  log.Clear();
  Send(249, {{1, "42"}});
  EXPECT_EQ(ChCliFindHeroByAgent(42), nullptr);
  // One event came from message 117 and one from message 249: the silent path still tells the
  // listeners.
  EXPECT_EQ(events.Of<GameEvtCharHeroDeactivated>().size(), 2u);
  EXPECT_EQ(log.Count("Hero"), 0u);
}

// The deactivation copy is readable while the listeners run although the
// table no longer holds the entry.
uint32_t g_ptHeroSeen = 0, g_ptHeroStillListed = 1;
// The frame procedure is a plain function, so it reports through the two globals. They start at
// the opposite of the expected results, 0 and 1, so a listener that never runs fails the test.
uint32_t PtListener(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  if (msg->message == GameEvtCharHeroDeactivated::kNumber) {
    const auto* rec = GameEvtRecordOf<GameEvtCharHeroDeactivated>(p1);
    g_ptHeroSeen = rec->heroId;
    g_ptHeroStillListed = ChCliFindHeroByAgent(rec->agentId) != nullptr;
  }
  return 0;
}
TEST_F(ChCliPetTest, DeactivationCopyOutlivesTheEntry) {
  HeroAdd(5, 10);
  Activate(5, 41);
  // The frame has to listen before message 117 is sent, because the lookup inside the listener
  // must happen while the event is being delivered.
  FrId f = FrCreate(FrGetRoot(), 0, 0, PtListener, 0, u"PtListener");
  FrListen(f, GameEvtCharHeroDeactivated::kNumber);
  Send(117, {{1, "41"}});
  FrDestroy(f);
  EXPECT_EQ(g_ptHeroSeen, 5u);
  EXPECT_EQ(g_ptHeroStillListed, 0u);
}

TEST_F(ChCliPetTest, PetsAndHeroesShareTheAgentMessages) {
  HeroAdd(5, 10);
  Activate(5, 41);
  // Agent 41 is now a pet with AI mode 1 and a hero with AI mode 2. Messages 98 and 99 name just
  // the agent, so each must update both tables and raise one event for each of them.
  PetAdd(41, 30, 1);
  Send(98, {{1, "41"}, {2, "3"}});
  Send(99, {{1, "41"}, {2, "44"}});
  ChCliPetInfo pet;
  ASSERT_EQ(ChCliFindPet(41, &pet), 1);
  EXPECT_EQ(pet.aiMode, 3u);
  EXPECT_EQ(pet.target, 44u);
  EXPECT_EQ(ChCliFindHeroByAgent(41)->aiMode, 3u);
  EXPECT_EQ(ChCliFindHeroByAgent(41)->target, 44u);
  EXPECT_EQ(events.Of<GameEvtCharPetAiMode>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtCharHeroAiMode>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtCharPetTarget>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtCharHeroTarget>().size(), 1u);
  Send(98, {{1, "45"}, {2, "3"}});  // neither: nothing
  EXPECT_EQ(events.Of<GameEvtCharPetAiMode>().size(), 1u);
}

TEST_F(ChCliPetTest, PetTableAndItsTexts) {
  PetAdd(44, 30);
  PetAdd(41, 30, 2);
  Send(181, {{1, "44"}, {2, "\"Fang\""}});
  ChCliPetInfo pet;
  uint32_t cursor = 0;
  std::vector<std::u16string> names;
  while (ChCliNextPet(&cursor, &pet)) names.push_back(Name(pet.name));
  // Pet 44 was added first, but the walk goes by rising agent id: 41 keeps "Rex", and 44 shows its
  // new name "Fang".
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Rex", u"Fang"}));
  EXPECT_EQ(events.Of<GameEvtCharPetRenamed>().size(), 1u);
  // The refusal line prints the AI mode of the rejected message, 0, and not the 2 stored for pet
  // 41.
  ExpectRefused({{"PetAdd (agent 41, aiMode 0): Pet already added", 179,
                  {{1, "41"}, {2, "30"}, {3, "\"X\""}, {4, "1"}, {5, "2"}, {6, "0"}}},
                 {"PetRemove (agent 9): Pet not added", 180, {{1, "9"}}},
                 {"PetRename (agent 9): Pet data not reported", 181, {{1, "9"}, {2, "\"X\""}}}});
  Send(180, {{1, "41"}});
  log.Clear();
  Send(249, {{1, "44"}});
  // The second 249 finds no pet 44 any more and passes without a log line or another event, which
  // leaves two removals: 41, then 44.
  Send(249, {{1, "44"}});
  EXPECT_EQ(log.Count("Pet"), 0u);
  EXPECT_EQ(ChCliFindPet(44, &pet), 0);
  const auto removed = events.Of<GameEvtCharPetRemoved>();
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[1]->Value(), 44u);
}

// Target filter 7: a dead pet of the player's own character.
TEST_F(ChCliPetTest, OwnDeadPetsPassTargetFilterSeven) {
  Own();
  Create(41, CH_CLI_ID_NPC + 1);
  Create(42, CH_CLI_ID_NPC + 1);
  PetAdd(41, kChCliKitOwn);
  PetAdd(42, 77);
  EXPECT_EQ(ChCliTargetFilter(7, 41), 0u) << "alive";
  // Both pets die, so the last check differs from the one before it by the owner alone.
  for (const char* agent : {"41", "42"}) Send(241, {{1, agent}, {2, "16"}});
  EXPECT_EQ(ChCliTargetFilter(7, 41), 1u);
  EXPECT_EQ(ChCliTargetFilter(7, 42), 0u) << "another's pet";
}

TEST_F(ChCliPetTest, ActivatedHeroesAnswerTheirConstantName) {
  HeroAdd(5, 10);
  Activate(5, 41);
  Create(41, CH_CLI_ID_NPC + 1);
  // No slot name or NPC record is sent for agent 41, so the name has to come from the constant
  // data of hero 5.
  EXPECT_EQ(Name(ChCliGetAgentName(41)), Name(TextFromId(ConstGetHero(5)->nameId)));
}

// The player's look: the first bag's slots 2 to 6, a body costume over four
// pieces and a headgear costume over piece 2, each only with its option bit.
TEST_F(ChCliPetTest, PlayerLookTakesTheCostumesItsOptionsAllow) {
  HeroAdd(5, 10);
  ASSERT_TRUE(ItCliInvCreate(70, 0));
  CInventory* inv = ItCliInvFind(70);
  CBag* bag = ItCliInvCreateBag(inv, 2, 0, 1, 9, nullptr);
  // The costume files are taken for group 0, while the rows below expect those of group 3. The
  // look must therefore be mapped to the player's own group and not copied from the item.
  const uint32_t body = ConstCostumeGet(1, 3, 0), head = ConstHeadgearGet(1, 0);
  // The array is indexed by bag slot: 2 to 6 hold the plain pieces, 7 the body costume and 8 the
  // headgear. Each item's colour is 0x40 plus its slot.
  const uint32_t files[9] = {0, 0, 0x201, 0x202, 0x203, 0x204, 0x205, body, head};
  for (uint32_t s = 2; s < 9; ++s) {
    ASSERT_TRUE(ItCliItemSet(900 + s, files[s], 5, s, 0x40 + s, 0, 0, 0, 0, nullptr));
    ItCliInvPlaceItem(inv, ItCliItemFind(900 + s), bag, s);
  }
  ctx->players.GrowToCount(2);
  ctx->players[1].agentId = kChCliKitOwn;
  ctx->players[1].plainName.Set(u"Ann");
  // An unknown profession finds no costume: the plain pieces stay.
  ctx->visibilityFlags = 0x50;
  ChCliHeroSetPlayerLook(5, 3);
  // A look item keeps the slot number in its upper half and the file in its lower half: slot 2
  // with file 0x201 gives 0x20201.
  EXPECT_EQ(ChCliFindHeroById(5)->lookItems[0], 0x20201u);
  const uint32_t group = 3;
  // The profession is one above the costume group, so group 3 is set as profession 4.
  ProfessionSet(&ctx->agentTables, kChCliKitOwn, group + 1, 0, 0);
  struct Row {
    uint32_t options;
    uint32_t items[5];
  };
  // Bit 0x10 lets the body costume replace pieces 0, 1, 3 and 4, marked with slot 7 in the upper
  // half. Bit 0x40 lets the headgear replace piece 2, marked with slot 8.
  const Row rows[] = {
      {0x00, {0x20201, 0x30202, 0x40203, 0x50204, 0x60205}},
      {0x10,
       {ConstCostumeGet(1, 3, group) | 7 << 16, ConstCostumeGet(1, 1, group) | 7 << 16, 0x40203,
        ConstCostumeGet(1, 0, group) | 7 << 16, ConstCostumeGet(1, 2, group) | 7 << 16}},
      {0x50,
       {ConstCostumeGet(1, 3, group) | 7 << 16, ConstCostumeGet(1, 1, group) | 7 << 16,
        ConstHeadgearGet(1, group) | 8 << 16, ConstCostumeGet(1, 0, group) | 7 << 16,
        ConstCostumeGet(1, 2, group) | 7 << 16}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.options);
    ctx->visibilityFlags = r.options;
    ChCliHeroSetPlayerLook(5, 3);
    const ChCliHeroEntry* e = ChCliFindHeroById(5);
    EXPECT_EQ(std::vector<uint32_t>(e->lookItems, e->lookItems + 5), std::vector<uint32_t>(r.items, r.items + 5));
    // The colour follows the item shown on piece 2: 0x48 from the headgear in slot 8, otherwise
    // 0x44 from the plain piece in slot 4.
    EXPECT_EQ(e->lookColors[2], r.options & 0x40 ? 0x48u : 0x44u);
    EXPECT_EQ(e->lookComposite, 3u);
  }
  EXPECT_EQ(Name(ChCliFindHeroById(5)->name), u"Ann");
  // A composite of 0 clears the look items again.
  ChCliHeroSetPlayerLook(5, 0);
  EXPECT_EQ(ChCliFindHeroById(5)->lookItems[0], 0u);
  ItCliInvDestroy(70);
  for (uint32_t s = 2; s < 9; ++s) ItCliItemFree(900 + s);
}

// A session of agent values, equipment, names, heroes and pets for the
// game-session fuzz target, agent 0 and a slot past 8 among them.
TEST_F(ChCliPetTest, GameSessionSeeds) {
  // The order is part of the session: hero 5 is added before agent 41 activates it, while hero 6
  // was never added and takes the refusal path. Messages 117 and 249 at the end take the hero and
  // the pet away again.
  const std::vector<std::pair<uint32_t, std::vector<LoopbackFieldValue>>> session = {
      {161, {{1, "14"}, {2, "41"}, {3, "2"}, {4, "9"}}},
      {160, {{1, "23"}, {2, "41"}, {3, "7"}}},
      {160, {{1, "22"}, {2, "41"}, {3, "3"}}},
      {160, {{1, "10"}, {2, "41"}, {3, "5"}}},
      {164, {{1, "55"}, {2, "41"}, {3, "42"}, {4, PtFloat(0.5f)}}},
      {163, {{1, "16"}, {2, "0"}, {3, PtFloat(0.5f)}}},
      {111, {{1, "41"}, {2, "8"}, {3, "700"}}},
      {111, {{1, "41"}, {2, "9"}, {3, "700"}}},
      {109, {{1, "41"}, {2, "700"}, {3, "0"}}},
      {155, {{1, "41"}, {2, "1"}}},
      {156, {{1, "41"}, {2, "\"Bo\""}}},
      {115, {{1, "5"}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "0"}}},
      {114, {{1, "5"}, {2, "41"}, {3, "8"}, {4, "2"}}},
      {114, {{1, "6"}, {2, "42"}, {3, "8"}, {4, "2"}}},
      {98, {{1, "41"}, {2, "3"}}},
      {102, {{1, "41"}, {2, PtFloat(10)}, {3, "1"}}},
      {179, {{1, "41"}, {2, "30"}, {3, "\"Rex\""}, {4, "1"}, {5, "2"}, {6, "0"}}},
      {181, {{1, "41"}, {2, "\"Fang\""}}},
      {117, {{1, "41"}}},
      {249, {{1, "41"}}},
  };
  std::vector<std::vector<uint8_t>> records;
  for (const auto& [id, fields] : session) {
    // Each message runs through the live client and is also encoded as a record, so the seed holds
    // just what the checks below have seen.
    Send(id, fields);
    records.push_back(wsseeds::Record(rig.table, id, fields));
  }
  EXPECT_EQ(ChCliFindHeroByAgent(41), nullptr);
  ChCliPetInfo pet;
  EXPECT_EQ(ChCliFindPet(41, &pet), 0);
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession", {{"character-values-heroes-pets", wsseeds::Whole(stream)},
                                         {"character-values-heroes-pets-cut", wsseeds::Cut(stream)}});
}

}  // namespace
