// The skill bars and known skills through the world-state kit: the server's
// messages go through the real packer and parser into the client in slot 11;
// the windows' view is the events, the queries of the character API and the
// requests the server half of the rig decodes.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "support/FuzzSeeds.h"
#include "support/TestAssert.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/worldstate/ChCliKit.h"
#include "support/worldstate/WsSeeds.h"

#include <bit>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SkTFields = std::vector<LoopbackFieldValue>;

std::string SkTNum(uint32_t v) { return std::to_string(v); }
std::string SkTBits(float f) { return std::to_string(std::bit_cast<uint32_t>(f)); }

// A skill event as a line: the event's last two hex digits and its fields.
std::string SkTLine(const GameEvtKept& e) {
  std::ostringstream o;
  o << std::hex << std::uppercase << (e.Number() & 0xFF) << std::dec << std::nouppercase;
  if (auto* r = e.RecordAs<GameEvtCharSkillCopyGained>())
    o << " " << r->skill << " " << r->copy << " " << r->none;
  else if (auto* r = e.RecordAs<GameEvtCharAdrenalineGrew>())
    o << " " << r->agent << " " << r->amount;
  else if (auto* r = e.RecordAs<GameEvtCharAdrenalineShown>())
    o << " " << r->agent;
  else if (auto* r = e.RecordAs<GameEvtCharSkillDisabled>())
    o << " " << r->agent << " " << r->slot << " " << r->disabled;
  else if (auto* r = e.RecordAs<GameEvtCharSkillPending>())
    o << " " << r->agent << " " << r->skill << " " << r->copy << " " << r->on;
  else if (auto* r = e.RecordAs<GameEvtCharSkillActive>())
    o << " " << r->agent << " " << r->skill << " " << r->copy << " " << r->on;
  else if (auto* r = e.RecordAs<GameEvtCharSkillRecharge>())
    o << " " << r->agent << " " << r->skill << " " << r->copy << " " << r->remaining << " " << r->total;
  else if (auto* r = e.RecordAs<GameEvtCharSkillBarChanged>())
    o << " " << r->agent;
  else if (auto* r = e.RecordAs<GameEvtCharSkillCopyLost>())
    o << " " << r->skill << " " << r->copy;
  else if (e.Number() == GameEvtCharSkillReplaced::kNumber)
    o << " " << e.Value();
  return o.str();
}

// The n-th skill of the constant table (from id 1) that `ok` accepts.
uint32_t SkTPick(const std::function<bool(const ConstSkillRec&)>& ok, uint32_t nth = 0) {
  for (uint32_t id = 1; id < CONST_SKILL_COUNT; ++id)
    if (ok(*ConstGetSkill(id)) && nth-- == 0) return id;
  ADD_FAILURE() << "no such fixture skill";
  return 1;
}

// A skill that has adrenaline, and plain skills that do not (distinct ids).
uint32_t SkTAdrenalineSkill(uint32_t nth = 0) {
  return SkTPick([](const ConstSkillRec& r) { return r.adrenaline != 0; }, nth);
}
uint32_t SkTPlain(uint32_t nth) {
  return SkTPick([](const ConstSkillRec& r) { return r.adrenaline == 0; }, nth);
}

class ChCliSkillBarTest : public ChCliKit {
 public:
  static constexpr uint32_t kOwn = 30;
  static constexpr uint32_t kHero = 40;

  void SetUp() override {
    ChCliKit::SetUp();
    if (HasFatalFailure()) return;
    SetOwnFlags(0);
  }
  // The player is number 1 with agent kOwn; its flag word as given.
  void SetOwnFlags(uint32_t flags) {
    MsCliGetContext()->playerNumber = 1;
    ctx->ownPlayerNumber = 1;
    uint32_t data[CH_CLI_DATA_WORDS] = {};
    data[CH_CLI_DATA_FLAGS] = flags;
    ChCliSetPlayer(1, kOwn, data, u"Own");
  }
  static void SetInstanceType(uint32_t type) { MsCliGetContext()->instanceType = type; }

  void Load(uint32_t agent, const std::vector<uint32_t>& skills, const std::vector<uint32_t>& copies,
            uint32_t create = 1) {
    Send(219, {{1, SkTNum(agent)}, {3, WsHexWords(skills)}, {5, WsHexWords(copies)}, {6, SkTNum(create)}});
  }
  void SendSkill(uint32_t id, uint32_t agent, uint32_t skill, uint32_t copy, SkTFields more = {}) {
    SkTFields f = {{1, SkTNum(agent)}, {2, SkTNum(skill)}, {3, SkTNum(copy)}};
    f.insert(f.end(), more.begin(), more.end());
    Send(id, f);
  }
  // The skill events since the last call, as lines.
  std::vector<std::string> Took() {
    std::vector<std::string> lines;
    for (const GameEvtKept& e : events.Take()) lines.push_back(SkTLine(e));
    return lines;
  }
  const SkillBarRec* Bar(uint32_t agent) const { return SkillBarFind(&ctx->skills, agent); }
  const SkillSlot& Slot(uint32_t agent, uint32_t slot) const { return Bar(agent)->slots[slot]; }
  // The own character's object (agent kOwn), able to act.
  void MakeOwnObject() {
    CreateAgent(kOwn, 1, CH_CLI_ID_PLAYER + 1);
    uint32_t kind = 0;
    void* record = nullptr;
    ASSERT_EQ(AgGetAgentKindData(kOwn, &kind, &record), 1);
    ctx->ownObject = static_cast<ChCliBase*>(record);
    ctx->ownObject->stateFlags = 0;
  }
};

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
      {"233: the remaining seconds, the total as a float", [&] { Send(210, {{1, n(kHero)}, {2, n(s1)}, {3, "0"}, {4, "7"}}); },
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

// The bar requests: which instance types and flags let them go, what the
// server receives, and the bar changed at once.
TEST_F(ChCliSkillBarTest, RequestsGoUnderTheirGuardsAndChangeTheBar) {
  const uint32_t a = SkTPlain(0), b = SkTPlain(1), c = SkTPlain(2);
  auto n = [](uint32_t v) { return SkTNum(v); };
  struct Case {
    const char* name;
    uint32_t instanceType, charFlags;
    std::function<uint32_t()> call;
    uint32_t answer;
    uint32_t id;  // 0: nothing is sent
    SkTFields fields;
    std::function<void(ChCliSkillBarTest*)> check;  // the bar afterwards (null: unchanged)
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
         const uint32_t skills[9] = {c, a, c, c, b, b, a, a, c};
         return ChCliSkillBarLoad(kHero, 9, skills), 0u;
       },
       0, 99, {{1, n(kHero)}, {3, WsHexWords({c, a, c, c, b, b, a, a})}},
       [&](ChCliSkillBarTest* t) {
         const uint32_t copies[8] = {0, 0, 1, 2, 0, 1, 1, 2};
         for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(t->Slot(kHero, i).copy, copies[i]) << i;
         EXPECT_EQ(t->Slot(kHero, 1).adrenaline, 0u) << "the slots start clean";
         EXPECT_EQ(t->Bar(kHero)->disabledBits, 0u);
       }},
      {"load, type 1", 1, 0,
       [&] {
         const uint32_t skills[1] = {c};
         return ChCliSkillBarLoad(kHero, 1, skills), 0u;
       },
       0, 0, {}, nullptr},
      {"swap two skills", 1, 0, [] { return ChCliSkillBarSwap(kHero, 0, 2), 0u; }, 0, 100,
       {{1, n(kHero)}, {2, n(a)}, {3, "0"}, {4, n(c)}, {5, "1"}},
       [&](ChCliSkillBarTest* t) {
         EXPECT_EQ(t->Slot(kHero, 0).skillId, c);
         EXPECT_EQ(t->Slot(kHero, 2).skillId, a);
         EXPECT_EQ(t->Slot(kHero, 0).adrenaline, 0u);
         EXPECT_EQ(t->Slot(kHero, 2).adrenaline, 9u) << "the slot moves whole";
         EXPECT_EQ(t->Bar(kHero)->disabledBits, 0x3u) << "the disabled bits are exchanged";
       }},
      {"swap with an empty slot", 1, 0, [] { return ChCliSkillBarSwap(kHero, 5, 2), 0u; }, 0, 101,
       {{1, n(kHero)}, {2, n(c)}, {3, "1"}, {4, "5"}},
       [&](ChCliSkillBarTest* t) {
         EXPECT_EQ(t->Slot(kHero, 5).skillId, c);
         EXPECT_EQ(t->Slot(kHero, 2).skillId, 0u);
         EXPECT_EQ(t->Bar(kHero)->disabledBits, 0x22u);
       }},
      {"swap two empty slots", 1, 0, [] { return ChCliSkillBarSwap(kHero, 5, 6), 0u; }, 0, 0, {}, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // a, b (copy 2), c (copy 1) with a's adrenaline at 9; slots 1 and 2 disabled.
    Load(kHero, {a, b, c}, {0, 2, 1});
    Send(210, {{1, n(kHero)}, {2, n(a)}, {3, "0"}, {4, "9"}});
    Send(101, {{1, n(kHero)}, {2, "6"}});
    SetInstanceType(k.instanceType);
    ctx->charFlags = k.charFlags;
    const SkillBarRec before = *Bar(kHero);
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
    return SkTPick([type](const ConstSkillRec& r) { return r.type == type && !(r.flags & SKILL_F_BIT23); });
  };
  const uint32_t plain = typed(1);
  const uint32_t campaign = ConstGetSkill(plain)->campaign;
  const uint32_t has = 1u << campaign, lacks = ~has;
  const uint32_t sealed = kGdMapsSealedDeck[0];
  struct Case {
    const char* name;
    uint32_t skill, map, maskA, maskB, ownFlags;
    uint32_t sent;  // 0, 45 or 76
    bool stops;
  };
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
    Send(249, {{1, SkTNum(kOwn)}});
    Load(kOwn, {c.skill}, {2});
    events.Take();
    EXPECT_EQ(ChCliUseSkill(kOwn, 0, 77, 1), 0u);
    if (c.sent) Expect(c.sent, {{1, SkTNum(c.skill)}, {2, "2"}, {3, "77"}, {4, "1"}});
    rig.ExpectNothingMore();
    EXPECT_EQ(events.Of<GameEvtCharOwnStopped>().size(), c.stops ? 1u : 0u);
    const std::string pending = "5B " + SkTNum(kOwn) + " " + SkTNum(c.skill) + " 2 1";
    std::vector<std::string> lines = Took();
    std::erase_if(lines, [](const std::string& l) { return l.rfind("4F", 0) == 0; });
    EXPECT_EQ(lines, c.sent ? std::vector<std::string>{pending} : std::vector<std::string>{});
    EXPECT_EQ(ChCliSkillSlotPending(kOwn, 0), c.sent ? 1u : 0u);
  }
  // An empty slot answers 0; the slot being used answers the bar's reason.
  EXPECT_EQ(ChCliUseSkill(kOwn, 7, 77, 1), 0u);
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
  uint32_t index = 9;
  ASSERT_NE(ChCliSkillQuery3(kHero, s, 3, &index), nullptr);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(ChCliSkillQuery3(kHero, s, 2, &index), nullptr);
  EXPECT_XQ_ASSERT(ChCliSkillSlotAdrenaline(kHero, 8), "ChCliSkill.cpp");
  EXPECT_XQ_ASSERT(ChCliSkillSlotRecharge(kHero, 8), "ChCliSkill.cpp");
  EXPECT_XQ_ASSERT(ChCliSkillQuery(kHero, 8, &copy), "ChCliSkill.cpp");
  EXPECT_XQ_ASSERT(ChCliSkillSlotDisabled(0, 0), "ChCliApi.cpp");
  EXPECT_XQ_ASSERT(ChCliSkillUsable(0, 0), "ChCliApi.cpp");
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
  Send(222, {{1, SkTNum(s)}, {2, "2"}});
  Send(222, {{1, SkTNum(t)}, {2, "2"}});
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
  EXPECT_EQ(ChCliSkillQuery2(4), 0u);
  EXPECT_EQ(Slot(kHero, 0).skillId, s);
  EXPECT_EQ(ctx->skills.bars.Count(), 1u);
}

}  // namespace
