#pragma once
// The debug displays of model instances: geometry built from a model file's
// collision stream, cached on its geometry definition, and the displays'
// renderer models.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Model/MdlInternal.h"

#include <cstdint>
#include <vector>

// Display kinds (0 none).
enum : uint32_t {
  MODEL_DEBUG_VOLUMES = 1,
  MODEL_DEBUG_WALLS = 2,
  MODEL_DEBUG_COLLISION = 3,
  MODEL_DEBUG_PATHS = 4,
  MODEL_DEBUG_NORMALS = 5,
  MODEL_DEBUG_BONES = 6,
  MODEL_DEBUG_BOUNDS_1 = 7,
  MODEL_DEBUG_BOUNDS_2 = 8,
  MODEL_DEBUG_LIGHT_MARKER = 9,
  MODEL_DEBUG_SOUNDS = 10,
};
constexpr uint32_t MODEL_DEBUG_TAG = 0xD0000000;

// Keeps the part of the polygon where n . p + d >= 0 (points within 1e-8 of
// the plane count as on it and stay). Crossings are inserted at the
// interpolated points; a polygon wholly on the other side becomes empty.
void MdlTexClipPolygon(const Vec3& n, float d, std::vector<Vec3>* polygon);
// The convex volume bounded by the planes (normal x, y, z, distance each;
// inside where n . p + d < 0) as a triangle geoset of format 0x105; null
// when a normal is not of unit length or nothing is left.
HGrGeoset ModelBuildConvexVolume(const ModelStreamRecord* planes, uint32_t count);
// The volume colour of an outline's kind mask.
uint32_t ModelVolumeColour(uint32_t mask);

// The bone display's colour of a group by its value (its count of bones):
// white, red, green, blue, then again from white.
uint32_t ModelBoneGroupColour(uint32_t value);

// Caches on the definition, built on first use from the model file's
// collision stream. The volumes' count stays ~0u when there are none.
void ModelLoadVolumeDisplay(ModelGeometryDef* geometry);
void ModelLoadWallDisplay(ModelGeometryDef* geometry);
void ModelLoadPathDisplay(ModelGeometryDef* geometry);
constexpr uint32_t MODEL_DEBUG_NO_VOLUMES = ~0u;
// The volume colours, kept in the definition's debug block.
const uint32_t* ModelDebugVolumeColours(const ModelGeometryDef* geometry);

// Builds the display of `kind` (1 to 10) as the instance's secondary model,
// which must not exist: 1 for a known kind (even when nothing results), 0 else.
int ModelBuildDebugDisplay(ModelInstance* instance, uint32_t kind);
