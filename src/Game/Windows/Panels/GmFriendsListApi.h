#pragma once
// The friends list window ("Friends", row 13): the player's own status over
// five collapsible groups of the friend table's names (friends online,
// friends offline, ignored names and the two lists kept only here). All the
// state lives in the friend client (Client/Chat/FriendApi.h); the window
// renders it and sends the player's requests through GmFriendsPeers, so that
// a test reads every request the window makes.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

struct FriendEntry;

constexpr uint32_t GM_FRIENDS_GROUPS = 5;
constexpr uint32_t GM_FRIENDS_NO_GROUP = 0xFFFFFFFFu;
constexpr uint32_t GM_FRIENDS_MOST_FRIENDS = 100, GM_FRIENDS_MOST_IGNORED = 20;
constexpr uint32_t GM_FRIENDS_NAME_CHARS = 20;  // a typed name keeps this many characters
constexpr uint32_t GM_FRIENDS_EXPANDED_FIRST = 0x1F;

// Window children: the list while the account side is usable, else the
// re-authentication prompt. List window: the scroll view, whose content is
// a frame list of the status row and the five groups (group g is item g + 2).
enum : int32_t {
  GM_FRIENDS_CHILD_LIST = 0, GM_FRIENDS_CHILD_REAUTH = 1,
  GM_FRIENDS_LIST_VIEW = 0, GM_FRIENDS_ITEM_STATUS = 1, GM_FRIENDS_ITEM_GROUP_FIRST = 2,
  // Status row.
  GM_FRIENDS_STATUS_NAME = 0, GM_FRIENDS_STATUS_LABEL = 1, GM_FRIENDS_STATUS_LIST = 2,
  // Group: child 0 its frame list, child 5 the rename dialog while open. The
  // list's items: the add edit (1 friends, 2 ignored names), the rows (3), the
  // header (4).
  GM_FRIENDS_GROUP_LIST = 0, GM_FRIENDS_GROUP_RENAME = 5,
  GM_FRIENDS_ITEM_EDIT_FRIEND = 1, GM_FRIENDS_ITEM_EDIT_IGNORE = 2, GM_FRIENDS_ITEM_ROWS = 3,
  GM_FRIENDS_ITEM_HEADER = 4,
  // Row: the character action button, the name, the status note.
  GM_FRIENDS_ROW_ACTION = 0, GM_FRIENDS_ROW_NAME = 1, GM_FRIENDS_ROW_NOTE = 2,
  // Rename dialog.
  GM_FRIENDS_RENAME_OK = 0, GM_FRIENDS_RENAME_CANCEL = 1, GM_FRIENDS_RENAME_TEXT_CURRENT = 2,
  GM_FRIENDS_RENAME_CURRENT = 3, GM_FRIENDS_RENAME_TEXT_NEW = 4, GM_FRIENDS_RENAME_NEW = 5,
  GM_FRIENDS_RENAME_ERROR = 6,
};

// Group messages.
enum : uint32_t {
  GM_FRIENDS_GROUP_ADD_ROW = 70,      // p1: const FriendEntry*
  GM_FRIENDS_GROUP_EDITS_ENABLE = 71,  // p1: 1 enabled, 0 disabled
  GM_FRIENDS_GROUP_REMOVE_ROW = 72,   // p1: the friend's index
  GM_FRIENDS_GROUP_EDITS_RELEASE = 73,  // enabled; p1 non-zero also emptied and out of the focus
};
// A row's notification to its group: code 6 with the action.
constexpr uint32_t GM_FRIENDS_NOTIFY_ACTION = 6;
// Row actions (bit n of a group's action mask offers action n).
enum : uint32_t {
  GM_FRIENDS_ACTION_WHISPER = 0, GM_FRIENDS_ACTION_BEFRIEND = 1, GM_FRIENDS_ACTION_REMOVE = 2,
  GM_FRIENDS_ACTION_IGNORE = 3, GM_FRIENDS_ACTION_UNIGNORE = 4, GM_FRIENDS_ACTION_RENAME = 5,
};

// The group of a friend of `kind` and `status`; GM_FRIENDS_NO_GROUP for a kind no group shows.
uint32_t GmFriendsGroupOf(uint32_t kind, uint32_t status);
// A group's header text id and row action mask.
uint32_t GmFriendsGroupHeaderText(uint32_t group);
uint32_t GmFriendsGroupActions(uint32_t group);
// The status list's item for the player's status 0-3 and back.
uint32_t GmFriendsStatusOfItem(uint32_t item);
// The expanded groups (bit n: group n), 0x1F until the player collapses one;
// kept for the program's life (tests put it back with the reset).
uint32_t GmFriendsExpanded();
void GmFriendsTestResetExpanded();
// The name text of a row: encoded, in the thread's text buffers.
const wchar* GmFriendsRowText(const FriendEntry& e, uint32_t group);

uint32_t FriendsProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmFriendsListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmFriendsStatusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmFriendsGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmFriendsRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmFriendsRenameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A row's creation record.
struct GmFriendsRowRec {
  const FriendEntry* entry;
  uint32_t group;
};

// The window's neighbours: whether the account side can serve the list, and
// the requests to the friend client.
class GmFriendsPeers {
 public:
  virtual ~GmFriendsPeers() = default;
  virtual uint32_t AuthUsable();
  virtual void Add(const wchar* characterName, const wchar* name, uint32_t kind);
  virtual void SetKind(uint32_t index, uint32_t kind);
  virtual void Remove(uint32_t index);
  virtual void Rename(uint32_t index, const wchar* name);
  virtual void SetStatus(uint32_t status);
};
GmFriendsPeers& GmFriendsPeersGet();
void GmFriendsTestSetPeers(GmFriendsPeers* peers);  // null: the program's
