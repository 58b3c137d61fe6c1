// The material creation forms that read no file: from texture combine codes
// (the simple form), from explicit stage lists and from material programs.
// Each interns a texture list and a state, derives the state's flags and its
// coordinate-set and transform needs, then makes the material.
#include "Engine/Graphics/GrMatInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"

#include <algorithm>
#include <vector>

#define GRMAT_ASSERT(expr) EDASSERTMSG(expr, "GrMaterial: " #expr)

namespace {

// Codes outside this set don't fail a creation. The simple form just drops the cut-out flag from
// such a stage, and that also stops the material from counting as all cut-out.
bool CutoutAllowed(uint32_t code) {
  return code == 1 || code == 2 || code == 4 || code == 5 || code == 7 || code == 8;
}

// The stage-flag rules of the simple form: what the pass builder can split.
void CheckSimpleFlags(uint32_t count, const uint32_t* flags) {
  constexpr uint32_t kJoin = GR_STAGE_EXTRA_ADD | GR_STAGE_EXTRA_MODULATE | GR_STAGE_EXTRA_MODULATE2X;
  // These bits say where a join takes its colour and its alpha from. Colour and alpha are chosen
  // separately, so one stage may read colour from the factor and alpha from the diffuse.
  constexpr uint32_t kSource = GR_STAGE_EXTRA_COLOR_FACTOR | GR_STAGE_EXTRA_ALPHA_FACTOR |
                               GR_STAGE_EXTRA_COLOR_DIFFUSE | GR_STAGE_EXTRA_ALPHA_DIFFUSE;
  bool blendByAlpha = false, factorSource = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t f = flags[i];
    // "Extra only" changes how a join is used, so it means nothing on a stage without one.
    GRMAT_ASSERT(!(f & GR_STAGE_EXTRA_ONLY) || (f & kJoin));
    // A join and a source need each other: a join with nothing to read and a source with nothing
    // to do are both refused.
    GRMAT_ASSERT(((f & kJoin) != 0) == ((f & kSource) != 0));
    // At most one join bit may be set. Comparing the masked value with each single bit rejects
    // combinations such as add plus modulate.
    GRMAT_ASSERT((f & kJoin) == 0 || (f & kJoin) == GR_STAGE_EXTRA_ADD || (f & kJoin) == GR_STAGE_EXTRA_MODULATE ||
                 (f & kJoin) == GR_STAGE_EXTRA_MODULATE2X);
    GRMAT_ASSERT((f & (GR_STAGE_EXTRA_COLOR_FACTOR | GR_STAGE_EXTRA_COLOR_DIFFUSE)) !=
                 (GR_STAGE_EXTRA_COLOR_FACTOR | GR_STAGE_EXTRA_COLOR_DIFFUSE));
    GRMAT_ASSERT((f & (GR_STAGE_EXTRA_ALPHA_FACTOR | GR_STAGE_EXTRA_ALPHA_DIFFUSE)) !=
                 (GR_STAGE_EXTRA_ALPHA_FACTOR | GR_STAGE_EXTRA_ALPHA_DIFFUSE));
    // With the pairing rule above, this also means that a stage blending by alpha carries no
    // source bits.
    GRMAT_ASSERT(!(f & GR_STAGE_EXTRA_BLEND_ALPHA) || !(f & kJoin));
    if (f & GR_STAGE_EXTRA_BLEND_ALPHA) blendByAlpha = true;
    if (f & (GR_STAGE_EXTRA_COLOR_FACTOR | GR_STAGE_EXTRA_ALPHA_FACTOR)) factorSource = true;
  }
  // The factor cannot be both blended by alpha on one stage and read on another.
  GRMAT_ASSERT(!(blendByAlpha && factorSource));
}

// A null handle is asserted here, before the conversion. Forms that allow a stage without a
// texture must test the handle themselves and not come through here.
CIGrTexture* TextureOf(HGrTexture handle) {
  GRMAT_ASSERT(handle);
  return GrTexFromHandle(handle);
}

}  // namespace

// Builds the simple form from texture objects. Stage i is described by element i of each array.
// The three optional arrays may be null: flags then count as 0, the coordinate set as 0 and the
// transform as 0 where a stage asks for one. Flags are checked as given, before the state is
// allocated; the loop then works on an adjusted copy.
CIGrMaterial* GrMaterialCreateFromObjects(uint32_t count, CIGrTexture* const* textures, const uint32_t* codes,
                                          const uint32_t* stageFlags, const int32_t* coordSets,
                                          const int32_t* transforms, uint32_t flags, uint32_t sortOrder) {
  GRMAT_ASSERT(count >= 1 && textures && codes && sortOrder <= 16);
  for (uint32_t i = 0; i < count; ++i) GRMAT_ASSERT(codes[i] <= 15 && textures[i]);
  std::vector<uint32_t> given(count, 0);
  if (stageFlags) given.assign(stageFlags, stageFlags + count);
  CheckSimpleFlags(count, given.data());

  auto* state = new CIGrMaterialState;
  state->AddRef();
  state->form = GR_FORM_SIMPLE;
  // Starting at -1 makes "largest + 1" come out as 0 when no stage uses a stored set or a
  // transform.
  int32_t largestSet = -1, largestTransform = -1;
  bool allCutout = true;
  uint32_t derived = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t f = given[i];
    // This must come before the all-cut-out test at the end of the loop, which looks at the
    // adjusted flags and not at the caller's.
    if ((f & GR_STAGE_CUTOUT_ALPHA) && !CutoutAllowed(codes[i])) f &= ~GR_STAGE_CUTOUT_ALPHA;
    const int32_t set = coordSets ? coordSets[i] : 0;
    // Only generated coordinates can be projected.
    f = set < 0 ? f | GR_STAGE_GENERATED : f & ~GR_STAGE_PROJECTED;
    // A transform counts only where the stage's flag asks for it; otherwise -1 is stored and the
    // caller's value is ignored. With transforms {0, 2} and the flag on stage 0 alone, the state
    // gets {0, -1} and transformsUsed is 1.
    const int32_t transform = (f & GR_STAGE_USE_TRANSFORM) ? (transforms ? transforms[i] : 0) : -1;
    state->codes.Add(codes[i]);
    state->stageFlags.Add(f);
    state->coordSets.Add(set);
    state->transforms.Add(transform);
    if (set > largestSet) largestSet = set;
    if (transform > largestTransform) largestTransform = transform;
    // Set -1 marks its stage as generated like other negative sets, but only -2 and -3 raise the
    // flag for the whole state.
    if (set == -2 || set == -3) derived |= GR_MSTATE_GENERATED;
    if (f & GR_STAGE_EXTRA_BLEND_ALPHA) {
      derived |= GR_MSTATE_FACTOR_ZERO;
    } else if (f & (GR_STAGE_EXTRA_COLOR_FACTOR | GR_STAGE_EXTRA_ALPHA_FACTOR)) {
      derived |= GR_MSTATE_FACTOR;
    }
    if (f & (GR_STAGE_EXTRA_COLOR_DIFFUSE | GR_STAGE_EXTRA_ALPHA_DIFFUSE)) derived |= GR_MSTATE_LIT;
    if (f & GR_STAGE_OWN_PASS) derived |= GR_MSTATE_OWN_PASS;
    if (!(f & GR_STAGE_CUTOUT_ALPHA)) allCutout = false;
  }
  const uint32_t first = codes[0], last = codes[count - 1];
  if (first != 0) derived |= GR_MSTATE_NO_OPAQUE_PASS;
  // Translucency needs a first code above 2, a last code other than 1 or 2, and at least one stage
  // that isn't cut out. Codes {4, 1} are therefore not translucent. {3, 3} is translucent with
  // uniform blends, {3, 4} is translucent and mixed, and {4, 4} also counts as mixed because only
  // 3 and 13 can be uniform.
  if (first > 2 && last != 1 && last != 2 && !allCutout) {
    derived |= GR_MSTATE_TRANSLUCENT;
    bool uniform = first == 3 || first == 13;
    for (uint32_t i = 1; i < count && uniform; ++i) uniform = codes[i] == first;
    if (!uniform) derived |= GR_MSTATE_MIXED_BLENDS;
  }
  // This is a range and not a count of distinct sets: coordinate sets {0, 2} give 3.
  state->coordSetsUsed = uint32_t(largestSet + 1);
  state->transformsUsed = uint32_t(largestTransform + 1);
  // The mask limits what the creator's flags can contribute. The derived bits are joined after it,
  // so the mask can't remove them.
  state->flags = (GrMatStateFlagsFromCreator(flags, sortOrder) & GR_MSTATE_CREATOR_MASK) | derived;
  // The state must be complete by now. The call's result replaces the local pointer, and the
  // material has to be made with that result.
  state = GrMatStateIntern(state);

  CIGrTextureList* list = GrTexListIntern(count, textures);
  return GrMaterialMake(list, state, flags, sortOrder);
}

// The handle form trims hidden leading stages, turns handles into objects and leaves the rest to
// GrMaterialCreateFromObjects.
HGrMaterial GrMaterialCreate(uint32_t count, const HGrTexture* textures, const uint32_t* codes,
                             const uint32_t* stageFlags, const int32_t* coordSets, const int32_t* transforms,
                             uint32_t flags, uint32_t sortOrder) {
  GRMAT_ASSERT(PropIsInteractive());
  GRMAT_ASSERT(count >= 1 && textures && codes && sortOrder <= 16);
  // Nothing before the last replacing stage can show.
  uint32_t from = 0;
  // The scan runs from the last stage down to 1 and stops at the first code 0 it meets. Stage 0
  // needs no test, since "from" is already 0. Codes {3, 0, 5} give from = 1 and keep two stages.
  // Stages before "from" are dropped without their handles being looked at.
  for (uint32_t i = count - 1; i >= 1; --i) {
    GRMAT_ASSERT(codes[i] <= 15);
    if (codes[i] == 0) {
      from = i;
      break;
    }
  }
  const uint32_t kept = count - from;
  std::vector<CIGrTexture*> objects(kept);
  for (uint32_t i = 0; i < kept; ++i) objects[i] = TextureOf(textures[from + i]);
  // All arrays move by the same offset, so each kept stage keeps its own settings. A null array
  // has to stay null, because a shifted null pointer would pass for a given array.
  CIGrMaterial* material =
      GrMaterialCreateFromObjects(kept, objects.data(), codes + from, stageFlags ? stageFlags + from : nullptr,
                                  coordSets ? coordSets + from : nullptr, transforms ? transforms + from : nullptr,
                                  flags, sortOrder);
  return GrMaterialToHandle(material);
}

// Builds the explicit form. The stage arrays are flat: k runs on across passes, and
// passStageCounts cuts them up. Each pass becomes its stage records followed by one end record
// that holds the pass blend, and the flags that depend on blends are worked out from those end
// records afterwards.
HGrMaterial GrMaterialCreateEx(uint32_t passCount, const uint32_t* passBlends, const uint32_t* passStageCounts,
                               uint32_t stageCount, const uint32_t* arguments, const HGrTexture* textures,
                               const uint32_t* colorOps, const uint32_t* alphaOps, const uint32_t* stageFlags,
                               const int32_t* coordSets, const int32_t* transforms, uint32_t flags,
                               uint32_t sortOrder) {
  GRMAT_ASSERT(PropIsInteractive());
  GRMAT_ASSERT(passCount >= 1 && passBlends && passStageCounts && sortOrder <= 16);
  GRMAT_ASSERT(stageCount == 0 || (arguments && textures && colorOps && alphaOps));
  // The sum is 64-bit so that huge counts can't wrap round and happen to equal stageCount.
  uint64_t total = 0;
  for (uint32_t j = 0; j < passCount; ++j) total += passStageCounts[j];
  GRMAT_ASSERT(total == stageCount);

  // The coordinate sets used are exactly 0 to the largest: the vertex writer lays them out densely.
  if (coordSets) {
    // Negative sets are left out, as they take no vertex data. Sets 0, 1, 1, -2 reduce to {0, 1},
    // and 1 + 1 equals the size 2. Sets 0, 2 fail, since 2 + 1 is not 2. A null array means set 0
    // throughout, which is dense already.
    std::vector<int32_t> sets;
    for (uint32_t k = 0; k < stageCount; ++k)
      if (coordSets[k] >= 0) sets.push_back(coordSets[k]);
    std::sort(sets.begin(), sets.end());
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    GRMAT_ASSERT(sets.empty() || size_t(sets.back()) + 1 == sets.size());
  }
  for (uint32_t k = 0; k < stageCount; ++k) GRMAT_ASSERT(colorOps[k] <= 23 && alphaOps[k] <= 23);
  for (uint32_t j = 0; j < passCount; ++j) GRMAT_ASSERT(passBlends[j] <= 23);

  std::vector<CIGrTexture*> objects;
  // Stages may lack a texture here. The list holds just the textures present, and index[k] maps a
  // stage to its place in it: textures {A, null, B} give {0, -1, 1}.
  std::vector<int32_t> index(stageCount, -1);
  for (uint32_t k = 0; k < stageCount; ++k) {
    if (!textures[k]) continue;
    index[k] = int32_t(objects.size());
    objects.push_back(GrTexFromHandle(textures[k]));
  }

  auto* state = new CIGrMaterialState;
  state->AddRef();
  state->form = GR_FORM_STAGES;
  static const uint8_t kBlendAlias[6] = {1, 2, 4, 5, 7, 8};  // for blends 17 to 22
  // Set until proved otherwise: the walk over the end records clears it if any pass ends with
  // blend 0.
  uint32_t derived = GR_MSTATE_NO_OPAQUE_PASS;
  int32_t largestSet = -1, largestTransform = -1;
  uint32_t k = 0;
  for (uint32_t j = 0; j < passCount; ++j) {
    // Carried flags reach the later stages of the same pass and its end record. Resetting here
    // keeps them out of the next pass.
    uint32_t carry = 0;
    for (uint32_t s = 0; s < passStageCounts[j]; ++s, ++k) {
      uint32_t f = (stageFlags ? stageFlags[k] : 0) | carry;
      const int32_t set = coordSets ? coordSets[k] : 0;
      f = set < 0 ? f | GR_STAGE_GENERATED : f & ~GR_STAGE_PROJECTED;
      if (colorOps[k] == 23 || alphaOps[k] == 23) f |= GR_STAGE_BUMP, derived |= GR_MSTATE_BUMP;
      const int32_t transform = (f & GR_STAGE_USE_TRANSFORM) ? (transforms ? transforms[k] : 0) : -1;
      carry |= f & GR_STAGE_PASS_CARRY;
      // The record refers to the texture by its place in the packed list and not by stage number.
      // The last two fields are program ids, which stay -1 in this form.
      state->records.Add({int32_t(arguments[k]), int32_t(colorOps[k]), int32_t(alphaOps[k]), int32_t(f), index[k],
                          set, transform, -1, -1});
      if (set > largestSet) largestSet = set;
      if (transform > largestTransform) largestTransform = transform;
      if (set == -2 || set == -3) derived |= GR_MSTATE_GENERATED;
      if (arguments[k] & 0x30C) derived |= GR_MSTATE_FACTOR;
      if (arguments[k] & 0xC30) derived |= GR_MSTATE_LIT;
      if (f & GR_STAGE_OWN_PASS) derived |= GR_MSTATE_OWN_PASS;
    }
    // The alias is resolved before it is stored, so the walks below see blend 19 as 4, for
    // example.
    uint32_t blend = passBlends[j];
    if (blend >= 17 && blend <= 22) blend = kBlendAlias[blend - 17];
    state->records.Add({GR_PASS_NONE, int32_t(blend), GR_PASS_END, int32_t(carry), -1, GR_PASS_NONE, GR_PASS_NONE,
                        -1, -1});
    // The count includes the end record, so adding up the counts lands just past each pass. Stage
    // counts {2, 1} are stored as {3, 2}, with end records at 2 and 4.
    state->passCounts.Add(passStageCounts[j] + 1);
  }
  state->coordSetsUsed = uint32_t(largestSet + 1);
  state->transformsUsed = uint32_t(largestTransform + 1);

  bool translucent = false, sameEnd = true;
  uint32_t first = 0;
  for (uint32_t j = 0, end = 0; j < passCount; ++j) {
    end += state->passCounts[j];
    const GrPassRecord& endRec = state->records[end - 1];
    const int32_t blend = endRec.colorOp;
    if (j == 0) first = uint32_t(blend);
    if (uint32_t(blend) != first) sameEnd = false;
    if (blend == 0) derived &= ~GR_MSTATE_NO_OPAQUE_PASS;
  }
  // A pass that ends with blend 0 settles the matter: it cancels what earlier passes found and
  // stops the walk. Blends {3, 0} are thus not translucent.
  for (uint32_t j = 0, end = 0; j < passCount; ++j) {
    const uint32_t begin = end;
    end += state->passCounts[j];
    const int32_t blend = state->records[end - 1].colorOp;
    if (blend == 0) {
      translucent = false;
      break;
    }
    if (blend == 1 || blend == 2 || blend == 16 || blend == 17 || blend == 18) continue;
    // A cut-out last visible stage keeps the pass out of the translucent sort.
    bool cutout = false;
    // The decrement in the condition skips the end record, so the walk starts at the pass's last
    // stage and goes back to its first. Stages with alpha op 16 are passed over. With begin 0 and
    // end 3 it visits 1, then 0. A pass without stages visits nothing and counts as not cut out.
    for (uint32_t r = end - 1; r-- > begin;) {
      if (state->records[r].alphaOp == 16) continue;
      cutout = (state->records[r].stageFlags & GR_STAGE_CUTOUT_ALPHA) != 0;
      break;
    }
    if (!cutout) translucent = true;
  }
  if (translucent) {
    derived |= GR_MSTATE_TRANSLUCENT;
    if (!(sameEnd && (first == 3 || first == 13))) derived |= GR_MSTATE_MIXED_BLENDS;
  }
  state->flags = (GrMatStateFlagsFromCreator(flags, sortOrder) & GR_MSTATE_CREATOR_MASK) | derived;
  state = GrMatStateIntern(state);
  CIGrTextureList* list = GrTexListIntern(uint32_t(objects.size()), objects.data());
  return GrMaterialToHandle(GrMaterialMake(list, state, flags, sortOrder));
}

// Builds the program form. Each pass has one program of kind 0 and may have a second of kind 1.
// Unlike in the explicit form, each stage must have a texture, so the stage number serves as the
// texture index.
HGrMaterial GrMaterialCreateFromPrograms(uint32_t passCount, const HGrMaterialProgram* programs,
                                         const HGrMaterialProgram* secondPrograms, const uint32_t* passStageCounts,
                                         const HGrTexture* textures, const uint32_t* stageFlags,
                                         const int32_t* coordSets, const int32_t* transforms,
                                         const uint32_t* passBlends, uint32_t flags, uint32_t sortOrder) {
  GRMAT_ASSERT(PropIsInteractive());
  GRMAT_ASSERT(passCount >= 1 && programs && passStageCounts && passBlends && sortOrder <= 16);
  uint64_t total = 0;
  for (uint32_t j = 0; j < passCount; ++j) total += passStageCounts[j];
  GRMAT_ASSERT(total <= 0xFFFFFFFFu && (total == 0 || textures));
  std::vector<CIGrTexture*> objects(static_cast<size_t>(total));
  for (uint32_t k = 0; k < total; ++k) objects[k] = TextureOf(textures[k]);

  // All programs are checked before the state exists and before any reference is taken.
  for (uint32_t j = 0; j < passCount; ++j) {
    GRMAT_ASSERT(GrMaterialProgramFromHandle(programs[j])->programKind == 0);
    if (secondPrograms && secondPrograms[j]) GRMAT_ASSERT(GrMaterialProgramFromHandle(secondPrograms[j])->programKind == 1);
    GRMAT_ASSERT(passBlends[j] <= 23);
  }

  auto* state = new CIGrMaterialState;
  state->AddRef();
  state->form = GR_FORM_PROGRAMS;
  uint32_t derived = GR_MSTATE_PROGRAMS;
  int32_t largestSet = -1, largestTransform = -1;
  uint32_t k = 0;
  bool bothNearAdditive = true;
  for (uint32_t j = 0; j < passCount; ++j) {
    CIGrMaterialProgram* a = GrMaterialProgramFromHandle(programs[j]);
    CIGrMaterialProgram* b = secondPrograms && secondPrograms[j] ? GrMaterialProgramFromHandle(secondPrograms[j])
                                                                 : nullptr;
    if (b) derived |= GR_MSTATE_SECOND_PROGRAMS;
    // The state stores these pointers, so it takes a reference for each use. A program shared by
    // two passes is referenced twice.
    a->AddRef();
    if (b) b->AddRef();
    state->programs.Add(a);
    // A null is stored for a missing second program, which keeps both arrays indexed by pass.
    state->secondPrograms.Add(b);
    for (uint32_t s = 0; s < passStageCounts[j]; ++s, ++k) {
      const int32_t set = coordSets ? coordSets[k] : 0;
      uint32_t f = stageFlags ? stageFlags[k] : 0;
      if (set < 0) f |= GR_STAGE_GENERATED;
      const int32_t transform = (f & GR_STAGE_USE_TRANSFORM) ? (transforms ? transforms[k] : 0) : -1;
      state->records.Add({3, 0, 16, int32_t(f), int32_t(k), set, transform, -1, -1});
      if (set > largestSet) largestSet = set;
      if (transform > largestTransform) largestTransform = transform;
      if (f & GR_STAGE_BUMP) derived |= GR_MSTATE_BUMP;
    }
    // The program ids sit in the end record, with -1 for no second program. The pass blend is
    // stored as given, without the aliasing of the explicit form.
    state->records.Add({GR_PASS_NONE, int32_t(passBlends[j]), GR_PASS_END, 0, -1, GR_PASS_NONE, GR_PASS_NONE,
                        int32_t(a->id), b ? int32_t(b->id) : -1});
    state->passCounts.Add(passStageCounts[j] + 1);
    if (passBlends[j] != 3 && passBlends[j] != 13) bothNearAdditive = false;
  }
  // The first pass alone decides translucency, while all passes decide whether blends are mixed.
  // {3, 13} is translucent and not mixed, {3, 4} is both, and {0, 3} is neither.
  if (passBlends[0] > 2) {
    derived |= GR_MSTATE_TRANSLUCENT;
    if (!bothNearAdditive) derived |= GR_MSTATE_MIXED_BLENDS;
  }
  state->coordSetsUsed = uint32_t(largestSet + 1);
  state->transformsUsed = uint32_t(largestTransform + 1);
  state->flags = (GrMatStateFlagsFromCreator(flags, sortOrder) & GR_MSTATE_PROGRAM_CREATOR_MASK) | derived;
  state = GrMatStateIntern(state);
  CIGrTextureList* list = GrTexListIntern(uint32_t(total), objects.data());
  return GrMaterialToHandle(GrMaterialMake(list, state, flags, sortOrder));
}
