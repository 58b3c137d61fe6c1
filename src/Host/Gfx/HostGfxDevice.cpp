// The device's state model: the rules every executor shares, the effective
// state and the resources.
#include "Base/rtl/AssertApi.h"
#include "Host/Gfx/HostGfxInternal.h"
#include "Host/Gfx/HostGfxShaderApi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

// What the state model checks for an operation before running it.
constexpr uint8_t RULE_LOST = 0x1;    // answers DEVICE_LOST while the device is lost
// Checked after RULE_LOST, so a draw issued outside a scene on a lost device answers DEVICE_LOST
// rather than INVALID_CALL.
constexpr uint8_t RULE_SCENE = 0x2;   // only between BeginScene and EndScene
// Run hands m_state to the executor's End only for an operation with this bit, and only when the
// body answered OK.
constexpr uint8_t RULE_DRAW = 0x4;    // a draw: its effective state goes to the executor

// Operations under default carry no rule, so they still run on a lost device. Reset and
// TestCooperativeLevel depend on that: the first ends the lost state and the second reports it. A
// new operation that needs a scene or a live device has to be listed here.
constexpr uint8_t RuleOf(HostGfxOp op) {
  switch (op) {
    case HostGfxOp::Present: return RULE_LOST;
    case HostGfxOp::DrawPrimitive:
    case HostGfxOp::DrawIndexedPrimitive:
    case HostGfxOp::DrawUserPrimitive: return RULE_LOST | RULE_SCENE | RULE_DRAW;
    default: return 0;
  }
}

// Carries a float through the integer argument list of Run without rounding: 1.0f is recorded as
// 0x3F800000, where a plain conversion would turn 0.5f into 0.
uint64_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

bool HasStencil(uint32_t format) {
  return format == HOST_GFX_FMT_D24S8 || format == HOST_GFX_FMT_D15S1 || format == HOST_GFX_FMT_D24X4S4;
}

// Counts the levels down to 1x1, halving both sides with a floor of 1. 256x64 needs eight
// halvings, so it has 9 levels; 5x3 goes to 2x1 and 1x1, so it has 3. The rounding agrees with the
// width >> l that MakeTexture uses for each level.
uint32_t FullChain(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    ++levels;
  }
  return levels;
}

}  // namespace

// Vertices, or indices for an indexed draw, that a primitive count consumes. Two triangles take 6
// as a list and 4 as a strip or fan. The sum is done in 64 bits because three times a large 32-bit
// count would wrap to a small number and pass the buffer checks. An unknown type gives 0, which
// the draw checks reject.
uint64_t HostGfxVerticesOf(uint32_t type, uint32_t primitives) {
  uint64_t n = primitives;
  switch (type) {
    case HOST_GFX_PT_POINT_LIST: return n;
    case HOST_GFX_PT_LINE_LIST: return 2 * n;
    case HOST_GFX_PT_LINE_STRIP: return n + 1;
    case HOST_GFX_PT_TRIANGLE_LIST: return 3 * n;
    case HOST_GFX_PT_TRIANGLE_STRIP:
    case HOST_GFX_PT_TRIANGLE_FAN: return n + 2;
    default: return 0;
  }
}

namespace {

// A null rectangle passes and stands for the whole image, as WholeOr resolves it. An empty or
// reversed one fails. The sign and order tests come first, so right and bottom are known to be
// positive when they are cast to unsigned.
bool RectInside(const HostGfxRect* r, uint32_t width, uint32_t height) {
  return !r || (r->left >= 0 && r->top >= 0 && r->left < r->right && r->top < r->bottom &&
                uint32_t(r->right) <= width && uint32_t(r->bottom) <= height);
}

// Call it after RectInside has accepted the pointer; it does no checks of its own.
HostGfxRect WholeOr(const HostGfxRect* r, const CHostGfxImage& image) {
  return r ? *r : HostGfxRect{0, 0, int32_t(image.width), int32_t(image.height)};
}

}  // namespace

// ---- Reference counts -------------------------------------------------------------

static uint32_t AddRefResource(HostGfxResource* resource) { return ++resource->refs; }

// A resource has two counts: refs belongs to callers, holds to the device's bindings and to
// surfaces made from a texture. It dies when both are zero, so a texture the caller has released
// stays alive while it is bound. The result is kept in a local because Destroy frees the resource.
static uint32_t ReleaseResource(HostGfxResource* resource) {
  EDASSERTMSG(resource->refs > 0, "HostGfxRelease of a resource without references");
  uint32_t left = --resource->refs;
  if (left == 0 && resource->holds == 0) resource->device->Destroy(resource);
  return left;
}

// Zero stands for no resource. Adopt numbers from a pre-incremented counter, and the draw state
// uses the same 0 for an empty binding.
uint32_t HostGfxResourceId(const HostGfxResource* resource) { return resource ? resource->id : 0; }

// Gives every resource type its own overloads over the shared counting code. The cast to the base
// class in HostGfxResourceId selects the base overload; without it the function would call itself.
#define HOST_GFX_COUNTED(Type)                                                        \
  uint32_t HostGfxAddRef(Type* resource) { return AddRefResource(resource); }         \
  uint32_t HostGfxRelease(Type* resource) { return ReleaseResource(resource); }       \
  uint32_t HostGfxResourceId(const Type* resource) {                                  \
    return HostGfxResourceId(static_cast<const HostGfxResource*>(resource));          \
  }
HOST_GFX_COUNTED(HostGfxSurface)
HOST_GFX_COUNTED(HostGfxTexture)
HOST_GFX_COUNTED(HostGfxBuffer)
HOST_GFX_COUNTED(HostGfxShader)
HOST_GFX_COUNTED(HostGfxDecl)
#undef HOST_GFX_COUNTED

void CHostGfxDevice::Hold(HostGfxResource* resource) {
  // Null is accepted here and in Unhold, so Bind can set or clear a slot without a separate case.
  if (resource) ++resource->holds;
}

// The counterpart of ReleaseResource for the device's own count. Whichever of the two brings the
// second count to zero destroys the resource.
void CHostGfxDevice::Unhold(HostGfxResource* resource) {
  if (!resource) return;
  if (--resource->holds == 0 && resource->refs == 0) Destroy(resource);
}

// Takes the resource out of the live list and lets the renderer drop what it keeps for it while
// the pointer is still valid. The device itself may be deleted at the end, so nothing may touch a
// member after that line.
void CHostGfxDevice::Destroy(HostGfxResource* resource) {
  m_live.erase(std::find(m_live.begin(), m_live.end(), resource));
  if (m_render) m_render->Forget(resource);
  // A surface made from a texture holds that texture, and letting go may destroy the texture in a
  // nested call. This surface is still part of m_resources at that point, so the nested call
  // cannot bring the count to zero and delete the device underneath this one.
  if (resource->type == HOST_GFX_RTYPE_SURFACE) Unhold(static_cast<HostGfxSurface*>(resource)->parent);
  delete resource;
  // The last resource to go after the last device reference takes the device with it. While m_refs
  // is above zero the device stays, however few resources are left.
  if (--m_resources == 0 && m_refs == 0) delete this;
}

// Makes a finished object part of the device: listed, numbered, counted and owned through its
// reference counts from here on. Every creation path ends here, so an object that fails its checks
// earlier is simply freed by its unique_ptr and was never visible to the renderer or to Reset.
template <class T>
T* CHostGfxDevice::Adopt(std::unique_ptr<T> resource, uint32_t type) {
  m_live.push_back(resource.get());   // may throw: nothing is counted yet
  // Ownership leaves the unique_ptr only after the list has accepted the pointer. If push_back
  // throws, the object is freed and Run turns the exception into OUT_OF_MEMORY.
  T* r = resource.release();
  r->type = type;
  r->id = ++m_nextId;
  r->device = this;
  ++m_resources;
  return r;
}

// Replaces a binding. The new resource is held before the old one is let go: when both are the
// same object kept alive by this slot alone, the reverse order would destroy it and leave the slot
// dangling. Callers update the matching id in m_state themselves.
template <class T>
void CHostGfxDevice::Bind(T*& slot, T* resource) {
  Hold(resource);
  T* old = slot;
  slot = resource;
  Unhold(old);
}

// ---- Life -------------------------------------------------------------------------

CHostGfxDevice::CHostGfxDevice(CHostGfxSystem* system, uint32_t adapter, uintptr_t window, uint32_t behaviour)
    : m_system(system),
      m_exec(system->Executor()),
      m_render(m_exec->Renderer()),
      m_adapter(adapter),
      m_window(window),
      m_behaviour(behaviour) {
  // The executor and renderer pointers come from the system, so the device keeps a reference to it
  // for its whole life.
  m_system->AddRef();
}

CHostGfxDevice::~CHostGfxDevice() {
  // The renderer is told before the system reference goes, since releasing the system may end the
  // objects behind m_render.
  if (m_render) m_render->DeviceGone(this);
  m_system->Release();
}

uint32_t CHostGfxDevice::AddRef() { return ++m_refs; }

// Dropping the last reference unbinds everything but may leave the device object alive. If the
// caller still holds a texture, m_resources stays above zero, and the Destroy of that last
// resource deletes the device instead.
uint32_t CHostGfxDevice::Release() {
  EDASSERTMSG(m_refs > 0, "HostGfxDevice released without references");
  if (--m_refs != 0) return m_refs;
  // Let go of everything bound; resources the caller still holds keep the
  // device until their own release.
  ++m_resources;
  // The extra count taken just above stands for this function. m_refs is already zero, so without
  // it the first Unhold that destroys the last resource would delete the device in the middle of
  // the unbinding below.
  DropImplicit();
  for (HostGfxTexture*& t : m_textures) Bind(t, static_cast<HostGfxTexture*>(nullptr));
  Bind(m_stream, static_cast<HostGfxBuffer*>(nullptr));
  Bind(m_indices, static_cast<HostGfxBuffer*>(nullptr));
  Bind(m_vs, static_cast<HostGfxShader*>(nullptr));
  Bind(m_ps, static_cast<HostGfxShader*>(nullptr));
  Bind(m_decl, static_cast<HostGfxDecl*>(nullptr));
  Bind(m_target, static_cast<HostGfxSurface*>(nullptr));
  Bind(m_depth, static_cast<HostGfxSurface*>(nullptr));
  // Takes the extra count back. Zero means that no resource outlived the unbinding, so the device
  // goes now.
  if (--m_resources == 0) delete this;
  return 0;
}

// The frame around nearly every public operation. It records the call, asks the executor through
// Begin, applies the operation's rules, runs the body, and reports the result through End. The
// body is skipped when Begin answers anything but OK, which is why callers clear their out
// parameters before they get here. End is reached on every normal path, failures included.
template <class Body>
HostGfxResult CHostGfxDevice::Run(HostGfxOp op, std::initializer_list<uint64_t> args, Body&& body) {
  HostGfxCall call{op, 0, {}, HOST_GFX_OK};
  size_t i = 0;
  // The copy has no bounds check, so a list must fit call.args. The longest ones in use have six
  // values.
  for (uint64_t a : args) call.args[i++] = a;
  uint8_t rule = RuleOf(op);
  HostGfxResult r = m_exec->Begin(call);
  // A loss reported by the executor sticks. Later calls with RULE_LOST fail without running their
  // body until a Reset succeeds in clearing m_lost.
  if (r == HOST_GFX_ERR_DEVICE_LOST) m_lost = true;
  if (r == HOST_GFX_OK) {
    if ((rule & RULE_LOST) && m_lost) {
      r = HOST_GFX_ERR_DEVICE_LOST;
    } else if ((rule & RULE_SCENE) && !m_inScene) {
      r = HOST_GFX_ERR_INVALID_CALL;
    } else {
      // The bodies allocate images, buffers and list entries. A failed allocation becomes a result
      // here, so it does not escape to the caller and End still sees the call.
      try {
        r = body();
      } catch (const std::bad_alloc&) {
        r = HOST_GFX_ERR_OUT_OF_MEMORY;
      }
    }
  }
  call.result = r;
  // The executor gets the effective state after the body has run, so changes a draw makes itself,
  // such as the stride in DrawUserPrimitive, are included.
  m_exec->End(call, r == HOST_GFX_OK && (rule & RULE_DRAW) ? &m_state : nullptr);
  return r;
}

// Gives up the device's own hold on the back buffer and the automatic depth surface. The members
// are cleared first, so they do not point at a surface that Destroy is freeing. A surface that is
// still bound as target or depth lives on until that binding is replaced.
void CHostGfxDevice::DropImplicit() {
  HostGfxSurface* back = m_backBuffer;
  HostGfxSurface* depth = m_autoDepthSurface;
  m_backBuffer = m_autoDepthSurface = nullptr;
  Unhold(back);
  Unhold(depth);
}

// Creates the back buffer and, if asked for, a depth surface of the same size and sampling. Any
// previous pair must have been dropped already, because the members are overwritten without an
// Unhold.
HostGfxResult CHostGfxDevice::MakeImplicit(const HostGfxPresentParams& p) {
  HostGfxSurface* back = nullptr;
  HostGfxResult r = MakeSurface(p.backBufferWidth, p.backBufferHeight, p.backBufferFormat,
                                HOST_GFX_USAGE_RENDER_TARGET, HOST_GFX_POOL_DEFAULT, p.multiSampleType,
                                p.multiSampleQuality, &back);
  if (r != HOST_GFX_OK) return r;
  back->implicit = true;
  back->lockable = (p.flags & HOST_GFX_PRESENT_LOCKABLE_BACKBUFFER) != 0;
  // The device's own surfaces carry no caller reference, just one hold. Reset relies on this: it
  // refuses to run while a default-pool resource has refs above zero, so these block it only after
  // a caller has fetched one and not yet released it.
  back->refs = 0;
  back->holds = 1;
  m_backBuffer = back;
  if (p.enableAutoDepthStencil) {
    HostGfxSurface* depth = nullptr;
    r = MakeSurface(p.backBufferWidth, p.backBufferHeight, p.autoDepthStencilFormat, HOST_GFX_USAGE_DEPTH_STENCIL,
                    HOST_GFX_POOL_DEFAULT, p.multiSampleType, p.multiSampleQuality, &depth);
    // The back buffer is already stored in m_backBuffer by now, so a failure here leaves it to
    // DropImplicit.
    if (r != HOST_GFX_OK) return r;
    depth->implicit = true;
    depth->refs = 0;
    depth->holds = 1;
    m_autoDepthSurface = depth;
  }
  return HOST_GFX_OK;
}

// Clears all bindings and puts the whole draw state back to its defaults. It must follow
// MakeImplicit, because the target, the depth binding and the viewport come from the new surfaces
// and parameters. The gamma ramp and the material are not part of it.
void CHostGfxDevice::DefaultState() {
  for (HostGfxTexture*& t : m_textures) Bind(t, static_cast<HostGfxTexture*>(nullptr));
  Bind(m_stream, static_cast<HostGfxBuffer*>(nullptr));
  Bind(m_indices, static_cast<HostGfxBuffer*>(nullptr));
  Bind(m_vs, static_cast<HostGfxShader*>(nullptr));
  Bind(m_ps, static_cast<HostGfxShader*>(nullptr));
  Bind(m_decl, static_cast<HostGfxDecl*>(nullptr));
  Bind(m_target, m_backBuffer);
  Bind(m_depth, m_autoDepthSurface);
  // Wipes the ids of textures, buffers, shaders and declaration in one step, which matches the
  // bindings just cleared. The target and depth ids are filled in again below, since those two are
  // bound.
  m_state = HostGfxDrawState{};
  // The last argument tells the defaults whether an automatic depth surface exists, so a device
  // without one can start with different values.
  for (uint32_t s = 0; s < HOST_GFX_RENDER_STATES; ++s)
    HostGfxRenderStateDefault(s, &m_state.renderStates[s], m_autoDepthSurface != nullptr);
  for (uint32_t stage = 0; stage < HOST_GFX_STAGES; ++stage) {
    for (uint32_t s = 0; s < HOST_GFX_SAMPLER_STATES; ++s)
      HostGfxSamplerStateDefault(s, &m_state.samplerStates[stage][s]);
    for (uint32_t s = 0; s < HOST_GFX_STAGE_STATES; ++s)
      HostGfxStageStateDefault(stage, s, &m_state.stageStates[stage][s]);
  }
  m_state.viewport = {0, 0, m_params.backBufferWidth, m_params.backBufferHeight, 0.0f, 1.0f};
  m_state.renderTarget = HostGfxResourceId(m_target);
  m_state.depthSurface = HostGfxResourceId(m_depth);
  m_inScene = false;
}

// Second half of construction, separate so that it can return a result. The renderer is told last,
// when the surfaces and the default state are in place.
HostGfxResult CHostGfxDevice::Start(const HostGfxPresentParams& params) {
  m_params = params;
  HostGfxResult r = MakeImplicit(params);
  if (r == HOST_GFX_OK) DefaultState();
  if (r == HOST_GFX_OK && m_render) r = m_render->Started(this, m_params, m_window);
  return r;
}

// Has no rule attached, so it answers on a lost device too. DEVICE_NOT_RESET tells the caller that
// Reset is the way forward.
HostGfxResult CHostGfxDevice::TestCooperativeLevel() {
  return Run(HostGfxOp::TestCooperativeLevel, {},
             [&] { return m_lost ? HOST_GFX_ERR_DEVICE_NOT_RESET : HOST_GFX_OK; });
}

// Rebuilds the surfaces and state for new parameters. Everything that can refuse the request for
// the caller's reasons is checked before the first change, so a bad parameter or a leftover
// reference leaves the bindings and surfaces as they were. The shader and declaration objects are
// in the managed pool, so references to them do not stand in the way.
HostGfxResult CHostGfxDevice::Reset(HostGfxPresentParams* params) {
  return Run(HostGfxOp::Reset, {params ? params->backBufferWidth : 0, params ? params->backBufferHeight : 0}, [&] {
    const HostGfxAdapterDesc* a = m_system->Adapter(m_adapter);
    if (HostGfxResult r = m_system->CheckPresent(*a, params); r != HOST_GFX_OK) return r;
    // Default-pool resources do not survive a reset: the caller must have let
    // go of every one, the device's own surfaces included.
    for (HostGfxResource* res : m_live)
      if (res->pool == HOST_GFX_POOL_DEFAULT && res->refs > 0) return HOST_GFX_ERR_INVALID_CALL;
    // Reached only when no default-pool resource has a caller reference, so the unbinding below
    // frees the ones that bindings alone kept alive. A surface taken from a default-pool texture
    // carries that pool as well and blocks the reset in the same way.
    m_params = *params;
    Bind(m_target, static_cast<HostGfxSurface*>(nullptr));
    Bind(m_depth, static_cast<HostGfxSurface*>(nullptr));
    DropImplicit();
    // DefaultState would clear these slots too, but by then the new surfaces exist. Clearing them
    // here lets the old default-pool resources go before their replacements are allocated.
    for (HostGfxTexture*& t : m_textures) Bind(t, static_cast<HostGfxTexture*>(nullptr));
    Bind(m_stream, static_cast<HostGfxBuffer*>(nullptr));
    Bind(m_indices, static_cast<HostGfxBuffer*>(nullptr));
    // Default-pool resources that only the bindings kept went with them.
    if (HostGfxResult r = MakeImplicit(*params); r != HOST_GFX_OK) return r;
    DefaultState();
    // This is the one place that ends the lost state.
    m_lost = false;
    return m_render ? m_render->Started(this, m_params, m_window) : HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::Present() {
  // Without a renderer a present on a device that is not lost simply succeeds; the executor has
  // still seen the call through Begin and End.
  return Run(HostGfxOp::Present, {}, [&] { return m_render ? m_render->Present(this, m_backBuffer) : HOST_GFX_OK; });
}

HostGfxResult CHostGfxDevice::EvictManagedResources() {
  // There is nothing to evict in this model. The call exists for the executor's record and for
  // results that Begin may return.
  return Run(HostGfxOp::EvictManagedResources, {}, [] { return HOST_GFX_OK; });
}

// A windowed device shows the adapter's current mode, while a full-screen one reports the mode
// built from its own present parameters.
HostGfxResult CHostGfxDevice::DisplayMode(HostGfxMode* out) {
  return Run(HostGfxOp::DisplayMode, {}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    const HostGfxAdapterDesc* a = m_system->Adapter(m_adapter);
    *out = m_params.windowed ? a->current
                             : HostGfxMode{m_params.backBufferWidth, m_params.backBufferHeight,
                                           m_params.fullScreenRefreshRate, m_params.backBufferFormat};
    return HOST_GFX_OK;
  });
}

void CHostGfxDevice::SetGammaRamp(const HostGfxGammaRamp& ramp) {
  Run(HostGfxOp::SetGammaRamp, {}, [&] {
    // The ramp is kept even without a renderer. The result of Run is dropped because the interface
    // returns nothing.
    m_gamma = ramp;
    if (m_render) m_render->GammaRamp(ramp);
    return HOST_GFX_OK;
  });
}

uint32_t CHostGfxDevice::AvailableTextureMemory() {
  uint32_t bytes = 0;
  Run(HostGfxOp::AvailableTextureMemory, {}, [&] {
    // Caps the 64-bit size to what the 32-bit result can carry, at 4095 MiB. An adapter with 8 GiB
    // (0x200000000) reports 0xFFF00000, where a plain cast would give 0.
    bytes = uint32_t(std::min<uint64_t>(m_system->Adapter(m_adapter)->videoMemory, 0xFFF00000u));
    return HOST_GFX_OK;
  });
  // Still 0 when Begin refused the call, since the body did not run.
  return bytes;
}

// Scenes do not nest: a second BeginScene without an EndScene fails and leaves the first scene
// open. Draws check m_inScene through RULE_SCENE.
HostGfxResult CHostGfxDevice::BeginScene() {
  return Run(HostGfxOp::BeginScene, {}, [&] {
    if (m_inScene) return HOST_GFX_ERR_INVALID_CALL;
    m_inScene = true;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::EndScene() {
  return Run(HostGfxOp::EndScene, {}, [&] {
    if (!m_inScene) return HOST_GFX_ERR_INVALID_CALL;
    m_inScene = false;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::Clear(uint32_t rectCount, const HostGfxRect* rects, uint32_t flags, uint32_t color,
                                    float z, uint32_t stencil) {
  return Run(HostGfxOp::Clear, {rectCount, flags, color, Bits(z), stencil}, [&] {
    // Three flag bits are known, and any higher bit is refused. A rectangle count needs an array,
    // while a count of zero with a null array is fine.
    if ((rectCount && !rects) || (flags & ~7u) || z < 0.0f || z > 1.0f) return HOST_GFX_ERR_INVALID_CALL;
    // This test must come before the format test below, which reads m_depth. Clearing just the
    // colour works without a depth surface.
    if ((flags & (HOST_GFX_CLEAR_ZBUFFER | HOST_GFX_CLEAR_STENCIL)) && !m_depth) return HOST_GFX_ERR_INVALID_CALL;
    if ((flags & HOST_GFX_CLEAR_STENCIL) && !HasStencil(m_depth->format)) return HOST_GFX_ERR_INVALID_CALL;
    return m_render ? m_render->Clear(Bindings(), rectCount, rects, flags, color, z, stencil) : HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetViewport(const HostGfxViewport& v) {
  return Run(HostGfxOp::SetViewport, {v.x, v.y, v.width, v.height, Bits(v.minZ), Bits(v.maxZ)}, [&] {
    const CHostGfxImage& target = m_target->Image();
    // The edges are added in 64 bits: x = 0xFFFFFFFF with width 2 would wrap to 1 and look as if
    // it fitted. The depth range is written as a negated condition so that a NaN, for which every
    // comparison is false, is refused. Equal minimum and maximum depths are allowed.
    if (v.width == 0 || v.height == 0 || uint64_t(v.x) + v.width > target.width ||
        uint64_t(v.y) + v.height > target.height || !(v.minZ >= 0.0f && v.minZ <= v.maxZ && v.maxZ <= 1.0f))
      return HOST_GFX_ERR_INVALID_CALL;
    m_state.viewport = v;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::GetViewport(HostGfxViewport* out) {
  return Run(HostGfxOp::GetViewport, {}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = m_state.viewport;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetClipPlane(uint32_t index, const float plane[4]) {
  return Run(HostGfxOp::SetClipPlane, {index}, [&] {
    if (index >= HOST_GFX_CLIP_PLANES || !plane) return HOST_GFX_ERR_INVALID_CALL;
    // The four values are copied, so the caller's array need not outlive the call. Only the index
    // goes into the call record.
    std::copy_n(plane, 4, m_state.clipPlanes[index].begin());
    return HOST_GFX_OK;
  });
}

// ---- Surfaces and targets ---------------------------------------------------------

uint8_t* HostGfxImageBits(CHostGfxImage& image) {
  // Allocates the host copy of an image on first use, zeroed. Targets and depth surfaces made
  // while a renderer exists start with no host memory, so a lock or read-back of one gets its
  // bytes here. An image that already has bytes is returned untouched.
  uint32_t pitch = 0;
  size_t bytes = 0;
  if (image.bits.empty() && image.format && HostGfxImageSize(*image.format, image.width, image.height, &pitch, &bytes))
    image.bits.assign(bytes, 0);
  return image.bits.data();
}

// Shared by the implicit surfaces and the public creation calls. It checks just the format and the
// size; usage, pool and sampling are the caller's to judge, and so is a null out, because a
// successful call writes through it.
HostGfxResult CHostGfxDevice::MakeSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t usage,
                                          uint32_t pool, uint32_t msType, uint32_t msQuality,
                                          HostGfxSurface** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  const HostGfxFormatInfo* info = HostGfxFindFormat(format);
  auto s = std::make_unique<HostGfxSurface>();
  CHostGfxImage& image = s->own;
  size_t bytes = 0;
  // The format must be known before anything reads it, and block-compressed formats cannot be
  // drawn to. HostGfxImageSize supplies the pitch and the byte count as well as the verdict.
  if (!info || (info->block && (usage & (HOST_GFX_USAGE_RENDER_TARGET | HOST_GFX_USAGE_DEPTH_STENCIL))) ||
      !HostGfxImageSize(*info, width, height, &image.pitch, &bytes))
    return HOST_GFX_ERR_INVALID_CALL;
  image.width = width;
  image.height = height;
  image.format = info;
  // The renderer holds a target's and a depth surface's pixels (zeroed when it makes them).
  if (!m_render || !(usage & (HOST_GFX_USAGE_RENDER_TARGET | HOST_GFX_USAGE_DEPTH_STENCIL)))
    image.bits.assign(bytes, 0);
  // The early return above drops the unique_ptr, so a rejected surface leaves no trace in the
  // device.
  s->pool = pool;
  s->usage = usage;
  s->format = format;
  s->msType = msType;
  s->msQuality = msQuality;
  *out = Adopt(std::move(s), HOST_GFX_RTYPE_SURFACE);
  return HOST_GFX_OK;
}

HostGfxResult CHostGfxDevice::BackBuffer(uint32_t index, HostGfxSurface** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::BackBuffer, {index}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = nullptr;
    if (index != 0) return HOST_GFX_ERR_INVALID_CALL;
    // The caller receives a reference of its own and must release it. An unreleased one keeps refs
    // above zero and makes Reset fail.
    HostGfxAddRef(*out = m_backBuffer);
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::DepthSurface(HostGfxSurface** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::DepthSurface, {}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = nullptr;
    // Having no depth surface is a normal state, so it has its own answer instead of INVALID_CALL.
    if (!m_depth) return HOST_GFX_ERR_NOT_FOUND;
    HostGfxAddRef(*out = m_depth);
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::RenderTarget(uint32_t index, HostGfxSurface** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::RenderTarget, {index}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = nullptr;
    // An index past the single target answers NOT_FOUND here, whereas SetRenderTarget and
    // BackBuffer answer INVALID_CALL for it.
    if (index != 0) return HOST_GFX_ERR_NOT_FOUND;
    HostGfxAddRef(*out = m_target);
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetRenderTarget(uint32_t index, HostGfxSurface* surface) {
  return Run(HostGfxOp::SetRenderTarget, {index, HostGfxResourceId(surface)}, [&] {
    // One target; it must be drawable and belong to this device.
    if (index != 0 || !surface || surface->device != this || !(surface->usage & HOST_GFX_USAGE_RENDER_TARGET))
      return HOST_GFX_ERR_INVALID_CALL;
    // The binding keeps the surface alive after the caller releases it. The id in m_state has to
    // change together with it, because the executor is given ids and the renderer is given
    // bindings.
    Bind(m_target, surface);
    m_state.renderTarget = surface->id;
    // A new target brings a viewport that covers it.
    const CHostGfxImage& image = surface->Image();
    // Any viewport set earlier is lost here, so callers have to set the target first and the
    // viewport afterwards.
    m_state.viewport = {0, 0, image.width, image.height, 0.0f, 1.0f};
    return HOST_GFX_OK;
  });
}

// Null is valid and takes the depth surface away. Depth and stencil clears then fail until another
// one is bound.
HostGfxResult CHostGfxDevice::SetDepthSurface(HostGfxSurface* surface) {
  return Run(HostGfxOp::SetDepthSurface, {HostGfxResourceId(surface)}, [&] {
    if (surface && (surface->device != this || !(surface->usage & HOST_GFX_USAGE_DEPTH_STENCIL)))
      return HOST_GFX_ERR_INVALID_CALL;
    Bind(m_depth, surface);
    m_state.depthSurface = HostGfxResourceId(surface);
    return HOST_GFX_OK;
  });
}

// Multisampling of a new target or depth surface: a type and quality the
// adapter offers.
static bool MultiSampleOffered(const HostGfxAdapterDesc& a, uint32_t type, uint32_t quality) {
  // Quality counts from zero, so an entry with qualityLevels 4 accepts 0 to 3. Without
  // multisampling, 0 is the one quality accepted.
  if (type == HOST_GFX_MULTISAMPLE_NONE) return quality == 0;
  for (const HostGfxMultiSample& m : a.multiSample)
    if (m.type == type && quality < m.qualityLevels) return true;
  return false;
}

HostGfxResult CHostGfxDevice::CreateDepthSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t msType,
                                                 uint32_t msQuality, uint32_t discard, HostGfxSurface** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  // The discard value goes into the call record and has no effect on the surface made here.
  return Run(HostGfxOp::CreateDepthSurface, {width, height, format, msType, msQuality, discard}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = nullptr;
    const HostGfxAdapterDesc& a = *m_system->Adapter(m_adapter);
    if (!(m_system->Uses(a, format) & HOST_GFX_SUPPORT_DEPTH_STENCIL) || !MultiSampleOffered(a, msType, msQuality))
      return HOST_GFX_ERR_INVALID_CALL;
    return MakeSurface(width, height, format, HOST_GFX_USAGE_DEPTH_STENCIL, HOST_GFX_POOL_DEFAULT, msType,
                       msQuality, out);
  });
}

HostGfxResult CHostGfxDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t msType,
                                                 uint32_t msQuality, uint32_t lockable, HostGfxSurface** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::CreateRenderTarget, {width, height, format, msType, msQuality, lockable}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = nullptr;
    const HostGfxAdapterDesc& a = *m_system->Adapter(m_adapter);
    if (!(m_system->Uses(a, format) & HOST_GFX_SUPPORT_RENDER_TARGET) || !MultiSampleOffered(a, msType, msQuality) ||
        (lockable && msType != HOST_GFX_MULTISAMPLE_NONE))
      return HOST_GFX_ERR_INVALID_CALL;
    HostGfxResult r = MakeSurface(width, height, format, HOST_GFX_USAGE_RENDER_TARGET, HOST_GFX_POOL_DEFAULT,
                                  msType, msQuality, out);
    // Written after creation, because MakeSurface knows nothing of locking. The combination of
    // lockable and multisampled has been refused above.
    if (r == HOST_GFX_OK) (*out)->lockable = lockable != 0;
    return r;
  });
}

HostGfxResult CHostGfxDevice::CreateOffscreenSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                                     HostGfxSurface** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::CreateOffscreenSurface, {width, height, format, pool}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = nullptr;
    if (pool != HOST_GFX_POOL_SYSTEM_MEM && pool != HOST_GFX_POOL_DEFAULT) return HOST_GFX_ERR_INVALID_CALL;
    HostGfxResult r = MakeSurface(width, height, format, 0, pool, HOST_GFX_MULTISAMPLE_NONE, 0, out);
    // Default-pool offscreen surfaces serve as ends of StretchCopy. Those in system memory can be
    // locked and can receive ReadRenderTarget.
    if (r == HOST_GFX_OK) (*out)->lockable = pool == HOST_GFX_POOL_SYSTEM_MEM;
    return r;
  });
}

// Copies a rectangle of one surface to a rectangle of another, scaling when their sizes differ.
// The formats need only have the same number of bytes per pixel, and the fallback loop moves those
// bytes without converting them.
HostGfxResult CHostGfxDevice::StretchCopy(HostGfxSurface* source, const HostGfxRect* sourceRect, HostGfxSurface* dest,
                                          const HostGfxRect* destRect, uint32_t filter) {
  return Run(HostGfxOp::StretchCopy, {HostGfxResourceId(source), HostGfxResourceId(dest), filter}, [&] {
    if (!source || !dest || source->device != this || dest->device != this || filter > HOST_GFX_FILTER_LINEAR)
      return HOST_GFX_ERR_INVALID_CALL;
    CHostGfxImage& from = source->Image();
    CHostGfxImage& to = dest->Image();
    // Both live in video memory; the destination takes no samples of its own;
    // neither is locked nor a depth surface; the formats agree.
    if (source->pool != HOST_GFX_POOL_DEFAULT || dest->pool != HOST_GFX_POOL_DEFAULT ||
        dest->msType != HOST_GFX_MULTISAMPLE_NONE || from.locked || to.locked || from.format->depth ||
        to.format->depth || from.format->bytes != to.format->bytes || from.format->block || source == dest ||
        !RectInside(sourceRect, from.width, from.height) || !RectInside(destRect, to.width, to.height))
      return HOST_GFX_ERR_INVALID_CALL;
    // Both pointers have passed RectInside, so null turns into the whole image.
    HostGfxRect s = WholeOr(sourceRect, from), d = WholeOr(destRect, to);
    if (m_render) return m_render->StretchCopy(source, s, dest, d, filter);
    // Nearest sample of the source for each destination pixel.
    uint32_t bpp = from.format->bytes;
    int64_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    for (int64_t y = 0; y < dh; ++y) {
      // Integer scaling that rounds down: stretching 4 source rows over 8 destination rows sends
      // row 5 to 5 * 4 / 8 = 2. As y stays below dh, the quotient stays below sh and the row stays
      // inside the source rectangle. Columns work the same way.
      int64_t sy = s.top + (y * sh) / dh;
      for (int64_t x = 0; x < dw; ++x) {
        int64_t sx = s.left + (x * sw) / dw;
        std::memcpy(&to.bits[size_t(d.top + y) * to.pitch + size_t(d.left + x) * bpp],
                    &from.bits[size_t(sy) * from.pitch + size_t(sx) * bpp], bpp);
      }
    }
    return HOST_GFX_OK;
  });
}

// Copies a whole target into system memory of the same size and the same format; nothing is scaled
// or converted. Callers that need either use StretchCopy into a matching target first.
HostGfxResult CHostGfxDevice::ReadRenderTarget(HostGfxSurface* target, HostGfxSurface* dest) {
  return Run(HostGfxOp::ReadRenderTarget, {HostGfxResourceId(target), HostGfxResourceId(dest)}, [&] {
    if (!target || !dest || target->device != this || dest->device != this) return HOST_GFX_ERR_INVALID_CALL;
    CHostGfxImage& from = target->Image();
    CHostGfxImage& to = dest->Image();
    // A multisampled target has to be resolved into a plain one first.
    if (!(target->usage & HOST_GFX_USAGE_RENDER_TARGET) || target->msType != HOST_GFX_MULTISAMPLE_NONE ||
        dest->pool != HOST_GFX_POOL_SYSTEM_MEM || from.width != to.width || from.height != to.height ||
        target->format != dest->format || from.locked || to.locked)
      return HOST_GFX_ERR_INVALID_CALL;
    if (m_render) return m_render->ReadBack(target, to);
    // With no renderer the host bytes are the only pixels there are, so a plain copy is the
    // read-back.
    to.bits = from.bits;
    return HOST_GFX_OK;
  });
}

// Serves surfaces and texture levels alike, so the type it reports is SURFACE even when the
// resource passed in is a texture.
static void Describe(const HostGfxResource& r, const CHostGfxImage& image, uint32_t msType, uint32_t msQuality,
                     HostGfxSurfaceDesc* out) {
  *out = {r.format, HOST_GFX_RTYPE_SURFACE, r.usage, r.pool, msType, msQuality, image.width, image.height};
}

HostGfxResult CHostGfxDevice::SurfaceDesc(HostGfxSurface* surface, HostGfxSurfaceDesc* out) {
  return Run(HostGfxOp::SurfaceDesc, {HostGfxResourceId(surface)}, [&] {
    if (!surface || !out) return HOST_GFX_ERR_INVALID_CALL;
    Describe(*surface, surface->Image(), surface->msType, surface->msQuality, out);
    return HOST_GFX_OK;
  });
}

// Common part of surface and texture locks. An image takes one lock at a time, and its rectangle
// and flags are remembered because the unlock decides from them what to send to the renderer.
// Callers check beforehand whether the resource may be locked at all.
HostGfxResult CHostGfxDevice::LockImage(CHostGfxImage& image, const HostGfxRect* rect, HostGfxLockedRect* out,
                                        uint32_t flags) {
  if (!out || image.locked || !RectInside(rect, image.width, image.height)) return HOST_GFX_ERR_INVALID_CALL;
  HostGfxRect r = WholeOr(rect, image);
  // Storing these before the block check does no harm: if that check fails, locked stays false and
  // the unlock functions do not get as far as reading them.
  image.lockRect = r;
  image.lockFlags = flags;
  size_t offset;
  if (image.format->block) {
    // Compressed images lock whole blocks.
    if ((r.left | r.top) & 3) return HOST_GFX_ERR_INVALID_CALL;
    // The pitch of a compressed image covers a row of 4x4 blocks, and bytes is the size of one
    // block. A lock at left 4, top 8 starts two pitches and one block into the data. A left or top
    // that is not a multiple of 4 has no address of its own and is refused above.
    offset = size_t(r.top / 4) * image.pitch + size_t(r.left / 4) * image.format->bytes;
  } else {
    // With a pitch of 1024 and 4 bytes per pixel, left 10 and top 2 give 2 * 1024 + 10 * 4 = 2088.
    offset = size_t(r.top) * image.pitch + size_t(r.left) * image.format->bytes;
  }
  image.locked = true;
  *out = {int32_t(image.pitch), HostGfxImageBits(image) + offset};
  return HOST_GFX_OK;
}

HostGfxResult CHostGfxDevice::LockSurface(HostGfxSurface* surface, HostGfxLockedRect* out, const HostGfxRect* rect,
                                          uint32_t flags) {
  return Run(HostGfxOp::LockSurface, {HostGfxResourceId(surface), flags}, [&] {
    if (!surface || surface->device != this) return HOST_GFX_ERR_INVALID_CALL;
    // A surface of a texture follows the texture's rules: outside the default pool, or dynamic. A
    // standalone one depends on its lockable flag, with the lockable depth format accepted
    // regardless of that flag.
    bool lockable = surface->parent
                        ? surface->pool != HOST_GFX_POOL_DEFAULT || (surface->usage & HOST_GFX_USAGE_DYNAMIC)
                        : surface->lockable || surface->format == HOST_GFX_FMT_D16_LOCKABLE;
    if (!lockable || surface->msType != HOST_GFX_MULTISAMPLE_NONE) return HOST_GFX_ERR_INVALID_CALL;
    // A target's pixels live with the executor: the lock sees what was drawn.
    if (m_render && !surface->Image().locked && (surface->usage & HOST_GFX_USAGE_RENDER_TARGET))
      if (HostGfxResult r = m_render->ReadBack(surface, surface->Image()); r != HOST_GFX_OK) return r;
    // The read-back above is skipped for an image that is already locked. It would overwrite what
    // the holder of that lock is writing, and LockImage refuses the second lock anyway.
    return LockImage(surface->Image(), rect, out, flags);
  });
}

HostGfxResult CHostGfxDevice::UnlockSurface(HostGfxSurface* surface) {
  return Run(HostGfxOp::UnlockSurface, {HostGfxResourceId(surface)}, [&] {
    if (!surface || !surface->Image().locked) return HOST_GFX_ERR_INVALID_CALL;
    CHostGfxImage& image = surface->Image();
    image.locked = false;
    // The renderer is sent the locked rectangle unless the lock was read-only or asked for no
    // dirty update. A caller using the latter has to name the changed parts of a texture itself
    // through AddDirtyRect.
    if (m_render && !(image.lockFlags & (HOST_GFX_LOCK_READ_ONLY | HOST_GFX_LOCK_NO_DIRTY_UPDATE))) {
      // Changes to a texture's surface are reported against the texture with its face and level,
      // since the pixels belong there. A standalone surface reports itself.
      if (surface->parent) m_render->ImageWritten(surface->parent, surface->face, surface->level, image.lockRect);
      else m_render->ImageWritten(surface, 0, 0, image.lockRect);
    }
    return HOST_GFX_OK;
  });
}

// ---- Textures ---------------------------------------------------------------------

HostGfxResult CHostGfxDevice::MakeTexture(uint32_t width, uint32_t height, uint32_t faces, uint32_t levels,
                                          uint32_t usage, uint32_t format, uint32_t pool, HostGfxTexture** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  if (!out) return HOST_GFX_ERR_INVALID_CALL;
  *out = nullptr;
  const HostGfxAdapterDesc& a = *m_system->Adapter(m_adapter);
  const HostGfxFormatInfo* info = HostGfxFindFormat(format);
  // Collects every capability the request needs. The test below demands all of these bits at once,
  // so a cube texture that is also a target needs a format offering both.
  uint32_t need = faces == 1 ? HOST_GFX_SUPPORT_TEXTURE : HOST_GFX_SUPPORT_CUBE_TEXTURE;
  if (usage & HOST_GFX_USAGE_RENDER_TARGET) need |= HOST_GFX_SUPPORT_RENDER_TARGET;
  bool pow2 = std::has_single_bit(width) && std::has_single_bit(height);
  // An adapter with the conditional capability is treated as taking sizes that are not powers of
  // two, without further conditions checked here.
  bool pow2Only = (a.caps.textureCaps & HOST_GFX_TEXCAPS_POW2) &&
                  !(a.caps.textureCaps & HOST_GFX_TEXCAPS_NONPOW2_CONDITIONAL);
  if (!info || (m_system->Uses(a, format) & need) != need || (usage & ~(HOST_GFX_USAGE_RENDER_TARGET |
      HOST_GFX_USAGE_DYNAMIC)) || width == 0 || height == 0 || width > a.caps.maxTextureWidth ||
      height > a.caps.maxTextureHeight || (pow2Only && !pow2) || pool > HOST_GFX_POOL_SYSTEM_MEM)
    return HOST_GFX_ERR_INVALID_CALL;
  // Targets and dynamic textures live in video memory only.
  if ((usage & (HOST_GFX_USAGE_RENDER_TARGET | HOST_GFX_USAGE_DYNAMIC)) && pool != HOST_GFX_POOL_DEFAULT)
    return HOST_GFX_ERR_INVALID_CALL;
  // Zero levels asks for the full chain and a larger count than the chain is refused. A 256x64
  // texture takes 1 to 9 levels, and 0 becomes 9.
  uint32_t chain = FullChain(width, height);
  if (levels == 0) levels = chain;
  if (levels > chain) return HOST_GFX_ERR_INVALID_CALL;
  auto t = std::make_unique<HostGfxTexture>();
  t->pool = pool;
  t->usage = usage;
  t->format = format;
  t->levels = levels;
  t->faces = faces;
  // One image for each level of each face, all in one array that Image(face, level) indexes.
  t->images.resize(size_t(faces) * levels);
  for (uint32_t f = 0; f < faces; ++f)
    for (uint32_t l = 0; l < levels; ++l) {
      CHostGfxImage& image = t->Image(f, l);
      size_t bytes = 0;
      // The shorter side reaches 1 first and stays there: level 7 of a 256x64 texture is 2x1,
      // because 64 >> 7 is 0.
      image.width = std::max(1u, width >> l);
      image.height = std::max(1u, height >> l);
      image.format = info;
      if (!HostGfxImageSize(*info, image.width, image.height, &image.pitch, &bytes))
        return HOST_GFX_ERR_INVALID_CALL;
      // Unlike MakeSurface, this keeps host bytes for render-target textures too, whether or not
      // there is a renderer.
      image.bits.assign(bytes, 0);
    }
  *out = Adopt(std::move(t), faces == 1 ? HOST_GFX_RTYPE_TEXTURE : HOST_GFX_RTYPE_CUBE_TEXTURE);
  return HOST_GFX_OK;
}

HostGfxResult CHostGfxDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                            uint32_t format, uint32_t pool, HostGfxTexture** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::CreateTexture, {width, height, levels, usage, format, pool},
             [&] { return MakeTexture(width, height, 1, levels, usage, format, pool, out); });
}

HostGfxResult CHostGfxDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                                uint32_t pool, HostGfxTexture** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::CreateCubeTexture, {edge, levels, usage, format, pool},
             [&] { return MakeTexture(edge, edge, HOST_GFX_CUBE_FACES, levels, usage, format, pool, out); });
}

HostGfxResult CHostGfxDevice::TextureDesc(HostGfxTexture* texture, uint32_t level, HostGfxSurfaceDesc* out) {
  return Run(HostGfxOp::TextureDesc, {HostGfxResourceId(texture), level}, [&] {
    if (!texture || !out || level >= texture->levels) return HOST_GFX_ERR_INVALID_CALL;
    // Face 0 stands for all faces, as every face is created with the same level sizes.
    Describe(*texture, texture->Image(0, level), HOST_GFX_MULTISAMPLE_NONE, 0, out);
    return HOST_GFX_OK;
  });
}

uint32_t CHostGfxDevice::TextureLevelCount(HostGfxTexture* texture) {
  uint32_t n = 0;
  Run(HostGfxOp::TextureLevelCount, {HostGfxResourceId(texture)}, [&] {
    // Null counts as 0 levels, and so does a call that Begin refused.
    n = texture ? texture->levels : 0;
    return HOST_GFX_OK;
  });
  return n;
}

HostGfxResult CHostGfxDevice::LockTexture(HostGfxTexture* texture, uint32_t face, uint32_t level,
                                          HostGfxLockedRect* out, const HostGfxRect* rect, uint32_t flags) {
  return Run(HostGfxOp::LockTexture, {HostGfxResourceId(texture), face, level, flags}, [&] {
    if (!texture || texture->device != this || face >= texture->faces || level >= texture->levels)
      return HOST_GFX_ERR_INVALID_CALL;
    bool dynamic = (texture->usage & HOST_GFX_USAGE_DYNAMIC) != 0;
    // A texture in the default pool can be locked only if it is dynamic, which rules out plain
    // render-target textures. Discarding the old contents is likewise reserved for dynamic
    // textures.
    if ((texture->pool == HOST_GFX_POOL_DEFAULT && !dynamic) || ((flags & HOST_GFX_LOCK_DISCARD) && !dynamic))
      return HOST_GFX_ERR_INVALID_CALL;
    return LockImage(texture->Image(face, level), rect, out, flags);
  });
}

HostGfxResult CHostGfxDevice::UnlockTexture(HostGfxTexture* texture, uint32_t face, uint32_t level) {
  return Run(HostGfxOp::UnlockTexture, {HostGfxResourceId(texture), face, level}, [&] {
    // Face and level are tested before the image is looked up, since they index the image array.
    if (!texture || face >= texture->faces || level >= texture->levels || !texture->Image(face, level).locked)
      return HOST_GFX_ERR_INVALID_CALL;
    CHostGfxImage& image = texture->Image(face, level);
    image.locked = false;
    if (m_render && !(image.lockFlags & (HOST_GFX_LOCK_READ_ONLY | HOST_GFX_LOCK_NO_DIRTY_UPDATE)))
      m_render->ImageWritten(texture, face, level, image.lockRect);
    return HOST_GFX_OK;
  });
}

// Marks part of a texture as changed without a lock. The host bytes are not touched; the renderer
// is told about the matching area on every level. Without a renderer just the arguments are
// checked.
HostGfxResult CHostGfxDevice::AddDirtyRect(HostGfxTexture* texture, uint32_t face, const HostGfxRect* rect) {
  return Run(HostGfxOp::AddDirtyRect, {HostGfxResourceId(texture), face}, [&] {
    if (!texture || face >= texture->faces || !RectInside(rect, texture->images[0].width, texture->images[0].height))
      return HOST_GFX_ERR_INVALID_CALL;
    // The rectangle is of level 0; every level sends its share.
    HostGfxRect r = WholeOr(rect, texture->images[0]);
    for (uint32_t level = 0; m_render && level < texture->levels; ++level) {
      const CHostGfxImage& image = texture->Image(face, level);
      // Left and top round down and right and bottom round up, so a partly covered texel is
      // included. A span from 5 to 10 becomes 2 to 5 on level 1 and 1 to 3 on level 2. The clamp
      // handles odd sizes: for width 5, a right edge of 5 gives 3 on level 1, but that level is
      // just 2 wide.
      int32_t round = (1 << level) - 1;   // the share's far edges round outwards
      HostGfxRect share{r.left >> level, r.top >> level,
                        int32_t(std::min<uint32_t>(image.width, uint32_t(r.right + round) >> level)),
                        int32_t(std::min<uint32_t>(image.height, uint32_t(r.bottom + round) >> level))};
      m_render->ImageWritten(texture, face, level, share);
    }
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::TextureSurface(HostGfxTexture* texture, uint32_t face, uint32_t level,
                                             HostGfxSurface** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::TextureSurface, {HostGfxResourceId(texture), face, level}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = nullptr;
    if (!texture || texture->device != this || face >= texture->faces || level >= texture->levels)
      return HOST_GFX_ERR_INVALID_CALL;
    // Each call makes a new surface object. It takes pool, usage and format from the texture, so
    // the checks on targets, locks and Reset treat it as they would the texture.
    auto s = std::make_unique<HostGfxSurface>();
    s->pool = texture->pool;
    s->usage = texture->usage;
    s->format = texture->format;
    s->face = face;
    s->level = level;
    HostGfxSurface* surface = Adopt(std::move(s), HOST_GFX_RTYPE_SURFACE);
    // The parent is set and held after Adopt, which may throw. Holding earlier would leave the
    // texture with a hold that nobody gives back. Once held, the texture outlives its own last
    // release for as long as this surface exists.
    surface->parent = texture;
    Hold(texture);
    *out = surface;
    return HOST_GFX_OK;
  });
}

uint32_t CHostGfxDevice::SetTextureLod(HostGfxTexture* texture, uint32_t lod) {
  uint32_t old = 0;
  Run(HostGfxOp::SetTextureLod, {HostGfxResourceId(texture), lod}, [&] {
    // Only managed textures keep a level of detail.
    if (!texture || texture->pool != HOST_GFX_POOL_MANAGED) return HOST_GFX_ERR_INVALID_CALL;
    old = texture->lod;
    // Clamps to the smallest level: with 10 levels, a request for 12 stores 9. A texture has at
    // least one level, so the subtraction does not wrap.
    texture->lod = std::min(lod, texture->levels - 1);
    return HOST_GFX_OK;
  });
  // The previous value, or 0 when the call was refused; the two cannot be told apart from the
  // result.
  return old;
}

uint32_t CHostGfxDevice::SetPriority(HostGfxTexture* texture, uint32_t priority) {
  uint32_t old = 0;
  Run(HostGfxOp::SetPriority, {HostGfxResourceId(texture), priority}, [&] {
    if (!texture || texture->pool != HOST_GFX_POOL_MANAGED) return HOST_GFX_ERR_INVALID_CALL;
    old = texture->priority;
    // The model just stores the number and hands back the old one; the renderer is not told.
    texture->priority = priority;
    return HOST_GFX_OK;
  });
  return old;
}

void CHostGfxDevice::Preload(HostGfxTexture* texture) {
  Run(HostGfxOp::Preload, {HostGfxResourceId(texture)}, [&] {
    // A hint that reports success whatever it is given. Unsuitable textures are skipped silently,
    // among them system-memory ones, which SetTexture would refuse as well.
    if (m_render && texture && texture->device == this && texture->pool != HOST_GFX_POOL_SYSTEM_MEM)
      m_render->Preload(texture);
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetTexture(uint32_t stage, HostGfxTexture* texture) {
  return Run(HostGfxOp::SetTexture, {stage, HostGfxResourceId(texture)}, [&] {
    // System-memory textures cannot be sampled.
    if (stage >= HOST_GFX_STAGES ||
        (texture && (texture->device != this || texture->pool == HOST_GFX_POOL_SYSTEM_MEM)))
      return HOST_GFX_ERR_INVALID_CALL;
    // Null clears the stage. The slot keeps the texture alive and the id describes it to the
    // executor, so the two must change together.
    Bind(m_textures[stage], texture);
    m_state.textures[stage] = HostGfxResourceId(texture);
    return HOST_GFX_OK;
  });
}

// ---- Buffers ----------------------------------------------------------------------

HostGfxResult CHostGfxDevice::MakeBuffer(uint32_t type, uint32_t bytes, uint32_t usage, uint32_t format,
                                         uint32_t pool, HostGfxBuffer** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  if (!out) return HOST_GFX_ERR_INVALID_CALL;
  *out = nullptr;
  constexpr uint32_t known = HOST_GFX_USAGE_WRITE_ONLY | HOST_GFX_USAGE_SOFTWARE_PROCESSING | HOST_GFX_USAGE_DYNAMIC;
  // Dynamic buffers live in video memory; the size limit keeps a bad count
  // from becoming a huge allocation.
  if (bytes == 0 || bytes > (256u << 20) || (usage & ~known) || pool > HOST_GFX_POOL_SYSTEM_MEM ||
      ((usage & HOST_GFX_USAGE_DYNAMIC) && pool == HOST_GFX_POOL_MANAGED))
    return HOST_GFX_ERR_INVALID_CALL;
  if (type == HOST_GFX_RTYPE_INDEX_BUFFER && format != HOST_GFX_FMT_INDEX16 && format != HOST_GFX_FMT_INDEX32)
    return HOST_GFX_ERR_INVALID_CALL;
  auto b = std::make_unique<HostGfxBuffer>();
  b->pool = pool;
  b->usage = usage;
  // The same argument means two things: an index format here, a vertex format code for a vertex
  // buffer. CheckDraw reads format to learn the index size.
  if (type == HOST_GFX_RTYPE_INDEX_BUFFER) b->format = format;
  else b->fvf = format;
  b->bytes.assign(bytes, 0);
  *out = Adopt(std::move(b), type);
  return HOST_GFX_OK;
}

HostGfxResult CHostGfxDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                                 HostGfxBuffer** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::CreateVertexBuffer, {bytes, usage, fvf, pool},
             [&] { return MakeBuffer(HOST_GFX_RTYPE_VERTEX_BUFFER, bytes, usage, fvf, pool, out); });
}

HostGfxResult CHostGfxDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                                                HostGfxBuffer** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::CreateIndexBuffer, {bytes, usage, format, pool},
             [&] { return MakeBuffer(HOST_GFX_RTYPE_INDEX_BUFFER, bytes, usage, format, pool, out); });
}

// Hands out a pointer straight into the buffer's own bytes, with one lock at a time. The buffer
// cannot be drawn from until it is unlocked, because CheckDraw refuses locked buffers.
HostGfxResult CHostGfxDevice::LockBuffer(HostGfxBuffer* buffer, uint32_t offset, uint32_t bytes, void** out,
                                         uint32_t flags) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::LockBuffer, {HostGfxResourceId(buffer), offset, bytes, flags}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = nullptr;
    if (!buffer || buffer->device != this || buffer->locked) return HOST_GFX_ERR_INVALID_CALL;
    uint64_t size = buffer->bytes.size();
    // Zero bytes means up to the end: a 1000-byte buffer locked at offset 200 gives lockBytes 800.
    // The sum is 64-bit, so offset 0xFFFFFFF0 plus 32 is seen as too large rather than wrapping to
    // 16.
    uint64_t end = bytes == 0 ? size : uint64_t(offset) + bytes;
    if (offset >= size || end > size) return HOST_GFX_ERR_INVALID_CALL;
    // Discarding and appending are promises only a dynamic buffer can take.
    if ((flags & (HOST_GFX_LOCK_DISCARD | HOST_GFX_LOCK_NO_OVERWRITE)) && !(buffer->usage & HOST_GFX_USAGE_DYNAMIC))
      return HOST_GFX_ERR_INVALID_CALL;
    buffer->locked = true;
    buffer->lockOffset = offset;
    buffer->lockBytes = uint32_t(end - offset);
    buffer->lockFlags = flags;
    *out = buffer->bytes.data() + offset;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::UnlockBuffer(HostGfxBuffer* buffer) {
  return Run(HostGfxOp::UnlockBuffer, {HostGfxResourceId(buffer)}, [&] {
    if (!buffer || !buffer->locked) return HOST_GFX_ERR_INVALID_CALL;
    buffer->locked = false;
    // The locked range and flags stay in the buffer after the unlock, so they are still readable
    // when the renderer is called.
    if (m_render && !(buffer->lockFlags & HOST_GFX_LOCK_READ_ONLY)) m_render->BufferWritten(buffer);
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetStreamSource(uint32_t stream, HostGfxBuffer* buffer, uint32_t offset,
                                              uint32_t stride) {
  return Run(HostGfxOp::SetStreamSource, {stream, HostGfxResourceId(buffer), offset, stride}, [&] {
    // The back end feeds one stream.
    if (stream != 0 || (buffer && (buffer->device != this || buffer->type != HOST_GFX_RTYPE_VERTEX_BUFFER ||
                                   offset >= buffer->bytes.size())))
      return HOST_GFX_ERR_INVALID_CALL;
    // Null unbinds the stream. A stride of 0 is accepted here, but CheckDraw then refuses to draw
    // from the stream.
    Bind(m_stream, buffer);
    m_state.stream0 = {HostGfxResourceId(buffer), offset, stride};
    return HOST_GFX_OK;
  });
}

// The index size comes from the buffer's own format, so there is nothing else to record with the
// binding.
HostGfxResult CHostGfxDevice::SetIndices(HostGfxBuffer* buffer) {
  return Run(HostGfxOp::SetIndices, {HostGfxResourceId(buffer)}, [&] {
    if (buffer && (buffer->device != this || buffer->type != HOST_GFX_RTYPE_INDEX_BUFFER))
      return HOST_GFX_ERR_INVALID_CALL;
    Bind(m_indices, buffer);
    m_state.indices = HostGfxResourceId(buffer);
    return HOST_GFX_OK;
  });
}

// ---- Vertex input, states, shaders ------------------------------------------------

HostGfxResult CHostGfxDevice::SetFvf(uint32_t code) {
  return Run(HostGfxOp::SetFvf, {code}, [&] {
    // A vertex format code and a declaration exclude each other; setting one clears the other, so
    // a draw has a single description of its vertices.
    Bind(m_decl, static_cast<HostGfxDecl*>(nullptr));
    m_state.fvf = code;
    m_state.decl = 0;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::CreateDecl(const HostGfxVertexElement* elements, HostGfxDecl** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  // Counted before Run because the count is part of the call record. The scan stops at the end
  // marker or at the limit, and reaching the limit means no marker was found, which the body
  // refuses.
  uint32_t count = 0;
  while (elements && count < HOST_GFX_DECL_MAX && elements[count].stream != HOST_GFX_DECL_END_STREAM) ++count;
  return Run(HostGfxOp::CreateDecl, {count}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = nullptr;
    if (!elements || count == HOST_GFX_DECL_MAX) return HOST_GFX_ERR_INVALID_CALL;
    for (uint32_t i = 0; i < count; ++i) {
      const HostGfxVertexElement& e = elements[i];
      // Offsets must be multiples of 4. The stream number may be anything below 16, although
      // SetStreamSource binds stream 0 alone.
      if (e.stream >= 16 || e.type >= HOST_GFX_DECLTYPE_UNUSED || e.usage > HOST_GFX_DECLUSAGE_SAMPLE ||
          e.method > 6 || (e.offset & 3))
        return HOST_GFX_ERR_INVALID_CALL;
      for (uint32_t j = 0; j < i; ++j)   // one element per usage and index
        if (elements[j].usage == e.usage && elements[j].usageIndex == e.usageIndex) return HOST_GFX_ERR_INVALID_CALL;
    }
    auto d = std::make_unique<HostGfxDecl>();
    d->pool = HOST_GFX_POOL_MANAGED;   // survives a reset
    // The end marker is left out; the vector's size gives the number of elements.
    d->elements.assign(elements, elements + count);
    *out = Adopt(std::move(d), HOST_GFX_KIND_DECL);
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetDecl(HostGfxDecl* decl) {
  return Run(HostGfxOp::SetDecl, {HostGfxResourceId(decl)}, [&] {
    if (decl && (decl->device != this || decl->type != HOST_GFX_KIND_DECL)) return HOST_GFX_ERR_INVALID_CALL;
    // Null is accepted and leaves neither a declaration nor a format code, so draws fail until one
    // of them is set.
    Bind(m_decl, decl);
    m_state.decl = HostGfxResourceId(decl);
    m_state.fvf = 0;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetRenderState(uint32_t state, uint32_t value) {
  return Run(HostGfxOp::SetRenderState, {state, value}, [&] {
    // The defaults function doubles as the list of known states and returns false for any other.
    // It must run before the array is indexed, because state comes unchecked from the caller. The
    // default value itself is thrown away.
    uint32_t unused;
    if (!HostGfxRenderStateDefault(state, &unused, false)) return HOST_GFX_ERR_INVALID_CALL;
    m_state.renderStates[state] = value;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::GetRenderState(uint32_t state, uint32_t* out) {
  return Run(HostGfxOp::GetRenderState, {state}, [&] {
    uint32_t unused;
    if (!out || !HostGfxRenderStateDefault(state, &unused, false)) return HOST_GFX_ERR_INVALID_CALL;
    *out = m_state.renderStates[state];
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) {
  return Run(HostGfxOp::SetSamplerState, {sampler, state, value}, [&] {
    uint32_t unused;
    // The stage limit and the state check together guard both indices of the array.
    if (sampler >= HOST_GFX_STAGES || !HostGfxSamplerStateDefault(state, &unused)) return HOST_GFX_ERR_INVALID_CALL;
    m_state.samplerStates[sampler][state] = value;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetStageState(uint32_t stage, uint32_t state, uint32_t value) {
  return Run(HostGfxOp::SetStageState, {stage, state, value}, [&] {
    uint32_t unused;
    if (stage >= HOST_GFX_STAGES || !HostGfxStageStateDefault(stage, state, &unused))
      return HOST_GFX_ERR_INVALID_CALL;
    m_state.stageStates[stage][state] = value;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetMaterial(const HostGfxMaterial& material) {
  return Run(HostGfxOp::SetMaterial, {}, [&] {
    // The material lies outside m_state, so it is not part of what End receives for a draw.
    m_material = material;
    return HOST_GFX_OK;
  });
}

// Checks a token stream, works out which constant registers it reads, and stores a copy. The
// shader object is adopted only when every check has passed, so a refused stream leaves nothing
// behind.
HostGfxResult CHostGfxDevice::MakeShader(uint32_t kind, const uint32_t* tokens, uint32_t count,
                                         HostGfxShader** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  if (!out) return HOST_GFX_ERR_INVALID_CALL;
  *out = nullptr;
  // Two tokens are the least a stream can have: the version and the end marker.
  if (!tokens || count < 2 || count > HOST_GFX_SHADER_MAX_TOKENS) return HOST_GFX_ERR_INVALID_CALL;
  // The version token names the kind and a version the adapter runs.
  const HostGfxCaps& caps = m_system->Adapter(m_adapter)->caps;
  bool pixel = kind == HOST_GFX_KIND_PIXEL_SHADER;
  // The upper half of a version token names the kind and the lower half the version. 0xFFFE0101
  // passes on an adapter with vertex limit 0xFFFE0300, since 0x0101 is not above 0x0300. An
  // adapter whose own limit lacks the marker runs no shaders of that kind and refuses them all.
  uint32_t high = pixel ? 0xFFFF0000u : 0xFFFE0000u;
  uint32_t limit = pixel ? caps.pixelShaderVersion : caps.vertexShaderVersion;
  if ((tokens[0] & 0xFFFF0000u) != high || (limit & 0xFFFF0000u) != high || (tokens[0] & 0xFFFF) > (limit & 0xFFFF))
    return HOST_GFX_ERR_INVALID_CALL;
  // Then the whole stream, as the platform checks it: instructions, register
  // files, limits, and the end token closing the stream exactly.
  if (!HostGfxShaderValidate(tokens, count, pixel,
                             HostGfxShaderLimitsFor(tokens[0], pixel ? HOST_GFX_PS_CONSTANTS : caps.maxVertexShaderConst),
                             nullptr, nullptr))
    return HOST_GFX_ERR_INVALID_CALL;
  // The constant registers read: the constant registers read: in these versions every
  // parameter token has bit 31 set and instruction tokens have it clear, so
  // no operand counts are needed; a definition's four literals are skipped.
  auto s = std::make_unique<HostGfxShader>();
  uint32_t registers = pixel ? HOST_GFX_PS_CONSTANTS : HOST_GFX_VS_CONSTANTS;
  uint32_t i = 1;
  // Set by each instruction token and used by the operands after it. A four-row matrix instruction
  // that names register 5 therefore marks 5 to 8.
  uint32_t rows = 1;   // registers a constant operand of the current instruction reads
  while (i < count && tokens[i] != HOST_GFX_SHADER_END) {
    uint32_t t = tokens[i];
    if (!(t & 0x80000000u)) {
      uint32_t opcode = t & 0xFFFF;
      // The comment's length in tokens sits in bits 16 to 30, so 0x0003FFFE skips three. Skipping
      // matters for definitions as well: a literal such as -1.0f is 0xBF800000, has bit 31 set,
      // and would be taken for an operand.
      if (opcode == 0xFFFE) i += (t >> 16) & 0x7FFF;    // comment
      else if (opcode == 0x51) i += 5;                  // definition: destination and four literals
      // A matrix instruction reads a row from each register after the one named.
      rows = opcode == HOST_GFX_OP_M4X4 || opcode == HOST_GFX_OP_M3X4   ? 4
             : opcode == HOST_GFX_OP_M4X3 || opcode == HOST_GFX_OP_M3X3 ? 3
             : opcode == HOST_GFX_OP_M3X2                               ? 2
                                                                        : 1;
    } else if ((((t >> 28) & 7) | ((t >> 8) & 0x18)) == 2) {   // a constant register
      // The register type is split over bits 28 to 30 and bits 11 to 12, and type 2 is a constant.
      // 0xA0E40005 is type 2 with number 5 in its low 11 bits. With bit 13 set the register is
      // chosen at run time, so every one counts as read.
      if (t & (1u << 13)) s->constantsRead.set();       // relative: any of them
      else
        for (uint32_t r = t & 0x7FF; r < (t & 0x7FF) + rows && r < registers; ++r) s->constantsRead.set(r);
    }
    ++i;
  }
  // The end marker must be the last token. An earlier marker stops i short of count - 1, while a
  // missing one, or a skip past the end, leaves i at count or beyond.
  if (i != count - 1) return HOST_GFX_ERR_INVALID_CALL;
  // A stream the drawing executor cannot express fails here, as a driver
  // refuses what it cannot run, so callers fall back at creation.
  if (m_render && !m_render->CanRun(tokens, count, pixel)) return HOST_GFX_ERR_INVALID_CALL;
  s->pool = HOST_GFX_POOL_MANAGED;   // survives a reset
  // The shader keeps its own copy, so the caller may free the tokens after the call.
  s->tokens.assign(tokens, tokens + count);
  *out = Adopt(std::move(s), kind);
  return HOST_GFX_OK;
}

HostGfxResult CHostGfxDevice::CreateVertexShader(const uint32_t* tokens, uint32_t count, HostGfxShader** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  // The first token is read for the call record before MakeShader has checked anything, hence the
  // guard against a null pointer and an empty stream.
  return Run(HostGfxOp::CreateVertexShader, {count, tokens && count ? tokens[0] : 0},
             [&] { return MakeShader(HOST_GFX_KIND_VERTEX_SHADER, tokens, count, out); });
}

HostGfxResult CHostGfxDevice::CreatePixelShader(const uint32_t* tokens, uint32_t count, HostGfxShader** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::CreatePixelShader, {count, tokens && count ? tokens[0] : 0},
             [&] { return MakeShader(HOST_GFX_KIND_PIXEL_SHADER, tokens, count, out); });
}

HostGfxResult CHostGfxDevice::SetVertexShader(HostGfxShader* shader) {
  return Run(HostGfxOp::SetVertexShader, {HostGfxResourceId(shader)}, [&] {
    if (shader && (shader->device != this || shader->type != HOST_GFX_KIND_VERTEX_SHADER))
      return HOST_GFX_ERR_INVALID_CALL;
    Bind(m_vs, shader);
    m_state.vertexShader = HostGfxResourceId(shader);
    // The set of registers read travels with the draw state beside the constants themselves. With
    // no shader bound it is empty.
    m_state.vertexConstantsRead = shader ? shader->constantsRead : std::bitset<HOST_GFX_VS_CONSTANTS>();
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxDevice::SetPixelShader(HostGfxShader* shader) {
  return Run(HostGfxOp::SetPixelShader, {HostGfxResourceId(shader)}, [&] {
    if (shader && (shader->device != this || shader->type != HOST_GFX_KIND_PIXEL_SHADER))
      return HOST_GFX_ERR_INVALID_CALL;
    Bind(m_ps, shader);
    m_state.pixelShader = HostGfxResourceId(shader);
    m_state.pixelConstantsRead.reset();
    // A shader's set is sized for the vertex registers, so it is copied bit by bit up to the pixel
    // limit. That also trims the set of a shader with relative addressing, where every bit is on.
    for (uint32_t r = 0; shader && r < HOST_GFX_PS_CONSTANTS; ++r) m_state.pixelConstantsRead[r] = shader->constantsRead[r];
    return HOST_GFX_OK;
  });
}

// Start and count are in registers of four floats, so a file of N floats has N / 4 of them. With
// 256 registers, start 250 takes a count of 6 but not 7. The sum is 64-bit so that it cannot wrap,
// and a range that does not fit is refused whole. A count of zero copies nothing and may come with
// a null pointer.
template <size_t N>
static HostGfxResult SetConstants(std::array<float, N>& file, uint32_t start, const float* values, uint32_t count) {
  if (uint64_t(start) + count > N / 4 || (count && !values)) return HOST_GFX_ERR_INVALID_CALL;
  std::copy(values, values + size_t(count) * 4, file.begin() + size_t(start) * 4);
  return HOST_GFX_OK;
}

HostGfxResult CHostGfxDevice::SetVertexConstants(uint32_t start, const float* values, uint32_t count) {
  return Run(HostGfxOp::SetVertexConstants, {start, count},
             [&] { return SetConstants(m_state.vertexConstants, start, values, count); });
}

HostGfxResult CHostGfxDevice::SetPixelConstants(uint32_t start, const float* values, uint32_t count) {
  return Run(HostGfxOp::SetPixelConstants, {start, count},
             [&] { return SetConstants(m_state.pixelConstants, start, values, count); });
}

// ---- Draws ------------------------------------------------------------------------

HostGfxResult CHostGfxDevice::CheckDraw(uint32_t type, uint32_t primitives, bool indexed, uint32_t firstVertex,
                                        uint32_t vertices, uint32_t startIndex) {
  uint64_t count = HostGfxVerticesOf(type, primitives);
  // The vertices need a description, either a format code or a declaration.
  if (count == 0 || (m_state.fvf == 0 && !m_decl)) return HOST_GFX_ERR_INVALID_CALL;
  if (vertices == 0) vertices = uint32_t(std::min<uint64_t>(count, UINT32_MAX));
  // Every vertex and index the draw reads lies inside its unlocked buffer.
  if (!m_stream || m_stream->locked || m_state.stream0.stride == 0) return HOST_GFX_ERR_INVALID_CALL;
  // The first byte past the vertices read. Two listed triangles from vertex 10 with stride 32 and
  // offset 0 end at (10 + 6) * 32 = 512.
  uint64_t end = m_state.stream0.offset + (uint64_t(firstVertex) + vertices) * m_state.stream0.stride;
  if (end > m_stream->bytes.size()) return HOST_GFX_ERR_INVALID_CALL;
  if (indexed) {
    if (!m_indices || m_indices->locked) return HOST_GFX_ERR_INVALID_CALL;
    // Indices take 4 or 2 bytes. Two listed triangles from index 6 need (6 + 6) * 2 = 24 bytes in
    // a 16-bit buffer.
    uint64_t size = m_indices->format == HOST_GFX_FMT_INDEX32 ? 4 : 2;
    if ((uint64_t(startIndex) + count) * size > m_indices->bytes.size()) return HOST_GFX_ERR_INVALID_CALL;
  }
  return HOST_GFX_OK;
}

HostGfxResult CHostGfxDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) {
  return Run(HostGfxOp::DrawPrimitive, {type, startVertex, primitives}, [&] {
    HostGfxResult r = CheckDraw(type, primitives, false, startVertex, 0, 0);
    // Without a renderer a valid draw ends here with OK, and Run still passes the state to the
    // executor.
    if (r != HOST_GFX_OK || !m_render) return r;
    return m_render->Draw(Bindings(), {type, primitives, startVertex, false, 0, 0, 0, 0, nullptr, 0});
  });
}

HostGfxResult CHostGfxDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                                   uint32_t vertices, uint32_t startIndex, uint32_t primitives) {
  // The base vertex is signed. It is narrowed to 32 bits before widening, so -4 is recorded as
  // 0xFFFFFFFC and not as a sign-extended 64-bit value.
  return Run(HostGfxOp::DrawIndexedPrimitive,
             {type, uint64_t(uint32_t(baseVertex)), minIndex, vertices, startIndex, primitives}, [&] {
               // A negative base is fine as long as the lowest vertex is not: base -4 with lowest
               // index 10 starts at vertex 6. The sum is 64-bit so both ends of the range can be
               // tested before the cast.
               int64_t first = int64_t(baseVertex) + minIndex;
               // Zero vertices must be refused here, because CheckDraw would read it as a request
               // to derive the number.
               if (first < 0 || first > UINT32_MAX || vertices == 0) return HOST_GFX_ERR_INVALID_CALL;
               HostGfxResult r = CheckDraw(type, primitives, true, uint32_t(first), vertices, startIndex);
               if (r != HOST_GFX_OK || !m_render) return r;
               return m_render->Draw(Bindings(), {type, primitives, 0, true, baseVertex, minIndex, vertices,
                                                  startIndex, nullptr, 0});
             });
}

// Draws straight from caller memory, so CheckDraw with its buffer checks does not apply and the
// few tests that remain are made here. The length of the caller's memory is not known to the
// device; it must cover the vertices the primitive count needs at the given stride.
HostGfxResult CHostGfxDevice::DrawUserPrimitive(uint32_t type, uint32_t primitives, const void* vertices,
                                                uint32_t stride) {
  HostGfxResult r = Run(HostGfxOp::DrawUserPrimitive, {type, primitives, stride}, [&] {
    if (HostGfxVerticesOf(type, primitives) == 0 || !vertices || stride == 0 || (m_state.fvf == 0 && !m_decl))
      return HOST_GFX_ERR_INVALID_CALL;
    // Drawing from caller memory leaves no stream behind; the draw itself
    // shows the caller's stride.
    Bind(m_stream, static_cast<HostGfxBuffer*>(nullptr));
    // Run passes m_state to End after the body returns, so the stride has to stay in place until
    // then. The offset and buffer id are zero because no buffer is involved.
    m_state.stream0 = {0, 0, stride};
    if (!m_render) return HOST_GFX_OK;
    return m_render->Draw(Bindings(), {type, primitives, 0, false, 0, 0, 0, 0, vertices, stride});
  });
  // Done outside Run, after the executor has seen the draw. The next DrawPrimitive needs a new
  // SetStreamSource, since the stream was unbound as well.
  if (r == HOST_GFX_OK) m_state.stream0.stride = 0;
  return r;
}
