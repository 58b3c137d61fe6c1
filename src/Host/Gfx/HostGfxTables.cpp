// Formats, state defaults, operation names and the default adapter.
#include "Host/Gfx/HostGfxInternal.h"

#include <cstring>

namespace {

// Each row gives the format, its bytes, whether it is block compressed and whether it is a depth
// format. For compressed formats the bytes are those of one 4x4 block, so DXT1's 8 covers sixteen
// pixels; for the others they are per pixel. HostGfxFindFormat searches by format, so the order of
// rows is free.
constexpr HostGfxFormatInfo kHostGfxTablesFormats[] = {
    {HOST_GFX_FMT_R8G8B8, 3, false, false},      {HOST_GFX_FMT_A8R8G8B8, 4, false, false},
    {HOST_GFX_FMT_X8R8G8B8, 4, false, false},    {HOST_GFX_FMT_R5G6B5, 2, false, false},
    {HOST_GFX_FMT_X1R5G5B5, 2, false, false},    {HOST_GFX_FMT_A1R5G5B5, 2, false, false},
    {HOST_GFX_FMT_A4R4G4B4, 2, false, false},    {HOST_GFX_FMT_A8, 1, false, false},
    {HOST_GFX_FMT_X4R4G4B4, 2, false, false},    {HOST_GFX_FMT_A8B8G8R8, 4, false, false},
    {HOST_GFX_FMT_P8, 1, false, false},          {HOST_GFX_FMT_L8, 1, false, false},
    {HOST_GFX_FMT_A8L8, 2, false, false},        {HOST_GFX_FMT_V8U8, 2, false, false},
    {HOST_GFX_FMT_A4L4, 1, false, false},
    {HOST_GFX_FMT_R32F, 4, false, false},        {HOST_GFX_FMT_D16_LOCKABLE, 2, false, true},
    {HOST_GFX_FMT_D32, 4, false, true},          {HOST_GFX_FMT_D15S1, 2, false, true},
    {HOST_GFX_FMT_D24S8, 4, false, true},        {HOST_GFX_FMT_D24X8, 4, false, true},
    {HOST_GFX_FMT_D24X4S4, 4, false, true},      {HOST_GFX_FMT_D16, 2, false, true},
    {HOST_GFX_FMT_DXT1, 8, true, false},         {HOST_GFX_FMT_DXT2, 16, true, false},
    {HOST_GFX_FMT_DXT3, 16, true, false},        {HOST_GFX_FMT_DXT4, 16, true, false},
    {HOST_GFX_FMT_DXT5, 16, true, false},
};

// State values are plain 32-bit words, so defaults that are floats are stored as their bit
// patterns.
constexpr uint32_t kOne = 0x3F800000;   // 1.0f
// 64.0f: the exponent field is 133, which less the bias of 127 gives 2 to the 6th.
constexpr uint32_t kSixtyFour = 0x42800000;

// Pairs a state number with its default. The tables are scanned for the number, so gaps and any
// order are fine, but of two rows with the same state only the first would be found.
struct StateDefault { uint16_t state; uint32_t value; };
// Every render state a device knows, with its value after creation and reset.
// The depth test's default depends on the automatic depth surface (below).
constexpr StateDefault kRenderStates[] = {
    {HOST_GFX_RS_ZENABLE, 0}, {HOST_GFX_RS_FILLMODE, 3}, {HOST_GFX_RS_SHADEMODE, 2},
    {HOST_GFX_RS_ZWRITEENABLE, 1}, {HOST_GFX_RS_ALPHATESTENABLE, 0}, {HOST_GFX_RS_LASTPIXEL, 1},
    {HOST_GFX_RS_SRCBLEND, HOST_GFX_BLEND_ONE}, {HOST_GFX_RS_DESTBLEND, HOST_GFX_BLEND_ZERO},
    {HOST_GFX_RS_CULLMODE, HOST_GFX_CULL_CCW}, {HOST_GFX_RS_ZFUNC, HOST_GFX_CMP_LESSEQUAL},
    {HOST_GFX_RS_ALPHAREF, 0}, {HOST_GFX_RS_ALPHAFUNC, HOST_GFX_CMP_ALWAYS}, {HOST_GFX_RS_DITHERENABLE, 0},
    {HOST_GFX_RS_ALPHABLENDENABLE, 0}, {HOST_GFX_RS_FOGENABLE, 0}, {HOST_GFX_RS_SPECULARENABLE, 0},
    {HOST_GFX_RS_FOGCOLOR, 0}, {HOST_GFX_RS_FOGTABLEMODE, 0}, {HOST_GFX_RS_FOGSTART, 0},
    {HOST_GFX_RS_FOGEND, kOne}, {HOST_GFX_RS_FOGDENSITY, kOne}, {HOST_GFX_RS_RANGEFOGENABLE, 0},
    {HOST_GFX_RS_STENCILENABLE, 0}, {HOST_GFX_RS_STENCILFAIL, HOST_GFX_STENCILOP_KEEP},
    {HOST_GFX_RS_STENCILZFAIL, HOST_GFX_STENCILOP_KEEP}, {HOST_GFX_RS_STENCILPASS, HOST_GFX_STENCILOP_KEEP},
    {HOST_GFX_RS_STENCILFUNC, HOST_GFX_CMP_ALWAYS}, {HOST_GFX_RS_STENCILREF, 0},
    {HOST_GFX_RS_STENCILMASK, 0xFFFFFFFF}, {HOST_GFX_RS_STENCILWRITEMASK, 0xFFFFFFFF},
    {HOST_GFX_RS_TEXTUREFACTOR, 0xFFFFFFFF},
    {128, 0}, {129, 0}, {130, 0}, {131, 0}, {132, 0}, {133, 0}, {134, 0}, {135, 0},   // wrap 0-7
    {HOST_GFX_RS_CLIPPING, 1}, {HOST_GFX_RS_LIGHTING, 1}, {HOST_GFX_RS_AMBIENT, 0},
    {HOST_GFX_RS_FOGVERTEXMODE, 0}, {HOST_GFX_RS_COLORVERTEX, 1}, {HOST_GFX_RS_LOCALVIEWER, 1},
    {HOST_GFX_RS_NORMALIZENORMALS, 0}, {HOST_GFX_RS_DIFFUSEMATERIALSOURCE, 1},
    {HOST_GFX_RS_SPECULARMATERIALSOURCE, 2}, {HOST_GFX_RS_AMBIENTMATERIALSOURCE, 0},
    {HOST_GFX_RS_EMISSIVEMATERIALSOURCE, 0}, {HOST_GFX_RS_VERTEXBLEND, 0}, {HOST_GFX_RS_CLIPPLANEENABLE, 0},
    {HOST_GFX_RS_POINTSIZE, kOne}, {HOST_GFX_RS_POINTSIZE_MIN, kOne}, {HOST_GFX_RS_POINTSPRITEENABLE, 0},
    {HOST_GFX_RS_POINTSCALEENABLE, 0}, {158, kOne}, {159, 0}, {160, 0},   // point scale a, b, c
    {HOST_GFX_RS_MULTISAMPLEANTIALIAS, 1}, {HOST_GFX_RS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {163, 0}, {165, 0xBAADCAFE},   // patch edge style, debug monitor token
    {HOST_GFX_RS_POINTSIZE_MAX, kSixtyFour}, {HOST_GFX_RS_INDEXEDVERTEXBLENDENABLE, 0},
    {HOST_GFX_RS_COLORWRITEENABLE, 0xF}, {HOST_GFX_RS_TWEENFACTOR, 0}, {HOST_GFX_RS_BLENDOP, 1},
    {172, 3}, {173, 1},   // position and normal degree
    {HOST_GFX_RS_SCISSORTESTENABLE, 0}, {HOST_GFX_RS_SLOPESCALEDEPTHBIAS, 0},
    {HOST_GFX_RS_ANTIALIASEDLINEENABLE, 0}, {178, kOne}, {179, kOne},   // tessellation levels
    {180, 0}, {181, 0}, {182, kOne}, {183, 0}, {184, 0},                // adaptive tessellation
    {HOST_GFX_RS_TWOSIDEDSTENCILMODE, 0}, {HOST_GFX_RS_CCW_STENCILFAIL, HOST_GFX_STENCILOP_KEEP},
    {HOST_GFX_RS_CCW_STENCILZFAIL, HOST_GFX_STENCILOP_KEEP}, {HOST_GFX_RS_CCW_STENCILPASS, HOST_GFX_STENCILOP_KEEP},
    {HOST_GFX_RS_CCW_STENCILFUNC, HOST_GFX_CMP_ALWAYS}, {190, 0xF}, {191, 0xF}, {192, 0xF},
    {HOST_GFX_RS_BLENDFACTOR, 0xFFFFFFFF}, {HOST_GFX_RS_SRGBWRITEENABLE, 0}, {HOST_GFX_RS_DEPTHBIAS, 0},
    {198, 0}, {199, 0}, {200, 0}, {201, 0}, {202, 0}, {203, 0}, {204, 0}, {205, 0},   // wrap 8-15
    {HOST_GFX_RS_SEPARATEALPHABLENDENABLE, 0}, {HOST_GFX_RS_SRCBLENDALPHA, HOST_GFX_BLEND_ONE},
    {HOST_GFX_RS_DESTBLENDALPHA, HOST_GFX_BLEND_ZERO}, {HOST_GFX_RS_BLENDOPALPHA, 1},
};

// Sampler states 1 to 13.
constexpr uint32_t kSamplerStates[HOST_GFX_SAMPLER_STATES] = {
    0, HOST_GFX_TADDRESS_WRAP, HOST_GFX_TADDRESS_WRAP, HOST_GFX_TADDRESS_WRAP, 0, HOST_GFX_FILTER_POINT,
    HOST_GFX_FILTER_POINT, HOST_GFX_FILTER_NONE, 0, 0, 1, 0, 0, 0};

// These values suit stages above 0. HostGfxStageStateDefault replaces the two operations for stage
// 0 and the coordinate index for every stage.
constexpr StateDefault kStageStates[] = {
    {HOST_GFX_TSS_COLOROP, HOST_GFX_TOP_DISABLE}, {HOST_GFX_TSS_COLORARG1, HOST_GFX_TA_TEXTURE},
    {HOST_GFX_TSS_COLORARG2, HOST_GFX_TA_CURRENT}, {HOST_GFX_TSS_ALPHAOP, HOST_GFX_TOP_DISABLE},
    {HOST_GFX_TSS_ALPHAARG1, HOST_GFX_TA_TEXTURE}, {HOST_GFX_TSS_ALPHAARG2, HOST_GFX_TA_CURRENT},
    {7, 0}, {8, 0}, {9, 0}, {10, 0}, {HOST_GFX_TSS_TEXCOORDINDEX, 0}, {HOST_GFX_TSS_BUMPENVLSCALE, 0},
    {HOST_GFX_TSS_BUMPENVLOFFSET, 0}, {HOST_GFX_TSS_TEXTURETRANSFORMFLAGS, 0},
    {HOST_GFX_TSS_COLORARG0, HOST_GFX_TA_CURRENT}, {HOST_GFX_TSS_ALPHAARG0, HOST_GFX_TA_CURRENT},
    {HOST_GFX_TSS_RESULTARG, HOST_GFX_TA_CURRENT}, {HOST_GFX_TSS_CONSTANT, 0},
};

// Indexed by the numeric value of HostGfxOp, so the names must stand in the order of its
// enumerators. A new operation needs its name at the matching place.
const char* const kOpNames[] = {
    "AdapterCount", "AdapterIdentifier", "DeviceCaps", "ModeCount", "EnumMode", "CurrentMode", "CheckFormat",
    "CheckDepthStencilMatch", "CheckMultiSample", "VideoMemory", "CreateDevice", "TestCooperativeLevel",
    "Reset", "Present", "EvictManagedResources", "DisplayMode", "SetGammaRamp", "AvailableTextureMemory",
    "BeginScene", "EndScene", "Clear", "SetViewport", "GetViewport", "SetClipPlane", "BackBuffer",
    "DepthSurface", "RenderTarget", "SetRenderTarget", "SetDepthSurface", "CreateDepthSurface",
    "CreateRenderTarget", "CreateOffscreenSurface", "StretchCopy", "ReadRenderTarget", "SurfaceDesc",
    "LockSurface", "UnlockSurface", "CreateTexture", "CreateCubeTexture", "TextureDesc", "TextureLevelCount",
    "LockTexture", "UnlockTexture", "AddDirtyRect", "TextureSurface", "SetTextureLod", "SetPriority",
    "Preload", "SetTexture", "CreateVertexBuffer", "CreateIndexBuffer", "LockBuffer", "UnlockBuffer",
    "SetStreamSource", "SetIndices", "SetFvf", "CreateDecl", "SetDecl", "SetRenderState", "GetRenderState",
    "SetSamplerState", "SetStageState", "SetMaterial", "CreateVertexShader", "CreatePixelShader",
    "SetVertexShader", "SetPixelShader", "SetVertexConstants", "SetPixelConstants", "DrawPrimitive",
    "DrawIndexedPrimitive", "DrawUserPrimitive"};
// Catches a missing or extra name at compile time, but not two names in the wrong order.
static_assert(std::size(kOpNames) == size_t(HostGfxOp::Count));

}  // namespace

// Returns null for a format without a row. The result points into the constant table, so it stays
// valid for the whole run and must not be freed.
const HostGfxFormatInfo* HostGfxFindFormat(uint32_t format) {
  for (const HostGfxFormatInfo& f : kHostGfxTablesFormats)
    if (f.format == format) return &f;
  return nullptr;
}

// Computes the bytes per row and in total for one image. For compressed formats a row is a row of
// blocks, not of pixels. Neither output is written when the size is refused.
bool HostGfxImageSize(const HostGfxFormatInfo& info, uint32_t width, uint32_t height, uint32_t* pitch,
                      size_t* bytes) {
  // Sizes are capped far below where the products could overflow.
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
  // Rounds up to whole blocks: a 5x5 DXT1 image takes 2 by 2 blocks, giving a pitch of 16 and 32
  // bytes in total. Even a 1x1 level takes a full block of 8 bytes.
  uint64_t columns = info.block ? (width + 3) / 4 : width;
  // At the cap, a 4-byte format gives a pitch of 65536 and a total of 2 to the 30th, which still
  // fits 32 bits.
  uint64_t rows = info.block ? (height + 3) / 4 : height;
  *pitch = uint32_t(columns * info.bytes);
  *bytes = size_t(*pitch * rows);
  return true;
}

// Returns false for a state not in the table and leaves the value alone, so it also serves to tell
// whether a state is known. The depth test takes 1 or 0 from autoDepth in place of its table
// value.
bool HostGfxRenderStateDefault(uint32_t state, uint32_t* value, bool autoDepth) {
  for (const StateDefault& d : kRenderStates)
    if (d.state == state) {
      *value = state == HOST_GFX_RS_ZENABLE ? uint32_t(autoDepth) : d.value;
      return true;
    }
  return false;
}

bool HostGfxSamplerStateDefault(uint32_t state, uint32_t* value) {
  // The state is used directly as an index. Slot 0 only keeps the numbering aligned and isn't a
  // state, so it is refused along with anything past the table's end.
  if (state == 0 || state >= HOST_GFX_SAMPLER_STATES) return false;
  *value = kSamplerStates[state];
  return true;
}

// Takes the table's value and then adjusts it for the stage. An unknown state returns false; the
// stage number isn't limited here, so keeping it in range is up to the caller.
bool HostGfxStageStateDefault(uint32_t stage, uint32_t state, uint32_t* value) {
  for (const StateDefault& d : kStageStates)
    if (d.state == state) {
      // Stage 0 modulates colour and passes the texture's alpha; the others are off.
      *value = d.value;
      // The overrides must follow the table's assignment, which would otherwise undo them.
      if (stage == 0 && state == HOST_GFX_TSS_COLOROP) *value = HOST_GFX_TOP_MODULATE;
      if (stage == 0 && state == HOST_GFX_TSS_ALPHAOP) *value = HOST_GFX_TOP_SELECTARG1;
      // Each stage starts with the coordinate set of its own number, so stage 2 defaults to 2
      // although the table holds 0.
      if (state == HOST_GFX_TSS_TEXCOORDINDEX) *value = stage;
      return true;
    }
  return false;
}

// Values from Count upwards yield "?", so the result is never null and can be printed directly.
const char* HostGfxOpName(HostGfxOp op) {
  return size_t(op) < std::size(kOpNames) ? kOpNames[size_t(op)] : "?";
}

// Builds a fresh description by value, so a caller may alter its copy without affecting others.
// Fields not assigned below keep the zero from the empty initialiser. The formats, modes and
// sample types must agree with each other, because CHostGfxSystem answers its queries and checks
// device creation from such a description.
HostGfxAdapterDesc HostGfxDefaultAdapter() {
  HostGfxAdapterDesc a{};
  std::strcpy(a.id.driver, "hostgfx");
  // strcpy doesn't check the size, so each array must hold its text and the terminator; this one
  // needs 22 bytes.
  std::strcpy(a.id.description, "Host graphics adapter");
  // With the escapes resolved, the text is two backslashes, a dot, one backslash and DISPLAY1, the
  // Windows form of a display device name.
  std::strcpy(a.id.deviceName, "\\\\.\\DISPLAY1");
  a.id.driverVersion = 0x0006000E000A0E2Aull;
  a.id.vendorId = 0x1AF4;
  a.id.deviceId = 0x0010;
  // The one device type this adapter accepts: CHostGfxSystem compares requests with this field and
  // answers not available for others.
  a.caps.deviceType = HOST_GFX_DEVTYPE_HAL;
  a.caps.caps2 = HOST_GFX_CAPS2_FULLSCREEN_GAMMA;
  a.caps.devCaps = HOST_GFX_DEVCAPS_HW_RASTERIZATION | HOST_GFX_DEVCAPS_HW_TRANSFORM_LIGHT;
  a.caps.textureCaps = HOST_GFX_TEXCAPS_POW2 | HOST_GFX_TEXCAPS_NONPOW2_CONDITIONAL;
  a.caps.textureFilterCaps =
      HOST_GFX_FILTERCAPS_MIN_ANISOTROPIC | HOST_GFX_FILTERCAPS_MIP_POINT | HOST_GFX_FILTERCAPS_MIP_LINEAR;
  // Unlike the filters for plain textures, this set leaves out anisotropic minification.
  a.caps.cubeTextureFilterCaps = HOST_GFX_FILTERCAPS_MIP_POINT | HOST_GFX_FILTERCAPS_MIP_LINEAR;
  // Well under the 16384 cap in HostGfxImageSize, so textures within these limits aren't refused
  // there for their size.
  a.caps.maxTextureWidth = a.caps.maxTextureHeight = 4096;
  a.caps.maxAnisotropy = 16;
  a.caps.maxTextureBlendStages = 8;
  a.caps.maxSimultaneousTextures = 8;
  a.caps.maxUserClipPlanes = 6;
  a.caps.maxStreams = 16;
  // This and the pixel version below match the 1.1 shader model that the token stream decoder
  // handles.
  a.caps.vertexShaderVersion = HostGfxVsVersion(1, 1);
  a.caps.maxVertexShaderConst = 256;
  a.caps.presentWaitsForRefresh = 1;
  a.caps.pixelShaderVersion = HostGfxPsVersion(1, 1);
  constexpr uint32_t tex = HOST_GFX_SUPPORT_TEXTURE | HOST_GFX_SUPPORT_CUBE_TEXTURE;
  // Formats with this set can be drawn to and then sampled as plain or cube textures.
  constexpr uint32_t target = tex | HOST_GFX_SUPPORT_RENDER_TARGET;
  // Only the two formats with the display bit pass as an adapter format in CheckFormat. The depth
  // formats carry no texture bit, so a depth texture is reported as not available. Formats that
  // have a size in the table above but no row here, such as P8 or DXT2, are refused by the format
  // checks.
  a.formats = {{HOST_GFX_FMT_X8R8G8B8, target | HOST_GFX_SUPPORT_DISPLAY},
               {HOST_GFX_FMT_A8R8G8B8, target},
               {HOST_GFX_FMT_R5G6B5, target | HOST_GFX_SUPPORT_DISPLAY},
               {HOST_GFX_FMT_A1R5G5B5, tex},
               {HOST_GFX_FMT_A4R4G4B4, tex},
               {HOST_GFX_FMT_A8, tex},
               {HOST_GFX_FMT_L8, tex},
               {HOST_GFX_FMT_A8L8, tex},
               {HOST_GFX_FMT_DXT1, tex},
               {HOST_GFX_FMT_DXT3, tex},
               {HOST_GFX_FMT_DXT5, tex},
               {HOST_GFX_FMT_D16, HOST_GFX_SUPPORT_DEPTH_STENCIL},
               {HOST_GFX_FMT_D24S8, HOST_GFX_SUPPORT_DEPTH_STENCIL},
               {HOST_GFX_FMT_D24X8, HOST_GFX_SUPPORT_DEPTH_STENCIL}};
  // EnumMode numbers the modes of each format in this order: X8R8G8B8 has indices 0 and 1, R5G6B5
  // only 0. A8R8G8B8 has no mode, so it can be a windowed back buffer but not a full-screen one.
  a.modes = {{800, 600, 60, HOST_GFX_FMT_X8R8G8B8}, {1024, 768, 60, HOST_GFX_FMT_X8R8G8B8},
             {1024, 768, 60, HOST_GFX_FMT_R5G6B5}};
  // CheckPresent copies the size and format from here into windowed requests that leave them open,
  // so the format needs render target support or those requests would fail.
  a.current = {1024, 768, 60, HOST_GFX_FMT_X8R8G8B8};
  // Pairs of sample type and number of quality levels. The entry for no multisampling is needed
  // too, since CheckMultiSample looks up that type like the others.
  a.multiSample = {{HOST_GFX_MULTISAMPLE_NONE, 1}, {HOST_GFX_MULTISAMPLE_NONMASKABLE, 2}, {2, 1}, {4, 1}};
  // 256 MB, or 268435456 bytes; the ull suffix makes the shift 64 bits wide, so larger sizes would
  // also fit.
  a.videoMemory = 256ull << 20;
  return a;
}
