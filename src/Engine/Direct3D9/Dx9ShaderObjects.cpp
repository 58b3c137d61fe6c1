// The device's shader objects, one per material state id it draws.
#include "Base/rtl/AssertApi.h"
#include "Engine/Direct3D9/Dx9ShaderObject.h"

namespace {

void ForgetHook(Dx9Device* device, uint32_t id, const uint8_t*, uint32_t) {
  Dx9DestroyShaderObject(device, id);
  EDASSERTMSG(id >= device->shaderObjects.size() || !device->shaderObjects[id],
              "Dx9ShaderObject: a forgotten state keeps its shader object");
}

}  // namespace

Dx9ShaderObject* Dx9GetShaderObject(Dx9Device* device, uint32_t stateId) {
  std::vector<Dx9ShaderObject*>& table = device->shaderObjects;
  if (stateId >= table.size()) table.resize(size_t(stateId) + 1, nullptr);
  if (!table[stateId]) table[stateId] = Dx9StageShaderCreate(device, stateId);
  return table[stateId];
}

void Dx9DestroyShaderObject(Dx9Device* device, uint32_t stateId) {
  std::vector<Dx9ShaderObject*>& table = device->shaderObjects;
  if (stateId >= table.size()) return;
  delete table[stateId];
  table[stateId] = nullptr;
}

void Dx9DestroyShaderObjects(Dx9Device* device) {
  for (Dx9ShaderObject*& object : device->shaderObjects) {
    delete object;
    object = nullptr;
  }
  device->shaderObjects.clear();
  device->shaderObjects.shrink_to_fit();
}

uint32_t Dx9CmdValidateMaterial(Dx9Device* device, const uint8_t* record, uint32_t) {
  return Dx9GetShaderObject(device, GrRd32(record, GrRec::VALIDATE_STATE))->Validate() ? GR_DDI_OK
                                                                                         : GR_DDI_UNAVAILABLE;
}

static const bool s_filled = (Dx9SetHandler(GR_CMD_VALIDATE_MATERIAL, Dx9CmdValidateMaterial),
                              Dx9SetHook(DX9_HOOK_DESTROY_SHADER_OBJECT, ForgetHook), true);
