#pragma once
// What the map file's loader and its expansion share: the container check
// and the reading of one type's name list.
#include "Engine/Map/MapFileApi.h"

#include "Base/rtl/RiffApi.h"

constexpr uint32_t MAP_NAMES_STEP = 4096;    // characters
constexpr uint32_t MAP_OUTPUT_STEP = 0x20000;  // bytes

// Opens a map file held in memory in place. Null, logged with the file's
// name, when it is not a chunked file of container type 1 or 3.
HRiff MapFileOpen(const wchar* fileName, uint32_t size, const void* data);

enum class MapNames { None, Read, Corrupt };
// Reads the name list of `type` in `form` into `names` (emptied first) and
// ends it with an empty name. Corrupt is logged as the type's corrupt
// "Dependencies".
MapNames MapFileReadNames(HRiff riff, const wchar* fileName, uint32_t type, MapDataForm form, Array<wchar>* names);

// The growth step of `array`, its contents kept.
void MapArraySetStep(Array<uint8_t>* array, uint32_t step);
