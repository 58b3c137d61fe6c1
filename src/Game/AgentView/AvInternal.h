#pragma once
// The agent view's modules among themselves (other modules include AvApi.h
// and CpsApi.h only). Game thread only.
#include <cstdint>

// ---- Agent map (AvMap.cpp): the current map's instance type and mission record

// Keeps the mission client's instance type and the mission record of its map.
void AvMapStartup();
// Forgets the record; the instance type becomes 2.
void AvMapReset();
uint32_t AvMapGetInstanceType();
// The mission record's map kind and flag word; 0 without a record.
uint32_t AvMapGetMissionType();
uint32_t AvMapGetMissionFlags();
