#pragma once
// The water's vertex and pixel programs (MapWaterPrograms.cpp, written by
// the program tool): the surface pass and the sun-glint pass of the
// programmable modes.
#include "Engine/Graphics/GrMatApi.h"

#include <cstdint>

#define XQ_MAP_WATER_PROGRAM(sym) GR_PROGRAM_DECLARE(sym)
XQ_MAP_WATER_PROGRAM(g_mapWaterVertex)
XQ_MAP_WATER_PROGRAM(g_mapWaterPixel)
XQ_MAP_WATER_PROGRAM(g_mapWaterGlintVertex)
XQ_MAP_WATER_PROGRAM(g_mapWaterGlintPixel)
#undef XQ_MAP_WATER_PROGRAM
