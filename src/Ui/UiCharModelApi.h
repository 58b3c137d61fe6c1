#pragma once
// The shared lights of the screens that show a character outside the world
// (character selection and creation): one exclusive light zone with two directional
// lights, built by the first reference and closed by the last.
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrModelApi.h"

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
