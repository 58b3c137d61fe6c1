// Light intensity of the terrain's vertices. The relighting of the light
// task comes with the terrain lighting; until then the intensity map keeps
// its values.
#include "Engine/Map/TrnTerrainApi.h"

void TrnIntensityRelight(TrnTerrain*, int32_t, int32_t, int32_t, int32_t) {}
