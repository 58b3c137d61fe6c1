#pragma once
// Lights and light zones. A model is lit by the lights of its own zone (or
// of the current zone when it has none) and, unless that zone is exclusive,
// by those of the default zone. A zone may index its bounded point lights by
// position over an area of the map. Handles are made on the interactive
// context only; a null or wrong handle, a range or position on a directional
// light and a direction on a point light are fatal.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <cstdint>

using HGrLight = HandleRec*;      // access key "grlt"
using HGrLightZone = HandleRec*;  // access key "grlz"

enum : uint32_t { GR_LIGHT_DIRECTIONAL = 0, GR_LIGHT_POINT = 1 };
enum : uint32_t { GR_LIGHT_ZONE_EXCLUSIVE = 1 };  // its models get only its lights

// `color` points to an ARGB value whose blue, green and red bytes are read;
// each becomes byte x intensity / 255. Null when the type is above 1.
// GrLightCreate makes the default zone on first use.
HGrLight GrLightCreate(uint32_t type, const uint32_t* color, float intensity);
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint32_t* color, float intensity);
void GrLightDisable(HGrLight light);
void GrLightEnable(HGrLight light);
void GrLightSetColor(HGrLight light, const uint32_t* color, float intensity);  // the ambient colour
void GrLightSetDiffuse(HGrLight light, const uint32_t* color, float intensity);
// Point lights: how far the light reaches (+infinity: every model of its
// zone) and the half size of its box. Callers with two distances pass the
// range first.
void GrLightSetRange(HGrLight light, float range, float radius);
// Directional lights; with `transform` the vector is first turned by the
// top of the object stack. Stored normalised.
void GrLightSetDirection(HGrLight light, const Vec3& direction, int transform);
// Point lights; with `transform` the point is first moved by the top of the object stack.
void GrLightSetPosition(HGrLight light, const Vec3& position, int transform);

// Flags: GR_LIGHT_ZONE_EXCLUSIVE keeps the default zone's lights off the
// zone's models; 0 makes an ordinary zone.
HGrLightZone GrLightZoneCreate(uint32_t flags);
void GrLightZoneSetCurrent(HGrLightZone zone);
void GrLightZoneResetCurrent();  // back to the default zone
// Indexes the zone's bounded point lights over the area (x0, y0, x1, y1) in
// cells of factor x 96 units (factor a power of two, 2 to 32). A null zone
// is the default zone. An area of more than 255 cells on an axis is logged
// and leaves the zone without an index; its lights keep working unindexed.
void GrLightZoneSetArea(HGrLightZone zone, const float area[4], uint32_t factor);
