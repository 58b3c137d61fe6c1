// The adapter side and the process's choice of executor.
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Gfx/HostGfxInternal.h"

#include <new>

namespace {

// The program's own executor draws with OpenGL: on the game window when a
// display is there, offscreen into the window's back buffer when not. One
// executor serves the process and lives as long as it, since adapter objects
// and devices made over it may be released at any time before exit. Null
// when no context can be made: the program then draws nothing.
HostGfx* OpenProgramExecutor() {
  // The static is initialised on the first call only, so a failed creation is remembered as null
  // and not tried again. Calling release() gives up ownership, so no destructor tears the executor
  // down at exit.
  static HostGfxExecutor* executor = HostGfxGlCreate().release();
  return executor ? HostGfxOpenWith(executor) : nullptr;
}

// Null means the program's own OpenGL executor is used.
HostGfxOpener g_opener = nullptr;

}  // namespace

// The opener is looked up on each call, so a change affects later opens only. While one is set,
// the OpenGL executor isn't created through here.
HostGfx* HostGfxOpen() { return g_opener ? g_opener() : OpenProgramExecutor(); }

// Hands back the previous opener so that a caller can put it back afterwards; passing null returns
// to the program's own executor.
HostGfxOpener HostGfxSetOpener(HostGfxOpener opener) {
  HostGfxOpener old = g_opener;
  g_opener = opener;
  return old;
}

// The object must come from new, because Release ends it with delete this.
HostGfx* HostGfxOpenWith(HostGfxExecutor* executor) { return new CHostGfxSystem(executor); }

// Brackets each operation between the executor's Begin and End. The body runs only if Begin
// answers OK; otherwise Begin's result becomes the call's result, which lets an executor make any
// operation fail. End is reached either way. A bad_alloc from the body becomes an ordinary error
// code, while any other exception would pass through and skip End.
template <class Body>
HostGfxResult CHostGfxSystem::Run(HostGfxOp op, std::initializer_list<uint64_t> args, Body&& body) {
  HostGfxCall call{op, 0, {}, HOST_GFX_OK};
  size_t i = 0;
  // The args array must have room for the longest list passed in, which in these methods is
  // CheckFormat's six values.
  for (uint64_t a : args) call.args[i++] = a;
  HostGfxResult r = m_exec->Begin(call);
  if (r == HOST_GFX_OK) {
    try {
      r = body();
    } catch (const std::bad_alloc&) {
      r = HOST_GFX_ERR_OUT_OF_MEMORY;
    }
  }
  // Stored before End so that the executor sees the final outcome, including a refusal by Begin or
  // a failed allocation.
  call.result = r;
  m_exec->End(call, nullptr);
  return r;
}

// The count is copied to a local because m_refs no longer exists once the object has deleted
// itself.
uint32_t CHostGfxSystem::Release() {
  uint32_t left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// Returns null for an index past the end, which callers must test. The pointer leads into the
// executor's own list and is good only while that list stays unchanged.
const HostGfxAdapterDesc* CHostGfxSystem::Adapter(uint32_t adapter) const {
  const auto& all = m_exec->Adapters();
  return adapter < all.size() ? &all[adapter] : nullptr;
}

// A format the adapter doesn't list yields 0, so any test for a support bit fails without a
// separate lookup check.
uint32_t CHostGfxSystem::Uses(const HostGfxAdapterDesc& a, uint32_t format) const {
  for (const HostGfxFormatSupport& f : a.formats)
    if (f.format == format) return f.uses;
  return 0;
}

uint32_t CHostGfxSystem::AdapterCount() {
  // Stays 0 if Begin refuses the call, since the body that fills it is then skipped.
  uint32_t n = 0;
  Run(HostGfxOp::AdapterCount, {}, [&] {
    n = uint32_t(m_exec->Adapters().size());
    return HOST_GFX_OK;
  });
  return n;
}

HostGfxResult CHostGfxSystem::AdapterIdentifier(uint32_t adapter, uint32_t flags, HostGfxAdapterId* out) {
  return Run(HostGfxOp::AdapterIdentifier, {adapter, flags}, [&] {
    const HostGfxAdapterDesc* a = Adapter(adapter);
    // Arguments are checked inside the body, so even a bad call passes through Begin and End.
    if (!a || !out) return HOST_GFX_ERR_INVALID_CALL;
    *out = a->id;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxSystem::DeviceCaps(uint32_t adapter, uint32_t deviceType, HostGfxCaps* out) {
  return Run(HostGfxOp::DeviceCaps, {adapter, deviceType}, [&] {
    const HostGfxAdapterDesc* a = Adapter(adapter);
    if (!a || !out) return HOST_GFX_ERR_INVALID_CALL;
    // A wrong device type on a real adapter is reported as not available, while a bad adapter
    // index or null output is an invalid call.
    if (deviceType != a->caps.deviceType) return HOST_GFX_ERR_NOT_AVAILABLE;
    *out = a->caps;
    // Must follow the copy, which would otherwise overwrite the caller's index with the value from
    // the description.
    out->adapterOrdinal = adapter;
    return HOST_GFX_OK;
  });
}

uint32_t CHostGfxSystem::ModeCount(uint32_t adapter, uint32_t format) {
  uint32_t n = 0;
  Run(HostGfxOp::ModeCount, {adapter, format}, [&] {
    // An unknown adapter counts as zero modes, and the call still ends as OK.
    if (const HostGfxAdapterDesc* a = Adapter(adapter))
      for (const HostGfxMode& m : a->modes) n += m.format == format;
    return HOST_GFX_OK;
  });
  return n;
}

HostGfxResult CHostGfxSystem::EnumMode(uint32_t adapter, uint32_t format, uint32_t index, HostGfxMode* out) {
  return Run(HostGfxOp::EnumMode, {adapter, format, index}, [&] {
    const HostGfxAdapterDesc* a = Adapter(adapter);
    if (!a || !out) return HOST_GFX_ERR_INVALID_CALL;
    // The index counts only modes of the wanted format, because && skips the decrement for the
    // rest. On the default adapter, X8R8G8B8 with index 1 passes 800x600, drops to 0 and returns
    // 1024x768; index 2 runs off the end and is an invalid call, which tells an enumerating caller
    // to stop.
    for (const HostGfxMode& m : a->modes)
      if (m.format == format && index-- == 0) {
        *out = m;
        return HOST_GFX_OK;
      }
    return HOST_GFX_ERR_INVALID_CALL;
  });
}

HostGfxResult CHostGfxSystem::CurrentMode(uint32_t adapter, HostGfxMode* out) {
  return Run(HostGfxOp::CurrentMode, {adapter}, [&] {
    const HostGfxAdapterDesc* a = Adapter(adapter);
    if (!a || !out) return HOST_GFX_ERR_INVALID_CALL;
    *out = a->current;
    return HOST_GFX_OK;
  });
}

HostGfxResult CHostGfxSystem::CheckFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                          uint32_t usage, uint32_t resourceType, uint32_t format) {
  return Run(HostGfxOp::CheckFormat, {adapter, deviceType, adapterFormat, usage, resourceType, format}, [&] {
    const HostGfxAdapterDesc* a = Adapter(adapter);
    if (!a) return HOST_GFX_ERR_INVALID_CALL;
    // The adapter format must be one the adapter can display, whatever is asked about the other
    // format.
    if (deviceType != a->caps.deviceType || !(Uses(*a, adapterFormat) & HOST_GFX_SUPPORT_DISPLAY))
      return HOST_GFX_ERR_NOT_AVAILABLE;
    // Stays 0 for other resource types without a target or depth usage; the format then only has
    // to be listed.
    uint32_t need = 0;
    if (resourceType == HOST_GFX_RTYPE_TEXTURE) need = HOST_GFX_SUPPORT_TEXTURE;
    else if (resourceType == HOST_GFX_RTYPE_CUBE_TEXTURE) need = HOST_GFX_SUPPORT_CUBE_TEXTURE;
    if (usage & HOST_GFX_USAGE_RENDER_TARGET) need |= HOST_GFX_SUPPORT_RENDER_TARGET;
    if (usage & HOST_GFX_USAGE_DEPTH_STENCIL) need |= HOST_GFX_SUPPORT_DEPTH_STENCIL;
    uint32_t uses = Uses(*a, format);
    // The test against 0 matters when need is 0, as an unlisted format would otherwise pass. On
    // the default adapter an A1R5G5B5 render target texture fails, because that format has the
    // texture bits but not the target bit.
    return uses != 0 && (uses & need) == need ? HOST_GFX_OK : HOST_GFX_ERR_NOT_AVAILABLE;
  });
}

HostGfxResult CHostGfxSystem::CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                                     uint32_t targetFormat, uint32_t depthFormat) {
  return Run(HostGfxOp::CheckDepthStencilMatch, {adapter, deviceType, adapterFormat, targetFormat, depthFormat},
             [&] {
               const HostGfxAdapterDesc* a = Adapter(adapter);
               if (!a) return HOST_GFX_ERR_INVALID_CALL;
               // Each format is judged on its own, so any listed target format pairs with any
               // listed depth format.
               bool ok = deviceType == a->caps.deviceType &&
                         (Uses(*a, targetFormat) & HOST_GFX_SUPPORT_RENDER_TARGET) &&
                         (Uses(*a, depthFormat) & HOST_GFX_SUPPORT_DEPTH_STENCIL);
               return ok ? HOST_GFX_OK : HOST_GFX_ERR_NOT_AVAILABLE;
             });
}

HostGfxResult CHostGfxSystem::CheckMultiSample(uint32_t adapter, uint32_t deviceType, uint32_t format,
                                               uint32_t windowed, uint32_t type, uint32_t* qualityLevels) {
  return Run(HostGfxOp::CheckMultiSample, {adapter, deviceType, format, windowed, type}, [&] {
    const HostGfxAdapterDesc* a = Adapter(adapter);
    if (!a || type > HOST_GFX_MULTISAMPLE_MAX) return HOST_GFX_ERR_INVALID_CALL;
    // Cleared before the availability checks, so a type that isn't available reports zero levels.
    // The pointer may be null.
    if (qualityLevels) *qualityLevels = 0;
    if (deviceType != a->caps.deviceType ||
        !(Uses(*a, format) & (HOST_GFX_SUPPORT_RENDER_TARGET | HOST_GFX_SUPPORT_DEPTH_STENCIL)))
      return HOST_GFX_ERR_NOT_AVAILABLE;
    for (const HostGfxMultiSample& m : a->multiSample)
      if (m.type == type) {
        if (qualityLevels) *qualityLevels = m.qualityLevels;
        return HOST_GFX_OK;
      }
    return HOST_GFX_ERR_NOT_AVAILABLE;
  });
}

uint64_t CHostGfxSystem::VideoMemory(uint32_t adapter) {
  uint64_t bytes = 0;
  Run(HostGfxOp::VideoMemory, {adapter}, [&] {
    const HostGfxAdapterDesc* a = Adapter(adapter);
    bytes = a ? a->videoMemory : 0;
    return HOST_GFX_OK;
  });
  return bytes;
}

// Fills in defaults in the caller's structure first and then judges the completed values, so the
// order matters. The structure may already be changed when a later check refuses it.
HostGfxResult CHostGfxSystem::CheckPresent(const HostGfxAdapterDesc& a, HostGfxPresentParams* p) const {
  if (!p || p->swapEffect < HOST_GFX_SWAP_DISCARD || p->swapEffect > HOST_GFX_SWAP_COPY ||
      p->backBufferCount > 3)
    return HOST_GFX_ERR_INVALID_CALL;
  // Only windowed devices inherit from the desktop: on the default adapter an unknown format and a
  // 0x0 size become X8R8G8B8 at 1024x768. A full-screen request with a zero size is refused below.
  if (p->windowed && p->backBufferFormat == HOST_GFX_FMT_UNKNOWN) p->backBufferFormat = a.current.format;
  if (p->windowed && p->backBufferWidth == 0) p->backBufferWidth = a.current.width;
  if (p->windowed && p->backBufferHeight == 0) p->backBufferHeight = a.current.height;
  if (p->backBufferCount == 0) p->backBufferCount = 1;
  if (!(Uses(a, p->backBufferFormat) & HOST_GFX_SUPPORT_RENDER_TARGET)) return HOST_GFX_ERR_INVALID_CALL;
  // The 16384 limit is the same one HostGfxImageSize applies.
  if (p->backBufferWidth == 0 || p->backBufferHeight == 0 || p->backBufferWidth > 16384 ||
      p->backBufferHeight > 16384)
    return HOST_GFX_ERR_INVALID_CALL;
  // Full screen needs an exact mode match in format and size; the refresh rate isn't compared.
  if (!p->windowed) {
    bool found = false;
    for (const HostGfxMode& m : a.modes)
      found |= m.format == p->backBufferFormat && m.width == p->backBufferWidth &&
               m.height == p->backBufferHeight;
    if (!found) return HOST_GFX_ERR_INVALID_CALL;
  }
  if (p->enableAutoDepthStencil && !(Uses(a, p->autoDepthStencilFormat) & HOST_GFX_SUPPORT_DEPTH_STENCIL))
    return HOST_GFX_ERR_INVALID_CALL;
  if (p->multiSampleType != HOST_GFX_MULTISAMPLE_NONE) {
    bool found = false;
    // Quality counts from zero, so a type with 2 levels accepts 0 and 1.
    for (const HostGfxMultiSample& m : a.multiSample)
      found |= m.type == p->multiSampleType && p->multiSampleQuality < m.qualityLevels;
    // Multisampling needs the discarding swap.
    if (!found || p->swapEffect != HOST_GFX_SWAP_DISCARD) return HOST_GFX_ERR_INVALID_CALL;
  }
  return HOST_GFX_OK;
}

HostGfxResult CHostGfxSystem::CreateDevice(uint32_t adapter, uint32_t deviceType, uintptr_t window,
                                           uint32_t behaviour, HostGfxPresentParams* params,
                                           HostGfxDevice** out) {
  if (out) *out = nullptr;   // also for a failure the executor injects
  return Run(HostGfxOp::CreateDevice, {adapter, deviceType, window, behaviour}, [&] {
    if (!out) return HOST_GFX_ERR_INVALID_CALL;
    *out = nullptr;
    const HostGfxAdapterDesc* a = Adapter(adapter);
    if (!a) return HOST_GFX_ERR_INVALID_CALL;
    if (deviceType != a->caps.deviceType) return HOST_GFX_ERR_NOT_AVAILABLE;
    constexpr uint32_t vp = HOST_GFX_CREATE_SOFTWARE_VP | HOST_GFX_CREATE_HARDWARE_VP | HOST_GFX_CREATE_MIXED_VP;
    // Exactly one vertex processing flag must be set: none or a combination matches none of the
    // three values. Other behaviour bits are ignored here and handed to the device.
    uint32_t chosen = behaviour & vp;
    if (chosen != HOST_GFX_CREATE_SOFTWARE_VP && chosen != HOST_GFX_CREATE_HARDWARE_VP &&
        chosen != HOST_GFX_CREATE_MIXED_VP)
      return HOST_GFX_ERR_INVALID_CALL;
    // Has to come before Start, both because it refuses null params and because Start must see the
    // filled-in values.
    if (HostGfxResult r = CheckPresent(*a, params); r != HOST_GFX_OK) return r;
    // The unique_ptr owns the device until Start succeeds, so a failure or exception destroys it
    // and the caller's pointer stays null.
    std::unique_ptr<CHostGfxDevice> device(new CHostGfxDevice(this, adapter, window, behaviour));
    if (HostGfxResult r = device->Start(*params); r != HOST_GFX_OK) return r;
    *out = device.release();
    return HOST_GFX_OK;
  });
}
