#pragma once
// Materials inside the renderer: the interned objects, the pass records the
// back end reads, the texture-stage pass builder and the draw description
// that model parts copy.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HashApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexInternal.h"

#include <cstdint>

// ---- Pass records ------------------------------------------------------------------
// A pass is its stage records followed by one end record (alpha op 24).
struct GrPassRecord {
  int32_t arguments;   // input-source bits; the end record: 0x7FFFFFFF or 0
  int32_t colorOp;     // the end record: the pass's blend code
  int32_t alphaOp;     // 16 keeps the current alpha; 24 ends the pass
  int32_t stageFlags;  // the end record: the pass's bits 0x480000
  int32_t texture;     // -1 none
  int32_t coordSet;    // -1 none, -2 and -3 generated; 0x7FFFFFFF in end records
  int32_t transform;   // -1 none
  int32_t programA;    // program form end records: the pass's program ids
  int32_t programB;
};
static_assert(sizeof(GrPassRecord) == 36);

constexpr int32_t GR_PASS_END = 24;
constexpr int32_t GR_PASS_NONE = 0x7FFFFFFF;
constexpr uint32_t GR_COMBINE_CODES = 24;
constexpr uint32_t GR_STAGE_CODE_NONE = 24;  // no exchanged code, no extra input

// Input-source bits of field 0.
enum : int32_t {
  GR_SRC_TEX_COLOR = 0x1, GR_SRC_TEX_ALPHA = 0x2, GR_SRC_FACTOR_COLOR = 0x4, GR_SRC_FACTOR_ALPHA = 0x8,
  GR_SRC_DIFFUSE_COLOR = 0x10, GR_SRC_DIFFUSE_ALPHA = 0x20, GR_SRC_FIRST_FACTOR_COLOR = 0x100,
  GR_SRC_FIRST_FACTOR_ALPHA = 0x200, GR_SRC_FIRST_DIFFUSE_COLOR = 0x400, GR_SRC_FIRST_DIFFUSE_ALPHA = 0x800,
};

// Stage flags set by the renderer.
enum : uint32_t {
  GR_STAGE_LIT = 0x80000,
  GR_STAGE_BUMP = 0x800000,
  GR_STAGE_GENERATED = 0x1000000,
  GR_STAGE_PASS_CARRY = GR_STAGE_LIT | GR_STAGE_OWN_PASS,
};

// Material state flags.
enum : uint32_t {
  GR_MSTATE_SORT_FIRST = 0x2000,
  GR_MSTATE_BUMP = 0x4000,
  GR_MSTATE_FACTOR = 0x20000,
  GR_MSTATE_FACTOR_ZERO = 0x40000,
  GR_MSTATE_LIT = 0x80000,
  GR_MSTATE_GENERATED = 0x100000,
  GR_MSTATE_MIXED_BLENDS = 0x400000,
  GR_MSTATE_TRANSLUCENT = 0x4000000,
  GR_MSTATE_NO_OPAQUE_PASS = 0x8000000,
  GR_MSTATE_PROGRAMS = 0x10000000,
  GR_MSTATE_SECOND_PROGRAMS = 0x20000000,
  GR_MSTATE_OWN_PASS = 0x40000000,
};
// The creator-derived bits a state is interned with.
constexpr uint32_t GR_MSTATE_CREATOR_MASK = 0x3381B9FEu;
constexpr uint32_t GR_MSTATE_PROGRAM_CREATOR_MASK = 0x2381B9FEu;

// The combine codes' operand-exchanged twins (24: none).
extern const uint8_t g_grCombineExchanged[GR_COMBINE_CODES + 1];

// The pass that stands in for one the back end cannot be given.
void GrPassDefault(GrPassRecord out[2]);

// ---- The texture-stage pass builder ----------------------------------------------------
enum GrStageResult : int {
  GR_STAGE_OK = 1,
  GR_STAGE_IMPOSSIBLE = 0,  // the stages cannot be split, or the limits were not echoed
};
// Fills pass `wanted`'s records (room for limits[wanted]) and sets
// limits[wanted] to its record count; the limits of the passes before it must
// be the counts they got. Fields 0 and 5 to 8 are left for the completion.
GrStageResult GrStageBuildPass(uint32_t count, const uint32_t* codes, const uint32_t* stageFlags, uint32_t wanted,
                               uint32_t* limits, GrPassRecord* records, int* lastPass);

// Completes a built pass: input-source bits, coordinate sets and transforms
// from the input stages. Stage i samples texture i, or with `textureNumbers`
// (file stages) the texture that array names for it (-1: none).
void GrStageCompletePass(GrPassRecord* records, uint32_t recordCount, const int32_t* coordSets,
                         const int32_t* transforms, const int32_t* textureNumbers = nullptr);

// ---- Interned objects -----------------------------------------------------------------
// An object's place in its interning table: a plain node (the objects
// themselves are polymorphic) that leads back to its owner.
struct GrInternNode {
  HashLink link;
  void* owner;
  bool listed;
};
struct CIGrTextureList : CIGrObject {
  ~CIGrTextureList() override;
  // Refreshes the ids when textures were copied since the last look.
  void Refresh();
  int IsReady();

  GrInternNode node{{}, this, false};
  Array<CIGrTexture*> textures;  // one reference each
  Array<uint32_t> ids;
  uint32_t cubeMask = 0;
  uint32_t copyCount = 0;
  int ready = 0;
};

struct CIGrNameList : CHandleObject {
  ~CIGrNameList() override;
  GrInternNode node{{}, this, false};
  Array<char*> names;  // heap copies
};

struct CIGrMaterialProgram : CIGrObject {
  ~CIGrMaterialProgram() override;
  GrInternNode node{{}, this, false};
  Array<uint8_t> bytes;
  uint32_t programKind = 0;
  CIGrNameList* names = nullptr;  // one reference, or none
};

enum GrStateForm : uint32_t { GR_FORM_FILE = 0, GR_FORM_STAGES = 1, GR_FORM_SIMPLE = 2, GR_FORM_PROGRAMS = 3 };

struct CIGrMaterialDef;

struct CIGrMaterialState : CIGrObject {
  ~CIGrMaterialState() override;
  GrInternNode node{{}, this, false};
  GrStateForm form = GR_FORM_SIMPLE;
  uint32_t flags = 0;
  uint32_t coordSetsUsed = 0;
  uint32_t transformsUsed = 0;
  // Simple form: the input stages.
  Array<uint32_t> codes;
  Array<uint32_t> stageFlags;
  Array<int32_t> coordSets;
  Array<int32_t> transforms;
  // Stage-list and program forms: per pass its record count, then every record.
  Array<uint32_t> passCounts;
  Array<GrPassRecord> records;
  // Program form: per pass its programs (one reference each; the second may be null).
  Array<CIGrMaterialProgram*> programs;
  Array<CIGrMaterialProgram*> secondPrograms;
  // File form: the definition (one reference) and the creator's transform
  // indices (in `transforms`); whether a pass it could not build was logged.
  CIGrMaterialDef* def = nullptr;
  bool fileBuildLogged = false;
};

struct CIGrMaterial : CHandleObject {
  ~CIGrMaterial() override;
  GrInternNode node{{}, this, false};
  CIGrTextureList* texList = nullptr;  // one reference each
  CIGrMaterialState* state = nullptr;
  uint32_t creatorFlags = 0;
  uint32_t sortOrder = 0;
  int resolved = 1;
  int valid = 1;
};

// What a model part copies of its material.
struct GrMaterialDraw {
  uint32_t stateId;
  uint32_t stateFlags;
  uint32_t texListId;
  uint32_t creatorFlags;
  uint32_t sortOrder;
  uint64_t stateSerial, texListSerial;
};

CIGrMaterial* GrMaterialFromHandle(HGrMaterial material);
CIGrMaterialProgram* GrMaterialProgramFromHandle(HGrMaterialProgram program);
void GrMaterialGetDraw(CIGrMaterial* material, GrMaterialDraw* out);
uint32_t GrMaterialCoordSetsUsed(CIGrMaterial* material);
uint32_t GrMaterialTransformsUsed(CIGrMaterial* material);
int GrMaterialObjectIsReady(CIGrMaterial* material);
int GrMaterialIsValid(CIGrMaterial* material);
// Marks the textures the material samples at the shader level as needed by the device.
void GrMaterialMarkUsed(CIGrMaterial* material, uint32_t deviceId, uint32_t shaderLevel, float priority);

// Interning: each returns the live equal object (one more reference) and
// destroys the candidate, or inserts the candidate (which keeps its reference).
CIGrTextureList* GrTexListIntern(uint32_t count, CIGrTexture* const* textures);
CIGrMaterialState* GrMatStateIntern(CIGrMaterialState* candidate);
// Makes the material with the sort rules; takes over the references on the
// list and the state; returns one reference for the caller.
CIGrMaterial* GrMaterialMake(CIGrTextureList* texList, CIGrMaterialState* state, uint32_t creatorFlags,
                             uint32_t sortOrder);
HGrMaterial GrMaterialToHandle(CIGrMaterial* material);
// The state bits the non-file forms derive from the creator's flags.
uint32_t GrMatStateFlagsFromCreator(uint32_t creatorFlags, uint32_t sortOrder);

// Simple form from texture objects (no stage is dropped); one reference for the caller.
CIGrMaterial* GrMaterialCreateFromObjects(uint32_t count, CIGrTexture* const* textures, const uint32_t* codes,
                                          const uint32_t* stageFlags, const int32_t* coordSets,
                                          const int32_t* transforms, uint32_t flags, uint32_t sortOrder);

// Callback slots 0, 23, 27, 28 and 29.
void GrMatCbGetState(uint32_t texListId, uint32_t* count, const uint32_t** textureIds);
int GrMatCbGetPass(uint32_t stateId, uint32_t pass, uint32_t* limits, void* records, uint32_t* stateFlags,
                   int* lastPass);
void GrMatCbGetProgramA(uint32_t programId, uint32_t* bytes, const uint8_t** data, uint32_t* nameCount,
                        const char* const** names);
void GrMatCbGetProgramB(uint32_t programId, uint32_t* bytes, const uint8_t** data, uint32_t* nameCount,
                        const char* const** names);
int GrMatCbIsReady(uint32_t stateId);

// ---- File forms -------------------------------------------------------------------------
// Resolves a file-form material against its image (once).
void GrMaterialResolve(CIGrMaterial* material);
// Moves the material to another state (it takes over the reference).
void GrMaterialSwitchState(CIGrMaterial* material, CIGrMaterialState* state);
// The file form's part of callback 23, and its definition's end.
int GrMatFileGetPass(CIGrMaterialState* state, uint32_t pass, uint32_t* limits, GrPassRecord* records,
                     int* lastPass);
void GrMatFileStateDestroy(CIGrMaterialState* state);
// The state's file is still being read.
bool GrMatFileImagePending(CIGrMaterialState* state);
uint32_t GrMatFileTextureMask(CIGrMaterialState* state, uint32_t shaderLevel);
// Callback slot 26.
const void* GrMatCbGetShaderData(uint32_t stateId, uint32_t chunkId, uint32_t* stateFlags, uint32_t* count,
                                 const uint32_t** indices);
// Device hook: polls the pending material files.
void GrMatFilePollHook(uint32_t deviceId);
