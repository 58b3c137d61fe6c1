#pragma once
// The skill list: a scrolling list of collapsible skill groups for one owner
// (the player's character or a hero), used by the deck builder, the skill
// tome, the capture and the trainer windows; and its owner contexts, which
// remember per owner which groups are open and which attributes the owner has.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// ---- Owner contexts -------------------------------------------------------------------
// A state is named by (kind 0-4, slot 0-7, value): the slot is a list's
// grouping mode and the value its group key. Owners are agents: the
// player's own (context 0) or one of the player's heroes (hero index + 1).
constexpr uint32_t GM_SKLIST_CONTEXTS = 39;
constexpr uint32_t GM_SKLIST_CONTEXT_KINDS = 5;  // kind 5: read only, every group open
constexpr uint32_t GM_SKLIST_CONTEXT_SLOTS = 8;
// The state of a key: stored, else the default (0 for the attribute groups
// of kind 1, slot 0, values up to 50; 1 otherwise). Owner 0 and kind 5 read 1.
uint32_t GmCtlSkListContextQuery(uint32_t owner, uint32_t kind, uint32_t slot, uint32_t value);
// Stores the opposite of the key's state; nothing for owners without a context.
void GmCtlSkListContextToggle(uint32_t owner, uint32_t kind, uint32_t slot, uint32_t value);
// Reads whether the owner has attribute 0-50 and opens or closes its group.
void GmCtlSkListContextUpdateAttribute(uint32_t owner, uint32_t attribute);
// The player's character and every activated hero: all their attributes.
void GmCtlSkListCollectOwners();
// A follower joined: all attributes of its agent when the owning player
// (a player number) is the player's own.
void GmCtlSkListContextUpdateOwner(uint32_t follower, uint32_t ownerPlayer);
// Empties every owner context (the game-UI context's reset calls it).
void GmCtlSkListContextClearAll();

// The attribute-group value of a skill's attribute (51: none) and title (48:
// none): 51 for neither, title + 52, or the attribute. A skill record with
// both groups by its attribute (logged once).
constexpr uint32_t GM_SKLIST_NO_ATTRIBUTE = 51, GM_SKLIST_NO_TITLE = 48;
uint32_t GmCtlSkListAttributeGroup(uint32_t attribute, uint32_t title);

// ---- The list control -----------------------------------------------------------------
// Children: 0 the scroll view of groups, 1-3 the option buttons (sealed-deck
// choice only on sealed-deck maps, grouping mode, description form), 4 the
// skill card (not with style GM_SKLIST_STYLE_NO_CARD), 5 the caption.
uint32_t GmCtlSkListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t GM_SKLIST_STYLE_NO_CARD = 0x1000;
constexpr int32_t GM_SKLIST_CHILD_VIEW = 0, GM_SKLIST_CHILD_SEALED = 1, GM_SKLIST_CHILD_GROUPING = 2,
                  GM_SKLIST_CHILD_FORM = 3, GM_SKLIST_CHILD_CARD = 4, GM_SKLIST_CHILD_CAPTION = 5;

// A skill as the lists carry it: the id and the entry flags (GM_SKLIST_F_*).
struct GmSkListRecord {
  uint32_t skill, flags;
};
static_assert(sizeof(GmSkListRecord) == 8);
constexpr uint32_t GM_SKLIST_F_DIMMED = 0x1, GM_SKLIST_F_TAG_A = 0x2, GM_SKLIST_F_TAG_B = 0x4;

// Control messages.
enum : uint32_t {
  GM_SKLIST_CLEAR = 70,         // every skill and group goes
  GM_SKLIST_ADD = 71,           // const GmSkListRecord*
  GM_SKLIST_REMOVE = 72,        // skill id: one occurrence
  GM_SKLIST_IS_EMPTY = 73,      // p2: uint32_t* answer (1 without groups)
  GM_SKLIST_SELECTION = 74,     // p1: GmSkListRecord* (zeroed when none)
  GM_SKLIST_COUNT = 75,         // skill id, p2: uint32_t* answer
  GM_SKLIST_SELECT = 76,        // skill id
  GM_SKLIST_OWNER = 77,         // the owner's agent
  GM_SKLIST_FLAGS = 78,         // a word kept for the embedding window
  GM_SKLIST_CONTEXT_KIND = 79,  // 0-4: the owner contexts' kind of this list
  GM_SKLIST_CAPTION = 80,       // encoded text
};

// Notifications to the parent: the drag picture's size (Vec2* preset 56 x
// 56), may the entry be dragged (uint32_t* preset 0; non-zero: yes), and the
// selection (GmSkListRecord*, zeroed when cleared).
constexpr uint32_t GM_SKLIST_NOTIFY_DRAG_SIZE = 6, GM_SKLIST_NOTIFY_MAY_DRAG = 7, GM_SKLIST_NOTIFY_SELECTION = 8;

// Preferences: the grouping mode (0-7) and the description form (0-2) every list shares.
constexpr uint32_t GM_SKLIST_PREF_GROUPING = 17, GM_SKLIST_PREF_FORM = 18;
constexpr uint32_t GM_SKLIST_MODES = 8, GM_SKLIST_FORMS = 3;

// A skill's group in a grouping mode: its key, the groups' sort key and the
// header text (encoded; empty: no header). `owner` matters to mode 4 only.
struct GmSkListGroupInfo {
  uint32_t key;
  uint32_t sortKey;
  const wchar* header;
};
GmSkListGroupInfo GmCtlSkListGroupOf(uint32_t mode, uint32_t skill, uint32_t owner);

// ---- Groups and entries (the list's own) -------------------------------------------------
uint32_t GmCtlSkListGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmCtlSkListEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A group's creation datum.
struct GmSkListGroupRec {
  uint32_t key, sortKey;
  const wchar* header;  // encoded, copied
};
enum : uint32_t {
  GM_SKGROUP_DESELECTED = 70, GM_SKGROUP_SELECTED = 71, GM_SKGROUP_ADD = 72, GM_SKGROUP_REMOVE = 73,
  GM_SKGROUP_IS_EMPTY = 74, GM_SKGROUP_HEADER = 75, GM_SKGROUP_SELECTION = 76, GM_SKGROUP_COUNT = 77,
  GM_SKGROUP_COLLECT = 78, GM_SKGROUP_SORT_KEY = 79, GM_SKGROUP_SELECT = 80, GM_SKGROUP_OWNER = 81,
  GM_SKGROUP_FORM = 82, GM_SKGROUP_EXPANDED = 83,
  GM_SKGROUP_KEY = 84,  // p2: uint32_t* answer
};
// Group notifications to the list (through the view).
enum : uint32_t {
  GM_SKGROUP_NOTIFY_SELECTED = 7, GM_SKGROUP_NOTIFY_CLEARED = 8, GM_SKGROUP_NOTIFY_DRAG_SIZE = 9,
  GM_SKGROUP_NOTIFY_MAY_DRAG = 10, GM_SKGROUP_NOTIFY_TOGGLE = 11, GM_SKGROUP_NOTIFY_SHOW = 12,
  GM_SKGROUP_NOTIFY_RECORD = 13,
};
constexpr int32_t GM_SKGROUP_CHILD_HEADER = 0, GM_SKGROUP_CHILD_ENTRIES = 1;
// Entry item ids: the skill plus 8192 per earlier occurrence.
constexpr uint32_t GM_SKGROUP_ID_STEP = 8192;

// Entry messages; its creation datum is a GmSkListRecord.
enum : uint32_t {
  GM_SKENTRY_DESELECTED = 70, GM_SKENTRY_SELECTED = 71, GM_SKENTRY_NAME = 72,  // p2: Array<wchar>*
  GM_SKENTRY_RECORD = 73,                                                     // p2: GmSkListRecord*
  GM_SKENTRY_OWNER = 74, GM_SKENTRY_FORM = 75,
  GM_SKENTRY_NAME_VIEW = 76,  // p2: const wchar** set to the entry's own name (valid until it changes)
};
enum : uint32_t {
  GM_SKENTRY_NOTIFY_SELECT = 7, GM_SKENTRY_NOTIFY_DRAG_SIZE = 8, GM_SKENTRY_NOTIFY_MAY_DRAG = 9,
  GM_SKENTRY_NOTIFY_RESORT = 10,
};
constexpr int32_t GM_SKENTRY_CHILD_HIGHLIGHT = 0, GM_SKENTRY_CHILD_ICON = 1, GM_SKENTRY_CHILD_COST = 2,
                  GM_SKENTRY_CHILD_TIME = 3, GM_SKENTRY_CHILD_RECHARGE = 4, GM_SKENTRY_CHILD_EXTRA = 5,
                  GM_SKENTRY_CHILD_NAME = 6, GM_SKENTRY_CHILD_TAG = 7;
