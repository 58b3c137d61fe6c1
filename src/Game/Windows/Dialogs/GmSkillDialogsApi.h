#pragma once
// The skill dialogs the game view opens through the windows seam: the skill
// tome (row 45, "SkillTome"), the skill place dialog (row 44,
// "DlgSkillPlace") and the skill capture dialog (row 43, "DlgSkillCapture").
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t SkillTomeProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// What the skill lists of these dialogs share.
constexpr uint32_t GM_SKILL_DIALOG_SKILL_MAX = CONST_SKILL_COUNT - 1;
constexpr uint32_t GM_SKILL_DIALOG_ELITE = 0x4;       // the skill record's elite flag
constexpr uint32_t GM_SKILL_DIALOG_STATE_KNOWN = 3;   // a list entry the player already has
// A skill may be gained where its chapter's bit is in the mission's mask A;
// skills of no chapter (0) everywhere.
inline bool GmSkillDialogAvailable(const ConstSkillRec& skill, uint32_t maskA) {
  return skill.campaign == 0 || ((maskA >> (skill.campaign % 32)) & 1) != 0;
}

// ---- The skill tome ----
// Created with the tome item, the profession (0-10) it teaches and whether it
// teaches elite skills; the game view sets the item's name as the title.
struct GmSkillTomeRec {
  uint32_t item, profession, elite;
};
enum : int32_t {
  GM_TOME_LEARN = 0,
  GM_TOME_CANCEL = 1,
  GM_TOME_LIST = 2,
  GM_TOME_HINT = 3,
};
constexpr uint32_t GM_TOME_PROFESSION_MAX = 10;
constexpr uint32_t GM_TOME_TEXT_LEARN = 58763, GM_TOME_TEXT_CANCEL = 24, GM_TOME_TEXT_HINT = 58764,
                   GM_TOME_TEXT_ELITE = 58898, GM_TOME_TEXT_PLAIN = 58899;

// ---- The skill place dialog ----
// Created with the skill-owned event's record (GameEvtCharSkillOwnedRec:
// the skill, the agent, whether the player owns it); the form
// GM_PLACE_FORM_OWNED or GM_PLACE_FORM_NOT_OWNED places its children by name.
uint32_t DlgSkillPlaceProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  GM_PLACE_TITLE = 0,
  GM_PLACE_LEARNED = 1,
  GM_PLACE_CARD = 2,
  GM_PLACE_NO_ROOM = 3,
  GM_PLACE_LATER = 4,  // owned only
  GM_PLACE_EQUIP = 5,
  GM_PLACE_CANCEL = 6,
  GM_PLACE_BORDER = 7,
  GM_PLACE_CHOSEN = 8,      // the new skill, shown above the chosen slot
  GM_PLACE_SLOT_FIRST = 9,  // the bar's slots 0-7: children 9-16
  GM_PLACE_SLOT_LAST = 16,
};
constexpr uint32_t GM_PLACE_SLOTS = 8;
constexpr uint32_t GM_PLACE_NO_SLOT = uint32_t(-1);  // the answer of every close but the equip button's
constexpr uint32_t GM_PLACE_TEXT_TITLE = 870, GM_PLACE_TEXT_LEARNED = 871, GM_PLACE_TEXT_NO_ROOM = 872,
                   GM_PLACE_TEXT_LATER = 873, GM_PLACE_TEXT_EQUIP = 874, GM_PLACE_TEXT_CANCEL = 875,
                   GM_PLACE_TEXT_NEW_EQUIP = 56175, GM_PLACE_TEXT_NEW_LEARNED = 56176,
                   GM_PLACE_TEXT_NEW_NO_ROOM = 56177, GM_PLACE_TEXT_NEW_CANCEL = 24;
inline constexpr const wchar* GM_PLACE_FORM_OWNED = u"GmSkillPlace";
inline constexpr const wchar* GM_PLACE_FORM_NOT_OWNED = u"GmSkillPlace-NotOwned";

// The zoom skill icon (the place dialog's slots): a skill icon with the
// skill tool tip that grows by a tenth of its size on every side, over its
// siblings, while the mouse is over it.
uint32_t GmSkZoomIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr float GM_SKZOOM_GROWTH = 0.1f;

// ---- The skill capture dialog ----
// Created with the capture offer (GameEvtCharServiceListsBARec: the defeated
// agents, then the skills they offer).
uint32_t DlgSkillCaptureProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  GM_CAPTURE_CAPTURE = 0,
  GM_CAPTURE_DECLINE = 1,
  GM_CAPTURE_AGENTS = 2,
  GM_CAPTURE_LIST = 3,
  GM_CAPTURE_PROMPT = 4,
  GM_CAPTURE_STATUS = 5,
};
constexpr uint32_t GM_CAPTURE_TEXT_CAPTURE = 863, GM_CAPTURE_TEXT_DECLINE = 864, GM_CAPTURE_TEXT_PROMPT = 861,
                   GM_CAPTURE_TEXT_NEW = 865, GM_CAPTURE_TEXT_ALL_KNOWN = 866, GM_CAPTURE_TEXT_NONE = 867,
                   GM_CAPTURE_TEXT_TWO_PROFESSIONS = 868, GM_CAPTURE_TEXT_ONE_PROFESSION = 869,
                   GM_CAPTURE_TEXT_UNAVAILABLE = 71304;
