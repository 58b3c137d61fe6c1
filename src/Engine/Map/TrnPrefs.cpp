// The terrain preferences applied to a terrain. No preference exists yet.
#include "Engine/Map/TrnTerrainApi.h"

void TrnPrefsApply(TrnTerrain*) {}
