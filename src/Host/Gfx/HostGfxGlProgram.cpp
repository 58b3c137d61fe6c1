// GLSL for the GL executor's programs: vs_1_1 and ps_1_1 token streams
// translated one instruction at a time, and the fixed-function pixel pipeline
// generated from a key of the texture-stage states. Every program shares one
// interface between its stages: the colours vD0 and vD1 (saturated), eight
// texture coordinates vT and the fog factor vFog.
#include "Host/Gfx/HostGfxGlInternal.h"
#include "Host/Gfx/HostGfxShaderApi.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <cmath>

namespace {

// These two lists must agree in names and types, or the stages will not link. Add or change a
// varying in both.
const char* const kVaryingsOut = "out vec4 vD0;\nout vec4 vD1;\nout vec4 vT0, vT1, vT2, vT3, vT4, vT5, vT6, vT7;\nout float vFog;\n";
const char* const kVaryingsIn = "in vec4 vD0;\nin vec4 vD1;\nin vec4 vT0, vT1, vT2, vT3, vT4, vT5, vT6, vT7;\nin float vFog;\n";

// Direct3D's clip space has y up and pixel centres on whole numbers; rows
// here are kept top first, so y turns over, and half a pixel (uClipFix.xy,
// 1 / viewport size) moves the centres onto GL's. uClipFix.z is 1 where
// GL's depth runs from -1 to 1.
const char* const kClipFix = R"(  vec4 p = oPos;
  gl_Position = vec4(p.x + p.w * uClipFix.x, p.w * uClipFix.y - p.y, uClipFix.z != 0.0 ? 2.0 * p.z - p.w : p.z, p.w);
)";

std::string Num(uint32_t n) { return std::to_string(n); }

// GLSL has no literals for NaN and infinity, so they are written as divisions. The exponent form
// makes a whole number a float literal, 1 becoming 1.000000000e+00, and its ten significant digits
// are enough to restore the exact float.
std::string HostGfxGlProgramFloat(float f) {
  char buf[48];
  if (std::isnan(f)) return "(0.0/0.0)";
  if (std::isinf(f)) return f > 0 ? "(1.0/0.0)" : "(-1.0/0.0)";
  std::snprintf(buf, sizeof buf, "%.9e", double(f));
  return buf;
}

// Two bits per component, lowest first: 0xE4 gives ".xyzw" and 0xFF gives ".wwww". The result
// lives in a static buffer that the next call overwrites, so append it to a string at once.
const char* Swizzle(uint32_t swz) {
  static char buf[6];
  buf[0] = '.';
  for (uint32_t c = 0; c < 4; ++c) buf[1 + c] = "xyzw"[swz >> (2 * c) & 3];
  buf[5] = 0;
  return buf;
}

// Bit 0 is x and bit 3 is w, so 5 gives ".xz".
std::string Mask(uint32_t mask) {
  std::string m = ".";
  for (uint32_t c = 0; c < 4; ++c)
    if (mask >> c & 1) m += "xyzw"[c];
  return m;
}

// The literals of a stream's def instructions by register: they hold for
// the whole program, wherever the def stands.
std::map<uint32_t, std::string> Defs(const uint32_t* tokens, uint32_t count) {
  std::map<uint32_t, std::string> defs;
  // Operand counts by opcode, enough to step over every instruction.
  auto operands = [](uint32_t op) -> uint32_t {
    // A wrong count here would make the walk below take an operand for an opcode. texm3x3spec
    // needs its own case because it lies inside the two-operand range tested in the default.
    switch (op) {
      case HOST_GFX_OP_NOP: return 0;
      case HOST_GFX_OP_TEXCOORD: case HOST_GFX_OP_TEXKILL: case HOST_GFX_OP_TEX: return 1;
      case HOST_GFX_OP_MOV: case HOST_GFX_OP_RCP: case HOST_GFX_OP_RSQ: case HOST_GFX_OP_EXP: case HOST_GFX_OP_LOG:
      case HOST_GFX_OP_LIT: case HOST_GFX_OP_FRC: case HOST_GFX_OP_EXPP: case HOST_GFX_OP_LOGP: case HOST_GFX_OP_DCL:
        return 2;
      case HOST_GFX_OP_MAD: case HOST_GFX_OP_LRP: case HOST_GFX_OP_CND: return 4;
      case HOST_GFX_OP_TEXM3X3SPEC: return 3;
      default: return op >= HOST_GFX_OP_TEXBEM && op <= HOST_GFX_OP_TEXM3X3VSPEC ? 2 : 3;
    }
  };
  // Token 0 is the version, so the walk starts at 1.
  for (uint32_t i = 1; i < count;) {
    uint32_t t = tokens[i++];
    if (t == HOST_GFX_SHADER_END) break;
    uint32_t op = t & 0xFFFF;
    if (op == HOST_GFX_OP_COMMENT) {
      // A comment token carries its length in tokens in bits 16 to 30.
      i += t >> 16 & 0x7FFF;
    } else if (op == HOST_GFX_OP_DEF) {
      // A def has five operand tokens, the register and four floats; a stream cut short ends the
      // search and keeps what was found.
      if (count - i < 5) break;
      float f[4];
      // The tokens hold the floats' bit patterns, so they are copied rather than converted. If a
      // register is defined twice, the later values replace the earlier ones.
      std::memcpy(f, tokens + i + 1, sizeof f);
      defs[HostGfxRegNumber(tokens[i])] =
          "vec4(" + HostGfxGlProgramFloat(f[0]) + ", " + HostGfxGlProgramFloat(f[1]) + ", " + HostGfxGlProgramFloat(f[2]) + ", " + HostGfxGlProgramFloat(f[3]) + ")";
      i += 5;
    } else {
      i += operands(op);
    }
  }
  return defs;
}

// Emitted at global scope, ahead of the code that refers to the kD names.
std::string DefDecls(const std::map<uint32_t, std::string>& defs) {
  std::string s;
  for (const auto& [n, v] : defs) s += "const vec4 kD" + Num(n) + " = " + v + ";\n";
  return s;
}

// ---- vs_1_1 --------------------------------------------------------------------------

struct VertexWriter {
  const uint32_t* tokens = nullptr;
  uint32_t count = 0;
  std::string body, decls;
  std::map<uint32_t, std::string> defs;   // def literals replace the constants they name
  uint32_t inputs = 0;                    // the input registers declared
  // Set by Reg for a register type it cannot name. Translation carries on, and Run reports the
  // failure at the end token.
  bool failed = false;

  // A relative read goes through the generated function C, because its index is known only at run
  // time and might land on a def constant. A direct read is settled here, as the kD literal or the
  // uniform.
  std::string Reg(uint32_t t) {
    uint32_t type = HostGfxRegType(t), n = HostGfxRegNumber(t);
    switch (type) {
      case HOST_GFX_REG_TEMP: return "r" + Num(n);
      case HOST_GFX_REG_INPUT: return "v" + Num(n);
      case HOST_GFX_REG_CONST:
        if (t & HOST_GFX_RELATIVE) return "C(a0 + " + Num(n) + ")";
        return defs.count(n) ? "kD" + Num(n) : "uC[" + Num(n) + "]";
      case HOST_GFX_REG_RASTOUT: return n == 0 ? "oPos" : n == 1 ? "oFog" : "oPts";
      case HOST_GFX_REG_ATTROUT: return "oD" + Num(n);
      case HOST_GFX_REG_TEXCRDOUT: return "oT" + Num(n);
      default: failed = true; return "r0";
    }
  }
  // The swizzle is in bits 16 to 23 and the modifier in bits 24 to 27; negation is the only
  // modifier applied. Four components are always written out, so a caller can append .w or .xyz to
  // select from the swizzled value.
  std::string Src(uint32_t t) {
    std::string s = Reg(t) + Swizzle(t >> 16 & 0xFF);
    return (t >> 24 & 15) == HOST_GFX_SRCMOD_NEG ? "(-" + s + ")" : s;
  }
  // The k-th row of a matrix operand: the register `k` past the one named.
  std::string Row(uint32_t t, uint32_t k) { return Src((t & ~0x7FFu) | (HostGfxRegNumber(t) + k)); }

  // `value` must be a vec4 expression, since the destination's mask is applied to both sides: mask
  // 5 on r0 gives "r0.xz = (value).xz;".
  void Write(uint32_t dst, const std::string& value) {
    uint32_t mask = dst >> 16 & 15;
    // a0 is an int in the generated code, so it takes the value's x whatever the mask says.
    if (HostGfxRegType(dst) == HOST_GFX_REG_ADDR) {
      // vs_1_1 loads the address register rounded to the nearest whole number.
      body += "  a0 = int(floor((" + value + ").x + 0.5));\n";
      return;
    }
    body += "  " + Reg(dst) + Mask(mask) + " = (" + value + ")" + Mask(mask) + ";\n";
  }

  // Each case must advance i by exactly its operand count, or the next operand would be read as an
  // opcode. Operands are read straight from the stream, so an instruction must be there in full.
  // Returns false for an unknown opcode, an unknown register type or a stream with no end token.
  bool Run() {
    uint32_t i = 1;
    while (i < count) {
      uint32_t t = tokens[i++];
      if (t == HOST_GFX_SHADER_END) return !failed;
      uint32_t op = t & 0xFFFF;
      auto at = [&](uint32_t k) { return tokens[i + k]; };
      switch (op) {
        case HOST_GFX_OP_NOP: break;
        case HOST_GFX_OP_COMMENT: i += t >> 16 & 0x7FFF; break;
        case HOST_GFX_OP_DCL: {
          // The first operand holds the usage in its low 5 bits and the usage index in bits 16 to
          // 19; the second names the input register.
          uint32_t usage = at(0) & 31, index = at(0) >> 16 & 15, n = HostGfxRegNumber(at(1));
          int location = HostGfxGlAttribLocation(usage, index);
          inputs |= 1u << n;
          // An input no vertex can feed reads as zero.
          if (location < 0) decls += "const vec4 aV" + Num(n) + " = vec4(0.0);\n";
          else decls += "layout(location = " + Num(uint32_t(location)) + ") in vec4 aV" + Num(n) + ";\n";
          i += 2;
          break;
        }
        // Skipped, because Defs has already collected the values.
        case HOST_GFX_OP_DEF: i += 5; break;
        case HOST_GFX_OP_MOV: Write(at(0), Src(at(1))); i += 2; break;
        // Scalar instructions read the fourth component of the swizzled source, so c3.x, written
        // as uC[3].xxxx.w, reads x.
        case HOST_GFX_OP_RCP: Write(at(0), "vec4(Rcp(" + Src(at(1)) + ".w))"); i += 2; break;
        case HOST_GFX_OP_RSQ: Write(at(0), "vec4(Rcp(sqrt(abs(" + Src(at(1)) + ".w))))"); i += 2; break;
        case HOST_GFX_OP_EXP: Write(at(0), "vec4(exp2(" + Src(at(1)) + ".w))"); i += 2; break;
        case HOST_GFX_OP_LOG: Write(at(0), "vec4(log2(abs(" + Src(at(1)) + ".w)))"); i += 2; break;
        case HOST_GFX_OP_EXPP: Write(at(0), "Expp(" + Src(at(1)) + ".w)"); i += 2; break;
        case HOST_GFX_OP_LOGP: Write(at(0), "Logp(" + Src(at(1)) + ".w)"); i += 2; break;
        case HOST_GFX_OP_FRC: Write(at(0), "fract(" + Src(at(1)) + ")"); i += 2; break;
        case HOST_GFX_OP_LIT: Write(at(0), "Lit(" + Src(at(1)) + ")"); i += 2; break;
        case HOST_GFX_OP_ADD: Write(at(0), Src(at(1)) + " + " + Src(at(2))); i += 3; break;
        case HOST_GFX_OP_SUB: Write(at(0), Src(at(1)) + " - " + Src(at(2))); i += 3; break;
        case HOST_GFX_OP_MUL: Write(at(0), Src(at(1)) + " * " + Src(at(2))); i += 3; break;
        case HOST_GFX_OP_MIN: Write(at(0), "Min(" + Src(at(1)) + ", " + Src(at(2)) + ")"); i += 3; break;
        case HOST_GFX_OP_MAX: Write(at(0), "Max(" + Src(at(1)) + ", " + Src(at(2)) + ")"); i += 3; break;
        // Converting the comparison's booleans to a vec4 gives 1.0 for true and 0.0 for false.
        case HOST_GFX_OP_SLT: Write(at(0), "vec4(lessThan(" + Src(at(1)) + ", " + Src(at(2)) + "))"); i += 3; break;
        case HOST_GFX_OP_SGE:
          Write(at(0), "vec4(greaterThanEqual(" + Src(at(1)) + ", " + Src(at(2)) + "))");
          i += 3;
          break;
        case HOST_GFX_OP_DP3: Write(at(0), "vec4(dot(" + Src(at(1)) + ".xyz, " + Src(at(2)) + ".xyz))"); i += 3; break;
        case HOST_GFX_OP_DP4: Write(at(0), "vec4(dot(" + Src(at(1)) + ", " + Src(at(2)) + "))"); i += 3; break;
        case HOST_GFX_OP_DST: Write(at(0), "Dst(" + Src(at(1)) + ", " + Src(at(2)) + ")"); i += 3; break;
        case HOST_GFX_OP_MAD:
          Write(at(0), Src(at(1)) + " * " + Src(at(2)) + " + " + Src(at(3)));
          i += 4;
          break;
        case HOST_GFX_OP_M4X4: case HOST_GFX_OP_M4X3: case HOST_GFX_OP_M3X4: case HOST_GFX_OP_M3X3:
        case HOST_GFX_OP_M3X2: {
          uint32_t rows = op == HOST_GFX_OP_M4X4 || op == HOST_GFX_OP_M3X4 ? 4 : op == HOST_GFX_OP_M3X2 ? 2 : 3;
          bool three = op == HOST_GFX_OP_M3X4 || op == HOST_GFX_OP_M3X3 || op == HOST_GFX_OP_M3X2;
          // The rows are gathered into one vec4 and assigned once, so the destination may also be
          // the source vector: no row sees a component already overwritten.
          std::string v = "vec4(";
          for (uint32_t k = 0; k < 4; ++k) {
            if (k) v += ", ";
            if (k >= rows) v += "0.0";
            else if (three) v += "dot(" + Src(at(1)) + ".xyz, " + Row(at(2), k) + ".xyz)";
            else v += "dot(" + Src(at(1)) + ", " + Row(at(2), k) + ")";
          }
          // The matrix writes only its rows' components.
          uint32_t mask = (at(0) >> 16 & 15) & ((1u << rows) - 1);
          // With no component left nothing is emitted, since a bare "." is not valid GLSL.
          // Otherwise the reduced mask goes back into bits 16 to 19 of the destination token.
          if (mask) Write((at(0) & ~(15u << 16)) | mask << 16, v + ")");
          i += 3;
          break;
        }
        default: return false;   // what the validator lets through is all above
      }
    }
    return false;
  }
};

// ---- ps_1_1 --------------------------------------------------------------------------

struct PixelWriter {
  const uint32_t* tokens = nullptr;
  uint32_t count = 0;
  std::string body;
  std::map<uint32_t, std::string> defs;
  bool failed = false;
  uint32_t pad[3] = {};   // the texture registers of pending texm3x2pad / texm3x3pad rows
  uint32_t pads = 0;

  // Constants have no relative form here, so each is either a def literal or a uniform.
  std::string Reg(uint32_t t) {
    uint32_t type = HostGfxRegType(t), n = HostGfxRegNumber(t);
    switch (type) {
      case HOST_GFX_REG_TEMP: return "r" + Num(n);
      case HOST_GFX_REG_INPUT: return n == 0 ? "vD0" : "vD1";
      case HOST_GFX_REG_CONST: return defs.count(n) ? "kD" + Num(n) : "uPc[" + Num(n) + "]";
      case HOST_GFX_REG_TEXTURE: return "t" + Num(n);
      default: failed = true; return "r0";
    }
  }
  std::string Src(uint32_t t) {
    std::string s = Reg(t) + Swizzle(t >> 16 & 0xFF);
    // The modifier rewrites the whole operand after the swizzle. Case 4, for example, spreads 0 to
    // 1 over -1 to 1, turning 0.75 into 0.5.
    switch (t >> 24 & 15) {
      case 1: return "(-" + s + ")";
      case 2: return "(" + s + " - 0.5)";
      case 3: return "(0.5 - " + s + ")";
      case 4: return "(2.0 * " + s + " - 1.0)";
      case 5: return "(1.0 - 2.0 * " + s + ")";
      case 6: return "(1.0 - " + s + ")";
      case 7: return "(2.0 * " + s + ")";
      case 8: return "(-2.0 * " + s + ")";
      default: return s;
    }
  }
  // Results keep the range the platform's ps_1_1 registers hold: -1 to 1.
  void Write(uint32_t dst, const std::string& value) {
    // The mask is in bits 16 to 19, saturation in bit 20 and the scale in bits 24 to 27, where 15
    // is -1 in four bits and halves.
    uint32_t mask = dst >> 16 & 15, sat = dst >> 20 & 1, shift = dst >> 24 & 15;
    std::string v = "(" + value + ")";
    if (shift == 1) v = "(" + v + " * 2.0)";
    else if (shift == 2) v = "(" + v + " * 4.0)";
    else if (shift == 15) v = "(" + v + " * 0.5)";
    // Clamping follows scaling, so 0.75 doubled is 1.5 and is stored as 1.0.
    v = sat ? "clamp(" + v + ", 0.0, 1.0)" : "clamp(" + v + ", -1.0, 1.0)";
    body += "  " + Reg(dst) + Mask(mask) + " = " + v + Mask(mask) + ";\n";
  }
  std::string Coord(uint32_t n) { return "vT" + Num(n); }
  // `coord` must be a vec4 expression, because the generated functions take a vec4 for 2D and cube
  // textures alike.
  std::string Sample(uint32_t stage, const std::string& coord) {
    return "Sample" + Num(stage) + "(" + coord + ")";
  }

  // Advances through the stream as the vertex version does, but also tracks matrix rows across
  // instructions: pad instructions queue a row, and the instruction that completes the matrix uses
  // them up.
  bool Run() {
    uint32_t i = 1;
    while (i < count) {
      uint32_t t = tokens[i++];
      if (t == HOST_GFX_SHADER_END) return !failed;
      uint32_t op = t & 0xFFFF;
      auto at = [&](uint32_t k) { return tokens[i + k]; };
      // Masking with 3 keeps texture register numbers within t0 to t3.
      auto tn = [&](uint32_t k) { return HostGfxRegNumber(at(k)) & 3; };
      switch (op) {
        case HOST_GFX_OP_NOP: break;
        case HOST_GFX_OP_COMMENT: i += t >> 16 & 0x7FFF; break;
        case HOST_GFX_OP_DEF: i += 5; break;
        case HOST_GFX_OP_TEX:
          body += "  t" + Num(tn(0)) + " = " + Sample(tn(0), Coord(tn(0))) + ";\n";
          i += 1;
          break;
        case HOST_GFX_OP_TEXCOORD:
          body += "  t" + Num(tn(0)) + " = vec4(clamp(" + Coord(tn(0)) + ".xyz, 0.0, 1.0), 1.0);\n";
          i += 1;
          break;
        case HOST_GFX_OP_TEXKILL:
          // The test is on the interpolated coordinate, not on the t register; one negative
          // component among x, y and z is enough to drop the pixel.
          body += "  if (any(lessThan(" + Coord(tn(0)) + ".xyz, vec3(0.0)))) discard;\n";
          i += 1;
          break;
        case HOST_GFX_OP_TEXBEM: case HOST_GFX_OP_TEXBEML: {
          uint32_t d = tn(0), s = tn(1);
          // The source texel's x and y move the coordinate through a 2 x 2 matrix: u gains m.x *
          // s.x + m.z * s.y, and v gains m.y * s.x + m.w * s.y.
          std::string c = Coord(d) + ".xy + uBump[" + Num(d) + "].xy * t" + Num(s) + ".x + uBump[" + Num(d) +
                          "].zw * t" + Num(s) + ".y";
          body += "  t" + Num(d) + " = " + Sample(d, "vec4(" + c + ", 0.0, 1.0)") + ";\n";
          // The L form also scales the sampled colour by the source's z times a scale plus an
          // offset, limited to 0 to 1; alpha is untouched.
          if (op == HOST_GFX_OP_TEXBEML)
            body += "  t" + Num(d) + ".rgb *= clamp(t" + Num(s) + ".z * uBumpL[" + Num(d) + "].x + uBumpL[" + Num(d) +
                    "].y, 0.0, 1.0);\n";
          i += 2;
          break;
        }
        case HOST_GFX_OP_TEXREG2AR: case HOST_GFX_OP_TEXREG2GB: {
          std::string s = "t" + Num(tn(1));
          // Two components of an earlier texel become the coordinates: w and x for the AR form, y
          // and z for GB.
          std::string c = op == HOST_GFX_OP_TEXREG2AR ? s + ".w, " + s + ".x" : s + ".y, " + s + ".z";
          body += "  t" + Num(tn(0)) + " = " + Sample(tn(0), "vec4(" + c + ", 0.0, 1.0)") + ";\n";
          i += 2;
          break;
        }
        case HOST_GFX_OP_TEXM3X2PAD: case HOST_GFX_OP_TEXM3X3PAD:
          // Remembers which stage produced the row, because the closing instruction needs that
          // number for the name of m and, in the vspec form, for the eye vector.
          if (pads < 2) pad[pads++] = tn(0);
          body += "  float m" + Num(tn(0)) + " = dot(" + Coord(tn(0)) + ".xyz, t" + Num(tn(1)) + ".xyz);\n";
          i += 2;
          break;
        case HOST_GFX_OP_TEXM3X2TEX: case HOST_GFX_OP_TEXM3X3TEX: case HOST_GFX_OP_TEXM3X3SPEC:
        case HOST_GFX_OP_TEXM3X3VSPEC: {
          uint32_t d = tn(0), n = tn(1);
          bool two = op == HOST_GFX_OP_TEXM3X2TEX;
          // A 3 x 2 matrix needs exactly one queued row and a 3 x 3 matrix two; the closing
          // instruction supplies the last row itself.
          if (pads != (two ? 1u : 2u)) return false;
          std::string last = "dot(" + Coord(d) + ".xyz, t" + Num(n) + ".xyz)";
          std::string v = two ? "vec4(m" + Num(pad[0]) + ", " + last + ", 0.0, 1.0)"
                              : "vec4(m" + Num(pad[0]) + ", m" + Num(pad[1]) + ", " + last + ", 1.0)";
          if (op == HOST_GFX_OP_TEXM3X3SPEC || op == HOST_GFX_OP_TEXM3X3VSPEC) {
            // The eye vector: a constant, or the w of the three rows.
            std::string eye = op == HOST_GFX_OP_TEXM3X3SPEC
                                  ? "uPc[" + Num(HostGfxRegNumber(at(2)) & 7) + "].xyz"
                                  : "vec3(" + Coord(pad[0]) + ".w, " + Coord(pad[1]) + ".w, " + Coord(d) + ".w)";
            // Reflects the eye vector about the normal and looks up the result. Dividing by dot(n,
            // n) means the normal need not be of unit length: n = (0, 0, 2) and eye = (0, 0, 1)
            // give 2 * 2 / 4 * n - eye = (0, 0, 1).
            body += "  vec3 n" + Num(d) + " = " + v + ".xyz;\n";
            v = "vec4(2.0 * dot(n" + Num(d) + ", " + eye + ") / dot(n" + Num(d) + ", n" + Num(d) + ") * n" + Num(d) +
                " - " + eye + ", 1.0)";
          }
          body += "  t" + Num(d) + " = " + Sample(d, v) + ";\n";
          // The next matrix starts with no queued rows.
          pads = 0;
          // Only the spec form has a third operand, the constant with the eye vector.
          i += op == HOST_GFX_OP_TEXM3X3SPEC ? 3 : 2;
          break;
        }
        case HOST_GFX_OP_MOV: Write(at(0), Src(at(1))); i += 2; break;
        case HOST_GFX_OP_ADD: Write(at(0), Src(at(1)) + " + " + Src(at(2))); i += 3; break;
        case HOST_GFX_OP_SUB: Write(at(0), Src(at(1)) + " - " + Src(at(2))); i += 3; break;
        case HOST_GFX_OP_MUL: Write(at(0), Src(at(1)) + " * " + Src(at(2))); i += 3; break;
        case HOST_GFX_OP_DP3: Write(at(0), "vec4(dot(" + Src(at(1)) + ".xyz, " + Src(at(2)) + ".xyz))"); i += 3; break;
        case HOST_GFX_OP_MAD: Write(at(0), Src(at(1)) + " * " + Src(at(2)) + " + " + Src(at(3))); i += 4; break;
        case HOST_GFX_OP_LRP:
          // mix takes its weight last while the instruction has it first. A weight of 0.25 gives a
          // quarter of the second source and three quarters of the third.
          Write(at(0), "mix(" + Src(at(3)) + ", " + Src(at(2)) + ", " + Src(at(1)) + ")");
          i += 4;
          break;
        case HOST_GFX_OP_CND:
          // ps_1_1 chooses on r0.a alone.
          Write(at(0), "(r0.a > 0.5 ? " + Src(at(2)) + " : " + Src(at(3)) + ")");
          i += 4;
          break;
        default: return false;
      }
    }
    return false;
  }
};

// ---- Shared fragment parts ----------------------------------------------------------

// Uniforms, samplers and one sampling function per stage. A stage without
// a texture samples as opaque black.
std::string FragmentHead(const HostGfxGlProgramKey& key) {
  // Every fragment program declares the same uniforms, whether it uses them or not, so a single
  // set of names serves them all.
  std::string s = "#version 330 core\n";
  s += kVaryingsIn;
  s += "uniform sampler2D uTex2d[8];\nuniform samplerCube uTexCube[8];\n"
       "uniform vec4 uFactor;\nuniform vec4 uFogColor;\nuniform float uAlphaRef;\n"
       "uniform vec4 uBump[8];\nuniform vec2 uBumpL[8];\nuniform vec4 uPc[8];\nuniform vec4 uStageConst[8];\n"
       "out vec4 oColor;\n";
  // One function per stage, with the index written out as a literal, because GLSL 3.30 allows
  // sampler arrays to be indexed by constant expressions only.
  for (uint32_t i = 0; i < HOST_GFX_STAGES; ++i) {
    uint32_t kind = key.texKind[i];
    s += "vec4 Sample" + Num(i) + "(vec4 c) {\n";
    if (kind == 1) s += "  return texture(uTex2d[" + Num(i) + "], c.xy);\n";
    else if (kind == 2) s += "  return texture(uTexCube[" + Num(i) + "], c.xyz);\n";
    else s += "  return vec4(0.0, 0.0, 0.0, 1.0);\n";
    s += "}\n";
  }
  return s;
}

// Vertex fog, the alpha test, and the colour written.
std::string FragmentTail(const HostGfxGlProgramKey& key) {
  // Expects a vec4 named c in scope and closes the main function that the caller opened. Fog
  // changes only rgb, so it does not affect the alpha test after it.
  std::string s;
  if (key.fog) s += "  c.rgb = mix(uFogColor.rgb, c.rgb, clamp(vFog, 0.0, 1.0));\n";
  if (key.alphaFunc != HOST_GFX_CMP_ALWAYS) {
    static const char* const kCompare[] = {"true", "false", "a < r", "a == r", "a <= r", "a > r", "a != r", "a >= r"};
    // The table is indexed by the compare function. A value outside 1 to 7 picks entry 0, "true",
    // and drops nothing. As alpha is rounded to 0 to 255, 0.5 becoming 128, uAlphaRef must be on
    // that scale too.
    uint32_t f = key.alphaFunc >= 1 && key.alphaFunc <= 7 ? key.alphaFunc : 0;
    // The platform compares 8-bit alphas.
    s += "  { float a = floor(c.a * 255.0 + 0.5), r = uAlphaRef;\n    if (!(" + std::string(kCompare[f]) +
         ")) discard; }\n";
  }
  s += "  oColor = c;\n}\n";
  return s;
}

// ---- The texture-stage pipeline --------------------------------------------------------

std::string Arg(uint32_t a, uint32_t stage, bool alpha) {
  // The low four bits choose the source, 0x20 spreads its alpha over the components and 0x10
  // inverts it, in that order: a texture argument with both becomes "(1.0 - vec4(tex.a))". The
  // alpha form skips the spreading because only .a of the result is used.
  std::string v;
  switch (a & 15) {
    case HOST_GFX_TA_DIFFUSE: v = "vD0"; break;
    case HOST_GFX_TA_CURRENT: v = "cur"; break;
    case HOST_GFX_TA_TEXTURE: v = "tex"; break;
    case HOST_GFX_TA_TFACTOR: v = "uFactor"; break;
    case HOST_GFX_TA_SPECULAR: v = "vD1"; break;
    case HOST_GFX_TA_TEMP: v = "tmp"; break;
    case 6: v = "uStageConst[" + Num(stage) + "]"; break;
    default: v = "vD0"; break;
  }
  if ((a & 0x20) && !alpha) v = "vec4(" + v + ".a)";
  if (a & 0x10) v = "(1.0 - " + v + ")";
  return v;
}

// One operation on the stage's arguments; `alpha` picks the alpha forms.
std::string Operation(uint32_t op, const std::string& a0, const std::string& a1, const std::string& a2, bool alpha) {
  // Returns a vec4 expression whose result is clamped by StagePipeline, so most cases leave
  // overshoot alone. Arguments from Arg are single terms or parenthesised, which lets them be
  // joined without further brackets.
  switch (op) {
    case 2: return a1;
    case 3: return a2;
    case 4: return a1 + " * " + a2;
    case 5: return a1 + " * " + a2 + " * 2.0";
    case 6: return a1 + " * " + a2 + " * 4.0";
    case 7: return a1 + " + " + a2;
    case 8: return a1 + " + " + a2 + " - 0.5";
    case 9: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case 10: return a1 + " - " + a2;
    // The sum less the product: 0.5 and 0.5 give 0.5 + 0.5 * 0.5 = 0.75.
    case 11: return a1 + " + " + a2 + " * (1.0 - " + a1 + ")";
    case 12: return "mix(" + a2 + ", " + a1 + ", vD0.a)";
    case 13: return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case 14: return "mix(" + a2 + ", " + a1 + ", uFactor.a)";
    case 15: return a1 + " + " + a2 + " * (1.0 - tex.a)";
    case 16: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case 17: return a1;   // premodulate: this stage's own result
    // This form and the next three combine one argument's alpha with colours, which has no meaning
    // for the alpha channel, so there they return the first argument.
    case 18: return alpha ? a1 : "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, 0.0)";
    case 19: return alpha ? a1 : "vec4(" + a1 + ".rgb * " + a2 + ".rgb + " + a1 + ".a, 0.0)";
    case 20: return alpha ? a1 : "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, 0.0)";
    case 21: return alpha ? a1 : "vec4((1.0 - " + a1 + ".rgb) * " + a2 + ".rgb + " + a1 + ".a, 0.0)";
    // The arguments are vectors packed into 0 to 1. Two copies of (0.5, 0.5, 1.0) unpack to (0, 0,
    // 0.5) each and give 4 * 0.25 = 1.
    case 24: return "vec4(clamp(4.0 * dot((" + a1 + ").rgb - 0.5, (" + a2 + ").rgb - 0.5), 0.0, 1.0))";
    case 25: return a0 + " + " + a1 + " * " + a2;
    case 26: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return "cur";   // the bump operations leave the colour as it is
  }
}

// Writes the stages out in order. cur carries the running colour from stage to stage, starting as
// the diffuse colour, and tmp is a second register that a stage may write instead.
std::string StagePipeline(const HostGfxGlProgramKey& key) {
  std::string s = FragmentHead(key);
  s += "void main() {\n  vec4 cur = vD0, tmp = vec4(0.0), tex;\n";
  for (uint32_t i = 0; i < key.stages; ++i) {
    const HostGfxGlStage& st = key.stage[i];
    std::string coord = "vT" + Num(st.coordIndex);
    // A count of 3 gives "(vT0 / vT0.z)" for coordinate set 0.
    if (st.projected) {
      // Divided by the last coordinate the count names (w for any other count).
      const char* last = st.projectCount == 2 ? ".y" : st.projectCount == 3 ? ".z" : ".w";
      coord = "(" + coord + " / " + coord + last + ")";
    }
    if (i > 0 && key.stage[i - 1].colorOp >= 22 && key.stage[i - 1].colorOp <= 23) {
      // The previous stage's bump map moves these coordinates by its 2 x 2 matrix.
      std::string p = Num(i - 1);
      coord = "vec4(" + coord + ".xy + uBump[" + p + "].xy * bump.x + uBump[" + p + "].zw * bump.y, " + coord +
              ".zw)";
    }
    s += "  tex = Sample" + Num(i) + "(" + coord + ");\n";
    // The luminance form also dims this stage's texel, using the z saved from the previous stage.
    if (i > 0 && key.stage[i - 1].colorOp == 23)
      s += "  tex.rgb *= clamp(bump.z * uBumpL[" + Num(i - 1) + "].x + uBumpL[" + Num(i - 1) + "].y, 0.0, 1.0);\n";
    // Saved for the next stage, whose own sample will overwrite tex.
    if (st.colorOp == 22 || st.colorOp == 23) s += "  vec3 bump = tex.xyz;\n";
    std::string c = Operation(st.colorOp, Arg(st.colorArg[0], i, false), Arg(st.colorArg[1], i, false),
                              Arg(st.colorArg[2], i, false), false);
    // A disabled alpha operation passes on the alpha of cur, even when the stage writes to tmp.
    std::string a = st.alphaOp == HOST_GFX_TOP_DISABLE
                        ? "cur"
                        : Operation(st.alphaOp, Arg(st.alphaArg[0], i, true), Arg(st.alphaArg[1], i, true),
                                    Arg(st.alphaArg[2], i, true), true);
    std::string result = st.toTemp ? "tmp" : "cur";
    // Colour and alpha are both computed before the result is assigned, so the alpha expression
    // still sees the old cur. The inner braces keep this c apart from the final one.
    s += "  { vec4 c = " + c + "; vec4 a = " + a + ";\n    " + result +
         " = clamp(vec4(c.rgb, a.a), 0.0, 1.0); }\n";
  }
  s += "  vec4 c = cur;\n";
  // Specular is added once, after the last stage and before the fog in FragmentTail.
  if (key.specular) s += "  c.rgb = clamp(c.rgb + vD1.rgb, 0.0, 1.0);\n";
  return s + FragmentTail(key);
}

}  // namespace

// Builds the part of the key that describes the stages; HostGfxGlSetCommonKey fills in the rest.
HostGfxGlProgramKey HostGfxGlStageKey(const HostGfxDrawState& s, const uint32_t texKinds[HOST_GFX_STAGES]) {
  HostGfxGlProgramKey key{};
  for (uint32_t i = 0; i < HOST_GFX_STAGES; ++i) {
    const auto& ts = s.stageStates[i];
    // The first disabled stage ends the chain: with stages 0, 1 and 3 enabled and 2 disabled, the
    // count is 2. Later stages stay zero in the key, so leftover states there do not make a
    // different key.
    if (ts[HOST_GFX_TSS_COLOROP] == HOST_GFX_TOP_DISABLE) break;
    HostGfxGlStage& st = key.stage[i];
    st.colorOp = uint8_t(ts[HOST_GFX_TSS_COLOROP]);
    st.alphaOp = uint8_t(ts[HOST_GFX_TSS_ALPHAOP]);
    st.colorArg[0] = uint8_t(ts[HOST_GFX_TSS_COLORARG0]);
    st.colorArg[1] = uint8_t(ts[HOST_GFX_TSS_COLORARG1]);
    st.colorArg[2] = uint8_t(ts[HOST_GFX_TSS_COLORARG2]);
    st.alphaArg[0] = uint8_t(ts[HOST_GFX_TSS_ALPHAARG0]);
    st.alphaArg[1] = uint8_t(ts[HOST_GFX_TSS_ALPHAARG1]);
    st.alphaArg[2] = uint8_t(ts[HOST_GFX_TSS_ALPHAARG2]);
    st.coordIndex = uint8_t(ts[HOST_GFX_TSS_TEXCOORDINDEX] & 7);
    uint32_t ttff = ts[HOST_GFX_TSS_TEXTURETRANSFORMFLAGS];
    // Bit 0x100 asks for projection and the low byte is the count: 0x103 divides by the third
    // coordinate.
    st.projected = (ttff & 0x100) != 0;
    st.projectCount = uint8_t(ttff & 0xFF);
    st.toTemp = ts[HOST_GFX_TSS_RESULTARG] == HOST_GFX_TA_TEMP;
    key.texKind[i] = uint8_t(texKinds[i]);
    key.stages = i + 1;
  }
  return key;
}

// Sets the fields that apply with or without a pixel shader.
void HostGfxGlSetCommonKey(const HostGfxDrawState& s, HostGfxGlProgramKey* key) {
  key->fog = s.renderStates[HOST_GFX_RS_FOGENABLE] != 0;
  key->specular = s.renderStates[HOST_GFX_RS_SPECULARENABLE] != 0;
  key->alphaFunc = uint8_t(s.renderStates[HOST_GFX_RS_ALPHATESTENABLE] ? s.renderStates[HOST_GFX_RS_ALPHAFUNC]
                                                                          : HOST_GFX_CMP_ALWAYS);
  // With the test off, or with a function out of range, the key says always, for which
  // FragmentTail emits no test.
  if (key->alphaFunc == 0 || key->alphaFunc > HOST_GFX_CMP_ALWAYS) key->alphaFunc = HOST_GFX_CMP_ALWAYS;
}

// Without a pixel shader the source comes from the stage states in the key; with one, the key
// still decides the sampler kinds, fog and alpha test. Returns an empty string if the stream
// cannot be translated.
std::string HostGfxGlFragmentSource(const HostGfxGlProgramKey& key, const HostGfxShader* pixel) {
  if (!pixel) return StagePipeline(key);
  PixelWriter w;
  w.tokens = pixel->tokens.data(), w.count = uint32_t(pixel->tokens.size());
  // Must come before Run, as the writer chooses between literal and uniform while translating.
  w.defs = Defs(w.tokens, w.count);
  if (!w.Run()) return {};
  std::string s = FragmentHead(key) + DefDecls(w.defs);
  s += "void main() {\n  vec4 r0 = vec4(0.0), r1 = vec4(0.0), t0 = vec4(0.0), t1 = vec4(0.0), t2 = vec4(0.0), "
       "t3 = vec4(0.0);\n";
  s += w.body;
  // The shader's result is whatever r0 holds at the end. Registers may hold -1 to 1, so negative
  // values are cut off here.
  s += "  vec4 c = clamp(r0, 0.0, 1.0);\n";
  return s + FragmentTail(key);
}

// Bit i of `clipPlanes` turns on plane i; the path for pre-transformed vertices ignores them.
// Returns an empty string if the stream cannot be translated.
std::string HostGfxGlVertexSource(const HostGfxShader* vertex, uint32_t clipPlanes) {
  std::string s = "#version 330 core\n";
  s += kVaryingsOut;
  s += "uniform vec4 uC[256];\nuniform vec4 uClipFix;\n";
  // For rhw 0.5 the generated w is 2, and multiplying ndc by it cancels GL's later division. With
  // a viewport at 0 and 640 wide, x = 319.5 gives 320 / 640 * 2 - 1 = 0.
  if (!vertex) {
    // Pre-transformed vertices: screen pixels (see the executor's viewport
    // uniform); 1 / rhw restores perspective-correct varyings, and the
    // specular alpha is the fog factor.
    s += "uniform vec4 uViewport;\n"
         "layout(location = 0) in vec4 aPosition;\nlayout(location = 1) in vec4 aD0;\n"
         "layout(location = 2) in vec4 aD1;\nlayout(location = 3) in vec4 aT0;\nlayout(location = 4) in vec4 aT1;\n"
         "layout(location = 5) in vec4 aT2;\nlayout(location = 6) in vec4 aT3;\nlayout(location = 7) in vec4 aT4;\n"
         "layout(location = 8) in vec4 aT5;\nlayout(location = 9) in vec4 aT6;\nlayout(location = 10) in vec4 aT7;\n"
         "void main() {\n"
         "  float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;\n"
         "  vec2 ndc = (aPosition.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;\n"
         "  float z = uClipFix.z != 0.0 ? aPosition.z * 2.0 - 1.0 : aPosition.z;\n"
         "  gl_Position = vec4(ndc * w, z * w, w);\n"
         "  vD0 = aD0;\n  vD1 = aD1;\n  vFog = aD1.a;\n"
         "  vT0 = aT0; vT1 = aT1; vT2 = aT2; vT3 = aT3; vT4 = aT4; vT5 = aT5; vT6 = aT6; vT7 = aT7;\n"
         "}\n";
    return s;
  }
  VertexWriter w;
  w.tokens = vertex->tokens.data(), w.count = uint32_t(vertex->tokens.size());
  w.defs = Defs(w.tokens, w.count);
  if (!w.Run()) return {};
  // Distances up to the last plane on; one below it that is off is 0 (kept),
  // since a driver may clip by every distance written.
  const uint32_t distances = uint32_t(std::bit_width(clipPlanes & ((1u << HOST_GFX_CLIP_PLANES) - 1)));
  if (distances)
    s += "uniform vec4 uClipPlane[" + Num(HOST_GFX_CLIP_PLANES) + "];\nout float gl_ClipDistance[" + Num(distances) +
         "];\n";
  s += w.decls + DefDecls(w.defs);
  // Relative reads see the def literals too; outside the file they read zero.
  s += "vec4 C(int i) {\n";
  // One test per def constant, placed ahead of the uniform lookup so that the literal wins.
  for (const auto& [n, v] : w.defs) s += "  if (i == " + Num(n) + ") return kD" + Num(n) + ";\n";
  s += "  return i >= 0 && i < 256 ? uC[i] : vec4(0.0);\n}\n";
  // The helpers stand in for instructions with no direct GLSL match. Expp(2.5) gives (4, 0.5,
  // about 5.657, 1), and Logp(6) gives (2, 1.5, about 2.585, 1). Lit calls pow only for a positive
  // base, since GLSL leaves other cases undefined. In main, registers and outputs start with set
  // values, so a shader that does not write oFog gets 1, no fog.
  s += R"(
float Rcp(float x) { return x == 1.0 ? 1.0 : 1.0 / x; }
vec4 Min(vec4 a, vec4 b) { return mix(a, b, vec4(greaterThanEqual(a, b))); }
vec4 Max(vec4 a, vec4 b) { return mix(b, a, vec4(greaterThanEqual(a, b))); }
vec4 Expp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }
vec4 Logp(float x) {
  float v = abs(x);
  if (v == 0.0) return vec4(-1.0 / 0.0, 1.0, -1.0 / 0.0, 1.0);
  float e = floor(log2(v));
  return vec4(e, v / exp2(e), log2(v), 1.0);
}
vec4 Lit(vec4 s) {
  float p = clamp(s.w, -127.9961, 127.9961);
  return vec4(1.0, max(s.x, 0.0), s.x > 0.0 && s.y > 0.0 ? pow(s.y, p) : 0.0, 1.0);
}
vec4 Dst(vec4 a, vec4 b) { return vec4(1.0, a.y * b.y, a.z, b.w); }
void main() {
  int a0 = 0;
  vec4 r0 = vec4(0.0), r1 = vec4(0.0), r2 = vec4(0.0), r3 = vec4(0.0), r4 = vec4(0.0), r5 = vec4(0.0);
  vec4 r6 = vec4(0.0), r7 = vec4(0.0), r8 = vec4(0.0), r9 = vec4(0.0), r10 = vec4(0.0), r11 = vec4(0.0);
  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oFog = vec4(1.0), oPts = vec4(1.0), oD0 = vec4(0.0), oD1 = vec4(0.0);
  vec4 oT0 = vec4(0.0, 0.0, 0.0, 1.0), oT1 = oT0, oT2 = oT0, oT3 = oT0, oT4 = oT0, oT5 = oT0, oT6 = oT0, oT7 = oT0;
)";
  // Inputs copied into writable names the translation reads.
  for (uint32_t n = 0; n < 16; ++n)
    if (w.inputs >> n & 1) s += "  vec4 v" + Num(n) + " = aV" + Num(n) + ";\n";
  // Order matters: the body computes oPos, kClipFix declares p from it, and the clip distances
  // then use p.
  s += w.body;
  s += kClipFix;
  // The planes are in Direct3D's clip space: they meet the position before
  // it is turned into GL's.
  for (uint32_t i = 0; i < distances; ++i)
    s += "  gl_ClipDistance[" + Num(i) + "] = " +
         (clipPlanes >> i & 1 ? "dot(p, uClipPlane[" + Num(i) + "])" : std::string("0.0")) + ";\n";
  // Colours and fog are saturated before interpolation; texture coordinates pass through
  // unlimited.
  s += "  vD0 = clamp(oD0, 0.0, 1.0);\n  vD1 = clamp(oD1, 0.0, 1.0);\n  vFog = clamp(oFog.x, 0.0, 1.0);\n"
       "  vT0 = oT0; vT1 = oT1; vT2 = oT2; vT3 = oT3; vT4 = oT4; vT5 = oT5; vT6 = oT6; vT7 = oT7;\n"
       "}\n";
  return s;
}

// Translates a bare token array by wrapping a copy in a temporary shader. A pixel stream gets a
// default key, so its samples read as opaque black; a vertex stream gets the default clip planes.
// Returns an empty string for no tokens or a failed translation.
std::string HostGfxGlShaderSource(const uint32_t* tokens, uint32_t count, bool pixel) {
  if (!tokens || count == 0) return {};
  HostGfxShader shader;
  shader.tokens.assign(tokens, tokens + count);
  return pixel ? HostGfxGlFragmentSource(HostGfxGlProgramKey{}, &shader) : HostGfxGlVertexSource(&shader);
}

// Tests only whether the stream can be translated; the GLSL is not compiled and no GL call is
// made.
bool CHostGfxGl::CanRun(const uint32_t* tokens, uint32_t count, bool pixel) {
  return !HostGfxGlShaderSource(tokens, count, pixel).empty();
}
