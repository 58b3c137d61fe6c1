#pragma once
// The amount dialogs: the gold split dialog (an amount of gold up to a limit)
// and the item split dialog (part of an item stack). The game view and the
// trade cart create them through the windows seam (GmGoldSplitProc,
// GmItemSplitProc, with their records in Game/Controls/GmWindowsApi.h) and
// push the dialog frame on them; each answers its parent with notification 6.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmGoldSplitProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmItemSplitProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Child ids of the two dialogs.
enum : int32_t {
  GM_GOLD_SPLIT_PROMPT = 0,
  GM_GOLD_SPLIT_EDIT = 1,
  GM_GOLD_SPLIT_MAX = 2,
  GM_GOLD_SPLIT_OK = 3,
  GM_GOLD_SPLIT_CANCEL = 4,
};
enum : int32_t {
  GM_ITEM_SPLIT_PROMPT = 0,
  GM_ITEM_SPLIT_EDIT = 1,
  GM_ITEM_SPLIT_SPINNER = 2,
  GM_ITEM_SPLIT_OK = 3,
  GM_ITEM_SPLIT_MAX = 4,
  GM_ITEM_SPLIT_CANCEL = 5,
};
// The item dialog's edit takes at most this many characters with the terminator.
constexpr uint32_t GM_ITEM_SPLIT_EDIT_LIMIT = 7;

// The vote dialog (row 56, "Vote"): six answers about a named player, the
// chosen one kept in numeric preference 29, sent with ChCliSendVote. Its
// creation record is the vote notice's (GameEvtCharNotice254Rec: a flag, 0
// making answer 5 unavailable, and the player's name).
uint32_t VoteProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Children: the answers 0-5, cancel, send, the picture, the explanation, the name line.
enum : int32_t {
  GM_VOTE_ANSWER_FIRST = 0,
  GM_VOTE_ANSWER_LAST = 5,
  GM_VOTE_CANCEL = 6,
  GM_VOTE_SEND = 7,
  GM_VOTE_PICTURE = 8,
  GM_VOTE_EXPLANATION = 9,
  GM_VOTE_NAME = 10,
};
constexpr uint32_t GM_VOTE_ANSWERS = 6;
// Each answer's caption, stored value and explanation, by button.
struct GmVoteAnswer {
  uint32_t caption, value, explanation;
};
inline constexpr GmVoteAnswer GM_VOTE_ANSWER_TABLE[GM_VOTE_ANSWERS] = {
    {77613, 2, 77614}, {77610, 1, 77611}, {77617, 4, 77618},
    {77608, 0, 77609}, {83740, 5, 83741}, {77615, 3, 77616},
};
constexpr uint32_t GM_VOTE_PREF = 29, GM_VOTE_VALUE_MAX = 5;
// The answer shown when the stored one cannot be (button 0, value 2).
constexpr uint32_t GM_VOTE_FALLBACK_BUTTON = 0;
constexpr uint32_t GM_VOTE_TEXT_NAME = 77607, GM_VOTE_TEXT_SEND = 77606, GM_VOTE_TEXT_CANCEL = 24;
constexpr uint32_t GM_VOTE_TEXT_UNAVAILABLE = 77612;
// The picture: cell 1 of a 3-cell sheet of 64 x 64 cells on 256 x 64.
constexpr uint32_t GM_VOTE_FILE_PICTURE = 144535, GM_VOTE_PICTURE_CELL = 1;

// The announcement window (row 7, "Announcement"): one marked-up text, the
// creation record's (GameEvtCharTextRec), in a scrolling pane (child 0, whose
// content is the text).
uint32_t AnnouncementProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t GM_ANNOUNCE_CHILD_VIEW = 0;
constexpr uint32_t GM_ANNOUNCE_VIEW_STYLE = 0x20080;

// The animation monitor ("AnimMonitor"): a row per agent that reports its
// animation (game event 0x10000015), removed when the agent goes
// (0x10000016); shown while it has rows, hidden when closed.
uint32_t GmAnimMonitorProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmAnimRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  GM_ANIM_CHILD_HEADER_FIRST = 0,  // headers 0-3: agent, name, sequence, animation
  GM_ANIM_CHILD_SEPARATOR = 4,
  GM_ANIM_CHILD_VIEW = 5,
};
constexpr uint32_t GM_ANIM_COLUMNS = 4;
constexpr uint32_t GM_ANIM_ROW_STYLE = 768;
// A column's x and width for a row or window `width` wide.
struct GmAnimColumn {
  float x, width;
};
GmAnimColumn GmAnimColumnAt(uint32_t column, float width);
