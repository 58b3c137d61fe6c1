// The rules and formatters over the constant tables: skill values and bars,
// sealed decks, rotations, key names, time texts, colours and account texts.
#include "Base/rtl/PropApi.h"
#include "Base/rtl/RandomApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstDataInternal.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "support/TestAssert.h"
#include "support/content/ContentSkImage.h"
#include "support/gamedata/GameDataFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;
Text T(const wchar* text) { return text ? Text(text) : Text(u"(null)"); }

// Encoded texts are built in a text context: each test has a fresh one.
class ConstTextTest : public testing::Test {
 protected:
  void SetUp() override {
    m_previous = ExeGetContext();
    m_block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(m_block);
  }
  void TearDown() override {
    ExeSetContext(m_previous);
    PropDestroy(m_block);
  }

 private:
  PropSet* m_block = nullptr;
  PropSet* m_previous = nullptr;
};

uint32_t FirstSkill(const std::function<bool(const ConstSkillRec&)>& want, uint32_t after = 0) {
  for (uint32_t i = after + 1; i < CONST_SKILL_COUNT; ++i) {
    if (want(*ConstGetSkill(i))) return i;
  }
  ADD_FAILURE() << "no such skill";
  return 0;
}

constexpr uint32_t kFlagRules = SKILL_F_ONE_PER_BAR | SKILL_F_THREE_PER_BAR;
bool Plain(const ConstSkillRec& s) {
  return !(s.flags & (kFlagRules | SKILL_F_REPEATABLE)) && s.skillClass != 5 && s.skillClass != 6;
}

TEST(ConstSkillRules, ValueAtRankRoundsAndStaysInRange) {
  struct Case {
    uint32_t rank, low, high, want;
  } cases[] = {
      {12, 10, 30, 26}, {15, 10, 0, 0}, {0, 10, 0, 10}, {7, 10, 0, 5},  // 10 - 4.67 rounds to 5
      {15, uint32_t(-5), uint32_t(-20), 0}, {3, uint32_t(-5), 20, 0}, {15, uint32_t(-5), 20, 20},
      // Past rank 15 the line goes on, up to the largest count.
      {20, 10, 30, 37}, {0xFFFFFFFF, 0, 0x7FFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0x7FFFFFFF, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rank << " " << int32_t(c.low) << " " << int32_t(c.high));
    EXPECT_EQ(ConstSkillValueAtRank(c.rank, c.low, c.high), c.want);
  }
}

TEST(ConstSkillRules, ClassesOfSkillTypesMapsAndStances) {
  for (uint32_t type = 0; type < 30; ++type) {
    EXPECT_EQ(ConstSkillTypeKeepsMoving(type), type == 3 || type == 15 || type == 16 || type == 20) << type;
  }
  for (uint32_t map = 0; map < CONST_MAP_COUNT; ++map) {
    const bool sealed = std::count(std::begin(kGdMapsSealedDeck), std::end(kGdMapsSealedDeck), map) != 0;
    const bool open = std::count(std::begin(kGdMapsOpenSkill), std::end(kGdMapsOpenSkill), map) != 0;
    EXPECT_EQ(ConstIsSealedDeckMap(map), sealed) << map;
    EXPECT_EQ(ConstIsOpenSkillMap(map), open) << map;
  }
  EXPECT_TRUE(ConstIsNonStanceCode('n' << 24 | 'o' << 16 | 'n' << 8 | 'c'));
  EXPECT_TRUE(ConstIsNonStanceCode('n' << 24 | 'o' << 16 | 'n' << 8 | 'n'));
  EXPECT_FALSE(ConstIsNonStanceCode('c' << 24 | 'n' << 16 | 'o' << 8 | 'n'));
  EXPECT_FALSE(ConstIsNonStanceCode(0));
}

TEST(ConstSkillRules, BarConflicts) {
  const uint32_t filler = FirstSkill(Plain);
  const uint32_t plain = FirstSkill(Plain, filler);
  const uint32_t repeatable = FirstSkill([](const ConstSkillRec& s) {
    return (s.flags & SKILL_F_REPEATABLE) && !(s.flags & kFlagRules) && s.skillClass < 5;
  });
  const uint32_t one = kGdSkillOnePerBar;
  const uint32_t one2 = FirstSkill([](const ConstSkillRec& s) { return (s.flags & SKILL_F_ONE_PER_BAR) != 0; }, one);
  const uint32_t* three = kGdSkillsThreePerBar;
  const uint32_t c5 = kGdSkillClass5, c6 = kGdSkillClass6;
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> placed;  // slot, skill; the rest hold the filler
    uint32_t skill, slot, want;
  } cases[] = {
      {"empty bar", {}, plain, 0, 0},
      {"two others of three", {{1, three[0]}, {2, three[1]}}, three[2], 5, 0},
      {"three others: the lowest slot", {{1, three[0]}, {4, three[1]}, {6, three[3]}}, three[2], 0, 0x02},
      {"three others, one in the target", {{1, three[0]}, {4, three[1]}, {6, three[3]}}, three[2], 1, 0},
      {"the same skill", {{3, plain}}, plain, 0, 0x08},
      {"the same skill in the target", {{3, plain}}, plain, 3, 0x08},
      {"the same repeatable skill", {{3, repeatable}, {5, repeatable}}, repeatable, 0, 0},
      {"two one-per-bar skills", {{2, one}}, one2, 5, 0x04},
      {"one-per-bar in the target", {{2, one}}, one2, 2, 0},
      {"class 6 beside 5", {{0, c5}}, c6, 3, 0x01},
      {"class 5 beside 6", {{7, c6}}, c5, 3, 0x80},
      {"classes in the target", {{0, c5}}, c6, 0, 0x01},
      {"two class 5", {{0, c5}}, FirstSkill([](const ConstSkillRec& s) { return s.skillClass == 5; }, c5), 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t bar[8];
    std::fill(bar, bar + 8, filler);
    for (auto [slot, skill] : c.placed) bar[slot] = skill;
    EXPECT_EQ(ConstSkillBarConflicts(c.skill, c.slot, bar), c.want);
  }
  uint32_t bar[8] = {filler, filler, filler, filler, filler, filler, filler, CONST_SKILL_NONE};
  EXPECT_XQ_ASSERT(ConstSkillBarConflicts(plain, 0, bar), "");
}

// ---- sealed decks

std::vector<uint32_t> Deck(uint32_t seed, uint32_t size, uint32_t profession, bool noSecondary = false) {
  Array<uint32_t> out;
  SealedDeckBuild(&out, seed, size, profession, noSecondary);
  return std::vector<uint32_t>(out.begin(), out.end());
}

const uint32_t kMain20[10] = {17, 19, 16, 20, 20, 20, 17, 16, 17, 17};
const uint32_t kSecondary20[10] = {3, 4, 4, 5, 5, 5, 3, 4, 3, 3};

TEST(ConstSealedDeck, SeedZeroLeavesTheListAlone) {
  Array<uint32_t> out;
  out.Add(77);
  SealedDeckBuild(&out, 0, 20, 11, false);
  ASSERT_EQ(out.Count(), 1u);
  EXPECT_EQ(out.Data()[0], 77u);
  EXPECT_TRUE(SealedDeckContains(12345, 0, 3, false));
}

TEST(ConstSealedDeck, CountsBySizeAndProfession) {
  for (uint32_t seed : {1u, 99u, 0x7FFFFFFEu}) {
    for (uint32_t prof = 1; prof <= 10; ++prof) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " profession " << prof);
      const std::vector<uint32_t> deck = Deck(seed, 20, prof);
      EXPECT_EQ(deck.size(), kMain20[prof - 1] + kSecondary20[prof - 1]);
      EXPECT_EQ(std::set<uint32_t>(deck.begin(), deck.end()).size(), deck.size()) << "no skill twice";
      EXPECT_EQ(Deck(seed, 20, prof), deck) << "the same seed deals the same deck";
      EXPECT_EQ(Deck(seed, 24, prof).size(), 24u) << "18 main and 6 secondary";
      EXPECT_EQ(Deck(seed, 24, prof, true).size(), 18u);
      EXPECT_EQ(Deck(seed, 20, prof, true), std::vector<uint32_t>(deck.begin(), deck.begin() + kMain20[prof - 1]));
    }
  }
  EXPECT_NE(Deck(1, 20, 5), Deck(2, 20, 5));
}

TEST(ConstSealedDeck, FullAndCommonDecksEndWithTheCommonSkills) {
  const std::vector<uint32_t> common(std::begin(kGdSealedCommon), std::end(kGdSealedCommon));
  EXPECT_EQ(Deck(5, 20, 0), common);
  const std::vector<uint32_t> all = Deck(5, 20, 11);
  uint32_t total = 2;
  std::vector<uint32_t> joined;
  for (uint32_t prof : kConstSealedOrder) {
    const std::vector<uint32_t> one = Deck(5, 20, prof);
    joined.insert(joined.end(), one.begin(), one.end());
    total += one.size();
  }
  joined.insert(joined.end(), common.begin(), common.end());
  EXPECT_EQ(all.size(), total);
  EXPECT_EQ(all, joined) << "each profession's part as dealt alone, in the deck order";
}

TEST(ConstSealedDeck, ContainsAgreesWithTheDeal) {
  for (uint32_t seed : {3u, 4242u, 0x12345678u}) {
    for (uint32_t prof = 1; prof <= 10; ++prof) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " profession " << prof);
      const std::vector<uint32_t> deck = Deck(seed, 20, prof);
      const std::set<uint32_t> main(deck.begin(), deck.begin() + kMain20[prof - 1]);
      const std::set<uint32_t> second(deck.begin() + kMain20[prof - 1], deck.end());
      const ConstSealedDeckProfession& p = kConstSealedDecks[prof - 1];
      std::vector<uint32_t> candidates;
      for (int k = 0; k < 2; ++k) {
        candidates.insert(candidates.end(), p.pools[k], p.pools[k] + p.poolSizes[k]);
        if (p.extras[k]) candidates.insert(candidates.end(), p.extras[k], p.extras[k] + p.extraSizes[k]);
      }
      candidates.insert(candidates.end(), std::begin(kGdSealedCommon), std::end(kGdSealedCommon));
      for (uint32_t skill : candidates) {
        EXPECT_EQ(SealedDeckContains(skill, seed, prof, false), main.count(skill) == 1) << skill;
        EXPECT_EQ(SealedDeckContains(skill, seed, prof, true), second.count(skill) == 1) << skill;
      }
      if (p.fixed[0] != CONST_SKILL_NONE) EXPECT_TRUE(SealedDeckContains(p.fixed[0], seed, prof, false));
    }
  }
  for (uint32_t skill : kGdSealedCommon) EXPECT_TRUE(SealedDeckContains(skill, 9, 0, false));
  EXPECT_FALSE(SealedDeckContains(kConstSealedDecks[0].pools[0][0], 9, 0, false));
}

// Profession 5 deals second in the deck order: its main pick takes the
// generator's second draw as seed, its secondary pick the twelfth.
TEST(ConstSealedDeck, PicksSeededFromTheDeckOrder) {
  const uint32_t seed = 777;
  RandomPm outer;
  RandomPmSeed(&outer, seed);
  uint32_t draws[20];
  for (uint32_t& d : draws) d = RandomPmUint(&outer);
  const ConstSealedDeckProfession& p = kConstSealedDecks[4];
  ASSERT_EQ(p.extraSizes[0] + p.extraSizes[1], 0u);
  auto pick = [](uint32_t pickSeed, const uint16_t* pool, uint32_t size, uint32_t count) {
    RandomPm rng;
    RandomPmSeed(&rng, pickSeed);
    std::vector<uint32_t> candidates(pool, pool + size), out;
    while (count-- && !candidates.empty()) {
      const uint32_t at = RandomPmUint(&rng) % candidates.size();
      out.push_back(candidates[at]);
      candidates.erase(candidates.begin() + at);
    }
    return out;
  };
  std::vector<uint32_t> want;
  for (uint16_t fixed : p.fixed) {
    if (fixed != CONST_SKILL_NONE) want.push_back(fixed);
  }
  const std::vector<uint32_t> main = pick(draws[1], p.pools[0], p.poolSizes[0], kMain20[4] - want.size());
  const std::vector<uint32_t> second = pick(draws[11], p.pools[1], p.poolSizes[1], kSecondary20[4]);
  want.insert(want.end(), main.begin(), main.end());
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(Deck(seed, 20, 5), want);
}

TEST(ConstSealedDeck, ProfessionSevenDrawsOneFromEachExtraList) {
  const std::set<uint32_t> extras(std::begin(kGdSealedExtra7), std::end(kGdSealedExtra7));
  const ConstSealedDeckProfession& p = kConstSealedDecks[6];
  std::set<uint32_t> firsts, seconds;
  bool passedOverLater = false;  // an extra skill not chosen first may still be drawn from the pool
  for (uint32_t seed = 1; seed < 200; ++seed) {
    const std::vector<uint32_t> deck = Deck(seed, 20, 7);
    // The fixed skill, then one of the first extra list, then one of the second.
    EXPECT_EQ(deck[0], p.fixed[0]);
    EXPECT_TRUE(std::count(p.extras[0], p.extras[0] + p.extraSizes[0], deck[1]));
    EXPECT_TRUE(std::count(p.extras[1], p.extras[1] + p.extraSizes[1], deck[2]));
    EXPECT_TRUE(extras.count(deck[1]) && extras.count(deck[2]));
    firsts.insert(deck[1]);
    seconds.insert(deck[2]);
    for (size_t k = 3; k < kMain20[6]; ++k) passedOverLater |= extras.count(deck[k]) != 0;
  }
  EXPECT_EQ(firsts.size(), p.extraSizes[0]) << "each extra skill is chosen by some seed";
  EXPECT_EQ(seconds.size(), p.extraSizes[1]);
  EXPECT_TRUE(passedOverLater);
}

TEST(ConstRotations, WeeklyEntriesTurnAtTheWeekBoundary) {
  const uint32_t a[9] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
  const uint32_t b[6] = {28, 9, 14, 92, 6, 30};
  for (uint32_t week : {0u, 1u, 8u, 9u, 13u, 500u}) {
    const uint32_t start = 222660 + week * 10080;
    SCOPED_TRACE(week);
    EXPECT_EQ(ConstWeeklyRotationAAt(start), a[week % 9]);
    EXPECT_EQ(ConstWeeklyRotationAAt(start + 10079), a[week % 9]);
    EXPECT_EQ(ConstWeeklyRotationBAt(start), b[week % 6]);
    EXPECT_EQ(ConstWeeklyRotationBAt(start + 10080), b[(week + 1) % 6]);
  }
  // Before the first week the weeks count back.
  EXPECT_EQ(ConstWeeklyRotationAAt(222659), a[8]);
  EXPECT_EQ(ConstWeeklyRotationBAt(0), b[(6 - (222660 + 10079) / 10080 % 6) % 6]);
}

// ---- key names

TEST_F(ConstTextTest, KeyNamesByCode) {
  const uint32_t* g = kConstKeyGroups;
  auto plain = [](uint32_t code) { return T(TextFromId(kConstKeyPlain[code])); };
  const wchar a[2] = {wchar(OsInputKeyChar(OS_KEY_A)), 0};
  ASSERT_GT(a[0], 32) << "the US layout prints a letter";
  struct Case {
    uint32_t code;
    Text want;
  } cases[] = {
      {OS_KEY_A, T(TextFormatId(8, 7, a, 0))},
      {OS_KEY_F1, T(TextFormatId(g[0], 1, 1, 0))},
      {43, T(TextFormatId(g[0], 1, 12, 0))},
      {OS_KEY_ESC, plain(OS_KEY_ESC)},
      {OS_KEY_SPACE, plain(OS_KEY_SPACE)},  // prints a space: not a printable name
      {OS_KEY_PAD_PLUS, plain(OS_KEY_PAD_PLUS)},  // prints, but keypad keys are named
      {OS_KEY_PAD_0, T(TextFormatId(g[1], 1, 0, 0))},
      {104, T(TextFormatId(g[1], 1, 9, 0))},
      {OS_KEY_PAD_MINUS, plain(OS_KEY_PAD_MINUS)},
      {107, T(TextFormatId(g[2], 1, 1, 0))},
      {111, T(TextFormatId(g[2], 1, 5, 0))},
      {OS_KEY_OTHER, plain(OS_KEY_OTHER)},
      {117, plain(117)},
      {128, plain(128)},
      {129, T(TextFormatId(g[3], 1, 1, 0))},
      {157, T(TextFormatId(g[4], 1, 8, 0))},
      {164, T(TextFormatId(g[6], 1, 1, 0))},
      {181, T(TextFormatId(g[7], 1, 2, 0))},
      {198, T(TextFormatId(g[5], 1, 9, 0))},
      {201, T(TextFormatId(g[5], 1, 12, 0))},
      {229, T(TextFormatId(g[8], 1, 1, 2, 1, 0))},
      {244, T(TextFormatId(g[8], 1, 8, 2, 2, 0))},
      {262, T(TextFormatId(g[8], 1, 1, 2, 4, 0))},
      {293, T(TextFormatId(g[8], 1, 8, 2, 7, 0))},
      {253, plain(253)},
      {297, plain(297)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(T(ConstGetKeyName(c.code)), c.want);
    if (c.code >= 128) EXPECT_EQ(T(ConstGetExtKeyName(c.code)), c.want);
  }
  EXPECT_XQ_ASSERT(ConstGetKeyName(298), "");
  EXPECT_XQ_ASSERT(ConstGetExtKeyName(127), "");
}

// Each key does nothing, keeps its own meaning or sends one game action; the
// movement keys walk, Print Screen takes a screenshot, F1 opens the help
// guide, F11 the options window, and no letter or digit sends an action (it would fire while the
// player types).
TEST_F(ConstTextTest, DefaultKeyMap) {
  const uint32_t* map = ConstGetDefaultKeyMap();
  const struct {
    uint32_t key, action;  // 0: the key itself
  } cases[] = {
      {44, 174}, {47, 116}, {58, 116}, {64, 116}, {107, 116}, {109, 116}, {112, 116}, {114, 116}, {116, 116},
      {5, 0},    {8, 0},    {11, 0},   {12, 0},   {19, 0},    {23, 0},    {27, 0},    {48, 0},    {57, 0},
      {91, 0},   {104, 0},  {106, 0},  {110, 0},  {111, 0},
      {OS_KEY_A + 'W' - 'A', 173}, {OS_KEY_A + 'S' - 'A', 172}, {OS_KEY_A, 162}, {OS_KEY_A + 'D' - 'A', 163},
      {OS_KEY_A + 'Q' - 'A', 145}, {OS_KEY_A + 'E' - 'A', 146}, {OS_KEY_UP, 173}, {OS_KEY_DOWN, 172},
      {OS_KEY_LEFT, 162}, {OS_KEY_RIGHT, 163}, {OS_KEY_ESC, 135}, {OS_KEY_F1, 228},
      {OS_KEY_F1 + 10, 141},
      {OS_KEY_A + 'H' - 'A', 116}, {OS_KEY_A + 'X' - 'A', 116}, {OS_KEY_A + 'Z' - 'A', 116},
  };
  std::set<uint32_t> named;
  for (const auto& c : cases) {
    EXPECT_EQ(map[c.key], c.action ? c.action : c.key) << c.key;
    named.insert(c.key);
    if (c.action >= 128) named.insert(c.action);
  }
  // The keys not named above do nothing or keep their meaning.
  for (uint32_t key = 0; key < CONST_KEY_ACTION_COUNT; ++key) {
    if (!named.count(key)) EXPECT_TRUE(map[key] == key || map[key] == 116) << key << " -> " << map[key];
  }
}

TEST_F(ConstTextTest, ActionDescriptions) {
  std::set<Text> seen;
  for (uint32_t action = 128; action <= 297; ++action) seen.insert(T(ConstGetActionDescription(action)));
  EXPECT_EQ(seen.size(), 170u);  // a text of its own for each action
  EXPECT_XQ_ASSERT(ConstGetActionDescription(127), "");
  EXPECT_XQ_ASSERT(ConstGetActionDescription(298), "");
}

// ---- times

uint64_t FileTimeOf(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
  OsDate date{year, month, day, 0, hour, minute, 0};
  return OsDateToFileTime(&date);
}

TEST_F(ConstTextTest, ClockHoursMinutesAndDurations) {
  EXPECT_EQ(T(ConstFormatClock(0)), T(TextFormatId(31896, 8, u"00", 9, u"00", 0)));
  EXPECT_EQ(T(ConstFormatClock(3599)), T(TextFormatId(31896, 8, u"59", 9, u"59", 0)));
  EXPECT_EQ(T(ConstFormatClock(3600)), T(TextFormatId(31895, 7, u"01", 8, u"00", 9, u"00", 0)));
  EXPECT_EQ(T(ConstFormatClock(36 * 3600 + 61)), T(TextFormatId(31895, 7, u"36", 8, u"01", 9, u"01", 0)));
  EXPECT_EQ(T(ConstFormatHoursMinutes(2 * 3600 + 5 * 60 + 59)),
            T(TextFormatId(59835, 1, 2, 10, TextFromId(1638), 2, 5, 11, TextFromId(1637), 0)));
  struct Case {
    uint32_t seconds, unit, count;
  } cases[] = {{0, 0, 0}, {59, 0, 59}, {60, 1, 1}, {7200, 2, 2}, {3 * 86400, 3, 3}, {14 * 86400, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    uint32_t unit, count;
    TimeSplitDuration(c.seconds, &unit, &count);
    ASSERT_EQ(unit, c.unit);
    EXPECT_EQ(T(ConstFormatDuration(c.seconds)), T(TextFormatId(1635, 1, c.count, 10, TextFromId(1636 + c.unit), 0)));
  }
  for (uint32_t seconds : {90u * 86400, 800u * 86400}) {
    uint32_t unit, count;
    TimeSplitDuration(seconds, &unit, &count);
    EXPECT_GE(unit, 5u);
    EXPECT_EQ(T(ConstFormatDuration(seconds)), T(TextFormatId(1635, 1, count, 10, TextFromId(1636 + unit), 0)));
  }
}

TEST_F(ConstTextTest, TimeOfDay) {
  // The second conversion reads the time as it is, whatever the zone.
  constexpr uint32_t U = CONST_TIME_SECOND_CONVERSION;
  const wchar* am = TextFromId(1632);
  const wchar* pm = TextFromId(1633);
  struct Case {
    uint32_t flags, hour, minute;
    Text want;
  } cases[] = {
      {U | CONST_TIME_24_HOUR | CONST_TIME_TWO_DIGIT_HOUR, 0, 5, T(TextFormatId(100275, 7, u"00", 8, u"05", 12, am, 0))},
      {U | CONST_TIME_24_HOUR, 0, 5, T(TextFormatId(100275, 7, u"0", 8, u"05", 12, am, 0))},
      {U | CONST_TIME_24_HOUR, 13, 0, T(TextFormatId(100275, 7, u"13", 8, u"00", 12, pm, 0))},
      {U, 0, 0, T(TextFormatId(100275, 7, u"12", 8, u"00", 12, am, 0))},
      {U, 12, 30, T(TextFormatId(100275, 7, u"12", 8, u"30", 12, pm, 0))},
      {U, 13, 0, T(TextFormatId(100275, 7, u"1", 8, u"00", 12, pm, 0))},
      {U | CONST_TIME_TWO_DIGIT_HOUR, 9, 7, T(TextFormatId(100275, 7, u"09", 8, u"07", 12, am, 0))},
      {U | CONST_TIME_SHORT, 23, 59, T(TextFormatId(1634, 7, u"11", 8, u"59", 12, pm, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.hour << ":" << c.minute);
    EXPECT_EQ(T(ConstFormatTime(c.flags, FileTimeOf(2024, 3, 9, c.hour, c.minute))), c.want);
  }
  EXPECT_XQ_ASSERT(ConstFormatTime(CONST_TIME_24_HOUR | CONST_TIME_SHORT, FileTimeOf(2024, 1, 1, 0, 0)), "");
  // Without bit 3 the local time: the same as the platform's local date says.
  const uint64_t when = FileTimeOf(2024, 7, 1, 18, 45);
  OsDate local{};
  OsTimeToLocal(&local, when);
  const wchar minutes[3] = {wchar('0' + local.minute / 10), wchar('0' + local.minute % 10), 0};
  const std::u16string hour = std::u16string(1, wchar('0' + local.hour / 10)) + wchar('0' + local.hour % 10);
  EXPECT_EQ(T(ConstFormatTime(CONST_TIME_24_HOUR | CONST_TIME_TWO_DIGIT_HOUR, when)),
            T(TextFormatId(100275, 7, hour.c_str(), 8, minutes, 12, local.hour < 12 ? am : pm, 0)));
}

TEST_F(ConstTextTest, Dates) {
  const uint64_t when = FileTimeOf(2024, 3, 9, 12, 0);  // a Saturday, noon: the same day in every zone
  EXPECT_EQ(T(ConstFormatDateLong(when)),
            T(TextFormatId(1631, 10, TextFromId(ConstGetWeekdayNameId(6, false)), 2, 9, 12,
                           TextFromId(ConstGetMonthNameId(3, false)), 4, 2024, 0)));
  EXPECT_EQ(T(ConstFormatDateShort(true, when)), T(TextFormatId(1630, 2, 9, 3, 3, 4, 2024, 0)));
  EXPECT_EQ(T(ConstFormatDateShort(false, when)), T(TextFormatId(61774, 2, 9, 3, 3, 4, 2024, 0)));
}

// ---- colours

TEST(ConstColors, TeamsClampAboveSeven) {
  const uint32_t want[7][2] = {{0xFF0000FF, 0xFF99CCFF}, {0xFFFF0000, 0xFFFF9999}, {0xFFFFFF00, 0xFFFFFF99},
                               {0xFF00FFFF, 0xFF99FFFF}, {0xFFFF00FF, 0xFFFF99FF}, {0xFF00FF00, 0xFF99FF99},
                               {0xFF606060, 0xFFCCCCCC}};
  for (uint32_t team = 1; team <= 12; ++team) {
    SCOPED_TRACE(team);
    const uint32_t row = std::min(team, 7u) - 1;
    EXPECT_EQ(ConstGetTeamColor(team), want[row][0]);
    EXPECT_EQ(ConstGetTeamColor2(team), want[row][1]);
    EXPECT_EQ(ConstGetColor(team), ConstGetColor(row + 1));
  }
  EXPECT_EQ(ConstGetTeamNameId(9), 2180u);
  EXPECT_NE(ConstGetTeamNameId(7), 2180u);
  EXPECT_XQ_ASSERT(ConstGetTeamColor(0), "");
  EXPECT_XQ_ASSERT(ConstGetTeamColor2(0), "");
  EXPECT_XQ_ASSERT(ConstGetTeamNameId(0), "");
  EXPECT_XQ_ASSERT(ConstGetColor(0), "");
}

// A colour record applied to the demo cape cloth, as a texture's colour
// adjustment applies it: the turned pixel as 0xRRGGBB.
uint32_t ConstRulesTurnCloth(const float v[5]) {
  ImgColorMatrix m;
  ImgColorMatrixIdentity(&m);
  ImgColorMatrixBrightnessContrast(&m, v[0], v[1]);
  ImgColorMatrixHueSaturation(&m, v[2], v[3], v[4]);
  uint32_t pixel = kContentCapeCloth;
  void* level[1] = {&pixel};
  ImgAdjApply(level, PIXEL_ARGB8888, {1, 1}, 1, &m);
  return pixel & 0xFFFFFFu;
}

// Each team's record turns the cloth into the team's own colour: the channels
// full in the team colour are the strong ones, and team 7 is grey. Each guild
// colour row gives a colour of its own.
TEST(ConstColors, RecordsTurnTheClothIntoTheirColours) {
  for (uint32_t team = 1; team <= 7; ++team) {
    SCOPED_TRACE(team);
    const uint32_t got = ConstRulesTurnCloth(ConstGetColor(team)->v), want = ConstGetTeamColor(team);
    int lo = 255, hi = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      lo = std::min(lo, int(got >> shift & 0xFF));
      hi = std::max(hi, int(got >> shift & 0xFF));
    }
    if (team == 7) {
      EXPECT_LT(hi - lo, 12) << std::hex << got;
      continue;
    }
    EXPECT_GT(hi - lo, 96) << std::hex << got;
    for (int shift = 0; shift < 24; shift += 8) {
      const int c = int(got >> shift & 0xFF);
      if (want >> shift & 0x80) EXPECT_GT(c, (lo + hi) / 2) << std::hex << got << " channel " << shift;
      else EXPECT_LT(c, (lo + hi) / 2) << std::hex << got << " channel " << shift;
    }
  }
  std::set<uint32_t> rows;
  for (uint32_t a = 0; a < 16; ++a) {
    const uint32_t got = ConstRulesTurnCloth(ConstColorRecordOfPair(a, 8).v);
    bool near = false;
    for (uint32_t other : rows) {
      int far = 0;
      for (int shift = 0; shift < 24; shift += 8)
        far = std::max(far, std::abs(int(got >> shift & 0xFF) - int(other >> shift & 0xFF)));
      near = near || far < 24;
    }
    EXPECT_FALSE(near) << "row " << a << " " << std::hex << got;
    rows.insert(got);
  }
}

TEST(ConstColors, PairsPackAndGiveRecords) {
  for (uint32_t code = 0; code < 256; ++code) {
    uint32_t a = 99, b = 99;
    ConstUnpackColorPair(code, &a, &b);
    ASSERT_EQ(ConstPackColorPair(a, b), code);
    const ConstColorRecord rec = ConstGetColorRecord(code);
    const ConstColorRecord direct = ConstColorRecordOfPair(a, b);
    EXPECT_EQ(std::vector<float>(rec.v, rec.v + 5), std::vector<float>(direct.v, direct.v + 5)) << code;
  }
  for (uint32_t a = 0; a < 16; ++a) {
    const float low = kConstPairBounds[a][0], high = kConstPairBounds[a][1];
    EXPECT_NEAR(ConstColorRecordOfPair(a, 0).v[0], low, 1e-6);
    EXPECT_NEAR(ConstColorRecordOfPair(a, 15).v[0], high, 1e-6);
    EXPECT_NEAR(ConstColorRecordOfPair(a, 5).v[0], low + (high - low) / 3, 1e-6);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ConstColorRecordOfPair(a, 7).v[1 + i], kConstPairWords[a][i]);
  }
  EXPECT_XQ_ASSERT(ConstPackColorPair(16, 0), "");
  EXPECT_XQ_ASSERT(ConstPackColorPair(0, 16), "");
  uint32_t a, b;
  EXPECT_XQ_ASSERT(ConstUnpackColorPair(256, &a, &b), "");
}

// ---- account texts

TEST_F(ConstTextTest, AccountLookupsByKindAndCode) {
  struct Case {
    const char* what;
    std::function<uint32_t(uint32_t)> lookup;
    std::vector<std::pair<uint32_t, uint32_t>> rows;  // argument, text id
  } cases[] = {
      {"kind", ConstGetAccountKindTextId,
       {{0, 100298}, {1, 2073}, {2, 2074}, {44, 2074}, {3, 2075}, {45, 2075}, {4, 2077}, {5, 2076}, {36, 78987},
        {6, 100298}, {131, 100298}}},
      {"code", ConstGetAccountCodeTextId, {{77, 81955}, {78, 82404}, {79, 82405}, {97, 82405}, {98, 81955}, {0, 81955}}},
      {"code title", ConstGetAccountCodeTitleId, {{78, 82799}, {79, 81953}}},
      {"code body", ConstGetAccountCodeBodyId, {{78, 82800}, {77, 81954}}},
      {"code file", ConstGetAccountCodeFileId,
       {{78, 0}, {79, 345011}, {80, 344388}, {81, 359267}, {82, 359265}, {83, 0}}},
  };
  for (const Case& c : cases) {
    for (auto [arg, want] : c.rows) EXPECT_EQ(c.lookup(arg), want) << c.what << " " << arg;
  }
  EXPECT_XQ_ASSERT(ConstGetAccountKindTextId(132), "");
  for (uint32_t row = 0; row < 10; ++row) {
    const uint32_t* base = kConstAccountRows[row];
    struct Code {
      uint32_t code, want[3];
    } codes[] = {{0, {base[0], base[1], base[2]}},
                 {79, {82764, base[1], 82766}},
                 {80, {base[0], base[1], base[2]}},
                 {81, {base[0], base[1], 88083}},
                 {82, {base[0], base[1], 88082}}};
    for (const Code& c : codes) {
      uint32_t ids[3];
      ConstGetAccountRow(row, c.code, ids);
      EXPECT_EQ(std::vector<uint32_t>(ids, ids + 3), std::vector<uint32_t>(c.want, c.want + 3)) << row << " " << c.code;
    }
  }
  uint32_t ids[3];
  EXPECT_XQ_ASSERT(ConstGetAccountRow(10, 0, ids), "");
  const uint32_t typeTexts[7] = {73504, 73499, 73500, 73501, 73497, 73496, 73496};
  for (uint32_t kind = 0; kind < 7; ++kind) {
    const ConstAccountType account{kind, 11 + kind, 500};
    EXPECT_EQ(T(ConstGetAccountTypeTextId(&account)), T(TextFormatId(typeTexts[kind], 1, 11 + kind, 2, 500, 0)));
  }
}

// ---- dyes

std::vector<float> DyeColors(uint32_t value, uint32_t flags, uint32_t level) {
  std::vector<float> out(5);
  ConstGetItemDyeColors(value, flags, level, out.data());
  return out;
}

std::vector<float> Unpacked(const uint8_t* bytes) {
  std::vector<float> out(5);
  ConstUnpackDyeColor(bytes, out.data());
  return out;
}

TEST(ConstDyes, UnpackTheFiveBytes) {
  const uint8_t bytes[5] = {0, 64, 128, 255, 128};
  const std::vector<float> got = Unpacked(bytes);
  const float want[5] = {-128 / 255.0f, 1.0f, 3.14159265f, 255 * 4 / 256.0f, 1.0f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
  const uint8_t mid[5] = {128, 0, 0, 0, 0};
  EXPECT_EQ(Unpacked(mid), std::vector<float>(5, 0.0f));
}

TEST(ConstDyes, ColourOfHueSaturationLightness) {
  struct Case {
    uint8_t hue, saturation, lightness;
    uint8_t want[3];
  } cases[] = {
      {0, 0, 0, {64, 64, 64}},          // grey at lightness 0.25
      {0, 64, 127, {255, 0, 0}},        // full red at 0.5
      {0, 200, 127, {255, 0, 0}},       // saturation capped at 1
      {85, 64, 127, {0, 255, 0}},       // a third of the circle
      {0, 0, 255, {191, 191, 191}},     // the lightest grey: 0.75
  };
  for (const Case& c : cases) {
    const uint8_t record[5] = {9, 9, c.hue, c.saturation, c.lightness};
    uint8_t rgb[3];
    ConstDyeColorToRgb(record, rgb);
    EXPECT_NEAR(rgb[0], c.want[0], 1) << int(c.hue);
    EXPECT_NEAR(rgb[1], c.want[1], 1) << int(c.hue);
    EXPECT_NEAR(rgb[2], c.want[2], 1) << int(c.hue);
  }
}

TEST(ConstDyes, ListedDyesMix) {
  constexpr uint32_t L = CONST_ITEM_DYE_LIST;
  for (uint32_t level : {0u, 17u, 49u}) {
    SCOPED_TRACE(level);
    for (uint32_t dye = 0; dye < 14; ++dye) {
      EXPECT_EQ(DyeColors(dye, L, level), Unpacked(ConstGetItemColorBytes(dye, level))) << "one dye: " << dye;
    }
    EXPECT_EQ(DyeColors(0x33, L, level), DyeColors(3, L, level)) << "the same dye twice";
    EXPECT_EQ(DyeColors(0x3030, L, level), DyeColors(3, L, level)) << "empty groups hold no dye";
    EXPECT_EQ(DyeColors(0x52, L, level), DyeColors(0x25, L, level)) << "order";
    EXPECT_EQ(DyeColors(0x9152, L, level), DyeColors(0x2519, L, level)) << "order";
    EXPECT_NE(DyeColors(0x52, L, level), DyeColors(2, L, level));
  }
  EXPECT_EQ(DyeColors(4, L, 50), DyeColors(4, L, 1)) << "levels above 49 count as 1";
  EXPECT_EQ(DyeColors(0x52, L, 300), DyeColors(0x52, L, 1));
  // The mix: the first two bytes averaged, the colour of the others averaged toward white.
  const uint8_t* a = ConstGetItemColorBytes(2, 7);
  const uint8_t* b = ConstGetItemColorBytes(5, 7);
  const std::vector<float> mix = DyeColors(0x52, L, 7);
  EXPECT_NEAR(mix[0], (int32_t((a[0] + b[0]) / 2) - 128) / 255.0f, 1e-6);
  EXPECT_NEAR(mix[1], (a[1] + b[1]) / 2 * 4 / 256.0f, 1e-6);
  uint8_t ra[3], rb[3], rm[3];
  ConstDyeColorToRgb(a, ra);
  ConstDyeColorToRgb(b, rb);
  uint8_t mixedBytes[5] = {0, 0, uint8_t(std::lround(mix[2] * 256 / (2 * 3.14159265f))),
                           uint8_t(std::lround(mix[3] * 64)), uint8_t(std::lround(mix[4] * 128))};
  ConstDyeColorToRgb(mixedBytes, rm);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_NEAR(rm[ch], 255 - ((255 - ra[ch]) + (255 - rb[ch])) / 2, 6) << ch;
  }
}

TEST(ConstDyes, PackedFieldsAndDefaults) {
  // Each field from its minimum (all bits clear) to its maximum (all bits set).
  const std::vector<float> low = DyeColors(0, 0, 3);
  const std::vector<float> high = DyeColors(0xFFFFFFFF, 0, 3);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(low[i], kConstDyeFields[i].minimum) << i;
    EXPECT_NEAR(high[i], kConstDyeFields[i].maximum, 1e-5) << i;
  }
  const ConstDyeField& f = kConstDyeFields[2];
  const std::vector<float> one = DyeColors(1u << f.shift, 0, 0);
  EXPECT_NEAR(one[2], f.minimum + (f.maximum - f.minimum) / float((1u << f.bits) - 1), 1e-6);
  EXPECT_FLOAT_EQ(one[0], kConstDyeFields[0].minimum);

  EXPECT_TRUE(ConstItemDyeIsDefault(0, CONST_ITEM_DYE_LIST));
  EXPECT_FALSE(ConstItemDyeIsDefault(57400, CONST_ITEM_DYE_LIST));
  EXPECT_TRUE(ConstItemDyeIsDefault(57400, 0));
  EXPECT_FALSE(ConstItemDyeIsDefault(0, 0));
  EXPECT_TRUE(ConstItemDyeIsDefault(57400, 0x10000000));
}

TEST(ConstDyes, SkinAndHairColoursLieInTheirSets) {
  struct Set {
    const char* what;
    const uint8_t* (*get)(uint32_t, bool, uint32_t, uint32_t*);
    const uint8_t* first[2];
    uint32_t size;
  } sets[] = {{"skin", ConstGetSkinColor, {kConstSkinColors[0][0], kConstSkinColors[1][0]}, 161},
              {"hair", ConstGetHairColor, {kConstHairColors[0][0], kConstHairColors[1][0]}, 243}};
  for (const Set& s : sets) {
    for (int second = 0; second < 2; ++second) {
      for (uint32_t body = 0; body < 4; ++body) {
        for (uint32_t prof = 0; prof < 11; ++prof) {
          uint32_t count = 0;
          const uint8_t* colours = s.get(body, second, prof, &count);
          const ptrdiff_t at = (colours - s.first[second]) / 5;
          EXPECT_EQ((colours - s.first[second]) % 5, 0);
          EXPECT_GE(count, 1u);
          EXPECT_TRUE(at >= 0 && at + count <= s.size) << s.what << " " << body << " " << prof;
        }
      }
    }
    uint32_t count;
    EXPECT_XQ_ASSERT(s.get(4, false, 0, &count), "");
    EXPECT_XQ_ASSERT(s.get(0, false, 11, &count), "");
  }
}

TEST_F(ConstTextTest, WorldMapCellTexts) {
  using Lookup = const wchar* (*)(uint32_t, uint32_t, uint32_t);
  const Lookup lookups[3] = {ConstWorldMapRegionText, ConstWorldMapAreaText, ConstWorldMapZoneText};
  const uint32_t gridWords[3][2] = {{1, 2}, {3, 4}, {6, 7}};
  for (uint32_t grid = 0; grid < 3; ++grid) {
    SCOPED_TRACE(grid);
    EXPECT_EQ(lookups[grid](7, 0, 0), nullptr);
    EXPECT_EQ(lookups[grid](8, 1000, 1000), nullptr) << "no text rows need no cell";
    EXPECT_XQ_ASSERT(lookups[grid](9, 0, 0), "");
    for (uint32_t row = 0; row < 7; ++row) {
      const uint32_t width = ConstGetWorld(row)->words[gridWords[grid][0]];
      const uint32_t height = ConstGetWorld(row)->words[gridWords[grid][1]];
      const ConstRegionTextList& list = kConstRegionTexts[row][grid];
      bool sawNone = false, sawText = false;
      for (uint32_t cell = 0; cell < list.count; ++cell) {
        const wchar* text = lookups[grid](row, cell % width, cell / width);
        if (list.textIds[cell] == CONST_TEXT_NONE) {
          EXPECT_EQ(text, nullptr) << row << " " << cell;
          sawNone = true;
        } else {
          ASSERT_NE(text, nullptr);
          EXPECT_EQ(T(text), T(TextFromId(list.textIds[cell])));
          sawText = true;
        }
      }
      EXPECT_TRUE(sawText);
      if (list.count > 16) EXPECT_TRUE(sawNone);
      EXPECT_XQ_ASSERT(lookups[grid](row, width, 0), "");
      EXPECT_XQ_ASSERT(lookups[grid](row, 0, height), "");
      if (list.count < width * height) EXPECT_XQ_ASSERT(lookups[grid](row, (width * height - 1) % width, height - 1), "");
    }
  }
}

// ---- appearance

TEST(ConstAppearance, CountsAndTotals) {
  EXPECT_EQ(ConstGetAppearanceCount(0, 0, 2, 0), 10u);
  const uint32_t totals[10] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
  for (uint32_t prof = 1; prof <= 10; ++prof) EXPECT_EQ(ConstAppearanceFlatTotal(0, prof, 0), totals[prof - 1]) << prof;
  for (uint32_t feature = 0; feature < 8; ++feature) {
    const bool has = feature <= 2 || feature == 7;
    for (uint32_t prof = 1; prof <= 10; ++prof) {
      for (uint32_t sex = 0; sex < 2; ++sex) {
        for (uint32_t variant = 0; variant < 3; ++variant) {
          const uint32_t n = ConstGetAppearanceCount(feature, variant, prof, sex);
          if (has) {
            EXPECT_TRUE(n >= 5 && n <= 16) << feature << " " << variant << " " << prof << " " << sex;
          } else {
            EXPECT_EQ(n, 0u);
          }
        }
        EXPECT_LE(ConstAppearanceFlatTotal(feature, prof, sex), 32u);
      }
    }
  }
  EXPECT_XQ_ASSERT(ConstGetAppearanceCount(0, 0, 0, 0), "");
  EXPECT_XQ_ASSERT(ConstGetAppearanceCount(0, 0, 11, 0), "");
  EXPECT_XQ_ASSERT(ConstGetAppearanceCount(0, 0, 1, 2), "");
  EXPECT_XQ_ASSERT(ConstGetAppearanceCount(0, 3, 1, 0), "");
  EXPECT_XQ_ASSERT(ConstAppearanceFlatOf(0, 1, 0, 0, ConstGetAppearanceCount(0, 0, 1, 0)), "");
  // A variant the flat list does not hold.
  EXPECT_XQ_ASSERT(ConstAppearanceFlatOf(0, 7, 0, 1, 0), "");
}

TEST(ConstAppearance, FlatIndicesRoundTrip) {
  for (uint32_t feature : {0u, 1u, 2u, 7u}) {
    for (uint32_t prof = 1; prof <= 10; ++prof) {
      for (uint32_t sex = 0; sex < 2; ++sex) {
        SCOPED_TRACE(testing::Message() << feature << " " << prof << " " << sex);
        const uint32_t total = ConstAppearanceFlatTotal(feature, prof, sex);
        std::set<std::pair<uint32_t, uint32_t>> seen;
        uint32_t lastVariant = 0;
        for (uint32_t flat = 0; flat < total; ++flat) {
          const uint32_t v = ConstAppearanceVariantOfFlat(feature, prof, sex, flat);
          const uint32_t i = ConstAppearanceIndexOfFlat(feature, prof, sex, flat);
          EXPECT_GE(v, lastVariant) << "variants follow one another";
          lastVariant = v;
          EXPECT_LT(i, ConstGetAppearanceCount(feature, v, prof, sex));
          EXPECT_GE(flat, ConstAppearanceVariantOffset(feature, prof, sex, v));
          EXPECT_EQ(ConstAppearanceFlatOf(feature, prof, sex, v, i), flat);
          seen.insert({v, i});
        }
        EXPECT_EQ(seen.size(), total) << "every choice once";
        for (uint32_t flat : {total, 31u, 32u, 33u, 1000u}) {
          if (flat < total) continue;
          EXPECT_EQ(ConstAppearanceVariantOfFlat(feature, prof, sex, flat), 0u) << flat;
          EXPECT_EQ(ConstAppearanceIndexOfFlat(feature, prof, sex, flat),
                    ConstAppearanceIndexOfFlat(feature, prof, sex, 0)) << flat;
        }
      }
    }
  }
}

TEST(ConstAppearance, VariantsWithAnOrderOfTheirOwn) {
  const uint32_t order[8] = {5, 2, 0, 6, 3, 1, 4, 7};
  for (uint32_t sex = 0; sex < 2; ++sex) {
    const uint32_t offset = ConstAppearanceVariantOffset(0, 1, sex, 1);
    EXPECT_EQ(offset, ConstGetAppearanceCount(0, 0, 1, sex));
    for (uint32_t k = 0; k < 8; ++k) {
      EXPECT_EQ(ConstAppearanceVariantOfFlat(0, 1, sex, offset + k), 1u);
      EXPECT_EQ(ConstAppearanceIndexOfFlat(0, 1, sex, offset + k), order[k]) << k;
    }
  }
  // Without an order of its own a variant lists its choices as they are.
  EXPECT_EQ(ConstAppearanceIndexOfFlat(0, 1, 0, 3), 3u);
}

}  // namespace
