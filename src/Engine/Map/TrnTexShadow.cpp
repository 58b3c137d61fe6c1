// Texture task stage 1: the chunk's shadow bitmap, decoded into the texture
// set's shadow buffer for the light stage.
#include "Engine/Map/TrnLightApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"

int32_t TrnTexShadowStage(TrnTex* tex, TrnTerrain* terrain, int64_t* budget) {
  ITerrain::TextureTask* task = TrnTaskTextureHead(terrain);
  EDASSERTMSG(task && terrain->chunks.slots[TrnChunkIndex(&terrain->chunks, task->x, task->y)], "TrnTexShadow");
  if (!TrnCharge(budget, 6, uint32_t(TRN_SHADOW_STAGE_COST))) return 0;
  tex->shadowBits.GrowToCount(TRN_SHADOW_BITMAP_BYTES);
  const TrnShadowSet& set = terrain->map.shadows;
  const bool none = set.entries[task->y * set.chunksX + task->x].length == 0;
  // A chunk without a blob (a terrain made empty, or expanded without
  // shadows) is simply unshaded; only a blob that fails to decode is logged.
  if (none) {
    tex->shadowBits.ZeroRange(0, TRN_SHADOW_BITMAP_BYTES);
  } else if (!TrnShadowSetDecode(&set, task->x, task->y, tex->shadowBits.Data())) {
    // The chunk is lit from its intensities alone.
    tex->shadowBits.ZeroRange(0, TRN_SHADOW_BITMAP_BYTES);
    LogMsg(2, "Shadow decompression failure");
  }
  task->stage = 2;
  task->progress = 0;
  return 1;
}
