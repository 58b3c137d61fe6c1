#pragma once
// The compiled-in file-id lists the download layer asks for as a whole:
// 0 what the start-up update window fetches, 1 and 2 what the user interface
// asks for in the background. Sorted, without repeats.
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t CONST_MANIFEST_COUNT = 3;

// The list's ids and count; an index of 3 or more gives null and count 0.
const uint32_t* ConstManifestGet(uint32_t index, uint32_t* count);
