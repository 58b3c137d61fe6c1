#pragma once
// The small frames the character-select screen opens for one character: the
// info panel beside the character cards, the rename dialogs and the delete
// confirmation.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// ---- Delete confirmation -------------------------------------------------------------
// The player types the character's name before the delete button works.
// Creation datum: a pointer to a pointer to the name (null is a program
// error); the dialog keeps its own copy. Notifies the parent
// UI_CH_NOTIFY_CONFIRMED with the name (valid during the call only) or
// UI_CH_NOTIFY_CANCELLED, then destroys itself.
uint32_t UiChDeleteProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

constexpr uint32_t UI_CH_NOTIFY_CONFIRMED = 6;
constexpr uint32_t UI_CH_NOTIFY_CANCELLED = 7;

// ---- Rename dialogs ------------------------------------------------------------------
// A new name for one character, from the name creator. UiChRenameProc is the
// free rename of a character that must take a new name; UiChPaidRenameProc
// spends one of the account's purchased renames and asks the player to type
// the current name as well. Creation datum of both: a pointer to a pointer to
// the current name (null is a program error). After a successful answer the
// parent hears UI_CH_NOTIFY_CONFIRMED with a UiChRenameNotifyRec* (valid
// during the call only); a cancel gives UI_CH_NOTIFY_CANCELLED. The dialog
// destroys itself after either.
uint32_t UiChRenameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiChPaidRenameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

constexpr uint32_t UI_CH_NAME_CHARS = 20;
struct UiChRenameNotifyRec {
  wchar oldName[UI_CH_NAME_CHARS];
  wchar newName[UI_CH_NAME_CHARS];
};

// The purchased renames the account has left: the count of its rename
// upgrade less those used, never below 0.
constexpr uint32_t UI_CH_RENAME_UPGRADE = 89;
uint32_t UiChPaidRenamesLeft();

// ---- Character info panel ------------------------------------------------------------
// The selected character's details in a column of lines: name, professions,
// kind (PvP or not), campaign, level and last place; or one notice when its
// summary cannot be read as it is. Creation datum: a pointer to the name.
// Control messages, answering through the word parameter 2 points at (null
// is a program error): UI_CH_INFO_MSG_CAMPAIGN (-1 when not known), _PVP,
// _PRIMARY and _SECONDARY (11 when not known), _VALID. UI_CH_INFO_MSG_SHOW
// (parameter 1 the name) shows another character.
uint32_t UiChInfoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t UI_CH_INFO_MSG_CAMPAIGN = 70, UI_CH_INFO_MSG_PVP = 71, UI_CH_INFO_MSG_PRIMARY = 72,
                   UI_CH_INFO_MSG_SECONDARY = 73, UI_CH_INFO_MSG_VALID = 74, UI_CH_INFO_MSG_SHOW = 75;
constexpr uint32_t UI_CH_PROFESSION_NONE = 11;

// The professions line of primary `primary` and secondary `secondary`
// (0 or above 10: none).
const wchar* UiChProfessionsText(uint32_t primary, uint32_t secondary);
