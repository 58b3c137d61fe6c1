// The skill bars and known skills through the world-state kit: the server's
// messages go through the real packer and parser into the client in slot 11;
// the windows' view is the events and the queries of the character API.
#include "Base/rtl/TimeApi.h"
#include "support/FuzzSeeds.h"
#include "support/worldstate/ChCliSkillKit.h"
#include "support/worldstate/WsSeeds.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// A reload without the create flag keeps each staying (skill, copy)'s
// adrenaline and recharge in its new slot; with the flag the bar starts clean.
TEST_F(ChCliSkillBarTest, ReloadKeepsTheStateOfStayingSkillsUnlessCreated) {
  const uint32_t a = SkTPlain(0), b = SkTPlain(1), c = SkTPlain(2), d = SkTPlain(3);
  for (uint32_t create : {0u, 1u}) {
    SCOPED_TRACE(create ? "create 1" : "create 0");
    Load(kHero, {a, b, c}, {0, 0, 0});
    Send(210, {{1, SkTNum(kHero)}, {2, SkTNum(b)}, {3, "0"}, {4, "60"}});
    SendSkill(230, kHero, c, 0, {{4, "20"}});
    SendSkill(104, kHero, a, 0);
    Send(100, {{1, SkTNum(kHero)}, {2, "2"}, {3, "1"}});
    const uint32_t end = Slot(kHero, 2).rechargeEnd;
    Took();
    Load(kHero, {c, b, d}, {0, 0, 0}, create);
    EXPECT_EQ(Took(), std::vector<std::string>{"5E " + SkTNum(kHero)});
    const SkillSlot& first = Slot(kHero, 0);
    const SkillSlot& second = Slot(kHero, 1);
    EXPECT_EQ(first.skillId, c);
    EXPECT_EQ(first.rechargeEnd, create ? 0u : end);
    EXPECT_EQ(second.adrenaline, create ? 0u : 60u);
    EXPECT_EQ(second.adrenalineShown, create ? 0u : 60u);
    EXPECT_EQ(Slot(kHero, 2).skillId, d);
    EXPECT_EQ(Slot(kHero, 2).rechargeEnd | Slot(kHero, 2).adrenaline, 0u) << "a new skill starts clean";
    EXPECT_EQ(Slot(kHero, 3).skillId, 0u);
    EXPECT_EQ(Bar(kHero)->activeSlot, CH_CLI_BAR_SLOTS);
    EXPECT_EQ(Bar(kHero)->disabledBits, 0u);
  }
  // Without the create flag no bar is made.
  Load(kHero + 1, {a}, {0}, 0);
  EXPECT_EQ(Bar(kHero + 1), nullptr);
  EXPECT_TRUE(Took().empty());
}

// The remaining recharge as the windows read it, over the fake clock; an end
// that computes to 0 (ready) or 0xFFFFFFFF (endless) is stored as 1.
TEST_F(ChCliSkillBarTest, RechargeEndsAndTheTimeLeft) {
  const uint32_t s = SkTPlain(0);
  Load(kHero, {s}, {0});
  EXPECT_EQ(ChCliSkillSlotRecharge(kHero, 0), 0u) << "ready";
  SendSkill(230, kHero, s, 0, {{4, "3"}});
  EXPECT_EQ(ChCliSkillSlotRecharge(kHero, 0), 3000u);
  AdvanceMs(3000);
  EXPECT_EQ(ChCliSkillSlotRecharge(kHero, 0), 1u) << "passed, not yet cleared by the server";
  AdvanceMs(60000);
  EXPECT_EQ(ChCliSkillSlotRecharge(kHero, 0), 1u);
  SendSkill(231, kHero, s, 0);
  EXPECT_EQ(ChCliSkillSlotRecharge(kHero, 0), 0u);
  SendSkill(232, kHero, s, 0);
  EXPECT_EQ(ChCliSkillSlotRecharge(kHero, 0), 2147483647u);
  EXPECT_EQ(ChCliSkillSlotRecharge(kHero + 1, 0), 0u) << "no bar";

  struct Case {
    const char* name;
    uint32_t landsOn;  // the end the message computes
    std::function<void()> send;
  };
  const std::vector<Case> cases = {
      {"230 landing on 0", 0, [&] { SendSkill(230, kHero, s, 0, {{4, "5"}}); }},
      {"230 landing on -1", 0xFFFFFFFFu, [&] { SendSkill(230, kHero, s, 0, {{4, "5"}}); }},
      {"233 landing on 0", 0, [&] { SendSkill(233, kHero, s, 0, {{4, "9"}, {5, SkTBits(5.0f)}}); }},
      {"233 landing on -1", 0xFFFFFFFFu, [&] { SendSkill(233, kHero, s, 0, {{4, "9"}, {5, SkTBits(5.0f)}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvanceMs(c.landsOn - 5000u - TimeGetMs());
    c.send();
    EXPECT_EQ(Slot(kHero, 0).rechargeEnd, 1u);
  }
}

// Spending one skill's adrenaline takes 25 from every other skill's, and a
// value below 26 becomes 0; empty slots stay as they are.
TEST_F(ChCliSkillBarTest, SpendingLowersEveryOtherSkill) {
  const uint32_t s[4] = {SkTPlain(0), SkTPlain(1), SkTPlain(2), SkTPlain(3)};
  Load(kHero, {s[0], s[1], s[2], s[3]}, {0, 0, 0, 0});
  const uint32_t before[4] = {100, 25, 26, 70};
  for (uint32_t i = 0; i < 4; ++i)
    Send(210, {{1, SkTNum(kHero)}, {2, SkTNum(s[i])}, {3, "0"}, {4, SkTNum(before[i])}});
  Took();
  SendSkill(211, kHero, s[0], 0);
  EXPECT_EQ(Took(), std::vector<std::string>{"59 " + SkTNum(kHero)});
  const uint32_t after[4] = {0, 0, 1, 45};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Slot(kHero, i).adrenaline, after[i]) << i;
    EXPECT_EQ(ChCliSkillSlotAdrenaline(kHero, i), after[i]) << i;
  }
  // A skill not on the bar spends nothing.
  SendSkill(211, kHero, SkTPlain(9), 0);
  EXPECT_EQ(Slot(kHero, 3).adrenaline, 45u);
  EXPECT_TRUE(Took().empty());
}

// Known skills: three copies removed announce copies 2, 1, 0 in that order;
// the walk and the copies query follow the set.
TEST_F(ChCliSkillBarTest, KnownSkillsAndTheirCopies) {
  const uint32_t a = 5, b = 40, c = 700;
  Send(220, {{2, WsHexWords({1u << a, 0})}});
  Send(221, {{1, SkTNum(b)}, {2, "3"}});
  Send(222, {{1, SkTNum(c)}, {2, "2"}});
  EXPECT_EQ(Took(), (std::vector<std::string>{"5F", "51 40 2 -1"}));
  std::vector<std::vector<uint32_t>> walk;
  uint32_t cursor = 0, skill = 0, copies = 0;
  while (ChCliNextKnownSkill(&cursor, &skill, &copies)) walk.push_back({skill, copies, cursor});
  EXPECT_EQ(walk, (std::vector<std::vector<uint32_t>>{{a, 1, a + 1}, {b, 3, b + 1}, {c, 2, c + 1}}));
  EXPECT_EQ(skill | copies, 0u) << "the end answers zeros";
  EXPECT_EQ(ChCliSkillQuery2(b), 3u);
  EXPECT_EQ(ChCliSkillQuery2(41), 0u);

  Send(223, {{1, SkTNum(b)}});
  EXPECT_EQ(Took(), (std::vector<std::string>{"60 40 2", "60 40 1", "60 40 0"}));
  EXPECT_EQ(ChCliSkillQuery2(b), 0u);
  Send(222, {{1, SkTNum(c)}, {2, "1"}});
  EXPECT_EQ(ChCliSkillQuery2(c), 1u) << "one copy needs no record";
  Send(222, {{1, SkTNum(c)}, {2, "0"}});
  EXPECT_EQ(ChCliSkillQuery2(c), 0u);
  EXPECT_EQ(ctx->skills.known.bits.Count(), 1u) << "trailing empty words are trimmed";
  EXPECT_TRUE(ctx->skills.known.copies.IsEmpty());

  // The owned notice of message 130 reads the known set.
  Send(130, {{1, "9"}, {2, SkTNum(a)}});
  auto owned = events.Of<GameEvtCharSkillOwned>();
  ASSERT_EQ(owned.size(), 1u);
  EXPECT_EQ(owned[0]->RecordAs<GameEvtCharSkillOwned>()->owned, 1u);

  // Message 212's bits are kept as sent (the handler passes bytes).
  Send(212, {{2, WsHexWords({7, 8, 9})}});
  ASSERT_EQ(ctx->skills.bits212.Count(), 3u);
  EXPECT_EQ(ctx->skills.bits212[2], 9u);
}

// Pending uses: a second report only counts; the last removal announces; a
// report about the player's own agent is ignored.
TEST_F(ChCliSkillBarTest, PendingUsesCountAndOnlyTheLastRemovalAnnounces) {
  const uint32_t s = SkTPlain(0);
  Load(kHero, {s}, {1});
  Load(kOwn, {s}, {1});
  Took();
  SendSkill(229, kHero, s, 1);
  SendSkill(229, kHero, s, 1);
  EXPECT_EQ(Took(), std::vector<std::string>{"5B 40 " + SkTNum(s) + " 1 1"});
  EXPECT_EQ(ChCliSkillSlotPending(kHero, 0), 1u);
  SendSkill(227, kHero, s, 1);
  EXPECT_TRUE(Took().empty());
  EXPECT_EQ(ChCliSkillSlotPending(kHero, 0), 1u);
  SendSkill(228, kHero, s, 1);
  EXPECT_EQ(Took(), std::vector<std::string>{"5B 40 " + SkTNum(s) + " 1 0"});
  EXPECT_EQ(ChCliSkillSlotPending(kHero, 0), 0u);
  const size_t before = log.Count("Pending skill " + SkTNum(s) + " copy 1 not found");
  SendSkill(227, kHero, s, 1);
  EXPECT_EQ(log.Count("Pending skill " + SkTNum(s) + " copy 1 not found") - before, 1u);

  SendSkill(229, kOwn, s, 1);
  EXPECT_TRUE(Took().empty());
  EXPECT_EQ(ChCliSkillSlotPending(kOwn, 0), 0u);
  EXPECT_TRUE(Bar(kOwn)->pending.IsEmpty());
}

// What each message announces, in order; every row starts from a new bar
// of the hero holding s0 to s3 (copy 0) and the own bar holding s0 copies 0 and 1.
TEST_F(ChCliSkillBarTest, MessagesAnnounceTheirChangesInOrder) {
  const uint32_t s0 = SkTAdrenalineSkill(0), s1 = SkTAdrenalineSkill(1), s2 = SkTPlain(0), s3 = SkTPlain(1);
  const uint32_t fresh = SkTPlain(2);
  const std::string h = SkTNum(kHero) + " ";
  auto n = [](uint32_t v) { return SkTNum(v); };
  struct Case {
    const char* name;
    std::function<void()> before;  // not announced
    std::function<void()> act;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"101: each changed slot in order",
       [&] {
         Send(100, {{1, n(kHero)}, {2, "0"}, {3, "1"}});
         Send(100, {{1, n(kHero)}, {2, "1"}, {3, "1"}});
       },
       [&] { Send(101, {{1, n(kHero)}, {2, "6"}}); },
       {"5A " + h + "0 0", "5A " + h + "2 1"}},
      {"104 while another slot is active: the end, then the start",
       [&] { SendSkill(104, kHero, s0, 0); },
       [&] { SendSkill(104, kHero, s2, 0); },
       {"5C " + h + n(s0) + " 0 0", "5C " + h + n(s2) + " 0 1"}},
      {"104 of the active slot again", [&] { SendSkill(104, kHero, s2, 0); }, [&] { SendSkill(104, kHero, s2, 0); },
       {}},
      {"105", [&] { SendSkill(104, kHero, s3, 0); }, [&] { Send(105, {{1, n(kHero)}}); },
       {"5C " + h + n(s3) + " 0 0"}},
      {"208: grown now, shown when the view runs the refresh", nullptr,
       [&] {
         Send(208, {{1, n(kHero)}, {2, "2"}});
         EXPECT_EQ(ChCliSkillSlotAdrenaline(kHero, 0), 0u) << "not shown before the refresh";
         EXPECT_EQ(av->DeferredCount(), 1u);
         EXPECT_EQ(Took(), std::vector<std::string>{"58 " + n(kHero) + " 25"});
         av->RunDeferred();
         EXPECT_EQ(ChCliSkillSlotAdrenaline(kHero, 0), std::min<uint32_t>(2, ConstGetSkill(s0)->adrenaline));
         EXPECT_EQ(ChCliSkillSlotAdrenaline(kHero, 2), 0u) << "a skill without adrenaline";
       },
       {"59 " + h.substr(0, h.size() - 1)}},
      {"208 on a recharging bar changes nothing",
       [&] {
         SendSkill(230, kHero, s0, 0, {{4, "9"}});
         SendSkill(230, kHero, s1, 0, {{4, "9"}});
       },
       [&] { Send(208, {{1, n(kHero)}, {2, "2"}}); }, {}},
      {"210", nullptr, [&] { Send(210, {{1, n(kHero)}, {2, n(s1)}, {3, "0"}, {4, "7"}}); },
       {"59 " + n(kHero)}},
      {"210 of a skill not on the bar", nullptr,
       [&] { Send(210, {{1, n(kHero)}, {2, n(fresh)}, {3, "0"}, {4, "7"}}); }, {}},
      {"230 with 0 seconds: ready", nullptr,
       [&] {
         SendSkill(230, kHero, s2, 0, {{4, "0"}});
         EXPECT_EQ(Slot(kHero, 2).rechargeEnd, 0u);
       },
       {"5D " + h + n(s2) + " 0 0 0"}},
      {"230 with shown adrenaline", [&] { Send(210, {{1, n(kHero)}, {2, n(s1)}, {3, "0"}, {4, "7"}}); },
       [&] { SendSkill(230, kHero, s1, 0, {{4, "4"}}); },
       // The shown-adrenaline event names the player's own agent, not the hero.
       {"59 " + n(kOwn), "5D " + h + n(s1) + " 0 4 4"}},
      {"232", [&] { Send(210, {{1, n(kHero)}, {2, n(s1)}, {3, "0"}, {4, "7"}}); },
       [&] {
         SendSkill(232, kHero, s1, 0);
         EXPECT_EQ(Slot(kHero, 1).adrenalineShown, 0u);
       },
       {"59 " + n(kHero), "5D " + h + n(s1) + " 0 inf inf"}},
      {"233: the remaining seconds, the total as a float",
       [&] { Send(210, {{1, n(kHero)}, {2, n(s1)}, {3, "0"}, {4, "7"}}); },
       [&] {
         SendSkill(233, kHero, s1, 0, {{4, "12"}, {5, SkTBits(2.5f)}});
         EXPECT_EQ(ChCliSkillSlotRecharge(kHero, 1), 2500u);
         EXPECT_EQ(Slot(kHero, 1).adrenalineShown, 7u) << "adrenaline is left alone";
       },
       {"5D " + h + n(s1) + " 0 2.5 12"}},
      {"215: the own bar's copy replaced, the later copy moved down",
       [&] {
         Send(221, {{1, n(s0)}, {2, "2"}});
         SendSkill(230, kOwn, s0, 0, {{4, "30"}});
       },
       [&] {
         Send(215, {{1, n(fresh)}, {2, n(s0)}, {3, "0"}});
         EXPECT_EQ(Slot(kOwn, 0).skillId, fresh);
         EXPECT_EQ(Slot(kOwn, 0).rechargeEnd, 0u) << "the new skill's slot is cleared";
         EXPECT_EQ(Slot(kOwn, 1).skillId, s0);
         EXPECT_EQ(Slot(kOwn, 1).copy, 0u);
         EXPECT_EQ(ChCliSkillQuery2(s0), 1u);
         EXPECT_EQ(ChCliSkillQuery2(fresh), 1u);
       },
       {"51 " + n(fresh) + " 0 -1", "60 " + n(s0) + " 0", "5E " + n(kOwn), "54 " + n(fresh)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(kHero, {s0, s1, s2, s3}, {0, 0, 0, 0});
    Load(kOwn, {s0, s0}, {0, 1});
    if (c.before) c.before();
    events.Take();
    c.act();
    EXPECT_EQ(Took(), c.events);
    av->DropDeferred();
    ctx->skills.refreshQueue.SetCount(0);
  }
}

// A session of the skill messages, the refusals among them, for the game
// session's fuzz target.
TEST_F(ChCliSkillBarTest, GameSessionSeeds) {
  const std::string s = SkTNum(SkTAdrenalineSkill()), t = SkTNum(SkTPlain(0)), hero = SkTNum(kHero);
  const std::vector<std::pair<uint32_t, SkTFields>> session = {
      {219, {{1, hero}, {3, WsHexWords({SkTAdrenalineSkill(), SkTPlain(0)})}, {5, WsHexWords({0, 0})}, {6, "1"}}},
      {219, {{1, hero}, {3, WsHexWords({SkTPlain(0), SkTAdrenalineSkill()})}, {5, WsHexWords({0, 0})}, {6, "0"}}},
      {100, {{1, hero}, {2, "1"}, {3, "1"}}},
      {100, {{1, hero}, {2, "9"}, {3, "1"}}},
      {101, {{1, hero}, {2, "5"}}},
      {104, {{1, hero}, {2, s}, {3, "0"}}},
      {104, {{1, hero}, {2, t}, {3, "0"}}},
      {105, {{1, hero}}},
      {208, {{1, hero}, {2, "3"}}},
      {210, {{1, hero}, {2, s}, {3, "0"}, {4, "40"}}},
      {210, {{1, hero}, {2, "0"}, {3, "0"}, {4, "40"}}},
      {211, {{1, hero}, {2, t}, {3, "0"}}},
      {229, {{1, hero}, {2, s}, {3, "0"}}},
      {229, {{1, hero}, {2, s}, {3, "0"}}},
      {227, {{1, hero}, {2, s}, {3, "0"}}},
      {228, {{1, hero}, {2, s}, {3, "0"}}},
      {228, {{1, hero}, {2, s}, {3, "0"}}},
      {230, {{1, hero}, {2, s}, {3, "0"}, {4, "8"}}},
      {233, {{1, hero}, {2, t}, {3, "0"}, {4, "9"}, {5, SkTBits(-1.0f)}}},
      {232, {{1, hero}, {2, t}, {3, "0"}}},
      {231, {{1, hero}, {2, t}, {3, "0"}}},
      {218, {{1, hero}, {2, "7"}, {3, s}, {4, "1"}}},
      {218, {{1, hero}, {2, "200"}, {3, s}, {4, "1"}}},
      {209, {{1, hero}}},
      {220, {{2, WsHexWords({0xFFFFFFFFu, 0})}}},
      {221, {{1, s}, {2, "3"}}},
      {221, {{1, t}, {2, "0"}}},
      {222, {{1, t}, {2, "2"}}},
      {215, {{1, "9"}, {2, s}, {3, "2"}}},
      {215, {{1, "9"}, {2, s}, {3, "5"}}},
      {215, {{1, "9"}, {2, "9"}, {3, "0"}}},
      {223, {{1, t}}},
      {212, {{2, WsHexWords({1, 2})}}},
      {249, {{1, hero}}},
      {208, {{1, hero}, {2, "3"}}},
  };
  std::vector<std::vector<uint8_t>> records;
  for (const auto& [id, fields] : session) {
    Send(id, fields);
    records.push_back(wsseeds::Record(rig.table, id, fields));
  }
  EXPECT_EQ(Bar(kHero), nullptr) << "the bar went with 249";
  av->RunDeferred();
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession", {{"character-skills", wsseeds::Whole(stream)},
                                         {"character-skills-cut", wsseeds::Cut(stream)}});
}

// Each message reaches the bar of the agent it names whichever bar was found
// last, while bars are added before that one and removed around it.
TEST_F(ChCliSkillBarTest, MessagesFindTheirBarAsBarsComeAndGo) {
  // Room for the hero's gains (7 in all) below the skill's maximum.
  const uint32_t s = SkTPick([](const ConstSkillRec& r) { return r.adrenaline >= 7; });
  const uint32_t before = kHero - 5, after = kHero + 5;
  auto gain = [&](uint32_t agent, uint32_t amount) { Send(208, {{1, SkTNum(agent)}, {2, SkTNum(amount)}}); };
  auto adrenaline = [&](uint32_t agent) { return Bar(agent) ? Slot(agent, 0).adrenaline : ~0u; };
  Load(kHero, {s}, {0});
  gain(kHero, 1);
  Load(before, {s}, {0});  // takes the place the hero's bar had
  gain(kHero, 2);
  gain(before, 1);
  Load(after, {s}, {0});
  gain(after, 2);
  gain(kHero, 3);
  EXPECT_EQ(adrenaline(before), 1u);
  EXPECT_EQ(adrenaline(kHero), 6u);
  EXPECT_EQ(adrenaline(after), 2u);
  // The bar found last goes; a message for it finds nothing, the others still theirs.
  Send(249, {{1, SkTNum(after)}});
  gain(after, 6);
  EXPECT_EQ(Bar(after), nullptr);
  Send(249, {{1, SkTNum(before)}});
  gain(kHero, 1);
  EXPECT_EQ(Bar(before), nullptr);
  EXPECT_EQ(adrenaline(kHero), 7u);
}

// A refresh that the view runs after the bar is gone, or after the tables
// were emptied, does nothing.
TEST_F(ChCliSkillBarTest, RefreshAfterTheBarIsGoneDoesNothing) {
  const uint32_t s = SkTAdrenalineSkill();
  struct Case {
    const char* name;
    std::function<void()> remove;
  };
  const std::vector<Case> cases = {
      {"message 249", [&] { Send(249, {{1, SkTNum(kHero)}}); }},
      {"the reset", [] { ChCliReset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(kHero, {s}, {0});
    Send(208, {{1, SkTNum(kHero)}, {2, "1"}});
    ASSERT_EQ(av->DeferredCount(), 1u);
    c.remove();
    EXPECT_EQ(Bar(kHero), nullptr);
    events.Take();
    EXPECT_EQ(av->RunDeferred(), 1u);
    EXPECT_TRUE(Took().empty());
  }
}

}  // namespace
