// Materials and material programs: the interned texture lists, name lists,
// programs, states and materials, the sort-order rules, readiness, the draw
// description and the back end's reads.
#include "Engine/Graphics/GrMatInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/StrApi.h"

#include <cstring>
#include <utility>

#define GRMAT_ASSERT(expr) EDASSERTMSG(expr, "GrMaterial: " #expr)

namespace {

// A handle has to be opened with the key it was made with, so materials and programs each keep one
// constant for both directions.
constexpr uint32_t kMaterialKey = HandleKey("grmt");
constexpr uint32_t kProgramKey = HandleKey("grmp");

using InternTable = Hash<GrInternNode>;

// One table per object type (and per state form).
template <typename T>
InternTable& GrMaterialTable() {
  // The template gives each object type its own function-local table, built on first use, so
  // objects of different types cannot meet in a lookup even when their hashes agree.
  static InternTable table(HASH_LINK_OFFSET(GrInternNode, link));
  return table;
}
InternTable& StateTable(GrStateForm form) {
  // Indexed directly by the form, so form values must stay within 0 to 3 and a new form needs
  // another entry. A listed state must keep its form, because its destructor picks the table by it
  // again.
  static InternTable tables[4] = {
      InternTable(HASH_LINK_OFFSET(GrInternNode, link)), InternTable(HASH_LINK_OFFSET(GrInternNode, link)),
      InternTable(HASH_LINK_OFFSET(GrInternNode, link)), InternTable(HASH_LINK_OFFSET(GrInternNode, link)),
  };
  return tables[form];
}

// The hash narrows the search and `equal` decides. The result carries no new reference: callers
// that keep it call AddRef themselves.
template <typename T, typename Equal>
T* GrMaterialFind(const InternTable& table, uint32_t hash, Equal&& equal) {
  GrInternNode* node =
      table.Find(hash, [&equal](const GrInternNode& n) { return equal(*static_cast<const T*>(n.owner)); });
  return node ? static_cast<T*>(node->owner) : nullptr;
}
// The hash passed here must be computed the same way as the one used for lookup, or later searches
// miss the object. The listed mark is what lets Unlist remove the node.
void Insert(InternTable& table, GrInternNode* node, uint32_t hash) {
  table.Add(node, hash);
  node->listed = true;
}
// A candidate that met an equal object was never listed.
void Unlist(InternTable& table, GrInternNode* node) {
  if (node->listed) table.Remove(node);
  node->listed = false;
}

template <typename T>
uint32_t HashArray(uint32_t seed, const Array<T>& a) {
  // An empty array has no data to read, so the seed itself is hashed instead, which keeps the
  // effect of the arrays hashed before it in a chain.
  return a.Count() ? HashCalc(a.Data(), size_t(a.Count()) * sizeof(T), seed) : HashCalc(&seed, 4);
}
template <typename T>
bool SameArray(const Array<T>& a, const Array<T>& b) {
  // Compares raw bytes, in step with HashArray. Pointer elements therefore match by address, not
  // by what they point to.
  return a.Count() == b.Count() && (a.Count() == 0 || std::memcmp(a.Data(), b.Data(), sizeof(T) * a.Count()) == 0);
}

// The bytes of a program-form state that take part in its identity: per
// record the fields its creator set (colour op, stage flags, coordinate set,
// transform), which leaves out the texture numbering.
bool SameProgramRecords(const Array<GrPassRecord>& a, const Array<GrPassRecord>& b) {
  if (a.Count() != b.Count()) return false;
  for (uint32_t i = 0; i < a.Count(); ++i) {
    const GrPassRecord &x = a[i], &y = b[i];
    if (x.colorOp != y.colorOp || x.stageFlags != y.stageFlags || x.coordSet != y.coordSet ||
        x.transform != y.transform)
      return false;
  }
  return true;
}

// Equal states must give equal hashes, so whatever is hashed here must also be compared in
// StateEqual. The reverse is not needed: the program form leaves its records out of the hash and
// the file form hashes just the masked flags, while StateEqual tests the records and the full
// flags.
uint32_t StateHash(const CIGrMaterialState& s) {
  const uint32_t masked = s.flags & GR_MSTATE_CREATOR_MASK;
  uint32_t h = HashCalc(&masked, 4);
  switch (s.form) {
    case GR_FORM_SIMPLE:
      h = HashArray(h, s.codes);
      h = HashArray(h, s.stageFlags);
      h = HashArray(h, s.coordSets);
      return HashArray(h, s.transforms);
    case GR_FORM_STAGES:
      h = HashArray(h, s.passCounts);
      return HashArray(h, s.records);
    case GR_FORM_PROGRAMS:
      h = HashArray(h, s.programs);
      h = HashArray(h, s.secondPrograms);
      return HashArray(h, s.passCounts);
    case GR_FORM_FILE:
      h = HashCalc(&s.def, sizeof(s.def), h);
      return HashArray(h, s.transforms);
  }
  return h;
}

bool StateEqual(const CIGrMaterialState& a, const CIGrMaterialState& b) {
  if (a.form != b.form || (a.flags & GR_MSTATE_CREATOR_MASK) != (b.flags & GR_MSTATE_CREATOR_MASK)) return false;
  switch (a.form) {
    case GR_FORM_SIMPLE:
      return SameArray(a.codes, b.codes) && SameArray(a.stageFlags, b.stageFlags) &&
             SameArray(a.coordSets, b.coordSets) && SameArray(a.transforms, b.transforms);
    case GR_FORM_STAGES:
      return SameArray(a.passCounts, b.passCounts) && SameArray(a.records, b.records);
    case GR_FORM_PROGRAMS:
      // Programs made by GrMaterialProgramCreate are interned, so comparing their pointers is
      // enough to compare kind and bytes.
      return SameArray(a.programs, b.programs) && SameArray(a.secondPrograms, b.secondPrograms) &&
             SameArray(a.passCounts, b.passCounts) && SameProgramRecords(a.records, b.records);
    case GR_FORM_FILE:
      // The whole flags: a resolved state carries its image's bits (lit,
      // translucent) outside the mask and must not meet the unresolved one.
      return a.def == b.def && a.flags == b.flags && SameArray(a.transforms, b.transforms);
  }
  return false;
}

// The id must name a live state, because the callers use the result without a null test.
CIGrMaterialState* StateFromId(uint32_t id) { return static_cast<CIGrMaterialState*>(GrCbLookup(GR_ID_MAT_STATE, id)); }

}  // namespace

// ---- Texture lists -----------------------------------------------------------------------

namespace {

// Lists come and go with the materials of streamed terrain chunks: the
// storage of released ones is kept, up to a bound, for the next lists made.
struct TexListSpare {
  // Both arrays are emptied before they are stored here; what is kept is their capacity.
  Array<CIGrTexture*> textures;
  Array<uint32_t> ids;
};
constexpr uint32_t kTexListSpares = 64;
// Together with the 64 entries this bounds the kept storage to 64 * 32 = 2048 texture pointers and
// as many ids.
constexpr uint32_t kTexListSpareMost = 32;  // textures a kept list's storage may hold
// Used as a stack: the list destructor pushes at the count and GrTexListIntern pops from the top.
TexListSpare g_texListSpares[kTexListSpares];
uint32_t g_texListSpareCount = 0;

}  // namespace

// The node leaves the table first, while the texture array its equality test reads is still
// intact. Then the references taken in GrTexListIntern are given back, one per entry, and the
// storage may go to the spares.
CIGrTextureList::~CIGrTextureList() {
  Unlist(GrMaterialTable<CIGrTextureList>(), &node);
  for (CIGrTexture* t : textures) t->Release();
  if (id != GR_ID_NONE) GrObjectReleaseId(this);
  // Both arrays must have storage worth keeping and neither may exceed the bound: a capacity of 33
  // in one of them lets both be freed as usual.
  if (g_texListSpareCount < kTexListSpares && textures.Capacity() && ids.Capacity() &&
      textures.Capacity() <= kTexListSpareMost && ids.Capacity() <= kTexListSpareMost) {
    TexListSpare& spare = g_texListSpares[g_texListSpareCount++];
    // The textures were released above, so the pointers must be dropped before the storage moves,
    // or the next list would start with stale entries.
    textures.SetCount(0);
    ids.SetCount(0);
    spare.textures = std::move(textures);
    spare.ids = std::move(ids);
  }
}

// The global copy count serves as a change stamp: while it matches the stored one, the ids and the
// cube mask are taken as current and the walk is skipped. `ids` must already have one slot per
// texture.
void CIGrTextureList::Refresh() {
  const uint32_t copies = GrTexGetCopyCount();
  if (copies == copyCount) return;
  copyCount = copies;
  cubeMask = 0;
  for (uint32_t i = 0; i < textures.Count(); ++i) {
    ids[i] = GrTexGetId(textures[i]);
    // One bit per list position: cube textures at positions 0 and 3 give 0x9. Positions from 32 on
    // have no bit, and the test also keeps the shift within the width of the mask.
    if (GrTexGetData(textures[i])->GetType() == GR_TEX_TYPE_CUBE && i < 32) cubeMask |= 1u << i;
  }
}

// Success is remembered, so the textures are polled until the first time they are all ready and
// not again afterwards.
int CIGrTextureList::IsReady() {
  if (ready) return 1;
  for (CIGrTexture* t : textures)
    if (!GrTexGetData(t)->IsReady()) return 0;
  ready = 1;
  return 1;
}

// Identity is the sequence of texture pointers, so the same textures in another order form another
// list. Either way the caller receives one reference to release.
CIGrTextureList* GrTexListIntern(uint32_t count, CIGrTexture* const* textures) {
  // For an empty list the zero count is hashed, so `textures` is not read and may be null.
  const uint32_t hash = count ? HashCalc(textures, sizeof(CIGrTexture*) * size_t(count)) : HashCalc(&count, 4);
  auto& table = GrMaterialTable<CIGrTextureList>();
  CIGrTextureList* found = GrMaterialFind<CIGrTextureList>(table, hash, [&](const CIGrTextureList& l) {
    return l.textures.Count() == count &&
           (count == 0 || std::memcmp(l.textures.Data(), textures, sizeof(CIGrTexture*) * count) == 0);
  });
  if (found) {
    found->AddRef();
    return found;
  }
  auto* list = new CIGrTextureList;
  list->AddRef();
  // A popped spare brings empty arrays with capacity, so the Reserve calls below need not allocate
  // when it is large enough.
  if (g_texListSpareCount) {
    TexListSpare& spare = g_texListSpares[--g_texListSpareCount];
    list->textures = std::move(spare.textures);
    list->ids = std::move(spare.ids);
  }
  list->textures.Reserve(count);
  list->ids.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The list holds one reference per entry; a texture that appears twice is referenced twice and
    // released twice.
    textures[i]->AddRef();
    list->textures.Add(textures[i]);
    list->ids.Add(GrTexGetId(textures[i]));
  }
  list->copyCount = GrTexGetCopyCount() + 1;  // forces the first refresh
  // The ids were filled in the loop, but the cube mask is computed nowhere else, so a new list
  // needs this pass.
  list->Refresh();
  // Registration comes before the list is handed out, because GrMaterialMake builds its hash from
  // the list's id.
  GrObjectRegister(list, GR_ID_TEXLIST);
  Insert(table, &list->node, hash);
  return list;
}

// ---- Name lists and programs ---------------------------------------------------------------

CIGrNameList::~CIGrNameList() {
  Unlist(GrMaterialTable<CIGrNameList>(), &node);
  for (char* n : names) MemFree(n);
}

namespace {

CIGrNameList* NameListIntern(uint32_t count, const char* const* names) {
  uint32_t hash = HashCalc(&count, 4);
  // The terminator is hashed too, so {"ab", "c"} and {"a", "bc"} feed different bytes although
  // their letters run together the same way.
  for (uint32_t i = 0; i < count; ++i) hash = HashCalc(names[i], std::strlen(names[i]) + 1, hash);
  auto& table = GrMaterialTable<CIGrNameList>();
  CIGrNameList* found = GrMaterialFind<CIGrNameList>(table, hash, [&](const CIGrNameList& l) {
    if (l.names.Count() != count) return false;
    for (uint32_t i = 0; i < count; ++i)
      if (std::strcmp(l.names[i], names[i]) != 0) return false;
    return true;
  });
  if (found) {
    found->AddRef();
    return found;
  }
  auto* list = new CIGrNameList;
  list->AddRef();
  for (uint32_t i = 0; i < count; ++i) {
    // The length includes the terminator, so the memcpy copies it along. The list owns these
    // copies and frees them in its destructor; the caller's strings may go away.
    const size_t len = std::strlen(names[i]) + 1;
    auto* copy = static_cast<char*>(MEMALLOC(len, 0));
    std::memcpy(copy, names[i], len);
    list->names.Add(copy);
  }
  Insert(table, &list->node, hash);
  return list;
}

// The outputs point into the program's own storage and hold only as long as the program lives. A
// program without names reports a count of 0 and a null array.
void GetProgram(uint32_t kind, uint32_t programId, uint32_t* bytes, const uint8_t** data, uint32_t* nameCount,
                const char* const** names) {
  auto* program = static_cast<CIGrMaterialProgram*>(GrCbLookup(kind, programId));
  *bytes = program->bytes.Count();
  *data = program->bytes.Data();
  *nameCount = program->names ? program->names->names.Count() : 0;
  *names = program->names ? program->names->names.Data() : nullptr;
}

}  // namespace

CIGrMaterialProgram::~CIGrMaterialProgram() {
  Unlist(GrMaterialTable<CIGrMaterialProgram>(), &node);
  if (names) names->Release();
  if (id != GR_ID_NONE) GrObjectReleaseId(this);
}

// Returns a handle to the one program with this kind and these bytes, creating it if needed. The
// data and names are copied, so the caller's buffers are free to go after the call.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t bytes, const void* data, uint32_t nameCount,
                                           const char* const* names) {
  GRMAT_ASSERT(PropIsInteractive());
  GRMAT_ASSERT(kind <= 1 && bytes != 0 && data);
  GRMAT_ASSERT(nameCount == 0 || names);
  for (uint32_t i = 0; i < nameCount; ++i) GRMAT_ASSERT(names[i]);
  // The kind seeds the hash and is compared as well, so identical bytes under kinds 0 and 1 stay
  // two programs with ids of different types.
  const uint32_t hash = HashCalc(data, bytes, HashCalc(&kind, 4));
  auto& table = GrMaterialTable<CIGrMaterialProgram>();
  // The names take no part: an equal program keeps the names it was made with.
  CIGrMaterialProgram* program = GrMaterialFind<CIGrMaterialProgram>(table, hash, [&](const CIGrMaterialProgram& p) {
    return p.programKind == kind && p.bytes.Count() == bytes && std::memcmp(p.bytes.Data(), data, bytes) == 0;
  });
  if (program) {
    program->AddRef();
  } else {
    program = new CIGrMaterialProgram;
    program->AddRef();
    program->programKind = kind;
    program->bytes.Append(static_cast<const uint8_t*>(data), bytes);
    if (nameCount) program->names = NameListIntern(nameCount, names);
    GrObjectRegister(program, kind == 0 ? GR_ID_PROGRAM_A : GR_ID_PROGRAM_B);
    Insert(table, &program->node, hash);
  }
  HGrMaterialProgram handle = HandleCreate(program, "HGrMaterialProgram", kProgramKey);
  // The local reference was needed to keep the program alive until the handle existed; from here
  // the handle holds it.
  program->Release();
  return handle;
}

CIGrMaterialProgram* GrMaterialProgramFromHandle(HGrMaterialProgram program) {
  auto* object = static_cast<CIGrMaterialProgram*>(HandleGetObject(program, kProgramKey));
  GRMAT_ASSERT(object);
  return object;
}

// ---- States ------------------------------------------------------------------------------

CIGrMaterialState::~CIGrMaterialState() {
  // Comes first, while the members that lookups compare are still whole.
  Unlist(StateTable(form), &node);
  if (form == GR_FORM_FILE) GrMatFileStateDestroy(this);
  for (CIGrMaterialProgram* p : programs) p->Release();
  // An entry without a second program is null here, whereas entries of `programs` must not be.
  for (CIGrMaterialProgram* p : secondPrograms)
    if (p) p->Release();
  if (id != GR_ID_NONE) GrObjectReleaseId(this);
}

// Takes over the caller's reference to the candidate and returns one reference to the state to
// use. If an equal state exists the candidate is released, so the caller must go on with the
// result and not with its own pointer.
CIGrMaterialState* GrMatStateIntern(CIGrMaterialState* candidate) {
  const uint32_t hash = StateHash(*candidate);
  auto& table = StateTable(candidate->form);
  CIGrMaterialState* found =
      GrMaterialFind<CIGrMaterialState>(table, hash, [candidate](const CIGrMaterialState& s) { return StateEqual(s, *candidate); });
  if (found) {
    found->AddRef();
    candidate->Release();
    return found;
  }
  // Done after the search, so a rejected candidate has no id to give back. From here on, changes
  // to hashed fields would leave the state under the wrong hash.
  GrObjectRegister(candidate, GR_ID_MAT_STATE);
  Insert(table, &candidate->node, hash);
  return candidate;
}

// Translates creation bits to state bits, which sit at different positions. For example, creator
// 0x200000 with culling left on gives 0x8 from the culling choice and 0x1000000 from the stencil
// choice, together 0x1000008.
uint32_t GrMatStateFlagsFromCreator(uint32_t creator, uint32_t sortOrder) {
  uint32_t f = 0;
  if (creator & 0x1) f |= 0x2;
  if (creator & 0x8) f |= 0x20;
  if (creator & 0x10) f |= 0x40;
  if (creator & 0x20) f |= 0x80;
  if (creator & 0x40) f |= 0x100;
  // Exactly one of the bits 0x10, 0x8 and 0x4 results, so the culling mode is always stated.
  if (creator & GR_MATERIAL_DISABLE_CULLING) {
    f |= 0x10;
  } else {
    f |= (creator & 0x200000) ? 0x8 : 0x4;
  }
  if (creator & 0x400) f |= 0x800 | GR_MSTATE_SECOND_PROGRAMS;
  if (creator & 0x8000) f |= 0x8000 | GR_MSTATE_SECOND_PROGRAMS;
  // 0x700000 covers the three stencil bits tested below: with one of them set, this bit is
  // dropped.
  if ((creator & 0x10000) && !(creator & 0x700000)) f |= 0x10000;
  // One stencil pass kind: the first of the three wins.
  if (creator & 0x100000) {
    f |= 0x800000;
  } else if (creator & 0x200000) {
    f |= 0x1000000;
  } else if (creator & 0x400000) {
    f |= 0x2000000;
  }
  if (creator & 0x800000) f |= GR_MSTATE_FACTOR;
  if (creator & 0x1000000) f |= GR_MSTATE_LIT;
  // Just an explicit order of 1 counts. An order of 0 can be ignored here, since the default
  // GrMaterialMake puts in its place is never 1.
  if (sortOrder == 1) f |= GR_MSTATE_SORT_FIRST;
  return f;
}

// ---- Materials ---------------------------------------------------------------------------

CIGrMaterial::~CIGrMaterial() {
  Unlist(GrMaterialTable<CIGrMaterial>(), &node);
  if (texList) texList->Release();
  if (state) state->Release();
}

// Takes over the caller's references to the list and the state and returns one reference to the
// material. The sort order is settled and the creator flags are trimmed before the lookup, so
// requests that end up equal share one material.
CIGrMaterial* GrMaterialMake(CIGrTextureList* texList, CIGrMaterialState* state, uint32_t creatorFlags,
                             uint32_t sortOrder) {
  GRMAT_ASSERT(sortOrder <= 16);
  const bool translucent = (state->flags & GR_MSTATE_TRANSLUCENT) != 0;
  // Zero asks for a default. The stencil bits are tested in the same order as in
  // GrMatStateFlagsFromCreator, so 0x300000 gives 12; without them a translucent state gets 11 and
  // an opaque one 2.
  if (sortOrder == 0) {
    if (creatorFlags & 0x100000) {
      sortOrder = 12;
    } else if (creatorFlags & 0x200000) {
      sortOrder = 13;
    } else if (creatorFlags & 0x400000) {
      sortOrder = 14;
    } else {
      sortOrder = translucent ? 11 : 2;
    }
  } else if (translucent && sortOrder <= 3) {
    LogMsg(2, "Sort order %u not valid for translucent material", sortOrder);
    sortOrder = 11;
  } else if (!translucent && !(sortOrder <= 3 || (sortOrder >= 12 && sortOrder <= 14))) {
    LogMsg(2, "Sort order %u not valid for opaque material", sortOrder);
    sortOrder = 2;
  }
  // Sorting triangles back to front only pays off with mixed blends.
  if (state->form != GR_FORM_FILE && !(state->flags & GR_MSTATE_MIXED_BLENDS)) creatorFlags &= ~0xE0000u;
  // The sort order is left out of the hash because the file form ignores it when comparing; for
  // the other forms the equality test tells orders apart. A file-form request that differs in
  // order alone gets the existing material with the order it already has.
  const uint32_t hash = texList->id ^ state->id ^ creatorFlags;
  auto& table = GrMaterialTable<CIGrMaterial>();
  CIGrMaterial* found = GrMaterialFind<CIGrMaterial>(table, hash, [&](const CIGrMaterial& m) {
    return m.texList == texList && m.state == state && m.creatorFlags == creatorFlags &&
           (state->form == GR_FORM_FILE || m.sortOrder == sortOrder);
  });
  if (found) {
    found->AddRef();
    // The existing material holds its own references to the same list and state, so the ones
    // passed in are surplus.
    texList->Release();
    state->Release();
    return found;
  }
  auto* material = new CIGrMaterial;
  material->AddRef();
  material->texList = texList;
  material->state = state;
  material->creatorFlags = creatorFlags;
  material->sortOrder = sortOrder;
  Insert(table, &material->node, hash);
  return material;
}

// Takes over the caller's reference to the new state. The state's id is part of the hash, so the
// material must leave the table before the change and return under the new hash. No equal material
// is searched for: the object stays the same, and handles to it remain good.
void GrMaterialSwitchState(CIGrMaterial* material, CIGrMaterialState* state) {
  auto& table = GrMaterialTable<CIGrMaterial>();
  Unlist(table, &material->node);
  material->state->Release();
  material->state = state;
  Insert(table, &material->node, material->texList->id ^ state->id ^ material->creatorFlags);
}

// Consumes the caller's reference; the material then lives through the handle.
HGrMaterial GrMaterialToHandle(CIGrMaterial* material) {
  HGrMaterial handle = HandleCreate(material, "HGrMaterial", kMaterialKey);
  material->Release();
  return handle;
}

CIGrMaterial* GrMaterialFromHandle(HGrMaterial material) {
  auto* object = static_cast<CIGrMaterial*>(HandleGetObject(material, kMaterialKey));
  GRMAT_ASSERT(object);
  return object;
}

// Resolving goes first so that the state is read in its final form. The values are copied out, and
// validity is not reported: ask GrMaterialIsValid or the readiness check for that.
void GrMaterialGetDraw(CIGrMaterial* material, GrMaterialDraw* out) {
  if (!material->resolved) GrMaterialResolve(material);
  out->stateId = material->state->id;
  out->stateFlags = material->state->flags;
  out->texListId = material->texList->id;
  out->creatorFlags = material->creatorFlags;
  out->sortOrder = material->sortOrder;
  out->stateSerial = material->state->serial;
  out->texListSerial = material->texList->serial;
}

uint32_t GrMaterialCoordSetsUsed(CIGrMaterial* material) {
  if (!material->resolved) GrMaterialResolve(material);
  return material->state->coordSetsUsed;
}
uint32_t GrMaterialTransformsUsed(CIGrMaterial* material) {
  if (!material->resolved) GrMaterialResolve(material);
  return material->state->transformsUsed;
}

int GrMaterialObjectIsReady(CIGrMaterial* material) {
  // A file form is not ready while its file is on the way; once it is there,
  // resolving needs no wait and tells whether the material can ever be drawn.
  if (!material->resolved) {
    if (GrMatFileImagePending(material->state)) return 0;
    GrMaterialResolve(material);
  }
  if (!material->valid) return 0;
  // Without this flag a valid material counts as ready even while its textures are still loading.
  if (!(material->creatorFlags & GR_MATERIAL_WAIT_FOR_TEXTURES)) return 1;
  return material->resolved && material->texList->IsReady();
}

// Resolves without first asking whether the file is still on the way, so unlike
// GrMaterialObjectIsReady it does not return early for a pending one.
int GrMaterialIsValid(CIGrMaterial* material) {
  if (!material->resolved) GrMaterialResolve(material);
  return material->valid;
}

int GrMaterialIsReady(HGrMaterial material) { return GrMaterialObjectIsReady(GrMaterialFromHandle(material)); }

void GrMaterialMarkUsed(CIGrMaterial* material, uint32_t deviceId, uint32_t shaderLevel, float priority) {
  CIGrTextureList* list = material->texList;
  // The ids passed on below must be current, and a texture's id may have changed since the list
  // was last used.
  list->Refresh();
  // Only file-form states choose textures by shader level; the others need them all.
  const uint32_t mask =
      material->state->form == GR_FORM_FILE ? GrMatFileTextureMask(material->state, shaderLevel) : 0xFFFFFFFFu;
  if (list->ids.Count()) GrIdMarkPrepared(deviceId, list->ids.Count(), list->ids.Data(), mask, priority);
}

// Must be called outside a scene. A material that is not ready gives 0 without a command being
// written; otherwise the answer comes from the flush, which has to follow the two writes that fill
// the record.
int GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  GRMAT_ASSERT(!d->inScene);
  CIGrMaterial* m = GrMaterialFromHandle(material);
  if (!GrMaterialObjectIsReady(m)) return 0;
  GrMaterialDraw draw;
  GrMaterialGetDraw(m, &draw);
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::VALIDATE_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_VALIDATE_MATERIAL);
  GrWr32(rec, GrRec::VALIDATE_STATE, draw.stateId);
  return GrDeviceFlush(d);
}

// ---- Callbacks ---------------------------------------------------------------------------

void GrMatCbGetState(uint32_t texListId, uint32_t* count, const uint32_t** textureIds) {
  auto* list = static_cast<CIGrTextureList*>(GrCbLookup(GR_ID_TEXLIST, texListId));
  // Brings the ids up to date before their address is given out. The array belongs to the list,
  // and a later refresh rewrites it in place.
  list->Refresh();
  *count = list->ids.Count();
  *textureIds = list->ids.Data();
}

// On entry limits[pass] is the number of records the buffer can take, on success the number
// written. Returns 1 when the pass was filled in and 0 when the caller got the fallback.
int GrMatCbGetPass(uint32_t stateId, uint32_t pass, uint32_t* limits, void* buffer, uint32_t* stateFlags,
                   int* lastPass) {
  CIGrMaterialState* state = StateFromId(stateId);
  auto* out = static_cast<GrPassRecord*>(buffer);
  *stateFlags = state->flags;
  *lastPass = 0;
  if (state->form == GR_FORM_FILE) return GrMatFileGetPass(state, pass, limits, out, lastPass);
  if (state->form == GR_FORM_SIMPLE) {
    const GrStageResult result = GrStageBuildPass(state->codes.Count(), state->codes.Data(),
                                                  state->stageFlags.Data(), pass, limits, out, lastPass);
    // The creation checked the stage flags, so only a limit the caller did not
    // echo can fail here.
    GRMAT_ASSERT(result == GR_STAGE_OK);
    // Runs after the build because limits[pass] must by then hold the pass's record count.
    GrStageCompletePass(out, limits[pass], state->coordSets.Data(), state->transforms.Data());
    return 1;
  }
  if (state->form == GR_FORM_STAGES || state->form == GR_FORM_PROGRAMS) {
    uint32_t first = 0;
    if (pass < state->passCounts.Count()) {
      // Records of all passes lie in one array, so a pass starts at the sum of the counts before
      // it. With counts {2, 3}, pass 1 starts at record 2 and needs 3 records; with a limit of 4
      // it copies records 2 to 4, sets the limit to 3 and reports the last pass.
      for (uint32_t j = 0; j < pass; ++j) first += state->passCounts[j];
      const uint32_t n = state->passCounts[pass];
      if (n <= limits[pass]) {
        std::memcpy(out, &state->records[first], sizeof(GrPassRecord) * n);
        limits[pass] = n;
        *lastPass = pass + 1 == state->passCounts.Count();
        return 1;
      }
    }
  }
  // A pass the caller cannot take (or one that does not exist).
  if (limits[pass] >= 2) GrPassDefault(out);
  // Set even when the buffer was too small for the default, so after a result of 0 the count alone
  // does not show that records were written.
  limits[pass] = 2;
  return 0;
}

void GrMatCbGetProgramA(uint32_t programId, uint32_t* bytes, const uint8_t** data, uint32_t* nameCount,
                        const char* const** names) {
  GetProgram(GR_ID_PROGRAM_A, programId, bytes, data, nameCount, names);
}

void GrMatCbGetProgramB(uint32_t programId, uint32_t* bytes, const uint8_t** data, uint32_t* nameCount,
                        const char* const** names) {
  GetProgram(GR_ID_PROGRAM_B, programId, bytes, data, nameCount, names);
}

// Decided by the form alone: 1 for a file-form state, 0 for the other forms.
int GrMatCbIsReady(uint32_t stateId) { return StateFromId(stateId)->form == GR_FORM_FILE; }
