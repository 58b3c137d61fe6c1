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
uint32_t GuCliAllianceEntryValue(const GuCliAllianceEntry* entry);  // the packed date [0]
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

// ---- Names the windows call these operations by -------------------------------------------
// Thin forwards: each is the operation it names, never a second implementation.
inline const GuCliAllianceEntry* GuCliFindGuild(const GuCliAllianceEntry* entry) {
  return GuCliNextAllianceEntry(entry);
}
// The map title's guild entry for a list key (the by-name search above takes a text).
inline const GuCliListEntry* GuCliFindMember(uint32_t listKey) { return GuCliFindListEntry(listKey); }
inline uint32_t GuCliGetGuildFlags(uint32_t index) { return GuCliGetAllianceRank(index); }
inline const wchar* GuCliGetPlayerGuildText() { return GuCliGetPlayerName(); }
inline const uint8_t* GuCliGetPlayerGuildBlock() { return GuCliGetPlayerGuildKey(); }
inline const wchar* GuCliGetGuildTagBlock(uint32_t index) { return GuCliGetGuildTag(index); }
inline int GuCliIsGuildMarked(uint32_t index) { return GuCliGuildAllied(index); }
inline uint32_t GuCliGetOwnGuildIndex() { return GuCliGetPlayerGuildIndex(); }
inline void GuCliStartAccount() { GuCliOnReconnect(); }
// The invitation walk, under the name the invitation window uses.
inline const GuCliInvite* GuCliFindMemberName(uint32_t* cursor) { return GuCliNextInvitation(cursor); }
// The roster's names in id order, for name completion; null at the end.
inline const wchar* GuCliNextMemberName(uint32_t* cursor) {
  const GuCliMember* m = GuCliNextMember(cursor);
  return m ? m->keyName : nullptr;
}

// The guild requests under the windows' names; the first argument is the
// request number the answer echoes.
inline int GuCliSendRequest186(uint32_t request, const wchar* name) { return GuCliRequest186(request, name); }
inline int GuCliSendRequest187(uint32_t request, const wchar* name) { return GuCliRequest187(request, name); }
inline int GuCliSendInvitationAccept(uint32_t request, uint32_t inviteId) { return GuCliRequest189(request, inviteId); }
inline int GuCliSendInvitationDecline(uint32_t request, uint32_t inviteId) {
  return GuCliRequest190(request, inviteId);
}
inline int GuCliSendAllianceInvite(uint32_t request, const wchar* name) { return GuCliRequest188(request, name, 0); }
inline int GuCliSendGuestInvite(uint32_t request, const wchar* name) { return GuCliRequest188(request, name, 1); }
inline int GuCliSendMemberInvite(uint32_t request, const wchar* name) { return GuCliRequest188(request, name, 2); }
inline int GuCliSendRequest191(uint32_t request, const wchar* name) { return GuCliRequest191(request, name); }
inline int GuCliSendAllianceKick(uint32_t request, uint32_t guildIndex) { return GuCliRequest192(request, guildIndex); }
inline int GuCliSendRequest193(uint32_t request, const wchar* name) { return GuCliRequest193(request, name); }
inline int GuCliSendLeave(uint32_t request) { return GuCliRequest194(request); }
inline int GuCliSendAllianceLeave(uint32_t request) { return GuCliRequest195(request); }
inline int GuCliSendRequest196(uint32_t request, const wchar* name) { return GuCliRequest196(request, name); }
inline int GuCliSendMotd(uint32_t request, const wchar* text) { return GuCliRequest197(request, text); }
inline int GuCliSendAllianceInviteCancel(uint32_t request, const wchar* name) {
  return GuCliRequest198(request, 0, name);
}
inline int GuCliSendMemberInviteCancel(uint32_t request, const wchar* name) { return GuCliRequest198(request, 2, name); }

// The guild windows' and map titles' names for the reads above.
inline uint32_t GuCliCountRankedMembers() { return GuCliCountFullMembers(); }
inline uint32_t GuCliDataReady() { return GuCliIsDataReady(); }
inline int GuCliPlayerLeadsAlliance() { return GuCliIsAllianceLeader(); }
inline const GuCliListEntry* GuCliFindHallEntry(uint32_t listKey) { return GuCliFindListEntry(listKey); }
inline uint32_t GuCliGetContextWord() { return GuCliGetTravelValue(); }
inline void GuCliGetGuildFaction(uint32_t index, uint32_t* kind, uint32_t* value) {
  GuCliGetGuildPair(index, kind, value);
}
inline uint32_t GuCliGetGuildHallMap() { return GuCliGetPlayerGuildValue(); }
inline const uint8_t* GuCliGetGuildKey(uint32_t index) { return GuCliGetAllianceKey(index); }
inline uint32_t GuCliGetGuildNumberA(uint32_t index) { return GuCliGetGuildValueD(index); }
inline uint32_t GuCliGetGuildNumberB(uint32_t index) { return GuCliGetGuildValueE(index); }
inline uint32_t GuCliGetGuildNumberC(uint32_t index) { return GuCliGetGuildValueF(index); }
inline uint32_t GuCliGetGuildTerritory(uint32_t index) { return GuCliGetGuildValueG(index); }
inline uint32_t GuCliGetHallGuild() { return GuCliGetCurrentGuildIndex(); }
inline const GuCliEvent* GuCliGetHistoryEvent(uint32_t number) { return GuCliGetEvent(number); }
inline const GuCliInvite* GuCliGetInvitation(uint32_t id) { return GuCliGetInvite(id); }
inline const uint8_t* GuCliGetInvitationKey(uint32_t id) { return GuCliGetInviteKey(id); }
inline uint32_t GuCliGetInvitationCount(uint32_t kind) { return GuCliGetInviteCount(kind); }
inline const wchar* GuCliGetMotd() { return GuCliGetAnnouncement(); }
inline const wchar* GuCliGetMotdAuthor() { return GuCliGetAnnouncementAuthor(); }
// The tabard design: the guild's seven detail words once its record is complete.
inline const uint32_t* GuildTabardDesign(uint32_t index) { return GuCliGetGuildDetail(index); }
