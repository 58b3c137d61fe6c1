// The constant tables' lookups: the game's literal rows, the index rules at
// the tables' edges, the two cursors, the text fix-up lookup, and the real
// tables behind the template decoder.
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Proto/AcctTemplateApi.h"
#include "support/TestAssert.h"
#include "support/gamedata/GameDataFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Words = std::vector<uint32_t>;

// One check as plain words: what was read, what is expected, and a label for the failure message.
// Turning every check into a word list lets a single EXPECT_EQ loop compare records of different
// shapes.
struct LiteralRow {
  std::string what;
  Words got;
  Words want;
};

// Reads the inclusive range first to last, so TableOf(0, 13, f) calls f 14 times. A last of
// 0xFFFFFFFF would keep the loop running, because i wraps to 0 before it can exceed it.
Words TableOf(uint32_t first, uint32_t last, const std::function<uint32_t(uint32_t)>& read) {
  Words out;
  for (uint32_t i = first; i <= last; ++i) out.push_back(read(i));
  return out;
}

// Calls the lookups and pairs each answer with its literal value; nothing is compared here.
// Indexes must stay within the tables, since an assertion thrown while building would end the test
// before any row is compared.
std::vector<LiteralRow> LiteralRows() {
  std::vector<LiteralRow> rows;
  // Columns are fontClass, flags, red, green and blue; the row number stands for the record's
  // index.
  const uint32_t styles[15][6] = {{0, 0, 240, 240, 240}, {1, 0, 255, 255, 255}, {0, 0, 180, 180, 180},
                                  {0, 66, 255, 234, 184}, {0, 66, 160, 160, 160}, {0, 66, 255, 245, 223},
                                  {2, 64, 255, 241, 215}, {3, 64, 255, 245, 223}, {4, 64, 255, 234, 184},
                                  {6, 16, 235, 215, 160}, {7, 16, 255, 235, 180}, {5, 64, 240, 240, 240},
                                  {0, 0, 15, 15, 15},     {3, 0, 0, 10, 32},      {4, 0, 0, 21, 71}};
  const char* styleNames[15] = {"Body", "Emphasis", "Deemphasis", "", "", "", "", "Header1", "Header2",
                                "BannerSub", "", "", "", "", ""};
  for (uint32_t i = 0; i < 15; ++i) {
    const ConstTextStyleRec* s = ConstGetTextStyle(i);
    // The name is compared by content and enters the list as 1 or 0, as text does not fit a word
    // list. The label carries the name that was read, so a mismatch can still be seen.
    rows.push_back({"text style " + std::to_string(i) + " " + s->name,
                    {s->index, s->fontClass, s->flags, s->red, s->green, s->blue, std::string(s->name) == styleNames[i]},
                    {i, styles[i][0], styles[i][1], styles[i][2], styles[i][3], styles[i][4], 1}});
  }
  const ConstMissionGroupRec* g0 = ConstMissionHomeMaps(0);
  // The third map is checked although count is 2, so 280 is pinned as stored data and not as part
  // of the counted maps.
  rows.push_back({"mission group 0", {g0->maps[0], g0->maps[1], g0->maps[2], g0->count}, {248, 315, 280, 2}});
  // Only the count is wanted here, so the returned list is dropped.
  uint32_t listCount = 0;
  ConstMissionRegionList(0, &listCount);
  rows.push_back({"mission list 0", {listCount}, {362}});
  // Entries 0 to 10 run on from 2156, but 11 to 13 jump to 53231, 53649 and 92318. Computing 2156
  // + index would therefore fail from entry 11 on.
  rows.push_back({"item words", TableOf(0, 13, ConstGetItemWord),
                  {2156, 2157, 2158, 2159, 2160, 2161, 2162, 2163, 2164, 2165, 2166, 53231, 53649, 92318}});
  const ConstItemTypeRec* t0 = ConstGetItemType(0);
  rows.push_back({"item type 0", {t0->nameId, t0->flag, t0->value}, {2527, 1, 7}});
  rows.push_back({"attribute 0",
                  {ConstAttribGetProfession(0), 0, ConstGetAttributeNameId(0), ConstGetAttributeDescId(0),
                   ConstAttribIsPrimaryOnly(0)},
                  {5, 0, 2078, 2079, 1}});
  const ConstFeatRec* f1 = ConstGetFeat(1);
  rows.push_back({"feat 1", {f1->index, f1->count, f1->textId, f1->value}, {1, 272, 32475, 50}});
  const ConstWorldRec* w0 = ConstGetWorld(0);
  rows.push_back({"world 0", Words(w0->words, w0->words + 12), {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216}});
  // Professions 0 to 8 have consecutive ids, while 9 and 10 lie in a separate block. The two name
  // tables below break at the same place, and in the third texts even 9 and 10 are not neighbours.
  rows.push_back({"profession names", TableOf(0, 10, ConstGetProfessionNameId),
                  {2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549}});
  rows.push_back({"profession second names", TableOf(0, 10, ConstGetProfessionAltNameId),
                  {2049, 2050, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 31553, 31554}});
  rows.push_back({"profession third texts", TableOf(0, 10, ConstGetProfessionThirdTextId),
                  {2058, 2059, 2060, 2061, 2062, 2063, 2064, 2065, 2066, 31556, 34524}});
  // Chapter 1 does not occur: professions 0 to 6 answer 0, 7 and 8 answer 2, 9 and 10 answer 3.
  rows.push_back({"profession chapters", TableOf(0, 10, ConstGetProfessionChapter), {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3}});
  rows.push_back({"character kinds", TableOf(0, 3, ConstGetCharKindWord), {27709, 27710, 27711, 95122}});
  // The ids go up in twos, so index 8 gives 24968 + 16 = 24984.
  rows.push_back({"character texts of 9", TableOf(0, 8, ConstCharText9),
                  {24968, 24970, 24972, 24974, 24976, 24978, 24980, 24982, 24984}});
  // Starts at 1 because index 0 asserts, as the edge test checks. The ids of 2 and 3 are not in
  // index order: 33635 comes before 33634.
  rows.push_back({"character texts 1-3", TableOf(1, 3, ConstCharText3), {33633, 33635, 33634}});
  rows.push_back({"character values", TableOf(0, 7, ConstCharValueMap), {28, 29, 30, 31, 32, 33, 34, 35}});
  // Not the identity at its ends: index 0 answers 9 and index 8 answers 0.
  rows.push_back({"default dyes", TableOf(0, 8, ConstGetDefaultDyeId), {9, 2, 3, 4, 5, 6, 7, 8, 0}});
  rows.push_back({"chapters A", TableOf(0, 5, ConstGetChapterWordA), {41844, 41845, 41846, 41847, 57896, 72577}});
  rows.push_back({"chapters B", TableOf(0, 5, ConstGetChapterWordB), {2153, 2155, 40924, 40926, 57897, 72578}});
  rows.push_back({"chapters", TableOf(0, 5, ConstGetChapter), {2154, 40923, 40925, 40927, 57898, 72579}});
  // The cast brings the answers to unsigned words, so the last entry compares as 0xFFFFFFFF, which
  // is also what -1 converts to. Up to 10 the index equals its value; after that it does not, for
  // example index 11 gives 15.
  rows.push_back({"energy words", TableOf(0, 18, [](uint32_t i) { return uint32_t(ConstGetSkillGroupWord(i)); }),
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFFu}});
  // Entries 4 to 6 must still return a record, because pageCount is read through the pointer;
  // their page count is 0.
  rows.push_back({"agreement pages", TableOf(0, 6, [](uint32_t i) { return ConstGetEula(i)->pageCount; }),
                  {17, 1, 23, 10, 0, 0, 0}});
  // Three model files per marker. Rows 0 and 5 are identical, and so are 3 and 4, so the files
  // alone do not identify a marker; the id is checked beside them.
  const uint32_t bangs[8][3] = {{0x5828, 0x50AAE, 0x50AB2},   {0x40F77, 0x50AAF, 0x50AB3}, {0x40F78, 0x50AB0, 0x50AB4},
                                {0x43578, 0x50AB1, 0x50AB5},  {0x43578, 0x50AB1, 0x50AB5}, {0x5828, 0x50AAE, 0x50AB2},
                                {0x516AA, 0x516AC, 0x516AE},  {0x516AB, 0x516AD, 0x516AF}};
  for (uint32_t i = 0; i < 8; ++i) {
    const ConstNpcBangRec* b = ConstGetNpcBang(i);
    rows.push_back({"npc marker " + std::to_string(i), {b->id, b->modelFiles[0], b->modelFiles[1], b->modelFiles[2]},
                    {i, bangs[i][0], bangs[i][1], bangs[i][2]}});
  }
  // Each row lists the colour's bytes from the lowest up.
  const uint32_t glows[11][3] = {{148, 94, 0}, {0, 148, 64},    {0, 0, 192},   {0, 128, 0},     {128, 0, 128}, {192, 0, 0},
                                 {167, 135, 233}, {0, 200, 200}, {181, 142, 132}, {247, 247, 140}, {0, 96, 96}};
  for (uint32_t i = 0; i < 11; ++i) {
    const ConstGlowRec* g = ConstGetGlow(i);
    // Shift binds tighter than &, so each term shifts first and then masks. Row 0 expects 148, 94,
    // 0, which is the colour word 0x00005E94. The last term requires the top byte to be 0.
    rows.push_back({"glow " + std::to_string(i), {g->id, g->colour & 0xFF, g->colour >> 8 & 0xFF, g->colour >> 16 & 0xFF, g->colour >> 24},
                    {i, glows[i][0], glows[i][1], glows[i][2], 0}});
  }
  // These are compared for exact equality, so the f suffix matters: 0.1f and the double 0.1 are
  // different values.
  const float widths[12] = {0, 0.1f, 0.1f, 0.3f, 0.3f, 0.2f, 0.2f, 0.2f, 0.2f, 1.5f, 0.5f, 1.0f};
  for (uint32_t i = 0; i < 12; ++i) {
    const ConstStreakRec* s = ConstGetStreak(i);
    // Row 0 is the blank one: count 0, and texture file plus colour must sum to 0. The other rows
    // put a constant 0 in that place, so their texture and colour are not checked here.
    rows.push_back({"streak " + std::to_string(i), {s->count, s->width == widths[i], i == 0 ? s->textureFile + s->colour : 0},
                    {i ? 128u : 0u, 1, 0}});
  }
  // Kinds 0 to 2 answer 8, one past the slots 0 to 7 that the rectangle test walks. Several kinds
  // share a slot, for example 7, 8 and 9 all give 7.
  rows.push_back({"composite slots", TableOf(0, 19, ConstCompositeSlotOfKind),
                  {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1}});
  rows.push_back({"composite sizes", TableOf(0, 11, [](uint32_t i) {
                    uint32_t w = 0, h = 0;
                    // One index covers both dimensions: i / 2 picks the texture and i % 2 its
                    // width or height. So i = 4 and 5 read texture 2 as 256 by 128. Both start at
                    // 0, so a size the call leaves unwritten reads as 0.
                    ConstCompositeTextureSize(i / 2, &w, &h);
                    return i % 2 ? h : w;
                  }),
                  {512, 256, 512, 512, 256, 128, 0, 0, 0, 0, 0, 0}});
  rows.push_back({"composite formats", TableOf(0, 5, ConstCompositeFormat), {15, 19, 19, 23, 23, 23}});
  uint32_t rangeCount = 0;
  const ConstUnicodeRange* ranges = ConstGetUnicodeRanges(&rangeCount);
  Words flat;
  // Flattens the pairs in table order, so the comparison covers the number of ranges (14) as well
  // as their bounds. The order is not ascending, and 12353 to 12549 stands twice; sorting or
  // merging the table would fail this row.
  for (uint32_t i = 0; i < rangeCount; ++i) flat.insert(flat.end(), {ranges[i].first, ranges[i].last});
  rows.push_back({"unicode ranges", flat, {33, 127, 161, 255, 256, 384, 913, 1120, 8208, 9835, 12288, 12320,
                                           12353, 12549, 12353, 12549, 12586, 12593, 12687, 44032, 44032, 55204,
                                           19968, 40870, 63744, 64107, 65281, 65511}});
  std::string states;
  // Each code is followed by a space, hence the trailing space in the expected text. The loop must
  // stop at the count, because the next index answers null and a std::string cannot be built from
  // that.
  for (uint32_t i = 0; i < CONST_STATE_COUNT; ++i) states += std::string(ConstGetStateCode(i)) + " ";
  // The whole order collapses into one 0 or 1, so a failure does not tell which code is out of
  // place.
  rows.push_back({"state order", {states == "AL AK AS AZ AR CA CZ CO CT DE DC FL GA GU HI ID IL IN IA KS KY LA ME MP MD "
                                           "MA MI MN MS MO MT NE NV NH NJ NM NY NC ND OH OK OR PA PR RI SC SD TN TX UT "
                                           "VT VI VA WA WV WI WY AE AA AP Ot "},
                  {1}});
  // The rank does not rise with the second argument: under 2, the values 2, 3, 4, 5 and 9 rank 3,
  // 5, 4, 6 and 2.
  rows.push_back({"store ranks", {ConstStoreRank(1, 3), ConstStoreRank(2, 2), ConstStoreRank(2, 3), ConstStoreRank(2, 4),
                                  ConstStoreRank(2, 5), ConstStoreRank(2, 9)},
                  {1, 3, 5, 4, 6, 2}});
  // Only the area is compared; the state is fetched because the call fills both. Entry 22 is the
  // one that differs, with area 0 where the others have 4.
  rows.push_back({"music areas", TableOf(0, 22, [](uint32_t i) {
                    uint32_t area = 0, state = 0;
                    ConstGetMusicState(i, &area, &state);
                    return area;
                  }),
                  Words{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0}});
  return rows;
}

TEST(ConstTables, LiteralRowsOfTheGame) {
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
  for (const LiteralRow& row : LiteralRows()) EXPECT_EQ(row.got, row.want) << row.what;
}

using Rects = std::vector<std::vector<uint32_t>>;
// Copies the rectangles into nested vectors, which EXPECT_EQ can compare and print. The order of
// the rectangles counts.
Rects SlotRects(uint32_t profession, uint32_t sex, uint32_t region, uint32_t slot) {
  // Seeded with 99 so that a call which fails to write the count cannot pass for an empty slot.
  // With a count of 0 the pointer is not read.
  uint32_t count = 99;
  const ConstRect* r = ConstCompositeRects(profession, sex, region, slot, &count);
  Rects out;
  for (uint32_t i = 0; i < count; ++i) out.push_back({r[i].left, r[i].top, r[i].right, r[i].bottom});
  return out;
}

TEST(ConstTables, CompositeRectanglesOfTheGame) {
  // Expected for region 0, as left, top, right, bottom. Slots 0 to 2 share one rectangle. All of
  // them fit in 512 by 256, the size the literal rows expect for texture 0.
  const Rects skin[8] = {{{0, 0, 256, 128}}, {{0, 0, 256, 128}}, {{0, 0, 256, 128}},
                         {{256, 128, 512, 256}, {384, 0, 512, 128}}, {{256, 0, 384, 128}}, {{128, 128, 256, 256}},
                         {{0, 128, 128, 256}}, {}};
  // Expected for region 1 with sex 0; these reach down to 512, matching the 512 by 512 of texture
  // 1.
  const Rects armour0[8] = {{{384, 448, 512, 512}}, {{256, 448, 384, 512}}, {{256, 256, 512, 384}, {256, 384, 512, 448}},
                            {{0, 0, 256, 256}, {256, 0, 512, 128}}, {{256, 128, 512, 256}}, {{0, 256, 256, 384}},
                            {{0, 384, 256, 512}}, {}};
  // For sex 1 a single rectangle changes owner: 384, 448, 512, 512 leaves slot 0, which becomes
  // empty, and joins slot 2 as its third. It has to be appended last, since the order is compared.
  Rects armour1[8];
  for (int s = 0; s < 8; ++s) armour1[s] = armour0[s];
  armour1[0] = {};
  armour1[2].push_back({384, 448, 512, 512});
  for (uint32_t slot = 0; slot < 8; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(SlotRects(0, 0, 0, slot), skin[slot]);  // the example: slot 3 two, slot 7 none
    EXPECT_EQ(SlotRects(1, 0, 0, slot), skin[slot]);
    EXPECT_EQ(SlotRects(1, 0, 1, slot), armour0[slot]);
    EXPECT_EQ(SlotRects(1, 1, 1, slot), armour1[slot]);
    // In regions 2 to 5 only slot 7 has a rectangle, the reverse of regions 0 and 1, where slot 7
    // is the empty one.
    for (uint32_t region = 2; region < 6; ++region)
      EXPECT_EQ(SlotRects(1, 0, region, slot), (slot == 7 ? Rects{{0, 0, 256, 128}} : Rects{}));
  }
}

// Runs the call and reports which source file asserted, so a test can tell the intended table's
// check from one raised elsewhere. Other exceptions pass through and fail the test.
std::string AssertFileOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const XqAssertion& e) {
    // Keeps what follows the last slash. Without a slash find_last_of gives npos, and npos + 1
    // wraps to 0, so the whole name is kept.
    return e.file.substr(e.file.find_last_of('/') + 1);
  }
  return "no assertion";
}

TEST(ConstTables, IndexRulesAtTheEdges) {
  // The last row answers; one past it is an assertion naming the table's source.
  struct Edge {
    // Bare file name, as AssertFileOf returns it; moving a lookup to another source file means
    // changing its row.
    const char* file;
    std::function<void(uint32_t)> call;
    // The highest index that still answers, not the row count.
    uint32_t last;
  };
  // Lookups with a second argument hold it fixed, so each content list has its own row. Lookups
  // that answer a default out of range do not belong here, because the call with last + 1 has to
  // assert.
  const Edge edges[] = {
      {"ConstMission.cpp", [](uint32_t i) { ConstGetMission(i); }, 876},
      {"ConstSkill.cpp", [](uint32_t i) { ConstGetSkill(i); }, 3421},
      {"ConstSkill.cpp", [](uint32_t i) { ConstGetSkillGroupWord(i); }, 18},
      {"ConstFont.cpp", [](uint32_t i) { ConstGetFont(i); }, 119},
      {"ConstTxtStyle.cpp", [](uint32_t i) { ConstGetTextStyle(i); }, 14},
      {"ConstItem.cpp", [](uint32_t i) { ConstGetItemNamePartId(i); }, 548},
      {"ConstItem.cpp", [](uint32_t i) { ConstItemFormula(i); }, 1497},
      {"ConstItem.cpp", [](uint32_t i) { ConstGetItemRecord33(i); }, 32},
      {"ConstStore.cpp", [](uint32_t i) { ConstGetStoreItem(i); }, 99},
      {"ConstAttrib.cpp", [](uint32_t i) { ConstGetAttributeNameId(i); }, 50},
      {"ConstItemPvp.cpp", [](uint32_t i) { ConstGetPvpItemEntry(i); }, 389},
      {"ConstChar.cpp", [](uint32_t i) { ConstCharValueMap(i); }, 7},
      {"ConstEffect.cpp", [](uint32_t i) { ConstGetEffect(i); }, 2076},
      {"ConstEffect.cpp", [](uint32_t i) { ConstGetAura(i); }, 43},
      {"ConstCostume.cpp", [](uint32_t i) { ConstCostumeGetAura(i); }, 23},
      {"ConstCostume.cpp", [](uint32_t i) { ConstHeadgearGet(i, 0); }, 59},
      {"ConstAccount.cpp", [](uint32_t i) { ConstGetUpgradeRecord(i); }, 134},
      {"ConstAccount.cpp", [](uint32_t i) { ConstGetContentRecord(0, i); }, 44},
      {"ConstAccount.cpp", [](uint32_t i) { ConstGetContentRecord(1, i); }, 4},
      {"ConstAccount.cpp", [](uint32_t i) { ConstGetContentRecord(2, i); }, 2},
      {"ConstAccount.cpp", [](uint32_t i) { ConstGetContentRecord(3, i); }, 9},
  };
  for (const Edge& e : edges) {
    SCOPED_TRACE(std::string(e.file) + " last " + std::to_string(e.last));
    // The pair pins the bound from both sides: a limit one too low fails here, one too high fails
    // on the next line.
    EXPECT_EQ(AssertFileOf([&] { e.call(e.last); }), "no assertion");
    EXPECT_EQ(AssertFileOf([&] { e.call(e.last + 1); }), e.file);
  }
  // Rows numbered from 1: row 0 is outside.
  EXPECT_EQ(AssertFileOf([] { ConstGetUpgradeRecord(0); }), "ConstAccount.cpp");
  EXPECT_EQ(AssertFileOf([] { ConstCharText3(0); }), "ConstChar.cpp");
  // Ids equal the row number, so the valid range is 1 to 134 and the last index in the edge table
  // is also the record count.
  EXPECT_EQ(ConstGetUpgradeRecord(1)->id, 1u);
  EXPECT_EQ(ConstGetUpgradeRecord(134)->id, 134u);
  // Each number serves as the list's count and as its last id, because indexes start at 0 and ids
  // at 1. List 0 has 45 records, and index 44 holds id 45.
  const uint32_t lastIds[4] = {45, 5, 3, 10};
  for (uint32_t list = 0; list < 4; ++list) {
    // ASSERT stops the test here on a wrong count, before the next line uses that number as an
    // index.
    ASSERT_EQ(ConstGetContentCount(list), lastIds[list]);
    EXPECT_EQ(ConstGetContentRecord(list, lastIds[list] - 1)->id, lastIds[list]);
  }
}

TEST(ConstTables, LookupsThatAnswerADefaultBeyondTheirTable) {
  // These lookups do not assert. An index past the icon table answers like index 0; 174 is the
  // first such index, and 173 must differ from entry 0 to show that it is still a row of its own.
  EXPECT_EQ(ConstGetIconFileId(500), ConstGetIconFileId(0));
  EXPECT_EQ(ConstGetIconFileId(174), ConstGetIconFileId(0));
  EXPECT_NE(ConstGetIconFileId(173), ConstGetIconFileId(0));
  EXPECT_EQ(ConstGetIconPair(9), ConstGetIconPair(0));
  EXPECT_EQ(ConstGetIcon32(32), ConstGetIcon32(0));
  EXPECT_STREQ(ConstGetCountryCode(195), "US");
  // Past its end the country code is null while the country name is 0, so callers have to test the
  // code before using it as text.
  EXPECT_EQ(ConstGetCountryCode(196), nullptr);
  EXPECT_EQ(ConstGetCountryName(196), 0u);
  EXPECT_STREQ(ConstGetStateCode(60), "Ot");
  EXPECT_EQ(ConstGetStateCode(61), nullptr);
  // The categories sit just outside the tested borders 1 to 24 and 100 to 102, plus the largest
  // word. The next line takes the border values themselves, which must have texts other than the
  // default.
  for (uint32_t category : {0u, 25u, 99u, 103u, 0xFFFFFFFFu}) EXPECT_EQ(ConstGetObserveCategoryText(category), 100298u);
  for (uint32_t category : {1u, 24u, 100u, 102u}) EXPECT_NE(ConstGetObserveCategoryText(category), 100298u);
}

// The emblem count bounds the emblem lookup: every index below it is found
// and the count is the table's.
TEST(ConstTables, GuildEmblemCountIsTheEmblemTables) {
  ASSERT_EQ(ConstGetGuildEmblemCount(), 15u);
  for (uint32_t emblem = 0; emblem < ConstGetGuildEmblemCount(); ++emblem) {
    // second starts at 1 so that the expected 0 has to come from the call. word is filled but not
    // compared.
    uint32_t word = 0, second = 1;
    ConstGetGuildEmblem(emblem, &word, &second);
    EXPECT_EQ(second, 0u) << emblem;
  }
  uint32_t word = 0, second = 0;
  // The count itself, 15, is the first index outside the table.
  EXPECT_XQ_ASSERT(ConstGetGuildEmblem(ConstGetGuildEmblemCount(), &word, &second), "emblem");
}

TEST(ConstTables, CostumesByItemKeyAndGroup) {
  // Finding and getting are inverse: item key to row, then row back to the same key, first for
  // costumes and then for headgear.
  EXPECT_EQ(ConstCostumeFind(kGdCostumeItemKey, 0), kGdCostumeRow);
  EXPECT_EQ(ConstCostumeGet(kGdCostumeRow, 3, 0), kGdCostumeItemKey);
  EXPECT_EQ(ConstCostumeFindIndex(kGdHeadgearItemKey, 0), kGdHeadgearRow);
  EXPECT_EQ(ConstHeadgearGet(kGdHeadgearRow, 0), kGdHeadgearItemKey);
  // An unknown key, and key 0 that the empty rows hold, find nothing.
  for (uint32_t key : {0u, 1u, kGdCostumeItemKey + 100000}) {
    // Row 0 doubles as the answer for nothing found. Key 0 therefore must not match an empty row,
    // or the search would return that row's number instead.
    EXPECT_EQ(ConstCostumeFind(key, 0), 0u);
    EXPECT_EQ(ConstCostumeFindIndex(key, 0), 0u);
  }
  // Group 10 (an unknown profession) and group -1 (profession 0): no costume.
  for (uint32_t group : {10u, 0xFFFFFFFFu}) {
    // A group is the profession less one, so groups run from 0 to 9: profession 11 gives 10, and
    // profession 0 wraps to 0xFFFFFFFF. Both must answer 0 instead of asserting.
    EXPECT_EQ(ConstCostumeGet(kGdCostumeRow, 0, group), 0u);
    EXPECT_EQ(ConstHeadgearGet(kGdHeadgearRow, group), 0u);
    EXPECT_EQ(ConstCostumeFind(kGdCostumeItemKey, group), 0u);
    EXPECT_EQ(ConstCostumeFindIndex(kGdHeadgearItemKey, group), 0u);
  }
  // 44 means no aura: the edge test has 43 as the last index ConstGetAura accepts, so this value
  // must not be passed on to it.
  for (uint32_t row = 1; row <= 21; ++row) EXPECT_EQ(ConstCostumeGetAura(row), 44u);
  for (uint32_t row = 22; row <= 23; ++row) {
    EXPECT_EQ(ConstCostumeGetAura(row), 44u) << "an empty row shows no aura";
    for (uint32_t group = 0; group < 10; ++group) EXPECT_EQ(ConstCostumeGet(row, 0, group), 0u);
  }
}

TEST(ConstTables, AttributeCursorWalksAProfessionInOrder) {
  for (uint32_t profession = 1; profession <= 10; ++profession) {
    // The expected list comes from a plain scan over the attributes, independent of the cursor,
    // and is in ascending attribute order.
    std::vector<uint32_t> want;
    for (uint32_t a = 0; a < CONST_ATTRIB_COUNT; ++a)
      if (ConstAttribGetProfession(a) == profession) want.push_back(a);
    // Without this, two empty lists would compare equal and the walk would prove nothing.
    ASSERT_FALSE(want.empty()) << profession;
    std::vector<uint32_t> got;
    // The caller owns the cursor and must set it to the start value before each walk; the calls
    // then carry their position in it.
    uint32_t cursor = CONST_CURSOR_START;
    for (uint32_t a; (a = ConstAttribNextOfProfession(profession, &cursor)) != CONST_ATTRIB_NONE;) got.push_back(a);
    EXPECT_EQ(got, want) << profession;
    // Once done it stays done.
    EXPECT_EQ(ConstAttribNextOfProfession(profession, &cursor), CONST_ATTRIB_NONE);
  }
  // A profession without attributes: 51 at once, the cursor where it would be.
  uint32_t cursor = CONST_CURSOR_START;
  EXPECT_EQ(ConstAttribNextOfProfession(0, &cursor), CONST_ATTRIB_NONE);
  // Profession 0 sorts before 1 to 10, so its cursor stops at 0. Profession 11 sorts after them
  // and stops at the attribute count.
  EXPECT_EQ(cursor, 0u);
  cursor = CONST_CURSOR_START;
  EXPECT_EQ(ConstAttribNextOfProfession(11, &cursor), CONST_ATTRIB_NONE);
  EXPECT_EQ(cursor, CONST_ATTRIB_COUNT);
}

TEST(ConstTables, WorldMapCursorWalksAValueInOrder) {
  uint32_t walked = 0;
  uint32_t previous = 0;
  for (uint32_t value = 0; value <= 61; ++value) {
    uint32_t cursor = CONST_CURSOR_START;
    const ConstValueTextRec* last = nullptr;
    // last moves on only after the body has run, so inside the loop it is the record before r, and
    // null for the first one.
    for (const ConstValueTextRec* r; (r = ConstWorldMapNextOfValue(value, &cursor)) != nullptr; last = r) {
      EXPECT_EQ(r->value, value);
      // Records of one value must lie next to each other in memory; this compares addresses, not
      // contents.
      if (last) EXPECT_EQ(r, last + 1);
      ++walked;
    }
    EXPECT_EQ(ConstWorldMapNextOfValue(value, &cursor), nullptr);
    // The finishing position may not move back as the value rises, which holds when the records
    // are grouped in ascending order of value.
    EXPECT_GE(cursor, previous);
    previous = cursor;
  }
  // Each value is walked once and each record is checked to carry that value, so no record counts
  // twice. A record skipped in its run would lower the total.
  EXPECT_EQ(walked, 209u) << "every record is reached by its value";
}

TEST(ConstTables, TextFixupFindIsTheTextSystemsLookup) {
  struct Case {
    uint32_t hash, language, position;
    bool found;
  };
  const Case cases[] = {
      {0x45FB21B0, 0, 0, true},  {0x45FB21B0, 17, 1, true},  // language 18, position 2: everywhere
      {0x81FF8DB2, 5, 0, true},  {0x81FF8DB2, 5, 1, false},  // any language, one position
      {0x0EE05432, 4, 0, true},  {0x0EE05432, 3, 0, true},   // one word, two languages
      {0x0EE05432, 7, 0, false}, {0x0EE05432, 4, 1, false},  // rules of other languages only: none
      {0x0F42F2A2, 1, 0, true},  {0x0F42F2A2, 2, 0, false},
      {0x12345678, 0, 0, false},
  };
  for (const Case& c : cases) {
    const TextFixupRow* row = ConstTextFixupFind(c.hash, c.language, c.position);
    // Compares pointers: both lookups must return the very same row, or both null, so an equal row
    // in a second table would not do.
    EXPECT_EQ(row, TextFixupLookup(c.hash, c.language, c.position));
    EXPECT_EQ(row != nullptr, c.found) << std::hex << c.hash << " language " << c.language;
    if (row) EXPECT_EQ(row->hash, c.hash);
  }
}

// A skill code as the template decoder reads it, from the real tables.
int DecodeWithTables(const TemplateSkill& t) {
  StrCharArrayW code;
  // The template makes a round trip through its text code, and only the decoder's answer is
  // returned: 1 when it accepts, 0 when it refuses. The decoded copy and the result word are
  // dropped.
  TemplateSkillEncode(&t, &code);
  TemplateSkill back{};
  uint32_t result = 0;
  return TemplateSkillDecode(code.Data(), &back, &result);
}

TEST(ConstTables, TemplateDecoderReadsTheRealTables) {
  const uint32_t primary = 1, secondary = 2, third = 3;
  // Zeroed first, so the skill places not set below hold 0.
  TemplateSkill t{};
  t.primary = primary;
  t.secondary = secondary;
  // One skill each of the primary profession, the secondary profession and profession 0; the
  // decoder must accept this mix.
  t.skills[0] = kGdSkillOfProfession[primary];
  t.skills[1] = kGdSkillOfProfession[secondary];
  t.skills[2] = kGdSkillOfProfession[0];
  EXPECT_EQ(DecodeWithTables(t), 1);
  // Adds one skill to the template just accepted, so the refusal can only come from that skill.
  t.skills[3] = kGdSkillOfProfession[third];
  EXPECT_EQ(DecodeWithTables(t), 0) << "a skill of a third profession";
  const uint32_t own = ConstGetSkill(kGdSkillNotUsable)->profession;
  TemplateSkill unusable{};
  // The primary is set to the skill's own profession, so that a profession mismatch cannot cause
  // the refusal. A skill of profession 0 goes under profession 1, as the first template shows such
  // skills are accepted there.
  unusable.primary = own ? own : primary;
  unusable.skills[0] = kGdSkillNotUsable;
  EXPECT_EQ(DecodeWithTables(unusable), 0) << "a skill that may not stand in a template";
}

}  // namespace
