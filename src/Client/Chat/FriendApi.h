#pragma once
// The friends list: the player's lists of other players (the server's friends
// and ignore lists and two lists kept only here), the player's own online
// status, and the entries' status and character names as the authentication
// server reports them. Changes to the server's lists are requests to the
// connection layer; its answers come back as posted connection events, which
// FriendOnConnEvent applies and reports as game events (GameEvtFriend*).
// One table per process; game-thread only.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HashApi.h"
#include "Platform/Evt/EvtApi.h"

enum FriendKind : uint32_t {
  FRIEND_KIND_NONE = 0,    // not stored: moving to it removes the entry
  FRIEND_KIND_FRIEND = 1,
  FRIEND_KIND_IGNORE = 2,  // chat lines from its character names are dropped
  FRIEND_KIND_LOCAL_A = 3,  // kept only by this client
  FRIEND_KIND_LOCAL_B = 4,  // kept only by this client
};
constexpr uint32_t FRIEND_KIND_COUNT = 5;
constexpr uint32_t FRIEND_STATUS_MAX = 3;       // statuses 0 to 3 as reported
constexpr uint32_t FRIEND_STATUS_UNKNOWN = 4;
constexpr uint32_t FRIEND_NAME_CHARS = 20;      // the terminator included
constexpr uint32_t FRIEND_KEY_BYTES = 16;
// Entries the server may make the table hold; its adds past them are logged
// and dropped.
constexpr uint32_t FRIEND_SERVER_ENTRIES_MAX = 4096;

struct FriendEntry {
  uint32_t kind;
  uint32_t status;
  uint8_t key[FRIEND_KEY_BYTES];  // the server's identifier; all zero for local entries
  wchar name[FRIEND_NAME_CHARS];  // the server's updates find the entry by it
  wchar characterName[FRIEND_NAME_CHARS];
  uint32_t index;                 // the entry's place, from 1
  uint32_t auxValue;
  HashLink byName, byCharacterName, byKey;
};

// Clears the table and takes the connection events.
void FriendStart();
// Status 0 to the server, the events left, the table cleared.
void FriendStop();
// Removes every entry; the player's status becomes unknown (4).
void FriendClear();
// Stores the player's status (0 to 3) and asks the server to set it.
void FriendSetStatus(uint32_t status);
uint32_t FriendGetStatus();
// Kinds 3 and 4: the existing entry of that name, or null after adding a
// local one. Other kinds: a request to the server, null. Empty names and
// kinds above 4 are fatal assertions.
FriendEntry* FriendAdd(const wchar* characterName, const wchar* name, uint32_t kind);
// Local entries go at once; the server's are moved to kind 0 by request.
void FriendRemove(uint32_t index);
// To another list: a local entry is added to the server's list under the new
// kind and removed here; a server entry is moved by request.
void FriendMove(uint32_t index, uint32_t kind);
// Asks the server to rename an entry of kind 1 or 2; returns the entry's kind.
uint32_t FriendRename(uint32_t index, const wchar* newName);
// The first entry at or after `*cursor` (start at 0); the cursor moves past
// it. Null at the end.
FriendEntry* FriendNext(uint32_t* cursor);
// The entry at `index`; an index without an entry is a fatal assertion.
FriendEntry* FriendGetByIndex(uint32_t index);
// Whole, case-sensitive names; null when none.
FriendEntry* FriendFindByName(const wchar* name);
FriendEntry* FriendFindByCharacterName(const wchar* characterName);
FriendEntry* FriendFindByKey(const uint8_t key[FRIEND_KEY_BYTES]);
uint32_t FriendGetCount(uint32_t kind);
// Entries of every kind.
uint32_t FriendGetTotal();
// True when an entry with this character name is on the ignore list.
bool FriendIsIgnored(const wchar* characterName);

// The handler of posted connection events (friend list, rename, presence,
// notice); what the server sends is checked before use.
void FriendOnConnEvent(const EvtDispatchInfo* info, const void* data);

// The name the map client's callers use for FriendClear.
inline void FriendResetTables() { FriendClear(); }
// The friend windows' names for the table's operations.
inline uint32_t FriendCountOfKind(uint32_t kind) { return FriendGetCount(kind); }
inline FriendEntry* FriendGetById(uint32_t index) { return FriendGetByIndex(index); }
inline uint32_t FriendGetOwnStatus() { return FriendGetStatus(); }
inline void FriendSetKind(uint32_t index, uint32_t kind) { FriendMove(index, kind); }
inline FriendEntry* FriendTableNext(uint32_t* cursor) { return FriendNext(cursor); }
