#pragma once
// The shared lights of the screens that show a character outside the world
// (character selection and creation): one exclusive light zone with two directional
// lights, built by the first reference and closed by the last. And the
// dressing of such a character: the parts of its composite model and the idle
// stance that suits the weapon in its hand.
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "AgentView/CpsApi.h"

#include <cstdint>

// Adds a reference; the first builds the lights. Answers the new count.
uint32_t UiCharModelAcquire();
// Puts the models into the shared zone. Without a reference, with a count of
// 0 or without models it is a broken precondition.
void UiCharModelApplyLights(uint32_t count, const HGrModel* models);
// The name the character windows know it by.
inline void UiCharModelSetLightZone(uint32_t count, const HGrModel* models) { UiCharModelApplyLights(count, models); }
// Drops a reference (none held is a broken precondition); the last closes the
// lights and the zone.
void UiCharModelRelease();

// For tests: the zone and the two lights (null while no reference is held).
struct UiCharModelLightSet {
  HGrLightZone zone;
  HGrLight lights[2];
};
UiCharModelLightSet UiCharModelLights();

// ---- Idle stance and composite parts ---------------------------------------------

// The idle stance's base name hash (the stance letter is added to it).
constexpr uint32_t UI_CHAR_MODEL_IDLE_HASH = 0x33E46F23u;
// The weapon-type byte taken for a hand without an item.
constexpr uint32_t UI_CHAR_MODEL_NO_WEAPON = 46;

// The weapon class (0-11) of an item's weapon-type byte: which stance letters
// its idle tries, in order.
uint32_t UiCharModelWeaponClass(uint32_t weaponType);
// Plays the first idle stance of the item's weapon class that the model has
// (play flags 18 with `idle`, else 16), or sequence index 0 when it has none.
// An item that does not exist counts as no item; a null model plays nothing.
void UiCharModelPlayIdle(HModel model, uint32_t itemId, uint32_t idle);

// Flags of UiCompositeSetPart.
enum : uint32_t {
  UI_COMPOSITE_EMPTY_PART_4 = 0x1,
  UI_COMPOSITE_IDLE = 0x2,  // the idle stance plays with flags 18
  UI_COMPOSITE_EMPTY_PART_7 = 0x4,
  UI_COMPOSITE_EMPTY_PART_8 = 0x8,
};
// Sets part `part` (0-8) of a composite from the nine item ids and, when
// given, the nine colour words; an item that does not exist leaves its part
// empty. Parts 0 and 1 are the hands: a two-handed main-hand item empties
// the off hand; the model then plays the idle stance of the hand's item.
void UiCompositeSetPart(HComposite composite, HModel model, const uint32_t* ids, const uint32_t* colours,
                        uint32_t part, uint32_t flags);

// The two model calls of the idle stance, replaceable by a test (null: the
// model library's ModelGetSequenceInfo and ModelPlaySequenceIndex).
struct UiCharModelSeqOps {
  void (*getSequenceInfo)(HModel model, uint32_t id, uint32_t* count, uint32_t* first);
  void (*playSequenceIndex)(HModel model, uint32_t index, uint32_t flags);
};
void UiCharModelTestSetSeqOps(const UiCharModelSeqOps* ops);
