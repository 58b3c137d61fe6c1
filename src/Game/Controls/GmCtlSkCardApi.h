#pragma once
// The skill card: one skill in detail above the skill list (its icon, name,
// optional annotation, up to four statistics and the description at the
// owner's attribute rank). The skill can be dragged out of it as out of a
// list entry. Its layout comes from the forms GM_SKCARD_FORM_NO_TAG and
// GM_SKCARD_FORM_TAG, which place the children by name.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmCtlSkCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control messages.
enum : uint32_t {
  GM_SKCARD_OWNER = 70,  // the owning character's agent (0: none)
  GM_SKCARD_FLAGS = 71,  // GM_SKCARD_F_* of the list's selection
  GM_SKCARD_SKILL = 72,  // skill id (0: none)
};
constexpr uint32_t GM_SKCARD_F_DIMMED = 0x1;
constexpr uint32_t GM_SKCARD_F_TAG_A = 0x2;  // annotation text 903
constexpr uint32_t GM_SKCARD_F_TAG_B = 0x4;  // annotation text 904

// Children by id.
constexpr int32_t GM_SKCARD_CHILD_ICON = 0, GM_SKCARD_CHILD_COST = 1, GM_SKCARD_CHILD_TIME = 2,
                  GM_SKCARD_CHILD_RECHARGE = 3, GM_SKCARD_CHILD_EXTRA = 4, GM_SKCARD_CHILD_DESC = 5,
                  GM_SKCARD_CHILD_TAG = 6, GM_SKCARD_CHILD_NAME = 7;

inline constexpr const wchar* GM_SKCARD_FORM_NO_TAG = u"GmCtlSkList-Description-NoTag";
inline constexpr const wchar* GM_SKCARD_FORM_TAG = u"GmCtlSkList-Description-Tag";

// Notifications to the parent before a drag: may the skill be dragged
// (parameter 1 points at a uint32_t preset 0; non-zero: yes), and the drag
// picture's size (a Vec2 preset 56 x 56).
constexpr uint32_t GM_SKCARD_NOTIFY_MAY_DRAG = 7;
constexpr uint32_t GM_SKCARD_NOTIFY_DRAG_SIZE = 6;
constexpr float GM_SKCARD_DRAG_SIDE = 56;

// A dragged skill (drag kind GM_SKILL_DRAG_KIND): the skill, its owner and the kind again.
constexpr uint32_t GM_SKILL_DRAG_KIND = 8;
struct GmSkillDragPayload {
  uint32_t skill, owner, kind;
};
static_assert(sizeof(GmSkillDragPayload) == 12);
