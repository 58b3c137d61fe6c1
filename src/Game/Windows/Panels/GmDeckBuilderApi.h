#pragma once
// The deck builder: the window in which the player picks the skills of the
// player's character's or a hero's bar from a list, sets the secondary
// profession and sees the attribute points.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmDeckBuilderProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Window children.
enum : int32_t {
  GM_DECK_CHILD_ATTRIB = 0,
  GM_DECK_CHILD_PROFESSION = 1,
  GM_DECK_CHILD_SEPARATOR = 2,
  GM_DECK_CHILD_LABEL = 3,
  GM_DECK_CHILD_ROSTER = 4,
  GM_DECK_CHILD_PANEL = 5,
  GM_DECK_CHILD_TEMPLATES = 6,
};
// Attribute section children.
enum : int32_t { GM_DECK_ATTRIB_LIST = 0, GM_DECK_ATTRIB_HEADER = 1 };
// Skill panel children.
enum : int32_t {
  GM_DECK_PANEL_MODE = 0,
  GM_DECK_PANEL_VIEW = 1,
  GM_DECK_PANEL_BAR = 2,
  GM_DECK_PANEL_LIST = 3,
  GM_DECK_PANEL_EMPTY = 4,
  GM_DECK_PANEL_INSTANCE = 5,
};
// The section, panel and bar-details list take their agent by message 70.
constexpr uint32_t GM_DECK_MSG_AGENT = 70;
// Preferences: the attribute list shown, the skill list mode (true: list).
constexpr uint32_t GM_DECK_PREF_ATTRIBS = 11, GM_DECK_PREF_LIST_MODE = 12;
