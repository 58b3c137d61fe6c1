// The device's shader objects, one per material state id it draws, and the
// vertex shader and constants of a draw.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Engine/Direct3D9/Dx9ShaderObjectInternal.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps a table of shader objects per device, indexed by state id, filled on first use and emptied
// when a state is forgotten or the device's objects are destroyed. A draw first puts a pass's
// state on the device, then picks a vertex shader from the pass, fog and light counts and uploads
// the material constants. Device calls are skipped where the shadow in the device's state cache
// already matches. The validate command goes through the same table, so it can build an object
// too.
void Dx9ShaderObjectsForgetHook(Dx9Device* device, uint32_t id, const uint8_t*, uint32_t) {
  Dx9DestroyShaderObject(device, id);
  EDASSERTMSG(id >= device->shaderObjects.size() || !device->shaderObjects[id],
              "Dx9ShaderObject: a forgotten state keeps its shader object");
}

// Shader objects are made by the draws that need them.
void Dx9ShaderObjectsInitHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) {
  // A leftover pointer would be returned by Dx9GetShaderObject as if it belonged to this device,
  // so the table must start empty.
  EDASSERTMSG(device->shaderObjects.empty(), "Dx9ShaderObject: a new device with shader objects");
}

}  // namespace

Dx9ShaderObject* Dx9GetShaderObject(Dx9Device* device, uint32_t stateId) {
  std::vector<Dx9ShaderObject*>& table = device->shaderObjects;
  // Ids index the table directly: id 5 on an empty table makes six slots, five of them null.
  if (stateId >= table.size()) table.resize(size_t(stateId) + 1, nullptr);
  if (table[stateId]) return table[stateId];
  Dx9ShaderObject* object = nullptr;
  if (Dx9Callbacks().matIsReady(stateId)) {   // a file form: its precompiled shaders first
    Dx9ShaderBinary* binary = Dx9ShaderBinaryCreate(device, stateId);
    if (binary->GetPassCount())
      object = binary;
    else
      delete binary;
  }
  // The stage shader is stored even when it has no passes, so a state that cannot be drawn is not
  // compiled again until its object is destroyed.
  if (!object) object = Dx9StageShaderCreate(device, stateId);
  table[stateId] = object;
  return object;
}

void Dx9DestroyShaderObject(Dx9Device* device, uint32_t stateId) {
  std::vector<Dx9ShaderObject*>& table = device->shaderObjects;
  if (stateId >= table.size()) return;
  delete table[stateId];
  // The null slot makes the next use of the id build a fresh object.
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

bool Dx9PreparePass(Dx9Device* device, uint32_t stateId, uint32_t pass, bool* lastPass, Dx9PassParams* out) {
  Dx9ShaderObject* object = Dx9GetShaderObject(device, stateId);
  const uint32_t passes = object->GetPassCount();
  // With no passes, `lastPass` is left unwritten; callers may read it only after true.
  if (!passes) return false;
  *lastPass = pass + 1 == passes;
  return object->SetUpPass(pass, out) != 0;
}

bool Dx9SetUpVertexShader(Dx9Device* device, uint32_t stateId, uint32_t drawFlags, uint32_t pass, uint32_t vertexCode,
                          uint32_t directionalLights, uint32_t pointLights, const Dx9ModelConstant* constants,
                          uint32_t constantCount, int32_t namedRegisters[DDI_NAMED_CONSTANT_COUNT]) {
  EDASSERTMSG(device->shaderCache, "Dx9ShaderObject: a draw before the state cache was reset");
  Dx9ShaderObject* object = Dx9GetShaderObject(device, stateId);
  Dx9VertexShaderInfo info{};
  object->GetVertexShaderInfo(pass, &info);
  const uint32_t passFlags = info.flags | (drawFlags & 0x800 ? 0x8 : 0);
  // The condition of the first ?: is the whole || expression: fog off, or draw flag 0x100, gives 2
  // whatever fadeOn says.
  const uint32_t fog = !device->fogOn || (drawFlags & 0x100) ? 2 : device->fadeOn ? 1 : 0;
  // Pass flags land at bit 8, above the two fog bits. Fog 1, flags 0x8, two point lights and one
  // directional give 0x840 | 0x10 | 0x1 = 0x851. The masks keep three bits per light count, so a
  // count of 8 would read as 0.
  const uint32_t key = (fog + 4 * passFlags) << DX9_KEY_FOG_SHIFT | (pointLights * 8 & DX9_KEY_PT_MASK) |
                       (directionalLights & DX9_KEY_DIR_MASK);
  const std::vector<uint32_t>* bindings = nullptr;
  HostGfxShader* shader = Dx9ShaderCacheCreate(device->shaderCache, info.program, key, vertexCode, info.outputCount,
                                               reinterpret_cast<const uint32_t*>(info.outputs), device->boneLimit,
                                               &bindings);
  if (!shader) {
    // A precompiled pass names its generated outputs and options in its
    // file: ones no device shader can hold skip the draw, not the program.
    auto* binary = dynamic_cast<Dx9ShaderBinary*>(object);
    // Only precompiled objects may be refused a shader; for a stage shader this is a broken
    // invariant.
    EDASSERTMSG(binary, "Dx9ShaderObject: no vertex shader for a draw");
    if (!binary->refusedLogged) LogMsg(2, "Invalid shader data for %u.", stateId);
    binary->refusedLogged = true;
    return false;
  }
  Dx9StateCache& c = device->states;
  if (shader != c.vertexShader) {
    HostGfxResult r = device->direct3d->SetVertexShader(shader);
    if (HostGfxFailed(r)) Dx9CheckResult(r, "Dx9ShaderObjects", __LINE__);
    c.vertexShader = shader;
  }
  if (vertexCode != c.vertexCode) {
    Dx9FvfApply(device, vertexCode);
    c.vertexCode = vertexCode;
  }

  uint32_t vectorCount = 0;
  const float* vectors = nullptr;
  Dx9Callbacks().deviceGetVectors(device->index, &vectorCount, &vectors);
  // Names this shader does not read must stay -1, not keep a register from an earlier draw.
  std::fill_n(namedRegisters, DDI_NAMED_CONSTANT_COUNT, -1);
  Dx9DrawShadow& draw = device->draw;
  draw.derivedCount = 0;
  for (size_t i = 0; i + 1 < bindings->size(); i += 2) {
    const uint32_t id = (*bindings)[i], word = (*bindings)[i + 1];
    if (id < DDI_NAMED_CONSTANT_COUNT) {
      // Stores the whole word, count included: register 12 with count 4 is 0x4000C.
      namedRegisters[id] = int32_t(word);
      continue;
    }
    const uint32_t constant = id - DDI_NAMED_CONSTANT_COUNT;
    // Derived values follow the part's world matrix: the draw sets them.
    if (const uint32_t kind = Dx9DerivedKindOf(constant)) {
      // Once the derived list is full, the constant falls through and is uploaded like an ordinary
      // one.
      if (draw.derivedCount < DX9_DERIVED_MAX) {
        draw.derived[draw.derivedCount++] = {kind, word & 0xFFFF};
        continue;
      }
      static bool s_logged = false;
      if (!s_logged) LogMsg(2, "Dx9ShaderObjects: more than %u derived constants in one shader.", DX9_DERIVED_MAX);
      s_logged = true;
    }
    static const float kZero[4] = {};
    const float* value = kZero;
    const Dx9ModelConstant* end = constants + constantCount;
    // The binary search needs the records sorted by id. The model's value wins, then the device's
    // vector, then zero.
    const Dx9ModelConstant* found =
        std::lower_bound(constants, end, constant, [](const Dx9ModelConstant& m, uint32_t v) { return m.id < v; });
    if (found != end && found->id == constant)
      value = found->value;
    else if (vectors && constant < vectorCount)
      value = vectors + 4 * size_t(constant);
    const uint32_t reg = word & 0xFFFF;
    // Registers beyond the shadow have nothing to compare with, so they are uploaded every time.
    if (reg < DX9_CACHE_VS_REGISTERS) {
      if (std::memcmp(c.vsConstants[reg], value, sizeof c.vsConstants[reg]) == 0) continue;
      std::memcpy(c.vsConstants[reg], value, sizeof c.vsConstants[reg]);
    }
    HostGfxResult r = device->direct3d->SetVertexConstants(reg, value, 1);
    if (HostGfxFailed(r)) Dx9CheckResult(r, "Dx9ShaderObjects", __LINE__);
  }
  return true;
}

uint32_t Dx9CmdValidateMaterial(Dx9Device* device, const uint8_t* record, uint32_t) {
  return Dx9GetShaderObject(device, GrRd32(record, GrRec::VALIDATE_STATE))->Validate() ? GR_DDI_OK
                                                                                         : GR_DDI_UNAVAILABLE;
}

// Runs during static initialization; the comma expression makes the three registrations and yields
// true.
static const bool s_dx9ShaderObjectsFilled = (Dx9SetHandler(GR_CMD_VALIDATE_MATERIAL, Dx9CmdValidateMaterial),
                              Dx9SetHook(DX9_HOOK_DESTROY_SHADER_OBJECT, Dx9ShaderObjectsForgetHook),
                              Dx9SetHook(DX9_HOOK_SHADER_OBJECTS_INIT, Dx9ShaderObjectsInitHook), true);
