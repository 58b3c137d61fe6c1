#pragma once
// The state model behind HostGfx and HostGfxDevice.
#include "Host/Gfx/HostGfxRecordApi.h"

#include <bitset>
#include <memory>
#include <vector>

class CHostGfxDevice;
struct HostGfxResource;
uint32_t HostGfxResourceId(const HostGfxResource* resource);

// Bytes of a format: per pixel, or per 4x4 block for the compressed ones.
struct HostGfxFormatInfo {
  uint32_t format;
  uint32_t bytes;
  bool block;
  bool depth;
};
// Null for a format that no resource can hold.
const HostGfxFormatInfo* HostGfxFindFormat(uint32_t format);
// Row pitch and total bytes of a width x height image; false when too large.
bool HostGfxImageSize(const HostGfxFormatInfo& info, uint32_t width, uint32_t height, uint32_t* pitch,
                      size_t* bytes);

// Decodes the blocks of a width x height image of a compressed format (rows of
// blocks `pitch` bytes apart) into rows of bytes R, G, B, A, width * 4 bytes
// each; false for a format that is not compressed.
bool HostGfxDecodeBlocks(uint32_t format, const uint8_t* blocks, uint32_t pitch, uint32_t width, uint32_t height,
                         uint8_t* rgba);
// Packs `pixels` pixels of four bytes (B, G, R, x, or R, G, B, x when `rgba`)
// into three bytes B, G, R each; `out` takes pixels * 3 bytes.
void HostGfxGlPackBgr(const uint8_t* in, size_t pixels, bool rgba, uint8_t* out);

// The defaults of every state a device knows; a number without a default is
// refused.
bool HostGfxRenderStateDefault(uint32_t state, uint32_t* value, bool autoDepth);
bool HostGfxSamplerStateDefault(uint32_t state, uint32_t* value);
bool HostGfxStageStateDefault(uint32_t stage, uint32_t state, uint32_t* value);

// One image: a surface, or one level of one face of a texture.
struct CHostGfxImage {
  uint32_t width = 0, height = 0, pitch = 0;
  const HostGfxFormatInfo* format = nullptr;
  std::vector<uint8_t> bits;
  bool locked = false;
  HostGfxRect lockRect{};   // while locked: the rectangle and flags of the lock
  uint32_t lockFlags = 0;
};
// The image's memory, made (zeroed) on first use: a target or depth surface
// whose pixels live with a renderer has none until something locks or reads
// it, so a device's full-size implicit surfaces cost nothing on the CPU side.
uint8_t* HostGfxImageBits(CHostGfxImage& image);

// Counts: `refs` are the caller's, `holds` the device's (bindings, children).
// The resource goes when both are zero.
struct HostGfxResource {
  virtual ~HostGfxResource() = default;
  uint32_t type = 0;        // HOST_GFX_RTYPE_..., or one of the kinds below
  uint32_t id = 0;
  uint32_t refs = 1, holds = 0;
  uint32_t pool = HOST_GFX_POOL_DEFAULT, usage = 0, format = 0;
  uint32_t priority = 0;
  CHostGfxDevice* device = nullptr;
};
constexpr uint32_t HOST_GFX_KIND_VERTEX_SHADER = 0x100;
constexpr uint32_t HOST_GFX_KIND_PIXEL_SHADER = 0x101;
constexpr uint32_t HOST_GFX_KIND_DECL = 0x102;

struct HostGfxTexture : HostGfxResource {
  uint32_t levels = 0, faces = 1, lod = 0;
  std::vector<CHostGfxImage> images;   // face-major: face * levels + level
  CHostGfxImage& Image(uint32_t face, uint32_t level) { return images[face * levels + level]; }
};

struct HostGfxSurface : HostGfxResource {
  HostGfxTexture* parent = nullptr;    // a texture level's surface: the image is the parent's
  uint32_t face = 0, level = 0;
  CHostGfxImage own;
  uint32_t msType = 0, msQuality = 0;
  bool lockable = false;
  bool implicit = false;               // the device's back buffer or automatic depth surface
  CHostGfxImage& Image() { return parent ? parent->Image(face, level) : own; }
};

struct HostGfxBuffer : HostGfxResource {
  bool locked = false;
  uint32_t lockOffset = 0, lockBytes = 0, lockFlags = 0;   // of the current lock
  uint32_t fvf = 0;
  std::vector<uint8_t> bytes;
};

struct HostGfxShader : HostGfxResource {
  std::vector<uint32_t> tokens;
  std::bitset<HOST_GFX_VS_CONSTANTS> constantsRead;
};

struct HostGfxDecl : HostGfxResource {
  std::vector<HostGfxVertexElement> elements;   // without the end marker
};

// What a drawing executor needs beyond the call record: the resources
// themselves. The device calls these after a call passed its checks.
struct HostGfxBindings {
  const HostGfxDrawState* state;
  HostGfxSurface* target;
  HostGfxSurface* depth;
  HostGfxTexture* const* textures;   // HOST_GFX_STAGES of them
  HostGfxBuffer* stream;
  HostGfxBuffer* indices;
  HostGfxDecl* decl;
  HostGfxShader* vertexShader;       // null: none bound
  HostGfxShader* pixelShader;
};
struct HostGfxDrawArgs {
  uint32_t type, primitives;
  uint32_t startVertex;              // non-indexed draws
  bool indexed;
  int32_t baseVertex;                // indexed draws
  uint32_t minIndex, vertices, startIndex;
  const void* user;                  // caller memory of a user-pointer draw, null otherwise
  uint32_t userStride;
};

class HostGfxRenderer {
 public:
  virtual ~HostGfxRenderer() = default;
  // After creation and after each reset, with the new implicit surfaces.
  virtual HostGfxResult Started(CHostGfxDevice* device, const HostGfxPresentParams& params, uintptr_t window) = 0;
  virtual void DeviceGone(CHostGfxDevice* device) = 0;
  // A resource is about to be deleted.
  virtual void Forget(HostGfxResource* resource) = 0;
  // Memory of a texture level (or of a surface when face and level are 0 and
  // the resource is one) changed inside `rect`.
  virtual void ImageWritten(HostGfxResource* owner, uint32_t face, uint32_t level, const HostGfxRect& rect) = 0;
  virtual void BufferWritten(HostGfxBuffer* buffer) = 0;
  // A managed texture is wanted in video memory now rather than at first use.
  virtual void Preload(HostGfxTexture* texture) = 0;
  // Fills `to` (same size and format) with what the surface holds on the executor's side.
  virtual HostGfxResult ReadBack(HostGfxSurface* surface, CHostGfxImage& to) = 0;
  virtual void GammaRamp(const HostGfxGammaRamp& ramp) = 0;
  virtual HostGfxResult Clear(const HostGfxBindings& b, uint32_t rectCount, const HostGfxRect* rects, uint32_t flags,
                              uint32_t color, float z, uint32_t stencil) = 0;
  virtual HostGfxResult StretchCopy(HostGfxSurface* source, const HostGfxRect& sourceRect, HostGfxSurface* dest,
                                    const HostGfxRect& destRect, uint32_t filter) = 0;
  virtual HostGfxResult Draw(const HostGfxBindings& b, const HostGfxDrawArgs& args) = 0;
  virtual HostGfxResult Present(CHostGfxDevice* device, HostGfxSurface* backBuffer) = 0;
  // Whether a validated shader stream can be run (pixel or vertex).
  virtual bool CanRun(const uint32_t* tokens, uint32_t count, bool pixel) = 0;
};

// Vertices a primitive count takes, or 0 for an unknown type.
uint64_t HostGfxVerticesOf(uint32_t type, uint32_t primitives);

class CHostGfxSystem final : public HostGfx {
 public:
  explicit CHostGfxSystem(HostGfxExecutor* executor) : m_exec(executor) {}
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override;
  uint32_t AdapterCount() override;
  HostGfxResult AdapterIdentifier(uint32_t adapter, uint32_t flags, HostGfxAdapterId* out) override;
  HostGfxResult DeviceCaps(uint32_t adapter, uint32_t deviceType, HostGfxCaps* out) override;
  uint32_t ModeCount(uint32_t adapter, uint32_t format) override;
  HostGfxResult EnumMode(uint32_t adapter, uint32_t format, uint32_t index, HostGfxMode* out) override;
  HostGfxResult CurrentMode(uint32_t adapter, HostGfxMode* out) override;
  HostGfxResult CheckFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                            uint32_t resourceType, uint32_t format) override;
  HostGfxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                       uint32_t targetFormat, uint32_t depthFormat) override;
  HostGfxResult CheckMultiSample(uint32_t adapter, uint32_t deviceType, uint32_t format, uint32_t windowed,
                                 uint32_t type, uint32_t* qualityLevels) override;
  uint64_t VideoMemory(uint32_t adapter) override;
  HostGfxResult CreateDevice(uint32_t adapter, uint32_t deviceType, uintptr_t window, uint32_t behaviour,
                             HostGfxPresentParams* params, HostGfxDevice** out) override;

  HostGfxExecutor* Executor() const { return m_exec; }
  // The adapter, or null for an ordinal out of range.
  const HostGfxAdapterDesc* Adapter(uint32_t adapter) const;
  // What a format can be on the adapter (HOST_GFX_SUPPORT_... bits).
  uint32_t Uses(const HostGfxAdapterDesc& a, uint32_t format) const;
  // The present parameters filled and checked: OK or INVALID_CALL.
  HostGfxResult CheckPresent(const HostGfxAdapterDesc& a, HostGfxPresentParams* params) const;

 private:
  template <class Body>
  HostGfxResult Run(HostGfxOp op, std::initializer_list<uint64_t> args, Body&& body);
  HostGfxExecutor* m_exec;
  uint32_t m_refs = 1;
};

class CHostGfxDevice final : public HostGfxDevice {
 public:
  CHostGfxDevice(CHostGfxSystem* system, uint32_t adapter, uintptr_t window, uint32_t behaviour);
  ~CHostGfxDevice() override;
  // Makes the implicit surfaces and the default state for the parameters.
  HostGfxResult Start(const HostGfxPresentParams& params);

  uint32_t AddRef() override;
  uint32_t Release() override;
  HostGfxResult TestCooperativeLevel() override;
  HostGfxResult Reset(HostGfxPresentParams* params) override;
  HostGfxResult Present() override;
  HostGfxResult EvictManagedResources() override;
  HostGfxResult DisplayMode(HostGfxMode* out) override;
  void SetGammaRamp(const HostGfxGammaRamp& ramp) override;
  uint32_t AvailableTextureMemory() override;
  HostGfxResult BeginScene() override;
  HostGfxResult EndScene() override;
  HostGfxResult Clear(uint32_t rectCount, const HostGfxRect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
  HostGfxResult SetViewport(const HostGfxViewport& viewport) override;
  HostGfxResult GetViewport(HostGfxViewport* out) override;
  HostGfxResult SetClipPlane(uint32_t index, const float plane[4]) override;
  HostGfxResult BackBuffer(uint32_t index, HostGfxSurface** out) override;
  HostGfxResult DepthSurface(HostGfxSurface** out) override;
  HostGfxResult RenderTarget(uint32_t index, HostGfxSurface** out) override;
  HostGfxResult SetRenderTarget(uint32_t index, HostGfxSurface* surface) override;
  HostGfxResult SetDepthSurface(HostGfxSurface* surface) override;
  HostGfxResult CreateDepthSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t msType, uint32_t msQuality, uint32_t discard, HostGfxSurface** out) override;
  HostGfxResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t msType, uint32_t msQuality, uint32_t lockable, HostGfxSurface** out) override;
  HostGfxResult CreateOffscreenSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool, HostGfxSurface** out) override;
  HostGfxResult StretchCopy(HostGfxSurface* source, const HostGfxRect* sourceRect, HostGfxSurface* dest, const HostGfxRect* destRect, uint32_t filter) override;
  HostGfxResult ReadRenderTarget(HostGfxSurface* target, HostGfxSurface* dest) override;
  HostGfxResult SurfaceDesc(HostGfxSurface* surface, HostGfxSurfaceDesc* out) override;
  HostGfxResult LockSurface(HostGfxSurface* surface, HostGfxLockedRect* out, const HostGfxRect* rect, uint32_t flags) override;
  HostGfxResult UnlockSurface(HostGfxSurface* surface) override;
  HostGfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, HostGfxTexture** out) override;
  HostGfxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, HostGfxTexture** out) override;
  HostGfxResult TextureDesc(HostGfxTexture* texture, uint32_t level, HostGfxSurfaceDesc* out) override;
  uint32_t TextureLevelCount(HostGfxTexture* texture) override;
  HostGfxResult LockTexture(HostGfxTexture* texture, uint32_t face, uint32_t level, HostGfxLockedRect* out, const HostGfxRect* rect, uint32_t flags) override;
  HostGfxResult UnlockTexture(HostGfxTexture* texture, uint32_t face, uint32_t level) override;
  HostGfxResult AddDirtyRect(HostGfxTexture* texture, uint32_t face, const HostGfxRect* rect) override;
  HostGfxResult TextureSurface(HostGfxTexture* texture, uint32_t face, uint32_t level, HostGfxSurface** out) override;
  uint32_t SetTextureLod(HostGfxTexture* texture, uint32_t lod) override;
  uint32_t SetPriority(HostGfxTexture* texture, uint32_t priority) override;
  void Preload(HostGfxTexture* texture) override;
  HostGfxResult SetTexture(uint32_t stage, HostGfxTexture* texture) override;
  HostGfxResult CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool, HostGfxBuffer** out) override;
  HostGfxResult CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool, HostGfxBuffer** out) override;
  HostGfxResult LockBuffer(HostGfxBuffer* buffer, uint32_t offset, uint32_t bytes, void** out, uint32_t flags) override;
  HostGfxResult UnlockBuffer(HostGfxBuffer* buffer) override;
  HostGfxResult SetStreamSource(uint32_t stream, HostGfxBuffer* buffer, uint32_t offset, uint32_t stride) override;
  HostGfxResult SetIndices(HostGfxBuffer* buffer) override;
  HostGfxResult SetFvf(uint32_t code) override;
  HostGfxResult CreateDecl(const HostGfxVertexElement* elements, HostGfxDecl** out) override;
  HostGfxResult SetDecl(HostGfxDecl* decl) override;
  HostGfxResult SetRenderState(uint32_t state, uint32_t value) override;
  HostGfxResult GetRenderState(uint32_t state, uint32_t* out) override;
  HostGfxResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
  HostGfxResult SetStageState(uint32_t stage, uint32_t state, uint32_t value) override;
  HostGfxResult SetMaterial(const HostGfxMaterial& material) override;
  HostGfxResult CreateVertexShader(const uint32_t* tokens, uint32_t count, HostGfxShader** out) override;
  HostGfxResult CreatePixelShader(const uint32_t* tokens, uint32_t count, HostGfxShader** out) override;
  HostGfxResult SetVertexShader(HostGfxShader* shader) override;
  HostGfxResult SetPixelShader(HostGfxShader* shader) override;
  HostGfxResult SetVertexConstants(uint32_t start, const float* values, uint32_t count) override;
  HostGfxResult SetPixelConstants(uint32_t start, const float* values, uint32_t count) override;
  HostGfxResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) override;
  HostGfxResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertices, uint32_t startIndex, uint32_t primitives) override;
  HostGfxResult DrawUserPrimitive(uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride) override;

  // A resource whose counts reached zero.
  void Destroy(HostGfxResource* resource);
  // Drop the device's hold on a resource (null is ignored).
  void Unhold(HostGfxResource* resource);
  HostGfxBindings Bindings() const {
    return {&m_state, m_target, m_depth, m_textures, m_stream, m_indices, m_decl, m_vs, m_ps};
  }

 private:
  template <class Body>
  HostGfxResult Run(HostGfxOp op, std::initializer_list<uint64_t> args, Body&& body);
  template <class T>
  T* Adopt(std::unique_ptr<T> resource, uint32_t type);
  void Hold(HostGfxResource* resource);
  template <class T>
  void Bind(T*& slot, T* resource);
  void DefaultState();
  void DropImplicit();
  HostGfxResult MakeImplicit(const HostGfxPresentParams& params);
  HostGfxResult MakeSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t usage, uint32_t pool,
                            uint32_t msType, uint32_t msQuality, HostGfxSurface** out);
  HostGfxResult MakeTexture(uint32_t width, uint32_t height, uint32_t faces, uint32_t levels, uint32_t usage,
                            uint32_t format, uint32_t pool, HostGfxTexture** out);
  HostGfxResult MakeBuffer(uint32_t type, uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                           HostGfxBuffer** out);
  HostGfxResult MakeShader(uint32_t kind, const uint32_t* tokens, uint32_t count, HostGfxShader** out);
  HostGfxResult CheckDraw(uint32_t type, uint32_t primitives, bool indexed, uint32_t firstVertex,
                          uint32_t vertices, uint32_t startIndex);
  static HostGfxResult LockImage(CHostGfxImage& image, const HostGfxRect* rect, HostGfxLockedRect* out,
                                 uint32_t flags);

  CHostGfxSystem* m_system;
  HostGfxExecutor* m_exec;
  HostGfxRenderer* m_render;   // null for an executor that draws nothing
  uint32_t m_adapter;
  uintptr_t m_window;   // as created; the drawing executor presents into it
  // As created; no executor reads it.
  [[maybe_unused]] uint32_t m_behaviour;
  uint32_t m_refs = 1;
  uint32_t m_resources = 0;   // resources alive: each keeps the device
  uint32_t m_nextId = 0;
  bool m_lost = false;
  bool m_inScene = false;
  HostGfxPresentParams m_params{};
  HostGfxGammaRamp m_gamma{};
  HostGfxMaterial m_material{};
  std::vector<HostGfxResource*> m_live;   // every resource alive, for the reset rule

  // The bound objects; the snapshot form is m_state.
  HostGfxSurface* m_backBuffer = nullptr;
  HostGfxSurface* m_autoDepthSurface = nullptr;
  HostGfxSurface* m_target = nullptr;
  HostGfxSurface* m_depth = nullptr;
  HostGfxTexture* m_textures[HOST_GFX_STAGES] = {};
  HostGfxBuffer* m_stream = nullptr;
  HostGfxBuffer* m_indices = nullptr;
  HostGfxShader* m_vs = nullptr;
  HostGfxShader* m_ps = nullptr;
  HostGfxDecl* m_decl = nullptr;
  HostGfxDrawState m_state{};
};
