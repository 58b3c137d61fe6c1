// The skill bars' requests, the player's skill use, the effect read-ahead,
// the queries' assertions and the server input the bars refuse, through the
// world-state kit: the server half of the rig decodes what the client sends.
#include "Base/rtl/FileApi.h"
#include "support/TestAssert.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/worldstate/ChCliSkillKit.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The bar requests: which instance types and flags let them go, what the
// server receives, and the bar changed at once.
TEST_F(ChCliSkillBarTest, RequestsGoUnderTheirGuardsAndChangeTheBar) {
  const uint32_t a = SkTPlain(0), b = SkTPlain(1), c = SkTPlain(2);
  auto n = [](uint32_t v) { return SkTNum(v); };
  struct Case {
    const char* name;
    uint32_t instanceType, charFlags;
    // Calls that return nothing are written as "call, 0u" so they fit this signature. Their answer
    // of 0 carries no information, and such rows are judged by the request and the bar.
    std::function<uint32_t()> call;
    // A use or stop refused for its instance type answers with that type, 2 and 3 in these rows.
    // Type 0 therefore answers 0, the same as a request that went, and so does a use without a
    // bar. Only id tells these apart.
    uint32_t answer;
    uint32_t id;  // 0: nothing is sent
    SkTFields fields;
    std::function<void(ChCliSkillBarTest*)> check;  // the bar afterwards (null: unchanged)
  };
  // A player's record whose agent holds the bar.
  auto HeroRecord = [&] {
    ChCliGetPlayerAgent(2);
    // The agent id ties player 2's record to the hero's bar: the load by record is expected to
    // name kHero in request 99 and to change that bar.
    ctx->players[2].agentId = kHero;
    return ChCliGetAgentChar2(2);
  };
  const std::vector<Case> cases = {
      {"use, type 1", 1, 0, [] { return SkillUseForAgent(kHero, 1, 77); }, 0, 32,
       {{1, n(kHero)}, {2, n(b)}, {3, "2"}, {4, "77"}}, nullptr},
      {"use, type 0", 0, 0, [] { return SkillUseForAgent(kHero, 1, 77); }, 0, 0, {}, nullptr},
      {"use, type 2", 2, 0, [] { return SkillUseForAgent(kHero, 1, 77); }, 2, 0, {}, nullptr},
      {"use without a bar", 1, 0, [] { return SkillUseForAgent(kHero + 1, 1, 77); }, 0, 0, {}, nullptr},
      {"stop, type 1", 1, 0, [] { return SkillStopForAgent(kHero, 0); }, 0, 33,
       {{1, n(kHero)}, {2, n(a)}, {3, "0"}}, nullptr},
      {"stop, type 3", 3, 0, [] { return SkillStopForAgent(kHero, 0); }, 3, 0, {}, nullptr},
      {"set slot, type 0", 0, 0, [&] { return ChCliSkillBarSetSlot(kHero, 1, c, 4), 0u; }, 0, 98,
       {{1, n(kHero)}, {2, "1"}, {3, n(c)}, {4, "4"}},
       [&](ChCliSkillBarTest* t) {
         EXPECT_EQ(t->Slot(kHero, 1).skillId, c);
         EXPECT_EQ(t->Slot(kHero, 1).copy, 4u);
         EXPECT_EQ(t->Slot(kHero, 1).adrenaline, 0u);
         // The row starts with disabled bits 0x6, slots 1 and 2. Clearing bit 1 leaves 0x4, so
         // slot 2 stays disabled.
         EXPECT_EQ(t->Bar(kHero)->disabledBits, 0x4u) << "the slot's disabled bit is cleared";
       }},
      {"set slot, type 1", 1, 0, [&] { return ChCliSkillBarSetSlot(kHero, 1, c, 4), 0u; }, 0, 0, {}, nullptr},
      {"set slot, type 1 with flag bit 1", 1, CH_CLI_CHAR_FLAG_AGENT0,
       [&] { return ChCliSkillBarSetSlot(kHero, 1, c, 4), 0u; }, 0, 98,
       {{1, n(kHero)}, {2, "1"}, {3, n(c)}, {4, "4"}}, [&](ChCliSkillBarTest* t) {
         EXPECT_EQ(t->Slot(kHero, 1).skillId, c);
       }},
      {"load: a skill named again gets the next copy", 0, 0,
       [&] {
         // Nine skills go in, but the bar and the request take eight, so the last c is dropped.
         // Copies count earlier uses of the same skill: c0, a0, c1, c2, b0, b1, a1, a2.
         const uint32_t skills[9] = {c, a, c, c, b, b, a, a, c};
         return ChCliSkillBarLoad(kHero, 9, skills), 0u;
       },
       0, 99, {{1, n(kHero)}, {3, WsHexWords({c, a, c, c, b, b, a, a})}},
       [&](ChCliSkillBarTest* t) {
         const uint32_t copies[8] = {0, 0, 1, 2, 0, 1, 1, 2};
         for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(t->Slot(kHero, i).copy, copies[i]) << i;
         // Skill a had adrenaline 9 in slot 0 and now stands in slot 1. The 0 shows that its old
         // state does not follow it through this load.
         EXPECT_EQ(t->Slot(kHero, 1).adrenaline, 0u) << "the slots start clean";
         EXPECT_EQ(t->Bar(kHero)->disabledBits, 0u);
       }},
      {"load, type 1", 1, 0,
       [&] {
         const uint32_t skills[1] = {c};
         return ChCliSkillBarLoad(kHero, 1, skills), 0u;
       },
       0, 0, {}, nullptr},
      {"load by a player's record, type 1", 1, 0,
       [&] {
         const uint32_t skills[1] = {c};
         return ChCliLoadSkillBar(HeroRecord(), 1, skills);
       },
       1, 0, {}, nullptr},
      {"load by a player's record, type 1 with flag bit 1", 1, CH_CLI_CHAR_FLAG_AGENT0,
       [&] {
         // Naming b twice gives slot 0 copy 0 and slot 1 copy 1. Slot 1 held copy 2 of b before,
         // so the check cannot pass on an unchanged bar.
         const uint32_t skills[2] = {b, b};
         return ChCliLoadSkillBar(HeroRecord(), 2, skills);
       },
       0, 99, {{1, n(kHero)}, {3, WsHexWords({b, b})}},
       [&](ChCliSkillBarTest* t) { EXPECT_EQ(t->Slot(kHero, 1).copy, 1u); }},
      {"swap two skills", 1, 0, [] { return ChCliSkillBarSwap(kHero, 0, 2), 0u; }, 0, 100,
       {{1, n(kHero)}, {2, n(a)}, {3, "0"}, {4, n(c)}, {5, "1"}},
       [&](ChCliSkillBarTest* t) {
         EXPECT_EQ(t->Slot(kHero, 0).skillId, c);
         EXPECT_EQ(t->Slot(kHero, 2).skillId, a);
         EXPECT_EQ(t->Slot(kHero, 0).adrenaline, 0u);
         EXPECT_EQ(t->Slot(kHero, 2).adrenaline, 9u) << "the slot moves whole";
         // Bits 0 and 2 of 0x6 trade places: bit 0 becomes set, bit 2 clear, and bit 1 is
         // untouched, which gives 0x3.
         EXPECT_EQ(t->Bar(kHero)->disabledBits, 0x3u) << "the disabled bits are exchanged";
       }},
      {"swap with an empty slot", 1, 0, [] { return ChCliSkillBarSwap(kHero, 5, 2), 0u; }, 0, 101,
       {{1, n(kHero)}, {2, n(c)}, {3, "1"}, {4, "5"}},
       [&](ChCliSkillBarTest* t) {
         // With one side empty the request is 101 instead of 100. It names the filled slot's skill
         // and copy and the slot it goes to, 5, even though the empty slot is the call's first
         // argument.
         EXPECT_EQ(t->Slot(kHero, 5).skillId, c);
         EXPECT_EQ(t->Slot(kHero, 2).skillId, 0u);
         // The disabled bit travels with the skill from slot 2 to slot 5: 0x6 loses 0x4 and gains
         // 0x20, which is 0x22.
         EXPECT_EQ(t->Bar(kHero)->disabledBits, 0x22u);
       }},
      {"swap two empty slots", 1, 0, [] { return ChCliSkillBarSwap(kHero, 5, 6), 0u; }, 0, 0, {}, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // a, b (copy 2), c (copy 1) with a's adrenaline at 9; slots 1 and 2 disabled.
    Load(kHero, {a, b, c}, {0, 2, 1});
    Send(210, {{1, n(kHero)}, {2, n(a)}, {3, "0"}, {4, "9"}});
    // The value is a mask by slot: 6 is binary 110, so slots 1 and 2 are disabled and slot 0 is
    // not.
    Send(101, {{1, n(kHero)}, {2, "6"}});
    SetInstanceType(k.instanceType);
    ctx->charFlags = k.charFlags;
    // This has to be a copy, not a reference, because the call below may change the bar in place.
    const SkillBarRec before = *Bar(kHero);
    // Loading and preparing the bar raise events too. They are taken here so that Took() below
    // returns just what the call announced.
    events.Take();
    EXPECT_EQ(k.call(), k.answer);
    if (k.id) Expect(k.id, k.fields);
    rig.ExpectNothingMore();
    const std::vector<std::string> changed = Took();
    if (k.check) {
      EXPECT_EQ(changed, std::vector<std::string>{"5E " + n(kHero)});
      k.check(this);
    } else {
      EXPECT_TRUE(changed.empty());
      for (uint32_t i = 0; i < CH_CLI_BAR_SLOTS; ++i) EXPECT_EQ(Slot(kHero, i).skillId, before.slots[i].skillId);
    }
  }
}

// The player's skill use (request 45 or 76) over the own bar: its skill,
// campaign and type decide whether it goes and whether the character stops.
TEST_F(ChCliSkillBarTest, SkillUseSendsByCampaignAndType) {
  MakeOwnObject();
  SetInstanceType(1);
  auto typed = [](uint32_t type) {
    // Skills with SKILL_F_BIT23 are passed over, so the rows differ by type and not by that flag.
    return SkTPick([type](const ConstSkillRec& r) { return r.type == type && !(r.flags & SKILL_F_BIT23); });
  };
  const uint32_t plain = typed(1);
  const uint32_t campaign = ConstGetSkill(plain)->campaign;
  // The two masks are complements: lacks has all bits but the skill's campaign set, so a refusal
  // can come from that one bit alone.
  const uint32_t has = 1u << campaign, lacks = ~has;
  const uint32_t sealed = kGdMapsSealedDeck[0];
  struct Case {
    const char* name;
    uint32_t skill, map, maskA, maskB, ownFlags;
    uint32_t sent;  // 0, 45 or 76
    bool stops;
  };
  // The rows for types 0, 3, 14 and 17 use map 721, which the rows above them show to let a skill
  // go with its campaign bit clear. The type alone then decides their result.
  const std::vector<Case> cases = {
      {"type 1 stops the character", plain, 5, has, 0, 0, 76, true},
      {"campaign clear in mask A", plain, 5, lacks, has, 0, 0, false},
      {"campaign clear, open-skill map 721", plain, 721, lacks, 0, 0, 76, true},
      {"campaign clear, open-skill map 725", plain, 725, lacks, 0, 0, 76, true},
      {"campaign clear, a sealed-deck map", plain, sealed, lacks, 0, 0, 76, true},
      {"flag 11 reads mask B", plain, 5, lacks, has, CH_CLI_FLAG_11, 76, true},
      {"flag 11 with the bit clear in mask B", plain, 5, has, lacks, CH_CLI_FLAG_11, 0, false},
      {"type 0", typed(0), 721, 0x3F, 0x3F, 0, 0, false},
      {"type 17", typed(17), 721, 0x3F, 0x3F, 0, 0, false},
      {"type 3 keeps moving", typed(3), 721, 0x3F, 0x3F, 0, 76, false},
      {"type 14 is request 45", typed(14), 721, 0x3F, 0x3F, 0, 45, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetOwnFlags(c.ownFlags);
    MsCliContext* ms = MsCliGetContext();
    ms->mapId = c.map;
    ms->maskW1 = c.maskA;
    ms->maskW3 = 0;
    ms->maskW4 = c.maskB;
    ms->maskW2 = 0;
    // Message 249 removes the own bar, and the pending use of the previous row goes with it. The
    // load after it makes a new bar.
    Send(249, {{1, SkTNum(kOwn)}});
    Load(kOwn, {c.skill}, {2});
    events.Take();
    // The answer is 0 whether the use is sent or held back, so the request, the events and the
    // pending state below have to tell the two apart.
    EXPECT_EQ(ChCliUseSkill(kOwn, 0, 77, 1), 0u);
    if (c.sent) Expect(c.sent, {{1, SkTNum(c.skill)}, {2, "2"}, {3, "77"}, {4, "1"}});
    rig.ExpectNothingMore();
    EXPECT_EQ(events.Of<GameEvtCharOwnStopped>().size(), c.stops ? 1u : 0u);
    const std::string pending = "5B " + SkTNum(kOwn) + " " + SkTNum(c.skill) + " 2 1";
    std::vector<std::string> lines = Took();
    // rfind with position 0 is a prefix test. Lines starting with 4F are left out of the
    // comparison, so the pending line is the only one a sent use must show.
    std::erase_if(lines, [](const std::string& l) { return l.rfind("4F", 0) == 0; });
    EXPECT_EQ(lines, c.sent ? std::vector<std::string>{pending} : std::vector<std::string>{});
    // The slot counts as pending as soon as the request goes, with no message from the server in
    // between.
    EXPECT_EQ(ChCliSkillSlotPending(kOwn, 0), c.sent ? 1u : 0u);
  }
  // An empty slot answers 0; the slot being used answers the bar's reason.
  EXPECT_EQ(ChCliUseSkill(kOwn, 7, 77, 1), 0u);
  // This relies on the last row of the table having left copy 2 of the type 14 skill in slot 0. A
  // row added after it must leave the same skill there, or this message names one that is not on
  // the bar.
  SendSkill(104, kOwn, typed(14), 2);
  EXPECT_EQ(ChCliSkillTest(kOwn, 0), 1u);
  EXPECT_EQ(ChCliUseSkill(kOwn, 0, 77, 1), 1u);
  rig.ExpectNothingMore();
  EXPECT_XQ_ASSERT(ChCliUseSkill(kOwn, 8, 0, 0), "ChCliApi.cpp");
}

// Skills' effect models are read ahead when a bar gets them in instance
// type 1, and for the new skill of a replacement.
TEST_F(ChCliSkillBarTest, NewSkillsReadTheirEffectModelsAhead) {
  const uint32_t s = SkTPick([](const ConstSkillRec& r) {
    uint32_t models = 0;
    // The test for 2077 comes first, so that id is never looked up. Two or more models are asked
    // for so that the comparison also covers their order.
    for (uint32_t e : r.effects) models += e != 2077 && ConstGetEffect(e)->modelFile != 0;
    return models >= 2;
  });
  std::vector<std::u16string> names;
  for (uint32_t e : ConstGetSkill(s)->effects) {
    if (e == 2077 || ConstGetEffect(e)->modelFile == 0) continue;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(ConstGetEffect(e)->modelFile, name);
    names.emplace_back(name);
  }
  // The replacement skill must differ from s, otherwise s would already be on the bar before the
  // step under test.
  const uint32_t other = SkTPlain(0) != s ? SkTPlain(0) : SkTPlain(1);
  struct Case {
    const char* name;
    uint32_t instanceType;
    std::function<void()> act;
    bool preloads;
  };
  const std::vector<Case> cases = {
      {"219 in type 0", 0, [&] { Load(kOwn, {s}, {0}); }, false},
      {"219 in type 1", 1, [&] { Load(kOwn, {s}, {0}); }, true},
      {"218 in type 0", 0, [&] { Send(218, {{1, SkTNum(kOwn)}, {2, "3"}, {3, SkTNum(s)}, {4, "0"}}); }, false},
      {"218 in type 1", 1, [&] { Send(218, {{1, SkTNum(kOwn)}, {2, "3"}, {3, SkTNum(s)}, {4, "0"}}); }, true},
      {"215 in type 0", 0, [&] { Send(215, {{1, SkTNum(s)}, {2, SkTNum(other)}, {3, "0"}}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInstanceType(0);
    Load(kOwn, {other}, {0});
    // Message 215 is refused if the new skill has copies or the old one lacks the named copy,
    // hence 0 copies of s and 1 of other. Setting both in each row also undoes what an earlier 215
    // changed.
    Send(222, {{1, SkTNum(s)}, {2, "0"}});
    Send(222, {{1, SkTNum(other)}, {2, "1"}});
    world.modelPreloads.clear();
    SetInstanceType(c.instanceType);
    c.act();
    EXPECT_EQ(world.modelPreloads, c.preloads ? names : std::vector<std::u16string>{});
  }
}

// The windows' queries: agent 0 only with character flag bit 1, slots up to 7.
TEST_F(ChCliSkillBarTest, QueriesAssertTheirArguments) {
  const uint32_t s = SkTPlain(0);
  Load(kHero, {s}, {3});
  uint32_t copy = 0;
  EXPECT_EQ(ChCliSkillQuery(kHero, 0, &copy), s);
  EXPECT_EQ(copy, 3u);
  // The start value 9 is no slot index, so the 0 below must have been written by the query.
  uint32_t index = 9;
  ASSERT_NE(ChCliSkillQuery3(kHero, s, 3, &index), nullptr);
  EXPECT_EQ(index, 0u);
  // Skill and copy must both match: the bar holds copy 3, so asking for copy 2 finds nothing.
  EXPECT_EQ(ChCliSkillQuery3(kHero, s, 2, &index), nullptr);
  EXPECT_XQ_ASSERT(ChCliSkillSlotAdrenaline(kHero, 8), "ChCliSkill.cpp");
  EXPECT_XQ_ASSERT(ChCliSkillSlotRecharge(kHero, 8), "ChCliSkill.cpp");
  EXPECT_XQ_ASSERT(ChCliSkillQuery(kHero, 8, &copy), "ChCliSkill.cpp");
  EXPECT_XQ_ASSERT(ChCliSkillSlotDisabled(0, 0), "ChCliApi.cpp");
  EXPECT_XQ_ASSERT(ChCliSkillUsable(0, 0), "ChCliApi.cpp");
  // The agent 0 assertions above must run before this message, which sets the flag that makes
  // agent 0 acceptable.
  Send(91, {{1, SkTNum(CH_CLI_CHAR_FLAG_AGENT0)}});
  Load(0, {s}, {0});
  EXPECT_EQ(ChCliSkillQuery(0, 0, &copy), s);
  EXPECT_EQ(ChCliSkillSlotPending(0, 0), 0u);
}

// Server input the client cannot apply: each dropped with one log line and
// no event.
TEST_F(ChCliSkillBarTest, ImpossibleServerInputIsDropped) {
  const uint32_t s = SkTPlain(0), t = SkTPlain(1);
  Load(kHero, {s}, {0});
  Send(221, {{1, SkTNum(s)}, {2, "2"}});
  // Message 222 sets the count where 221 adds to it, so s stays at 2 copies and does not reach 4.
  Send(222, {{1, SkTNum(s)}, {2, "2"}});
  Send(222, {{1, SkTNum(t)}, {2, "2"}});
  // Each row pairs the expected log text with a message just outside a limit: slot 8 after 0 to 7,
  // copy 2 where copies 0 and 1 exist, 65536 as the first value beyond 16 bits. Empty slots hold
  // skill id 0, so 210 and 211 must not search the bar for it.
  std::vector<Refusal> rows = {
      {"SkillSlotSetDisabled", 100, {{1, SkTNum(kHero)}, {2, "8"}, {3, "1"}}},
      {"SkillBarSetSlot", 218, {{1, SkTNum(kHero)}, {2, "8"}, {3, SkTNum(s)}, {4, "0"}}},
      {"AdrenalineSet", 210, {{1, SkTNum(kHero)}, {2, "0"}, {3, "0"}, {4, "5"}}},
      {"AdrenalineSpend", 211, {{1, SkTNum(kHero)}, {2, "0"}, {3, "0"}}},
      {"SkillKnownReplace (new 9, old 9", 215, {{1, "9"}, {2, "9"}, {3, "0"}}},
      {"negative copy", 215, {{1, "9"}, {2, SkTNum(s)}, {3, SkTNum(0x80000000u)}}},
      {"old skill has no such copy", 215, {{1, "9"}, {2, SkTNum(s)}, {3, "2"}}},
      {"old skill has no such copy", 215, {{1, "9"}, {2, "11"}, {3, "1"}}},
      {"new skill has copies", 215, {{1, SkTNum(t)}, {2, SkTNum(s)}, {3, "0"}}},
      {"SkillKnownAddCopies (skill 4, count 0)", 221, {{1, "4"}, {2, "0"}}},
      {"SkillKnownAddCopies (skill 4, count 65536)", 221, {{1, "4"}, {2, "65536"}}},
      {"SkillKnownSetCopies (skill 4, count 65536)", 222, {{1, "4"}, {2, "65536"}}},
      {"SkillBarLoad (agent 65536)", 219,
       {{1, "65536"}, {3, WsHexWords({s})}, {5, WsHexWords({0})}, {6, "1"}}},
  };
  ExpectRefused(rows);
  EXPECT_EQ(ChCliSkillQuery2(s), 2u);
  // Skill 4 was named with counts 0 and 65536, and none of those messages may leave it known.
  EXPECT_EQ(ChCliSkillQuery2(4), 0u);
  EXPECT_EQ(Slot(kHero, 0).skillId, s);
  // The refused 219 carried the create flag, yet the hero's bar is still the only one.
  EXPECT_EQ(ctx->skills.bars.Count(), 1u);
}

}  // namespace
