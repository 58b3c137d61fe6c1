#pragma once
// The back end's own declarations.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Host/Gfx/HostGfxApi.h"
#include "Host/Win/HostWinApi.h"

#include <vector>

// ---- Binding ----------------------------------------------------------------------
// The process-wide Direct3D object, shared by every device and counted by its
// users. Drawing thread only.

// 1 when Direct3D is available (bound now or before), else 0.
int Dx9Bind();
// One user less; at none the Direct3D object is released. Unbinding with no
// user is a broken invariant.
void Dx9Unbind();
// The Direct3D object, bound on demand; null when it cannot be bound.
HostGfx* Dx9GetDirect3D();
// Binds when needed and counts one more user: 1, or 0 (and no user counted)
// when Direct3D cannot be bound.
int Dx9BindAddUser();
// The users counted now.
uint32_t Dx9BindUsers();
// At program exit (registered by the first binding): the binding must have no
// user left; the Direct3D object is released.
void Dx9BindExit();

// The fatal check after a Direct3D call whose failure the back end does not
// expect: reports the result with the caller's source place.
[[noreturn]] void Dx9CheckResult(HostGfxResult result, const char* file, unsigned line);

// ---- Adapters ------------------------------------------------------------------------
// What the back end knows of one display adapter before a device exists.
constexpr uint32_t DX9_VENDOR_NAME_CHARS = 32;
constexpr uint32_t DX9_AA_LEVELS = 5;   // anti-aliasing levels 0-4 (device option 5)

struct Dx9AdapterEntry {
  uint32_t ordinal;
  uint32_t compatFlags;        // DX9_COMPAT_*
  uint32_t deviceType;
  uint32_t features;           // DX9_FEATURE_*
  uint32_t deviceId, vendorId; // PCI ids
  uint32_t clipPlanes;         // user clip planes
  uint32_t vsConstants;        // 96-256 with vertex shaders, else 0
  uint32_t vsSecond;           // 128 with vertex shaders, else 0
  uint32_t nonMaskable;        // non-maskable multisampling is available
  uint32_t nonMaskableQuality[DX9_AA_LEVELS];
  uint32_t classValue1, classValue2;
  uint32_t psVersion;
  uint32_t textureStages;
  wchar vendorName[DX9_VENDOR_NAME_CHARS];  // always terminated
  uint32_t vsVersion;
  uint32_t videoMemory;        // bytes
};

constexpr uint32_t DX9_FEATURE_CUBE_MIP_POINT = 0x1;
constexpr uint32_t DX9_FEATURE_ANISO_4 = 0x2;
constexpr uint32_t DX9_FEATURE_ANISO_8 = 0x4;
constexpr uint32_t DX9_FEATURE_ANISO_16 = 0x8;
constexpr uint32_t DX9_FEATURE_MIP_LINEAR = 0x10;
constexpr uint32_t DX9_FEATURE_GAMMA = 0x20;
constexpr uint32_t DX9_FEATURE_HAL = 0x40;
constexpr uint32_t DX9_FEATURE_HW_RASTER = 0x80;
constexpr uint32_t DX9_FEATURE_HW_TNL = 0x100;
constexpr uint32_t DX9_FEATURE_MSAA_2 = 0x400;
constexpr uint32_t DX9_FEATURE_MSAA_3 = 0x800;
constexpr uint32_t DX9_FEATURE_MSAA_4 = 0x1000;
constexpr uint32_t DX9_FEATURE_MSAA_8 = 0x2000;
constexpr uint32_t DX9_FEATURE_NONPOW2 = 0x4000;
constexpr uint32_t DX9_FEATURE_PS_1_1 = 0x8000;
constexpr uint32_t DX9_FEATURE_PS_1_4 = 0x10000;
constexpr uint32_t DX9_FEATURE_PS_2_0 = 0x20000;
constexpr uint32_t DX9_FEATURE_UNUSABLE = 0x40000;
constexpr uint32_t DX9_FEATURE_RT_FORMAT = 0x80000;
constexpr uint32_t DX9_FEATURE_RT_ALPHA = 0x100000;
constexpr uint32_t DX9_FEATURE_STENCIL = 0x200000;
constexpr uint32_t DX9_FEATURE_VS_USED = 0x400000;
constexpr uint32_t DX9_FEATURE_VS_1_1 = 0x800000;
// The present returns without waiting for the display's refresh, whatever
// vertical synchronisation asks: the program paces its own frames.
constexpr uint32_t DX9_FEATURE_PRESENT_NO_WAIT = 0x1000000;
constexpr uint32_t DX9_FEATURE_ALWAYS = 0x2000000;

// Rebuilds the process-wide adapter array from the Direct3D object's adapters
// (the binding calls it for every new object).
void Dx9EnumAdapters(HostGfx* direct3d);
// 1 and a copy of the entry, or 0 for an index beyond the array.
int Dx9GetAdapterEntry(uint32_t index, Dx9AdapterEntry* out);
uint32_t Dx9AdapterCount();
// The feature word of an entry whose capabilities, versions and compatibility
// flags are filled; sets the vertex-shader fields that go with it.
uint32_t Dx9FeatureWord(Dx9AdapterEntry* entry, const HostGfxCaps& caps);
// Empties the array (at unbinding).
void Dx9FreeAdapters();
// The adapter's video memory in bytes, 0 when it cannot be found: from the
// diagnostics' whole megabytes, else the exact figure.
uint32_t Dx9VideoMemory();
uint32_t Dx9DxDiagVideoMemory();
// Test seam: forgets the once-per-process video memory figure.
void Dx9EnumTestReset();

// ---- Compatibility flags ---------------------------------------------------------------
constexpr uint32_t DX9_COMPAT_NO_USER_CLIP = 0x1;
constexpr uint32_t DX9_COMPAT_OWN_CURSOR = 0x2;
constexpr uint32_t DX9_COMPAT_RT16_WITH_BB16 = 0x4;
constexpr uint32_t DX9_COMPAT_NO_FADE = 0x8;
constexpr uint32_t DX9_COMPAT_NO_ANISO = 0x10;
constexpr uint32_t DX9_COMPAT_SOFTWARE_VP = 0x40;
constexpr uint32_t DX9_COMPAT_PLAIN_LOCKS = 0x100;
constexpr uint32_t DX9_COMPAT_NO_MSAA = 0x200;
constexpr uint32_t DX9_COMPAT_NO_BUMP_ENV = 0x400;
constexpr uint32_t DX9_COMPAT_NO_PS_1_1 = 0x800;
constexpr uint32_t DX9_COMPAT_NO_RT_FORMATS = 0x1000;
constexpr uint32_t DX9_COMPAT_NO_RESET_NOW = 0x2000;
constexpr uint32_t DX9_COMPAT_D16_WINDOWED = 0x4000;
constexpr uint32_t DX9_COMPAT_NO_32BIT_TEXTURES = 0x8000;
constexpr uint32_t DX9_COMPAT_NO_VS = 0x10000;
constexpr uint32_t DX9_COMPAT_CPU_SKINNING = 0x20000;
constexpr uint32_t DX9_COMPAT_FORCE_FULLSCREEN = 0x40000;
constexpr uint32_t DX9_COMPAT_CLEAR_COLOUR = 0x80000;
constexpr uint32_t DX9_COMPAT_NO_DXT1_ALPHA = 0x200000;
constexpr uint32_t DX9_COMPAT_INFO_ZERO = 0x400000;
constexpr uint32_t DX9_COMPAT_RT_DEPTH = 0x800000;
constexpr uint32_t DX9_COMPAT_FORCE_VS_1_1 = 0x4000000;
constexpr uint32_t DX9_COMPAT_VIDMEM_16M = 0x8000000;
constexpr uint32_t DX9_COMPAT_VIDMEM_64M = 0x10000000;

// What the tables say of one hardware adapter.
struct Dx9CompatInfo {
  uint32_t family;     // 0 for a vendor in no row
  uint32_t cls;        // 0 when no row holds the device
  uint32_t flags;
  uint32_t value1, value2;
  const wchar* name;   // empty when the family has none
};
// Driver versions a.b.c.d as the 64-bit number the rules compare.
constexpr uint64_t Dx9DriverVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  return uint64_t(a) << 48 | uint64_t(b) << 32 | uint64_t(c) << 16 | d;
}
// The Windows id (0-6) of a version word: major in the low byte, minor in the high.
uint32_t Dx9WindowsId(uint16_t versionWord);
Dx9CompatInfo Dx9CompatLookup(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion, uint32_t windowsId);
// Fills the entry's compatibility flags, PCI ids, per-class values and vendor
// name for its ordinal and device type.
void Dx9CompatFlags(HostGfx* direct3d, Dx9AdapterEntry* entry);
// Test seam: the version word the lookup sees (0 restores the platform's).
void Dx9CompatTestSetVersionWord(uint16_t word);

// ---- Back-end devices ------------------------------------------------------------------
struct Dx9Plane {
  float v[4];
};

// The modes of a device (the renderer's): full screen, hidden, windowed.
constexpr uint32_t DX9_MODE_FULL_SCREEN = 0, DX9_MODE_HIDDEN = 1, DX9_MODE_WINDOWED = 2;
constexpr uint32_t DX9_NONE = 0xFFFFFFFFu;   // no texture, no camera

// The buffers a device has bound, so that repeated binds cost nothing.
struct Dx9StreamShadow {
  HostGfxBuffer* vertices;
  uint32_t stride;
  HostGfxBuffer* indices;
};

// A light slot as the draw code reads it: colours red, green, blue, 0.
constexpr uint32_t DX9_LIGHT_SLOTS = 32;
constexpr uint32_t DX9_LIGHT_DIRECTIONAL = 0, DX9_LIGHT_POINT = 1;
constexpr float DX9_LIGHT_RANGE_MAX = 1e19f;
struct Dx9Light {
  uint32_t type;
  float position[3];           // direction for a directional light
  float diffuse[4];
  float ambient[4];
  float attenuation;           // 32 / radius
  float range;                 // the radius, at most DX9_LIGHT_RANGE_MAX
};

// What the device holds of its render, sampler and texture-stage states, its
// shaders and its constant registers, so that only changes reach it. A state
// whose mask bit is clear holds its default on the device.
constexpr uint32_t DX9_CACHE_STAGES = 8;          // samplers and texture stages
constexpr uint32_t DX9_CACHE_VS_REGISTERS = 53;   // c0-c52; higher ones are always uploaded
constexpr uint32_t DX9_CACHE_PS_REGISTERS = 8;
struct Dx9StateCache {
  uint32_t renderMask[2];
  uint32_t render[64];
  uint32_t samplerMask[DX9_CACHE_STAGES];
  uint32_t sampler[DX9_CACHE_STAGES][32];
  uint32_t stageMask[DX9_CACHE_STAGES];
  uint32_t stage[DX9_CACHE_STAGES][32];
  HostGfxShader* vertexShader;
  HostGfxShader* pixelShader;
  uint32_t vertexCode;
  float vsConstants[DX9_CACHE_VS_REGISTERS][4];
  float psConstants[DX9_CACHE_PS_REGISTERS][4];
};
struct Dx9ShaderCache;
class Dx9ShaderObject;
struct Dx9TextureState;

// The lights a draw takes: the ambient sum of every light of its mask and
// the slots of the directional and point lights chosen (-1 empty).
constexpr uint32_t DX9_DRAW_LIGHTS = 8;       // slots of the set
constexpr uint32_t DX9_DRAW_LIGHTS_TAKEN = 7; // what the shader key can count
struct Dx9LightSet {
  const uint8_t* draw;
  float ambient[4];
  uint32_t dirCount;
  int32_t dir[DX9_DRAW_LIGHTS];
  uint32_t pointCount;
  int32_t point[DX9_DRAW_LIGHTS];
};

// What the draw code last sent, so that equal values are not sent again.
// Programs read rows of the renderer's matrices and a few fixed vectors as
// one-register material constants ("grWorldViewProjT0" and so on): the back
// end fills them at each draw, whatever the part or the device set for them.
enum Dx9DerivedKind : uint32_t {
  DX9_DERIVED_NONE = 0,
  DX9_DERIVED_WORLD_VIEW_PROJ_T0 = 1,   // four rows each: T0 to T3
  DX9_DERIVED_WORLD_T0 = 5,
  DX9_DERIVED_WORLD_VIEW_T0 = 9,
  DX9_DERIVED_VIEW_PROJ_T0 = 13,
  DX9_DERIVED_CAMERA = 17, DX9_DERIVED_FOG_COLOR, DX9_DERIVED_ONE, DX9_DERIVED_HALF, DX9_DERIVED_ZHOT,
};
constexpr uint32_t DX9_DERIVED_MAX = 24;   // per vertex shader; more are left at zero

struct Dx9DrawShadow {
  uint32_t ambient;
  uint32_t camera;             // DX9_NONE: matrices unknown
  uint32_t drawFlags;          // fog and multisampling bits of the last draw
  uint32_t drawFlagsKnown;
  uint32_t colorWrite, texFactor;   // DX9_NONE: unknown
  uint32_t zFunc, zWrite, zEnable;
  uint32_t depthBias;          // float bits
  float projection[16], view[16], viewProj[16];
  float world[16];             // of the part being drawn
  float eye[4];
  int32_t named[54];           // register word per named constant, -1 unused
  // Material constants of the vertex shader that the back end derives per
  // draw (kind, register), set with the world matrix.
  uint32_t derivedCount;
  struct {
    uint32_t kind, reg;
  } derived[DX9_DERIVED_MAX];
  Dx9LightSet lights;
};

// One back-end device, from its create record to its destroy record. Later
// parts of the back end add their fields here.
struct Dx9Device {
  uint32_t appliedPlanes;
  uint32_t index;              // the renderer's device id
  uint32_t noDepth;
  Dx9AdapterEntry adapter;
  HostGfxDevice* direct3d;     // null until created
  uint32_t lost;
  uint32_t inBatch;
  uint32_t drop;
  uint32_t frameCounter;       // 1 at creation, never 0
  uint32_t textureBudget;      // bytes
  uint32_t frameTextureBytes;
  uint32_t sceneOpen;
  uint32_t boneLimit;
  uint32_t msQuality, msType;
  void* overlay;               // the performance overlay, or null
  uint32_t shaderLevel = 3;
  uint32_t softwareVp;
  uint32_t stencil;            // the depth format has a stencil part
  uint32_t shaderOption;
  HostGfxSurface* backBuffer;
  HostGfxSurfaceDesc backBufferDesc;
  Array<Dx9Plane> planes = Array<Dx9Plane>(4);  // clip planes
  uint32_t planeCamera = DX9_NONE;
  HCursorImage cursor;
  int32_t hotX, hotY;
  uint32_t cursorTexture = DX9_NONE;
  HostGfxSurface* depthSurface;
  HostGfxSurface* extraDepth;
  uint32_t extraDepthWidth, extraDepthHeight;
  uint32_t depthFormat;
  HostGfxMode displayMode;     // the adapter's
  HostWinRect workArea;
  HostGfxMode deviceMode;      // read after creation
  uint64_t lastPresent;        // 100-ns units
  uint32_t framePeriod;        // ms, 0 none
  uint32_t mode = DX9_MODE_HIDDEN;
  uint32_t stickyKeys;         // the flags saved at activation, 0 none
  HostWinRect windowRect;         // the client area on the screen
  HostWinRect borders;            // the frame around it
  HostGfxSurface* capture;
  uint32_t captureWidth, captureHeight, captureFormat;
  uint32_t renderTarget = DX9_NONE;  // texture id, or the back buffer
  float viewport[4] = {0, 0, 1, 1};  // x0, y0, x1, y1; y upward from the bottom
  uint32_t monitor;
  HWin window;
  uint32_t remembered;         // change bits met while an apply ran
  HostGfxGammaRamp gamma;      // the ramp set last
  uint32_t gammaSet;
  uint32_t bound;              // counted as a user of the Direct3D binding
  struct Dx9DeclCache* declCache;  // made by the first code with extension bits
  struct Dx9BufferAllocator* buffers;  // made by the first allocation
  struct Dx9GeosetCaches* geosetCaches;  // made by the first geoset draw
  Dx9StreamShadow streams;
  Dx9Light lights[DX9_LIGHT_SLOTS];
  Dx9StateCache states;
  Dx9ShaderCache* shaderCache;   // made by the state-cache reset
  std::vector<Dx9ShaderObject*> shaderObjects;  // by material state id, null empty
  Dx9TextureState* textures;     // made on first use, freed with the device
  // Fog and fade as the draws read them.
  uint32_t fogOn;
  float fogColor[4];             // red, green, blue, alpha
  uint32_t fogColorWord;         // the same colour as one ARGB word, as the fog state takes it
  float fogStart, fogEnd, fogScale, fogOffset;   // scale 1 / (end - start), offset end / (end - start)
  uint32_t fadeOn;
  float fadeStart, fadeHalfScale, fadeScale, fadeOffset;
  Dx9DrawShadow draw;            // set by Dx9ResetDrawState
};

// ---- Entry and dispatch ----------------------------------------------------------------
// A record handler: the record's bytes (their size already checked against the
// record's layout) with the device it runs on, which is null only for the
// records that need none (12 before creation, 26, 27). It answers a result code.
using Dx9Handler = uint32_t (*)(Dx9Device* device, const uint8_t* record, uint32_t bytes);

// The handler of each record type that has one. Each part of the back end
// fills its types at static initialisation; an empty entry answers 7.
// Returns the previous handler (tests replace and restore entries).
Dx9Handler Dx9SetHandler(uint32_t type, Dx9Handler handler);
Dx9Handler Dx9GetHandler(uint32_t type);

// Work of later parts at fixed points of dispatch. `id` is the object id where
// the slot names one, `record` the record being executed (null for the device
// parts). An empty hook does nothing.
enum Dx9HookSlot : uint32_t {
  // Device-record parts: made by the create record, freed after the destroy handler.
  DX9_HOOK_LIGHTS_INIT = 0, DX9_HOOK_LIGHTS_FREE,
  DX9_HOOK_GEOSET_CACHES_INIT, DX9_HOOK_GEOSET_CACHES_FREE,
  DX9_HOOK_SHADER_OBJECTS_INIT, DX9_HOOK_SHADER_OBJECTS_FREE,
  DX9_HOOK_TEXTURES_INIT, DX9_HOOK_TEXTURES_FREE,
  // Forget records (28) by kind: 4, 6, 7, 10; RELEASE_TEXTURE also serves an
  // update record (34) on a lost device.
  DX9_HOOK_FORGET_GEOSET, DX9_HOOK_FORGET_GRAPH, DX9_HOOK_DESTROY_SHADER_OBJECT, DX9_HOOK_RELEASE_TEXTURE,
  // Texture preparation (33) and update (34).
  DX9_HOOK_PREPARE_TEXTURES, DX9_HOOK_UPDATE_TEXTURE,
  // Device upkeep, called by the device's create, reset, apply and present
  // steps in their order. BALANCE_TEXTURES gets the memory figure as its id,
  // OVERLAY_KEY a character (bit 16: Shift held, bit 17: Alt).
  DX9_HOOK_RESET_DRAW_STATE, DX9_HOOK_RESET_STATE_CACHE, DX9_HOOK_TEXTURES_RECREATE,
  DX9_HOOK_TEXTURES_RELEASE, DX9_HOOK_BUFFERS_RELEASE, DX9_HOOK_SHADERS_RELEASE, DX9_HOOK_SHADERS_REBUILD,
  DX9_HOOK_SHADER_OPTION, DX9_HOOK_SHADER_LEVEL, DX9_HOOK_TEXTURE_LOD_OPTION, DX9_HOOK_BUFFER_FRAME_END,
  DX9_HOOK_BALANCE_TEXTURES, DX9_HOOK_DRAW_OVERLAY, DX9_HOOK_OVERLAY_KEY, DX9_HOOK_OVERLAY_FREE,
  DX9_HOOK_COUNT
};
using Dx9Hook = void (*)(Dx9Device* device, uint32_t id, const uint8_t* record, uint32_t bytes);
Dx9Hook Dx9SetHook(uint32_t slot, Dx9Hook hook);
Dx9Hook Dx9GetHook(uint32_t slot);

// One record: its result, and in `step` the bytes to the next record (a
// batch's total length for 21). `bytes` is what the buffer holds from the
// record on; a record that does not fit its layout answers 9 with step 0.
uint32_t DdiExecute(uint32_t deviceIndex, Dx9Device* device, const uint8_t* record, uint32_t bytes, uint32_t* step);
// The back end's entry (kind 1): the buffer's records in order on the device
// of that index; the last record's result with 2 and 3 counted as 0.
uint32_t DdiProcess(uint32_t deviceIndex, uint32_t bytes, const void* data);

// The back end's copy of the renderer's callback table (the last create record's).
const DdiCallbacks& Dx9Callbacks();
// The device of an index, or null.
Dx9Device* Dx9DeviceAt(uint32_t deviceIndex);
uint32_t Dx9DeviceTableCount();
// Whether a drawing thread is recorded now.
bool Dx9HasDrawingThread();
// Test seam: frees every device record (without handlers or hooks) and
// forgets the drawing thread.
void Dx9DdiTestReset();

// Record handlers of the adapter list: 26 and 27.
uint32_t Dx9CmdQuery(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdEnumerate(Dx9Device* device, const uint8_t* record, uint32_t bytes);

// ---- The device and its window --------------------------------------------------------
// Record handlers 5, 12, 13, 15 and 17.
uint32_t Dx9CmdDestroy(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdCreate(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdResetNow(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdPresent(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdApplyChanges(Dx9Device* device, const uint8_t* record, uint32_t bytes);
// ---- State cache ----------------------------------------------------------------------
// A block is [mask of states 0-31, (render blocks: mask of 32-63,) values in
// increasing state order]; a word count other than the masks plus their set
// bits is fatal. States the cache holds but the block leaves out go back to
// their defaults (fatal for a state without one).
bool Dx9RenderStateDefault(uint32_t state, uint32_t* value);
bool Dx9SamplerStateDefault(uint32_t state, uint32_t* value);
bool Dx9StageStateDefault(uint32_t stage, uint32_t state, uint32_t* value);
void Dx9SetRenderState(Dx9Device* device, uint32_t state, uint32_t value);
void Dx9ApplyRenderBlock(Dx9Device* device, uint32_t words, const uint32_t* block);
void Dx9ApplySamplerBlock(Dx9Device* device, uint32_t sampler, uint32_t words, const uint32_t* block);
void Dx9ApplyStageBlock(Dx9Device* device, uint32_t stage, uint32_t words, const uint32_t* block);
void Dx9SetPixelShaderCached(Dx9Device* device, HostGfxShader* shader);
// After creation or reset: every state with a default set to it, the shader
// cache made when missing, the cached constants uploaded again.
void Dx9ResetStateCache(Dx9Device* device);
// Loss, destruction or a shader option change: every shader object and the
// shader cache go.
void Dx9ReleaseShaders(Dx9Device* device);
// Plain textured, alpha-blended drawing (the performance overlay).
void Dx9SetSimpleState(Dx9Device* device);
// A pass's render-state block; while the device has fog on, with the fog
// colour (state 34) the pass asks for, or the device's own.
void Dx9ApplyPassRenderBlock(Dx9Device* device, uint32_t words, const uint32_t* block, bool ownFogColor,
                             uint32_t fogColor);
// Option 9 (3 when unset) and option 14 with feature bit 0x10, read again
// whenever the device applies option changes.
void Dx9ReadShaderLevel(Dx9Device* device);
void Dx9ApplyShaderOption(Dx9Device* device);

// Record handler 32: 0 when the material state can be drawn, else 7.
uint32_t Dx9CmdValidateMaterial(Dx9Device* device, const uint8_t* record, uint32_t bytes);
// The shader object of a material state, made on first use; destroying one
// leaves its entry empty.
Dx9ShaderObject* Dx9GetShaderObject(Dx9Device* device, uint32_t stateId);
void Dx9DestroyShaderObject(Dx9Device* device, uint32_t stateId);
void Dx9DestroyShaderObjects(Dx9Device* device);

// Record handler 29: stores a light in its slot.
uint32_t Dx9CmdSetLight(Dx9Device* device, const uint8_t* record, uint32_t bytes);

int Dx9CreateWindow(Dx9Device* device);
intptr_t Dx9WindowProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam);
void Dx9ReadDisplayMode(Dx9Device* device);
int Dx9ApplyChanges(Dx9Device* device, uint32_t mask);
void Dx9PlaceWindow(Dx9Device* device, uint32_t mask);
void Dx9ApplyWindowStyle(Dx9Device* device);
void Dx9MoveWindow(Dx9Device* device);
int Dx9CreateOrResetDevice(Dx9Device* device);
uint32_t Dx9BeginScene(Dx9Device* device);
void Dx9CloseScene(Dx9Device* device);
uint32_t Dx9ApplyViewport(Dx9Device* device);
uint32_t Dx9ApplyClipPlanes(Dx9Device* device, const float* matrix);
uint32_t Dx9SetPlaneCamera(Dx9Device* device, const float* matrix, uint32_t cameraId);
void Dx9ApplyGamma(Dx9Device* device);
void Dx9BuildCursor(Dx9Device* device);
void Dx9DisableStickyKeysHotkey(Dx9Device* device);
void Dx9RestoreStickyKeys(Dx9Device* device);
// What a reset destroys: the device's own surfaces, default-pool textures and
// buffers, and the shaders when asked.
void Dx9ReleaseDefaultPool(Dx9Device* device, bool shaders);
void Dx9RestoreDefaultPool(Dx9Device* device);
// The renderer's option of the device's current mode: false (and 0) when unset.
bool Dx9GetOption(const Dx9Device* device, uint32_t option, uint32_t* value);
// Whether a display or back-buffer format has 24 or 32 bits a pixel.
bool Dx9DeepFormat(uint32_t format);
// Single floating-point precision for the back end's work; the caller's
// setting comes back however the scope ends.
struct Dx9FpuSingleScope {
  Dx9FpuSingleScope();
  ~Dx9FpuSingleScope();
  Dx9FpuSingleScope(const Dx9FpuSingleScope&) = delete;
  Dx9FpuSingleScope& operator=(const Dx9FpuSingleScope&) = delete;
  uint32_t previous;
};
// Calls a device upkeep hook.
void Dx9RunHook(uint32_t slot, Dx9Device* device, uint32_t id);

// Program-wide state of the windows: the windows not hidden, the apply guard.
uint32_t Dx9VisibleWindows();
void Dx9CountVisible(int delta);
bool Dx9ApplyRunning();
// Test seam: forgets the program-wide window state and the crash section's mark.
void Dx9DeviceTestReset();

// Monitors: one, the primary, with the desktop's work area.
constexpr uint32_t DX9_PRIMARY_MONITOR = 0x12340042u;
constexpr uint32_t DX9_SM_CXSCREEN = 0, DX9_SM_CYSCREEN = 1;
struct Dx9MonitorInfo {
  HostWinRect monitor, work;
  uint32_t primary;
};
int32_t Dx9GetSystemMetrics(uint32_t index);
uint32_t Dx9MonitorFromRect(const HostWinRect& rect);
uint32_t Dx9MonitorFromWindow(HWin win);
int Dx9GetMonitorInfo(uint32_t monitor, Dx9MonitorInfo* out);

// The input-method layer, above the back end, fills this table at static
// initialisation; an empty entry does nothing and answers 0.
struct Dx9ImeProcs {
  uintptr_t (*initialize)();
  void (*attachWindow)(uintptr_t state, HWin win);
  void (*detachWindow)(uintptr_t state, HWin win);
  void (*setFullScreen)(uintptr_t state, int fullScreen);
  // Operations 0-6 of record 11, with its two values.
  uint32_t (*command[7])(uintptr_t state, HWin win, uint32_t first, uint32_t second);
};
extern Dx9ImeProcs g_dx9Ime;
// The input state that initialise answered (0 before, or with no layer).
uintptr_t Dx9ImeState();

// ---- Vertex codes and declarations ----------------------------------------------------
// The device vertex code: Direct3D FVF bits plus three of the back end's own
// for what FVF cannot say.
constexpr uint32_t DX9_FVF_TANGENT = 0x10000;
constexpr uint32_t DX9_FVF_BINORMAL = 0x20000;
constexpr uint32_t DX9_FVF_PACKED_FRAME = 0x40000;
constexpr uint32_t DX9_FVF_EXTENSION = 0x70000;
// Elements of the largest declaration: position, blend index, three vectors,
// colour, three packed words, eight texture sets and the end marker.
constexpr uint32_t DX9_DECL_ELEMENTS_MAX = 18;

// The device code of a renderer vertex format. Fatal for a packed frame with a
// normal, tangent or binormal, and for bits no device component takes.
uint32_t Dx9FvfFromGr(uint32_t grFormat);
// The bytes of one vertex of a renderer format in a buffer: its components and
// 8 bytes for each texture set up to the highest one.
uint32_t Dx9FvfStride(uint32_t grFormat);
// The declaration elements of a device code, end marker included; their count.
uint32_t Dx9FvfElements(uint32_t code, HostGfxVertexElement out[DX9_DECL_ELEMENTS_MAX]);
// A new declaration for the code, or null when the device refuses it.
HostGfxDecl* Dx9FvfDeclaration(Dx9Device* device, uint32_t code);
// Puts the code on the device: FVF without extension bits, else the device's
// cached declaration (built on a miss; a failed build changes nothing).
void Dx9FvfApply(Dx9Device* device, uint32_t code);
// Releases every cached declaration of the device (at reset and destruction).
void Dx9FvfReleaseCache(Dx9Device* device);
// The declarations the device caches now.
uint32_t Dx9FvfCachedCount(const Dx9Device* device);

// ---- Vertex and index buffers ---------------------------------------------------------
// Geometry lives in a few shared buffers of DX9_SHARED_BUFFER_BYTES; a piece of
// DX9_DEDICATED_BYTES or more gets a buffer of its own.
constexpr uint32_t DX9_SHARED_BUFFER_BYTES = 0x40000;
constexpr uint32_t DX9_DEDICATED_BYTES = DX9_SHARED_BUFFER_BYTES * 2 / 3;   // 174,762
constexpr uint32_t DX9_BUFFER_IDLE_FRAMES = 600;
constexpr uint32_t DX9_ALLOC_LIVE = 0xBFFBB0F0u, DX9_ALLOC_FREED = 0xDEADBEEFu;
constexpr uint32_t DX9_LOCK_NO_SYSLOCK = 0x800;

struct Dx9Buffer;
// One piece of a buffer.
struct Dx9BufferAlloc {
  ListLink ring;         // in its buffer's ring
  Dx9Buffer* buffer;     // null once the buffer dropped its contents or went
  uint32_t code;         // device vertex code; 0 for indices
  uint32_t marker;       // DX9_ALLOC_LIVE while in use
  uint32_t start;        // bytes into the buffer
  uint32_t charged;      // padding and size
  uint32_t elementSize;  // stride, or 2 for indices
  uint32_t size;         // elementSize x count
  ListLink waiting;
  ListLink all;
};


// Null when no buffer can be made (the device's drop flag is set when it was lost).
Dx9BufferAlloc* Dx9BufferAllocIndices(Dx9Device* device, uint32_t count, bool dynamic);
Dx9BufferAlloc* Dx9BufferAllocVertices(Dx9Device* device, uint32_t code, uint32_t stride, uint32_t count,
                                       bool dynamic);
// The allocation's memory, or null (device lost: the drop flag is set).
void* Dx9BufferLock(Dx9Device* device, Dx9BufferAlloc* alloc);
void Dx9BufferUnlock(Dx9Device* device, Dx9BufferAlloc* alloc);
// The allocation's first element and element count.
void Dx9BufferRange(const Dx9BufferAlloc* alloc, uint32_t* first, uint32_t* count);
// Marks the buffer used this frame and binds it unless the device's shadow
// says it is bound already.
void Dx9BufferBindVertices(Dx9Device* device, Dx9BufferAlloc* alloc);
void Dx9BufferBindIndices(Dx9Device* device, Dx9BufferAlloc* alloc);
// Frees the allocation at the next frame end.
void Dx9BufferFreeLater(Dx9Device* device, Dx9BufferAlloc* alloc);
// The per-present upkeep: frees what waits, releases idle buffers, resets
// dynamic ones and compacts fragmented static ones.
void Dx9BufferFrameEnd(Dx9Device* device);
// Releases every buffer and allocation of the device.
void Dx9BufferDestroyAll(Dx9Device* device);
// Inspection: the frame counter (0 before the allocator exists), the buffers
// now held, and a buffer's end offset, bytes in use and size.
uint32_t Dx9BufferFrame(const Dx9Device* device);
uint32_t Dx9BufferCount(const Dx9Device* device);
void Dx9BufferUsage(const Dx9Buffer* buffer, uint32_t* end, uint32_t* inUse, uint32_t* size);
// Test seam: sets the frame counter.
void Dx9BufferTestSetFrame(Dx9Device* device, uint32_t frame);

// ---- Transparent triangles -------------------------------------------------------------
// Draw flags that sort a draw's triangles back to front by the least, the
// summed or the greatest depth of their corners.
constexpr uint32_t DX9_SORT_MIN = 0x20000, DX9_SORT_SUM = 0x40000, DX9_SORT_MAX = 0x80000;
constexpr uint32_t DX9_SORT_FLAGS = DX9_SORT_MIN | DX9_SORT_SUM | DX9_SORT_MAX;
// Reorders the triangles of a 16-bit triangle list by descending key, equal
// keys by their three indices ascending. `depths` holds one depth a vertex; an
// index beyond it counts as depth 0. Drawing thread only (the scratch is shared).
void Dx9SortTriangles(uint16_t* indices, uint32_t triangles, const float* depths, uint32_t vertexCount,
                      uint32_t sortFlags);

// ---- Geometry of draws ------------------------------------------------------------------
// What a draw's geometry came to; no vertex allocation means the draw is skipped.
struct Dx9GeometryOut {
  int preTransformed;      // skinned on the processor: no palette on the device
  uint32_t code;           // device vertex code
  Dx9BufferAlloc* vertices;
  Dx9BufferAlloc* indices; // null for a dynaset without indices
  uint32_t vertexCount;
};
// A geoset draw (sub-record 24) under the material flags of the current 25:
// cached static geometry, or newly written (dynamic when skinned or sorted).
void Dx9WriteGeoset(Dx9Device* device, uint32_t materialFlags, const uint8_t* record, Dx9GeometryOut* out);
// A dynaset draw (sub-record 23): written again every time.
void Dx9WriteDynaset(Dx9Device* device, const uint8_t* record, Dx9GeometryOut* out);
// The output format of a geoset source format under material flags.
uint32_t Dx9GeosetOutputFormat(uint32_t sourceFormat, uint32_t materialFlags);
// Drop a geoset's cached geometry (its allocation is freed later).
void Dx9ReleaseGeosetIndices(Dx9Device* device, uint32_t geosetId);
void Dx9ReleaseGeosetVertices(Dx9Device* device, uint32_t geosetId);
// Frees both caches (with the allocator, whose pieces they hold).
void Dx9FreeGeosetCaches(Dx9Device* device);
// Test seam: the failed write is logged again.
void Dx9GeometryTestReset();
// Test seam: the callback table the back end uses (null empties it).
void Dx9TestSetCallbacks(const DdiCallbacks* table);

// ---- Textures ----------------------------------------------------------------------------
// One record per renderer texture id that the device has been asked to use,
// with its Direct3D texture behind it.
constexpr uint32_t DX9_MAX_STAGES = 7;
constexpr uint32_t DX9_TEX_TYPE_2D = 0, DX9_TEX_TYPE_CUBE = 2;
struct Dx9Texture {
  HostGfxTexture* texture;     // or null
  HostGfxTexture* copy;        // system-memory copy for reading a render target back, or null
  Dx9Device* device;
  float nearest;               // smallest view depth of the frame's draws
  uint32_t pool;
  uint32_t width, height, flags;
  uint32_t format, bits;       // upload pixel format (PIXEL_NONE for none) and its bits
  uint32_t d3dFormat;          // of the Direct3D texture
  uint32_t lastUse;            // frame counter
  uint32_t levels, reduction, id, type;
  uint32_t bytes;              // estimated at the current reduction
  uint64_t order;              // place in the list of use, larger is more recent
};

// Direct3D format of a pixel format (0 for none) and whether it has alpha.
uint32_t Dx9TextureD3dFormat(uint32_t pixelFormat, bool* alpha = nullptr);
// Bits per pixel of a Direct3D format, 0 for one not in the table.
uint32_t Dx9FormatBits(uint32_t d3dFormat);
uint32_t Dx9SurfaceBytes(const HostGfxSurfaceDesc& desc);

void Dx9TextureQueryFormats(Dx9Device* device);
uint32_t Dx9TextureMask(const Dx9Device* device, bool renderTargets);
// The new record, without a Direct3D texture when none could be made; a
// second record for an id is fatal.
Dx9Texture* Dx9TextureCreate(Dx9Device* device, uint32_t id);
Dx9Texture* Dx9TextureFind(const Dx9Device* device, uint32_t id);
void Dx9TextureTouch(Dx9Device* device, Dx9Texture* texture);
void Dx9SetStageTextures(Dx9Device* device, uint32_t count, const uint32_t* ids, float nearest);
void Dx9ClearStageTextures(Dx9Device* device);
// The stage's remembered id (DX9_NONE none) and the stages in use.
uint32_t Dx9StageTexture(const Dx9Device* device, uint32_t stage);
uint32_t Dx9StageCount(const Dx9Device* device);
void Dx9TextureUpdateRect(Dx9Device* device, Dx9Texture* texture, const uint32_t rect[4]);
void Dx9TextureDestroyId(Dx9Device* device, uint32_t id);
// Level 0 as a surface (one reference) with the upload format and size; a
// result code (0, 2, 3, 7, 8).
uint32_t Dx9TextureGetSurface(Dx9Device* device, uint32_t id, bool readBack, bool targetOnly, uint32_t* format,
                              uint32_t size[2], HostGfxSurface** surface);
int Dx9TextureGetSize(Dx9Device* device, uint32_t id, uint32_t size[2]);
void Dx9TexturesRelease(Dx9Device* device, bool all);
void Dx9TexturesRecreate(Dx9Device* device);
int Dx9TextureSetLod(Dx9Texture* texture, uint32_t reduction);
void Dx9SetTextureLodOption(Dx9Device* device, uint32_t levels);
void Dx9TexturesBalanceMemory(Dx9Device* device, uint32_t surfaceBytes);
// Inspection: the option, the records reduced beyond it and the frame of the last reduction.
void Dx9TextureLodState(const Dx9Device* device, uint32_t* option, uint32_t* reduced, uint32_t* lastReduction);
// Every record and the state go (device destruction).
void Dx9TexturesFree(Dx9Device* device);
// Record handlers 33 and 34 (the dispatch reaches them through hooks).
uint32_t Dx9CmdPrepareTextures(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdUpdateTexture(Dx9Device* device, const uint8_t* record, uint32_t bytes);

// ---- Device operations ---------------------------------------------------------------------
uint32_t Dx9CmdClear(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdSetPlanes(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdDestroyWindow(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdCopyToTexture(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdSetCursor(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdClearFeatures(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdGetDeviceInfo(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdGetWindow(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdSetFog(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdSetFadeRange(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdIme(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdCapture(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdSetRenderTarget(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdViewport(Dx9Device* device, const uint8_t* record, uint32_t bytes);

// ---- Draw batches ---------------------------------------------------------------------------
// One draw of a batch; the array is reused from batch to batch.
struct Dx9DrawEntry {
  const uint8_t* draw;         // the 23 or 24
  const uint8_t* texList;      // the last 22 before it
  const uint8_t* material;     // the last 25 before it
  uint32_t preTransformed;
  uint32_t code;               // device vertex code
  Dx9BufferAlloc* vertices;    // null: the draw is skipped
  Dx9BufferAlloc* indices;
  uint32_t vertexCount;
  int32_t next;                // -1 ends the list
};
// Record handler 21.
uint32_t Dx9CmdDrawBatch(Dx9Device* device, const uint8_t* record, uint32_t bytes);
// Fills the entry array from the batch's sub-records, writing their geometry,
// and chains the entries so that within a group draws of one vertex code are
// adjacent. The first entry, -1 for none.
int32_t Dx9DrawBuildList(Dx9Device* device, const uint8_t* batch, uint32_t bytes);
void Dx9DrawSelectLights(Dx9Device* device, uint32_t mask, uint32_t drawFlags, Dx9LightSet* out);
void Dx9DrawSetTextures(Dx9Device* device, const uint8_t* texList, uint32_t count, const int32_t* indices);
void Dx9SetVertexConstant(Dx9Device* device, uint32_t reg, const float value[4]);
// `regCount`: the register in the low 16 bits, the count in the high 16.
void Dx9SetVertexConstants(Dx9Device* device, uint32_t regCount, const float* values);
void Dx9SetPixelConstant(Dx9Device* device, uint32_t reg, const float value[4]);
// A material constant (id >= 54) for a draw: its own entry, else the device
// vector, else zero.
struct Dx9ModelConstant;
void Dx9DrawMaterialConstantValue(uint32_t id, const Dx9ModelConstant* entries, uint32_t count, uint32_t vectorCount,
                                  const float* vectors, float out[4]);
void Dx9DrawSetTime(Dx9Device* device, uint32_t regWord);
// The haze constants a draw hands its vertex program ("grHazeHeight",
// "grHazeParams"): finite, and giving no haze while fog is off.
void Dx9DrawHazeConstants(const Dx9Device& device, float height[4], float params[4]);
// The derived kind of a material constant id (`DX9_DERIVED_NONE` for the
// others), and its value for the current draw (the shadow's camera and world).
uint32_t Dx9DerivedKindOf(uint32_t constantId);
void Dx9DerivedValue(const Dx9Device* device, uint32_t kind, float out[4]);
// 4x4 matrices, row-major, row vectors.
void Dx9MatrixMultiply(float out[16], const float a[16], const float b[16]);
// The inverse; the zero matrix when the determinant's size is not above 1e-8.
void Dx9MatrixInvert(float out[16], const float m[16]);
void Dx9MatrixTranspose(float out[16], const float m[16]);
// The projection whose near plane is `plane` (view space of `view`); false,
// with the projection as it was, where no near plane can be it (the eye on
// its kept side, or a plane the frustum runs along).
bool Dx9ObliqueProjection(const float view[16], const float projection[16], const float plane[4], float out[16]);
// The draw shadows to their start (after creation and reset).
void Dx9ResetDrawState(Dx9Device* device);
void Dx9ForgetVertexFormat(Dx9Device* device);
// Test seam: where the draws read a part's transforms (three rows of four
// floats each); null restores the models'.
using Dx9TransformsProc = void (*)(uint32_t modelId, uint32_t part, uint32_t* count, const float** rows);
void Dx9DrawTestSetTransforms(Dx9TransformsProc proc);

// ---- Performance overlay ---------------------------------------------------------------------
uint32_t Dx9CmdShowPerfOverlay(Dx9Device* device, const uint8_t* record, uint32_t bytes);
uint32_t Dx9CmdPerfHud(Dx9Device* device, const uint8_t* record, uint32_t bytes);
void Dx9DrawPerfOverlay(Dx9Device* device);
