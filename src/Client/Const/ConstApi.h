#pragma once
// The game's constant tables: rules that never change while the program runs
// (maps, skills, items, attributes, professions, effects, costumes, composite
// layouts...). Every table is read-only data compiled into the program, read
// through one small lookup per table by index. An index outside a table is a
// programming error (a fatal assertion naming the table's source file) unless
// the lookup below says it answers null, 0 or a default row: callers holding
// a number from a server check it against the table's size first.
//
// The data is generated at build time from tools/gamedata (one source per
// theme); the lookups live in Const<Theme>.cpp.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <cstddef>
#include <cstdint>

struct TextFixupRow;

constexpr uint32_t CONST_TEXT_NONE = 100298;   // text id: no text
constexpr uint32_t CONST_MAP_COUNT = 877;      // map ids 0 to 876
constexpr uint32_t CONST_MAP_NONE = 877;
constexpr uint32_t CONST_SKILL_COUNT = 3422;   // skill ids 0 to 3421
constexpr uint32_t CONST_SKILL_NONE = 3422;
constexpr uint32_t CONST_EFFECT_COUNT = 2077;  // effect ids 0 to 2076
constexpr uint32_t CONST_EFFECT_NONE = 2077;
constexpr uint32_t CONST_ATTRIB_COUNT = 51;    // attributes 0 to 50
constexpr uint32_t CONST_ATTRIB_NONE = 51;
constexpr uint32_t CONST_PROFESSION_COUNT = 11;  // professions 0 (none) to 10
constexpr uint32_t CONST_AURA_COUNT = 44;
constexpr uint32_t CONST_AURA_NONE = 44;

// A cursor before its first call: the walk starts with a binary search.
constexpr uint32_t CONST_CURSOR_START = 0xFFFFFFFFu;

// ---- ConstMission --------------------------------------------------------------------------
enum ConstMissionWord : uint32_t {
  MISSION_W_CLASS_A = 0,       // 0-5, read by the mission client
  MISSION_W_ZONE_CLASS = 1,    // 0-9; 5 and 6 are the zoned classes
  MISSION_W_ZONE_SUBKIND = 2,  // 0-27; 0, 2, 4, 5 or 6 where word 1 is 5 or 6
  MISSION_W_KIND = 3,          // map kind 0-21
  MISSION_W_FLAGS = 4,
  MISSION_W_LOADING_FILE = 5,  // file id of the loading picture
  MISSION_W_PARTY_A = 6,       // 1-8
  MISSION_W_PARTY_MAX = 7,     // 1-12
  MISSION_W_PARTY_SUB = 8,     // 1 or 4
  MISSION_W_PARTY_B = 9,       // 1-12
  MISSION_W_WORLD_A = 10,      // 0-18
  MISSION_W_WORLD_B = 11,      // 0, 1 or 4
  MISSION_W_LEVEL_MIN = 12,    // 1 or 20
  MISSION_W_LEVEL_MAX = 13,    // 10-20
  MISSION_W_WORLD_C = 14,      // 502-1440
  MISSION_W_RELATED_MAP = 15,  // map id, 877 none
  MISSION_W_POS_X = 16,
  MISSION_W_POS_Y = 17,
  MISSION_W_RECT1 = 18,        // left, top, right, bottom
  MISSION_W_RECT2 = 22,
  MISSION_W_WORLD_IMAGE = 26,  // file id
  MISSION_W_SMALL_A = 27,      // 0-25
  MISSION_W_SMALL_B = 28,      // 0-11
  MISSION_W_NAME = 29,         // text id
  MISSION_W_DESC = 30,         // text id
  MISSION_WORDS = 31,
};
struct ConstMissionRec {
  uint32_t words[MISSION_WORDS];
};
static_assert(sizeof(ConstMissionRec) == 31 * 4);

struct ConstMissionGroupRec {
  uint32_t maps[3];  // 877 none
  uint32_t count;
  const uint32_t* list;
};
constexpr uint32_t CONST_MISSION_GROUP_COUNT = 6;

const ConstMissionRec* ConstGetMission(uint32_t map);                // 0-876
const ConstMissionGroupRec* ConstMissionHomeMaps(uint32_t group);     // 0-5
const uint32_t* ConstMissionRegionList(uint32_t group, uint32_t* count);  // 0-5
// Tests and benchmarks: a group's location list replaced by the caller's
// (kept by pointer) until set again; a null list gives the table's back.
void ConstMissionTestSetRegionList(uint32_t group, const uint32_t* list, uint32_t count);

// ---- ConstSkill ----------------------------------------------------------------------------
enum : uint32_t {
  SKILL_F_SHOW_COST = 1u << 0,       // cost at offset 52 shown
  SKILL_F_ONE_PER_BAR = 1u << 2,
  SKILL_F_REPEATABLE = 1u << 4,      // the same skill more than once on a bar
  SKILL_F_THREE_PER_BAR = 1u << 19,
  SKILL_F_BIT23 = 1u << 23,
};
// The record as the program reads it: 160 bytes, every field at its offset.
struct ConstSkillRec {
  uint32_t id;             // 0
  uint32_t word1;          // 4
  uint8_t campaign;        // 8: 0-5
  uint8_t pad9[3];
  uint32_t type;           // 12: 0-29
  uint32_t flags;          // 16
  uint32_t flags2;         // 20
  uint32_t word6, word7, word8;  // 24-35
  uint32_t flags3;         // 36
  uint8_t profession;      // 40: 0-10
  uint8_t attribute;       // 41: 0-50, 51 none
  uint8_t skillClass;      // 42: classes 5 and 6 exclude each other on a bar
  uint8_t title;           // 43: the title the skill's rank follows, 0-47; 48 none
  uint32_t counterpart;    // 44: 3422 none
  uint8_t byte48, byte49;
  uint8_t comboState;      // 50: the combo state an attack skill provides, 0 none
  uint8_t usable;          // 51: 1 may stand in a template
  uint8_t cost;            // 52
  uint8_t costClass;       // 53: 0-18, index of ConstGetSkillGroupWord
  uint8_t extraCost;       // 54
  uint8_t byte55;
  uint16_t adrenaline;     // 56
  uint16_t targetKind;     // 58: the character client's target filter kind; 0 takes no target
  float activation;        // 60: seconds
  uint32_t word64;
  uint32_t desc1[2];       // 68, 72: ranks 0 and 15
  uint32_t recharge;       // 76: seconds; 0 and 0x7FFFFFFF not shown
  uint32_t word80, word84, word88;
  uint32_t desc2[2];       // 92, 96
  uint32_t desc3[2];       // 100, 104
  uint32_t word108, word112;
  uint32_t effects[6];     // 116-136: 2077 none
  uint32_t iconFile;       // 140
  uint32_t altIconFile;    // 144: 0 none
  uint32_t nameId;         // 148
  uint32_t word152;        // text id of the concise description
  uint32_t descId;         // 156
};
static_assert(sizeof(ConstSkillRec) == 160);
static_assert(offsetof(ConstSkillRec, profession) == 40 && offsetof(ConstSkillRec, counterpart) == 44);
static_assert(offsetof(ConstSkillRec, usable) == 51 && offsetof(ConstSkillRec, adrenaline) == 56);
static_assert(offsetof(ConstSkillRec, effects) == 116 && offsetof(ConstSkillRec, descId) == 156);

constexpr uint32_t CONST_SKILL_COST_CLASSES = 19;
const ConstSkillRec* ConstGetSkill(uint32_t skill);  // 0-3421
int32_t ConstGetSkillGroupWord(uint32_t costClass);  // 0-18

// The value of a skill's description between its rank-0 and rank-15 bounds
// (signed words of the record) at an attribute rank; never below 0.
uint32_t ConstSkillValueAtRank(uint32_t rank, uint32_t low, uint32_t high);
// Using a skill of these types (or with SKILL_F_BIT23) leaves the character moving.
bool ConstSkillTypeKeepsMoving(uint32_t type);
// The slots of `bar` (eight skill ids, each 0-3421) that forbid putting
// `skill` into `slot` 0-7: bit i set for each.
uint32_t ConstSkillBarConflicts(uint32_t skill, uint32_t slot, const uint32_t bar[8]);
bool ConstIsSealedDeckMap(uint32_t map);
// Maps where the player may use skills of campaigns the account lacks.
bool ConstIsOpenSkillMap(uint32_t map);
// The stance codes "nonc" and "nonn".
bool ConstIsNonStanceCode(uint32_t code);

// ---- ConstText, ConstFont, ConstTxtStyle, ConstEula, ConstChapter ----------------------------
constexpr uint32_t CONST_TEXT_LANGUAGES = 18;      // 0-17
constexpr uint32_t CONST_LANGUAGE_FILE_COUNT = 99;
// The 99 string files of a language (0-17), in the short archive-name form.
const wchar* const* ConstGetLanguageFiles(uint32_t language);
struct ConstStringSourceRec {
  uint32_t count;                 // string ids
  const uint32_t* securedBits;    // bit id mod 32 of word id / 32
};
const ConstStringSourceRec* ConstGetStringSource();

struct ConstFontRec {
  uint32_t head[4];    // class and index
  uint32_t sizes[2];
  const wchar* files[13];  // short archive names, some null
};
constexpr uint32_t CONST_FONT_COUNT = 120;
const ConstFontRec* ConstGetFont(uint32_t font);  // 0-119
struct ConstUnicodeRange {
  uint32_t first, last;
};
const ConstUnicodeRange* ConstGetUnicodeRanges(uint32_t* count);  // 14 pairs

struct ConstTextStyleRec {
  uint32_t index, fontClass, flags, red, green, blue;
  const char* name;  // empty for the styles without one
};
constexpr uint32_t CONST_TEXT_STYLE_COUNT = 15;
const ConstTextStyleRec* ConstGetTextStyle(uint32_t style);  // 0-14

struct ConstEulaRec {
  uint32_t index;
  uint32_t pageCount;
  const wchar* files[11];  // one per language column; languages share files
};
const ConstEulaRec* ConstGetEula(uint32_t page);  // 0-6

uint32_t ConstGetChapterWordA(uint32_t chapter);  // 0-5
uint32_t ConstGetChapterWordB(uint32_t chapter);
uint32_t ConstGetChapter(uint32_t chapter);

// ---- Credits ----------------------------------------------------------------------------------
// The credit rows, sorted by chapter: the chapter, then the heading, the
// subheading, the single-column and the two-column text ids (100298: none).
constexpr uint32_t CONST_CREDIT_ROWS = 209;
struct ConstCreditRec {
  uint32_t chapter, heading, subheading, single, twoColumn;
};
static_assert(sizeof(ConstCreditRec) == 5 * 4);
// The rows of a chapter in table order: start with *cursor = 0; each call
// answers the next row of the chapter (null once past them) and moves the
// cursor to that row's table index + 1.
const ConstCreditRec* CreditsRowNext(uint32_t chapter, uint32_t* cursor);

// ---- ConstItem -----------------------------------------------------------------------------
uint32_t ConstGetItemWord(uint32_t index);         // 0-13
uint32_t ConstGetItemNamePartId(uint32_t part);    // 0-548
uint32_t ConstGetItemModWord(uint32_t index);      // 0-353
// The 5 colour bytes of dye 0-13 at level 0-49.
const uint8_t* ConstGetItemColorBytes(uint32_t dye, uint32_t level);
struct ConstItemFormulaRec {
  float value;
  uint32_t a, b;
  uint32_t count;
  const uint32_t* list;
};
const ConstItemFormulaRec* ConstItemFormula(uint32_t index);  // 0-1497
struct ConstItemTypeRec {
  uint32_t nameId, flag, value;
};
const ConstItemTypeRec* ConstGetItemType(uint32_t type);  // 0-40
// Each list starts with its count.
// The book table: one row per book kind 0-32. A page entry: the item model
// that becomes the page (-1: none needed), its index, its flags (bit 0 the
// picture is a composite portrait, else an archive file; bit 1 drawn small;
// bit 2 can be taken out) and its picture (0 none).
struct ConstBookPageRec {
  uint32_t model, index, flags, picture;
};
static_assert(sizeof(ConstBookPageRec) == 16);
struct ConstItemRecord33 {
  uint32_t kind;          // 33: the row holds no book
  uint32_t layout;        // 0-3; 4 in a row without a book
  uint32_t bookFlags;     // bit 1: the book action button
  uint32_t coverText;     // 100298 none
  uint32_t coverPicture;  // archive file id, 0 none
  const ConstBookPageRec* pages;
  const ConstBookPageRec* pagesEnd;
};
const ConstItemRecord33* ConstGetItemRecord33(uint32_t index);  // 0-32
// Upgrade value of (a 1-5, b 0-10, c 0-5); `second` (may be null) receives
// the parallel table's value.
uint32_t ConstGetItemUpgrade(uint32_t a, uint32_t b, uint32_t c, uint32_t* second);
// The item a new character of (campaign 1-5, profession 0-10) wears in slot
// 0-5, with its custom-dye flag; item 0 none. The campaign and profession come
// from servers' summaries: outside those ranges, logged and no item.
struct ConstDefaultItem {
  uint32_t itemId;
  uint32_t customDye;
};
ConstDefaultItem ConstGetDefaultItem(uint32_t campaign, uint32_t profession, uint32_t slot);

// ---- ConstStore ----------------------------------------------------------------------------
struct ConstStoreItemRec {
  uint32_t index;
  uint32_t categoryQuantity;  // low byte the shop, second byte the most an account may buy
  uint32_t cls;               // the price region: 0 any, 1-6
  uint32_t nameId, descId;
  uint32_t titleId;
  uint32_t layoutKind;        // 0-3
  uint32_t pictureFiles[4];   // 0 the tile picture, 3 the large one; 0 none
};
constexpr uint32_t CONST_STORE_ITEM_COUNT = 100;
const ConstStoreItemRec* ConstGetStoreItem(uint32_t index);  // 0-99
uint32_t ConstStoreCategoryCount();
// The store items of a category (0 to count - 1), in the index sorted by
// category: [*first, *last).
void ConstStoreCategory(uint32_t category, const ConstStoreItemRec* const** first,
                        const ConstStoreItemRec* const** last);
uint32_t ConstStoreRank(uint32_t a, uint32_t type);

// ---- ConstAttrib ---------------------------------------------------------------------------
uint32_t ConstAttribGetProfession(uint32_t attrib);  // 0-50
uint32_t ConstGetAttributeNameId(uint32_t attrib);
uint32_t ConstGetAttributeDescId(uint32_t attrib);
bool ConstAttribIsPrimaryOnly(uint32_t attrib);
// Walks the attributes of a profession in order: start with *cursor =
// CONST_CURSOR_START; each call answers the next attribute and moves the
// cursor, 51 when none is left (the cursor then stays where the profession's
// records would be).
uint32_t ConstAttribNextOfProfession(uint32_t profession, uint32_t* cursor);

// ---- ConstTitle, ConstHero, ConstColorSkin, ConstColorHair -----------------------------------
struct ConstTitleRec {
  uint32_t index, nameId;
};
const ConstTitleRec* ConstGetTitle(uint32_t title);  // 0-47
struct ConstHeroRec {
  uint32_t index, a, b, nameId, textA, textB;
};
const ConstHeroRec* ConstGetHero(uint32_t hero);  // 0-37
uint32_t ConstGetSkinColorFlag(uint32_t colour);  // 0-160: 1 or 0
uint32_t ConstGetHairColorFlag(uint32_t colour);  // 0-242
// The colours (5 bytes each) a body kind 0-3 and profession 0-10 may take,
// from the first or the second set; *count receives their number.
const uint8_t* ConstGetSkinColor(uint32_t body, bool secondSet, uint32_t profession, uint32_t* count);
const uint8_t* ConstGetHairColor(uint32_t body, bool secondSet, uint32_t profession, uint32_t* count);

// ---- ConstItemPvp --------------------------------------------------------------------------
// A PvP item by its words: 0 the model (not 0: offered), 1 the name, 2 the
// item type, 3 the colour byte, 4 the profession (11: any), 5 the chapter
// (also the composer's flags), 6 the flag word (the icon's flag byte and the
// kinds the item lists under), 7 and 8 its modifier words.
struct ConstPvpItemRec {
  uint32_t itemId, nameId, kind, value1, value2, flags, mask, count;
  const uint32_t* list;
};
const ConstPvpItemRec* ConstGetPvpItem(uint32_t index);  // 0-339
// An upgrade by its words: 0 the model (not 0: offered), 2 the item type it
// fits (0: any armour), 3 the chapter, 4 the kind mask (its low byte the
// icon's flags), 5 bit 0 excluded, 6 the profession (11: any), 7 the sort
// key, 8 the name.
struct ConstPvpItemEntryRec {
  uint32_t words[4];
  uint32_t mask;  // tested against the list type
  uint32_t flags, profession, sortKey, nameId, spare;
};
const ConstPvpItemEntryRec* ConstGetPvpItemEntry(uint32_t index);  // 0-389

// ---- ConstWorldMap, ConstFeat, ConstWorld ----------------------------------------------------
struct ConstValueTextRec {
  uint32_t value;
  uint32_t textIds[2];
};
// As the attribute walk over the 209 records sorted by value; null when no
// further record has the value.
const ConstValueTextRec* ConstWorldMapNextOfValue(uint32_t value, uint32_t* cursor);
// The text of a world-map cell (x, y) in the first, second or third grid of
// row 0-8 (the grids sized by the row's world record); null for rows 7 and
// 8 and for a cell without text.
const wchar* ConstWorldMapRegionText(uint32_t row, uint32_t x, uint32_t y);
const wchar* ConstWorldMapAreaText(uint32_t row, uint32_t x, uint32_t y);
const wchar* ConstWorldMapZoneText(uint32_t row, uint32_t x, uint32_t y);
// Whether cell (x, y) of grid 0 (detail), 1 (base) or 2 (explored) of a row
// has an entry in its list (a list may stop short of its grid).
bool ConstWorldMapHasTileText(uint32_t grid, uint32_t row, uint32_t x, uint32_t y);
struct ConstFeatRec {
  uint32_t index, count, textId, value;
};
const ConstFeatRec* ConstGetFeat(uint32_t feat);  // 0-12
struct ConstWorldRec {
  uint32_t words[12];  // kind, cell counts and sizes, offsets, world-map pixel sizes
};
const ConstWorldRec* ConstGetWorld(uint32_t world);  // 0-8
// Icon file ids: any index; beyond the table, entry 0.
const uint32_t* ConstGetIconFileId(uint32_t icon);
uint32_t ConstGetIconCount();  // 174
const uint32_t* ConstGetIconPair(uint32_t icon);  // two file ids
uint32_t ConstGetIconPairCount();  // 9
const uint32_t* ConstGetIcon32(uint32_t icon);
uint32_t ConstGetIcon32Count();  // 32

// ---- ConstKey, ConstTime -------------------------------------------------------------------
constexpr uint32_t CONST_KEY_ACTION_COUNT = 117;
const uint32_t* ConstGetDefaultKeyMap();  // one key code per game action
uint32_t ConstGetWeekdayNameId(uint32_t day, bool abbreviated);    // 0-6
uint32_t ConstGetMonthNameId(uint32_t month, bool abbreviated);    // 1-12

// Key names as encoded texts: the printed character of a printable key,
// a numbered text for numbered keys, the key's own text otherwise.
const wchar* ConstGetKeyName(uint32_t code);     // 0-297
// The description text of a game action 128-297; others are fatal.
const wchar* ConstGetActionDescription(uint32_t action);
const wchar* ConstGetExtKeyName(uint32_t code);  // 128-297

// Encoded texts of times, durations and dates (file times).
const wchar* ConstFormatClock(uint32_t seconds);         // mm:ss, or hh:mm:ss from one hour
const wchar* ConstFormatHoursMinutes(uint32_t seconds);
const wchar* ConstFormatDuration(uint32_t seconds);      // in its largest unit
// A duration already split (TimeSplitDuration): {unit, count}; a unit past years is a caller's fault.
const wchar* ConstFormatTimeAlias(const uint32_t split[2]);
enum : uint32_t {
  CONST_TIME_24_HOUR = 1u << 0,
  CONST_TIME_SHORT = 1u << 1,  // not with CONST_TIME_24_HOUR
  CONST_TIME_TWO_DIGIT_HOUR = 1u << 2,
  CONST_TIME_SECOND_CONVERSION = 1u << 3,  // the time as it is, not the local time
};
const wchar* ConstFormatTime(uint32_t flags, uint64_t fileTime);
const wchar* ConstFormatDateLong(uint64_t fileTime);
const wchar* ConstFormatDateShort(bool flag, uint64_t fileTime);

// ---- ConstChar -----------------------------------------------------------------------------
uint32_t ConstGetProfessionNameId(uint32_t profession);     // 0-10
uint32_t ConstGetProfessionAltNameId(uint32_t profession);
uint32_t ConstGetProfessionThirdTextId(uint32_t profession);
uint32_t ConstGetProfessionChapter(uint32_t profession);
uint32_t ConstGetCharKindWord(uint32_t kind);  // 0-3
uint32_t ConstCharText9(uint32_t index);       // 0-8
uint32_t ConstCharText14A(uint32_t index);     // 0-13
uint32_t ConstCharText14B(uint32_t index);
uint32_t ConstCharText12A(uint32_t index);     // 0-11
uint32_t ConstCharText12B(uint32_t index);
uint32_t ConstCharText3(uint32_t index);       // 1-3
uint32_t ConstCharValueMap(uint32_t value);    // 0-7
// Appearance choices by feature 0-7 (only 0, 1, 2 and 7 have any), variant
// 0-2, profession 1-10 and sex 0-1. The character-creation window lists the
// variants a profession offers one after another in one flat index; some
// variants list their choices in an order of their own. A flat index past
// the list (32 and above included) counts as 0.
uint32_t ConstGetAppearanceCount(uint32_t feature, uint32_t variant, uint32_t profession, uint32_t sex);
uint32_t ConstAppearanceFlatTotal(uint32_t feature, uint32_t profession, uint32_t sex);
uint32_t ConstAppearanceVariantOffset(uint32_t feature, uint32_t profession, uint32_t sex, uint32_t variant);
uint32_t ConstAppearanceVariantOfFlat(uint32_t feature, uint32_t profession, uint32_t sex, uint32_t flat);
uint32_t ConstAppearanceIndexOfFlat(uint32_t feature, uint32_t profession, uint32_t sex, uint32_t flat);
uint32_t ConstAppearanceFlatOf(uint32_t feature, uint32_t profession, uint32_t sex, uint32_t variant,
                               uint32_t index);

constexpr uint32_t CONST_COUNTRY_COUNT = 196;
constexpr uint32_t CONST_STATE_COUNT = 61;
// Null (0 for the text) beyond the table.
const char* ConstGetCountryCode(uint32_t country);
uint32_t ConstGetCountryName(uint32_t country);
const char* ConstGetStateCode(uint32_t state);
uint32_t ConstGetStateName(uint32_t state);

// ---- ConstAccount --------------------------------------------------------------------------
// The account-management window's content lists (0-3: 45, 5, 3 and 10
// records) and upgrades (ids 1 to 134).
// A content record is listed for accounts its masks take (territory and
// account-type bits, 0 for any; content or feature bits shared, both 0 for
// any), as owned when the account's features share a bit with ownedMask;
// its texts take the chapter's name.
struct ConstContentRec {
  uint32_t id, territoryMask, typeMask;
  uint64_t contentMask, featureMask, ownedMask;
  uint32_t chapter;  // 0-5
  uint32_t notOwnedText, ownedText;
  uint32_t iconFile;
};
constexpr uint32_t CONST_CONTENT_LISTS = 4;
uint32_t ConstGetContentCount(uint32_t list);
const ConstContentRec* ConstGetContentRecord(uint32_t list, uint32_t index);
struct ConstUpgradeRec {
  uint32_t id, text;
  uint32_t counted;  // 1: the account holds a number of it, shown with the text
};
constexpr uint32_t CONST_UPGRADE_COUNT = 134;
const ConstUpgradeRec* ConstGetUpgradeRecord(uint32_t id);  // 1-134

// The text of a kind of account 0-131.
uint32_t ConstGetAccountKindTextId(uint32_t kind);
// Texts of an account code.
uint32_t ConstGetAccountCodeTextId(uint32_t code);
uint32_t ConstGetAccountCodeTitleId(uint32_t code);
uint32_t ConstGetAccountCodeBodyId(uint32_t code);
// The three text ids of row 0-9 as an account code shows them.
void ConstGetAccountRow(uint32_t row, uint32_t code, uint32_t ids[3]);
uint32_t ConstGetAccountCodeFileId(uint32_t code);  // 0 for codes without a file
struct ConstAccountType {
  uint32_t kind;
  uint32_t value1, value2;  // the text's parameters 1 and 2
};
const wchar* ConstGetAccountTypeTextId(const ConstAccountType* account);

// ---- ConstSealedDeck -----------------------------------------------------------------------
// Appends the deck a seed deals (nothing for seed 0): profession 1-10, 11 for
// every profession (then the common skills), 0 for the common skills alone.
void SealedDeckBuild(Array<uint32_t>* out, uint32_t seed, uint32_t size, uint32_t profession, bool noSecondary);
// The skill panel's form: the pool's five switches (its boolean preferences,
// all on unless changed) choose nothing the draw knows of, so they deal the
// whole deck, secondary picks included.
inline void SealedDeckBuild(Array<uint32_t>* out, uint32_t seed, uint32_t size, const uint32_t* /*switches*/,
                            uint32_t profession) {
  SealedDeckBuild(out, seed, size, profession, false);
}
// Whether a deck of 20 with that seed holds the skill in the profession's
// (0-10) main part, or its secondary part when `secondary`.
bool SealedDeckContains(uint32_t skill, uint32_t seed, uint32_t profession, bool secondary);
// This week's entries of the sign-in news rotations.
uint32_t ConstWeeklyRotationA();
uint32_t ConstWeeklyRotationB();
// The same at a given minute stamp (minutes since 2001).
uint32_t ConstWeeklyRotationAAt(uint32_t minuteStamp);
uint32_t ConstWeeklyRotationBAt(uint32_t minuteStamp);

// ---- ConstColor ----------------------------------------------------------------------------
// Teams 1-7; teams above 7 answer team 7's row; team 0 is a caller's error.
uint32_t ConstGetTeamColor(uint32_t team);   // ARGB
uint32_t ConstGetTeamColor2(uint32_t team);
uint32_t ConstGetTeamNameId(uint32_t team);  // above 7: the text of any other team
struct ConstColorRecord {
  float v[5];  // colour-matrix values
};
const ConstColorRecord* ConstGetColor(uint32_t team);
uint32_t ConstPackColorPair(uint32_t a, uint32_t b);  // a, b 0-15
void ConstUnpackColorPair(uint32_t code, uint32_t* a, uint32_t* b);  // 0-255
ConstColorRecord ConstColorRecordOfPair(uint32_t a, uint32_t b);
ConstColorRecord ConstGetColorRecord(uint32_t code);

// ---- ConstTournament, ConstObserve, ConstGuild, ConstItemColor --------------------------------
uint32_t ConstGetTournamentWord(uint32_t index);  // 0-31
uint32_t ConstGetObserveWord(uint32_t index);     // 0-9
// Categories 1-24 and 100-102; 100298 for any other (no assertion).
uint32_t ConstGetObserveCategoryText(uint32_t category);
// Emblem 0-14: its word; *second is 0.
void ConstGetGuildEmblem(uint32_t emblem, uint32_t* word, uint32_t* second);
uint32_t ConstGetGuildEmblemCount();
uint32_t ConstGetDefaultDyeId(uint32_t index);  // 0 beyond 7
// The colour of a dye record's hue, saturation and lightness bytes (2-4).
void ConstDyeColorToRgb(const uint8_t record[5], uint8_t rgb[3]);
// The five colour values of a dye record's bytes.
void ConstUnpackDyeColor(const uint8_t bytes[5], float out[5]);
constexpr uint32_t CONST_ITEM_DYE_LIST = 0x20000000;  // item flag: the dye value lists dye numbers
// The five colour values of an item's dye value: with CONST_ITEM_DYE_LIST up
// to four dye numbers 1-13 (4 bits each, from the lowest; a value below 16
// is one dye) mixed; otherwise five packed fields. Levels above 49 count as 1.
void ConstGetItemDyeColors(uint32_t value, uint32_t itemFlags, uint32_t level, float out[5]);
bool ConstItemDyeIsDefault(uint32_t value, uint32_t itemFlags);

// ---- Effects, markers, auras, glows, streaks, music states ----------------------------------
struct ConstEffectRec {
  uint32_t id, modelFile, regionalModelFile, flags;
};
const ConstEffectRec* ConstGetEffect(uint32_t effect);  // 0-2076
struct ConstNpcBangRec {
  uint32_t id, modelFiles[3];
};
const ConstNpcBangRec* ConstGetNpcBang(uint32_t n);  // 0-7
struct ConstAuraRec {
  uint32_t id, modelFile, flags;
};
const ConstAuraRec* ConstGetAura(uint32_t aura);  // 0-43
struct ConstGlowRec {
  uint32_t id, colour;  // bytes red, green, blue, 0
};
const ConstGlowRec* ConstGetGlow(uint32_t glow);  // 0-10
struct ConstStreakRec {
  uint32_t count;
  float width;
  uint32_t textureFile;  // 0 none
  uint32_t colour;
};
const ConstStreakRec* ConstGetStreak(uint32_t streak);  // 0-11
constexpr uint32_t CONST_MUSIC_STATE_COUNT = 23;
void ConstGetMusicState(uint32_t n, uint32_t* area, uint32_t* state);  // 0-22

// ---- Costumes ------------------------------------------------------------------------------
// Rows are numbered from 1, so 0 answers "none". A group outside 0-9
// (a profession 0 or 11 minus 1) answers no costume: model 0, find 0.
constexpr uint32_t CONST_COSTUME_ROWS = 23;
constexpr uint32_t CONST_HEADGEAR_ROWS = 59;
constexpr uint32_t CONST_COSTUME_GROUPS = 10;
uint32_t ConstCostumeGetAura(uint32_t row);                              // 1-23
uint32_t ConstCostumeGet(uint32_t row, uint32_t part, uint32_t group);   // part 0-3, group 0-10
uint32_t ConstCostumeFind(uint32_t key, uint32_t group);
uint32_t ConstHeadgearGetAura(uint32_t row);                             // 1-59
uint32_t ConstHeadgearGet(uint32_t row, uint32_t group);
uint32_t ConstCostumeFindIndex(uint32_t key, uint32_t group);

// ---- Composite textures --------------------------------------------------------------------
struct ConstRect {
  uint32_t left, top, right, bottom;
};
uint32_t ConstCompositeSlotOfKind(uint32_t kind);  // 0-19
void ConstCompositeTextureSize(uint32_t region, uint32_t* width, uint32_t* height);  // 0-5
uint32_t ConstCompositeFormat(uint32_t region);
const ConstRect* ConstCompositeRects(uint32_t profession, uint32_t sex, uint32_t region, uint32_t slot,
                                     uint32_t* count);

// ---- Text fix-up rules ---------------------------------------------------------------------
// The text system's rule table under the lookup name the tables use.
const TextFixupRow* ConstTextFixupFind(uint32_t hash, uint32_t language, uint32_t position);

// ---- Colour adjustments of the streak and emblem views ----------------------------------------
// Hue, saturation and value bytes (each read as signed) to a hue angle in
// radians (a negative byte plus 100, times 0.06283186) and two factors
// (byte / 100 + 1).
void ConstColorBytesToAdjust(uint8_t hue, uint8_t saturation, uint8_t value, float out[3]);

// ---- Other names ---------------------------------------------------------------------------
// The windows and views call some of the lookups above by these names.
// A colour pair is {colour index, brightness}, each 0-15.
inline uint32_t ConstColorPack(const uint32_t pair[2]) { return ConstPackColorPair(pair[0], pair[1]); }
inline void ConstColorUnpack(uint32_t code, uint32_t pair[2]) { ConstUnpackColorPair(code, &pair[0], &pair[1]); }
inline void ConstColorAdjustment(const uint32_t pair[2], float out[5]) {
  const ConstColorRecord r = ConstColorRecordOfPair(pair[0], pair[1]);
  for (int i = 0; i < 5; ++i) out[i] = r.v[i];
}
inline void ConstColorEntryToRecord(const uint8_t entry[5], float out[5]) { ConstUnpackDyeColor(entry, out); }
inline void ConstGetMusicTheme(uint32_t n, uint32_t* a, uint32_t* b) { ConstGetMusicState(n, a, b); }
inline uint32_t ConstGetAccountNameId(uint32_t kind) { return ConstGetAccountKindTextId(kind); }
// The skill's flag 0x4 asks for the secondary part of the profession's pool.
inline bool ConstSealedDeckPoolHas(uint32_t skill, uint32_t seed, uint32_t profession, uint32_t flag4) {
  return SealedDeckContains(skill, seed, profession, flag4 != 0);
}
inline uint32_t ConstSkillConflicts(uint32_t skill, uint32_t slot, const uint32_t bar[8]) {
  return ConstSkillBarConflicts(skill, slot, bar);
}
inline uint32_t ConstWeeklyEventA() { return ConstWeeklyRotationA(); }
inline uint32_t ConstWeeklyEventB() { return ConstWeeklyRotationB(); }
inline uint32_t ConstCostumePiece(uint32_t row, uint32_t part, uint32_t group) { return ConstCostumeGet(row, part, group); }
inline uint32_t ConstHeadgearPiece(uint32_t row, uint32_t group) { return ConstHeadgearGet(row, group); }
inline uint32_t ConstCompositeComponent(uint32_t kind) { return ConstCompositeSlotOfKind(kind); }
inline uint32_t ConstCompositeTextureFormat(uint32_t region) { return ConstCompositeFormat(region); }
inline uint32_t ConstGetStoreRegion(uint32_t territory, uint32_t language) { return ConstStoreRank(territory, language); }
// The shop's items as [*first, *last).
inline void ConstGetStoreShop(uint32_t shop, const ConstStoreItemRec* const** first,
                              const ConstStoreItemRec* const** last) {
  ConstStoreCategory(shop, first, last);
}
// Services 0-14: the gold cost, and 0 in *second.
inline void ConstGuildServiceCost(uint32_t service, uint32_t* cost, uint32_t* second) {
  ConstGetGuildEmblem(service, cost, second);
}
inline uint32_t ConstGetMonthName(uint32_t month, bool abbreviated) { return ConstGetMonthNameId(month, abbreviated); }
// Mode 0 the long numeric form, mode 1 the short one.
inline const wchar* ConstFormatDate(uint32_t mode, uint64_t fileTime) { return ConstFormatDateShort(mode != 0, fileTime); }
// The world map's tile files: the detail, base and explored grids of a row.
inline const wchar* ConstWorldMapDetailTileName(uint32_t row, uint32_t x, uint32_t y) {
  return ConstWorldMapRegionText(row, x, y);
}
inline const wchar* ConstWorldMapBaseTileName(uint32_t row, uint32_t x, uint32_t y) {
  return ConstWorldMapAreaText(row, x, y);
}
inline const wchar* ConstWorldMapMidTileName(uint32_t row, uint32_t x, uint32_t y) {
  return ConstWorldMapZoneText(row, x, y);
}
inline uint32_t ConstObserveEventText(uint32_t code) { return ConstGetObserveCategoryText(code); }
inline uint32_t ConstObserveTypeText(uint32_t type) { return ConstGetObserveWord(type); }
// Cape shapes 0-8 (two file ids each) and emblems 0-31.
inline const uint32_t* ConstGetCapeShape(uint32_t shape) { return ConstGetIconPair(shape); }
inline const uint32_t* ConstGetCapeEmblem(uint32_t emblem) { return ConstGetIcon32(emblem); }
// The hero id reserved for mercenary slot 0-7.
uint32_t ConstMercenaryHeroId(uint32_t slot);
inline uint32_t ConstGetAttributeDescriptionId(uint32_t attrib) { return ConstGetAttributeDescId(attrib); }
// Dye 0-13 at level 0-49: its five colour bytes (hue, saturation, lightness at 2-4).
inline const uint8_t* ConstGetDyeColor(uint32_t dye, uint32_t level) { return ConstGetItemColorBytes(dye, level); }
// Dye colour 0-13: the text id of its name (56401 on, in colour order).
uint32_t ConstGetDyeColorName(uint32_t dye);
inline const ConstStringSourceRec* ConstStringTable() { return ConstGetStringSource(); }
// The appearance features the character-creation window counts and draws:
// hair colour 1, hair style 2, skin colour 7. A count covers every listed
// variant; a choice is the stored value of index i of variant v (colours do
// not differ by sex).
constexpr uint32_t CONST_FEATURE_HAIR_COLOR = 1;
constexpr uint32_t CONST_FEATURE_HAIR_STYLE = 2;
constexpr uint32_t CONST_FEATURE_SKIN_COLOR = 7;
inline uint32_t ConstGetHairStyleCount(uint32_t profession, uint32_t sex) {
  return ConstAppearanceFlatTotal(CONST_FEATURE_HAIR_STYLE, profession, sex);
}
inline uint32_t ConstGetHairColorCount(uint32_t profession) {
  return ConstAppearanceFlatTotal(CONST_FEATURE_HAIR_COLOR, profession, 0);
}
inline uint32_t ConstGetSkinColorCount(uint32_t profession) {
  return ConstAppearanceFlatTotal(CONST_FEATURE_SKIN_COLOR, profession, 0);
}
inline uint32_t ConstAppearanceChoice(uint32_t feature, uint32_t index, uint32_t variant, uint32_t profession,
                                      uint32_t sex) {
  return ConstAppearanceIndexOfFlat(feature, profession, sex,
                                    ConstAppearanceVariantOffset(feature, profession, sex, variant) + index);
}
inline uint32_t ConstGetHairStyleChoice(uint32_t index, uint32_t variant, uint32_t profession, uint32_t sex) {
  return ConstAppearanceChoice(CONST_FEATURE_HAIR_STYLE, index, variant, profession, sex);
}
inline uint32_t ConstGetHairColorChoice(uint32_t index, uint32_t variant, uint32_t profession) {
  return ConstAppearanceChoice(CONST_FEATURE_HAIR_COLOR, index, variant, profession, 0);
}
inline uint32_t ConstGetSkinColorChoice(uint32_t index, uint32_t variant, uint32_t profession) {
  return ConstAppearanceChoice(CONST_FEATURE_SKIN_COLOR, index, variant, profession, 0);
}
// The composite's side of an appearance word: the number a field holds is
// its position in the flat list (as the stylist writes it), and the block is
// the variant that position falls in, the number its choice there.
inline void ConstAppearanceIndex(uint32_t feature, uint32_t number, uint32_t profession, uint32_t sex,
                                 uint32_t* within, uint32_t* block) {
  *block = ConstAppearanceVariantOfFlat(feature, profession, sex, number);
  *within = ConstAppearanceIndexOfFlat(feature, profession, sex, number);
}
inline void ConstHairStyleIndex(uint32_t number, uint32_t profession, uint32_t sex, uint32_t* within,
                                uint32_t* block) {
  ConstAppearanceIndex(CONST_FEATURE_HAIR_STYLE, number, profession, sex, within, block);
}
inline void ConstHairColorIndex(uint32_t number, uint32_t profession, uint32_t* within, uint32_t* block) {
  ConstAppearanceIndex(CONST_FEATURE_HAIR_COLOR, number, profession, 0, within, block);
}
inline void ConstSkinColorIndex(uint32_t number, uint32_t profession, uint32_t* within, uint32_t* block) {
  ConstAppearanceIndex(CONST_FEATURE_SKIN_COLOR, number, profession, 0, within, block);
}
// A tournament's progress text: its state (word 10) picks the text, words 9
// and 11 are its numbers, as in an account type's text.
inline const wchar* ConstGetTournamentProgressText(const uint32_t* tournament) {
  const ConstAccountType progress{tournament[10], tournament[9], tournament[11]};
  return ConstGetAccountTypeTextId(&progress);
}
