#pragma once
// The OpenGL executor's parts: the context, the GL objects behind resources,
// the state it last sent, and the built-in programs.
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Gfx/HostGfxInternal.h"
#include "Host/Win/HostWinApi.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

// How a device format lives in GL: storage, the layout of its memory bytes
// (the same both ways), and the swizzle that makes samples read as on the
// platform (missing channels 1, A8 colourless, luminance replicated).
struct HostGfxGlFormat {
  uint32_t format;
  GLenum internal, layout, type;   // type 0: compressed
  GLint swizzle[4];
  uint32_t uses;                   // HOST_GFX_SUPPORT_...
};
const HostGfxGlFormat* HostGfxGlFindFormat(uint32_t format);

// The GL side of one resource.
struct HostGfxGlObject {
  GLuint texture = 0;      // textures, plain colour surfaces
  GLuint renderbuffer = 0; // depth and multisampled surfaces
  GLuint buffer = 0;       // vertex and index buffers
  GLenum target = 0;       // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
  uint32_t baseLevel = ~0u;
  uint32_t samples = 0;
};

// One vertex attribute read from stream 0.
struct HostGfxGlAttrib {
  GLuint location;
  GLint size;
  GLenum type;
  GLboolean normalized;
  bool integer;
  uint32_t offset;
};
// Attribute locations of every program: position 0, colours 1 and 2,
// texture coordinates 3 to 10, normal 11, blend weights 12, blend indices 13,
// tangent 14, binormal 15: the 16 every context has. Point sizes are not read
// (points draw one pixel wide).
constexpr GLuint HOST_GFX_GL_ATTRIBS = 16;
// The location of a declaration usage and index; -1 for one no program reads.
int HostGfxGlAttribLocation(uint32_t usage, uint32_t index);
// The attributes of an FVF code or a declaration; false for one that cannot
// be read. `pretransformed` tells the built-in program's vertices.
bool HostGfxGlLayout(uint32_t fvf, const HostGfxDecl* decl, std::vector<HostGfxGlAttrib>* out,
                     bool* pretransformed);

// ---- Programs ------------------------------------------------------------------------
// One texture stage of the fixed-function pixel pipeline, as the program's
// source depends on it (values such as the texture factor are uniforms).
struct HostGfxGlStage {
  uint8_t colorOp, alphaOp, colorArg[3], alphaArg[3];   // arguments 0, 1, 2
  uint8_t coordIndex, projectCount, projected, toTemp;
};
// What one GL program is made for. Bytes only, so it hashes and compares whole.
struct HostGfxGlProgramKey {
  uint32_t vertexShader;   // the executor's number for the shader; 0: pre-transformed vertices
  uint32_t pixelShader;    // the same; 0: the stage pipeline below
  HostGfxGlStage stage[HOST_GFX_STAGES];
  uint8_t texKind[HOST_GFX_STAGES];   // 0 none, 1 2D, 2 cube
  uint8_t stages, fog, specular, alphaFunc;
  uint8_t clipPlanes;   // the user clip planes the vertex program writes distances for, a bit each
  uint8_t pad[3];       // zero: the key compares as bytes
  bool operator==(const HostGfxGlProgramKey& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
static_assert(sizeof(HostGfxGlProgramKey) == 8 + 12 * HOST_GFX_STAGES + HOST_GFX_STAGES + 8);
struct HostGfxGlKeyHash {
  size_t operator()(const HostGfxGlProgramKey& k) const {
    uint64_t h = 1469598103934665603ull;
    const auto* p = reinterpret_cast<const uint8_t*>(&k);
    for (size_t i = 0; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return size_t(h);
  }
};
// The stage pipeline's part of a key: the stages up to the first disabled
// one, with the kinds of texture bound to them.
HostGfxGlProgramKey HostGfxGlStageKey(const HostGfxDrawState& s, const uint32_t texKinds[HOST_GFX_STAGES]);
// Fog, specular and the alpha test function, for either kind of pixel program.
void HostGfxGlSetCommonKey(const HostGfxDrawState& s, HostGfxGlProgramKey* key);
// GLSL sources; empty when a shader cannot be expressed. A null vertex
// shader gives the pre-transformed program, a null pixel shader the stage
// pipeline. A vertex program writes clip distances for the planes in `clipPlanes`.
std::string HostGfxGlVertexSource(const HostGfxShader* vertex, uint32_t clipPlanes = 0);
// Vertex shader objects are made per shader and set of clip planes.
constexpr uint64_t HostGfxGlVertexObjectKey(uint32_t shader, uint32_t clipPlanes) {
  return uint64_t(clipPlanes) << 32 | shader;
}
std::string HostGfxGlFragmentSource(const HostGfxGlProgramKey& key, const HostGfxShader* pixel);

struct HostGfxGlProgram {
  GLuint program = 0;   // 0: the combination cannot be drawn
  GLint clipFix = -1, viewport = -1, constants = -1, factor = -1, fogColor = -1, alphaRef = -1, bump = -1,
        bumpL = -1, pixelConstants = -1, stageConst = -1;
  uint32_t constantCount = 0;   // registers up to the last the vertex shader reads
  uint32_t sentConstants = 0;   // registers of `constants` sent as `sent` holds them
  std::vector<float> sent;
  // The small uniforms as last sent (NaN: never); each changed value costs
  // the driver a new constant buffer at the next draw.
  float sentClipFix[4], sentViewport[4], sentFactor[4], sentFogColor[4], sentAlphaRef[1];
  GLint clipPlanes = -1;
  float sentClipPlanes[HOST_GFX_CLIP_PLANES * 4];
  HostGfxGlProgram() {
    for (float* a : {sentClipFix, sentViewport, sentFactor, sentFogColor}) std::fill_n(a, 4, NAN);
    std::fill_n(sentClipPlanes, HOST_GFX_CLIP_PLANES * 4, NAN);
    sentAlphaRef[0] = NAN;
  }
};

class CHostGfxGl final : public HostGfxExecutor, public HostGfxRenderer {
 public:
  CHostGfxGl() = default;
  ~CHostGfxGl() override;
  bool Open();

  const std::vector<HostGfxAdapterDesc>& Adapters() const override { return m_adapters; }
  HostGfxResult Begin(HostGfxCall&) override { return HOST_GFX_OK; }
  void End(const HostGfxCall&, const HostGfxDrawState*) override {}
  HostGfxRenderer* Renderer() override { return this; }

  HostGfxResult Started(CHostGfxDevice* device, const HostGfxPresentParams& params, uintptr_t window) override;
  void DeviceGone(CHostGfxDevice* device) override;
  void Forget(HostGfxResource* resource) override;
  void ImageWritten(HostGfxResource* owner, uint32_t face, uint32_t level, const HostGfxRect& rect) override;
  void BufferWritten(HostGfxBuffer* buffer) override;
  void Preload(HostGfxTexture* texture) override;
  HostGfxResult ReadBack(HostGfxSurface* surface, CHostGfxImage& to) override;
  void GammaRamp(const HostGfxGammaRamp& ramp) override;
  HostGfxResult Clear(const HostGfxBindings& b, uint32_t rectCount, const HostGfxRect* rects, uint32_t flags,
                      uint32_t color, float z, uint32_t stencil) override;
  HostGfxResult StretchCopy(HostGfxSurface* source, const HostGfxRect& sourceRect, HostGfxSurface* dest,
                            const HostGfxRect& destRect, uint32_t filter) override;
  HostGfxResult Draw(const HostGfxBindings& b, const HostGfxDrawArgs& args) override;
  HostGfxResult Present(CHostGfxDevice* device, HostGfxSurface* backBuffer) override;
  // Clears, draws, copies and writes run since the context started, and
  // presents that showed a repeated frame by keeping the window's picture.
  uint64_t CommandsRun() const { return m_commandsRun; }
  uint64_t RepeatsKept() const { return m_repeatsKept; }
  bool CanRun(const uint32_t* tokens, uint32_t count, bool pixel) override;
  bool ReadShown(uint32_t width, uint32_t height, std::vector<uint8_t>* bgr);
  // A whole level sent from the caller's bytes, past the state model.
  void UploadDirect(HostGfxTexture* texture, uint32_t face, uint32_t level, const void* bytes);

 private:
  bool StartOffscreen();
  bool StartContext(EGLDisplay display, EGLConfig config);
  void StopContext();
  // Moves drawing onto an X11 window's surface; false leaves it offscreen.
  bool ShowOn(void* native, uintptr_t window);
  void DropSurface();
  void DescribeAdapter();
  bool BuildPrograms();
  // GL objects, made on first use from the resource's memory.
  HostGfxGlObject& TextureObject(HostGfxTexture* texture);
  HostGfxGlObject& SurfaceObject(HostGfxSurface* surface);
  HostGfxGlObject& BufferObject(HostGfxBuffer* buffer);
  void Send(HostGfxTexture* texture, const HostGfxGlObject& object, uint32_t face, uint32_t level, HostGfxRect rect);
  // Attaches a colour surface (and a depth surface) to a framebuffer.
  void AttachColor(GLuint fbo, HostGfxSurface* surface);
  void AttachDepth(GLuint fbo, HostGfxSurface* surface);
  // Reads the bound read framebuffer's width x height picture into the window.
  HostGfxResult ReadBackAndShow(HWin win, uint32_t width, uint32_t height);
  // Copies the bound read framebuffer's picture into the window's kept frame,
  // read into the window only when its back buffer is asked for.
  HostGfxResult KeepForWindow(HWin win, uint32_t width, uint32_t height, GLuint source);
  static void ShowKeptFrame(HWin win, void* executor);
  // A window no device presents to any more: its unread frame read into it,
  // its kept frame let go.
  void LetKeptFrameGo(HWin win);
  void BindTarget(const HostGfxBindings& b);
  void ApplyStates(const HostGfxDrawState& s, bool hasDepth, bool hasStencil);
  // Turns GL's clip distances on for the planes in `mask` and off for the rest.
  void ClipDistances(uint32_t mask);
  void ApplyStage0(const HostGfxDrawState& s, HostGfxTexture* texture);
  bool ApplyVertices(const HostGfxBindings& b, const HostGfxDrawArgs& args, bool* pretransformed);
  void ApplyStage(const HostGfxDrawState& s, uint32_t stage, HostGfxTexture* texture);
  // The program of a key, compiled and linked on first use.
  HostGfxGlProgram* Program(const HostGfxGlProgramKey& key, const HostGfxShader* vs, const HostGfxShader* ps);
  GLuint ShaderObject(GLenum type, const std::string& source);

 public:
  // Programs linked since the context started (a cache that works links once per combination).
  uint64_t ProgramLinks() const { return m_links; }
  // Off-screen frames read back into their windows (HostGfxGlReadBacks).
  uint64_t ReadBacks() const { return m_readBacks; }
  void MakeCurrent();
  // See HostGfxGlStartAfresh.
  bool StartAfresh();
  void SetPresentWaits(bool waits);
  // GL state was changed behind the executor's back: everything is sent again.
  void Disturbed();
  bool RunVertexShader(const uint32_t* tokens, uint32_t tokenCount, const float* inputs, uint32_t count,
                       const float* constants, std::vector<float>* out);
  // See HostGfxGlCaptureTriangles.
  void CaptureTriangles(std::vector<float>* out) { m_capture = out; }

 private:

  static thread_local const CHostGfxGl* t_current;   // the executor whose MakeCurrent ran last here
  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLContext m_context = EGL_NO_CONTEXT;
  EGLSurface m_surface = EGL_NO_SURFACE;   // the shown window's, or none
  EGLConfig m_config = nullptr;
  void* m_native = nullptr;                // the X11 display of the context, null offscreen
  uintptr_t m_shownWindow = 0;
  EGLint m_interval = 1;
  HostGfxGammaRamp m_ramp{};
  bool m_rampIsIdentity = true;   // the ramp gives every 8-bit value back unchanged
  std::vector<uint8_t> m_readBgra, m_readBgr;   // off-screen presents' read-back, kept between frames
  // Each off-screen window's last frame: most are never read (nothing reads
  // an off-screen window but a screenshot or a test), so it stays on the GL
  // side until one asks.
  struct KeptFrame {
    GLuint texture = 0, fbo = 0;
    uint32_t width = 0, height = 0;
    GLint internal = 0;
  };
  std::unordered_map<HWin, KeptFrame> m_kept;
  uint64_t m_readBacks = 0;
  std::vector<HostGfxAdapterDesc> m_adapters;
  bool m_clipControl = false;
  bool m_clearTexture = false;   // glClearTexImage, which zeroes a new target without CPU-side memory
  bool m_copyImage = false;      // glCopyImageSubData, which copies texels without drawing
  // A renderer that samples in software decodes a compressed texel's block at
  // every sample: such textures go to it decoded, as eight-bit RGBA.
  bool m_decodeBlocks = false;
  std::vector<uint8_t> m_decoded;   // the last decoded blocks, kept between sends
  // Sends the blocks of `r` (whole blocks, clipped to the level) decoded.
  // The read framebuffer's picture copied to the shown window, which is swapped.
  HostGfxResult SwapFromRead(uint32_t width, uint32_t height);
  void SendDecoded(GLenum target, uint32_t level, uint32_t format, const uint8_t* blocks, uint32_t pitch,
                   const HostGfxRect& r, bool whole);
  GLint m_maxSamples = 0;
  float m_maxAnisotropy = 1.0f;

  std::unordered_map<const HostGfxResource*, HostGfxGlObject> m_objects;
  GLuint m_vao = 0, m_drawFbo = 0, m_readFbo = 0, m_blitFbo = 0, m_userBuffer = 0;
  GLuint m_samplers[HOST_GFX_STAGES] = {};   // stage i's, on units i (2D) and 8 + i (cube)
  GLuint m_presentProgram = 0, m_gammaTexture = 0;
  GLuint m_presentFbo = 0, m_presentTexture = 0, m_resolveFbo = 0, m_resolveTexture = 0;
  uint32_t m_presentWidth = 0, m_presentHeight = 0, m_resolveWidth = 0, m_resolveHeight = 0;
  std::unordered_map<HostGfxGlProgramKey, HostGfxGlProgram, HostGfxGlKeyHash> m_programs;
  std::unordered_map<uint64_t, GLuint> m_vertexObjects;   // by HostGfxGlVertexObjectKey (shader 0: pre-transformed)
  // Shaders numbered for the keys: resource ids count per device, and one
  // executor serves every device. A number goes with its shader.
  std::unordered_map<const HostGfxResource*, uint32_t> m_shaderNumbers;
  uint32_t m_lastShaderNumber = 0;
  uint32_t ShaderNumber(const HostGfxShader* shader);
  std::unordered_map<HostGfxGlProgramKey, GLuint, HostGfxGlKeyHash> m_fragmentObjects;
  uint64_t m_links = 0;
  // The triangles' capture (see HostGfxGlCaptureTriangles): its programs, a
  // vertex stage each under transform feedback, by shader number.
  std::vector<float>* m_capture = nullptr;
  struct CaptureProgram {
    GLuint program = 0;
    GLint constants = -1, clipFix = -1, viewport = -1;
  };
  std::unordered_map<uint64_t, CaptureProgram> m_capturePrograms;   // by HostGfxGlVertexObjectKey
  GLuint m_captureBuffer = 0;
  // Around the draw issued again: false when it cannot be captured.
  bool CaptureBegin(uint64_t vertexObject, const HostGfxDrawState& s, const float clipFix[4], const float viewport[4],
                    uint32_t triangles);
  void CaptureEnd(uint32_t triangles);
  // The last draw's program and key, and the vertex input it set up: a run
  // of draws with the same states skips the lookups and the GL calls.
  HostGfxGlProgramKey m_lastKey{};
  HostGfxGlProgram* m_lastProgram = nullptr;
  GLuint m_usedProgram = 0;
  struct VertexInput {
    uint32_t fvf = 0;
    const HostGfxDecl* decl = nullptr;
    const HostGfxBuffer* buffer = nullptr;
    uint32_t offset = 0, stride = 0;
    bool pretransformed = false;
    bool valid = false;
  } m_input;
  HostGfxViewport m_sentViewport{};
  bool m_sentViewportValid = false, m_sentPretransformed = false;
  std::unordered_map<const CHostGfxDevice*, HWin> m_windows;   // where each device presents
  HWin m_shown = 0;                                            // the window m_surface belongs to
  // Nothing of the program showed on the display at the last present: the
  // shown window's back buffer is not drawn into (targets still are).
  bool m_hidden = false;
  bool SkipsHidden(const HostGfxSurface* target) const;

  // ---- Repeated frames (HostGfxGlRepeat.cpp) ----
  // The calls behind the renderer's entry points, run at once.
  HostGfxResult RunClear(const HostGfxBindings& b, uint32_t rectCount, const HostGfxRect* rects, uint32_t flags,
                         uint32_t color, float z, uint32_t stencil);
  HostGfxResult RunStretchCopy(HostGfxSurface* source, const HostGfxRect& sourceRect, HostGfxSurface* dest,
                               const HostGfxRect& destRect, uint32_t filter);
  HostGfxResult RunDraw(const HostGfxBindings& b, const HostGfxDrawArgs& args);
  HostGfxResult RunPresent(CHostGfxDevice* device, HostGfxSurface* backBuffer);
  void RunImageWritten(HostGfxResource* owner, uint32_t face, uint32_t level, const HostGfxRect& rect);
  void RunBufferWritten(HostGfxBuffer* buffer);
  // A frame's calls are held back while each matches the last presented
  // frame's call at its place (the same arguments, state, resources and
  // written bytes). When the whole frame matched and drawing it again gives
  // the same picture, its present keeps the window's picture and the held
  // calls are dropped; at the first call that differs they run, in order.
  struct Held {
    uint8_t kind;   // HeldKind
    HostGfxDrawState state;
    HostGfxTexture* textures[HOST_GFX_STAGES];
    HostGfxBindings b;
    HostGfxDrawArgs args;
    std::vector<HostGfxRect> rects;
    uint32_t flags, color, stencil, filter;
    float z;
    HostGfxSurface *source, *dest;
    HostGfxRect sourceRect, destRect;
    HostGfxResource* owner;
    uint32_t face, level, lockOffset, lockBytes, lockFlags;
    HostGfxRect rect;
    std::vector<uint8_t> bytes;   // the user vertices, or the bytes written
  };
  enum HeldKind : uint8_t { HELD_CLEAR, HELD_DRAW, HELD_COPY, HELD_IMAGE, HELD_BUFFER };
  // What a frame did to the targets it drew into, to tell whether drawing it
  // again changes them: a target read (blended into, depth-tested, sampled,
  // copied from) before the frame wholly cleared it holds what the last
  // frame left, so such a frame is always drawn.
  struct TargetUse {
    const HostGfxResource* key;
    bool stencil;   // a depth surface's stencil, apart from its depth
    bool written, whole, readBefore;
  };
  // Takes a call's signature: true when the call is held, false when it is to run now.
  bool HoldCall(uint64_t signature);
  // Runs the held calls and holds nothing more this frame.
  void RunHeld();
  // The frame will be drawn: nothing more is held and the next frame is not compared with it.
  void DrawsAlways();
  TargetUse& UseOf(const HostGfxResource* key, bool stencil);
  void TargetRead(const HostGfxResource* key);
  void TargetWritten(const HostGfxResource* key, bool whole, bool reads, bool stencil = false);
  bool HasObjects(const HostGfxBindings& b) const;
  Held& NextHeld(HeldKind kind);
  std::vector<Held> m_held;
  size_t m_heldCount = 0;
  std::vector<uint64_t> m_signatures, m_lastSignatures;
  std::vector<TargetUse> m_uses;
  bool m_holding = false;            // this frame's calls are held so far
  bool m_repeatable = true;          // drawing this frame again would give the same picture
  bool m_lastComparable = false;     // m_lastSignatures is a frame that was presented and shown
  bool m_changing = false;           // a frame differed from the last since one was kept
  const CHostGfxDevice* m_lastDevice = nullptr;
  const HostGfxSurface* m_lastBack = nullptr;
  uint32_t m_lastWidth = 0, m_lastHeight = 0;
  uint32_t m_keptInARow = 0;
  uint64_t m_commandsRun = 0, m_repeatsKept = 0;

  // What was sent last: the draw FBO's attachments and the render states.
  const HostGfxResource* m_attachedColor = nullptr;
  const HostGfxResource* m_attachedDepth = nullptr;
  std::array<uint32_t, HOST_GFX_RENDER_STATES> m_sent{};
  bool m_sentValid = false;
  bool m_sentHasDepth = false;
  uint32_t m_sentClipMask = ~0u;   // ~0: not known
  std::array<std::array<uint32_t, HOST_GFX_SAMPLER_STATES>, HOST_GFX_STAGES> m_sentSampler{};
  uint32_t m_sentSamplerValid = 0;   // a bit per stage
};

// A program of the two GLSL sources; 0 when it does not compile or link.
GLuint HostGfxGlCompile(const char* vertex, const char* fragment);
