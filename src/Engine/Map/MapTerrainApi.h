#pragma once
// The current map's terrain as other modules reach it. Without a map or
// without a terrain each answers its empty value.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/TrnMapApi.h"

#include <cstdint>

// An iterator over the terrain's heights in the vertex rectangle; false,
// the iterator untouched, without a terrain.
bool MapTerrainIterInit(TrnMapIter* it, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The same over the terrain's texture index map.
bool MapTerrainTexIterInit(TrnMapTexIter* it, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The terrain's flag table and, in *count, its number of textures; null and
// 0 without a terrain.
const uint32_t* MapTerrainGetFlagTable(uint32_t* count);
// The terrain textures' colours (5-6-5) and, in *count, their number; null
// and 0 without a terrain.
const uint16_t* MapTerrainGetTexInfo(uint32_t* count);
// The terrain's tasks run (non-zero) or are suspended (0); nothing without
// a terrain. MapTerrainSetUpdating is the consumers' name for it.
void MapTerrainEnableTasks(int32_t enable);
inline void MapTerrainSetUpdating(int32_t enable) { MapTerrainEnableTasks(enable); }
// The ground's lowest altitude at (x, y) (TrnQueryAltitude); 0 without a
// terrain or off it.
float MapGetTerrainAltitude(float x, float y);
// The terrain's update budget, mode 0-2 (TrnSetUpdateBudget).
void MapSetTerrainBudget(uint32_t mode);
// The terrain's vertex rectangle (TrnGetCellRect); zeros without a terrain.
void MapGetTerrainGridRect(uint32_t rect[4]);
// TrnQueryRect on the terrain; false, the outputs untouched, without one.
bool MapTerrainQueryRect(const float rect[4], uint32_t align, uint32_t cells[4], int32_t centre[2], int32_t size[2]);
// TrnGetUnitSize: the sizes do not depend on the terrain, so they are answered without one.
void MapTerrainUnitSize(float size[2], uint32_t kind);
// The light texture of the terrain chunk holding cell (x, y), as a new
// reference the caller closes; null without a terrain, a texture or for a cell
// beyond the terrain.
struct HandleRec;
HandleRec* MapTerrainGetChunkLight(uint32_t x, uint32_t y);
