// Texture task stage 2: the chunk's light image. It comes with the terrain
// lighting; until then the stage is done at once, at no cost, and the task
// goes on to the far blending or, for a near chunk, to the finish.
#include "Engine/Map/TrnTerrainApi.h"

#include "Base/rtl/AssertApi.h"

int32_t TrnTexLightStage(TrnTex*, TrnTerrain* terrain, int64_t*) {
  ITerrain::TextureTask* task = TrnTaskTextureHead(terrain);
  const TrnChunk* chunk = terrain->chunks.slots[TrnChunkIndex(&terrain->chunks, task->x, task->y)];
  EDASSERTMSG(chunk, "TrnTexLight");
  task->stage = (chunk->flags & TRN_CHUNK_NEAR) ? 5 : 3;
  task->progress = 0;
  return 1;
}
