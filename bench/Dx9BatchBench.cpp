// Draw batches of 1,000 cached geoset draws on the recording executor: one
// material and texture list for all or a change every draw, lit by 4 + 4
// lights or unlit. The figure is CPU time per draw, shown with its budget of
// 2 us beside it (2,000 draws a frame within 4 ms on one core); the
// executor's own call recording is inside the measured time.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Image/ImgApi.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/BenchCompare.h"
#include "support/graphics/HostGfxParams.h"

#include <cstring>
#include <string>
#include <vector>

#include <time.h>

namespace {

// Times Dx9CmdDrawBatch on one command buffer that is built beforehand and replayed in each
// iteration. The back end gets its data through a callback table filled with stubs that return
// fixed answers: one small geoset, identity matrices, two texture lists and a single pass. Run
// installs the table and the recorder first, sets up a device by hand, draws one untimed batch to
// warm the caches, then measures. The callbacks and the opener are process-wide, so Run clears
// them again before it returns.
constexpr uint32_t kDraws = 1000, kGeosets = 8;
constexpr uint32_t kFormat = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEX0;
constexpr double kBudgetNs = 2000;

struct Geoset {
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
};
const Geoset& TheGeoset() {
  static const Geoset g = [] {
    Geoset out;
    const uint32_t stride = GrFvfVertexSize(kFormat);
    out.vertices.assign(size_t(stride) * 24, 0);
    for (uint32_t v = 0; v < 24; ++v) {
      // A grid of 4 by 6 points at depth 1; the normals and texture coordinates stay zero.
      float xyz[3] = {float(v % 4), float(v / 4), 1.0f};
      std::memcpy(&out.vertices[size_t(v) * stride], xyz, 12);
    }
    // Triangle t takes vertices 2t, 2t + 1 and 2t + 2. The last one would reach 24, so the
    // remainder turns 22, 23, 24 into 22, 23, 0 and keeps each index within the 24 vertices.
    for (uint16_t t = 0; t < 12; ++t)
      for (uint16_t k = 0; k < 3; ++k) out.indices.push_back(uint16_t((t * 2 + k) % 24));
    return out;
  }();
  return g;
}

// The low bit of the id picks the list, so ids 0 and 1 give textures 100 and 101. The arrays
// outlive the call because TextureList hands out a pointer to them.
const uint32_t kLists[2][1] = {{100}, {101}};
void TextureList(uint32_t id, uint32_t* count, const uint32_t** ids) {
  *count = 1;
  *ids = kLists[id & 1];
}
void Vectors(uint32_t, uint32_t* count, const float** vectors) {
  *count = 0;
  *vectors = nullptr;
}
void Indices(uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* used) {
  *count = uint32_t(TheGeoset().indices.size());
  *indices = TheGeoset().indices.data();
  *used = 24;
}
void Streams(uint32_t, uint32_t* count, const void** vertices, uint32_t* format) {
  *count = 24;
  *vertices = TheGeoset().vertices.data();
  *format = kFormat;
}
void Mark(uint32_t, uint32_t, uint32_t) {}
void Perf(uint32_t, uint32_t) {}
// Room for eight 4 x 4 matrices: the first is the identity and the other seven are zero.
const float kMatrices[16 * 8] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
void Transforms(uint32_t, uint32_t, const void** first) { *first = kMatrices; }
void PartRows(uint32_t, uint32_t, uint32_t* count, const float** rows) {
  *count = 1;
  *rows = kMatrices;
}
void Camera(uint32_t, float view[16], float projection[16], float eye[3]) {
  // Elements 0, 5, 10 and 15 are the diagonal, so view and projection are both the identity.
  for (uint32_t i = 0; i < 16; ++i) view[i] = projection[i] = i % 5 == 0 ? 1.0f : 0.0f;
  eye[0] = eye[1] = eye[2] = 0;
}
int NotFile(uint32_t) { return 0; }
int NoOption(uint32_t, uint32_t, uint32_t*) { return 0; }
// One stage modulating the texture with the diffuse colour.
int Pass(uint32_t, uint32_t pass, uint32_t* limits, void* records, uint32_t* stateFlags, int* lastPass) {
  auto* out = static_cast<GrPassRecord*>(records);
  out[0] = GrPassRecord{0x3, 13, 13, 0, 0, 0, -1, -1, -1};
  out[1] = GrPassRecord{0, 0, GR_PASS_END, 0, -1, -1, -1, -1, -1};
  // Counts both records written above, the one with GR_PASS_END included.
  limits[pass] = 2;
  *stateFlags = 0;
  *lastPass = 1;
  return 1;
}
uint32_t TexType(uint32_t) { return 0; }
void TexSize(uint32_t, uint32_t size[2], uint32_t* levels, uint32_t* flags) {
  size[0] = size[1] = 4;
  *levels = 1;
  *flags = 0;
}
int TexFormat(uint32_t, uint32_t attempt, uint32_t* format, uint32_t* bits) {
  // Attempt 0 gets the one format on offer; a later attempt is told there is none.
  if (attempt) return 0;
  *format = PIXEL_ARGB8888;
  *bits = 32;
  return 1;
}
void TexBlt(uint32_t, void*, uint32_t, uint32_t, uint32_t) {}
void TexDiscard(uint32_t) {}
int TexExists(uint32_t) { return 1; }

DdiCallbacks Table() {
  // Entries not assigned below stay zero, so a batch that makes the back end use another callback
  // needs a stub for it here.
  DdiCallbacks c{};
  c.matGetState = TextureList;
  c.deviceGetVectors = Vectors;
  c.deviceGetOption = NoOption;
  c.fvfOutputVertices = GrFvfOutputVertices;
  c.fvfOutputVerticesSimple = GrFvfOutputVerticesSimple;
  c.geosetGetIndices = Indices;
  c.geosetGetStreams = Streams;
  c.idMarkUsed = Mark;
  c.perfAdd = Perf;
  c.matGetPass = Pass;
  c.matIsReady = NotFile;
  c.texGetType = TexType;
  c.texGetSize = TexSize;
  c.texGetUploadFormat = TexFormat;
  c.texBlt = TexBlt;
  c.texDiscardPixels = TexDiscard;
  c.texExists = TexExists;
  c.cameraMatrices = Camera;
  c.modelGetTransforms = Transforms;
  return c;
}

// Appends each word's four bytes as they lie in memory, so the batch stays a packed run of 32-bit
// words.
void Put(std::vector<uint8_t>* out, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) {
    const size_t at = out->size();
    out->resize(at + 4);
    std::memcpy(&(*out)[at], &w, 4);
  }
}

// The batch: a 25 and a 22 before the first draw, or before every draw.
std::vector<uint8_t> MakeBatch(bool change, bool lit) {
  std::vector<uint8_t> b;
  Put(&b, {GrRec::BATCH_BYTES, GR_CMD_DRAW_BATCH, 0xFF202020u, 0});
  // This flag is the only difference between a lit and an unlit batch; Run sets up the same lights
  // for both.
  const uint32_t materialFlags = lit ? 0x80000u : 0u;
  // Put takes integers, so the float travels as its bit pattern: 1.0f becomes 0x3F800000.
  const float depth = 1.0f;
  uint32_t depthBits;
  std::memcpy(&depthBits, &depth, 4);
  for (uint32_t d = 0; d < kDraws; ++d) {
    // With change set, d & 1 alternates materials 1 and 2 and states 0 and 1, so no draw can reuse
    // what the one before it set. Otherwise one pair of records serves all 1,000 draws.
    if (d == 0 || change) {
      Put(&b, {GrRec::MATERIAL_BYTES, GR_CMD_DRAW_MATERIAL, 1 + (change ? d & 1 : 0), materialFlags});
      Put(&b, {GrRec::STATE_BYTES, GR_CMD_DRAW_STATE, change ? d & 1 : 0, depthBits});
    }
    // The fifth word runs through 1 to 8: draws 0 and 8 both get 1, and neighbouring draws never
    // share a value.
    Put(&b, {GrRec::PART_BYTES, GR_CMD_DRAW_GEOSET_PART, 7, 0, 1 + d % kGeosets, 1, 0, 0xFF808080u, 0, 0xFF, 0, 0, 0});
  }
  // The fourth header word, at byte 12, was written as 0 because the length is known only now.
  const auto total = uint32_t(b.size());
  std::memcpy(&b[12], &total, 4);
  return b;
}

// CPU time of this thread: the machine is shared.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void Run(benchmark::State& state, bool change, bool lit) {
  const DdiCallbacks table = Table();
  Dx9TestSetCallbacks(&table);
  Dx9DrawTestSetTransforms(PartRows);
  // The recorder is bound as the program's Direct3D object: the texture
  // records ask it for formats.
  static HostGfxRecorder* s_rec = nullptr;
  HostGfxRecorder rec;
  // The opener lambda captures nothing, so it reaches this call's recorder through the static,
  // which has to be set before Dx9GetDirect3D.
  s_rec = &rec;
  HostGfxSetOpener([]() -> HostGfx* { return s_rec->Open(); });
  HostGfx* gfx = Dx9GetDirect3D();
  HostGfxPresentParams p = HostGfxTestParams(64, 64);
  auto* device = new Dx9Device();
  gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 0, HOST_GFX_CREATE_HARDWARE_VP, &p, &device->direct3d);
  device->adapter.textureStages = 4;
  device->adapter.features = DX9_FEATURE_HAL;
  device->boneLimit = 20;
  device->frameCounter = 1;
  device->renderTarget = device->cursorTexture = device->planeCamera = DX9_NONE;
  Dx9TextureQueryFormats(device);
  Dx9ResetDrawState(device);
  Dx9ResetStateCache(device);
  for (uint32_t slot = 0; slot < 8; ++slot) {
    Dx9Light& l = device->lights[slot];
    // Slots 0 to 3 are directional and 4 to 7 are point lights.
    l.type = slot < 4 ? DX9_LIGHT_DIRECTIONAL : DX9_LIGHT_POINT;
    l.position[2] = 1;
    l.diffuse[0] = l.ambient[1] = 0.25f;
    l.range = 10;
    l.attenuation = 3.2f;
  }
  device->direct3d->BeginScene();
  device->sceneOpen = 1;
  const std::vector<uint8_t> batch = MakeBatch(change, lit);
  // A first batch fills the geoset caches and makes the shaders and textures.
  Dx9CmdDrawBatch(device, batch.data(), uint32_t(batch.size()));
  // Taken from the warming batch before its log is cleared; the check after the loop judges this
  // count, not the timed batches.
  const size_t drawn = rec.CountCalls(HostGfxOp::DrawIndexedPrimitive);
  rec.ClearLog();
  double seconds = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    benchmark::DoNotOptimize(Dx9CmdDrawBatch(device, batch.data(), uint32_t(batch.size())));
    seconds += ThreadSeconds() - start;
    state.PauseTiming();
    // Emptied after each batch so that the log does not grow over the run, outside both the CPU
    // time sum and the benchmark's timer.
    rec.ClearLog();
    state.ResumeTiming();
  }
  if (drawn != kDraws) state.SkipWithError("the batch did not draw every part");
  // For example, 0.8 s over 400 iterations of 1,000 draws is 2,000 ns, exactly the budget.
  const double perDraw = seconds * 1e9 / double(state.iterations()) / kDraws;
  state.counters["ns_per_draw"] = perDraw;
  // Spells the same names as the registrations below; change them together.
  const std::string row = std::string("dx9/batch/") + (change ? "change-every-draw" : "one-material") +
                          (lit ? "-lit-4+4" : "-unlit");
  BenchShowFigure(row, perDraw, "ns/draw");
  BenchSetBudget(row, kBudgetNs, "ns/draw");
  device->direct3d->EndScene();
  // The device's textures, buffers, shaders and vertex formats go while its Direct3D device still
  // exists, so this order matters.
  Dx9TexturesFree(device);
  Dx9BufferDestroyAll(device);
  Dx9ReleaseShaders(device);
  Dx9FvfReleaseCache(device);
  device->direct3d->Release();
  device->planes.FreeStorage();
  delete device;
  Dx9BindExit();
  // The opener leads to rec and the callbacks were set from table, both locals of this call, so
  // neither may stay registered after it.
  HostGfxSetOpener(nullptr);
  Dx9TestSetCallbacks(nullptr);
  Dx9DrawTestSetTransforms(nullptr);
}

// The two flags are change and lit. The fixed count makes 400,000 timed draws a row.
BENCHMARK_CAPTURE(Run, one_unlit, false, false)->Name("dx9/batch/one-material-unlit")->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK_CAPTURE(Run, one_lit, false, true)->Name("dx9/batch/one-material-lit-4+4")->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK_CAPTURE(Run, change_unlit, true, false)->Name("dx9/batch/change-every-draw-unlit")->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK_CAPTURE(Run, change_lit, true, true)->Name("dx9/batch/change-every-draw-lit-4+4")->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace
