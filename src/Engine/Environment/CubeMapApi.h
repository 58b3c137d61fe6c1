#pragma once
// A map's environment cube textures sampled at points of the map: which one
// applies at a point (for reflections) and which is the map's global one.
// Made from the map's cube map chunk; a malformed block is refused, an
// unreadable texture in it is logged and stands in as plain white.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>

constexpr uint32_t CUBEMAP_VERSION = 2;
constexpr uint32_t CUBEMAP_FLAG_GLOBAL = 1;

struct CubeMapSample {
  float x, y, z;
  HGrTextureCube texture;
  uint32_t flags;
};

struct CubeMapSet {
  Array<CubeMapSample> samples{12};
  HGrTextureCube fallback = nullptr;  // mid-grey, made when first needed
};

CubeMapSet* CubeMapCreateEmpty();
// The block with its chunk's file-name list (unused); null when malformed.
CubeMapSet* CubeMapImport(uint32_t size, const void* data, const wchar* names);
void CubeMapDestroy(CubeMapSet* set);
// The texture of the sample nearest the point (the first of equals); with no
// sample, the set's mid-grey texture, the same on every call. No new reference.
HGrTextureCube CubeMapFindAt(CubeMapSet* set, float x, float y, float z);
// Kind 1: the first sample's texture when it is the global one, with a new
// reference. Anything else (another kind, no sample, no set): null.
HGrTextureCube CubeMapGet(const CubeMapSet* set, uint32_t kind);
// Whether x0 <= x < x1 and y0 <= y < y1.
bool MapRectContainsPoint(float x0, float y0, float x1, float y1, float x, float y);

// On the current map: the cube texture at a point (null without a map) and
// the global one (a new reference, or null).
HGrTextureCube MapGetCubeMapAt(float x, float y, float z);
HGrTextureCube MapGetCubeMap(uint32_t kind);
