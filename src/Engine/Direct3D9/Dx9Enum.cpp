// The adapter list: one entry per usable adapter with its feature word, and
// the two records that read it without a device (26 and 27).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Platform/Os/OsCodePageApi.h"

#include <climits>
#include <cstring>

namespace {

constexpr uint32_t kVendorNvidia = 0x10DE;
constexpr uint32_t kVsConstantsMin = 96, kVsConstantsMax = 256;
constexpr uint32_t kVsSecond = 128;
constexpr uint32_t kMiB = 1u << 20;
constexpr uint32_t kQualityNvidia[DX9_AA_LEVELS] = {0, 0, 1, 2, 2};
constexpr uint32_t kQualityOther[DX9_AA_LEVELS] = {0, 0, 0, 1, 1};

// A position in this list is not always the adapter's ordinal, because adapters that fail
// MakeEntry are left out. If ordinal 0 is rejected and ordinal 1 accepted, index 0 holds ordinal
// 1, so calls into Direct3D must use the entry's own ordinal.
Array<Dx9AdapterEntry> g_adapters(4);
// Computed for the first adapter and kept for the process.
bool g_videoMemoryKnown = false;
uint32_t g_videoMemory = 0;

uint32_t Clamp32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : uint32_t(value); }

// The compatibility flags override the measured size, and the 16 MiB flag wins if both are set.
// The separate known flag lets a result of 0 be kept too, rather than queried again for each
// adapter.
uint32_t AdapterVideoMemory(const Dx9AdapterEntry& entry) {
  if (!g_videoMemoryKnown) {
    if (entry.compatFlags & DX9_COMPAT_VIDMEM_16M) g_videoMemory = 16 * kMiB;
    else if (entry.compatFlags & DX9_COMPAT_VIDMEM_64M) g_videoMemory = 64 * kMiB;
    else g_videoMemory = Dx9VideoMemory();
    g_videoMemoryKnown = true;
  }
  return g_videoMemory;
}

}  // namespace

// Builds the feature bits from the caps, then lets the compatibility flags add or remove some. It
// also writes to the entry: vsVersion when shaders are forced, and vsConstants and vsSecond when
// vertex shaders stay enabled. The entry therefore needs its device type, versions and compatFlags
// filled in beforehand.
uint32_t Dx9FeatureWord(Dx9AdapterEntry* e, const HostGfxCaps& caps) {
  uint32_t f = DX9_FEATURE_ALWAYS;
  if (e->deviceType == HOST_GFX_DEVTYPE_HAL) f |= DX9_FEATURE_HAL;
  if (caps.devCaps & HOST_GFX_DEVCAPS_HW_RASTERIZATION) f |= DX9_FEATURE_HW_RASTER;
  if (caps.devCaps & HOST_GFX_DEVCAPS_HW_TRANSFORM_LIGHT) f |= DX9_FEATURE_HW_TNL;
  if (caps.caps2 & HOST_GFX_CAPS2_FULLSCREEN_GAMMA) f |= DX9_FEATURE_GAMMA;
  if ((caps.textureFilterCaps & HOST_GFX_FILTERCAPS_MIN_ANISOTROPIC) && !(e->compatFlags & DX9_COMPAT_NO_ANISO)) {
    // The bits accumulate: a maximum of 8 sets both ANISO_4 and ANISO_8, so a reader can test just
    // the level it needs.
    if (caps.maxAnisotropy >= 4) f |= DX9_FEATURE_ANISO_4;
    if (caps.maxAnisotropy >= 8) f |= DX9_FEATURE_ANISO_8;
    if (caps.maxAnisotropy >= 16) f |= DX9_FEATURE_ANISO_16;
  }
  if (caps.textureFilterCaps & HOST_GFX_FILTERCAPS_MIP_LINEAR) f |= DX9_FEATURE_MIP_LINEAR;
  if (caps.cubeTextureFilterCaps & HOST_GFX_FILTERCAPS_MIP_POINT) f |= DX9_FEATURE_CUBE_MIP_POINT;
  if (!caps.presentWaitsForRefresh) f |= DX9_FEATURE_PRESENT_NO_WAIT;
  if (e->psVersion >= HostGfxPsVersion(1, 1)) f |= DX9_FEATURE_PS_1_1;
  if (e->psVersion >= HostGfxPsVersion(1, 4)) f |= DX9_FEATURE_PS_1_4;
  if (e->psVersion >= HostGfxPsVersion(2, 0)) f |= DX9_FEATURE_PS_2_0;
  if (e->vsVersion >= HostGfxVsVersion(1, 1)) f |= DX9_FEATURE_VS_1_1;
  if ((caps.textureCaps & HOST_GFX_TEXCAPS_NONPOW2_CONDITIONAL) || !(caps.textureCaps & HOST_GFX_TEXCAPS_POW2))
    f |= DX9_FEATURE_NONPOW2;
  if (e->compatFlags & DX9_COMPAT_FORCE_VS_1_1) {
    // Forced transform and shaders run on the processor: the rule that sets
    // the one must set the other.
    EDASSERTMSG(e->compatFlags & DX9_COMPAT_SOFTWARE_VP, "Dx9Enum: forced vertex shaders without software processing");
    f |= DX9_FEATURE_HW_TNL | DX9_FEATURE_VS_1_1;
    e->vsVersion = HostGfxVsVersion(1, 1);
  }
  // Vertex shaders are kept only alongside pixel shaders 1.1, even when forced above. This tests
  // what the hardware reports, so it has to come before the next line: clearing the pixel shader
  // bit through DX9_COMPAT_NO_PS_1_1 does not take vertex shaders away as well.
  if (!(f & DX9_FEATURE_PS_1_1)) f &= ~DX9_FEATURE_VS_1_1;
  if (e->compatFlags & DX9_COMPAT_NO_PS_1_1) f &= ~DX9_FEATURE_PS_1_1;
  if (e->compatFlags & DX9_COMPAT_NO_VS) f &= ~DX9_FEATURE_VS_1_1;
  if (f & DX9_FEATURE_VS_1_1) {
    f |= DX9_FEATURE_VS_USED;
    uint32_t constants = caps.maxVertexShaderConst;
    // Holds the count within 96 to 256: a reported 1024 becomes 256, and a reported 40 becomes 96.
    e->vsConstants = constants < kVsConstantsMin ? kVsConstantsMin : constants > kVsConstantsMax ? kVsConstantsMax : constants;
    e->vsSecond = kVsSecond;
  }
  return f;
}

namespace {

// Tries the plain sample counts first and falls back to the non-maskable type only when none of 2,
// 3 or 4 samples is available. An adapter offering just 8 samples still goes through the fallback
// and keeps its 8-sample bit.
void MultiSample(HostGfx* d3d, Dx9AdapterEntry* e) {
  if (e->compatFlags & DX9_COMPAT_NO_MSAA) return;
  auto available = [&](uint32_t type, uint32_t* quality) {
    return d3d->CheckMultiSample(e->ordinal, e->deviceType, HOST_GFX_FMT_X8R8G8B8, 0, type, quality) == HOST_GFX_OK;
  };
  static constexpr struct {
    uint32_t samples, bit;
  } kSamples[] = {{2, DX9_FEATURE_MSAA_2}, {3, DX9_FEATURE_MSAA_3}, {4, DX9_FEATURE_MSAA_4}, {8, DX9_FEATURE_MSAA_8}};
  for (const auto& s : kSamples)
    if (available(s.samples, nullptr)) e->features |= s.bit;
  if (e->features & (DX9_FEATURE_MSAA_2 | DX9_FEATURE_MSAA_3 | DX9_FEATURE_MSAA_4)) return;
  uint32_t q = 0;
  if (!available(HOST_GFX_MULTISAMPLE_NONMASKABLE, &q)) return;
  e->nonMaskable = 1;
  e->features |= DX9_FEATURE_MSAA_2;
  bool nvidia = e->vendorId == kVendorNvidia;
  std::memcpy(e->nonMaskableQuality, nvidia ? kQualityNvidia : kQualityOther, sizeof e->nonMaskableQuality);
  // In the fallback the 3 and 4 sample bits stand for quality steps. With q at 1, an NVIDIA
  // adapter gets the 2 and 3 sample bits, while another vendor's gets 2 and 4.
  if (nvidia) {
    if (q > 0) e->features |= DX9_FEATURE_MSAA_3;
    if (q > 1) e->features |= DX9_FEATURE_MSAA_4;
  } else if (q > 0) {
    e->features |= DX9_FEATURE_MSAA_4;
  }
}

// The entry of an adapter for the hardware device type; false when it cannot draw.
bool MakeEntry(HostGfx* d3d, uint32_t ordinal, Dx9AdapterEntry* e) {
  HostGfxCaps caps{};
  if (HostGfxFailed(d3d->DeviceCaps(ordinal, HOST_GFX_DEVTYPE_HAL, &caps))) return false;
  if (!(caps.devCaps & HOST_GFX_DEVCAPS_HW_RASTERIZATION)) return false;
  *e = Dx9AdapterEntry{};
  e->ordinal = ordinal;
  e->deviceType = HOST_GFX_DEVTYPE_HAL;
  e->clipPlanes = caps.maxUserClipPlanes;
  e->psVersion = caps.pixelShaderVersion;
  // A stage is usable only if it can be both blended and sampled, so the smaller limit counts: 8
  // blend stages with 4 simultaneous textures give 4.
  e->textureStages = caps.maxTextureBlendStages < caps.maxSimultaneousTextures ? caps.maxTextureBlendStages
                                                                               : caps.maxSimultaneousTextures;
  e->vsVersion = caps.vertexShaderVersion;
  // This must precede the memory, feature and multisample steps, which all read compatFlags.
  Dx9CompatFlags(d3d, e);
  if (e->clipPlanes == 0) e->compatFlags |= DX9_COMPAT_NO_USER_CLIP;
  e->videoMemory = AdapterVideoMemory(*e);
  e->features = Dx9FeatureWord(e, caps);
  // Runs after the feature word is assigned, because it adds its bits to that word and the
  // assignment would wipe them.
  MultiSample(d3d, e);
  return true;
}

// The record carries the address of the caller's variable. Callers test the result for null, which
// makes each output optional.
template <typename T>
T* OutAt(const uint8_t* record, uint32_t offset) {
  return reinterpret_cast<T*>(uintptr_t(GrRdAddr(record, offset)));
}

}  // namespace

// Rebuilds the list from empty, so a repeated call does not duplicate entries.
void Dx9EnumAdapters(HostGfx* direct3d) {
  g_adapters.SetCount(0);
  uint32_t count = direct3d->AdapterCount();
  for (uint32_t i = 0; i < count; ++i) {
    Dx9AdapterEntry entry;
    if (MakeEntry(direct3d, i, &entry)) g_adapters.Add(entry);
  }
  g_adapters.SetCapacity(g_adapters.Count(), g_adapters.Count());
}

// Gives the caller its own copy; when the index is out of range it returns 0 and leaves the output
// unwritten.
int Dx9GetAdapterEntry(uint32_t index, Dx9AdapterEntry* out) {
  if (index >= g_adapters.Count()) return 0;
  *out = g_adapters[index];
  return 1;
}

uint32_t Dx9AdapterCount() { return g_adapters.Count(); }

void Dx9FreeAdapters() { g_adapters.FreeStorage(); }

uint32_t Dx9DxDiagVideoMemory() {
  HostGfx* d3d = Dx9GetDirect3D();
  if (!d3d) return 0;
  // The diagnostics name the memory in whole megabytes; at most what 32 bits hold.
  uint64_t megabytes = d3d->VideoMemory(0) / kMiB;
  // The cap is applied before multiplying so that the product cannot wrap: 8 GiB is 8192
  // megabytes, cut to 4095, which gives 0xFFF00000 bytes.
  return uint32_t(megabytes > UINT32_MAX / kMiB ? UINT32_MAX / kMiB : megabytes) * kMiB;
}

uint32_t Dx9VideoMemory() {
  // Rounding down to whole megabytes turns anything under 1 MiB into 0, in which case the exact
  // byte count is used instead.
  if (uint32_t bytes = Dx9DxDiagVideoMemory()) return bytes;
  HostGfx* d3d = Dx9GetDirect3D();
  return d3d ? Clamp32(d3d->VideoMemory(0)) : 0;
}

// Entries already in the list keep their videoMemory; the size is worked out afresh at the next
// enumeration.
void Dx9EnumTestReset() {
  g_videoMemoryKnown = false;
  g_videoMemory = 0;
}

uint32_t Dx9CmdQuery(Dx9Device*, const uint8_t* record, uint32_t) {
  HostGfx* d3d = Dx9GetDirect3D();
  if (!d3d) return GR_DDI_NO_DIRECT3D;
  Dx9AdapterEntry entry;
  if (!Dx9GetAdapterEntry(GrRd32(record, GrRec::QUERY_INDEX), &entry)) return GR_DDI_NO_DEVICE;
  HostGfxAdapterId id{};
  HostGfxResult result = d3d->AdapterIdentifier(entry.ordinal, 0, &id);
  if (HostGfxFailed(result)) Dx9CheckResult(result, __FILE__, __LINE__);
  uint32_t length = GrRd32(record, GrRec::QUERY_NAME_LEN);
  if (auto* name = OutAt<wchar>(record, GrRec::QUERY_NAME_BUF); name && length) {
    // The extra byte guarantees a terminator even if the identifier fills its whole array.
    char description[sizeof id.description + 1];
    std::memcpy(description, id.description, sizeof id.description);
    description[sizeof id.description] = 0;
    OsAnsiToWide(name, description, length > INT_MAX ? INT_MAX : int(length));
  }
  if (auto* features = OutAt<uint32_t>(record, GrRec::QUERY_FEATURES)) *features = entry.features;
  if (auto* memory = OutAt<uint32_t>(record, GrRec::QUERY_VIDEO_MEMORY)) *memory = entry.videoMemory;
  return GR_DDI_OK;
}

uint32_t Dx9CmdEnumerate(Dx9Device*, const uint8_t* record, uint32_t) {
  HostGfx* d3d = Dx9GetDirect3D();
  if (!d3d) return GR_DDI_NO_DIRECT3D;
  Dx9AdapterEntry entry;
  if (!Dx9GetAdapterEntry(GrRd32(record, GrRec::MODES_INDEX), &entry)) return GR_DDI_NO_DEVICE;
  uint32_t index = GrRd32(record, GrRec::MODES_MODE);
  if (index >= d3d->ModeCount(entry.ordinal, HOST_GFX_FMT_X8R8G8B8)) return GR_DDI_BAD_MODE;
  HostGfxMode mode{};
  HostGfxResult result = d3d->EnumMode(entry.ordinal, HOST_GFX_FMT_X8R8G8B8, index, &mode);
  if (HostGfxFailed(result)) Dx9CheckResult(result, __FILE__, __LINE__);
  // Relies on the numeric order of the format constants. X8R8G8B8 falls inside the range and is
  // reported as 24 bits, leaving out its unused byte; formats outside the range are reported as
  // 16.
  bool deep = mode.format >= HOST_GFX_FMT_R8G8B8 && mode.format <= HOST_GFX_FMT_X8R8G8B8;
  if (auto* p = OutAt<uint32_t>(record, GrRec::MODES_WIDTH)) *p = mode.width;
  if (auto* p = OutAt<uint32_t>(record, GrRec::MODES_HEIGHT)) *p = mode.height;
  if (auto* p = OutAt<uint32_t>(record, GrRec::MODES_BITS)) *p = deep ? 24 : 16;
  if (auto* p = OutAt<uint32_t>(record, GrRec::MODES_REFRESH)) *p = mode.refreshRate;
  return GR_DDI_OK;
}

// The comma expression registers both handlers while this file's statics are initialised; the bool
// exists only to make that happen.
static const bool s_dx9EnumHandlersFilled =
    (Dx9SetHandler(GR_CMD_QUERY_DEVICE, Dx9CmdQuery), Dx9SetHandler(GR_CMD_ENUM_MODES, Dx9CmdEnumerate), true);
