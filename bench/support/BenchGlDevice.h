#pragma once
// A context of its own, made current, with a device drawing through the
// OpenGL executor (offscreen: the present keeps the frame for its window), made the
// current device, with the options the program's start gives it from the
// preferences. Between the device and the executor sits a pass clock: while
// it is on, every change of target and every present waits for the GL work
// before it, so each stretch between them (a pass) gets its own time, draws
// and triangles. All undone at its end, after the owner has closed what it
// made on it. `device` is null when no GL context can be made.
#include "Base/rtl/PropApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/BenchCompare.h"
#include "support/fakes/PrDefaultsScope.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// One stretch of a frame: the target drawn into (its resource id; 0 for the
// present itself), draws, primitives and the time to its end.
struct BenchGlPass {
  uint32_t target = 0, draws = 0, primitives = 0;
  double us = 0;
};

class BenchGlPassClock final : public HostGfxExecutor {
 public:
  explicit BenchGlPassClock(HostGfxExecutor* inner) : m_inner(inner) {}
  bool on = false;
  std::vector<BenchGlPass> passes;
  uint32_t presentTarget = 0;   // the target the last present showed
  // While set and the clock runs, the triangles of the draws of these passes
  // (by their place in the frame) are captured (HostGfxGlCaptureTriangles).
  // Targets made for a frame get new ids each frame; their places stay.
  std::vector<float>* capture = nullptr;
  std::vector<size_t> capturePasses;

  // Starts a frame's clock (the GL work queued before it done first).
  void Start() {
    HostGfxGlFinish(m_inner);
    passes.assign(1, BenchGlPass{m_target, 0, 0, 0});
    m_mark = std::chrono::steady_clock::now();
    on = true;
  }
  void Stop() {
    Close();
    on = false;
  }

  const std::vector<HostGfxAdapterDesc>& Adapters() const override { return m_inner->Adapters(); }
  HostGfxResult Begin(HostGfxCall& call) override {
    if (on && (call.op == HostGfxOp::SetRenderTarget || call.op == HostGfxOp::Present)) Close();
    if (on && capture && IsDraw(call.op) &&
        std::find(capturePasses.begin(), capturePasses.end(), passes.size() - 1) != capturePasses.end())
      HostGfxGlCaptureTriangles(m_inner, capture);
    return m_inner->Begin(call);
  }
  void End(const HostGfxCall& call, const HostGfxDrawState* drawState) override {
    m_inner->End(call, drawState);
    if (IsDraw(call.op)) HostGfxGlCaptureTriangles(m_inner, nullptr);
    if (call.op == HostGfxOp::Present) presentTarget = m_target;
    if (call.op == HostGfxOp::SetRenderTarget && call.result == HOST_GFX_OK) m_target = uint32_t(call.args[1]);
    if (!on) return;
    if (call.op == HostGfxOp::DrawPrimitive || call.op == HostGfxOp::DrawUserPrimitive) {
      passes.back().draws++;
      passes.back().primitives += uint32_t(call.args[call.op == HostGfxOp::DrawPrimitive ? 2 : 1]);
    } else if (call.op == HostGfxOp::DrawIndexedPrimitive) {
      passes.back().draws++;
      passes.back().primitives += uint32_t(call.args[5]);
    } else if (call.op == HostGfxOp::Present) {
      passes.back().target = 0;   // the present's own stretch
      Close();
      passes.back().target = m_target;
    } else if (call.op == HostGfxOp::SetRenderTarget) {
      passes.back().target = m_target;
    }
  }
  HostGfxRenderer* Renderer() override { return m_inner->Renderer(); }

 private:
  static bool IsDraw(HostGfxOp op) {
    return op == HostGfxOp::DrawPrimitive || op == HostGfxOp::DrawIndexedPrimitive || op == HostGfxOp::DrawUserPrimitive;
  }
  // Ends the open stretch when the GL work queued in it is done.
  void Close() {
    HostGfxGlFinish(m_inner);
    const auto now = std::chrono::steady_clock::now();
    passes.back().us += std::chrono::duration<double, std::micro>(now - m_mark).count();
    m_mark = now;
    passes.push_back(BenchGlPass{m_target, 0, 0, 0});
  }
  HostGfxExecutor* m_inner;
  uint32_t m_target = 0;
  std::chrono::steady_clock::time_point m_mark;
};

struct BenchGlDevice {
  PropSet* block = nullptr;
  PropSet* oldBlock = nullptr;
  std::unique_ptr<HostGfxExecutor> gl;
  std::unique_ptr<BenchGlPassClock> clock;
  HGrDevice device = nullptr;

  BenchGlDevice(uint32_t width, uint32_t height) {
    oldBlock = ExeGetContext();
    gl = HostGfxGlCreate();
    if (!gl) return;
    clock = std::make_unique<BenchGlPassClock>(gl.get());
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(block);
    HostTestSetScreenSize(1600, 1200);
    s_benchGlExecutor = clock.get();
    BenchReleaseBindingHolders();
    Dx9BindExit();
    HostGfxSetOpener([]() -> HostGfx* { return HostGfxOpenWith(s_benchGlExecutor); });
    device = GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr);
    if (!device) return;
    GrDeviceSetCurrent(device);
    // The options of the program's start that decide what a frame draws,
    // at the preferences' defaults.
    const PrDefaultsScope prefs;
    GrDeviceSetOption(device, 2, 5, uint32_t(PrGetOption(PR_OPTION_MULTI_SAMPLE)));
    GrDeviceSetOption(device, 2, 9, uint32_t(PrGetOption(PR_OPTION_SHADER_QUALITY)));
    GrDeviceSetOption(device, 2, 12, PrGetValue(PR_VALUE_TEX_FILTER_MODE));
    GrDeviceSetOption(device, 2, 10, width);
    GrDeviceSetOption(device, 2, 11, height);
    GrDeviceSetMode(device, 2);
    if (GrDeviceCommitOptions(device) != 1) {
      HandleClose(device);
      device = nullptr;
    }
  }
  ~BenchGlDevice() {
    if (!block) return;
    GrTransTestReset();  // camera states go before the device
    if (device) HandleClose(device);
    GrIdTestResetRows();
    Dx9BindExit();
    HostGfxSetOpener(nullptr);
    ExeSetContext(oldBlock);
    PropDestroy(block);
  }
  BenchGlDevice(const BenchGlDevice&) = delete;
  BenchGlDevice& operator=(const BenchGlDevice&) = delete;

  // The frame's GL work done (the end of a timed frame).
  void Finish() {
    GrDeviceFlush(GrDeviceFromHandle(device));
    HostGfxGlFinish(gl.get());
  }

 private:
  static inline HostGfxExecutor* s_benchGlExecutor = nullptr;
};

// The frame's passes, each stretch between changes of target timed with the
// GL work in it done, summed over frames first, first + 1, ... (`frame`
// draws one, its GL work done) and printed: where the frame's time goes. A
// stretch also holds the program's own work done while it was open (the
// first, before any target, the frame's updates), and the clock's waits make
// the whole a little longer.
inline void BenchGlPrintPasses(BenchGlDevice& gl, const char* row, int first, int frames,
                               const std::function<void(int)>& frame) {
  std::vector<BenchGlPass> sum;
  double whole = 0;
  for (int i = first; i < first + frames; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    gl.clock->Start();
    frame(i);
    gl.clock->Stop();
    whole += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    const std::vector<BenchGlPass>& p = gl.clock->passes;
    if (sum.size() < p.size()) sum.resize(p.size());
    for (size_t k = 0; k < p.size(); ++k) {
      sum[k].target = p[k].target;
      sum[k].draws += p[k].draws;
      sum[k].primitives += p[k].primitives;
      sum[k].us += p[k].us;
    }
  }
  fprintf(stderr, "%s: passes of a frame (mean of %d, %.2f ms clocked):\n", row, frames, whole / frames / 1000);
  for (const BenchGlPass& p : sum)
    if (p.draws || p.us / frames > 50)
      fprintf(stderr, "  target %4u: %5u draws %8u primitives %8.2f ms\n", p.target, p.draws / uint32_t(frames),
              p.primitives / uint32_t(frames), p.us / frames / 1000);
}

