// Texture task stage 1: the chunk's shadow bitmap. It comes with the
// terrain lighting; until then the stage is done at once, at no cost.
#include "Engine/Map/TrnTerrainApi.h"

int32_t TrnTexShadowStage(TrnTex*, TrnTerrain* terrain, int64_t*) {
  ITerrain::TextureTask* task = TrnTaskTextureHead(terrain);
  task->stage = 2;
  task->progress = 0;
  return 1;
}
