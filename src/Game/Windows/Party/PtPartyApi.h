#pragma once
// The party windows' family: the party window (the game view's "Party" and
// its observer copies), the redirect popup, the party utilities every party
// window shares, and the small buttons of the party window. The roster, the
// formation panel and the observe panel are the window's content children.
//
// Party members are player numbers; agents are the ids the agent view knows.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

struct ConstMissionRec;

// ---- The party window (PtFrameProc fills the seam's PtPartyProc) -----------------------------
uint32_t PtFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Its content children, by id.
enum : int32_t {
  PT_FRAME_CHILD_ROSTER_VIEW = 0,  // instance type 1: a scroll view over the roster
  PT_FRAME_CHILD_FORMATION = 1,    // where parties are formed
  PT_FRAME_CHILD_OBSERVE = 2,      // observer missions; its app value is the observed party
};
// Its messages: 70 the formation's mode (r: 1 for an observe window without
// formation); 71 p1 to the formation as 72; 72 p1 to the observe panel as
// 71; 73 p1 to the formation as 73 (blocks its main button).
enum : uint32_t {
  PT_FRAME_MSG_MODE = 70,
  PT_FRAME_MSG_TO_FORMATION = 71,
  PT_FRAME_MSG_TO_OBSERVE = 72,
  PT_FRAME_MSG_BLOCK = 73,
};
// Its notifications to the game view: 6 close asked (p2 the refusal word),
// 7 pop out this observed party (p1 the party record), 8 open the mission
// selection for p1.
constexpr uint32_t PT_FRAME_NOTIFY_CLOSE = 6, PT_FRAME_NOTIFY_SPLIT = 7, PT_FRAME_NOTIFY_SELECT_MISSION = 8;
// Text ids of its title.
constexpr uint32_t PT_TEXT_PARTY = 1207, PT_TEXT_PARTY_SIZE = 52068;
// The key action whose first key the title shows on instance maps.
constexpr uint32_t PT_ACTION_PARTY_WINDOW = 191;
// The broadcast that gives the window a random tint, and the tint's alpha.
constexpr uint32_t PT_MSG_RANDOM_TINT = 0x100001A9;
constexpr uint32_t PT_TINT_ALPHA = 190;
// The width a party window never goes below.
constexpr float PT_FRAME_MIN_WIDTH = 200;

// The content children.
uint32_t PtRosterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PtFormationProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PtObserveProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- The observe panel, switch and observed-parties display -------------------------------------
// The panel: the switch (child 0) over a scroll view (child 1) of the chosen
// party's roster. Messages: 70 the view's preferred height (answered and
// into *p2); 71 p1 a record whose fifth word names the party to show.
enum : int32_t { PT_OBSERVE_CHILD_SWITCH = 0, PT_OBSERVE_CHILD_VIEW = 1 };
enum : uint32_t { PT_OBSERVE_MSG_VIEW_HEIGHT = 70, PT_OBSERVE_MSG_CHOOSE = 71 };
// Its notifications: 6 p1 the party shown; 7 p1 a PtObserveSplitRec (pop
// the party out); 8 the roster changed size.
constexpr uint32_t PT_OBSERVE_NOTIFY_PARTY = 6, PT_OBSERVE_NOTIFY_SPLIT = 7, PT_OBSERVE_NOTIFY_RESIZED = 8;
struct PtObserveSplitRec {
  float left, bottom, right, top;  // the observe button in the switch's coordinates
  uint32_t party;
};
// The switch: a button per mission party (child id: party + 1) and the
// observe button (child 0). Messages: 70 the chosen party into *p2; 71 p1 a
// record whose fifth word is the party to choose (no notification).
// Notifications: 6 p1 the party a press chose; 7 p1 a PtObserveSplitRec.
uint32_t PtObserveSwitchProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t PT_OBSERVE_SWITCH_OBSERVE = 0;
enum : uint32_t { PT_OBSERVE_SWITCH_MSG_PARTY = 70, PT_OBSERVE_SWITCH_MSG_CHOOSE = 71 };
constexpr uint32_t PT_OBSERVE_SWITCH_NOTIFY_PARTY = 6, PT_OBSERVE_SWITCH_NOTIFY_SPLIT = 7;
// The party and observe buttons; 81 p1 gives a party button its party (its tint and icon).
uint32_t PtObserveButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t PT_OBSERVE_BUTTON_MSG_PARTY = 81;
// The buttons' pictures: six faces (4 and 5 the observe button's) and the hover glow.
constexpr uint32_t PT_OBSERVE_FACE_FILE = 301106, PT_OBSERVE_GLOW_FILE = 152636;
// The colour adjustment of a team (team 0 uses team 7's) for the button's
// solid texture and for its icon.
void PtObserveTeamAdjust(uint32_t team, float solid[5], float icon[5]);
// The party button's frame cell, and its margins (left, bottom, right, top)
// while held or pressed (`low`) or not.
uint32_t PtObserveFrameCell(bool pressed, bool held, bool hover, bool pressStyle);
void PtObserveButtonMargins(bool low, float margins[4]);

// The display (PtObservedPartiesHudProc fills the seam's ObservedPartiesHudProc):
// its control (child 0) shows the ranked parties' rosters in columns (child
// id: party + PT_OBSERVED_COLUMN_BASE), in the display's corner nearest the
// screen's edges.
uint32_t PtObservedPartiesHudProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PtObservedPartyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t PT_OBSERVED_HUD_CONTROL = 0;
constexpr uint32_t PT_OBSERVED_COLUMN_BASE = 0x1000000;
// Where the control of size `control` sits in a display of size `display`.
Vec2 PtObservedHudCorner(bool lowX, bool lowY, Vec2 display, Vec2 control);

// ---- The score summary and the score box ---------------------------------------------------------
// ScoreSummaryProcOwn and ScoreBoxProcOwn fill the seam's ScoreSummaryProc
// and ScoreBoxProc. The summary is made with a score notice record
// (GameEvtCharScoreNoticeRec*) and takes later ones with message 70.
uint32_t ScoreSummaryProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t SCORE_SUMMARY_MSG_RECORD = 70;
enum : int32_t {
  SCORE_SUMMARY_HALF_A = 0,
  SCORE_SUMMARY_HALF_B = 1,
  SCORE_SUMMARY_FLASH_A = 2,  // 3 the flash of half B
  SCORE_SUMMARY_SINGLE = 4,
};
// The box keeps a row (child id: the entry's key) per score entry of the
// mission client; a row is made with, and takes by message 70, the score
// entry's record (GameEvtMissionScoreRec*).
uint32_t ScoreBoxProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t ScoreBoxRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t SCORE_ROW_MSG_RECORD = 70;
enum : int32_t { SCORE_ROW_FLASH = 0, SCORE_ROW_ICON = 1, SCORE_ROW_CLOCK = 2, SCORE_ROW_LABEL = 3, SCORE_ROW_VALUE = 4 };
constexpr uint32_t SCORE_ICON_FILE = 301109, SCORE_ICON_CELLS = 18;
// Icon indexes with a picture (0 to 10, 14, 16, 17).
bool ScoreRowIconShown(uint32_t index);
// Rows have places for keys 0 to 5 in cells of 150 x 100.
constexpr uint32_t SCORE_BOX_PLACES = 6;
constexpr float SCORE_BOX_CELL_WIDTH = 150, SCORE_BOX_CELL_HEIGHT = 100;
constexpr float SCORE_BOX_WIDE_WIDTH = 466, SCORE_BOX_WIDE_HEIGHT = 208, SCORE_BOX_TALL_WIDTH = 308,
                SCORE_BOX_TALL_HEIGHT = 316;
// The side flags of a box whose centre maps to `centre` in a root of size
// `root`: 1 right half, 2 lower half (y grows upward), 4 taller than wide.
uint32_t ScoreBoxSides(Vec2 centre, Vec2 root, Vec2 size);
Vec2 ScoreBoxMeasure(Vec2 offered);
// The bottom-left corner of key's cell in a box of `size` with `sides`.
Vec2 ScoreBoxCell(uint32_t key, uint32_t sides, Vec2 size);

// ---- The redirect popup (PtRedirectProc fills the seam's slot) -------------------------------
uint32_t PtRedirectProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { PT_REDIRECT_CHILD_BUTTON = 0, PT_REDIRECT_CHILD_TEXT = 1 };
constexpr uint32_t PT_TEXT_REDIRECT_LEADER = 1224, PT_TEXT_REDIRECT_MEMBER = 1225, PT_TEXT_REDIRECT_BUTTON = 1226;

// ---- Party utilities ---------------------------------------------------------------------------
// What the party windows read of the current map's mission words and of the
// account, through one seam a test replaces (PtPartyPeersSet; null puts the
// program's back).
class PtPartyPeers {
 public:
  virtual ~PtPartyPeers() = default;
  virtual uint32_t MapKind();
  virtual uint32_t MapFlags();
  virtual int32_t Territory();
};
PtPartyPeers& PtPartyPeersGet();
void PtPartyPeersSet(PtPartyPeers* peers);
int PtMapHasParties();           // the map's flag 0x80000 clear
int PtTerritoryIs2();            // the territory in use is 2
int PtMapHasFormationButton();   // map kinds 0, 1, 4-9, 11, 12, 15 without flag 0x1000000
int PtIsMissionOutpost();        // map kind 4 or 15 on instance type 0
// 1 when the agent may be invited: its character (written to `character`
// when given, 0 without) is in neither the own party nor a party of the
// second collection; without a character, a hireable agent (flag 0x10) not
// yet among the own party's henchmen.
int PtCanInviteAgent(uint32_t agent, uint32_t* character);
// The observed party entry's name, with its number (2655) when its flags are set.
const wchar* PtPartyDisplayName(uint32_t entry);
// The name of member 0 of a party; text 704 when the party has none.
const wchar* PtPartyLeaderName(uint32_t party);
uint32_t PtPartySize(uint32_t party);
uint32_t PtPartySizeNoHenchmen(uint32_t party);
// The current map's mission record; null while there is no current map
// (the mission client's 877), which is no mission.
const ConstMissionRec* PtCurrentMission();
uint32_t PtMissionPartyLimit();  // word 7 of the current map's mission record, 0 without one
inline uint32_t PtMapPartyLimit() { return PtMissionPartyLimit(); }
inline int PtInTerritory2() { return PtTerritoryIs2(); }
// The party category at a list position (5: past the end), and its name.
uint32_t PtCategoryAt(uint32_t position);
uint32_t PtCategoryTextId(uint32_t category);
constexpr uint32_t PT_CATEGORY_END = 5;
int PtIsPartyEvent(uint32_t message);
void PtListenPartyEvents(FrId frame);
// The party index a party event of PtIsPartyEvent names.
uint32_t PtPartyEventParty(uint32_t message, uintptr_t p1);
// Whether two party indexes name the same party: the server names the own
// party by 0 or by its index.
int PtSameParty(uint32_t a, uint32_t b);
// Two 16-bit halves in one word; halves above 0xFFFF are a caller's fault.
uint32_t PtPackPair(uint32_t high, uint32_t low);
void PtUnpackPair(uint32_t value, uint32_t* high, uint32_t* low);
// The member label's style for an entry's style.
uint32_t PtMemberLabelStyle(uint32_t entryStyle);
// A member label: the agent status control (user data: the agent) whose
// height fits the pixel grid.
uint32_t PtMemberLabelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Notification 6 to the parent with (0, the refusal word's pointer).
void PtNotifyCloseRequest(FrId frame, uintptr_t refusal);
// The window's size to its content's preferred size, at least 200 wide.
void PtFrameFitContent(FrId frame);
// Enables or disables every child of `frame`.
void FrEnableChildren(FrId frame, int enable);
// Text ids the party windows share.
constexpr uint32_t PT_TEXT_NO_NAME = 704, PT_TEXT_NUMBERED_NAME = 2655, PT_TEXT_NONE = 100298;

// ---- The battle guide (PtBattleGuideProcOwn fills the seam's slot) -------------------------------
// The battles of a battle outpost, sorted by type; the leader enters one.
uint32_t PtBattleGuideProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Its rows (creation datum: the battle id); icon cells from one sheet of four.
uint32_t PtBattleGuideListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  PT_BATTLE_CHILD_MAIN = 0,
  PT_BATTLE_CHILD_CANCEL = 1,
  PT_BATTLE_CHILD_SECOND = 2,  // shown for battle types 6 to 10
  PT_BATTLE_CHILD_BOX = 3,     // the confirmation of a type 7 battle; app value its mission entry
  PT_BATTLE_CHILD_NAME = 4,    // the battle's name, for type 3
  PT_BATTLE_CHILD_LIST = 5,    // a scroll view over the rows
  PT_BATTLE_CHILD_LABEL = 6,
};
enum : int32_t { PT_BATTLE_ROW_ICON = 0, PT_BATTLE_ROW_HIGHLIGHT = 1, PT_BATTLE_ROW_DESC = 2, PT_BATTLE_ROW_TITLE = 3 };
constexpr uint32_t PT_BATTLE_ICON_FILE = 301112;
constexpr uint32_t PT_TEXT_BATTLE_TITLE4 = 61770, PT_TEXT_BATTLE_TITLE15 = 61771, PT_TEXT_BATTLE_NONE = 59780,
                   PT_TEXT_BATTLE_ENTER = 59871, PT_TEXT_BATTLE_ENTER_NAMED = 63140,
                   PT_TEXT_BATTLE_ENTER_MISSION = 59783, PT_TEXT_BATTLE_ENTER_TOURNAMENT = 59784,
                   PT_TEXT_BATTLE_SECOND = 63141, PT_TEXT_BATTLE_NAME4 = 59813, PT_TEXT_BATTLE_NAME15 = 59814,
                   PT_TEXT_BATTLE_CONFIRM4 = 63142, PT_TEXT_BATTLE_CONFIRM15 = 63143;

// ---- Buttons -----------------------------------------------------------------------------------
// The commander button of a hero or pet row (caption: its number).
uint32_t PtAgentCommanderBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The party-flag selector: buttons for "on" (child 0) and "off" (child 1), a label (2).
uint32_t PtPartyFlagSelectorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { PT_SELECTOR_CHILD_ON = 0, PT_SELECTOR_CHILD_OFF = 1, PT_SELECTOR_CHILD_LABEL = 2 };
constexpr uint32_t PT_SELECTOR_MSG_REFRESH = 70;
constexpr uint32_t PT_TEXT_FLAG_ON = 61769, PT_TEXT_FLAG_OFF = 64897;
// One of the selector's buttons; its creation datum is its value (0 or 1).
uint32_t PtButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The party action button; its creation datum is its kind: 0 act on the
// roster's selection, 1 leave the party, 2 and 3 ask the game view for the
// item-idle and party-search windows.
uint32_t PtActionButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t { PT_ACTION_MSG_PENDING = 81, PT_ACTION_MSG_CLICK = 82 };
constexpr uint32_t PT_ACTION_NOTIFY_CLICK = 9, PT_ACTION_NOTIFY_SHOWN = 10;
// Message 81's record: the selection the kind-0 button acts on (kinds 2
// henchman, 3 hero (key: PtPackPair(owner's agent, hero's agent)), 5 party
// of the second collection, 9 player (key: the agent)).
struct PtPendingAction {
  uint32_t kind;
  uint32_t present;
  uint32_t key;
};
enum : uint32_t { PT_PICK_HENCHMAN = 2, PT_PICK_HERO = 3, PT_PICK_PARTY_B = 5, PT_PICK_PLAYER = 9 };
// The hero id that dismisses all of the player's heroes.
constexpr uint32_t PT_HERO_ALL = 38;
// The small image button of the formation (notification 9 on a click).
uint32_t PtImageButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t PT_IMAGE_MSG_CLICK = 82, PT_IMAGE_NOTIFY_CLICK = 9;
// The face of the member-state menu and its items.
uint32_t PtButtonFaceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t PT_TEXT_STATE_SET = 65933, PT_TEXT_STATE_CLEAR = 68603;
// The assist button of a player row: 81 r the side, 82 p1 sets the side
// (right), 83 p1 sets the newest-call mark.
uint32_t PtAssistButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t { PT_ASSIST_MSG_GET_SIDE = 81, PT_ASSIST_MSG_SET_SIDE = 82, PT_ASSIST_MSG_SET_NEWEST = 83 };
constexpr uint32_t PT_ASSIST_NEWEST = 0x1, PT_ASSIST_RIGHT = 0x2;
constexpr uint32_t PT_ACTION_ASSIST = 159;

// The pictures the buttons draw, by their state; PT_CELL_NONE draws nothing.
constexpr uint32_t PT_CELL_NONE = ~0u;
// A selector button of `value`: 1 or 4 current, 2 or 5 greyed, 0 or 3.
uint32_t PtButtonCell(uint32_t value);
uint32_t PtImageButtonCell(int enabled, int pressed);
// The member-state menu's face of a drawing state (1, 2 the button, 3 the
// highlight, 4, 5 an item) and value: the cell, the list it is in (0 button
// faces, 1 item icons, 2 highlight) and the tooltip text id of the menu's
// own button (0 for the others).
uint32_t PtFaceCell(uint32_t state, uint32_t value, int enabled, uint32_t* list, uint32_t* tip);
uint32_t PtAssistCell(uint32_t flags);
// The tooltip text id an action button set last, and an assist button's flags.
uint32_t PtActionButtonTipId(FrId frame);
uint32_t PtAssistButtonFlags(FrId frame);

// ---- The party roster --------------------------------------------------------------------------
// One party's members grouped by kind in frame lists, kept current from the
// party events. Creation datum: a PtRosterCreateRec (read during creation).
struct PtRosterCreateRec {
  uint32_t party;  // 0: the player's own party
};
// Style bits of the roster frame; the low bits 0x7FFF go on to its entries.
constexpr uint32_t PT_ROSTER_STYLE_FLAGGED_ONLY = 0x1000;  // other agents only with flag 0x400
constexpr uint32_t PT_ROSTER_STYLE_FAINT_NAME = 0x4000;
constexpr uint32_t PT_ROSTER_STYLE_JOIN = 0x8000;  // only the parties of the first collection
constexpr uint32_t PT_ROSTER_STYLE_NAME = 0x10000;
// Its children.
enum : int32_t {
  PT_ROSTER_PLAYERS = 0,
  PT_ROSTER_HENCHMEN = 1,
  PT_ROSTER_PARTIES_A = 2,
  PT_ROSTER_PETS = 3,
  PT_ROSTER_AGENTS = 4,
  PT_ROSTER_PARTIES_B = 5,
  PT_ROSTER_HEADER_AGENTS = 7,
  PT_ROSTER_HEADER_PETS = 8,
  PT_ROSTER_NAME = 9,
};
// Messages: 70 the selection into the PtPendingAction parameter 2 points
// at; 71 the changed flag (answered and cleared).
enum : uint32_t { PT_ROSTER_MSG_SELECTION = 70, PT_ROSTER_MSG_TAKE_CHANGED = 71 };
// Notifications: 6 with 1 when the first entry arrives, 0 when the last
// goes; 7 with the selection record after every change of it.
constexpr uint32_t PT_ROSTER_NOTIFY_EMPTY = 6, PT_ROSTER_NOTIFY_SELECTION = 7;
// The selection kinds of the roster's records (PtPendingAction) beyond the
// action button's: 4 a party of the first collection.
constexpr uint32_t PT_PICK_PARTY_A = 4;
constexpr uint32_t PT_TEXT_HEADER_AGENTS = 56559, PT_TEXT_HEADER_PETS = 51862;

// The roster's entries. Their creation data, valid during creation only.
struct PtPlayerCreateRec {
  uint32_t party;
  const struct PyCliMember* member;
};
struct PtHeroCreateRec {
  uint32_t party;
  const struct PyCliFollower* hero;
};
struct PtAgentCreateRec {  // henchmen, pets and other agents
  uint32_t party;
  const uint32_t* agent;
};
uint32_t PtPlayerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PtHeroProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PtHenchmanProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PtTeamAgentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A party entry; its creation datum is the party index (not 0).
uint32_t PtPartyEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PtHeroPickerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Entries' messages: 70 the roster's record (PtPendingAction*): highlight;
// a hero entry's 72 its slot index.
constexpr uint32_t PT_ENTRY_MSG_HIGHLIGHT = 70, PT_HERO_MSG_SLOT = 72;
// Entries' notification: 7 with the record the player chose.
constexpr uint32_t PT_ENTRY_NOTIFY_CHOSEN = 7, PT_AGENT_NOTIFY_CHANGED = 6;
// Children of the entries.
enum : int32_t {
  PT_ENTRY_CHILD_LABEL = 0,
  PT_PLAYER_CHILD_MENU = 1,
  PT_PLAYER_CHILD_ASSIST = 2,
  PT_PLAYER_CHILD_PICKER = 3,
  PT_PLAYER_CHILD_HERO_BASE = 4,  // a hero entry's id: its agent + 4
  PT_AGENT_CHILD_COMMANDER = 1,   // hero and agent entries
  PT_PARTY_CHILD_NAME = 0,
  PT_PARTY_CHILD_SELECTION = 1,
  PT_PARTY_CHILD_COUNT = 2,
  PT_PICKER_CHILD_LIST = 0,
};
constexpr uint32_t PT_HEROES_PER_PLAYER = 7;
constexpr uint32_t PT_TEXT_NUMBER = 4, PT_TEXT_PARTY_COUNT = 1221, PT_TEXT_MEMBER_LINE = 1222,
                   PT_TEXT_HERO_LINE = 50540, PT_TEXT_PICK_HERO = 50539;
// The party entry's tooltip text: one line per player followed by its
// heroes, then the henchmen.
const wchar* PtPartyEntryTipText(uint32_t party);

// ---- The formation panel, its roster pane and the join panel ----------------------------------
// The panel's children.
enum : int32_t {
  PT_FORM_CHILD_MAIN = 0,
  PT_FORM_CHILD_ACT = 1,    // action button kind 0: acts on the roster's selection
  PT_FORM_CHILD_LEAVE = 2,  // kind 1
  PT_FORM_CHILD_SEARCH = 4, // kind 3
  PT_FORM_CHILD_SEPARATOR = 6,
  PT_FORM_CHILD_SELECTOR = 7,
  PT_FORM_CHILD_PANE = 8,
  PT_FORM_CHILD_JOIN = 9,
  PT_FORM_CHILD_BOX_START = 10,
  PT_FORM_CHILD_BOX_SMALL = 11,
};
// Its messages: 70 its mode into the word parameter 2 points at (3 without
// parties, 4 with the join panel shown, else 2); 71 the roster pane's
// preferred height; 72 a PtMissionRequest; 73 p1 blocks (non-zero) or
// frees the start.
enum : uint32_t { PT_FORM_MSG_MODE = 70, PT_FORM_MSG_PANE_HEIGHT = 71, PT_FORM_MSG_MISSION = 72, PT_FORM_MSG_BLOCK = 73 };
struct PtMissionRequest {
  uint32_t mission;  // at most 876
  uint32_t value;
};
constexpr uint32_t PT_MISSION_MAX = 876;
// Its notifications: 6 the mission list's record (open the mission
// selection), 7 the join panel shown or hidden (parameter 1: a float* of the
// height it adds), 8 the content changed size.
constexpr uint32_t PT_FORM_NOTIFY_SELECT = 6, PT_FORM_NOTIFY_JOIN = 7, PT_FORM_NOTIFY_RESIZED = 8;
// Text ids of the main button and the small-party question.
constexpr uint32_t PT_TEXT_MAIN_SEARCH = 1214, PT_TEXT_MAIN_KIND9 = 36701, PT_TEXT_MAIN_ENTER = 31437,
                   PT_TEXT_MAIN_ENTER_ALT = 31436, PT_TEXT_MAIN_OUTPOST15 = 61768, PT_TEXT_MAIN_OUTPOST4 = 61767,
                   PT_TEXT_SMALL_PARTY = 1223;

// The roster pane: the own party's roster in a scroll view, the invite
// button and the name field.
uint32_t PtFormationPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { PT_PANE_CHILD_VIEW = 0, PT_PANE_CHILD_INVITE = 1, PT_PANE_CHILD_NAME = 2 };
// Its notifications: 6 with the roster's selection record (a copy), 7 the
// roster changed size.
constexpr uint32_t PT_PANE_NOTIFY_SELECTION = 6, PT_PANE_NOTIFY_RESIZED = 7;
// The longest name the name field sends.
constexpr uint32_t PT_INVITE_NAME_CHARS = 19;
constexpr uint32_t PT_INVITE_THROTTLE_MS = 1000;

// The join panel: the first collection's parties in a roster, accept and
// decline for the leader.
uint32_t PtJoinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { PT_JOIN_CHILD_VIEW = 0, PT_JOIN_CHILD_ACCEPT = 1, PT_JOIN_CHILD_DECLINE = 2 };
constexpr uint32_t PT_TEXT_JOIN_ACCEPT = 1219, PT_TEXT_JOIN_DECLINE = 1220;

// ---- The party search pages --------------------------------------------------------------------
// The party page: the parties that look for members in five categories
// under a column header; it follows the party client's search events and
// keeps one selection across its categories.
uint32_t PtSearchPartyListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { PT_SLIST_CHILD_HEADER = 0, PT_SLIST_CHILD_VIEW = 1 };
// 70 the selected party id into the word parameter 2 points at; 71 p1 the
// player's party size (to every row); 72 filter again.
enum : uint32_t { PT_SLIST_MSG_SELECTION = 70, PT_SLIST_MSG_PARTY_SIZE = 71, PT_SLIST_MSG_REFILTER = 72 };
// The pages' notifications: 6 an entry activated (double click), 7 the
// selection changed (p1 the new id, 0 for none).
constexpr uint32_t PT_SEARCH_NOTIFY_ACTIVATE = 6, PT_SEARCH_NOTIFY_SELECTION = 7;
// The column header row of the party page.
uint32_t PtSearchHeaderRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t PT_TEXT_COLUMN_LEADER = 47766, PT_TEXT_COLUMN_SIZE = 47767, PT_TEXT_COLUMN_DISTRICT = 47768,
                   PT_TEXT_COLUMN_DESCRIPTION = 47769;
// One category of the party page (creation datum: a pointer to its number).
uint32_t PtSearchPartyCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { PT_SCAT_CHILD_HEADER = 0, PT_SCAT_CHILD_LIST = 1 };
enum : uint32_t {
  PT_SCAT_MSG_ADD = 70,         // p1 a PtSearchRowRec: a row, header refreshed
  PT_SCAT_MSG_ADD_QUIET = 71,   // the same without refreshing the header
  PT_SCAT_MSG_MARK_OWN = 72,    // p1 the own party id or 0
  PT_SCAT_MSG_PARTY_SIZE = 73,  // p1 the player's party size
  PT_SCAT_MSG_SORT = 74,        // installs the row order and sorts
  PT_SCAT_MSG_SHOWN = 75,       // the shown rows into *p2
  PT_SCAT_MSG_REMOVE = 76,      // p1 a party id; *p2 1 when it was there
  PT_SCAT_MSG_SELECT_FIRST = 77,// the first shown row selected, its id into *p2 (0 none)
  PT_SCAT_MSG_STATE = 78,       // p1 a PtSearchStateRec
  PT_SCAT_MSG_SELECT = 79,      // p1 a party id, 0 clears the selection
  PT_SCAT_MSG_UPDATE_ALL = 80,  // p1 the row's update flags, to every row
  PT_SCAT_MSG_REFILTER = 81,
  PT_SCAT_MSG_UPDATE = 82,      // p1 a PtSearchRowRec {party, flags}; *p2 1 when the row was there
  PT_SCAT_MSG_TOTAL = 83,       // the total rows into *p2
};
struct PtSearchRowRec {
  uint32_t party;
  uint32_t value;
};
// A row's search-set bits: flags = set | (flags & ~mask).
struct PtSearchStateRec {
  uint32_t party;
  uint32_t unused;
  uint32_t set;
  uint32_t mask;
};
// The collapsed preference of each category (38 to 42) and the filter's (43).
uint32_t PtCategoryPref(uint32_t category);
constexpr uint32_t PT_PREF_SEARCH_FILTER = 43;
// The category's position in PtCategoryAt's order; -1 when absent.
int32_t PtCategoryPosition(uint32_t category);
constexpr uint32_t PT_TEXT_CATEGORY_COUNT = 57884, PT_TEXT_CATEGORY_SHOWN = 57885;

// The description pane: the own party's text (edit, child 0) and category
// (drop list, child 1).
uint32_t PtSearchDescriptionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { PT_SDESC_CHILD_EDIT = 0, PT_SDESC_CHILD_CATEGORY = 1 };
// 70 p1 a PtSearchTextRec: the text copied; 71 the length into *p2; 72 the
// chosen category into *p2; 73 p1 the reload flag.
enum : uint32_t { PT_SDESC_MSG_TEXT = 70, PT_SDESC_MSG_LENGTH = 71, PT_SDESC_MSG_CATEGORY = 72, PT_SDESC_MSG_RELOAD = 73 };
struct PtSearchTextRec {
  wchar* buffer;
  uint32_t size;  // characters, terminator included
};
constexpr uint32_t PT_SEARCH_TEXT_CHARS = 32;
constexpr uint32_t PT_TEXT_DESCRIPTION_HINT = 57316;

// A party search entry: the row (creation datum a pointer to {entry id}) and,
// with style PT_SENTRY_STYLE_TIP, its tooltip.
uint32_t PtSearchPartyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t PT_SENTRY_STYLE_TIP = 0x1000;
enum : int32_t {
  PT_SENTRY_CHILD_ICON = 0,
  PT_SENTRY_CHILD_NAME = 1,
  PT_SENTRY_CHILD_SETS = 2,
  PT_SENTRY_CHILD_SIZE = 3,
  PT_SENTRY_CHILD_DISTRICT = 4,
  PT_SENTRY_CHILD_DESCRIPTION = 5,
  PT_SENTRY_CHILD_SELECTION = 6,
};
enum : uint32_t {
  PT_SENTRY_MSG_DESELECT = 70,
  PT_SENTRY_MSG_SELECT = 71,
  PT_SENTRY_MSG_SIZE = 72,
  PT_SENTRY_MSG_UPDATE = 74,
  PT_SENTRY_MSG_SETS = 75,    // p1 a PtSearchStateRec
  PT_SENTRY_MSG_CHANGED = 76, // p1: bit 0 size line, bit 1 description, 0 everything
  PT_SENTRY_MSG_GET_SETS = 77,// the search-set bits into *p2
};
constexpr uint32_t PT_TEXT_SEARCH_NAME = 1222, PT_TEXT_SEARCH_TIP_SIZE = 57778, PT_TEXT_SEARCH_TIP_DISTRICT = 57776,
                   PT_TEXT_SEARCH_DESC_TIP = 57775, PT_TEXT_SEARCH_DESC_ROW = 57736, PT_TEXT_SEARCH_DESC_OWN = 64898,
                   PT_TEXT_SEARCH_DESC_FLAG = 64056, PT_TEXT_SEARCH_DESC_PLAIN = 8;
// The size line's text id by fit (0 room, 1 exactly full, 2 too many) and
// column (0 without count, 1 tooltip, 2 row).
uint32_t PtSearchSizeTextId(uint32_t fit, uint32_t column);
// The district line's text id: same district and language or not, territory 2 or not.
uint32_t PtSearchDistrictTextId(int same, int territory2);
// The tooltip's search-set line (0: none) and the row's icon cell (PT_CELL_NONE: hidden).
uint32_t PtSearchSetsTextId(uint32_t sets);
uint32_t PtSearchIconCell(uint32_t sets);
// The description as marked-up text may show it: filtered at `level`, then
// quoted, so no character another player typed becomes mark-up.
void PtSearchQuoteDescription(const wchar* raw, uint32_t level, wchar* out, uint32_t outChars);

// The hero and henchman pages and their rows.
uint32_t PtSearchHenchmanListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PtSearchHeroListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PtSearchHenchmanProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PtSearchHeroProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { PT_SAGENTS_CHILD_VIEW = 0 };
enum : int32_t { PT_SAGENT_CHILD_TEXT = 0, PT_SAGENT_CHILD_MARKER = 1, PT_SAGENT_CHILD_SELECTION = 2 };
enum : uint32_t { PT_SAGENT_MSG_DESELECT = 70, PT_SAGENT_MSG_SELECT = 71, PT_SAGENT_MSG_MARK = 73, PT_SAGENT_MSG_STATE = 75 };
constexpr uint32_t PT_SAGENT_MARKED = 0x1, PT_SAGENT_SELECTED = 0x2;
constexpr uint32_t PT_TEXT_SAGENT_MARKER = 57760;
// A row's text colour and the marker's by its state bits.
uint32_t PtSearchAgentTextColour(uint32_t state);
uint32_t PtSearchAgentMarkerColour(uint32_t state);

// ---- The party search window (PartySearchDispatch fills the seam's PartySearchProc) ------------
uint32_t PartySearchDispatch(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  PT_SWIN_ACCEPT = 0,
  PT_SWIN_ADD_HERO = 1,
  PT_SWIN_ADD_HENCHMAN = 2,
  PT_SWIN_DECLINE = 3,
  PT_SWIN_CLOSE = 4,
  PT_SWIN_REQUEST = 5,
  PT_SWIN_REMOVE = 6,
  PT_SWIN_WITHDRAW = 7,
  PT_SWIN_WHISPER = 8,
  PT_SWIN_VOTE = 9,
  PT_SWIN_FILTER = 10,
  PT_SWIN_ADVERTISE = 11,
  PT_SWIN_DESCRIPTION = 12,
  PT_SWIN_PAGES = 13,
  PT_SWIN_STATUS = 14,
};
// The governed buttons' show and disable masks (bit 0x001 child 1, 0x002 2,
// 0x004 0, 0x008 3, 0x010 5, 0x020 6, 0x040 7, 0x080 8, 0x100 9) for a page
// and its selection; an unknown entry counts as no selection.
void PtSearchButtonMasks(uint32_t page, uint32_t selected, uint32_t* show, uint32_t* disable);
// The status line of a page.
const wchar* PtSearchStatusText(uint32_t page);
void PtSearchWindowLayout(FrId frame, float width, float height);

// ---- The minion roster (PtMinionRosterProc fills the seam's PartyMinionsProc) -----------------
// A scroll view (child 0) over the roster pane; the window fits its content.
uint32_t PtMinionRosterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The pane (creation datum: a pointer to {party index}): lists 1 and 2 under
// headers 4 and 5, and child 6 when a containing window adds it.
uint32_t PtMinionRosterPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { PT_MINION_LIST_1 = 1, PT_MINION_LIST_2 = 2, PT_MINION_HEADER_1 = 4, PT_MINION_HEADER_2 = 5, PT_MINION_EXTRA = 6 };
// 70 the selection record (PtPendingAction*) into parameter 2; 71 the changed flag (answered and cleared).
enum : uint32_t { PT_MINION_MSG_SELECTION = 70, PT_MINION_MSG_TAKE_CHANGED = 71 };
constexpr uint32_t PT_MINION_NOTIFY_SELECTION = 7;
constexpr uint32_t PT_TEXT_MINION_GROUP_1 = 88052, PT_TEXT_MINION_GROUP_2 = 94075;
// The group of an agent by its record's flags: 2, 1 or 0 (not shown); with
// `flaggedOnly` only agents with flag 0x400 are shown.
int32_t PtMinionGroup(uint32_t flags, bool flaggedOnly);
