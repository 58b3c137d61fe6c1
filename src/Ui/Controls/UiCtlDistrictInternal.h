#pragma once
// What the district chooser and the district drop-down share.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Drop lists whose items carry codes as their values: the index of a value
// (-1 when not listed), the selected value (`none` without a selection), and
// a value selected without notifying (false when not listed).
int32_t UiDistrictListIndexOf(FrId list, int32_t value);
int32_t UiDistrictListSelected(FrId list, int32_t none);
bool UiDistrictListSelect(FrId list, int32_t value);
// The numbered districts a list offers for a map, territory and district
// language: the known count, at least 1, at most UI_DISTRICT_NUMBER_MAX.
int32_t UiDistrictNumbersKnown(uint32_t map, int32_t territory, int32_t language);
