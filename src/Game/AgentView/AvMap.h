#pragma once
// The agent map: the current map's instance type and mission record as the
// agent view's modules read them. Game thread only.
#include <cstdint>

// Keeps the mission client's instance type and the mission record of its map.
void AvMapStartup();
// Forgets the record; the instance type becomes 2.
void AvMapReset();
uint32_t AvMapGetInstanceType();
// The mission record's map kind and flag word; 0 without a record.
uint32_t AvMapGetMissionType();
uint32_t AvMapGetMissionFlags();
