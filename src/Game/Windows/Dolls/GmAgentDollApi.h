#pragma once
// The agent doll: a character doll bound to one agent (the player's own
// character, another player, a hero, a pet or any agent with a view),
// dressed from the agent's equipment and kept current by the world-state
// events; it takes items and storage gold dropped on it and can draw a
// highlight and a frame around itself. The commanders, the equipment pane
// and the posse roster embed it.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmAgentDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmAgentDollOverlayProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control messages (70-83 are the character doll's and refused here).
enum : uint32_t {
  GM_AGENT_DOLL_MSG_AGENT = 84,      // p1: the agent id (0: none)
  GM_AGENT_DOLL_MSG_BACKDROP = 85,   // uint32_t[2] {colour 0xAARRGGBB, immediate}; style 0x1000 only
  GM_AGENT_DOLL_MSG_HIGHLIGHT = 86,  // p1: the highlight flag
  GM_AGENT_DOLL_MSG_FRAME = 87,      // p1: the frame flag
  GM_AGENT_DOLL_MSG_VIEW = 88,       // uint32_t[3] {rotation enabled, cursor flag, focus mode}
  GM_AGENT_DOLL_MSG_EMBLEM = 89,     // uint32_t[7] an emblem design, or null
  GM_AGENT_DOLL_MSG_LOOK = 90,       // uint32_t[2] {focus id, snap flag}
};

// Style bits of an agent doll frame (0x1000 is the character doll's backdrop).
enum : uint32_t {
  GM_AGENT_DOLL_STYLE_PANEL = 0x2000,     // a panel background behind the doll
  GM_AGENT_DOLL_STYLE_NAME_TIP = 0x4000,  // the agent's name as the doll's tooltip
};

// Notifications to the parent: a mouse button on the doll, hovering.
constexpr uint32_t GM_AGENT_DOLL_NOTIFY_BUTTON = 8, GM_AGENT_DOLL_NOTIFY_HOVER = 9;
// Drop answers: storage gold on the own doll, an item to equip.
constexpr uint32_t GM_AGENT_DOLL_ANSWER_GOLD = 5, GM_AGENT_DOLL_ANSWER_ITEM = 6;

// The overlay (child 2): its control messages and flags, and its art.
enum : uint32_t { GM_AGENT_DOLL_OVERLAY_MSG_HIGHLIGHT = 70, GM_AGENT_DOLL_OVERLAY_MSG_FRAME = 71 };
constexpr uint32_t GM_AGENT_DOLL_OVERLAY_HIGHLIGHT = 1, GM_AGENT_DOLL_OVERLAY_FRAME = 2;
constexpr uint32_t GM_AGENT_DOLL_FRAME_FILE = 257163, GM_AGENT_DOLL_HIGHLIGHT_FILE = 265544;
