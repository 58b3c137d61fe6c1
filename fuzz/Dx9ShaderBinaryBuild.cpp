// Precompiled shader chunks come from material files. Whatever the bytes of
// a whole chunk, the back end makes a binary shader object or falls back,
// sets every pass up and makes the vertex shader of a draw with it; no
// fatal stop and no read outside the chunk.
//
// Layout: shader detail level (u8, low 2 bits), state flags (u8, shifted to
// bits 2-9), then the chunk, header included.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Engine/Direct3D9/Dx9ShaderObjectInternal.h"
#include "Host/Gfx/HostGfxRecordApi.h"

#include <cstdlib>
#include <vector>

namespace {

const uint8_t* g_chunk = nullptr;
uint32_t g_stateFlags = 0;
const uint32_t kTransforms[2] = {3, 4};
const float kVectors[4 * 4] = {};

const void* ShaderData(uint32_t, uint32_t, uint32_t* stateFlags, uint32_t* count, const uint32_t** indices) {
  *stateFlags = g_stateFlags;
  *count = 2;
  *indices = kTransforms;
  return g_chunk;
}
void GetVectors(uint32_t, uint32_t* count, const float** vectors) {
  *count = 4;
  *vectors = kVectors;
}
int GetOption(uint32_t, uint32_t option, uint32_t* value) {
  *value = option == 12 ? 1 : option == 19 ? 0xE : 0;
  return option == 12 || option == 19;
}
void MarkUsed(uint32_t, uint32_t, uint32_t) {}

struct Harness {
  HostGfxRecordedDevice recorded;
  Dx9Device device{};
  Harness() {
    DdiCallbacks table{};
    table.matGetShaderData = ShaderData;
    table.deviceGetVectors = GetVectors;
    table.deviceGetOption = GetOption;
    table.idMarkUsed = MarkUsed;
    Dx9TestSetCallbacks(&table);
    if (!recorded.dev) abort();
    device.direct3d = recorded.dev;
    device.adapter.vsVersion = HostGfxVsVersion(3, 0);
    device.adapter.psVersion = HostGfxPsVersion(3, 0);
    device.fogOn = 1;
    Dx9ResetStateCache(&device);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* h = new Harness();
  if (size < 2 + 8 || size > 1u << 16) return 0;
  // The renderer hands over whole chunks only; an exact copy catches reads beyond.
  const std::vector<uint8_t> chunk(data + 2, data + size);
  if (8 + uint64_t(ByteGetU32(chunk.data() + 4)) > chunk.size()) return 0;
  g_chunk = chunk.data();
  g_stateFlags = uint32_t(data[1]) << 2;
  h->device.shaderLevel = data[0] & 3;
  Dx9ShaderBinary* object = Dx9ShaderBinaryCreate(&h->device, 1);
  h->device.shaderObjects.assign(2, nullptr);
  h->device.shaderObjects[1] = object;
  for (uint32_t pass = 0; pass < object->GetPassCount(); ++pass) {
    Dx9PassParams params{};
    if (object->SetUpPass(pass, &params) != 1) abort();
    int32_t named[DDI_NAMED_CONSTANT_COUNT];
    Dx9SetUpVertexShader(&h->device, 1, 0, pass, 0x12 | 2 << 8, 2, 2, nullptr, 0, named);
  }
  Dx9DestroyShaderObject(&h->device, 1);
  h->recorded.rec.ClearLog();
  return 0;
}
