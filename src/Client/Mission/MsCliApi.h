#pragma once
// The mission client: what the client knows of the map instance the player
// is in (map, instance type, district, the player's own number, the roster
// of the instance's players, the account's derived access masks), kept per
// context in property slot 17 and changed by the game server's mission
// messages. The windows read it through the accessors below and listen for
// the game events it broadcasts.
//
// Every function works on the calling thread's context. Without a mission
// client there (before MsCliStartup, after MsCliShutdown) readers answer as
// a fresh client would and writers do nothing.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Net/Proto/MsnScoreApi.h"
#include "Platform/Exe/ExeAddrApi.h"

#include <cstdint>

struct EvtDispatchInfo;

constexpr uint32_t MS_CLI_MAP_NONE = 877;
constexpr int32_t MS_CLI_DISTRICT_UNKNOWN = -1;
constexpr int32_t MS_CLI_LANGUAGE_UNKNOWN = 18;
constexpr uint32_t MS_CLI_INSTANCE_NONE = 2;
constexpr uint32_t MS_CLI_MASK_UNSET = 0xFFFFFFFFu;
constexpr uint32_t MS_CLI_IDENTITY_SIZE = 16;
constexpr uint32_t MS_CLI_NAME_CHARS = 20;   // terminator included
constexpr uint32_t MS_CLI_TITLE_CHARS = 64;  // terminator included
// The roster's extra value when the slot holds no member.
constexpr uint32_t MS_CLI_EXTRA_NONE = 7;

// instanceFlags: bits 0, 2 and 3 are the server's pathing flags.
constexpr uint32_t MS_CLI_FLAG_PATH_0 = 0x1;
constexpr uint32_t MS_CLI_FLAG_IN_GAME = 0x2;
constexpr uint32_t MS_CLI_FLAG_PATH_1 = 0x4;
constexpr uint32_t MS_CLI_FLAG_PATH_2 = 0x8;
constexpr uint32_t MS_CLI_FLAG_OBSERVING = 0x10;

// connFlags: the state of travel and of the game connection.
constexpr uint32_t MS_CLI_CONN_FLAG_0 = 0x1;                 // an observer instance
constexpr uint32_t MS_CLI_CONN_OBSERVER = MS_CLI_CONN_FLAG_0;
constexpr uint32_t MS_CLI_CONN_CONNECT_CANCELLED = 0x2;
constexpr uint32_t MS_CLI_CONN_TRAVEL_CANCELLED = 0x4;
constexpr uint32_t MS_CLI_CONN_RECONNECT_TIMER = 0x8;
constexpr uint32_t MS_CLI_CONN_REDIRECT_WAITING = 0x10;     // pendingRedirect holds a server
constexpr uint32_t MS_CLI_CONN_CONNECT_PENDING = 0x20;
constexpr uint32_t MS_CLI_CONN_ATTEMPT_ENDED = 0x40;        // connected, or closed
constexpr uint32_t MS_CLI_CONN_INSTANCE_INFO = 0x80;        // message 414 or 398 arrived
constexpr uint32_t MS_CLI_CONN_TRAVEL_PENDING = 0x200;

// ---- Life cycle --------------------------------------------------------------------------
// Installs the client's factory (every context made afterwards holds a
// mission client in slot 17) and fills the map's music slot with the agent
// view's music player. The module also installs its factory at program start.
void MsCliStartup();
// Takes both out again: contexts made afterwards hold no mission client, and
// the map's music requests are dropped.
void MsCliShutdown();
// Empties what belongs to one instance. The last map and its instance type,
// the event count, the derived masks and the skill file set stay.
void MsCliReset();

// ---- Accessors ---------------------------------------------------------------------------
uint32_t MsCliGetMapId();
uint32_t MsCliGetLastMapId();
uint32_t MsCliGetInstanceType();
int32_t MsCliGetDistrict();
int32_t MsCliGetLanguage();
uint32_t MsCliGetPlayerNumber();
// Words of the current map's mission record (0 while there is no map).
uint32_t MsCliGetMapKind();
uint32_t MsCliGetMapWord1();
uint32_t MsCliGetMapFlags();
int MsCliIsMapType5();
int MsCliIsInGame();
int MsCliTestMissionFlag0();
int MsCliTestMissionFlag2();
int MsCliTestMissionFlag3();
int MsCliTestMissionFlag4();  // observing
int MsCliIsTraveling();
// 1 when the account's home territory is 5 or 6.
int MsCliHomeTerritoryIs56();
// 1 when the map's kind is 4, or the current territory is -2, or the
// instance type is 1 and the map's flags have 0x40000 or its kind is 6.
int MsCliIsRestrictedInstance();
uint32_t MsCliGetInstanceValue();
// Local file time plus the server's offset, in 100-ns units.
uint64_t MsCliGetServerTime();
const wchar* MsCliGetCharacterName();
const wchar* MsCliGetTitle();
const uint8_t* MsCliGetIdentity();
void MsCliSetIdentity(const uint8_t identity[MS_CLI_IDENTITY_SIZE]);
// Both keep at most the buffer's characters less the terminator; null empties.
void MsCliSetCharacterName(const wchar* name);
void MsCliSetTitle(const wchar* title);

// ---- The roster --------------------------------------------------------------------------
// Only while the instance type is 1 (a fatal assertion otherwise), except
// MsCliHasAgent. A slot past the roster answers as no member.
uint32_t MsCliGetAgentCount();
// An encoded string (the caller's text pool): string 3 without a member,
// else the player's name, else the guild's name and tag, else the member's
// own name.
const wchar* MsCliGetAgentName(uint32_t slot);
uint32_t MsCliGetAgentTeam(uint32_t slot);
// The player record's first (second) value, else the guild record's, else 0.
uint32_t MsCliGetAgentEntryFlags(uint32_t slot);
uint32_t MsCliGetAgentValue2(uint32_t slot);
// The guild record's seven values when the member's flag 4 says they hold; else null.
const uint32_t* MsCliGetAgentBlock(uint32_t slot);
uint32_t MsCliGetAgentExtra(uint32_t slot);
// The slot of the n-th member (from 0) with the agent id; 0 when none.
uint32_t MsCliFindAgentEntry(uint32_t agentId, uint32_t n);
int MsCliHasAgent(uint32_t agentId);
// Appends every member's agent id to `ids`.
void MsCliAddAgentEntries(Array<uint32_t>* ids);

// ---- Derived masks -----------------------------------------------------------------------
// Computes the four words from the account's adjusted feature and content masks.
void MsCliComputeMasks();
// Marks the four words unset: the next read computes them.
void MsCliResetDerivedMasks();
uint32_t MsCliGetDerivedMaskA();  // maskW1 | maskW3
uint32_t MsCliGetDerivedMaskB();  // maskW4
uint32_t MsCliGetDerivedMaskC();  // maskW3

// ---- Instance clock, progress and scores -------------------------------------------------
constexpr uint32_t MS_CLI_CAPTION_CHARS = 122;  // terminator included
constexpr uint32_t MS_CLI_PROGRESS_ENTRIES = 32;
// The collected notice text keeps at most this many characters.
constexpr uint32_t MS_CLI_NOTICE_CHARS = 4096;
constexpr uint32_t MS_CLI_COLOUR_GOOD = 0xFF00FF00u;
constexpr uint32_t MS_CLI_COLOUR_BAD = 0xFFFF0000u;

// 0 (and `ms` 0) without a clock; else 1 and the elapsed ms, or for a clock
// with a limit the ms left (0 once the limit is reached).
int MsCliGetClockTime(uint32_t* ms);

struct MsCliProgressRecord {
  uint32_t index;
  const wchar* text1;  // null when empty
  const wchar* text2;
  int32_t style;
  float rate;  // fill per second
  float fill;  // 0 to 1
  uint32_t values[2];
};
// 1 and the entry, or 0 and a zeroed record for an empty or unknown index.
int MsCliGetProgress(uint32_t index, MsCliProgressRecord* out);
// Every entry's fill moves by seconds x rate, kept within 0..1 (not a number: 0).
void MsCliAdvanceProgress(float seconds);
// A timer score entry's elapsed ms, or its ms left when it has a limit; 0
// for a missing or plain entry.
uint32_t MsCliGetScoreTime(uint32_t index);

// ---- Observer matches ------------------------------------------------------------------
constexpr uint32_t MS_CLI_OBSERVE_TEAMS = 2;
constexpr uint32_t MS_CLI_OBSERVE_NAME_CHARS = 48;  // terminator included
// Matches waiting for their commit; more before it are dropped (logged).
constexpr uint32_t MS_CLI_OBSERVE_PENDING_MAX = 1024;
constexpr uint32_t MS_CLI_OBSERVE_LIST_MS = 15000;

struct MsCliObserverTeam {
  uint32_t values[9];  // seven bytes, a 16-bit value and a byte, as sent
  uint32_t bit0, bit1;  // of the second byte
  const wchar* name;
};
struct MsCliObserverMatch {
  uint32_t id;
  uint32_t values[3];
  uint32_t bytes[2];
  uint32_t teamCount;  // at most 2; the other blocks are zero
  MsCliObserverTeam teams[MS_CLI_OBSERVE_TEAMS];
};
// Committed matches only; null when unknown or past the end.
const MsCliObserverMatch* MsCliGetObserverMatch(uint32_t id);
const MsCliObserverMatch* MsCliGetObserverMatchAt(uint32_t n);
uint32_t MsCliGetObserverMatchCount();
// Asks to watch a committed match (another id is a programming error).
void MsCliObserveMatch(uint32_t id);
// Asks for the list of matches, at most once per 15 seconds; a call sooner
// only announces the list already held.
void MsCliRequestObserverList();
// The match record codec of the connection layer.
inline void MsCliPackMatchRecord(const MsnSummary& summary, Array<uint8_t>* out) { MsnMatchPack(summary, out); }
inline int MsCliUnpackMatchRecord(uint32_t size, const void* record, MsnSummary* out, uint32_t* converted) {
  return MsnMatchUnpack(size, record, out, converted);
}

// ---- Feats -------------------------------------------------------------------------------
constexpr uint32_t MS_CLI_FEAT_STRINGS = 8;
constexpr uint32_t MS_CLI_FEAT_CACHE_MS = 60000;
// Feat lists held at once; entries of further lists are dropped (logged).
constexpr uint32_t MS_CLI_FEAT_LISTS_MAX = 1024;

struct MsCliFeatEntry {
  uint32_t a, value, b, index, value2;
  const wchar* text;
  uint32_t count;  // strings in use
  const wchar* strings[MS_CLI_FEAT_STRINGS];  // unused: null
};
// Asks for the feat list (a, b); a list completed less than a minute ago
// is announced from what is held instead.
void MsCliRequestFeats(uint32_t a, uint32_t b);
const MsCliFeatEntry* MsCliGetFeatEntry(uint32_t a, uint32_t b, uint32_t index);

// ---- Tournaments -------------------------------------------------------------------------
// The tournament as the server sends it: id, kind, name's string id, then
// the values in the server's order, and the Unix time its offsets count from.
constexpr uint32_t MS_CLI_TOURN_WORDS = 23;
constexpr uint32_t MS_CLI_TOURN_ID = 0;
constexpr uint32_t MS_CLI_TOURN_KIND = 1;
constexpr uint32_t MS_CLI_TOURN_NAME_ID = 2;
constexpr uint32_t MS_CLI_TOURN_TIME_OFFSET = 6;  // seconds
constexpr uint32_t MS_CLI_TOURN_VALUE36 = 9;
constexpr uint32_t MS_CLI_TOURN_VALUE44 = 11;
constexpr uint32_t MS_CLI_TOURN_STATE = 21;
constexpr uint32_t MS_CLI_TOURN_BASE_TIME = 22;
constexpr uint32_t MS_CLI_BRACKET_VALUES = 16;
constexpr uint32_t MS_CLI_BRACKET_NAME_CHARS = 33;  // terminator included
constexpr uint32_t MS_CLI_BRACKET_TAG_CHARS = 6;
constexpr uint32_t MS_CLI_BRACKET_FRESH_MS = 2000;
constexpr uint32_t MS_CLI_BRACKET_STALE_MS = 60000;
// Tournaments in a set, and notices, held at once; more are dropped (logged).
constexpr uint32_t MS_CLI_TOURN_MAX = 1024;
constexpr uint32_t MS_CLI_TOURN_NOTICES_MAX = 1024;
// Bracket slots and items held over both sets; a message past them is dropped
// (logged). A slot is a group the player opened in the tournament windows, a
// few dozen parties each, and a session opens a few tournaments' groups
// between two updates.
constexpr uint32_t MS_CLI_BRACKET_SLOTS_MAX = 4096;
constexpr uint32_t MS_CLI_BRACKET_ITEMS_MAX = 16384;

struct MsCliTournament {
  uint32_t words[MS_CLI_TOURN_WORDS];
};
struct MsCliBracketItem {
  uint32_t key;
  uint32_t value;  // 0xFFFF as sent: 0xFFFFFFFF
  uint32_t values[MS_CLI_BRACKET_VALUES];
  wchar name[MS_CLI_BRACKET_NAME_CHARS];
  wchar tag[MS_CLI_BRACKET_TAG_CHARS];
  uint32_t serial;  // 1-based within its slot
};
// All on the set the windows read (during an update, the previous one).
const MsCliTournament* MsCliGetMissionEntry(uint32_t id);
// The tournament after `*iterator` in id order, advancing it; start with 0.
const MsCliTournament* MsCliNextTournament(uint32_t* iterator);
uint32_t MsCliGetTournamentCount();
const MsCliBracketItem* MsCliGetBracketItem(uint32_t id, uint32_t slot, uint32_t n);
uint32_t MsCliGetBracketItems(uint32_t id, uint32_t slot);
// The key of the tournament's first notice; 0 without one.
uint32_t MsCliGetTournamentNotice(uint32_t id);
// Asks for a bracket slot unless it was refreshed within 2 seconds: 0 for
// an unknown tournament, else 1.
int MsCliRequestBracket(uint32_t id, uint32_t slot);
// Works out the HUD's notice of the next tournament (on map kinds 4 and 15,
// outside an update) and announces it, or its removal.
void MsCliTournUpdateNotice();

// ---- Requests ----------------------------------------------------------------------------
// Message 145: the name (at most 19 characters) and 8 bytes; 1 when queued.
int MsCliSendCharacterName(const wchar* name, const uint8_t block[8]);

// ---- Map manifest ------------------------------------------------------------------------
// The server lists each map's archive files; the client fetches the missing
// ones and tells the server when they are present. A cache of one stamp per
// map, in archive file 5, spares fetching a manifest the client already knows.

constexpr uint32_t MS_CLI_CACHE_FILE = 5;
constexpr uint32_t MS_CLI_CACHE_KNOWN_BYTES = 112;  // one bit per map
// Cache flags.
constexpr uint32_t MS_CLI_CACHE_CHANGED = 0x2;  // changed since saved
constexpr uint32_t MS_CLI_CACHE_LOADED = 0x4;   // loaded or made fresh

struct MsCliManifestCache {
  uint32_t stamps[MS_CLI_MAP_NONE];
  uint32_t flags;
  uint64_t savedTime;  // file time of the last refresh
  uint8_t known[MS_CLI_CACHE_KNOWN_BYTES];  // bit m of byte m / 8: map m's stamp is known
};

// Appends the ids of a manifest's encoded list to `ids`: the count (u16,
// which only reserves room), the first id (u32), then one step per further
// id (c below 254 adds c + 1; 254 and a u16 d add d + 255; 255 and a u32 d
// add d). An empty buffer is an empty list. 0 for data that ends inside the
// first id or inside a step's operand; `ids` is then left as it was.
int MsCliManifestIds(uint32_t size, const uint8_t* data, Array<uint32_t>* ids);
// The cache as loading takes the file's bytes at file time `now`: 1 when the
// file holds a cache (its known bits dropped, and the cache counted as
// changed, when it was saved more than a day before `now` or after it), 0
// for a fresh cache (no file, a foreign or damaged one). Either way the
// cache is loaded.
int MsCliManCacheRead(uint32_t size, const void* data, uint64_t now, MsCliManifestCache* cache);
// Appends the cache file's bytes.
void MsCliManCacheWrite(const MsCliManifestCache& cache, Array<uint8_t>* out);

// Loads the cache when needed, then asks the server for the next manifest
// (message 154) or reports the known maps (message 153).
void MsCliManStartSync();
// Cancels the manifest request in progress, saves the cache and unloads it.
void MsCliManStop();
// Map 0-876 (another is a programming error). Records the map's stamp as known.
void MsCliManCacheSet(uint32_t map, uint32_t stamp);
// 1 when the cache holds this stamp for the map (known or not).
int MsCliManCacheMatches(uint32_t map, uint32_t stamp);
// Languages 0-10 (others do nothing): in a game instance, message 155 (156
// for the second language); then every known bit is cleared and the cache saved.
void MsCliSetLanguage(uint32_t language);
void MsCliSetSecondLanguage(uint32_t language);

// ---- Named values ------------------------------------------------------------------------
// The server's second table of numbers under `name`, else `fallback`.
uint32_t MsCliLookupScore(const char* name, uint32_t fallback);
// The message flush interval in milliseconds, and whether a costume change
// re-applies its last slot: the server's numbers of those names, else their defaults.
uint32_t MsCliGetFlushMs();
uint32_t MsCliGetCostumeRefreshFix();

// ---- Travel, the game connection and the reconnect record ---------------------------------
// The player (or the server) asks to travel; the connection layer's travel
// result (event 29 of event type 35) names the game server, the client
// connects to it (event 30) and, once connected and told of the instance,
// sends its ready message. A lost connection can be rejoined from the
// reconnect record (archive file 11) for 10 minutes.

constexpr uint32_t MS_CLI_TRAVEL_NONE = 17;  // no travel type for the map
constexpr uint32_t MS_CLI_RECONNECT_FILE = 11;
constexpr uint32_t MS_CLI_RECONNECT_BYTES = 73;
constexpr uint32_t MS_CLI_RECONNECT_VERSION = 1;
constexpr uint32_t MS_CLI_RECONNECT_MINUTES = 10;  // a record older than this is stale
constexpr float MS_CLI_RECONNECT_SECONDS = 60.0f;  // the record is rewritten this often
constexpr uint32_t MS_CLI_TARGET_SIZE = 16;

// A game server to connect to: the travel's type and map, whether a lost
// connection to it can be rejoined, its address and key, the value that goes
// unchanged into its greeting, the guild client's value and the travel flag.
struct MsCliServer {
  uint32_t travelType;
  uint32_t mapId;
  uint32_t reconnectable;
  SockAddr address;
  uint32_t serverValue;
  uint32_t guildValue;
  uint32_t travelFlag;
};

// The reconnect record's fields (the file holds them little-endian, packed).
struct MsCliReconnectRecord {
  uint32_t version;
  uint32_t buildId;
  uint32_t travelType;
  uint32_t mapId;
  uint32_t reconnectable;
  SockAddr address;
  uint32_t serverValue;
  uint32_t travelFlag;
  uint8_t identity[MS_CLI_IDENTITY_SIZE];
  uint32_t minuteStamp;
  uint32_t crc;  // of the 69 bytes before it
};
// The record's 73 bytes; the CRC-32 of bytes 0 to 68 is computed (record.crc is not read).
void MsCliReconnectPack(const MsCliReconnectRecord& record, uint8_t out[MS_CLI_RECONNECT_BYTES]);
// 1 and the record when the bytes are exactly 73, of version 1 and build
// `buildId`, their CRC matches and the stamp is not later than `nowMinute`
// and at most 10 minutes before it; else 0 and a zeroed record.
int MsCliReconnectParse(uint32_t size, const void* data, uint32_t buildId, uint32_t nowMinute,
                        MsCliReconnectRecord* out);

// The travel type of a map with the flag (1: the map's kind is 2, 14 or 18):
// 17 for a map without a row.
uint32_t MsCliGetTravelType(uint32_t map, uint32_t flag);
// 1 when a lost connection to a map of this kind can be rejoined.
uint32_t MsCliIsReconnectableKind(uint32_t kind);

// Travel requests; each replaces the last one that MsCliRetryTravel repeats.
void MsCliRequestTravel(uint32_t flag);
void MsCliRequestTravelTo(uint32_t travelType, const uint8_t target[MS_CLI_TARGET_SIZE]);
// A travel type whose low five bits exceed 16 is refused (logged).
void MsCliRequestRedirect(uint32_t travelType, uint32_t map, int32_t territory, int32_t district, int32_t language);
void MsCliRetryTravel();
// Cancels a pending connect, then says goodbye to the game server.
void MsCliLeaveServer();
// Cancels a pending travel and a pending connect; stays connected.
void MsCliCancelTravel();
// Announces the connect, keeps the server as the next one and connects to it.
void MsCliGameConnect(uint32_t travelType, uint32_t map, uint32_t reconnectable, const SockAddr& address,
                      uint32_t serverValue, uint32_t travelFlag, uint32_t announce);
// The handler of the connection layer's events (type 35): travel results,
// connect results and closed game connections; other codes are ignored.
void MsCliOnConnEvent(const EvtDispatchInfo* info, const void* data);
// Empties the per-instance state of the game-state clients when the player is in a map.
void MsCliLeaveInstance();
// The next server's address and key.
void MsCliGetServerAddress(SockAddr* out);

// The reconnect record: written now and every 60 seconds while in a map
// that can be rejoined (MsCliArmReconnect), read back only when whole, of
// this build and fresh.
void MsCliArmReconnect();
void MsCliSaveReconnect();
// 1 and the record when file 11 holds a valid one; else 0 and 73 zero bytes' worth.
int MsCliLoadReconnect(MsCliReconnectRecord* out);
// Connects to the server of a valid record (announce 0): 1 when one was used.
int MsCliReconnect();
int MsCliReconnectMatches(const uint8_t identity[MS_CLI_IDENTITY_SIZE]);
// The valid record's address and key, else zeros.
void MsCliGetReconnectAddress(SockAddr* out);
void MsCliDeleteReconnect();

// ---- Names the windows call these operations by -------------------------------------------
// Thin forwards: each is the operation it names, never a second implementation.
inline void MsCliStart() { MsCliStartup(); }
inline void MsCliStop() { MsCliShutdown(); }
inline int MsCliIsConnecting() { return MsCliIsTraveling(); }
inline int MsCliIsInMap() { return MsCliIsInGame(); }
inline uint32_t MsCliInstanceKindFor(uint32_t map, uint32_t flag) { return MsCliGetTravelType(map, flag); }
inline void MsCliGameDisconnect() { MsCliLeaveServer(); }
inline void MsCliCancelTravelCommands() { MsCliCancelTravel(); }
inline void MsCliDeleteReconnectRecord() { MsCliDeleteReconnect(); }
inline const uint8_t* MsCliGetPlayerIdentity() { return MsCliGetIdentity(); }
inline void MsCliSetPlayerIdentity(const uint8_t identity[MS_CLI_IDENTITY_SIZE]) { MsCliSetIdentity(identity); }
inline int32_t MsCliGetDistrictLanguage() { return MsCliGetLanguage(); }
inline int32_t MsCliGetDistrictNumber() { return MsCliGetDistrict(); }
inline int32_t MsCliGetMissionBlock() { return MsCliGetLanguage(); }
inline void MsCliSetTextLanguage(uint32_t language) { MsCliSetLanguage(language); }
inline void MsCliSetAudioLanguage(uint32_t language) { MsCliSetSecondLanguage(language); }
inline int MsCliIsInstanceKind56() { return MsCliHomeTerritoryIs56(); }
// Both count the match's roster (one entry per party of the match).
inline uint32_t MsCliGetMissionCount() { return MsCliGetAgentCount(); }
inline uint32_t MsCliGetAgentTable() { return MsCliGetAgentCount(); }

inline void MsCliFeatRequest(uint32_t set, uint32_t page) { MsCliRequestFeats(set, page); }
inline const MsCliFeatEntry* MsCliFeatGetEntry(uint32_t set, uint32_t page, uint32_t index) {
  return MsCliGetFeatEntry(set, page, index);
}

inline uint32_t MsCliTournCount() { return MsCliGetTournamentCount(); }
inline const MsCliTournament* MsCliTournNext(uint32_t* cursor) { return MsCliNextTournament(cursor); }
inline const MsCliTournament* MsCliGetTournamentEntry(uint32_t id) { return MsCliGetMissionEntry(id); }
inline uint32_t MsCliTournGroupSize(uint32_t id, uint32_t group) { return MsCliGetBracketItems(id, group); }
inline const MsCliBracketItem* MsCliTournGroupParty(uint32_t id, uint32_t group, uint32_t n) {
  return MsCliGetBracketItem(id, group, n);
}
inline int MsCliTournRequestGroup(uint32_t id, uint32_t group) { return MsCliRequestBracket(id, group); }

inline uint32_t MsCliObsMatchCount() { return MsCliGetObserverMatchCount(); }
inline const MsCliObserverMatch* MsCliObsMatchAt(uint32_t index) { return MsCliGetObserverMatchAt(index); }
inline const MsCliObserverMatch* MsCliObsFindMatch(uint32_t id) { return MsCliGetObserverMatch(id); }
inline void MsCliObsRequestList() { MsCliRequestObserverList(); }
inline void MsCliObsRequestObserve(uint32_t id) { MsCliObserveMatch(id); }
// The player party's registration in the tournament is its notice, whose key
// is the group it plays in.
inline uint32_t MsCliTournGetOwnGroup(uint32_t id) { return MsCliGetTournamentNotice(id); }

// The windows' names for the roster, the map record and the player's names.
inline void MsCliCopyAgentKeys(Array<uint32_t>* keys) { MsCliAddAgentEntries(keys); }
inline uint32_t MsCliGetPartyTeam(uint32_t slot) { return MsCliGetAgentTeam(slot); }
inline uint32_t MsCliGetAgentEntryTeam(uint32_t slot) { return MsCliGetAgentTeam(slot); }
// The member's extra word is its territory (7 without a member).
inline uint32_t MsCliGetAgentEntryTerritory(uint32_t slot) { return MsCliGetAgentExtra(slot); }
inline uint32_t MsCliGetWorldMapRow() { return MsCliGetMapWord1(); }
// The chat admits every script exactly where the instance is restricted.
inline int MsCliChatScriptsOpen() { return MsCliIsRestrictedInstance(); }
inline const wchar* MsCliGetAccountName() { return MsCliGetTitle(); }
inline void MsCliSetAccountName(const wchar* name) { MsCliSetTitle(name); }
inline int MsCliGetProgressItem(uint32_t index, MsCliProgressRecord* out) { return MsCliGetProgress(index, out); }
inline uint32_t MsCliGetScoreClock(uint32_t index) { return MsCliGetScoreTime(index); }
// Message 145: the name, the appearance word and a second word, in the wire's byte order.
inline int MsCliSendCreateCharacter(const wchar* name, uint32_t appearance, uint32_t second) {
  const uint8_t block[8] = {uint8_t(appearance),      uint8_t(appearance >> 8), uint8_t(appearance >> 16),
                            uint8_t(appearance >> 24), uint8_t(second),          uint8_t(second >> 8),
                            uint8_t(second >> 16),     uint8_t(second >> 24)};
  return MsCliSendCharacterName(name, block);
}
