#pragma once
// The aggregate bag window: the carried bags 0 to 3 as bag controls in a
// frame list inside a scroll view (child 0), one under the other with gaps
// of 4, or (boolean preference 87) as one continuous grid in which a bag of
// less than a full row continues the row before it. It fills itself again
// when a bag is attached, swapped or removed, when the preference changes
// and when a bag makes its slots again. The game view opens it by its
// registry row (the windows seam's InvAggregateProc).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t InvAggregateProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

constexpr int32_t INV_AGGREGATE_CHILD_VIEW = 0;
constexpr uint32_t INV_AGGREGATE_BAGS = 4;
constexpr uint32_t INV_AGGREGATE_PREF_CONTINUOUS = 87;
// The bags' styles: fitted columns; as one plain continuous grid.
constexpr uint32_t INV_AGGREGATE_BAG_STYLE = 0x2000, INV_AGGREGATE_BAG_STYLE_GRID = 0x7000;
constexpr uint32_t INV_AGGREGATE_MIN_WIDTH = 240, INV_AGGREGATE_MIN_HEIGHT = 200;
constexpr uint32_t INV_AGGREGATE_MAX_WIDTH = 665, INV_AGGREGATE_MAX_HEIGHT = 765;
