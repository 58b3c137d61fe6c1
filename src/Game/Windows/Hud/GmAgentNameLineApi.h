#pragma once
// The agent name line (GmAgentNameLineProc): one line with an agent's
// professions (and level) and its name side by side, kept current by the
// agent view's and the character client's events. It names characters,
// gadgets and items on the ground. The agent status control holds it as its
// child 2, a party marker over a member as its member control (the windows
// seam's PtMemberProc, professions only), a party entry as "NameProf".
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Style bits of the line.
constexpr uint32_t GM_NAME_LINE_STYLE_NO_LEVEL = 0x1000;   // the professions without the level
constexpr uint32_t GM_NAME_LINE_STYLE_NO_NAME = 0x2000;    // professions only
constexpr uint32_t GM_NAME_LINE_STYLE_FAINT = 0x4000;      // drawn at half opacity
constexpr uint32_t GM_NAME_LINE_STYLE_CHARACTER = 0x8000;  // the agent counts as a character

// Children: marked-up texts.
constexpr int32_t GM_NAME_LINE_CHILD_NAME = 0, GM_NAME_LINE_CHILD_PROFESSIONS = 1;
// The space between the professions and the name.
constexpr float GM_NAME_LINE_GAP = 6;

// Own messages.
enum : uint32_t {
  GM_NAME_LINE_MSG_AGENT = 70,        // p1 an agent id (0 clears)
  GM_NAME_LINE_MSG_COLOUR = 71,       // p1 the address of an ARGB word: both texts' plain colour
  GM_NAME_LINE_MSG_ACTIVE = 72,       // p1 0 suspends the refreshes; non-zero resumes and catches up
  GM_NAME_LINE_MSG_FLAGS = 73,        // p1 the texts' flag word
  GM_NAME_LINE_MSG_CHARACTER = 74,    // p1 a character (player) number (0 clears)
  GM_NAME_LINE_MSG_NAME = 75,         // p1 an encoded text: the name
  GM_NAME_LINE_MSG_PROFESSIONS = 76,  // p1 a GmNameLineProfessions*: the professions
};
struct GmNameLineProfessions {
  uint32_t primary, secondary;
  int32_t level;  // GM_PROFESSION_NO_LEVEL (-1) for none
};

uint32_t GmAgentNameLineProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The names other windows call it by.
inline uint32_t GmAgentNameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return GmAgentNameLineProc(msg, p1, p2);
}
inline uint32_t GmNameProfProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return GmAgentNameLineProc(msg, p1, p2);
}
