/*
 * Declares the guild records and the context object that holds them. The message handlers write
 * the guild table, alliance, guild list, members, invitations and event log; the free accessor
 * functions read the same fields after GuCliGetContext has found the context. Guilds and members
 * can be found both by number and through a hash whose link lies inside the record, so the two
 * ways in must be updated together when a record comes or goes. Two transfers arrive in pieces:
 * list entries gather until message 286 sorts them, and member changes gather in `pendingUpdate`
 * until message 301 names the member they belong to.
 */
#pragma once
// The guild client's context (slot 15): the protocol block's GuClient, whose
// operations take the server's guild messages.
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/IdMgrApi.h"
#include "Client/Guild/GuCliApi.h"

#include <memory>
#include <vector>

// Single bits with the values 1, 2, 4 and 8, so that one word can hold several at once. GU_FLAG_4
// is named by its value, not by its bit position, which is 2.
constexpr uint32_t GU_FLAG_ALLIED = 1u << 0;
constexpr uint32_t GU_FLAG_FULL = 1u << 1;
constexpr uint32_t GU_FLAG_4 = 1u << 2;
constexpr uint32_t GU_FLAG_CURRENT = 1u << 3;
// The same 7 that GuCliGetGuildValueG gives for an unknown guild. It is not zero, so a caller
// cannot test that value against 0 to learn whether the guild is known.
constexpr uint32_t GU_UNKNOWN_VALUE_G = 7;

// One guild, found by index through `guilds` and by key through `guildsByKey`. The hash link is
// part of the record, so a record must leave the hash before its storage is reused.
struct GuCliGuild {
  uint8_t key[GU_KEY_SIZE];
  uint32_t index;
  uint32_t valueD;
  uint32_t state;
  wchar name[GU_CLI_NAME_CHARS];
  uint32_t valueE;
  uint32_t pairKind;
  uint32_t pairValue;
  uint32_t valueF;
  wchar tag[GU_CLI_TAG_CHARS];
  uint32_t flags;
  uint32_t detail[GU_CLI_DETAIL_WORDS];
  uint32_t valueG;
  HashLink byKey;
};

// Complete only here: GuCliApi.h merely declares the name, so the windows hold a pointer and read
// it through the GuCliAllianceEntry accessors. The layout can therefore change without touching
// them.
struct GuCliAllianceEntry {
  uint32_t guildIndex;
  uint32_t value;
  uint32_t rank;
  uint8_t key[GU_KEY_SIZE];
  HashLink byKey;
};

using GuCliMemberRec = GuCliMember;

// Changes collected for a member not yet named. A field counts only when its bit in `flags` is
// set; the others are still zero and must not be copied. Values A and C share one bit because
// message 303 sets both.
struct GuCliMemberUpdate {
  uint32_t flags;
  wchar displayName[GU_CLI_PLAYER_CHARS];
  wchar note[GU_CLI_NOTE_CHARS];
  uint32_t valueA;
  uint32_t rank;
  uint32_t valueC;
};
// A display name followed by a rank gives 1 | 8 = 9: message 301 then copies the name and moves
// the rank, and leaves the note and the values as they were.
constexpr uint32_t GU_UPDATE_NAME = 1u << 0;
constexpr uint32_t GU_UPDATE_NOTE = 1u << 1;
constexpr uint32_t GU_UPDATE_VALUES = 1u << 2;
constexpr uint32_t GU_UPDATE_RANK = 1u << 3;

// False, with one log line, when a collection already holds `max` records.
bool GuCliHasRoom(size_t count, uint32_t max, uint32_t msg);
// Keys that GuCliKeyEqual takes as equal must hash alike, or a lookup by key would miss a stored
// record.
uint32_t GuCliKeyHash(const uint8_t* key);
bool GuCliKeyEqual(const uint8_t* a, const uint8_t* b);

class GuCliContext final : public GuClient {
 public:
  GuCliContext();
  ~GuCliContext() override;
  // The context deletes its member and invitation records through raw pointers, so a copy would
  // delete the same records a second time.
  GuCliContext(const GuCliContext&) = delete;
  GuCliContext& operator=(const GuCliContext&) = delete;

  // The player's guild and the guild table (GuCliApi.cpp).
  void GuCliRecvMsg281(uint32_t index, const uint8_t* key, uint32_t rank, uint32_t value) override;
  void GuCliRecvMsg282(const uint8_t* key) override;
  void GuCliRecvMsg283(uint32_t index, const uint8_t* key, uint32_t rank) override;
  void GuCliRecvMsg284() override;
  void GuCliRecvMsg287() override;
  void GuCliRecvMsg288(uint32_t rank) override;
  void GuCliRecvMsg289(uint32_t index, uint32_t value) override;
  void GuCliRecvMsg291(uint32_t index, const uint8_t* key, const wchar* name, const wchar* tag,
                       const uint32_t* v) override;
  void GuCliRecvMsg292(uint32_t index, const uint8_t* key, const wchar* name, const wchar* tag,
                       const uint32_t* v) override;
  void GuCliRecvMsg293(uint32_t index, uint32_t kind, uint32_t value) override;
  void GuCliRecvMsg296(uint32_t index, uint32_t value) override;
  void GuCliRecvMsg297(uint32_t index, uint32_t state) override;
  void GuCliRecvMsg305(uint32_t value) override;
  void GuCliRecvMsg307(uint32_t index, uint32_t value) override;
  void GuCliRecvMsg308() override;
  void GuCliRecvMsg309(uint32_t request, uint32_t code) override;
  void GuCliRecvMsg310(uint32_t value) override;
  void GuCliRecvMsg311() override;
  // The list, members, invitations, events and announcement (GuCliList.cpp, GuCliMembers.cpp).
  void GuCliRecvMsg285(uint32_t listKey, uint32_t valueA, uint32_t kind, uint32_t valueB, const wchar* name,
                       const wchar* tag, const uint32_t* detail) override;
  void GuCliRecvMsg286(uint32_t number, uint32_t value) override;
  void GuCliRecvMsg290(uint32_t kind, const wchar* text) override;
  void GuCliRecvMsg294(const uint8_t* key, const wchar* name, const wchar* tag, const wchar* inviter,
                       uint32_t valueA, uint32_t valueB, uint32_t kind) override;
  void GuCliRecvMsg295(const uint8_t* key, uint32_t kind) override;
  void GuCliRecvMsg298(const wchar* keyName, const wchar* displayName, const wchar* thirdName, const wchar* note,
                       const uint32_t* v) override;
  void GuCliRecvMsg299(const wchar* keyName) override;
  // Messages 300, 302, 303 and 304 carry no member name. They only fill `pendingUpdate`, and have
  // to come before the message 301 that applies them.
  void GuCliRecvMsg300(const wchar* displayName) override;
  void GuCliRecvMsg301(const wchar* keyName) override;
  void GuCliRecvMsg302(uint32_t unused, const wchar* note) override;
  void GuCliRecvMsg303(uint32_t valueA, uint32_t valueC) override;
  void GuCliRecvMsg304(uint32_t rank) override;
  void GuCliRecvMsg306(const wchar* text, const wchar* author) override;

  // The record of a guild index as the server numbers it (no 0 = player's).
  GuCliGuild* Guild(uint32_t index) const;
  // Index 0 read as the player's guild.
  GuCliGuild* GuildOf(uint32_t index) const { return Guild(index ? index : playerGuildIndex); }
  GuCliGuild* GuildByKey(const uint8_t* key) const;
  GuCliGuild* StoreGuild(uint32_t index, const uint8_t* key, bool full);
  void FinishGuild(GuCliGuild* g);
  void ClearGuildTable();

  GuCliAllianceEntry* AllianceByKey(const uint8_t* key) const;
  GuCliAllianceEntry* AllianceByIndex(uint32_t index) const;
  void AddAlliance(uint32_t index, const uint8_t* key, uint32_t value, uint32_t rank);
  void RemoveAlliance(const uint8_t* key);
  void UnlinkAlliance(GuCliAllianceEntry* e);
  void FreeAllianceList();  // announces GameEvtGuildAllianceCleared
  void SendAllianceAdded(const GuCliAllianceEntry* e);
  uint32_t CurrentGuild() const;

  // Leaving, the full reset and the reconnect share this part.
  void ClearPlayerGuild();
  void CopyCharacterName();

  // Members (GuCliMembers.cpp).
  GuCliMemberRec* FindMember(const wchar* keyName) const;
  // Frees the record and announces its id, while ClearMembers empties the whole roster without one
  // event per member.
  void RemoveMember(GuCliMemberRec* m);
  void ClearMembers();
  // Invitations.
  GuCliInvite* Invite(uint32_t id) const;
  // `announce` false removes the invitation without GameEvtGuildInviteRemoved; the counts are
  // adjusted either way.
  void RemoveInvite(GuCliInvite* invite, bool announce);
  void RemoveInviteKind(uint32_t kind, bool announce);
  void ClearInvites();
  void ClearEvents();
  void ClearAnnouncement();

  // The player.
  uint32_t playerGuildIndex = 0;
  uint8_t playerGuildKey[GU_KEY_SIZE] = {};
  uint32_t playerRank = 0;
  uint32_t playerGuildValue = GU_CLI_NO_GUILD_VALUE;
  wchar characterName[GU_CLI_PLAYER_CHARS] = {};
  uint32_t dataReady = 0;
  uint32_t travelValue = 0;
  wchar announcement[GU_CLI_TEXT_CHARS] = {};
  wchar announcementAuthor[GU_CLI_PLAYER_CHARS] = {};

  // The guild table.
  TBlockPool<GuCliGuild> guildPool{"GuildClient::Guild"};
  std::vector<GuCliGuild*> guilds;  // by guild index; null for unknown indexes
  Hash<GuCliGuild> guildsByKey{HASH_LINK_OFFSET(GuCliGuild, byKey)};
  uint32_t currentGuildIndex = 0;

  // The alliance: the own entry and the list, the leading guild first.
  std::unique_ptr<GuCliAllianceEntry> ownEntry;
  std::vector<GuCliAllianceEntry*> alliance;
  Hash<GuCliAllianceEntry> allianceByKey{HASH_LINK_OFFSET(GuCliAllianceEntry, byKey)};

  // The guild list.
  std::vector<GuCliListEntry> list;
  // Stored entries per kind, cleared together with the list; dropped entries are not counted.
  uint32_t listCount[GU_CLI_LIST_KINDS] = {};
  uint32_t listValue = 0;
  uint32_t listNumber = 0;
  // True between transfers. It starts true so that the first entry ever received opens a transfer
  // in the same way as later ones do.
  bool listComplete = true;

  // Members.
  std::unique_ptr<IdMgr<GuCliMemberRec>> members;
  Hash<GuCliMemberRec> membersByName{HASH_LINK_OFFSET(GuCliMemberRec, byName)};
  // Kept by hand beside the id manager and the name hash. It equals the sum of `rankCount`, so
  // each path that adds or removes a member must change both.
  uint32_t memberCount = 0;
  uint32_t rankCount[GU_CLI_RANK_COUNT] = {};
  // Null when no piece has arrived since the last message 301 or roster clear.
  std::unique_ptr<GuCliMemberUpdate> pendingUpdate;

  // Invitations.
  std::unique_ptr<IdMgr<GuCliInvite>> invites;
  // Indexed by kind. The sum over the three kinds is the number held against GU_CLI_INVITES_MAX.
  uint32_t inviteCount[GU_CLI_INVITE_KINDS] = {};

  // The event log, by number.
  std::vector<std::unique_ptr<GuCliEvent>> events;
};

// The context of the calling thread, or null when slot 15 holds no guild client.
GuCliContext* GuCliGetContext();
