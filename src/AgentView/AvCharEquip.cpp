// What a character wears and holds: equipment on the composite's parts, the
// weapons in hand, the weapon-form models the server's form bits ask for and
// the holstered main hand.
#include "Base/rtl/HandleApi.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/CpsApi.h"
#include "Client/Item/ItCliApi.h"

namespace {

// Keeps the two hand parts, and the weapon models attached in their place, in step with the
// recorded weapons and the server's state bits. Equipping or dropping records the weapons through
// AvCharSetWeapons first; then the form bits select the form refresh, the holster bit the holster
// refresh for the main hand, and without either the part is written directly. Both refreshes read
// the recorded items and types, so the record must be current before they run. They write to the
// override composite while there is one.
constexpr uint32_t kAvEquipHands = 2;
constexpr uint32_t kAvEquipFirstKind = 9, kAvEquipDefaultSecondKind = 9;
// Covers the kinds attached in this file, by the forms and by the holster table alike. A new kind
// used there must be added here too, or its old model stays attached.
constexpr uint32_t kAvEquipFormKinds[] = {7, 8, 9, 10};

struct AvEquipHolster {
  uint32_t type, file, kind;
};
constexpr AvEquipHolster kAvEquipHolsters[] = {
    {2, 153621, 9},  {5, 153624, 8},  {15, 153627, 8},  {22, 153630, 9},  {26, 153633, 9},
    {27, 153636, 9}, {32, 164529, 7}, {35, 265607, 8},  {36, 265608, 9},
};

HandleRec* AvEquipShown(const AvCharView* v) { return v->overrideComposite ? v->overrideComposite : v->composite; }

// The shown composite's part (0 or 1 a hand) wears `item` (0 empties it).
void AvEquipPart(AvCharView* v, uint32_t part, uint32_t item) {
  if (HandleRec* c = AvEquipShown(v)) CpsSetSlotItem(c, part, item, 0);
}

void AvEquipDetachForms(AvCharView* v) {
  for (uint32_t kind : kAvEquipFormKinds) AvCharDetachKind(v, kind);
}

void AvEquipSetStance(AvCharView* v, uint32_t stance) {
  if (stance == v->stance) return;
  v->stance = uint8_t(stance);
  // A stand already playing is started again once the new stance is stored; other animations run
  // on.
  if (v->animSlot == AV_SLOT_STAND || v->animSlot == AV_SLOT_COMBAT_STAND)
    AvCharPlaySlotFound(v, AvCharStandSlot(v), AV_SEQ_NATURAL);
}

bool AvEquipFormBits(const AvCharView* v) { return (v->shown.stateFlags & AV_STATE_FORMS) != 0; }

}  // namespace

void AvCharEquip(AvCharView* v, uint32_t part, uint32_t item) {
  if (item && !ItCliItemExists(item)) {
    AvCharLog(v, 2, "(AgentId=%d) equipped unreported item #%d", int(v->agentId), int(item));
    return;
  }
  if (part >= AV_LOOK_PARTS) {
    AvCharLog(v, 2, "AvCharEquip: part %u outside the composite; ignored", part);
    return;
  }
  if (part < kAvEquipHands) {
    if (part == 0) AvCharSetWeapons(v, item, v->offHandItem);
    else AvCharSetWeapons(v, v->mainHandItem, item);
    // The form bits come before the holster bit; AvCharRefreshHolster likewise returns at once
    // while they are set.
    if (AvEquipFormBits(v)) return AvCharRefreshForms(v);
    if (part == 0 && (v->shown.stateFlags & AV_STATE_HOLSTER)) return AvCharRefreshHolster(v);
  }
  AvCharSetPart(v, part, item);
}

void AvCharSetPart(AvCharView* v, uint32_t part, uint32_t value) {
  if (part >= AV_LOOK_PARTS) {
    AvCharLog(v, 2, "AvCharSetPart: part %u outside the composite; ignored", part);
    return;
  }
  if (v->composite) CpsSetSlotItem(v->composite, part, value, 0);
  // An override look takes over just the hands; its other parts are left as the look made them.
  if (part < kAvEquipHands && v->overrideComposite) CpsSetSlotItem(v->overrideComposite, part, value, 0);
}

void AvCharDropHand(AvCharView* v, uint32_t hand) {
  if (hand >= kAvEquipHands) return;
  if (hand == 0 && v->mainHandType != AV_CHAR_NO_WEAPON) AvCharSetWeapons(v, 0, v->offHandItem);
  if (hand == 1 && v->offHandType != AV_CHAR_NO_WEAPON) AvCharSetWeapons(v, v->mainHandItem, 0);
  const bool empty = (hand == 0 ? v->mainHandItem : v->offHandItem) == 0;
  if (AvEquipFormBits(v)) {
    AvCharRefreshForms(v);
    // The refresh returns early when both hands are empty, unless the form is 5, and would leave
    // the dropped item on the part.
    if (empty) AvEquipPart(v, hand, 0);
    return;
  }
  if (hand == 0 && (v->shown.stateFlags & AV_STATE_HOLSTER)) {
    AvCharRefreshHolster(v);
    if (empty) AvEquipPart(v, 0, 0);
    return;
  }
  AvEquipPart(v, hand, 0);
}

void AvCharRefreshForms(AvCharView* v) {
  AvEquipDetachForms(v);
  const uint32_t flags = v->shown.stateFlags;
  const uint32_t form = flags >> 16 & 0xFF, top = flags >> 24 & 0x7F;
  if (!v->mainHandItem && !v->offHandItem && form != 5) return;
  if (v->mainHandType == 6 || !(flags & AV_STATE_FORMS)) {
    AvEquipPart(v, 0, v->mainHandItem);
    AvEquipPart(v, 1, v->offHandItem);
    AvCharSetWeapons(v, v->mainHandItem, v->offHandItem);
    return;
  }
  // Zero in first or second leaves the worn item in that hand. Flags 0x01020000 give form 2 and
  // top 1: form 2 picks stance 1, first 369359 and second 369356 of kind 10, then top 1 replaces
  // the second with 175885 of kind 8.
  uint32_t stance = v->stance, first = 0, second = 0, secondKind = kAvEquipDefaultSecondKind;
  switch (form) {
    case 1: stance = 11, first = 369360; break;
    case 2: stance = 1, first = 369359, second = 369356, secondKind = 10; break;
    case 3:
      if (v->mainHandType != 2 && v->mainHandType != 27) return;
      stance = 1, first = 14392;
      break;
    case 4: stance = 9, first = 14392, second = 158394, secondKind = 8; break;
    case 5: stance = 2, first = 14392; break;
    default: break;
  }
  if (top == 1) second = 175885, secondKind = 8;
  if (top == 2 && v->mainHandType == 2) second = 230701, secondKind = 8, stance = 9;
  if (first) {
    AvEquipPart(v, 0, 0);
    AvCharAttach(v, kAvEquipFirstKind, 0, first, 1, 0);
  } else {
    AvEquipPart(v, 0, v->mainHandItem);
  }
  if (second) {
    AvEquipPart(v, 1, 0);
    AvCharAttach(v, secondKind, 0, second, 1, 0);
  } else {
    AvEquipPart(v, 1, v->offHandItem);
  }
  AvEquipSetStance(v, stance);
}

void AvCharRefreshHolster(AvCharView* v) {
  if (AvEquipFormBits(v)) return;
  AvEquipDetachForms(v);
  if (!v->mainHandItem) return;
  if (v->mainHandType == 6 || !(v->shown.stateFlags & AV_STATE_HOLSTER)) {
    AvEquipPart(v, 0, v->mainHandItem);
    return;
  }
  AvEquipPart(v, 0, 0);
  for (const AvEquipHolster& h : kAvEquipHolsters)
    if (h.type == v->mainHandType) AvCharAttach(v, h.kind, 0, h.file, 1, 0);
}

void AvCharRefreshWeaponModels(AvCharView* v) {
  // Forms must go first: without form bits it detaches the holster model and puts the weapon back
  // in the hand, which would undo AvCharRefreshHolster.
  AvCharRefreshForms(v);
  AvCharRefreshHolster(v);
}
