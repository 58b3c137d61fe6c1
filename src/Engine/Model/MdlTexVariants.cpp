// Material variants of stage lists: shaded materials (the glow program, the
// built-in material images, or several passes where the device has no pixel
// programs) and the translucent forms of opaque stage lists. Each variant is
// checked against the device once, when its set is built; a variant the
// device cannot draw is closed and the caller falls back.
#include "Engine/Graphics/GrApi.h"
#include "Engine/Model/MdlInternal.h"

// Rebuilds a list of texture stages as a device material that draws it shaded or translucent. The
// shaded entry picks a route from the device's feature bits and hands what it cannot place to the
// layered builder. That builder and two of the translucent forms collect their stages in a Passes
// value, which refuses unsuitable coordinate sets before the device is asked, and then have the
// result validated. The remaining translucent form keeps the stage layout and only rewrites
// operations and flags. All device calls go through one table of function pointers, and a null
// result means the variant is not available.
MdlTexVariantCalls g_mdlTexVariantCalls = {
    GrDeviceGetOption,  GrDeviceValidateMaterial, GrMaterialCreate,
    GrMaterialCreateEx, GrMaterialCreateShaded,   GrMaterialCreateFromPrograms,
};

namespace {

constexpr uint32_t kDeviceFeatures = 19;
constexpr uint32_t kPixelPrograms = 0x8000;
constexpr uint32_t kProgramsPreferred = 0x200;
constexpr uint32_t kProgramMaterial = 0x1800000;
constexpr uint32_t kOpaqueOrder = 2;
constexpr uint32_t kMdlTexVariantsTranslucentOrder = 11;
constexpr uint32_t kMdlTexVariantsLateOrder = 15;
constexpr uint32_t kBlendedPass = 7;
constexpr uint32_t kLaterStage = 0x80000;
constexpr uint32_t kEffectColours = 0x1;
constexpr uint32_t kThirdStageModulate = 14;
// As a keep mask this clears 0x4007B: the same low bits as kDetailClear, and bit 0x40000 as well.
// Bits 0x04 and 0x80 survive both masks.
constexpr uint32_t kBlendMask = 0xFFFBFF84;
constexpr uint32_t kDetailClear = 0x7B;
constexpr uint32_t kDiffuseAlpha = 0x22;  // both 0x02 and 0x20
constexpr uint32_t kExtraOnly = 0x200022;
// Passes of a layered material: at most three, five stages.
constexpr uint32_t kMaxPasses = 3;
// A layered material of four stages reaches both limits, with 1 + 2 + 2 stages in three passes.
// Pass and Stage do not check bounds, so a longer layout must raise these first.
constexpr uint32_t kMdlTexVariantsMaxStages = 5;

// Gives 0 only for sort order 2 with no translucency; (2, 1) and (11, 0) both give 7.
uint32_t PassWord(uint32_t sortOrder, uint32_t translucent) {
  return sortOrder == kOpaqueOrder && !translucent ? 0 : kBlendedPass;
}

// A material the device can draw, or null (the material closed).
HGrMaterial Validated(HGrMaterial material) {
  // Null passes straight through, so a refused Passes::Create can be handed in directly. On
  // failure the handle is closed here, and the caller has nothing to release.
  if (material && !g_mdlTexVariantCalls.validate(nullptr, material)) {
    HandleClose(material);
    return nullptr;
  }
  return material;
}

// Passes for GrMaterialCreateEx, stage by stage.
struct Passes {
  // The arrays are left uninitialised: only the first `count` passes and the first `n` stages hold
  // values. The stage counts must add up to `n`, with stages stored in pass order.
  uint32_t count = 0;
  uint32_t words[kMaxPasses];
  uint32_t stageCounts[kMaxPasses];
  uint32_t n = 0;
  uint32_t operations[kMdlTexVariantsMaxStages];
  HGrTexture textures[kMdlTexVariantsMaxStages];
  uint32_t arg1[kMdlTexVariantsMaxStages];
  uint32_t arg2[kMdlTexVariantsMaxStages];
  uint32_t flags[kMdlTexVariantsMaxStages];
  int32_t coords[kMdlTexVariantsMaxStages];
  int32_t transforms[kMdlTexVariantsMaxStages];

  void Pass(uint32_t word, uint32_t stages) {
    words[count] = word;
    stageCounts[count++] = stages;
  }
  // Index `i` picks the texture, coordinate set and transform together from the caller's lists, so
  // a stage can be repeated or reordered without separating them. The flags come in separately
  // because callers change them.
  void Stage(const HGrTexture* t, const int32_t* c, const int32_t* x, uint32_t i, uint32_t operation, uint32_t a1,
             uint32_t a2, uint32_t stageFlags) {
    operations[n] = operation;
    textures[n] = t[i];
    arg1[n] = a1;
    arg2[n] = a2;
    flags[n] = stageFlags;
    coords[n] = c[i];
    transforms[n++] = x[i];
  }
  // The renderer lays coordinate sets out densely from 0; passes that leave
  // out the stage of set 0 while using set 1 cannot be drawn, so they are
  // not made and the caller falls back.
  bool DenseCoordinates() const {
    // One bit per set in use; negative sets are skipped and a shared set counts once. Sets 0 and 1
    // give 3, and 3 & 4 is 0, so they pass; set 1 alone gives 2, and 2 & 3 is 2, so it fails. Sets
    // from 31 up share the top bit, which keeps the shift in range and cannot pass with at most
    // five stages.
    uint32_t used = 0;
    for (uint32_t k = 0; k < n; ++k)
      if (coords[k] >= 0) used |= coords[k] < 31 ? 1u << coords[k] : 0x80000000u;
    return (used & (used + 1)) == 0;
  }
  HGrMaterial Create(uint32_t materialFlags, uint32_t sortOrder) const {
    if (!DenseCoordinates()) return nullptr;
    return g_mdlTexVariantCalls.createEx(count, words, stageCounts, n, operations, textures, arg1, arg2, flags, coords,
                              transforms, materialFlags, sortOrder);
  }
};

// Reads little-endian byte by byte, so the record needs no alignment.
uint32_t MdlTexVariantsRead32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

HGrMaterial MdlTexCreateShadedMaterial(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                       const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                       uint32_t materialFlags, uint32_t sortOrder, const uint8_t* record,
                                       uint32_t translucent) {
  const uint32_t features = g_mdlTexVariantCalls.getOption(nullptr, kDeviceFeatures);
  if (features & kPixelPrograms) {
    // The preferred bit counts only together with the pixel program bit. When both are set, any
    // list that does not have two stages goes to the layered builder, even one the three-stage
    // image would otherwise take.
    if (features & kProgramsPreferred) {
      if (n == 2) {
        const HGrMaterialProgram program = MdlTexGlowProgram();
        const uint32_t stages = 2, word = PassWord(sortOrder, translucent);
        return g_mdlTexVariantCalls.createFromPrograms(1, &program, nullptr, &stages, textures, stageFlags, coords, transforms,
                                            &word, materialFlags | kProgramMaterial, sortOrder);
      }
    } else if (n == 2) {
      // The same test as PassWord giving 0. createShaded takes no sort order, so here the opaque
      // or blended choice shows only in which image is passed. The image and its byte count are
      // chosen by matching conditions and must be changed together.
      const bool opaque = sortOrder == kOpaqueOrder && !translucent;
      const bool doubled = MdlTexShaderMode != 0;
      const uint8_t* image = opaque ? (doubled ? g_mdlOpaqueDoubledImageImage : g_mdlOpaqueImageImage)
                                    : (doubled ? g_mdlBlendedDoubledImageImage : g_mdlBlendedImageImage);
      const uint32_t bytes = opaque ? (doubled ? g_mdlOpaqueDoubledImageImageBytes : g_mdlOpaqueImageImageBytes)
                                    : (doubled ? g_mdlBlendedDoubledImageImageBytes : g_mdlBlendedImageImageBytes);
      return g_mdlTexVariantCalls.createShaded(bytes, image, 2, textures, 0, nullptr, materialFlags);
    } else if (n == 3 && operations[2] == kThirdStageModulate && MdlTexShaderMode != 0) {
      return g_mdlTexVariantCalls.createShaded(g_mdlThreeStageImageImageBytes, g_mdlThreeStageImageImage, 3, textures, 0,
                                    nullptr, materialFlags);
    }
  }
  return MdlTexCreateLayeredMaterial(n, textures, operations, stageFlags, coords, transforms, materialFlags,
                                     sortOrder, record, translucent);
}

HGrMaterial MdlTexCreateLayeredMaterial(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                        const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                        uint32_t materialFlags, uint32_t sortOrder, const uint8_t* record,
                                        uint32_t translucent) {
  // Stage 1 is read unconditionally below, so shorter lists must leave here.
  if (n < 2) return nullptr;
  const uint32_t c = MdlTexShaderMode != 0 ? 14 : 13;
  const bool e = record && (MdlTexVariantsRead32(record) & kEffectColours);
  auto w = [](uint32_t x) { return x == 3 ? 4 : x; };
  auto u = [](uint32_t x) { return x == 7 ? 21u : 16u; };
  const uint32_t f1 = stageFlags[1], later = f1 | kLaterStage;
  // Stage 0 is never emitted by this builder. With two stages on sets 0 and 1, only set 1 remains
  // in use, so Create returns null.
  const HGrTexture* t = textures;
  Passes p;
  p.Pass(PassWord(sortOrder, translucent), 1);
  if (n == 2) {
    p.Stage(t, coords, transforms, 1, 0x603, 14, 14, f1);
  } else {
    // With more than two stages, stage 1 opens the material and is repeated as the second stage of
    // each later pass, there with the later-stage flag. Three stages give passes of 1 and 2; four
    // give 1, 2 and 2.
    p.Stage(t, coords, transforms, 1, 0xC03, c, 14, f1);
    p.Pass(w(operations[2]), 2);
    // The effect's colour modulates the last layer only.
    const bool modulate = e && n == 3;
    p.Stage(t, coords, transforms, 2, modulate ? 0x303 : 3, modulate ? 13 : 0, u(operations[2]),
            stageFlags[2] | kLaterStage);
    p.Stage(t, coords, transforms, 1, 2, 16, 14, later);
    if (n >= 4) {
      p.Pass(w(operations[3]), 2);
      p.Stage(t, coords, transforms, 3, e ? 0x303 : 3, e ? 13 : 0, u(operations[3]), stageFlags[3] | kLaterStage);
      p.Stage(t, coords, transforms, 1, 2, 16, 14, later);
    }
  }
  return Validated(p.Create(materialFlags, sortOrder));
}

uint32_t MdlTexTranslucentSortOrder(uint32_t sortOrder, uint32_t firstOperation) {
  const uint32_t x = firstOperation;
  // Order 2 becomes 11 after first operation 0 but 15 after operation 7. A list already at 11
  // moves to 15 whatever its first operation is.
  return sortOrder == kMdlTexVariantsTranslucentOrder || x == 1 || x == 2 || x == 7 || x == 8 ? kMdlTexVariantsLateOrder : kMdlTexVariantsTranslucentOrder;
}

HGrMaterial MdlTexTranslucentModulate(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                      const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                      uint32_t materialFlags, uint32_t sortOrder) {
  // The upper bound protects the fixed local arrays, and the lower one the read of operations[0]
  // at the end.
  if (n == 0 || n > MDL_TEX_MAX_STAGES) return nullptr;
  // Every stage must qualify before anything is built; one stage with another operation, or with
  // any of the low three flag bits set, rejects the whole list.
  for (uint32_t s = 0; s < n; ++s)
    if (operations[s] != 3 || (stageFlags[s] & 0x7)) return nullptr;
  uint32_t ops[MDL_TEX_MAX_STAGES], flags[MDL_TEX_MAX_STAGES];
  for (uint32_t s = 0; s < n; ++s) {
    ops[s] = 4;
    // The low three bits are known to be clear, so flags 0x100 become 0x112 with no old low bit
    // mixed in.
    flags[s] = stageFlags[s] | 0x12;
  }
  return g_mdlTexVariantCalls.create(n, textures, ops, flags, coords, transforms, materialFlags,
                          MdlTexTranslucentSortOrder(sortOrder, operations[0]));
}

HGrMaterial MdlTexTranslucentDetail(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                    const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                    uint32_t materialFlags, uint32_t sortOrder) {
  // The comparison with the full mask demands both bits: flags 0x20 alone are rejected, 0x22
  // accepted.
  if (n != 2 || operations[0] != 0 || operations[1] != 5 || (stageFlags[1] & kDiffuseAlpha) != kDiffuseAlpha)
    return nullptr;
  const uint32_t c = MdlTexShaderMode != 0 ? 14 : 13;
  Passes p;
  p.Pass(kBlendedPass, 2);
  // The stages go in reversed, the second source stage first. Clearing the mask also drops the two
  // bits just tested: flags 0x26 become 0x04.
  p.Stage(textures, coords, transforms, 1, 0xC03, c, 0, stageFlags[1] & ~kDetailClear);
  p.Stage(textures, coords, transforms, 0, 9, 19, 0, stageFlags[0] & ~kDetailClear);
  return Validated(p.Create(materialFlags, MdlTexTranslucentSortOrder(sortOrder, 0)));
}

HGrMaterial MdlTexTranslucentBlend(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                   const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                   uint32_t materialFlags, uint32_t sortOrder) {
  if (n == 0 || n > 4) return nullptr;
  const uint32_t o0 = operations[0];
  if (o0 != 0 && o0 != 1 && o0 != 2 && o0 != 7 && o0 != 8) return nullptr;
  bool a = false;
  for (uint32_t s = 0; s < n; ++s) {
    if (s > 0 && operations[s] != 13 && operations[s] != 14) return nullptr;
    // Gathered over all stages before the first is emitted, because a later stage can change the
    // first one's operation. Stages the second loop leaves out count here too, since kExtraOnly
    // contains both of these bits.
    a = a || (stageFlags[s] & kDiffuseAlpha) == kDiffuseAlpha;
  }
  const uint32_t c = MdlTexShaderMode != 0 ? 14 : 13;
  Passes p;
  // Four operations are possible: 0x621 or 0x603 when some stage has both alpha bits, otherwise
  // 0x221 or 0x203. The first of each pair is for a first operation of 0.
  p.Stage(textures, coords, transforms, 0, (a ? 0x601 : 0x201) | (o0 != 0 ? 0x02 : 0x20), a ? c : 0, 13,
          stageFlags[0] & kBlendMask);
  for (uint32_t s = 1; s < n; ++s)
    if ((stageFlags[s] & kExtraOnly) != kExtraOnly)
      p.Stage(textures, coords, transforms, s, 1, operations[s], 16, stageFlags[s] & kBlendMask);
  // The pass is recorded last because its stage count is known only after the skips: four source
  // stages with one skipped give a pass of three. Pass and Stage fill separate arrays, so this
  // order works.
  p.Pass(kBlendedPass, p.n);
  return Validated(p.Create(materialFlags, MdlTexTranslucentSortOrder(sortOrder, o0)));
}
