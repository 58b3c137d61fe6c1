// Recording into a device's command array: the device's own append path, in the
// record mix of a sorted scene, flushed to a back end that does nothing every
// 10,000 records, against memcpy of the same bytes into a reserved buffer.
#include "Engine/Graphics/GrInternal.h"
#include "support/BenchCompare.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kRecords = 10000;

uint32_t NullEntry(uint32_t, uint32_t, const void*) { return 0; }

// The scene: one batch head, then parts with a 25 or a 22 every few parts.
struct Piece {
  uint8_t bytes[GrRec::PART_BYTES];
  uint32_t size;
};
const std::vector<Piece>& Scene() {
  static const std::vector<Piece> scene = [] {
    std::vector<Piece> v(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      Piece& p = v[i];
      std::memset(p.bytes, 0, sizeof p.bytes);
      uint32_t type = i == 0 ? GR_CMD_DRAW_BATCH
                      : i % 8 == 1 ? GR_CMD_DRAW_MATERIAL
                      : i % 4 == 1 ? GR_CMD_DRAW_STATE
                                   : GR_CMD_DRAW_GEOSET_PART;
      p.size = type == GR_CMD_DRAW_GEOSET_PART ? GrRec::PART_BYTES : 16;
      GrWr32(p.bytes, GR_CMD_SIZE, p.size);
      GrWr32(p.bytes, GR_CMD_TYPE, type);
      GrWr32(p.bytes, 8, uint32_t(i));
    }
    return v;
  }();
  return scene;
}

void Ours(benchmark::State& state) {
  const std::vector<Piece>& scene = Scene();
  GrBackEndProc old = GrBackEndSetEntry(GR_BACKEND_D3D9, NullEntry);
  CIGrDevice device;
  GrDeviceStreamInit(&device, GR_BACKEND_D3D9);
  for (auto _ : state) {
    for (const Piece& p : scene) std::memcpy(GrDeviceAppendCommand(&device, p.size), p.bytes, p.size);
    benchmark::DoNotOptimize(device.commands[2].Data());
    GrDeviceFlush(&device);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
  GrDeviceStreamFree(&device);
  GrBackEndSetEntry(GR_BACKEND_D3D9, old);
}

void Ref(benchmark::State& state) {
  const std::vector<Piece>& scene = Scene();
  std::vector<uint8_t> buffer(size_t{kRecords} * GrRec::PART_BYTES);
  for (auto _ : state) {
    size_t at = 0;
    for (const Piece& p : scene) {
      std::memcpy(buffer.data() + at, p.bytes, p.size);
      at += p.size;
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

XQ_BENCH_PAIR("gr/record/append", 0.5, Ours, Ref);

}  // namespace
