// The constant tables: one row per preference id with its tag in the blocks,
// its storage group, its profile key (group 2) and its default.
#include "Platform/Pr/PrInternal.h"

// Supplies the fixed data behind each preference and turns a tag read from a block back into a
// preference id. A row's position in its table is its id, so the rows must stay in step with the
// id enums, while the tag is the row's identity in stored blocks and need not follow the order:
// boolean 2 has tag 17 and boolean 3 has tag 16. While compiling, the boolean, number and window
// tables are inverted into one tag index, and the build stops if tags clash. The three lookups at
// the end then only read that index.
constexpr PrBoolRow kPrBools[PR_BOOL_COUNT] = {
    {nullptr, 72, 0, 0},  // 0
    {nullptr, 73, 0, 0},  // 1
    {nullptr, 17, 0, 0},  // 2
    {nullptr, 16, 0, 0},  // 3
    {nullptr, 31, 0, 0},  // 4
    {nullptr, 35, 0, 0},  // 5
    {nullptr, 18, 0, 0},  // 6
    {nullptr, 19, 0, 0},  // 7
    {nullptr, 20, 0, 0},  // 8
    {nullptr, 21, 0, 0},  // 9
    {nullptr, 22, 0, 0},  // 10
    {nullptr, 36, 1, 1},  // 11
    {nullptr, 58, 1, 1},  // 12
    {nullptr, 10, 1, 1},  // 13
    {nullptr, 11, 1, 1},  // 14
    {nullptr, 12, 1, 1},  // 15
    {nullptr, 13, 1, 1},  // 16
    {nullptr, 48, 0, 0},  // 17
    {nullptr, 76, 0, 1},  // 18
    {u"LanguageAudioMatchText", 49, 2, 1},  // 19
    {u"AutoHideUi", 40, 2, 0},  // 20
    {nullptr, 9, 0, 1},  // 21
    {nullptr, 5, 0, 0},  // 22
    {nullptr, 3, 0, 1},  // 23
    {nullptr, 47, 0, 1},  // 24
    {nullptr, 38, 0, 0},  // 25
    {nullptr, 37, 0, 0},  // 26
    {nullptr, 63, 0, 0},  // 27
    {nullptr, 64, 0, 0},  // 28
    {nullptr, 65, 0, 0},  // 29
    {nullptr, 66, 0, 0},  // 30
    {nullptr, 67, 0, 0},  // 31
    {nullptr, 68, 0, 0},  // 32
    {nullptr, 69, 0, 0},  // 33
    {nullptr, 70, 0, 0},  // 34
    {nullptr, 71, 0, 0},  // 35
    {nullptr, 30, 0, 0},  // 36
    {nullptr, 79, 0, 0},  // 37
    {nullptr, 53, 0, 0},  // 38
    {nullptr, 54, 0, 0},  // 39
    {nullptr, 55, 0, 0},  // 40
    {nullptr, 56, 0, 0},  // 41
    {nullptr, 57, 0, 0},  // 42
    {nullptr, 52, 0, 0},  // 43
    {u"PostProcess", 1, 2, PR_DEFAULT_DEVICE},  // 44
    {u"EmailAddress", 15, 2, 1},  // 45
    {u"Windowed", 2, 2, 1},  // 46
    {nullptr, 4, 0, 1},  // 47
    {nullptr, 6, 1, 1},  // 48
    {nullptr, 7, 1, 0},  // 49
    {nullptr, 77, 0, 1},  // 50
    {nullptr, 43, 0, 0},  // 51
    {nullptr, 42, 0, 0},  // 52
    {nullptr, 50, 0, 0},  // 53
    {u"SoundEax", 34, 2, 0},  // 54
    {u"SoundGlobalFocus", 39, 2, 0},  // 55
    {u"SoundHardware3d", 33, 2, 0},  // 56
    {nullptr, 60, 0, 1},  // 57
    {nullptr, 75, 0, 1},  // 58
    {nullptr, 14, 0, 1},  // 59
    {nullptr, 78, 0, 0},  // 60
    {nullptr, 25, 0, 1},  // 61
    {nullptr, 26, 0, 1},  // 62
    {nullptr, 27, 0, 1},  // 63
    {nullptr, 28, 0, 1},  // 64
    {u"VerticalSync", 29, 2, 1},  // 65
    {nullptr, 8, 0, 0},  // 66
    {u"WarnOnUrlLaunchGeneric", 61, 2, 1},  // 67
    {u"WarnOnUrlLaunchWiki", 62, 2, 1},  // 68
    {nullptr, 41, 0, 0},  // 69
    {nullptr, 74, 0, 1},  // 70
    {u"MarketplaceDelistWarning", 80, 2, 1},  // 71
    {u"MarketplaceOverdraftWarning", 81, 2, 1},  // 72
    {u"SealedC0", 82, 2, 1},  // 73
    {u"SealedC1", 83, 2, 1},  // 74
    {u"SealedC2", 84, 2, 1},  // 75
    {u"SealedC3", 85, 2, 1},  // 76
    {u"SealedC4", 86, 2, 1},  // 77
    {u"SoundOptimizeStereo", 87, 2, 0},  // 78
    {nullptr, 88, 0, 1},  // 79
    {u"PortalAuth", 89, 2, 0},  // 80
    {u"DisablePortal", 90, 2, 0},  // 81
    {u"PlayerResolution", 91, 2, 0},  // 82
    {u"WindowedFullscreen", 92, 2, 0},  // 83
    {u"NoLod", 93, 2, 0},  // 84
    {nullptr, 94, 0, 0},  // 85
    {nullptr, 95, 0, 0},  // 86
    {nullptr, 96, 0, 0},  // 87
    {nullptr, 97, 0, 0},  // 88
    {nullptr, 98, 0, 0},  // 89
    {nullptr, 99, 0, 0},  // 90
    {nullptr, 100, 0, 0},  // 91
    {nullptr, 101, 0, 0},  // 92
};
// After the rule come the lowest and highest number allowed, both inclusive, then the kind of
// default and its number; 0 to 0xFFFFFFFF leaves a 32-bit number unrestricted. Where the default
// is mapped, by language or by device, the last column is 0 and the kind decides. Ids 3 and 4,
// like 5 and 6, share a name; they are told apart by tag, which is enough because they belong to
// group 0. Two group-2 rows with one name would meet in the same profile key.
constexpr PrValueRow kPrValues[PR_VALUE_COUNT] = {
    {u"AutoTournPartySort", 27, 0, 0, PR_RULE_MAPPED, 0, 0xFFFFFFFFu, PR_DEFAULT_MAPPED, 0},  // 0
    {u"ChatState", 16, 2, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 0},  // 1
    {u"ChatTab", 14, 2, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 0},  // 2
    {u"DistrictLastVisitedLanguage", 29, 0, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 18},  // 3
    {u"DistrictLastVisitedLanguage", 30, 0, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 7},  // 4
    {u"DistrictLastVisitedNonInternationalLanguage", 31, 0, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 18},  // 5
    {u"DistrictLastVisitedNonInternationalLanguage", 32, 0, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 7},  // 6
    {u"FloaterScale", 21, 2, 1, PR_RULE_RANGE, 0, 100, PR_DEFAULT_VALUE, 50},  // 7
    {u"FullscreenGamma", 15, 2, 0, PR_RULE_RANGE, 0, 229376, PR_DEFAULT_VALUE, 0},  // 8
    {u"InventoryBag", 12, 2, 1, PR_RULE_RANGE, 0, 5, PR_DEFAULT_VALUE, 1},  // 9
    {u"Language", 0, 2, 1, PR_RULE_LANGUAGE, 0, 0xFFFFFFFFu, PR_DEFAULT_LANGUAGE, 0},  // 10
    {u"LanguageAudio", 20, 2, 1, PR_RULE_AUDIO_LANGUAGE, 0, 0xFFFFFFFFu, PR_DEFAULT_LANGUAGE, 0},  // 11
    {u"LastDevice", 13, 2, 1, PR_RULE_RANGE, 0, 65535, PR_DEFAULT_VALUE, 0},  // 12
    {u"Refresh", 1, 2, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 0},  // 13
    {u"ScreenSizeX", 2, 2, 0, PR_RULE_RANGE, 640, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 1024},  // 14
    {u"ScreenSizeY", 3, 2, 0, PR_RULE_RANGE, 480, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 768},  // 15
    {u"SkillListFilterRarity", 24, 0, 0, PR_RULE_MAPPED, 0, 0xFFFFFFFFu, PR_DEFAULT_MAPPED, 0},  // 16
    {u"SkillListSortMethod", 25, 0, 0, PR_RULE_MAPPED, 0, 0xFFFFFFFFu, PR_DEFAULT_MAPPED, 0},  // 17
    {u"SkillListViewMode", 26, 0, 0, PR_RULE_MAPPED, 0, 0xFFFFFFFFu, PR_DEFAULT_MAPPED, 0},  // 18
    {u"SoundQuality", 17, 2, 1, PR_RULE_RANGE, 0, 4, PR_DEFAULT_VALUE, 2},  // 19
    // Up to the material page (14): the account storage remembers any of its pages.
    {u"StorageBagPage", 23, 2, 0, PR_RULE_RANGE, 0, 14, PR_DEFAULT_VALUE, 0},  // 20
    {u"Territory", 22, 2, 0, PR_RULE_RANGE, 0, 6, PR_DEFAULT_VALUE, 0},  // 21
    {u"TextureLod", 4, 2, 0, PR_RULE_RANGE, 0, 2, PR_DEFAULT_DEVICE, 0},  // 22
    {u"TexFilterMode", 28, 2, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 0},  // 23
    {u"VolBackground", 9, 2, 1, PR_RULE_RANGE, 0, 100, PR_DEFAULT_VALUE, 75},  // 24
    {u"VolDialog", 18, 2, 1, PR_RULE_RANGE, 0, 100, PR_DEFAULT_VALUE, 75},  // 25
    {u"VolEffect", 10, 2, 1, PR_RULE_RANGE, 0, 100, PR_DEFAULT_VALUE, 75},  // 26
    {u"VolMusic", 11, 2, 1, PR_RULE_RANGE, 0, 100, PR_DEFAULT_VALUE, 75},  // 27
    {u"VolUi", 19, 2, 1, PR_RULE_RANGE, 0, 100, PR_DEFAULT_VALUE, 75},  // 28
    {u"Vote", 33, 0, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 0},  // 29
    {u"WindowPosX", 5, 2, 0, PR_RULE_RANGE, 0, 2147483647, PR_DEFAULT_VALUE, 0},  // 30
    {u"WindowPosY", 6, 2, 0, PR_RULE_RANGE, 0, 2147483647, PR_DEFAULT_VALUE, 0},  // 31
    {u"WindowSizeX", 7, 2, 0, PR_RULE_RANGE, 20, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 1024},  // 32
    {u"WindowSizeY", 8, 2, 0, PR_RULE_RANGE, 20, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 768},  // 33
    {u"SealedSeed", 34, 2, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 0},  // 34
    {u"SealedCount", 35, 2, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 0},  // 35
    {u"CameraFov", 36, 2, 0, PR_RULE_RANGE, 50, 100, PR_DEFAULT_VALUE, 75},  // 36
    {u"CameraRotationSpeed", 37, 2, 0, PR_RULE_RANGE, 25, 175, PR_DEFAULT_VALUE, 100},  // 37
    {u"ScreenBorderless", 38, 2, 0, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 2},  // 38
    {u"VolMaster", 39, 2, 1, PR_RULE_RANGE, 0, 0xFFFFFFFFu, PR_DEFAULT_VALUE, 100},  // 39
    {u"ClockMode", 40, 0, 1, PR_RULE_RANGE, 0, 2, PR_DEFAULT_VALUE, 0},  // 40
};
// Each row gives the tag, the group and the starting placement flags. 3 is PR_WINDOW_VISIBLE with
// PR_WINDOW_DEFAULT, so windows 0 to 50 start shown; 2 is PR_WINDOW_DEFAULT alone, so windows 51
// to 101 start hidden. Two windows leave the account group: 70 is local to the computer and 93 is
// kept with the character.
constexpr PrWindowRow kPrWindows[PR_WINDOW_COUNT] = {
    {49, 0, 3}, {50, 0, 3}, {55, 0, 3}, {44, 0, 3}, {3, 0, 3}, {58, 0, 3},  // 0-5
    {103, 0, 3}, {0, 0, 3}, {77, 0, 3}, {78, 0, 3}, {7, 0, 3}, {82, 0, 3},  // 6-11
    {5, 0, 3}, {48, 0, 3}, {56, 0, 3}, {76, 0, 3}, {54, 0, 3}, {53, 0, 3},  // 12-17
    {57, 0, 3}, {59, 0, 3}, {10, 0, 3}, {6, 0, 3}, {60, 0, 3}, {4, 0, 3},  // 18-23
    {45, 0, 3}, {61, 0, 3}, {29, 0, 3}, {62, 0, 3}, {11, 0, 3}, {13, 0, 3},  // 24-29
    {12, 0, 3}, {8, 0, 3}, {63, 0, 3}, {9, 0, 3}, {1, 0, 3}, {14, 0, 3},  // 30-35
    {15, 0, 3}, {28, 0, 3}, {18, 0, 3}, {19, 0, 3}, {20, 0, 3}, {90, 0, 3},  // 36-41
    {21, 0, 3}, {22, 0, 3}, {23, 0, 3}, {47, 0, 3}, {24, 0, 3}, {25, 0, 3},  // 42-47
    {80, 0, 3}, {26, 0, 3}, {27, 0, 3}, {68, 0, 2}, {69, 0, 2}, {70, 0, 2},  // 48-53
    {31, 0, 2}, {17, 0, 2}, {39, 0, 2}, {81, 0, 2}, {32, 0, 2}, {33, 0, 2},  // 54-59
    {93, 0, 2}, {89, 0, 2}, {34, 0, 2}, {42, 0, 2}, {35, 0, 2}, {46, 0, 2},  // 60-65
    {36, 0, 2}, {91, 0, 2}, {51, 0, 2}, {65, 0, 2}, {66, 2, 2}, {85, 0, 2},  // 66-71
    {30, 0, 2}, {16, 0, 2}, {84, 0, 2}, {86, 0, 2}, {87, 0, 2}, {88, 0, 2},  // 72-77
    {79, 0, 2}, {37, 0, 2}, {64, 0, 2}, {38, 0, 2}, {92, 0, 2}, {52, 0, 2},  // 78-83
    {83, 0, 2}, {71, 0, 2}, {72, 0, 2}, {73, 0, 2}, {74, 0, 2}, {75, 0, 2},  // 84-89
    {40, 0, 2}, {67, 0, 2}, {43, 0, 2}, {94, 1, 2}, {95, 0, 2}, {96, 0, 2},  // 90-95
    {97, 0, 2}, {98, 0, 2}, {99, 0, 2}, {100, 0, 2}, {101, 0, 2}, {102, 0, 2},  // 96-101
};

// The number after the tag says how many entries of the list in braces count, so both must change
// together. The order of a list matters because its first entry is the fallback for an unknown
// value: setting UiScale to 5 selects -1, not 0. Option tags are not covered by the compile-time
// check below, so compare a new one with the other rows by hand.
constexpr PrOptionRow kPrOptions[PR_OPTION_COUNT] = {
    {u"CharSortOrder", 7, 3, {0, 1, 2}, PR_NO_DEVICE_DEFAULT, 0},
    {u"MultiSample", 3, 5, {0, 1, 2, 3, 4}, PR_NO_DEVICE_DEFAULT, 0},
    {u"Reflections", 0, 4, {0, 1, 2, 3}, PR_DEVICE_REFLECTIONS, 0},
    {u"ShaderQuality", 6, 4, {0, 1, 2, 3}, PR_NO_DEVICE_DEFAULT, 3},
    {u"ShadowQuality", 2, 5, {0, 1, 2, 3, 4}, PR_DEVICE_SHADOW_QUALITY, 0},
    {u"TerrainQuality", 1, 5, {0, 1, 2, 3, 4}, PR_DEVICE_TERRAIN_QUALITY, 0},
    {u"UiScale", 5, 4, {-1, 0, 1, 2}, PR_NO_DEVICE_DEFAULT, 0},
    {u"FpsLimit", 8, 4, {0, 1, 2, 3}, PR_NO_DEVICE_DEFAULT, 0},
};

// As with options, these tags stay outside the tag index and its check. The e-mail text and the
// security character name are local to the computer, while the slot order travels with the
// account.
constexpr PrStringRow kPrStrings[PR_STRING_COUNT] = {
    {u"Email", 0, 2, true},
    {u"SlotOrder", 1, 0, false},
    {u"SecurityCharacterName", 2, 2, false},
};

namespace {
// Maps tags to ids, with -1 for a tag that no row uses. Each kind has its own array because tags
// are unique only within a kind: tag 16 is boolean 3, number 1 and window 73.
struct PrTagIndex {
  int8_t bools[PR_TAG_LIMIT];
  int8_t values[PR_TAG_LIMIT];
  int8_t windows[PR_TAG_LIMIT];
  bool valid;  // every tag below the limit and naming one row of its table
};

// Fills one table's index; false on a tag past the limit or used twice.
template <typename Row, size_t N>
constexpr bool IndexTags(const Row (&rows)[N], int8_t (&index)[PR_TAG_LIMIT]) {
  // Zero is a valid id, so unused entries need a value of their own; left at zero, every free tag
  // would appear to belong to row 0.
  for (int8_t& id : index) id = -1;
  for (size_t i = 0; i < N; ++i) {
    // The limit is tested first so that the index is not read past its end. An entry that is
    // already 0 or more means an earlier row took the tag: a second number with tag 16 would find
    // 1 there, the id of ChatState, and fail.
    if (rows[i].tag >= PR_TAG_LIMIT || index[rows[i].tag] >= 0) return false;
    // An int8_t holds ids up to 127. The largest table now ends at 101; one with more than 128
    // rows needs a wider type here and in PrTagIndex, as a wrapped id would turn negative and look
    // like a free tag.
    index[rows[i].tag] = int8_t(i);
  }
  return true;
}

constexpr PrTagIndex BuildTagIndex() {
  // The braces give every member a value, which matters when a table fails and the ones after it
  // are never filled.
  PrTagIndex index{};
  // The first failing table ends the chain, leaving later arrays at zero rather than -1, so the
  // index may be used only when valid is true.
  index.valid = IndexTags(kPrBools, index.bools) && IndexTags(kPrValues, index.values) &&
                IndexTags(kPrWindows, index.windows);
  return index;
}
}  // namespace

// Must come after the three tables, whose contents are read while this constant is evaluated;
// nothing is built at run time.
constexpr PrTagIndex s_tags = BuildTagIndex();
// Also catches some forgotten rows: a table shorter than its count is filled with zeroed rows of
// tag 0, which Language and window 7 already use. Booleans have no tag 0, so there a single
// missing row would pass and only a second one would fail.
static_assert(s_tags.valid, "a tag names one preference of each kind");

// Tags can come from outside input, so the limit is tested before the array is read. Tag 17 gives
// id 2, while tag 23 gives -1 because no boolean has it; callers must test for -1 before using the
// result as an index. The row's group is not considered: tag 49 gives boolean 19, which is local
// to the computer.
int PrBoolByTag(uint32_t tag) { return tag < PR_TAG_LIMIT ? s_tags.bools[tag] : -1; }
// Tag 0 is a real match here, giving id 10 (Language), so a zero tag must not be taken to mean
// none.
int PrValueByTag(uint32_t tag) { return tag < PR_TAG_LIMIT ? s_tags.values[tag] : -1; }
// Tag 94 gives window 93, the one kept with the character; tags 2 and 41 are unused and give -1.
int PrWindowByTag(uint32_t tag) { return tag < PR_TAG_LIMIT ? s_tags.windows[tag] : -1; }
