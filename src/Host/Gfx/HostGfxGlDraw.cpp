// The OpenGL executor's drawing: vertex layouts, the built-in programs,
// render and sampler states, clears and draws.
#include "Host/Gfx/HostGfxGlInternal.h"
#include "Host/Gfx/HostGfxShaderApi.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Draws with no vertex buffer: vertex numbers 0, 1 and 2 give p = (0,0), (2,0) and (0,2), so the
// positions are (-1,-1), (3,-1) and (-1,3). That one triangle covers the whole viewport, and vUv
// runs from 0 to 1 over the part that is visible.
const char* const kPresentVertexSource = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Each channel is rounded to a whole step from 0 to 255 and used as the column of the ramp
// texture, so red, green and blue each go through their own curve. A value of 0.5 gives 0.5 * 255
// + 0.5 = 128. texelFetch keeps neighbouring ramp entries from being blended.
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

// GL refuses a draw when samplers of different types in one program point at the same unit, so the
// 2D and cube samplers need ranges that do not overlap.
constexpr GLint CUBE_UNITS = 8;   // stage i's cube texture is on unit 8 + i, its 2D texture on unit i

// The state's values count from 1, so slot 0 only fills the gap. It and anything past the table
// compare as GL_ALWAYS, which rejects nothing.
GLenum Compare(uint32_t v) {
  static constexpr GLenum kCompare[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return v < std::size(kCompare) ? kCompare[v] : GL_ALWAYS;
}

// Indexed by the state's value. Entries 12 and 13 are the two "both" factors and give only the
// source half here; BlendPair adds the destination half. The last two entries read the colour that
// ApplyStates sets with glBlendColor.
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
  // The table has already made the source GL_SRC_ALPHA for 12, so only the destination is
  // replaced, whatever the caller asked for there.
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

// The plain increment and decrement stop at the ends of the range, the last two wrap around. Zero
// and unknown values keep the stencil as it is.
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

// Unpacks alpha from the top byte and blue from the lowest, and writes them in GL's red, green,
// blue, alpha order: 0x80FF0000 becomes 1, 0, 0 and about 0.502.
void Color(uint32_t argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

// Some states carry a float's bits in an integer, so the bits are reinterpreted and not converted:
// 0x3F800000 reads as 1.0.
float Float(uint32_t bits) { return std::bit_cast<float>(bits); }

// GL's reading of a declaration type: size, type, normalized, integer.
bool DeclType(uint8_t type, HostGfxGlAttrib* a) {
  struct Row { GLint size; GLenum type; GLboolean normalized; };
  // The row number is the declaration type's value, so the order must not change. GL accepts
  // GL_BGRA as a size only with normalized data, which is why the colour row has GL_TRUE.
  static constexpr Row kTypes[] = {
      {1, GL_FLOAT, GL_FALSE}, {2, GL_FLOAT, GL_FALSE}, {3, GL_FLOAT, GL_FALSE}, {4, GL_FLOAT, GL_FALSE},
      {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE},   // colours are B, G, R, A bytes
      {4, GL_UNSIGNED_BYTE, GL_FALSE}, {2, GL_SHORT, GL_FALSE}, {4, GL_SHORT, GL_FALSE},
      {4, GL_UNSIGNED_BYTE, GL_TRUE}, {2, GL_SHORT, GL_TRUE}, {4, GL_SHORT, GL_TRUE},
      {2, GL_UNSIGNED_SHORT, GL_TRUE}, {4, GL_UNSIGNED_SHORT, GL_TRUE},
      {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE}, {4, GL_INT_2_10_10_10_REV, GL_TRUE},
      {2, GL_HALF_FLOAT, GL_FALSE}, {4, GL_HALF_FLOAT, GL_FALSE}};
  // The table has 17 rows, so types 0 to 16 are accepted. Anything higher makes HostGfxGlLayout
  // refuse the whole declaration.
  if (type >= std::size(kTypes)) return false;
  a->size = kTypes[type].size;
  a->type = kTypes[type].type;
  a->normalized = kTypes[type].normalized;
  // Integer data is converted to float by the attribute fetch: an unnormalized byte of 200 arrives
  // as 200.0, a normalized one as 200 / 255.
  a->integer = false;
  return true;
}

// Sends a vec4 (or, for a one-element cache, a float) uniform when it
// differs from what the program was last sent.
template <size_t N>
void SendChanged(GLint location, float (&sent)[N], const float (&value)[N]) {
  // The compare is on bytes, so a NaN that has not changed is not sent again. glUniform writes to
  // the current program, so the program that owns `sent` must be in use before this is called, or
  // the copy and GL's value part ways.
  if (std::memcmp(sent, value, sizeof value) == 0) return;
  std::memcpy(sent, value, sizeof value);
  if constexpr (N == 4) glUniform4fv(location, 1, value);
  else glUniform1f(location, value[0]);
}

// A compiled shader object, or 0 (nothing left behind) when it does not compile.
GLuint Compiled(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Links the program with what is attached: the program, or 0 (deleted) when it does not link.
GLuint Linked(GLuint program) {
  // The program must have its shaders attached, and any feedback varyings named, before this call,
  // since both take effect only at link time. Deleting a program that failed also detaches its
  // shaders but leaves shader objects held elsewhere alive.
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace

GLuint HostGfxGlCompile(const char* vertex, const char* fragment) {
  GLuint shaders[2] = {Compiled(GL_VERTEX_SHADER, vertex), Compiled(GL_FRAGMENT_SHADER, fragment)};
  // One of the two may have compiled, so both are deleted; GL ignores a delete of 0.
  if (!shaders[0] || !shaders[1]) {
    glDeleteShader(shaders[0]);
    glDeleteShader(shaders[1]);
    return 0;
  }
  GLuint program = glCreateProgram();
  for (GLuint shader : shaders) {
    glAttachShader(program, shader);
    // A delete after attaching only marks the shader. It lives until the program that holds it is
    // deleted, so nobody has to keep track of it.
    glDeleteShader(shader);
  }
  return Linked(program);
}

// Gives position 0, colours 1 and 2, texture coordinates 3 to 10, and the single usages 11 to 15;
// texture coordinate set 2 is location 5. HostGfxGlLayout writes the same numbers out for vertex
// formats, so the two must change together. A usage or index without a location answers -1 and the
// element is left out.
int HostGfxGlAttribLocation(uint32_t usage, uint32_t index) {
  switch (usage) {
    case HOST_GFX_DECLUSAGE_POSITION: case HOST_GFX_DECLUSAGE_POSITIONT: return index == 0 ? 0 : -1;
    case HOST_GFX_DECLUSAGE_COLOR: return index < 2 ? int(1 + index) : -1;
    case HOST_GFX_DECLUSAGE_TEXCOORD: return index < 8 ? int(3 + index) : -1;
    case HOST_GFX_DECLUSAGE_NORMAL: return index == 0 ? 11 : -1;
    case HOST_GFX_DECLUSAGE_BLENDWEIGHT: return index == 0 ? 12 : -1;
    case HOST_GFX_DECLUSAGE_BLENDINDICES: return index == 0 ? 13 : -1;
    case HOST_GFX_DECLUSAGE_TANGENT: return index == 0 ? 14 : -1;
    case HOST_GFX_DECLUSAGE_BINORMAL: return index == 0 ? 15 : -1;
    default: return -1;
  }
}

// A declaration wins over the vertex format when both are there. From a format the offsets are
// summed field by field: position, normal, diffuse and one pair of coordinates lie at 0, 12, 24
// and 28. False means the vertices cannot be fed at all; `out` may then hold part of a layout.
bool HostGfxGlLayout(uint32_t fvf, const HostGfxDecl* decl, std::vector<HostGfxGlAttrib>* out,
                     bool* pretransformed) {
  out->clear();
  *pretransformed = false;
  if (decl) {
    for (const HostGfxVertexElement& e : decl->elements) {
      if (e.stream != 0) continue;   // one stream is fed
      int location = HostGfxGlAttribLocation(e.usage, e.usageIndex);
      // Tested before the type, so an element no shader input can take is skipped without its type
      // failing the whole declaration.
      if (location < 0) continue;
      if (e.usage == HOST_GFX_DECLUSAGE_POSITIONT) *pretransformed = true;
      HostGfxGlAttrib a{GLuint(location), 0, 0, GL_FALSE, false, e.offset};
      if (!DeclType(e.type, &a)) return false;
      out->push_back(a);
    }
    return true;
  }
  uint32_t offset = 0;
  // The byte count is passed apart from the size because the two can differ: GL_BGRA is not a
  // number of components, and more blend weights can be stored than are read.
  auto add = [&](GLuint location, GLint size, GLenum type, GLboolean normalized, uint32_t bytes) {
    out->push_back({location, size, type, normalized, false, offset});
    offset += bytes;
  };
  uint32_t position = fvf & HOST_GFX_FVF_POSITION_MASK;
  // Both kinds hold four floats, but only XYZRHW is already in screen space; XYZW still goes
  // through the vertex shader.
  if (position == HOST_GFX_FVF_XYZRHW || position == HOST_GFX_FVF_XYZW) {
    add(0, 4, GL_FLOAT, GL_FALSE, 16);
    *pretransformed = position == HOST_GFX_FVF_XYZRHW;
  } else if (position == HOST_GFX_FVF_XYZ || (position >= HOST_GFX_FVF_XYZB1 && position <= HOST_GFX_FVF_XYZB5)) {
    // GL fills a missing fourth component with 1, so a three-float position arrives with w = 1.
    add(0, 3, GL_FLOAT, GL_FALSE, 12);
    if (position != HOST_GFX_FVF_XYZ) {
      // XYZB1 (0x6) to XYZB5 (0xE): one to five betas after the position.
      uint32_t betas = (position - HOST_GFX_FVF_XYZRHW) / 2;
      bool indices = (fvf & (HOST_GFX_FVF_LASTBETA_UBYTE4 | HOST_GFX_FVF_LASTBETA_COLOR)) != 0;
      // Blend indices take the place of the last beta. XYZB4 with LASTBETA_UBYTE4 has four betas:
      // three weights in 12 bytes, then four index bytes.
      uint32_t weights = betas - (indices ? 1 : 0);
      // An attribute holds at most four floats, but the offset must pass every stored one: five
      // weights are read as four and still move the offset by 20 bytes, or each later field would
      // be read from the wrong place.
      if (weights) add(12, GLint(std::min(weights, 4u)), GL_FLOAT, GL_FALSE, weights * 4);
      // The blend indices: a colour's bytes in B, G, R, A order, or four bytes as they are.
      if (fvf & HOST_GFX_FVF_LASTBETA_COLOR) add(13, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
      else if (indices) add(13, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4);
    }
  } else {
    return false;
  }
  // From here the order of the tests is the order of the fields in the vertex. A field that is not
  // read, such as the point size, must still move the offset on.
  if (fvf & HOST_GFX_FVF_NORMAL) add(11, 3, GL_FLOAT, GL_FALSE, 12);
  if (fvf & HOST_GFX_FVF_PSIZE) offset += 4;   // not read
  if (fvf & HOST_GFX_FVF_DIFFUSE) add(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
  if (fvf & HOST_GFX_FVF_SPECULAR) add(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
  uint32_t sets = std::min((fvf & HOST_GFX_FVF_TEXCOUNT_MASK) >> HOST_GFX_FVF_TEXCOUNT_SHIFT, 8u);
  for (uint32_t i = 0; i < sets; ++i) {
    static constexpr GLint kSizes[] = {2, 3, 4, 1};
    // The two-bit size code does not count upwards: 0 is two floats, 1 three, 2 four and 3 one. A
    // format that sets no size bits therefore gets coordinate pairs.
    GLint size = kSizes[HostGfxFvfTexSize(fvf, i)];
    add(3 + i, size, GL_FLOAT, GL_FALSE, uint32_t(size) * 4);
  }
  return true;
}

bool CHostGfxGl::BuildPrograms() {
  m_presentProgram = HostGfxGlCompile(kPresentVertexSource, kPresentFragmentSource);
  if (!m_presentProgram) return false;
  // glUniform1i writes to the current program, so it is put in use first. The sampler units stay
  // with the program and need no sending at each present.
  glUseProgram(m_presentProgram);
  glUniform1i(glGetUniformLocation(m_presentProgram, "uSource"), 0);
  glUniform1i(glGetUniformLocation(m_presentProgram, "uGamma"), 1);
  return true;
}

// An empty source, from a stream that cannot be expressed, and a compile error both end as 0, so
// callers test for one value.
GLuint CHostGfxGl::ShaderObject(GLenum type, const std::string& source) {
  return source.empty() ? 0 : Compiled(type, source.c_str());
}

// Finds or builds the program for a key. A vertex object, a fragment object and the linked program
// are each cached, so a new mix of known stages costs only a link. RunDraw holds on to the
// returned pointer, so the map's entries must keep their addresses while it grows.
HostGfxGlProgram* CHostGfxGl::Program(const HostGfxGlProgramKey& key, const HostGfxShader* vs,
                                      const HostGfxShader* ps) {
  auto [it, made] = m_programs.try_emplace(key);
  HostGfxGlProgram& p = it->second;
  // A key that failed stays in the map with no program, so it answers null at once and is not
  // compiled again at every draw.
  if (!made) return p.program ? &p : nullptr;
  auto [vit, vmade] = m_vertexObjects.try_emplace(HostGfxGlVertexObjectKey(key.vertexShader, key.clipPlanes), 0);
  if (vmade) vit->second = ShaderObject(GL_VERTEX_SHADER, HostGfxGlVertexSource(vs, key.clipPlanes));
  HostGfxGlProgramKey fragmentKey = key;
  // Clearing the vertex fields lets programs that differ only in their vertex side share one
  // fragment object. The fragment source is still made from the full key, so it must not come to
  // depend on these two fields.
  fragmentKey.vertexShader = 0;
  fragmentKey.clipPlanes = 0;
  auto [fit, fmade] = m_fragmentObjects.try_emplace(fragmentKey, 0);
  if (fmade) fit->second = ShaderObject(GL_FRAGMENT_SHADER, HostGfxGlFragmentSource(key, ps));
  if (!vit->second || !fit->second) return nullptr;
  GLuint program = glCreateProgram();
  // The shader objects stay in their caches for other programs, and CaptureBegin links the vertex
  // one again, so they are not deleted here as HostGfxGlCompile does.
  glAttachShader(program, vit->second);
  glAttachShader(program, fit->second);
  ++m_links;
  if (!Linked(program)) return nullptr;
  p.program = program;
  glUseProgram(program);
  // Kept in step with glUseProgram, since RunDraw skips the switch when this already names its
  // program.
  m_usedProgram = program;
  // The registers up to the last the shader reads (all of them when it addresses relatively).
  for (uint32_t i = HOST_GFX_VS_CONSTANTS; vs && i-- > 0;)
    if (vs->constantsRead[i]) {
      // The search runs down from the top: a shader that reads registers 0 and 9 gets a count of
      // 10, and 1 to 8 are sent along. Without a vertex shader the loop ends before it looks at
      // anything.
      p.constantCount = i + 1;
      break;
    }
  // A uniform the source does not declare, or the linker dropped, has location -1. GL ignores
  // writes to it, and RunDraw tests for it where preparing the values costs something.
  auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
  p.clipFix = at("uClipFix");
  p.viewport = at("uViewport");
  p.constants = at("uC");
  p.factor = at("uFactor");
  p.fogColor = at("uFogColor");
  p.alphaRef = at("uAlphaRef");
  p.bump = at("uBump");
  p.bumpL = at("uBumpL");
  p.pixelConstants = at("uPc");
  p.stageConst = at("uStageConst");
  p.clipPlanes = at("uClipPlane");
  GLint units2d[HOST_GFX_STAGES], unitsCube[HOST_GFX_STAGES];
  for (GLint i = 0; i < GLint(HOST_GFX_STAGES); ++i) {
    units2d[i] = i;
    unitsCube[i] = CUBE_UNITS + i;
  }
  // Set once, since the units never change for a program. The program must still be current here.
  glUniform1iv(at("uTex2d"), GLsizei(HOST_GFX_STAGES), units2d);
  glUniform1iv(at("uTexCube"), GLsizei(HOST_GFX_STAGES), unitsCube);
  return &p;
}

uint32_t CHostGfxGl::ShaderNumber(const HostGfxShader* shader) {
  auto [it, made] = m_shaderNumbers.try_emplace(shader, 0);
  // Numbers start at 1, which leaves 0 in a key to mean no shader. They belong to the object's
  // address, so the entry has to go when a shader is destroyed; a new shader at that address then
  // gets a fresh number and cannot match an old program.
  if (made) it->second = ++m_lastShaderNumber;
  return it->second;
}

// ---- States -----------------------------------------------------------------------

void CHostGfxGl::ApplyStates(const HostGfxDrawState& s, bool hasDepth, bool hasStencil) {
  const auto& rs = s.renderStates;
  // Depth and stencil tests depend on what is attached as well as on the states, so gaining or
  // losing the depth surface sends everything again.
  if (m_sentHasDepth != hasDepth) m_sentValid = false;
  // Each group of GL calls below runs only when one of the states it reads differs from the last
  // ones sent. A state newly used in a group must be added to that group's list, or changes to it
  // alone go unnoticed.
  auto changed = [&](std::initializer_list<uint32_t> states) {
    if (!m_sentValid) return true;
    for (uint32_t st : states)
      if (m_sent[st] != rs[st]) return true;
    return false;
  };
  auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
  if (changed({HOST_GFX_RS_ZENABLE, HOST_GFX_RS_ZFUNC, HOST_GFX_RS_ZWRITEENABLE})) {
    // With the test off GL writes no depth either, so the write mask set below matters only while
    // the test is on.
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
    // Bits 1, 2, 4 and 8 are red, green, blue and alpha: 15 writes all four, 7 leaves the target's
    // alpha alone.
    glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
  }
  if (changed({HOST_GFX_RS_ALPHABLENDENABLE, HOST_GFX_RS_SRCBLEND, HOST_GFX_RS_DESTBLEND, HOST_GFX_RS_BLENDOP,
               HOST_GFX_RS_SEPARATEALPHABLENDENABLE, HOST_GFX_RS_SRCBLENDALPHA, HOST_GFX_RS_DESTBLENDALPHA,
               HOST_GFX_RS_BLENDOPALPHA, HOST_GFX_RS_BLENDFACTOR})) {
    enable(GL_BLEND, rs[HOST_GFX_RS_ALPHABLENDENABLE] != 0);
    GLenum src, dst, srcA, dstA;
    BlendPair(rs[HOST_GFX_RS_SRCBLEND], rs[HOST_GFX_RS_DESTBLEND], &src, &dst);
    // Alpha starts out with the colour's factors and operation, and gets its own only when
    // separate alpha blending is on.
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
    // The bias is a fraction of the depth range, so it is multiplied by the number of buffer
    // steps: 0.0001 becomes about 6.6 units on a 16-bit buffer and about 1678 on a 24-bit one.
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
    // With two-sided stencil off the back faces use the same four states as the front, so both
    // sides behave alike. The reference and the masks are shared in either case.
    uint32_t f = twoSided ? HOST_GFX_RS_CCW_STENCILFAIL : HOST_GFX_RS_STENCILFAIL;
    uint32_t z = twoSided ? HOST_GFX_RS_CCW_STENCILZFAIL : HOST_GFX_RS_STENCILZFAIL;
    uint32_t p = twoSided ? HOST_GFX_RS_CCW_STENCILPASS : HOST_GFX_RS_STENCILPASS;
    uint32_t fn = twoSided ? HOST_GFX_RS_CCW_STENCILFUNC : HOST_GFX_RS_STENCILFUNC;
    glStencilFuncSeparate(GL_BACK, Compare(rs[fn]), ref, mask);
    glStencilOpSeparate(GL_BACK, StencilOp(rs[f]), StencilOp(rs[z]), StencilOp(rs[p]));
    glStencilMask(rs[HOST_GFX_RS_STENCILWRITEMASK]);
  }
  if (changed({HOST_GFX_RS_MULTISAMPLEANTIALIAS})) enable(GL_MULTISAMPLE, rs[HOST_GFX_RS_MULTISAMPLEANTIALIAS] != 0);
  // Draws use no scissor, and RunClear turns it off after itself, so it is switched off only when
  // everything is sent again.
  if (!m_sentValid) glDisable(GL_SCISSOR_TEST);
  // Stored after all the groups, because `changed` compares against it until the last of them.
  m_sent = rs;
  m_sentValid = true;
  m_sentHasDepth = hasDepth;
}

// The texture is bound at each call, the sampler only when its states change. With no texture the
// unit keeps its old binding; the program key then records kind 0 for the stage.
void CHostGfxGl::ApplyStage(const HostGfxDrawState& s, uint32_t stage, HostGfxTexture* t) {
  const auto& ss = s.samplerStates[stage];
  if (t) {
    HostGfxGlObject& o = TextureObject(t);
    bool cube = o.target == GL_TEXTURE_CUBE_MAP;
    glActiveTexture(GL_TEXTURE0 + stage + (cube ? CUBE_UNITS : 0));
    glBindTexture(o.target, o.texture);
    // Level of detail and the sampler's largest level both drop levels from the top.
    uint32_t base = std::min(t->levels - 1, std::max(t->lod, ss[HOST_GFX_SAMP_MAXMIPLEVEL]));
    // With five levels, a level of detail of 1 and a largest level of 2, the base is 2; a request
    // of 9 stops at 4, the last level. The base belongs to the texture object and not the sampler,
    // so the last value sent is kept with the texture.
    if (o.baseLevel != base) {
      glTexParameteri(o.target, GL_TEXTURE_BASE_LEVEL, GLint(base));
      o.baseLevel = base;
    }
    glActiveTexture(GL_TEXTURE0);
  }
  GLuint sampler = m_samplers[stage];
  // One bit per stage tells whether its sampler was ever sent. Until it is set the stored states
  // mean nothing and are not relied on.
  if (!(m_sentSamplerValid >> stage & 1) || m_sentSampler[stage] != ss) {
    uint32_t min = ss[HOST_GFX_SAMP_MINFILTER], mag = ss[HOST_GFX_SAMP_MAGFILTER], mip = ss[HOST_GFX_SAMP_MIPFILTER];
    bool linear = min >= HOST_GFX_FILTER_LINEAR;
    // GL joins the minifying and mip filters in one value: linear with point mips is
    // GL_LINEAR_MIPMAP_NEAREST. Without a mip filter only the base level is read. Anisotropic
    // counts as linear here.
    GLenum minFilter = mip == HOST_GFX_FILTER_NONE    ? (linear ? GL_LINEAR : GL_NEAREST)
                       : mip == HOST_GFX_FILTER_POINT ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                                      : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    GLenum magFilter = mag >= HOST_GFX_FILTER_LINEAR ? GL_LINEAR : GL_NEAREST;
    float aniso = 1.0f;
    if (min == HOST_GFX_FILTER_ANISOTROPIC || mag == HOST_GFX_FILTER_ANISOTROPIC)
      aniso = std::clamp(float(ss[HOST_GFX_SAMP_MAXANISOTROPY]), 1.0f, m_maxAnisotropy);
    float border[4];
    Color(ss[HOST_GFX_SAMP_BORDERCOLOR], border);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(Address(ss[HOST_GFX_SAMP_ADDRESSU])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(Address(ss[HOST_GFX_SAMP_ADDRESSV])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(Address(ss[HOST_GFX_SAMP_ADDRESSW])));
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, Float(ss[HOST_GFX_SAMP_MIPMAPLODBIAS]));
    // The parameter comes from an extension, so it is sent only where more than 1 is possible.
    // m_maxAnisotropy must not be below 1, or the clamp above has its bounds crossed.
    if (m_maxAnisotropy > 1.0f) glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso);
    m_sentSampler[stage] = ss;
    m_sentSamplerValid |= 1u << stage;
    glBindSampler(stage, sampler);
    // The same sampler object sits on the stage's 2D and cube units, so its filtering holds for
    // whichever kind of texture is bound. Later parameter changes reach both units through the
    // object.
    glBindSampler(CUBE_UNITS + stage, sampler);
  }
}

// ---- Clears and draws ---------------------------------------------------------------

bool CHostGfxGl::SkipsHidden(const HostGfxSurface* target) const {
  // Work is skipped only for the implicit surface of the window being shown, while hidden.
  // Textures, other windows and an offscreen executor always get theirs, since their contents can
  // be read later.
  if (!m_hidden || !target || !target->implicit || m_surface == EGL_NO_SURFACE) return false;
  auto it = m_windows.find(target->device);
  return it != m_windows.end() && it->second == m_shown;
}

HostGfxResult CHostGfxGl::RunClear(const HostGfxBindings& b, uint32_t rectCount, const HostGfxRect* rects, uint32_t flags,
                                uint32_t color, float z, uint32_t stencil) {
  if (SkipsHidden(b.target)) return HOST_GFX_OK;
  MakeCurrent();
  // Comes before the tests of m_attachedDepth, which must describe this call's surfaces.
  BindTarget(b);
  GLbitfield mask = 0;
  if (flags & HOST_GFX_CLEAR_TARGET) {
    float c[4];
    Color(color, c);
    // glClear obeys the write masks, so a mask left by an earlier draw would keep channels from
    // being cleared. The depth and stencil masks are opened below for the same reason.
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
  // The edges are 64-bit so that a large x plus width does not wrap around before it is compared.
  int64_t vl = v.x, vt = v.y, vr = int64_t(v.x) + v.width, vb = int64_t(v.y) + v.height;
  glEnable(GL_SCISSOR_TEST);
  auto clear = [&](int64_t l, int64_t t, int64_t r, int64_t bottom) {
    // With a viewport from (100,100) to (300,300), the rectangle (50,50)-(150,400) is cut to
    // (100,100)-(150,300), 50 by 200. One that ends up empty returns before glScissor, which
    // refuses negative sizes.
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
  // When the last stream layout is still the one set in m_vao, nothing is sent. Declaration and
  // buffer are compared by address, so m_input must be marked invalid when either is destroyed or
  // the buffer's GL object is replaced. Vertices passed by the caller are not matched, as their
  // data may differ each time.
  if (!args.user && m_input.valid && m_input.fvf == b.state->fvf && m_input.decl == b.decl &&
      m_input.buffer == b.stream && m_input.offset == b.state->stream0.offset &&
      m_input.stride == b.state->stream0.stride) {
    *pretransformed = m_input.pretransformed;
    return true;
  }
  // Cleared before anything can fail or change the arrays, so an early return or a draw from
  // caller memory cannot leave an outdated layout marked as current.
  m_input.valid = false;
  std::vector<HostGfxGlAttrib> layout;
  if (!HostGfxGlLayout(b.state->fvf, b.decl, &layout, pretransformed)) return false;
  // Transformed vertices need a vertex shader: the fixed transform is not offered.
  if (!*pretransformed && !b.vertexShader) return false;
  GLintptr base = 0;
  GLsizei stride = 0;
  if (args.user) {
    size_t bytes = size_t(HostGfxVerticesOf(args.type, args.primitives)) * args.userStride;
    glBindBuffer(GL_ARRAY_BUFFER, m_userBuffer);
    // New storage is given at each draw, so earlier draws still waiting to run keep the data they
    // were issued with. Two listed triangles at a stride of 24 take 6 * 24 = 144 bytes.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), args.user, GL_STREAM_DRAW);
    stride = GLsizei(args.userStride);
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, BufferObject(b.stream).buffer);
    base = GLintptr(b.state->stream0.offset);
    stride = GLsizei(b.state->stream0.stride);
  }
  // Arrays left on from the previous layout would be read through old pointers; a disabled one
  // reads the constant value set below.
  for (GLuint i = 0; i < HOST_GFX_GL_ATTRIBS; ++i) glDisableVertexAttribArray(i);
  // What a vertex leaves out reads as the platform's defaults: white diffuse, black specular.
  glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
  glVertexAttrib4f(2, 0.0f, 0.0f, 0.0f, 0.0f);
  for (GLuint i = 3; i < HOST_GFX_GL_ATTRIBS; ++i) glVertexAttrib4f(i, 0.0f, 0.0f, 0.0f, 1.0f);
  for (const HostGfxGlAttrib& a : layout) {
    glEnableVertexAttribArray(a.location);
    // The pointer is a byte offset into the buffer bound to GL_ARRAY_BUFFER at this moment, so
    // that buffer has to be bound before the loop.
    glVertexAttribPointer(a.location, a.size, a.type, a.normalized, stride,
                          reinterpret_cast<const void*>(base + GLintptr(a.offset)));
  }
  if (!args.user)
    m_input = {b.state->fvf, b.decl, b.stream, b.state->stream0.offset, b.state->stream0.stride, *pretransformed, true};
  return true;
}

// Vertices come first, because whether they are pre-transformed decides the program key. Then come
// the program, the target, the states that depend on its depth surface, the uniforms and the draw.
// A draw that cannot be expressed returns HOST_GFX_OK and leaves the target alone.
HostGfxResult CHostGfxGl::RunDraw(const HostGfxBindings& b, const HostGfxDrawArgs& args) {
  if (SkipsHidden(b.target)) return HOST_GFX_OK;
  MakeCurrent();
  // The attribute arrays and the index buffer binding belong to the vertex array object, so it is
  // bound before either is set.
  glBindVertexArray(m_vao);
  bool pretransformed = false;
  // What cannot be drawn here (transformed vertices without a vertex shader) draws nothing.
  if (!ApplyVertices(b, args, &pretransformed)) return HOST_GFX_OK;
  const HostGfxDrawState& s = *b.state;
  const HostGfxShader* vs = pretransformed ? nullptr : b.vertexShader;
  const HostGfxShader* ps = b.pixelShader;
  uint32_t kinds[HOST_GFX_STAGES] = {};
  // The kinds are 0 for no texture, 1 for a single face and 2 for a cube. They are part of the key
  // because the fragment source must name the matching sampler.
  for (uint32_t i = 0; i < HOST_GFX_STAGES; ++i)
    if (HostGfxTexture* t = b.textures[i]) kinds[i] = t->faces == 1 ? 1 : 2;
  HostGfxGlProgramKey key{};
  if (ps) {
    for (uint32_t i = 0; i < 4; ++i) key.texKind[i] = uint8_t(kinds[i]);
    key.stages = 4;
    key.pixelShader = ShaderNumber(ps);
  } else {
    key = HostGfxGlStageKey(s, kinds);
  }
  // Set after the branches because HostGfxGlStageKey replaces the whole key, and would wipe out
  // fields written earlier.
  key.vertexShader = vs ? ShaderNumber(vs) : 0;
  // Pre-transformed vertices are past clipping; only a vertex program's
  // output position meets the planes.
  if (vs) key.clipPlanes = uint8_t(s.renderStates[HOST_GFX_RS_CLIPPLANEENABLE] & ((1u << HOST_GFX_CLIP_PLANES) - 1));
  HostGfxGlSetCommonKey(s, &key);
  // Draws in a row often share a key, so the last one is compared before the map is searched. Only
  // a program that was built is remembered.
  HostGfxGlProgram* p = m_lastProgram && m_lastKey == key ? m_lastProgram : Program(key, vs, ps);
  if (!p) return HOST_GFX_OK;
  m_lastKey = key;
  m_lastProgram = p;

  BindTarget(b);
  const HostGfxViewport& v = b.state->viewport;
  if (!m_sentViewportValid || std::memcmp(&m_sentViewport, &v, sizeof v) != 0 || m_sentPretransformed != pretransformed) {
    // The y goes in unflipped, as do RunClear's rectangles: the vertex stage turns y over, so the
    // first row in GL is the top one.
    glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    // Pre-transformed depths are final: the viewport's depth range is not applied to them.
    if (pretransformed) glDepthRange(0.0, 1.0);
    else glDepthRange(v.minZ, v.maxZ);
    m_sentViewport = v;
    m_sentPretransformed = pretransformed;
    m_sentViewportValid = true;
  }
  bool stencil = m_attachedDepth && m_attachedDepth->format == HOST_GFX_FMT_D24S8;
  ApplyStates(s, m_attachedDepth != nullptr, stencil);
  ClipDistances(key.clipPlanes);
  for (uint32_t i = 0; i < key.stages; ++i) ApplyStage(s, i, b.textures[i]);

  if (m_usedProgram != p->program) {
    glUseProgram(p->program);
    m_usedProgram = p->program;
  }
  float w = float(std::max(v.width, 1u)), h = float(std::max(v.height, 1u));
  // A target's width spans 2 units in clip space, so 1 / w is half a pixel: 1 / 640 = 0.0015625
  // for a width of 640. The third value is 1 only without clip control, when GL's clip depth runs
  // from -w to w and not from 0. Width and height are at least 1, so nothing is divided by zero.
  const float clipFix[4] = {1.0f / w, 1.0f / h, m_clipControl ? 0.0f : 1.0f, 0.0f};
  SendChanged(p->clipFix, p->sentClipFix, clipFix);
  if (p->viewport >= 0) {
    const float viewport[4] = {float(v.x), float(v.y), w, h};
    SendChanged(p->viewport, p->sentViewport, viewport);
  }
  if (p->clipPlanes >= 0) {
    float planes[HOST_GFX_CLIP_PLANES * 4];
    for (uint32_t i = 0; i < HOST_GFX_CLIP_PLANES; ++i) std::copy_n(s.clipPlanes[i].data(), 4, planes + 4 * i);
    if (std::memcmp(planes, p->sentClipPlanes, sizeof planes) != 0) {
      glUniform4fv(p->clipPlanes, GLsizei(HOST_GFX_CLIP_PLANES), planes);
      std::memcpy(p->sentClipPlanes, planes, sizeof planes);
    }
  }
  if (vs && p->constants >= 0) {
    const uint32_t n = p->constantCount;
    const float* values = s.vertexConstants.data();
    // The count is compared first, so memcmp runs only when `sent` holds exactly that many
    // registers and cannot read past its end. Each register is four floats, 16 bytes.
    if (n && (p->sentConstants != n || std::memcmp(p->sent.data(), values, n * 16) != 0)) {
      glUniform4fv(p->constants, GLsizei(n), values);
      p->sent.assign(values, values + n * 4);
      p->sentConstants = n;
    }
  }
  float c[4];
  Color(s.renderStates[HOST_GFX_RS_TEXTUREFACTOR], c);
  SendChanged(p->factor, p->sentFactor, c);
  if (key.fog) {
    Color(s.renderStates[HOST_GFX_RS_FOGCOLOR], c);
    SendChanged(p->fogColor, p->sentFogColor, c);
  }
  if (key.alphaFunc != HOST_GFX_CMP_ALWAYS) {
    // Sent on the 0 to 255 scale, not divided down to 0 to 1 as colours are.
    const float ref[1] = {float(s.renderStates[HOST_GFX_RS_ALPHAREF] & 0xFF)};
    SendChanged(p->alphaRef, p->sentAlphaRef, ref);
  }
  // No copy of these is kept, so they are gathered and sent at each draw whose program reads them.
  // Programs that read neither skip the work.
  if (p->bump >= 0 || p->stageConst >= 0) {
    float bump[HOST_GFX_STAGES][4], lum[HOST_GFX_STAGES][2], consts[HOST_GFX_STAGES][4];
    for (uint32_t i = 0; i < HOST_GFX_STAGES; ++i) {
      const auto& ts = s.stageStates[i];
      // Reads four states in a row, so the matrix states must keep consecutive numbers.
      for (uint32_t k = 0; k < 4; ++k) bump[i][k] = Float(ts[HOST_GFX_TSS_BUMPENVMAT00 + k]);
      lum[i][0] = Float(ts[HOST_GFX_TSS_BUMPENVLSCALE]);
      lum[i][1] = Float(ts[HOST_GFX_TSS_BUMPENVLOFFSET]);
      Color(ts[HOST_GFX_TSS_CONSTANT], consts[i]);
    }
    if (p->bump >= 0) glUniform4fv(p->bump, GLsizei(HOST_GFX_STAGES), bump[0]);
    if (p->bumpL >= 0) glUniform2fv(p->bumpL, GLsizei(HOST_GFX_STAGES), lum[0]);
    if (p->stageConst >= 0) glUniform4fv(p->stageConst, GLsizei(HOST_GFX_STAGES), consts[0]);
  }
  if (ps && p->pixelConstants >= 0)
    glUniform4fv(p->pixelConstants, GLsizei(HOST_GFX_PS_CONSTANTS), s.pixelConstants.data());

  GLenum mode = Primitive(args.type);
  GLsizei count = GLsizei(HostGfxVerticesOf(args.type, args.primitives));
  if (args.indexed) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, BufferObject(b.indices).buffer);
  // Kept as a lambda because a captured draw is issued twice with the same arguments: once for the
  // picture and once for feedback.
  const auto issue = [&] {
    if (args.indexed) {
      bool wide = b.indices->format == HOST_GFX_FMT_INDEX32;
      // The start is counted in indices but GL wants bytes: index 30 is byte 60 with 16-bit
      // indices and 120 with 32-bit ones. The base vertex is added to each index after it is
      // fetched.
      glDrawElementsBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(uintptr_t(args.startIndex) * (wide ? 4 : 2)),
                               args.baseVertex);
    } else {
      glDrawArrays(mode, GLint(args.startVertex), count);
    }
  };
  issue();
  // Lines and points are left out. Strips and fans may be captured as GL_TRIANGLES, since feedback
  // writes them out as separate triangles.
  if (m_capture && (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN)) {
    const float viewport[4] = {float(v.x), float(v.y), w, h};
    if (CaptureBegin(HostGfxGlVertexObjectKey(key.vertexShader, key.clipPlanes), s, clipFix, viewport,
                     args.primitives)) {
      issue();
      CaptureEnd(args.primitives);
      // CaptureBegin switched to its own program. When it returns false it has not yet done so,
      // and nothing needs putting back.
      glUseProgram(p->program);
      m_usedProgram = p->program;
    }
  }
  return glGetError() == GL_NO_ERROR ? HOST_GFX_OK : HOST_GFX_ERR_DRIVER_INTERNAL;
}

void CHostGfxGl::ClipDistances(uint32_t mask) {
  if (mask == m_sentClipMask) return;
  for (uint32_t i = 0; i < HOST_GFX_CLIP_PLANES; ++i) {
    const bool on = mask >> i & 1;
    // A sent mask of all ones means the GL state is unknown, and then every plane is set.
    // Otherwise only the differences are: going from 1 to 5 touches plane 2 alone.
    if (m_sentClipMask != ~0u && on == bool(m_sentClipMask >> i & 1)) continue;
    on ? glEnable(GL_CLIP_DISTANCE0 + i) : glDisable(GL_CLIP_DISTANCE0 + i);
  }
  m_sentClipMask = mask;
}

// To be called after other code has used the context with its own programs, arrays or viewport. It
// drops the records of what was sent, so the next draw sends them again. The uniform copies stay
// valid, as uniforms belong to their programs.
void CHostGfxGl::Disturbed() {
  DrawsAlways();
  // The other programs on the context write no clip distances.
  ClipDistances(0);
  m_sentValid = false;
  m_input.valid = false;
  m_usedProgram = 0;
  m_sentViewportValid = false;
  glBindVertexArray(m_vao);
}

// ---- Benchmark seam: a frame's triangles under transform feedback ----------------------

bool HostGfxGlCaptureTriangles(HostGfxExecutor* executor, std::vector<float>* out) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  if (!gl) return false;
  gl->CaptureTriangles(out);
  return true;
}

// Links the draw's own vertex object into a second program that captures gl_Position, so the
// positions are those the draw used. When it returns true feedback is running, and the caller must
// issue the draw and call CaptureEnd before changing programs.
bool CHostGfxGl::CaptureBegin(uint64_t vertexObject, const HostGfxDrawState& s, const float clipFix[4],
                              const float viewport[4], uint32_t triangles) {
  auto [it, made] = m_capturePrograms.try_emplace(vertexObject);
  CaptureProgram& c = it->second;
  if (made) {
    const auto vs = m_vertexObjects.find(vertexObject);
    // The entry made above stays without a program, so later captures with this vertex object stop
    // at the test below and do not link again.
    if (vs == m_vertexObjects.end() || !vs->second) return false;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs->second);
    const char* const position = "gl_Position";
    glTransformFeedbackVaryings(program, 1, &position, GL_INTERLEAVED_ATTRIBS);
    if (!Linked(program)) return false;
    c.program = program;
    c.constants = glGetUniformLocation(program, "uC");
    c.clipFix = glGetUniformLocation(program, "uClipFix");
    c.viewport = glGetUniformLocation(program, "uViewport");
  }
  if (!c.program) return false;
  glUseProgram(c.program);
  m_usedProgram = c.program;
  // All registers are sent at each capture, since no copy of what this program holds is kept.
  if (c.constants >= 0) glUniform4fv(c.constants, GLsizei(HOST_GFX_VS_CONSTANTS), s.vertexConstants.data());
  if (c.clipFix >= 0) glUniform4fv(c.clipFix, 1, clipFix);
  if (c.viewport >= 0) glUniform4fv(c.viewport, 1, viewport);
  if (!m_captureBuffer) glGenBuffers(1, &m_captureBuffer);
  glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, m_captureBuffer);
  // Sized for three corners of four floats, 48 bytes a triangle: ten triangles need 480 bytes.
  glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(size_t(triangles) * 3 * 16), nullptr, GL_STREAM_READ);
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, m_captureBuffer);
  // Without this the second issue would draw again and blend or count stencil twice.
  glEnable(GL_RASTERIZER_DISCARD);
  glBeginTransformFeedback(GL_TRIANGLES);
  return true;
}

void CHostGfxGl::CaptureEnd(uint32_t triangles) {
  glEndTransformFeedback();
  glDisable(GL_RASTERIZER_DISCARD);
  const size_t at = m_capture->size();
  // Feedback takes triangles before clipping, so each one asked for yields its 12 floats. They go
  // after those of earlier draws, so the vector grows over a whole frame.
  m_capture->resize(at + size_t(triangles) * 12);
  // Reads through the binding CaptureBegin made, which the next line removes, so this has to come
  // first. It also waits for GL to finish writing.
  glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(size_t(triangles) * 3 * 16), m_capture->data() + at);
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
}

// ---- Test seam: vertex shaders under transform feedback ---------------------------------

bool HostGfxGlRunVertexShader(HostGfxExecutor* executor, const uint32_t* tokens, uint32_t tokenCount,
                              const float* inputs, uint32_t count, const float* constants, std::vector<float>* out) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  if (!gl || !tokens || tokenCount == 0) return false;
  return gl->RunVertexShader(tokens, tokenCount, inputs, count, constants, out);
}

bool CHostGfxGl::RunVertexShader(const uint32_t* tokens, uint32_t tokenCount, const float* inputs, uint32_t count,
                                 const float* constants, std::vector<float>* out) {
  MakeCurrent();
  // Only the tokens are filled in. The registers the shader reads are not worked out, so the whole
  // constant file is sent below.
  HostGfxShader shader;
  shader.tokens.assign(tokens, tokens + tokenCount);
  std::string source = HostGfxGlVertexSource(&shader);
  GLuint vs = ShaderObject(GL_VERTEX_SHADER, source);
  if (!vs) return false;
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  static const char* const kOutputs[] = {"gl_Position", "vD0",   "vD1",   "vT0", "vT1", "vT2",
                                         "vT3",       "vT4", "vT5", "vT6", "vT7", "vFog"};
  // The order of the names is the order of the floats in each record: eleven vec4 values, then the
  // single fog float. The unpacking loop at the end relies on it.
  glTransformFeedbackVaryings(program, GLsizei(std::size(kOutputs)), kOutputs, GL_INTERLEAVED_ATTRIBS);
  const bool linked = Linked(program) != 0;
  glDeleteShader(vs);
  if (!linked) return false;
  glUseProgram(program);
  glUniform4fv(glGetUniformLocation(program, "uC"), GLsizei(HOST_GFX_VS_CONSTANTS), constants);
  // Zeros turn off the half-pixel shift and the depth change, so positions come back as the shader
  // wrote them except for the sign of y.
  glUniform4f(glGetUniformLocation(program, "uClipFix"), 0.0f, 0.0f, 0.0f, 0.0f);
  // Each input register is fed through the location its dcl's usage has.
  GLuint in = 0, fb = 0;
  glGenBuffers(1, &in);
  glGenBuffers(1, &fb);
  glBindVertexArray(m_vao);
  glBindBuffer(GL_ARRAY_BUFFER, in);
  // Each vertex is 16 registers of four floats, 256 bytes, which is also the stride used below;
  // register 2 starts at byte 32.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(count) * 64 * 4), inputs, GL_STATIC_DRAW);
  for (GLuint i = 0; i < HOST_GFX_GL_ATTRIBS; ++i) glDisableVertexAttribArray(i);
  // Each dcl: an instruction word of its opcode followed by two operand words.
  for (uint32_t i = 1; i + 2 < tokenCount && tokens[i] != HOST_GFX_SHADER_END; ++i) {
    if (tokens[i] != HOST_GFX_OP_DCL || !(tokens[i + 1] & 0x80000000u) || !(tokens[i + 2] & 0x80000000u)) continue;
    // The low five bits are the usage and bits 16 to 19 its index: 0x80010005 is usage 5, index 1.
    // The second operand names the input register that receives it.
    uint32_t usage = tokens[i + 1] & 31, index = tokens[i + 1] >> 16 & 15, reg = HostGfxRegNumber(tokens[i + 2]);
    int location = HostGfxGlAttribLocation(usage, index);
    if (location >= 0 && reg < 16) {
      glEnableVertexAttribArray(GLuint(location));
      glVertexAttribPointer(GLuint(location), 4, GL_FLOAT, GL_FALSE, 64 * 4,
                            reinterpret_cast<const void*>(uintptr_t(reg) * 16));
    }
    // With the loop's own step this passes all three words of the dcl, so its operands are not
    // taken for instructions.
    i += 2;
  }
  constexpr size_t kFloats = 4 * 11 + 1;
  glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, fb);
  glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(size_t(count) * kFloats * 4), nullptr, GL_STATIC_READ);
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, fb);
  // Nothing is drawn, but a draw needs a complete framebuffer all the same.
  GLuint fbo = 0, rb = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  glEnable(GL_RASTERIZER_DISCARD);
  // Points give one record per vertex in input order, with none repeated or dropped.
  glBeginTransformFeedback(GL_POINTS);
  glDrawArrays(GL_POINTS, 0, GLsizei(count));
  glEndTransformFeedback();
  glDisable(GL_RASTERIZER_DISCARD);
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &rb);
  std::vector<float> raw(size_t(count) * kFloats);
  glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(raw.size() * 4), raw.data());
  // Records of 45 floats are spread to 48, so every output takes four; the three after the fog
  // factor stay zero.
  out->assign(size_t(count) * 48, 0.0f);
  for (uint32_t v = 0; v < count; ++v) {
    float* o = out->data() + size_t(v) * 48;
    std::memcpy(o, &raw[v * kFloats], 44 * 4);
    o[1] = -o[1];   // y was turned over for GL's rows
    o[44] = raw[v * kFloats + 44];
  }
  glDeleteBuffers(1, &in);
  glDeleteBuffers(1, &fb);
  glDeleteProgram(program);
  // The arrays, program and buffers of the normal draw path were replaced above, m_vao's layout
  // among them, so its records must be dropped before the next draw.
  Disturbed();
  bool fine = glGetError() == GL_NO_ERROR;
  return fine;
}
