// Texture task stages 3 and 4: the far chunk's colour image. They come with
// the terrain's texture layers; until then each stage is done at once, at
// no cost, and an abandoned task holds no work image.
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnTerrainApi.h"

int32_t TrnTexBlendLoRows(TrnTex*, TrnTerrain* terrain, int64_t*) {
  ITerrain::TextureTask* task = TrnTaskTextureHead(terrain);
  task->stage = 4;
  task->progress = 0;
  return 1;
}

int32_t TrnTexBlendLoMips(TrnTex*, TrnTerrain* terrain, int64_t*) {
  TrnTaskTextureHead(terrain)->stage = 5;
  return 1;
}

void TrnTexAbandon(TrnTex* tex) { TrnTexLightDrop(tex); }
