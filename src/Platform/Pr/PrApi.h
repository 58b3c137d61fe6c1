#pragma once
// Preferences: every user setting of the client in typed tables indexed by a
// small id (booleans, numbers, options, texts, window placements and the key
// map). Each preference belongs to a storage group: 2 is local to the
// computer (the "Prefs" section of a profile file), 0 travels with the
// account and 1 with the character, both as bit-packed blocks kept on the
// servers. Every change schedules a delayed save of its group.
//
// Interactive context only. Accessors before PrLoad and ids out of range are
// programming errors; blocks from the servers are outside input and are
// validated.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Evt/EvtApi.h"

constexpr uint32_t PR_BOOL_COUNT = 93;
constexpr uint32_t PR_VALUE_COUNT = 41;
constexpr uint32_t PR_OPTION_COUNT = 8;
constexpr uint32_t PR_STRING_COUNT = 3;
constexpr uint32_t PR_WINDOW_COUNT = 102;
constexpr uint32_t PR_KEYMAP_WORDS = 117;
constexpr uint32_t PR_STRING_CHARS = 256;  // terminator included

constexpr uint32_t PR_GROUP_ACCOUNT = 0;
constexpr uint32_t PR_GROUP_CHARACTER = 1;
constexpr uint32_t PR_GROUP_LOCAL = 2;
constexpr uint32_t PR_GROUP_COUNT = 3;

// Frame messages broadcast on a change: (id, value), (id, stored value),
// (id, index), (id, address of the stored placement).
constexpr uint32_t PR_MSG_OPTION_CHANGED = 0x1000013E;
constexpr uint32_t PR_MSG_BOOL_CHANGED = 0x1000013F;
constexpr uint32_t PR_MSG_VALUE_CHANGED = 0x10000140;
constexpr uint32_t PR_MSG_WINDOW_CHANGED = 0x10000141;

// Ids of the named preferences.
enum PrBoolId : uint32_t {
  PR_BOOL_CHAT_FILTER_MILD = 2,    // the chat filter level, with 3
  PR_BOOL_CHAT_FILTER_OFF = 3,
  PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT = 19,
  PR_BOOL_AUTO_HIDE_UI = 20,
  PR_BOOL_POST_PROCESS = 44,
  PR_BOOL_EMAIL_ADDRESS = 45,
  PR_BOOL_WINDOWED = 46,
  PR_BOOL_SOUND_EAX = 54,
  PR_BOOL_SOUND_GLOBAL_FOCUS = 55,
  PR_BOOL_SOUND_HARDWARE_3D = 56,
  PR_BOOL_VERTICAL_SYNC = 65,
  PR_BOOL_WARN_ON_URL_LAUNCH_GENERIC = 67,
  PR_BOOL_WARN_ON_URL_LAUNCH_WIKI = 68,
  PR_BOOL_MARKETPLACE_DELIST_WARNING = 71,
  PR_BOOL_MARKETPLACE_OVERDRAFT_WARNING = 72,
  PR_BOOL_SEALED_C0 = 73,
  PR_BOOL_SEALED_C1 = 74,
  PR_BOOL_SEALED_C2 = 75,
  PR_BOOL_SEALED_C3 = 76,
  PR_BOOL_SEALED_C4 = 77,
  PR_BOOL_SOUND_OPTIMIZE_STEREO = 78,
  PR_BOOL_PORTAL_AUTH = 80,
  PR_BOOL_DISABLE_PORTAL = 81,
  PR_BOOL_PLAYER_RESOLUTION = 82,
  PR_BOOL_WINDOWED_FULLSCREEN = 83,
  PR_BOOL_NO_LOD = 84,
};

enum PrValueId : uint32_t {
  PR_VALUE_AUTO_TOURN_PARTY_SORT = 0,
  PR_VALUE_CHAT_STATE = 1,
  PR_VALUE_CHAT_TAB = 2,
  PR_VALUE_DISTRICT_LAST_VISITED_LANGUAGE = 3,  // and 4
  PR_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE = 5,  // and 6
  PR_VALUE_FLOATER_SCALE = 7,
  PR_VALUE_FULLSCREEN_GAMMA = 8,
  PR_VALUE_INVENTORY_BAG = 9,
  PR_VALUE_LANGUAGE = 10,
  PR_VALUE_LANGUAGE_AUDIO = 11,
  PR_VALUE_LAST_DEVICE = 12,
  PR_VALUE_REFRESH = 13,
  PR_VALUE_SCREEN_SIZE_X = 14,
  PR_VALUE_SCREEN_SIZE_Y = 15,
  PR_VALUE_SKILL_LIST_FILTER_RARITY = 16,
  PR_VALUE_SKILL_LIST_SORT_METHOD = 17,
  PR_VALUE_SKILL_LIST_VIEW_MODE = 18,
  PR_VALUE_SOUND_QUALITY = 19,
  PR_VALUE_STORAGE_BAG_PAGE = 20,
  PR_VALUE_TERRITORY = 21,
  PR_VALUE_TEXTURE_LOD = 22,
  PR_VALUE_TEX_FILTER_MODE = 23,
  PR_VALUE_VOL_BACKGROUND = 24,
  PR_VALUE_VOL_DIALOG = 25,
  PR_VALUE_VOL_EFFECT = 26,
  PR_VALUE_VOL_MUSIC = 27,
  PR_VALUE_VOL_UI = 28,
  PR_VALUE_VOTE = 29,
  PR_VALUE_WINDOW_POS_X = 30,
  PR_VALUE_WINDOW_POS_Y = 31,
  PR_VALUE_WINDOW_SIZE_X = 32,
  PR_VALUE_WINDOW_SIZE_Y = 33,
  PR_VALUE_SEALED_SEED = 34,
  PR_VALUE_SEALED_COUNT = 35,
  PR_VALUE_CAMERA_FOV = 36,
  PR_VALUE_CAMERA_ROTATION_SPEED = 37,
  PR_VALUE_SCREEN_BORDERLESS = 38,
  PR_VALUE_VOL_MASTER = 39,
  PR_VALUE_CLOCK_MODE = 40,
};

enum PrOptionId : uint32_t {
  PR_OPTION_CHAR_SORT_ORDER = 0,
  PR_OPTION_MULTI_SAMPLE = 1,
  PR_OPTION_REFLECTIONS = 2,
  PR_OPTION_SHADER_QUALITY = 3,
  PR_OPTION_SHADOW_QUALITY = 4,
  PR_OPTION_TERRAIN_QUALITY = 5,
  PR_OPTION_UI_SCALE = 6,
  PR_OPTION_FPS_LIMIT = 7,
};

enum PrStringId : uint32_t {
  PR_STRING_EMAIL = 0,
  PR_STRING_SLOT_ORDER = 1,
  PR_STRING_SECURITY_CHARACTER_NAME = 2,
};

// Placement flags.
constexpr uint32_t PR_WINDOW_VISIBLE = 0x01;
constexpr uint32_t PR_WINDOW_DEFAULT = 0x02;
constexpr uint32_t PR_WINDOW_ANCHOR_LEFT = 0x04;
constexpr uint32_t PR_WINDOW_ANCHOR_BOTTOM = 0x08;
constexpr uint32_t PR_WINDOW_ANCHOR_RIGHT = 0x10;
constexpr uint32_t PR_WINDOW_ANCHOR_TOP = 0x20;

struct PrWindowPlacement {
  uint32_t flags;
  float left, bottom, right, top;
};

// The frame framework's placement: its flags (0x01 default, 0x02 anchored
// left, 0x04 top, 0x08 right, 0x10 bottom) and its rectangle.
struct PrFramePlacement {
  uint32_t flags;
  float left, top, right, bottom;
};

// ---- What the preferences need of other modules ---------------------------------

// Every entry may be null: the clock, timers and playback test then use the
// event system, the user's language the locale; without a frame framework
// nothing is broadcast or installed and the default key map is all zero;
// without a renderer the device reports no capabilities and no memory;
// without account state the territory is 0 and blocks are not handed on;
// without the language tables languages 0 to 5 and 7 are supported and the
// supported choice for another is 0.
struct PrHost {
  uint32_t (*nowMs)();
  void (*setTimer)(EvtHandlerFn proc, uintptr_t userData, float seconds);
  void (*killTimer)(EvtHandlerFn proc, uintptr_t userData);
  int (*isPlayback)();
  void (*broadcastMsg)(uint32_t msg, uintptr_t a, uintptr_t b);  // FrBroadcastMsg
  void (*setKeyMap)(const uint32_t* words);                      // FrSetKeyMap
  void (*getDefaultKeyMap)(uint32_t* words);                     // ConstGetDefaultKeyMap
  // GrDeviceQueryBackEnd: the capability flags and the video memory in bytes.
  void (*deviceQuery)(uint32_t* caps, uint64_t* videoMemory);
  uint64_t (*deviceGetOption)(uint32_t option);           // GrDeviceGetOption
  uint32_t (*getTerritory)();                             // GcGetTerritory
  void (*saveAccountData)(const void* data, uint32_t size);     // GcSaveAccountData
  void (*saveCharacterPrefs)(const void* data, uint32_t size);  // ChCliSavePreferences
  uint32_t (*userLanguage)();                            // OsGetUserLanguage
  int (*langIsSupported)(uint32_t language);             // LangIsSupported
  uint32_t (*langChooseSupported)(uint32_t language);    // LangChooseSupported
};
// Copies the table; null restores every default.
void PrSetHost(const PrHost* host);
// One entry each, so that every module sets its own and leaves the others'
// in place; null restores that entry's default. A timer killer left at its
// default follows the timer setter: the event system's for the event
// system's, else none.
void PrSetHostNowMs(decltype(PrHost::nowMs) proc);
void PrSetHostSetTimer(decltype(PrHost::setTimer) proc);
void PrSetHostKillTimer(decltype(PrHost::killTimer) proc);
void PrSetHostIsPlayback(decltype(PrHost::isPlayback) proc);
void PrSetHostBroadcastMsg(decltype(PrHost::broadcastMsg) proc);
void PrSetHostSetKeyMap(decltype(PrHost::setKeyMap) proc);
void PrSetHostGetDefaultKeyMap(decltype(PrHost::getDefaultKeyMap) proc);
void PrSetHostDeviceQuery(decltype(PrHost::deviceQuery) proc);
void PrSetHostDeviceGetOption(decltype(PrHost::deviceGetOption) proc);
void PrSetHostGetTerritory(decltype(PrHost::getTerritory) proc);
void PrSetHostSaveAccountData(decltype(PrHost::saveAccountData) proc);
void PrSetHostSaveCharacterPrefs(decltype(PrHost::saveCharacterPrefs) proc);
void PrSetHostUserLanguage(decltype(PrHost::userLanguage) proc);
void PrSetHostLangIsSupported(decltype(PrHost::langIsSupported) proc);
void PrSetHostLangChooseSupported(decltype(PrHost::langChooseSupported) proc);

// The disk file that stands in for archive file 3 while no data archive is
// open (default "Prefs.ini"); null restores the default. With a default
// archive the profile is archive file 3.
void PrSetLocalStorePath(const wchar* path);

// ---- Loading and saving ---------------------------------------------------------

// Applies the defaults and, unless the "prefresetlocal" switch is set, reads
// the local profile. Later calls do nothing.
void PrLoad();
bool PrIsLoaded();
// Writes the group-2 preferences as the "Prefs" section; false (logged) when
// the profile cannot be written.
bool PrSave();
// At shutdown: writes group 2 at once when its save is pending.
void PrSaveOnExit();
// Every group whose save is pending is saved now and its timer stopped.
void PrFlushStores();
// When the account changes: groups 0 and 1 are marked saved, their timers
// stopped, all windows reset and the account defaults applied again.
void PrResetAccountPrefs();

// ---- Values -----------------------------------------------------------------------

uint32_t PrGetBool(uint32_t id);
void PrSetBool(uint32_t id, uint32_t value);

uint32_t PrGetValue(uint32_t id);
// A checked number out of its range is a programming error.
void PrSetValue(uint32_t id, uint32_t value);
// The value as stored for saving: the mapped value of a mapped number.
uint32_t PrGetValueMapped(uint32_t id);
// The value a number of that id takes when stored.
uint32_t PrClampValue(uint32_t id, uint32_t value);
// The (stored value, mapped value) pairs of a mapped number (ids 0, 16, 17,
// 18), supplied by the user interface; copied.
struct PrValuePair {
  uint32_t stored;
  uint32_t mapped;
};
void PrSetValuePairs(uint32_t id, const PrValuePair* pairs, uint32_t count);

int32_t PrGetOption(uint32_t id);
// A value not in the option's list selects its first entry.
void PrSetOption(uint32_t id, int32_t value);
uint32_t PrGetOptionIndex(uint32_t id);

const wchar* PrGetString(uint32_t id);  // PR_STRING_CHARS, terminated
void PrSetString(uint32_t id, const wchar* text);
// Texts of 8-bit characters, each byte kept as one 16-bit unit.
void PrSetStringBytes(uint32_t id, const char* bytes);
// Copies the text as bytes into `out` (terminated, at most size - 1 bytes);
// a unit above 0xFF ends it.
void PrGetStringBytes(uint32_t id, char* out, size_t size);

void PrGetWindow(uint32_t id, PrWindowPlacement* out);
void PrSetWindow(uint32_t id, const PrWindowPlacement* placement);
uint32_t PrIsWindowVisible(uint32_t id);
// Allowed before PrLoad.
void PrSetWindowVisible(uint32_t id, uint32_t on);
void PrResetWindow(uint32_t id);
uint32_t PrWindowIsDefault(uint32_t id);
void PrWindowToFrame(const PrWindowPlacement* placement, PrFramePlacement* out);
// Starts from the stored placement of `id`, keeping its visible bit.
void PrWindowFromFrame(const PrFramePlacement* frame, uint32_t id, PrWindowPlacement* out);

const uint32_t* PrGetKeyMap();  // PR_KEYMAP_WORDS
// A count other than PR_KEYMAP_WORDS is a programming error.
void PrSetKeyMap(uint32_t count, const uint32_t* words);

// 3 for accounts of territory 5 or 6, else 2, 1 or 0 from booleans 2 and 3.
uint32_t PrChatFilterLevel();
void PrSetChatFilterLevel(uint32_t level);

// The device-dependent recommendations in PR_DEVICE_* order: from the back
// end's query, or from the current device options.
enum PrDeviceDefault : uint32_t {
  PR_DEVICE_REFLECTIONS = 0,
  PR_DEVICE_TERRAIN_QUALITY = 1,
  PR_DEVICE_SHADOW_QUALITY = 2,
  PR_DEVICE_POST_PROCESS = 3,
  PR_DEVICE_TEXTURE_LOD = 4,
  PR_DEVICE_SIXTH = 5,  // read by the options window only
  PR_DEVICE_DEFAULT_COUNT = 6,
};
void PrDeviceDefaults(bool fromDeviceOptions, uint32_t out[PR_DEVICE_DEFAULT_COUNT]);

// ---- Account and character blocks --------------------------------------------------

constexpr uint16_t PR_BLOCK_VERSION_ACCOUNT = 8;
constexpr uint16_t PR_BLOCK_VERSION_CHARACTER = 5;

// The block of group 0 or 1 (appended to `out`).
void PrEncodeBlock(uint32_t group, Array<uint8_t>* out);
// Applies a block of group 0 or 1 without scheduling a save. Newer, unknown
// and malformed blocks are ignored; a section that cannot be read ends the
// decoding and keeps what was applied before it.
void PrDecodeBlock(uint32_t group, uint32_t size, const void* bytes);
// The account block after login; the key map is installed again afterwards.
void PrApplyAccountBlob(uint32_t size, const void* bytes);
// The character block; window 93 is hidden first.
void PrApplyCharacterBlob(uint32_t size, const void* bytes);

// ---- Names other modules use -------------------------------------------------------

inline void PrGetRecommendedGraphics(bool fromDeviceOptions, uint32_t out[PR_DEVICE_DEFAULT_COUNT]) {
  PrDeviceDefaults(fromDeviceOptions, out);
}
inline uint32_t PrIsWindowDefault(uint32_t id) { return PrWindowIsDefault(id); }
inline void PrLoadAccountBlock(uint32_t size, const void* bytes) { PrApplyAccountBlob(size, bytes); }
inline void PrSetChatFilter(uint32_t level) { PrSetChatFilterLevel(level); }
inline void PrWindowFromPlacement(const PrFramePlacement* frame, uint32_t id, PrWindowPlacement* out) {
  PrWindowFromFrame(frame, id, out);
}

// Test seam: forgets every value, the loaded flag and pending saves.
void PrTestReset();
