// The vertex shader generator: a vs_1_1 token stream from a shader key, the
// geometry's device vertex code and the pass's texture-coordinate
// descriptors. Values used by several parts of a shader (world position,
// normal, eye vector, ...) are computed once into temporaries kept to the end.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Host/Gfx/HostGfxShaderApi.h"

#include <algorithm>
#include <array>
#include <cstring>

// Writes vertex shaders as Direct3D 9 token streams and resolves constant names to ids.
// Dx9ShaderGenEntry runs the parts in a fixed order on one Dx9ShaderGen, each part appending
// instructions through Op. Getters such as WorldPos or Eye emit their code on first use and
// afterwards return the kept temporary, while constant registers are handed out on first request
// and reported to the caller as id and register word pairs. Literals are pooled under placeholder
// numbers, which Finish replaces once the named constants have their registers. Too many constants
// clear fits, which makes the cache try a simpler key.
const DdiNamedConstant DdiNamedConstants[DDI_NAMED_CONSTANT_COUNT] = {
    {"grProjection", 0, 0},         {"grView", 1, 3},               {"grViewProj", 2, 4},
    {"grWorld", 3, 3},              {"grWorldView", 4, 3},          {"grWorldViewProj", 5, 4},
    {"grLightAmbient", 6, 1},       {"grLightDirDiffuse0", 7, 1},   {"grLightDirDiffuse1", 8, 1},
    {"grLightDirDiffuse2", 9, 1},   {"grLightDirDiffuse3", 10, 1},  {"grLightDirDiffuse4", 11, 1},
    {"grLightDirDiffuse5", 12, 1},  {"grLightDirDiffuse6", 13, 1},  {"grLightDirDiffuse7", 14, 1},
    {"grLightDirDir0", 15, 1},      {"grLightDirDir1", 16, 1},      {"grLightDirDir2", 17, 1},
    {"grLightDirDir3", 18, 1},      {"grLightDirDir4", 19, 1},      {"grLightDirDir5", 20, 1},
    {"grLightDirDir6", 21, 1},      {"grLightDirDir7", 22, 1},      {"grLightPtDiffuse0", 23, 1},
    {"grLightPtDiffuse1", 24, 1},   {"grLightPtDiffuse2", 25, 1},   {"grLightPtDiffuse3", 26, 1},
    {"grLightPtDiffuse4", 27, 1},   {"grLightPtDiffuse5", 28, 1},   {"grLightPtDiffuse6", 29, 1},
    {"grLightPtDiffuse7", 30, 1},   {"grLightPtPos0", 31, 1},       {"grLightPtPos1", 32, 1},
    {"grLightPtPos2", 33, 1},       {"grLightPtPos3", 34, 1},       {"grLightPtPos4", 35, 1},
    {"grLightPtPos5", 36, 1},       {"grLightPtPos6", 37, 1},       {"grLightPtPos7", 38, 1},
    {"grTexTrans0", 39, 3},         {"grTexTrans1", 40, 3},         {"grTexTrans2", 41, 3},
    {"grTexTrans3", 42, 3},         {"grTexTrans4", 43, 3},         {"grTexTrans5", 44, 3},
    {"grTexTrans6", 45, 3},         {"grTexTrans7", 46, 3},         {"grCameraPosition", 47, 1},
    {"grModelColor", 48, 0},        {"grTime", 49, 0},              {"grHazeColor", 50, 0},
    {"grHazeHeight", 51, 1},        {"grHazeParams", 52, 1},        {"grBones", 53, 3},
};

namespace {

// The ids in byte order of their names, for bisection.
const std::array<uint8_t, DDI_NAMED_CONSTANT_COUNT>& SortedIds() {
  // Built once, on the first call. The order must come from strcmp, because the bisection in
  // DdiNamedConstantLookup compares the same way.
  static const std::array<uint8_t, DDI_NAMED_CONSTANT_COUNT> sorted = [] {
    std::array<uint8_t, DDI_NAMED_CONSTANT_COUNT> ids{};
    for (uint32_t i = 0; i < DDI_NAMED_CONSTANT_COUNT; ++i) ids[i] = uint8_t(i);
    std::sort(ids.begin(), ids.end(),
              [](uint8_t a, uint8_t b) { return std::strcmp(DdiNamedConstants[a].name, DdiNamedConstants[b].name) < 0; });
    return ids;
  }();
  return sorted;
}

}  // namespace

uint32_t DdiNamedConstantLookup(const char* name) {
  // Null, empty and foreign names leave early; name[1] is read only after name[0] matched, so an
  // empty string is not overrun. DDI_NAMED_CONSTANT_COUNT means not found, and the cache then
  // treats the name as a material constant.
  if (!name || name[0] != 'g' || name[1] != 'r') return DDI_NAMED_CONSTANT_COUNT;
  const auto& ids = SortedIds();
  uint32_t lo = 0, hi = DDI_NAMED_CONSTANT_COUNT;
  // The name, if present, lies in [lo, hi). Taking hi = mid and lo = mid + 1 shrinks the range
  // each round, so the loop ends.
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    int c = std::strcmp(name, DdiNamedConstants[ids[mid]].name);
    if (c == 0) return ids[mid];
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return DDI_NAMED_CONSTANT_COUNT;
}

namespace {

constexpr uint32_t T = HOST_GFX_REG_TEMP, V = HOST_GFX_REG_INPUT, C = HOST_GFX_REG_CONST;
constexpr uint32_t X = HOST_GFX_MASK_X, Y = HOST_GFX_MASK_Y, Z = HOST_GFX_MASK_Z, W = HOST_GFX_MASK_W,
                   XY = X | Y, XYZ = HOST_GFX_MASK_XYZ, XYZW = HOST_GFX_MASK_XYZW;
// Above kMaxRegisters, so a placeholder can never be mistaken for an allocated register.
constexpr uint32_t kLiteralBase = 0x400;   // placeholder register numbers of pooled literals
constexpr uint32_t kMaxRegisters = 512;

// Toggles the modifier, so negating twice gives back the source. Swz and Rep leave these bits
// alone, which lets a negated source be replicated later.
uint32_t Neg(uint32_t src) { return src ^ HOST_GFX_SRCMOD_NEG << 24; }
// Replaces the swizzle instead of combining it with the one already there.
uint32_t Swz(uint32_t src, uint32_t swizzle) { return (src & ~0x00FF0000u) | swizzle << 16; }
uint32_t Rep(uint32_t src, uint32_t c) { return Swz(src, HostGfxReplicate(c)); }
uint32_t Rel(uint32_t src) { return src | HOST_GFX_RELATIVE; }
uint32_t Src(uint32_t type, uint32_t n) { return HostGfxSrc(type, n); }
// The destination of a temporary source's register.
uint32_t DstOf(uint32_t src, uint32_t mask) { return HostGfxDst(HostGfxRegType(src), HostGfxRegNumber(src), mask); }

// Slots of Dx9ShaderGen::inter, one for each value that is computed at most once per shader.
enum Inter : uint32_t {
  I_WORLD_POS, I_VIEW_POS, I_VIEW_DEPTH, I_WORLD_NORMAL, I_EYE, I_NDOTE, I_HALF, I_VIEW_NORMAL, I_CLIP,
  I_TANGENT, I_BINORMAL, I_NORMAL, I_COUNT = 22
};

// State of one shader under construction; make a new one for each attempt. The two vectors belong
// to the caller and are cleared by the constructor, so their capacity serves the next attempt.
struct Dx9ShaderGen {
  std::vector<uint32_t>& tokens;
  std::vector<uint32_t>& constants;
  uint32_t key, code, boneLimit;
  bool skinned;
  // Once false it stays false. Generation still runs to the end, and only the caller acts on the
  // result.
  bool fits = true;
  // First register of each named constant, or -1 while it has not been requested.
  int32_t map[DDI_NAMED_CONSTANT_COUNT];
  // Next free constant register. The bones sit at a fixed place and are not counted.
  uint32_t registers = 0;
  // Distinct literal values; index k becomes component k % 4 of definition register k / 4.
  std::vector<float> pool;
  std::vector<uint32_t> literalRefs;   // token indices of pooled-literal sources
  // Bit r is set while temporary r is in use.
  uint32_t tempMask = 0;
  // Temporary number of each kept value, or -1 while it has not been computed.
  int32_t inter[I_COUNT];
  uint32_t sets;                       // texture coordinate sets of the vertex

  Dx9ShaderGen(std::vector<uint32_t>& t, std::vector<uint32_t>& c, uint32_t k, uint32_t vc, uint32_t bones)
      : tokens(t), constants(c), key(k), code(vc), boneLimit(bones),
        skinned((vc & DX9_VC_POSITION_MASK) == DX9_VC_SKINNED), sets(vc >> 8 & 15) {
    std::fill(std::begin(map), std::end(map), -1);
    std::fill(std::begin(inter), std::end(inter), -1);
    pool.reserve(64);
    tokens.clear();
    constants.clear();
  }

  // ---- Registers ----
  uint32_t AllocRegs(uint32_t count) {
    uint32_t first = registers;
    registers += count;
    EDASSERTMSG(registers <= kMaxRegisters, "Dx9ShaderGen: constant registers exhausted");
    return first;
  }

  // The first register of a named constant, assigned on first request.
  uint32_t NamedConst(uint32_t id, uint32_t count) {
    EDASSERT(id < DDI_NAMED_CONSTANT_COUNT);
    // The count matters only on the first request; later requests get the same block. For an
    // unskinned shader with oD0, a normal and one directional light but no N . E factor, the order
    // is grWorldViewProj c0 to c3, grLightAmbient c4, grWorld c5 to c7, light direction c8,
    // diffuse c9.
    if (map[id] >= 0) return uint32_t(map[id]);
    uint32_t reg;
    if (id == DDI_CONST_BONES) {
      reg = DX9_BONE_REGISTER;
    } else {
      reg = AllocRegs(count);
      // Beyond c52 the named registers would meet the bones: a shader the
      // cache reduces rather than a fatal stop.
      if (registers > DX9_BONE_REGISTER) fits = false;
    }
    map[id] = int32_t(reg);
    constants.push_back(id);
    constants.push_back(Dx9RegWord(reg, count));
    return reg;
  }
  uint32_t Named(uint32_t id, uint32_t offset = 0) {
    // The table's register count for bones covers one matrix of three rows, so the whole palette
    // is reserved as 3 * boneLimit. The offset picks a row: Named(DDI_CONST_VIEW, 2) is the third
    // register of grView.
    uint32_t count = id == DDI_CONST_BONES ? 3 * boneLimit : DdiNamedConstants[id].genRegisters;
    return Src(C, NamedConst(id, count) + offset);
  }
  // The world matrix's row r: grWorld, or the vertex's bone relative to a0.x.
  uint32_t WorldRow(uint32_t r) { return skinned ? Rel(Named(DDI_CONST_BONES, r)) : Named(DDI_CONST_WORLD, r); }

  uint32_t Literal(float value) {
    // Values are matched by bit pattern, so 0.0 and -0.0 are separate literals. The returned
    // source carries only a placeholder number until Finish.
    uint32_t k = 0;
    while (k < pool.size() && std::memcmp(&pool[k], &value, sizeof value) != 0) ++k;
    if (k == pool.size()) pool.push_back(value);
    return Src(C, kLiteralBase + k);
  }

  uint32_t AllocTemp() {
    // A full mask would make the search below shift by 32, which is undefined.
    EDASSERTMSG(tempMask != 0xFFFFFFFFu, "Dx9ShaderGen: temporaries exhausted");
    uint32_t r = 0;
    while (tempMask >> r & 1) ++r;
    tempMask |= 1u << r;
    return Src(T, r);
  }
  void FreeTemp(uint32_t src) {
    uint32_t r = HostGfxRegNumber(src);
    EDASSERTMSG(tempMask >> r & 1, "Dx9ShaderGen: freeing a free temporary");
    tempMask &= ~(1u << r);
  }

  // ---- Emission ----
  void Op(uint32_t opcode, uint32_t dst, std::initializer_list<uint32_t> srcs) {
    // Getters called in the argument list emit their own instructions before this body starts, so
    // an operand is ready ahead of the instruction that reads it. Literal sources must pass
    // through here, since this is where their positions are recorded for Finish.
    tokens.push_back(opcode);
    tokens.push_back(dst);
    for (uint32_t s : srcs) {
      if (HostGfxRegType(s) == C && HostGfxRegNumber(s) >= kLiteralBase) literalRefs.push_back(uint32_t(tokens.size()));
      tokens.push_back(s);
    }
  }
  void Dcl(uint32_t usage, uint32_t index, uint32_t reg) {
    tokens.push_back(HOST_GFX_OP_DCL);
    tokens.push_back(HostGfxDclUsage(usage, index));
    tokens.push_back(HostGfxDst(V, reg));
  }
  void Normalise(uint32_t r) {
    // The squared length goes to w, which dp3 does not read, and w ends as 1 / length. For (3, 0,
    // 4): 25, then 0.2, then (0.6, 0, 0.8). The point lights in Colours rely on that w.
    Op(HOST_GFX_OP_DP3, DstOf(r, W), {r, r});
    Op(HOST_GFX_OP_RSQ, DstOf(r, W), {Rep(r, 3)});
    Op(HOST_GFX_OP_MUL, DstOf(r, XYZ), {r, Rep(r, 3)});
  }
  // dst.xyz = reflection of v about n: v - 2 (v . n) n.
  void Reflect(uint32_t dst, uint32_t v, uint32_t n) {
    // dst is written by the last instruction only, so it may be the same register as v. With v =
    // (1, -1, 0) and n = (0, 1, 0), d goes from -1 to -2 and the result is (1, 1, 0).
    uint32_t d = AllocTemp();
    Op(HOST_GFX_OP_DP3, DstOf(d, X), {v, n});
    Op(HOST_GFX_OP_ADD, DstOf(d, X), {Rep(d, 0), Rep(d, 0)});
    Op(HOST_GFX_OP_MAD, DstOf(dst, XYZ), {Neg(n), Rep(d, 0), v});
    FreeTemp(d);
  }

  // ---- Inputs ----
  bool HasNormal() const { return code & (DX9_VC_NORMAL | DX9_VC_PACKED_FRAME); }
  uint32_t Frame(Inter which, uint32_t input) {
    // A frame vector unpacked by PackedFrame lives in a temporary and is preferred; otherwise the
    // vertex input is used as it came.
    return inter[which] >= 0 ? Src(T, uint32_t(inter[which])) : Src(V, input);
  }
  uint32_t ObjNormal() { return Frame(I_NORMAL, 2); }
  uint32_t Tangent() { return Frame(I_TANGENT, 3); }
  uint32_t Binormal() { return Frame(I_BINORMAL, 4); }

  // ---- Intermediate values ----
  bool Has(Inter i) const { return inter[i] >= 0; }
  uint32_t Get(Inter i) { return Src(T, uint32_t(inter[i])); }
  uint32_t Keep(Inter i) {
    // The temporary is never freed. From here Has(i) is true, so the caller must write the
    // register before other code asks for the value.
    uint32_t r = AllocTemp();
    inter[i] = int32_t(HostGfxRegNumber(r));
    return r;
  }

  uint32_t WorldPos() {
    if (Has(I_WORLD_POS)) return Get(I_WORLD_POS);
    uint32_t p = Keep(I_WORLD_POS);
    Op(HOST_GFX_OP_M4X3, DstOf(p, XYZ), {Src(V, 0), WorldRow(0)});
    // w = 1 lets later four-component products with view or projection rows add their translation.
    Op(HOST_GFX_OP_MOV, DstOf(p, W), {Rep(Literal(1.0f), 0)});
    return p;
  }
  uint32_t ViewPos() {
    if (Has(I_VIEW_POS)) return Get(I_VIEW_POS);
    // A skinned vertex has a bone in place of the world matrix, so no combined grWorldView fits it
    // and the path goes through world space.
    uint32_t from = skinned ? WorldPos() : Src(V, 0);
    uint32_t m = skinned ? Named(DDI_CONST_VIEW) : Named(DDI_CONST_WORLD_VIEW);
    uint32_t v = Keep(I_VIEW_POS);
    Op(HOST_GFX_OP_M4X3, DstOf(v, XYZ), {from, m});
    Op(HOST_GFX_OP_MOV, DstOf(v, W), {Literal(1.0f)});
    return v;
  }
  // A source whose .z is the view depth.
  uint32_t ViewDepth() {
    // Uses what exists already; otherwise one dot product with the third row gives the depth
    // without a full transform. Only z is written then, so callers must not read the other
    // components.
    if (Has(I_VIEW_POS)) return Get(I_VIEW_POS);
    if (Has(I_VIEW_DEPTH)) return Get(I_VIEW_DEPTH);
    uint32_t d;
    // Position has already made the world position of a skinned vertex, so skinned shaders come
    // this way. The other branch reads the raw input and holds only without skinning.
    if (Has(I_WORLD_POS)) {
      uint32_t row = Named(DDI_CONST_VIEW, 2);
      d = Keep(I_VIEW_DEPTH);
      Op(HOST_GFX_OP_DP4, DstOf(d, Z), {Get(I_WORLD_POS), row});
    } else {
      uint32_t row = Named(DDI_CONST_WORLD_VIEW, 2);
      d = Keep(I_VIEW_DEPTH);
      Op(HOST_GFX_OP_DP4, DstOf(d, Z), {Src(V, 0), row});
    }
    return d;
  }
  uint32_t WorldNormal() {
    if (Has(I_WORLD_NORMAL)) return Get(I_WORLD_NORMAL);
    uint32_t n = ObjNormal();
    uint32_t w = WorldRow(0);
    uint32_t r = Keep(I_WORLD_NORMAL);
    // Three-component rows leave out the translation, and normalising removes a uniform scale.
    Op(HOST_GFX_OP_M3X3, DstOf(r, XYZ), {n, w});
    Normalise(r);
    return r;
  }
  uint32_t Eye() {
    if (Has(I_EYE)) return Get(I_EYE);
    uint32_t cam = Named(DDI_CONST_CAMERA_POSITION);
    uint32_t p = WorldPos();
    uint32_t e = Keep(I_EYE);
    // Points from the vertex to the camera.
    Op(HOST_GFX_OP_ADD, DstOf(e, XYZ), {cam, Neg(p)});
    Normalise(e);
    return e;
  }
  uint32_t NdotE() {
    if (Has(I_NDOTE)) return Get(I_NDOTE);
    uint32_t n = WorldNormal(), e = Eye();
    uint32_t r = Keep(I_NDOTE);
    Op(HOST_GFX_OP_DP3, DstOf(r, X), {n, e});
    return r;
  }
  uint32_t Half() {
    if (Has(I_HALF)) return Get(I_HALF);
    uint32_t e = Eye();
    uint32_t l = Named(DDI_CONST_LIGHT_DIR_DIR0);
    uint32_t h = Keep(I_HALF);
    // The light vectors store the direction the light travels, so subtracting l adds the direction
    // towards light 0. The half vector is made for that light only.
    Op(HOST_GFX_OP_ADD, DstOf(h, XYZ), {e, Neg(l)});
    Normalise(h);
    return h;
  }
  // The normal in view space: the vertex normal by grWorldView, or the
  // skinned world normal by grView; normalised.
  uint32_t ViewNormal() {
    if (Has(I_VIEW_NORMAL)) return Get(I_VIEW_NORMAL);
    uint32_t n = skinned ? WorldNormal() : ObjNormal();
    uint32_t m = skinned ? Named(DDI_CONST_VIEW) : Named(DDI_CONST_WORLD_VIEW);
    uint32_t r = Keep(I_VIEW_NORMAL);
    Op(HOST_GFX_OP_M3X3, DstOf(r, XYZ), {n, m});
    Normalise(r);
    return r;
  }
  // dst.xyz = the object-space direction of world vector w (the transpose of
  // an orthonormal world rotation).
  void ObjectDir(uint32_t dst, uint32_t w) {
    // Sums the rows weighted by w.x, w.y and w.z. dst must not be the register of w, whose y and z
    // are still read after the first write.
    Op(HOST_GFX_OP_MUL, DstOf(dst, XYZ), {WorldRow(0), Rep(w, 0)});
    Op(HOST_GFX_OP_MAD, DstOf(dst, XYZ), {WorldRow(1), Rep(w, 1), dst});
    Op(HOST_GFX_OP_MAD, DstOf(dst, XYZ), {WorldRow(2), Rep(w, 2), dst});
  }
  // dst.xyz = normalize(v on tangent, binormal, normal).
  void ToTangent(uint32_t dst, uint32_t v) {
    uint32_t t = Tangent(), b = Binormal(), n = ObjNormal();
    // dst must not be the register of v: writing x here would spoil the two products that follow.
    // Callers therefore hold the object-space vector in a temporary of its own.
    Op(HOST_GFX_OP_DP3, DstOf(dst, X), {v, t});
    Op(HOST_GFX_OP_DP3, DstOf(dst, Y), {v, b});
    Op(HOST_GFX_OP_DP3, DstOf(dst, Z), {v, n});
    Normalise(dst);
  }

  // ---- Parts of the shader ----
  void Declarations() {
    // Input numbers are fixed for the whole generator: position v0, bone indices v1, normal v2,
    // tangent v3, binormal v4, colour v5, texture sets from v7. The version token must stay first,
    // because Finish inserts the definitions right behind it.
    tokens.push_back(HostGfxVsVersion(1, 1));
    Dcl(HOST_GFX_DECLUSAGE_POSITION, 0, 0);
    if (skinned) Dcl(HOST_GFX_DECLUSAGE_BLENDINDICES, 0, 1);
    if (code & (DX9_VC_NORMAL | DX9_VC_PACKED_FRAME)) Dcl(HOST_GFX_DECLUSAGE_NORMAL, 0, 2);
    if (code & (DX9_VC_TANGENT | DX9_VC_PACKED_FRAME)) Dcl(HOST_GFX_DECLUSAGE_TANGENT, 0, 3);
    if (code & (DX9_VC_BINORMAL | DX9_VC_PACKED_FRAME)) Dcl(HOST_GFX_DECLUSAGE_BINORMAL, 0, 4);
    if (code & DX9_VC_DIFFUSE) Dcl(HOST_GFX_DECLUSAGE_COLOR, 0, 5);
    for (uint32_t n = 0; n < sets; ++n) Dcl(HOST_GFX_DECLUSAGE_TEXCOORD, n, 7 + n);
  }

  void Skinning() {
    if (!skinned) return;
    // The bone byte arrives as b / 255; 765.01 = 3 x 255 + 0.01 gives 3b plus
    // a margin far below one register, so either rounding of a0.x picks bone b.
    uint32_t t = AllocTemp();
    // Bone 5 arrives as 5 / 255 and becomes about 15.0002, so a0.x is 15, the offset of that
    // bone's first row.
    Op(HOST_GFX_OP_MUL, DstOf(t, X), {Rep(Src(V, 1), 2), Literal(765.01f)});
    Op(HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_ADDR, 0, X), {Rep(t, 0)});
    FreeTemp(t);
  }

  void PackedFrame() {
    if (!(code & DX9_VC_PACKED_FRAME)) return;
    const std::pair<Inter, uint32_t> parts[] = {{I_TANGENT, 3}, {I_BINORMAL, 4}, {I_NORMAL, 2}};
    for (auto [which, input] : parts) {
      uint32_t r = AllocTemp();
      // Maps the stored range 0 to 1 onto -1 to 1: 0 gives -1, 0.5 gives 0. Recording the register
      // in inter makes Tangent, Binormal and ObjNormal return the unpacked vector.
      Op(HOST_GFX_OP_MAD, DstOf(r, XYZW), {Src(V, input), Literal(2.0f), Literal(-1.0f)});
      inter[which] = int32_t(HostGfxRegNumber(r));
    }
  }

  void Position(uint32_t count, const uint32_t* descriptors) {
    // Projected depth needs clip z and w later, and output registers cannot be read back, so the
    // position then goes through a kept temporary.
    bool keepClip = std::any_of(descriptors, descriptors + count, [](uint32_t d) { return d == 13; });
    uint32_t from = skinned ? WorldPos() : Src(V, 0);
    uint32_t m = skinned ? Named(DDI_CONST_VIEW_PROJ) : Named(DDI_CONST_WORLD_VIEW_PROJ);
    uint32_t oPos = HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_POS);
    if (!keepClip) {
      Op(HOST_GFX_OP_M4X4, oPos, {from, m});
      return;
    }
    uint32_t clip = Keep(I_CLIP);
    Op(HOST_GFX_OP_M4X4, DstOf(clip, XYZW), {from, m});
    Op(HOST_GFX_OP_MOV, oPos, {clip});
  }

  // The lighting term t.x of a light from its unclamped N . L.
  void Clamp(uint32_t t) {
    // With this key bit the N . E factor takes the place of the clamp, so the term may become
    // negative.
    if (key & DX9_KEY_NDOTE) Op(HOST_GFX_OP_MUL, DstOf(t, X), {Rep(t, 0), Rep(NdotE(), 0)});
    else Op(HOST_GFX_OP_MAX, DstOf(t, X), {Rep(t, 0), Literal(0.0f)});
  }

  void Colours() {
    bool d0 = key & DX9_KEY_D0, d1 = key & DX9_KEY_D1;
    if (!d0 && !d1) return;
    if ((key & DX9_KEY_NDOTE) && HasNormal()) NdotE();
    uint32_t oD0 = HostGfxDst(HOST_GFX_REG_ATTROUT, 0), oD1 = HostGfxDst(HOST_GFX_REG_ATTROUT, 1);
    // A vertex colour replaces lighting altogether, and a vertex without a normal gets white
    // further down.
    if (code & DX9_VC_DIFFUSE) {
      if (d0) Op(HOST_GFX_OP_MOV, oD0, {Src(V, 5)});
      if (d1) Op(HOST_GFX_OP_MOV, oD1, {Src(V, 5)});
      return;
    }
    if (!HasNormal()) {
      if (d0) Op(HOST_GFX_OP_MOV, oD0, {Literal(1.0f)});
      if (d1) Op(HOST_GFX_OP_MOV, oD1, {Literal(1.0f)});
      return;
    }
    uint32_t dirs = key & DX9_KEY_DIR_MASK, points = (key & DX9_KEY_PT_MASK) >> 3;
    uint32_t a = 0, b = 0;
    if (d0) a = AllocTemp();
    if (d1) b = AllocTemp();
    // With oD0 alone, everything adds up in a. With oD1, ambient, point lights and directional
    // lights from 1 up go to b, and a receives only light 0. Three directional lights and one
    // point light split as a = light 0, b = ambient + lights 1 and 2 + the point light.
    if (!d1) {
      Op(HOST_GFX_OP_MOV, DstOf(a, XYZW), {Named(DDI_CONST_LIGHT_AMBIENT)});
    } else {
      if (d0) Op(HOST_GFX_OP_MOV, DstOf(a, XYZW), {Literal(0.0f)});
      Op(HOST_GFX_OP_MOV, DstOf(b, XYZW), {Named(DDI_CONST_LIGHT_AMBIENT)});
    }
    uint32_t n = WorldNormal();
    // Without oD0 nothing would receive light 0, so the loop starts at 1.
    for (uint32_t i = d0 ? 0 : 1; i < dirs; ++i) {
      uint32_t t = AllocTemp();
      Op(HOST_GFX_OP_DP3, DstOf(t, X), {n, Neg(Named(DDI_CONST_LIGHT_DIR_DIR0 + i))});
      if (key & DX9_KEY_HALF_LAMBERT) {
        // Remaps N . L from -1, 0, 1 to 0, 0.5, 1 and squares it to 0, 0.25, 1, so surfaces turned
        // away still get some light.
        Op(HOST_GFX_OP_MAD, DstOf(t, X), {Rep(t, 0), Literal(0.5f), Literal(0.5f)});
        Op(HOST_GFX_OP_MUL, DstOf(t, X), {Rep(t, 0), Rep(t, 0)});
      }
      Clamp(t);
      uint32_t acc = d1 && i >= 1 ? b : a;
      Op(HOST_GFX_OP_MAD, DstOf(acc, XYZW), {Rep(t, 0), Named(DDI_CONST_LIGHT_DIR_DIFFUSE0 + i), acc});
      FreeTemp(t);
    }
    for (uint32_t i = 0; i < points; ++i) {
      uint32_t pos = Named(DDI_CONST_LIGHT_PT_POS0 + i);
      uint32_t p = WorldPos();
      uint32_t d = AllocTemp(), t = AllocTemp();
      Op(HOST_GFX_OP_ADD, DstOf(d, XYZ), {pos, Neg(p)});
      Normalise(d);   // d.w keeps 1 / |d|
      Op(HOST_GFX_OP_DP3, DstOf(t, X), {n, d});
      Clamp(t);
      // Falloff is pos.w / distance, using the reciprocal length left in d.w. With N . L = 0.5,
      // distance 4 and pos.w = 2 the term is 0.5 x 0.25 x 2 = 0.25.
      Op(HOST_GFX_OP_MUL, DstOf(t, X), {Rep(t, 0), Rep(d, 3)});
      Op(HOST_GFX_OP_MUL, DstOf(t, X), {Rep(t, 0), Rep(pos, 3)});
      uint32_t diffuse = Named(DDI_CONST_LIGHT_PT_DIFFUSE0 + i);
      // Recovers the distance and makes t.y 1 when it is below diffuse.w, else 0. At distance 4 a
      // diffuse.w of 10 keeps the light and one of 3 removes it.
      Op(HOST_GFX_OP_RCP, DstOf(t, Y), {Rep(d, 3)});
      Op(HOST_GFX_OP_SLT, DstOf(t, Y), {Rep(t, 1), Rep(diffuse, 3)});
      Op(HOST_GFX_OP_MUL, DstOf(t, X), {Rep(t, 0), Rep(t, 1)});
      uint32_t acc = d1 ? b : a;
      Op(HOST_GFX_OP_MAD, DstOf(acc, XYZW), {Rep(t, 0), diffuse, acc});
      FreeTemp(t);
      FreeTemp(d);
    }
    bool halve = key & DX9_KEY_HALVE;
    // DstOf takes only register type and number, so it also narrows the mask of an output
    // destination.
    auto put = [&](uint32_t dst, uint32_t src, uint32_t mask) {
      if (halve) Op(HOST_GFX_OP_MUL, DstOf(dst, mask), {src, Literal(0.5f)});
      else Op(HOST_GFX_OP_MOV, DstOf(dst, mask), {src});
    };
    if (!d1) {
      put(oD0, a, XYZ);
      // The w of the accumulator has gathered light parameters such as diffuse.w, so alpha is
      // written separately.
      Op(HOST_GFX_OP_MOV, DstOf(oD0, W), {Literal(1.0f)});
    } else {
      if (d0) {
        if (dirs + points != 1) {
          uint32_t m = AllocTemp();
          // Output colours are clamped at 0, which would lose a negative sum in b. Its negative
          // part is moved into a first: a = 0.8 and b = -0.3 give oD0 = 0.5 before any halving.
          Op(HOST_GFX_OP_MIN, DstOf(m, XYZW), {b, Literal(0.0f)});
          Op(HOST_GFX_OP_ADD, DstOf(a, XYZW), {a, m});
          FreeTemp(m);
        }
        put(oD0, a, XYZW);
      }
      put(oD1, b, XYZ);
      Op(HOST_GFX_OP_MOV, DstOf(oD1, W), {Literal(1.0f)});
    }
    if (d0) FreeTemp(a);
    if (d1) FreeTemp(b);
  }

  // One stage's value into `r` (xyzw); components output by default in `comps`.
  void Vector(uint32_t vector, uint32_t space, uint32_t r, uint32_t& comps) {
    // Raises the component count to three but never lowers a four asked for by the descriptor.
    auto three = [&] { comps = std::max(comps, 3u); };
    auto zero = [&] {
      LogMsg(1, "Unhandled vector / space combination %u, %u.", vector, space);
      Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {Literal(0.0f)});
    };
    // The cases treat space 0 as object, 1 as tangent, 2 as view and 3 as world space. Pairs
    // without a case log a message and yield zero.
    switch (vector) {
      case 8:   // eye
        if (space == 1) {
          uint32_t e = Eye();
          uint32_t o = AllocTemp();
          ObjectDir(o, Neg(e));
          ToTangent(r, o);
          FreeTemp(o);
          three();
        } else if (space == 2) {
          // The camera is the origin of view space, so the eye direction is the negated position.
          // It is normalised by hand because v is a kept value and must not change.
          uint32_t v = ViewPos();
          Op(HOST_GFX_OP_DP3, DstOf(r, W), {v, v});
          Op(HOST_GFX_OP_RSQ, DstOf(r, W), {Rep(r, 3)});
          Op(HOST_GFX_OP_MUL, DstOf(r, XYZ), {Neg(v), Rep(r, 3)});
        } else if (space == 3) {
          Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {Eye()});
        } else {
          zero();
        }
        return;
      case 9:   // half vector
        if (space == 3) {
          Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {Half()});
        } else if (space == 1) {
          uint32_t h = Half();
          // The half vector is kept in world space, so tangent space is reached through object
          // space.
          uint32_t o = AllocTemp();
          ObjectDir(o, h);
          ToTangent(r, o);
          FreeTemp(o);
        } else if (space == 2) {
          uint32_t h = Half();
          Op(HOST_GFX_OP_M3X3, DstOf(r, XYZ), {h, Named(DDI_CONST_VIEW)});
        } else {
          zero();
          return;
        }
        three();
        return;
      case 10: {  // light vector
        if (space > 3 || space == 2) {
          zero();
          return;
        }
        // The negation stays in the source token, and ObjectDir's replicated reads carry it along.
        uint32_t l = Neg(Named(DDI_CONST_LIGHT_DIR_DIR0));
        if (space == 3) {
          Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {l});
        } else if (space == 0) {
          ObjectDir(r, l);
        } else {
          uint32_t o = AllocTemp();
          ObjectDir(o, l);
          ToTangent(r, o);
          FreeTemp(o);
        }
        three();
        return;
      }
      case 11:  // normal
        if (space == 0) Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {ObjNormal()});
        else if (space == 1) {
          // In its own tangent frame the normal is the z axis.
          Op(HOST_GFX_OP_MOV, DstOf(r, XY), {Literal(0.0f)});
          Op(HOST_GFX_OP_MOV, DstOf(r, Z | W), {Literal(1.0f)});
        } else if (space == 2) Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {ViewNormal()});
        else if (space == 3) Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {WorldNormal()});
        else zero();
        return;
      case 12:  // position
        if (space <= 1) Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {Src(V, 0)});
        else if (space == 2) Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {ViewPos()});
        else if (space == 3) Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {WorldPos()});
        else zero();
        return;
      case 13: {  // projected depth
        EDASSERTMSG(Has(I_CLIP), "Dx9ShaderGen: projected depth without the clip position");
        uint32_t clip = Get(I_CLIP);
        // x becomes clip z / w, while y still holds 1 / w.
        Op(HOST_GFX_OP_RCP, DstOf(r, Y), {Rep(clip, 3)});
        Op(HOST_GFX_OP_MUL, DstOf(r, X), {Rep(clip, 2), Rep(r, 1)});
        return;
      }
      default:
        EdAssertFail("Dx9ShaderGen: texture-coordinate vector 14 or 15", __FILE__, __LINE__);
    }
  }

  // The normal of space 0, 2 or 3, for reflections (space 1's is (0, 0, 1)).
  uint32_t SpaceNormal(uint32_t space) {
    return space == 0 ? ObjNormal() : space == 2 ? ViewNormal() : WorldNormal();
  }

  void TexCoords(uint32_t count, const uint32_t* descriptors) {
    // n counts texture-coordinate outputs and k colour outputs, so a stage sent to a colour takes
    // no texture slot. Stages 0, 1, 2 with stage 1 going to a colour write oT0, oD0 and oT1, yet
    // stage 2 still uses grTexTrans2, since matrices go by stage.
    uint32_t n = 0, k = 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t s = descriptors[i];
      if (s == DX9_TC_NONE) {
        Op(HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_TEXCRDOUT, n++, XY), {Literal(0.0f)});
        continue;
      }
      // The low four bits name a texture set (0 to 7) or a computed vector (8 to 13), the next
      // four its space.
      uint32_t vector = s & 15, space = s >> 4 & 15;
      EDASSERTMSG(vector < 14, "Dx9ShaderGen: texture-coordinate vector 14 or 15");
      uint32_t comps = s & DX9_TC_FOUR ? 4 : s & DX9_TC_THREE ? 3 : 2;
      bool toColour = s & DX9_TC_TO_COLOR;
      uint32_t value;
      uint32_t r = AllocTemp();
      if (vector < 8) {
        if (sets <= vector) {
          // A set the vertex lacks: 0, and nothing else for the stage.
          if (toColour) Op(HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_ATTROUT, k++), {Literal(0.0f)});
          else Op(HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_TEXCRDOUT, n++, XY), {Literal(0.0f)});
          // The continue skips the release at the end of the loop.
          FreeTemp(r);
          continue;
        }
        value = Src(V, 7 + vector);
      } else {
        Vector(vector, space, r, comps);
        value = r;
      }
      if (s & DX9_TC_REFLECT) {
        // value may be r itself, so the reflection is built apart and copied back when complete.
        uint32_t out = AllocTemp();
        if (space == 1) {
          // About (0, 0, 1): -v with its z negated back.
          Op(HOST_GFX_OP_MOV, DstOf(out, XYZW), {Neg(value)});
          Op(HOST_GFX_OP_MOV, DstOf(out, Z), {Rep(value, 2)});
        } else {
          // Reflect writes only xyz; this move supplies w.
          Op(HOST_GFX_OP_MOV, DstOf(out, XYZW), {value});
          Reflect(out, Neg(value), SpaceNormal(space));
        }
        Op(HOST_GFX_OP_MOV, DstOf(r, XYZW), {out});
        FreeTemp(out);
        value = r;
      }
      if (s & DX9_TC_SPHERE) {
        uint32_t half = Literal(0.5f);
        uint32_t q = AllocTemp();
        // Maps x from -1..1 to 0..1 and y likewise but flipped: (1, 1) becomes (1, 0).
        Op(HOST_GFX_OP_MAD, DstOf(q, X), {Rep(value, 0), half, half});
        Op(HOST_GFX_OP_MAD, DstOf(q, Y), {Neg(Rep(value, 1)), half, half});
        Op(HOST_GFX_OP_MOV, DstOf(r, XY), {q});
        FreeTemp(q);
        value = r;
        comps = 2;
      }
      if (s & (DX9_TC_MATRIX_2D | DX9_TC_MATRIX_3D)) {
        bool twoD = s & DX9_TC_MATRIX_2D;
        uint32_t m = Named(DDI_CONST_TEX_TRANS0 + i);
        uint32_t q = AllocTemp();
        // The copy is needed because value may be r, which the products overwrite one component at
        // a time. A 2D input becomes (x, y, 1, 1), so the third and fourth matrix columns both act
        // as translation; a 3D input becomes (x, y, z, 1).
        Op(HOST_GFX_OP_MOV, DstOf(q, twoD ? XY : XYZ), {value});
        Op(HOST_GFX_OP_MOV, DstOf(q, twoD ? (Z | W) : W), {Literal(1.0f)});
        Op(HOST_GFX_OP_DP4, DstOf(r, X), {q, m});
        // The register number is in the low bits of a source token, so adding 1 selects the next
        // row.
        Op(HOST_GFX_OP_DP4, DstOf(r, Y), {q, m + 1});
        // The third row goes to z and w alike, so a projected lookup finds its divisor in w.
        if ((s & DX9_TC_FOUR) || (!twoD && comps == 3)) Op(HOST_GFX_OP_DP4, DstOf(r, Z | W), {q, m + 2});
        FreeTemp(q);
        value = r;
        if (twoD && !(s & DX9_TC_FOUR)) comps = 2;
      }
      if (toColour) {
        uint32_t half = Literal(0.5f);
        uint32_t v = s & DX9_TC_SWIZZLE_WYZX ? Swz(value, HostGfxSwizzle(3, 1, 2, 0)) : value;
        // Colour outputs hold 0 to 1, so signed values are packed: -1 gives 0, 0 gives 0.5, 1
        // gives 1. The swizzle exchanges x and w.
        Op(HOST_GFX_OP_MAD, HostGfxDst(HOST_GFX_REG_ATTROUT, k++), {v, half, half});
      } else {
        uint32_t mask = comps == 4 ? XYZW : comps == 3 ? XYZ : XY;
        Op(HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_TEXCRDOUT, n++, mask), {value});
      }
      FreeTemp(r);
    }
  }

  void Fog() {
    uint32_t mode = key >> DX9_KEY_FOG_SHIFT & 3;
    EDASSERTMSG(mode != 3, "Dx9ShaderGen: unknown fog mode");
    // Mode 2 writes no fog, and is the mode the cache falls back to last.
    if (mode == 2) return;
    uint32_t params = Named(DDI_CONST_HAZE_PARAMS);
    uint32_t depth = Rep(ViewDepth(), 2);
    uint32_t oFog = HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_FOG, X);
    if (mode == 0) {
      // The factor is params.w - depth * params.z: with 1.2 and 0.01, depth 50 gives 0.7.
      Op(HOST_GFX_OP_MAD, oFog, {Neg(depth), Rep(params, 2), Rep(params, 3)});
      return;
    }
    uint32_t height = Named(DDI_CONST_HAZE_HEIGHT);
    uint32_t p = WorldPos();
    uint32_t t = AllocTemp();
    // Takes the smaller of the distance factor and a factor from world z, but not less than 1 -
    // depth * height.y. With 0.7, 0.4 and a floor of 0.9 the result is 0.9, so near vertices are
    // hardly fogged by height.
    Op(HOST_GFX_OP_MAD, DstOf(t, X), {Neg(depth), Rep(params, 2), Rep(params, 3)});
    Op(HOST_GFX_OP_MAD, DstOf(t, Y), {Neg(Rep(p, 2)), Rep(height, 2), Rep(height, 3)});
    Op(HOST_GFX_OP_MAD, DstOf(t, Z), {Neg(depth), Rep(height, 1), Literal(1.0f)});
    Op(HOST_GFX_OP_MIN, DstOf(t, X), {Rep(t, 0), Rep(t, 1)});
    Op(HOST_GFX_OP_MAX, oFog, {Rep(t, 0), Rep(t, 2)});
    FreeTemp(t);
  }

  void Finish() {
    tokens.push_back(HOST_GFX_SHADER_END);
    while (pool.size() % 4) pool.push_back(0.0f);
    uint32_t defs = uint32_t(pool.size() / 4);
    // Literals follow the named constants, whose number is final only now, which is why the
    // sources carried placeholders.
    uint32_t first = AllocRegs(defs);
    // The literals of a skinned shader must end below the bones.
    if (skinned && defs && registers > DX9_BONE_REGISTER) fits = false;
    // Must run before the definitions are inserted, since that shifts the recorded token
    // positions.
    for (uint32_t at : literalRefs) {
      uint32_t k = HostGfxRegNumber(tokens[at]) - kLiteralBase;
      // The source is rebuilt from scratch, dropping any modifier or swizzle it had. A negative
      // value must therefore be a literal of its own, as -1.0f is in PackedFrame, and not a
      // negated source.
      tokens[at] = HostGfxSrc(C, first + k / 4, HostGfxReplicate(k % 4));
    }
    std::vector<uint32_t> def;
    // Six tokens each: opcode, destination and the bits of four floats.
    def.reserve(defs * 6);
    for (uint32_t d = 0; d < defs; ++d) {
      def.push_back(HOST_GFX_OP_DEF);
      def.push_back(HostGfxDst(C, first + d));
      uint32_t bits[4];
      std::memcpy(bits, &pool[d * 4], sizeof bits);
      def.insert(def.end(), bits, bits + 4);
    }
    // Definitions must precede the instructions, so they go directly after the version token.
    tokens.insert(tokens.begin() + 1, def.begin(), def.end());
  }
};

}  // namespace

// The order of the calls matters. Skinning loads a0.x before any bone row is read, PackedFrame
// unpacks the normals before lighting uses them, and Position makes the clip and skinned world
// positions that TexCoords and Fog depend on. Finish comes last, when all literals are known. A
// false result still leaves a complete token stream, but one whose constants run into the bone
// registers.
bool Dx9ShaderGenEntry(std::vector<uint32_t>& tokens, std::vector<uint32_t>& constants, uint32_t key,
                       uint32_t vertexCode, uint32_t descriptorCount, const uint32_t* descriptors,
                       uint32_t boneLimit) {
  EDASSERT(descriptorCount <= DX9_MAX_DESCRIPTORS && (descriptorCount == 0 || descriptors));
  Dx9ShaderGen g(tokens, constants, key, vertexCode, boneLimit);
  g.Declarations();
  g.Skinning();
  g.PackedFrame();
  g.Position(descriptorCount, descriptors);
  g.Colours();
  if (descriptorCount) g.TexCoords(descriptorCount, descriptors);
  g.Fog();
  g.Finish();
  return g.fits;
}

// Lets a caller reject descriptors that would stop the generator at an assertion: vectors 14 and
// 15, and projected depth combined with a space or flags. DX9_TC_NONE is tested first, because it
// is a marker and its low bits name no vector.
bool Dx9ShaderGenDescriptorUsable(uint32_t descriptor) {
  if (descriptor == DX9_TC_NONE) return true;
  const uint32_t vector = descriptor & 15;
  // Projected depth needs the kept clip position, which only the bare descriptor asks for.
  return vector < 13 || descriptor == 13;
}
