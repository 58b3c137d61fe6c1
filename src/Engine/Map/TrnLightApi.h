#pragma once
// The terrain's lighting: the per-vertex light intensity, the chunk light
// textures of texture task stages 1 and 2, and the expansion of a packed
// terrain block (which computes the intensities the packed form leaves out).
//
// The light work is integer and table driven; the intensities use exact
// 32-bit float normalisation, so the expansion writes the same bytes on
// every build.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Services/MsProgressApi.h"

#include <cstdint>

// ---- Intensity ------------------------------------------------------------------------

// The intensity (0 facing away, 255 facing the light) of a vertex of height
// zc whose neighbours up (row above), left, right and down have the given
// heights. `light` is the unit direction (x, 0, z).
uint8_t TrnIntensityVertex(float zc, float zUp, float zLeft, float zRight, float zDown, const float light[3]);

// Appends the w x h intensities of a terrain whose heights are `tiles`
// (w x h floats in tile order) to `out`, in tile order. Neighbours beyond
// the grid are replaced by the vertex itself. A light direction with a
// non-zero y is a fatal assertion.
void TrnIntensityBuild(uint32_t w, uint32_t h, const float light[3], const float* tiles, Array<uint8_t>* out);

// ---- Light textures --------------------------------------------------------------------

constexpr uint32_t TRN_LIGHT_WORK_BYTES = 65536;
constexpr int64_t TRN_SHADOW_STAGE_COST = 300;
constexpr uint32_t TRN_LIGHT_PROGRESS_ENCODE = 0x10000;

// Budget units and steps of the light work for texture level L (0-3).
int64_t TrnTexLightStepCost(uint32_t level);
int64_t TrnTexLightEncodeCost(uint32_t level);
uint32_t TrnTexLightSteps(uint32_t level);

// One light step and the encoding of texture task stage 2 (the stage picks
// one by the progress word); each answers 0, changing nothing, when the
// budget is short.
int32_t TrnTexLightStep(TrnTex* tex, TrnTerrain* terrain, int64_t* budget);
int32_t TrnTexLightEncode(TrnTex* tex, TrnTerrain* terrain, int64_t* budget);

// The number of set bits of a byte.
extern const uint8_t kTrnPopCount[256];

// The mip levels of a light image of `side` pixels and the byte offset of
// `level` inside it (16 bytes a 4 x 4 block, at least one block a level).
uint32_t TrnLightImageLevels(uint32_t side);
uint32_t TrnLightImageOffset(uint32_t side, uint32_t level);

// Gives up the light image of the running texture task (stage 5 hands it
// over; an abandoned task leaves it).
void TrnTexLightDrop(TrnTex* tex);

// ---- Expansion of a packed terrain block ---------------------------------------------

// Appends the expanded block of the packed `data` to `output`. `bounds`
// (x0, y0, x1, y1) must span the packed grid. False, with a log line and
// `output` as it was, when the packed block is malformed.
// A length without data or a missing output is a fatal assertion.
bool TrnBloat(const float bounds[4], uint32_t size, const void* data, MsProgress* progress, Array<uint8_t>* output);

// The packed header's largest grid the expansion accepts: the import's limit.
constexpr uint64_t TRN_BLOAT_MAX_CELLS = TRN_IMPORT_MAX_CELLS;
