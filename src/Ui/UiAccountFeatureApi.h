#pragma once
// The account features the game windows count (the reward-point vendor, the
// account features summary, the game view), grouped into five types over the
// account client's values: each type's name and the units the account still
// has of it.
#include <cstdint>

// The type of an account value that is no feature: nothing to show or count.
constexpr uint32_t UI_ACCOUNT_FEATURE_NONE = 5;

// The feature type (0-4) of an account value id, UI_ACCOUNT_FEATURE_NONE for
// any other id.
uint32_t UiAccountFeatureType(uint32_t accountValueId);
// The text id of a type's name (type 0-4; callers test for
// UI_ACCOUNT_FEATURE_NONE first: any other type is a fatal assertion).
// Make the encoded text with TextFromId.
uint32_t UiAccountFeatureInfo(uint32_t type);
// The units of a type (0-4, as above) the account still has: the free units
// of its account values added up, at most 0xFFFFFFFF.
uint32_t UiAccountFeatureAmount(uint32_t type);
