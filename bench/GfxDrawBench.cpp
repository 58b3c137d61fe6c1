// Per-draw cost of the OpenGL executor: 5,000 one-triangle draws a frame
// through the device (vs_1_1 vertex shader, a transform set per draw, the
// stage pipeline), against the same draws in plain GL in the same context
// (one program of the same work, the transform as a uniform per draw). Both
// frames end with glFinish, so the figure includes llvmpipe's drawing.
// Rates are draws per second.
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "support/BenchCompare.h"
#include "support/graphics/HostGfxParams.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kDraws = 5000, kSize = 256;

struct Vertex {
  float x, y, z;
  uint32_t color;
};

struct Rig {
  std::unique_ptr<HostGfxExecutor> exec;
  HostGfx* gfx = nullptr;
  HostGfxDevice* dev = nullptr;
  HostGfxBuffer* vb = nullptr;
  HostGfxShader* vs = nullptr;
  std::vector<Vertex> vertices;
  std::vector<float> transforms;   // 16 floats (4 rows) per draw
  HostGfxGlPlainDraws* plain = nullptr;   // the plain GL side
};

Rig& TheRig() {
  static Rig rig = [] {
    Rig r;
    r.exec = HostGfxGlCreate();
    if (!r.exec) return r;
    r.gfx = HostGfxOpenWith(r.exec.get());
    HostGfxPresentParams p = HostGfxTestParams(kSize, kSize, HOST_GFX_FMT_UNKNOWN);
    if (r.gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 0, HOST_GFX_CREATE_HARDWARE_VP, &p, &r.dev) != HOST_GFX_OK) {
      r.dev = nullptr;
      return r;
    }
    // Small triangles at 5,000 places: drawing them costs little, so the
    // figure is mostly what each draw costs to issue.
    uint32_t seed = 86;
    auto next = [&seed] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1u << 24); };
    for (uint32_t i = 0; i < kDraws; ++i) {
      uint32_t c = 0xFF000000u | (seed & 0xFFFFFF);
      r.vertices.push_back({0, 0, 0.5f, c});
      r.vertices.push_back({0.03f, 0, 0.5f, c});
      r.vertices.push_back({0, 0.03f, 0.5f, c});
      const float m[16] = {1, 0, 0, next() * 2 - 1, 0, 1, 0, next() * 2 - 1, 0, 0, 1, 0, 0, 0, 0, 1};
      r.transforms.insert(r.transforms.end(), m, m + 16);
    }
    const uint32_t bytes = uint32_t(r.vertices.size() * sizeof(Vertex));
    r.dev->CreateVertexBuffer(bytes, HOST_GFX_USAGE_WRITE_ONLY, 0, HOST_GFX_POOL_MANAGED, &r.vb);
    void* data = nullptr;
    r.dev->LockBuffer(r.vb, 0, 0, &data, 0);
    std::memcpy(data, r.vertices.data(), bytes);
    r.dev->UnlockBuffer(r.vb);
    const uint32_t tokens[] = {0xFFFE0101u,
                               HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_POSITION, 0), HostGfxDst(HOST_GFX_REG_INPUT, 0),
                               HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_COLOR, 0), HostGfxDst(HOST_GFX_REG_INPUT, 1),
                               HOST_GFX_OP_M4X4, HostGfxDst(HOST_GFX_REG_RASTOUT, 0), HostGfxSrc(HOST_GFX_REG_INPUT, 0),
                               HostGfxSrc(HOST_GFX_REG_CONST, 0),
                               HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_ATTROUT, 0), HostGfxSrc(HOST_GFX_REG_INPUT, 1),
                               HOST_GFX_SHADER_END};
    r.dev->CreateVertexShader(tokens, uint32_t(std::size(tokens)), &r.vs);
    r.dev->SetVertexShader(r.vs);
    r.dev->SetFvf(HOST_GFX_FVF_XYZ | HOST_GFX_FVF_DIFFUSE);
    r.dev->SetStreamSource(0, r.vb, 0, sizeof(Vertex));
    r.dev->SetRenderState(HOST_GFX_RS_CULLMODE, HOST_GFX_CULL_NONE);
    r.dev->SetRenderState(HOST_GFX_RS_ZENABLE, 0);
    r.dev->SetStageState(0, HOST_GFX_TSS_COLOROP, HOST_GFX_TOP_SELECTARG1);
    r.dev->SetStageState(0, HOST_GFX_TSS_COLORARG1, HOST_GFX_TA_DIFFUSE);
    r.dev->SetStageState(0, HOST_GFX_TSS_ALPHAOP, HOST_GFX_TOP_SELECTARG1);
    r.dev->SetStageState(0, HOST_GFX_TSS_ALPHAARG1, HOST_GFX_TA_DIFFUSE);

    r.plain = HostGfxGlPlainDrawsCreate(r.exec.get(), r.vertices.data(), uint32_t(r.vertices.size()), kSize, kSize);
    return r;
  }();
  return rig;
}

void Ours(benchmark::State& state) {
  Rig& r = TheRig();
  if (!r.dev || !r.vs) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  for (auto _ : state) {
    r.dev->BeginScene();
    r.dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, 0, 1.0f, 0);
    for (uint32_t i = 0; i < kDraws; ++i) {
      r.dev->SetVertexConstants(0, &r.transforms[i * 16], 4);
      r.dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, i * 3, 1);
    }
    r.dev->EndScene();
    HostGfxGlFinish(r.exec.get());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

void PlainGl(benchmark::State& state) {
  Rig& r = TheRig();
  if (!r.plain) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  for (auto _ : state) HostGfxGlPlainDrawsRun(r.plain, r.transforms.data(), kDraws);
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

XQ_BENCH_PAIR("gfx/draw/5000-triangles/plain-gl", 0.6, Ours, PlainGl);

}  // namespace
