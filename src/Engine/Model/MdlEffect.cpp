// Model effects: the effect tables ("AMET" files) that say per effect key
// which stages to append to stage materials and which material file replaces
// each binary material, and the instance's effect ids that make its key.
//
// A table is checked whole when it loads: every self-relative offset, count,
// kind and index, and the order of both key arrays. The readers below and
// the material builders then follow its offsets without checks of their own.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/RtlHelpersApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlInternal.h"

ModelEffectTable ModelEffectArchiveTable;
ModelEffectTable ModelEffectLooseTable;
wchar ArtRootFolder[MODEL_ART_ROOT_CHARS] = {};

namespace {

constexpr uint32_t kAmetMagic = 0x54454D41;  // "AMET"
constexpr uint32_t kAmetVersion = 1;
constexpr uint32_t kAmetHeaderBytes = 76;
constexpr uint32_t kAmetById = 0x1;
constexpr uint32_t kAmetEntryBytes = 32;
constexpr uint32_t kAmetRecordBytes = 28;
constexpr uint32_t kAmetValueBytes = 16;
constexpr uint32_t kFileOpenFlags = FILE_OPEN_READ | FILE_OPEN_SHARED_READ;

// Header fields.
enum : uint32_t {
  kHdrFlags = 12,
  kHdrKeyCount = 16,
  kHdrKeys = 20,
  kHdrRecords = 28,
  kHdrMaterialCount = 32,
  kHdrMaterialKeys = 36,
  kHdrEntryArrays = 40,
  kHdrNames = 48,
  kHdrTextureCount = 52,
  kHdrTextures = 56,
  kHdrColourCount = 60,
  kHdrColours = 64,
  kHdrValues = 72,
};
// Effect record fields.
enum : uint32_t { kRecFlags = 0, kRecStages = 4, kRecOps = 8, kRecKinds = 12, kRecIndices = 16, kRecFlagWords = 20,
                  kRecCoords = 24 };
enum : uint32_t { kStageColour = 0, kStageTexture = 1, kStageNone = 2 };
enum : uint32_t { kEntryTextureOfTable = 1, kEntryTextureOfModel = 2 };
enum : uint32_t { kConstantNamed = 3, kConstantOfModel = 4 };
constexpr uint32_t kRecordColours = 0x1;     // colours the parts from effect parameter 0
constexpr uint32_t kRecordTransform = 0x2;   // the appended stages take the effect transform
// Coordinate indices a model file can hold: a signed byte, generated ones down to -3.
constexpr int32_t kCoordMin = -3, kCoordMax = 127;
// Converted stage flags: a stage without its texture must keep its extra colour operation.
constexpr uint32_t kStageExtraOnly = MODEL_STAGE_FLAG_NO_TEXTURE;

uint32_t Read32(const uint8_t* at) { return ByteGetU32(at); }
void Write32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
const uint8_t* Follow(const uint8_t* field) { return field + int32_t(Read32(field)); }

// ---- Checking a table ------------------------------------------------------------------------

// Walks a table's data, checking what every reader will follow, converts
// the records' stages to the renderer's values and checks the result again:
// arrays may be shared between records, and a converted word may be one that
// something else reads. Each word is converted once; a word that arrays of
// both converted kinds share fails the check.
class AmetChecker {
 public:
  AmetChecker(uint8_t* data, size_t size) : d_(data), size_(size) {
    // Tables may share arrays, but checking never takes more than a fixed
    // number of steps per byte of the table.
    budget_ = 48 * uint64_t(size) + 4096;
  }

  bool Run() {
    if (!Pass(Mode::Check)) return false;
    marks_.assign(size_, kFree);
    return Pass(Mode::Convert) && Pass(Mode::Final);
  }

 private:
  enum class Mode { Check, Convert, Final };
  enum : uint8_t { kFree = 0, kOperation = 1, kFlags = 2, kCovered = 3 };

  bool Pass(Mode mode) {
    mode_ = mode;
    byId_ = (Word(kHdrFlags) & kAmetById) != 0;
    effects_ = Word(kHdrKeyCount);
    materials_ = Word(kHdrMaterialCount);
    textures_ = Word(kHdrTextureCount);
    colours_ = Word(kHdrColourCount);
    size_t keys, records, materialKeys, entryArrays, textures, colours;
    if (!Array(kHdrKeys, effects_, 4, &keys) || !Array(kHdrRecords, effects_, 4, &records) ||
        !Array(kHdrMaterialKeys, materials_, 4, &materialKeys) || !Array(kHdrEntryArrays, effects_, 4, &entryArrays) ||
        !Array(kHdrTextures, textures_, 4, &textures) || !Array(kHdrColours, colours_, 4, &colours))
      return false;
    if (!Spend(uint64_t(effects_) + materials_ + textures_)) return false;
    for (uint32_t k = 1; k < effects_; ++k)
      if (Word(keys + 4 * size_t(k - 1)) > Word(keys + 4 * size_t(k))) return false;
    for (uint32_t k = 0; k < materials_; ++k) {
      const size_t at = materialKeys + 4 * size_t(k);
      if (byId_) {
        if (k && Word(at - 4) > Word(at)) return false;
        continue;
      }
      size_t text;
      if (!WideString(at, &text)) return false;
      if (k && StrCmpIW(Wide(Follow(d_ + at - 4)), Wide(d_ + text)) > 0) return false;
    }
    for (uint32_t k = 0; !byId_ && k < textures_; ++k) {
      size_t text;
      if (!WideString(textures + 4 * size_t(k), &text)) return false;
    }
    for (uint32_t e = 0; e < effects_; ++e) {
      if (!Record(records + 4 * size_t(e))) return false;
      size_t entries;
      if (!Array(entryArrays + 4 * size_t(e), materials_, kAmetEntryBytes, &entries)) return false;
      for (uint32_t m = 0; m < materials_; ++m)
        if (!Entry(entries + kAmetEntryBytes * size_t(m))) return false;
    }
    return true;
  }

  static const wchar* Wide(const uint8_t* at) { return reinterpret_cast<const wchar*>(at); }
  bool Spend(uint64_t steps) {
    if (steps > budget_) return false;
    budget_ -= steps;
    return true;
  }
  // A word at a position already known to be inside the data.
  uint32_t Word(size_t at) const { return Read32(d_ + at); }
  // The item that the offset field at `field` points at, with `bytes` bytes there.
  bool Target(size_t field, uint64_t bytes, size_t* at) const {
    ByteReader r(d_, size_);
    if (field > size_ || !r.Take(field) || !r.Peek(4)) return false;
    const int64_t t = int64_t(field) + int32_t(Word(field));
    if (t < 0 || uint64_t(t) > size_ || bytes > size_ - uint64_t(t)) return false;
    *at = size_t(t);
    return true;
  }
  bool Array(size_t field, uint32_t count, uint32_t each, size_t* at) {
    *at = 0;
    // Nothing is read of an empty array.
    return count == 0 || Target(field, uint64_t(count) * each, at);
  }
  // A 16-bit string ending with a zero inside the data, at an even position.
  bool WideString(size_t field, size_t* at) {
    if (!Target(field, 2, at) || (*at & 1)) return false;
    ByteReader r(d_ + *at, d_ + size_);
    for (uint32_t c = 1; r.U16(&c) && Spend(1);)
      if (c == 0) return true;
    return false;
  }
  bool NarrowString(size_t field) {
    size_t at;
    if (!Target(field, 1, &at)) return false;
    ByteReader r(d_ + at, d_ + size_);
    for (uint32_t c = 1; r.U8(&c) && Spend(1);)
      if (c == 0) return true;
    return false;
  }
  // Marks the word at `at` as converted with `kind`: false when it was
  // converted already (with the same kind), or fails when another word overlaps it.
  bool Claim(size_t at, uint8_t kind, bool* fresh) {
    if (marks_[at] == kind) {
      *fresh = false;
      return true;
    }
    for (size_t k = 0; k < 4; ++k)
      if (marks_[at + k] != kFree) return false;
    marks_[at] = kind;
    for (size_t k = 1; k < 4; ++k) marks_[at + k] = kCovered;
    *fresh = true;
    return true;
  }

  bool Record(size_t field) {
    size_t rec;
    if (!Target(field, kAmetRecordBytes, &rec)) return false;
    const uint32_t stages = Word(rec + kRecStages);
    size_t ops, kinds, indices, flags, coords;
    if (!Array(rec + kRecOps, stages, 4, &ops) || !Array(rec + kRecKinds, stages, 4, &kinds) ||
        !Array(rec + kRecIndices, stages, 4, &indices) || !Array(rec + kRecFlagWords, stages, 4, &flags) ||
        !Array(rec + kRecCoords, stages, 4, &coords) || !Spend(stages))
      return false;
    for (uint32_t s = 0; s < stages; ++s) {
      const size_t o = 4 * size_t(s);
      const uint32_t kind = Word(kinds + o), index = Word(indices + o);
      if (kind > kStageNone || (kind == kStageColour && index >= colours_) ||
          (kind == kStageTexture && index >= textures_))
        return false;
      const int32_t coord = int32_t(Word(coords + o));
      if (coord < kCoordMin || coord > kCoordMax) return false;
      bool fresh;
      if (mode_ == Mode::Convert) {
        if (!Claim(ops + o, kOperation, &fresh)) return false;
        if (fresh) Write32(d_ + ops + o, MdlConvTextureOperation(Word(ops + o)));
        if (!Claim(flags + o, kFlags, &fresh)) return false;
        if (fresh) Write32(d_ + flags + o, MdlConvStageFlags(Word(flags + o)));
      } else if (mode_ == Mode::Final) {
        const uint32_t converted = Word(flags + o);
        if ((converted & kStageExtraOnly) && !(converted & MODEL_STAGE_FLAGS_EXTRA_JOIN)) return false;
      }
    }
    return true;
  }

  bool Entry(size_t entry) {
    size_t text;
    if (!byId_ && !WideString(entry, &text)) return false;
    const uint32_t textures = Word(entry + 4), constants = Word(entry + 16);
    size_t kinds, indices, names, constantKinds, values;
    if (!Array(entry + 8, textures, 4, &kinds) || !Array(entry + 12, textures, 4, &indices) ||
        !Array(entry + 20, constants, 4, &names) || !Array(entry + 24, constants, 4, &constantKinds) ||
        !Array(entry + 28, constants, 4, &values) || !Spend(uint64_t(textures) + constants))
      return false;
    for (uint32_t k = 0; k < textures; ++k) {
      const uint32_t kind = Word(kinds + 4 * size_t(k));
      if (kind != kEntryTextureOfTable && kind != kEntryTextureOfModel) return false;
      // A reference into the binary material's own textures is checked by the builder, which knows them.
      if (kind == kEntryTextureOfTable && Word(indices + 4 * size_t(k)) >= textures_) return false;
    }
    for (uint32_t c = 0; c < constants; ++c) {
      const uint32_t kind = Word(constantKinds + 4 * size_t(c));
      if (kind != kConstantNamed && kind != kConstantOfModel) return false;
      if (kind != kConstantNamed) continue;
      // Named constants read their name and their value from the table's two tables.
      const uint64_t name = Word(names + 4 * size_t(c)), value = Word(values + 4 * size_t(c));
      size_t nameTable, valueTable;
      if (!Target(kHdrNames, 4 * (name + 1), &nameTable) || !NarrowString(nameTable + 4 * name) ||
          !Target(kHdrValues, kAmetValueBytes * (value + 1), &valueTable))
        return false;
    }
    return true;
  }

  uint8_t* d_;
  size_t size_;
  std::vector<uint8_t> marks_;
  Mode mode_ = Mode::Check;
  uint64_t budget_ = 0;
  bool byId_ = false;
  uint32_t effects_ = 0, materials_ = 0, textures_ = 0, colours_ = 0;
};

// Whether the loaded bytes are a table this module reads; converts its records.
bool AmetValid(uint8_t* d, uint32_t size) {
  if (size <= 12 || Read32(d) != kAmetMagic) return false;
  if (Read32(d + 4) != kAmetVersion) {
    NoOp("Amet: Incorrect data version %u, current version is %u.", Read32(d + 4), kAmetVersion);
    return false;
  }
  if (Read32(d + 8) >= size || size < kAmetHeaderBytes) return false;
  return AmetChecker(d, size).Run();
}

void MdlEffectCloseAll(HGrTexture** textures, uint32_t* count) {
  for (uint32_t k = 0; k < *count; ++k) HandleCloseSafe((*textures)[k]);
  MemFree(*textures);
  *textures = nullptr;
  *count = 0;
}

HGrTexture* NewTextures(uint32_t count) {
  return count ? static_cast<HGrTexture*>(MEMALLOC(sizeof(HGrTexture) * size_t(count), MEM_FLAG_ZERO)) : nullptr;
}

void SetArtRoot() {
  const char* env = std::getenv("ArtRoot");
  if (env)
    StrUtf8ToUtf16(ArtRootFolder, env, MODEL_ART_ROOT_CHARS);
  else
    StrCopyW(ArtRootFolder, u"C:\\art\\", MODEL_ART_ROOT_CHARS);
}

// A texture entry: an archive id, or a path under the art folder.
HGrTexture LoadEntryTexture(const uint8_t* field, bool byId) {
  if (byId) {
    const uint32_t id = Read32(field);
    if (id == 0 || id > FILE_ID_MAX) return nullptr;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(id, name);
    return GrTextureLoad(name, 0);
  }
  wchar path[MODEL_ART_ROOT_CHARS];
  if (!PathJoin(path, ArtRootFolder, reinterpret_cast<const wchar*>(Follow(field)), MODEL_ART_ROOT_CHARS))
    return nullptr;
  return GrTextureLoad(path, 0);
}

uint32_t MdlEffectEffectKey(const ModelInstance* m) {
  uint32_t key;
  std::memcpy(&key, m->effectIds, 4);
  return key;
}

bool Real(const ModelInstance* m) { return (m->state & MODEL_STATE_REAL_GEOMETRY) != 0; }

// The opaque set for the instance's key, and what the key asks of the parts.
void Rebuild(ModelInstance* m, bool withColour) {
  ModelGetMaterialSet(m->geometry, int32_t(MdlEffectEffectKey(m)), m->slotTextures, m->animation->texTransformCount,
                      &m->opaqueSet, &m->state);
  ModelApplyEffectConstants(m, m->opaqueSet);
  if (withColour) {
    if (m->state & MODEL_STATE_EFFECT_COLOUR) ModelApplyEffectColour(m);
    if (m->state & MODEL_STATE_EFFECT_TEX_TRANSFORM) ModelApplyEffectTexTransform(m);
  }
  ModelSelectPartMaterials(m);
}

uint32_t ColourByte(float v) {
  // Parameters come from callers: out-of-range and non-numbers stay in the byte.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return uint32_t(v * 255.0f);
}

}  // namespace

// ---- Table data ------------------------------------------------------------------------------

ModelEffectData* ModelEffectDataCreate(const void* bytes, uint32_t size) {
  auto* data = new (MEMALLOC(sizeof(ModelEffectData), MEM_FLAG_ZERO)) ModelEffectData();
  if (size) data->bytes.Append(static_cast<const uint8_t*>(bytes), size);
  return data;
}

ModelEffectData* ModelEffectDataAddRef(ModelEffectData* data) {
  if (data) ++data->refs;
  return data;
}

void ModelEffectDataRelease(ModelEffectData* data) {
  if (!data) return;
  EDASSERT(data->refs > 0);
  if (--data->refs) return;
  data->~ModelEffectData();
  MemFree(data);
}

const ModelEffectTable* ModelEffectTableOf(const ModelGeometryDef* def) {
  return (def->flags & MODEL_GEO_DISK_FILE) ? &ModelEffectLooseTable : &ModelEffectArchiveTable;
}

void ModelEffectTableClear(ModelEffectTable* table) {
  EDASSERT(table);
  MdlEffectCloseAll(&table->textures, &table->textureCount);
  MdlEffectCloseAll(&table->colourTextures, &table->colourCount);
  table->header = nullptr;
  ModelEffectDataRelease(table->data);
  table->data = nullptr;
}

void ModelEffectsInitialize(ModelEffectTable* table, const wchar* fileName) {
  EDASSERT(table && fileName);
  ModelEffectTableClear(table);
  uint32_t error = 0;
  if (HFile file = FileOpen(fileName, kFileOpenFlags, &error)) {
    uint32_t size = 0;
    if (const void* bytes = FileLockData(file, &size)) {
      table->data = ModelEffectDataCreate(bytes, size);
      FileUnlockData(file, bytes);
    }
    HandleClose(file);
  }
  ModelEffectData* data = table->data;
  if (!data || !AmetValid(data->bytes.Data(), data->bytes.Count())) {
    MdlDisplayName shown(fileName);
    LogMsg(2, "ModelEffectsInitialize() failed on file '%S'", shown.text);
    ModelEffectTableClear(table);
    return;
  }
  const uint8_t* h = data->bytes.Data();
  table->header = h;
  SetArtRoot();
  const bool byId = (Read32(h + kHdrFlags) & kAmetById) != 0;
  const uint32_t textures = Read32(h + kHdrTextureCount), colours = Read32(h + kHdrColourCount);
  table->textures = NewTextures(textures);
  table->textureCount = textures;
  for (uint32_t k = 0; k < textures; ++k)
    table->textures[k] = LoadEntryTexture(Follow(h + kHdrTextures) + 4 * size_t(k), byId);
  table->colourTextures = NewTextures(colours);
  table->colourCount = colours;
  for (uint32_t k = 0; k < colours; ++k)
    table->colourTextures[k] = GrBuildSolidTexture(Read32(Follow(h + kHdrColours) + 4 * size_t(k)));
}

void ModelEffectsLoad(uint32_t fileId, const wchar* path) {
  ModelEffectTableClear(&ModelEffectArchiveTable);
  ModelEffectTableClear(&ModelEffectLooseTable);
  // Parked sets were built with the old tables; sets in use keep their data until released.
  MdlTexFlushAllSets();
  if (fileId) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(fileId, name);
    ModelEffectsInitialize(&ModelEffectArchiveTable, name);
  }
  if (path) ModelEffectsInitialize(&ModelEffectLooseTable, path);
}

uint32_t ModelEffectKeyPosition(const uint8_t* keys, uint32_t count, uint32_t key) {
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (Read32(keys + 4 * size_t(mid)) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

const uint8_t* ModelEffectFindRecord(const ModelEffectTable* table, int32_t key) {
  EDASSERT(table);
  const uint8_t* h = table->header;
  if (!h) return nullptr;
  const uint32_t count = Read32(h + kHdrKeyCount), wanted = uint32_t(key);
  const uint8_t* keys = Follow(h + kHdrKeys);
  const uint32_t at = ModelEffectKeyPosition(keys, count, wanted);
  if (at >= count || Read32(keys + 4 * size_t(at)) != wanted) return nullptr;
  return Follow(Follow(h + kHdrRecords) + 4 * size_t(at));
}

int ModelEffectAppendStages(const ModelEffectTable* table, int32_t key, uint32_t* n, HGrTexture* textures,
                            uint32_t* operations, uint32_t* stageFlags, int32_t* coords, int32_t* transforms,
                            uint32_t effectTransform, uint32_t* setFlags, const uint8_t** record) {
  EDASSERT(table && n && record && setFlags);
  *record = nullptr;
  const uint8_t* rec = ModelEffectFindRecord(table, key);
  if (!rec) return 0;
  const uint32_t flags = Read32(rec + kRecFlags), stages = Read32(rec + kRecStages);
  const uint8_t *ops = Follow(rec + kRecOps), *kinds = Follow(rec + kRecKinds), *indices = Follow(rec + kRecIndices),
                *flagWords = Follow(rec + kRecFlagWords), *coordWords = Follow(rec + kRecCoords);
  for (uint32_t s = 0; s < stages && *n < MDL_TEX_MAX_STAGES; ++s) {
    const size_t o = 4 * size_t(s);
    const uint32_t kind = Read32(kinds + o), index = Read32(indices + o);
    HGrTexture texture = nullptr;
    switch (kind) {
      case kStageColour:
        EDASSERT(index < table->colourCount);
        texture = table->colourTextures[index];
        break;
      case kStageTexture:
        EDASSERT(index < table->textureCount);
        texture = table->textures[index];
        break;
      case kStageNone:
        // A stage of only its extra colour operation: the renderer still takes a texture.
        texture = MdlTexDefaultTexture(MDL_TEX_WHITE);
        break;
      default:
        EDASSERT(!"effect stage texture kind");
        return 0;
    }
    // An entry whose texture could not be named draws as a missing texture does.
    if (!texture) texture = MdlTexDefaultTexture(MDL_TEX_MISSING);
    const uint32_t at = *n;
    textures[at] = texture;
    operations[at] = Read32(ops + o);
    stageFlags[at] = Read32(flagWords + o);
    coords[at] = int32_t(Read32(coordWords + o));
    transforms[at] = (flags & kRecordTransform) ? int32_t(effectTransform) : 0;
    *n = at + 1;
  }
  if (flags & kRecordColours) *setFlags |= MODEL_STATE_EFFECT_COLOUR;
  if (flags & kRecordTransform) *setFlags |= MODEL_STATE_EFFECT_TEX_TRANSFORM;
  *record = rec;
  return 1;
}

// ---- Applying a key to an instance -----------------------------------------------------------

void ModelApplyEffectConstants(ModelInstance* m, const ModelMaterialSet* set) {
  EDASSERT(m && set && m->opaqueSet);
  const uint8_t* h = set->effectTable;
  if (!h || !m->mainModel) return;
  const ModelGeometryDef& g = *m->geometry;
  const uint64_t parts =
      uint64_t(g.geosetCount) + m->cloudCount + g.clothCount + g.lightningCount + g.streakCount;
  for (uint32_t part = 0; part < parts; ++part) {
    const uint32_t index = ModelPartMaterial(g, part);
    const uint8_t* entry = index < set->count ? set->effectEntries[index] : nullptr;
    if (!entry) continue;
    const uint32_t constants = Read32(entry + 16);
    const uint8_t *names = Follow(entry + 20), *kinds = Follow(entry + 24), *values = Follow(entry + 28);
    for (uint32_t c = 0; c < constants; ++c) {
      const size_t o = 4 * size_t(c);
      if (Read32(kinds + o) != kConstantNamed) continue;
      const char* name = reinterpret_cast<const char*>(Follow(Follow(h + kHdrNames) + 4 * size_t(Read32(names + o))));
      float value[4];
      std::memcpy(value, Follow(h + kHdrValues) + kAmetValueBytes * size_t(Read32(values + o)), sizeof value);
      GrModelSetPartConstant(m->mainModel, part, GrMatConstGetId(name), value);
    }
  }
}

void ModelApplyEffectColour(ModelInstance* m) {
  EDASSERT(m);
  if (!m->mainModel) return;
  const float* p = m->effectParams[0];
  const uint32_t colour = 0xFF000000u | ColourByte(p[0]) << 16 | ColourByte(p[1]) << 8 | ColourByte(p[2]);
  const ModelGeometryDef& g = *m->geometry;
  for (uint32_t k = 0; k < g.geosetCount; ++k) GrModelSetPartColor(m->mainModel, k, colour);
  const uint32_t clothFirst = g.geosetCount + m->cloudCount;
  for (uint32_t k = 0; k < g.clothCount; ++k) GrModelSetPartColor(m->mainModel, clothFirst + k, colour);
}

void ModelApplyEffectTexTransform(ModelInstance* m) {
  EDASSERT(m);
  const ModelGeometryDef& g = *m->geometry;
  if (!m->mainModel || (g.flags & MODEL_GEO_ENVIRONMENT_TRANSFORM)) return;
  GrTransPush(GR_STACK_TEXCOORD);
  GrTransIdentity(GR_STACK_TEXCOORD);
  GrTransTranslate(GR_STACK_TEXCOORD, Vec3{0.5f, 0.5f, 0});
  GrTransScale(GR_STACK_TEXCOORD, Vec3{0.5f, -0.5f, 1});
  const uint32_t slot = m->animation->texTransformCount + ((g.flags & MODEL_GEO_IDENTITY_TRANSFORM) ? 1 : 0);
  GrModelSetTexTransform(m->mainModel, slot);
  GrTransPop(GR_STACK_TEXCOORD, 1);
}

void ModelApplyEffectKey(ModelInstance* m) {
  EDASSERT(m && m->opaqueSet);
  ModelApplyEffectConstants(m, m->opaqueSet);
  if (m->state & MODEL_STATE_EFFECT_COLOUR) ModelApplyEffectColour(m);
  if (m->state & MODEL_STATE_EFFECT_TEX_TRANSFORM) ModelApplyEffectTexTransform(m);
}

void ModelInstanceAddEffect(ModelInstance* m, uint32_t id) {
  EDASSERT(m && id <= 255);
  // Ids are kept only with real geometry: a placeholder's caller adds them again once it is real.
  if (!Real(m)) return;
  uint8_t* ids = m->effectIds;
  uint32_t at = 0;
  while (at < 4 && ids[at] > id) ++at;
  if (at == 4 || ids[at] == id) return;
  for (uint32_t k = 3; k > at; --k) ids[k] = ids[k - 1];
  ids[at] = uint8_t(id);
  Rebuild(m, true);
}

void ModelInstanceRemoveEffect(ModelInstance* m, uint32_t id) {
  EDASSERT(m && id <= 255);
  if (!Real(m)) return;
  uint8_t* ids = m->effectIds;
  uint32_t at = 0;
  while (at < 4 && ids[at] != id) ++at;
  if (at == 4 || id == 0) return;
  for (uint32_t k = at; k < 3; ++k) ids[k] = ids[k + 1];
  ids[3] = 0;
  Rebuild(m, false);
}

void ModelInstanceSetEffectParam(ModelInstance* m, uint32_t index, const float* values) {
  EDASSERT(m && values && index <= 3);
  std::memcpy(m->effectParams[index], values, sizeof m->effectParams[index]);
  if (!Real(m)) return;
  if (index == 0 && (m->state & MODEL_STATE_EFFECT_COLOUR)) ModelApplyEffectColour(m);
  if (index == 3) m->state |= MODEL_STATE_RESELECT_MATERIALS;
}
