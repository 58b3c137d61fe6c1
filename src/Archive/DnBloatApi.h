#pragma once
// Expanding downloaded files (bloat). Some content arrives packed: textures
// in the program's texture container, map data, terrain textures and models.
// When the file client stores a downloaded file it asks this step for the
// file's kind (from its first bytes) and hands it to the expander of the
// subsystem that owns the kind.
//
// Those subsystems sit above the archive, so they reach this step the other
// way round: each fills its slot of the expander table at static
// initialisation. An empty slot means no expander yet; the file is then
// stored as it is.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

// Kinds of a downloaded file (DnBloatKind).
constexpr uint32_t DN_BLOAT_PLAIN = 0;         // anything else, also under 4 bytes
constexpr uint32_t DN_BLOAT_TEXTURE = 1;       // "ATEX": GrImageLoadAtex
constexpr uint32_t DN_BLOAT_SERVER_MAP = 2;    // chunked file of type 1: never expanded
constexpr uint32_t DN_BLOAT_MAP_DATA = 3;      // chunked file of type 3: MapBloatFile
constexpr uint32_t DN_BLOAT_MODEL = 4;         // chunked file of type 2: MdlDecompModel
constexpr uint32_t DN_BLOAT_MODEL_5 = 5;       // chunked file of type 5: MdlDecompModel
constexpr uint32_t DN_BLOAT_TERRAIN_TEX = 6;   // "ATTX": MapBloatTerrainTexture
constexpr uint32_t DN_BLOAT_RIFF_8 = 7;        // chunked file of type 8: none

// What DnBloatIncremental answers for map data: expand in the interactive
// context (bit 0), and it is long (bit 1).
constexpr uint32_t DN_BLOAT_INCREMENTAL_MAP = 3;

// An expander working in slices leaves its continuation in the slot and is
// called again with it until it has emptied the slot.
using DnBloatContinuation = void*;

// The expanders, each answering nonzero on success.
struct DnBloatExpanders {
  int (*GrImageLoadAtex)(uint32_t count, const void* data, Array<uint8_t>* output,
                         DnBloatContinuation* continuation);
  int (*MapBloatFile)(uint32_t fileId, uint32_t count, const void* data);
  int (*MdlDecompModel)(uint32_t fileId, uint32_t count, const void* data,
                        DnBloatContinuation* continuation);
  // Its answer is not used: a terrain texture counts as expanded.
  int (*MapBloatTerrainTexture)(uint32_t count, const void* data, Array<uint8_t>* output);
};

// The table the owning subsystems fill at static initialisation (a test that
// fills slots puts the old ones back).
DnBloatExpanders* DnBloatGetExpanders();

uint32_t DnBloatKind(uint32_t count, const void* data);

// Expands a file. *failed is set when the expander refused it (the file is
// then fetched again). With a continuation slot that holds a continuation
// afterwards, the expansion goes on at the next call. Chunked files that the
// download never expects (a server map, types 4, 6 and 7) are logged and
// stored unchanged: their bytes passed their checksum, so fetching them again
// would bring the same bytes back; the subsystem that owns the type refuses
// them when it loads them. Output that is shorter than the input or does not
// begin with it is logged ("Bloating mismatch") and still used.
void DnBloatFile(uint32_t fileId, uint32_t count, const void* data, bool* failed,
                 Array<uint8_t>* output, DnBloatContinuation* continuation);

// DN_BLOAT_INCREMENTAL_MAP for map data, else 0.
uint32_t DnBloatIncremental(uint32_t count, const void* data);
