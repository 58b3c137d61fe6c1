#pragma once
// The recording executor: runs the device's state model without drawing and
// keeps what happened, for tests of the back end. It logs every call with its
// arguments and result, keeps the effective state of every draw that took,
// and answers scripted faults chosen by predicate.
//
// The adapters it offers are described in code (HostGfxAdapterDesc), so a
// test states exactly the capabilities, formats and modes it needs.
#include "Host/Gfx/HostGfxApi.h"

#include <array>
#include <bitset>
#include <functional>
#include <string>
#include <vector>

// ---- Adapter description -------------------------------------------------------------
constexpr uint32_t HOST_GFX_SUPPORT_TEXTURE = 0x1;
constexpr uint32_t HOST_GFX_SUPPORT_CUBE_TEXTURE = 0x2;
constexpr uint32_t HOST_GFX_SUPPORT_RENDER_TARGET = 0x4;
constexpr uint32_t HOST_GFX_SUPPORT_DEPTH_STENCIL = 0x8;
constexpr uint32_t HOST_GFX_SUPPORT_DISPLAY = 0x10;   // back buffers and display modes

struct HostGfxFormatSupport { uint32_t format, uses; };
struct HostGfxMultiSample { uint32_t type, qualityLevels; };

struct HostGfxAdapterDesc {
  HostGfxAdapterId id;
  HostGfxCaps caps;
  std::vector<HostGfxFormatSupport> formats;
  std::vector<HostGfxMode> modes;         // every format's, in enumeration order
  HostGfxMode current;
  std::vector<HostGfxMultiSample> multiSample;   // for every format that can be a target
  uint64_t videoMemory;
};

// A hardware adapter with vertex and pixel shaders 1.1, eight stages, the usual
// 32- and 16-bit formats, DXT1-5, depth 16/24, two modes and 2 and 4 samples.
HostGfxAdapterDesc HostGfxDefaultAdapter();

// ---- Calls ----------------------------------------------------------------------------
enum class HostGfxOp : uint16_t {
  // adapter
  AdapterCount, AdapterIdentifier, DeviceCaps, ModeCount, EnumMode, CurrentMode, CheckFormat,
  CheckDepthStencilMatch, CheckMultiSample, VideoMemory, CreateDevice,
  // device life
  TestCooperativeLevel, Reset, Present, EvictManagedResources, DisplayMode, SetGammaRamp,
  AvailableTextureMemory, BeginScene, EndScene, Clear, SetViewport, GetViewport, SetClipPlane,
  // surfaces and targets
  BackBuffer, DepthSurface, RenderTarget, SetRenderTarget, SetDepthSurface, CreateDepthSurface,
  CreateRenderTarget, CreateOffscreenSurface, StretchCopy, ReadRenderTarget, SurfaceDesc, LockSurface,
  UnlockSurface,
  // textures
  CreateTexture, CreateCubeTexture, TextureDesc, TextureLevelCount, LockTexture, UnlockTexture,
  AddDirtyRect, TextureSurface, SetTextureLod, SetPriority, Preload, SetTexture,
  // buffers
  CreateVertexBuffer, CreateIndexBuffer, LockBuffer, UnlockBuffer, SetStreamSource, SetIndices,
  // vertex input, states, shaders
  SetFvf, CreateDecl, SetDecl, SetRenderState, GetRenderState, SetSamplerState, SetStageState,
  SetMaterial, CreateVertexShader, CreatePixelShader, SetVertexShader, SetPixelShader,
  SetVertexConstants, SetPixelConstants,
  // draws
  DrawPrimitive, DrawIndexedPrimitive, DrawUserPrimitive,
  Count
};
const char* HostGfxOpName(HostGfxOp op);

constexpr size_t HOST_GFX_CALL_ARGS = 6;
// One call. Resources appear as their ids, floats as their bits, pointers to
// caller data as a count or size where one matters (shader tokens: the count).
struct HostGfxCall {
  HostGfxOp op;
  uint32_t number;   // 1 for the first call of the executor, counting every call
  std::array<uint64_t, HOST_GFX_CALL_ARGS> args;
  HostGfxResult result;
};

// ---- Effective state ------------------------------------------------------------------
struct HostGfxStream { uint32_t buffer, offset, stride; };
// The state a draw takes, with resources named by id (0 none).
struct HostGfxDrawState {
  std::array<uint32_t, HOST_GFX_RENDER_STATES> renderStates;
  std::array<std::array<uint32_t, HOST_GFX_SAMPLER_STATES>, HOST_GFX_STAGES> samplerStates;
  std::array<std::array<uint32_t, HOST_GFX_STAGE_STATES>, HOST_GFX_STAGES> stageStates;
  std::array<uint32_t, HOST_GFX_STAGES> textures;
  uint32_t vertexShader, pixelShader;
  // The constant registers the bound shaders read (all of them for a vertex
  // shader that addresses constants relatively); a snapshot keeps the values
  // of these and shows 0 for the others.
  std::bitset<HOST_GFX_VS_CONSTANTS> vertexConstantsRead;
  std::bitset<HOST_GFX_PS_CONSTANTS> pixelConstantsRead;
  std::array<float, HOST_GFX_VS_CONSTANTS * 4> vertexConstants;
  std::array<float, HOST_GFX_PS_CONSTANTS * 4> pixelConstants;
  uint32_t fvf, decl;       // one of them is 0
  HostGfxStream stream0;
  uint32_t indices;
  HostGfxViewport viewport;
  uint32_t renderTarget, depthSurface;
  // User clip planes; render state 152 says which are on. Clip space: the
  // programs' output position is what they are tested against.
  std::array<std::array<float, 4>, HOST_GFX_CLIP_PLANES> clipPlanes;
};

struct HostGfxSnapshot {
  HostGfxCall draw;          // the draw call itself
  HostGfxDrawState state;
};

// ---- Executors -----------------------------------------------------------------------
class HostGfxRenderer;   // the drawing side of an executor (host-internal)

// What runs behind the state model. Begin numbers a call whose arguments are
// filled and answers OK to run it, or the result it answers instead; End
// hears its result, with the effective state for a draw that took.
class HostGfxExecutor {
 public:
  virtual ~HostGfxExecutor() = default;
  virtual const std::vector<HostGfxAdapterDesc>& Adapters() const = 0;
  virtual HostGfxResult Begin(HostGfxCall& call) = 0;
  virtual void End(const HostGfxCall& call, const HostGfxDrawState* drawState) = 0;
  // The executor that draws answers its renderer; the recorder draws nothing.
  virtual HostGfxRenderer* Renderer() { return nullptr; }
};

// A new adapter object over the executor, with one reference; the executor
// must outlive it and its devices.
HostGfx* HostGfxOpenWith(HostGfxExecutor* executor);

// ---- The recorder -------------------------------------------------------------------
using HostGfxFaultWhen = std::function<bool(const HostGfxCall& call)>;

class HostGfxRecorder final : public HostGfxExecutor {
 public:
  explicit HostGfxRecorder(std::vector<HostGfxAdapterDesc> adapters = {HostGfxDefaultAdapter()});
  ~HostGfxRecorder() override;
  HostGfxRecorder(const HostGfxRecorder&) = delete;
  HostGfxRecorder& operator=(const HostGfxRecorder&) = delete;

  // A new adapter object over this recorder, with one reference. The recorder
  // must outlive it and every device made from it.
  HostGfx* Open();

  // The next calls for which `when` holds answer `result` instead of running,
  // `times` times (0: for ever). A call's arguments are filled, its result is
  // not. DEVICE_LOST also loses the device: it stays lost until a reset takes.
  void AddFault(HostGfxResult result, HostGfxFaultWhen when, uint32_t times = 1);
  void ClearFaults();

  const std::vector<HostGfxCall>& Calls() const { return m_calls; }
  const std::vector<HostGfxSnapshot>& Draws() const { return m_draws; }
  size_t CountCalls(HostGfxOp op) const;
  void ClearLog();

  const std::vector<HostGfxAdapterDesc>& Adapters() const override { return m_adapters; }
  HostGfxResult Begin(HostGfxCall& call) override;
  void End(const HostGfxCall& call, const HostGfxDrawState* drawState) override;

 private:
  struct Fault {
    HostGfxResult result;
    HostGfxFaultWhen when;
    uint32_t left;   // 0: for ever
  };
  std::vector<HostGfxAdapterDesc> m_adapters;
  std::vector<Fault> m_faults;
  std::vector<HostGfxCall> m_calls;
  std::vector<HostGfxSnapshot> m_draws;
  uint32_t m_number = 0;
};

// Fault predicates for the common cases.
HostGfxFaultWhen HostGfxWhenOp(HostGfxOp op);
HostGfxFaultWhen HostGfxWhenCall(uint32_t number);
// The n-th call (1-based) of this operation from now on.
HostGfxFaultWhen HostGfxWhenNth(HostGfxOp op, uint32_t n);

// A recorder with one small windowed device on its default adapter, for
// harnesses that only need somewhere to create shaders and resources.
struct HostGfxRecordedDevice {
  HostGfxRecorder rec;
  HostGfx* gfx = nullptr;
  HostGfxDevice* dev = nullptr;   // null when the device could not be made
  HostGfxRecordedDevice();
  ~HostGfxRecordedDevice();
  HostGfxRecordedDevice(const HostGfxRecordedDevice&) = delete;
  HostGfxRecordedDevice& operator=(const HostGfxRecordedDevice&) = delete;
};
