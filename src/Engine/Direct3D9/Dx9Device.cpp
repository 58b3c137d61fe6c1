// The back end's device: the application of the renderer's change mask, the
// creation, reset and loss of the Direct3D device, scenes, present with the
// frame-rate cap, and the state re-applied after a reset (clip planes,
// viewport, gamma ramp).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrApi.h"
#include "Main/EdApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsInputApi.h"

#include <cmath>
#include <cstring>

namespace {

// Change bits.
constexpr uint32_t kChangeDevice = 0x2B8D;
// A mask applies when any of its bits is set. Bits 0x80 and 0x2000 are in the device, planes,
// cursor, gamma and viewport masks alike, so either one asks for a reset and for all the state to
// be applied again. Bit 0x2 alone touches just the planes.
constexpr uint32_t kChangePlanes = 0x2082;
constexpr uint32_t kChangeCursor = 0x2080;
constexpr uint32_t kChangeGamma = 0x20A0;
constexpr uint32_t kChangeViewport = 0x42080;
constexpr uint32_t kChangeShaderOption = 0x24000;
constexpr uint32_t kChangeShaders = 0x1000;

// True while Dx9ApplyChanges runs. Every way out of that function has to clear it, or the next
// apply and the next destroy would assert.
bool g_applyGuard = false;
uint32_t g_visibleWindows = 0;
bool g_deviceInfoReported = false;

// Evaluates the call once and reports a failure with its line. The macro itself does not leave the
// calling function.
#define DX9_CHECK(call)                                                      \
  do {                                                                       \
    HostGfxResult dx9Result = (call);                                        \
    if (HostGfxFailed(dx9Result)) Dx9CheckResult(dx9Result, "Dx9Dev", __LINE__); \
  } while (0)

const DdiCallbacks& Cb() { return Dx9Callbacks(); }


// Stores an option of a mode without asking the renderer for a change.
void Report(const Dx9Device* device, uint32_t mode, uint32_t option, uint32_t value) {
  Cb().deviceSetOption(device->index, mode, option, value, 0);
}
void ReportAllModes(const Dx9Device* device, uint32_t option, uint32_t value) {
  for (uint32_t mode = 0; mode < GR_MODE_COUNT; ++mode) Report(device, mode, option, value);
}


// An estimate for the memory counters: 2 bytes a pixel for the four 16-bit formats listed, 4 for
// any other. A 1024 by 768 D16 surface counts 1572864 bytes. Multisampling is not included, and a
// null surface or a failed description counts 0.
uint32_t SurfaceBytes(HostGfxDevice* d3d, HostGfxSurface* surface) {
  if (!surface) return 0;
  HostGfxSurfaceDesc desc{};
  if (HostGfxFailed(d3d->SurfaceDesc(surface, &desc))) return 0;
  uint32_t bytes = 4;
  if (desc.format == HOST_GFX_FMT_R5G6B5 || desc.format == HOST_GFX_FMT_D16 || desc.format == HOST_GFX_FMT_X1R5G5B5 ||
      desc.format == HOST_GFX_FMT_A1R5G5B5)
    bytes = 2;
  return desc.width * desc.height * bytes;
}

// Takes the pointer by reference and clears it, so releasing twice does no harm.
void ReleaseSurface(HostGfxSurface*& surface) {
  if (surface) HostGfxRelease(surface);
  surface = nullptr;
}

void PostToGame(Dx9Device* device, uint32_t message) {
  OsMsgRecord msg{};
  msg.win = device->window;
  msg.message = message;
  OsInputPostMessage(&msg);
}

// May be called with no scene open. The flag is cleared even when there is no Direct3D device to
// end the scene on.
void CloseScene(Dx9Device* device) {
  if (!device->sceneOpen) return;
  device->sceneOpen = 0;
  if (device->direct3d) device->direct3d->EndScene();
}

// Runs once for the whole process, not once a device, so the text describes the first device
// created. If the adapter cannot be identified, the version prints as zeros.
void AddDeviceInfoOnce(const Dx9Device* device) {
  if (g_deviceInfoReported) return;
  g_deviceInfoReported = true;
  const Dx9AdapterEntry& a = device->adapter;
  HostGfxAdapterId id{};
  uint64_t version = 0;
  if (HostGfx* d3d = Dx9GetDirect3D(); d3d && !HostGfxFailed(d3d->AdapterIdentifier(a.ordinal, 0, &id)))
    version = id.driverVersion;
  char text[1024];
  // The version is split into 16-bit parts from the top. Adding 1 << 19 rounds the memory to the
  // nearest megabyte: 133693440 bytes, or 127.5 MB, prints as 128.
  StrPrintfA(text, sizeof text,
             "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\nDescription = %s\r\n"
             "Compat      = 0x%08x\r\nVidMem      = %u MB\r\n",
             a.vendorId, a.deviceId, uint32_t(version >> 48 & 0xFFFF), uint32_t(version >> 32 & 0xFFFF),
             uint32_t(version >> 16 & 0xFFFF), uint32_t(version & 0xFFFF), id.description, a.compatFlags,
             uint32_t((uint64_t(a.videoMemory) + (1u << 19)) >> 20));
  EdAddCrashText("DirectX Device Info", text);
}

}  // namespace

bool Dx9GetOption(const Dx9Device* device, uint32_t option, uint32_t* value) {
  *value = 0;
  return Cb().deviceGetOption(device->index, option, value) != 0;
}

void Dx9CloseScene(Dx9Device* device) { CloseScene(device); }

bool Dx9DeepFormat(uint32_t format) {
  return format == HOST_GFX_FMT_X8R8G8B8 || format == HOST_GFX_FMT_A8R8G8B8 || format == HOST_GFX_FMT_R8G8B8;
}

uint32_t Dx9VisibleWindows() { return g_visibleWindows; }
bool Dx9ApplyRunning() { return g_applyGuard; }
void Dx9DeviceTestReset() {
  g_applyGuard = false;
  g_visibleWindows = 0;
  g_deviceInfoReported = false;
}

// Called by the window code when a window leaves or enters hidden mode.
void Dx9CountVisible(int delta) { g_visibleWindows += uint32_t(delta); }

// Direct3D 9 refuses to reset a device while default-pool resources are still held, so this must
// run before each reset. Shaders survive a reset, so they go only when the caller asks, as the
// destroy handler does.
void Dx9ReleaseDefaultPool(Dx9Device* device, bool shaders) {
  ReleaseSurface(device->backBuffer);
  ReleaseSurface(device->depthSurface);
  ReleaseSurface(device->extraDepth);
  ReleaseSurface(device->capture);
  device->extraDepthWidth = device->extraDepthHeight = 0;
  Dx9RunHook(DX9_HOOK_TEXTURES_RELEASE, device, 0);
  Dx9RunHook(DX9_HOOK_BUFFERS_RELEASE, device, 0);
  if (shaders) Dx9RunHook(DX9_HOOK_SHADERS_RELEASE, device, 0);
}

void Dx9RestoreDefaultPool(Dx9Device* device) {
  // A reset device draws into its back buffer, with its depth surface, again.
  device->renderTarget = DX9_NONE;
  device->noDepth = 0;
  Dx9RunHook(DX9_HOOK_RESET_DRAW_STATE, device, 0);
  Dx9RunHook(DX9_HOOK_RESET_STATE_CACHE, device, 0);
  // Cleared before the textures are recreated. Dx9CreateOrResetDevice reports the features after
  // this function returns, so the renderer sees the bits as the hook leaves them.
  device->adapter.features &= ~(DX9_FEATURE_RT_FORMAT | DX9_FEATURE_RT_ALPHA);
  Dx9RunHook(DX9_HOOK_TEXTURES_RECREATE, device, 0);
}

void Dx9ReadDisplayMode(Dx9Device* device) {
  HostGfx* d3d = Dx9GetDirect3D();
  HostGfxMode mode{};
  // A missing Direct3D object counts as a failed call, so both cases take the 1024 by 768 fallback
  // with a refresh rate of 0.
  HostGfxResult r = d3d ? d3d->CurrentMode(device->adapter.ordinal, &mode) : HOST_GFX_ERR_DEVICE_LOST;
  if (HostGfxFailed(r)) mode = {1024, 768, 0, HOST_GFX_FMT_X8R8G8B8};
  device->displayMode = mode;
  device->workArea = HostWorkArea();
  Report(device, DX9_MODE_FULL_SCREEN, 22, mode.refreshRate);
  Report(device, DX9_MODE_HIDDEN, 22, mode.refreshRate);
  Report(device, DX9_MODE_WINDOWED, 22, mode.refreshRate);
}

// Resets the Direct3D device if there is one and creates it otherwise, from the mode, the window
// rectangle and the renderer's options. Returns 1 on success. On failure it marks the device lost
// and returns 0, and a later apply can try again.
int Dx9CreateOrResetDevice(Dx9Device* device) {
  Dx9ReleaseDefaultPool(device, false);
  HostGfx* d3d = Dx9GetDirect3D();
  EDASSERTMSG(d3d, "Dx9Dev: Direct3D is not bound");
  const uint32_t mode = device->mode;
  const uint32_t compat = device->adapter.compatFlags;

  uint32_t format, refresh = 0, value;
  if (mode == DX9_MODE_FULL_SCREEN) {
    // Without the option the depth follows the desktop. The next line then allows just two depths:
    // 24 becomes 32, and 0 becomes 16. The result is reported back, so the renderer holds the
    // depth really used.
    uint32_t depth = Dx9GetOption(device, 0, &value) ? value : Dx9DeepFormat(device->displayMode.format) ? 32 : 16;
    depth = depth <= 16 ? 16 : 32;
    Report(device, DX9_MODE_FULL_SCREEN, 0, depth);
    format = depth == 16 ? HOST_GFX_FMT_R5G6B5 : HOST_GFX_FMT_X8R8G8B8;
    // A refresh rate of 0 leaves the choice to Direct3D. It has to stay 0 in windowed mode, where
    // Direct3D 9 accepts no other value.
    if (Dx9GetOption(device, 8, &value)) refresh = value;
  } else {
    format = device->displayMode.format;
  }
  uint32_t interval = HOST_GFX_PRESENT_INTERVAL_DEFAULT;
  // Three outcomes: an unset option keeps the default interval, 0 presents at once, and any other
  // value waits for one refresh.
  if (Dx9GetOption(device, 15, &value))
    interval = value ? HOST_GFX_PRESENT_INTERVAL_ONE : HOST_GFX_PRESENT_INTERVAL_IMMEDIATE;

  uint32_t msType = HOST_GFX_MULTISAMPLE_NONE, msQuality = 0;
  if (!(compat & DX9_COMPAT_NO_MSAA) && Dx9GetOption(device, 5, &value) && value) {
    // Levels past the end of the table use the last one. Level 3 asks for 4 samples, except on a
    // non-maskable adapter, where the type is fixed and the level picks a quality.
    uint32_t level = value < DX9_AA_LEVELS ? value : DX9_AA_LEVELS - 1;
    if (device->adapter.nonMaskable) {
      msType = HOST_GFX_MULTISAMPLE_NONMASKABLE;
      msQuality = device->adapter.nonMaskableQuality[level];
    } else {
      static const uint32_t kSamples[DX9_AA_LEVELS] = {0, 2, 3, 4, 8};
      msType = kSamples[level];
    }
  }
  // Dialog-box mode (option 2, a lockable back buffer) is read only on system
  // versions older than any this platform reports: it stays off.
  const uint32_t flags = 0;

  HostGfxPresentParams params{};
  // Kept at 1 or more because a size of 0 has a meaning of its own in windowed mode: Direct3D
  // would take the size from the window.
  params.backBufferWidth = uint32_t(std::max(1, device->windowRect.right - device->windowRect.left));
  params.backBufferHeight = uint32_t(std::max(1, device->windowRect.bottom - device->windowRect.top));
  params.backBufferFormat = format;
  params.backBufferCount = 0;
  params.multiSampleType = msType;
  params.multiSampleQuality = msQuality;
  // Direct3D 9 allows multisampling with this swap effect and no other.
  params.swapEffect = HOST_GFX_SWAP_DISCARD;
  params.window = device->window;
  params.windowed = mode != DX9_MODE_FULL_SCREEN;
  params.enableAutoDepthStencil = 1;
  params.flags = flags;
  params.fullScreenRefreshRate = refresh;
  params.presentationInterval = interval;
  if (g_dx9Ime.setFullScreen) g_dx9Ime.setFullScreen(Dx9ImeState(), mode == DX9_MODE_FULL_SCREEN);

  // The order carries meaning: index 0 is the format with stencil, and the index that succeeds
  // decides device->stencil further down.
  uint32_t depthFormats[2] = {HOST_GFX_FMT_D24S8, HOST_GFX_FMT_D16};
  uint32_t firstFormat = 0;
  // Starting at index 1 leaves out the stencil format altogether, so such an adapter has no
  // stencil in a window.
  if (mode != DX9_MODE_FULL_SCREEN && (compat & DX9_COMPAT_D16_WINDOWED)) firstFormat = 1;

  const bool reset = device->direct3d != nullptr;
  int usedFormat = -1;
  if (reset) {
    for (uint32_t f = firstFormat; f < 2 && usedFormat < 0; ++f) {
      device->direct3d->TestCooperativeLevel();
      params.autoDepthStencilFormat = depthFormats[f];
      if (!HostGfxFailed(device->direct3d->Reset(&params))) usedFormat = int(f);
    }
  } else {
    const bool software = (compat & DX9_COMPAT_SOFTWARE_VP) || !(device->adapter.features & DX9_FEATURE_VS_1_1);
    const uint32_t processing = software ? HOST_GFX_CREATE_SOFTWARE_VP : HOST_GFX_CREATE_HARDWARE_VP;
    // Pure device first, then the plain one, then software processing.
    const uint32_t tries[3] = {processing | 0x10, processing, HOST_GFX_CREATE_SOFTWARE_VP};
    for (uint32_t f = firstFormat; f < 2 && usedFormat < 0; ++f) {
      params.autoDepthStencilFormat = depthFormats[f];
      for (uint32_t behaviour : tries) {
        // Each try gets a fresh copy, because CreateDevice may write the values it settled on back
        // into the parameters.
        HostGfxPresentParams tried = params;
        HostGfxDevice* created = nullptr;
        if (!HostGfxFailed(d3d->CreateDevice(device->adapter.ordinal, HOST_GFX_DEVTYPE_HAL, device->window, behaviour,
                                             &tried, &created)) &&
            created) {
          device->direct3d = created;
          device->softwareVp = behaviour == HOST_GFX_CREATE_SOFTWARE_VP;
          usedFormat = int(f);
          break;
        }
      }
    }
    // These describe the adapter and do not change with a reset, so they are reported at creation
    // alone.
    if (usedFormat >= 0) {
      const Dx9AdapterEntry& a = device->adapter;
      ReportAllModes(device, 25, a.videoMemory);
      ReportAllModes(device, 20, a.classValue1);
      ReportAllModes(device, 21, a.classValue2);
      ReportAllModes(device, 17, a.deviceId);
      ReportAllModes(device, 18, a.vendorId);
      AddDeviceInfoOnce(device);
    }
  }
  // After a failed reset the old Direct3D device is kept, so the next attempt resets it again
  // rather than creating another.
  if (usedFormat < 0) {
    device->lost = 1;
    return 0;
  }

  device->lost = 0;
  device->depthFormat = depthFormats[usedFormat];
  device->stencil = usedFormat == 0;
  device->textureBudget = device->adapter.videoMemory;
  DX9_CHECK(device->direct3d->DisplayMode(&device->deviceMode));
  device->msType = msType;
  device->msQuality = msQuality;
  HostGfxDevice* d = device->direct3d;
  // A reset puts render states and the material back to their defaults, so they are set here after
  // a reset as well as after a creation.
  DX9_CHECK(d->SetRenderState(HOST_GFX_RS_NORMALIZENORMALS, (device->adapter.features & DX9_FEATURE_HW_TNL) != 0));
  DX9_CHECK(d->SetRenderState(HOST_GFX_RS_DITHERENABLE, !Dx9DeepFormat(format)));
  DX9_CHECK(d->SetRenderState(HOST_GFX_RS_LOCALVIEWER, 0));
  HostGfxMaterial material{};
  material.diffuse = {1, 1, 1, 1};
  material.ambient = {1, 1, 1, 1};
  DX9_CHECK(d->SetMaterial(material));
  Dx9RestoreDefaultPool(device);
  Dx9ApplyGamma(device);
  // The stencil bit is added to the reported value and not stored in the adapter's features, since
  // it depends on the depth format this device got.
  ReportAllModes(device, 19, device->adapter.features | (device->stencil ? DX9_FEATURE_STENCIL : 0));

  // The game hears of every new device; the renderer only of a reset.
  PostToGame(device, OS_MSG_DEVICE_RESET);
  if (reset) Cb().deviceOnReset(device->index);
  return 1;
}

// Brings the window and device in line with the renderer's options for the bits in the mask. It
// settles the mode first, then resets the device or just moves the window, then applies the state
// that hangs on them. Returns 0 if there is no window or the device could not be made, else 1.
// Must not be called from within itself.
int Dx9ApplyChanges(Dx9Device* device, uint32_t mask) {
  if (!device->window) return 0;
  // Takes in bits put aside earlier and clears them, so they are applied once. This happens after
  // the window check, so without a window they are kept.
  mask |= device->remembered;
  device->remembered = 0;
  CloseScene(device);
  EDASSERTMSG(!g_applyGuard, "Dx9Dev: an apply during an apply");
  g_applyGuard = true;

  uint32_t mode = device->mode;
  Cb().deviceGetMode(device->index, &mode);
  // Such adapters may not run in a window. The mode is written back to the renderer below, so both
  // sides agree on the replacement.
  if ((device->adapter.compatFlags & DX9_COMPAT_FORCE_FULLSCREEN) && mode == DX9_MODE_WINDOWED)
    mode = DX9_MODE_FULL_SCREEN;
  Cb().deviceSetMode(device->index, mode, 0);
  // Counts a change into or out of hidden mode. Going from windowed to full screen leaves the
  // count alone.
  if ((device->mode == DX9_MODE_HIDDEN) != (mode == DX9_MODE_HIDDEN)) Dx9CountVisible(mode == DX9_MODE_HIDDEN ? -1 : 1);
  device->mode = mode;

  uint32_t value;
  // A windowed device uses the desktop's format for its back buffer, so the display mode is read
  // afresh on each windowed apply.
  if (mode == DX9_MODE_WINDOWED || (mask & 0x880)) Dx9ReadDisplayMode(device);
  if (mask & kChangeShaders) Dx9RunHook(DX9_HOOK_SHADERS_RELEASE, device, 0);
  if (mask & 0x10000) HostWinSetText(device->window, Cb().deviceGetTitle(device->index));
  // Whole milliseconds for a frame: a cap of 60 gives 16. A cap of 0, or one above 1000, gives 0,
  // which turns pacing off in Dx9CmdPresent.
  if (mask & 0x10) device->framePeriod = Dx9GetOption(device, 3, &value) && value ? 1000 / value : 0;

  // A minimised window gets no creation or reset even when the bits ask for it, yet the function
  // still returns 1. Callers have to look at device->lost as well.
  if ((mask & kChangeDevice) && !HostWinIsMinimized(device->window)) {
    // The back buffer takes its size from windowRect, so style and placement come before the
    // device is reset.
    Dx9ApplyWindowStyle(device);
    Dx9PlaceWindow(device, mask);
    int created = Dx9CreateOrResetDevice(device);
    uint32_t width = 0, height = 0;
    if (device->direct3d && !device->lost) {
      HostGfxSurface* back = nullptr;
      if (!HostGfxFailed(device->direct3d->BackBuffer(0, &back))) {
        device->direct3d->SurfaceDesc(back, &device->backBufferDesc);
        // BackBuffer adds a reference, which would make the next reset fail if it were kept.
        HostGfxRelease(back);
        width = device->backBufferDesc.width;
        height = device->backBufferDesc.height;
      }
    }
    Report(device, mode, 10, width);
    Report(device, mode, 11, height);
    if (!created) {
      g_applyGuard = false;
      return 0;
    }
    Dx9MoveWindow(device);
    HostWinShow(device->window, mode != DX9_MODE_HIDDEN);
  } else {
    if (mask & 0x400) {
      Dx9PlaceWindow(device, mask);
      Dx9MoveWindow(device);
    }
    if (mask & kChangeShaders) Dx9RunHook(DX9_HOOK_SHADERS_REBUILD, device, 0);
  }

  // Nothing is lost by skipping these on a lost device: Dx9BeginScene retries with 0x80, and that
  // bit is in all four masks.
  if (!device->lost) {
    if (mask & kChangePlanes) Dx9ApplyClipPlanes(device, nullptr);
    if (mask & kChangeCursor) Dx9BuildCursor(device);
    if (mask & kChangeGamma) Dx9ApplyGamma(device);
    if (mask & kChangeViewport) Dx9ApplyViewport(device);
  }
  if (mask & kChangeShaderOption) Dx9RunHook(DX9_HOOK_SHADER_OPTION, device, 0);
  if (mask & kChangeShaders) Dx9RunHook(DX9_HOOK_SHADER_LEVEL, device, 0);
  if (mask & 0x8000) Dx9RunHook(DX9_HOOK_TEXTURE_LOD_OPTION, device, 0);
  g_applyGuard = false;
  return 1;
}

uint32_t Dx9BeginScene(Dx9Device* device) {
  if (device->sceneOpen) return GR_DDI_OK;
  // Bit 0x80 is part of kChangeDevice, so the apply tries a reset. The next line tests for loss
  // again because an apply on a minimised window succeeds without resetting anything.
  if (device->lost && !Dx9ApplyChanges(device, 0x80)) return GR_DDI_LOST;
  if (device->lost || HostGfxFailed(device->direct3d->BeginScene())) return GR_DDI_LOST;
  device->sceneOpen = 1;
  return GR_DDI_OK;
}

uint32_t Dx9ApplyViewport(Dx9Device* device) {
  if (!device->direct3d || device->lost) return GR_DDI_UNAVAILABLE;
  int64_t width = device->backBufferDesc.width, height = device->backBufferDesc.height;
  // With a texture as the target, the fractions are taken of its size and not of the back
  // buffer's.
  if (device->renderTarget != DX9_NONE && Cb().texExists && Cb().texExists(device->renderTarget)) {
    uint32_t size[2] = {0, 0}, levels = 0, flags = 0;
    Cb().texGetSize(device->renderTarget, size, &levels, &flags);
    width = size[0];
    height = size[1];
  }
  // The fractions are left, bottom, right and top, measured from the bottom, while Direct3D counts
  // from the top. On 800 by 600, {0, 0.5, 0.5, 1} gives x 0, y 0, width 400 and height 300. Edges
  // are rounded and sizes taken from them, so neighbours share an edge: split at 0.5, a width of
  // 101 gives 51 and 50.
  const float* v = device->viewport;
  const int64_t x = std::lround(double(width) * v[0]);
  const int64_t y = std::lround(double(height) * (1.0 - v[3]));
  const int64_t w = std::lround(double(width) * v[2]) - x;
  const int64_t h = std::lround(double(height) * (1.0 - v[1])) - y;
  if (x < 0 || y < 0 || w < 0 || h < 0) {
    LogMsg(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", device->renderTarget, uint32_t(width),
           uint32_t(height), device->backBufferDesc.width, device->backBufferDesc.height);
    EdAssertFail("Dx9Dev: a viewport outside its target", __FILE__, __LINE__);
  }
  HostGfxViewport viewport{uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), 0.0f, 1.0f};
  HostGfxResult r = device->direct3d->SetViewport(viewport);
  // Loss is an expected result here, so it is recorded and returned before the general check sees
  // it.
  if (r == HOST_GFX_ERR_DEVICE_LOST) {
    device->lost = 1;
    return GR_DDI_LOST;
  }
  DX9_CHECK(r);
  return GR_DDI_OK;
}

// Sends the device's clip planes to Direct3D, transformed by the matrix if one is given. A call
// without a matrix also ends the hold of any camera on the planes.
uint32_t Dx9ApplyClipPlanes(Dx9Device* device, const float* matrix) {
  if (!device->direct3d || device->lost) return GR_DDI_UNAVAILABLE;
  const uint32_t count = device->planes.Count();
  device->appliedPlanes = count;
  // Has to be read before the next line clears the camera, as it tells whether there are planes on
  // the device to take off.
  const bool handedOver = device->planeCamera != DX9_NONE;
  if (!matrix) device->planeCamera = DX9_NONE;
  if (device->adapter.compatFlags & DX9_COMPAT_NO_USER_CLIP) {
    // The draw code moves the near plane onto the plane instead. It hands the
    // planes to the device, with its camera's matrix, only where no near
    // plane can stand for them; any application without one takes them off.
    if (!matrix) {
      if (handedOver) DX9_CHECK(device->direct3d->SetRenderState(HOST_GFX_RS_CLIPPLANEENABLE, 0));
      return GR_DDI_OK;
    }
    if (device->adapter.clipPlanes == 0) return GR_DDI_OK;
  }
  EDASSERTMSG(count <= HOST_GFX_CLIP_PLANES, "Dx9Dev: more clip planes than the device has");
  for (uint32_t i = 0; i < count; ++i) {
    const float* p = device->planes[i].v;
    float plane[4];
    // The plane is multiplied as a row: result c sums p[r] times matrix[4 * r + c]. An identity
    // matrix leaves it unchanged.
    if (matrix) {
      for (uint32_t c = 0; c < 4; ++c)
        plane[c] = p[0] * matrix[c] + p[1] * matrix[4 + c] + p[2] * matrix[8 + c] + p[3] * matrix[12 + c];
    } else {
      std::memcpy(plane, p, sizeof plane);
    }
    DX9_CHECK(device->direct3d->SetClipPlane(i, plane));
  }
  // One bit for each plane: 3 planes give 7, and 0 planes give 0, which turns clipping off.
  DX9_CHECK(device->direct3d->SetRenderState(HOST_GFX_RS_CLIPPLANEENABLE, (1u << count) - 1));
  return GR_DDI_OK;
}

uint32_t Dx9SetPlaneCamera(Dx9Device* device, const float* matrix, uint32_t cameraId) {
  EDASSERTMSG(cameraId == DX9_NONE || matrix, "Dx9Dev: a plane camera without its matrix");
  device->planeCamera = cameraId;
  return Dx9ApplyClipPlanes(device, matrix);
}

void Dx9ApplyGamma(Dx9Device* device) {
  uint32_t value;
  if (!(device->adapter.features & DX9_FEATURE_GAMMA) || !device->direct3d || !Dx9GetOption(device, 4, &value)) return;
  // The option is fixed point with 65536 for 1.0, so 131072 is a gamma of 2. Zero counts as 1.0,
  // which also avoids a division by zero below.
  const double g = value ? value / 65536.0 : 1.0;
  HostGfxGammaRamp ramp;
  for (uint32_t i = 0; i < 256; ++i) {
    auto entry = uint16_t(std::floor(std::pow(i / 255.0, 1.0 / g) * 65535.0));
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry;
  }
  if (device->gammaSet && std::memcmp(&ramp, &device->gamma, sizeof ramp) == 0) {
    // A driver may skip a ramp equal to its own; a changed last bit makes it apply it.
    ramp.red[255] ^= 1;
    ramp.green[255] ^= 1;
    ramp.blue[255] ^= 1;
  }
  device->direct3d->SetGammaRamp(ramp);
  // Keeps the ramp as sent, changed bit included. Repeated calls with one gamma thus alternate the
  // last entry between 65535 and 65534, and each differs from the one before.
  device->gamma = ramp;
  device->gammaSet = 1;
}

// ---- Record handlers ---------------------------------------------------------------

uint32_t Dx9CmdCreate(Dx9Device* device, const uint8_t* record, uint32_t) {
  // Stays hidden until everything has succeeded, because the destroy handler asserts that a device
  // without a window is hidden and must also work after a failed creation.
  device->mode = DX9_MODE_HIDDEN;
  if (!Dx9BindAddUser()) return GR_DDI_NO_DIRECT3D;
  if (!Dx9GetAdapterEntry(GrRd32(record, GrRec::CREATE_INDEX), &device->adapter) || !Dx9CreateWindow(device)) {
    Dx9Unbind();
    return GR_DDI_NO_DEVICE;
  }
  // Marks that this device holds a use of Direct3D. The failure path above has already given its
  // use back and leaves the mark unset, so the destroy handler does not unbind twice.
  device->bound = 1;
  device->cursorTexture = DX9_NONE;
  device->renderTarget = DX9_NONE;
  device->planeCamera = DX9_NONE;
  device->viewport[0] = device->viewport[1] = 0;
  device->viewport[2] = device->viewport[3] = 1;
  device->frameCounter = 1;
  // The window is counted as visible from here on. No Direct3D device exists yet; the first apply
  // that includes a device bit creates it.
  device->mode = DX9_MODE_WINDOWED;
  Dx9CountVisible(1);
  // With 256 constants this gives (256 - 53) / 3 = 67. Fewer than 53 give 0, which the test keeps
  // from wrapping below zero.
  if (device->adapter.features & DX9_FEATURE_VS_1_1)
    device->boneLimit = device->adapter.vsConstants >= 53 ? (device->adapter.vsConstants - 53) / 3 : 0;
  return GR_DDI_OK;
}

// Goes from the inside out: scene, default-pool resources and shaders, overlay, Direct3D device,
// cursor, window, and last the use of Direct3D. The resources belong to the device and the device
// presents to the window, so neither order can be turned round.
uint32_t Dx9CmdDestroy(Dx9Device* device, const uint8_t*, uint32_t) {
  EDASSERTMSG(!g_applyGuard, "Dx9Dev: device destroyed during an apply");
  CloseScene(device);
  Dx9ReleaseDefaultPool(device, true);
  Dx9RunHook(DX9_HOOK_OVERLAY_FREE, device, 0);
  if (device->direct3d) {
    device->direct3d->Release();
    device->direct3d = nullptr;
  }
  if (device->cursor) {
    HostCursorDestroy(device->cursor);
    device->cursor = 0;
  }
  // The asserts that follow expect the window's destruction to clear the field and leave the mode
  // hidden, since nothing in this function does.
  if (device->window) HostWinDestroy(device->window);
  EDASSERTMSG(!device->window, "Dx9Dev: the window outlived its destruction");
  EDASSERTMSG(device->mode == DX9_MODE_HIDDEN, "Dx9Dev: a device without a window is not hidden");
  if (device->bound) Dx9Unbind();
  device->bound = 0;
  return GR_DDI_OK;
}

uint32_t Dx9CmdResetNow(Dx9Device* device, const uint8_t*, uint32_t) {
  EDASSERTMSG(device->direct3d, "Dx9Dev: reset without a Direct3D device");
  CloseScene(device);
  // A skipped or failed reset still answers GR_DDI_OK; a failure shows in device->lost.
  if (!device->lost && !(device->adapter.compatFlags & DX9_COMPAT_NO_RESET_NOW)) Dx9CreateOrResetDevice(device);
  return GR_DDI_OK;
}

uint32_t Dx9CmdApplyChanges(Dx9Device* device, const uint8_t* record, uint32_t) {
  // The result is 0 for success and 1 for failure. A missing window counts as success here,
  // although Dx9ApplyChanges returns 0 for it, hence the separate test.
  if (!device->window) return 0;
  return Dx9ApplyChanges(device, GrRd32(record, GrRec::APPLY_MASK)) ? 0 : 1;
}

// Ends the frame: closes the scene, adds up the memory counters, draws the overlay, presents,
// sleeps to keep to the frame-rate cap, and runs the end-of-frame work. That last part runs even
// when nothing was presented or the device was lost.
uint32_t Dx9CmdPresent(Dx9Device* device, const uint8_t* record, uint32_t) {
  if (!device->window) return GR_DDI_OK;
  EDASSERTMSG(device->direct3d, "Dx9Dev: present without a Direct3D device");
  CloseScene(device);
  HostGfxDevice* d = device->direct3d;

  // Starts with the screen itself at the desktop's size, then adds the back buffer and depth
  // surfaces. The sum also goes to the texture balancing hook below.
  uint32_t memory = device->displayMode.width * device->displayMode.height * (Dx9DeepFormat(device->displayMode.format) ? 4 : 2);
  HostGfxSurface* back = nullptr;
  HostGfxSurface* depth = nullptr;
  if (!HostGfxFailed(d->BackBuffer(0, &back))) memory += SurfaceBytes(d, back);
  if (!HostGfxFailed(d->DepthSurface(&depth))) memory += SurfaceBytes(d, depth);
  memory += SurfaceBytes(d, device->extraDepth);
  GrPerfAdd(16, device->frameTextureBytes);
  GrPerfAdd(17, device->frameTextureBytes + memory);
  if (back) HostGfxRelease(back);
  if (depth) HostGfxRelease(depth);

  if (device->overlay && !device->lost) Dx9RunHook(DX9_HOOK_DRAW_OVERLAY, device, 0);

  if (GrRd32(record, GrRec::PRESENT_WAS_RESET) == 0) {
    // The loss is just noted here; the next Dx9BeginScene tries to recover from it.
    if (d->Present() == HOST_GFX_ERR_DEVICE_LOST) device->lost = 1;
    if (device->framePeriod) {
      const uint64_t now = ExeTimeGetFileTime();
      // File time counts in units of 100 ns, so 10000 of them are a millisecond. A clock set back
      // gives 0 elapsed, and the wait is then one full period at most.
      const uint64_t elapsed = now > device->lastPresent ? (now - device->lastPresent) / 10000 : 0;
      uint64_t slept = 0;
      if (elapsed < device->framePeriod) {
        // With a period of 16 and 10 ms elapsed it sleeps 6 ms, and lastPresent becomes now plus
        // 60000 units.
        slept = device->framePeriod - elapsed;
        ExeSleep(uint32_t(slept));
      }
      // The sleep belongs to this frame: counting it as the next frame's
      // elapsed time would let every other frame go unpaced.
      device->lastPresent = now + slept * 10000;
    }
  }

  Dx9RunHook(DX9_HOOK_BUFFER_FRAME_END, device, 0);
  Dx9RunHook(DX9_HOOK_BALANCE_TEXTURES, device, memory);
  // Zero is skipped when the counter wraps, so it does not occur as a frame number.
  if (++device->frameCounter == 0) device->frameCounter = 1;
  device->frameTextureBytes = 0;
  OsInputEndFrame(device->window);
  if (device->drop) {
    device->drop = 0;
    PostToGame(device, OS_MSG_PRESENTED);
  }
  return GR_DDI_OK;
}

// Runs during static initialisation and stores into the handler table in Dx9Ddi.cpp, which is
// ready by then because it is constant-initialised.
static const bool s_handlersFilled = (Dx9SetHandler(GR_CMD_CREATE_DEVICE, Dx9CmdCreate),
                                      Dx9SetHandler(GR_CMD_DESTROY_DEVICE, Dx9CmdDestroy),
                                      Dx9SetHandler(GR_CMD_RESET_DEVICE, Dx9CmdResetNow),
                                      Dx9SetHandler(GR_CMD_PRESENT, Dx9CmdPresent),
                                      Dx9SetHandler(GR_CMD_APPLY_CHANGES, Dx9CmdApplyChanges), true);
