// The query buffers shared by all terrains. None is held yet.
#include "Engine/Map/TrnTerrainApi.h"

void TrnQueryLineRelease() {}
void TrnQueryGeoRelease() {}
