#pragma once
// The character-select screen after sign-in: the account's characters as
// cards in the selector, the selected one's details, the play-status choice,
// the sort order and the buttons that lead on. It sends the delete, select and
// offer requests itself and reports everything else to its parent (the
// pre-game frame) as notifications. Bound to its frame through
// UiChSelectProc; game thread only.
#include "Engine/Frame/FrApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/UiChSelectorApi.h"

#include <cstdint>

uint32_t UiChSelectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control messages (and the game events it listens to).
enum : uint32_t {
  UI_CH_SELECT_MSG_GET_SLOT = 70,  // p1: uint32_t* receiving the selected slot
  UI_CH_SELECT_MSG_PLAY = 71,      // p1: name; selects it (without notifying) and plays it
  UI_CH_SELECT_MSG_SELECT = 72,    // p1: name; selects it without notifying
  UI_CH_SELECT_EVT_ACCOUNT = 0x10000006,  // the account's masks changed
  UI_CH_SELECT_EVT_OFFER = 0x1000017F,    // GameEvtUiSelectOfferQueryRec*: receives (0, offer value, 0)
};

// Notifications to the parent: code and parameter 1. Records are valid only
// during the call.
enum : uint32_t {
  UI_CH_SELECT_NOTIFY_EDIT_ACCOUNT = 6,
  UI_CH_SELECT_NOTIFY_CARD = 7,       // UiChSelectCardRec* ((null, null) for an empty slot)
  UI_CH_SELECT_NOTIFY_CREATE = 8,     // the slot to create a character in
  UI_CH_SELECT_NOTIFY_REFRESHED = 9,
  UI_CH_SELECT_NOTIFY_DELETED = 10,   // the deleted character's name
  UI_CH_SELECT_NOTIFY_LOGOUT = 11,
  UI_CH_SELECT_NOTIFY_STORE = 12,    // const uint32_t[3]: open argument, product mask, open at promotion
  UI_CH_SELECT_NOTIFY_RENAMED = 13,   // UiChSelectRenameRec*
  UI_CH_SELECT_NOTIFY_PLAY = 14,      // UiChSelectPlayRec*
  UI_CH_SELECT_NOTIFY_SELECTION = 15, // the selected name, or null for none
};

// Children by id.
enum : int32_t {
  UI_CH_SELECT_TITLE = 0,
  UI_CH_SELECT_ACCT_RESTRICT = 1,
  UI_CH_SELECT_CHAR_RESTRICT = 2,
  UI_CH_SELECT_PANEL_A = 3,  // optional panels a form may provide
  UI_CH_SELECT_PANEL_B = 4,
  UI_CH_SELECT_LOGOUT = 6,
  UI_CH_SELECT_PLAY = 7,
  UI_CH_SELECT_PLAY_NO_CHAR = 8,
  UI_CH_SELECT_PURCHASE = 9,
  UI_CH_SELECT_CREATE = 10,
  UI_CH_SELECT_CREATE_NO_CHAR = 11,
  UI_CH_SELECT_DELETE = 12,
  UI_CH_SELECT_EDIT_ACCOUNT = 13,
  UI_CH_SELECT_INFO = 14,
  UI_CH_SELECT_DELETE_DIALOG = 15,
  UI_CH_SELECT_RENAME = 16,
  UI_CH_SELECT_STATUS = 17,
  UI_CH_SELECT_PAID_RENAME_DIALOG = 19,
  UI_CH_SELECT_RENAME_DIALOG = 20,
  UI_CH_SELECT_SELECTOR = 21,
  UI_CH_SELECT_SLOT_COUNT = 22,
  UI_CH_SELECT_SORT = 23,
  UI_CH_SELECT_DELETE_WAIT = 24,
  UI_CH_SELECT_PLAY_WAIT = 25,
  UI_CH_SELECT_ERROR = 26,
};

// Sort modes (option preference 0).
enum : uint32_t { UI_CH_SELECT_SORT_CUSTOM = 0, UI_CH_SELECT_SORT_NAME = 1, UI_CH_SELECT_SORT_PVP = 2 };

using UiChSelectCardRec = UiChSelectorAddRec;
using UiChSelectRenameRec = UiChSelectorRenameRec;

// What the parent needs to enter the game with a character.
struct UiChSelectPlayRec {
  uint8_t identity[16];
  wchar name[GC_CHARACTER_NAME_CHARS];
  uint32_t summaryLength;
  uint8_t summary[GC_APPEARANCE_MAX];
  uint32_t status;  // the chosen online status, 0 to 3
};
static_assert(sizeof(UiChSelectPlayRec) == 128);

// ---- The saved custom order --------------------------------------------------------
// Byte k of the saved string belongs to the k-th character in name order and
// holds its position + 1. Applies `length` saved bytes to `count` entries in
// name order: order[k] receives each entry's position (a permutation of 0 to
// count - 1; entries the string does not place take the smallest free
// positions in array order). False when the string was invalid (a repeated
// position or one at or past `count`) and must be rewritten.
bool UiChSelectApplyOrder(const uint8_t* saved, uint32_t length, uint32_t count, int32_t* order);
// The bytes to save for the first `named` entries' positions: `named` + 2
// bytes for an even count and + 3 for an odd one, zero-filled; a position that
// a byte cannot hold ends the string. Answers the buffer's size (at most
// `capacity`, which must hold it).
uint32_t UiChSelectOrderBytes(const int32_t* order, uint32_t named, uint8_t* out, uint32_t capacity);

// Whether the purchase panel opens the in-game store (the run setting
// XQ_STORE=1, read once) rather than the purchase web page. Test seam: 1 on,
// 0 off, -1 back to the environment's answer.
bool UiChSelectOpensStore();
void UiChSelectOpensStoreSetForTest(int32_t on);
