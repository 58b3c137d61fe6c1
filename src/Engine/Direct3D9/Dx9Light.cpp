// The device's light slots, filled by the renderer and read by the draw code
// in the form its vertex constants take.
#include "Base/rtl/AssertApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"

namespace {

// The record holds colours blue, green, red; the slot red, green, blue, 0.
void ReadColour(const uint8_t* record, uint32_t offset, float out[4]) {
  out[0] = GrRdF32(record, offset + 8);
  out[1] = GrRdF32(record, offset + 4);
  out[2] = GrRdF32(record, offset);
  out[3] = 0.0f;
}

}  // namespace

uint32_t Dx9CmdSetLight(Dx9Device* device, const uint8_t* record, uint32_t) {
  uint32_t slot = GrRd32(record, GrRec::LIGHT_SLOT);
  EDASSERTMSG(slot < DX9_LIGHT_SLOTS, "Dx9CmdSetLight: light slot out of range");
  Dx9Light& light = device->lights[slot];
  light.type = GrRd32(record, GrRec::LIGHT_TYPE);
  for (uint32_t i = 0; i < 3; ++i) light.position[i] = GrRdF32(record, GrRec::LIGHT_POSITION + 4 * i);
  ReadColour(record, GrRec::LIGHT_DIFFUSE, light.diffuse);
  ReadColour(record, GrRec::LIGHT_AMBIENT, light.ambient);
  float radius = GrRdF32(record, GrRec::LIGHT_RADIUS);
  light.attenuation = 32.0f / radius;  // an infinite radius gives 0
  // The draw code puts the range into a shader constant: no infinity there.
  light.range = radius <= DX9_LIGHT_RANGE_MAX ? radius : DX9_LIGHT_RANGE_MAX;
  return GR_DDI_OK;
}

static const bool s_dx9LightHandlersFilled = (Dx9SetHandler(GR_CMD_SET_LIGHT, Dx9CmdSetLight), true);
