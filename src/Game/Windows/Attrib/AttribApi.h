#pragma once
// The attributes window's family: the player's character sheet (the game
// view's "Attributes") with its header (doll, name, professions), the
// experience bar, and three pages: the points pane, the factions and the
// titles. Everything shown is the player's own character, read from the
// character client and refreshed on its game events.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// ---- The window ------------------------------------------------------------------------
uint32_t AttribFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  ATTRIB_CHILD_STATS = 0,        // the experience bar
  ATTRIB_CHILD_DOLL = 1,         // the player's agent doll
  ATTRIB_CHILD_PAGES = 2,        // the page control
  ATTRIB_CHILD_NAME = 3,         // the player's name
  ATTRIB_CHILD_PROFESSIONS = 4,  // the professions line
};
constexpr uint32_t ATTRIB_STATS_STYLE = 0x100, ATTRIB_DOLL_STYLE = 0x2100, ATTRIB_PAGES_STYLE = 0x100,
                   ATTRIB_TEXT_STYLE = 0x80100;
constexpr uint32_t ATTRIB_NAME_TEXT_STYLE = 8, ATTRIB_PROFESSIONS_TEXT_STYLE = 7;
// The pages by id, and the order the window adds them in.
enum : int32_t { ATTRIB_PAGE_POINTS = 0, ATTRIB_PAGE_FACTIONS = 1, ATTRIB_PAGE_TITLES = 2 };
constexpr uint32_t ATTRIB_TEXT_PAGE_POINTS = 61659, ATTRIB_TEXT_PAGE_FACTIONS = 27539, ATTRIB_TEXT_PAGE_TITLES = 27540;
constexpr float ATTRIB_DOLL_SIZE = 52;
// The header's insets: the texts from the doll, from the top, between them;
// the gaps before the experience bar and before the pages.
constexpr float ATTRIB_TEXT_INSET_LEFT = 10, ATTRIB_TEXT_INSET_TOP = 8, ATTRIB_TEXT_GAP = 6;
constexpr float ATTRIB_BAR_GAP = 2, ATTRIB_PAGES_GAP = 4;
// The page the next window opens on (it survives the window; the kit's reset list clears it).
int32_t AttribChosenPage();
// The professions line of primary and secondary professions (0: none): string
// 767 with both names, the primary's name alone, or the empty text.
constexpr uint32_t ATTRIB_TEXT_PROFESSIONS = 767;
const wchar* AttribProfessionsText(uint32_t primary, uint32_t secondary);

// ---- The points pane, its rows control and value lines --------------------------------
uint32_t AttribListPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { ATTRIB_PANE_CHILD_EVENT = 1, ATTRIB_PANE_CHILD_NOTE = 2, ATTRIB_PANE_CHILD_ROWS = 4 };
constexpr uint32_t ATTRIB_TEXT_PANE_EVENT = 59947, ATTRIB_TEXT_PANE_NOTE = 59946;
// The first word of a record that rewrites the note (events 0x10000039, 0x100000C5, 0x100000C0).
constexpr uint32_t ATTRIB_PANE_NOTE_WORD = 549;
constexpr float ATTRIB_PANE_ROWS_WIDTH = 120;
// The rows control (creation datum: its kind): a title (child 0) over a frame
// list (child 1) of value lines.
uint32_t AttribListRowsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { ATTRIB_ROWS_CHILD_TITLE = 0, ATTRIB_ROWS_CHILD_LIST = 1 };
// A value line (creation datum: its kind 0-5): a stat line (child 0) showing
// one of the character context record's values.
uint32_t AttribBtnsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t ATTRIB_VALUE_KINDS = 6;
struct AttribValueKind {
  uint32_t title, tooltip, position;
};
AttribValueKind AttribValueKindOf(uint32_t kind);  // above 5: fatal
constexpr uint32_t ATTRIB_TEXT_VALUE_NONE = 63456;  // kind 3 without a value
// Position `position` (0-6) of the character context record as text: 0 the
// name, 1-6 its values as numbers; null when absent (no record, an empty
// name or a value of 0).
struct GameEvtCharTitleRec;
const wchar* AttribContextText(const GameEvtCharTitleRec* rec, uint32_t position);

// ---- The experience bar -----------------------------------------------------------------
uint32_t AttribStatsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { ATTRIB_STATS_CHILD_BAR = 0, ATTRIB_STATS_CHILD_LEVEL = 1, ATTRIB_STATS_CHILD_OTHER = 2 };
constexpr uint32_t ATTRIB_STATS_COUNTER_XP = 0, ATTRIB_STATS_COUNTER_LEVEL = 9, ATTRIB_STATS_COUNTER_OTHER = 13;
constexpr uint32_t ATTRIB_TEXT_XP_LABEL = 776, ATTRIB_TEXT_XP_TIP = 774, ATTRIB_TEXT_XP_TIP_HIGH = 775;
// The bar of experience x within its level [start, end] (end -1: no further
// level); a value outside the range is clamped into it.
struct AttribXpBar {
  uint32_t maximum, value, toGo;
  bool clamped;
};
AttribXpBar AttribXpBarOf(uint32_t x, uint32_t start, uint32_t end);
// The tooltip's text for the current counters.
const wchar* AttribXpTipText();

// ---- The factions page -------------------------------------------------------------------
uint32_t AttribFactionsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t AttribFactionRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t ATTRIB_FACTIONS = 4;
struct AttribFaction {
  uint32_t icon, counter, tooltip, tooltipCounter;
};
AttribFaction AttribFactionOf(uint32_t faction);  // above 3: fatal
// The maximum of a faction's current counter, as the character client keeps it.
uint32_t AttribFactionMaximum(uint32_t faction);
// A faction row's tooltip text: its tooltip string with its tooltip counter
// (string 3 for an index above 3).
const wchar* AttribFactionTipText(uint32_t faction);
enum : int32_t { ATTRIB_FROW_CHILD_SEPARATOR = 0, ATTRIB_FROW_CHILD_ICON = 1, ATTRIB_FROW_CHILD_BAR = 2,
                 ATTRIB_FROW_CHILD_NAME = 3 };
constexpr uint32_t ATTRIB_TEXT_FACTION_LABEL = 31262;
constexpr float ATTRIB_FACTION_ICON = 32, ATTRIB_ROW_GAP = 6, ATTRIB_FACTION_NAME_INSET = 4;
// Row message 70: the position flags (bit 0 the first shown row, bit 1 the last).
constexpr uint32_t ATTRIB_ROW_MSG_POSITION = 70;
constexpr uint32_t ATTRIB_ROW_FIRST = 1, ATTRIB_ROW_LAST = 2;
// Tells every row of a frame list its position flags, in list order (hidden rows 0).
void AttribListSendPositions(FrId list);
// Whether factions 0, 1 and 3 show: on a map of mission type 2, or with any
// of counters 2, 4 and 6 not 0.
bool AttribFactionsAllShown();

// ---- The titles page -----------------------------------------------------------------------
// A scroll view over a sorted frame list with a row per title the character
// client lists for the player (child id = title id).
uint32_t AttribTitlesProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t AttribTitleRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { ATTRIB_TROW_CHILD_CHECK = 0, ATTRIB_TROW_CHILD_SEPARATOR = 1, ATTRIB_TROW_CHILD_BAR = 2,
                 ATTRIB_TROW_CHILD_TIER = 3 };
constexpr uint32_t ATTRIB_TROW_CHECK_STYLE = 0x18300;
// A title record of the player as the page reads the character client's
// words: 0 the flags, 1 the points, 2 the current tier, 3 its start points,
// 4 the next tier, 5 its points (-1 at the top tier), 6 the lowest tier that
// may be displayed. A tier is a row of the character client's rank table:
// its value is the tier's rank (0: the title has no tier yet).
constexpr uint32_t ATTRIB_TITLE_PER_MILLE = 1;     // flag: progress counted in points out of 1000
constexpr uint32_t ATTRIB_TITLE_GOAL_LABEL = 2;    // flag: the label shows points against the goal
constexpr uint32_t ATTRIB_TITLE_TOP = 0xFFFFFFFFu;  // next tier points at the top tier
struct AttribTitle {
  uint32_t flags, points, tier, start, nextTier, nextPoints, lowest;
  uint32_t rank;  // the current tier's rank
};
AttribTitle AttribTitleOf(uint32_t title);
// The bar's value and maximum.
struct AttribTitleProgress {
  uint32_t value, maximum;
};
AttribTitleProgress AttribTitleProgressOf(const AttribTitle& t);
// The row order: true when title a belongs after title b.
bool AttribTitleAfter(const AttribTitle& a, const AttribTitle& b);
// The label's progress text, the tier text and the tooltip text of a title.
constexpr uint32_t ATTRIB_TEXT_TITLE_GOAL = 32924, ATTRIB_TEXT_TITLE_NO_TIER = 30909,
                   ATTRIB_TEXT_TITLE_TOP_TIP = 27531, ATTRIB_TEXT_TITLE_LOWEST = 32619;
const wchar* AttribTitleLabel(uint32_t title);
const wchar* AttribTitleTierText(uint32_t title);
const wchar* AttribTitleTipText(uint32_t title);

// ---- The attribute list -------------------------------------------------------------------
// A scroll view (child 0) over a frame list with a row per attribute of an
// agent, in the order of the agent's attribute list (child id = attribute id).
// Control message 70 sets the agent; with style bit 0x1000 the view has no
// panel background. It follows the agent's attribute events.
uint32_t AttribListOwnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t ATTRIB_LIST_MSG_AGENT = 70;
constexpr uint32_t ATTRIB_LIST_STYLE_BARE = 0x1000;
constexpr uint32_t ATTRIB_LIST_VIEW_STYLE = 0x20280;
constexpr uint32_t ATTRIB_LAST_ATTRIBUTE = 50;
// A text control's colour (74) and style flags (75) messages, and the flags the list's texts get.
constexpr uint32_t ATTRIB_TEXT_MSG_COLOUR = 74, ATTRIB_TEXT_MSG_STYLE = 75, ATTRIB_TEXT_STYLE_FLAGS = 64;
// A row's and its children's creation datum.
struct AttribRowRec {
  uint32_t agent, attribute;
};
uint32_t AttribListRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { ATTRIB_LROW_CHILD_DEC = 0, ATTRIB_LROW_CHILD_INC = 1, ATTRIB_LROW_CHILD_LEVEL = 2,
                 ATTRIB_LROW_CHILD_NAME = 3 };
constexpr uint32_t ATTRIB_LROW_NAME_STYLE = 0xA0000, ATTRIB_LROW_NAME_COLOUR = 0xFFFFEAB8;
// The rank (child 0: its text): string 4 with the effective rank (0 below 0),
// red below the bought rank, blue above it, white when equal.
uint32_t AttribLevelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t ATTRIB_LEVEL_TEXT_STYLE = 0xA4000;
constexpr uint32_t ATTRIB_RANK_BELOW = 0xFFE65046, ATTRIB_RANK_ABOVE = 0xFF4BB3F6, ATTRIB_RANK_EQUAL = 0xFFF0F0F0;
uint32_t AttribRankColour(int32_t effective, int32_t bought);
// The lower and the raise button (child 0: the button, its application
// value the image row 0 or 1). A left click on it sends the request.
uint32_t AttribBtnDecProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t AttribBtnIncProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t ATTRIB_BTN_STYLE = 0x20080;
constexpr uint32_t ATTRIB_MAP_FLAG_NO_RAISE = 0x40000;
// What a button shows: whether it is shown and enabled.
struct AttribBtnState {
  bool shown, enabled;
};
AttribBtnState AttribLowerState(uint32_t agent, uint32_t attribute);
AttribBtnState AttribRaiseState(uint32_t agent, uint32_t attribute);
// The buttons' drawing handler: the shared image list's cell state + 4 x row
// in a centred 32 x 32 square, the caption in it on layer 6.
uint32_t AttribBtnDrawProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t ATTRIB_BTN_ART = 109042;
constexpr float ATTRIB_BTN_CELL = 32;
// Whether the buttons' shared image list is open (only while a button frame exists).
bool AttribBtnArtOpen();
constexpr uint32_t ATTRIB_BTN_TEXT_LAYER = 6;
constexpr uint32_t ATTRIB_BTN_TEXT_DISABLED = 0xFFA0A0A0, ATTRIB_BTN_TEXT_HOVER = 0xFFFFF5DF,
                   ATTRIB_BTN_TEXT_PLAIN = 0xFFF0F0F0;
// The drawing state: 3 disabled, 2 held down, 1 under the mouse or focused, else 0.
uint32_t AttribBtnDrawState(bool enabled, bool held, bool hover);
// The caption's shift for a button of image row `row` (0 lower, 1 raise).
Vec2 AttribBtnTextShift(uint32_t row, bool enabled, bool held, bool hover);
