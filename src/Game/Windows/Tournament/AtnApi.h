#pragma once
// The tournament windows' family: the tournament window (the game view's
// "AutoTourn") with its list pane and its view pane, the tournament context
// that remembers the group last looked at per tournament, and the party
// list of one group in collapsible categories.
//
// Everything shown is read from the mission client's tournament table
// (Client/Mission/MsCliApi.h) and refreshed on its game events.
#include "Base/rtl/BaseTypesApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <string>
#include <vector>

// Shared by the panes: "no text", a button's click, the buttons' style,
// caption "Close" and least width.
constexpr uint32_t ATN_TEXT_NONE = 100298, ATN_CLICKED = 6, ATN_BUTTON_STYLE = 0x20100, ATN_TEXT_CLOSE = 40;
constexpr float ATN_BUTTON_MIN_WIDTH = 120;

// ---- The tournament record's fields ----------------------------------------------------
// Named fields of MsCliTournament::words (times are seconds since 2001).
enum : uint32_t {
  ATN_T_ID = 0,
  ATN_T_KIND = 1,
  ATN_T_NAME = 2,
  ATN_T_NAME_FORMAT = 3,  // 100298: no name line
  ATN_T_START = 4,
  ATN_T_SECOND_TIME = 5,
  ATN_T_THIRD_TIME = 6,
  ATN_T_PROGRESS_LIMIT = 9,
  ATN_T_PROGRESS_KIND = 10,
  ATN_T_PROGRESS_COUNTER = 11,
  ATN_T_GROUPS = 13,
  ATN_T_COUNT_A = 14,
  ATN_T_COUNT_B = 15,
  ATN_T_COUNT_SHOWN = 17,  // shown when not 0
  ATN_T_COUNT_WORD = 18,
  ATN_T_WORD_INDEX = 19,   // into the tournament word table (0-31)
  ATN_T_STATE = 21,        // 0-5
};
inline uint32_t AtnField(const MsCliTournament& t, uint32_t field) { return t.words[field]; }

// The stage: 0 before the start (state 1), 1 while the counter is 0, 2
// while it is below its limit, 3 once it reached it.
uint32_t AtnTournStage(const MsCliTournament& t);

// ---- A group's party records ---------------------------------------------------------------
// The bracket item's fields by name: the opponent index is the item's value
// (0xFFFFFFFF none), the two blocks of six numbers its values 0-5 and 6-11,
// then the shown number, the active flag and the state; the running number
// is the order the mission client received the parties in.
constexpr uint32_t ATN_NO_OPPONENT = 0xFFFFFFFFu;
inline uint32_t AtnPartyOpponent(const MsCliBracketItem& p) { return p.value; }
inline const uint32_t* AtnPartyBlockAll(const MsCliBracketItem& p) { return p.values; }        // category 2
inline const uint32_t* AtnPartyBlockRound(const MsCliBracketItem& p) { return p.values + 6; }  // category 1
inline uint32_t AtnPartyShownNumber(const MsCliBracketItem& p) { return p.values[12]; }
inline uint32_t AtnPartyActive(const MsCliBracketItem& p) { return p.values[13]; }
inline uint32_t AtnPartyState(const MsCliBracketItem& p) { return p.values[15]; }
inline uint32_t AtnPartyRunning(const MsCliBracketItem& p) { return p.serial; }

// One row of the party list: its category (0 before the start, 1 the
// current round, 2 every party), its value (0-3 the two rows of a pair, 4
// alone) and the party's index in the group.
struct AtnRow {
  uint32_t category, value, party;
};
constexpr uint32_t ATN_ROW_SINGLE = 4;
constexpr uint32_t ATN_MODE_PAIRS = 0, ATN_MODE_ONE_BY_ONE = 1;
// The rows of a group by stage and view mode (1 one by one, else pairs), in
// the list's order. `parties` holds the group's records in group order (null
// entries are skipped); a party appears at most once per category.
std::vector<AtnRow> AtnPairParties(const MsCliBracketItem* const* parties, uint32_t count, uint32_t stage,
                                   uint32_t viewMode);

// The five cells of a party row (cells 1-4 hidden at stage 0) and their colour.
struct AtnCells {
  std::u16string text[5];
  uint32_t colour;
};
AtnCells AtnPartyCells(const MsCliBracketItem& p, uint32_t category, uint32_t stage);
// "%03u" of any 32-bit value (1,234 stays "1234").
std::u16string AtnFormatThreeDigits(uint32_t value);
uint32_t AtnPartyStateText(uint32_t state);
constexpr uint32_t ATN_CELL_NORMAL = 0xFFF0F0F0u, ATN_CELL_DIMMED = 0xFFA0A0A0u;

// ---- The party list ------------------------------------------------------------------------
uint32_t AtnPartyListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t {
  ATN_PLIST_REFRESH = 70,
  ATN_PLIST_SET = 71,   // const AtnGroupRef*
  ATN_PLIST_MODE = 72,  // the view mode
};
struct AtnGroupRef {
  uint32_t tournament, group;
};
enum : int32_t { ATN_PLIST_VIEW = 0, ATN_PLIST_EMPTY = 1 };
constexpr uint32_t ATN_TEXT_EMPTY_BEFORE = 61758, ATN_TEXT_EMPTY_AFTER = 61759;

// A category: its header (child 0) over its rows (child 1).
uint32_t AtnPartyCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { ATN_CAT_HEADER = 0, ATN_CAT_ROWS = 1 };
constexpr uint32_t ATN_TEXT_CAT_ROUND = 73507, ATN_TEXT_CAT_ALL = 73508, ATN_TEXT_CAT_ALL_RUNNING = 73509;
// The boolean preferences that keep categories 1 and 2 closed.
constexpr uint32_t ATN_PREF_CLOSED_ROUND = 0, ATN_PREF_CLOSED_ALL = 1;
// A party row and the header row of the columns.
uint32_t AtnPartyRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t AtnHeaderRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr float ATN_ROW_HEIGHT = 32;
// The pair band's picture.
constexpr uint32_t ATN_FILE_BAND = 294240;

// ---- The view pane and the detail block -----------------------------------------------------
uint32_t AtnViewPartiesPaneAProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  ATN_VIEW_DETAIL = 0,
  ATN_VIEW_BACK = 1,
  ATN_VIEW_CLOSE = 2,
  ATN_VIEW_STATUS = 3,
  ATN_VIEW_GROUPS = 4,
  ATN_VIEW_MODE = 5,
  ATN_VIEW_PARTIES = 6,
};
enum : uint32_t {
  ATN_VIEW_MSG_BACK_SHOWN = 70,
  ATN_VIEW_MSG_REFRESH = 71,
  ATN_VIEW_MSG_GROUP = 72,
  ATN_VIEW_MSG_MODE = 73,
  ATN_VIEW_MSG_UPDATE = 74,
  ATN_VIEW_MSG_TOURNAMENT = 75,
};
// The panes' notifications to the window.
enum : uint32_t { ATN_NOTIFY_BACK = 6, ATN_NOTIFY_CLOSE = 7, ATN_NOTIFY_GROUP = 8, ATN_NOTIFY_MODE = 9 };
// The view mode kept over sessions (value preference 0).
constexpr uint32_t ATN_PREF_VIEW_MODE = 0;
// The view-mode selector's entries: parts 1 to 5 of the drop menu's pictures.
uint32_t AtnViewModeItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
struct AtnModeCell {
  uint32_t list;  // 0 A, 1 B, 2 C; ~0u nothing
  uint32_t cell;
};
AtnModeCell AtnViewModeCell(uint32_t part, uint32_t value);
constexpr uint32_t ATN_FILE_MODE_A = 293024, ATN_FILE_MODE_B = 293022, ATN_FILE_MODE_C = 152636;

uint32_t AtnTournamentDetailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t { ATN_DETAIL_REFRESH = 70, ATN_DETAIL_SET = 71 };
// The status line's text of a tournament.
const wchar* AtnStatusText(const MsCliTournament& t);
// The text of group g's entry in the drop list.
uint32_t AtnGroupEntryText(uint32_t stage, uint32_t group, uint32_t own);
// The tournament's name line (child 0 of the detail block).
const wchar* AtnTournamentName(const MsCliTournament& t);
// The three name texts of kind 1 by the month (1-12) of its second time: P, A, and B10/B11/B12.
struct AtnMonthNames {
  uint32_t p, b12, b11, b10, a;
};
AtnMonthNames AtnMonthRow(uint32_t month);
// The month (1-12) of seconds since 2001, in UTC.
uint32_t AtnMonthOf(uint32_t secs2001);

// ---- The tournament window -------------------------------------------------------------------
uint32_t AtnMainDispatch(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { ATN_MAIN_VIEW = 0, ATN_MAIN_LIST = 1 };
constexpr uint32_t ATN_TEXT_TITLE = 63120;
constexpr float ATN_REFRESH_SECONDS = 5.0f;

uint32_t AtnTournamentListPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { ATN_LPANE_CLOSE = 0, ATN_LPANE_OPEN = 1, ATN_LPANE_TEXT = 2, ATN_LPANE_LIST = 3 };
uint32_t AtnTournamentListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { ATN_LIST_VIEW = 0, ATN_LIST_DETAIL = 1 };
uint32_t AtnTournamentRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { ATN_ROW_HIGHLIGHT = 0, ATN_ROW_DATE = 1, ATN_ROW_MARKER = 2 };
// The list's order: after `b` when b starts earlier, or at the same time has the smaller id.
bool AtnTournamentAfter(const MsCliTournament& a, const MsCliTournament& b);

// ---- The tournament context ------------------------------------------------------------------
// The group last looked at per tournament: 0 until one is chosen. Created
// with the UI contexts, reset and destroyed with the game-UI context.
void AtnContextCreateOwn();   // a second is fatal
void AtnContextDestroyOwn();  // none is fine
void AtnContextResetOwn();    // without one: fatal
uint32_t AtnContextGroup(uint32_t tournament);
void AtnContextSetGroup(uint32_t tournament, uint32_t group);
uint32_t AtnContextEntries();  // tests
