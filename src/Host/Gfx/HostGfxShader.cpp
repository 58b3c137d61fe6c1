// Shader model 1.1 token streams: one decoder serves the validator and the
// disassembler, so what the text shows is what the device accepted.
#include "Host/Gfx/HostGfxShaderApi.h"

#include <cstdio>
#include <cstring>

namespace {

// One row of the instruction table. The operand counts tell the decoder how many tokens follow the
// opcode, destination first, and `slots` is what the instruction costs against the limit.
struct OpInfo {
  uint32_t opcode;
  const char* name;
  uint8_t dst, src;   // operand counts
  uint8_t slots;
  uint8_t where;      // 1 vertex, 2 pixel, 3 both
  bool texture;       // a pixel shader's texture-address instruction
};

// Example: m4x4 takes one destination and two source tokens but costs 4 slots, as the macro stands
// for four instructions.
constexpr OpInfo kOps[] = {
    {HOST_GFX_OP_NOP, "nop", 0, 0, 1, 3, false},       {HOST_GFX_OP_MOV, "mov", 1, 1, 1, 3, false},
    {HOST_GFX_OP_ADD, "add", 1, 2, 1, 3, false},       {HOST_GFX_OP_SUB, "sub", 1, 2, 1, 3, false},
    {HOST_GFX_OP_MAD, "mad", 1, 3, 1, 3, false},       {HOST_GFX_OP_MUL, "mul", 1, 2, 1, 3, false},
    {HOST_GFX_OP_RCP, "rcp", 1, 1, 1, 1, false},       {HOST_GFX_OP_RSQ, "rsq", 1, 1, 1, 1, false},
    {HOST_GFX_OP_DP3, "dp3", 1, 2, 1, 3, false},       {HOST_GFX_OP_DP4, "dp4", 1, 2, 1, 1, false},
    {HOST_GFX_OP_MIN, "min", 1, 2, 1, 1, false},       {HOST_GFX_OP_MAX, "max", 1, 2, 1, 1, false},
    {HOST_GFX_OP_SLT, "slt", 1, 2, 1, 1, false},       {HOST_GFX_OP_SGE, "sge", 1, 2, 1, 1, false},
    {HOST_GFX_OP_EXP, "exp", 1, 1, 10, 1, false},      {HOST_GFX_OP_LOG, "log", 1, 1, 10, 1, false},
    {HOST_GFX_OP_LIT, "lit", 1, 1, 3, 1, false},       {HOST_GFX_OP_DST, "dst", 1, 2, 1, 1, false},
    {HOST_GFX_OP_LRP, "lrp", 1, 3, 1, 2, false},       {HOST_GFX_OP_FRC, "frc", 1, 1, 3, 1, false},
    {HOST_GFX_OP_M4X4, "m4x4", 1, 2, 4, 1, false},     {HOST_GFX_OP_M4X3, "m4x3", 1, 2, 3, 1, false},
    {HOST_GFX_OP_M3X4, "m3x4", 1, 2, 4, 1, false},     {HOST_GFX_OP_M3X3, "m3x3", 1, 2, 3, 1, false},
    {HOST_GFX_OP_M3X2, "m3x2", 1, 2, 2, 1, false},     {HOST_GFX_OP_EXPP, "expp", 1, 1, 1, 1, false},
    {HOST_GFX_OP_LOGP, "logp", 1, 1, 1, 1, false},     {HOST_GFX_OP_CND, "cnd", 1, 3, 1, 2, false},
    {HOST_GFX_OP_TEXCOORD, "texcoord", 1, 0, 1, 2, true}, {HOST_GFX_OP_TEXKILL, "texkill", 1, 0, 1, 2, true},
    {HOST_GFX_OP_TEX, "tex", 1, 0, 1, 2, true},        {HOST_GFX_OP_TEXBEM, "texbem", 1, 1, 1, 2, true},
    {HOST_GFX_OP_TEXBEML, "texbeml", 1, 1, 1, 2, true}, {HOST_GFX_OP_TEXREG2AR, "texreg2ar", 1, 1, 1, 2, true},
    {HOST_GFX_OP_TEXREG2GB, "texreg2gb", 1, 1, 1, 2, true},
    {HOST_GFX_OP_TEXM3X2PAD, "texm3x2pad", 1, 1, 1, 2, true},
    {HOST_GFX_OP_TEXM3X2TEX, "texm3x2tex", 1, 1, 1, 2, true},
    {HOST_GFX_OP_TEXM3X3PAD, "texm3x3pad", 1, 1, 1, 2, true},
    {HOST_GFX_OP_TEXM3X3TEX, "texm3x3tex", 1, 1, 1, 2, true},
    {HOST_GFX_OP_TEXM3X3SPEC, "texm3x3spec", 1, 2, 1, 2, true},
    {HOST_GFX_OP_TEXM3X3VSPEC, "texm3x3vspec", 1, 1, 1, 2, true},
};

// An opcode that exists only in the other kind of shader gives null, just like an unknown one: rcp
// has `where` 1, and 1 & 2 is 0 for a pixel shader.
const OpInfo* FindOp(uint32_t opcode, bool pixel) {
  for (const OpInfo& op : kOps)
    if (op.opcode == opcode) return op.where & (pixel ? 2 : 1) ? &op : nullptr;
  return nullptr;
}

// Indexed by the low five bits of a dcl usage token, so the 14 entries must match the upper bound
// of 13 that Run checks.
const char* const kUsageNames[] = {"position", "blendweight", "blendindices", "normal", "psize", "texcoord",
                                   "tangent", "binormal", "tessfactor", "positiont", "color", "fog",
                                   "depth", "sample"};

// State for one pass over one stream. Run walks the tokens and hands operands to Dst and Src,
// which both check them through Register and print them through Reg. Text is produced only when
// `text` is set; checking is the same either way. The counters are never reset, so a decoder
// serves for a single Run. Callers fill the first five fields by position, so their order matters.
struct Decoder {
  const uint32_t* tokens;
  uint32_t count;
  bool pixel;
  HostGfxShaderLimits limits;
  std::string* text;
  const char* reason = nullptr;
  uint32_t slots = 0, texSlots = 0, temps = 0;
  uint32_t inputsDeclared = 0;   // vertex inputs that have a dcl

  // Returns false so that a check can fail in one statement. The reasons passed are string
  // literals, so the pointer stays valid after the decoder is gone.
  bool Fail(const char* why) {
    reason = why;
    return false;
  }

  // The size of the register file `type` for reads or writes; 0 = no such file.
  uint32_t FileSize(uint32_t type, bool write) const {
    if (pixel) {
      switch (type) {
        case HOST_GFX_REG_TEMP: return limits.temporaries;
        case HOST_GFX_REG_INPUT: return write ? 0 : 2;
        case HOST_GFX_REG_CONST: return write ? 0 : limits.constants;
        case HOST_GFX_REG_TEXTURE: return 4;
        default: return 0;
      }
    }
    switch (type) {
      case HOST_GFX_REG_TEMP: return limits.temporaries;
      case HOST_GFX_REG_INPUT: return write ? 0 : 16;
      case HOST_GFX_REG_CONST: return write ? 0 : limits.constants;
      // Reported as readable too, so that a source operand naming it gets past Register and Src
      // can refuse it with a more exact reason.
      case HOST_GFX_REG_ADDR: return 1;
      case HOST_GFX_REG_RASTOUT: return write ? 3 : 0;
      case HOST_GFX_REG_ATTROUT: return write ? 2 : 0;
      case HOST_GFX_REG_TEXCRDOUT: return write ? 8 : 0;
      default: return 0;
    }
  }

  // Expects a token that Register has accepted; the default branch relies on this, since only the
  // texture coordinate outputs are left by then.
  void Reg(uint32_t t) {
    if (!text) return;
    uint32_t type = HostGfxRegType(t), n = HostGfxRegNumber(t);
    char buf[24];
    static const char* const kRast[] = {"oPos", "oFog", "oPts"};
    switch (type) {
      case HOST_GFX_REG_TEMP: snprintf(buf, sizeof buf, "r%u", n); break;
      case HOST_GFX_REG_INPUT: snprintf(buf, sizeof buf, "v%u", n); break;
      case HOST_GFX_REG_CONST:
        snprintf(buf, sizeof buf, t & HOST_GFX_RELATIVE ? "c[a0.x + %u]" : "c%u", n);
        break;
      // Type 3 is shared: the address register in a vertex shader, the texture registers in a
      // pixel shader.
      case 3: snprintf(buf, sizeof buf, pixel ? "t%u" : "a%u", n); break;
      case HOST_GFX_REG_RASTOUT: snprintf(buf, sizeof buf, "%s", kRast[n < 3 ? n : 0]); break;
      case HOST_GFX_REG_ATTROUT: snprintf(buf, sizeof buf, "oD%u", n); break;
      default: snprintf(buf, sizeof buf, "oT%u", n); break;
    }
    *text += buf;
  }

  // Checks common to sources and destinations. It also updates `temps`, so it has to run for every
  // operand, reads included.
  bool Register(uint32_t t, bool write) {
    if (!(t & 0x80000000u)) return Fail("operand token without its high bit");
    uint32_t type = HostGfxRegType(t), n = HostGfxRegNumber(t);
    uint32_t size = FileSize(type, write);
    if (size == 0) return Fail(write ? "destination in a file that cannot be written" : "source in a file that cannot be read");
    if (n >= size) return Fail(type == HOST_GFX_REG_TEMP ? "temporary beyond the limit" : "register beyond its file");
    // Only the base number has been checked against the file here; the value of a0.x is not known
    // until the shader runs.
    if (t & HOST_GFX_RELATIVE) {
      if (pixel || write || type != HOST_GFX_REG_CONST) return Fail("relative addressing outside the constants");
    }
    // Records the highest number plus one, not how many are used: a shader that touches only r3
    // reports 4.
    if (type == HOST_GFX_REG_TEMP && n + 1 > temps) temps = n + 1;
    // One bit per input register, set by dcl, so the declaration must come earlier in the stream
    // than the read.
    if (!pixel && type == HOST_GFX_REG_INPUT && !write && !(inputsDeclared >> n & 1))
      return Fail("input read without its dcl");
    return true;
  }

  bool Dst(uint32_t t) {
    if (!Register(t, true)) return false;
    // The write mask is in bits 16-19, the result modifier in bits 20-23 and the shift in bits
    // 24-27.
    uint32_t mask = t >> 16 & 15, mod = t >> 20 & 15, shift = t >> 24 & 15;
    if (mask == 0) return Fail("empty write mask");
    if (t & 0x2000) return Fail("relative destination");
    // The shift is a signed four-bit number, so 15 is -1 and means halving. Pixel shaders take 0,
    // 1, 2 and 15, and a modifier of 0 or 1; vertex shaders take neither.
    if (pixel ? (mod > 1 || (shift > 2 && shift < 15)) : (mod != 0 || shift != 0))
      return Fail("destination modifier not allowed");
    if (!pixel && HostGfxRegType(t) == HOST_GFX_REG_ADDR && mask != HOST_GFX_MASK_X)
      return Fail("address register written beyond .x");
    // Number 0 is oPos, a full vector; oFog and oPts hold one value each.
    if (!pixel && HostGfxRegType(t) == HOST_GFX_REG_RASTOUT && HostGfxRegNumber(t) != 0 && mask != HOST_GFX_MASK_X)
      return Fail("scalar output written beyond .x");
    if (text) {
      if (pixel && shift) *text += shift == 1 ? "_x2" : shift == 2 ? "_x4" : "_d2";
      if (pixel && mod == 1) *text += "_sat";
      *text += ' ';
      Reg(t);
      if (mask != 15) {
        *text += '.';
        // Bit 0 is x and bit 3 is w, so a mask of 5 prints as ".xz".
        for (uint32_t c = 0; c < 4; ++c)
          if (mask >> c & 1) *text += "xyzw"[c];
      }
    }
    return true;
  }

  bool Src(uint32_t t) {
    if (!Register(t, false)) return false;
    uint32_t mod = t >> 24 & 15, swz = t >> 16 & 0xFF;
    if (pixel ? mod > 8 : mod > HOST_GFX_SRCMOD_NEG) return Fail("source modifier not allowed");
    if (!pixel && HostGfxRegType(t) == HOST_GFX_REG_ADDR) return Fail("address register read as a source");
    if (text) {
      *text += mod == HOST_GFX_SRCMOD_NEG ? ", -" : ", ";
      Reg(t);
      if (swz != HOST_GFX_SWZ_XYZW) {
        *text += '.';
        // Two bits pick the source of each component, lowest pair first: 0x55 gives ".yyyy" and
        // 0xE4 gives ".xyzw".
        for (uint32_t c = 0; c < 4; ++c) *text += "xyzw"[swz >> (2 * c) & 3];
      }
      if (mod > 1) *text += "_mod" + std::to_string(mod);
    }
    return true;
  }

  bool Line(const char* name) {
    if (text) *text += name;
    return true;
  }
  void EndLine() {
    if (text) *text += '\n';
  }

  // Goes through the stream once, with `i` at the next unread token. Every read of operands is
  // preceded by a check against `count`, written as `count - i`, which cannot wrap because `i`
  // never passes `count`. `info` is written only on success.
  bool Run(HostGfxShaderInfo* info) {
    if (!tokens || count < 2) return Fail("stream too short");
    uint32_t version = tokens[0];
    if (version != (pixel ? 0xFFFF0101u : 0xFFFE0101u)) return Fail("wrong version token");
    if (text) *text += pixel ? "ps_1_1\n" : "vs_1_1\n";
    uint32_t i = 1;
    bool seenArithmetic = false;
    for (;;) {
      if (i >= count) return Fail("no end token");
      uint32_t t = tokens[i++];
      if (t == 0x0000FFFF) break;
      if (t & 0x80000000u) return Fail("operand token where an instruction belongs");
      uint32_t opcode = t & 0xFFFF;
      // Handled before the control bits are checked, because a comment keeps its length in tokens
      // in those same bits.
      if (opcode == HOST_GFX_OP_COMMENT) {
        uint32_t n = t >> 16 & 0x7FFF;
        if (n > count - i) return Fail("comment past the stream");
        i += n;
        continue;
      }
      // The top bit is already known to be clear. A pixel shader may set bit 30, which pairs an
      // instruction with the one before it; any other control bit is refused.
      if (t & 0x7FFF0000u && !(pixel && (t & 0xBFFF0000u) == 0)) return Fail("instruction controls not allowed");
      if (opcode == HOST_GFX_OP_DCL) {
        if (pixel) return Fail("dcl in a pixel shader");
        if (count - i < 2) return Fail("no end token");
        uint32_t usage = tokens[i++], dst = tokens[i++];
        // Allowed are the usage in bits 0-4, its index in bits 16-19 and the top bit. For example,
        // 0x80010005 is usage 5 with index 1, printed as "dcl_texcoord1".
        if (!(usage & 0x80000000u) || (usage & 31) > 13 || (usage & 0x7FF0FFE0u)) return Fail("bad dcl usage");
        if (HostGfxRegType(dst) != HOST_GFX_REG_INPUT || !(dst & 0x80000000u) || HostGfxRegNumber(dst) >= 16 ||
            (dst & 0x0FF0E000u) || (dst >> 16 & 15) != 15)
          return Fail("dcl of something other than an input");
        // The register number was checked to be below 16 above, so the shift stays within the
        // 32-bit mask.
        if (inputsDeclared >> HostGfxRegNumber(dst) & 1) return Fail("input declared twice");
        inputsDeclared |= 1u << HostGfxRegNumber(dst);
        if (text) {
          *text += "dcl_";
          *text += kUsageNames[usage & 31];
          if (usage >> 16 & 15) *text += std::to_string(usage >> 16 & 15);
          *text += " v" + std::to_string(HostGfxRegNumber(dst)) + "\n";
        }
        continue;
      }
      if (opcode == HOST_GFX_OP_DEF) {
        // A def is followed by its destination and four raw float values, which are not operand
        // tokens and so skip the Register checks.
        if (count - i < 5) return Fail("no end token");
        uint32_t dst = tokens[i];
        if (!(dst & 0x80000000u) || HostGfxRegType(dst) != HOST_GFX_REG_CONST ||
            HostGfxRegNumber(dst) >= limits.constants || (dst >> 16 & 15) != 15 || (dst & 0x0FF02000u))
          return Fail("def of something other than a constant");
        // Texture instructions and nop do not set the flag, so a def may still follow those.
        if (pixel && seenArithmetic) return Fail("def after an instruction");
        if (text) {
          char buf[96];
          float f[4];
          std::memcpy(f, tokens + i + 1, sizeof f);
          // Nine significant digits are enough to read a finite float back to the same value.
          snprintf(buf, sizeof buf, "def c%u, %.9g, %.9g, %.9g, %.9g\n", HostGfxRegNumber(dst), f[0], f[1], f[2], f[3]);
          *text += buf;
        }
        i += 5;
        continue;
      }
      const OpInfo* op = FindOp(opcode, pixel);
      if (!op) return Fail("unknown opcode");
      // Covers all operands at once, so the reads of `tokens[i]` and the sources below stay inside
      // the stream.
      if (count - i < uint32_t(op->dst + op->src)) return Fail("no end token");
      Line(op->name);
      if (op->dst && !Dst(tokens[i])) return false;
      // Dst has already limited the write to .x; this adds that only mov may do it.
      if (op->dst && !pixel && HostGfxRegType(tokens[i]) == HOST_GFX_REG_ADDR && opcode != HOST_GFX_OP_MOV)
        return Fail("address register written by other than mov");
      if (op->texture && (HostGfxRegType(tokens[i]) != HOST_GFX_REG_TEXTURE))
        return Fail("texture instruction writes other than a texture register");
      if (pixel && op->texture && seenArithmetic) return Fail("texture instruction after arithmetic");
      // Sources come after the destination in both the stream and the text, so the order of these
      // calls sets the order of the printed line.
      for (uint32_t s = 0; s < op->src; ++s)
        if (!Src(tokens[i + op->dst + s])) return false;
      EndLine();
      i += op->dst + op->src;
      // A nop costs nothing, whatever its table row says, and does not end the part where pixel
      // shaders may use def and texture instructions.
      if (op->opcode == HOST_GFX_OP_NOP) continue;
      // Pixel shaders have separate budgets: texture instructions are held to 4 and the rest to
      // the slot limit, while `info` gets the sum.
      if (pixel && op->texture) ++texSlots;
      else {
        slots += op->slots;
        seenArithmetic = seenArithmetic || pixel;
      }
    }
    // `i` is now just past the end token, so the caller's count must be the exact length of the
    // stream.
    if (i != count) return Fail("tokens after the end token");
    if (slots > limits.instructionSlots) return Fail("too many instructions");
    if (pixel && texSlots > 4) return Fail("too many texture instructions");
    if (info) *info = {i, slots + texSlots, temps};
    return true;
  }
};

}  // namespace

// The values are constants, temporaries and instruction slots. `vsConstants` matters only for
// vertex shaders; pixel shaders get 8 constants whatever is passed.
HostGfxShaderLimits HostGfxShaderLimitsFor(uint32_t version, uint32_t vsConstants) {
  if ((version & 0xFFFF0000u) == 0xFFFF0000u) return {8, 2, 8};
  return {vsConstants, 12, 128};
}

// `reason` is optional and is set to null on success. On failure `info` keeps what it held before.
bool HostGfxShaderValidate(const uint32_t* tokens, uint32_t count, bool pixel, const HostGfxShaderLimits& limits,
                           HostGfxShaderInfo* info, const char** reason) {
  Decoder d{tokens, count, pixel, limits, nullptr};
  bool ok = d.Run(info);
  if (reason) *reason = ok ? nullptr : d.reason;
  return ok;
}

std::string HostGfxShaderDisassemble(const uint32_t* tokens, uint32_t count) {
  std::string text;
  if (!tokens || count == 0) return text;
  bool pixel = (tokens[0] & 0xFFFF0000u) == 0xFFFF0000u;
  // The constant and slot limits are opened wide because the device's own are not known here; the
  // temporaries and the four texture instructions stay bounded.
  Decoder d{tokens, count, pixel, {2048, pixel ? 2u : 12u, ~0u}, &text};
  // A failed run may have printed some lines already, so the text is dropped and the caller sees
  // either a whole listing or an empty string.
  if (!d.Run(nullptr)) text.clear();
  return text;
}
