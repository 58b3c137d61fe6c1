// Decimation stages 0 and 1: the block triangulation of a chunk's box and the
// splits that keep the triangulation free of cracks across block and chunk
// sides.
#include "Base/rtl/AssertApi.h"
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTerrainApi.h"

void TrnChunkStitch(TrnChunk* c, Array<TrnChunk*>*, Array<TrnEdgeRequest>*) {
  EDASSERTMSG(c->flags & TRN_CHUNK_ON_DECIMATE, "TrnChunkLod");
}

void TrnChunkEdgeRequests(TrnChunk*, Array<TrnEdgeRequest>*) {}

void TrnChunkApplyEdge(TrnChunk*, TrnChunk*, uint32_t, Array<TrnEdgeRequest>*) {}
