// Generated vertex shaders, run by the vs_1_1 interpreter on random vertices
// and constants, against a reference written from the lighting, fog and
// texture-coordinate formulas in double precision. The constants describe
// one consistent scene (world, view and projection, bones, lights), so the
// reference does not depend on which path the generator takes to a value.
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "support/TestAssert.h"
#include "support/shader/Vs11Interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using V4 = std::array<double, 4>;
// Stored by rows and applied to column vectors, so component i of a product is row i dotted with
// the vector and a translation sits in column 3. Starts as the identity, which lets Rigid fill
// only the upper three rows.
struct M4 {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  V4 Row(int r) const { return {m[r][0], m[r][1], m[r][2], m[r][3]}; }
};
// The right-hand matrix acts first, so world, then view, then projection is written Mul(proj,
// Mul(view, world)).
M4 Mul(const M4& a, const M4& b) {
  M4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = 0;
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    }
  return r;
}
V4 Apply(const M4& a, const V4& v) {
  V4 r{};
  for (int i = 0; i < 4; ++i) r[i] = a.m[i][0] * v[0] + a.m[i][1] * v[1] + a.m[i][2] * v[2] + a.m[i][3] * v[3];
  return r;
}
// Setting w to 0 leaves the translation column out.
V4 Rotate(const M4& a, const V4& v) { return Apply(a, {v[0], v[1], v[2], 0}); }
// Holds only for matrices made by Rigid; the projection has no such inverse.
V4 RotateBack(const M4& a, const V4& v) {   // the transpose of an orthonormal rotation
  V4 r{};
  for (int i = 0; i < 3; ++i) r[i] = a.m[0][i] * v[0] + a.m[1][i] * v[1] + a.m[2][i] * v[2];
  return r;
}
double Dot3(const V4& a, const V4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Dot4(const V4& a, const V4& b) { return Dot3(a, b) + a[3] * b[3]; }
// Adds s times b, so -1 subtracts. It works on w too: camera minus point gives 1 - 1 = 0.
V4 Add(const V4& a, const V4& b, double s = 1) { return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2], a[3] + s * b[3]}; }
V4 Scale(const V4& a, double s) { return {a[0] * s, a[1] * s, a[2] * s, a[3] * s}; }
// The length is taken over x, y and z, and w passes through unchanged. A zero vector would divide
// by zero.
V4 Norm(const V4& a) {
  V4 r = Scale(a, 1 / std::sqrt(Dot3(a, a)));
  r[3] = a[3];
  return r;
}

// One random scene in which the derived matrices really are products of the basic ones, so a
// generator may go through world-view or through world and then view and must reach the same
// result. The seed fixes every value.
struct Scene {
  std::mt19937 rng;
  M4 world, view, proj;
  std::vector<M4> bones;
  V4 ambient, camera, hazeParams, hazeHeight;
  V4 dirDiffuse[8], dirDir[8], ptDiffuse[8], ptPos[8];
  V4 texTrans[8][3];
  // The vertex.
  V4 pos, normal, tangent, binormal, colour, uv;
  uint32_t bone = 0;

  double U(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  // A braced list is evaluated from left to right, so the four draws keep their order and a seed
  // gives the same scene again.
  V4 Rand(double lo, double hi) { return {U(lo, hi), U(lo, hi), U(lo, hi), U(lo, hi)}; }
  M4 Rigid() {
    V4 q = Norm(Rand(-1, 1));
    // The xyz part already has length 1, so the root is of at least 1 and the division cannot
    // fail. Together with w this makes a unit quaternion, whose matrix is a pure rotation.
    double w = U(-1, 1), s = 1 / std::sqrt(w * w + Dot3(q, q));
    double x = q[0] * s, y = q[1] * s, z = q[2] * s;
    w *= s;
    M4 r;
    double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j];
      r.m[i][3] = U(-3, 3);
    }
    return r;
  }
  explicit Scene(uint32_t seed) : rng(seed) {
    world = Rigid();
    view = Rigid();
    // Any 4 x 4 matrix will do, because the test compares the products and never divides by w.
    for (auto& row : proj.m)
      for (double& v : row) v = U(-1, 1);
    for (int b = 0; b < 256; ++b) bones.push_back(Rigid());
    ambient = Rand(0, 0.3);
    camera = Rand(-5, 5);
    camera[3] = 1;
    hazeParams = Rand(-1, 1);
    hazeHeight = Rand(-1, 1);
    for (int i = 0; i < 8; ++i) {
      dirDiffuse[i] = Rand(0, 1);
      dirDir[i] = Norm(Rand(-1, 1));
      dirDir[i][3] = 0;
      ptDiffuse[i] = Rand(0, 1);
      ptDiffuse[i][3] = U(0, 12);   // range
      ptPos[i] = Rand(-4, 4);
      ptPos[i][3] = U(0.5, 3);      // scale
      for (auto& r : texTrans[i]) r = Rand(-1, 1);
    }
    pos = Rand(-2, 2);
    pos[3] = 1;
    normal = Norm(Rand(-1, 1));
    normal[3] = 1;
    tangent = Rand(-1, 1);
    binormal = Rand(-1, 1);
    // The packed form stores w as 1, which unpacks to 2 * 1 - 1 = 1, so both kinds of input agree.
    tangent[3] = binormal[3] = 1;
    colour = Rand(0, 1);
    uv = {U(0, 1), U(0, 1), 0, 1};
  }

  // Returns register k of the constant that the generator asked for by id; matrices are handed out
  // one row per register.
  V4 Named(uint32_t id, uint32_t k) const {
    M4 v4 = view, w4 = world;
    switch (id) {
      case DDI_CONST_VIEW: return view.Row(int(k));
      case DDI_CONST_VIEW_PROJ: return Mul(proj, v4).Row(int(k));
      case DDI_CONST_WORLD: return world.Row(int(k));
      case DDI_CONST_WORLD_VIEW: return Mul(v4, w4).Row(int(k));
      case DDI_CONST_WORLD_VIEW_PROJ: return Mul(proj, Mul(v4, w4)).Row(int(k));
      case DDI_CONST_LIGHT_AMBIENT: return ambient;
      case DDI_CONST_CAMERA_POSITION: return camera;
      case DDI_CONST_HAZE_HEIGHT: return hazeHeight;
      case DDI_CONST_HAZE_PARAMS: return hazeParams;
      // A bone takes three registers, as its last row is the fixed 0 0 0 1. Register 130 is row 1
      // of bone 43.
      case DDI_CONST_BONES: return bones[k / 3].Row(int(k % 3));
      default: break;
    }
    // The ranges are tested from the highest ids down, so each test relies on the ones before it.
    // In another order an id would be taken for the wrong array and index past its end.
    if (id >= DDI_CONST_TEX_TRANS0) return texTrans[id - DDI_CONST_TEX_TRANS0][k];
    if (id >= DDI_CONST_LIGHT_PT_POS0) return ptPos[id - DDI_CONST_LIGHT_PT_POS0];
    if (id >= DDI_CONST_LIGHT_PT_DIFFUSE0) return ptDiffuse[id - DDI_CONST_LIGHT_PT_DIFFUSE0];
    if (id >= DDI_CONST_LIGHT_DIR_DIR0) return dirDir[id - DDI_CONST_LIGHT_DIR_DIR0];
    return dirDiffuse[id - DDI_CONST_LIGHT_DIR_DIFFUSE0];
  }
};

// Holds the wanted outputs together with what may be compared: hasFog, one bit per colour, and a
// component count for each texture output, where 0 skips it.
struct Expected {
  V4 pos;
  double fog = 0;
  bool hasFog = false;
  V4 colours[2];
  uint32_t colourMask = 0;   // bit k: oDk checked
  V4 tex[8];
  uint32_t texComps[8] = {};
};

// The reference, from the formulas.
Expected Reference(Scene& s, uint32_t key, uint32_t code, const std::vector<uint32_t>& descs) {
  Expected out;
  // The bone matrix takes the place of the world matrix, so everything after this is in world
  // space for both kinds of vertex.
  bool skinned = (code & DX9_VC_POSITION_MASK) == DX9_VC_SKINNED;
  const M4& w = skinned ? s.bones[s.bone] : s.world;
  V4 p = Apply(w, s.pos);
  p[3] = 1;
  out.pos = Apply(Mul(s.proj, s.view), p);
  V4 viewPos = Apply(s.view, p);
  viewPos[3] = 1;
  V4 n = Norm(Rotate(w, s.normal));
  V4 e = Norm(Add(s.camera, p, -1));
  double ne = Dot3(n, e);
  // Mode 2 writes no fog and mode 1 adds the height terms. The key 0x80 of the texture cases
  // selects mode 2.
  uint32_t fog = key >> 6 & 3;
  if (fog != 2) {
    double a = s.hazeParams[3] - viewPos[2] * s.hazeParams[2];
    out.fog = a;
    if (fog == 1) {
      double b = s.hazeHeight[3] - p[2] * s.hazeHeight[2];
      double c = 1 - viewPos[2] * s.hazeHeight[1];
      // c is a floor that wins over both other terms: with a 0.4, b 0.2 and c 0.3 the result is
      // 0.3.
      out.fog = std::max(std::min(a, b), c);
    }
    out.hasFog = true;
  }
  bool d0 = key & DX9_KEY_D0, d1 = key & DX9_KEY_D1;
  // Three bits each, so the low bits 3 | 2 << 3 = 19 mean three directional and two point lights.
  uint32_t dirs = key & 7, points = key >> 3 & 7;
  // With DX9_KEY_NDOTE the term is scaled by normal dot eye and not cut at zero, so a light may
  // subtract.
  auto clamp = [&](double t) { return key & DX9_KEY_NDOTE ? t * ne : std::max(t, 0.0); };
  if (!d0 && !d1) {
  } else if (code & DX9_VC_DIFFUSE) {
    // A vertex colour takes precedence over lighting, and the mask picks which of the two copies
    // is checked.
    out.colours[0] = out.colours[1] = s.colour;
    out.colourMask = (d0 ? 1 : 0) | (d1 ? 2 : 0);
  } else if (!(code & (DX9_VC_NORMAL | DX9_VC_PACKED_FRAME))) {
    out.colours[0] = out.colours[1] = {1, 1, 1, 1};
    out.colourMask = (d0 ? 1 : 0) | (d1 ? 2 : 0);
  } else if ((d0 || d1) && (code & DX9_VC_NORMAL)) {
    V4 a{}, b{};
    if (d0 && !d1) a = s.ambient;
    if (d1) b = s.ambient;
    // With both colours, light 0 goes to a and all the others to b. With only the second colour,
    // light 0 is left out altogether.
    for (uint32_t i = d0 ? 0 : 1; i < dirs; ++i) {
      double t = -Dot3(n, s.dirDir[i]);
      // Maps -1 to 0, 0 to 0.25 and 1 to 1, so surfaces turned away still get some light.
      if (key & DX9_KEY_HALF_LAMBERT) t = (0.5 * t + 0.5) * (0.5 * t + 0.5);
      t = clamp(t);
      V4& acc = d1 && i >= 1 ? b : a;
      acc = Add(acc, s.dirDiffuse[i], t);
    }
    for (uint32_t i = 0; i < points; ++i) {
      V4 d = Add(s.ptPos[i], p, -1);
      double len = std::sqrt(Dot3(d, d));
      // Falls off as scale over distance: a surface facing a light of scale 3 at distance 2 gets
      // 1.5.
      double t = clamp(Dot3(n, Scale(d, 1 / len))) / len * s.ptPos[i][3];
      // The range is exclusive, so a light exactly at its range adds nothing.
      if (!(len < s.ptDiffuse[i][3])) t = 0;
      V4& acc = d1 ? b : a;
      acc = Add(acc, s.ptDiffuse[i], t);
    }
    double half = key & DX9_KEY_HALVE ? 0.5 : 1;
    if (!d1) {
      out.colours[0] = Scale(a, half);
      // Set after the scaling, so that halving does not touch alpha.
      out.colours[0][3] = 1;
      out.colourMask = 1;
    } else {
      if (d0) {
        V4 c = a;
        if (dirs + points != 1)
          for (int k = 0; k < 4; ++k) c[k] += std::min(b[k], 0.0);
        out.colours[0] = Scale(c, half);
      }
      out.colours[1] = Scale(b, half);
      out.colours[1][3] = 1;
      out.colourMask = (d0 ? 1 : 0) | 2;
    }
  }
  // Texture and colour outputs are counted apart, so a descriptor sent to a colour uses up no
  // texture slot.
  uint32_t nOut = 0, kOut = 0;
  for (size_t i = 0; i < descs.size(); ++i) {
    // The low four bits choose the vector and the next four its space: 0 object, 1 tangent, 2
    // view, 3 world. 0x38 is vector 8, towards the eye, in world space.
    uint32_t d = descs[i], vector = d & 15, space = d >> 4 & 15;
    uint32_t comps = d & DX9_TC_FOUR ? 4 : d & DX9_TC_THREE ? 3 : 2;
    V4 v{};
    V4 viewNormal = Norm(skinned ? Rotate(s.view, n) : Rotate(Mul(s.view, s.world), s.normal));
    V4 h = Norm(Add(e, s.dirDir[0], -1));
    auto tangentSpace = [&](const V4& o) { return Norm({Dot3(o, s.tangent), Dot3(o, s.binormal), Dot3(o, s.normal), 0}); };
    if (space == 1 && vector >= 8 && vector <= 10) {
      V4 world = vector == 8 ? Scale(e, -1) : vector == 9 ? h : Scale(s.dirDir[0], -1);
      // The frame is given in object space, so the world vector is rotated back before the three
      // dot products.
      v = tangentSpace(RotateBack(w, world));
      comps = std::max(comps, 3u);
      vector = 99;   // done
    } else if (space == 1 && vector == 11) {
      // In its own tangent space the normal is simply the z axis.
      v = {0, 0, 1, 1};
      vector = 99;
    }
    switch (vector) {
      case 0: v = s.uv; break;
      case 8: v = space == 2 ? Scale(Norm(viewPos), -1) : e; break;   // three components only in tangent space
      case 9: v = space == 2 ? Rotate(s.view, h) : h; comps = std::max(comps, 3u); break;
      case 10: v = space == 0 ? RotateBack(w, Scale(s.dirDir[0], -1)) : Scale(s.dirDir[0], -1); comps = std::max(comps, 3u); break;
      case 11: v = space == 0 ? s.normal : space == 2 ? viewNormal : n; break;
      case 12: v = space <= 1 ? s.pos : space == 2 ? viewPos : p; break;
      case 99: break;
      // Without this a new vector would be compared with zeros and give a misleading failure.
      default: ADD_FAILURE() << "no reference for vector " << vector;
    }
    if (d & DX9_TC_REFLECT) {
      V4 sn = space == 0 ? s.normal : space == 1 ? V4{0, 0, 1, 0} : space == 2 ? viewNormal : n;
      // Reflects v about the normal: (0.6, 0, 0.8) about the z axis gives (-0.6, 0, 0.8).
      V4 r = Scale(v, -1);
      v = Add(r, sn, -2 * Dot3(r, sn));
    }
    if (d & DX9_TC_SPHERE) {
      // Moves -1..1 to 0..1 with y turned over, so y = 1 ends up at 0.
      v = {v[0] * 0.5 + 0.5, -v[1] * 0.5 + 0.5, 0, 0};
      comps = 2;
    }
    if (d & (DX9_TC_MATRIX_2D | DX9_TC_MATRIX_3D)) {
      bool twoD = d & DX9_TC_MATRIX_2D;
      V4 q = twoD ? V4{v[0], v[1], 1, 1} : V4{v[0], v[1], v[2], 1};
      // The matrix belongs to the descriptor's index and not to the output slot, and the two part
      // once a descriptor has gone to a colour.
      const V4* m = s.texTrans[i];
      double z = Dot4(q, m[2]);
      // The third result is repeated in w, so it can serve as the divisor of a projected lookup.
      v = {Dot4(q, m[0]), Dot4(q, m[1]), z, z};
      if (twoD && !(d & DX9_TC_FOUR)) comps = 2;
    }
    if (d & DX9_TC_TO_COLOR) {
      V4 c = d & DX9_TC_SWIZZLE_WYZX ? V4{v[3], v[1], v[2], v[0]} : v;
      // Packs -1..1 into the 0..1 range of a colour, with -1 at 0 and 1 at 1.
      out.colours[kOut] = Add(Scale(c, 0.5), {0.5, 0.5, 0.5, 0.5});
      out.colourMask |= 1u << kOut++;
    } else {
      out.tex[nOut] = v;
      out.texComps[nOut++] = comps;
    }
  }
  return out;
}

// The allowance grows with the value: 2e-5 up to 1, and 1e-3 at 50.
void ExpectNear(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 2e-5 * std::max(1.0, std::fabs(want))) << what;
}

struct Case {
  uint32_t key, code;
  std::vector<uint32_t> descriptors;
};

TEST(Dx9ShaderNumericTest, GeneratedShadersComputeTheFormulas) {
  XqInstallThrowingAssertHook();
  const uint32_t pos = 0x2, normal = DX9_VC_NORMAL, skinned = 0x6, set1 = 1 << 8;
  // Adds up to 165 cases: 144 of fog, colour bits and lights, 3 of other vertex codes, 16 of
  // descriptors in threes, and 2 with a packed frame. Each runs on four scenes.
  std::vector<Case> cases;
  for (uint32_t fog = 0; fog < 3; ++fog)
    for (uint32_t bits : {0x100u, 0x300u, 0x200u, 0x500u, 0x900u, 0x1100u, 0x1F00u, 0x1B00u})
      for (uint32_t lights : {0u, 1u, 8u, 3u | 2u << 3, 7u, 7u << 3})
        cases.push_back({bits | fog << 6 | lights, pos | normal, {}});
  for (uint32_t code : {pos, pos | DX9_VC_DIFFUSE, skinned | normal})
    cases.push_back({0x300 | 2 | 1 << 3, code, {}});
  const uint32_t tc[] = {0, 0x38, 0x28, 0x39, 0x29, 0x0A, 0x3A, 0x0B, 0x2B, 0x3B, 0x0C, 0x2C, 0x3C,
                         0x3B | DX9_TC_REFLECT, 0x28 | DX9_TC_REFLECT, 0x0B | DX9_TC_REFLECT, 0x2B | DX9_TC_SPHERE,
                         0 | DX9_TC_MATRIX_2D, 0 | DX9_TC_MATRIX_2D | DX9_TC_FOUR, 0x3C | DX9_TC_MATRIX_3D | DX9_TC_THREE,
                         0x3C | DX9_TC_TO_COLOR, 0x2C | DX9_TC_TO_COLOR | DX9_TC_SWIZZLE_WYZX, 0x3C | DX9_TC_FOUR};
  for (uint32_t code : {pos | normal | set1, skinned | normal | set1})
    for (size_t i = 0; i < std::size(tc); i += 3)
      cases.push_back({0x80, code, std::vector<uint32_t>(tc + i, tc + std::min(i + 3, std::size(tc)))});
  // Tangent space, from a packed normal frame.
  const uint32_t frame = DX9_VC_PACKED_FRAME | set1;
  for (uint32_t code : {pos | frame, skinned | frame})
    cases.push_back({0x380 | 1, code, {0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x18 | DX9_TC_REFLECT, 0x1A | DX9_TC_SPHERE}});

  uint32_t seed = 1;
  for (const Case& c : cases) {
    std::vector<uint32_t> tokens, constants;
    ASSERT_TRUE(Dx9ShaderGenEntry(tokens, constants, c.key, c.code, uint32_t(c.descriptors.size()),
                                  c.descriptors.data(), 86));
    const char* reason = nullptr;
    std::string name = "key " + std::to_string(c.key) + " code " + std::to_string(c.code) + " first descriptor " +
                       (c.descriptors.empty() ? "-" : std::to_string(c.descriptors[0]));
    // Within the constant file of the largest adapters; some keys need more
    // temporaries than vs_1_1 has, which is the device's refusal to make.
    HostGfxShaderLimits limits{256, 32, 1024};
    ASSERT_TRUE(HostGfxShaderValidate(tokens.data(), uint32_t(tokens.size()), false, limits, nullptr, &reason))
        << name << ": " << reason;
    for (int trial = 0; trial < 4; ++trial) {
      Scene s(seed++);
      // The highest index is 85 because the generator was told of 86 bones; the constants below
      // have room for 86 * 3 = 258 bone rows.
      s.bone = std::uniform_int_distribution<uint32_t>(0, 85)(s.rng);
      Vs11Io io;
      io.constants.resize(DX9_BONE_REGISTER + 3 * 86);
      for (size_t k = 0; k + 1 < constants.size(); k += 2) {
        // The generator lists pairs of an id and a packed word, with the first register in the low
        // half and the count in the high half. 0x00040008 means four registers from 8.
        uint32_t reg = constants[k + 1] & 0xFFFF, count = constants[k + 1] >> 16;
        for (uint32_t r = 0; r < count; ++r) {
          V4 v = s.Named(constants[k], r);
          for (int q = 0; q < 4; ++q) io.constants[reg + r][q] = float(v[q]);
        }
      }
      auto in = [&](int r, const V4& v) {
        for (int q = 0; q < 4; ++q) io.inputs[size_t(r)][q] = float(v[q]);
      };
      in(0, s.pos);
      // The index travels as a byte scaled to 0..1, so the shader has to multiply it back.
      in(1, {0, 0, s.bone / 255.0, 0});
      if (c.code & DX9_VC_PACKED_FRAME) {
        // The inverse of the shader's unpacking: -0.5 is stored as 0.25.
        auto packed = [](const V4& v) { return V4{(v[0] + 1) / 2, (v[1] + 1) / 2, (v[2] + 1) / 2, 1}; };
        in(2, packed(s.normal));
        in(3, packed(s.tangent));
        in(4, packed(s.binormal));
      } else {
        in(2, s.normal);
      }
      in(5, s.colour);
      in(7, s.uv);
      ASSERT_TRUE(Vs11Run(tokens.data(), uint32_t(tokens.size()), io)) << name;
      Expected want = Reference(s, c.key, c.code, c.descriptors);
      for (int q = 0; q < 4; ++q) ExpectNear(io.pos[q], want.pos[q], name + " oPos");
      if (want.hasFog) ExpectNear(io.fog[0], want.fog, name + " oFog");
      // Checks both directions: fog must be written when wanted and left unwritten when not.
      EXPECT_EQ(bool(io.written & 2), want.hasFog) << name;
      for (int k = 0; k < 2; ++k) {
        if (!(want.colourMask >> k & 1)) continue;
        for (int q = 0; q < 4; ++q) ExpectNear(io.colours[size_t(k)][q], want.colours[k][q], name + " oD" + std::to_string(k));
      }
      for (int t = 0; t < 8; ++t)
        for (uint32_t q = 0; q < want.texComps[t]; ++q)
          ExpectNear(io.texcoords[size_t(t)][int(q)], want.tex[t][q], name + " oT" + std::to_string(t));
      // Stops after the first failing scene, since a single generator error would otherwise repeat
      // through hundreds of runs.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(Dx9ShaderNumericTest, BoneBytesReadExactlyTheirBone) {
  std::vector<uint32_t> tokens, constants;
  ASSERT_TRUE(Dx9ShaderGenEntry(tokens, constants, 0x80, 0x6, 0, nullptr, 86));
  // b / 255 is not exact in a float, so the scaled index may fall just below a whole number.
  // Rounding down would then read the bone before, which is why both rules are tried.
  for (auto rounding : {Vs11AddressRounding::Nearest, Vs11AddressRounding::Floor}) {
    for (uint32_t b : {0u, 42u, 43u, 66u, 85u}) {
      Vs11Io io;
      io.constants.resize(DX9_BONE_REGISTER + 3 * 86);
      // The bone rows have no rotation part, so 1, 2 and 3 drop out and only w = 1 counts, which
      // brings in the translation k.
      io.inputs[0] = {{1, 2, 3, 1}};
      io.inputs[1] = {{0, 0, float(b) / 255.0f, 0}};
      // Bone k's rows hold k in the translation; view and projection pass x through.
      for (uint32_t k = 0; k < 86; ++k)
        for (uint32_t r = 0; r < 3; ++r) io.constants[53 + 3 * k + r] = {{0, 0, 0, float(k)}};
      io.constants[0] = {{1, 0, 0, 0}};
      ASSERT_TRUE(Vs11Run(tokens.data(), uint32_t(tokens.size()), io, rounding));
      // Register 0 passes x through, so bone 43 has to give exactly 43; a neighbouring bone or row
      // would show up as another number.
      EXPECT_EQ(io.pos[0], float(b)) << b;
    }
  }
}

}  // namespace
