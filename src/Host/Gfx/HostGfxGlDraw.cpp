// The OpenGL executor's drawing: vertex layouts, the built-in programs,
// render and sampler states, clears and draws.
#include "Host/Gfx/HostGfxGlInternal.h"

#include <bit>
#include <cmath>
#include <initializer_list>

namespace {

// Pre-transformed vertices: screen pixels with Direct3D's pixel centres on
// whole numbers, so half a pixel moves them onto GL's; rows stay top first,
// so y needs no turn here. 1 / rhw restores perspective-correct varyings.
const char* const kVertexSource = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec4 aTex0;
uniform vec4 uViewport;
uniform int uDepthRemap;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec4 vTex0;
void main() {
  float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;
  vec2 ndc = (aPosition.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
  float z = uDepthRemap != 0 ? aPosition.z * 2.0 - 1.0 : aPosition.z;
  gl_Position = vec4(ndc * w, z * w, w);
  vDiffuse = aDiffuse;
  vSpecular = aSpecular;
  vTex0 = aTex0;
}
)";

// Stage 0 of the fixed combiner and the alpha test, enough for the overlay;
// the shader programs bring the rest.
const char* const kFragmentSource = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec4 vTex0;
uniform sampler2D uTex2d;
uniform samplerCube uTexCube;
uniform int uTexKind;
uniform ivec3 uColorOp;
uniform ivec3 uAlphaOp;
uniform vec4 uFactor;
uniform ivec2 uAlphaTest;
out vec4 oColor;
vec4 Arg(int a, vec4 tex) {
  int sel = a & 15;
  vec4 v = sel == 2 ? tex : sel == 3 ? uFactor : sel == 4 ? vSpecular : vDiffuse;
  if ((a & 32) != 0) v = vec4(v.a);
  if ((a & 16) != 0) v = 1.0 - v;
  return v;
}
vec4 Op(ivec3 op, vec4 tex) {
  vec4 a1 = Arg(op.y, tex), a2 = Arg(op.z, tex);
  switch (op.x) {
    case 2: return a1;
    case 3: return a2;
    case 4: return a1 * a2;
    case 5: return a1 * a2 * 2.0;
    case 6: return a1 * a2 * 4.0;
    case 7: return a1 + a2;
    case 8: return a1 + a2 - 0.5;
    case 9: return (a1 + a2 - 0.5) * 2.0;
    case 10: return a1 - a2;
    case 11: return a1 + a2 - a1 * a2;
    default: return vDiffuse;
  }
}
bool Passes(int func, int value, int ref) {
  switch (func) {
    case 1: return false;
    case 2: return value < ref;
    case 3: return value == ref;
    case 4: return value <= ref;
    case 5: return value > ref;
    case 6: return value != ref;
    case 7: return value >= ref;
    default: return true;
  }
}
void main() {
  vec4 tex = vec4(0.0, 0.0, 0.0, 1.0);
  if (uTexKind == 1) tex = texture(uTex2d, vTex0.xy);
  else if (uTexKind == 2) tex = texture(uTexCube, vTex0.xyz);
  vec3 rgb = Op(uColorOp, tex).rgb;
  float a = uColorOp.x == 1 ? vDiffuse.a : Op(uAlphaOp, tex).a;
  vec4 c = clamp(vec4(rgb, a), 0.0, 1.0);
  if (!Passes(uAlphaTest.x, int(c.a * 255.0 + 0.5), uAlphaTest.y)) discard;
  oColor = c;
}
)";

const char* const kPresentVertexSource = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kPresentFragmentSource = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uSource;
uniform sampler2D uGamma;
out vec4 oColor;
void main() {
  ivec3 i = ivec3(clamp(texture(uSource, vUv).rgb, 0.0, 1.0) * 255.0 + 0.5);
  oColor = vec4(texelFetch(uGamma, ivec2(i.r, 0), 0).r, texelFetch(uGamma, ivec2(i.g, 0), 0).g,
                texelFetch(uGamma, ivec2(i.b, 0), 0).b, 1.0);
}
)";

constexpr GLint CUBE_UNIT = 8;   // stage 0's cube texture; 2D textures use unit 0

GLuint Compile(const char* vertex, const char* fragment) {
  GLuint program = glCreateProgram();
  for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

GLenum Compare(uint32_t v) {
  static constexpr GLenum kCompare[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return v < std::size(kCompare) ? kCompare[v] : GL_ALWAYS;
}

GLenum BlendFactor(uint32_t v) {
  static constexpr GLenum kFactor[] = {
      GL_ONE, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
      GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE,
      GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR};
  return v < std::size(kFactor) ? kFactor[v] : GL_ONE;
}

// Source and destination factors; the "both" factors set the destination too.
void BlendPair(uint32_t src, uint32_t dst, GLenum* s, GLenum* d) {
  *s = BlendFactor(src);
  *d = BlendFactor(dst);
  if (src == 12) *d = GL_ONE_MINUS_SRC_ALPHA;
  if (src == 13) {
    *s = GL_ONE_MINUS_SRC_ALPHA;
    *d = GL_SRC_ALPHA;
  }
}

GLenum BlendOp(uint32_t v) {
  static constexpr GLenum kOps[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                    GL_MIN, GL_MAX};
  return v < std::size(kOps) ? kOps[v] : GL_FUNC_ADD;
}

GLenum StencilOp(uint32_t v) {
  static constexpr GLenum kOps[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                    GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return v < std::size(kOps) ? kOps[v] : GL_KEEP;
}

GLenum Address(uint32_t v) {
  switch (v) {
    case HOST_GFX_TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case HOST_GFX_TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case HOST_GFX_TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case 5: return GL_MIRROR_CLAMP_TO_EDGE;   // mirror once
    default: return GL_REPEAT;
  }
}

GLenum Primitive(uint32_t type) {
  switch (type) {
    case HOST_GFX_PT_POINT_LIST: return GL_POINTS;
    case HOST_GFX_PT_LINE_LIST: return GL_LINES;
    case HOST_GFX_PT_LINE_STRIP: return GL_LINE_STRIP;
    case HOST_GFX_PT_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case HOST_GFX_PT_TRIANGLE_FAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

void Color(uint32_t argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

float Float(uint32_t bits) { return std::bit_cast<float>(bits); }

// GL's reading of a declaration type: size, type, normalized, integer.
bool DeclType(uint8_t type, HostGfxGlAttrib* a) {
  struct Row { GLint size; GLenum type; GLboolean normalized; };
  static constexpr Row kTypes[] = {
      {1, GL_FLOAT, GL_FALSE}, {2, GL_FLOAT, GL_FALSE}, {3, GL_FLOAT, GL_FALSE}, {4, GL_FLOAT, GL_FALSE},
      {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE},   // colours are B, G, R, A bytes
      {4, GL_UNSIGNED_BYTE, GL_FALSE}, {2, GL_SHORT, GL_FALSE}, {4, GL_SHORT, GL_FALSE},
      {4, GL_UNSIGNED_BYTE, GL_TRUE}, {2, GL_SHORT, GL_TRUE}, {4, GL_SHORT, GL_TRUE},
      {2, GL_UNSIGNED_SHORT, GL_TRUE}, {4, GL_UNSIGNED_SHORT, GL_TRUE},
      {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE}, {4, GL_INT_2_10_10_10_REV, GL_TRUE},
      {2, GL_HALF_FLOAT, GL_FALSE}, {4, GL_HALF_FLOAT, GL_FALSE}};
  if (type >= std::size(kTypes)) return false;
  a->size = kTypes[type].size;
  a->type = kTypes[type].type;
  a->normalized = kTypes[type].normalized;
  a->integer = false;
  return true;
}

}  // namespace

bool HostGfxGlLayout(uint32_t fvf, const HostGfxDecl* decl, std::vector<HostGfxGlAttrib>* out,
                     bool* pretransformed) {
  out->clear();
  *pretransformed = false;
  if (decl) {
    for (const HostGfxVertexElement& e : decl->elements) {
      if (e.stream != 0) continue;   // one stream is fed
      GLuint location;
      switch (e.usage) {
        case HOST_GFX_DECLUSAGE_POSITIONT: *pretransformed = true; [[fallthrough]];
        case HOST_GFX_DECLUSAGE_POSITION: location = 0; break;
        case HOST_GFX_DECLUSAGE_COLOR: location = 1 + e.usageIndex; break;
        case HOST_GFX_DECLUSAGE_TEXCOORD: location = 3 + e.usageIndex; break;
        case HOST_GFX_DECLUSAGE_NORMAL: location = 11; break;
        case HOST_GFX_DECLUSAGE_BLENDWEIGHT: location = 12; break;
        case HOST_GFX_DECLUSAGE_BLENDINDICES: location = 13; break;
        case HOST_GFX_DECLUSAGE_PSIZE: location = 14; break;
        default: continue;
      }
      if ((e.usage == HOST_GFX_DECLUSAGE_COLOR && e.usageIndex > 1) ||
          (e.usage == HOST_GFX_DECLUSAGE_TEXCOORD && e.usageIndex > 7) ||
          (e.usage != HOST_GFX_DECLUSAGE_COLOR && e.usage != HOST_GFX_DECLUSAGE_TEXCOORD && e.usageIndex != 0))
        continue;
      HostGfxGlAttrib a{location, 0, 0, GL_FALSE, false, e.offset};
      if (!DeclType(e.type, &a)) return false;
      out->push_back(a);
    }
    return true;
  }
  uint32_t offset = 0;
  auto add = [&](GLuint location, GLint size, GLenum type, GLboolean normalized, uint32_t bytes) {
    out->push_back({location, size, type, normalized, false, offset});
    offset += bytes;
  };
  uint32_t position = fvf & HOST_GFX_FVF_POSITION_MASK;
  if (position == HOST_GFX_FVF_XYZRHW || position == HOST_GFX_FVF_XYZW) {
    add(0, 4, GL_FLOAT, GL_FALSE, 16);
    *pretransformed = position == HOST_GFX_FVF_XYZRHW;
  } else if (position == HOST_GFX_FVF_XYZ || (position >= HOST_GFX_FVF_XYZB1 && position <= HOST_GFX_FVF_XYZB5)) {
    add(0, 3, GL_FLOAT, GL_FALSE, 12);
    if (position != HOST_GFX_FVF_XYZ) {
      uint32_t betas = (position - HOST_GFX_FVF_XYZ) / 2;
      bool indices = (fvf & (HOST_GFX_FVF_LASTBETA_UBYTE4 | HOST_GFX_FVF_LASTBETA_COLOR)) != 0;
      uint32_t weights = betas - (indices ? 1 : 0);
      if (weights) add(12, GLint(std::min(weights, 4u)), GL_FLOAT, GL_FALSE, weights * 4);
      // The blend indices: a colour's bytes in B, G, R, A order, or four bytes as they are.
      if (fvf & HOST_GFX_FVF_LASTBETA_COLOR) add(13, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
      else if (indices) add(13, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4);
    }
  } else {
    return false;
  }
  if (fvf & HOST_GFX_FVF_NORMAL) add(11, 3, GL_FLOAT, GL_FALSE, 12);
  if (fvf & HOST_GFX_FVF_PSIZE) add(14, 1, GL_FLOAT, GL_FALSE, 4);
  if (fvf & HOST_GFX_FVF_DIFFUSE) add(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
  if (fvf & HOST_GFX_FVF_SPECULAR) add(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
  uint32_t sets = std::min((fvf & HOST_GFX_FVF_TEXCOUNT_MASK) >> HOST_GFX_FVF_TEXCOUNT_SHIFT, 8u);
  for (uint32_t i = 0; i < sets; ++i) {
    static constexpr GLint kSizes[] = {2, 3, 4, 1};
    GLint size = kSizes[HostGfxFvfTexSize(fvf, i)];
    add(3 + i, size, GL_FLOAT, GL_FALSE, uint32_t(size) * 4);
  }
  return true;
}

bool CHostGfxGl::BuildPrograms() {
  m_program = Compile(kVertexSource, kFragmentSource);
  m_presentProgram = Compile(kPresentVertexSource, kPresentFragmentSource);
  if (!m_program || !m_presentProgram) return false;
  glUseProgram(m_presentProgram);
  glUniform1i(glGetUniformLocation(m_presentProgram, "uSource"), 0);
  glUniform1i(glGetUniformLocation(m_presentProgram, "uGamma"), 1);
  glUseProgram(m_program);
  m_u.viewport = glGetUniformLocation(m_program, "uViewport");
  m_u.depthRemap = glGetUniformLocation(m_program, "uDepthRemap");
  m_u.texKind = glGetUniformLocation(m_program, "uTexKind");
  m_u.tex2d = glGetUniformLocation(m_program, "uTex2d");
  m_u.texCube = glGetUniformLocation(m_program, "uTexCube");
  m_u.colorOp = glGetUniformLocation(m_program, "uColorOp");
  m_u.alphaOp = glGetUniformLocation(m_program, "uAlphaOp");
  m_u.factor = glGetUniformLocation(m_program, "uFactor");
  m_u.alphaTest = glGetUniformLocation(m_program, "uAlphaTest");
  glUniform1i(m_u.tex2d, 0);
  glUniform1i(m_u.texCube, CUBE_UNIT);
  glUniform1i(m_u.depthRemap, m_clipControl ? 0 : 1);
  glBindSampler(0, m_samplers[0]);
  glBindSampler(CUBE_UNIT, m_samplers[1]);
  return true;
}

// ---- States -----------------------------------------------------------------------

void CHostGfxGl::ApplyStates(const HostGfxDrawState& s, bool hasDepth, bool hasStencil) {
  const auto& rs = s.renderStates;
  if (m_sentHasDepth != hasDepth) m_sentValid = false;
  auto changed = [&](std::initializer_list<uint32_t> states) {
    if (!m_sentValid) return true;
    for (uint32_t st : states)
      if (m_sent[st] != rs[st]) return true;
    return false;
  };
  auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
  if (changed({HOST_GFX_RS_ZENABLE, HOST_GFX_RS_ZFUNC, HOST_GFX_RS_ZWRITEENABLE})) {
    enable(GL_DEPTH_TEST, rs[HOST_GFX_RS_ZENABLE] != 0 && hasDepth);
    glDepthFunc(Compare(rs[HOST_GFX_RS_ZFUNC]));
    glDepthMask(rs[HOST_GFX_RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  }
  if (changed({HOST_GFX_RS_CULLMODE})) {
    uint32_t cull = rs[HOST_GFX_RS_CULLMODE];
    enable(GL_CULL_FACE, cull == HOST_GFX_CULL_CW || cull == HOST_GFX_CULL_CCW);
    // Screen-clockwise faces are GL's front faces (see Open).
    glCullFace(cull == HOST_GFX_CULL_CW ? GL_FRONT : GL_BACK);
  }
  if (changed({HOST_GFX_RS_FILLMODE})) {
    uint32_t fill = rs[HOST_GFX_RS_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == 1 ? GL_POINT : fill == 2 ? GL_LINE : GL_FILL);
  }
  if (changed({HOST_GFX_RS_COLORWRITEENABLE})) {
    uint32_t m = rs[HOST_GFX_RS_COLORWRITEENABLE];
    glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
  }
  if (changed({HOST_GFX_RS_ALPHABLENDENABLE, HOST_GFX_RS_SRCBLEND, HOST_GFX_RS_DESTBLEND, HOST_GFX_RS_BLENDOP,
               HOST_GFX_RS_SEPARATEALPHABLENDENABLE, HOST_GFX_RS_SRCBLENDALPHA, HOST_GFX_RS_DESTBLENDALPHA,
               HOST_GFX_RS_BLENDOPALPHA, HOST_GFX_RS_BLENDFACTOR})) {
    enable(GL_BLEND, rs[HOST_GFX_RS_ALPHABLENDENABLE] != 0);
    GLenum src, dst, srcA, dstA;
    BlendPair(rs[HOST_GFX_RS_SRCBLEND], rs[HOST_GFX_RS_DESTBLEND], &src, &dst);
    GLenum op = BlendOp(rs[HOST_GFX_RS_BLENDOP]), opA = op;
    srcA = src;
    dstA = dst;
    if (rs[HOST_GFX_RS_SEPARATEALPHABLENDENABLE]) {
      BlendPair(rs[HOST_GFX_RS_SRCBLENDALPHA], rs[HOST_GFX_RS_DESTBLENDALPHA], &srcA, &dstA);
      opA = BlendOp(rs[HOST_GFX_RS_BLENDOPALPHA]);
    }
    glBlendFuncSeparate(src, dst, srcA, dstA);
    glBlendEquationSeparate(op, opA);
    float c[4];
    Color(rs[HOST_GFX_RS_BLENDFACTOR], c);
    glBlendColor(c[0], c[1], c[2], c[3]);
  }
  if (changed({HOST_GFX_RS_DEPTHBIAS, HOST_GFX_RS_SLOPESCALEDEPTHBIAS})) {
    // The bias is in depth-buffer units: GL's units are steps of the buffer.
    float bias = Float(rs[HOST_GFX_RS_DEPTHBIAS]), slope = Float(rs[HOST_GFX_RS_SLOPESCALEDEPTHBIAS]);
    uint32_t bits = m_attachedDepth && (m_attachedDepth->format == HOST_GFX_FMT_D16 ||
                                        m_attachedDepth->format == HOST_GFX_FMT_D16_LOCKABLE)
                        ? 16
                        : 24;
    bool on = bias != 0.0f || slope != 0.0f;
    enable(GL_POLYGON_OFFSET_FILL, on);
    enable(GL_POLYGON_OFFSET_LINE, on);
    enable(GL_POLYGON_OFFSET_POINT, on);
    glPolygonOffset(slope, bias * float(1u << bits));
  }
  if (changed({HOST_GFX_RS_STENCILENABLE, HOST_GFX_RS_STENCILFUNC, HOST_GFX_RS_STENCILREF, HOST_GFX_RS_STENCILMASK,
               HOST_GFX_RS_STENCILWRITEMASK, HOST_GFX_RS_STENCILFAIL, HOST_GFX_RS_STENCILZFAIL,
               HOST_GFX_RS_STENCILPASS, HOST_GFX_RS_TWOSIDEDSTENCILMODE, HOST_GFX_RS_CCW_STENCILFAIL,
               HOST_GFX_RS_CCW_STENCILZFAIL, HOST_GFX_RS_CCW_STENCILPASS, HOST_GFX_RS_CCW_STENCILFUNC})) {
    enable(GL_STENCIL_TEST, rs[HOST_GFX_RS_STENCILENABLE] != 0 && hasStencil);
    GLint ref = GLint(rs[HOST_GFX_RS_STENCILREF] & 0xFF);
    GLuint mask = rs[HOST_GFX_RS_STENCILMASK];
    // Screen-clockwise faces (GL's front) take the plain operations, the
    // others the counter-clockwise set when two-sided stencil is on.
    bool twoSided = rs[HOST_GFX_RS_TWOSIDEDSTENCILMODE] != 0;
    glStencilFuncSeparate(GL_FRONT, Compare(rs[HOST_GFX_RS_STENCILFUNC]), ref, mask);
    glStencilOpSeparate(GL_FRONT, StencilOp(rs[HOST_GFX_RS_STENCILFAIL]), StencilOp(rs[HOST_GFX_RS_STENCILZFAIL]),
                        StencilOp(rs[HOST_GFX_RS_STENCILPASS]));
    uint32_t f = twoSided ? HOST_GFX_RS_CCW_STENCILFAIL : HOST_GFX_RS_STENCILFAIL;
    uint32_t z = twoSided ? HOST_GFX_RS_CCW_STENCILZFAIL : HOST_GFX_RS_STENCILZFAIL;
    uint32_t p = twoSided ? HOST_GFX_RS_CCW_STENCILPASS : HOST_GFX_RS_STENCILPASS;
    uint32_t fn = twoSided ? HOST_GFX_RS_CCW_STENCILFUNC : HOST_GFX_RS_STENCILFUNC;
    glStencilFuncSeparate(GL_BACK, Compare(rs[fn]), ref, mask);
    glStencilOpSeparate(GL_BACK, StencilOp(rs[f]), StencilOp(rs[z]), StencilOp(rs[p]));
    glStencilMask(rs[HOST_GFX_RS_STENCILWRITEMASK]);
  }
  if (changed({HOST_GFX_RS_MULTISAMPLEANTIALIAS})) enable(GL_MULTISAMPLE, rs[HOST_GFX_RS_MULTISAMPLEANTIALIAS] != 0);
  if (!m_sentValid) glDisable(GL_SCISSOR_TEST);
  m_sent = rs;
  m_sentValid = true;
  m_sentHasDepth = hasDepth;
}

void CHostGfxGl::ApplyStage0(const HostGfxDrawState& s, HostGfxTexture* t) {
  const auto& ss = s.samplerStates[0];
  const auto& ts = s.stageStates[0];
  GLint kind = 0;
  if (t) {
    HostGfxGlObject& o = TextureObject(t);
    bool cube = o.target == GL_TEXTURE_CUBE_MAP;
    glActiveTexture(GL_TEXTURE0 + (cube ? CUBE_UNIT : 0));
    glBindTexture(o.target, o.texture);
    glActiveTexture(GL_TEXTURE0);
    // Level of detail and the sampler's largest level both drop levels from the top.
    uint32_t base = std::min(t->levels - 1, std::max(t->lod, ss[HOST_GFX_SAMP_MAXMIPLEVEL]));
    if (o.baseLevel != base) {
      glBindTexture(o.target, o.texture);
      glTexParameteri(o.target, GL_TEXTURE_BASE_LEVEL, GLint(base));
      o.baseLevel = base;
    }
    kind = cube ? 2 : 1;
  }
  if (!m_sentSamplerValid || m_sentSampler != ss) {
    uint32_t min = ss[HOST_GFX_SAMP_MINFILTER], mag = ss[HOST_GFX_SAMP_MAGFILTER], mip = ss[HOST_GFX_SAMP_MIPFILTER];
    bool linear = min >= HOST_GFX_FILTER_LINEAR;
    GLenum minFilter = mip == HOST_GFX_FILTER_NONE    ? (linear ? GL_LINEAR : GL_NEAREST)
                       : mip == HOST_GFX_FILTER_POINT ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                                      : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    GLenum magFilter = mag >= HOST_GFX_FILTER_LINEAR ? GL_LINEAR : GL_NEAREST;
    float aniso = 1.0f;
    if (min == HOST_GFX_FILTER_ANISOTROPIC || mag == HOST_GFX_FILTER_ANISOTROPIC)
      aniso = std::clamp(float(ss[HOST_GFX_SAMP_MAXANISOTROPY]), 1.0f, m_maxAnisotropy);
    float border[4];
    Color(ss[HOST_GFX_SAMP_BORDERCOLOR], border);
    for (GLuint sampler : m_samplers) {
      glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
      glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(Address(ss[HOST_GFX_SAMP_ADDRESSU])));
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(Address(ss[HOST_GFX_SAMP_ADDRESSV])));
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(Address(ss[HOST_GFX_SAMP_ADDRESSW])));
      glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
      glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, Float(ss[HOST_GFX_SAMP_MIPMAPLODBIAS]));
      if (m_maxAnisotropy > 1.0f) glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso);
    }
    m_sentSampler = ss;
    m_sentSamplerValid = true;
  }
  glBindSampler(0, m_samplers[0]);
  glBindSampler(CUBE_UNIT, m_samplers[1]);
  glUniform1i(m_u.texKind, kind);
  glUniform3i(m_u.colorOp, GLint(ts[HOST_GFX_TSS_COLOROP]), GLint(ts[HOST_GFX_TSS_COLORARG1]),
              GLint(ts[HOST_GFX_TSS_COLORARG2]));
  glUniform3i(m_u.alphaOp, GLint(ts[HOST_GFX_TSS_ALPHAOP]), GLint(ts[HOST_GFX_TSS_ALPHAARG1]),
              GLint(ts[HOST_GFX_TSS_ALPHAARG2]));
  float factor[4];
  Color(s.renderStates[HOST_GFX_RS_TEXTUREFACTOR], factor);
  glUniform4fv(m_u.factor, 1, factor);
  bool alphaTest = s.renderStates[HOST_GFX_RS_ALPHATESTENABLE] != 0;
  glUniform2i(m_u.alphaTest, alphaTest ? GLint(s.renderStates[HOST_GFX_RS_ALPHAFUNC]) : GLint(HOST_GFX_CMP_ALWAYS),
              GLint(s.renderStates[HOST_GFX_RS_ALPHAREF] & 0xFF));
}

// ---- Clears and draws ---------------------------------------------------------------

HostGfxResult CHostGfxGl::Clear(const HostGfxBindings& b, uint32_t rectCount, const HostGfxRect* rects, uint32_t flags,
                                uint32_t color, float z, uint32_t stencil) {
  MakeCurrent();
  BindTarget(b);
  GLbitfield mask = 0;
  if (flags & HOST_GFX_CLEAR_TARGET) {
    float c[4];
    Color(color, c);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(c[0], c[1], c[2], c[3]);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & HOST_GFX_CLEAR_ZBUFFER) && m_attachedDepth) {
    glDepthMask(GL_TRUE);
    glClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & HOST_GFX_CLEAR_STENCIL) && m_attachedDepth) {
    glStencilMask(0xFF);
    glClearStencil(GLint(stencil & 0xFF));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  // Only the viewport is cleared, and inside it only the rectangles given.
  const HostGfxViewport& v = b.state->viewport;
  int64_t vl = v.x, vt = v.y, vr = int64_t(v.x) + v.width, vb = int64_t(v.y) + v.height;
  glEnable(GL_SCISSOR_TEST);
  auto clear = [&](int64_t l, int64_t t, int64_t r, int64_t bottom) {
    l = std::max(l, vl);
    t = std::max(t, vt);
    r = std::min(r, vr);
    bottom = std::min(bottom, vb);
    if (l >= r || t >= bottom) return;
    glScissor(GLint(l), GLint(t), GLsizei(r - l), GLsizei(bottom - t));
    glClear(mask);
  };
  if (rectCount == 0) clear(vl, vt, vr, vb);
  for (uint32_t i = 0; i < rectCount; ++i) clear(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
  glDisable(GL_SCISSOR_TEST);
  m_sentValid = false;   // the masks are sent again with the next draw
  return glGetError() == GL_NO_ERROR ? HOST_GFX_OK : HOST_GFX_ERR_DRIVER_INTERNAL;
}

bool CHostGfxGl::ApplyVertices(const HostGfxBindings& b, const HostGfxDrawArgs& args, bool* pretransformed) {
  std::vector<HostGfxGlAttrib> layout;
  if (!HostGfxGlLayout(b.state->fvf, b.decl, &layout, pretransformed) || !*pretransformed) return false;
  GLintptr base = 0;
  GLsizei stride = 0;
  if (args.user) {
    size_t bytes = size_t(HostGfxVerticesOf(args.type, args.primitives)) * args.userStride;
    glBindBuffer(GL_ARRAY_BUFFER, m_userBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), args.user, GL_STREAM_DRAW);
    stride = GLsizei(args.userStride);
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, BufferObject(b.stream).buffer);
    base = GLintptr(b.state->stream0.offset);
    stride = GLsizei(b.state->stream0.stride);
  }
  for (GLuint i = 0; i < HOST_GFX_GL_ATTRIBS; ++i) glDisableVertexAttribArray(i);
  // What a vertex leaves out reads as the platform's defaults: white diffuse, black specular.
  glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
  glVertexAttrib4f(2, 0.0f, 0.0f, 0.0f, 0.0f);
  for (GLuint i = 3; i < 11; ++i) glVertexAttrib4f(i, 0.0f, 0.0f, 0.0f, 1.0f);
  for (const HostGfxGlAttrib& a : layout) {
    glEnableVertexAttribArray(a.location);
    glVertexAttribPointer(a.location, a.size, a.type, a.normalized, stride,
                          reinterpret_cast<const void*>(base + GLintptr(a.offset)));
  }
  return true;
}

HostGfxResult CHostGfxGl::Draw(const HostGfxBindings& b, const HostGfxDrawArgs& args) {
  MakeCurrent();
  glBindVertexArray(m_vao);
  bool pretransformed = false;
  // Transformed geometry needs the shader programs; until then it draws nothing.
  if (!ApplyVertices(b, args, &pretransformed)) return HOST_GFX_OK;
  BindTarget(b);
  const HostGfxViewport& v = b.state->viewport;
  glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
  // Pre-transformed depths are final: the viewport's depth range is not applied to them.
  glDepthRange(0.0, 1.0);
  bool stencil = m_attachedDepth && m_attachedDepth->format == HOST_GFX_FMT_D24S8;
  ApplyStates(*b.state, m_attachedDepth != nullptr, stencil);
  glUseProgram(m_program);
  glUniform4f(m_u.viewport, float(v.x), float(v.y), float(v.width), float(v.height));
  ApplyStage0(*b.state, b.textures[0]);
  GLenum mode = Primitive(args.type);
  GLsizei count = GLsizei(HostGfxVerticesOf(args.type, args.primitives));
  if (args.indexed) {
    bool wide = b.indices->format == HOST_GFX_FMT_INDEX32;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, BufferObject(b.indices).buffer);
    glDrawElementsBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(args.startIndex) * (wide ? 4 : 2)),
                             args.baseVertex);
  } else {
    glDrawArrays(mode, GLint(args.startVertex), count);
  }
  return glGetError() == GL_NO_ERROR ? HOST_GFX_OK : HOST_GFX_ERR_DRIVER_INTERNAL;
}
