// Which content records the content page lists for an account, and as
// owned or not.
#include "Ui/ActEditApi.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Checks the filter that decides whether one content record is listed for an account, then the
// fill that turns whole tables into the major and minor lists, and last the game's real tables.
// The first two tests run literal cases, the second on small made-up tables whose text numbers
// show which record and which ownership state produced a line. PrintTo lets gtest show a failing
// line's fields; it stands outside the unnamed namespace because argument-dependent lookup would
// not find it in there.
void PrintTo(const ActEdLine& l, std::ostream* os) { *os << "{" << l.kind << ", " << l.text << ", " << l.value << "}"; }

namespace {

TEST(ActEdContentTest, RecordsAgainstAccounts) {
  // The cast comes before the shift because 0x40000000 is a 32-bit int, which cannot be shifted by
  // 32. The result is bit 62 alone.
  constexpr uint64_t kPlayTime = uint64_t(0x40000000) << 32;
  // Territory 2 and type 4 are numbers that the masks test as 1 << 2 and 1 << 4; 0x10 and 0x100
  // are already content and feature masks.
  const ActEdAccountBits usual = {2, 4, 0x10, 0x100};
  const ActEdAccountBits unknownTerritory = {-1, 4, 0x10, 0x100};
  const ActEdAccountBits highType = {2, 40, 0x10, 0x100};
  struct Case {
    const char* what;
    // Masks in order: territory, type, content, feature, then the feature bits that mean owned. A
    // zero mask sets no condition.
    ActEdContentRule rule;
    ActEdAccountBits account;
    ActEdContentRow row;
  };
  // Territory and type must each pass, but content and feature are alternatives: content 0x1
  // misses the account's 0x10, yet feature 0x100 still lists the record. The play-time case
  // matches on both feature and owned bits and still gives no row, while adding 0x10 to its
  // content mask makes it an ordinary record again.
  const Case cases[] = {
      {"no masks: every account", {0, 0, 0, 0, 0}, usual, ACT_ED_ROW_NOT_OWNED},
      {"no masks, unknown territory", {0, 0, 0, 0, 0}, unknownTerritory, ACT_ED_ROW_NOT_OWNED},
      {"owned by a shared feature bit", {0, 0, 0, 0, 0x300}, usual, ACT_ED_ROW_OWNED},
      {"territory bit held", {1u << 2, 0, 0, 0, 0}, usual, ACT_ED_ROW_NOT_OWNED},
      {"territory bit missing", {1u << 3, 0, 0, 0, 0}, usual, ACT_ED_ROW_NONE},
      {"unknown territory has no bit", {~0u, 0, 0, 0, 0}, unknownTerritory, ACT_ED_ROW_NONE},
      {"type bit held", {0, 1u << 4, 0, 0, 0}, usual, ACT_ED_ROW_NOT_OWNED},
      {"type bit missing", {0, 1u << 5, 0, 0, 0}, usual, ACT_ED_ROW_NONE},
      {"type above 31 has no bit", {0, ~0u, 0, 0, 0}, highType, ACT_ED_ROW_NONE},
      {"content bit shared", {0, 0, 0x30, 0, 0}, usual, ACT_ED_ROW_NOT_OWNED},
      {"feature bit shared", {0, 0, 0x1, 0x100, 0}, usual, ACT_ED_ROW_NOT_OWNED},
      {"neither shared", {0, 0, 0x1, 0x1, 0}, usual, ACT_ED_ROW_NONE},
      {"play-time record adds nothing", {0, 0, kPlayTime, 0x100, 0x100}, usual, ACT_ED_ROW_NONE},
      {"play-time high word with a low word", {0, 0, kPlayTime | 0x10, 0, 0}, usual, ACT_ED_ROW_NOT_OWNED},
  };
  for (const Case& c : cases) EXPECT_EQ(ActEdContentRowFor(c.rule, c.account), c.row) << c.what;
}


// Small tables: list 1 (the major list) holds one record for territory 2,
// list 0 one record for everyone, list 2 one record nobody ever sees, list 3
// one record owned with feature bit 0x1; upgrade 2 is counted.
const ConstContentRec kActEdFillList0[] = {{1, 0, 0, 0, 0, 0x1, 1, 500, 501, 0}};
const ConstContentRec kActEdFillList1[] = {{1, 1u << 2, 0, 0, 0, 0x1, 2, 510, 511, 0}};
// Its masks are all zero, so it would match any account; the count of 0 given for list 2 below
// keeps it out. A line with text 520 would mean that count was ignored.
const ConstContentRec kActEdFillList2[] = {{1, 0, 0, 0, 0, 0, 3, 520, 521, 0}};
// Content mask 0x8 hides this record from accounts without that bit. Feature bit 0x1 then picks
// text 531 over 530.
const ConstContentRec kActEdFillList3[] = {{1, 0, 0, 0x8, 0, 0x1, 4, 530, 531, 0}};
const ConstUpgradeRec kActEdFillUpgrades[] = {{1, 600, 0}, {2, 601, 1}, {3, 602, 0}};
// Upgrade 1 is held zero times and must give no line; 2 gives text 601 with count 5, and 3 gives
// plain text 602 with value 0.
uint32_t ActEdFillUpgradesHeld(uint32_t id) { return id == 2 ? 5 : id == 3 ? 1 : 0; }

std::vector<ActEdLine> ActEdFillLines(const Array<ActEdLine>& lines) {
  return std::vector<ActEdLine>(lines.begin(), lines.end());
}

TEST(ActEdContentTest, ListsForAnAccount) {
  constexpr uint32_t kRestrict = 777;
  const ActEdContentTables tables = {
      {kActEdFillList0, kActEdFillList1, kActEdFillList2, kActEdFillList3}, {1, 1, 0, 1}, kActEdFillUpgrades, 3};
  const ActEdLine restrict = {ACT_ED_LINE_TEXT, kRestrict, 0}, trial = {ACT_ED_LINE_TEXT, 125, 0},
                  noMinor = {ACT_ED_LINE_TEXT, 124, 0};
  struct Case {
    const char* what;
    ActEdAccountBits bits;
    bool upgrades;
    std::vector<ActEdLine> major, minor;
  };
  // Territory 5 fails list 1's mask of 1 << 2, which empties the major list. What fills it then
  // depends on list 3: a visible but unowned record gives string 125, none visible gives the
  // restriction text.
  const Case cases[] = {
      {"territory 2, owning bit 0x1: major from list 1, minor from lists 0 and 3",
       {2, 0, 0x8, 0x1},
       false,
       {{ACT_ED_LINE_CHAPTER, 511, 2}},
       {{ACT_ED_LINE_CHAPTER, 501, 1}, {ACT_ED_LINE_CHAPTER, 531, 4}}},
      {"list 3 not owned, no major row: string 125",
       {5, 0, 0x8, 0},
       false,
       {trial},
       {{ACT_ED_LINE_CHAPTER, 500, 1}, {ACT_ED_LINE_CHAPTER, 530, 4}}},
      {"list 3 not owned beside a major row: no string 125",
       {2, 0, 0x8, 0},
       false,
       {{ACT_ED_LINE_CHAPTER, 510, 2}},
       {{ACT_ED_LINE_CHAPTER, 500, 1}, {ACT_ED_LINE_CHAPTER, 530, 4}}},
      {"nothing in the major list: the restriction text; upgrades after the lists",
       {5, 0, 0, 0},
       true,
       {restrict},
       {{ACT_ED_LINE_CHAPTER, 500, 1}, {ACT_ED_LINE_COUNTED, 601, 5}, {ACT_ED_LINE_TEXT, 602, 0}}},
      {"play-time account: an empty major list waits for the play time",
       {5, 0, ACT_ED_PLAY_TIME, 0},
       false,
       {},
       {{ACT_ED_LINE_CHAPTER, 500, 1}}},
  };
  for (const Case& c : cases) {
    Array<ActEdLine> major, minor;
    // A null lookup stands for an account without upgrades.
    ActEdContentFill(tables, {c.bits, c.upgrades ? ActEdFillUpgradesHeld : nullptr, kRestrict}, &major, &minor);
    EXPECT_EQ(ActEdFillLines(major), c.major) << c.what;
    EXPECT_EQ(ActEdFillLines(minor), c.minor) << c.what;
  }
  // With no records at all, the minor list says so.
  const ActEdContentTables empty = {};
  Array<ActEdLine> major, minor;
  ActEdContentFill(empty, {{0, 0, 0, 0}, nullptr, kRestrict}, &major, &minor);
  EXPECT_EQ(ActEdFillLines(major), std::vector<ActEdLine>{restrict});
  EXPECT_EQ(ActEdFillLines(minor), std::vector<ActEdLine>{noMinor});
}

// The game's own tables are well formed: every record names a chapter, and
// list 0 holds the play-time record, which no account is shown.
TEST(ActEdContentTest, GameTablesHoldThePlayTimeRecord) {
  const ActEdContentTables tables = ActEdContentConstTables();
  uint32_t playTime = 0;
  for (uint32_t list = 0; list < CONST_CONTENT_LISTS; ++list)
    for (uint32_t i = 0; i < tables.counts[list]; ++i) {
      EXPECT_LT(tables.lists[list][i].chapter, 6u) << list << " " << i;
      // The comparison adds 1 for a record whose content mask is exactly the play-time value, so a
      // mask with further bits is not counted.
      playTime += tables.lists[list][i].contentMask == ACT_ED_PLAY_TIME;
    }
  EXPECT_EQ(playTime, 1u);
}

}  // namespace
