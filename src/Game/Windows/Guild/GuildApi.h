#pragma once
// The guild windows' family: the guild window (the game view's "Guild") with
// its navigation frame and pages, the guild UI context that remembers the
// chosen page and the collapsed list categories, the table of guild
// requests the panes start, the invite entry, and the status page's message
// of the day and history.
//
// Everything shown is read from the guild client (Client/Guild/GuCliApi.h)
// and refreshed on its game events.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

struct GuCliMember;

// ---- The guild UI context ---------------------------------------------------------------
// Created once with the UI contexts; reset and destroyed with the game-UI context.
struct GuildContext {
  uint32_t page;                // the navigation frame's page last chosen (0-3)
  uint32_t collapsedAlliance;   // bit n: alliance category n collapsed
  uint32_t collapsedMembers;    // bit n: member category (rank) n collapsed
};
static_assert(sizeof(GuildContext) == 12, "three 32-bit words");
// A second creation, a reset or a read without a context are fatal.
void GuildContextCreateOwn();
void GuildContextDestroyOwn();  // none is fine
void GuildContextResetOwn();
GuildContext* GuildContextGet();

// ---- Guild requests ---------------------------------------------------------------------
// One table at a time, made by the guild window when it opens and freed when
// it closes. A request is handed to the guild client and ends with its
// answer (GameEvtGuildRequestAnswer): a success posts a line in the chat, a
// failure opens a message box on the root frame.
enum GuildRequestKind : uint32_t {
  GUILD_REQ_KICK = 1,                   // 186: member name
  GUILD_REQ_187 = 2,                    // 187: member name
  GUILD_REQ_DISBAND = 3,                // 194, the leader's own row
  GUILD_REQ_ACCEPT_ALLIANCE = 4,        // 189: invitation id
  GUILD_REQ_ACCEPT_MEMBER = 5,          // 189: invitation id
  GUILD_REQ_INVITE_ALLIANCE = 6,        // 188 kind 0: guild name
  GUILD_REQ_DECLINE = 7,                // 190: invitation id
  GUILD_REQ_DECLINE_MEMBER = 8,         // 190: invitation id
  GUILD_REQ_INVITE_GUEST = 9,           // 188 kind 1: name
  GUILD_REQ_INVITE_MEMBER = 10,         // 188 kind 2: name
  GUILD_REQ_191 = 11,                   // 191: member name
  GUILD_REQ_ALLIANCE_KICK = 12,         // 192: guild index
  GUILD_REQ_193 = 13,                   // 193: member name
  GUILD_REQ_ALLIANCE_LEAVE = 14,        // 195
  GUILD_REQ_LEAVE = 15,                 // 194
  GUILD_REQ_196 = 16,                   // 196: member name
  GUILD_REQ_CANCEL_ALLIANCE_INVITE = 17,  // 198 kind 0: guild name
  GUILD_REQ_CANCEL_MEMBER_INVITE = 18,    // 198 kind 2: member name
};
constexpr uint32_t GUILD_REQ_KINDS = 18;
// The display name an entry keeps: at most 31 characters and the terminator.
constexpr uint32_t GUILD_REQ_NAME_CHARS = 32;

void GuildTransactionCreate();   // a second table is fatal
void GuildTransactionDestroy();  // none is fine
// Starts a request of `kind` with its argument: `text` (a name) for the
// kinds that send one, `index` (an invitation id or a guild index) for
// kinds 4, 5, 7, 8 and 12; kinds 3, 14 and 15 take neither (either is
// fatal). `displayName` (or null) names the request in its texts. Returns
// the request id, or 0 when the request ended at once (refused by the guild
// client, whose answer came before the return).
uint32_t GuildTransactionStart(uint32_t kind, const wchar* text, uint32_t index, const wchar* displayName);
// The answer event's record: closes the request of that id (others are ignored).
void GuildTransactionResult(uint32_t request, uint32_t code);
// Requests in flight (tests).
uint32_t GuildTransactionPending();
// The texts of an answer: the success line of a kind, and the failure text's
// id for a kind and a code (71292 or 617 by the general rule).
uint32_t GuildRequestSuccessText(uint32_t kind);
uint32_t GuildRequestFailureText(uint32_t kind, uint32_t code);
uint32_t GuildRequestKindName(uint32_t kind);
constexpr uint32_t GUILD_TEXT_CODE_11 = 71292, GUILD_TEXT_FAILED = 617;
constexpr uint32_t GUILD_CHAT_CHANNEL = 10;
constexpr uint32_t GUILD_SOUND_JOINED = 134892;

// ---- The guild window (GuildWindowProc fills the seam's GuildProc) ---------------------
uint32_t GuildWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Its one child: the navigation frame in a guild, else the invitations frame.
constexpr int32_t GUILD_CHILD_CONTENT = 0;
constexpr uint32_t GUILD_CONTENT_STYLE = 128;

// The navigation frame of a guild member and its children.
uint32_t GuildNavProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  GUILD_NAV_TITLE = 0,   // "TxtGuild"
  GUILD_NAV_STATUS = 1,  // "TxtStatus"
  GUILD_NAV_TRAVEL = 2,  // "BtnTravel"
  GUILD_NAV_PAGES = 3,   // "Pages"
};
// The pages, by index.
enum : uint32_t { GUILD_PAGE_ROSTER = 0, GUILD_PAGE_STATUS = 1, GUILD_PAGE_INVITES = 2, GUILD_PAGE_ALLIANCE = 3 };
constexpr uint32_t GUILD_PAGES = 4;
constexpr uint32_t GUILD_TEXT_TITLE = 510, GUILD_TEXT_TRAVEL = 511, GUILD_TEXT_LEAVE_HALL = 512;
constexpr uint32_t GUILD_TEXT_STATUS = 31242, GUILD_TEXT_NONE = 537, GUILD_TEXT_NUMBER = 4;
constexpr uint32_t GUILD_TEXT_PAGE_ROSTER = 535, GUILD_TEXT_PAGE_STATUS = 536, GUILD_TEXT_PAGE_INVITES = 534,
                   GUILD_TEXT_PAGE_ALLIANCE = 533;
// The faction kind that means "no faction".
constexpr uint32_t GUILD_FACTION_NONE = 4;
// The guild state from which a guild has a hall to travel to; the map kind of a hall.
constexpr uint32_t GUILD_STATE_HALL = 40, GUILD_MAP_KIND_HALL = 4;
// The hall test, the travel-allowed test and the travel button's showing.
bool GuildInOwnHall();
bool GuildTravelAllowed();
bool GuildTravelShown(uint32_t guildState);

// The invitations frame: a player's invitations to other guilds' alliances
// and, without a guild, the invitations to join one.
uint32_t GuildInviteIncomingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  GUILD_INCOMING_CREATE_TITLE = 0,  // "TxtCreateTitle"
  GUILD_INCOMING_CREATE = 1,        // "TxtCreate"
  GUILD_INCOMING_MEMBER = 2,        // "InviteMember", list of kind 2
  GUILD_INCOMING_GUEST = 3,         // "InviteGuest", list of kind 1
};
constexpr uint32_t GUILD_TEXT_CREATE_TITLE = 526, GUILD_TEXT_CREATE = 527;

// The status page: the message of the day and the history.
uint32_t GuildStatusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { GUILD_STATUS_MOTD = 0, GUILD_STATUS_HISTORY = 1 };


// ---- The history and the message of the day --------------------------------------------
uint32_t GuildHistoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { GUILD_HISTORY_TITLE = 0, GUILD_HISTORY_EVENTS = 1 };
constexpr uint32_t GUILD_TEXT_HISTORY = 577, GUILD_TEXT_HISTORY_EVENT = 31279;
uint32_t GuildMotdProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  GUILD_MOTD_TITLE = 0,   // "TxtTitle"
  GUILD_MOTD_AUTHOR = 1,  // "TxtAuthor"
  GUILD_MOTD_EDIT = 2,    // "EditMessage"
  GUILD_MOTD_BTN_EDIT = 3,
  GUILD_MOTD_BTN_CANCEL = 4,
  GUILD_MOTD_BTN_SUBMIT = 5,
};
constexpr uint32_t GUILD_TEXT_MOTD = 580, GUILD_TEXT_AUTHOR = 579, GUILD_TEXT_AUTHOR_EDITING = 578;
constexpr uint32_t GUILD_TEXT_EDIT = 18, GUILD_TEXT_CANCEL = 24, GUILD_TEXT_SUBMIT = 23;
// The rank from which a player edits the message of the day.
constexpr uint32_t GUILD_RANK_OFFICER = 4;
constexpr uint32_t GUILD_MOTD_CHARS = 256;

// ---- The invite entry ---------------------------------------------------------------------
// Creation datum: the invitation kind (0 alliance, 1 guest, 2 member; above 2 is fatal).
uint32_t GuildInviteEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  GUILD_INVITE_BUTTON = 0,   // "BtnInvite"
  GUILD_INVITE_EDIT = 1,     // "EditInvite"
  GUILD_INVITE_GOLD = 2,     // "Gold", the fee
  GUILD_INVITE_NO_GOLD = 3,  // the message box
  GUILD_INVITE_CONFIRM = 4,  // the confirmation
};
struct GuildInviteKindRow {
  uint32_t fee;
  uint32_t noGoldText;
  uint32_t nameChars;
  uint32_t requestKind;
  uint32_t confirmText;
};
const GuildInviteKindRow& GuildInviteKind(uint32_t kind);
constexpr uint32_t GUILD_INVITE_KINDS = 3;
constexpr uint32_t GUILD_TEXT_YES = 25, GUILD_TEXT_NO = 26;

// ---- The roster (page 0) ------------------------------------------------------------------
// The guild's tabard under the member list: one category per rank, each with
// a header that counts its members and, for ranks 1 and 2, a line saying who
// may invite and the invite entry. One member is selected across them.
uint32_t GuildRosterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { GUILD_ROSTER_MEMBERS = 0, GUILD_ROSTER_TABARD = 1 };
constexpr float GUILD_ROSTER_TICK_SECONDS = 60;

// The member list: its scroll view holds the categories, by rank as their child ids.
uint32_t GuildMemberListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t GUILD_LIST_VIEW = 0;
enum : uint32_t {
  GUILD_LIST_ADD = 70,           // const GuCliMember*: add and retitle
  GUILD_LIST_ADD_BULK = 71,      // const GuCliMember*: add without retitling
  GUILD_LIST_RETITLE = 72,
  GUILD_LIST_REMOVE = 73,        // member id
  GUILD_LIST_UPDATE = 74,        // const GuCliMember*
  GUILD_LIST_CLEAR = 75,
  GUILD_LIST_KEEP = 76,          // categories 1 and 2 kept while set
  GUILD_LIST_SELECT_FIRST = 77,  // answer (parameter 2): the member id
  GUILD_LIST_TICK = 78,
};
// To the roster: code 7 the selected member id (0 none), code 6 a double click.
constexpr uint32_t GUILD_NOTIFY_SELECTED = 7, GUILD_NOTIFY_DOUBLE = 6;

// A member category; creation datum: the rank.
uint32_t GuildMemberCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { GUILD_CAT_HEADER = 0, GUILD_CAT_INVITE = 1, GUILD_CAT_ROWS = 2, GUILD_CAT_INFO = 3 };
constexpr float GUILD_CAT_INDENT = 16;
// A category's stack (member and alliance categories alike): the header
// across, the rest indented; half a line after the header, the info line
// and half a line before a shown invite entry (else a whole line), the
// invite entry and a line, the rows. Places the children when `place`;
// answers the height.
float GuildCategoryStack(FrId category, float width, bool place);
// Categories order by this value, ascending: ranks 5, 4, 3, 1, 2, then any other.
uint32_t GuildCategorySortValue(uint32_t rank);
uint32_t GuildCategoryTitle(uint32_t rank);
constexpr uint32_t GUILD_TEXT_TITLE_COUNT = 33692, GUILD_TEXT_TITLE_PRESENT = 35880;
// Who may invite into category `rank` (1 or 2) and the line that says so (0: none).
struct GuildInviteRule {
  bool allowed;
  uint32_t text;
};
GuildInviteRule GuildMemberInviteRule(uint32_t rank, bool mapFlag4, uint32_t playerRank, uint32_t ownState);
// A category's info line and invite entry (made with `entryParam`) as `rule`
// says, shown when the category is `open`; then its layout again.
void GuildCategoryInvite(FrId category, const GuildInviteRule& rule, uintptr_t entryParam, bool open);
// A category folded or opened: its `bit` in `set`, its rows, info line and
// invite entry hidden or shown, then its layout again.
void GuildCategoryCollapse(FrId category, uint32_t* set, uint32_t bit, bool collapsed);
// A category's placement and layout asked for again, and its list's.
void GuildCategoryRelayout(FrId category);
// The row order: whether the row of `a` comes after the row of `b` at tick
// `now`. A member the guild client no longer holds (null) sorts as absent
// without a report.
bool GuildMemberRowAfter(const GuCliMember* a, const GuCliMember* b, uint32_t now);
// Seconds since a member was seen as of `now` (its report's tick may lie across the wrap).
uint32_t GuildMemberSecondsSeen(const GuCliMember& m, uint32_t now);

// ---- The member row and its tip --------------------------------------------------------
// Creation datum: the member record; the row's child id is the member id.
uint32_t GuildMemberProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { GUILD_MEMBER_ACTIONS = 0, GUILD_MEMBER_NAME = 1, GUILD_MEMBER_STATUS = 2, GUILD_MEMBER_CONFIRM = 3 };
enum : uint32_t { GUILD_MEMBER_PRESENT = 72, GUILD_MEMBER_BIND = 73, GUILD_MEMBER_REFRESH = 74 };
constexpr uint32_t GUILD_COLOUR_PRESENT = 0xFFFFEAB8, GUILD_COLOUR_ABSENT = 0xFFA0A0A0;
constexpr float GUILD_MEMBER_STATUS_WIDTH = 100;
// The actions image list: cells of 32 x 16 on a 64 x 32 page.
constexpr uint32_t GUILD_MEMBER_ICON_FILE = 151338;
uint32_t GuildMemberStatusName(uint32_t status);
bool GuildMemberActionsEnabled(const GuCliMember& m, uint32_t playerRank, const wchar* ownName);
// The actions menu, as (group, action, text, enabled); texts take the display name.
struct GuildMenuEntry {
  uint32_t group, action, text;
  bool enabled;
};
struct GuildMenuFacts {
  uint32_t playerRank;
  const wchar* ownName;     // the player's name in the guild
  bool leadsWithOther;      // leads an alliance that holds another guild
  uint32_t rankedMembers;   // members of ranks 3 to 5
};
constexpr uint32_t GUILD_MENU_MAX = 8;
uint32_t GuildMemberMenu(const GuCliMember& m, const GuildMenuFacts& facts, GuildMenuEntry (&out)[GUILD_MENU_MAX]);
GuildMenuFacts GuildMemberMenuFactsNow();
// The confirmation text of an action (0: performed without asking).
uint32_t GuildMemberConfirmText(uint32_t action);
enum : uint32_t { GUILD_ACTION_WHISPER = 19 };

// The tip; creation datum: the member id.
uint32_t GuildMemberTipProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr float GUILD_TIP_SECONDS = 30;

// ---- The invitation lists ------------------------------------------------------------------
// An invitation list; its creation datum is the invitation kind (0 alliance,
// 1 guest, 2 member). Its rows' child ids are the invitation ids.
uint32_t GuildInvitationListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { GUILD_INVLIST_HEADER = 0, GUILD_INVLIST_LIST = 1, GUILD_INVLIST_ACCEPT = 2, GUILD_INVLIST_DECLINE = 3 };
// A row; creation datum: the invitation record.
uint32_t GuildInvitationProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  GUILD_INVITATION_GUILD = 0,    // "TxtGuild"
  GUILD_INVITATION_INVITER = 1,  // "TxtInviter"
  GUILD_INVITATION_TIME = 2,     // "TxtTime", guest invitations only
  GUILD_INVITATION_SELECT = 3,   // "Select"
};
// A guest invitation's time left, counted from 480 minutes; hours round up.
constexpr uint32_t GUILD_GUEST_MINUTES = 480;
struct GuildInviteLeft {
  uint32_t hours, minutes;
};
GuildInviteLeft GuildInviteRemaining(uint32_t minutesAtReceipt, uint32_t msSince);
// Which of accept and decline a list offers and enables.
struct GuildInvitationButtons {
  bool acceptShown, acceptEnabled, declineShown, declineEnabled;
};
GuildInvitationButtons GuildInvitationButtonRule(uint32_t kind, uint32_t playerRank, bool travelAllowed,
                                                 bool selected, bool itemPending, bool acceptPending);

// ---- The alliance page (page 3) --------------------------------------------------------
// The leading guild's tabard, the allied guilds by relation (3 leading, 2
// member, 1 invited), the alliance invitations and five buttons.
uint32_t GuildAllianceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  GUILD_ALLY_LIST = 0,
  GUILD_ALLY_TABARD = 1,
  GUILD_ALLY_INVITES = 2,     // "InviteList", while alliance invitations exist
  GUILD_ALLY_REMOVE = 3,      // request 12
  GUILD_ALLY_LEAVE = 4,       // request 14
  GUILD_ALLY_LEAVE_HALL = 5,  // only in the own hall
  GUILD_ALLY_CANCEL = 6,      // request 17
  GUILD_ALLY_TRAVEL = 7,      // only where travel is allowed
  GUILD_ALLY_CONFIRM = 8,
};
// An alliance entry as the windows pass it on.
struct GuildAllianceEntry {
  uint32_t guild, date, relation;
};
uint32_t GuildAllianceListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t {
  GUILD_ALIST_ADD = 70,     // const GuildAllianceEntry*
  GUILD_ALIST_REMOVE = 71,  // guild index
  GUILD_ALIST_UPDATE = 72,  // const GuildAllianceEntry*
  GUILD_ALIST_CLEAR = 73,
  GUILD_ALIST_KEEP = 74,    // category 1 kept while set
  GUILD_ALIST_SELECT_FIRST = 75,
};
// A category (creation datum: the relation) and a row (creation datum: the entry).
uint32_t GuildAllianceCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GuildAllianceMemberProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  GUILD_ALLY_ROW_SELECTION = 0,
  GUILD_ALLY_ROW_TABARD = 1,
  GUILD_ALLY_ROW_FACTION = 2,
  GUILD_ALLY_ROW_TITLE = 3,
  GUILD_ALLY_ROW_DATE = 4,
};
uint32_t GuildAllianceTitle(uint32_t relation);
GuildInviteRule GuildAllianceInviteRule(bool mapFlag4, bool leads, uint32_t ownState, uint32_t ownFaction);
// Buttons 3 to 7 (index 0 to 4): shown and enabled.
struct GuildAllianceFacts {
  bool selected, own, leads;
  uint32_t relation, rank;
  bool hallButton;
  uint32_t state;
  bool pending, hasKey;
};
struct GuildAllianceButtonState {
  bool shown[5], enabled[5];
};
GuildAllianceButtonState GuildAllianceButtonRule(const GuildAllianceFacts& facts);
