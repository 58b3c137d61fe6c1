#pragma once
// The view manager's state, shared by its sources (AvManager*.cpp) and read
// by the agent view's tests. One instance; game thread only.
#include "Base/rtl/BlockPoolApi.h"
#include "Engine/Map/MapParamsApi.h"
#include "AgentView/AvInternal.h"

struct AvManagerState {
  AvManagerState();

  Array<AvAgent*> views{64};            // by agent id; the count is the highest id + 1
  Array<AvAgent*> live{64};             // the same views in agent id order, without the gaps
  List<AvViewLinks> charList;           // kind 219
  List<AvViewLinks> otherList;          // every other kind
  Partition partition;
  bool partitionReady = false;
  Array<HGrModel> parts{64};            // this frame's part models, a reference each
  ModelDrawList drawn{64};              // what one view's draw collection appended
  Array<HModel> deferredClose{64};      // closed at the next update
  Array<AvAgent*> highlight{64};        // the views carrying flag 0x8
  Array<void*> scratch{64};             // rectangle queries
  Array<void*> visible0{64};            // the last visibility stamp's lists
  Array<void*> visible1{64};
  uint32_t frame = 0;                   // the draw collections' own stamp

  uint32_t focus = 0;
  uint32_t entryFocus = 0;
  Vec3 focusPoint{0, 0, 0};
  const Vec3* freeCamera = nullptr;
  int32_t hide = 0;                     // views are shown while 0 or more
  uint32_t engaged = 0;
  uint32_t globalFlags = 0;
  uint32_t filterA = 0, filterB = 0;
  bool largeIdLogged = false;

  // The target cycler.
  AvAgent* cycleCurrent = nullptr;
  uint32_t cycleFilter = 0;
  float cycleX = 0, cycleY = 0, cycleFacing = 0;
  List<AvViewLinks> visited;

  TBlockPool<IAgentView::ActionChar>* actions = nullptr;
  TBlockPool<IAgentView::EffectChar>* effects = nullptr;
};

extern AvManagerState g_avManager;

// The partition's bounds (x0, y0, x1, y1) over the map rectangle: one cell
// without a map; a map needing more than PARTITION_MAX_CELLS cells an axis is
// covered from its first column and its top row (logged).
void AvManagerPartitionBounds(const MapRect& rect, float bounds[4]);
