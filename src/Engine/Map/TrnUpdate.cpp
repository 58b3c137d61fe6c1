// The terrain's update state and task queues: their records and the view
// radius. The scheduler, budgets and work lists come with the update.
#include "Engine/Map/TrnTerrainApi.h"

#include <cmath>

void TrnUpdateInit(TrnUpdate* update) { *update = TrnUpdate(); }
void TrnUpdateDestroy(TrnUpdate* update) { *update = TrnUpdate(); }

void TrnSetViewDistance(TrnUpdate* update, float distance) {
  const float radius = std::round(distance / TRN_CHUNK_SIZE);
  update->viewRadius = radius > 3.0f ? int32_t(std::fmin(radius, 1.0e6f)) : 3;
}

void TrnTaskQueuesInit(TrnTaskQueues* queues) { *queues = TrnTaskQueues(); }
void TrnTaskQueuesDestroy(TrnTaskQueues* queues) { *queues = TrnTaskQueues(); }

// Nothing is queued yet: no task runner exists.
void TrnFlushTasks(TrnTerrain*) {}

