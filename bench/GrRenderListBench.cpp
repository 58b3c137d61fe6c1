// The render lists: 1,000 models of 4 parts (32 materials over 16 states and
// 32 texture lists, as a material pairs one state with one texture list;
// half opaque and half transparent, 8 point lights in an indexed zone) sorted
// and recorded as draw batches, against the least any recorder must do:
// std::sort of the part pointers by the same compound keys, then one 52-byte
// record per part into a reserved buffer. Also the stream bytes per drawn part.
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrRenderListInternal.h"
#include "support/BenchCompare.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kParts = 4000;

uint32_t NullEntry(uint32_t, uint32_t, const void*) { return 0; }

// The scene's parts, lights and device, made once per benchmark body.
struct Scene {
  PropSet* block = nullptr;
  PropSet* oldBlock = nullptr;
  GrBackEndProc oldEntry = nullptr;
  CIGrDevice device;
  HGrLightZone zone = nullptr;
  std::vector<HGrLight> lights;
  std::vector<GrRenderPart> parts;

  // mix: 0 half and half, 1 all opaque, 2 all transparent.
  explicit Scene(int mix) {
    oldBlock = ExeGetContext();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(block);
    oldEntry = GrBackEndSetEntry(GR_BACKEND_D3D9, NullEntry);
    GrDeviceStreamInit(&device, GR_BACKEND_D3D9);
    zone = GrLightZoneCreate(0);
    const float area[4] = {0, 0, 12288, 12288};
    GrLightZoneSetArea(zone, area, 16);
    std::mt19937 rng(71);
    uint32_t white = 0xFFFFFF;
    for (int i = 0; i < 8; ++i) {
      HGrLight l = GrLightCreateInZone(zone, GR_LIGHT_POINT, &white, 1);
      GrLightSetPosition(l, {float(rng() % 12288), float(rng() % 12288), 0}, 0);
      GrLightSetRange(l, 2000, 2000);
      lights.push_back(l);
    }
    parts.resize(kParts);
    for (uint32_t i = 0; i < kParts; ++i) {
      GrRenderPart& p = parts[i];
      p = {};
      p.modelId = i / 4;
      p.partIndex = i % 4;
      p.dynamicId = GR_ID_NONE;
      p.geosetId = i % 64;
      bool transparent = mix == 2 || (mix == 0 && i % 2);
      p.sortOrder = transparent ? 5 : 1 + i % 3;
      p.sortDepth = float(rng() % 100000) / 100000.0f;
      uint32_t material = rng() % 32;
      p.stateId = material % 16;
      p.stateFlags = p.stateId % 2 ? GR_STATE_LIT : 0;
      p.texListId = material;
      p.cameraId = 1;
      p.color = 0xFFFFFFFF;
      p.lightZone = static_cast<CIGrLightZone*>(HandleGetObject(zone, HandleKey("grlz")));
      float x = float(rng() % 12288), y = float(rng() % 12288);
      p.bound = {{x, y, 0}, 80, {50, 50, 50}};
    }
  }
  ~Scene() {
    GrRenderListTestReset();
    for (HGrLight l : lights) HandleClose(l);
    HandleClose(zone);
    GrLightTestReset();
    device.commands[2].SetCount(0);
    GrDeviceStreamFree(&device);
    GrBackEndSetEntry(GR_BACKEND_D3D9, oldEntry);
    ExeSetContext(oldBlock);
    PropDestroy(block);
  }
  // One frame's lists; answers the stream bytes recorded.
  uint32_t Frame() {
    GrRenderListClear();
    Array<GrRenderPart*>* buckets = GrRenderListBuckets();
    for (GrRenderPart& p : parts) buckets[p.sortOrder].Add(&p);
    device.commands[2].SetCount(0);
    GrRenderListRecord(&device, 0);
    GrLightSlotsReleaseHook(device.id);  // the scene's end
    return device.commands[2].Count();
  }
};

void Ours(benchmark::State& state) {
  Scene scene(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.Frame());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kParts);
}

void Ref(benchmark::State& state) {
  Scene scene(0);
  std::vector<GrRenderPart*> order(kParts);
  std::vector<uint8_t> buffer(size_t{kParts} * GrRec::PART_BYTES);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kParts; ++i) order[i] = &scene.parts[i];
    std::sort(order.begin(), order.end(), [](const GrRenderPart* x, const GrRenderPart* y) {
      if (x->sortOrder != y->sortOrder) return x->sortOrder < y->sortOrder;
      if (x->sortDepth != y->sortDepth) return x->sortOrder == 5 ? x->sortDepth > y->sortDepth
                                                                  : x->sortDepth < y->sortDepth;
      if (x->stateId != y->stateId) return x->stateId < y->stateId;
      if (x->texListId != y->texListId) return x->texListId < y->texListId;
      return x->cameraId < y->cameraId;
    });
    uint8_t* at = buffer.data();
    for (const GrRenderPart* p : order) {
      GrWr32(at, 0, GrRec::PART_BYTES);
      GrWr32(at, GR_CMD_TYPE, GR_CMD_DRAW_GEOSET_PART);
      GrWr32(at, GrRec::PART_MODEL, p->modelId);
      GrWr32(at, GrRec::PART_INDEX, p->partIndex);
      GrWr32(at, GrRec::PART_GEOMETRY, p->geosetId);
      GrWr32(at, GrRec::PART_CAMERA, p->cameraId);
      GrWr32(at, GrRec::PART_FLAGS, p->creatorFlags);
      GrWr32(at, GrRec::PART_COLOR, p->color);
      GrWr32(at, GrRec::PART_GROUP, 0);
      GrWr32(at, GrRec::PART_LIGHT_MASK, 0);
      GrWrAddr(at, GrRec::PART_CONSTANTS, p->constants);
      GrWr32(at, GrRec::PART_CONSTANT_COUNT, p->constantCount);
      at += GrRec::PART_BYTES;
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kParts);
}

XQ_BENCH_PAIR("gr/render-lists", 0.25, Ours, Ref);

// Stream bytes per drawn part against the part record's own 52 bytes.
void BytesPerDraw(benchmark::State& state) {
  for (auto _ : state) {
    for (int mix : {1, 2}) {
      Scene scene(mix);
      double perPart = double(scene.Frame()) / kParts;
      BenchCompareFigures(mix == 1 ? "gr/bytes-per-draw/opaque" : "gr/bytes-per-draw/transparent", perPart,
                          GrRec::PART_BYTES, mix == 1 ? 0.9 : 0.6, false, "B");
    }
  }
}
BENCHMARK(BytesPerDraw)->Name("gr/bytes-per-draw")->Iterations(1);

}  // namespace
