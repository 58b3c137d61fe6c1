#pragma once
// The skill and equipment template windows' shared pieces: building a skill
// template from a character, judging whether a template can be applied to a
// character and why not, applying it through the character and item
// clients, the storage menu (the small drop button that the deck builder and
// the equipment pane place beside their build) and the summary that shows
// what a template holds.
//
// A character is an agent id (0: none): the player's own character or a hero.
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

enum TemplateKind : uint32_t { TEMPLATE_SKILLS = 0, TEMPLATE_EQUIPMENT = 1, TEMPLATE_NO_KIND = 2 };

// Bits of the reason word the checks give (0: the template can be applied).
enum TemplateApplyReason : uint32_t {
  TEMPLATE_REASON_PLACE = 1,       // not here: an observed mission or an instance of another type
  TEMPLATE_REASON_UNLOCK = 2,      // the secondary profession is not unlocked for the character
  TEMPLATE_REASON_CHAPTER_A = 4,   // its chapter is missing from the account's mask A
  TEMPLATE_REASON_CHAPTER_B = 8,   // from mask B
  TEMPLATE_REASON_PROFESSION = 16, // another primary profession
};
constexpr uint32_t TEMPLATE_PROFESSION_NONE = 11;

// The open and code requests the windows broadcast, by the windows' names.
using TemplateCodeRequest = GameEvtGmTemplateCodeRec;  // 0x100001B9
using TemplateLoadRequest = GameEvtGmTemplateOpenRec;  // 0x100001B6
using TemplateSaveRequest = GameEvtGmTemplateOpenRec;  // 0x100001B8

// ---- Shared operations ------------------------------------------------------------------------
// The bar's skill as a template holds it: a variant's own skill for a skill
// standing in for another, and 3068 as 411.
uint32_t TemplateSkillId(uint32_t skill);
void SkillTemplateFromCharacter(uint32_t agent, SkillTemplate* out);
int SkillTemplateCheck(uint32_t agent, const SkillTemplate* tpl, uint32_t* reasons);
void SkillTemplateApply(uint32_t agent, const SkillTemplate* tpl);
int EquipTemplateCheck(uint32_t agent, const EquipTemplate* tpl, uint32_t* reasons, uint32_t* profession);
void EquipTemplateApply(uint32_t agent, const EquipTemplate* tpl);
// The refusal's text; null when the reasons have none (bit 1 alone, or none).
const wchar* TemplateReasonText(uint32_t agent, uint32_t reasons, uint32_t professionA, uint32_t professionB);
const wchar* TemplateKindText(uint32_t origin, uint32_t kind);
// Whether the template code can hold the template: the windows never hand
// the encoder one that fails (a primary profession 1 to 10, at most 11
// ranked attributes, equipment slots 0 to 7, ids within the code's ranges).
bool SkillTemplateEncodable(const SkillTemplate* tpl);
bool EquipTemplateEncodable(const EquipTemplate* tpl);

// ---- Code window ------------------------------------------------------------------------------
// Rows 46 "TempltCodeEquip" and 47 "TempltCodeSkill"; the creation datum is a TemplateCodeRequest.
uint32_t TemplatesCodeProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  TEMPLATES_CODE_CHILD_CLOSE = 0,
  TEMPLATES_CODE_CHILD_APPLY = 1,
  TEMPLATES_CODE_CHILD_SAVE = 2,
  TEMPLATES_CODE_CHILD_LINK = 3,
  TEMPLATES_CODE_CHILD_CODE = 4,
  TEMPLATES_CODE_CHILD_NAME = 5,
  TEMPLATES_CODE_CHILD_SUMMARY = 6,
  TEMPLATES_CODE_CHILD_CODE_LABEL = 8,
  TEMPLATES_CODE_CHILD_NAME_LABEL = 9,
};
// The server's template of a bag (it must have arrived) as a template: the
// entries of slots 7 and 8 are left out and the count is the entries kept.
void TemplatesCopyBagTemplate(uint32_t bag, EquipTemplate* out);

// ---- Save and load windows ---------------------------------------------------------------------
// Rows 51 "TempltSaveEquip", 52 "TempltSaveSkill" (creation datum a TemplateSaveRequest) and 48
// "TempltLoadEquip", 49 "TempltLoadSkill" (a TemplateLoadRequest).
uint32_t TemplatesSaveProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t TemplatesLoadProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  TEMPLATES_SAVE_CHILD_CLOSE = 0,
  TEMPLATES_SAVE_CHILD_OPEN = 1,  // shown instead of the save button while a folder row is selected
  TEMPLATES_SAVE_CHILD_SAVE = 2,
  TEMPLATES_SAVE_CHILD_RELOAD = 3,
  TEMPLATES_SAVE_CHILD_NAME = 4,
  TEMPLATES_SAVE_CHILD_LIST = 5,
  TEMPLATES_SAVE_CHILD_SUMMARY = 6,
  TEMPLATES_SAVE_CHILD_WARNING = 7,  // only after the character went away
  TEMPLATES_SAVE_CHILD_LABEL = 8,
};
enum : int32_t {
  TEMPLATES_LOAD_CHILD_CLOSE = 0,
  TEMPLATES_LOAD_CHILD_APPLY = 1,
  TEMPLATES_LOAD_CHILD_OPEN = 2,  // shown instead of the apply button while a folder row is selected
  TEMPLATES_LOAD_CHILD_RELOAD = 3,
  TEMPLATES_LOAD_CHILD_LIST = 4,
  TEMPLATES_LOAD_CHILD_SUMMARY = 5,
  TEMPLATES_LOAD_CHILD_WARNING = 6,  // only after the character went away
};

// ---- Storage menu -------------------------------------------------------------------------------
// Messages 70 the character (agent), 71 the kind (0, 1 or 2). Child 0 is the drop menu.
uint32_t TemplatesStorageMenuProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The drop menu's button and item icons: record {icon kind, drawing state}.
uint32_t TemplatesStorageIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t TEMPLATES_MENU_MSG_AGENT = 70, TEMPLATES_MENU_MSG_KIND = 71;
constexpr uint32_t TEMPLATES_WINDOWS = 7;  // window indexes 0-6: rows 46-52
// The menu's item of a window index: its value, icon kind and text.
struct TemplatesMenuItemRow {
  uint32_t value, icon, text;
};
TemplatesMenuItemRow TemplatesStorageMenuRow(uint32_t window);
// Adds the item of a window index to the drop menu, disabled while that
// window is open or, for a load item, in an instance of type 1.
void TemplatesStorageMenuAddItem(FrId dropMenu, uint32_t window);

// ---- Summary ------------------------------------------------------------------------------------
uint32_t TemplatesSummaryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t TemplatesSummarySkillProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t TemplatesSummaryEquipProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Tooltip of a stored template: record TemplatesTipRec.
uint32_t TemplatesTipProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
struct TemplatesTipRec {
  uint32_t stored;  // the account client's template id
  uint32_t agent;
};

constexpr uint32_t TEMPLATES_SUMMARY_STYLE_CODE = 0x1000, TEMPLATES_SUMMARY_STYLE_PASSIVE = 0x2000;
enum : uint32_t {
  TEMPLATES_SUMMARY_MSG_NOTE = 70,    // const wchar* or null
  TEMPLATES_SUMMARY_MSG_TITLE = 71,   // const wchar*
  TEMPLATES_SUMMARY_MSG_AGENT = 72,   // the character
  TEMPLATES_SUMMARY_MSG_EQUIP = 73,   // const EquipTemplate*
  TEMPLATES_SUMMARY_MSG_STORED = 74,  // the stored template's id or 0
  TEMPLATES_SUMMARY_MSG_SKILL = 75,   // const SkillTemplate*
};
enum : int32_t {
  TEMPLATES_SUMMARY_CHILD_CODE = 0,
  TEMPLATES_SUMMARY_CHILD_SKILLS = 1,
  TEMPLATES_SUMMARY_CHILD_EQUIP = 2,
  TEMPLATES_SUMMARY_CHILD_ERROR = 4,
  TEMPLATES_SUMMARY_CHILD_HEADING = 5,
};
// The parts' messages and children.
constexpr uint32_t TEMPLATES_PART_MSG_AGENT = 70, TEMPLATES_PART_MSG_TEMPLATE = 71;
constexpr int32_t TEMPLATES_SKILLS_CHILD_ATTRIBS = 9, TEMPLATES_SKILLS_CHILD_PROFESSIONS = 10;
constexpr int32_t TEMPLATES_EQUIP_CHILD_PROFESSION = 0, TEMPLATES_EQUIP_CHILD_UPGRADES = 10;
// Error texts of a stored template that does not decode, cannot be read, or fails otherwise.
constexpr uint32_t TEMPLATES_TEXT_UNDECODABLE = 47349, TEMPLATES_TEXT_BROKEN = 47350, TEMPLATES_TEXT_UNREADABLE = 47351;

// ---- List ---------------------------------------------------------------------------------------
// The stored templates of one kind in one folder: children 0 the view (a
// frame list with one selection), 1 the caption (the disk folder shown),
// 2 the wait panel while the kind is scanned. Row ids: the parent row 0, a
// folder row 2 x the folder's id, a template row 2 x the template's id + 1.
uint32_t TemplatesListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t TemplatesListRowAProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);  // folder and parent rows
uint32_t TemplatesListRowBProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);  // template rows
uint32_t TemplatesWaitProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Non-zero when row a belongs after row b: the parent row, folders, usable
// templates, unusable ones; within a group by the natural order of the texts.
int TemplatesListSort(FrId a, FrId b);
struct TemplatesListSelection {
  uint32_t index;       // the folder's or template's id; 0: the parent row (or nothing, as a template)
  uint32_t isTemplate;
};
enum : uint32_t {
  TEMPLATES_LIST_MSG_PATH = 70,      // p1 a buffer of ACCT_TEMPLATE_PATH_MAX units: "\" or "\Sub\"
  TEMPLATES_LIST_MSG_SELECTED = 71,  // p2 TemplatesListSelection*; {0, 1} for nothing
  TEMPLATES_LIST_MSG_OPEN = 72,      // enters a selected folder; answers 1 for a selected template
  TEMPLATES_LIST_MSG_RELOAD = 73,    // scans the kind from disk again
  TEMPLATES_LIST_MSG_SELECT = 74,    // p1 const TemplatesListSelection*
  TEMPLATES_LIST_MSG_AGENT = 75,     // the character the rows are judged for (0: none)
  TEMPLATES_LIST_MSG_KIND = 76,      // 0, 1 or 2 (none)
};
// The list's selection ({0, 1} for nothing).
inline TemplatesListSelection TemplatesListSelected(FrId list) {
  TemplatesListSelection sel{0, 1};
  FrSendMsg(list, TEMPLATES_LIST_MSG_SELECTED, 0, reinterpret_cast<uintptr_t>(&sel));
  return sel;
}
// Notifications to the list's parent: 6 the folder changed (0) or a template
// row lost the selection (its id); 7 a template row double-clicked (the row
// id); 8 a row selected (const TemplatesListSelection*).
constexpr uint32_t TEMPLATES_LIST_NOTIFY_FOLDER = 6, TEMPLATES_LIST_NOTIFY_ACTIVATE = 7,
                   TEMPLATES_LIST_NOTIFY_SELECTED = 8;
constexpr int32_t TEMPLATES_LIST_CHILD_VIEW = 0, TEMPLATES_LIST_CHILD_CAPTION = 1, TEMPLATES_LIST_CHILD_WAIT = 2;
// The rows' messages: 70 deselect, 71 select, 72 is-folder, 73 the text
// (p2 Array<wchar>*), 74 the folder id or the unusable flag, 75 the character,
// 76 the sort key (p2 TemplatesRowSortKey*: 72, 74 and the text without a copy),
// 77 judge the template again (its file saved, the character's bits changed).
enum : uint32_t {
  TEMPLATES_ROW_MSG_DESELECT = 70,
  TEMPLATES_ROW_MSG_SELECT = 71,
  TEMPLATES_ROW_MSG_IS_FOLDER = 72,
  TEMPLATES_ROW_MSG_TEXT = 73,
  TEMPLATES_ROW_MSG_WORD = 74,
  TEMPLATES_ROW_MSG_AGENT = 75,
  TEMPLATES_ROW_MSG_SORT_KEY = 76,
  TEMPLATES_ROW_MSG_CHECK = 77,
};
// A row's answer to 76: one message per row and comparison, where asking
// 72, 74 and the text apart took three.
struct TemplatesRowSortKey {
  uint32_t isFolder, word;
  const wchar* text;  // where it lives: the account client's record, or ".."
};

// ---- Manager ------------------------------------------------------------------------------------
// The manager window ("TempltManage"): creation datum a word, the kind of
// the page shown first (2 shows the skill page). Child 0 the page control,
// pages 0 (skills) and 1 (equipment), each a TemplatesManageRowProc page.
uint32_t TemplatesManageProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t TemplatesManageRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t TemplatesManagePaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  TEMPLATES_MANAGE_CHILD_CLOSE = 0,
  TEMPLATES_MANAGE_CHILD_DELETE = 1,
  TEMPLATES_MANAGE_CHILD_OPEN = 2,
  TEMPLATES_MANAGE_CHILD_RELOAD = 3,
  TEMPLATES_MANAGE_CHILD_RENAME = 4,
  TEMPLATES_MANAGE_CHILD_LIST = 5,
  TEMPLATES_MANAGE_CHILD_PANE = 6,
};
enum : int32_t {
  TEMPLATES_PANE_CHILD_CANCEL = 0,
  TEMPLATES_PANE_CHILD_RENAME = 1,
  TEMPLATES_PANE_CHILD_EDIT = 2,
  TEMPLATES_PANE_CHILD_TEXT = 3,
};
constexpr uint32_t TEMPLATES_MANAGE_CHAT_CHANNEL = 10;
