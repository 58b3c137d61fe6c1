#pragma once
// The compass's art as the content set has it, drawn so that the compass
// reads at a glance: a faint glass disc with a light rim, the rose as a light
// map over it (grey leaves the colour as it is; the turning stage reads north
// at the texture's left edge, drawn red), dots full on the left and hollow on
// the right, the target ring, the view arrow, and the quest marker (a diamond
// on the left, a pointer to the right on the right).
#include "support/content/Content.h"

#include <cstdint>
#include <utility>
#include <vector>

std::vector<std::pair<uint32_t, ContentBytes>> ContentCompassArt();
