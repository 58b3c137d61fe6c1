/*
 * Executes a vs_1_1 token stream on the CPU for one vertex. Vs11Run decodes each instruction,
 * reads operands through Src, computes the result and stores it through Write, with Reg mapping
 * register tokens to storage. Temporaries and the address register last for one run; inputs,
 * constants and outputs live in the caller's Vs11Io, so constants set by def remain there
 * afterwards. A register that cannot be resolved clears the ok flag, which ends the loop and makes
 * the run fail.
 */
#include "support/shader/Vs11Interpreter.h"

#include "Host/Gfx/HostGfxShaderApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Machine {
  Vs11Io& io;
  Vs11AddressRounding rounding;
  std::array<Vs11Vec, 32> temps{};
  int32_t a0 = 0;
  bool ok = true;

  // Returns null when the register does not exist. Resolving an output for writing also records it
  // in io.written: colour 1 sets bit 3 and texture coordinate 7 sets bit 11.
  Vs11Vec* Reg(uint32_t t, bool write) {
    uint32_t type = HostGfxRegType(t), n = HostGfxRegNumber(t);
    switch (type) {
      case HOST_GFX_REG_TEMP: return n < temps.size() ? &temps[n] : nullptr;
      case HOST_GFX_REG_INPUT: return n < io.inputs.size() ? &io.inputs[n] : nullptr;
      case HOST_GFX_REG_CONST: {
        // Added in 64 bits so that a negative or very large offset is caught by the range check
        // instead of wrapping. c5 with a0 = -3 reads c2; with a0 = -6 the run fails.
        int64_t r = int64_t(n) + (t & HOST_GFX_RELATIVE ? a0 : 0);
        return r >= 0 && r < int64_t(io.constants.size()) ? &io.constants[size_t(r)] : nullptr;
      }
      case HOST_GFX_REG_RASTOUT:
        if (write) io.written |= n == 0 ? 1 : 2;
        return n == 0 ? &io.pos : n == 1 ? &io.fog : nullptr;
      case HOST_GFX_REG_ATTROUT:
        if (n >= 2) return nullptr;
        io.written |= 4u << n;
        return &io.colours[n];
      case HOST_GFX_REG_TEXCRDOUT:
        if (n >= 8) return nullptr;
        io.written |= 16u << n;
        return &io.texcoords[n];
      default: return nullptr;
    }
  }

  Vs11Vec Src(uint32_t t) {
    Vs11Vec* r = Reg(t, false);
    Vs11Vec out;
    if (!r) {
      ok = false;
      return out;
    }
    uint32_t swz = t >> 16 & 0xFF;
    // Each component takes two bits, lowest first: 0xE4 is xyzw and 0x00 repeats x.
    for (int c = 0; c < 4; ++c) out[c] = (*r)[swz >> (2 * c) & 3];
    if ((t >> 24 & 15) == HOST_GFX_SRCMOD_NEG)
      for (float& f : out.v) f = -f;
    return out;
  }

  void Write(uint32_t dst, const Vs11Vec& value) {
    if (HostGfxRegType(dst) == HOST_GFX_REG_ADDR) {
      float f = value[0];
      // Nearest rounds halves upwards, so 2.5 gives 3 and -2.5 gives -2. Floor turns 2.7 into 2.
      a0 = int32_t(rounding == Vs11AddressRounding::Nearest ? std::floor(f + 0.5f) : std::floor(f));
      return;
    }
    Vs11Vec* r = Reg(dst, true);
    if (!r) {
      ok = false;
      return;
    }
    uint32_t mask = dst >> 16 & 15;
    // Unmasked components keep their old value, so a program can fill a register in several
    // instructions.
    for (int c = 0; c < 4; ++c)
      if (mask >> c & 1) (*r)[c] = value[c];
  }

  static float Dot(const Vs11Vec& a, const Vs11Vec& b, int n) {
    float s = 0;
    for (int c = 0; c < n; ++c) s += a[c] * b[c];
    return s;
  }
  static Vs11Vec Splat(float f) { return Vs11Vec{{f, f, f, f}}; }
};

}  // namespace

bool Vs11Run(const uint32_t* tokens, uint32_t count, Vs11Io& io, Vs11AddressRounding rounding) {
  Machine m{io, rounding};
  uint32_t i = 1;
  while (i < count && m.ok) {
    uint32_t t = tokens[i++];
    if (t == HOST_GFX_SHADER_END) return true;
    uint32_t op = t & 0xFFFF;
    // Operand k of the current instruction. Past the end of the stream it yields 0 instead of
    // reading beyond the array.
    auto at = [&](uint32_t k) { return i + k < count ? tokens[i + k] : 0u; };
    switch (op) {
      case HOST_GFX_OP_NOP: break;
      // A comment's length in words sits in the upper half of its token, and its contents must not
      // be decoded as instructions.
      case HOST_GFX_OP_COMMENT: i += t >> 16 & 0x7FFF; break;
      // Declarations have no effect here, as the caller fills inputs by register number.
      case HOST_GFX_OP_DCL: i += 2; break;
      case HOST_GFX_OP_DEF: {
        uint32_t n = HostGfxRegNumber(at(0));
        // Checks that all five operand words are present, because the memcpy reads the stream
        // directly rather than through the bounded helper.
        if (n >= io.constants.size() || i + 5 > count) return false;
        std::memcpy(io.constants[n].v, tokens + i + 1, 16);
        i += 5;
        break;
      }
      case HOST_GFX_OP_MOV: case HOST_GFX_OP_RCP: case HOST_GFX_OP_RSQ: case HOST_GFX_OP_EXP: case HOST_GFX_OP_LOG:
      case HOST_GFX_OP_EXPP: case HOST_GFX_OP_LOGP: case HOST_GFX_OP_FRC: case HOST_GFX_OP_LIT: {
        Vs11Vec a = m.Src(at(1));
        // The scalar instructions take the fourth component after the swizzle, so a source written
        // as .x, with x repeated, supplies x here.
        const float w = a[3];
        if (op == HOST_GFX_OP_RCP) a = Machine::Splat(w == 1.0f ? 1.0f : 1.0f / w);
        if (op == HOST_GFX_OP_RSQ) a = Machine::Splat(1.0f / std::sqrt(std::fabs(w)));
        if (op == HOST_GFX_OP_EXP) a = Machine::Splat(std::exp2(w));
        if (op == HOST_GFX_OP_LOG) a = Machine::Splat(std::log2(std::fabs(w)));
        // An input of 2.5 gives 4, 0.5, about 5.657 and 1.
        if (op == HOST_GFX_OP_EXPP) a = Vs11Vec{{std::exp2(std::floor(w)), w - std::floor(w), std::exp2(w), 1.0f}};
        if (op == HOST_GFX_OP_LOGP) {
          float v = std::fabs(w), e = std::floor(std::log2(v));
          // The sign is dropped first. An input of -10 gives exponent 3, mantissa 1.25, about 3.32
          // and 1.
          a = Vs11Vec{{e, v / std::exp2(e), std::log2(v), 1.0f}};
        }
        // Subtracting the floor keeps the result non-negative: -0.25 becomes 0.75.
        if (op == HOST_GFX_OP_FRC)
          for (float& f : a.v) f -= std::floor(f);
        if (op == HOST_GFX_OP_LIT) {
          // Diffuse and specular factors from N.L (x), N.H (y) and the power (w).
          float p = std::clamp(a[3], -127.9961f, 127.9961f);
          // The specular term needs both x and y above zero. Input (0.5, 0.5, 0, 2) gives (1, 0.5,
          // 0.25, 1).
          a = Vs11Vec{{1.0f, std::max(a[0], 0.0f), a[0] > 0 && a[1] > 0 ? std::pow(a[1], p) : 0.0f, 1.0f}};
        }
        m.Write(at(0), a);
        i += 2;
        break;
      }
      case HOST_GFX_OP_ADD: case HOST_GFX_OP_MUL: case HOST_GFX_OP_MIN: case HOST_GFX_OP_MAX:
      case HOST_GFX_OP_SLT: case HOST_GFX_OP_SGE: case HOST_GFX_OP_DP3: case HOST_GFX_OP_DP4: case HOST_GFX_OP_SUB:
      case HOST_GFX_OP_DST: {
        // Both sources are copies and r is separate, so the destination may be one of the sources.
        Vs11Vec a = m.Src(at(1)), b = m.Src(at(2)), r;
        for (int c = 0; c < 4; ++c) {
          switch (op) {
            case HOST_GFX_OP_ADD: r[c] = a[c] + b[c]; break;
            case HOST_GFX_OP_SUB: r[c] = a[c] - b[c]; break;
            // Builds distance factors: for a distance of 2, a = (_, 4, 4, _) and b = (_, 0.5, _,
            // 0.5) give (1, 2, 4, 0.5).
            case HOST_GFX_OP_DST: r[c] = c == 0 ? 1.0f : c == 1 ? a[1] * b[1] : c == 2 ? a[2] : b[3]; break;
            case HOST_GFX_OP_MUL: r[c] = a[c] * b[c]; break;
            case HOST_GFX_OP_MIN: r[c] = a[c] < b[c] ? a[c] : b[c]; break;
            case HOST_GFX_OP_MAX: r[c] = a[c] >= b[c] ? a[c] : b[c]; break;
            case HOST_GFX_OP_SLT: r[c] = a[c] < b[c] ? 1.0f : 0.0f; break;
            case HOST_GFX_OP_SGE: r[c] = a[c] >= b[c] ? 1.0f : 0.0f; break;
            case HOST_GFX_OP_DP3: r[c] = Machine::Dot(a, b, 3); break;
            default: r[c] = Machine::Dot(a, b, 4); break;
          }
        }
        m.Write(at(0), r);
        i += 3;
        break;
      }
      case HOST_GFX_OP_MAD: {
        Vs11Vec a = m.Src(at(1)), b = m.Src(at(2)), c = m.Src(at(3)), r;
        for (int k = 0; k < 4; ++k) r[k] = a[k] * b[k] + c[k];
        m.Write(at(0), r);
        i += 4;
        break;
      }
      case HOST_GFX_OP_M4X4: case HOST_GFX_OP_M4X3: case HOST_GFX_OP_M3X3: case HOST_GFX_OP_M3X4:
      case HOST_GFX_OP_M3X2: {
        // The first digit of the name is the width of each dot product and the second the number
        // of rows, so M4X3 makes three four-component products.
        int rows = op == HOST_GFX_OP_M4X4 || op == HOST_GFX_OP_M3X4 ? 4 : op == HOST_GFX_OP_M3X2 ? 2 : 3;
        int width = op == HOST_GFX_OP_M4X4 || op == HOST_GFX_OP_M4X3 ? 4 : 3;
        Vs11Vec a = m.Src(at(1)), r;
        // The rows are consecutive registers. Adding k to the token raises its register number, so
        // a matrix at c4 with four rows uses c4 to c7.
        for (int k = 0; k < rows; ++k) r[k] = Machine::Dot(a, m.Src(at(2) + uint32_t(k)), width);
        m.Write(at(0), r);
        i += 3;
        break;
      }
      default: return false;
    }
  }
  // Reached when an operand failed to resolve or the words ran out without an end token.
  return false;
}
