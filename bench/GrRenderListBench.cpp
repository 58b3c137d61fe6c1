// Models reaching the stream: 1,000 models of 4 parts (32 materials over 16
// states and 32 texture lists, as a material pairs one state with one texture
// list; half opaque and half transparent, 8 point lights in an indexed zone),
// against the least any recorder must do: std::sort of the part pointers by
// the same compound keys, then one 52-byte record per part into a reserved
// buffer. gr/render-models is the whole call (gathering, view tests, light
// choice, sorts and batches); gr/render-lists the sorts and batches alone over
// hand-made parts. Also the stream bytes per drawn part.
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrRenderListInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "support/BenchCompare.h"
#include "support/BenchNullDevice.h"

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

// The baseline: the parts sorted as pointers by the lists' compound keys
// (back to front where the lists draw back to front), then one part record
// each written into a reserved buffer.
void SortAndWrite(benchmark::State& state, const std::vector<GrRenderPart*>& parts) {
  std::vector<GrRenderPart*> order(parts.size());
  std::vector<uint8_t> buffer(parts.size() * GrRec::PART_BYTES);
  auto backToFront = [](uint32_t order) { return (order >= 4 && order <= 11) || order >= 15; };
  for (auto _ : state) {
    std::copy(parts.begin(), parts.end(), order.begin());
    std::sort(order.begin(), order.end(), [&](const GrRenderPart* x, const GrRenderPart* y) {
      if (x->sortOrder != y->sortOrder) return x->sortOrder < y->sortOrder;
      if (x->sortDepth != y->sortDepth) return backToFront(x->sortOrder) ? x->sortDepth > y->sortDepth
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
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(parts.size()));
}

void Ref(benchmark::State& state) {
  Scene scene(0);
  std::vector<GrRenderPart*> parts;
  for (GrRenderPart& p : scene.parts) parts.push_back(&p);
  SortAndWrite(state, parts);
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

// Real models on a real device whose back end does nothing, seen by a camera
// looking across the area: every part passes the view test and is drawn.
struct ModelScene {
  static constexpr uint32_t kModels = kParts / 4;
  BenchNullDevice rig;  // gone after the body of the destructor
  HGrDevice device = rig.device;
  std::vector<HandleRec*> owned;  // closed in reverse
  std::vector<HGrModel> models;

  HandleRec* Keep(HandleRec* h) {
    owned.push_back(h);
    return h;
  }

  ModelScene() {
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.2f, 40000, 1.5f);
    GrTransLookAt(GR_STACK_VIEW, {6144, -6000, 10000}, {6144, 6144, 0}, {0, 0, 1});

    HGrLightZone zone = Keep(GrLightZoneCreate(0));
    const float area[4] = {0, 0, 12288, 12288};
    GrLightZoneSetArea(zone, area, 16);
    std::mt19937 rng(71);
    uint32_t white = 0xFFFFFF;
    for (int i = 0; i < 8; ++i) {
      HGrLight l = Keep(GrLightCreateInZone(zone, GR_LIGHT_POINT, &white, 1));
      GrLightSetPosition(l, {float(rng() % 12288), float(rng() % 12288), 0}, 0);
      GrLightSetRange(l, 2000, 2000);
    }
    // States 0-7 opaque, 8-15 translucent; odd states lit. Material m pairs
    // state m / 2 with texture list m.
    HGrMaterial materials[32];
    for (uint32_t m = 0; m < 32; ++m) {
      const uint32_t state = m / 2;
      HGrTexture texture = Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0));
      const uint32_t code = state < 8 ? 0 : 3;
      const uint32_t lit = state & 1 ? GR_STAGE_EXTRA_MODULATE | GR_STAGE_EXTRA_COLOR_DIFFUSE : 0;
      const uint32_t creator = (state & 2 ? uint32_t{GR_MATERIAL_DISABLE_CULLING} : 0) | (state & 4 ? 0x1u : 0);
      materials[m] = Keep(GrMaterialCreate(1, &texture, &code, &lit, nullptr, nullptr, creator, 0));
    }
    // 64 boxes of 12 triangles, sizes 20 to 83.
    HandleRec* geosets[64];
    for (uint32_t g = 0; g < 64; ++g) {
      const float h = 10.0f + float(g) / 2;
      float v[8][3];
      for (int c = 0; c < 8; ++c) {
        v[c][0] = c & 1 ? h : -h;
        v[c][1] = c & 2 ? h : -h;
        v[c][2] = c & 4 ? 2 * h : 0;
      }
      uint16_t idx[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                          2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
      geosets[g] = Keep(GrGeosetCreate(8, 0x1, v, 36, idx, 0));
    }
    for (uint32_t i = 0; i < kModels; ++i) {
      HandleRec* geometry[4];
      HGrMaterial mats[4];
      for (uint32_t k = 0; k < 4; ++k) {
        geometry[k] = geosets[rng() % 64];
        mats[k] = materials[(k % 2) * 16 + rng() % 16];
      }
      HGrModel model = Keep(GrModelCreate(4, geometry, mats, nullptr, nullptr));
      GrMatrix place;
      GrMatrixIdentity(&place);
      place.m[0][3] = float(rng() % 12288);
      place.m[1][3] = float(rng() % 12288);
      GrTransLoadTop(GR_STACK_OBJECT, place);
      GrModelSetTransform(model, 0);
      GrModelSetCamera(model);
      models.push_back(model);
    }
    GrModelSetLightZone(kModels, models.data(), zone);
    Frame();  // the first frame grows the lists, tables and stream
  }
  ~ModelScene() {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) HandleClose(*it);
    GrRenderListTestReset();
    GrLightTestReset();
  }
  // One scene: the whole call, then its end (the flush to the idle back end,
  // which also releases the queued models and the light slots).
  void Frame() {
    GrDeviceRenderModels(device, kModels, models.data(), 0);
    GrDeviceEndScene(device);
  }
  // The parts of every model as the last frame left them.
  std::vector<GrRenderPart*> Parts() {
    std::vector<GrRenderPart*> out;
    for (HGrModel m : models) {
      CIGrModel* obj = GrModelFromHandle(m);
      for (uint32_t k = 0; k < obj->partCount; ++k) out.push_back(&obj->parts[k]);
    }
    return out;
  }
};

void ModelsOurs(benchmark::State& state) {
  ModelScene scene;
  for (auto _ : state) scene.Frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kParts);
}

void ModelsRef(benchmark::State& state) {
  ModelScene scene;
  SortAndWrite(state, scene.Parts());
}

XQ_BENCH_PAIR("gr/render-models", 0.25, ModelsOurs, ModelsRef, 3);

}  // namespace
