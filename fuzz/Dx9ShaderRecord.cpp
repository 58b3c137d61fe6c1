// Precompiled shader records come from material files. Whatever the bytes,
// registering one either answers an index or refuses it, never reads outside
// the record, and a registered record's shader is made or refused by the
// device without stopping the program.
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Host/Gfx/HostGfxRecordApi.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HostGfxRecordedDevice* device = new HostGfxRecordedDevice;  // one device for the whole run
  if (!device->dev) abort();
  device->rec.ClearLog();
  // An exact copy, so that reading one byte past the record is caught.
  std::vector<uint8_t> record(data, data + size);
  Dx9ShaderCache* cache = Dx9ShaderCacheNew(device->dev);
  uint32_t index = Dx9ShaderCacheRegister(cache, record.data(), uint32_t(record.size()));
  if (index != DX9_SHADER_INVALID) {
    if (Dx9ShaderCacheRegister(cache, record.data(), uint32_t(record.size())) != index) abort();
    const std::vector<uint32_t>* constants = nullptr;
    if (cache->binaries[index]->pixel) Dx9ShaderCacheGetPixelShader(cache, index, &constants);
    else Dx9ShaderCacheCreate(cache, int32_t(index), 0, 0, 0, nullptr, 0, &constants);
    if (!constants || constants->size() != 2 * cache->binaries[index]->names.size()) abort();
    Dx9ShaderCacheRelease(cache, index);
    Dx9ShaderCacheRelease(cache, index);
  }
  Dx9ShaderCacheDelete(cache);
  return 0;
}
