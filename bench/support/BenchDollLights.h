#pragma once
// The doll's key and fill lights in a zone of their own, for references that
// draw the dolls' models directly under the light the doll gives them.
#include "Engine/Graphics/GrLightApi.h"

inline HGrLightZone BenchDollLights(HGrLight lights[2]) {
  const HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
  const uint32_t black = 0, key = 0xFFD1A486u, fill = 0xFF7DCDFFu;
  for (int i = 0; i < 2; ++i) lights[i] = GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, &black, 0);
  GrLightSetDiffuse(lights[0], &key, 0.52f);
  GrLightSetDirection(lights[0], Vec3{0, -1, 0.3f}, 0);
  GrLightSetDiffuse(lights[1], &fill, 0.48f);
  GrLightSetDirection(lights[1], Vec3{0, -1, 0}, 0);
  return zone;
}
