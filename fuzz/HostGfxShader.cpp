// Shader token streams reach the device from content (precompiled shader
// files in the archive). Whatever the words, creating a vertex or a pixel
// shader answers a result, never stops the program, a shader it accepts
// can be bound and released, and the GL executor's translation of an
// accepted stream finishes (every accepted vertex shader translates).
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "Host/Gfx/HostGfxShaderApi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HostGfxRecordedDevice* device = new HostGfxRecordedDevice;  // one device for the whole run
  if (!device->dev) abort();
  HostGfxDevice* dev = device->dev;
  device->rec.ClearLog();   // bounded memory over a long run
  std::vector<uint32_t> tokens(size / 4);
  if (!tokens.empty()) std::memcpy(tokens.data(), data, tokens.size() * 4);
  const uint32_t count = uint32_t(tokens.size());
  // The decoder on its own: with the device's limits, and as text, whose
  // limits are wider, so every stream it accepts can be shown.
  for (bool pixel : {false, true}) {
    HostGfxShaderInfo info{};
    const char* reason = nullptr;
    HostGfxShaderLimits limits = HostGfxShaderLimitsFor(pixel ? 0xFFFF0000u : 0, 256);
    if (HostGfxShaderValidate(tokens.data(), count, pixel, limits, &info, &reason)) {
      if (reason || info.tokenCount != count || HostGfxShaderDisassemble(tokens.data(), count).empty()) abort();
      if (HostGfxGlShaderSource(tokens.data(), count, pixel).empty() && !pixel) abort();
    } else if (!reason) {
      abort();   // every refusal says why
    }
  }
  HostGfxShader* vs = nullptr;
  if (dev->CreateVertexShader(tokens.data(), count, &vs) == HOST_GFX_OK) {
    if (!vs || dev->SetVertexShader(vs) != HOST_GFX_OK || dev->SetVertexShader(nullptr) != HOST_GFX_OK) abort();
    HostGfxRelease(vs);
  } else if (vs) {
    abort();  // a refusal leaves no object behind
  }
  HostGfxShader* ps = nullptr;
  if (dev->CreatePixelShader(tokens.data(), count, &ps) == HOST_GFX_OK) {
    if (!ps || dev->SetPixelShader(ps) != HOST_GFX_OK || dev->SetPixelShader(nullptr) != HOST_GFX_OK) abort();
    HostGfxRelease(ps);
  } else if (ps) {
    abort();
  }
  return 0;
}
