// The device handlers that neither create, reset nor present the device:
// clears, clip planes and viewport, back-buffer copies into textures, the
// hardware cursor, feature bits and device information, fog and fade values,
// input-method operations, captures and render-target switching.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Image/ImgApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Evaluates the call once and keeps its result, so a call with side effects can be passed. The
// do/while wrapper makes the macro a single statement, which lets it stand under an unbraced if.
#define DX9_CHECK(call)                                                      \
  do {                                                                       \
    HostGfxResult dx9Result = (call);                                        \
    if (HostGfxFailed(dx9Result)) Dx9CheckResult(dx9Result, "Dx9Dev", __LINE__); \
  } while (0)

// The option number under which Dx9CmdClearFeatures reports the feature word through the
// deviceSetOption callback.
constexpr uint32_t kOptionFeatures = 19;
constexpr uint32_t kFeaturesClearable = 0xC08000;

// Records carry output pointers as plain integers, and this turns one back into a typed pointer. A
// zero field comes out as null, which the callers with optional outputs test before they write.
template <typename T>
T* Out(const uint8_t* record, uint32_t offset) {
  return reinterpret_cast<T*>(uintptr_t(GrRdAddr(record, offset)));
}

// Called before the first use of device->direct3d. Handlers that only store values skip it, or
// call it just on the path that applies those values at once.
void NeedDirect3D(const Dx9Device* device) { EDASSERTMSG(device->direct3d, "Dx9Dev: no Direct3D device"); }

// The back buffer and its depth surface, fetched once and kept until the next reset.
void KeepBackBuffer(Dx9Device* device) {
  // In Direct3D 9 the depth query returns whichever surface is bound at that moment. The first
  // call therefore has to come before another depth surface is bound, which is why
  // Dx9CmdSetRenderTarget calls this ahead of its own switch.
  HostGfxDevice* d = device->direct3d;
  if (!device->backBuffer) {
    DX9_CHECK(d->BackBuffer(0, &device->backBuffer));
    DX9_CHECK(d->SurfaceDesc(device->backBuffer, &device->backBufferDesc));
  }
  // Having no depth surface is a valid state: a failed query leaves null instead of going through
  // DX9_CHECK.
  if (!device->depthSurface && HostGfxFailed(d->DepthSurface(&device->depthSurface))) device->depthSurface = nullptr;
}

// Formats that differ only in whether the top bits are alpha or unused share one result, because
// their colour bits sit in the same places. The capture routine therefore can't tell from the
// format whether the alpha it reads has meaning.
uint32_t CapturePixelFormat(uint32_t d3dFormat) {
  switch (d3dFormat) {
    case HOST_GFX_FMT_R8G8B8: return PIXEL_RGB888;
    case HOST_GFX_FMT_A8R8G8B8: case HOST_GFX_FMT_X8R8G8B8: return PIXEL_ARGB8888;
    case HOST_GFX_FMT_R5G6B5: return PIXEL_RGB565;
    case HOST_GFX_FMT_X1R5G5B5: case HOST_GFX_FMT_A1R5G5B5: return PIXEL_ARGB1555;
    case HOST_GFX_FMT_A4R4G4B4: case HOST_GFX_FMT_X4R4G4B4: return PIXEL_ARGB4444;
    default: EdAssertFail("Dx9Dev: a back-buffer format without a pixel format", __FILE__, __LINE__);
  }
}

using CaptureRoutine = void (*)(void* dstPixels, uint32_t dstFormat, uint32_t* dstSize, const void* srcPixels,
                                uint32_t srcFormat, uint32_t* srcSize, uint32_t srcPitch);

// The back buffer's pixels in the kept system-memory surface; a result code.
uint32_t ReadBackBuffer(Dx9Device* device, HostGfxSurface** out) {
  // Relies on backBufferDesc being filled, so KeepBackBuffer has to run first. On GR_DDI_OK the
  // caller owns one reference to *out; on any other result *out is left untouched.
  HostGfxDevice* d = device->direct3d;
  const HostGfxSurfaceDesc& bb = device->backBufferDesc;
  // The system-memory surface is reused between captures and remade when the width, height or
  // format differs, since Direct3D 9 copies render-target data only between surfaces that match in
  // all three.
  if (!device->capture || device->captureWidth != bb.width || device->captureHeight != bb.height ||
      device->captureFormat != bb.format) {
    if (device->capture) HostGfxRelease(device->capture);
    device->capture = nullptr;
    const HostGfxResult r =
        d->CreateOffscreenSurface(bb.width, bb.height, bb.format, HOST_GFX_POOL_SYSTEM_MEM, &device->capture);
    if (HostGfxFailed(r)) {
      device->capture = nullptr;
      if (r == HOST_GFX_ERR_INVALID_CALL) LogMsg(2, "(%u, %u, %u)\n", bb.width, bb.height, bb.format);
      Dx9CheckResult(r, "Dx9Dev", __LINE__);
    }
    device->captureWidth = bb.width;
    device->captureHeight = bb.height;
    device->captureFormat = bb.format;
  }
  HostGfxSurface* source = device->backBuffer;
  HostGfxSurface* resolved = nullptr;
  // Direct3D 9 can't read a multisampled target back directly, so its samples are first resolved
  // into a temporary single-sample target of the same size and format.
  if (device->msType != HOST_GFX_MULTISAMPLE_NONE) {
    HostGfxResult r = HOST_GFX_OK;
    // The first attempt leaves managed resources alone. Only if it fails are they evicted to free
    // video memory, and the creation is then tried once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (attempt) d->EvictManagedResources();
      r = d->CreateRenderTarget(bb.width, bb.height, bb.format, HOST_GFX_MULTISAMPLE_NONE, 0, 0, &resolved);
      if (!HostGfxFailed(r)) break;
      resolved = nullptr;
    }
    // Neither failure here ends the capture: source stays the back buffer itself, and the result
    // of the read below decides what is returned.
    if (!resolved) {
      LogMsg(2, "Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
             bb.width, bb.height, bb.format, uint32_t(r));
    } else if (HostGfxFailed(r = d->StretchCopy(device->backBuffer, nullptr, resolved, nullptr,
                                                HOST_GFX_FILTER_POINT))) {
      LogMsg(2, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", bb.width, bb.height, bb.format,
             uint32_t(r));
    } else {
      source = resolved;
    }
  }
  // This result is separate from the one in the resolve block, so a failed resolve doesn't by
  // itself make the function fail.
  const HostGfxResult r = d->ReadRenderTarget(source, device->capture);
  if (resolved) HostGfxRelease(resolved);
  if (r == HOST_GFX_ERR_DEVICE_LOST) return GR_DDI_LOST;
  if (r == HOST_GFX_ERR_NOT_AVAILABLE) return GR_DDI_UNAVAILABLE;
  if (HostGfxFailed(r)) return GR_DDI_NO_HANDLER;
  // The device keeps its own reference for the next capture. This extra one belongs to the caller,
  // whose release then leaves the kept surface alive.
  HostGfxAddRef(device->capture);
  *out = device->capture;
  return GR_DDI_OK;
}

}  // namespace

uint32_t Dx9CmdClear(Dx9Device* device, const uint8_t* record, uint32_t) {
  NeedDirect3D(device);
  if (uint32_t r = Dx9BeginScene(device)) return r;
  // The flags asked for are filtered, not passed straight on. An adapter with
  // DX9_COMPAT_CLEAR_COLOUR gets a colour clear added whenever the back buffer is the target, even
  // if only depth was asked for.
  const uint32_t asked = GrRd32(record, GrRec::CLEAR_FLAGS);
  uint32_t flags = 0;
  if ((asked & HOST_GFX_CLEAR_TARGET) ||
      (device->renderTarget == DX9_NONE && (device->adapter.compatFlags & DX9_COMPAT_CLEAR_COLOUR)))
    flags |= HOST_GFX_CLEAR_TARGET;
  if (asked & HOST_GFX_CLEAR_ZBUFFER) {
    EDASSERTMSG(!device->noDepth, "Dx9Dev: a depth clear of a target without depth");
    flags |= HOST_GFX_CLEAR_ZBUFFER;
  }
  // Unlike depth, a stencil clear without a stencil buffer is dropped silently, because Direct3D 9
  // fails the whole clear if asked for a buffer that isn't there.
  if ((asked & HOST_GFX_CLEAR_STENCIL) && device->stencil) flags |= HOST_GFX_CLEAR_STENCIL;
  // Reached with nothing left when, for example, only stencil was asked for and the device has
  // none. That counts as success.
  if (!flags) return GR_DDI_OK;
  // No rectangles means the clear covers the whole viewport. Depth goes to 1.0, the far end of the
  // range, and stencil to 0.
  const HostGfxResult r = device->direct3d->Clear(0, nullptr, flags, GrRd32(record, GrRec::CLEAR_COLOR), 1.0f, 0);
  if (r == HOST_GFX_ERR_DEVICE_LOST) {
    device->lost = 1;
    return GR_DDI_LOST;
  }
  DX9_CHECK(r);
  return GR_DDI_OK;
}

uint32_t Dx9CmdSetPlanes(Dx9Device* device, const uint8_t* record, uint32_t) {
  // The planes are stored even while the device is lost or when the record doesn't ask for them at
  // once; only applying them needs a live device.
  const uint32_t count = GrRd32(record, GrRec::PLANES_COUNT);
  device->planes.GrowToCount(count);
  for (uint32_t i = 0; i < count; ++i)
    std::memcpy(device->planes[i].v, record + GrRec::PLANES_DATA + i * GrRec::PLANES_BYTES_EACH, sizeof(Dx9Plane));
  if (GrRd32(record, GrRec::PLANES_APPLY_NOW)) {
    NeedDirect3D(device);
    if (!device->lost) Dx9ApplyClipPlanes(device, nullptr);
  }
  return GR_DDI_OK;
}

uint32_t Dx9CmdDestroyWindow(Dx9Device* device, const uint8_t*, uint32_t) {
  if (device->window) HostWinDestroy(device->window);
  return GR_DDI_OK;
}

uint32_t Dx9CmdCopyToTexture(Dx9Device* device, const uint8_t* record, uint32_t) {
  NeedDirect3D(device);
  if (device->lost) return GR_DDI_LOST;
  Dx9CloseScene(device);
  // KeepBackBuffer and the copy below work on the back buffer, so a texture must not be the
  // current target here.
  EDASSERTMSG(device->renderTarget == DX9_NONE, "Dx9Dev: a back-buffer copy while drawing into a texture");
  KeepBackBuffer(device);
  uint32_t format = 0, size[2] = {0, 0};
  HostGfxSurface* surface = nullptr;
  const uint32_t id = GrRd32(record, GrRec::COPY_TEX_ID);
  if (Dx9TextureGetSurface(device, id, false, false, &format, size, &surface) != GR_DDI_OK || !surface)
    return GR_DDI_UNAVAILABLE;
  HostGfxDevice* d = device->direct3d;
  HostGfxSurfaceDesc desc{};
  DX9_CHECK(d->SurfaceDesc(surface, &desc));
  // The copy is made without a filter and is not meant to scale, so a texture of another size is
  // refused. A 512 by 512 texture can't take a 1024 by 768 back buffer.
  if (desc.width != device->backBufferDesc.width || desc.height != device->backBufferDesc.height) {
    HostGfxRelease(surface);
    return GR_DDI_UNAVAILABLE;
  }
  const HostGfxResult r = d->StretchCopy(device->backBuffer, nullptr, surface, nullptr, HOST_GFX_FILTER_NONE);
  // Released before the result is looked at, so none of the paths below has to clean up.
  HostGfxRelease(surface);
  if (r == HOST_GFX_ERR_DEVICE_LOST) {
    device->lost = 1;
    return GR_DDI_LOST;
  }
  if (HostGfxFailed(r)) {
    LogMsg(2, "Failed to copy %u to %u.\n", device->displayMode.format, desc.format);
    Dx9CheckResult(r, "Dx9Dev", __LINE__);
  }
  return GR_DDI_OK;
}

uint32_t Dx9CmdSetCursor(Dx9Device* device, const uint8_t* record, uint32_t) {
  if (!(device->adapter.features & DX9_FEATURE_HAL)) return GR_DDI_UNAVAILABLE;
  // Dx9BuildCursor is given only the device, so the texture and hot spot must be stored before it
  // runs. The casts let negative hot-spot coordinates through.
  device->cursorTexture = GrRd32(record, GrRec::CURSOR_TEX_ID);
  device->hotX = int32_t(GrRd32(record, GrRec::CURSOR_HOT_X));
  device->hotY = int32_t(GrRd32(record, GrRec::CURSOR_HOT_Y));
  Dx9BuildCursor(device);
  return GR_DDI_OK;
}

uint32_t Dx9CmdClearFeatures(Dx9Device* device, const uint8_t* record, uint32_t) {
  const uint32_t mask = GrRd32(record, GrRec::FEATURES_MASK);
  // One clearable bit is enough to pass, and the whole mask is then removed, including bits
  // outside kFeaturesClearable.
  EDASSERTMSG(mask & kFeaturesClearable, "Dx9Dev: a feature mask without a clearable bit");
  device->adapter.features &= ~mask;
  // DX9_FEATURE_VS_USED can't outlive the shader support it depends on, so it goes too even if the
  // mask doesn't name it.
  if (mask & DX9_FEATURE_VS_1_1) device->adapter.features &= ~DX9_FEATURE_VS_USED;
  // Stencil is added from the device state after the mask was applied, so a mask can't take it out
  // of the reported word. The same word is then sent for each mode.
  const uint32_t word = device->adapter.features | (device->stencil ? DX9_FEATURE_STENCIL : 0);
  for (uint32_t mode = 0; mode < GR_MODE_COUNT; ++mode)
    Dx9Callbacks().deviceSetOption(device->index, mode, kOptionFeatures, word, 0);
  return GR_DDI_OK;
}

uint32_t Dx9CmdGetDeviceInfo(Dx9Device* device, const uint8_t* record, uint32_t) {
  // Both outputs are optional: a null flag pointer, a null name buffer or a zero length just skips
  // that part.
  if (auto* flag = Out<uint32_t>(record, GrRec::INFO_OUT_FLAG))
    *flag = (device->adapter.compatFlags & DX9_COMPAT_INFO_ZERO) ? 0 : 1;
  const uint32_t room = GrRd32(record, GrRec::INFO_NAME_LEN);
  auto* name = Out<wchar>(record, GrRec::INFO_NAME_BUF);
  if (name && room) {
    const wchar* vendor = device->adapter.vendorName;
    uint32_t n = 0;
    // The room counts characters including the terminator: with room for 4, at most 3 are copied
    // and name[3] becomes 0. The DX9_VENDOR_NAME_CHARS test comes before vendor[n] is read, so a
    // name that fills its array without a terminator isn't overrun.
    while (n + 1 < room && n < DX9_VENDOR_NAME_CHARS && vendor[n]) {
      name[n] = vendor[n];
      ++n;
    }
    name[n] = 0;
  }
  return GR_DDI_OK;
}

uint32_t Dx9CmdGetWindow(Dx9Device* device, const uint8_t* record, uint32_t) {
  if (!Dx9BindUsers()) {
    LogMsg(1, "Dx9Dev: a window asked for without the Direct3D binding");
    return GR_DDI_NO_DIRECT3D;
  }
  if (auto* out = Out<HWin>(record, GrRec::WINDOW_OUT)) *out = device->window;
  return GR_DDI_OK;
}

uint32_t Dx9CmdSetFog(Dx9Device* device, const uint8_t* record, uint32_t) {
  const uint32_t color = GrRd32(record, GrRec::FOG_COLOR);
  const float start = GrRdF32(record, GrRec::FOG_START), end = GrRdF32(record, GrRec::FOG_END);
  // An end of 0 turns fog off, as does an end nearer than the start.
  device->fogOn = end != 0.0f && end >= start;
  // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. 0x00FF8000 gives 1.0, about
  // 0.502 and 0. The top byte is ignored here but survives in fogColorWord.
  device->fogColor[0] = float(color >> 16 & 0xFF) / 255.0f;
  device->fogColor[1] = float(color >> 8 & 0xFF) / 255.0f;
  device->fogColor[2] = float(color & 0xFF) / 255.0f;
  device->fogColor[3] = 1.0f;
  device->fogColorWord = color;
  device->fogStart = start;
  device->fogEnd = end;
  // With these two, offset minus distance times scale falls in a straight line from 1 at the start
  // to 0 at the end. For 100 to 300 the scale is 0.005 and the offset 1.5, so distance 200 gives
  // 0.5.
  device->fogScale = 1.0f / (end - start);
  device->fogOffset = end / (end - start);
  return GR_DDI_OK;
}

uint32_t Dx9CmdSetFadeRange(Dx9Device* device, const uint8_t* record, uint32_t) {
  // On such an adapter the record is accepted but the earlier fade values stay as they were.
  if (device->adapter.compatFlags & DX9_COMPAT_NO_FADE) return GR_DDI_OK;
  const float start = GrRdF32(record, GrRec::FADE_START), end = GrRdF32(record, GrRec::FADE_END);
  // Equal ends turn the fade off, so the quotients below matter only when end is greater than
  // start. For 10 to 50 they are 0.0125, 0.025 and 1.25.
  device->fadeOn = start < end;
  device->fadeStart = start;
  device->fadeHalfScale = 1.0f / (2.0f * (end - start));
  device->fadeScale = 1.0f / (end - start);
  device->fadeOffset = end / (end - start);
  return GR_DDI_OK;
}

uint32_t Dx9CmdIme(Dx9Device* device, const uint8_t* record, uint32_t) {
  const uint32_t op = GrRd32(record, GrRec::IME_OP);
  // op indexes the command table below, so its range is checked before anything else.
  EDASSERTMSG(op < std::size(g_dx9Ime.command), "Dx9Dev: an unknown input-method operation");
  if (!device->window) return GR_DDI_OK;
  uint32_t first = 0, second = 0;
  // Operations 2 to 4 carry a first value and 3 and 4 a second as well. For the rest the fields
  // aren't read and the procedure gets zeros.
  if (op >= 2 && op <= 4) first = GrRd32(record, GrRec::IME_VALUE1);
  if (op == 3 || op == 4) second = GrRd32(record, GrRec::IME_VALUE2);
  if (auto proc = g_dx9Ime.command[op]) proc(Dx9ImeState(), device->window, first, second);
  return GR_DDI_OK;
}

uint32_t Dx9CmdCapture(Dx9Device* device, const uint8_t* record, uint32_t) {
  NeedDirect3D(device);
  if (device->lost) return GR_DDI_LOST;
  Dx9CloseScene(device);
  // Runs before the pixels are read, so that what the hook draws into the target is part of the
  // capture.
  if (device->overlay) Dx9RunHook(DX9_HOOK_DRAW_OVERLAY, device, 0);
  HostGfxSurface* surface = nullptr;
  uint32_t format = 0, size[2] = {0, 0};
  if (device->renderTarget == DX9_NONE) {
    KeepBackBuffer(device);
    size[0] = device->backBufferDesc.width;
    size[1] = device->backBufferDesc.height;
    // An empty target succeeds without calling the routine, so the caller's pixels stay untouched.
    if (!size[0] || !size[1]) return GR_DDI_OK;
    format = CapturePixelFormat(device->backBufferDesc.format);
    if (uint32_t r = ReadBackBuffer(device, &surface)) return r;
  } else {
    if (uint32_t r = Dx9TextureGetSurface(device, device->renderTarget, true, true, &format, size, &surface))
      return r;
    if (!size[0] || !size[1]) {
      HostGfxRelease(surface);
      return GR_DDI_OK;
    }
  }
  // Whichever branch ran, surface now holds one reference that this function owns and gives back
  // at the end.
  auto routine = reinterpret_cast<CaptureRoutine>(uintptr_t(GrRdAddr(record, GrRec::CAPTURE_ROUTINE)));
  void* pixels = Out<void>(record, GrRec::CAPTURE_PIXELS);
  uint32_t dstSize[2] = {GrRd32(record, GrRec::CAPTURE_WIDTH), GrRd32(record, GrRec::CAPTURE_HEIGHT)};
  const uint32_t dstFormat = GrRd32(record, GrRec::CAPTURE_FORMAT);
  HostGfxDevice* d = device->direct3d;
  HostGfxLockedRect locked{};
  if (!HostGfxFailed(d->LockSurface(surface, &locked, nullptr, HOST_GFX_LOCK_READ_ONLY)) && locked.bits) {
    // The pitch is the distance in bytes between rows and can be larger than the width times the
    // pixel size, so the routine has to step by it.
    routine(pixels, dstFormat, dstSize, locked.bits, format, size, uint32_t(locked.pitch));
    DX9_CHECK(d->UnlockSurface(surface));
  } else {
    // The routine is called even when the lock fails, with null source pixels and a pitch of 0, so
    // it must handle a null source.
    routine(pixels, dstFormat, dstSize, nullptr, format, size, 0);
  }
  HostGfxRelease(surface);
  return GR_DDI_OK;
}

uint32_t Dx9CmdSetRenderTarget(Dx9Device* device, const uint8_t* record, uint32_t) {
  NeedDirect3D(device);
  if (device->lost) return GR_DDI_LOST;
  HostGfxDevice* d = device->direct3d;
  // Needed for texture targets too: the back buffer's size decides below whether its depth surface
  // can be shared, and both surfaces must be held for the way back.
  KeepBackBuffer(device);
  const uint32_t id = GrRd32(record, GrRec::TARGET_TEX_ID);
  if (id == DX9_NONE) {
    DX9_CHECK(d->SetRenderTarget(0, device->backBuffer));
    DX9_CHECK(d->SetDepthSurface(device->depthSurface));
    device->noDepth = 0;
    device->renderTarget = DX9_NONE;
    // Direct3D 9 resets the viewport to the full target whenever the target changes, so the stored
    // one has to be put back.
    Dx9ApplyViewport(device);
    return GR_DDI_OK;
  }
  uint32_t format = 0, size[2] = {0, 0};
  HostGfxSurface* target = nullptr;
  if (uint32_t r = Dx9TextureGetSurface(device, id, false, true, &format, size, &target)) return r;
  const bool wantDepth = GrRd32(record, GrRec::TARGET_DEPTH) != 0;
  HostGfxSurface* depth = nullptr;
  // An adapter with DX9_COMPAT_RT_DEPTH gets a depth surface bound even when none was asked for.
  // noDepth still follows the record, so a depth clear of that target asserts all the same.
  if (wantDepth || (device->adapter.compatFlags & DX9_COMPAT_RT_DEPTH)) {
    if (size[0] > device->backBufferDesc.width || size[1] > device->backBufferDesc.height ||
        device->msType != HOST_GFX_MULTISAMPLE_NONE) {
      // The back buffer's depth is too small or multisampled for this target:
      // one extra surface serves every such target, growing to the largest.
      const uint32_t w = std::max(device->extraDepthWidth, size[0]);
      // Each side grows on its own: a 1024 by 256 surface meeting a 512 by 1024 target is replaced
      // by one of 1024 by 1024. A smaller target leaves both sides unchanged and reuses it.
      const uint32_t h = std::max(device->extraDepthHeight, size[1]);
      if (!device->extraDepth || w != device->extraDepthWidth || h != device->extraDepthHeight) {
        if (device->extraDepth) HostGfxRelease(device->extraDepth);
        device->extraDepth = nullptr;
        // Cleared together with the pointer, so that a failed creation doesn't leave a size
        // recorded for a surface that is gone.
        device->extraDepthWidth = device->extraDepthHeight = 0;
        const HostGfxResult r =
            d->CreateDepthSurface(w, h, device->depthFormat, HOST_GFX_MULTISAMPLE_NONE, 0, 0, &device->extraDepth);
        if (HostGfxFailed(r)) {
          device->extraDepth = nullptr;
          HostGfxRelease(target);
          if (r == HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY) return GR_DDI_NO_MEMORY;
          Dx9CheckResult(r, "Dx9Dev", __LINE__);
        }
        device->extraDepthWidth = w;
        device->extraDepthHeight = h;
      }
      depth = device->extraDepth;
    } else {
      depth = device->depthSurface;
    }
  }
  const HostGfxResult r = d->SetRenderTarget(0, target);
  // Gives back the reference from Dx9TextureGetSurface whether or not the switch worked; a bound
  // target is kept alive by the device.
  HostGfxRelease(target);
  if (r == HOST_GFX_ERR_DRIVER_INTERNAL) {
    device->drop = 1;
    return GR_DDI_DROPPED;
  }
  DX9_CHECK(r);
  // Only a change that took: a failed one keeps the current target's setting.
  device->noDepth = !wantDepth;
  device->renderTarget = id;
  // Depth follows the colour target, and null here unbinds it, so the previous target's depth
  // surface doesn't stay attached to one it may not fit.
  DX9_CHECK(d->SetDepthSurface(depth));
  return GR_DDI_OK;
}

uint32_t Dx9CmdViewport(Dx9Device* device, const uint8_t* record, uint32_t) {
  // Two corners, not a corner and a size. They are kept even while the device is lost, and
  // Dx9CmdSetRenderTarget applies them again on the return to the back buffer.
  device->viewport[0] = GrRdF32(record, GrRec::VIEWPORT_X0);
  device->viewport[1] = GrRdF32(record, GrRec::VIEWPORT_Y0);
  device->viewport[2] = GrRdF32(record, GrRec::VIEWPORT_X1);
  device->viewport[3] = GrRdF32(record, GrRec::VIEWPORT_Y1);
  if (GrRd32(record, GrRec::VIEWPORT_APPLY_NOW)) {
    NeedDirect3D(device);
    if (!device->lost) Dx9ApplyViewport(device);
  }
  return GR_DDI_OK;
}

// The handlers are registered as a side effect of initialising this constant, before main in an
// ordinary build. Dx9SetHandler therefore has to work during static initialisation, and a new
// handler must be added here to be reached by its command.
static const bool s_dx9OpsHandlersFilled =
    (Dx9SetHandler(GR_CMD_CLEAR, Dx9CmdClear), Dx9SetHandler(GR_CMD_SET_PLANES, Dx9CmdSetPlanes),
     Dx9SetHandler(GR_CMD_DESTROY_WINDOW, Dx9CmdDestroyWindow),
     Dx9SetHandler(GR_CMD_COPY_TO_TEXTURE, Dx9CmdCopyToTexture), Dx9SetHandler(GR_CMD_SET_CURSOR, Dx9CmdSetCursor),
     Dx9SetHandler(GR_CMD_CLEAR_FEATURES, Dx9CmdClearFeatures),
     Dx9SetHandler(GR_CMD_GET_DEVICE_INFO, Dx9CmdGetDeviceInfo), Dx9SetHandler(GR_CMD_GET_WINDOW, Dx9CmdGetWindow),
     Dx9SetHandler(GR_CMD_SET_FOG, Dx9CmdSetFog), Dx9SetHandler(GR_CMD_SET_FADE_RANGE, Dx9CmdSetFadeRange),
     Dx9SetHandler(GR_CMD_IME, Dx9CmdIme), Dx9SetHandler(GR_CMD_CAPTURE, Dx9CmdCapture),
     Dx9SetHandler(GR_CMD_SET_RENDER_TARGET, Dx9CmdSetRenderTarget),
     Dx9SetHandler(GR_CMD_SET_VIEWPORT, Dx9CmdViewport), true);
