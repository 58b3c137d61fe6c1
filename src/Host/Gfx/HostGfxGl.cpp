// The OpenGL executor: its context, the adapter it reports, the GL objects
// behind resources, copies between surfaces and present.
#include "Host/Gfx/HostGfxGlInternal.h"
#include "Host/Win/HostWinApi.h"
#include "Host/Win/HostWinNativeApi.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t TEX = HOST_GFX_SUPPORT_TEXTURE | HOST_GFX_SUPPORT_CUBE_TEXTURE;
constexpr uint32_t TARGET = TEX | HOST_GFX_SUPPORT_RENDER_TARGET;
constexpr uint32_t DEPTH = HOST_GFX_SUPPORT_DEPTH_STENCIL;
constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;

// Memory bytes as the platform lays them out: ARGB words little-endian
// (B, G, R, A in memory), 16-bit packings with red high, R8G8B8 as B, G, R.
// A8R8G8B8 asks for the unsized RGBA format: the driver then stores the
// B, G, R, A bytes as they come, where the sized RGBA8 gets R, G, B, A storage
// and every upload swizzles texel by texel (five times the time of a copy).
constexpr HostGfxGlFormat kFormats[] = {
    {HOST_GFX_FMT_A8R8G8B8, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, A}, TARGET},
    {HOST_GFX_FMT_X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, ONE},
     TARGET | HOST_GFX_SUPPORT_DISPLAY},
    {HOST_GFX_FMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, TEX},
    {HOST_GFX_FMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {R, G, B, ONE}, TEX},
    {HOST_GFX_FMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {R, G, B, ONE}, TARGET},
    {HOST_GFX_FMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, ONE}, TEX},
    {HOST_GFX_FMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, A}, TEX},
    {HOST_GFX_FMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, A}, TEX},
    {HOST_GFX_FMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, ONE}, TEX},
    {HOST_GFX_FMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {ZERO, ZERO, ZERO, R}, TEX},
    {HOST_GFX_FMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}, TEX},
    {HOST_GFX_FMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}, TEX},
    // Four-bit luminance and alpha has no GL format: its bytes are widened on the way (Send).
    {HOST_GFX_FMT_A4L4, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}, TEX},
    {HOST_GFX_FMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, {R, G, ONE, ONE}, TEX},
    {HOST_GFX_FMT_R32F, GL_R32F, GL_RED, GL_FLOAT, {R, ONE, ONE, ONE}, TEX},
    // Premultiplied DXT2 and DXT4 are stored as DXT3 and DXT5: the blocks are the same.
    {HOST_GFX_FMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {R, G, B, A}, TEX},
    {HOST_GFX_FMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {R, G, B, A}, TEX},
    {HOST_GFX_FMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {R, G, B, A}, TEX},
    {HOST_GFX_FMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {R, G, B, A}, TEX},
    {HOST_GFX_FMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {R, G, B, A}, TEX},
    {HOST_GFX_FMT_D24S8, GL_DEPTH24_STENCIL8, 0, 0, {}, DEPTH},
    {HOST_GFX_FMT_D24X8, GL_DEPTH_COMPONENT24, 0, 0, {}, DEPTH},
    {HOST_GFX_FMT_D16, GL_DEPTH_COMPONENT16, 0, 0, {}, DEPTH},
    {HOST_GFX_FMT_D16_LOCKABLE, GL_DEPTH_COMPONENT16, 0, 0, {}, DEPTH},
};

// The display modes offered while the display's own list is not known: the
// usual sizes, Host/Win's headless screen among them.
constexpr uint32_t kModes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 720},
                                  {1280, 960}, {1280, 1024}, {1600, 900}, {1600, 1200}, {1920, 1080}};

GLenum FaceTarget(const HostGfxGlObject& o, uint32_t face) {
  return o.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

// Samples of a multisample type and quality, within what GL offers.
uint32_t SamplesOf(uint32_t type, uint32_t quality, GLint max) {
  if (type == HOST_GFX_MULTISAMPLE_NONE) return 0;
  uint32_t n = type == HOST_GFX_MULTISAMPLE_NONMASKABLE ? 2u << quality : type;
  return std::min<uint32_t>(n, uint32_t(std::max(max, 1)));
}

bool IsStencil(uint32_t format) { return format == HOST_GFX_FMT_D24S8; }

// The blocks of `rect` (whole blocks, clipped to the image) in one run.
std::vector<uint8_t> Blocks(const CHostGfxImage& image, const HostGfxRect& r) {
  uint32_t bytes = image.format->bytes;
  uint32_t rowBytes = uint32_t((r.right - r.left + 3) / 4) * bytes;
  uint32_t rows = uint32_t((r.bottom - r.top + 3) / 4);
  std::vector<uint8_t> out(size_t(rowBytes) * rows);
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(&out[size_t(y) * rowBytes],
                &image.bits[size_t(r.top / 4 + int32_t(y)) * image.pitch + size_t(r.left / 4) * bytes], rowBytes);
  return out;
}

}  // namespace

const HostGfxGlFormat* HostGfxGlFindFormat(uint32_t format) {
  for (const HostGfxGlFormat& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

std::unique_ptr<HostGfxExecutor> HostGfxGlCreate() {
  auto gl = std::make_unique<CHostGfxGl>();
  if (!gl->Open()) return nullptr;
  return gl;
}

thread_local const CHostGfxGl* CHostGfxGl::t_current = nullptr;

uint64_t HostGfxGlProgramLinks(HostGfxExecutor* executor) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  return gl ? gl->ProgramLinks() : 0;
}

bool HostGfxGlSetPresentWaits(HostGfxExecutor* executor, bool waits) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  if (!gl) return false;
  gl->SetPresentWaits(waits);
  return true;
}

void CHostGfxGl::SetPresentWaits(bool waits) {
  for (HostGfxAdapterDesc& a : m_adapters) a.caps.presentWaitsForRefresh = waits ? 1 : 0;
}

bool HostGfxGlReadBacks(HostGfxExecutor* executor, uint64_t* readBacks) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  if (!gl) return false;
  *readBacks = gl->ReadBacks();
  return true;
}

bool HostGfxGlStartAfresh(HostGfxExecutor* executor) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  return gl && gl->StartAfresh();
}

bool CHostGfxGl::StartAfresh() {
  if (m_context == EGL_NO_CONTEXT || !m_objects.empty() || !m_windows.empty() || m_surface != EGL_NO_SURFACE ||
      m_native != nullptr)
    return false;
  MakeCurrent();
  HostGfxGammaRamp identity{};
  for (uint32_t i = 0; i < 256; ++i) identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
  GammaRamp(identity);
  m_lastProgram = nullptr;
  m_lastKey = {};
  m_attachedColor = m_attachedDepth = nullptr;
  m_sentSamplerValid = 0;
  Disturbed();
  return glGetError() == GL_NO_ERROR;
}

// ---- Context ----------------------------------------------------------------------

bool CHostGfxGl::Open() {
  for (uint32_t i = 0; i < 256; ++i) m_ramp.red[i] = m_ramp.green[i] = m_ramp.blue[i] = uint16_t(i * 257);
  if (!StartOffscreen()) return false;
  DescribeAdapter();
  return true;
}

bool CHostGfxGl::StartOffscreen() {
  // No window system: Mesa's surfaceless platform renders into framebuffer
  // objects only, which is all this executor draws into until it shows on a window.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) return false;
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return false;
  m_native = nullptr;
  return StartContext(display, EGL_NO_CONFIG_KHR);
}

bool CHostGfxGl::StartContext(EGLDisplay display, EGLConfig config) {
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  m_display = display;
  m_context = eglCreateContext(display, config, EGL_NO_CONTEXT, attribs);
  if (m_context == EGL_NO_CONTEXT) return false;
  t_current = nullptr;
  if (!eglMakeCurrent(display, m_surface, m_surface, m_context)) return false;
  if (epoxy_gl_version() < 33 || !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")) return false;
  GLint maxAttribs = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttribs);
  if (maxAttribs < GLint(HOST_GFX_GL_ATTRIBS)) return false;
  m_clipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  m_clearTexture = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_clear_texture");
  m_copyImage = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_copy_image");
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  m_decodeBlocks = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                std::strstr(renderer, "swrast"));
  if (m_clipControl) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  glGetIntegerv(GL_MAX_SAMPLES, &m_maxSamples);
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_maxAnisotropy);
  glGenVertexArrays(1, &m_vao);
  glBindVertexArray(m_vao);
  glGenFramebuffers(1, &m_drawFbo);
  glGenFramebuffers(1, &m_readFbo);
  glGenFramebuffers(1, &m_blitFbo);
  glGenFramebuffers(1, &m_presentFbo);
  glGenFramebuffers(1, &m_resolveFbo);
  glGenBuffers(1, &m_userBuffer);
  glGenSamplers(GLsizei(HOST_GFX_STAGES), m_samplers);
  // Direct3D's front faces wind clockwise on screen; with rows kept top
  // first, that is counter-clockwise in GL's window coordinates.
  glFrontFace(GL_CCW);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!BuildPrograms()) return false;
  GammaRamp(m_ramp);
  return glGetError() == GL_NO_ERROR;
}

void CHostGfxGl::StopContext() {
  if (m_context == EGL_NO_CONTEXT) return;
  // Unread frames reach their windows before the context takes them along.
  while (!m_kept.empty()) LetKeptFrameGo(m_kept.begin()->first);
  MakeCurrent();
  for (auto& [resource, o] : m_objects) {
    glDeleteTextures(1, &o.texture);
    glDeleteRenderbuffers(1, &o.renderbuffer);
    glDeleteBuffers(1, &o.buffer);
  }
  m_objects.clear();
  t_current = nullptr;
  eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
  eglDestroyContext(m_display, m_context);
  // The display stays initialised: other executors of the process may use it.
  m_context = EGL_NO_CONTEXT;
  m_surface = EGL_NO_SURFACE;
  m_shownWindow = 0;
  m_shown = 0;
  // Everything named below went with the context.
  m_vao = m_drawFbo = m_readFbo = m_blitFbo = m_userBuffer = m_captureBuffer = 0;
  m_capturePrograms.clear();
  for (GLuint& sampler : m_samplers) sampler = 0;
  m_presentProgram = m_gammaTexture = 0;
  m_programs.clear();
  m_vertexObjects.clear();
  m_fragmentObjects.clear();
  m_shaderNumbers.clear();
  m_lastProgram = nullptr;
  m_usedProgram = 0;
  m_input.valid = false;
  m_sentViewportValid = false;
  m_presentFbo = m_presentTexture = m_resolveFbo = m_resolveTexture = 0;
  m_presentWidth = m_presentHeight = m_resolveWidth = m_resolveHeight = 0;
  m_attachedColor = m_attachedDepth = nullptr;
  m_sentValid = false;
  m_sentSamplerValid = 0;
}

bool CHostGfxGl::ShowOn(void* native, uintptr_t window) {
  if (m_surface != EGL_NO_SURFACE && m_shownWindow == window) return true;
  if (native != m_native) {
    // A context belongs to one display: before any resource has GL objects
    // the executor moves to the window's display, later it stays offscreen.
    if (!m_objects.empty() || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_x11")) return false;
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_EXT, native, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return false;
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                           EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, want, configs, 64, &count) || count <= 0) return false;
    // The first configuration whose visual the window takes.
    EGLSurface surface = EGL_NO_SURFACE;
    EGLConfig config = nullptr;
    unsigned long xid = window;
    for (EGLint i = 0; i < count && surface == EGL_NO_SURFACE; ++i) {
      surface = eglCreatePlatformWindowSurfaceEXT(display, configs[i], &xid, nullptr);
      config = configs[i];
    }
    if (surface == EGL_NO_SURFACE) return false;
    StopContext();
    m_surface = surface;
    if (!StartContext(display, config)) {
      StopContext();
      StartOffscreen();
      return false;
    }
    m_native = native;
    m_config = config;
  } else {
    if (m_surface != EGL_NO_SURFACE) {
      t_current = nullptr;
      eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
      eglDestroySurface(m_display, m_surface);
    }
    unsigned long xid = window;
    m_surface = eglCreatePlatformWindowSurfaceEXT(m_display, m_config, &xid, nullptr);
    if (m_surface == EGL_NO_SURFACE) return false;
    t_current = nullptr;
    if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
      eglDestroySurface(m_display, m_surface);
      m_surface = EGL_NO_SURFACE;
      t_current = nullptr;
      eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
      return false;
    }
  }
  m_shownWindow = window;
  return true;
}

CHostGfxGl::~CHostGfxGl() { StopContext(); }

void CHostGfxGl::MakeCurrent() {
  // Asking EGL costs a system call in the dispatch library: every call of
  // every executor passes here, so the thread remembers who made it current
  // (each other eglMakeCurrent below forgets that).
  if (t_current == this) return;
  if (eglGetCurrentContext() != m_context) eglMakeCurrent(m_display, m_surface, m_surface, m_context);
  t_current = this;
}

void CHostGfxGl::DescribeAdapter() {
  HostGfxAdapterDesc a{};
  std::strcpy(a.id.driver, "opengl");
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::strncpy(a.id.description, renderer ? renderer : "OpenGL", sizeof(a.id.description) - 1);
  std::strcpy(a.id.deviceName, "\\\\.\\DISPLAY1");
  HostGfxCaps& c = a.caps;
  c.deviceType = HOST_GFX_DEVTYPE_HAL;
  c.caps2 = HOST_GFX_CAPS2_FULLSCREEN_GAMMA;
  c.devCaps = HOST_GFX_DEVCAPS_HW_RASTERIZATION | HOST_GFX_DEVCAPS_HW_TRANSFORM_LIGHT;
  c.textureCaps = 0;   // any size, mip-mapped
  c.textureFilterCaps = HOST_GFX_FILTERCAPS_MIP_POINT | HOST_GFX_FILTERCAPS_MIP_LINEAR;
  if (m_maxAnisotropy > 1.0f) c.textureFilterCaps |= HOST_GFX_FILTERCAPS_MIN_ANISOTROPIC;
  c.cubeTextureFilterCaps = HOST_GFX_FILTERCAPS_MIP_POINT | HOST_GFX_FILTERCAPS_MIP_LINEAR;
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  c.maxTextureWidth = c.maxTextureHeight = uint32_t(std::clamp(size, 256, 16384));
  c.maxAnisotropy = uint32_t(std::clamp(m_maxAnisotropy, 1.0f, 16.0f));
  c.maxTextureBlendStages = c.maxSimultaneousTextures = HOST_GFX_STAGES;
  c.maxUserClipPlanes = HOST_GFX_CLIP_PLANES;
  c.maxStreams = 1;
  // Off screen a present reads the picture back and returns; on a window the
  // swap interval is the display's to keep, and a virtual one never waits.
  c.presentWaitsForRefresh = 0;
  c.vertexShaderVersion = HostGfxVsVersion(1, 1);
  c.maxVertexShaderConst = HOST_GFX_VS_CONSTANTS;
  c.pixelShaderVersion = HostGfxPsVersion(1, 1);
  for (const HostGfxGlFormat& f : kFormats) a.formats.push_back({f.format, f.uses});
  for (const auto& m : kModes) a.modes.push_back({m[0], m[1], 60, HOST_GFX_FMT_X8R8G8B8});
  uint32_t width = 0, height = 0;
  HostScreenSize(&width, &height);
  a.current = {width, height, 60, HOST_GFX_FMT_X8R8G8B8};
  a.multiSample.push_back({HOST_GFX_MULTISAMPLE_NONE, 1});
  uint32_t levels = 0;
  for (GLint n = 2; n <= m_maxSamples; n *= 2) {
    a.multiSample.push_back({uint32_t(n), 1});
    ++levels;
  }
  if (levels) a.multiSample.push_back({HOST_GFX_MULTISAMPLE_NONMASKABLE, levels});
  a.videoMemory = 256ull << 20;
  m_adapters = {a};
}

// ---- Devices and resources ------------------------------------------------------------

HostGfxResult CHostGfxGl::Started(CHostGfxDevice* device, const HostGfxPresentParams& params, uintptr_t window) {
  DrawsAlways();
  MakeCurrent();
  HWin win = HWin(params.window ? params.window : window);
  m_windows[device] = win;
  m_sentValid = false;
  m_sentSamplerValid = 0;
  // Intervals: immediate, one (the default), then two to four.
  uint32_t interval = params.presentationInterval;
  m_interval = interval == HOST_GFX_PRESENT_INTERVAL_IMMEDIATE ? 0
               : interval <= HOST_GFX_PRESENT_INTERVAL_ONE   ? 1
               : interval == 2                                ? 2
               : interval == 4                                ? 3
                                                              : 4;
  // On a window shown on the display, frames go to it through its own
  // surface; elsewhere (or when that cannot be made) into its back buffer.
  void* native = nullptr;
  uintptr_t xwindow = 0;
  if (HostWinNativeWindow(win, &native, &xwindow) && ShowOn(native, xwindow)) m_shown = win;
  else if (m_shown == win) DropSurface();
  return HOST_GFX_OK;
}

void CHostGfxGl::DropSurface() {
  if (m_surface == EGL_NO_SURFACE) return;
  t_current = nullptr;
  eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
  eglDestroySurface(m_display, m_surface);
  m_surface = EGL_NO_SURFACE;
  m_shownWindow = 0;
  m_shown = 0;
}

void CHostGfxGl::DeviceGone(CHostGfxDevice* device) {
  DrawsAlways();
  auto it = m_windows.find(device);
  if (it == m_windows.end()) return;
  const HWin win = it->second;
  if (win == m_shown) DropSurface();
  m_windows.erase(it);
  for (const auto& [other, w] : m_windows)
    if (w == win) return;
  LetKeptFrameGo(win);
}

void CHostGfxGl::Forget(HostGfxResource* resource) {
  RunHeld();
  if (m_attachedColor == resource) m_attachedColor = nullptr;
  if (m_attachedDepth == resource) m_attachedDepth = nullptr;
  if (resource->type == HOST_GFX_KIND_VERTEX_SHADER || resource->type == HOST_GFX_KIND_PIXEL_SHADER) {
    // The programs made with the shader go with it, and its number.
    auto numbered = m_shaderNumbers.find(resource);
    if (numbered == m_shaderNumbers.end()) return;
    const uint32_t id = numbered->second;
    m_shaderNumbers.erase(numbered);
    MakeCurrent();
    bool vertex = resource->type == HOST_GFX_KIND_VERTEX_SHADER;
    m_lastProgram = nullptr;
    for (auto p = m_programs.begin(); p != m_programs.end();) {
      if ((vertex ? p->first.vertexShader : p->first.pixelShader) != id) {
        ++p;
        continue;
      }
      glDeleteProgram(p->second.program);
      p = m_programs.erase(p);
    }
    if (vertex) {
      for (auto v = m_vertexObjects.begin(); v != m_vertexObjects.end();) {
        if (uint32_t(v->first) == id) {
          glDeleteShader(v->second);
          v = m_vertexObjects.erase(v);
        } else {
          ++v;
        }
      }
    } else {
      for (auto f = m_fragmentObjects.begin(); f != m_fragmentObjects.end();) {
        if (f->first.pixelShader == id) {
          glDeleteShader(f->second);
          f = m_fragmentObjects.erase(f);
        } else {
          ++f;
        }
      }
    }
    return;
  }
  if (m_input.buffer == resource || m_input.decl == resource) m_input.valid = false;
  auto it = m_objects.find(resource);
  if (it == m_objects.end()) return;
  MakeCurrent();
  glDeleteTextures(1, &it->second.texture);
  glDeleteRenderbuffers(1, &it->second.renderbuffer);
  glDeleteBuffers(1, &it->second.buffer);
  m_objects.erase(it);
}

HostGfxGlObject& CHostGfxGl::TextureObject(HostGfxTexture* t) {
  auto [it, made] = m_objects.try_emplace(t);
  HostGfxGlObject& o = it->second;
  if (!made) return o;
  const HostGfxGlFormat* f = HostGfxGlFindFormat(t->format);
  o.target = t->faces == 1 ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
  glGenTextures(1, &o.texture);
  glBindTexture(o.target, o.texture);
  glTexParameteri(o.target, GL_TEXTURE_MAX_LEVEL, GLint(t->levels - 1));
  glTexParameteriv(o.target, GL_TEXTURE_SWIZZLE_RGBA, f->swizzle);
  for (uint32_t face = 0; face < t->faces; ++face)
    for (uint32_t level = 0; level < t->levels; ++level) {
      const CHostGfxImage& image = t->Image(face, level);
      GLenum target = FaceTarget(o, face);
      if (f->type == 0 && m_decodeBlocks) {
        SendDecoded(target, level, t->format, image.bits.data(), image.pitch,
                    {0, 0, int32_t(image.width), int32_t(image.height)}, true);
      } else if (f->type == 0) {
        std::vector<uint8_t> blocks =
            Blocks(image, {0, 0, int32_t(image.width), int32_t(image.height)});
        glCompressedTexImage2D(target, GLint(level), f->internal, GLsizei(image.width), GLsizei(image.height), 0,
                               GLsizei(blocks.size()), blocks.data());
      } else {
        bool widened = t->format == HOST_GFX_FMT_A4L4;
        glTexImage2D(target, GLint(level), GLint(f->internal), GLsizei(image.width), GLsizei(image.height), 0,
                     f->layout, f->type, widened ? nullptr : image.bits.data());
        if (widened) Send(t, o, face, level, {0, 0, int32_t(image.width), int32_t(image.height)});
      }
    }
  return o;
}

HostGfxGlObject& CHostGfxGl::SurfaceObject(HostGfxSurface* s) {
  if (s->parent) return TextureObject(s->parent);
  auto [it, made] = m_objects.try_emplace(s);
  HostGfxGlObject& o = it->second;
  if (!made) return o;
  const HostGfxGlFormat* f = HostGfxGlFindFormat(s->format);
  const CHostGfxImage& image = s->Image();
  o.samples = SamplesOf(s->msType, s->msQuality, m_maxSamples);
  if (f && (f->uses & DEPTH || o.samples)) {
    glGenRenderbuffers(1, &o.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, o.renderbuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(o.samples), f->internal, GLsizei(image.width),
                                     GLsizei(image.height));
  } else if (f && f->type != 0) {
    o.target = GL_TEXTURE_2D;
    glGenTextures(1, &o.texture);
    glBindTexture(GL_TEXTURE_2D, o.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f->swizzle);
    // A widened format's memory is not GL's layout; such surfaces are only copied between on the GL side.
    // A target not yet locked has no memory: GL clears it to the zeros the memory would hold.
    const bool cleared = image.bits.empty() && m_clearTexture;
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(f->internal), GLsizei(image.width), GLsizei(image.height), 0, f->layout,
                 f->type, s->format == HOST_GFX_FMT_A4L4 || cleared ? nullptr : HostGfxImageBits(s->own));
    if (cleared) glClearTexImage(o.texture, 0, f->layout, f->type, nullptr);
  }
  return o;
}

HostGfxGlObject& CHostGfxGl::BufferObject(HostGfxBuffer* b) {
  auto [it, made] = m_objects.try_emplace(b);
  HostGfxGlObject& o = it->second;
  if (made) {
    glGenBuffers(1, &o.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, o.buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b->bytes.size()), b->bytes.data(),
                 (b->usage & HOST_GFX_USAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  }
  return o;
}

void CHostGfxGl::Send(HostGfxTexture* t, const HostGfxGlObject& o, uint32_t face, uint32_t level, HostGfxRect r) {
  const HostGfxGlFormat* f = HostGfxGlFindFormat(t->format);
  const CHostGfxImage& image = t->Image(face, level);
  glBindTexture(o.target, o.texture);
  GLenum target = FaceTarget(o, face);
  if (t->format == HOST_GFX_FMT_A4L4) {
    uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
    std::vector<uint8_t> wide(size_t(w) * h * 2);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t b = image.bits[size_t(r.top + int32_t(y)) * image.pitch + size_t(r.left) + x];
        wide[(size_t(y) * w + x) * 2] = uint8_t((b & 15) * 17);
        wide[(size_t(y) * w + x) * 2 + 1] = uint8_t((b >> 4) * 17);
      }
    glTexSubImage2D(target, GLint(level), r.left, r.top, GLsizei(w), GLsizei(h), GL_RG, GL_UNSIGNED_BYTE, wide.data());
    return;
  }
  if (f->type != 0) {
    // Rows of the whole width lie in one run; narrower ones need the row length.
    bool whole = uint32_t(r.right - r.left) == image.width;
    if (!whole) glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.width));
    const uint8_t* at = image.bits.data() + size_t(r.top) * image.pitch + size_t(r.left) * image.format->bytes;
    glTexSubImage2D(target, GLint(level), r.left, r.top, r.right - r.left, r.bottom - r.top, f->layout, f->type, at);
    if (!whole) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return;
  }
  // Whole blocks: the rectangle grows to block edges, clipped to the level.
  r.left &= ~3;
  r.top &= ~3;
  r.right = std::min(int32_t(image.width), (r.right + 3) & ~3);
  r.bottom = std::min(int32_t(image.height), (r.bottom + 3) & ~3);
  if (m_decodeBlocks) {
    SendDecoded(target, level, t->format,
                &image.bits[size_t(r.top / 4) * image.pitch + size_t(r.left / 4) * image.format->bytes], image.pitch,
                r, false);
    return;
  }
  uint32_t rowBytes = uint32_t((r.right - r.left + 3) / 4) * image.format->bytes;
  uint32_t rows = uint32_t((r.bottom - r.top + 3) / 4);
  if (rowBytes == image.pitch) {   // whole rows of blocks lie in one run already
    glCompressedTexSubImage2D(target, GLint(level), r.left, r.top, r.right - r.left, r.bottom - r.top, f->internal,
                              GLsizei(rowBytes * rows), &image.bits[size_t(r.top / 4) * image.pitch]);
    return;
  }
  std::vector<uint8_t> blocks = Blocks(image, r);
  glCompressedTexSubImage2D(target, GLint(level), r.left, r.top, r.right - r.left, r.bottom - r.top, f->internal,
                            GLsizei(blocks.size()), blocks.data());
}

void CHostGfxGl::SendDecoded(GLenum target, uint32_t level, uint32_t format, const uint8_t* blocks, uint32_t pitch,
                             const HostGfxRect& r, bool whole) {
  const uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
  m_decoded.resize(size_t(w) * h * 4);
  HostGfxDecodeBlocks(format, blocks, pitch, w, h, m_decoded.data());
  if (whole)
    glTexImage2D(target, GLint(level), GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, m_decoded.data());
  else
    glTexSubImage2D(target, GLint(level), r.left, r.top, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE,
                    m_decoded.data());
}

bool HostGfxGlReadShown(HostGfxExecutor* executor, uint32_t width, uint32_t height, std::vector<uint8_t>* bgr) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  return gl && gl->ReadShown(width, height, bgr);
}

bool CHostGfxGl::ReadShown(uint32_t width, uint32_t height, std::vector<uint8_t>* bgr) {
  if (m_surface == EGL_NO_SURFACE) return false;
  MakeCurrent();
  std::vector<uint8_t> bgra(size_t(width) * height * 4);
  // The surface's back buffer: Mesa's software swap keeps it, and its front
  // buffer cannot be read back.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
  bgr->resize(size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)   // GL's rows run bottom-up
    for (uint32_t x = 0; x < width; ++x)
      std::memcpy(&(*bgr)[(size_t(y) * width + x) * 3], &bgra[(size_t(height - 1 - y) * width + x) * 4], 3);
  return glGetError() == GL_NO_ERROR;
}

bool HostGfxGlUploadDirect(HostGfxExecutor* executor, HostGfxTexture* texture, uint32_t face, uint32_t level,
                           const void* bytes) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  if (!gl || !texture || face >= texture->faces || level >= texture->levels ||
      texture->format == HOST_GFX_FMT_A4L4)   // bytes GL cannot take as they are
    return false;
  gl->UploadDirect(texture, face, level, bytes);
  return true;
}

void CHostGfxGl::UploadDirect(HostGfxTexture* t, uint32_t face, uint32_t level, const void* bytes) {
  DrawsAlways();
  MakeCurrent();
  HostGfxGlObject& o = TextureObject(t);
  const HostGfxGlFormat* f = HostGfxGlFindFormat(t->format);
  const CHostGfxImage& image = t->Image(face, level);
  glBindTexture(o.target, o.texture);
  GLsizei w = GLsizei(image.width), h = GLsizei(image.height);
  if (f->type != 0)
    glTexSubImage2D(FaceTarget(o, face), GLint(level), 0, 0, w, h, f->layout, f->type, bytes);
  else if (m_decodeBlocks)
    SendDecoded(FaceTarget(o, face), level, t->format, static_cast<const uint8_t*>(bytes), image.pitch,
                {0, 0, w, h}, false);
  else
    glCompressedTexSubImage2D(FaceTarget(o, face), GLint(level), 0, 0, w, h, f->internal, GLsizei(image.bits.size()),
                              bytes);
}

void CHostGfxGl::RunImageWritten(HostGfxResource* owner, uint32_t face, uint32_t level, const HostGfxRect& rect) {
  MakeCurrent();
  auto it = m_objects.find(owner);
  if (it == m_objects.end()) return;   // made from memory when first used
  if (owner->type != HOST_GFX_RTYPE_SURFACE) {
    Send(static_cast<HostGfxTexture*>(owner), it->second, face, level, rect);
    return;
  }
  // A lockable target or offscreen surface written through a lock.
  auto* s = static_cast<HostGfxSurface*>(owner);
  const HostGfxGlFormat* f = HostGfxGlFindFormat(s->format);
  const CHostGfxImage& image = s->Image();
  if (!it->second.texture || !f || f->type == 0 || s->format == HOST_GFX_FMT_A4L4) return;
  glBindTexture(GL_TEXTURE_2D, it->second.texture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.width));
  const uint8_t* at = image.bits.data() + size_t(rect.top) * image.pitch + size_t(rect.left) * image.format->bytes;
  glTexSubImage2D(GL_TEXTURE_2D, 0, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, f->layout,
                  f->type, at);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void CHostGfxGl::Preload(HostGfxTexture* t) {
  RunHeld();
  MakeCurrent();
  TextureObject(t);
}

void CHostGfxGl::RunBufferWritten(HostGfxBuffer* b) {
  MakeCurrent();
  if (!m_objects.count(b)) return;   // made from memory when first drawn
  HostGfxGlObject& o = BufferObject(b);
  glBindBuffer(GL_ARRAY_BUFFER, o.buffer);
  if (b->lockFlags & HOST_GFX_LOCK_DISCARD) {
    // Fresh storage: draws still reading the old contents keep them.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b->bytes.size()), b->bytes.data(), GL_STREAM_DRAW);
  } else {
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(b->lockOffset), GLsizeiptr(b->lockBytes),
                    b->bytes.data() + b->lockOffset);
  }
}

// ---- Framebuffers, copies and read-back ---------------------------------------------

void CHostGfxGl::AttachColor(GLuint fbo, HostGfxSurface* s) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  HostGfxGlObject& o = SurfaceObject(s);
  if (o.renderbuffer) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, o.renderbuffer);
  } else {
    GLenum target = s->parent ? FaceTarget(o, s->face) : GL_TEXTURE_2D;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, o.texture, GLint(s->parent ? s->level : 0));
  }
}

void CHostGfxGl::AttachDepth(GLuint fbo, HostGfxSurface* s) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  GLuint rb = s ? SurfaceObject(s).renderbuffer : 0;
  bool stencil = s && IsStencil(s->format);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                            GL_RENDERBUFFER, rb);
}

void CHostGfxGl::BindTarget(const HostGfxBindings& b) {
  if (m_attachedColor != b.target) {
    AttachColor(m_drawFbo, b.target);
    m_attachedColor = b.target;
  }
  // A depth surface of another size or sample count cannot join the target;
  // the platform would refuse the draw, here it draws without depth.
  HostGfxSurface* depth = b.depth;
  if (depth) {
    const CHostGfxImage& c = b.target->Image();
    const CHostGfxImage& d = depth->Image();
    if (d.width < c.width || d.height < c.height || SurfaceObject(depth).samples != SurfaceObject(b.target).samples)
      depth = nullptr;
  }
  if (m_attachedDepth != depth) {
    AttachDepth(m_drawFbo, depth);
    m_attachedDepth = depth;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
}

HostGfxResult CHostGfxGl::ReadBack(HostGfxSurface* s, CHostGfxImage& to) {
  RunHeld();
  MakeCurrent();
  const HostGfxGlFormat* f = HostGfxGlFindFormat(s->format);
  if (!f || f->type == 0) return HOST_GFX_ERR_INVALID_CALL;
  // A target never used on the GL side still holds what its memory holds.
  if (!s->parent && !m_objects.count(s)) {
    HostGfxImageBits(s->Image());
    if (&to != &s->Image()) to.bits = s->Image().bits;
    return HOST_GFX_OK;
  }
  AttachColor(m_readFbo, s);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
  glReadPixels(0, 0, GLsizei(to.width), GLsizei(to.height), f->layout, f->type, HostGfxImageBits(to));
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
  return glGetError() == GL_NO_ERROR ? HOST_GFX_OK : HOST_GFX_ERR_DRIVER_INTERNAL;
}

HostGfxResult CHostGfxGl::RunStretchCopy(HostGfxSurface* source, const HostGfxRect& s, HostGfxSurface* dest,
                                      const HostGfxRect& d, uint32_t filter) {
  MakeCurrent();
  GLenum glFilter = filter == HOST_GFX_FILTER_LINEAR ? GL_LINEAR : GL_NEAREST;
  AttachColor(m_readFbo, source);
  AttachColor(m_blitFbo, dest);
  bool sameSize = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
  if (SurfaceObject(source).samples && !sameSize) {
    // A multisampled source is resolved at its own size first, then stretched.
    const CHostGfxImage& image = source->Image();
    GLuint scratch = 0, fbo = 0;
    glGenTextures(1, &scratch);
    glBindTexture(GL_TEXTURE_2D, scratch);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratch, 0);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, s.left, s.top, s.right, s.bottom, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_blitFbo);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                      glFilter);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &scratch);
  } else {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_blitFbo);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                      glFilter);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
  return glGetError() == GL_NO_ERROR ? HOST_GFX_OK : HOST_GFX_ERR_DRIVER_INTERNAL;
}

// ---- Present ----------------------------------------------------------------------

void CHostGfxGl::GammaRamp(const HostGfxGammaRamp& ramp) {
  DrawsAlways();
  MakeCurrent();
  m_ramp = ramp;
  // The present pass rounds each 16-bit entry to 8 bits; when that gives
  // every value back, an unscaled off-screen present can skip the pass.
  m_rampIsIdentity = true;
  for (uint32_t i = 0; i < 256; ++i)
    for (uint16_t v : {ramp.red[i], ramp.green[i], ramp.blue[i]})
      if ((uint32_t(v) * 255 + 32767) / 65535 != i) m_rampIsIdentity = false;
  uint16_t texels[256 * 4];
  for (uint32_t i = 0; i < 256; ++i) {
    texels[i * 4] = ramp.red[i];
    texels[i * 4 + 1] = ramp.green[i];
    texels[i * 4 + 2] = ramp.blue[i];
    texels[i * 4 + 3] = 0xFFFF;
  }
  if (!m_gammaTexture) glGenTextures(1, &m_gammaTexture);
  glBindTexture(GL_TEXTURE_2D, m_gammaTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT, texels);
}

HostGfxResult CHostGfxGl::RunPresent(CHostGfxDevice* device, HostGfxSurface* back) {
  MakeCurrent();
  auto known = m_windows.find(device);
  HWin win = known == m_windows.end() ? 0 : known->second;
  uint32_t width = 0, height = 0;
  int32_t x = 0, y = 0;
  if (!back || !HostWinGetRect(win, &x, &y, &width, &height) || width == 0 || height == 0) return HOST_GFX_OK;
  // Nothing of the program shows on the display: a copy to the window would
  // show nothing, and the frames after this one are not drawn into it.
  if (m_surface != EGL_NO_SURFACE && win == m_shown) {
    m_hidden = HostWinAllHidden();
    if (m_hidden) return HOST_GFX_OK;
  }
  const CHostGfxImage& image = back->Image();
  HostGfxGlObject& o = SurfaceObject(back);
  GLuint source = o.texture;
  if (o.renderbuffer) {
    // Multisampled: resolved into a plain texture first.
    if (m_resolveWidth != image.width || m_resolveHeight != image.height) {
      if (!m_resolveTexture) glGenTextures(1, &m_resolveTexture);
      glBindTexture(GL_TEXTURE_2D, m_resolveTexture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, nullptr);
      glBindFramebuffer(GL_FRAMEBUFFER, m_resolveFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_resolveTexture, 0);
      m_resolveWidth = image.width;
      m_resolveHeight = image.height;
    }
    AttachColor(m_readFbo, back);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
    GLint w = GLint(image.width), h = GLint(image.height);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = m_resolveTexture;
  }
  const bool onScreen = m_surface != EGL_NO_SURFACE && win == m_shown;
  if (m_rampIsIdentity && width == image.width && height == image.height) {
    // Nothing to scale and no ramp to apply: the picture goes straight to
    // the window, or is read straight back.
    if (o.renderbuffer) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFbo);
    } else {
      AttachColor(m_readFbo, back);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    }
    if (onScreen) return SwapFromRead(width, height);
    return KeepForWindow(win, width, height, o.renderbuffer ? m_resolveTexture : o.texture);
  }
  if (m_presentWidth != width || m_presentHeight != height) {
    if (!m_presentTexture) glGenTextures(1, &m_presentTexture);
    glBindTexture(GL_TEXTURE_2D, m_presentTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, m_presentFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_presentTexture, 0);
    m_presentWidth = width;
    m_presentHeight = height;
  }
  // The final copy scales to the window and applies the gamma ramp; what
  // targets and read-backs see stays unadjusted.
  glBindFramebuffer(GL_FRAMEBUFFER, m_presentFbo);
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ClipDistances(0);
  m_sentValid = false;
  m_sentViewportValid = false;
  m_usedProgram = m_presentProgram;
  glUseProgram(m_presentProgram);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  glBindSampler(0, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, m_gammaTexture);
  glBindSampler(1, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glActiveTexture(GL_TEXTURE0);
  m_sentSamplerValid = 0;
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_presentFbo);
  if (onScreen) return SwapFromRead(width, height);
  return KeepForWindow(win, width, height, m_presentTexture);
}

HostGfxResult CHostGfxGl::SwapFromRead(uint32_t width, uint32_t height) {
  // GL's window rows run bottom-up: the copy turns them over.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  GLint w = GLint(width), h = GLint(height);
  glDisable(GL_SCISSOR_TEST);
  m_sentValid = false;
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  eglSwapInterval(m_display, m_interval);
  bool swapped = eglSwapBuffers(m_display, m_surface);
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
  return swapped && glGetError() == GL_NO_ERROR ? HOST_GFX_OK : HOST_GFX_ERR_DRIVER_INTERNAL;
}

HostGfxResult CHostGfxGl::KeepForWindow(HWin win, uint32_t width, uint32_t height, GLuint source) {
  // The kept copy takes the source's format, which a copy of texels needs.
  GLint internal = GL_RGBA8;
  glBindTexture(GL_TEXTURE_2D, source);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  KeptFrame& k = m_kept[win];
  if (!k.texture || k.width != width || k.height != height || k.internal != internal) {
    if (!k.texture) {
      glGenTextures(1, &k.texture);
      glGenFramebuffers(1, &k.fbo);
    }
    glBindTexture(GL_TEXTURE_2D, k.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, k.fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, k.texture, 0);
    k.width = width;
    k.height = height;
    k.internal = internal;
  }
  // The next frame draws into the back buffer at once: the picture shown is
  // copied aside on the GL side, far cheaper than a read-back (and a copy of
  // texels cheaper than a blit, which a software renderer draws).
  GLint w = GLint(width), h = GLint(height);
  if (m_copyImage) {
    glCopyImageSubData(source, GL_TEXTURE_2D, 0, 0, 0, 0, k.texture, GL_TEXTURE_2D, 0, 0, 0, 0, w, h, 1);
  } else {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, k.fbo);
    glDisable(GL_SCISSOR_TEST);
    m_sentValid = false;
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
  // Started now, as a swap would start it, so the frame is drawn while the
  // program makes the next.
  glFlush();
  HostWinDeferPresent(win, &CHostGfxGl::ShowKeptFrame, this);
  return glGetError() == GL_NO_ERROR ? HOST_GFX_OK : HOST_GFX_ERR_DRIVER_INTERNAL;
}

void CHostGfxGl::ShowKeptFrame(HWin win, void* executor) {
  auto* gl = static_cast<CHostGfxGl*>(executor);
  auto it = gl->m_kept.find(win);
  uint32_t width = 0, height = 0;
  int32_t x = 0, y = 0;
  if (it == gl->m_kept.end() || gl->m_context == EGL_NO_CONTEXT || !HostWinGetRect(win, &x, &y, &width, &height))
    return;
  const KeptFrame& k = it->second;
  // A window of another size has a new back buffer, and the frame is not its.
  if (width != k.width || height != k.height) return;
  gl->MakeCurrent();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, k.fbo);
  gl->ReadBackAndShow(win, width, height);
}

void CHostGfxGl::LetKeptFrameGo(HWin win) {
  auto it = m_kept.find(win);
  if (it == m_kept.end()) return;
  if (HostWinTakeDeferred(win, this)) ShowKeptFrame(win, this);
  MakeCurrent();
  glDeleteFramebuffers(1, &it->second.fbo);
  glDeleteTextures(1, &it->second.texture);
  m_kept.erase(it);
}

HostGfxResult CHostGfxGl::ReadBackAndShow(HWin win, uint32_t width, uint32_t height) {
  ++m_readBacks;
  const size_t pixels = size_t(width) * height;
  m_readBgra.resize(pixels * 4);
  m_readBgr.resize(pixels * 3);
  // Read in the order the driver keeps the picture: a read in another order
  // converts texel by texel inside the driver. The turn to blue, green, red
  // is made here either way.
  GLint order = GL_BGRA, type = GL_UNSIGNED_BYTE;
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &order);
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
  const bool rgba = order == GL_RGBA && type == GL_UNSIGNED_BYTE;
  glReadPixels(0, 0, GLsizei(width), GLsizei(height), rgba ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE, m_readBgra.data());
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
  HostGfxGlPackBgr(m_readBgra.data(), pixels, rgba, m_readBgr.data());
  HostWinPresent(win, m_readBgr.data(), width * 3);
  return glGetError() == GL_NO_ERROR ? HOST_GFX_OK : HOST_GFX_ERR_DRIVER_INTERNAL;
}
