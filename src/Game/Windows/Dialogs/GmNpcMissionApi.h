#pragma once
// The NPC dialogue window (the words of an agent or gadget and the player's
// answers as buttons) and the mission selection window (a mission of the
// list, or a random one, and a variant). The game view opens them through
// the windows seam (NPCInteractProc with a GameEvtSpeakerTextRec,
// SelectMissionProc with a GmSelectMissionRec of Game/Controls/GmWindowsApi.h).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmNpcInteractProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmNpcBodyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmNpcButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSelectMissionProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSelectMissionEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSelectMissionPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// An answer (game event 0x100000A1, or a link of the dialogue text): its
// kind, its encoded text, the value sent when it is chosen, and the skill id
// (kind 27) or web page (kind 28).
struct GmNpcAnswerRec {
  uint32_t kind;
  const wchar* text;
  uint32_t value;
  uint32_t extra;
};

// Child ids.
enum : int32_t {
  GM_NPC_CHILD_NAME = 0,     // window: the speaker's name
  GM_NPC_CHILD_WINBTN = 1,   // window: the buttons of kind-12 answers
  GM_NPC_CHILD_VIEW = 2,     // window: the scroll view holding the body
  GM_NPC_BODY_TEXT = 0,      // body: the dialogue text
  GM_NPC_BODY_ANSWER = 1,    // body: the answer buttons
  GM_NPC_BODY_LINK = 2,      // body: the buttons of the text's links
  GM_NPC_BUTTON_TEXT = 0,    // button: its text
  GM_NPC_BUTTON_ICON = 1,    // button: the icon of its kind
  GM_NPC_BUTTON_SKILL = 2,   // button: the skill icon of a kind-27 answer
};

// Messages and notifications.
constexpr uint32_t GM_NPC_MSG_SEND = 70;        // body: send this value (once-only rule)
constexpr uint32_t GM_NPC_NOTIFY_PRESSED = 6;   // button to body: p1 the GmNpcAnswerRec*
constexpr uint32_t GM_NPC_NOTIFY_CLOSE = 6;     // body to window: close
constexpr uint32_t GM_NPC_NOTIFY_WINDOW_BUTTON = 7;  // body to window: p1 a kind-12 GmNpcAnswerRec*
// Button queries (answers into the uint32_t p2 points at).
constexpr uint32_t GM_NPC_BUTTON_MSG_STATE = 70;  // state bits: 1 hovered, 2 pressed
constexpr uint32_t GM_NPC_BUTTON_MSG_CELL = 71;   // the icon: list (0 A, 1 B, 2 none) << 16 | cell

// The answer kind that becomes a window button, and the link value that closes.
constexpr uint32_t GM_NPC_KIND_WINDOW_BUTTON = 12;
constexpr uint32_t GM_NPC_KIND_SKILL = 27;
constexpr uint32_t GM_NPC_KIND_WEB = 28;
constexpr uint32_t GM_NPC_VALUE_CLOSE = 128;

// The shared art of the answer buttons (archive files).
constexpr uint32_t GM_NPC_FILE_ICONS_A = 144536;  // 32 x 32 cells on 256 x 128, 26 images
constexpr uint32_t GM_NPC_FILE_ICONS_B = 144537;  // 16 x 16 cells on 128 x 64, 22 images
constexpr uint32_t GM_NPC_FILE_FACE = 134696;
constexpr uint32_t GM_NPC_FILE_FACE_HOVER = 134698;

// The icon of an answer kind: list 0 (A), 1 (B) or 2 (none), and the cell.
struct GmNpcIcon {
  uint32_t list, cell;
};
GmNpcIcon GmNpcIconOfKind(uint32_t kind);

// Mission selection child ids.
enum : int32_t {
  GM_SELMIS_CHILD_CONFIRM = 0,
  GM_SELMIS_CHILD_CANCEL = 1,
  GM_SELMIS_CHILD_LIST = 2,   // scroll view; its content is the selectable list
  GM_SELMIS_CHILD_PANEL = 3,
  GM_SELMIS_ENTRY_HIGHLIGHT = 0,
  GM_SELMIS_ENTRY_DESC = 1,
  GM_SELMIS_ENTRY_NAME = 2,
  GM_SELMIS_ENTRY_PICTURE = 3,
  GM_SELMIS_PANEL_DROP = 0,
  GM_SELMIS_PANEL_DESC = 1,
  GM_SELMIS_PANEL_LABEL = 2,
  GM_SELMIS_PANEL_NAME = 3,
};
constexpr uint32_t GM_SELMIS_PANEL_MSG_VARIANT = 70;  // p1: uint32_t* the chosen variant value
constexpr uint32_t GM_SELMIS_PANEL_MSG_MISSION = 71;  // p1: the mission id under the cursor
constexpr uint32_t GM_SELMIS_NOTIFY_CHOSEN = 6;       // window to parent: p1 mission, p2 variant
// The first mission id the mission table does not hold.
constexpr uint32_t GM_SELMIS_MISSION_END = 877;
