// The generated game data as a whole: every field inside its range, the rows
// the rules of the world-state and item clients need, and a generator that
// writes the same tables every time.
#include "Base/rtl/ConstManifestApi.h"
#include "Client/Const/ConstApi.h"
#include "support/ExternalTool.h"
#include "support/gamedata/GameDataFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Membership test for fields whose allowed values have gaps and so cannot be checked with a range.
bool InSet(uint32_t v, std::initializer_list<uint32_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

TEST(ConstData, MissionFieldsInRangeAndEveryKindPresent) {
  // Gathers every w[3] seen. The loop limits it to 0 through 21, so 22 distinct values can only
  // mean that each kind occurs at least once.
  std::set<uint32_t> kinds;
  for (uint32_t map = 0; map < CONST_MAP_COUNT; ++map) {
    SCOPED_TRACE(map);
    const uint32_t* w = ConstGetMission(map)->words;
    EXPECT_LE(w[0], 5u);
    EXPECT_LE(w[2], 27u);
    EXPECT_LE(w[3], 21u);
    if (w[1] == 5 || w[1] == 6) EXPECT_TRUE(InSet(w[2], {0, 2, 4, 5, 6}));
    EXPECT_TRUE(w[6] >= 1 && w[6] <= 8);
    EXPECT_TRUE(w[7] >= 1 && w[7] <= 12);
    EXPECT_TRUE(InSet(w[8], {1, 4}));
    // The words are unsigned: if w[8] were the larger, their difference would wrap to a huge
    // number instead of going below zero.
    EXPECT_GE(w[7], w[8]) << "free party places are never negative";
    EXPECT_TRUE(w[9] >= 1 && w[9] <= 12);
    EXPECT_LE(w[10], 18u);
    EXPECT_TRUE(InSet(w[11], {0, 1, 4}));
    EXPECT_TRUE(InSet(w[12], {1, 20}));
    EXPECT_TRUE(w[13] >= 10 && w[13] <= 20 && w[12] <= w[13]);
    EXPECT_TRUE(w[14] >= 502 && w[14] <= 1440);
    EXPECT_LE(w[15], CONST_MAP_NONE);
    // A map's area and instance area: each a rect, or all zero for none.
    for (uint32_t base : {18u, 22u}) {
      // A rect counts as absent only if all four words are zero. One that is partly filled, or has
      // no width or height, fails both halves of the check.
      const bool none = !w[base] && !w[base + 1] && !w[base + 2] && !w[base + 3];
      EXPECT_TRUE(none || (w[base] < w[base + 2] && w[base + 1] < w[base + 3])) << base;
    }
    // A redirected location names its target, and every map's continent is
    // a world row.
    if (w[4] & 0x8000000) EXPECT_LT(w[15], CONST_MAP_NONE);
    EXPECT_LT(w[1], 9u) << "a continent's world row";
    EXPECT_NE(w[MISSION_W_LOADING_FILE], 0u);
    EXPECT_LE(w[27], 25u);
    EXPECT_LE(w[28], 11u);
    kinds.insert(w[3]);
  }
  EXPECT_EQ(kinds.size(), 22u);
  // Ties the generated fixture constants to the table, so a test that picks its map by kind really
  // gets a map of that kind.
  for (uint32_t kind = 0; kind < 22; ++kind) EXPECT_EQ(ConstGetMission(kGdMapOfKind[kind])->words[3], kind);
  for (uint32_t kind : {4u, 6u}) EXPECT_TRUE(ConstGetMission(kGdMapOfKind[kind])->words[4] & 0x40000);
  EXPECT_EQ(ConstGetMission(kGdMapZoned5)->words[1], 5u);
  EXPECT_EQ(ConstGetMission(kGdMapZoned6)->words[1], 6u);
  for (uint32_t group = 0; group < CONST_MISSION_GROUP_COUNT; ++group) {
    uint32_t n = 0;
    const uint32_t* list = ConstMissionRegionList(group, &n);
    // Strictly below the map count, so a region list has no placeholder entries. The home maps
    // further down may also hold CONST_MAP_NONE.
    for (uint32_t i = 0; i < n; ++i) EXPECT_LT(list[i], CONST_MAP_COUNT);
    const ConstMissionGroupRec* g = ConstMissionHomeMaps(group);
    for (uint32_t m : g->maps) EXPECT_LE(m, CONST_MAP_NONE);
  }
}

TEST(ConstData, SkillFieldsInRangeAndTheRulesReachable) {
  std::set<uint32_t> types, campaigns;
  uint32_t unusable = 0, realCounterparts = 0, adrenaline = 0;
  for (uint32_t id = 0; id < CONST_SKILL_COUNT; ++id) {
    SCOPED_TRACE(id);
    const ConstSkillRec* s = ConstGetSkill(id);
    // A row's id equals its index, so ids stored in other tables can be used directly for lookup.
    EXPECT_EQ(s->id, id);
    EXPECT_LE(s->campaign, 5u);
    EXPECT_LE(s->type, 29u);
    EXPECT_LE(s->profession, 10u);
    EXPECT_LE(s->attribute, 51u);
    // Includes CONST_SKILL_NONE itself, the value for a skill without a counterpart; the real ones
    // are counted separately below.
    EXPECT_LE(s->counterpart, CONST_SKILL_NONE);
    EXPECT_LE(s->costClass, 18u);
    EXPECT_LE(s->usable, 1u);
    EXPECT_FALSE(ConstGetSkillGroupWord(s->costClass) != 0 && s->adrenaline != 0)
        << "a skill costs a cost group word or adrenaline, not both";
    // The test for CONST_EFFECT_NONE comes first so that it is not used as an index; any other
    // effect must lead to a row with the same id.
    for (uint32_t effect : s->effects) EXPECT_TRUE(effect == CONST_EFFECT_NONE || ConstGetEffect(effect)->id == effect);
    // A skill's profession and that of its attribute are stored separately and must agree. Skills
    // without an attribute are left out, having nothing to look up.
    if (s->attribute != CONST_ATTRIB_NONE) EXPECT_EQ(ConstAttribGetProfession(s->attribute), s->profession);
    types.insert(s->type);
    campaigns.insert(s->campaign);
    unusable += s->usable == 0;
    realCounterparts += s->counterpart != CONST_SKILL_NONE;
    adrenaline += s->adrenaline != 0;
  }
  // With type at most 29 and campaign at most 5, 30 and 6 distinct values prove that every value
  // is in use.
  EXPECT_EQ(types.size(), 30u);
  EXPECT_EQ(campaigns.size(), 6u);
  EXPECT_GT(unusable, 0u);
  EXPECT_LT(unusable, CONST_SKILL_COUNT / 10) << "most skills may stand in a template";
  EXPECT_GT(realCounterparts, 0u);
  EXPECT_GT(adrenaline, 0u);
  EXPECT_TRUE(ConstGetSkill(kGdSkillOnePerBar)->flags & SKILL_F_ONE_PER_BAR);
  for (uint32_t id : kGdSkillsThreePerBar) EXPECT_TRUE(ConstGetSkill(id)->flags & SKILL_F_THREE_PER_BAR);
  EXPECT_EQ(ConstGetSkill(kGdSkillClass5)->skillClass, 5u);
  EXPECT_EQ(ConstGetSkill(kGdSkillClass6)->skillClass, 6u);
  EXPECT_EQ(ConstGetSkill(kGdSkillNotUsable)->usable, 0u);
  for (uint32_t p = 0; p < CONST_PROFESSION_COUNT; ++p) {
    // Unlike the attribute test, this starts at profession 0: the fixture needs a usable skill for
    // that one too.
    EXPECT_EQ(ConstGetSkill(kGdSkillOfProfession[p])->profession, p);
    EXPECT_EQ(ConstGetSkill(kGdSkillOfProfession[p])->usable, 1u);
  }
}

TEST(ConstData, AttributesOfEveryProfession) {
  // Starts at 1, leaving profession 0 out of the rule that each profession owns attributes and
  // that exactly one of them is primary only.
  for (uint32_t p = 1; p < CONST_PROFESSION_COUNT; ++p) {
    uint32_t count = 0, primaryOnly = 0;
    for (uint32_t a = 0; a < CONST_ATTRIB_COUNT; ++a) {
      if (ConstAttribGetProfession(a) != p) continue;
      ++count;
      primaryOnly += ConstAttribIsPrimaryOnly(a);
    }
    EXPECT_GT(count, 0u) << p;
    EXPECT_EQ(primaryOnly, 1u) << p;
  }
  EXPECT_TRUE(ConstAttribIsPrimaryOnly(kGdAttribPrimaryOnly));
}

TEST(ConstData, EffectsAurasAndCostumes) {
  uint32_t regional = 0;
  for (uint32_t e = 0; e < CONST_EFFECT_COUNT; ++e) {
    const ConstEffectRec* r = ConstGetEffect(e);
    EXPECT_EQ(r->flags, 0x64000000u);
    // Row 2036 is the one blank row, with neither id nor model. Each other row must have both, so
    // a second gap in the table would fail.
    if (e == 2036) {
      EXPECT_EQ(r->id, CONST_EFFECT_NONE);
      EXPECT_EQ(r->modelFile, 0u);
    } else {
      EXPECT_EQ(r->id, e);
      EXPECT_NE(r->modelFile, 0u);
    }
    // Counted over the whole table, so a regional model on a row outside the expected six is
    // noticed as well.
    regional += r->regionalModelFile != 0;
  }
  EXPECT_EQ(regional, 6u);
  for (uint32_t e : kGdEffectRegionalRows) EXPECT_NE(ConstGetEffect(e)->regionalModelFile, 0u);
  for (uint32_t a = 0; a < CONST_AURA_COUNT; ++a) {
    EXPECT_EQ(ConstGetAura(a)->id, a);
    EXPECT_EQ(ConstGetAura(a)->flags, 0x64000000u);
  }
  for (uint32_t row = 1; row <= CONST_HEADGEAR_ROWS; ++row)
    EXPECT_TRUE(ConstHeadgearGetAura(row) >= 41 && ConstHeadgearGetAura(row) <= 44) << row;
  // Every filled costume row is found by its own key.
  for (uint32_t row = 1; row <= 21; ++row) EXPECT_EQ(ConstCostumeFind(ConstCostumeGet(row, 3, 0), 0), row);
}

TEST(ConstData, CompositeLayoutsShareSeventeenListsOf447Rectangles) {
  // Holds addresses, not contents: two combinations share a list only if they return the same
  // pointer, and equal copies would count as two.
  std::set<const ConstRect*> lists;
  uint32_t total = 0;
  for (uint32_t p = 0; p < CONST_PROFESSION_COUNT; ++p)
    for (uint32_t sex = 0; sex < 2; ++sex)
      for (uint32_t region = 0; region < 6; ++region) {
        uint32_t n = 0;
        // Slot 0's pointer stands for the whole list of a profession, sex and region. The count it
        // writes to n is overwritten in the slot loop and does not enter the total.
        lists.insert(ConstCompositeRects(p, sex, region, 0, &n));
        for (uint32_t slot = 0; slot < 8; ++slot) {
          const ConstRect* r = ConstCompositeRects(p, sex, region, slot, &n);
          // Adds up every combination, so rectangles in a shared list count once for each
          // combination that uses them.
          total += n;
          for (uint32_t i = 0; i < n; ++i) {
            // The edges lie on a grid of 64 within 0 to 512: 448 passes, 100 and 576 do not.
            for (uint32_t v : {r[i].left, r[i].top, r[i].right, r[i].bottom}) EXPECT_TRUE(v % 64 == 0 && v <= 512);
            EXPECT_TRUE(r[i].left < r[i].right && r[i].top < r[i].bottom);
          }
        }
      }
  EXPECT_EQ(total, 447u);
  EXPECT_EQ(lists.size(), 17u);
}

TEST(ConstData, IndexesAndListsInOrder) {
  // The store's category index: every item once, sorted by its category byte.
  std::set<const ConstStoreItemRec*> seen;
  uint32_t lastCategory = 0;
  for (uint32_t c = 0; c < ConstStoreCategoryCount(); ++c) {
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    ConstStoreCategory(c, &first, &last);
    // Must stop the test on failure, since the next line reads through first, which an empty
    // category would not allow.
    ASSERT_LT(first, last);
    const uint32_t byte = (*first)->categoryQuantity & 0xFF;
    // The first category has no predecessor to compare with. After it the byte must rise strictly,
    // so no category can appear as two separate ranges.
    if (c) EXPECT_GT(byte, lastCategory);
    lastCategory = byte;
    for (auto it = first; it != last; ++it) {
      EXPECT_EQ((*it)->categoryQuantity & 0xFF, byte);
      // The low byte is the category and the next one the quantity: 0x0403 would be category 3,
      // quantity 4.
      EXPECT_TRUE(InSet((*it)->categoryQuantity >> 8 & 0xFF, {1, 4, 8, 26, 250}));
      EXPECT_LE((*it)->cls, 6u);
      seen.insert(*it);
    }
  }
  // The set ignores repeats, so it only reaches the item count if the categories lead to that many
  // different items.
  EXPECT_EQ(seen.size(), CONST_STORE_ITEM_COUNT);
  for (uint32_t list = 0; list < CONST_MANIFEST_COUNT; ++list) {
    uint32_t n = 0;
    const uint32_t* ids = ConstManifestGet(list, &n);
    // Strictly rising, which also rules out duplicates. Lists with no entry or just one pass
    // without a comparison.
    for (uint32_t i = 1; i < n; ++i) EXPECT_LT(ids[i - 1], ids[i]) << "list " << list << " at " << i;
  }
  std::set<std::string> countries;
  for (uint32_t i = 0; i < CONST_COUNTRY_COUNT; ++i) {
    const std::string code = ConstGetCountryCode(i);
    // The length is checked first, so the two characters are read only when they are there.
    EXPECT_TRUE(code.size() == 2 && std::isupper(code[0]) && std::isupper(code[1])) << code;
    countries.insert(code);
  }
  EXPECT_EQ(countries.size(), CONST_COUNTRY_COUNT);
  // Each language's string files are distinct archive names.
  for (uint32_t lang = 0; lang < CONST_TEXT_LANGUAGES; ++lang) {
    std::set<std::u16string> names;
    for (uint32_t i = 0; i < CONST_LANGUAGE_FILE_COUNT; ++i) names.insert(ConstGetLanguageFiles(lang)[i]);
    EXPECT_EQ(names.size(), CONST_LANGUAGE_FILE_COUNT);
  }
  // Agreement files: (territory, language) reads the file of (territory, language).
  struct EulaShare {
    uint32_t territory, language, sameTerritory, sameLanguage;
    bool same;
  } shares[] = {
      {0, 1, 0, 0, true},  {0, 2, 0, 0, false}, {0, 5, 0, 0, false}, {0, 10, 0, 0, true},
      {1, 7, 1, 0, true},  {3, 10, 3, 0, true}, {1, 0, 3, 0, false}, {2, 2, 2, 0, false},
      {2, 9, 2, 10, false}, {2, 6, 2, 0, true}, {2, 0, 0, 0, false}, {4, 2, 0, 0, true},
      {6, 9, 0, 0, true},
  };
  for (const EulaShare& c : shares) {
    const std::u16string a = ConstGetEula(c.territory)->files[c.language];
    const std::u16string b = ConstGetEula(c.sameTerritory)->files[c.sameLanguage];
    // Works both ways: rows marked false must name different files, so sharing too much fails as
    // well as sharing too little. For example, territory 3 reads the same file for languages 10
    // and 0, while territory 2 keeps separate ones for 2 and 0.
    EXPECT_EQ(a == b, c.same) << c.territory << "/" << c.language << " against " << c.sameTerritory << "/" << c.sameLanguage;
  }
}

// Opened in binary mode so that the comparison sees the bytes exactly as written.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ConstData, GeneratorWritesTheSameTablesEveryTime) {
  // Without the interpreter the test is skipped, not failed.
  if (!ToolsPresent({"python3"})) GTEST_SKIP() << "python3 not found";
  // A writable array and not a string literal, because mkdtemp replaces the trailing X characters
  // in place.
  char pattern[] = "/tmp/xq-gamedata-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  for (const char* run : {"a", "b"}) {
    const std::filesystem::path out = root / run;
    // The tool paths are relative, so the test has to run from the directory that contains tools/.
    // The fixtures header is written next to the tables and is therefore compared too.
    const std::string cmd = "python3 tools/gamedata/gamedata.py tools/gamedata/gamedata.json tools/gamedata/idplan.json '" +
                            out.string() + "' '" + (out / "Fixtures.h").string() + "'";
    std::vector<uint8_t> output;
    ASSERT_TRUE(RunTool(cmd, {}, &output)) << cmd;
  }
  uint32_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "a")) {
    const auto other = root / "b" / entry.path().filename();
    ASSERT_TRUE(std::filesystem::exists(other)) << other;
    EXPECT_EQ(ReadAll(entry.path()), ReadAll(other)) << entry.path().filename();
    ++files;
  }
  // Keeps the test from passing on nothing: with an empty output directory the loop above would
  // not compare a single file.
  EXPECT_GT(files, 1u);
  std::filesystem::remove_all(root);
}

}  // namespace
