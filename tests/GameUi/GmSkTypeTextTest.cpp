// The type text of a skill: every row and column of the type, attack and
// global tables, the forms that clear the variant flags, the types that show
// none, and the logged fallbacks.
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWinStub.h"

#include <gtest/gtest.h>

namespace {

using GmSkTypeTextTest = GmUiKit;

// Flags by column: none, 0x4, 0x2, 0x2 + 0x4, 0x8, 0x8 + 0x4.
constexpr uint32_t kSkTypeColumnFlags[6] = {0, 0x4, 0x2, 0x6, 0x8, 0xC};

// The full form under the concise preference, where every column applies.
uint32_t SkTypeIdOf(uint32_t type, uint32_t flags, uint32_t compat = 0, uint32_t combo = 0, uint32_t profession = 0,
                    uint32_t title = 48, uint32_t shortForm = 0, uint32_t concise = 1, uint32_t mapType5 = 0) {
  // 77 is the skill id that the logged fallbacks quote, so the messages expected below must name
  // it too. The braces fill the fields by position.
  return GmSkTypeTextIdOf({77, type, flags, compat, combo, profession, title, shortForm, concise, mapType5});
}

// Types 14 and 22 are left out because they have the attack and global tables, 17 and 18 because
// they show no type. The calls use the full form with the concise preference on, since other
// settings clear 0x2 and 0x8 and would hide columns 2 to 5.
TEST_F(GmSkTypeTextTest, EveryRowAndColumnOfTheTypeTable) {
  struct Row {
    uint32_t type, extra;  // extra: flag 0x800000 on type 6
    uint32_t ids[6];       // 3 where the table has a dash
  };
  // On type 6 columns 2 and 3 repeat columns 0 and 1, so 0x2 changes nothing there, while 0x8 has
  // no text and gives 3.
  const Row rows[] = {
      {1, 0, {34036, 3, 3, 3, 3, 3}},          {2, 0, {931, 3, 3, 3, 3, 3}},
      {3, 0, {956, 957, 3, 3, 3, 3}},          {4, 0, {948, 949, 64891, 64889, 64890, 71977}},
      {5, 0, {946, 947, 64888, 64886, 64887, 71976}}, {6, 0, {950, 951, 950, 951, 3, 3}},
      {6, 0x800000, {92313, 92312, 92313, 92312, 3, 3}}, {7, 0, {936, 937, 64885, 64884, 82819, 82818}},
      {8, 0, {940, 941, 3, 3, 3, 3}},          {9, 0, {32224, 32225, 3, 3, 3, 3}},
      {10, 0, {960, 961, 64895, 64894, 71979, 71978}}, {11, 0, {32222, 32223, 3, 3, 3, 3}},
      {12, 0, {952, 953, 3, 3, 3, 3}},         {13, 0, {52243, 3, 3, 3, 3, 3}},
      {15, 0, {944, 945, 3, 3, 3, 3}},         {16, 0, {942, 943, 3, 3, 3, 3}},
      {19, 0, {923, 924, 3, 3, 3, 3}},         {20, 0, {938, 939, 3, 3, 3, 3}},
      {21, 0, {958, 959, 3, 3, 3, 3}},         {23, 0, {32219, 3, 3, 3, 3, 3}},
      {24, 0, {32220, 32221, 3, 3, 3, 3}},     {25, 0, {954, 955, 3, 3, 3, 3}},
      {26, 0, {38863, 39729, 3, 3, 3, 3}},     {27, 0, {36382, 36383, 3, 3, 3, 3}},
      {28, 0, {18450, 18451, 3, 3, 3, 3}},     {29, 0, {51773, 3, 3, 3, 3, 3}},
  };
  for (const Row& r : rows)
    for (uint32_t c = 0; c < 6; ++c) {
      SCOPED_TRACE(testing::Message() << "type " << r.type << " extra " << r.extra << " column " << c);
      // The extra flag lies outside the column flags and picks the row: type 6 in column 1 passes
      // 0x4 | 0x800000 = 0x800004 and expects 92312, where the plain row has 951.
      EXPECT_EQ(SkTypeIdOf(r.type, kSkTypeColumnFlags[c] | r.extra), r.ids[c]);
    }
  // 0x800000 changes nothing on other types.
  EXPECT_EQ(SkTypeIdOf(4, 0x800004), 949u);
}

TEST_F(GmSkTypeTextTest, EveryRowOfTheAttackAndGlobalTables) {
  struct Attack {
    uint32_t compat, combo;
    uint32_t ids[6];
  };
  // The compatibility value is matched whole, not bit by bit: 1 and 2 have rows, yet 3 has none
  // and is logged in the test of missing rows. The combo state chooses the row at 8, while 185
  // gives 919 and 920 for each state from 0 to 3.
  const Attack attacks[] = {
      {1, 0, {913, 914, 3, 3, 3, 3}},     {2, 0, {915, 916, 3, 3, 64883, 71973}}, {8, 1, {927, 928, 3, 3, 3, 3}},
      {8, 2, {929, 930, 3, 3, 3, 3}},     {8, 3, {925, 926, 3, 3, 3, 3}},         {16, 0, {917, 918, 3, 3, 3, 3}},
      {32, 0, {36630, 36631, 3, 3, 3, 3}}, {64, 0, {36632, 36633, 71975, 71974, 3, 3}},
      {70, 0, {40705, 40706, 3, 3, 3, 3}}, {128, 0, {921, 922, 3, 3, 3, 3}},       {185, 0, {919, 920, 3, 3, 3, 3}},
      {185, 1, {919, 920, 3, 3, 3, 3}},   {185, 2, {919, 920, 3, 3, 3, 3}},       {185, 3, {919, 920, 3, 3, 3, 3}},
      {255, 0, {911, 912, 3, 3, 3, 3}},
  };
  for (const Attack& a : attacks)
    for (uint32_t c = 0; c < 6; ++c) {
      SCOPED_TRACE(testing::Message() << "attackCompat " << a.compat << " combo " << a.combo << " column " << c);
      EXPECT_EQ(SkTypeIdOf(14, kSkTypeColumnFlags[c], a.compat, a.combo), a.ids[c]);
    }
  struct Global {
    uint32_t profession, title, none, elite;
  };
  // Title 40 wins over the profession: profession 2 gives 932 with title 48 but 73526 with title
  // 40, the same as profession 5.
  const Global globals[] = {{2, 48, 932, 933}, {8, 48, 934, 935}, {2, 40, 73526, 73527}, {5, 40, 73526, 73527}};
  for (const Global& g : globals) {
    SCOPED_TRACE(testing::Message() << "profession " << g.profession << " title " << g.title);
    EXPECT_EQ(SkTypeIdOf(22, 0, 0, 0, g.profession, g.title), g.none);
    EXPECT_EQ(SkTypeIdOf(22, 0x4, 0, 0, g.profession, g.title), g.elite);
  }
}

TEST_F(GmSkTypeTextTest, FormsAndTypesWithoutAType) {
  struct Case {
    const char* what;
    uint32_t type, flags, shortForm, concise, mapType5, id;
  };
  // Each id shows which flags were left when the column was chosen. Type 4 with 0x6 loses 0x2
  // without the concise preference but keeps 0x4, so it gives 949 and not 64889. Id 1 stands for a
  // type that is not shown, unlike 3, the fallback for a missing text.
  const Case cases[] = {
      {"short form clears 0x4 too", 4, 0x4, 1, 1, 0, 948},
      {"short form clears 0x2", 4, 0x2, 1, 1, 0, 948},
      {"full texts clear 0x2", 4, 0x6, 0, 0, 0, 949},
      {"full texts clear 0x8", 7, 0xC, 0, 0, 0, 937},
      {"concise texts keep 0x8", 7, 0xC, 0, 1, 0, 82818},
      {"type 17 shows none", 17, 0, 0, 1, 0, 1},
      {"type 18 shows none", 18, 0x4, 0, 1, 0, 1},
      {"type 29 on a type-5 map shows none", 29, 0, 0, 1, 1, 1},
      {"type 29 elsewhere", 29, 0, 0, 1, 0, 51773},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SkTypeIdOf(c.type, c.flags, 0, 0, 0, 48, c.shortForm, c.concise, c.mapType5), c.id);
  }
}

// A row no table has, and a column its row leaves empty, are logged with the
// message of their table and show text id 3.
TEST_F(GmSkTypeTextTest, MissingRowsAndEmptyColumnsAreLogged) {
  struct Case {
    const char* what;
    uint32_t type, flags, compat, combo, profession, title;
    const char* line;
  };
  // 0xA is 0x2 and 0x8 together, which has no column, so type 4 falls back although it has texts
  // for either flag alone (64891 and 64890).
  const Case cases[] = {
      {"type 0", 0, 0, 0, 0, 0, 48, "There is no string to describe skill 77's type."},
      {"attack with a combo", 14, 0, 8, 4, 0, 48,
       "attack skill that provides combo state 4 and has attackCompat flags of 0x0008. (skill 77)"},
      {"attack without", 14, 0, 3, 0, 0, 48, "attack skill with attackCompat flags of 0x0003. (skill 77)"},
      {"global", 22, 0, 0, 0, 5, 12, "global skill that is associated with profession 5 and title 12. (skill 77)"},
      {"empty column", 1, 0x4, 0, 0, 0, 48, "There is no string to describe skill 77's type."},
      {"0x2 with 0x8", 4, 0xA, 0, 0, 0, 48, "There is no string to describe skill 77's type."},
      {"global variant", 22, 0x2, 0, 0, 2, 48, "profession 2 and title 48. (skill 77)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that the one line counted below belongs to this case.
    log.Clear();
    EXPECT_EQ(SkTypeIdOf(c.type, c.flags, c.compat, c.combo, c.profession, c.title), 3u);
    // This ends the test on failure, because the next lines read the first entry and would run
    // past an empty log.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].rfind("GmSkGetTypeTextId (skill 77): ", 0), 0u) << log.Lines()[0];
    EXPECT_TRUE(log.Has(c.line)) << log.Lines()[0];
  }
}

// The record's fields reach the tables: attack compatibility is word 6, the
// preference and the map's type come from their clients, and the text form
// is the short one.
TEST_F(GmSkTypeTextTest, TheRecordAndPreferenceReachTheTables) {
  GmWinStub w;
  ConstSkillRec& attack = w.Rec(5);
  attack.type = 14;
  attack.word6 = 8;
  attack.comboState = 2;
  attack.flags = 0x4;
  // Compatibility 8 with combo state 2 and 0x4 gives 930. The short form, asked for by the second
  // argument, clears 0x4 and gives 929.
  EXPECT_EQ(GmSkGetTypeTextId(5, 0), 930u);
  EXPECT_EQ(GmSkGetTypeTextId(5, 1), 929u);
  EXPECT_EQ(GmTextSpy(GmSkGetTypeText(5)), "929{}");
  ConstSkillRec& concise = w.Rec(6);
  concise.type = 10;
  concise.flags = 0x8;
  // The preference is still off, so 0x8 is cleared and type 10 gives its plain 960. Switched on
  // below, the same record reaches column 4, 71979.
  EXPECT_EQ(GmSkGetTypeTextId(6, 0), 960u);
  w.prefBool[50] = 1;
  EXPECT_EQ(GmSkGetTypeTextId(6, 0), 71979u);
  w.Rec(7).type = 29;
  w.mapType5 = 1;
  EXPECT_EQ(GmSkGetTypeTextId(7, 0), 1u);
  EXPECT_EQ(GmSkGetTypeTextId(3000, 0), 3u) << "no record";
  EXPECT_TRUE(log.Has("GmSkGetTypeTextId (skill 3000): no such skill"));
}

}  // namespace
