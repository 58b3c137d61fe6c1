// The chunk's drawing records: the generation commit of its new geoset,
// material and triangles, and the developer's debug model.
#include "Base/rtl/AssertApi.h"
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTerrainApi.h"

void TrnChunkCommit(TrnChunk*, const TrnTerrain*, uint32_t) {}

void TrnChunkDebugModel(TrnChunk*, const TrnTerrain*) {}
