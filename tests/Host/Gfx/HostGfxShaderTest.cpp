// Shader token tools: encoding, validation against the adapter's limits, and
// disassembly.
#include "Host/Gfx/HostGfxApi.h"
#include "Host/Gfx/HostGfxShaderApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds shader token streams by hand and checks what the validator and the disassembler make of
// them. Small helpers encode registers and wrap a body of instructions into a complete vertex
// shader. The first test takes one long vertex shader through validation, its counts and its exact
// text, then does the text of a short pixel shader with and without result modifiers. The second
// runs a table of mostly faulty streams through the validator. Both validate against limits
// computed once, which give the vertex shader 96 constants and the pixel shader its own set.
constexpr uint32_t kVs = 0xFFFE0101u, kPs = 0xFFFF0101u, kEnd = 0x0000FFFFu;
const HostGfxShaderLimits kVsLimits = HostGfxShaderLimitsFor(kVs, 96);
const HostGfxShaderLimits kPsLimits = HostGfxShaderLimitsFor(kPs, 0);

// Encodes a temporary as a destination with a write mask; Rs below encodes the same registers as a
// source, with a swizzle and a modifier instead.
uint32_t R(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEMP, n, mask); }
uint32_t Rs(uint32_t n, uint32_t swz = HOST_GFX_SWZ_XYZW, uint32_t mod = 0) {
  return HostGfxSrc(HOST_GFX_REG_TEMP, n, swz, mod);
}
uint32_t Cs(uint32_t n) { return HostGfxSrc(HOST_GFX_REG_CONST, n); }
// Declares v0 as the position. The validator refuses a read of an undeclared input, so every body
// that uses v0 depends on these three tokens.
const uint32_t kDclPos[] = {HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_POSITION, 0), HostGfxDst(HOST_GFX_REG_INPUT, 0)};

// Puts the version token and the v0 declaration before the body and the end token after it. A body
// of one mov, three tokens, gives a stream of 1 + 3 + 3 + 1 = 8. Streams that need a broken frame
// are written out in full instead.
std::vector<uint32_t> Vs(std::vector<uint32_t> body) {
  std::vector<uint32_t> t = {kVs};
  t.insert(t.end(), std::begin(kDclPos), std::end(kDclPos));
  t.insert(t.end(), body.begin(), body.end());
  t.push_back(kEnd);
  return t;
}

TEST(HostGfxShaderTest, EveryGeneratedFormRoundTripsToText) {
  // Constants are stored as the bits of a float: 0x3F800000 is 1, 0x3F000000 is 0.5 and 0xBF800000
  // is -1, which is how the def line prints them.
  const uint32_t v0 = HostGfxSrc(HOST_GFX_REG_INPUT, 0), one = 0x3F800000u;
  std::vector<uint32_t> t = Vs({
      HOST_GFX_OP_DEF, HostGfxDst(HOST_GFX_REG_CONST, 9), one, 0, 0x3F000000u, 0xBF800000u,
      HOST_GFX_OP_MUL, R(0, HOST_GFX_MASK_X), HostGfxSrc(HOST_GFX_REG_INPUT, 0, HostGfxReplicate(2)), Cs(9),
      HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_ADDR, 0, HOST_GFX_MASK_X), Rs(0, HostGfxReplicate(0)),
      HOST_GFX_OP_M4X3, R(1, HOST_GFX_MASK_XYZ), v0, Cs(53) | HOST_GFX_RELATIVE,
      HOST_GFX_OP_M4X4, HostGfxDst(HOST_GFX_REG_RASTOUT, 0), v0, Cs(0),
      HOST_GFX_OP_M3X3, R(2, HOST_GFX_MASK_XYZ), Rs(1), Cs(4),
      HOST_GFX_OP_DP3, R(2, HOST_GFX_MASK_W), Rs(2), Rs(2),
      HOST_GFX_OP_RSQ, R(2, HOST_GFX_MASK_W), Rs(2, HostGfxReplicate(3)),
      HOST_GFX_OP_RCP, R(3, HOST_GFX_MASK_Y), Rs(2, HostGfxReplicate(3)),
      HOST_GFX_OP_DP4, R(3, HOST_GFX_MASK_Z), v0, Cs(7),
      HOST_GFX_OP_ADD, R(4), Cs(1), Rs(1, HOST_GFX_SWZ_XYZW, HOST_GFX_SRCMOD_NEG),
      HOST_GFX_OP_MAD, HostGfxDst(HOST_GFX_REG_ATTROUT, 1), Rs(4, HostGfxSwizzle(3, 1, 2, 0)), Cs(9), Cs(9),
      HOST_GFX_OP_MIN, R(5), Rs(4), Cs(9),
      HOST_GFX_OP_MAX, HostGfxDst(HOST_GFX_REG_RASTOUT, 1, HOST_GFX_MASK_X), Rs(5), Cs(9),
      HOST_GFX_OP_SLT, R(5, HOST_GFX_MASK_Y), Rs(5), Cs(2),
      HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_TEXCRDOUT, 7, HOST_GFX_MASK_X | HOST_GFX_MASK_Y), Rs(5),
  });
  const char* reason = nullptr;
  HostGfxShaderInfo info{};
  ASSERT_TRUE(HostGfxShaderValidate(t.data(), uint32_t(t.size()), false, kVsLimits, &info, &reason)) << reason;
  EXPECT_EQ(info.tokenCount, t.size());
  // Matrix instructions cost one slot for each row: the mul and the mov take 1 each, m4x3 takes 3,
  // m4x4 takes 4, m3x3 takes 3, and the ten from dp3 to the last mov take 1 each, 22 in all. The
  // dcl and the def cost nothing.
  EXPECT_EQ(info.slots, 1u + 1 + 3 + 4 + 3 + 10);
  // The body uses r0 to r5.
  EXPECT_EQ(info.temporaries, 6u);
  // A full write mask and a swizzle in plain order are left out of the text, and so is the end
  // token. A replicated component is written four times, as in v0.zzzz.
  EXPECT_EQ(HostGfxShaderDisassemble(t.data(), uint32_t(t.size())),
            "vs_1_1\n"
            "dcl_position v0\n"
            "def c9, 1, 0, 0.5, -1\n"
            "mul r0.x, v0.zzzz, c9\n"
            "mov a0.x, r0.xxxx\n"
            "m4x3 r1.xyz, v0, c[a0.x + 53]\n"
            "m4x4 oPos, v0, c0\n"
            "m3x3 r2.xyz, r1, c4\n"
            "dp3 r2.w, r2, r2\n"
            "rsq r2.w, r2.wwww\n"
            "rcp r3.y, r2.wwww\n"
            "dp4 r3.z, v0, c7\n"
            "add r4, c1, -r1\n"
            "mad oD1, r4.wyzx, c9, c9\n"
            "min r5, r4, c9\n"
            "max oFog.x, r5, c9\n"
            "slt r5.y, r5, c2\n"
            "mov oT7.xy, r5\n");
  // A pixel shader's texture and arithmetic forms.
  const uint32_t ps[] = {kPs, HOST_GFX_OP_TEX, HostGfxDst(HOST_GFX_REG_TEXTURE, 0),
                         HOST_GFX_OP_MUL, R(0), HostGfxSrc(HOST_GFX_REG_TEXTURE, 0), HostGfxSrc(HOST_GFX_REG_INPUT, 0), kEnd};
  EXPECT_EQ(HostGfxShaderDisassemble(ps, 8), "ps_1_1\ntex t0\nmul r0, t0, v0\n");
  // Result shifts are named before saturation: a shifted result must not read as a plain one.
  const struct {
    // The shift is a signed four-bit field from bit 24, so 1 is times two, 2 is times four, and
    // 15, which is -1, is a division by two. Bit 20 is saturation.
    uint32_t modifiers;
    const char* text;
  } shifts[] = {{1u << 24, "mul_x2 r0"}, {2u << 24, "mul_x4 r0"}, {15u << 24, "mul_d2 r0"},
                {1u << 24 | 1u << 20, "mul_x2_sat r0"}};
  for (const auto& s : shifts) {
    uint32_t shifted[8];
    std::copy(ps, ps + 8, shifted);
    // Index 4 is the mul's destination: version, tex, its destination and the mul opcode come
    // before it. The change is made on a copy, so each modifier is tried alone.
    shifted[4] |= s.modifiers;
    EXPECT_EQ(HostGfxShaderDisassemble(shifted, 8), std::string("ps_1_1\ntex t0\n") + s.text + ", t0, v0\n");
  }
}

TEST(HostGfxShaderTest, ValidatorRefusals) {
  const uint32_t mov = HOST_GFX_OP_MOV, oPos = HostGfxDst(HOST_GFX_REG_RASTOUT, 0);
  std::vector<uint32_t> longest;
  // 129 instructions of one slot each, one more than the 128 that vs_1_1 allows.
  for (int i = 0; i < 129; ++i) longest.insert(longest.end(), {mov, R(0), Cs(0)});
  // The pixel flag does two jobs: it tells the validator which kind of shader to expect and it
  // picks the limits to go with it.
  struct Case {
    const char* name;
    std::vector<uint32_t> tokens;
    bool pixel;
    bool ok;
  };
  // Accepted rows stand next to refused ones to fix a limit from both sides: c95 passes and c96
  // fails with 96 constants, r11 passes and r12 fails with twelve temporaries. In the def row the
  // instruction needs a destination and four values, but the stream ends before they are all
  // there.
  const std::vector<Case> cases = {
      {"plain", Vs({mov, oPos, Cs(95)}), false, true},
      {"vs_2_0", {0xFFFE0200u, kEnd}, false, false},
      {"pixel version as vertex", {kPs, kEnd}, false, false},
      {"unknown opcode", Vs({0x77, oPos, Cs(0)}), false, false},
      {"pixel-only opcode", Vs({HOST_GFX_OP_TEX, R(0)}), false, false},
      {"constant beyond the adapter", Vs({mov, oPos, Cs(96)}), false, false},
      {"twelfth temporary", Vs({mov, R(11), Cs(0)}), false, true},
      {"thirteenth temporary", Vs({mov, R(12), Cs(0)}), false, false},
      {"oT8", Vs({mov, HostGfxDst(HOST_GFX_REG_TEXCRDOUT, 8), Cs(0)}), false, false},
      {"write to a constant", Vs({mov, HostGfxDst(HOST_GFX_REG_CONST, 0), Cs(0)}), false, false},
      {"a1", Vs({mov, HostGfxDst(HOST_GFX_REG_ADDR, 1, 1), Cs(0)}), false, false},
      {"a0.xy", Vs({mov, HostGfxDst(HOST_GFX_REG_ADDR, 0, 3), Cs(0)}), false, false},
      {"relative temporary", Vs({mov, oPos, Rs(0) | HOST_GFX_RELATIVE}), false, false},
      {"empty mask", Vs({mov, R(0, 0), Cs(0)}), false, false},
      {"undeclared input", Vs({mov, oPos, HostGfxSrc(HOST_GFX_REG_INPUT, 3)}), false, false},
      {"saturate in a vertex shader", Vs({mov, R(0) | 1u << 20, Cs(0)}), false, false},
      {"missing operand", {kVs, mov, oPos, kEnd}, false, false},
      {"missing end token", {kVs, mov, oPos, Cs(0)}, false, false},
      {"past the length", {kVs, 0x0005FFFE, kEnd}, false, false},
      {"def past the length", {kVs, HOST_GFX_OP_DEF, HostGfxDst(HOST_GFX_REG_CONST, 0), 0, kEnd}, false, false},
      {"129 instructions", Vs(longest), false, false},
      {"ps third temporary", {kPs, mov, R(2), Cs(0), kEnd}, true, false},
      {"ps texture after arithmetic",
       {kPs, mov, R(0), Cs(0), HOST_GFX_OP_TEX, HostGfxDst(HOST_GFX_REG_TEXTURE, 0), kEnd}, true, false},
      {"ps constant c8", {kPs, mov, R(0), Cs(8), kEnd}, true, false},
      {"ps m4x4", {kPs, HOST_GFX_OP_M4X4, R(0), Cs(0), Cs(1), kEnd}, true, false},
  };
  for (const Case& c : cases) {
    const char* reason = nullptr;
    // No shader info is asked for here, so null is passed in its place. The token count goes along
    // because some streams lack an end token.
    bool ok = HostGfxShaderValidate(c.tokens.data(), uint32_t(c.tokens.size()), c.pixel, c.pixel ? kPsLimits : kVsLimits,
                                    nullptr, &reason);
    EXPECT_EQ(ok, c.ok) << c.name << (reason ? std::string(": ") + reason : "");
    // The reason must agree with the result: it stays null for an accepted stream and is set for a
    // refused one.
    EXPECT_EQ(ok, reason == nullptr) << c.name;
  }
}

}  // namespace
