#pragma once
// The water's vertex and pixel programs (MapWaterPrograms.cpp, written by
// the program tool): the surface pass and the sun-glint pass of the
// programmable modes.
#include <cstdint>

#define XQ_MAP_WATER_PROGRAM(sym)           \
  extern const uint32_t sym[];              \
  extern const uint32_t sym##Words;         \
  extern const char* const sym##Names[];    \
  extern const uint32_t sym##NameCount;
XQ_MAP_WATER_PROGRAM(g_mapWaterVertex)
XQ_MAP_WATER_PROGRAM(g_mapWaterPixel)
XQ_MAP_WATER_PROGRAM(g_mapWaterGlintVertex)
XQ_MAP_WATER_PROGRAM(g_mapWaterGlintPixel)
#undef XQ_MAP_WATER_PROGRAM
