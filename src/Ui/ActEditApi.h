#pragma once
// Account management: the wizard the Game frame shows as its child 2
// (ActEditProc, in UiApi.h; creation style UI_ACT_EDIT_STYLE_RESET starts at
// the password reset, UI_ACT_EDIT_STYLE_CONTENT at the content page), the
// web-edit page that sends the player to the account website, and the
// account's content page.
//
// The wizard keeps its pages as children shown by the state of a 24-state
// interface-state machine. Requests run behind a connecting dialog whose
// child id is ACT_EDIT_CHILD_CONNECTING + the request kind; a success shows
// a message (child ACT_EDIT_CHILD_DONE) whose button closes the wizard
// (notification ACT_EDIT_CLOSED to its parent after a fade of 0.25 s), a
// failure the error dialog (child ACT_EDIT_CHILD_ERROR).
#include "Base/rtl/ArrayApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

constexpr uint32_t ACT_EDIT_STYLE_RESET = 0x2000, ACT_EDIT_STYLE_CONTENT = 0x4000;
constexpr uint32_t ACT_EDIT_CLOSED = 6;
constexpr int32_t ACT_EDIT_STATE_COUNT = 24;
// Where the next link points while the address form is complete: outside the
// states, it only enables the change button.
constexpr int32_t ACT_EDIT_MARKER_CHANGE = 24;
// Page rows.
constexpr int32_t ACT_EDIT_WEB = 1, ACT_EDIT_ADDRESS = 2, ACT_EDIT_BOTTOM_BAR = 3, ACT_EDIT_CANCEL = 7,
                  ACT_EDIT_CHANGE = 8, ACT_EDIT_NEXT = 10, ACT_EDIT_PREV = 11, ACT_EDIT_RESET = 12,
                  ACT_EDIT_TITLE = 13, ACT_EDIT_EMAIL = 14, ACT_EDIT_PASSWORD = 15, ACT_EDIT_PASSWORD_RESET = 16,
                  ACT_EDIT_TYPE_TEXT = 17, ACT_EDIT_TYPE_NAME = 18, ACT_EDIT_TYPE_PASSWORD = 20,
                  ACT_EDIT_TYPE_ADDRESS = 21, ACT_EDIT_BORDER = 22, ACT_EDIT_LINK_TEXT = 23, ACT_EDIT_CONTENT = 24;
// Dialog children.
constexpr int32_t ACT_EDIT_CHILD_ERROR = 28, ACT_EDIT_CHILD_DONE = 29, ACT_EDIT_CHILD_CONNECTING = 30;
// Web pages: the account website, and the page behind the link text's link 1.
constexpr uint32_t ACT_EDIT_URL_ACCOUNT = 17, ACT_EDIT_URL_LINK = 34;

// Control message: the wizard's next link becomes parameter 1 and the wizard
// goes forward to it as its next button would, were the state not a website
// page (answers 1).
constexpr uint32_t ACT_EDIT_MSG_GO = 72;

// The first state for a creation style and an account type, and the next
// link it starts with (-1 none).
struct ActEditStart {
  int32_t state;
  int32_t next;
};
ActEditStart ActEditFirstState(uint32_t style, uint32_t accountType);
// The string id of a state's title, 0 outside the states.
uint32_t ActEditTitle(int32_t state);
// The form applied in a state.
const wchar* ActEditForm(int32_t state);
// The next link a menu button sets in a state, -1 for a child that is none.
int32_t ActEditMenuChoice(int32_t state, int32_t button);

// The web-edit page: asks its parent for the state (notification
// ACT_EDIT_WEB_ASK) when attached and when shown again; reports
// ACT_EDIT_WEB_DONE when its text reports 6.
constexpr uint32_t ACT_EDIT_WEB_DONE = 70, ACT_EDIT_WEB_ASK = 71;
uint32_t ActEditWebProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The content page (form "ActEdContent"): what the account owns.
uint32_t ActEdContentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// A content record's test against the account, and the account it tests.
struct ActEdContentRule {
  uint32_t territoryMask, typeMask;  // 0: any
  uint64_t contentMask, featureMask;  // both 0: any
  uint64_t ownedMask;                 // owned when the account's features share a bit
};
struct ActEdAccountBits {
  int32_t territory;  // -1 before sign-in
  uint32_t type;
  uint64_t contentMask, featureMask;
};
// The record's row for the account: none, owned or not owned. A record whose
// content mask has the play-time high word (0x40000000) and a low word of 0
// stands for the play-time rows and adds none.
enum ActEdContentRow : uint32_t { ACT_ED_ROW_NONE = 0, ACT_ED_ROW_NOT_OWNED = 1, ACT_ED_ROW_OWNED = 2 };
ActEdContentRow ActEdContentRowFor(const ActEdContentRule& rule, const ActEdAccountBits& account);

// The content page's children.
constexpr int32_t ACT_ED_TEXT_MAJOR = 0, ACT_ED_LIST_MAJOR = 1, ACT_ED_TEXT_MINOR = 2, ACT_ED_LIST_MINOR = 3;
// The content mask's high word bit of accounts that are shown their play time.
constexpr uint64_t ACT_ED_PLAY_TIME = uint64_t(0x40000000) << 32;
// At most this many play-time entries are shown.
constexpr uint32_t ACT_ED_PLAY_TIME_ENTRIES = 8;

// A row of the content page: a text, the text formatted with a chapter's
// name, or string 120 formatted with a count and an upgrade's text.
enum ActEdLineKind : uint32_t { ACT_ED_LINE_TEXT = 0, ACT_ED_LINE_CHAPTER = 1, ACT_ED_LINE_COUNTED = 2 };
struct ActEdLine {
  ActEdLineKind kind;
  uint32_t text;
  uint32_t value;  // the chapter, or the count
  bool operator==(const ActEdLine&) const = default;
};
// The tables the page lists from (the game constants, or a test's own).
struct ActEdContentTables {
  const ConstContentRec* lists[CONST_CONTENT_LISTS];
  uint32_t counts[CONST_CONTENT_LISTS];
  const ConstUpgradeRec* upgrades;
  uint32_t upgradeCount;
};
ActEdContentTables ActEdContentConstTables();
struct ActEdContentAccount {
  ActEdAccountBits bits;
  uint32_t (*upgradeCount)(uint32_t upgradeId);
  uint32_t restrictText;  // the account restriction text
};
// The major and minor lists of the page for an account, before the play time.
void ActEdContentFill(const ActEdContentTables& tables, const ActEdContentAccount& account, Array<ActEdLine>* major,
                      Array<ActEdLine>* minor);

// The page decoration: a band ACT_PAGE_DECOR_HEIGHT high along the top of
// the frame, ending ACT_PAGE_DECOR_INSET short of its right edge, from one of
// two textures by the low bit of the handler's value, its texels chosen by
// the texture and the frame's state (pressed, hovered, normal). The
// account wizards push it on their pages and forms.
constexpr float ACT_PAGE_DECOR_HEIGHT = 380, ACT_PAGE_DECOR_INSET = 8;
constexpr uint32_t ACT_PAGE_DECOR_PAGE = 0, ACT_PAGE_DECOR_EMAIL = 4, ACT_PAGE_DECOR_ADDRESS = 5;
// The texels a band shows: origin and size on its texture.
struct ActPageDecorTexels {
  uint32_t origin[2], size[2];
};
// The texels of texture 0 or 1 in a state.
ActPageDecorTexels ActPageDecorTexelsFor(uint32_t texture, bool pressed, bool hovered);
uint32_t ActPageDecorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The concise-skill-text offer (child 7 of the Game frame): button 0 takes
// the concise texts, button 1 the full ones; either stores the choice, makes
// the offer not again, tells its parent ACT_SKILL_OFFER_CONCISE or
// ACT_SKILL_OFFER_FULL and destroys the dialog.
constexpr uint32_t ACT_SKILL_OFFER_CONCISE = 6, ACT_SKILL_OFFER_FULL = 7;
constexpr int32_t ACT_SKILL_OFFER_BTN_CONCISE = 0, ACT_SKILL_OFFER_BTN_FULL = 1, ACT_SKILL_OFFER_TEXT = 2,
                  ACT_SKILL_OFFER_TEXT_CONCISE = 3, ACT_SKILL_OFFER_TEXT_FULL = 4;
// The boolean preferences: concise skill texts; the offer still to be made.
constexpr uint32_t ACT_SKILL_PREF_CONCISE = 50, ACT_SKILL_PREF_OFFER = 37;
// The skill whose texts show the difference.
constexpr uint32_t ACT_SKILL_OFFER_SAMPLE = 345;
constexpr float ACT_SKILL_OFFER_MIN_WIDTH = 400;
uint32_t ActConciseSkillOfferProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
