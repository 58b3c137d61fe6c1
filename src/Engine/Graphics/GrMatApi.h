#pragma once
// Materials: how a model part is drawn (textures, texture stages, passes,
// culling, lighting, sort order), precompiled material programs and the
// program-wide registry of named shader constants. Every object behind these
// handles is interned: an equal creation returns the live object with one
// more reference, so equal materials share one state and one back-end shader.
// Broken caller contracts (missing arrays, bad codes, bad texture handles,
// stage flags that break the stage rules) are fatal.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>

using HGrMaterial = HandleRec*;         // access key "grmt"; close with HandleClose
using HGrMaterialProgram = HandleRec*;  // access key "grmp"; close with HandleClose

// Creator flags (the `flags` argument of every creation form).
enum : uint32_t {
  GR_MATERIAL_WAIT_FOR_TEXTURES = 0x2,  // ready only once every texture is loaded
  GR_MATERIAL_DISABLE_CULLING = 0x80,
};

// Stage flags, per input stage.
enum : uint32_t {
  GR_STAGE_EXTRA_ADD = 0x1,
  GR_STAGE_EXTRA_MODULATE = 0x2,
  GR_STAGE_EXTRA_MODULATE2X = 0x4,
  GR_STAGE_EXTRA_COLOR_FACTOR = 0x8,
  GR_STAGE_EXTRA_ALPHA_FACTOR = 0x10,
  GR_STAGE_EXTRA_COLOR_DIFFUSE = 0x20,
  GR_STAGE_EXTRA_ALPHA_DIFFUSE = 0x40,
  GR_STAGE_USE_TRANSFORM = 0x800,
  GR_STAGE_PROJECTED = 0x1000,
  GR_STAGE_CUTOUT_ALPHA = 0x40000,
  GR_STAGE_EXTRA_BLEND_ALPHA = 0x100000,
  GR_STAGE_EXTRA_ONLY = 0x200000,
  GR_STAGE_OWN_PASS = 0x400000,
};

// From texture combine codes (0-15): count n >= 1, n textures, n codes; the
// stage flags, coordinate sets and transform indices may be null (zeros).
// Stages before the last replacing stage (code 0) cannot show and are dropped.
// Per stage a caller's list reads: texture, combine code (0-15), stage flags
// (such as 2432), coordinate set (negative: generated), transform index; then
// the creator flags and the sort order.
HGrMaterial GrMaterialCreate(uint32_t count, const HGrTexture* textures, const uint32_t* codes,
                             const uint32_t* stageFlags, const int32_t* coordSets, const int32_t* transforms,
                             uint32_t flags, uint32_t sortOrder);
// From explicit stage lists: per pass its blend code and stage count, then per
// stage its argument word, texture (null entries: none), colour and alpha ops
// (0-23); stage flags, coordinate sets and transforms may be null.
HGrMaterial GrMaterialCreateEx(uint32_t passCount, const uint32_t* passBlends, const uint32_t* passStageCounts,
                               uint32_t stageCount, const uint32_t* arguments, const HGrTexture* textures,
                               const uint32_t* colorOps, const uint32_t* alphaOps, const uint32_t* stageFlags,
                               const int32_t* coordSets, const int32_t* transforms, uint32_t flags,
                               uint32_t sortOrder);
// From material programs: per pass a kind-0 program, an optional kind-1
// program (the array or entries may be null), its stage count and blend code
// (0-23); one texture per stage over all passes.
HGrMaterial GrMaterialCreateFromPrograms(uint32_t passCount, const HGrMaterialProgram* programs,
                                         const HGrMaterialProgram* secondPrograms, const uint32_t* passStageCounts,
                                         const HGrTexture* textures, const uint32_t* stageFlags,
                                         const int32_t* coordSets, const int32_t* transforms,
                                         const uint32_t* passBlends, uint32_t flags, uint32_t sortOrder);
// From a material file ("AMAT"), named by a disk path or an encoded archive
// id: the material exists at once and is resolved against the file the first
// time it is drawn; the file is read in the background. Creator flags 0x8,
// 0x10, 0x400, 0x8000, 0x10000 and 0x100000-0x400000 are not allowed.
HGrMaterial GrMaterialLoad(const wchar* fileName, uint32_t textureCount, const HGrTexture* textures,
                           uint32_t transformCount, const uint32_t* transforms, uint32_t flags);
// The same from a material image in memory (copied; equal images share one
// definition), resolved at once.
HGrMaterial GrMaterialCreateShaded(uint32_t imageBytes, const void* image, uint32_t textureCount,
                                   const HGrTexture* textures, uint32_t transformCount, const uint32_t* transforms,
                                   uint32_t flags);
// Valid and, with creator flag 0x2, every texture loaded.
int GrMaterialIsReady(HGrMaterial material);

// A program of the program tool's generated files: its token stream and its
// named constants in register order. DECLARE names what a generated file
// defines for `sym`; SOURCE gathers them.
struct GrProgramSource {
  const uint32_t* tokens;
  uint32_t words;
  const char* const* names;
  uint32_t nameCount;
};
#define GR_PROGRAM_DECLARE(sym)          \
  extern const uint32_t sym[];           \
  extern const uint32_t sym##Words;      \
  extern const char* const sym##Names[]; \
  extern const uint32_t sym##NameCount;
#define GR_PROGRAM_SOURCE(sym) GrProgramSource{sym, sym##Words, sym##Names, sym##NameCount}

// Kind 0 or 1, a non-empty byte image, and the names of its constants.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t bytes, const void* data, uint32_t nameCount,
                                           const char* const* names);

// Named shader constants: one id per name for the whole program, from 0 up.
// A known name keeps its id; another register count is logged and the
// smaller one kept.
uint32_t GrMatConstRegister(const char* name, uint32_t registers);
// The name of an id; "" for an id never handed out.
const char* GrMatConstLookup(uint32_t constantId);
uint32_t GrMatConstGetId(const char* name);  // one register

// Outside a scene: 0 without recording when the material is not ready, else
// the back end's check of the material's state (the flush result).
int GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);
