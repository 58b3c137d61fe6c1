// Materials from material files and in-memory images: definitions, file
// records read in the background, resolution against the image, the passes
// of the GRSN chunk and the back end's access to the image.
#include "Engine/Graphics/GrFileReadInternal.h"
#include "Engine/Graphics/GrMatFileApi.h"
#include "Engine/Graphics/GrMatInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/StrApi.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Builds materials whose settings and passes come from a binary image, read from a named file or
// handed over in memory. Loads of a known name and creations from equal bytes share one
// definition, which the file-form state keeps alive by a reference. ReadFile brings in a file's
// bytes, without waiting when called from the poll hook and waiting when somebody needs the image.
// ParseImage then decodes the chunks once, and GrMaterialResolve compares them with the creator's
// textures and transforms before it settles sort order and state flags. The back end's reads work
// on the same definition and wait for a pending image first.
#define GRMAT_ASSERT(expr) EDASSERTMSG(expr, "GrMaterial: " #expr)

struct CIGrMaterialFile;

// The image of a material file or of an in-memory material.
struct CIGrMaterialDef : CHandleObject {
  ~CIGrMaterialDef() override;
  GrInternNode node{{}, this, false};  // in-memory images, interned by their bytes
  Array<uint8_t> image;
  wchar* name = nullptr;               // the file's name; none for an in-memory image
  CIGrMaterialFile* file = nullptr;    // while the file is known by name
  // Copied from the settings by a resolution that passes its checks; until then all four are zero
  // and GrMatFileTextureMask reports no textures.
  uint32_t masks[4] = {};
  // What the image holds, read once per image.
  bool parsed = false;
  // The two statuses count only once ParseImage has run on the current image. The stages are read
  // only when the settings are sound, because their texture and transform numbers are checked
  // against them.
  GrMatChunkStatus settingsStatus = GR_CHUNK_ABSENT;
  GrMatChunkStatus stagesStatus = GR_CHUNK_ABSENT;
  GrMatSettings settings{};
  GrMatStages stages;
};

// Ties a file name to its definition and to the read in progress. The definition owns the record:
// its destructor drops it, so a lookup by name cannot lead to a dead definition.
struct CIGrMaterialFile {
  HashLink link{};
  wchar* name = nullptr;
  HFile file = nullptr;
  // A plain pointer that holds no reference; a counted one would keep the definition alive for as
  // long as its own record exists.
  CIGrMaterialDef* def = nullptr;
  CIGrMaterialFile* prev = nullptr;  // in the pending list
  CIGrMaterialFile* next = nullptr;
  bool pending = false;
};

namespace {

// Creator flags that the file forms do not accept; CheckCreation asserts that none of them is set.
constexpr uint32_t kFileFormForbidden = 0x8 | 0x10 | 0x400 | 0x8000 | 0x10000 | 0x100000 | 0x200000 | 0x400000;

Hash<CIGrMaterialFile>& Files() {
  static Hash<CIGrMaterialFile> table(HASH_LINK_OFFSET(CIGrMaterialFile, link));
  return table;
}
Hash<GrInternNode>& Images() {
  static Hash<GrInternNode> table(HASH_LINK_OFFSET(GrInternNode, link));
  return table;
}
struct PendingList {
  CIGrMaterialFile* first = nullptr;
  CIGrMaterialFile* last = nullptr;
} g_pending;

// Appends at the tail, so files are polled in the order they were loaded. The record must not be
// in the list already, since its links are overwritten.
void PendingAdd(CIGrMaterialFile* f) {
  f->pending = true;
  f->prev = g_pending.last;
  f->next = nullptr;
  (g_pending.last ? g_pending.last->next : g_pending.first) = f;
  g_pending.last = f;
}
void PendingRemove(CIGrMaterialFile* f) {
  // A missing file comes here twice, from ReadFile and then from DropFile. Without this test the
  // second call would find both links null and set first and last to null, losing every other
  // pending record.
  if (!f->pending) return;
  (f->prev ? f->prev->next : g_pending.first) = f->next;
  (f->next ? f->next->prev : g_pending.last) = f->prev;
  f->prev = f->next = nullptr;
  f->pending = false;
}

// Out of the table and the pending list, file closed.
void DropFile(CIGrMaterialFile* f) {
  PendingRemove(f);
  GrFileReadEnd(&f->file, nullptr);
  // The record leaves the table before its name is freed, because lookups compare the names of
  // listed records.
  Files().Remove(f);
  if (f->def) f->def->file = nullptr;
  MemFree(f->name);
  delete f;
}

void LogBadImage(const wchar* name, const char* reason) {
  const GrFileShownName shown(name);
  LogMsg(2, "Failed to load material from '%S': %s", shown.text, reason);
}

// One read of a pending record; waiting or not. A record stays pending while
// its contents are not there or its archive id cannot be opened yet.
GrFileStep ReadFile(CIGrMaterialFile* f, bool wait) {
  // READY here means that no read is left to do, not that an image exists: a file that was missing
  // or refused gives the same answer on the next call.
  if (!f->pending) return GR_FILE_READY;
  const void* data = nullptr;
  uint32_t size = 0;
  const GrFileStep step = GrFileReadStep(f->name, &f->file, wait, &data, &size);
  switch (step) {
    case GR_FILE_WAITING:
    // Both cases leave the record in the pending list and the handle in f->file, so the next poll
    // carries on from there.
    case GR_FILE_UNAVAILABLE:
      return step;
    case GR_FILE_MISSING:
      LogMsgW(2, u"Material '%s' file not found", f->name);
      PendingRemove(f);
      return step;
    case GR_FILE_UNREADABLE:
      LogBadImage(f->name, "No or insufficient data");
      break;
    case GR_FILE_READY: {
      const auto* bytes = static_cast<const uint8_t*>(data);
      if (const char* reason = GrMatCheckHeader(bytes, size)) {
        // A refused image is not stored; the definition keeps the image it had, which for a newly
        // loaded file is empty.
        LogBadImage(f->name, reason);
      } else {
        CIGrMaterialDef* def = f->def;
        def->image.SetCount(0);
        // The bytes are copied into the definition before GrFileReadEnd below is given the read
        // buffer.
        def->image.Append(bytes, size);
        // ParseImage may already have run on the empty image while the read was pending; without
        // this reset its old statuses would stand for the new bytes.
        def->parsed = false;
      }
      break;
    }
  }
  GrFileReadEnd(&f->file, data);
  PendingRemove(f);
  return step;
}

void WaitForImage(CIGrMaterialDef* def) {
  // An in-memory definition has no file record, nor does one whose record was dropped, so there is
  // nothing to wait for.
  if (def->file) ReadFile(def->file, true);
}

// The shown name of a definition: the file's, or for an in-memory image a fixed text.
const wchar* DefName(const CIGrMaterialDef* def) { return def->name ? def->name : u"(embedded)"; }

void ParseImage(CIGrMaterialDef* def) {
  if (def->parsed) return;
  // Set before the result is known, so a damaged image is decoded once and its status kept, not
  // tried again at each call.
  def->parsed = true;
  const uint8_t* image = def->image.Data();
  const uint32_t size = def->image.Count();
  def->settingsStatus = GrMatReadSettings(image, size, &def->settings);
  def->stagesStatus = GR_CHUNK_ABSENT;
  if (def->settingsStatus == GR_CHUNK_OK) def->stagesStatus = GrMatReadStages(image, size, def->settings, &def->stages);
}

// Translates creator flags into the state's own bits, which differ in position: 0x1 and 0x40, for
// instance, contribute 0x2 and 0x100. Bits not named here are dropped.
uint32_t FileFormFlags(uint32_t creator) {
  uint32_t f = 0;
  if (creator & GR_MATERIAL_DISABLE_CULLING) f |= 0x10;
  if (creator & 0x1) f |= 0x2;
  if (creator & 0x40) f |= 0x100;
  if (creator & 0x20) f |= 0x80;
  if (creator & 0x4000) f |= 0x1000;
  return f;
}

// Takes over the reference on the definition; one reference for the caller.
CIGrMaterialState* FileState(CIGrMaterialDef* def, uint32_t transformCount, const int32_t* transforms,
                             uint32_t flags) {
  auto* state = new CIGrMaterialState;
  state->AddRef();
  state->form = GR_FORM_FILE;
  state->def = def;
  state->flags = flags;
  // Starting at -1 makes transformsUsed the highest index plus one: indices 0 and 3 give 4, while
  // an empty list or only -1 entries give 0.
  int32_t largest = -1;
  for (uint32_t i = 0; i < transformCount; ++i) {
    state->transforms.Add(transforms[i]);
    largest = std::max(largest, transforms[i]);
  }
  state->transformsUsed = uint32_t(largest + 1);
  // When an equal state is already live, the intern call returns that one and destroys this
  // candidate, so the caller must go on with the returned pointer only.
  return GrMatStateIntern(state);
}

// The texture list, state and material of a file form over `def` (whose reference it takes).
CIGrMaterial* MakeFileMaterial(CIGrMaterialDef* def, uint32_t textureCount, const HGrTexture* textures,
                               uint32_t transformCount, const uint32_t* transforms, uint32_t flags) {
  std::vector<CIGrTexture*> objects(textureCount);
  for (uint32_t i = 0; i < textureCount; ++i) {
    GRMAT_ASSERT(textures[i]);
    objects[i] = GrTexFromHandle(textures[i]);
  }
  CIGrTextureList* list = GrTexListIntern(textureCount, objects.data());
  CIGrMaterialState* state =
      FileState(def, transformCount, reinterpret_cast<const int32_t*>(transforms), FileFormFlags(flags));
  // The sort order 2 is provisional; GrMaterialResolve replaces it with the one from the image.
  // The references on the list and the state pass to the material.
  CIGrMaterial* material = GrMaterialMake(list, state, flags, 2);
  // A material just made holds only the caller's reference; a live one found
  // equal keeps its own resolution.
  if (material->RefCount() == 1) material->resolved = 0;
  return material;
}

void CheckCreation(uint32_t textureCount, const HGrTexture* textures, uint32_t transformCount,
                   const uint32_t* transforms, uint32_t flags) {
  GRMAT_ASSERT(PropIsInteractive());
  GRMAT_ASSERT(textureCount == 0 || textures);
  GRMAT_ASSERT(transformCount == 0 || transforms);
  GRMAT_ASSERT(!(flags & kFileFormForbidden));
}

// Marks the material resolved as well as invalid, so that a refused image is not resolved and
// logged again.
void Invalidate(CIGrMaterial* material) {
  material->valid = 0;
  material->resolved = 1;
}

void LogDamaged(const CIGrMaterialDef* def, const char* chunk, GrMatChunkStatus status) {
  // Indexed by GrMatChunkStatus, so the order must follow that enum: GR_CHUNK_SHORT is 3 and gives
  // "is too short". The first two texts are empty because the callers do not log OK or ABSENT.
  static const char* const kWhat[] = {"", "", "runs past the end of the file", "is too short",
                                      "has an array outside the chunk", "names a texture beyond the count",
                                      "names a transform beyond texTransformRange"};
  const GrFileShownName shown(DefName(def));
  LOG_AT(0, "Material '%S': chunk %s %s.", shown.text, chunk, kWhat[status]);
}

}  // namespace

CIGrMaterialDef::~CIGrMaterialDef() {
  if (node.listed) Images().Remove(&node);
  if (file) {
    // Detaches the record first, so that DropFile does not reach back into the definition being
    // destroyed.
    file->def = nullptr;
    DropFile(file);
  }
  MemFree(name);
}

// ---- Creation ------------------------------------------------------------------------------

HGrMaterial GrMaterialLoad(const wchar* fileName, uint32_t textureCount, const HGrTexture* textures,
                           uint32_t transformCount, const uint32_t* transforms, uint32_t flags) {
  GRMAT_ASSERT(fileName);
  CheckCreation(textureCount, textures, transformCount, transforms, flags);
  const uint32_t hash = StrHashW(fileName);
  CIGrMaterialFile* record =
      Files().Find(hash, [fileName](const CIGrMaterialFile& f) { return StrCmpW(f.name, fileName) == 0; });
  CIGrMaterialDef* def;
  bool made = false;
  if (record) {
    // The shared definition gets one more reference, which MakeFileMaterial takes over, just as it
    // does the first reference of a new one.
    def = record->def;
    def->AddRef();
  } else {
    def = new CIGrMaterialDef;
    def->AddRef();
    def->name = StrDupW(fileName);
    record = new CIGrMaterialFile;
    record->name = StrDupW(fileName);
    record->def = def;
    def->file = record;
    Files().Add(record, hash);
    PendingAdd(record);
    made = true;
  }
  CIGrMaterial* material = MakeFileMaterial(def, textureCount, textures, transformCount, transforms, flags);
  // A disk file that does not exist: the definition keeps its empty image
  // and a later load of the name tries again.
  if (made && ReadFile(record, false) == GR_FILE_MISSING) DropFile(record);
  return GrMaterialToHandle(material);
}

HGrMaterial GrMaterialCreateShaded(uint32_t imageBytes, const void* image, uint32_t textureCount,
                                   const HGrTexture* textures, uint32_t transformCount, const uint32_t* transforms,
                                   uint32_t flags) {
  GRMAT_ASSERT(imageBytes != 0 && image);
  CheckCreation(textureCount, textures, transformCount, transforms, flags);
  const uint32_t hash = HashCalc(image, imageBytes);
  // The hash only narrows the search; length and bytes are compared as well, so two different
  // images with the same hash do not share a definition.
  GrInternNode* node = Images().Find(hash, [&](const GrInternNode& n) {
    const auto* d = static_cast<const CIGrMaterialDef*>(n.owner);
    return d->image.Count() == imageBytes && std::memcmp(d->image.Data(), image, imageBytes) == 0;
  });
  CIGrMaterialDef* def;
  if (node) {
    def = static_cast<CIGrMaterialDef*>(node->owner);
    def->AddRef();
  } else {
    def = new CIGrMaterialDef;
    def->AddRef();
    def->image.Append(static_cast<const uint8_t*>(image), imageBytes);
    Images().Add(&def->node, hash);
    // Tells the destructor to take the node out of the image table. File definitions are never
    // entered there and leave it false.
    def->node.listed = true;
  }
  CIGrMaterial* material = MakeFileMaterial(def, textureCount, textures, transformCount, transforms, flags);
  // The bytes are already present, so the material is resolved at once, whereas GrMaterialLoad
  // returns a new one unresolved. An equal live material that is resolved already is left alone.
  if (!material->resolved) GrMaterialResolve(material);
  return GrMaterialToHandle(material);
}

// ---- Polling and resolution ------------------------------------------------------------------

void GrMatFilePollHook(uint32_t /*deviceId*/) {
  // A read takes the record off the list, so walk from a saved successor.
  for (CIGrMaterialFile* f = g_pending.first; f;) {
    CIGrMaterialFile* next = f->next;
    ReadFile(f, false);
    f = next;
  }
}

// Checks run from the image to the creator's input, and a refusal ends in Invalidate. Sort order,
// masks and flags are written only after all of them, so a refused material keeps its provisional
// values.
void GrMaterialResolve(CIGrMaterial* material) {
  CIGrMaterialState* state = material->state;
  GRMAT_ASSERT(state->form == GR_FORM_FILE);
  material->resolved = 1;
  CIGrMaterialDef* def = state->def;
  WaitForImage(def);
  ParseImage(def);
  const GrMatSettings& st = def->settings;
  if (def->settingsStatus != GR_CHUNK_OK) {
    if (def->settingsStatus != GR_CHUNK_ABSENT) LogDamaged(def, "GRMT", def->settingsStatus);
    return Invalidate(material);
  }
  bool valid = true;
  // Ranges from 0 to 8 pass. Both ranges are tested before giving up, so an image with two bad
  // values logs both.
  if (st.texArrayRange >= 9) {
    LOG_AT(0, "Material texArrayRange %u invalid.", st.texArrayRange);
    valid = false;
  }
  if (st.texTransformRange >= 9) {
    LOG_AT(0, "Material texTransformRange %u invalid.", st.texTransformRange);
    valid = false;
  }
  if (!valid) return Invalidate(material);
  if (def->stagesStatus != GR_CHUNK_OK && def->stagesStatus != GR_CHUNK_ABSENT) {
    LogDamaged(def, "GRSN", def->stagesStatus);
    return Invalidate(material);
  }
  CIGrTextureList* list = material->texList;
  list->Refresh();
  const uint32_t given = list->textures.Count();
  if (st.textureCount != given) {
    LOG_AT(0, "Material expected %u textures but got %u.", st.textureCount, given);
    // Too few textures refuse the material, since stages could name ones that are not there; extra
    // ones are only logged. With 3 expected, 4 given passes and 2 does not.
    if (given < st.textureCount) return Invalidate(material);
  }
  if (st.textureTypes != list->cubeMask) {
    if (def->name) {
      const GrFileShownName shown(def->name);
      LOG_AT(2, "Material '%S' texture types 0x%x don't match collage 0x%x!", shown.text, st.textureTypes,
             list->cubeMask);
    } else {
      LOG_AT(2, "Embedded material texture types 0x%x don't match collage 0x%x!", st.textureTypes, list->cubeMask);
    }
  }
  // The same rule as for textures: surplus transform indices are logged and accepted, a shortage
  // refuses the material.
  const uint32_t indices = state->transforms.Count();
  if (st.texTransformRange != indices) {
    const GrFileShownName shown(DefName(def));
    LOG_AT(0, "Material %S expected %u texture transform indices but got %u.", shown.text, st.texTransformRange,
           indices);
    if (indices < st.texTransformRange) return Invalidate(material);
  }
  material->sortOrder = st.sortOrder;
  std::memcpy(def->masks, st.textureMasks, sizeof def->masks);
  // The image's state flags are known only now, while the state was interned with the creator's
  // part alone.
  const uint32_t due = FileFormFlags(material->creatorFlags) | st.stateFlags;
  // The interned state may serve other materials, so its flags are not changed in place; this
  // material moves to a state with the full flags. The extra reference on the definition is the
  // one FileState takes over, and the old state's transforms are copied before the switch gives
  // that state up.
  if (state->flags != due) {
    def->AddRef();
    GrMaterialSwitchState(material, FileState(def, indices, state->transforms.Data(), due));
    state = material->state;
  }
  state->coordSetsUsed = st.texArrayRange;
}

uint32_t GrMatFileTextureMask(CIGrMaterialState* state, uint32_t shaderLevel) {
  // Shader levels above 3 use the last mask.
  return state->def->masks[std::min(shaderLevel, 3u)];
}

bool GrMatFileImagePending(CIGrMaterialState* state) {
  return state->def->file && state->def->file->pending;
}

void GrMatFileStateDestroy(CIGrMaterialState* state) {
  if (state->def) state->def->Release();
  // Cleared so that a second call cannot release the definition again.
  state->def = nullptr;
}

// ---- The back end's reads ----------------------------------------------------------------------

int GrMatFileGetPass(CIGrMaterialState* state, uint32_t pass, uint32_t* limits, GrPassRecord* records,
                     int* lastPass) {
  // Works without a prior resolution, as it waits for and parses the image itself. Returns 1 with
  // the built pass, or 0 with the default pass when the image has no usable stages or they cannot
  // be built.
  CIGrMaterialDef* def = state->def;
  WaitForImage(def);
  ParseImage(def);
  const GrMatStages& s = def->stages;
  if (def->stagesStatus == GR_CHUNK_OK) {
    const uint32_t n = s.codes.Count();
    if (GrStageBuildPass(n, s.codes.Data(), s.stageFlags.Data(), pass, limits, records, lastPass) == GR_STAGE_OK) {
      // Transform references lead into the creator's indices; a material
      // given too few is invalid and never drawn, but the read stays inside.
      std::vector<int32_t> mapped(n);
      // With creator indices {4, 7}, reference 1 becomes 7, while references -1 and 2 both become
      // -1, which a pass record reads as no transform.
      for (uint32_t i = 0; i < n; ++i) {
        const int32_t ref = s.transforms[i];
        mapped[i] = ref >= 0 && uint32_t(ref) < state->transforms.Count() ? state->transforms[uint32_t(ref)] : -1;
      }
      // On success GrStageBuildPass has replaced limits[pass] by the pass's record count, so it
      // serves as the length here.
      GrStageCompletePass(records, limits[pass], s.coordSets.Data(), mapped.data(), s.textures.Data());
      return 1;
    }
    // The back end may ask for the same pass again and again; the flag limits the message to once
    // per state.
    if (!state->fileBuildLogged) {
      state->fileBuildLogged = true;
      const GrFileShownName shown(DefName(def));
      LogMsg(2, "Material '%S': texture stages cannot be split into passes.", shown.text);
    }
  }
  *lastPass = 0;
  // The default pass takes two records. With less room nothing is written, but the count reported
  // below is still 2.
  if (limits[pass] >= 2) GrPassDefault(records);
  limits[pass] = 2;
  return 0;
}

const void* GrMatCbGetShaderData(uint32_t stateId, uint32_t chunkId, uint32_t* stateFlags, uint32_t* count,
                                 const uint32_t** indices) {
  auto* state = static_cast<CIGrMaterialState*>(GrCbLookup(GR_ID_MAT_STATE, stateId));
  GRMAT_ASSERT(state->form == GR_FORM_FILE);
  WaitForImage(state->def);
  *stateFlags = state->flags;
  *count = state->transforms.Count();
  *indices = reinterpret_cast<const uint32_t*>(state->transforms.Data());
  // Only the renderer knows the image's texture count: a shader chunk whose
  // samplers name textures the image does not have never reaches the back end.
  if (chunkId == GR_CHUNK_DX9S) return GrMatFileShaderChunk(stateId, nullptr);
  // Below, the test for 8 bytes comes first: it covers the id and length words and keeps available
  // - 8 from wrapping. With 20 bytes available, a length of 12 passes and 13 is refused.
  uint32_t available = 0;
  const uint8_t* chunk = GrMatFindChunk(state->def->image.Data(), state->def->image.Count(), chunkId, &available);
  // The back end reads the chunk by its own length: hand out only whole ones.
  if (!chunk || available < 8 || ByteGetU32(chunk + 4) > available - 8) return nullptr;
  // Points into the definition's image, not at a copy, so it is good only while the state keeps
  // that definition.
  return chunk;
}

const uint8_t* GrMatFileShaderChunk(uint32_t stateId, GrMatStateKnown stateKnown) {
  auto* state = static_cast<CIGrMaterialState*>(GrCbLookup(GR_ID_MAT_STATE, stateId));
  GRMAT_ASSERT(state->form == GR_FORM_FILE);
  CIGrMaterialDef* def = state->def;
  WaitForImage(def);
  ParseImage(def);
  uint32_t available = 0;
  const uint8_t* chunk = GrMatFindChunk(def->image.Data(), def->image.Count(), GR_CHUNK_DX9S, &available);
  if (!chunk) return nullptr;
  // Without sound settings the texture count is unknown, and 0 is passed so that the chunk is
  // checked as if the image had no textures.
  const uint32_t textures = def->settingsStatus == GR_CHUNK_OK ? def->settings.textureCount : 0;
  if (GrMatValidateShaderChunk(chunk, available, textures, stateKnown)) return chunk;
  LogMsg(2, "Invalid shader data for %u.", stateId);
  return nullptr;
}
