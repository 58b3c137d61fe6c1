/*
 * Executes a ps_1_1 token stream on the CPU, one instruction at a time. Ps11Run decodes each
 * opcode, fetches operands through Src, computes a whole vector and stores it through Write; both
 * helpers find their register with Reg. Temporaries and texture registers last for one run, while
 * colours and constants belong to the caller's Ps11Io and keep what the program changed. A bad
 * register there does not stop the run but makes it return false at the end token, where r0 is
 * also copied to the result.
 */
#include "support/shader/Ps11Interpreter.h"

#include "Host/Gfx/HostGfxShaderApi.h"

#include <algorithm>
#include <cstring>

namespace {

struct PsMachine {
  Ps11Io& io;
  std::array<Ps11Vec, 2> r{};
  std::array<Ps11Vec, 4> t{};
  bool ok = true;

  // Returns null for an unknown register type or a number out of range, which Src and Write turn
  // into a failed run.
  Ps11Vec* Reg(uint32_t token) {
    const uint32_t n = HostGfxRegNumber(token);
    switch (HostGfxRegType(token)) {
      case HOST_GFX_REG_TEMP: return n < 2 ? &r[n] : nullptr;
      case HOST_GFX_REG_INPUT: return n < 2 ? &io.colours[n] : nullptr;
      case HOST_GFX_REG_CONST: return n < 8 ? &io.constants[n] : nullptr;
      case HOST_GFX_REG_TEXTURE: return n < 4 ? &t[n] : nullptr;
      default: return nullptr;
    }
  }
  // Swizzles first, then applies the source modifier to each component. Two bits choose each
  // component, lowest first, so 0xE4 reads xyzw and 0xFF reads w four times. Modifier 4 turns 0.75
  // into 0.5.
  Ps11Vec Src(uint32_t token) {
    const Ps11Vec* p = Reg(token);
    if (!p) {
      ok = false;
      return {};
    }
    Ps11Vec out;
    const uint32_t swizzle = token >> 16 & 0xFF;
    for (int i = 0; i < 4; ++i) {
      const float x = (*p)[int(swizzle >> (2 * i) & 3)];
      float y = x;
      switch (token >> 24 & 15) {
        case 1: y = -x; break;
        case 2: y = x - 0.5f; break;
        case 3: y = 0.5f - x; break;
        case 4: y = 2.0f * x - 1.0f; break;
        case 5: y = 1.0f - 2.0f * x; break;
        case 6: y = 1.0f - x; break;
        case 7: y = 2.0f * x; break;
        case 8: y = -2.0f * x; break;
        default: break;
      }
      out[i] = y;
    }
    return out;
  }
  // Scales before clamping, and changes only the masked components. With shift 2 a value of 0.4
  // becomes 1.6 and is stored as 1; -0.4 is stored as -1, or as 0 with the saturate bit.
  void Write(uint32_t token, const Ps11Vec& value) {
    Ps11Vec* p = Reg(token);
    if (!p) {
      ok = false;
      return;
    }
    const uint32_t mask = token >> 16 & 15, shift = token >> 24 & 15;
    const bool sat = token >> 20 & 1;
    const float scale = shift == 1 ? 2.0f : shift == 2 ? 4.0f : shift == 15 ? 0.5f : 1.0f;
    for (int i = 0; i < 4; ++i)
      if (mask >> i & 1) (*p)[i] = std::clamp(value[i] * scale, sat ? 0.0f : -1.0f, 1.0f);
  }
};

}  // namespace

bool Ps11Run(const uint32_t* tokens, uint32_t count, Ps11Io& io) {
  PsMachine m{io};
  // Word 0 is the version token, so instructions begin at word 1.
  uint32_t i = 1;
  while (i < count) {
    const uint32_t op = tokens[i] & 0xFFFF;
    if (tokens[i] == 0x0000FFFF) {
      io.result = m.r[0];
      return m.ok;
    }
    ++i;
    const uint32_t* a = tokens + i;
    // Operands are the destination, then the sources. The full result is built before the write,
    // so a program may use one register as both.
    auto each = [&](auto f, uint32_t sources) {
      Ps11Vec s[3], out;
      for (uint32_t k = 0; k < sources; ++k) s[k] = m.Src(a[1 + k]);
      for (int c = 0; c < 4; ++c) out[c] = f(s, c);
      m.Write(a[0], out);
      i += 1 + sources;
    };
    switch (op) {
      // The four floats are copied bit for bit and skip the clamp in Write, so a defined constant
      // may lie outside -1..1.
      case HOST_GFX_OP_DEF: {
        Ps11Vec v;
        std::memcpy(v.v, a + 1, sizeof v.v);
        io.constants[HostGfxRegNumber(a[0]) & 7] = v;
        i += 5;
        break;
      }
      case HOST_GFX_OP_TEX:
        m.t[HostGfxRegNumber(a[0]) & 3] = io.samples[HostGfxRegNumber(a[0]) & 3];
        i += 1;
        break;
      case HOST_GFX_OP_TEXBEM: {
        const uint32_t d = HostGfxRegNumber(a[0]) & 3, from = HostGfxRegNumber(a[1]) & 3;
        if (!io.sample) return false;
        const Ps11Vec& b = io.bump[d];
        const Ps11Vec offset = m.t[from];
        // With bump (0.5, 0, 0, 0.5), t(s).xy = (0.2, 0.4) and coordinates (0.1, 0.1), the sampler
        // gets (0.2, 0.3).
        m.t[d] = io.sample(d, io.coords[d][0] + b[0] * offset[0] + b[2] * offset[1],
                           io.coords[d][1] + b[1] * offset[0] + b[3] * offset[1]);
        i += 2;
        break;
      }
      case HOST_GFX_OP_MOV: each([](Ps11Vec* s, int c) { return s[0][c]; }, 1); break;
      case HOST_GFX_OP_ADD: each([](Ps11Vec* s, int c) { return s[0][c] + s[1][c]; }, 2); break;
      case HOST_GFX_OP_SUB: each([](Ps11Vec* s, int c) { return s[0][c] - s[1][c]; }, 2); break;
      case HOST_GFX_OP_MUL: each([](Ps11Vec* s, int c) { return s[0][c] * s[1][c]; }, 2); break;
      case HOST_GFX_OP_MAD: each([](Ps11Vec* s, int c) { return s[0][c] * s[1][c] + s[2][c]; }, 3); break;
      case HOST_GFX_OP_LRP:
        each([](Ps11Vec* s, int c) { return s[0][c] * s[1][c] + (1.0f - s[0][c]) * s[2][c]; }, 3);
        break;
      case HOST_GFX_OP_DP3:
        each([](Ps11Vec* s, int) { return s[0][0] * s[1][0] + s[0][1] * s[1][1] + s[0][2] * s[1][2]; }, 2);
        break;
      case HOST_GFX_OP_DP4:
        each([](Ps11Vec* s, int) {
          return s[0][0] * s[1][0] + s[0][1] * s[1][1] + s[0][2] * s[1][2] + s[0][3] * s[1][3];
        }, 2);
        break;
      // The choice depends on r0.w, read directly, for all four components. Exactly 0.5 picks the
      // third operand.
      case HOST_GFX_OP_CND: {
        const float choose = m.r[0][3];
        each([choose](Ps11Vec* s, int c) { return choose > 0.5f ? s[1][c] : s[2][c]; }, 3);
        break;
      }
      case HOST_GFX_OP_NOP: break;
      default: return false;
    }
  }
  // The words ran out before an end token, so io.result was not set.
  return false;
}
