// The skill helpers' questions about a skill: the rank a character has in
// it, whether it may be used on this map, and the use of a bar slot.
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWinStub.h"

#include <gtest/gtest.h>

namespace {

// Checks the skill helpers against a stub of the client. Each test writes skill records and map,
// title or target state into the stub, calls one helper, then compares its return value and, where
// it matters, the log or the stub's list of recorded calls. The tables of cases run on one stub
// per test, so every loop writes its inputs again before each call. Skill 3000 stands for an id
// without a record throughout.
constexpr uint32_t kSkHelpPlayer = 1, kSkHelpHero = 40, kSkHelpFoe = 50, kSkHelpAuto = 60;
constexpr uint32_t kSkHelpSkill = 20;

class GmSkHelpersTest : public GmUiKit {
 protected:
  // Googletest builds a new fixture for each test, so stub state never passes from one test to the
  // next, only from one case to the next within a loop.
  GmWinStub w;
};

TEST_F(GmSkHelpersTest, AttributeRank) {
  ConstSkillRec& plain = w.Rec(kSkHelpSkill);
  EXPECT_EQ(GmSkGetAttributeRank(kSkHelpSkill, kSkHelpPlayer), 0u) << "attribute 51";
  plain.attribute = 7;
  EXPECT_EQ(GmSkGetAttributeRank(kSkHelpSkill, kSkHelpPlayer), 0u) << "no attribute record";
  w.ranks[{kSkHelpPlayer, 7}] = 11;
  // The stored rank is signed but the answer is compared as unsigned, so -2 has to come out as 0
  // and not wrap round to a huge rank.
  w.ranks[{kSkHelpHero, 7}] = -2;
  EXPECT_EQ(GmSkGetAttributeRank(kSkHelpSkill, kSkHelpPlayer), 11u);
  EXPECT_EQ(GmSkGetAttributeRank(kSkHelpSkill, kSkHelpHero), 0u) << "a negative rank";

  // A title's track: tier value x 30 / divisor, at most 15.
  ConstSkillRec& titled = w.Rec(21);
  titled.title = 9;
  w.heroBags[kSkHelpHero] = 700;
  // The wanted title stands second, so the helper has to find track 9 by its id and not take the
  // first track in the list.
  w.titles = {3, 9};
  w.tracks[3] = {0, 1};
  struct Case {
    uint32_t tierValue, divisor, rank;
  };
  // 1 x 30 / 2 is 15; 1 x 30 / 4 is 7.5, cut to 7; 3 x 30 / 2 is 45, held to 15; a tier value of 0
  // gives 0.
  for (const Case c : {Case{1, 2, 15}, Case{1, 4, 7}, Case{3, 2, 15}, Case{0, 2, 0}}) {
    // A track holds the index of its tier and the divisor; the tier holds its flags and its value.
    // Both are needed for one rank.
    w.tracks[9] = {5, c.divisor};
    w.tiers[5] = {0, c.tierValue};
    EXPECT_EQ(GmSkGetAttributeRank(21, kSkHelpPlayer), c.rank) << c.tierValue << " / " << c.divisor;
  }
  EXPECT_EQ(GmSkGetAttributeRank(21, kSkHelpHero), 0u) << "a hero";
  w.titles = {3};
  EXPECT_EQ(GmSkGetAttributeRank(21, kSkHelpPlayer), 0u) << "no such track";
}

// The server's title records: a tier marked with bit 0, a tier beyond the
// table and a zero divisor give rank 0 and a log line each.
TEST_F(GmSkHelpersTest, BrokenTitleRecordsAreLogged) {
  w.Rec(21).title = 9;
  w.titles = {9};
  struct Case {
    uint32_t tier, flags, divisor;
    const char* line;
  };
  // Each row breaks one thing and keeps the rest valid, so the log line shows which check refused
  // the record.
  const Case cases[] = {
      {5, 1, 2, "GmSkGetAttributeRank (skill 21, title 9): tier 5 with flags 0x1 and divisor 2"},
      {6, 0, 2, "GmSkGetAttributeRank (skill 21, title 9): tier 6 beyond the tier table"},
      {5, 0, 0, "GmSkGetAttributeRank (skill 21, title 9): tier 5 with flags 0x0 and divisor 0"},
  };
  for (const Case& c : cases) {
    w.tracks[9] = {c.tier, c.divisor};
    // With value 4 and divisor 2 a sound record would give 60, held to 15, so a rank of 0 in the
    // first row comes from the marked tier and not from the arithmetic.
    w.tiers[5] = {c.flags, 4};
    log.Clear();
    EXPECT_EQ(GmSkGetAttributeRank(21, kSkHelpPlayer), 0u) << c.line;
    EXPECT_TRUE(log.Has(c.line)) << c.line;
  }
}

TEST_F(GmSkHelpersTest, AvailabilityOnTheMap) {
  enum Setup { kPlain, kSealed };
  struct Case {
    const char* what;
    uint32_t skillFlags, campaign, mapId, mapFlags, zoneClass, mapKind;
    uint32_t flag0, flag11, maskA, maskB;
    uint32_t available;
  };
  // The campaign is a bit number in a mask: 3 tests 0x8, and 35 wraps at 32 to the same bit. Mask
  // A is read unless mission flag 0 or player flag 11 is set, which switches to mask B. Campaign 0
  // passes even with both masks empty. Map 721 overrides the map's restriction, the elite rule and
  // the mask together, since its skill has flags 0x80004 and campaign 3 with no mask bit set.
  const Case cases[] = {
      {"restricted skill 0x80000 on a restricting map", 0x80000, 0, 100, 0x40000, 0, 0, 0, 0, 0, 0, 0},
      {"restricted skill 0x2000000 on a restricting map", 0x2000000, 0, 100, 0x40000, 0, 0, 0, 0, 0, 0, 0},
      {"restricted skill elsewhere", 0x80000, 0, 100, 0, 0, 0, 0, 0, 0, 0, 1},
      {"elite on kind 1, type 3", 0x4, 0, 100, 0, 1, 3, 0, 0, 0, 0, 0},
      {"elite on kind 1, type 20", 0x4, 0, 100, 0, 1, 20, 0, 0, 0, 0, 1},
      {"maps 721-725 allow all", 0x80004, 3, 721, 0x40000, 1, 3, 0, 0, 0, 0, 1},
      {"map 725", 0x2000000, 3, 725, 0x40000, 0, 0, 0, 0, 0, 0, 1},
      {"map 726 is not open", 0x2000000, 0, 726, 0x40000, 0, 0, 0, 0, 0, 0, 0},
      {"availability bit 0", 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 1},
      {"mask A has the bit", 0, 3, 100, 0, 0, 0, 0, 0, 0x8, 0, 1},
      {"mask A lacks it", 0, 3, 100, 0, 0, 0, 0, 0, 0x4, 0x8, 0},
      {"mission flag 0 takes mask B", 0, 3, 100, 0, 0, 0, 1, 0, 0x8, 0, 0},
      {"player flag 11 takes mask B", 0, 3, 100, 0, 0, 0, 0, 1, 0, 0x8, 1},
      {"bit 35 tests bit 3", 0, 35, 100, 0, 0, 0, 0, 0, 0x8, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConstSkillRec& s = w.Rec(kSkHelpSkill);
    s.flags = c.skillFlags;
    s.campaign = uint8_t(c.campaign);
    w.mapId = c.mapId;
    // The restriction comes from the map flags word; the elite rule needs zone class 1 together
    // with the map kind, where 3 refuses and 20 allows.
    w.mission.words[MISSION_W_FLAGS] = c.mapFlags;
    w.mission.words[MISSION_W_ZONE_CLASS] = c.zoneClass;
    w.mission.words[MISSION_W_KIND] = c.mapKind;
    w.flag0 = c.flag0;
    w.flag11 = c.flag11;
    w.maskA = c.maskA;
    w.maskB = c.maskB;
    EXPECT_EQ(GmSkIsAvailable(kSkHelpSkill), c.available);
  }
  EXPECT_EQ(GmSkIsAvailable(0), 1u) << "no skill";
  EXPECT_EQ(GmSkIsAvailable(3000), 0u) << "no record";
  EXPECT_TRUE(log.Has("GmSkIsAvailable (skill 3000): no such skill"));
}

// On a sealed-deck map with a seed the pool decides: by the alternative
// under flag 0x400000, for the skill's profession or else profession 0; an
// elite skill of another profession than the player's never.
TEST_F(GmSkHelpersTest, AvailabilityOnASealedDeckMap) {
  w.mapId = 300;
  w.sealedMaps = {300};
  w.professions[kSkHelpPlayer] = 4;
  struct Case {
    const char* what;
    uint32_t flags, alternative, profession, seed;
    // Pool entries are skill, profession and an elite mark, which is 1 in the rows for elite
    // skills.
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> pool;
    uint32_t available;
  };
  // Under flag 0x400000 with alternative 33 the lookup is for (33, 4, 0), so a pool holding only
  // skill 20 refuses it. Alternative 3422 means none, and skill 20 itself is looked up again. The
  // elite skill of profession 5 is refused although both its own and the common pool hold it,
  // because the player has profession 4.
  const Case cases[] = {
      {"in the profession's pool", 0, 3422, 4, 7, {{kSkHelpSkill, 4, 0}}, 1},
      {"in the common pool", 0, 3422, 4, 7, {{kSkHelpSkill, 0, 0}}, 1},
      {"in neither", 0, 3422, 4, 7, {{kSkHelpSkill, 5, 0}}, 0},
      {"the alternative is tested", 0x400000, 33, 4, 7, {{33, 4, 0}}, 1},
      {"not the skill itself", 0x400000, 33, 4, 7, {{kSkHelpSkill, 4, 0}}, 0},
      {"alternative none", 0x400000, 3422, 4, 7, {{kSkHelpSkill, 4, 0}}, 1},
      {"elite of the player's profession", 0x4, 3422, 4, 7, {{kSkHelpSkill, 4, 1}}, 1},
      {"elite of another", 0x4, 3422, 5, 7, {{kSkHelpSkill, 5, 1}, {kSkHelpSkill, 0, 1}}, 0},
      {"no seed: the account's mask", 0, 3422, 4, 0, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConstSkillRec& s = w.Rec(kSkHelpSkill);
    s.flags = c.flags;
    s.counterpart = c.alternative;
    s.profession = uint8_t(c.profession);
    // Campaign 0 passes the mask, so a refusal here comes from the sealed-deck rules, and the row
    // without a seed is available despite its empty pool.
    s.campaign = 0;
    // Preference 34 holds the seed; 0 leaves the pool out of the decision.
    w.prefValue[34] = c.seed;
    w.pool = c.pool;
    EXPECT_EQ(GmSkIsAvailable(kSkHelpSkill), c.available);
  }
}

// The target of a bar slot's use: the chosen target with a view the skill
// accepts, else the player, else the automatic target (which then becomes
// the chosen one); the announce flag from a held action-148 key.
TEST_F(GmSkHelpersTest, UseBarSlotChoosesTheTarget) {
  struct Case {
    const char* what;
    uint32_t targetKind, chosen;
    bool chosenViewed, autoViewed;
    // Pairs of target kind and agent that the stub accepts as valid.
    std::set<std::pair<uint32_t, uint32_t>> valid;
    bool held;
    uint32_t flag4;
    GmWinLines lines;
  };
  // The recorded lines fix the order of the tries as well as the result. An agent without a view
  // is passed over without a TargetValid call, even when the pair is in the valid set. If nothing
  // is accepted, the chosen target is still sent when it has a view, else 0. Kind 0 sends 0
  // although 50 is chosen, while kind 17 sends 50 untested. SetTarget follows UseSkill and appears
  // only when the automatic target was taken.
  const Case cases[] = {
      {"no target kind", 0, kSkHelpFoe, true, true, {}, false, 0, {"UseSkill(1, 2, 0, 0)"}},
      {"the chosen target accepted", 3, kSkHelpFoe, true, true, {{3, kSkHelpFoe}}, false, 0,
       {"TargetValid(3, 50)", "UseSkill(1, 2, 50, 0)"}},
      {"chosen without a view: the player", 3, kSkHelpFoe, false, true, {{3, kSkHelpFoe}, {3, 1}}, false, 0,
       {"TargetValid(3, 1)", "UseSkill(1, 2, 1, 0)"}},
      {"self", 3, kSkHelpFoe, true, true, {{3, 1}}, false, 0,
       {"TargetValid(3, 50)", "TargetValid(3, 1)", "UseSkill(1, 2, 1, 0)"}},
      {"the automatic target, then chosen", 3, kSkHelpFoe, true, true, {{3, kSkHelpAuto}}, false, 0,
       {"TargetValid(3, 50)", "TargetValid(3, 1)", "TargetValid(3, 60)", "UseSkill(1, 2, 60, 0)", "SetTarget(60)"}},
      {"automatic without a view", 3, 0, false, false, {{3, kSkHelpAuto}}, false, 0,
       {"TargetValid(3, 1)", "UseSkill(1, 2, 0, 0)"}},
      {"nothing accepted: the chosen as it was", 3, kSkHelpFoe, true, true, {}, false, 0,
       {"TargetValid(3, 50)", "TargetValid(3, 1)", "TargetValid(3, 60)", "UseSkill(1, 2, 50, 0)"}},
      {"nothing accepted, chosen without a view", 3, kSkHelpFoe, false, false, {}, false, 0,
       {"TargetValid(3, 1)", "UseSkill(1, 2, 0, 0)"}},
      {"announced by a held key", 0, 0, false, false, {}, true, 0, {"UseSkill(1, 2, 0, 1)"}},
      {"never under mission flag 4", 0, 0, false, false, {}, true, 1, {"UseSkill(1, 2, 0, 0)"}},
      {"a kind without a filter: no target tried", 17, kSkHelpFoe, true, true, {{17, kSkHelpFoe}}, false, 0,
       {"UseSkill(1, 2, 50, 0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Rec(kSkHelpSkill).targetKind = uint16_t(c.targetKind);
    w.bar[{kSkHelpPlayer, 2}] = kSkHelpSkill;
    // Views and held keys pile up in the stub, so they are cleared before each case adds its own.
    w.views.clear();
    if (c.chosenViewed) w.AgentView(kSkHelpFoe);
    if (c.autoViewed) w.AgentView(kSkHelpAuto);
    w.chosen = c.chosen;
    w.autoTarget = kSkHelpAuto;
    w.validTargets = c.valid;
    w.heldActions.clear();
    if (c.held) w.heldActions.insert(148);
    w.flag4 = c.flag4;
    // Empties the recorded calls, so the comparison below sees only those made by this use.
    w.Take();
    // A value other than 0 shows that the helper hands back the result of UseSkill; 0 is its
    // answer for an empty slot.
    w.useResult = 9;
    EXPECT_EQ(GmSkUseBarSlot(kSkHelpPlayer, 2), 9u);
    EXPECT_EQ(w.Take(), c.lines);
  }
  EXPECT_EQ(GmSkUseBarSlot(kSkHelpPlayer, 5), 0u) << "an empty slot";
  // An empty slot must stop before any target is tested or skill used.
  EXPECT_EQ(w.Take(), GmWinLines{});
}

TEST_F(GmSkHelpersTest, SecondsAndAttributeText) {
  ConstSkillRec& s = w.Rec(kSkHelpSkill);
  // 0.75 is exact in binary, so plain equality is enough for the float.
  s.activation = 0.75f;
  EXPECT_EQ(GmSkGetSeconds(kSkHelpSkill), 0.75f);
  EXPECT_EQ(GmTextSpy(GmSkGetAttributeText(kSkHelpSkill)), "1{}");
  s.attribute = 3;
  EXPECT_EQ(GmTextSpy(GmSkGetAttributeText(kSkHelpSkill)), std::to_string(ConstGetAttributeNameId(3)) + "{}");
  // An attribute out of range gives text 3 and a log line, unlike a skill without an attribute,
  // which gives text 1.
  s.attribute = 60;
  EXPECT_EQ(GmTextSpy(GmSkGetAttributeText(kSkHelpSkill)), "3{}");
  EXPECT_TRUE(log.Has("GmSkGetAttributeText (skill 20): attribute 60 out of range"));
  EXPECT_EQ(GmSkGetSeconds(3000), 0.0f);
}

}  // namespace
