#pragma once
// The guild client (property slot 15): what the game server reports about
// guilds. A table of guild records by the server's guild index (and by key),
// the player's guild and rank, the alliance of guilds, the guild list, the
// members, the invitations received, the event log and the announcement.
// The guild windows read it here and change it only through the requests
// below; every change the server reports is announced by a GameEvtGuild*
// event. Game-thread only.
//
// Accessors taking a guild index read 0 as the player's guild; an unknown
// guild gives the value named in brackets.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HashApi.h"
#include "Net/Proto/GuMsgApi.h"

constexpr uint32_t GU_CLI_NAME_CHARS = 32;     // guild names, list and invitation texts
constexpr uint32_t GU_CLI_TAG_CHARS = 5;       // four characters and the terminator
constexpr uint32_t GU_CLI_PLAYER_CHARS = 20;   // character and member names
constexpr uint32_t GU_CLI_NOTE_CHARS = 64;     // member notes and logged events
constexpr uint32_t GU_CLI_TEXT_CHARS = 256;    // the announcement
constexpr uint32_t GU_CLI_DETAIL_WORDS = 7;
constexpr uint32_t GU_CLI_RANK_COUNT = 6;      // ranks 0 to 5; 5 is the highest
constexpr uint32_t GU_CLI_INVITE_KINDS = 3;
constexpr uint32_t GU_CLI_LIST_KINDS = 2;
constexpr uint32_t GU_CLI_NO_GUILD_VALUE = 877;  // the player's guild value when none is valid
constexpr uint32_t GU_CLI_UNKNOWN_PAIR_KIND = 4;
constexpr uint32_t GU_CLI_LEADING_RANK = 3;     // the alliance rank of the leading guild

// What the server may make the client keep; what arrives beyond is logged and
// dropped.
constexpr uint32_t GU_CLI_MEMBERS_MAX = 4096;
constexpr uint32_t GU_CLI_INVITES_MAX = 256;
constexpr uint32_t GU_CLI_EVENTS_MAX = 4096;
constexpr uint32_t GU_CLI_LIST_MAX = 8192;
constexpr uint32_t GU_CLI_ALLIANCE_MAX = 256;

// Answer codes of the local refusals (GameEvtGuildRequestAnswer).
constexpr uint32_t GU_CLI_CODE_RANK = 25;
constexpr uint32_t GU_CLI_CODE_NO_INVITE = 17;

struct GuCliAllianceEntry;

struct GuCliListEntry {
  uint32_t valueA;
  uint32_t kind;
  uint32_t valueB;
  wchar name[GU_CLI_NAME_CHARS];
  wchar tag[GU_CLI_TAG_CHARS];
  uint32_t detail[GU_CLI_DETAIL_WORDS];
  uint32_t listKey;  // unique; the list is sorted by it
};

struct GuCliMember {
  wchar keyName[GU_CLI_PLAYER_CHARS];
  wchar displayName[GU_CLI_PLAYER_CHARS];  // the key name when the server sent none
  wchar thirdName[GU_CLI_PLAYER_CHARS];
  wchar note[GU_CLI_NOTE_CHARS];
  uint32_t valueA;
  uint32_t timeA;  // TimeGetMs when value A was last set
  uint32_t valueB;
  uint32_t rank;   // 0 to 5
  uint32_t valueC;
  uint32_t id;     // from 1
  HashLink byName;  // in the members' table
};

struct GuCliInvite {
  wchar guildName[GU_CLI_NAME_CHARS];
  wchar tag[GU_CLI_TAG_CHARS];
  wchar inviter[GU_CLI_NAME_CHARS];
  uint32_t valueB;
  uint32_t time;  // TimeGetMs at arrival
  uint32_t valueA;
  uint32_t id;    // from 1
  uint32_t kind;  // 0 to 2
  uint8_t key[GU_KEY_SIZE];
};

struct GuCliEvent {
  uint32_t kind;
  wchar text[GU_CLI_NOTE_CHARS];
  uint32_t number;  // the count of events logged before it
};

// Makes slot 15 hold a guild client in every new context (done at start-up;
// tests call it again after a neighbour installed its own factory).
void GuCliInstallFactory();

// ---- Life cycle ------------------------------------------------------------------------
// Per map: the player's guild index and rank become 0, every alliance entry's
// guild index becomes 0 and the guild table is emptied.
void GuCliReset();
// Clears the player's guild index and rank.
void GuCliOnEnterGame();
// Clears what the server's full reset clears, the data-ready flag, the stored
// character name, the guild table and the pending member update; announces
// GameEvtGuildLeft.
void GuCliOnReconnect();

// ---- Requests --------------------------------------------------------------------------
// Each begins with the request number that the server's answer echoes. A
// request the player's rank does not allow is not sent: GameEvtGuildRequestAnswer
// follows at once with code 25 (17 for an unknown invitation). 1 when sent.
// Texts are cut to their fields.
int GuCliRequest186(uint32_t request, const wchar* name);  // rank 5
int GuCliRequest187(uint32_t request, const wchar* name);  // rank exactly 5
int GuCliRequest188(uint32_t request, const wchar* text, uint32_t kind);  // kind 0: rank 5, else 4
int GuCliRequest189(uint32_t request, uint32_t inviteId);
int GuCliRequest190(uint32_t request, uint32_t inviteId);
int GuCliRequest191(uint32_t request, const wchar* name);  // rank 4
int GuCliRequest192(uint32_t request, uint32_t value);     // rank 5
int GuCliRequest193(uint32_t request, const wchar* name);  // rank 4
int GuCliRequest194(uint32_t request);
// Sent only while the alliance's leading guild is not the player's; otherwise
// nothing happens (no answer follows).
int GuCliRequest195(uint32_t request);
int GuCliRequest196(uint32_t request, const wchar* name);  // rank 4
int GuCliRequest197(uint32_t request, const wchar* text);  // rank 4: the announcement
int GuCliRequest198(uint32_t request, uint32_t kind, const wchar* text);  // rank 4
// The guild windows' transaction types 1 to 18: `text` for the requests with
// a text, `arg` the invitation id (types 4, 5, 7, 8) or the value (type 12).
// An unknown type is logged and sends nothing (0).
int GuCliRequestByType(uint32_t type, uint32_t request, const wchar* text, uint32_t arg);

// ---- The player and the guild table ----------------------------------------------------
uint32_t GuCliGetPlayerGuildIndex();
const uint8_t* GuCliGetPlayerGuildKey();  // 16 bytes, zero when none
uint32_t GuCliGetPlayerRank();
const wchar* GuCliGetPlayerName();  // null when empty
const wchar* GuCliGetGuildString(uint32_t index);  // [null]
const wchar* GuCliGetGuildTag(uint32_t index);     // [null]
uint32_t GuCliGetGuildState(uint32_t index);       // [0]
const uint32_t* GuCliGetGuildDetail(uint32_t index);  // 7 words when the state is 20 or more [null]
void GuCliGetGuildPair(uint32_t index, uint32_t* kind, uint32_t* value);  // [4, 0]
uint32_t GuCliGetGuildValueD(uint32_t index);  // [0]
uint32_t GuCliGetGuildValueE(uint32_t index);  // [0]
uint32_t GuCliGetGuildValueF(uint32_t index);  // [0]
uint32_t GuCliGetGuildValueG(uint32_t index);  // [7]
int GuCliGuildAllied(uint32_t index);  // [0]
int GuCliGuildFlag4(uint32_t index);   // [0]
uint32_t GuCliGetCurrentGuildIndex();
// The player's guild value while the player's guild state is 40 or more, else 877.
uint32_t GuCliGetPlayerGuildValue();
uint32_t GuCliIsDataReady();
uint32_t GuCliGetTravelValue();

// ---- The alliance ----------------------------------------------------------------------
// The leading guild's index: the first entry when its rank is 3, else the
// own entry's (0 without one).
uint32_t GuCliGetCurrentGuild();
// 1 when the player has a guild, has rank 5 and leads the alliance.
int GuCliIsAllianceLeader();
uint32_t GuCliGetAllianceRank(uint32_t index);       // [0]
const uint8_t* GuCliGetAllianceKey(uint32_t index);  // [null]
// Null gives the first entry (the own entry when the list is empty), an entry
// the next one; null at the end.
const GuCliAllianceEntry* GuCliNextAllianceEntry(const GuCliAllianceEntry* entry);
uint32_t GuCliAllianceEntryIndex(const GuCliAllianceEntry* entry);
uint32_t GuCliAllianceEntryRank(const GuCliAllianceEntry* entry);
// The first entry's pair kind and the pair values of the entries above rank 1
// that share it (the own guild's pair with an empty list; 4 and 0 without any).
void GuCliGetPairValue(uint32_t* kind, uint32_t* total);

// ---- Guild list, members, invitations, events, announcement ---------------------------
// By binary search, once the transfer is complete [null].
const GuCliListEntry* GuCliFindListEntry(uint32_t listKey);
uint32_t GuCliGetListValue();
uint32_t GuCliGetListCount(uint32_t kind);  // entries of kind 0 or 1 [0]
const GuCliMember* GuCliGetMember(uint32_t id);  // [null]
// The first member with an id at or after `*cursor` (start at 0); the cursor
// moves past it. Null at the end.
const GuCliMember* GuCliNextMember(uint32_t* cursor);
const GuCliMember* GuCliFindMember(const wchar* keyName);  // whole, case-sensitive [null]
uint32_t GuCliCountMembers();
uint32_t GuCliCountFullMembers();  // ranks 3, 4 and 5
const GuCliInvite* GuCliGetInvite(uint32_t id);  // [null]
const uint8_t* GuCliGetInviteKey(uint32_t id);   // [null]
uint32_t GuCliGetInviteCount(uint32_t kind);     // [0]
const GuCliInvite* GuCliNextInvitation(uint32_t* cursor);  // as GuCliNextMember
const GuCliEvent* GuCliGetEvent(uint32_t number);  // [null]
const wchar* GuCliGetAnnouncement();  // empty when none
// The author, or the (empty) text when there is no announcement.
const wchar* GuCliGetAnnouncementAuthor();
