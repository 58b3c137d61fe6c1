// Dynaset geometry through the back end's buffers on the recording executor:
// a dynamic piece, a lock, the geometry's output into the locked memory and
// the unlock, for 200 draws of 500 vertices of 32 bytes a frame, against
// memcpy of the same bytes into one plain buffer (the least a write costs).
// Rates are vertices per second.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/BenchCompare.h"
#include "support/graphics/HostGfxParams.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kDraws = 200, kVertices = 500, kStride = 32;
constexpr uint32_t kFormat = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEX0;

std::vector<uint8_t>& Source() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(size_t(kVertices) * kStride);
    uint32_t seed = 80;
    for (uint8_t& x : b) x = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    return b;
  }();
  return bytes;
}

uint32_t Format(uint32_t) { return kFormat; }
uint32_t NoIndices(uint32_t) { return 0; }
uint32_t VertexCount(uint32_t) { return kVertices; }
uint32_t Output(uint32_t count, void* vertices, uint32_t, uint32_t, uint16_t*, uint32_t, uint32_t, const void*,
                int* preTransformed, uint32_t) {
  std::memcpy(vertices, Source().data(), size_t(count) * kStride);
  *preTransformed = 0;
  return 1;
}
void Transforms(uint32_t, uint32_t, const void** first) { *first = nullptr; }

void Ours(benchmark::State& state) {
  DdiCallbacks table{};
  table.geomGetFormat = Format;
  table.geomGetIndexCount = NoIndices;
  table.geomGetVertexCount = VertexCount;
  table.geomOutput = Output;
  table.modelGetTransforms = Transforms;
  Dx9TestSetCallbacks(&table);
  HostGfxRecorder rec;
  HostGfx* gfx = rec.Open();
  HostGfxPresentParams p = HostGfxTestParams(64, 64, HOST_GFX_FMT_UNKNOWN);
  Dx9Device device{};
  gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 0, HOST_GFX_CREATE_HARDWARE_VP, &p, &device.direct3d);
  uint8_t record[GrRec::PART_BYTES] = {};
  for (auto _ : state) {
    for (uint32_t d = 0; d < kDraws; ++d) {
      Dx9GeometryOut out;
      Dx9WriteDynaset(&device, record, &out);
      benchmark::DoNotOptimize(out.vertices);
    }
    Dx9BufferFrameEnd(&device);
    rec.ClearLog();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws * kVertices);
  Dx9BufferDestroyAll(&device);
  device.direct3d->Release();
  gfx->Release();
  Dx9TestSetCallbacks(nullptr);
}

void Memcpy(benchmark::State& state) {
  std::vector<uint8_t> target(size_t(kDraws) * kVertices * kStride);
  for (auto _ : state) {
    for (uint32_t d = 0; d < kDraws; ++d)
      std::memcpy(target.data() + size_t(d) * kVertices * kStride, Source().data(), Source().size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws * kVertices);
}

XQ_BENCH_PAIR("dx9/geom/dynaset-200x500/memcpy", 0.5, Ours, Memcpy);

}  // namespace
