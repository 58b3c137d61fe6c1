#pragma once
// Shader model 1.1 token streams: encoding, a decoder that validates a stream
// against an adapter's limits, and a disassembler to text. Streams come from
// content files as well as from the back end's generator, so the decoder
// never reads past the count it is given and refuses what it cannot place.
#include "Host/Gfx/HostGfxApi.h"

#include <string>

// ---- Opcodes ----------------------------------------------------------------------
enum : uint32_t {
  HOST_GFX_OP_NOP = 0, HOST_GFX_OP_MOV = 1, HOST_GFX_OP_ADD = 2, HOST_GFX_OP_SUB = 3, HOST_GFX_OP_MAD = 4,
  HOST_GFX_OP_MUL = 5, HOST_GFX_OP_RCP = 6, HOST_GFX_OP_RSQ = 7, HOST_GFX_OP_DP3 = 8, HOST_GFX_OP_DP4 = 9,
  HOST_GFX_OP_MIN = 10, HOST_GFX_OP_MAX = 11, HOST_GFX_OP_SLT = 12, HOST_GFX_OP_SGE = 13, HOST_GFX_OP_EXP = 14,
  HOST_GFX_OP_LOG = 15, HOST_GFX_OP_LIT = 16, HOST_GFX_OP_DST = 17, HOST_GFX_OP_LRP = 18, HOST_GFX_OP_FRC = 19,
  HOST_GFX_OP_M4X4 = 20, HOST_GFX_OP_M4X3 = 21, HOST_GFX_OP_M3X4 = 22, HOST_GFX_OP_M3X3 = 23,
  HOST_GFX_OP_M3X2 = 24, HOST_GFX_OP_DCL = 31, HOST_GFX_OP_TEXCOORD = 64, HOST_GFX_OP_TEXKILL = 65,
  HOST_GFX_OP_TEX = 66, HOST_GFX_OP_TEXBEM = 67, HOST_GFX_OP_TEXBEML = 68, HOST_GFX_OP_TEXREG2AR = 69,
  HOST_GFX_OP_TEXREG2GB = 70, HOST_GFX_OP_TEXM3X2PAD = 71, HOST_GFX_OP_TEXM3X2TEX = 72,
  HOST_GFX_OP_TEXM3X3PAD = 73, HOST_GFX_OP_TEXM3X3TEX = 74, HOST_GFX_OP_TEXM3X3SPEC = 76,
  HOST_GFX_OP_TEXM3X3VSPEC = 77, HOST_GFX_OP_EXPP = 78, HOST_GFX_OP_LOGP = 79, HOST_GFX_OP_CND = 80,
  HOST_GFX_OP_DEF = 81, HOST_GFX_OP_COMMENT = 0xFFFE,
};

// ---- Register files ---------------------------------------------------------------
enum : uint32_t {
  HOST_GFX_REG_TEMP = 0, HOST_GFX_REG_INPUT = 1, HOST_GFX_REG_CONST = 2,
  HOST_GFX_REG_ADDR = 3,      // vertex shaders: a0
  HOST_GFX_REG_TEXTURE = 3,   // pixel shaders: t#
  HOST_GFX_REG_RASTOUT = 4,   // oPos 0, oFog 1, oPts 2
  HOST_GFX_REG_ATTROUT = 5,   // oD0, oD1
  HOST_GFX_REG_TEXCRDOUT = 6, // oT#
};
constexpr uint32_t HOST_GFX_RASTOUT_POS = 0, HOST_GFX_RASTOUT_FOG = 1;

constexpr uint32_t HOST_GFX_MASK_X = 1, HOST_GFX_MASK_Y = 2, HOST_GFX_MASK_Z = 4, HOST_GFX_MASK_W = 8;
constexpr uint32_t HOST_GFX_MASK_XYZ = 7, HOST_GFX_MASK_XYZW = 15;
// Swizzle of four components, each 0-3 (x, y, z, w).
constexpr uint32_t HostGfxSwizzle(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 2 | z << 4 | w << 6; }
constexpr uint32_t HOST_GFX_SWZ_XYZW = HostGfxSwizzle(0, 1, 2, 3);
constexpr uint32_t HostGfxReplicate(uint32_t c) { return HostGfxSwizzle(c, c, c, c); }
constexpr uint32_t HOST_GFX_SRCMOD_NONE = 0, HOST_GFX_SRCMOD_NEG = 1;
constexpr uint32_t HOST_GFX_RELATIVE = 1u << 13;

// ---- Encoding ---------------------------------------------------------------------
constexpr uint32_t HostGfxRegBits(uint32_t type, uint32_t number) {
  return 0x80000000u | (type & 7) << 28 | (type & 0x18) << 8 | (number & 0x7FF);
}
constexpr uint32_t HostGfxDst(uint32_t type, uint32_t number, uint32_t mask = HOST_GFX_MASK_XYZW) {
  return HostGfxRegBits(type, number) | (mask & 15) << 16;
}
constexpr uint32_t HostGfxSrc(uint32_t type, uint32_t number, uint32_t swizzle = HOST_GFX_SWZ_XYZW,
                              uint32_t modifier = HOST_GFX_SRCMOD_NONE) {
  return HostGfxRegBits(type, number) | (swizzle & 0xFF) << 16 | (modifier & 15) << 24;
}
constexpr uint32_t HostGfxRegType(uint32_t token) { return (token >> 28 & 7) | (token >> 8 & 0x18); }
constexpr uint32_t HostGfxRegNumber(uint32_t token) { return token & 0x7FF; }
// The usage token of a dcl: usage in bits 0-4, usage index in bits 16-19.
constexpr uint32_t HostGfxDclUsage(uint32_t usage, uint32_t index) { return 0x80000000u | (usage & 31) | (index & 15) << 16; }

// ---- Decoding and validation ---------------------------------------------------------
struct HostGfxShaderLimits {
  uint32_t constants;      // constant registers
  uint32_t temporaries;
  uint32_t instructionSlots;
};
// The adapter's limits for a version token: vs_1_1 128 slots, 12 temporaries,
// the given constant count; ps_1_1 8 arithmetic and 4 texture slots, 2
// temporaries, 8 constants.
HostGfxShaderLimits HostGfxShaderLimitsFor(uint32_t version, uint32_t vsConstants);

struct HostGfxShaderInfo {
  uint32_t tokenCount;     // through the end token
  uint32_t slots;          // instruction slots used
  uint32_t temporaries;    // highest temporary + 1
};
// Checks a stream of at most `count` tokens of the given kind (pixel or
// vertex): the version, every instruction's opcode, operand count, register
// files and numbers, masks and modifiers, dcl and def, the limits, and an end
// token within the count. Returns false with a short reason on refusal.
bool HostGfxShaderValidate(const uint32_t* tokens, uint32_t count, bool pixel, const HostGfxShaderLimits& limits,
                           HostGfxShaderInfo* info, const char** reason);

// One line per instruction, the version first ("vs_1_1"); empty for a stream
// the validator (with unlimited limits) refuses.
std::string HostGfxShaderDisassemble(const uint32_t* tokens, uint32_t count);
