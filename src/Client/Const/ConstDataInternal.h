/*
 * Fixes the shape of the constant tables and of the small row types that only the lookups need.
 * The array bounds here match the ranges the lookups assert, so kConstFeats[13] goes with feat <=
 * 12 and the two must change together. Many tables are indexed by the id itself; where ids start
 * at 1, the lookup subtracts 1 first. Lists of varying length are kept as a count with a pointer,
 * or as a first index and count into a shared array.
 */
#pragma once
// The tables' data, defined by the sources that tools/gamedata/gamedata.py
// generates (one per theme); the lookups of Const<Theme>.cpp read them.
#include "Client/Const/ConstApi.h"

// Pairs a list with its length and does not own it. In ConstMission.cpp a null list marks a group
// without a test override.
struct ConstMissionListData {
  uint32_t count;
  const uint32_t* list;
};
// Indexed by map id. ConstGetMission accepts ids up to 876, so the table needs at least 877 rows.
extern const ConstMissionRec kConstMissions[CONST_MAP_COUNT];
extern const ConstMissionGroupRec kConstMissionGroups[CONST_MISSION_GROUP_COUNT];
extern const ConstMissionListData kConstMissionLists[CONST_MISSION_GROUP_COUNT];

extern const ConstSkillRec kConstSkills[CONST_SKILL_COUNT];
extern const int32_t kConstSkillCostWords[CONST_SKILL_COST_CLASSES];

extern const wchar* const kConstLanguageFiles[CONST_TEXT_LANGUAGES][CONST_LANGUAGE_FILE_COUNT];
extern const ConstStringSourceRec kConstStringSource;
extern const ConstFontRec kConstFonts[CONST_FONT_COUNT];
extern const ConstUnicodeRange kConstUnicodeRanges[14];
extern const ConstTextStyleRec kConstTextStyles[CONST_TEXT_STYLE_COUNT];
extern const ConstEulaRec kConstEulas[7];
extern const uint32_t kConstChapterA[6], kConstChapterB[6], kConstChapterC[6];

extern const uint32_t kConstItemWords[14];
extern const uint32_t kConstItemNameParts[549];
extern const uint32_t kConstItemModWords[354];
// Indexed by dye, level and byte. Byte 0 is an offset around 128, byte 1 a factor, and bytes 2 to
// 4 are hue, saturation and lightness for ConstDyeColorToRgb.
extern const uint8_t kConstItemColorBytes[14][50][5];
extern const ConstItemFormulaRec kConstItemFormulas[1498];
extern const ConstItemTypeRec kConstItemTypes[41];
extern const ConstItemRecord33 kConstItemRecords33[33];
// The first index is stored less 1, so 1-5 become 0-4; the other two are used as they are.
// kConstItemUpgrade2 has the same layout and gives the second answer.
extern const uint32_t kConstItemUpgrade[5][11][6];
extern const uint32_t kConstItemUpgrade2[5][11][6];
// Campaign 1-5 stored from 0, then profession 0-10 and slot 0-5.
extern const ConstDefaultItem kConstDefaultItems[5][11][6];

extern const ConstStoreItemRec kConstStoreItems[CONST_STORE_ITEM_COUNT];

struct ConstAttribData {
  uint32_t profession, attribute, nameId, descId, primaryOnly;
};
extern const ConstAttribData kConstAttribs[CONST_ATTRIB_COUNT];

extern const ConstTitleRec kConstTitles[48];
extern const ConstHeroRec kConstHeroes[38];
extern const uint32_t kConstSkinColorFlags[161];
extern const uint32_t kConstHairColorFlags[243];
extern const ConstPvpItemRec kConstPvpItems[340];
extern const ConstPvpItemEntryRec kConstPvpItemEntries[390];

extern const ConstValueTextRec kConstWorldMapTexts[209];  // sorted by value
extern const ConstFeatRec kConstFeats[13];
// Rows must be sorted by ascending chapter: CreditsRowNext finds a chapter's first row by binary
// search and stops at the first row of another chapter.
extern const ConstCreditRec kConstCredits[CONST_CREDIT_ROWS];
extern const ConstWorldRec kConstWorlds[9];
extern const uint32_t kConstIcons[174];
extern const uint32_t kConstIconPairs[9][2];
extern const uint32_t kConstIcons32[32];

// Copied whole into the preferences' key map, so its length must equal PR_KEYMAP_WORDS, which
// ConstKey.cpp checks at compile time.
extern const uint32_t kConstDefaultKeyMap[CONST_KEY_ACTION_COUNT];
extern const uint32_t kConstWeekdays[7][2];
extern const uint32_t kConstMonths[12][2];

// Indexed by profession 0-10, so profession 0 has its own entry here, unlike in kConstAppearance.
extern const uint32_t kConstProfessionNames[11], kConstProfessionAltNames[11], kConstProfessionThird[11];
extern const uint32_t kConstProfessionChapters[11];
extern const uint32_t kConstCharKinds[4];
extern const uint32_t kConstCharText9[9], kConstCharText14A[14], kConstCharText14B[14];
extern const uint32_t kConstCharText12A[12], kConstCharText12B[12], kConstCharText3[3];
struct ConstCodeText {
  const char* code;
  uint32_t nameId;
};
extern const ConstCodeText kConstCountries[CONST_COUNTRY_COUNT];
extern const ConstCodeText kConstStates[CONST_STATE_COUNT];

struct ConstContentList {
  uint32_t count;
  const ConstContentRec* rows;
};
extern const ConstContentList kConstContentLists[CONST_CONTENT_LISTS];
extern const ConstUpgradeRec kConstUpgrades[CONST_UPGRADE_COUNT];

extern const uint32_t kConstTournamentWords[32];
extern const uint32_t kConstObserveWords[10];
extern const uint32_t kConstObserveCategories[24];     // categories 1-24
extern const uint32_t kConstObserveCategories100[3];   // categories 100-102
// The lookup and ConstGetGuildEmblemCount both take their limit from this bound, so changing it
// moves both.
extern const uint32_t kConstGuildEmblems[15];
extern const uint32_t kConstDefaultDyes[8];

extern const ConstEffectRec kConstEffects[CONST_EFFECT_COUNT];
extern const ConstNpcBangRec kConstNpcBangs[8];
extern const ConstAuraRec kConstAuras[CONST_AURA_COUNT];
extern const ConstGlowRec kConstGlows[11];
extern const ConstStreakRec kConstStreaks[12];
extern const uint32_t kConstMusicStates[CONST_MUSIC_STATE_COUNT][2];  // area, state

// The models are indexed by group, then part. Part 3 is also the key ConstCostumeFind searches
// for, and a 0 there is never found because a key of 0 is turned away first.
struct ConstCostumeRow {
  uint32_t aura;
  uint32_t models[CONST_COSTUME_GROUPS][4];
};
// One model for each group, which is also the key ConstCostumeFindIndex searches for.
struct ConstHeadgearRow {
  uint32_t aura;
  uint32_t models[CONST_COSTUME_GROUPS];
};
extern const ConstCostumeRow kConstCostumes[CONST_COSTUME_ROWS];     // row 1 first
extern const ConstHeadgearRow kConstHeadgear[CONST_HEADGEAR_ROWS];

// Nine offsets bound eight slots, so the last slot needs no special case. Offsets must not
// decrease, since a count is the unsigned difference of two: 3 and 5 give two rects, and equal
// offsets give an empty slot.
struct ConstCompositeLayout {
  const ConstRect* rects;
  uint32_t offsets[9];  // slot s owns rects[offsets[s]] up to rects[offsets[s + 1]]
};
extern const uint32_t kConstCompositeSlots[20];
extern const uint32_t kConstCompositeSizes[6][2];
extern const uint32_t kConstCompositeFormats[6];
extern const ConstCompositeLayout kConstCompositeLayouts[11][2][6];

// Row 0 is team 1, and the last row also serves teams above 7.
extern const uint32_t kConstTeamColors[7][2];
extern const uint32_t kConstTeamNames[8];  // teams 1-7, then any team above 7
extern const ConstColorRecord kConstTeamColorRecords[7];
// The range over which the second value of a colour pair moves the record's first value; the row
// is the pair's first value.
extern const float kConstPairBounds[16][2];  // low, high
extern const float kConstPairWords[16][4];

struct ConstSealedDeckProfession {
  uint16_t fixed[2];  // 3422 none
  uint32_t mainCount20, secondaryCount20;
  const uint16_t* pools[2];   // main, secondary
  const uint16_t* extras[2];  // null when the profession has none
  uint32_t poolSizes[2];
  uint32_t extraSizes[2];
};
extern const ConstSealedDeckProfession kConstSealedDecks[10];  // professions 1-10
extern const uint16_t kConstSealedOrder[10];
extern const uint16_t kConstSealedCommon[2];
extern const uint32_t kConstWeeklyA[9];
extern const uint32_t kConstWeeklyB[6];

extern const uint32_t kConstAccountKindTexts[132];
extern const uint32_t kConstAccountRows[10][3];

// Indexed by key code 0-297. ConstGetKeyName falls back to it when neither a typed character nor a
// numbered range names the key.
extern const uint32_t kConstKeyPlain[298];
// The numbered texts: groups 32-43, 95-104, 107-111, 129-132, 150-157,
// 198-201, 164-171, 180-181, then the eight-key groups.
extern const uint32_t kConstKeyGroups[9];
// Covers actions 128-297, so action 128 reads entry 0 and action 297 reads entry 169.
extern const uint32_t kConstActionDescriptions[170];

// Describes one value packed into a dye word: where its bits lie, and the range they spread over.
// All bits clear means minimum and all bits set means maximum.
struct ConstDyeField {
  uint32_t bits, shift;
  float minimum, maximum;
};
extern const ConstDyeField kConstDyeFields[5];
extern const uint8_t kConstSkinColors[2][161][5];
extern const uint8_t kConstHairColors[2][243][5];
// Per set, body kind and profession: the first colour and the count.
extern const uint16_t kConstSkinRuns[2][4][11][2];
// A run of 40 and 12 covers colours 40 to 51 of the same set in kConstHairColors.
extern const uint16_t kConstHairRuns[2][4][11][2];

struct ConstRegionTextList {
  uint32_t count;
  const uint32_t* textIds;  // 100298 for a cell without text
};
extern const ConstRegionTextList kConstRegionTexts[7][3];  // rows 0-6, three grids

// A variant at or above flatVariants can still have a count, but flat indices do not reach it.
struct ConstAppearanceRow {
  uint8_t counts[3];      // choices of each variant
  uint8_t flatVariants;   // the variants the flat list holds, from 0
  const uint8_t* perms[3];  // the stored index of each position, or null
};
extern const ConstAppearanceRow kConstAppearance[8][10][2];  // feature, profession 1-10, sex
